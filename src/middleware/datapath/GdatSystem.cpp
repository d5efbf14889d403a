// Start-up and shutdown of the data-path layer.

#include <atomic>
#include <cstdio>
#include <new>

#include "base/Log.h"
#include "middleware/addon/AddonList.h"
#include "middleware/datapath/GdatInternal.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

// Brings the layer up in a work block the caller provides and takes it down again. gdatInit builds
// the work there, publishes it through gWork and lets pathThread drive the add-on listing while it
// waits for the work's state to drop from 1 to 0. A set gWork means started; the state tells
// whether the listing has ended. gdatTerm undoes this and hands the block back, as its memory
// stays the caller's.
std::atomic<GdatSystemWork*> gWork{nullptr};

int32_t pathThread(uint32_t argSize, void* argBlock) {
  (void)argSize;
  GdatSystemWork* work = *static_cast<GdatSystemWork**>(argBlock);
  AddonListThreadParams list{work->threads.listPriority, work->threads.listAffinity};
  addonListStart(&list);
  // A listing that could not start counts as complete, so this never waits for nothing.
  while (!addonListIsComplete()) kernelDelayThread(1000);
  work->state.store(0);
  return 0;
}

}  // namespace

GdatSystemWork* gdatWork() { return gWork.load(); }

uint32_t gdatGetWorkSize() { return kGdatWorkSize; }

bool gdatInit(void* work, uint32_t workSize, const char* titleId, const GdatThreadParams* params,
              const void* config, const char* second) {
  (void)config;
  if (work == nullptr || workSize < kGdatWorkSize || gWork.load() != nullptr) return false;
  // Built in place, so the block must be aligned for GdatSystemWork as well as large enough.
  auto* w = new (work) GdatSystemWork();
  std::snprintf(w->titleId, sizeof w->titleId, "%s", titleId != nullptr ? titleId : "");
  std::snprintf(w->second, sizeof w->second, "%s", second != nullptr ? second : "");
  sysModuleLoad(21);
  if (params != nullptr) w->threads = *params;
  w->state.store(1);
  // Published before the thread starts, so gdatWork already answers during the listing, while the
  // state of 1 keeps gdatIsReady false.
  gWork.store(w);
  const int32_t id = kernelCreateThread("gdatGetPath", pathThread, w->threads.pathPriority, 0x8000, 0,
                                        w->threads.pathAffinity, nullptr);
  if (id < 0 || kernelStartThread(id, sizeof w, &w) != 0) {
    QV_LOG_ERROR("gdat: the add-on listing cannot start");
    // Taken back so that a later gdatInit is not refused as a second start.
    gWork.store(nullptr);
    w->~GdatSystemWork();
    return false;
  }
  while (w->state.load() == 1) kernelDelayThread(1000);
  kernelJoinThread(id, nullptr);
  return true;
}

bool gdatIsReady() {
  const GdatSystemWork* w = gWork.load();
  return w != nullptr && w->state.load() != 1;
}

bool gdatIsStarted() { return gWork.load() != nullptr; }

void* gdatTerm() {
  GdatSystemWork* w = gWork.load();
  if (w == nullptr) return nullptr;
  addonListStopAndFree();
  gdatClearTable();
  for (GdatFileCommand& c : w->commands)
    if (c.kind.load() != kCmdKindFree) gdatCloseFile(&c);
  // Each slot must read free before the destructor below ends the commands.
  for (GdatFileCommand& c : w->commands)
    while (c.kind.load() != kCmdKindFree) kernelDelayThread(1000);
  gWork.store(nullptr);
  w->~GdatSystemWork();
  return w;
}
