// The camp main menu over a small save image written with the project's table writers: which commands
// the wheels offer, who greets the player, the wave backdrop under a seeded generator, the party board's
// moves and swaps, items used on a member or without a target, the plan list and its switches, and
// the camera and lights handed back when the menu closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "game/core/GameCore.h"
#include "game/core/GameWindowHooks.h"
#include "game/menu/MenuBackground.h"
#include "game/menu/MenuItems.h"
#include "game/menu/MenuMain.h"
#include "game/menu/MenuParty.h"
#include "game/menu/MenuPartyGrid.h"
#include "game/menu/MenuPlan.h"
#include "runtime/util/CrtRandom.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMiniStatus.h"
#include "ui/pass/WndList.h"

namespace {

// Exercises the camp menu windows against records built in SetUp, with four members on the roster
// and in formation slots 0 to 3. A test creates a window, advances the fixture's frames with a
// step that polls the window as its caller would, and then compares window data and saved state.
// Input comes from the pad buttons or the shared mouse record, and the scene mode and the random
// rolls come from globals read through callbacks. Those hooks outlive a test, so SetUp resets the
// mode and TearDown detaches the sources. The item tests add an open main menu as the parent of
// their screen.
constexpr int32_t kHealItem = 1;
constexpr int32_t kAllItem = 2;
// Read through campSceneMode at the moment the database asks, so a test can change the mode
// midway. SetUp puts it back to 7 because the value survives from one test to the next.
int32_t g_campSceneMode = 7;
int32_t campSceneMode() { return g_campSceneMode; }

// Fixture for the camp tests. Member ids run one above both the roster index and the formation
// slot: slot 0 holds member 1, slot 3 holds member 4.
class CampMenuTest : public menutest::MenuTest {
 protected:
  // Drafts are handed over first, then bindTables runs, and the roster and formation state is
  // filled last. A test that needs more members adds them from roster index 4 upwards.
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> players, items, skills, plans;
    for (int32_t id = 1; id <= 30; ++id) players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id));
    records(kDbCharaPlayer, players);
    for (int32_t id = 0; id <= 2; ++id) {
      qvtools::DbRecordDraft r = qvtools::dbDraft(kDbItem).set("id", id);
      // Item 0 keeps just its id and name; the status page test relies on that name for an empty
      // ability. Items 1 and 2 point to skills 11 and 12 through 10 + id.
      if (id > 0) r.set("flags", 1).set("skillId", 10 + id).set("category", 43).set("modelId", id).set("stackMax", 99).set("slotKind", 11);
      r.setText("name", "Item" + std::to_string(id));
      items.push_back(r);
    }
    records(kDbItem, items);
    // The 30 here is the amount the healing test expects: 40 HP becomes 70. Skill 12 has
    // targetType 3 instead, and its item asks a question rather than opening the member picker.
    skills.push_back(qvtools::dbDraft(kDbSkill).set("id", 11).set("type", 12).set("attackKind", 4).set("hpAmount", 30));
    skills.push_back(qvtools::dbDraft(kDbSkill).set("id", 12).set("targetType", 3));
    records(kDbSkill, skills);
    // Plan 1 and 2 exclude each other; 3 is hidden; 4 sorts first by its key; 5 has key 0 and sorts
    // by its id.
    auto plan = [](int32_t id, int32_t key) {
      return qvtools::dbDraft(kDbPlan).set("id", id).set("sortKey", key).set("switchable", 1).setText("name", "P" + std::to_string(id));
    };
    // Plans 1 and 2 name each other in their first linked entry, so the exclusion is recorded on
    // both sides.
    plans.push_back(plan(1, 10).set("linked", 2, 0));
    plans.push_back(plan(2, 20).set("linked", 1, 0));
    plans.push_back(plan(3, 5).set("hidden", 1));
    plans.push_back(plan(4, 1));
    plans.push_back(plan(5, 0));
    records(kDbPlan, plans);
    // The two range fields give the board cell of a slot: columns 0, 2, 4 and 6 for slots 0 to 3,
    // with row 1 throughout. The board tests depend on this, for instance column 4 being slot 2
    // and column 1 being no position.
    records(kDbFormation, {qvtools::dbDraft(kDbFormation)
                               .set("id", 1)
                               .set("slotA", 1, 0)
                               .set("slotB", 2, 0)
                               .set("rangeA", 0, 0)
                               .set("rangeA", 2, 1)
                               .set("rangeA", 4, 2)
                               .set("rangeA", 6, 3)
                               .set("rangeB", 1, 0)
                               .set("rangeB", 1, 1)
                               .set("rangeB", 1, 2)
                               .set("rangeB", 1, 3)});
    strings(kDbStrMenu, {{157, "Use %s?"}, {40, "Leave?"}});
    bindTables();
    dbSetSceneModeSource(campSceneMode);
    g_campSceneMode = 7;
    // Kept because several tests install their own input callback; TearDown puts this one back
    // even when a test ends early on a failed assertion.
    savedInput_ = wndGetDefaultInput();
    for (int32_t i = 0; i < 4; ++i) member(i, i + 1, 100);
    // The slot is filled by member id, not by roster index, so this has to follow the loop that
    // writes the ids into the roster.
    for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(dbSetFormationSlot(i + 1, i));
    dbSetFormationChoice(1);
    // Flag 0 is the one the wheel test clears again to see the top level shrink from five commands
    // to four.
    for (int32_t flag : {0, 7, 8, 13}) dbSetSystemFlag(flag, 1);
  }
  // The hooks are undone before the base fixture goes down, so a fixed roll or a test's input
  // callback does not leak into the next test.
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    crtSetSource(nullptr, nullptr);
    dbSetSceneModeSource(nullptr);
    MenuTest::TearDown();
  }

  // Writes the raw roster record at the given index and returns it. The first base parameter is
  // 100, which counts as full HP, so a member given 100 is unhurt and one at 40 can be healed.
  // Parameters take four bytes, so offset 8 is the third.
  stChara* member(int32_t index, int32_t id, int32_t hp) {
    stChara* c = dbGetRosterRecord(index);
    dbPutU32(c, dbchara::kFlags, kCharaPlayer);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU32(c, dbchara::kBaseParams, 100);
    dbPutU32(c, dbchara::kBaseParams + 8, 50);
    dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(hp));
    dbPutU32(c, dbchara::kSp, 50);
    return c;
  }
  // Sets what is held from the next frame on. The buttons stay down until another call changes
  // them, which the repeat test uses to hold a direction.
  void press(uint32_t buttons) { pad_.setButtons(buttons); }
  // Frames with nothing held, then one with the buttons, then none.
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    press(buttons);
    frame(step);
    // The released frame ends the press, so the next tap counts as a new one and not as a held
    // button repeating.
    press(0);
    frame(step);
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) frame(step);
  }
  WndInputFn savedInput_ = nullptr;
  // Counts a sound number in the whole recorded list, so a test clears the list first when it
  // wants the sounds of one action.
  int32_t count(int32_t sound) const { return static_cast<int32_t>(std::count(menutest::sounds().begin(), menutest::sounds().end(), sound)); }
};

