// The base's block: its lifetime, the update and draw tasks, suspend and resume, the exit step
// that carries the player to another base or into a dungeon, the return from a dungeon, the place
// identifiers, the decision query, the side block's avatar lists and the idle voice.

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "anim2d/ssa/SsaGame.h"
#include "game/core/GameCore.h"
#include "graphics/device/GrFunctions.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/RpgCore.h"
#include "game/world/SlgBaseInternal.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/CrtRandom.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiMenuVoice.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Each base has its own handle, filled by slgBaseStart and emptied by slgBaseEnd. A null handle is
// how the rest of the code knows that base is closed.
SlgBaseSystem* g_slgWorld = nullptr;
SlgBaseSystem* g_slgArea = nullptr;
SlgBaseHooks g_slgHooks;

struct SlgSideBlock {
  // counts[i] is the length of the array lists[i]. The two change together, and an empty list has
  // count 0 and a null array.
  int32_t counts[kSlgListCount];
  SlgAvatarEntry* lists[kSlgListCount];
};
SlgSideBlock* g_slgSide = nullptr;

constexpr int32_t kSlgIdleVoiceFrames = 900;
constexpr int32_t kSlgIdleCap = 1000000;
constexpr int32_t kSlgMenuVoiceIdle = 6;

// Empties a base without freeing its block, both for a restart in place and for the final close.
// The draw task goes before the map, clouds and cursor its callback draws. Pointers are nulled as
// they are released, so a second pass finds nothing left to release. The update task stays,
// because a restart keeps it.
void slgReleaseWork(SlgBaseSystem* base) {
  slgReleaseLoads(base);
  if (base->drawTask != nullptr) gameCoreKillTask(base->drawTask);
  base->drawTask = nullptr;
  if (base->view.texture != nullptr) gptRelease(base->view.texture);
  base->view.texture = nullptr;
  slgMapFrameRelease(base);
  slgCloudsRelease(base);
  for (TextureRecord*& t : base->plates) {
    if (t != nullptr) gptRelease(t);
    t = nullptr;
  }
  slgCursorRelease(&base->cursor);
  slgBaseReleaseSymbols(base);
  slgBasePaneFree(base);
  slgBaseCloseKeyGuide(base);
  slgTalkRelease(base);
  slgTimeLeapClose(base);
  slgAppearRelease(base);
}

// The facility pointer is dropped even when no close operation is set. The windows go before
// slgReleaseWork in both callers.
void slgCloseWindows(SlgBaseSystem* base) {
  if (base->confirm != nullptr) base->confirm = uiAnswerCheckWindowClose(base->confirm);
  if (base->facility != nullptr && base->facilityOps.close != nullptr) base->facilityOps.close(base->facility);
  base->facility = nullptr;
}

// Puts the per-visit state back to its start but releases nothing, so windows and textures must
// already be gone or their pointers would be lost. It leaves mode, handle and task alone, which is
// what lets a restarted base go on in the same task.
void slgResetBlock(SlgBaseSystem* base) {
  base->flags = 0;
  slgMapViewReset(&base->view);
  base->table.count = 0;
  base->table.oldCount = 0;
  base->table.listFlags = 0;
  base->table.current = base->table.previous = nullptr;
  base->selected = SlgMapSymbol{};
  slgCursorReset(&base->cursor);
  base->pane = SlgDungeonPane{};
  base->query = SlgDecisionQuery{};
  base->appear = SlgAppear{};
  slgTimeLeapReset(&base->leap);
  slgTalkClose(base);
  base->lastButton = 0;
  base->exitCode = 0;
  base->idleFrames = 0;
  std::memset(base->voiceUsed, 0, sizeof base->voiceUsed);
  base->leaveStep = 0;
  base->leaveTimer = 0.0f;
  base->eventTries = 0;
  base->pendingEvent = 0;
}

int slgBaseTaskProc(PruvTaskManager*, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  // The task's work pointer is the handle, not the block. slgBaseRunFrame can therefore see
  // through it that the base has ended.
  slgBaseRunFrame(static_cast<SlgBaseSystem**>(task->work), padGet(0));
  return kPruvRunChildren;
}

