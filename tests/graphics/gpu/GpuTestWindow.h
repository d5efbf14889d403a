#pragma once
// A small offscreen window with its GL context and the GPU interface layer started, for tests that
// draw and read pixels back; and a render target with one colour texture to draw into.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/gpu/LibWinTypes.h"

namespace platform::display {
struct Window;
}

namespace gputest {

struct Rgba {
  int r, g, b, a;
};
bool operator==(const Rgba& x, const Rgba& y);
std::ostream& operator<<(std::ostream& out, const Rgba& c);
// Each channel within `tolerance`.
bool near(const Rgba& x, const Rgba& y, int tolerance = 2);

// The pixel at (x, y) of the framebuffer bound for reading (rows counted from the bottom).
Rgba readPixel(int x, int y);
// Level 0 of a texture as R, G, B, A bytes, rows from the bottom.
std::vector<uint8_t> readTexture(const LibWinTexture* texture);

// Surface binds and the driver's matrix go straight to the GPU layer, as the graphics device will
// route them: a bound surface begins a scene on its target, viewports cover the given rectangle,
// clears clear, and the model-view-projection maps the 960 by 544 screen (y down) to clip space.
void installDirectDevice();

class GpuTest : public ::testing::Test {
 protected:
  void SetUp() override { open(64, 48); }
  void TearDown() override { close(); }

  // Video, a window of that size with its context, and libWinCgInit.
  void open(int width, int height);
  void close();
  LibWinContext* context() const;

  platform::display::Window* window_ = nullptr;
};

// A render target of width by height with an RGBA8 colour texture, bound as the current target
// (viewport transform covering it) and cleared to `clear`.
class Target {
 public:
  Target(LibWinContext* context, uint32_t width, uint32_t height, Rgba clear);
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  Rgba pixel(int x, int y) const;
  void bind();
  GpuTexture& texture() { return texture_; }
  LibWinRenderTarget* target() { return target_; }

 private:
  LibWinContext* context_;
  LibWinRenderTarget* target_ = nullptr;
  GpuTexture texture_{nullptr};
  uint32_t width_, height_;
};

}  // namespace gputest
