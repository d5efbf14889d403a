// Motion lists of the battle actors and the transformation and aura sequences, on a running battle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BattleRunKit.h"
#include "FakeModelLayer.h"
#include "FakePad.h"
#include "SampleUnits.h"
#include "SampleBattleParts.h"
#include "Stcm2Assembler.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbTrans.h"
#include "game/battle/RbTurn.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "sources/ctrl/PadSample.h"
#include "runtime/task/PruvTaskManager.h"

namespace bftest {

std::string motionPath(int32_t modelId, int32_t index) {
  char path[96];
  std::snprintf(path, sizeof path, "/MODEL/CHARA/%03d/MOTION/%03d.cl3", modelId, dbGetMotionFileNo(index));
  return path;
}

class BattleForms : public qvtest::BattleRunKit {
 protected:
  void draft() override {
    for (int32_t id : {2, 6}) {
      db->player(id);
      char body[64];
      std::snprintf(body, sizeof body, "/MODEL/CHARA/%03d/002.ism2", id);
      models->addModel(body, qvtest::FakeModelSpec{});
    }
    for (int32_t id : {1, 2, 6}) {
      for (int32_t m = 0; m <= 55; ++m) models->addFile(motionPath(id, m), qvtools::sampleMotionContainer(0));
    }
  }
  bool running() {
    // The sequences wait for the battle camera's first move.
    return start(qvtest::makeEncounter({{{102, 1, 1, 0}}})) && until([] { return inState(kRbMainRun); }) &&
           until([] { return !rbCameraIsMoving(); }, 200);
  }
  static int32_t loadingOf(const RbCharaWork* a, int32_t list) {
    int32_t n = 0;
    for (const int32_t* id = rbMotionListIds(list); *id >= 0; ++id) n += rpgActorIsMotionRequested(&a->actor, *id) ? 1 : 0;
    return n;
  }
};

// A standing hero keeps its full detail while it holds status 19 and gives it up when the status
// goes; while an action holds the lock, the switch stays as it is.
TEST_F(BattleForms, AStandingHerosDetailFollowsStatus19UnlessAnActionLocksIt) {
  ASSERT_TRUE(running());
  RbCharaWork* h = hero();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->state, kRbCharaStanding);
  RpgUnit* u = h->actor.unit;
  stChara* r = rbCharaGetRecord(h);
  ASSERT_NE(u, nullptr);
  step();
  EXPECT_EQ(u->noLod, 0);
  dbCharaSetStatusCount(r, 19, 3);
  step();
  EXPECT_EQ(u->noLod, 1) << "status 19 keeps the detail";
  u->noLodLock = 1;
  dbCharaSetStatusCount(r, 19, 0);
  step();
  EXPECT_EQ(u->noLod, 1) << "locked by an action";
  u->noLodLock = 0;
  step();
  EXPECT_EQ(u->noLod, 0) << "the status gone, the lock released";
  // An enemy's detail is its own.
  RbCharaWork* slime = nullptr;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n)
    if (!rbCharaIsParty(a)) slime = a;
  ASSERT_NE(slime, nullptr);
  dbCharaSetStatusCount(rbCharaGetRecord(slime), 19, 3);
  step();
  EXPECT_EQ(slime->actor.unit->noLod, 0);
}

