// Model objects under the frame's phases: the draw tasks and their counters, the animation order and
// culling by alpha, the toon passes, the deferred toon list of a battle frame, repeat draws, the
// draw-delay counter, faces, the body-joint effect's skeleton schemes and the module's set-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "Ism2Writer.h"
#include "SampleRig.h"
#include "SampleUnits.h"
#include "middleware/cl3/Cl3.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/IsmPhases.h"
#include "model/render/Ism2Draw.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/ModelSteps.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

struct DrawCall {
  CIsm2RuntimeDB* handle;
  uint32_t pass;
  int32_t blend;
  bool hasWorld;
  float worldX;  // translation of the world matrix
};

struct Recorder {
  std::vector<DrawCall> draws;
  std::vector<uint32_t> frontWrites;
  bool shadowOpen = false;
  Matrix44 light{};
};
Recorder* gRec = nullptr;

void recDraw(CIsm2RuntimeDB* handle, int32_t blend, const Matrix44*, const Matrix44*, const Matrix44* world,
             const Matrix44*) {
  const ISM2RUNTIME* r = handle->instance;
  const uint32_t pass = r != nullptr && ism2RtGetGeometryCount(r) > 0 ? r->geometries->ptGeometry_[0].drawPass : ~0u;
  gRec->draws.push_back({handle, pass, blend, world != nullptr, world != nullptr ? world->m[3][0] : 0.0f});
}
void recNothing(uint32_t) {}
void recFrontWrite(uint32_t code) { gRec->frontWrites.push_back(code); }
bool recShadowOpen() { return gRec->shadowOpen; }
const Matrix44* recLight() { return &gRec->light; }

const IsmDrawHost kRecordingHost = {recDraw,       recNothing,    recNothing,     recNothing,
                                    recFrontWrite, recNothing, recShadowOpen, recLight};

class IsmDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRec = &rec_;
    ism2SetDrawHost(&kRecordingHost);
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(effectPhasesCreate());
    ASSERT_TRUE(ismPhasesCreate());
    ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(16));
    model_ = ism2test::prepared(qvtools::ism2RigModel(qv::Endian::Little, 4));
    motion_ = ism2test::prepared(qvtools::ism2RigAnimation(qv::Endian::Little, 4, 0));
    ASSERT_FALSE(model_.empty());
    ASSERT_FALSE(motion_.empty());
    // Tasks made outside a pass join at the next walk of their list.
    frame();
    frame();
  }
  void TearDown() override {
    for (IsmObject* o : objects_) {
      if (o->motions[0].motion.data != nullptr) ism2ObjUnbindMotion(o, 0, nullptr, nullptr);
      ism2ObjRelease(o);
    }
    CIsm2Runtime::Finalize();
    gtfTerm();
    effSetGameCoreHooks(EffectGameCoreHooks{});
    ism2SetGameCoreHooks(IsmGameCoreHooks{});
    ism2SetFaceOps(IsmFaceOps{});
    ism2SetDrawHost(nullptr);
    ism2SetCullFrustum(nullptr);
    gRec = nullptr;
    EXPECT_EQ(heap_.live(), 0u);
  }

  IsmObject* make(bool withMotion = false) {
    IsmObject* o = ism2ObjCreate(imageOf(model_), 1, 4, false, false);
    EXPECT_NE(o, nullptr);
    if (o != nullptr) objects_.push_back(o);
    if (o != nullptr && withMotion) {
      EXPECT_TRUE(ism2ObjBindMotion(o, 0, imageOf(motion_), nullptr, 0));
      EXPECT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
    }
    return o;
  }

  void release(IsmObject* o) {
    if (o->motions[0].motion.data != nullptr) ism2ObjUnbindMotion(o, 0, nullptr, nullptr);
    ism2ObjRelease(o);
    objects_.erase(std::find(objects_.begin(), objects_.end(), o));
  }

  void frame() {
    rec_.draws.clear();
    rec_.frontWrites.clear();
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  std::vector<uint32_t> passesOf(const IsmObject* o) const {
    std::vector<uint32_t> out;
    for (const DrawCall& d : rec_.draws)
      if (d.handle == o->runtime) out.push_back(d.pass);
    return out;
  }

  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
  Recorder rec_;
  Bytes model_, motion_;
  std::deque<Bytes> kept_;
  std::vector<IsmObject*> objects_;
};

