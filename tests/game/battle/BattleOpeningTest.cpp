// The battle opening: which script and voice a battle's start picks, what the scene publishes into
// its script, whom "ObjectPrint" hides, and that a missing or stalled script never holds the battle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "BattleRunKit.h"
#include "RpgTestWorld.h"
#include "Stcm2Assembler.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbStart.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"

namespace bostest {

// The scene waits for its preparation flag, then idles until the test ends it through "nEnd".
std::string openingSource(int32_t objectPrint) {
  // The three enemy globals start at 7.0, so a value that was published can be told from one left
  // alone. ObjectPrint is spliced in as text, which gives each test its own script. Until a test
  // writes nEnd, main keeps going back to its label and EndFlag stays 0.
  return R"(
.export main main
.export afVoicePos afVoicePos
.export afEnemyPos afEnemyPos
.export fPlayerRot fPlayerRot
.export fEnemyRad fEnemyRad
.export fVoiceRad fVoiceRad
.export fEnemyAverageY fEnemyAverageY
.export fPlayerAverageY fPlayerAverageY
.export PartFlag PartFlag
.export ObjectPrint ObjectPrint
.export EndFlag EndFlag
.export nEnd nEnd
.data afVoicePos 3 = 0.0, 0.0, 0.0
.data afEnemyPos 3 = 7.0, 7.0, 7.0
.data fPlayerRot float = 0.0
.data fEnemyRad float = 7.0
.data fVoiceRad float = 0.0
.data fEnemyAverageY float = 7.0
.data fPlayerAverageY float = 0.0
.data PartFlag int = 1
.data ObjectPrint int = )" + std::to_string(objectPrint) + R"(
.data EndFlag int = 0
.data nEnd int = 0
main:
    yield
    if nEnd, 5, 0, @main
    set EndFlag, 1
    return
)";
}

// Filled by useScript and read by openingCreate, which is installed as a plain function and so has
// no fixture to take the script from. Empty means that the opening keeps whatever it was created
// with.
std::vector<uint8_t> g_openingBytes;

// The real opening, on the test's script (the test archive holds none).
PruvTask* openingCreate(BattleWork* w, PruvTask** slot) {
  // The real creation comes first because it makes the work whose script is swapped below.
  PruvTask* t = rbStartCreate(w, slot);
  RbStartWork* s = rbStartGetWork();
  if (s != nullptr && !g_openingBytes.empty()) {
    // Released before the pointer is overwritten, since the slot could not be reached through the
    // work afterwards.
    if (s->script != nullptr) stcm2LoaderRelease(s->script);
    s->script = stcm2LoaderLoadFromMemory(g_openingBytes.data(), static_cast<uint32_t>(g_openingBytes.size()), 0, 3);
  }
  return t;
}

class BattleOpening : public qvtest::BattleRunKit {
 protected:
  // The bytes go only after the base has torn the battle down, and they must go: left filled, they
  // would give the next test a script it never asked for.
  void TearDown() override {
    BattleRunKit::TearDown();
    g_openingBytes.clear();
  }
  // Call this before start(), as the battle takes its creators from parts. If the assembly fails,
  // the assertion leaves this helper before the creator is replaced.
  void useScript(int32_t objectPrint) {
    std::string why;
    ASSERT_TRUE(qvtools::stcm2Assemble(openingSource(objectPrint), g_openingBytes, why)) << why;
    parts.create[kRbTaskBattleStart] = openingCreate;
  }
  // Looked up afresh on each call, because the opening's work disappears once the scene ends; null
  // from then on.
  Stcm2LoaderSlot* script() { return rbStartGetWork() != nullptr ? rbStartGetWork()->script : nullptr; }
  // Copies the first i + 1 floats of the global and returns the last of them: i = 2 copies 12
  // bytes and gives v[2]. So i must lie in 0 to 2 and the global must hold that many floats. An
  // unknown name reads as 0.
  float f(const char* name, int32_t i = 0) {
    float v[3] = {};
    if (const void* p = stcm2LoaderFindGlobal(script(), name)) std::memcpy(v, p, 4u * static_cast<uint32_t>(i + 1));
    return v[i];
  }
  // n is the number of floats written, at most 3. With the default of 1, b and c are ignored, so a
  // vector needs n = 3 spelled out. An unknown name writes nothing.
  void setF(const char* name, float a, float b = 0.0f, float c = 0.0f, int32_t n = 1) {
    const float v[3] = {a, b, c};
    if (void* p = stcm2LoaderFindGlobal(script(), name)) std::memcpy(p, v, 4u * static_cast<uint32_t>(n));
  }
};

