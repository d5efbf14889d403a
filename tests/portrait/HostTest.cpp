// The host render layer on the headless GL context: mesh layouts, the portrait colour, draw modes and
// the viewport, and what the nine programs draw.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "../graphics/prim/PrimFixture.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "portrait/core/MpUtil.h"
#include "portrait/host/MpHost.h"
#include "runtime/memory/MlMemory.h"

namespace portraittest {
namespace {

// Fixture that gives each test a cleared and initialised host context on top of the PrimTest
// set-up. The order matters: the base comes first, then the memory heaps, then the host layer, and
// TearDown undoes them in reverse. HostDraw below extends it with a texture, meshes and a canvas.
class Host : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    // Heaps that were already set up belong to someone else, so the fixture remembers whether it
    // made them and releases only its own.
    ownHeaps_ = !mlMemory::IsSetUp();
    if (ownHeaps_) {
      ASSERT_EQ(mlMemory::Setup(1u << 20, 256, 8u << 20, 256), 0);
    }
    // The member has no initialiser, so without this its pointers would hold arbitrary values, and
    // the first test expects null program pointers right after the set-up.
    std::memset(&context_, 0, sizeof context_);
    mpHostInit(&context_);
  }
  void TearDown() override {
    mpHostTerm(&context_);
    mpHostSetTexture(&context_, nullptr);
    // The two flags are set without a context, so they outlive context_ and would change the draws
    // of a later test if they stayed raised.
    mpHostSetSurfaceFlag(0);
    mpHostSetPremulFlag(0);
    if (ownHeaps_) mlMemory::Release();
    mpGetError();
    PrimTest::TearDown();
  }

  // Reads count floats from one vertex. The offset is in bytes and the stride follows from whether
  // the mesh has colours: vertex 44 of a plain mesh starts at byte 44 x 20 = 880. The copy goes
  // through memcpy, so the byte buffer is never read through a float pointer.
  static std::vector<float> floatsAt(const MpMeshRecord* mesh, int32_t vertex, int32_t offset, int32_t count) {
    std::vector<float> out(static_cast<size_t>(count));
    const int32_t stride = mpHostLayoutStride(mesh->hasColor);
    std::memcpy(out.data(), mesh->vertices + vertex * stride + offset, out.size() * 4);
    return out;
  }

  MpHostContext context_;
  bool ownHeaps_ = false;
};

TEST_F(Host, TheNineProgramsAreMadeOnceWhenAskedForWithTheirUniforms) {
  const std::initializer_list<const MpHostProgram*> programs = {
      &context_.textureV,    &context_.textureF,      &context_.textureSfF,    &context_.textureUniV, &context_.textureUniF,
      &context_.textureUniSfF, &context_.texturePreSfF, &context_.hairUpEyeF, &context_.stencilMaskF};
  // The set-up compiles nothing: a run without portraits keeps no linked program of them.
  for (const MpHostProgram* p : programs) EXPECT_EQ(p->program, nullptr);
  EXPECT_EQ(context_.textureFInstance, nullptr);
  mpHostMakePrograms(&context_);
  const LibWinProgram* first = context_.textureV.program;
  // The second call must keep the programs of the first; comparing the pointer would show a
  // program that was made again.
  mpHostMakePrograms(&context_);
  EXPECT_EQ(context_.textureV.program, first) << "made once";
  for (const MpHostProgram* p : programs) {
    ASSERT_NE(p->program, nullptr);
    EXPECT_NE(p->program->handle, nullptr) << p->program->path;
    EXPECT_NE(p->id, nullptr);
  }
  EXPECT_NE(context_.textureVWvp, nullptr);
  EXPECT_NE(context_.textureUniVWvp, nullptr);
  EXPECT_NE(context_.textureUniFColor, nullptr);
  EXPECT_NE(context_.textureUniSfFColor, nullptr);
  EXPECT_NE(context_.stencilMaskFInstanceA, context_.stencilMaskFInstanceB);
  EXPECT_NE(context_.hairUpEyeFInstance, nullptr);
  // This vertex program takes no colour per vertex, as meshes without colours have none to give;
  // their colour goes through the uniform handles checked above.
  EXPECT_EQ(mpHostFindAttribute(context_.textureUniV.program, "aColor"), -1);
  EXPECT_EQ(mpHostFindUniform(context_.textureF.program, "texColor"), nullptr) << "a sampler is no uniform handle";
}

