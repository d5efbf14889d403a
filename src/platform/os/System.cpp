#include "platform/os/System.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/File.h"

namespace platform::os {
namespace {

// The number after "<key>:" at the start of a line of a /proc text; -1 when the key is missing.
int64_t procField(std::string_view text, std::string_view key) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      const std::string value(line.substr(key.size() + 1));
      char* stop = nullptr;
      const long long number = std::strtoll(value.c_str(), &stop, 10);
      return stop != value.c_str() && number >= 0 ? number : -1;
    }
    pos = end + 1;
  }
  return -1;
}

std::string readText(const char* path) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int64_t tracerPidFromStatus(std::string_view statusText) {
  const int64_t pid = procField(statusText, "TracerPid");
  return pid > 0 ? pid : 0;
}

int64_t peakResidentFromStatus(std::string_view statusText) {
  // The value is followed by its unit ("kB"); strtoll stops before it.
  return procField(statusText, "VmHWM");
}

int64_t residentKiB() { return procField(readText("/proc/self/status"), "VmRSS"); }

int64_t peakResidentKiB() { return peakResidentFromStatus(readText("/proc/self/status")); }

bool mapLargeBlocksFromSystem(size_t bytes) {
  // A fixed threshold also turns the library's own raising of it off.
  return bytes <= static_cast<size_t>(INT32_MAX) && mallopt(M_MMAP_THRESHOLD, static_cast<int>(bytes)) == 1;
}

bool debuggerPresent() { return tracerPidFromStatus(readText("/proc/self/status")) != 0; }

bool availableMemoryBytes(uint64_t* bytesOut) {
  if (bytesOut == nullptr) return false;
  const int64_t kib = procField(readText("/proc/meminfo"), "MemAvailable");
  if (kib >= 0) {
    *bytesOut = static_cast<uint64_t>(kib) * 1024;
    return true;
  }
  // Older kernels lack MemAvailable; free pages are the closest answer.
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize <= 0) return false;
  *bytesOut = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
  return true;
}

}  // namespace platform::os
