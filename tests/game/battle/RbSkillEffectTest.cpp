// Skill effects showing an action's hits pass by pass, and the pop-ups those passes feed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "BattleTestKit.h"
#include "database/state/DbChara.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTurn.h"
#include "runtime/system/System.h"
#include "runtime/util/CrtRandom.h"
#include "ui/sprite/UiDraw.h"

namespace skfxtest {

// Drives skill effects, the skill-name banner and the pop-up pools by hand, one frame or call at a
// time, and checks what comes out. An effect test opens a calculation through begin(), sets how
// many passes are asked for, then steps or catches up the work record; the hook set in SetUp logs
// each shown result with its style and the frame held in g_frame. The pop-up tests skip the
// calculation and feed the pools directly, reading back the active list or the drawn quads. Hooks,
// pools and the random source are global to the process, so whatever a test installs has to be put
// back.
struct Shown {
  int32_t frame;
  int32_t style;
  const void* result;
};
std::vector<Shown> g_shown;
// The loops count with this variable itself, because the show hook reads it; a loop with its own
// counter would give every record the same frame.
int32_t g_frame = 0;

class SkillEffect : public qvtest::BattleKit {
 protected:
  // The kit is set up first, since the attacker and the target are taken from it.
  void SetUp() override {
    BattleKit::SetUp();
    sysSetFrameRate(60.0f);
    attacker = hero();
    target = slime();
    g_shown.clear();
    g_frame = 0;
    RbSkillEffectShow show;
    show.result = [](const void* r, RbCharaWork*, int32_t style) { g_shown.push_back({g_frame, style, r}); };
    rbSkillEffectSetShow(show);
  }
  void TearDown() override {
    rbSkillEffectSetShow(RbSkillEffectShow{});
    BattleKit::TearDown();
  }
  // An action of `hits` passes against the slime, played by an effect without script.
  RbSkillEffectWork begin(int32_t hits) {
    // Kept in the fixture rather than in a local: the work record returned below still points at
    // it after this method ends.
    skill = qvtest::makeSkill({.hits = hits});
    rbCalcBeginAction(attacker, &skill);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a method
    // that returns one.
    EXPECT_TRUE(rbCalcAddTarget(target));
    RbSkillEffectWork w{};
    w.state = kRbFxPlaying;
    w.skill = &skill;
    return w;
  }
  // In these tests style 1 marks a pass's hit and style 3 an element marker.
  int32_t shownWith(int32_t style) const {
    int32_t n = 0;
    for (const Shown& s : g_shown) n += s.style == style ? 1 : 0;
    return n;
  }

