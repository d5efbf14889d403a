/*
 * Runs graphical effects as tasks over a known test picture and compares the result with stored
 * PNG images. A frame goes through three stages: the picture is drawn into the back buffer, one
 * pass of the task manager lets the effects draw over it, and presenting ends the frame. Pixels
 * are read between the last two stages, then compared by matchesGolden or written out as a new
 * golden image. Set-up builds the matrix stacks, heap, task system and effect phases on top of the
 * primitive fixture, and tear-down takes them apart again.
 */
#include "EffectFixture.h"

#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "PngRead.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace efftest {

namespace {

// Shared by all tests in the process, because the frame rate source is a plain function that can't
// reach a fixture. SetUp puts it back to 60 so that one test's rate doesn't carry over to the
// next.
float gRate = 60.0f;
float currentRate() { return gRate; }

constexpr int kColumns = 8, kRows = 4;

}  // namespace

// Rows count from the top, four bytes a pixel. There is no range check: x must be below width and
// y below height.
Rgba Picture::at(int x, int y) const {
  const size_t i = (static_cast<size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

// Expects 0 <= x < 1280 and 0 <= y < 720, which gives cells of 160 by 180. For example (400, 200)
// falls in column 2, row 1: red is 13 % 8 = 5, so 5 * 255 / 7 = 182, green is 4 % 4 = 0, and blue
// is 25 because 2 + 1 is odd.
Rgba testPictureAt(float x, float y) {
  const int column = static_cast<int>(x / (1280.0f / kColumns)), row = static_cast<int>(y / (720.0f / kRows));
  const int r = ((column * 5 + row * 3) % 8) * 255 / 7;
  const int g = ((column + row * 2) % 4) * 255 / 3;
  const int b = (column + row) % 2 == 0 ? 230 : 25;
  return {r, g, b, 255};
}

void EffectTest::SetUp() {
  PrimTest::SetUp();
  // An ASSERT in the base set-up returns only from that function, so the failure has to be checked
  // here before building on it.
  if (HasFatalFailure()) return;
  grMatrixInit();
  grMatrixSetupStack(kGrMatrixProjection, projection_, 8);
  grMatrixSetupStack(kGrMatrixModelView, modelView_, 16);
  ASSERT_EQ(mlMemory::Setup(4 << 20, 256, 1 << 20, 2048), 0);
  ASSERT_EQ(gtfInit(), 0);
  ASSERT_TRUE(effectPhasesCreate());
  setFrameRate(60.0f);
  frameRateSetSource(currentRate);
  // A task made outside a pass is passed over once by the walk of its sibling list: the roots and
  // then the phases join.
  runTaskPass();
  runTaskPass();
}

// The effects are ended while the task system and the heap still exist, and the base fixture's
// tear-down comes last.
void EffectTest::TearDown() {
  ScrEff_Term();
  effTimeLeapTerm();
  gtfTerm();
  mlMemory::Release();
  effSetGameCoreHooks(EffectGameCoreHooks{});
  frameRateSetSource(nullptr);
  grMatrixInit();
  PrimTest::TearDown();
}

void EffectTest::setFrameRate(float rate) { gRate = rate; }

void EffectTest::runFrame() {
  drawPicture();
  runTaskPass();
}

void EffectTest::runTaskPass() {
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  primFlush();
  grEndScene();
}

void EffectTest::drawPicture() {
  // As the frame loop starts a frame: the back buffer bound and cleared. (An effect made between
  // frames copies the picture into the scene surface and leaves that bound.)
  grSetFrameFlag(1);
  grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
  grClear(3);
  primSetScreenSize(1280, 720, -1.0f, 1.0f);
  primSetViewport(0, 0, 1280, 720);
  // Bottom is 720 and top is 0, so y grows downwards, as in testPictureAt.
  primSetOrtho(0.0f, 1280.0f, 720.0f, 0.0f, -1.0f, 1.0f);
  primSetViewIdentity();
  primUpdateMvp();
  primSetDepthTest(8, false);
  primSetBlendMode(kPrimBlendAlpha);
  if (plain_) {
    const float c[4] = {plainColor_[0], plainColor_[1], plainColor_[2], 1.0f};
    const std::vector<PrimVertex> q = primtest::quad(0, 0, 1280, 720, c);
    primDraw(kPrimTriangleStrip, q.data(), 2, nullptr);
  } else {
    const float w = 1280.0f / kColumns, h = 720.0f / kRows;
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        // Sampling at the cell's centre keeps rounding at a cell border from picking the
        // neighbouring cell.
        const Rgba p = testPictureAt((static_cast<float>(column) + 0.5f) * w, (static_cast<float>(row) + 0.5f) * h);
        const float c[4] = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1.0f};
        const std::vector<PrimVertex> q =
            primtest::quad(static_cast<float>(column) * w, static_cast<float>(row) * h, w, h, c);
        primDraw(kPrimTriangleStrip, q.data(), 2, nullptr);
      }
    }
  }
  primFlush();
}

