/*
 * Runs the camp's main menu: a wheel of top commands, submenu wheels and the screens opened from
 * them. The window procedure calls one step per input message. The top step picks a command and
 * switches to the items, equipment or submenu step, which tracks its progress in its own sub state
 * and later returns to the top. Windows are created only when their pointer is null, so closing a
 * part and storing the result is what gets it built again. The created message makes the block and
 * saves the camera and lights, closing takes the visible parts down and restores both, and
 * unlinking frees the block. The hooks registered at the end let the base and the dungeon open
 * this menu.
 */
#include "game/menu/MenuMain.h"

#include <cstring>
#include <initializer_list>

#include "anim2d/menu/UiMenuDetail.h"
#include "base/Log.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/SaveJob.h"
#include "game/dungeon/DungeonMain.h"
#include "game/menu/MenuBackground.h"
#include "game/menu/MenuEquip.h"
#include "game/menu/MenuParty.h"
#include "game/menu/MenuShop.h"
#include "game/menu/MenuItems.h"
#include "game/menu/MenuPartyGrid.h"
#include "game/menu/MenuPlan.h"
#include "game/world/SlgBase.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/CrtRandom.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiMenuVoice.h"
#include "ui/common/UiMiniStatus.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr const char* kMmName = "MenuMainWindow";
constexpr float kMmAuto = -9999.0f;
constexpr int32_t kMmHelpSlots = 256;
constexpr uint32_t kMmSwapButton = 0x1;
// Sub states of the submenu steps past the shared build, guide and input states.
constexpr int32_t kMmSubScreen = 10;
constexpr int32_t kMmSubSave = 11;
constexpr int32_t kMmSubLoad = 12;
constexpr int32_t kMmSubTitle = 14;
constexpr int32_t kMmSubLeave = 20;

// One flag per command, shared by every menu opened during the run and not cleared again, so a
// command without a screen is reported once.
bool g_mmEmptyLogged[kMenuCmdCount] = {};

MenuMainWindowData* mmData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuMainWindowData*>(wndGetUserData(win)) : nullptr;
}

void mmSound(int32_t id) { wndPlaySystemSound(id); }
void mmCue(int32_t cue) { mmSePlaySimple(1, cue, 0, 0, 0); }
bool mmCancel() { return padGetTrigger(padGet(0), padCancelMask) != 0; }

// A step returns non-zero to close the menu. Only the top step does so; the others go back to it
// through mmBackToTop.
int32_t mmStepTop(MenuMainWindowData* d);
int32_t mmStepItems(MenuMainWindowData* d);
int32_t mmStepEquip(MenuMainWindowData* d);
int32_t mmStepSubmenu(MenuMainWindowData* d);

// Entry 39 needs both the caller's consent and a possible swap. The party submenu passes false
// because it ignores the swap button.
void mmGuide(MenuMainWindowData* d, bool swapHelp) {
  WndObject* bar = d->parts.keyGuide;
  ifKeyAssignClear(bar);
  ifKeyAssignSetHelp(bar, 0);
  if (swapHelp && menuMainCanSwapLeader()) ifKeyAssignSetHelp(bar, 39);
  ifKeyAssignSetHelp(bar, 5);
}

// Chains the windows that exist, each placed after the one before it, and skips the null ones.
// Without a detail window, for example, the top wheel follows the mini status directly. It has to
// run again after parts have been rebuilt.
void mmOrder(MenuMainWindowData* d) {
  WndObject* prev = d->main;
  for (WndObject* w : {d->background, d->miniStatus, d->detail, d->topWheel, d->subWheel}) {
    if (w == nullptr) continue;
    if (prev != nullptr) wndPlaceAfter(w, prev);
    prev = w;
  }
}

// Lists the commands for the level and opens the wheel with the remembered command. The mode and
// the save flag are read here, so a later change shows only when a wheel is built again.
WndObject* mmWheel(MenuMainWindowData* d, int32_t level, int32_t remembered, bool fromTop) {
  WndObject* wheel = uiMenuCommandCreate();
  if (wheel == nullptr) return nullptr;
  int32_t ids[kMenuCommandMax];
  const int32_t n = menuMainListCommands(level, d->mode, d->saveDisabled != 0, ids);
  for (int32_t i = 0; i < n; ++i) uiMenuCommandAdd(wheel, ids[i]);
  uiMenuCommandOpen(wheel, remembered, fromTop);
  return wheel;
}

