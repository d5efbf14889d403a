#pragma once
// Device objects over the platform input layer: the keyboard, the mouse and each game controller
// with its list of axes, buttons and hats, read once per frame. GetValue answers the binding layer's
// one question: how far, 0 .. 1, is object (type, code) of this device pushed now?

#include <cstdint>

#include "platform/input/Input.h"
#include "sources/ctrl/StructArray.h"

// Binding object types (stored in the settings file).
constexpr int32_t kCtrlTypeNone = 0;
constexpr int32_t kCtrlTypeKey = 1;     // code: key code 0 .. 255, read from the system keyboard
constexpr int32_t kCtrlTypeAxis = 2;    // code: axis half; mouse 0..5 (-x +x -y +y -wheel +wheel),
                                        // controller 0..11 (-X +X -Y +Y -Z +Z -Rx +Rx -Ry +Ry -Rz +Rz)
constexpr int32_t kCtrlTypeButton = 3;  // code: button number from 0
constexpr int32_t kCtrlTypePov = 4;     // code: hat x 4 + direction (0 up, 1 down, 2 left, 3 right)

// Device kinds.
constexpr int32_t kCtrlKindKeyboard = 0;
constexpr int32_t kCtrlKindMouse = 1;
constexpr int32_t kCtrlKindController = 2;

// Key and mouse-button state bytes.
constexpr uint8_t kKeyDown = 0x80;
constexpr uint8_t kKeyConsumed = 0x01;  // this press has been reported once
constexpr uint8_t kKeyFlushed = 0x02;   // mouse only: ignore the press until released

constexpr int kKeyCount = 256;
constexpr int kCtrlMouseButtons = 8;
constexpr int kCtrlPovCount = 4;
constexpr int kCtrlButtonCount = 32;

// One byte of a key or button after a read: up clears it, a fresh press takes the reported value, a
// press in progress keeps its own bits (so the consumed bit lasts until the key is released).
inline uint8_t ctrlUpdateStateByte(uint8_t stored, uint8_t reported) {
  if ((reported & kKeyDown) == 0) return 0;
  if (stored == kKeyDown) return reported;
  return static_cast<uint8_t>(reported | stored);
}

// A key binding's value on any device: 1 while the key is down on the system keyboard.
float ctrlKeyValue(int32_t code);

struct CtrlCaps {
  uint32_t size = 44;
  uint32_t flags = 0;
  int32_t axes = 0;
  int32_t buttons = 0;
  int32_t povs = 0;
};

class prControllerObject {
 public:
  explicit prControllerObject(const platform::input::ObjectDesc& d) : desc(d) {}
  virtual ~prControllerObject() = default;
  // Set-up when the device is opened.
  virtual void SetUp(int32_t device) { (void)device; }

  platform::input::ObjectDesc desc;
};

class CONTROLLER_OBJECT_AXIS final : public prControllerObject {
 public:
  using prControllerObject::prControllerObject;
  // Axes report 0 .. 65536 with 32768 at rest.
  void SetUp(int32_t device) override;
};

class CONTROLLER_OBJECT_BUTTON final : public prControllerObject {
 public:
  using prControllerObject::prControllerObject;
};

class CONTROLLER_OBJECT_POV final : public prControllerObject {
 public:
  using prControllerObject::prControllerObject;
};

class prController {
 public:
  // Reads the device's capabilities and objects (creating the platform device object for the while);
  // `opened` stays 0 when the device cannot be created.
  prController(const platform::input::DeviceDesc& instance, int32_t kind);
  virtual ~prController();
  prController(const prController&) = delete;
  prController& operator=(const prController&) = delete;

  virtual bool Open() { return false; }
  virtual void Unacquire();
  // Polls when the device needs it, then reads.
  virtual void Update();
  virtual void ReadState() {}
  virtual void Flush() {}
  virtual float GetValue(int32_t type, int32_t code);
  virtual void SetCooperativeLevel(int32_t flag) { (void)flag; }