TEST_F(BattleOpening, KindAndVoiceFollowTheStartInTheirOwnOrder) {
  struct Case {
    uint16_t flags;
    int32_t monster;
    int32_t kind, voice;
  };
  // First strike is tested before the boss for the script, the boss last for the voice; the no-banner
  // flag forces the normal script but not the voice.
  const Case cases[] = {
      {0, 102, kRbStartNormal, 55},
      {0x10, 102, kRbStartPartyFirst, 60},
      {0x10, 101, kRbStartPartyFirst, 62},
      {0, 101, kRbStartBoss1, 62},
      {0x2000 | 0x10, 101, kRbStartNormal, 62},
  };
  for (const Case& c : cases) {
    const BattleParam encounter =
        qvtest::makeEncounter({{{static_cast<uint16_t>(c.monster), 1, 1, 0}}}, c.flags);
    ASSERT_TRUE(start(encounter));
    EXPECT_EQ(rbStartChooseKind(), c.kind) << "flags " << c.flags << " monster " << c.monster;
    EXPECT_EQ(rbStartChooseVoice(), c.voice) << "flags " << c.flags << " monster " << c.monster;
    // Each case starts a battle of its own, so this one is ended and a frame run before the next
    // start.
    rpgCoreEndBattle();
    step();
  }
  // Through the battle itself: the party strikes first against a boss.
  log.clear();
  // Monster 101 is the boss and 0x10 the first strike, so the two choices part: the script is the
  // first strike's (kind 1), while the voice is the boss's 62 and not the first strike's 60.
  ASSERT_TRUE(start(qvtest::makeEncounter({{{101, 1, 1, 0}}}, 0x10)));
  ASSERT_TRUE(until([] { return inState(kRbMainRun); }));
  EXPECT_TRUE(log.contains("battle: opening kind 1"));
  EXPECT_TRUE(log.contains("battle: opening voice 62"));
}

TEST_F(BattleOpening, WithoutAScriptTheOpeningPassesAtOnce) {
  ASSERT_TRUE(start(qvtest::makeEncounter({{{102, 1, 1, 0}}})));
  // No useScript here, so the opening is already done when the battle first reaches this state.
  ASSERT_TRUE(until([] { return inState(kRbMainHud); }));
  EXPECT_TRUE(rbStartIsDone());
  EXPECT_TRUE(until([] { return inState(kRbMainRun); }, 10)) << "nothing waited on the opening";
  EXPECT_TRUE(until([] { return rbStartGetWork() == nullptr; }, 5)) << "the empty scene ended itself";
  EXPECT_FALSE(log.contains("gave up waiting"));
}

TEST_F(BattleOpening, ObjectPrintHidesThePartyUntilTheBattleRegistersItAgain) {
  useScript(3);
  ASSERT_TRUE(start(qvtest::makeEncounter({{{102, 1, 1, 0}}})));
  // By state 4 the scene has published its values and applied ObjectPrint, so both can be checked
  // from here on.
  ASSERT_TRUE(until([] { return rbStartGetWork() != nullptr && rbStartGetWork()->state == 4; }));
  ASSERT_NE(hero(), nullptr);
  ASSERT_NE(rbCharaGetEnemy(0), nullptr);
  EXPECT_FALSE(rbDrawContains(hero())) << "the party is out of the opening's shot";
  EXPECT_TRUE(rbDrawContains(rbCharaGetEnemy(0)));
  // PartFlag was assembled as 1, so 2 shows that the scene wrote it; -1 stands for a missing
  // global.
  EXPECT_EQ(stcm2LoaderFindGlobal(script(), "PartFlag") != nullptr ? *static_cast<int32_t*>(stcm2LoaderFindGlobal(script(), "PartFlag")) : -1, 2);
  EXPECT_FALSE(rbStartIsDone());
  EXPECT_TRUE(inState(kRbMainHud)) << "the battle waits for the scene";
  // Published: the main actor's focus and radius.
  float x, y, z;
  rpgActorGetFocusPoint(&hero()->actor, &x, &y, &z, false);
  EXPECT_FLOAT_EQ(f("afVoicePos", 0), x);
  EXPECT_FLOAT_EQ(f("afVoicePos", 2), z);
  EXPECT_FLOAT_EQ(f("fVoiceRad"), hero()->actor.radius);
  EXPECT_FLOAT_EQ(f("fPlayerAverageY"), y);
  *static_cast<int32_t*>(stcm2LoaderFindGlobal(script(), "nEnd")) = 1;
  // With nEnd set, the script leaves its loop and sets EndFlag, which lets the battle go on.
  ASSERT_TRUE(until([] { return inState(kRbMainRun); }, 30));
  EXPECT_TRUE(rbDrawContains(hero())) << "back once the opening is over";
}

