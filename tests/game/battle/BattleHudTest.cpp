// The battle interface: the AP gauge's fill and fever catch-up at two frame rates, the skill board's
// text cut, the command windows' fades, slot table and hit test, the refresh tick, and the HUD tree of
// a running battle closing before the battle ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "WindowSystemScope.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbRecords.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/hud/BattleHud.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"

namespace {

// A task record that only carries its work: enough for the operations that read it.
PruvTask bare(void* work) {
  // Value-initialising leaves every other field of the record zero. The record borrows the work
  // and does not own it, so the work object must live as long as the record.
  PruvTask t{};
  t.work = work;
  return t;
}

// The gap of 400 AP closes at 8 a logic step: 400 / 8 = 50 drawn frames at one step each, and 25
// at two. Equal real time at both rates is what the case table holds fixed.
TEST(BattleApGauge, FillsAtEightALogicFrameAtEitherFrameRate) {
  struct Case {
    int32_t steps;  // logic frames a drawn frame
    float frames;   // sixtieths a drawn frame
    int32_t expectFrames;
  };
  for (const Case& c : {Case{1, 1.0f, 50}, Case{2, 2.0f, 25}}) {
    BattleApGaugeWork w{};
    PruvTask t = bare(&w);
    biApGaugeReset(&t);
    // The true flag puts the shown value on 200 at once. If this call animated too, the fill would
    // start from 0 and take 75 single steps instead of 50.
    biApGaugeSetAp(&t, 200, true);
    biApGaugeSetAp(&t, 600, false);
    int32_t n = 0;
    // The bound of 1000 turns a gauge that never settles into a failed count instead of a hanging
    // test.
    while (biApGaugeIsBusy(&t) && n < 1000) {
      biApGaugeUpdate(&w, c.steps, c.frames, 0);
      ++n;
    }
    EXPECT_EQ(n, c.expectFrames) << c.steps;
    EXPECT_EQ(w.shownAp, 600);
  }
}

// The calls share one work, so each expected value is the start of the next move. The speed
// depends on how far the target lies from the shown value.
TEST(BattleApGauge, FeverRingCatchesUpFastFromAfarAndSlowlyNearby) {
  BattleApGaugeWork w{};
  // From 0 towards 500 the distance is far over 100, so a single step covers 50.
  biApGaugeUpdate(&w, 1, 1.0f, 500);
  EXPECT_EQ(w.shownFever, 50);
  biApGaugeUpdate(&w, 1, 1.0f, 100);  // 50 -> 100 is within 100: 10 a step
  EXPECT_EQ(w.shownFever, 60);
  // 60 - 2 * 10 = 40: the step count multiplies the speed, and the same slow speed holds on the
  // way down.
  biApGaugeUpdate(&w, 2, 2.0f, 0);  // down, two steps
  EXPECT_EQ(w.shownFever, 40);
  // Ten steps could cover 100 but only 5 remain from 40 to 35, so the value has to stop on the
  // target.
  biApGaugeUpdate(&w, 10, 10.0f, 35);  // never passes the target
  EXPECT_EQ(w.shownFever, 35);
}

TEST(BattleApGauge, AChargeOfOneHoldsTheGaugeBusyOnlyForAFewFrames) {
  BattleApGaugeWork w{};
  PruvTask t = bare(&w);
  biApGaugeReset(&t);
  // A charge of 1 is the smallest one, with almost nothing to animate, so it shows whether the
  // busy state ends by itself. Four single-step frames must be enough.
  biApGaugeSetAdd(&t, 1, true);
  EXPECT_TRUE(biApGaugeIsBusy(&t));
  for (int32_t i = 0; i < 4; ++i) biApGaugeUpdate(&w, 1, 1.0f, 0);
  EXPECT_FALSE(biApGaugeIsBusy(&t)) << "the hold counts down, or the turn waiting on the gauge never goes on";
  // A missing gauge answers not busy, so a caller waiting on it is not held up.
  EXPECT_FALSE(biApGaugeIsBusy(nullptr));
}

TEST(BattleSkillBoard, KeepsTheFirstThirtyOneBytesWithoutSplittingACharacter) {
  BattleSkillBoardWork w{};
  PruvTask t = bare(&w);
  // The input is 40 ASCII bytes. 26 capitals and the first 5 small letters make the 31 that are
  // kept.
  biSkillBoardSetText(&t, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn");
  EXPECT_STREQ(w.text, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  std::string kana;
  for (int32_t i = 0; i < 11; ++i) kana += "\xE3\x81\x82";  // 33 bytes of three-byte characters
  // 31 bytes would end one byte into the eleventh character. Ten whole characters of three bytes
  // give the expected 30.
  biSkillBoardSetText(&t, kana.c_str());
  EXPECT_EQ(std::strlen(w.text), 30u) << "the cut backs off to the last whole character";
  // A null text empties the board, so nothing of the earlier text stays behind.
  biSkillBoardSetText(&t, nullptr);
  EXPECT_STREQ(w.text, "");
}

TEST(BattleCommand, SlotOfTypeAndItsOperationsIgnoreTypesOutsideTheTable) {
  // The index is the command type and the value its slot, with -1 for no slot. Several types share
  // a slot: 0 and 7 use slot 2, 2 and 6 use slot 1, 3 and 8 use slot 3, so a slot alone does not
  // tell which command it shows.
  const int32_t expect[] = {2, 0, 1, 3, 4, -1, 1, 2, 3, -1};
  for (int32_t type = 0; type < 10; ++type) EXPECT_EQ(rbUiCommandSlotOfType(type), expect[type]) << type;
  EXPECT_EQ(rbUiCommandSlotOfType(-1), -1);
  BattleCommandWork w{};
  PruvTask t = bare(&w);
  // These calls take slot numbers, and the slots run from 0 to 4. The indices 5, -1 and 7 must
  // leave every slot's flags untouched, which the loop below reads back.
  biCommandSetEnabled(&t, 5, false, true);
  biCommandSetEnabled(&t, -1, false, true);
  biCommandSetCommand(&t, 7, 3, 3);
  for (const BattleCommandSlot& s : w.slots) EXPECT_EQ(s.flags, 0u);
  // 0 is the answer for a slot outside the table, distinct from the 2 of a shown slot and the 3 of
  // a disabled one.
  EXPECT_EQ(biCommandGetState(&t, 5), 0);
  // Without a battle the glue answers as if enabled and changes nothing.
  EXPECT_TRUE(rbUiCommandIsEnabled(0));
  // Type 5 has no slot, and it still counts as enabled but not as highlighted.
  EXPECT_TRUE(rbUiCommandIsEnabled(5));
  EXPECT_FALSE(rbUiCommandIsHighlighted(5));
}

// Both fades take 15 frames, but the selected slot waits 12 frames first. It therefore ends at
// frame 12 + 15 = 27 after the close, while the others end at frame 15.
TEST(BattleCommand, ClosingLeavesTheSelectedSlotTwelveFramesLonger) {
  BattleCommandWork w{};
  PruvTask t = bare(&w);
  for (int32_t i = 0; i < kBiCommandSlots; ++i) biCommandShow(&t, i, true);
  for (int32_t i = 0; i < 15; ++i) biCommandUpdate(&w, 1.0f);
  // The closing times below only hold from a full fade, so the test stops here if slot 2 has not
  // reached 1.
  ASSERT_EQ(tweenGetValue(w.slots[2].fade), 1.0f);
  EXPECT_EQ(biCommandGetState(&t, 2), 2);
  biCommandClose(&t, 2);
  for (int32_t i = 0; i < 15; ++i) biCommandUpdate(&w, 1.0f);
  for (int32_t i : {0, 1, 3, 4}) EXPECT_EQ(tweenGetValue(w.slots[i].fade), 0.0f) << i;
  // After 15 frames slot 2 has spent 12 waiting and only 3 fading, so more than half of its fade
  // is left.
  EXPECT_GT(tweenGetValue(w.slots[2].fade), 0.5f) << "the selected slot started 12 frames later";
  EXPECT_FALSE(biCommandAllHidden(&t)) << "one window still fades";
  // These 11 frames bring the count to 26, one short of the end. The single update after them is
  // the 27th and must land exactly on 0.
  for (int32_t i = 0; i < 11; ++i) biCommandUpdate(&w, 1.0f);
  EXPECT_GT(tweenGetValue(w.slots[2].fade), 0.0f);
  biCommandUpdate(&w, 1.0f);
  EXPECT_EQ(tweenGetValue(w.slots[2].fade), 0.0f);
  EXPECT_TRUE(biCommandAllHidden(&t));
  // A disabled slot answers 3 even while it fades in.
  biCommandSetEnabled(&t, 1, false, false);
  biCommandShow(&t, 1, true);
  EXPECT_EQ(biCommandGetState(&t, 1), 3);
}

TEST(BattleCommand, HitBoxesAndTheDirectionQuadrants) {
  // The expected value is the button bit that a press at the point stands for, or 0 for none. The
  // kind chooses the bit, so the same centre point gives a different answer for each kind.
  struct Case {
    float x, y;
    int32_t kind;
    uint32_t bits;
  };
  // Window at (100, 200): the box is centred at (168, 216), 88 x 20; the direction split is at (99, 10)
  // of the box.
  const Case cases[] = {
      {168, 216, 1, 0x2000}, {168, 216, 6, 0x1000}, {168, 216, 12, 0x200}, {168, 216, 8, 0},
      {124, 216, 1, 0},      {168, 226, 1, 0},  // on the edge is outside
      {199, 218, 17, 64},    {180, 216, 17, 128}, {199, 207, 17, 16},    {210, 216, 17, 32},
  };
  // The box spans x from 124 to 212 and y from 206 to 226, and points on its border miss. The four
  // points of kind 17 lie around (199, 216): below gives 64, left 128, above 16 and right 32. Kind
  // 8 yields no bit even at the centre.
  for (const Case& c : cases) EXPECT_EQ(biCommandHitTest(100, 200, c.x, c.y, c.kind), c.bits) << c.x << "," << c.y;
}

TEST(BattleCommand, TheArcRunsFromTopToBottomThroughTheMiddleSlot) {
  float x = 0.0f;
  float y = 0.0f;
  biCommandArcPos(2, &x, &y);
  EXPECT_FLOAT_EQ(x, 742.0f);
  EXPECT_FLOAT_EQ(y, 256.0f);
  float x0 = 0.0f, y0 = 0.0f, x4 = 0.0f, y4 = 0.0f;
  biCommandArcPos(0, &x0, &y0);
  biCommandArcPos(4, &x4, &y4);
  EXPECT_LT(y0, y);
  EXPECT_GT(y4, y);
  // The two ends share one x, so the arc is symmetric about its middle slot.
  EXPECT_FLOAT_EQ(x0, x4);
}

// The tick counts frame steps, not calls: at 1.0 it fires on calls 120 and 240, at 2.0 on calls 60
// and 120. Covering two periods shows that it starts counting again after firing and fires just
// once a period.
TEST(BattleHudMain, TheRefreshTickFiresEveryHundredTwentyFrameSteps) {
  for (float frames : {1.0f, 2.0f}) {
    BattleHudWork w{};
    std::vector<int32_t> fired;
    for (int32_t n = 1; n <= 240 / static_cast<int32_t>(frames); ++n) {
      if (biMainRefreshTick(&w, frames)) fired.push_back(n);
    }
    const int32_t every = static_cast<int32_t>(120 / frames);
    EXPECT_EQ(fired, (std::vector<int32_t>{every, 2 * every})) << frames;
  }
}

// ---- Action order ----

BiOrderInput orderOf(std::initializer_list<int32_t> keys, int32_t predicted = 0) {
  // Builds one order as the window reads it: row i gets the i-th key and a wait of i * 100, so
  // keys {0, 1, 2} wait 0, 100 and 200. The keys given must fit the arrays of BiOrderInput.
  BiOrderInput in{};
  for (int32_t k : keys) {
    in.keys[in.rows] = k;
    in.waits[in.rows] = in.rows * 100;
    ++in.rows;
  }
  in.predicted = predicted;
  return in;
}

// Holds the state of an order window and steps it without a task or drawn windows. The constructor
// places the rows of the first order, and run then feeds an order for a number of single frames,
// so a test can change the order between runs and look at the rows in between.
struct OrderWindow {
  explicit OrderWindow(const BiOrderInput& start) {
    // The row count has to be set before the first placement, which works on the whole window
    // state. The member w is already zeroed here, because member initialisers run before the
    // constructor's body.
    w.count = 4;
    biOrderPlaceInitial(&w, &start);
  }
  // The same order is passed again on each frame, as a battle would do, so only the first of these
  // frames can see a change.
  void run(const BiOrderInput& in, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) biOrderStep(&w, &in, 1.0f);
  }
  const BattleOrderSlot* row(int32_t h) const { return w.preview[h]; }
  int32_t markersInUse() const {
    int32_t n = 0;
    // A free marker has a negative key, so counting keys from 0 up also includes a marker that is
    // still fading out.
    for (const BattleOrderSlot& m : w.markers) n += m.key >= 0 ? 1 : 0;
    return n;
  }
  BattleOrderWork w{};
};

// Unshifted, the rows stand at 0, 58, 90 and 122. The landing gap adds 18 to the rows behind it,
// so row 2 goes from 90 to 108 and row 3 from 122 to 140, while row 1 stays at 58.
TEST(BattleActionOrder, ALandingRowMoveShiftsTheLaterRowsDownWithoutAFade) {
  OrderWindow o(orderOf({0, 1, 2, 3}));
  o.run(orderOf({0, 1, 2, 3}), 2);
  // The window must be at rest before the prediction arrives, or the move measured below would mix
  // with the first placement.
  ASSERT_EQ(o.w.orderState, 0);
  ASSERT_FLOAT_EQ(o.row(2)->y, 90.0f);
  // A predicted cost of 150 lands after the rows waiting 0 and 100: rows 2 and 3 lie beyond.
  const BiOrderInput moved = orderOf({0, 1, 2, 3}, 150);
  // The lowest alpha is collected on every frame, since a short dip in the middle of the move
  // would be gone by the end.
  float minAlpha = 1.0f;
  for (int32_t i = 0; i < 14; ++i) {
    o.run(moved, 1);
    for (int32_t h = 0; h < 4; ++h) minAlpha = std::min(minAlpha, o.row(h)->alpha);
  }
  EXPECT_EQ(minAlpha, 1.0f) << "no fade";
  EXPECT_FLOAT_EQ(o.row(1)->y, 58.0f);
  EXPECT_FLOAT_EQ(o.row(2)->y, 108.0f);
  EXPECT_FLOAT_EQ(o.row(3)->y, 140.0f);
  // 150 lies between the waits 100 and 200, so the landing comes before row 2.
  EXPECT_EQ(o.w.landingIndex, 2);
  EXPECT_EQ(o.markersInUse(), 1);
  EXPECT_EQ(o.w.orderState, 0);
}

TEST(BattleActionOrder, ALandingChangeFadesTheOldMarkerOutWhileTheNewOneFadesIn) {
  OrderWindow o(orderOf({0, 1, 2, 3}));
  int32_t most = 0;
  // The values jump forwards and backwards so that a marker often has to be replaced. Each is held
  // for 14 frames, time enough for the rows to settle before the next one.
  for (int32_t predicted : {150, 250, 50, 350, 150, 250}) {
    // Each change waits for the rows to settle; the marker change itself is immediate.
    for (int32_t i = 0; i < 14; ++i) {
      o.run(orderOf({0, 1, 2, 3}, predicted), 1);
      most = std::max(most, o.markersInUse());
    }
    // The ring index names the newest marker, and its key is the landing row: 150 gives 2, 50
    // gives 1, and 350 gives 4, behind the last of the four rows.
    EXPECT_EQ(o.w.markers[o.w.markerRing].key, predicted / 100 + 1) << predicted;
  }
  // Exactly two shows both halves of the rule: the markers overlap during the change, and an old
  // one is free again before a third is needed.
  EXPECT_EQ(most, 2) << "the old marker still fades while the new one comes in";
}

TEST(BattleActionOrder, ANewCurrentActorGrowsToTheTopAndTheOldOneFadesOut) {
  OrderWindow o(orderOf({0, 1, 2}));
  // The slot pointers are taken now because the preview entries are set anew when the order
  // changes. They let the test follow the same slot objects through the change.
  BattleOrderSlot* oldFirst = o.w.preview[0];
  BattleOrderSlot* next = o.w.preview[1];
  const BiOrderInput after = orderOf({1, 2, 0});
  // A single frame is enough to start both animations; their end is checked only after the longer
  // run.
  o.run(after, 1);
  EXPECT_EQ(oldFirst->state, kBiSlotFadeFree);
  EXPECT_EQ(next->state, kBiSlotGrowRise);
  o.run(after, 60);
  EXPECT_EQ(o.w.orderState, 0);
  // Row 0 must hold the same slot object that stood in row 1, which shows that it moved up and was
  // not replaced by a new slot.
  EXPECT_EQ(o.row(0), next);
  EXPECT_FLOAT_EQ(next->scale, 1.0f);
  EXPECT_FLOAT_EQ(next->y, 0.0f);
  ASSERT_NE(o.row(2), nullptr);
  EXPECT_EQ(o.row(2)->key, 0) << "the old first actor slid in again at its new row";
  EXPECT_FLOAT_EQ(o.row(2)->y, 90.0f);
}

// One frame of the first change puts slots in motion before the freeze, so the long run that
// follows has animations to finish and a different order to refuse.
TEST(BattleActionOrder, AFrozenWindowFinishesItsAnimationsButIgnoresANewOrder) {
  OrderWindow o(orderOf({0, 1, 2}));
  o.run(orderOf({1, 2, 0}), 1);
  o.w.frozen = 1;
  o.run(orderOf({2, 0, 1}), 60);
  for (const BattleOrderSlot& s : o.w.slots) EXPECT_EQ(s.state, kBiSlotIdle);
  // 1 is the key heading the order taken before the freeze, not the 2 that heads the refused one.
  EXPECT_EQ(o.w.firstIndex, 1);
}

TEST(BattleActionOrder, TheBlinkStaysAtOrBelowPointSix) {
  OrderWindow o(orderOf({0, 1}));
  BattleOrderWork& w = o.w;
  PruvTask t = bare(&w);
  biOrderSetHighlight(&t, 1, true);
  // The call on index 9 must neither write outside the units nor undo the highlight on unit 1.
  biOrderSetHighlight(&t, 9, true);  // outside the list: ignored
  float most = 0.0f;
  bool fell = false;
  for (int32_t i = 0; i < 200; ++i) {
    const float before = w.blinkValue;
    // A null input steps the animations alone and leaves the order as it is.
    biOrderStep(&w, nullptr, 1.0f);
    most = std::max(most, w.blinkValue);
    fell = fell || w.blinkValue < before;
    // The blink value is shared by the window, but only a highlighted unit copies it to its flash.
    // Unit 0 was never highlighted and stays at exactly 0.
    EXPECT_EQ(w.units[0].flash, 0.0f);
    EXPECT_EQ(w.units[1].flash, w.blinkValue);
  }
  EXPECT_LE(most, 0.6f);
  // A drop has to be seen as well, since a value that rises to the limit and stays there would
  // pass the check above without blinking.
  EXPECT_TRUE(fell);
}

// ---- Enemy plates ----

TEST(BattleEnemyPlates, SevenDistinctLivingEnemiesOfThePreviewGetPlates) {
  // Units 0 to 7 are enemies and unit 8 belongs to the party.
  std::vector<RpgUnit> units(9);
  for (RpgUnit& u : units) u.kind = kRpgUnitEnemy;
  units[8].kind = kRpgUnitParty;
  RpgUnit* preview[] = {&units[0], &units[8], &units[1], &units[0], &units[2], &units[3],
                        &units[4], &units[5], &units[6], &units[7]};
  BattleEnemyStatusWork w{};
  // Of the ten entries, the party unit and the second mention of unit 0 drop out. That leaves
  // eight enemies for seven plates, so unit 7, the last in the preview, gets none.
  ASSERT_EQ(biEnemyCollect(&w, preview, 10), 7);
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(w.enemies[i], &units[i]) << i;
}

TEST(BattleEnemyPlates, PlatesFollowDepthWithTiesInPreviewOrderAndUnusedOnesAreCleared) {
  std::vector<RpgUnit> units(4);
  BattleEnemyStatusWork w{};
  // Plate 5 starts with leftovers of an earlier use. Only four entries are assigned, so it is
  // unused afterwards and must lose them.
  w.plates[5].flags = kBiPlateMarked;
  w.plates[5].statusCursor[1] = 9;
  const float depths[] = {5.0f, 2.0f, 5.0f, -1.0f};
  // Each entry pairs a unit with its depth. Units 0 and 2 share depth 5, which makes the order of
  // ties visible.
  for (int32_t j = 0; j < 4; ++j) w.entries[j] = EnemyPlaceEntry{&units[j], j + 1, 10.0f * j, 0.0f, depths[j], 0};
  biEnemyAssign(&w, 4);
  EXPECT_EQ(w.count, 4);
  // Sorted by rising depth: -1 is unit 3, 2 is unit 1, then the tied 5s as unit 0 and unit 2 in
  // the order they came in.
  const int32_t expect[] = {3, 1, 0, 2};
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(w.plates[k].unit, &units[expect[k]]) << k;
  EXPECT_EQ(w.plates[5].unit, nullptr);
  EXPECT_EQ(w.plates[5].flags, 0u);
  // A cleared plate's second cursor goes back to 5, not to 0, so zeroing the whole plate would not
  // be enough.
  EXPECT_EQ(w.plates[5].statusCursor[1], 5);

  // Marks reach plates in use only, and never a locked one.
  PruvTask t = bare(&w);
  // The plate index is below the size of the table but has no unit, so the mark must not stick.
  biEnemySetMark(&t, 5, true, true);
  EXPECT_EQ(w.plates[5].flags, 0u);
  w.plates[1].flags = kBiPlateLocked;
  biEnemySetMark(&t, 1, true, true);
  EXPECT_EQ(w.plates[1].flags, kBiPlateLocked);
  biEnemySetMark(&t, 2, true, true);
  EXPECT_EQ(w.plates[2].flags, kBiPlateMarked | kBiPlateName);
  // Switching off takes away both the mark and the name bit that the call before it set.
  biEnemySetMark(&t, 2, false, false);
  EXPECT_EQ(w.plates[2].flags, 0u);
  // Unit 2 is the later of the tied pair, so it sits on the last used plate, 3.
  EXPECT_EQ(biEnemyFindPlate(&t, &units[2]), 3);
  biEnemySetFocus(&t, 7, true);  // outside the table: ignored
}

TEST(BattleEnemyPlates, LongNamesShrinkAndTheTextIsCutAtACharacter) {
  struct Case {
    int32_t n;
    int32_t size;
  };
  // The four pairs fit 312 / n cut to a whole number, with 12 as the upper limit: 312 / 30 gives
  // 10, 312 / 52 gives 6, 312 / 26 is exactly 12, and 20 would give 15 but is held at 12.
  for (const Case& c : {Case{30, 10}, Case{20, 12}, Case{26, 12}, Case{52, 6}}) EXPECT_EQ(biEnemyNameSize(c.n), c.size) << c.n;
  char text[kBiPlateNameSize];
  float width = 0.0f;
  biEnemyNameText(std::string(30, 'a').c_str(), false, text, kBiPlateNameSize, &width);
  EXPECT_EQ(std::string(text), "#FontSize[10,15]" + std::string(30, 'a'));
  // 30 letters * size 10 * 0.5 = 150, with the font tag not counted.
  EXPECT_FLOAT_EQ(width, 150.0f);
  std::string kana;
  for (int32_t i = 0; i < 20; ++i) kana += "\xE3\x81\x82";  // 60 bytes
  biEnemyNameText(kana.c_str(), true, text, kBiPlateNameSize, &width);
  const size_t len = std::strlen(text);
  // The tag takes 15 of the 63 bytes, which leaves 48 for the name, or 16 of its 20 characters.
  EXPECT_LE(len, 63u);
  EXPECT_EQ((len - std::strlen("#FontSize[7,15]")) % 3, 0u) << "no character is split";
  // The 20 characters count as 40, and 312 / 40 cuts to size 7, hence 140. The width is that of
  // the whole name, although the text itself was cut.
  EXPECT_FLOAT_EQ(width, 7.0f * 40.0f * 0.5f) << "a Chinese name counts two a character";
}

// ---- Party mini status ----

TEST(BattleMiniStatus, WindowsAreCentredOrRightAlignedWhenCompact) {
  struct Case {
    bool compact;
    std::vector<float> xs;
  };
  // Three centred windows stand 231 apart around 387.5, which is also where a single window goes.
  // The compact ones stand about 159.7 apart and reach further right.
  for (const Case& c : {Case{false, {156.5f, 387.5f, 618.5f}}, Case{true, {493.1f, 652.8f, 812.5f}}}) {
    float out[kMiniSlots] = {};
    ASSERT_EQ(simpleUnitStatusLayoutX(3, c.compact, out), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.xs[i], 0.01f) << c.compact << " " << i;
  }
  float one[kMiniSlots] = {};
  simpleUnitStatusLayoutX(1, false, one);
  EXPECT_FLOAT_EQ(one[0], 387.5f);
  // The return value is the number of windows placed, so an empty party gives 0.
  EXPECT_EQ(simpleUnitStatusLayoutX(0, false, one), 0);
}

TEST(BattleMiniStatus, MarksAndShakesIgnoreSlotsOutsideTheFour) {
  SimpleUnitStatusWork w{};
  PruvTask t = bare(&w);
  // 4, -1 and 7 all lie outside slots 0 to 3; not one of them may leave a flag on a real slot.
  simpleUnitStatusSetMarkA(&t, 4, true);
  simpleUnitStatusSetMarkB(&t, -1, true);
  simpleUnitStatusShake(&t, 7);
  for (const MiniStatusSlot& s : w.slots) EXPECT_EQ(s.flags, 0u);
  simpleUnitStatusSetMarkA(&t, 3, true);
  simpleUnitStatusSetMarkB(&t, 3, true);
  // The two marks are separate bits, so setting the second keeps the first.
  EXPECT_EQ(w.slots[3].flags, kMiniSlotInRange | kMiniSlotGathered);
  simpleUnitStatusShake(&t, 1);
  // The shake starts at its full strength of 8 without needing an update first.
  EXPECT_FLOAT_EQ(tweenGetValue(w.slots[1].shakeFade), 8.0f);
  simpleUnitStatusRequestRefresh(&t);
  // The refresh is only asked for here: the call leaves a flag in the work.
  EXPECT_NE(w.flags & kMiniRefresh, 0u);
}

// ---- Signals and push pop-ups ----

TEST(BattleSignals, OnlySlotsWithAnAnimationOpenAndAClosedFadeClosesTheWindow) {
  // Opening a signal creates a window, so the window system has to be up before the first show and
  // stay up until the test ends.
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  BattleSignalWork w{};
  PruvTask t = bare(&w);
  // Any non-null address makes a slot count as having an animation. This one points at no real
  // player, so nothing here may draw or advance it.
  auto* player = reinterpret_cast<SsaPlayer*>(&w);  // only compared, never played here
  biSignalSetAnimation(&t, 0, player);
  biSignalSetAnimation(&t, 6, player);  // outside the six: ignored
  biSignalShowAll(&t);
  EXPECT_FALSE(biSignalIsAbsent(&t, 0));
  for (int32_t i = 1; i < kBiSignals; ++i) EXPECT_TRUE(biSignalIsAbsent(&t, i)) << i;
  // Index -1 asks about the six signals together, so one open signal is enough to make the answer
  // false.
  EXPECT_FALSE(biSignalIsAbsent(&t, -1));
  biSignalHideAll(&t);
  // Hiding starts a fade, and the window closes only when updates have carried it to the end. 15
  // frames are enough.
  for (int32_t i = 0; i < 15; ++i) biSignalUpdate(&w, 1.0f);
  EXPECT_TRUE(biSignalIsAbsent(&t, -1));
}

TEST(BattlePushPopups, AFifthPushReusesTheFirstWindowAndTheyHaveTheirOwnNames) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  BattlePushSsaWork w{};
  PruvTask t = bare(&w);
  // The bank alternates, so windows 0 and 2 start in bank 0 and windows 1 and 3 in bank 1.
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(biPushSsaPush(&t, 10.0f * i, 0.0f, i % 2, false));
  WndObject* first = w.windows[0];
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(wndGetName(first), "BattlePushSsaWindow_1") << "not a signal window's name";
  // The four places are used as a ring. The fifth push lands on place 0 again, moves the pop-up to
  // x 99, changes its bank from 0 to 1 and leaves place 1 as the next one.
  ASSERT_TRUE(biPushSsaPush(&t, 99.0f, 5.0f, 1, true));
  EXPECT_EQ(w.windows[0], first);
  EXPECT_FLOAT_EQ(w.pops[0].x, 99.0f);
  EXPECT_EQ(w.next, 1);
  biPushSsaCloseBank(&t, 1);
  // Place 0 closes with bank 1 because the fifth push moved it there. Only place 2 is still in
  // bank 0 and stays open.
  EXPECT_TRUE(biPushSsaIsAbsent(&t, 0));
  EXPECT_TRUE(biPushSsaIsAbsent(&t, 1) && biPushSsaIsAbsent(&t, 3));
  EXPECT_FALSE(biPushSsaIsAbsent(&t, 2));
  EXPECT_FALSE(biPushSsaPush(nullptr, 0.0f, 0.0f, 0, false));
}

// A running battle with the real HUD and fake sub-tasks elsewhere.
int hudFakeSubTask(PruvTaskManager* m, int mode, PruvTask* t) {
  // The task's work is the address of the battle's own slot for this sub-task, as hudFakeCreate
  // passes it.
  auto** slot = static_cast<PruvTask**>(m->GetTaskWork(t));
  // The slot is cleared only while it still names this task, so destroying an old task cannot wipe
  // the entry of a newer one.
  if (mode == kPruvTaskDestroy && slot != nullptr && *slot == t) *slot = nullptr;
  // The fake has nothing to wind down, so it disables itself as soon as it is seen in state 4.
  if (mode == kPruvTaskRun && m->GetTaskState(t) == 4) m->DisableTask(t);
  return kPruvRunChildren;
}

// Has the signature of the battle's create hooks, so the fixture can put it in place of real
// sub-tasks. It stores the new task in the slot as well as returning it.
PruvTask* hudFakeCreate(BattleWork* w, PruvTask** slot) {
  *slot = gtfGetManager()->CreateTask(w->task, 0, "FakeSubTask", 0, 1, hudFakeSubTask, slot);
  return *slot;
}

TEST(BattleCommand, ButtonIconsByTypeAndTheChargeAlternative) {
  struct Case {
    int32_t type;
    bool alt;
    int32_t sprite;
  };
  // The alternative picture is checked for type 4, which changes from 119 to 118. Types 5, 9 and
  // -1 have no button and answer -1.
  for (const Case& c : {Case{0, false, 117}, Case{1, false, 116}, Case{2, false, 113}, Case{3, false, 114},
                        Case{4, false, 119}, Case{4, true, 118}, Case{5, false, -1}, Case{6, false, 115},
                        Case{7, false, 120}, Case{8, false, 121}, Case{9, false, -1}, Case{-1, false, -1}})
    EXPECT_EQ(biCommandButtonSprite(c.type, c.alt), c.sprite) << c.type << (c.alt ? " alt" : "");
}

TEST(BattleApGauge, ARunningChargeStartsItsPartAtTheTargetNotTheShownValue) {
  BattleApGaugeWork w{};
  w.targetAp = 600;
  w.shownAp = 200;
  // A negative target for the charge means that none is running; a value of 0 would not say the
  // same.
  w.targetAdd = -1;
  float t = 0.0f, r = 0.0f, u = 0.0f;
  // A full ring is 1000 AP. Without a charge the filled part follows the shown 200 (0.2), the
  // target part stands at 600 (0.6), and the charge part is empty.
  biApGaugeFractions(&w, &t, &r, &u);
  EXPECT_FLOAT_EQ(t, 0.2f);
  EXPECT_FLOAT_EQ(r, 0.6f);
  EXPECT_FLOAT_EQ(u, 0.0f);
  w.targetAdd = 300;
  w.shownAdd = 100;
  biApGaugeFractions(&w, &t, &r, &u);
  EXPECT_FLOAT_EQ(t, 0.6f) << "the filled part jumps to the target";
  // The charge part ends at the target plus the shown charge: (600 + 100) / 1000 = 0.7.
  EXPECT_FLOAT_EQ(u, 0.7f);
  // 600 + 900 = 1500 would be one and a half rings, so the end has to be limited to 1.
  w.shownAdd = 900;
  biApGaugeFractions(&w, &t, &r, &u);
  EXPECT_FLOAT_EQ(u, 1.0f) << "never past a full ring";
  // A negative AP target empties the whole gauge.
  w.targetAp = -1;
  w.targetAdd = -1;
  biApGaugeFractions(&w, &t, &r, &u);
  EXPECT_EQ(t + r + u, 0.0f);
}

TEST(BattleActionOrder, FaceCellsSitInColumnsOfFiveAndTheFaceIsCutToItsPicture) {
  float x = 0.0f, y = 0.0f;
  biOrderFaceCellOrigin(0, &x, &y);
  EXPECT_EQ(x, 1024.0f);
  EXPECT_EQ(y, 0.0f);
  // Cell 7 is column 1, row 2, since 7 = 1 * 5 + 2. A column is 512 wide and a row 384 high, which
  // gives 1024 + 512 and 2 * 384.
  biOrderFaceCellOrigin(7, &x, &y);
  EXPECT_EQ(x, 1536.0f);
  EXPECT_EQ(y, 768.0f);

  // A 96 x 66 cell of a large picture: the picture's middle, moved by the doubled offset.
  BiFaceRect r{};
  // The given scale and offsets count double: the scale becomes 1.1, and the middle (136, 208)
  // moves by (48, -48) to (184, 160). The cell counts fourfold, as 384 x 264, so about 349 x 240
  // of the picture would be seen.
  ASSERT_TRUE(biOrderFaceRect(272.0f, 416.0f, 96.0f, 66.0f, 0.55f, 24.0f, -24.0f, &r));
  EXPECT_FLOAT_EQ(r.scale, 1.1f);
  EXPECT_NEAR(r.u, 184.0f - 384.0f / 1.1f / 2.0f, 1e-3);
  // The view would run from about 9.5 to 358.5, past the picture's width of 272. Only its width
  // shrinks; a cut on the right does not move the face, so dx stays 0.
  EXPECT_NEAR(r.u + r.w, 272.0f, 1e-3) << "cut at the picture's right edge";
  EXPECT_EQ(r.dx, 0.0f);
  EXPECT_NEAR(r.v, 160.0f - 264.0f / 1.1f / 2.0f, 1e-3);

  // A small picture seen through a wide cell: the cut at the left moves the face right.
  ASSERT_TRUE(biOrderFaceRect(224.0f, 206.0f, 200.0f, 40.0f, 1.0f, 0.0f, 0.0f, &r));
  EXPECT_EQ(r.u, 0.0f);
  EXPECT_EQ(r.w, 138.0f);
  // Half of the cell is 100 and half of the kept width is 69. The difference of 31, times the
  // scale, puts the face back in the middle of the cell.
  EXPECT_NEAR(r.dx, (100.0f - 69.0f) * 1.0f, 1e-3);
  EXPECT_EQ(r.dy, 0.0f);
  // The view's size is divided by the scale, so a scale of 0 has to be refused before any
  // rectangle is worked out.
  EXPECT_FALSE(biOrderFaceRect(272.0f, 416.0f, 96.0f, 66.0f, 0.0f, 0.0f, 0.0f, &r));
}

TEST(BattleVoice, ASilencedActorOrAMissingUnitStaysQuietAndKeepsItsLastVoice) {
  RbCharaWork a{};
  // A marker value: a refused voice must leave it alone, which the check further down relies on.
  a.actor.lastVoice = 5;
  EXPECT_FALSE(biVoicePlay(&a, 12, -1)) << "no unit";
  // Bit 0x4 of the actor's flags is the one that silences it.
  a.actor.flags |= 0x4;
  EXPECT_TRUE(biVoiceIsSilenced(&a));
  EXPECT_FALSE(biVoiceRestart(&a, 12, 0));
  EXPECT_EQ(a.actor.lastVoice, 5);
  // A missing character counts as silenced and as not playing, and stopping it is allowed, so
  // callers need no null check of their own.
  EXPECT_TRUE(biVoiceIsSilenced(nullptr));
  EXPECT_FALSE(biVoiceIsPlaying(nullptr));
  biVoiceStop(nullptr);
}

// Runs real battles against a small database: one player, one monster, three items and the skill
// they share. The interface and the other registered sub-tasks are real, while four sub-tasks are
// replaced by fakes. Tests start a battle, call runTo to reach the running state and then drive
// the interface through the battle's hooks or single frames.
class BattleHudTree : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    // The base has to build the world first; the database, the models and the heaps used below
    // come from it.
    RpgTestWorld::SetUp();
    ASSERT_TRUE(windows.ok());
    db->player(1);
    db->monster(101);
    // Three carried healing items the battle list offers (one target each).
    db->item(0);
    // The three items share skill 900, which is given its row just below. Ids 1 to 3 differ, so a
    // test can tell from the id which row of the menu is chosen.
    for (int32_t id : {1, 2, 3}) db->item(id).set("flags", 1).set("category", 43).set("stackMax", 9).set("skillId", 900);
    db->skill(0);
    db->skill(900).set("targetType", 0).set("hpAmount", 50);
    // One body model for character 1 and one for monster 101, the two that take part in each
    // battle here.
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/101/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    // The rows above have to be in place before the tables are bound, and the member can be added
    // only afterwards, since it is built from the bound tables.
    bindDb();
    db->addMember(1, 0);
    // Registration fills the table of parts. It comes before reading that table, so that only four
    // creators are exchanged and the rest stay real.
    battleRegister();
    BattleParts parts = rbMainGetParts();
    for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl, kRbTaskCollision, kRbTaskDraw})
      parts.create[i] = hudFakeCreate;
    rbMainSetParts(parts);
  }
  void TearDown() override {
    // A test that stops at a failed assertion leaves its battle running, so it is ended here while
    // the world it uses still exists.
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    // Windows still closing hold data from the world's heaps, which its tear-down frees.
    windows.term();
    // The parts outlive the fixture. Emptying them keeps the fake creators out of later tests.
    rbMainSetParts(BattleParts{});
    RpgTestWorld::TearDown();
  }
  void step() {
    // One frame of the game comes first; then the model loads it asked for are completed by hand
    // and the map's objects are placed, so that the next frame finds both done.
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
  // Steps until the battle reaches the state, for at most 200 frames. It looks before stepping, so
  // a state already reached costs no frame, and it copes with there being no battle work yet.
  bool runTo(int32_t state) {
    for (int32_t i = 0; i < 200; ++i) {
      if (rbMainGetWork() != nullptr && rbMainGetWork()->state == state) return true;
      step();
    }
    return false;
  }

  qvtest::WindowSystemScope windows;
  qvtest::LogCapture log;
  // Fixed draws make the battles run the same way each time.
  qvtest::FakeRandom random{{0}};
};

