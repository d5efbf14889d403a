// The actor record: its defaults after rpgActorInit, and what each setter writes through to a bare
// unit (position with the origin, rotation at once or turning, scale, colour, motions).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgUnit.h"

namespace {

TEST(RpgActorRecord, Defaults) {
  RpgActor a{};
  a.flags = 0xFFu;
  a.move.probe.kind = 5;
  rpgActorInit(&a);
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.scriptThread, -1);
  EXPECT_EQ(a.unit, nullptr);
  EXPECT_EQ(a.motion, 1);
  EXPECT_EQ(a.queuedMotion, -1);
  EXPECT_EQ(a.previousMotion, 1);
  EXPECT_EQ(a.motionSpeed, 1.0f);
  EXPECT_EQ(a.oneShotSpeed, -1.0f);
  EXPECT_EQ(a.oneShotFade, -1.0f);
  EXPECT_EQ(a.radius, 1.0f);
  EXPECT_EQ(a.height, 1.0f);
  EXPECT_EQ(a.groundIndex, 0);
  for (const TweenCurve* f : {&a.fade, &a.fade2}) {
    EXPECT_EQ(f->type, 2u);
    EXPECT_EQ(f->start, 1.0f);
    EXPECT_EQ(f->end, 1.0f);
    EXPECT_EQ(f->time, 0.0f);
  }
  for (float o : a.origin.offset) EXPECT_EQ(o, 0.0f);
  EXPECT_EQ(a.move.gravity, -0.0125f);
  EXPECT_EQ(a.move.moveSpeed, 0.115f);
  EXPECT_EQ(a.move.jumpSpeed, 0.115f);
  EXPECT_EQ(a.move.turnDivisor, 6.0f);
  EXPECT_EQ(a.move.steps, 1);
  EXPECT_EQ(a.move.state, 0);
  EXPECT_EQ(a.move.actionRequest, -1);
  EXPECT_EQ(a.move.ropeDelay, 0.0f);
  EXPECT_EQ(a.move.probe.kind, 0);
  EXPECT_EQ(a.moveStateRef, &a.move);

