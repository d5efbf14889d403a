// The sort pop-up (opening and fade-in by frame rate, rows added later, finding and reading the
// current order, the option limit, row texts copied as they stand) and the sort orders over records of
// a small database with inventory new marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "GstWriter.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "database/state/DbState.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSortList.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// The pop-up tests run simulated frames and look into the list's data block, while the order tests
// sort arrays of record pointers taken from tables built in memory. One fixture serves both: it
// brings up memory, windows, pad and database, binds the tables, and undoes it all afterwards.
// This rate is the state they share, since the frame rate source returns it and frame() hands it
// to the pad, update and draw calls. A test therefore changes speed with one assignment, and SetUp
// puts 60 back for the next.
float g_sortListRate = 60.0f;
float sortListFrameRate() { return g_sortListRate; }

class SortFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mouseState() = MouseState();
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    std::vector<qvtools::DbRecordDraft> items, skills, areas, dungeons;
    // The same seven ids go into all four tables, so one list of ids can drive every sort order.
    // The gaps keep an id from being mistaken for a row index, and 0 is a real record here, not an
    // empty mark.
    for (int32_t id : {0, 3, 5, 7, 9, 11, 13}) {
      items.push_back(qvtools::dbDraft(kDbItem).set("id", id).set("stackMax", 99).set("price", 10 * id));
      skills.push_back(qvtools::dbDraft(kDbSkill).set("id", id));
      areas.push_back(qvtools::dbDraft(kDbArea).set("id", id));
      dungeons.push_back(qvtools::dbDraft(kDbDungeon).set("id", id));
    }
    load(kDbItem, items);
    load(kDbSkill, skills);
    load(kDbArea, areas);
    load(kDbDungeon, dungeons);
    // These are the texts the row test expects back: menu 387 for types 1 and 12, menu 399 for 26
    // and 27, system 22 for 21.
    strings(kDbStrMenu, {{386, "Order"}, {387, "By number"}, {399, "New %s first %d"}});
    strings(kDbStrSystem, {{22, "100%% done"}});
    set_.finish();
    dbTablesBind(&set_);
    g_sortListRate = 60.0f;
    frameRateSetSource(sortListFrameRate);
  }
  // The frame rate source and the bound table set are global pointers, so both are cleared before
  // the fixture goes. Windows are destroyed while the window system still exists, and the system
  // is reset by hand because as a plain member it would outlive the memory release at the end.
  void TearDown() override {
    frameRateSetSource(nullptr);
    wndDestroyAll();
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    system_.reset();
    mlMemory::Release();
  }

  // The record bytes are stored in tables_ first and the set is given a pointer into that stored
  // copy, not into a temporary.
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  void strings(int32_t file, const std::vector<std::pair<int32_t, std::string>>& texts) {
    qvtools::GstDocument doc;
    for (const auto& [id, text] : texts) doc.entries.push_back({"s" + std::to_string(id), id, text});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, tables_.back().data(), tables_.back().size()));
  }
  // One simulated frame in fixed order: pad, tick, update, draw. Rows added to a list become
  // window lines in here, so tests call it between adding and counting.
  void frame() {
    padUpdateAll(g_sortListRate, 0);
    wndTickAll();
    wndUpdateAll(g_sortListRate);
    wndDrawAll(g_sortListRate);
  }
  // Read-only view of the list's own state, used where a test needs the open state, the alpha or
  // the inner list window.
  static const SortListData* block(const WndObject* list) {
    return static_cast<const SortListData*>(uiCommonData(list));
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  // Owns the bytes whose addresses were passed to set_. When the outer vector grows, the inner
  // vectors are moved and keep their heap buffers, so addresses handed out earlier stay valid.
  // Being declared before set_, it is also destroyed after it.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

using SortList = SortFixture;
using SortOrders = SortFixture;

// The fade runs by time, not by frame: 0.4 a frame at 30 and 0.2 a frame at 60 both make 12 a
// second. At 30 the third step would give 1.2 and is held at 1.0.
TEST_F(SortList, AtThirtyFramesASecondTheRowsReachFullAlphaInThreeFrames) {
  for (float rate : {30.0f, 60.0f}) {
    g_sortListRate = rate;
    WndObject* list = uiSortListCreate(480, 272, 0);
    ASSERT_NE(list, nullptr);
    uiSortListAdd(list, kSortItemId, 12);
    int frames = 0;
    // Counts the frames before the fade begins, during which the list must not report ready. The
    // limit of 200 turns a list that never opens into a failure instead of an endless loop.
    while (block(list)->openState < kSortListFadingIn && frames < 200) {
      EXPECT_FALSE(uiSortListIsReady(list));
      frame();
      ++frames;
    }
    ASSERT_LT(frames, 200);
    EXPECT_TRUE(uiSortListIsReady(list)) << "one option is enough";
    // The first sample is taken without another frame, because alpha already has its first step
    // when the fading state is seen. At 30 that gives 0.4, and two more frames give 0.8 and 1.0.
    std::vector<float> alphas{block(list)->alpha};
    while (block(list)->openState != kSortListShown && alphas.size() < 10) {
      frame();
      alphas.push_back(block(list)->alpha);
    }
    const std::vector<float> want = rate == 30.0f ? std::vector<float>{0.4f, 0.8f, 1.0f}
                                                  : std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    ASSERT_EQ(alphas.size(), want.size()) << rate;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(alphas[i], want[i], 1e-5f) << rate << " frame " << i;
    EXPECT_FLOAT_EQ(wndGetAlpha(block(list)->listWindow), 1.0f);
    EXPECT_EQ(uiSortListClose(list), nullptr);
    // Closing needs frames to finish. The count must be back at zero before the second rate
    // starts, or its own check would include leftovers.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(wndCountWindows(), 0) << "closing takes the list window and the block with it";
  }
}

// Adding only records an option; the window lines are written by a later frame, which is why the
// line count is 0 before the first one.
TEST_F(SortList, RowsAddedLaterShowOnTheNextTickAndFindSelectsTheMatchingOrTheFirstRow) {
  WndObject* list = uiSortListCreate(480, 272, 0);
  uiSortListAdd(list, kSortItemId, 12);
  uiSortListAdd(list, kSortItemNewFirst, 26);
  WndObject* rows = block(list)->listWindow;
  EXPECT_EQ(wndCountLines(rows, nullptr), 0);
  frame();
  EXPECT_EQ(wndCountLines(rows, nullptr), 2);
  // Ten more calls make twelve in all, so the last two, with 10 and 11, meet a full list and
  // change nothing.
  for (uint32_t i = 2; i < 12; ++i) uiSortListAdd(list, 28, static_cast<int32_t>(i));
  EXPECT_EQ(block(list)->optionCount, kSortListMaxOptions) << "the eleventh option is ignored";
  frame();
  EXPECT_EQ(wndCountLines(rows, nullptr), 10);

  struct Case {
    int32_t find, wantType, wantIndex;
  };
  // Type 99 is not in the list and falls back to row 0. Type 28 fills rows 2 to 9, and the first
  // of them is chosen.
  for (const Case& c : {Case{26, 26, 1}, Case{12, 12, 0}, Case{99, 12, 0}, Case{28, 28, 2}}) {
    uiSortListFind(list, c.find);
    frame();
    int32_t index = -1;
    EXPECT_EQ(uiSortListGetCurrent(list, &index), c.wantType) << c.find;
    EXPECT_EQ(index, c.wantIndex) << c.find;
  }
  int32_t index = -1;
  // With no list the index is still written: it goes from -1 to 0 and the returned type is 0.
  EXPECT_EQ(uiSortListGetCurrent(nullptr, &index), 0);
  EXPECT_EQ(index, 0);
  uiSortListAdd(nullptr, 12, 12);
  EXPECT_FALSE(uiSortListIsReady(nullptr));
  EXPECT_FALSE(uiSortListInput(nullptr));
  EXPECT_EQ(uiSortListClose(nullptr), nullptr);
}

// The row text is appended to what the buffer already holds, here a position tag, and a type
// without a text (4 and 8) leaves the buffer unchanged.
TEST_F(SortList, RowTextsAreCopiedAsTheyStand) {
  struct Case {
    int32_t type;
    const char* want;
  };
  // A percent sign in a string table is written "%%"; anything else is text, never a format.
  for (const Case& c : {Case{12, "By number"}, Case{1, "By number"}, Case{26, "New %s first %d"},
                        Case{27, "New %s first %d"}, Case{21, "100% done"}, Case{4, ""}, Case{8, ""}}) {
    SortListOption option{};
    option.sortType = c.type;
    char buf[64] = "#FontPos[0,0]";
    uiSortListComposeRow(buf, sizeof buf, &option);
    EXPECT_EQ(std::string(buf), std::string("#FontPos[0,0]") + c.want) << c.type;
  }
  SortListOption option{};
  option.sortType = 26;
  // The size counts the whole buffer: 2 characters already there, 5 added and the terminator make
  // 8. The cut may fall inside "%s", since the text is never read as a format.
  char small[8] = "ab";
  uiSortListComposeRow(small, sizeof small, &option);
  EXPECT_STREQ(small, "abNew %") << "cut to the buffer";
}

// Two keys decide the order: the new mark first, then the id. Items 5 and 9 keep their marks and
// lead; 11 lost its mark and takes its place by id among the rest.
TEST_F(SortOrders, NewMarkedItemsComeFirstEachGroupByAscendingId) {
  ASSERT_TRUE(dbAddItem(9, 1, true));
  ASSERT_TRUE(dbAddItem(5, 1, true));
  ASSERT_TRUE(dbAddItem(11, 1, true));
  ASSERT_TRUE(dbClearItemNewMark(11));  // held, but seen
  auto ids = [](const std::vector<const stItem*>& items) {
    std::vector<int32_t> out;
    for (const stItem* i : items) out.push_back(dbItemGetId(i));
    return out;
  };
  const std::vector<int32_t> order = {13, 9, 3, 11, 5, 7, 0};
  std::vector<const stItem*> items;
  for (int32_t id : order) items.push_back(dbSearchItem(id));

  std::vector<const stItem*> sorted = items;
  // The last argument is the index of the last element, not the count: 6 for these seven items.
  uiSortOrderItem(kSortItemNewFirst, sorted.data(), static_cast<int32_t>(sorted.size()) - 1);
  EXPECT_EQ(ids(sorted), (std::vector<int32_t>{5, 9, 0, 3, 7, 11, 13}));
  for (int32_t type : {kSortItemId, kSortItemId13, kSortItemId14}) {
    sorted = items;
    uiSortOrderItem(type, sorted.data(), static_cast<int32_t>(sorted.size()) - 1);
    EXPECT_EQ(ids(sorted), (std::vector<int32_t>{0, 3, 5, 7, 9, 11, 13})) << type;
  }
  // The shop's new stock, not the bag's marks: nothing listed, then 3 and 13 new and 7 listed but seen.
  sorted = items;
  uiSortOrderItem(kSortItemShopNewFirst, sorted.data(), static_cast<int32_t>(sorted.size()) - 1);
  EXPECT_EQ(ids(sorted), (std::vector<int32_t>{0, 3, 5, 7, 9, 11, 13}));
  // Listing 13 before 3 shows that the result follows the id and not the order of listing.
  for (int32_t id : {13, 3, 7}) ASSERT_TRUE(dbSetShopItem(id, true)) << id;
  ASSERT_TRUE(dbClearShopItemNewMark(7));
  sorted = items;
  uiSortOrderItem(kSortItemShopNewFirst, sorted.data(), static_cast<int32_t>(sorted.size()) - 1);
  EXPECT_EQ(ids(sorted), (std::vector<int32_t>{3, 13, 0, 5, 7, 9, 11}));
  // Item 3 has the smaller id and is new in the shop, yet 9 comes first, so this comparison goes
  // by the bag's marks. A null on the right is never preceded.
  EXPECT_TRUE(uiSortLessItemNew(dbSearchItem(9), dbSearchItem(3)));
  EXPECT_FALSE(uiSortLessItemNew(dbSearchItem(9), nullptr));
}

TEST_F(SortOrders, EachDispatcherSortsOnlyItsOwnTypeAndNullsDoNotCrash) {
  const std::vector<int32_t> order = {11, 3, 13, 0, 9, 5, 7};
  std::vector<const stArea*> areas;
  std::vector<const stDungeon*> dungeons;
  std::vector<const stSkill*> skills;
  std::vector<UiSkillPair> pairs;
  std::vector<const stItem*> items;
  for (int32_t id : order) {
    areas.push_back(dbSearchArea(id));
    dungeons.push_back(dbSearchDungeon(id));
    skills.push_back(dbSearchSkill(id));
    // The value is derived from the id, 111 for skill 11, so a pair split during sorting would
    // show up at once.
    pairs.push_back(UiSkillPair{100 + id, dbSearchSkill(id)});
    items.push_back(dbSearchItem(id));
  }
  const int32_t last = static_cast<int32_t>(order.size()) - 1;
  const std::vector<int32_t> ascending = {0, 3, 5, 7, 9, 11, 13};
  // Captures by reference, so it reads the order of areas at the time of the call, after the sort.
  auto areaIds = [&] {
    std::vector<int32_t> v;
    for (const stArea* a : areas) v.push_back(dbAreaGetId(a));
    return v;
  };

  // A foreign type leaves every array as it was.
  for (int32_t type : {0, 8, 9, 10, 11, 12, 26, 27, 99}) {
    auto a = areas;
    auto d = dungeons;
    auto s = skills;
    auto p = pairs;
    auto i = items;
    if (type != kSortArea) {
      uiSortOrderArea(type, a.data(), last);
      EXPECT_EQ(a, areas) << type;
    }
    if (type != kSortDungeon) {
      uiSortOrderDungeon(type, d.data(), last);
      EXPECT_EQ(d, dungeons) << type;
    }
    if (type != kSortSkill) {
      uiSortOrderSkill(type, s.data(), last);
      EXPECT_EQ(s, skills) << type;
    }
    if (type != kSortSkillPair) {
      uiSortOrderSkillPair(type, p.data(), last);
      // Pairs are compared by value alone, which is enough because each value occurs once.
      EXPECT_TRUE(std::equal(p.begin(), p.end(), pairs.begin(),
                             [](const UiSkillPair& x, const UiSkillPair& y) { return x.value == y.value; }))
          << type;
    }
    if (type < 12 || (type > 14 && type < 26) || type > 27) {
      uiSortOrderItem(type, i.data(), last);
      EXPECT_EQ(i, items) << type;
    }
  }

  uiSortOrderArea(kSortArea, areas.data(), last);
  EXPECT_EQ(areaIds(), ascending);
  uiSortOrderDungeon(kSortDungeon, dungeons.data(), last);
  uiSortOrderSkill(kSortSkill, skills.data(), last);
  uiSortOrderSkillPair(kSortSkillPair, pairs.data(), last);
  for (size_t n = 0; n < ascending.size(); ++n) {
    EXPECT_EQ(dbDungeonGetId(dungeons[n]), ascending[n]);
    EXPECT_EQ(dbSkillGetId(skills[n]), ascending[n]);
    EXPECT_EQ(pairs[n].value, 100 + ascending[n]) << "the value travels with its skill";
  }
  // A null array must be turned away even though the last index claims seven elements.
  uiSortOrderArea(kSortArea, nullptr, last);

  // Null records stop the scans where they are; the rest still ends up in range and nothing is lost.
  std::vector<const stItem*> holes = {dbSearchItem(13), nullptr, dbSearchItem(3), dbSearchItem(9), nullptr,
                                      dbSearchItem(5)};
  uiSortOrderItem(kSortItemId, holes.data(), static_cast<int32_t>(holes.size()) - 1);
  // Two nulls plus each of the four items exactly once account for all six slots, so nothing was
  // lost or doubled. The order itself is left open.
  EXPECT_EQ(std::count(holes.begin(), holes.end(), nullptr), 2);
  for (int32_t id : {13, 3, 9, 5})
    EXPECT_EQ(std::count(holes.begin(), holes.end(), dbSearchItem(id)), 1) << id;
}

}  // namespace
