// The battle's script control and command set: scene mode on a running battle whose control script
// is the test's own, the commands through a script's argument arrays, and the tables they use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BattleRunKit.h"
#include "FakeFileManager.h"
#include "../../model/runtime/RuntimeSupport.h"
#include "FakeRandom.h"
#include "FakeScriptVm.h"
#include "LogCapture.h"
#include "BattleTestKit.h"
#include "RpgTestWorld.h"
#include "Stcm2Assembler.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTurn.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "Ism2Writer.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "model/render/Ism2Draw.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/host/ScriptHost.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Vm.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace bstest {

// The control script: each thread counts the frames it runs and reads its actor's motion through
// the running thread's key (-1).
const char* const kControlScript = R"(
.export mainCamera mainCamera
.export main main
.export nCharacterLoadOrder nCharacterLoadOrder
.export nCameraLoadOrder nCameraLoadOrder
.export actorMotion actorMotion
.export cameraMotion cameraMotion
.export actorRuns actorRuns
.data nCharacterLoadOrder int = 0
.data nCameraLoadOrder int = 0
.data actorMotion int = -7
.data cameraMotion int = -7
.data actorRuns int = 0
.data self int = -1
mainCamera:
    cmd 2616 self, cameraMotion
    yield
    jump @mainCamera
main:
    addto actorRuns, 1
    cmd 2616 self, actorMotion
    yield
    jump @main
)";

std::vector<uint8_t> g_controlBytes;

// The real control, on the test's script when the archive has none.
PruvTask* controlCreate(BattleWork* w, PruvTask** slot) {
  PruvTask* t = rbScriptControlCreate(w, slot);
  RbScriptControlWork* c = rbScriptGetControl();
  if (c != nullptr && c->script == nullptr && !g_controlBytes.empty())
    c->script = stcm2LoaderLoadFromMemory(g_controlBytes.data(), static_cast<uint32_t>(g_controlBytes.size()), 0, 3);
  return t;
}

class BattleScript : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    db->player(1);
    db->monster(101);
    qvtest::FakeModelSpec heroSpec;
    heroSpec.nodes["R_hand"].position = {0.5f, 2.0f, -1.0f};
    heroSpec.nodes["AttackPointT01"].position = {0.25f, 1.5f, 0.75f};
    models->addModel("/MODEL/CHARA/001/002.ism2", heroSpec);
    models->addModel("/MODEL/CHARA/101/002.ism2", qvtest::FakeModelSpec{});
    bindDb();
    JsInitConfig config;
    config.workCount = 64;
    config.subWorkCount = 64;
    ASSERT_TRUE(JS_Init(config));
    ASSERT_TRUE(stcm2LoaderInit(8, 0, 0, 1));
    ASSERT_TRUE(gameCoreSetup());
    ScrEff_Init();
    ScrEff_SetFrameRate(60.0f);
    ScreenFade_Create();
    db->addMember(1, 0);
    battleRegister();
    rbScriptRegisterCommands();
    ASSERT_NE(stcm2HostGetVm(stcm2HostGet())->handlers[2912], nullptr);
    parts = rbMainGetParts();
    // No turns: nothing but the test switches scene mode.
    for (int32_t i : {kRbTaskBattleStart, kRbTaskTurnManager}) parts.create[i] = qvtest::battleKitFakeCreate;
    std::string why;
    ASSERT_TRUE(qvtools::stcm2Assemble(kControlScript, g_controlBytes, why)) << why;
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& l : log.lines()) std::printf("  log: %s\n", l.c_str());
    }
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    rbMainSetParts(BattleParts{});
    gameCoreTerminate();
    ScrEff_Term();
    stcm2LoaderTerm();
    JS_Term();
    g_controlBytes.clear();
    RpgTestWorld::TearDown();
  }
  void step() {
    frame();
    models->completeAll();
    stcm2LoaderCollect();
    JS_FrameBegin(1);
  }
  bool runBattle() {
    rbMainSetParts(parts);
    if (!rpgCoreStartBattle(1, 1, &encounter, 0, false)) return false;
    for (int32_t i = 0; i < 300; ++i) {
      if (rbMainGetWork() != nullptr && rbMainGetWork()->state == kRbMainRun) return true;
      step();
    }
    return false;
  }
  Stcm2LoaderSlot* slot() { return rbScriptGetSlot(); }
  int32_t global(const char* name) {
    int32_t v = 0;
    if (const void* p = stcm2LoaderFindGlobal(slot(), name)) std::memcpy(&v, p, 4);
    return v;
  }
  uint32_t threadVar(int32_t thread) {
    const uint32_t* p = stcm2LoaderGetThreadVar(slot(), thread, 0);
    return p != nullptr ? *p : 0xFFFFFFFFu;
  }
  RbCharaWork* partyActor() {
    for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i) {
      if (rbCharaIsParty(a)) return a;
    }
    return nullptr;
  }

  BattleParts parts;
  BattleParam encounter = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

