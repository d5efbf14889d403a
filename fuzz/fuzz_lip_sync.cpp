// Feeds arbitrary bytes to the lip-sync parser and asks for the shape and level at many times.

#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "middleware/sound/MmClip.h"
#include "runtime/memory/MlMemory.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool heaps = [] {
    qv::logSetSink(quiet, nullptr);
    return mlMemory::Setup(1 << 20, 256, 32 << 20, 256) == 0;
  }();
  if (!heaps) return 0;
  LipSyncData* clip = mmClipCreate(reinterpret_cast<const char*>(data), size);
  if (clip == nullptr) return 0;
  volatile int32_t sum = 0;
  for (int64_t ms = -200; ms < 3000; ms += 17) sum = sum + mmClipGetShapeAtTime(clip, ms) + mmClipGetLevelAtTime(clip, ms);
  for (int32_t f = -1; f <= clip->frameCount && f < 4096; ++f) sum = sum + mmClipGetShape(clip, f);
  mmClipDestroy(clip);
  return 0;
}
