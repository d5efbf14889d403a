// The console's file and directory calls over three stores: files under the data folder, files of
// the store folder (whole-file, no position) and files inside mounted add-on packs.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/os/File.h"
#include "platform/store/Store.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"
#include "sources/kernel/KernelFileInternal.h"

namespace {

namespace os = platform::os;
namespace store = platform::store;

// A slot belongs to one store, and the calls test for it in a fixed order: packSlot of 0 or more
// means the pack handle is live, then save means saveName is used, and otherwise the host file
// serves the call.
struct FileSlot {
  bool used = false;
  os::File file;
  int32_t packSlot = -1;
  int32_t packHandle = -1;
  bool save = false;
  std::string saveName;
};

// A packSlot of 0 or more means the pack walks its own listing; otherwise entries holds the host
// folder as it was when opened and cursor is the next entry to look at.
struct DirectorySlot {
  bool used = false;
  int32_t packSlot = -1;
  int32_t listing = -1;
  std::vector<os::DirectoryEntry> entries;
  size_t cursor = 0;
};

// Guarded by KernelLock::File. The helpers below take no lock themselves, so their callers must
// hold it for as long as they use a returned slot pointer.
struct Tables {
  std::array<FileSlot, kKernelFileSlots> files;
  std::array<DirectorySlot, kKernelDirectorySlots> directories;
  std::array<std::unique_ptr<KernelAddonPack>, kKernelAddonSlots> packs;
};

// Never destroyed: a thread may still close a file while the process runs its exit handlers.
Tables& tables() {
  static auto* t = new Tables();
  return *t;
}

// Atomic because the setter stores it without taking the file lock, while a mount on another
// thread may be loading it.
std::atomic<KernelAddonPackMountFn> gPackMount{nullptr};

enum class Store { Pack, Save, Disk };

// Filled by resolve. packSlot has a meaning for Store::Pack alone and stays -1 for the other two.
struct Target {
  Store store = Store::Disk;
  int32_t packSlot = -1;
  std::string path;  // in-pack path, store file name or host path
};

// Which store serves the path. False (logged) when none does.
bool resolve(const char* consolePath, Target& target) {
  KernelTranslation t;
  if (!kernelTranslateParts(consolePath, t)) {
    QV_LOG_WARN("kernel: \"%s\" has no known mount name", consolePath != nullptr ? consolePath : "(null)");
    return false;
  }
  size_t end = 0;
  // For "addcont0:KORVALDUSTADLC05/a" the number is 5 and end is 25, so the path inside the pack
  // becomes "/a", with its slash kept.
  const int32_t number = kernelAddonPathNumber(consolePath, &end);
  // A number of 12 or more has no pack slot, so such a path falls through and is looked up as an
  // ordinary path on disk.
  if (number >= 0 && number < kKernelAddonSlots) {
    // A numbered path whose pack is not mounted fails here and does not fall back to the folder on
    // disk. Callers that get Store::Pack can therefore use the pack pointer without a null test
    // while they hold the lock.
    if (!tables().packs[number]) {
      QV_LOG_DEBUG("kernel: \"%s\": add-on %d is not mounted", consolePath, number);
      return false;
    }
    target.store = Store::Pack;
    target.packSlot = number;
    target.path = consolePath + end;
    return true;
  }
  if (t.kind == KernelMount::Save) {
    target.store = Store::Save;
    return kernelStoreName(t.relative, target.path, consolePath);
  }
  target.store = Store::Disk;
  // Takes the whole console path and not t.relative, because kernelHostPath does its own
  // translation and refuses paths that leave their folder.
  return kernelHostPath(consolePath, target.path);
}

// Null for a number out of range as well as for a free slot, so callers need a single test.
FileSlot* openSlot(int32_t file) {
  if (file < 0 || file >= kKernelFileSlots || !tables().files[file].used) return nullptr;
  return &tables().files[file];
}

DirectorySlot* openDirectorySlot(int32_t directory) {
  if (directory < 0 || directory >= kKernelDirectorySlots || !tables().directories[directory].used)
    return nullptr;
  return &tables().directories[directory];
}

void clearFileSlot(FileSlot& slot) {
  // Also runs for slots that hold nothing, since kernelCloseFile passes any slot in range; the
  // handle and the pack are tested before the pack is called.
  if (slot.packSlot >= 0 && slot.packHandle >= 0 && tables().packs[slot.packSlot])
    tables().packs[slot.packSlot]->close(slot.packHandle);
  slot.file.close();
  // Assigning a fresh slot clears used and puts both pack numbers back to -1, so the next file
  // opened here cannot be taken for a pack or store file.
  slot = FileSlot{};
}

// Files and listings still open in the pack lose it with the pack.
void dropAddonPack(int32_t n) {
  // The order matters: files are closed while the pack still exists, because clearFileSlot calls
  // into it, and the pack is released last. Clearing the slots also keeps old handles from
  // reaching a different pack mounted later under the same number.
  Tables& t = tables();
  for (FileSlot& f : t.files)
    if (f.used && f.packSlot == n) clearFileSlot(f);
  for (DirectorySlot& d : t.directories)
    if (d.used && d.packSlot == n) d = DirectorySlot{};
  t.packs[n].reset();
}

// The add-on number of a label ("KORVALDUSTADLC05" -> 5), from its 15th character on; -1 when the
// label is too short or holds no number there.
int32_t labelNumber(const char* label) {
  // The length test keeps label + 14 inside the string and leaves at least one character to parse.
  if (label == nullptr || std::strlen(label) < 15) return -1;
  char* end = nullptr;
  const long n = std::strtol(label + 14, &end, 10);
  if (end == label + 14) return -1;
  // The range is tested before narrowing. Where long has 64 bits, 4294967301 would otherwise wrap
  // to 5 and name a real slot.
  return n < -1 || n > 0x7fffffff ? -1 : static_cast<int32_t>(n);
}

}  // namespace