TEST_F(BattleOpening, VisibilityBySideOfTheSpeakerAndEnemyValuesKeptWithoutEnemies) {
  useScript(0);
  ASSERT_TRUE(start(qvtest::makeEncounter({{{102, 1, 1, 0}}})));
  ASSERT_TRUE(until([] { return rbStartGetWork() != nullptr && rbStartGetWork()->state == 4; }));
  RbCharaWork* h = hero();
  ASSERT_NE(h, nullptr);
  // The speaker at the origin facing +z.
  setF("afVoicePos", 0.0f, 0.0f, 0.0f, 3);
  setF("fPlayerRot", 0.0f);
  struct Case {
    float x, z;
    bool mode4, mode5;
  };
  // The speaker faces +z, so a hero at (0, 2) gives a cosine of 1 and mode 4 hides it, while (0,
  // -2) gives -1 and mode 5 does. At (0.05, 0.05) the distance is only about 0.07, and neither
  // mode hides.
  const Case cases[] = {
      {0.0f, 2.0f, false, true},    // in front
      {0.0f, -2.0f, true, false},   // behind
      {0.05f, 0.05f, true, true},   // near: neither
      {2.0f, 0.0f, true, true},     // abeam: the cosine is 0
  };
  for (const Case& c : cases) {
    rpgActorSetPos(&h->actor, c.x, 0.0f, c.z);
    EXPECT_EQ(rbStartIsVisible(h, 4), c.mode4) << c.x << ", " << c.z;
    EXPECT_EQ(rbStartIsVisible(h, 5), c.mode5) << c.x << ", " << c.z;
  }
  // For a party member modes 1 and 3 hide, 0 and 2 show, and a mode with no rule, such as 9, shows
  // too.
  EXPECT_TRUE(rbStartIsVisible(h, 0));
  EXPECT_FALSE(rbStartIsVisible(h, 1));
  EXPECT_TRUE(rbStartIsVisible(h, 2));
  EXPECT_FALSE(rbStartIsVisible(h, 3));
  EXPECT_TRUE(rbStartIsVisible(h, 9));

  // Without enemy actors their values stay as the script set them.
  while (RbCharaWork* e = rbCharaGetEnemy(0)) rbCharaDestroy(e, true);
  // The opening has already published once with an enemy present, so the 7.0 values are put back
  // before the call under test.
  setF("afEnemyPos", 7.0f, 7.0f, 7.0f, 3);
  setF("fEnemyRad", 7.0f);
  setF("fEnemyAverageY", 7.0f);
  // Zeroed so that the radius found below can only come from this publish, which must still write
  // the speaker's values.
  setF("fVoiceRad", 0.0f);
  rbStartPublish(h);
  EXPECT_FLOAT_EQ(f("afEnemyPos", 1), 7.0f);
  EXPECT_FLOAT_EQ(f("fEnemyRad"), 7.0f);
  EXPECT_FLOAT_EQ(f("fEnemyAverageY"), 7.0f);
  EXPECT_FLOAT_EQ(f("fVoiceRad"), h->actor.radius);
}

TEST_F(BattleOpening, AScriptThatNeverSetsItsEndFlagHoldsTheBattleOnlyForAWhile) {
  useScript(0);
  ASSERT_TRUE(start(qvtest::makeEncounter({{{102, 1, 1, 0}}})));
  ASSERT_TRUE(until([] { return inState(kRbMainHud); }));
  // nEnd is never written, so EndFlag stays 0. The battle must still be waiting after these 100
  // frames and move on within the next 400, which brackets the time limit without fixing it.
  for (int32_t i = 0; i < 100; ++i) step();
  EXPECT_TRUE(inState(kRbMainHud)) << "the scene is still within its time";
  ASSERT_TRUE(until([] { return inState(kRbMainRun); }, 400));
  EXPECT_TRUE(log.contains("never set \"EndFlag\""));
  EXPECT_FALSE(log.contains("gave up waiting")) << "the opening's own bound came first";
}

}  // namespace bostest