TEST_F(IsmDrawTest, StartsCountEveryCallAndVisibilityChangesKeepTheCountersBalanced) {
  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDrawShadow(o, 0));
  EXPECT_EQ(ismPhasesModelCount(), 2) << "starting twice counts twice";
  EXPECT_EQ(ismPhasesShadowCasterCount(), 1);
  EXPECT_TRUE(ism2ObjIsDrawing(o));
  EXPECT_TRUE(ism2ObjIsDrawingShadow(o));

  const uint32_t all = kIsmPartDraw | kIsmPartShadow | kIsmPartEdge;
  ASSERT_TRUE(ism2ObjSetVisible(o, false, all));
  EXPECT_EQ(ismPhasesModelCount(), 1);
  EXPECT_EQ(ismPhasesShadowCasterCount(), 0);
  EXPECT_FALSE(ism2ObjIsDrawing(o));
  ASSERT_TRUE(ism2ObjSetVisible(o, false, all));
  EXPECT_EQ(ismPhasesModelCount(), 1) << "hiding what is hidden changes nothing";
  ASSERT_TRUE(ism2ObjSetVisible(o, true, all));
  ASSERT_TRUE(ism2ObjSetVisible(o, true, all));
  EXPECT_EQ(ismPhasesModelCount(), 2);
  EXPECT_EQ(ismPhasesShadowCasterCount(), 1);
  EXPECT_TRUE(ism2ObjIsDrawing(o));

  ASSERT_TRUE(ism2ObjStopDraw(o));
  ASSERT_TRUE(ism2ObjStopDraw(o));
  ASSERT_TRUE(ism2ObjStopDraw(o));
  EXPECT_EQ(ismPhasesModelCount(), 0) << "clamped at 0";
  EXPECT_FALSE(ism2ObjIsDrawing(o));
  EXPECT_FALSE(ism2ObjStartDraw(nullptr, 0, nullptr));
  EXPECT_FALSE(ism2ObjSetVisible(nullptr, true, all));
}

TEST_F(IsmDrawTest, ReleaseKillsTheTasksAndGivesBackOnlyWhatItsRunningTasksHold) {
  IsmObject* stays = make();
  IsmObject* goes = make();
  ASSERT_TRUE(ism2ObjStartDrawToon(stays, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDrawToon(goes, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDrawEdge(goes, 0));
  ASSERT_TRUE(ism2ObjStartDrawShadow(goes, 0));
  EXPECT_EQ(ismPhasesModelCount(), 3);
  PruvTask* tasks[] = {goes->anmOrderTask, goes->drawTask, goes->toonTask2, goes->edgeTask, goes->shadowTask};
  for (PruvTask* t : tasks) EXPECT_EQ(ism2ObjGetTaskState(t), 4);

  release(goes);
  EXPECT_EQ(ismPhasesModelCount(), 1) << "the other object is still drawn";
  EXPECT_EQ(ismPhasesShadowCasterCount(), 0);
  for (PruvTask* t : tasks) EXPECT_EQ(ism2ObjGetTaskState(t), 0);
  frames(12);  // the killed tasks never call back into the freed object (ASan)
  EXPECT_FALSE(passesOf(stays).empty());
}

TEST_F(IsmDrawTest, AToonObjectDrawsItsPassesAfterTheDelayAndAnObjectBelowTheAlphaLimitIsNeitherPosedNorDrawn) {
  IsmObject* shown = make(true);
  IsmObject* faint = make(true);
  ASSERT_TRUE(ism2ObjSetColor(faint, 1, 1, 1, 0.00005f));
  ASSERT_TRUE(ism2ObjStartDrawToon(shown, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDrawToon(faint, 0, nullptr));

  for (int i = 0; i < 9; ++i) {
    frame();
    EXPECT_TRUE(passesOf(shown).empty()) << "frame " << i << ": too early";
  }
  // From now on only the faint object's pose would move the frame slot.
  release(shown);
  for (int i = 0; i < 4; ++i) {
    ism2ObjPlayMotion(faint, 0, 1.0f, 0.0f);
    const int32_t slot = Ism2GetFrameSlot();
    frame();
    EXPECT_EQ(Ism2GetFrameSlot(), slot) << "not posed";
    EXPECT_TRUE(passesOf(faint).empty()) << "not drawn";
  }

  IsmObject* again = make(true);
  ASSERT_TRUE(ism2ObjStartDrawToon(again, 0, nullptr));
  frames(10);
  const int32_t slot = Ism2GetFrameSlot();
  ism2ObjPlayMotion(again, 0, 1.0f, 0.0f);
  frame();
  EXPECT_NE(Ism2GetFrameSlot(), slot) << "a visible object is posed";
  EXPECT_EQ(passesOf(again), (std::vector<uint32_t>{2, 3, 4})) << "toon, back faces, outline";
}

TEST_F(IsmDrawTest, InABattleFrameTheFifthHighlightedObjectIsDrawnDirectly) {
  static IsmDeferredToonList list{};
  list = IsmDeferredToonList{};
  IsmGameCoreHooks hooks = ism2GetGameCoreHooks();
  hooks.deferredToonList = [] { return &list; };
  ism2SetGameCoreHooks(hooks);
  std::vector<IsmObject*> five;
  for (int i = 0; i < 5; ++i) {
    five.push_back(make());
    ASSERT_TRUE(ism2ObjSetNoLod(five.back(), true));
    ASSERT_TRUE(ism2ObjSetPos(five.back(), static_cast<float>(i), 0, 0));
    ASSERT_TRUE(ism2ObjStartDrawToon(five.back(), 10, nullptr));
  }
  ASSERT_NE(ism2ObjCreateDrawToonTask(&list, -10), nullptr);
  frames(12);

  // One frame: the fifth draws in its own task, the four deferred ones after it in the list's.
  std::vector<CIsm2RuntimeDB*> order;
  for (const DrawCall& d : rec_.draws)
    if (d.pass == 2) order.push_back(d.handle);
  ASSERT_EQ(order.size(), 5u);
  EXPECT_EQ(order[0], five[4]->runtime);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i + 1], five[i]->runtime);
  EXPECT_EQ(list.count, 0) << "the list is emptied after its pass";
}

// The unit preview's off-screen pass (word 2) binds its target only while the pass runs: an object
// the battle would defer to its list is drawn in its own task, inside the picture.
TEST_F(IsmDrawTest, InTheOffScreenPassAnObjectIsNeverDeferredToTheList) {
  static IsmDeferredToonList list{};
  list = IsmDeferredToonList{};
  IsmGameCoreHooks hooks = ism2GetGameCoreHooks();
  hooks.deferredToonList = [] { return &list; };
  ism2SetGameCoreHooks(hooks);
  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjSetNoLod(o, true));
  ASSERT_TRUE(ism2ObjStartDrawToon(o, 10, nullptr));
  frames(12);
  for (const int32_t word : {0, 2}) {
    SCOPED_TRACE(word);
    list.count = 0;
    ism2SetRenderPassWord(word);
    frame();
    EXPECT_EQ(list.count, word == 2 ? 0 : 1);
    EXPECT_EQ(passesOf(o), word == 2 ? (std::vector<uint32_t>{2, 3, 4}) : std::vector<uint32_t>{});
  }
  ism2SetRenderPassWord(0);
  list.count = 0;
}