TEST_F(BattleForms, ListsRequestOnceAndLoadOneMotionAtATime) {
  ASSERT_TRUE(running());
  RbCharaWork* h = rbCharaGetPartyBySlot(0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->flags & kRbCharaListA, 0u) << "the battle asked for list A when it placed the actors";
  // The manager's loading ahead is held, and what it loaded is let go: the lists start empty here.
  gtfGetManager()->DisableTask(rbMainGetWork()->subTasks[kRbTaskCharaManager]);
  for (int32_t list : {kRbListB, kRbListC, kRbListD}) rbMotionListRelease(h, list);

  rbMotionListRelease(h, kRbListA);
  EXPECT_EQ(h->flags & kRbCharaListA, 0u);
  EXPECT_FALSE(rpgActorIsMotionReady(&h->actor, 9));
  const int32_t before = models->requestsOf(motionPath(1, 24));
  EXPECT_TRUE(rbMotionListRequest(h, kRbListA));
  EXPECT_FALSE(rbMotionListRequest(h, kRbListA)) << "the flag holds a second request back";
  EXPECT_TRUE(rbMotionListIsLoading(h, kRbListA));
  step();
  EXPECT_FALSE(rbMotionListRequest(h, kRbListA));
  EXPECT_EQ(models->requestsOf(motionPath(1, 24)), before + 1);
  EXPECT_FALSE(rbMotionListIsLoading(h, kRbListA));

  // List C comes in one motion after another; the load reports false only once motion 40 is in.
  int32_t calls = 0;
  while (rbMotionListLoad(h, kRbListC)) {
    EXPECT_LE(loadingOf(h, kRbListC), 1) << "call " << calls;
    ASSERT_LT(++calls, 40);
    step();
  }
  EXPECT_EQ(calls, 12);
  EXPECT_TRUE(rpgActorIsMotionReady(&h->actor, 40));
  EXPECT_NE(h->flags & kRbCharaListC, 0u);
  EXPECT_FALSE(rbMotionListLoad(h, kRbListC)) << "a loaded list does nothing";

  // A cancel releases only what still loads; a release drops the ready motions too.
  ASSERT_TRUE(rbMotionListRequest(h, kRbListB));
  rbMotionListCancelOptional(h);
  EXPECT_EQ(h->flags & kRbCharaListB, 0u);
  EXPECT_EQ(loadingOf(h, kRbListB), 0);
  EXPECT_NE(h->flags & kRbCharaListC, 0u) << "nothing of C was loading";
  rbMotionListRelease(h, kRbListC);
  EXPECT_FALSE(rpgActorIsMotionReady(&h->actor, 40));
  EXPECT_EQ(h->flags & kRbCharaListC, 0u);

  // An actor that is not ready is left alone.
  RbCharaWork idle{};
  EXPECT_FALSE(rbMotionListRequest(&idle, kRbListA));
  EXPECT_FALSE(rbMotionListLoad(&idle, kRbListC));
  EXPECT_EQ(idle.flags, 0u);
}

class BattleFormsParty : public BattleForms {
 protected:
  void members() override {
    db->addMember(1, 0);
    db->addMember(6, 1);
  }
};

TEST_F(BattleFormsParty, TheAssistPictureFollowsOnlyFormationMembersOtherThanCharacterSix) {
  ASSERT_TRUE(running());
  RbCharaWork* one = rbCharaGetPartyBySlot(0);
  RbCharaWork* six = rbCharaGetPartyBySlot(1);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(six, nullptr);
  BattleWork* w = rbMainGetWork();
  TextureRecord* keptSix = w->assistTextures[1];
  EXPECT_NE(rbCharaReloadAssist(one), nullptr);
  EXPECT_EQ(w->assistTextures[0], rbCharaReloadAssist(one) == nullptr ? nullptr : w->assistTextures[0]);
  EXPECT_EQ(rbCharaReloadAssist(six), nullptr);
  EXPECT_EQ(w->assistTextures[1], keptSix) << "character 6 keeps its picture";
  EXPECT_EQ(rbCharaReloadAssist(rbCharaGetEnemy(0)), nullptr) << "not in a formation slot";
}

