// The device base: construction from a device description, objects, priority, and the shared reads.

#include "sources/ctrl/Controller/Controller.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "sources/ctrl/Controller/Ctrl.h"

namespace pi = platform::input;

namespace {

void copyText(char (&out)[256], const char* text) {
  // Longer text is cut to 255 characters and is still terminated; null gives an empty string.
  std::snprintf(out, sizeof out, "%s", text != nullptr ? text : "");
}

int32_t priorityOf(const pi::DeviceDesc& d) {
  switch (d.type) {
    case pi::DeviceType::Mouse:
      return 0;
    case pi::DeviceType::Keyboard:
      return 10;
    case pi::DeviceType::Joystick:
    case pi::DeviceType::Gamepad:
      // More inputs rank higher: one POV, 4 axes and 10 buttons give (1 + 16 + 10) * 2 + 50 = 104.
      // A stick that reports none gets 50, the same as an unknown type.
      return (d.povs + 4 * d.axes + d.buttons) * 2 + 50;
    default:
      return 50;
  }
}

}  // namespace

void CONTROLLER_OBJECT_AXIS::SetUp(int32_t device) {
  const int32_t rc = pi::inputSetAxisRange(device, desc.dataOffset, 0, 65536);
  // Mouse axes are relative and take no range; only a refusal from a stick is worth a warning.
  if (rc == pi::kInputErrWrongKind) return;
  if (rc != pi::kInputOk) ctrlReportFailure("axis range", desc.name.c_str(), rc);
}

// Opens the device only to prove that it can be created, then lets the handle go; CreateDevice
// opens it for use. Identify runs first because the failure report needs the name. If the probe
// fails, Describe is skipped and the controller has an identity but no objects.
prController::prController(const pi::DeviceDesc& desc, int32_t deviceKind) : kind(deviceKind) {
  Identify(desc);
  const int32_t handle = pi::inputCreateDevice(desc.instance);
  if (handle < 0) {
    ctrlReportFailure("create", name, handle);
    return;
  }
  Describe(desc);
  pi::inputReleaseDevice(handle);
}

prController::prController(const pi::DeviceDesc& desc, int32_t deviceKind, Virtual) : kind(deviceKind) {
  Identify(desc);
  virtual_ = true;
  // Zero passes the tests for an open device, while virtual_ keeps CreateDevice, ReleaseDevice and
  // Unacquire from handing it to the platform.
  device = 0;
  Describe(desc);
}

void prController::Identify(const pi::DeviceDesc& desc) {
  objects.SetName("NO NAME");
  instance = desc;
  copyText(name, desc.name.c_str());
  copyText(name2, desc.name.c_str());
  const std::string guid = pi::guidText(desc.instance);
  copyText(guidText, guid.c_str());
  copyText(guidText2, guid.c_str());
  available = 1;
}

void prController::Describe(const pi::DeviceDesc& desc) {
  opened = 1;
  axisDeadZone = 0.3f;
  caps.flags = desc.flags;
  caps.axes = desc.axes;
  caps.buttons = desc.buttons;
  caps.povs = desc.povs;
  axisMask = 0;
  for (const pi::ObjectDesc& o : desc.objects) {
    prControllerObject* object = nullptr;
    switch (o.kind) {
      case pi::ObjectKind::Axis: {
        object = new CONTROLLER_OBJECT_AXIS(o);
        // An axis without an index of its own is numbered by its place in the data, four bytes per
        // axis: offset 8 gives bit 2. Bits from 32 up are dropped, as the shift would be
        // undefined.
        const uint32_t bit = o.axis >= 0 ? static_cast<uint32_t>(o.axis) : o.dataOffset / 4;
        if (bit < 32) axisMask |= 1u << bit;
        break;
      }
      case pi::ObjectKind::Button:
        object = new CONTROLLER_OBJECT_BUTTON(o);
        break;
      case pi::ObjectKind::Pov:
        object = new CONTROLLER_OBJECT_POV(o);
        break;
    }
    if (object != nullptr) objects.Append(object);
  }
  // Insertion sort by data offset (stable; the lists are short).
  for (int32_t i = 1; i < objects.count; ++i) {
    // Offsets 8, 0, 4 become 0, 8, 4 and then 0, 4, 8. The strict comparison leaves objects with
    // equal offsets in their listed order.
    for (int32_t j = i; j > 0 && objects.items[j - 1]->desc.dataOffset > objects.items[j]->desc.dataOffset;
         --j) {
      objects.Swap(j - 1, j);
    }
  }
  priority = priorityOf(desc);
}

prController::~prController() { ReleaseDevice(); }

void prController::SetName(const char* text) { copyText(name, text); }

bool prController::CreateDevice() {
  if (device >= 0 || virtual_) return true;
  const int32_t handle = pi::inputCreateDevice(instance.instance);
  if (handle < 0) {
    ctrlReportFailure("create", name, handle);
    return false;
  }
  device = handle;
  // Axis ranges are set on the handle, so they have to be applied again each time the device is
  // created.
  for (int32_t i = 0; i < objects.count; ++i) objects.items[i]->SetUp(device);
  return true;
}

