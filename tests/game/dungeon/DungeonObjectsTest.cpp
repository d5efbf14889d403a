// The dungeon's visible objects and their rewards: treasure chests once and only once, coins (value,
// the last-coin bonus), gather points and breakables, the particle pairs; and the animations a battle
// hides.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "model/object/IsmObject.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"

namespace {

// Stands in for the game around the reward code: the zeroed rows are its tables, state is its
// saved bits, and the other members record calls or supply answers.
struct RewardLog {
  uint8_t state[kRdStateSize] = {};
  // A 32-byte row has the item count at offset 4, then three pairs of item and amount from offset
  // 8 to the end.
  uint8_t treasures[10][32] = {};
  // A 16-byte row has four integers: item, chance in percent, and the smallest and largest amount.
  uint8_t gather[30][16] = {};
  std::vector<int32_t> cues;
  std::vector<std::string> lines;
  int32_t money = 0;
  int32_t guild = 0;
  int32_t var500 = 0;
  // Scripted random values, used in order through nextRoll. Once they run out the roll is 0, which
  // passes a chance of 100 percent.
  std::vector<uint32_t> rolls;
  size_t nextRoll = 0;
  std::vector<int32_t> trophies;
};
// The callbacks capture nothing, so they reach the running test's log through this pointer. It
// must be set while they are installed.
RewardLog* g_log = nullptr;

// Copies bytes because the rows are plain byte arrays, with no promise of alignment for an
// integer.
void putI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

class DungeonObjectReward : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    RdObjectVSOps ops;
    ops.state = [] { return g_log->state; };
    ops.dungeon = []() -> const stDungeon* { return nullptr; };
    ops.playCue = [](int32_t c) { g_log->cues.push_back(c); };
    ops.addMoney = [](int32_t m) { g_log->money += m; };
    ops.gameVar = [](int32_t n) { return n == 500 ? g_log->var500 : 0; };
    ops.openMessage = [] { return true; };
    ops.addItemLine = [](int32_t item, int32_t count) {
      g_log->lines.push_back("item " + std::to_string(item) + " x" + std::to_string(count));
      return true;
    };
    ops.addLine = [](const char* t) {
      g_log->lines.push_back(t != nullptr ? t : "(null)");
      return true;
    };
    ops.addGuildPoints = [](int32_t n) { return g_log->guild += n; };
    ops.unlockTrophy = [](int32_t id) {
      g_log->trophies.push_back(id);
      return true;
    };
    ops.random = [] {
      return g_log->nextRoll < g_log->rolls.size() ? g_log->rolls[g_log->nextRoll++] : 0u;
    };
    ops.treasureEntry = [](int32_t k) -> const uint8_t* { return g_log->treasures[k]; };
    ops.gatherEntry = [](int32_t i) -> const uint8_t* { return g_log->gather[i]; };
    rdObjectVSSetOps(ops);
  }
  void TearDown() override {
    // The default callbacks go back first, so none of the recording ones is still installed when
    // the pointer is cleared.
    rdObjectVSSetOps(RdObjectVSOps{});
    g_log = nullptr;
  }
  // Builds a valid placement, since flag bit 0 is set. The instance may be null, and several tests
  // take a reward that way to show that no visible object is needed.
  static PlacementRecord place(uint32_t type, uint32_t id, RdObjectInstance* in = nullptr) {
    PlacementRecord p{};
    p.flags = 1;
    p.type = type;
    p.id = id;
    p.instance = in;
    return p;
  }
  RewardLog log;
};