TEST_F(BattleForms, AnAuraStartedOnAnActorThatHasItIsRemovedAtOnce) {
  ASSERT_TRUE(running());
  RbCharaWork* h = rbCharaGetPartyBySlot(0);
  stChara* r = rbCharaGetRecord(h);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(dbCharaSetAura(r, true));
  rbCharaStartAura(h);
  EXPECT_FALSE(rbCharaAuraStep(h)) << "over in its first step";
  EXPECT_EQ(h->subState, 7);
  EXPECT_FALSE(dbCharaHasAura(r));
  EXPECT_FALSE(rbScriptIsSceneMode());

  // Without an aura script the aura comes on as soon as the actor's motion is in.
  rbCharaStartAura(h);
  rbMotionListRequest(h, kRbListE);
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 30));
  EXPECT_TRUE(dbCharaHasAura(r));
}

// The aura waits for its motion, but a motion that never comes in (nothing asks for it here) holds the
// battle only for a while: the aura still comes on without it.
TEST_F(BattleForms, AnAuraWhoseMotionNeverComesInHoldsTheBattleOnlyForAWhile) {
  ASSERT_TRUE(running());
  RbCharaWork* h = rbCharaGetPartyBySlot(0);
  stChara* r = rbCharaGetRecord(h);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(until([&] { return !rbMotionListIsOptionalLoading(h); }, 100));
  rbMotionListRelease(h, kRbListBase);
  rbMotionListRelease(h, kRbListE);
  ASSERT_FALSE(rpgActorIsMotionReady(&h->actor, 19));
  rbCharaStartAura(h);
  for (int32_t i = 0; i < 100; ++i) step();
  EXPECT_EQ(h->subState, 0) << "still waiting for its motion";
  EXPECT_FALSE(dbCharaHasAura(r));
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 400));
  EXPECT_TRUE(log.contains("aura motion never came in"));
  EXPECT_TRUE(dbCharaHasAura(r));
  EXPECT_FALSE(rbScriptIsSceneMode());
}

std::vector<std::string> g_auraLook;

// The aura's look: every part of the current model fades its body effect in and gets the white rim
// light and the powerup effect; a unit a range display lights keeps that glow and only fades.
TEST_F(BattleForms, TheAuraFadesEveryPartInWithItsRimLightUnlessARangeDisplayLightsTheUnit) {
  ASSERT_TRUE(running());
  RbCharaWork* h = rbCharaGetPartyBySlot(0);
  ASSERT_NE(h, nullptr);
  RpgUnit* u = h->actor.unit;
  ASSERT_NE(u, nullptr);
  size_t parts = 0;
  for (int32_t i = 0; i <= 4; ++i) parts += u->parts[i].model != nullptr ? 1 : 0;
  ASSERT_GT(parts, 0u);
  const RpgServices kept = rpgServices();
  RpgServices s = kept;
  s.bodyFxFade = [](IsmObject*, bool on, bool now) {
    g_auraLook.push_back(std::string(on ? "fade in" : "fade out") + (now ? " now" : ""));
    return true;
  };
  s.setPowerupRim = [](IsmObject*, const float* c, const float* p) {
    char text[96];
    std::snprintf(text, sizeof text, "rim %.2f %.2f %.2f power %.2f %.2f %.2f", c[0], c[1], c[2], p[0], p[1], p[2]);
    g_auraLook.push_back(text);
    return true;
  };
  s.setPowerupFx = [](IsmObject*, bool on) {
    g_auraLook.push_back(on ? "fx on" : "fx off");
    return true;
  };
  rpgSetServices(s);
  g_auraLook.clear();
  rbMakerAuraApply(h, true);
  std::vector<std::string> lit;
  for (size_t i = 0; i < parts; ++i) {
    lit.insert(lit.end(), {"fade in", "rim 1.00 1.00 1.00 power 0.55 0.45 1.00", "fx on"});
  }
  EXPECT_EQ(g_auraLook, lit);
  g_auraLook.clear();
  u->highlight = 1;
  rbMakerAuraApply(h, false);
  u->highlight = 0;
  rpgSetServices(kept);
  EXPECT_EQ(g_auraLook, std::vector<std::string>(parts, "fade out"));
}

