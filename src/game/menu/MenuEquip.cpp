/*
 * Runs the equipment screen as a small state machine on one data block. Input reaches
 * menuEquipFrameProc, which calls meRun; that builds the windows on the first pass, then runs
 * either the top level with its tabs or the current procedure, one step per call. Procedures share
 * the block: they hand over by setting procedure and step, and the roll names the unit they work
 * on. Previews are made on a copy of the unit, and the unit itself changes only through the
 * functions at the end, which also settle inventory, purchase and class change. Closing the window
 * releases whatever is still open.
 */
#include "game/menu/MenuEquip.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "game/menu/EquipUnit.h"
#include "game/menu/MenuBond.h"
#include "game/menu/MenuEquipLists.h"
#include "database/core/DbCore.h"
#include "database/state/DbGrowth.h"
#include "ui/pass/UiMouse.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiBigChara.h"
#include "ui/common/UiCharaSelectRoll.h"
#include "ui/common/UiEquipList.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiMenuStatusMain.h"
#include "ui/common/UiMenuVoice.h"
#include "ui/common/UiScreenFade.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// These four tables are indexed by the screen's mode; menuEquipOpen turns away modes outside 0..3,
// so no lookup checks again.
constexpr int32_t kMeTitle[4] = {2, 28, 25, 29};
constexpr int32_t kMeFrameMode[4] = {1, 1, 3, 1};
constexpr float kMePaneX[4] = {0.0f, 0.0f, -20.0f, 0.0f};
constexpr float kMePaneY[4] = {0.0f, -41.0f, -41.0f, -41.0f};
constexpr float kMeAuto = -9999.0f;
constexpr int32_t kMeQuestionSize = 512;
constexpr int32_t kMeEquipSlots = 11;
constexpr int32_t kMeEquipVoiceEvent = 8;
constexpr uint32_t kMeBondButton = 0x1000;
constexpr int32_t kMeClassVoiceEvent = 14;
constexpr int32_t kMeClassTrophy = 27;

MenuEquipData* meData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuEquipData*>(wndGetUserData(win)) : nullptr;
}

void meSound(int32_t id) { wndPlaySystemSound(id); }
void meCue(int32_t cue) { mmSePlaySimple(1, cue, 0, 0, 0); }
bool meTrigger(uint32_t mask) { return padGetTrigger(padGet(0), mask) != 0; }

// Each procedure does one frame's work. Zero keeps it running; nonzero makes meRun clear the
// pointer, which leads back to the top level or, in state 2, closes the screen. A procedure that
// hands over to another sets procedure and step itself and must therefore return 0.
int32_t meProcSlots(MenuEquipData* d);
int32_t meProcItems(MenuEquipData* d);
int32_t meProcBond(MenuEquipData* d);
int32_t meProcSkills(MenuEquipData* d);
int32_t meProcCandidates(MenuEquipData* d);
int32_t meProcClass(MenuEquipData* d);
int32_t meProcClassSkills(MenuEquipData* d);

// The roll is the only place that knows the current unit, so callers ask again after roll input
// instead of keeping an old pointer.
stChara* meUnit(const MenuEquipData* d) { return uiCharaSelectRollMemberAtOffset(d->roll, 0); }

// The key guide is rebuilt only when its set changes, so that its plates do not restart every frame.
void meGuide(MenuEquipData* d, std::initializer_list<int32_t> ids) {
  // Packs the ids as base-64 digits, each plus 1 so that id 0 still counts: {5} gives 6 and {0, 5}
  // gives 1 * 64 + 6 = 70. Order matters too. Five ids up to 62 fit into 32 bits; a sixth could
  // overflow.
  int32_t key = 0;
  for (int32_t id : ids) key = key * 64 + id + 1;
  if (key == d->guideState) return;
  d->guideState = key;
  WndObject* bar = d->frameSet.keyGuide;
  ifKeyAssignClear(bar);
  for (int32_t id : ids) ifKeyAssignSetHelp(bar, id);
}

void meShowUnit(MenuEquipData* d) {
  const stChara* unit = meUnit(d);
  menuStatusPaneSetChara(d->pane, unit, dbCharaGetSkillSet(unit));
  // Class mode has no preview unit, since meBuild does not create one there.
  if (d->mode != kMenuEquipClass) equipUnitSetChara(equipUnitGet(), unit);
}

// Only mode 0 has tabs. The other modes have a fixed answer, so meOpenList can serve all of them.
int32_t meTab(const MenuEquipData* d) {
  if (d->mode == kMenuEquipClass) return kMenuEquipTabClass;
  if (d->mode != kMenuEquipMain) return kMenuEquipTabEquip;
  return menuEquipTabGetCurrent(d->tabs);
}

void meRefreshDetail(MenuEquipData* d, const stSkill* skill, const stAbility* ability) {
  if (d->detail != nullptr) menuEquipDetailSet(d->detail, meUnit(d), skill, ability);
}

void meChangeUnit(MenuEquipData* d) {
  const stChara* unit = meUnit(d);
  uiEquipListWindowSetChara(d->equipList, unit, equipUnitGet());
  menuEquipSkillListSetChara(d->skillList, unit);
  menuEquipClassListSetChara(d->classList, unit, dbCharaGetClassId(unit));
  if (d->skillList != nullptr) {
    // Read after the skill list has taken the new unit, so the detail shows that unit's skill and
    // not the previous one's.
    meRefreshDetail(d, menuEquipSkillListGetSkill(d->skillList), menuEquipSkillListGetAbility(d->skillList));
  }
  uiBigCharaWindowSetChara(d->bigChara, unit);
  meShowUnit(d);
}

// The results must be stored back: meOpenList creates a list only when its pointer is null.
void meCloseLists(MenuEquipData* d) {
  d->equipList = uiEquipListWindowClose(d->equipList);
  d->skillList = menuEquipSkillListClose(d->skillList);
  d->classList = menuEquipClassListClose(d->classList);
  d->classSkills = menuEquipSkillListClose(d->classSkills);
  d->candidates = menuEquipCandidateClose(d->candidates);
}

