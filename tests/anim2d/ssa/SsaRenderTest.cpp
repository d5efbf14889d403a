// Drawing on the headless GL context through the graphics device: both programs and the four blend
// states against a CPU reference, and the streamed work buffers when a frame needs more than the block.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "TestGlWindow.h"
#include "SsaFixture.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaPrograms.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinStreamBuffer.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/texture/TextureObject.h"
#include "platform/display/Display.h"

namespace {

using qvtools::SsaWriterDocument;
using qvtools::ssaWriterConstant;

// The draw positions below are chosen to stay inside this size. The rightmost quad, in the test
// with the 1 KiB block and eight players, ends at x = 87, and the lowest, in the last steady
// frame, ends at y = 51.
constexpr int kSsaRenderW = 96;
constexpr int kSsaRenderH = 64;

struct Color {
  float r, g, b, a;
};

// What the fragment program gives: texture x colour, dark results pushed from the middle grey.
Color shade(Color texel, Color vertex, Color model) {
  Color c{texel.r * vertex.r * model.r, texel.g * vertex.g * model.g, texel.b * vertex.b * model.b,
          texel.a * vertex.a * model.a};
  // The gain k grows as the mean of the three products falls: it is 1 at a mean of 1 and about
  // 1.29 at a mean of 0. Pure white therefore passes unchanged. The max stops a mean above 1 from
  // turning the gain into a loss of contrast.
  const float mean = (c.r + c.g + c.b) / 3.0f;
  const float k = std::max(1.0f, (1.0f - mean) * 0.29119848f + 1.0f);
  // Values move away from 0.5, so a channel below it gets darker and one above it brighter. With a
  // mean of 0.073, k is about 1.27, and a channel of 0.078 becomes (0.078 - 0.5) * 1.27 + 0.5,
  // about -0.036, which clamps to 0.
  const auto lift = [k](float v) { return std::clamp((v - 0.5f) * k + 0.5f, 0.0f, 1.0f); };
  // Alpha takes no part in the mean or in the stretch, so a quad's opacity reaches the blend as it
  // was multiplied.
  return {lift(c.r), lift(c.g), lift(c.b), std::clamp(c.a, 0.0f, 1.0f)};
}

// The four blend states. The GPU layer blends alpha with the colour factors too.
Color blend(int type, Color s, Color d) {
  // Handles one channel but reads both alphas from the enclosing call, so alpha itself goes
  // through the same formula as the colours. Types 1 and 3 both subtract the source; they differ
  // only in that type 1 first scales the destination by the destination's alpha.
  const auto one = [&](float src, float dst) {
    switch (type) {
      case 0:
        return src * s.a + dst * (1.0f - s.a);
      case 1:
        return dst * d.a - src * s.a;
      case 2:
        return src * s.a + dst;
      default:
        return dst - src * s.a;
    }
  };
  const auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  return {c(one(s.r, d.r)), c(one(s.g, d.g)), c(one(s.b, d.b)), c(one(s.a, d.a))};
}

struct Pixel {
  int r, g, b, a;
};

::testing::AssertionResult near(Pixel got, Color want, int tolerance = 3) {
  // Compares in 0 to 255 levels, since that is how the back buffer is read. The tolerance applies
  // to each channel separately and leaves room for rounding in the vertex colour and the shader
  // arithmetic.
  const int w[4] = {static_cast<int>(std::lround(want.r * 255)), static_cast<int>(std::lround(want.g * 255)),
                    static_cast<int>(std::lround(want.b * 255)), static_cast<int>(std::lround(want.a * 255))};
  const int g[4] = {got.r, got.g, got.b, got.a};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(w[i] - g[i]) > tolerance)
      return ::testing::AssertionFailure() << "(" << g[0] << ", " << g[1] << ", " << g[2] << ", " << g[3]
                                           << ") is not (" << w[0] << ", " << w[1] << ", " << w[2] << ", " << w[3]
                                           << ")";
  }
  return ::testing::AssertionSuccess();
}

