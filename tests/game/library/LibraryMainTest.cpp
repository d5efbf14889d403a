// The library host window and its play-data screen over a small save image: the sixteen rows with
// their live values and column, the play-time format guard, leaving with cancel, and the wheel coming
// back on the command that opened a screen (also one that could not open).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "anim2d/ssa/SsaSystem.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "game/library/LibCharaInfo.h"
#include "game/library/LibPlayData.h"
#include "game/library/LibraryMain.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"

namespace {

// Drives the library host, its play-data screen, the character screen and the voice list frame by
// frame, and compares what the query functions report with the counters, rosters and unlock flags
// written beforehand. A test opens a screen, then passes a poll of the screen's IsOpen function to
// the fixture's frame call, with the pad state set for that frame. Leaving takes two steps: IsOpen
// turns false, and the test then calls the matching Close. Each of the two fixtures replaces the
// process-wide default window input and puts the old one back afterwards. The last test needs no
// window and checks one predicate on a bare record.
class LibraryTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    strings(kDbStrMenu, {{189, "Time"}, {215, "Missions"}, {192, "Earned"}, {194, "Battles"}, {210, "Reactions"}});
    // This format has exactly three number conversions, so the play-time guard accepts it: 1, 2, 3
    // gives "1h02m03s".
    strings(kDbStrSystem, {{45, "%uh%02um%02us"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    // Windows that fall back on the default input see no buttons. What a test presses reaches the
    // screens through pad_ alone, so the old function has to be kept for TearDown.
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
    for (int32_t flag : {13, 14}) dbSetSystemFlag(flag, 1);
    // Runs before each test, and so again after the one that swaps the screen of command 13 for an
    // empty LibraryScreenOps.
    libraryMainRegister();
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) frame(step);
  }
  // One frame with the buttons down and one with them up, so that the next tap counts as a new
  // press. The step therefore runs twice, and a screen that closes on the first frame is polled
  // once more on the second.
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    frame(step);
    pad_.setButtons(0);
    frame(step);
  }
  // The buffer is filled beforehand so that a row number the formatter rejects can be told from a
  // row that came out empty: the text is then still "untouched".
  std::string row(int32_t n) {
    char text[kLibPlayDataRowText] = "untouched";
    libPlayDataFormatRow(n, text, sizeof text);
    return text;
  }
  WndInputFn savedInput_ = nullptr;
};

// The value column after the label and its position directive.
std::string value(const std::string& text) {
  // The directive ends in "@]", so the value starts two characters after the match.
  // "Battles#FontPos[248,@]   0" gives "   0"; a text without a directive gives an empty string,
  // which no expected value equals.
  const size_t at = text.find("@]");
  return at == std::string::npos ? "" : text.substr(at + 2);
}

TEST_F(LibraryTest, PlayDataRowsRightAlignTheirLiveValues) {
  for (int32_t n = 0; n < kLibPlayDataRows; ++n) {
    // Row 0 is the play time, which is not a plain counter; the format test checks its width
    // instead.
    if (n == 0) continue;
    // Twenty blanks and one digit make the 21 columns that each value is padded to.
    EXPECT_EQ(value(row(n)), std::string(20, ' ') + "0") << "row " << n << " with a zero counter";
  }
  EXPECT_EQ(row(7), "Battles#FontPos[248,@]" + std::string(20, ' ') + "0");
  uint8_t* image = dbGetSaveImage();
  // The largest values are written straight into the save image. UINT32_MAX has 10 digits and gets
  // 11 blanks, the 64-bit maximum has 20 digits and gets one, so even the longest total keeps a
  // blank before it.
  dbImageSetU32(image, dbStatOffset(DbStat::BattleCount), UINT32_MAX);
  dbImageSetU64(image, dbStatOffset(DbStat::MoneyEarned), 18446744073709551615ull);
  dbAddStat(DbStat::PartyMarkCountA, 7);
  EXPECT_EQ(value(row(7)), std::string(11, ' ') + "4294967295") << "a saturated 32-bit counter";
  EXPECT_EQ(value(row(5)), " 18446744073709551615") << "a 64-bit total fills 20 of 21 columns";
  // rfind with start position 0 can only match at the beginning, so this checks that the row
  // starts with its label.
  EXPECT_EQ(row(5).rfind("Earned", 0), 0u);
  EXPECT_EQ(value(row(15)), std::string(20, ' ') + "7");
  // Valid rows are 0 to 15. One past the end and a negative number must both leave the caller's
  // buffer as it was.
  EXPECT_EQ(row(16), "untouched");
  EXPECT_EQ(row(-1), "untouched");
}

