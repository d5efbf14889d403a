/*
 * Gives each cursor record its own player, filled from the shared animation. Init does nothing
 * once a player exists, so it can be called repeatedly until the animation is available; update
 * and draw skip an inactive record.
 */
#include "game/menu/MenuSelectCursor.h"

#include <new>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/core/DbShared.h"
#include "graphics/prim/Prim.h"

// Player and active flag are set together at the end; on failure the new player is deleted and the
// record stays unchanged.
void menuSelectCursorInit(MenuSelectCursor* cursor) {
  if (cursor == nullptr || cursor->player != nullptr) return;
  auto* player = new (std::nothrow) SsaPlayer();
  if (player == nullptr) return;
  if (!dbCopyCursorPlayer(player)) {
    QV_LOG_DEBUG("menu: the shared list cursor animation is not loaded yet");
    delete player;
    return;
  }
  player->SetLoop();
  cursor->player = player;
  cursor->active = true;
}

void menuSelectCursorUpdate(MenuSelectCursor* cursor, float fps) {
  if (cursor != nullptr && cursor->active && cursor->player != nullptr) cursor->player->Update(fps);
}

void menuSelectCursorDraw(MenuSelectCursor* cursor, float x, float y, float z, float alpha) {
  if (cursor == nullptr || !cursor->active || cursor->player == nullptr) return;
  // The animation draws through its own pipeline: what the window queued so far must go first.
  primFlush();
  SsaPlayer* p = cursor->player;
  p->SetRotation(0.0f, 0.0f, 0.0f);
  p->SetScale(1.0f, 1.0f);
  p->ClearDrawFlag();
  p->SetAlpha(alpha);
  p->Draw(x, y, z);
}

// Going back to the defaults makes a second release harmless and lets a later init start afresh.
void menuSelectCursorRelease(MenuSelectCursor* cursor) {
  if (cursor == nullptr) return;
  if (cursor->player != nullptr) {
    cursor->player->Release();
    delete cursor->player;
  }
  *cursor = MenuSelectCursor{};
}
