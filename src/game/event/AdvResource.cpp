/*
 * Runs the root task of an event scene. Creating the task allocates one work block, publishes it
 * through a file-wide pointer, makes the managers as child tasks and requests the shared loads;
 * each later task call steps a state machine that waits until the loads have come in or failed.
 * The other functions reach the managers through the handles in that block, to hide, show, fade or
 * pause the scene. Teardown runs in the opposite direction: children first, then windows and
 * loads, then the block itself.
 */
#include "game/event/AdvResource.h"

#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvFrame.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvSeManage.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvStillManage.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "graphics/sprite/SpriteParam.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"

namespace {

constexpr const char* kAdvResourceName = "AdvResource";
constexpr int32_t kAdvResourcePriority = 2;
constexpr int32_t kAdvFrameLoadPriority = 3;
constexpr int32_t kAdvResourcePathSize = 64;

// Set while the create call runs, before the managers are made, and cleared at the end of the
// destroy call. In between it may point to a block whose task is already null, which is why
// advHasResource tests both.
AdvResourceWork* g_advResource = nullptr;

// Ownership is tested before IsDead, so a stale handle is rejected before the manager is asked
// about its state.
bool advResLive(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

// Makes the managers as children of the root, so killing the root's children ends them. A manager
// that could not be made leaves a null handle and the scene goes on without it; only the logged
// count tells.
void advResourceCreateManagers(AdvResourceWork* w) {
  PruvTask* root = w->task;
  w->se = advSeManageCreate(root);
  w->icon = advIconCreate(root);
  w->bg = advBgManageCreate(root);
  w->charas = advCharaManageCreate(root, 0, 0);
  w->stills = advStillManageCreate(root);
  w->fade = advFadeCreate(root);
  w->effects = advEffectManageCreate(root);
  w->talk = advTalkCreate(root);
  w->infos = advInfoManageCreate(root);
  w->frame = advFrameCreate(root);
  int32_t made = 0;
  for (PruvTask* t : {w->se, w->icon, w->bg, w->charas, w->stills, w->fade, w->effects, w->talk, w->infos, w->frame})
    if (t != nullptr) ++made;
  QV_LOG_INFO("events: the resource root made %d of its %d managers", made, kAdvManagerCount);
}

void advResourceInitWork(AdvResourceWork* w, PruvTask* task) {
  // Zeroing comes first because the resets below set starting values that it would wipe out. It
  // also leaves the handles null and the state at kAdvResourceFresh.
  std::memset(static_cast<void*>(w), 0, sizeof(AdvResourceWork));
  advInfoRecordReset(&w->info);
  advSelectInit(&w->select);
  // Below zero means the question still sleeps: advAskInput waits for an up or down key before it
  // polls for an answer.
  w->ask.state = -1;
  w->task = task;
}

// The event font, the frame texture, the mode icon's banks and texture, and the cursor.
void advResourceStartLoads(AdvResourceWork* w) {
  // A request that fails here is at most logged. The waiting state decides later what stands in
  // for the missing piece, so this step has no result to return.
  const AdvServices& s = advServices();
  char path[kAdvResourcePathSize];
  int32_t archive = 0;
  if (pathWindowFontAdvfontFfu(&archive, path, sizeof path) &&
      !s.fontLoad(kAdvFontSlot, kAdvFontAtlasSide, kAdvFontAtlasSide, kAdvFontPages, archive, path))
    QV_LOG_WARN("events: the event font \"%s\" cannot be requested", path);
  // The null test keeps a second pass from overwriting a texture handle that is still held.
  if (w->frameTexture == nullptr && pathEventFrameTid(&archive, path, sizeof path)) {
    w->frameTexture = s.textureLoad(archive, path, kAdvFrameLoadPriority);
    if (w->frameTexture == nullptr) QV_LOG_WARN("events: the frame texture \"%s\" cannot be requested", path);
  }
  advIconLoad(static_cast<AdvIconWork*>(advTaskWork(w->icon)));
  if (!s.cursorInit(&w->cursor)) QV_LOG_WARN("events: the message cursor's texture cannot be requested");
}

// The event font is in once its last atlas page exists. When its load has ended without it, the
// system font stands in; when even that is missing the wait ends anyway.
bool advResourceFontSettled(AdvResourceWork* w) {
  // Traced for an event font that fails: the first call after the load ends asks for the system
  // font, sets fontFallback and returns false. Later calls find the system font's page and return
  // true. If that load also ends without a page, fontFallback bars a second try, so the function
  // logs the error, sets fontMissing and returns true.
  const AdvServices& s = advServices();
  if (w->fontMissing) return true;
  const int32_t pages = s.fontPages(kAdvFontSlot);
  // Pages count from 0, so with one page the last one is page 0.
  if (pages >= 1 && s.fontAtlas(kAdvFontSlot, pages - 1) != nullptr) return true;
  if (s.fontIsLoading(kAdvFontSlot)) return false;
  if (!w->fontFallback && s.fontFromSystem(kAdvFontSlot)) {
    QV_LOG_WARN("events: the event font did not load; the system font stands in for it");
    w->fontFallback = 1;
    return false;
  }
  QV_LOG_ERROR("events: no font for the event windows; their text stays empty");
  w->fontMissing = 1;
  return true;
}

// A frame texture that failed to load is dropped, so the frame draws nothing instead of waiting.
bool advResourceFrameSettled(AdvResourceWork* w) {
  const AdvServices& s = advServices();
  const int32_t code = s.textureReady(w->frameTexture);
  if (code == kTexReadyLoading) return false;
  if (code == kTexReadyFailed) {
    QV_LOG_WARN("events: the frame texture did not load; the frame stays empty");
    // The handle is released and nulled together, so advResourceReleaseLoads does not release the
    // same texture again.
    s.textureRelease(w->frameTexture);
    w->frameTexture = nullptr;
  }
  return true;
}

bool advResourceIconSettled(AdvResourceWork* w) {
  const auto* icon = static_cast<const AdvIconWork*>(advTaskWork(w->icon));
  // A missing icon, an idle one or one already running leaves nothing to wait for.
  if (icon == nullptr || icon->ssa.state == kAdvSsaIdle || icon->ssa.state == kAdvSsaRunning) return true;
  // Loads that are in, or failed, let the root go on: the icon's own step takes it to running.
  return icon->ssa.state == kAdvSsaLoading && !advSsaBlockIsLoading(&icon->ssa.block);
}

// This can run twice for one root: once from the release state and again when the task is
// destroyed. Nulling the texture handle keeps the second pass from releasing it twice.
void advResourceReleaseLoads(AdvResourceWork* w) {
  const AdvServices& s = advServices();
  s.cursorRelease(&w->cursor);
  if (w->frameTexture != nullptr) s.textureRelease(w->frameTexture);
  w->frameTexture = nullptr;
  s.fontUnload(kAdvFontSlot);
}

// Lets go of what the block holds outside its child tasks. The caller has already killed the
// children and frees the block afterwards.
void advResourceDestroy(AdvResourceWork* w) {
  if (AdvSystemWork* sys = advGetSystemWork(); sys != nullptr && advSystemExists()) advLogDestroyWindows(&sys->log);
  // The card lives outside the root; one its script never closed would stay over the next scene.
  if (advChapterExists()) {
    QV_LOG_INFO("events: the chapter card left open goes with the scene");
    advChapterKill();
  }
  advDungeonShutdown();
  // From here on advHasResource answers false, although the global still points at the block until
  // the destroy call ends.
  w->task = nullptr;
  advAskRelease(&w->ask);
  advSelectReset(&w->select);
  advInfoRecordRelease(&w->info);
  advResourceCloseHelp(w);
  advResourceReleaseLoads(w);
}

int advResourceTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvResourceWork), kAdvResourceName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the resource root");
      // No work has been attached yet, so the destroy branch finds null and has nothing to free.
      return kPruvKill;
    }
    auto* w = static_cast<AdvResourceWork*>(block);
    advResourceInitWork(w, task);
    manager->SetTaskWork(task, w);
    // The block is attached to the task and published before the managers are made, so code that
    // runs during their creation can already find it.
    g_advResource = w;
    advResourceCreateManagers(w);
    w->state = kAdvResourceLoading;
    advDungeonInit();
    // Stepping once here requests the loads within the create call, and the first regular call
    // then starts out waiting for them.
    advResourceStep(w);
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvResourceWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w != nullptr) {
      // The children go while the block and the global pointer still stand, since the block holds
      // the handles through which the managers are found.
      advKillChildTasks(w, task);
      advResourceDestroy(w);
      if (g_advResource == w) g_advResource = nullptr;
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  // A step result other than 0 ends the root; the kill then leads to the destroy branch above.
  if (w == nullptr || advResourceStep(w) != 0) return kPruvKill;
  return kPruvRunChildren;
}

