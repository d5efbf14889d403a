// The simple textured-quad driver drawing a writer-made TID texture into a render surface, and the
// rule that one driver is current at a time.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "GpuTestWindow.h"
#include "TidWriter.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/ShaderDriver.h"
#include "graphics/gpu/Surface.h"
#include "graphics/texture/Tid.h"

namespace {

using gputest::GpuTest;
using gputest::Rgba;

// Draws a small known texture through the quad driver and compares the surface pixel by pixel with
// the bytes it came from. The fixture encodes a generated picture as a TID, opens it and uploads
// its data, and texel() reads the same data back as the expected value. The tests then run drivers
// through Init, Begin, Draw and End, checking which one is current after each change. The surface
// has the texture's size, so one pixel stands for one texel.
constexpr uint32_t kWidth = 8;
constexpr uint32_t kHeight = 4;

class ShaderDrivers : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    gputest::installDirectDevice();
    vertexProgram_ = libWinCreateVertexProgramFromFile("custom_shader/libs/effect/simple_gt_vp.cg", "main");
    fragmentProgram_ =
        libWinCreateFragmentProgramFromFile("custom_shader/libs/effect/simple_gt_fp.cg", "main");
    // A fatal failure in SetUp keeps the test body from running, so the tests use both programs
    // without checking them again.
    ASSERT_NE(vertexProgram_, nullptr);
    ASSERT_NE(fragmentProgram_, nullptr);

    // An 8 x 4 RGBA TID whose texels all differ; alpha 255 so blending leaves them as they are.
    qvtools::TidWriterImage image;
    image.name = "quad";
    image.width = kWidth;
    image.height = kHeight;
    image.bitDepth = 32;
    // With i from 0 to 31, red runs 0 to 248, green 255 down to 38 and blue 20 to 175. Nothing
    // wraps in a byte, so a shifted or flipped row shows up as a wrong colour.
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
      image.data.insert(image.data.end(), {static_cast<uint8_t>(i * 8), static_cast<uint8_t>(255 - i * 7),
                                           static_cast<uint8_t>(i * 5 + 20), 255});
    }
    qvtools::TidDocument document;
    document.images.push_back(image);
    file_ = qvtools::writeTid(document);
    ASSERT_TRUE(tidOpen(tid_, file_.data(), file_.size()));
    // The upload below and texel() both take the data as four bytes a texel in R, G, B, A order,
    // which holds only for this format.
    ASSERT_EQ(tidGetFormat(tid_), kTidRgba);
    libWinTextureInit(&texture_, tidGetData(tid_), kLibWinKindRgba, kWidth, kHeight, 1);
    ASSERT_NE(texture_.texture, nullptr);
    // Code 0 is nearest sampling, so a pixel takes one texel unmixed and the comparisons can be
    // exact.
    libWinTextureSetMinFilter(&texture_, 0);
    libWinTextureSetMagFilter(&texture_, 0);
  }

  void TearDown() override {
    libWinReleaseTextureEntry(&texture_);
    GpuTest::TearDown();
  }

  // The whole 1280 by 720 design space, v growing downwards, in fan order.
  static std::vector<SSQuadVertex> fullQuad(float alpha) {
    // On the 8 x 4 surface a pixel covers 160 x 180 design units. Pixel 1 of a row has its centre
    // at x = 240, so u = 0.1875, the centre of texel 1.
    return {{0, 0, 0, 1, 1, 1, alpha, 0, 0},
            {1280, 0, 0, 1, 1, 1, alpha, 1, 0},
            {1280, 720, 0, 1, 1, 1, alpha, 1, 1},
            {0, 720, 0, 1, 1, 1, alpha, 0, 1}};
  }

  Rgba texel(uint32_t x, uint32_t y) const {
    // Rows are tightly packed: texel (3, 2) is number 19, at byte 76, and holds 152, 122, 115,
    // 255.
    const uint8_t* p = tidGetData(tid_) + (y * kWidth + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }

  LibWinProgram* vertexProgram_ = nullptr;
  LibWinProgram* fragmentProgram_ = nullptr;
  std::vector<uint8_t> file_;
  TidImage tid_;
  GpuTexture texture_{nullptr};
};

