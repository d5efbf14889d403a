/*
 * Runs the game-over screen as a task that owns one window. The window's tick message drives a
 * state machine: stop the old music, start the game-over music, request the assets, wait for them,
 * fade in, wait for a button, darken and end. The tick also advances the tweens, whose current
 * values goDraw uses for opacity and brightness. The state lives in a data block attached to the
 * window, built on creation and freed when the window closes. Once the window is marked finished,
 * the task destroys it and returns the game to the title. Two file-level pointers, to the running
 * task and its window, keep a second screen from starting and tell others whether one is active.
 */
#include "game/world/GameOver.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "anim2d/ssa/SsaGame.h"
#include "base/Log.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/rpg/RpgCore.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr const char* kGoTaskName = "GameOver";
constexpr const char* kGoWindowName = "PartGameOver";
constexpr const char* kGoTestTaskName = "TestGameOver";
constexpr int32_t kGoVolume = kFsoVolumeGame;
constexpr float kGoScreenW = 960.0f;
constexpr float kGoScreenH = 544.0f;
constexpr float kGoPlayerX = 35.0f;
constexpr float kGoPlayerY = 35.0f;
constexpr int32_t kGoSecond = 1;  // index of the second animation
// Does not advance until the second animation has ended.
constexpr int32_t kGoThird = 2;
// The only animation that loops.
constexpr int32_t kGoFourth = 3;

// Set in the task's create call once the window exists and cleared in its destroy call. While it
// is set, gameOverStartAs starts nothing new.
PruvTask* g_gameOverRunning = nullptr;
WndObject* g_goWindow = nullptr;
// A null loadAssets or assetsReady member leaves the built-in behaviour in place.
GameOverHooks g_goHooks;

// Falls back to 60 when the source gives zero or less, so the players are not updated with a
// useless rate.
float goFrameRate() {
  const float rate = frameRateGet();
  return rate > 0.0f ? rate : 60.0f;
}

bool goTextureReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
// Settled means nothing more is to be waited for: no request was made, it failed, or the texture
// is ready.
bool goTextureSettled(const TextureRecord* t) { return t == nullptr || gptIsLoadFailed(t) || goTextureReady(t); }

// Despite the method's name, a kSsaDone answer is taken to mean that the bank is loaded.
bool goBankReady(const SsaPlayer& p) { return p.IsBankEmpty(0) == kSsaDone; }
bool goBankSettled(const SsaPlayer& p) { return goBankReady(p) || p.IsBankFailed(0); }

// A failed query also counts as ended, so a broken second animation cannot hold back the third for
// good.
bool goPlayerEnded(const SsaPlayer& p) {
  uint8_t end = 1;
  return p.IsEnd(&end) != kSsaDone || end != 0;
}

// A loadAssets hook replaces the whole built-in loading. Without it, the files are numbered from
// 01, so index 0 asks for gameover01.ssa and tex01.tid. A failed request is logged or marked, and
// loading carries on with the next.
void goLoadAssets(GameOverData* d) {
  if (g_goHooks.loadAssets != nullptr) {
    g_goHooks.loadAssets(d);
    return;
  }
  d->background = gptLoad(kGoVolume, "/gameover/bg.tid", nullptr, 2, false, false);
  if (d->background == nullptr) QV_LOG_WARN("game over: \"/gameover/bg.tid\" cannot be requested");
  for (int32_t i = 0; i < kGameOverPlayerCount; ++i) {
    char path[48];
    std::snprintf(path, sizeof path, "/gameover/gameover%02u.ssa", static_cast<unsigned>(i + 1));
    if (d->anim[i].Setup(4, 1) != kSsaDone) {
      QV_LOG_WARN("game over: no animation player for \"%s\"", path);
      continue;
    }
    // Marking a refused request as failed lets goBankSettled answer true; otherwise state 2 would
    // wait for it up to the frame limit.
    if (!ssaGameLoadBank(&d->anim[i], kGoVolume, path, 0)) d->anim[i].MarkBankFailed(0);
  }
  for (int32_t i = 0; i < 2; ++i) {
    char path[48];
    std::snprintf(path, sizeof path, "/gameover/tex%02u.tid", static_cast<unsigned>(i + 1));
    d->tex[i] = gptLoad(kGoVolume, path, nullptr, 2, false, false);
    if (d->tex[i] == nullptr) QV_LOG_WARN("game over: \"%s\" cannot be requested", path);
  }
}

