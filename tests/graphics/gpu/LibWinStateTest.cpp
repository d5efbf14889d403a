// Depth, stencil and cull codes, the viewport mapping of draws, primitives and presentation.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "GpuTestWindow.h"
#include "LogCapture.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "platform/display/GlFrame.h"
#include "platform/gpu/GlFramebuffer.h"
#include "graphics/gpu/LibWinTexture.h"

namespace {

using gputest::GpuTest;
using gputest::Rgba;
using gputest::Target;

GLint integer(GLenum name) {
  GLint v = 0;
  glGetIntegerv(name, &v);
  return v;
}

// The clear programs with one vertex input (two floats) and the "Color" uniform.
struct ClearPrograms {
  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragment = nullptr;

  ClearPrograms() {
    LibWinProgram* vp = libWinCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main");
    LibWinProgram* fp = libWinCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main");
    LibWinProgramId* vid = nullptr;
    LibWinProgramId* fid = nullptr;
    libWinRegisterProgram(nullptr, vp, &vid);
    libWinRegisterProgram(nullptr, fp, &fid);
    LibWinVertexAttribute position{0, 0, 9, 2, 0, 0};
    const LibWinVertexStream stream{8, 0};
    libWinCreateVertexProgram(nullptr, vid, &position, 1, &stream, 1, &vertex);
    libWinCreateFragmentProgram(nullptr, fid, 0, 0, nullptr, vp, &fragment);
  }

  void set(LibWinContext* ctx, const float color[4]) {
    libWinSetVertexProgram(ctx, vertex);
    libWinSetFragmentProgram(ctx, fragment);
    libWinSetUniformData(nullptr, libWinProgramFindParameter(fragment->program, "Color"), 0, 4, color);
    const float depth = 0.0f;
    libWinSetUniformData(nullptr, libWinProgramFindParameter(vertex->program, "Depth"), 0, 1, &depth);
  }
};

const float kLibWinStateWhite[4] = {1, 1, 1, 1};
const float kBigTriangle[6] = {-1, -1, 3, -1, -1, 3};
const uint16_t kTriangle[3] = {0, 1, 2};

TEST(LibWinViewport, TransformsMapOntoTheTargetRectangle) {
  struct Case {
    float xOffset, xScale, yOffset, yScale;
    int32_t want[4];
  };
  const Case cases[] = {
      {480, 480, 272, -272, {0, 0, 1920, 1088}},     // the logical screen: the whole back buffer
      {640, 640, 360, -360, {0, -352, 2560, 1440}},  // the design space: scaled and moved down
      {512, 512, 512, -512, {0, 0, 1024, 1024}},     // other widths keep their size
      {150.5f, 50.25f, 100, -40, {100, 60, 100, 80}},
  };
  for (const Case& c : cases) {
    int32_t r[4];
    libWinViewportRect(c.xOffset, c.xScale, c.yOffset, c.yScale, 2.0f, r);
    EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(c.want, c.want + 4)) << c.xOffset;
  }
}

using States = GpuTest;

TEST_F(States, DepthCodesSetTheCompareAndTheBackAlwaysTurnsTestingOff) {
  LibWinContext* ctx = context();
  const GLenum compares[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  for (uint32_t i = 0; i < 8; ++i) {
    libWinSetFrontDepthFunc(ctx, i * 0x400000);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(static_cast<GLenum>(integer(GL_DEPTH_FUNC)), compares[i]);
  }
  libWinSetBackDepthFunc(ctx, kLibWinDepthAlways);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_ALWAYS);
  libWinSetBackDepthFunc(ctx, kLibWinDepthLess);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  libWinSetFrontDepthFunc(ctx, 0x200000);  // unlisted: nothing changes
  EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LESS);

  libWinSetBackDepthWriteEnable(ctx, kLibWinDepthWriteDisabled);
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
  libWinSetFrontDepthWriteEnable(ctx, 0x5);  // unlisted: nothing changes
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_FALSE);
  libWinSetFrontDepthWriteEnable(ctx, kLibWinDepthWriteEnabled);
  EXPECT_EQ(integer(GL_DEPTH_WRITEMASK), GL_TRUE);
}