TEST_F(IsmDrawTest, RepeatRecordsDrawBelowFullAlphaWithoutDepthWritesAndSkipTheInvisible) {
  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjSetRepeatDrawCount(o, 3));
  struct Case {
    float alpha;
    float x;
  } cases[] = {{0.5f, 1.0f}, {0.0f, 2.0f}, {1.0f, 3.0f}};
  for (int i = 0; i < 3; ++i) {
    IsmRepeatDraw r{};
    r.scale[0] = r.scale[1] = r.scale[2] = 1.0f;
    r.position[0] = cases[i].x;
    r.color[0] = r.color[1] = r.color[2] = 1.0f;
    r.color[3] = cases[i].alpha;
    ASSERT_TRUE(ism2ObjSetRepeatDrawMatrix(o, i, &r));
  }
  ASSERT_TRUE(ism2ObjSetColor(o, 1, 1, 1, 0.8f));
  ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
  frame();
  frame();
  ASSERT_EQ(rec_.draws.size(), 2u) << "the record of alpha 0 is skipped";
  EXPECT_FLOAT_EQ(rec_.draws[0].worldX, 1.0f);
  EXPECT_FLOAT_EQ(rec_.draws[1].worldX, 3.0f);
  EXPECT_EQ(rec_.frontWrites, (std::vector<uint32_t>{0x100000, 0}));
  float r, g, b, a;
  o->runtime->GetColor(&r, &g, &b, &a);
  EXPECT_FLOAT_EQ(a, 0.8f) << "the instance colour is restored";
}

