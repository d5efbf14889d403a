/*
 * Adapts the file and data-path layers to the engine's step table. Small functions sharing one
 * signature take the EngineConfig, copy the thread settings they need into the parameter struct of
 * the layer below, and hand its result back as the step's success. fileSystemRegisterSteps only
 * stores these functions, and the work happens when a step is run. The data-path work buffer is
 * the one piece of state kept here between start and shutdown.
 */
#include "middleware/fileload/FileSystemSteps.h"

#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/store/StoreService.h"
#include "runtime/system/AppStart.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

void* gDataPathWork = nullptr;

bool mountCacheInit(const EngineConfig&) { return gdatMountCacheInit(); }

bool fileManagerInit(const EngineConfig& c) {
  FsoThreadParams p;
  p.callbackPriority = c.fileDoneThread.priority;
  p.callbackAffinity = static_cast<int32_t>(c.fileDoneThread.affinity);
  p.serverPriority = c.fileServerThread.priority;
  p.serverAffinity = static_cast<int32_t>(c.fileServerThread.affinity);
  return fsoInit(&p, c.fileFlags);
}

// An empty label counts as success, so a title without add-ons passes this step and
// fsoSetAddonLabel is not called.
bool fileAddonLabel(const EngineConfig& c) {
  if (c.addonLabel[0] == '\0') return true;
  return fsoSetAddonLabel(c.addonLabel, c.firstAddonVolume, c.lastAddonVolume);
}

// The buffer must exist before gdatInit, which receives it with the same size that was asked for
// here.
bool dataPathInit(const EngineConfig& c) {
  gDataPathWork = mlMemory::AllocInterface(gdatGetWorkSize(), "gdatSystemWork");
  if (gDataPathWork == nullptr) return false;
  GdatThreadParams p;
  p.pathPriority = c.dataPathThread1.priority;
  p.pathAffinity = static_cast<int32_t>(c.dataPathThread1.affinity);
  p.commandPriority = c.dataPathThread2.priority;
  p.commandAffinity = static_cast<int32_t>(c.dataPathThread2.affinity);
  p.listPriority = c.dataPathThread3.priority;
  p.listAffinity = static_cast<int32_t>(c.dataPathThread3.affinity);
  return gdatInit(gDataPathWork, gdatGetWorkSize(), c.titleId, &p, c.trophyServiceRecord, c.trophySetId);
}

bool fileUpdate(const EngineConfig&) { return fsoUpdate(); }

// Frees the pointer that gdatTerm hands back, and only when it is not null.
bool dataPathTerm(const EngineConfig&) {
  if (void* work = gdatTerm()) mlMemory::FreeInterface(work);
  gDataPathWork = nullptr;
  return true;
}

bool mountCacheTerm(const EngineConfig&) {
  gdatMountCacheTerm();
  return true;
}

bool fileManagerTerm(const EngineConfig&) { return fsoTerm(); }

}  // namespace

void fileSystemRegisterSteps() {
  sysSetStep(SysStep::MountCacheInit, mountCacheInit);
  sysSetStep(SysStep::FileManagerInit, fileManagerInit);
  sysSetStep(SysStep::FileAddonLabel, fileAddonLabel);
  sysSetStep(SysStep::DataPathInit, dataPathInit);
  sysSetStep(SysStep::FileUpdate, fileUpdate);
  sysSetStep(SysStep::DataPathTerm, dataPathTerm);
  sysSetStep(SysStep::MountCacheTerm, mountCacheTerm);
  sysSetStep(SysStep::FileManagerTerm, fileManagerTerm);
  appKernelHooks().addonSlotsClear = kernelClearAddonSlots;
  kernelSetRegionSource(steamGetRegion);
}