// ---- Wheels -------------------------------------------------------------------------------------------

TEST_F(CampMenuTest, TheWheelsOfferTheCommandsOfTheModeAndTheUnlocks) {
  struct Case {
    int32_t level;
    int32_t mode;
    bool saveDisabled;
    bool help;
    std::vector<int32_t> expected;
  };
  // The two inputs narrow the system wheel separately: disabling the save removes command 15,
  // while mode 1 removes both 15 and 16.
  const Case cases[] = {
      {kMenuMainLevelTop, 0, false, false, {1, 2, 3, 4, 5}},
      {kMenuMainLevelSystem, 1, false, false, {17, 18}},
      {kMenuMainLevelSystem, 0, true, false, {16, 17, 18}},
      {kMenuMainLevelSystem, 0, false, false, {15, 16, 17, 18}},
      {kMenuMainLevelParty, 0, false, false, {6, 7}},
      {kMenuMainLevelLibrary, 0, false, false, {8}},  // help is unlocked but no help entry is open
  };
  dbSetSystemFlag(22, 1);
  for (const Case& c : cases) {
    int32_t out[kMenuCommandMax] = {};
    const int32_t n = menuMainListCommands(c.level, c.mode, c.saveDisabled, out);
    // Compares just the n entries reported, so the zeros left in the rest of the buffer play no
    // part.
    EXPECT_EQ(std::vector<int32_t>(out, out + n), c.expected) << "level " << c.level << " mode " << c.mode;
  }
  dbSetSystemFlag(0, 0);
  int32_t out[kMenuCommandMax] = {};
  EXPECT_EQ(menuMainListCommands(kMenuMainLevelTop, 0, false, out), 4) << "items locked";
}

// ---- Greeting --------------------------------------------------------------------------------------------

int32_t g_campRoll = 0;
// Stands in for the random generator and returns the same number for each draw until the test
// changes it, so the speaker choice can be checked at exact boundaries.
int32_t campRoll(void*) { return g_campRoll; }

