// The portrait work wrapper drawing the sample face on the headless GL context, straight and through
// the portrait surface (the path a portrait fading in or out takes): the face lands in its layout
// rectangle, at the wrapper's alpha on the fade path, and nothing beside the head is painted, the
// rectangle's edges included.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "../graphics/prim/PrimFixture.h"
#include "PortraitFaceWriter.h"
#include "PortraitSampleFace.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TexturePool.h"
#include "graphics/texture/Tid.h"
#include "graphics/texture/TidDecode.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/work/MpWork.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/CrtRandom.h"

namespace portraittest {
namespace {

uint64_t gDrawClockUs = 0;
uint64_t drawClock() { return gDrawClockUs; }

class WorkDraw : public primtest::PrimTest {
 protected:
  void SetUp() override {
    // One render pixel per screen pixel, as the tools draw.
    LibWinHost host;
    host.renderScale = [] { return 1.0f; };
    libWinSetHost(host);
    PrimTest::SetUp();
    if (HasFatalFailure()) return;
    ownHeaps_ = !mlMemory::IsSetUp();
    if (ownHeaps_) {
      ASSERT_EQ(mlMemory::Setup(1u << 20, 256, 32u << 20, 256), 0);
    }
    ASSERT_TRUE(mpWorkSystemInit());
    gDrawClockUs = 3'000'000'000ull;
    mpWorkSetClock(drawClock);

    tid_ = qvtools::portraitSampleTexture();
    TidImage image;
    ASSERT_TRUE(tidOpen(image, tid_.data(), tid_.size()));
    ASSERT_EQ(grTextureFromTid(&texture_, image, false), 0);
    binding_.gpu = *grTextureGetGpu(&texture_);

    mpWorkInit(&work_);
    face_ = qvtools::writePortraitFace(qvtools::portraitSampleFace());
    crtSrand(2);
    work_.face = mpCreateFace(face_.data(), static_cast<uint32_t>(face_.size()));
    ASSERT_NE(work_.face, nullptr) << mpGetErrorReason();
    mpSetFaceTexture(work_.face, &binding_);
    ASSERT_EQ(mpPrepareFace(work_.face), 1) << mpGetErrorReason();
    ASSERT_EQ(mpUpdateFace(work_.face, 1000), 1);
    // The 720 x 720 layout square in the middle of the 1280 x 720 layout: screen x 210 .. 750.
    work_.layoutW = work_.layoutH = 720;
    work_.posX = 280.0f;
    work_.posY = 0.0f;
    work_.scale = 1.0f;
    surface_ = gptCreateRenderTarget("AdvMpSurface", 1, 1, 2, 2, kW, kH, 2);
    ASSERT_NE(surface_, nullptr);
  }
  void TearDown() override {
    mpWorkSetPortraitSurface(nullptr);
    if (surface_ != nullptr) gptRelease(surface_);
    if (work_.face != nullptr) mpDestroyFace(work_.face);
    work_.face = nullptr;
    grTextureDestroy(&texture_);
    mpWorkSetClock(nullptr);
    mpWorkSystemTerm();
    if (ownHeaps_) mlMemory::Release();
    PrimTest::TearDown();
    libWinSetHost(LibWinHost{});
  }
  // The portrait drawn over a blue screen, read back.
  CanvasImage draw(float alpha, bool throughSurface) {
    mpWorkSetPortraitSurface(throughSurface ? surface_ : nullptr);
    work_.alpha = alpha;
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    TextureRecord* canvas = beginCanvas(kW, kH, blue);
    EXPECT_NE(canvas, nullptr);
    if (canvas == nullptr) return {};
    primSetScreenSize(kW, kH, -1.0f, 1.0f);
    mpWorkDraw(&work_, true);
    endCanvas();
    CanvasImage image = readCanvas(canvas);
    gptRelease(canvas);
    return image;
  }