TEST_F(BattleHudTree, ComesUpInTheHudStateAndClosesEveryWindowBeforeTheBattleEnds) {
  // One monster, id 101, is the whole enemy side.
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  PruvTaskManager* m = gtfGetManager();
  PruvTask* main = rbMainGetWork()->subTasks[kRbTaskHud];
  ASSERT_NE(main, nullptr);
  EXPECT_STREQ(m->GetTaskName(main), "BattleInterfaceMainTask");
  struct Want {
    PruvTask* task;
    const char* name;
    int32_t priority;
  };
  // The names and priorities are fixed here because the priorities decide the order in which the
  // interface's tasks run.
  for (const Want& w : {Want{hud->commandTask, "BattleCommandSelectTask", 0},
                        Want{hud->apGaugeTask, "BattleApGauge", 2000},
                        Want{hud->skillBoardTask, "BattleSkillNameBoard", -1000},
                        Want{hud->commandBaseTask, "BattleCommandBaseTask", -10}}) {
    ASSERT_NE(w.task, nullptr) << w.name;
    EXPECT_STREQ(m->GetTaskName(w.task), w.name);
    EXPECT_EQ(m->GetTaskPriority(w.task), w.priority) << w.name;
  }
  EXPECT_EQ(rbMainGetHudApGauge(), hud->apGaugeTask);
  EXPECT_TRUE(log.contains("battle: interface up", qv::LogLevel::Info));
  // The pop-ups and the transformation aura hang under the HUD, so they draw over its plates and stop
  // with it.
  for (int32_t slot : {kRbTaskDamage, kRbTaskHit, kRbTaskTotalDamage, kRbTaskMakerAura}) {
    PruvTask* t = rbMainGetWork()->subTasks[slot];
    ASSERT_NE(t, nullptr) << slot;
    EXPECT_EQ(m->GetParent(t), main) << m->GetTaskName(t);
  }

  // The turn's seam reaches the gauge and the board.
  rbTurnGetUi().showCost(nullptr, 400);
  EXPECT_EQ(hud->apGauge.targetAp, 400);
  // So does a party member's defend.
  RpgUnit* member = nullptr;
  // The index loop ends at the first null entry. If there were several party members the last
  // would be taken; here there is one.
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i)
    if (rbCharaIsParty(a)) member = a->actor.unit;
  ASSERT_NE(member, nullptr);
  ASSERT_TRUE(rpgUnitDefend(member, nullptr));
  // The defend cost replaces the 400 shown just before, so the gauge must have been told by the
  // defend itself.
  EXPECT_EQ(hud->apGauge.targetAp, kRpgDefendCost);
  EXPECT_FALSE(biApGaugeIsAbsent(hud->apGaugeTask));
  // The banner is given 3 frames. The 20 steps below carry it past that and through its closing,
  // while the commands opened in between stay up.
  rbTurnGetUi().banner("Slash", 3);
  EXPECT_TRUE(rbTurnGetUi().bannerShown());
  EXPECT_STREQ(hud->skillBoard.text, "Slash");
  EXPECT_FALSE(biSkillBoardIsClosed(hud->skillBoardTask));

  rbUiCommandSetStandard();
  EXPECT_TRUE(rbUiCommandIsShown());
  for (int32_t i = 0; i < 20; ++i) step();
  EXPECT_FALSE(rbTurnGetUi().bannerShown());
  EXPECT_FALSE(biMainAllClosed(main)) << "the command windows are up";
  biMainCloseAll(main);
  // One frame is much shorter than the fade, so closing has begun but cannot be complete yet.
  step();
  EXPECT_FALSE(biMainAllClosed(main)) << "still fading";

  // A party member's command input brings the standard set up with the turn's disabled commands
  // greyed; leaving the command state closes it again.
  rbUiCommandOpen(false, -1);
  // A turn filled in by hand: commandFrame takes the phase, the input state and the disabled bits
  // from this record, so the test sets the state without playing a turn.
  RbTurnWork turn{};
  turn.phase = kRbPhaseCommand;
  turn.inputState = 1;
  // The disabled set has one bit for each command type, so this greys the item command and leaves
  // the others alone.
  turn.disabled = 1u << kRbButtonItem;
  rbTurnGetUi().commandFrame(&turn);
  // The value tells which set is up: 0 for none, 1 for the standard commands and 2 for the decide
  // and cancel pair.
  EXPECT_EQ(hud->commandsUp, 1);
  EXPECT_TRUE(rbUiCommandIsShown());
  EXPECT_FALSE(rbUiCommandIsEnabled(kRbButtonItem));
  EXPECT_TRUE(rbUiCommandIsEnabled(kRbButtonCombo));
  EXPECT_EQ(hud->command.slots[rbUiCommandSlotOfType(kRbButtonEnd)].kind, 12);
  EXPECT_TRUE(rbMainHudIsShown(10)) << "the AP gauge base comes with the commands";
  EXPECT_TRUE(rbMainHudIsShown(1)) << "and the enemy plates";
  turn.inputState = 6;
  // The chosen kind picks the slot that closes last, which is why the item slot carries the delay
  // of 12 frames.
  turn.commandKind = kRbCmdItem;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_EQ(hud->commandsUp, 0);
  EXPECT_FLOAT_EQ(hud->command.slots[rbUiCommandSlotOfType(kRbButtonItem)].delay, 12.0f) << "the chosen list lingers";
  EXPECT_TRUE(rbMainHudShow(7, true)) << "an element without a switch reports success";
  // The menu: cancelled while none is open; kinds outside the three never open.
  EXPECT_EQ(rbUiMenuInput(), 2);
  EXPECT_FALSE(rbUiMenuOpen(3, false));
  EXPECT_EQ(rbUiMenuWork(), &hud->menu);
  EXPECT_EQ(hud->menu.window, nullptr);
  EXPECT_FALSE(rbMainHudIsShown(7));

  rbMainWin();
  // Winning only starts the end of the battle. The interface has to close its windows first, so
  // the battle may take up to 200 frames to go away.
  for (int32_t i = 0; i < 200 && rpgCoreIsBattleActive(); ++i) step();
  EXPECT_FALSE(rpgCoreIsBattleActive());
  EXPECT_EQ(rbMainGetHud(), nullptr);
  EXPECT_FALSE(rbMainHudShow(1, true)) << "no interface, no switch";
}

