// The base's states: one operation per frame that loads the map, plays the events the decision
// rules ask for, runs the cursor and the symbol list, and acts on the chosen symbol (talk, facility,
// dungeon, leaving, time leap). A state moves on by replacing the state pointer.

#include <cmath>

#include "base/Log.h"
#include "database/state/DbDungeon.h"
#include "database/core/DbShared.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSettings.h"
#include "database/state/DbUnlocks.h"
#include "database/state/DbDecision.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/world/SlgBaseInternal.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"

namespace {

// An event that will not start is tried this often before the base goes on without it.
constexpr int32_t kSlgEventTries = 3;
// Index passed to dbGetSystemFlag. While that flag is zero, slgBaseLeaveAllowed says no, whichever
// base is running.
constexpr int32_t kSlgSystemFlagLeave = 36;
// Pad mask that opens the menu. The idle state also writes it to lastButton, and a right click
// records the same value, so mouse and pad look alike there.
constexpr uint32_t kSlgMenuButton = 0x1000;
constexpr uint32_t kSlgCueLeave = 17;
constexpr int32_t kSlgTrophyFirstDecide = 1;

// States hand over to one another in circles, so they are declared ahead of the name table and the
// bodies. A state returns 0 while the base goes on. Only stLeaveWait and stLeapDepart return
// exitCode, and both set the state pointer to null just before.
int32_t stCheckEvent(SlgBaseSystem* base, PadState* pad);
int32_t stStartEvent(SlgBaseSystem* base, PadState* pad);
int32_t stWaitEvent(SlgBaseSystem* base, PadState* pad);
int32_t stWaitLoad(SlgBaseSystem* base, PadState* pad);
int32_t stEnter(SlgBaseSystem* base, PadState* pad);
int32_t stAppear(SlgBaseSystem* base, PadState* pad);
int32_t stDecide(SlgBaseSystem* base, PadState* pad);
int32_t stSymbolEvent(SlgBaseSystem* base, PadState* pad);
int32_t stSymbolEventWait(SlgBaseSystem* base, PadState* pad);
int32_t stSymbolEventReturn(SlgBaseSystem* base, PadState* pad);
int32_t stAct(SlgBaseSystem* base, PadState* pad);
int32_t stConfirmDungeon(SlgBaseSystem* base, PadState* pad);
int32_t stSelect(SlgBaseSystem* base, PadState* pad);
int32_t stTalk(SlgBaseSystem* base, PadState* pad);
int32_t stTalkWait(SlgBaseSystem* base, PadState* pad);
int32_t stTalkEvent(SlgBaseSystem* base, PadState* pad);
int32_t stTalkEventWait(SlgBaseSystem* base, PadState* pad);
int32_t stTalkEventReturn(SlgBaseSystem* base, PadState* pad);
int32_t stAfterTalk(SlgBaseSystem* base, PadState* pad);
int32_t stOpenFacility(SlgBaseSystem* base, PadState* pad);
int32_t stFacilityWait(SlgBaseSystem* base, PadState* pad);
int32_t stTimeLeapWait(SlgBaseSystem* base, PadState* pad);
int32_t stTimeLeapGo(SlgBaseSystem* base, PadState* pad);
int32_t stAfterFacility(SlgBaseSystem* base, PadState* pad);
int32_t stFacilityEvent(SlgBaseSystem* base, PadState* pad);
int32_t stFacilityEventWait(SlgBaseSystem* base, PadState* pad);
int32_t stOpenMenu(SlgBaseSystem* base, PadState* pad);
int32_t stMenuWait(SlgBaseSystem* base, PadState* pad);
int32_t stReopen(SlgBaseSystem* base, PadState* pad);
int32_t stAskLeave(SlgBaseSystem* base, PadState* pad);
int32_t stConfirmLeave(SlgBaseSystem* base, PadState* pad);
int32_t stMove(SlgBaseSystem* base, PadState* pad);
int32_t stMoveLeap(SlgBaseSystem* base, PadState* pad);
int32_t stLeave(SlgBaseSystem* base, PadState* pad);
int32_t stLeaveWait(SlgBaseSystem* base, PadState* pad);
int32_t stLeapLeave(SlgBaseSystem* base, PadState* pad);
int32_t stLeapDepart(SlgBaseSystem* base, PadState* pad);

struct SlgStateName {
  SlgState state;
  const char* name;
};
// Used for lookup by function pointer in slgBaseStateName. A state without a row here still runs
// normally and is merely reported as "other", so a new state needs a row only to get its own name.
const SlgStateName kSlgStateNames[] = {
    {slgBaseStateInit, "init"},         {stCheckEvent, "check event"},      {stStartEvent, "start event"},
    {stWaitEvent, "wait event"},        {slgBaseStateLoad, "load"},         {stWaitLoad, "wait load"},
    {stEnter, "enter"},                 {stAppear, "appear"},               {slgBaseStateIdle, "idle"},
    {stDecide, "decide"},               {stSymbolEvent, "symbol event"},    {stAct, "act"},
    {stConfirmDungeon, "confirm dungeon"}, {stSelect, "select"},          {stTalk, "talk"},
    {stTalkWait, "talk wait"},          {stOpenFacility, "open facility"},  {stFacilityWait, "facility wait"},
    {stTimeLeapWait, "time leap"},      {stTimeLeapGo, "time leap go"},     {stAfterFacility, "after facility"},
    {stOpenMenu, "open menu"},          {stMenuWait, "menu wait"},          {stReopen, "reopen"},
    {stAskLeave, "ask leave"},          {stConfirmLeave, "confirm leave"},  {stMove, "move"},
    {stLeave, "leave"},                 {stLeaveWait, "leave wait"},        {stLeapLeave, "leap leave"},
    {stLeapDepart, "leap depart"},
};

// Arguments for the decision query: an area base asks with kind 1 and its area id, any other mode
// with kind 0 and key 0.
int32_t baseKind(const SlgBaseSystem* base) { return base->mode == kGameSceneAreaBase ? 1 : 0; }
int32_t baseKey(const SlgBaseSystem* base) { return base->mode == kGameSceneAreaBase ? dbGetCurrentAreaId() : 0; }

// Asks whether a rule wants an event now. The old answer is wiped first, so a false result never
// leaves an earlier eventId behind in base->query. A registered queryDecisions hook replaces the
// built-in query completely; the two are not combined.
bool query(SlgBaseSystem* base) {
  base->query = SlgDecisionQuery{};
  const SlgBaseHooks& h = slgBaseGetHooks();
  return h.queryDecisions != nullptr ? h.queryDecisions(&base->query, baseKind(base), baseKey(base), 0)
                                     : slgBaseQueryDecisions(&base->query, baseKind(base), baseKey(base), 0);
}

// Run when the base starts and again after events, so that depth of field, bloom and glare are off
// whenever the map is shown, whatever was switched on in between.
void resetCamera() {
  gameCoreResetCamera();
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
}


// A null pad counts as nothing pressed, so the states may run without one.
bool decidePressed(PadState* pad) { return pad != nullptr && padGetTrigger(pad, padDecideMask) != 0; }
bool cancelPressed(PadState* pad) { return pad != nullptr && padGetTrigger(pad, padCancelMask) != 0; }

// Common way out for a choice that cannot be carried out. It sets the state itself through
// slgBaseBackToIdle, so a caller must return without choosing another state afterwards.
void refuse(SlgBaseSystem* base) {
  slgSound(kSlgSoundRefuse);
  slgBaseBackToIdle(base);
}

// An event started from a symbol, a talk or a facility: the base hides behind a white overlay.
bool startFrontEvent(SlgBaseSystem* base, int32_t id) {
  // The event is started before anything is hidden. On false, the overlay, the symbols and the key
  // guide are untouched here and the caller can simply go on to its next state.
  if (id <= 0 || !slgBaseStartEvent(id)) return false;
  gameCoreStartColorOverlayFast(1.0f, 1.0f, 1.0f);
  slgBaseSuspend(base);
  slgBaseCloseKeyGuide(base);
  return true;
}

// First half of coming back from an event. The refresh may need several frames, so the calling
// state must move on to one that waits for slgBaseSymbolsLoaded before it calls finishReturn.
void returnFromEvent(SlgBaseSystem* base) {
  resetCamera();
  slgBasePlaceMusic(base);
  slgBaseRefreshSymbols(base);
}

// Second half, for use once the symbols are loaded. The symbols are set up before the overlay is
// lifted, so the map is not uncovered with unfinished entries.
void finishReturn(SlgBaseSystem* base) {
  slgBaseSetupSymbols(base);
  gameCoreEndColorOverlay();
  slgBaseResume(base);
  slgBaseSetKeyGuide(base, 1);
}

// Loops with stStartEvent and stWaitEvent until no rule asks for an event; only then does the map
// load. Several events can therefore play in a row before the map appears.
int32_t stCheckEvent(SlgBaseSystem* base, PadState*) {
  if (query(base)) {
    slgBaseReleaseSymbols(base);
    // The try counter belongs to one event id. It is cleared when the id changes and kept when the
    // same id comes back after a failed start, otherwise the limit in stStartEvent would never be
    // reached.
    if (base->query.eventId != base->pendingEvent) base->eventTries = 0;
    base->pendingEvent = base->query.eventId;
    base->state = stStartEvent;
  } else {
    base->state = slgBaseStateLoad;
  }
  return 0;
}

int32_t stStartEvent(SlgBaseSystem* base, PadState*) {
  if (slgBaseStartEvent(base->query.eventId)) {
    QV_LOG_INFO("world base: event %d before the map", base->query.eventId);
    // Forgetting the id makes stCheckEvent begin a new count, even if the next query names the
    // same event again.
    base->pendingEvent = 0;
    base->state = stWaitEvent;
    return 0;
  }
  // A rule whose event never starts would hold the base for ever: after a few tries it is passed.
  if (++base->eventTries < kSlgEventTries) {
    base->state = stCheckEvent;
    return 0;
  }
  QV_LOG_WARN("world base: event %d does not start; the map loads without it", base->query.eventId);
  base->state = slgBaseStateLoad;
  return 0;
}

int32_t stWaitEvent(SlgBaseSystem* base, PadState*) {
  if (slgBaseEventRunning()) return 0;
  resetCamera();
  // Back to the query rather than on to the load, because the event just played may have made
  // another rule true.
  base->state = stCheckEvent;
  return 0;
}

// Holds the base until everything slgBaseStateLoad requested is settled, then sets the parts up in
// a single frame. Nothing here may use a size or an animation before that point.
int32_t stWaitLoad(SlgBaseSystem* base, PadState*) {
  // Settled means absent, loaded (state 2) or failed. A missing or broken picture therefore does
  // not hold the base; the setup below has to cope with it.
  auto done = [](const TextureRecord* t) { return t == nullptr || texPoolGetState(t) == 2 || gptIsLoadFailed(t); };
  // Picks the first part that is not settled, in this order. The name serves only the log, but a
  // non-null pointer is also what keeps the state waiting.
  const char* pending = !done(base->view.texture)     ? "the map picture"
                        : !slgCursorLoaded(base)       ? "the cursor"
                        : !slgBaseSymbolsLoaded(base)  ? "the symbols"
                        : !slgMapFrameLoaded(base)     ? "the frame"
                        : !done(base->clouds[0].texture) ? "the cloud shadow"
                        : !slgTalkLoaded(base)         ? "the talk and balloon animations"
                                                       : nullptr;
  for (const TextureRecord* t : base->plates)
    if (pending == nullptr && !done(t)) pending = "a place-name plate";
  if (pending != nullptr) {
    // The field that counted event tries now counts waiting frames; slgBaseStateLoad cleared it.
    // Comparing with == gives one warning, on the 600th waiting frame, instead of one per frame
    // from then on.
    if (++base->eventTries == 600) QV_LOG_WARN("world base: still waiting for %s", pending);
    return 0;
  }
  slgBaseCreateDrawTask(base);
  // Settled is not the same as loaded: after a failed load the view is set up with size 0 x 0
  // instead of asking an unusable texture for its dimensions.
  const bool mapReady = base->view.texture != nullptr && texPoolGetState(base->view.texture) == 2;
  slgMapViewSetup(base, mapReady ? gptGetWidth(base->view.texture) : 0, mapReady ? gptGetHeight(base->view.texture) : 0);
  slgCursorSetup(base);
  // Only layers whose texture really loaded get bit 0x1; a layer with a failed or absent texture
  // is passed over.
  for (SlgCloudLayer& c : base->clouds)
    if (c.texture != nullptr && texPoolGetState(c.texture) == 2) c.flags |= 0x1;
  slgMapFrameSetup(base);
  slgTalkSetup(base);
  slgBaseSetupSymbols(base);
  // This flag also protects the base: slgBaseStateInit of the other base ends at once a base that
  // does not have it yet.
  base->flags |= kSlgBaseReady;
  QV_LOG_INFO("world base: map loaded (%.0f x %.0f, %d symbols)", base->view.mapW, base->view.mapH, base->table.count);
  base->state = stEnter;
  return 0;
}

// Reached after loading, and again from slgBaseBackToIdle whenever a symbol is still waiting to
// appear. It chooses between the appearing sequence and idle, then uncovers the map.
int32_t stEnter(SlgBaseSystem* base, PadState*) {
  // The overlay stays up until the map has been drawn once, so the player does not see an empty
  // screen.
  if ((base->flags & kSlgBaseDrawn) == 0) return 0;
  dbResumePlayTime();
  if (slgBaseFirstAppearing(base) != nullptr && slgAppearStart(base)) {
    slgBaseSetKeyGuide(base, 0);
    base->state = stAppear;
  } else {
    slgBaseSetKeyGuide(base, 1);
    // If the cursor is in list mode, the symbol list has to be opened again before idle takes
    // over, since idle reads its input from the list in that mode.
    if ((base->cursor.flags & kSlgCursorList) != 0) slgBaseSymbolListReopen(base);
    base->state = slgBaseStateIdle;
    QV_LOG_INFO("world base: %s base ready", base->mode == kGameSceneAreaBase ? "area" : "world");
  }
  // The departure's effect may still be fading in: it is stopped all the same.
  if (effTimeLeapIsBusy()) {
    float fx = 0.0f, fy = 0.0f;
    slgBaseTimeLeapFocus(base, &fx, &fy);
    // The effect is closed around the cursor's present position, with the same focus calculation
    // that stLeapDepart uses to start it.
    TimeLeapStopParams stop{60.0f, fx, fy};
    effTimeLeapStop(&stop);
    gameCoreEndColorOverlayNow();
  } else {
    gameCoreEndColorOverlay();
  }
  return 0;
}

int32_t stAppear(SlgBaseSystem* base, PadState* pad) {
  // Runs before the overlay and the effect are tested, so the appearing sequence advances while
  // the screen is still fading in. If it finishes early, it has to keep reporting true on the
  // following frames until the fades are over too.
  const bool finished = slgAppearRun(base, pad);
  if (!gameCoreIsColorOverlayIdle() || effTimeLeapIsFading() || !finished) return 0;
  slgAppearRelease(base);
  slgBaseSetKeyGuide(base, 1);
  if ((base->cursor.flags & kSlgCursorList) != 0) slgBaseSymbolListReopen(base);
  base->state = slgBaseStateIdle;
  QV_LOG_INFO("world base: %s base ready", base->mode == kGameSceneAreaBase ? "area" : "world");
  return 0;
}

// A click on the symbol under the cursor: inside a box around the cursor's screen point.
bool pointerDecide(SlgBaseSystem* base) {
  // Clicks on the map do not count while the symbol list is open.
  const MouseState& m = mouseState();
  if (m.click[kMouseButtonLeft] == 0 || (base->table.listFlags & kSlgListOpen) != 0) return false;
  return slgBaseCursorBoxHolds(base, m.x, m.y);
}

// Copies the symbol by value. The later states work from this copy and look the entry up again
// with slgBaseFindEntry, because a refresh may come between the choice and its use. Without a
// symbol the selection becomes empty, which resets it instead of keeping the last one.
void copySelection(SlgBaseSystem* base, const SlgSymbolEntry* e) {
  if (e != nullptr && e->symbol != nullptr) {
    base->selected = *e->symbol;
  } else {
    base->selected = SlgMapSymbol{};
  }
}

int32_t stDecide(SlgBaseSystem* base, PadState*) {
  // The entry is looked up afresh from the copied selection; if the table no longer holds it, the
  // choice is dropped without a sound.
  SlgSymbolEntry* e = slgBaseFindEntry(base, &base->selected);
  if (e == nullptr) {
    slgBaseBackToIdle(base);
    return 0;
  }
  // A pending event of the chosen place, dungeon or avatar goes before the symbol's own action.
  // For example, a dungeon with event 40 goes through stSymbolEvent first and reaches its question
  // in stAct afterwards; with 0 it goes to stAct directly.
  int32_t event = 0;
  const SlgMapSymbol& s = *e->symbol;
  if (s.sourceKind == kSlgSourcePlace && s.area != nullptr) {
    if (dbAreaHasNews(s.area)) event = dbTakeAreaPending(s.area);
  } else if (s.sourceKind == kSlgSourceDungeon && s.dungeon != nullptr) {
    event = dbTakeDungeonEvent(s.dungeon);
  } else if (s.sourceKind == kSlgSourceAvatar) {
    event = dbAvatarPlacementPendingEvent(&s.avatar.placement);
  }
  base->pendingEvent = event;
  if (event != 0) {
    slgSound(kSlgSoundDecide);
    base->state = stSymbolEvent;
  } else {
    base->state = stAct;
  }
  return 0;
}

int32_t stSymbolEvent(SlgBaseSystem* base, PadState*) {
  // An event that cannot start does not cancel the choice: the symbol's action follows as if there
  // had been none.
  base->state = startFrontEvent(base, base->pendingEvent) ? stSymbolEventWait : stAct;
  return 0;
}

int32_t stSymbolEventWait(SlgBaseSystem* base, PadState*) {
  if (slgBaseEventRunning()) return 0;
  returnFromEvent(base);
  base->state = stSymbolEventReturn;
  return 0;
}

int32_t stSymbolEventReturn(SlgBaseSystem* base, PadState*) {
  if (!slgBaseSymbolsLoaded(base)) return 0;
  finishReturn(base);
  // Tells stAct that an event has just played for this symbol. It is set only on this path, so a
  // failed start still leads to the normal talk.
  base->flags |= kSlgBaseFromEvent;
  base->state = stAct;
  return 0;
}

// First sorting of the choice: the exit and dungeons need a yes from the player, everything else
// goes straight to stSelect.
int32_t stAct(SlgBaseSystem* base, PadState*) {
  const int32_t kind = base->selected.kind;
  if (base->selected.sourceKind == kSlgSourceNone) {
    refuse(base);
    return 0;
  }
  // The event has taken the place of the talk.
  if ((base->flags & kSlgBaseFromEvent) != 0 && (kind == kSlgSymbolChat || kind == 6)) {
    slgBaseBackToIdle(base);
    return 0;
  }
  // Used up here, so that the mark of this event cannot suppress the talk of a later choice. The
  // branch above needs no such line, as slgBaseBackToIdle clears it too.
  base->flags &= ~kSlgBaseFromEvent;
  if (kind == kSlgSymbolExit) {
    base->state = stAskLeave;
  } else if (kind == kSlgSymbolDungeon) {
    base->confirm = slgBaseConfirmDialog(&base->selected, 1);
    if (base->confirm == nullptr) {
      // The question cannot be asked, so the answer is no.
      QV_LOG_WARN("world base: the dungeon question cannot be shown");
      refuse(base);
      return 0;
    }
    slgSound(kSlgSoundDecide);
    QV_LOG_INFO("world base: enter \"%s\"?", slgBaseSymbolName(&base->selected));
    base->state = stConfirmDungeon;
  } else {
    base->state = stSelect;
  }
  return 0;
}

int32_t stConfirmDungeon(SlgBaseSystem* base, PadState* pad) {
  // 0 means no answer yet, 1 means yes and any other value means no. The window is closed as soon
  // as there is an answer, before the next state is chosen.
  const int32_t answer = slgBaseConfirmAnswer(base->confirm, pad);
  if (answer == 0) return 0;
  base->confirm = uiAnswerCheckWindowClose(base->confirm);
  if (answer == 1) {
    slgLeaderVoice(7);
    base->state = stSelect;
  } else {
    slgSound(kSlgSoundCancel);
    slgBaseBackToIdle(base);
  }
  return 0;
}

// Kinds 7 to 17 and 19 to 23, both ends included; 18 is deliberately outside, so 17 and 19 pass
// and 18 does not.
bool facilityKind(int32_t kind) { return (kind >= 7 && kind <= 17) || (kind >= 19 && kind <= 23); }

// Tells stSelect whether somebody speaks before the facility opens. Only avatar symbols can have
// messages, and the placement is read only after that test.
bool hasMessageSet(const SlgMapSymbol& s) {
  return s.sourceKind == kSlgSourceAvatar && dbAvatarPlacementGetMessage(&s.avatar.placement, 0) != nullptr;
}

int32_t stSelect(SlgBaseSystem* base, PadState*) {
  const int32_t kind = base->selected.kind;
  if (base->selected.sourceKind == kSlgSourceNone) {
    slgBaseBackToIdle(base);
  } else if (kind == kSlgSymbolChat) {
    base->state = stTalk;
  } else if (kind == kSlgSymbolPlace || kind == kSlgSymbolDungeon) {
    if (kind == kSlgSymbolPlace && base->mode == kGameSceneAreaBase) {
      // A place symbol leads nowhere from an area base: refused.
      refuse(base);
      return 0;
    }
    // exitCode has to be set before the move: the leaving states return it unchanged as the result
    // of the whole base.
    base->exitCode = kind == kSlgSymbolDungeon ? kSlgExitDungeon : kSlgExitArea;
    if (slgBaseMoveToPlace(base)) {
      gameCorePlaySystemSe(kSlgCueLeave);
      base->state = stLeave;
    } else {
      QV_LOG_WARN("world base: exit %d refused", base->exitCode);
      refuse(base);
    }
  } else if (facilityKind(kind)) {
    // With a message the talk comes first, and stAfterTalk decides whether the facility still
    // opens.
    base->state = hasMessageSet(base->selected) ? stTalk : stOpenFacility;
  } else {
    slgBaseBackToIdle(base);
  }
  return 0;
}

int32_t stTalk(SlgBaseSystem* base, PadState*) {
  SlgSymbolEntry* e = slgBaseFindEntry(base, &base->selected);
  // Set even if the talk then fails to open, because the failure path also ends in stAfterTalk,
  // which clears it.
  base->flags |= kSlgBaseTalking;
  if (e == nullptr || !slgTalkOpen(base, e)) {
    slgSound(kSlgSoundRefuse);
    base->state = stAfterTalk;
    return 0;
  }
  // The two marks have different lifetimes: the talking mark goes when the window closes in
  // stTalkWait, the other stays until stAfterTalk, after any event that follows the talk.
  e->flags |= kSlgEntryTalking | kSlgEntryMarked;
  if ((base->table.listFlags & kSlgListOpen) != 0) slgBaseSymbolListHide(base);
  slgSound(kSlgSoundDecide);
  slgBaseSetKeyGuide(base, 2);
  base->state = stTalkWait;
  return 0;
}

int32_t stTalkWait(SlgBaseSystem* base, PadState* pad) {
  if (slgTalkRun(base, pad)) return 0;
  slgTalkClose(base);
  base->flags &= ~kSlgBaseTalking;
  // The entry is searched again rather than kept from stTalk, and may be gone by now; in that case
  // there is no mark to remove.
  SlgSymbolEntry* e = slgBaseFindEntry(base, &base->selected);
  if (e != nullptr) e->flags &= ~kSlgEntryTalking;
  // A message can bring an event of its own. Only an avatar selection has a placement to ask, so
  // other sources count as 0, meaning no event.
  const int32_t follow =
      base->selected.sourceKind == kSlgSourceAvatar ? dbAvatarPlacementPendingMessageEvent(&base->selected.avatar.placement) : 0;
  base->pendingEvent = follow;
  base->state = follow != 0 ? stTalkEvent : stAfterTalk;
  slgBaseRefreshSymbols(base);
  return 0;
}

int32_t stTalkEvent(SlgBaseSystem* base, PadState*) {
  base->state = startFrontEvent(base, base->pendingEvent) ? stTalkEventWait : stAfterTalk;
  return 0;
}

int32_t stTalkEventWait(SlgBaseSystem* base, PadState*) {
  if (slgBaseEventRunning()) return 0;
  returnFromEvent(base);
  base->state = stTalkEventReturn;
  return 0;
}

int32_t stTalkEventReturn(SlgBaseSystem* base, PadState*) {
  if (!slgBaseSymbolsLoaded(base)) return 0;
  finishReturn(base);
  base->state = stAfterTalk;
  return 0;
}

int32_t stAfterTalk(SlgBaseSystem* base, PadState*) {
  // The refresh begun by stTalkWait or by the event's return must be complete before the entries
  // are set up and searched.
  if (!slgBaseSymbolsLoaded(base)) return 0;
  slgBaseSetupSymbols(base);
  SlgSymbolEntry* e = slgBaseFindEntry(base, &base->selected);
  if (e != nullptr) e->flags &= ~kSlgEntryMarked;
  base->flags &= ~kSlgBaseTalking;
  slgBaseSetKeyGuide(base, 1);
  const int32_t kind = base->selected.kind;
  // For a shop and kinds 19 to 23 the talk is only a greeting and the facility opens next. For
  // other kinds the talk was the whole action, so the decision rules are asked instead.
  if (kind == kSlgSymbolShop || (kind >= 19 && kind <= 23)) {
    base->state = stOpenFacility;
  } else if (query(base)) {
    base->pendingEvent = base->query.eventId;
    base->state = stTalkEvent;
  } else {
    slgBaseBackToIdle(base);
  }
  return 0;
}

// Turns a symbol kind into the functions that open, poll and close its window. An unknown kind
// yields empty operations, which stOpenFacility recognises by the null open.
SlgFacilityOps facilityOps(int32_t kind) {
  const SlgBaseHooks& h = slgBaseGetHooks();
  switch (kind) {
    case kSlgSymbolShop: return h.shop;
    case kSlgSymbolGallery: return h.gallery;
    case kSlgSymbolSoundTest: return h.soundTest;
    case kSlgSymbolMissions: return h.missions;
    case kSlgSymbolLibrary: return h.library;
    case kSlgSymbolArchive: return h.archive;
    case kSlgSymbolClassChange: return h.classChange;
    default: return SlgFacilityOps{};
  }
}

// Everything that happens once a window is really open. It must not run earlier, since a failed
// opening returns to a map that is still visible and active.
void frontOpened(SlgBaseSystem* base, bool timeLeap) {
  slgSound(kSlgSoundDecide);
  SlgSymbolEntry* e = slgBaseFindEntry(base, &base->selected);
  // Opening counts as having seen the notice, but the notice of an avatar symbol is left as it is.
  if (e != nullptr && base->selected.sourceKind != kSlgSourceAvatar) e->flags &= ~kSlgEntryNotice;
  base->flags |= kSlgBaseFacility;
  if (timeLeap) {
    gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
  } else {
    gameCoreStartColorOverlayFast(1.0f, 1.0f, 1.0f);
  }
  slgBaseCloseKeyGuide(base);
  slgBaseSuspend(base);
}

int32_t stOpenFacility(SlgBaseSystem* base, PadState*) {
  const int32_t kind = base->selected.kind;
  if (kind == kSlgSymbolTimeLeap) {
    slgTimeLeapReset(&base->leap);
    slgTimeLeapFillPlaces(&base->leap);
    // The place list is reset and filled before the window opens, as the window works on
    // base->leap.
    if (slgTimeLeapOpen(base)) {
      base->state = stTimeLeapWait;
      frontOpened(base, true);
      return 0;
    }
  } else {
    const SlgFacilityOps ops = facilityOps(kind);
    WndObject* win = ops.open != nullptr ? ops.open() : nullptr;
    if (win != nullptr) {
      base->facility = win;
      base->facilityOps = ops;
      base->state = stFacilityWait;
      frontOpened(base, false);
      return 0;
    }
    if (ops.open == nullptr) QV_LOG_WARN("world base: no facility of symbol kind %d yet", kind);
  }
  // Reached only when nothing opened. Kind 13 is not refused: it continues as if its facility had
  // been closed, so the rules are asked and the symbols refreshed.
  if (kind == 13) {
    base->state = stAfterFacility;
  } else {
    refuse(base);
  }
  return 0;
}

int32_t stFacilityWait(SlgBaseSystem* base, PadState*) {
  // Operations without an isOpen function count as closed at once, so an incomplete set cannot
  // hold the base here.
  if (base->facility != nullptr && base->facilityOps.isOpen != nullptr && base->facilityOps.isOpen(base->facility))
    return 0;
  if (base->facility != nullptr && base->facilityOps.close != nullptr) base->facilityOps.close(base->facility);
  // The pointer is cleared after closing so that no later state polls or closes the same window
  // twice.
  base->facility = nullptr;
  base->state = stAfterFacility;
  return 0;
}

int32_t stTimeLeapWait(SlgBaseSystem* base, PadState* pad) {
  if (slgTimeLeapRun(base, pad)) return 0;
  // Noted before the window is closed. stTimeLeapGo reads leap.chosen again, so slgTimeLeapClose
  // must leave that pointer usable.
  const bool chosen = base->leap.chosen != nullptr;
  slgTimeLeapClose(base);
  base->state = chosen ? stTimeLeapGo : stAfterFacility;
  return 0;
}

int32_t stTimeLeapGo(SlgBaseSystem* base, PadState*) {
  const SlgMapSymbol* place = base->leap.chosen;
  const int32_t kind = place != nullptr ? place->kind : 0;
  // A dungeon gives the same exit from either base. Any other place is an area when leaping from
  // the world base, but a place when leaping from an area base.
  base->exitCode = kind == kSlgSymbolDungeon ? kSlgExitDungeon
                                             : (base->mode == kGameSceneWorldBase ? kSlgExitArea : kSlgExitPlace);
  if (slgBaseMoveToPlace(base)) {
    QV_LOG_INFO("world base: time leap to area %d", place != nullptr ? place->areaId : 0);
    base->state = stLeapLeave;
  } else {
    // The move failed with the screen still covered, so what frontOpened did is undone step by
    // step: overlay, suspension, facility flag and, last, the key guide.
    gameCoreEndColorOverlay();
    slgBaseResume(base);
    base->flags &= ~kSlgBaseFacility;
    refuse(base);
    slgBaseSetKeyGuide(base, 1);
  }
  return 0;
}

// Runs while the overlay still covers the map. Events asked for now play one after another behind
// it, and stReopen uncovers the map only when no more are due.
int32_t stAfterFacility(SlgBaseSystem* base, PadState*) {
  if (query(base)) {
    base->pendingEvent = base->query.eventId;
    base->state = stFacilityEvent;
  } else {
    base->flags |= kSlgBaseRefreshPending;
    slgBaseRefreshSymbols(base);
    base->state = stReopen;
  }
  return 0;
}

int32_t stFacilityEvent(SlgBaseSystem* base, PadState*) {
  if (slgBaseStartEvent(base->pendingEvent)) {
    base->state = stFacilityEventWait;
  } else {
    // A failed event is skipped without asking the rules again, since the same rule could name it
    // once more and keep the base here.
    QV_LOG_WARN("world base: event %d after the facility does not start; skipped", base->pendingEvent);
    base->flags |= kSlgBaseRefreshPending;
    slgBaseRefreshSymbols(base);
    base->state = stReopen;
  }
  return 0;
}

int32_t stFacilityEventWait(SlgBaseSystem* base, PadState*) {
  if (slgBaseEventRunning()) return 0;
  // The rules are asked again after each event, so one event can lead to the next without the map
  // showing in between.
  if (query(base)) {
    base->pendingEvent = base->query.eventId;
    base->state = stFacilityEvent;
    return 0;
  }
  base->flags |= kSlgBaseRefreshPending;
  slgBaseRefreshSymbols(base);
  resetCamera();
  base->state = stReopen;
  return 0;
}

int32_t stOpenMenu(SlgBaseSystem* base, PadState*) {
  const SlgBaseHooks& h = slgBaseGetHooks();
  WndObject* menu = h.mainMenuOpen != nullptr ? h.mainMenuOpen(0) : nullptr;
  if (menu == nullptr) {
    if (h.mainMenuOpen == nullptr) QV_LOG_WARN("world base: nothing is registered for the camp menu yet");
    refuse(base);
    return 0;
  }
  base->facility = menu;
  base->facilityOps = h.mainMenu;
  // The configured colour parts are scaled from 0-255 to 0-1: 255 becomes 1.0 and 51 becomes 0.2.
  gameCoreStartColorOverlayFast(static_cast<float>(dbGetConfigColour0()) / 255.0f,
                                static_cast<float>(dbGetConfigColour1()) / 255.0f,
                                static_cast<float>(dbGetConfigColour2()) / 255.0f);
  slgBaseCloseKeyGuide(base);
  slgBaseSuspend(base);
  base->flags |= kSlgBaseFacility;
  base->state = stMenuWait;
  return 0;
}

int32_t stMenuWait(SlgBaseSystem* base, PadState*) {
  if (base->facility != nullptr && base->facilityOps.isOpen != nullptr && base->facilityOps.isOpen(base->facility))
    return 0;
  if (base->facility != nullptr && base->facilityOps.close != nullptr) base->facilityOps.close(base->facility);
  base->facility = nullptr;
  // The state actions of rules that became true while the menu was open apply before the rebuild.
  dbRunDecision(base->mode == kGameSceneAreaBase ? 2 : 1, baseKey(base), 0);
  base->flags |= kSlgBaseRefreshPending;
  slgBaseRefreshSymbols(base);
  base->state = stReopen;
  return 0;
}

// Common end of the menu and the facilities. The overlay is lifted last, after the symbols, music
// and key guide are in order.
int32_t stReopen(SlgBaseSystem* base, PadState*) {
  if ((base->flags & kSlgBaseRefreshPending) != 0) {
    // The pending flag stays set while the symbols load, so this state repeats without starting a
    // second refresh.
    if (!slgBaseSymbolsLoaded(base)) return 0;
    slgBaseSetupSymbols(base);
    base->flags &= ~kSlgBaseRefreshPending;
  }
  slgBasePlaceMusic(base);
  slgBaseBackToIdle(base);
  // The menu or facility closed the key guide as it opened.
  slgBaseSetKeyGuide(base, 1);
  base->flags &= ~kSlgBaseFacility;
  gameCoreEndColorOverlay();
  QV_LOG_INFO("world base: back on the map");
  return 0;
}

int32_t stAskLeave(SlgBaseSystem* base, PadState*) {
  // Checked here as well as in idle, because the exit symbol reaches this state through stAct
  // without that test.
  if (!slgBaseLeaveAllowed(base)) {
    refuse(base);
    return 0;
  }
  // Set before the question is asked; a no leaves it in place, which does no harm as each way of
  // leaving writes its own code first.
  base->exitCode = kSlgExitWorld;
  base->confirm = slgBaseConfirmDialog(nullptr, 2);
  if (base->confirm == nullptr) {
    // The question cannot be asked, so the answer is no.
    QV_LOG_WARN("world base: the leave question cannot be shown");
    refuse(base);
    return 0;
  }
  slgSound(kSlgSoundDecide);
  base->state = stConfirmLeave;
  return 0;
}

int32_t stConfirmLeave(SlgBaseSystem* base, PadState* pad) {
  const int32_t answer = slgBaseConfirmAnswer(base->confirm, pad);
  if (answer == 0) return 0;
  base->confirm = uiAnswerCheckWindowClose(base->confirm);
  if (answer == 1) {
    slgLeaderVoice(13);
    base->state = stMoveLeap;
  } else {
    slgSound(kSlgSoundCancel);
    slgBaseBackToIdle(base);
  }
  return 0;
}

// One try: a move that fails refuses and returns to idle instead of retrying every frame.
int32_t moveOnce(SlgBaseSystem* base, SlgState next, bool cue) {
  if (!slgBaseMoveToPlace(base)) {
    QV_LOG_WARN("world base: exit %d refused", base->exitCode);
    refuse(base);
    return 0;
  }
  if (cue) gameCorePlaySystemSe(kSlgCueLeave);
  base->state = next;
  return 0;
}

int32_t stMove(SlgBaseSystem* base, PadState*) { return moveOnce(base, stLeave, true); }
int32_t stMoveLeap(SlgBaseSystem* base, PadState*) { return moveOnce(base, stLeapLeave, false); }

int32_t stLeave(SlgBaseSystem* base, PadState*) {
  gameCoreStartColorOverlayFast(1.0f, 1.0f, 1.0f);
  slgBaseSuspend(base);
  base->state = stLeaveWait;
  return 0;
}

int32_t stLeaveWait(SlgBaseSystem* base, PadState*) {
  // The frame is given time to finish: the base ends only when bit 0x4 of its flags is clear.
  if ((base->frame.flags & 0x4) != 0) return 0;
  base->state = nullptr;
  return base->exitCode;
}

// The step counter is reset here, separately from stLeapDepart, which runs many times and must
// keep its step between frames.
int32_t stLeapLeave(SlgBaseSystem* base, PadState*) {
  base->leaveStep = 0;
  base->state = stLeapDepart;
  return 0;
}

int32_t stLeapDepart(SlgBaseSystem* base, PadState*) {
  // Cover the screen, wait, start the effect, then finish on the following call. Each step waits
  // for the next frame, so the overlay and the effect never begin in the same one.
  switch (base->leaveStep) {
    case 0:
    case 1:
      gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
      slgBaseSuspend(base);
      base->leaveTimer = 10.0f;
      base->leaveStep = 2;
      break;
    case 2:
      // Counts down from 10 by the frame step and stops at 0; with a step of 1 that takes ten
      // calls. The frame bit must also be clear, so the wait can last longer than the timer.
      base->leaveTimer = std::fmax(0.0f, base->leaveTimer - slgFrameStep());
      if (base->leaveTimer <= 0.0f && (base->frame.flags & 0x4) == 0) base->leaveStep = 3;
      break;
    case 3: {
      TimeLeapParams p;
      effTimeLeapDefaultParams(&p);
      slgBaseTimeLeapFocus(base, &p.focusX, &p.focusY);
      p.mask = dbGetGlobalTexture(240);
      p.second = dbGetGlobalTexture(241);
      effTimeLeapStart(&p);
      QV_LOG_INFO("world base: time-leap departure");
      // With the timer at 0 the last step ends on the next call, leaving the effect running for
      // whatever comes after the base. stEnter is where a running effect is stopped.
      base->leaveTimer = 0.0f;
      base->leaveStep = 4;
      break;
    }
    default:
      base->leaveTimer = std::fmax(0.0f, base->leaveTimer - slgFrameStep());
      if (base->leaveTimer <= 0.0f) {
        base->state = nullptr;
        return base->exitCode;
      }
      break;
  }
  return 0;
}

}  // namespace

