// Battle turns on fakes: a battle brought up to its running state with the turn manager, its turns,
// the player's input (scripted pad, fixed frame rate) and the enemy decision (scripted random draws).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakePad.h"
#include "FakeRandom.h"
#include "GroundScriptKit.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "WindowSystemScope.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSettings.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/OrbitCamera.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/BattleChara.h"
#include "game/core/GameCore.h"
#include "game/core/GameTitle.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Tween.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiSkillList.h"
#include "ui/core/Wnd.h"

namespace {

using qvtest::makeEncounter;

std::map<PruvTask**, int> g_turnFakeRuns;

int turnFakeSubTask(PruvTaskManager* m, int mode, PruvTask* t) {
  auto** slot = static_cast<PruvTask**>(m->GetTaskWork(t));
  if (mode == kPruvTaskDestroy) {
    if (slot != nullptr && *slot == t) *slot = nullptr;
  } else if (mode >= kPruvTaskRun && g_turnFakeRuns[slot]++ == 0) {
    m->DisableTask(t);
  }
  return kPruvRunChildren;
}

PruvTask* turnFakeCreate(BattleWork* w, PruvTask** slot) {
  *slot = gtfGetManager()->CreateTask(w->task, 0, "FakeSubTask", 0, 1, turnFakeSubTask, slot);
  return *slot;
}

void strikeSkill(qvtools::DbRecordDraft& s, int32_t targetType, int32_t type, int32_t power) {
  s.set("attackKind", type == 5 ? 4 : 0).set("type", type).set("targetType", targetType).set("range", 200);
  s.set("scope", 0x8001).set("hitCount", 1).set("power", power).set("payValue", 300);
}

class Turns : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_turnFakeRuns.clear();
    sysSetFrameRate(60.0f);
    for (int32_t id : {1, 2}) {
      auto& p = db->player(id, 100, id == 1 ? 60 : 5);
      p.setText("name", id == 1 ? "Hero 1" : "Hero 2").set("baseParam", 3, 11);  // a move range of 3
      p.set("skillId", 10, 0).set("skillId", 11, 1);
      for (uint32_t slot = 0; slot < 3; ++slot) p.set("slotOwner", id, slot).set("slotIndex", 1, slot);
      if (id == 1) p.set("slotOwner", id, 3).set("slotIndex", 2, 3);  // hero 1 has a charge skill
    }
    for (int32_t id : {101, 102}) db->monster(id, 60, 8).setText("name", "Slime").set("skillId", 20, 0).set("aiKey", 1, 0).set("aiKey", 1, 1);
    strikeSkill(db->skill(10), 2, 0, 10);
    strikeSkill(db->skill(11), 2, 0, 10);
    strikeSkill(db->skill(20), 2, 0, 10);
    strikeSkill(db->skill(13), 1, 0, 10);  // aims at the actor's own side
    strikeSkill(db->skill(14), 3, 0, 10);  // aims at anyone: a plain attack starting from the actor
    db->battleAi(1).set("value", 50, 1).set("value", 4, 4);
    auto& revival = db->skill(30);
    strikeSkill(revival, 1, 0, 10);
    revival.set("attackKind", 5);
    // The revival action of a fallen member with ability 63: half its HP back.
    auto& rise = db->skill(7100);
    strikeSkill(rise, 1, 5, 0);
    rise.set("attackKind", 5).set("hpAmount", 50);
    // A strike that knocks its targets 2.0 back, and the special skill that opens the item list.
    auto& knock = db->skill(41);
    strikeSkill(knock, 2, 0, 10);
    knock.set("range2", 20);
    db->skill(7001).set("attackKind", 6).set("targetType", 1);
    // A transformation skill (attack kind 9) for the command tests.
    db->skill(40).setText("name", "Blaze Form").set("attackKind", 9).set("type", 9).set("scope", 0x8001).set("hitCount", 1);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/101/002.ism2",
                             "/MODEL/CHARA/102/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    draft();
    bindDb();
    db->addMember(1, 0);
    db->addMember(2, 1);
    battleRegister();
    rbCalcRegister();
    padInit(0, 32);
    parts = rbMainGetParts();
    for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl, kRbTaskCollision, kRbTaskDraw}) parts.create[i] = turnFakeCreate;

  }
  void TearDown() override {
    if (uiReplaced_) rbTurnSetUi(uiBefore_);
    if (HasFailure()) {
      for (const std::string& l : log.lines()) std::printf("  log: %s\n", l.c_str());
    }
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    rbMainSetParts(BattleParts{});
    RpgTestWorld::TearDown();
  }
  // Records a derived fixture adds before the tables are bound.
  virtual void draft() {}
  // Replaces the turn's interface calls until the test ends.
  void replaceTurnUi(const RbTurnUi& ui) {
    if (!uiReplaced_) uiBefore_ = rbTurnGetUi();
    uiReplaced_ = true;
    rbTurnSetUi(ui);
  }
  RbTurnUi uiBefore_{};
  bool uiReplaced_ = false;
  bool start(uint16_t flags = 0) {
    rbMainSetParts(parts);
    if (!rpgCoreStartBattle(1, 1, &param(flags), 0, false)) return false;
    if (RpgEncounterPos* e = rdMainGetEncounterPos()) *e = RpgEncounterPos{{1.0f, 0.0f, 12.0f}, 0.0f};
    return runUntil([] { return rbMainGetWork() != nullptr && rbMainGetWork()->state == kRbMainRun; });
  }
  const BattleParam& param(uint16_t flags) {
    param_ = makeEncounter({{{101, 1, 1, 0}}, {{102, 1, 1, 0}}}, flags);
    return param_;
  }
  virtual void step() {
    // An enemy's path grid is built on a worker thread: each test frame lets it finish first, so a
    // loaded machine cannot use up a test's frame budget before the worker has run at all.
    for (int32_t i = 0; i < 5000 && rbHexIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    padUpdateAll(60.0f, 0);
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
  bool runUntil(const std::function<bool()>& done, int32_t limit = 600) {
    for (int32_t i = 0; i < limit; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  void frames(int32_t n) {
    for (int32_t i = 0; i < n; ++i) step();
  }
  static RbTurnWork* turn() { return rbTurnGetWork(); }
  // A fever crystal standing live on the field, as a gem would: an object the switches act on.
  RbObjectWork* liveCrystal() {
    RbObjectWork* o = rbObjectSpawnFever();
    if (o == nullptr || !runUntil([&] { return o->state == kRbObjectLive; }, 10)) return nullptr;
    return paused(o) ? nullptr : o;
  }
  static bool paused(const RbObjectWork* o) { return (o->flags & kRbObjectPaused) != 0; }
  static bool commandOf(int32_t charaId) {
    RbTurnWork* t = turn();
    return t != nullptr && t->phase == kRbPhaseCommand && t->inputState == 1 &&
           dbCharaGetId(rbTurnGetActorChara()) == charaId;
  }
  // Runs until hero `id` waits for a command; other heroes end their turns, enemies act on their own.
  bool commandFor(int32_t id) {
    for (int32_t i = 0; i < 3000; ++i) {
      if (commandOf(id)) return true;
      if (commandOf(id == 1 ? 2 : 1)) press(kPadR, 2);
      step();
    }
    return false;
  }
  // Holds `buttons` for n frames, then releases them for a frame.
  void press(uint32_t buttons, int32_t n) {
    pad.hold(buttons);
    frames(n);
    pad.release(buttons);
    step();
  }
  // At 0 HP, with its lying motion ready and played out, so its fall takes no waiting on the model.
  static void fell(RbCharaWork* a) {
    RpgUnit* u = a->actor.unit;
    qvtest::FakeModelLayer::model(rpgActorGetModel(&a->actor))->ended = true;
    u->motions[u->currentSet & 1u][24].state = kRpgMotionBound;
    dbCharaSetHp(rbCharaGetRecord(a), 0);
  }
  int32_t linesWith(const char* text) const {
    int32_t n = 0;
    for (const std::string& l : log.lines()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  static RpgUnit* hero(int32_t id) {
    for (int32_t s = 0; s < 4; ++s) {
      RbCharaWork* a = rbCharaGetPartyBySlot(s);
      if (a != nullptr && dbCharaGetId(rbCharaGetRecord(a)) == id) return a->actor.unit;
    }
    return nullptr;
  }

  BattleParts parts;
  BattleParam param_{};
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{7}};
  qvtest::FakePad pad;
};

TEST_F(Turns, AShortComboPressAttacksAndALongHoldChargesUpTo1000MinusTheCost) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RpgUnit* u = hero(1);
  press(kPadFaceRight, 43);  // 43 frames held and the release frame: 44, still a press
  EXPECT_TRUE(log.contains("Hero 1 attacks (combo 1)", qv::LogLevel::Info));
  ASSERT_TRUE(commandFor(1)) << "the hero acts again below 750";
  const int32_t cost = u->actionCost;
  EXPECT_GT(cost, 0);
  EXPECT_LE(cost, kRbActAgainCost);
  // A long hold charges by 6 a frame until 1000 minus the cost, then releases the charged attack.
  pad.hold(kPadFaceRight);
  ASSERT_TRUE(runUntil([&] { return turn() != nullptr && turn()->inputState == 14; }, 60));
  EXPECT_GT(turn()->holdFrames, kRbComboHoldFrames);
  ASSERT_TRUE(runUntil([&] { return log.contains("releases a charge", qv::LogLevel::Info); }, 400));
  pad.release(kPadFaceRight);
  char want[64];
  std::snprintf(want, sizeof want, "releases a charge of %d", 1000 - cost);
  EXPECT_TRUE(log.contains(want, qv::LogLevel::Info));
  EXPECT_GE(u->actionCost, 1000) << "the charge is added to the cost";
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || rbTurnGetActorUnit() != u; }, 400)) << "above 750 the turn ends";
}

// A member whose combo slots name skills it no longer has (as a damaged skill table leaves every
// member) has no attack: the command says so, the combo press does nothing, and the turn still ends.
TEST_F(Turns, AMemberWithoutAComboAttackIsToldSoAndCanStillEndTheTurn) {
  ASSERT_TRUE(start());
  stChara* rec = rpgUnitGetRecord(hero(2));
  ASSERT_NE(rec, nullptr);
  for (int32_t id : {10, 11}) dbCharaForgetSkill(rec, dbSearchSkill(id), false);
  ASSERT_TRUE(commandFor(2));
  EXPECT_TRUE(log.contains("battle: Hero 2 has no combo attack", qv::LogLevel::Warn));
  EXPECT_FALSE(log.contains("Hero 1 has no combo attack", qv::LogLevel::Warn));
  press(kPadFaceRight, 2);
  frames(30);
  EXPECT_FALSE(log.contains("Hero 2 attacks", qv::LogLevel::Info));
  EXPECT_TRUE(commandOf(2)) << "the command waits on";
  press(kPadR, 2);
  EXPECT_TRUE(commandFor(1)) << "the end of the turn passes the turn on";
}

