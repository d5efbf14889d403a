/*
 * Runs the library as a state machine that advances once per LibraryMainWindowIsOpen call: that
 * call sends input to the window, and lmProc hands it to lmStep. States 0 to 3 build the furniture
 * and run the wheel, 4 to 9 wait on an opened screen, 11 leads back to the wheel and 12 tears
 * down. Screens are reached through the g_libScreens table, so an entry must be registered before
 * its command can open anything. Registration also hooks the screens into the camp menu and the
 * library into the base.
 */
#include "game/library/LibraryMain.h"

#include <cstring>

#include "anim2d/menu/UiMenuDetail.h"
#include "base/Log.h"
#include "game/library/LibCharaInfo.h"
#include "game/library/LibDungeonInfo.h"
#include "game/library/LibMonsterInfo.h"
#include "game/library/LibPlayData.h"
#include "game/menu/MenuMissionBoard.h"
#include "game/menu/MenuPlan.h"
#include "game/menu/MenuScreens.h"
#include "game/world/SlgBase.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// Both ends count, so 13 - 8 + 1 gives six slots, and a command's slot is its id minus 8. lmStep
// has one waiting state per slot, 4 to 9, so a wider command range needs more states there and
// must not run into 11.
constexpr int32_t kLmScreens = kLibraryLastCommand - kLibraryFirstCommand + 1;
LibraryScreenOps g_libScreens[kLmScreens];

// Zeroed on creation, so it starts in state 0 with no children. A null pointer means that the
// piece has to be made again, which lmStep relies on after a screen has finished.
struct LibraryWindowState {
  int32_t state;
  WndObject* window;
  WndObject* wheel;
  WndObject* detail;
  WndObject* background;
  WndObject* keyGuide;
  WndObject* frame;
  WndObject* underExp;
  WndObject* screen;
  // Outlives the wheel: the next wheel is opened with it, so the player comes back to the command
  // decided last. It is 0, which is no library command, until the first decision.
  int32_t lastCommand;
  int32_t openCommand;
};

// Gives null for a null window and also for one whose block is gone, which is how the callers
// recognise a window that failed or has been cleaned up.
LibraryWindowState* lmState(const WndObject* w) {
  return w != nullptr ? static_cast<LibraryWindowState*>(wndGetUserData(w)) : nullptr;
}

// Makes only what is missing, so it can run on every return to the wheel. The order is background,
// detail, wheel, each placed after the one before it.
void lmBuildWheel(LibraryWindowState* d, bool fromTop) {
  if (d->detail == nullptr) {
    d->detail = uiMenuDetailCreate();
    if (d->detail != nullptr) wndPlaceAfter(d->detail, d->background);
  }
  if (d->wheel != nullptr) return;
  d->wheel = uiMenuCommandCreate();
  if (d->wheel == nullptr) return;
  uiMenuCommandClear(d->wheel);
  // The wheel is filled anew each time it is made, so a command unlocked since the last visit
  // appears and a locked one is left out.
  for (int32_t id = kLibraryFirstCommand; id <= kLibraryLastCommand; ++id)
    if (uiMenuCommandIsUnlocked(id)) uiMenuCommandAdd(d->wheel, id);
  uiMenuCommandOpen(d->wheel, d->lastCommand, fromTop);
  if (d->detail != nullptr) wndPlaceAfter(d->wheel, d->detail);
}

void lmOpenScreen(LibraryWindowState* d, int32_t command) {
  if (command < kLibraryFirstCommand || command > kLibraryLastCommand) return;
  // Sounds before the open is tried, so it is heard even when the slot is empty or the screen
  // fails.
  wndPlaySystemSound(1);
  const LibraryScreenOps& ops = g_libScreens[command - kLibraryFirstCommand];
  LibraryScreenArgs args{d->window, d->frame, d->underExp, d->keyGuide};
  // Play data keeps its first argument only; it has always been handed the menu frame.
  if (command == kLibraryLastCommand) args.owner = d->frame;
  d->screen = ops.open != nullptr ? ops.open(args) : nullptr;
  // Only command 8 goes on with the library's explanation bar. For the others it is closed here,
  // and state 1 makes a new one on the way back.
  if (command != kLibraryFirstCommand) d->underExp = uiUnderExpClose(d->underExp);
  d->detail = uiMenuDetailClose(d->detail);
  d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
  d->openCommand = command;
  QV_LOG_INFO("library: command %d %s", command, d->screen != nullptr ? "opened" : "opened nothing");
  // A screen that could not open counts as one that closed at once.
  d->state = d->screen != nullptr ? 4 + (command - kLibraryFirstCommand) : 11;
}