// Creates only the parts that are missing, so it serves the first opening as well as the return
// from a screen that closed some of them. The rotate flag is true on a first entry and false on a
// return.
void mmBuildParts(MenuMainWindowData* d, bool rotate, int32_t level) {
  if (d->parts.frame == nullptr) d->parts.frame = uiMenuFrameCreate(0, 2);
  if (level == kMenuMainLevelTop) {
    uiMenuFrameSetTitle(d->parts.frame, 0, false);
    uiMenuFrameSetMode(d->parts.frame, 2, false);
  }
  if (d->parts.keyGuide == nullptr) d->parts.keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
  // The party level gets its guide later, in state 2 of the submenu step.
  if (level != kMenuMainLevelParty) mmGuide(d, true);
  if (d->parts.underExp == nullptr) d->parts.underExp = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
  if (d->detail == nullptr) {
    d->detail = uiMenuDetailCreate();
    if (d->detail != nullptr && d->background != nullptr) wndPlaceAfter(d->detail, d->background);
  }
  if (level == kMenuMainLevelTop) {
    if (d->topWheel == nullptr) {
      d->topWheel = mmWheel(d, kMenuMainLevelTop, d->topCommand, rotate);
      if (d->topWheel != nullptr && d->detail != nullptr) wndPlaceAfter(d->topWheel, d->detail);
    }
  } else {
    // The old wheel is closed before its pointer is overwritten, otherwise it could no longer be
    // reached.
    if (d->subWheel != nullptr) uiMenuCommandCloseAnim(d->subWheel, !rotate);
    d->subWheel = mmWheel(d, level, d->subCommand, rotate);
    // The party level shows the party grid instead of the mini status, and mmSubmenuBuild puts the
    // windows in order once that grid is there.
    if (level == kMenuMainLevelParty) return;
  }
  if (d->miniStatus == nullptr) d->miniStatus = uiMenuMiniStatusCreate(kMiniStatusFormation, 0, 0);
  mmOrder(d);
}

// Leaves the frame, key guide and explanation bar open, because the screens are handed these
// through the parts set.
void mmCloseWheels(MenuMainWindowData* d, bool fromTop) {
  d->topWheel = uiMenuCommandCloseAnim(d->topWheel, fromTop);
  d->subWheel = uiMenuCommandCloseAnim(d->subWheel, fromTop);
  d->detail = uiMenuDetailClose(d->detail);
  d->miniStatus = uiMenuMiniStatusClose(d->miniStatus);
}

// Can run twice for one menu, once in the top step's state 5 and again on the closing message, so
// the close calls are then given pointers that are already cleared.
void mmCloseAll(MenuMainWindowData* d, bool fromTop) {
  mmCloseWheels(d, fromTop);
  d->parts.frame = uiMenuFrameClose(d->parts.frame);
  d->parts.keyGuide = wndClose(d->parts.keyGuide);
  d->parts.underExp = uiUnderExpClose(d->parts.underExp);
  d->partyGrid = menuPartyGridClose(d->partyGrid);
}

// State 4 passes on to 2, which rebuilds the missing parts without the opening rotation and
// without the voice of state 0.
void mmBackToTop(MenuMainWindowData* d) {
  d->step = mmStepTop;
  d->topState = 4;
  d->subState = 0;
}

// A screen that could not open: the refusal sound, and the level it came from is built again.
void mmRefused(MenuMainWindowData* d, bool fromSubmenu) {
  mmSound(6);
  if (fromSubmenu) {
    // State 1 builds the submenu again with the rotate flag off, while state 0 is a fresh entry.
    d->subState = 1;
  } else {
    mmBackToTop(d);
  }
}

const MenuScreenOps* mmScreenOps(int32_t command) {
  const MenuScreenOps& ops = menuMainGetScreen(command);
  // Open and isOpen are both required. Close may be missing, which is why it is tested before each
  // use.
  if (ops.open != nullptr && ops.isOpen != nullptr) return &ops;
  if (command > 0 && command < kMenuCmdCount && !g_mmEmptyLogged[command]) {
    QV_LOG_WARN("main menu: command %d has no screen yet", command);
    g_mmEmptyLogged[command] = true;
  }
  return nullptr;
}