// Packs red into the lowest byte and forces alpha to 255, ignoring c.a. For example {1, 128/255,
// 0} gives 0xFF0080FF. A test that needs a translucent quad has to set the part's kSsaTran track
// instead.
uint32_t colorWord(Color c) {
  const auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
  return byte(c.r) | byte(c.g) << 8 | byte(c.b) << 16 | 0xFF000000u;
}

// Brings up the window, graphics layer and SSA runtime for each test and owns what the tests draw
// with. A test makes its players through player(), brackets its draws with beginFrame() and
// endFrame(), then checks pixels with at(), which reads the copy that endFrame() took.
class SsaRender : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = qvtest::openTestWindow("ssa", 64, 48);
    ASSERT_NE(window_, nullptr);
    LibWinHost host;
    // A fixed scale of 1 keeps the rendered size independent of the display the test runs on.
    host.renderScale = [] { return 1.0f; };
    libWinSetHost(host);
    ASSERT_TRUE(libWinCgInit());
    grMemInit();
    grMatrixInit();
    // The matrix layer works on these arrays directly, eight levels for each stack, so they have
    // to live as long as the layer points at them.
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], 8);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], 8);
    ASSERT_EQ(grInit(kSsaRenderW, kSsaRenderH, kSsaRenderW, kSsaRenderH, 0, 5), 0);
    ASSERT_EQ(grSetupRenderer(nullptr, 768, 768), 0);
    startRuntime(kSsaWorkBlockSize);
  }

  // Takes things down in the reverse direction: players before the runtime they were set up under,
  // textures before the graphics layer, and the window after everything that needs its GL context.
  // The host and the surface device are process-wide settings, so they are put back to default
  // values for the next test.
  void TearDown() override {
    players_.clear();
    stopRuntime();
    for (auto& t : textures_) grTextureDestroy(t.get());
    textures_.clear();
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    libWinSetHost(LibWinHost{});
    grSetSurfaceDevice(GrSurfaceDevice{});
    if (window_ != nullptr) platform::display::destroyWindow(window_);
    platform::display::videoShutdown();
    // The stacks were this fixture's: a later test's grInit would write into freed memory.
    grMatrixInit();
  }

  // The order matters: the work block has to exist before ssaWorkBlockConfigure() enters it in the
  // configuration, and ssaSystemInit() comes last because it takes the finished configuration. A
  // second block or a second context is refused while one is up, so a test that wants another
  // block size calls stopRuntime() first.
  void startRuntime(uint32_t workBytes) {
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    ASSERT_TRUE(ssaWorkBlockInit(workBytes, true));
    ssaWorkBlockConfigure(&config);
    ssaSystemUseGpu(&config, grGetContext(), grGetShaderPatcher());
    ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
  }

  // Players go first so that none outlives the runtime it was set up under. Any SsaPlayer
  // reference a test still holds is dangling after this call.
  void stopRuntime() {
    players_.clear();
    ssaSystemTerm();
    ssaWorkBlockTerm();
  }

  // An RGBA texture of w x h texels (clamped, nearest).
  SsaTexture texture(int w, int h, const std::vector<uint8_t>& rgba) {
    // Held by pointer so that the object keeps its address when the vector grows. The returned
    // SsaTexture only carries the GPU handle and the size; the fixture keeps ownership until
    // TearDown().
    textures_.push_back(std::make_unique<TextureObject>());
    EXPECT_EQ(grTextureCreateRaw(textures_.back().get(), "t", w, h, rgba.data(), kGrMemKindTexture), 0);
    return {grTextureGetGpu(textures_.back().get()), w, h};
  }
  // Quads in these tests are larger than this texture, but clamping makes a sample outside it
  // white as well, so the expected texel is {1, 1, 1, 1} across the whole quad.
  SsaTexture white() { return texture(2, 2, std::vector<uint8_t>(16, 255)); }

  // A player of one animation frame with the texture in entry 0, updated once.
  SsaPlayer& player(const SsaWriterDocument& d, SsaTexture t) {
    // The unique_ptr keeps the returned reference valid while later calls add more players. The
    // closing Update() builds the draw object, so a test may draw straight away; scale, rotation
    // and tint can still be set afterwards, because the tests expect Draw() to apply them.
    players_.push_back(std::make_unique<SsaPlayer>());
    SsaPlayer& p = *players_.back();
    const std::vector<uint8_t> bytes = qvtools::writeSsa(d);
    EXPECT_EQ(p.Setup(1, 1), kSsaDone);
    EXPECT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone);
    p.SetTexture(0, t.handle, t.width, t.height);
    p.SetAnimation(0, false);
    p.Update(30.0f);
    return p;
  }

  void beginFrame(Color clear) {
    grBindBackBuffer(kSsaRenderW, kSsaRenderH);
    grSetCoordScaling(0);
    grSetViewport(0, 0, kSsaRenderW, kSsaRenderH);
    grSetClearColor(clear.r, clear.g, clear.b, clear.a);
    grClear(3);
    grMatrixMode(kGrMatrixProjection);
    grMatrixLoadIdentity();
    // Passing the height as the bottom and 0 as the top makes y grow downwards with one unit per
    // pixel, which matches the way at() counts rows.
    grMatrixOrtho(0.0f, static_cast<float>(kSsaRenderW), static_cast<float>(kSsaRenderH), 0.0f, -1.0f, 1.0f);
    grMatrixMode(kGrMatrixModelView);
    grMatrixLoadIdentity();
  }

  // Ends the scene and reads the back buffer; pixel (x, y) counts y from the top.
  void endFrame() {
    // The scene has to be ended before the texture behind the back buffer is read, otherwise draws
    // could still be outstanding.
    grEndScene();
    const LibWinColorSurface* surface = grGetBackBufferSurface();
    ASSERT_NE(surface, nullptr);
    const LibWinTexture* t = surface->texture.texture;
    // Sized from the texture itself rather than from the constants above, as glGetTexImage writes
    // the complete level whatever the caller expected.
    pixels_.assign(static_cast<size_t>(t->width) * t->height * 4, 0);
    glBindTexture(GL_TEXTURE_2D, t->glName);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    libWinForgetTextureUnits();  // bound past the layer
    height_ = static_cast<int>(t->height);
    width_ = static_cast<int>(t->width);
  }

  Pixel at(int x, int y) const {
    // GL returns the bottom row first, so the row is flipped: with 64 rows, y = 0 reads row 63.
    // There is no range check, so x and y must lie inside the last image read.
    const size_t i = (static_cast<size_t>(height_ - 1 - y) * width_ + x) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
  }

  // One part of w x h layout pixels from the top left of texture 0.
  static SsaWriterDocument quadDocument(int32_t w, int32_t h) {
    SsaWriterDocument d = ssatest::flatDocument(1);
    // Part 1 is the one that gets drawn, and the tests change its colour, transparency and blend
    // type in the returned document before handing it to player().
    d.parts[1].area = std::array<int32_t, 4>{0, 0, w, h};
    return d;
  }

  platform::display::Window* window_ = nullptr;
  Matrix44 stacks_[2][8];
  std::vector<std::unique_ptr<TextureObject>> textures_;
  std::vector<std::unique_ptr<SsaPlayer>> players_;
  std::vector<uint8_t> pixels_;
  int width_ = 0, height_ = 0;
};

