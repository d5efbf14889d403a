// The mission board's order pop-up (geometry by the number of offered orders, the order in force
// marked and under the cursor, the cursor bar, the caption going with the list) and the mission order
// over a small mission table with a live save image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbWindowFixture.h"
#include "LogCapture.h"
#include "database/state/DbMissions.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiMissionSortList.h"
#include "ui/pass/WndList.h"

namespace {

using qvtools::dbDraft;

// Checks the pop-up that picks a mission order and the sort that applies one. The fixture loads
// seven missions and the menu texts; its helpers open a list or sort a fixed set of ids and hand
// back the resulting ids. The window tests run frames after closing a list, so that it and its
// caption can finish, and then count the windows left. The sort tests first set what the rank
// depends on: the active mission, the state flags or the order value hook.
class MissionSort : public commontest::DbWindowTest {
 protected:
  void SetUp() override {
    DbWindowTest::SetUp();
    // id, category, time limit (-1 none)
    struct M {
      int32_t id, category, limit;
    };
    std::vector<qvtools::DbRecordDraft> missions;
    for (const M m : {M{2, 3, 5}, M{3, 1, -1}, M{4, 9, 99}, M{5, 2, 1}, M{6, 1, 5}, M{7, 4, -1}, M{8, 2, 0}})
      missions.push_back(dbDraft(kDbMission).set("id", m.id).set("category", m.category).set("timeLimit", m.limit));
    load(kDbMission, missions);
    std::vector<std::pair<int32_t, std::string>> texts = {{386, "Order"}};
    for (int32_t t = 1; t <= 9; ++t) texts.push_back({401 + t, "T" + std::to_string(t)});
    strings(kDbStrMenu, texts);
    finish();
  }
  // The hooks live in the UI code and not in the fixture, so an order value set by one test would
  // still rank missions in the next.
  void TearDown() override {
    uiMissionOrderSetHooks({});
    DbWindowTest::TearDown();
  }
  static MissionSortResource* block(const WndObject* list) {
    return static_cast<MissionSortResource*>(uiCommonData(list));
  }
  // Order i + 1 sits in row i, so a row index plus one is the order shown there. Menu texts exist
  // for orders 1 to 9 only.
  static WndObject* create(int32_t current, int32_t count) {
    MissionSortRequest request;
    request.current = current;
    request.count = count;
    for (int32_t i = 0; i < count; ++i) request.types[i] = 1 + i;
    return uiMissionSortListCreate(&request);
  }
  static std::vector<const stMission*> records(const std::vector<int32_t>& ids) {
    std::vector<const stMission*> out;
    for (int32_t id : ids) out.push_back(dbSearchMission(id));
    return out;
  }
  static std::vector<int32_t> ids(const std::vector<const stMission*>& missions) {
    std::vector<int32_t> out;
    for (const stMission* m : missions) out.push_back(dbMissionGetId(m));
    return out;
  }
  // The ids go in scrambled, so a sort that leaves the array as it was matches no expected result.
  static std::vector<int32_t> sorted(int32_t type) {
    auto m = records({8, 3, 7, 2, 6, 5, 4});
    uiMissionListSort(type, m.data(), static_cast<int32_t>(m.size()));
    return ids(m);
  }
  // Overwrites the whole first word of the mission's state, so bits that should stay must be
  // passed again.
  static void setFlags(int32_t id, uint32_t flags) {
    uint8_t* s = dbGetMissionState(id);
    ASSERT_NE(s, nullptr) << id;
    dbPutU32(s, 0, flags);
  }
};

TEST_F(MissionSort, TheListIsSizedByTheOfferedOrdersAndStartsOnTheOrderInForce) {
  struct Case {
    int32_t count, current;
    float top, bottom;
    int32_t cursor;
  };
  // The window is centred on y 286 and takes 32 pixels for each visible row plus 40: nine rows
  // give 9 x 32 + 40 = 328, from 122 to 450. Twelve orders stop at ten rows, 360 high. Order 42 is
  // not offered, so the cursor falls back to row 0.
  for (const Case c : {Case{9, 5, 122.0f, 450.0f, 4}, Case{12, 42, 106.0f, 466.0f, 0}, Case{1, 1, 250.0f, 322.0f, 0}}) {
    WndObject* list = create(c.current, c.count);
    ASSERT_NE(list, nullptr);
    WndRect r{};
    ASSERT_TRUE(wndGetRect(list, &r));
    EXPECT_FLOAT_EQ(r.x0, 357.0f);
    EXPECT_FLOAT_EQ(r.x1, 603.0f);
    EXPECT_FLOAT_EQ(r.y0, c.top) << c.count;
    EXPECT_FLOAT_EQ(r.y1, c.bottom) << c.count;
    EXPECT_EQ(block(list)->visibleRowCount, std::min(c.count, 10));
    EXPECT_EQ(wndCountLines(list, nullptr), c.count);
    EXPECT_EQ(uiMissionSortListGetIndex(list), c.cursor) << c.count;
    EXPECT_EQ(uiMissionSortListGetCurrent(list), c.cursor + 1) << c.count;
    uiMissionSortListClose(list);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(wndCountWindows(), 0) << "the caption goes with the list";
  }

  WndObject* list = create(5, 9);
  // An order that is not offered gives 0, the same answer as the first row, so the result alone
  // cannot tell the two apart.
  EXPECT_EQ(uiMissionSortListFind(list, 7), 6);
  EXPECT_EQ(uiMissionSortListFind(list, 42), 0);
  const std::string rows = composed(list);
  // Row i is written at y 12 + 32 x i, so T5 lands at 140 and T9 at 268. Colour 14 instead of 7
  // marks the order in force.
  EXPECT_NE(rows.find("#FontPos[4,12]#FontColor[7]T1"), std::string::npos) << rows;
  EXPECT_NE(rows.find("#FontPos[4,140]#FontColor[14]T5"), std::string::npos) << "the order in force";
  EXPECT_NE(rows.find("#FontPos[4,268]#FontColor[7]T9"), std::string::npos);
  EXPECT_NE(composed(block(list)->header).find("#FontPos[16,1]Order"), std::string::npos);
  EXPECT_STREQ(uiMissionSortTypeText(42), "T1");
  EXPECT_STREQ(uiMissionSortTypeText(9), "T9");

  EXPECT_EQ(uiMissionSortListCreate(nullptr), nullptr);
  EXPECT_EQ(uiMissionSortListGetCurrent(nullptr), 0);
  EXPECT_EQ(uiMissionSortListGetIndex(nullptr), 0);
  EXPECT_EQ(uiMissionSortListFind(nullptr, 1), 0);
  EXPECT_FALSE(uiMissionSortListInput(nullptr));
  EXPECT_EQ(uiMissionSortListClose(nullptr), nullptr);
  WndObject* empty = create(1, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(uiMissionSortListGetCurrent(empty), 0);
  EXPECT_EQ(uiMissionSortListGetIndex(empty), 0);
}

TEST_F(MissionSort, TheCursorBarSitsOnTheCursorRowAndLeavesRoomForTheScrollBar) {
  struct Case {
    int32_t count;
    float top, width;
  };
  // Order 3 is row 2, hence two row heights in the expected top. Twelve orders exceed the ten
  // visible rows, so the bar gives up 10 of its 246 pixels.
  for (const Case c : {Case{9, 122.0f + 16 + 16 + 32 * 2, 246.0f}, Case{12, 106.0f + 16 + 16 + 32 * 2, 236.0f}}) {
    WndObject* list = create(3, c.count);
    for (int i = 0; i < 30; ++i) frame([&] { uiMissionSortListInput(list); });
    // The frames before this let the window settle; clearing here leaves the sprites of a single
    // frame to count.
    drawn().clear();
    frame([&] { uiMissionSortListInput(list); });
    std::vector<spritetest::Drawn> pieces;
    for (int32_t n : {500, 501, 502})
      for (const spritetest::Drawn& d : of(n)) pieces.push_back(d);
    ASSERT_EQ(pieces.size(), 3u) << c.count;
    EXPECT_FLOAT_EQ(pieces[0].left(), 357.0f);
    EXPECT_FLOAT_EQ(pieces[2].right() - pieces[0].left(), c.width) << c.count;
    EXPECT_FLOAT_EQ(pieces[0].top(), c.top) << c.count;
    wndDestroy(list);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(wndCountWindows(), 0) << "the caption closes after the list";
  }
}

TEST_F(MissionSort, TheCaptionClosesWhenTheListStartsClosingAndNarrowsInEnglish) {
  const int32_t language = kernelGetLanguage();
  kernelSetLanguage(1);
  WndObject* list = create(1, 3);
  WndObject* caption = block(list)->header;
  composed(caption);
  float w = 0.0f, h = 0.0f;
  ASSERT_TRUE(wndGetFontCell(caption, &w, &h));
  EXPECT_FLOAT_EQ(w, 15.0f);
  EXPECT_FLOAT_EQ(h, 22.0f);
  kernelSetLanguage(language);

  uiMissionSortListClose(list);
  EXPECT_TRUE(wndTestState(caption, kWndStateClosing) != 0) << "closing with the list";
  EXPECT_EQ(wndGetUserData(caption), nullptr);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0);

  // The caption destroyed first: the list does not reach for it later.
  list = create(1, 3);
  // Destroying the caption has to clear the list's pointer to it, or closing the list would touch
  // a dead window.
  wndDestroy(block(list)->header);
  EXPECT_EQ(block(list)->header, nullptr);
  uiMissionSortListClose(list);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0);
}