// The operations are copied only after the screen has opened. On failure the sub-screen stays null
// and the caller plays the refusal.
bool mmOpenScreen(MenuMainWindowData* d, int32_t command, int32_t chara) {
  const MenuScreenOps* ops = mmScreenOps(command);
  if (ops == nullptr) return false;
  MenuScreenContext context;
  context.mainWindow = d->main;
  // Borrowed from the block, so it is valid only as long as the menu lives.
  context.frames = &d->parts;
  context.mode = d->mode;
  context.chara = chara;
  context.partyGrid = d->partyGrid;
  d->subScreen = ops->open(context);
  if (d->subScreen == nullptr) return false;
  d->subOps = *ops;
  return true;
}

// True while the sub-screen runs; closes it once it is done.
bool mmPollScreen(MenuMainWindowData* d) {
  if (d->subScreen != nullptr && d->subOps.isOpen != nullptr && d->subOps.isOpen(d->subScreen)) return true;
  if (d->subScreen != nullptr && d->subOps.close != nullptr) d->subOps.close(d->subScreen);
  d->subScreen = nullptr;
  // Emptied with the pointer, so that unlinking cannot close the same screen twice and a later
  // items screen does not inherit these operations.
  d->subOps = MenuScreenOps{};
  return false;
}

// Cue 8 stands in when voices are off, when there is no speaker or when the voice does not play.
void mmVoice() {
  const stChara* speaker = uiMenuVoiceEnabled() ? menuMainChooseSpeaker() : nullptr;
  if (speaker != nullptr && uiMenuVoicePlay(speaker, menuMainVoiceKind(speaker), 0)) {
    mmSound(0);
  } else {
    mmCue(8);
  }
}

WndObject* mmQuestion(const char* text, const char* yes, const char* no) {
  WndObject* q = uiAnswerCheckWindowCreate(text, kMmAuto, kMmAuto, kMmAuto, kMmAuto, 0.0f, 0.0f);
  uiAnswerCheckWindowAddChoice(q, yes, 1);
  uiAnswerCheckWindowAddChoice(q, no, 0);
  uiAnswerCheckWindowSetCursor(q, 1);
  return q;
}

// The command under a wheel's cursor, logged as it changes (input scripts wait on it).
void mmLogCursor(MenuMainWindowData* d, WndObject* wheel) {
  const int32_t current = uiMenuCommandGetCurrent(wheel);
  if (current == d->cursorShown) return;
  d->cursorShown = current;
  QV_LOG_INFO("main menu: cursor on command %d", current);
}