// Opens the list that belongs to the current tab unless it is already there. The skill list gets
// the remembered row and the equipment list the saved scroll state, so both can come back where
// the player left them.
void meOpenList(MenuEquipData* d) {
  const int32_t tab = meTab(d);
  if (tab == kMenuEquipTabSkill) {
    if (d->skillList == nullptr) d->skillList = menuEquipSkillListCreate(meUnit(d), d->skillRow);
    return;
  }
  if (tab == kMenuEquipTabClass) {
    const stChara* unit = meUnit(d);
    if (d->classList == nullptr) d->classList = menuEquipClassListCreate(unit, dbCharaGetClassId(unit));
    return;
  }
  if (d->equipList != nullptr) return;
  d->equipList = uiEquipListWindowCreate(meUnit(d), equipUnitGet(), d->mode == kMenuEquipShopBuy ? 310.0f : 330.0f,
                                         83.0f, 325.0f, 232.0f, 5, &d->listState);
}

// The pane compares the unit with a copy wearing the highlighted item; null clears the comparison.
void mePreviewItem(MenuEquipData* d, const stItem* item, bool showCopy) {
  const stChara* unit = meUnit(d);
  const uint8_t* set = dbCharaGetSkillSet(unit);
  if (unit == nullptr || set == nullptr) return;
  // The item is tried on a copy of both the record and its skill set, so browsing never alters the
  // real unit. An empty item leaves the copy as it was, and the comparison then shows no
  // difference.
  std::memcpy(&d->compare, unit, sizeof(d->compare));
  std::memcpy(d->compareSet, set, sizeof(d->compareSet));
  // The copy's own skill set takes the item's effects; the unit's stays as it is.
  if (!dbItemIsEmpty(item) && d->slot >= 0) dbCharaEquipItem(&d->compare, d->slot, item, d->compareSet);
  d->comparing = 1;
  menuStatusPaneSetCompare(d->pane, &d->compare, d->compareSet);
  // meProcItems calls this on each frame with showCopy false and passes true only on entry and
  // after list input, so the preview model is not set again without need.
  if (showCopy && d->mode != kMenuEquipClass) equipUnitSetChara(equipUnitGet(), &d->compare);
}

// The pane compares the unit with a copy of it in the highlighted class.
void mePreviewClass(MenuEquipData* d) {
  const stChara* unit = meUnit(d);
  const uint8_t* set = dbCharaGetSkillSet(unit);
  if (unit == nullptr) return;
  std::memcpy(&d->compare, unit, sizeof(d->compare));
  if (set != nullptr) std::memcpy(d->compareSet, set, sizeof(d->compareSet));
  const int32_t classId = menuEquipClassListGetClass(d->classList);
  // No class, or the one the unit already has, leaves the copy unchanged. The pane then compares
  // equal values.
  if (classId != 0 && classId != dbCharaGetClassId(unit)) {
    dbCharaChangeClass(&d->compare, set != nullptr ? d->compareSet : nullptr, classId);
  }
  d->comparing = 1;
  menuStatusPaneSetCompare(d->pane, &d->compare, set != nullptr ? d->compareSet : nullptr);
  if (d->mode != kMenuEquipClass) equipUnitSetChara(equipUnitGet(), &d->compare);
}

// Can run twice, once when meRun finishes and again from the closing message, so each pointer is
// overwritten as its window closes. Only the own... members are closed: frames lent by the caller
// in frameSet are left to the caller.
void meCloseAll(MenuEquipData* d) {
  d->tabs = menuEquipTabClose(d->tabs);
  meCloseLists(d);
  d->detail = menuEquipDetailClose(d->detail);
  // previewMade guards the shared preview, so a second pass does not destroy it again.
  if (d->mode != kMenuEquipClass && d->previewMade != 0) {
    equipUnitDestroy();
    d->previewMade = 0;
  }
  d->ownKeyGuide = d->ownKeyGuide != nullptr ? wndClose(d->ownKeyGuide) : nullptr;
  d->roll = uiCharaSelectRollClose(d->roll);
  d->ownExplanation = uiUnderExpClose(d->ownExplanation);
  d->ownFrame = uiMenuFrameClose(d->ownFrame);
  d->pane = menuStatusPaneClose(d->pane);
  d->bigChara = uiBigCharaWindowClose(d->bigChara);
  if (d->photo != nullptr) d->photo = wndClose(d->photo);
  d->equipList = uiEquipListWindowClose(d->equipList);
  d->itemList = uiItemListWindowClose(d->itemList);
  d->dialog = uiAnswerCheckWindowClose(d->dialog);
  d->fade = uiScreenFadeWindowClose(d->fade);
  d->affinity = BondMainWindowClose(d->affinity);
}

