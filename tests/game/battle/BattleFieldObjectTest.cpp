// Gems and the fever crystal on the battle field: how many gems and of what kind, where they may
// stand, switching all objects off and on, and picking one up.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "BattleRunKit.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbField.h"
#include "game/battle/RbObject.h"
#include "game/rpg/RpgActor.h"
#include "graphics/sprite/SpriteParam.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/task/GameTaskFramework.h"
#include "game/battle/BattleMain.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "Stcm2Assembler.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsWork.h"

namespace bfotest {

// Each loop feeds every possible draw in exactly once, so the counts are exact shares and need no
// tolerance. Widening a draw range in the game code means widening the loop here too.
TEST(BattleGemOdds, CountAndKindShares) {
  // Without the formation's gem effect: none in half of the battles, three in one of twenty.
  int32_t counts[4] = {};
  for (int32_t b = 0; b < 100; ++b) ++counts[rbObjectGemCount(0, b)];
  EXPECT_EQ(counts[0], 50);
  EXPECT_EQ(counts[1], 30);
  EXPECT_EQ(counts[2], 15);
  EXPECT_EQ(counts[3], 5);
  // The effect widens the draw and favours more gems.
  int32_t three = 0;
  // With an effect of 10 the draw runs over 3 x 10 + 100 = 130 values instead of 100. Fifteen of
  // them give three gems, about 11.5 percent, against 5 of 100 without the effect.
  for (int32_t b = 0; b < 3 * 10 + 100; ++b) three += rbObjectGemCount(10, b) == 3 ? 1 : 0;
  EXPECT_EQ(three, 130 - 115);
  int32_t kinds[5] = {};
  // The kind is drawn from 80 values, and the expected shares 25 + 15 + 20 + 10 + 10 add up to
  // those 80, so no draw is left without a kind.
  for (int32_t d = 0; d < 80; ++d) ++kinds[rbObjectGemKind(d)];
  const int32_t expected[5] = {25, 15, 20, 10, 10};
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(kinds[k], expected[k]) << "kind " << k;
}

// Shared ground for the object tests: a real battle against one enemy, stepped frame by frame
// through the kit.
class BattleFieldObjects : public qvtest::BattleRunKit {
 protected:
  // The stepping is skipped when the start itself fails, so a false result covers both a refused
  // start and a battle that never reached its main state. Callers must assert it before touching
  // any battle work.
  bool running() {
    return start(qvtest::makeEncounter({{{102, 1, 1, 0}}})) && until([] { return inState(kRbMainRun); });
  }
  // Free pool entries are left out but pool order is kept, so a position in this list matches the
  // pool index only while no earlier entry is free.
  std::vector<RbObjectWork*> live() {
    std::vector<RbObjectWork*> out;
    for (int32_t i = 0; i < kRbObjectPool; ++i) {
      if (RbObjectWork* o = rbObjectGetWork(i)) out.push_back(o);
    }
    return out;
  }
};

TEST_F(BattleFieldObjects, GemsKeepOffTheCentreTheActorsAndEachOther) {
  ASSERT_TRUE(running());
  ASSERT_NE(rbObjectCoreGetWork(), nullptr);
  EXPECT_TRUE(live().empty()) << "a draw of 0 places no gem";
  // Three gems (b = 99) of kinds 3, 0 and 2 by their draws, every one aimed at candidate 0.
  std::set<std::pair<int32_t, int32_t>> cells;
  // The first draw, 99, asks for three gems. Then come pairs of kind and place: 75 with 0, 0 with
  // 0, 55 with 0. Because the place draw is the same each time, the gems end up apart only if a
  // taken cell is ruled out for the next one.
  random.script({99, 75, 0, 0, 0, 55, 0});
  EXPECT_EQ(rbObjectPlaceGems(), 3);
  const std::vector<RbObjectWork*> gems = live();
  ASSERT_EQ(gems.size(), 3u);
  for (const RbObjectWork* g : gems) {
    EXPECT_FALSE(g->x == 0.0f && g->z == 0.0f) << "never the centre cell";
    // Positions are cut to whole units to name a cell, and the insertion reports false when that
    // cell was already in the set.
    EXPECT_TRUE(cells.insert({static_cast<int32_t>(g->x), static_cast<int32_t>(g->z)}).second) << "two in a cell";
    EXPECT_FLOAT_EQ(g->y, g->gemKind == 2 || g->gemKind == 3 ? 3.0f : 2.3f) << "kind " << g->gemKind;
    EXPECT_FLOAT_EQ(g->size, 0.2f);
    // The actor list has no count here; the walk ends at the first index that yields null.
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
      float p[3];
      rpgActorGetPos(&a->actor, &p[0], &p[1], &p[2]);
      // The distance is measured on the ground plane, without the height. An actor of radius 0.5
      // keeps a gem more than 0.5 x 1.3 + 0.2 = 0.85 away.
      EXPECT_GT(std::hypot(g->x - p[0], g->z - p[2]), a->actor.radius * 1.3f + 0.2f) << "clear of the actors";
    }
  }
  EXPECT_EQ(gems[0]->gemKind, 3);
  EXPECT_EQ(gems[1]->gemKind, 0);
  EXPECT_EQ(gems[2]->gemKind, 2);
  // With every entry in use the gems are skipped.
  while (rbObjectSpawnFever() != nullptr) {
  }
  // The loop above ends when the spawn returns null, which it does once the pool has no free
  // entry.
  EXPECT_EQ(live().size(), static_cast<size_t>(kRbObjectPool));
  // The count draw again asks for three gems, so a result of 0 comes from the full pool and not
  // from the odds.
  random.script({99, 0, 0});
  EXPECT_EQ(rbObjectPlaceGems(), 0);
}