TEST_F(BattleScript, TheControlStartsItsCameraThreadAndScenesRunTheWorksOnlyWhileOn) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbScriptControlWork* c = rbScriptGetControl();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(slot(), nullptr);
  EXPECT_EQ(c->state, 1);
  EXPECT_NE(c->cameraThread, -1);
  EXPECT_EQ(global("nCharacterLoadOrder"), 5);
  EXPECT_EQ(global("nCameraLoadOrder"), 10);
  EXPECT_FALSE(rbScriptIsSceneMode());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(hero->scriptThread, -1) << "a ready actor starts its main thread";

  // Outside scene mode the works are held; a refresh releases them for exactly one frame.
  auto released = [&] {
    const JsWork* w = JS_GetWork(hero->scriptThread);
    return w != nullptr && (w->state & static_cast<int32_t>(kJsFlagUpdate)) != 0;
  };
  int32_t frames = 0;
  for (int i = 0; i < 3; ++i, step()) frames += released() ? 1 : 0;
  EXPECT_EQ(frames, 0);
  rbScriptRequestRefresh();
  for (int i = 0; i < 5; ++i) {
    step();
    frames += released() ? 1 : 0;
  }
  EXPECT_EQ(frames, 1) << "a refresh lets the works run for exactly one frame";
  const int32_t runs = global("actorRuns");

  // Actor key -1 names the running thread's actor; the camera thread is nobody's.
  hero->actor.motion = 33;
  rbScriptSetSceneMode(true);
  ASSERT_TRUE(rbScriptIsSceneMode());
  EXPECT_EQ(threadVar(c->cameraThread), 1u);
  EXPECT_EQ(threadVar(hero->scriptThread), 1u);
  step();
  EXPECT_EQ(global("actorMotion"), 33);
  EXPECT_EQ(global("cameraMotion"), -7);
  EXPECT_GT(global("actorRuns"), runs);
  EXPECT_TRUE(released());

  // A second entry does nothing; the script camera pokes the camera thread every frame.
  stcm2LoaderSetThreadVarInt(slot(), c->cameraThread, 0, 0);
  rbScriptSetSceneMode(true);
  EXPECT_EQ(threadVar(c->cameraThread), 0u);
  rbScriptSetCameraMode(true);
  for (int i = 0; i < 3; ++i) {
    stcm2LoaderSetThreadVarInt(slot(), c->cameraThread, 0, 0);
    step();
    EXPECT_EQ(threadVar(c->cameraThread), 1u) << "frame " << i << " flags " << c->flags;
  }
  rbScriptSetSceneMode(false);
  EXPECT_FALSE(rbScriptIsCameraMode()) << "leaving scene mode ends the script camera";
  EXPECT_FALSE(released());
}

// The control script comes in from the archive after the actors' models: the actors wait for it,
// then each runs a thread of its own, so effect scripts, which name units by thread, tell them apart.
TEST_F(BattleScript, ActorsReadyBeforeTheControlScriptWaitForItAndEachGetsAThreadOfItsOwn) {
  // The loader takes a bare script as well as a container.
  qvtest::FakeFileManager files;
  files.addFile(1, "/BATTLE/PARTS/SControl/main.CL3", g_controlBytes);
  parts.create[kRbTaskScriptControl] = rbScriptControlCreate;
  encounter = qvtest::makeEncounter({{101, 1, 1, 0}, {101, 1, 1, 0}});
  rbMainSetParts(parts);
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &encounter, 0, false));
  for (int32_t i = 0; i < 60; ++i) step();
  int32_t actors = 0;
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i, ++actors) {
    EXPECT_EQ(a->flags & kRbCharaReady, 0u) << "actor " << i << " is ready without the script";
    EXPECT_EQ(a->scriptThread, -1);
  }
  ASSERT_EQ(actors, 3);
  for (int32_t i = 0; i < 300 && (rbMainGetWork() == nullptr || rbMainGetWork()->state != kRbMainRun); ++i) {
    files.completeAll();
    step();
  }
  ASSERT_NE(slot(), nullptr);
  std::vector<int32_t> threads;
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i) {
    EXPECT_NE(a->flags & kRbCharaReady, 0u) << "actor " << i;
    EXPECT_NE(a->scriptThread, -1) << "actor " << i;
    EXPECT_EQ(std::count(threads.begin(), threads.end(), a->scriptThread), 0) << "actor " << i << " shares a thread";
    threads.push_back(a->scriptThread);
  }
}

TEST_F(BattleScript, WithoutAControlScriptTheBattleRunsAndSceneModeStaysOff) {
  ASSERT_TRUE(runBattle());
  EXPECT_EQ(slot(), nullptr);
  rbScriptSetSceneMode(true);
  EXPECT_FALSE(rbScriptIsSceneMode());
}