void meBuild(MenuEquipData* d) {
  padSetMode(padGet(0), 0);
  // The roll comes first because meUnit asks it, and the preview, the picture, the pane and the
  // lists below all start from that unit.
  d->roll = uiCharaSelectRollCreate(43.0f, -39.0f, d->mode == kMenuEquipShopBuy ? 3u : 0u, d->charaId, nullptr);
  if (d->roll != nullptr) wndPlaceAfter(d->roll, d->frame);
  // Modes with the large picture start with it fully visible, which keeps the preview hidden. The
  // shop modes start at 0 and show the preview at once.
  const bool big = d->mode == kMenuEquipMain || d->mode == kMenuEquipClass;
  d->bigFadeIn = big ? 1 : 0;
  d->bigFade = big ? 1.0f : 0.0f;
  if (d->mode != kMenuEquipClass) {
    d->previewMade = equipUnitCreate() ? 1 : 0;
    equipUnitSetChara(equipUnitGet(), meUnit(d));
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "MenuEquipPhotoWindow";
    desc.frameType = 0;
    desc.w = 960.0f;
    desc.h = 544.0f;
    desc.proc = menuEquipPhotoProc;
    desc.transProc = wndTransNone;
    d->photo = wndCreate(&desc);
    if (d->photo != nullptr) {
      wndSetUserData(d->photo, d);
      wndPlaceAfter(d->photo, d->frame);
    }
    equipUnitSetChara(equipUnitGet(), meUnit(d));
  }
  if (big) {
    d->bigChara = uiBigCharaWindowCreate(meUnit(d), 45.0f, 1.0f, nullptr);
    if (d->bigChara != nullptr) wndPlaceAfter(d->bigChara, d->frame);
  }
  d->pane = menuStatusPaneCreate(meUnit(d), dbCharaGetSkillSet(meUnit(d)), kMePaneX[d->mode], kMePaneY[d->mode], 0);
  // A frame the caller did not lend is made here and noted twice: in frameSet for use and in
  // ownFrame for closing. The explanation and the key guide follow the same rule, so later code
  // needs only frameSet.
  if (d->frameSet.frame == nullptr) d->frameSet.frame = d->ownFrame = uiMenuFrameCreate(kMeTitle[d->mode], kMeFrameMode[d->mode]);
  uiMenuFrameSetTitle(d->frameSet.frame, kMeTitle[d->mode], false);
  uiMenuFrameSetMode(d->frameSet.frame, kMeFrameMode[d->mode], false);
  if (d->frameSet.underExp == nullptr) d->frameSet.underExp = d->ownExplanation = uiUnderExpCreate("", nullptr, 0, 480.0f, 488.0f);
  if (d->frameSet.keyGuide == nullptr) {
    d->frameSet.keyGuide = d->ownKeyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
    if (d->ownKeyGuide != nullptr) wndPlaceAfter(d->ownKeyGuide, d->frame);
  }
  if (d->mode == kMenuEquipMain) {
    d->tabs = menuEquipTabCreate();
    for (int32_t key : {kMenuEquipTabEquip, kMenuEquipTabSkill, kMenuEquipTabClass}) menuEquipTabAdd(d->tabs, key);
    menuEquipTabSelect(d->tabs, kMenuEquipTabEquip);
  }
  // Cleared before the list opens, because meOpenList hands this state to the equipment list.
  d->listState = WndListState{};
  meOpenList(d);
  QV_LOG_INFO("equipment: open (mode %d, character %d)", d->mode, dbCharaGetId(meUnit(d)));
}

// The top level of mode 0: the equipment tab leads into the slot list; the roll changes the unit.
int32_t meTopLevel(MenuEquipData* d) {
  if (meTrigger(padCancelMask)) {
    meSound(2);
    // No procedure is set at this level, so the next meRun goes straight to closing.
    d->state = 2;
    return 0;
  }
  float mx = 0.0f, my = 0.0f;
  bool moved = false;
  const bool clicked = uiMouseGetState(0, &mx, &my, &moved);
  const int32_t hit = clicked ? menuEquipTabHit(mx, my, 25.0f) : -1;
  const int32_t tab = meTab(d);
  // A click on the tab already shown counts as decide; a click on a different one does not enter
  // it.
  if (meTrigger(padDecideMask) || (hit >= 0 && hit == tab)) {
    meSound(0);
    d->procedure = tab == kMenuEquipTabSkill ? meProcSkills : (tab == kMenuEquipTabClass ? meProcClass : meProcSlots);
    d->step = 0;
    QV_LOG_INFO("equipment: tab %d entered", tab);
    return 0;
  }
  const bool bond = bondIsAvailable();
  if (meTrigger(kMeBondButton) && bond) {
    meSound(0);
    d->procedure = meProcBond;
    d->step = 0;
    return 0;
  }
  // The roll is asked only when the tab did not change, so one frame cannot change both. The old
  // lists must close first, since meOpenList keeps a list it finds open.
  if (menuEquipTabInput(d->tabs)) {
    meCloseLists(d);
    meOpenList(d);
    meShowUnit(d);
    QV_LOG_INFO("equipment: tab %d shown", meTab(d));
  } else {
    const stChara* changed = nullptr;
    if (uiCharaSelectRollInput(d->roll, &changed)) {
      meSound(4);
      meChangeUnit(d);
    }
  }
  menuEquipTabUpdateExp(d->tabs, d->frameSet.underExp);
  if (bond) {
    meGuide(d, {0, 42, 17, 5});
  } else {
    meGuide(d, {0, 17, 5});
  }
  return 0;
}

// Runs the current procedure; state 2 closes the screen once a procedure returns to the top level.
int32_t meRun(MenuEquipData* d) {
  switch (d->state) {
    case 0:
      meBuild(d);
      if (d->mode == kMenuEquipMain) {
        d->state = 1;
      } else if (d->mode == kMenuEquipClass) {
        d->procedure = meProcClass;
        d->step = 0;
        d->state = 2;
      } else {
        d->procedure = meProcSlots;
        d->step = 0;
        d->state = 2;
      }
      return 0;
    case 1:
      if (d->procedure != nullptr) {
        // Only the pointer is cleared; step keeps its last value, which is why each place that
        // sets a procedure also sets the step.
        if (d->procedure(d) != 0) d->procedure = nullptr;
        return 0;
      }
      return meTopLevel(d);
    default:
      // As long as the procedure returns 0 the screen stays. Below, the windows and the preview go
      // first, and then the camera and lights that menuEquipOpen saved are put back.
      if (d->procedure != nullptr && d->procedure(d) == 0) return 0;
      d->procedure = nullptr;
      meCloseAll(d);
      menuEquipResetForms();
      gameCoreRestoreCamera(&d->savedCamera);
      gameCoreRestoreLights(&d->savedLights);
      padSetMode(padGet(0), 2);
      QV_LOG_INFO("equipment: closed");
      return 1;
  }
}

bool meSlotFilled(const stChara* unit, int32_t slot) {
  const stItem* item = dbCharaGetEquipItem(unit, slot);
  return !dbItemIsEmpty(item) && dbItemGetSlotKind(item) < 11;
}

// A click on a list's cursor row counts as decide.
bool meClickedRow(const WndObject* list) { return list != nullptr && uiMouseClickedCursorRow(list); }