TEST_F(SsaRender, TheVertexProgramPlacesAndTintsTheQuad) {
  const Color background{0, 0, 0, 1};
  // The two tints multiply to (0.5, 0.502, 0). The mean of 0.334 gives a gain of about 1.19, which
  // leaves the two middle channels near 128 and pushes blue below 0, so the pixel should read
  // about (128, 128, 0).
  const Color vertex{1.0f, 128 / 255.0f, 0.0f, 1.0f}, model{0.5f, 1.0f, 1.0f, 1.0f};
  SsaWriterDocument d = quadDocument(8, 4);
  d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, 0, {}, {colorWord(vertex), 0, 0, 0}}}};
  SsaPlayer& flat = player(d, white());
  SsaPlayer& turned = player(d, white());
  beginFrame(background);
  flat.SetColor(model.r, model.g, model.b);
  flat.SetScale(2.0f, 2.0f);
  flat.Draw(10.0f, 20.0f, 0.0f);
  // A quarter turn about Z after the scale: (x, y) -> (-y, x), then moved to (40, 10).
  turned.SetScale(2.0f, 2.0f);
  turned.SetRotation(0.0f, 0.0f, 1.5707964f);
  turned.Draw(40.0f, 10.0f, 0.0f);
  endFrame();

  const Color tinted = shade({1, 1, 1, 1}, vertex, model);
  // The 8 x 4 quad doubled covers x 10 to 25 and y 20 to 27. These two samples are its opposite
  // corners, and the three background samples below lie just beyond its right, bottom and left
  // edges.
  EXPECT_TRUE(near(at(10, 20), tinted));
  EXPECT_TRUE(near(at(25, 27), tinted));
  EXPECT_TRUE(near(at(26, 22), background)) << "16 wide";
  EXPECT_TRUE(near(at(12, 28), background)) << "8 high";
  EXPECT_TRUE(near(at(9, 22), background));
  const Color plain = shade({1, 1, 1, 1}, vertex, {1, 1, 1, 1});
  // Turned, the 16 x 8 quad reaches 8 pixels left of x = 40 and 16 down from y = 10, so it covers
  // x 32 to 39 and y 10 to 25. It has no model tint, so its red stays at 255 where the first quad
  // has about 128.
  EXPECT_TRUE(near(at(33, 11), plain));
  EXPECT_TRUE(near(at(39, 25), plain));
  EXPECT_TRUE(near(at(41, 12), background));
  EXPECT_TRUE(near(at(34, 27), background));
}

