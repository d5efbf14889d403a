// Feeds arbitrary bytes to the TID reader and, when it accepts them, reads every image's fields,
// levels, palette and corner texels, and decodes the first image as the tools do.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "graphics/texture/Tid.h"
#include "graphics/texture/TidDecode.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  TidImage tid;
  if (!tidOpen(tid, data, size)) return 0;
  volatile size_t sum = 0;
  for (uint32_t i = 0; i < tidGetImageCount(tid) && i < 64; ++i) {
    sum = sum + tidGetFormat(tid, i) + tidGetWrapU(tid, i) + tidGetName(tid, i).size();
    for (uint32_t l = 0; l < tidGetMipCount(tid, i) && l < 16; ++l) {
      const uint8_t* p = tidGetLevelData(tid, l, i);
      const uint64_t n = tidGetLevelSize(tid, l, i);
      if (p != nullptr && n > 0) sum = sum + p[0] + p[n - 1];
      uint8_t t[4];
      const uint32_t w = tidGetLevelWidth(tid, l, i), h = tidGetLevelHeight(tid, l, i);
      if (w > 0 && h > 0 && tidGetTexel(tid, l, w - 1, h - 1, t, i)) sum = sum + t[0];
    }
    uint8_t px[4];
    for (uint32_t e = 0; e < tidGetPaletteCount(tid, i); ++e)
      if (tidExpandPixel(tid, e, 8, px, i)) sum = sum + px[3];
  }
  std::vector<uint8_t> rgba;
  if (tidDecodeRgba(tid, rgba)) sum = sum + rgba.size();
  return 0;
}