// State 0 plays the voice, 1 and 2 build, 3 takes input, 4 is the way back from another step, 5
// closes the parts, 6 and 7 ask whether to leave, and 9 ends the menu.
int32_t mmStepTop(MenuMainWindowData* d) {
  switch (d->topState) {
    case 0:
      mmVoice();
      d->topState = 1;
      break;
    case 1:
    case 2:
      mmBuildParts(d, d->topState == 1, kMenuMainLevelTop);
      d->topState = 3;
      break;
    case 3: {
      if (mmCancel()) {
        // In mode 1 leaving has to be confirmed first; in the other modes cancel goes straight to
        // closing.
        if (d->mode == 1) {
          mmSound(0);
          d->topState = 6;
        } else {
          mmSound(2);
          d->topState = 5;
        }
        break;
      }
      if (padGetTrigger(padGet(0), kMmSwapButton) != 0 && menuMainCanSwapLeader()) {
        mmSound(0);
        menuMainSwapLeader();
      }
      if (uiMenuCommandInput(d->topWheel)) {
        // Kept so that the wheel is opened with the same command after the screen returns.
        d->topCommand = uiMenuCommandGetCurrent(d->topWheel);
        QV_LOG_INFO("main menu: command %d", d->topCommand);
        switch (d->topCommand) {
          case kMenuCmdItems:
            mmSound(1);
            d->step = mmStepItems;
            break;
          case kMenuCmdEquip:
            mmSound(0);
            d->step = mmStepEquip;
            break;
          case kMenuCmdParty:
          case kMenuCmdLibrary:
          case kMenuCmdSystem:
            mmSound(0);
            d->subCommand = 0;
            // The command id is used directly as the level, so the level constants for party,
            // library and system must equal their command ids.
            d->level = d->topCommand;
            d->step = mmStepSubmenu;
            break;
          // A command without a case keeps the top step, and state 4 below then only rebuilds what
          // is missing.
          default:
            break;
        }
        d->subState = 0;
        d->topState = 4;
        break;
      }
      uiMenuCommandShowDetail(d->topWheel, d->parts.underExp);
      mmLogCursor(d, d->topWheel);
      break;
    }
    case 4:
      d->topState = 2;
      break;
    case 5:
      mmCue(9);
      mmCloseAll(d, true);
      d->topState = 9;
      break;
    case 6:
      d->question = mmQuestion(dbGetStrMenu(40), dbGetStrSystem(1), dbGetStrSystem(2));
      ifKeyAssignClear(d->parts.keyGuide);
      ifKeyAssignSetHelp(d->parts.keyGuide, 0);
      ifKeyAssignSetHelp(d->parts.keyGuide, 5);
      QV_LOG_INFO("main menu: asking whether to leave the event's menu");
      d->topState = 7;
      break;
    case 7: {
      // Without a question window there is nothing to wait for, so the menu is built again instead
      // of staying in this state.
      if (d->question == nullptr) {
        d->topState = 1;
        break;
      }
      if (!uiAnswerCheckWindowIsReady(d->question)) break;
      int32_t value = 0;
      if (mmCancel()) {
        d->question = uiAnswerCheckWindowClose(d->question);
        mmSound(2);
        d->topState = 1;
      } else if (uiAnswerCheckWindowGetResult(d->question, &value)) {
        d->question = uiAnswerCheckWindowClose(d->question);
        if (value == 1) {
          // Leaving the in-event menu: the event waits for the menu to close.
          mmSound(0);
          d->topState = 5;
        } else {
          mmSound(2);
          d->topState = 1;
        }
      }
      break;
    }
    case 9:
      return 1;
    default:
      break;
  }
  return 0;
}

// The items screen is opened directly and not through the screen table, so the stored operations
// stay empty. If the menu is unlinked while it runs, the procedure closes it with a plain
// wndClose.
int32_t mmStepItems(MenuMainWindowData* d) {
  switch (d->subState) {
    case 0:
      mmCloseWheels(d, false);
      uiUnderExpSetSubject(d->parts.underExp, "", nullptr);
      d->subScreen = MenuItemWindow(d->main, d->parts, d->mode);
      if (d->subScreen == nullptr) {
        mmRefused(d, false);
        break;
      }
      d->subState = 1;
      break;
    case 1:
      // This call also runs the items screen's input, and an item used without a target closes
      // this menu from inside it. The screen gives false once its block is gone, and then nothing
      // of this menu's block is touched here.
      if (MenuItemWindowIsFinished(d->subScreen)) d->subState = 2;
      break;
    default:
      d->subScreen = MenuItemWindowClose(d->subScreen);
      mmBackToTop(d);
      break;
  }
  return 0;
}

int32_t mmStepEquip(MenuMainWindowData* d) {
  switch (d->subState) {
    case 0: {
      // The column's choice is read before the column closes.
      const int32_t chara = dbCharaRecordGetId(uiMenuMiniStatusGetChara(d->miniStatus));
      mmCloseWheels(d, false);
      if (!mmOpenScreen(d, kMenuCmdEquip, chara)) {
        mmRefused(d, false);
        break;
      }
      d->subState = 1;
      break;
    }
    // Polls until the screen is done, then returns to the top, where the closed wheels and mini
    // status are built again.
    default:
      if (!mmPollScreen(d)) mmBackToTop(d);
      break;
  }
  return 0;
}

