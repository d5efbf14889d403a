/*
 * Runs a fixed array of texture records, each moved between four lists as its texture is loaded,
 * made ready, used and released. Creating calls take a record from the free list and put it on the
 * loading list when file data, a set-up thread or main-thread GPU work is still awaited, else on
 * the ready list. gptUpdate moves the work on: it builds waiting images, uploads finished
 * expansions and destroys released records, so releasing only queues a record. The pool lock
 * guards the lists, and code that needs the file manager's lock too takes that one first. Render
 * targets use the same records, with a surface in place of the texture, and a small stack restores
 * what was bound before.
 */
#include "graphics/texture/TexturePool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr size_t kImageAlignment = 128;

struct TexturePool {
  // listOf indexes this array with the number of a GptList value, so both orders must stay the
  // same; gptInit also uses index 0 directly as the free list.
  NodeList lists[4];  // free, ready, loading, release
  // Allocated once and never resized: record pointers handed to callers, threads and load requests
  // stay valid until gptTerm.
  TextureRecord* records = nullptr;
  int32_t capacity = 0;
  mtSafeObject lock;
  // What was bound before each push. A null surface stands for the back buffer.
  struct {
    CSurface* surface;
    int32_t index;
  } stack[kGptRenderTargetDepth] = {};
  // Entries in use, which is also the index the next push writes; it runs from 0 to
  // kGptRenderTargetDepth.
  int32_t depth = 0;
  int32_t threadPriority = 160;
  uint32_t threadAffinity = 0;
  std::thread::id glThread;  // the thread that made the pool: the only one that talks to the GPU
};

// Null before gptInit and after gptTerm; late file completions test it too.
TexturePool* gTexturePoolPool = nullptr;

// Does not test the pool pointer, so callers check it first.
NodeList& listOf(GptList list) { return gTexturePoolPool->lists[static_cast<int32_t>(list)]; }

// Compares the owner pointer kept in the node, so no list has to be walked.
bool isOn(const TextureRecord* record, GptList list) {
  return gTexturePoolPool != nullptr && record->owner == &gTexturePoolPool->lists[static_cast<int32_t>(list)];
}

TextureRecord* recordOf(ListNode* node) { return static_cast<TextureRecord*>(node); }

// A pure address test that reads nothing from the record, so it also works for pointers that come
// back from a load request. The end of the range is exclusive.
bool ownsRecord(const TextureRecord* record) {
  return gTexturePoolPool != nullptr && record >= gTexturePoolPool->records && record < gTexturePoolPool->records + gTexturePoolPool->capacity;
}

// The record must be unlinked first, because its links serve one list at a time. Callers hold the
// pool lock.
void moveTo(TextureRecord* record, GptList list) {
  record->Unlink();
  listOf(list).PushBack(record);
}

// The head of the free list with nothing left of its last use.
TextureRecord* takeFree() {
  // Freed records are pushed at the back and taken from the front, so a record just given back is
  // reused as late as possible.
  ListNode* node = listOf(GptList::Free).GetHead();
  if (node == nullptr) {
    QV_LOG_WARN("texture pool: all %d records are in use", gTexturePoolPool->capacity);
    return nullptr;
  }
  node->Unlink();
  TextureRecord* record = recordOf(node);
  // The serial is deliberately left as it is: it has to differ between uses of a record, so that a
  // completion of an earlier load can be told apart.
  record->flags.store(0);
  record->refCount = 0;
  record->surfaceIndex = 0;
  record->setupThread = -1;
  return record;
}

// An ended set-up thread keeps its OS thread until joined; once its record is ready or its flag is
// clear, the join only waits out the thread's last steps.
void joinSetupThread(TextureRecord* record) {
  // -1 means no thread. Resetting it after the join makes a second call harmless.
  if (record->setupThread < 0) return;
  kernelJoinThread(record->setupThread, nullptr);
  record->setupThread = -1;
}

// A record whose creation failed goes straight back: nobody has seen it.
void returnUnused(TextureRecord* record) {
  grTextureDestroy(&record->texture);
  delete record->surface;
  record->surface = nullptr;
  record->flags.store(0);
  listOf(GptList::Free).PushBack(record);
}

