// The primitive batcher: index patterns of every primitive type, batch breaks, the frame's vertex and
// index space, the 16-bit batch limit, reserves and the frame advance.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "PrimFixture.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/prim/PrimInternal.h"
#include "graphics/texture/TexturePool.h"

namespace {

using primtest::PrimTest;
using primtest::vertices;

std::vector<uint16_t> frameIndices() {
  int32_t count = 0;
  const uint16_t* p = primBatcherFrameIndices(&count);
  return std::vector<uint16_t>(p, p + count);
}

using PrimBatcher = PrimTest;

TEST_F(PrimBatcher, EachTypeWritesItsIndexPattern) {
  const struct {
    const char* name;
    int32_t type;
    int32_t count;
    std::vector<uint16_t> indices;
  } cases[] = {
      {"triangles", kPrimTriangles, 2, {0, 1, 2, 3, 4, 5}},
      {"strip of 4", kPrimTriangleStrip, 2, {0, 2, 1, 1, 2, 3}},
      {"strip of 5", kPrimTriangleStrip, 3, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
      {"fan of 4", kPrimTriangleFan, 2, {0, 2, 1, 0, 3, 2}},
      {"lines", kPrimLines, 2, {0, 1, 2, 3}},
      {"line strip", kPrimLineStrip, 3, {0, 1, 1, 2, 2, 3}},
      {"line loop of 3", kPrimLineLoop, 3, {0, 1, 1, 2, 0, 2}},
      {"points", kPrimPoints, 3, {0, 1, 2}},
  };
  const std::vector<PrimVertex> v = vertices(16);
  for (const auto& c : cases) {
    primBatcherNextFrame();
    ASSERT_TRUE(primDraw(c.type, v.data(), c.count, nullptr)) << c.name;
    EXPECT_EQ(frameIndices(), c.indices) << c.name;
  }
  for (int32_t bad : {-1, 7}) EXPECT_FALSE(primDraw(bad, v.data(), 1, nullptr));
  EXPECT_FALSE(primDraw(kPrimTriangles, v.data(), 0, nullptr));
  EXPECT_FALSE(primDraw(kPrimTriangles, nullptr, 1, nullptr));

  // Indices are relative to the batch: a second primitive of the same batch starts at its base.
  primBatcherNextFrame();
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, v.data(), 2, nullptr));
  ASSERT_TRUE(primDraw(kPrimTriangleFan, v.data(), 2, nullptr));
  EXPECT_EQ(frameIndices(), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3, 4, 6, 5, 4, 7, 6}));
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 1);
}

TEST_F(PrimBatcher, EqualStateMakesOneDrawCallAndEveryChangeAnother) {
  const std::vector<uint8_t> image = texturetest::solidTid(2, 2, {255, 255, 255, 255});
  TextureRecord* a = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  TextureRecord* b = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  primSetDrawMode(0);
  const std::vector<PrimVertex> v = vertices(4);
  const struct {
    const char* name;
    void (*between)(TextureRecord* a, TextureRecord* b);
    bool sameTexture;
    int32_t calls;
  } cases[] = {
      {"nothing changes", [](TextureRecord*, TextureRecord*) {}, true, 1},
      {"the blend mode", [](TextureRecord*, TextureRecord*) { primSetBlendMode(kPrimBlendAdd); }, true, 2},
      {"the same blend mode again", [](TextureRecord*, TextureRecord*) { primSetBlendMode(kPrimBlendAlpha); }, true, 1},
      {"the texture (a second unit)", [](TextureRecord*, TextureRecord*) {}, false, 1},
      {"the cull mode", [](TextureRecord*, TextureRecord*) { primSetCullMode(1); }, true, 2},
      {"the depth test", [](TextureRecord*, TextureRecord*) { primSetDepthTest(4, true); }, true, 2},
      {"the output mask", [](TextureRecord*, TextureRecord*) { primSetOutputMask(1); }, true, 2},
      {"the same output mask again", [](TextureRecord*, TextureRecord*) { primSetOutputMask(0); }, true, 1},
      {"the vertex variant", [](TextureRecord*, TextureRecord*) { primSetVertexVariant(1); }, true, 2},
  };
  for (const auto& c : cases) {
    primSetBlendMode(kPrimBlendAlpha);
    primSetCullMode(0);
    primSetDepthTest(2, true);
    primSetVertexVariant(0);
    primSetOutputMask(0);
    primFlush();
    primBatcherNextFrame();
    ASSERT_TRUE(primDraw(kPrimTriangleStrip, v.data(), 2, a));
    c.between(a, b);
    ASSERT_TRUE(primDraw(kPrimTriangleStrip, v.data(), 2, c.sameTexture ? a : b));
    primFlush();
    EXPECT_EQ(primBatcherFrameDrawCalls(), c.calls) << c.name;
  }
  // A primitive kind or vertex size of its own starts a batch too.
  primBatcherNextFrame();
  ASSERT_TRUE(primDraw(kPrimTriangles, v.data(), 1, nullptr));
  ASSERT_TRUE(primDraw(kPrimLines, v.data(), 1, nullptr));
  ASSERT_TRUE(primDraw(kPrimLines, v.data(), 1, a));
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 3);
}

