// BattleInterfaceMainTask: owns the HUD block, broadcasts open, close and all-closed to its children
// by their names, runs the two-second refresh tick, and the rbUi glue the battle modules call.

#include <cstring>

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "game/battle/RbParts.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr float kBimRefreshFrames = 120.0f;

BattleHudWork* bimWork(PruvTask* task) { return static_cast<BattleHudWork*>(biTaskWork(task)); }
// The glue below looks the HUD up through here on each call instead of keeping a pointer, and has
// to cope with null while no interface is up.
BattleHudWork* bimHud() { return static_cast<BattleHudWork*>(rbMainGetHud()); }
PruvTask* bimFeverTime() {
  BattleHudWork* h = bimHud();
  return h != nullptr ? h->feverTimeTask : nullptr;
}
PruvTask* bimCommand() {
  BattleHudWork* h = bimHud();
  return h != nullptr ? h->commandTask : nullptr;
}

int32_t bimBaseProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) { return wndDefProc(win, msg, a, b); }

// Sends the base window back on each run, since a window made or raised in between could otherwise
// end up beneath it.
int bimBaseTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleHudWork* w = bimWork(task);
  if (w != nullptr && mode == kPruvTaskRun && w->commandBaseWindow != nullptr) wndSendToBack(w->commandBaseWindow);
  return 0;
}

void bimBannerStep(BattleHudWork* w, float frames) {
  // 0 means that no timed banner is up. The board is closed once, in the call that crosses 0: a
  // banner of 90 frames at a frame scale of 2 closes in the 45th call.
  if (w->bannerFrames <= 0.0f) return;
  w->bannerFrames -= frames;
  if (w->bannerFrames <= 0.0f) {
    w->bannerFrames = 0.0f;
    biSkillBoardClose(w->skillBoardTask);
  }
}

// Visits each child of the main task with its name.
template <typename Visit>
bool bimEachChild(PruvTask* task, Visit visit) {
  PruvTaskManager* m = gtfGetManager();
  if (m == nullptr || task == nullptr) return true;
  // The count is read once and the children are taken by index, so a visitor must not add or kill
  // children of this task.
  const int n = m->GetChildCount(task);
  for (int i = 0; i < n; ++i) {
    PruvTask* child = m->GetChild(task, i);
    if (child == nullptr) continue;
    const char* name = m->GetTaskName(child);
    // A visitor that returns false ends the walk and makes the result false. biMainAllClosed uses
    // this to stop at the first child still open; a missing manager or task gives true.
    if (name != nullptr && !visit(child, name)) return false;
  }
  return true;
}

// ---- The turn's interface seam ----

void bimShowCost(RpgUnit*, int32_t cost) {
  BattleHudWork* h = bimHud();
  if (h == nullptr) return;
  // The base gauge is shown first, so the cost can be seen even if biMainHudShow had hidden the
  // gauge.
  biApGaugeShowBase(h->apGaugeTask);
  biApGaugeSetAp(h->apGaugeTask, cost, false);
}

void bimBanner(const char* text, int32_t frames) {
  BattleHudWork* h = bimHud();
  if (h == nullptr) return;
  biSkillBoardSetText(h->skillBoardTask, text);
  // Lowered under the screen's top edge, where the bar's top would be cut off.
  biSkillBoardSetRaised(h->skillBoardTask, true);
  biSkillBoardOpen(h->skillBoardTask);
  // Starts the countdown anew, so a second banner replaces what was left of the first. The count
  // must be above 0 for bimBannerStep to close the board and for bimBannerShown to report it.
  h->bannerFrames = static_cast<float>(frames);
}

void bimBannerHide() {
  BattleHudWork* h = bimHud();
  // Acts only on a timed banner. A board opened by biMainOpenAll has no countdown and is left
  // alone.
  if (h == nullptr || h->bannerFrames <= 0.0f) return;
  h->bannerFrames = 0.0f;
  biSkillBoardClose(h->skillBoardTask);
}

bool bimBannerShown() {
  BattleHudWork* h = bimHud();
  return h != nullptr && h->bannerFrames > 0.0f;
}

void bimVirtualButton(uint32_t* pressed, uint32_t* held, uint32_t* released) {
  // Passes on the sets biMainReadMouse worked out in the HUD task's last run. Without a HUD no
  // button is down.
  const BattleHudWork* h = bimHud();
  *pressed = h != nullptr ? h->mousePressed : 0;
  *held = h != nullptr ? h->mouseHeld : 0;
  *released = h != nullptr ? h->mouseReleased : 0;
}

