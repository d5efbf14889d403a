/*
 * Shows a single portrait, chosen by id, from the start of the game. Registering puts a wrapper
 * around the GameStart step, so it has to happen before that step runs; the wrapper runs the
 * earlier step and then creates a task. Each run of the task advances a phase machine that loads
 * the texture, then the face, then starts a motion and adds a draw task. Task, draw callback and
 * loaders share one global state, so only one portrait can exist. A failed load ends the sequence
 * but not the game start.
 */
#include "game/event/AdvPortraitStart.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/core/GameCore.h"
#include "middleware/fileload/FileLoadManager.h"
#include "portrait/work/MpWork.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr int32_t kApTaskKey = 80100;
constexpr int32_t kApPriority = kFsoDefaultPriority;

// Phases only move forward within one start. Done is reached through a failed load, not through
// normal showing.
enum class ApPhase { Waiting, Texture, Face, Shown, Done };

struct ApState {
  uint32_t id = 0;
  ApPhase phase = ApPhase::Waiting;
  MpWork work{};
  bool initialised = false;
  char folder[32] = {};
};

ApState g_ap;
SysStepFn g_apGameStart = nullptr;

void apPath(char* out, size_t size, const char* file) { std::snprintf(out, size, "%s%s", g_ap.folder, file); }

// Common exit for failed loads: frees what was loaded and parks the machine in Done, where steps
// do nothing.
void apGiveUp(const char* file) {
  char path[64];
  apPath(path, sizeof path, file);
  QV_LOG_WARN("portrait: %s did not load; portrait %u is not shown", path, g_ap.id);
  mpWorkRelease(&g_ap.work);
  g_ap.phase = ApPhase::Done;
}

void apStartMotion() {
  MpWorkMotionEntry* e = g_ap.work.motionTable;
  // The motion is optional: without a table the portrait is still shown.
  if (e == nullptr) return;
  char path[64];
  apPath(path, sizeof path, "anm/0001.amb");
  e->id = 1;
  if (!mpWorkLoadMotion(e, kFsoVolumeGame, path, kApPriority)) QV_LOG_WARN("portrait: %s did not load", path);
  e->blend = 1;
  e->loop = 1;
  e->state = kMpEntryRequested;
}

int apDraw(PruvTaskManager*, int type, PruvTask*) {
  // The phase test keeps drawing off until the face is set up.
  if (type >= kPruvTaskRun && g_ap.phase == ApPhase::Shown) mpWorkDraw(&g_ap.work, true);
  return kPruvRunChildren;
}

void apStep() {
  MpWork& w = g_ap.work;
  char path[64];
  switch (g_ap.phase) {
    case ApPhase::Waiting:
      // Nothing is touched until the portrait system is open and the game volume is bound; until
      // then each run simply tries again.
      if (!mpWorkSystemIsOpen() || !fsoIsVolumeBound(kFsoVolumeGame)) return;
      mpWorkInit(&w);
      g_ap.initialised = true;
      mpWorkAllocMotionTable(&w, kMpWorkMotionEntries);
      // The square canvas the event scenes give a portrait, in the middle of the layout.
      w.layoutW = 720;
      w.layoutH = 720;
      w.posX = 280.0f;
      w.posY = 0.0f;
      w.scale = 1.0f;
      w.alpha = 1.0f;
      apPath(path, sizeof path, "tex_all.tid");
      if (!mpWorkLoadTexture(&w, kFsoVolumeGame, path, kApPriority)) return apGiveUp("tex_all.tid");
      g_ap.phase = ApPhase::Texture;
      return;
    case ApPhase::Texture: {
      const int32_t state = mpWorkGetTextureState(w.texture);
      if (state < 0) return apGiveUp("tex_all.tid");
      // A negative state is a failure and 0 means still loading. The face is requested only when
      // no earlier face request is pending.
      if (state == 0 || w.faceRequest != nullptr) return;
      apPath(path, sizeof path, "face.mpb");
      if (!mpWorkLoadFace(&w, kFsoVolumeGame, path, kApPriority)) return apGiveUp("face.mpb");
      g_ap.phase = ApPhase::Face;
      return;
    }
    case ApPhase::Face:
      if (w.faceRequest != nullptr) return;
      // Reached once the request pointer is null again; the face data step must succeed before
      // setup is attempted.
      if (!mpWorkFreeFaceData(&w) || !mpWorkSetupFace(&w)) return apGiveUp("face.mpb");
      apStartMotion();
      // The draw phases exist once the core is set up, which is after the game start.
      if (gameCoreAddDrawScreenTask("PortraitStartDraw", 0, apDraw, nullptr) == nullptr)
        QV_LOG_WARN("portrait: no draw task; portrait %u is not drawn", g_ap.id);
      g_ap.phase = ApPhase::Shown;
      QV_LOG_INFO("portrait: %u shown (%d expressions, %d parts)", g_ap.id, w.exprCount, w.paramCount);
      return;
    case ApPhase::Shown:
      mpWorkUpdate(&w);
      return;
    case ApPhase::Done:
      return;
  }
}

int apTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskDestroy) {
    if (g_ap.initialised) mpWorkRelease(&g_ap.work);
    g_ap.initialised = false;
    return kPruvRunChildren;
  }
  if (type < kPruvTaskRun) return kPruvRunChildren;
  apStep();
  return kPruvRunChildren;
}

bool apGameStart(const EngineConfig& config) {
  // The earlier step's result is returned unchanged, so a portrait that cannot be created only
  // logs a warning.
  const bool ok = g_apGameStart == nullptr || g_apGameStart(config);
  PruvTaskManager* manager = gtfGetManager();
  g_ap.phase = ApPhase::Waiting;
  if (manager == nullptr || gtfWork() == nullptr ||
      manager->CreateTask(gtfWork(), 0, "PortraitStart", kApTaskKey, -2, apTask, nullptr) == nullptr)
    QV_LOG_WARN("portrait: no task; portrait %u is not shown", g_ap.id);
  return ok;
}

}  // namespace

void advPortraitStartRegister(uint32_t portraitId) {
  if (portraitId == 0) return;
  g_ap.id = portraitId;
  // Pads to four digits: 12 gives /EVENT/MP/0012/. Even a ten-digit id needs just 22 bytes with
  // the terminator.
  std::snprintf(g_ap.folder, sizeof g_ap.folder, "/EVENT/MP/%04u/", portraitId);
  // Wrapping twice would store the wrapper as its own predecessor and recurse without end. A
  // second call therefore changes only the id and folder.
  if (sysGetStep(SysStep::GameStart) != apGameStart) {
    g_apGameStart = sysGetStep(SysStep::GameStart);
    sysSetStep(SysStep::GameStart, apGameStart);
  }
}