// A plainly textured batch binds up to eight textures, one a unit, and each primitive samples its own:
// a ninth texture starts a batch, one the batch holds already takes no unit, and the programs that
// sample one texture (a vertex variant, alpha render) still break the batch at each texture. Quads of
// different textures overlap, so drawing out of order shows as well as sampling the wrong unit.
TEST_F(PrimBatcher, ABatchSamplesEachPrimitivesOwnTextureFromUpToEightUnits) {
  constexpr int kTextures = 10;
  const auto colourOf = [](int i) {
    return std::vector<uint8_t>{static_cast<uint8_t>(20 + 23 * i), static_cast<uint8_t>(240 - 21 * i),
                                static_cast<uint8_t>(i % 2 == 0 ? 60 : 190), 255};
  };
  std::vector<TextureRecord*> textures;
  for (int i = 0; i < kTextures; ++i) {
    const std::vector<uint8_t> image = texturetest::solidTid(2, 2, colourOf(i));
    textures.push_back(gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size())));
    ASSERT_NE(textures.back(), nullptr);
  }
  // Two texels, red then green: its quad's halves show its coordinates reached the right unit.
  const std::vector<uint8_t> pair = texturetest::directTid(2, 1, false, [](uint32_t x, uint32_t) {
    return x == 0 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{0, 255, 0, 255};
  });
  TextureRecord* halves = gptSetupTidFromMemory(nullptr, pair.data(), static_cast<uint32_t>(pair.size()));
  ASSERT_NE(halves, nullptr);

  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  TextureRecord* canvas = beginCanvas(96, 24, black);
  ASSERT_NE(canvas, nullptr);
  primBatcherNextFrame();
  primSetBlendMode(kPrimBlendAlpha);
  // Row 0: textures 0..9 side by side, each quad overlapping the one before by half; texture 2 again
  // on top of the overlap of 5 and 6.
  for (int i = 0; i < kTextures; ++i)
    ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(i * 8.0f, 0, 12, 8, white).data(), 2, textures[i]));
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(48, 2, 4, 4, white).data(), 2, textures[2]));
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(88, 0, 8, 8, white, 0, 0, 1, 1).data(), 2, halves));
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 2) << "textures 0..7, then 8, 9, 2 and the two-texel one";

  // Row 1: vertex variant 1 samples one texture: every change of texture is a batch.
  primSetVertexVariant(1);
  primBatcherNextFrame();
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(i * 8.0f, 8, 8, 8, white).data(), 2, textures[i]));
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 3);
  primSetVertexVariant(0);
  primBatcherSetAlphaRender(true);
  primBatcherNextFrame();
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(i * 8.0f, 16, 8, 8, white).data(), 2, textures[i]));
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 2);
  primBatcherSetAlphaRender(false);
  endCanvas();

  const CanvasImage picture = readCanvas(canvas);
  const auto expectColour = [&](int x, int y, const std::vector<uint8_t>& c, const char* what) {
    const gputest::Rgba want{c[0], c[1], c[2], c[3]};
    EXPECT_TRUE(gputest::near(picture.at(x, y), want, 2)) << what << " at " << x << "," << y << ": " << picture.at(x, y);
  };
  for (int i = 0; i < kTextures; ++i) {
    const std::string what = "texture " + std::to_string(i);
    expectColour(i * 8 + 2, 1, colourOf(i), (what + ", left of its quad").c_str());
    // The overlap shows the later quad, save where texture 2 was drawn over it at the end.
    if (i + 1 < kTextures) expectColour(i * 8 + 10, 7, colourOf(i + 1), (what + " under the next").c_str());
  }
  expectColour(50, 4, colourOf(2), "texture 2 drawn again last");
  expectColour(89, 4, {255, 0, 0, 255}, "the two-texel texture's left");
  expectColour(94, 4, {0, 255, 0, 255}, "the two-texel texture's right");
  expectColour(3, 19, colourOf(0), "alpha render, texture 0");
  expectColour(11, 19, colourOf(1), "alpha render, texture 1");
}