// A jump lights the move command with its push pop-up and greys the others until the actor lands.
void bimJumpCommandUi() {
  BattleHudWork* h = bimHud();
  if (h == nullptr) return;
  rbUiCommandHighlight(kRbButtonMove);
  rbUiPushSsa(true, kRbButtonMove, false);
  for (int32_t type : {kRbButtonCombo, kRbButtonSkill, kRbButtonItem, kRbButtonEnd}) rbUiCommandDisable(type);
  // Keeps biMainCommandFrame from setting the buttons back by the turn's own rules while the actor
  // is in the air.
  h->jumping = 1;
}

// The jump, fall and landing motions of the battle actors.
bool bimInTheAir(const RbCharaWork* a) {
  return a != nullptr && (a->actor.motion == 11 || a->actor.motion == 12 || a->actor.motion == 13);
}

bool bimPartCreate(BattleWork* w) { return biMainCreateHud(w); }
bool bimPartAllClosed() {
  BattleHudWork* h = bimHud();
  // No HUD counts as closed, so a caller waiting for the interface is not held up by one that was
  // never made.
  if (h == nullptr) return true;
  const bool closed = biMainAllClosed(*h->handleSlot);
  // This is asked repeatedly while the battle waits, so closedLogged keeps the log to one line per
  // HUD.
  if (closed && h->closedLogged == 0) {
    h->closedLogged = 1;
    QV_LOG_INFO("battle: interface closed");
  }
  return closed;
}
void bimPartCloseAll() {
  BattleHudWork* h = bimHud();
  if (h != nullptr) biMainCloseAll(*h->handleSlot);
}

}  // namespace

// The caller owns both the work and the slot, and both must outlive the task. The slot is filled
// only on success and emptied again by the destroy step of biMainTask, so whoever reads it sees
// null once the task is gone.
PruvTask* biMainCreate(PruvTask** handleSlot, PruvTask* parent, int32_t priority, BattleHudWork* work,
                       int32_t basePriority) {
  if (work == nullptr || handleSlot == nullptr) return nullptr;
  PruvTask* task = biTaskCreate(parent, "BattleInterfaceMainTask", priority, biMainTask, work);
  if (task == nullptr) return nullptr;
  *handleSlot = task;
  work->handleSlot = handleSlot;
  work->commandBaseTask = biTaskCreate(task, "BattleCommandBaseTask", basePriority, bimBaseTask, work);
  return task;
}

int32_t biMainKill(PruvTask* task) {
  biTaskKill(task);
  return 0;
}

int biMainTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleHudWork* w = bimWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "BattleCommandBase";
    desc.frameType = 0;
    desc.proc = bimBaseProc;
    desc.transProc = wndTransNone;
    w->commandBaseWindow = wndCreate(&desc);
    if (w->commandBaseWindow != nullptr) wndSetUserData(w->commandBaseWindow, w);
  } else if (mode == kPruvTaskDestroy) {
    // The base task goes before the window it sends back on each run. The pointers are cleared as
    // well, so a late reader finds null.
    biTaskKill(w->commandBaseTask);
    w->commandBaseTask = nullptr;
    if (w->commandBaseWindow != nullptr) wndDestroy(w->commandBaseWindow);
    w->commandBaseWindow = nullptr;
    // Emptying the owner's slot is what tells the rest of the battle that the interface no longer
    // exists.
    if (w->handleSlot != nullptr) *w->handleSlot = nullptr;
    w->handleSlot = nullptr;
  } else if (mode == kPruvTaskRun) {
    const float dt = biFrameScale();
    biMainRefreshTick(w, dt);
    bimBannerStep(w, dt);
    biMainReadMouse(w);
  }
  return 0;
}

// Returns true only in the call that refreshes. At a frame scale of 2 that is each 60th call.
bool biMainRefreshTick(BattleHudWork* work, float frames) {
  if (work == nullptr) return false;
  work->refreshTimer += frames;
  if (work->refreshTimer < kBimRefreshFrames) return false;
  // Goes back to 0 instead of subtracting the period, so the overshoot is dropped and one long
  // frame never causes two refreshes.
  work->refreshTimer = 0.0f;
  ++work->refreshCount;
  biEnemyStatusRequestRefresh(work->enemyStatusTask);
  // The party's unit status is not part of the HUD block and is reached through a hook, which may
  // not be set.
  if (const RpgFieldHooks& f = rpgFieldGetHooks(); f.unitStatusTask != nullptr) simpleUnitStatusRequestRefresh(f.unitStatusTask());
  return true;
}

