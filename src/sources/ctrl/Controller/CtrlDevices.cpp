// The device list: (re)building it, the per-frame read, and names for the key-assignment screen.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "platform/display/Display.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlPad.h"
#include "sources/ctrl/Controller/CtrlScript.h"

namespace pi = platform::input;

namespace {

// The list owns the devices. The keyboard and mouse pointers only refer to them, so they must be
// cleared whenever the list is emptied.
struct Devices {
  ARRAY<prController> list;
  prKeyboard* keyboard = nullptr;
  prMouse* mouse = nullptr;
  bool initialised = false;
  bool optionsSet = false;
  pi::InputOptions options;
};

// Never destroyed: devices hold platform handles, and the platform layer's own state may be gone by
// the time function-local statics are torn down at exit.
Devices& devices() {
  static Devices* d = new Devices;
  return *d;
}

// Options set explicitly win. Otherwise the choice is worked out afresh on each call and not
// stored, so a later start follows the display state of that moment.
pi::InputOptions inputOptions() {
  Devices& d = devices();
  if (d.optionsSet) return d.options;
  pi::InputOptions o;
  const bool sdlVideo = platform::display::videoIsInitialised() &&
                        platform::display::videoBackend() == platform::display::Backend::Sdl;
  o.backend = sdlVideo ? pi::Backend::Sdl : pi::Backend::Null;
  return o;
}

// Everything a previous ctrlInit built; the platform layer stays up.
void releaseAll() {
  // Binding sets hold plain pointers to the devices, so they go before the devices do.
  ctrlDeleteBindingSets();
  Devices& d = devices();
  for (int32_t i = 0; i < d.list.count; ++i) d.list.items[i]->Unacquire();
  d.list.DeleteFrom(0, d.list.count);
  d.keyboard = nullptr;
  d.mouse = nullptr;
}

// Returns null for a device type with no class here, and ctrlInit then leaves that device out of
// the list.
prController* makeDevice(const pi::DeviceDesc& desc) {
  switch (desc.type) {
    case pi::DeviceType::Mouse:
      return new prMouse(desc);
    case pi::DeviceType::Keyboard:
      return new prKeyboard(desc);
    case pi::DeviceType::Joystick:
    case pi::DeviceType::Gamepad:
    case pi::DeviceType::FirstPerson:
      return new prJoystick(desc);
    default:
      return nullptr;
  }
}

struct KeyName {
  int32_t code;
  const char* name;
};

// Searched from front to back by code, so the order of entries carries no meaning.
constexpr KeyName kKeyNames[] = {
    {1, "Escape"},      {14, "Backspace"},   {15, "Tab"},         {28, "Return"},      {29, "Left Ctrl"},
    {42, "Left Shift"}, {54, "Right Shift"}, {55, "Numpad *"},    {56, "Left Alt"},    {57, "Space"},
    {58, "Caps"},       {59, "F1"},          {60, "F2"},          {61, "F3"},          {62, "F4"},
    {63, "F5"},         {64, "F6"},          {65, "F7"},          {66, "F8"},          {67, "F9"},
    {68, "F10"},        {69, "Num Lock"},    {70, "Scroll Lock"}, {71, "Numpad 7"},    {72, "Numpad 8"},
    {73, "Numpad 9"},   {74, "Numpad -"},    {75, "Numpad 4"},    {76, "Numpad 5"},    {77, "Numpad 6"},
    {78, "Numpad +"},   {79, "Numpad 1"},    {80, "Numpad 2"},    {81, "Numpad 3"},    {82, "Numpad 0"},
    {83, "Numpad ."},   {87, "F11"},         {88, "F12"},         {100, "F13"},        {101, "F14"},
    {102, "F15"},       {141, "Numpad ="},   {156, "Enter"},      {157, "Right Ctrl"}, {181, "Numpad /"},
    {184, "Right Alt"}, {199, "Home"},       {200, "Up"},         {201, "Page Up"},    {203, "Left"},
    {205, "Right"},     {207, "End"},        {208, "Down"},       {209, "Page Down"},  {210, "Insert"},
    {211, "Delete"},
};

}  // namespace