// Step 0 enters, step 1 handles input and step 2 leaves. It is also entered again from
// meLeaveItems after an item has been picked or cancelled.
int32_t meProcSlots(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      // Fades the large picture out, and menuEquipPhotoProc fades the preview in by the same
      // amount.
      d->bigFadeIn = 0;
      uiEquipListWindowUpdateExp(d->equipList, d->frameSet.underExp);
      d->step = 1;
      return 0;
    case 1: {
      int32_t kind = 0, slot = -1, tab = 0;
      // Taken before any input, so kind, slot and tab describe the row the player was looking at
      // when the button went down. The list state is kept for reopening the list later.
      uiEquipListWindowGetItem(d->equipList, &kind, &slot, &tab, nullptr, &d->listState);
      stChara* unit = meUnit(d);
      if (meTrigger(padCancelMask)) {
        meSound(2);
        // Cancel goes back one level at a time: a transformed unit first returns to its normal
        // form, and only the next cancel leaves the list.
        if (unit != nullptr && dbCharaIsTransformed(unit)) {
          dbCharaSetTransformed(unit, false);
          meChangeUnit(d);
          uiEquipListWindowSetIndex(d->equipList, 5);
          // The list takes this frame's input, so its cursor shows on the new row at once.
          uiEquipListWindowInput(d->equipList);
          uiEquipListWindowUpdateExp(d->equipList, d->frameSet.underExp);
        } else {
          d->step = 2;
        }
        return 0;
      }
      if (meTrigger(padDecideMask) || meClickedRow(uiEquipListWindowGetList(d->equipList))) {
        meSound(0);
        // This row holds no item. It switches the unit's form and stays in the same step, with the
        // lists, pane and preview set up anew by meChangeUnit.
        if (kind == kEquipRowTransform) {
          dbCharaSetTransformed(unit, true);
          meChangeUnit(d);
          uiEquipListWindowSetIndex(d->equipList, 0);
          uiEquipListWindowInput(d->equipList);
          uiEquipListWindowUpdateExp(d->equipList, d->frameSet.underExp);
          return 0;
        }
        // The item list takes the place of the slot list. The slot is remembered because the
        // previews and the final equip need it after this list is gone.
        d->equipList = uiEquipListWindowClose(d->equipList);
        d->slot = slot;
        const bool buy = d->mode == kMenuEquipShopBuy;
        d->itemList = uiItemListWindowCreate(buy ? 310.0f : 330.0f, 83.0f, buy ? 442.0f : 325.0f, 360.0f, tab,
                                             buy ? kItemListEquipShop : kItemListEquip, buy ? 0x2077u : 0xa17u, 0,
                                             slot, nullptr, unit, 0.0f, 0.0f, 12);
        QV_LOG_INFO("equipment: slot %d of character %d", slot, dbCharaGetId(unit));
        d->procedure = meProcItems;
        d->step = 0;
        return 0;
      }
      const stChara* changed = nullptr;
      if (uiCharaSelectRollInput(d->roll, &changed)) {
        meSound(4);
        meChangeUnit(d);
        uiEquipListWindowUpdateExp(d->equipList, d->frameSet.underExp);
      }
      // The explanation gets the input only when the list had no use for it.
      if (uiEquipListWindowInput(d->equipList)) {
        uiEquipListWindowUpdateExp(d->equipList, d->frameSet.underExp);
      } else {
        uiUnderExpInput(d->frameSet.underExp);
      }
      if (meSlotFilled(unit, slot)) {
        meGuide(d, {23, 52, 55, 0, 5});
      } else {
        meGuide(d, {52, 55, 0, 5});
      }
      return 0;
    }
    default:
      if (d->mode == kMenuEquipMain) d->bigFadeIn = 1;
      // A transformation made for browsing ends with the slot list, for the whole party and not
      // just the unit shown.
      menuEquipResetForms();
      d->step = 0;
      return 1;
  }
}

// The Bond view over the screen for the unit shown; cancel closes it.
int32_t meProcBond(MenuEquipData* d) {
  if (d->step == 0) {
    d->affinity = BondMainWindow(meUnit(d));
    if (d->affinity == nullptr) return 1;
    meGuide(d, {5});
    d->step = 1;
    return 0;
  }
  if (meTrigger(padCancelMask)) {
    meSound(2);
    d->affinity = BondMainWindowClose(d->affinity);
    return 1;
  }
  BondMainWindowInput(d->affinity);
  return 0;
}

// Undoes what browsing set up: the roll's item, the comparison and the model wearing the copy.
// Then the slot list reopens from the saved state and meProcSlots starts at its entry step.
void meLeaveItems(MenuEquipData* d) {
  uiCharaSelectRollSetItem(d->roll, nullptr);
  d->comparing = 0;
  menuStatusPaneSetCompare(d->pane, nullptr, nullptr);
  meShowUnit(d);
  d->itemList = uiItemListWindowClose(d->itemList);
  meOpenList(d);
  d->procedure = meProcSlots;
  d->step = 0;
}

// The purchase question of mode 2; the price is the item's own, the texts the shop's.
void meQuestionText(const stItem* item, char (&out)[kMeQuestionSize]) {
  const char* a = dbGetStrShop(21);
  const char* b = dbGetStrShop(22);
  const char* c = dbGetStrShop(23);
  const char* name = dbItemGetName(item);
  wndSprintf(out, "%s#Icon[%u]%s%s\n%s  %10dCredit", a != nullptr ? a : "",
             static_cast<unsigned>(dbGetItemCategoryIcon(dbItemGetCategory(item))), name != nullptr ? name : "",
             b != nullptr ? b : "", c != nullptr ? c : "", static_cast<int32_t>(dbItemGetPrice(item)));
}

// 1 while waiting; 0 declined, 2 bought and equipped.
int32_t meConfirmPurchase(MenuEquipData* d) {
  // Called once per frame. The first call opens the question and returns 1; later calls poll it
  // until there is an answer.
  if (d->dialog == nullptr) {
    d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    char text[kMeQuestionSize];
    meQuestionText(d->item, text);
    d->dialog = uiAnswerCheckWindowCreate(text, kMeAuto, kMeAuto, kMeAuto, kMeAuto, 0.0f, 0.0f);
    // A question that cannot be shown counts as declined, and the fade behind it is removed again.
    if (d->dialog == nullptr) {
      d->fade = uiScreenFadeWindowClose(d->fade);
      return 0;
    }
    uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(1), 1);
    uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(2), 0);
    uiAnswerCheckWindowSetCursor(d->dialog, 1);
    meGuide(d, {0, 6});
    return 1;
  }
  // Neither cancel nor a choice is read until the window is ready.
  if (!uiAnswerCheckWindowIsReady(d->dialog)) return 1;
  int32_t value = -1;
  if (meTrigger(padCancelMask)) {
    value = 0;
  } else if (!uiAnswerCheckWindowGetResult(d->dialog, &value)) {
    return 1;
  }
  d->dialog = uiAnswerCheckWindowClose(d->dialog);
  d->fade = uiScreenFadeWindowClose(d->fade);
  if (value != 1) {
    meSound(2);
    QV_LOG_INFO("equipment: purchase of item %d declined", dbItemGetId(d->item));
    return 0;
  }
  meCue(14);
  uiCharaSelectRollSetItem(d->roll, nullptr);
  // A purchase that fails here returns the same 0 as a refusal, so the player ends up back in the
  // item list.
  if (!menuEquipBuyAndEquip(d->buyer, d->item)) return 0;
  return 2;
}