TEST_F(States, StencilUsesTheSharedReferenceAsValueAndReadMask) {
  LibWinContext* ctx = context();
  Target target(ctx, 4, 4, {0, 0, 0, 255});  // GL reports the reference within the target's stencil bits
  libWinSetFrontStencilRef(ctx, 0x1A5);      // one byte is kept
  libWinSetBackStencilFunc(ctx, 0x4000000, 1, 6, 2, 0xFF, 0xFF);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  libWinPrepareDepthDraw(ctx);  // as a draw with the stencil test on: the target gets its stencil bits
  EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(integer(GL_STENCIL_REF), 0xA5);
  EXPECT_EQ(integer(GL_STENCIL_VALUE_MASK), 0xA5);
  EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_ZERO);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR_WRAP);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_REPLACE);
  // An unlisted compare keeps the function; unlisted operations keep.
  libWinSetFrontStencilFunc(ctx, 0x1000000, 9, 0, 7, 0, 0);
  EXPECT_EQ(integer(GL_STENCIL_FUNC), GL_EQUAL);
  EXPECT_EQ(integer(GL_STENCIL_FAIL), GL_KEEP);
  EXPECT_EQ(integer(GL_STENCIL_PASS_DEPTH_PASS), GL_DECR_WRAP);
}

TEST_F(States, CullCodesAndTheirCallerError) {
  qvtest::LogCapture log;
  LibWinContext* ctx = context();
  libWinSetCullMode(ctx, 2);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
  libWinSetCullMode(ctx, 3);
  EXPECT_TRUE(log.contains("gpu caller error: cull mode 3", qv::LogLevel::Error));
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_FRONT);
  libWinSetCullMode(ctx, 1);
  EXPECT_EQ(integer(GL_CULL_FACE_MODE), GL_BACK);
  libWinSetCullMode(ctx, 0);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

using Drawing = GpuTest;

