// The yes/no dialog: placement, choices and starting cursor applied before it reports ready, the
// pad moves (wrap, no repeat), results, the choice limit and teardown; and the game-text copy the
// common windows fill their buffers with.

#include <gtest/gtest.h>

#include <memory>

#include "../UiFixture.h"
#include "FakePad.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// The dialog runs inside a live window system and is fed by a fake pad, one simulated frame at a
// time. A frame samples the pad, ticks the windows, asks for a result as the dialog's owner would,
// then updates and draws. A helper builds a dialog with choices valued from 100 upwards and runs
// it until it is ready, so most tests start from a settled state. The two text tests at the end
// need no window: they set the text language themselves and put it back afterwards.
class AnswerCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The mouse state is shared by the whole process, so it goes back to its defaults before each
    // test.
    mouseState() = MouseState();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
  }
  void TearDown() override {
    // The windows are destroyed while the system that holds them is still up, and the pad goes
    // last, in the reverse order of SetUp.
    wndDestroyAll();
    system_.reset();
    padTerm();
  }
  // One game frame: the pad, the window tick, the owner's poll, the window update and draw.
  bool frame(WndObject* dialog, int32_t* value = nullptr) {
    // The pad is sampled first so that the tick and the poll below see this frame's buttons.
    padUpdateAll(60.0f, 0);
    wndTickAll();
    // Starting at -2 lets a caller tell a poll that wrote -1 from a frame in which no poll ran.
    int32_t v = -2;
    // A null dialog skips the poll, so frame(nullptr) moves the windows on without the owner
    // asking for a result.
    const bool decided = dialog != nullptr && uiAnswerCheckWindowGetResult(dialog, &v);
    if (value != nullptr) *value = v;
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return decided;
  }
  // A frame with these buttons newly pressed, then one with them released.
  bool press(WndObject* dialog, uint32_t buttons, int32_t* value = nullptr) {
    pad_.setButtons(buttons);
    const bool decided = frame(dialog, value);
    // The released frame makes the next press count as a new one. Its own result is dropped; the
    // caller gets the outcome of the pressed frame.
    pad_.setButtons(0);
    frame(dialog);
    return decided;
  }
  WndObject* open(int32_t choices, int32_t cursor = -1) {
    WndObject* d = uiAnswerCheckWindowCreate("Save over this file?", kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0, 0);
    // Values are 100 plus the index, while the texts repeat after three so that the index stays
    // inside kTexts for any count.
    for (int32_t i = 0; i < choices; ++i) uiAnswerCheckWindowAddChoice(d, kTexts[i % 3], 100 + i);
    if (cursor >= 0) uiAnswerCheckWindowSetCursor(d, cursor);
    // The limit of ten frames keeps a dialog that never becomes ready from hanging the test.
    for (int i = 0; i < 10 && !uiAnswerCheckWindowIsReady(d); ++i) frame(nullptr);
    frame(nullptr);  // without a pending cursor it is ready a tick before the rows are listed
    return d;
  }
  // The rows belong to a separate list window, so lines are counted there and not on the dialog.
  static const WndObject* selectOf(const WndObject* d) {
    return static_cast<const AnswerCheckData*>(uiCommonData(d))->selectWindow;
  }
  static constexpr const char* kTexts[3] = {"Yes", "No", "Maybe later"};
  qvtest::FakePad pad_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(AnswerCheck, AutomaticAndExplicitCentresBothSitAtTheScreenCentre) {
  // The first pass leaves both coordinates automatic, the second gives 480 and 272, the middle of
  // a 960 by 544 screen. Both must end with the same centre.
  for (float at : {kUiAuto, 480.0f}) {
    WndObject* d = uiAnswerCheckWindowCreate("Quit?", at, at == kUiAuto ? kUiAuto : 272.0f, kUiAuto, kUiAuto, 0, 0);
    ASSERT_NE(d, nullptr);
    uiAnswerCheckWindowAddChoice(d, "Yes", 1);
    uiAnswerCheckWindowAddChoice(d, "No", 0);
    // The rectangle is read after a few frames because the choices, added after creation, are laid
    // out on the ticks.
    for (int i = 0; i < 4; ++i) frame(nullptr);
    WndRect r{};
    ASSERT_TRUE(wndGetRect(d, &r));
    EXPECT_FLOAT_EQ((r.x0 + r.x1) / 2.0f, 480.0f) << at;
    EXPECT_FLOAT_EQ((r.y0 + r.y1) / 2.0f, 272.0f) << at;
    EXPECT_GT(r.y1 - r.y0, 2 * 32.0f) << "the height makes room for two rows";
    wndDestroy(d);
  }
}