// Records of a load whose data will never make a texture stay on the loading list, marked, until
// their owner releases them.
void markFailed(TextureRecord* record, const char* why) {
  QV_LOG_WARN("texture pool: \"%s\": %s", record->texture.name, why);
  record->flags.fetch_or(kGptFlagLoadFailed);
}

// Writes the file part of a path, such as "b.tid" for "a/b.tid". The buffer is zeroed first, so
// the result is terminated in every case and a null name gives an empty one.
void copyFilePart(const char* name, char (&out)[kTextureNameSize]) {
  std::memset(out, 0, sizeof out);
  if (name == nullptr) return;
  // After the last separator; code-page-932 double-byte characters are skipped as pairs, so a trail
  // byte that equals a separator does not count. A separator at position 0 stays.
  size_t start = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(name);
  for (size_t i = 0; p[i] != 0; ++i) {
    const uint8_t c = p[i];
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    // Reading p[i + 1] stays inside the string: p[i] is not zero, so the next byte is at worst the
    // terminator, which fails the range test. The pair 0x83 0x5C is skipped here, although 0x5C
    // alone would be a backslash.
    if (lead && p[i + 1] >= 0x40 && p[i + 1] <= 0xFC) {
      ++i;
      continue;
    }
    if ((c == '/' || c == '\\') && i > 0) start = i + 1;
  }
  const size_t length = std::strlen(name + start);
  // A file part of 32 bytes or more is not shortened: the name stays empty and gptFind cannot find
  // the record by it.
  if (length < static_cast<size_t>(kTextureNameSize)) std::memcpy(out, name + start, length);
}

// A filter chosen while the texture was on its way wins over the image's own.
void keepChosenFilter(TextureRecord* record) {
  // Has to run before grTextureFinishUpload, which applies the stored filter to the GPU texture.
  if ((record->flags.load() & kGptFlagLinear) != 0) record->texture.linearFilter = 1;
}

int32_t setupThread(uint32_t, void* argBlock);

// Hands the record's image copy to a new set-up thread; false when no thread could be started.
bool startSetupThread(TextureRecord* record) {
  // Set before the thread can run, because runSetup clears it at its end. Set afterwards, it could
  // overwrite that clear and the record would look busy for good.
  record->flags.fetch_or(kGptFlagSetupThread);
  const int32_t thread = kernelCreateThread("gptSetupTid", setupThread, gTexturePoolPool->threadPriority, 0x4000, 0,
                                            static_cast<int32_t>(gTexturePoolPool->threadAffinity), nullptr);
  // The argument block is the record pointer itself; setupThread reads it back through a pointer
  // to a pointer.
  if (thread >= 0 && kernelStartThread(thread, sizeof record, &record) >= 0) {
    record->setupThread = thread;
    return true;
  }
  // A thread that was created but did not start is deleted here. setupThread stays -1, so nobody
  // tries to join it.
  if (thread >= 0) kernelDeleteThread(thread);
  QV_LOG_ERROR("texture pool: no set-up thread for \"%s\"", record->texture.name);
  // Without this, destroyRecord would put the record off at every update and gptTerm would wait
  // for a thread that does not exist.
  record->flags.fetch_and(~kGptFlagSetupThread);
  return false;
}

// Expands the pending image into the mapped pixel buffer and frees the record's copy of it. The
// upload is left to gptUpdate, since this normally runs on a set-up thread.
void runSetup(TextureRecord* record) {
  if (grTextureExpandTid(&record->texture)) grTextureStopExpand(&record->texture);
  void* copy = record->imageCopy;
  // The record lets go of the copy and of the view into it before the memory is freed, so neither
  // is left pointing at freed bytes.
  record->imageCopy = nullptr;
  record->texture.pending = TidImage();
  gptFreeImage(copy);
  // Must stay the last access to the record. The release order pairs with the acquire loads in
  // destroyRecord and gptTerm: whoever sees the flag clear also sees the writes above.
  record->flags.fetch_and(~kGptFlagSetupThread, std::memory_order_release);
}

// Atomic because set-up threads read it while another thread may replace it; null means no hook.
std::atomic<GptSetupThreadHook> gSetupThreadHook{nullptr};

// The hook runs on the set-up thread, before any texel is expanded.
int32_t setupThread(uint32_t, void* argBlock) {
  TextureRecord* record = *static_cast<TextureRecord**>(argBlock);
  if (GptSetupThreadHook hook = gSetupThreadHook.load()) hook(record);
  runSetup(record);
  return 0;
}

