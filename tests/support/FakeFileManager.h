#pragma once
// A file manager for the script loader with completion timing in the test's hands: reads stay
// pending until the test delivers them, a cancel answers the way the test chose, and every buffer the
// loader allocates through it is counted so a leak or a second free shows. While one exists it is the
// loader's file service; after serveEventFiles it is the event layer's too (sizes, reads, cancels and
// its heap), whose completions get request records the file manager's accessors read.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <memory>

#include "game/event/AdvServices.h"
#include "script/loader/Stcm2Loader.h"

struct FileLoadRequest;

namespace qvtest {

class FakeFileManager {
 public:
  // How a cancelled read ends: its completion with null inside the cancel (a queued read), with null
  // at the next delivery (a read that was stopped), or with the data at the next delivery (a read
  // that finished before the stop took hold).
  enum class CancelReply { NullAtOnce, NullLater, DataLater };

  FakeFileManager();
  ~FakeFileManager();
  FakeFileManager(const FakeFileManager&) = delete;
  FakeFileManager& operator=(const FakeFileManager&) = delete;

  void addFile(int32_t volume, const std::string& path, std::vector<uint8_t> bytes);
  void serveEventFiles();
  void setCancelReply(CancelReply reply) { cancelReply_ = reply; }
  void setRefuseLoads(bool refuse) { refuse_ = refuse; }
  void setFailReads(bool fail) { failReads_ = fail; }

  // Delivers the oldest pending read (data copied into its buffer, or null when reads fail or it was
  // cancelled); false when none is pending.
  bool completeNext();
  void completeAll();
  int32_t pending() const { return static_cast<int32_t>(reads_.size()); }
  int32_t loads() const { return loads_; }
  int32_t loadsOf(const std::string& path) const;  // event-layer reads of this path, on any volume
  int32_t cancels() const { return cancels_; }

  // Buffers: allocations, the frees of one buffer, buffers still live, frees of unknown buffers.
  int32_t allocations() const { return allocations_; }
  int32_t freesOf(const void* buffer) const;
  int32_t liveBuffers() const { return static_cast<int32_t>(live_.size()); }
  int32_t badFrees() const { return badFrees_; }
  void* lastBuffer() const { return lastBuffer_; }

 private:
  struct Read {
    std::string key;
    void* buffer;
    uint64_t capacity;
    Stcm2LoadDoneFn done;
    intptr_t user[3];
    bool cancelled;
    int32_t id;
    FileLoadRequest* request = nullptr;  // an event read's record
    FileLoadRequest** handleSlot = nullptr;
  };

  static std::string keyOf(int32_t volume, const char* path);
  static uint64_t fileSize(int32_t volume, const char* path);
  static void* load(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t priority,
                    Stcm2LoadDoneFn done, const intptr_t user[3]);
  static void cancel(void* request);
  static bool eventLoad(FileLoadRequest** slot, int32_t archive, const char* path, void* buffer,
                        const FileLoadParams* params, int32_t priority);
  static void eventCancel(FileLoadRequest* request);
  static void* eventAlloc(size_t size) { return allocBuffer(size, "event"); }
  static void* allocBuffer(uint64_t size, const char* name);
  static void freeBuffer(void* buffer);
  void deliver(Read read, bool withData);
  // Answers a cancel of the pending read `it` the way the test chose.
  void cancelRead(std::deque<Read>::iterator it);

  Stcm2LoaderFiles files_;
  std::map<std::string, std::vector<uint8_t>> contents_;
  std::deque<Read> reads_;
  CancelReply cancelReply_ = CancelReply::NullLater;
  bool refuse_ = false;
  bool failReads_ = false;
  int32_t loads_ = 0;
  std::vector<std::string> loadPaths_;
  int32_t cancels_ = 0;
  int32_t nextId_ = 1;
  int32_t allocations_ = 0;
  int32_t badFrees_ = 0;
  std::map<const void*, int32_t> live_;
  std::map<const void*, int32_t> frees_;
  std::vector<std::unique_ptr<FileLoadRequest>> requests_;
  std::unique_ptr<AdvServices> previousEvent_;
  void* lastBuffer_ = nullptr;
};

}  // namespace qvtest