  static constexpr int32_t kW = 960, kH = 544;
  std::vector<uint8_t> tid_, face_;
  TextureObject texture_{};
  MpTextureBinding binding_{};
  MpWork work_{};
  TextureRecord* surface_ = nullptr;
  bool ownHeaps_ = false;
};

// The skin in the middle of the face, the blue screen left and right of the head and in the layout
// rectangle's outer columns (where the hair layer's rectangle meets the atlas's clamped edge).
TEST_F(WorkDraw, TheFaceIsDrawnAloneStraightAndThroughTheSurfaceAtItsAlpha) {
  const int32_t cheekX = 210 + 270, cheekY = 544 - 342;  // face space (0.5, 0.63), under the nose
  for (const bool surface : {false, true}) {
    const float alpha = surface ? 0.5f : 1.0f;
    const CanvasImage p = draw(alpha, surface);
    ASSERT_EQ(p.width, kW);
    gputest::Rgba cheek = p.at(cheekX, cheekY);
    cheek.a = 255;  // the canvas keeps what the blend leaves in alpha; the screen shows the colour
    // The skin (250, 222, 200) lifted a little by the contrast of the straight draw; on the fade path
    // half of it over the blue.
    if (!surface) {
      EXPECT_TRUE(gputest::near(cheek, {254, 225, 203, 255}, 6)) << cheek;
    } else {
      EXPECT_TRUE(gputest::near(cheek, {125, 111, 227, 255}, 8)) << cheek << " at alpha 0.5";
    }
    size_t painted = 0;
    for (int32_t y = 0; y < 400; ++y)
      for (const int32_t x : {150, 205, 212, 215, 745, 748, 752, 800}) {
        const gputest::Rgba c = p.at(x, y);
        painted += c.r != 0 || c.g != 0 || c.b != 255 ? 1 : 0;
      }
    EXPECT_EQ(painted, 0u) << (surface ? "through the surface" : "straight");
  }
}

}  // namespace
}  // namespace portraittest

namespace {

// The sample's atlas as RGBA rows from its bottom, and its width.
bool sampleAtlas(std::vector<uint8_t>& rgba, uint32_t& width) {
  const std::vector<uint8_t> bytes = qvtools::portraitSampleTexture();
  TidImage tid;
  if (!tidOpen(tid, bytes.data(), bytes.size()) || !tidDecodeRgba(tid, rgba)) return false;
  width = tidGetWidth(tid);
  return width > 0 && rgba.size() == static_cast<size_t>(width) * width * 4;
}

}  // namespace

// Linear filtering at a rectangle's edge reads the texels just past it: those are clear (a gutter, not
// the neighbouring picture, which drew a dark line beside the hair where the eye highlight met the
// lash gradient), and a clear texel next to a painted one carries that picture's colour instead of
// black, which blending straight alpha would darken the picture's edge towards.
TEST(PortraitSampleAtlas, EachRectangleHasAClearGutterAndClearTexelsTakeTheirNeighboursColour) {
  std::vector<uint8_t> rgba;
  uint32_t n = 0;
  ASSERT_TRUE(sampleAtlas(rgba, n));
  const auto at = [&](int32_t x, int32_t yDown) { return &rgba[(static_cast<size_t>(n - 1 - yDown) * n + x) * 4]; };
  const qvtools::PortraitFaceDocument face = qvtools::portraitSampleFace();
  int rects = 0;
  for (const MpTexRect& r : face.texRects) {
    SCOPED_TRACE(r.id);
    const auto x0 = static_cast<int32_t>(std::lround(r.atlasRect[0] * n)), y0 = static_cast<int32_t>(std::lround(r.atlasRect[1] * n));
    const auto x1 = static_cast<int32_t>(std::lround(r.atlasRect[2] * n)), y1 = static_cast<int32_t>(std::lround(r.atlasRect[3] * n));
    int painted = 0;
    for (int32_t y = y0 - 1; y <= y1; ++y)
      for (int32_t x = x0 - 1; x <= x1; ++x) {
        if (x < 0 || y < 0 || x >= static_cast<int32_t>(n) || y >= static_cast<int32_t>(n)) continue;
        const bool edge = x == x0 - 1 || x == x1 || y == y0 - 1 || y == y1;
        if (edge) EXPECT_EQ(at(x, y)[3], 0) << "texel " << x << ", " << y << " just outside the rectangle";
        else painted += at(x, y)[3] > 0 ? 1 : 0;
      }
    EXPECT_GT(painted, 0);
    ++rects;
  }
  EXPECT_GE(rects, 10);
  // Every clear texel beside a painted one: not black where its painted neighbours are not.
  size_t dark = 0;
  for (int32_t y = 1; y + 1 < static_cast<int32_t>(n); ++y)
    for (int32_t x = 1; x + 1 < static_cast<int32_t>(n); ++x) {
      const uint8_t* p = at(x, y);
      if (p[3] != 0) continue;
      for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const uint8_t* q = at(x + dx, y + dy);
        if (q[3] < 128 || q[0] + q[1] + q[2] < 150) continue;
        if (p[0] + p[1] + p[2] < 60) ++dark;
        break;
      }
    }
  EXPECT_EQ(dark, 0u) << "black clear texels beside light painted ones";
}