bool goAllReady(const GameOverData* d) {
  if (g_goHooks.assetsReady != nullptr) return g_goHooks.assetsReady(d);
  if (!goTextureReady(d->background) || !goTextureReady(d->tex[0]) || !goTextureReady(d->tex[1])) return false;
  for (const SsaPlayer& p : d->anim)
    if (!goBankReady(p)) return false;
  return true;
}

// Every request answered, loaded or not: the screen goes on with what it has.
bool goAllSettled(const GameOverData* d) {
  // The hook answers here just as in goAllReady, so with a hook a missing asset is given up only
  // by the frame limit.
  if (g_goHooks.assetsReady != nullptr) return g_goHooks.assetsReady(d);
  if (!goTextureSettled(d->background) || !goTextureSettled(d->tex[0]) || !goTextureSettled(d->tex[1])) return false;
  for (const SsaPlayer& p : d->anim)
    if (!goBankSettled(p)) return false;
  return true;
}

// A sheet that is not ready is skipped, leaving the player without a texture from this call.
void goSetSheet(SsaPlayer& p, TextureRecord* t) {
  if (!goTextureReady(t)) return;
  p.SetTexture(0, grTextureGetGpu(&t->texture), t->texture.width, t->texture.height);
}

// Puts each loaded player at frame 0 of animation 0 with no rotation and normal scale. Players
// whose bank is not loaded are passed over, here as in goUpdatePlayers.
void goStartPlayers(GameOverData* d) {
  for (int32_t i = 0; i < kGameOverPlayerCount; ++i) {
    SsaPlayer& p = d->anim[i];
    if (!goBankReady(p)) continue;
    p.SetAnimation(0, false);
    if (i == kGoFourth)
      p.SetLoop();
    else
      p.ClearLoop();
    p.SetFrame(0.0f);
    p.SetRotation(0.0f, 0.0f, 0.0f);
    p.SetScale(1.0f, 1.0f);
  }
}

void goUpdatePlayers(GameOverData* d) {
  const float fps = goFrameRate();
  for (int32_t i = 0; i < kGameOverPlayerCount; ++i) {
    SsaPlayer& p = d->anim[i];
    if (!goBankReady(p)) continue;
    if (i == kGoThird && d->secondDone == 0) continue;
    p.Update(fps);
  }
  // Checked after the loop, so the third animation first moves on the update after the one in
  // which the second ended. If the second has no bank, the flag is set on the first update and the
  // third is not blocked.
  if (d->secondDone == 0 && (!goBankReady(d->anim[kGoSecond]) || goPlayerEnded(d->anim[kGoSecond])))
    d->secondDone = 1;
}

void goReleaseAssets(GameOverData* d) {
  for (SsaPlayer& p : d->anim) p.Release();
  // Going through the addresses of the fields lets each one be nulled. This matters because goStep
  // releases the assets at the end and goDestroyData calls this again when the window closes.
  for (TextureRecord** t : {&d->background, &d->tex[0], &d->tex[1]}) {
    if (*t != nullptr) gptRelease(*t);
    *t = nullptr;
  }
}

bool goNewlyPressed() {
  const PadState* pad = padGet(0);
  return pad != nullptr && padGetTrigger(pad, padDecideMask | padCancelMask) != 0;
}