TEST_F(IsmDrawTest, HiddenAttachmentsAreNotDrawnAndUseNoAttachmentMatrix) {
  IsmObject* body = make();
  IsmObject* hidden = make();
  IsmObject* sword = make();
  ASSERT_TRUE(ism2ObjAttach(body, "j002", hidden, kIsmAttachHidden, nullptr));
  ASSERT_TRUE(ism2ObjAttach(body, "j001", sword, 0, nullptr));
  ASSERT_TRUE(ism2ObjStartDrawToon(body, 0, nullptr));
  frames(12);
  EXPECT_TRUE(passesOf(hidden).empty());
  ASSERT_EQ(passesOf(sword), (std::vector<uint32_t>{0}));
  const Matrix44* node = body->runtime->GetNodeWorldMatrix("j001");
  ASSERT_NE(node, nullptr);
  for (const DrawCall& d : rec_.draws) {
    if (d.handle == sword->runtime) {
      EXPECT_FLOAT_EQ(d.worldX, node->m[3][0]);
    }
  }
}

TEST_F(IsmDrawTest, TheDrawDelayCounterSaturatesInsteadOfWrapping) {
  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjStartDrawToon(o, 0, nullptr));
  o->drawDelay = INT_MAX - 1;
  frames(3);
  EXPECT_EQ(o->drawDelay, INT_MAX);
  EXPECT_EQ(passesOf(o), (std::vector<uint32_t>{2, 3, 4})) << "still drawn every frame";
}

TEST_F(IsmDrawTest, TheShadowDrawsOnlyWhileTheShadowPassIsOpen) {
  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjStartDrawShadow(o, 0));
  frames(12);
  EXPECT_TRUE(passesOf(o).empty());
  rec_.shadowOpen = true;
  frames(9);
  EXPECT_TRUE(passesOf(o).empty()) << "the delay counts open passes only";
  frame();
  EXPECT_EQ(passesOf(o), (std::vector<uint32_t>{1}));
}

// ---- Faces ------------------------------------------------------------------------------------------------

struct FakeFace {
  int updates = 0, draws = 0;
};
int gFacesLive = 0;

TEST_F(IsmDrawTest, AnOwnedFaceIsUpdatedAndPaintedEachFrameAndFreedWithTheObject) {
  IsmFaceOps ops;
  ops.create = [](const void*, size_t) -> void* {
    ++gFacesLive;
    return new FakeFace;
  };
  ops.release = [](void* f) {
    --gFacesLive;
    delete static_cast<FakeFace*>(f);
  };
  ops.update = [](void* f, float) { ++static_cast<FakeFace*>(f)->updates; };
  ops.draw = [](void* f) { ++static_cast<FakeFace*>(f)->draws; };
  // Both face tasks hang under the animation start for the test.
  ops.addStartTask = ism2GetGameCoreHooks().addIsmAnmStartTask;
  ops.addEndTask = ism2GetGameCoreHooks().addIsmAnmStartTask;
  ism2SetFaceOps(ops);

  IsmObject* o = make();
  ASSERT_TRUE(ism2ObjCreateFace(o, nullptr, 0, 0, 0));
  EXPECT_FALSE(ism2ObjCreateFace(o, nullptr, 0, 0, 0)) << "one face per object";
  EXPECT_EQ(gFacesLive, 1);
  frame();  // the tasks join
  auto* face = static_cast<FakeFace*>(ism2ObjGetFace(o));
  const int updates = face->updates, draws = face->draws;
  frames(2);
  EXPECT_EQ(face->updates, updates + 2);
  EXPECT_EQ(face->draws, draws + 2);
  PruvTask* update = o->faceUpdateTask;
  release(o);
  EXPECT_EQ(gFacesLive, 0);
  EXPECT_EQ(ism2ObjGetTaskState(update), 0);

  FakeFace borrowed;
  IsmObject* b = make();
  ASSERT_TRUE(ism2ObjSetFace(b, &borrowed, 0));
  release(b);  // not freed: the ASan build would report a bad delete
}

// ---- Body-joint effect --------------------------------------------------------------------------------------