// The pixels are read before presenting, while the back buffer still belongs to this frame.
Picture EffectTest::runFrameAndRead() {
  runFrame();
  Picture p = readBackBuffer();
  presentFrame();
  return p;
}

void EffectTest::runFrames(int n) {
  for (int i = 0; i < n; ++i) {
    runFrame();
    presentFrame();
  }
}

void EffectTest::presentFrame() {
  grFrameEnd();
  primBatcherNextFrame();
}

// Shrinks by averaging blocks of scale by scale texels, with the mean rounded down; scale must be
// at least 1. With a height of 1088 and a scale of 2, output row 0 averages texture rows 1087 and
// 1086. Texels beyond the last full block are dropped.
Picture EffectTest::readBackBuffer(int scale) {
  Picture out;
  LibWinColorSurface* back = grGetBackBufferSurface();
  if (back == nullptr || back->texture.texture == nullptr) return out;
  const LibWinTexture* t = back->texture.texture;
  const std::vector<uint8_t> pixels = gputest::readTexture(t);
  const int w = static_cast<int>(t->width), h = static_cast<int>(t->height);
  out.width = w / scale;
  out.height = h / scale;
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < scale; ++dy) {
          // Rows of the texture count from the bottom.
          const int sy = h - 1 - (y * scale + dy);
          for (int dx = 0; dx < scale; ++dx) sum += pixels[(static_cast<size_t>(sy) * w + x * scale + dx) * 4 + c];
        }
        out.rgba[(static_cast<size_t>(y) * out.width + x) * 4 + c] = static_cast<uint8_t>(sum / (scale * scale));
      }
    }
  }
  return out;
}

namespace {

bool writePng(const std::string& path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

}  // namespace

::testing::AssertionResult matchesGolden(const Picture& picture, const std::string& name, int tolerance,
                                         double outliers) {
  const std::string golden = std::string(QV_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  // In update mode the golden image is overwritten and nothing is compared, so the check passes
  // whatever the picture shows.
  if (update != nullptr && update[0] == '1') {
    if (!writePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess() << "wrote " << golden;
  }
  const char* tmp = std::getenv("QV_TEST_TMP");
  const std::string dir = tmp != nullptr ? tmp : "/tmp";
  std::filesystem::create_directories(dir);
  const std::string actual = dir + "/" + name + ".actual.png";
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << "no golden picture " << golden << "; this run's is " << actual;
  }
  // The loop below uses one index for both images, so their sizes must match first.
  if (expected.width != static_cast<uint32_t>(picture.width) || expected.height != static_cast<uint32_t>(picture.height))
    return ::testing::AssertionFailure() << name << ": size " << picture.width << " x " << picture.height
                                         << ", golden " << expected.width << " x " << expected.height;
  size_t bad = 0;
  int worst = 0, worstX = 0, worstY = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      int d = 0;
      for (int c = 0; c < 4; ++c) {
        const size_t i = (static_cast<size_t>(y) * picture.width + x) * 4 + c;
        // A pixel is judged by its worst channel, alpha included, and so counts once at most. A
        // difference equal to the tolerance still passes.
        d = std::max(d, std::abs(static_cast<int>(picture.rgba[i]) - static_cast<int>(expected.rgba[i])));
      }
      if (d > tolerance) ++bad;
      if (d > worst) worst = d, worstX = x, worstY = y;
    }
  }
  // outliers is a fraction of the picture, rounded down to whole pixels: 0.001 of 960 by 544
  // allows 522.
  const auto allowed = static_cast<size_t>(outliers * picture.width * picture.height);
  if (bad > allowed) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance
                                         << " (worst " << worst << " at " << worstX << ", " << worstY << "); this run's is "
                                         << actual;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace efftest
