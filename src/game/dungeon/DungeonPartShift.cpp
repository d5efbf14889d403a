/*
 * Steps the dungeon's mode switch through states 0 to 7, held with the mode and its request in one
 * shared RdPartShiftWork. A request function moves 0 to 1 and hands out the request for its caller
 * to fill; the task then records and disables the sub-tasks (1), starts the mode (2), waits for
 * the corner map (3) and for the mode's end (4), lets the sub-tasks settle (5), restores the field
 * (6) and goes back to sleep (7, then 0). A mode that cannot start jumps from 2 to 6, while a
 * successful exit or a closed error window leaves the dungeon instead.
 */
#include "game/dungeon/DungeonPartShift.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/SaveJob.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonMap.h"
#include "game/dungeon/DungeonMapView.h"
#include "game/dungeon/DungeonObject.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "model/object/IsmObjectSystem.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTypes.h"

namespace {

// The help category the field offers.
constexpr int32_t kRdQuickHelpCategory = 5;


constexpr int32_t kRdpPriority = 0x7FFFFFFF;
// This and the next value are compared with what GetTaskState returns.
constexpr int kRdpStateDisabledWithCallback = 2;
constexpr int kRdpStateRunnable = 4;

bool g_rdpMenuWarned = false;
// Frames the switch has waited for the corner map to fade out.
float g_rdpFadeWait = 0.0f;
// In units of rdFrameStep: at a step of 1.0 the 29th update in state 3 still waits, and the 30th
// reaches 30.0 and goes on whether the fade is done or not.
constexpr float kRdpFadeWaitLimit = 30.0f;

PruvTaskManager* rdpManager() { return gtfGetManager(); }

PruvTask* rdpTask() {
  PruvTask** table = rdMainGetTaskTable();
  return table != nullptr ? table[kRdEntryPartShift] : nullptr;
}

void rdpEnable(bool on) {
  PruvTask* t = rdpTask();
  if (t == nullptr) return;
  if (on) {
    rdpManager()->EnableTask(t);
  } else {
    rdpManager()->DisableTask(t);
  }
}

void rdpClearRequest(RdPartShiftWork* w) { w->request = RdPartShiftRequest{}; }

// Records before it disables, entry by entry. The loop covers the switch's own entry too, so a
// caller that wants the switch to keep running must enable it again, as state 1 does.
void rdpSaveTaskStates(RdPartShiftWork* w) {
  PruvTask** table = rdMainGetTaskTable();
  PruvTaskManager* m = rdpManager();
  for (int32_t i = 0; i < kRdChildEntries; ++i) {
    // An empty entry is recorded as 1, which the restore treats like a runnable one: a task
    // created there in the meantime is enabled with the others.
    w->recorded[i] = table[i] != nullptr ? m->GetTaskState(table[i]) : 1;
    if (table[i] != nullptr) m->DisableTask(table[i]);
  }
}

// Enables just what was active at the time of the record; a sub-task that was already disabled
// then stays disabled. Entries that have become empty are skipped.
void rdpRestoreTaskStates(const RdPartShiftWork* w) {
  PruvTask** table = rdMainGetTaskTable();
  PruvTaskManager* m = rdpManager();
  for (int32_t i = 0; i < kRdChildEntries; ++i) {
    if (table[i] != nullptr && (w->recorded[i] == kRdpStateRunnable || w->recorded[i] == 1)) m->EnableTask(table[i]);
  }
}

// Keeps a blur that already runs, with its own priority. The work holds a single blur, so a second
// one would lose the pointer to the first.
void rdpStartBlur(RdPartShiftWork* w, int32_t priority) {
  if (w->blur != nullptr) return;
  w->blur = AntiAlias_Create(priority);
  if (w->blur == nullptr) return;
  AntiAlias_SetStrength(w->blur, 2.0f);
  ScrEff_SetActive(w->blur, true);
  ScrEff_SetTween(w->blur, 2, 1.0f, 0.0f, 0.0f);
  ScrEff_SetDuration(w->blur, 15.0f);
}

void rdpEndBlur(RdPartShiftWork* w, float frames) {
  if (w->blur == nullptr) return;
  ScrEff_FadeOut(w->blur, 2, frames);
  // The effect ends itself after the fade, so the pointer is dropped at once: a new blur can start
  // meanwhile, and rdpRelease does not kill a task that may be gone.
  ScrEff_SetEndWhenDone(w->blur);
  w->blur = nullptr;
}

// With a camera work the game camera goes into that work's own record; otherwise camera and lights
// go into the switch's work. rdpRestoreCamera makes the same choice anew, so the camera work must
// not appear or vanish between the two calls.
void rdpSaveCamera(RdPartShiftWork* w) {
  if (RdCameraWork* c = rdCameraGetWork()) {
    rpgCameraSaveGameCamera(&c->camera);
    return;
  }
  gameCoreSaveCamera(&w->savedCamera);
  gameCoreSaveLights(&w->savedLights);
}

void rdpRestoreCamera(const RdPartShiftWork* w) {
  if (RdCameraWork* c = rdCameraGetWork()) {
    rpgCameraRestoreGameCamera(&c->camera);
    return;
  }
  gameCoreRestoreCamera(&w->savedCamera);
  gameCoreRestoreLights(&w->savedLights);
}

RpgUnit* rdpPlayerUnit() {
  RpgActor* a = rdPlayerGetActor();
  return a != nullptr ? a->unit : nullptr;
}

void rdpLeave() {
  // Read before the dungeon is left. A visit that began in scene modes 3 to 6 does not start the
  // world base here; one from mode 2 or 7, for example, does.
  const int32_t from = rpgCoreGetSavedSceneMode();
  rpgCoreLeaveDungeon(false);
  if (from < 3 || from > 6) gameCoreStartWorldBase();
}

// Centres the window at half the screen's width and height. Null is a valid result for the caller:
// state 4 treats a missing window like a closed one and ends the visit.
WndObject* rdpOpenErrorWindow() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RD_PartShiftError";
  desc.style = 0x8001E0;
  desc.frameType = 5;
  desc.x = wndScaleScreenW(0.5f);
  desc.y = wndScaleScreenH(0.5f);
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetTextSpacing(win, 0.0f, 0.0f);
  const char* text = dbGetStrDungeon(1);
  wndSetTextString(win, text != nullptr ? text : "");
  return win;
}

