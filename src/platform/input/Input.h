#pragma once
// Keyboard, mouse and game controllers as the game's device layer expects them: devices listed with
// an instance name and identity, opened by identity, each with a list of objects (axes, buttons,
// hats) at fixed offsets of its state record, read once per frame as whole state records.
//
// Keyboard state is indexed by the PC set-1 key codes that the settings file stores (0x1E "A",
// 0x1C Return, 0xC8 Up ...). Controller axes run 0 .. 65535 with 32768 at rest, hats report an angle
// in hundredths of a degree clockwise from up (-1 when centred). A mouse wheel notch is 256 units.
//
// Backed by SDL2 (keyboard and mouse seen through the display's message pump, joysticks and game
// controllers through SDL's joystick layer); the null backend has whatever devices and states a test
// scripts (NullInput.h). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::input {

enum class Backend : uint8_t { Sdl, Null };

struct InputOptions {
  Backend backend = Backend::Sdl;
};

// Brings the backend up; a second call while it is up succeeds without starting anything (the SDL
// joystick layer announces every attached device when it starts, so restarting it on each device
// change would never settle). False, with the reason logged, when the backend cannot start.
bool inputInit(const InputOptions& options);
// Releases every device and takes the backend down. Safe when not up.
void inputShutdown();
bool inputIsInitialised();
Backend inputBackend();

enum class DeviceType : uint8_t { Mouse, Keyboard, Joystick, Gamepad, FirstPerson, Other };
enum class ObjectKind : uint8_t { Axis, Button, Pov };

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};
};
bool operator==(const Guid& a, const Guid& b);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower-case hexadecimal.
std::string guidText(const Guid& guid);
// The identity of a device from 16 bytes (the first three fields little-endian).
Guid guidFromBytes(const uint8_t bytes[16]);

// Axis numbers (their offsets are 4 x the number in the joystick record).
constexpr int kAxisX = 0;
constexpr int kAxisY = 1;
constexpr int kAxisZ = 2;
constexpr int kAxisRx = 3;
constexpr int kAxisRy = 4;
constexpr int kAxisRz = 5;
constexpr int kAxisSlider0 = 6;
constexpr int kAxisSlider1 = 7;

struct ObjectDesc {
  ObjectKind kind = ObjectKind::Button;
  uint32_t dataOffset = 0;  // offset of the object's value in its device's state record
  int axis = -1;            // kAxisX .. kAxisRz for the six main axes, -1 for any other object
  std::string name;
};

constexpr uint32_t kDeviceFlagPolled = 0x2;  // the device must be polled before each read

struct DeviceDesc {
  DeviceType type = DeviceType::Other;
  Guid instance;
  std::string name;  // the instance name shown to the player
  uint32_t flags = 0;
  int axes = 0;
  int buttons = 0;
  int povs = 0;
  std::vector<ObjectDesc> objects;
};

// A controller with the joystick record's layout: axes X, Y, Z, Rx, Ry, Rz, then the two sliders
// (axisCount 0..8), hats and buttons up to the record's limits.
DeviceDesc joystickDesc(DeviceType type, const Guid& instance, const std::string& name, int axisCount,
                        int buttonCount, int povCount);

// Results of the device calls.
constexpr int32_t kInputOk = 0;
constexpr int32_t kInputErrNotUp = -1;        // the backend is not initialised
constexpr int32_t kInputErrNoDevice = -2;     // no such device (unknown handle, or it is gone)
constexpr int32_t kInputErrNotAcquired = -3;  // read before acquiring, or the device was taken away
constexpr int32_t kInputErrLost = -4;         // the device lost its input and must be acquired again
constexpr int32_t kInputErrWrongKind = -5;    // a read of the wrong record for the device

// Every attached device (keyboard and mouse first, then controllers in the backend's order).
std::vector<DeviceDesc> inputEnumDevices();

// A handle (>= 0) of a newly created device object, or a negative result. Each call makes a new
// handle; every handle must be released.
int32_t inputCreateDevice(const Guid& instance);
void inputReleaseDevice(int32_t handle);
int32_t inputAcquire(int32_t handle);
int32_t inputUnacquire(int32_t handle);
int32_t inputPoll(int32_t handle);
// Axis range property of one axis object (addressed by its data offset): reads are scaled from the
// device's own range into [minimum, maximum].
int32_t inputSetAxisRange(int32_t handle, uint32_t dataOffset, int32_t minimum, int32_t maximum);

constexpr int kKeyCount = 256;
constexpr int kMouseButtonCount = 8;
constexpr int kJoystickAxes = 8;  // X, Y, Z, Rx, Ry, Rz and two sliders
constexpr int kJoystickPovs = 4;
constexpr int kJoystickButtons = 32;
constexpr uint32_t kPovCentred = 0xFFFFFFFFu;

// Bit 0x80 of a key or button byte is set while it is down. A press that was released again before
// the read still reads as down once, so a tap shorter than a frame is not lost.
int32_t inputReadKeyboard(int32_t handle, uint8_t (&keys)[kKeyCount]);

struct MouseData {
  int32_t x = 0;  // motion since the last read
  int32_t y = 0;
  int32_t wheel = 0;                        // 256 per notch, positive away from the user
  uint8_t buttons[kMouseButtonCount] = {};  // 0 left, 1 right, 2 middle, 3.. side buttons
  float cursorX = 0.0f;                     // cursor in the window's client pixels
  float cursorY = 0.0f;
  bool inWindow = false;  // the cursor is over the window's client area
};
int32_t inputReadMouse(int32_t handle, MouseData& out);

struct JoystickData {
  int32_t axis[kJoystickAxes] = {};  // indexed by kAxisX .. kAxisSlider1
  uint32_t pov[kJoystickPovs] = {kPovCentred, kPovCentred, kPovCentred, kPovCentred};
  uint8_t buttons[kJoystickButtons] = {};
};
int32_t inputReadJoystick(int32_t handle, JoystickData& out);

constexpr int32_t kInputErrNoRumble = -6;  // the controller has no motors (or refused to run them)

// Runs an acquired controller's motors at `strength` (0..1, both motors) for `milliseconds`; a new
// request replaces the one running, and strength 0 stops them.
int32_t inputRumble(int32_t handle, float strength, uint32_t milliseconds);

// Moves the system cursor to a point of the window's client area (client pixels).
bool inputWarpCursor(float x, float y);

// The character the key types with no modifier held under the current layout, or 0 when it types
// none that can be shown (controls, space, delete, keys outside the table).
uint32_t inputKeyCharacter(int keyCode);

// The key code of an SDL scancode and back; 0 where the table has none.
int keyCodeFromScancode(int scancode);
int scancodeFromKeyCode(int keyCode);

}  // namespace platform::input