TEST_F(MissionSort, EachOrderRanksTheMissionsAndTheActiveOneLeads) {
  // By id alone mission 5 would stand fourth. It leads each expected list because being active
  // outranks the order itself.
  ASSERT_TRUE(dbTakeMission(5));
  struct Case {
    int32_t type;
    std::vector<int32_t> want;
  };
  // Categories: 3 and 6 are 1; 5 and 8 are 2; 2 is 3; 7 is 4; 4 has 9.
  // Time left: 8 none, 2 and 6 five, 4 ninety-nine, 3 and 7 unlimited.
  const Case cases[] = {
      {1, {5, 2, 3, 4, 6, 7, 8}},  {99, {5, 2, 3, 4, 6, 7, 8}}, {6, {5, 3, 6, 8, 2, 7, 4}},
      {7, {5, 8, 3, 6, 2, 7, 4}},  {8, {5, 2, 3, 6, 8, 7, 4}},  {9, {5, 7, 3, 6, 8, 2, 4}},
      {2, {5, 8, 2, 6, 3, 4, 7}},
  };
  // Orders 6 to 9 bring category 1, 2, 3 or 4 to the front and keep the rest ascending, with ids
  // settling ties: order 8 gives 2 (category 3), then 3 and 6, then 8, 7 and 4. In order 2 a limit
  // of 99 ties with no limit, so 3, 4 and 7 go by id.
  for (const Case& c : cases) EXPECT_EQ(sorted(c.type), c.want) << c.type;

  setFlags(7, 0x1);
  setFlags(3, 0x1 | 0x2);
  setFlags(2, 0x20);
  setFlags(6, 0x20 | 0x1);
  // Order 4 looks at bit 0x1 and order 5 at bit 0x20. Mission 6 has both, so it is in the leading
  // group of one and in the trailing group of the other.
  EXPECT_EQ(sorted(4), (std::vector<int32_t>{5, 3, 6, 7, 2, 4, 8})) << "new marks first";
  EXPECT_EQ(sorted(5), (std::vector<int32_t>{5, 3, 4, 7, 8, 2, 6})) << "cleared ones last";
}

