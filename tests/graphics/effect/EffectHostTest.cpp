// What the effects ask of the game core's draw phases, seen through a recording set of hooks that
// hangs the tasks under the stand-in phases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectFixture.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/ribbon/WeaponAura.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// One call to a hook: which hook took it, and the name and priority the effect passed. Entries
// stay in call order, which the first test compares as well as their contents.
struct Request {
  std::string adder, name;
  int32_t priority;
};
std::vector<Request> gRequests;
// The hooks that were installed before the recording ones. The recording lambdas capture nothing,
// so they reach the real hooks through this global, which must be filled before any effect is
// created.
EffectGameCoreHooks gStandIn;

// Each hook notes the request and then passes it on unchanged, so the task is really made and the
// effect gets a usable handle back.
EffectGameCoreHooks recordingHooks() {
  EffectGameCoreHooks h;
  h.addDrawScreenTask = [](const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
    gRequests.push_back({"screen", name, priority});
    return gStandIn.addDrawScreenTask(name, priority, callback, work);
  };
  h.addDrawScreenTaskFull = [](const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
    gRequests.push_back({"screen full", name, priority});
    return gStandIn.addDrawScreenTaskFull(name, priority, callback, work);
  };
  h.addDrawEffectTask = [](const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
    gRequests.push_back({"effect", name, priority});
    return gStandIn.addDrawEffectTask(name, priority, callback, work);
  };
  return h;
}

using EffectHostTest = efftest::EffectTest;

TEST_F(EffectHostTest, EachTaskGoesUnderItsPhaseWithItsPriority) {
  // Saved before the recorder goes in: in the other order the recorder would forward to itself
  // without end.
  gStandIn = effGetGameCoreHooks();
  effSetGameCoreHooks(recordingHooks());
  gRequests.clear();
  ASSERT_TRUE(ScrEff_Init());
  ASSERT_TRUE(ScreenFade_Create());
  AntiAlias_Create(7);
  CrossFade_Start(kTweenEaseOut, 15.0f, INT32_MAX);
  ScaleBlur_Create(-3);
  WeaponAuraHolder holder{};
  ASSERT_TRUE(rpgWeaponAuraInit(&holder));
  // Listed in creation order, so reordering the calls above means reordering this list. The one
  // aura init accounts for the last two entries.
  const std::vector<std::string> want = {
      "screen ScreenFade_Draw -2147483648",    "screen full AntiAlias_Task 7",
      "screen full CrossFade_Task 2147483647", "screen full ScaleBlur_Task -3",
      "effect WEAPON_AURA 0",                  "effect WasUpdatePoint 2147483647",
  };
  std::vector<std::string> got;
  for (const Request& r : gRequests) got.push_back(r.adder + " " + r.name + " " + std::to_string(r.priority));
  EXPECT_EQ(got, want);
  // The three are the jitter blur, the cross fade and the zoom blur; the screen fade and the two
  // aura tasks do not add to this count.
  EXPECT_EQ(ScrEff_GetSystemWork()->newTaskCount, 3) << "each effect task counted at its creation";
  rpgWeaponAuraTerm(&holder);

  // Without a game core to hang them under, the effects make nothing and say why.
  effSetGameCoreHooks(EffectGameCoreHooks{});
  EXPECT_EQ(AntiAlias_Create(0), nullptr);
  EXPECT_EQ(CrossFade_Start(kTweenEaseOut, 15.0f, 0), nullptr);
}

TEST_F(EffectHostTest, HandlesFromBeforeTheTaskFrameworkWentDownAreNotLive) {
  PruvTask* oldScreen = effectPhasesDrawScreen();
  ASSERT_NE(oldScreen, nullptr);
  ASSERT_TRUE(ScrEff_Init());
  PruvTask* blur = AntiAlias_Create(0);
  ASSERT_NE(blur, nullptr);

  gtfTerm();
  EXPECT_EQ(effectPhasesDrawScreen(), nullptr) << "the phase heard of its own end";
  EXPECT_EQ(effectPhasesDrawEffect(), nullptr);
  // Nothing to hang a task under until the phases are made again.
  EXPECT_EQ(AntiAlias_Create(0), nullptr);

  // The framework is back but its phases are not, so the old handle is tested against a running
  // framework with no new effect made yet.
  ASSERT_EQ(gtfInit(), 0);
  EXPECT_FALSE(effTaskIsLive(blur, "AntiAlias_Task"));
  EXPECT_EQ(ScrEff_GetTask(blur), nullptr);
  ScrEff_SetActive(blur, true);  // a request on a stale handle does nothing
  EXPECT_EQ(ScrEff_GetSystemWork()->newActiveCount, 0);
  ASSERT_TRUE(effectPhasesCreate());
  ASSERT_NE(effectPhasesDrawScreen(), nullptr);
  EXPECT_TRUE(effTaskIsLive(effectPhasesDrawScreen(), "DrawScreen"));
  // Succeeds without a second ScrEff_Init: the effects' system work outlived the framework, and
  // only the phases had to be made again.
  EXPECT_NE(AntiAlias_Create(0), nullptr);
}

}  // namespace
