/*
 * Hands out integer handles to input devices and routes their reads to the one backend chosen at
 * initialisation. Creating a handle looks the device up in the backend's enumeration and stores
 * its description in a slot; the handle must then be acquired before a read succeeds. When a read
 * reports the device lost, the handle drops back to unacquired and has to be acquired again.
 * Joystick axes are rescaled to ranges kept per handle. Everything shares a single state object
 * that is accessed without locking.
 */
#include "platform/input/Input.h"

#include <cstdio>
#include <memory>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "platform/input/InputBackend.h"

namespace platform::input {
namespace {

// The defaults match the shifted raw span, so an axis with no range set yields its raw value plus
// 32768.
struct AxisRange {
  int32_t minimum = 0;
  int32_t maximum = 65535;
};

// A slot's index is its handle. Ranges and acquisition belong to the slot, so two handles on one
// device can differ in both.
struct Slot {
  bool used = false;
  DeviceDesc desc;
  bool acquired = false;
  AxisRange ranges[kJoystickAxes];
};

// A null backend means the layer is not up. The kind outlives a shutdown, and reads Sdl before the
// first initialisation.
struct State {
  std::unique_ptr<InputBackend> backend;
  Backend kind = Backend::Sdl;
  std::vector<Slot> slots;
};

State& state() {
  static State s;
  return s;
}

// The pointer goes into the slot vector, so don't keep it across inputCreateDevice, which may grow
// the vector. A released handle's number can later refer to another device.
Slot* slotFor(int32_t handle) {
  State& s = state();
  if (handle < 0 || static_cast<size_t>(handle) >= s.slots.size() || !s.slots[handle].used) return nullptr;
  return &s.slots[handle];
}

int openHandlesOf(const Guid& guid) {
  int n = 0;
  for (const Slot& slot : state().slots) {
    if (slot.used && slot.desc.instance == guid) ++n;
  }
  return n;
}

// Marks the device unacquired when the backend says it went away.
int32_t afterRead(Slot& slot, int32_t result) {
  // Other errors leave the handle acquired, so the caller may simply read again.
  if (result == kInputErrLost || result == kInputErrNotAcquired) slot.acquired = false;
  return result;
}

// Common checks of the reads: a live handle of the right kind, acquired.
int32_t readable(int32_t handle, bool (*kindOk)(DeviceType), Slot*& out) {
  // The order of the checks decides which error the caller sees. The slot may be set even on
  // failure, so use it only after kInputOk.
  if (state().backend == nullptr) return kInputErrNotUp;
  out = slotFor(handle);
  if (out == nullptr) return kInputErrNoDevice;
  if (!kindOk(out->desc.type)) return kInputErrWrongKind;
  if (!out->acquired) return kInputErrNotAcquired;
  return kInputOk;
}

bool isKeyboard(DeviceType t) { return t == DeviceType::Keyboard; }
bool isMouse(DeviceType t) { return t == DeviceType::Mouse; }
bool isController(DeviceType t) { return t != DeviceType::Keyboard && t != DeviceType::Mouse; }

}  // namespace

bool operator==(const Guid& a, const Guid& b) {
  if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.data4[i] != b.data4[i]) return false;
  }
  return true;
}

std::string guidText(const Guid& g) {
  // The text is 38 characters plus the terminator, which fits in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.data1, g.data2,
                g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                g.data4[7]);
  return text;
}

// The first three fields are read little-endian whatever the host, so bytes 34 12 give 0x1234; the
// last eight keep their order.
Guid guidFromBytes(const uint8_t b[16]) {
  Guid g;
  g.data1 = qv::loadU32(b, qv::Endian::Little);
  g.data2 = qv::loadU16(b + 4, qv::Endian::Little);
  g.data3 = qv::loadU16(b + 6, qv::Endian::Little);
  for (int i = 0; i < 8; ++i) g.data4[i] = b[8 + i];
  return g;
}

bool inputInit(const InputOptions& options) {
  State& s = state();
  if (s.backend != nullptr) {
    if (s.kind != options.backend) {
      QV_LOG_WARN("input: already running another backend; keeping it");
    }
    return true;
  }
  std::unique_ptr<InputBackend> backend =
      options.backend == Backend::Null ? makeNullInputBackend() : makeSdlInputBackend();
  // The backend is stored only once its init succeeds, so a failed start leaves the layer down and
  // can be retried.
  if (!backend->init()) return false;
  s.backend = std::move(backend);
  s.kind = options.backend;
  return true;
}

void inputShutdown() {
  State& s = state();
  if (s.backend == nullptr) return;
  for (Slot& slot : s.slots) {
    if (slot.used) s.backend->close(slot.desc.instance);
  }
  // Emptying the slots makes every outstanding handle resolve to no device.
  s.slots.clear();
  s.backend->shutdown();
  s.backend.reset();
}

bool inputIsInitialised() { return state().backend != nullptr; }
Backend inputBackend() { return state().kind; }

std::vector<DeviceDesc> inputEnumDevices() {
  std::vector<DeviceDesc> out;
  if (state().backend != nullptr) state().backend->enumerate(out);
  return out;
}

int32_t inputCreateDevice(const Guid& instance) {
  State& s = state();
  if (s.backend == nullptr) return kInputErrNotUp;
  std::vector<DeviceDesc> devices;
  s.backend->enumerate(devices);
  const DeviceDesc* found = nullptr;
  for (const DeviceDesc& d : devices) {
    if (d.instance == instance) found = &d;
  }
  if (found == nullptr) return kInputErrNoDevice;
  // Only the first handle on a device opens it; later ones share the open device.
  if (openHandlesOf(instance) == 0 && !s.backend->open(*found)) return kInputErrNoDevice;
  size_t index = 0;
  while (index < s.slots.size() && s.slots[index].used) ++index;
  if (index == s.slots.size()) s.slots.emplace_back();
  Slot& slot = s.slots[index];
  // Clears the ranges and acquisition left by the slot's previous user.
  slot = Slot{};
  slot.used = true;
  slot.desc = *found;
  return static_cast<int32_t>(index);
}

