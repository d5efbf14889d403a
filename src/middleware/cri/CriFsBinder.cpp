// Binders: one mounted pack each, in a table of 32 guarded by the binder lock.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "middleware/cri/CriFs.h"
#include "middleware/cri/CriTrace.h"
#include "middleware/pack/PackFileSystem.h"
#include "sources/kernel/KernelFile.h"

// Keeps a table of slots that each own a pack, and answers mount, status and lookup requests on
// them. binderCreate claims a free slot and hands out its address as the handle;
// criFsBinder_BindCpk then mounts a pack into it and gives back the slot's bind id for
// binderGetStatus. binderFindFile opens, measures and closes a file in that pack, unless the cue
// lookup answers instead. The table is read and changed under gBinderLock, while the cue lookup
// sits beside it in an atomic.
struct CriFsBinderRecord {
  bool used = false;
  bool mounted = false;
  std::string basePath;  // the translated console path without ".CPK" ("data/SOUND")
  uint32_t bindId = 0;
  std::unique_ptr<PackFileSystem> pack;
};

namespace {

std::recursive_mutex gBinderLock;
// Null until criSetCueLookup stores a function; until then SOUND paths go to the pack like all
// others.
std::atomic<CriCueLookupFn> gCueLookup{nullptr};

// Never destroyed: the loader thread may still ask for a pack while the process exits.
std::array<CriFsBinderRecord, kCriBinderCount>& binders() {
  static auto* table = new std::array<CriFsBinderRecord, kCriBinderCount>();
  return *table;
}

// The range test comes before the read of `used`, so a null pointer or one from outside the table
// is rejected without being dereferenced.
bool isRecord(CriFsBinderHn binder) {
  auto& t = binders();
  return binder != nullptr && binder >= t.data() && binder < t.data() + t.size() && binder->used;
}

// Bind ids are the slot index plus one: id 1 is slot 0 and id 32 is slot 31, which leaves 0 free
// to mean "no bind".
CriFsBinderRecord* byBindId(uint32_t bindId) {
  if (bindId == 0 || bindId > static_cast<uint32_t>(kCriBinderCount)) return nullptr;
  CriFsBinderRecord& r = binders()[bindId - 1];
  return r.used ? &r : nullptr;
}

}  // namespace

int32_t binderCreate(CriFsBinderHn* out) {
  criTrace("criFsBinder_Create");
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  if (out == nullptr) return -1;
  auto& t = binders();
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].used) continue;
    t[i] = CriFsBinderRecord{};
    t[i].used = true;
    t[i].bindId = static_cast<uint32_t>(i + 1);
    t[i].pack = std::make_unique<PackFileSystem>();
    *out = &t[i];
    return 0;
  }
  QV_LOG_WARN("cri: all %d binders are in use", kCriBinderCount);
  *out = nullptr;
  return -1;
}

int32_t binderDestroy(CriFsBinderHn binder) {
  criTrace("criFsBinder_Destroy");
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  // A handle that is not in use counts as already destroyed, so this still returns 0.
  if (!isRecord(binder)) return 0;
  if (binder->pack) binder->pack->Destroy();
  *binder = CriFsBinderRecord{};
  return 0;
}

int32_t binderGetWorkSize(CriFsBinderHn binder, const char* path, int32_t* size) {
  (void)binder;
  (void)path;
  criTrace("criFsBinder_GetWorkSizeForBindCpk");
  if (size != nullptr) *size = 1;
  return 0;
}

int32_t binderGetContentSize(CriFsBinderHn binder, const char* path, void* buffer, int32_t bufferSize,
                             int32_t* size) {
  (void)binder;
  (void)path;
  (void)buffer;
  (void)bufferSize;
  criTrace("criFsBinder_GetContentsFileWorkSize");
  if (size != nullptr) *size = 1;
  return 0;
}