TEST_F(SsaRender, TheFragmentProgramLiftsTheContrastOfDarkResults) {
  // Four 8 x 8 quadrants of a 16 x 16 texture.
  const uint8_t quadrant[4][4] = {{200, 40, 40, 255}, {20, 20, 20, 255}, {240, 240, 240, 255}, {128, 100, 60, 255}};
  std::vector<uint8_t> rgba;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Picks the quadrant by halves: texel (9, 3) gives 0 * 2 + 1, the dark one.
      const uint8_t* q = quadrant[(y / 8) * 2 + x / 8];
      rgba.insert(rgba.end(), q, q + 4);
    }
  const Color vertex{0.8f, 1.0f, 1.0f, 1.0f};
  // All four quadrants have to show, so these 8 layout pixels span the 16 texels of the texture,
  // two texels to a layout pixel.
  SsaWriterDocument d = quadDocument(8, 8);
  d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, 0, {}, {colorWord(vertex), 0, 0, 0}}}};
  SsaPlayer& p = player(d, texture(16, 16, rgba));
  beginFrame({0, 0, 0, 1});
  p.SetScale(4.0f, 4.0f);
  p.Draw(8.0f, 8.0f, 0.0f);
  endFrame();
  // Scaled by 4, the quad covers 8 to 40 on both axes, so the quadrants meet at 24 and their
  // middles lie at 16 and 32, well away from any texel edge.
  const int centres[4][2] = {{16, 16}, {32, 16}, {16, 32}, {32, 32}};
  // Reads red back out of the packed word, so the reference uses the byte the program was given:
  // 0.8 becomes 204.
  const Color v{colorWord(vertex) % 256 / 255.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    const Color texel{quadrant[i][0] / 255.0f, quadrant[i][1] / 255.0f, quadrant[i][2] / 255.0f, 1.0f};
    EXPECT_TRUE(near(at(centres[i][0], centres[i][1]), shade(texel, v, {1, 1, 1, 1}))) << "quadrant " << i;
  }
  EXPECT_EQ(at(centres[1][0], centres[1][1]).r, 0) << "the dark quadrant is pushed to black";
}