void prController::ReleaseDevice() {
  if (device < 0 || virtual_) return;
  pi::inputUnacquire(device);
  pi::inputReleaseDevice(device);
  // Marks the device as closed, so a second release, such as the destructor's, does nothing and
  // CreateDevice can open it again.
  device = -1;
}

void prController::Unacquire() {
  if (device >= 0 && !virtual_) pi::inputUnacquire(device);
}

void prController::Update() {
  if (opened == 0) return;
  // Devices flagged as polled have to be polled before the read, or ReadState would not get fresh
  // data.
  if ((caps.flags & pi::kDeviceFlagPolled) != 0 && device >= 0) pi::inputPoll(device);
  ReadState();
}

float prController::GetValue(int32_t type, int32_t code) {
  (void)type;
  (void)code;
  return 0.0f;
}

// Reads the shared system keyboard, so prKeyboard::GetValue gives the same answer whichever
// keyboard object is asked. Without a system keyboard every key reads as up.
float ctrlKeyValue(int32_t code) {
  const prKeyboard* keyboard = ctrlSystemKeyboard();
  return keyboard != nullptr && keyboard->IsKeyDown(code) ? 1.0f : 0.0f;
}

// Keyboard ------------------------------------------------------------------------------------------

prKeyboard::prKeyboard(const pi::DeviceDesc& desc) : prController(desc, kCtrlKindKeyboard) {}

bool prKeyboard::Open() {
  if (device < 0) {
    if (!CreateDevice()) return false;
    // Only an Open that creates the device registers this keyboard as the system one; opening it
    // again just clears the keys and acquires.
    ctrlSetSystemKeyboard(this);
  }
  std::memset(keys, 0, sizeof keys);
  const int32_t rc = pi::inputAcquire(device);
  // A refused acquire is reported but does not fail the call, because ReadState tries again when
  // it finds the device not acquired.
  if (rc != pi::kInputOk) ctrlReportFailure("acquire", name, rc);
  return true;
}

void prKeyboard::ReadState() {
  uint8_t reported[kKeyCount] = {};
  const int32_t rc = device >= 0 ? pi::inputReadKeyboard(device, reported) : pi::kInputErrNoDevice;
  if (rc == pi::kInputErrLost || rc == pi::kInputErrNotAcquired) {
    // A lost device counts as all keys up for this update, so no key stays stuck down; the acquire
    // lets a later update read again.
    std::memset(reported, 0, sizeof reported);
    pi::inputAcquire(device);
  } else if (rc != pi::kInputOk) {
    std::memset(reported, 0, sizeof reported);
  }
  // Alt+Enter belongs to the window (full screen), so Return does not reach the game with Alt held.
  constexpr int kLeftAlt = 0x38, kReturn = 0x1C, kNumpadEnter = 0x9C;
  if ((reported[kLeftAlt] & kKeyDown) != 0) {
    reported[kReturn] = 0;
    reported[kNumpadEnter] = 0;
  } else if ((reported[kNumpadEnter] & kKeyDown) != 0) {
    // Numpad Enter also counts as Return, so code that tests Return sees both keys. The numpad key
    // keeps its own state too.
    reported[kReturn] |= kKeyDown;
  }
  // Failed reads also come through here, with zeros, so held keys are released by the same path as
  // a normal key up.
  for (int i = 0; i < kKeyCount; ++i) keys[i] = ctrlUpdateStateByte(keys[i], reported[i]);
}

float prKeyboard::GetValue(int32_t type, int32_t code) {
  return type == kCtrlTypeKey ? ctrlKeyValue(code) : 0.0f;
}

void prKeyboard::SetCooperativeLevel(int32_t flag) {
  (void)flag;
  if (device < 0) return;
  // The flag has no effect; an open device is merely released and acquired again.
  pi::inputUnacquire(device);
  pi::inputAcquire(device);
}

bool prKeyboard::IsKeyDown(int32_t code) const {
  return code >= 0 && code < kKeyCount && (keys[code] & kKeyDown) != 0;
}

// Lets one caller claim a held key: the first call returns true, and further calls return false
// while the consumed bit stays set. IsKeyDown ignores that bit and still reports the key as down.
bool prKeyboard::ConsumeKey(int32_t code) {
  if (code < 0 || code >= kKeyCount) return false;
  if ((keys[code] & kKeyDown) == 0 || (keys[code] & kKeyConsumed) != 0) return false;
  keys[code] |= kKeyConsumed;
  return true;
}

bool prKeyboard::QueuePush(uint8_t value) {
  // When the queue is full the new value is refused and the older ones are kept.
  if (queueCount >= queueCapacity) return false;
  queue[queueCount++] = value;
  return true;
}

bool prKeyboard::QueuePop(uint8_t& value) {
  if (queueCount <= 0) return false;
  value = queue[0];
  // Moves the rest forward to keep arrival order: with three values queued, two bytes move; with
  // one, none do.
  std::memmove(queue, queue + 1, static_cast<size_t>(queueCount - 1));
  --queueCount;
  return true;
}
