// Runs fuzzed code on the script host for a few frames with a small step budget. The input is the
// image's body: a header and one export "main" at the first body byte are put around it, so most
// inputs load; an input that is a whole image ("STCM2" first) is used as it stands, every code
// export started.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "script/host/ScriptHost.h"
#include "script/host/ScriptSteps.h"
#include "script/vm/Stcm2Image.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::vector<uint8_t> wrap(const uint8_t* data, size_t size) {
  std::vector<uint8_t> b(kStcm2HeaderSize, 0);
  std::memcpy(b.data(), "STCM2L", 6);
  b.insert(b.end(), data, data + size);
  const size_t table = b.size();
  b.resize(table + kStcm2ExportSize, 0);
  std::memcpy(b.data() + table + 4, "main", 5);
  put32(b, table + 36, kStcm2HeaderSize);
  put32(b, 32, static_cast<uint32_t>(table));
  put32(b, 36, 1);
  put32(b, 40, kStcm2CodeVersion);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  static bool ready = [] {
    Stcm2HostConfig config;
    config.threadCount = 12;
    config.priorityCount = 64;
    return stcm2HostInit(config);
  }();
  if (!ready) return 0;
  ScriptHost* host = stcm2HostGet();
  stcm2HostGetVm(host)->stepLimit = 4000;
  std::vector<uint8_t> bytes = size >= 5 && std::memcmp(data, "STCM2", 5) == 0 ? std::vector<uint8_t>(data, data + size)
                                                                               : wrap(data, size);
  Stcm2Image image;
  if (image.open(bytes.data(), bytes.size()) != 0) return 0;
  for (int32_t n = 0, started = 0; n < image.exportCount() && started < 4; ++n) {
    if (!image.isCodeEntry(n)) continue;
    stcm2HostStartThread(host, &image, image.exportName(n), n & 3, n * 7);
    ++started;
  }
  for (int frame = 0; frame < 6; ++frame) scriptHostFrame(1 + (frame == 2));
  stcm2HostReset(host);
  return 0;
}
