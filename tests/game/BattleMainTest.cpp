// A battle on fakes: BattleMain's bring-up through its states with fake sub-tasks, the pause and its
// resume, exits requested while paused, event battles, the give-up and time-out of its waits, the
// result code guard; the actor manager's kind numbers and placement; battle actors knocked out and
// revived, and their free movement.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "Stcm2Assembler.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbPopup.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgField.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace {

using qvtest::makeEncounter;

// Fake sub-tasks: each reports itself prepared (disables itself) on its first run.
std::map<PruvTask**, int> g_fakeRuns;
int g_hudCreated = 0;

// The task's work pointer is the battle's own slot for it, so the run count is keyed by slot and
// not by task. Only the first run (count 0) disables the task; once the battle enables it again
// the count is 1 or more and it stays enabled. On destruction the slot is cleared only if it still
// holds this very task, so a slot already given to another task is left alone.
int fakeSubTask(PruvTaskManager* m, int mode, PruvTask* t) {
  auto** slot = static_cast<PruvTask**>(m->GetTaskWork(t));
  if (mode == kPruvTaskDestroy) {
    if (slot != nullptr && *slot == t) *slot = nullptr;
  } else if (mode >= kPruvTaskRun && g_fakeRuns[slot]++ == 0) {
    m->DisableTask(t);
  }
  return kPruvRunChildren;
}

// The new task hangs under the battle's own task and receives the slot's address as its work,
// which is how fakeSubTask finds its run count and what to clear when it is destroyed.
PruvTask* fakeCreate(BattleWork* w, PruvTask** slot) {
  *slot = gtfGetManager()->CreateTask(w->task, 0, "FakeSubTask", 0, 1, fakeSubTask, slot);
  return *slot;
}

// Common ground for the battle tests: it owns the BattleParts to be installed, the encounter
// position and the log. A test adjusts parts first, then calls start(), then drives frames with
// frame() or step() until the state it wants is reached.
class Battle : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_fakeRuns.clear();
    g_hudCreated = 0;
    // The ids here must agree with the model paths below, for example player 1 with CHARA/001 and
    // monster 101 with CHARA/101. A test that asks for another id, such as 999, gets neither a
    // record nor a model.
    for (int32_t id : {1, 2}) db->player(id);
    for (int32_t id : {7, 9, 101, 102}) db->monster(id);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/007/002.ism2",
                             "/MODEL/CHARA/009/002.ism2", "/MODEL/CHARA/101/002.ism2", "/MODEL/CHARA/102/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    bindDb();
    db->addMember(1, 0);
    db->addMember(2, 1);
    battleRegister();
    // Only these four sub-tasks are faked. The create entry of kRbTaskCharaManager is left as
    // BattleParts has it, because the tests rely on real actors being placed and updated.
    for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl, kRbTaskCollision, kRbTaskDraw}) parts.create[i] = fakeCreate;
    parts.hudCreate = [](BattleWork*) {
      ++g_hudCreated;
      return true;
    };
  }
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& l : log.lines()) std::printf("  log: %s\n", l.c_str());
    }
    // The battle ends while the test's parts are still installed and the world still exists; only
    // then are the default parts put back and the base fixture taken down. Tests that already
    // ended their battle skip this line.
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    rbMainSetParts(BattleParts{});
    RpgTestWorld::TearDown();
  }
  // Installs parts just before the battle is started, so changes a test makes to parts after this
  // call do not reach the running battle. The encounter position is written after the start, and
  // only if the dungeon offers a place for it.
  bool start(const BattleParam& p, bool eventBattle = false) {
    rbMainSetParts(parts);
    if (!rpgCoreStartBattle(1, 1, &p, 0, eventBattle)) return false;
    if (RpgEncounterPos* e = rdMainGetEncounterPos()) *e = encounter;
    return true;
  }
  BattleWork* work() { return rbMainGetWork(); }
  // One frame; loads complete as they are asked for and the dungeon places its part, as DungeonMain would.
  void step() {
    // The frame runs first and the loads it asked for complete after it, so the battle sees them
    // on the next frame at the earliest. Tests that need loads to stay pending call frame()
    // directly instead of step().
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
  // Runs frames (loads complete as they are asked for) until the state is reached; false if it never is.
  bool runTo(int32_t state, int32_t limit = 200) {
    // The state is checked before each step, so a state already reached costs no frame, and once
    // more after the last step. A work that is null, before or after a battle, counts as not
    // reached instead of being read.
    for (int32_t i = 0; i < limit; ++i) {
      if (work() != nullptr && work()->state == state) return true;
      step();
    }
    return work() != nullptr && work()->state == state;
  }
  std::vector<int32_t> statesLogged() const {
    std::vector<int32_t> out;
    for (const std::string& l : log.lines()) {
      const size_t at = l.find("battle: state ");
      // The searched text is 14 characters long, so the number starts at at + 14; stoi reads its
      // digits and stops at the first character that is not one. A line "battle: state 11"
      // therefore adds 11.
      if (at != std::string::npos) out.push_back(std::stoi(l.substr(at + 14)));
    }
    return out;
  }
  static RbCharaWork* enemy(int32_t n) { return rbCharaGetEnemy(n); }

  BattleParts parts;
  RpgEncounterPos encounter{{1.0f, 0.0f, 12.0f}, 0.0f};  // the party came from +z of the marker
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

TEST_F(Battle, ComesUpThroughItsStatesInOrderWithEveryUnitAnActor) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}, {{102, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainHud));
  EXPECT_EQ(rbMainGetPad(), nullptr) << "no pad before the battle runs";
  ASSERT_TRUE(runTo(kRbMainRun));
  // The whole list is compared, so a state that is skipped, entered twice or logged out of order
  // fails here even though runTo reached the running state.
  EXPECT_EQ(statesLogged(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(rbMainGetPad(), padGet(0));
  // Two party members from SetUp and one enemy from each of the two encounter rows make 4 actors,
  // and indices 0 to 3 below cover them all.
  EXPECT_EQ(rbCharaCount(), 4);
  EXPECT_EQ(rbCharaCountEnemies(), 2);
  EXPECT_EQ(g_hudCreated, 1);
  for (int32_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(rbCharaIsReady(rbCharaGetByIndex(n))) << n;
    EXPECT_EQ(rbCharaGetByIndex(n)->state, kRbCharaStanding) << n;
  }
  EXPECT_TRUE(log.contains("placed 2 party and 2 enemy actors", qv::LogLevel::Info));
  EXPECT_EQ(models->textureLoadsOf("/BATTLE/PARTS/VS/assist/chara010.tid"), 1) << "one assist picture a member";
  EXPECT_EQ(models->textureLoadsOf("/BATTLE/PARTS/VS/assist/chara020.tid"), 1);
  // Every sub-task was enabled again once all reported themselves prepared.
  for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl, kRbTaskCharaManager}) {
    EXPECT_EQ(gtfGetManager()->GetTaskState(work()->subTasks[i]), 4) << i;
  }
}

