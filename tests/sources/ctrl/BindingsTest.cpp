// Binding sets: defaults, the settings-file exchange with its checks, and the per-frame evaluation
// into the console sample.

#include <gtest/gtest.h>

#include <string>

#include "FakeInputHost.h"
#include "LogCapture.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlPad.h"

// Checks how built-in defaults and stored text become binding sets, and how a set turns raw device
// values into a PadSample. The tests work through ctrlInit, which reads the stored settings,
// writes back what it settled on and builds the sets; after a change to the settings it has to run
// again. Input then comes from the null backend, and read() takes one sample through ctrlReadPad.
// The printer here stays in KeyBinding's own namespace, because gtest finds PrintTo by argument
// lookup when a comparison of bindings fails.
void PrintTo(const KeyBinding& b, std::ostream* os) { *os << "(" << b.type << "," << b.code << ")"; }

namespace {

namespace pi = platform::input;

constexpr int kKeyK = 0x25;
constexpr int kKeyW = 0x11, kKeyS = 0x1F, kKeyA = 0x1E, kKeyD = 0x20;
constexpr int kKeyLeftAlt = 0x38;

std::wstring sectionOf(const prController* device) {
  const std::string guid = device->guidText;
  return L"Controller " + std::wstring(guid.begin(), guid.end());
}

std::wstring wide(const char* text) {
  const std::string s = text;
  return std::wstring(s.begin(), s.end());
}

// Copies the bindings out, so the result does not depend on the set after a later ctrlInit. Empty
// slots are kept as {0,0}: a mouse input gives three entries, a pad input two.
std::vector<KeyBinding> bindingsOf(const CtrlBindingSet* set, int input) {
  const STRUCT_ARRAY& b = set->inputs.At(input)->bindings;
  return std::vector<KeyBinding>(b.records, b.records + b.count);
}

class Bindings : public ::testing::Test {
 protected:
  PadSample read() {
    PadSample s;
    EXPECT_EQ(ctrlReadPad(0, &s, 1), 1);
    return s;
  }

  pi::DeviceDesc attachPad() {
    const pi::DeviceDesc desc = pi::nullInputController("Pad", 11);
    pi::nullInputAttach(desc);
    return desc;
  }

  // Gives nullptr when no pad is listed, so attach one before ctrlInit. Ask again after another
  // ctrlInit instead of keeping the pointer.
  CtrlBindingSet* padSet() {
    for (int32_t i = 0; i < ctrlBindingSets().count; ++i) {
      CtrlBindingSet* s = ctrlBindingSets().At(i);
      if (s->device->kind == kCtrlKindController) return s;
    }
    return nullptr;
  }

