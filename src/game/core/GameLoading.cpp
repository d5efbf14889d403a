/*
 * Runs the loading indicator from its window's messages. Creation requests the animation bank and
 * the texture, and the draw message first waits for both and then steps the timer and draws with
 * the timer's alpha. The player, texture and timer sit in one static block that outlives the
 * window, with a live flag marking the time between set-up and release. A failed request leaves
 * the block in its waiting step, so the window stays up but draws nothing.
 */
#include "game/core/GameLoading.h"

#include <algorithm>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "game/core/GameBootCore.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr const char* kAnimationPath = "/global/loading/loading.ssa";
constexpr const char* kTexturePath = "/global/loading/tex01.tid";
constexpr float kScreenW = 960.0f;
constexpr float kScreenH = 544.0f;
constexpr uint32_t kLoadingStyle = 0x440000;

enum class DrawStep { TextureWait, Indicator };

// One window at a time. The block is not freed with the window: a bank load still in flight when the
// window goes completes into this player later, which by then is released and only frees the data.
struct LoadingCatchData {
  SsaPlayer player;
  TextureRecord* texture = nullptr;
  LoadingTimer timer;
  DrawStep step = DrawStep::TextureWait;
  // Set by created and cleared by released. It lets the closing messages and loadingWindowDestroy
  // each ask for the release while it happens once.
  bool live = false;
};

LoadingCatchData& data() {
  static LoadingCatchData d;
  return d;
}

WndObject* g_window = nullptr;
bool g_shown = false;
int32_t (*g_busyPriority)() = nullptr;

int32_t busyPriority() { return g_busyPriority != nullptr ? g_busyPriority() : gameBootCoreGetBootStep(); }

// Seconds per frame, such as 0.05 at a rate of 20. A rate of zero or below counts as 60 frames per
// second, which avoids a division by zero.
float frameSeconds() {
  const float rate = frameRateGet();
  return rate > 0.0f ? 1.0f / rate : 1.0f / 60.0f;
}

void created(WndObject* win) {
  wndSetPlainText(win);
  LoadingCatchData& d = data();
  // The static block may hold data from a bank load that finished after the previous window went,
  // so the player is emptied before it is set up again.
  d.player.Release();
  d.timer = LoadingTimer{};
  d.step = DrawStep::TextureWait;
  d.live = true;
  if (d.player.Setup(8, 8) != kSsaDone) {
    QV_LOG_WARN("loading: no animation player; the indicator stays hidden");
    return;
  }
  if (!ssaGameLoadBank(&d.player, kFsoVolumeSystem, kAnimationPath, 0)) {
    QV_LOG_WARN("loading: \"%s\" cannot be requested; the indicator stays hidden", kAnimationPath);
    return;
  }
  d.texture = gptLoad(kFsoVolumeSystem, kTexturePath, "NowLoading", 2, false, false);
  if (d.texture == nullptr)
    QV_LOG_WARN("loading: \"%s\" cannot be requested; the indicator stays hidden", kTexturePath);
}

void released() {
  LoadingCatchData& d = data();
  d.player.Release();
  if (d.texture != nullptr) gptRelease(d.texture);
  d.texture = nullptr;
  d.live = false;
  g_shown = false;
}

void textureWait(LoadingCatchData& d) {
  // IsBankEmpty answers kSsaDone once the bank holds its animation.
  if (d.texture == nullptr || texPoolGetState(d.texture) != 2 || d.player.IsBankEmpty(0) != kSsaDone) return;
  const TextureObject& t = d.texture->texture;
  d.player.SetTexture(0, grTextureGetGpu(&t), t.width, t.height);
  d.player.SetLoop();
  // The draw message tests the two steps one after the other, so the indicator's timer already
  // runs in the frame that makes this change.
  d.step = DrawStep::Indicator;
}

void indicator(LoadingCatchData& d) {
  const float dt = frameSeconds();
  const bool busy = fsoIsLoading(busyPriority());
  if (!loadingTimerStep(&d.timer, busy, dt)) {
    // Hidden frames still pass through the timer, since that is where the busy time adds up.
    d.player.ReleaseFrame();
    g_shown = false;
    return;
  }
  d.player.SetSpeed(1.0f);
  d.player.SetAnimation(0, true);
  d.player.Update(frameRateGet());
  d.player.SetRotation(0.0f, 0.0f, 0.0f);
  d.player.SetScale(1.0f, 1.0f);
  d.player.SetColor(1.0f, 1.0f, 1.0f);
  d.player.SetAlpha(d.timer.alpha);
  ssaGameDrawOnScreen(&d.player, 0.0f, 0.0f);
  g_shown = true;
}

}  // namespace

// With steps of 0.5 s, six busy ones reach 3.0, which is not yet over the limit; the seventh shows
// the indicator at alpha 0.5 and the eighth at 1. When loading stops, three held steps keep it at
// 1, the fourth idle step lowers it to 0.3, and the fifth ends it and returns false.
bool loadingTimerStep(LoadingTimer* t, bool busy, float dt) {
  if (busy) {
    t->holdFrames = kLoadingHoldFrames;
    t->busyTime += dt;
  } else if (t->holdFrames > 0) {
    // Held frames bridge short gaps between loads, so a chain of small files adds up to one busy
    // stretch.
    --t->holdFrames;
    t->busyTime += dt;
  } else {
    // A load that begins during the fade-out does not halt it: the busy time has to pass the limit
    // again before alpha rises.
    t->busyTime = 0.0f;
  }
  if (t->busyTime > kLoadingShowAfter) {
    t->shown = 1;
    t->alpha = std::min(t->alpha + dt, 1.0f);
  } else if (t->shown != 0) {
    t->alpha -= dt * kLoadingFadeOutRate;
    // An alpha of exactly zero still counts as shown; the next fading step takes it below and
    // clears the flag.
    if (t->alpha < 0.0f) {
      t->alpha = 0.0f;
      t->shown = 0;
    }
  }
  return t->shown != 0;
}

int32_t loadingWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated:
      created(win);
      break;
    case kWndMsgDrawAfterBack: {
      LoadingCatchData& d = data();
      if (!d.live) break;
      if (d.step == DrawStep::TextureWait) textureWait(d);
      if (d.step == DrawStep::Indicator) indicator(d);
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Only the current window clears the pointer, so a late message from an older one leaves its
      // successor in place.
      if (win == g_window) g_window = nullptr;
      if (data().live) released();
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

WndObject* loadingWindowCreate() {
  if (g_window != nullptr && wndIsAlive(g_window)) return g_window;
  g_shown = false;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "Loading";
  desc.style = kLoadingStyle;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = kScreenW;
  desc.h = kScreenH;
  desc.proc = loadingWindowProc;
  desc.transProc = wndTransNone;
  g_window = wndCreate(&desc);
  if (g_window == nullptr) QV_LOG_WARN("loading: the \"Loading\" window cannot be made; no indicator");
  return g_window;
}

WndObject* loadingWindowGet() { return g_window != nullptr && wndIsAlive(g_window) ? g_window : nullptr; }

void loadingWindowDestroy() {
  if (WndObject* win = loadingWindowGet()) wndDestroy(win);
  g_window = nullptr;
  // Covers a block that is still live after the window is gone or was destroyed without its
  // closing messages having run.
  if (data().live) released();
}

bool loadingIsShown() { return g_shown; }

// Passing null goes back to the boot step.
void loadingSetBusyPrioritySource(int32_t (*source)()) { g_busyPriority = source; }