TEST_F(Battle, APauseDisablesEveryTaskAndItsResumeEnablesOnlyThoseThatWereRunnable) {
  ASSERT_TRUE(effectPhasesCreate());  // where the dimming blur hangs
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  PruvTaskManager* m = gtfGetManager();
  m->DisableTask(work()->subTasks[kRbTaskDraw]);  // waiting for something of its own
  // Only the flag is raised and no list is really open, so nothing holds the pause: the battle
  // gets back to running within the 10 steps allowed below without the test clearing the flag.
  work()->requestFlags |= kRbQuickHelpOpen;
  frame();
  EXPECT_EQ(work()->state, kRbMainPauseFirst);
  EXPECT_EQ(work()->resumeState, kRbMainRun);
  EXPECT_NE(work()->pauseEffect, nullptr) << "the paused picture is dimmed";
  for (PruvTask* t : work()->subTasks) {
    if (t != nullptr) {
      // 2 is the state DisableTask leaves a task in and 4 that of an enabled one. The draw task
      // was already at 2 before the pause, so it is the one that shows whether the resume restores
      // the earlier states or simply enables everything.
      EXPECT_EQ(m->GetTaskState(t), 2);
    }
  }
  ASSERT_TRUE(runTo(kRbMainRun, 10));
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbTaskBattleStart]), 4);
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbTaskCharaManager]), 4);
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbTaskDraw]), 2) << "disabled before the pause, disabled after it";
  EXPECT_EQ(work()->pauseEffect, nullptr);
}

// The dim of a pause lifts as the battle resumes: faded out over two frames, not cut off.
TEST_F(Battle, TheDimOfAPauseFadesOutAfterTheResume) {
  ScrEff_Init();
  ScrEff_SetFrameRate(60.0f);
  // A local object with a destructor, so ScrEff_Term also runs when a failed ASSERT leaves the
  // test early. It runs at the end of the test body, before TearDown ends the battle.
  struct Effects {
    ~Effects() { ScrEff_Term(); }
  } effects;
  ASSERT_TRUE(effectPhasesCreate());
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  work()->requestFlags |= kRbQuickHelpOpen;
  ASSERT_TRUE(runTo(kRbMainPaused, 5));
  // The pointer is kept here because the battle clears its own pauseEffect on the resume; after
  // that, only this copy can tell whether the effect task is still alive.
  PruvTask* dim = work()->pauseEffect;
  ASSERT_NE(dim, nullptr);
  work()->requestFlags &= ~kRbQuickHelpOpen;
  frame();  // the resume
  ASSERT_EQ(work()->state, kRbMainRun);
  PruvTaskManager* m = gtfGetManager();
  ASSERT_FALSE(m->IsDead(dim)) << "still shown as it fades";
  EXPECT_EQ(work()->pauseEffect, nullptr) << "the battle lets go of it: the effect ends itself";
}

// The battle's accessors reach the pop-up pools while a battle runs, and nothing outside one.
TEST_F(Battle, ThePopUpPoolsAreReachedWhileABattleRuns) {
  EXPECT_EQ(rbMainGetDamagePool(), nullptr);
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  EXPECT_EQ(rbMainGetDamagePool(), rbDamageGetPool());
  EXPECT_EQ(rbMainGetHitPool(), rbHitGetPool());
  EXPECT_EQ(rbMainGetTotalDamagePool(), rbTotalDamageGetPool());
  EXPECT_EQ(rbMainGetDropPool(), rbDropItemGetPool());
  // Ending the battle inside the test lets the same accessor be checked before, during and after
  // one battle. TearDown then finds no active battle and does not end it a second time.
  rpgCoreEndBattle();
  EXPECT_EQ(rbMainGetDamagePool(), nullptr);
}

TEST_F(Battle, AnExitRequestedWhilePausedTakesEffectAfterTheResume) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  work()->requestFlags |= kRbQuickHelpOpen;
  ASSERT_TRUE(runTo(kRbMainPaused, 5));
  // Requesting an exit during a pause records the result at once but changes only where the resume
  // leads: state stays kRbMainPaused while resumeState goes from kRbMainRun to kRbMainEnd. Writing
  // state directly would skip the resume that enables the tasks again.
  rbMainLose();
  EXPECT_EQ(work()->state, kRbMainPaused) << "still paused";
  EXPECT_EQ(work()->resumeState, kRbMainEnd);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultDefeat);
  for (int32_t i = 0; i < 5 && rpgCoreIsBattleActive(); ++i) frame();
  EXPECT_FALSE(rpgCoreIsBattleActive()) << "the resume went straight into the exit";
  EXPECT_TRUE(log.contains("battle: state 11", qv::LogLevel::Info));
}

// The quick help's list stands in for the help browser: open while g_battleHelpShown.
bool g_battleHelpShown = false;
int g_battleHelpCloses = 0;
// Only the address of this variable is used, as a window pointer that is not null. The two hooks
// ignore their window argument, so nothing in them reads through it.
int g_battleHelpToken = 0;