// The texture bound to each of the eight units now.
std::array<GLint, kPrimTextureUnits> unitBindings() {
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  std::array<GLint, kPrimTextureUnits> names{};
  for (int32_t unit = 0; unit < kPrimTextureUnits; ++unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &names[unit]);
  }
  glActiveTexture(static_cast<GLenum>(active));
  return names;
}

// A driver may compile fragment code per combination of the bound textures' sampler states, so a
// batch of several textures binds them in a layout fixed by the set alone: the same textures in any
// order take the same units, and no unit keeps a texture of an earlier batch. Textures of two sizes
// (one not a power of two) and two filters, so the layout has classes to order.
TEST_F(PrimBatcher, TheSameTexturesTakeTheSameUnitsInAnyOrderAndFillEveryUnit) {
  constexpr int kTextures = 6;
  const auto colourOf = [](int i) {
    return std::vector<uint8_t>{static_cast<uint8_t>(30 + 37 * i), static_cast<uint8_t>(220 - 31 * i),
                                static_cast<uint8_t>(i % 2 == 0 ? 70 : 200), 255};
  };
  std::vector<TextureRecord*> textures;
  for (int i = 0; i < kTextures; ++i) {
    const std::vector<uint8_t> image = texturetest::solidTid(i % 3 == 0 ? 3 : 2, 2, colourOf(i));
    textures.push_back(gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size())));
    ASSERT_NE(textures.back(), nullptr);
    gptSetLinearFilter(textures.back(), i % 2 == 0);
  }
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  TextureRecord* canvas = beginCanvas(8 * kTextures, 24, black);
  ASSERT_NE(canvas, nullptr);
  // Each texture's quad has its own place, so every order draws the same row.
  const auto drawRow = [&](const std::vector<int>& order, float y) {
    primBatcherNextFrame();
    for (int i : order)
      ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(i * 8.0f, y, 8, 8, white).data(), 2, textures[i]));
    primFlush();
    EXPECT_EQ(primBatcherFrameDrawCalls(), 1);
  };
  const struct {
    std::vector<int> first, second;
  } cases[] = {{{0, 1, 2, 3, 4, 5}, {5, 3, 1, 4, 0, 2}}, {{1, 4, 2}, {2, 1, 4}}};
  std::vector<int> drawn;
  for (const auto& pair : cases) {
    // The larger set first, so stale units would show in the smaller one.
    drawRow({0, 1, 2, 3, 4, 5}, 16);
    drawRow(pair.first, 0);
    const std::array<GLint, kPrimTextureUnits> first = unitBindings();
    drawRow({3, 0, 5}, 16);
    drawRow(pair.second, 8);
    const std::array<GLint, kPrimTextureUnits> second = unitBindings();
    EXPECT_EQ(first, second) << pair.first.size() << " textures in two orders";
    std::vector<GLint> names(first.begin(), first.end());
    for (GLint name : names) EXPECT_NE(name, 0) << "every unit holds a texture";
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), pair.first.size()) << "only the batch's own textures are bound";
    drawn = pair.second;
  }
  endCanvas();
  const CanvasImage picture = readCanvas(canvas);
  for (int i : drawn) {
    const std::vector<uint8_t>& c = colourOf(i);
    const gputest::Rgba want{c[0], c[1], c[2], c[3]};
    EXPECT_TRUE(gputest::near(picture.at(i * 8 + 4, 12), want, 2)) << "texture " << i << ": " << picture.at(i * 8 + 4, 12);
  }
}

TEST_F(PrimBatcher, AnAlphaRenderBatchDrawsPremultipliedThroughTheProgramMadeAtItsFirstUse) {
  const std::vector<uint8_t> image = texturetest::solidTid(2, 2, {255, 255, 255, 128});
  TextureRecord* texture = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(texture, nullptr);
  const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
  TextureRecord* canvas = beginCanvas(8, 4, black);
  ASSERT_NE(canvas, nullptr);
  primSetBlendMode(kPrimBlendReplace);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(0, 0, 4, 4, white).data(), 2, texture));
  primBatcherSetAlphaRender(true);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(4, 0, 4, 4, white).data(), 2, texture));
  primBatcherSetAlphaRender(false);
  endCanvas();
  EXPECT_TRUE(gputest::near(canvasPixel(canvas, 1, 1), {255, 255, 255, 128}, 2)) << canvasPixel(canvas, 1, 1);
  EXPECT_TRUE(gputest::near(canvasPixel(canvas, 5, 1), {128, 128, 128, 128}, 2)) << canvasPixel(canvas, 5, 1);
}