// A result with special number 6 makes its target's actor guard, through the program's registration.
TEST_F(BattleHudTree, AGuardResultDefendsTheTargetsActor) {
  // Without this registration the result would have no way to reach the battle's characters.
  rbCalcRegister();
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* hero = nullptr;
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i)
    if (rbCharaIsParty(a)) hero = a;
  ASSERT_NE(hero, nullptr);
  RpgUnit* member = hero->actor.unit;
  // Starts from a cost other than the defend cost, so that the check below can only pass if the
  // guard has set it.
  member->actionCost = 600;
  RbCalcResult guard{};
  guard.special = 6;
  ASSERT_TRUE(rbCalcApply(member, &guard));
  EXPECT_EQ(member->actionCost, kRpgDefendCost);
  EXPECT_TRUE(dbCharaIsDefending(rpgUnitGetRecord(member)));
}

// Choosing from a list and confirming its targets show the decide and cancel pair in place of the
// standard set; decide waits for targets. The turn's lists map onto the menu's three kinds.
TEST_F(BattleHudTree, TheListChoiceHidesTheCommandsAndTargetConfirmationOffersTheDecideAndCancelPair) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  RbTurnWork turn{};
  turn.phase = kRbPhaseCommand;
  turn.inputState = 1;
  rbTurnGetUi().commandFrame(&turn);
  ASSERT_EQ(hud->commandsUp, 1);
  // While the list and its detail panel are up the commands stand aside; the pair waits for the
  // target confirmation.
  turn.inputState = 8;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_EQ(hud->commandsUp, 0);
  // Advances only the command windows. 60 frames are well over the 27 that even a lingering slot
  // needs to vanish.
  for (int i = 0; i < 60; ++i) biCommandUpdate(&hud->command, 1.0f);
  EXPECT_TRUE(biCommandAllHidden(hud->commandTask));
  turn.inputState = 9;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_EQ(hud->commandsUp, 2);
  // The pair borrows slots 2 and 3 of the standard set and gives them other kinds and types, so
  // the later return to the standard set has to write both again.
  EXPECT_EQ(hud->command.slots[2].kind, 1);
  EXPECT_EQ(hud->command.slots[2].type, kRbButtonDecide);
  EXPECT_EQ(hud->command.slots[3].kind, 2);
  EXPECT_EQ(hud->command.slots[3].type, 8);
  EXPECT_FALSE(rbUiCommandIsEnabled(kRbButtonDecide)) << "no target yet";
  // One target is enough; the next command frame reads the count and enables the button.
  turn.targets.count = 1;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_TRUE(rbUiCommandIsEnabled(kRbButtonDecide));
  // A left press on a window stands for its button: decide's and cancel's bits on the pair.
  auto pressOn = [&](int32_t slot) {
    // The offset (68, 16) from the window's corner is the centre of its hit box, so the press
    // cannot fall on an edge.
    float wx = 0.0f, wy = 0.0f;
    wndGetPos(hud->command.windows[slot], &wx, &wy);
    mouseState().x = wx + 68.0f;
    mouseState().y = wy + 16.0f;
    return biCommandMouse(hud->commandTask);
  };
  // The mouse state is shared by the whole program. It is cleared here so that nothing is held
  // from before, and again once the presses are done.
  mouseState() = MouseState();
  // Without the button held the answer is -1, which differs from the 0 for a press that hits no
  // window.
  EXPECT_EQ(pressOn(2), -1) << "the button is not held";
  mouseState().down[kMouseButtonLeft] = 1;
  EXPECT_EQ(pressOn(2), 0x2000);
  EXPECT_EQ(pressOn(3), 0x4000);
  mouseState().x = 5.0f;
  EXPECT_EQ(biCommandMouse(hud->commandTask), 0) << "outside every window";
  mouseState() = MouseState();
  // The target is still set, so this shows that the turn's disabled bit wins over having a target.
  turn.disabled = 1u << kRbButtonDecide;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_FALSE(rbUiCommandIsEnabled(kRbButtonDecide)) << "an entry that cannot be used";
  // Back to the commands: the standard set again.
  turn.inputState = 1;
  turn.disabled = 0;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_EQ(hud->commandsUp, 1);
  EXPECT_EQ(hud->command.slots[2].type, kRbButtonCombo);
  EXPECT_EQ(hud->command.slots[2].kind, 1);

  EXPECT_EQ(biMenuKindOf(kRbCmdItem), 0);
  EXPECT_EQ(biMenuKindOf(kRbCmdSkill), 1);
  EXPECT_EQ(biMenuKindOf(kRbCmdSecondList), 2);
  EXPECT_NE(rbTurnGetUi().listOpen, nullptr);
}

