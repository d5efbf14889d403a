// The library host window and its play-data screen over a small save image: the sixteen rows with
// their live values and column, the play-time format guard, leaving with cancel, and the wheel coming
// back on the command that opened a screen (also one that could not open).

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../ui/common/MenuFixture.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "game/library/LibPlayData.h"
#include "game/library/LibraryMain.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiMenuCommand.h"

namespace {

class LibraryTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    strings(kDbStrMenu, {{189, "Time"}, {215, "Missions"}, {192, "Earned"}, {194, "Battles"}, {210, "Reactions"}});
    strings(kDbStrSystem, {{45, "%uh%02um%02us"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
    for (int32_t flag : {13, 14}) dbSetSystemFlag(flag, 1);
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
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    frame(step);
    pad_.setButtons(0);
    frame(step);
  }
  std::string row(int32_t n) {
    char text[kLibPlayDataRowText] = "untouched";
    libPlayDataFormatRow(n, text, sizeof text);
    return text;
  }
  WndInputFn savedInput_ = nullptr;
};

// The value column after the label and its position directive.
std::string value(const std::string& text) {
  const size_t at = text.find("@]");
  return at == std::string::npos ? "" : text.substr(at + 2);
}

TEST_F(LibraryTest, PlayDataRowsRightAlignTheirLiveValues) {
  for (int32_t n = 0; n < kLibPlayDataRows; ++n) {
    if (n == 0) continue;
    EXPECT_EQ(value(row(n)), std::string(20, ' ') + "0") << "row " << n << " with a zero counter";
  }
  EXPECT_EQ(row(7), "Battles#FontPos[248,@]" + std::string(20, ' ') + "0");
  uint8_t* image = dbGetSaveImage();
  dbImageSetU32(image, dbStatOffset(DbStat::BattleCount), UINT32_MAX);
  dbImageSetU64(image, dbStatOffset(DbStat::MoneyEarned), 18446744073709551615ull);
  dbAddStat(DbStat::PartyMarkCountA, 7);
  EXPECT_EQ(value(row(7)), std::string(11, ' ') + "4294967295") << "a saturated 32-bit counter";
  EXPECT_EQ(value(row(5)), " 18446744073709551615") << "a 64-bit total fills 20 of 21 columns";
  EXPECT_EQ(row(5).rfind("Earned", 0), 0u);
  EXPECT_EQ(value(row(15)), std::string(20, ' ') + "7");
  EXPECT_EQ(row(16), "untouched");
  EXPECT_EQ(row(-1), "untouched");
}

TEST_F(LibraryTest, ThePlayTimeFormatIsUsedOnlyWithThreeNumberConversions) {
  struct Case {
    const char* format;
    const char* expected;
  };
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
  EXPECT_EQ(value(row(0)).size(), 21u);
}

TEST_F(LibraryTest, PlayDataListsSixteenRowsFollowsTheCountersAndLeavesOnCancel) {
  WndObject* screen = MenuLibPlayDataMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  run(3, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  WndObject* list = libPlayDataGetList(screen);
  ASSERT_NE(list, nullptr);
  for (int32_t n = 0; n < kLibPlayDataRows; ++n) EXPECT_NE(libPlayDataGetRowText(list, n), nullptr) << n;
  EXPECT_EQ(libPlayDataGetRowText(list, kLibPlayDataRows), nullptr);
  dbAddStat(DbStat::BattleCount, 12);
  run(1, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  EXPECT_EQ(value(libPlayDataGetRowText(list, 7)), std::string(19, ' ') + "12");
  tap(padCancelMask, [&] { MenuLibPlayDataMainWindowIsOpen(screen); });
  EXPECT_FALSE(MenuLibPlayDataMainWindowIsOpen(screen));
  EXPECT_EQ(menutest::sounds().back(), 2);
  MenuLibPlayDataMainWindowClose(screen);
}

TEST_F(LibraryTest, ReturningFromAScreenPutsTheWheelOnItsCommand) {
  WndObject* lib = LibraryMainWindow();
  ASSERT_NE(lib, nullptr);
  bool open = true;
  auto poll = [&] {
    if (open) open = LibraryMainWindowIsOpen(lib);
  };
  run(30, poll);
  ASSERT_EQ(libraryMainGetState(lib), 3);
  ASSERT_NE(libraryMainGetWheel(lib), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 8) << "the first opening starts on the first command";
  // Down to play data, then decide.
  tap(kPadDown, poll);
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
  EXPECT_EQ(uiMenuCommandGetCurrent(libraryMainGetWheel(lib)), 13);

  // A screen that cannot open counts as one that closed at once.
  librarySetScreen(13, LibraryScreenOps{});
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
  EXPECT_FALSE(open);
  EXPECT_EQ(menutest::sounds().back(), 2);
  LibraryMainWindowClose(lib);
}

TEST_F(LibraryTest, ANullLibraryIsNeverOpen) {
  EXPECT_FALSE(LibraryMainWindowIsOpen(nullptr));
  EXPECT_EQ(LibraryMainWindowClose(nullptr), nullptr);
  EXPECT_FALSE(MenuLibPlayDataMainWindowIsOpen(nullptr));
}

}  // namespace
