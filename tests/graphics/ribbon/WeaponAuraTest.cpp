// Weapon-aura ribbons: the pool, the history and its timing, release, the strip and what it draws,
// the trail set a model embeds, and the field hook filled with fake actors and models.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../effect/EffectFixture.h"
#include "../texture/TextureFixtures.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/ribbon/TrailSet.h"
#include "graphics/ribbon/WeaponAura.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using efftest::EffectTest;
using efftest::Picture;

// Gives each test a running pool of kWeaponAuraPoolRibbons ribbons inside memory_. A test may end
// the pool itself, as the first one does; TearDown then calls weaponAuraTerm again, so that call
// has to accept having no pool.
class WeaponAuraTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    // aligned() may skip up to 15 bytes to reach a 16-byte boundary; the 16 spare bytes keep the
    // full pool size behind it.
    memory_.resize(weaponAuraPoolSize(kWeaponAuraPoolRibbons) + 16);
    ASSERT_TRUE(weaponAuraInit(aligned(), kWeaponAuraPoolRibbons));
  }
  void TearDown() override {
    // The pool lives in memory_, so it ends first. The hooks are cleared because they lead through
    // gFake to locals of a finished test.
    weaponAuraTerm();
    rpgWeaponAuraSetWorld(WeaponAuraWorld{});
    EffectTest::TearDown();
  }
  void* aligned() {
    auto p = reinterpret_cast<uintptr_t>(memory_.data());
    return reinterpret_cast<void*>((p + 15) / 16 * 16);
  }
  // n samples moving along +x by `step` a sample.
  static void sweep(WeaponAuraRibbon* r, int n, float step = 10.0f, float start = 100.0f) {
    for (int i = 0; i < n; ++i) {
      // With the defaults, three samples stand at x 100, 110 and 120, so 120 is the newest.
      const float x = start + step * static_cast<float>(i);
      weaponAuraPushSample(r, Vector3{x, 300, 0}, Vector3{x, 400, 0});
    }
  }

  std::vector<uint8_t> memory_;
};

TEST_F(WeaponAuraTest, ThePoolHandsOutSixteenRibbonsWithHeldLengths) {
  std::vector<uint8_t> other(weaponAuraPoolSize(4) + 16);
  EXPECT_FALSE(weaponAuraInit(other.data(), 4)) << "one pool at a time";
  std::vector<WeaponAuraRibbon*> taken;
  for (int i = 0; i < kWeaponAuraPoolRibbons; ++i) taken.push_back(weaponAuraAlloc(nullptr, nullptr, 10));
  for (WeaponAuraRibbon* r : taken) ASSERT_NE(r, nullptr);
  EXPECT_EQ(weaponAuraAlloc(nullptr, nullptr, 10), nullptr);
  weaponAuraFree(taken[3]);
  weaponAuraFree(taken[3]);  // twice changes nothing
  // The free list was empty before, so a count of 1 proves the second free was ignored. A ribbon
  // listed twice would later go to two owners.
  EXPECT_EQ(weaponAuraGetPool()->freeList.GetCount(), 1u);
  const struct {
    int32_t asked, held;
  } lengths[] = {{1, 3}, {-5, 3}, {3, 3}, {20, 20}, {32, 32}, {500, 32}};
  // Lengths are clamped to 3..32, so 1 becomes 3 and 500 becomes 32. All but one ribbon are still
  // taken, so each round has to give its ribbon back for the next.
  for (const auto& l : lengths) {
    WeaponAuraRibbon* r = weaponAuraAlloc(nullptr, nullptr, l.asked);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->length, l.held) << l.asked;
    // A short ribbon still builds its strip from its own three entries.
    sweep(r, 4);
    WeaponAuraPair pairs[kWeaponAuraScratchPairs];
    EXPECT_GT(weaponAuraBuildStrip(r, pairs, kWeaponAuraScratchPairs), 1);
    weaponAuraFree(r);
  }
  weaponAuraTerm();
  EXPECT_EQ(weaponAuraAlloc(nullptr, nullptr, 10), nullptr);
  weaponAuraFree(taken[0]);  // no pool: nothing
  weaponAuraSetSpeed(3.0f);
  EXPECT_FLOAT_EQ(weaponAuraGetSpeed(), 1.0f);
}