// A transformation scene that never raises its progress.
const char* const kTransScript = R"(
.export main_TransStart main_TransStart
.export main_TransFree main_TransStart
.export nTransPart nTransPart
.export EndFlag EndFlag
.data nTransPart int = 0
.data EndFlag int = 0
main_TransStart:
    yield
    jump @main_TransStart
)";

// Character 2, whose alternate form is model 2 again; blocked, its alternate set never starts loading.
class BattleTransform : public BattleForms {
 protected:
  void members() override { db->addMember(2, 0); }
  bool running(bool blocked = false) {
    if (!BattleForms::running()) return false;
    hero = rbCharaGetPartyBySlot(0);
    if (hero == nullptr || rbCharaGetRecord(hero) == nullptr) return false;
    dbCharaSetTransformBlocked(rbCharaGetRecord(hero), blocked);
    return true;
  }
  qvtest::FakeModel* shown() { return qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2)); }
  // The battle's transformation (0) or aura (1) script becomes the test's.
  void useScript(const char* source = kTransScript, int32_t which = 0) {
    std::vector<uint8_t>& image = bytes[which];
    std::string why;
    ASSERT_TRUE(qvtools::stcm2Assemble(source, image, why)) << why;
    BattleWork* w = rbMainGetWork();
    if (w->transScripts[which] != nullptr) stcm2LoaderRelease(w->transScripts[which]);
    w->transScripts[which] = stcm2LoaderLoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 3);
    step();
  }
  Stcm2LoaderSlot* script(int32_t which = 0) { return rbMainGetWork()->transScripts[which]; }
  int32_t globalOf(int32_t which, const char* name) {
    const void* p = stcm2LoaderFindGlobal(script(which), name);
    return p != nullptr ? *static_cast<const int32_t*>(p) : -1;
  }
  RbCharaWork* hero = nullptr;
  std::vector<uint8_t> bytes[2];
};

TEST_F(BattleTransform, ASceneSkipStopsTheScriptAndTheSequenceStillEnds) {
  ASSERT_TRUE(running());
  useScript();
  RbCharaWork* h = hero;
  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] { return h->subState == 1; }, 30));
  EXPECT_EQ(stcm2LoaderGetState(script()), 3) << "the scene runs";
  rbCharaSkipSequence(h);
  EXPECT_NE(stcm2LoaderGetState(script()), 3) << "the skip stopped it";
  step();
  EXPECT_GE(h->subState, 2) << "no wait on a stopped script";
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 400));
  EXPECT_TRUE(log.contains("transformation scene skipped"));
  EXPECT_TRUE(log.contains("ends its transformation")) << "sub-state 7 ran";
  EXPECT_TRUE(rbCharaIsTransformed(h));
  EXPECT_FALSE(rbScriptIsSceneMode());
}

// The skip of a transformation's scene is the turn's: with the skip button held and no turn to take
// it the scene plays to its end; with the hero's turn running, the turn starts its skip once the new
// form stands, the sequence waits for the skip's steps (which the turn's command phase runs), then
// stops the scene and still ends transformed.
TEST_F(BattleTransform, AHeldSkipStopsTheSceneOnlyThroughTheTurnsSkip) {
  ASSERT_TRUE(running());
  qvtest::FakePad pad;
  ASSERT_TRUE(padInit(0, 32));
  struct PadEnd {
    ~PadEnd() {
      rbTurnBindWorks(nullptr, nullptr);
      padTerm();
    }
  } padEnd;
  useScript(qvtools::sampleBattleSceneScriptSource("STrans"), 0);
  RbCharaWork* h = hero;
  pad.hold(kPadL);
  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] {
    padUpdateAll(60.0f, 0);
    return h->state == kRbCharaStanding;
  }, 400));
  EXPECT_TRUE(rbCharaIsTransformed(h));
  EXPECT_EQ(globalOf(0, "EndFlag"), 1) << "no turn: the scene ran to its end";
  EXPECT_FALSE(log.contains("transformation scene skipped"));

  RbTurnWork turn{};
  turn.effectSlot = -1;
  turn.isParty = 1;
  rbTurnBindWorks(nullptr, &turn);
  bool skipStarted = false;
  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] {
    padUpdateAll(60.0f, 0);
    skipStarted = skipStarted || turn.skipStep != 0;
    rbTurnSkipStep(&turn);
    return h->state == kRbCharaStanding;
  }, 400));
  EXPECT_TRUE(skipStarted) << "the turn took the skip";
  EXPECT_TRUE(log.contains("transformation scene skipped"));
  EXPECT_NE(globalOf(0, "EndFlag"), 1) << "the scene was stopped before its end";
  EXPECT_FALSE(rbCharaIsTransformed(h)) << "turned back";
  EXPECT_EQ(turn.skipStep, 0);
  EXPECT_EQ(turn.effectSlot, -1) << "the cover's slot is given back";
  EXPECT_FALSE(rbScriptIsSceneMode());
}