const char* slgBaseStateName(SlgState state) {
  for (const SlgStateName& s : kSlgStateNames)
    if (s.state == state) return s.name;
  return state == nullptr ? "finished" : "other";
}

// The box is not symmetrical: 50 units to each side, 80 above and 70 below, scaled to screen
// units. With scales of 1 and the cursor at (400, 300) it covers x from 350 to 450 and y from 220
// to 370, edges excluded.
bool slgBaseCursorBoxHolds(const SlgBaseSystem* base, float x, float y) {
  const float cx = base->cursor.screenX, cy = base->cursor.screenY;
  return x > cx - 50.0f * kSlgDisplayToScreenX && x < cx + 50.0f * kSlgDisplayToScreenX &&
         y > cy - 80.0f * kSlgDisplayToScreenY && y < cy + 70.0f * kSlgDisplayToScreenY;
}

// A cursor exactly in the middle of the screen gives (0, -32).
void slgBaseTimeLeapFocus(const SlgBaseSystem* base, float* x, float* y) {
  // The effect's centre is given from the middle of the screen: the cursor, 32 pixels higher.
  *x = base->cursor.screenX - kSlgScreenW * 0.5f;
  *y = base->cursor.screenY - kSlgScreenH * 0.5f - 32.0f;
}

bool slgBaseLeaveAllowed(const SlgBaseSystem* base) {
  return base->mode == kGameSceneAreaBase && dbGetSystemFlag(kSlgSystemFlagLeave) != 0;
}

