// The chapter title card "AdvChapter": a background picture drawn in the solid-background phase, the
// chapter's title animation in the middle of the screen and strips along the top and bottom edges,
// each in a window of its own. Also the overlay record the chapter and caption commands reach.

#include <cstdio>
#include <cstring>

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTelop.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr const char* kChpName = "AdvChapter";
// The windows' layout; the background's phase draws in the window system's screen units instead.
constexpr float kChpScreenW = 960.0f;
constexpr float kChpScreenH = 544.0f;
constexpr int32_t kChpLoadPriority = 3;

constexpr uint8_t kChpCreate = 1;
constexpr uint8_t kChpLoading = 2;

// Window data states.
constexpr uint8_t kChpRequested = 1;
constexpr uint8_t kChpWaiting = 2;
constexpr uint8_t kChpReady = 3;

// Playing and paused are separate bits. The tick needs playing without paused (0x1 passes, 0x3
// does not), while drawing tests playing alone, so a paused title stays on screen and stands
// still.
constexpr uint8_t kChpPlaying = 0x1;
constexpr uint8_t kChpPaused = 0x2;

// Work record of the card's task, which owns the three windows and destroys them in its destroy
// call. A window pointer can outlive its window, so it is checked with wndIsAlive before use.
struct ChapterCard {
  AdvChapterWork work;
  WndObject* bg;
  WndObject* anim;
  WndObject* decor;
};

struct ChapterPicture {  // the background and the strips
  TextureRecord* texture;
  PruvTask* drawTask;
  uint8_t state;
};

struct ChapterAnim {
  AdvSsaBlock block;
  uint8_t flags;
  uint8_t state;
};

// Set in the task's create call. It may still point at a task that has died since, so chpCard and
// advChapterKill ask the manager about it before they touch it.
PruvTask* g_chpTask = nullptr;

ChapterCard* chpCard() {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr || g_chpTask == nullptr || !tm->Owns(g_chpTask) || tm->IsDead(g_chpTask)) return nullptr;
  return static_cast<ChapterCard*>(tm->GetTaskWork(g_chpTask));
}

// Null stands for a missing window, a dead one and one whose data could not be allocated, so
// callers need a single test for all three.
template <typename Data>
Data* chpData(WndObject* win) {
  return win != nullptr && wndIsAlive(win) ? static_cast<Data*>(wndGetUserData(win)) : nullptr;
}

// The data is raw zeroed memory, so no constructor runs and a non-zero default has to be written
// by the caller. The window's proc frees it when the window is unlinked or closes.
template <typename Data>
Data* chpAllocData(WndObject* win) {
  auto* d = static_cast<Data*>(mlMemory::AllocInterfaceHigh(sizeof(Data), wndGetName(win)));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(Data));
  wndSetUserData(win, d);
  return d;
}