TEST_F(DungeonObjectReward, AChestGivesItsItemsOnceAndBouncesLowerWhenOpenedAgain) {
  // Chest 12 reads the tenth key's roll; chest 1 the first.
  putI32(log.treasures[9] + 4, 2);
  // The count of 2 at offset 4 makes the code read two pairs: item 301 once, then item 302 four
  // times.
  putI32(log.treasures[9] + 8, 301);
  putI32(log.treasures[9] + 12, 1);
  putI32(log.treasures[9] + 16, 302);
  putI32(log.treasures[9] + 20, 4);
  putI32(log.treasures[0] + 4, 1);
  putI32(log.treasures[0] + 8, 999);
  putI32(log.treasures[0] + 12, 1);
  RdObjectInstance in{};
  PlacementRecord chest = place(kRdPlaceTreasure, 12, &in);
  rdObjectVSOpenTreasure(&chest);
  // The first opening plays cue 12; the repeat below plays 41 instead.
  EXPECT_EQ(log.cues, (std::vector<int32_t>{12}));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"item 301 x1", "item 302 x4"}));
  EXPECT_FLOAT_EQ(in.lid.velocity, 0.28f);
  EXPECT_EQ(in.lid.bouncesAllowed, 2);
  EXPECT_TRUE(rdTakenTest(log.state, kRdTakenTreasure, 32, 12));

  rdObjectVSOpenTreasure(&chest);
  EXPECT_EQ(log.cues, (std::vector<int32_t>{12, 41}));
  EXPECT_EQ(log.lines.size(), 2u) << "a second opening gives nothing";
  // Half the first opening's speed, but with one more bounce allowed.
  EXPECT_FLOAT_EQ(in.lid.velocity, 0.14f);
  EXPECT_FLOAT_EQ(in.lid.gravity, -0.03f);
  EXPECT_EQ(in.lid.bouncesAllowed, 3);

  // An item count beyond the record's three pairs reads only those three.
  putI32(log.treasures[0] + 4, 1000);
  // The row now claims 1000 items. Its second and third pairs are zero and add no line, so item
  // 999 brings the total to three lines.
  PlacementRecord first = place(kRdPlaceTreasure, 1);
  rdObjectVSOpenTreasure(&first);
  EXPECT_EQ(log.lines.back(), "item 999 x1");
  EXPECT_EQ(log.lines.size(), 3u);

  PlacementRecord invalid = place(kRdPlaceTreasure, 2);
  invalid.flags = 0;
  rdObjectVSOpenTreasure(&invalid);
  rdObjectVSOpenTreasure(nullptr);
  // The three cues are the two openings of chest 12 and the one of chest 1.
  EXPECT_EQ(log.cues.size(), 3u) << "an invalid placement does nothing";
}

TEST_F(DungeonObjectReward, ACoinIsWorthItsLevelAndTheLastGivesTheBonusOnce) {
  struct Case {
    int32_t var500;
    int32_t money;
  };
  uint32_t id = 0;
  // The coin pays 100 per level, with the level held between 1 and 10: 0 still pays 100, 7 pays
  // 700 and 15 pays 1000.
  for (const Case& c : {Case{0, 100}, Case{1, 100}, Case{7, 700}, Case{15, 1000}}) {
    SCOPED_TRACE(c.var500);
    log.var500 = c.var500;
    log.money = 0;
    // A fresh id for each case, because the bit of the coin before it is already set.
    PlacementRecord coin = place(kRdPlaceCoin, id++);
    rdObjectVSTakeCoin(&coin);
    EXPECT_EQ(log.money, c.money);
    rdObjectVSTakeCoin(&coin);
    EXPECT_EQ(log.money, c.money) << "a taken coin gives nothing";
  }
  // All but coin 200 taken: taking it gives the money, then the bonus with cue 25 and text 294.
  for (uint32_t b = 0; b < 256; ++b) rdTakenSet(log.state, kRdTakenCoin, 256, b, b != 200);
  // Drops the cues of the loop above, so the comparison sees the last coin alone.
  log.cues.clear();
  log.var500 = 0;
  RdObjectInstance in{};
  in.pickState = kRdPickIdle;
  PlacementRecord last = place(kRdPlaceCoin, 200, &in);
  rdObjectVSTakeCoin(&last);
  // The coin's own cue 44 comes before the bonus cue 25.
  EXPECT_EQ(log.cues, (std::vector<int32_t>{44, 25}));
  EXPECT_EQ(log.guild, 5);
  EXPECT_EQ(in.pickState, kRdPickTaken);
  // Bit 0x200 of a little-endian word is bit 0x02 of its second byte.
  EXPECT_NE(log.state[1] & 0x02, 0) << "flag 0x200 records the bonus";
  // Cleared and taken again: the bonus is not given twice.
  rdTakenSet(log.state, kRdTakenCoin, 256, 200, false);
  // Coin 200 is again the last one missing, so what holds the bonus back is the recorded flag and
  // not the number of coins.
  rdObjectVSTakeCoin(&last);
  EXPECT_EQ(log.guild, 5);
  EXPECT_EQ(log.cues, (std::vector<int32_t>{44, 25, 44}));
}

