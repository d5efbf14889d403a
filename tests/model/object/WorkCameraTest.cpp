// The scripted camera: rig nodes placing the game camera, the tracks that drive lens and post effects,
// and test rigs loaded from the camera volume, including a reset while their animations still load.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <string>

#include "ModelTaskFixture.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmObject.h"
#include "model/object/WorkCamera.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "platform/os/Clock.h"
#include "runtime/memory/MlMemory.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using objtest::gCore;

constexpr float kPi = 3.1415927f;

class WorkCameraTest : public objtest::ModelTaskTest {
 protected:
  void SetUp() override {
    ModelTaskTest::SetUp();
    ASSERT_TRUE(workCameraCreate(0, 0));
    // A task made outside a pass joins the walk on the next one.
    frame();
    frame();
  }
  void TearDown() override {
    workCameraKill();
    for (IsmObject* o : objects_) {
      ism2ObjUnbindMotion(o, 0, nullptr, nullptr);
      ism2ObjRelease(o);
    }
    ModelTaskTest::TearDown();
  }
  // A rig object playing a motion that holds its nodes where they are.
  IsmObject* rig(const std::vector<objtest::RigNode>& nodes) {
    files_.push_back(ism2test::prepared(objtest::cameraRig(nodes)));
    IsmObject* o = ism2ObjCreate(imageOf(files_.back()), 1, 0, false, false);
    if (o == nullptr) return nullptr;
    objects_.push_back(o);
    files_.push_back(ism2test::prepared(objtest::holdingMotion(nodes)));
    EXPECT_TRUE(ism2ObjBindMotion(o, 0, imageOf(files_.back()), nullptr, 0));
    EXPECT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
    EXPECT_TRUE(o->runtime->StepAnimations());
    return o;
  }
  // Binds the object and runs the camera up to its first driven frame (a bound rig starts paused).
  static void drive(IsmObject* o) {
    ASSERT_EQ(workCameraBind(o), o);
    EXPECT_TRUE(workCameraIsLoading());
    frame();  // waiting -> ready, paused
    EXPECT_EQ(workCameraGetWork()->state, kWorkCameraReady);
    EXPECT_TRUE(workCameraIsPaused());
    frame();
    EXPECT_EQ(workCameraGetWork()->state, kWorkCameraReady) << "paused";
    workCameraResume();
    frame();  // ready -> running, first camera frame
    ASSERT_EQ(workCameraGetWork()->state, kWorkCameraRunning);
  }

  std::deque<Bytes> files_{};  // stays where it is while objects use it
  std::vector<IsmObject*> objects_;
};

TEST_F(WorkCameraTest, EyeAndLookNodesPlaceTheCamera) {
  IsmObject* o = rig({{"EYE", 0, 5, 5}, {"LOOK", 0, 0, 0}});
  ASSERT_NE(o, nullptr);
  drive(o);
  EXPECT_EQ(gCore.targetCalls, 1);
  EXPECT_FLOAT_EQ(gCore.target[1], 0.0f);
  EXPECT_NEAR(gCore.yaw, 0.0f, 1e-6f);
  EXPECT_NEAR(gCore.pitch, -kPi / 4.0f, 1e-5f);
  EXPECT_NEAR(gCore.distance, std::sqrt(50.0f), 1e-5f);
  workCameraSetDistOffset(1.0f);
  frame();
  EXPECT_NEAR(gCore.distance, std::sqrt(50.0f) + 1.0f, 1e-5f);

  // An eye object without the eye node keeps the eye where it was while the look point moves on.
  IsmObject* other = rig({{"ELSEWHERE", 9, 9, 9}});
  workCameraSetEyeObject(other);
  o->runtime->SetPosition(4.0f, 0.0f, 0.0f);
  frame();
  EXPECT_FLOAT_EQ(gCore.target[0], 4.0f);
  EXPECT_FLOAT_EQ(workCameraGetWork()->eye[1], 5.0f);
  EXPECT_FLOAT_EQ(workCameraGetWork()->eye[0], 0.0f);
}