// Moves on by at most one state per call and returns 1 only from state 12, on which lmProc marks
// the window finished. A break without a state change means that the same state runs again next
// frame.
int32_t lmStep(LibraryWindowState* d) {
  const PadState* pad = padGet(0);
  switch (d->state) {
    case 0:
    case 1:
      if (!uiBgWindowIsReady(d->background)) break;
      // After a screen the frame still exists, and since the screen was given it, its title and
      // mode may have changed. Both are set back to the values a new frame is created with.
      if (d->frame != nullptr) {
        uiMenuFrameSetTitle(d->frame, 4, false);
        uiMenuFrameSetMode(d->frame, 1, false);
      } else {
        d->frame = uiMenuFrameCreate(4, 1);
      }
      if (d->underExp == nullptr) d->underExp = uiUnderExpCreate("", nullptr, 8, 480.0f, 488.0f);
      // State 0 is the first entry and state 1 a return from a screen, so fromTop is true only
      // once in the life of the window.
      lmBuildWheel(d, d->state == 0);
      d->state = 2;
      break;
    case 2:
      // The guide is made once and kept while screens are open. Its entries are cleared and set
      // again on each pass, because a screen gets the same guide and may have filled it
      // differently.
      if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
      ifKeyAssignClear(d->keyGuide);
      ifKeyAssignSetHelp(d->keyGuide, 0);
      ifKeyAssignSetHelp(d->keyGuide, 5);
      d->state = 3;
      break;
    case 3:
      // Cancel is read before the wheel, so a frame with both leaves.
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 12;
      } else if (d->wheel != nullptr && uiMenuCommandInput(d->wheel)) {
        const int32_t command = uiMenuCommandGetCurrent(d->wheel);
        if (command >= kLibraryFirstCommand && command <= kLibraryLastCommand) {
          d->lastCommand = command;
          lmOpenScreen(d, command);
        }
      }
      uiMenuCommandShowDetail(d->wheel, d->underExp);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
      // State 6, for example, is slot 2 and so command 10. isOpen is also what drives the screen's
      // own frame, as play data shows, so it is called once per step. A slot without isOpen ends
      // its screen at once.
      const LibraryScreenOps& ops = g_libScreens[d->state - 4];
      if (ops.isOpen != nullptr && ops.isOpen(d->screen)) break;
      if (ops.close != nullptr) ops.close(d->screen);
      d->screen = nullptr;
      d->state = 11;
      break;
    }
    case 11:
      QV_LOG_INFO("library: back from command %d", d->openCommand);
      // Uses 1 and not 0, so that the wheel is rebuilt as a return. The rebuild itself happens in
      // the next step.
      d->state = 1;
      break;
    case 12:
      // The background is missing here on purpose: lmProc closes it when the window itself goes.
      d->frame = uiMenuFrameClose(d->frame);
      d->keyGuide = wndClose(d->keyGuide);
      d->underExp = uiUnderExpClose(d->underExp);
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
      QV_LOG_INFO("library: closed");
      return 1;
    default:
      break;
  }
  return 0;
}

