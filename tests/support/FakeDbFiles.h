#pragma once
// File and texture services for the database core with the timing in the test's hands: reads stay
// pending until the test delivers them (from any thread the loader uses to ask), a path can be held
// so the loader blocks inside its request, cancels answer the way the test chose, and every buffer
// and texture is counted so leaks and double releases show. While one exists it is the core's
// service.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "database/core/DbCoreServices.h"

namespace qvtest {

class FakeDbFiles {
 public:
  enum class CancelReply { NullAtOnce, NullLater, DataLater };

  FakeDbFiles();
  ~FakeDbFiles();
  FakeDbFiles(const FakeDbFiles&) = delete;
  FakeDbFiles& operator=(const FakeDbFiles&) = delete;

  // A file of volume 0 under "/database/" unless the path starts with '/'.
  void addFile(const std::string& path, std::vector<uint8_t> bytes, int32_t volume = 0);
  void setCancelReply(CancelReply reply);
  // Reads of this path end without data.
  void failPath(const std::string& path);
  // The loader's request of this path waits inside load() until release().
  void hold(const std::string& path);
  void release();
  bool isHolding() const;  // a request is waiting in a hold now

  // Reads of this path stay pending (completeNext passes them over) until undeferred.
  void defer(const std::string& path);
  void undefer();
  // Delivers the oldest pending read; false when none is pending.
  bool completeNext();
  // Delivers until nothing is pending (reads queued meanwhile included).
  void completeAll();
  int32_t pending() const;
  // Paths asked for (in order), and how often one was.
  std::vector<std::string> requested() const;
  int32_t requestsOf(const std::string& path) const;
  int32_t cancels() const;

  int32_t liveBuffers() const;
  int32_t badFrees() const;
  int32_t allocations() const;

 private:
  struct Read {
    FileLoadRequest** slot;
    FileLoadRequest* token;
    void* buffer;
    uint64_t capacity;
    DbLoadDoneFn done;
    intptr_t user[3];
    std::string path;
    bool cancelled;
  };
  static uint64_t fileSize(int32_t volume, const char* path);
  static bool load(FileLoadRequest** slot, int32_t volume, const char* path, void* buffer, uint64_t capacity,
                   int32_t priority, DbLoadDoneFn done, const intptr_t user[3]);
  static void cancel(FileLoadRequest* request);
  static void* allocBuffer(uint64_t size, const char* name);
  static void freeBuffer(void* buffer);
  static std::string keyOf(int32_t volume, const char* path);
  void deliver(Read read);

  DbCoreFiles service_;
  mutable std::mutex lock_;
  std::condition_variable holdWake_;
  std::map<std::string, std::vector<uint8_t>> contents_;
  std::set<std::string> failing_;
  std::string held_;
  std::string deferred_;
  bool holding_ = false;
  std::deque<Read> reads_;
  std::vector<std::string> requested_;
  CancelReply reply_ = CancelReply::NullLater;
  int32_t cancels_ = 0;
  int32_t allocations_ = 0;
  int32_t badFrees_ = 0;
  std::set<void*> live_;
  uintptr_t nextToken_ = 0x1000;
};

class FakeDbTextures {
 public:
  FakeDbTextures();
  ~FakeDbTextures();
  FakeDbTextures(const FakeDbTextures&) = delete;
  FakeDbTextures& operator=(const FakeDbTextures&) = delete;

  // Loads of this path return null at once (no such file).
  void missing(const std::string& path);
  // Loads of this path fail when finished.
  void failing(const std::string& path);
  // Every loading texture becomes ready (or failed).
  void finishAll();
  void setFinishAtOnce(bool atOnce) { atOnce_ = atOnce; }

  int32_t loads() const;
  int32_t live() const;  // made and not yet released
  int32_t badReleases() const;
  bool wasLoaded(const std::string& path) const;
  // The path a texture was loaded from ("" for the surface or an unknown record).
  std::string pathOf(const TextureRecord* texture) const;
  bool isClamped(const TextureRecord* texture) const;

 private:
  enum class State { Loading, Ready, Failed };
  struct Entry {
    std::string path;
    State state;
    bool clamped;
  };
  static TextureRecord* load(int32_t volume, const char* path);
  static void releaseTexture(TextureRecord* texture);
  static bool isReady(const TextureRecord* texture);
  static bool isFailed(const TextureRecord* texture);
  static int32_t width(const TextureRecord* texture);
  static int32_t height(const TextureRecord* texture);
  static void clampWrap(TextureRecord* texture);
  static TextureRecord* surface(const char* name, int32_t width, int32_t height);
  TextureRecord* make(const std::string& path, State state);

  DbCoreTextures service_;
  std::set<std::string> missing_;
  std::set<std::string> failing_;
  std::map<const TextureRecord*, Entry> entries_;
  std::vector<std::string> loaded_;
  int32_t badReleases_ = 0;
  bool atOnce_ = false;
};

}  // namespace qvtest