TEST_F(Battle, AnOpenQuickHelpHoldsThePauseAndAnExitWhilePausedClosesIt) {
  const RpgFieldHooks saved = rpgFieldGetHooks();
  // The hooks in force are copied so that only the two help entries differ; the saved set goes
  // back at the end of the test because the hooks outlive a single battle.
  RpgFieldHooks h = saved;
  h.helpIsOpen = [](WndObject*) { return g_battleHelpShown; };
  h.helpClose = [](WndObject*) {
    ++g_battleHelpCloses;
    g_battleHelpShown = false;
  };
  rpgFieldSetHooks(h);
  g_battleHelpCloses = 0;
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  QuickHelp* help = rbMainGetQuickHelp();
  ASSERT_NE(help, nullptr);
  ASSERT_NE(help->task, nullptr) << "made with the battle";
  // An open list takes two things: a window on the quick help and a hook that answers true. The
  // test does not raise kRbQuickHelpOpen itself, so the checks below also show that the battle
  // raises the flag from the open list and drops it on the resume.
  auto show = [&] {
    g_battleHelpShown = true;
    help->helpWindow = reinterpret_cast<WndObject*>(&g_battleHelpToken);
  };

  show();
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(work()->state, kRbMainPaused) << "held while the list is open";
  EXPECT_NE(work()->requestFlags & kRbQuickHelpOpen, 0u);
  // The list goes away without helpClose being called, so g_battleHelpCloses is still 0 here. The
  // count of 1 checked later can thus only come from the exit requested during the second pause.
  g_battleHelpShown = false;  // the list closes itself
  ASSERT_TRUE(runTo(kRbMainRun, 5));
  EXPECT_EQ(work()->requestFlags & kRbQuickHelpOpen, 0u);
  EXPECT_FALSE(rpgQuickHelpIsOpen(help));

  show();
  ASSERT_TRUE(runTo(kRbMainPaused, 5));
  rbMainLose();
  EXPECT_EQ(g_battleHelpCloses, 1) << "the exit closes the list so the pause can end";
  for (int32_t i = 0; i < 5 && rpgCoreIsBattleActive(); ++i) frame();
  EXPECT_FALSE(rpgCoreIsBattleActive()) << "the resume went straight into the exit";
  rpgFieldSetHooks(saved);
}

// The system going busy (a system dialog, the store's overlay) pauses the battle like the quick help.
TEST_F(Battle, TheSystemGoingBusyPausesTheBattleUntilItIsFreeAgain) {
  // The system object alone, for its busy count.
  EngineConfig config;
  EngineConfigSetDefault(&config);
  ASSERT_TRUE(sysRunStep(SysStep::WorkCreate, config));
  // Made only after WorkCreate has succeeded, so WorkFree runs exactly when there is something to
  // free, including when a later ASSERT ends the test early.
  struct SystemObject {
    EngineConfig config;
    ~SystemObject() { sysRunStep(SysStep::WorkFree, config); }
  } system{config};
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  PruvTaskManager* m = gtfGetManager();
  // The argument says which way to go and is not a count to set or add: 1 takes a hold on the
  // system and 0, further down, gives it back.
  ASSERT_TRUE(sysChangeBusyCount(1));
  frame();
  EXPECT_EQ(work()->state, kRbMainPauseFirst);
  EXPECT_EQ(work()->resumeState, kRbMainRun);
  // The busy system and the quick help lead to the same pause state. The flag being clear shows
  // which of them caused this one, and that the resume must wait for the system and not for a
  // list.
  EXPECT_EQ(work()->requestFlags & kRbQuickHelpOpen, 0u) << "the system alone holds it";
  for (int32_t i = 0; i < 5; ++i) frame();
  EXPECT_EQ(work()->state, kRbMainPaused) << "held while the system is busy";
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbTaskCharaManager]), 2);
  ASSERT_TRUE(sysChangeBusyCount(0));
  ASSERT_TRUE(runTo(kRbMainRun, 5));
  EXPECT_EQ(m->GetTaskState(work()->subTasks[kRbTaskCharaManager]), 4);
}

// What the battle's end hands back to the field, seen through its hooks.
std::vector<std::pair<bool, bool>> g_exitMiniShows;  // show, at once
std::vector<bool> g_exitMiniCompact;
int g_exitMenuCloses = 0;
std::vector<IsmObject*> g_exitTrailReleases;
// Its address stands for both the mini status task and the trail pool, since the battle needs
// pointers that are not null there; the recording hooks ignore the task they are given.
int g_exitToken = 0;

TEST_F(Battle, ItsEndHidesTheMiniStatusCompactClosesTheListAndLetsTheWeaponRibbonsGo) {
  g_exitMiniShows.clear();
  g_exitMiniCompact.clear();
  g_exitMenuCloses = 0;
  g_exitTrailReleases.clear();
  // Takes both sets of hooks as it is constructed and puts them back in its destructor, so a
  // failed ASSERT in any of the three rounds cannot leave the recording hooks installed for later
  // tests. The copies changed below also start from it.
  struct Restore {
    RpgFieldHooks field = rpgFieldGetHooks();
    WeaponAuraWorld aura = rpgWeaponAuraGetWorld();
    ~Restore() {
      rpgFieldSetHooks(field);
      rpgWeaponAuraSetWorld(aura);
    }
  } restore;
  RpgFieldHooks h = restore.field;
  h.unitStatusEnabled = [] { return true; };
  h.unitStatusTask = [] { return reinterpret_cast<PruvTask*>(&g_exitToken); };
  h.miniStatusShow = [](PruvTask*, bool show, bool atOnce) { g_exitMiniShows.emplace_back(show, atOnce); };
  h.miniStatusSetCompact = [](PruvTask*, bool compact) { g_exitMiniCompact.push_back(compact); };
  rpgFieldSetHooks(h);
  WeaponAuraWorld aura = restore.aura;
  aura.dungeonTrailPool = [] { return static_cast<void*>(&g_exitToken); };
  // Each actor's own address is returned as its model. A released model can then be matched
  // directly with the &a->actor addresses collected once the battle runs.
  aura.actorModel = [](RpgActor* a) { return reinterpret_cast<IsmObject*>(a); };
  aura.releaseTrails = [](IsmObject* model) { g_exitTrailReleases.push_back(model); };
  rpgWeaponAuraSetWorld(aura);
  parts.menuClose = [] { ++g_exitMenuCloses; };

  // Through its own exit state, and cut from outside its states (the RPG core's end called while the
  // battle runs, the dungeon left under it): the list closes and the ribbons go once either way.
  const struct {
    const char* how;
    void (*end)();
  } kEnds[] = {{"lost", [] { rbMainLose(); }},
               {"ended by the RPG core", [] { rpgCoreEndBattle(); }},
               {"cut by leaving the dungeon", [] { rpgCoreLeaveDungeon(true); }}};
  for (const auto& e : kEnds) {
    SCOPED_TRACE(e.how);
    g_exitMenuCloses = 0;
    g_exitTrailReleases.clear();
    // The sub-task slots of the next battle may lie at the same addresses. With the old counts
    // kept, a fake would no longer see its first run, would not disable itself and so would not
    // report itself prepared.
    g_fakeRuns.clear();
    ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
    ASSERT_TRUE(runTo(kRbMainRun));
    std::vector<IsmObject*> actors;
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) actors.push_back(reinterpret_cast<IsmObject*>(&a->actor));
    // Cleared only now, because the bring-up may itself have shown the mini status; what is
    // recorded from here on belongs to the end of the battle.
    g_exitMiniShows.clear();
    g_exitMiniCompact.clear();
    if (std::strcmp(e.how, "lost") == 0) {
      // Stopping the actions hides the mini status at once, before the battle's exit.
      rbMainStopActions(true);
      ASSERT_FALSE(g_exitMiniShows.empty());
      // The pair is the hook's show and atOnce arguments. Stopping the actions sends (false,
      // false); the end of the battle must then send (false, true), so the two hides can be told
      // apart.
      EXPECT_EQ(g_exitMiniShows.back(), std::make_pair(false, false));
    }
    e.end();
    // A lost battle needs some frames to pass through its exit state. The loop checks for an
    // active battle before each frame, so an end that has already taken effect runs none.
    for (int32_t i = 0; i < 5 && rpgCoreIsBattleActive(); ++i) frame();
    ASSERT_FALSE(rpgCoreIsBattleActive());

    ASSERT_FALSE(g_exitMiniShows.empty());
    EXPECT_EQ(g_exitMiniShows.back(), std::make_pair(false, true)) << "hidden at once";
    ASSERT_FALSE(g_exitMiniCompact.empty());
    EXPECT_TRUE(g_exitMiniCompact.back()) << "compact for the field";
    EXPECT_EQ(g_exitMenuCloses, 1);
    // The actor kept through the exit at least; only battle actors, each once.
    EXPECT_FALSE(g_exitTrailReleases.empty()) << "the ribbons of the actors still there";
    // Each released model must be one of this battle's actors and appear once. Not every actor has
    // to be listed, since some may be gone before the release; that is why the check above asks
    // only for a list that is not empty.
    for (IsmObject* model : g_exitTrailReleases) {
      EXPECT_NE(std::find(actors.begin(), actors.end(), model), actors.end());
      EXPECT_EQ(std::count(g_exitTrailReleases.begin(), g_exitTrailReleases.end(), model), 1);
    }
    const size_t released = g_exitTrailReleases.size();
    // Called once more with no battle running: the count must not grow, so a second release after
    // the end is harmless to the ribbons.
    rpgWeaponAuraReleaseBattle();
    EXPECT_EQ(g_exitTrailReleases.size(), released) << "no battle, no battle actors";
  }
}

