// The null backend: devices and their states come from the calls of NullInput.h.

#include "platform/input/NullInput.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/Log.h"
#include "platform/display/Display.h"
#include "platform/input/InputBackend.h"

namespace platform::input {
namespace {

// Simulates a keyboard, a mouse and controllers in memory, so input can be driven without
// hardware. The script functions write into one shared World and the backend's reads take from it:
// latched presses and summed motion are used up by a read, while controller axes, buttons and hats
// stay until they are set again. That World is separate from the backend object, so it can be
// prepared before a backend exists and it outlives shutdown. Scripted failures are checked before
// anything is consumed, so input queued before a failed read is still there for the next good one.
struct Failure {
  int32_t result = kInputOk;
  int count = 0;
};

// Kept apart from the device list, so a controller can be scripted before it is attached, and its
// state survives a detach and a later attach of the same identity.
struct ControllerState {
  RawJoystick state;
  Failure failure;
  bool refuseOpen = false;
  bool noMotors = false;
  NullRumble rumble;
};

struct World {
  std::vector<DeviceDesc> devices;
  std::map<std::string, ControllerState> controllers;  // by identity text
  ButtonLatch keys;
  ButtonLatch mouseButtons;
  int32_t motionX = 0;
  int32_t motionY = 0;
  int32_t wheel = 0;
  float cursorX = 480.0f;
  float cursorY = 272.0f;
  bool inWindow = true;
  Failure keyboardFailure;
  Failure mouseFailure;
  bool refuseInit = false;

  World() { reset(true); }

  // Assigning a World built by the private constructor clears the fields in one go; that
  // constructor does not call reset, which would otherwise recurse without end. Only refuseInit is
  // carried over. No DevicesChanged event is posted.
  void reset(bool keyboardAndMouse) {
    const bool keepRefuseInit = refuseInit;
    *this = World(0);
    refuseInit = keepRefuseInit;
    if (keyboardAndMouse) {
      devices.push_back(keyboardDesc());
      devices.push_back(mouseDesc());
    }
  }

  const DeviceDesc* find(const Guid& g) const {
    for (const DeviceDesc& d : devices) {
      if (d.instance == g) return &d;
    }
    return nullptr;
  }

  // Creates a default entry when the identity is new, so it cannot tell whether a device is
  // attached; readJoystick and rumble ask find first.
  ControllerState& controller(const Guid& g) { return controllers[guidText(g)]; }

 private:
  explicit World(int) {}
};

World& world() {
  static World w;
  return w;
}

// Takes one scripted failure, if any is left.
int32_t takeFailure(Failure& f) {
  // With a count of 2, two reads return the result and the third goes through.
  if (f.count <= 0) return kInputOk;
  --f.count;
  return f.result;
}

// An identity that is not listed is treated as a controller. The keyboard and mouse are recognised
// by their listed type, so attach them before scripting their failures.
Failure* failureOf(const Guid& g) {
  World& w = world();
  const DeviceDesc* d = w.find(g);
  if (d != nullptr && d->type == DeviceType::Keyboard) return &w.keyboardFailure;
  if (d != nullptr && d->type == DeviceType::Mouse) return &w.mouseFailure;
  return &w.controller(g).failure;
}

void announceChange() {
  display::Event e;
  e.type = display::EventType::DevicesChanged;
  display::postEvent(e);
}

class NullInput final : public InputBackend {
 public:
  bool init() override {
    if (world().refuseInit) {
      QV_LOG_ERROR("input: the null backend was told to refuse starting");
      return false;
    }
    return true;
  }
  void shutdown() override {}

  void enumerate(std::vector<DeviceDesc>& out) override { out = world().devices; }

  bool open(const DeviceDesc& desc) override {
    World& w = world();
    if (w.find(desc.instance) == nullptr) return false;
    const bool controller = desc.type != DeviceType::Keyboard && desc.type != DeviceType::Mouse;
    return !(controller && w.controller(desc.instance).refuseOpen);
  }
  void close(const Guid&) override {}
  bool attached(const Guid& instance) override { return world().find(instance) != nullptr; }

  int32_t readKeyboard(uint8_t (&keys)[kKeyCount]) override {
    World& w = world();
    if (const int32_t f = takeFailure(w.keyboardFailure); f != kInputOk) return f;
    for (int i = 0; i < kKeyCount; ++i) keys[i] = w.keys.take(i);
    return kInputOk;
  }

  int32_t readMouse(MouseData& out) override {
    World& w = world();
    if (const int32_t f = takeFailure(w.mouseFailure); f != kInputOk) return f;
    out.x = w.motionX;
    out.y = w.motionY;
    out.wheel = w.wheel;
    // Motion is relative, so it is zeroed once taken: moves of 3 and 4 before one read give 7, and
    // the next read gives 0. The cursor position is absolute and is kept.
    w.motionX = w.motionY = w.wheel = 0;
    for (int i = 0; i < kMouseButtonCount; ++i) out.buttons[i] = w.mouseButtons.take(i);
    out.cursorX = w.cursorX;
    out.cursorY = w.cursorY;
    out.inWindow = w.inWindow;
    return kInputOk;
  }