  RpgUnit* attacker = nullptr;
  RpgUnit* target = nullptr;
  stSkill skill{};
};

TEST_F(SkillEffect, PassesAskedTogetherAreShownTwoFramesApartAndTheEffectFinishes) {
  RbSkillEffectWork w = begin(3);
  w.passesRequested = 3;
  // The limit of 20 frames turns an effect that never finishes into a failed check instead of an
  // endless loop.
  for (g_frame = 0; g_frame < 20 && w.state != kRbFxFinished; ++g_frame) rbSkillEffectStep(&w);
  ASSERT_EQ(g_shown.size(), 3u);
  for (size_t i = 1; i < g_shown.size(); ++i) EXPECT_GE(g_shown[i].frame - g_shown[i - 1].frame, 2);
  EXPECT_EQ(w.state, kRbFxFinished);
  EXPECT_EQ(w.passesShown, 3);
  EXPECT_EQ((w.flags & kRbFxFinalPass), 0u) << "every pass was shown: no final pass";
}

// The shown counter follows the passes asked for, not the results: with 3 hits and 5 requests it
// ends at 5 while the hook has logged only 3.
TEST_F(SkillEffect, CatchingUpShowsEveryAskedPassAtOnceButNoneBeyondTheLast) {
  RbSkillEffectWork w = begin(3);
  w.passesRequested = 5;  // two more than the skill has
  rbSkillEffectCatchUp(&w);
  EXPECT_EQ(shownWith(1), 3) << "passes past the calculation's last show nothing";
  EXPECT_EQ(w.passesShown, 5);
  EXPECT_EQ((w.flags & kRbFxPassWaiting), 0u);
}

TEST_F(SkillEffect, EndingEarlyShowsTheRemainingHitsAsOneFinalPass) {
  RbSkillEffectWork w = begin(3);
  // Static so that the observer can count without a capture. It keeps its value between runs,
  // hence the separate reset.
  static int32_t sRunPasses;
  sRunPasses = 0;
  rbCalcSetPassObserver([](void*) { ++sRunPasses; }, nullptr);
  w.passesRequested = 1;
  for (g_frame = 0; g_frame < 20 && w.state != kRbFxFinished; ++g_frame) rbSkillEffectStep(&w);
  EXPECT_EQ(w.state, kRbFxFinished);
  EXPECT_NE((w.flags & kRbFxFinalPass), 0u);
  EXPECT_EQ(shownWith(1), 2) << "the first pass, then the rest at once";
  EXPECT_EQ(sRunPasses, 2) << "the two hits the script did not ask for still land";
  // The checks above are EXPECTs, which do not leave the test, so the observer is removed even
  // when one of them fails.
  rbCalcSetPassObserver(nullptr, nullptr);
}

// A script that asks whether a unit is hit computes the next pass ahead; when it ends without asking
// to see that pass, the pass still lands and shows before the effect finishes.
TEST_F(SkillEffect, APassComputedAheadButNeverAskedForStillLands) {
  RbSkillEffectWork w = begin(1);
  const stChara* struck = rpgUnitGetRecord(target);
  const int32_t hp = dbCharaGetHp(struck);
  // No pass has been requested yet, so catching up computes the next one and leaves it waiting
  // instead of showing it.
  rbSkillEffectCatchUp(&w);
  ASSERT_NE((w.flags & kRbFxPassWaiting), 0u) << "the pass is computed and waits";
  // A hit of 5 damage.
  RbCalcResult* r = rbCalcGetResult(0);
  ASSERT_NE(r, nullptr);
  // Overrides whatever the hit roll gave, so the damage check below does not depend on chance.
  r->flags = (r->flags & ~kRbMiss) | 0x8u;
  // A loss is negative here: -5 must leave the target at hp - 5.
  rbHpChange(r) = -5;
  // Set by hand to stand for a script that ends with its request count still at 0.
  w.state = kRbFxEnding;
  for (g_frame = 0; g_frame < 5 && w.state != kRbFxFinished; ++g_frame) rbSkillEffectStep(&w);
  EXPECT_EQ(w.state, kRbFxFinished);
  EXPECT_EQ(shownWith(1), 1) << "its pop-ups";
  EXPECT_EQ(dbCharaGetHp(struck), hp - 5) << "its damage";
}

TEST_F(SkillEffect, ElementMarkersComeWithTheFirstPassOnly) {
  RbSkillEffectWork w = begin(3);
  for (int32_t pass = 1; pass <= 2; ++pass) {
    ASSERT_TRUE(rbCalcHitRound());
    RbCalcResult* r = rbCalcGetResult(0);
    // Each round rolls anew, so the miss flag is cleared for both passes; a miss could otherwise
    // hide the marker for the wrong reason.
    r->flags &= ~kRbMiss;
    r->elementFactor = 1.5f;
    // Puts the record by hand into the state of a computed pass that is due, with both counters at
    // the pass number, so that rbSkillEffectShowPass can be called without stepping.
    w.flags |= kRbFxPassWaiting;
    w.passesRequested = w.passesShown = pass;
    rbSkillEffectShowPass(&w);
  }
  EXPECT_EQ(shownWith(3), 1);
  EXPECT_EQ(shownWith(1), 2);
}

TEST_F(SkillEffect, SkillsOfKindsNineAndTenHaveNoScript) {
  for (int32_t kind : {9, 10}) {
    const stSkill s = qvtest::makeSkill({.kind = kind, .id = 7});
    RbSkillEffectRequest req;
    EXPECT_TRUE(rbSkillEffectPrepare(&s, &req, nullptr)) << kind;
    // Success with size 0 means there is nothing to load, unlike the refusals below, which return
    // false.
    EXPECT_EQ(req.size, 0u);
  }
  const stSkill none = qvtest::makeSkill({.id = 0});
  RbSkillEffectRequest req;
  EXPECT_FALSE(rbSkillEffectPrepare(&none, &req, nullptr));
  const stSkill missing = qvtest::makeSkill({.id = 8});
  EXPECT_FALSE(rbSkillEffectPrepare(&missing, &req, nullptr)) << "no script file";
  EXPECT_EQ(rbSkillEffectCreate(&missing, nullptr), 0);
  EXPECT_TRUE(rbSkillEffectIsFinished(3)) << "an empty slot is finished";
  EXPECT_EQ(rbSkillEffectGetWork(17), nullptr);
}

std::vector<std::string> g_banners;
int32_t g_bannerHides = 0;
TEST(SkillName, ANewBannerReplacesTheOldAndRestartsItsTimerAndNoneShowsWithoutTheBoard) {
  sysSetFrameRate(60.0f);
  RbTurnUi ui = rbTurnGetUi();
  // There is no fixture here, so the interface and the battle parts are saved now and put back at
  // the end of the test.
  const RbTurnUi saved = ui;
  ui.banner = [](const char* text, int32_t) { g_banners.push_back(text); };
  ui.bannerHide = [] { ++g_bannerHides; };
  rbTurnSetUi(ui);
  const BattleParts savedParts = rbMainGetParts();
  BattleParts parts = savedParts;
  parts.hudShow = nullptr;
  rbMainSetParts(parts);
  // This refused call must not reach the banner hook either: the list compared at the end holds
  // only the two later names.
  rbSkillNameShow("Strike", 180);
  EXPECT_FALSE(rbSkillNameIsShown()) << "no interface, no banner";
  parts.hudShow = [](int32_t element, bool) { return element == 4; };
  rbMainSetParts(parts);
  rbSkillNameShow("Strike", 180);
  for (int i = 0; i < 100; ++i) rbSkillNameStep(nullptr);
  rbSkillNameShow("Cure", 180);
  EXPECT_EQ(g_bannerHides, 1) << "the old banner is hidden first";
  // Had the timer not restarted, the 100 steps already taken would leave 80 and the banner would
  // be gone by now. With the restart it is still up after 179 steps and closes on the 180th.
  for (int i = 0; i < 179; ++i) rbSkillNameStep(nullptr);
  EXPECT_TRUE(rbSkillNameIsShown());
  rbSkillNameStep(nullptr);
  EXPECT_FALSE(rbSkillNameIsShown());
  EXPECT_EQ(g_bannerHides, 2) << "the board closes when the time is up";
  rbSkillNameHide();
  EXPECT_EQ(g_bannerHides, 2) << "hiding a hidden banner does nothing";
  EXPECT_EQ(g_banners, (std::vector<std::string>{"Strike", "Cure"}));
  rbMainSetParts(savedParts);
  rbTurnSetUi(saved);
}

class BattlePopups : public ::testing::Test {
 protected:
  void SetUp() override {
    sysSetFrameRate(60.0f);
    rbPopupAssumeHud(true);
    rbDamageInit(rbDamageGetPool());
    PopupManager* m = &rbDamageGetPool()->manager;
    // The glyph height of 24 is the distance between lanes that the offsets below are measured in.
    for (int32_t g : {0, 10}) uiPopupSetDigitGlyph(m, g, nullptr, 0, 0, 1, 1, 20, 24, 2);
    rbCountInit(rbHitGetPool(), false);
  }
  void TearDown() override {
    rbPopupAssumeHud(false);
    rbDamageRelease();
    rbHitRelease();
    // Undone here rather than in the test that sets it, so it also happens when an ASSERT ends
    // that test early.
    crtSetSource(nullptr, nullptr);
  }
  // Follows the list's own order, in which a new entry comes last; the checks on back() and on
  // index 5 rely on that.
  std::vector<float> offsets() const {
    std::vector<float> out;
    for (const PopupEntry* e = rbDamageGetPool()->manager.activeList.head; e != nullptr; e = e->next)
      out.push_back(e->offsetY);
    return out;
  }
  RbCharaWork actor{};
};

// Lane n sits at -24 * n for n from 0 to 3. The fifth number is back at 0 and leaves the stack at
// 1.
TEST_F(BattlePopups, TheDamageLaneWrapsAfterFourAndMarkersAreNotStacked) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(rbDamageAdd({0x104, 10 + i, 0}, &actor));
  EXPECT_EQ(offsets(), (std::vector<float>{0, -24, -48, -72, 0}));
  EXPECT_EQ(actor.damageStack, 1);
  // A marker sits one glyph below the anchor and leaves both lanes alone; a miss takes the hit lane.
  ASSERT_TRUE(rbDamageAdd({0x104, 0, 9}, &actor));
  ASSERT_TRUE(rbDamageAdd({0x104, 0, 6}, &actor));
  EXPECT_EQ(offsets().back(), 0.0f);
  EXPECT_EQ(offsets()[5], 24.0f);
  EXPECT_EQ(actor.damageStack, 1);
  EXPECT_EQ(actor.hitStack, 1);
}

