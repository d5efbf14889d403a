// The dungeon's field play decisions: which enemy the player's swing strikes (reach, cone, slot
// order), when a field enemy notices the player (territory, gap, view cone), and the wander turn.

#include <gtest/gtest.h>

#include <cmath>

#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonPlayer.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The swing faces yaw 0, which is +z. Reach is the full 3D distance against radius + 2.0, so {0,
// 2, 2.5} at about 3.20 misses a reach of 3.0. The cone is open at 45 degrees: {2, 0, 2.2} lies
// about 42 degrees off and is struck.
TEST(DungeonFieldAttack, ReachIsInclusiveTheConeEdgeIsOutAndTheHighestSlotWins) {
  const Vector3 p{0.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    Vector3 at;
    float radius;
    int32_t want;
  };
  for (const Case& c : {Case{"exactly at radius + 2.0", {0.0f, 0.0f, 3.0f}, 1.0f, 4},
                        Case{"just beyond the reach", {0.0f, 0.0f, 3.01f}, 1.0f, -1},
                        Case{"reach counts height too", {0.0f, 2.0f, 2.5f}, 1.0f, -1},
                        Case{"on the 45 degree edge", {1.0f, 0.0f, 1.0f}, 1.0f, -1},
                        Case{"just inside the cone", {2.0f, 0.0f, 2.2f}, 2.0f, 4},
                        Case{"behind", {0.0f, 0.0f, -1.0f}, 1.0f, -1}}) {
    SCOPED_TRACE(c.what);
    // Slot 4 sits at array index 0, so a result of 4 proves that the slot number is returned, not
    // the index.
    const RdAttackTarget t{4, c.at, c.radius};
    EXPECT_EQ(rdPlayerPickAttackTarget(p, 0.0f, &t, 1), c.want);
  }
  // Facing +x: the nearer enemy in slot 2 loses to the one in slot 9.
  const RdAttackTarget two[] = {{9, {2.5f, 0.0f, 0.0f}, 1.0f}, {2, {1.0f, 0.0f, 0.0f}, 1.0f}};
  // Slot 9 is farther away (2.5 against 1.0) and comes first in the array, so neither distance nor
  // array order can explain its win.
  EXPECT_EQ(rdPlayerPickAttackTarget(p, kPi / 2.0f, two, 2), 9);
  EXPECT_EQ(rdPlayerPickAttackTarget(p, 0.0f, two, 2), -1) << "both lie 90 degrees off the facing";
}

TEST(DungeonFieldAttack, AWeakEnemyVanishesUnderPlan7AndFightsWithByte1UnderPlan8) {
  struct Case {
    bool plan7, plan8;
    int32_t party, enemy;
    RdWeakStrike want;
  };
  // With plan 7 on, a party value of 20 against 10 passes and 19 fails, which puts the limit at
  // twice the enemy's value. The 50 against 1 rows show that plan 8 does nothing without plan 7.
  for (const Case& c : {Case{false, false, 50, 1, kRdWeakNone}, Case{true, false, 20, 10, kRdWeakDefeated},
                        Case{true, false, 19, 10, kRdWeakNone}, Case{true, true, 20, 10, kRdWeakBattle},
                        Case{false, true, 50, 1, kRdWeakNone}}) {
    SCOPED_TRACE(::testing::Message() << c.plan7 << c.plan8 << " " << c.party << " vs " << c.enemy);
    EXPECT_EQ(rdPlayerWeakStrike(c.plan7, c.plan8, c.party, c.enemy), c.want);
  }
}

TEST(DungeonFieldEnemy, NoticeNeedsTerritoryAPositiveGapWithinSightAndTheViewCone) {
  RdEnemySight s{};
  s.home = {0.0f, 0.0f, 0.0f};
  s.territory = 10.0f;
  s.range = 5.0f;
  s.halfAngle = 60.0f;
  const Vector3 e{0.0f, 0.0f, 0.0f};
  struct Case {
    const char* what;
    Vector3 player;
    bool want;
  };
  // The gap is the distance less both radii of 1.0: z = 4 gives 2, and z = 7 gives exactly 5,
  // which the strict range test rejects. {4, 0, 0.5} has a gap of about 2.03 but lies about 83
  // degrees off the facing, past the 60 degree half angle.
  for (const Case& c : {Case{"ahead within sight", {0.0f, 0.0f, 4.0f}, true},
                        Case{"touching: gap 0", {0.0f, 0.0f, 2.0f}, false},
                        Case{"overlapping: gap below 0", {0.0f, 0.0f, 1.5f}, false},
                        Case{"gap exactly the range", {0.0f, 0.0f, 7.0f}, false},
                        Case{"outside the view cone", {4.0f, 0.0f, 0.5f}, false},
                        Case{"behind", {0.0f, 0.0f, -4.0f}, false}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(rdEnemyCanSee(s, c.player, 1.0f, e, 1.0f, 0.0f), c.want);
  }
  // The player at the territory edge (distance minus radius equal to it) is inside; beyond is not.
  EXPECT_TRUE(rdEnemyPlayerInTerritory(s, {0.0f, 0.0f, 11.0f}, 1.0f));
  EXPECT_FALSE(rdEnemyPlayerInTerritory(s, {0.0f, 0.0f, 11.5f}, 1.0f));
  // Only the territory changes; the same player position was noticed in the first case above.
  RdEnemySight none = s;
  none.territory = -1.0f;
  EXPECT_FALSE(rdEnemyCanSee(none, {0.0f, 0.0f, 4.0f}, 1.0f, e, 1.0f, 0.0f)) << "no territory: never noticed";
}

TEST(DungeonFieldEnemy, EqualTurnBoundsGiveTheBoundTimesTheFrameStep) {
  auto never = [](float, float) -> float {
    ADD_FAILURE() << "no random draw for equal bounds";
    return 0.0f;
  };
  EXPECT_FLOAT_EQ(rdEnemyTurnAngle(30.0f, 30.0f, 1.0f, never), 30.0f);
  // Bounds 0.0005 apart count as equal: the lower one is scaled, 30 * 2 = 60, and nothing is
  // drawn.
  EXPECT_FLOAT_EQ(rdEnemyTurnAngle(30.0f, 30.0005f, 2.0f, never), 60.0f);
  // A drawn angle is not scaled by the frame step: the midpoint 50 comes back as 50, not 100.
  EXPECT_FLOAT_EQ(rdEnemyTurnAngle(10.0f, 90.0f, 2.0f, [](float lo, float hi) { return (lo + hi) / 2.0f; }), 50.0f);
}

}  // namespace
