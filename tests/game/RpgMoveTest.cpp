// The dungeon player's movement on a fake collision with an injected frame rate: the climb that
// needs five frames of pushing, the step followed down and the deeper drop that hops, the dash and
// skid after an early release of the run, the field action's hit window, the steps per frame, the
// stop after ten state changes, and contact records from level data that are refused.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "FakeModelLayer.h"
#include "FakeMoveWorld.h"
#include "FakePad.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgMove.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"

namespace {

float g_moveRate = 60.0f;

class RpgMove : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
      ownsMemory_ = true;
    }
    g_moveRate = 60.0f;
    frameRateSetSource([] { return g_moveRate; });
    models_ = std::make_unique<qvtest::FakeModelLayer>();
    pad_ = std::make_unique<qvtest::FakePad>();
    ASSERT_TRUE(padInit(0, 32));
    std::memset(static_cast<void*>(&unit_), 0, sizeof unit_);
    for (RpgUnitMotionSlot& s : slots_) s.state = kRpgMotionBound;
    unit_.motions[0] = slots_;
    unit_.parts[0].model = reinterpret_cast<IsmObject*>(&model_);
    unit_.scale[0] = unit_.scale[1] = unit_.scale[2] = 1.0f;
    rpgActorInit(&actor_);
    actor_.unit = &unit_;
    ASSERT_TRUE(rpgActorTeleport(&actor_, 0.0f, 0.0f, 0.0f, 0.0f));
  }
  void TearDown() override {
    padTerm();
    pad_.reset();
    models_.reset();
    frameRateSetSource(nullptr);
    if (ownsMemory_) mlMemory::Release();
  }

  // One frame with these buttons held and the left stick at (x, y), each -1..1.
  void frame(float x = 0.0f, float y = 0.0f, uint32_t held = 0) {
    pad_->setButtons(held);
    pad_->setLeftStick(static_cast<uint8_t>(std::lround(127.5f + x * 127.5f)),
                       static_cast<uint8_t>(std::lround(127.5f + y * 127.5f)));
    padUpdateAll(g_moveRate, 0);
    rpgMoveUpdate(&actor_);
  }
  MoveState& move() { return actor_.move; }
  float posX() {
    float x = 0.0f;
    rpgActorGetPos(&actor_, &x, nullptr, nullptr);
    return x;
  }
  float posY() {
    float y = 0.0f;
    rpgActorGetPos(&actor_, nullptr, &y, nullptr);
    return y;
  }

  qvtest::FakeMoveWorld world_;
  std::unique_ptr<qvtest::FakeModelLayer> models_;
  std::unique_ptr<qvtest::FakePad> pad_;
  qvtest::FakeModel model_;
  RpgUnitMotionSlot slots_[kRpgUnitMotionCount] = {};
  RpgUnit unit_;
  RpgActor actor_;
  bool ownsMemory_ = false;
};

TEST_F(RpgMove, PushingIntoAClimbableWallStartsTheClimbAfterFiveFramesNotAtTheFirstTouch) {
  RpgMoveFace face{};
  // The camera at its default yaw stands on the +z side looking toward -z, where the wall is.
  const float corners[3][3] = {{-1, 0, -1}, {1, 0, -1}, {0, 3, -1}};
  std::memcpy(face.v, corners, sizeof corners);
  face.normal[2] = 1.0f;
  world_.faces.push_back(face);
  world_.contact.kind = kRpgContactTouchWall;
  world_.contact.faceIndex = 0;
  world_.contact.faceNormal[2] = 1.0f;  // the stick pushes up, away from the camera, against it
  for (int i = 1; i <= 4; ++i) {
    frame(0.0f, -1.0f);
    EXPECT_NE(move().state, kRpgMoveClimb) << "frame " << i;
  }
  frame(0.0f, -1.0f);
  EXPECT_EQ(move().state, kRpgMoveClimb);
  EXPECT_FALSE(rpgActorIsFreeMoveState(&actor_));

  // A wall whose face index the collision does not hold is not climbed.
  ASSERT_TRUE(rpgActorTeleport(&actor_, 0.0f, 0.0f, 0.0f, 0.0f));
  world_.contact.faceIndex = 7;
  for (int i = 0; i < 8; ++i) frame(0.0f, -1.0f);
  EXPECT_EQ(move().subStep, 0) << "the climb never gets hold of the wall";
  EXPECT_FLOAT_EQ(posY(), 0.0f);
}

