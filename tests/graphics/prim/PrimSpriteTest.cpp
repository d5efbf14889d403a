// The 2D interface: sprite geometry and texture coordinates, and pictures drawn on the headless
// context and compared pixel by pixel: every blend mode, render-surface textures the right way up,
// textures shown only once drawing is textured.

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "PrimFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TexturePool.h"

namespace {

using gputest::Rgba;
using primtest::PrimTest;

PrimSprite sprite(float w, float h, float px, float py) {
  // Zeroing leaves the sprite untextured and unrotated, with blend 0, which keeps the current
  // blend mode. Scale and colour need ones, since zeros would collapse the quad and make it
  // transparent black.
  PrimSprite s{};
  s.width = w;
  s.height = h;
  s.pivotX = px;
  s.pivotY = py;
  s.scaleX = s.scaleY = 1.0f;
  s.r = s.g = s.b = s.a = 1.0f;
  return s;
}

Rgba rgba(float r, float g, float b, float a) {
  // Clamps before scaling, as the blend equations can leave 0 to 1, then rounds to nearest: 0.525
  // becomes 134.
  const auto c = [](float v) { return static_cast<int>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
  return {c(r), c(g), c(b), c(a)};
}

TextureRecord* solid(std::vector<uint8_t> texel, uint32_t width = 2, uint32_t height = 2) {
  const std::vector<uint8_t> image = texturetest::solidTid(width, height, std::move(texel));
  return gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
}

using Prim2D = PrimTest;

// Corners are offsets from the pivot, scaled, rotated, then moved to the draw position. Scaled by
// (2, 0.5), the top left is (100 - 3 * 2, 200 - 2 * 0.5) = (94, 199), so the pivot point itself
// stays at (100, 200).
TEST_F(Prim2D, SpriteCornersFollowPivotScaleAndRotation) {
  const struct {
    const char* name;
    float scaleX, scaleY, rotationZ;
    float corners[4][2];
  } cases[] = {
      {"plain", 1, 1, 0, {{97, 198}, {107, 198}, {97, 204}, {107, 204}}},
      {"scaled", 2, 0.5f, 0, {{94, 199}, {114, 199}, {94, 202}, {114, 202}}},
      // A quarter turn about Z takes the corner (7, -2) to (2, 7).
      {"quarter turn", 1, 1, 1.5707963f, {{102, 197}, {102, 207}, {96, 197}, {96, 207}}},
  };
  for (const auto& c : cases) {
    PrimSprite s = sprite(10, 6, 3, 2);
    s.scaleX = c.scaleX;
    s.scaleY = c.scaleY;
    s.rotationZ = c.rotationZ;
    PrimVertex v[4];
    primSpriteBuildQuad(&s, 100, 200, 0, v);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v[i].x, c.corners[i][0], 1e-4f) << c.name << " corner " << i;
      EXPECT_NEAR(v[i].y, c.corners[i][1], 1e-4f) << c.name << " corner " << i;
      EXPECT_EQ(v[i].w, 1.0f);
    }
  }
  // About X by a half turn the quad is mirrored top to bottom and its depth stays 0.
  PrimSprite flipped = sprite(10, 6, 3, 2);
  flipped.rotationX = 3.14159265f;
  PrimVertex v[4];
  primSpriteBuildQuad(&flipped, 100, 200, 0, v);
  // The top left corner sits 2 above the pivot, so the half turn puts it 2 below: 200 + 2.
  EXPECT_NEAR(v[0].y, 202, 1e-4f);
  EXPECT_NEAR(v[0].z, 0, 1e-4f);
}

TEST_F(Prim2D, SpriteTextureCoordinatesComeFromTheModeAndTheTextureSize) {
  TextureRecord* texture = gptCreateRaw("sheet", 256, 128, 0, 0x09408060);
  ASSERT_NE(texture, nullptr);
  PrimSprite s = sprite(64, 32, 0, 0);
  s.texture = texture;
  // Mode 2 takes a texel offset and size, divided by the texture's 256 x 128: u runs from 64 / 256
  // = 0.25 to (64 + 64) / 256 = 0.5, and v from 32 / 128 to 64 / 128.
  s.texcoordMode = 2;
  s.texcoord[0] = 64;
  s.texcoord[1] = 32;
  s.texcoord[2] = 64;
  s.texcoord[3] = 32;
  PrimVertex v[4];
  primSpriteBuildQuad(&s, 0, 0, 0, v);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[3].u, 0.5f);
  EXPECT_FLOAT_EQ(v[0].v, 0.25f);
  EXPECT_FLOAT_EQ(v[3].v, 0.5f);
  // halfSize doubles the coordinates, as if the texture were half as large each way: 64 / 128 =
  // 0.5.
  s.halfSize = 1;
  primSpriteBuildQuad(&s, 0, 0, 0, v);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);
  EXPECT_FLOAT_EQ(v[3].v, 1.0f);

  // Mode 1 takes the two corners as ready coordinates, so the third value is the right edge, 0.3,
  // and not a width to add to 0.1.
  s.texcoordMode = 1;
  const float rect[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::copy(rect, rect + 4, s.texcoord);
  primSpriteBuildQuad(&s, 0, 0, 0, v);
  const float u[4] = {0.1f, 0.3f, 0.1f, 0.3f}, w[4] = {0.2f, 0.2f, 0.4f, 0.4f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].u, u[i]);
    EXPECT_FLOAT_EQ(v[i].v, w[i]);
  }
  // Mode 0 ignores the rectangle still held in texcoord and gives zeros.
  s.texcoordMode = 0;
  primSpriteBuildQuad(&s, 0, 0, 0, v);
  EXPECT_EQ(v[3].u, 0.0f);
}