// The full model switch: the alternate set loads, is attached and shown in place of the normal one
// while the draw list keeps updating the actor; turning back shows the normal set again.
TEST_F(BattleTransform, TheAlternateModelReplacesTheNormalOneAndTurningBackRestoresIt) {
  ASSERT_TRUE(running());
  RbCharaWork* h = hero;
  RpgUnit* u = h->actor.unit;
  qvtest::FakeModel* normal = shown();
  ASSERT_NE(normal, nullptr);
  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 400));
  EXPECT_TRUE(rbCharaIsTransformed(h));
  qvtest::FakeModel* alternate = shown();
  ASSERT_NE(alternate, nullptr);
  EXPECT_NE(alternate, normal);
  EXPECT_EQ(u->currentSet, 1u);
  EXPECT_TRUE(alternate->visible);
  EXPECT_FALSE(normal->visible);
  EXPECT_NE(h->flags & kRbCharaListA, 0u) << "list A asked again for the new form";
  EXPECT_NE(rbMainGetWork()->assistTextures[0], nullptr) << "the assist picture follows the form";
  for (int32_t i = 0; i < 10; ++i) step();

  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 400));
  EXPECT_FALSE(rbCharaIsTransformed(h));
  EXPECT_EQ(u->currentSet, 0u);
  ASSERT_NE(shown(), nullptr);
  EXPECT_TRUE(shown()->visible);
  EXPECT_TRUE(log.contains("actor 2 starts to turn back"));
  for (int32_t i = 0; i < 10; ++i) step();
}

TEST_F(BattleTransform, AStalledScriptAndAModelSwitchThatCannotStartHoldTheBattleOnlyForAWhile) {
  ASSERT_TRUE(running(true));
  useScript();
  RbCharaWork* h = hero;
  rbCharaStartTransform(h);
  ASSERT_TRUE(until([&] { return h->subState == 1; }, 30));
  for (int32_t i = 0; i < 100; ++i) step();
  EXPECT_EQ(h->subState, 1) << "still waiting for part 1";
  ASSERT_TRUE(until([&] { return h->subState == 2; }, 400));
  EXPECT_TRUE(log.contains("never reached part 1"));
  for (int32_t i = 0; i < 100; ++i) step();
  EXPECT_EQ(h->subState, 2) << "still trying to switch the model";
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 400));
  EXPECT_TRUE(log.contains("cannot switch its model"));
  EXPECT_FALSE(rbCharaIsTransformed(h)) << "left as it was";
  EXPECT_FALSE(rbScriptIsSceneMode());
}