// Holding L while the action's scene runs skips it: the scene pauses under a cover that fades once
// the battle's own view is back, the action still lands, and the hero acts again.
TEST_F(Turns, HoldingLSkipsTheActionsSceneAndTheActionStillLands) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbObjectWork* crystal = liveCrystal();
  ASSERT_NE(crystal, nullptr);
  press(kPadFaceRight, 2);
  pad.hold(kPadL);
  bool skipping = false, hidden = false;
  ASSERT_TRUE(runUntil([&] {
    skipping = skipping || (turn() != nullptr && turn()->phase == kRbPhaseSkipping);
    hidden = hidden || paused(crystal);
    return log.contains("the action's scene was skipped", qv::LogLevel::Info);
  }, 600));
  pad.release(kPadL);
  EXPECT_TRUE(skipping);
  EXPECT_TRUE(log.contains("Hero 1 attacks (combo 1)", qv::LogLevel::Info));
  ASSERT_NE(turn(), nullptr);
  EXPECT_EQ(turn()->effectSlot, -1) << "the cover's slot is given back";
  EXPECT_EQ(turn()->skipStep, 0);
  ASSERT_TRUE(commandFor(1)) << "the hero acts again below 750";
  EXPECT_TRUE(hidden) << "the skip hides the field objects";
  step();
  EXPECT_FALSE(paused(crystal)) << "and the next command shows them";
}

// While hero 1 chooses, the targets of its action glow and are marked on their plates and in the
// action order; once the action is launched the glow goes, and the plates fade out for its scene.
// A skill for the party marks, on the panels, the members it may be aimed at; the marks go once the
// command leaves its preview.
std::vector<std::pair<int32_t, bool>> g_gatheredMarks;
TEST_F(Turns, ThePartyMembersASkillMayAimAtAreMarkedOnTheirPanels) {
  g_gatheredMarks.clear();
  const RbTurnUi saved = rbTurnGetUi();
  RbTurnUi ui = saved;
  ui.markGathered = [](int32_t slot, bool on) { g_gatheredMarks.emplace_back(slot, on); };
  rbTurnSetUi(ui);
  struct Restore {
    RbTurnUi ui;
    ~Restore() { rbTurnSetUi(ui); }
  } restore{saved};
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  g_gatheredMarks.clear();
  rbInputPreview(turn(), dbSearchSkill(13), false);  // aims at the actor's own side
  for (int32_t slot : {0, 1}) {
    EXPECT_NE(std::find(g_gatheredMarks.begin(), g_gatheredMarks.end(), std::make_pair(slot, true)), g_gatheredMarks.end())
        << "hero in slot " << slot;
  }
  g_gatheredMarks.clear();
  rbInputClearPreview(turn(), true);
  EXPECT_NE(std::find(g_gatheredMarks.begin(), g_gatheredMarks.end(), std::make_pair(0, false)), g_gatheredMarks.end());
  EXPECT_EQ(std::count(g_gatheredMarks.begin(), g_gatheredMarks.end(), std::make_pair(0, true)), 0);
}

// A blow that takes a hero's HP shakes its panel on the party's mini status (the panels the battle
// reaches through the field); the heroes' own blows on the slimes shake none.
SimpleUnitStatusWork g_shakenMini;
PruvTask g_shakenMiniTask;
TEST_F(Turns, AHeroStruckByASlimeShakesItsPanel) {
  g_shakenMini = SimpleUnitStatusWork{};
  g_shakenMiniTask = PruvTask{};
  g_shakenMiniTask.work = &g_shakenMini;
  struct Restore {
    RpgFieldHooks hooks;
    ~Restore() { rpgFieldSetHooks(hooks); }
  } restore{rpgFieldGetHooks()};
  RpgFieldHooks field = restore.hooks;
  field.unitStatusTask = [] { return &g_shakenMiniTask; };
  rpgFieldSetHooks(field);
  auto shaken = [] {
    int32_t slot = -1;
    for (int32_t s = 0; s < kMiniSlots; ++s)
      if (tweenGetValue(g_shakenMini.slots[s].shakeFade) > 0.0f) slot = s;
    return slot;
  };
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  random.script({0});  // every blow lands
  press(kPadFaceRight, 2);
  ASSERT_TRUE(commandFor(1)) << "hero 1 has struck and acts again";
  ASSERT_TRUE(log.contains("Hero 1 attacks (combo 1)", qv::LogLevel::Info));
  ASSERT_TRUE(log.contains("targets hit", qv::LogLevel::Info));
  EXPECT_FALSE(log.contains(": 0 of", qv::LogLevel::Info)) << "hero 1's blow lands";
  EXPECT_EQ(shaken(), -1) << "a blow on a slime shakes no panel";
  bool struck = false;
  for (int32_t i = 0; i < 3000 && !struck; ++i) {
    if (commandOf(1) || commandOf(2)) press(kPadR, 2);
    step();
    struck = shaken() >= 0;
  }
  ASSERT_TRUE(struck) << "a slime's blow lands on a hero";
  const int32_t slot = shaken();
  ASSERT_NE(rbCharaGetPartyBySlot(slot), nullptr) << "a hero's panel";
  EXPECT_TRUE(log.contains("Slime uses", qv::LogLevel::Info));
  EXPECT_FLOAT_EQ(tweenGetValue(g_shakenMini.slots[slot].shakeFade), 8.0f) << "8 pixels, dying away over 30 frames";
}

// Once an action is committed, the actors it does not involve (neither its area nor its targets)
// stand aside darkened, their alpha kept; a new command of the turn shows everyone again.
TEST_F(Turns, TheActorsAnActionDoesNotInvolveStandAsideDarkenedUntilTheNextCommand) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RpgUnit* bystander = hero(2);
  ASSERT_NE(bystander, nullptr);
  bystander->colour[3] = 0.75f;  // a fade under way
  pad.hold(kPadFaceRight);
  frames(2);
  pad.release(kPadFaceRight);
  ASSERT_TRUE(runUntil([&] { return log.contains("take part in the action", qv::LogLevel::Info); }, 10));
  RbTurnWork* t = turn();
  ASSERT_NE(t, nullptr);
  ASSERT_GT(t->targets.count, 0);
  EXPECT_FALSE(rbCharaIsInvolved(rbCharaFindByUnit(bystander)));
  EXPECT_FLOAT_EQ(bystander->colour[0], kRbCharaAsideShade);
  EXPECT_FLOAT_EQ(bystander->colour[2], kRbCharaAsideShade);
  EXPECT_FLOAT_EQ(bystander->colour[3], 0.75f) << "its alpha kept";
  for (RpgUnit* u : {hero(1), t->targets.units[0]}) {
    EXPECT_TRUE(rbCharaIsInvolved(rbCharaFindByUnit(u)));
    EXPECT_FLOAT_EQ(u->colour[0], 1.0f);
  }
  // The range display's per-frame plain colour keeps it darkened while the action is prepared.
  step();
  if (turn() != nullptr && turn()->phase == kRbPhasePrepare) {
    EXPECT_FLOAT_EQ(bystander->colour[1], kRbCharaAsideShade);
  }
  ASSERT_TRUE(commandFor(1)) << "hero 1 acts again";
  EXPECT_TRUE(rbCharaIsInvolved(rbCharaFindByUnit(bystander)));
  EXPECT_FLOAT_EQ(bystander->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(bystander->colour[3], 0.75f);
}

TEST_F(Turns, TheTargetsOfTheChosenActionGlowAndAreMarkedUntilTheActionStarts) {
  static std::vector<RpgUnit*> plates;
  static std::vector<RpgUnit*> ordered;
  plates.clear();
  ordered.clear();
  const RbTurnUi saved = rbTurnGetUi();
  RbTurnUi ui = saved;
  ui.markPlate = [](RpgUnit* u, bool on, bool) {
    if (on) plates.push_back(u);
  };
  ui.markOrder = [](RpgUnit* u, bool on) {
    if (on) ordered.push_back(u);
  };
  rbTurnSetUi(ui);
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RpgUnit* target = nullptr;
  ASSERT_TRUE(runUntil([&] {
    RbTurnWork* t = turn();
    target = t != nullptr && t->targets.count > 0 ? t->targets.units[0] : nullptr;
    return target != nullptr && target->highlight != 0;
  }, 120)) << "a target in reach glows";
  EXPECT_NE(std::find(plates.begin(), plates.end(), target), plates.end());
  EXPECT_NE(std::find(ordered.begin(), ordered.end(), target), ordered.end());
  EXPECT_EQ(hero(2) != nullptr ? hero(2)->highlight : 0, 0) << "only the targets";
  auto* hud = static_cast<BattleHudWork*>(rbMainGetHud());
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->enemyStatus.flags & kBiHidden, 0u) << "the plates while hero 1 chooses";
  press(kPadFaceRight, 2);
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || turn()->phase >= kRbPhaseRunning; }, 300));
  EXPECT_EQ(target->highlight, 0) << "the glow goes once the action is launched";
  EXPECT_NE(hud->enemyStatus.flags & kBiHidden, 0u) << "no plates over the action's scene";
  rbTurnSetUi(saved);
}

TEST_F(Turns, ATurnTurnsTheCameraToItsActorAndShowsTheCursorUntilItsActionIsCommitted) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  ASSERT_NE(rbCameraGetWork(), nullptr);
  EXPECT_EQ(rbCameraGetWork()->followed, rbTurnGetActor());
  RbCursorWork* cursor = rbCursorGetWork();
  ASSERT_NE(cursor, nullptr);
  EXPECT_NE(cursor->state, 0);
  EXPECT_FLOAT_EQ(cursor->fade.end, 1.0f);
  press(kPadFaceRight, 4);
  ASSERT_TRUE(log.contains("Hero 1 attacks (combo 1)", qv::LogLevel::Info));
  EXPECT_FLOAT_EQ(cursor->fade.end, 0.0f) << "the committed action hides the cursor";
  // The next actor's turn takes the camera.
  ASSERT_TRUE(commandFor(2));
  EXPECT_EQ(rbCameraGetWork()->followed, rbCharaFindByUnit(hero(2)));
}

// While the first-strike bonuses show, the camera looks at the middle of the living party, a fixed point
// the next pick releases.
TEST_F(Turns, TheFirstStrikeBonusesAreWatchedFromTheMiddleOfTheParty) {
  BattleParts real;
  rbFieldFillParts(&real);
  ASSERT_NE(real.create[kRbTaskCollision], nullptr);
  parts.create[kRbTaskCollision] = real.create[kRbTaskCollision];
  db->setAbility(1, 67, 50);
  dbCharaSetSp(dbSearchPartyMember(1), 15);
  ASSERT_TRUE(start(0x10));
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(runUntil([&] { return m->state == 18; }, 300));
  const RbCollisionWork* c = rbCollisionGetWork();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->flags & kRbCollisionFixedFocus, 0u);
  for (int32_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(c->focusPoint[k], m->bonusFocus[k]) << k;
  ASSERT_TRUE(runUntil([&] { return m->state == 2 || m->state == 3 || m->state == 4; }, 300));
  EXPECT_EQ(c->flags & kRbCollisionFixedFocus, 0u) << "released by the next pick";
}