TEST_F(DungeonObjectReward, GatherPointsAndBreakablesBreakOnceWithOrWithoutItems) {
  // Entry 0: item 401, 100 percent, 2..2.
  putI32(log.gather[0], 401);
  putI32(log.gather[0] + 4, 100);
  putI32(log.gather[0] + 8, 2);
  putI32(log.gather[0] + 12, 2);
  // gatherB: a chance roll of 50 fails the 10 percent; the point still breaks with its sound.
  PlacementRecord b = place(kRdPlaceGatherB, 3);
  // The single scripted roll is spent on the chance check for item 401; 50 would pass the row's
  // 100 percent but fails gatherB's 10.
  log.rolls = {50};
  rdObjectVSBreak(&b);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(log.cues, (std::vector<int32_t>{45}));
  EXPECT_TRUE(rdTakenTest(log.state, kRdTakenGatherB, 128, 3));
  rdObjectVSBreak(&b);
  EXPECT_EQ(log.cues.size(), 1u) << "a broken point stays broken";

  // gatherA rolls its entries at once (roll 0 succeeds): item 401 x2 with cue 12 first.
  log.cues.clear();
  // With no scripted values left, rolls are 0. The amount is fixed at 2 because its smallest and
  // largest values are equal.
  log.rolls = {};
  PlacementRecord a = place(kRdPlaceGatherA, 3);
  rdObjectVSBreak(&a);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"item 401 x2"}));
  // The item cue comes before the breaking cue, while the gatherB point above, which gave nothing,
  // played 45 alone.
  EXPECT_EQ(log.cues, (std::vector<int32_t>{12, 45}));

  // A breakable gives no items; a gimmick is not broken at all.
  log.cues.clear();
  PlacementRecord brk = place(kRdPlaceBreak, 5);
  rdObjectVSBreak(&brk);
  // The one line is still gatherA's; the breakable added none.
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(rdTakenTest(log.state, kRdTakenBreak, 128, 5));
  PlacementRecord gimmick = place(kRdPlaceGimmick, 5);
  rdObjectVSBreak(&gimmick);
  // The single cue belongs to the breakable, so the gimmick made no sound.
  EXPECT_EQ(log.cues, (std::vector<int32_t>{45}));
}

TEST_F(DungeonObjectReward, ARareItemIsReplacedByItsPickOnceAVisitAndOtherwiseDropped) {
  // Items 501 and 502 have rare records picking 777 and 0; item 503 has none. Every entry hits.
  const int32_t items[] = {502, 501, 503, 501};
  for (int32_t i = 0; i < 4; ++i) {
    putI32(log.gather[i], items[i]);
    putI32(log.gather[i] + 4, 100);
    putI32(log.gather[i] + 8, 1);
    putI32(log.gather[i] + 12, 1);
  }
  // Starts from the installed callbacks and replaces one, which keeps the fixture's recording in
  // place.
  RdObjectVSOps ops = rdObjectVSGetOps();
  // A positive result is the replacement item, 0 means a rare item without a pick, and -1 means
  // the item is not rare.
  ops.rareGather = [](int32_t item) { return item == 501 ? 777 : (item == 502 ? 0 : -1); };
  rdObjectVSSetOps(ops);
  PlacementRecord a = place(kRdPlaceGatherA, 1);
  rdObjectVSBreak(&a);
  // Item 502 has no pick and is dropped without using up the visit, so the first 501 still becomes
  // 777. Item 503 passes unchanged, and the second 501 is dropped because the visit's pick is
  // spent.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"item 777 x1", "item 503 x1"}));
  EXPECT_EQ(log.state[kRdVisitBonusByte], 1);
  // The visit's rare item is given: the next point drops it.
  log.lines.clear();
  // A new point is needed because point 1 is already broken.
  PlacementRecord next = place(kRdPlaceGatherA, 2);
  rdObjectVSBreak(&next);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"item 503 x1"}));
}