int slgBaseDrawTaskProc(PruvTaskManager*, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  // Here the work pointer is the block itself, so the draw task must be killed before the block is
  // freed. slgBaseEnd keeps that order by calling slgReleaseWork first.
  slgBaseDrawFrame(static_cast<SlgBaseSystem*>(task->work));
  return kPruvRunChildren;
}

PruvTaskManager* slgManager() { return gtfGetManager(); }

// A base start as the scene flow and the exit step make it: the previous scene mode comes back when
// the base cannot be made.
bool slgStartIn(SlgBaseSystem** handle, int32_t mode, const SlgMapSymbol* entry) {
  // The mode has to be set before the start, because slgBaseStart copies the current scene mode
  // into a newly made block.
  const int32_t previous = gameCoreSetSceneMode(mode);
  if (slgBaseStart(handle, entry)) return true;
  gameCoreSetSceneMode(previous);
  return false;
}

// The entry location a 20-byte place block gives (kind word, spare, area, picture, name, spare, x, y).
SlgMapSymbol slgFromBlock(const uint8_t* b) {
  // Reads little-endian fields from at least 20 bytes. A null block gives a default symbol. For
  // example, bytes 66 02 00 00 (hex) at offset 12 give mapX 0x266, which is 614.
  SlgMapSymbol s;
  if (b == nullptr) return s;
  auto u16 = [&](int off) { return static_cast<uint16_t>(b[off] | (b[off + 1] << 8)); };
  auto s32 = [&](int off) {
    // The bytes are joined as unsigned values and converted at the end, so a high top byte is not
    // shifted into a sign bit. Four FF bytes come out as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
                                (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24));
  };
  // Just the low byte of the kind word is kept.
  s.kind = static_cast<uint8_t>(u16(0) & 0xFF);
  s.spare0 = u16(2);
  s.areaId = u16(4);
  s.pictureId = u16(6);
  s.nameId = u16(8);
  s.spare1 = u16(10);
  s.mapX = s32(12);
  s.mapY = s32(16);
  return s;
}

}  // namespace

SlgMapSymbol slgSymbolFromPlaceBlock(const uint8_t* block) { return slgFromBlock(block); }

// The whole set is replaced. Functions left null in it make the callers below use the built-in
// routes.
void slgBaseSetHooks(const SlgBaseHooks& hooks) { g_slgHooks = hooks; }
const SlgBaseHooks& slgBaseGetHooks() { return g_slgHooks; }

SlgBaseSystem* slgWorldBase() { return g_slgWorld; }
SlgBaseSystem* slgAreaBase() { return g_slgArea; }

void slgDrawAnimAt(SsaPlayer* player, float x, float y) {
  // Animations draw in display pixels.
  const float sx = static_cast<float>(grGetScreenWidth()) / kSlgScreenW;
  // The two axes scale separately. On a display twice as wide as kSlgScreenW, x = 100 is drawn at
  // 200.
  const float sy = static_cast<float>(grGetScreenHeight()) / kSlgScreenH;
  ssaGameDrawOnScreen(player, x * sx, y * sy);
}

float slgFrameStep() {
  // Gives the length of a frame in sixtieths of a second: 1 at 60 frames per second, 2 at 30. A
  // rate of 1 or less, zero included, gives 1, so there is no division by zero.
  const float rate = sysGetFrameRate();
  return rate <= 1.0f ? 1.0f : 60.0f / rate;
}

void slgLoadBank(SlgBaseSystem* base, SsaPlayer* player, int32_t volume, const char* path, uint32_t bank) {
  if (player == nullptr) return;
  // The request's handle lives in the base block: the file layer clears it when the load ends, so
  // closing the base never releases a finished request's slot that another load has taken since.
  if (base->loadCount >= 16) {
    player->MarkBankFailed(bank);
    return;
  }
  FileLoadRequest** handle = &base->loads[base->loadCount];
  if (!uiLoadSsaBank(handle, volume, path, bank, player)) {
    *handle = nullptr;
    player->MarkBankFailed(bank);
    return;
  }
  // The slot is counted after the request succeeds, so a failed one leaves its slot for the next
  // call.
  ++base->loadCount;
}

