/*
 * Loads, resets and frees the looping animation and the texture behind the message cursor. Init
 * starts two independent loads, and either may fail without stopping the other. The owner then
 * polls the ready check, which is also the step that hands the finished texture to the player, so
 * a cursor that is never polled has no texture bound. Release undoes both loads and clears the
 * record.
 */
#include "game/event/AdvEventCursor.h"

#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"

namespace {

constexpr float kAdvCursorX = 814.0f;
constexpr float kAdvCursorY = 484.0f;
constexpr int32_t kAdvCursorPathSize = 64;
constexpr int32_t kAdvCursorTexturePriority = 3;

// A missing player counts as settled, so a failed allocation or setup cannot keep the ready check
// waiting.
bool advCursorBankSettled(const SsaPlayer* player) {
  return player == nullptr || player->IsBankEmpty(0) == kSsaDone || player->IsBankFailed(0);
}

}  // namespace

bool advEventCursorInit(AdvEventCursor* cursor) {
  if (cursor == nullptr) return false;
  *cursor = AdvEventCursor{};
  cursor->x = kAdvCursorX;
  cursor->y = kAdvCursorY;
  char path[kAdvCursorPathSize];
  int32_t archive = 0;
  auto* player = new (std::nothrow) SsaPlayer();
  if (player != nullptr && player->Setup(1, 1) == kSsaDone) {
    player->SetLoop();
    cursor->player = player;
    if (pathEventCursorEventCursorSsa(&archive, path, sizeof path) &&
        !uiLoadSsaBank(&cursor->bankRequest, archive, path, 0, player)) {
      QV_LOG_WARN("events: the message cursor \"%s\" cannot be requested", path);
      // No load is on its way to settle the bank, so the failure mark is what lets the ready check
      // pass.
      player->MarkBankFailed(0);
    }
  } else {
    delete player;
  }
  if (pathEventCursorTex00Tid(&archive, path, sizeof path))
    cursor->texture = gptLoadTid(archive, path, nullptr, kAdvCursorTexturePriority, false, false, false);
  return cursor->texture != nullptr;
}

void advEventCursorReset(AdvEventCursor* cursor) {
  if (cursor == nullptr) return;
  cursor->x = kAdvCursorX;
  cursor->y = kAdvCursorY;
  if (cursor->player != nullptr) cursor->player->SetFrame(0.0f);
}

bool advEventCursorRelease(AdvEventCursor* cursor) {
  if (cursor == nullptr) return false;
  if (FileLoadRequest* request = cursor->bankRequest; request != nullptr) {
    // The completion must no longer reach the player, which goes below.
    fsoSetUserData(request, 0, 0);
    fsoRelease(request, false);
  }
  if (cursor->player != nullptr) {
    cursor->player->Release();
    delete cursor->player;
  }
  // Taken before the record is cleared, since it is the return value.
  const bool hadTexture = cursor->texture != nullptr;
  if (hadTexture) gptRelease(cursor->texture);
  *cursor = AdvEventCursor{};
  return hadTexture;
}

bool advEventCursorIsReady(const AdvEventCursor* cursor) {
  if (cursor == nullptr) return true;
  if (!advCursorBankSettled(cursor->player)) return false;
  const int32_t code = advTexReadyCode(cursor->texture);
  if (code == kTexReadyLoading) return false;
  // Binds again on each call once the texture is done; any other code that is not loading returns
  // true without binding.
  if (code == kTexReadyDone && cursor->player != nullptr)
    cursor->player->SetTexture(0, texPoolGetReadyTexture(cursor->texture), gptGetWidth(cursor->texture),
                               gptGetHeight(cursor->texture));
  return true;
}
