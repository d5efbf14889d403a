// Feeds arbitrary bytes to the ".ssa" reader and, when it accepts them, evaluates a few frames, builds
// their draw objects (CPU only), copies the animation and walks its parts and user keys.

#include <cstddef>
#include <cstdint>

#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaEval.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "base/Log.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// The mask keeps each addition between 0 and 255, even for a negative frame.
bool countKey(const SsaUserKey* key, void* sum) {
  *static_cast<size_t*>(sum) += static_cast<size_t>(key->frame & 0xFF);
  return false;
}

// The configuration needs its defaults before the work block adjusts it, and both must come before
// the system starts. A failed work block is not fatal here: the defaults stay and ssaSystemInit
// decides.
bool setUp() {
  qv::logSetSink(quiet, nullptr);
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  if (ssaWorkBlockInit(kSsaWorkBlockSize, false)) ssaWorkBlockConfigure(&config);
  return ssaSystemInit(&config) == kSsaDone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  if (!ready || size > 0xFFFFFFFFu) return 0;
  int32_t status = 0;
  SsaAnimData* anim = ssaDataCreate(data, static_cast<uint32_t>(size), &status);
  if (anim == nullptr) return 0;
  volatile size_t sum = 0;
  // The second texture has a zero dimension, so draw building meets that case too.
  const SsaTexture textures[2] = {{nullptr, 256, 128}, {nullptr, 1, 0}};
  // The last entry is the count itself, one past the final frame when counting from 0: 10 frames
  // give 0, 5 and 10.
  const int32_t frames[3] = {0, static_cast<int32_t>(anim->frameCount / 2), static_cast<int32_t>(anim->frameCount)};
  for (int32_t frame : frames) {
    ssaWorkBlockNextFrame();
    SsaAnimData* f = ssaDataEvalFrame(anim, frame);
    if (f == nullptr) continue;
    SsaDrawObject* o = ssaDrawBuild(f, 1.0f, textures, 2);
    if (o != nullptr) sum = sum + static_cast<size_t>(o->batchCount);
    // o may be null here, so release must accept null.
    ssaDrawRelease(o);
    ssaDataRelease(f);
  }
  SsaAnimData* copy = ssaDataClone(anim);
  size_t keys = 0;
  // A failed clone skips the walk through the loop condition, yet still reaches ssaDataRelease as
  // null below.
  for (uint32_t i = 0; copy != nullptr && i < copy->partCount; ++i)
    ssaPartForEachUserKey(&copy->parts[i], countKey, &keys);
  if (const SsaPart* p = ssaDataFindPart(anim, "a")) sum = sum + static_cast<size_t>(p->id & 1);
  sum = sum + keys;
  ssaDataRelease(copy);
  ssaDataRelease(anim);
  return 0;
}