// The strings must match the names the children's create functions give their tasks, or a child is
// silently passed over. The signals are closed by biMainCloseAll but not opened here:
// rbUiCommandOpen shows them along with the commands.
void biMainOpenAll(PruvTask* task) {
  bimEachChild(task, [](PruvTask* child, const char* name) {
    if (std::strcmp(name, "BattleActionOrderTask") == 0) biOrderOpen(child);
    if (std::strcmp(name, "BattleCommandSelectTask") == 0) biCommandOpen(child);
    if (std::strcmp(name, "VsBattleEnemyStatusTask") == 0) biEnemyStatusOpen(child);
    if (std::strcmp(name, "BattleSkillNameBoard") == 0) biSkillBoardOpen(child);
    return true;
  });
}

void biMainCloseAll(PruvTask* task) {
  bimEachChild(task, [](PruvTask* child, const char* name) {
    if (std::strcmp(name, "BattleActionOrderTask") == 0) biOrderClose(child);
    // Slot -1 names no command, so none is singled out as the chosen one while they close.
    if (std::strcmp(name, "BattleCommandSelectTask") == 0) biCommandClose(child, -1);
    if (std::strcmp(name, "VsBattleEnemyStatusTask") == 0) biEnemyStatusClose(child);
    if (std::strcmp(name, "BattleSkillNameBoard") == 0) biSkillBoardClose(child);
    if (std::strcmp(name, "BattleCommandSignalTask") == 0) biSignalHideAll(child);
    return true;
  });
}

bool biMainAllClosed(PruvTask* task) {
  // A null task is not closed here, while bimPartAllClosed answers true when there is no HUD at
  // all.
  if (task == nullptr) return false;
  // Only the five children that biMainCloseAll closes can hold this up. Any other name counts as
  // closed, so the gauge or the push pop-up never delays the end.
  return bimEachChild(task, [](PruvTask* child, const char* name) {
    if (std::strcmp(name, "BattleActionOrderTask") == 0) return biOrderIsClosed(child);
    if (std::strcmp(name, "BattleCommandSelectTask") == 0) return biCommandAllHidden(child);
    if (std::strcmp(name, "VsBattleEnemyStatusTask") == 0) return biEnemyStatusIsHidden(child);
    if (std::strcmp(name, "BattleSkillNameBoard") == 0) return biSkillBoardIsClosed(child);
    if (std::strcmp(name, "BattleCommandSignalTask") == 0) return biSignalIsAbsent(child, -1);
    return true;
  });
}

bool biMainCreateHud(BattleWork* battle) {
  if (battle == nullptr || battle->task == nullptr) return false;
  // The HUD block lives inside the battle's work, so it and the works of its children last as long
  // as the battle does.
  BattleHudWork* h = &battle->hud;
  *h = {};
  // The party mini status slides in again in its normal variant.
  rpgMiniStatusShow(false, true);
  rpgMiniStatusHideAndSetCompact(false);
  rpgMiniStatusShow(true, false);
  PruvTask* main = biMainCreate(&battle->subTasks[kRbTaskHud], battle->task, 0, h, -10);
  // Nothing else has been made at this point, so the wiped block keeps null for its child tasks.
  if (main == nullptr) {
    QV_LOG_WARN("battle: the interface cannot be made");
    return false;
  }
  h->orderTask = biOrderCreate(main, 0, &h->order, -5000, -10000);
  h->signalTask = biSignalCreate(main, 0, &h->signal, -4000);
  // The escape signal and the assign signal play the battle's own Escape and EXasine animations.
  biSignalSetAnimation(h->signalTask, 0, battle->animSets[0].player);
  biSignalSetAnimation(h->signalTask, 5, battle->animSets[1].player);
  h->commandTask = biCommandCreate(main, 0, &h->command, 0);
  // Commands and signals start hidden until biMainCommandFrame opens them. The call finds both
  // tasks through the HUD block, so it has to come after the two have been created and stored.
  rbUiCommandOpen(false, -1);
  h->enemyStatusTask = biEnemyStatusCreate(main, 1, &h->enemyStatus, -6000);
  h->apGaugeTask = biApGaugeCreate(main, &h->apGauge, 2000);
  h->skillBoardTask = biSkillBoardCreate(main, 1, &h->skillBoard, -1000);
  DbBattleParts* parts = dbGetBattlePartsBlock();
  // The pop-up gets the player straight from the shared parts block, or null when the block is
  // missing.
  h->pushSsaTask = biPushSsaCreate(main, &h->pushSsa, parts != nullptr ? parts->words[9].player : nullptr, 1000);
  // Under BattleMain, not the interface: fever keeps running while the battle stands still.
  h->feverTimeTask = biFeverTimeCreate(battle->task, &h->feverTime, 2100);
  h->feverFrameTask = biFeverFrameCreate(battle->task, &h->feverFrame, -6500);
  QV_LOG_INFO("battle: interface up");
  return true;
}

