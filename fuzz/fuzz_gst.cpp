// Feeds arbitrary bytes to the GST opener and, when it accepts them, reads every record, looks up
// every id and runs the duplicate check of a group.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "middleware/gst/Gst.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
void noReport(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  gstrSetReportFunction(noReport);
  int error = 0;
  GstHandle* h = gstrOpen(data, size, &error);
  if (h == nullptr) return 0;
  volatile size_t sum = 0;
  const auto count = static_cast<int32_t>(gstrGetCount(h));
  for (int32_t i = -1; i <= count && i < 20000; ++i) {
    if (const char* s = gstrGetString(h, i)) sum = sum + std::strlen(s);
    if (const char* k = gstrGetKey(h, i)) sum = sum + std::strlen(k);
    const int32_t id = gstrGetId(h, i);
    sum = sum + static_cast<size_t>(gstrFindIndex(h, id) + 1);
  }
  GstHandle second;
  if (gstrAttach(data, size, &second, nullptr) != nullptr && count < 2000) {
    GstGroup* group = gstrGroupCreate();
    gstrGroupInsert(group, h, 1);
    gstrGroupInsert(group, &second, 1);
    if (const char* s = gstrGroupFindString(group, gstrGetId(h, 0))) sum = sum + std::strlen(s);
    gstrGroupDestroy(group);
  }
  gstrClose(h);
  return 0;
}
