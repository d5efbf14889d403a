// The key configuration's two services for the title: whether the keyboard or mouse is in use, and
// the decide-cancel swap on the selected controller, stored and without a held button firing twice.

#include <gtest/gtest.h>

#include <string>

#include "FakeInputHost.h"
#include "game/menu/KeyConfig.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlPad.h"

namespace {

namespace pi = platform::input;

std::wstring sectionOf(const prController* device) {
  const std::string guid = device->guidText;
  return L"Controller " + std::wstring(guid.begin(), guid.end());
}

CtrlBindingSet* setOfKind(int32_t kind) {
  for (int32_t i = 0; i < ctrlBindingSets().count; ++i) {
    CtrlBindingSet* s = ctrlBindingSets().At(i);
    if (s->device->kind == kind) return s;
  }
  return nullptr;
}

uint32_t readButtons() {
  PadSample s;
  EXPECT_EQ(ctrlReadPad(0, &s, 1), 1);
  return s.buttons;
}

class KeyConfig : public ::testing::Test {
 protected:
  qvtest::FakeInputHost host;
};

TEST_F(KeyConfig, TheSwapExchangesDecideAndCancelOnTheControllerAndStoresIt) {
  const pi::DeviceDesc pad = pi::nullInputController("Pad", 11);
  pi::nullInputAttach(pad);
  ctrlInit();
  CtrlBindingSet* set = setOfKind(kCtrlKindController);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(ctrlGetSelectedSet(), set);
  EXPECT_FALSE(keyConfigIsKeyboardActive());
  const std::wstring section = sectionOf(set->device);
  ASSERT_EQ(host.get(section, L"Input04"), L"3,0,0,0");

  // Answered with the decide button, which is still held: it is cancel now, and fires only once let go.
  pi::nullInputSetButton(pad.instance, 0, true);
  EXPECT_EQ(readButtons(), kPadFaceRight);
  ASSERT_TRUE(keyConfigSwapDecideCancel());
  EXPECT_EQ(host.get(section, L"Input04"), L"3,1,0,0");
  EXPECT_EQ(host.get(section, L"Input05"), L"3,0,0,0");
  EXPECT_EQ(readButtons(), 0u);
  pi::nullInputSetButton(pad.instance, 0, false);
  EXPECT_EQ(readButtons(), 0u);
  pi::nullInputSetButton(pad.instance, 0, true);
  EXPECT_EQ(readButtons(), kPadFaceBottom);
  pi::nullInputSetButton(pad.instance, 0, false);
  pi::nullInputSetButton(pad.instance, 1, true);
  EXPECT_EQ(readButtons(), kPadFaceRight);
  pi::nullInputSetButton(pad.instance, 1, false);

  // The swap sets the two buttons rather than exchanging them: asked again, they stay.
  ASSERT_TRUE(keyConfigSwapDecideCancel());
  EXPECT_EQ(host.get(section, L"Input04"), L"3,1,0,0");
  EXPECT_EQ(host.get(section, L"Input05"), L"3,0,0,0");

  // An unplugged controller leaves the keyboard and mouse in charge.
  pi::nullInputDetach(pad.instance);
  readButtons();
  EXPECT_TRUE(keyConfigIsKeyboardActive());
}

TEST_F(KeyConfig, TheSwapChangesOnlyTheFirstBindingsOfDecideAndCancel) {
  const pi::DeviceDesc pad = pi::nullInputController("Pad", 11);
  pi::nullInputAttach(pad);
  ctrlInit();
  CtrlBindingSet* set = setOfKind(kCtrlKindController);
  ASSERT_NE(set, nullptr);
  // The player's own second bindings: decide also on button 9, cancel on nothing.
  ASSERT_TRUE(ctrlInputSetBinding(*set->inputs.At(4), 1, kCtrlTypeButton, 9));
  ASSERT_TRUE(keyConfigSwapDecideCancel());
  const STRUCT_ARRAY& decide = set->inputs.At(4)->bindings;
  const STRUCT_ARRAY& cancel = set->inputs.At(5)->bindings;
  ASSERT_GE(decide.count, 2);
  ASSERT_GE(cancel.count, 2);
  EXPECT_EQ(decide.records[0], (KeyBinding{kCtrlTypeButton, 1}));
  EXPECT_EQ(decide.records[1], (KeyBinding{kCtrlTypeButton, 9}));
  EXPECT_EQ(cancel.records[0], (KeyBinding{kCtrlTypeButton, 0}));
  EXPECT_EQ(cancel.records[1].type, kCtrlTypeNone);
  EXPECT_EQ(host.get(sectionOf(set->device), L"Input04"), L"3,1,3,9");
}

TEST_F(KeyConfig, KeyboardAndMouseAreNeverSwapped) {
  ctrlInit();
  CtrlBindingSet* mouse = setOfKind(kCtrlKindMouse);
  ASSERT_NE(mouse, nullptr);
  ctrlSelectSet(mouse);
  EXPECT_TRUE(keyConfigIsKeyboardActive());
  const int writes = host.writes();
  EXPECT_FALSE(keyConfigSwapDecideCancel());
  EXPECT_EQ(host.writes(), writes);
}

}  // namespace
