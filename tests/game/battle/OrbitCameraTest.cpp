// The orbit camera controller against the game core's camera: the zoom's fixed start pitch, target
// moves that leave 9999 axes alone, short-way yaw turns, the shake's swing sequence, stick and button
// rates by the camera-speed setting, and the distance smoothing.

#include <gtest/gtest.h>

#include <cmath>

#include "FakePad.h"
#include "RpgTestWorld.h"
#include "database/state/DbSettings.h"
#include "game/battle/OrbitCamera.h"
#include "game/core/GameCore.h"
#include "runtime/pad/Pad.h"

namespace {

constexpr float kPi = 3.14159265f;
float deg(float r) { return r * 180.0f / kPi; }

// The core has to be set up before the controller, since the controller's results are read back
// through the gameCore getters. TearDown ends the core before the world beneath it goes, the
// reverse of SetUp.
class OrbitCamera : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    bindDb();
    ASSERT_TRUE(gameCoreSetup());
    rpgCameraInit(&cam);
    // Pitch runs from -20 to 4 degrees, distance from 1.5 at zoom 0 to 6.6 at zoom 1, and the
    // projection scale from 2 near to 3 far. The expected numbers in the tests below follow from
    // these.
    rpgCameraSetRange(&cam, -20.0f, 4.0f, 1.5f, 6.6f, 2.0f, 3.0f);
  }
  void TearDown() override {
    gameCoreTerminate();
    RpgTestWorld::TearDown();
  }
  RpgCamera cam{};
};

int g_zoomHooks = 0;

// Percentages outside 0 to 100 are clamped: 150 acts as 100 and -5 as 0. The pitch ignores the
// zoom and is -20 + 0.4 * 24 = -10.4 degrees in each case, in the core and in the controller's own
// copy.
TEST_F(OrbitCamera, ZoomSetsDistanceAndScaleButAlwaysStartsAtFourTenthsOfThePitchRange) {
  struct Case {
    int32_t percent;
    float zoom;
    float distance;
  };
  for (const Case& c : {Case{100, 1.0f, 6.6f}, Case{0, 0.0f, 1.5f}, Case{150, 1.0f, 6.6f}, Case{-5, 0.0f, 1.5f}}) {
    rpgCameraSetZoomPercent(&cam, c.percent);
    EXPECT_FLOAT_EQ(cam.zoom, c.zoom) << c.percent;
    EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), c.distance) << c.percent;
    EXPECT_NEAR(deg(gameCoreGetCameraPitch()), -10.4f, 1e-4f) << "not the far pitch of 4";
    EXPECT_NEAR(deg(cam.pitch), -10.4f, 1e-4f) << "read back";
  }
}

TEST_F(OrbitCamera, TargetMovesLeaveAxesAt9999AloneAndRetargetInFlight) {
  gameCoreSetCameraTarget(1.0f, 1.0f, 1.0f);
  // The 2 for Y is added to the current 1, so the tween runs from 1 to 3 over 10 steps. 9999 marks
  // an axis that gets no tween.
  rpgCameraMoveTarget(&cam, kTweenLinear, 9999.0f, 2.0f, 9999.0f, 10.0f, true, true);
  EXPECT_FALSE(rpgCameraIsTargetXMoving(&cam));
  EXPECT_TRUE(rpgCameraIsTargetYMoving(&cam));
  // X and Z were never started, so both ends are pinned to 1 by hand. Their tweens then yield 1 at
  // any time, which is what the X check at the end relies on.
  cam.targetX.end = cam.targetX.start = 1.0f;
  cam.targetZ.end = cam.targetZ.start = 1.0f;
  for (int i = 0; i < 5; ++i) rpgCameraUpdateTarget(&cam, 1.0f);
  EXPECT_NEAR(gameCoreGetCameraTargetY(), 2.0f, 1e-4f) << "halfway from 1 to 3";
  EXPECT_NEAR(rpgCameraGetTargetProgress(&cam), 0.5f, 1e-4f);
  // Not restarted: only the end moves, time and duration stay.
  rpgCameraMoveTargetY(&cam, kTweenLinear, 5.0f, 99.0f, false, false);
  EXPECT_FLOAT_EQ(cam.targetY.duration, 10.0f);
  // With 5 of 10 steps already run, five more finish the tween at its new end of 5. Had the
  // duration of 99 been taken, Y would still be on its way.
  for (int i = 0; i < 5; ++i) rpgCameraUpdateTarget(&cam, 1.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetY(), 5.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetX(), 1.0f);
  EXPECT_FLOAT_EQ(rpgCameraGetTargetProgress(&cam), 1.0f);
}

