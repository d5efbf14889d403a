// The battle's number pop-ups and one ground decal: a frame of update and draw of 32 live damage
// numbers, 16 hit counts and 16 chain totals (the three pools full, topped up as entries expire), the
// glyphs counted by the drawing operations instead of drawn; and one decal clipped over a ground of
// 2,000 triangles. Reported as the share of a 60 fps frame (16.7 ms) one frame takes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "base/Log.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbPopup.h"
#include "game/rpg/RpgDecal.h"
#include "runtime/system/System.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiPopup.h"

namespace {

constexpr double kPopupFrameBudget = 1.0 / 60.0;

int64_t g_bpbGlyphs = 0;
bool bpbDraw(int32_t, const PrimVertex*, int32_t, TextureRecord*) { return ++g_bpbGlyphs > 0; }
bool bpbDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return ++g_bpbGlyphs > 0; }
int32_t bpbSprite(const PrimSprite*, float, float, float) { return ++g_bpbGlyphs > 0 ? 1 : 0; }
void bpbState(int32_t) {}
void bpbQuiet(qv::LogLevel, const char*, void*) {}

bool bpbProject(float x, float y, float z, float* sx, float* sy) {
  *sx = 480.0f + 100.0f * x;
  *sy = 300.0f - 100.0f * y + 10.0f * z;
  return true;
}

// Every glyph of a pool as a plain 20 x 24 quad, as the sheets would give them.
void bpbGlyphs(PopupManager* m) {
  for (int32_t g = 0; g < 22; ++g) uiPopupSetDigitGlyph(m, g, nullptr, 0, 0, 1, 1, 20, 24, 2);
}

void BM_BattlePopupsFrame(benchmark::State& state) {
  const UiPrimOps counting{bpbDraw, bpbDrawEx, bpbSprite, bpbState, bpbState, bpbState};
  uiSetPrimOps(&counting);
  // Each new pop-up is logged, as in the game; the lines go nowhere here.
  void* previousContext = nullptr;
  const qv::LogSink previous = qv::logSetSink(bpbQuiet, nullptr, &previousContext);
  sysSetFrameRate(60.0f);
  rbPopupAssumeHud(true);
  RbDamagePool* damage = rbDamageGetPool();
  RbCountPool* hit = rbHitGetPool();
  RbCountPool* total = rbTotalDamageGetPool();
  rbDamageInit(damage);
  rbCountInit(hit, false);
  rbCountInit(total, true);
  damage->manager.project = bpbProject;
  for (PopupManager* m : {&damage->manager, &hit->manager, &total->manager}) bpbGlyphs(m);
  std::vector<RbCharaWork> actors(8);
  int64_t frame = 0;
  g_bpbGlyphs = 0;
  for (auto _ : state) {
    for (int32_t i = damage->manager.activeList.count; i < kRbDamageEntries; ++i)
      rbDamageAdd({0x104, 100 + static_cast<int32_t>((frame + i) % 900), static_cast<int32_t>(i % 6)},
                  &actors[static_cast<size_t>(i) % actors.size()]);
    while (hit->manager.activeList.count < kRbCountEntries) rbHitShow(2 + static_cast<int32_t>(frame % 40));
    while (total->manager.activeList.count < kRbCountEntries) rbTotalDamageShow(1000 + static_cast<int32_t>(frame % 9000));
    rbDamageUpdate(damage);
    rbCountStep(hit, 60.0f);
    rbCountStep(total, 60.0f);
    uiPopupDraw(&damage->manager);
    uiPopupDraw(&hit->manager);
    uiPopupDraw(&total->manager);
    ++frame;
  }
  state.counters["glyphs_per_frame"] = frame > 0 ? static_cast<double>(g_bpbGlyphs) / static_cast<double>(frame) : 0.0;
  state.counters["frame_budget_share"] =
      benchmark::Counter(kPopupFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rbDamageRelease();
  rbHitRelease();
  rbTotalDamageRelease();
  rbPopupAssumeHud(false);
  uiSetPrimOps(nullptr);
  qv::logSetSink(previous, previousContext, nullptr);
}
BENCHMARK(BM_BattlePopupsFrame);

// A 2 x 2 decal looking down at the middle of a 20 x 20 ground of 2,000 triangles (a 10 x 100 grid of
// quads, gently rolling), set up afresh every frame as a moving shadow is.
void BM_GroundDecalOver2000Triangles(benchmark::State& state) {
  std::vector<RpgGroundTriangle> ground;
  constexpr int32_t kCols = 10, kRows = 100;
  const float w = 20.0f / kCols, d = 20.0f / kRows;
  auto h = [](float x, float z) { return 0.1f * std::sin(x) * std::cos(z); };
  for (int32_t r = 0; r < kRows; ++r)
    for (int32_t c = 0; c < kCols; ++c) {
      const float x0 = -10.0f + w * c, z0 = -10.0f + d * r, x1 = x0 + w, z1 = z0 + d;
      // Counter-clockwise seen from above.
      ground.push_back({{{x0, h(x0, z1), z1}, {x1, h(x1, z1), z1}, {x1, h(x1, z0), z0}}});
      ground.push_back({{{x0, h(x0, z1), z1}, {x1, h(x1, z0), z0}, {x0, h(x0, z0), z0}}});
    }
  RpgShadowProjector p;
  int64_t frame = 0, kept = 0;
  for (auto _ : state) {
    const float cx = 0.5f * std::sin(0.01f * static_cast<float>(frame));
    rpgShadowSetup(&p, cx, 0, 0, 0, 1, 0, 0, 0, 1, 2.0f, 2.0f, 1.0f, static_cast<int32_t>(ground.size()),
                   ground.data());
    kept += p.vertexCount;
    ++frame;
  }
  state.counters["vertices_kept"] = frame > 0 ? static_cast<double>(kept) / static_cast<double>(frame) : 0.0;
  state.counters["frame_budget_share"] =
      benchmark::Counter(kPopupFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GroundDecalOver2000Triangles);

}  // namespace
