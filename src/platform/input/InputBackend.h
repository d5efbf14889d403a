#pragma once
// The seam between the input front (handles, acquisition, axis ranges) and the backends that know
// the devices. Only src/platform/input uses it.

#include <memory>

#include "platform/input/Input.h"

namespace platform::input {

// What a backend reads for one controller: axes in the device's own range -32768 .. 32767.
struct RawJoystick {
  int32_t axis[kJoystickAxes] = {};
  uint32_t pov[kJoystickPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  uint8_t buttons[kJoystickButtons] = {};
};

class InputBackend {
 public:
  virtual ~InputBackend() = default;

  virtual bool init() = 0;
  virtual void shutdown() = 0;
  virtual void enumerate(std::vector<DeviceDesc>& out) = 0;

  // Opens the device behind an identity for reading; false when it is not attached or refuses.
  virtual bool open(const DeviceDesc& desc) = 0;
  virtual void close(const Guid& instance) = 0;
  // Still attached and readable.
  virtual bool attached(const Guid& instance) = 0;

  // Reads return kInputOk, or kInputErrNotAcquired / kInputErrLost when the device went away.
  virtual int32_t readKeyboard(uint8_t (&keys)[kKeyCount]) = 0;
  virtual int32_t readMouse(MouseData& out) = 0;
  virtual int32_t readJoystick(const Guid& instance, RawJoystick& out) = 0;

  // Motor speeds 0..65535; false when the device has none.
  virtual bool rumble(const Guid& instance, uint16_t low, uint16_t high, uint32_t milliseconds) = 0;

  virtual bool warpCursor(float x, float y) = 0;
  virtual uint32_t keyCharacter(int keyCode) = 0;
};

std::unique_ptr<InputBackend> makeSdlInputBackend();
std::unique_ptr<InputBackend> makeNullInputBackend();

// Identities and descriptions of the devices every backend has.
Guid systemKeyboardGuid();
Guid systemMouseGuid();
DeviceDesc keyboardDesc();
DeviceDesc mouseDesc();

// The character a US layout types for a key with no modifier (the null backend's layout, and SDL's
// when no window system is up to ask).
uint32_t usLayoutCharacter(int keyCode);

// Remembers presses between reads so a press released before the read still counts once.
class ButtonLatch {
 public:
  void press(int i) {
    if (i < 0 || i >= kKeyCount) return;
    down_[i] = true;
    pressed_[i] = true;
  }
  void release(int i) {
    if (i >= 0 && i < kKeyCount) down_[i] = false;
  }
  // 0x80 when down now or pressed since the last read; clears the memory of presses.
  uint8_t take(int i) {
    if (i < 0 || i >= kKeyCount) return 0;
    const bool d = down_[i] || pressed_[i];
    pressed_[i] = false;
    return d ? 0x80 : 0;
  }
  void clear() {
    for (int i = 0; i < kKeyCount; ++i) down_[i] = pressed_[i] = false;
  }

 private:
  bool down_[kKeyCount] = {};
  bool pressed_[kKeyCount] = {};
};

}  // namespace platform::input