// Read only when ctrlInit has to start the platform layer. While that layer is up, new options
// wait until after a ctrlTerm.
void ctrlSetInputOptions(const pi::InputOptions& options) {
  devices().options = options;
  devices().optionsSet = true;
}

void ctrlReportFailure(const char* what, const char* device, int32_t result) {
  // Acquisition fails routinely (a controller being unplugged is read every frame), so it is quiet.
  if (std::strcmp(what, "acquire") == 0) {
    QV_LOG_DEBUG("ctrl: %s failed for \"%s\" (%d)", what, device, result);
  } else {
    QV_LOG_WARN("ctrl: %s failed for \"%s\" (%d)", what, device, result);
  }
}

int32_t ctrlInit() {
  // Deletes every device, so device and binding set pointers kept from before this call are no
  // longer valid.
  releaseAll();
  Devices& d = devices();
  // A failed start is not fatal: the steps below still run, with whatever ctrlScriptAddDevice puts
  // in the list.
  if (!pi::inputIsInitialised() && !pi::inputInit(inputOptions())) {
    QV_LOG_ERROR("ctrl: the input layer did not start; no device will be read");
  } else {
    for (const pi::DeviceDesc& desc : pi::inputEnumDevices()) {
      if (prController* c = makeDevice(desc)) d.list.Append(c);
    }
  }
  ctrlScriptAddDevice(d.list);
  for (int32_t i = 0; i < d.list.count; ++i) d.list.items[i]->Open();
  // Runs backwards because a deletion moves the later entries down; going forwards would skip the
  // entry after each dropped one.
  for (int32_t i = d.list.count - 1; i >= 0; --i) {
    if (!d.list.items[i]->IsOpened()) d.list.DeleteFrom(i, 1);
  }
  // Exchange sort, highest priority first.
  for (int32_t i = 0; i < d.list.count; ++i) {
    // Priorities 1, 3, 2 become 3, 1, 2 in the first pass and 3, 2, 1 in the second. Devices of
    // equal priority may change their relative order: a and b at 1 followed by c at 2 end as c, b,
    // a.
    for (int32_t j = i + 1; j < d.list.count; ++j) {
      if (d.list.items[j]->priority > d.list.items[i]->priority) d.list.Swap(i, j);
    }
  }
  d.initialised = true;
  ctrlClearPorts();
  // Must follow the sort: sets are created in list order, and when the settings name no device the
  // first set is selected, which is the one of highest priority. The save then stores that choice.
  ctrlLoadBindings();
  ctrlSaveBindings();
  return 0;
}

int32_t ctrlReinit() {
  ctrlInit();
  return 1;
}

void ctrlTerm() {
  // Devices hold platform handles, so they are released while the platform layer is still up.
  releaseAll();
  devices().initialised = false;
  pi::inputShutdown();
}

bool ctrlIsInitialised() { return devices().initialised; }

void ctrlUpdateDevices() {
  ARRAY<prController>& list = devices().list;
  for (int32_t i = 0; i < list.count; ++i) list.items[i]->Update();
}

int32_t ctrlRumble(float strength, uint32_t milliseconds) {
  ARRAY<prController>& list = devices().list;
  int32_t taken = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    const prController* c = list.items[i];
    if (c->kind != kCtrlKindController || !c->IsOpened()) continue;
    // A controller that refuses the request is not counted, and the loop goes on to the next.
    if (platform::input::inputRumble(c->device, strength, milliseconds) == platform::input::kInputOk) ++taken;
  }
  return taken;
}

ARRAY<prController>& ctrlDeviceList() { return devices().list; }
int32_t ctrlGetDeviceCount() { return devices().list.count; }
prController* ctrlGetDevice(int32_t n) { return devices().list.At(n); }

const char* ctrlGetDeviceName(int32_t n) {
  const prController* c = ctrlGetDevice(n);
  return c != nullptr ? c->name : "";
}

int32_t ctrlGetDeviceInfoA(const prController* device) { return device != nullptr ? device->caps.povs : 0; }
int32_t ctrlGetDeviceInfoB(const prController* device) { return device != nullptr ? device->caps.axes : 0; }
int32_t ctrlGetDeviceInfoC(const prController* device) {
  return device != nullptr ? device->caps.buttons : 0;
}