AdvManageWork* advResourceManagerWork(PruvTask* task) { return static_cast<AdvManageWork*>(advTaskWork(task)); }

}  // namespace

bool advResourceCreate(PruvTask* parent) {
  // An existing root is kept, even when the caller names a different parent.
  if (advHasResource()) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return false;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return false;
  manager->CreateTask(parent, 0, kAdvResourceName, 0, kAdvResourcePriority, advResourceTask, nullptr);
  // Success is read from the global instead of the returned task, because the create call fills it
  // only when the block could be allocated.
  return advHasResource();
}

AdvResourceWork* advGetResourceWork() { return g_advResource; }

bool advHasResource() { return g_advResource != nullptr && g_advResource->task != nullptr; }

int32_t advResourceStep(AdvResourceWork* w) {
  if (w == nullptr) return 1;
  switch (w->state) {
    case kAdvResourceLoading:
      advResourceStartLoads(w);
      w->state = kAdvResourceWaiting;
      return 0;
    case kAdvResourceWaiting: {
      // Every test is made each frame so a failed load is seen (and logged) as early as possible.
      const bool frame = advResourceFrameSettled(w);
      const bool font = advResourceFontSettled(w);
      const bool icon = advResourceIconSettled(w);
      const bool cursor = advServices().cursorIsReady(&w->cursor);
      if (!(frame && font && icon && cursor)) return 0;
      // A failed fallback can leave both font flags set, so fontMissing is tested first.
      QV_LOG_INFO("events: the resource root is ready (font slot %d%s, frame%s, cursor)", kAdvFontSlot,
                  w->fontMissing ? " empty" : (w->fontFallback ? " with the system font" : ""),
                  w->frameTexture == nullptr ? " empty" : "");
      w->state = kAdvResourceReady;
      return 0;
    }
    case kAdvResourceRelease:
      advResourceReleaseLoads(w);
      return 1;
    // A ready root stays here doing nothing each frame, until it is killed or its state is
    // changed.
    default:
      return 0;
  }
}