TEST_F(CampMenuTest, TheGreetingFavoursTheHurtAndFallsBackToTheLeader) {
  crtSetSource(campRoll, nullptr);
  // Full HP everywhere: weights 100 each, kind 2. A roll of 0 picks the first living member, 101 the
  // second, 400 the last.
  for (const auto& [roll, id] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {100, 1}, {101, 2}, {400, 4}}) {
    // A member owns the rolls up to and including the running sum of the weights. With four
    // weights of 100, roll 100 is still member 1, 101 is the first of member 2, and 400 closes the
    // range of member 4.
    g_campRoll = roll;
    EXPECT_EQ(dbCharaRecordGetId(menuMainChooseSpeaker()), id) << "roll " << roll;
  }
  EXPECT_EQ(menuMainVoiceKind(dbSearchCharaPlayer(1)), 2);
  // Member 2 at 10 HP weighs trunc(0.9^3 x 900 + 100) = 756: rolls 101..856 are its.
  dbCharaSetHp(dbSearchPartyMember(2), 10);
  g_campRoll = 856;
  EXPECT_EQ(dbCharaRecordGetId(menuMainChooseSpeaker()), 2);
  // Member 1 ends at 100 and member 2 at 100 + 756 = 856, so 857 is the first roll that reaches
  // member 3.
  g_campRoll = 857;
  EXPECT_EQ(dbCharaRecordGetId(menuMainChooseSpeaker()), 3);
  EXPECT_EQ(menuMainVoiceKind(dbSearchCharaPlayer(2)), 5);
  // Everybody down: the leader speaks.
  for (int32_t id = 1; id <= 4; ++id) dbPutU32(dbSearchPartyMember(id), dbchara::kHp, 0);
  dbSetLeaderIfPlaced(3, false, false);
  // Compared with the stored leader rather than with a fixed id, so the check is about the
  // fallback itself and not about whether the call above accepted member 3.
  EXPECT_EQ(dbCharaRecordGetId(menuMainChooseSpeaker()), dbGetLeader());
}

// ---- Backdrop --------------------------------------------------------------------------------------------

TEST_F(CampMenuTest, TheBackdropRepeatsExactlyUnderTheSameSeed) {
  auto runFrames = [&](int32_t n) {
    // Seeding comes before the window is created, so draws made during creation and during the
    // steps both start from the same generator state in each run.
    crtSrand(5);
    WndObject* w = menuDetailCreate();
    EXPECT_NE(w, nullptr);
    auto* d = const_cast<MenuDetailData*>(menuDetailGetData(w));
    for (int32_t i = 0; i < n; ++i) menuDetailStep(d, 60.0f);
    // The data is copied out while the window still exists, because the pointer belongs to a
    // window that is destroyed on the next line.
    MenuDetailData copy = *d;
    wndDestroy(w);
    return copy;
  };
  const MenuDetailData a = runFrames(120);
  const MenuDetailData b = runFrames(120);
  // A byte comparison asks for identical floats, where a tolerance would hide a draw taken in a
  // different order.
  EXPECT_EQ(std::memcmp(a.waves, b.waves, sizeof a.waves), 0);
  EXPECT_EQ(std::memcmp(a.particles, b.particles, sizeof a.particles), 0);
  EXPECT_EQ(std::memcmp(a.columns, b.columns, sizeof a.columns), 0);
  // The first frame's spawns from seed 5, worked out apart from the code (the 15-bit generator, the
  // three wave draws and the five particle draws in their order).
  const MenuDetailData first = runFrames(1);
  EXPECT_FLOAT_EQ(first.waves[0].speed, -0.0154f);
  EXPECT_FLOAT_EQ(first.waves[0].amplitude, 9.65f);
  EXPECT_FLOAT_EQ(first.waves[0].frequency, 0.0265f);
  // A row lists x, scale, drift, yOffset and life, in the order the loop below reads them.
  const float expected[2][5] = {{413.0f, 0.26f, 0.39283f, 0.52f, 203.0f}, {459.0f, 0.25f, 0.4200625f, -2.0f, 192.0f}};
  for (int32_t i = 0; i < 2; ++i) {
    const MenuDetailParticle& p = first.particles[i];
    EXPECT_EQ(p.active, 1);
    EXPECT_FLOAT_EQ(p.x, expected[i][0]);
    EXPECT_FLOAT_EQ(p.scale, expected[i][1]);
    EXPECT_FLOAT_EQ(p.drift, expected[i][2]);
    EXPECT_FLOAT_EQ(p.yOffset, expected[i][3]);
    EXPECT_FLOAT_EQ(p.life, expected[i][4]);
  }
  int32_t active = 0;
  for (const MenuDetailParticle& p : first.particles) active += p.active;
  EXPECT_EQ(active, 12);
  // The band reaches past both edges of the screen.
  EXPECT_FLOAT_EQ(a.columns[0].x, -64.0f);
  // The array holds two entries per column, so index 2 * 255 is the first entry of the last of 256
  // columns. The tolerance allows for rounding in the computed position.
  EXPECT_NEAR(a.columns[2 * 255].x, 1024.0f, 0.01f);
}