  bool IsOpened() const { return opened != 0 && device >= 0; }
  const char* GetName() const { return name; }
  void SetName(const char* text);
  // Kept below 1 so the axis scaling never divides by zero.
  void SetAxisDeadZone(float deadZone) {
    axisDeadZone = deadZone < 0.0f ? 0.0f : (deadZone > 0.99f ? 0.99f : deadZone);
  }

  int32_t device = -1;  // the platform device object; -1 while not created
  uint8_t opened = 0;
  int32_t priority = 0;
  int32_t kind = kCtrlKindController;
  float axisDeadZone = 0.3f;
  char name[256] = {};
  char guidText[256] = {};
  uint8_t available = 0;
  // A second copy of the name and identity; the bindings' settings sections use this one.
  char name2[256] = {};
  char guidText2[256] = {};
  platform::input::DeviceDesc instance;
  CtrlCaps caps;
  ARRAY<prControllerObject> objects;  // sorted by data offset
  uint32_t axisMask = 0;              // bit n: axis n exists

 protected:
  struct Virtual {};
  // A device of our own making (no platform object behind it): opened at once, with a handle that
  // only marks it as created.
  prController(const platform::input::DeviceDesc& instance, int32_t kind, Virtual);

  // Creates the platform device object (when there is none) and runs every object's set-up.
  bool CreateDevice();
  void ReleaseDevice();

  bool virtual_ = false;

 private:
  // Names and identity; then capabilities, objects and priority.
  void Identify(const platform::input::DeviceDesc& desc);
  void Describe(const platform::input::DeviceDesc& desc);
};

class prKeyboard final : public prController {
 public:
  explicit prKeyboard(const platform::input::DeviceDesc& instance);
  bool Open() override;
  void ReadState() override;
  float GetValue(int32_t type, int32_t code) override;
  void SetCooperativeLevel(int32_t flag) override;

  bool IsKeyDown(int32_t code) const;
  // True once per press (down and not yet consumed); marks it consumed.
  bool ConsumeKey(int32_t code);

  // A small byte queue (at most 32 entries); nothing in the game feeds it.
  bool QueuePush(uint8_t value);
  bool QueuePop(uint8_t& value);

  uint8_t keys[kKeyCount] = {};
  int32_t queueCount = 0;
  int32_t queueCapacity = 32;
  uint8_t queue[32] = {};
};

struct CtrlMouseRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t wheel = 0;
  uint8_t buttons[kCtrlMouseButtons] = {};
};

class prMouse final : public prController {
 public:
  explicit prMouse(const platform::input::DeviceDesc& instance);
  bool Open() override;
  void ReadState() override;
  void Flush() override;
  float GetValue(int32_t type, int32_t code) override;

  void SetSensitivity(float value) { sensitivity = value; }
  // Moves the system cursor to a point of the logical 960 x 544 screen.
  bool SetCursorLogical(float x, float y);
  // One button by the rule of the pointer record: down while pressed and not flushed.
  bool ButtonDown(int32_t button) const;
  bool ButtonUp(int32_t button) const { return !ButtonDown(button); }
  // The first frame of a press (marks the press as seen).
  bool ButtonFirstPress(int32_t button);

  int32_t stateSize = 20;
  CtrlMouseRecord current;
  CtrlMouseRecord previous;
  CtrlMouseRecord raw;  // as the last read delivered it
  int32_t wheelTotalBefore = 0;
  int32_t wheelTotal = 0;
  float cursorX = 0.0f;  // client pixels
  float cursorY = 0.0f;
  bool cursorInWindow = false;
  float sensitivity = 1.0f;
};

class prJoystick final : public prController {
 public:
  explicit prJoystick(const platform::input::DeviceDesc& instance);
  bool Open() override;
  void ReadState() override;
  float GetValue(int32_t type, int32_t code) override;
  void SetCooperativeLevel(int32_t flag) override;

  platform::input::JoystickData state;
};
