/*
 * Brings up and takes down what a model task test needs, and replaces the game camera by hooks
 * that write into one global record. Tests build small rigs and motions here, step the task tree
 * with frame() and compare the record with what they expect. The record is reset for each test
 * before the hooks are installed.
 */
#include "ModelTaskFixture.h"

#include "model/object/IsmScript.h"
#include "model/object/WorkCamera.h"
#include "model/render/Ism2Draw.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace objtest {

// Global because the hooks are lambdas without captures and have no other way to reach it.
CoreRecord gCore;

namespace {

WorkCameraCoreHooks recordingHooks() {
  WorkCameraCoreHooks h;
  h.setCameraTarget = [](float x, float y, float z) {
    ++gCore.targetCalls;
    gCore.target[0] = x, gCore.target[1] = y, gCore.target[2] = z;
  };
  h.setCameraPitch = [](float v) { gCore.pitch = v; };
  h.setCameraYaw = [](float v) { gCore.yaw = v; };
  h.setCameraRoll = [](float v) { gCore.roll = v; };
  h.setCameraDistance = [](float v) { gCore.distance = v; };
  h.setFov = [](float v) { gCore.fov = v; };
  h.setDofEnable = [](bool on) { gCore.dof = on ? 1 : 0; };
  h.setDofFocus = [](float v) { gCore.focus = v; };
  h.setDofRange = [](float v) { gCore.range = v; };
  h.setBloom = [](float s, float a, float b, float c, float d) {
    gCore.bloom = s;
    gCore.bloomParams[0] = a, gCore.bloomParams[1] = b, gCore.bloomParams[2] = c, gCore.bloomParams[3] = d;
  };
  // Gives each index its own value, so parameter 4 reads 40 and a test can see which one was
  // handed back to setBloom.
  h.getBloomParam = [](int32_t n) { return 10.0f * static_cast<float>(n); };
  h.setBloomEnable = [](bool on) { gCore.bloomOn = on ? 1 : 0; };
  h.setGlare = [](float s) { gCore.glare = s; };
  h.setGlareEnable = [](bool on) { gCore.glareOn = on ? 1 : 0; };
  return h;
}

}  // namespace

qvtools::Ism2Document cameraRig(const std::vector<RigNode>& nodes) {
  qvtools::Ism2Document d;
  d.name = "camera";
  for (const RigNode& r : nodes) {
    qvtools::Ism2WNode n;
    n.name = r.name;
    n.kind = 5;
    n.transformLists = {{qvtools::ism2Translation(r.x, r.y, r.z)}};
    d.nodes.push_back(n);
  }
  return d;
}

qvtools::Ism2Document holdingMotion(const std::vector<RigNode>& nodes) {
  qvtools::Ism2Document d;
  d.name = "hold";
  qvtools::Ism2WAnimation a;
  a.start = 0;
  a.end = 10;
  a.rate = 1;
  // Both keys, at 0 and at 10, hold the same translation, so the value does not depend on the time
  // reached.
  for (const RigNode& r : nodes)
    a.channels.push_back({r.name, {rttest::floatCurve(1, 1, 3, 4, {0, r.x, r.y, r.z, 10, r.x, r.y, r.z})}});
  d.animation = a;
  return d;
}

void ModelTaskTest::SetUp() {
  ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 16u << 20, 256), 0);
  ASSERT_EQ(gtfInit(), 0);
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  gCore = CoreRecord{};
  workCameraSetCoreHooks(recordingHooks());
}

// Scripts and camera let go of their objects before the task framework and runtime end. The heap
// is counted after Finalize, when no model block should be left, and before the memory itself is
// released.
void ModelTaskTest::TearDown() {
  ism2ScriptTerm(nullptr);
  workCameraKill();
  workCameraSetCoreHooks(WorkCameraCoreHooks{});
  gtfTerm();
  CIsm2Runtime::Finalize();
  EXPECT_EQ(heap_.live(), 0u) << "every model block is given back";
  mlMemory::Release();
}

void ModelTaskTest::frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }

}  // namespace objtest
