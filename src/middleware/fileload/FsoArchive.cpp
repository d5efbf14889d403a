// Volumes of the file load manager: binding archives, looking files up in them, and resolving where a
// requested path is read from.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadInternal.h"
#include "middleware/fileload/FsoLmServer.h"
#include "platform/os/CodePage.h"
#include "platform/os/File.h"
#include "runtime/system/SysAccessors.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

// True when p starts a double-byte character. The second byte can equal a separator: 0x83 0x5C is
// one character although 0x5C alone is '\'. A lead byte just before the terminator is no pair,
// because 0 is below 0x40, so callers that skip two bytes cannot step over the end.
bool isLeadPair(const char* p) {
  const auto a = static_cast<uint8_t>(p[0]), b = static_cast<uint8_t>(p[1]);
  return platform::os::isCp932LeadByte(a) && b >= 0x40 && b <= 0xFC;
}

// Returns a slot to the free state. The binding goes first, then its binder, and only then the
// work memory the binding was given. On an empty slot it merely resets the fields.
void clearVolume(FileVolumeSlot& v) {
  if (v.binder != nullptr) {
    binderUnbind(v.bindId);
    binderDestroy(v.binder);
  }
  v.work.reset();
  v.binder = nullptr;
  v.bindId = 0;
  v.volumeId = 0;
  v.name[0] = '\0';
}

// Drops one leading separator, so "/a/b.bin" becomes "a/b.bin". The result points into the
// argument and lives only as long as that string.
const char* stripSeparator(const std::string& path) {
  const char* p = path.c_str();
  return (*p == '/' || *p == '\\') ? p + 1 : p;
}

}  // namespace

void fsoPathToSlash(char* path) {
  if (path == nullptr) return;
  for (char* p = path; *p != '\0'; ++p) {
    if (isLeadPair(p)) {
      ++p;
      continue;
    }
    if (*p == '\\') *p = '/';
  }
}

// Returns a pointer into the argument: the whole path when it has no separator, an empty string
// when it ends in one.
const char* fsoPathFileName(const char* path) {
  if (path == nullptr) return nullptr;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (isLeadPair(p)) {
      ++p;
      continue;
    }
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

// Only the last dot of the file name counts: "dir.x/a.b.cpk" gives "a.b", and ".cfg" gives an
// empty string. The output is emptied first, so a null path leaves a terminated result.
void fsoPathBaseName(const char* path, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const char* name = fsoPathFileName(path);
  if (name == nullptr) return;
  const char* dot = nullptr;
  for (const char* p = name; *p != '\0'; ++p) {
    if (isLeadPair(p)) {
      ++p;
      continue;
    }
    if (*p == '.') dot = p;
  }
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  std::snprintf(out, size, "%.*s", static_cast<int>(length), name);
}

// Gives 0 for a null volume, an absent file and an empty file alike, so callers can pass the
// result of fsoFindVolume unchecked.
uint64_t fsoVolumeFileSize(FileVolumeSlot* volume, const char* path) {
  if (volume == nullptr || volume->binder == nullptr || path == nullptr) return 0;
  CriFsBinderFileInfo info{};
  bool found = false;
  binderFindFile(volume->binder, path, &info, &found);
  // A member the index lists but whose data is cut off or broken is a reading error, not a file that
  // is simply absent.
  if (!found && info.damaged != 0) {
    QV_LOG_ERROR("fso: read error on \"%s\" (the archive is damaged)", path);
    if (FileLoadManager* m = fsoManager()) m->errorFlag.store(1);
  }
  return found ? info.size : 0;
}

// The binder test is needed because a cleared slot has volumeId 0, which is also the SYSTEM
// volume. Without it a free slot would pass for a bound SYSTEM.
FileVolumeSlot* fsoFindVolume(int32_t volumeId) {
  FileLoadManager* m = fsoManager();
  if (m == nullptr) return nullptr;
  FsoGuard lock;
  for (FileVolumeSlot& v : m->volumes)
    if (v.binder != nullptr && v.volumeId == volumeId) return &v;
  return nullptr;
}

// The slot is not reserved: it stays free until its binder is set. fsoBindArchive therefore holds
// the lock from this call until then.
FileVolumeSlot* fsoFindFreeVolume() {
  FileLoadManager* m = fsoManager();
  if (m == nullptr) return nullptr;
  FsoGuard lock;
  for (FileVolumeSlot& v : m->volumes)
    if (v.binder == nullptr) return &v;
  return nullptr;
}

bool fsoIsVolumeBound(int32_t volumeId) { return fsoFindVolume(volumeId) != nullptr; }

FsoBindResult fsoBindArchiveIfUnbound(int32_t volumeId, const char* consolePath) {
  if (fsoIsVolumeBound(volumeId)) return FsoBindResult::AlreadyBound;
  std::string host;
  if (consolePath == nullptr || !kernelHostPath(consolePath, host) || !platform::os::pathExists(host))
    return FsoBindResult::Absent;
  return fsoBindArchive(volumeId, consolePath, 0, 0, 0) ? FsoBindResult::Bound : FsoBindResult::Failed;
}

// The name lies inside the slot, so unbinding the volume empties the text behind a pointer
// obtained earlier.
const char* fsoGetVolumeName(int32_t volumeId) {
  FileVolumeSlot* v = fsoFindVolume(volumeId);
  return v != nullptr ? v->name : nullptr;
}

CriFsBinderHn fsoGetVolumeBinder(int32_t volumeId) {
  FileVolumeSlot* v = fsoFindVolume(volumeId);
  return v != nullptr ? v->binder : nullptr;
}

void fsoFormatVolumeName(int32_t volumeId, char* buffer, size_t size) {
  if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "VOL%d", volumeId);
}