TEST_F(WorkCameraTest, EyeAndLookAtOnePointLeaveTheCameraAlone) {
  IsmObject* o = rig({{"EYE", 1, 2, 3}, {"LOOK", 1, 2, 3}, {"BLOOM", 0.65f, 0, 0}, {"GLARE", 0.65f, 0, 0}});
  ASSERT_NE(o, nullptr);
  drive(o);
  EXPECT_EQ(gCore.targetCalls, 0);
  EXPECT_EQ(gCore.bloomOn, -1) << "the tracks are not read either";
  EXPECT_FLOAT_EQ(workCameraGetWork()->look[0], 0.0f) << "nothing stored";
}

TEST_F(WorkCameraTest, TracksDriveLensAndPostEffects) {
  struct Case {
    const char* name;
    float bloom[2], glare[2];
    int32_t bloomOn;
    float bloomStrength;
    int32_t glareOn;
    float glareStrength;
  };
  const Case cases[] = {
      {"preset 0.65 whatever y says", {0.65f, -1}, {0.65f, -1}, 1, 0.8f, 1, 0.4f},
      {"preset 0.55", {0.55f, 0}, {0.5505f, 0}, 1, 0.8f, 1, 0.4f},
      {"only one in the band", {0.65f, 0}, {0.3f, 0}, 1, 0.65f, 1, 0.3f},
      {"negative y turns off", {0.5f, -1}, {0.3f, 0}, 0, -99, 1, 0.3f},
      {"zero strength leaves it", {0.0f, 0}, {0.0f, 0}, -1, -99, -1, -99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCore = objtest::CoreRecord{};
    IsmObject* o = rig({{"EYE", 0, 0, 4},
                        {"LOOK", 0, 0, 0},
                        {"ROT_Z", 0.5f, 0, 0},
                        {"FOVY", 0, 0, 0},
                        {"FOCUS", -1, 0, 0},
                        {"LENS", 2, 0, 0},
                        {"BLOOM", c.bloom[0], c.bloom[1], 0},
                        {"GLARE", c.glare[0], c.glare[1], 0}});
    ASSERT_NE(o, nullptr);
    drive(o);
    EXPECT_NEAR(gCore.roll, kPi / 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(gCore.fov, -99) << "a field of view of 0 keeps the current one";
    EXPECT_EQ(gCore.dof, 0);
    EXPECT_FLOAT_EQ(gCore.range, 2.0f);
    EXPECT_EQ(gCore.bloomOn, c.bloomOn);
    EXPECT_NEAR(gCore.bloom, c.bloomStrength, 1e-6f);
    EXPECT_EQ(gCore.glareOn, c.glareOn);
    EXPECT_NEAR(gCore.glare, c.glareStrength, 1e-6f);
    if (c.bloomOn == 1) {
      EXPECT_FLOAT_EQ(gCore.bloomParams[3], 40.0f) << "the other bloom values are kept";
    }
  }
  gCore = objtest::CoreRecord{};
  IsmObject* plain = rig({{"EYE", 0, 0, 4}, {"LOOK", 0, 0, 0}});
  drive(plain);
  EXPECT_FLOAT_EQ(gCore.roll, -99) << "no ROT_Z keeps the roll";
}

TEST_F(WorkCameraTest, ReleasingTheBoundObjectResetsTheCamera) {
  IsmObject* o = rig({{"EYE", 0, 0, 4}, {"LOOK", 0, 0, 0}});
  IsmObject* eye = rig({{"EYE", 0, 0, 9}});
  drive(o);
  workCameraSetEyeObject(eye);
  workCameraForgetObject(eye);
  EXPECT_EQ(workCameraGetWork()->eyeObject, nullptr);
  EXPECT_EQ(workCameraGetWork()->state, kWorkCameraRunning) << "only the eye object went";
  workCameraForgetObject(o);
  EXPECT_EQ(workCameraGetWork()->bound, nullptr);
  EXPECT_EQ(workCameraGetWork()->state, kWorkCameraIdle);
}

// Test rigs come from the camera volume: the model, then whichever of the 32 animations exist.
class WorkCameraLoadTest : public WorkCameraTest {
 protected:
  void SetUp() override {
    WorkCameraTest::SetUp();
    const Bytes model = qvtools::writeIsm2(objtest::cameraRig({{"EYE", 0, 0, 4}, {"LOOK", 0, 0, 0}}));
    const Bytes anim = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little));
    qvtest::PackFiles files = {{"camera_test/0007/model.ism2", model}};
    for (int n : {0, 1, 2, 5}) {
      char name[64];
      std::snprintf(name, sizeof name, "camera_test/0007/anim%03d.ism2", n);
      files.emplace_back(name, anim);
    }
    ASSERT_TRUE(data_.writePack("data/CAMERA", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kWorkCameraVolume, "app0:/data/CAMERA.CPK", 0, 0, 0));
  }
  void TearDown() override {
    workCameraKill();
    settle();
    fsoTerm();
    WorkCameraTest::TearDown();
  }
  // Runs the file layer until nothing is queued or loading.
  static void settle() {
    const uint64_t limit = platform::os::monotonicMicros() + 30000000;
    do {
      fsoUpdate();
      platform::os::sleepMicros(500);
    } while (fsoIsBusy() && platform::os::monotonicMicros() < limit);
    fsoUpdate();
  }
  qvtest::TempDataFolder data_;
};