// Owns the block from kWndMsgCreated until the window closes or is unlinked, whichever message
// comes first.
int32_t lmProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgCreated) {
    wndSetPlainText(win);
    auto* d = static_cast<LibraryWindowState*>(mlMemory::AllocInterfaceHigh(sizeof(LibraryWindowState), "Resource"));
    if (d == nullptr) {
      // The user data stays null in this case, so the later messages of the window end at the null
      // check below.
      QV_LOG_WARN("library: no block; the window closes");
      wndClose(win);
      return 0;
    }
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->window = win;
    wndSetUserData(win, d);
    d->background = uiBgWindowCreate(10, 0.0f, 0.0f);
    return 0;
  }
  LibraryWindowState* d = lmState(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (lmStep(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->background != nullptr) wndClose(d->background);
      // Cleared before the free, so the cleanup runs once: when the second of the two messages
      // arrives, lmState gives null and the proc returns before the switch.
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// The entry is copied, so the caller may pass a local, as libraryMainRegister does. The members
// are plain function pointers, so a lambda given here cannot capture anything.
void librarySetScreen(int32_t command, const LibraryScreenOps& ops) {
  if (command < kLibraryFirstCommand || command > kLibraryLastCommand) return;
  g_libScreens[command - kLibraryFirstCommand] = ops;
}

// The pointer leads into the table itself, so a later librarySetScreen for the same command shows
// through it.
const LibraryScreenOps* libraryGetScreen(int32_t command) {
  if (command < kLibraryFirstCommand || command > kLibraryLastCommand) return nullptr;
  return &g_libScreens[command - kLibraryFirstCommand];
}

WndObject* LibraryMainWindow() {
  WndObject* win = wndCreateScreen("LibraryMainWindow", lmProc);
  if (win != nullptr) QV_LOG_INFO("library: opened");
  return win;
}

bool LibraryMainWindowIsOpen(WndObject* win) {
  // A window that closed itself for want of its block has no state: it has finished.
  if (win == nullptr || !wndIsAlive(win) || lmState(win) == nullptr) return false;
  wndInput(win, wndGetDefaultInput());
  // The state is fetched again because the input just sent may have closed the window and freed
  // its block.
  return lmState(win) != nullptr && !wndIsFinished(win);
}

// The alive check keeps a window that has already gone from being closed a second time.
WndObject* LibraryMainWindowClose(WndObject* win) {
  if (win != nullptr && wndIsAlive(win)) wndClose(win);
  return nullptr;
}

// The step states start at 0, so -1 cannot be mistaken for one of them.
int32_t libraryMainGetState(const WndObject* win) {
  const LibraryWindowState* d = lmState(win);
  return d != nullptr ? d->state : -1;
}
WndObject* libraryMainGetWheel(const WndObject* win) {
  const LibraryWindowState* d = lmState(win);
  return d != nullptr ? d->wheel : nullptr;
}
WndObject* libraryMainGetScreen(const WndObject* win) {
  const LibraryWindowState* d = lmState(win);
  return d != nullptr ? d->screen : nullptr;
}
int32_t libraryMainGetLastCommand(const WndObject* win) {
  const LibraryWindowState* d = lmState(win);
  return d != nullptr ? d->lastCommand : 0;
}

// Registers six screens for the library, then five of them for the camp menu, which gets no plan
// screen from here, and last the base hooks. The entries adapt one shared argument struct to the
// parameter list of each screen.
void libraryMainRegister() {
  LibraryScreenOps plan;
  plan.open = [](const LibraryScreenArgs& a) {
    return menuPlanOpen(a.owner, MenuFrameSet{a.frame, a.underExp, a.keyGuide});
  };
  plan.isOpen = menuPlanIsOpen;
  plan.close = [](WndObject* w) { menuPlanClose(w); };
  librarySetScreen(kMenuCmdPlan, plan);
  LibraryScreenOps playData;
  playData.open = [](const LibraryScreenArgs& a) {
    return MenuLibPlayDataMainWindow(a.owner, a.frame, a.underExp, a.keyGuide);
  };
  playData.isOpen = MenuLibPlayDataMainWindowIsOpen;
  // The screen's close function returns a window pointer while the slot wants a function without a
  // result, so the lambda drops it.
  playData.close = [](WndObject* w) { MenuLibPlayDataMainWindowClose(w); };
  librarySetScreen(kMenuCmdPlayData, playData);
  LibraryScreenOps chara;
  chara.open = [](const LibraryScreenArgs& a) {
    return MenuCharacterInfoMainWindow(a.owner, a.frame, a.underExp, a.keyGuide);
  };
  chara.isOpen = MenuCharacterInfoMainWindowIsOpen;
  chara.close = [](WndObject* w) { MenuCharacterInfoMainWindowClose(w); };
  librarySetScreen(kMenuCmdCharaInfo, chara);
  LibraryScreenOps missions;
  missions.open = [](const LibraryScreenArgs& a) {
    return menuMissionBoardOpen(a.owner, MenuFrameSet{a.frame, a.underExp, a.keyGuide}, kMissionBoardView);
  };
  missions.isOpen = menuMissionBoardIsOpen;
  missions.close = menuMissionBoardClose;
  librarySetScreen(kMenuCmdMissions, missions);
  LibraryScreenOps dungeons;
  dungeons.open = [](const LibraryScreenArgs& a) {
    return MenuDungeonInfoMainWindow(a.owner, a.frame, a.underExp, a.keyGuide);
  };
  dungeons.isOpen = MenuDungeonInfoMainWindowIsOpen;
  dungeons.close = [](WndObject* w) { MenuDungeonInfoMainWindowClose(w); };
  librarySetScreen(kMenuCmdDungeonInfo, dungeons);
  LibraryScreenOps monsters;
  // This screen takes no owner, so a.owner is not passed on.
  monsters.open = [](const LibraryScreenArgs& a) { return MenuMonsterInfoMainWindow(a.frame, a.underExp, a.keyGuide); };
  monsters.isOpen = MenuMonsterInfoMainWindowIsOpen;
  monsters.close = [](WndObject* w) { MenuMonsterInfoMainWindowClose(w); };
  librarySetScreen(kMenuCmdMonsterInfo, monsters);

  MenuScreenOps camp;
  camp.open = [](const MenuScreenContext& c) {
    // Play data gets the frame as its owner here too, as in lmOpenScreen. The other camp screens
    // that take an owner get the main window.
    return MenuLibPlayDataMainWindow(c.frames->frame, c.frames->frame, c.frames->underExp, c.frames->keyGuide);
  };
  camp.isOpen = MenuLibPlayDataMainWindowIsOpen;
  camp.close = [](WndObject* w) { MenuLibPlayDataMainWindowClose(w); };
  menuMainSetScreen(kMenuCmdPlayData, camp);
  MenuScreenOps campChara;
  campChara.open = [](const MenuScreenContext& c) {
    return MenuCharacterInfoMainWindow(c.mainWindow, c.frames->frame, c.frames->underExp, c.frames->keyGuide);
  };
  campChara.isOpen = MenuCharacterInfoMainWindowIsOpen;
  campChara.close = [](WndObject* w) { MenuCharacterInfoMainWindowClose(w); };
  menuMainSetScreen(kMenuCmdCharaInfo, campChara);
  MenuScreenOps campMissions;
  campMissions.open = [](const MenuScreenContext& c) {
    return menuMissionBoardOpen(c.mainWindow, *c.frames, kMissionBoardView);
  };
  campMissions.isOpen = menuMissionBoardIsOpen;
  campMissions.close = menuMissionBoardClose;
  menuMainSetScreen(kMenuCmdMissions, campMissions);
  MenuScreenOps campDungeons;
  campDungeons.open = [](const MenuScreenContext& c) {
    return MenuDungeonInfoMainWindow(c.mainWindow, c.frames->frame, c.frames->underExp, c.frames->keyGuide);
  };
  campDungeons.isOpen = MenuDungeonInfoMainWindowIsOpen;
  campDungeons.close = [](WndObject* w) { MenuDungeonInfoMainWindowClose(w); };
  menuMainSetScreen(kMenuCmdDungeonInfo, campDungeons);
  MenuScreenOps campMonsters;
  campMonsters.open = [](const MenuScreenContext& c) {
    return MenuMonsterInfoMainWindow(c.frames->frame, c.frames->underExp, c.frames->keyGuide);
  };
  campMonsters.isOpen = MenuMonsterInfoMainWindowIsOpen;
  campMonsters.close = [](WndObject* w) { MenuMonsterInfoMainWindowClose(w); };
  menuMainSetScreen(kMenuCmdMonsterInfo, campMonsters);

  // Read, changed and written back as a whole, so hooks other than the library and the missions
  // keep their values.
  SlgBaseHooks slg = slgBaseGetHooks();
  slg.library.open = LibraryMainWindow;
  slg.library.isOpen = LibraryMainWindowIsOpen;
  slg.library.close = [](WndObject* w) { LibraryMainWindowClose(w); };
  slg.missions.open = menuMissionBaseOpen;
  slg.missions.isOpen = menuMissionBaseIsOpen;
  slg.missions.close = [](WndObject* w) { menuMissionBaseClose(w); };
  slgBaseSetHooks(slg);
}

// The user data is set after creation, so a proc must not expect `state` in messages sent while
// the window is being created.
WndObject* libraryScreenWindow(const char* name, WndProc proc, void* state) {
  WndObject* win = wndCreateScreen(name, proc);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, state);
  wndSetPlainText(win);
  return win;
}