  int32_t readJoystick(const Guid& instance, RawJoystick& out) override {
    World& w = world();
    // Checked before the scripted failure, so reading a detached controller does not use up its
    // count.
    if (w.find(instance) == nullptr) return kInputErrNotAcquired;
    ControllerState& c = w.controller(instance);
    if (const int32_t f = takeFailure(c.failure); f != kInputOk) return f;
    out = c.state;
    return kInputOk;
  }

  bool rumble(const Guid& instance, uint16_t low, uint16_t high, uint32_t milliseconds) override {
    World& w = world();
    if (w.find(instance) == nullptr) return false;
    ControllerState& c = w.controller(instance);
    // A refused request leaves the recorded one and its request count untouched.
    if (c.noMotors) return false;
    c.rumble.low = low;
    c.rumble.high = high;
    c.rumble.milliseconds = milliseconds;
    ++c.rumble.requests;
    return true;
  }

  bool warpCursor(float x, float y) override {
    world().cursorX = x;
    world().cursorY = y;
    return true;
  }

  uint32_t keyCharacter(int keyCode) override { return usLayoutCharacter(keyCode); }
};

}  // namespace

std::unique_ptr<InputBackend> makeNullInputBackend() { return std::make_unique<NullInput>(); }

void nullInputReset(bool keyboardAndMouse) { world().reset(keyboardAndMouse); }

void nullInputAttach(const DeviceDesc& desc) {
  World& w = world();
  // Removing first keeps identities unique, so find has one answer; a replaced device moves to the
  // end of the list.
  std::erase_if(w.devices, [&](const DeviceDesc& d) { return d.instance == desc.instance; });
  w.devices.push_back(desc);
  announceChange();
}

bool nullInputDetach(const Guid& instance) {
  const size_t removed =
      std::erase_if(world().devices, [&](const DeviceDesc& d) { return d.instance == instance; });
  if (removed > 0) announceChange();
  return removed > 0;
}

DeviceDesc nullInputController(const std::string& name, int serial, int axes, int buttons, int povs,
                               DeviceType type) {
  uint8_t b[16] = {0x4e, 0x55, 0x4c, 0x4c, 0x00, 0x00, 0x00, 0x00,
                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The serial fills the last four bytes, high byte first: 258 gives 0, 0, 1, 2. Equal serials
  // give equal identities, so attaching a second such description replaces the first.
  b[12] = static_cast<uint8_t>(serial >> 24);
  b[13] = static_cast<uint8_t>(serial >> 16);
  b[14] = static_cast<uint8_t>(serial >> 8);
  b[15] = static_cast<uint8_t>(serial);
  return joystickDesc(type, guidFromBytes(b), name, axes, buttons, povs);
}

void nullInputSetKey(int keyCode, bool down) {
  if (down) {
    world().keys.press(keyCode);
  } else {
    world().keys.release(keyCode);
  }
}

void nullInputTapKey(int keyCode) {
  // The latch remembers the press past the release. Tapping a key that is being held also ends the
  // hold.
  world().keys.press(keyCode);
  world().keys.release(keyCode);
}

void nullInputSetMouseButton(int button, bool down) {
  // The latch has room for 256 entries but a mouse read takes only the first 8, so a higher index
  // would be stored and not reported.
  if (button < 0 || button >= kMouseButtonCount) return;
  if (down) {
    world().mouseButtons.press(button);
  } else {
    world().mouseButtons.release(button);
  }
}

void nullInputTapMouseButton(int button) {
  if (button < 0 || button >= kMouseButtonCount) return;
  world().mouseButtons.press(button);
  world().mouseButtons.release(button);
}

void nullInputMoveMouse(int32_t dx, int32_t dy) {
  world().motionX += dx;
  world().motionY += dy;
}

void nullInputTurnWheel(int32_t units) { world().wheel += units; }

void nullInputSetCursor(float x, float y, bool inWindow) {
  world().cursorX = x;
  world().cursorY = y;
  world().inWindow = inWindow;
}

float nullInputCursorX() { return world().cursorX; }
float nullInputCursorY() { return world().cursorY; }

void nullInputSetAxis(const Guid& instance, int axis, int32_t value) {
  if (axis < 0 || axis >= kJoystickAxes) return;
  world().controller(instance).state.axis[axis] = std::clamp<int32_t>(value, -32768, 32767);
}

void nullInputSetButton(const Guid& instance, int button, bool down) {
  if (button < 0 || button >= kJoystickButtons) return;
  // There is no latch here: a button set and cleared between two reads is not seen, unlike a key
  // tap.
  world().controller(instance).state.buttons[button] = down ? 0x80 : 0;
}

void nullInputSetPov(const Guid& instance, int pov, uint32_t angle) {
  if (pov < 0 || pov >= kJoystickPovs) return;
  world().controller(instance).state.pov[pov] = angle;
}

// Replaces any failures still pending instead of adding to them; a count of 0 cancels them.
void nullInputFailReads(const Guid& instance, int32_t result, int count) {
  Failure* f = failureOf(instance);
  f->result = result;
  f->count = count;
}

void nullInputRefuseOpen(const Guid& instance, bool refuse) {
  world().controller(instance).refuseOpen = refuse;
}

void nullInputRefuseInit(bool refuse) { world().refuseInit = refuse; }

NullRumble nullInputRumble(const Guid& instance) { return world().controller(instance).rumble; }

void nullInputNoMotors(const Guid& instance, bool none) { world().controller(instance).noMotors = none; }

}  // namespace platform::input