TEST_F(WorkCameraLoadTest, TheAnimationsThatExistAreBoundAndTheRestStayEmpty) {
  workCameraLoadTest(7);
  EXPECT_TRUE(workCameraIsLoading());
  settle();
  frame();
  ASSERT_FALSE(workCameraIsLoading());
  WorkCameraWork* w = workCameraGetWork();
  ASSERT_NE(w->rig, nullptr);
  EXPECT_EQ(w->motionSlotCount, kWorkCameraTestMotions);
  EXPECT_FLOAT_EQ(w->transform.color[3], 0.0f) << "the rig itself is never seen";
  settle();
  for (int32_t n = 0; n < kWorkCameraTestMotions; ++n) {
    const bool expected = n == 0 || n == 1 || n == 2 || n == 5;
    EXPECT_EQ(w->rig->motions[n].motion.data != nullptr, expected) << "slot " << n;
  }
  workCameraResume();
  frame();
  EXPECT_EQ(w->bound, w->rig);
  EXPECT_EQ(gCore.targetCalls, 1);
  workCameraReset();
  EXPECT_EQ(w->rig, nullptr);
}

TEST_F(WorkCameraLoadTest, AResetWhileAnimationsLoadCancelsThem) {
  const size_t freeBefore = mlMemory::GetResourceFree();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    workCameraLoadTest(7);
    settle();
    frame();  // the rig is there: its animations are requested now
    ASSERT_NE(workCameraGetWork()->rig, nullptr);
    if (round == 1) fsoUpdate();  // some may be reading already
    workCameraReset();
    for (FileLoadRequest* r : workCameraGetWork()->motionLoads) EXPECT_EQ(r, nullptr);
    settle();  // stopped loads end here, without a rig to bind into
    EXPECT_EQ(workCameraGetWork()->rig, nullptr);
  }
  // The same with the whole task going away.
  workCameraLoadTest(7);
  settle();
  frame();
  workCameraKill();
  settle();
  EXPECT_EQ(workCameraGetWork(), nullptr);
  EXPECT_EQ(mlMemory::GetResourceFree(), freeBefore) << "every load buffer was given back";
}

TEST_F(WorkCameraLoadTest, AMissingTestFolderLeavesNoRig) {
  workCameraLoadTest(8);
  frame();
  frame();
  EXPECT_FALSE(workCameraIsLoading());
  EXPECT_EQ(workCameraGetWork()->rig, nullptr);
}

}  // namespace
