// Evaluation of the selected binding set into port records and the console sample.

#include "sources/ctrl/Controller/CtrlPad.h"

#include <algorithm>

#include "platform/os/Clock.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

// The records outlive a frame because the repeat step needs the previous word and its counters.
// Only record 0 reaches the console sample.
CtrlPortRecord gPorts[kCtrlPortCount];

// Internal pad bit of inputs 0 .. 11.
constexpr uint32_t kInputBits[12] = {0x1,    0x2,    0x4,  0x8,  0x1000, 0x2000,
                                     0x4000, 0x8000, 0x20, 0x10, 0x100,  0x200};

struct BitPair {
  uint32_t internal;
  uint32_t pad;
};
// A bit without a row here, such as 0x10000, is dropped on the way to the sample.
constexpr BitPair kBitMap[] = {
    {0x1, kPadUp},           {0x2, kPadDown},          {0x4, kPadLeft},        {0x8, kPadRight},
    {0x1000, kPadFaceRight}, {0x2000, kPadFaceBottom}, {0x4000, kPadFaceLeft}, {0x8000, kPadFaceTop},
    {0x20, kPadSelect},      {0x10, kPadStart},        {0x100, kPadL},         {0x200, kPadR},
};

constexpr int32_t kKeyLeftAlt = 56;
constexpr int32_t kKeyReturn = 28;
constexpr int32_t kKeyNumpadEnter = 156;

// The cast wraps after about 49.7 days, so compare two of these times by unsigned difference.
uint32_t tickMillis() { return static_cast<uint32_t>(platform::os::gameMicros() / 1000); }

// The set to read: the selected one, or the keyboard-and-mouse set while a selected game controller
// cannot be read.
CtrlBindingSet* evaluatedSet() {
  CtrlBindingSet* set = ctrlGetSelectedSet();
  if (set == nullptr || set->device == nullptr) return set;
  const prController* d = set->device;
  // The system mouse and keyboard are taken as they are; the `available` test below applies only
  // to other devices.
  const bool special = d == static_cast<const prController*>(ctrlSystemMouse()) ||
                       d == static_cast<const prController*>(ctrlSystemKeyboard());
  if (special || d->available != 0) return set;
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count; ++i) {
    if (sets.items[i]->device != nullptr && sets.items[i]->device->kind == kCtrlKindMouse)
      return sets.items[i];
  }
  return set;
}

// The strongest binding gives the input's value, and the state follows from whether that value is
// above 0.5. An unreadable device counts as 0, so whatever was held is released.
void evaluateInput(CtrlInput& input, prController* device, bool readable, bool altDown) {
  float value = 0.0f;
  if (readable) {
    for (int32_t b = 0; b < input.bindings.count; ++b) {
      const KeyBinding& binding = input.bindings.records[b];
      if (binding.type == kCtrlTypeNone) continue;
      value = std::max(value, std::clamp(device->GetValue(binding.type, binding.code), 0.0f, 1.0f));
      // Alt+Enter switches the display mode; it must not also confirm whatever is on screen.
      const bool enter =
          binding.type == kCtrlTypeKey && (binding.code == kKeyReturn || binding.code == kKeyNumpadEnter);
      if (enter && value > 0.5f && altDown) input.state = kCtrlInputBlocked;
    }
  }
  input.value = value;
  const bool down = value > 0.5f;
  // A blocked input stays blocked until its value falls to 0.5 or below, even if Alt is let go
  // first. Otherwise Enter would count as a fresh press while still held.
  if (input.state == kCtrlInputBlocked) {
    if (!down) input.state = 0;
  } else if (down) {
    input.state =
        input.state == 0 || input.state == kCtrlInputDown ? kCtrlInputDown : input.state | kCtrlInputDown;
  } else {
    input.state = 0;
    input.releaseTime = tickMillis();
  }
}

// Full deflection is reached at 0.75 of the travel: 0.375 gives 16383, and 0.75 or more gives
// 32767.
int16_t stickValue(float value) { return static_cast<int16_t>(std::min(value / 0.75f, 1.0f) * 32767.0f); }

// One stick axis from its two inputs; the later one wins when both are pushed.
int16_t stickAxis(const CtrlBindingSet& set, int32_t plus, int32_t minus) {
  int16_t out = 0;
  const CtrlInput* p = set.inputs.At(plus);
  const CtrlInput* m = set.inputs.At(minus);
  // Values up to 0.01 count as rest, and a set without this input leaves the axis at 0.
  if (p != nullptr && p->value > 0.01f) out = stickValue(p->value);
  if (m != nullptr && m->value > 0.01f) out = static_cast<int16_t>(-stickValue(m->value));
  return out;
}

// Maps -32767, 0 and 32767 to 0, 128 and 255.
uint16_t stickByteX(int16_t x) { return static_cast<uint16_t>((x + 32768) / 256); }
// The y byte runs the other way, since up is positive inside but small in the sample: 32767 gives
// 0, 0 gives 127 and -32767 gives 255.
uint16_t stickByteY(int16_t y) { return static_cast<uint16_t>(255 - (y + 32768) / 256); }

}  // namespace