// The battle camera's yaw (the test world has no game camera to read it from).
float cameraYaw() { return rbCameraGetWork() != nullptr ? rbCameraGetWork()->camera.yaw : -100.0f; }

float yawGap(float a, float b) {
  const float d = a - b;
  return std::fabs(std::atan2(std::sin(d), std::cos(d)));
}

// During a command the right stick turns the battle camera; let go, it stays.
TEST_F(Turns, TheRightStickTurnsTheCameraDuringACommand) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  frames(30);  // the camera has settled on the hero
  const float before = cameraYaw();
  frames(10);
  EXPECT_LT(yawGap(cameraYaw(), before), 0.001f) << "nothing turns it by itself";
  pad.setRightStick(0x00, 0x7F);  // full left
  frames(20);
  pad.setRightStick(0x7F, 0x7F);
  EXPECT_GT(yawGap(cameraYaw(), before), 0.2f);
}

// The battle's view comes in from the field's: its yaw turn starts half-way between the two.
TEST_F(Turns, TheEntryTurnStartsHalfWayFromTheFieldYaw) {
  ASSERT_TRUE(gameCoreSetup());  // the game camera the field view is read from
  struct Core {
    ~Core() { gameCoreTerminate(); }
  } core;
  gameCoreSetCameraYaw(1.0f);
  rbMainSetParts(parts);
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &param(0), 0, false));
  float entry = -100.0f;
  ASSERT_TRUE(runUntil([&] {
    if (rbMainGetWork() != nullptr && rbMainGetWork()->state == kRbMainRun && entry < -99.0f) entry = cameraYaw();
    return entry > -99.0f;
  }));
  frames(80);  // the 60-frame turn is over
  const float battleYaw = cameraYaw();
  ASSERT_GT(yawGap(battleYaw, 1.0f), 0.5f) << "the field and battle views differ";
  const float half = std::atan2(std::sin(battleYaw - 1.0f), std::cos(battleYaw - 1.0f)) * 0.5f;
  EXPECT_LT(yawGap(entry, 1.0f + half), 0.15f) << "from the middle of the two";
}

// With the battle-camera option the view turns after a hero walking off to the side (more than 30
// degrees from its back); without it the view stays where it was.
TEST_F(Turns, WithTheBattleCameraOptionTheViewFollowsAWalkingHerosBack) {
  ASSERT_TRUE(gameCoreSetup());  // the game camera the turn back is measured from
  struct Core {
    ~Core() { gameCoreTerminate(); }
  } core;
  for (const bool option : {false, true}) {
    SCOPED_TRACE(option ? "option on" : "option off");
    ASSERT_TRUE(dbSetConfigBattleCamera(option ? 1 : 0));
    g_turnFakeRuns.clear();
    ASSERT_TRUE(start());
    ASSERT_TRUE(commandFor(1));
    frames(30);
    const float before = cameraYaw();
    pad.setLeftStick(0xFF, 0x7F);  // sideways
    frames(20);
    pad.setLeftStick(0x7F, 0x7F);
    if (option) {
      EXPECT_GT(yawGap(cameraYaw(), before), 0.3f);
    } else {
      EXPECT_LT(yawGap(cameraYaw(), before), 0.001f);
    }
    rpgCoreEndBattle();
  }
}

// A turn waits for the camera to come to its actor before the actor may act.
TEST_F(Turns, TheTurnStartsOnceTheCameraHasReachedItsActor) {
  ASSERT_TRUE(start());
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(runUntil([&] { return m->state == 2 && m->current != nullptr; }, 600));
  ASSERT_TRUE(rbCameraIsBelowProgress(1.0f)) << "the camera has just begun to move to the actor";
  int32_t waited = 0;
  while (rbCameraIsBelowProgress(1.0f) && waited < 60) {
    EXPECT_EQ(rbMainGetSubTasks()[kRbTaskTurn], nullptr) << "no turn while the camera moves (frame " << waited << ")";
    step();
    ++waited;
  }
  EXPECT_GT(waited, 1);
  ASSERT_TRUE(runUntil([] { return rbMainGetSubTasks()[kRbTaskTurn] != nullptr; }, 5));
}

// The settings screen opened from the command darkens the battle under it until it closes.
bool g_turnSettingsShown = false;
TEST_F(Turns, TheSettingsScreenOfTheCommandHasItsDarkCover) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  const GameTitleHooks saved = gameTitleGetHooks();
  GameTitleHooks h = saved;
  h.settingsOpen = [] { return g_turnSettingsShown = true; };
  h.settingsIsOpen = [] { return g_turnSettingsShown; };
  h.settingsClose = [] { g_turnSettingsShown = false; };
  gameTitleSetHooks(h);
  struct Restore {
    GameTitleHooks hooks;
    ~Restore() { gameTitleSetHooks(hooks); }
  } restore{saved};
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  press(kPadStart, 1);
  ASSERT_TRUE(g_turnSettingsShown);
  ASSERT_NE(turn()->settingsDim, nullptr);
  EXPECT_STREQ(wndGetName(turn()->settingsDim), "RB_SettingsDim");
  float width = 0.0f, height = 0.0f;
  ASSERT_TRUE(wndGetSize(turn()->settingsDim, &width, &height));
  EXPECT_FLOAT_EQ(width, 960.0f);
  EXPECT_FLOAT_EQ(height, 544.0f);
  press(kPadStart, 1);
  EXPECT_FALSE(g_turnSettingsShown);
  EXPECT_EQ(turn()->settingsDim, nullptr);
  EXPECT_TRUE(commandOf(1));
  // The battle's windows belong to this test's window system: end it before that goes.
  rpgCoreEndBattle();
}

TEST_F(Turns, AnEndTurnPressUnderFortyFramesEndsTheTurnAndDefends) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  press(kPadR, 38);  // 38 held and the release frame: under 40, the turn ends; at cost 250 or less, a guard
  EXPECT_TRUE(log.contains("Hero 1 defends", qv::LogLevel::Info));
  EXPECT_TRUE(dbCharaIsDefending(rpgUnitGetRecord(hero(1))));
  EXPECT_FALSE(commandOf(1));
}

TEST_F(Turns, HoldingEndTurnFortyAndSeventyFiveFramesRollsTheEscapeAndReleasingBetweenCancels) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  press(kPadR, 60);
  step();
  EXPECT_FALSE(log.contains("escape roll", qv::LogLevel::Info));
  EXPECT_TRUE(commandOf(1)) << "a cancelled escape returns to the command";
  pad.hold(kPadR);
  EXPECT_TRUE(runUntil([&] { return log.contains("escape roll", qv::LogLevel::Info); }, 1 + 40 + 75 + 3));
  pad.release(kPadR);
}

TEST_F(Turns, TheFirstStepFromTheStartCostsTheMoveCostOnce) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RpgUnit* u = hero(1);
  const int32_t before = u->actionCost;
  pad.setLeftStick(0x7F, 0x00);
  frames(20);
  pad.setLeftStick(0x7F, 0x7F);
  frames(2);
  EXPECT_EQ(u->actionCost, before + 200);
  pad.setLeftStick(0xFF, 0x7F);
  frames(10);
  pad.setLeftStick(0x7F, 0x7F);
  frames(2);
  EXPECT_EQ(u->actionCost, before + 200) << "further walking is free";
}

TEST_F(Turns, ASideFallsWhenAllAreDownOrWhenAFallenMemberEndsIt) {
  ASSERT_TRUE(start());
  EXPECT_FALSE(rbSideAllDown(false));
  stChara* first = rbCharaGetRecord(rbCharaGetEnemy(0));
  dbCharaSetHp(first, 0);
  EXPECT_FALSE(rbSideAllDown(false)) << "one of two is down";
  dbPutU32(first, dbchara::kFlags, dbCharaGetFlags(first) | 0x2000u);
  EXPECT_TRUE(rbSideAllDown(false)) << "a fallen monster with flag bit 13 ends its side";
  EXPECT_EQ(rbBattleOutcome(), 2);
  EXPECT_FALSE(rbSideAllDown(true)) << "two empty formation slots and two standing heroes";
}

// Pop-ups over the actors, as the damage numbers of an action show (the interface taken as running).
class PopupTurns : public Turns {
 protected:
  void SetUp() override {
    Turns::SetUp();
    rbPopupAssumeHud(true);
    rbDamageInit(rbDamageGetPool());
    PopupManager* m = &rbDamageGetPool()->manager;
    for (int32_t g = 0; g < 22; ++g) uiPopupSetDigitGlyph(m, g, nullptr, 0, 0, 1, 1, 20, 24, 2);
  }
  void TearDown() override {
    rbPopupAssumeHud(false);
    rbDamageRelease();
    Turns::TearDown();
  }
};

// What a turn's start and end change on their own (poison, regeneration, the turn-start abilities, a
// status running out) shows over the actor as the action's results do.
TEST_F(PopupTurns, TurnStartDamageAndHealingShowOverTheActor) {
  // Hero 1, first to act, regains a tenth of its HP at each turn start; hero 2, later, is poisoned (a
  // sixteenth of its HP at each turn start).
  stChara* h1 = dbSearchPartyMember(1);
  stChara* h2 = dbSearchPartyMember(2);
  db->setAbility(1, 43, 10);
  dbCharaSetHp(h1, 50);
  ASSERT_TRUE(start());
  dbCharaSetStatusCount(h2, 0, 1);
  ASSERT_TRUE(commandFor(1));
  EXPECT_TRUE(log.contains("battle: pop-up style 3 value " + std::to_string(dbCharaGetMaxHp(h1) / 10), qv::LogLevel::Info))
      << "the regeneration's heal";
  const int32_t before = dbCharaGetHp(h2);
  ASSERT_TRUE(commandFor(2));
  EXPECT_EQ(dbCharaGetHp(h2), before - dbCharaGetMaxHp(h2) / 16);
  EXPECT_TRUE(log.contains("battle: pop-up style 0 value " + std::to_string(dbCharaGetMaxHp(h2) / 16), qv::LogLevel::Info))
      << "the poison's damage";
}

// Ability 84 fills HP at the start of the next command, shown as a heal of what was missing.
TEST_F(PopupTurns, TheAbility84RestoreShowsTheHpItGives) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  stChara* h1 = rpgUnitGetRecord(hero(1));
  dbCharaSetHp(h1, dbCharaGetMaxHp(h1) - 30);
  turn()->flags |= kRbTurnRestoreHp84;
  turn()->phase = kRbPhaseStart;
  step();
  EXPECT_EQ(dbCharaGetHp(h1), dbCharaGetMaxHp(h1));
  EXPECT_TRUE(log.contains("battle: pop-up style 3 value 30", qv::LogLevel::Info));
}