TEST_F(Drawing, TheLogicalScreenViewportCoversA1920By1088Target) {
  LibWinContext* ctx = context();
  ClearPrograms clear;
  Target target(ctx, 1920, 1088, {0, 0, 0, 255});
  libWinSetViewport(ctx, 480, 480, 272, -272);
  clear.set(ctx, kLibWinStateWhite);
  libWinSetVertexStream(ctx, 0, kBigTriangle);
  libWinDrawIndexedEx(ctx, kLibWinPrimTriangles, kLibWinIndex16, kTriangle, 3);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 1920, 1088}));
  GLint scissor[4];
  glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(std::vector<GLint>(scissor, scissor + 4), (std::vector<GLint>{0, 0, 1920, 1088}));
  EXPECT_EQ(ctx->lastViewport[2], 1920.0f);
  EXPECT_EQ(target.pixel(0, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(target.pixel(1919, 1087), (Rgba{255, 255, 255, 255}));
}

// A kept clear is made, in its own rectangle, when its target is drawn into next, not by the draws
// into other targets; and before its texture is drawn from.
TEST_F(Drawing, AKeptClearLandsWhenItsTargetIsBoundNextOrItsTextureDrawn) {
  LibWinContext* ctx = context();
  ClearPrograms clear;
  clear.set(ctx, kLibWinStateWhite);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  const Rgba blue{0, 0, 255, 255};
  Target kept(ctx, 64, 48, blue);
  libWinSetViewport(ctx, 16, 16, 24, -24);  // the left half
  libWinDeferNextClear(true);
  EXPECT_TRUE(libWinClearViewport(ctx, red, true, 1.0f, true, 0));
  EXPECT_EQ(kept.pixel(8, 24), blue);
  {
    Target other(ctx, 64, 48, blue);
    EXPECT_TRUE(libWinClearViewport(ctx, green, true, 1.0f, true, 0));  // only the one clear was kept
    EXPECT_EQ(other.pixel(8, 24), (Rgba{0, 255, 0, 255}));
  }
  GLint before[4], after[4];
  glGetIntegerv(GL_SCISSOR_BOX, before);
  kept.bind();
  libWinApplyRenderTarget(ctx);  // as its next draw does
  EXPECT_EQ(kept.pixel(8, 24), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(kept.pixel(56, 24), blue);
  glGetIntegerv(GL_SCISSOR_BOX, after);
  EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(before, before + 4));

  libWinSetViewport(ctx, 32, 32, 24, -24);
  libWinDeferNextClear(true);
  libWinClearViewport(ctx, green, true, 1.0f, true, 0);
  libWinEndScene(ctx);
  libWinDrawBackTexture(kept.texture().texture, 32, 24, 64, 48, 64, 48, false);
  EXPECT_EQ(gputest::readPixel(8, 24), (Rgba{0, 255, 0, 255}));
}

// Until a draw tests depth or stencil, a target's depth/stencil buffer has no storage: whole clears
// of it are kept and land when that draw makes it. A clear of part of it makes it at once.
TEST_F(Drawing, DepthAndStencilClearedBeforeTheBufferExistsLandAtTheFirstDepthDraw) {
  LibWinContext* ctx = context();
  ClearPrograms clear;
  const float red[4] = {1, 0, 0, 1};
  const Rgba white{255, 255, 255, 255};
  Target target(ctx, 16, 16, {0, 0, 255, 255});
  clear.set(ctx, kLibWinStateWhite);
  libWinSetVertexStream(ctx, 0, kBigTriangle);
  EXPECT_TRUE(libWinClearViewport(ctx, red, true, 0.75f, true, 5));
  EXPECT_FALSE(libWinRenderTargetHasDepthStorage(target.target()));
  EXPECT_EQ(target.pixel(8, 8), (Rgba{255, 0, 0, 255}));
  // The triangle lies at depth 0.5: it passes only where the buffer holds 0.75 and the stencil 5.
  libWinSetFrontDepthFunc(ctx, kLibWinDepthLess);
  libWinSetFrontStencilRef(ctx, 5);
  libWinSetFrontStencilFunc(ctx, 0x4000000, 0, 0, 0, 0xFF, 0xFF);
  libWinDrawIndexedEx(ctx, kLibWinPrimTriangles, kLibWinIndex16, kTriangle, 3);
  EXPECT_TRUE(libWinRenderTargetHasDepthStorage(target.target()));
  EXPECT_EQ(target.pixel(8, 8), white);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

  // Draws testing neither leave the buffer without storage; a clear of its left half makes it.
  Target partly(ctx, 16, 16, {0, 0, 255, 255});
  libWinSetBackDepthFunc(ctx, kLibWinDepthAlways);
  glDisable(GL_STENCIL_TEST);
  libWinDrawIndexedEx(ctx, kLibWinPrimTriangles, kLibWinIndex16, kTriangle, 3);
  EXPECT_EQ(partly.pixel(8, 8), white);
  EXPECT_FALSE(libWinRenderTargetHasDepthStorage(partly.target()));
  libWinSetViewport(ctx, 4, 4, 8, -8);
  libWinClearViewport(ctx, red, true, 0.75f, false, 0);
  EXPECT_TRUE(libWinRenderTargetHasDepthStorage(partly.target()));
  float depth = 0.0f;
  glReadPixels(2, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 0.75f, 1e-3f);
  glReadPixels(12, 8, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_NEAR(depth, 1.0f, 1e-3f);  // the Target's own whole clear, made with the storage
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Drawing, PrimitiveCodesAndIndexFormats) {
  qvtest::LogCapture log;
  LibWinContext* ctx = context();
  ClearPrograms clear;
  {
    // Points: one index lights one pixel.
    Target target(ctx, 8, 8, {0, 0, 0, 255});
    clear.set(ctx, kLibWinStateWhite);
    const float point[2] = {0.0625f, 0.0625f};  // the centre of pixel (4, 4)
    libWinSetVertexStream(ctx, 0, point);
    const uint32_t index32 = 0;
    libWinDraw(ctx, kLibWinPrimPoints, kLibWinIndex32, &index32, 1);
    int lit = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) lit += target.pixel(x, y).r == 255 ? 1 : 0;
    }
    EXPECT_EQ(lit, 1);
  }
  {
    // An unknown primitive is a caller error drawn as triangles; an unknown index format as 16-bit.
    Target target(ctx, 8, 8, {0, 0, 0, 255});
    clear.set(ctx, kLibWinStateWhite);
    libWinSetVertexStream(ctx, 0, kBigTriangle);
    libWinDraw(ctx, 0x14000000, 0x2000000, kTriangle, 3);
    EXPECT_TRUE(log.contains("gpu caller error: primitive code 0x14000000", qv::LogLevel::Error));
    EXPECT_TRUE(log.contains("gpu caller error: index format 0x02000000", qv::LogLevel::Error));
    EXPECT_EQ(target.pixel(7, 7), (Rgba{255, 255, 255, 255}));
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(LibWinPresent, FullScreenFitsTheSixteenByNinePictureInsideTheDesktop) {
  struct Case {
    int32_t mode, desktopWidth, desktopHeight;
    LibWinPresentRect want;
  };
  const Case cases[] = {
      {1, 1920, 1200, {960, 600, 1920, 1080, 1920, 1200}},   // taller: bars above and below
      {2, 2560, 1080, {1280, 540, 1920, 1080, 2560, 1080}},  // wider: bars at the sides, not cropped
      {1, 1280, 720, {640, 360, 1280, 720, 1280, 720}},
      {0, 2560, 1080, {640, 360, 1280, 720, 1280, 720}},  // windowed: the client area
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktopWidth);
    const LibWinPresentRect r = libWinPresentRectFor(c.mode, c.desktopWidth, c.desktopHeight, 1280, 720);
    EXPECT_FLOAT_EQ(r.centerX, c.want.centerX);
    EXPECT_FLOAT_EQ(r.centerY, c.want.centerY);
    EXPECT_FLOAT_EQ(r.width, c.want.width);
    EXPECT_FLOAT_EQ(r.height, c.want.height);
    EXPECT_FLOAT_EQ(r.windowWidth, c.want.windowWidth);
    EXPECT_FLOAT_EQ(r.windowHeight, c.want.windowHeight);
  }
}

class Presentation : public GpuTest {
 protected:
  void SetUp() override {}  // each case opens its own window size
};

TEST_F(Presentation, TheSurfaceIsShownLetterboxedOrPillarboxedInFullScreen) {
  struct Case {
    int width, height;
    int barX, barY;          // a pixel in a bar
    int pictureX, pictureY;  // a pixel of the picture
  };
  const Case cases[] = {
      {64, 48, 32, 2, 32, 24},  // 4:3: a 64 x 36 picture, bars of 6 rows above and below
      {96, 36, 2, 18, 48, 18},  // wider than 16:9: a 64 x 36 picture, bars of 16 columns at the sides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    open(c.width, c.height);
    static int sWidth, sHeight;
    sWidth = c.width;
    sHeight = c.height;
    LibWinHost host;
    host.fullScreenMode = [] { return 1; };
    host.desktopSize = [](int32_t* w, int32_t* h) {
      *w = sWidth;
      *h = sHeight;
    };
    libWinSetHost(host);

    LibWinColorSurface surface;
    libWinColorSurfaceInit(&surface, 0x200000, 1, 0, 0, 4, 4, 4, nullptr);
    ASSERT_NE(surface.texture.texture, nullptr);
    auto* p = static_cast<uint8_t*>(libWinTextureLock(&surface.texture));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) {
      p[i * 4] = 255;
      p[i * 4 + 1] = 128;
      p[i * 4 + 2] = 0;
      p[i * 4 + 3] = 255;
    }
    libWinTextureUnlock(&surface.texture);
    libWinSetCullMode(context(), 1);  // what the frame leaves behind must not hide the picture

    platform::gpu::glBindWindowFramebuffer();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    libWinPresentColorSurface(&surface);
    EXPECT_TRUE(gputest::near(gputest::readPixel(c.pictureX, c.pictureY), {255, 128, 0, 255}));
    EXPECT_EQ(gputest::readPixel(c.barX, c.barY).r, 0);
    EXPECT_EQ(libWinGetScreenWidth(), static_cast<float>(c.width));

    // A repaint draws the same again.
    glClear(GL_COLOR_BUFFER_BIT);
    libWinRedrawBackTexture();
    EXPECT_TRUE(gputest::near(gputest::readPixel(c.pictureX, c.pictureY), {255, 128, 0, 255}));
    libWinReleaseTextureEntry(&surface.texture);
    close();
  }
}