// Prepares deferred expansion from a copy of the image, which the record owns from then on; false
// (nothing kept, the copy still the caller's) when the preparation or the thread fails.
bool setupDeferredFromCopy(TextureRecord* record, void* copy, uint32_t size) {
  // Opened again over the copy, since the pending image must refer to memory that lives until the
  // expansion ends.
  TidImage tid;
  if (!tidOpen(tid, copy, size) || grTextureFromTidAsync(&record->texture, tid) != 0) {
    grTextureDestroy(&record->texture);
    return false;
  }
  // Handed over before the thread starts, because runSetup takes the copy from this field and
  // frees it.
  record->imageCopy = copy;
  if (startSetupThread(record)) return true;
  // No thread ran, so the copy still exists and goes back to the caller. Left in the record, it
  // would be freed a second time by destroyRecord.
  record->imageCopy = nullptr;
  grTextureDestroy(&record->texture);
  return false;
}

void* copyOf(const void* image, uint32_t size) {
  void* copy = gptAllocImage(size);
  if (copy != nullptr) std::memcpy(copy, image, size);
  return copy;
}

// The caller keeps its image and may free it after the call. The copy is freed here on failure and
// by runSetup after a successful start.
bool setupDeferred(TextureRecord* record, const void* image, uint32_t size) {
  void* copy = copyOf(image, size);
  if (copy == nullptr) return false;
  if (setupDeferredFromCopy(record, copy, size)) return true;
  gptFreeImage(copy);
  return false;
}

// Palette images (and any image asked to) expand on a thread; swizzled and DXT images, whose pixels
// the deferred path does not lay out, are built at once.
bool wantsThread(const TidImage& tid, int32_t kind, bool force) {
  // `force` only replaces the palette condition: a linear 32-bit image then goes to a thread, but
  // a DXT or swizzled one still does not.
  return (force || kind == kTidSetupPalette) && !tidIsDxt(tid) && !tidIsSwizzled(tid);
}

// Completion callback of the loads started by gptLoadTid, which stores the record and its serial
// as user data. If a load starts at serial 4 and the record is released, the serial becomes 5, the
// stored 4 no longer matches and the result is dropped, even if the record has been reused.
int32_t loadCompleted(void* data, FileLoadRequest* request) {
  auto* record = reinterpret_cast<TextureRecord*>(fsoGetUserData(request, 0));
  // A load the owner released (or a pool that is gone) has nobody left to tell.
  if (gTexturePoolPool == nullptr || !ownsRecord(record) ||
      record->serial != static_cast<uint32_t>(fsoGetUserData(request, 1)))
    return 1;
  if (data == nullptr) {
    markFailed(record, "the file did not load");
    return 1;
  }
  if (!isOn(record, GptList::Loading)) return 1;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  const uint64_t size = fsoGetLoadedSize(request);
  TidImage tid;
  // Larger sizes are refused because the size is narrowed to 32 bits for the copy below.
  const int32_t kind = size <= 0xFFFFFFFFu && tidOpen(tid, data, static_cast<size_t>(size)) ? grTidSetupKind(tid)
                                                                                            : kTidSetupInvalid;
  if (kind == kTidSetupInvalid) {
    markFailed(record, "not a usable TID image");
    return 1;
  }
  // The file manager frees the loaded image when this returns: a set-up thread works on a copy.
  if (wantsThread(tid, kind, fsoGetParam(request, 0) == 1) &&
      setupDeferred(record, data, static_cast<uint32_t>(size)))
    return 1;
  // Also the fallback when no copy or no thread could be had: the loaded data is still valid here.
  // A record whose expansion did start has returned above and stays on the loading list for
  // gptUpdate.
  if (grTextureFromTid(&record->texture, tid, fsoGetParam(request, 1) != 0) != 0) {
    markFailed(record, "the texture cannot be made");
    return 1;
  }
  keepChosenFilter(record);
  grTextureFinishUpload(&record->texture);
  moveTo(record, GptList::Ready);
  return 1;
}