// Gives the database a constant scene mode while the menu test runs; the test takes it out again
// at its end.
int32_t bhtDungeonScene() { return 7; }

// The battle menu opens on the acting member: the carried items the battle may use, or the member's
// skill screen. The same kind asked again without the fresh flag comes back on the row it was left on;
// with the fresh flag or for another kind it starts from the top.
TEST_F(BattleHudTree, TheMenuListsTheActorsItemsAndComesBackWhereItWasLeft) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  RbCharaWork* hero = nullptr;
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i)
    if (rbCharaIsParty(a)) hero = a;
  ASSERT_NE(hero, nullptr);
  // Rows 0, 1 and 2 of the list become items 1, 2 and 3, which makes the chosen row readable from
  // the item's id.
  for (int32_t id : {1, 2, 3}) ASSERT_TRUE(dbAddItem(id, 1, true));
  dbSetSceneModeSource(bhtDungeonScene);
  RbTurnManagerWork manager{};
  // Cleans up in its destructor, so a failed assertion that leaves the test early does so too. It
  // is declared after the manager and therefore runs before the manager dies; otherwise the turn
  // code would keep a pointer to a dead local.
  struct Unbind {
    ~Unbind() {
      rbUiMenuClose();
      rbTurnBindWorks(nullptr, nullptr);
      dbSetSceneModeSource(nullptr);
    }
  } unbind;
  rbTurnBindWorks(&manager, nullptr);
  EXPECT_FALSE(rbUiMenuOpen(0, true)) << "no acting member";
  manager.current = hero;

  RbUiMenuWork& m = hud->menu;
  ASSERT_TRUE(rbUiMenuOpen(0, true));
  EXPECT_FALSE(rbUiMenuOpen(0, true)) << "one menu at a time";
  EXPECT_EQ(dbItemGetId(rbUiMenuGetItem()), 1) << "from the top";
  EXPECT_EQ(rbUiMenuGetEntry(), nullptr) << "no skill entry in the item list";
  rbUiMenuClose();
  EXPECT_EQ(m.window, nullptr);
  // Both the selection and the cursor row are set, as if the player had left the list on its third
  // row.
  m.selection.selected = m.selection.cursorRow = 2;  // where the list was left
  ASSERT_TRUE(rbUiMenuOpen(0, false));
  EXPECT_EQ(dbItemGetId(rbUiMenuGetItem()), 3) << "back on the row it was left on";
  rbUiMenuClose();
  m.selection.selected = m.selection.cursorRow = 2;
  ASSERT_TRUE(rbUiMenuOpen(0, true));
  EXPECT_EQ(dbItemGetId(rbUiMenuGetItem()), 1) << "fresh: from the top";
  rbUiMenuClose();

  // The skill screen of the acting member: another kind starts from the top too.
  m.selection.selected = m.selection.cursorRow = 2;
  // The fresh flag is false here, so only the change of kind from 0 to 1 can send the selection
  // back to 0.
  ASSERT_TRUE(rbUiMenuOpen(1, false));
  EXPECT_EQ(m.kind, 1);
  EXPECT_EQ(m.selection.selected, 0);
  EXPECT_NE(m.window, nullptr);
  EXPECT_EQ(rbUiMenuGetItem(), nullptr) << "no item in the skill screen";
  rbUiMenuClose();
  EXPECT_EQ(m.window, nullptr);
}

