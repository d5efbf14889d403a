/*
 * Runs GPU-layer tests in a real window with a GL context and reads the results back as bytes. The
 * fixture opens the window before it starts the layer, and closing resets the hooks a test may
 * have installed. Surface binds go through one file-wide record: setting a target only stores it,
 * and the scene begun afterwards takes it from there, so the order is set, then begin. A Target
 * owns its render target and colour texture and leaves itself bound after construction.
 */
#include "TestGlWindow.h"
#include "GpuTestWindow.h"

#include <GL/glew.h>

#include <cstdlib>
#include <ostream>

#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/ShaderDriver.h"
#include "graphics/gpu/Surface.h"
#include "platform/display/Display.h"

namespace gputest {

bool operator==(const Rgba& x, const Rgba& y) { return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a; }

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

bool near(const Rgba& x, const Rgba& y, int tolerance) {
  return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance &&
         std::abs(x.b - y.b) <= tolerance && std::abs(x.a - y.a) <= tolerance;
}

Rgba readPixel(int x, int y) {
  // Stays zero when GL rejects the read, so a failed read looks like transparent black.
  uint8_t p[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

std::vector<uint8_t> readTexture(const LibWinTexture* texture) {
  std::vector<uint8_t> out(static_cast<size_t>(texture->width) * texture->height * 4);
  // Comes before the bind, so that level 0 exists at the size `out` was sized for.
  libWinTextureEnsureStorage(texture);
  glBindTexture(GL_TEXTURE_2D, texture->glName);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  libWinForgetTextureUnits();  // bound past the layer
  return out;
}

namespace {

struct DirectDevice {
  LibWinRenderTarget* target = nullptr;
  LibWinColorSurface* color = nullptr;
  LibWinDepthStencilSurface* depthStencil = nullptr;
};
DirectDevice gDevice;

}  // namespace

void installDirectDevice() {
  // Drops a target left by an earlier test, whose surfaces may be gone.
  gDevice = DirectDevice{};
  GrSurfaceDevice device;
  device.endScene = [] { libWinEndScene(libWinGetContext()); };
  device.setRenderTarget = [](LibWinRenderTarget* target, LibWinColorSurface* color,
                              LibWinDepthStencilSurface* depthStencil, int32_t) {
    gDevice = {target, color, depthStencil};
  };
  device.beginScene = [](uint32_t flags) {
    libWinBeginScene(libWinGetContext(), flags, gDevice.target, nullptr, nullptr, nullptr, gDevice.color,
                     gDevice.depthStencil);
  };
  device.setViewport = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    // Centre and half extent per axis; the negative y scale puts row 0 at the top. For (0, 0, 960,
    // 544) it passes 480, 480, 272, -272, so clip y = 1 lands on 272 - 272 = 0.
    libWinSetViewport(libWinGetContext(), x + w / 2.0f, w / 2.0f, y + h / 2.0f, -h / 2.0f);
  };
  device.clear = [](uint32_t flags) {
    glClearColor(0, 0, 0, 0);
    glClear(((flags & 1) != 0 ? GL_COLOR_BUFFER_BIT : 0) |
            ((flags & 2) != 0 ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT : 0));
  };
  grSetSurfaceDevice(device);

  ShaderDriverEnvironment environment;
  libWinCreateShaderPatcher(nullptr, &environment.patcher);
  environment.modelViewProjection = [](float out[16]) {
    // Column-major: x = 960 gives 2 - 1 = 1, and y = 544 gives -2 + 1 = -1.
    const float ortho[16] = {2.0f / 960, 0, 0, 0, 0, -2.0f / 544, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
    for (int i = 0; i < 16; ++i) out[i] = ortho[i];
  };
  shaderDriverSetEnvironment(environment);
}

void GpuTest::open(int width, int height) {
  window_ = qvtest::openTestWindow("gpu", width, height);
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(libWinCgInit());
}

// Also runs after a failed open, hence the null check. The layer is released while the window and
// its context still exist.
void GpuTest::close() {
  libWinCgRelease();
  libWinSetHost(LibWinHost{});
  grSetSurfaceDevice(GrSurfaceDevice{});
  grMemSetKernel(nullptr);
  shaderDriverSetEnvironment(ShaderDriverEnvironment{});
  if (window_ != nullptr) platform::display::destroyWindow(window_);
  window_ = nullptr;
  platform::display::videoShutdown();
}

LibWinContext* GpuTest::context() const { return libWinGetContext(); }

Target::Target(LibWinContext* context, uint32_t width, uint32_t height, Rgba clear)
    : context_(context), width_(width), height_(height) {
  LibWinRenderTargetDesc desc{};
  desc.width = static_cast<uint16_t>(width);
  desc.height = static_cast<uint16_t>(height);
  desc.scenesPerFrame = 1;
  desc.memBlock = -1;
  libWinCreateRenderTargetDesc(&desc, &target_);
  libWinTextureInit(&texture_, nullptr, kLibWinKindTarget, width, height, 1);
  bind();
  // Binding alone is deferred to the first draw; without this the clear below would hit the
  // framebuffer bound before.
  libWinApplyRenderTarget(context_);  // cleared through GL itself
  glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
  glClearDepth(1.0);
  glClearStencil(0);
  // Depth and stencil as the layer clears them: kept until a draw needs the buffer.
  const int32_t whole[4] = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  glClear(libWinTakeDepthClear(target_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 1.0f, 0,
                               whole));
}

Target::~Target() {
  // The scene ends first, so the context has left the target before its texture and record go.
  libWinEndScene(context_);
  libWinReleaseTextureEntry(&texture_);
  libWinDestroyRenderTarget(target_);
}

void Target::bind() {
  libWinBindRenderTarget(context_, target_, texture_.texture);
  const float w = static_cast<float>(width_) / 2.0f, h = static_cast<float>(height_) / 2.0f;
  libWinSetViewport(context_, w, w, h, -h);
}

// Reads whatever framebuffer GL has bound, so another target must not have been applied since this
// one was drawn into.
Rgba Target::pixel(int x, int y) const { return readPixel(x, y); }

}  // namespace gputest