TEST_F(RpgMove, AStepWithinReachIsFollowedDownAndADeeperDropStartsAHopThatIgnoresInput) {
  world_.steps = {{0.5f, -0.05f}, {1.5f, -2.0f}};
  bool steppedDown = false;
  bool hopped = false;
  for (int i = 0; i < 400 && !hopped; ++i) {
    frame(1.0f, 0.0f);  // walk toward +x
    if (posX() > 0.6f && posX() < 1.4f) {
      steppedDown = true;
      EXPECT_FLOAT_EQ(posY(), -0.05f) << "followed down at once, at x " << posX();
      EXPECT_EQ(move().flags & kRpgMoveAirborne, 0u);
    }
    hopped = (move().flags & kRpgMoveForced) != 0;
  }
  ASSERT_TRUE(steppedDown);
  ASSERT_TRUE(hopped) << "the drop starts a hop";
  EXPECT_NE(move().flags & kRpgMoveInputLocked, 0u);
  EXPECT_FALSE(rpgActorReadMoveInput(&actor_, nullptr, nullptr, nullptr)) << "input is ignored during the hop";
  EXPECT_FLOAT_EQ(move().groundY, -2.0f) << "the ground ahead becomes the ground";
  // Pushing back does not steer the hop.
  const float x0 = posX();
  frame(-1.0f, 0.0f);
  EXPECT_GT(posX(), x0);
  for (int i = 0; i < 400 && (move().flags & kRpgMoveAirborne) != 0; ++i) frame();
  EXPECT_FLOAT_EQ(posY(), -2.0f);
  EXPECT_EQ(move().flags & (kRpgMoveForced | kRpgMoveInputLocked), 0u) << "landing gives control back";
}

TEST_F(RpgMove, ARunReleasedEarlyDashesUntilTwentyFramesThenSkidsForFifty) {
  for (int i = 0; i < 5; ++i) frame(0.0f, -1.0f, kRpgMoveRunButton);
  ASSERT_EQ(move().state, kRpgMoveRun);
  int dash = 0;
  while (move().state == kRpgMoveRun && dash < 100) {
    frame();
    ++dash;
    if (move().state == kRpgMoveRun) {
      EXPECT_EQ(move().subStep, 2);
    }
  }
  EXPECT_NEAR(dash, 16, 2) << "the dash lasts out the run's first 20 frames";
  ASSERT_EQ(move().state, kRpgMoveSkid);
  int skid = 0;
  while (move().state == kRpgMoveSkid && skid < 200) {
    frame();
    ++skid;
  }
  EXPECT_NEAR(skid, 51, 2);
  EXPECT_EQ(move().state, kRpgMoveStand);
}

// A standing jump lifts the actor a little over half a unit and lands within half a second; a jump
// out of a run goes 1.5 times as fast, about 1.3 up.
TEST_F(RpgMove, AJumpRisesAboutHalfAUnitAndOneFromARunRisesHigher) {
  model_.ended = true;  // the take-off key has passed as soon as the jump motion plays
  struct Result {
    float peak;
    int airborne;
  };
  auto jump = [&](bool fromRun) {
    EXPECT_TRUE(rpgActorTeleport(&actor_, 0.0f, 0.0f, 0.0f, 0.0f));
    frame();
    if (fromRun) {
      for (int i = 0; i < 5; ++i) frame(0.0f, -1.0f, kRpgMoveRunButton);
      EXPECT_EQ(move().state, kRpgMoveRun);
    }
    frame(0.0f, 0.0f, padCancelMask);
    EXPECT_EQ(move().state, kRpgMoveJump);
    Result r{0.0f, 0};
    for (int i = 0; i < 600 && (r.airborne == 0 || (move().flags & kRpgMoveAirborne) != 0); ++i) {
      frame();
      r.peak = std::fmax(r.peak, posY());
      if ((move().flags & kRpgMoveAirborne) != 0) ++r.airborne;
    }
    EXPECT_FLOAT_EQ(posY(), 0.0f) << "back on the ground";
    return r;
  };
  const Result standing = jump(false);
  EXPECT_NEAR(standing.peak, 0.59f, 0.05f);
  EXPECT_LE(standing.airborne, 24);
  const Result running = jump(true);
  EXPECT_NEAR(running.peak, 1.28f, 0.08f);
  EXPECT_LE(running.airborne, 32);
}