// Effects of a skill without script (attack kind 9) take the 16 effect slots; a released effect whose
// script never ends is cut off 300 frames after it finished.
TEST_F(BattleScript, SixteenSkillEffectsAtMostAndANeverEndingScriptIsCutOff) {
  ASSERT_TRUE(runBattle());
  const stSkill special = qvtest::makeSkill({.kind = 9, .id = 7});
  for (int32_t i = 1; i <= kRbSkillEffectCount; ++i) ASSERT_EQ(rbSkillEffectCreate(&special, nullptr), i);
  EXPECT_EQ(rbSkillEffectCreate(&special, nullptr), 0) << "every slot is taken";
  EXPECT_FALSE(rbSkillEffectHasScript(1));
  for (int32_t i = 1; i <= kRbSkillEffectCount; ++i) rbSkillEffectKill(i);
  step();
  ASSERT_EQ(rbSkillEffectGetWork(1), nullptr);

  // No "EndFlag": the script counts as done at once, but its thread runs on.
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(qvtools::stcm2Assemble(".export main main\nmain:\n    yield\n    jump @main\n", bytes, why)) << why;
  const int32_t fx = rbSkillEffectCreate(&special, nullptr);
  ASSERT_EQ(fx, 1);
  RbSkillEffectWork* w = rbSkillEffectGetWork(fx);
  w->script = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 3);
  w->state = kRbFxLoading;
  for (int i = 0; i < 10 && w->state == kRbFxLoading; ++i) step();
  ASSERT_EQ(w->state, kRbFxSettled);
  ASSERT_TRUE(rbSkillEffectPlay(fx, nullptr));
  step();
  step();
  ASSERT_TRUE(rbSkillEffectIsFinished(fx));
  rbSkillEffectRelease(fx);
  for (int i = 0; i < 280; ++i) step();
  EXPECT_NE(rbSkillEffectGetWork(fx), nullptr) << "still waiting for its script";
  for (int i = 0; i < 40; ++i) step();
  EXPECT_EQ(rbSkillEffectGetWork(fx), nullptr) << "cut off";
}

// Before an effect script plays: its end flag down, the control's camera thread named, the shooter and
// hit lists emptied and every actor present listed once.
TEST_F(BattleScript, AnEffectScriptIsResetWithTheControlsCameraAndEveryActorPresent) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  const RbScriptControlWork* c = rbScriptGetControl();
  ASSERT_TRUE(c != nullptr && c->cameraThread != -1);
  static std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(qvtools::stcm2Assemble(
      ".export EndFlag EndFlag\n.export CameraID CameraID\n.export HitUnit HitUnit\n.export HitUnitX HitUnitX\n"
      ".export AllUnit AllUnit\n.export AllUnitX AllUnitX\n.data EndFlag int = 1\n.data CameraID int = -5\n"
      ".data HitUnit int = 2\n.data HitUnitX int = 7, 8, 0, 0\n.data AllUnit int = 3\n"
      ".data AllUnitX int = 9, 9, 9, 9, 9, 9, 9, 9\n.export main main\nmain:\n    return\n",
      bytes, why))
      << why;
  Stcm2LoaderSlot* fx = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 3);
  for (int i = 0; i < 10 && !stcm2LoaderIsSettled(fx); ++i) step();
  ASSERT_TRUE(stcm2LoaderIsSettled(fx));
  rbFxReset(fx);
  auto at = [&](const char* name, int32_t i) {
    int32_t v = 0;
    if (const auto* p = static_cast<const uint8_t*>(stcm2LoaderFindGlobal(fx, name))) std::memcpy(&v, p + 4 * i, 4);
    return v;
  };
  EXPECT_EQ(at("EndFlag", 0), 0);
  EXPECT_EQ(at("CameraID", 0), c->cameraThread);
  EXPECT_EQ(at("HitUnit", 0), 0);
  ASSERT_EQ(at("AllUnit", 0), rbCharaCount());
  for (int32_t n = 0; n < rbCharaCount(); ++n) EXPECT_EQ(at("AllUnitX", n), rbCharaGetByIndex(n)->scriptThread) << n;
  stcm2LoaderRelease(fx);
}

// ---- Commands through a script's argument arrays ----