// Affects later mounts; packs already mounted stay as they are.
void kernelSetAddonPackMount(KernelAddonPackMountFn mount) { gPackMount.store(mount); }

// The record is written on success alone, so after an error the caller's values are unchanged.
int32_t kernelGetFileStat(const char* consolePath, KernelFileStat* status) {
  KernelLockGuard lock(KernelLock::File);
  Target target;
  if (status == nullptr || !resolve(consolePath, target)) return kKernelErrNotFound;
  switch (target.store) {
    case Store::Pack: {
      KernelAddonPack& pack = *tables().packs[target.packSlot];
      int32_t handle = -1;
      uint32_t size = 0;
      // A pack reports a size by handle, so the entry is opened briefly. It is closed before the
      // result is tested, so a failed size query does not leave the handle open.
      if (!pack.open(target.path.c_str(), handle)) return kKernelErrNotFound;
      const bool sized = pack.size(handle, size);
      pack.close(handle);
      if (!sized) return kKernelErrNotFound;
      status->mode = kKernelModeRegular;
      status->size = size;
      return 0;
    }
    case Store::Save: {
      const int64_t size = store::storeFileSize(target.path);
      if (size < 0) return kKernelErrNotFound;
      status->mode = kKernelModeRegular;
      status->size = size;
      return 0;
    }
    case Store::Disk:
      // Folders are tested first and reported with size 0; what is not a folder must then have a
      // size of 0 or more to count as found.
      if (os::isDirectory(target.path)) {
        status->mode = kKernelModeDirectory;
        status->size = 0;
        return 0;
      }
      if (const int64_t size = os::fileSize(target.path); size >= 0) {
        status->mode = kKernelModeRegular;
        status->size = size;
        return 0;
      }
      return kKernelErrNotFound;
  }
  return kKernelErrNotFound;
}

// The free slot is chosen first but marked used last, so an open that fails part way leaves it
// free for the next call.
int32_t kernelOpenFile(const char* consolePath, int32_t flags, int32_t mode) {
  (void)mode;
  KernelLockGuard lock(KernelLock::File);
  auto& files = tables().files;
  const auto free = std::find_if(files.begin(), files.end(), [](const FileSlot& s) { return !s.used; });
  if (free == files.end()) {
    QV_LOG_WARN("kernel: cannot open \"%s\": all %d file slots are in use", consolePath, kKernelFileSlots);
    return -1;
  }
  Target target;
  if (!resolve(consolePath, target)) return -1;
  FileSlot& slot = *free;
  switch (target.store) {
    case Store::Pack: {
      int32_t handle = -1;
      if (!tables().packs[target.packSlot]->open(target.path.c_str(), handle)) return -1;
      slot.packHandle = handle;
      slot.packSlot = target.packSlot;
      break;
    }
    case Store::Save:
      // The flags play no part for a store file: it must already exist, and no handle is kept.
      // Later calls go back to the store by name.
      if (store::storeFileSize(target.path) < 0) return -1;
      slot.save = true;
      slot.saveName = target.path;
      break;
    case Store::Disk: {
      os::FileOpenFlags rules;
      rules.write = (flags & kKernelOpenWrite) != 0;
      // Reading is the default when no write is asked for: flags 0 open for reading, 0x0202 for
      // writing with create and no reading, and 0x0003 for both.
      rules.read = (flags & kKernelOpenRead) != 0 || !rules.write;
      rules.create = (flags & kKernelOpenCreate) != 0;
      rules.truncate = (flags & kKernelOpenTruncate) != 0;
      rules.exclusive = (flags & kKernelOpenExclusive) != 0;
      rules.append = (flags & kKernelOpenAppend) != 0;
      if (!kernelOpenDataFile(target.path, rules, slot.file)) return -1;
      break;
    }
  }
  slot.used = true;
  return static_cast<int32_t>(free - files.begin());
}