TEST_F(CampMenuTest, TheBackdropDrawsTheVeilTheTilesTheBandAndItsParticles) {
  WndObject* w = menuDetailCreate();
  ASSERT_NE(w, nullptr);
  for (int32_t i = 0; i < 12; ++i) frame();
  int32_t veils = 0, tiles = 0, bands = 0;
  // The shapes carry no names, so they are told apart by primitive type, triangle count and one
  // known x. The band's 510 triangles are the 255 quads between its 256 columns.
  for (const spritetest::Drawn& d : drawn()) {
    if (d.type == kPrimTriangleFan && d.count == 2 && d.v.size() == 4 && d.v[2].x == 960.0f) ++veils;
    if (d.type == kPrimTriangleStrip && d.count == 2 && d.v.size() == 4 && d.v[0].x == -9.0f) ++tiles;
    if (d.type == kPrimTriangleStrip && d.count == 510 && d.v[0].x == -64.0f) ++bands;
  }
  EXPECT_EQ(veils, 1);
  EXPECT_EQ(tiles, 1);
  EXPECT_EQ(bands, 1);
  // One sprite a live particle; how many live depends on the random spawns (one placed past x 1000
  // leaves at once), the twelve of the first frame and the one of the second at most.
  size_t live = 0;
  for (const MenuDetailParticle& p : menuDetailGetData(w)->particles) live += p.active != 0 ? 1 : 0;
  EXPECT_GE(live, 10u);
  EXPECT_LE(live, 13u);
  EXPECT_EQ(of(232).size(), live) << "one sprite a particle";
}

TEST_F(CampMenuTest, ABackdropParticleLeavesPastTheRightEdgeAndASlowRateStepsByOne) {
  crtSrand(1);
  WndObject* w = menuDetailCreate();
  ASSERT_NE(w, nullptr);
  auto* d = const_cast<MenuDetailData*>(menuDetailGetData(w));
  menuDetailStep(d, 60.0f);
  MenuDetailParticle& p = d->particles[0];
  ASSERT_EQ(p.active, 1);
  // At 60 fps the step is 1, so the particle moves from 999.5 to 1000.5 and crosses the limit of
  // 1000 in one step. Its life of 100 rules out expiry as the reason it disappears.
  p.x = 999.5f;
  p.drift = 1.0f;
  p.life = 100.0f;
  d->spawnTimer = 100;  // no new particle takes the slot this frame
  menuDetailStep(d, 60.0f);
  EXPECT_EQ(d->particles[0].active, 0) << "gone with life left";
  // At 0.5 fps the step is 1, not 120: the fade-in advances by a tenth.
  const float alpha = d->alpha;
  d->fadeState = 1;
  d->alpha = 0.0f;
  menuDetailStep(d, 0.5f);
  EXPECT_FLOAT_EQ(d->alpha, 0.1f);
  (void)alpha;
  EXPECT_EQ(menuDetailColumnAt(-500.0f), 0);
  // The lookup is limited at both ends, and the upper limit is 240, not the last column 255. With
  // 256 columns spread evenly from -64 to 1024, column 240 lies at 240 * 1088 / 255 - 64 = 960,
  // the right edge of the screen.
  EXPECT_EQ(menuDetailColumnAt(5000.0f), 240);
  wndDestroy(w);
}

// ---- Party board ---------------------------------------------------------------------------------------------

TEST_F(CampMenuTest, APlacedMemberSwapsWithTheOccupantAndBothTakeTheirNewSlots) {
  WndObject* grid = menuPartyGridCreate(1, 0, 0);
  ASSERT_NE(grid, nullptr);
  const MenuPartyGridData* d = menuPartyGridGetData(grid);
  // The cursor starts on slot 0's cell (column 0, row 1), which holds member 1.
  EXPECT_EQ(menuPartyGridGetCursorChara(grid), 1);
  ASSERT_TRUE(menuPartyGridPickOrPlace(grid));
  // Moves the cursor directly in the window's data and leaves the row at 1, so the test covers
  // picking and placing without depending on cursor movement.
  const_cast<MenuPartyGridData*>(d)->cursorColumn = 4;  // slot 2, member 3
  ASSERT_TRUE(menuPartyGridPickOrPlace(grid));
  EXPECT_EQ(dbGetFormationMember(0), 3);
  EXPECT_EQ(dbGetFormationMember(2), 1);
  EXPECT_FALSE(menuPartyGridIsHolding(grid));
  // A cell that is not a position refuses.
  const_cast<MenuPartyGridData*>(d)->cursorColumn = 1;
  EXPECT_FALSE(menuPartyGridPickOrPlace(grid));
}