enum RdpStep { kRdpEndFrame, kRdpContinue };

// State 2: start the mode, then freeze the field.
RdpStep rdpStartMode(RdPartShiftWork* w) {
  // In this function the flag does not move the camera. It marks the encounter and the two event
  // modes, for which rdEnemyKillDefeated is called before the field freezes.
  bool restoreCamera = false;
  RdPartShiftRequest& r = w->request;
  switch (w->mode) {
    case kRdModeFullMap:
      if (PruvTask** table = rdMainGetTaskTable(); table[kRdEntryFullMap] != nullptr)
        rdpManager()->EnableTask(table[kRdEntryFullMap]);
      rdpStartBlur(w, kRdpPriority);
      if (w->blur != nullptr) ScrEff_SetColor(w->blur, 0.85f, 0.85f, 0.85f);
      gameCorePlaySystemSe(0);
      break;
    case kRdModeEncounter: {
      restoreCamera = true;
      // Kind 3 needs no field enemy and starts no encounter here; state 4 likewise skips
      // rdMainEndEncounter for it. The other kinds need r.enemy, and without one the switch goes
      // straight to restoring the field.
      if (r.contactKind != 3) {
        if (r.enemy == nullptr) {
          w->state = 6;
          return kRdpEndFrame;
        }
        // Contact kind 1 gives flag 0x20, kind 2 gives 0x10 and kind 0 gives none.
        const int32_t flags = r.contactKind == 1 ? 0x20 : (r.contactKind == 2 ? 0x10 : 0);
        RpgUnit* unit = rpgCoreGetUnit(3, r.enemy->index);
        const RdDungeonHooks& h = rdGetDungeonHooks();
        const bool started = h.startEncounter != nullptr ? h.startEncounter(unit, flags, r.battleExtra)
                                                         : rpgUnitStartEncounter(unit, flags, r.battleExtra != 0);
        if (!started) {
          // The touched enemy goes, so that the contact does not repeat.
          QV_LOG_INFO("dungeon: the encounter with field enemy %d cannot start; it is skipped", r.enemy->index);
          for (int32_t i = 0; i < kRdEnemySlots; ++i) {
            if (rdEnemyGetWork(i) == r.enemy) rdEnemyDefeat(i);
          }
          w->state = 6;
          return kRdpEndFrame;
        }
        gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
      }
      // Notes where the player's unit stands as the encounter begins; skipped when there is no
      // place to write it or no unit.
      if (RpgEncounterPos* pos = rdMainEncounterPos(); pos != nullptr && rdpPlayerUnit() != nullptr)
        rpgUnitGetPosition(rdpPlayerUnit(), &pos->position[0], &pos->position[1], &pos->position[2]);
      ism2SetCulling(false);
      break;
    }
    case kRdModeSave:
      // With no fade on screen, the fade is first set to fully transparent black, so the darkening
      // to 0.8 starts from a clear picture. A visible fade goes on from where it is.
      if (!ScreenFade_IsVisible()) ScreenFade_Set(0.0f, 0.0f, 0.0f, 0.0f);
      ScreenFade_Start(0.0f, 0.0f, 0.0f, 0.8f, 0.35f, 0, 2);
      rdpStartBlur(w, kRdpPriority);
      r.saveJob = saveJobStartSave();
      break;
    case kRdModeMenu: {
      const RdDungeonHooks& h = rdGetDungeonHooks();
      r.menu = h.menuOpen != nullptr ? h.menuOpen() : nullptr;
      if (r.menu == nullptr) {
        // Logged once, and only when no hook is installed. A hook that returns null restores the
        // field without a message.
        if (h.menuOpen == nullptr && !g_rdpMenuWarned) {
          g_rdpMenuWarned = true;
          QV_LOG_INFO("dungeon: no camp menu yet; the field is restored");
        }
        rdPartShiftFinish();
        return kRdpEndFrame;
      }
      const bool atSave = h.atSavePoint != nullptr && h.atSavePoint();
      // Away from a save point the menu goes on only if its entry 15 could be disabled. A missing
      // atSavePoint hook counts as not being at one, and a missing menuDisableEntry hook counts as
      // a failure.
      if (!atSave && (h.menuDisableEntry == nullptr || !h.menuDisableEntry(r.menu, 15))) {
        rdPartShiftFinish();
        return kRdpEndFrame;
      }
      // The configured colours are scaled from 0..255 to 0..1: 51 becomes 0.2 and 255 becomes 1.0.
      gameCoreStartColorOverlay(static_cast<float>(dbGetConfigColour0()) / 255.0f,
                                static_cast<float>(dbGetConfigColour1()) / 255.0f,
                                static_cast<float>(dbGetConfigColour2()) / 255.0f);
      break;
    }
    case kRdModeLocationEvent: {
      restoreCamera = true;
      const auto* marker = static_cast<const MarkerRecord*>(r.marker);
      // A marker's own event number replaces the one in the request; without a marker the
      // request's eventId is used as it stands. Zero or a negative number counts as a refused
      // event.
      if (marker != nullptr) {
        r.eventId = static_cast<int32_t>(marker->extra);
        // Played or refused, the location waits for the leader to step off before it asks again.
        rdMarkerHoldEvent(marker);
      }
      const bool started = r.eventId > 0 && advStartEvent(r.eventId);
      if (marker != nullptr) rdMarkerRefreshLocation(marker);
      // Cleared once the marker has been refreshed, so rdpRelease refreshes only a marker whose
      // event request never got this far.
      r.marker = nullptr;
      if (!started) {
        rdPartShiftFinish();
        // State 6 leaves the camera alone, so a refused event puts it back here.
        rdpRestoreCamera(w);
        return kRdpEndFrame;
      }
      gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
      break;
    }
    case kRdModeExit:
    case kRdModeQuickHelp:
      gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
      break;
    case kRdModeEntryEvent:
      restoreCamera = true;
      break;
    case kRdModeError:
      gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
      if (r.errorWindow == nullptr) r.errorWindow = rdpOpenErrorWindow();
      break;
    default:
      rdPartShiftFinish();
      return kRdpEndFrame;
  }
  // Reached only by a mode that has started. The wait counter is reset together with the fade
  // because state 3 measures this fade with it.
  rdMiniMapFade(false, 10.0f);
  g_rdpFadeWait = 0.0f;
  // The field's windows go with it: neither the guide prompt nor the party's panels may show
  // through the save list, the camp menu, the quick help, an event's message band or the full map.
  rdGuideMessageClose();
  rdMainCloseMessage();
  rdMainCloseNotice();
  rdMainCloseFlagWindow();
  rpgMiniStatusShow(false, false);
  if (restoreCamera) rdEnemyKillDefeated();
  if (RpgUnit* u = rdpPlayerUnit()) rpgUnitStopVoice(u);
  rpgWeaponAuraSampleActors();
  rdDrawSceneBegin(false);
  w->state = 3;
  return kRdpEndFrame;
}