int32_t kernelGetFileSize(int32_t file, KernelFileStat* status) {
  KernelLockGuard lock(KernelLock::File);
  FileSlot* slot = openSlot(file);
  if (slot == nullptr || status == nullptr) return kKernelErrReadWrite;
  int64_t size = -1;
  // A pack that cannot answer leaves size at -1, which the shared test below turns into the error
  // code.
  if (slot->packSlot >= 0) {
    uint32_t packed = 0;
    if (tables().packs[slot->packSlot] && tables().packs[slot->packSlot]->size(slot->packHandle, packed))
      size = packed;
  } else if (slot->save) {
    size = store::storeFileSize(slot->saveName);
  } else {
    size = slot->file.size();
  }
  if (size < 0) return kKernelErrReadWrite;
  status->mode = kKernelModeRegular;
  status->size = size;
  return 0;
}

int32_t kernelReadFile(int32_t file, void* buffer, uint32_t count) {
  KernelLockGuard lock(KernelLock::File);
  FileSlot* slot = openSlot(file);
  if (slot == nullptr || (buffer == nullptr && count > 0)) return kKernelErrReadWrite;
  // Keeps the byte count within int32_t; a larger count would come back negative and look like an
  // error code.
  count = std::min<uint32_t>(count, 0x7fffffff);
  // Answered before any store is asked, so a zero-length read of an open file succeeds even with a
  // null buffer or an empty store file.
  if (count == 0) return 0;
  if (slot->packSlot >= 0) {
    uint32_t got = 0;
    KernelAddonPack* pack = tables().packs[slot->packSlot].get();
    if (pack == nullptr || !pack->read(slot->packHandle, buffer, count, got)) return kKernelErrReadWrite;
    return static_cast<int32_t>(got);
  }
  if (slot->save) {
    // Store files have no position: every read starts at the beginning.
    std::vector<uint8_t> data;
    // An empty store file is reported as an error, not as 0 bytes read.
    if (store::storeReadFile(slot->saveName, data) != store::StoreRead::Ok || data.empty())
      return kKernelErrReadWrite;
    // With a 100-byte file and a count of 64, each call returns the same first 64 bytes. The
    // caller has to ask for the whole file at once and cannot loop until 0.
    const size_t n = std::min<size_t>(data.size(), count);
    std::memcpy(buffer, data.data(), n);
    return static_cast<int32_t>(n);
  }
  const int64_t n = slot->file.read(buffer, count);
  return n < 0 ? kKernelErrReadWrite : static_cast<int32_t>(n);
}

int32_t kernelWriteFile(int32_t file, const void* buffer, uint32_t count) {
  KernelLockGuard lock(KernelLock::File);
  FileSlot* slot = openSlot(file);
  if (slot == nullptr || (buffer == nullptr && count > 0)) return kKernelErrReadWrite;
  count = std::min<uint32_t>(count, 0x7fffffff);
  // Comes after the slot and buffer checks, so a bad slot still gives the error code and not 0.
  if (slot->packSlot >= 0) return 0;
  if (slot->save) {
    // The buffer goes to the store under the file's name with no offset, so the whole content
    // belongs in one call.
    return store::storeWriteFile(slot->saveName, buffer, count) ? static_cast<int32_t>(count)
                                                                : kKernelErrReadWrite;
  }
  const int64_t n = slot->file.write(buffer, count);
  return n < 0 ? kKernelErrReadWrite : static_cast<int32_t>(n);
}