int g_partPostEffects = 0;
int g_partLights = 0;

// The dungeon-scene commands may ask a battle to keep its post effects and lights: showing the arena
// (its first registration with the draw list, and again after a hide) must not put the part's back.
TEST_F(Battle, KeptPostEffectsAndLightsStayWhenTheArenaIsShown) {
  struct Restore {
    RpgDungeonOps ops = rpgGetDungeonOps();
    ~Restore() { rpgSetDungeonOps(ops); }
  } restore;
  RpgDungeonOps ops = restore.ops;
  ops.applyPartPostEffect = [] { ++g_partPostEffects; };
  ops.applyPartLight = [] { ++g_partLights; };
  rpgSetDungeonOps(ops);
  // The real draw task takes the place of the fake one here, because rbDrawContains and the hiding
  // and showing of the arena depend on its list.
  parts.create[kRbTaskDraw] = rbDrawCreate;
  const struct {
    bool keepPost, keepLights;
  } kCases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "keep post " << c.keepPost << ", lights " << c.keepLights);
    g_partPostEffects = g_partLights = 0;
    g_fakeRuns.clear();
    ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
    // The request has to come between start() and runTo(): the arena is first shown during the
    // bring-up, and a later request would come after the part's effects had been applied.
    if (c.keepPost) rbMainKeepPostEffect();
    if (c.keepLights) rbMainKeepLights();
    ASSERT_TRUE(runTo(kRbMainRun));
    ASSERT_TRUE(rbDrawContains(rpgCoreGetWorld())) << "the arena is a scene object";
    rbMainShowActors(false);
    rbMainShowActors(true);
    // Only whether the hook was called matters, not how often, as both the first showing and the
    // one after the hide may call it. With keepPost true and keepLights false, the post effect
    // count must be 0 and the light count above 0.
    EXPECT_EQ(g_partPostEffects > 0, !c.keepPost);
    EXPECT_EQ(g_partLights > 0, !c.keepLights);
    rpgCoreEndBattle();
  }
}

TEST_F(Battle, AnEventBattleMakesNoHudAndEndsAsAVictoryOnceLoaded) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}}), true));
  // The loop waits for the battle to end and not for a state, since an event battle never reaches
  // kRbMainRun. The limit of 200 steps keeps a battle that hangs from hanging the test.
  for (int32_t i = 0; i < 200 && rpgCoreIsBattleActive(); ++i) step();
  EXPECT_FALSE(rpgCoreIsBattleActive());
  EXPECT_EQ(g_hudCreated, 0);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultVictory);
  const std::vector<int32_t> states = statesLogged();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), kRbMainEnd);
  EXPECT_EQ(std::count(states.begin(), states.end(), kRbMainRun), 0) << "never runs a turn";
}

TEST_F(Battle, AnArenaThatCannotBeSetUpEndsTheBattleInsteadOfWaiting) {
  ASSERT_TRUE(start(makeEncounter({{{999, 1, 1, 0}}})));  // no such monster
  for (int32_t i = 0; i < 100 && rpgCoreIsBattleActive(); ++i) step();
  EXPECT_FALSE(rpgCoreIsBattleActive());
  // Nobody has won anything here. The battle that could not be set up still reports a victory, so
  // the field carries on as after a won battle and not as after a defeat.
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultVictory);
  EXPECT_TRUE(log.contains("the arena cannot be set up", qv::LogLevel::Warn));
}

TEST_F(Battle, ALoadThatNeverCompletesStopsHoldingTheBattleAfterItsTimeOut) {
  parts.startIsDone = [] { return false; };
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainPlace));
  // From here on frame() replaces step(), so completeAll is no longer called and the pictures stay
  // pending. Together with startIsDone answering false, this gives the HUD state two waits that
  // can only end by giving up.
  frame();  // the assist pictures are asked for and never arrive
  ASSERT_EQ(work()->state, kRbMainHud);
  // The two loops bracket the time-out: after 300 frames the battle must still be waiting, and at
  // most 400 more may pass before it runs. A limit changed to 300 frames or fewer, or to well over
  // 700, fails this test.
  for (int32_t i = 0; i < 300; ++i) frame();
  EXPECT_EQ(work()->state, kRbMainHud) << "it waits a while";
  for (int32_t i = 0; i < 400 && work()->state == kRbMainHud; ++i) frame();
  EXPECT_EQ(work()->state, kRbMainRun);
  EXPECT_TRUE(log.contains("gave up waiting for the opening scene", qv::LogLevel::Warn));
  EXPECT_TRUE(log.contains("gave up waiting for \"/BATTLE/PARTS/VS/assist/chara010.tid\"", qv::LogLevel::Warn));
}