// ---- Glue ----

int32_t rbUiCommandSlotOfType(int32_t type) {
  switch (type) {
    case 1: return 0;
    case 2: case 6: return 1;
    case 0: case 7: return 2;
    case 3: case 8: return 3;
    case 4: return 4;
    default: return -1;
  }
}

void rbUiCommandOpen(bool open, int32_t selectedType) {
  PruvTask* t = bimCommand();
  if (open) {
    biCommandOpen(t);
  } else {
    // The type becomes a slot for the command that was chosen; a type of -1 stays -1, meaning
    // none. The signals below open and close together with the commands.
    biCommandClose(t, rbUiCommandSlotOfType(selectedType));
  }
  rbUiSignalsShow(open);
}

PruvTask* rbUiSignalTask() {
  BattleHudWork* h = bimHud();
  return h != nullptr ? h->signalTask : nullptr;
}

PruvTask* rbUiPushSsaTask() {
  BattleHudWork* h = bimHud();
  return h != nullptr ? h->pushSsaTask : nullptr;
}

void rbUiSignalSet(PruvTask* task, bool on, int32_t index) {
  const BattleSignalWork* w = static_cast<const BattleSignalWork*>(biTaskWork(task));
  if (w == nullptr || index < 0 || index >= kBiSignals) return;
  // The first signal never shows in a scenario battle.
  const bool flag = on && !(index == 0 && rpgCoreIsScenarioBattle());
  // The sound marks a signal that appears: it has a player but no window yet. Asking again for one
  // already up is silent. The test must come before biSignalSet, which changes that state.
  if (flag && w->windows[index] == nullptr && w->slots[index].player != nullptr) wndPlaySystemSound(7);
  biSignalSet(task, index, flag);
}

void rbUiSignalShow(bool on, int32_t index) { rbUiSignalSet(rbUiSignalTask(), on, index); }

void rbUiSignalsShow(bool on) {
  for (int32_t i = 0; i < kBiSignals; ++i) rbUiSignalShow(on, i);
}

void rbUiPushSsa(bool show, int32_t type, bool loop) {
  // Each kind of pop-up has a looped and a single bank: 0 and 1 for the ordinary commands, 2 and 3
  // for type 4. Type 4 without a loop gives bank 3. Types without a bank, such as 6, are ignored.
  int32_t bank = -1;
  if ((type >= 0 && type <= 3) || type == 7 || type == 8) bank = loop ? 0 : 1;
  if (type == 4) bank = loop ? 2 : 3;
  if (bank < 0) return;
  // Closing goes by bank, not by command, so it takes away the pop-up of any type that shares the
  // bank. `loop` must be the same as when it was shown.
  if (!show) {
    biPushSsaCloseBank(rbUiPushSsaTask(), bank);
    return;
  }
  float x = 0.0f, y = 0.0f, alpha = 0.0f;
  biCommandGetAnchor(bimCommand(), rbUiCommandSlotOfType(type), &x, &y, &alpha);
  // The pop-up is placed from the command's anchor: with the anchor at 10, 20, bank 3 puts it at
  // 107, 25 and bank 1 at 110, 25.
  biPushSsaPush(rbUiPushSsaTask(), x + (bank >= 2 ? 97.0f : 100.0f), y + 5.0f, bank, loop);
}

bool rbUiCommandIsShown() {
  PruvTask* t = bimCommand();
  // Without a command task nothing is shown.
  return t != nullptr && !biCommandAllHidden(t);
}

// Common start for the command sets. It closes what an earlier set left up, so slots the new set
// does not use stay empty, and it takes back any offset.
void rbUiCommandReset(PruvTask* task) {
  biCommandClose(task, -1);
  rbUiSignalsShow(false);
  biCommandSetOffset(task, 0.0f, 0.0f);
}