TEST_F(AnswerCheck, ChoicesAndCursorGivenAfterCreationAreInPlaceWhenReady) {
  struct Case {
    // A negative cursor means none is set. The wanted value is 100 plus the final index: cursor 7
    // over two choices is held at index 1, which gives 101.
    int32_t choices, cursor, wantValue;
  };
  // The cursor is clamped by the list; with no cursor given it starts on the first choice.
  const Case cases[] = {{2, 1, 101}, {3, 0, 100}, {2, 7, 101}, {3, -1, 100}};
  for (const Case& c : cases) {
    WndObject* d = uiAnswerCheckWindowCreate("?", kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0, 0);
    // There is no wrap of the text index here, so a case may ask for at most three choices.
    for (int32_t i = 0; i < c.choices; ++i) uiAnswerCheckWindowAddChoice(d, kTexts[i], 100 + i);
    if (c.cursor >= 0) uiAnswerCheckWindowSetCursor(d, c.cursor);
    // Handing over the choices and cursor does not make the dialog ready; that takes at least one
    // tick.
    EXPECT_FALSE(uiAnswerCheckWindowIsReady(d));
    int frames = 0;
    while (!uiAnswerCheckWindowIsReady(d) && frames < 10) {
      frame(nullptr);
      ++frames;
    }
    ASSERT_TRUE(uiAnswerCheckWindowIsReady(d));
    EXPECT_EQ(frames, c.cursor >= 0 ? 2 : 1) << "a pending cursor is applied on the second tick";
    frame(nullptr);  // the rows are listed on the second tick at the latest
    EXPECT_EQ(wndCountLines(selectOf(d), nullptr), c.choices);
    EXPECT_EQ(uiAnswerCheckWindowGetCurrent(d), c.wantValue) << c.choices << " " << c.cursor;
    wndDestroy(d);
  }
}

TEST_F(AnswerCheck, AChoiceAddedLaterShowsOnTheNextTickAndTheEleventhIsIgnored) {
  WndObject* d = open(2);
  // The new choice is stored at once, but the list gets its row on the tick, so the count stays at
  // 2 until the next frame.
  uiAnswerCheckWindowAddChoice(d, "Later", 7);
  EXPECT_EQ(wndCountLines(selectOf(d), nullptr), 2);
  frame(nullptr);
  EXPECT_EQ(wndCountLines(selectOf(d), nullptr), 3);

  // Three choices are present, so ten more would make thirteen. Seven fit and the last three are
  // dropped, leaving 10.
  for (int i = 0; i < 10; ++i) uiAnswerCheckWindowAddChoice(d, "More", 50 + i);
  frame(nullptr);
  EXPECT_EQ(static_cast<const AnswerCheckData*>(uiCommonData(d))->choiceCount, 10u);
  EXPECT_EQ(wndCountLines(selectOf(d), nullptr), 10);
  uiAnswerCheckWindowAddChoice(nullptr, "None", 0);  // a null dialog is ignored
}

TEST_F(AnswerCheck, UpAndDownWrapAndAHeldButtonMovesOnce) {
  WndObject* d = open(3);
  ASSERT_EQ(uiAnswerCheckWindowGetCurrent(d), 100);
  // From index 0, up goes to index 2 (value 102), and down from there returns to index 0 (value
  // 100).
  press(d, kPadUp);
  EXPECT_EQ(uiAnswerCheckWindowGetCurrent(d), 102) << "up on the first choice wraps to the last";
  press(d, kPadDown);
  EXPECT_EQ(uiAnswerCheckWindowGetCurrent(d), 100) << "down on the last choice wraps to the first";

  pad_.setButtons(kPadDown);
  // The first frame moves from value 100 to 101. The other 59 must leave the cursor there.
  for (int i = 0; i < 60; ++i) frame(d);  // a second held, past the repeat delay
  pad_.setButtons(0);
  frame(d);
  EXPECT_EQ(uiAnswerCheckWindowGetCurrent(d), 101);
}

