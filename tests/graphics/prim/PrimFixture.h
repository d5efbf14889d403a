#pragma once
// The graphics device with the primitive batcher (and so the texture pool) up, as the start-up makes
// them, and a canvas: a render-target record drawn into with the 2D interface and read back.

#include <cstdint>
#include <vector>

#include "../device/DeviceFixture.h"
#include "../gpu/GpuTestWindow.h"

struct TextureRecord;
struct PrimVertex;

namespace primtest {

class PrimTest : public devicetest::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Binds a fresh canvas of width x height cleared to the colour, with screen ortho over it (y down)
  // and textured drawing on.
  TextureRecord* beginCanvas(int32_t width, int32_t height, const float clear[4]);
  // Flushes and binds the back buffer again.
  void endCanvas();
  // Pixel (x, y) of a canvas, y counted from the top as the 2D interface draws.
  gputest::Rgba canvasPixel(TextureRecord* canvas, int x, int y) const;
  // A canvas read back once, for looking at many of its pixels (each canvasPixel reads it all).
  struct CanvasImage {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    gputest::Rgba at(int x, int y) const;  // y from the top, as canvasPixel
  };
  CanvasImage readCanvas(TextureRecord* canvas) const;
};

// The device and batcher with their canvas, for a fixture whose base is another.
class PrimScope : public devicetest::Scope<PrimTest> {
 public:
  using PrimTest::beginCanvas;
  using PrimTest::canvasPixel;
  using PrimTest::endCanvas;
};

// `count` vertices of one colour along a line, enough for any primitive type of the tests.
std::vector<PrimVertex> vertices(int64_t count, float alpha = 1.0f);
// A quad as a strip (top left, top right, bottom left, bottom right).
std::vector<PrimVertex> quad(float x, float y, float w, float h, const float rgba[4], float u0 = 0, float v0 = 0,
                             float u1 = 1, float v1 = 1);

}  // namespace primtest
