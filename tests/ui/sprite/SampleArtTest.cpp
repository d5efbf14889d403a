// The sample data's interface sheets, drawn through the UI sprite table on the headless context: the
// pieces land where the table looks for them.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "SampleInterfaceArt.h"
#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

TextureRecord* gParts = nullptr;
TextureRecord* gParts1 = nullptr;

TextureRecord* loadSheet(const char* name, const std::vector<uint8_t>& sheet) {
  TextureRecord* t = gptSetupTidFromMemory(name, sheet.data(), static_cast<uint32_t>(sheet.size()));
  // Palette sheets expand on a set-up thread; the per-frame step makes them drawable.
  for (int i = 0; t != nullptr && i < 5000 && texPoolGetState(t) != 2; ++i) {
    gptUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return t;
}

class SampleArt : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    sheet_ = qvtools::sampleInterfaceSheet(235);
    ASSERT_FALSE(sheet_.empty());
    sheet1_ = qvtools::sampleInterfaceSheet(236);
    ASSERT_FALSE(sheet1_.empty());
    gParts = loadSheet("parts00", sheet_);
    gParts1 = loadSheet("parts01", sheet1_);
    ASSERT_EQ(texPoolGetState(gParts), 2);
    ASSERT_EQ(texPoolGetState(gParts1), 2);
    UiSpriteHost host;
    host.globalTexture = [](int32_t n) { return n == 235 ? gParts : n == 236 ? gParts1 : nullptr; };
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();
  }
  void TearDown() override {
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    if (gParts != nullptr) gptRelease(gParts);
    if (gParts1 != nullptr) gptRelease(gParts1);
    gParts = gParts1 = nullptr;
    PrimTest::TearDown();
  }
  std::vector<uint8_t> sheet_, sheet1_;
};

bool lit(const gputest::Rgba& p) { return p.r + p.g > 300; }

TEST_F(SampleArt, PopUpDigitsShowTheirGlyphBlocks) {
  ASSERT_EQ(uiGetSprite(39)->texture, gParts);
  constexpr float kScale = 3, kCellW = 26 * kScale, kCellH = 24 * kScale;
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(10 * 80, 80, black);
  ASSERT_NE(canvas, nullptr);
  for (int32_t d = 0; d < 10; ++d)
    ASSERT_TRUE(uiDrawSpritePart(39 + d, 80.0f * d, 0, 0, kScale, kScale, 1, kPrimBlendAlpha));
  endCanvas();
  // Each glyph is 3 x 5 blocks inside an eighth of margin on every side.
  for (int32_t d = 0; d < 10; ++d)
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t c = 0; c < 3; ++c) {
        const int x = static_cast<int>(80.0f * d + kCellW * (0.125f + 0.25f * (c + 0.5f)));
        const int y = static_cast<int>(kCellH * (0.125f + 0.15f * (r + 0.5f)));
        EXPECT_EQ(lit(canvasPixel(canvas, x, y)), qvtools::sampleDigitBlock(d, c, r))
            << "digit " << d << " block " << c << "," << r;
      }
  EXPECT_FALSE(lit(canvasPixel(canvas, 79, 40)));  // between cells
  gptRelease(canvas);
}

TEST_F(SampleArt, HalfFullGaugeShowsItsFillInsideTheHollowFrame) {
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(160, 48, black);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawGauge(0, 40, 16, 0, 1, 0.5f, 1, 0, true));
  endCanvas();
  const auto green = [&](int x, int y) {
    const gputest::Rgba p = canvasPixel(canvas, x, y);
    return p.g > 180 && p.r < 100 && p.b < 120;
  };
  // Lead 3 + half of 106: the fill ends 56 pixels in.
  EXPECT_TRUE(green(40 + 10, 24));
  EXPECT_TRUE(green(40 + 52, 24));
  EXPECT_FALSE(green(40 + 62, 24));
  EXPECT_LT(canvasPixel(canvas, 40 + 90, 24).g, 40);  // empty inside the frame
  EXPECT_GT(canvasPixel(canvas, 40 + 90, 16).r, 150);  // the frame's top edge
  EXPECT_GT(canvasPixel(canvas, 40 + 111, 24).r, 150);  // and its right edge
  gptRelease(canvas);
}

TEST_F(SampleArt, CornerMapFrameLetsTheMapShowThroughItsMiddle) {
  // Every piece the maps draw has its picture.
  for (int32_t n = 285; n <= 328; ++n) EXPECT_NE(uiGetSprite(n)->texture, nullptr) << "slot " << n;
  const float green[4] = {0, 1, 0, 1};
  TextureRecord* canvas = beginCanvas(320, 160, green);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawSpriteA(327, 0, 0, 0, 1));    // the backing, which is also the map's mask
  ASSERT_TRUE(uiDrawSpriteA(328, 160, 0, 0, 1));  // the frame over the map
  endCanvas();
  const auto isGreen = [&](int x, int y) {
    const gputest::Rgba p = canvasPixel(canvas, x, y);
    return p.g > 200 && p.r < 60 && p.b < 60;
  };
  EXPECT_FALSE(isGreen(72, 72));        // the backing is solid
  EXPECT_TRUE(isGreen(160 + 72, 72));   // the frame is open in the middle
  EXPECT_FALSE(isGreen(160 + 2, 72));   // and drawn at its rim
  gptRelease(canvas);
}

TEST_F(SampleArt, ParticleSparklesAreWhiteOnAClearCell) {
  // The bursts tint them with their own colour, so the middle must be white and the corners clear.
  for (int32_t n : {285, 286}) {
    SCOPED_TRACE(n);
    ASSERT_NE(uiGetSprite(n)->texture, nullptr);
    const float w = uiGetSprite(n)->width, h = uiGetSprite(n)->height;
    ASSERT_GE(w, 8.0f);
    const float blue[4] = {0, 0, 1, 1};
    TextureRecord* canvas = beginCanvas(static_cast<int>(w), static_cast<int>(h), blue);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(uiDrawSpriteA(n, 0, 0, 0, 1));
    endCanvas();
    const gputest::Rgba mid = canvasPixel(canvas, static_cast<int>(w / 2), static_cast<int>(h / 2));
    EXPECT_GT(mid.r, 200);
    EXPECT_GT(mid.g, 200);
    const gputest::Rgba corner = canvasPixel(canvas, 1, 1);
    EXPECT_LT(corner.r, 40) << "the corner lets the scene through";
    EXPECT_GT(corner.b, 200);
    gptRelease(canvas);
  }
}

}  // namespace