// An image handed in on a thread other than the GPU's is built here, on the main thread.
void buildPending(TextureRecord* record) {
  record->flags.fetch_and(~kGptFlagBuildPending);
  void* copy = record->imageCopy;
  // From here the copy belongs to this function, so each path below must free it or hand it back
  // to the record.
  record->imageCopy = nullptr;
  const uint32_t size = record->pendingSize;
  TidImage tid;
  if (!tidOpen(tid, copy, size)) {
    gptFreeImage(copy);
    markFailed(record, "not a usable TID image");
    return;
  }
  // On success the record owns the copy again and runSetup frees it; on failure it is still ours
  // and the image is built at once.
  if (wantsThread(tid, grTidSetupKind(tid), false) && setupDeferredFromCopy(record, copy, size)) return;
  const bool made = grTextureFromTid(&record->texture, tid, false) == 0;
  gptFreeImage(copy);  // the texel memory holds what it needs
  if (!made) markFailed(record, "the texture cannot be made");
}

// Runs from gptUpdate for records on the release list. A record whose set-up thread is still at
// work is only told to stop; it stays on the list and is tried again at the next update.
void destroyRecord(TextureRecord* record) {
  if ((record->flags.load(std::memory_order_acquire) & kGptFlagSetupThread) != 0) {
    grTextureStopExpand(&record->texture);  // freed by a later update, once the thread let go
    return;
  }
  // The cleared flag says the thread is done with the record, but its handle must still be joined
  // before the record can serve another thread.
  joinSetupThread(record);
  record->Unlink();
  delete record->surface;
  record->surface = nullptr;
  grTextureDestroy(&record->texture);
  gptFreeImage(record->imageCopy);  // an image still waiting to be built
  record->imageCopy = nullptr;
  record->flags.store(0);
  record->request = nullptr;
  record->refCount = 0;
  record->surfaceIndex = 0;
  ++record->serial;
  listOf(GptList::Free).PushBack(record);
}

// Expects a record that is on no list and a caller that holds the pool lock. A failed one goes
// back to the free list along with whatever was partly made.
TextureRecord* finishCreation(TextureRecord* record, bool made) {
  if (!made) {
    returnUnused(record);
    return nullptr;
  }
  listOf(GptList::Ready).PushBack(record);
  return record;
}

}  // namespace

// Set-up and the frame ---------------------------------------------------------------------------------------

bool gptInit(int32_t recordCount, const ThreadPair* threads) {
  // A second call fails and leaves the existing pool untouched.
  if (gTexturePoolPool != nullptr || recordCount <= 0) return false;
  auto* pool = new (std::nothrow) TexturePool();
  if (pool == nullptr) return false;
  pool->records = new (std::nothrow) TextureRecord[static_cast<size_t>(recordCount)];
  if (pool->records == nullptr || !pool->lock.Init()) {
    delete[] pool->records;
    delete pool;
    return false;
  }
  pool->capacity = recordCount;
  for (NodeList& list : pool->lists) list.Init();
  for (int32_t i = 0; i < recordCount; ++i) pool->lists[0].PushBack(&pool->records[i]);
  if (threads != nullptr) {
    pool->threadPriority = threads->priority;
    pool->threadAffinity = threads->affinity;
  }
  // Makes the calling thread the GPU thread: gptSetupTidFromMemory compares against it to decide
  // whether it may build at once.
  pool->glThread = std::this_thread::get_id();
  // Published last, so other code never sees a pool whose lists are not filled yet.
  gTexturePoolPool = pool;
  return true;
}

bool gptTerm() {
  if (gTexturePoolPool == nullptr) return false;
  // File manager lock first, then the pool lock, as in gptLoadTid and gptRelease. Taking them the
  // other way round in one place could deadlock.
  fsoLock();
  gTexturePoolPool->lock.Lock();
  for (int32_t i = 0; i < gTexturePoolPool->capacity; ++i) {
    TextureRecord* record = &gTexturePoolPool->records[i];
    // Asking the expansion to stop keeps the wait below short. runSetup does not take the pool
    // lock, so waiting while holding it does not block the thread.
    grTextureStopExpand(&record->texture);
    while ((record->flags.load(std::memory_order_acquire) & kGptFlagSetupThread) != 0) kernelDelayThread(1000);
    joinSetupThread(record);
    // Advanced before the request is released, so that a completion arriving now is ignored by
    // loadCompleted.
    ++record->serial;
    if (record->request != nullptr) fsoRelease(record->request, true);
    record->request = nullptr;
    delete record->surface;
    record->surface = nullptr;
    grTextureDestroy(&record->texture);
    gptFreeImage(record->imageCopy);
    record->imageCopy = nullptr;
  }
  gTexturePoolPool->depth = 0;
  TexturePool* pool = gTexturePoolPool;
  // Cleared while the lock is still held. The lock is part of the pool, so it has to be unlocked
  // and ended before the pool is deleted.
  gTexturePoolPool = nullptr;
  pool->lock.Unlock();
  fsoUnlock();
  pool->lock.Term();
  delete[] pool->records;
  delete pool;
  return true;
}

