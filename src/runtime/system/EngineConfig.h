#pragma once
// The engine configuration record: everything system start-up hands to the services it starts (sizes,
// heaps, thread priorities, pad mode, add-on range). The application fills one and SystemInitialize
// keeps a copy in the system object.

#include <cstdint>

// A console thread priority (smaller is more urgent) and its affinity mask.
struct ThreadPair {
  int32_t priority = 0;
  uint32_t affinity = 0;
};

// The trophy-service identification handed on to the data-path layer.
struct TrophyServiceRecord {
  const char* setId = nullptr;
  const void* passphrase = nullptr;
  const void* signature = nullptr;
};

constexpr int kEngineAddonLabelLength = 16;

struct EngineConfig {
  int32_t renderWidth = 0;  // back-buffer size
  int32_t renderHeight = 0;
  int32_t displayWidth = 0;  // display size: graphics, primitives and windows
  int32_t displayHeight = 0;
  int32_t surfaceSize = 0;
  uint32_t interfaceHeapSize = 0;  // "memInterface"
  uint32_t interfaceHeapGranule = 0;
  uint32_t resourceHeapSize = 0;  // "memResource"
  uint32_t resourceHeapGranule = 0;
  int32_t reserved[5] = {};  // read by nothing
  uint8_t windowFlag = 0;    // handed to the window system's start-up
  const TrophyServiceRecord* trophyServiceRecord = nullptr;
  const char* trophySetId = nullptr;
  const void* trophyPassphrase = nullptr;
  const void* trophySignature = nullptr;
  int32_t systemTextLanguage = 0;  // built-in system text column: 0 Japanese, 1 English, 3 Korean
  const char* titleId = nullptr;   // null: the name given to SystemInitialize
  ThreadPair fileDoneThread;
  ThreadPair fileServerThread;
  ThreadPair dataPathThread1;
  ThreadPair dataPathThread2;
  ThreadPair compressThread;
  ThreadPair batcherThread;
  ThreadPair scriptLoaderThread;
  ThreadPair dataPathThread3;
  ThreadPair trophyThread;
  ThreadPair ultThread;
  int32_t padMode = 0;
  int32_t padDeadZone = 0;
  uint32_t fileFlags = 0;
  char addonLabel[kEngineAddonLabelLength + 1] = {};  // empty: no add-on content label
  int32_t firstAddonVolume = 0;
  int32_t lastAddonVolume = 0;
  const char* const* addonFolders = nullptr;  // optional add-on sub-folder names
  int32_t addonFolderCount = 0;
  int32_t overrideVolume = 0;  // volume whose files replace the requested one's; -1 none
};

// Writes the defaults and returns the record.
EngineConfig* EngineConfigSetDefault(EngineConfig* config);