int64_t kernelSeekFile(int32_t file, int64_t offset, int32_t whence) {
  KernelLockGuard lock(KernelLock::File);
  FileSlot* slot = openSlot(file);
  if (slot == nullptr || whence < kKernelSeekSet || whence > kKernelSeekEnd) return kKernelErrReadWrite;
  if (slot->packSlot >= 0) {
    KernelAddonPack* pack = tables().packs[slot->packSlot].get();
    // The base is 0 for a seek from the start, the current position for Cur and the entry's size
    // for End. With a 1000-byte entry, End and an offset of -100 give position 900.
    uint32_t base = 0;
    if (pack == nullptr) return kKernelErrReadWrite;
    if (whence == kKernelSeekCur && !pack->tell(slot->packHandle, base)) return kKernelErrReadWrite;
    if (whence == kKernelSeekEnd && !pack->size(slot->packHandle, base)) return kKernelErrReadWrite;
    const int64_t target = static_cast<int64_t>(base) + offset;
    if (offset > 0xffffffffll || offset < -0xffffffffll || target < 0 || target > 0xffffffffll)
      return kKernelErrReadWrite;
    // The target is known to lie in 0 to 0xffffffff here, so the cast keeps its value. Whether a
    // position past the entry's end is accepted is left to the pack.
    if (!pack->seek(slot->packHandle, static_cast<uint32_t>(target))) return kKernelErrReadWrite;
    return target;
  }
  if (slot->save) {
    // An offset of 0 from the start or from the current position both answer 0; anything else is
    // refused.
    if (offset != 0 || whence == kKernelSeekEnd) return kKernelErrReadWrite;
    return 0;
  }
  // whence was checked on entry, so the last branch can stand for kKernelSeekEnd.
  const os::SeekFrom from = whence == kKernelSeekSet   ? os::SeekFrom::Begin
                            : whence == kKernelSeekCur ? os::SeekFrom::Current
                                                       : os::SeekFrom::End;
  const int64_t position = slot->file.seek(offset, from);
  return position < 0 ? kKernelErrReadWrite : position;
}

// -1 means the number is out of range; closing a slot that is already free returns 0.
int32_t kernelCloseFile(int32_t file) {
  KernelLockGuard lock(KernelLock::File);
  if (file < 0 || file >= kKernelFileSlots) return -1;
  clearFileSlot(tables().files[file]);
  return 0;
}

int32_t kernelMakeDirectory(const char* consolePath, int32_t mode) {
  KernelLockGuard lock(KernelLock::File);
  Target target;
  if (!resolve(consolePath, target)) return kKernelErrNoDirectory;
  if (target.store != Store::Disk) {
    QV_LOG_WARN("kernel: cannot create folder \"%s\": not a folder on disk", consolePath);
    return kKernelErrNoDirectory;
  }
  // The mask keeps the nine permission bits: 01777 becomes 0777. A missing mount, a refused path
  // and a failed creation all give the same code.
  return os::makeDirectory(target.path, static_cast<uint32_t>(mode) & 0777) ? 0 : kKernelErrNoDirectory;
}

int32_t kernelOpenDirectory(const char* consolePath) {
  KernelLockGuard lock(KernelLock::File);
  auto& dirs = tables().directories;
  const auto free = std::find_if(dirs.begin(), dirs.end(), [](const DirectorySlot& s) { return !s.used; });
  if (free == dirs.end()) {
    QV_LOG_WARN("kernel: cannot list \"%s\": all %d directory slots are in use", consolePath,
                kKernelDirectorySlots);
    return -1;
  }
  Target target;
  if (!resolve(consolePath, target)) return -1;
  DirectorySlot& slot = *free;
  if (target.store == Store::Pack) {
    if (!tables().packs[target.packSlot]->openDirectory(target.path.c_str(), slot.listing)) return -1;
    slot.packSlot = target.packSlot;
  } else if (target.store == Store::Disk) {
    // The whole folder is read now, so files added or removed later do not change what
    // kernelReadDirectory returns for this slot.
    if (!os::listDirectory(target.path, slot.entries)) return -1;
    // Names starting with '.' are this platform's hidden files.
    std::erase_if(slot.entries,
                  [](const os::DirectoryEntry& e) { return e.name.empty() || e.name[0] == '.'; });
    slot.cursor = 0;
  } else {
    QV_LOG_WARN("kernel: cannot list \"%s\": the store has no folders", consolePath);
    return -1;
  }
  // Claimed after the listing succeeded, so the failed returns above leave the slot free.
  slot.used = true;
  return static_cast<int32_t>(free - dirs.begin());
}