// The size is a full layout screen whatever the position. For the title window the position (480,
// 272) matters as the point where the animation is drawn, read back with wndGetPos.
WndObject* chpWindow(const char* name, float x, float y, WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = kChpScreenW;
  desc.h = kChpScreenH;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

// ---- Pictures ----

void chpPictureTick(ChapterPicture* d) {
  // The first tick only moves the request on, so the texture is asked about from the second tick.
  // Any answer but "loading" ends the wait, which keeps a failed picture from holding up the card.
  if (d->state == kChpRequested) {
    d->state = kChpWaiting;
  } else if (d->state == kChpWaiting && advServices().textureReady(d->texture) != kTexReadyLoading) {
    // A missing or broken picture is simply not drawn.
    d->state = kChpReady;
  }
}

void chpPictureFree(WndObject* win) {
  auto* d = static_cast<ChapterPicture*>(wndGetUserData(win));
  if (d == nullptr) return;
  // The pointer is cleared first because both the unlinked and the closing message lead here: the
  // second one finds null and returns. The draw task must go before the texture and the record, as
  // it reads both.
  wndSetUserData(win, nullptr);
  advTaskKill(&d->drawTask);
  if (d->texture != nullptr) advServices().textureRelease(d->texture);
  mlMemory::FreeInterface(d);
}

bool chpPictureSize(const ChapterPicture* d, int32_t* w, int32_t* h) {
  // False until the texture has loaded, which is what keeps the background and the strips from
  // drawing too early.
  return d->texture != nullptr && advServices().textureReady(d->texture) == kTexReadyDone &&
         advServices().textureSize(d->texture, w, h);
}

int chpBgDrawTask(PruvTaskManager* tm, int type, PruvTask* task) {
  const auto* d = static_cast<const ChapterPicture*>(tm->GetTaskWork(task));
  int32_t w = 0, h = 0;
  if (type != kPruvTaskRun || d == nullptr || !chpPictureSize(d, &w, &h)) return kPruvRunChildren;
  // Stretched over the whole screen whatever the picture's size, as the event backgrounds are.
  SpriteDrawParam s;
  sprDrawParamInit(&s, wndScaleScreenW(1.0f), wndScaleScreenH(1.0f));
  sprDrawParamSetTexture(&s, d->texture, 0, 0, 0, 0);
  s.pivotX = s.pivotY = 0.0f;
  primDrawSprite(&s, 0.0f, 0.0f, 0.0f);
  return kPruvRunChildren;
}

ChapterPicture* chpPictureOpen(WndObject* win, int32_t archive, const char* path) {
  auto* d = chpAllocData<ChapterPicture>(win);
  if (d == nullptr) return nullptr;
  // A path without an archive leaves the texture null. The record is still made, and
  // chpPictureSize then refuses it, so nothing is drawn.
  d->texture = archive >= 0 ? advServices().textureLoad(archive, path, kChpLoadPriority) : nullptr;
  d->state = kChpRequested;
  return d;
}

int32_t chpBgProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = static_cast<ChapterPicture*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      char path[64];
      const int32_t archive = pathEventChapterBgTid(path, sizeof path);
      d = chpPictureOpen(win, archive, path);
      // The background is drawn by its own task and not by a window message. The handle is kept in
      // the record so that chpPictureFree can stop the task before the record goes.
      if (d != nullptr) d->drawTask = gameCoreAddDrawSolidBGTask("AdvChapterBgDraw", 0, chpBgDrawTask, d);
      return 0;
    }
    case kWndMsgTick:
      if (d != nullptr) chpPictureTick(d);
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      chpPictureFree(win);
      return 0;
    default:
      return 0;
  }
}

int32_t chpDecorProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = static_cast<ChapterPicture*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      char path[64];
      const int32_t archive = pathEventChapterPartsTid(path, sizeof path);
      chpPictureOpen(win, archive, path);
      return 0;
    }
    case kWndMsgTick:
      if (d != nullptr) chpPictureTick(d);
      return 0;
    case kWndMsgDrawAfterBack: {
      int32_t w = 0, h = 0;
      if (d == nullptr || (d->state != 0 && d->state != kChpReady) || !chpPictureSize(d, &w, &h)) return 0;
      // The upper half along the top edge, the lower half along the bottom one.
      const int32_t half = h / 2;
      SpriteDrawParam s;
      sprDrawParamInit(&s, static_cast<float>(w), static_cast<float>(half));
      sprDrawParamSetTexture(&s, d->texture, 0, 0, w, half);
      s.pivotX = s.pivotY = 0.0f;
      primDrawSprite(&s, 0.0f, 0.0f, 0.0f);
      sprDrawParamSetTexture(&s, d->texture, 0, half, w, half);
      // With the pivot on the lower edge the strip ends at the bottom of the layout. A picture 200
      // high gives half = 100: rows 0 to 99 go to the top, rows 100 to 199 cover y 444 to 544. An
      // odd height loses its last row.
      s.pivotY = static_cast<float>(half);
      primDrawSprite(&s, 0.0f, kChpScreenH, 0.0f);
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      chpPictureFree(win);
      return 0;
    default:
      return 0;
  }
}

// ---- The title animation ----