TEST_F(MissionSort, OrderValuesAreWeighedIn64BitsAndWithoutThemIdsDecide) {
  ASSERT_TRUE(dbTakeMission(5));
  {
    qvtest::LogCapture log;
    EXPECT_EQ(sorted(3), (std::vector<int32_t>{5, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(sorted(3), (std::vector<int32_t>{5, 2, 3, 4, 6, 7, 8}));
    EXPECT_EQ(log.count(qv::LogLevel::Warn), 1u) << "said once";
  }
  // Large enough that value x 1,000 plus the active mission's lead would wrap 32 bits.
  UiMissionOrderHooks hooks;
  // 2147483 x 1,000 is 2,147,483,000, only 647 below the 32-bit limit. Missions 4 and 5 share this
  // value, so 5 can come first only through its lead as the active one.
  hooks.orderValue = [](const stMission* m) {
    switch (dbMissionGetId(m)) {
      case 4: case 5: return 2147483;
      case 2: case 7: return 10;
      case 3: return -4;
      default: return 0;
    }
  };
  uiMissionOrderSetHooks(hooks);
  EXPECT_EQ(sorted(3), (std::vector<int32_t>{5, 4, 2, 7, 6, 8, 3}));
  EXPECT_GT(uiMissionSortKey(3, dbSearchMission(5)), int64_t{INT32_MAX});

  // Null records go last; more than 1,024 records and null arrays are left alone.
  std::vector<const stMission*> holes = {nullptr, dbSearchMission(8), dbSearchMission(2)};
  uiMissionListSort(1, holes.data(), 3);
  EXPECT_EQ(holes, (std::vector<const stMission*>{dbSearchMission(2), dbSearchMission(8), nullptr}));
  // Mission 2 at the end would move to the front if the sort ran, so an unchanged array proves
  // that the oversized call did nothing.
  std::vector<const stMission*> many(1025, dbSearchMission(8));
  many.back() = dbSearchMission(2);
  const auto before = many;
  uiMissionListSort(1, many.data(), static_cast<int32_t>(many.size()));
  EXPECT_EQ(many, before);
  uiMissionListSort(1, nullptr, 3);
}

}  // namespace