uint32_t ctrlInternalToPadButtons(uint32_t internal) {
  uint32_t out = 0;
  for (const BitPair& b : kBitMap) {
    if ((internal & b.internal) != 0) out |= b.pad;
  }
  return out;
}

// This also drops pending skip flags and puts the default repeat curve back.
void ctrlClearPorts() {
  for (CtrlPortRecord& p : gPorts) p = CtrlPortRecord{};
}

CtrlPortRecord* ctrlGetPort(int32_t port) {
  return port >= 0 && port < kCtrlPortCount ? &gPorts[port] : nullptr;
}

void ctrlEvaluate(CtrlRawState& out) {
  out = CtrlRawState{};
  CtrlBindingSet* set = evaluatedSet();
  if (set == nullptr) return;
  prController* device = set->device;
  const bool readable = device != nullptr && device->IsOpened();
  const prKeyboard* keyboard = ctrlSystemKeyboard();
  const bool altDown = keyboard != nullptr && keyboard->IsKeyDown(kKeyLeftAlt);
  for (int32_t i = 0; i < set->inputs.count; ++i) {
    evaluateInput(*set->inputs.items[i], device, readable, altDown);
  }
  for (int32_t i = 0; i < 12 && i < set->inputs.count; ++i) {
    if ((set->inputs.items[i]->state & kCtrlInputDown) != 0)
      out.pad = static_cast<uint16_t>(out.pad | kInputBits[i]);
  }
  // The positive direction comes first: up before down, right before left.
  out.leftY = stickAxis(*set, 12, 13);
  out.leftX = stickAxis(*set, 15, 14);
  out.rightY = stickAxis(*set, 16, 17);
  out.rightX = stickAxis(*set, 19, 18);
}

// With the default curve a held button adds 1.75, 3, 4.75 and so on, passing 100 on the 9th frame
// (102.75). Only the accumulator restarts then, so repeats follow on frames 12, 14, 16 and 18, and
// on each frame from 19. The count restarts only when nothing is held, so changing buttons without
// a gap keeps the pace.
void ctrlRepeatStep(uint32_t held, uint32_t& previous, uint32_t& newly, uint32_t& repeat, float& accumulator,
                    float& count, const float (&curve)[3]) {
  newly = held & ~previous & ~newly;
  repeat = 0;
  if (held != 0) {
    count += 1.0f;
    accumulator += curve[0] + curve[1] * count + curve[2] * count * count;
    if (accumulator >= 100.0f) {
      repeat = held;
      accumulator = 0.0f;
    }
  } else {
    count = 0.0f;
    accumulator = 0.0f;
  }
  // A new press also counts as a repeat, so a reader of `repeat` alone still sees the first frame.
  repeat |= newly;
  previous = held;
}

int32_t sceCtrlSetSamplingMode(int32_t mode) {
  kernelLogPrint("sceCtrlSetSamplingMode(%d)", mode);
  ctrlInit();
  return 0;
}

int32_t ctrlReadPad(int32_t port, PadSample* buffer, int32_t count) {
  (void)port;
  if (buffer == nullptr || count <= 0) return 0;
  ctrlUpdateDevices();
  CtrlRawState raw;
  bool evaluated = false;
  for (CtrlPortRecord& p : gPorts) {
    // The skip flag lasts for one read, during which the record keeps its old values.
    if ((p.status & kCtrlPortSkip) != 0) {
      p.status = static_cast<uint16_t>(p.status & ~kCtrlPortSkip);
      continue;
    }
    // One evaluation serves all the records, because evaluating advances the inputs' states.
    if (!evaluated) {
      ctrlEvaluate(raw);
      evaluated = true;
    }
    p.pad = raw.pad | (raw.rightTrigger > 30 ? 0x10000u : 0u) | (raw.leftTrigger > 30 ? 0x20000u : 0u);
    p.leftX = stickByteX(raw.leftX);
    p.leftY = stickByteY(raw.leftY);
    p.rightX = stickByteX(raw.rightX);
    p.rightY = stickByteY(raw.rightY);
    ctrlRepeatStep(p.pad, p.previous, p.newly, p.repeat, p.accumulator, p.heldFrames, p.curve);
  }
  PadSample& sample = buffer[0];
  sample = PadSample{};
  const CtrlPortRecord& p0 = gPorts[0];
  sample.buttons = ctrlInternalToPadButtons(p0.pad);
  sample.rightX = static_cast<uint8_t>(p0.rightX);
  sample.rightY = static_cast<uint8_t>(p0.rightY);
  sample.leftX = static_cast<uint8_t>(p0.leftX);
  sample.leftY = static_cast<uint8_t>(p0.leftY);
  // This must follow the pad's values: the mouse adds its buttons to them and a key-guide stick
  // push replaces a stick pair. A loaded script gets here without a mouse too, since its clicks
  // need none.
  if (ctrlSystemMouse() != nullptr || ctrlScriptLoaded()) ctrlUpdateMouseState(sample);
  return 1;
}