void mmSubmenuBuild(MenuMainWindowData* d) {
  d->topWheel = uiMenuCommandCloseAnim(d->topWheel, false);
  if (d->level == kMenuMainLevelParty) d->miniStatus = uiMenuMiniStatusClose(d->miniStatus);
  // Needed after a save, load or title question, which closed the frame. It must come before
  // mmBuildParts, which would otherwise create the missing frame with type 0.
  if (d->level == kMenuMainLevelSystem && d->parts.frame == nullptr) d->parts.frame = uiMenuFrameCreate(5, 2);
  mmBuildParts(d, d->subState == 0, d->level);
  uiMenuFrameSetTitle(d->parts.frame, d->level, false);
  uiMenuFrameSetMode(d->parts.frame, 2, false);
  if (d->level == kMenuMainLevelParty) {
    // The grid outlives the screens opened over it, so its active, hidden, raised and formation
    // settings are put back instead of making a new one.
    if (d->partyGrid != nullptr) {
      menuPartyGridSetActive(d->partyGrid, 0);
      menuPartyGridSetHidden(d->partyGrid, false);  // a screen that hid it may have closed over it
      menuPartyGridSetRaised(d->partyGrid, 1, true);
      menuPartyGridShowFormation(d->partyGrid, 0, true);
    } else {
      d->partyGrid = menuPartyGridCreate(0, 1, 0);
    }
  }
  mmOrder(d);
}

// Save, load and title close every part before they start; the other commands open a screen first
// and then close the wheels. A refusal in either case leads to state 1, which builds whatever is
// missing.
void mmSubmenuDecide(MenuMainWindowData* d, int32_t command) {
  if (d->level == kMenuMainLevelSystem && (command == kMenuCmdSave || command == kMenuCmdLoad)) {
    mmCloseAll(d, false);
    d->saveJob = command == kMenuCmdSave ? saveJobStartSave() : saveJobStartLoad(nullptr);
    if (d->saveJob == nullptr) {
      mmRefused(d, true);
      return;
    }
    d->subState = command == kMenuCmdSave ? kMmSubSave : kMmSubLoad;
    return;
  }
  if (command == kMenuCmdTitle) {
    mmCloseAll(d, false);
    d->question = mmQuestion(dbGetStrSystem(7), dbGetStrSystem(8), dbGetStrSystem(9));
    if (d->question == nullptr) {
      mmRefused(d, true);
      return;
    }
    d->subState = kMmSubTitle;
    return;
  }
  if (d->level == kMenuMainLevelParty) {
    // The party screens run without the explanation bar, as do the library screens other than the
    // plan. mmBuildParts creates it again on the return.
    d->parts.underExp = uiUnderExpClose(d->parts.underExp);
  } else if (command == kMenuCmdDungeonInfo || command == kMenuCmdMonsterInfo) {
    uiMenuFrameSetTitle(d->parts.frame, command, false);
    uiMenuFrameSetMode(d->parts.frame, 1, false);
  }
  if (d->level == kMenuMainLevelLibrary && command != kMenuCmdPlan)
    d->parts.underExp = uiUnderExpClose(d->parts.underExp);
  if (!mmOpenScreen(d, command, 0)) {
    mmRefused(d, true);
    return;
  }
  mmCloseWheels(d, false);
  if (d->level == kMenuMainLevelParty) menuPartyGridSetRaised(d->partyGrid, 0, false);
  d->subState = kMmSubScreen;
}