TEST(DungeonObjectAnimation, ABattleHidesCoinsAndTheLidSettles) {
  RdObjectInstance coin{};
  coin.pickState = kRdPickIdle;
  // Twenty idle steps bring the coin to full alpha before a battle is compared with none.
  for (int i = 0; i < 20; ++i) rdCoinStep(&coin);
  EXPECT_FLOAT_EQ(rdObjectVSDrawAlpha(&coin, false), 1.0f);
  // The battle changes the drawn alpha alone; the coin itself goes on to be taken normally
  // afterwards.
  EXPECT_FLOAT_EQ(rdObjectVSDrawAlpha(&coin, true), 0.0f);
  coin.pickState = kRdPickTaken;
  // The limit of 60 steps makes a coin that never disappears fail the check below instead of
  // hanging the test.
  for (int i = 0; i < 60 && coin.pickState != kRdPickGone; ++i) rdCoinStep(&coin);
  EXPECT_EQ(coin.pickState, kRdPickGone);
  EXPECT_FLOAT_EQ(rdObjectVSDrawAlpha(&coin, false), 0.0f);

  RdLidBounce lid{};
  // Passing true gives the first opening's setting of two bounces.
  rdLidBounceStart(&lid, true);
  int steps = 0;
  while (lid.active != 0 && steps < 1000) {
    rdLidBounceStep(&lid);
    ++steps;
  }
  EXPECT_EQ(lid.active, 0);
  EXPECT_EQ(lid.bounces, 3) << "two bounces allowed, the third landing stops it";
  EXPECT_FLOAT_EQ(lid.height, 0.0f);
}