// State 3: the field is frozen; an exit leaves or re-enters here.
void rdpFrozen(RdPartShiftWork* w) {
  // The corner map fades out first; a pass that is not drawn cannot hold the switch for long.
  g_rdpFadeWait += rdFrameStep();
  if (!rdMiniMapFadeDone() && g_rdpFadeWait < kRdpFadeWaitLimit) return;
  // The full map opens once its fog is built; one cancelled meanwhile lets the switch go on.
  if (w->mode == kRdModeFullMap && !rdFullMapStartShow() && rdFullMapIsBusy()) return;
  if (w->mode != kRdModeExit) {
    // The unit stands at the actor's own place, without a shake it may have been caught in.
    if (RpgActor* a = rdPlayerGetActor()) rpgActorApplyOrigin(a);
    // The full map keeps the dungeon UI active; the other modes switch it off here, and
    // rdpRestoreField switches it on again.
    if (w->mode != kRdModeFullMap) rpgCoreSetDungeonUiActive(false);
    w->state = 4;
    return;
  }
  const auto* exit = static_cast<const MarkerRecord*>(w->request.exitObject);
  if (exit == nullptr) {
    rdPartShiftFinish();
    return;
  }
  // The marker packs two 16-bit numbers: 0x00030002 leads to dungeon 3, entrance 2, while
  // 0x00000005 has target 0 and leaves the dungeon, with 5 serving only the log.
  const uint32_t target = exit->data >> 16;
  const int32_t entrance = static_cast<int32_t>(exit->data & 0xFFFFu);
  if (target == 0) {
    QV_LOG_INFO("dungeon: leaving through exit %d", entrance);
    rdpLeave();
    return;
  }
  QV_LOG_INFO("dungeon: exit to dungeon %u, entrance %d", target, entrance);
  // A refused entry brings the field back, so the player stays in the current dungeon.
  if (!rpgCoreEnterDungeon(static_cast<int32_t>(target), entrance, 0, 0)) rdPartShiftFinish();
}