// Step 0 waits for the list, 1 browses, 2 asks about a purchase and 3 leaves. Outside the shop's
// buying mode, decide equips at once and skips step 2.
int32_t meProcItems(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      // The list builds its rows on its first tick.
      if (d->itemList != nullptr && !uiItemListWindowIsReady(d->itemList)) return 0;
      mePreviewItem(d, uiItemListWindowGetValidItem(d->itemList, nullptr), true);
      uiItemListWindowUpdateExp(d->itemList, d->frameSet.underExp);
      QV_LOG_INFO("equipment: %d items for slot %d", uiItemListWindowGetCount(d->itemList), d->slot);
      d->step = 1;
      return 0;
    case 1: {
      const stItem* item = uiItemListWindowGetValidItem(d->itemList, nullptr);
      mePreviewItem(d, item, false);
      uiCharaSelectRollSetItem(d->roll, item);
      if (meTrigger(padCancelMask)) {
        meSound(2);
        d->step = 3;
        return 0;
      }
      if (meTrigger(padDecideMask) || meClickedRow(uiItemListWindowGetList(d->itemList))) {
        stChara* unit = meUnit(d);
        // Refuses with a sound when there is no item, when the unit cannot wear it, or when it
        // belongs to another slot than the one chosen.
        if (unit == nullptr || dbItemIsEmpty(item) || !dbCharaCanEquip(unit, item) ||
            static_cast<int32_t>(dbItemGetSlotKind(item)) != d->slot) {
          meSound(6);
          return 0;
        }
        if (d->mode == kMenuEquipShopBuy) {
          if (!dbCanBuyItem(item, 1)) {
            meSound(6);
            return 0;
          }
          meSound(0);
          // The question runs over several frames, so buyer and item are fixed now instead of
          // being read again when the answer comes.
          d->buyer = unit;
          d->item = item;
          d->step = 2;
          return 0;
        }
        // The unit's own voice line is preferred; the plain cue sounds only when no voice was
        // played.
        if (!uiMenuVoicePlay(unit, kMeEquipVoiceEvent, dbCharaIsTransformed(unit) ? 1 : 0)) meCue(11);
        menuEquipPutItem(unit, d->slot, item);
        // Shows the real unit again, now wearing the item, in place of the copy used for the
        // preview.
        meShowUnit(d);
        d->step = 3;
        return 0;
      }
      int32_t tab = 0;
      if (uiItemListWindowInput(d->itemList, &tab, 1)) {
        mePreviewItem(d, uiItemListWindowGetValidItem(d->itemList, nullptr), true);
        uiItemListWindowUpdateExp(d->itemList, d->frameSet.underExp);
      } else {
        uiUnderExpInput(d->frameSet.underExp);
      }
      if (!dbItemIsEmpty(item)) {
        meGuide(d, {23, 52, 55, 0, 5});
      } else {
        meGuide(d, {52, 55, 0, 5});
      }
      return 0;
    }
    case 2: {
      const int32_t r = meConfirmPurchase(d);
      if (r == 1) return 0;
      // Declined goes back to browsing with the list still open; bought leaves for the slot list.
      d->confirmDone = r == 2 ? 1 : 0;
      if (r == 2) {
        d->step = 3;
      } else {
        d->step = 1;
      }
      return 0;
    }
    default:
      meLeaveItems(d);
      return 0;
  }
}


// Skill slots: the detail window follows the cursor row; deciding on one of the five slots opens its
// candidates.
int32_t meProcSkills(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      // The list may have failed to open; the procedure then leaves through step 2 instead of
      // waiting for input.
      if (d->skillList == nullptr) {
        d->step = 2;
        return 0;
      }
      if (d->detail == nullptr) {
        d->detail = menuEquipDetailCreate(meUnit(d), menuEquipSkillListGetSkill(d->skillList),
                                          menuEquipSkillListGetAbility(d->skillList), 663.0f, 83.0f);
      }
      d->step = 1;
      return 0;
    case 1: {
      if (meTrigger(padCancelMask)) {
        meSound(2);
        d->step = 2;
        return 0;
      }
      const bool editable = menuEquipSkillListIsEditable(d->skillList);
      // Editability is read before the input is handled, so decide applies to the row that was
      // highlighted when the frame began.
      if ((meTrigger(padDecideMask) || meClickedRow(d->skillList)) && editable) {
        meSound(0);
        d->skillSlot = menuEquipSkillListGetIndex(d->skillList);
        // Lets meOpenList put the cursor back on this slot after the candidates close.
        d->skillRow = d->skillSlot;
        // Skill and ability are fetched before meCloseLists, because the list they come from is
        // gone afterwards. An empty slot passes id 0.
        const stSkill* skill = menuEquipSkillListGetSkill(d->skillList);
        const stAbility* ability = menuEquipSkillListGetAbility(d->skillList);
        meCloseLists(d);
        d->candidates = menuEquipCandidateCreate(meUnit(d), skill != nullptr ? dbSkillGetId(skill) : 0u,
                                                 ability != nullptr ? static_cast<uint32_t>(dbItemGetId(ability)) : 0u);
        QV_LOG_INFO("equipment: skill slot %d of character %d", d->skillSlot, dbCharaGetId(meUnit(d)));
        d->procedure = meProcCandidates;
        d->step = 0;
        return 0;
      }
      const stChara* changed = nullptr;
      if (uiCharaSelectRollInput(d->roll, &changed)) {
        meSound(4);
        meChangeUnit(d);
      }
      if (menuEquipSkillListInput(d->skillList)) {
        meRefreshDetail(d, menuEquipSkillListGetSkill(d->skillList), menuEquipSkillListGetAbility(d->skillList));
      }
      if (editable) {
        meGuide(d, {0, 5});
      } else {
        meGuide(d, {5});
      }
      menuEquipSkillListUpdateExp(d->skillList, d->frameSet.underExp);
      return 0;
    }
    default:
      // Only the detail window closes here. The list stays as the tab's content, and its row is
      // kept for the next time it is opened.
      d->skillRow = menuEquipSkillListGetIndex(d->skillList);
      d->detail = menuEquipDetailClose(d->detail);
      d->step = 0;
      return 1;
  }
}