// The arrangement screen takes clicks on the board: the first picks the member under the pointer, the
// second places it on the cell clicked, swapping with its occupant.
TEST_F(CampMenuTest, ClicksOnTheBoardPickAndPlaceTheMembersUnderThePointer) {
  wndSetDefaultInput(gameCoreWindowPadCallback);
  WndObject* grid = menuPartyGridCreate(1, 0, 0);
  ASSERT_NE(grid, nullptr);
  WndObject* screen = menuPartyArrangeOpen(MenuFrameSet{}, grid);
  ASSERT_NE(screen, nullptr);
  const auto step = [&] { EXPECT_TRUE(menuPartyArrangeIsOpen(screen)); };
  frame(step);
  frame(step);
  MouseState& m = mouseState();
  const auto click = [&](int32_t column, int32_t row) {
    // Aims at the middle of a cell on a board of 7 by 3 cells, 558 by 238 in size, with its corner
    // at 374, 234. Column 4, row 1 gives x = 374 + 4.5 * 558 / 7, about 732.7, and y = 234 + 1.5 *
    // 238 / 3 = 353.
    m.x = 374.0f + (static_cast<float>(column) + 0.5f) * 558.0f / 7.0f;
    m.y = 234.0f + (static_cast<float>(row) + 0.5f) * 238.0f / 3.0f;
    m.moved = 1;
    m.click[kMouseButtonLeft] = 1;
    frame(step);
  };
  click(4, 1);  // slot 2, member 3
  EXPECT_TRUE(menuPartyGridIsHolding(grid));
  EXPECT_EQ(menuPartyGridGetHeld(grid), 3);
  click(0, 1);  // slot 0, member 1
  EXPECT_FALSE(menuPartyGridIsHolding(grid));
  EXPECT_EQ(dbGetFormationMember(0), 3);
  EXPECT_EQ(dbGetFormationMember(2), 1);
  // A click on a cell that is no position picks nothing.
  click(1, 1);
  EXPECT_FALSE(menuPartyGridIsHolding(grid));
  // The mouse record is shared by the whole program, so the last click is wiped before the windows
  // close and before another test reads it.
  m = MouseState();
  menuPartyArrangeClose(screen);
  frame();
  wndClose(grid);
  wndSetDefaultInput(nullptr);
}

TEST_F(CampMenuTest, TheCursorWrapsToTheBenchOnAFirstPressButRepeatStopsAtTheEdge) {
  // Members 5 to 8 get no formation slot, so they fill the bench from its first cell in roster
  // order.
  for (int32_t i = 4; i < 8; ++i) member(i, i + 1, 100);
  WndObject* grid = menuPartyGridCreate(1, 0, 0);
  ASSERT_NE(grid, nullptr);
  auto* d = const_cast<MenuPartyGridData*>(menuPartyGridGetData(grid));
  EXPECT_EQ(d->bench[0].chara, 5);
  EXPECT_EQ(d->bench[3].chara, 8);
  // Column 6 holds the last position, so one more press to the right has to leave this board.
  d->cursorColumn = 6;
  press(kPadRight);
  frame([&] { menuPartyGridMoveCursor(grid); });
  EXPECT_EQ(d->cursorColumn, 0);
  EXPECT_FALSE(menuPartyGridIsFormationTab(grid));
  // Held: the repeat walks to column 6 and stays.
  for (int32_t i = 0; i < 240; ++i) frame([&] { menuPartyGridMoveCursor(grid); });
  EXPECT_EQ(d->cursorColumn, 6);
  EXPECT_FALSE(menuPartyGridIsFormationTab(grid));
  press(0);
  // The bench shown in active mode keeps the boards as they are.
  EXPECT_EQ(menuPartyGridShowFormation(grid, 0, true), kPartyGridTabBench);
}