// Call it on the thread that called gptInit, as it builds, uploads and destroys GPU textures.
bool gptUpdate() {
  if (gTexturePoolPool == nullptr) return false;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  for (ListNode* node = listOf(GptList::Loading).GetHead(); node != nullptr;) {
    TextureRecord* record = recordOf(node);
    // Read before the record is handled, because moving it to another list rewrites its links.
    node = node->next;
    if ((record->flags.load() & kGptFlagBuildPending) != 0) buildPending(record);
    // This call also uploads an expansion that has finished. Failed loads have no texture to
    // report, so they are passed over and stay on this list.
    if (grTextureIsReady(&record->texture) == nullptr) continue;
    // Progress reaches its end before runSetup has freed the copy and cleared the flag. Joining
    // first makes sure the thread no longer touches a record that shows up as ready.
    joinSetupThread(record);
    keepChosenFilter(record);
    grTextureFinishUpload(&record->texture);
    moveTo(record, GptList::Ready);
  }
  for (ListNode* node = listOf(GptList::Release).GetHead(); node != nullptr;) {
    TextureRecord* record = recordOf(node);
    node = node->next;
    destroyRecord(record);
  }
  return true;
}

int32_t gptGetReadyCount() { return gptGetListCount(GptList::Ready); }

int32_t gptGetCapacity() { return gTexturePoolPool != nullptr ? gTexturePoolPool->capacity : 0; }

// Walks the list, so the cost grows with n; past the end it gives null. It adds no reference, and
// a position may mean another record once the list changes.
TextureRecord* gptGetReadyAt(int32_t n) {
  if (gTexturePoolPool == nullptr || n < 0) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  ListNode* node = listOf(GptList::Ready).GetHead();
  for (; node != nullptr && n > 0; --n) node = node->next;
  return node != nullptr ? recordOf(node) : nullptr;
}

int32_t gptGetListCount(GptList list) {
  if (gTexturePoolPool == nullptr) return 0;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  return static_cast<int32_t>(listOf(list).GetCount());
}

// Creation -----------------------------------------------------------------------------------------------------

TextureRecord* gptLoadTid(int32_t volume, const char* path, const char* name, int32_t priority, bool forceThread,
                          bool mode, bool bufferMemory) {
  if (gTexturePoolPool == nullptr || path == nullptr) return nullptr;
  // Size 0 is refused here, before a record is taken.
  if (fsoGetFileSize(volume, path) == 0) return nullptr;
  fsoLock();
  // loadCompleted drops a record that is not on the loading list, so no completion should come
  // between starting the load and the PushBack below. Both locks are held across the two steps.
  gTexturePoolPool->lock.Lock();
  TextureRecord* record = takeFree();
  if (record != nullptr) {
    FileLoadParams params;
    params.params[0] = forceThread ? 1 : 0;
    params.params[1] = bufferMemory ? 1 : 0;
    params.user[0] = reinterpret_cast<intptr_t>(record);
    // loadCompleted compares this with the record's serial to recognise a load that has been
    // released.
    params.user[1] = static_cast<intptr_t>(record->serial);
    params.callback = loadCompleted;
    params.callbackFlags = mode ? 2 : 0;
    copyFilePart(name, record->texture.name);
    if (fsoLoadWithAllocator(&record->request, volume, path, gptAllocImage, gptFreeImage, &params, priority)) {
      listOf(GptList::Loading).PushBack(record);
    } else {
      QV_LOG_WARN("texture pool: the load of \"%s\" cannot be started", path);
      record->request = nullptr;
      returnUnused(record);
      record = nullptr;
    }
  }
  gTexturePoolPool->lock.Unlock();
  fsoUnlock();
  return record;
}