// The lock spans both the search and the lookup, so the volume cannot be unbound between them.
// fsoFindVolume takes the lock again, which means it must be re-entrant.
uint64_t fsoGetFileSizeInVolume(int32_t volumeId, const char* path) {
  if (fsoManager() == nullptr) return 0;
  FsoGuard lock;
  return fsoVolumeFileSize(fsoFindVolume(volumeId), path);
}

// Blocks until the bind has completed or failed, holding the manager's lock all the while. On
// success the slot owns the binder and the work memory; on failure it is free again.
bool fsoBindArchive(int32_t volumeId, const char* path, int32_t ignored, int32_t workSize,
                    int32_t extraSize) {
  (void)ignored;
  FileLoadManager* m = fsoManager();
  if (m == nullptr || path == nullptr) return false;
  FsoGuard lock;
  if (!fsoLmServerFileExists(path)) {
    QV_LOG_WARN("fso: archive \"%s\" for volume %d is missing", path, volumeId);
    return false;
  }
  FileVolumeSlot* v = fsoFindFreeVolume();
  if (v == nullptr) {
    QV_LOG_WARN("fso: no free volume slot for \"%s\"", path);
    return false;
  }
  v->volumeId = volumeId;
  CriFsBinderHn binder = nullptr;
  if (binderCreate(&binder) != 0) {
    v->volumeId = 0;
    return false;
  }
  v->binder = binder;
  int32_t size = workSize;
  // extraSize counts only when the caller gives no work size: 0 with a reported 1000 and an extra
  // 200 allocates 1200 bytes, while a given 4096 is used as it is.
  if (size == 0) {
    int32_t binderSize = 0;
    binderGetWorkSize(binder, path, &binderSize);
    size = binderSize + extraSize;
  }
  bool bound = false;
  if (size > 0) {
    v->work.reset(new uint8_t[static_cast<size_t>(size)]);
    criFsBinder_BindCpk(binder, nullptr, path, v->work.get(), size, &v->bindId);
    // The bind finishes in the background, so its status is polled, with a pause of 10 ms between
    // tries.
    for (;;) {
      int32_t status = 0;
      binderGetStatus(v->bindId, &status);
      if (status == kCriBinderStatusComplete) {
        fsoPathBaseName(path, v->name, sizeof v->name);
        bound = true;
        break;
      }
      if (status == kCriBinderStatusError) {
        QV_LOG_ERROR("fso: archive \"%s\" could not be bound to volume %d", path, volumeId);
        m->errorFlag.store(1);
        break;
      }
      kernelDelayThread(10000);
    }
  }
  // Also reached when the work size came out as zero or less, so the binder made above is released
  // in that case too.
  if (!bound) clearVolume(*v);
  return bound;
}