// The turn's banner comes down from the screen's top edge so its bar stands whole; hiding element 5
// takes the hit count and the chain damage away.
TEST_F(BattleHudTree, TheBannerIsLoweredAndHidingElementFiveClearsTheCounters) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  rbTurnGetUi().banner("Slash", 60);
  EXPECT_EQ(hud->skillBoard.raised, 1);
  ASSERT_NE(hud->skillBoard.window, nullptr);
  float x = 0.0f, y = 0.0f;
  wndGetPos(hud->skillBoard.window, &x, &y);
  // The banner's window sits 21 below the screen's top edge while its raised flag is set.
  EXPECT_FLOAT_EQ(y, 21.0f);

  rbHitShow(5);
  rbTotalDamageShow(305);
  // Both counters must be up before element 5 is switched, or the empty lists at the end would
  // prove nothing.
  ASSERT_EQ(rbHitGetPool()->manager.activeList.count, 1);
  ASSERT_EQ(rbTotalDamageGetPool()->manager.activeList.count, 1);
  EXPECT_TRUE(rbMainHudShow(5, true)) << "showing it switches nothing";
  EXPECT_EQ(rbHitGetPool()->manager.activeList.count, 1);
  EXPECT_TRUE(rbMainHudShow(5, false));
  // Hiding clears both lists within the call, without a frame in between.
  EXPECT_EQ(rbHitGetPool()->manager.activeList.count, 0);
  EXPECT_EQ(rbTotalDamageGetPool()->manager.activeList.count, 0);
}