TEST_F(ShaderDrivers, SimpleQuadDrawsATidTextureIntoASurfaceTexelForPixel) {
  CSSDrawGTDriver driver;
  ASSERT_TRUE(driver.Init(vertexProgram_, fragmentProgram_));
  CSurface surface;
  ASSERT_TRUE(surface.Create(1, 1, 4, 0, kWidth, kHeight, 1));
  surface.Bind(0, true, 1);

  driver.SetTexture(&texture_);
  ASSERT_TRUE(driver.Begin(0, 0, 0));
  EXPECT_EQ(CShaderDriver::GetCurrent(), &driver);
  const std::vector<SSQuadVertex> quad = fullQuad(1.0f);
  driver.Draw(quad.data(), false);
  driver.End();
  EXPECT_EQ(CShaderDriver::GetCurrent(), nullptr);

  // Rows of the surface, counted from its first row, match the rows of the file.
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      SCOPED_TRACE(y * kWidth + x);
      const Rgba got = gputest::readPixel(static_cast<int>(x), static_cast<int>(y));
      const Rgba want = texel(x, y);
      // Alpha is zeroed on both sides so that this line compares colour alone; the next one checks
      // alpha.
      EXPECT_EQ((Rgba{got.r, got.g, got.b, 0}), (Rgba{want.r, want.g, want.b, 0}));
      EXPECT_EQ(got.a, 0);  // the driver writes red, green and blue only
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderDrivers, ANearlyTransparentQuadVanishesUnlessForcedOpaque) {
  CSSDrawGTDriver driver;
  ASSERT_TRUE(driver.Init(vertexProgram_, fragmentProgram_));
  ASSERT_NE(driver.GetAlternateInstance(), nullptr);
  EXPECT_EQ(driver.GetAlternateInstance()->blend.equation, 0u);
  CSurface surface;
  ASSERT_TRUE(surface.Create(1, 1, 4, 0, kWidth, kHeight, 1));
  const std::vector<SSQuadVertex> quad = fullQuad(0.000125f);  // the four alphas sum to 0.0005

  surface.Bind(0, true, 1);
  driver.SetTexture(&texture_);
  ASSERT_TRUE(driver.Begin(0, 0, 0));
  driver.Draw(quad.data(), false);
  EXPECT_EQ(gputest::readPixel(3, 2), (Rgba{0, 0, 0, 0}));

  // No End comes before this: beginning again closes the open pass. The quad and its alpha stay
  // the same, so only the forced-opaque flags can account for the different result.
  ASSERT_TRUE(driver.BeginAlt(0, 0, 0, true));
  driver.Draw(quad.data(), true);
  const Rgba want = texel(3, 2);
  EXPECT_EQ(gputest::readPixel(3, 2), (Rgba{want.r, want.g, want.b, 0}));
  driver.End();
}

TEST_F(ShaderDrivers, OneDriverIsCurrentAtATime) {
  CSSDrawGTDriver first;
  CSSDrawGTDriver second;
  ASSERT_TRUE(first.Init(vertexProgram_, fragmentProgram_));
  ASSERT_TRUE(second.Init(vertexProgram_, fragmentProgram_));
  ASSERT_TRUE(first.Begin(0, 0, 0));
  EXPECT_EQ(CShaderDriver::GetCurrent(), &first);
  // The first driver is still open here; the second one's Begin displaces it, which is why only
  // the second is ended below.
  ASSERT_TRUE(second.Begin(0, 0, 0));
  EXPECT_EQ(CShaderDriver::GetCurrent(), &second);
  ASSERT_TRUE(second.Begin(0, 0, 0));  // beginning again ends and restarts it
  EXPECT_EQ(CShaderDriver::GetCurrent(), &second);
  LibWinContext* ctx = context();
  EXPECT_EQ(ctx->vertexProgram, second.GetVertexInstance());
  EXPECT_EQ(ctx->fragmentProgram, second.GetFragmentInstance());

  // Drivers never given instances refuse to begin and leave the current one alone.
  CSSDrawGDriver plain;
  CSSDrawFTDriver textured;
  CDoFShaderDriver depthOfField;
  EXPECT_FALSE(plain.BeginAlt(0, 0, 0, true));
  EXPECT_FALSE(textured.Begin(0, 0, 0));
  EXPECT_FALSE(depthOfField.BeginAlt(0, 0, 0, false));
  EXPECT_EQ(CShaderDriver::GetCurrent(), &second);
  // The setters work on a driver that was never given instances. Both values are exact in binary,
  // so plain equality holds.
  depthOfField.SetFocus(4.0f);
  depthOfField.SetBlurScale(0.5f);
  EXPECT_EQ(depthOfField.GetFocus(), 4.0f);
  EXPECT_EQ(depthOfField.GetBlurScale(), 0.5f);

  second.End();
  EXPECT_EQ(CShaderDriver::GetCurrent(), nullptr);
  EXPECT_FALSE(ctx->vertexBound);
  EXPECT_FALSE(ctx->fragmentBound);
}

TEST_F(ShaderDrivers, InitFailsWithoutTheCornerInput) {
  CSSDrawGTDriver driver;
  LibWinProgram* clearFragment = libWinCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main");
  EXPECT_FALSE(
      driver.Init(libWinCreateVertexProgramFromFile("custom_shader/libs/copy_v.cg", "main"), clearFragment));
  EXPECT_FALSE(driver.Init(nullptr, nullptr));
  // A failed Init must leave the driver unable to begin, not half set up.
  EXPECT_FALSE(driver.Begin(0, 0, 0));
}

}  // namespace
