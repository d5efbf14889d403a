// The field services on the real window system: the prompt's second choice answers like a cancel,
// yes answers 1, the quick help never opens (its request hook answers false) and closing or destroying
// it unopened is safe, and without a dungeon every operation does nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UiFixture.h"
#include "FakePad.h"
#include "game/core/GameWindowHooks.h"
#include "game/rpg/RpgField.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// The prompt, the quick help and the mini status are called through their public functions while
// hooks play the dungeon's part. The prompt keeps its window in g_fieldSlot, and the mini status
// and help hooks append to g_fieldCalls, so a test can compare what was forwarded and in what
// order. SetUp clears both before installing the hooks. Tests that need an answer go through
// answerWith(), which presses buttons by way of frame(), where the pad, the windows and the prompt
// advance together.
WndObject* g_fieldSlot = nullptr;
std::vector<std::string> g_fieldCalls;
// Only the address is used, as a task pointer that is not null. It is no real task, so the hooks
// receiving it must not look inside.
int g_fieldTask = 0;

RpgFieldHooks dungeonHooks() {
  RpgFieldHooks h;
  // Hands out the address of the slot, not the window in it, so the prompt can store its dialog
  // there and clear it again.
  h.promptSlot = [] { return &g_fieldSlot; };
  h.unitStatusEnabled = [] { return true; };
  h.unitStatusTask = [] { return reinterpret_cast<PruvTask*>(&g_fieldTask); };
  h.unitStatusCloseWindow = [] { g_fieldCalls.push_back("close own"); };
  h.unitStatusSetHidden = [](bool hide) { g_fieldCalls.push_back(hide ? "hide request" : "show request"); };
  h.miniStatusShow = [](PruvTask*, bool show, bool atOnce) {
    g_fieldCalls.push_back(std::string(show ? "show" : "hide") + (atOnce ? " at once" : ""));
  };
  h.miniStatusSetCompact = [](PruvTask*, bool compact) { g_fieldCalls.push_back(compact ? "compact" : "full"); };
  h.miniStatusIsAbsent = [](PruvTask*) { return false; };
  // Leaves a trace and returns no window, which lets the quick help test show that the list was
  // never asked for.
  h.helpOpenList = [](int32_t) -> WndObject* {
    g_fieldCalls.push_back("help list");
    return nullptr;
  };
  return h;
}

class RpgFieldServices : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(windows_->ok());
    ASSERT_TRUE(padInit(0, 32));
    pad_ = std::make_unique<qvtest::FakePad>();
    ASSERT_EQ(gtfInit(), 0);
    wndSetDefaultInput(gameCoreWindowPadCallback);
    g_fieldSlot = nullptr;
    g_fieldCalls.clear();
    rpgFieldSetHooks(dungeonHooks());
  }
  void TearDown() override {
    // The hooks are emptied first so that nothing torn down below can call back into them. The
    // window system goes last, as it was made first.
    rpgFieldSetHooks(RpgFieldHooks{});
    gtfTerm();
    wndDestroyAll();
    wndSetDefaultInput(nullptr);
    pad_.reset();
    padTerm();
    windows_.reset();
  }
  // One frame with the prompt polled where the game polls it; the answer.
  int32_t frame(uint32_t held = 0) {
    // Buttons are set before the pad update so this frame sees them, and the windows tick before
    // the poll so a press can be answered in the same frame. Calling with no argument releases
    // everything.
    pad_->setButtons(held);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const int32_t answer = rpgPromptPoll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return answer;
  }
  // Frames until the prompt is ready and settled; then one press; the answer of that or the next frames.
  int32_t answerWith(uint32_t before, uint32_t button) {
    for (int i = 0; i < 40; ++i) EXPECT_EQ(frame(), 0) << "undecided while nothing is pressed";
    if (before != 0) {
      // Pressed for one frame and released in the next, so that the deciding button arrives as a
      // separate press.
      frame(before);
      frame();
    }
    int32_t answer = frame(button);
    // The answer may come a little after the press, so up to five frames with nothing held are
    // allowed; 0 after that means still undecided.
    for (int i = 0; i < 5 && answer == 0; ++i) answer = frame();
    return answer;
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakePad> pad_;
};