TEST_F(PrimBatcher, AnEmptyFlushTouchesNoState) {
  GLint before[4], after[4];
  glViewport(1, 2, 3, 4);
  glGetIntegerv(GL_VIEWPORT, before);
  primFlush();
  glGetIntegerv(GL_VIEWPORT, after);
  EXPECT_EQ(primBatcherFrameDrawCalls(), 0);
  EXPECT_EQ(std::vector<GLint>(before, before + 4), std::vector<GLint>(after, after + 4));
}

TEST_F(PrimBatcher, ACallOfTooManyIndicesFails) {
  const std::vector<PrimVertex> v = vertices(3 * 81920);
  EXPECT_FALSE(primDraw(kPrimTriangles, v.data(), 81920, nullptr)) << "245,760 indices";
  EXPECT_FALSE(primDraw(kPrimPoints, v.data(), 81920, nullptr));
  // 27,306 triangles pass the index check, but their 81,918 vertices cannot be reached by 16-bit indices.
  EXPECT_FALSE(primDraw(kPrimTriangles, v.data(), 27306, nullptr));
  EXPECT_TRUE(primDraw(kPrimTriangles, v.data(), 21845, nullptr)) << "65,535 vertices";
  EXPECT_EQ(frameIndices().back(), 65534);
}

TEST_F(PrimBatcher, AFrameFlushesRatherThanOverrunItsIndices) {
  const std::vector<PrimVertex> v = vertices(63000);
  ASSERT_TRUE(primDraw(kPrimTriangles, v.data(), 20000, nullptr));  // 60,000 indices
  EXPECT_FALSE(primDraw(kPrimTriangles, v.data(), 8000, nullptr)) << "84,000 indices in the frame";
  EXPECT_EQ(primBatcherFrameDrawCalls(), 1) << "the pending batch was drawn";
  EXPECT_TRUE(primDraw(kPrimTriangles, v.data(), 7000, nullptr)) << "81,000 still fit";
  EXPECT_FALSE(primDraw(kPrimPoints, v.data(), 921, nullptr));
  EXPECT_TRUE(primDraw(kPrimPoints, v.data(), 920, nullptr)) << "exactly 81,920";
  EXPECT_EQ(frameIndices().size(), 81920u);
  // The next frame has its ring slot to itself again.
  primFlush();
  primBatcherNextFrame();
  EXPECT_EQ(primBatcherPrevFrameIndexCount(), 81920);
  EXPECT_EQ(primBatcherIndexCapacity(), 81920);
  EXPECT_TRUE(primDraw(kPrimTriangles, v.data(), 20000, nullptr));
}

TEST_F(PrimBatcher, AFrameFlushesRatherThanOverrunItsVertexBytes) {
  // Extended vertices take 40 bytes: 65,536 of them fill the frame's 2,621,440 bytes.
  std::vector<PrimVertexEx> v(60000);
  for (auto& x : v) x = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  primSetVertexVariant(2);
  ASSERT_TRUE(primDrawEx(kPrimTriangles, v.data(), 20000, nullptr));  // 2,400,000 bytes
  EXPECT_FALSE(primDrawEx(kPrimTriangles, v.data(), 2000, nullptr)) << "240,000 more do not fit";
  EXPECT_EQ(primBatcherFrameDrawCalls(), 1);
  EXPECT_TRUE(primDrawEx(kPrimTriangles, v.data(), 1800, nullptr)) << "216,000 more do";
  primFlush();
  primBatcherNextFrame();
  EXPECT_EQ(primBatcherPrevFrameVertexBytes(), 40 * 3 * 21800);
  EXPECT_EQ(primBatcherVertexBytes(), 2621440);
}