TEST(DungeonParticles, PairsAndEmitterReuse) {
  EXPECT_FLOAT_EQ(rdParticlePair(5, 5, 123, 100.0f), 5.0f) << "a fixed pair is not scaled";
  EXPECT_FLOAT_EQ(rdParticlePair(9, 3, 123, 100.0f), 3.0f) << "the smaller value when second is lower";
  // The result is the first value plus the roll modulo the range, divided by the scale. Roll 0
  // gives 100 / 100 = 1, and roll 999 gives (100 + 99) / 100 = 1.99, so the upper value is never
  // reached.
  EXPECT_FLOAT_EQ(rdParticlePair(100, 200, 0, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(rdParticlePair(100, 200, 999, 100.0f), 1.99f);
  EXPECT_FLOAT_EQ(rdParticlePair(100, 200, 999, 0.0f), 100.0f) << "scale 0 gives the lower value";

  auto* pool = new RdParticlePool{};
  // The pool wraps after 16 emitters, so the last emission, with x 16, overwrites slot 0 and
  // leaves next at 1.
  for (int i = 0; i < 17; ++i) rdParticleEmit(pool, 101, static_cast<float>(i), 0.0f, 0.0f);
  EXPECT_EQ(pool->next, 1);
  EXPECT_FLOAT_EQ(pool->emitters[0].particles[0].position[0], 16.0f) << "the seventeenth reuses the oldest";
  rdParticleEmit(pool, 103, 0.0f, 0.0f, 0.0f);
  int alive = 0;
  // The burst went to slot 1, where next pointed. A particle counts as alive while its alpha is
  // above a small threshold rather than exactly nonzero.
  for (const RdParticle& q : pool->emitters[1].particles) alive += q.alpha > 0.001f ? 1 : 0;
  EXPECT_EQ(alive, 32);
  for (int i = 0; i < 60; ++i) rdParticleStep(&pool->emitters[1]);
  alive = 0;
  for (const RdParticle& q : pool->emitters[1].particles) alive += q.alpha > 0.001f ? 1 : 0;
  EXPECT_EQ(alive, 0) << "a burst fades out";
  delete pool;
}

// Makes a valid marker, as flag bit 0 is set. Tests that need an invalid one clear the flags
// afterwards.
MarkerRecord marker(uint32_t kind, uint32_t data, float size = 1.0f) {
  MarkerRecord m{};
  m.flags = 1;
  m.kind = kind;
  m.data = data;
  m.size = size;
  return m;
}

TEST(DungeonObjectMarkers, ExitsPickTheirKindAndSpriteAndWarpsTheirSize) {
  struct Case {
    const char* what;
    uint32_t data;
    int32_t arrival;
    uint32_t kind;
    int32_t sprite;
  };
  // The low 16 bits of data are the exit number and the high 16 bits the target. Exit number 2 is
  // the way back on arrival 2 and the way onward on arrival 1. Exit 0 also equals arrival 0 but
  // still leaves the dungeon, so that check takes precedence.
  for (const Case& c : {Case{"exit 0 leaves the dungeon", 0, 0, kRdObjOutDungeon, 303},
                        Case{"the exit the party came by", (7u << 16) | 2u, 2, kRdObjOutBack, 302},
                        Case{"any other exit", (7u << 16) | 2u, 1, kRdObjOutNext, 301},
                        Case{"exit 0 even when arrived by entrance 0", 0, 0, kRdObjOutDungeon, 303}}) {
    SCOPED_TRACE(c.what);
    const MarkerRecord m = marker(kRdKindExit, c.data);
    EXPECT_EQ(rdObjectExitKind(&m, c.arrival), c.kind);
    EXPECT_EQ(rdObjectIconSprite(rdObjectExitKind(&m, c.arrival)), c.sprite);
  }
  const MarkerRecord small = marker(kRdKindWarp, 1, 0.3f);
  const MarkerRecord big = marker(kRdKindWarp, 1, 0.8f);
  EXPECT_FLOAT_EQ(rdObjectWarpSize(&small), 0.3f);
  // Size 0.3 is kept as it is, while 0.8 is raised to the full 1.0.
  EXPECT_FLOAT_EQ(rdObjectWarpSize(&big), 1.0f);
  EXPECT_STREQ(rdObjectTaskName(kRdObjWarp), "RD_WARP");
  EXPECT_STREQ(rdObjectTaskName(10), "RD_Object_TypeNon");

  // Queries refuse an invalid marker or one of another kind.
  MarkerRecord loc = marker(kRdKindLocation, 3);
  loc.extra = 1200;
  EXPECT_EQ(rdMarkerGetEvent(&loc), 1200);
  MarkerRecord invalid = loc;
  invalid.flags = 0;
  EXPECT_FALSE(rdMarkerHasEvent(&invalid));
  EXPECT_FALSE(rdMarkerIsDungeonExit(&loc)) << "a location is not an exit";
  // An exit query on a location returns 0 rather than reading the target bits of unrelated data.
  EXPECT_EQ(rdMarkerGetExitTarget(&loc), 0u);
  const MarkerRecord exit = marker(kRdKindExit, (9u << 16) | 4u);
  EXPECT_EQ(rdMarkerGetExitTarget(&exit), 9u);
  // A treasure marker without a record is still taken: it gives nothing and becomes invalid.
  MarkerRecord chest = marker(2, 0);
  // Room for three pairs of item and amount, matching the limit of 3 passed below.
  int32_t items[6] = {};
  EXPECT_EQ(rdMarkerTakeTreasure(&chest, items, 3), 0);
  EXPECT_EQ(chest.flags & 1u, 0u);
}

TEST(DungeonEventObjects, ADoubleRegistrationKeepsOneAndAFullListRefusesWithOneLogLine) {
  qvtest::LogCapture log;
  auto* w = new RdDrawWork{};
  w->capacity = kRdDrawCapacity;
  // The list keeps addresses, so plain integers serve as distinct objects. There is one more than
  // the list can hold.
  int objects[kRdDrawCapacity + 1] = {};
  EXPECT_TRUE(rdDrawListAdd(w, kRdDrawActor, &objects[0]));
  EXPECT_TRUE(rdDrawListAdd(w, kRdDrawActor, &objects[0]));
  EXPECT_EQ(rdDrawCount(w), 1);
  // Starts at 1 because object 0 is already listed, which fills the list exactly.
  for (int i = 1; i < kRdDrawCapacity; ++i) ASSERT_TRUE(rdDrawListAdd(w, kRdDrawTask, &objects[i]));
  EXPECT_EQ(rdDrawCount(w), kRdDrawCapacity);
  // The search for an existing entry must come before the check for room, or a listed object would
  // be refused here.
  EXPECT_TRUE(rdDrawListAdd(w, kRdDrawTask, &objects[5])) << "already listed: no new entry needed";
  EXPECT_FALSE(rdDrawListAdd(w, kRdDrawTask, &objects[kRdDrawCapacity]));
  // Refused a second time on purpose, so that the check for a single log line means something.
  EXPECT_FALSE(rdDrawListAdd(w, kRdDrawTask, &objects[kRdDrawCapacity]));
  int full = 0;
  for (const std::string& line : log.lines()) full += line.find("event-object list is full") != std::string::npos ? 1 : 0;
  EXPECT_EQ(full, 1) << "logged once";
  delete w;
}

TEST(DungeonFieldWindows, TheMessageCannotBeDismissedWithin15FramesAndClosesAfter180) {
  RdMessageWindowWork r{};
  r.open = 1;
  for (int i = 0; i < 15; ++i) {
    // The limit is strict: after 15 ticks of 1 the time equals 15 and the message stays, and the
    // sixteenth tick releases it.
    rdMessageWindowTick(&r, 1.0f);
    EXPECT_FALSE(rdMessageWindowCanDismiss(&r)) << "frame " << i + 1;
  }
  rdMessageWindowTick(&r, 1.0f);
  EXPECT_TRUE(rdMessageWindowCanDismiss(&r));
  int closedAt = 0;
  for (int i = 17; i <= 200 && closedAt == 0; ++i) {
    if (rdMessageWindowTick(&r, 1.0f)) closedAt = i;
  }
  // 180 ticks bring the time to the limit and the next one passes it. The count starts at 17 to
  // include the ticks above.
  EXPECT_EQ(closedAt, 181);
  EXPECT_EQ(r.open, 0);
  // At 30 fps the same time passes in half the frames.
  r.open = 1;
  closedAt = 0;
  for (int i = 1; i <= 200 && closedAt == 0; ++i) {
    if (rdMessageWindowTick(&r, 2.0f)) closedAt = i;
  }
  // With steps of 2, tick 90 reaches 180 and tick 91 passes it. Needing the full time again also
  // shows that the first run's time did not carry over.
  EXPECT_EQ(closedAt, 91);
}

TEST(DungeonEnemyPop, APopThatNeverEndsStillLetsTheEnemyShowAfterTwoSeconds) {
  EXPECT_FALSE(rdEnemyAppearOver(false, 0.0f));
  EXPECT_FALSE(rdEnemyAppearOver(false, 119.0f));
  // At 60 frames a second, 120 frames are the two seconds, and the limit itself already counts as
  // over.
  EXPECT_TRUE(rdEnemyAppearOver(false, 120.0f));
  EXPECT_TRUE(rdEnemyAppearOver(true, 1.0f));
  // Without a dungeon nothing pops: the enemy shows at once at full alpha.
  EXPECT_TRUE(rdEnemyPopIsReady());
  EXPECT_EQ(rdEnemyPopStart(0.0f, 0.0f, 0.0f, 1.0f), -1);
  // The -1 from a pop that could not start reads as complete, so its caller gets full alpha
  // without a special case.
  EXPECT_FLOAT_EQ(rdEnemyPopProgress(-1), 1.0f);
  // A grace period without its script is over at once instead of blocking encounters.
  RdEncountOffWork off{};
  EXPECT_FALSE(rdEncountOffStep(&off, nullptr));
}

}  // namespace

namespace {

PlacementRecord placedAt(float x, float y, float z, float yaw) {
  PlacementRecord p{};
  p.flags = 1;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.yaw = yaw;
  return p;
}

}  // namespace

TEST(DungeonObjectFrames, TheChestRidesItsLidAndPicksFadeWithTheirShadows) {
  const PlacementRecord chest = placedAt(1.0f, 2.0f, 3.0f, 0.0f);
  RdObjectInstance lid{};
  lid.angle = 0.5f;
  lid.lid.height = 0.25f;
  IsmRepeatDraw live{};
  // Starts at a value no shadow can have, so the check below proves that the call wrote it.
  float shadow = -1.0f;
  rdTreasureFrame(&chest, &lid, &live, &shadow);
  EXPECT_FLOAT_EQ(live.position[1], 2.25f) << "raised by the bounce";
  EXPECT_FLOAT_EQ(live.rotation[1], 0.5f);
  EXPECT_FLOAT_EQ(live.color[3], 1.0f);
  EXPECT_FLOAT_EQ(live.scale[0], 1.0f);
  EXPECT_FLOAT_EQ(shadow, 0.3f);

  // Coins turn by their own angle and rise once taken; breakables keep the placement's yaw. A battle
  // or a gone pick draws nothing and casts no shadow.
  const PlacementRecord coin = placedAt(0.0f, 1.0f, 0.0f, 2.0f);
  // The shadow is the drawn alpha times the scale: 0.5 by 0.5 gives 0.25, and 0.8 by 0.3 gives
  // 0.24. A battle or a gone pick makes the alpha 0 and the shadow with it, while scale 0 removes
  // the shadow but leaves the pick visible.
  struct Case {
    int32_t state;
    float alpha, rise;
    bool battle;
    float scale;
    float drawnAlpha, shadowSize;
  };
  const Case cases[] = {
      {kRdPickIdle, 1.0f, 0.0f, false, 0.3f, 1.0f, 0.3f},  {kRdPickIdle, 0.5f, 0.0f, false, 0.5f, 0.5f, 0.25f},
      {kRdPickIdle, 1.0f, 0.0f, true, 0.3f, 0.0f, 0.0f},   {kRdPickTaken, 0.8f, 0.4f, false, 0.3f, 0.8f, 0.24f},
      {kRdPickGone, 1.0f, 0.8f, false, 0.3f, 0.0f, 0.0f},  {kRdPickIdle, 1.0f, 0.0f, false, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    RdObjectInstance in{};
    in.pickState = c.state;
    in.alpha = c.alpha;
    in.rise = c.rise;
    IsmRepeatDraw r{};
    rdPickFrame(&coin, &in, c.battle, 1.25f, c.scale, &r, &shadow);
    EXPECT_FLOAT_EQ(r.color[3], c.drawnAlpha) << "state " << c.state << " battle " << c.battle;
    EXPECT_FLOAT_EQ(shadow, c.shadowSize) << "state " << c.state << " battle " << c.battle;
    // The position is filled in even for a pick that is not drawn: the gone case still rises to
    // 1.8.
    EXPECT_FLOAT_EQ(r.position[1], 1.0f + c.rise);
    // The angle passed in is used, not the placement's own yaw of 2.0.
    EXPECT_FLOAT_EQ(r.rotation[1], 1.25f);
  }
}

namespace {

// Answers the flag source installed by the fixture, which captures nothing and so reads file
// scope.
bool g_partHasFlag = false;

class DungeonFlagWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 64 spare bytes leave room to move the start up to a 64-byte boundary without losing any
    // of the required size.
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    // Adding 63 and clearing the low six bits rounds the address up: one ending in 0x10 moves to
    // 0x40, and an aligned one stays.
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    rdFlagWindowSetSource([] { return g_partHasFlag; });
  }
  void TearDown() override {
    rdFlagWindowSetSource(nullptr);
    // The window system ends before storage_ is freed, because members are destroyed after
    // TearDown.
    wndTerm();
  }
  std::unique_ptr<uint8_t[]> storage_;
};

}  // namespace