class BattleCommands : public BattleScript {
 protected:
  bool run(const std::string& body, const std::string& data) {
    std::string error;
    // Float values come from data: immediates are integers.
    std::string src = data +
                      ".data f0 float = 0\n.data f05 float = 0.5\n.data f1 float = 1\n.data f4 float = 4\n"
                      ".data f9 float = 9\n.data f10 float = 10\n.data m1 int = -1\n"
                      ".export main main\nmain:\n" + body + "    return\n";
    if (!vm.load(src, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    if (vm.start("main") < 0) return false;
    vm.step(1);
    return true;
  }
  float f(const char* name) { return vm.globalFloat(name); }
  qvtest::FakeScriptVm vm;
};

TEST_F(BattleCommands, PoseAndCameraCommandsAreInertOutsideSceneMode) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  gameCoreSetCameraDistance(6.0f);
  char body[512];
  std::snprintf(body, sizeof body,
                "    cmd 2501 %d, px, py, pz\n    cmd 2505 %d, f4, f0, f4\n    cmd 2513 dist\n"
                "    cmd 2518 f9\n",
                hero->scriptThread, hero->scriptThread);
  const std::string data =
      ".data px float = -1\n.data py float = -1\n.data pz float = -1\n.data dist float = -1\n"
      ".export px px\n.export dist dist\n";
  float x0, y0, z0;
  rpgUnitGetPosition(hero->actor.unit, &x0, &y0, &z0);
  ASSERT_TRUE(run(body, data));
  EXPECT_EQ(f("px"), -1.0f);
  EXPECT_EQ(f("dist"), -1.0f);
  EXPECT_EQ(gameCoreGetCameraDistance(), 6.0f);
  float x1, y1, z1;
  rpgUnitGetPosition(hero->actor.unit, &x1, &y1, &z1);
  EXPECT_EQ(x1, x0);

  rbScriptSetSceneMode(true);
  ASSERT_TRUE(run(body, data));
  EXPECT_NE(f("px"), -1.0f);
  EXPECT_EQ(f("dist"), 6.0f);
  EXPECT_EQ(gameCoreGetCameraDistance(), 9.0f);
  rpgUnitGetPosition(hero->actor.unit, &x1, &y1, &z1);
  EXPECT_NEAR(x1, 4.0f, 1e-4f);
}

TEST_F(BattleCommands, PostEffectsLightsFadeSpeedAndMissingArguments) {
  ASSERT_TRUE(runBattle());
  gameCoreSetLightDirection(0.0f, -1.0f, 0.0f);
  const std::string data =
      ".data on int = 7\n.data b1 float = 0\n.data b2 float = 0\n.data b3 float = 0\n.data b4 float = 0\n"
      ".data b5 float = 0\n.export on on\n.export b1 b1\n.export b3 b3\n.export b5 b5\n";
  ASSERT_TRUE(run("    cmd 2718 1, f0, f0, f0, f0, f0\n    cmd 2713 on, b1, b2, b3, b4, b5\n"
                  "    cmd 2726 f0, f0, f0\n    cmd 2735 9, 5, f1, f0, f0, f1, 30\n"
                  "    cmd 2912 f05\n    cmd 2713\n",
                  data));
  EXPECT_EQ(vm.global("on"), 1);
  EXPECT_NEAR(f("b1"), 0.2f, 1e-6f);
  EXPECT_NEAR(f("b3"), 0.1f, 1e-6f);
  EXPECT_NEAR(f("b5"), 0.1f, 1e-6f);
  float x, y, z;
  gameCoreGetLightDirection(&x, &y, &z);
  EXPECT_EQ(y, -1.0f) << "a zero direction keeps the light's";
  EXPECT_TRUE(ScreenFade_IsFading());
  EXPECT_EQ(ScreenFade_GetTargetRed(), 1.0f);
  frame();
  EXPECT_EQ(speedWorkGetFactor(), 0.5f);
}

TEST_F(BattleCommands, ScreenEffectSlotsRefuseWhenFullAndIgnoreReleasedSlots) {
  ASSERT_TRUE(runBattle());
  // The entry blur holds slots 0 and 1.
  const std::string data =
      ".data s0 int = 9\n.data s1 int = 9\n.data s2 int = 9\n.export s0 s0\n.export s1 s1\n.export s2 s2\n";
  ASSERT_TRUE(run("    cmd 2801 s0\n    cmd 2811 s1\n    cmd 2821 s2\n", data));
  EXPECT_EQ(vm.global("s0"), 2);
  EXPECT_EQ(vm.global("s1"), 3);
  EXPECT_EQ(vm.global("s2"), -1) << "a fifth effect has no slot";
  PruvTask* kept = rbScreenEffectGet(3);
  ASSERT_NE(kept, nullptr);
  ASSERT_TRUE(run("    cmd 2893 2, 0, f10\n    cmd 2893 2, 0, f10\n    cmd 2891 2, 1\n    cmd 2893 7, 0, f10\n", ""));
  EXPECT_EQ(rbScreenEffectGet(2), nullptr) << "released";
  EXPECT_EQ(rbScreenEffectGet(3), kept);
}

TEST_F(BattleCommands, ShortArraysAreLeftAloneAndTheStandingFallbackPicksOnlyReadyMotions) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  char body[512];
  std::snprintf(body, sizeof body,
                "    cmd 2661 %d, 2, small\n    cmd 2654 0, 0, %d, 5, small\n    cmd 2604 %d, 3, stand\n"
                "    cmd 2609 0, name, pos\n    set after, 1\n",
                hero->scriptThread, hero->scriptThread, hero->scriptThread);
  ASSERT_TRUE(run(body,
                  ".data small float = 7, 7, 7, 7\n.data pos float = 5\n.export pos pos\n.data stand int = 0\n.data after int = 0\n"
                  ".data name int = 0x6f6f72\n.export small small\n.export stand stand\n.export after after\n"));
  EXPECT_EQ(vm.global("after"), 1) << "no command faulted the thread";
  EXPECT_EQ(f("small"), 7.0f) << "a matrix argument shorter than 16 floats is not written";
  EXPECT_EQ(f("pos"), 0.0f) << "an unknown model handle gives the zero position";
  const int32_t stand = vm.global("stand");
  if (stand != 32) {
    EXPECT_TRUE(rpgActorIsMotionReady(&hero->actor, stand)) << stand;
  }
  bool anyReady = false;
  for (int32_t m = 29; m <= 37; ++m) anyReady = anyReady || rpgActorIsMotionReady(&hero->actor, m);
  if (!anyReady) {
    EXPECT_EQ(stand, 32) << "with none ready the requested motion stays";
  }
}