TEST_F(PopupTurns, FirstStrikeBonusesNeverPassTheMaximumSp) {
  // Maximum SP 20: hero 1 holds 15 and gets 5 of its 50; hero 2 at the maximum gets no entry.
  ASSERT_TRUE(start(0x10));
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  ASSERT_NE(m, nullptr);
  stChara* h1 = rpgUnitGetRecord(hero(1));
  stChara* h2 = rpgUnitGetRecord(hero(2));
  db->setAbility(1, 67, 50);
  db->setAbility(2, 67, 50);
  dbCharaSetSp(h1, 15);
  dbCharaSetSp(h2, 20);
  rbTurnManagerStart();
  ASSERT_EQ(m->bonusCount, 1);
  EXPECT_EQ(m->bonusSp[0], 5);
  ASSERT_TRUE(runUntil([&] { return log.contains("first-strike bonus of 5 SP for Hero 1", qv::LogLevel::Info); }, 200));
  EXPECT_EQ(dbCharaGetSp(h1), 20);
  EXPECT_TRUE(log.contains("battle: pop-up style 4 value 5", qv::LogLevel::Info)) << "the SP it gains, over it";
}

TEST_F(Turns, TenFailedPicksLetARandomLivingActorAct) {
  ASSERT_TRUE(start());
  // The first monster stands by its record but counts as down (flag bit 12, below a quarter of its
  // HP) and has the earliest counter: ten picks fail on it, then actors are drawn at random.
  RbCharaWork* e = rbCharaGetEnemy(0);
  stChara* r = rbCharaGetRecord(e);
  dbPutU32(r, dbchara::kFlags, dbCharaGetFlags(r) | 0x1000u);
  dbCharaSetHp(r, 5);
  e->actor.unit->waitCounter = 0;
  rbCharaGetEnemy(1)->actor.unit->waitCounter = 1500;
  hero(1)->waitCounter = hero(2)->waitCounter = 1500;
  // Draws: actor index 2 (a monster, down), then 0.
  random.script({2, 0});
  RpgUnit* u = rbTurnPickUnit();
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(rpgUnitIsParty(u));
  EXPECT_EQ(rbCharaFindByUnit(u), rbCharaGetByIndex(0));
}

TEST_F(Turns, AnEnemyWithoutARecordDefendsWithACostOfAtLeast250) {
  ASSERT_TRUE(start());
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  RbCharaWork* slime = rbCharaGetEnemy(0);
  dbPutU32(rbCharaGetRecord(slime), 1448, 0);  // no battle-AI record for its HP
  dbPutU32(rbCharaGetRecord(slime), 1452, 0);
  m->current = slime;
  RbTurnWork t{};
  t.phase = kRbPhaseCommand;
  slime->actor.unit->actionCost = 0;
  rbAiDecide(&t);
  EXPECT_EQ(t.phase, kRbPhaseEnd);
  EXPECT_GE(slime->actor.unit->actionCost, 250);
  EXPECT_TRUE(log.contains("Slime", qv::LogLevel::Info) || log.contains("defends", qv::LogLevel::Info));
}

TEST_F(Turns, EnemyTargetModesChooseAsTheRecordSays) {
  ASSERT_TRUE(start());
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  m->current = rbCharaGetEnemy(0);
  RpgUnit* h1 = hero(1);
  RpgUnit* h2 = hero(2);
  dbCharaSetHp(rpgUnitGetRecord(h1), 30);
  dbCharaSetHp(rpgUnitGetRecord(h2), 80);
  stChara* level2 = rpgUnitGetRecord(h2);
  dbPutU16(level2, 54, 9);  // hero 2 is far above the slime's level
  const stBattleAI* rec = dbCharaGetBattleAiNow(rbCharaGetRecord(m->current));
  ASSERT_NE(rec, nullptr);
  struct Case {
    int32_t mode;
    uint32_t draw;
    RpgUnit* want;
  };
  const Case cases[] = {
      {0, 1, h2},  {1, 99, h1}, {2, 99, h2}, {5, 0, h1},  // 5: the leader when it may be chosen
      {6, 99, h2}, {7, 99, h1}, {9, 0, nullptr},         // out of range: the record is refused
  };
  for (const Case& c : cases) {
    dbPutU32(const_cast<stBattleAI*>(rec), 4 + 4 * 4, static_cast<uint32_t>(c.mode));
    random.script({c.draw});
    RbAiWork ai{};
    EXPECT_EQ(rbAiPickTarget(&ai), c.want == nullptr ? h1 : c.want) << "mode " << c.mode;
    if (c.want == nullptr) {
      EXPECT_TRUE(rbAiHasNoRecord()) << "a target mode outside 0..7 means defend";
    }
  }
  // Modes 3 and 4 measure from the acting slime: the farthest and the nearest member; an equal
  // distance goes to the later member on a draw of at most 50.
  auto place = [](RpgUnit* u, float x, float z) { rpgActorSetPos(&rbCharaFindByUnit(u)->actor, x, 0.0f, z); };
  place(m->current->actor.unit, 0.0f, -5.0f);
  place(h1, 1.0f, -5.0f);
  place(h2, 0.0f, 1.0f);
  const Case spatial[] = {{3, 99, h2}, {4, 99, h1}};
  for (const Case& c : spatial) {
    dbPutU32(const_cast<stBattleAI*>(rec), 4 + 4 * 4, static_cast<uint32_t>(c.mode));
    random.script({c.draw});
    RbAiWork ai{};
    EXPECT_EQ(rbAiPickTarget(&ai), c.want) << "mode " << c.mode;
  }
  // Distances are measured in space: hero 1 on a ledge right above the slime is farther than hero 2.
  rpgActorSetPos(&rbCharaFindByUnit(h1)->actor, 0.5f, 4.0f, -5.0f);
  place(h2, 0.0f, -2.0f);
  for (const Case& c : {Case{4, 99, h2}, Case{3, 99, h1}}) {
    dbPutU32(const_cast<stBattleAI*>(rec), 4 + 4 * 4, static_cast<uint32_t>(c.mode));
    random.script({c.draw});
    RbAiWork ai{};
    EXPECT_EQ(rbAiPickTarget(&ai), c.want) << "mode " << c.mode << " with a height";
  }
  place(h1, 1.0f, -5.0f);
  place(h2, -1.0f, -5.0f);  // as near as hero 1
  const Case ties[] = {{3, 50, h2}, {3, 51, h1}, {4, 50, h2}, {4, 51, h1}};
  for (const Case& c : ties) {
    dbPutU32(const_cast<stBattleAI*>(rec), 4 + 4 * 4, static_cast<uint32_t>(c.mode));
    random.script({c.draw});
    RbAiWork ai{};
    EXPECT_EQ(rbAiPickTarget(&ai), c.want) << "mode " << c.mode << " draw " << c.draw;
  }
}

// A skill for anyone starts from the acting actor itself, whatever its attack kind, and gathers nobody
// to choose from.
TEST_F(Turns, ASkillForAnyoneStartsFromTheActorWhateverItsAttackKind) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  const stSkill* anyone = dbSearchSkill(14);
  ASSERT_NE(anyone, nullptr);
  ASSERT_EQ(dbSkillGetAttackKind(anyone), 0);
  rbInputPreview(turn(), anyone, false);
  EXPECT_EQ(turn()->shooter, hero(1));
  ASSERT_GE(turn()->targets.count, 1);
  EXPECT_EQ(turn()->targets.units[0], hero(1));
}

TEST_F(Turns, TargetListsHoldFourteenAndGatheringFollowsSideLifeAndStatus19) {
  ASSERT_TRUE(start());
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  m->current = rbCharaGetPartyBySlot(0);
  RbTargetList list{};
  RpgUnit fake[15]{};
  for (int32_t i = 0; i < 14; ++i) EXPECT_TRUE(rbTargetListAdd(&list, &fake[i]));
  EXPECT_FALSE(rbTargetListAdd(&list, &fake[14])) << "a list of 14 refuses more";
  EXPECT_TRUE(rbTargetListAdd(&list, &fake[3])) << "a unit already held is no change";
  EXPECT_EQ(list.count, 14);

  const stSkill* strike = dbSearchSkill(10);
  RbTargetList got{};
  EXPECT_EQ(rbGatherInCircle(strike, 0.0f, 0.0f, 100.0f, &got), 2) << "the two slimes, not the party";
  rbCharaGetEnemy(1)->actor.unit->record = rbCharaGetRecord(rbCharaGetEnemy(1));
  dbCharaSetStatusCount(rbCharaGetRecord(rbCharaGetEnemy(1)), 19, 1);
  EXPECT_EQ(rbGatherInCircle(strike, 0.0f, 0.0f, 100.0f, &got), 1) << "status 19 keeps a unit out";
  // On its own side: status 19 keeps hero 2 out, but not hero 1, who acts.
  const stSkill* ownSide = dbSearchSkill(13);
  ASSERT_EQ(rbGatherInCircle(ownSide, 0.0f, 0.0f, 100.0f, &got), 2);
  dbCharaSetStatusCount(rpgUnitGetRecord(hero(1)), 19, 1);
  dbCharaSetStatusCount(rpgUnitGetRecord(hero(2)), 19, 1);
  ASSERT_EQ(rbGatherInCircle(ownSide, 0.0f, 0.0f, 100.0f, &got), 1);
  EXPECT_EQ(got.units[0], hero(1));
  dbCharaSetStatusCount(rpgUnitGetRecord(hero(1)), 19, 0);
  dbCharaSetStatusCount(rpgUnitGetRecord(hero(2)), 19, 0);

  // A revival gathers only the fallen of the actor's side.
  const stSkill* revive = dbSearchSkill(30);
  EXPECT_EQ(rbGatherInCircle(revive, 0.0f, 0.0f, 100.0f, &got), 0);
  dbCharaSetHp(rpgUnitGetRecord(hero(2)), 0);
  ASSERT_EQ(rbGatherInCircle(revive, 0.0f, 0.0f, 100.0f, &got), 1);
  EXPECT_EQ(got.units[0], hero(2));
}

TEST_F(Turns, AUnitJustOutsideAMarkedGridCellCountsWhenTheCellEdgeIsWithinItsRadius) {
  ASSERT_TRUE(start());
  rbTurnManagerGetWork()->current = rbCharaGetPartyBySlot(0);
  RbCharaWork* slime = rbCharaGetEnemy(0);
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&slime->actor, &x, &y, &z);
  const float r = slime->actor.radius;
  const float size = 0.5f;  // cells of 1.0; the centre cell spans -0.5 .. 0.5
  uint8_t grid[15][15] = {};
  grid[7][7] = 1;
  const stSkill* strike = dbSearchSkill(10);
  struct Case {
    float offset;
    bool inside;
  };
  // The slime's centre beside the cell: inside while the cell's edge lies within its radius.
  const Case cases[] = {{0.0f, true}, {size + 0.5f * r, true}, {size + 0.99f * r, true}, {size + 1.5f * r, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(rbTargetInArea(strike, slime->actor.unit, grid, x - c.offset, z, size, 0.0f), c.inside) << c.offset;
    EXPECT_EQ(rbTargetInArea(strike, slime->actor.unit, grid, x, z + c.offset, size, 0.0f), c.inside) << c.offset;
  }
  // Far outside the mask the ring search still ends (no fixed buffer for the outer rings).
  EXPECT_FALSE(rbTargetInArea(strike, slime->actor.unit, grid, x - 40.0f, z + 40.0f, size, 0.0f));
}