float ctrlGetObjectValue(prController* device, int32_t type, int32_t code) {
  return device != nullptr ? device->GetValue(type, code) : 0.0f;
}

prKeyboard* ctrlSystemKeyboard() { return devices().keyboard; }
prMouse* ctrlSystemMouse() { return devices().mouse; }
void ctrlSetSystemKeyboard(prKeyboard* keyboard) { devices().keyboard = keyboard; }
void ctrlSetSystemMouse(prMouse* mouse) { devices().mouse = mouse; }

bool ctrlConsumeKey(int32_t code) {
  prKeyboard* keyboard = ctrlSystemKeyboard();
  // The press is shared by all callers: the first to ask gets true, and later ones get false until
  // the key is released and pressed again.
  return keyboard != nullptr && keyboard->ConsumeKey(code);
}

void ctrlGetKeyName(int32_t code, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = '\0';
  if (code < 0 || code >= kKeyCount) return;
  const uint32_t ch = pi::inputKeyCharacter(code);
  // Space (32), control characters and anything beyond ASCII go to the table, so a key that types
  // a blank shows as "Space" and not as an invisible name.
  if (ch > 32 && ch < 0x80) {
    std::snprintf(out, outSize, "%c", static_cast<char>(ch));
    return;
  }
  // A code that is not in the table leaves the name empty.
  for (const KeyName& k : kKeyNames) {
    if (k.code == code) {
      std::snprintf(out, outSize, "%s", k.name);
      return;
    }
  }
}

void ctrlGetObjectName(const prController* device, int32_t type, int32_t code, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return;
  out[0] = '\0';
  // Indexed by code / 2: the first three letters serve the axes, the last three the rotations.
  static const char kAxisLetters[] = "xyzxyz";
  static const char* const kPovNames[] = {"Up", "Down", "Left", "Right"};
  switch (type) {
    case kCtrlTypeKey: {
      char key[64];
      ctrlGetKeyName(code, key, sizeof key);
      std::snprintf(out, outSize, "%s Key", key);
      break;
    }
    case kCtrlTypeAxis:
      // Controller bindings are valid up to code 15, but only 0 to 11 have names; the rest stay
      // empty. Code 5 gives "Positive z Axis", code 6 "Negative x Rot".
      if (code < 0 || code >= 12) break;
      std::snprintf(out, outSize, "%s %c %s", (code & 1) != 0 ? "Positive" : "Negative",
                    kAxisLetters[code / 2], code < 6 ? "Axis" : "Rot");
      break;
    case kCtrlTypeButton:
      if (code < 0) break;
      // Compares with the system mouse itself, not the device kind. Icons count from code 0 as
      // 540, while the plain text counts buttons from 1.
      if (device != nullptr && device == ctrlSystemMouse()) {
        // An inline icon of the text system: the mouse-button pictures 540 .. 547.
        std::snprintf(out, outSize, "#I[%d] Button", code + 540);
      } else {
        std::snprintf(out, outSize, "Button %d", code + 1);
      }
      break;
    case kCtrlTypePov:
      if (code < 0) break;
      // Code 6 is hat 6 / 4 + 1 = 2 and direction 6 % 4 = 2, so "POV 2 Left". The check above
      // keeps a negative code from indexing before the table.
      std::snprintf(out, outSize, "POV %d %s", code / 4 + 1, kPovNames[code % 4]);
      break;
    default:
      break;
  }
}

void ctrlSetCooperativeAll(int32_t flag) {
  if (prMouse* m = ctrlSystemMouse()) m->SetCooperativeLevel(flag);
  // The keyboard has no binding set, so the loop below would not reach it. The mouse is met again
  // there, without effect, since prMouse inherits the version that ignores the flag.
  if (prKeyboard* k = ctrlSystemKeyboard()) k->SetCooperativeLevel(flag);
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count; ++i) {
    if (sets.items[i]->device != nullptr) sets.items[i]->device->SetCooperativeLevel(flag);
  }
}