TEST_F(CampMenuTest, TheBenchHoldsTwentyOneAndAFullBenchTakesNobody) {
  // Adds 24 members, ids 5 to 28, for a bench of 7 by 3 = 21 cells, so three of them find no cell.
  for (int32_t i = 4; i < 28; ++i) member(i, i + 1, 100);
  WndObject* grid = menuPartyGridCreate(1, 0, 0);
  ASSERT_NE(grid, nullptr);
  const MenuPartyGridData* d = menuPartyGridGetData(grid);
  for (const MenuPartyGridCell& c : d->bench) EXPECT_GT(c.chara, 4) << "every bench cell holds a benched member";
  // The cursor is on slot 0 with member 1. The call returns true although the full bench takes
  // nobody, so its result does not tell whether a member moved.
  EXPECT_TRUE(menuPartyGridSendToBench(grid));
  EXPECT_EQ(dbGetFormationMember(0), 1) << "nobody moved";
}

// ---- Items -----------------------------------------------------------------------------------------------------

class CampItemsTest : public CampMenuTest {
 protected:
  void SetUp() override {
    CampMenuTest::SetUp();
    // This callback reports no buttons to any window that asks, so what the tests press through
    // the pad reaches the screens by a path other than the default input.
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
    main_ = MenuMainWindow(0);
    ASSERT_NE(main_, nullptr);
    frames_.keyGuide = nullptr;
  }

  // The step used while an item screen is up. A null screen counts as finished, so without the
  // check a poll before the screen is opened would already set finished_, which then stays true.
  void poll() {
    if (items_ != nullptr && MenuItemWindowIsFinished(items_)) finished_ = true;
  }
  WndObject* main_ = nullptr;
  WndObject* items_ = nullptr;
  bool finished_ = false;
  MenuFrameSet frames_;
};

TEST_F(CampItemsTest, TheLastPieceHealsAHurtMemberAndAFullOneIsRefused) {
  dbAddItem(kHealItem, 1, true);
  dbCharaSetHp(dbSearchPartyMember(2), 40);
  ASSERT_EQ(dbGetItemCount(kHealItem), 1);
  items_ = MenuItemWindow(main_, frames_, 0);
  ASSERT_NE(items_, nullptr);
  run(4, [&] { poll(); });
  ASSERT_NE(menuItemGetData(items_)->list, nullptr);
  ASSERT_EQ(uiItemListWindowGetCount(menuItemGetData(items_)->list), 1);
  // Deciding on the list's one item opens the member picker; the frames after it give the picker
  // time to appear.
  tap(padDecideMask, [&] { poll(); });
  run(30, [&] { poll(); });
  WndObject* members = menuItemGetData(items_)->members;
  ASSERT_NE(members, nullptr);
  // Member 1 has full HP: refused, nothing used.
  menutest::sounds().clear();
  tap(padDecideMask, [&] { poll(); });
  // The refusal is seen from two sides: its sound plays once, and the single piece is still in the
  // inventory.
  EXPECT_EQ(count(6), 1);
  EXPECT_EQ(dbGetItemCount(kHealItem), 1);
  // Member 2 is hurt: healed by 30 and the last piece is gone.
  press(kPadRight);
  frame([&] { poll(); });
  press(0);
  run(10, [&] { poll(); });
  ASSERT_EQ(dbCharaRecordGetId(uiMenuMiniStatusGetChara(members)), 2);
  tap(padDecideMask, [&] { poll(); });
  EXPECT_EQ(dbCharaGetHp(dbSearchPartyMember(2)), 70);
  EXPECT_EQ(dbGetItemCount(kHealItem), 0);
  run(10, [&] { poll(); });
  // With the last piece used there is nothing left to give, so the picker closes by itself and the
  // list behind it is rebuilt without the item.
  EXPECT_EQ(menuItemGetData(items_)->members, nullptr) << "back to the list";
  EXPECT_EQ(uiItemListWindowGetCount(menuItemGetData(items_)->list), 0);
}

TEST_F(CampItemsTest, AUseWithoutATargetConsumesTheItemAndClosesTheMenu) {
  dbAddItem(kAllItem, 2, true);
  items_ = MenuItemWindow(main_, frames_, 0);
  ASSERT_NE(items_, nullptr);
  run(4, [&] { poll(); });
  tap(padDecideMask, [&] { poll(); });
  run(30, [&] { poll(); });
  ASSERT_NE(menuItemGetData(items_)->question, nullptr);
  press(kPadUp);  // onto "yes"
  frame([&] { poll(); });
  press(0);
  run(5, [&] { poll(); });
  tap(padDecideMask, [&] { poll(); });
  EXPECT_EQ(dbGetItemCount(kAllItem), 1);
  // Polls the main menu and not the item screen, because items_ is destroyed along with its parent
  // during these frames. Closing returns null, and the null check then ends the polling.
  run(60, [&] {
    if (main_ != nullptr && !MenuMainWindowIsOpen(main_)) main_ = MenuMainWindowClose(main_);
  });
  EXPECT_EQ(main_, nullptr) << "the main menu closed";
  EXPECT_FALSE(wndIsAlive(items_)) << "and took the items screen with it";
}