// One step of the state machine; true once the screen has ended.
bool goStep(GameOverData* d) {
  switch (d->state) {
    case 0:
      // Repeated on each tick of this state. The wait ends when the music is silent or after
      // kGameOverMusicWaitFrames ticks, whichever comes first.
      mmBgmStopAll(1);
      ++d->waitFrames;
      if (!gameCoreIsBgmPlaying() || d->waitFrames >= kGameOverMusicWaitFrames) {
        d->state = 1;
        d->tries = 0;
      }
      break;
    case 1:
      // One attempt per tick. After kGameOverMusicTries failures the code falls through to
      // loading, so missing music cannot stop the screen.
      if (!gameCorePlayBgm(kGameOverBgm)) {
        if (++d->tries < kGameOverMusicTries) break;
        QV_LOG_WARN("game over: music %d does not start; the screen goes on without it", kGameOverBgm);
      }
      goLoadAssets(d);
      d->state = 2;
      d->tries = 0;
      break;
    case 2: {
      const bool ready = goAllReady(d);
      // There are three ways on: everything is ready; everything is settled but something is
      // missing, which moves on at once with a warning; or requests are still open when the tick
      // limit is reached.
      if (!ready) {
        const bool settled = goAllSettled(d);
        if (!settled && ++d->tries < kGameOverLoadWaitFrames) break;
        QV_LOG_WARN("game over: %s; the screen goes on without it",
                    settled ? "a picture or animation is missing" : "the pictures did not load in time");
      }
      advTweenStart(&d->fadeIn, 1.0f, 1.0f);
      // Animation index 1 uses tex[1]; the others share tex[0].
      for (int32_t i = 0; i < kGameOverPlayerCount; ++i) goSetSheet(d->anim[i], d->tex[i == kGoSecond ? 1 : 0]);
      goStartPlayers(d);
      // A single update here gives the players their opening pose. They next move in state 4, so
      // they stand still during the fade-in.
      goUpdatePlayers(d);
      d->state = 3;
      break;
    }
    case 3:
      // The overlay is dropped only when the fade-in has reached 1.0, so what lay behind it does
      // not show through a half-faded picture.
      if (!advTweenIsMoving(&d->fadeIn) && d->fadeIn.current >= 1.0f) {
        gameCoreDropColorOverlay();
        QV_LOG_INFO("game over: the picture is in; a button goes on");
        d->state = 4;
      }
      break;
    case 4:
      goUpdatePlayers(d);
      if (goNewlyPressed()) {
        wndPlaySystemSound(0);
        // shade multiplies the colours, so going from 1 to 0 turns the picture black while its
        // alpha stays full. The players get no updates in state 5 and freeze as it darkens.
        advTweenStart(&d->shade, 0.0f, 1.0f);
        d->state = 5;
      }
      break;
    case 5:
      if (advTweenIsMoving(&d->shade) || advTweenIsMoving(&d->fadeIn)) break;
      d->state = 6;
      [[fallthrough]];
    case 6:
      if (advTweenIsMoving(&d->tail)) break;
      goReleaseAssets(d);
      return true;
    default:
      break;
  }
  return false;
}

// The background follows the window's position, while the animations are drawn at the fixed point
// 35, 35.
void goDraw(WndObject* win, GameOverData* d) {
  if (!goAllReady(d) || d->state < 3) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float shade = d->shade.current;
  const float alpha = d->fadeIn.current;
  if (alpha <= 0.0f) return;
  if (goTextureReady(d->background)) {
    // The picture fills the screen whatever its own size.
    SpriteDrawParam s;
    sprDrawParamInit(&s, kGoScreenW, kGoScreenH);
    sprDrawParamSetTexture(&s, d->background, 0, 0, 0, 0);
    s.r = s.g = s.b = shade;
    s.a = alpha;
    uiDrawPrimSprite(&s, x, y, 0.0f);
  }
  // Drawn from last to first, so the first animation ends up on top.
  for (int32_t i = kGameOverPlayerCount - 1; i >= 0; --i) {
    SsaPlayer& p = d->anim[i];
    if (!goBankReady(p)) continue;
    p.SetColor(shade, shade, shade);
    p.SetAlpha(alpha);
    ssaGameDrawOnScreen(&p, kGoPlayerX, kGoPlayerY);
  }
}

// The block was filled by placement new, so the destructor is called by hand before the memory is
// freed. Clearing the user data makes the second of the unlinked and closing messages a no-op.
void goDestroyData(WndObject* win) {
  auto* d = static_cast<GameOverData*>(wndGetUserData(win));
  if (d == nullptr) return;
  goReleaseAssets(d);
  d->~GameOverData();
  mlMemory::FreeInterface(d);
  wndSetUserData(win, nullptr);
}