void rbUiCommandSetStandard() {
  PruvTask* t = bimCommand();
  if (t == nullptr) return;
  rbUiCommandReset(t);
  // Each row is a kind and a type, and the row number is the slot. The types must stand in the
  // order rbUiCommandSlotOfType expects, for example type 0 in row 2, or later calls by type would
  // reach the wrong button.
  static const int32_t kSet[kBiCommandSlots][2] = {{6, 1}, {5, 2}, {1, 0}, {2, 3}, {12, 4}};
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    biCommandSetCommand(t, i, kSet[i][0], kSet[i][1]);
    biCommandSetEnabled(t, i, true, false);
    biCommandShow(t, i, true);
  }
  for (int32_t i = 0; i < kBiCommandSlots; ++i) biCommandSetEnabled(t, i, true, false);
}

void rbUiCommandSetPair() {
  PruvTask* t = bimCommand();
  if (t == nullptr) return;
  rbUiCommandReset(t);
  // The two types land in slots 2 and 3; the reset has closed the other three.
  rbUiCommandShowType(t, 7, 1);
  rbUiCommandShowType(t, 8, 2);
}

// Unlike the other two sets this one does not reset first, so the remaining slots stay as they are
// and only slot 1 is taken over.
void rbUiCommandSetDirection() { rbUiCommandShowType(bimCommand(), 6, 17); }

void rbUiCommandShowType(PruvTask* task, int32_t type, int32_t kind) {
  const int32_t slot = rbUiCommandSlotOfType(type);
  if (task == nullptr || slot < 0) return;
  // The kind goes before the type here, the reverse of this function's own order. The slot gets
  // its command before it is shown.
  biCommandSetCommand(task, slot, kind, type);
  biCommandSetEnabled(task, slot, true, false);
  biCommandShow(task, slot, true);
}

void rbUiCommandSet(int32_t type, bool enabled, bool highlighted) {
  const int32_t slot = rbUiCommandSlotOfType(type);
  // A type without a slot is ignored, so callers may pass turn buttons that have no command
  // window.
  if (slot >= 0) biCommandSetEnabled(bimCommand(), slot, enabled, highlighted);
}
void rbUiCommandEnable(int32_t type) { rbUiCommandSet(type, true, false); }
void rbUiCommandDisable(int32_t type) { rbUiCommandSet(type, false, false); }
void rbUiCommandHighlight(int32_t type) { rbUiCommandSet(type, true, true); }
// Slot 1 holds type 2 in the standard set, but type 6 once rbUiCommandSetDirection has run, and
// this acts on whichever is there.
void rbUiSkillSetEnabled(bool enabled) { biCommandSetEnabled(bimCommand(), 1, enabled, false); }

bool rbUiCommandIsEnabled(int32_t type) {
  PruvTask* t = bimCommand();
  const int32_t slot = rbUiCommandSlotOfType(type);
  // Without a command task each type counts as enabled, so missing windows never block a command.
  // With one, state 3 means disabled and a type without a slot is disabled too.
  if (t == nullptr) return true;
  return slot >= 0 && biCommandGetState(t, slot) != 3;
}

bool rbUiSkillIsEnabled() {
  PruvTask* t = bimCommand();
  return t == nullptr || biCommandGetState(t, 1) != 3;
}

bool rbUiCommandIsHighlighted(int32_t type) {
  const int32_t slot = rbUiCommandSlotOfType(type);
  return slot >= 0 && (biCommandGetFlags(bimCommand(), slot) & kBiCmdHighlighted) != 0;
}

// Slot 4 is the place of type 4, the last command of the standard set. Both the charge of
// biMainCommandFrame and the held escape fill this one gauge, so only one of them can use it at a
// time.
void rbUiChargeGauge(bool on, float value) { biCommandSetCharge(bimCommand(), 4, on, value); }
void rbUiChargeAltIcon(bool on) { biCommandSetAltIcon(bimCommand(), 4, on); }
PruvTask* rbUiCommandTask() { return bimCommand(); }

static PruvTask* bimEnemyTask() {
  BattleHudWork* h = bimHud();
  return h != nullptr ? h->enemyStatusTask : nullptr;
}

void rbUiEnemyStatusShow(bool show) {
  if (show) {
    biEnemyStatusOpen(bimEnemyTask());
  } else {
    biEnemyStatusClose(bimEnemyTask());
  }
}

void rbUiEnemyMark(RbCharaWork* actor, bool on, bool nameOn) {
  // Plates are found by the actor's unit, since the enemy status knows units and not battle
  // actors.
  if (actor != nullptr) biEnemySetMarkByUnit(bimEnemyTask(), actor->actor.unit, on, nameOn);
}

