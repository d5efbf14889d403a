// Feeds arbitrary bytes to the portrait face reader and, when it accepts them, prepares the face
// (render set-up, controllers, settings, part animation, look limits), switches part variants, runs the
// controllers over a few frames with a lip clip, presets and poses, draws it, reads the queries and
// destroys it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpRender.h"
#include "runtime/memory/MlMemory.h"
#include "sources/kernel/Kernel.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// The host meshes' blocks come from the kernel as in the game, but the free memory their kind depends
// on is a fixed figure: asking the system for it on every block (a read of its memory table) took a
// tenth of each input's time.
int32_t blockAlloc(const char* name, uint32_t kind, uint32_t size) { return kernelAllocMemBlock(name, kind, size, nullptr); }
int64_t plentyFree() { return int64_t{1} << 30; }
constexpr GrMemKernel kBlocks = {blockAlloc, kernelFreeMemBlock, kernelGetMemBlockBase, plentyFree};

bool setUp() {
  qv::logSetSink(quiet, nullptr);
  grMemSetKernel(&kBlocks);
  // Prepared faces build their host meshes in the resource heap.
  if (!mlMemory::IsSetUp() && mlMemory::Setup(1u << 20, 256, 16u << 20, 256) != 0) return false;
  // The smallest default grid the runtime opens (the game's is 20 x 20): faces without grids of their
  // own take the same paths on a quarter of the vertices, and their set-up is most of an input's time.
  const MpOpenConfig config{10, 10, 0};
  return mpOpen(nullptr, &config) == 1;
}

volatile float gSink = 0;
MpTextureBinding gTexture{};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  if (!ready || size > 0xFFFFFFFFu) return 0;
  MpFace* face = mpCreateFace(data, static_cast<uint32_t>(size));
  if (face == nullptr) {
    mpGetError();
    return 0;
  }
  mpSetFaceTexture(face, &gTexture);
  if (mpPrepareFace(face) == 1) {
    for (int32_t kind = 0; kind <= 11; ++kind) mpSetPart(face, kind, kind % 3);
    std::vector<uint8_t> samples(64);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = data[i % size];
    MpClip clip{0.8f, 30, 0.25f, static_cast<int32_t>(samples.size()), samples.data()};
    mpStartClip(face, &clip, 50, 50);
    mpApplyPreset(face, 0);
    mpSetPartsValue(face, 1000);
    const float point[2] = {0.8f, 0.2f};
    mpSetLookAt(face, 200, point, 1.0f);
    mpSetEyeTarget(face, 100, point, 0.5f, 1);
    mpBlink(face, static_cast<int32_t>(size % 3), 0.9f);
    for (uint32_t t = 1000; t < 4000; t += 97) {
      mpUpdateFace(face, t);
      if (t == 1970) mpStopPartsValue(face, 500);
      for (int32_t i = 0; i < face->numExpr; ++i) gSink = gSink + face->out.weights[i];
    }
    mpStopClip(face);
    mpUpdateFace(face, 5000);
    mpDrawFace(face, 0, 0, 544, 544);
    setSinglePass(face, 0);
    mpDrawFace(face, 0, 0, 544, 544);
  }
  int32_t value = 0;
  float weight = 0;
  for (int32_t key = 0; key < 4; ++key) {
    mpGetParam(face, key, 0, &value);
    mpGetParamWeight(face, key, 1, &weight);
    mpSetParamFade(face, key, key & 1, 0.5f, 0.25f);
  }
  for (int32_t slot = -1; slot <= kMpDrawSlots; slot += 7) {
    gSink = gSink + (mpGetElementMesh(face, slot) != nullptr ? 1.0f : 0.0f);
    gSink = gSink + (mpGetElementTexture(face, slot) != nullptr ? 1.0f : 0.0f);
  }
  mpDestroyFace(face);
  mpGetError();
  // The frames the game would show: the blocks the face let go are released.
  grMemFrameFlip();
  grMemFrameFlip();
  return 0;
}
