// Drawing into the game-data block's interface surface on the headless GL context: what is drawn
// between Begin and End lands in the 2048 by 2048 surface with y upwards, and End gives the screen
// back (target, viewport, projection, output mask); a frame whose picture is skipped still fills
// the surface; the refusals without a block, a surface or a begun draw.

#include <gtest/gtest.h>

#include <cstring>

#include "FakeDbFiles.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbCoreServices.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimInternal.h"
#include "graphics/texture/TexturePool.h"
#include "platform/gpu/GlFrameGate.h"
#include "../graphics/prim/PrimFixture.h"
#include "runtime/memory/MlMemory.h"

namespace {

class DbUiSurface : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
  }
  void TearDown() override {
    dbCoreDestroy();
    files_.completeAll();
    mlMemory::Release();
    PrimTest::TearDown();
  }
  static void screenProjection(float out[16]) {
    primSetViewport(0, 0, primGetScreenWidth(), primGetScreenHeight());
    primSetScreenOrtho();
    primGetMvpMatrix(out, 16 * sizeof(float));
  }

  qvtest::FakeDbFiles files_;
};

TEST_F(DbUiSurface, DrawsLandInTheSurfaceAndEndGivesTheScreenBack) {
  ASSERT_TRUE(dbCoreCreate());
  TextureRecord* surface = dbGetUiSurface();
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(surface->surface, nullptr);
  EXPECT_EQ(dbGetUiSurfaceWidth(), 2048);
  EXPECT_EQ(dbGetUiSurfaceHeight(), 2048);
  EXPECT_EQ(gptGetWidth(surface), dbGetUiSurfaceWidth());
  float screen[16];
  screenProjection(screen);

  grSetCoordScaling(0);  // as the window pass draws
  const int32_t depth = gptGetRenderTargetDepth();
  ASSERT_TRUE(dbBeginUiSurfaceDraw());
  EXPECT_EQ(gptGetRenderTargetDepth(), depth + 1);
  primSetDrawMode(0);
  const float red[4] = {1, 0, 0, 1};
  // Y upwards: this quad covers the bottom-left corner of the surface. A strip's count is its triangles.
  const auto quad = primtest::quad(0, 0, 256, 128, red);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, quad.data(), 2, nullptr));
  primSetOutputMask(2);
  ASSERT_TRUE(dbEndUiSurfaceDraw());
  EXPECT_EQ(gptGetRenderTargetDepth(), depth);
  EXPECT_EQ(primContext()->outputMask, 0) << "all channels again";
  float after[16];
  ASSERT_TRUE(primGetMvpMatrix(after, sizeof after));
  EXPECT_EQ(std::memcmp(after, screen, sizeof after), 0) << "the screen's projection again";
  EXPECT_EQ(primContext()->viewportWidth, static_cast<uint32_t>(primGetScreenWidth()));

  const LibWinTexture* pixels = surface->surface->GetTexture(0)->texture;
  EXPECT_TRUE(gputest::near(devicetest::texel(pixels, 100, 60), gputest::Rgba{255, 0, 0, 255}))
      << devicetest::texel(pixels, 100, 60);
  EXPECT_FALSE(gputest::near(devicetest::texel(pixels, 100, 1000), gputest::Rgba{255, 0, 0, 255}))
      << "drawn only where the quad lies";

  EXPECT_FALSE(dbEndUiSurfaceDraw()) << "no draw is begun";
  EXPECT_EQ(gptGetRenderTargetDepth(), depth);
}

// Its owners draw a cell once and keep it: a frame that sends no draw to the driver (a run that
// pictures only its shots) must not leave the cell blank for the frames that are drawn later.
TEST_F(DbUiSurface, AFrameThatIsNotDrawnStillFillsTheSurfaceAndKeepsItsGateClosed) {
  ASSERT_TRUE(dbCoreCreate());
  TextureRecord* surface = dbGetUiSurface();
  ASSERT_NE(surface, nullptr);
  grSetCoordScaling(0);
  platform::gpu::GlFrameGate::closed = true;
  ASSERT_TRUE(dbBeginUiSurfaceDraw());
  ASSERT_TRUE(dbBeginUiSurfaceDraw()) << "nested";
  primSetDrawMode(0);
  const float green[4] = {0, 1, 0, 1};
  const auto quad = primtest::quad(512, 0, 256, 128, green);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, quad.data(), 2, nullptr));
  ASSERT_TRUE(dbEndUiSurfaceDraw());
  EXPECT_FALSE(platform::gpu::GlFrameGate::closed) << "open until the outermost draw ends";
  ASSERT_TRUE(dbEndUiSurfaceDraw());
  EXPECT_TRUE(platform::gpu::GlFrameGate::closed) << "the rest of the frame stays undrawn";
  platform::gpu::GlFrameGate::closed = false;

  const LibWinTexture* pixels = surface->surface->GetTexture(0)->texture;
  EXPECT_TRUE(gputest::near(devicetest::texel(pixels, 600, 60), gputest::Rgba{0, 255, 0, 255}))
      << devicetest::texel(pixels, 600, 60);

  // A refused begin leaves the gate as it found it.
  qvtest::FakeDbTextures textures;
  dbCoreDestroy();
  ASSERT_TRUE(dbCoreCreate());
  platform::gpu::GlFrameGate::closed = true;
  EXPECT_FALSE(dbBeginUiSurfaceDraw());
  EXPECT_TRUE(platform::gpu::GlFrameGate::closed);
  platform::gpu::GlFrameGate::closed = false;
  dbCoreDestroy();
}

TEST_F(DbUiSurface, BeginIsRefusedWithoutABlockOrAUsableSurface) {
  EXPECT_FALSE(dbBeginUiSurfaceDraw()) << "no block";
  EXPECT_FALSE(dbEndUiSurfaceDraw());
  {
    // A block made without its surface.
    DbCoreTextures noSurface = dbCoreTextures();
    noSurface.createUiSurface = [](const char*, int32_t, int32_t) -> TextureRecord* { return nullptr; };
    dbSetCoreTextures(&noSurface);
    ASSERT_TRUE(dbCoreCreate());
    EXPECT_EQ(dbGetUiSurface(), nullptr);
    EXPECT_FALSE(dbBeginUiSurfaceDraw());
    dbCoreDestroy();
    dbSetCoreTextures(nullptr);
  }
  {
    // A surface record the texture pool cannot bind.
    qvtest::FakeDbTextures textures;
    ASSERT_TRUE(dbCoreCreate());
    ASSERT_NE(dbGetUiSurface(), nullptr);
    const int32_t depth = gptGetRenderTargetDepth();
    qvtest::LogCapture log;
    EXPECT_FALSE(dbBeginUiSurfaceDraw());
    EXPECT_TRUE(log.contains("cannot be made the render target"));
    EXPECT_EQ(gptGetRenderTargetDepth(), depth);
    EXPECT_FALSE(dbEndUiSurfaceDraw()) << "nothing to end";
    dbCoreDestroy();
  }
}

}  // namespace