TEST_F(IsmDrawTest, TheBodyEffectBindsTheFirstSkeletonSchemeTheModelFits) {
  static const char* const kScheme4[] = {"head",     "waist",    "chest",  "L_armup", "L_armdown", "L_hand",
                                         "R_armup",  "R_armdown", "R_hand", "L_leg01", "L_leg02",   "L_foot",
                                         "L_toe",    "R_leg01",  "R_leg02", "R_foot",  "R_toe"};
  qvtools::Ism2Document doc = qvtools::ism2RigModel(qv::Endian::Little, 17);
  ASSERT_GE(doc.nodes.size(), 17u);
  for (int i = 0; i < 17; ++i) doc.nodes[i].name = kScheme4[i];
  Bytes body = ism2test::prepared(doc);
  ASSERT_FALSE(body.empty());

  IsmBodyFx fx;
  IsmObject* plain = make();
  ASSERT_TRUE(ism2ObjSetBodyFx(plain, &fx));
  EXPECT_EQ(fx.scheme, -1) << "j000... fits no scheme";

  IsmObject* o = ism2ObjCreate(imageOf(body), 0, 0, false, false);
  ASSERT_NE(o, nullptr);
  objects_.push_back(o);
  ASSERT_TRUE(ism2ObjSetBodyFx(o, &fx));
  EXPECT_EQ(fx.scheme, 3);
  EXPECT_STREQ(fx.joints[9].name, "L_leg01");
  EXPECT_FLOAT_EQ(fx.joints[4].size, 0.3f);

  ASSERT_TRUE(ism2ObjSetBodyFxFade(o, true, false));
  ASSERT_TRUE(ism2ObjStartDrawToon(o, 0, nullptr));
  frame();  // the tasks join
  const float start = o->bodyFxLevel;
  frames(3);
  EXPECT_NEAR(o->bodyFxLevel - start, 0.5f, 1e-5f) << "about 6 frames to full";
  frames(6);
  EXPECT_FLOAT_EQ(o->bodyFxLevel, 1.0f);
  EXPECT_EQ(fx.particleCount, 112);
  ASSERT_TRUE(ism2ObjSetBodyFxFade(o, false, true));
  EXPECT_FLOAT_EQ(o->bodyFxLevel, 0.0f);
  ASSERT_TRUE(ism2ObjSetBodyFx(o, nullptr));
}

// ---- Module --------------------------------------------------------------------------------------------------

int gScriptInits = 0, gScriptTerms = 0;

TEST_F(IsmDrawTest, SystemSetUpResetsTheSharedStateAndRunsTheScriptModule) {
  ism2ObjSetScriptModule([] { return ++gScriptInits > 0; }, [] { ++gScriptTerms; });
  const float power[3] = {9, 9, 9};
  ism2SetRimParams(power, power);
  ism2SetAnimSpeedScale(0.25f);
  ism2SetCulling(false);
  ism2ObjSystemInit();  // no GL here: the renderer may refuse, the rest is set up all the same
  float p[3], c[3];
  ism2GetRimParams(p, c);
  EXPECT_FLOAT_EQ(p[0], 0.7f);
  EXPECT_FLOAT_EQ(p[1], 2.0f);
  EXPECT_FLOAT_EQ(c[2], 1.0f);
  EXPECT_FLOAT_EQ(ism2GetAnimSpeedScale(), 1.0f);
  EXPECT_TRUE(ism2GetCulling());
  EXPECT_TRUE(ism2ObjSystemTerm());
  EXPECT_EQ(gScriptInits, 1);
  EXPECT_EQ(gScriptTerms, 1);
  ism2ObjSetScriptModule(nullptr, nullptr);
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(16));
}

// A model of bare nodes (no geometry, no skin), as a scene's curve model is: its motion still poses
// it, so the animated translation game code reads walks along the curve instead of staying at rest.
TEST_F(IsmDrawTest, AModelWithoutSkinIsPosedByItsMotionWhileNotDrawn) {
  qvtools::Ism2Document doc;
  doc.name = "curves";
  qvtools::Ism2WNode root;
  root.name = "root";
  root.transformLists = {{qvtools::ism2Translation(0, 0, 0)}};
  qvtools::Ism2WNode walker;
  walker.name = "walker";
  walker.parent = 0;
  walker.transformLists = {{qvtools::ism2Translation(0, 0, 0), qvtools::ism2Scale(1, 1, 1)}};
  root.children = {1};
  doc.nodes = {root, walker};
  qvtools::Ism2Document walk;
  walk.name = "walk";
  qvtools::Ism2WAnimation a;
  a.end = 120;
  a.rate = 1;
  // Rows of (frame, x0, x1, y0, y1, z0, z1): from x 4 to x 6 over 90 frames.
  a.channels.push_back({"walker", {rttest::floatCurve(1, 1, 3, 7, {0, 4, 6, 0, 0, 1, 1, 90, 6, 6, 0, 0, 1, 1})}});
  walk.animation = a;
  // Kept by the fixture: the object refers to its files until the tear-down releases it.
  Bytes& model = kept_.emplace_back(ism2test::prepared(doc));
  Bytes& motion = kept_.emplace_back(ism2test::prepared(walk));
  ASSERT_FALSE(model.empty());
  ASSERT_FALSE(motion.empty());

  IsmObject* o = ism2ObjCreate(imageOf(model), 1, 0, false, false);
  ASSERT_NE(o, nullptr);
  objects_.push_back(o);
  ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
  ism2ObjStopDraw(o);  // animated, never drawn
  frames(2);
  ASSERT_TRUE(ism2ObjBindMotion(o, 0, imageOf(motion), nullptr, 0));
  ASSERT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
  float t[3] = {0, 0, 0}, r[3] = {0, 0, 0}, s[3] = {0, 0, 0};
  frames(40);
  ASSERT_TRUE(ism2ObjGetNodeAnimPose(o, "walker", t, r, s));
  const float first = t[0];
  EXPECT_GT(first, 4.01f) << "left its rest pose";
  EXPECT_LT(first, 6.0f);
  EXPECT_NEAR(t[2], 1.0f, 1e-5f);
  EXPECT_NEAR(s[0], 1.0f, 1e-5f);
  frames(40);
  ASSERT_TRUE(ism2ObjGetNodeAnimPose(o, "walker", t, r, s));
  EXPECT_GT(t[0], first) << "still walking";
  EXPECT_LE(t[0], 6.0f);
  EXPECT_EQ(rec_.draws.size(), 0u);
}