void meLogCandidate(const MenuEquipData* d) {
  const stSkill* skill = menuEquipCandidateGetSkill(d->candidates);
  QV_LOG_INFO("equipment: candidate skill %d under the cursor",
              skill != nullptr ? static_cast<int32_t>(dbSkillGetId(skill)) : 0);
}

// Picks a skill or ability for d->skillSlot. Step 2 serves both cancel and decide, so the way back
// is the same whether or not the slot was changed.
int32_t meProcCandidates(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      meRefreshDetail(d, menuEquipCandidateGetSkill(d->candidates), menuEquipCandidateGetAbility(d->candidates));
      meLogCandidate(d);
      d->step = 1;
      return 0;
    case 1: {
      if (meTrigger(padCancelMask)) {
        meSound(2);
        d->step = 2;
        return 0;
      }
      const bool usable = menuEquipCandidateIsUsable(d->candidates);
      // Decide on an unusable candidate does nothing, and the key guide below leaves out the
      // decide entry to match.
      if ((meTrigger(padDecideMask) || meClickedRow(d->candidates)) && usable) {
        meSound(0);
        menuEquipSetSkillSlot(meUnit(d), d->skillSlot, menuEquipCandidateGetSkill(d->candidates),
                              menuEquipCandidateGetAbility(d->candidates));
        d->step = 2;
        return 0;
      }
      if (menuEquipCandidateInput(d->candidates)) {
        meRefreshDetail(d, menuEquipCandidateGetSkill(d->candidates), menuEquipCandidateGetAbility(d->candidates));
        meLogCandidate(d);
      }
      if (usable) {
        meGuide(d, {0, 5});
      } else {
        meGuide(d, {5});
      }
      menuEquipCandidateUpdateExp(d->candidates, d->frameSet.underExp);
      return 0;
    }
    default:
      d->candidates = menuEquipCandidateClose(d->candidates);
      meShowUnit(d);
      // Builds a new skill list, so its rows already contain the change just made. The detail must
      // then be refreshed from this list, as it still shows the candidate.
      meOpenList(d);
      if (d->skillList != nullptr) {
        meRefreshDetail(d, menuEquipSkillListGetSkill(d->skillList), menuEquipSkillListGetAbility(d->skillList));
      }
      d->procedure = meProcSkills;
      // Skips the entry step, as the detail window stayed open throughout.
      d->step = 1;
      return 0;
  }
}

// The class change question; 1 while waiting, 0 declined, 2 changed.
int32_t meConfirmClass(MenuEquipData* d) {
  // Same polling pattern as meConfirmPurchase: the first call opens the question, and 1 means no
  // answer yet.
  if (d->dialog == nullptr) {
    d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    char text[kMeQuestionSize];
    const stClassHeader* header = dbSearchClassHeader(d->classId);
    menuEquipClassQuestion(dbGetStrMenu(248), header != nullptr ? dbRecordText(header, 4) : nullptr, text,
                           sizeof text);
    d->dialog = uiAnswerCheckWindowCreate(text, kMeAuto, kMeAuto, kMeAuto, kMeAuto, 0.0f, 0.0f);
    if (d->dialog == nullptr) {
      d->fade = uiScreenFadeWindowClose(d->fade);
      return 0;
    }
    uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(1), 1);
    uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(2), 0);
    uiAnswerCheckWindowSetCursor(d->dialog, 1);
    meGuide(d, {0, 6});
    QV_LOG_INFO("equipment: class change to %d asked", d->classId);
    return 1;
  }
  if (!uiAnswerCheckWindowIsReady(d->dialog)) return 1;
  int32_t value = -1;
  if (meTrigger(padCancelMask)) {
    value = 0;
  } else if (!uiAnswerCheckWindowGetResult(d->dialog, &value)) {
    return 1;
  }
  d->dialog = uiAnswerCheckWindowClose(d->dialog);
  d->fade = uiScreenFadeWindowClose(d->fade);
  if (value != 1) {
    meSound(2);
    return 0;
  }
  // The unit noted when the question was asked, not the roll's current one.
  stChara* unit = d->classUnit;
  if (!uiMenuVoicePlay(unit, kMeClassVoiceEvent, dbCharaIsTransformed(unit) ? 1 : 0)) meCue(11);
  if (!menuEquipChangeClass(unit, d->classId)) return 0;
  // The list has to learn the new class before mePreviewClass reads its highlighted row, or the
  // comparison would be made from the old state.
  menuEquipClassListSetChara(d->classList, unit, d->classId);
  meShowUnit(d);
  mePreviewClass(d);
  return 2;
}