  // Without a unit the actor is at the origin and ignores placements and rotations.
  float x = 1, y = 1, z = 1;
  rpgActorSetPos(&a, 4, 5, 6);
  rpgActorGetPos(&a, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  rpgActorSetRot(&a, 0.1f, 2.0f, 0.3f, true);
  EXPECT_EQ(a.rotation[1], 0.0f);
  EXPECT_EQ(a.flags & kRpgActorTurning, 0u);

  a.move.probe.kind = 4;
  a.move.probe.crawlLength = 3.0f;
  a.move.probe.farEndDown = 1;
  rpgActorClearTraversal(&a.move.probe);
  EXPECT_EQ(a.move.probe.kind, 0);
  EXPECT_EQ(a.move.probe.crawlLength, 0.0f);
  EXPECT_EQ(a.move.probe.farEndDown, 0);
}

TEST(RpgActorRecord, SettersWriteThroughToTheUnit) {
  auto unit = std::make_unique<RpgUnit>();
  RpgActor a{};
  rpgActorInit(&a);
  a.unit = unit.get();

  a.origin.offset[0] = 10.0f;
  a.origin.offset[1] = 1.0f;
  rpgActorSetPos(&a, 1, 2, 3);
  float x = 0, y = 0, z = 0;
  rpgUnitGetPosition(unit.get(), &x, &y, &z);
  EXPECT_EQ(x, 11.0f);
  EXPECT_EQ(y, 3.0f);
  EXPECT_EQ(z, 3.0f);
  rpgActorGetPos(&a, &x, &y, &z);
  EXPECT_EQ(x, 1.0f);

  // At once: the unit takes the yaw, no turning flag.
  rpgActorSetRot(&a, 0.0f, 1.0f, 0.0f, false);
  float rx = 0, yaw = 0, rz = 0;
  rpgUnitGetRotation(unit.get(), &rx, &yaw, &rz);
  EXPECT_EQ(yaw, 1.0f);
  EXPECT_EQ(a.flags & kRpgActorTurning, 0u);
  // Smooth: the target is stored, the unit turns one step towards it.
  rpgActorSetRot(&a, 0.0f, 2.0f, 0.0f, true);
  EXPECT_EQ(a.rotation[1], 2.0f);
  EXPECT_NE(a.flags & kRpgActorTurning, 0u);
  rpgUnitGetRotation(unit.get(), &rx, &yaw, &rz);
  EXPECT_GT(yaw, 1.0f);
  EXPECT_LT(yaw, 2.0f);
  a.flags = 0;
  rpgActorSetRotSpeed(&a, 0.0f, 0.5f, 0.0f, -1.0f);
  rpgUnitGetRotation(unit.get(), &rx, &yaw, &rz);
  EXPECT_EQ(yaw, 0.5f);
  EXPECT_EQ(a.flags & kRpgActorTurning, 0u);

  rpgActorSetScale(&a, 2, 3, 4);
  EXPECT_EQ(unit->requestedScale[1], 3.0f);
  rpgActorSetColor(&a, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(unit->colour[3], 0.4f);
}

TEST(RpgActorRecord, SetMotion) {
  struct Case {
    int32_t motion;
    bool force;
    int32_t current, previous;
    bool changed;
  };
  // Starting from current 7, previous 3, queued 9.
  const Case cases[] = {{7, false, 7, 3, false}, {7, true, 7, 7, true}, {12, false, 12, 7, true}};
  for (const Case& c : cases) {
    RpgActor a{};
    rpgActorInit(&a);
    a.motion = 7;
    a.previousMotion = 3;
    a.queuedMotion = 9;
    rpgActorSetMotion(&a, c.motion, c.force);
    EXPECT_EQ(a.motion, c.current);
    EXPECT_EQ(a.previousMotion, c.previous);
    EXPECT_EQ(a.queuedMotion, -1);
    EXPECT_EQ((a.flags & kRpgActorMotionChanged) != 0, c.changed);
  }
}

}  // namespace

// A shake moves the unit around the actor's place and dies out; the actor position never moves.
TEST(RpgActorRecord, AShakeMovesTheUnitAroundTheActorAndSettles) {
  auto unit = std::make_unique<RpgUnit>();
  RpgActor a{};
  rpgActorInit(&a);
  a.unit = unit.get();
  rpgActorSetPos(&a, 1, 2, 3);
  EXPECT_TRUE(rpgActorIsOriginSettled(&a));
  // Amplitude 0.5 falling to 0 over 20 frames, a swing every 4 frames.
  rpgActorStartOriginChannel(&a, 0, 0, 1, 0.5f, 0.0f, 20.0f, 1, 4.0f);
  rpgActorStartOriginChannel(&a, 1, 0, 1, 0.5f, 0.5f, 20.0f, 1, 4.0f);
  EXPECT_FALSE(rpgActorIsOriginSettled(&a));
  float most = 0.0f;
  for (int32_t f = 0; f < 30; ++f) {
    rpgActorUpdateMotion(&a, true, false);
    float x = 0, y = 0, z = 0, ux = 0, uy = 0, uz = 0;
    rpgActorGetPos(&a, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(z, 3.0f);
    rpgUnitGetPosition(unit.get(), &ux, &uy, &uz);
    most = std::max(most, std::fabs(ux - 1.0f));
  }
  EXPECT_GT(most, 0.05f);
  EXPECT_LE(most, 0.5f + 1e-4f);
  EXPECT_FALSE(rpgActorIsOriginSettled(&a));  // the y channel keeps its amplitude
  rpgActorStartOriginChannel2(&a, 1, 0, 1, 0.5f, 0.0f, 1.0f);
  rpgActorUpdateMotion(&a, true, false);
  rpgActorUpdateMotion(&a, true, false);
  EXPECT_TRUE(rpgActorIsOriginSettled(&a));
  float ux = 0, uy = 0, uz = 0;
  rpgUnitGetPosition(unit.get(), &ux, &uy, &uz);
  EXPECT_NEAR(ux, 1.0f, 1e-5f);
  EXPECT_NEAR(uy, 2.0f, 1e-5f);
}
