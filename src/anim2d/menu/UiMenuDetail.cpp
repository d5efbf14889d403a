/*
 * Runs the menu backdrop window: creation allocates a block, ties it to the window and starts the
 * animation, and the window procedure does the rest. A tick advances the animation and moves one
 * progress value up or down by state, and drawing uses that value as opacity. Closing only
 * switches the state; a later tick closes the window, which goes to uiCommonRelease on the closing
 * or unlinked message.
 */
#include "anim2d/menu/UiMenuDetail.h"

#include <algorithm>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/core/DbShared.h"
#include "graphics/prim/Prim.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr const char* kWindowName = "VirtualWindow MenuCommand";
constexpr float kOpenGain = 0.05f;
constexpr float kCloseGain = 0.1f;

SsaPlayer* g_player = nullptr;

MenuDetailResource* blockOf(const WndObject* win) { return static_cast<MenuDetailResource*>(uiCommonData(win)); }

// Scales a per-tick gain so that a fade takes about the same time at different frame rates: 60
// gives 1 and 30 gives 2, so opening adds 0.1 per tick there. Rates of 1 or less count as 60,
// which also keeps zero out of the division.
float frameStep(float fps) { return fps > 1.0f ? 60.0f / fps : 1.0f; }

void tick(WndObject* win, MenuDetailResource* r) {
  const float fps = frameRateGet();
  if (SsaPlayer* player = uiMenuDetailPlayer()) player->Update(fps);
  if (r->state == kMenuDetailOpen) {
    r->progress = std::min(r->progress + kOpenGain * frameStep(fps), 1.0f);
  } else if (r->state == kMenuDetailClosing) {
    r->progress -= kCloseGain * frameStep(fps);
    // Progress has to fall below zero, not just reach it, so it can be negative when draw runs;
    // draw clamps it.
    if (r->progress < 0.0f) wndClose(win);
  }
}

void draw(const MenuDetailResource* r) {
  SsaPlayer* player = uiMenuDetailPlayer();
  if (player == nullptr) return;
  // The animation draws on its own: what the window system batched so far goes first.
  primFlush();
  player->SetColor(1.0f, 1.0f, 1.0f);
  player->SetAlpha(std::clamp(r->progress, 0.0f, 1.0f));
  player->Draw(0.0f, 0.0f, 0.0f);
}

}  // namespace

void uiMenuDetailSetPlayer(SsaPlayer* player) { g_player = player; }

SsaPlayer* uiMenuDetailPlayer() { return g_player != nullptr ? g_player : dbGetMenuCirclePlayer(); }

WndObject* uiMenuDetailCreate() {
  auto* r = static_cast<MenuDetailResource*>(uiAllocData(sizeof(MenuDetailResource), "DetailResource"));
  if (r == nullptr) {
    QV_LOG_WARN("menu backdrop: no room for its block");
    return nullptr;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kWindowName;
  desc.frameType = 0;
  desc.proc = uiMenuDetailProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("menu backdrop: the window cannot be made");
    // The block is not tied to a window yet, so it has to be freed by hand here.
    uiFreeData(r);
    return nullptr;
  }
  r->window = win;
  wndSetUserData(win, r);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  // Only the player present now is set up; one given later to uiMenuDetailSetPlayer plays in
  // whatever state it has.
  if (SsaPlayer* player = uiMenuDetailPlayer()) {
    player->SetAnimation(0, true);
    player->SetScale(1.0f, 1.0f);
    player->SetRotation(0.0f, 0.0f, 0.0f);
    player->SetSpeed(1.0f);
    player->ClearDrawFlag();
    player->SetLoop();
  } else {
    QV_LOG_WARN("menu backdrop: the shared menu animation is not loaded; the backdrop stays empty");
  }
  r->state = kMenuDetailOpen;
  return win;
}

WndObject* uiMenuDetailClose(WndObject* backdrop) {
  if (MenuDetailResource* r = blockOf(backdrop)) r->state = kMenuDetailClosing;
  return nullptr;
}

const MenuDetailResource* uiMenuDetailGetResource(const WndObject* backdrop) { return blockOf(backdrop); }

int32_t uiMenuDetailProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuDetailResource* r = blockOf(win);
  if (r == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      tick(win, r);
      break;
    case kWndMsgDrawAfterBack:
      draw(r);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
