/*
 * Queues file reads and completes them only when the test asks, or inside a cancel if the test
 * chose that. Script loader reads carry a completion function and a numeric id, while event reads
 * carry a `FileLoadRequest` record; both wait in `reads_` and end in `deliver`. Buffers of both
 * sides pass through `allocBuffer` and `freeBuffer`, which keep the live and freed counts. The
 * static service functions find the object through `gFake`.
 */
#include "FakeFileManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "middleware/fileload/FileLoadInternal.h"

namespace qvtest {

namespace {
FakeFileManager* gFake = nullptr;
}

FakeFileManager::FakeFileManager() {
  // Filled by position, so the order here must follow the members of `Stcm2LoaderFiles`.
  files_ = {fileSize, load, cancel, allocBuffer, freeBuffer};
  gFake = this;
  stcm2LoaderSetFiles(&files_);
}

FakeFileManager::~FakeFileManager() {
  // Event services are put back only if `serveEventFiles` replaced them, and while `gFake` is
  // still set. Reads still pending are dropped without a completion.
  if (previousEvent_) advSetServices(previousEvent_.get());
  stcm2LoaderSetFiles(nullptr);
  gFake = nullptr;
  for (auto& [buffer, count] : live_) std::free(const_cast<void*>(buffer));
}

std::string FakeFileManager::keyOf(int32_t volume, const char* path) { return std::to_string(volume) + ":" + path; }

void FakeFileManager::addFile(int32_t volume, const std::string& path, std::vector<uint8_t> bytes) {
  contents_[keyOf(volume, path.c_str())] = std::move(bytes);
}

int32_t FakeFileManager::loadsOf(const std::string& path) const {
  return static_cast<int32_t>(std::count(loadPaths_.begin(), loadPaths_.end(), path));
}

void FakeFileManager::serveEventFiles() {
  // Saved only once: a second call would otherwise store the fake's own functions as the ones to
  // restore.
  if (!previousEvent_) previousEvent_ = std::make_unique<AdvServices>(advServices());
  AdvServices s = advServices();
  s.fileSize = fileSize;
  s.fileLoad = eventLoad;
  s.fileCancel = eventCancel;
  s.heapAlloc = eventAlloc;
  s.heapFree = freeBuffer;
  advSetServices(&s);
}

bool FakeFileManager::eventLoad(FileLoadRequest** slot, int32_t archive, const char* path, void* buffer,
                                const FileLoadParams* params, int32_t) {
  if (gFake->refuse_ || path == nullptr) return false;
  ++gFake->loads_;
  gFake->loadPaths_.emplace_back(path);
  auto request = std::make_unique<FileLoadRequest>();
  FileLoadRequest* r = request.get();
  // Records are kept until the fake is destroyed, so a request pointer stays readable after its
  // read has completed.
  gFake->requests_.push_back(std::move(request));
  r->inUse = true;
  r->archive = archive;
  std::snprintf(r->path, sizeof r->path, "%s", path);
  r->buffer = buffer;
  if (params != nullptr) {
    r->capacity = params->capacity;
    std::memcpy(r->params, params->params, sizeof r->params);
    std::memcpy(r->user, params->user, sizeof r->user);
    r->callback = params->callback;
  }
  r->handleSlot = slot;
  if (slot != nullptr) *slot = r;
  // `done` stays null for an event read; `deliver` tells the two kinds apart by `request`.
  Read read = {keyOf(archive, path), buffer, r->capacity, nullptr, {}, false, gFake->nextId_++};
  read.request = r;
  read.handleSlot = slot;
  gFake->reads_.push_back(read);
  return true;
}

void FakeFileManager::cancelRead(std::deque<Read>::iterator it) {
  if (cancelReply_ == CancelReply::NullAtOnce) {
    // Copied and erased before delivery, since the erase ends the iterator and the completion may
    // itself change the queue.
    const Read read = *it;
    reads_.erase(it);
    deliver(read, false);
  } else {
    // The read keeps its place in the queue, and `completeNext` decides whether it ends with null
    // or with data.
    it->cancelled = true;
  }
}

void FakeFileManager::eventCancel(FileLoadRequest* request) {
  ++gFake->cancels_;
  for (auto it = gFake->reads_.begin(); it != gFake->reads_.end(); ++it) {
    if (it->request != request) continue;
    // As the file manager does, the owner's handle is let go at once.
    if (it->handleSlot != nullptr && *it->handleSlot == request) *it->handleSlot = nullptr;
    // The owner may be gone by the time a later delivery comes, so the address of its handle is
    // forgotten too.
    it->handleSlot = nullptr;
    gFake->cancelRead(it);
    return;
  }
}

uint64_t FakeFileManager::fileSize(int32_t volume, const char* path) {
  auto it = gFake->contents_.find(keyOf(volume, path));
  return it == gFake->contents_.end() ? 0 : it->second.size();
}

void* FakeFileManager::load(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t,
                            Stcm2LoadDoneFn done, const intptr_t user[3]) {
  if (gFake->refuse_) return nullptr;
  ++gFake->loads_;
  Read read = {keyOf(volume, path), buffer, capacity, done, {user[0], user[1], user[2]}, false, gFake->nextId_++};
  gFake->reads_.push_back(read);
  // The id itself serves as the handle. Ids start at 1, so an accepted load is never mistaken for
  // a refused one, which returns null.
  return reinterpret_cast<void*>(static_cast<intptr_t>(read.id));
}

void FakeFileManager::cancel(void* request) {
  ++gFake->cancels_;
  const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(request));
  for (auto it = gFake->reads_.begin(); it != gFake->reads_.end(); ++it) {
    if (it->id != id) continue;
    gFake->cancelRead(it);
    return;
  }
}

