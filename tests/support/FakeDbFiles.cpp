/*
 * Plays the file and texture services of the database core from memory. A file request becomes a
 * Read in a queue, and completeNext() takes one out and has deliver() copy the bytes and call the
 * loader back. Textures are records whose state changes when finishAll() runs. The service tables
 * hold plain functions, so these find their object through gFiles and gTextures, which means one
 * object of each kind at a time. The file side guards its state with lock_ and lets go of it
 * before calling back; the texture side has no lock.
 */
#include "FakeDbFiles.h"

#include <cstdlib>
#include <cstring>

#include "graphics/texture/TexturePool.h"

namespace qvtest {
namespace {
FakeDbFiles* gFiles = nullptr;
FakeDbTextures* gTextures = nullptr;
}  // namespace

FakeDbFiles::FakeDbFiles() {
  service_ = {fileSize, load, cancel, allocBuffer, freeBuffer};
  gFiles = this;
  dbSetCoreFiles(&service_);
}

FakeDbFiles::~FakeDbFiles() {
  dbSetCoreFiles(nullptr);
  gFiles = nullptr;
  // Buffers the core has not given back are freed here, so read liveBuffers() before this point.
  for (void* b : live_) std::free(b);
}

// Volume 0 and "/database/a.bin" give "0:/database/a.bin"; deliver() cuts at the first colon to
// get the path back.
std::string FakeDbFiles::keyOf(int32_t volume, const char* path) { return std::to_string(volume) + ":" + path; }

void FakeDbFiles::addFile(const std::string& path, std::vector<uint8_t> bytes, int32_t volume) {
  const std::string full = path.empty() || path[0] != '/' ? "/database/" + path : path;
  std::lock_guard<std::mutex> g(lock_);
  contents_[keyOf(volume, full.c_str())] = std::move(bytes);
}

void FakeDbFiles::setCancelReply(CancelReply reply) {
  std::lock_guard<std::mutex> g(lock_);
  reply_ = reply;
}

// Paths for failPath() and hold() are compared whole and without a volume, so they need the
// "/database/" that addFile() would put in front.
void FakeDbFiles::failPath(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  failing_.insert(path);
}

void FakeDbFiles::hold(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  held_ = path;
}

void FakeDbFiles::release() {
  std::lock_guard<std::mutex> g(lock_);
  // The empty string is what the wait in load() looks for; the notify alone would not let it
  // through.
  held_.clear();
  holdWake_.notify_all();
}

bool FakeDbFiles::isHolding() const {
  std::lock_guard<std::mutex> g(lock_);
  return holding_;
}

uint64_t FakeDbFiles::fileSize(int32_t volume, const char* path) {
  std::lock_guard<std::mutex> g(gFiles->lock_);
  auto it = gFiles->contents_.find(keyOf(volume, path));
  // An unknown file and an empty one both give 0.
  return it != gFiles->contents_.end() ? it->second.size() : 0;
}

bool FakeDbFiles::load(FileLoadRequest** slot, int32_t volume, const char* path, void* buffer, uint64_t capacity,
                       int32_t, DbLoadDoneFn done, const intptr_t user[3]) {
  FakeDbFiles* f = gFiles;
  std::unique_lock<std::mutex> g(f->lock_);
  // A file that was not added is refused here, before it is noted in requested_.
  if (f->contents_.count(keyOf(volume, path)) == 0) return false;
  if (!f->held_.empty() && f->held_ == path) {
    f->holding_ = true;
    // The wait gives up lock_ while it sleeps, so the test thread can still call isHolding() and
    // release().
    f->holdWake_.wait(g, [f] { return f->held_.empty(); });
    f->holding_ = false;
  }
  // The token is a running number in pointer form; it is compared in cancel() and must not be
  // dereferenced.
  Read r{slot, reinterpret_cast<FileLoadRequest*>(f->nextToken_++), buffer, capacity, done, {}, keyOf(volume, path),
         false};
  std::memcpy(r.user, user, sizeof r.user);
  // Slot and queue entry are both filled under the lock, so a delivery on another thread cannot
  // clear the slot before it is set.
  if (slot != nullptr) *slot = r.token;
  f->reads_.push_back(r);
  f->requested_.push_back(path);
  return true;
}

void FakeDbFiles::cancel(FileLoadRequest* request) {
  FakeDbFiles* f = gFiles;
  std::unique_lock<std::mutex> g(f->lock_);
  ++f->cancels_;
  for (auto it = f->reads_.begin(); it != f->reads_.end(); ++it) {
    if (it->token != request) continue;
    if (it->slot != nullptr) *it->slot = nullptr;
    // Forgetting the slot keeps the later delivery from writing to it, as the caller may have
    // reused it by then.
    it->slot = nullptr;
    if (f->reply_ == CancelReply::NullAtOnce) {
      // The read is copied and taken out before the callback, which may call this service again;
      // holding the plain mutex across it would deadlock.
      Read r = *it;
      f->reads_.erase(it);
      g.unlock();
      r.done(nullptr, 0, r.user);
      return;
    }
    // NullLater makes deliver() end the read without data; DataLater leaves it unmarked, so its
    // bytes still arrive after the cancel.
    it->cancelled = f->reply_ == CancelReply::NullLater;
    return;
  }
}

void* FakeDbFiles::allocBuffer(uint64_t size, const char*) {
  void* b = std::malloc(static_cast<size_t>(size));
  std::lock_guard<std::mutex> g(gFiles->lock_);
  ++gFiles->allocations_;
  gFiles->live_.insert(b);
  return b;
}

void FakeDbFiles::freeBuffer(void* buffer) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> g(gFiles->lock_);
  // A pointer that is not live, such as one freed twice, is counted and kept away from std::free.
  if (gFiles->live_.erase(buffer) == 0) {
    ++gFiles->badFrees_;
    return;
  }
  std::free(buffer);
}

