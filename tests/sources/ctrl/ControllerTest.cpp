// Devices over the null input backend: the list ctrlInit builds, what each device reads, and the
// names the key-assignment screen shows.

#include <gtest/gtest.h>

#include <string>

#include "FakeInputHost.h"
#include "LogCapture.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"

namespace {

namespace pi = platform::input;

// Exercises the device layer below the bindings: which devices ctrlInit lists and in what order,
// what GetValue reports for axes, hats and buttons, and the names shown for them. A test attaches
// null devices first, then calls ctrlInit to build the list, and after a change to the null state
// calls ctrlUpdateDevices before it looks at a value. Objects are addressed by type and code,
// where one axis uses two codes and one hat four. Rumble goes the other way, from ctrlRumble to
// the motors recorded by the null backend.
constexpr int kControllerKeyK = 0x25;
constexpr int kKeyReturn = 0x1C;
constexpr int kKeyNumpadEnter = 0x9C;
constexpr int kControllerKeyLeftAlt = 0x38;

class Controller : public ::testing::Test {
 protected:
  // Returns the first device with this display name, or nullptr when ctrlInit did not list one.
  // The pointer stays usable across ctrlUpdateDevices, which marks a lost device unavailable
  // instead of dropping it.
  prController* deviceNamed(const char* name) {
    for (int32_t i = 0; i < ctrlGetDeviceCount(); ++i) {
      if (std::string(ctrlGetDeviceName(i)) == name) return ctrlGetDevice(i);
    }
    return nullptr;
  }

  qvtest::FakeInputHost host;
};

TEST_F(Controller, ListIsSortedByPriorityAndDropsWhatCannotBeUsed) {
  // The small pad goes in first, so attach order alone would not give the expected list. The
  // numbers after the name are instance, axes, buttons and hats.
  pi::nullInputAttach(pi::nullInputController("Small Pad", 1, 2, 4, 1));
  pi::nullInputAttach(pi::nullInputController("Big Pad", 2, 6, 12, 1));
  const pi::DeviceDesc broken = pi::nullInputController("Broken Pad", 3);
  pi::nullInputAttach(broken);
  pi::nullInputRefuseOpen(broken.instance, true);
  pi::DeviceDesc wheel = pi::nullInputController("Odd Device", 4);
  wheel.type = pi::DeviceType::Other;
  pi::nullInputAttach(wheel);
  qvtest::LogCapture log;
  ASSERT_EQ(ctrlInit(), 0);

  // Two pads, the keyboard and the mouse remain. By the sum used for Big Pad, Small Pad gets (1 +
  // 8 + 4) x 2 + 50 = 76 against 124.
  ASSERT_EQ(ctrlGetDeviceCount(), 4);
  EXPECT_STREQ(ctrlGetDeviceName(0), "Big Pad");  // (1 + 24 + 12) x 2 + 50
  EXPECT_STREQ(ctrlGetDeviceName(1), "Small Pad");
  EXPECT_STREQ(ctrlGetDeviceName(2), "Keyboard");
  EXPECT_STREQ(ctrlGetDeviceName(3), "Mouse");
  EXPECT_STREQ(ctrlGetDeviceName(4), "");
  EXPECT_TRUE(log.contains("Broken Pad", qv::LogLevel::Warn));
  EXPECT_EQ(ctrlSystemKeyboard(), deviceNamed("Keyboard"));
  EXPECT_EQ(ctrlSystemMouse(), deviceNamed("Mouse"));

  const prController* big = ctrlGetDevice(0);
  EXPECT_EQ(ctrlGetDeviceInfoA(big), 1);
  EXPECT_EQ(ctrlGetDeviceInfoB(big), 6);
  EXPECT_EQ(ctrlGetDeviceInfoC(big), 12);
  // One bit per axis present: six axes set bits 0 to 5.
  EXPECT_EQ(big->axisMask, 0x3Fu);
  // 32 hex digits, four hyphens and two braces.
  EXPECT_EQ(std::string(big->guidText).size(), 38u);
  EXPECT_EQ(big->guidText[0], '{');
}

TEST_F(Controller, AltTurnsReturnAndNumpadEnterOffAndNumpadEnterIsReturn) {
  ctrlInit();
  struct Case {
    bool alt;
    bool numpadEnter;
    bool returnKey;
    bool wantReturn;
  };
  const Case cases[] = {
      {false, true, false, true},
      {false, false, true, true},
      {true, false, true, false},
      {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.alt << c.numpadEnter << c.returnKey);
    pi::nullInputSetKey(kControllerKeyLeftAlt, c.alt);
    pi::nullInputSetKey(kKeyNumpadEnter, c.numpadEnter);
    pi::nullInputSetKey(kKeyReturn, c.returnKey);
    ctrlUpdateDevices();
    // Keys are asked of the mouse device, which is how a mouse binding set can hold keyboard keys.
    EXPECT_EQ(ctrlGetObjectValue(ctrlSystemMouse(), kCtrlTypeKey, kKeyReturn), c.wantReturn ? 1.0f : 0.0f);
    // Releases the three keys and reads once more, so the next case starts with none of them held.
    pi::nullInputSetKey(kControllerKeyLeftAlt, false);
    pi::nullInputSetKey(kKeyNumpadEnter, false);
    pi::nullInputSetKey(kKeyReturn, false);
    ctrlUpdateDevices();
  }
}

TEST_F(Controller, ConsumeKeyIsTrueOncePerPressAndTapsAreNotLost) {
  ctrlInit();
  pi::nullInputSetKey(kControllerKeyK, true);
  int consumed = 0;
  for (int f = 0; f < 5; ++f) {
    ctrlUpdateDevices();
    if (ctrlConsumeKey(kControllerKeyK)) ++consumed;
  }
  EXPECT_EQ(consumed, 1);
  pi::nullInputSetKey(kControllerKeyK, false);
  ctrlUpdateDevices();
  pi::nullInputTapKey(kControllerKeyK);  // down and up again before the next read
  ctrlUpdateDevices();
  EXPECT_TRUE(ctrlConsumeKey(kControllerKeyK));
  ctrlUpdateDevices();
  EXPECT_FALSE(ctrlConsumeKey(kControllerKeyK));
  EXPECT_FALSE(ctrlConsumeKey(-1));
  EXPECT_FALSE(ctrlConsumeKey(256));
}

TEST_F(Controller, RumbleRunsTheMotorsOfEveryPadThatHasThem) {
  ctrlInit();
  EXPECT_EQ(ctrlRumble(0.5f, 200), 0) << "no pad: nothing takes it";

  const pi::DeviceDesc pad = pi::nullInputController("Pad", 1);
  const pi::DeviceDesc quiet = pi::nullInputController("Quiet Pad", 2);
  pi::nullInputAttach(pad);
  pi::nullInputAttach(quiet);
  pi::nullInputNoMotors(quiet.instance, true);
  ctrlInit();
  ctrlUpdateDevices();
  struct Case {
    float strength;
    uint32_t ms;
    uint16_t speed;
  };
  // Strength is clamped to 0 to 1 and scaled to 65535: 0.5 gives 32767.5, rounded to 32768. The
  // duration passes through unchanged, and a strength of zero still sends a request.
  const Case cases[] = {{0.5f, 200, 32768}, {2.0f, 15000, 65535}, {-1.0f, 500, 0}};
  int requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    EXPECT_EQ(ctrlRumble(c.strength, c.ms), 1) << "the pad without motors does not take it";
    const pi::NullRumble r = pi::nullInputRumble(pad.instance);
    EXPECT_EQ(r.low, c.speed);
    EXPECT_EQ(r.high, c.speed);
    EXPECT_EQ(r.milliseconds, c.ms);
    EXPECT_EQ(r.requests, ++requests);
  }
  EXPECT_EQ(pi::nullInputRumble(quiet.instance).requests, 0);
}

