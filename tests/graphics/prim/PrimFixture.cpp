/*
 * Runs the primitive batcher on the test device and lends tests a canvas to draw on and read back.
 * A test draws between beginCanvas and endCanvas and reads pixels afterwards, because endCanvas
 * flushes what is still batched. The texture's rows are stored bottom up while drawing counts y
 * from the top, so both pixel readers flip y.
 */
#include "PrimFixture.h"

#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TexturePool.h"

namespace primtest {

void PrimTest::SetUp() {
  DeviceTest::SetUp();
  // A fatal failure here makes gtest skip the test body but still run TearDown.
  ASSERT_TRUE(start());
  ASSERT_TRUE(primBatcherInit(grGetScreenWidth(), grGetScreenHeight(), nullptr));
  primSetScreenSize(1280, 720, -1.0f, 1.0f);
}

void PrimTest::TearDown() {
  EXPECT_TRUE(primBatcherTerm());
  DeviceTest::TearDown();
}

TextureRecord* PrimTest::beginCanvas(int32_t width, int32_t height, const float clear[4]) {
  TextureRecord* canvas = gptCreateRenderTarget("canvas", 1, 1, 1, 0, width, height, 1);
  if (canvas == nullptr) return nullptr;
  float previous[4];
  grGetClearColor(previous);
  grSetClearColor(clear[0], clear[1], clear[2], clear[3]);
  gptPushRenderTarget(canvas, 0, true, 1);
  // The clear colour is device state that later clears share, so it is put back once the push has
  // used it.
  grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
  primSetScreenSize(width, height, -1.0f, 1.0f);
  primSetViewport(0, 0, width, height);
  primSetScreenOrtho();
  primSetDrawMode(0);
  return canvas;
}

void PrimTest::endCanvas() {
  // Must come before the pop, or pending primitives would miss the canvas.
  primFlush();
  gptPopRenderTarget();
}

gputest::Rgba PrimTest::canvasPixel(TextureRecord* canvas, int x, int y) const {
  const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
  return devicetest::texel(t, x, static_cast<int>(t->height) - 1 - y);
}

PrimTest::CanvasImage PrimTest::readCanvas(TextureRecord* canvas) const {
  const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
  return {gputest::readTexture(t), static_cast<int>(t->width), static_cast<int>(t->height)};
}

gputest::Rgba PrimTest::CanvasImage::at(int x, int y) const {
  // Four bytes a pixel: in an 8 x 8 image (4, 1) lies in stored row 6, at byte (6 * 8 + 4) * 4 =
  // 208.
  const size_t i = (static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

std::vector<PrimVertex> vertices(int64_t count, float alpha) {
  std::vector<PrimVertex> out(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i)
    out[static_cast<size_t>(i)] = {static_cast<float>(i % 1000), static_cast<float>(i % 700), 0, 1, 1, 1, 1, alpha, 0, 0};
  return out;
}

std::vector<PrimVertex> quad(float x, float y, float w, float h, const float c[4], float u0, float v0, float u1,
                             float v1) {
  return {{x, y, 0, 1, c[0], c[1], c[2], c[3], u0, v0},
          {x + w, y, 0, 1, c[0], c[1], c[2], c[3], u1, v0},
          {x, y + h, 0, 1, c[0], c[1], c[2], c[3], u0, v1},
          {x + w, y + h, 0, 1, c[0], c[1], c[2], c[3], u1, v1}};
}

}  // namespace primtest