TEST_F(AnswerCheck, DecideGivesTheValueUnderTheCursorButNotInTheFrameOfAMove) {
  // The cursor starts on the second choice, so the one move down below wraps to the first and is
  // easy to tell from no move.
  WndObject* d = open(2, 1);
  int32_t value = -2;
  EXPECT_FALSE(frame(d, &value));
  EXPECT_EQ(value, -1) << "no result leaves -1";

  // Both buttons arrive in one frame: the move is carried out, as the next check shows, and the
  // decide is refused. The release inside press lets the decide after it count as new.
  EXPECT_FALSE(press(d, kPadDown | padDecideMask, &value)) << "a decide in the frame of a move is ignored";
  EXPECT_EQ(uiAnswerCheckWindowGetCurrent(d), 100);
  EXPECT_TRUE(press(d, padDecideMask, &value));
  EXPECT_EQ(value, 100);

  EXPECT_FALSE(press(d, padCancelMask, &value)) << "cancel is the owner's to test";
  EXPECT_FALSE(uiAnswerCheckWindowGetResult(nullptr, &value));
}

TEST_F(AnswerCheck, DecideWithoutChoicesGivesMinusOne) {
  WndObject* d = open(0);
  ASSERT_TRUE(uiAnswerCheckWindowIsReady(d));
  int32_t value = -2;
  // Deciding succeeds even with nothing to choose. Since -1 is also the value when there is no
  // result, an owner has to look at the returned flag, not at the number.
  EXPECT_TRUE(press(d, padDecideMask, &value));
  EXPECT_EQ(value, -1);
}

TEST_F(AnswerCheck, EveryRowGetsABarSizedByTheLongestChoiceAndTheDialogFadesIn) {
  WndObject* d = open(3, 1);
  // The polled frames give the fade time to reach full alpha and the cursor time to light its row.
  for (int i = 0; i < 12; ++i) frame(d);
  const auto* data = static_cast<const AnswerCheckData*>(uiCommonData(d));
  EXPECT_EQ(data->state & (kAnswerCheckLaidOut | kAnswerCheckFadingIn), kAnswerCheckLaidOut | kAnswerCheckFadingIn);
  EXPECT_FLOAT_EQ(data->alpha, 1.0f);
  // The measuring box holds the longest choice, and its length sets the width of the bars.
  EXPECT_STREQ(uiSimpleTextBoxGetText(data->measureBox), "Maybe later");
  for (uint32_t i = 0; i < 3; ++i) {
    const WndObject* box = data->choices[i].box;
    ASSERT_NE(box, nullptr) << i;
    const auto* bar = static_cast<const UiSimpleTextBoxData*>(uiCommonData(box));
    // "Maybe later" has 11 characters, so each bar is 9 * 11 + 64 = 163 wide, the shorter choices'
    // bars included.
    EXPECT_EQ(bar->barWidth, 9 * 11 + 64) << "the longest text, in characters, sizes every bar";
    EXPECT_EQ((bar->flags & kUiTextBoxBarLit) != 0, i == 1) << "only the row under the cursor is lit";
    EXPECT_STREQ(uiSimpleTextBoxGetText(box), kTexts[i]);
  }
}