// A jump of the acting member lights the move command with its push pop-up and greys the others
// while it is in the air; once it stands again the turn's own command states come back.
TEST_F(BattleHudTree, AJumpLightsTheMoveCommandUntilTheMemberLands) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  ASSERT_NE(rbMainGetParts().jumpCommandUi, nullptr) << "the interface's registration fills the hook";
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  RbTurnManagerWork manager{};
  manager.current = hero;
  // The binding points at the local manager, so it has to be taken off however the test ends.
  struct Unbind {
    ~Unbind() { rbTurnBindWorks(nullptr, nullptr); }
  } unbind;
  rbTurnBindWorks(&manager, nullptr);
  RbTurnWork turn{};
  turn.phase = kRbPhaseCommand;
  turn.inputState = 1;
  rbTurnGetUi().commandFrame(&turn);
  ASSERT_EQ(hud->commandsUp, 1);
  ASSERT_TRUE(biPushSsaIsAbsent(hud->pushSsaTask, -1));

  // Motions 11 and 12 are the two in which the member counts as jumping, so it must start outside
  // both.
  ASSERT_TRUE(hero->actor.motion != 11 && hero->actor.motion != 12);
  rbCharaFreeMove(hero, 0.0f, 0.0f, true, false);
  ASSERT_EQ(hero->actor.motion, 11) << "the jump started";
  // No command frame has run since the jump, so the new look was set by the jump itself.
  EXPECT_TRUE(rbUiCommandIsHighlighted(kRbButtonMove));
  for (int32_t type : {kRbButtonCombo, kRbButtonSkill, kRbButtonItem, kRbButtonEnd})
    EXPECT_FALSE(rbUiCommandIsEnabled(type)) << type;
  EXPECT_FALSE(biPushSsaIsAbsent(hud->pushSsaTask, 0)) << "the move command's push pop-up";
  EXPECT_EQ(hud->pushSsa.pops[0].bank, 1);
  // In the air the look stays, whatever the turn's own states say.
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_TRUE(rbUiCommandIsHighlighted(kRbButtonMove));
  EXPECT_FALSE(rbUiCommandIsEnabled(kRbButtonCombo));
  // Sets a motion outside the jump by hand, so the landing needs no frames. The next command frame
  // then notices it and applies the turn's own states.
  hero->actor.motion = 9;
  rbTurnGetUi().commandFrame(&turn);
  EXPECT_FALSE(rbUiCommandIsHighlighted(kRbButtonMove));
  for (int32_t type : {kRbButtonCombo, kRbButtonSkill, kRbButtonItem, kRbButtonEnd})
    EXPECT_TRUE(rbUiCommandIsEnabled(type)) << type;
}