// The speed a script sets reaches model animation (registered as the model start-up does): at 0.5 a
// model's motion advances half a frame per frame.
TEST_F(BattleCommands, AtAGameSpeedOfAHalfAModelsMotionAdvancesHalfAFramePerFrame) {
  ASSERT_TRUE(runBattle());
  rttest::RecordingGpu gpu;
  rttest::RecordingHeap heap;
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  std::vector<uint8_t> model = qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little));
  std::vector<uint8_t> motion = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little));
  ASSERT_TRUE(ism2FilePrepare(motion.data(), motion.size()));
  IsmObject* o = ism2ObjCreate(Ism2Image{model.data(), model.size()}, 2, 1, false, false);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(o, 1, Ism2Image{motion.data(), motion.size()}, nullptr, 0));
  speedWorkSetConsumer(SpeedConsumer::AnimSpeedScale, ism2SetAnimSpeedScale);
  auto advance = [&] {
    float before = 0.0f, after = 0.0f;
    EXPECT_TRUE(ism2ObjGetFrame(o, &before));
    ism2ObjPlayMotion(o, 1, 1.0f, 0.0f);
    EXPECT_TRUE(ism2ObjGetFrame(o, &after));
    return after - before;
  };
  ism2ObjPlayMotion(o, 1, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(advance(), 1.0f);
  ASSERT_TRUE(run("    cmd 2912 f05\n", ""));
  frame();
  frame();
  EXPECT_FLOAT_EQ(advance(), 0.5f);
  EXPECT_FLOAT_EQ(advance(), 0.5f);

  speedWorkSetConsumer(SpeedConsumer::AnimSpeedScale, nullptr);
  ism2SetAnimSpeedScale(1.0f);
  ism2ObjUnbindMotion(o, 1, nullptr, nullptr);
  ism2ObjRelease(o);
  CIsm2Runtime::Finalize();
}

// The skill-effect commands ask the effect of the current turn: 2651 counts target hits toward the
// next pass, 2650 shows every asked pass at once and answers whether the actor is hit, 2903 reads the
// action's hit total (0 once the effect's task is gone, untouched without a turn) and 2901 ends the
// effects whose script is done.
TEST_F(BattleCommands, SkillEffectCommandsAskTheRunningEffectOfTheTurn) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  RbCharaWork* slime = rbCharaGetEnemy(0);
  ASSERT_NE(hero, nullptr);
  ASSERT_NE(slime, nullptr);
  const stSkill strike = qvtest::makeSkill({.hits = 2});
  const stSkill noScript = qvtest::makeSkill({.kind = 9, .id = 7});
  // The action's calculation, as the RPG core makes it for a battle of the game.
  const bool ownCalc = rbCalcGetWork() == nullptr;
  if (ownCalc) {
    ASSERT_TRUE(rbCalcCreate());
  }
  struct CalcEnd {
    bool own;
    ~CalcEnd() {
      if (own) rbCalcDestroy();
    }
  } calcEnd{ownCalc};
  rbCalcBeginAction(hero->actor.unit, &strike);
  ASSERT_TRUE(rbCalcAddTarget(slime->actor.unit));
  const int32_t fx = rbSkillEffectCreate(&noScript, nullptr);
  ASSERT_GT(fx, 0);
  RbSkillEffectWork* w = rbSkillEffectGetWork(fx);
  w->state = kRbFxPlaying;
  w->flags |= kRbFxPlayed;
  w->skill = &strike;
  RbTurnManagerWork manager{};
  RbTurnWork turn{};
  RbSkillSlot slot{&strike, hero, kRbSlotStarted, reinterpret_cast<void*>(static_cast<intptr_t>(fx))};
  turn.effect = &slot;
  rbTurnBindWorks(&manager, &turn);
  struct Unbind {
    ~Unbind() { rbTurnBindWorks(nullptr, nullptr); }
  } unbind;
  ASSERT_EQ(rbSkillEffectCurrent(), fx);

  ASSERT_TRUE(run("    cmd 2651 0\n    cmd 2651 0\n", ""));
  EXPECT_EQ(w->passesRequested, 2) << "one target: each hit asks a pass";
  EXPECT_EQ(w->passesShown, 0);
  char body[256];
  std::snprintf(body, sizeof body, "    cmd 2650 %d, hit\n    cmd 2650 %d, heroHit\n    cmd 2903 total\n",
                slime->scriptThread, hero->scriptThread);
  const std::string data =
      ".data hit int = 9\n.data heroHit int = 9\n.data total int = 9\n.export hit hit\n.export heroHit heroHit\n"
      ".export total total\n";
  ASSERT_TRUE(run(body, data));
  EXPECT_EQ(w->passesShown, 2) << "both asked passes shown before answering";
  EXPECT_TRUE(vm.global("hit") == 0 || vm.global("hit") == 1);
  EXPECT_EQ(vm.global("heroHit"), 0) << "not a target of the action";
  EXPECT_EQ(vm.global("total"), 2);

  ASSERT_TRUE(run("    cmd 2901\n", ""));
  EXPECT_EQ(w->state, kRbFxEnding) << "a scriptless effect is done: it ends";
  EXPECT_NE(w->flags & kRbFxFinalPass, 0u);

  rbSkillEffectKill(fx);
  step();
  ASSERT_EQ(rbSkillEffectGetWork(fx), nullptr);
  ASSERT_TRUE(run("    cmd 2903 total\n", data));
  EXPECT_EQ(vm.global("total"), 0) << "the effect's task has ended";
  rbTurnBindWorks(nullptr, nullptr);
  ASSERT_TRUE(run("    cmd 2903 total\n", data));
  EXPECT_EQ(vm.global("total"), 9) << "without a turn nothing is written";
}