// Clears the event mark and resumes the base before choosing the state. If a symbol has yet to
// appear, the way leads through stEnter, so callers must not assume that idle comes next.
void slgBaseBackToIdle(SlgBaseSystem* base) {
  base->flags &= ~kSlgBaseFromEvent;
  slgBaseResume(base);
  base->state = slgBaseFirstAppearing(base) != nullptr ? stEnter : slgBaseStateIdle;
}

// Rebuilds the whole guide on each call, creating it if it was closed. Mode 0 is for the appearing
// sequence, 2 and 3 for talks, anything else for the map. If no guide can be created, the base
// runs without one.
void slgBaseSetKeyGuide(SlgBaseSystem* base, int32_t mode) {
  if (base->keyGuide == nullptr) base->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  if (base->keyGuide == nullptr) return;
  ifKeyAssignClear(base->keyGuide);
  if (mode == 0) {
    ifKeyAssignSetHelp(base->keyGuide, 19);
  } else if (mode == 2 || mode == 3) {
    ifKeyAssignSetHelp(base->keyGuide, 2);
  } else {
    for (int32_t id : {0, 27, 22}) ifKeyAssignSetHelp(base->keyGuide, id);
    // Read at the moment of the call, so the guide must be set again whenever the cursor enters or
    // leaves list mode, as the idle state does.
    if ((base->cursor.flags & kSlgCursorList) != 0) {
      ifKeyAssignSetHelp(base->keyGuide, 12);
      ifKeyAssignSetHelp(base->keyGuide, 10);
    } else {
      ifKeyAssignSetHelp(base->keyGuide, 11);
      if (slgBaseLeaveAllowed(base)) ifKeyAssignSetHelp(base->keyGuide, 7);
    }
  }
}