void slgReleaseLoads(SlgBaseSystem* base) {
  for (int32_t i = 0; i < base->loadCount; ++i) {
    // A null slot within the count belongs to a load that has already ended, so there is nothing
    // to release for it.
    if (FileLoadRequest* r = base->loads[i]; r != nullptr) {
      // The user data is cleared while the request is still held, before it is given up on the
      // next line.
      fsoSetUserData(r, 0, 0);
      fsoRelease(r, false);
    }
    base->loads[i] = nullptr;
  }
  base->loadCount = 0;
}

void slgSound(int32_t n) { wndPlaySystemSound(n); }

void slgLeaderVoice(int32_t event) {
  // When the leader's voice does not play, the decide sound takes its place, so the player still
  // hears a response.
  if (!uiMenuVoicePlay(uiMenuVoiceChara(true, 0), event, 0)) slgSound(kSlgSoundDecide);
}

bool slgBaseStartEvent(int32_t id) {
  // An installed hook takes over completely; the adventure system is not asked as well.
  // slgBaseEventRunning follows the same rule, so the two hooks should be set as a pair.
  return g_slgHooks.startEvent != nullptr ? g_slgHooks.startEvent(id) : advStartEvent(id);
}

bool slgBaseEventRunning() {
  return g_slgHooks.eventRunning != nullptr ? g_slgHooks.eventRunning() : advIsEventRunning();
}

// ---- Lifetime ----

bool slgBaseStart(SlgBaseSystem** handle, const SlgMapSymbol* entry) {
  // The handle's content chooses the route. Null makes a block and an update task, while a live
  // base is emptied and begun again with its old mode and task.
  SlgBaseSystem* base = *handle;
  if (base != nullptr) {
    // A running base restarts in place: same block and update task, states from the first.
    slgCloseWindows(base);
    // This must come before slgResetBlock, which overwrites the pointers that are released here.
    slgReleaseWork(base);
  } else {
    void* block = mlMemory::AllocInterface(sizeof(SlgBaseSystem), "slgBaseSystemData");
    if (block == nullptr) {
      QV_LOG_ERROR("world base: the work block cannot be allocated");
      return false;
    }
    // The zero fill gives the fields slgResetBlock does not touch, such as drawTask, loadCount and
    // the plates, their empty values.
    std::memset(block, 0, sizeof(SlgBaseSystem));
    base = static_cast<SlgBaseSystem*>(block);
    base->mode = gameCoreGetSceneMode();
    base->handle = handle;
    PruvTaskManager* manager = slgManager();
    // The task is given the handle, so the handle must outlive the task; the two file-level
    // pointers do. A missing manager or work task counts as a failed creation.
    base->task = manager != nullptr && gtfWork() != nullptr
                     ? manager->CreateTask(gtfWork(), 0, "slgBaseSystemTask", 0, 0, slgBaseTaskProc, handle)
                     : nullptr;
    if (base->task == nullptr) {
      QV_LOG_ERROR("world base: the update task cannot be made");
      // Nothing but the block exists at this point, so freeing it and emptying the handle undoes
      // the whole start.
      mlMemory::FreeInterface(base);
      *handle = nullptr;
      return false;
    }
    *handle = base;
  }
  slgResetBlock(base);
  // The entry point is applied after the reset, since slgCursorReset inside it would otherwise
  // undo the position.
  slgCursorEntryPoint(&base->cursor, entry);
  // Setting the state does not run it. slgBaseRunFrame makes the first call when the update task
  // next runs.
  base->state = slgBaseStateInit;
  dbRecoverParty();
  QV_LOG_INFO("world base: %s base started (cursor %.0f, %.0f)", base->mode == kGameSceneAreaBase ? "area" : "world",
              base->cursor.x, base->cursor.y);
  if (base->mode == kGameSceneAreaBase) {
    QV_LOG_INFO("scene: area base %u", static_cast<unsigned>(dbGetCurrentAreaId()));
  } else {
    QV_LOG_INFO("scene: world base");
  }
  return true;
}

void slgBaseEnd(SlgBaseSystem** handle) {
  SlgBaseSystem* base = *handle;
  // A closed base is accepted quietly, so the scene flow and the full-load hooks may call this
  // without checking first.
  if (base == nullptr) return;
  slgCloseWindows(base);
  // The update task is stopped before the work it uses is released. The block is freed last,
  // because the log line still reads its mode.
  if (base->task != nullptr) gameCoreKillTask(base->task);
  base->task = nullptr;
  slgReleaseWork(base);
  *handle = nullptr;
  QV_LOG_INFO("world base: %s base closed", base->mode == kGameSceneAreaBase ? "area" : "world");
  mlMemory::FreeInterface(base);
}

