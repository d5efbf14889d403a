// The scene pictures' per-frame work without drawing: a busy scene's four shaking backgrounds stepped
// and planned, eight stills' control blocks stepped, and the centre-first wipe (eight triangles)
// built, as time per frame. Nothing is allocated per frame.

#include <benchmark/benchmark.h>

#include "game/event/AdvBgManage.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvStillManage.h"
#include "runtime/speed/FrameRateSource.h"

namespace {

void BM_AdvScenePicturesFrame(benchmark::State& state) {
  frameRateSetSource([] { return 60.0f; });
  AdvBgRecord bgs[4]{};
  for (AdvBgRecord& bg : bgs) {
    advBgReset(&bg);
    bg.flags = kAdvBgFlagShown;
    bg.state = kAdvBgShown;
    bg.marginX = 64.0f;
    bg.marginY = 36.0f;
    advTweenStart(&bg.alpha, 1.0f, 1000.0f);
    advShakeSet(&bg.shakeX, 4.0f, 8.0f, 0.05f, 0.0f);
    advShakeSet(&bg.shakeY, 2.0f, 6.0f, 0.05f, 0.0f);
  }
  AdvStillControl stills[8]{};
  for (AdvStillControl& c : stills) {
    advStillControlReset(&c);
    advTweenStart(&c.posX, 500.0f, 1000.0f);
    advTweenStart(&c.alpha, 1.0f, 1000.0f);
    advShakeSet(&c.shakeX, 3.0f, 5.0f, 0.1f, 0.0f);
  }
  AdvFadeWork fade{};
  advFadeSetPattern(&fade, 1, 1.0f, 1000.0f);
  AdvBgDrawPlan plan{};
  AdvFadeDrawPlan fadePlan{};
  for (auto _ : state) {
    for (AdvBgRecord& bg : bgs) {
      advBgUpdate(&bg);
      advBgBuildDraw(&bg, 480.0f, 272.0f, &plan);
      benchmark::DoNotOptimize(plan.count);
    }
    for (AdvStillControl& c : stills) advStillControlStep(&c, 1.0f);
    advFadeStep(&fade);
    advFadeBuildDraw(&fade, 960.0f, 544.0f, &fadePlan);
    benchmark::DoNotOptimize(fadePlan.vertices);
  }
  frameRateSetSource(nullptr);
}
BENCHMARK(BM_AdvScenePicturesFrame);

}  // namespace
