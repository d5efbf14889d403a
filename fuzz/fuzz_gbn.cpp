// Feeds arbitrary bytes to the GBN table set-up and, when it accepts them, reads every field and
// text of every record.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "middleware/gbn/Gbn.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  GbnTable table;
  GbnFooter footer;
  if (gbnSetup(data, size, &table, &footer) != 0) return 0;
  volatile size_t sum = gbnGetRecordCount(footer) + gbnGetRecordSize(footer);
  for (uint32_t r = 0; r < table.recordCount() && r < 100000; ++r) {
    for (size_t k = 0; k < table.descriptorCount(); ++k) {
      const auto at = static_cast<uint32_t>(table.descriptor(k).offset);
      uint32_t v = 0;
      uint16_t h = 0;
      table.fieldU32(r, at, &v);
      table.fieldU16(r, at, &h);
      sum = sum + v + h;
      if (const char* text = table.text(r, at)) sum = sum + std::strlen(text);
    }
  }
  return 0;
}