// The program ending while actors still load: the game data may be released before the core, so
// the fallen party it reads is no defeat and nothing starts a game over.
TEST_F(Battle, ABattleCutOffByTheShutdownIsNotJudgedAndStartsNoGameOver) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainPlace));
  // Slots 0 and 1 are the whole party from SetUp, so with both at 0 HP any judging of the battle
  // would find a wiped party. The log checks below prove that no such judging took place.
  for (int32_t slot : {0, 1}) {
    RbCharaWork* a = rbCharaGetPartyBySlot(slot);
    ASSERT_NE(a, nullptr);
    dbCharaSetHp(rbCharaGetRecord(a), 0);
  }
  EXPECT_TRUE(rpgCoreDestroy());
  EXPECT_TRUE(log.contains("the battle is cut off by the shutdown", qv::LogLevel::Info));
  EXPECT_FALSE(log.contains("the party is wiped"));
  EXPECT_FALSE(log.contains("battle: ended"));
}

TEST_F(Battle, ResultCodesOutsideZeroToThreeAreRefused) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  for (int32_t code : {0, 1, 2, 3}) {
    EXPECT_TRUE(rbMainSetResult(code));
    EXPECT_EQ(rpgCoreGetBattleResult(), static_cast<uint32_t>(code));
  }
  // The loop above ends with code 3 stored, so each refused code must leave exactly 3 behind. The
  // values -1 and 4 are the nearest neighbours of the valid range on either side.
  for (int32_t code : {-1, 4, 1000}) {
    EXPECT_FALSE(rbMainSetResult(code)) << code;
    EXPECT_EQ(rpgCoreGetBattleResult(), 3u) << "the stored code stays";
  }
}

// ---- The field script ----

// Fallen enemies vanish through the field script: the battle lets it run even when the field left it
// held, its scene objects hold it with the rest, and its threads end with the battle.
Stcm2LoaderSlot* g_fieldScript = nullptr;

class BattleFieldScript : public Battle {
 protected:
  void SetUp() override {
    Battle::SetUp();
    JsInitConfig config;
    config.workCount = 16;
    config.subWorkCount = 16;
    ASSERT_TRUE(JS_Init(config));
    ASSERT_TRUE(stcm2LoaderInit(4, 0, 0, 1));
    std::string why;
    // The script adds 1 to its exported int runs, yields and jumps back, so the counter grows by
    // one each time the thread is resumed. It never finishes by itself; if it is done, something
    // has ended it.
    ASSERT_TRUE(qvtools::stcm2Assemble(".export main main\n.export runs runs\n.data runs int = 0\n"
                                       "main:\n    addto runs, 1\n    yield\n    jump @main\n",
                                       bytes_, why))
        << why;
    g_fieldScript = stcm2LoaderLoadFromMemory(bytes_.data(), static_cast<uint32_t>(bytes_.size()), 0, 3);
    ASSERT_NE(g_fieldScript, nullptr);
    // Loading is not finished when the slot is returned. Each tick runs the loader's collect step,
    // and ten of them must be enough for the script to settle before a battle may use it.
    for (int32_t i = 0; i < 10 && !stcm2LoaderIsSettled(g_fieldScript); ++i) tick();
    ASSERT_TRUE(stcm2LoaderIsSettled(g_fieldScript));
    parts.create[kRbTaskDraw] = rbDrawCreate;
    // The hook has no captures and reads the global, which is why the slot is kept in
    // g_fieldScript and not in the fixture.
    parts.fieldScript = [] { return g_fieldScript; };
    parts.drawAddScript = rbDrawAddScript;
  }
  void TearDown() override {
    // The battle must go first, as it holds the script among its scene objects. The script is then
    // released and collected before the loader and the script system shut down, and the base
    // TearDown finds no battle left to end.
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    stcm2LoaderRelease(g_fieldScript);
    g_fieldScript = nullptr;
    stcm2LoaderCollect();
    stcm2LoaderTerm();
    JS_Term();
    Battle::TearDown();
  }
  // One frame including the script side: after the battle's step the loader collects and
  // JS_FrameBegin lets the script threads go on. With step() alone the runs counter would not be
  // driven.
  void tick() {
    step();
    stcm2LoaderCollect();
    JS_FrameBegin(1);
  }
  bool tickTo(int32_t state) {
    for (int32_t i = 0; i < 200; ++i) {
      if (work() != nullptr && work()->state == state) return true;
      tick();
    }
    return false;
  }
  static int32_t runs() {
    // If the global cannot be found the result is -1 both before and after, so advances() reports
    // a missing script as not running.
    int32_t v = -1;
    if (const void* p = stcm2LoaderFindGlobal(g_fieldScript, "runs")) std::memcpy(&v, p, 4);
    return v;
  }
  // Whether the work of the script's thread is held (its updates off, as a held scene object's are).
  static bool held(int32_t thread) {
    const JsWork* w = JS_GetWork(thread);
    // Also false when the thread has no work any more, so "not held" alone does not prove that it
    // runs; the test therefore asks advances() as well.
    return w != nullptr && (w->state & static_cast<int32_t>(kJsFlagUpdate)) == 0;
  }
  // Whether the script's thread ran during a few frames.
  bool advances() {
    const int32_t before = runs();
    for (int32_t i = 0; i < 3; ++i) tick();
    return runs() > before;
  }

  // A member, so the assembled bytes stay in place until after TearDown has released the script
  // loaded from them.
  std::vector<uint8_t> bytes_;
};

TEST_F(BattleFieldScript, RunsThroughTheBattleIsHeldWithTheSceneObjectsAndStopsAtTheEnd) {
  // The field holds its script, with a thread of a fallen enemy in it.
  stcm2LoaderSetRunFlags(g_fieldScript, true, true);
  // Started after the run flags were set, so the thread is held from its birth and nothing but the
  // battle can let it go.
  const int32_t thread = stcm2LoaderStartThread(g_fieldScript, "main", 0);
  ASSERT_GE(thread, 0);
  EXPECT_TRUE(held(thread)) << "held by the field";

  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(tickTo(kRbMainRun));
  EXPECT_TRUE(rbDrawContains(g_fieldScript)) << "one of the battle's scene objects";
  EXPECT_FALSE(held(thread)) << "the battle lets it run";
  EXPECT_TRUE(advances());
  rbDrawSetVisible(false);
  EXPECT_TRUE(held(thread)) << "hidden scene objects hold it";
  rbDrawSetVisible(true);
  EXPECT_FALSE(held(thread));

  rbMainLose();
  for (int32_t i = 0; i < 10 && rpgCoreIsBattleActive(); ++i) tick();
  ASSERT_FALSE(rpgCoreIsBattleActive());
  EXPECT_TRUE(stcm2LoaderIsScriptDone(g_fieldScript)) << "its threads end with the battle";
  EXPECT_FALSE(advances());
}