TEST_F(Prim2D, ASpriteBlendOfZeroKeepsTheBlendModeAndATextureNotReadyDrawsNothing) {
  primSetBlendMode(kPrimBlendAdd);
  PrimSprite s = sprite(4, 4, 0, 0);
  EXPECT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
  EXPECT_EQ(primGetBlendMode(), kPrimBlendAdd);
  // A sprite's blend is one more than the mode it sets, which leaves 0 free to mean no change.
  s.blend = 4;
  EXPECT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
  EXPECT_EQ(primGetBlendMode(), 3);

  const std::vector<uint8_t> image =
      texturetest::paletteTid(64, 64, 8, true, std::vector<uint8_t>(64 * 64, 1), texturetest::rampPalette(256));
  // Handed in off the main thread, the image waits for the next update.
  TextureRecord* loading = nullptr;
  // Joining at once means the record is set before it is read here, and no update runs before the
  // draw below, so the texture is still waiting.
  std::thread([&] { loading = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size())); })
      .join();
  ASSERT_NE(loading, nullptr);
  s.texture = loading;
  EXPECT_EQ(primDrawSprite(&s, 0, 0, 0), 0);
  EXPECT_EQ(primDrawSprite(nullptr, 0, 0, 0), 0);
}

TEST_F(Prim2D, EveryBlendModeComposesAsItsEquationSays) {
  // Source: the texture (0.8, 0.4, 0.2) under a vertex alpha of 0.5; destination (0.25, 0.5, 0.75)
  // with alpha 0.5. Every channel, alpha too, blends with the colour factors.
  const float clear[4] = {0.25f, 0.5f, 0.75f, 0.5f};
  TextureRecord* texture = solid({204, 102, 51, 255});
  ASSERT_NE(texture, nullptr);
  TextureRecord* canvas = beginCanvas(80, 16, clear);
  ASSERT_NE(canvas, nullptr);
  // One 16 pixel column for each mode, side by side, so no sprite blends over another's result.
  for (int mode = 0; mode < 5; ++mode) {
    PrimSprite s = sprite(16, 16, 0, 0);
    s.a = 0.5f;
    s.texture = texture;
    s.texcoordMode = 1;
    s.texcoord[2] = s.texcoord[3] = 1.0f;
    s.blend = mode + 1;
    ASSERT_EQ(primDrawSprite(&s, 16.0f * mode, 0, 0), 1);
  }
  endCanvas();
  // The sprites share a texture but not a blend mode, so they cannot merge into one batch. The
  // count is read after endCanvas, whose flush submits the last of them.
  EXPECT_EQ(primBatcherFrameDrawCalls(), 5);
  // Red under alpha blending is 0.8 * 0.5 + 0.25 * 0.5 = 0.525. In the second mode red is 0.25 *
  // 0.5 - 0.8 * 0.5, below zero and so held at 0, while blue is 0.75 * 0.5 - 0.2 * 0.5 = 0.275.
  const Rgba want[5] = {
      rgba(0.525f, 0.45f, 0.475f, 0.5f),  // alpha blending
      rgba(0.0f, 0.05f, 0.275f, 0.0f),    // dst x dst alpha - src x src alpha
      rgba(0.65f, 0.7f, 0.85f, 0.75f),    // additive
      rgba(0.0f, 0.3f, 0.65f, 0.25f),     // dst - src x src alpha
      rgba(0.8f, 0.4f, 0.2f, 0.5f),       // replace
  };
  for (int mode = 0; mode < 5; ++mode) {
    // Samples near two opposite corners and in the middle, to show that the blend covers the
    // column evenly.
    for (const auto& p : {std::pair{1, 1}, std::pair{8, 8}, std::pair{14, 13}}) {
      const Rgba got = canvasPixel(canvas, 16 * mode + p.first, p.second);
      EXPECT_TRUE(gputest::near(got, want[mode], 3)) << "blend " << mode << ": " << got << ", not " << want[mode];
    }
  }
}