int32_t criFsBinder_BindCpk(CriFsBinderHn binder, CriFsBinderHn source, const char* path, void* work,
                            int32_t workSize, uint32_t* bindId) {
  (void)source;
  (void)work;
  (void)workSize;
  criTrace("criFsBinder_BindCpk");
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  if (bindId != nullptr) *bindId = 0;
  std::string translated, host;
  if (!isRecord(binder) || !kernelTranslatePath(path, &translated)) {
    QV_LOG_WARN("cri: cannot bind \"%s\": no binder or no known mount name",
                path != nullptr ? path : "(null)");
    return -1;
  }
  // The first ".CPK" must also be the end of the path. "data/SOUND.CPK" has it at 10, and 10 + 4
  // is the length 14, so the base path becomes "data/SOUND"; "a.CPK/b.CPK" is refused. The match
  // is case-sensitive.
  const size_t ext = translated.find(".CPK");
  if (ext == std::string::npos || ext + 4 != translated.size()) {
    QV_LOG_WARN("cri: cannot bind \"%s\": not a \".CPK\" archive", path);
    return -1;
  }
  if (!kernelHostPath(path, host)) return -1;
  binder->basePath = translated.substr(0, ext);
  binder->mounted = binder->pack->Mount(host.substr(0, host.size() - 4).c_str());
  if (!binder->mounted) QV_LOG_WARN("cri: the archive \"%s\" could not be mounted", path);
  // The id is handed out and 0 returned even when the mount failed; the caller learns of that from
  // binderGetStatus, which then reports 6.
  if (bindId != nullptr) *bindId = binder->bindId;
  return 0;
}

int32_t binderGetStatus(uint32_t bindId, int32_t* status) {
  criTrace("criFsBinder_GetStatus");
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  const CriFsBinderRecord* r = byBindId(bindId);
  if (status != nullptr)
    *status = r != nullptr && r->mounted ? kCriBinderStatusComplete : kCriBinderStatusError;
  return 0;
}

// The pack stays mounted and its status stays complete; binderDestroy is what drops it.
int32_t binderUnbind(uint32_t bindId) {
  (void)bindId;
  criTrace("criFsBinder_Unbind");
  return 0;
}

void criSetCueLookup(CriCueLookupFn lookup) { gCueLookup.store(lookup); }

int32_t binderFindFile(CriFsBinderHn binder, const char* path, CriFsBinderFileInfo* info, bool* found) {
  criTrace("criFsBinder_Find");
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  if (found != nullptr) *found = false;
  if (!isRecord(binder) || path == nullptr) return 0;
  const CriCueLookupFn cues = gCueLookup.load();
  // This name must equal the base path that criFsBinder_BindCpk cut from the archive path, or cues
  // would be searched for in the pack.
  if (cues != nullptr && binder->basePath == "data/SOUND" &&
      std::string(path).find(".lip") == std::string::npos) {
    const bool exists = cues(path);
    if (found != nullptr) *found = exists;
    if (exists && info != nullptr) info->size = 1;
    return 0;
  }
  int32_t handle = -1;
  uint32_t size = 0;
  if (!binder->pack->Open(path, handle)) {
    // `found` stays false either way; `damaged` tells a file whose data cannot be reached from one
    // that is simply absent.
    if (info != nullptr) info->damaged = binder->pack->GetStatus() == kPackDataError ? 1 : 0;
    return 0;
  }
  const bool sized = binder->pack->GetSize(handle, size);
  binder->pack->Close(handle);
  if (!sized) return 0;
  if (found != nullptr) *found = true;
  if (info != nullptr) info->size = size;
  return 0;
}

// The record keeps ownership: the pointer dies with binderDestroy, and the lock is already
// released when the caller uses it.
PackFileSystem* binderGetPack(CriFsBinderHn binder) {
  std::lock_guard<std::recursive_mutex> lock(gBinderLock);
  return isRecord(binder) ? binder->pack.get() : nullptr;
}