TEST_F(BattlePopups, AResultShowsItsPopUpsInOrder) {
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<int32_t> styles;
    std::vector<int32_t> values;
  };
  const Case cases[] = {
      {"miss", kRbMiss | kRbDamage, {6}, {0}},
      {"critical damage", kRbDamage | kRbCritical, {18}, {-40}},
      {"status, SP lost, gauge gained, heal", 0x800 | kRbSpLost | kRbGaugeGained | kRbHealed, {7, 1, 5, 3},
       {103, 7, 9, 40}},
  };
  for (const Case& c : cases) {
    // The cases share one pool, so the entries of the previous case must go first.
    uiPopupClearAll(&rbDamageGetPool()->manager);
    RbCalcResult r{};
    r.flags = c.flags;
    // Filled in for the miss as well, which must still show a single entry of value 0 and not this
    // amount.
    r.amounts[0] = -40;
    r.amounts[2] = 7;
    r.amounts[3] = 9;
    if ((c.flags & kRbHealed) != 0) r.amounts[0] = 40;
    // A neutral factor, so no element marker joins the expected styles.
    r.elementFactor = 1.0f;
    rbDamageShowResult(&r, &actor, 1);
    std::vector<int32_t> styles, values;
    for (const PopupEntry* e = rbDamageGetPool()->manager.activeList.head; e != nullptr; e = e->next) {
      styles.push_back(e->style);
      values.push_back(e->value);
      if (e->style == 18) {
        EXPECT_NE(e->flags & kRbPopCritical, 0u) << c.name;
      }
    }
    EXPECT_EQ(styles, c.styles) << c.name;
    // For the critical case only the style and the critical flag are compared, not the value.
    if (c.styles.front() != 18) {
      EXPECT_EQ(values, c.values) << c.name;
    }
  }
}