void rbUiEnemyMarkAll(bool on, bool nameOn) {
  // Indexes run without gaps from 0 and the first null ends the loop, so no count is needed.
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbUiEnemyMark(a, on, nameOn);
}

void rbUiEnemyFocus(RbCharaWork* actor, bool on) {
  if (actor != nullptr) biEnemySetFocusByUnit(bimEnemyTask(), actor->actor.unit, on);
}

void rbUiEnemyFocusAll(bool on) {
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbUiEnemyFocus(a, on);
}

// Marks and focus are separate states on a plate, so clearing one leaves the other.
void rbUiEnemyMarksClear() {
  rbUiEnemyMarkAll(false, false);
  rbUiEnemyFocusAll(false);
}

int32_t rbUiEnemyPlateOfActor(RbCharaWork* actor) {
  return actor != nullptr ? biEnemyFindPlate(bimEnemyTask(), actor->actor.unit) : -1;
}

RbCharaWork* rbUiEnemyActorOfPlate(int32_t index) {
  RpgUnit* u = biEnemyPlateUnit(bimEnemyTask(), index);
  // The way back from rbUiEnemyPlateOfActor. A plate without a unit gives null, so a loop over
  // rbUiEnemyPlateCount has to test each result.
  return u != nullptr ? rbCharaFindByUnit(u) : nullptr;
}

int32_t rbUiEnemyPlateCount() { return kBiPlates; }

// Each table is read, changed and set again, so entries filled in by others survive. The tables
// are local copies and nothing takes effect before the set call. The functions look the HUD up
// when they are called, so this can run before there is a battle.
void battleHudRegister() {
  BattleParts parts = rbMainGetParts();
  parts.hudCreate = bimPartCreate;
  parts.hudAllClosed = bimPartAllClosed;
  parts.hudCloseAll = bimPartCloseAll;
  parts.menuClose = rbUiMenuClose;
  parts.hudShow = biMainHudShow;
  parts.hudIsShown = biMainHudIsShown;
  // Skips the end sequence: the fever state, frame and aura go in the same call.
  parts.feverEndNow = [] { biFeverEnd(bimFeverTime(), false); };
  parts.jumpCommandUi = bimJumpCommandUi;
  // The battle ends once the party's mini status, slid away by the end, has closed its windows.
  parts.miniStatusIdle = rpgMiniStatusIsIdle;
  rbMainSetParts(parts);
  // A paid skill or a chosen defend shows the member's new cost on the gauge.
  RpgActionOrderHooks order = rpgActionOrderGetHooks();
  // The same function also serves as ui.showCost, so an action order and a turn choice show their
  // cost alike.
  order.showActionCost = bimShowCost;
  rpgActionOrderSetHooks(order);
  RbTurnUi ui = rbTurnGetUi();
  ui.showCost = bimShowCost;
  ui.banner = bimBanner;
  ui.bannerShown = bimBannerShown;
  ui.bannerHide = bimBannerHide;
  ui.virtualButton = bimVirtualButton;
  ui.commandFrame = biMainCommandFrame;
  // A held end turn's escape fills the end-turn window's charge gauge.
  ui.showEscapeGauge = [](float share) { rbUiChargeGauge(true, share); };
  ui.listStep = biMenuListStep;
  ui.listOpen = biMenuListOpen;
  ui.apGaugeRebuild = [] {
    if (BattleHudWork* h = bimHud()) {
      // The reset comes first, and the fever part is then brought in line with the current state.
      biApGaugeReset(h->apGaugeTask);
      biApGaugeSyncFever(h->apGaugeTask);
    }
  };
  ui.feverStart = [] { biFeverStart(bimFeverTime()); };
  ui.feverEnd = [](bool animated) { biFeverEnd(bimFeverTime(), animated); };
  ui.feverBusy = [] { return biFeverIsBusy(bimFeverTime()); };
  // Under BattleMain, not the interface, which the cut-in stops with the other sub-tasks.
  ui.assistCreate = [](int32_t count, const int32_t* ids) -> PruvTask* {
    BattleWork* battle = rbMainGetWork();
    // Gives null when no battle is running.
    return battle != nullptr ? biAssistCreate(battle->task, count, ids, 2000) : nullptr;
  };
  ui.assistBusy = [](PruvTask* task) { return biAssistIsBusy(task); };
  ui.assistKill = [](PruvTask* task) { biAssistKill(task); };
  ui.markPlate = [](RpgUnit* unit, bool marked, bool nameShown) {
    biEnemySetMarkByUnit(bimEnemyTask(), unit, marked, nameShown);
  };
  ui.markInTurn = [](RpgUnit* unit, bool on) { biEnemySetThirdMarkByUnit(bimEnemyTask(), unit, on); };
  ui.markPanel = [](int32_t slot, bool on) {
    if (const RpgFieldHooks& f = rpgFieldGetHooks(); f.unitStatusTask != nullptr)
      simpleUnitStatusSetMarkA(f.unitStatusTask(), slot, on);
  };
  ui.markGathered = [](int32_t slot, bool on) {
    if (const RpgFieldHooks& f = rpgFieldGetHooks(); f.unitStatusTask != nullptr)
      simpleUnitStatusSetMarkB(f.unitStatusTask(), slot, on);
  };
  ui.flashPanel = [](int32_t slot) {
    if (const RpgFieldHooks& f = rpgFieldGetHooks(); f.unitStatusTask != nullptr)
      simpleUnitStatusShake(f.unitStatusTask(), slot);
  };
  ui.markOrder = [](RpgUnit* unit, bool on) {
    BattleHudWork* h = bimHud();
    // The order list is marked by position, so the unit is looked up at each call; a position kept
    // from earlier would be wrong once the order has moved.
    if (h != nullptr) biOrderSetHighlight(h->orderTask, biOrderFindUnit(h->orderTask, unit), on);
  };
  rbTurnSetUi(ui);
  simpleUnitStatusRegisterHooks();
  // The interface's animation parts load with the shared game data, through the battle part loaders.
  DbBattlePartHooks loaders;
  // What rbLoadParts returns depends on the kind, and the cast holds only for textures. Other
  // kinds give null instead of a record of the wrong type.
  loaders.loadTexture = [](int32_t kind, int32_t index) {
    return rbPartLoaderOf(kind) == kRbPartTexture ? static_cast<TextureRecord*>(rbLoadParts(kind, index)) : nullptr;
  };
  loaders.loadAnim = rbLoadAnim;
  dbSetBattlePartHooks(loaders);
}