// States 0 and 1 build, 2 sets the guide and 3 takes input. From there a command leads to a
// screen, a save or load job or the title question, and cancel leads to the leave state. Each of
// these but the last comes back through state 1 unless the game itself is left.
int32_t mmStepSubmenu(MenuMainWindowData* d) {
  const bool party = d->level == kMenuMainLevelParty;
  switch (d->subState) {
    case 0:
    case 1:
      mmSubmenuBuild(d);
      d->subState = 2;
      break;
    case 2:
      mmGuide(d, !party);
      d->subState = 3;
      break;
    case 3:
      if (mmCancel()) {
        mmSound(2);
        d->subState = kMmSubLeave;
        break;
      }
      if (!party && padGetTrigger(padGet(0), kMmSwapButton) != 0 && menuMainCanSwapLeader()) {
        mmSound(0);
        menuMainSwapLeader();
      }
      if (uiMenuCommandInput(d->subWheel)) {
        mmSound(1);
        d->subCommand = uiMenuCommandGetCurrent(d->subWheel);
        QV_LOG_INFO("main menu: command %d", d->subCommand);
        mmSubmenuDecide(d, d->subCommand);
        break;
      }
      uiMenuCommandShowDetail(d->subWheel, d->parts.underExp);
      mmLogCursor(d, d->subWheel);
      break;
    case kMmSubScreen:
      if (!mmPollScreen(d)) d->subState = 1;
      break;
    case kMmSubSave:
    case kMmSubLoad: {
      if (saveJobIsBusy(d->saveJob)) break;
      const int32_t result = saveJobGetResult(d->saveJob);
      saveJobRelease(d->saveJob);
      // Cleared after the release, because unlinking releases any job still stored here.
      d->saveJob = nullptr;
      QV_LOG_INFO("main menu: %s ended with result %d", d->subState == kMmSubSave ? "save" : "load", result);
      // After a load with result 2 the menu closes itself. Returning 0 at once matters: the block
      // may already be freed, and a non-zero result would make the procedure close the window
      // again.
      if (d->subState == kMmSubLoad && result == 2) {
        MenuMainWindowClose(d->main);
        gameCoreResumeLoadedGame();
        return 0;
      }
      d->subState = 1;
      break;
    }
    case kMmSubTitle: {
      if (!uiAnswerCheckWindowIsReady(d->question)) break;
      int32_t value = 0;
      if (uiAnswerCheckWindowGetResult(d->question, &value)) {
        d->question = uiAnswerCheckWindowClose(d->question);
        if (value > 0) {
          mmSound(1);
          MenuMainWindowClose(d->main);
          gameCoreReturnToTitle();
          // As after a load, nothing of the block may be read once the menu has been closed.
          return 0;
        }
        mmSound(2);
        d->subState = 1;
      } else if (mmCancel()) {
        d->question = uiAnswerCheckWindowClose(d->question);
        mmSound(2);
        d->subState = 1;
      }
      break;
    }
    case kMmSubLeave:
      d->subWheel = uiMenuCommandCloseAnim(d->subWheel, true);
      // The grid belongs to the party level only and is kept between its screens, so it is closed
      // here, on leaving the level.
      if (party) d->partyGrid = menuPartyGridClose(d->partyGrid);
      mmBackToTop(d);
      break;
    default:
      break;
  }
  return 0;
}

int32_t mmTransition(WndObject* win, int32_t phase) {
  if (phase != 0 && phase != 1) return 0;
  return wndIsTransitionDone(win, phase) ? 1 : 0;
}

// Runs while wndCreate is still at work, so MenuMainWindow can read the block straight afterwards.
// If there is no memory, the window is closed and carries no block.
void mmCreated(WndObject* win) {
  wndSetPlainText(win);
  auto* d = static_cast<MenuMainWindowData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuMainWindowData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("main menu: no room for its block");
    wndClose(win);
    return;
  }
  // Zero is also the first state of the top step and of the sub steps.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->main = win;
  wndSetUserData(win, d);
  // The camera and lights are kept from the moment of opening and put back on the closing message.
  gameCoreSaveCamera(&d->savedCamera);
  gameCoreSaveLights(&d->savedLights);
  d->background = menuDetailCreate();
  d->step = mmStepTop;
}

}  // namespace

// Writes the available ids of a level in ascending order and returns how many there are. The
// output array needs room for kMenuCommandMax entries, and each level's ids must be consecutive.
// An unknown level gives 0.
int32_t menuMainListCommands(int32_t level, int32_t mode, bool saveDisabled, int32_t* out) {
  int32_t first = 0, last = -1;
  switch (level) {
    case kMenuMainLevelTop:
      first = kMenuCmdItems, last = kMenuCmdSystem;
      break;
    case kMenuMainLevelParty:
      first = kMenuCmdArrange, last = kMenuCmdFormation;
      break;
    case kMenuMainLevelLibrary:
      first = kMenuCmdPlan, last = kMenuCmdHelp;
      break;
    case kMenuMainLevelSystem:
      first = kMenuCmdSave, last = kMenuCmdTitle;
      break;
    default:
      return 0;
  }
  int32_t n = 0;
  for (int32_t id = first; id <= last && n < kMenuCommandMax; ++id) {
    if (!uiMenuCommandIsUnlocked(id)) continue;
    if (id == kMenuCmdHelp) {
      const stHelp* help[kMmHelpSlots];
      // Help is left out while it has no open entry to show.
      if (dbListOpenHelp(help, kMmHelpSlots) <= 0) continue;
    }
    // Save and load are offered only in mode 0. The save flag below removes save alone, so loading
    // stays possible.
    if ((id == kMenuCmdSave || id == kMenuCmdLoad) && mode != 0) continue;
    if (id == kMenuCmdSave && saveDisabled) continue;
    out[n++] = id;
  }
  return n;
}