// State 4: wait for the mode to end.
void rdpWaitMode(RdPartShiftWork* w) {
  bool restoreCamera = false;
  RdPartShiftRequest& r = w->request;
  // Returning from a case keeps state 4, so the same test runs again on the next update. Breaking
  // out means the mode has ended and the shared steps below may run.
  switch (w->mode) {
    case kRdModeFullMap:
      if (rdFullMapIsBusy()) return;
      if (PruvTask** table = rdMainGetTaskTable(); table[kRdEntryFullMap] != nullptr)
        rdpManager()->DisableTask(table[kRdEntryFullMap]);
      break;
    case kRdModeEncounter:
      if (rpgCoreIsBattleActive()) return;
      if (r.contactKind != 3) rdMainEndEncounter();
      restoreCamera = true;
      break;
    case kRdModeSave:
      if (r.saveJob != nullptr) {
        // The job is released only once it is no longer busy, and its pointer is cleared with it
        // so that it is not released twice.
        if (saveJobIsBusy(r.saveJob)) return;
        saveJobRelease(r.saveJob);
        r.saveJob = nullptr;
      }
      break;
    case kRdModeMenu: {
      const RdDungeonHooks& h = rdGetDungeonHooks();
      if (r.menu != nullptr && h.menuIsOpen != nullptr && h.menuIsOpen(r.menu)) return;
      r.menu = nullptr;
      restoreCamera = true;
      break;
    }
    case kRdModeLocationEvent:
    case kRdModeEntryEvent:
      if (advIsEventRunning()) return;
      // A dungeon event scene hides the world as it ends, and a location's event that played may
      // have taken itself away.
      rpgCoreSetWorldVisible(true);
      rdObjectRefreshLocations();
      rdMapPlayBgm();
      restoreCamera = true;
      break;
    case kRdModeQuickHelp:
      if (rpgQuickHelpIsOpen(rdMainGetQuickHelp())) return;
      QV_LOG_INFO("dungeon: quick help closed");
      restoreCamera = true;
      break;
    case kRdModeError:
      if (r.errorWindow != nullptr && wndIsAlive(r.errorWindow)) {
        const PadState* pad = padGet(0);
        // Decide wins when both buttons are pressed in the same update, which also settles the
        // sound: 0 for decide, 2 for cancel.
        const bool decide = padGetTrigger(pad, padDecideMask) != 0;
        const bool cancel = !decide && padGetTrigger(pad, padCancelMask) != 0;
        if (!decide && !cancel) return;
        gameCorePlaySystemSe(decide ? 0 : 2);
        wndDestroy(r.errorWindow);
        r.errorWindow = nullptr;
        // State 4 stays for one more update, which finds no window and leaves the dungeon.
        return;
      }
      // No window left (closed last frame, or none could be opened): the visit ends.
      r.errorWindow = nullptr;
      QV_LOG_INFO("dungeon: the error window is closed; the visit ends");
      rdpLeave();
      return;
    default:
      break;
  }
  // Undoes the darkening of a save, or another fade still on screen; without a visible fade
  // nothing is started.
  if (ScreenFade_IsVisible()) ScreenFade_StartAlpha(0.0f, 0.35f, 0, 2);
  if (restoreCamera) rdpRestoreCamera(w);
  w->state = 5;
  rdPlayerRequestRebind();
}