TEST_F(SsaRender, TheFourBlendStatesMatchTheReference) {
  // The alpha of 0.4 is what tells types 1 and 3 apart: with a destination alpha of 1 their
  // formulas would give the same result. In blue the four types come to about 0.34, 0.30, 0.82 and
  // 0.78, further apart than the tolerance.
  const Color background{0.2f, 0.6f, 0.8f, 0.4f};
  const Color vertex{0.9f, 0.3f, 0.1f, 1.0f};
  SsaWriterDocument d = quadDocument(10, 10);
  // Transparency is counted in thousandths, so 600 is the alpha of 0.6 used in the reference
  // below.
  d.parts[1].values[kSsaTran] = ssaWriterConstant(600);
  d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, 0, {}, {colorWord(vertex), 0, 0, 0}}}};
  const SsaTexture t = white();
  // One document is reused with only its blend type changed, as player() serialises it on each
  // call. Players are added in type order, so players_[type] is the one with that blend.
  for (int type = 0; type < 4; ++type) {
    d.parts[1].blendType = type;
    player(d, t);
  }
  beginFrame(background);
  // The quads are 10 wide and start 20 apart, at x = 4, 24, 44 and 64. Sampling 5 in from the left
  // hits a middle, and 2 before the left edge hits the gap.
  for (int type = 0; type < 4; ++type) players_[type]->Draw(4.0f + 20.0f * type, 10.0f, 0.0f);
  endFrame();
  // Unpacked from the word because 0.9, 0.3 and 0.1 fall on or next to half a level once
  // multiplied by 255; the reference then shares whatever rounding the packing chose.
  const Color v{(colorWord(vertex) & 0xFF) / 255.0f, ((colorWord(vertex) >> 8) & 0xFF) / 255.0f,
                ((colorWord(vertex) >> 16) & 0xFF) / 255.0f, 0.6f};
  const Color source = shade({1, 1, 1, 1}, v, {1, 1, 1, 1});
  for (int type = 0; type < 4; ++type) {
    EXPECT_TRUE(near(at(9 + 20 * type, 15), blend(type, source, background))) << "blend type " << type;
    EXPECT_TRUE(near(at(2 + 20 * type, 15), background)) << "outside the quad of type " << type;
  }
}

// A batch drawn on its own with the blend kept uses the fragment program bound before it; without,
// its own blend type's. Both objects lie at the origin, so the second draws over the first.
TEST_F(SsaRender, ABatchDrawnOnItsOwnKeepsOrBindsItsBlend) {
  const Color background{0.2f, 0.6f, 0.8f, 0.4f};
  SsaWriterDocument d = quadDocument(10, 10);
  d.parts[1].values[kSsaTran] = ssaWriterConstant(600);
  const SsaTexture t = white();
  d.parts[1].blendType = 0;
  const SsaPlayer& mixed = player(d, t);
  d.parts[1].blendType = 2;
  const SsaPlayer& added = player(d, t);
  ASSERT_NE(mixed.DrawObject(), nullptr);
  ASSERT_NE(added.DrawObject(), nullptr);
  const Color source = shade({1, 1, 1, 1}, {1, 1, 1, 0.6f}, {1, 1, 1, 1});
  // The red channel shows which program was used. The first draw gives 0.6 + 0.2 * 0.4 = 0.68.
  // Keeping type 0 then gives 0.6 + 0.68 * 0.4 = 0.872, while type 2 gives 0.6 + 0.68, clamped to
  // 1.
  const Color under = blend(0, source, background);
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "bound");
    beginFrame(background);
    ssaDrawBegin();
    // The flag leaves beginning and ending to the caller, so this draw and the single batch after
    // it share one begin and end pair, and the batch finds type 0's program still bound.
    ssaDraw(mixed.DrawObject(), kSsaDrawCallerBegins);
    ssaDrawBatch(&added.DrawObject()->batches[0], keep);
    ssaDrawEnd();
    endFrame();
    EXPECT_TRUE(near(at(5, 5), blend(keep ? 0 : 2, source, under)));
    EXPECT_TRUE(near(at(15, 5), background));
  }
}