// The appearance track's time serves as the object's clock: it must stop with the switch and go on
// from the same value.
TEST_F(BattleFieldObjects, SwitchedOffObjectsHoldStillAndResumeWhereTheyWere) {
  ASSERT_TRUE(running());
  RbObjectWork* fever = rbObjectSpawnFever();
  ASSERT_NE(fever, nullptr);
  EXPECT_FLOAT_EQ(fever->y, 2.4f);
  EXPECT_FLOAT_EQ(fever->size, 0.3f);
  for (int32_t i = 0; i < 5; ++i) step();
  ASSERT_EQ(fever->state, kRbObjectLive);
  EXPECT_EQ(rbObjectFindFever(), fever);
  const float grown = fever->appear.time;
  EXPECT_GT(grown, 0.0f);
  // The time was read before this request and is compared after ten frames, so even a single frame
  // of progress after the switch would fail the check.
  rbObjectsRequest(false);
  for (int32_t i = 0; i < 10; ++i) step();
  EXPECT_NE(fever->flags & kRbObjectPaused, 0u);
  EXPECT_FLOAT_EQ(fever->appear.time, grown) << "held from the frame of the switch";
  const float held = fever->appear.time;
  rbObjectsRequest(true);
  step();
  step();
  EXPECT_EQ(fever->flags & kRbObjectPaused, 0u);
  EXPECT_GT(fever->appear.time, held);
  // Two frames have passed since the switch back on. The bound of 3 tells a resumed track from one
  // that kept counting through the ten held frames.
  EXPECT_LT(fever->appear.time, held + 3.0f) << "resumed where it was";
}

