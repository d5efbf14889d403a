// The dungeon list over a small database (open dungeons in two areas): its rows and plates by area
// and options, the empty list's text, the lent cursor animation; and the money and play-time plates
// that slide in from the screen edges, with the clock text built from a game pattern only when it is
// a plain three-number pattern.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DbWindowFixture.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiDungeonList.h"
#include "ui/common/UiPlayDataPlate.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"

namespace {

// These tests check the dungeon list window, the cursor animation lent to it, the two sliding
// plates and the clock formatter. SetUp writes the areas, dungeons and strings, binds them with
// finish(), and only then marks dungeons open. The window that the create call returns is an
// anchor: the list, background and name plates are further windows that appear over the next
// frames, so tests settle before measuring them. The cursor hooks report into g_cursor, which is
// reset for each test. PlayData reuses the same fixture for its strings and frames.
constexpr float kWidth = 400.0f, kHeight = 300.0f;

struct CursorLog {
  int created = 0, released = 0, updates = 0;
  float lastFps = 0.0f;
  std::vector<std::vector<float>> draws;  // x, y, alpha
};
CursorLog g_cursor;
// Only the address matters: the create hook hands it out and the release hook checks that it comes
// back.
int g_cursorToken = 0;

class DungeonList : public commontest::DbWindowTest {
 protected:
  void SetUp() override {
    DbWindowTest::SetUp();
    load(kDbArea, {qvtools::dbDraft(kDbArea), qvtools::dbDraft(kDbArea).set("id", 1),
                   qvtools::dbDraft(kDbArea).set("id", 2)});
    std::vector<qvtools::DbRecordDraft> dungeons{qvtools::dbDraft(kDbDungeon)};
    // The ids are out of order on purpose, so that a list sorted by id differs from the order in
    // the table. Dungeon 7 is in area 2 and is left closed below.
    for (const auto& [id, area] : std::vector<std::pair<int32_t, int32_t>>{{9, 1}, {3, 1}, {5, 1}, {4, 2}, {7, 2}})
      dungeons.push_back(qvtools::dbDraft(kDbDungeon).set("id", id).set("area", area));
    load(kDbDungeon, dungeons);
    strings(kDbStrMenu, {{187, "No dungeons"}});
    strings(kDbStrSystem, {{10, "G"}, {44, "Played"}, {45, "%uh %02um %02us"}, {46, "Money"}});
    finish();
    for (int32_t id : {9, 3, 5, 4}) ASSERT_TRUE(dbSetDungeonOpen(dbSearchDungeon(id), true)) << id;
    g_cursor = CursorLog();
  }
  void TearDown() override {
    // Empty hooks replace the test's lambdas before the base fixture goes down, so windows still
    // open at that point no longer call them.
    uiListCursorSetHooks({});
    DbWindowTest::TearDown();
  }
  // Null once the anchor has lost its block; rowIds() checks for that and returns an empty list.
  static DungeonListResource* block(const WndObject* w) { return static_cast<DungeonListResource*>(uiCommonData(w)); }
  static std::vector<int32_t> rowIds(const WndObject* w) {
    std::vector<int32_t> ids;
    const DungeonListResource* d = block(w);
    for (int32_t i = 0; d != nullptr && i < d->rowCount; ++i) ids.push_back(dbDungeonGetId(d->rows[i].dungeon));
    return ids;
  }
  static int32_t countWindows(const char* name) {
    int32_t n = 0;
    // One side is made a std::string so that the names are compared by their text and not by their
    // pointers.
    for (int32_t i = 0; i < wndCountWindows(); ++i) n += std::string(wndGetName(wndGetWindowAt(i))) == name;
    return n;
  }
  static std::string headText(const WndObject* w) {
    return w != nullptr && w->head.text != nullptr ? w->head.text : "";
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the list has opened and its visible rows carry plates.
  void settle(WndObject* anchor) {
    // The first frame creates the list, the loop waits until it has finished opening, and the last
    // two frames let the visible rows get their plates.
    frame();
    for (int i = 0; i < 60 && !wndIsSteady(uiDungeonListWindowGetList(anchor)); ++i) frame();
    frame();
    frame();
  }
};

TEST_F(DungeonList, RowsAreTheAreasOpenDungeonsByIdEachUnderItsPlate) {
  WndObject* w = uiDungeonListWindowCreate(dbSearchArea(1), 100, 50, kWidth, kHeight, 0, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(uiDungeonListWindowGetCount(w), 0) << "no list before the first tick";
  EXPECT_EQ(dbDungeonGetId(uiDungeonListWindowGetDungeon(w, nullptr)), 3) << "the first by id already";
  settle(w);
  EXPECT_EQ(rowIds(w), (std::vector<int32_t>{3, 5, 9})) << "7 is not open, 4 is elsewhere";
  EXPECT_EQ(countWindows("SimpleDungeonNameWindow"), 3);
  EXPECT_EQ(headText(uiDungeonListWindowGetBackground(w)), "");
  EXPECT_EQ(dbDungeonGetId(uiDungeonListWindowGetDungeon(w, nullptr)), 3);

  // The rows change within the call itself, which is why they are read without a frame. The plates
  // are windows and follow only after the next frames.
  uiDungeonListWindowSetArea(w, dbSearchArea(2));
  EXPECT_EQ(rowIds(w), (std::vector<int32_t>{4}));
  frame();
  frame();
  EXPECT_EQ(countWindows("SimpleDungeonNameWindow"), 1) << "rows past the new count lose their plates";
  uiDungeonListWindowSetArea(w, nullptr);
  EXPECT_EQ(rowIds(w), (std::vector<int32_t>{3, 4, 5, 9})) << "no area and no option: every open dungeon";

  // Closing the anchor must take the plates, the list and the background with it. The 60 frames
  // leave time for their closing transitions.
  uiDungeonListWindowClose(w);
  frames(60);
  EXPECT_EQ(countWindows("SimpleDungeonNameWindow"), 0);
  EXPECT_EQ(countWindows("DungeonListWindowList"), 0);
  EXPECT_EQ(countWindows("DungeonListWindowBG"), 0);
}

TEST_F(DungeonList, WithoutAnAreaOptionBitOneLeavesItEmptyWithTheMenuText) {
  // The same null area gives every open dungeon without this option; with it the list stays empty
  // until an area is set.
  WndObject* w = uiDungeonListWindowCreate(nullptr, 0, 0, kWidth, kHeight, kDungeonListNeedsArea, nullptr);
  EXPECT_EQ(uiDungeonListWindowGetDungeon(w, nullptr), nullptr);
  settle(w);
  EXPECT_EQ(uiDungeonListWindowGetCount(w), 0);
  EXPECT_EQ(uiDungeonListWindowGetDungeon(w, nullptr), nullptr);
  EXPECT_EQ(headText(uiDungeonListWindowGetBackground(w)), "No dungeons");
  const WndObject* list = uiDungeonListWindowGetList(w);
  EXPECT_NE(list->style & kWndStyleCursorHidden, 0u);
  EXPECT_NE(list->style & kWndStyleNoCursorPos, 0u);
  EXPECT_EQ(countWindows("SimpleDungeonNameWindow"), 0);

  // No frame runs after this call, so the rows, the background text and the cursor style all have
  // to be updated directly. The list window itself is kept, and the pointer taken above remains
  // usable.
  uiDungeonListWindowSetArea(w, dbSearchArea(1));
  EXPECT_EQ(uiDungeonListWindowGetCount(w), 3);
  EXPECT_EQ(headText(uiDungeonListWindowGetBackground(w)), "");
  EXPECT_EQ(list->style & kWndStyleCursorHidden, 0u);
}

TEST_F(DungeonList, TheListLeavesRoomForTheScrollBarAndTheOptionalColumn) {
  for (const uint32_t options : {0u, kDungeonListLeftColumn}) {
    WndObject* w = uiDungeonListWindowCreate(dbSearchArea(1), 10, 20, kWidth, kHeight, options, nullptr);
    settle(w);
    const WndObject* bg = uiDungeonListWindowGetBackground(w);
    WndRect r{};
    ASSERT_TRUE(wndGetRect(uiDungeonListWindowGetList(w), &r));
    // The column shifts the left edge by 36 and takes the same amount from the width; the scroll
    // bar takes 10 more. With the column the list is 46 narrower than the background's client
    // area.
    const float column = options != 0 ? 36.0f : 0.0f;
    EXPECT_FLOAT_EQ(r.x0, wndGetClientX(bg) + column) << options;
    EXPECT_FLOAT_EQ(r.x1 - r.x0, wndGetClientW(bg) - 10.0f - column) << options;
    uiDungeonListWindowClose(w);
    // The old windows are gone before the next pass creates its own list.
    frames(60);
  }
}

TEST_F(DungeonList, TheLentCursorAnimationRunsWhileTheListTakesInput) {
  UiListCursorHooks hooks;
  hooks.create = []() -> void* {
    ++g_cursor.created;
    return &g_cursorToken;
  };
  hooks.update = [](void*, float fps) {
    ++g_cursor.updates;
    g_cursor.lastFps = fps;
  };
  hooks.draw = [](void*, float x, float y, float a) { g_cursor.draws.push_back({x, y, a}); };
  // A foreign pointer adds 100, so the final count of 1 proves both a single release and the right
  // object.
  hooks.release = [](void* c) { g_cursor.released += c == &g_cursorToken ? 1 : 100; };
  uiListCursorSetHooks(hooks);
  // frame() passes 60 to the window system, so an update hook that receives 30 must have got the
  // measured rate.
  menutest::rate() = 30.0f;
  WndObject* w = uiDungeonListWindowCreate(dbSearchArea(1), 100, 50, kWidth, kHeight, kDungeonListKeepCursorPos,
                                           nullptr);
  settle(w);
  EXPECT_EQ(g_cursor.created, 1);
  EXPECT_GT(g_cursor.updates, 3);
  EXPECT_FLOAT_EQ(g_cursor.lastFps, 30.0f);
  EXPECT_TRUE(g_cursor.draws.empty()) << "no input taken, no cursor";
  // The input call falls between the tick and the update. It marks the list as taking input for
  // this frame, and exactly one cursor is drawn as a result; the frames in settle() made no such
  // call.
  frame([&] { uiDungeonListWindowInput(w); });
  ASSERT_EQ(g_cursor.draws.size(), 1u);
  float x = 0, y = 0;
  wndListGetCursorPos(uiDungeonListWindowGetList(w), &x, &y);
  EXPECT_FLOAT_EQ(g_cursor.draws[0][0], x - 24.0f);
  EXPECT_FLOAT_EQ(g_cursor.draws[0][1], y + 22.0f);
  EXPECT_FLOAT_EQ(g_cursor.draws[0][2], wndGetAlpha(uiDungeonListWindowGetList(w)));
  uiDungeonListWindowClose(w);
  frames(30);
  EXPECT_EQ(g_cursor.released, 1);
}

// Derived only to use the strings, the money and the frame helpers of the dungeon fixture under a
// separate suite name.
class PlayData : public DungeonList {};

TEST_F(PlayData, PlatesSlideInFromTheirEdgesAndOutAgain) {
  struct Case {
    WndObject* (*create)();
    int32_t (*close)(WndObject*);
    float from, to, y;
  };
  for (const Case& k : {Case{uiPlayDataMoneyCreate, uiPlayDataMoneyClose, -300.0f, 33.0f, 512.0f},
                        Case{uiPlayDataTimeCreate, uiPlayDataTimeClose, 1010.0f, 735.0f, 9.0f}}) {
    WndObject* w = k.create();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(uiPlayDataGetPlate(w)->x, k.from);
    frame();
    // The money plate covers 333 units, so its first step is 333 / 4.5 = 74 and it stands at -226.
    // The time plate moves the other way, from 1010 to about 948.9.
    EXPECT_FLOAT_EQ(uiPlayDataGetPlate(w)->x, k.from + (k.to - k.from) / 4.5f) << "eases a 4.5th of the way";
    frames(120);
    const PlayDataPlate* p = uiPlayDataGetPlate(w);
    // The easing closes in on its target step by step, so the end position is compared with a
    // tolerance.
    EXPECT_NEAR(p->x, k.to, 0.01f);
    EXPECT_FLOAT_EQ(p->progress, 1.0f);
    float x = 0, y = 0;
    wndGetPos(w, &x, &y);
    EXPECT_FLOAT_EQ(y, k.y);
    EXPECT_EQ(k.close(w), 0);
    // Copied, because the plate's own x moves on with each frame.
    float last = p->x;
    for (int i = 0; i < 8; ++i) {
      frame();
      ASSERT_TRUE(wndIsAlive(w));
      // Distances are compared without their sign, so one check serves the plate leaving to the
      // left and the one leaving to the right.
      EXPECT_GT(std::abs(uiPlayDataGetPlate(w)->x - k.to), std::abs(last - k.to)) << "moves back out";
      last = uiPlayDataGetPlate(w)->x;
    }
    // With the 8 frames above this makes 13, past the 10 that the fade needs.
    frames(5);
    EXPECT_FALSE(wndIsAlive(w)) << "gone once faded out (10 frames)";
  }
}

TEST_F(PlayData, TheMoneyPlateShowsItsTextOverAFadingBand) {
  dbAddMoney(1234);
  WndObject* w = uiPlayDataMoneyCreate();
  frames(40);
  char text[256];
  ASSERT_TRUE(uiPlayDataMoneyCompose(text, sizeof text));
  // The line joins string 46, the amount padded on the left, and string 10 as the unit.
  EXPECT_STREQ(text, "#FontColor[7]#FontPos[0,0]Money       1234 G");
  // Earlier frames stay in the record, so it is emptied and a single draw pass is made.
  drawn().clear();
  wndDrawAll(60.0f);
  const spritetest::Drawn* band = nullptr;
  for (const spritetest::Drawn& d : drawn()) {
    // The band is the quad without a texture; text and sprites do not match. If there are several,
    // the last one drawn is kept.
    if (!d.isSprite && d.texture == nullptr && d.v.size() == 4) band = &d;
  }
  ASSERT_NE(band, nullptr);
  const float x = uiPlayDataGetPlate(w)->x;
  EXPECT_FLOAT_EQ(band->v[0].x, x - 33.0f);
  EXPECT_FLOAT_EQ(band->v[0].y, 513.0f);
  EXPECT_FLOAT_EQ(band->v[1].x, x + 247.0f);
  // The lower right corner lies one unit further left than the upper right one, so the right edge
  // slants.
  EXPECT_FLOAT_EQ(band->v[2].x, x + 246.0f);
  EXPECT_FLOAT_EQ(band->v[2].y, 534.0f);
  EXPECT_FLOAT_EQ(band->v[0].a, 0.75f);
  // The alpha falls towards the right: 0.75 on the upper left, 0.225 on the upper right and 0.3 on
  // the lower right.
  EXPECT_FLOAT_EQ(band->v[1].a, 0.75f * 0.3f);
  EXPECT_FLOAT_EQ(band->v[2].a, 0.75f * 0.4f);
  EXPECT_FLOAT_EQ(band->v[0].r, 60.0f / 255.0f);
}

TEST_F(PlayData, TheTimePlateUsesTheGamePatternForBothClocks) {
  char text[256];
  ASSERT_TRUE(uiPlayDataTimeCompose(text, sizeof text));
  const std::string s = text;
  // A search from position 0 tests for a prefix. The expected text stops before the last digit of
  // the seconds, so a clock that has advanced by a few seconds still matches.
  EXPECT_EQ(s.rfind("#FontColor[7]#FontPos[0,0]Played#FontPos[117,0]0h 00m 0", 0), 0u) << s;
  EXPECT_NE(s.find("#FontPos[117,19]0h 00m 0"), std::string::npos) << s;
}

TEST(PlayClock, OnlyAPlainThreeNumberPatternIsUsed) {
  struct Case {
    const char* pattern;
    const char* want;
  };
  // The pattern is text from a game file used as a printf format for three integers. A string
  // conversion would read a number as a pointer, %n would write through one, and a star or a
  // fourth number would take an argument that was not passed. Such patterns give the fixed form,
  // while flags, widths, doubled percent signs and signed conversions are kept: %-3u turns 12 into
  // "12 " and %3u turns 3 into "  3".
  const Case cases[] = {
      {"%u:%02u:%02u", "12:03:09"},
      {"%uh %02dm %02is", "12h 03m 09s"},
      {"%-3u|%3u|%u", "12 |  3|9"},
      {"100%% %u:%u:%u", "100% 12:3:9"},
      {"%s:%02u:%02u", "12:03:09"},        // a string conversion: the fixed form
      {"%u:%02u", "12:03:09"},             // two numbers
      {"%u:%u:%u:%u", "12:03:09"},         // four
      {"%lu:%02u:%02u", "12:03:09"},       // a length modifier
      {"%*u:%02u:%02u", "12:03:09"},       // a width from the arguments
      {"%n%u:%u:%u", "12:03:09"},
      {"%u:%u:%u%", "12:03:09"},           // a lone percent at the end
      {"", "12:03:09"},
      {nullptr, "12:03:09"},
  };
  for (const Case& k : cases) {
    char out[64];
    uiFormatClock(out, sizeof out, k.pattern, 12, 3, 9);
    EXPECT_STREQ(out, k.want) << (k.pattern != nullptr ? k.pattern : "(null)");
  }
  // Six bytes hold five characters and the closing zero, so "12:03:09" ends after the minutes.
  char small[6];
  uiFormatClock(small, sizeof small, "%u:%02u:%02u", 12, 3, 9);
  EXPECT_STREQ(small, "12:03") << "cut to the buffer";
}

}  // namespace