void bstSpawnOne(JsWorkRoot* root, CwFileWork*, int32_t ownerKey, int32_t) { JS_WorkCreate(ownerKey, root); }

// A child tree hung on a script work rides on the actor's node: 2653 follows the node each frame,
// 2654 keeps the node as it was; without the node 2654 hangs nothing rather than a zero matrix.
TEST_F(BattleCommands, NodeMultipliersCarryAChildTreeOnTheActorsNode) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  float node[16];
  ASSERT_TRUE(rpgUnitGetNodeMatrix(hero->actor.unit, "R_hand", node, 2));
  const JsExtensionHooks saved = JS_GetExtensionHooks();
  JsExtensionHooks hooks = saved;
  hooks.spawn = bstSpawnOne;
  JS_SetExtensionHooks(hooks);
  int32_t works[3];
  for (int32_t& n : works) {
    n = JS_WorkCreate(-1, nullptr);
    ASSERT_GE(n, 0);
    JS_JointSetPosition(JS_JointGet(n, 0), 5, 0, 0);
    ASSERT_EQ(JS_ChildTreeAttach(n, 1, nullptr, 9), 1);
  }
  char body[512];
  std::snprintf(body, sizeof body,
                "    cmd 2653 %d, 1, %d, 4\n    cmd 2654 %d, 1, %d, 4, fixed\n    cmd 2654 %d, 1, %d, 9, none\n"
                "    cmd 2653 %d, 1, %d, 0\n",
                works[0], hero->scriptThread, works[1], hero->scriptThread, works[2], hero->scriptThread, works[2],
                hero->scriptThread);
  ASSERT_TRUE(run(body, ".data fixed float = 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7\n"
                        ".data none float = 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7\n"
                        ".export fixed fixed\n.export none none\n"));
  for (int32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(vm.globalFloatAt("fixed", i), node[i]) << i;
    EXPECT_EQ(vm.globalFloatAt("none", i), 0.0f) << i;
  }
  auto placed = [&](int32_t n) {
    JS_WorkUpdate(n);
    const JsWorkRoot* root = JS_ChildTreeRoot(n, 1);
    return root != nullptr ? root->matrix : Matrix44{};
  };
  for (int32_t n : {works[0], works[1]}) {
    const Matrix44 m = placed(n);
    EXPECT_FLOAT_EQ(m.m[3][0], 5.0f + node[12]) << n;
    EXPECT_FLOAT_EQ(m.m[3][1], node[13]) << n;
    EXPECT_FLOAT_EQ(m.m[3][2], node[14]) << n;
  }
  const Matrix44 plain = placed(works[2]);
  EXPECT_FLOAT_EQ(plain.m[0][0], 1.0f) << "not collapsed";
  EXPECT_FLOAT_EQ(plain.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(plain.m[3][1], 0.0f);

  // The actor moves: the live tree follows, the fixed one stays.
  qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2))->position[1] += 4.0f;
  EXPECT_FLOAT_EQ(placed(works[0]).m[3][1], node[13] + 4.0f);
  EXPECT_FLOAT_EQ(placed(works[1]).m[3][1], node[13]);
  for (int32_t n : works) JS_WorkKill(n);
  JS_SetExtensionHooks(saved);
}