TEST_F(RpgFieldServices, ThePromptsSecondChoiceAnswersTwoLikeACancelAndYesAnswersOne) {
  struct Case {
    const char* name;
    bool cursorSecond;
    // Buttons pressed ahead of the deciding one, or 0 for none. With 0x40 first, the same decide
    // button answers 2 instead of the 1 of the first row, because the cursor has moved.
    uint32_t before;
    uint32_t button;
    int32_t answer;
  };
  const Case cases[] = {
      {"yes", false, 0, padDecideMask, 1},
      {"second choice", false, 0x40, padDecideMask, 2},
      {"cursor put on the second", true, 0, padDecideMask, 2},
      {"cancel", false, 0, padCancelMask, 2},
  };
  for (const Case& c : cases) {
    rpgPromptOpen("Leave the dungeon?");
    ASSERT_TRUE(rpgPromptIsOpen()) << c.name;
    if (c.cursorSecond) rpgPromptSetCursorSecond();
    EXPECT_EQ(answerWith(c.before, c.button), c.answer) << c.name;
    EXPECT_FALSE(rpgPromptIsOpen()) << c.name << ": the answer closes the dialog";
    // Since this equals the answer of a cancel, a caller that must tell the two apart has to ask
    // rpgPromptIsOpen() as well.
    EXPECT_EQ(rpgPromptPoll(), 2) << "no dialog answers 2";
  }
  rpgPromptOpen("again");
  // Counted with the first dialog open: an equal count after the second opening shows the first
  // was closed and not left behind.
  const int32_t windows = wndCountWindows();
  rpgPromptOpenAt("and again", 100.0f, 100.0f);
  EXPECT_EQ(wndCountWindows(), windows) << "a dialog left in the slot is closed first";
  rpgPromptDismiss();
  EXPECT_FALSE(rpgPromptIsOpen());
}

TEST_F(RpgFieldServices, TheQuickHelpNeverOpensAndClosingOrDestroyingItUnopenedIsSafe) {
  QuickHelp help;
  PruvTask* task = rpgQuickHelpCreate(&help, gtfWork(), 0x7ffffffd);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(rpgQuickHelpOpen(&help, 1, true), 0);
  EXPECT_FALSE(rpgQuickHelpIsOpen(&help));
  EXPECT_EQ(help.background, nullptr) << "nothing was made";
  rpgQuickHelpClose(&help);
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  // The task was created for a help object on this test's stack, so it has to be destroyed before
  // the test returns. The manager runs once more before the check, giving a delayed removal time
  // to finish.
  rpgQuickHelpDestroy(&help);
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  EXPECT_EQ(help.task, nullptr);
  rpgQuickHelpDestroy(&help);  // twice is safe too
  QuickHelp never{};
  rpgQuickHelpClose(&never);
  rpgQuickHelpDestroy(&never);
  EXPECT_EQ(std::count(g_fieldCalls.begin(), g_fieldCalls.end(), "help list"), 0);
}

TEST_F(RpgFieldServices, TheMiniStatusGlueForwardsThroughTheDungeon) {
  rpgMiniStatusShow(true, true);
  rpgMiniStatusShowKeep(false, false);
  rpgMiniStatusSetHidden(true);
  rpgMiniStatusHideAndSetCompact(true);
  // The whole list is compared, so order and extra calls count too. Only rpgMiniStatusShow begins
  // with "close own", rpgMiniStatusShowKeep leaves that window alone, and the compact switch comes
  // after the hide.
  EXPECT_EQ(g_fieldCalls, (std::vector<std::string>{"close own", "show at once", "hide", "hide request", "hide",
                                                    "hide at once", "compact"}));
  EXPECT_FALSE(rpgMiniStatusIsIdle());
}

TEST_F(RpgFieldServices, WithoutADungeonEveryOperationDoesNothing) {
  // Empty hooks stand for having no dungeon, so the set installed by SetUp has to be replaced
  // first.
  rpgFieldSetHooks(RpgFieldHooks{});
  rpgPromptOpen("nobody asks");
  rpgPromptSetCursorSecond();
  rpgPromptSetCursorFirst();
  EXPECT_FALSE(rpgPromptIsOpen());
  EXPECT_EQ(rpgPromptPoll(), 2);
  rpgPromptDismiss();
  rpgMiniStatusShow(true, false);
  rpgMiniStatusSetHidden(false);
  rpgMiniStatusHideAndSetCompact(false);
  // The opposite of the answer with hooks installed: with no dungeon there is no mini status to
  // wait for.
  EXPECT_TRUE(rpgMiniStatusIsIdle());
  EXPECT_EQ(wndCountWindows(), 0);
  EXPECT_TRUE(g_fieldCalls.empty());
}

}  // namespace