TEST_F(BattleFieldObjects, TheActingHeroPicksUpTheGemItStandsOn) {
  ASSERT_TRUE(running());
  // A count draw of 50 is just past the half that gives no gem and yields one; the next draw of 0
  // makes it kind 0, the healing one.
  random.script({50, 0, 0});
  ASSERT_EQ(rbObjectPlaceGems(), 1);
  RbObjectWork* gem = rbObjectGetWork(0);
  ASSERT_NE(gem, nullptr);
  for (int32_t i = 0; i < 3; ++i) step();
  ASSERT_EQ(gem->state, kRbObjectLive);
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  EXPECT_EQ(rbObjectPickUp(hero), nullptr) << "too far";
  stChara* rec = rbCharaGetRecord(hero);
  // Health starts at 1 so that the heal has room and is not cut off at the maximum.
  dbCharaSetHp(rec, 1);
  // The collision collects it for the acting party member, as soon as it stands on it.
  BattleParts acting = rbMainGetParts();
  // Only the acting-actor hook is replaced; the other parts are copied from the running battle,
  // which still needs them.
  acting.turnCurrentActor = [] { return rbCharaGetPartyBySlot(0); };
  rbMainSetParts(acting);
  // The hero stays at height 0 while a kind-0 gem floats at 2.3, so the pick-up must not depend on
  // the height between them.
  rpgActorSetPos(&hero->actor, gem->x, 0.0f, gem->z);
  ASSERT_TRUE(until([&] { return gem->state != kRbObjectLive; }, 3));
  EXPECT_TRUE(rbObjectFindLive(kRbObjectGemEffect, 0) != nullptr || rbObjectGetWork(1) != nullptr)
      << "a gem effect took the next entry";
  // The percentage is worked in whole numbers: a maximum of 50 would give 50 x 15 / 100 = 7 and so
  // a final health of 8.
  EXPECT_EQ(dbCharaGetHp(rec), 1 + dbCharaGetMaxHp(rec) * 15 / 100) << "a kind-0 gem heals 15 percent";
  // The entry stays occupied while the gem fades, and only then does the pool give null for it.
  ASSERT_TRUE(until([&] { return rbObjectGetWork(0) == nullptr; }, 30)) << "gone after its fade";
  EXPECT_TRUE(log.contains("gem of kind 0 picked up"));
  // The crystal stands at the free centre and is taken the same way.
  RbObjectWork* fever = rbObjectSpawnFever();
  ASSERT_NE(fever, nullptr);
  ASSERT_TRUE(until([&] { return fever->state == kRbObjectLive; }, 5));
  // Half a unit beside the crystal is still close enough to take it.
  rpgActorSetPos(&hero->actor, fever->x + 0.5f, 0.0f, fever->z);
  ASSERT_TRUE(until([&] { return fever->state != kRbObjectLive; }, 3));
  EXPECT_TRUE(log.contains("fever crystal picked up"));
}

TEST_F(BattleFieldObjects, TheCrystalCastsItsShadowOnTheGroundUnderItAndOnlyWhileObjectsAreOn) {
  ASSERT_TRUE(running());
  RbCollisionWork* c = rbCollisionGetWork();
  ASSERT_NE(c, nullptr);
  // A flat square of ground 10 across, as two triangles of corners and normal.
  float ground[24] = {-5, 0, -5, 5, 0, 5, 5, 0, -5, 0, 1, 0, -5, 0, -5, -5, 0, 5, 5, 0, 5, 0, 1, 0};
  // The battle's own ground is kept aside and put back below, because the replacement lives on
  // this test's stack and must not be left in the battle's work.
  const RbTriangleSet kept = c->ground;
  c->ground = {2, ground};
  RbObjectWork* fever = rbObjectSpawnFever();
  ASSERT_NE(fever, nullptr);
  for (int32_t i = 0; i < 3; ++i) step();
  ASSERT_EQ(fever->state, kRbObjectLive);
  EXPECT_EQ(fever->shadowReady, 1);
  ASSERT_GE(fever->shadow.vertexCount, 4);
  const UiSpriteSlot* icon = dbGetUiSprite(304);
  for (int32_t i = 0; i < fever->shadow.vertexCount; ++i) {
    const RpgShadowVertex& v = fever->shadow.vertices[i];
    // The shadow reaches at most 0.25 to each side of the crystal; the extra 0.0001 only absorbs
    // float rounding.
    EXPECT_LE(std::fabs(v.x - fever->x), 0.2501f) << i;
    EXPECT_LE(std::fabs(v.z - fever->z), 0.2501f) << i;
    EXPECT_NEAR(v.y, 0.0f, 0.05f) << "on the ground (lifted a hair), not at the crystal's height";
    // The texture bounds can be checked only when the sprite exists and has a width.
    if (icon != nullptr && icon->uMax > icon->uMin) {
      EXPECT_GE(v.u, icon->uMin - 1e-6f);
      EXPECT_LE(v.u, icon->uMax + 1e-6f);
    }
  }
  // Beyond the ground there is nothing to shade.
  RbObjectWork away = *fever;
  away.x = 50.0f;
  // The copy stands at x = 50 while the ground ends at 5, so the setup finds no triangle and must
  // also clear the ready mark copied from the live crystal.
  EXPECT_FALSE(rbObjectSetupShadow(&away));
  EXPECT_EQ(away.shadowReady, 0);
  c->ground = kept;

  PruvTask* shadows = rbMainGetWork()->objectShadowTask;
  ASSERT_NE(shadows, nullptr);
  // The shadows have a task of their own, which has to follow the object switch in both
  // directions.
  EXPECT_TRUE(gtfGetManager()->IsEnabled(shadows));
  rbObjectsRequest(false);
  for (int32_t i = 0; i < 3; ++i) step();
  EXPECT_FALSE(gtfGetManager()->IsEnabled(shadows));
  rbObjectsRequest(true);
  for (int32_t i = 0; i < 3; ++i) step();
  EXPECT_TRUE(gtfGetManager()->IsEnabled(shadows));
}