void advKillChildTasks(AdvResourceWork* work, PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (advResLive(manager, task)) {
    // A child that survives its kill is stepped over, so the walk always ends.
    int i = 0;
    // The index moves only past children that stay listed. If a kill removes a child at once,
    // three children come to index 0 in turn; if dead children remain in the list, the index goes
    // 0, 1, 2, 3 and the loop ends.
    while (i < manager->GetChildCount(task)) {
      PruvTask* child = manager->GetChild(task, i);
      if (child == nullptr) break;
      if (manager->IsDead(child)) {
        ++i;
        continue;
      }
      manager->KillTask(child);
      if (i < manager->GetChildCount(task) && manager->GetChild(task, i) == child) ++i;
    }
  }
  if (work != nullptr) {
    // The handles are cleared even when the task was not live, so nothing looks up a manager
    // through an old one.
    work->se = work->bg = work->charas = work->stills = work->effects = nullptr;
    work->frame = work->fade = work->talk = work->infos = work->icon = nullptr;
  }
}

void advResourceKill() {
  if (g_advResource == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  // The task handle is taken first, because the destruction set off by KillTask frees the block.
  // That destruction walks the children again and finds none left to kill.
  PruvTask* task = g_advResource->task;
  if (!advResLive(manager, task)) {
    g_advResource = nullptr;
    return;
  }
  advKillChildTasks(g_advResource, task);
  manager->KillTask(task);
}

AdvCharaManageWork* advResourceGetCharaWork() {
  if (g_advResource == nullptr) return nullptr;
  return static_cast<AdvCharaManageWork*>(advTaskWork(g_advResource->charas));
}

AdvManageWork* advResourceGetEffectWork(AdvResourceWork* work) {
  return work != nullptr ? advResourceManagerWork(work->effects) : nullptr;
}

AdvManageWork* advResourceGetSeWork() {
  return g_advResource != nullptr ? advResourceManagerWork(g_advResource->se) : nullptr;
}

AdvManageWork* advResourceGetManager(PruvTask* task) { return advResourceManagerWork(task); }

void advResetManagerCursor(AdvResourceWork* work) {
  if (work != nullptr) advEventCursorReset(&work->cursor);
}

void advResourceCloseHelp(AdvResourceWork* work) {
  if (work == nullptr) return;
  // The window may have closed by itself, so it is destroyed only while alive; the handle is
  // dropped either way and repeated calls do nothing.
  if (work->help != nullptr && wndIsAlive(work->help)) wndDestroy(work->help);
  work->help = nullptr;
}

void advResourceSetAlpha(AdvResourceWork* work, float alpha) {
  if (work == nullptr) return;
  advTalkSetAlpha(alpha);
  if (work->info.window != nullptr && wndIsAlive(work->info.window)) wndSetAlpha(work->info.window, alpha);
  advInfoSetAlpha(advResourceManagerWork(work->infos), alpha);
  // The windows of the single choice rows are not listed here: selectTick copies the list's alpha
  // to them each tick.
  for (WndObject* win : {work->select.keyGuide, work->select.promptWindow, work->select.choiceWindow})
    if (win != nullptr && wndIsAlive(win)) wndSetAlpha(win, alpha);
}

// Tasks are only disabled and sounds only paused, so the scene keeps its place.
// advResourceShowScene must undo each of these steps; a step added here needs its counterpart
// there.
void advResourceHideScene(AdvResourceWork* work) {
  if (work == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  if (const AdvManageWork* bg = advResourceManagerWork(work->bg); bg != nullptr && advResLive(manager, bg->task))
    manager->DisableTask(bg->task);
  if (advResLive(manager, work->stills)) manager->DisableTask(work->stills);
  advEffectSetSuspended(advResourceManagerWork(work->effects), false, true, true);
  advSeSetPaused(advResourceManagerWork(work->se), true);
  work->info.flags |= kAdvInfoSuspended;
  advInfoSetSuspended(advResourceManagerWork(work->infos), true);
  advResourceSetAlpha(work, 0.0f);
}

void advResourceShowScene(AdvResourceWork* work) {
  if (work == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  if (const AdvManageWork* bg = advResourceManagerWork(work->bg); bg != nullptr && advResLive(manager, bg->task))
    manager->EnableTask(bg->task);
  if (advResLive(manager, work->stills)) manager->EnableTask(work->stills);
  advEffectSetSuspended(advResourceManagerWork(work->effects), false, false, false);
  advSeSetPaused(advResourceManagerWork(work->se), false);
  work->info.flags &= ~kAdvInfoSuspended;
  advInfoSetSuspended(advResourceManagerWork(work->infos), false);
  // The windows come back at full opacity, whatever alpha they had before the scene was hidden.
  advResourceSetAlpha(work, 1.0f);
  if (auto* fade = static_cast<AdvFadeWork*>(advTaskWork(work->fade)); fade != nullptr) fade->flags &= ~kAdvFadePaused;
}

// Works both ways: true pauses the sound effects and false lets them go on.
void advResourceResumeSe(AdvResourceWork* work, bool pause) {
  if (work != nullptr) advSeSetPaused(advResourceManagerWork(work->se), pause);
}