bool slgBaseStartWorld(const SlgMapSymbol* entry) { return slgStartIn(&g_slgWorld, kGameSceneWorldBase, entry); }

bool slgBaseStartArea(int32_t areaId, const SlgMapSymbol* entry) {
  // The mode is set first for the same reason as in slgStartIn. A failed start restores the mode
  // but not the area id, so a caller that needs the old id must save it, as slgBaseMoveToPlace
  // does.
  const int32_t previous = gameCoreSetSceneMode(kGameSceneAreaBase);
  // Zero means "stay with the current area" and does not clear it.
  if (areaId != 0) dbSetCurrentAreaId(static_cast<uint16_t>(areaId));
  if (slgBaseStart(&g_slgArea, entry)) return true;
  gameCoreSetSceneMode(previous);
  return false;
}

void slgBaseEndWorld() { slgBaseEnd(&g_slgWorld); }
void slgBaseEndArea() { slgBaseEnd(&g_slgArea); }
// The ready bit is among the flags slgResetBlock clears, so a base that is just starting or
// restarting does not count as idle.
bool slgBaseIsWorldIdle() { return g_slgWorld != nullptr && (g_slgWorld->flags & kSlgBaseReady) != 0; }
bool slgBaseIsAreaIdle() { return g_slgArea != nullptr && (g_slgArea->flags & kSlgBaseReady) != 0; }
bool slgBaseIsWorldClosed() { return g_slgWorld == nullptr; }
bool slgBaseIsAreaClosed() { return g_slgArea == nullptr; }

// ---- Frame ----

void slgBaseIdleVoice(SlgBaseSystem* base) {
  // Leaving the idle state or hearing a voice starts the wait again from zero.
  if (base->state != slgBaseStateIdle || mmVoiceIsPlaying(-1) != 0) {
    base->idleFrames = 0;
    return;
  }
  if (static_cast<float>(base->idleFrames) <= kSlgIdleVoiceFrames * slgFrameStep()) {
    base->idleFrames = std::min(base->idleFrames + 1, kSlgIdleCap);
    return;
  }
  base->idleFrames = 0;
  // Half of the draws stay silent. The counter has already been cleared, so a silent draw costs
  // another full wait.
  if (crtRand() % 100 >= 50) return;
  // The cap keeps the indices inside open and voiceUsed, which have room for kSlgRosterMax
  // members.
  const int32_t members = std::min(dbGetPartyNum(), kSlgRosterMax);
  int32_t open[kSlgRosterMax];
  int32_t n = 0;
  // The first round gathers members who have not spoken. If all have, the marks are wiped and the
  // second round gathers everybody. With three members marked 1, 1, 1, round 0 finds none and
  // round 1 finds three, so nobody repeats until the others have had a turn.
  for (int32_t round = 0; round < 2 && n == 0; ++round) {
    if (round == 1) std::memset(base->voiceUsed, 0, sizeof base->voiceUsed);
    for (int32_t i = 0; i < members; ++i)
      if (base->voiceUsed[i] == 0) open[n++] = i;
  }
  // After two rounds this can still be zero only when the party is empty, and then the leader's
  // voice is asked for. The return also keeps the modulo below from dividing by zero.
  if (n == 0) {
    uiMenuVoicePlay(uiMenuVoiceChara(true, 0), kSlgMenuVoiceIdle, 0);
    return;
  }
  const int32_t pick = open[crtRand() % n];
  base->voiceUsed[pick] = 1;
  QV_LOG_INFO("world base: idle voice of roster member %d", pick);
  uiMenuVoicePlay(dbGetPartyMember(pick), kSlgMenuVoiceIdle, 0);
}