// The sample units' bodies are skinned to their rig, and the rig's bind pose is its rest pose: with no
// motion every joint's skinning matrix is the identity, so a body stands as it was painted. Its motions
// move the limbs: in the walk a hero's knees pass each other, in the field swing the weapon in its hand
// sweeps round, and a creature's walk hops its body up and down.
TEST_F(IsmDrawTest, TheSampleBodiesStandAsPaintedAtRestAndTheirMotionsMoveTheirLimbs) {
  std::map<std::string, Bytes> files;
  qvtools::writeSampleUnitAssets([&](const std::string& path, const Bytes& bytes, const std::string&) { files[path] = bytes; });
  const auto motionOf = [&](const std::string& path) -> Bytes& {
    Cl3Image cl3;
    EXPECT_TRUE(cl3Open(cl3, files[path].data(), files[path].size())) << path;
    Bytes& motion = kept_.emplace_back(cl3GetFileData(cl3, 0), cl3GetFileData(cl3, 0) + cl3GetFileSize(cl3, 0));
    EXPECT_TRUE(ism2FilePrepare(motion.data(), motion.size())) << path;
    return motion;
  };
  const auto bodyOf = [&](const std::string& path) -> IsmObject* {
    Bytes& body = kept_.emplace_back(files[path]);
    EXPECT_TRUE(ism2FilePrepare(body.data(), body.size())) << path;
    IsmObject* o = ism2ObjCreate(imageOf(body), 1, 0, false, false);
    EXPECT_NE(o, nullptr) << path;
    if (o == nullptr) return nullptr;
    objects_.push_back(o);
    EXPECT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
    ism2ObjStopDraw(o);
    frames(2);
    return o;
  };
  const auto at = [](const IsmObject* o, const char* node) {
    std::array<float, 3> p{};
    EXPECT_NE(ism2ObjGetNodeWorldPos(o, node, &p[0], &p[1], &p[2], nullptr, nullptr, nullptr), nullptr) << node;
    return p;
  };
  // Walks `frames` frames of the motion, handing each to `look`.
  const auto play = [&](IsmObject* o, Bytes& motion, int count, const std::function<void()>& look) {
    ASSERT_TRUE(ism2ObjBindMotion(o, 0, imageOf(motion), nullptr, 0));
    ASSERT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
    for (int f = 0; f < count; ++f) {
      frame();
      look();
    }
  };

  for (const char* path : {"MODEL/CHARA/001/002.ism2", "MODEL/CHARA/101/002.ism2"}) {
    SCOPED_TRACE(path);
    IsmObject* o = bodyOf(path);
    ASSERT_NE(o, nullptr);
    ISM2RUNTIME* r = o->runtime->instance;
    ASSERT_GT(ism2RtGetGeometryCount(r), 0u);
    const ISM2RUNTIMEGEOMETRY* geometry = ism2RtGetGeometry(r, 0);
    EXPECT_NE(geometry->ptVertexStream_->secondCopy, nullptr) << "a skin-weight stream";
    const ISM2RUNTIMEJOINT* j = geometry->joints;
    ASSERT_NE(j, nullptr);
    ASSERT_NE(j->transposedBind, nullptr);
    int joints = 0;
    for (uint32_t k = 0; k < j->nodeCount; ++k) {
      if (j->pptJointTransform_[0][k].kind != kIsm2KindNodeAlt) continue;
      Matrix44 skin;
      j->transposedBind[k].Multiply(&skin, j->pfNodeMatrix_[k]);
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(skin.m[row][col], row == col ? 1.0f : 0.0f, 1e-5f) << "joint " << k;
      ++joints;
    }
    EXPECT_EQ(joints, 12);
    release(o);
  }

  IsmObject* hero = bodyOf("MODEL/CHARA/001/002.ism2");
  ASSERT_NE(hero, nullptr);
  float ahead = 0.0f, behind = 0.0f;
  // The test's frames step the motions by less than one of their frames each: a whole step takes more.
  play(hero, motionOf("MODEL/CHARA/001/MOTION/002.cl3"), 40, [&] {
    const float apart = at(hero, "R_leg_02")[2] - at(hero, "L_leg_02")[2];
    ahead = std::max(ahead, apart);
    behind = std::min(behind, apart);
  });
  EXPECT_GT(ahead, 0.05f) << "the right knee ahead of the left in the walk";
  EXPECT_LT(behind, -0.05f) << "and behind it half a stride later";
  ism2ObjUnbindMotion(hero, 0, nullptr, nullptr);
  const std::array<float, 3> held = at(hero, "R_weapon");
  float swept = 0.0f;
  play(hero, motionOf("MODEL/CHARA/001/MOTION/008.cl3"), 30, [&] {
    const std::array<float, 3> now = at(hero, "R_weapon");
    swept = std::max(swept, std::hypot(now[0] - held[0], now[1] - held[1], now[2] - held[2]));
  });
  EXPECT_GT(swept, 0.1f) << "the weapon's hand in the field swing";

  IsmObject* slime = bodyOf("MODEL/CHARA/101/002.ism2");
  ASSERT_NE(slime, nullptr);
  float low = 1e9f, high = -1e9f;
  play(slime, motionOf("MODEL/CHARA/101/MOTION/002.cl3"), 40, [&] {
    low = std::min(low, at(slime, "head")[1]);
    high = std::max(high, at(slime, "head")[1]);
  });
  EXPECT_GT(high - low, 0.04f) << "the slime hops as it walks";
}