TEST_F(Turns, WhenThePartyFallsTheBattleIsLost) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  for (int32_t id : {1, 2}) {
    // Their knock-out motions play out at once.
    RpgUnit* u = hero(id);
    qvtest::FakeModelLayer::model(rpgActorGetModel(&rbCharaFindByUnit(u)->actor))->ended = true;
    u->motions[u->currentSet & 1u][24].state = kRpgMotionBound;
    dbCharaSetHp(rpgUnitGetRecord(u), 0);
  }
  press(kPadR, 2);  // the turn ends; the manager settles the fallen
  ASSERT_TRUE(runUntil([&] { return rpgCoreGetBattleResult() == kBattleResultDefeat && log.contains("the party is down", qv::LogLevel::Info); }, 600))
      << rpgCoreGetBattleResult();
}

TEST_F(Turns, APartyWhoseModelsLackTheDownMotionsStillLoses) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  // No lying or weak motion: the models keep a motion that never ends.
  for (int32_t id : {1, 2}) {
    RpgUnit* u = hero(id);
    qvtest::FakeModelLayer::model(rpgActorGetModel(&rbCharaFindByUnit(u)->actor))->ended = false;
    dbCharaSetHp(rpgUnitGetRecord(u), 0);
  }
  press(kPadR, 2);
  ASSERT_TRUE(runUntil([&] { return rpgCoreGetBattleResult() == kBattleResultDefeat; }, 600)) << rpgCoreGetBattleResult();
}

TEST_F(Turns, APartyMemberActsAgainAtCost750AndNotAt751) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  for (int32_t cost : {750, 751}) {
    RbTurnWork* t = turn();
    ASSERT_NE(t, nullptr);
    // Settle an action that has played: the actor's cost decides whether it acts again.
    hero(1)->actionCost = cost;
    t->effect = nullptr;
    t->commandKind = kRbCmdSkill;
    t->phase = kRbPhaseSettle;
    rbTurnStep(t);
    if (cost == 750) {
      EXPECT_EQ(t->phase, kRbPhaseStart) << "acts again";
      EXPECT_NE(t->flags & kRbTurnActAgain, 0u);
    } else {
      EXPECT_GT(t->phase, kRbPhaseItemListClose) << "the turn ends";
    }
  }
}

TEST_F(Turns, WithFlag8000TheFirstSkillListActionEndsTheBattleAsAnEscape) {
  ASSERT_TRUE(start(0x8000));
  ASSERT_TRUE(commandFor(1));
  RbTurnWork* t = turn();
  t->commandKind = kRbCmdSkill;
  t->phase = kRbPhaseAfter;
  rbTurnStep(t);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultEscapeExit);
  EXPECT_EQ(rbMainGetWork()->state, kRbMainCoreSkillEnd);
}

TEST_F(Turns, TheSupportRollIsInclusiveAndHealthyAlliesAreNeverHealed) {
  ASSERT_TRUE(start());
  RbTurnManagerWork* m = rbTurnManagerGetWork();
  RbCharaWork* slime = rbCharaGetEnemy(0);
  m->current = slime;
  stBattleAI* rec = const_cast<stBattleAI*>(dbCharaGetBattleAiNow(rbCharaGetRecord(slime)));
  ASSERT_NE(rec, nullptr);
  struct Case {
    int32_t rate;
    uint32_t draw;  // randGetRange(0, 100) = draw % 101
    bool rolled;
  };
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {100, 100, true}, {50, 50, true}, {50, 51, false}};
  for (const Case& c : cases) {
    dbPutU32(rec, 4 + 4 * 2, static_cast<uint32_t>(c.rate));
    random.script({c.draw});
    RbTurnWork t{};
    t.phase = kRbPhaseCommand;
    t.inputState = 5;
    t.ai.flags = kRbAiHealEntered | kRbAiSupportEntered;
    rbAiDecide(&t);
    EXPECT_EQ((t.ai.flags & kRbAiSupportRolled) != 0, c.rolled) << "rate " << c.rate << " draw " << c.draw;
  }
  // Every ally stands at or above the heal threshold (50): the heal stage hands over to support.
  dbPutU32(rec, 4 + 4 * 1, 50);
  dbCharaSetHp(rbCharaGetRecord(rbCharaGetEnemy(1)), 30);  // 50 percent of 60
  RbTurnWork t{};
  t.phase = kRbPhaseCommand;
  t.inputState = 3;
  rbAiDecide(&t);
  EXPECT_EQ(rbAiLastTried(&t.ai) == rbCharaGetEnemy(1)->actor.unit, false) << "no ally was tried for a heal";
  EXPECT_NE(t.ai.flags & kRbAiSupportEntered, 0u);
}

// A fallen member with the revival ability acts once in the revival phase after a turn: its revival
// action brings it back and it stands up; then the ordinary turns go on.
TEST_F(Turns, AFallenMemberWithTheRevivalAbilityActsOnceAfterATurnAndStandsUp) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  db->setAbility(2, 63, 1);
  RbCharaWork* fallen = rbCharaFindByUnit(hero(2));
  fell(fallen);
  hero(2)->reviveCounter = 0;
  EXPECT_EQ(rbTurnFindReviver(), fallen);
  hero(2)->reviveCounter = 1;
  EXPECT_EQ(rbTurnFindReviver(), nullptr) << "its counter has not run down";
  hero(2)->reviveCounter = 0;
  press(kPadR, 2);  // hero 1's turn ends; the revival phase follows it
  ASSERT_TRUE(runUntil([&] { return log.contains("revival turn of Hero 2", qv::LogLevel::Info); }, 600));
  ASSERT_TRUE(runUntil([&] { return !rbCharaIsDown(fallen) && fallen->state == kRbCharaStanding; }, 600))
      << "revived, it stands up";
  EXPECT_EQ(dbCharaGetHp(rbCharaGetRecord(fallen)), 50);
  EXPECT_EQ(rbTurnFindReviver(), nullptr);
  const int32_t turnsBefore = linesWith("turn of ");
  ASSERT_TRUE(runUntil([&] { return linesWith("turn of ") > turnsBefore; }, 600)) << "the ordinary turns go on";
  EXPECT_EQ(linesWith("revival turn of"), 1) << "once in its phase";
}

}  // namespace

namespace {

const stSkill* g_formSkill = nullptr;
std::vector<std::pair<int32_t, bool>> g_listOpens;
bool turnListOpen(int32_t kind, bool fresh) {
  g_listOpens.emplace_back(kind, fresh);
  return true;
}
int32_t turnFormList(int32_t kind, RbCharaWork*, const stSkill** skill, const stItem**) {
  if (kind != kRbCmdSkill) return -1;
  *skill = g_formSkill;
  return 1;
}
// Plugs a skill list into the turn's interface until the test ends.
struct ListUiScope {
  explicit ListUiScope(int32_t (*step)(int32_t, RbCharaWork*, const stSkill**, const stItem**)) {
    RbTurnUi ui;
    ui.listStep = step;
    ui.listOpen = turnListOpen;
    rbTurnSetUi(ui);
  }
  ~ListUiScope() { rbTurnSetUi(RbTurnUi{}); }
};

// The transformation command from the skill list: the sequence runs inside the command phase, the SP
// is paid once, and the hero then commands again in its new form; using it again turns back for free.
TEST_F(Turns, ATransformationSkillTransformsTheHeroWhoThenCommandsAgain) {
  g_formSkill = dbSearchSkill(40);
  ASSERT_NE(g_formSkill, nullptr);
  ListUiScope listUi(turnFormList);
  g_listOpens.clear();
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(2));
  stChara* rec = rpgUnitGetRecord(hero(2));
  dbCharaSetSp(rec, 20);
  RbCharaWork* actor = rbCharaFindByUnit(hero(2));
  press(kPadFaceTop, 1);
  ASSERT_EQ(turn()->inputState, 9) << "the target confirmation of a list skill";
  EXPECT_TRUE(rbTargetListHas(&turn()->targets, hero(2))) << "the hero aims at its own side";
  // A list chosen from the commands opens fresh; cancelling its targets returns to it as it was.
  press(kPadFaceBottom, 1);
  ASSERT_EQ(turn()->inputState, 9);
  ASSERT_EQ(g_listOpens.size(), 2u);
  EXPECT_EQ(g_listOpens[0], std::make_pair(kRbCmdSkill, true));
  EXPECT_EQ(g_listOpens[1], std::make_pair(kRbCmdSkill, false));
  press(kPadFaceRight, 1);
  ASSERT_TRUE(runUntil([&] { return actor->state == kRbCharaTransforming; }, 5));
  EXPECT_TRUE(rbInputIsTransforming(turn()));
  EXPECT_EQ(dbCharaGetSp(rec), 0) << "the 200 SP of a transformation paid from the 20 held";
  ASSERT_TRUE(runUntil([&] { return commandOf(2); }, 600)) << "the hero commands again";
  EXPECT_TRUE(rbCharaIsTransformed(actor));
  EXPECT_EQ(hero(2)->currentSet, 1u) << "the alternate model is shown";
  EXPECT_TRUE(log.contains("Hero 2 uses Blaze Form", qv::LogLevel::Info));
  // The skill list asks the running turn: its transformation command holds the form skill back
  // for the command that follows, and only that.
  SkillListEntry entry{};
  int32_t abilities[kSkillListAbilitySize] = {};
  dbCharaGetAbilityTable(rec, abilities, true);
  abilities[29 + 1] = -100;  // the SP cost rate: nothing to pay
  // A special skill: usable in fever only.
  dbSetFeverActive(1);
  dbAddFeverGauge(dbCharaGetSpecialCost(rec, g_formSkill, abilities));
  entry.chara = rec;
  entry.abilities = abilities;
  entry.skill = g_formSkill;
  EXPECT_FALSE(uiSkillEntryIsUsable(&entry));
  turn()->flags &= ~kRbTurnTransformCmd;
  EXPECT_TRUE(uiSkillEntryIsUsable(&entry));
  turn()->flags |= kRbTurnTransformCmd;
  dbSetFeverActive(0);
  EXPECT_FALSE(log.contains("the battle turn is not available"));

  dbCharaSetSp(rec, 20);
  press(kPadFaceTop, 1);
  press(kPadFaceRight, 1);
  ASSERT_TRUE(runUntil([&] { return actor->state == kRbCharaTransforming; }, 5));
  ASSERT_TRUE(runUntil([&] { return commandOf(2); }, 600));
  EXPECT_FALSE(rbCharaIsTransformed(actor));
  EXPECT_EQ(hero(2)->currentSet, 0u);
  EXPECT_EQ(dbCharaGetSp(rec), 20) << "turning back is free";
}

// Skill 42 is a couple's strike from the skill list.
class CoupleTurns : public Turns {
 protected:
  void draft() override {
    auto& couple = db->skill(42);
    strikeSkill(couple, 2, 10, 10);
    couple.set("payValue", 0);
    // Hero 3 joins the party outside the formation: a partner the battle has no actor of.
    db->player(3, 100, 5).setText("name", "Hero 3");
    models->addModel("/MODEL/CHARA/003/002.ism2", qvtest::FakeModelSpec{});
  }
  // The skill list offers the couple's skill until the test ends.
  bool listTheCouplesSkill() {
    g_formSkill = dbSearchSkill(42);
    RbTurnUi ui;
    ui.listStep = turnFormList;
    ui.listOpen = turnListOpen;
    replaceTurnUi(ui);
    return g_formSkill != nullptr;
  }
  // Hero 1 uses the couple's skill from its list.
  void useCoupleSkill() {
    press(kPadFaceTop, 1);
    press(kPadFaceRight, 1);
  }
};

