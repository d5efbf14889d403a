// Render surfaces take their viewports in their own pixels: one 960 or 1280 wide is not scaled as if
// it were the back buffer.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "GpuTestWindow.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/Surface.h"

namespace {

using gputest::GpuTest;
using gputest::Rgba;

// The rectangle comes from offset and scale: 640 - 640 = 0 is the left edge and 2 * 640 = 1280 the
// width. The negative y scale gives the same positive height, 720. The factor of 2.0 applies only
// when the target is a screen, so 480/272 gives 960 x 544 for a surface but 1920 x 1088 for a back
// buffer.
TEST(LibWinViewport, PixelTargetsTakeTheRectangleAsItIs) {
  struct Case {
    float xOffset, xScale, yOffset, yScale;
    bool screen;
    int32_t want[4];
  };
  const Case cases[] = {
      {640, 640, 360, -360, false, {0, 0, 1280, 720}},
      {480, 480, 272, -272, false, {0, 0, 960, 544}},
      {480, 480, 272, -272, true, {0, 0, 1920, 1088}},  // a back buffer still scales
      {960, 960, 544, -544, false, {0, 0, 1920, 1088}},
  };
  for (const Case& c : cases) {
    int32_t r[4];
    libWinTargetViewportRect(c.xOffset, c.xScale, c.yOffset, c.yScale, 2.0f, c.screen, r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(c.want, c.want + 4))
        << c.xOffset << c.screen;
  }
}

using SurfaceViewports = GpuTest;

TEST_F(SurfaceViewports, SurfacesOfScreenWidthsAreDrawnInTheirOwnPixels) {
  // Needed before the binds below: Bind reaches the graphics context through the installed surface
  // device.
  gputest::installDirectDevice();
  grMemInit();
  LibWinProgram* vp = libWinCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main");
  LibWinProgram* fp = libWinCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main");
  LibWinProgramId* vid = nullptr;
  LibWinProgramId* fid = nullptr;
  libWinRegisterProgram(nullptr, vp, &vid);
  libWinRegisterProgram(nullptr, fp, &fid);
  LibWinVertexAttribute position{0, 0, 9, 2, 0, 0};
  // Eight bytes is one vertex of leftHalf, two floats; the two must change together.
  const LibWinVertexStream stream{8, 0};
  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragment = nullptr;
  libWinCreateVertexProgram(nullptr, vid, &position, 1, &stream, 1, &vertex);
  libWinCreateFragmentProgram(nullptr, fid, 0, 0, nullptr, vp, &fragment);
  // The left half of clip space.
  const float leftHalf[8] = {-1, -1, 0, -1, -1, 1, 0, 1};
  // Two triangles with the same winding that share the edge between vertices 1 and 2 and together
  // fill the rectangle.
  const uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
  const float white[4] = {1, 1, 1, 1};
  const float depth = 0.0f;

  for (const auto& size : {std::vector<int>{1280, 720}, std::vector<int>{960, 544}}) {
    SCOPED_TRACE(size[0]);
    const int w = size[0], h = size[1];
    CSurface surface;
    ASSERT_TRUE(surface.Create(1, 1, 1, 0, w, h, 1));
    // Binds and clears, so pixels the quad does not cover read back as zero in all four channels.
    surface.Bind(0, true, 1);
    LibWinContext* ctx = context();
    libWinSetVertexProgram(ctx, vertex);
    libWinSetFragmentProgram(ctx, fragment);
    // The fragment colour is white and the clear is zero, so one pixel tells whether the quad
    // reached it.
    libWinSetUniformData(nullptr, libWinProgramFindParameter(fp, "Color"), 0, 4, white);
    libWinSetUniformData(nullptr, libWinProgramFindParameter(vp, "Depth"), 0, 1, &depth);
    libWinSetVertexStream(ctx, 0, leftHalf);
    libWinDraw(ctx, kLibWinPrimTriangles, kLibWinIndex16, indices, 6);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, w, h}));
    // The quad's right edge lies at clip x = 0, which is pixel w / 2. For a width of 960, x = 478
    // must be white and x = 482 empty. A viewport doubled to 1920 would move that edge to 960 and
    // turn 482 white.
    EXPECT_EQ(gputest::readPixel(w / 2 - 2, h / 2), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(gputest::readPixel(w / 2 + 2, h / 2), (Rgba{0, 0, 0, 0}));
    // A pixel in the last row, a quarter of the way across, shows that the quad also spans the
    // full height.
    EXPECT_EQ(gputest::readPixel(w / 4, h - 1), (Rgba{255, 255, 255, 255}));
    libWinEndScene(ctx);
    surface.Release();
  }
  // The surfaces were released into the deferred queue; two flips let their blocks go before the
  // test ends.
  grMemFrameFlip();
  grMemFrameFlip();
}

}  // namespace
