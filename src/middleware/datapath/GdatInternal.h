#pragma once
// The data-path layer's work block, shared by its own files only.

#include <atomic>
#include <cstdint>

#include "middleware/datapath/Gdat.h"
#include "sources/kernel/KernelFile.h"

// Command states.
constexpr int32_t kCmdIdle = 0;
constexpr int32_t kCmdStarting = 1;
constexpr int32_t kCmdRead = 2;
constexpr int32_t kCmdWrite = 3;
constexpr int32_t kCmdClose = 4;
constexpr int32_t kCmdAbandon = 5;
constexpr int32_t kCmdAbandoned = 6;
constexpr int32_t kCmdFailed = 7;

constexpr int32_t kCmdKindFree = 0;
constexpr int32_t kCmdKindAddon = 1;
constexpr int32_t kCmdKindDirect = 2;

struct GdatFileCommand {
  std::atomic<int32_t> kind{kCmdKindFree};
  std::atomic<int32_t> state{kCmdIdle};
  char path[512] = {};
  int32_t flags = 0;
  KernelFileStat stat{};
  int32_t addonNumber = 0;
  int32_t threadId = -1;
  void* buffer = nullptr;
  uint32_t count = 0;
  int32_t error = 0;
};

struct GdatSystemWork {
  std::atomic<int32_t> state{0};  // 1 while the add-on listing runs
  int32_t reserved[2] = {};
  char titleId[32] = {};
  char second[32] = {};
  GdatThreadParams threads;
  char strings[4][512] = {};
  GdatFileCommand commands[kGdatCommandSlots];
};
static_assert(sizeof(GdatSystemWork) <= kGdatWorkSize);

// The work while the layer runs, else null.
GdatSystemWork* gdatWork();