// 2654 keeps each node it copies while the tree it hangs on still carries it: with all 32 kept, a
// further install is refused with a log line instead of taking another tree's node; a tree that is
// gone gives its entry back.
TEST_F(BattleCommands, FixedNodeMatricesAreNeverTakenFromATreeStillUsingOne) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  float node[16];
  ASSERT_TRUE(rpgUnitGetNodeMatrix(hero->actor.unit, "R_hand", node, 2));
  const JsExtensionHooks saved = JS_GetExtensionHooks();
  JsExtensionHooks hooks = saved;
  hooks.spawn = bstSpawnOne;
  JS_SetExtensionHooks(hooks);
  // 33 trees on the eight joints of five works.
  struct Tree {
    int32_t work, joint;
  };
  std::vector<Tree> trees;
  int32_t works[5];
  for (int32_t& n : works) {
    n = JS_WorkCreate(-1, nullptr);
    ASSERT_GE(n, 0);
    for (int32_t joint = 0; joint < 8 && trees.size() < 33; ++joint) {
      ASSERT_EQ(JS_ChildTreeAttach(n, joint, nullptr, 9), 1) << trees.size();
      trees.push_back({n, joint});
    }
  }
  const std::string data = ".data fixed float = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n";
  auto install = [&](size_t from, size_t to) {
    std::string body;
    char line[96];
    for (size_t i = from; i < to; ++i) {
      std::snprintf(line, sizeof line, "    cmd 2654 %d, %d, %d, 4, fixed\n", trees[i].work, trees[i].joint,
                    hero->scriptThread);
      body += line;
    }
    return run(body, data);
  };
  auto placedY = [&](size_t i) {
    JS_WorkUpdate(trees[i].work);
    const JsWorkRoot* root = JS_ChildTreeRoot(trees[i].work, trees[i].joint);
    return root != nullptr ? root->matrix.m[3][1] : -100.0f;
  };
  ASSERT_TRUE(install(0, 1));
  EXPECT_FLOAT_EQ(placedY(0), node[13]);
  // The hero rises: the trees hung from here on keep the higher node.
  qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2))->position[1] += 4.0f;
  ASSERT_TRUE(install(1, 33));
  EXPECT_FLOAT_EQ(placedY(0), node[13]) << "the first tree keeps its own node";
  EXPECT_FLOAT_EQ(placedY(31), node[13] + 4.0f);
  EXPECT_TRUE(log.contains("2654 finds all 32 fixed node matrices in use", qv::LogLevel::Warn));
  EXPECT_FLOAT_EQ(placedY(32), 0.0f) << "the 33rd tree hangs where its work puts it";
  // A tree that is gone frees its entry for the next install.
  JS_JointReleaseSubWorks(trees[5].work, trees[5].joint);
  ASSERT_TRUE(install(32, 33));
  EXPECT_FLOAT_EQ(placedY(32), node[13] + 4.0f);
  EXPECT_FLOAT_EQ(placedY(0), node[13]);
  for (int32_t n : works) JS_WorkKill(n);
  JS_SetExtensionHooks(saved);
}

// 2663 hangs a node of a model on the actor as its pre or post matrix (a missing node or model clears
// it); while one is set 2505 puts the unit at its origin and makes the actor's script work, wrapped by
// the matrices, its node override, ignoring x, y, z; with none it places the unit and drops the override.
TEST_F(BattleCommands, PlacementMatricesTakeOverFromThePositionAndWrapTheScriptWork) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  ASSERT_NE(hero, nullptr);
  rbScriptSetSceneMode(true);
  ASSERT_TRUE(rbScriptIsSceneMode());
  const int32_t t = hero->scriptThread;
  ASSERT_NE(JS_GetWork(t), nullptr) << "the actor's thread has its work";
  JS_JointSetPosition(JS_JointGet(t, 0), 1.0f, 0.0f, 0.0f);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2));
  ASSERT_NE(body, nullptr);
  // "R_hand" and "nope" as the script's strings.
  const std::string data =
      ".data handle int = 0\n.data hand int = 0x61685f52, 0x646e\n.data nope int = 0x65706f6e, 0\n"
      ".export handle handle\n";
  auto placedAt = [&](float x, float y, float z) {
    float p[3];
    rpgUnitGetPosition(hero->actor.unit, &p[0], &p[1], &p[2]);
    EXPECT_NEAR(p[0], x, 1e-4f);
    EXPECT_NEAR(p[1], y, 1e-4f);
    EXPECT_NEAR(p[2], z, 1e-4f);
  };
  struct Case {
    int32_t which;
  };
  for (const Case& c : {Case{1}, Case{2}}) {
    // The node where the unit stands now (the fake model's nodes move with it).
    float node[16];
    ASSERT_TRUE(rpgUnitGetNodeMatrix(hero->actor.unit, "R_hand", node, 2));
    char body2[512];
    std::snprintf(body2, sizeof body2,
                  "    cmd 2607 %d, handle\n    cmd 2663 %d, %d, handle, hand\n    cmd 2505 %d, f4, f4, f4\n", t, t,
                  c.which, t);
    ASSERT_TRUE(run(body2, data));
    EXPECT_GT(vm.global("handle"), 0) << c.which;
    EXPECT_NE(hero->flags & (c.which == 1 ? kRbCharaPreMatrix : kRbCharaPostMatrix), 0u) << c.which;
    placedAt(0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(body->extraMatrixSet) << c.which;
    // The work's joint moves by 1 in x, the node by its own place: together either way round.
    EXPECT_NEAR(body->extraMatrix[12], node[12] + 1.0f, 1e-4f) << c.which;
    EXPECT_NEAR(body->extraMatrix[13], node[13], 1e-4f) << c.which;
    EXPECT_NEAR(body->extraMatrix[14], node[14], 1e-4f) << c.which;
    EXPECT_NEAR(body->extraMatrix[0], 1.0f, 1e-4f) << "not collapsed";
    // A node the model lacks clears the matrix; 2505 places the unit again and drops the override.
    std::snprintf(body2, sizeof body2,
                  "    cmd 2607 %d, handle\n    cmd 2663 %d, %d, handle, nope\n    cmd 2505 %d, f4, f1, f4\n", t, t,
                  c.which, t);
    ASSERT_TRUE(run(body2, data));
    EXPECT_EQ(hero->flags & (kRbCharaPreMatrix | kRbCharaPostMatrix), 0u) << c.which;
    EXPECT_FALSE(body->extraMatrixSet) << c.which;
    placedAt(4.0f, 1.0f, 4.0f);
  }
  // An unknown model handle clears it too.
  char body3[256];
  std::snprintf(body3, sizeof body3,
                "    cmd 2607 %d, handle\n    cmd 2663 %d, 1, handle, hand\n    cmd 2663 %d, 1, 77, hand\n", t, t, t);
  ASSERT_TRUE(run(body3, data));
  EXPECT_EQ(hero->flags & kRbCharaPreMatrix, 0u);
}