void inputReleaseDevice(int32_t handle) {
  Slot* slot = slotFor(handle);
  if (slot == nullptr) return;
  // Cleared before counting, so that a count of 0 means this was the last handle and the device
  // can be closed.
  slot->used = false;
  if (state().backend != nullptr && openHandlesOf(slot->desc.instance) == 0) {
    state().backend->close(slot->desc.instance);
  }
}

int32_t inputAcquire(int32_t handle) {
  if (state().backend == nullptr) return kInputErrNotUp;
  Slot* slot = slotFor(handle);
  if (slot == nullptr) return kInputErrNoDevice;
  if (!state().backend->attached(slot->desc.instance)) {
    slot->acquired = false;
    return kInputErrNotAcquired;
  }
  slot->acquired = true;
  return kInputOk;
}

int32_t inputUnacquire(int32_t handle) {
  Slot* slot = slotFor(handle);
  if (slot == nullptr) return kInputErrNoDevice;
  slot->acquired = false;
  return kInputOk;
}

// Makes no backend call, so an unplugged device goes unnoticed here until a read or an acquire
// reports it.
int32_t inputPoll(int32_t handle) {
  if (state().backend == nullptr) return kInputErrNotUp;
  Slot* slot = slotFor(handle);
  if (slot == nullptr) return kInputErrNoDevice;
  // Both backends deliver fresh states at every read; polling only checks the device is there.
  return slot->acquired ? kInputOk : kInputErrNotAcquired;
}

int32_t inputSetAxisRange(int32_t handle, uint32_t dataOffset, int32_t minimum, int32_t maximum) {
  Slot* slot = slotFor(handle);
  if (slot == nullptr) return kInputErrNoDevice;
  // Offset 20 selects axis 5, while 22 is refused as misaligned. The minimum must be strictly
  // below the maximum.
  const uint32_t axis = dataOffset / 4;
  if (dataOffset % 4 != 0 || axis >= static_cast<uint32_t>(kJoystickAxes) || minimum >= maximum ||
      !isController(slot->desc.type)) {
    return kInputErrWrongKind;
  }
  slot->ranges[axis] = AxisRange{minimum, maximum};
  return kInputOk;
}

int32_t inputReadKeyboard(int32_t handle, uint8_t (&keys)[kKeyCount]) {
  Slot* slot = nullptr;
  const int32_t ok = readable(handle, isKeyboard, slot);
  if (ok != kInputOk) return ok;
  return afterRead(*slot, state().backend->readKeyboard(keys));
}

int32_t inputReadMouse(int32_t handle, MouseData& out) {
  Slot* slot = nullptr;
  const int32_t ok = readable(handle, isMouse, slot);
  if (ok != kInputOk) return ok;
  return afterRead(*slot, state().backend->readMouse(out));
}

int32_t inputReadJoystick(int32_t handle, JoystickData& out) {
  Slot* slot = nullptr;
  const int32_t ok = readable(handle, isController, slot);
  if (ok != kInputOk) return ok;
  // Reading into a local leaves the caller's record untouched on failure.
  RawJoystick raw;
  const int32_t result = afterRead(*slot, state().backend->readJoystick(slot->desc.instance, raw));
  if (result != kInputOk) return result;
  for (int i = 0; i < kJoystickAxes; ++i) {
    const AxisRange& r = slot->ranges[i];
    // With a range of -1000 to 1000, raw 0 gives unit 32768, and 32768 * 2000 / 65535 truncates to
    // 1000, so the result is 0. The product needs 64 bits, since a wide range times 65535
    // overflows 32.
    const int64_t unit = static_cast<int64_t>(raw.axis[i]) + 32768;  // 0 .. 65535
    out.axis[i] =
        static_cast<int32_t>(r.minimum + unit * (static_cast<int64_t>(r.maximum) - r.minimum) / 65535);
  }
  for (int i = 0; i < kJoystickPovs; ++i) out.pov[i] = raw.pov[i];
  for (int i = 0; i < kJoystickButtons; ++i) out.buttons[i] = raw.buttons[i];
  return kInputOk;
}

int32_t inputRumble(int32_t handle, float strength, uint32_t milliseconds) {
  Slot* slot = nullptr;
  const int32_t ok = readable(handle, isController, slot);
  if (ok != kInputOk) return ok;
  const float s = strength > 0.0f ? (strength < 1.0f ? strength : 1.0f) : 0.0f;  // NaN stops too
  // Adding 0.5 rounds to nearest: strength 0.5 gives 32768, and 1.0 gives 65535.5, which truncates
  // to 65535 and still fits.
  const auto speed = static_cast<uint16_t>(s * 65535.0f + 0.5f);
  return state().backend->rumble(slot->desc.instance, speed, speed, milliseconds) ? kInputOk : kInputErrNoRumble;
}

bool inputWarpCursor(float x, float y) {
  return state().backend != nullptr && state().backend->warpCursor(x, y);
}

uint32_t inputKeyCharacter(int keyCode) {
  if (keyCode < 0 || keyCode >= kKeyCount) return 0;
  // Key names work before initialisation too, through the US layout.
  if (state().backend == nullptr) return usLayoutCharacter(keyCode);
  return state().backend->keyCharacter(keyCode);
}

}  // namespace platform::input
