// The graphics device and its function interface on the headless Mesa context: the back buffer,
// viewport conversion, clears, scene surfaces and presentation, stored values.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

#include "DeviceFixture.h"
#include "LogCapture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "platform/gpu/GlFramebuffer.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/Surface.h"

namespace {

using devicetest::coveredWith;
using devicetest::DeviceTest;
using devicetest::Rgba;

const float kRed[4] = {1, 0, 0, 1};
const float kGreen[4] = {0, 1, 0, 1};
const float kBlue[4] = {0, 0, 1, 1};

std::vector<float> viewportTransform() {
  const LibWinContext* c = grGetContext();
  return {c->viewportXOffset, c->viewportXScale, c->viewportYOffset, c->viewportYScale};
}

std::vector<GLint> glViewportNow() {
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

const LibWinTexture* backBufferTexture() { return grGetBackBufferSurface()->texture.texture; }

TEST_F(DeviceTest, RowPitchFollowsTheBackBufferWidth) {
  const struct { int32_t width, pitch; } cases[] = {{960, 1024}, {1920, 1920}, {1000, 1024}, {1280, 1280}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    ASSERT_EQ(grInit(c.width, 544, 1280, 720, 0, 5), 0);
    EXPECT_EQ(grGetDevice()->GetPitch(), c.pitch);
    EXPECT_EQ(grGetDevice()->GetBackWidth(), static_cast<uint32_t>(c.width));
    grTerm();
  }
}

TEST_F(DeviceTest, DisplayViewportsCoverTheBackBufferAndTheSceneSurface) {
  ASSERT_TRUE(start());
  // Back buffer: the display space becomes the 960 by 544 screen, which the GPU layer draws over the
  // whole 1920 by 1088 buffer.
  grBindBackBuffer(1280, 720);
  grSetViewport(0, 0, 1280, 720);
  EXPECT_EQ(viewportTransform(), (std::vector<float>{480, 480, 272, -272}));
  grClear(1);
  EXPECT_EQ(glViewportNow(), (std::vector<GLint>{0, 0, 1920, 1088}));
  // Without scaling the rectangle is taken as it is.
  grSetCoordScaling(0);
  grSetViewport(10, 20, 100, 50);
  EXPECT_EQ(viewportTransform(), (std::vector<float>{60, 50, 45, -25}));

  // The 1920 by 1088 scene surface: the display space becomes its own size.
  grBeginSceneSurface(0);
  EXPECT_EQ(grGetCoordScaling(), 1);
  EXPECT_EQ(viewportTransform(), (std::vector<float>{960, 960, 544, -544}));
  grClear(1);
  EXPECT_EQ(glViewportNow(), (std::vector<GLint>{0, 0, 1920, 1088}));
  grEndScene();
}

TEST_F(DeviceTest, ClearsCoverTheWholeTargetWithTheClearColour) {
  ASSERT_TRUE(start());
  devicetest::fillBackBuffer(kRed);
  EXPECT_TRUE(coveredWith(backBufferTexture(), {255, 0, 0, 255}));

  // A cleared 1920 by 1088 scene surface reads back the clear colour everywhere.
  grSetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  grBeginSceneSurface(1);
  grEndScene();
  EXPECT_TRUE(coveredWith(grGetSceneTexture()->texture, {64, 128, 191, 255}));
  float color[4];
  grGetClearColor(color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));

  // Colour left alone: only depth and stencil are cleared.
  grSetClearColor(1, 1, 1, 1);
  grBindSceneSurface();
  grClearEx(0, 1);
  grEndScene();
  EXPECT_TRUE(coveredWith(grGetSceneTexture()->texture, {64, 128, 191, 255}));
}

// A clear of colour, depth and stencil goes through the driver's clear (many times cheaper on a software
// driver); a colour-only clear still draws the clear triangle. Both must leave the same pixels, inside
// the viewport only, whatever the colour's rounding.
TEST_F(DeviceTest, TheDriversClearFillsWhatTheClearTriangleFills) {
  ASSERT_TRUE(start());
  const struct {
    float color[4];
    bool wholeTarget;
  } cases[] = {{{0.3f, 1.0f / 3.0f, 0.5f, 0.0f}, true},
               {{0.7f, 0.2f, 0.999f, 0.5f}, true},
               {{0.002f, 0.998f, 0.50196f, 0.25f}, true},
               {{0.1f, 0.6f, 0.45f, 1.0f}, false}};
  auto cleared = [](const float color[4], bool wholeTarget, bool depthStencil) {
    devicetest::fillSurface(*grGetSceneSurface(), kBlue);
    grBindSceneSurface();
    if (!wholeTarget) {
      grSetCoordScaling(0);
      grSetViewport(101, 37, 640, 203);
    }
    grSetClearColor(color[0], color[1], color[2], color[3]);
    grClearEx(1, depthStencil ? 1 : 0);
    grEndScene();
    grSetCoordScaling(1);
    return gputest::readTexture(grGetSceneTexture()->texture);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color[0]);
    const std::vector<uint8_t> byDriver = cleared(c.color, c.wholeTarget, true);
    const std::vector<uint8_t> byTriangle = cleared(c.color, c.wholeTarget, false);
    ASSERT_EQ(byDriver.size(), byTriangle.size());
    size_t differing = 0;
    for (size_t i = 0; i < byDriver.size(); ++i) differing += byDriver[i] != byTriangle[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    if (!c.wholeTarget) {
      const LibWinTexture* t = grGetSceneTexture()->texture;
      EXPECT_EQ(devicetest::texel(t, 5, 5), (Rgba{0, 0, 255, 255})) << "outside the viewport";
    }
  }

  // Depth and stencil: the far plane and the stencil reference everywhere, after a clear to the middle
  // depth (which the triangle draws) left something else.
  CPSGLGraphics* device = grGetDevice();
  device->SetClearDepth(0.0f);
  grClearStencil(9);
  grBindSceneSurface();
  grClearEx(1, 1);
  device->SetClearDepth(1.0f);
  grClearStencil(3);
  grClearEx(1, 1);
  float depth = 0.0f;
  GLint stencil = 0;
  glReadPixels(700, 500, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  glReadPixels(700, 500, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  grEndScene();
  EXPECT_EQ(depth, 1.0f);
  EXPECT_EQ(stencil, 3);
}

TEST_F(DeviceTest, FillAlphaMakesTheTargetOpaqueAndKeepsItsColour) {
  ASSERT_TRUE(start());
  devicetest::fillSurface(*grGetSceneSurface(), std::vector<float>{0.0f, 1.0f, 0.0f, 0.0f}.data());
  grBindSceneSurface();
  grDrawFullscreenFill(0);
  grEndScene();
  EXPECT_TRUE(coveredWith(grGetSceneTexture()->texture, {0, 255, 0, 255}));
}

// The opaque presentation stands in for the fill: a scene left with alpha 0 reaches the back buffer
// opaque with its colour, and so does a hold taken after it when presented again, while a plain
// presentation and the hold taken after that keep the scene's alpha.
TEST_F(DeviceTest, AnOpaquePresentationAndItsHoldWriteAlphaOne) {
  ASSERT_TRUE(start());
  // Points inside the presented area, whose corner the viewport puts at the back buffer's origin.
  auto shows = [](Rgba want) {
    glFinish();
    for (const auto& p : {std::pair{5, 5}, std::pair{600, 400}})
      if (devicetest::texel(backBufferTexture(), p.first, p.second) != want)
        return ::testing::AssertionFailure() << "pixel (" << p.first << ", " << p.second << ")";
    return ::testing::AssertionSuccess();
  };
  auto bindBack = [] {
    grBindBackBuffer(960, 544);
    grSetCoordScaling(0);
    grSetViewport(0, 0, 960, 544);
  };
  const struct {
    bool opaque;
    Rgba want;
  } cases[] = {{true, {0, 255, 0, 255}}, {false, {0, 255, 0, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opaque);
    grSetClearColor(0.0f, 1.0f, 0.0f, 0.0f);
    grBeginSceneSurface(1);
    devicetest::fillBackBuffer(kRed);
    bindBack();
    if (c.opaque)
      grPresentSceneOpaque();
    else
      grPresentScene(0);
    grEndScene();
    EXPECT_TRUE(shows(c.want)) << "presented";
    grHoldSceneSurface();
    devicetest::fillBackBuffer(kRed);
    bindBack();
    ASSERT_TRUE(grPresentHeldScene(0));
    grEndScene();
    EXPECT_TRUE(shows(c.want)) << "held";
    grDropHeldSceneSurface();
    grSetCoordScaling(1);
  }
}

// The window keeps what was presented, so every frame draws into the one back buffer: there is no
// second screen-sized buffer to hold in memory.
TEST_F(DeviceTest, EveryFrameDrawsIntoTheOneBackBuffer) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  const LibWinTexture* first = backBufferTexture();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    devicetest::fillBackBuffer(i % 2 == 0 ? kRed : kGreen);
    grFrameEnd();
    EXPECT_EQ(backBufferTexture(), first);
    EXPECT_EQ(device->GetBackBufferIndex(), 0);
  }
}

TEST_F(DeviceTest, FrameEndPresentsTheBackBufferIntoTheWindow) {
  static float sSize[2] = {64, 48};
  LibWinHost host;
  host.clientWidth = [] { return sSize[0]; };
  host.clientHeight = [] { return sSize[1]; };
  libWinSetHost(host);
  ASSERT_TRUE(start());
  auto windowShows = [](Rgba want) {
    platform::gpu::glBindWindowFramebuffer();
    EXPECT_EQ(gputest::readPixel(0, 0), want);
    EXPECT_EQ(gputest::readPixel(63, 47), want);
  };
  devicetest::fillBackBuffer(kBlue);
  grFrameEnd();
  windowShows({0, 0, 255, 255});
  // Between frames the back buffer still holds the finished picture: an exposure shows it again.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  libWinRedrawBackTexture();
  windowShows({0, 0, 255, 255});
  // The next frame draws over it and presents its own picture.
  devicetest::fillBackBuffer(kRed);
  grFrameEnd();
  windowShows({255, 0, 0, 255});
}

TEST_F(DeviceTest, PresentSceneCopiesTheSceneIntoTheBoundTarget) {
  ASSERT_TRUE(start());
  const GrBuiltinProgramSet& programs = grGetDevice()->GetBuiltinPrograms();
  EXPECT_EQ(programs.copy.vertex, nullptr) << "the plain copy is made at its first pass";
  for (uint8_t plain : {0, 1}) {
    SCOPED_TRACE(plain);
    devicetest::fillSurface(*grGetSceneSurface(), kGreen);
    devicetest::fillBackBuffer(kRed);
    grBindBackBuffer(960, 544);
    grSetCoordScaling(0);
    grSetViewport(0, 0, 960, 544);
    grPresentScene(plain);
    grEndScene();
    EXPECT_TRUE(coveredWith(backBufferTexture(), {0, 255, 0, 255}));
  }
  // The anti-aliased copy steps one texel of the source.
  EXPECT_FLOAT_EQ(devicetest::uniformValue(programs.antiAlias.texcoordOffset, 0), 1.0f / 1920.0f);
  EXPECT_FLOAT_EQ(devicetest::uniformValue(programs.antiAlias.texcoordOffset, 1), 1.0f / 1088.0f);
}

// The shadow surface holds no storage in the driver until a frame draws into it, and everything goes
// with the device.
TEST_F(DeviceTest, SurfacesGetStorageWhenFirstDrawnInto) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  CSurface* shadow = device->GetShadowSurface();
  ASSERT_NE(shadow, nullptr);
  std::vector<GLuint> names;
  for (int32_t n = 0; n < shadow->GetCount(); ++n) {
    ASSERT_NE(shadow->GetTexture(n)->texture, nullptr);
    EXPECT_FALSE(libWinTextureHasStorage(shadow->GetTexture(n)->texture));
    names.push_back(shadow->GetTexture(n)->texture->glName);
  }
  devicetest::fillBackBuffer(kBlue);
  grFrameEnd();
  names.push_back(backBufferTexture()->glName);
  EXPECT_TRUE(libWinTextureHasStorage(backBufferTexture()));
  grTerm();
  for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST_F(DeviceTest, TheAlternateSurfaceIsMadeOnFirstUse) {
  ASSERT_TRUE(start());
  const int64_t before = grGetSurfaceMemory();
  CSurface* alt = grGetAltSceneSurface();
  ASSERT_NE(alt, nullptr);
  EXPECT_EQ(alt->GetWidth(), 3840);
  // Its colour buffer and depth buffer (3840 x 2176, four bytes a pixel each) come only now.
  EXPECT_EQ(grGetSurfaceMemory() - before, int64_t{2} * 3840 * 2176 * 4);
  EXPECT_EQ(grGetAltSceneSurface(), alt);
  EXPECT_EQ(grGetSurfaceMemory() - before, int64_t{2} * 3840 * 2176 * 4);
}

TEST_F(DeviceTest, TheAlternateSurfaceIsUsedUntilTheFrameEnds) {
  ASSERT_TRUE(start());
  const GrBuiltinProgramSet& programs = grGetDevice()->GetBuiltinPrograms();
  grSetUseAltSceneSurface(1);
  grBeginSceneSurface(1);
  EXPECT_TRUE(grGetSceneSurfaceFlag());
  EXPECT_EQ(grGetCurrentSurface(), grGetAltSceneSurface());
  EXPECT_EQ(grGetAltSceneSurface()->GetWidth(), 3840);
  EXPECT_EQ(grGetAltSceneSurface()->GetHeight(), 2176);
  // With coordinate scaling the display space covers the whole double-size surface.
  EXPECT_EQ(viewportTransform(), (std::vector<float>{1920, 1920, 1088, -1088}));
  grBindBackBuffer(960, 544);
  grPresentScene(0);
  EXPECT_FLOAT_EQ(devicetest::uniformValue(programs.antiAlias.texcoordOffset, 0), 1.0f / 3840.0f);
  EXPECT_FLOAT_EQ(devicetest::uniformValue(programs.antiAlias.texcoordOffset, 1), 1.0f / 2176.0f);
  grEndScene();
  grFrameEnd();
  EXPECT_FALSE(grGetSceneSurfaceFlag());
}

TEST_F(DeviceTest, BackBufferCopyFillsTheSceneSurface) {
  ASSERT_TRUE(start());
  devicetest::fillSurface(*grGetSceneSurface(), kRed);
  devicetest::fillBackBuffer(kBlue);
  grDrawBackBufferCopy();
  grEndScene();
  EXPECT_TRUE(coveredWith(grGetSceneTexture()->texture, {0, 0, 255, 255}));
}

// A held scene keeps its picture: the next scene and back-buffer copies go to a second surface (made
// when first needed), and a draw that would go over the held picture lets it go.
TEST_F(DeviceTest, AHeldSceneKeepsItsPictureUntilSomethingDrawsOverIt) {
  ASSERT_TRUE(start());
  auto presentHeld = [] {
    grBindBackBuffer(960, 544);
    grSetCoordScaling(0);
    grSetViewport(0, 0, 960, 544);
    const bool drawn = grPresentHeldScene(0);
    grEndScene();
    glFinish();  // a texture read does not wait for the passes drawing into it
    return drawn;
  };
  EXPECT_FALSE(presentHeld()) << "nothing held";
  CSurface* first = grGetSceneSurface();
  devicetest::fillSurface(*first, kGreen);
  grHoldSceneSurface();
  const int64_t before = grGetSurfaceMemory();
  grSetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  grBeginSceneSurface(1);
  grEndScene();
  glFinish();
  CSurface* second = grGetSceneSurface();
  EXPECT_NE(second, first);
  EXPECT_EQ(grGetSurfaceMemory() - before, int64_t{2} * 1920 * 1088 * 4) << "a twin of the scene surface";
  // A held picture is only read: the twin draws with the first surface's depth buffer, not one more.
  ASSERT_NE(first->GetRenderTarget()->depthStencil, 0u);
  EXPECT_EQ(second->GetRenderTarget()->depthStencil, first->GetRenderTarget()->depthStencil);
  EXPECT_TRUE(coveredWith(second->GetTexture(0)->texture, {255, 0, 0, 255}));
  ASSERT_TRUE(presentHeld());
  EXPECT_TRUE(coveredWith(backBufferTexture(), {0, 255, 0, 255}));

  // Holding the second, a back-buffer copy lands in the first.
  grHoldSceneSurface();
  devicetest::fillBackBuffer(kBlue);
  grDrawBackBufferCopy();
  grEndScene();
  glFinish();
  EXPECT_EQ(grGetSceneSurface(), first);
  EXPECT_TRUE(coveredWith(first->GetTexture(0)->texture, {0, 0, 255, 255}));
  ASSERT_TRUE(presentHeld());
  EXPECT_TRUE(coveredWith(backBufferTexture(), {255, 0, 0, 255}));

  // Drawing on over the held scene, by a scene begun without a clear or a bind of it, lets it go.
  for (const bool begin : {true, false}) {
    grHoldSceneSurface();
    if (begin)
      grBeginSceneSurface(0);
    else
      grBindSceneSurface();
    grEndScene();
    EXPECT_FALSE(presentHeld()) << begin;
    EXPECT_EQ(grGetSceneSurface(), first);
  }
}

TEST_F(DeviceTest, ReleasingTheBoundSurfaceLeavesTheBackBufferAsTarget) {
  ASSERT_TRUE(start());
  grBindBackBuffer(960, 544);
  const LibWinRenderTarget* backTarget = grGetCurrentRenderTarget();
  grEndScene();
  {
    CSurface surface;
    ASSERT_TRUE(surface.Create(1, 1, 1, 0, 64, 64, 1));
    surface.Bind(0, false, 0);
    surface.Release();  // while its scene is open
  }
  // Neither the device nor the GPU layer keeps the freed target: the next clear and scene land on the
  // back buffer.
  EXPECT_EQ(grGetCurrentRenderTarget(), backTarget);
  EXPECT_EQ(grGetContext()->renderTarget, nullptr);
  grSetCoordScaling(0);
  grSetViewport(0, 0, 960, 544);
  grSetClearColor(0, 0, 1, 1);
  grClear(1);
  grBeginScene(2);
  grClear(1);
  grEndScene();
  EXPECT_TRUE(coveredWith(backBufferTexture(), {0, 0, 255, 255}));
}

TEST_F(DeviceTest, StoredValuesAndTheirLimits) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  EXPECT_EQ(grGetScreenWidth(), 1280);  // the display, not the back buffer
  EXPECT_EQ(grGetScreenHeight(), 720);

  grSetFrameRate(0.0f);
  EXPECT_FLOAT_EQ(grGetFrameRate(), 60.0f);
  grSetFrameRate(30.0f);
  EXPECT_FLOAT_EQ(grGetFrameRate(), 30.0f);

  grSetRenderFlags(0x300);
  EXPECT_EQ(grGetRenderFlags(), 0x100u);
  grSetRenderFlags(0x13);  // as grSetupRenderer leaves them
  EXPECT_EQ(grGetFlagBit1(), 1u);

  grSetSwapInterval(0);
  EXPECT_EQ(grGetSwapInterval(), 1);
  grSetSwapInterval(3);
  EXPECT_EQ(grGetSwapInterval(), 3);
  grFrameEnd();
  EXPECT_EQ(grGetSwapInterval(), 1);

  grSetResolutionScale(0.1f, 5.0f);
  EXPECT_FLOAT_EQ(device->GetResolutionScaleX(), 0.5f);
  EXPECT_FLOAT_EQ(device->GetResolutionScaleY(), 2.0f);

  // grSetupRenderer left the depth range at 1..100 and the focus at 4.
  EXPECT_FLOAT_EQ(device->GetDofFocus(), 4.0f);
  grSetDofFocus(0.5f);
  EXPECT_FLOAT_EQ(device->GetDofFocus(), 1.0f);
  EXPECT_FLOAT_EQ(device->GetDofDriver().GetFocus(), 1.0f);
  EXPECT_FLOAT_EQ(device->GetDofDriver().GetFarDepth(), 100.0f);

  EXPECT_FALSE(grBeginShadowPass());
  EXPECT_FALSE(grBeginShadowPass());  // already open: still false
  grEndShadowPass();
}

TEST_F(DeviceTest, WithoutAGpuContextInitialisationFails) {
  qvtest::LogCapture log;
  libWinCgRelease();
  EXPECT_EQ(grInit(1920, 1088, 1280, 720, 0, 5), -1);
  EXPECT_TRUE(log.contains("device: the GPU layer has no context", qv::LogLevel::Error));
  EXPECT_EQ(grPeekDevice(), nullptr);
  EXPECT_EQ(grSetupRenderer(nullptr, 0, 0), -1);
  // Every function is safe without a device.
  grFrameEnd();
  grClear(3);
  EXPECT_EQ(grGetSceneTexture(), nullptr);
  EXPECT_EQ(grGetShadowMapWidth(), 0.0f);
  ASSERT_TRUE(libWinCgInit());
}

}  // namespace