void slgBaseCloseKeyGuide(SlgBaseSystem* base) {
  if (base->keyGuide != nullptr) wndClose(base->keyGuide);
  // Cleared so that the next slgBaseSetKeyGuide creates a new window instead of writing into the
  // closed one.
  base->keyGuide = nullptr;
}

// Makes sure that only one base is alive. This state repeats until the other base has gone.
int32_t slgBaseStateInit(SlgBaseSystem* base, PadState*) {
  SlgBaseSystem* world = slgWorldBase();
  SlgBaseSystem* area = slgAreaBase();
  // A base of the other kind that never finished loading is ended here. One that is ready is left
  // alone and has to end by itself.
  if (base->mode != kGameSceneWorldBase && world != nullptr && (world->flags & kSlgBaseReady) == 0) slgBaseEndWorld();
  if (base->mode != kGameSceneAreaBase && area != nullptr && (area->flags & kSlgBaseReady) == 0) {
    slgBaseEndArea();
    slgClearCurrentArea();
  }
  SlgBaseSystem* other = base->mode == kGameSceneWorldBase ? slgAreaBase() : slgWorldBase();
  // The pointer is fetched again after the calls above, because they may have removed the other
  // base.
  if (other != nullptr && other != base) return 0;
  resetCamera();
  base->query = SlgDecisionQuery{};
  base->state = stCheckEvent;
  return 0;
}