int32_t chpAnimProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = static_cast<ChapterAnim*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated:
      d = chpAllocData<ChapterAnim>(win);
      if (d == nullptr) return 0;
      // The zeroed block would otherwise have a scale of 0 and draw nothing visible, so scale and
      // alpha get their neutral value here.
      d->block.scaleX = d->block.scaleY = d->block.alpha = 1.0f;
      advSsaBlockSetup(&d->block, 1, 1);
      return 0;
    case kWndMsgTick: {
      if (d == nullptr) return 0;
      SsaPlayer* player = d->block.player;
      if (d->state == kChpRequested) {
        d->state = kChpWaiting;
      } else if (d->state == kChpWaiting && !advSsaBlockIsLoading(&d->block)) {
        if (player != nullptr) {
          // Textures can be bound only when the block has finished loading. Animation 0 is then
          // selected but does not advance until ovlChapterPlay sets the playing flag.
          advSsaBlockBindTextures(&d->block, player);
          player->ClearLoop();
          player->SetAnimation(0, false);
        }
        d->state = kChpReady;
      }
      if (d->state != 0 && player != nullptr && (d->flags & (kChpPlaying | kChpPaused)) == kChpPlaying)
        player->Update(sysGetFrameRate());
      return 0;
    }
    case kWndMsgDrawAfterBack: {
      if (d == nullptr || (d->state != 0 && d->state != kChpReady) || (d->flags & kChpPlaying) == 0) return 0;
      AdvSsaBlock& b = d->block;
      if (b.player == nullptr) return 0;
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      // Flushing the queued primitives before the player draws keeps what was queued earlier
      // beneath the title.
      primFlush();
      b.player->ClearLoop();
      b.player->SetRotation(b.rotX, b.rotY, b.rotZ);
      b.player->SetScale(b.scaleX, b.scaleY);
      b.player->SetAlpha(1.0f);
      b.player->Draw(x, y, 0.0f);
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        wndSetUserData(win, nullptr);
        advSsaBlockRelease(&d->block);
        mlMemory::FreeInterface(d);
      }
      return 0;
    default:
      return 0;
  }
}

WndObject* chpAnimCreate(int32_t chapter) {
  WndObject* win = chpWindow("AdvChapterSsaWnd", kChpScreenW * 0.5f, kChpScreenH * 0.5f, chpAnimProc);
  // The created message has to have run inside wndCreate for the data to be there. When it is
  // missing the window is returned as it is, and chpWindowSettled counts it as loaded.
  auto* d = chpData<ChapterAnim>(win);
  if (d == nullptr) return win;
  char path[64];
  int32_t archive = pathEventChapterAnimationSsa(path, sizeof path);
  if (archive >= 0 && d->block.player != nullptr)
    advSsaLoadBank(advSsaBlockBankSlot(&d->block, 0), archive, path, kChpLoadPriority, 0, d->block.player);
  archive = pathEventChapterTid(path, sizeof path, static_cast<uint32_t>(chapter));
  // The state becomes requested only at the end of this function. Leaving here keeps it 0, which
  // the tick does not advance and chpWindowSettled accepts, so the card does not wait for a
  // texture that was never asked for.
  if (archive < 0) return win;
  QV_LOG_INFO("events: chapter card %d (%s)", chapter, path);
  if (TextureRecord** slot = advSsaBlockTextureSlot(&d->block, 0); slot != nullptr)
    *slot = gptLoadTid(archive, path, "", kChpLoadPriority, false, true, false);
  d->state = kChpRequested;
  return win;
}

// A window that could not be made, or has no data, counts as loaded.
template <typename Data>
bool chpWindowSettled(WndObject* win) {
  const Data* d = chpData<Data>(win);
  return d == nullptr || d->state == 0 || d->state == kChpReady;
}

void chpStep(ChapterCard* c) {
  // The windows are made on the task's first run and not in its create call, because
  // advChapterCreate writes the chapter number in between and the title texture's path depends on
  // it.
  if (c->work.state == kChpCreate) {
    c->bg = chpWindow("AdvChapterSsa", 0.0f, 0.0f, chpBgProc);
    c->decor = chpWindow("AdvChapterDecorate", 0.0f, 0.0f, chpDecorProc);
    c->anim = chpAnimCreate(c->work.chapter);
    // Sent to the back in turn, so they draw first: background, animation, strips.
    for (WndObject* w : {c->decor, c->anim, c->bg})
      if (w != nullptr) wndSendToBack(w);
    c->work.state = kChpLoading;
  } else if (c->work.state == kChpLoading) {
    // Every window must have settled before the state moves on, and after that chpStep does
    // nothing more. Failed loads count as settled, so a missing picture cannot keep the card
    // loading.
    if (chpWindowSettled<ChapterPicture>(c->bg) && chpWindowSettled<ChapterAnim>(c->anim) &&
        chpWindowSettled<ChapterPicture>(c->decor))
      c->work.state = kAdvChapterDismissed;
  }
}

// The pointer is taken by reference and cleared even when the window had already gone, so a second
// call does nothing.
void chpDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

int chpTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* c = static_cast<ChapterCard*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    c = static_cast<ChapterCard*>(mlMemory::AllocInterfaceHigh(sizeof(ChapterCard), kChpName));
    if (c == nullptr) return kPruvKill;
    std::memset(static_cast<void*>(c), 0, sizeof(ChapterCard));
    c->work.dismissMask = padDecideMask;
    c->work.state = kChpCreate;
    tm->SetTaskWork(task, c);
    g_chpTask = task;
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (c != nullptr) {
      chpDestroyWindow(c->bg);
      chpDestroyWindow(c->anim);
      chpDestroyWindow(c->decor);
      mlMemory::FreeInterface(c);
    }
    // Cleared only if it still names this task, since a card created later may have taken the
    // variable over before this one was destroyed.
    if (g_chpTask == task) g_chpTask = nullptr;
    return kPruvRunChildren;
  }
  if (c == nullptr) return kPruvKill;
  chpStep(c);
  return kPruvRunChildren;
}

ChapterAnim* chpAnim() {
  ChapterCard* c = chpCard();
  return c != nullptr ? chpData<ChapterAnim>(c->anim) : nullptr;
}

// ---- The overlay record ----

bool ovlChapterCreate(int32_t chapter) { return advChapterCreate(nullptr, chapter); }

void ovlChapterPlay() {
  // The flag may be set while the title is still loading, as drawing also waits for the ready
  // state. The paused bit is left as it was.
  if (ChapterAnim* a = chpAnim(); a != nullptr) a->flags |= kChpPlaying;
  QV_LOG_INFO("events: the chapter card shows");
}

AdvTelopData* ovlCaptionCreate(PruvTask* parent) {
  if (!advTelopCreate(parent)) return nullptr;
  QV_LOG_INFO("events: a caption opens");
  return advTelopGetData();
}

void ovlCaptionClose(AdvTelopData*) { advTelopKill(); }

}  // namespace

bool advChapterCreate(PruvTask* parent, int32_t chapter) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return false;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return false;
  // No work is passed in, because the create call allocates the record itself. A null record right
  // after creation therefore means that call failed, and false is returned.
  PruvTask* task = tm->CreateTask(parent, 0, kChpName, 0, 0, chpTask, nullptr);
  auto* c = task != nullptr ? static_cast<ChapterCard*>(tm->GetTaskWork(task)) : nullptr;
  if (c == nullptr) return false;
  c->work.chapter = chapter;
  return true;
}

void advChapterKill() {
  PruvTaskManager* tm = gtfGetManager();
  if (tm != nullptr && g_chpTask != nullptr && tm->Owns(g_chpTask) && !tm->IsDead(g_chpTask)) tm->KillTask(g_chpTask);
  // Clearing the handle here makes advChapterExists and advChapterGetWork report no card at once,
  // without waiting for the destroy call.
  g_chpTask = nullptr;
}

bool advChapterExists() { return chpCard() != nullptr; }

// The record belongs to the card's task and is freed with it, so callers should fetch it again and
// not keep the pointer.
AdvChapterWork* advChapterGetWork() {
  ChapterCard* c = chpCard();
  return c != nullptr ? &c->work : nullptr;
}

bool advChapterAnimEnded() {
  const ChapterAnim* a = chpAnim();
  const SsaPlayer* player = a != nullptr ? a->block.player : nullptr;
  // With no card, window or player the answer is "ended", so a script waiting for the title goes
  // on.
  if (player == nullptr) return true;
  // An animation that did not load has no frames and would never reach its end.
  float frames = 0.0f;
  // Written as a negated comparison so that a frame count that is not a number is treated like
  // zero.
  if (player->GetFrameCount(0, &frames) != kSsaDone || !(frames > 0.0f)) return true;
  return advSsaIsFinished(player);
}

void advChapterSetPaused(bool pause) {
  if (ChapterAnim* a = chpAnim(); a != nullptr)
    a->flags = pause ? (a->flags | kChpPaused) : (a->flags & ~kChpPaused);
}

void advOverlayInstall() {
  // Chapter creation and the caption calls go through small adapters: the chapter hook takes no
  // parent, so the card lands under the work root, and the close hook is handed caption data that
  // advTelopKill has no use for.
  AdvOverlayHooks hooks{};
  hooks.chapterCreate = ovlChapterCreate;
  hooks.chapter = advChapterGetWork;
  hooks.chapterKill = advChapterKill;
  hooks.chapterPlay = ovlChapterPlay;
  hooks.chapterAnimEnded = advChapterAnimEnded;
  hooks.chapterPause = advChapterSetPaused;
  hooks.captionCreate = ovlCaptionCreate;
  hooks.caption = advTelopGetData;
  hooks.captionClose = ovlCaptionClose;
  advSetOverlayHooks(&hooks);
}
