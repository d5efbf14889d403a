// Keeps up to 15 add-ons mounted; the least recently used one without archives makes room.

#include <algorithm>
#include <array>
#include <mutex>

#include "middleware/addon/AddonList.h"
#include "middleware/addon/AddonPack.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "sources/kernel/KernelFile.h"

namespace {

// Mounts add-on content on demand and remembers it in a fixed array of slots under one mutex.
// gdatMountAddon ages the occupied slots in one pass, returns at once when the add-on is already
// there, and otherwise fills an empty slot or first unmounts the oldest. gdatMountCacheInit
// empties the slots without unmounting anything, so it belongs before the first mount;
// gdatMountCacheTerm unmounts what is left.
struct CacheSlot {
  int32_t number = 0;  // 0: empty
  int32_t age = 0;
};

std::mutex gCacheMutex;
std::array<CacheSlot, kGdatMountCacheSlots> gCache;

void unmount(int32_t number) {
  char name[24];
  fsoGetAddonMountName(name, sizeof name, number);
  kernelUnmountAddonContent(name, nullptr);
}

}  // namespace

bool gdatMountCacheInit() {
  addonPackRegister();
  std::lock_guard<std::mutex> lock(gCacheMutex);
  gCache.fill(CacheSlot{});
  return true;
}

void gdatMountCacheTerm() {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  for (CacheSlot& s : gCache) {
    if (s.number != 0) unmount(s.number);
    s = CacheSlot{};
  }
}

int32_t gdatMountAddon(int32_t number) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  int32_t oldest = -1, empty = -1, found = -1, oldestAge = -1;
  for (int32_t i = 0; i < kGdatMountCacheSlots; ++i) {
    CacheSlot& s = gCache[i];
    if (s.number == 0) {
      if (empty < 0) empty = i;
      continue;
    }
    // Add-ons with archives stay: their archives are bound to volumes.
    s.age = addonHasArchives(s.number) ? 0 : std::min(s.age + 1, kGdatMaxAge);
    // Strictly greater, so of equal ages the lowest slot wins: ages 3, 7, 7 become 4, 8, 8 and the
    // second slot is picked.
    if (s.age > oldestAge) {
      oldestAge = s.age;
      oldest = i;
    }
    if (s.number == number) found = i;
  }
  if (found >= 0) {
    gCache[found].age = 0;
    return 0;
  }
  if (empty < 0) {
    unmount(gCache[oldest].number);
    gCache[oldest] = CacheSlot{};
    empty = oldest;
  }
  char name[24];
  fsoGetAddonMountName(name, sizeof name, number);
  const int32_t result = kernelMountAddonContent(name, nullptr);
  // Recorded only on success: after a failed mount the slot stays empty and the next call tries
  // again.
  if (result == 0) gCache[empty] = CacheSlot{number, 0};
  return result;
}

int32_t gdatMountCacheAge(int32_t number) {
  std::lock_guard<std::mutex> lock(gCacheMutex);
  for (const CacheSlot& s : gCache)
    if (s.number != 0 && s.number == number) return s.age;
  return -1;
}