bool fsoUnbindArchive(int32_t volumeId) {
  if (fsoManager() == nullptr) return false;
  FsoGuard lock;
  FileVolumeSlot* v = fsoFindVolume(volumeId);
  if (v == nullptr) return false;
  clearVolume(*v);
  return true;
}

void fsoUnbindAll() {
  FileLoadManager* m = fsoManager();
  if (m == nullptr) return;
  FsoGuard lock;
  for (FileVolumeSlot& v : m->volumes) clearVolume(v);
}

// Tries the sources in a fixed order and stops at the first that reports a size above 0. An empty
// file therefore counts as absent, and the search moves on. Once the arguments pass the first
// check, a failed search leaves `out` at its defaults.
bool fsoResolve(int32_t archive, const char* path, FsoResolved& out) {
  FileLoadManager* m = fsoManager();
  if (m == nullptr || path == nullptr || path[0] == '\0') return false;
  out = FsoResolved{};
  // Add-on archives first: content in them replaces the base game's.
  if (m->firstAddonVolume > 0 && m->lastAddonVolume >= m->firstAddonVolume) {
    // The lowest bound add-on volume holding the file wins; unbound numbers in the range give size
    // 0 and are passed over.
    for (int32_t id = m->firstAddonVolume; id <= m->lastAddonVolume; ++id) {
      FileVolumeSlot* v = fsoFindVolume(id);
      if (const uint64_t size = fsoVolumeFileSize(v, path); size > 0) {
        out.volume = v;
        out.archive = id;
        out.path = stripSeparator(path);
        out.size = size;
        return true;
      }
    }
  }
  // Loose files of installed add-ons: inside each configured add-on folder (the last one first), then
  // at the add-on's root.
  for (int32_t i = sysGetAddonFolderCount(); i >= 0; --i) {
    const char* folder = i > 0 ? sysGetAddonFolder(i - 1) : nullptr;
    if (i > 0 && folder == nullptr) continue;
    const std::string candidate = folder != nullptr ? std::string("/") + folder + path : std::string(path);
    const GdatAddonEntry* e = gdatFindPath(candidate.c_str());
    if (e == nullptr || e->size == 0) continue;
    // No volume is set for a loose file, and the archive type stays the one asked for.
    out.archive = archive;
    out.path = candidate;
    out.addonPrefix = "addcont0:" + e->mountName;
    out.size = e->size;
    out.addonNumber = e->addonNumber;
    return true;
  }
  // An override volume of 0 or less turns this source off, so volume 0 cannot serve as the
  // override.
  if (const int32_t overrideVolume = sysGetOverrideVolume(); overrideVolume > 0) {
    FileVolumeSlot* v = fsoFindVolume(overrideVolume);
    if (const uint64_t size = fsoVolumeFileSize(v, path); size > 0) {
      out.volume = v;
      out.archive = overrideVolume;
      out.path = stripSeparator(path);
      out.size = size;
      return true;
    }
  }
  // The European overlay lies inside the GAME archive.
  if (kernelGetRegion() == 3 && archive >= kFsoVolumeSystem && archive <= kFsoVolumeGame2) {
    static const char* const kOverlay[] = {"/_EU/SYSTEM", "/_EU/GAME", "/_EU/GAME2"};
    const std::string overlay = std::string(kOverlay[archive]) + path;
    FileVolumeSlot* v = fsoFindVolume(kFsoVolumeGame);
    if (const uint64_t size = fsoVolumeFileSize(v, overlay.c_str()); size > 0) {
      out.volume = v;
      out.archive = kFsoVolumeGame;
      out.path = stripSeparator(overlay);
      out.size = size;
      return true;
    }
  }
  // The archive asked for comes last, so any source above can replace its files. If it is not
  // bound, the size is 0 and the search fails.
  FileVolumeSlot* own = fsoFindVolume(archive);
  if (const uint64_t size = fsoVolumeFileSize(own, path); size > 0) {
    out.volume = own;
    out.archive = archive;
    out.path = stripSeparator(path);
    out.size = size;
    return true;
  }
  return false;
}