// Also runs for a mode that was refused in state 2, so it must work even when the window closing
// and rdDrawSceneBegin at the end of rdpStartMode were never reached.
void rdpRestoreField(RdPartShiftWork* w) {
  gameCoreEndColorOverlay();
  rdpEndBlur(w, 15.0f);
  rdpRestoreTaskStates(w);
  rdDrawSceneEnd(false);
  rpgCoreSetDungeonUiActive(true);
  // Nothing else brings the party's panels back once the mode (a battle's end among them) hid them;
  // a battle leaves them in their compact variant, the field shows them whole.
  rpgMiniStatusHideAndSetCompact(false);
  rpgMiniStatusShowKeep(true, false);
  rdMiniMapSetup();
  rdMiniMapFade(true, 10.0f);
  w->state = 7;
}

void rdpUpdate(RdPartShiftWork* w) {
  switch (w->state) {
    // An idle switch that gets an update puts itself back to sleep; rdPartShiftBegin wakes it.
    case 0:
      rdpEnable(false);
      return;
    case 1:
      w->state = 2;
      rdpSaveTaskStates(w);
      rdpSaveCamera(w);
      // rdpSaveTaskStates has just disabled this task along with the others; without this call the
      // switch would stop here with the field frozen.
      rdpEnable(true);
      [[fallthrough]];
    case 2:
      rdpStartMode(w);
      return;
    case 3:
      rdpFrozen(w);
      return;
    case 4:
      rdpWaitMode(w);
      return;
    case 5:
      // DisableTask need not show in the task state at once, so the restore waits until the other
      // sub-tasks report themselves disabled.
      if (rdPartShiftOthersSuspended()) rdPartShiftFinish();
      return;
    case 6:
      rdpRestoreField(w);
      return;
    case 7:
      // The switch stays busy for this one update after the restore, so new requests are refused
      // until state 0 is set.
      rdpEnable(false);
      w->state = 0;
      return;
    default:
      return;
  }
}

