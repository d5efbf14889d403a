// Feeds arbitrary bytes to the CL3 reader and, when it accepts them, reads every section, member
// byte and link, so the sanitizers see any access outside the image.

#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "middleware/cl3/Cl3.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  Cl3Image image;
  if (!cl3Open(image, data, size)) return 0;
  volatile size_t sum = cl3GetVersion(image) + static_cast<size_t>(cl3GetHeaderValue(image));
  for (uint32_t i = 0; i < image.sectionCount; ++i) {
    Cl3Section s;
    if (cl3GetSection(image, i, &s)) sum = sum + s.name.size() + s.data.size();
  }
  for (uint32_t i = 0; i < cl3GetFileCount(image); ++i) {
    const uint8_t* p = cl3GetFileData(image, i);
    const uint32_t n = cl3GetFileSize(image, i);
    if (n > 0) sum = sum + p[0] + p[n - 1];
    Cl3Link link;
    for (int32_t k = 0; k < 1 << 16 && cl3FindLink(image, i, k, &link); ++k) sum = sum + link.target + link.slot;
  }
  return 0;
}
