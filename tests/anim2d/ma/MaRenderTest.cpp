// An MA picture drawn through the primitive batcher on the headless GL context, compared with the
// reference picture kept beside this test, plus the checks that do not need it.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "MaWriter.h"
#include "PngRead.h"
#include "anim2d/ma/MaObject.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"

namespace {

// Side of the canvas and of the reference pictures. Changing it makes the stored references
// unusable until they are written again.
constexpr int kSize = 128;

void* testAlloc(size_t bytes, const char*) {
  void* p = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
  if (p != nullptr) std::memset(p, 0, bytes);
  return p;
}
// Tests here hand their textures over with maObjSetDrawTexture, so no file is ever loaded through
// the host.
TextureRecord* noLoad(int32_t, const char*, int32_t) { return nullptr; }
void release(TextureRecord* t) { gptRelease(t); }
constexpr MaObjHost kHost = {noLoad, release, texPoolGetState, gptGetWidth, gptGetHeight, testAlloc, std::free};

// Bands of two colours, so both texture coordinates and cross-fades show.
std::vector<uint8_t> bands(int size, const uint8_t a[4], const uint8_t b[4], int period) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  // The bands run diagonally because the colour depends on x + y. With a period of 8, sums 0 to 7
  // take the first colour, 8 to 15 the second, and so on.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) std::memcpy(&rgba[(static_cast<size_t>(y) * size + x) * 4], ((x + y) / period) % 2 ? a : b, 4);
  return rgba;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  // The first 0 keeps the 8-bit samples as they are; the second is the row stride, where 0 means
  // rows packed without gaps.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const std::vector<uint8_t>& rgba, const std::string& name) {
  const std::string reference = std::string(QV_MA_GOLDEN_DIR) + "/" + name + ".png";
  // Only a value starting with '1' rewrites the reference. Such a run compares nothing and passes
  // if the file could be written.
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1')
    return writePng(reference, rgba, kSize, kSize) ? ::testing::AssertionSuccess()
                                                   : ::testing::AssertionFailure() << "cannot write " << reference;
  const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
  qvtest::PngImage want;
  // A missing reference or one of another size fails, but this run's picture is saved first so it
  // can be looked at.
  if (!qvtest::readPng(reference, want) || want.width != kSize || want.height != kSize) {
    writePng(actual, rgba, kSize, kSize);
    return ::testing::AssertionFailure() << "no usable reference " << reference << "; this run's is " << actual;
  }
  // A pixel counts as bad when its worst channel is off by more than 12, so 12 in all four
  // channels still passes. Up to 163 of the 16384 pixels may be bad.
  int bad = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(rgba[i + c] - want.rgba[i + c]));
    if (d > 12) ++bad;
  }
  // Rasterisation may differ along triangle edges between drivers.
  if (bad > kSize * kSize / 100) {
    writePng(actual, rgba, kSize, kSize);
    return ::testing::AssertionFailure() << bad << " pixels differ; this run's picture is " << actual;
  }
  return ::testing::AssertionSuccess();
}

class MaRender : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    maObjSetHost(&kHost);
    maObjInit(&object_);
  }
  void TearDown() override {
    // The object releases through the host while the graphics set up by PrimTest still exist. Only
    // then are the host and the base fixture taken down.
    maObjRelease(&object_);
    maObjSetHost(nullptr);
    PrimTest::TearDown();
  }
  // The caller owns the returned record and has to release it. Its 64 x 64 size must match the
  // size given to bands, or the byte count would not fit.
  TextureRecord* texture(const uint8_t a[4], const uint8_t b[4], int period) {
    TextureRecord* t = gptCreateRaw("ma", 64, 64, 0, kGrMemKindTexture);
    const std::vector<uint8_t> rgba = bands(64, a, b, period);
    EXPECT_TRUE(gptCopyPixels(t, static_cast<uint32_t>(rgba.size()), rgba.data()));
    return t;
  }
  // Draws the object over a dark canvas and reads the picture back, rows from the top.
  std::vector<uint8_t> draw() {
    // In bytes this is 26, 26, 51, the canvas colour the tests look for outside the picture.
    const float clear[4] = {0.1f, 0.1f, 0.2f, 1.0f};
    TextureRecord* canvas = beginCanvas(kSize, kSize, clear);
    EXPECT_NE(canvas, nullptr);
    maObjDraw(&object_);
    endCanvas();
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> bottomUp = gputest::readTexture(t);
    std::vector<uint8_t> rgba(bottomUp.size());
    const size_t row = static_cast<size_t>(kSize) * 4;
    // GL returns the bottom row first. Copying row 127 to row 0 and so on makes y count downwards,
    // as in the PNG files and in at().
    for (int y = 0; y < kSize; ++y) std::memcpy(&rgba[y * row], &bottomUp[(kSize - 1 - y) * row], row);
    // The texture that is read belongs to the canvas surface, so the canvas goes only after the
    // pixels have been copied out.
    gptRelease(canvas);
    return rgba;
  }
  static gputest::Rgba at(const std::vector<uint8_t>& rgba, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }

  MaObject object_;
  std::vector<uint8_t> image_;
};

