// Feeds arbitrary console paths (from data files and scripts) to the mount-name translation and checks
// that a host path it accepts never leaves the data folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Log.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// A folder that does not exist: nothing is touched on disk and no link can lead anywhere.
constexpr char kData[] = "/nonexistent-quorvale-fuzz/data";

// Only '/' separates host path components here; a backslash left in a host path is part of a name.
bool hasParentStep(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  if (size == 0) return 0;
  kernelSetDataFolder(kData);
  kernelSetLanguage(data[0] % 3);
  const std::string console(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string relative;
  const bool known = kernelTranslatePath(console.c_str(), &relative);
  kernelParseAddonPath(console.c_str());
  std::string host;
  if (!kernelHostPath(console.c_str(), host)) return 0;
  if (!known) std::abort();
  if (console.rfind("savedata0:", 0) == 0) return 0;
  if (host.rfind(kData, 0) != 0 || hasParentStep(host.substr(sizeof kData - 1))) std::abort();
  return 0;
}
