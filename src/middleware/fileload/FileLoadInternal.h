#pragma once
// The file load manager's block, shared by its own files only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "middleware/fileload/FileLoadManager.h"
#include "runtime/util/SafeObject.h"

struct GdatFileCommand;

struct FileVolumeSlot {
  int32_t volumeId = 0;
  char name[32] = {};
  std::unique_ptr<uint8_t[]> work;
  uint32_t bindId = 0;
  CriFsBinderHn binder = nullptr;  // the slot is in use while this is set
};

struct FileLoaderSlot;

struct FileLoadRequest {
  bool inUse = false;
  FileLoadRequest* prev = nullptr;
  FileLoadRequest* next = nullptr;
  FileLoaderSlot* slot = nullptr;    // set while active
  FileVolumeSlot* volume = nullptr;  // null for a loose add-on file
  int32_t archive = 0;
  char path[kFsoPathMax] = {};
  char addonPrefix[64] = {};
  void* buffer = nullptr;
  uint64_t size = 0;
  uint64_t capacity = 0;  // the caller's explicit bound on its own buffer; 0 when it gave none
  int32_t params[4] = {};
  intptr_t user[4] = {};
  FsoCompletionFn callback = nullptr;
  int32_t callbackFlags = 0;
  int32_t priority = kFsoDefaultPriority;
  FileLoadRequest** handleSlot = nullptr;
  FsoAllocateFn allocate = nullptr;
  FsoFreeFn free = nullptr;
  int32_t addonNumber = 0;
};

// Loader slot flags.
constexpr uint32_t kSlotBusy = 0x01;
constexpr uint32_t kSlotAllocated = 0x08;     // the buffer came from the request's allocate callback
constexpr uint32_t kSlotAddonOpening = 0x10;  // add-on file opened, read not yet issued
constexpr uint32_t kSlotAddonReading = 0x20;  // add-on read issued
constexpr uint32_t kSlotAddon = 0x40;         // served by an add-on file command for its whole life
constexpr uint32_t kSlotAddonLoaded = 0x80;   // the add-on command finished and was closed
constexpr uint32_t kSlotStopped = 0x100;      // released while loading: ends as stopped

// Completion states.
constexpr int32_t kCompletionLoading = 0;
constexpr int32_t kCompletionOnThread = 1;
constexpr int32_t kCompletionFinished = 2;
constexpr int32_t kCompletionReleased = 3;

struct FileLoaderSlot {
  uint32_t flags = 0;
  CriFsLoaderHn loader = nullptr;
  GdatFileCommand* command = nullptr;
  void* buffer = nullptr;
  uint64_t capacity = 0;  // bytes the buffer holds
  int32_t params[4] = {};
  intptr_t user[4] = {};
  FsoCompletionFn callback = nullptr;
  int32_t callbackFlags = 0;
  FileLoadRequest* request = nullptr;
  int32_t threadId = -1;
  std::atomic<int32_t> completionState{kCompletionLoading};
  std::atomic<bool> threadRunning{false};
  bool fresh = false;  // handed its read during the current update
};

struct FileLoadManager {
  mtSafeObject lock;
  FileVolumeSlot volumes[kFsoVolumeSlots];
  char addonLabel[256] = {};
  FileLoaderSlot slots[kFsoLoaderSlots];
  FileLoadRequest requests[kFsoRequestCount];
  FileLoadRequest* head = nullptr;
  std::atomic<int32_t> errorFlag{0};
  FsoThreadParams threads;
  uint32_t flags = 0;
  int32_t firstAddonVolume = 0;
  int32_t lastAddonVolume = 0;
  std::unique_ptr<uint8_t[]> serverWork;
  bool startedLayer = false;
};

FileLoadManager* fsoManager();

class FsoGuard {
 public:
  FsoGuard() { fsoLock(); }
  ~FsoGuard() { fsoUnlock(); }
  FsoGuard(const FsoGuard&) = delete;
  FsoGuard& operator=(const FsoGuard&) = delete;
};

// Where a path is read from.
struct FsoResolved {
  FileVolumeSlot* volume = nullptr;
  int32_t archive = 0;
  std::string path;
  std::string addonPrefix;
  uint64_t size = 0;
  int32_t addonNumber = 0;
};

// False when the path is found nowhere (a size of 0 counts as absent).
bool fsoResolve(int32_t archive, const char* path, FsoResolved& out);
uint64_t fsoVolumeFileSize(FileVolumeSlot* volume, const char* path);