// A body's surface bends at its joints and nowhere else: through the skill swing of every hero, no
// edge of its triangles grows far past its length at rest (the figure stands 1 high; the left arm's
// soft blend into the tunic stretches a fifth of that). A corner bound to a limb whose part it does not
// belong to, as the tunic's hem beside the sword hand was, or a triangle with corners on both the
// staff hero 3 holds and the tunic it touches, draws a sliver across the figure as the limb swings away.
TEST_F(IsmDrawTest, EverySampleHeroBodyKeepsItsTrianglesWholeThroughTheSwing) {
  std::map<std::string, Bytes> files;
  qvtools::writeSampleUnitAssets([&](const std::string& path, const Bytes& bytes, const std::string&) {
    if (path.ends_with("/002.ism2")) files[path] = bytes;
  });
  Bytes& swing = kept_.emplace_back(qvtools::writeIsm2(qvtools::sampleMotionDocument(qvtools::SampleMotion::Swing, false)));
  ASSERT_TRUE(ism2FilePrepare(swing.data(), swing.size()));
  for (const char* unit : {"001", "002", "003", "004", "012"}) {
    SCOPED_TRACE(unit);
    Bytes& body = kept_.emplace_back(files[std::string("MODEL/CHARA/") + unit + "/002.ism2"]);
    ASSERT_TRUE(ism2FilePrepare(body.data(), body.size()));
    IsmObject* o = ism2ObjCreate(imageOf(body), 1, 0, false, false);
    ASSERT_NE(o, nullptr);
    objects_.push_back(o);
    ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
    frames(2);
    const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(o->runtime->instance, 0);
    ASSERT_NE(g, nullptr);
    const ISM2RUNTIMEVERTEXSTREAM* vs = g->ptVertexStream_;
    const ISM2RUNTIMEJOINT* j = g->joints != nullptr ? g->joints : o->runtime->instance->joints;
    ASSERT_TRUE(vs != nullptr && vs->vertexCopy != nullptr && vs->secondCopy != nullptr && j != nullptr);
    const ISM2RUNTIMESHAPE& shape = g->ptShapes_[0];
    ASSERT_TRUE(shape.indexCopy != nullptr && shape.indexSize == 2);
    const auto* indices = static_cast<const uint16_t*>(shape.indexCopy);
    const uint32_t vertices = vs->vertexBytes / 32;
    // A vertex as the skinned programs place it (the world is the identity): its position by the blend
    // of its joints' matrices, the first alone when the second weight is zero.
    const auto place = [&](uint32_t v, const Matrix44* palette, float out[3]) {
      float p[3], w[4];
      std::memcpy(p, vs->vertexCopy + 32ull * v, sizeof p);
      const uint8_t* skin = vs->secondCopy + 32ull * v;
      std::memcpy(w, skin + 4, sizeof w);
      if (palette == nullptr) {
        std::copy(p, p + 3, out);
        return;
      }
      out[0] = out[1] = out[2] = 0.0f;
      for (int k = 0; k < 4 && (k == 0 || w[k] != 0.0f); ++k) {
        const float weight = w[1] == 0.0f ? 1.0f : w[k];
        const Matrix44& m = palette[skin[k]];
        for (int c = 0; c < 3; ++c) out[c] += weight * (p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c]);
      }
    };
    std::vector<float> rest(3ull * vertices), posed(3ull * vertices);
    for (uint32_t v = 0; v < vertices; ++v) place(v, nullptr, &rest[3ull * v]);
    const auto length = [](const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); };
    float worst = 0.0f;
    std::string where;
    ASSERT_TRUE(ism2ObjBindMotion(o, 0, imageOf(swing), nullptr, 0));
    ASSERT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
    for (int f = 0; f < 40; ++f) {
      frame();
      const Matrix44* palette = j->palette[Ism2GetFrameSlot()];
      for (uint32_t v = 0; v < vertices; ++v) place(v, palette, &posed[3ull * v]);
      for (uint32_t t = 0; t + 2 < shape.indexCount; t += 3)
        for (int e = 0; e < 3; ++e) {
          const uint32_t a = indices[t + e], b = indices[t + (e + 1) % 3];
          const float grown = length(&posed[3ull * a], &posed[3ull * b]) - length(&rest[3ull * a], &rest[3ull * b]);
          if (grown <= worst) continue;
          worst = grown;
          // The edge's ends as texels of the 64-texel picture the body is cut from.
          where = "frame " + std::to_string(f) + ", texels (" + std::to_string(std::lround((rest[3ull * a] + 0.5f) * 64)) + ", " +
                  std::to_string(std::lround((1.0f - rest[3ull * a + 1]) * 64)) + ") to (" +
                  std::to_string(std::lround((rest[3ull * b] + 0.5f) * 64)) + ", " +
                  std::to_string(std::lround((1.0f - rest[3ull * b + 1]) * 64)) + ")";
        }
    }
    ASSERT_TRUE(ism2ObjUnbindMotion(o, 0, nullptr, nullptr));
    EXPECT_LT(worst, 0.25f) << "an edge grows by " << worst << " at " << where;
    release(o);
  }
}