TEST_F(RpgMove, TheFieldActionHitsFromFrame14To22) {
  model_.ended = false;
  ASSERT_TRUE(rpgActorSetMoveParam(&actor_, kRpgMoveActionRequest));
  frame();
  ASSERT_EQ(move().state, kRpgMoveAction);
  EXPECT_EQ(move().actionRequest, -1) << "the request lasts one update";
  std::vector<int> hitFrames;
  for (int f = 1; f <= 30; ++f) {
    frame();
    if (rpgActorIsInActionHitWindow(&actor_)) hitFrames.push_back(f);
  }
  ASSERT_FALSE(hitFrames.empty());
  EXPECT_EQ(hitFrames.front(), 14);
  EXPECT_EQ(hitFrames.back(), 22);
  model_.ended = true;
  frame();
  EXPECT_EQ(move().state, kRpgMoveStand) << "the action ends with its motion";
}

TEST_F(RpgMove, StepsFollowTheFrameRateAndAreCappedAtTen) {
  struct Case {
    float rate;
    int32_t steps;
  };
  for (const Case& c : {Case{60.0f, 1}, Case{30.0f, 2}, Case{20.0f, 3}, Case{5.0f, 10}, Case{1.0f, 10}}) {
    g_moveRate = c.rate;
    frame();
    EXPECT_EQ(move().steps, c.steps) << c.rate << " fps";
  }
  // Per-step loops run that many times: a fall at 30 fps covers what two frames at 60 do.
  auto fallAfter = [&](float rate, int frames) {
    g_moveRate = rate;
    world_.baseGround = -100.0f;
    EXPECT_TRUE(rpgActorTeleport(&actor_, 0.0f, 0.0f, 0.0f, 0.0f));
    rpgActorSetPos(&actor_, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < frames; ++i) frame();
    return posY();
  };
  const float at60 = fallAfter(60.0f, 20);
  const float at30 = fallAfter(30.0f, 10);
  EXPECT_LT(at60, 0.0f);
  EXPECT_NEAR(at30, at60, 1e-4f);
}

TEST_F(RpgMove, TenStateChangesInOneFrameForceStand) {
  // A ledge below whose hang is refused (a length of 0 from level data): the ledge state stands again,
  // the stand's edge check sends it back to the ledge, and so on.
  world_.contact.kind = kRpgContactLedgeBelow;
  world_.contact.ledgeLength = 0.0f;
  frame();  // returns: the changes stop
  EXPECT_EQ(move().prevState, kRpgMoveStand) << "forced to stand after ten changes, then stepped once more";
  EXPECT_EQ(move().subStep, 0) << "never hanging";
  EXPECT_FLOAT_EQ(posY(), 0.0f);

  // The same for a crawl path of negative length.
  world_.contact = RpgMoveContact{};
  world_.contact.kind = kRpgContactPath;
  world_.contact.pathLength = -1.0f;
  world_.contact.pathDirection[2] = 1.0f;
  for (int i = 0; i < 10; ++i) frame(0.0f, -1.0f);
  EXPECT_NE(move().state, kRpgMoveCrawl);
  EXPECT_TRUE(std::isfinite(posX()) && std::isfinite(posY()));
}

TEST_F(RpgMove, WithoutADungeonOrWhileItsModeSwitchRunsTheStickMovesNothing) {
  for (bool busy : {false, true}) {
    world_.open = !busy ? false : true;
    world_.busy = busy;
    for (int i = 0; i < 10; ++i) frame(1.0f, 0.0f);
    EXPECT_FLOAT_EQ(posX(), 0.0f) << (busy ? "busy" : "closed");
    EXPECT_EQ(move().state, kRpgMoveStand);
  }
}

}  // namespace
