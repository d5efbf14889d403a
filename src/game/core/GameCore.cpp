#include "game/core/GameCore.h"

#include <cstring>

#include "base/Log.h"
#include "game/core/GameWindowTask.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

GameCore* g_core = nullptr;

}  // namespace

bool gameCoreSetup() {
  if (g_core != nullptr) return false;
  void* block = mlMemory::IsSetUp() ? mlMemory::AllocInterface(sizeof(GameCore), "memGameCore") : nullptr;
  if (block == nullptr) {
    QV_LOG_ERROR("game core: the block could not be allocated");
    return false;
  }
  std::memset(block, 0, sizeof(GameCore));
  g_core = static_cast<GameCore*>(block);
  g_core->sceneMode = kGameSceneSetUp;
  g_core->bootStep = 2;
  return true;
}

bool gameCoreTerminate() {
  if (g_core == nullptr) return false;
  g_core->sceneMode = kGameSceneTornDown;
  mlMemory::FreeInterface(g_core);
  g_core = nullptr;
  return true;
}

GameCore* gameCoreGet() { return g_core; }

bool gameCoreStartWindowTask() { return gameCoreStartWindowTask(gtfWork(), gtfWork()) != nullptr; }
bool gameCoreStartMultimediaTask() { return false; }
bool gameCoreStartChronoWaveLoader() { return false; }
bool gameCoreStartScriptLoader() { return false; }

int32_t gameCoreSetSceneMode(int32_t mode) {
  if (g_core == nullptr) return 0;
  const int32_t previous = g_core->sceneMode;
  g_core->sceneMode = mode;
  return previous;
}
int32_t gameCoreGetSceneMode() { return g_core != nullptr ? g_core->sceneMode : 0; }
void gameCoreSetBootStep(int32_t step) {
  if (g_core != nullptr) g_core->bootStep = step;
}
int32_t gameCoreGetBootStep() { return g_core != nullptr ? g_core->bootStep : 0; }

void gameCoreRegisterSteps() {}