void biMainReadMouse(BattleHudWork* work) {
  if (work == nullptr) return;
  const int32_t bits = biCommandMouse(work->commandTask);
  // A result of 0 or below, so also a negative one, means no button.
  const uint32_t now = bits > 0 ? static_cast<uint32_t>(bits) : 0u;
  // Both edges compare with the last run's buttons, so mouseHeld must be updated last. With 1 held
  // before and 3 now, pressed is 2 and released is 0; in the next run with 3 again, both are 0. An
  // edge thus lasts exactly one run.
  work->mousePressed = now & ~work->mouseHeld;
  work->mouseReleased = work->mouseHeld & ~now;
  work->mouseHeld = now;
}

// The result says only whether there is an interface. An element without a case changes nothing
// and still gives true.
bool biMainHudShow(int32_t element, bool on) {
  BattleHudWork* h = bimHud();
  if (h == nullptr || h->handleSlot == nullptr) return false;
  switch (element) {
    case 0: rpgMiniStatusShow(on, false); break;
    case 1: rbUiEnemyStatusShow(on); break;
    case 2:
      if (on) {
        biOrderOpen(h->orderTask);
      } else {
        biOrderClose(h->orderTask);
      }
      break;
    case 4:
      // The banner can only be hidden this way. Showing one needs a text and a time, which
      // bimBanner supplies.
      if (!on && h->bannerFrames > 0.0f) {
        h->bannerFrames = 0.0f;
        biSkillBoardClose(h->skillBoardTask);
      }
      break;
    case 5:
      // Hit counts and damage totals come up through the battle itself, so turning them on does
      // nothing here.
      if (!on) {
        rbHitClear();
        rbTotalDamageClear();
      }
      break;
    case 6: rbUiCommandOpen(on, -1); break;
    case 10:
      if (on) {
        biApGaugeShowBase(h->apGaugeTask);
      } else {
        biApGaugeHideBase(h->apGaugeTask);
      }
      break;
    case 11:
      if (on) {
        biApGaugeShowFever(h->apGaugeTask);
      } else {
        biApGaugeHideFever(h->apGaugeTask);
      }
      break;
    // Fades over twelve sixtieths and has no effect while no fever frame is shown.
    case 12: biFeverFrameSetAlpha(h->feverFrameTask, on ? 1.0f : 0.0f, false); break;
    default: break;
  }
  return true;
}