// An object script that counts the frames its work runs.
const char* const kTickScript = R"(
.export main main
.export nTicks nTicks
.data nTicks int = 0
main:
    addto nTicks, 1
    yield
    jump @main
)";

TEST_F(BattleFieldObjects, OutOfViewTheScriptWorkNeitherRunsNorDrawsWhileTheObjectGoesOn) {
  ASSERT_TRUE(running());
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(qvtools::stcm2Assemble(kTickScript, bytes, why)) << why;
  Stcm2LoaderSlot* script = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 3);
  ASSERT_NE(script, nullptr);
  step();
  // The script goes into the table before the spawn, so that the new crystal gets a script thread.
  rbObjectCoreGetWork()->scripts[kRbObjectFever] = script;
  RbObjectWork* fever = rbObjectSpawnFever();
  ASSERT_NE(fever, nullptr);
  ASSERT_TRUE(until([&] { return fever->state == kRbObjectLive; }, 5));
  ASSERT_GE(fever->thread, 0);
  const auto ticks = [&] { return *static_cast<const int32_t*>(stcm2LoaderFindGlobal(script, "nTicks")); };
  const auto runFlags = [&] { return static_cast<uint32_t>(JS_GetWork(fever->thread)->state); };
  // Drawing, updating and script running are separate bits; the test wants them set together in
  // view and cleared together out of view.
  const uint32_t all = kJsFlagDraw | kJsFlagUpdate | kJsFlagScript;
  for (int32_t i = 0; i < 3; ++i) step();
  EXPECT_FALSE(rbObjectIsOffView(fever)) << "the crystal stands in the middle of the arena";
  EXPECT_EQ(runFlags() & all, all);
  int32_t seen = ticks();
  EXPECT_GT(seen, 0);

  // Far beyond the view: the work holds, hidden; the object's own tracks still advance.
  fever->z = -5000.0f;
  const float grown = fever->appear.time;
  step();
  EXPECT_TRUE(rbObjectIsOffView(fever));
  EXPECT_EQ(runFlags() & all, 0u);
  // The counter is read only after the frame that noticed the crystal was out of view, so a last
  // tick in that frame does no harm.
  seen = ticks();
  for (int32_t i = 0; i < 5; ++i) step();
  EXPECT_EQ(ticks(), seen) << "its script stands still";
  EXPECT_GT(fever->appear.time, grown);
  EXPECT_EQ(fever->state, kRbObjectLive) << "it keeps its state";

  // Switched off and on again while out of view, the switch's resumption does not show it; back in
  // view it runs on.
  rbObjectsRequest(false);
  for (int32_t i = 0; i < 2; ++i) step();
  rbObjectsRequest(true);
  step();
  // Two separate reasons hold the work here, the switch and the view, and lifting the first must
  // not lift the second.
  EXPECT_EQ(runFlags() & all, 0u);
  seen = ticks();
  for (int32_t i = 0; i < 3; ++i) step();
  EXPECT_EQ(ticks(), seen);
  fever->z = 0.0f;
  for (int32_t i = 0; i < 3; ++i) step();
  EXPECT_EQ(runFlags() & all, all);
  EXPECT_GT(ticks(), seen);
}

}  // namespace bfotest
