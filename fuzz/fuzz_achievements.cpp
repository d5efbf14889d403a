// Feeds arbitrary bytes to the achievements file parser and checks what it keeps.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "platform/store/AchievementFile.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<std::string> names;
  platform::store::storeParseAchievements(std::string_view(reinterpret_cast<const char*>(data), size), names);
  for (const std::string& name : names) {
    if (name.empty() || name.size() > 128 || name.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