// The format comes from a string table but is used with three unsigned numbers, so one that does
// not match those arguments must never reach the formatting call. A rejected format falls back to
// hours, then two-digit minutes and seconds: 1, 2, 3 gives "1:02:03".
TEST_F(LibraryTest, ThePlayTimeFormatIsUsedOnlyWithThreeNumberConversions) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // In the second case "%%" prints a percent sign and takes no argument, so it must not be
  // counted: the format still has three conversions and gives "1%:2:3".
  const Case cases[] = {
      {"%uh%02um%02us", "1h02m03s"},
      {"%u%%:%u:%u", "1%:2:3"},
      {"%s:%u:%u", "1:02:03"},       // a string conversion would read a number as a pointer
      {"%u:%u", "1:02:03"},          // too few
      {"%u:%u:%u:%u", "1:02:03"},    // too many
      {"%u:%02lu:%u", "1:02:03"},    // a length modifier
      {nullptr, "1:02:03"},
  };
  for (const Case& c : cases) {
    char text[64];
    libPlayDataFormatTime(c.format, 1, 2, 3, text, sizeof text);
    EXPECT_STREQ(text, c.expected) << (c.format != nullptr ? c.format : "null");
  }
  // The play time is padded to the same 21 columns as the counters, whatever its format makes of
  // it.
  EXPECT_EQ(value(row(0)).size(), 21u);
}