// The order column marks a unit for which the turn manager has a majesty transformation due (its
// record bit 21), not a unit whose motion list E is asked for.
TEST_F(BattleHudTree, TheMajestyMarkerFollowsTheDueBitNotAMotionList) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  const stChara* rec = rbCharaGetRecord(hero);
  // Asks only for the motion list. The record's bit is still clear, so the marker must stay off.
  hero->flags |= kRbCharaListE;
  EXPECT_FALSE(biOrderMajestyDue(rec)) << "list E asked for";
  rbCharaSetRecordBit21(hero);
  EXPECT_TRUE(biOrderMajestyDue(rec));
  rbCharaClearRecordBit21(hero);
  EXPECT_FALSE(biOrderMajestyDue(rec));
  // An order row without a record has no marker.
  EXPECT_FALSE(biOrderMajestyDue(nullptr));
}

// The first assisting member (delay 0) shows in its own window from the cut-in's first frames; the
// window goes with the cut-in.
TEST_F(BattleHudTree, TheFirstAssistMemberHasItsWindowAtOnce) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto cutWindows = [] {
    // Windows that are already closing stay in the list for a while, so they are left out of the
    // count.
    int32_t n = 0;
    for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
      n += std::string(wndGetName(w)) == "BattleBondAssistSsaWindow" && (w->state & kWndStateClosing) == 0 ? 1 : 0;
    return n;
  };
  const int32_t ids[1] = {1};
  PruvTask* cut = biAssistCreate(rbMainGetWork()->task, 1, ids, 2000);
  ASSERT_NE(cut, nullptr);
  int32_t shownBy = -1;
  // shownBy keeps the first frame on which the window was seen, or -1 if there was none. The limit
  // of 400 frames ends the loop even if the cut-in stays busy.
  for (int32_t i = 0; i < 400 && biAssistIsBusy(cut); ++i) {
    step();
    if (shownBy < 0 && cutWindows() == 1) shownBy = i;
  }
  EXPECT_FALSE(biAssistIsBusy(cut));
  EXPECT_GE(shownBy, 0) << "the member never showed";
  EXPECT_LE(shownBy, 3);
  biAssistKill(cut);
  EXPECT_EQ(cutWindows(), 0) << "closed with its member";
}