TEST_F(Host, GridMeshesSpanMinusOneToOneTopDown) {
  // One cell gives (1 + 1) x (1 + 1) = 4 vertices and two triangles. Vertices run row by row from
  // the top left, so the triangles 0, 2, 1 and 1, 2, 3 share the diagonal between the top right
  // and the bottom left.
  MpMeshRecord* one = mpHostMeshCreateGrid(&context_, 1, 1, 1);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->vertexCount, 4);
  ASSERT_EQ(one->indexCount, 6);
  EXPECT_EQ(std::vector<uint16_t>(one->indices, one->indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
  const float positions[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(floatsAt(one, v, 0, 3), (std::vector<float>{positions[v][0], positions[v][1], 0}));
    // The colour lies behind the 12 bytes of the position and starts as opaque white, so a new
    // mesh does not tint its texture.
    EXPECT_EQ(floatsAt(one, v, 12, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(floatsAt(one, v, kMpColorTexcoordOffset, 2), (std::vector<float>{uvs[v][0], uvs[v][1]}));
  }
  MpMeshRecord* plain = mpHostMeshCreateGrid(&context_, 8, 4, 0);
  ASSERT_NE(plain, nullptr);
  int32_t stride = 0;
  EXPECT_EQ(mpHostGetVertexBuffer(&context_, plain, &stride), plain->vertices);
  // Three position floats and two texture coordinates: 12 + 8 = 20 bytes.
  EXPECT_EQ(stride, 20);
  // 8 x 4 cells have 9 x 5 = 45 vertices and 8 x 4 x 6 = 192 indices, so vertex 44 below is the
  // bottom right corner.
  EXPECT_EQ(plain->vertexCount, 45);
  EXPECT_EQ(plain->indexCount, 192);
  EXPECT_EQ(plain->colors, nullptr);
  EXPECT_EQ(floatsAt(plain, 44, kMpPlainTexcoordOffset, 2), (std::vector<float>{1, 1}));
  mpHostMeshRelease(&context_, one);
  mpHostMeshRelease(&context_, plain);
  mpHostMeshRelease(&context_, nullptr);

  // A grid needs a cell, and 16-bit indices reach 65,535 vertices.
  EXPECT_EQ(mpHostMeshCreateGrid(&context_, 0, 4, 0), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_DATA);
  // 256 x 257 = 65,792 vertices are too many, while one column less gives 255 x 257 = 65,535, the
  // largest count accepted. Its last index is therefore 65,534.
  EXPECT_EQ(mpHostMeshCreateGrid(&context_, 255, 256, 0), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_DATA);
  MpMeshRecord* largest = mpHostMeshCreateGrid(&context_, 254, 256, 0);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(largest->indices[largest->indexCount - 1], 65534);
  mpHostMeshRelease(&context_, largest);
  // The limit also holds for a mesh made directly from its counts, not only for grids.
  EXPECT_EQ(mpHostMeshCreate(&context_, 0, 0, 65536, 6, 0), nullptr);
}

TEST_F(Host, TheColourScaleIsTakenUnderThePortraitColour) {
  // Columns and rows are only recorded here: two vertices and three indices are accepted although
  // they do not fit a 3 x 4 grid.
  MpMeshRecord* mesh = mpHostMeshCreate(&context_, 3, 4, 2, 3, 1);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->columns, 3);
  EXPECT_EQ(mesh->rows, 4);
  mpHostSetPortraitColor(0.5f, 0.5f, 0.5f, 1.0f);
  const float scale[4] = {1, 1, 1, 0.5f};
  // The stored scale is the given one times the portrait colour of this moment, (1, 1, 1, 0.5) x
  // (0.5, 0.5, 0.5, 1), so the portrait colour has to be set first.
  mpHostMeshSetColorScale(&context_, mesh, scale);
  EXPECT_EQ(std::vector<float>(mesh->colorScale, mesh->colorScale + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  const float colors[8] = {1, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f};
  // The colours are multiplied by the stored scale as they are written to the vertices, so the
  // scale has to be set before them: 0.5 x 0.5 gives the 0.25 of the second vertex.
  mpHostMeshSetColors(&context_, mesh, colors);
  EXPECT_EQ(floatsAt(mesh, 0, 12, 4), (std::vector<float>{0.5f, 0, 0.5f, 0.5f}));
  EXPECT_EQ(floatsAt(mesh, 1, 12, 4), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
  // The scale stays as it was taken; the teardown of the layer puts the portrait colour back.
  mpHostSetPortraitColor(1, 1, 1, 1);
  EXPECT_EQ(mesh->colorScale[0], 0.5f);
  mpHostSetPortraitColor(0.2f, 0.2f, 0.2f, 0.2f);
  mpHostTerm(&context_);
  float now[4];
  mpHostGetPortraitColor(now);
  EXPECT_EQ(now[0], 1.0f);
  // The layer is set up again because the rest of the test still makes and releases meshes, and
  // TearDown terminates the context once more.
  mpHostInit(&context_);
  // A mesh without colour keeps its scale for the uniform colour and ignores colours.
  MpMeshRecord* plain = mpHostMeshCreate(&context_, 0, 0, 2, 3, 0);
  mpHostMeshSetColors(&context_, plain, colors);
  mpHostMeshSetColorScale(&context_, plain, scale);
  EXPECT_EQ(plain->colorScale[3], 0.5f);
  mpHostMeshRelease(&context_, mesh);
  mpHostMeshRelease(&context_, plain);
}

TEST_F(Host, DrawModesAndTheScissor) {
  // Only 1 to 3 are kept as draw modes; values on either side fall back to 0. The first pair is
  // spelled out so that the list gets its type from it.
  for (const auto& [mode, want] : {std::pair{4, 0}, {-1, 0}, {1, 1}, {2, 2}, {3, 3}, {0, 0}}) {
    mpHostSetBlendMode(&context_, mode, 99);
    EXPECT_EQ(context_.drawMode, want) << mode;
  }
  mpHostSetViewport(&context_, 10, -20, 200, 100);
  LibWinContext* gpu = context_.gpu;
  ASSERT_NE(gpu, nullptr);
  // The offsets are the centre of the rectangle: 10 + 200 / 2 = 110 across and, with the given y
  // negated, 20 + 100 / 2 = 70 down. The negative y scale is half the height, flipped.
  EXPECT_FLOAT_EQ(gpu->viewportXOffset, 110.0f);
  EXPECT_FLOAT_EQ(gpu->viewportYOffset, 70.0f);
  EXPECT_FLOAT_EQ(gpu->viewportYScale, -50.0f);
  // A width of -2 to 2 gives 2 / 4 = 0.5. Entry 14 has the orthographic form -(far + near) / (far
  // - near) with near 0.1 and far 100.
  EXPECT_FLOAT_EQ(context_.projection[0], 0.5f);
  EXPECT_NEAR(context_.projection[14], -100.1f / 99.9f, 1e-6f);
  for (int32_t mode : {0, 1}) {
    mpHostSetScissor(&context_, mode, 0, 0, 20, 20);
    EXPECT_FLOAT_EQ(gpu->viewportXOffset, 110.0f);
  }
  // Mode 2 moves the viewport itself to the given rectangle, whose centre is 0 + 20 / 2 = 10;
  // modes 0 and 1 leave it alone.
  mpHostSetScissor(&context_, 2, 0, 0, 20, 20);
  EXPECT_FLOAT_EQ(gpu->viewportXOffset, 10.0f);
}

class HostDraw : public Host {
 protected:
  void SetUp() override {
    Host::SetUp();
    // Grey on the top two rows, red on the bottom two; sampled without filtering, edges clamped.
    std::vector<uint8_t> texels;
    for (int32_t i = 0; i < 16; ++i) {
      const bool grey = i < 8;
      texels.insert(texels.end(), {static_cast<uint8_t>(grey ? 64 : 255), static_cast<uint8_t>(grey ? 64 : 0),
                                   static_cast<uint8_t>(grey ? 64 : 0), 255});
    }
    ASSERT_EQ(libWinTextureInit(&binding_.gpu, texels.data(), kLibWinKindRgba, 4, 4, 1), 0);
    ASSERT_NE(binding_.gpu.texture, nullptr);
    libWinTextureSetMinFilter(&binding_.gpu, 0);
    libWinTextureSetMagFilter(&binding_.gpu, 0);
    libWinTextureSetUAddrMode(&binding_.gpu, 2);
    libWinTextureSetVAddrMode(&binding_.gpu, 2);
    mesh_ = mpHostMeshCreateGrid(&context_, 2, 2, 1);
    plain_ = mpHostMeshCreateGrid(&context_, 2, 2, 0);
    ASSERT_NE(mesh_, nullptr);
    const float black[4] = {0, 0, 0, 1};
    canvas_ = beginCanvas(128, 128, black);
    ASSERT_NE(canvas_, nullptr);
    // The grid (-1..1) doubled fills the -2..2 of the projection; the face plane sits at the camera
    // distance, as the drawing places it.
    mpMatrixSetPivotRotation(0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The matrix is read back and only its x and y scales are changed, so the translation to the
    // camera distance stays.
    float m[16];
    mpMatrixGet(m);
    m[0] = m[5] = 2.0f;
    mpHostSetMatrix(&context_, m);
    // Lower edge 32 pixels above the bottom, 64 x 48 from x 16.
    mpHostSetViewport(&context_, 16, -32, 64, 48);
    mpHostSetBlendMode(&context_, 0, 0);
    mpHostSetTexture(&context_, &binding_);
  }
  void TearDown() override {
    // Meshes and texture go before the base ends the context and perhaps the heaps. The release
    // accepts null, so a set-up that stopped early is torn down too.
    mpHostMeshRelease(&context_, mesh_);
    mpHostMeshRelease(&context_, plain_);
    libWinReleaseTextureEntry(&binding_.gpu);
    Host::TearDown();
  }
  // Reading a pixel needs the canvas pass ended. The canvas is then pushed again and the viewport
  // set anew, so the picture survives for further reads and later draws land in the same
  // rectangle.
  gputest::Rgba at(int x, int y) {
    endCanvas();
    const gputest::Rgba c = canvasPixel(canvas_, x, y);
    gptPushRenderTarget(canvas_, 0, false, 0);
    mpHostSetViewport(&context_, 16, -32, 64, 48);
    return c;
  }

  MpTextureBinding binding_{};
  MpMeshRecord* mesh_ = nullptr;
  MpMeshRecord* plain_ = nullptr;
  TextureRecord* canvas_ = nullptr;
};

TEST_F(HostDraw, AMeshLandsInItsViewportTopUpWithTheContrastLift) {
  EXPECT_EQ(context_.programsMade, 0);
  mpHostDrawMesh(&context_, mesh_);
  EXPECT_EQ(context_.programsMade, 1) << "the first draw makes the programs";
  // The viewport's rows from the top of the target: 128 - 80 = 48 to 128 - 32 = 96.
  EXPECT_TRUE(gputest::near(at(20, 52), {50, 50, 50, 255}, 2)) << at(20, 52) << ": 0.25 grey lifted to 0.1954";
  // Pure red passes the lift unchanged: 1 is pushed above 1 and 0 below 0, and the target clamps
  // both.
  EXPECT_TRUE(gputest::near(at(76, 92), {255, 0, 0, 255}, 2)) << at(76, 92);
  // Each point lies four pixels outside one edge of the rectangle x 16 to 80, y 48 to 96, where
  // the black of the clear must remain.
  for (const auto& [x, y] : {std::pair{20, 44}, {20, 100}, {12, 60}, {84, 60}})
    EXPECT_EQ(at(x, y), (gputest::Rgba{0, 0, 0, 255})) << x << ", " << y;
}

TEST_F(HostDraw, OneColourMeshesTakeTheirScaleAsTheUniformColour) {
  const float half[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  mpHostMeshSetColorScale(&context_, plain_, half);
  mpHostDrawMeshDepth(&context_, plain_);
  // 0.125 grey, lifted: (0.125 - 0.5) x 1.2548 + 0.5 = 0.0295.
  EXPECT_TRUE(gputest::near(at(20, 52), {8, 8, 8, 255}, 2)) << at(20, 52);
}

TEST_F(HostDraw, SurfaceAndPremultipliedDrawsAndTheSecondDraws) {
  mpHostSetSurfaceFlag(1);
  mpHostDrawMesh(&context_, mesh_);
  EXPECT_TRUE(gputest::near(at(20, 52), {64, 64, 64, 255}, 2)) << at(20, 52) << ": no contrast lift";
  // The target drawn into is not sampled by its own draw: only the face texture is bound.
  EXPECT_EQ(libWinGetContext()->textureCount, 1);
  // Both flags are raised now, and the same texel comes out white instead of 64, which tells this
  // draw from the one before.
  mpHostSetPremulFlag(1);
  mpHostDrawMesh(&context_, plain_);
  EXPECT_EQ(at(20, 52), (gputest::Rgba{255, 255, 255, 255}));
  mpHostSetPremulFlag(0);
  mpHostSetSurfaceFlag(0);
  mpHostSetBlendMode(&context_, 1, 0);
  // The pixel is still white from the draw before, so reading 64 shows that this draw really
  // replaced it.
  mpHostDrawMesh(&context_, plain_);
  EXPECT_TRUE(gputest::near(at(20, 52), {64, 64, 64, 255}, 2)) << at(20, 52) << ": the mask program draws the texture";
}

TEST_F(HostDraw, NothingIsDrawnWithoutATexture) {
  mpHostSetTexture(&context_, nullptr);
  mpHostDrawMesh(&context_, mesh_);
  mpHostDrawMeshDepth(&context_, mesh_);
  // The point lies inside the viewport, so black means that neither draw call left anything.
  EXPECT_EQ(at(40, 70), (gputest::Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace portraittest