int32_t kernelReadDirectory(int32_t directory, KernelDirEntry* entry) {
  KernelLockGuard lock(KernelLock::File);
  DirectorySlot* slot = openDirectorySlot(directory);
  // A bad slot or a null entry looks the same to the caller as the end of the listing, so a loop
  // on the result stops either way.
  if (slot == nullptr || entry == nullptr) return 0;
  if (slot->packSlot >= 0) {
    KernelAddonPack* pack = tables().packs[slot->packSlot].get();
    KernelPackEntry e{};
    if (pack == nullptr || !pack->readDirectory(slot->listing, e)) return 0;
    entry->stat.mode = e.directory ? kKernelModeDirectory : kKernelModeRegular;
    entry->stat.size = e.size;
    // Cuts the name to 255 bytes if needed and always ends it with a zero byte.
    std::snprintf(entry->name, sizeof entry->name, "%s", e.name);
    return 1;
  }
  // A host name with no code page 932 form could not be opened again by the name handed out: skipped.
  std::string name;
  while (slot->cursor < slot->entries.size()) {
    // The cursor moves on before the name is converted, so a name that is skipped is not met again
    // on the next turn or call.
    const os::DirectoryEntry& e = slot->entries[slot->cursor++];
    if (!kernelHostToCp932(e.name, name)) {
      QV_LOG_WARN("kernel: listing skips \"%s\": the name has no code page 932 form", e.name.c_str());
      continue;
    }
    entry->stat.mode = e.isDirectory ? kKernelModeDirectory : kKernelModeRegular;
    entry->stat.size = static_cast<int64_t>(e.size);
    std::snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
    return 1;
  }
  return 0;
}

int32_t kernelCloseDirectory(int32_t directory) {
  KernelLockGuard lock(KernelLock::File);
  DirectorySlot* slot = openDirectorySlot(directory);
  if (slot == nullptr) return 0;
  // The pack releases its listing before the slot forgets the number; a host listing has no handle
  // and goes away with the slot.
  if (slot->packSlot >= 0 && tables().packs[slot->packSlot])
    tables().packs[slot->packSlot]->closeDirectory(slot->listing);
  *slot = DirectorySlot{};
  return 0;
}

int32_t kernelMountAddonContent(const char* label, const void* mountPoint) {
  KernelLockGuard lock(KernelLock::File);
  if (mountPoint != nullptr) {
    QV_LOG_ERROR("kernel: add-on mount with a mount point is not supported");
    return -1;
  }
  const int32_t n = labelNumber(label);
  if (n < 0 || n >= kKernelAddonSlots) {
    QV_LOG_DEBUG("kernel: add-on label \"%s\" has no pack slot", label != nullptr ? label : "(null)");
    return -1;
  }
  // Mounting again succeeds without touching the pack, so files already open in it stay open.
  if (tables().packs[n]) return 0;
  std::string folder;
  if (!kernelHostPath((std::string("addcont0:") + label).c_str(), folder) || !os::isDirectory(folder))
    return -1;
  // Loaded once into a local, so the function tested for null is the one called even if another
  // thread registers a new one in between.
  const KernelAddonPackMountFn mount = gPackMount.load();
  if (mount == nullptr) {
    QV_LOG_ERROR("kernel: cannot mount add-on \"%s\": no pack file system is registered", label);
    return -1;
  }
  // The label serves as folder and as file name: KORVALDUSTADLC05 gives a base path ending in
  // KORVALDUSTADLC05/KORVALDUSTADLC05, to which the mount function adds ".cpk".
  std::unique_ptr<KernelAddonPack> pack = mount(folder + "/" + label);
  if (!pack) {
    QV_LOG_WARN("kernel: add-on \"%s\" is not mounted: its pack \"%s/%s.cpk\" cannot be used", label,
                folder.c_str(), label);
    return -1;
  }
  // The table takes ownership only here, so every failure above leaves the slot empty.
  tables().packs[n] = std::move(pack);
  return 0;
}

// Also closes the files and listings still open in the pack, so their slot numbers stop working.
// Returns 0 for a valid number even when nothing was mounted there.
int32_t kernelUnmountAddonContent(const char* label, const void* mountPoint) {
  (void)mountPoint;
  KernelLockGuard lock(KernelLock::File);
  const int32_t n = labelNumber(label);
  if (n < 0 || n >= kKernelAddonSlots) return -1;
  dropAddonPack(n);
  return 0;
}

// A number outside 0 to 11 counts as not mounted.
bool kernelIsAddonSlotMounted(int32_t slot) {
  KernelLockGuard lock(KernelLock::File);
  return slot >= 0 && slot < kKernelAddonSlots && tables().packs[slot] != nullptr;
}

void kernelClearAddonSlots() {
  KernelLockGuard lock(KernelLock::File);
  // One lock covers the whole loop, so no other file call sees some packs gone and others still
  // mounted.
  for (int32_t n = 0; n < kKernelAddonSlots; ++n) dropAddonPack(n);
}
