// Feeds arbitrary bytes to the MA reader and, when it accepts them, builds a play work, plays a motion
// at two frame rates with a force point pushing, and reads back layer bounds, hits and texture paths.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "anim2d/ma/MawData.h"
#include "anim2d/ma/MawPlay.h"
#include "anim2d/ma/MawTextureEntries.h"
#include "base/Log.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (qv::logSetSink(quiet, nullptr), true);
  if (!ready || size > 0xFFFFFFFFu) return 0;
  const auto bytes = static_cast<uint32_t>(size);
  if (!mawDataValidate(data, bytes)) return 0;
  const uint32_t workSize = mawGetWorkSize(data, bytes, nullptr, 0, 2);
  if (workSize == 0 || workSize > (64u << 20)) return 0;
  void* block = std::aligned_alloc(16, (workSize + 15) / 16 * 16);
  if (block == nullptr) return 0;
  MawPlayWork* work = mawSetup(data, bytes, block, workSize, 0, 2);
  volatile float sum = 0;
  if (work != nullptr) {
    MawForcePoint* f = mawGetForcePoint(work, 0);
    *f = MawForcePoint{{3, -2, 0, 0}, {100, 100, 0, 1}, 200, -1};
    const int32_t plays[3][2] = {{0, 60}, {1, 30}, {-1, 7}};
    for (const auto& p : plays) {
      mawPlay(work, p[0], p[1]);
      for (int i = 0; i < 3; ++i) mawUpdate(work);
      mawHitTest(work);
    }
    float r[4] = {};
    if (mawGetShapeRect(work, "eye", &r[0], &r[1], &r[2], &r[3]) == 1) sum = sum + r[0];
    if (mawGetLayerCenter(work, "eye", &r[0], &r[1]) == 1) sum = sum + r[1];
    for (uint32_t i = 0; i < work->layout.vertexCount && i < 64; ++i) sum = sum + work->vertices[i].x;
    mawRelease(work);
  }
  for (uint32_t t = 0; t < mawDataGetTextureCount(data, bytes) && t < 12; ++t) {
    char path[kMawTexturePathMax];
    const uint8_t* entry = mawDataGetTextureEntry(data, bytes, t);
    if (mawTextureFilePath("ma/tex", reinterpret_cast<const char*>(entry + kMawTextureEntryNameOffset), path,
                         sizeof(path)))
      sum = sum + static_cast<float>(path[0]);
  }
  std::free(block);
  return 0;
}
