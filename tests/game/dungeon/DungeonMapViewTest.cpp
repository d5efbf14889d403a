// The dungeon maps' logic: explored marking, the fog buffer and its builder thread, zoom and pan,
// icons, cones and warp links, the map pass's projection.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "game/dungeon/DungeonMapView.h"
#include "runtime/util/Tween.h"
#include "sources/kernel/Kernel.h"

namespace {

TEST(DungeonMapExplored, CornerMapMarksA33CellSquareAndNothingOutsideTheField) {
  std::vector<uint8_t> e(kMapExploredBytes, 0);
  rdFullMapMarkExplored(e.data(), 0.0f, 0.0f, kMiniMapSize, kMiniMapSize, kMiniMapScale);
  int32_t marked = 0, minC = 999, maxC = -1, minR = 999, maxR = -1;
  for (int32_t r = 0; r < 256; ++r) {
    for (int32_t c = 0; c < 256; ++c) {
      if (!rdFullMapIsExplored(e.data(), c, r)) continue;
      ++marked;
      minC = std::min(minC, c), maxC = std::max(maxC, c), minR = std::min(minR, r), maxR = std::max(maxR, r);
    }
  }
  EXPECT_EQ(marked, 33 * 33);
  EXPECT_EQ(minC, 109);
  EXPECT_EQ(maxC, 141);
  EXPECT_EQ(minR, 114);
  EXPECT_EQ(maxR, 146);

  // At the east edge: columns 256 and up would wrap into the next row.
  std::fill(e.begin(), e.end(), 0);
  rdFullMapMarkExplored(e.data(), 250.0f, 0.0f, kMiniMapSize, kMiniMapSize, kMiniMapScale);
  for (int32_t r = 0; r < 256; ++r) {
    EXPECT_FALSE(rdFullMapIsExplored(e.data(), 0, r)) << r;
    EXPECT_FALSE(rdFullMapIsExplored(e.data(), 10, r)) << r;
  }
  EXPECT_TRUE(rdFullMapIsExplored(e.data(), 255, 130));
  // Far off the field: nothing.
  std::fill(e.begin(), e.end(), 0);
  rdFullMapMarkExplored(e.data(), 5000.0f, -5000.0f, kMiniMapSize, kMiniMapSize, kMiniMapScale);
  for (uint8_t b : e) ASSERT_EQ(b, 0);
}

TEST(DungeonMapFog, SpreadStaysInsideTheBufferAndTexelsCarryTheFogColour) {
  std::vector<uint8_t> e(kMapExploredBytes, 0);
  // The four corner cells and one in the middle.
  e[0] |= 1;
  e[31] |= 0x80;
  e[255 * 32] |= 1;
  e[255 * 32 + 31] |= 0x80;
  e[128 * 32 + 16] |= 1;  // column 128, row 128
  uint8_t kernel[64];
  rdFullMapBuildKernel(kernel);
  EXPECT_EQ(kernel[27], 0xff >> 2);
  EXPECT_EQ(kernel[0], 0);
  // Guard words either side catch a write out of bounds.
  std::vector<int32_t> buffer(kMapFogSize * kMapFogSize + 2, 0x5A5A5A5A);
  int32_t* alpha = buffer.data() + 1;
  rdFullMapBuildAlpha(e.data(), kernel, alpha);
  EXPECT_EQ(buffer.front(), 0x5A5A5A5A);
  EXPECT_EQ(buffer.back(), 0x5A5A5A5A);
  EXPECT_EQ(alpha[0], 255 - kernel[4 * 8 + 4]);
  EXPECT_EQ(alpha[256 * kMapFogSize + 256], 255 - (0xff >> 2));
  EXPECT_EQ(alpha[100 * kMapFogSize + 100], 255);
  // A fully explored field clamps at 0.
  std::vector<uint8_t> all(kMapExploredBytes, 0xff);
  rdFullMapBuildAlpha(all.data(), kernel, alpha);
  EXPECT_EQ(alpha[200 * kMapFogSize + 200], 0);
  std::vector<uint8_t> px(kMapFogSize * kMapFogSize * 4);
  alpha[7] = 200;
  rdFullMapFillTexels(alpha, px.data());
  EXPECT_EQ(px[28], 0x20);
  EXPECT_EQ(px[29], 0x2D);
  EXPECT_EQ(px[30], 0x81);
  EXPECT_EQ(px[31], 200);
}

TEST(DungeonMapFog, BuilderWaitsForPixelsAndStopsWhenCancelled) {
  std::vector<uint8_t> e(kMapExploredBytes, 0);
  e[128 * 32 + 16] = 1;
  std::vector<int32_t> alpha(kMapFogSize * kMapFogSize);
  std::vector<uint8_t> px(kMapFogSize * kMapFogSize * 4, 0);
  auto b = std::make_unique<RdFogBuilder>();
  b->explored = e.data();
  b->alpha = alpha.data();
  rdFullMapBuildKernel(b->kernel);
  ASSERT_TRUE(rdFullMapStartBuilder(b.get()));
  EXPECT_FALSE(rdFullMapStartBuilder(b.get()));
  b->pixels.store(px.data(), std::memory_order_release);
  while ((b->flags.load(std::memory_order_acquire) & kFogFinished) == 0) kernelDelayThread(1000);
  EXPECT_EQ(px[3], 255);
  EXPECT_EQ(px[(256 * kMapFogSize + 256) * 4 + 3], 255 - (0xff >> 2));
  rdFullMapStopBuilder(b.get());
  EXPECT_EQ(b->flags.load(), 0u);

  // Closed before the pixels came: the builder ends without touching them.
  std::fill(px.begin(), px.end(), 0);
  ASSERT_TRUE(rdFullMapStartBuilder(b.get()));
  rdFullMapStopBuilder(b.get());
  EXPECT_EQ(px[3], 0);
}

TEST(DungeonMapFog, ABuilderNeverStartedWaitsForNoThreadEvenFromZeroedMemory) {
  // The full map's work is zero-filled: its builder's thread id reads 0, which names another
  // kernel thread; stopping a builder that never started must not wait for it (the game hung at exit).
  auto b = std::make_unique<RdFogBuilder>();
  b->thread = 0;
  rdFullMapStopBuilder(b.get());
  EXPECT_EQ(b->thread, 0) << "no wait, no join";
  EXPECT_EQ(b->flags.load(), 0u);
}

TEST(DungeonMapControls, ZoomPanAndClose) {
  EXPECT_FLOAT_EQ(rdFullMapZoomStep(2.0f, 1.0f, -1.0f, 1.0f), 2.0f - 0.075f);  // the stick wins
  EXPECT_FLOAT_EQ(rdFullMapZoomStep(2.0f, 0.0f, -1.0f, 1.0f), 2.0f + 0.075f);
  EXPECT_FLOAT_EQ(rdFullMapZoomStep(1.0f, 1.0f, 0.0f, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(rdFullMapZoomStep(8.0f, -1.0f, 0.0f, 10.0f), 8.0f);
  EXPECT_FLOAT_EQ(rdFullMapPanSpeed(1.0f), 4.0f);
  EXPECT_FLOAT_EQ(rdFullMapPanSpeed(8.0f), 1.0f);
  const CollisionTriangle g[1] = {{{10, 0, 5}, {20, 0, 5}, {10, 0, 30}, {0, 1, 0}}};
  const RdMapBounds b = rdFullMapComputeBounds(g, 1);
  EXPECT_FLOAT_EQ(b.minX, 0.0f);  // the origin is always inside
  EXPECT_FLOAT_EQ(b.maxX, 20.0f);
  float x = 50.0f, z = -3.0f;
  rdFullMapClampTarget(b, &x, &z);
  EXPECT_FLOAT_EQ(x, 20.0f);
  EXPECT_FLOAT_EQ(z, 0.0f);
  EXPECT_TRUE(rdFullMapTapCloses(480, 272));
  EXPECT_TRUE(rdFullMapTapCloses(64, 480));
  EXPECT_FALSE(rdFullMapTapCloses(900, 272));
}

TEST(DungeonMapControls, ClosingTurnsRunningFadesBackAndLetsTheContentGoFirst) {
  struct Case {
    float panelTime, contentTime;  // of 10-frame fades from 0 to 1
    float panelFrom, contentFrom, panelWait;
  };
  const Case cases[] = {
      {10, 10, 1.0f, 1.0f, -10.0f},  // both shown: the panel waits
      {4, 10, 0.4f, 1.0f, 0.0f},     // the panel still opening turns back at once
      {10, 0, 1.0f, 0.0f, 0.0f},     // the content not yet started turns back from 0
  };
  for (const Case& c : cases) {
    TweenCurve panel{kTweenLinear, 0.0f, 1.0f, c.panelTime, 10.0f, 0.0f};
    TweenCurve content{kTweenLinear, 0.0f, 1.0f, c.contentTime, 10.0f, 0.0f};
    rdFullMapStartClose(&panel, &content);
    EXPECT_FLOAT_EQ(panel.start, c.panelFrom) << c.panelTime;
    EXPECT_FLOAT_EQ(content.start, c.contentFrom) << c.contentTime;
    EXPECT_FLOAT_EQ(panel.time, c.panelWait);
    EXPECT_FLOAT_EQ(content.time, 0.0f);
    EXPECT_FLOAT_EQ(panel.end, 0.0f);
    EXPECT_FLOAT_EQ(content.duration, 10.0f);
    EXPECT_FLOAT_EQ(tweenGetValue(panel), c.panelFrom);  // nothing jumps
  }
}

TEST(DungeonMapControls, GridFollowsTheTargetAndLegendLabels) {
  std::vector<RdMapLine> lines(kFullMapGridLines + 4);
  ASSERT_EQ(rdFullMapGridLines(10.0f, -20.0f, lines.data(), static_cast<int32_t>(lines.size())), kFullMapGridLines);
  EXPECT_FLOAT_EQ(lines[0].z0, -548.0f);
  EXPECT_FLOAT_EQ(lines[0].x0, 10.0f - 528.0f);
  EXPECT_FLOAT_EQ(lines[68].z1, 540.0f);  // the last step of 16 below 548
  EXPECT_FLOAT_EQ(lines[68].x1, 10.0f + 528.0f);
  EXPECT_FLOAT_EQ(lines[69].x0, -768.0f);
  EXPECT_FLOAT_EQ(lines[69].z0, -20.0f - 308.0f);
  EXPECT_FLOAT_EQ(lines[kFullMapGridLines - 1].x1, 768.0f);
  EXPECT_EQ(rdFullMapGridLines(0.0f, 0.0f, lines.data(), 3), 3);
  EXPECT_FLOAT_EQ(rdFullMapGridAlpha(0.5f, 0.8f), 0.1f);
  const int32_t labels[kFullMapLegendLines] = {18, 20, 19, 23, 25, 26, 27, 28};
  for (int32_t i = 0; i < kFullMapLegendLines; ++i)
    EXPECT_EQ(rdFullMapLegendLabel(kFullMapLegendKinds[i]), labels[i]) << kFullMapLegendKinds[i];
  const std::pair<int32_t, int32_t> others[] = {{3, 21}, {4, 33}, {7, 29}, {14, 32}, {15, 0}, {-1, 0}};
  for (const auto& [kind, label] : others) EXPECT_EQ(rdFullMapLegendLabel(kind), label) << kind;
}

TEST(DungeonMapIcons, ConesIconsAndWarpLinks) {
  EXPECT_TRUE(rdMapShowsSightCone(true, true, false));
  EXPECT_FALSE(rdMapShowsSightCone(true, false, false));  // before plan 12
  EXPECT_FALSE(rdMapShowsSightCone(false, true, false));
  EXPECT_FALSE(rdMapShowsSightCone(true, true, true));
  EXPECT_FALSE(rdMapShowsViewCone(true, false));  // the map turns with the camera
  EXPECT_TRUE(rdMapShowsViewCone(false, false));
  EXPECT_EQ(rdMapIconSprite(1).sprite, 292);
  EXPECT_FLOAT_EQ(rdMapIconSprite(2).tint[1], 0.45f);
  EXPECT_EQ(rdMapIconSprite(9).sprite, -1);  // warps have no icon
  EXPECT_EQ(rdMapObjectIconKind(4, 1.0f), 9);
  EXPECT_EQ(rdMapObjectIconKind(1, 0.0f), -1);
  // Warps 0 <-> 1 both list their pair; 2 -> 3 once; 4 inactive.
  const int32_t src[] = {0, 1, 2, 4};
  const int32_t dst[] = {1, 0, 3, 5};
  const bool active[] = {true, true, true, false};
  int32_t drawn[11];
  ASSERT_EQ(rdMapWarpLinks(src, dst, active, 4, drawn), 2);
  EXPECT_EQ(drawn[0], 0);
  EXPECT_EQ(drawn[1], 2);
}

TEST(DungeonMapPass, CornerProjection) {
  // The corner map at 1280 x 720 pixels: 133 wide gives scale u 1.5.
  const RdMapProjection p = rdMiniMapProjection(11, 15, 133, 133, kMiniMapScale);
  EXPECT_FLOAT_EQ(p.scaleU, 1.5f);
  EXPECT_FLOAT_EQ(p.left, -(66.5f + 11));
  EXPECT_FLOAT_EQ(p.right, -(66.5f + 11) + 960);
  EXPECT_FLOAT_EQ(p.top, -(66.5f + 15));
  const RdMapProjection q = rdMiniMapProjection(11, 15, 133, 133, 70);
  EXPECT_FLOAT_EQ(q.left, 2 * p.left);
}

TEST(DungeonMapPass, MapCentreFallsOnTheRectangleCentreOfTheScreen) {
  // The view's origin (the camera target plus the centre offset) must land in the middle of the
  // rectangle, whatever screen the pass draws on.
  struct Case {
    float x, y, w, h, scale, screenW, screenH;
  };
  for (const Case& c : {Case{kMiniMapX, kMiniMapY, kMiniMapSize, kMiniMapSize, kMiniMapScale, 1280, 720},
                        Case{kFullMapX, kFullMapY, kFullMapW, kFullMapH, kFullMapScale / 2, 1280, 720},
                        Case{kFullMapX, kFullMapY, kFullMapW, kFullMapH, kFullMapScale, 960, 544}}) {
    const RdMapProjection p = rdMapPassProjection(c.x, c.y, c.w, c.h, c.scale, c.screenW, c.screenH);
    EXPECT_NEAR((0.0f - p.left) / (p.right - p.left) * c.screenW, c.x + c.w / 2, 0.01f);
    EXPECT_NEAR((0.0f - p.top) / (p.bottom - p.top) * c.screenH, c.y + c.h / 2, 0.01f);
    // A larger scale shows more of the world in the same rectangle.
    const RdMapProjection wider = rdMapPassProjection(c.x, c.y, c.w, c.h, c.scale * 2, c.screenW, c.screenH);
    EXPECT_FLOAT_EQ(wider.right - wider.left, 2 * (p.right - p.left));
  }
}

}  // namespace