TEST_F(BattleHudTree, TheEscapeAndAssignSignalsPlayTheBattlesOwnAnimations) {
  const BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  ASSERT_TRUE(runTo(kRbMainRun));
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  for (int32_t set = 0; set < kRbAnimSets; ++set) EXPECT_NE(rbMainGetAnimSet(set), nullptr) << set;
  // The number of sets is itself one past the last index, so the answer must be null.
  EXPECT_EQ(rbMainGetAnimSet(kRbAnimSets), nullptr);
  // The signals use the battle's own players, set 0 in slot 0 and set 1 in slot 5, and the four
  // slots between have none.
  EXPECT_EQ(hud->signal.slots[0].player, rbMainGetAnimSet(0));
  EXPECT_EQ(hud->signal.slots[5].player, rbMainGetAnimSet(1));
  for (int32_t slot = 1; slot < 5; ++slot) EXPECT_EQ(hud->signal.slots[slot].player, nullptr) << slot;
  // A slot with its player opens a window; the others stay without.
  rbUiSignalShow(true, 0);
  rbUiSignalShow(true, 5);
  rbUiSignalShow(true, 2);
  EXPECT_NE(hud->signal.windows[0], nullptr);
  EXPECT_NE(hud->signal.windows[5], nullptr);
  EXPECT_EQ(hud->signal.windows[2], nullptr);
  rpgCoreEndBattle();
  // The sets go with the battle, so a player taken from one must not be used after this point.
  EXPECT_EQ(rbMainGetAnimSet(0), nullptr);
}

}  // namespace