// The frame's window clear is made with the present. A software driver finishes a pass into the
// window on its own when the pass's first work is a clear and the next draw samples the back buffer's
// target, so the picture comes first and the clear fills in around it.
TEST_F(Presentation, TheWindowClearComesAfterThePictureAndFillsOnlyWhatItLeaves) {
  struct Case {
    int width, height, fullScreenMode;
    int barX, barY;  // a pixel outside the picture, or -1
    int topRow;      // the picture's top row (from the bottom), or -1
    int splits;      // passes split by the present
  };
  const Case cases[] = {
      {64, 48, 0, -1, -1, 47, 0},  // windowed: the picture covers the window
      {64, 48, 1, 32, 2, 41, 0},   // 4:3 full screen: bars of 6 rows above and below
      {96, 36, 1, 2, 18, 35, 0},   // wider than 16:9: bars of 16 columns at the sides
      {65, 48, 0, -1, -1, -1, 1},  // an odd width puts the picture's edges through pixel centres: clear first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.fullScreenMode);
    open(c.width, c.height);
    static Case sCase;
    sCase = c;
    LibWinHost host;
    host.fullScreenMode = [] { return sCase.fullScreenMode; };
    host.desktopSize = [](int32_t* w, int32_t* h) {
      *w = sCase.width;
      *h = sCase.height;
    };
    host.clientWidth = [] { return static_cast<float>(sCase.width); };
    host.clientHeight = [] { return static_cast<float>(sCase.height); };
    libWinSetHost(host);
    {
      Target back(context(), 8, 8, {255, 128, 0, 255});  // drawn into as a target: a pass of its own
      LibWinColorSurface surface{};
      surface.texture = back.texture();
      platform::display::clearWindowLater(window_, 0.0f, 0.0f, 1.0f, 1.0f);
      const platform::gpu::GlCallCounts before = platform::gpu::glCalls();
      libWinPresentColorSurface(&surface);
      const platform::gpu::GlCallCounts& after = platform::gpu::glCalls();
      EXPECT_EQ(after.passSplits - before.passSplits, static_cast<uint64_t>(c.splits));
      EXPECT_GE(after.clears - before.clears, 1u);
      EXPECT_FALSE(platform::display::clearPendingWindow());  // made once
      // The picture keeps its edge rows; the clear colour shows beside it.
      EXPECT_TRUE(gputest::near(gputest::readPixel(c.width / 2, c.height / 2), {255, 128, 0, 255}));
      if (c.topRow >= 0) {
        // Filtered towards the texture's border there, but drawn, not cleared.
        const Rgba edge = gputest::readPixel(c.width / 2, c.topRow);
        EXPECT_GT(edge.r, 0) << edge;
        EXPECT_EQ(edge.b, 0) << edge;
      }
      if (c.barX >= 0) {
        EXPECT_EQ(gputest::readPixel(c.barX, c.barY), (Rgba{0, 0, 255, 255}));
      }
    }
    close();
  }
}