// From 6.2 to 0.1 the direct way is 6.1 radians back, while going on across 2 pi is only about
// 0.18. The end is kept as 0.1, so it is the start that is shifted by a full turn, to 6.2 - 2 pi,
// about -0.083.
TEST_F(OrbitCamera, AYawTurnTakesTheShortWayAndAYawInFlightIgnoresANewTurn) {
  rpgCameraSetYaw(&cam, 6.2f);
  rpgCameraTurnYaw(&cam, 0.1f, 10.0f);
  ASSERT_TRUE(rpgCameraIsYawTurning(&cam));
  EXPECT_NEAR(cam.yawTurn.start - cam.yawTurn.end, 6.2f - (0.1f + 2 * kPi), 1e-4f) << "about 0.18 across 2 pi";
  rpgCameraTurnYaw(&cam, 3.0f, 10.0f);
  EXPECT_FLOAT_EQ(cam.yawTurn.end, 0.1f) << "a running turn keeps going";
  // Twelve steps run two past the duration of 10, so the yaw must also hold at its end. The tween
  // begins below 0, yet the core may only be given angles from 0 up to, but not including, 2 pi.
  for (int i = 0; i < 12; ++i) {
    rpgCameraUpdateAngles(&cam, 1.0f);
    EXPECT_GE(gameCoreGetCameraYaw(), 0.0f);
    EXPECT_LT(gameCoreGetCameraYaw(), 2 * kPi);
  }
  EXPECT_NEAR(gameCoreGetCameraYaw(), 0.1f, 1e-4f);
  rpgCameraTurnYawReset(&cam, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(cam.yaw, 1.0f) << "duration 0 sets at once";
}

TEST_F(OrbitCamera, AShakeChannelSwingsFromSideToSideOncePerPeriod) {
  RpgOrigin o;
  rpgActorOriginInit(&o);
  rpgOriginStartChannel(&o, 0, 0, kTweenLinear, 0.2f, 0.2f, 1000.0f, kTweenLinear, 10.0f);
  // The first period of 10 steps only leads in: the offset stays 0 through nine steps, and the
  // tenth starts the first real swing.
  for (int i = 0; i < 9; ++i) {
    rpgOriginUpdate(&o, 1.0f);
    EXPECT_FLOAT_EQ(o.offset[0], 0.0f) << i;
  }
  const float ends[] = {-0.2f, 0.2f, -0.2f};
  rpgOriginUpdate(&o, 1.0f);  // the first swing ends and the next one starts here
  // Each swing takes 10 steps, and the offset is read at its far end, so the sign flips from one
  // reading to the next.
  for (float e : ends) {
    for (int i = 0; i < 10; ++i) rpgOriginUpdate(&o, 1.0f);
    EXPECT_NEAR(o.offset[0], e, 1e-5f);
  }
  EXPECT_FLOAT_EQ(o.offset[1], 0.0f);
  EXPECT_FALSE(rpgOriginIsSettled(&o));
  rpgOriginStartChannel(&o, 3, 0, kTweenLinear, 1.0f, 1.0f, 10.0f, kTweenLinear, 10.0f);  // ignored
  // Restarting channel 0 this way replaces the endless-looking swing with one that counts as
  // settled at once, without an update in between.
  rpgOriginStartChannelSimple(&o, 0, 0, kTweenLinear, 0.2f, 0.0f, 10.0f);
  EXPECT_TRUE(rpgOriginIsSettled(&o));
}

TEST_F(OrbitCamera, StickRateFollowsTheCameraSpeedSettingAndHeldButtonsZoom) {
  PadState pad;
  pad.rightValueX = 1.0f;
  struct Case {
    int32_t speed;
    float perFrame;
  };
  // The yaw is set back to 1 before each call, so the difference is the step of a single call:
  // 0.005 radians at setting 0 and 0.045 at 100, with the stick fully over.
  for (const Case& c : {Case{0, 0.005f}, Case{100, 0.045f}}) {
    ASSERT_TRUE(dbSetConfigCameraSpeed(c.speed));
    rpgCameraSetYaw(&cam, 1.0f);
    rpgCameraPadControl(&cam, &pad, 1.0f, false, nullptr);
    EXPECT_NEAR(cam.yaw - 1.0f, c.perFrame, 1e-6f) << c.speed;
    rpgCameraSetYaw(&cam, 1.0f);
    rpgCameraPadControl(&cam, &pad, 2.0f, false, nullptr);
    EXPECT_NEAR(cam.yaw - 1.0f, 2 * c.perFrame, 1e-6f) << "scaled by the frame step";
  }
  pad.rightValueX = 0.0f;
  ASSERT_TRUE(dbSetConfigCameraSpeed(0));
  rpgCameraSetZoom(&cam, 0.5f);
  g_zoomHooks = 0;
  // The lambda captures nothing, so it counts in a variable at namespace scope, which is reset
  // just before.
  cam.onZoomChanged = [](RpgCamera*) { ++g_zoomHooks; };
  pad.held = pad.digital = kRpgCameraZoomInButton;
  rpgCameraPadControl(&cam, &pad, 1.0f, true, nullptr);
  EXPECT_NEAR(cam.zoom, 0.5f - 0.00875f, 1e-6f);
  EXPECT_EQ(g_zoomHooks, 1);
  rpgCameraPadControl(&cam, &pad, 1.0f, false, nullptr);
  EXPECT_EQ(g_zoomHooks, 1) << "zoom off";
  // The stick is pushed fully over again, so an unlocked pad would turn the yaw here.
  cam.padLocked = 1;
  pad.rightValueX = 1.0f;
  const float yaw = cam.yaw;
  rpgCameraPadControl(&cam, &pad, 1.0f, true, nullptr);
  EXPECT_FLOAT_EQ(cam.yaw, yaw) << "a locked pad does nothing";
}

// The left stick that walks the leader also sets the pad's up and down bits; those are not the zoom
// buttons, so walking forward or back leaves the zoom alone while the buttons themselves still zoom.
TEST_F(OrbitCamera, TheStickThatWalksDoesNotZoomOnlyTheButtonsDo) {
  qvtest::FakePad fake;
  padInit(0, 32);
  PadState* pad = padGet(0);
  ASSERT_NE(pad, nullptr);
  ASSERT_TRUE(dbSetConfigCameraSpeed(0));
  struct Case {
    const char* what;
    uint8_t stickY;
    uint32_t buttons;
    float change;
  };
  // 0x7f is the stick's centre, 0 and 255 are its ends. The button cases keep the stick centred so
  // that a zoom change can come from the button alone.
  for (const Case& c : {Case{"stick forward", 0, 0, 0.0f}, Case{"stick back", 255, 0, 0.0f},
                        Case{"zoom-in button", 0x7f, kRpgCameraZoomInButton, -0.00875f},
                        Case{"zoom-out button", 0x7f, kRpgCameraZoomOutButton, 0.00875f}}) {
    fake.setLeftStick(0x7f, c.stickY);
    fake.setButtons(c.buttons);
    // The fake's stick and buttons reach the PadState only through this update, so they are set
    // before it and the camera reads the pad after it.
    padUpdateAll(60.0f, 0);
    rpgCameraSetZoom(&cam, 0.5f);
    rpgCameraPadControl(&cam, pad, 1.0f, true, nullptr);
    EXPECT_NEAR(cam.zoom, 0.5f + c.change, 1e-6f) << c.what;
  }
  padTerm();
}

// A step from 3.0 to 3.1 is taken at once, but one from 3.1 to 6.6 starts a tween. During it
// cam.distance keeps 3.1 while the core's distance moves, so the two differ until the smoothing
// ends.
TEST_F(OrbitCamera, ASmallDistanceIncreaseJumpsAndALargeOneEasesOutTowardsTheBase) {
  rpgCameraSetZoom(&cam, 1.0f);  // base 6.6
  rpgCameraSetDistance(&cam, 3.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 3.0f) << "moving in is immediate";
  rpgCameraSetDistance(&cam, 3.1f);
  EXPECT_FLOAT_EQ(cam.distance, 3.1f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 3.1f);
  rpgCameraSetDistance(&cam, 6.6f);
  EXPECT_FLOAT_EQ(cam.distance, 3.1f) << "the distance in force stays while the tween runs";
  EXPECT_GT(gameCoreGetCameraDistance(), 3.1f);
  EXPECT_LT(gameCoreGetCameraDistance(), 6.6f);
  // Twenty-five steps are enough for the smoothing to reach 6.6 exactly.
  for (int i = 0; i < 25; ++i) rpgCameraUpdateDistance(&cam, 1.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 6.6f);
  rpgCameraSetDistance(&cam, 2.0f);
  // A tween whose time has reached its duration is idle; a later update then cannot pull the
  // camera back out.
  EXPECT_FALSE(cam.distanceTween.time < cam.distanceTween.duration) << "moving in stops the smoothing";

  // Near and far at one distance: the projection stays at the near scale instead of dividing by 0.
  rpgCameraSetRange(&cam, -20.0f, 4.0f, 4.0f, 4.0f, 2.0f, 3.0f);
  rpgCameraSetDistance(&cam, 1.0f);
  EXPECT_TRUE(std::isfinite(gameCoreGetProjectionScale()));
  EXPECT_FLOAT_EQ(gameCoreGetProjectionScale(), 2.0f);
}

}  // namespace
