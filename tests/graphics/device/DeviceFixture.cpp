/*
 * Brings the graphics device up for tests and lets them fill targets and read the pixels back.
 * SetUp prepares only the GL context and graphics memory, so a test has to call start before it
 * uses the device. The fill helpers go through the device's own clear and restore the clear colour
 * afterwards, while the checks copy the whole texture back on each call.
 */
#include "DeviceFixture.h"

#include <GL/glew.h>

#include <vector>

#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "platform/gpu/ProgramRegistry.h"

namespace devicetest {

void DeviceTest::SetUp() {
  gputest::GpuTest::SetUp();
  grMemInit();
}

void DeviceTest::TearDown() {
  grTerm();
  // The flips let delayed frees from grTerm finish while the GL context still exists, so they must
  // come before the base's TearDown.
  grMemFrameFlip();
  grMemFrameFlip();
  gputest::GpuTest::TearDown();
}

bool DeviceTest::start(int32_t backWidth, int32_t backHeight) {
  // Both calls return 0 on success, and the renderer is not set up if grInit fails.
  return grInit(backWidth, backHeight, 1280, 720, 0, 5) == 0 && grSetupRenderer(nullptr, 768, 768) == 0;
}

Rgba texel(const LibWinTexture* texture, int x, int y) {
  const std::vector<uint8_t> pixels = gputest::readTexture(texture);
  // Pixels are four bytes each, row by row: in a texture 4 wide, (1, 2) starts at byte (2 * 4 + 1)
  // * 4 = 36. x and y must lie inside the texture.
  const size_t at = (static_cast<size_t>(y) * texture->width + static_cast<size_t>(x)) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

::testing::AssertionResult coveredWith(const LibWinTexture* texture, Rgba want, int tolerance) {
  if (texture == nullptr) return ::testing::AssertionFailure() << "no texture";
  const std::vector<uint8_t> pixels = gputest::readTexture(texture);
  const int w = static_cast<int>(texture->width), h = static_cast<int>(texture->height);
  // Only these five points are compared, so a wrong pixel elsewhere goes unnoticed.
  const int points[5][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};
  for (const auto& p : points) {
    const size_t at = (static_cast<size_t>(p[1]) * w + static_cast<size_t>(p[0])) * 4;
    const Rgba got{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    if (!gputest::near(got, want, tolerance)) {
      return ::testing::AssertionFailure() << "pixel (" << p[0] << ", " << p[1] << ") of " << w << " x " << h
                                           << " is " << got << ", not " << want;
    }
  }
  return ::testing::AssertionSuccess();
}

float uniformValue(const LibWinParameter* parameter, int n) {
  // A missing parameter gives a value no test expects, so the comparison fails instead of the read
  // crashing.
  if (parameter == nullptr || parameter->handle == nullptr) return -12345.0f;
  const platform::gpu::ProgramParameter* q = parameter->handle;
  // Sixteen floats hold up to a 4 by 4 matrix, so n must be 0 to 15.
  float values[16] = {};
  glGetUniformfv(platform::gpu::programGlName(q->program), q->location, values);
  return values[n];
}

void fillSurface(CSurface& surface, const float color[4]) {
  float previous[4];
  grGetClearColor(previous);
  surface.Bind(0, false, 0);
  grSetClearColor(color[0], color[1], color[2], color[3]);
  grClear(1);
  grEndScene();
  grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
}

void fillBackBuffer(const float color[4]) {
  float previous[4];
  grGetClearColor(previous);
  grBindBackBuffer(960, 544);
  grSetCoordScaling(0);
  grSetViewport(0, 0, 960, 544);
  grSetClearColor(color[0], color[1], color[2], color[3]);
  grClear(1);
  grEndScene();
  grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
}

}  // namespace devicetest
