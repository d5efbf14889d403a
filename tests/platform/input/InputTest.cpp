// The input front over the null backend (handles, acquisition, axis ranges, taps, device changes),
// the key-code table, and the SDL backend's start.

#include <gtest/gtest.h>

#include "platform/display/Display.h"
#include "platform/input/Input.h"
#include "platform/input/NullInput.h"

namespace {

namespace pi = platform::input;

// Starts the input front on the null backend, whose devices and readings the tests set by hand.
// The resets keep one test's devices and keys from reaching the next.
class NullInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pi::nullInputReset(true);
    pi::InputOptions o;
    o.backend = pi::Backend::Null;
    ASSERT_TRUE(pi::inputInit(o));
    platform::display::Event e;
    // Events left in the queue are drained, because the arrival test expects its own events to be
    // the next ones polled.
    while (platform::display::pollEvent(e)) {
    }
  }
  void TearDown() override {
    pi::inputShutdown();
    pi::nullInputReset(true);
  }

  // Opens the first listed device of a type. Valid handles are 0 or more, so -100 fails a caller's
  // check when there is no such device.
  int32_t open(pi::DeviceType type) {
    for (const pi::DeviceDesc& d : pi::inputEnumDevices()) {
      if (d.type == type) return pi::inputCreateDevice(d.instance);
    }
    return -100;
  }
};

TEST_F(NullInputTest, ReadsNeedAnAcquiredDeviceOfTheRightKind) {
  const int32_t keyboard = open(pi::DeviceType::Keyboard);
  ASSERT_GE(keyboard, 0);
  uint8_t keys[pi::kKeyCount];
  pi::MouseData mouse;
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputErrNotAcquired);
  ASSERT_EQ(pi::inputAcquire(keyboard), pi::kInputOk);
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputOk);
  EXPECT_EQ(pi::inputReadMouse(keyboard, mouse), pi::kInputErrWrongKind);
  EXPECT_EQ(pi::inputReadKeyboard(keyboard + 50, keys), pi::kInputErrNoDevice);

  // A lost device stays unreadable until it is acquired again.
  pi::nullInputFailReads(pi::inputEnumDevices()[0].instance, pi::kInputErrLost);
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputErrLost);
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputErrNotAcquired);
  pi::inputAcquire(keyboard);
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputOk);
  pi::inputReleaseDevice(keyboard);
  pi::inputReleaseDevice(keyboard);  // twice is harmless
  EXPECT_EQ(pi::inputAcquire(keyboard), pi::kInputErrNoDevice);
}

// A tap is kept until a read has seen it, so a press and release between two reads is not missed.
// A key set down stays down over repeated reads.
TEST_F(NullInputTest, ATapIsDownForExactlyOneRead) {
  const int32_t keyboard = open(pi::DeviceType::Keyboard);
  pi::inputAcquire(keyboard);
  uint8_t keys[pi::kKeyCount];
  pi::nullInputTapKey(0x1E);
  ASSERT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputOk);
  EXPECT_EQ(keys[0x1E], 0x80);
  pi::inputReadKeyboard(keyboard, keys);
  EXPECT_EQ(keys[0x1E], 0);
  pi::nullInputSetKey(0x1E, true);
  pi::inputReadKeyboard(keyboard, keys);
  pi::inputReadKeyboard(keyboard, keys);
  EXPECT_EQ(keys[0x1E], 0x80);
}

TEST_F(NullInputTest, ControllerAxesAreScaledToTheirRange) {
  const pi::DeviceDesc pad = pi::nullInputController("Pad", 1, 6, 4, 1);
  pi::nullInputAttach(pad);
  const int32_t h = pi::inputCreateDevice(pad.instance);
  ASSERT_GE(h, 0);
  pi::inputAcquire(h);
  // Axis ranges are addressed by offset in steps of four: 0 is the X axis and 4 the Y axis, as the
  // cases below confirm.
  EXPECT_EQ(pi::inputSetAxisRange(h, 0, 0, 65536), pi::kInputOk);
  EXPECT_EQ(pi::inputSetAxisRange(h, 4, -1000, 1000), pi::kInputOk);
  EXPECT_NE(pi::inputSetAxisRange(h, 2, 0, 10), pi::kInputOk);   // not an axis offset
  EXPECT_NE(pi::inputSetAxisRange(h, 64, 0, 10), pi::kInputOk);  // past the axes
  struct Case {
    int32_t raw;
    int32_t x, y;
  };
  // Raw 0 lands in the middle of both ranges, 32768 and 0. The raw side above zero is one step
  // shorter, yet 32767 must still reach the upper ends, 65536 and 1000.
  const Case cases[] = {{0, 32768, 0}, {-32768, 0, -1000}, {32767, 65536, 1000}};
  for (const Case& c : cases) {
    pi::nullInputSetAxis(pad.instance, pi::kAxisX, c.raw);
    pi::nullInputSetAxis(pad.instance, pi::kAxisY, c.raw);
    pi::JoystickData data;
    ASSERT_EQ(pi::inputReadJoystick(h, data), pi::kInputOk);
    EXPECT_EQ(data.axis[pi::kAxisX], c.x) << c.raw;
    EXPECT_EQ(data.axis[pi::kAxisY], c.y) << c.raw;
    EXPECT_EQ(data.axis[pi::kAxisZ], 32768);  // untouched range: 0 .. 65535
    EXPECT_EQ(data.pov[0], pi::kPovCentred);
  }
  pi::nullInputDetach(pad.instance);
  pi::JoystickData data;
  // The handle outlives the device: reading and acquiring both answer not acquired instead of no
  // such device.
  EXPECT_EQ(pi::inputReadJoystick(h, data), pi::kInputErrNotAcquired);
  EXPECT_EQ(pi::inputAcquire(h), pi::kInputErrNotAcquired);
}