// The class list: the pane compares with the highlighted class; in mode 3 deciding on another class
// changes to it after a question and 0x1000 shows the class's skill slots.
int32_t meProcClass(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      mePreviewClass(d);
      d->step = 1;
      return 0;
    case 1: {
      stChara* unit = meUnit(d);
      const int32_t highlighted = menuEquipClassListGetClass(d->classList);
      // Compared on each frame, so the row counts as the unit's own right after a change, and
      // decide then does nothing on it.
      const bool own = highlighted == dbCharaGetClassId(unit);
      const bool classMode = d->mode == kMenuEquipClass;
      // A missing list ends the procedure like a cancel, since there would be nothing to move in.
      if (meTrigger(padCancelMask) || d->classList == nullptr) {
        meSound(2);
        d->step = 2;
        return 0;
      }
      if (classMode && !own && highlighted != 0 && (meTrigger(padDecideMask) || meClickedRow(d->classList))) {
        meSound(0);
        d->classUnit = unit;
        d->classId = highlighted;
        d->step = 3;
        return 0;
      }
      if (classMode && meTrigger(kMeBondButton)) {
        meSound(0);
        d->classId = highlighted;
        meCloseLists(d);
        // Uses the copy that mePreviewClass put into the highlighted class, so the slots shown are
        // those the unit would have there. This works because the copy is rebuilt on entry, after
        // list input and after a change of unit.
        d->classSkills = menuEquipSkillListCreate(&d->compare, 5, d->compareSet);
        d->procedure = meProcClassSkills;
        d->step = 0;
        return 0;
      }
      const stChara* changed = nullptr;
      if (uiCharaSelectRollInput(d->roll, &changed)) {
        meSound(4);
        // The comparison still belongs to the previous unit at this point, so the preview is made
        // again right after.
        meChangeUnit(d);
        mePreviewClass(d);
      } else if (menuEquipClassListInput(d->classList)) {
        mePreviewClass(d);
      }
      if (!classMode) {
        meGuide(d, {5});
      } else if (own) {
        meGuide(d, {50, 5});
      } else {
        meGuide(d, {0, 50, 5});
      }
      menuEquipClassListUpdateExp(d->classList, d->frameSet.underExp);
      return 0;
    }
    case 3: {
      const int32_t r = meConfirmClass(d);
      if (r == 1) return 0;
      // Both answers return to the class list; only confirmDone records which one it was.
      d->confirmDone = r == 2 ? 1 : 0;
      d->step = 1;
      return 0;
    }
    default:
      // Takes the comparison off the pane and shows the real unit, so no previewed class stays
      // visible after leaving.
      d->comparing = 0;
      menuStatusPaneSetCompare(d->pane, nullptr, nullptr);
      meShowUnit(d);
      d->step = 0;
      return 1;
  }
}

// Read-only view of the highlighted class's skills, built on the compared copy. Cancel is its only
// way out, and a missing list counts as cancel.
int32_t meProcClassSkills(MenuEquipData* d) {
  switch (d->step) {
    case 0:
      if (d->detail == nullptr) {
        d->detail = menuEquipDetailCreate(&d->compare, menuEquipSkillListGetSkill(d->classSkills),
                                          menuEquipSkillListGetAbility(d->classSkills), 663.0f, 83.0f);
      }
      menuEquipDetailSet(d->detail, &d->compare, menuEquipSkillListGetSkill(d->classSkills),
                         menuEquipSkillListGetAbility(d->classSkills));
      QV_LOG_INFO("equipment: skills of class %d listed", d->classId);
      d->step = 1;
      return 0;
    case 1:
      if (meTrigger(padCancelMask) || d->classSkills == nullptr) {
        meSound(2);
        d->step = 2;
        return 0;
      }
      if (menuEquipSkillListInput(d->classSkills)) {
        menuEquipDetailSet(d->detail, &d->compare, menuEquipSkillListGetSkill(d->classSkills),
                           menuEquipSkillListGetAbility(d->classSkills));
      }
      meGuide(d, {5});
      menuEquipSkillListUpdateExp(d->classSkills, d->frameSet.underExp);
      return 0;
    default: {
      d->classSkills = menuEquipSkillListClose(d->classSkills);
      d->detail = menuEquipDetailClose(d->detail);
      // Opens on the class that was being viewed rather than the unit's own. The copy still holds
      // that class, so meProcClass can resume at step 1 without a new preview.
      d->classList = menuEquipClassListCreate(meUnit(d), d->classId);
      d->procedure = meProcClass;
      d->step = 1;
      return 0;
    }
  }
}

}  // namespace

bool menuEquipChangeClass(stChara* unit, int32_t classId) {
  // Read before the change, as the log line needs the class the unit came from.
  const int32_t old = dbCharaGetClassId(unit);
  if (unit == nullptr || !dbCharaChangeClass(unit, nullptr, classId)) return false;
  dbUnlockTrophy(kMeClassTrophy);
  QV_LOG_INFO("equipment: character %d class %d -> %d", dbCharaGetId(unit), old, classId);
  return true;
}

void menuEquipClassQuestion(const char* format, const char* className, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  const char* name = className != nullptr ? className : "";
  // Only one plain %s (and %% escapes) is taken from the table; anything else could read past the
  // arguments.
  int32_t strings = 0;
  bool other = false;
  // For example, "100%% %s" passes with one string and "%d %s" is refused for the %d. A width such
  // as "%5s" is refused too, because the character right after the percent sign must be s.
  for (const char* p = format; p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (*p == 's') {
      ++strings;
    } else {
      other = true;
      // A lone percent at the end has already moved p onto the terminator; the loop's own
      // increment would step past it.
      if (*p == '\0') break;
    }
  }
  if (format != nullptr && strings == 1 && !other) {
    std::snprintf(out, size, format, name);
  } else {
    std::snprintf(out, size, "%s", name);
  }
}

bool menuEquipPutItem(stChara* unit, int32_t slot, const stItem* item) {
  if (unit == nullptr || dbItemIsEmpty(item) || slot < 0 || slot >= kMeEquipSlots) return false;
  const int32_t oldId = static_cast<int32_t>(dbCharaGetEquipId(unit, slot));
  const int32_t newId = dbItemGetId(item);
  // The slot is set before the inventory is touched, so a refusal leaves the counts as they were.
  // Replacing item 12 by item 30 then adds one 12 and removes one 30.
  if (!dbCharaSetEquip(unit, slot, static_cast<uint32_t>(newId), true)) return false;
  // An empty slot has nothing to give back.
  if (oldId != 0) {
    dbAddItem(oldId, 1, true);
    // The returned item was in use before, so it should not appear as a new arrival in the lists.
    dbClearItemNewMark(oldId);
  }
  dbAddItem(newId, -1, true);
  QV_LOG_INFO("equipment: character %d slot %d item %d -> %d (attack %d, hp %d/%d)", dbCharaGetId(unit), slot, oldId,
              newId, dbCharaGetAttack(unit), dbCharaGetHp(unit), dbCharaGetMaxHp(unit));
  return true;
}