// After-images are drawn too: the image stored by one draw stays where it was drawn while the player
// moves on.
TEST_F(SsaRender, AfterImagesStayWhereTheyWereDrawn) {
  SsaPlayer& p = player(quadDocument(8, 8), white());
  ASSERT_EQ(p.CreateAfterImages(2), kSsaDone);
  p.EnableAfterImages(true);
  p.SetAfterImageLife(10.0f);
  p.Update(30.0f);
  beginFrame({0, 0, 0, 1});
  p.Draw(10.0f, 10.0f, 0.0f);
  endFrame();
  // The first Draw() has to have stored an image, or the second frame would have nothing to show
  // at the old place.
  ASSERT_NE(p.AfterImage(0)->object, nullptr);
  EXPECT_TRUE(near(at(14, 14), {1, 1, 1, 1}));
  p.Update(30.0f);
  // The clear removes the first frame's pixels, so white at (14, 14) afterwards can only come from
  // the stored image. The sample at x = 30 lies between the two quads, which end at 18 and start
  // at 40.
  beginFrame({0, 0, 0, 1});
  p.Draw(40.0f, 10.0f, 0.0f);
  endFrame();
  EXPECT_TRUE(near(at(44, 14), {1, 1, 1, 1})) << "the current picture";
  EXPECT_TRUE(near(at(14, 14), {1, 1, 1, 1})) << "the image, barely faded, drawn twice";
  EXPECT_TRUE(near(at(30, 14), {0, 0, 0, 1}));
}

TEST_F(SsaRender, AFrameNeedingMoreThanTheBlockKeepsWhatItBuiltFirst) {
  // Each one-quad player takes 156 bytes: eight of them need more than 1 KiB.
  stopRuntime();
  startRuntime(1024);
  const SsaTexture t = white();
  std::vector<Color> colors;
  for (int i = 0; i < 8; ++i) {
    // The three bits of i choose the channels, so the eight colours all differ and a player drawn
    // from another one's bytes would show. For example i = 5 gives (1, 0.2, 1).
    const Color c{(i & 1) ? 1.0f : 0.2f, (i & 2) ? 1.0f : 0.2f, (i & 4) ? 1.0f : 0.2f, 1.0f};
    colors.push_back(c);
    SsaWriterDocument d = quadDocument(8, 8);
    d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
        0, 10000, {{0, 1, 0, 0, {}, {colorWord(c), 0, 0, 0}}}};
    player(d, t);
  }
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    // Tells the block that a new frame starts, so what the previous frame built may be
    // overwritten. Six players fill 936 of the 1024 bytes and the seventh no longer fits, which
    // forces one wrap in the frame.
    ssaWorkBlockNextFrame();
    // All updates before all draws, as the game's tasks run them.
    for (auto& p : players_) p->Update(30.0f);
    EXPECT_EQ(ssaWorkBlockFrameBuffers(), 2u) << "the block's first fill went to its own buffer";
    beginFrame({0, 0, 0, 1});
    for (int i = 0; i < 8; ++i) players_[i]->Draw(2.0f + 11.0f * i, 20.0f, 0.0f);
    endFrame();
    for (int i = 0; i < 8; ++i) {
      const Color c = colors[i];
      const Color v{std::lround(c.r * 255) / 255.0f, std::lround(c.g * 255) / 255.0f, std::lround(c.b * 255) / 255.0f, 1};
      EXPECT_TRUE(near(at(6 + 11 * i, 24), shade({1, 1, 1, 1}, v, {1, 1, 1, 1}))) << "player " << i;
    }
  }
  // A draw object the block has wrapped past is left out rather than drawn from other bytes.
  ssaWorkBlockNextFrame();
  // The seven others need 7 * 156 = 1092 bytes, more than the whole block, so the block passes
  // over the place where player 0's object from the last frame was.
  for (int i = 1; i < 8; ++i) players_[i]->Update(30.0f);
  beginFrame({0, 0, 0, 1});
  players_[0]->Draw(2.0f, 20.0f, 0.0f);
  endFrame();
  EXPECT_TRUE(near(at(6, 24), {0, 0, 0, 1}));
}