// The sample's own scenes carry both sequences through their variables: the transformation's parts
// and its end, the aura's moment; neither waits for a cut-off.
TEST_F(BattleTransform, TheSampleScenesCarryTheTransformationAndTheAuraThroughTheirParts) {
  ASSERT_TRUE(running());
  useScript(qvtools::sampleBattleSceneScriptSource("STrans"), 0);
  useScript(qvtools::sampleBattleSceneScriptSource("STransMaker"), 1);
  RbCharaWork* h = hero;
  stChara* r = rbCharaGetRecord(h);
  qvtest::FakeModel* normal = shown();
  rbCharaStartTransform(h);
  int32_t lastSub = 0;
  bool inOrder = true;
  ASSERT_TRUE(until(
      [&] {
        inOrder = inOrder && h->subState >= lastSub;
        lastSub = h->subState;
        return h->state == kRbCharaStanding;
      },
      400));
  EXPECT_TRUE(inOrder);
  EXPECT_TRUE(rbCharaIsTransformed(h));
  EXPECT_EQ(globalOf(0, "nTransPart"), 6) << "the battle's last word to the scene";
  EXPECT_EQ(globalOf(0, "EndFlag"), 1) << "the scene ran to its end";
  ASSERT_NE(shown(), nullptr);
  EXPECT_NE(shown(), normal);
  EXPECT_TRUE(shown()->visible);
  EXPECT_TRUE(log.contains("actor 2 ends its transformation"));

  ASSERT_FALSE(dbCharaHasAura(r));
  rbCharaStartAura(h);
  ASSERT_TRUE(until([&] { return h->subState == 6; }, 60)) << "motion 19 came with the new form's lists";
  EXPECT_FALSE(dbCharaHasAura(r)) << "not before the scene's moment";
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 200));
  EXPECT_TRUE(dbCharaHasAura(r));
  EXPECT_EQ(globalOf(1, "g_IsTransAuraStartTiming"), 0) << "taken and cleared";
  EXPECT_TRUE(log.contains("actor 2 raises its aura"));
  EXPECT_FALSE(log.contains("never reached"));
  EXPECT_FALSE(log.contains("never ended"));
  EXPECT_FALSE(rbScriptIsSceneMode());
}

// With a partner the sample scene's majesty thread runs instead: the partner made for the new form
// comes up through its spawn states, takes the hero's place once it stands, the hero leaves the draw
// list, and the partner's lists are asked for.
TEST_F(BattleTransform, AMajestyTransformationHandsTheHerosPlaceToItsPartner) {
  ASSERT_TRUE(running());
  useScript(qvtools::sampleBattleSceneScriptSource("STrans"), 0);
  RbCharaWork* h = hero;
  ASSERT_TRUE(rbDrawContains(h));
  RbCharaWork* partner = rbCharaMgrAddClone(h, 102);
  ASSERT_NE(partner, nullptr);
  float x, y, z;
  rpgActorGetPos(&h->actor, &x, &y, &z);
  rbCharaStartMajesty(h, partner);
  ASSERT_TRUE(until([&] { return h->subState == 1; }, 30));
  const void* scale = stcm2LoaderFindGlobal(script(), "fTransMajeScale");
  ASSERT_NE(scale, nullptr);
  EXPECT_FLOAT_EQ(*static_cast<const float*>(scale), std::max(h->actor.radius, 1.0f));
  ASSERT_TRUE(until([&] { return h->subState == 5; }, 200)) << "the partner stood";
  EXPECT_FALSE(rbDrawContains(h));
  float px, py, pz;
  rpgActorGetPos(&partner->actor, &px, &py, &pz);
  EXPECT_FLOAT_EQ(px, x);
  EXPECT_FLOAT_EQ(pz, z);
  ASSERT_TRUE(until([&] { return h->state == kRbCharaStanding; }, 200));
  EXPECT_EQ(globalOf(0, "nTransPart"), 6);
  EXPECT_EQ(globalOf(0, "EndFlag"), 1) << "the scene ran to its end";
  EXPECT_NE(partner->flags & kRbCharaListA, 0u);
  EXPECT_FALSE(log.contains("never reached"));
  EXPECT_FALSE(log.contains("never ended"));
  EXPECT_FALSE(rbScriptIsSceneMode());
}

}  // namespace bftest
