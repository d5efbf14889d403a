/*
 * Ties sound to the program's start, end and frame loop. soundRegisterSteps hands the core's
 * start, stop and end functions to the system steps and the pause pair to the window hooks, so it
 * must run before those steps do. The task made by mmMultimediaTaskCreate loads two files when it
 * is created and later drives mmMultimediaFrame.
 */
#include "middleware/sound/SoundSteps.h"

#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/MmCl3.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmInternal.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"

namespace {

bool soundCoreInit(const EngineConfig&) {
  int32_t fsConfig[10] = {};
  fsoGetFsConfig(nullptr, fsConfig);
  MmCoreConfig config;
  return mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), &config);
}

bool soundStopAll(const EngineConfig&) {
  mmCoreStopAll();
  return true;
}

bool soundCoreTerm(const EngineConfig&) {
  mmCoreTerm();
  return true;
}

// Pausing passes 1 and resuming passes 0, the reverse of what the callee names suggest.
void pauseSound() {
  atomSetActive(1);
  manaSetActive(1);
}

void resumeSound() {
  atomSetActive(0);
  manaSetActive(0);
}

int multimediaTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskCreate) {
    mmPreloadFile(kFsoVolumeSystem, "/sound/game.acf");
    mmBankLoadFile(1, kFsoVolumeSystem, "/sound/se/SystemSE.acb", 3);
    return 0;
  }
  if (type >= kPruvTaskRun) mmMultimediaFrame(sysGetFrameRate());
  return kPruvRunChildren;
}

}  // namespace

void soundRegisterSteps() {
  sysSetStep(SysStep::SoundCoreInit, soundCoreInit);
  sysSetStep(SysStep::SoundStopAll, soundStopAll);
  sysSetStep(SysStep::SoundCoreTerm, soundCoreTerm);
  mmCl3RegisterHandler();
  libWinHooks().pauseMedia = pauseSound;
  libWinHooks().resumeMedia = resumeSound;
}

// The middleware step comes last, so it runs after both updates have made this frame's changes.
void mmMultimediaFrame(float fps) {
  mmUpdate(fps);
  mmMovieUpdateStep(fps);
  mmExecuteMiddleware();
}

// Returns null when there is no task manager; a null parent puts the task under gtfWork().
PruvTask* mmMultimediaTaskCreate(PruvTask* parent) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  return manager->CreateTask(parent, 0, "Multimedia", 0, 0, multimediaTask, nullptr);
}