// A couple's skill brings the actor's couple partner into the action's area with it; without a partner
// the area holds the actor alone.
TEST_F(CoupleTurns, ACouplesSkillTakesThePartnerIntoTheAction) {
  ASSERT_TRUE(listTheCouplesSkill());
  ASSERT_TRUE(start());
  for (const int32_t partnerId : {2, 0}) {
    dbPutU16(dbSearchPartyMember(1), dbchara::kPartner, static_cast<uint16_t>(partnerId));
    ASSERT_TRUE(commandFor(1)) << partnerId;
    useCoupleSkill();
    ASSERT_NE(turn(), nullptr);
    ASSERT_GE(turn()->phase, kRbPhasePrepare) << partnerId;
    EXPECT_TRUE(rbTargetListHas(&turn()->area, hero(1))) << partnerId;
    EXPECT_EQ(rbTargetListHas(&turn()->area, hero(2)), partnerId == 2) << partnerId;
  }
}

// A couple partner the battle has no actor of is loaded for the action: it comes in as an actor of its
// own, stands beside the hero before the action starts, and is gone again after it.
TEST_F(CoupleTurns, ACouplePartnerOutsideTheBattleIsLoadedForTheActionAndGoesAfterIt) {
  ASSERT_TRUE(listTheCouplesSkill());
  stChara* partner = db->addMember(3, -1);
  ASSERT_NE(partner, nullptr);
  dbPutU16(dbSearchPartyMember(1), dbchara::kPartner, 3);
  ASSERT_TRUE(start());
  ASSERT_EQ(rbCharaFindByRecord(partner), nullptr) << "not in the battle";
  ASSERT_TRUE(commandFor(1));
  useCoupleSkill();
  ASSERT_NE(turn(), nullptr);
  ASSERT_GE(turn()->phase, kRbPhasePrepare);
  EXPECT_TRUE(log.contains("Hero 3 is loaded for the action", qv::LogLevel::Info));
  RbCharaWork* joined = rbCharaFindByRecord(partner);
  ASSERT_NE(joined, nullptr);
  EXPECT_TRUE(rbCharaIsSpawned(joined));
  EXPECT_TRUE(rbTargetListHas(&turn()->area, joined->actor.unit));
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || turn()->phase >= kRbPhaseLaunch; }, 300));
  EXPECT_TRUE(rbCharaIsStanding(joined)) << "standing before the action starts";
  float hp[3], pp[3];
  const RpgActor& h = rbCharaFindByUnit(hero(1))->actor;
  rpgActorGetPos(&h, &hp[0], &hp[1], &hp[2]);
  rpgActorGetPos(&joined->actor, &pp[0], &pp[1], &pp[2]);
  EXPECT_NEAR(std::hypot(pp[0] - hp[0], pp[2] - hp[2]), h.radius + joined->actor.radius, 0.05f)
      << "beside the hero, the two radii apart";
  ASSERT_TRUE(commandFor(1)) << "the hero acts again";
  EXPECT_EQ(rbCharaFindByRecord(partner), nullptr) << "gone after the action";
  EXPECT_FALSE(log.contains("gave up waiting", qv::LogLevel::Warn));
}

// The character an effect was made for comes in for the action when the battle has no actor of it, and
// takes the actor's place, turned its way, before the action starts.
TEST_F(CoupleTurns, TheCharacterAnEffectWasMadeForIsLoadedAndTakesTheActorsPlace) {
  stChara* partner = db->addMember(3, -1);
  ASSERT_NE(partner, nullptr);
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbTurnWork* t = turn();
  const stSkill* form = dbSearchSkill(40);  // a special skill: its effect needs no script file
  const int32_t fx = rbSkillEffectCreateFor(partner, form);
  ASSERT_GT(fx, 0);
  // The skill-effect module's handle of a turn slot is its effect slot number.
  t->skillSlots[3] = RbSkillSlot{form, rbTurnGetActor(), kRbSlotReady, reinterpret_cast<void*>(static_cast<intptr_t>(fx))};
  EXPECT_EQ(rbTurnEffectCharacter(&t->skillSlots[3]), partner) << "answered through the skill effects' registration";
  rbTargetListClear(&t->targets);
  ASSERT_TRUE(rbTurnCommit(3, kRbCmdSkill));
  EXPECT_TRUE(log.contains("Hero 3 is loaded for the action", qv::LogLevel::Info));
  RbCharaWork* joined = rbCharaFindByRecord(partner);
  ASSERT_NE(joined, nullptr);
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || turn()->phase >= kRbPhaseLaunch; }, 300));
  EXPECT_TRUE(rbCharaIsStanding(joined));
  float hp[3], pp[3];
  rpgActorGetPos(&rbCharaFindByUnit(hero(1))->actor, &hp[0], &hp[1], &hp[2]);
  rpgActorGetPos(&joined->actor, &pp[0], &pp[1], &pp[2]);
  EXPECT_NEAR(std::hypot(pp[0] - hp[0], pp[2] - hp[2]), 0.0f, 0.01f) << "where the actor stands";
  EXPECT_FALSE(log.contains("gave up waiting", qv::LogLevel::Warn));
}

// What the battle turns ask of the interface's elements, in order (the element and whether shown).
std::vector<std::pair<int32_t, bool>> g_hudCalls;

// A transformation hides the party's status, the order column and the fever frame for its scene; when
// the hero commands again in its new form they are shown again.
TEST_F(Turns, TheStatusAndTheOrderColumnComeBackAfterATransformation) {
  g_formSkill = dbSearchSkill(40);
  ASSERT_NE(g_formSkill, nullptr);
  ListUiScope listUi(turnFormList);
  g_hudCalls.clear();
  parts.hudShow = [](int32_t element, bool on) {
    g_hudCalls.emplace_back(element, on);
    return true;
  };
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(2));
  RbObjectWork* crystal = liveCrystal();
  ASSERT_NE(crystal, nullptr);
  dbCharaSetSp(rpgUnitGetRecord(hero(2)), 20);
  RbCharaWork* actor = rbCharaFindByUnit(hero(2));
  press(kPadFaceTop, 1);
  press(kPadFaceRight, 1);
  ASSERT_TRUE(runUntil([&] { return actor->state == kRbCharaTransforming; }, 5));
  EXPECT_TRUE(paused(crystal)) << "the transformation hides the field objects";
  ASSERT_TRUE(runUntil([&] { return commandOf(2); }, 600));
  ASSERT_TRUE(rbCharaIsTransformed(actor));
  step();
  EXPECT_FALSE(paused(crystal)) << "the new form's command shows them";
  for (int32_t element : {0, 2, 12}) {
    int32_t hidden = -1, last = -1;
    for (size_t i = 0; i < g_hudCalls.size(); ++i) {
      if (g_hudCalls[i].first != element) continue;
      if (!g_hudCalls[i].second && hidden < 0) hidden = static_cast<int32_t>(i);
      last = static_cast<int32_t>(i);
    }
    ASSERT_GE(hidden, 0) << "the transformation hides element " << element;
    EXPECT_TRUE(g_hudCalls[static_cast<size_t>(last)].second) << "element " << element << " is shown again";
  }
}

// An enemy's action hides the gems and the crystal for its scene; the next command finds them running.
TEST_F(Turns, AnEnemysActionHidesTheFieldObjectsOnlyForItsScene) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbObjectWork* crystal = liveCrystal();
  ASSERT_NE(crystal, nullptr);
  press(kPadR, 2);
  bool hidden = false;
  ASSERT_TRUE(runUntil([&] {
    hidden = hidden || paused(crystal);
    return commandOf(1) || commandOf(2);
  }, 3000));
  ASSERT_TRUE(log.contains("Slime chooses", qv::LogLevel::Info));
  EXPECT_TRUE(hidden) << "the enemy's scene hides them";
  step();
  EXPECT_FALSE(paused(crystal)) << "the command after it shows them";
  ASSERT_NE(rbObjectCoreGetWork(), nullptr);
  EXPECT_EQ(rbObjectCoreGetWork()->shownState, 1);
}

// Every turn starts with the party's status, the order column and the fever frame shown, whatever a
// battle script hid before it, even when no action came between.
TEST_F(Turns, EveryTurnStartShowsThePartyStatusTheOrderColumnAndTheFeverFrame) {
  g_hudCalls.clear();
  parts.hudShow = [](int32_t element, bool on) {
    g_hudCalls.emplace_back(element, on);
    return true;
  };
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  press(kPadR, 2);
  PruvTask** tasks = rbMainGetSubTasks();
  ASSERT_TRUE(runUntil([&] { return tasks[kRbTaskTurn] == nullptr; }));
  g_hudCalls.clear();
  ASSERT_TRUE(runUntil([&] { return turn() != nullptr && turn()->phase != kRbPhaseStart; }));
  for (int32_t element : {0, 2, 12})
    EXPECT_NE(std::find(g_hudCalls.begin(), g_hudCalls.end(), std::make_pair(element, true)), g_hudCalls.end())
        << "element " << element << " shown as the turn starts";
}

// A charged attack carries its charge into the calculation as the group boost of its skill.
TEST_F(Turns, AChargedAttackCarriesItsChargeAsTheGroupBoost) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  pad.hold(kPadFaceRight);
  ASSERT_TRUE(runUntil([&] { return log.contains("releases a charge", qv::LogLevel::Info); }, 400));
  pad.release(kPadFaceRight);
  const int32_t charge = hero(1)->turnWord;
  ASSERT_GT(charge, 0);
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || turn()->phase >= kRbPhaseAfter; }, 400));
  ASSERT_NE(rbCalcGetWork(), nullptr);
  EXPECT_EQ(rbCalcGetWork()->groupBoost, charge);
}