TEST_F(MaRender, WriterPictureMatchesItsReference) {
  image_ = qvtools::writeMa(qvtools::maSamplePicture(3));
  ASSERT_TRUE(maObjSetData(&object_, image_.data(), static_cast<uint32_t>(image_.size())));
  const uint8_t red[4] = {220, 60, 40, 255}, cream[4] = {240, 220, 180, 255}, blue[4] = {40, 60, 200, 255},
                sky[4] = {120, 180, 240, 255}, green[4] = {40, 160, 70, 200}, dark[4] = {20, 60, 30, 255};
  maObjSetDrawTexture(&object_, 0, texture(cream, red, 8));
  maObjSetDrawTexture(&object_, 1, texture(blue, sky, 4));
  maObjSetDrawTexture(&object_, 2, texture(green, dark, 16));
  EXPECT_EQ(maObjGetState(&object_), 1);
  // A fifth of the size and a shift of 12 leave the corner at 4, 4 free, which is where the canvas
  // colour is checked.
  object_.scale[0] = object_.scale[1] = 0.2f;
  object_.position[0] = object_.position[1] = 12.0f;
  mawPlay(object_.work, 0, 30);
  mawSetBreathSpeed(object_.work, 2);
  maObjSetMoveForceFar(&object_, 4, -2);
  // A fixed number of updates, not elapsed time, brings motion, breath and force to the same point
  // in each run. The reference depends on this count and on the settings made above.
  for (int i = 0; i < 24; ++i) mawUpdate(object_.work);
  const int32_t swap = grGetSwapInterval();
  const std::vector<uint8_t> picture = draw();
  // The frame loop alone decides the swap interval.
  EXPECT_EQ(grGetSwapInterval(), swap);
  // Drawing has to leave alpha blending set, whatever blends the layers used.
  EXPECT_EQ(primGetBlendMode(), kPrimBlendAlpha);
  // Outside the picture the canvas shows through; inside it is covered.
  EXPECT_TRUE(gputest::near(at(picture, 4, 4), gputest::Rgba{26, 26, 51, 255}, 3));
  // The wide tolerance of 30 means the covered pixel must differ clearly from the canvas, not just
  // by rounding.
  EXPECT_FALSE(gputest::near(at(picture, 64, 110), gputest::Rgba{26, 26, 51, 255}, 30));
  EXPECT_TRUE(matchesReference(picture, "ma_picture"));
  // The test created these records, so it releases them itself.
  for (int i = 0; i < 3; ++i) gptRelease(object_.drawTextures[i]);
}

TEST_F(MaRender, DrawsEachLayerWithItsBlendAndTheObjectColour) {
  qvtools::MaWriterDocument d;
  d.textures = {{"a.png", 64, 64}};
  // The blend value also sets the position: layer 0 covers x from 0 to 64 and layer 1 from 32 to
  // 96, so they overlap from 32 to 64.
  for (const uint32_t blend : {0u, 1u}) {
    qvtools::MaWriterGroup g;
    g.texture = blend == 0 ? 0 : 11;  // index 11 has no draw texture: drawn untextured
    qvtools::MaWriterLayer l = qvtools::maGridLayer("l", 1, 1, 64, 64);
    l.offset = {blend * 32.0f, 0, 0};
    l.blend = blend;
    g.layers.push_back(l);
    d.groups.push_back(g);
  }
  image_ = qvtools::writeMa(d);
  ASSERT_TRUE(maObjSetData(&object_, image_.data(), static_cast<uint32_t>(image_.size())));
  const uint8_t white[4] = {255, 255, 255, 255};
  maObjSetDrawTexture(&object_, 0, texture(white, white, 4));
  // Green keeps its initial 1, so a white texel comes out as 128, 255, 0.
  object_.color[0] = 0.5f;
  object_.color[2] = 0.0f;
  mawUpdate(object_.work);
  const std::vector<uint8_t> picture = draw();
  EXPECT_TRUE(gputest::near(at(picture, 10, 10), gputest::Rgba{128, 255, 0, 255}, 3));  // first layer alone
  // The second layer adds onto the first where they overlap.
  const gputest::Rgba both = at(picture, 40, 10);
  EXPECT_GE(both.g, 250);
  // Red is about 128 in each layer, so adding them reaches the maximum. Plain alpha blending would
  // leave it at 128, well under this limit.
  EXPECT_GE(both.r, 200);
  gptRelease(object_.drawTextures[0]);
}

}  // namespace