TEST_F(WeaponAuraTest, TheHistoryShiftsByTheFrameRateAndTheGameSpeed) {
  // At 30 and 60 fps, and at 120 fps with double speed, the history moves at each sample from the
  // third on. At 120 fps and speed 1 it takes two samples to move one entry, as long as one sample
  // at 60 fps.
  const struct {
    float rate, speed;
    std::vector<int> shifts;  // after samples 2.. : 1 when the history shifted
  } cases[] = {
      {30, 1, {0, 1, 1, 1, 1}},
      {60, 1, {0, 1, 1, 1, 1}},
      {120, 1, {0, 0, 1, 0, 1}},
      {120, 2, {0, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    setFrameRate(c.rate);
    weaponAuraSetSpeed(c.speed);
    WeaponAuraRibbon* r = weaponAuraAlloc(nullptr, nullptr, 8);
    sweep(r, 1);
    std::vector<int> seen;
    for (size_t i = 0; i < c.shifts.size(); ++i) {
      // Entry 1 shows whether a shift happened: each sample stands 10 further on, so a shifted
      // entry takes a new x.
      const Vector3 before = r->historyA[1];
      sweep(r, 1, 0.0f, 200.0f + 10.0f * static_cast<float>(i));
      seen.push_back(before.x != r->historyA[1].x ? 1 : 0);
      // Only the newest entry follows every sample.
      EXPECT_FLOAT_EQ(r->historyA[0].x, 200.0f + 10.0f * static_cast<float>(i));
    }
    EXPECT_EQ(seen, c.shifts) << c.rate << " fps at speed " << c.speed;
    weaponAuraFree(r);
  }
}

TEST_F(WeaponAuraTest, AReleasedRibbonShrinksOneEntryPerSample) {
  WeaponAuraRibbon* r = weaponAuraAlloc(nullptr, nullptr, 10);
  sweep(r, 2);
  weaponAuraRequestRelease(r);
  // The request alone does not count as releasing. The length falls from 10 to 4 over these six
  // samples, and the answer turns true when the seventh brings it to 3, the shortest length.
  for (int i = 0; i < 6; ++i) {
    sweep(r, 1);
    EXPECT_FALSE(weaponAuraIsReleasing(r)) << i;
  }
  sweep(r, 1);
  EXPECT_TRUE(weaponAuraIsReleasing(r)) << "7 samples after the release";
  EXPECT_EQ(r->length, 3);
  sweep(r, 3);
  EXPECT_EQ(r->length, 3);
  weaponAuraRequestRelease(nullptr);
  EXPECT_FALSE(weaponAuraIsReleasing(nullptr));
}

TEST_F(WeaponAuraTest, PausedOrFrozenRibbonsNeitherSampleNorScroll) {
  WeaponAuraRibbon* r = weaponAuraAlloc(nullptr, nullptr, 6);
  sweep(r, 3);
  weaponAuraSetFrozen(r, true);
  sweep(r, 2, 10.0f, 900.0f);
  // Still the third sample of the first sweep, 100 + 2 * 10; those at 900 and 910 were not taken.
  EXPECT_FLOAT_EQ(r->historyA[0].x, 120.0f);
  weaponAuraSetFrozen(r, false);
  weaponAuraSetPaused(true);
  EXPECT_TRUE(weaponAuraIsPaused());
  sweep(r, 2, 10.0f, 900.0f);
  EXPECT_FLOAT_EQ(r->historyA[0].x, 120.0f);
  weaponAuraUpdateAndDraw(r);
  EXPECT_FLOAT_EQ(r->coreScroll, 0.0f);
  weaponAuraSetPaused(false);
  weaponAuraUpdateAndDraw(r);
  EXPECT_FLOAT_EQ(r->coreScroll, -0.06f);
  EXPECT_FLOAT_EQ(r->outerScroll, -0.1f);
  weaponAuraSetSpeed(2.0f);
  setFrameRate(30.0f);
  weaponAuraUpdateAndDraw(r);
  // The scroll grows with the speed and with the frame time relative to 60 fps: 2 * 60 / 30 gives
  // 4 steps of 0.06 on top of the first, -0.3 in all.
  EXPECT_FLOAT_EQ(r->coreScroll, -0.06f - 4.0f * 0.06f);
}

TEST_F(WeaponAuraTest, StillNodesAddNoPairsAndDrawNothing) {
  WeaponAuraRibbon* r = weaponAuraAlloc(nullptr, nullptr, 10);
  // Twenty equal samples leave no distance between neighbouring entries, so the strip keeps a
  // single pair, too few to draw.
  for (int i = 0; i < 20; ++i) weaponAuraPushSample(r, Vector3{5, 5, 5}, Vector3{5, 9, 5});
  WeaponAuraPair pairs[kWeaponAuraScratchPairs];
  EXPECT_EQ(weaponAuraBuildStrip(r, pairs, kWeaponAuraScratchPairs), 1);

  usePlainPicture(0, 0, 0);
  runFrame();
  const int32_t still = primBatcherFrameDrawCalls();
  presentFrame();
  sweep(r, 12);
  // Twelve moving samples push out the still positions. Ten entries leave nine gaps, and each gap
  // gives 20 pairs, 180 in all.
  EXPECT_EQ(weaponAuraBuildStrip(r, pairs, kWeaponAuraScratchPairs), 9 * 20);
  runFrame();
  EXPECT_EQ(primBatcherFrameDrawCalls(), still + 2) << "the outer and the core pass";
  presentFrame();
}

TEST_F(WeaponAuraTest, AMovingRibbonGlowsBrightestAtItsHead) {
  const std::vector<uint8_t> white = texturetest::solidTid(4, 4, {255, 255, 255, 255});
  TextureRecord* texture = gptSetupTidFromMemory(nullptr, white.data(), static_cast<uint32_t>(white.size()));
  ASSERT_NE(texture, nullptr);
  WeaponAuraRibbon* r = weaponAuraAlloc(texture, texture, 12);
  weaponAuraSetup(r, 1.0f, 0.5f, 0.0f, 1.0f);
  usePlainPicture(0.0f, 0.0f, 0.0f);
  // The blade sweeps to the left along a band from y 300 to 400: the head ends at x 200.
  for (int frame = 0; frame < 14; ++frame) {
    const float x = 1200.0f - 75.0f * static_cast<float>(frame);
    weaponAuraSetPoints(r, x, 300, 0, x, 400, 0);
    weaponAuraRequestSample(r);
    runFrames(1);
  }
  // The fifteenth position, x 150, is sampled in the frame that is read back. Twelve entries 75
  // apart reach from there to x 975, so the tail probe at 900 lies ten entries behind the head.
  const float x = 1200.0f - 75.0f * 14.0f;
  weaponAuraSetPoints(r, x, 300, 0, x, 400, 0);
  weaponAuraRequestSample(r);
  const Picture p = runFrameAndRead();
  // Design (x, 350) is picture (x * 240 / 1280, 66).
  const gputest::Rgba head = p.at(160 * 240 / 1280 + 2, 66), tail = p.at(900 * 240 / 1280, 66);
  // The head probe is column 160 * 240 / 1280 + 2 = 32, a little behind the leading edge on column
  // 28.
  EXPECT_GT(head.r, 150) << head;
  EXPECT_NEAR(head.g, head.r / 2, 30) << head;
  EXPECT_LT(head.b, 10) << head;
  EXPECT_LT(tail.r, head.r - 60) << "fades towards the tail: " << tail;
  EXPECT_LT(p.at(120, 10).r, 3) << "nothing away from the band";
  gptRelease(texture);
}

// The field: fake actors and models behind the world hooks -------------------------------------------

struct FakeModel {
  explicit FakeModel(const char* n) : name(n) {}
  std::string name;
  bool trail[kTrailSlotCount] = {};
  Vector3 tip{0, 0, 0}, base{0, 0, 0};
  // When false, trailNodeB answers null and nodeWorldPos fails, though a slot may still be active.
  bool hasNodes = true;
  std::vector<std::pair<int32_t, std::pair<Vector3, Vector3>>> updates;
  int released = 0;
};

// Reaches the hook cast to an RpgActor pointer. That works as long as an actor's data is read
// through the functions of WeaponAuraWorld; direct member access would meet the wrong layout.
struct FakeActor {
  FakeModel* model = nullptr;
  FakeModel* right = nullptr;
  uint32_t flags = 0;
  Matrix44 hand{};
};

// The functions from fakeWorld() capture nothing and read gFake when called, so a test can change
// a field between two samplings without setting the hooks again.
struct FakeWorld {
  bool battle = false;
  std::vector<FakeActor*> battleActors;
  FakeActor* player = nullptr;
  FakeActor* enemies[kWeaponAuraEnemySlots] = {};
  bool dungeonPool = true;
} gFake;

FakeActor* actor(RpgActor* a) { return reinterpret_cast<FakeActor*>(a); }
FakeModel* model(IsmObject* m) { return reinterpret_cast<FakeModel*>(m); }

WeaponAuraWorld fakeWorld() {
  WeaponAuraWorld w;
  w.battleMainTask = []() -> void* { return gFake.battle ? &gFake : nullptr; };
  w.battleActor = [](int32_t i) -> RpgActor* {
    return i < static_cast<int32_t>(gFake.battleActors.size()) ? reinterpret_cast<RpgActor*>(gFake.battleActors[i])
                                                               : nullptr;
  };
  w.dungeonPlayer = []() { return reinterpret_cast<RpgActor*>(gFake.player); };
  w.dungeonEnemy = [](int32_t i) { return reinterpret_cast<RpgActor*>(gFake.enemies[i]); };
  w.dungeonTrailPool = []() -> void* { return gFake.dungeonPool ? &gFake : nullptr; };
  w.actorModel = [](RpgActor* a) { return reinterpret_cast<IsmObject*>(actor(a)->model); };
  w.rightWeaponModel = [](RpgActor* a) { return reinterpret_cast<IsmObject*>(actor(a)->right); };
  w.actorFlags = [](RpgActor* a) { return actor(a)->flags; };
  w.rightWeaponMatrix = [](RpgActor* a, Matrix44* out) { *out = actor(a)->hand; };
  w.trailActive = [](IsmObject* m, int32_t slot) { return model(m)->trail[slot]; };
  w.trailNodeA = [](IsmObject*, int32_t) { return "tip"; };
  w.trailNodeB = [](IsmObject* m, int32_t) { return model(m)->hasNodes ? "base" : nullptr; };
  w.nodeWorldPos = [](IsmObject* m, const char* node, Vector3* position, Vector3*) {
    if (!model(m)->hasNodes) return false;
    *position = std::strcmp(node, "tip") == 0 ? model(m)->tip : model(m)->base;
    return true;
  };
  w.updateTrail = [](IsmObject* m, int32_t slot, const Vector3& a, const Vector3& b) {
    model(m)->updates.push_back({slot, {a, b}});
    return true;
  };
  w.releaseTrails = [](IsmObject* m) { ++model(m)->released; };
  return w;
}

TEST_F(WeaponAuraTest, TheFieldHookFeedsEveryActiveSlotFromTheHandOrTheBody) {
  gFake = FakeWorld{};
  FakeModel body("body"), sword("sword"), other("other");
  body.trail[2] = true;
  body.tip = {1, 2, 3};
  body.base = {4, 5, 6};
  sword.tip = {0, 0, 10};
  sword.base = {0, 0, 1};
  // The active slot is the body's, but while the weapon is shown its points come from the sword,
  // so the update is recorded on the body model.
  FakeActor player{&body, &sword, kRpgActorWeaponShown, {}};
  mtxIdentity(&player.hand);
  player.hand.m[3][0] = 100.0f;  // the hand's node stands at x 100
  gFake.player = &player;
  other.trail[0] = true;
  other.hasNodes = false;
  FakeActor enemy{&other, nullptr, 0, {}};
  gFake.enemies[4] = &enemy;
  rpgWeaponAuraSetWorld(fakeWorld());

  rpgWeaponAuraSampleActors();
  ASSERT_EQ(body.updates.size(), 1u);
  EXPECT_EQ(body.updates[0].first, 2);
  // The tip (0, 0, 10) is local to the sword; the hand matrix adds 100 in x. The body's own tip
  // would have given x 1.
  EXPECT_FLOAT_EQ(body.updates[0].second.first.x, 100.0f) << "the sword's tip through the hand";
  EXPECT_FLOAT_EQ(body.updates[0].second.first.z, 10.0f);
  EXPECT_TRUE(other.updates.empty()) << "a slot without its nodes gets no points";

  // With the weapon put away the nodes are the body's own.
  player.flags = 0;
  rpgWeaponAuraSampleActors();
  ASSERT_EQ(body.updates.size(), 2u);
  EXPECT_FLOAT_EQ(body.updates[1].second.second.x, 4.0f);

  // A battle takes the battle's actors instead of the dungeon's.
  FakeModel fighterModel("fighter");
  fighterModel.trail[7] = true;
  FakeActor fighter{&fighterModel, nullptr, 0, {}};
  gFake.battle = true;
  gFake.battleActors = {&fighter};
  rpgWeaponAuraSampleActors();
  EXPECT_EQ(body.updates.size(), 2u);
  ASSERT_EQ(fighterModel.updates.size(), 1u);
  EXPECT_EQ(fighterModel.updates[0].first, 7);

  // Releases reach every actor of their kind, and only while the dungeon keeps its trail pool.
  rpgWeaponAuraReleaseDungeon();
  rpgWeaponAuraReleaseBattle();
  // The release reaches the enemy in slot 4 past the null slots before it, and works on the
  // dungeon's models even while a battle is on.
  EXPECT_EQ(body.released, 1);
  EXPECT_EQ(other.released, 1);
  EXPECT_EQ(fighterModel.released, 1);
  gFake.dungeonPool = false;
  rpgWeaponAuraReleaseDungeon();
  EXPECT_EQ(body.released, 1);
}

TEST_F(WeaponAuraTest, TheTrailSetTakesFeedsAndGivesBackItsRibbons) {
  TrailSet set;
  trailSetInit(&set, 0.5f, 0.5f, 1.0f, 1.0f, nullptr, nullptr);
  ASSERT_TRUE(trailSetStart(&set, 1, 6, 77));
  EXPECT_TRUE(trailSetIsActive(&set, 1));
  EXPECT_FALSE(trailSetIsActive(&set, 0));
  EXPECT_FALSE(trailSetIsActive(&set, 8));
  EXPECT_FLOAT_EQ(set.slots[1].ribbon->b, 1.0f);
  const uint32_t free = weaponAuraGetPool()->freeList.GetCount();
  for (int frame = 0; frame < 5; ++frame) {
    // The order within a frame matters: the slot gets its points, trailSetFrame carries the set
    // on, and the draw lets the ribbon sample. The last round leaves x 4 as the newest entry.
    trailSetUpdate(&set, 1, Vector3{static_cast<float>(frame), 0, 0}, Vector3{0, 1, 0});
    trailSetFrame(&set);
    weaponAuraUpdateAndDraw(set.slots[1].ribbon);
  }
  EXPECT_FLOAT_EQ(set.slots[1].ribbon->historyA[0].x, 4.0f);
  trailSetRelease(&set, 1);
  int frames = 0;
  // Three draws shrink the ribbon from 6 to 3, and the fourth trailSetFrame finds it done and
  // frees it. The slot's ribbon is then null, hence the check before the draw. The limit of 20
  // keeps a stuck release from looping forever.
  while (trailSetIsActive(&set, 1) && frames < 20) {
    trailSetFrame(&set);
    if (set.slots[1].ribbon != nullptr) weaponAuraUpdateAndDraw(set.slots[1].ribbon);
    ++frames;
  }
  EXPECT_FALSE(trailSetIsActive(&set, 1));
  EXPECT_EQ(frames, 4) << "a six-entry tail shrinks to three over three samples";
  // The count was taken while the slot held its ribbon, so one more means the ribbon went back
  // once.
  EXPECT_EQ(weaponAuraGetPool()->freeList.GetCount(), free + 1);
  ASSERT_TRUE(trailSetStart(&set, 0, 4, 0));
  trailSetReleaseAll(&set);
  // Unlike trailSetRelease, this ends the slot at once, with no frames for the tail to shrink.
  EXPECT_FALSE(trailSetIsActive(&set, 0));
  EXPECT_FALSE(trailSetStart(nullptr, 0, 4, 0));
}

// Runs without the fixture because rpgWeaponAuraInit builds the pool itself, and a second pool
// would be refused. Memory and the task framework are therefore set up here and taken down in
// reverse order.
TEST(WeaponAuraHolder, TheFieldPoolComesAndGoesWithItsSamplingTask) {
  ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 1 << 20, 2048), 0);
  ASSERT_EQ(gtfInit(), 0);
  WeaponAuraHolder holder{};
  EXPECT_FALSE(rpgWeaponAuraInit(&holder)) << "no draw phase to hang the tasks under";
  // A failed init must leave no pool behind, or the retry below would be refused.
  EXPECT_EQ(weaponAuraGetPool(), nullptr);
  ASSERT_TRUE(effectPhasesCreate());
  ASSERT_TRUE(rpgWeaponAuraInit(&holder));
  EXPECT_NE(holder.task, nullptr);
  EXPECT_EQ(weaponAuraGetPool(), holder.pool);
  EXPECT_EQ(gtfGetManager()->GetChildCount(effectPhasesDrawEffect()), 2);
  WeaponAuraHolder second{};
  EXPECT_FALSE(rpgWeaponAuraInit(&second));
  rpgWeaponAuraPause();
  EXPECT_FALSE(gtfGetManager()->IsEnabled(holder.task));
  rpgWeaponAuraResume();
  EXPECT_TRUE(gtfGetManager()->IsEnabled(holder.task));
  rpgWeaponAuraTerm(&holder);
  EXPECT_EQ(weaponAuraGetPool(), nullptr);
  EXPECT_EQ(gtfGetManager()->GetChildCount(effectPhasesDrawEffect()), 0);
  gtfTerm();
  mlMemory::Release();
  effSetGameCoreHooks(EffectGameCoreHooks{});
}

}  // namespace