TEST_F(DungeonFlagWindow, ShowsTheIconWhileTheFlagIsHeldAndMovesBelowTheNotice) {
  RdFlagWindowWork r{};
  g_partHasFlag = false;
  // The flag is held here, but the source says the part has none, so both conditions are needed.
  EXPECT_FALSE(rdFlagWindowUpdate(&r, true, false)) << "a part without a flag object shows nothing";
  EXPECT_FALSE(rdFlagWindowIsOpen(&r));
  g_partHasFlag = true;
  ASSERT_TRUE(rdFlagWindowUpdate(&r, true, false));
  ASSERT_TRUE(rdFlagWindowIsOpen(&r));
  EXPECT_STREQ(r.text, "#Icon[318]");
  // Kept to tell a moved window from one that was destroyed and created again.
  WndObject* first = r.window;
  float x = 0.0f, y = 0.0f;
  ASSERT_TRUE(wndGetPos(r.window, &x, &y));
  EXPECT_FLOAT_EQ(x, 154.0f);
  EXPECT_FLOAT_EQ(y, 17.0f);
  // The last argument reports the notice, which moves the icon from y 17 down to 62.
  ASSERT_TRUE(rdFlagWindowUpdate(&r, true, true));
  EXPECT_EQ(r.window, first) << "one window, moved";
  ASSERT_TRUE(wndGetPos(r.window, &x, &y));
  EXPECT_GE(x, 154.0f);
  EXPECT_FLOAT_EQ(y, 62.0f);
  EXPECT_FALSE(rdFlagWindowUpdate(&r, false, false)) << "released flag";
  EXPECT_FALSE(rdFlagWindowIsOpen(&r));
  // A window destroyed elsewhere leaves no stale handle in the record.
  ASSERT_TRUE(rdFlagWindowUpdate(&r, true, false));
  wndDestroy(r.window);
  // The record still holds its old pointer here, so a test for null would not be enough: the
  // window itself has to be checked for being alive.
  EXPECT_FALSE(rdFlagWindowIsOpen(&r));
}
