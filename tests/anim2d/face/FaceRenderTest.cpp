// The example face painted on the headless GL context through the texture pool and the batcher, and
// both surfaces compared with the stored reference picture made by this project. QV_UPDATE_GOLDEN=1
// writes this run's picture as the reference instead.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "FaceAnimeWriter.h"
#include "PngRead.h"
#include "anim2d/face/FaceAnime.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"

namespace {

constexpr int kScale = 4;  // 1024 surface pixels to 256 picture pixels
// Each surface becomes a square of 256 picture pixels. The two stand side by side, which makes the
// reference 512 x 256.
constexpr int kSide = kFaceAnimeSurfaceSize / kScale;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first
};

// A surface box-averaged down, rows put top first (the surface is drawn y up).
void placeSurface(TextureRecord* surface, Picture& picture, int left) {
  const LibWinTexture* t = surface->surface->GetTexture(0)->texture;
  const std::vector<uint8_t> pixels = gputest::readTexture(t);
  const int w = static_cast<int>(t->width), h = static_cast<int>(t->height);
  // The loops assume a surface of 1024 x 1024 pixels. Picture row 0 averages the surface rows 1023
  // down to 1020, which turns the image the right way up.
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      for (int c = 0; c < 4; ++c) {
        // Sixteen bytes add up to 4080 at most, and the division drops the fraction.
        int sum = 0;
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx)
            sum += pixels[(static_cast<size_t>(h - 1 - (y * kScale + dy)) * w + x * kScale + dx) * 4 + c];
        picture.rgba[(static_cast<size_t>(y) * picture.width + left + x) * 4 + c] =
            static_cast<uint8_t>(sum / (kScale * kScale));
      }
    }
  }
}

bool writePng(const std::string& path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are tightly packed, as they are in Picture.
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const Picture& picture, const std::string& name, int tolerance,
                                            double outliers) {
  const std::string golden = std::string(QV_FACE_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  // In this mode nothing is compared: the reference is overwritten and the check passes.
  if (update != nullptr && update[0] == '1') {
    if (!writePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  // The run's own picture goes to the temporary directory, so a failure never touches the stored
  // reference.
  const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << "no reference " << golden << "; this run's is " << actual;
  }
  // The sizes must agree before the loop below, because it reads both pixel arrays with the same
  // offsets.
  if (expected.width != static_cast<uint32_t>(picture.width) ||
      expected.height != static_cast<uint32_t>(picture.height))
    return ::testing::AssertionFailure() << name << ": the reference has another size";
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    int d = 0;
    // A pixel counts once, by its worst channel. The bytes are promoted to int, so the difference
    // can go negative before abs.
    for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(picture.rgba[i + c] - expected.rgba[i + c]));
    bad += d > tolerance ? 1 : 0;
    worst = std::max(worst, d);
  }
  // With 0.002 of 512 x 256 pixels the limit is 262.144, cut to 262, so the 263rd differing pixel
  // fails the test.
  if (bad > static_cast<size_t>(outliers * picture.width * picture.height)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance
                                         << " (worst " << worst << "); this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

class FaceRender : public primtest::PrimTest {};

TEST_F(FaceRender, TheExampleFaceMatchesItsReferencePicture) {
  std::vector<TextureRecord*> textures;
  for (const auto& [name, tid] : qvtools::faceAnimeExampleTextures()) {
    textures.push_back(gptSetupTidFromMemory(nullptr, tid.data(), static_cast<uint32_t>(tid.size())));
    ASSERT_NE(textures.back(), nullptr) << name;
  }
  // The textures come from memory and must have passed through a pool update before their state is
  // checked. The face binds a texture by its name, which one still loading does not have.
  gptUpdate();
  for (TextureRecord* t : textures) ASSERT_EQ(texPoolGetState(t), 2);

  const std::vector<uint8_t> file = qvtools::writeFaceAnime(qvtools::faceAnimeExampleDocument());
  FaceAnime* face = faceAnimeCreate(file.data(), file.size());
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->surface, nullptr);
  ASSERT_NE(face->blowSurface, nullptr);
  for (int i = 0; i < faceAnimeGetTextureCount(face); ++i) {
    // Textures are stored by position, so the example's list must be in the same order as the
    // names in the face file.
    ASSERT_STREQ(textures[static_cast<size_t>(i)]->texture.name, faceAnimeGetTextureName(face, i));
    faceAnimeSetTexture(face, i, textures[static_cast<size_t>(i)]);
  }
  // Pattern 1: the raised brow and the blush. The eyes are held: one open, one half shut.
  ASSERT_EQ(faceAnimeSetPattern(face, 1), 1);
  // Caller control stops the blink from moving these two slots. Otherwise the twelve updates below
  // would run the blink timer and could change the eyes' cells.
  faceAnimeSetPartControl(face, 3, true);
  faceAnimeSetPartControl(face, 4, true);
  faceAnimeSetPartStep(face, 4, 1);
  faceAnimeSetEyeOffset(face, 0.6f, 0.8f);
  faceAnimeSetLipShape(face, 2);
  faceAnimeSetLipValue(face, 500);
  for (int n = 0; n < 12; ++n) faceAnimeUpdate(face, 60.0f);
  primSetDrawMode(2);
  ASSERT_TRUE(faceAnimeDraw(face));
  // Whatever is still batched must reach the surfaces before their pixels are read back.
  primFlush();

  Picture picture;
  picture.width = 2 * kSide;
  picture.height = kSide;
  picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  // The main surface fills the left half and the blow surface the right.
  placeSurface(face->surface, picture, 0);
  placeSurface(face->blowSurface, picture, kSide);
  EXPECT_TRUE(matchesReference(picture, "example_face", 6, 0.002));

  // The painted head is where the base part puts it: skin at its centre, nothing in the corners.
  const auto at = [&](int x, int y) { return &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4]; };
  // Picture (128, 205) is around surface pixel (512, 820), counted from the top. These two checks
  // also run when the reference is being rewritten, so a blank picture is still caught then.
  EXPECT_NEAR(at(128, 205)[0], 244, 8);
  EXPECT_EQ(at(2, 2)[3], 0);
  // The face goes first because it still holds pointers to the textures.
  faceAnimeRelease(face);
  for (TextureRecord* t : textures) gptRelease(t);
}

}  // namespace