// One update step: the state first, then voice, map frame, cursor and pane side, and the close at
// the very end. While the system is busy, only the appear step is told and the rest waits.
void slgBaseRunFrame(SlgBaseSystem** handle, PadState* pad) {
  SlgBaseSystem* base = *handle;
  if (base == nullptr) return;
  const bool busy = sysIsBusy();
  slgAppearSetBusy(base, busy);
  if (busy) return;
  const int32_t finish = base->state != nullptr ? base->state(base, pad) : 0;
  // The state may have closed the base, which frees the block. The handle is read again because
  // base could now point at freed memory.
  if (*handle == nullptr) return;  // ended by the state itself
  slgBaseIdleVoice(base);
  slgMapFrameUpdate(base);
  slgCursorUpdate(base);
  slgBasePaneSide(base);
  // A non-zero result from the state asks for the close. It waits until here because the calls
  // above still use the block.
  if (finish != 0) slgBaseEnd(handle);
}

void slgBaseDrawFrame(SlgBaseSystem* base) {
  if (base == nullptr) return;
  // This is set even when the view is not shown, so it records that the draw task ran, not that a
  // map appeared.
  base->flags |= kSlgBaseDrawn;
  if ((base->view.flags & 0x1) == 0) return;
  // The phase draws in display pixels; the base lays its map out on the logical screen.
  primSetBlendMode(kPrimBlendAlpha);
  primSetOrtho(0.0f, kSlgScreenW, kSlgScreenH, 0.0f, -1.0f, 1.0f);
  primSetViewIdentity();
  primUpdateMvp();
  // The layers go from back to front: map, clouds in the area base, symbols, then the cursor over
  // them.
  slgMapViewPrepare(base);
  slgMapViewDraw(base);
  if (base->mode == kGameSceneAreaBase) slgCloudsDraw(base);
  slgBaseDrawSymbols(base);
  slgCursorDraw(base);
  slgMapFrameDrawBgAnim(base);
  // The screen position is worked out once the view has been prepared. slgBasePaneSide reads it in
  // the update, so it works with the position from the last drawn frame.
  base->cursor.screenX = slgMapToScreenX(&base->view, base->cursor.x);
  base->cursor.screenY = slgMapToScreenY(&base->view, base->cursor.y);
}

bool slgBaseCreateDrawTask(SlgBaseSystem* base) {
  // An existing task is kept, so repeated calls do not add a second one. The result says whether a
  // draw task exists now.
  if (base->drawTask == nullptr)
    base->drawTask = gameCoreAddDrawSolidBGTask("slgBaseDrawTask", 0, slgBaseDrawTaskProc, base);
  return base->drawTask != nullptr;
}

void slgBaseSuspend(SlgBaseSystem* base) {
  // The task is disabled, not killed, so slgBaseResume can switch it on again with its textures
  // still loaded.
  if (base->drawTask != nullptr && slgManager() != nullptr) slgManager()->DisableTask(base->drawTask);
  base->frame.flags &= ~0x2u;
  base->table.listFlags |= kSlgListSuspended;
  if ((base->table.listFlags & kSlgListOpen) != 0) slgBaseSymbolListHide(base);
  base->cursor.flags |= kSlgCursorHidden;
  base->view.flags |= 0x2;
  slgBasePaneFree(base);
  // Without this, slgBasePaneUpdate would build the pane again on its next call.
  base->pane.suppressed = true;
}

void slgBaseResume(SlgBaseSystem* base) {
  if (base->drawTask != nullptr && slgManager() != nullptr) slgManager()->EnableTask(base->drawTask);
  base->frame.flags |= 0x2;
  base->table.listFlags &= ~kSlgListSuspended;
  // The list comes back only if it was hidden and the cursor is still in list mode.
  if ((base->table.listFlags & kSlgListHidden) != 0 && (base->cursor.flags & kSlgCursorList) != 0)
    slgBaseSymbolListReopen(base);
  base->cursor.flags &= ~kSlgCursorHidden;
  // The pane is not rebuilt here. Suspending cleared its entry, so the next slgBasePaneUpdate with
  // a dungeon targeted sees a change and builds it.
  base->pane.suppressed = false;
}

void slgBasePlaceMusic(SlgBaseSystem* base) {
  if (base->mode == kGameSceneWorldBase) {
    gameCorePlayBgm(11);
    return;
  }
  const stArea* area = dbSearchArea(dbGetCurrentAreaId());
  const int32_t bgm = area != nullptr ? dbAreaGetBgm(area) : 0;
  // A missing area counts as 0. Numbers outside 1 to 100 leave the current music as it is.
  if (bgm >= 1 && bgm <= 100) gameCorePlayBgm(bgm);
}

