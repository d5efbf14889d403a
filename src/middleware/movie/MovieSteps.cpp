#include "middleware/movie/MovieSteps.h"

#include <cstring>

#include "base/Log.h"
#include "middleware/movie/CriMana.h"
#include "middleware/movie/MmMovie.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/MmInternal.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/SoundSteps.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kMultimediaTask = "Multimedia";

SysStepFn gTaskInit = nullptr;
SysStepFn gFileManagerTerm = nullptr;

bool hasMultimediaTask(PruvTaskManager* manager) {
  for (PruvTask* t = manager->GetFirstChild(gtfWork()); t != nullptr; t = manager->GetNext(t)) {
    const char* name = manager->GetTaskName(t);
    if (name != nullptr && std::strcmp(name, kMultimediaTask) == 0 && !manager->IsDead(t)) return true;
  }
  return false;
}

// The sound and movie updates need the task framework, which starts after the sound core.
bool taskInitThenMultimedia(const EngineConfig& config) {
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr || hasMultimediaTask(manager)) return true;
  if (mmMultimediaTaskCreate(gtfWork()) == nullptr)
    QV_LOG_WARN("movie: the %s task could not be created; sound and movies will not update", kMultimediaTask);
  else
    QV_LOG_INFO("movie: task %s runs the sound and movie updates each frame", kMultimediaTask);
  return true;
}

// A movie still playing at shutdown reads its file through the file layer, which ends before the
// sound core: the movie layer lets go of its files first.
bool movieStopThenFileManagerTerm(const EngineConfig& config) {
  if (manaLayerExists()) {
    mmMovieLayerStop();
    QV_LOG_INFO("movie: layer stopped before the file layer ends");
  }
  return gFileManagerTerm == nullptr || gFileManagerTerm(config);
}

}  // namespace

void movieRegisterSteps() {
  mmSetMovieHandleOps(&mmMovieHandleOps());
  atomSetMovieHooks(manaExecuteMain, manaEngineSetActive);
  if (sysGetStep(SysStep::TaskInit) != taskInitThenMultimedia) {
    gTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenMultimedia);
  }
  if (sysGetStep(SysStep::FileManagerTerm) != movieStopThenFileManagerTerm) {
    gFileManagerTerm = sysGetStep(SysStep::FileManagerTerm);
    sysSetStep(SysStep::FileManagerTerm, movieStopThenFileManagerTerm);
  }
}