TEST_F(LibraryTest, PlayDataListsSixteenRowsFollowsTheCountersAndLeavesOnCancel) {
  WndObject* screen = MenuLibPlayDataMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  // The list is asked for only after some polled frames, as the screen is built while it is being
  // polled.
  run(3, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  WndObject* list = libPlayDataGetList(screen);
  ASSERT_NE(list, nullptr);
  for (int32_t n = 0; n < kLibPlayDataRows; ++n) EXPECT_NE(libPlayDataGetRowText(list, n), nullptr) << n;
  // Index 16 is one past the last row and must give null, not the text of some other row.
  EXPECT_EQ(libPlayDataGetRowText(list, kLibPlayDataRows), nullptr);
  // The counter changes while the screen is open. One polled frame has to be enough for the row to
  // follow, with 19 blanks before the two digits.
  dbAddStat(DbStat::BattleCount, 12);
  run(1, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  EXPECT_EQ(value(libPlayDataGetRowText(list, 7)), std::string(19, ' ') + "12");
  tap(padCancelMask, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  // The tap has already polled the closing screen twice; a further poll must still answer false.
  EXPECT_FALSE(MenuLibPlayDataMainWindowIsOpen(screen));
  EXPECT_EQ(menutest::sounds().back(), 2);
  MenuLibPlayDataMainWindowClose(screen);
}

// The inner list composes no row text: every row in view is drawn by its own box, 32 pixels below the
// last, with the live text; a row scrolled out of view loses its box.
TEST_F(LibraryTest, PlayDataDrawsEachRowInViewInItsOwnBox) {
  WndObject* screen = MenuLibPlayDataMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuLibPlayDataMainWindowIsOpen(screen); };
  run(3, poll);
  WndObject* list = libPlayDataGetList(screen);
  ASSERT_NE(list, nullptr);
  // Gives row 7 a value that differs from the zero rows, so a box showing the wrong row's text
  // would be noticed.
  dbAddStat(DbStat::BattleCount, 12);
  run(1, poll);
  WndListState shown{};
  wndListGetState(libPlayDataGetInnerList(list), &shown);
  // Two conditions the rest depends on: row 7 must be in view to be read from its box, and some
  // rows must be out of view or there would be nothing to scroll.
  ASSERT_GT(shown.visibleRows, 8);
  ASSERT_LT(shown.visibleRows, kLibPlayDataRows);
  for (int32_t n = 0; n < kLibPlayDataRows; ++n) {
    WndObject* box = libPlayDataGetRowBox(list, n);
    // Before any scrolling the boxes belong to the first visibleRows rows, and the others must
    // have none.
    ASSERT_EQ(box != nullptr, n < shown.visibleRows) << "row " << n;
    if (box != nullptr) {
      EXPECT_STREQ(uiSimpleTextBoxGetText(box), libPlayDataGetRowText(list, n)) << n;
    }
  }
  EXPECT_NE(std::string(uiSimpleTextBoxGetText(libPlayDataGetRowBox(list, 7))).find("Battles"), std::string::npos);
  EXPECT_EQ(value(uiSimpleTextBoxGetText(libPlayDataGetRowBox(list, 7))), std::string(19, ' ') + "12");
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  wndGetPos(libPlayDataGetRowBox(list, 0), &x0, &y0);
  wndGetPos(libPlayDataGetRowBox(list, 1), &x1, &y1);
  EXPECT_FLOAT_EQ(x1, x0);
  EXPECT_FLOAT_EQ(y1 - y0, 32.0f);
  // The cursor on the last row scrolls the first rows out of view.
  wndListSetIndex(libPlayDataGetInnerList(list), kLibPlayDataRows - 1);
  run(2, poll);
  // With the cursor on row 15 the view ends there, so its first row is 16 minus the visible count.
  // If 12 rows fit, rows 4 to 15 have boxes and rows 0 to 3 have lost theirs.
  for (int32_t n = 0; n < kLibPlayDataRows; ++n)
    EXPECT_EQ(libPlayDataGetRowBox(list, n) != nullptr, n >= kLibPlayDataRows - shown.visibleRows) << "row " << n;
  MenuLibPlayDataMainWindowClose(screen);
}

// The list frame's head band pushes its content origin below the client top (the game's captioned
// frame: margins 16, 24, 16, 10, content offset 20, 36): every row in view still ends inside the
// frame's client area, and the rows that do not fit scroll.
TEST_F(LibraryTest, PlayDataRowsInViewStayInsideTheirTable) {
  // The margins and the offset are set before the screen is opened, so that the list is laid out
  // with them from the start.
  ASSERT_TRUE(wndResSetFrameMargins(2, 16, 24, 16, 10));
  ASSERT_TRUE(wndResSetContentOffset(2, 20, 36));
  WndObject* screen = MenuLibPlayDataMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuLibPlayDataMainWindowIsOpen(screen); };
  run(3, poll);
  WndObject* list = libPlayDataGetList(screen);
  ASSERT_NE(list, nullptr);
  WndObject* inner = libPlayDataGetInnerList(list);
  WndListState shown{};
  wndListGetState(inner, &shown);
  ASSERT_GT(shown.visibleRows, 8);
  // 83 + 425 puts the frame's lower edge at 508, and the bottom margin of 10 set above leaves 498.
  // Twelve rows of 32 pixels, 384 in all, would fit only if the first one started at 114 or higher
  // up.
  const float tableBottom = 83.0f + 425.0f - 10.0f;
  EXPECT_LE(wndGetClientY(inner) + static_cast<float>(shown.visibleRows * shown.rowHeight), tableBottom)
      << shown.visibleRows << " rows of " << shown.rowHeight;
  MenuLibPlayDataMainWindowClose(screen);
}

TEST_F(LibraryTest, ReturningFromAScreenPutsTheWheelOnItsCommand) {
  WndObject* lib = LibraryMainWindow();
  ASSERT_NE(lib, nullptr);
  bool open = true;
  // Once the host has answered false it is not polled again, although run and tap go on drawing
  // frames. The variable also keeps that answer for the checks below.
  auto poll = [&] {
    if (open) open = LibraryMainWindowIsOpen(lib);
  };
  run(30, poll);
  // In state 3 the wheel is up and takes input. The test sees state 9 while a screen runs, and 11
  // followed by 1 when a screen could not be opened.
  ASSERT_EQ(libraryMainGetState(lib), 3);
  ASSERT_NE(libraryMainGetWheel(lib), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 8) << "the first opening starts on the first command";
  // Down to play data, then decide.
  tap(kPadDown, poll);
  // The wheel gets some frames to finish turning before its command is read. One step down leads
  // from command 8 to 13.
  run(20, poll);
  ASSERT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 13);
  tap(padDecideMask, poll);
  EXPECT_EQ(libraryMainGetState(lib), 9);
  EXPECT_NE(libraryMainGetScreen(lib), nullptr);
  EXPECT_EQ(libraryMainGetWheel(lib), nullptr) << "the wheel closes while a screen runs";
  run(5, poll);
  tap(padCancelMask, poll);
  run(30, poll);
  EXPECT_TRUE(open);
  EXPECT_EQ(libraryMainGetState(lib), 3);
  EXPECT_EQ(libraryMainGetScreen(lib), nullptr);
  ASSERT_NE(libraryMainGetWheel(lib), nullptr);
  // The wheel was closed and built anew in between, so 13 shows that the host remembered the
  // command; a fresh start would stand on 8.
  EXPECT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 13);

  // A screen that cannot open counts as one that closed at once.
  librarySetScreen(13, LibraryScreenOps{});
  // The two frames of a tap are written out because each ends in a different state: 11 after the
  // press, 1 after the release. The host then needs more frames to bring the wheel back.
  pad_.setButtons(padDecideMask);
  frame(poll);
  EXPECT_EQ(libraryMainGetState(lib), 11);
  pad_.setButtons(0);
  frame(poll);
  EXPECT_EQ(libraryMainGetState(lib), 1);
  run(30, poll);
  EXPECT_EQ(libraryMainGetState(lib), 3);
  EXPECT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 13);

  // Cancel and decide in one frame: cancel wins.
  tap(padCancelMask | padDecideMask, poll);
  run(30, poll);
  // Had decide won, the host would have tried command 13 again, failed to open it and returned to
  // the wheel, still open.
  EXPECT_FALSE(open);
  EXPECT_EQ(menutest::sounds().back(), 2);
  LibraryMainWindowClose(lib);
}