// The ground displays on the real ground area, whose display script is a stand-in loaded from memory:
// the centres the turn gives a display are read from its thread.
class GroundTurns : public Turns {
 protected:
  void SetUp() override {
    Turns::SetUp();
    if (HasFatalFailure()) return;
    JsInitConfig config;
    config.workCount = 64;
    config.subWorkCount = 64;
    ASSERT_TRUE(JS_Init(config));
    ASSERT_TRUE(stcm2LoaderInit(8, 0, 0, 1));
    // The display threads run on the battle's draw list.
    parts.create[kRbTaskDraw] = rbMainGetParts().create[kRbTaskDraw];
  }
  void TearDown() override {
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    stcm2LoaderTerm();
    JS_Term();
    Turns::TearDown();
  }
  void step() override {
    Turns::step();
    stcm2LoaderCollect();
    JS_FrameBegin(1);
  }
  void draft() override {
    // Side code 0 aims at nobody: a circle of 2 and the arena-wide circle.
    for (const auto& [id, scope] : {std::pair{50, 0x8014}, std::pair{51, 0x8064}}) {
      auto& skill = db->skill(id);
      strikeSkill(skill, 0, 1, 10);
      skill.setText("name", id == 50 ? "Ward" : "Wide Ward").set("scope", scope);
    }
  }
  RbGroundWork* groundReady() {
    auto* ground = static_cast<RbGroundWork*>(rbSubTaskWork(kRbTaskGroundArea));
    std::string why;
    if (ground == nullptr || !qvtest::loadGroundScript(ground, why)) return nullptr;
    step();
    return stcm2LoaderIsSettled(ground->script) && ground->ready != 0 ? ground : nullptr;
  }
  // Display d's centre (x, z) and radius as its thread holds them.
  static void display(RbGroundWork* ground, int32_t d, float* x, float* z, float* radius) {
    const int32_t t = ground->threads[d];
    *x = qvtest::groundThreadFloat(ground, t, 4);
    *z = qvtest::groundThreadFloat(ground, t, 6);
    *radius = qvtest::groundThreadFloat(ground, t, 7);
  }
};

// A list skill that aims at nobody is previewed without target: its area stands on display 2 around
// the hero and goes with it, unless it covers the whole arena, which keeps to the arena's centre
// while the range display moves the other displays; it is decided without a target.
TEST_F(GroundTurns, ASkillWithoutTargetShowsItsAreaAroundTheHeroUnlessItCoversTheArena) {
  ListUiScope listUi(turnFormList);
  ASSERT_TRUE(start());
  RbGroundWork* ground = groundReady();
  ASSERT_NE(ground, nullptr);
  ASSERT_TRUE(commandFor(1));
  float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
  ASSERT_TRUE(rpgCoreGetBattleMarker(&mx, &my, &mz, &arena));
  RbCharaWork* actor = rbCharaFindByUnit(hero(1));
  ASSERT_NE(actor, nullptr);
  const struct {
    const char* name;
    int32_t skill;
    bool arenaWide;
  } kCases[] = {{"circle", 50, false}, {"arena-wide", 51, true}};
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    g_formSkill = dbSearchSkill(c.skill);
    ASSERT_NE(g_formSkill, nullptr);
    // The list hands the skill over: opened from the commands, or again after a cancel.
    press(first ? kPadFaceTop : kPadFaceBottom, 1);
    first = false;
    ASSERT_EQ(turn()->inputState, 9) << "the target confirmation";
    EXPECT_EQ(turn()->noTarget, 1);
    EXPECT_EQ(turn()->targets.count, 0);
    EXPECT_EQ(turn()->arenaWide, c.arenaWide ? 1 : 0);
    EXPECT_FALSE(rbGroundIsShown(3));
    ASSERT_TRUE(rbGroundIsShown(2));
    for (const float aside : {0.0f, 1.5f}) {
      float px = 0.0f, py = 0.0f, pz = 0.0f;
      rpgActorGetPos(&actor->actor, &px, &py, &pz);
      rpgActorSetPos(&actor->actor, px + aside, py, pz - aside);
      frames(1);
      rpgActorGetPos(&actor->actor, &px, &py, &pz);
      float x = 0.0f, z = 0.0f, radius = 0.0f;
      display(ground, 2, &x, &z, &radius);
      EXPECT_FLOAT_EQ(x, c.arenaWide ? 0.0f : px) << "after a step of " << aside;
      EXPECT_FLOAT_EQ(z, c.arenaWide ? 0.0f : pz) << "after a step of " << aside;
      EXPECT_FLOAT_EQ(radius, c.arenaWide ? arena : radius);
    }
  }
  press(kPadFaceRight, 1);
  EXPECT_TRUE(runUntil([&] { return log.contains("uses Wide Ward on 0 targets", qv::LogLevel::Info); }, 300));
  EXPECT_FALSE(rbGroundIsShown(2)) << "the committed action clears the preview";
}

// The list hands its skill over once, then waits for the player (0) or is cancelled (-1).
int32_t g_listAnswer = 0;
int32_t turnOnceList(int32_t kind, RbCharaWork*, const stSkill** skill, const stItem**) {
  if (kind != kRbCmdSkill) return -1;
  const int32_t answer = g_listAnswer;
  if (answer == 1) {
    *skill = g_formSkill;
    g_listAnswer = 0;
  }
  return answer;
}

// A cancelled target confirmation takes the list skill's area and marks away: neither the list it
// returns to nor the commands after it show them.
TEST_F(GroundTurns, ACancelledTargetConfirmationTakesTheSkillsAreaAwayWithIt) {
  ListUiScope listUi(turnOnceList);
  ASSERT_TRUE(start());
  ASSERT_NE(groundReady(), nullptr);
  ASSERT_TRUE(commandFor(1));
  g_formSkill = dbSearchSkill(50);
  ASSERT_NE(g_formSkill, nullptr);
  g_listAnswer = 1;
  press(kPadFaceTop, 1);
  ASSERT_EQ(turn()->inputState, 9) << "the target confirmation";
  ASSERT_TRUE(rbGroundIsShown(2));
  press(kPadFaceBottom, 1);
  EXPECT_EQ(turn()->inputState, 8) << "back in the list";
  EXPECT_FALSE(rbGroundIsShown(2)) << "the area under the list";
  g_listAnswer = -1;
  frames(2);
  EXPECT_EQ(turn()->phase, kRbPhaseCommand);
  EXPECT_FALSE(rbGroundIsShown(2)) << "the area under the commands";
}

// Settling an action: targets its results hit are knocked back by the skill's distance and the turn
// waits for them; a missed target stays.
TEST_F(Turns, TargetsTheActionHitAreKnockedBackBeforeTheTurnGoesOn) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbTurnWork* t = turn();
  RbCharaWork* hit = rbCharaGetEnemy(0);
  RbCharaWork* missed = rbCharaGetEnemy(1);
  float before[3], kept[3];
  rpgActorGetPos(&hit->actor, &before[0], &before[1], &before[2]);
  rpgActorGetPos(&missed->actor, &kept[0], &kept[1], &kept[2]);
  t->skillSlots[3] = RbSkillSlot{dbSearchSkill(41), rbTurnGetActor(), kRbSlotStarted, nullptr};
  t->effect = &t->skillSlots[3];
  rbTargetListClear(&t->targets);
  rbTargetListAdd(&t->targets, hit->actor.unit);
  rbTargetListAdd(&t->targets, missed->actor.unit);
  rbCharaSetHitFlag(hit);
  t->commandKind = kRbCmdSkill;
  t->phase = kRbPhaseSettle;
  rbTurnStep(t);
  EXPECT_EQ(hit->state, kRbCharaKnockBack);
  EXPECT_NE(missed->state, kRbCharaKnockBack);
  EXPECT_EQ(t->phase, kRbPhaseSettle) << "the turn waits for the knock-back";
  ASSERT_TRUE(runUntil([&] { return turn() == nullptr || turn()->phase != kRbPhaseSettle; }, 200));
  EXPECT_TRUE(log.contains("the targets are knocked back", qv::LogLevel::Info));
  float after[3], still[3];
  rpgActorGetPos(&hit->actor, &after[0], &after[1], &after[2]);
  rpgActorGetPos(&missed->actor, &still[0], &still[1], &still[2]);
  // Pushed away; a neighbour or the arena edge may stop it short of the full distance.
  EXPECT_GT(std::hypot(after[0] - before[0], after[2] - before[2]), 0.1f);
  EXPECT_FLOAT_EQ(still[0], kept[0]);
  EXPECT_FALSE(rbCharaGetHitFlag(hit)) << "knocked back once";
}

// A special-1 skill opens the item list after its effect; a decide press closes it once released and
// the action settles.
TEST_F(Turns, TheItemListOfASpecialSkillHoldsTheTurnUntilItIsClosed) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbTurnWork* t = turn();
  t->skillSlots[3] = RbSkillSlot{dbSearchSkill(7001), rbTurnGetActor(), kRbSlotStarted, nullptr};
  t->effect = &t->skillSlots[3];
  rbTargetListClear(&t->targets);
  t->commandKind = kRbCmdSkill;
  t->phase = kRbPhaseAfter;
  rbTurnStep(t);
  EXPECT_EQ(t->phase, kRbPhaseItemList);
  frames(5);
  EXPECT_EQ(t->phase, kRbPhaseItemList);
  pad.hold(kPadFaceRight);
  frames(3);
  EXPECT_EQ(t->phase, kRbPhaseItemListClose) << "closing waits for the release";
  pad.release(kPadFaceRight);
  step();
  EXPECT_TRUE(turn() == nullptr || turn()->phase != kRbPhaseItemListClose) << "the action settled";
}

// An actor outside its move range gets the message window; a press closes it and starts the turn
// again from the move origin.
TEST_F(Turns, TheTurnMessageWindowShowsBattleString36UntilAPress) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  RbTurnWork* t = turn();
  t->moveOrigin[0] = 3.0f;
  t->moveOrigin[1] = 0.0f;
  t->moveOrigin[2] = 4.0f;
  t->phase = kRbPhaseMessage;
  rbTurnStep(t);
  EXPECT_EQ(t->phase, kRbPhaseMessageWait);
  EXPECT_TRUE(log.contains("turn message", qv::LogLevel::Info));
  frames(5);
  EXPECT_EQ(t->phase, kRbPhaseMessageWait) << "no press, no close";
  pad.hold(kPadFaceRight);
  step();
  pad.release(kPadFaceRight);
  float p[3];
  rpgActorGetPos(&rbTurnGetActor()->actor, &p[0], &p[1], &p[2]);
  EXPECT_FLOAT_EQ(p[0], 3.0f);
  EXPECT_FLOAT_EQ(p[2], 4.0f);
}

// A picked crystal starts the fever at the next command step: the wait counters are normalised, the AP
// gauge is rebuilt before the fever frame starts, and once the start animation is over every living
// member with ability 88 gains that much SP, up to its maximum, once.
TEST_F(Turns, APickedCrystalStartsTheFeverAfterTheApGaugeRebuildThenAbility88GivesSpOnce) {
  static std::vector<std::string> calls;
  static bool busy = false;
  calls.clear();
  busy = false;
  RbTurnUi ui = rbTurnGetUi();
  ui.apGaugeRebuild = [] { calls.push_back("rebuild"); };
  ui.feverStart = [] {
    calls.push_back("start");
    busy = true;
  };
  ui.feverBusy = [] { return busy; };
  replaceTurnUi(ui);
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  stChara* h1 = rpgUnitGetRecord(hero(1));
  stChara* h2 = rpgUnitGetRecord(hero(2));
  db->setAbility(1, 88, 8);
  db->setAbility(2, 88, 50);
  dbCharaSetSp(h1, 5);
  dbCharaSetSp(h2, 18);

  rbTurnNoteFeverStart();
  step();
  ASSERT_EQ(calls, (std::vector<std::string>{"rebuild", "start"}));
  EXPECT_NE(turn()->flags & kRbTurnSpBonus88, 0u);
  frames(5);
  EXPECT_EQ(dbCharaGetSp(h1), 5) << "nothing while the start animation runs";
  EXPECT_EQ(turn()->inputState, 1) << "the command step holds";

  busy = false;
  step();
  EXPECT_EQ(dbCharaGetSp(h1), 13);
  EXPECT_EQ(dbCharaGetSp(h2), 20) << "held at the maximum SP of 20";
  EXPECT_TRUE(log.contains("Hero 1 gains 8 SP with the fever", qv::LogLevel::Info));
  EXPECT_TRUE(log.contains("Hero 2 gains 2 SP with the fever", qv::LogLevel::Info));
  EXPECT_EQ(turn()->flags & kRbTurnSpBonus88, 0u);
  frames(3);
  EXPECT_EQ(dbCharaGetSp(h1), 13) << "once per fever";
  EXPECT_EQ(calls.size(), 2u);
}