// ---- Places ----

int32_t slgGetPlaceKind() {
  // Gives 3 with no area, 4 with an area alone, 5 when a town or an avatar is also set, and 6 with
  // both. The town and avatar words count for nothing without an area.
  const bool area = dbGetCurrentAreaId() != 0;
  return 3 + (area ? 1 : 0) + (area && dbGetCurrentTownId() != 0 ? 1 : 0) +
         (area && dbGetCurrentAvatarId() != 0 ? 1 : 0);
}
void slgSetCurrentArea(int32_t id) {
  // Zero is ignored, so a missing id cannot wipe the place by accident. Clearing has its own
  // function, and the town and room setters work the same way.
  if (id != 0) dbSetCurrentAreaId(static_cast<uint16_t>(id));
}
void slgClearCurrentArea() { dbSetCurrentAreaId(0); }
void slgSetCurrentTown(int32_t id) {
  if (id != 0) dbSetCurrentTownId(static_cast<uint16_t>(id));
}
void slgClearCurrentTown() { dbSetCurrentTownId(0); }
// The third place word of the game state (a kind-6 place).
void slgSetCurrentRoom(int32_t id) {
  if (id != 0) dbSetCurrentAvatarId(static_cast<uint16_t>(id));
}
void slgClearCurrentRoom() { dbSetCurrentAvatarId(0); }

bool slgBaseMoveToPlace(SlgBaseSystem* base) {
  // The three ids are saved before the cases below clear them. A failed start puts them back at
  // the end, so the game state still names the place the player is in.
  const uint16_t savedArea = dbGetCurrentAreaId();
  const uint16_t savedTown = dbGetCurrentTownId();
  const uint16_t savedRoom = dbGetCurrentAvatarId();
  bool started = false;
  switch (base->exitCode) {
    case kSlgExitWorld: {
      slgClearCurrentArea();
      slgClearCurrentTown();
      slgClearCurrentRoom();
      // The lookup uses the saved id because the current one has just been cleared.
      const stArea* area = dbSearchArea(savedArea);
      if (area != nullptr) {
        SlgMapSymbol entry = slgFromBlock(dbAreaGetPlace(area));
        // The area's own map position is replaced by this fixed point; the other fields of its
        // place block are kept.
        entry.mapX = 614;
        entry.mapY = 708;
        started = slgBaseStartWorld(&entry);
      } else {
        started = slgBaseStartWorld(nullptr);
      }
      break;
    }
    case kSlgExitArea: {
      // The target is looked for in order: the current area, the place chosen by time leap, then
      // the selected place symbol. The id is copied out before the start, which may reset the
      // block that holds the choice.
      int32_t areaId = dbGetCurrentAreaId();
      if (areaId != 0) {
        slgClearCurrentTown();
        slgClearCurrentRoom();
      } else if (base->leap.chosen != nullptr) {
        areaId = base->leap.chosen->areaId;
      } else if (base->selected.sourceKind == kSlgSourcePlace) {
        areaId = base->selected.areaId;
      }
      // The area cursor starts half a dungeon symbol above this point: (639, 470).
      SlgMapSymbol entry;
      entry.kind = kSlgSymbolDungeon;
      entry.mapX = 639;
      entry.mapY = 510;
      // An unknown area is refused before slgBaseStartArea can change the scene mode or the area
      // id.
      started = areaId != 0 && dbSearchArea(areaId) != nullptr && slgBaseStartArea(areaId, &entry);
      break;
    }
    case kSlgExitDungeon: {
      const SlgSymbolEntry* e = slgBaseTargetedEntry(base);
      const stDungeon* dungeon = e != nullptr && e->symbol != nullptr ? e->symbol->dungeon : nullptr;
      const int32_t id = dungeon != nullptr ? dbDungeonGetId(dungeon) : 0;
      QV_LOG_INFO("world base: entering dungeon %d", id);
      const bool ok = g_slgHooks.enterDungeon != nullptr ? g_slgHooks.enterDungeon(id, 0, 0, 0)
                                                         : rpgCoreEnterDungeon(id, 0, 0, 0);
      // This case has not touched the place ids, so it returns directly and skips the restoring
      // code below.
      if (!ok) return false;
      // The dungeon loses its new mark only after the entry has succeeded.
      if (dungeon != nullptr) dbClearDungeonNew(dungeon);
      return true;
    }
    case kSlgExitStay:
      return true;
    default:
      return false;
  }
  if (!started) {
    dbSetCurrentAreaId(savedArea);
    dbSetCurrentTownId(savedTown);
    dbSetCurrentAvatarId(savedRoom);
    return false;
  }
  return true;
}