bool menuMainCanSwapLeader() {
  return dbSearchPartyMember(1) != nullptr && dbSearchPartyMember(6) != nullptr && dbGetFormationSlot(1) < 4 &&
         dbGetFormationSlot(6) < 4;
}

// Leader 1 becomes 6, and any other leader becomes 1. Callers check menuMainCanSwapLeader first.
void menuMainSwapLeader() { dbSetLeaderIfPlaced(dbGetLeader() == 1 ? 6 : 1, false, false); }

// Picks one of the first four formation members at random, with more weight for those who have
// lost more HP. Members at 0 HP and empty slots are left out. HP comes from the party record,
// while the player record is what is returned.
const stChara* menuMainChooseSpeaker() {
  const stChara* candidates[4] = {};
  int32_t weights[4] = {};
  int32_t n = 0, sum = 0;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = dbGetFormationMember(slot);
    if (id <= 0) continue;
    const stChara* player = dbSearchCharaPlayer(id);
    const stChara* member = dbSearchPartyMember(id);
    if (player == nullptr || member == nullptr) continue;
    const int32_t hp = dbCharaGetHp(member);
    const int32_t maxHp = dbCharaGetMaxHp(member);
    if (hp <= 0) continue;
    const float lost = 1.0f - (maxHp > 0 ? static_cast<float>(hp) / static_cast<float>(maxHp) : 1.0f);
    candidates[n] = player;
    // The cube keeps light wounds near the base weight: full HP gives 100, half HP gives 0.125 *
    // 900 + 100, cut to 212, and 1 HP of 100 gives 973.
    weights[n] = static_cast<int32_t>(lost * lost * lost * 900.0f + 100.0f);
    sum += weights[n++];
  }
  if (n == 0) return uiMenuVoiceChara(true, -1);
  // The draw runs from 0 to the sum inclusive. With weights 100 and 212, values 1 to 100 pick the
  // first member and 101 to 312 the second. A 0 falls in no range and ends at the first candidate
  // below.
  const int32_t r = crtRand() % (sum + 1);
  int32_t before = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (before < r && before + weights[i] >= r) return candidates[i];
    before += weights[i];
  }
  return candidates[0];
}

// Full HP gives 2, above 70 percent 3, above 40 percent 4 and the rest 5. The limits are
// exclusive: 71 of 100 gives 3, 70 gives 4 and 40 gives 5. A speaker outside the party counts as
// being at full HP.
int32_t menuMainVoiceKind(const stChara* speaker) {
  const stChara* member = dbSearchPartyMember(dbCharaRecordGetId(speaker));
  const int32_t hp = member != nullptr ? dbCharaGetHp(member) : 100;
  const int32_t maxHp = member != nullptr ? dbCharaGetMaxHp(member) : 100;
  if (hp == maxHp) return 2;
  const float rate = maxHp > 0 ? static_cast<float>(hp) / static_cast<float>(maxHp) : 0.0f;
  if (rate > 0.7f) return 3;
  if (rate > 0.4f) return 4;
  return 5;
}

WndObject* MenuMainWindow(int32_t mode) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMmName;
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = menuMainWindowProc;
  desc.transProc = mmTransition;
  WndObject* win = wndCreate(&desc);
  MenuMainWindowData* d = mmData(win);
  if (win == nullptr || d == nullptr) {
    QV_LOG_WARN("main menu: cannot open");
    return win;
  }
  // Set after creation, since the created message does not carry the mode. The steps first need it
  // when the wheel is built.
  d->mode = static_cast<uint8_t>(mode);
  QV_LOG_INFO("main menu: open (mode %d)", mode);
  QV_LOG_INFO("menu: opened");
  return win;
}