// The acting member is drawn onto the arena as its turn is prepared and may take the crystal there,
// before the turn's own work is set up: the fever still starts at that turn's command, once.
TEST_F(Turns, ACrystalTakenWhileTheTurnIsPreparedStartsTheFeverInThatTurn) {
  static int32_t starts = 0;
  starts = 0;
  RbTurnUi ui = rbTurnGetUi();
  ui.feverStart = [] { ++starts; };
  replaceTurnUi(ui);
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  press(kPadR, 2);
  PruvTask** tasks = rbMainGetSubTasks();
  ASSERT_NE(tasks, nullptr);
  // Between two turns: the old turn is over and the next one's work is not made yet.
  ASSERT_TRUE(runUntil([&] { return tasks[kRbTaskTurn] == nullptr; }));
  // The gauge is full and the crystal taken: no second crystal comes out for the next turn.
  dbAddFeverGauge(kDbFeverGaugeMax);
  rbTurnNoteFeverStart();
  ASSERT_TRUE(runUntil([&] { return starts > 0 || commandOf(1) || commandOf(2); }, 3000));
  step();
  EXPECT_EQ(starts, 1) << "the next party command starts the fever";
  EXPECT_FALSE(log.contains("the fever crystal appears", qv::LogLevel::Info));
  ASSERT_TRUE(commandFor(starts > 0 && commandOf(1) ? 2 : 1));
  EXPECT_EQ(starts, 1) << "once";
}

// Formation 1 pairs slots 1 and 2: heroes 1 and 2 are partners.
class AssistTurns : public Turns {
 protected:
  void draft() override { db->draft(kDbFormation).set("id", 1).set("slotA", 1, 0).set("slotB", 2, 0); }
  bool ready() {
    if (!start() || !commandFor(1)) return false;
    dbSetFormationChoice(1);
    // Hero 2 acts right after hero 1.
    rpgCoreActNext(hero(2), hero(1));
    return true;
  }
};

TEST_F(AssistTurns, TheNextPartnersInTheOrderJoinUnlessFallenOrHeldByStatus1) {
  ASSERT_TRUE(ready());
  stChara* first = rpgUnitGetRecord(hero(1));
  stChara* second = rpgUnitGetRecord(hero(2));
  int32_t ids[3] = {};
  ASSERT_EQ(rbTurnGatherAssists(first, ids), 1);
  EXPECT_EQ(ids[0], 2);
  dbCharaSetStatusCount(second, 1, 1);
  EXPECT_EQ(rbTurnGatherAssists(first, ids), 0) << "status 1";
  dbCharaSetStatusCount(second, 1, 0);
  const int32_t hp = dbCharaGetHp(second);
  dbCharaSetHp(second, 0);
  EXPECT_EQ(rbTurnGatherAssists(first, ids), 0) << "fallen";
  dbCharaSetHp(second, hp);
  ASSERT_EQ(rbTurnGatherAssists(first, ids), 1);
  // A slime between them ends the list at once.
  RbCharaWork* slime = nullptr;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n)
    if (slime == nullptr && !rbCharaIsParty(a)) slime = a;
  ASSERT_NE(slime, nullptr);
  rpgCoreActNext(slime->actor.unit, hero(1));
  EXPECT_EQ(rbTurnGatherAssists(first, ids), 0) << "an enemy acts next";
}

TEST_F(AssistTurns, AChargedAttackCallsItsPartnerIntoTheCutIn) {
  static int32_t called = 0;
  static int32_t calledIds[3] = {};
  called = 0;
  RbTurnUi ui = rbTurnGetUi();
  const RbTurnUi kept = ui;
  ui.assistCreate = [](int32_t count, const int32_t* ids) -> PruvTask* {
    called = count;
    for (int32_t i = 0; i < count && i < 3; ++i) calledIds[i] = ids[i];
    return nullptr;
  };
  rbTurnSetUi(ui);
  ASSERT_TRUE(ready());
  pad.hold(kPadFaceRight);
  const bool released = runUntil([&] { return log.contains("releases a charge", qv::LogLevel::Info); }, 400);
  ASSERT_TRUE(runUntil([] { return called != 0; }, 200));
  pad.release(kPadFaceRight);
  rbTurnSetUi(kept);
  EXPECT_TRUE(released);
  EXPECT_EQ(called, 1);
  EXPECT_EQ(calledIds[0], 2);
  EXPECT_TRUE(log.contains("1 assist member(s) join the charged attack", qv::LogLevel::Info));
}


// The slimes' bump reaches only next to them, so an enemy first walks up to a hero.
std::vector<std::pair<int32_t, bool>> g_walkHud;
std::vector<int32_t> g_walkCosts;
class WalkTurns : public Turns {
 protected:
  // The bump reaches a tenth of a unit and the slimes may walk 3.
  static void shortBumps() {
    auto* bump = const_cast<stSkill*>(dbSearchSkill(20));
    static_cast<uint8_t*>(static_cast<void*>(bump))[34] = 1;
    for (int32_t n = 0; RbCharaWork* e = rbCharaGetEnemy(n); ++n) dbPutU32(rbCharaGetRecord(e), dbchara::kBaseParams + 4 * 11, 3);
  }
  void SetUp() override {
    Turns::SetUp();
    g_walkHud.clear();
    g_walkCosts.clear();
    parts.hudShow = [](int32_t element, bool on) {
      g_walkHud.emplace_back(element, on);
      return false;  // no interface runs
    };
    saved_ = rbTurnGetUi();
    RbTurnUi ui = saved_;
    ui.showCost = [](RpgUnit*, int32_t cost) { g_walkCosts.push_back(cost); };
    rbTurnSetUi(ui);
  }
  void TearDown() override {
    touchGetPanel(0)->touching = 0;
    rbTurnSetUi(saved_);
    Turns::TearDown();
  }
  RbTurnUi saved_;
};

// An enemy's decision hides the AP gauge; a touch makes its walk complete at once, and the walk's cost
// shows on the gauge.
TEST_F(WalkTurns, AnEnemyWalkEndsAtOnceOnATouchAndShowsItsCost) {
  ASSERT_TRUE(start());
  shortBumps();
  // The heroes end their turns until an enemy sets off.
  auto walking = [] { return turn() != nullptr && !turn()->isParty && (turn()->ai.flags & kRbAiWalkFirst) != 0; };
  for (int32_t i = 0; i < 3000 && !walking(); ++i) {
    if (commandOf(1) || commandOf(2)) press(kPadR, 2);
    step();
  }
  ASSERT_TRUE(walking());
  EXPECT_NE(std::find(g_walkHud.begin(), g_walkHud.end(), std::make_pair(10, false)), g_walkHud.end())
      << "the AP gauge hidden for the enemy's decision";
  RbCharaWork* walker = rbTurnGetActor();
  ASSERT_NE(walker, nullptr);
  float p[3];
  rpgActorGetPos(&walker->actor, &p[0], &p[1], &p[2]);
  const float far = std::hypot(turn()->ai.goal[0] - p[0], turn()->ai.goal[1] - p[2]);
  ASSERT_GT(far, 3.0f * (dbCharaGetMoveSpeed(rbCharaGetRecord(walker)) + 0.1f)) << "a walk of more than three frames";
  touchGetPanel(0)->touching = 1;
  frames(3);
  touchGetPanel(0)->touching = 0;
  EXPECT_TRUE(log.contains("walks (cost", qv::LogLevel::Info)) << "the walk is over";
  ASSERT_FALSE(g_walkCosts.empty());
  EXPECT_EQ(g_walkCosts.back(), walker->actor.unit->actionCost) << "its cost on the gauge";
}

// Slime 101 calls monster 103 when it falls.
class WaveTurns : public Turns {
 protected:
  void draft() override {
    db->monster(103, 60, 8).setText("name", "Big Slime").set("skillId", 20, 0).set("aiKey", 1, 0).set("aiKey", 1, 1);
    models->addModel("/MODEL/CHARA/103/002.ism2", qvtest::FakeModelSpec{});
  }
};

TEST_F(WaveTurns, WhenTheEnemiesFallTheirReinforcementComesAsANewWaveAndTheBattleGoesOn) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(commandFor(1));
  dbPutU16(rbCharaGetRecord(rbCharaGetEnemy(0)), dbchara::kPartner, 103);
  fell(rbCharaGetEnemy(0));
  fell(rbCharaGetEnemy(1));
  const int32_t placed = linesWith("placed 2 party and");
  // The view was turned away; the new wave brings it back behind whoever acts first.
  rpgCameraSetYaw(&rbCameraGetWork()->camera, 1.0f);
  press(kPadR, 2);  // the turn ends; the manager settles the fallen
  ASSERT_TRUE(runUntil([&] { return log.contains("a further enemy wave comes", qv::LogLevel::Info); }, 600));
  EXPECT_FALSE(log.contains("every enemy is down", qv::LogLevel::Info));
  ASSERT_EQ(rbCharaCountEnemies(), 1);
  RbCharaWork* big = rbCharaGetEnemy(0);
  EXPECT_EQ(dbCharaGetId(rbCharaGetRecord(big)), 103);
  EXPECT_EQ(big->actor.unit->kindNumber, -1);
  // The wave waits for its actor, places everybody again, and the turns go on.
  const int32_t turnsBefore = linesWith("turn of ");
  ASSERT_TRUE(runUntil([&] { return linesWith("turn of ") > turnsBefore; }, 600));
  const RbCharaWork* first = rbTurnManagerGetWork()->current;
  ASSERT_NE(first, nullptr);
  EXPECT_LT(yawGap(cameraYaw(), first->actor.rotation[1] + 3.14159265f), 0.01f)
      << "the camera stands behind the first actor of the wave";
  EXPECT_EQ(linesWith("placed 2 party and 1 enemy actors"), 1);
  EXPECT_EQ(linesWith("placed 2 party and"), placed + 1);
  EXPECT_TRUE(rpgCoreIsBattleActive());

  // The wave has no reinforcement of its own: its fall wins the battle.
  ASSERT_TRUE(commandFor(1));
  fell(big);
  press(kPadR, 2);
  ASSERT_TRUE(runUntil([&] { return log.contains("every enemy is down", qv::LogLevel::Info); }, 600));
  EXPECT_EQ(linesWith("a further enemy wave comes"), 1);
}
}  // namespace