// Finishes a read that has already left the queue: the outcome is settled under the lock, the copy
// and the callback happen outside it.
void FakeDbFiles::deliver(Read r) {
  bool withData;
  const std::vector<uint8_t>* bytes = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (r.slot != nullptr) *r.slot = nullptr;
    const std::string path = r.path.substr(r.path.find(':') + 1);
    auto it = contents_.find(r.path);
    // A file larger than the buffer also ends without data: 100 bytes into a capacity of 64 give
    // null and size 0.
    withData = !r.cancelled && failing_.count(path) == 0 && it != contents_.end() && it->second.size() <= r.capacity;
    // Map nodes stay in place when other files are added, so the pointer holds after the lock is
    // dropped as long as this path is not replaced.
    if (withData) bytes = &it->second;
  }
  if (withData) {
    std::memcpy(r.buffer, bytes->data(), bytes->size());
    r.done(r.buffer, bytes->size(), r.user);
  } else {
    r.done(nullptr, 0, r.user);
  }
}

void FakeDbFiles::defer(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  // One path of volume 0 can be deferred at a time; a second call replaces the first.
  deferred_ = keyOf(0, path.c_str());
}

void FakeDbFiles::undefer() {
  std::lock_guard<std::mutex> g(lock_);
  deferred_.clear();
}

bool FakeDbFiles::completeNext() {
  Read r;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto it = reads_.begin();
    while (it != reads_.end() && !deferred_.empty() && it->path == deferred_) ++it;
    // With A deferred and A, B queued, B is delivered; with A alone the answer is false although
    // pending() says 1.
    if (it == reads_.end()) return false;
    r = *it;
    reads_.erase(it);
  }
  deliver(r);
  return true;
}

void FakeDbFiles::completeAll() {
  // A read queued by a callback is picked up by the next turn; a deferred one is left in the
  // queue.
  while (completeNext()) {
  }
}

int32_t FakeDbFiles::pending() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int32_t>(reads_.size());
}

std::vector<std::string> FakeDbFiles::requested() const {
  std::lock_guard<std::mutex> g(lock_);
  return requested_;
}

int32_t FakeDbFiles::requestsOf(const std::string& path) const {
  std::lock_guard<std::mutex> g(lock_);
  int32_t n = 0;
  for (const std::string& p : requested_) n += p == path ? 1 : 0;
  return n;
}

int32_t FakeDbFiles::cancels() const {
  std::lock_guard<std::mutex> g(lock_);
  return cancels_;
}

