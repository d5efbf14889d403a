#pragma once
// The null input backend's world: which devices are attached and what they report, scripted by a
// test (or a headless run). It starts with a keyboard and a mouse whose cursor rests inside the
// window. Adding or removing a device posts the display layer's DevicesChanged event, as a real
// arrival would. Everything here may be called whether or not the backend is up.

#include <cstdint>
#include <string>

#include "platform/input/Input.h"

namespace platform::input {

// Forgets every device and state; with `keyboardAndMouse` the keyboard and the mouse are attached.
void nullInputReset(bool keyboardAndMouse = true);

// Attaches a device (replacing one of the same identity); a controller's description is usually
// made by nullInputController.
void nullInputAttach(const DeviceDesc& desc);
bool nullInputDetach(const Guid& instance);
// A controller description with a fresh identity (numbered by `serial`).
DeviceDesc nullInputController(const std::string& name, int serial, int axes = 5, int buttons = 11,
                               int povs = 1, DeviceType type = DeviceType::Gamepad);

// Keyboard (set-1 key codes) and mouse. A tap is down for exactly one read.
void nullInputSetKey(int keyCode, bool down);
void nullInputTapKey(int keyCode);
void nullInputSetMouseButton(int button, bool down);
void nullInputTapMouseButton(int button);
// Motion and wheel add up until the next read takes them.
void nullInputMoveMouse(int32_t dx, int32_t dy);
void nullInputTurnWheel(int32_t units);
void nullInputSetCursor(float x, float y, bool inWindow = true);
float nullInputCursorX();
float nullInputCursorY();

// Controller state: axes -32768 .. 32767 in the device's own range (0 at rest).
void nullInputSetAxis(const Guid& instance, int axis, int32_t value);
void nullInputSetButton(const Guid& instance, int button, bool down);
void nullInputSetPov(const Guid& instance, int pov, uint32_t angle);

// The next `count` reads of the device fail with `result` (kInputErrLost or kInputErrNotAcquired).
void nullInputFailReads(const Guid& instance, int32_t result, int count = 1);
// The last motor request a controller took, and how many it took.
struct NullRumble {
  uint16_t low = 0;
  uint16_t high = 0;
  uint32_t milliseconds = 0;
  int requests = 0;
};
NullRumble nullInputRumble(const Guid& instance);
// The controller has no motors: rumble requests fail.
void nullInputNoMotors(const Guid& instance, bool none);

// The device is listed but cannot be opened.
void nullInputRefuseOpen(const Guid& instance, bool refuse);
// The backend itself fails to start.
void nullInputRefuseInit(bool refuse);

}  // namespace platform::input