TEST_F(Prim2D, RenderSurfaceTexturesDrawTheRightWayUp) {
  const float black[4] = {0, 0, 0, 1};
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  // A surface with red in its upper half and green below, drawn with the 2D interface.
  TextureRecord* surface = beginCanvas(8, 8, black);
  ASSERT_NE(surface, nullptr);
  // The 2 counts triangles, not the four strip vertices. The vertex vector is a temporary that
  // dies with this statement, so the test also relies on primDraw not needing it afterwards.
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(0, 0, 8, 4, red).data(), 2, nullptr));
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(0, 4, 8, 4, green).data(), 2, nullptr));
  endCanvas();
  // Checks the surface itself first, so that a failure below points at sampling it and not at
  // drawing it.
  EXPECT_EQ(canvasPixel(surface, 3, 1), (Rgba{255, 0, 0, 255}));

  // A loaded image with the same rows: red first.
  const std::vector<uint8_t> image = texturetest::directTid(8, 8, false, [](uint32_t, uint32_t y) {
    return y < 4 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 255, 0, 255};
  });
  TextureRecord* loaded = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(loaded, nullptr);

  // Both sources hold the same picture, so one set of expectations shows that a rendered texture
  // and a loaded one are sampled with the same side up.
  for (TextureRecord* source : {surface, loaded}) {
    SCOPED_TRACE(source == surface ? "render surface" : "loaded texture");
    TextureRecord* canvas = beginCanvas(8, 8, black);
    PrimSprite s = sprite(8, 8, 0, 0);
    s.texture = source;
    s.texcoordMode = 1;
    s.texcoord[2] = s.texcoord[3] = 1.0f;
    // Blend 5 replaces the destination, so the pixels read are the source's own.
    s.blend = 5;
    ASSERT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
    endCanvas();
    EXPECT_EQ(canvasPixel(canvas, 4, 1), (Rgba{255, 0, 0, 255})) << "top";
    EXPECT_EQ(canvasPixel(canvas, 4, 6), (Rgba{0, 255, 0, 255})) << "bottom";
  }
}

TEST_F(Prim2D, TexturesShowOnceDrawingIsTextured) {
  TextureRecord* texture = solid({0, 0, 255, 255});
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(8, 8, black);
  PrimSprite s = sprite(8, 8, 0, 0);
  s.texture = texture;
  s.texcoordMode = 1;
  s.texcoord[2] = s.texcoord[3] = 1.0f;
  s.blend = 5;
  // Texture and vertex colour multiply, and the texture has no green, so the halved green shows
  // only when the texture is left out.
  s.g = 0.5f;  // the vertex colour: what an untextured batch shows
  ASSERT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
  endCanvas();
  EXPECT_EQ(canvasPixel(canvas, 4, 4), (Rgba{0, 0, 255, 255}));

  // The batcher starts untextured; primSetDrawMode (whatever its value) allows textures.
  primBatcherTerm();
  ASSERT_TRUE(primBatcherInit(1280, 720, nullptr));
  // The texture and canvas are made afresh after the restart instead of reusing the earlier
  // records.
  texture = solid({0, 0, 255, 255});
  canvas = gptCreateRenderTarget("canvas", 1, 1, 1, 0, 8, 8, 1);
  // Repeats the set-up of beginCanvas by hand, because beginCanvas also calls primSetDrawMode and
  // would turn texturing on.
  gptPushRenderTarget(canvas, 0, true, 1);
  primSetScreenSize(8, 8, -1, 1);
  primSetViewport(0, 0, 8, 8);
  primSetScreenOrtho();
  s.texture = texture;
  ASSERT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
  endCanvas();
  // Half green is 127.5 of 255, hence the tolerance of 1.
  EXPECT_TRUE(gputest::near(canvasPixel(canvas, 4, 4), Rgba{255, 128, 255, 255}, 1));
  // Binds the same canvas again without clearing it: had the next draw no effect, the untextured
  // colour would still be there and fail the last check.
  gptPushRenderTarget(canvas, 0, false, 0);
  // A value other than the 0 that beginCanvas passes, to show that the call itself is what allows
  // textures.
  primSetDrawMode(8);
  ASSERT_EQ(primDrawSprite(&s, 0, 0, 0), 1);
  endCanvas();
  EXPECT_EQ(canvasPixel(canvas, 4, 4), (Rgba{0, 0, 255, 255}));
}

}  // namespace