// A mapped slot's buffer starts small (the driver makes its whole storage resident at once) and is
// replaced by a bigger one when a frame needs more: the batch pending then draws from the old buffer,
// the rest from the new one, and the bytes left behind still count against the frame's space.
TEST_F(PrimBatcher, AMappedSlotGrowsMidFrameWithoutLosingADraw) {
  if (!primContext()->mapped) GTEST_SKIP() << "the driver keeps no buffer mapped";
  const auto bufferBytes = [](int slot) {
    GLint size = 0;
    glBindBuffer(GL_COPY_READ_BUFFER, primContext()->vertexBuffers[slot]);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return size;
  };
  for (int slot = 0; slot < kPrimRingSlots; ++slot) EXPECT_LE(bufferBytes(slot), 256 * 1024) << "slot " << slot;

  const float black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
  TextureRecord* canvas = beginCanvas(16, 8, black);
  ASSERT_NE(canvas, nullptr);
  const int slot = primContext()->slot;
  // Extended vertices (40 bytes, degenerate) fill the frame's vertex space before its indices.
  std::vector<PrimVertexEx> hidden(60000);
  for (auto& x : hidden) x = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  primSetVertexVariant(2);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(0, 0, 8, 8, red).data(), 2, nullptr));
  ASSERT_TRUE(primDrawEx(kPrimTriangles, hidden.data(), 1666, nullptr));  // 199,920 bytes: still the first buffer
  ASSERT_TRUE(primDrawEx(kPrimTriangles, hidden.data(), 20000, nullptr));  // 2,400,000 bytes
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(8, 0, 8, 8, green).data(), 2, nullptr));
  EXPECT_GE(bufferBytes(slot), 2400096);
  EXPECT_FALSE(primDrawEx(kPrimTriangles, hidden.data(), 1000, nullptr))
      << "120,000 bytes more fit the new buffer but not the frame, with those left in the old one";
  primFlush();
  endCanvas();
  const CanvasImage picture = readCanvas(canvas);
  EXPECT_TRUE(gputest::near(picture.at(3, 3), {255, 0, 0, 255}, 2)) << picture.at(3, 3);
  EXPECT_TRUE(gputest::near(picture.at(11, 3), {0, 255, 0, 255}, 2)) << picture.at(11, 3);
  primBatcherNextFrame();
  EXPECT_EQ(primBatcherPrevFrameVertexBytes(), 2 * 4 * 24 + 199920 + 2400000);
}

TEST_F(PrimBatcher, ABatchNeverSpansMoreThanSixteenBitIndicesReach) {
  const std::vector<PrimVertex> v = vertices(60000);
  ASSERT_TRUE(primDraw(kPrimTriangles, v.data(), 20000, nullptr));  // 60,000 vertices
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, v.data(), 6000, nullptr));  // 6,002 more: a batch of its own
  EXPECT_EQ(primBatcherFrameDrawCalls(), 1);
  const std::vector<uint16_t> indices = frameIndices();
  ASSERT_EQ(indices.size(), 60000u + 18000u);
  EXPECT_EQ(indices[59999], 59999);
  EXPECT_EQ(indices[60000], 0) << "the strip starts the new batch";
  primFlush();
  EXPECT_EQ(primBatcherFrameDrawCalls(), 2);
}

TEST_F(PrimBatcher, ReservesHandOutRingSpaceWithTheBatchBase) {
  const std::vector<PrimVertex> v = vertices(4);
  ASSERT_TRUE(primDraw(kPrimTriangleStrip, v.data(), 2, nullptr));  // 4 untextured vertices
  void* memory = nullptr;
  uint16_t* indices = nullptr;
  ASSERT_TRUE(primReserveUntextured(0, 3, 3, &memory, &indices));
  const uint16_t base = indices[0];
  EXPECT_EQ(base, 4) << "the caller adds the base to its indices";
  std::memset(memory, 0, 3 * 24);
  for (uint16_t i = 0; i < 3; ++i) indices[i] = static_cast<uint16_t>(base + i);
  EXPECT_EQ(primBatcherFrameDrawCalls(), 0) << "same kind, size and texture: one batch";
  EXPECT_FALSE(primReserveUntextured(0x12345678, 3, 3, &memory, &indices)) << "not a primitive kind";

  ASSERT_TRUE(primReserveRaw(100, 6, &memory, &indices));
  EXPECT_EQ(primBatcherFrameDrawCalls(), 1) << "a raw reserve flushes first";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
  EXPECT_FALSE(primReserveRaw(3000000, 0, &memory, &indices));
  EXPECT_FALSE(primReserveRaw(16, 81920, &memory, &indices));
  ASSERT_TRUE(primDraw(kPrimPoints, v.data(), 1, nullptr));
  EXPECT_EQ(frameIndices().back(), 0) << "the next batch starts behind the raw bytes";
}