TEST_F(CampItemsTest, AnItemIsNotUsableOutsideTheDungeonAndANullScreenCountsAsDone) {
  dbAddItem(kHealItem, 1, true);
  // The same item in the same inventory is looked up under two modes, so the change from -1 to 0
  // comes from the scene mode alone. Kind 0 goes with picking a member, kind 1 with the question.
  g_campSceneMode = 3;
  EXPECT_EQ(menuItemGetUseKind(dbSearchItem(kHealItem)), -1);
  g_campSceneMode = 7;
  EXPECT_EQ(menuItemGetUseKind(dbSearchItem(kHealItem)), 0);
  EXPECT_EQ(menuItemGetUseKind(dbSearchItem(kAllItem)), 1);
  EXPECT_TRUE(MenuItemWindowIsFinished(nullptr));
}

// ---- Plans ---------------------------------------------------------------------------------------------------

TEST_F(CampMenuTest, ThePlanListSortsByKeyOrIdAndHidesHiddenPlans) {
  for (int32_t id = 1; id <= 5; ++id) dbSetPlanOpen(id, 1);
  MenuPlanEntry entries[8];
  const int32_t n = menuPlanListCollect(entries, 8);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < n; ++i) ids.push_back(entries[i].id);
  // The keys in effect are 1 for plan 4, 5 for plan 5 through its id, 10 for plan 1 and 20 for
  // plan 2. Plan 3 is open too, but hidden.
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 5, 1, 2}));
  EXPECT_EQ(menuPlanListCollect(entries, 2), 2) << "the fill stops at the capacity";
}

TEST_F(CampMenuTest, SwitchingOnAPlanWithdrawsTheDonePlanItExcludes) {
  for (int32_t id = 1; id <= 5; ++id) dbSetPlanOpen(id, 1);
  dbSetPlanDone(1, 1);
  wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  WndObject* screen = menuPlanOpen(nullptr, MenuFrameSet{});
  ASSERT_NE(screen, nullptr);
  run(3, [&] { menuPlanIsOpen(screen); });
  WndObject* list = menuPlanGetList(screen);
  ASSERT_EQ(menuPlanListCount(list), 4);
  // The list is in sorted order 4, 5, 1, 2, so index 3 is plan 2. The assertion two lines on
  // confirms that before the switch is pressed.
  wndListSetIndex(list, 3);  // plan 2
  run(2, [&] { menuPlanIsOpen(screen); });
  ASSERT_EQ(menuPlanListGetCurrent(list), 2);
  tap(padDecideMask, [&] { menuPlanIsOpen(screen); });
  EXPECT_TRUE(dbIsPlanDone(2));
  EXPECT_FALSE(dbIsPlanDone(1));
  tap(padCancelMask, [&] { menuPlanIsOpen(screen); });
  EXPECT_FALSE(menuPlanIsOpen(screen));
  menuPlanClose(screen);
}

// ---- The main menu --------------------------------------------------------------------------------------------

TEST_F(CampMenuTest, OpeningAndClosingTheMenuLeavesCameraAndLightsAsTheyWere) {
  ASSERT_TRUE(gameCoreSetup());
  // Both snapshots of a pair start from the same empty value, so a field the save leaves alone
  // still matches in the byte comparison at the end.
  GameCamera cameraBefore{};
  GameLightBlock lightsBefore{};
  ASSERT_TRUE(gameCoreSaveCamera(&cameraBefore));
  ASSERT_TRUE(gameCoreSaveLights(&lightsBefore));
  wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  WndObject* menu = MenuMainWindow(0);
  ASSERT_NE(menu, nullptr);
  // Disturbs the camera while the menu is open, so that finding the earlier state at the end
  // requires closing to have put it back.
  gameCoreSetCameraDistance(99.0f);
  run(20, [&] { MenuMainWindowIsOpen(menu); });
  tap(padCancelMask, [&] { MenuMainWindowIsOpen(menu); });
  bool open = true;
  run(60, [&] {
    // Stops asking once the menu has reported that it is closed; the flag also keeps that answer
    // for the check after the loop.
    if (open) open = MenuMainWindowIsOpen(menu);
  });
  EXPECT_FALSE(open);
  MenuMainWindowClose(menu);
  GameCamera cameraAfter{};
  GameLightBlock lightsAfter{};
  ASSERT_TRUE(gameCoreSaveCamera(&cameraAfter));
  ASSERT_TRUE(gameCoreSaveLights(&lightsAfter));
  EXPECT_EQ(std::memcmp(&cameraBefore, &cameraAfter, sizeof cameraBefore), 0);
  EXPECT_EQ(std::memcmp(&lightsBefore, &lightsAfter, sizeof lightsBefore), 0);
  gameCoreTerminate();
}

}  // namespace

