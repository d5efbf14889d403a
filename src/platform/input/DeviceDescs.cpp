// Descriptions of the three device shapes: their objects sit at the offsets of the state records the
// reads fill (mouse: x, y, wheel, then 8 button bytes; joystick: 8 axes, 4 hats, 32 button bytes).

#include <algorithm>
#include <cstdio>

#include "platform/input/InputBackend.h"

namespace platform::input {
namespace {

// The hats follow eight four-byte axes (8 * 4 = 32) and the buttons follow four four-byte hats (32
// + 4 * 4 = 48). The mouse buttons follow three four-byte axes (3 * 4 = 12). A change to a state
// record's layout has to be repeated here.
constexpr uint32_t kJoyPovOffset = 32;
constexpr uint32_t kJoyButtonOffset = 48;
constexpr uint32_t kMouseButtonOffset = 12;

ObjectDesc object(ObjectKind kind, uint32_t offset, int axis, const char* name) {
  ObjectDesc o;
  o.kind = kind;
  o.dataOffset = offset;
  o.axis = axis;
  o.name = name;
  return o;
}

}  // namespace

// Fixed identities: the settings file keys each device's bindings by them, so they must not change
// between runs.
Guid systemKeyboardGuid() {
  const uint8_t b[16] = {0x51, 0x56, 0x4b, 0x42, 0x01, 0x00, 0x00, 0x10,
                         0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  return guidFromBytes(b);
}

// Must stay different from the keyboard's identity, because inputCreateDevice picks a device by
// its identity alone.
Guid systemMouseGuid() {
  const uint8_t b[16] = {0x51, 0x56, 0x4d, 0x53, 0x01, 0x00, 0x00, 0x10,
                         0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
  return guidFromBytes(b);
}

DeviceDesc mouseDesc() {
  DeviceDesc d;
  d.type = DeviceType::Mouse;
  d.instance = systemMouseGuid();
  d.name = "Mouse";
  d.objects.push_back(object(ObjectKind::Axis, 0, kAxisX, "X-axis"));
  d.objects.push_back(object(ObjectKind::Axis, 4, kAxisY, "Y-axis"));
  d.objects.push_back(object(ObjectKind::Axis, 8, kAxisZ, "Wheel"));
  static const char* const kButtonNames[kMouseButtonCount] = {"Left",     "Right",    "Middle",   "Button 4",
                                                              "Button 5", "Button 6", "Button 7", "Button 8"};
  for (int i = 0; i < kMouseButtonCount; ++i) {
    // Each button takes one byte, so "Middle" (i = 2) sits at offset 14.
    d.objects.push_back(object(ObjectKind::Button, kMouseButtonOffset + i, -1, kButtonNames[i]));
  }
  d.axes = 3;
  d.buttons = kMouseButtonCount;
  return d;
}

DeviceDesc joystickDesc(DeviceType type, const Guid& instance, const std::string& name, int axisCount,
                        int buttonCount, int povCount) {
  DeviceDesc d;
  d.type = type;
  d.instance = instance;
  d.name = name;
  // Clamping keeps every offset inside the state record and every index inside kAxisNames: a
  // device reporting 10 axes is described with 8, and a negative count becomes 0.
  d.axes = std::clamp(axisCount, 0, kJoystickAxes);
  d.buttons = std::clamp(buttonCount, 0, kJoystickButtons);
  d.povs = std::clamp(povCount, 0, kJoystickPovs);
  static const char* const kAxisNames[kJoystickAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                                        "Y Rotation", "Z Rotation", "Slider", "Slider"};
  for (int i = 0; i < d.axes; ++i) {
    // Axis 5 lands at offset 20. Axes below kAxisSlider0 use their index as the axis code, so
    // those codes must run in the record's order; the sliders carry -1.
    d.objects.push_back(object(ObjectKind::Axis, 4u * i, i < kAxisSlider0 ? i : -1, kAxisNames[i]));
  }
  char text[32];
  for (int i = 0; i < d.povs; ++i) {
    // Names count from 1 but offsets from 0: "Hat 2" is at 32 + 4 = 36.
    std::snprintf(text, sizeof text, "Hat %d", i + 1);
    d.objects.push_back(object(ObjectKind::Pov, kJoyPovOffset + 4u * i, -1, text));
  }
  for (int i = 0; i < d.buttons; ++i) {
    std::snprintf(text, sizeof text, "Button %d", i + 1);
    // "Button 1" is at byte 48 and "Button 32" at 79.
    d.objects.push_back(object(ObjectKind::Button, kJoyButtonOffset + i, -1, text));
  }
  return d;
}

}  // namespace platform::input