TEST_F(LibraryTest, EveryLibraryCommandHasItsScreen) {
  for (int32_t command = kLibraryFirstCommand; command <= kLibraryLastCommand; ++command) {
    const LibraryScreenOps* ops = libraryGetScreen(command);
    // Stops here on null because the next line reads through the pointer. An entry with empty
    // functions is not enough either, since the host treats that as a screen that cannot open.
    ASSERT_NE(ops, nullptr);
    EXPECT_TRUE(ops->open != nullptr && ops->isOpen != nullptr && ops->close != nullptr) << "command " << command;
  }
}

TEST_F(LibraryTest, ANullLibraryIsNeverOpen) {
  EXPECT_FALSE(LibraryMainWindowIsOpen(nullptr));
  EXPECT_EQ(LibraryMainWindowClose(nullptr), nullptr);
  EXPECT_FALSE(MenuLibPlayDataMainWindowIsOpen(nullptr));
}

}  // namespace

namespace {

// Characters 1 and 2 in the player table (1 can change form, 2 cannot), with names and profiles.
class CharaInfoTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> players;
    for (int32_t id = 1; id <= 2; ++id) {
      // Character 2 also carries bit 14, so its flags are 4 + 16384 = 16388. The roster records
      // written by member() get their own block flag.
      qvtools::DbRecordDraft r = qvtools::dbDraft(kDbCharaPlayer).set("flags", id == 2 ? 4 | (1 << 14) : 4).set("charaId", id);
      players.push_back(r.setText("name", "Hero" + std::to_string(id)).setText("description", "About " + std::to_string(id)));
    }
    records(kDbCharaPlayer, players);
    // Voice names are found at 230 plus the voice number: "Cheer" at 231 is voice 1, "Battle cry"
    // at 233 is voice 3. Entries 220 and 230 are the placeholder rows for an empty roster and an
    // empty voice list.
    strings(kDbStrMenu, {{220, "Nobody yet"}, {230, "No voices"}, {231, "Cheer"}, {233, "Battle cry"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  // Writes into the roster record itself and returns it, so a test can later tell the party's own
  // character from the screen's copy. The flags are replaced as a whole, which also clears a
  // changed form. Use id 1 or 2, the ones in the player table, and call it before the screen is
  // opened.
  stChara* member(int32_t index, int32_t id) {
    stChara* c = dbGetRosterRecord(index);
    dbPutU32(c, dbchara::kFlags, kCharaPlayer | (id == 2 ? kCharaTransformBlocked : 0u));
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    return c;
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) frame(step);
  }
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    frame(step);
    pad_.setButtons(0);
    frame(step);
  }
  WndInputFn savedInput_ = nullptr;
};

TEST_F(CharaInfoTest, AnEmptyRosterShowsOnePlaceholderRowAndNothingElse) {
  WndObject* screen = MenuCharacterInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuCharacterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  WndObject* list = charaInfoGetList(screen);
  ASSERT_EQ(charaInfoRowCount(list), 1);
  EXPECT_STREQ(charaInfoRowText(list, 0), "Nobody yet");
  // The placeholder row counts as a row but stands for no character, so code that uses the current
  // character has to expect null.
  EXPECT_EQ(charaInfoGetCurrent(screen), nullptr);
  tap(kCharaInfoFormButton, poll);
  EXPECT_EQ(charaInfoGetPicture(screen), nullptr) << "no character: no picture, no description";
  EXPECT_EQ(charaInfoGetDescription(screen), nullptr);
  EXPECT_EQ(menutest::sounds().size(), 0u) << "the form button does nothing";
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuCharacterInfoMainWindowIsOpen(screen));
  MenuCharacterInfoMainWindowClose(screen);
}

