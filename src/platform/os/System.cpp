#include "platform/os/System.h"

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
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

int64_t threadCpuMicros() {
  timespec t{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return -1;
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

namespace {

bool setMallocParameter(int parameter, size_t value) {
  return value <= static_cast<size_t>(INT32_MAX) && mallopt(parameter, static_cast<int>(value)) == 1;
}

}  // namespace

bool mapLargeBlocksFromSystem(size_t bytes) {
  // A fixed threshold also turns the library's own raising of it off, and with it the raising of the
  // trim threshold that goes along.
  return setMallocParameter(M_MMAP_THRESHOLD, bytes);
}

bool setHeapSettings(const HeapSettings& settings) {
  if (settings.mapFrom != 0 && !mapLargeBlocksFromSystem(settings.mapFrom)) return false;
  if (settings.trimAbove != 0 && !setMallocParameter(M_TRIM_THRESHOLD, settings.trimAbove)) return false;
  return settings.topPad == 0 || setMallocParameter(M_TOP_PAD, settings.topPad);
}

size_t pageSize() {
  static const size_t size = [] {
    const long s = sysconf(_SC_PAGESIZE);
    return s > 0 ? static_cast<size_t>(s) : size_t{4096};
  }();
  return size;
}

bool pagesInUse(const void* start, size_t count, uint8_t* inUse) {
  // One 64-bit entry per page: bit 63 present, bit 62 swapped out. Opened once and kept: a fill asks
  // many times. Readable without privileges (only the frame numbers are hidden).
  static const int fd = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || inUse == nullptr) return false;
  const size_t page = pageSize();
  size_t index = reinterpret_cast<uintptr_t>(start) / page;
  constexpr size_t kBatch = 512;
  uint64_t entries[kBatch];
  while (count > 0) {
    const size_t n = count < kBatch ? count : kBatch;
    const ssize_t got = ::pread(fd, entries, n * sizeof(uint64_t), static_cast<off_t>(index * sizeof(uint64_t)));
    if (got != static_cast<ssize_t>(n * sizeof(uint64_t))) return false;
    for (size_t i = 0; i < n; ++i) inUse[i] = (entries[i] >> 62) != 0 ? 1 : 0;
    inUse += n;
    index += n;
    count -= n;
  }
  return true;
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