// Every batch reads its own vertices and indices wherever the frame's earlier batches left them in the
// ring, in every slot of the ring: untextured (24-byte) and textured (32-byte) vertices alternate, so
// batches start at offsets of no one vertex size, behind a raw reserve's padding too; the batches'
// indices differ, so one read at another batch's place shows.
TEST_F(PrimBatcher, BatchesAtAnyPlaceInAnyRingSlotDrawTheirOwnQuads) {
  if (glBufferStorage != nullptr) {
    EXPECT_TRUE(primContext()->mapped) << "the ring is read in place where the driver keeps buffers mapped";
  }
  const std::vector<uint8_t> image = texturetest::solidTid(2, 2, {255, 255, 255, 255});
  TextureRecord* texture = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(texture, nullptr);
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(40, 40, black);
  ASSERT_NE(canvas, nullptr);
  primSetBlendMode(kPrimBlendReplace);
  const auto colourOf = [](int frame, int column) {
    return std::array<float, 4>{(1 + column) / 8.0f, (1 + frame) / 8.0f, column % 2 == 0 ? 1.0f : 0.5f, 1.0f};
  };
  constexpr int kFrames = kPrimRingSlots + 2, kColumns = 5;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int column = 0; column < kColumns; ++column) {
      if (column == 3) {
        void* memory = nullptr;
        uint16_t* indices = nullptr;
        ASSERT_TRUE(primReserveRaw(40, 3, &memory, &indices));
        std::memset(memory, 0xFF, 40);
        uint32_t buffer = 0, offset = 0;
        if (primContext()->mapped) {
          EXPECT_TRUE(primRingBufferAt(memory, 40, false, &buffer, &offset));
          EXPECT_NE(buffer, 0u);
          EXPECT_EQ(offset % 16, 0u);
          EXPECT_TRUE(primRingBufferAt(indices, 6, true, &buffer, &offset));
          EXPECT_FALSE(primRingBufferAt(image.data(), 4, false, &buffer, &offset)) << "not ring memory";
        }
      }
      // Quads off the canvas ahead of the one shown give every batch indices of its own.
      const std::array<float, 4> c = colourOf(frame, column);
      TextureRecord* t = column % 2 == 0 ? nullptr : texture;
      for (int hidden = 0; hidden < column; ++hidden)
        ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(-20, -20, 8, 8, c.data()).data(), 2, t));
      ASSERT_TRUE(primDraw(kPrimTriangleStrip, primtest::quad(column * 8.0f, frame * 8.0f, 8, 8, c.data()).data(), 2, t));
    }
    primFlush();
    EXPECT_EQ(primBatcherFrameDrawCalls(), kColumns);
    primBatcherNextFrame();
  }
  endCanvas();
  const CanvasImage picture = readCanvas(canvas);
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int column = 0; column < kColumns; ++column) {
      const std::array<float, 4> c = colourOf(frame, column);
      const auto byte = [](float v) { return static_cast<int>(v * 255.0f + 0.5f); };
      const gputest::Rgba want{byte(c[0]), byte(c[1]), byte(c[2]), 255};
      for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{6, 6}, std::pair{4, 4}}) {
        const gputest::Rgba got = picture.at(column * 8 + dx, frame * 8 + dy);
        EXPECT_TRUE(gputest::near(got, want, 2)) << "frame " << frame << " column " << column << ": " << got;
      }
    }
  }
}

TEST_F(PrimBatcher, TheModelViewProjectionIsTheScreenOrtho) {
  float m[16];
  EXPECT_FALSE(primGetMvpMatrix(m, 63));
  primSetScreenOrtho();
  ASSERT_TRUE(primGetMvpMatrix(m, sizeof m));
  // Row vectors: (x, y, 0, 1) x M.
  const auto clip = [&](float x, float y, int c) { return x * m[c] + y * m[4 + c] + m[12 + c]; };
  EXPECT_NEAR(clip(0, 0, 0), -1.0f, 1e-6f);
  EXPECT_NEAR(clip(0, 0, 1), 1.0f, 1e-6f);
  EXPECT_NEAR(clip(1280, 720, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(clip(1280, 720, 1), -1.0f, 1e-6f);
  EXPECT_EQ(primGetScreenWidth(), 1280);

  primSetViewport(0, 0, 200, 100);
  primSetViewportOrtho();
  ASSERT_TRUE(primGetMvpMatrix(m, sizeof m));
  EXPECT_NEAR(clip(200, 100, 1), 1.0f, 1e-6f) << "y upwards over the viewport";
}

}  // namespace