TEST_F(BattlePopups, AHitCountOfOneShowsNothing) {
  rbHitShow(1);
  EXPECT_EQ(rbHitGetPool()->manager.activeList.count, 0);
  rbHitShow(3);
  EXPECT_EQ(rbHitGetPool()->manager.activeList.count, 1);
  EXPECT_EQ(rbHitGetPool()->lastCount, 3);
}

// The left and right edges of the quads a count draws, in draw order (units digit first).
std::vector<std::pair<float, float>> g_quads;
// Takes the smaller and the larger x of the first two vertices, so the pair is left then right
// whichever vertex comes first.
bool recordQuad(int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
  g_quads.emplace_back(std::fmin(v[0].x, v[1].x), std::fmax(v[0].x, v[1].x));
  return true;
}

// While the digits of a count pulse one after another, each grown digit pushes the digits left of it
// aside: no digit ever reaches further into its left neighbour than the cells' own 2-pixel overlap, and
// the units digit keeps its right edge at the screen's edge.
TEST_F(BattlePopups, ThePulsingDigitsOfACountKeepApart) {
  const UiPrimOps recorder = {recordQuad, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (RbCountPool* pool : {rbHitGetPool(), rbTotalDamageGetPool()}) {
    const bool total = pool == rbTotalDamageGetPool();
    // SetUp prepares only the hit pool; the total-damage pool is set up here and released at the
    // end of its round.
    if (total) rbCountInit(pool, true);
    for (int32_t d = 0; d < 10; ++d) uiPopupSetDigitGlyph(&pool->manager, d, nullptr, 0, 0, 1, 1, 20, 24, 2);
    total ? rbTotalDamageShow(123) : rbHitShow(123);
    uiSetPrimOps(&recorder);
    float widest = 0.0f;
    for (int32_t f = 0; f < 40; ++f) {
      g_quads.clear();
      uiPopupDraw(&pool->manager);
      ASSERT_EQ(g_quads.size(), 3u) << "frame " << f;
      EXPECT_LE(g_quads[0].second, 952.0f + 2.0f + 0.01f) << "frame " << f;
      // Quads come units digit first, so quad i + 1 lies to the left of quad i. Its right edge may
      // pass the left edge of quad i by the 2-pixel overlap, plus 0.01 for rounding.
      for (size_t i = 0; i + 1 < g_quads.size(); ++i)
        EXPECT_LE(g_quads[i + 1].second, g_quads[i].first + 2.0f + 0.01f)
            << (total ? "total" : "hits") << ": digit " << i + 1 << " over digit " << i << " at frame " << f;
      for (const auto& [l, r] : g_quads) widest = std::fmax(widest, r - l);
      rbCountStep(pool, 60.0f);
    }
    uiSetPrimOps(nullptr);
    // Keeps the test meaningful: digits that stayed 20 pixels wide would never collide. One must
    // have grown beyond 23.
    EXPECT_GT(widest, 20.0f * 1.15f) << "the digits pulsed";
    if (total) rbTotalDamageRelease();
  }
}

TEST_F(BattlePopups, DroppedItemsFanOutSlowAlikeAtAnyFrameRateAndBounce) {
  crtSetSource([](void*) { return 200; }, nullptr);  // the scatter terms come out 0
  const int32_t ids[3] = {5, 6, 7};
  const float anchor[3] = {0, 0, 0};
  RbDropItemPool at60{}, at30{};
  ASSERT_EQ(rbDropItemThrow(&at60, ids, 3, anchor), 3);
  ASSERT_EQ(rbDropItemThrow(&at30, ids, 3, anchor), 3);
  EXPECT_FLOAT_EQ(at60.items[0].vx, -36.0f);
  EXPECT_FLOAT_EQ(at60.items[1].vx, 0.0f);
  EXPECT_FLOAT_EQ(at60.items[2].vx, 36.0f);
  float lowest = 0.0f;
  bool bounced = false;
  float v60 = 0.0f, v30 = 0.0f;
  for (int f = 0; f < 80; ++f) {
    rbDropItemStep(&at60, 60.0f);
    // One 30-fps step for every two 60-fps steps, so both pools cover the same time.
    if (f % 2 == 1) rbDropItemStep(&at30, 30.0f);
    lowest = std::fmax(lowest, at60.items[0].y);
    // y grows downwards, so a negative vy at exactly 32 is an item held at the floor and already
    // sent back up.
    bounced = bounced || (at60.items[0].vy < 0.0f && at60.items[0].y == 32.0f);
    // After this frame the pools have taken 40 and 20 steps, the same moment for both. The 40
    // frames left should scale vx by 0.95^40, about 0.13; at 30 fps that is 20 steps of 0.95^2 =
    // 0.9025.
    if (f == 39) {
      v60 = at60.items[0].vx;
      v30 = at30.items[0].vx;
    }
  }
  // Both in flight from frame 40 on: 5 % less speed per 60-fps frame at either rate.
  const float drop = std::pow(0.95f, 40.0f);
  EXPECT_NEAR(at60.items[0].vx / v60, drop, 1e-4f);
  EXPECT_NEAR(at30.items[0].vx / v30, drop, 1e-4f);
  EXPECT_LE(lowest, 32.0f);
  EXPECT_TRUE(bounced) << "bounces on the floor 32 px below the anchor";
}

}  // namespace skfxtest