// Frames take turns over kept buffer storage: once each set of buffers exists, a steady run of
// frames asks the driver for none, and each frame still draws its own bytes, with or without the
// block wrapping inside a frame.
TEST_F(SsaRender, SteadyFramesReuseTheirBufferStorage) {
  const struct {
    uint32_t blockBytes;
    // Five players need 780 bytes and would fit in 1024, but a new frame goes on from where the
    // last one stopped. Starting at 780, only one more fits before the block wraps inside the
    // frame.
    int players;
  } cases[] = {{kSsaWorkBlockSize, 1}, {1024, 5}};
  const SsaTexture t = white();
  for (const auto& c : cases) {
    SCOPED_TRACE("block of " + std::to_string(c.blockBytes) + " bytes");
    stopRuntime();
    startRuntime(c.blockBytes);
    for (int i = 0; i < c.players; ++i) player(quadDocument(4, 4), t);
    uint64_t warm = 0;
    for (int frame = 0; frame < 10; ++frame) {
      ssaWorkBlockNextFrame();
      // Frames 0 to 3 may still create storage. The count is taken before frame 4 builds anything,
      // so frames 4 to 9 have to get by with what exists.
      if (frame == 4) warm = libWinStreamBufferStorageCount();
      for (auto& p : players_) p->Update(30.0f);
      beginFrame({0, 0, 0, 1});
      // Each frame draws 5 pixels lower than the one before, so a draw from an older frame's bytes
      // would land in the wrong row.
      const float y = 2.0f + 5.0f * static_cast<float>(frame);
      for (int i = 0; i < c.players; ++i) players_[i]->Draw(2.0f + 8.0f * i, y, 0.0f);
      endFrame();
      for (int i = 0; i < c.players; ++i) {
        EXPECT_TRUE(near(at(4 + 8 * i, static_cast<int>(y) + 2), {1, 1, 1, 1})) << "frame " << frame << " player " << i;
        // y - 3 is the middle of the previous frame's quad, as (y - 5) + 2. Frame 0 has no earlier
        // position to check.
        if (frame > 0) {
          EXPECT_TRUE(near(at(4 + 8 * i, static_cast<int>(y) - 3), {0, 0, 0, 1})) << "frame " << frame << " player " << i;
        }
      }
    }
    EXPECT_EQ(libWinStreamBufferStorageCount(), warm) << "no storage asked for after the first frames";
  }
}

TEST_F(SsaRender, TheProgramsCarryTheirBlendStates) {
  const SsaSystem* system = ssaGetSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(ssaGetGpuContext(), grGetContext());
  EXPECT_EQ(ssaGetShaderPatcher(), grGetShaderPatcher());
  ASSERT_NE(system->vertexProgram, nullptr);
  ASSERT_NE(system->modelViewProj, nullptr);
  ASSERT_NE(system->modelColor, nullptr);
  // One row for each blend type, in the order used by blend(). GL's reverse subtract takes the
  // source term from the destination term, which is why that reference subtracts src for types 1
  // and 3. The loop indexes this table up to kSsaBlendTypes, so another type needs another row.
  const struct {
    uint32_t equation, src, dst;
  } want[4] = {{GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
               {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_DST_ALPHA},
               {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},
               {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE}};
  for (int type = 0; type < kSsaBlendTypes; ++type) {
    const LibWinFragmentProgram* f = system->fragmentPrograms[type];
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->blend.equation, want[type].equation) << type;
    EXPECT_EQ(f->blend.srcColor, want[type].src) << type;
    EXPECT_EQ(f->blend.dstColor, want[type].dst) << type;
    // The alpha factors recorded in the program are the same for each type, whereas the reference
    // above blends alpha with the colour factors. This checks the record only; the pixel tests
    // check the result.
    EXPECT_EQ(f->blend.srcAlpha, static_cast<uint32_t>(GL_SRC_ALPHA)) << type;
    EXPECT_EQ(f->blend.dstAlpha, static_cast<uint32_t>(GL_DST_ALPHA)) << type;
    EXPECT_EQ(f->blend.colorMask, 15u);
  }
}

}  // namespace