int32_t slgBaseStateLoad(SlgBaseSystem* base, PadState*) {
  slgMapViewRequest(base);
  slgMapFrameRequest(base);
  slgCloudsReset(base);
  if (base->mode == kGameSceneAreaBase) {
    const stArea* area = dbSearchArea(dbGetCurrentAreaId());
    if (area != nullptr) dbSetAreaMark8(area, true);
  }
  // The symbols must be built before they can be loaded; stWaitLoad then waits for them.
  slgBaseBuildSymbols(base);
  slgBaseLoadSymbols(base);
  // From here on the counter measures the waiting frames in stWaitLoad.
  base->eventTries = 0;
  for (int32_t i = 0; i < kSlgPlateCount; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "/TOWN/NAME/%03d.tid", i + 1);
    // Index 0 loads 001.tid, as the file numbers start at 1. A plate already held is kept, so a
    // second pass does not request it again.
    if (base->plates[i] == nullptr) base->plates[i] = gptLoad(1, path, nullptr, 2, false, false);
  }
  slgCursorRequest(base);
  slgTalkRequest(base);
  slgBasePlaceMusic(base);
  base->state = stWaitLoad;
  return 0;
}

// Inputs are taken in a fixed order: decide, cancel, menu, then movement. A press that is handled
// ends the frame early, so the cursor cannot move off the symbol in the frame that chose it.
int32_t slgBaseStateIdle(SlgBaseSystem* base, PadState* pad) {
  base->lastButton = 0;
  const bool listOpen = (base->table.listFlags & kSlgListOpen) != 0;
  const MouseState& mouse = mouseState();
  const bool clickDecide = pointerDecide(base);
  // When both buttons are clicked in one frame, a left click that decides wins over the right
  // click.
  const bool menuClick = !clickDecide && mouse.click[kMouseButtonRight] != 0;
  if (decidePressed(pad) || clickDecide) {
    base->lastButton = padDecideMask;
    const SlgSymbolEntry* e = slgBaseTargetedEntry(base);
    // With no target the press is still used up: the state stays idle and the cursor does not move
    // in this frame.
    if (e != nullptr) {
      copySelection(base, e);
      dbUnlockTrophy(kSlgTrophyFirstDecide);
      QV_LOG_INFO("world base: decided on \"%s\" (kind %d)%s", slgBaseSymbolName(&base->selected), base->selected.kind,
                  clickDecide ? " by a click" : "");
      base->state = stDecide;
    }
    return 0;
  }
  if (cancelPressed(pad)) {
    base->lastButton = padCancelMask;
    // Cancel asks about leaving only outside list mode and only where leaving is allowed.
    if ((base->cursor.flags & kSlgCursorList) == 0 && slgBaseLeaveAllowed(base)) {
      base->exitCode = kSlgExitWorld;
      base->state = stAskLeave;
    }
    // With the list open the frame goes on, so that slgBaseSymbolListRun below receives the pad
    // with this press.
    if (!listOpen) return 0;
  }
  if ((pad != nullptr && padGetTrigger(pad, kSlgMenuButton) != 0) || menuClick) {
    base->lastButton = kSlgMenuButton;
    base->state = stOpenMenu;
    return 0;
  }
  const float sx = pad != nullptr ? padGetAnalog(pad, 1, 0) : 0.0f;
  const float sy = pad != nullptr ? padGetAnalog(pad, 1, 1) : 0.0f;
  const bool listTrigger =
      pad != nullptr && (padGetHold(pad, 0x10 | 0x20 | 0x40 | 0x80) != 0 || padGetTrigger(pad, 0x8000) != 0);
  const bool wasList = (base->cursor.flags & kSlgCursorList) != 0;
  // The trigger is passed on only when list mode was off at the start of the frame; in list mode
  // those buttons belong to the list.
  const bool moved = slgCursorInput(base, sx, sy, listTrigger && !wasList);
  // Catches the frame in which the cursor input switched to list mode, so the guide shows the
  // list's keys. The test after slgBaseSymbolListRun does the same for the way back.
  if (!moved && !wasList && (base->cursor.flags & kSlgCursorList) != 0) slgBaseSetKeyGuide(base, 1);
  if ((base->cursor.flags & kSlgCursorList) != 0) {
    const SlgMapSymbol* before = base->table.current;
    const bool listMoved = slgBaseSymbolListRun(base, pad);
    if (!listMoved && (base->cursor.flags & kSlgCursorList) == 0) slgBaseSetKeyGuide(base, 1);
    // The cursor follows the list only when the current symbol changes, so it is not snapped again
    // on every frame.
    if (base->table.current != before && base->table.current != nullptr) {
      SlgSymbolEntry* e = slgBaseFindEntry(base, base->table.current);
      if (e != nullptr) slgCursorSnapTo(&base->cursor, e);
    }
  }
  slgBasePaneUpdate(base, pad);
  SlgSymbolEntry* under = slgBaseSymbolAtCursor(base);
  if ((base->cursor.flags & kSlgCursorList) == 0) {
    // Outside list mode the selection also remembers what was under the cursor in the last frame,
    // so the sound plays once on arrival. Over empty ground it is emptied, and returning to the
    // same symbol sounds again.
    if (under != nullptr && under->symbol != nullptr && !slgSymbolSame(*under->symbol, base->selected)) {
      slgSound(kSlgSoundOver);
      QV_LOG_INFO("world base: cursor on \"%s\"", slgBaseSymbolName(under->symbol));
    }
    copySelection(base, under);
  }
  return 0;
}