// Besides answering, this runs the menu's input, so the menu moves on only while its owner keeps
// calling it. The block is looked up again afterwards because a step may have closed the menu.
bool MenuMainWindowIsOpen(WndObject* menu) {
  if (menu == nullptr || mmData(menu) == nullptr) return false;
  wndInput(menu, wndGetDefaultInput());
  MenuMainWindowData* d = mmData(menu);
  if (d == nullptr) return false;
  if (d->question != nullptr) wndSetState(d->question, kWndStateInputTaken);
  return true;
}

WndObject* MenuMainWindowClose(WndObject* menu) {
  if (menu == nullptr) return nullptr;
  wndSetFinished(menu);
  wndClose(menu);
  return nullptr;
}

// Affects wheels built from now on; one already on screen keeps its save entry. Gives false when
// the menu has no block.
bool MenuMainWindowDisableSave(WndObject* menu) {
  MenuMainWindowData* d = mmData(menu);
  if (d == nullptr) return false;
  d->saveDisabled = 1;
  return true;
}

const MenuMainWindowData* menuMainGetData(const WndObject* menu) { return mmData(menu); }

int32_t menuMainWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  // Handled before the block is looked up, because this message is what creates it.
  if (msg == kWndMsgCreated) {
    mmCreated(win);
    return 0;
  }
  MenuMainWindowData* d = mmData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput: {
      const float fps = frameRateGet();
      d->frameStep = fps > 0.0f ? 60.0f / fps : 60.0f;
      // Only the return value is used after the step, since a step that closed the menu may have
      // freed the block.
      if (d->step != nullptr && d->step(d) != 0) {
        wndSetFinished(win);
        wndClose(win);
      }
      break;
    }
    // The block stays attached here and is freed on the unlinked message, which still needs the
    // sub-screen and save job pointers.
    case kWndMsgClosing:
      d->background = menuDetailFadeOut(d->background);
      mmCloseAll(d, false);
      d->question = uiAnswerCheckWindowClose(d->question);
      gameCoreRestoreCamera(&d->savedCamera);
      gameCoreRestoreLights(&d->savedLights);
      break;
    case kWndMsgUnlinked:
      if (d->subScreen != nullptr) {
        if (d->subOps.close != nullptr) {
          d->subOps.close(d->subScreen);
        } else {
          // Used for the items screen, which leaves the stored operations empty.
          wndClose(d->subScreen);
        }
      }
      if (d->saveJob != nullptr) saveJobRelease(d->saveJob);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      QV_LOG_INFO("main menu: closed");
      QV_LOG_INFO("menu: closed");
      break;
    default:
      break;
  }
  return 0;
}

void menuMainRegister() {
  // The current hooks are read, changed and written back, so entries set by others are kept. The
  // dungeon hooks below are treated the same way.
  SlgBaseHooks slg = slgBaseGetHooks();
  slg.mainMenuOpen = MenuMainWindow;
  slg.mainMenu.isOpen = MenuMainWindowIsOpen;
  slg.mainMenu.close = [](WndObject* w) { MenuMainWindowClose(w); };
  slgBaseSetHooks(slg);
  RdDungeonHooks rd = rdGetDungeonHooks();
  // The dungeon always opens the menu in mode 0, the mode that offers save and load.
  rd.menuOpen = []() -> void* { return MenuMainWindow(0); };
  rd.menuIsOpen = [](void* m) { return MenuMainWindowIsOpen(static_cast<WndObject*>(m)); };
  rd.menuClose = [](void* m) { MenuMainWindowClose(static_cast<WndObject*>(m)); };
  // Entry 15 is the save command.
  rd.menuDisableEntry = [](void* m, int32_t entry) {
    // Any entry other than save gives false and changes nothing.
    return entry == kMenuCmdSave && MenuMainWindowDisableSave(static_cast<WndObject*>(m));
  };
  rdSetDungeonHooks(rd);
  MenuScreenOps plan;
  plan.open = [](const MenuScreenContext& c) { return menuPlanOpen(c.mainWindow, *c.frames); };
  plan.isOpen = menuPlanIsOpen;
  plan.close = [](WndObject* w) { menuPlanClose(w); };
  menuMainSetScreen(kMenuCmdPlan, plan);
  menuEquipRegister();
  menuPartyRegister();
  shopRegister();
}