#include "game/menu/MenuSelectList.h"

namespace {

TEST_F(CampMenuTest, TheSelectListTakesTwelveItemsAndDecidesTheirValues) {
  wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  WndObject* empty = menuSelectListCreate(100, 100, 300, 400, 0.0f, 0);
  ASSERT_NE(empty, nullptr);
  // Starts at 0 so that the -1 expected below must have been written by the list.
  int32_t value = 0;
  frame();
  press(padDecideMask);
  bool decided = false;
  frame([&] { decided = menuSelectListGetResult(empty, &value); });
  press(0);
  EXPECT_TRUE(decided);
  EXPECT_EQ(value, -1) << "an empty list decides -1";
  menuSelectListClose(empty);

  WndObject* list = menuSelectListCreate(100, 100, 300, 480, 10.0f, 0);
  ASSERT_NE(list, nullptr);
  // Twelve is the capacity: the adds for i = 0 to 11 succeed with values 100 to 111, and the
  // thirteenth is refused without disturbing the others.
  for (int32_t i = 0; i < 13; ++i) EXPECT_EQ(menuSelectListAddItem(list, "entry", 100 + i), i < 12) << i;
  menuSelectListSetInitial(list, 2);
  run(30, [] {});
  const MenuSelectListData* d = menuSelectListGetData(list);
  EXPECT_EQ(d->count, 12);
  EXPECT_EQ(menuSelectListGetIndex(list), 2);
  press(padDecideMask);
  frame([&] { decided = menuSelectListGetResult(list, &value); });
  press(0);
  EXPECT_TRUE(decided);
  // The result is the item's value and not its index: index 2 was added with 100 + 2.
  EXPECT_EQ(value, 102);
  // The item under the cursor slides 36 to the right of the others, unless flag bit 0 says not to.
  float x0 = 0, y0 = 0, x2 = 0, y2 = 0;
  ASSERT_TRUE(wndGetPos(d->items[0].window, &x0, &y0));
  ASSERT_TRUE(wndGetPos(d->items[2].window, &x2, &y2));
  EXPECT_NEAR(x2 - x0, 36.0f, 0.5f);
  menuSelectListSetFlags(list, kMenuSelectNoShift);
  // The item slides back over several frames, so its position is read again after a wait.
  run(40, [] {});
  ASSERT_TRUE(wndGetPos(d->items[0].window, &x0, &y0));
  ASSERT_TRUE(wndGetPos(d->items[2].window, &x2, &y2));
  EXPECT_NEAR(x2 - x0, 0.0f, 0.5f);
  menuSelectListClose(list);
  run(30, [] {});
}

}  // namespace

#include "database/state/DbCharaParams.h"
#include "game/menu/MenuStatusPages.h"

namespace {

TEST_F(CampMenuTest, TheStatusPagesShowTheUnitsParametersAndFadeInWithTheirChildren) {
  stChara* unit = dbSearchPartyMember(2);
  // Parameters are four bytes wide, so the index is scaled by 4. The value 77 is what the composed
  // text should end with, padded by three spaces to five characters.
  dbPutU32(unit, dbchara::kBaseParams + 4 * kParamSpeed, 77);
  WndObject* page = MenuStatusBaseWindow(unit, 100, 50, 0);
  ASSERT_NE(page, nullptr);
  std::vector<char> markup(kWndMarkupSize, '\0');
  menuStatusComposeIcons(unit, markup.data(), kWndMarkupSize);
  EXPECT_NE(std::string(markup.data()).find("#FontPos[4,128]#Icon[66]#FontPos[4,128]#Icon[77]   77"), std::string::npos) << markup.data();
  run(10, [] {});
  EXPECT_FLOAT_EQ(wndGetAlpha(page), 1.0f);
  WndObject* main = menuStatusMainCreate(unit, 0, 0);
  ASSERT_NE(main, nullptr);
  // Clears the icon text first, so the search below can match only what the abilities call wrote.
  std::fill(markup.begin(), markup.end(), '\0');
  menuStatusComposeAbilities(unit, markup.data(), kWndMarkupSize);
  // The unit was given no ability, and the text then falls back to item 0, which SetUp named
  // Item0.
  EXPECT_NE(std::string(markup.data()).find("Item0"), std::string::npos) << "no ability shows the empty item's name";
  wndClose(page);
  wndClose(main);
  run(10, [] {});
}

}  // namespace
