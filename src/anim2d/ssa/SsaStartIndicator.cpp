#include "anim2d/ssa/SsaStartIndicator.h"

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// The loading animation and its sheet, from the path builders (both on the system volume).
struct IndicatorPaths {
  char animation[64] = {};
  char texture[64] = {};
  int32_t animationVolume = kFsoVolumeSystem;
  int32_t textureVolume = kFsoVolumeSystem;
  IndicatorPaths() {
    pathGlobalLoadingSsa(&animationVolume, animation, sizeof animation);
    pathGlobalLoadingTex01Tid(&textureVolume, texture, sizeof texture);
  }
};
const IndicatorPaths& paths() {
  static const IndicatorPaths p;
  return p;
}
constexpr const char* kArchivePath = "app0:/data/SYSTEM.CPK";
constexpr const char* kTaskName = "SsaStartIndicator";
constexpr int32_t kTaskKey = 0;
constexpr int32_t kTaskPriority = -100;  // after the scene's draw tasks: on top
// The logical screen in layout pixels, and where the indicator's centre stands on it.
constexpr float kScreenW = 960.0f;
constexpr float kScreenH = 544.0f;
constexpr float kAtX = kScreenW - 64.0f;
constexpr float kAtY = kScreenH - 64.0f;

enum class Stage { Waiting, Showing, Off };

struct Indicator {
  SsaPlayer player;
  TextureRecord* texture = nullptr;
  PruvTask* task = nullptr;
  Stage stage = Stage::Off;
  bool active = false;
};

// Lives as long as the program: a bank load still under way when the indicator goes completes into
// this player (released by then, so the completion only frees its data).
Indicator& indicator() {
  static Indicator s;
  return s;
}

void releaseResources(Indicator& s) {
  s.player.Release();
  if (s.texture != nullptr) gptRelease(s.texture);
  s.texture = nullptr;
  s.stage = Stage::Off;
}

// Until the animation and its texture are in, nothing is drawn; a load that fails turns it off.
void waitForData(Indicator& s) {
  const bool textureFailed = s.texture == nullptr || gptIsLoadFailed(s.texture);
  if (s.player.IsBankFailed(0) || textureFailed) {
    QV_LOG_WARN("ssa: the loading indicator is not shown (%s did not load)",
                textureFailed ? paths().texture : paths().animation);
    releaseResources(s);
    return;
  }
  if (s.player.IsBankEmpty(0) != kSsaDone || texPoolGetState(s.texture) != 2) return;
  const TextureObject& t = s.texture->texture;
  s.player.SetTexture(0, grTextureGetGpu(&t), t.width, t.height);
  s.player.SetAnimation(0, false);
  s.player.SetLoop();
  s.stage = Stage::Showing;
  QV_LOG_INFO("ssa: loading indicator shown (%s)", paths().animation);
}

void draw(Indicator& s) {
  primFlush();
  s.player.Update(sysGetFrameRate());
  grBeginScene(0);
  grMatrixMode(kGrMatrixProjection);
  grMatrixPush();
  grMatrixLoadIdentity();
  grMatrixOrtho(0.0f, kScreenW, kScreenH, 0.0f, -1.0f, 1.0f);
  grMatrixMode(kGrMatrixModelView);
  grMatrixPush();
  grMatrixLoadIdentity();
  s.player.Draw(kAtX, kAtY, 0.0f);
  grMatrixPop();
  grMatrixMode(kGrMatrixProjection);
  grMatrixPop();
  grMatrixMode(kGrMatrixModelView);
  grEndScene();
}

int indicatorTask(PruvTaskManager*, int type, PruvTask*) {
  Indicator& s = indicator();
  if (!s.active) return type >= kPruvTaskRun ? kPruvKill : 0;
  if (type == kPruvTaskDestroy) {
    s.task = nullptr;
    releaseResources(s);
    return 0;
  }
  if (type < kPruvTaskRun) return 0;
  if (s.stage == Stage::Waiting) waitForData(s);
  if (s.stage == Stage::Showing) draw(s);
  return s.stage == Stage::Off ? kPruvKill : kPruvRunChildren;
}

// The boot sequence binds the archives; until it exists the SYSTEM archive is bound here when the
// data folder has one (the file manager unbinds it when it goes down).
bool bindSystemArchive() {
  return fsoBindArchiveIfUnbound(kFsoVolumeSystem, kArchivePath) == FsoBindResult::Bound;
}

}  // namespace

bool ssaStartIndicatorCreate() {
  Indicator& s = indicator();
  if (s.active) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfRender() == nullptr) return false;
  s.active = true;
  bindSystemArchive();
  const IndicatorPaths& p = paths();
  if (fsoGetFileSize(p.animationVolume, p.animation) == 0) {
    QV_LOG_INFO("ssa: no loading indicator in the data (%s)", p.animation);
    ssaStartIndicatorDestroy();
    return true;
  }
  if (s.player.Setup(1, 1) != kSsaDone || !ssaGameLoadBank(&s.player, p.animationVolume, p.animation, 0)) {
    QV_LOG_WARN("ssa: the loading indicator cannot be loaded");
    ssaStartIndicatorDestroy();
    return false;
  }
  s.texture = gptLoad(p.textureVolume, p.texture, "NowLoading", 2, false, false);
  s.stage = Stage::Waiting;
  s.task = manager->CreateTask(gtfRender(), 0, kTaskName, kTaskKey, kTaskPriority, indicatorTask, nullptr);
  if (s.task == nullptr) {
    QV_LOG_WARN("ssa: no task for the loading indicator");
    ssaStartIndicatorDestroy();
    return false;
  }
  return true;
}

void ssaStartIndicatorDestroy() {
  Indicator& s = indicator();
  if (!s.active) return;
  PruvTask* task = s.task;
  s.task = nullptr;
  if (task != nullptr && gtfGetManager() != nullptr) gtfGetManager()->KillTask(task);
  releaseResources(s);
  s.active = false;
}

bool ssaStartIndicatorIsShowing() { return indicator().active && indicator().stage == Stage::Showing; }
