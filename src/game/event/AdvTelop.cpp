// The caption task "AdvTelop" and its full-screen window: up to ten animated rows under a black veil
// that a skip button raises over half a second before the caption removes itself.

#include "game/event/AdvTelop.h"

#include <cstring>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvTalk.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr const char* kTlpName = "AdvTelop";
constexpr float kTlpScreenW = 960.0f;
constexpr float kTlpScreenH = 544.0f;

// Set when the task is created and cleared when it is destroyed or killed; readers still check it
// against the task manager before using it.
PruvTask* g_tlpTask = nullptr;

// Returns the window only while the task is owned and not dead and the window itself is alive, so
// callers need just a null check.
WndObject* tlpWindow() {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || g_tlpTask == nullptr || !tm->Owns(g_tlpTask) || tm->IsDead(g_tlpTask)) return nullptr;
  auto* win = static_cast<WndObject*>(tm->GetTaskWork(g_tlpTask));
  return win != nullptr && wndIsAlive(win) ? win : nullptr;
}

void tlpInit(AdvTelopData* d) {
  std::memset(static_cast<void*>(d), 0, sizeof(AdvTelopData));
  // The zero fill would leave the rows with scale 0 and alpha 0, so these are raised to 1 here.
  for (AdvTelopRow& row : d->rows) row.block.scaleX = row.block.scaleY = row.block.alpha = 1.0f;
  d->voice = nullptr;
  // Slot 0 counts as a valid voice slot, so the zero fill cannot stand for no voice.
  d->voiceSlot = -1;
  advTweenInit(&d->veil, 0.0f);
  d->skipButtons = padDecideMask;
}

void tlpDraw(WndObject* win, AdvTelopData* d) {
  primFlush();
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  for (AdvTelopRow& row : d->rows) {
    AdvSsaBlock& b = row.block;
    if (row.state == 0 || b.player == nullptr) continue;
    // The rows follow the window: any position or alpha held in the block is overwritten on each
    // draw, while its rotation and scale are passed on as they are.
    b.x = x;
    b.y = y;
    b.z = 0.0f;
    b.alpha = 1.0f;
    b.player->SetRotation(b.rotX, b.rotY, b.rotZ);
    b.player->SetScale(b.scaleX, b.scaleY);
    b.player->SetAlpha(1.0f);
    b.player->ClearDrawFlag();
    b.player->Draw(x, y, 0.0f);
  }
  // Drawn after the rows so that it covers them; at alpha 0 the sprite is skipped.
  SpriteDrawParam veil;
  sprDrawParamInit(&veil, kTlpScreenW, kTlpScreenH);
  veil.r = veil.g = veil.b = 0.0f;
  veil.a = d->veil.current;
  if (veil.a > 0.0f) primDrawSprite(&veil, x, y, 0.0f);
}

int32_t tlpProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = static_cast<AdvTelopData*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      // Under every other window.
      wndSendToBack(win);
      d = static_cast<AdvTelopData*>(mlMemory::AllocInterfaceHigh(sizeof(AdvTelopData), wndGetName(win)));
      // The window then exists without user data, which tlpTask detects and treats as a failed
      // creation.
      if (d == nullptr) return 0;
      tlpInit(d);
      wndSetUserData(win, d);
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        // Both messages lead here, so the pointer is cleared first; a second one finds null and
        // frees nothing twice. The rows' blocks must be released before the memory that holds
        // them.
        wndSetUserData(win, nullptr);
        for (AdvTelopRow& row : d->rows) advSsaBlockRelease(&row.block);
        mlMemory::FreeInterface(d);
      }
      return 0;
    case kWndMsgTick:
      if (d != nullptr) advTelopStep(win, d);
      return 0;
    case kWndMsgDrawAfterBack:
      if (d != nullptr) tlpDraw(win, d);
      return 0;
    default:
      return 0;
  }
}

WndObject* tlpWindowCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kTlpName;
  desc.frameType = 0;
  desc.x = kTlpScreenW * 0.5f;
  desc.y = kTlpScreenH * 0.5f;
  desc.w = kTlpScreenW;
  desc.h = kTlpScreenH;
  desc.proc = tlpProc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

// Ties the window's life to the task. Creation stores the window as the task's work, destruction
// destroys it if it is still alive, and on other calls the task asks to be killed once the window
// is gone or finished.
int tlpTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* win = static_cast<WndObject*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    win = tlpWindowCreate();
    if (win == nullptr || wndGetUserData(win) == nullptr) {
      if (win != nullptr) wndDestroy(win);
      QV_LOG_WARN("events: the caption window cannot be made");
      return kPruvKill;
    }
    tm->SetTaskWork(task, win);
    g_tlpTask = task;
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
    // After advTelopKill a new caption may already have stored its own task here, so only this
    // task's own entry is cleared.
    if (g_tlpTask == task) g_tlpTask = nullptr;
    return kPruvRunChildren;
  }
  if (win == nullptr || !wndIsAlive(win) || wndIsFinished(win)) return kPruvKill;
  return kPruvRunChildren;
}

}  // namespace

bool advTelopCreate(PruvTask* parent) {
  if (tlpWindow() != nullptr) return true;
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return false;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return false;
  return tm->CreateTask(parent, 0, kTlpName, 0, 0, tlpTask, nullptr) != nullptr;
}

void advTelopKill() {
  PruvTaskManager* tm = gtfGetManager();
  if (tm != nullptr && g_tlpTask != nullptr && tm->Owns(g_tlpTask) && !tm->IsDead(g_tlpTask)) tm->KillTask(g_tlpTask);
  g_tlpTask = nullptr;
}

AdvTelopData* advTelopGetData() {
  WndObject* win = tlpWindow();
  return win != nullptr ? static_cast<AdvTelopData*>(wndGetUserData(win)) : nullptr;
}

// The order matters: the veil moves before the fade test, so the window finishes in the same frame
// the veil arrives. Pausing holds rows and veil, and with them a running fade, but a voice that
// has ended is still noticed.
void advTelopStep(WndObject* win, AdvTelopData* d) {
  if (d->voiceSlot >= 0 && !advSound().voiceIsPlaying(d->voiceSlot)) d->voiceSlot = -1;
  if ((d->flags & kAdvTelopPaused) == 0) {
    for (AdvTelopRow& row : d->rows) {
      if (row.block.player != nullptr) row.block.player->Update(sysGetFrameRate());
      if (row.state == 1) row.state = 2;
    }
    advTweenStep(&d->veil);
  }
  if ((d->flags & kAdvTelopFading) != 0) {
    // Exact comparison works because a tween that arrives copies its target into its current
    // value.
    if (d->veil.current == d->veil.target) wndSetFinished(win);
    return;
  }
  const PadState* pad = padGet(0);
  // Reached only when no fade is running, so a second press cannot restart it. A pause or an empty
  // button mask disables skipping.
  if ((d->flags & kAdvTelopPaused) == 0 && d->skipButtons != 0 && pad != nullptr &&
      padGetTrigger(pad, d->skipButtons) != 0)
    advTelopSetFast(d);
}
