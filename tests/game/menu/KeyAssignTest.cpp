// The key tab's capture and bookkeeping on the null input backend: an input held when the capture
// starts counts only after a release and a new press, the duplicate test counts the slot's own
// binding, short actions get the input appended, and the snapshot puts back every device's bindings.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakeInputHost.h"
#include "game/menu/KeyAssign.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"

namespace {

namespace pi = platform::input;

constexpr int kKeyJ = 36;  // a letter key no default binding uses

CtrlBindingSet* setOfKind(int32_t kind) {
  for (int32_t i = 0; i < ctrlBindingSets().count; ++i) {
    CtrlBindingSet* s = ctrlBindingSets().At(i);
    if (s->device->kind == kind) return s;
  }
  return nullptr;
}

int32_t indexOf(const CtrlBindingSet* set) {
  for (int32_t i = 0; i < ctrlBindingSets().count; ++i) {
    if (ctrlBindingSets().At(i) == set) return i;
  }
  return -1;
}

KeyBinding binding(const CtrlBindingSet* set, int32_t action, int32_t column) {
  return set->inputs.At(action)->bindings.records[column];
}

class KeyTabCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    pi::nullInputAttach(pad);
    ctrlInit();
    padSet = setOfKind(kCtrlKindController);
    mouseSet = setOfKind(kCtrlKindMouse);
    ASSERT_NE(padSet, nullptr);
    ASSERT_NE(mouseSet, nullptr);
  }
  // One frame's read of the devices, then one capture scan.
  bool scan() {
    ctrlUpdateDevices();
    return keyAssignCapture();
  }
  void captured(int32_t* type, int32_t* code) { keyAssignGetCaptured(type, code); }

  qvtest::FakeInputHost host;
  pi::DeviceDesc pad = pi::nullInputController("Pad", 21);
  CtrlBindingSet* padSet = nullptr;
  CtrlBindingSet* mouseSet = nullptr;
};

TEST_F(KeyTabCapture, AHeldButtonCountsOnlyAfterItWasReleasedAndPressedAgain) {
  keyAssignSelectDevice(indexOf(padSet));
  ASSERT_EQ(ctrlGetSelectedSet(), padSet);
  pi::nullInputSetButton(pad.instance, 9, true);
  ctrlUpdateDevices();
  keyAssignResetCapture();
  EXPECT_FALSE(scan());
  EXPECT_FALSE(scan());
  pi::nullInputSetButton(pad.instance, 9, false);
  EXPECT_FALSE(scan());
  pi::nullInputSetButton(pad.instance, 9, true);
  ASSERT_TRUE(scan());
  int32_t type = 0, code = 0;
  captured(&type, &code);
  EXPECT_EQ(type, kCtrlTypeButton);
  EXPECT_EQ(code, 9);
  EXPECT_FALSE(keyAssignIsBound());
  // Every action waits for a release, so the press does not also act in the game.
  EXPECT_EQ(padSet->inputs.At(4)->state, kCtrlInputBlocked);

  // Cursor 14 is decide (action 4): column 1 takes the button, column 0 keeps its own.
  keyAssignSetBinding(14, 1);
  EXPECT_EQ(binding(padSet, 4, 1), (KeyBinding{kCtrlTypeButton, 9}));
  EXPECT_EQ(binding(padSet, 4, 0), (KeyBinding{kCtrlTypeButton, 0}));
  pi::nullInputSetButton(pad.instance, 9, false);
}

TEST_F(KeyTabCapture, AKeyHeldAtTheStartIsTakenOnlyWhenPressedAgain) {
  keyAssignSelectDevice(indexOf(mouseSet));
  pi::nullInputSetKey(kKeyJ, true);
  ctrlUpdateDevices();
  keyAssignResetCapture();
  EXPECT_FALSE(scan());
  pi::nullInputSetKey(kKeyJ, false);
  EXPECT_FALSE(scan());
  pi::nullInputSetKey(kKeyJ, true);
  ASSERT_TRUE(scan());
  int32_t type = 0, code = 0;
  captured(&type, &code);
  EXPECT_EQ(type, kCtrlTypeKey);
  EXPECT_EQ(code, kKeyJ);
  pi::nullInputSetKey(kKeyJ, false);
}