using NoOps = GpuTest;

TEST_F(NoOps, EntryPointsWithNothingToDoAnswerAsTheInterfaceExpects) {
  qvtest::LogCapture log;
  LibWinContextParams params{std::malloc(2048), 2048};
  LibWinContext* ctx = nullptr;
  EXPECT_EQ(libWinCreateContext(&params, &ctx), 0);
  EXPECT_EQ(ctx, context());
  EXPECT_EQ(params.hostMemory, nullptr);
  uint32_t size = 0;
  libWinGetRenderTargetMemSize(nullptr, &size);
  EXPECT_EQ(size, 1u);
  void* sync = &size;
  libWinCreateSyncObject(&sync);
  EXPECT_EQ(sync, nullptr);
  LibWinShaderPatcher* patcher = nullptr;
  libWinCreateShaderPatcher(nullptr, &patcher);
  ASSERT_NE(patcher, nullptr);
  EXPECT_EQ(patcher->last, nullptr);
  EXPECT_EQ(libWinTextureGetFormat(nullptr), 0u);
  libWinSetSlot(42, 31);
  EXPECT_EQ(libWinGetSlot(31), 42u);
  libWinSetSlot(1, 32);
  EXPECT_EQ(libWinGetSlot(32), 0u);
  EXPECT_EQ(log.count(qv::LogLevel::Error), 0u);
  LibWinDepthStencilSurface ds{};
  libWinDepthStencilSurfaceInit(&ds, 0x01266000, 0x00011000, 32, &size, &size);
  libWinUnmapVertexProgramMemory(nullptr);
  libWinUnsupported();
  EXPECT_EQ(log.count(qv::LogLevel::Error), 3u);
}

}  // namespace