  qvtest::FakeInputHost host;
};

TEST_F(Bindings, DefaultsAreWrittenForEveryNewDevice) {
  attachPad();
  ctrlInit();
  ASSERT_EQ(ctrlBindingSets().count, 2);  // the pad and the mouse; the keyboard has none
  // Nothing stored: the device of highest priority is chosen.
  ASSERT_EQ(ctrlGetSelectedSet(), padSet());
  EXPECT_EQ(host.get(L"System", L"Controller"), wide(padSet()->device->guidText));
  // The text is pairs of type and code: 4,0 is direction 0 of the first hat, and 0,0 is an empty
  // slot.
  EXPECT_EQ(host.get(sectionOf(padSet()->device), L"Input00"), L"4,0,0,0");
  EXPECT_EQ(host.get(sectionOf(padSet()->device), L"Input19"), L"2,7,0,0");
  const prController* mouse = ctrlSystemMouse();
  EXPECT_EQ(host.get(sectionOf(mouse), L"Input04"), L"1,37,1,28");
  EXPECT_EQ(host.get(sectionOf(mouse), L"Input17"), L"1,76,1,82");
  const std::vector<KeyBinding> decide = bindingsOf(ctrlFindSet(mouse), 4);
  EXPECT_EQ(decide, (std::vector<KeyBinding>{{1, 37}, {1, 28}, {0, 0}}));
  EXPECT_EQ(bindingsOf(padSet(), 0), (std::vector<KeyBinding>{{4, 0}, {0, 0}}));
  // A second start writes nothing new.
  const int writes = host.writes();
  ctrlInit();
  EXPECT_EQ(host.writes(), writes);
}

TEST_F(Bindings, AStoredValueReplacesOnlyTheBindingsItNames) {
  ctrlInit();
  const std::wstring section = sectionOf(ctrlSystemMouse());
  // Only the first pair is given, so the second keeps its default: 3,1 over 1,37,1,28 gives
  // 3,1,1,28, which ctrlInit also writes back.
  host.set(section, L"Input04", L"3,1");
  // An explicit 0,0 counts as given and leaves the second slot empty.
  host.set(section, L"Input05", L"1,50,0,0");
  // A pair of -1,-1 means not given: the first binding stays at its default 1,23 while the second
  // becomes 1,44.
  host.set(section, L"Input06", L"-1,-1,1,44");
  ctrlInit();
  const CtrlBindingSet* set = ctrlFindSet(ctrlSystemMouse());
  EXPECT_EQ(bindingsOf(set, 4), (std::vector<KeyBinding>{{3, 1}, {1, 28}, {0, 0}}));
  EXPECT_EQ(bindingsOf(set, 5), (std::vector<KeyBinding>{{1, 50}, {0, 0}, {0, 0}}));
  EXPECT_EQ(bindingsOf(set, 6), (std::vector<KeyBinding>{{1, 23}, {1, 44}, {0, 0}}));
  EXPECT_EQ(host.get(section, L"Input04"), L"3,1,1,28");
}

TEST_F(Bindings, BadStoredBindingsAreDroppedWithAReason) {
  attachPad();
  ctrlInit();
  struct Case {
    bool mouse;
    const wchar_t* value;
    bool logged;
  };
  // The numeric codes sit just past a limit where there is one: the mouse has buttons 0 to 7, so 8
  // fails, and four hats with four directions give codes 0 to 15, so 16 fails.
  const Case cases[] = {
      {true, L"9,1", true},    // no such type
      {true, L"1,256", true},  // past the 256 keys
      {true, L"1,-7", true},
      {true, L"3,8", true},    // the mouse has 8 buttons
      {true, L"2,6", true},    // and six axis halves
      {true, L"4,0", true},    // and no hats
      {false, L"4,16", true},  // four hats of four directions
      {false, L"3,32", true},  // 32 buttons
      {false, L"1,99999999999", true},
      {true, L"abc", false},  // no number: the default, silently
      {true, L"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mouse ? "mouse " : "pad ")
                                    << std::string(c.value, c.value + wcslen(c.value)));
    const prController* device = c.mouse ? static_cast<prController*>(ctrlSystemMouse()) : padSet()->device;
    const std::wstring section = sectionOf(device);
    host.set(section, L"Input04", c.value);
    qvtest::LogCapture log;
    ctrlInit();
    device = c.mouse ? static_cast<prController*>(ctrlSystemMouse()) : padSet()->device;
    const CtrlBindingSet* set = ctrlFindSet(device);
    ASSERT_NE(set, nullptr);
    const KeyBinding want = c.mouse ? KeyBinding{1, 37} : KeyBinding{3, 0};
    EXPECT_EQ(bindingsOf(set, 4)[0], want);
    EXPECT_EQ(log.contains("Input04", qv::LogLevel::Warn), c.logged);
    // Puts the default text back, so the next case for this device starts from a valid entry.
    host.set(section, L"Input04", c.mouse ? L"1,37,1,28" : L"3,0,0,0");
  }
}

TEST_F(Bindings, StoredControllerChoiceIsSelected) {
  const pi::DeviceDesc pad = attachPad();
  struct Case {
    std::wstring stored;
    bool wantPad;
  };
  const Case cases[] = {{L"", true},
                        {wide(pi::guidText(pad.instance).c_str()), true},
                        {L"{00000000-0000-0000-0000-000000000000}", false}};
  for (const Case& c : cases) {
    host.set(L"System", L"Controller", c.stored);
    ctrlInit();
    // An unknown device leaves the mouse selected.
    EXPECT_EQ(ctrlGetSelectedSet()->device->kind == kCtrlKindController, c.wantPad);
  }
}

TEST_F(Bindings, OppositeKeysOfOneStickTheLaterWins) {
  ctrlInit();
  struct Case {
    int keyA, keyB;
    uint8_t x, y;
  };
  // Up is 0 and down is 255 on y, and the stick rests at 128 on x but 127 on y.
  const Case cases[] = {
      {0, 0, 128, 127},          // at rest
      {kKeyW, 0, 128, 0},        // full up
      {kKeyW, kKeyS, 128, 255},  // S is read after W: full down
      {kKeyA, kKeyD, 0, 127},    // A after D: full left
      {kKeyD, 0, 255, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyA << "+" << c.keyB);
    if (c.keyA != 0) pi::nullInputSetKey(c.keyA, true);
    if (c.keyB != 0) pi::nullInputSetKey(c.keyB, true);
    const PadSample s = read();
    EXPECT_EQ(s.leftX, c.x);
    EXPECT_EQ(s.leftY, c.y);
    EXPECT_EQ(s.rightX, 128);
    EXPECT_EQ(s.rightY, 127);
    // A null key stays down until it is set up again, so a leftover key would deflect the next
    // case.
    for (int k : {kKeyW, kKeyS, kKeyA, kKeyD}) pi::nullInputSetKey(k, false);
  }
}

TEST_F(Bindings, ThresholdsOfButtonsAndStickDeflection) {
  // Decide and the left stick's left half bound to mouse motion, whose value is motion / 256.
  ctrlInit();
  const std::wstring section = sectionOf(ctrlSystemMouse());
  host.set(section, L"Input04", L"2,1,0,0");  // +x
  host.set(section, L"Input14", L"2,0,0,0");  // -x
  ctrlInit();
  struct Case {
    int32_t motion;
    bool decide;
    uint8_t leftX;
  };
  // Decide needs more than 0.5: 128/256 fails and 129/256 = 0.504 passes. For the stick, 96/256 =
  // 0.375 is half of the 0.75 that counts as full, so leftX goes half the way from 128 to 0 and
  // lands on 64.
  const Case cases[] = {
      {128, false, 128},                    // 0.5 exactly is still up
      {129, true, 128},  {-2, false, 128},  // 0.0078: below the 0.01 a stick needs
      {-96, false, 64},                     // 0.375: half of 32767, 16383
      {-192, false, 0},                     // 0.75 and beyond: full
      {-1000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.motion);
    // The motion counts for one read only. If it added up, 129, -2 and -96 would leave 31 and the
    // stick would stay at rest instead of reaching 64.
    pi::nullInputMoveMouse(c.motion, 0);
    const PadSample s = read();
    EXPECT_EQ((s.buttons & kPadFaceRight) != 0, c.decide);
    EXPECT_EQ(s.leftX, c.leftX);
  }
}

// K shares Input04 with Return, so Alt held at the press suppresses decide for K too. The block
// belongs to the press: letting go of Alt is not enough, K has to go up and down again.
TEST_F(Bindings, AltHeldWithAKeyBoundBesideReturnBlocksDecideUntilReleased) {
  ctrlInit();
  pi::nullInputSetKey(kKeyLeftAlt, true);
  pi::nullInputSetKey(kKeyK, true);
  EXPECT_EQ(read().buttons & kPadFaceRight, 0u);
  pi::nullInputSetKey(kKeyLeftAlt, false);
  EXPECT_EQ(read().buttons & kPadFaceRight, 0u);  // K is still the same press
  pi::nullInputSetKey(kKeyK, false);
  EXPECT_EQ(read().buttons & kPadFaceRight, 0u);
  pi::nullInputSetKey(kKeyK, true);
  EXPECT_NE(read().buttons & kPadFaceRight, 0u);
}

TEST_F(Bindings, ButtonsMapToTheConsoleWordAndAnUnreadableControllerFallsBack) {
  const pi::DeviceDesc pad = attachPad();
  ctrlInit();
  ASSERT_EQ(ctrlGetSelectedSet(), padSet());
  pi::nullInputSetButton(pad.instance, 0, true);  // decide
  pi::nullInputSetButton(pad.instance, 7, true);  // start
  pi::nullInputSetPov(pad.instance, 0, 27000);    // left
  EXPECT_EQ(read().buttons, kPadFaceRight | kPadStart | kPadLeft);
  // No ctrlInit follows, so the pad's set is still the selected one when the next read fails on
  // it.
  pi::nullInputDetach(pad.instance);
  pi::nullInputSetKey(kKeyK, true);
  // The selected pad cannot be read: the keyboard and mouse take over.
  EXPECT_EQ(read().buttons, kPadFaceRight);
}

}  // namespace