// A full-width character is two half-width cells in either encoding: "Cancel" in katakana (five
// characters, ten cells) outgrows an eight-letter choice and sizes the bars.
TEST_F(AnswerCheck, FullWidthChoicesCountTwoCellsInEitherEncoding) {
  // The text language is global, so it is saved here and restored at the end for the tests that
  // follow.
  const int32_t language = kernelGetLanguage();
  struct Case {
    int32_t language;
    const char* wide;
  };
  // The first text takes ten bytes and the second fifteen, yet both must measure ten cells.
  // Counting bytes would pass the first case and fail the second.
  const Case cases[] = {{0, "\x83\x4C\x83\x83\x83\x93\x83\x5A\x83\x8B"},
                        {2, "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    kernelSetLanguage(c.language);
    EXPECT_EQ(uiTextCells(c.wide), 10);
    WndObject* d = uiAnswerCheckWindowCreate("?", kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0, 0);
    uiAnswerCheckWindowAddChoice(d, "Confirm!", 1);
    uiAnswerCheckWindowAddChoice(d, c.wide, 2);
    for (int i = 0; i < 6; ++i) frame(d);
    const auto* data = static_cast<const AnswerCheckData*>(uiCommonData(d));
    EXPECT_STREQ(uiSimpleTextBoxGetText(data->measureBox), c.wide);
    for (uint32_t i = 0; i < 2; ++i) {
      ASSERT_NE(data->choices[i].box, nullptr) << i;
      // Ten cells give 9 * 10 + 64 = 154, where the eight letters of "Confirm!" would give 136.
      EXPECT_EQ(static_cast<const UiSimpleTextBoxData*>(uiCommonData(data->choices[i].box))->barWidth, 9 * 10 + 64);
    }
    uiAnswerCheckWindowClose(d);
    // The remaining windows get time to finish closing before the next case changes the language.
    for (int i = 0; i < 30; ++i) frame(nullptr);
  }
  kernelSetLanguage(language);
}

TEST_F(AnswerCheck, ClosingTakesEveryChildAndTheBlockWithIt) {
  EXPECT_EQ(uiAnswerCheckWindowClose(nullptr), nullptr);
  // Counting relative to what was open before keeps the test independent of windows it did not
  // make.
  const int32_t before = wndCountWindows();
  WndObject* d = open(3, 2);
  for (int i = 0; i < 5; ++i) frame(d);
  EXPECT_GE(wndCountWindows(), before + 4) << "dialog, message, list and measuring box at least";
  uiAnswerCheckWindowToFront(d);
  EXPECT_EQ(uiAnswerCheckWindowClose(d), nullptr);
  EXPECT_EQ(uiCommonData(d), nullptr) << "the block goes as the close starts";
  // The frame goes with its contents, not fading on empty over what the answer starts.
  EXPECT_FALSE(wndIsAlive(d));
  // Children may take some frames to go after the dialog itself. The loop stops early once they
  // have, and the count after it catches any that stay.
  for (int i = 0; i < 60 && wndCountWindows() > before; ++i) frame(nullptr);
  EXPECT_EQ(wndCountWindows(), before);
}

TEST(UiText, GameTextIsCopiedNotFormattedAndCutWhole) {
  struct Case {
    const char* text;
    size_t size;
    const char* want;
  };
  // A doubled percent sign becomes one, while %s and %d stay plain text and take no arguments. A
  // size of 4 leaves room for three characters and the terminator, and a null text gives an empty
  // string.
  const Case cases[] = {
      {"100%% done", 64, "100% done"},
      {"%s and %d stay as written", 64, "%s and %d stay as written"},
      {"abcdef", 4, "abc"},
      {nullptr, 8, ""},
  };
  for (const Case& c : cases) {
    char out[64];
    uiCopyText(out, c.size, c.text);
    // The failure message swaps in a placeholder because streaming a null character pointer is not
    // allowed.
    EXPECT_STREQ(out, c.want) << (c.text != nullptr ? c.text : "(null)");
  }
  const int32_t language = kernelGetLanguage();
  // Language 2 means UTF-8 text, so a cut has to fall between whole multi-byte characters.
  kernelSetLanguage(2);
  char out[6];
  // The buffer holds six bytes: two letters, one three-byte character and the terminator fill it,
  // so the second character is dropped whole.
  uiCopyText(out, sizeof(out), "ab\xe3\x81\x82\xe3\x81\x84");  // two three-byte characters after "ab"
  EXPECT_STREQ(out, "ab\xe3\x81\x82");
  // With size 5 there is room for four bytes of text. The letters and the character need five, so
  // just the letters remain.
  uiCopyText(out, 5, "ab\xe3\x81\x82");
  EXPECT_STREQ(out, "ab") << "a character that does not fit whole is left out";
  // Appending counts what is already there: after "ab" three more letters fit before the
  // terminator, and "fg" is cut.
  uiAppendText(out, sizeof(out), "cdefg");
  EXPECT_STREQ(out, "abcde");
  kernelSetLanguage(language);
}

// The program's own strings are UTF-8; the windows draw Shift-JIS unless the text language is 2.
TEST(UiText, ProgramTextReachesTheWindowsInTheirEncoding) {
  const int32_t language = kernelGetLanguage();
  struct Case {
    int32_t language;
    const char* utf8;
    const char* want;
  };
  // Languages 0 and 1 share the Shift-JIS conversion, and language 2 passes the bytes through
  // unchanged. A character without a counterpart becomes a single question mark, and the text
  // after it still follows.
  const Case cases[] = {
      {0, "A\xE3\x83\x9C\xE3\x82\xBF\xE3\x83\xB3", "A\x83\x7B\x83\x5E\x83\x93"},  // "A" and a katakana word
      {1, "\xE6\xB1\xBA\xE5\xAE\x9A", "\x8C\x88\x92\xE8"},                             // two kanji
      {0, "\xE9\x81\x8A\xE5\x85\xA7!", "\x97\x56?!"},  // a character code page 932 lacks
      {2, "\xE5\x85\xA7", "\xE5\x85\xA7"},
  };
  for (const Case& c : cases) {
    kernelSetLanguage(c.language);
    char out[32];
    uiTextFromUtf8(out, sizeof out, c.utf8);
    EXPECT_STREQ(out, c.want) << c.language << " " << c.utf8;
  }
  kernelSetLanguage(language);
}

}  // namespace