TEST_F(Controller, ControllerHatsAxesAndButtons) {
  const pi::DeviceDesc desc = pi::nullInputController("Pad", 7, 2, 4, 1);
  pi::nullInputAttach(desc);
  ctrlInit();
  prController* pad = deviceNamed("Pad");
  ASSERT_NE(pad, nullptr);

  struct Hat {
    uint32_t angle;
    float up, down, left, right;
  };
  // Codes 0 to 3 are up, down, left and right. A diagonal reports only its vertical part: 4500 and
  // 31500 give up, 13500 gives down.
  const Hat hats[] = {
      {pi::kPovCentred, 0, 0, 0, 0}, {0, 1, 0, 0, 0},     {4500, 1, 0, 0, 0},  {9000, 0, 0, 0, 1},
      {13500, 0, 1, 0, 0},           {18000, 0, 1, 0, 0}, {27000, 0, 0, 1, 0}, {31500, 1, 0, 0, 0},
  };
  for (const Hat& h : hats) {
    SCOPED_TRACE(h.angle);
    pi::nullInputSetPov(desc.instance, 0, h.angle);
    ctrlUpdateDevices();
    EXPECT_EQ(pad->GetValue(kCtrlTypePov, 0), h.up);
    EXPECT_EQ(pad->GetValue(kCtrlTypePov, 1), h.down);
    EXPECT_EQ(pad->GetValue(kCtrlTypePov, 2), h.left);
    EXPECT_EQ(pad->GetValue(kCtrlTypePov, 3), h.right);
  }

  // Axis range 0 .. 65536 with 32768 at rest and a 0.3 dead zone.
  struct Axis {
    int32_t raw;
    float plus, minus;
  };
  // The raw numbers are offsets from rest. 9830/32768 is just under 0.3 and reads 0; 16384/32768 =
  // 0.5 lies 0.2 past the dead zone, out of the 0.7 left, so it reads about 0.286.
  const Axis axes[] = {
      {0, 0, 0}, {9830, 0, 0}, {32767, 1, 0}, {-32768, 0, 1}, {16384, (0.5f - 0.3f) / 0.7f, 0}};
  for (const Axis& a : axes) {
    SCOPED_TRACE(a.raw);
    pi::nullInputSetAxis(desc.instance, pi::kAxisX, a.raw);
    ctrlUpdateDevices();
    EXPECT_NEAR(pad->GetValue(kCtrlTypeAxis, 1), a.plus, 1e-4);
    EXPECT_NEAR(pad->GetValue(kCtrlTypeAxis, 0), a.minus, 1e-4);
  }
  EXPECT_EQ(pad->GetValue(kCtrlTypeAxis, 4), 0.0f);  // no Z axis on this pad
  EXPECT_EQ(pad->GetValue(kCtrlTypeAxis, -1), 0.0f);
  EXPECT_EQ(pad->GetValue(kCtrlTypePov, 99), 0.0f);

  pi::nullInputSetButton(desc.instance, 3, true);
  ctrlUpdateDevices();
  EXPECT_EQ(pad->GetValue(kCtrlTypeButton, 3), 128.0f);  // the raw byte; the bindings clamp it
  EXPECT_EQ(pad->GetValue(kCtrlTypeButton, 40), 0.0f);
}