TextureRecord* gptLoad(int32_t volume, const char* path, const char* name, int32_t priority, bool forceThread,
                       bool bufferMemory) {
  return gptLoadTid(volume, path, name, priority, forceThread, false, bufferMemory);
}

// `name` is not used: the record gets the name stored in the image, and gptFind has to be asked
// for that one. The image stays the caller's and is not needed after the call, because work done
// later uses a copy.
TextureRecord* gptSetupTidFromMemory(const char* name, const void* image, uint32_t size) {
  (void)name;
  if (gTexturePoolPool == nullptr || image == nullptr) return nullptr;
  TidImage tid;
  if (!tidOpen(tid, image, size)) return nullptr;
  const int32_t kind = grTidSetupKind(tid);
  if (kind == kTidSetupInvalid) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  TextureRecord* record = takeFree();
  if (record == nullptr) return nullptr;
  if (std::this_thread::get_id() != gTexturePoolPool->glThread) {
    // Containers are unpacked on loader threads: the GPU work waits for the next gptUpdate.
    record->imageCopy = copyOf(image, size);
    if (record->imageCopy == nullptr) {
      returnUnused(record);
      return nullptr;
    }
    record->pendingSize = size;
    // Fills in size and name now, so gptGetWidth, gptGetHeight and gptFind already answer before
    // the texture is built.
    grTextureObjSetFromTid(&record->texture, tid);
    record->flags.fetch_or(kGptFlagBuildPending);
    listOf(GptList::Loading).PushBack(record);
    return record;
  }
  if (wantsThread(tid, kind, false) && setupDeferred(record, image, size)) {
    listOf(GptList::Loading).PushBack(record);
    return record;
  }
  // Without a copy or a thread the palette is expanded here, from the caller's image.
  return finishCreation(record, grTextureFromTid(&record->texture, tid, false) == 0);
}

TextureRecord* gptCreateRaw(const char* name, int32_t width, int32_t height, int32_t unused, uint32_t memoryKind) {
  (void)unused;
  if (gTexturePoolPool == nullptr) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  TextureRecord* record = takeFree();
  if (record == nullptr) return nullptr;
  return finishCreation(record, grTextureCreateRaw(&record->texture, name, width, height, nullptr, memoryKind) == 0);
}

TextureRecord* gptCreateCompressed(const char* name, int32_t width, int32_t height, int32_t format,
                                   const void* data) {
  if (gTexturePoolPool == nullptr) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  TextureRecord* record = takeFree();
  if (record == nullptr) return nullptr;
  return finishCreation(record,
                        grTextureCreateCompressed(&record->texture, name, width, height, format, data) == 0);
}

// The texture over `memory` exists until a gptUpdate after the last gptRelease destroys it, so the
// memory must be kept until then and not just until the release.
TextureRecord* gptCreateTarget(const char* name, int32_t width, int32_t height, void* memory) {
  if (gTexturePoolPool == nullptr) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  TextureRecord* record = takeFree();
  if (record == nullptr) return nullptr;
  return finishCreation(record, grTextureCreateOver(&record->texture, name, width, height, memory) == 0);
}

TextureRecord* gptCreateRenderTarget(const char* name, uint8_t colorFormat, uint8_t surfaceType, uint8_t layout,
                                     uint8_t depthMode, int32_t width, int32_t height, int32_t count) {
  if (gTexturePoolPool == nullptr) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  TextureRecord* record = takeFree();
  if (record == nullptr) return nullptr;
  record->surface = new (std::nothrow) CSurface();
  if (record->surface == nullptr ||
      !record->surface->Create(colorFormat, surfaceType, layout, depthMode, width, height, count)) {
    QV_LOG_WARN("texture pool: render target \"%s\" (%d x %d) cannot be made", name != nullptr ? name : "",
                width, height);
    return finishCreation(record, false);
  }
  // The texture object of a render target only carries the name and size for queries; the GPU
  // textures come from the surface.
  TextureObject& t = record->texture;
  // Longer names are cut to 31 characters; the terminator is already there because the object
  // starts out empty.
  if (name != nullptr) std::memcpy(t.name, name, std::min<size_t>(std::strlen(name), kTextureNameSize - 1));
  t.width = record->surface->GetWidth();
  t.height = record->surface->GetHeight();
  t.mipCount = 1;
  t.dataSize = static_cast<uint32_t>(record->surface->GetTotalSize());
  t.fromMemory = 1;
  // Keeps the build functions from making a second texture in this object, as they do nothing on
  // an initialised one.
  t.initialised.store(true);
  return finishCreation(record, true);
}