// Cleans up when the task dies in the middle of a switch. The menu and the error window are closed
// before the request is cleared, since it holds their only pointers here, and the blur is killed
// at once instead of fading.
void rdpRelease(RdPartShiftWork* w) {
  const RdDungeonHooks& h = rdGetDungeonHooks();
  if (w->mode == kRdModeLocationEvent && w->request.marker != nullptr) {
    rdMarkerRefreshLocation(static_cast<const MarkerRecord*>(w->request.marker));
    w->request.marker = nullptr;
  }
  if (w->mode == kRdModeMenu && w->request.menu != nullptr && h.menuClose != nullptr) h.menuClose(w->request.menu);
  if (w->mode == kRdModeError && w->request.errorWindow != nullptr && wndIsAlive(w->request.errorWindow))
    wndDestroy(w->request.errorWindow);
  w->request = RdPartShiftRequest{};
  if (w->blur != nullptr) gameCoreKillTask(w->blur);
  w->blur = nullptr;
}

bool rdpHelpUnread() {
  const stHelp* open[dbimg::kHelpCapacity];
  const int32_t n = dbListOpenHelpOfCategory(kRdQuickHelpCategory, open, static_cast<int32_t>(dbimg::kHelpCapacity));
  for (int32_t i = 0; i < n; ++i) {
    if (dbIsHelpNew(dbHelpGetKey(open[i]))) return true;
  }
  return false;
}

// Returns null when the switch is busy or no dungeon is open. Otherwise state 1 is already set, so
// the caller must fill the request before the task's next update reads it. With `clear` false the
// fields of the last request remain.
RdPartShiftRequest* rdpRequest(uint32_t mode, bool clear) {
  RdPartShiftWork* w = rdPartShiftBegin();
  if (w == nullptr) return nullptr;
  w->mode = mode;
  if (clear) rdpClearRequest(w);
  return &w->request;
}

}  // namespace

PruvTask* rdPartShiftCreate(PruvTask** slot, RdPartShiftWork* work) {
  if (work == nullptr) return nullptr;
  // The slot is kept so that the destroy call can empty it, which it does only while the slot
  // still points to this very task.
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_PartShift", kRdpPriority, kRdpPriority, rdPartShiftTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

int rdPartShiftTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdPartShiftWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    w->mode = kRdModeNone;
    w->state = 0;
    // The task starts asleep and costs no updates until a request enables it.
    m->DisableTask(task);
  } else if (type == kPruvTaskDestroy) {
    rdpRelease(w);
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else {
    rdpUpdate(w);
  }
  return kPruvRunChildren;
}

// The work lives in the dungeon's shared block, so both that block and the running task are
// required before it is handed out.
RdPartShiftWork* rdPartShiftGetWork() {
  DungeonShared* s = rdMainGetShared();
  return s != nullptr && rdpTask() != nullptr ? &s->partShift : nullptr;
}

RdPartShiftWork* rdPartShiftBegin() {
  RdPartShiftWork* w = rdPartShiftGetWork();
  if (w == nullptr || w->state != 0) return nullptr;
  rdpEnable(true);
  w->state = 1;
  return w;
}

RdPartShiftRequest* rdPartShiftRequestFullMap() { return rdpRequest(kRdModeFullMap, false); }
RdPartShiftRequest* rdPartShiftRequestEncounter() {
  PruvTask** table = rdMainGetTaskTable();
  if (table != nullptr && table[kRdEntryEncountOff] != nullptr) return nullptr;  // the encounter-off effect runs
  RdPartShiftRequest* r = rdpRequest(kRdModeEncounter, false);
  // Only these two fields are reset; the enemy of an earlier encounter stays in the request until
  // the caller sets its own.
  if (r != nullptr) {
    r->contactKind = 0;
    r->battleExtra = 0;
  }
  return r;
}
RdPartShiftRequest* rdPartShiftRequestSave() { return rdpRequest(kRdModeSave, true); }
RdPartShiftRequest* rdPartShiftRequestMenu() { return rdpRequest(kRdModeMenu, true); }
RdPartShiftRequest* rdPartShiftRequestFlagEvent() { return rdpRequest(kRdModeLocationEvent, true); }
RdPartShiftRequest* rdPartShiftRequestWarp() { return rdpRequest(kRdModeExit, true); }
bool rdPartShiftRequestEvent() { return rdpRequest(kRdModeEntryEvent, false) != nullptr; }
bool rdPartShiftRequestQuickHelp() {
  QuickHelp* help = rdMainGetQuickHelp();
  // The help opens before the switch is asked for, so a refused switch must close it again;
  // otherwise it would stay open over a field that still runs.
  if (help == nullptr || rpgQuickHelpOpen(help, kRdQuickHelpCategory, true) == 0) return false;
  if (rdpRequest(kRdModeQuickHelp, false) == nullptr) {
    rpgQuickHelpClose(help);
    return false;
  }
  // Set for help the player asked for as well, so opening it by hand uses up the visit's one
  // unasked offer.
  if (DungeonShared* s = rdMainGetShared()) s->quickHelpOffered = 1;
  QV_LOG_INFO("dungeon: quick help %d open", kRdQuickHelpCategory);
  return true;
}