bool slgReturnToBase(const uint8_t* info) {
  if (info != nullptr) {
    const SlgMapSymbol location = slgFromBlock(info);
    // A dungeon location leads to the area base unless its area is 0 or 5; those two go on to the
    // world base in the next branch.
    if (location.kind == kSlgSymbolDungeon && location.areaId != 0 && location.areaId != 5) {
      if (!slgBaseStartArea(location.areaId, &location)) gameCoreFallBackToTitle("the area base did not start");
    } else if (location.kind == kSlgSymbolPlace || location.kind == kSlgSymbolDungeon) {
      if (!slgBaseStartWorld(&location)) gameCoreFallBackToTitle("the world base did not start");
    } else if (!slgBaseStartWorld(nullptr)) {
      gameCoreFallBackToTitle("the world base did not start");
    }
    // The result is true even after a failed start, because falling back to the title has already
    // dealt with it.
    return true;
  }
  // Without a location the saved place decides. Only kind 4, an area with neither town nor avatar,
  // reopens the area base.
  const bool ok = slgGetPlaceKind() == 4 ? slgBaseStartArea(dbGetCurrentAreaId(), nullptr) : slgBaseStartWorld(nullptr);
  if (!ok) gameCoreFallBackToTitle("no base to return to");
  return true;
}

// ---- Decision query ----

bool slgBaseQueryDecisions(SlgDecisionQuery* query, int32_t baseKind, int32_t a, int32_t b) {
  if (query == nullptr) return false;
  // Base kinds 0 to 3 become triggers 1 to 4, and other values become 5.
  const int32_t trigger = baseKind >= 0 && baseKind <= 3 ? baseKind + 1 : 5;
  // The query remembers where the last call stopped. A null cursor starts at the first matching
  // rule, and a set one goes on after that rule, so repeated calls hand out one event at a time.
  auto rule = static_cast<DbRule>(query->cursor);
  rule = rule == nullptr ? dbRunDecision(trigger, a, b) : dbRunDecisionFrom(trigger, a, b, rule);
  for (; rule != nullptr; rule = dbRunDecisionFrom(trigger, a, b, rule)) {
    // The cursor moves before the result is checked, so a rule without a result is passed over and
    // not met again.
    query->cursor = rule;
    const uint8_t* result = dbDecisionGetResult(rule);
    if (result == nullptr) continue;
    query->result = result;
    if (dbDecisionResultKind(result) == 5) {
      query->eventId = dbDecisionResultArg(result, 0);
      query->second = 0;
      return true;
    }
  }
  // With the rules used up, the cursor is cleared and the next call starts from the beginning.
  query->cursor = nullptr;
  return false;
}

// ---- Side block ----

bool slgCoreCreate() {
  // A second create is refused and keeps the existing lists. The same false also reports a failed
  // allocation.
  if (g_slgSide != nullptr) return false;
  void* block = mlMemory::AllocInterface(sizeof(SlgSideBlock), "memCoreRPG");
  if (block == nullptr) return false;
  std::memset(block, 0, sizeof(SlgSideBlock));
  g_slgSide = static_cast<SlgSideBlock*>(block);
  return true;
}

bool slgCoreDestroy() {
  if (g_slgSide == nullptr) return false;
  // The lists are freed first, since their pointers are kept in the block freed next.
  for (int32_t l = 0; l < kSlgListCount; ++l) slgListClear(l);
  mlMemory::FreeInterface(g_slgSide);
  g_slgSide = nullptr;
  return true;
}