// References -------------------------------------------------------------------------------------------------

TextureRecord* gptFind(const char* name) {
  if (gTexturePoolPool == nullptr || name == nullptr) return nullptr;
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  // Released records are left out, so a texture on its way to destruction is not revived. Each hit
  // adds a reference that needs its own gptRelease.
  for (GptList list : {GptList::Loading, GptList::Ready}) {
    for (ListNode* node = listOf(list).GetHead(); node != nullptr; node = node->next) {
      TextureRecord* record = recordOf(node);
      if (std::strcmp(record->texture.name, name) == 0) {
        ++record->refCount;
        return record;
      }
    }
  }
  return nullptr;
}

// A non-null `name` must equal the record's current name, which guards against a pointer whose
// record now holds another texture.
TextureRecord* gptAddRef(TextureRecord* record, const char* name) {
  if (record == nullptr || !(isOn(record, GptList::Loading) || isOn(record, GptList::Ready))) return nullptr;
  if (name != nullptr && std::strcmp(record->texture.name, name) != 0) return nullptr;
  ++record->refCount;
  return record;
}

// refCount holds the references beyond the creator's. After one create and one gptFind it is 1:
// the first release lowers it to 0 and the second queues the record for destruction. Further
// releases of a queued record change nothing and still return true.
bool gptRelease(TextureRecord* record) {
  if (record == nullptr || gTexturePoolPool == nullptr || !ownsRecord(record)) return false;
  fsoLock();
  mtSafeObjectGuard lock(gTexturePoolPool->lock);
  bool released = true;
  if (isOn(record, GptList::Free)) {
    QV_LOG_ERROR("texture pool: a record that is free already is released again");
    released = false;
  } else if (record->refCount > 0) {
    --record->refCount;
  } else if (!isOn(record, GptList::Release)) {
    // A completion of this load that still comes is ignored from here on.
    ++record->serial;
    FileLoadRequest* request = record->request;
    record->request = nullptr;
    if (request != nullptr) fsoRelease(request, true);
    // Only queued: the caller may be on another thread and a set-up thread may still be writing,
    // so gptUpdate does the destroying.
    moveTo(record, GptList::Release);
  }
  fsoUnlock();
  return released;
}

// Does the set-up thread's work on the calling thread. Not to be used while a set-up thread has
// the record, since both would take and free the same image copy.
void gptSetupTidNow(TextureRecord* record) {
  if (record != nullptr) runSetup(record);
}

void gptSetSetupThreadHook(GptSetupThreadHook hook) { gSetupThreadHook.store(hook); }

// Use ------------------------------------------------------------------------------------------------------------

bool gptCopyPixels(TextureRecord* record, uint32_t bytes, const void* source) {
  return record != nullptr && grTextureCopyPixels(&record->texture, bytes, source);
}

GpuTexture* texPoolGetReadyTexture(const TextureRecord* record) {
  if (record == nullptr || gTexturePoolPool == nullptr) return nullptr;
  // Render targets answer from their surface whatever list they are on; surfaceIndex picks the
  // texture.
  if (record->surface != nullptr) return record->surface->GetTexture(record->surfaceIndex);
  // A released record still gives its texture until gptUpdate destroys it. A loading one gives
  // null even if its GPU texture exists, because the pixels may not be uploaded yet.
  if (!isOn(record, GptList::Ready) && !isOn(record, GptList::Release)) return nullptr;
  GpuTexture* gpu = record->texture.gpu;
  return gpu != nullptr && gpu->texture != nullptr ? gpu : nullptr;
}

// 2 means usable and 1 not yet or not at all, which includes null records and failed loads. A
// ready texture counts as 1 while its pixel buffer is mapped.
int32_t texPoolGetState(const TextureRecord* record) {
  if (record == nullptr) return 1;
  if (record->surface != nullptr) return 2;
  return texPoolGetReadyTexture(record) != nullptr && record->texture.mapped == nullptr ? 2 : 1;
}