int32_t goWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated: {
      void* block = mlMemory::AllocInterfaceHigh(sizeof(GameOverData), kGoWindowName);
      // The user data stays null in this case, which goTask checks right after creation to give up
      // the window.
      if (block == nullptr) {
        QV_LOG_ERROR("game over: no memory for the screen's data");
        break;
      }
      std::memset(block, 0, sizeof(GameOverData));
      auto* d = new (block) GameOverData();
      // Start values: full brightness, fully transparent.
      advTweenInit(&d->shade, 1.0f);
      advTweenInit(&d->fadeIn, 0.0f);
      advTweenInit(&d->tail, 0.0f);
      wndSetUserData(win, d);
      break;
    }
    case kWndMsgTick: {
      auto* d = static_cast<GameOverData*>(wndGetUserData(win));
      // A finished window is not stepped again, even if it gets more ticks before the task
      // destroys it.
      if (d == nullptr || wndIsFinished(win)) break;
      const bool ended = goStep(d);
      // The tweens advance after goStep, so one started in this tick already moves in the same
      // tick, and goStep sees its end on a later one.
      advTweenStep(&d->shade);
      advTweenStep(&d->fadeIn);
      advTweenStep(&d->tail);
      if (ended) wndSetFinished(win);
      break;
    }
    case kWndMsgDrawAfterBack:
      if (auto* d = static_cast<GameOverData*>(wndGetUserData(win))) goDraw(win, d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      goDestroyData(win);
      if (win == g_goWindow) g_goWindow = nullptr;
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

WndObject* goOpenWindow() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kGoWindowName;
  desc.style = 0;
  desc.frameType = 0;
  desc.x = kGoScreenW / 2.0f;
  desc.y = kGoScreenH / 2.0f;
  desc.w = kGoScreenW;
  desc.h = kGoScreenH;
  desc.proc = goWindowProc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

int goTask(PruvTaskManager*, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    WndObject* win = goOpenWindow();
    // On failure the work is left null and g_gameOverRunning is not set, so the task kills itself
    // on its next run.
    if (win == nullptr || wndGetUserData(win) == nullptr) {
      QV_LOG_ERROR("game over: the window cannot be made");
      if (win != nullptr) wndDestroy(win);
      task->work = nullptr;
      return kPruvRunChildren;
    }
    task->work = win;
    // Both globals are set before gameCoreCloseScenes, so gameOverIsActive already answers true
    // while the scenes close.
    g_goWindow = win;
    g_gameOverRunning = task;
    QV_LOG_INFO("game over: started");
    QV_LOG_INFO("scene: game over");
    gameCoreCloseScenes();
    // Non-looping music, voices and sounds stop; mission notices are held (the title lets them go).
    mmBgmStopAll(0);
    mmVoiceStopAll(0);
    mmSeStopAll(0);
    if (auto block = gameSceneFlowGetHooks().setNoticeBlock) block(true);
    return kPruvRunChildren;
  }
  auto* win = static_cast<WndObject*>(task->work);
  if (type == kPruvTaskDestroy) {
    if (win != nullptr && win == g_goWindow && wndIsAlive(win)) wndDestroy(win);
    if (win == g_goWindow) g_goWindow = nullptr;
    if (g_gameOverRunning == task) g_gameOverRunning = nullptr;
    return kPruvRunChildren;
  }
  // goWindowProc clears g_goWindow when the window closes, so a window closed by something else
  // ends the task here without a return to the title.
  if (win == nullptr || win != g_goWindow || !wndIsAlive(win)) return kPruvKill;
  if (!wndIsFinished(win)) return kPruvRunChildren;
  wndDestroy(win);
  g_goWindow = nullptr;
  // Cleared so that the destroy call does not touch the dead window.
  task->work = nullptr;
  QV_LOG_INFO("game over: ended; to the title");
  if (!gameCoreReturnToTitle()) gameCoreFallBackToTitle("game over outside a scene");
  return kPruvKill;
}

// Starts the real game-over task, then lives only as long as gameOverIsActive answers true.
int goTestTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskCreate) {
    gameOverStart();
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) return kPruvRunChildren;
  return gameOverIsActive() ? kPruvRunChildren : kPruvKill;
}

}  // namespace

void gameOverSetHooks(const GameOverHooks& hooks) { g_goHooks = hooks; }

// If a screen is already running this returns true and ignores the name, key and priority.
// Otherwise true means that the task was made; its window is opened in goTask's create call and
// can still fail.
bool gameOverStartAs(const char* name, int32_t key, int32_t priority) {
  if (g_gameOverRunning != nullptr) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("game over: no task manager");
    return false;
  }
  return manager->CreateTask(gtfWork(), 0, name, key, priority, goTask, nullptr) != nullptr;
}

bool gameOverStart() { return gameOverStartAs(kGoTaskName, 0, 0); }

bool gameOverIsActive() { return g_gameOverRunning != nullptr; }

PruvTask* gameOverStartTestTask() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return nullptr;
  return manager->CreateTask(gtfWork(), 0, kGoTestTaskName, 0, 0, goTestTask, nullptr);
}

// The data belongs to the window, so the pointer must not be kept past the window's closing.
GameOverData* gameOverGetData() {
  return g_goWindow != nullptr && wndIsAlive(g_goWindow) ? static_cast<GameOverData*>(wndGetUserData(g_goWindow))
                                                          : nullptr;
}

WndObject* gameOverGetWindow() { return g_goWindow != nullptr && wndIsAlive(g_goWindow) ? g_goWindow : nullptr; }

// Both hook sets are read, changed in one member and written back, so hooks set by others survive.
void gameOverRegister() {
  RpgCoreHooks rpg = rpgCoreGetHooks();
  rpg.gameOverStart = [] { gameOverStart(); };
  rpgCoreSetHooks(rpg);
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.gameOverActive = gameOverIsActive;
  gameSceneFlowSetHooks(flow);
}