int32_t FakeDbFiles::liveBuffers() const {
  std::lock_guard<std::mutex> g(lock_);
  return static_cast<int32_t>(live_.size());
}

int32_t FakeDbFiles::badFrees() const {
  std::lock_guard<std::mutex> g(lock_);
  return badFrees_;
}

int32_t FakeDbFiles::allocations() const {
  std::lock_guard<std::mutex> g(lock_);
  return allocations_;
}

// Textures ----------------------------------------------------------------------------------------------

FakeDbTextures::FakeDbTextures() {
  service_ = {load, releaseTexture, isReady, isFailed, width, height, clampWrap, surface};
  gTextures = this;
  dbSetCoreTextures(&service_);
}

FakeDbTextures::~FakeDbTextures() {
  dbSetCoreTextures(nullptr);
  gTextures = nullptr;
  // Records that were not released are deleted here; the map keys are const only for lookup.
  for (auto& e : entries_) delete const_cast<TextureRecord*>(e.first);
}

void FakeDbTextures::missing(const std::string& path) { missing_.insert(path); }
void FakeDbTextures::failing(const std::string& path) { failing_.insert(path); }

void FakeDbTextures::finishAll() {
  for (auto& e : entries_)
    if (e.second.state == State::Loading)
      e.second.state = failing_.count(e.second.path) != 0 ? State::Failed : State::Ready;
}

TextureRecord* FakeDbTextures::make(const std::string& path, State state) {
  auto* t = new TextureRecord();
  entries_[t] = {path, state, false};
  return t;
}

TextureRecord* FakeDbTextures::load(int32_t, const char* path) {
  FakeDbTextures* f = gTextures;
  // Noted before the missing check, so loads() and wasLoaded() include paths that gave null.
  f->loaded_.push_back(path);
  if (f->missing_.count(path) != 0) return nullptr;
  TextureRecord* t = f->make(path, State::Loading);
  // This finishes every texture still loading, not just the new one.
  if (f->atOnce_) f->finishAll();
  return t;
}

void FakeDbTextures::releaseTexture(TextureRecord* texture) {
  FakeDbTextures* f = gTextures;
  auto it = f->entries_.find(texture);
  // The pointer is only looked up, so a second release is counted without touching freed memory.
  if (it == f->entries_.end()) {
    ++f->badReleases_;
    return;
  }
  f->entries_.erase(it);
  delete texture;
}

bool FakeDbTextures::isReady(const TextureRecord* t) {
  auto it = gTextures->entries_.find(t);
  // A texture that is loading or unknown is neither ready nor failed.
  return it != gTextures->entries_.end() && it->second.state == State::Ready;
}

bool FakeDbTextures::isFailed(const TextureRecord* t) {
  auto it = gTextures->entries_.find(t);
  return it != gTextures->entries_.end() && it->second.state == State::Failed;
}

// Every texture reports 64 by 32, whatever its file.
int32_t FakeDbTextures::width(const TextureRecord*) { return 64; }
int32_t FakeDbTextures::height(const TextureRecord*) { return 32; }

void FakeDbTextures::clampWrap(TextureRecord* t) {
  auto it = gTextures->entries_.find(t);
  if (it != gTextures->entries_.end()) it->second.clamped = true;
}

// A surface is ready from the start and counts in live() but not in loads().
TextureRecord* FakeDbTextures::surface(const char*, int32_t, int32_t) { return gTextures->make("", State::Ready); }

int32_t FakeDbTextures::loads() const { return static_cast<int32_t>(loaded_.size()); }
int32_t FakeDbTextures::live() const { return static_cast<int32_t>(entries_.size()); }
int32_t FakeDbTextures::badReleases() const { return badReleases_; }
bool FakeDbTextures::wasLoaded(const std::string& path) const {
  for (const std::string& p : loaded_)
    if (p == path) return true;
  return false;
}
std::string FakeDbTextures::pathOf(const TextureRecord* t) const {
  auto it = entries_.find(t);
  return it != entries_.end() ? it->second.path : std::string();
}
bool FakeDbTextures::isClamped(const TextureRecord* t) const {
  auto it = entries_.find(t);
  return it != entries_.end() && it->second.clamped;
}

}  // namespace qvtest