bool gptIsLoadFailed(const TextureRecord* record) {
  return record != nullptr && (record->flags.load() & kGptFlagLoadFailed) != 0;
}

bool gptIsRenderSurface(const TextureRecord* record) { return record != nullptr && record->surface != nullptr; }

int32_t texPoolSetLinearFilter(TextureRecord* record, bool linear) {
  if (record == nullptr) return 1;
  if (linear)
    record->flags.fetch_or(kGptFlagLinear);
  else
    record->flags.fetch_and(~kGptFlagLinear);
  const uint32_t filter = linear ? 1 : 0;
  if (record->surface != nullptr) {
    // For a render target the filter goes to texture 0 of the surface, and the call reports
    // success regardless of the result.
    grTextureSetFilter(record->surface->GetTexture(0), filter, filter);
    return 0;
  }
  // Kept for a texture still on its way: finishing the upload applies it.
  record->texture.linearFilter = linear ? 1 : 0;
  return grTextureObjSetFilter(&record->texture, filter, filter) ? 1 : 0;
}

int32_t gptSetLinearFilter(TextureRecord* record, bool linear) { return texPoolSetLinearFilter(record, linear); }

int32_t gptGetWidth(const TextureRecord* record) { return record != nullptr ? record->texture.width : 0; }

int32_t gptGetHeight(const TextureRecord* record) { return record != nullptr ? record->texture.height : 0; }

TextureRecord* gptPushRenderTarget(TextureRecord* record, int32_t colorBufferIndex, bool clear, uint32_t clearMask) {
  // Draws what is queued into the target it was meant for, before the binding changes.
  primFlush();
  if (gTexturePoolPool == nullptr || record == nullptr || record->surface == nullptr) return nullptr;
  if (gTexturePoolPool->depth >= kGptRenderTargetDepth) {
    QV_LOG_ERROR("texture pool: render targets nested deeper than %d; \"%s\" is not bound", kGptRenderTargetDepth,
                 record->texture.name);
    // Nothing was pushed or bound, so the caller must not pop after a null result.
    return nullptr;
  }
  gTexturePoolPool->stack[gTexturePoolPool->depth].surface = grGetCurrentSurface();
  gTexturePoolPool->stack[gTexturePoolPool->depth].index = grGetCurrentSurfaceIndex();
  ++gTexturePoolPool->depth;
  record->surface->Bind(colorBufferIndex, clear, clearMask);
  return record;
}

bool gptPopRenderTarget() {
  if (gTexturePoolPool == nullptr || gTexturePoolPool->depth <= 0) {
    QV_LOG_ERROR("texture pool: a render target popped without a push");
    return false;
  }
  // Lowered first, so that it indexes the entry of the last push: that push wrote entry 0 and left
  // depth 1, and this pop goes back to 0 and reads entry 0.
  --gTexturePoolPool->depth;
  // Must come before the rebind, or queued primitives would land in the restored target.
  primFlush();
  CSurface* saved = gTexturePoolPool->stack[gTexturePoolPool->depth].surface;
  if (saved != nullptr)
    saved->Bind(gTexturePoolPool->stack[gTexturePoolPool->depth].index, false, 0);
  else
    grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
  return true;
}

int32_t gptGetRenderTargetDepth() { return gTexturePoolPool != nullptr ? gTexturePoolPool->depth : 0; }

void* gptAllocImage(uint32_t size) {
  // Rounds up to a multiple of 128: 100 gives 128 and 129 gives 256. Size 0 rounds to 0 and gets
  // one full unit instead. Widening to size_t first keeps sizes near the 32-bit limit from
  // wrapping on 64-bit builds.
  const size_t rounded = (static_cast<size_t>(size) + kImageAlignment - 1) / kImageAlignment * kImageAlignment;
  return ::operator new(rounded == 0 ? kImageAlignment : rounded, std::align_val_t{kImageAlignment}, std::nothrow);
}

// Blocks from gptAllocImage have to be freed here, as the alignment passed to delete must match
// the one used for new. Null is accepted, so callers pass imageCopy without testing it.
void gptFreeImage(void* block) {
  if (block != nullptr) ::operator delete(block, std::align_val_t{kImageAlignment});
}