// Adds a copy at the end of a list. An entry with the same avatar, or with the same valueA and
// valueB pair, counts as present: the call returns true and the older entry stays.
bool slgListAdd(int32_t list, const SlgAvatarEntry& entry) {
  if (g_slgSide == nullptr || list < 0 || list >= kSlgListCount) return false;
  int32_t& n = g_slgSide->counts[list];
  SlgAvatarEntry* items = g_slgSide->lists[list];
  for (int32_t i = 0; i < n; ++i) {
    const DbAvatarPlacement& p = items[i].placement;
    if (p.avatar == entry.placement.avatar ||
        (p.valueA == entry.placement.valueA && p.valueB == entry.placement.valueB))
      return true;
  }
  // The array grows by one entry per call and moves each time, so pointers from slgListEntry go
  // stale after an add. If the allocation fails, the old array and count are untouched.
  auto* grown = static_cast<SlgAvatarEntry*>(mlMemory::AllocInterface(sizeof(SlgAvatarEntry) * (n + 1), "slgTmp"));
  if (grown == nullptr) return false;
  for (int32_t i = 0; i < n; ++i) grown[i] = items[i];
  grown[n] = entry;
  if (items != nullptr) mlMemory::FreeInterface(items);
  g_slgSide->lists[list] = grown;
  // n refers to the stored count, so this publishes the new length once the new array is in place.
  ++n;
  return true;
}

int32_t slgListCount(int32_t list) {
  return g_slgSide != nullptr && list >= 0 && list < kSlgListCount ? g_slgSide->counts[list] : 0;
}

const SlgAvatarEntry* slgListEntry(int32_t list, int32_t index) {
  // slgListCount returns 0 for a bad list number or a missing side block, so this one test covers
  // those cases too.
  if (index < 0 || index >= slgListCount(list)) return nullptr;
  return &g_slgSide->lists[list][index];
}

void slgListClear(int32_t list) {
  if (g_slgSide == nullptr || list < 0 || list >= kSlgListCount) return;
  if (g_slgSide->lists[list] != nullptr) mlMemory::FreeInterface(g_slgSide->lists[list]);
  g_slgSide->lists[list] = nullptr;
  g_slgSide->counts[list] = 0;
}

void slgListSort(int32_t list) {
  if (slgListCount(list) < 2) return;
  auto key = [](const SlgAvatarEntry& e) {
    const stAvatar* a = e.placement.avatar;
    // The symbol kind fills the high half and the id the low half: kind 2 with id 5 gives 0x20005.
    // Entries therefore sort by kind, then id, and those without an avatar come first with key 0.
    return a == nullptr ? 0u : (static_cast<uint32_t>(dbAvatarGetSymbolKind(a)) << 16) | dbAvatarGetId(a);
  };
  SlgAvatarEntry* items = g_slgSide->lists[list];
  // A stable sort keeps entries with equal keys in the order they were added.
  std::stable_sort(items, items + g_slgSide->counts[list],
                   [&](const SlgAvatarEntry& a, const SlgAvatarEntry& b) { return key(a) < key(b); });
}

// ---- Registration ----

void slgRegister() {
  // Each hook set is read, changed in part and written back, so functions other modules have put
  // there are kept.
  GameCoreSceneHooks core = gameCoreGetSceneHooks();
  core.slgCoreCreate = [] { slgCoreCreate(); };
  core.slgCoreDestroy = [] { slgCoreDestroy(); };
  core.registerBaseCommands = slgBaseRegisterCommandsOnHost;
  gameCoreSetSceneHooks(core);
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.startWorld = [] { return slgBaseStartWorld(nullptr); };
  // The area is checked here because slgBaseStartArea would accept an unknown id and store it.
  flow.startArea = [](int32_t area) { return dbSearchArea(area) != nullptr && slgBaseStartArea(area, nullptr); };
  flow.endWorld = slgBaseEndWorld;
  flow.endArea = slgBaseEndArea;
  gameSceneFlowSetHooks(flow);
  // A save applied in full ends the bases first.
  DbFullLoadHooks load = dbFullLoadHooks();
  load.endAreaBase = slgBaseEndArea;
  load.endWorldBase = slgBaseEndWorld;
  dbSetFullLoadHooks(load);
  RpgCoreHooks rpg = rpgCoreGetHooks();
  rpg.slgReturnToBase = [](const uint8_t* info) { slgReturnToBase(info); };
  rpgCoreSetHooks(rpg);
}