TEST_F(CharaInfoTest, TheFormSwitchActsOnTheCopyAndLeavingRestoresThePartysForms) {
  stChara* hero = member(0, 1);
  member(1, 2);
  WndObject* screen = MenuCharacterInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuCharacterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  WndObject* list = charaInfoGetList(screen);
  ASSERT_EQ(charaInfoRowCount(list), 2);
  EXPECT_STREQ(charaInfoRowText(list, 0), "Hero1");
  EXPECT_STREQ(charaInfoRowText(list, 1), "Hero2");
  // Each row in view is drawn by its own text box.
  for (int32_t row = 0; row < 2; ++row)
    EXPECT_STREQ(uiSimpleTextBoxGetText(charaInfoRowBox(list, row)), charaInfoRowText(list, row)) << row;
  const stChara* current = charaInfoGetCurrent(screen);
  ASSERT_NE(current, nullptr);
  EXPECT_NE(current, hero) << "the screen works on a copy";
  EXPECT_EQ(dbCharaGetId(current), 1);
  ASSERT_NE(charaInfoGetDescription(screen), nullptr);
  EXPECT_NE(charaInfoGetPicture(screen), nullptr);
  tap(kCharaInfoFormButton, poll);
  // The pointer fetched before the tap is still used here: the screen changes the form inside its
  // copy, while the party's record stays as it was.
  EXPECT_TRUE(dbCharaIsTransformed(current));
  EXPECT_FALSE(dbCharaIsTransformed(hero));
  EXPECT_EQ(menutest::sounds().back(), 0);
  // The game state's own hero changed form meanwhile (as a battle leaves it): leaving undoes it.
  dbCharaSetTransformed(hero, true);
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuCharacterInfoMainWindowIsOpen(screen));
  // The hero was in normal form when the screen opened, and that is the form put back. It happens
  // when cancel is accepted, before Close is called.
  EXPECT_FALSE(dbCharaIsTransformed(hero));
  MenuCharacterInfoMainWindowClose(screen);
}