bool menuEquipBuyAndEquip(stChara* unit, const stItem* item) {
  // All conditions are tested before paying, so a unit that cannot wear the item is not charged
  // for it. The slot comes from the item itself and not from the screen.
  if (unit == nullptr || dbItemIsEmpty(item) || !dbCharaCanEquip(unit, item) || !dbCanBuyItem(item, 1)) return false;
  if (!dbBuyItem(item, 1)) return false;
  QV_LOG_INFO("equipment: bought item %d for %u (money %d)", dbItemGetId(item), dbItemGetPrice(item), dbGetMoney());
  return menuEquipPutItem(unit, static_cast<int32_t>(dbItemGetSlotKind(item)), item);
}

// With 120 shown and a target of 135 the result is the higher colour; equal values keep the
// caller's neutral colour.
int32_t menuEquipCompareColour(int32_t shown, int32_t target, int32_t neutral) {
  if (target > shown) return kMenuEquipColourHigher;
  if (target < shown) return kMenuEquipColourLower;
  return neutral;
}

void menuEquipResetForms() {
  const int32_t n = dbGetPartyNum();
  for (int32_t i = 0; i < n; ++i) {
    stChara* member = dbGetPartyMember(i);
    if (member == nullptr) continue;
    if (dbCharaCanTransform(member)) dbCharaSetTransformed(member, false);
    uint8_t* set = dbCharaGetSkillSet(member);
    // Runs after the form has been put back, and also for members that cannot transform.
    if (set != nullptr) dbCharaApplySkillSet(member, set);
  }
}

WndObject* menuEquipOpen(int32_t mode, int32_t charaId, WndObject* caller, const MenuFrameSet* frames) {
  if (mode < kMenuEquipMain || mode > kMenuEquipClass) return nullptr;
  auto* d = static_cast<MenuEquipData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuEquipData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("equipment: no room for the screen's block");
    return nullptr;
  }
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  // These -1 values mean none yet. For slot, 0 is a valid index, and for guideState no set of ids
  // yields -1, so the first meGuide call always builds the bar.
  d->returnStep = -1;
  d->mode = mode;
  d->charaId = charaId;
  d->callerWindow = caller;
  if (frames != nullptr) d->frameSet = *frames;
  d->slot = -1;
  d->guideState = -1;
  // Saved before meBuild creates the preview, so that meRun can put back the view the caller had.
  gameCoreSaveCamera(&d->savedCamera);
  gameCoreSaveLights(&d->savedLights);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuStatusMainWindow";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = menuEquipFrameProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("equipment: the screen's window cannot be made");
    // No window exists to receive a closing message, so the block has to be freed here.
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->frame = win;
  wndSetUserData(win, d);
  wndSetPlainText(win);
  return win;
}

WndObject* menuEquipClose(WndObject* screen) {
  // The window's closing message does the actual cleaning up, including the block.
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

bool menuEquipIsOpen(WndObject* screen) {
  if (screen == nullptr || meData(screen) == nullptr) return false;
  // More than a query: it feeds the screen its input, and the procedures run from that. It is
  // meant for one call per frame; a second call would run another step. The data is looked up
  // again afterwards because that input may have ended the screen.
  wndInput(screen, wndGetDefaultInput());
  return meData(screen) != nullptr && !wndIsFinished(screen);
}

const MenuEquipData* menuEquipGetData(const WndObject* screen) { return meData(screen); }

int32_t menuEquipFrameProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuEquipData* d = meData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      // Once finished the screen takes no more steps, as meRun would otherwise run its closing
      // branch again.
      if (!wndIsFinished(win) && meRun(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgTick: {
      const float fps = frameRateGet();
      // A full fade takes ten frames at 60 fps. At 30 fps the step doubles to 0.2, so the duration
      // stays the same.
      const float step = 0.1f * (fps > 1.0f ? 60.0f / fps : 1.0f);
      d->bigFade += d->bigFadeIn != 0 ? step : -step;
      d->bigFade = d->bigFade < 0.0f ? 0.0f : (d->bigFade > 1.0f ? 1.0f : d->bigFade);
      uiBigCharaWindowSetAlpha(d->bigChara, d->bigFade);
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // A screen closed before it finished still lets go of its windows and the preview.
      meCloseAll(d);
      // The photo window shares this block, so its pointer is cleared before the block is freed
      // and a late draw finds no data.
      if (d->photo != nullptr) wndSetUserData(d->photo, nullptr);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

int32_t menuEquipPhotoProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  const MenuEquipData* d = meData(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgDrawAfterBack && d->mode != kMenuEquipClass) {
    EquipUnit* preview = equipUnitGet();
    // The preview fades against the large picture: at bigFade 0.3 it is drawn with alpha 0.7.
    // Below 0.01 it is not drawn at all.
    const float alpha = 1.0f - d->bigFade;
    if (preview != nullptr && alpha >= 0.01f) equipUnitViewDraw(&preview->view, 480.0f, 272.0f, 0.0f, alpha);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // The block belongs to the frame window; this one only lets go of its pointer.
    wndSetUserData(win, nullptr);
  }
  return 0;
}

void menuEquipRegister() {
  MenuScreenOps equip;
  equip.open = [](const MenuScreenContext& c) {
    return menuEquipOpen(kMenuEquipMain, c.chara, c.mainWindow, c.frames);
  };
  equip.isOpen = menuEquipIsOpen;
  equip.close = [](WndObject* w) { menuEquipClose(w); };
  menuMainSetScreen(kMenuCmdEquip, equip);
  // Hands the status screen the same detail window functions that the skill tab uses here.
  UiMenuStatusMainHooks detail;
  detail.detailCreate = menuEquipDetailCreate;
  detail.detailSet = menuEquipDetailSet;
  detail.detailClose = menuEquipDetailClose;
  uiMenuStatusMainSetHooks(detail);
}

const MenuScreenOps& menuClassChangeScreen() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static MenuScreenOps ops = [] {
    MenuScreenOps o;
    o.open = [](const MenuScreenContext& c) { return menuEquipOpen(kMenuEquipClass, c.chara, c.mainWindow, c.frames); };
    o.isOpen = menuEquipIsOpen;
    o.close = [](WndObject* w) { menuEquipClose(w); };
    return o;
  }();
  return ops;
}