TEST_F(NullInputTest, ArrivalAndRemovalAreAnnouncedToThePump) {
  const pi::DeviceDesc pad = pi::nullInputController("Pad", 2);
  pi::nullInputAttach(pad);
  platform::display::Event e;
  ASSERT_TRUE(platform::display::pollEvent(e));
  EXPECT_EQ(e.type, platform::display::EventType::DevicesChanged);
  // The reset backend lists two devices, so the pad is the third. Detaching it a second time
  // returns false and queues no further event.
  EXPECT_EQ(pi::inputEnumDevices().size(), 3u);
  EXPECT_TRUE(pi::nullInputDetach(pad.instance));
  ASSERT_TRUE(platform::display::pollEvent(e));
  EXPECT_EQ(e.type, platform::display::EventType::DevicesChanged);
  EXPECT_FALSE(pi::nullInputDetach(pad.instance));
  EXPECT_FALSE(platform::display::pollEvent(e));
  EXPECT_LT(pi::inputCreateDevice(pad.instance), 0);
}

TEST(InputKeys, SetOneCodesAndScancodesMapBothWays) {
  // SDL scancodes are USB usage numbers.
  struct Case {
    int scancode;
    int code;
  };
  // Return goes from 40 to 0x1C and the keypad Enter from 88 to 0x9C, which is the same code plus
  // 0x80.
  const Case cases[] = {{4, 0x1E}, {40, 0x1C}, {88, 0x9C}, {82, 0xC8}, {224, 0x1D}, {230, 0xB8}, {97, 0x49}};
  for (const Case& c : cases) {
    EXPECT_EQ(pi::keyCodeFromScancode(c.scancode), c.code) << c.scancode;
    EXPECT_EQ(pi::scancodeFromKeyCode(c.code), c.scancode) << c.code;
  }
  EXPECT_EQ(pi::keyCodeFromScancode(0), 0);
  EXPECT_EQ(pi::scancodeFromKeyCode(0xFF), 0);
  // Codes without a scancode are skipped; among the rest, two codes sharing one scancode would
  // fail on the way back.
  for (int code = 1; code < pi::kKeyCount; ++code) {
    const int scancode = pi::scancodeFromKeyCode(code);
    if (scancode != 0) {
      EXPECT_EQ(pi::keyCodeFromScancode(scancode), code) << code;
    }
  }
}

TEST(InputGuid, TextHasTheRegistryShape) {
  // The first three fields are stored low byte first, so 78 56 34 12 prints as 12345678 and CD AB
  // as abcd; the last eight bytes print in order.
  const uint8_t bytes[16] = {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0x01, 0xEF, 0, 1, 2, 3, 4, 5, 6, 0xFF};
  EXPECT_EQ(pi::guidText(pi::guidFromBytes(bytes)), "{12345678-abcd-ef01-0001-0203040506ff}");
}

TEST(SdlInput, StartsHeadlessAndListsKeyboardAndMouseFirst) {
  pi::inputShutdown();
  pi::InputOptions o;
  o.backend = pi::Backend::Sdl;
  ASSERT_TRUE(pi::inputInit(o));
  const std::vector<pi::DeviceDesc> devices = pi::inputEnumDevices();
  // At least two, since the machine may have controllers, which come after keyboard and mouse.
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices[0].type, pi::DeviceType::Keyboard);
  EXPECT_EQ(devices[1].type, pi::DeviceType::Mouse);
  const int32_t keyboard = pi::inputCreateDevice(devices[0].instance);
  ASSERT_GE(keyboard, 0);
  EXPECT_EQ(pi::inputAcquire(keyboard), pi::kInputOk);
  uint8_t keys[pi::kKeyCount];
  EXPECT_EQ(pi::inputReadKeyboard(keyboard, keys), pi::kInputOk);
  pi::inputShutdown();
  EXPECT_FALSE(pi::inputIsInitialised());
}

}  // namespace
