/*
 * Sets up the sprite-animation runtime for the game, fills a player's banks from files and draws a
 * player in screen coordinates. Set-up gathers the allocators, work block and GPU settings in one
 * config, which must be complete before ssaSystemInit reads it. A load carries its player and bank
 * number inside the request, and bankLoaded takes them out again on completion. The step
 * registered here moves the work block on after whatever step was registered before it.
 */
#include "anim2d/ssa/SsaGame.h"

#include <cstdlib>

#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaPrograms.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SystemSteps.h"
#include "ui/common/UiFileLoad.h"

namespace {

void* gameAlloc(size_t size) { return ssaAlloc(size); }

int32_t gameFree(void* block) { return ssaFree(block); }

// A null buffer means the load failed: the request's own block is freed and the bank marked
// failed. Otherwise the buffer is freed after LoadBank whether or not the data parsed, so a bank
// must not keep pointers into it.
int32_t bankLoaded(void* buffer, FileLoadRequest* request) {
  auto* player = reinterpret_cast<SsaPlayer*>(fsoGetUserData(request, 0));
  const auto bank = static_cast<uint32_t>(fsoGetParam(request, 0));
  char path[kFsoPathMax + 1];
  fsoGetPath(request, path, sizeof path);
  if (buffer == nullptr) {
    uiFreeFileBlock(fsoGetData(request));
    QV_LOG_WARN("ssa: \"%s\" did not load; bank %u stays empty", path, bank);
    if (player != nullptr) player->MarkBankFailed(bank);
    return 1;
  }
  // Capped below because LoadBank takes a 32-bit size.
  const uint64_t loaded = fsoGetLoadedSize(request);
  if (player != nullptr &&
      player->LoadBank(bank, buffer, static_cast<uint32_t>(loaded > UINT32_MAX ? UINT32_MAX : loaded)) != kSsaDone) {
    QV_LOG_WARN("ssa: \"%s\" is not a usable animation for bank %u; the bank stays empty", path, bank);
    player->MarkBankFailed(bank);
  }
  uiFreeFileBlock(buffer);
  return 1;
}

SysStepFn gNextFrame = nullptr;

bool nextFrame(const EngineConfig& config) {
  // The earlier step runs first and its result is the one returned; the work block moves on even
  // when that result is false.
  const bool ok = gNextFrame == nullptr || gNextFrame(config);
  ssaWorkBlockNextFrame();
  return ok;
}

// Chains ours in front of (or behind) what another subsystem registered; once only.
void wrap(SysStep step, SysStepFn ours, SysStepFn* previous) {
  // Without this test a second call would store nextFrame as its own predecessor, and it would
  // then call itself without end.
  if (sysGetStep(step) == ours) return;
  *previous = sysGetStep(step);
  sysSetStep(step, ours);
}

}  // namespace

bool ssaGameInit() {
  if (ssaGetSystem() != nullptr) return true;
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  config.keyAlloc = gameAlloc;
  config.alloc = gameAlloc;
  config.free = gameFree;
  LibWinContext* context = grGetContext();
  // Without the work block the runtime still parses and evaluates; its draw objects stay empty.
  if (ssaWorkBlockIsUp() || ssaWorkBlockInit(kSsaWorkBlockSize, context != nullptr))
    ssaWorkBlockConfigure(&config);
  ssaSystemUseGpu(&config, context, context != nullptr ? grGetShaderPatcher() : nullptr);
  const int32_t result = ssaSystemInit(&config);
  if (result != kSsaDone) {
    QV_LOG_ERROR("ssa: the runtime cannot be set up (%d)", result);
    ssaWorkBlockTerm();
    return false;
  }
  QV_LOG_INFO("ssa: runtime ready (work block of %u bytes%s, programs %s)", ssaWorkBlockSize(),
              context != nullptr ? " streamed to the GPU" : "", config.shaderPatcher != nullptr ? "made" : "none");
  return true;
}

void ssaGameTerm() {
  // The runtime was configured from the work block, so it is released before the block.
  if (ssaGetSystem() != nullptr) {
    ssaSystemTerm();
    QV_LOG_INFO("ssa: runtime released");
  }
  ssaWorkBlockTerm();
}

bool uiLoadSsaBank(FileLoadRequest** request, int32_t archive, const char* path, uint32_t bank, SsaPlayer* player) {
  if (player == nullptr || path == nullptr) return false;
  FileLoadParams params;
  params.params[0] = static_cast<int32_t>(bank);
  params.user[0] = reinterpret_cast<intptr_t>(player);
  params.callback = bankLoaded;
  return uiLoadFileBlock(request, &params, archive, path, 2) != nullptr;
}

bool ssaGameLoadBank(SsaPlayer* player, int32_t volume, const char* path, uint32_t bank) {
  return uiLoadSsaBank(nullptr, volume, path, bank, player);
}

void ssaRegisterSteps() {
  wrap(SysStep::PrimNextFrame, nextFrame, &gNextFrame);
}

void ssaGameDrawOnScreen(SsaPlayer* player, float x, float y) {
  if (player == nullptr) return;
  primFlush();
  grMatrixMode(kGrMatrixProjection);
  grMatrixPush();
  grMatrixLoadIdentity();
  grMatrixOrtho(0.0f, static_cast<float>(grGetScreenWidth()), static_cast<float>(grGetScreenHeight()), 0.0f, -1.0f,
                1.0f);
  grMatrixMode(kGrMatrixModelView);
  grMatrixPush();
  grMatrixLoadIdentity();
  player->Draw(x, y, 0.0f);
  // The model-view matrix is popped while its mode is still current, then the projection;
  // model-view is left as the selected mode.
  grMatrixPop();
  grMatrixMode(kGrMatrixProjection);
  grMatrixPop();
  grMatrixMode(kGrMatrixModelView);
}