// Cancel is refused while the four background animations are set up and asked for; files that are
// not there count as loaded (nothing drawn), so the screen can still be left.
TEST_F(CharaInfoTest, CancelWaitsForTheBackgroundAnimationsButMissingFilesDoNotHoldIt) {
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
  member(0, 1);
  WndObject* screen = MenuCharacterInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuCharacterInfoMainWindowIsOpen(screen); };
  // Stops at the first frame that has a list, to catch the animations while they are still being
  // set up. Three fixed frames could run past that stage, as the later run(3) does.
  for (int32_t i = 0; i < 3 && charaInfoGetList(screen) == nullptr; ++i) frame(poll);
  WndObject* animation = charaInfoGetAnimation(screen);
  ASSERT_NE(animation, nullptr);
  EXPECT_TRUE(charaInfoAnimationBusy(animation));
  tap(padCancelMask, poll);
  EXPECT_TRUE(MenuCharacterInfoMainWindowIsOpen(screen)) << "refused while the animations are set up";
  // A refused cancel is silent; the cancel sound comes only with the one that is accepted.
  EXPECT_TRUE(menutest::sounds().empty());
  run(3, poll);
  EXPECT_FALSE(charaInfoAnimationBusy(animation)) << "the missing files count as loaded";
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuCharacterInfoMainWindowIsOpen(screen));
  EXPECT_EQ(menutest::sounds().back(), 2);
  MenuCharacterInfoMainWindowClose(screen);
  // The windows go before the animation system ends, so that none is left that still refers to it.
  wndDestroyAll();
  ssaSystemTerm();
}

