// Feeds arbitrary bytes to the add-on information text parser and checks the limits it promises.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/Log.h"
#include "middleware/addon/AddonList.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  AddonInfo info;
  if (!addonParseInfoText(std::string_view(reinterpret_cast<const char*>(data), size), info)) return 0;
  if (info.number < 1 || info.number > 999) std::abort();
  if (info.name.size() > kAddonNameMax || info.description.size() > kAddonDescriptionMax) std::abort();
  for (const auto& line : info.lines)
    if (line.empty() || line.size() > kAddonLineMax || line[0] == ';') std::abort();
  return 0;
}