TEST_F(KeyTabCapture, TheSlotsOwnInputCountsAsBound) {
  keyAssignSelectDevice(indexOf(padSet));
  keyAssignResetCapture();
  ctrlUpdateDevices();
  scan();
  // Button 0 is decide's own first binding.
  pi::nullInputSetButton(pad.instance, 0, false);
  scan();
  pi::nullInputSetButton(pad.instance, 0, true);
  ASSERT_TRUE(scan());
  EXPECT_TRUE(keyAssignIsBound());
  pi::nullInputSetButton(pad.instance, 0, false);
}

TEST_F(KeyTabCapture, AnActionWithOneBindingGetsTheInputAppended) {
  keyAssignSelectDevice(indexOf(padSet));
  CtrlInput* up = padSet->inputs.At(keyAssignActionOfCursor(0));
  up->bindings.count = 1;
  keyAssignResetCapture();
  pi::nullInputSetButton(pad.instance, 10, false);
  scan();
  pi::nullInputSetButton(pad.instance, 10, true);
  ASSERT_TRUE(scan());
  keyAssignSetBinding(0, 0);
  ASSERT_EQ(up->bindings.count, 2);
  EXPECT_EQ(up->bindings.records[1], (KeyBinding{kCtrlTypeButton, 10}));
  // Out-of-range cursor and column change nothing.
  keyAssignSetBinding(20, 0);
  keyAssignSetBinding(0, 2);
  EXPECT_EQ(up->bindings.count, 2);
  pi::nullInputSetButton(pad.instance, 10, false);
}

TEST_F(KeyTabCapture, TheSnapshotPutsBackTheBindingsOfEveryDevice) {
  keyAssignSnapshot();
  EXPECT_FALSE(keyAssignIsChanged());
  const KeyBinding padDecide = binding(padSet, 4, 0);
  const KeyBinding mouseCancel = binding(mouseSet, 5, 1);
  ctrlInputSetBinding(*padSet->inputs.At(4), 0, kCtrlTypeButton, 7);
  ctrlInputSetBinding(*mouseSet->inputs.At(5), 1, kCtrlTypeKey, kKeyJ);
  EXPECT_TRUE(keyAssignIsChanged());
  keyAssignRestore();
  EXPECT_FALSE(keyAssignIsChanged());
  EXPECT_EQ(binding(padSet, 4, 0), padDecide);
  EXPECT_EQ(binding(mouseSet, 5, 1), mouseCancel);

  // Defaults everywhere and the keyboard-and-mouse set current.
  keyAssignSelectDevice(indexOf(padSet));
  ctrlInputSetBinding(*padSet->inputs.At(4), 0, kCtrlTypeButton, 7);
  keyAssignResetAll();
  EXPECT_TRUE(keyAssignIsKeyboardOrMouse());
  EXPECT_EQ(binding(setOfKind(kCtrlKindController), 4, 0), padDecide);
}

TEST_F(KeyTabCapture, NamesAndDevicesOutsideTheListAreSafe) {
  EXPECT_STREQ(keyAssignDeviceName(-1), "None");
  EXPECT_STREQ(keyAssignDeviceName(keyAssignDeviceCount()), "None");
  const int32_t before = keyAssignDeviceIndex();
  keyAssignSelectDevice(keyAssignDeviceCount());
  EXPECT_EQ(keyAssignDeviceIndex(), before);
  keyAssignSelectDevice(indexOf(padSet));
  char name[64];
  // Column 1 of the pad's default bindings is empty.
  keyAssignBindingName(16, 1, name, sizeof name);
  EXPECT_STREQ(name, "NONE");
  keyAssignBindingName(16, 0, name, sizeof name);
  EXPECT_STRNE(name, "NONE");
  EXPECT_GT(std::strlen(name), 0u);
}

}  // namespace
