#pragma once
// A running battle on the RPG test world: one hero (character 1) and monsters 101 (a boss) and 102,
// the real battle modules except the turns, stepped frame by frame by the test.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbScript.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"

namespace qvtest {

inline int battleKitFakeTask(PruvTaskManager* m, int mode, PruvTask* t) {
  auto** slot = static_cast<PruvTask**>(m->GetTaskWork(t));
  if (mode == kPruvTaskDestroy) {
    if (slot != nullptr && *slot == t) *slot = nullptr;
  } else if (mode >= kPruvTaskRun) {
    m->DisableTask(t);
  }
  return kPruvRunChildren;
}
inline PruvTask* battleKitFakeCreate(BattleWork* w, PruvTask** slot) {
  *slot = gtfGetManager()->CreateTask(w->task, 0, "FakeSubTask", 0, 1, battleKitFakeTask, slot);
  return *slot;
}

class BattleRunKit : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    db->player(1);
    db->monster(101).set("bossRank", 1);
    db->monster(102);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/101/002.ism2", "/MODEL/CHARA/102/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    draft();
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
    members();
    battleRegister();
    rbScriptRegisterCommands();
    parts = rbMainGetParts();
    // No turns: the battle stops in its run state.
    parts.create[kRbTaskTurnManager] = battleKitFakeCreate;
  }
  // Records and files a test adds before the tables are bound, and its formation.
  virtual void draft() {}
  virtual void members() { db->addMember(1, 0); }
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
    RpgTestWorld::TearDown();
  }
  void step() {
    frame();
    models->completeAll();
    stcm2LoaderCollect();
    JS_FrameBegin(1);
  }
  bool start(const BattleParam& encounter) {
    rbMainSetParts(parts);
    return rpgCoreStartBattle(1, 1, &encounter, 0, false);
  }
  // Steps until `done` holds, at most `frames` frames.
  template <typename F>
  bool until(F done, int32_t frames = 400) {
    for (int32_t i = 0; i < frames; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  static bool inState(int32_t s) { return rbMainGetWork() != nullptr && rbMainGetWork()->state == s; }
  RbCharaWork* hero() { return rbCharaGetPartyBySlot(0); }

  BattleParts parts;
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

}  // namespace qvtest