bool biMainHudIsShown(int32_t element) {
  BattleHudWork* h = bimHud();
  if (h == nullptr || h->handleSlot == nullptr) return false;
  switch (element) {
    case 0: {
      const BattleParts& parts = rbMainGetParts();
      // A mini status that is idle has closed its windows, so shown means not idle. A missing hook
      // counts as not shown.
      return !(parts.miniStatusIdle == nullptr || parts.miniStatusIdle());
    }
    case 1: return !biEnemyStatusIsHidden(h->enemyStatusTask);
    case 2: return !biOrderIsClosed(h->orderTask);
    case 4: return h->bannerFrames > 0.0f;
    case 6: return rbUiCommandIsShown();
    // Goes by where the fade is heading: the gauge counts as shown from the first frame of its
    // fade in and as hidden from the first frame of its fade out.
    case 10: return h->apGauge.window != nullptr && biFadeHeadsFor(h->apGauge.baseFade, 1.0f);
    case 11: return h->apGauge.window != nullptr && biFadeHeadsFor(h->apGauge.feverFade, 1.0f);
    // Elements that biMainHudShow can switch but that have no case here, such as 5 and 12, report
    // false.
    default: return false;
  }
}

// Keeps the command windows in step with the turn. commandsUp holds what is up: 0 for nothing, 1
// for the standard set and 2 for the decide and cancel pair. Windows are rebuilt only when that
// changes, while the enabled states and the gauge are set on each call.
void biMainCommandFrame(const RbTurnWork* turn) {
  BattleHudWork* h = bimHud();
  if (h == nullptr || turn == nullptr) return;
  const int32_t s = turn->inputState;
  const bool commanding = turn->phase == kRbPhaseCommand && (s == 1 || (s >= 13 && s <= 16));
  // Confirming a list entry's targets offers decide and cancel; while the list itself is up the
  // commands stand aside for its detail panel (the pad and a right click still decide and cancel).
  if (turn->phase == kRbPhaseCommand && s == 9) {
    if (h->commandsUp != 2) {
      rbUiCommandSetPair();
      rbUiCommandOpen(true, -1);
      h->commandsUp = 2;
    }
    // Decide needs a target, unless the entry takes none, and its own bit in turn->disabled must
    // be clear as well.
    const bool ready = turn->targets.count > 0 || turn->noTarget != 0;
    rbUiCommandSet(kRbButtonDecide, ready && (turn->disabled & (1u << kRbButtonDecide)) == 0, false);
    return;
  }
  if (!commanding) {
    if (h->commandsUp != 0) {
      // A list keeps its command lit a little longer while the others fade.
      const bool list = s >= 6 && s <= 9;
      // The chosen type is 1 for a skill and 2 otherwise, which rbUiCommandSlotOfType turns into
      // slot 0 or 1.
      rbUiCommandOpen(false, list ? (turn->commandKind == kRbCmdSkill ? 1 : 2) : -1);
      rbUiChargeGauge(false, 0.0f);
      h->commandsUp = 0;
    }
    return;
  }
  // Also taken when coming back from the pair, whose types sit in slots 2 and 3 and have to be
  // replaced. The gauge and the enemy plates are opened along with the commands.
  if (h->commandsUp != 1) {
    rbUiCommandSetStandard();
    rbUiCommandOpen(true, -1);
    biMainHudShow(10, true);
    biMainHudShow(11, true);
    biMainHudShow(1, true);
    h->commandsUp = 1;
  }
  // A jump's look stays until the actor is down again.
  if (h->jumping != 0 && bimInTheAir(rbTurnGetActor())) return;
  // From the landing on, the loop below sets each button by the turn again, which undoes the
  // greying done by bimJumpCommandUi. No separate restore is needed.
  h->jumping = 0;
  // The turn's command buttons are the command types of the standard set.
  for (int32_t type = kRbButtonCombo; type <= kRbButtonEnd; ++type)
    rbUiCommandSet(type, (turn->disabled & (1u << type)) == 0, (s == 15 || s == 16) && type == kRbButtonEnd);
  RpgUnit* u = rbTurnGetActorUnit();
  if (s == 14 && u != nullptr) {
    // The charge is measured against what the cost leaves of 1000. With a cost of 400 and a
    // turnWord of 300 the gauge shows 300 / 600, so 0.5. With nothing left it shows full, which
    // also avoids a division by 0.
    const int32_t room = 1000 - u->actionCost;
    rbUiChargeGauge(true, room > 0 ? static_cast<float>(u->turnWord) / static_cast<float>(room) : 1.0f);
  } else if (s != 16) {
    // The escape hold keeps the gauge the input fills.
    rbUiChargeGauge(false, 0.0f);
  }
}
