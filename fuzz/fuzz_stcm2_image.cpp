// Feeds arbitrary bytes to the STCM2 image check and, when it accepts them, to every lookup and to
// the disassembler, whose output must assemble back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Stcm2Assembler.h"
#include "base/Log.h"
#include "script/vm/Stcm2Image.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> bytes(data, data + size);
  Stcm2Image image;
  if (image.open(bytes.data(), bytes.size()) != 0) return 0;
  volatile size_t sum = 0;
  const uint8_t* end = image.base() + image.size();
  for (int32_t n = 0; n < image.exportCount(); ++n) {
    sum = sum + std::strlen(image.exportName(n));
    // A value may be empty and lie at the very end; its length word always lies inside.
    if (const uint8_t* p = stcm2FindExportData(image, image.exportName(n))) sum = sum + p[-4] + (p < end ? p[0] : 0);
    if (const uint8_t* p = stcm2GetExport(image, n)) sum = sum + p[-4] + (p < end ? p[0] : 0);
    if (image.isCodeEntry(n) && image.codeDamage(n).reason != nullptr) std::abort();
    if (!image.isCodeEntry(n) && image.codeDamage(n).reason == nullptr) std::abort();
  }
  for (uint32_t n = 0; n < image.resourceCount(); ++n) {
    if (const uint8_t* e = stcm2GetResourceEntry(image, n)) sum = sum + e[0];
  }
  std::string text, error;
  if (!qvtools::stcm2Disassemble(bytes, text, error)) return 0;
  std::vector<uint8_t> again;
  if (!qvtools::stcm2Assemble(text, again, error)) std::abort();
  // Header bytes 6..31 are not kept, nor the table offset of an image without exports.
  std::vector<uint8_t> expect(bytes);
  std::memset(expect.data() + 6, 0, 26);
  if (image.exportCount() == 0 && again.size() >= kStcm2HeaderSize) std::memcpy(expect.data() + 32, again.data() + 32, 4);
  if (again != expect) std::abort();
  return 0;
}