// 2561 answers the acting unit's attack point only while the turn's skip has not taken over the scene
// (its step below 2) and every target is transformed; else 0 and the position left alone.
TEST_F(BattleCommands, TheAttackPointIsReadOnlyBeforeASkipAndWithEveryTargetTransformed) {
  parts.create[kRbTaskScriptControl] = controlCreate;
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = partyActor();
  RbCharaWork* slime = rbCharaGetEnemy(0);
  ASSERT_TRUE(hero != nullptr && slime != nullptr);
  float point[16];
  ASSERT_TRUE(rpgUnitGetNodeMatrix(hero->actor.unit, "AttackPointT01", point, 2));
  const std::string data =
      ".data found int = 9\n.data ax float = -1\n.data ay float = -1\n.data az float = -1\n"
      ".export found found\n.export ax ax\n.export ay ay\n.export az az\n";
  ASSERT_TRUE(run("    cmd 2561 found, ax, ay, az\n", data));
  EXPECT_EQ(vm.global("found"), 0) << "no turn";
  EXPECT_EQ(f("ax"), -1.0f);

  RbTurnManagerWork manager{};
  manager.current = hero;
  RbTurnWork turn{};
  rbTurnBindWorks(&manager, &turn);
  struct Unbind {
    ~Unbind() { rbTurnBindWorks(nullptr, nullptr); }
  } unbind;
  struct Case {
    int32_t skipStep;
    bool slimeTargeted;
    int32_t found;
  };
  for (const Case& c : {Case{0, false, 1}, Case{1, false, 1}, Case{2, false, 0}, Case{3, false, 0},
                        Case{0, true, 0}}) {
    turn.skipStep = c.skipStep;
    turn.targets.count = c.slimeTargeted ? 1 : 0;
    turn.targets.units[0] = slime->actor.unit;
    ASSERT_TRUE(run("    cmd 2561 found, ax, ay, az\n", data));
    EXPECT_EQ(vm.global("found"), c.found) << c.skipStep << " " << c.slimeTargeted;
    EXPECT_EQ(f("ax"), c.found != 0 ? point[12] : -1.0f) << c.skipStep << " " << c.slimeTargeted;
    if (c.found != 0) {
      EXPECT_EQ(f("ay"), point[13]);
      EXPECT_EQ(f("az"), point[14]);
    }
  }
}

TEST(BattleScriptTables, VoiceMotionAndCurveNumbers) {
  qvtest::FakeRandom random{{0}};
  struct Case {
    int32_t kind, index, voice;
  };
  for (const Case& c : {Case{16, -1, 20}, Case{15, -1, 20}, Case{31, 50, 11}, Case{30, -1, 1}, Case{2, -1, 2},
                        Case{7, -1, 12}, Case{22, -1, 53}, Case{33, 3, 24}, Case{25, -1, 22}})
    EXPECT_EQ(rbScriptVoiceNumber(c.kind, c.index), c.voice) << "kind " << c.kind << " index " << c.index;
  for (const Case& c : {Case{19, 75, 116}, Case{21, 5, 179}, Case{1, 0, 9}, Case{19, -1, 56}, Case{16, 12, 38},
                        Case{22, 0, 180}, Case{5, 0, 18}, Case{27, 0, 15}, Case{20, 3, 120}})
    EXPECT_EQ(rbScriptMotionByKind(c.kind, c.index), c.voice) << "kind " << c.kind << " index " << c.index;
  EXPECT_EQ(rbScriptCurve(1), 4);
  EXPECT_EQ(rbScriptCurve(8), 16);
  EXPECT_EQ(rbScriptCurve(3), 1);
}

}  // namespace bstest
