// Sprites per second through the 2D interface and the batcher on the headless context, against the
// same quads drawn with one plain GL draw call per batch of the same size (vertices already in the
// batcher's format, the batcher's own programs and state). The ratio of the two is the batcher's
// overhead. Sprites of 1 pixel leave the work of the batcher; sprites of 16 pixels add the fill.
// Every iteration ends with glFinish, so GPU time counts on both sides. Needs
// SDL_VIDEODRIVER=offscreen when no display is around.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "BenchGl.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/math/HalfFloat.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/prim/PrimInternal.h"
#include "graphics/texture/TexturePool.h"
#include "platform/display/Display.h"
#include "TidWriter.h"

namespace {

namespace pd = platform::display;

constexpr int kCanvas = 512;

// Window, device, batcher, a 16 x 16 texture and a canvas bound for drawing, for one benchmark run
// (other benchmarks bring the device up and down themselves).
struct PrimBenchStage {
  pd::Window* window = nullptr;
  TextureRecord* texture = nullptr;
  TextureRecord* canvas = nullptr;
  bool ok = false;

  PrimBenchStage() {
    window = benchOpenGlWindow(640, 360);
    if (window == nullptr) return;
    grMemInit();
    if (grInit(1920, 1088, 1280, 720, 0, 5) != 0 || grSetupRenderer(nullptr, 768, 768) != 0) return;
    if (!primBatcherInit(1280, 720, nullptr)) return;
    qvtools::TidDocument doc;
    qvtools::TidWriterImage image;
    image.width = image.height = 16;
    for (int i = 0; i < 16 * 16; ++i) image.data.insert(image.data.end(), {200, 120, 40, 255});
    doc.images.push_back(image);
    const std::vector<uint8_t> tid = qvtools::writeTid(doc);
    texture = gptSetupTidFromMemory(nullptr, tid.data(), static_cast<uint32_t>(tid.size()));
    canvas = gptCreateRenderTarget("canvas", 1, 1, 1, 0, kCanvas, kCanvas, 1);
    if (texture == nullptr || canvas == nullptr) return;
    gptPushRenderTarget(canvas, 0, true, 1);
    primSetScreenSize(kCanvas, kCanvas, -1.0f, 1.0f);
    primSetViewport(0, 0, kCanvas, kCanvas);
    primSetScreenOrtho();
    primSetDrawMode(0);
    ok = true;
  }
  ~PrimBenchStage() {
    if (primBatcherIsInitialised()) {
      gptPopRenderTarget();
      primBatcherTerm();
    }
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    benchCloseGlWindow(window);
  }
};

PrimSprite spriteOf(float size, TextureRecord* texture) {
  PrimSprite s{};
  s.width = s.height = size;
  s.scaleX = s.scaleY = 1;
  s.r = s.g = s.b = 1;
  s.a = 0.8f;
  s.texture = texture;
  s.texcoordMode = 1;
  s.texcoord[2] = s.texcoord[3] = 1;
  return s;
}

float xOf(int i) { return static_cast<float>((i * 17) % (kCanvas - 16)); }
float yOf(int i) { return static_cast<float>((i * 29) % (kCanvas - 16)); }

void finishFrame() {
  primFlush();
  glFinish();
  primBatcherNextFrame();
}

void BM_PrimSprites(benchmark::State& state) {
  PrimBenchStage s;
  if (!s.ok) {
    state.SkipWithError("no GL context or device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const PrimSprite sprite = spriteOf(static_cast<float>(state.range(1)), s.texture);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) primDrawSprite(&sprite, xOf(i), yOf(i), 0);
    finishFrame();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrimSprites)->ArgsProduct({{64, 512, 4096}, {1, 16}})->ArgNames({"sprites", "size"})->UseRealTime();

void BM_PrimDrawQuads(benchmark::State& state) {
  PrimBenchStage s;
  if (!s.ok) {
    state.SkipWithError("no GL context or device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const float size = static_cast<float>(state.range(1));
  std::vector<PrimVertex> quads;
  for (int i = 0; i < n; ++i) {
    const float x = xOf(i), y = yOf(i);
    quads.insert(quads.end(), {{x, y, 0, 1, 1, 1, 1, 0.8f, 0, 0},
                               {x + size, y, 0, 1, 1, 1, 1, 0.8f, 1, 0},
                               {x, y + size, 0, 1, 1, 1, 1, 0.8f, 0, 1},
                               {x + size, y + size, 0, 1, 1, 1, 1, 0.8f, 1, 1}});
  }
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) primDraw(kPrimTriangleStrip, &quads[static_cast<size_t>(i) * 4], 2, s.texture);
    finishFrame();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PrimDrawQuads)->ArgsProduct({{64, 512, 4096}, {1, 16}})->ArgNames({"sprites", "size"})->UseRealTime();

// The same quads, converted once into the batcher's 32-byte vertices, drawn by one call.
void BM_PlainGlQuads(benchmark::State& state) {
  PrimBenchStage s;
  if (!s.ok) {
    state.SkipWithError("no GL context or device");
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const float size = static_cast<float>(state.range(1));
  std::vector<uint8_t> vertices(static_cast<size_t>(n) * 4 * 32);
  std::vector<uint16_t> indices;
  for (int i = 0; i < n; ++i) {
    const float x = xOf(i), y = yOf(i);
    const float corners[4][4] = {{x, y, 0, 0}, {x + size, y, 1, 0}, {x, y + size, 0, 1}, {x + size, y + size, 1, 1}};
    for (int k = 0; k < 4; ++k) {
      uint8_t* v = &vertices[(static_cast<size_t>(i) * 4 + k) * 32];
      const float position[4] = {corners[k][0], corners[k][1], 0, 1}, colour[4] = {1, 1, 1, 0.8f};
      std::memcpy(v, position, 16);
      floatToHalf4(colour, reinterpret_cast<uint16_t*>(v + 16));
      std::memcpy(v + 24, &corners[k][2], 8);
    }
    const uint16_t b = static_cast<uint16_t>(i * 4);
    indices.insert(indices.end(), {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 1),
                                   static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                                   static_cast<uint16_t>(b + 3)});
  }
  const PrimContext& c = *primContext();
  LibWinContext* context = grGetContext();
  for (auto _ : state) {
    grSetViewport(0, 0, kCanvas, kCanvas);
    grSetDepthFunc(kLibWinDepthAlways);
    grSetDepthWrite(0);
    grSetCullMode(0);
    libWinSetVertexProgram(context, c.shaders.textured[0][0]);
    libWinSetFragmentProgram(context, c.shaders.fragments[kPrimFragTextured][0][0]);
    libWinSetFragmentTexture(context, 0, texPoolGetReadyTexture(s.texture));
    libWinSetUniformData(nullptr, c.shaders.texturedMvp[0], 0, 16, c.mvpData);
    libWinSetVertexStream(context, 0, vertices.data());
    libWinDraw(context, kLibWinPrimTriangles, kLibWinIndex16, indices.data(), static_cast<uint32_t>(indices.size()));
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PlainGlQuads)->ArgsProduct({{64, 512, 4096}, {1, 16}})->ArgNames({"sprites", "size"})->UseRealTime();

}  // namespace