// ---- The actor manager ----

TEST_F(Battle, EnemiesOfOneMonsterAreNumberedAndALoneOneIsNot) {
  ASSERT_TRUE(start(makeEncounter({{{7, 2, 2, 0}}, {{9, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  ASSERT_EQ(rbCharaCountEnemies(), 3);
  std::vector<int32_t> kinds;
  for (int32_t n = 0; n < 3; ++n) kinds.push_back(enemy(n)->actor.unit->kindNumber);
  // The two of monster 7 are numbered 0 and 1 in order of placement, while the single 9 gets -1,
  // meaning no number.
  EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, -1}));
  // Six kinds are recorded; a seventh is not.
  for (int32_t id = 20; id < 24; ++id) EXPECT_EQ(rbCharaMgrCountKind(id), 0) << id;
  // Monsters 7 and 9 already take two of the six entries and ids 20 to 23 above take the other
  // four, each returning 0 as a new kind. Id 30 finds no entry left and gets -1.
  EXPECT_EQ(rbCharaMgrCountKind(30), -1);
  EXPECT_EQ(rbCharaMgrCountKind(7), 2) << "a recorded kind still counts";
}

TEST_F(Battle, OncePlacedTheActorsLoadTheirOptionalListsAheadButASpawnedOneDoesNot) {
  ASSERT_TRUE(start(makeEncounter({{{101, 2, 2, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* spawned = rbCharaMgrAddClone(enemy(0), 101);
  ASSERT_NE(spawned, nullptr);
  constexpr uint32_t kAhead = kRbCharaListB | kRbCharaListC | kRbCharaListD;
  // Walks the table until the first null and passes over the spawned actor. The three flags may be
  // set in different frames, so all must be present on every other actor before this is true.
  auto allLoaded = [&] {
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
      if (a != spawned && (a->flags & kAhead) != kAhead) return false;
    }
    return true;
  };
  for (int32_t i = 0; i < 100 && !allLoaded(); ++i) step();
  EXPECT_TRUE(allLoaded());
  EXPECT_EQ(spawned->flags & kAhead, 0u) << "made for a scene, it loads nothing ahead";
}

TEST_F(Battle, TheActorTableHoldsTwentyTwoAndRefusesMore) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* first = enemy(0);
  int32_t added = 0;
  while (rbCharaMgrAddClone(first, 101) != nullptr && added < 40) ++added;
  EXPECT_EQ(rbCharaCount(), kRbActorMax);
  // Two party members and one enemy stand there before the loop, so 22 - 3 = 19 clones fit and the
  // next call returns null. The bound of 40 only ends the loop should the table fail to refuse.
  EXPECT_EQ(added, kRbActorMax - 3);
  EXPECT_TRUE(log.contains("all 22 actor slots are in use", qv::LogLevel::Warn));
  EXPECT_EQ(rbCharaMgrAddClone(first, 0), nullptr) << "monster 0 makes nothing";
  EXPECT_TRUE(rbCharaIsSpawned(rbCharaGetSpawned(0)));
}

namespace {
// Compares x and z only; the height is read because rpgActorGetPos delivers it, but placement is
// judged on the ground plane.
void expectAt(const RbCharaWork* a, float x, float z, const char* what) {
  float px = 0.0f, py = 0.0f, pz = 0.0f;
  rpgActorGetPos(&a->actor, &px, &py, &pz);
  EXPECT_NEAR(px, x, 1e-4f) << what;
  EXPECT_NEAR(pz, z, 1e-4f) << what;
}
}  // namespace

TEST_F(Battle, ALoneEnemyStandsAtItsSideCentreAndThreeThatFitNoRingTakeTheFixedSpots) {
  ASSERT_TRUE(start(makeEncounter({{{101, 3, 3, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, r1 = 0.0f;
  ASSERT_TRUE(rpgCoreGetBattleMarker(&cx, &cy, &cz, &r1));
  const float eps = std::atan2(encounter.position[0] - cx, encounter.position[2] - cz);
  // Radii too big for any ring around the leader, small enough for the spots.
  for (int32_t n = 0; n < 3; ++n) enemy(n)->actor.radius = r1 / 4.0f;
  *rdMainGetEncounterPos() = encounter;
  rbCharaMgrPlace();
  // eps is the direction from the marker to the party, measured from +z; the minus signs turn it
  // round, so (s, c) points to the enemy side opposite the party.
  const float s = -std::sin(eps), c = -std::cos(eps);
  // b runs along the enemy direction and a across it. With the party straight towards +z, eps is
  // 0, s is 0 and c is -1: the leader's (0, 0.75 r1) becomes x 0, z -0.75 r1, and the second's
  // (-0.5 r1, 0.5 r1) becomes x 0.5 r1, z -0.5 r1.
  auto spot = [&](float a, float b, int32_t n, const char* what) { expectAt(enemy(n), b * s + a * c, b * c - a * s, what); };
  spot(0.0f, 0.75f * r1, 0, "the leader");
  spot(-0.5f * r1, 0.5f * r1, 1, "the second, from entry 2");
  spot(0.5f * r1, 0.5f * r1, 2, "the third");
  EXPECT_TRUE(log.contains("on the fixed spots", qv::LogLevel::Info));

  // Two of them gone, the last one stands at the centre of the enemy side.
  rbCharaDestroy(enemy(0), true);
  // The same index again on purpose: after the first removal the remaining enemies move up, so
  // enemy(0) is now the next one.
  rbCharaDestroy(enemy(0), true);
  ASSERT_EQ(rbCharaCountEnemies(), 1);
  *rdMainGetEncounterPos() = encounter;
  rbCharaMgrPlace();
  expectAt(enemy(0), -(r1 / 2.0f) * std::sin(eps), -(r1 / 2.0f) * std::cos(eps), "alone");
}

// ---- Battle actors ----

TEST_F(Battle, AKnockedOutMemberLiesAtLeastFortyFramesAndStandsWhenHealed) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  RpgUnit* u = hero->actor.unit;
  // The lying motion has played out at once: only the actor's own wait holds it.
  qvtest::FakeModelLayer::model(rpgActorGetModel(&hero->actor))->ended = true;
  // Runs the knock-out twice, without and with the lying motion 24 bound. When it is missing the
  // actor must still get down, showing motion 17 instead; the second round starts from the
  // standing state in which the first one ended.
  for (bool lyingReady : {false, true}) {
    u->motions[u->currentSet & 1u][24].state = lyingReady ? kRpgMotionBound : 0;
    stChara* r = rbCharaGetRecord(hero);
    dbCharaSetHp(r, 0);
    rbCharaKnockOut(hero);
    EXPECT_EQ(hero->state, kRbCharaKnockOut);
    int32_t frames = 0;
    while (hero->state != kRbCharaLyingDown && frames < 200) {
      step();
      ++frames;
    }
    ASSERT_EQ(hero->state, kRbCharaLyingDown);
    EXPECT_GE(frames, 40);
    EXPECT_EQ(hero->actor.motion, lyingReady ? 24 : 17);
    EXPECT_TRUE(rbCharaIsKnockedOut(hero));
    for (int32_t i = 0; i < 5; ++i) step();
    EXPECT_EQ(hero->state, kRbCharaLyingDown) << "stays down at 0 HP";
    dbCharaSetHp(r, dbCharaGetMaxHp(r));
    // One step is enough: the lying actor looks at its HP each frame and stands up as soon as they
    // are above 0, with no separate revive call.
    step();
    EXPECT_EQ(hero->state, kRbCharaStanding);
    EXPECT_FALSE(rbCharaIsKnockedOut(hero));
    EXPECT_EQ(hero->flags & (kRbCharaKnockedOut | kRbCharaLying), 0u);
  }
}

TEST_F(Battle, FreeMovementKeepsInsideTheMoveCircleAndTheRangeNeverDropsBelowTheRadius) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  rpgActorSetPos(&hero->actor, 0.0f, 0.0f, 0.0f);
  rpgActorSetRot(&hero->actor, 0.0f, 0.0f, 0.0f, false);
  // Called after the actor is put at the origin, because the move circle is centred where the move
  // begins. The range includes the actor's radius, so the body's outer edge and not its centre is
  // what must stay inside.
  rbCharaBeginMove(hero);
  const float radius = hero->actor.radius;
  const float range = hero->moveRemaining;
  EXPECT_NEAR(range, dbCharaGetMove(rbCharaGetRecord(hero)) + radius, 1e-5f);
  // Facing +z, a long step that way ends on the move circle.
  EXPECT_TRUE(rbCharaFreeMove(hero, 0.0f, 50.0f, false, true));
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&hero->actor, &x, &y, &z);
  float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
  ASSERT_TRUE(rpgCoreGetBattleMarker(&mx, &my, &mz, &arena));
  // The distance from the origin is the distance walked, as the hero started there. Adding the
  // radius gives the outer edge, which must lie within the smaller of the two circles.
  EXPECT_LE(std::hypot(x, z) + radius, std::min(range, arena) + 1e-4f) << "inside the move circle and the arena";
  EXPECT_TRUE(rbCharaUpdateMoveRange(hero, false));
  EXPECT_GE(hero->moveRemaining, radius);
  // About 56.6 units from the start of the move, far beyond the range. The remaining distance
  // would fall below zero but is held at the radius.
  rpgActorSetPos(&hero->actor, 40.0f, 0.0f, 40.0f);
  rbCharaUpdateMoveRange(hero, false);
  EXPECT_FLOAT_EQ(hero->moveRemaining, radius) << "a used-up range still lets it turn on the spot";
}

TEST_F(Battle, AKnockBackStopsAtTheArenaEdge) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* foe = enemy(0);
  float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
  ASSERT_TRUE(rpgCoreGetBattleMarker(&mx, &my, &mz, &arena));
  rpgActorSetPos(&foe->actor, 0.0f, 0.0f, 0.0f);
  // Ten times the arena radius cannot fit inside the arena, so the edge must end the flight
  // whatever the actor's size.
  rbCharaStartKnockBack(foe, 10.0f * arena);  // without an acting unit it flies along +x
  int32_t frames = 0;
  while (foe->state == kRbCharaKnockBack && frames < 100) {
    step();
    ++frames;
  }
  EXPECT_EQ(foe->state, kRbCharaStanding);
  EXPECT_LT(frames, 32) << "it stopped at the edge, not at the end of its 30 frames";
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&foe->actor, &x, &y, &z);
  // The centre comes to rest one radius short of the arena's edge, so the body touches the edge
  // without crossing it.
  EXPECT_NEAR(x, arena - foe->actor.radius, 1e-4f);
  EXPECT_NEAR(z, 0.0f, 1e-4f);
}

TEST_F(Battle, AJumpStartsFromTheGroundOrAWalkButNotInMidAir) {
  ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(runTo(kRbMainRun));
  RbCharaWork* hero = rbCharaGetPartyBySlot(0);
  ASSERT_NE(hero, nullptr);
  hero->actor.motion = 16;  // walking
  rbCharaFreeMove(hero, 0.0f, 0.0f, true, false);
  EXPECT_EQ(hero->actor.motion, 11) << "a jump from walking";
  hero->actor.motion = 12;  // falling
  // Sets up a fall by hand: the sub-step, a downward speed and a height of 3 must agree with
  // motion 12, or the actor might count as standing on the ground and be allowed to jump.
  hero->actor.moveStateRef->subStep = 1;
  hero->actor.moveStateRef->vy = -0.05f;
  rpgActorSetPos(&hero->actor, 0.0f, 3.0f, 0.0f);
  rbCharaFreeMove(hero, 0.0f, 0.0f, true, false);
  EXPECT_EQ(hero->actor.motion, 12) << "a jump in mid-air is ignored";
}

// ---- Actor motions ----

class ActorMotion : public Battle {
 protected:
  void SetUp() override {
    Battle::SetUp();
    ASSERT_TRUE(start(makeEncounter({{{101, 1, 1, 0}}})));
    ASSERT_TRUE(runTo(kRbMainRun));
    hero = rbCharaGetPartyBySlot(0);
    ASSERT_NE(hero, nullptr);
    unit = hero->actor.unit;
    model = qvtest::FakeModelLayer::model(rpgActorGetModel(&hero->actor));
    ASSERT_NE(model, nullptr);
  }
  // Makes exactly the given motions playable: every slot of the active bank is cleared first, then
  // the listed ones are marked bound. What the battle itself had loaded no longer counts, so the
  // fallback order can be tested.
  void ready(std::initializer_list<int32_t> ids) {
    RpgUnitMotionSlot* bank = unit->motions[unit->currentSet & 1u];
    for (int32_t i = 0; i < kRpgUnitMotionCount; ++i) bank[i].state = 0;
    for (int32_t id : ids) bank[id].state = kRpgMotionBound;
  }
  RbCharaWork* hero = nullptr;
  RpgUnit* unit = nullptr;
  qvtest::FakeModel* model = nullptr;
};

TEST_F(ActorMotion, AMotionNotLoadedFallsBackToStandingThenToTheFirst) {
  struct Case {
    std::initializer_list<int32_t> loaded;
    int32_t plays;
  };
  // Motion 30 is asked for each time. With only 9 bound, 9 plays; with only 1 bound, 1 plays; with
  // nothing bound, 30 itself is passed on; and with 30 bound it wins over 9.
  for (const Case& c : {Case{{9}, 9}, Case{{1}, 1}, Case{{}, 30}, Case{{30, 9}, 30}}) {
    ready(c.loaded);
    hero->actor.motion = 30;
    rpgActorApplyMotion(&hero->actor, 1.0f, true);
    EXPECT_EQ(model->playing, c.plays);
  }
}

TEST_F(ActorMotion, FrameMarksFireOnceAsTheFramePassesThemAndAcrossALoopsWrap) {
  struct Case {
    float from, to, mark;
    bool fires;
  };
  // The start of the step counts and its end does not: from 4 to 6, marks 4 and 5 fire and 6 waits
  // for the next step, so no mark fires twice. When the frame wraps from 40 to 2, only marks from
  // 40 upwards fire, so 45 does but 1 and 39 do not.
  for (const Case& c : {Case{4, 6, 5, true}, Case{6, 8, 5, false}, Case{4, 6, 4, true}, Case{4, 6, 6, false},
                        Case{40, 2, 45, true}, Case{40, 2, 1, false}, Case{40, 2, 39, false}}) {
    EXPECT_EQ(rpgActorMarkPassed(c.from, c.to, c.mark), c.fires) << c.from << " -> " << c.to << " mark " << c.mark;
  }
  // A swing at frame 5 of motion 44 plays its cue once as the motion runs from 4 through 8.
  ready({44});
  hero->actor.motion = 44;
  model->frame = 4.0f;
  model->frameStep = 2.0f;
  // The bring-up may already have played cues, so only the increase counts. The two calls move the
  // frame from 4 to 6 and from 6 to 8, and a mark at 5 falls in the first step alone.
  const size_t before = models->sharedCuesPlayed().size();
  rpgActorApplyMotion(&hero->actor, 1.0f, false);
  rpgActorApplyMotion(&hero->actor, 1.0f, false);
  ASSERT_EQ(models->sharedCuesPlayed().size(), before + 1);
  EXPECT_EQ(models->sharedCuesPlayed().back(), 1050);
}

TEST_F(ActorMotion, AFadeKeepsItsCourseAndTurnsBackFromWhereItIs) {
  RpgActor& a = hero->actor;
  // Fading out at once gives a known starting point, so the fade in that follows is a real change
  // and starts a tween of its own.
  rpgActorFade(&a, false, true);
  rpgActorFade(&a, true, false);
  EXPECT_FLOAT_EQ(a.fade.duration, 15.0f);
  a.fade.time = 5.0f;
  const TweenCurve running = a.fade;
  rpgActorFade(&a, true, false);
  EXPECT_EQ(std::memcmp(&a.fade, &running, sizeof running), 0) << "fading in again keeps the running tween";
  EXPECT_TRUE(rpgActorIsFadeRunning(&a));
  // The value reached part-way is read before the turn, since the new fade out must start from it
  // and not from fully visible; otherwise the actor would jump in brightness.
  const float now = tweenGetValue(a.fade);
  rpgActorFade(&a, false, false);
  EXPECT_FLOAT_EQ(a.fade.start, now);
  EXPECT_FLOAT_EQ(a.fade.end, 0.0f);
  EXPECT_FLOAT_EQ(a.fade.duration, 10.0f);
  rpgActorFade2(&a, true, false);
  EXPECT_FALSE(rpgActorIsFade2Running(&a)) << "already in";
  rpgActorFade2(&a, false, false);
  EXPECT_FLOAT_EQ(a.fade2.duration, 4.0f);
}

TEST_F(ActorMotion, BigModelsTakeTheirOwnCollisionExtent) {
  struct Case {
    int32_t model;
    float radius, height;
  };
  const float baseRadius = rpgUnitGetRadius(unit), baseHeight = rpgUnitGetHeight(unit);
  for (const Case& c : {Case{426, 3.8f, 5.0f}, Case{427, baseRadius, 3.0f}, Case{428, baseRadius * 0.33f, baseHeight * 0.6f},
                        Case{421, 0.8f, baseHeight}}) {
    // Picks the first part of the active set, index 0 for set 0 and index 5 for set 1, as that is
    // where the model id deciding the extent is read.
    unit->parts[5 * (unit->currentSet & 1u)].modelId = c.model;
    hero->actor.motion = 9;
    ready({9});
    ASSERT_TRUE(rpgActorUpdate(&hero->actor));
    EXPECT_FLOAT_EQ(hero->actor.radius, c.radius) << c.model;
    EXPECT_FLOAT_EQ(hero->actor.height, c.height) << c.model;
    // The scaled extent goes into radius while baseRadius keeps the unit's own value. The 0.33 of
    // model 428 therefore applies to the base and not to the result of the case before it, and
    // repeated updates do not shrink the actor further.
    EXPECT_FLOAT_EQ(hero->actor.baseRadius, baseRadius);
  }
  float x = 0.0f, y = 0.0f, z = 0.0f, feetY = 0.0f;
  unit->parts[5 * (unit->currentSet & 1u)].modelId = 426;
  rpgActorUpdate(&hero->actor);
  rpgActorGetPos(&hero->actor, &x, &feetY, &z);
  rpgActorGetFocusPoint(&hero->actor, &x, &y, &z, true);
  // Measured from the feet, so the result does not depend on where the hero stands. Model 426 is
  // 5.0 high: with the last argument true the focus is held at 2.5, with false it may rise to 3.5.
  EXPECT_FLOAT_EQ(y - feetY, 2.5f) << "a tall unit's focus is clamped";
  rpgActorGetFocusPoint(&hero->actor, &x, &y, &z, false);
  EXPECT_FLOAT_EQ(y - feetY, 3.5f);
}

}  // namespace