// Hero 1's voice letters 1, 2, 3 and 5 are unlocked (3 new); voice 2 has no file and 5 an empty one
// (the fixture speaks English: the files are under /VOICE_EN).
// The list holds 1 and 3; deciding 3 cuts every voice, plays its file and takes the new mark off.
TEST_F(CharaInfoTest, TheVoiceListHoldsUnlockedVoicesWithFilesAndPlaysTheOneDecided) {
  struct Host {
    // Size 0 covers both a file that is not there and an empty one, so voices 2 and 5 drop out by
    // the same answer. For hero 1, voice 3 is file 00000301.
    static uint64_t size(int32_t, const char* path) {
      const std::string p = path;
      return p == "/VOICE_EN/BATTLE/00000101.hca" || p == "/VOICE_EN/BATTLE/00000301.hca" ? 512 : 0;
    }
    static void stop(int32_t) { calls().push_back("stop"); }
    static bool play(int32_t, const char* path) {
      calls().push_back(path);
      return true;
    }
    // A local class cannot have static data members, so the log lives inside a function. It
    // outlasts the test body, which is why it is cleared before each use.
    static std::vector<std::string>& calls() {
      static std::vector<std::string> c;
      return c;
    }
  };
  Host::calls().clear();
  const CharaVoiceHost host{Host::size, Host::stop, Host::play};
  charaInfoSetVoiceHost(&host);
  for (int32_t j : {1, 2, 3, 5}) ASSERT_TRUE(dbUnlockVoiceLetter(1, j));
  // Unlocking also marks a voice as new. Taking the mark off 1, 2 and 5 leaves voice 3 as the one
  // new entry.
  for (int32_t j : {1, 2, 5}) ASSERT_TRUE(dbClearVoiceLetterNew(1, j));
  member(0, 1);
  member(1, 2);
  WndObject* screen = MenuCharacterInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuCharacterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  tap(kCharaInfoVoiceButton, poll);
  WndObject* voices = charaInfoGetVoiceList(screen);
  ASSERT_NE(voices, nullptr) << "the character screen opens the voice list of the character under the cursor";
  ASSERT_EQ(charaInfoRowCount(voices), 2);
  EXPECT_EQ(charaInfoVisibleRows(voices), 2);
  EXPECT_EQ(charaInfoRowId(voices, 0), 1);
  EXPECT_EQ(charaInfoRowId(voices, 1), 3);
  EXPECT_STREQ(charaInfoRowText(voices, 0), "Cheer");
  // The new mark is part of the row text: a position directive and an icon after the name. It must
  // be gone from the text once the voice has been played.
  EXPECT_STREQ(charaInfoRowText(voices, 1), "Battle cry#FontPos[330,@]#Icon[296]");
  EXPECT_STREQ(uiSimpleTextBoxGetText(charaInfoRowBox(voices, 1)), charaInfoRowText(voices, 1));
  ASSERT_TRUE(wndListSetIndex(charaInfoGetInnerList(voices), 1));
  tap(padDecideMask, poll);
  // The order matters: stopping after the start would cut off the voice just chosen.
  EXPECT_EQ(Host::calls(), (std::vector<std::string>{"stop", "/VOICE_EN/BATTLE/00000301.hca"}));
  EXPECT_FALSE(dbIsVoiceLetterNew(1, 3));
  EXPECT_STREQ(charaInfoRowText(voices, 1), "Battle cry");
  // Cancel closes the list only; the screen goes on.
  tap(padCancelMask, poll);
  EXPECT_EQ(charaInfoGetVoiceList(screen), nullptr);
  EXPECT_TRUE(MenuCharacterInfoMainWindowIsOpen(screen));
  MenuCharacterInfoMainWindowClose(screen);

  // Hero 2 has no voice unlocked: one placeholder row that plays nothing.
  Host::calls().clear();
  // The list is created straight from hero 2's roster record, without the character screen around
  // it, so the test calls its input function itself.
  WndObject* none = charaInfoVoiceListCreate(dbGetRosterRecord(1));
  ASSERT_NE(none, nullptr);
  ASSERT_EQ(charaInfoRowCount(none), 1);
  // Voice numbers start at 1 here, so id 0 marks a row with nothing to play.
  EXPECT_EQ(charaInfoRowId(none, 0), 0);
  EXPECT_STREQ(charaInfoRowText(none, 0), "No voices");
  pad_.setButtons(padDecideMask);
  frame([&] { EXPECT_FALSE(charaInfoVoiceListInput(none)); });
  pad_.setButtons(0);
  EXPECT_TRUE(Host::calls().empty());
  wndClose(none);
  // The host is a local variable of this test, so the pointer to it is withdrawn before the test
  // returns.
  charaInfoSetVoiceHost(nullptr);
}

TEST(CharaTransformPicture, OnlyHeroesOneToFiveWithoutTheBlockHaveOne) {
  struct Case {
    uint32_t flags;
    uint16_t id;
    bool expected;
  };
  // Tries both ends of the range, 1 and 5, and their neighbours 0 and 6; then id 1 without the
  // player flag, and id 2 with the block set.
  const Case cases[] = {{kCharaPlayer, 1, true}, {kCharaPlayer, 5, true}, {kCharaPlayer, 6, false},
                        {kCharaPlayer, 0, false}, {0, 1, false}, {kCharaPlayer | kCharaTransformBlocked, 2, false}};
  for (const Case& c : cases) {
    alignas(8) uint8_t record[1528] = {};
    auto* chara = reinterpret_cast<stChara*>(record);
    dbPutU32(chara, dbchara::kFlags, c.flags);
    dbPutU16(chara, dbchara::kId, c.id);
    EXPECT_EQ(dbCharaHasTransformPicture(chara), c.expected) << c.flags << " " << c.id;
  }
}

}  // namespace
