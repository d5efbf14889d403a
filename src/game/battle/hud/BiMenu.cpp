// The battle's item and status menu: the carried-item list or the member's battle skill screen over a
// dimming veil, opened from a party member's command input and read one frame at a time.

#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbTurn.h"
#include "game/battle/hud/BattleHud.h"
#include "game/rpg/RpgField.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiMenuStatusMain.h"
#include "ui/common/UiScreenFade.h"
#include "ui/pass/UiMouse.h"

namespace {

// Runs one menu window at a time on the battle's shared menu work: kind 0 shows the item list,
// kinds 1 and 2 the status screen, with a veil made before the window. biMenuListStep drives it:
// it opens the window when none is up, reads one frame of input, fetches the choice and closes.
// The getters read the live window, so a choice has to be fetched before the close. The cursor
// state stays in the work between openings.
RbUiMenuWork* bimnWork() { return static_cast<RbUiMenuWork*>(rbMainGetGlueWork()); }

}  // namespace

RbUiMenuWork* rbUiMenuWork() { return bimnWork(); }

bool rbUiMenuOpen(int32_t kind, bool fresh) {
  RbUiMenuWork* m = bimnWork();
  RbCharaWork* actor = rbTurnGetActor();
  const stChara* record = actor != nullptr ? rbCharaGetRecord(actor) : nullptr;
  if (m == nullptr || m->window != nullptr || record == nullptr || kind < 0 || kind > 2) return false;
  const int32_t previous = m->kind;
  m->kind = kind;
  // The list comes back where it was only for the same kind asked again without the fresh flag.
  WndListState* keep = previous == kind && !fresh ? &m->selection : nullptr;
  // The item list is handed this state on every opening, while the status screen gets null for a
  // new start, so the old cursor is wiped here for both.
  if (keep == nullptr) m->selection = WndListState{};
  m->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  if (kind == 0) {
    m->window = uiItemListWindowCreateBattle(&m->selection, 311.0f, 126.0f, 0.0f, -70.0f);
  } else {
    m->window = uiMenuStatusMainCreate(record, keep);
  }
  // biMenuListStep gives up on a failed open without calling rbUiMenuClose, so the veil has to be
  // taken down here.
  if (m->window == nullptr) {
    m->fade = uiScreenFadeWindowClose(m->fade);
    return false;
  }
  if (const RpgFieldHooks& f = rpgFieldGetHooks(); f.unitStatusTask != nullptr) simpleUnitStatusToFront(f.unitStatusTask());
  return true;
}

// Returns 0 to carry on, 1 for a decision, and 2 for a cancel or when there is no window or pad.
int32_t rbUiMenuInput() {
  RbUiMenuWork* m = bimnWork();
  PadState* pad = rbMainGetPad();
  if (m == nullptr || m->window == nullptr || pad == nullptr) return 2;
  if (m->kind == 0 && !uiItemListWindowIsReady(m->window)) return 0;
  WndObject* list = m->kind == 0 ? uiItemListWindowGetList(m->window) : uiMenuStatusMainGetList(m->window);
  // Decide is tested before cancel, so both pressed in one frame count as a decision. The cursor
  // moves only in a frame with neither.
  if ((list != nullptr && uiMouseClickedCursorRow(list)) || padGetTrigger(pad, padDecideMask) != 0) return 1;
  if (padGetTrigger(pad, padCancelMask) != 0) return 2;
  if (m->kind == 0) {
    uiItemListWindowInput(m->window, nullptr, 1);
  } else {
    uiMenuStatusMainInput(m->window);
  }
  return 0;
}

void rbUiMenuClose() {
  RbUiMenuWork* m = bimnWork();
  if (m == nullptr) return;
  m->fade = m->fade != nullptr ? uiScreenFadeWindowClose(m->fade) : nullptr;
  if (m->window == nullptr) return;
  // The kind picks the matching close call, so it must not change while a window is up.
  m->window = m->kind == 0 ? uiItemListWindowClose(m->window) : uiMenuStatusMainClose(m->window);
}

const stItem* rbUiMenuGetItem() {
  RbUiMenuWork* m = bimnWork();
  if (m == nullptr || m->window == nullptr || m->kind != 0) return nullptr;
  return uiItemListWindowGetValidItem(m->window, &m->selection);
}

const stSkill* rbUiMenuGetEntry() {
  RbUiMenuWork* m = bimnWork();
  if (m == nullptr || m->window == nullptr || m->kind == 0) return nullptr;
  return uiMenuStatusMainGetEntry(m->window, &m->selection);
}

int32_t biMenuKindOf(int32_t commandKind) {
  return commandKind == kRbCmdItem ? 0 : commandKind == kRbCmdSecondList ? 2 : 1;
}

bool biMenuListOpen(int32_t kind, bool fresh) { return rbUiMenuOpen(biMenuKindOf(kind), fresh); }

// Returns 0 while the menu is up, 1 after a decision and -1 after a cancel or a failed open. On 1
// both outputs are written, and the getter of the other kind gives null; on -1 they keep their old
// values.
int32_t biMenuListStep(int32_t kind, RbCharaWork*, const stSkill** skill, const stItem** item) {
  RbUiMenuWork* m = bimnWork();
  if (m == nullptr) return -1;
  if (m->window == nullptr && !rbUiMenuOpen(biMenuKindOf(kind), false)) return -1;
  const int32_t r = rbUiMenuInput();
  if (r == 0) return 0;
  if (r == 1) {
    if (skill != nullptr) *skill = rbUiMenuGetEntry();
    if (item != nullptr) *item = rbUiMenuGetItem();
  }
  rbUiMenuClose();
  return r == 1 ? 1 : -1;
}