bool rdPartShiftOfferQuickHelp() {
  DungeonShared* s = rdMainGetShared();
  // Only once the visit is set up; while a switch runs it is asked again later, so no list is opened
  // only to be closed again.
  const DungeonWork* dw = rdMainGetDungeonWork();
  if (s == nullptr || dw == nullptr || dw->state != kRdStateRunning || s->quickHelpOffered != 0 ||
      rdPartShiftIsBusy() || !rdpHelpUnread())
    return false;
  // Raised only during the call, so that code run while the help opens can tell an unasked opening
  // from a requested one.
  s->quickHelpUnasked = 1;
  const bool open = rdPartShiftRequestQuickHelp();
  s->quickHelpUnasked = 0;
  return open;
}

void rdPartShiftRequestError() { rdpRequest(kRdModeError, true); }

bool rdPartShiftIsBusy() {
  const RdPartShiftWork* w = rdPartShiftGetWork();
  return w != nullptr && w->state != 0;
}
// True only in state 4, when the field is frozen and the mode itself is running; the states before
// and after count as busy but not as waiting.
bool rdPartShiftIsWaiting() {
  const RdPartShiftWork* w = rdPartShiftGetWork();
  return w != nullptr && w->state == 4;
}
// The end of a switch does not reset the mode, so the last one is still returned while idle;
// rdPartShiftIsBusy tells whether it is current.
uint32_t rdPartShiftGetMode() {
  const RdPartShiftWork* w = rdPartShiftGetWork();
  return w != nullptr ? w->mode : 0;
}

// Sends a switch in progress to state 6; the field comes back on the task's next update, not
// within this call. An idle switch is left alone and still gives true; false means there is no
// switch at all.
bool rdPartShiftFinish() {
  RdPartShiftWork* w = rdPartShiftGetWork();
  if (w == nullptr) return false;
  if (w->state != 0) {
    w->state = 6;
    rdpEnable(true);
  }
  return true;
}

// Drops the switch on the spot. Unlike rdPartShiftFinish it skips state 6, so the recorded task
// states, the blur and the party's panels are not restored by it.
void rdPartShiftCancel() {
  RdPartShiftWork* w = rdPartShiftGetWork();
  if (w == nullptr) return;
  w->state = 0;
  w->mode = kRdModeNone;
  rdpClearRequest(w);
  rdpEnable(false);
}

bool rdPartShiftOthersSuspended() {
  PruvTask** table = rdMainGetTaskTable();
  if (table == nullptr) return true;
  PruvTaskManager* m = rdpManager();
  // Starts at 1 to leave out the switch itself, which has to be running to ask. Empty entries do
  // not hold it up.
  for (int32_t i = 1; i < kRdChildEntries; ++i) {
    if (table[i] != nullptr && m->GetTaskState(table[i]) != kRdpStateDisabledWithCallback) return false;
  }
  return true;
}

// Freezes the sub-tasks without starting a mode; the state stays as it is, so the switch does not
// report busy. It uses the same record and blur as a switch, so a second save before
// rdPartShiftResumeAll would overwrite the states to restore.
void rdPartShiftSuspendAll() {
  RdPartShiftWork* w = rdPartShiftGetWork();
  if (w == nullptr) return;
  rdpSaveTaskStates(w);
  rdpStartBlur(w, -1000);
}

void rdPartShiftResumeAll() {
  RdPartShiftWork* w = rdPartShiftGetWork();
  if (w == nullptr) return;
  rdpRestoreTaskStates(w);
  rdpEndBlur(w, 2.0f);
}

void rdPartShiftGlobalInit() {}