// The game speed reaches model animation through the model system's own start-up registration, as
// in the program: at half speed a model's pose after 2n frames is its pose after n at full speed.
TEST_F(IsmDrawTest, AtHalfTheGameSpeedAModelTakesTwiceTheFramesToReachAPose) {
  ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 1 << 20, 256), 0);
  modelRegisterSteps();
  ASSERT_TRUE(speedWorkCreate(1.0f));
  frames(2);  // the speed task joins the pass
  // The object's tasks join before its motion starts, so every frame counted steps it once.
  auto poseAfter = [&](float speed, int count) {
    speedWorkSetTarget(speed);
    frame();  // the new factor is pushed on the task's next frame
    IsmObject* o = make(false);
    EXPECT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
    frames(2);
    EXPECT_TRUE(ism2ObjBindMotion(o, 0, imageOf(motion_), nullptr, 0));
    EXPECT_TRUE(ism2ObjPlayMotion(o, 0, 1.0f, 0.0f));
    frames(count);
    float r[3] = {0, 0, 0};
    EXPECT_TRUE(ism2ObjGetNodeAnimRot(o, "j001", r));
    release(o);
    return std::vector<float>(r, r + 3);
  };
  constexpr int kFrames = 12;
  const std::vector<float> fullN = poseAfter(1.0f, kFrames), full2N = poseAfter(1.0f, 2 * kFrames);
  ASSERT_GT(std::abs(full2N[0] - fullN[0]) + std::abs(full2N[2] - fullN[2]), 0.01f) << "the motion moves";
  const std::vector<float> half2N = poseAfter(0.5f, 2 * kFrames);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(half2N[i], fullN[i], 1e-3f) << i;

  speedWorkDestroy();
  speedWorkSetConsumer(SpeedConsumer::AnimSpeedScale, nullptr);
  ism2SetAnimSpeedScale(1.0f);
  sysResetSteps();
  frame();
  mlMemory::Release();
}

}  // namespace