TEST_F(Controller, AControllerThatGoesAwayIsMarkedUnavailable) {
  const pi::DeviceDesc desc = pi::nullInputController("Pad", 8);
  pi::nullInputAttach(desc);
  ctrlInit();
  prController* pad = deviceNamed("Pad");
  ctrlUpdateDevices();
  EXPECT_EQ(pad->available, 1);
  pi::nullInputFailReads(desc.instance, pi::kInputErrLost);
  ctrlUpdateDevices();
  EXPECT_EQ(pad->available, 1);  // lost and re-acquired at once
  // With no device left to acquire again, the next update has to give up. ctrlInit is not called,
  // so pad still points at a listed device.
  pi::nullInputDetach(desc.instance);
  ctrlUpdateDevices();
  EXPECT_EQ(pad->available, 0);
}

TEST_F(Controller, KeyAndObjectNames) {
  pi::nullInputAttach(pi::nullInputController("Pad", 9));
  ctrlInit();
  struct KeyCase {
    int32_t code;
    const char* name;
  };
  // A code with no key name, such as 0x54, and one past the 256 keys both give an empty string.
  const KeyCase keys[] = {{kControllerKeyK, "k"},     {kKeyReturn, "Return"}, {0x39, "Space"}, {0x48, "Numpad 8"},
                          {0xD3, "Delete"}, {0xC8, "Up"},           {0x54, ""},      {300, ""}};
  for (const KeyCase& k : keys) {
    char name[64];
    ctrlGetKeyName(k.code, name, sizeof name);
    EXPECT_STREQ(name, k.name) << k.code;
  }
  struct ObjectCase {
    bool mouse;
    int32_t type;
    int32_t code;
    const char* name;
  };
  // An axis code is twice the axis plus one for the positive half, so 9 is axis 4, positive. A hat
  // code is four times the hat plus the direction: 6 is the second hat, direction 2, left. Axis
  // code 12 is past the six axes and has no name.
  const ObjectCase objects[] = {
      {false, kCtrlTypeKey, kKeyReturn, "Return Key"},
      {false, kCtrlTypeAxis, 0, "Negative x Axis"},
      {false, kCtrlTypeAxis, 5, "Positive z Axis"},
      {false, kCtrlTypeAxis, 9, "Positive y Rot"},
      {false, kCtrlTypeButton, 0, "Button 1"},
      {true, kCtrlTypeButton, 1, "#I[541] Button"},
      {false, kCtrlTypePov, 6, "POV 2 Left"},
      {false, kCtrlTypeNone, 0, ""},
      {false, kCtrlTypeAxis, 12, ""},
  };
  for (const ObjectCase& o : objects) {
    char name[64];
    ctrlGetObjectName(o.mouse ? static_cast<prController*>(ctrlSystemMouse()) : deviceNamed("Pad"), o.type,
                      o.code, name, sizeof name);
    EXPECT_STREQ(name, o.name);
  }
}

TEST_F(Controller, NoInputLayerMeansNoDevicesAndNoCrash) {
  pi::inputShutdown();
  pi::nullInputRefuseInit(true);
  qvtest::LogCapture log;
  EXPECT_EQ(ctrlInit(), 0);
  // Lifted at once: the list is already built and stays empty, and later tests need the layer to
  // start.
  pi::nullInputRefuseInit(false);
  EXPECT_EQ(ctrlGetDeviceCount(), 0);
  EXPECT_TRUE(log.contains("did not start", qv::LogLevel::Error));
  ctrlUpdateDevices();
  EXPECT_FALSE(ctrlConsumeKey(kControllerKeyK));
}

}  // namespace