void* FakeFileManager::allocBuffer(uint64_t size, const char*) {
  void* p = std::calloc(1, static_cast<size_t>(size));
  if (p == nullptr) return nullptr;
  ++gFake->allocations_;
  gFake->live_[p] = 1;
  // The heap can hand out an address again, so the frees of an earlier buffer there must not count
  // for this one.
  gFake->frees_.erase(p);
  gFake->lastBuffer_ = p;
  return p;
}

void FakeFileManager::freeBuffer(void* buffer) {
  auto it = gFake->live_.find(buffer);
  // A second free, an unknown pointer or null is only counted, not passed to `std::free`. Freeing
  // one buffer twice gives `freesOf` 2 and `badFrees` 1.
  if (it == gFake->live_.end()) {
    ++gFake->badFrees_;
    ++gFake->frees_[buffer];
    return;
  }
  gFake->live_.erase(it);
  ++gFake->frees_[buffer];
  std::free(buffer);
}

int32_t FakeFileManager::freesOf(const void* buffer) const {
  auto it = frees_.find(buffer);
  return it == frees_.end() ? 0 : it->second;
}

void FakeFileManager::deliver(Read read, bool withData) {
  void* data = nullptr;
  uint64_t size = 0;
  if (withData) {
    auto it = contents_.find(read.key);
    if (it != contents_.end()) {
      // Cut to the capacity: a 100-byte file read with capacity 64 copies and reports 64. An
      // absent file ends with null and size 0.
      size = it->second.size() < read.capacity ? it->second.size() : read.capacity;
      std::memcpy(read.buffer, it->second.data(), static_cast<size_t>(size));
      data = read.buffer;
    }
  }
  if (read.request != nullptr) {
    read.request->size = size;
    // The handle is cleared before the callback, so a new load the callback starts on the same
    // handle is not wiped. The record stays in use until the callback returns.
    if (read.handleSlot != nullptr && *read.handleSlot == read.request) *read.handleSlot = nullptr;
    if (read.request->callback != nullptr) read.request->callback(data, read.request);
    read.request->inUse = false;
    return;
  }
  read.done(data, size, read.user);
}

bool FakeFileManager::completeNext() {
  if (reads_.empty()) return false;
  const Read read = reads_.front();
  // Removed before delivery, so a completion that loads or cancels does not meet its own read.
  reads_.pop_front();
  // The cancel reply is looked up now, not when the cancel came, and failing reads override
  // `DataLater`.
  const bool withData =
      !failReads_ && (!read.cancelled || cancelReply_ == CancelReply::DataLater);
  deliver(read, withData);
  return true;
}

void FakeFileManager::completeAll() {
  // Reads queued by completions are delivered too, so a completion that always queues another
  // would keep this running.
  while (completeNext()) {
  }
}

}  // namespace qvtest
