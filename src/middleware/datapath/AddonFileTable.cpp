// Every file inside the installed add-ons, by upper-case path in 256 hash buckets.

#include <array>
#include <deque>
#include <mutex>

#include "middleware/datapath/Gdat.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

// Deques keep entries in place while later ones are added, so found entries stay valid.
std::mutex gTableMutex;
// Guarded by gTableMutex. Entries handed out by gdatFindPath live here, and they stay valid until
// gdatClearTable empties the buckets.
std::array<std::deque<GdatAddonEntry>, 256> gBuckets;
size_t gCount = 0;

// Add-on folders are archives, not a tree without end; this bounds a damaged listing.
constexpr int kScanDepthMax = 32;

// Works on ASCII letters without any locale: bytes outside a to z come back unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool endsWithCpk(const std::string& path) {
  // A dot followed by a separator belongs to a folder name: "/A.B/FILE" has its last dot before
  // "/FILE" and is no archive, while "/X.cpk" is one.
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
  const std::string ext = path.substr(dot + 1);
  return ext.size() == 3 && upper(ext[0]) == 'C' && upper(ext[1]) == 'P' && upper(ext[2]) == 'K';
}

bool scan(const std::string& relative, int32_t number, const char* mountName, int depth) {
  if (depth > kScanDepthMax) return false;
  const std::string folder = std::string("addcont0:") + mountName + relative;
  const int32_t dir = kernelOpenDirectory(folder.c_str());
  if (dir < 0) return false;
  bool archives = false;
  KernelDirEntry entry{};
  // The handle stays open while subfolders are scanned, so nested folders hold one handle per
  // level.
  while (kernelReadDirectory(dir, &entry) == 1) {
    const std::string path = relative + "/" + entry.name;
    if (entry.stat.mode == kKernelModeRegular) {
      // A negative size is recorded as 0 rather than wrapping to a huge unsigned value.
      const auto size = static_cast<uint32_t>(entry.stat.size < 0 ? 0 : entry.stat.size);
      if (gdatRegisterPath(path.c_str(), number, mountName, size)) archives = true;
    } else if (entry.stat.mode == kKernelModeDirectory) {
      // The nested result is dropped: "/SUB/X.CPK" is registered but does not make the scan of the
      // root return true.
      scan(path, number, mountName, depth + 1);
    }
  }
  kernelCloseDirectory(dir);
  return archives;
}

}  // namespace

uint8_t gdatPathHash(const char* path) {
  uint32_t sum = 0;
  // Neither letter case nor order matters: "/AB" and "/ba" both give 47 + 65 + 66 = 178 and share
  // a bucket.
  for (const char* p = path; *p != '\0'; ++p) sum += static_cast<uint8_t>(upper(*p));
  return static_cast<uint8_t>(sum);
}

const GdatAddonEntry* gdatFindPath(const char* path) {
  if (path == nullptr || path[0] == '\0') return nullptr;
  std::lock_guard<std::mutex> lock(gTableMutex);
  // Registration does not reject duplicates, so when two add-ons carry the same path, the one
  // registered first is found.
  for (const GdatAddonEntry& e : gBuckets[gdatPathHash(path)])
    if (kernelStricmp(e.path.c_str(), path) == 0) return &e;
  return nullptr;
}

bool gdatRegisterPath(const char* path, int32_t number, const char* mountName, uint32_t size) {
  if (path == nullptr) return false;
  GdatAddonEntry e;
  e.path = path;
  for (char& c : e.path) c = upper(c);
  e.size = size;
  e.addonNumber = static_cast<uint16_t>(number);
  e.length = static_cast<uint8_t>(e.path.size());
  e.hash = gdatPathHash(e.path.c_str());
  e.mountName = mountName != nullptr ? mountName : "";
  // Tested before the move below, which leaves e.path unspecified.
  const bool archive = endsWithCpk(e.path);
  std::lock_guard<std::mutex> lock(gTableMutex);
  gBuckets[e.hash].push_back(std::move(e));
  ++gCount;
  return archive;
}

bool gdatScanAddons(const char* relative, int32_t number, const char* mountName) {
  if (mountName == nullptr) return false;
  return scan(relative != nullptr ? relative : "", number, mountName, 0);
}

void gdatClearTable() {
  std::lock_guard<std::mutex> lock(gTableMutex);
  for (auto& bucket : gBuckets) bucket.clear();
  gCount = 0;
}

size_t gdatTableCount() {
  std::lock_guard<std::mutex> lock(gTableMutex);
  return gCount;
}
