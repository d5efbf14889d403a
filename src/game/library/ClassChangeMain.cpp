/*
 * Runs the class change as a window that wraps the equipment screen. Polling
 * ClassChangeMainWindowIsOpen passes input to the window, whose procedure runs one step: wait for
 * the backdrop, put up the furniture and open the equipment screen, poll it until it ends, then
 * take everything down. Camera and lights are saved when the window is created and given back when
 * it closes or is unlinked, so the restore also happens if the caller closes it early.
 */
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "game/core/GameCore.h"
#include "game/library/ArchiveMain.h"
#include "game/menu/MenuEquip.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kClassChangeBackground = 9;
constexpr int32_t kClassChangeTitle = 29;
// Room for the party listing; only the first entry is used.
constexpr int32_t kClassChangePartyMax = 32;

struct ClassChangeMainWindowData;
using ClassChangeStep = int32_t (*)(ClassChangeMainWindowData* d);

// Zeroed at creation, which makes state 0 and the null pointers the starting point of the step,
// and freed by the window procedure.
struct ClassChangeMainWindowData {
  int32_t state;
  int32_t argument;  // the equipment screen's caller window; always none
  WndObject* keyGuide;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* background;
  WndObject* equip;
  ClassChangeStep step;
  void (*drawHook)(WndObject* win, ClassChangeMainWindowData* d);
  // Holds a real camera only if cameraSaved is true; savedLights depends on lightsSaved in the
  // same way.
  GameCamera savedCamera;
  GameLightBlock savedLights;
  // Without a game core at creation there is nothing to give back.
  bool cameraSaved;
  // Kept apart from cameraSaved because each save reports its own success and each restore tests
  // its own flag.
  bool lightsSaved;
};

// Null for a null window and for one whose block was never allocated or is already freed.
ClassChangeMainWindowData* ccData(const WndObject* w) {
  return w != nullptr ? static_cast<ClassChangeMainWindowData*>(wndGetUserData(w)) : nullptr;
}

// Returns 1 only from state 2, which makes the procedure mark the window finished. The window and
// its backdrop still exist then, until the caller closes it.
int32_t classChangeStep(ClassChangeMainWindowData* d) {
  switch (d->state) {
    case 0: {
      // Leaves the state at 0, so the whole set-up is put off until the backdrop is ready.
      if (!uiBgWindowIsReady(d->background)) break;
      if (d->menuFrame != nullptr) {
        uiMenuFrameSetTitle(d->menuFrame, kClassChangeTitle, false);
        uiMenuFrameSetMode(d->menuFrame, 1, false);
      } else {
        d->menuFrame = uiMenuFrameCreate(kClassChangeTitle, 1);
      }
      if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
      ifKeyAssignClear(d->keyGuide);
      if (d->underExp == nullptr) d->underExp = uiUnderExpCreate("", nullptr, 8, 480.0f, 488.0f);
      // Zeroed so that party[0] is null, not garbage, when the listing writes nothing.
      stChara* party[kClassChangePartyMax] = {};
      dbListPartyMembers(party, kClassChangePartyMax);
      // An empty party hands over character 0, which the equipment screen treats as nobody.
      const int32_t chara = dbCharaGetId(party[0]);
      const MenuFrameSet frames{d->menuFrame, d->underExp, d->keyGuide};
      WndObject* caller = nullptr;  // the argument field, never set
      d->equip = menuEquipOpen(kMenuEquipClass, chara, caller, &frames);
      QV_LOG_INFO("class change: equipment screen %s (character %d)", d->equip != nullptr ? "open" : "refused", chara);
      // Taken even after a refusal: the next input message finds no open screen and sets state 2,
      // and the one after that closes the furniture and returns 1.
      d->state = 1;
      break;
    }
    case 1:
      // A screen that could not open is finished at once (menuEquipIsOpen answers false for null).
      if (!menuEquipIsOpen(d->equip)) d->state = 2;
      break;
    case 2:
      d->menuFrame = uiMenuFrameClose(d->menuFrame);
      d->keyGuide = wndClose(d->keyGuide);
      d->underExp = uiUnderExpClose(d->underExp);
      // The result replaces the handle because the window procedure passes equip to menuEquipClose
      // once more when the window goes.
      d->equip = menuEquipClose(d->equip);
      QV_LOG_INFO("class change: closed");
      return 1;
    default:
      break;
  }
  return 0;
}

int32_t classChangeMainWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgCreated) {
    wndSetPlainText(win);
    auto* d =
        static_cast<ClassChangeMainWindowData*>(mlMemory::AllocInterfaceHigh(sizeof(ClassChangeMainWindowData), "Resource"));
    if (d == nullptr) {
      QV_LOG_WARN("class change: no block; the window closes");
      // The window is left without user data, so its later messages are ignored and the poll
      // reports it as not open.
      wndClose(win);
      return 0;
    }
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    wndSetUserData(win, d);
    // Saved here, before any step can open the equipment screen, so the values are the ones from
    // before the preview.
    d->cameraSaved = gameCoreSaveCamera(&d->savedCamera);
    d->lightsSaved = gameCoreSaveLights(&d->savedLights);
    d->background = uiBgWindowCreate(kClassChangeBackground, 0.0f, 0.0f);
    d->step = classChangeStep;
    return 0;
  }
  ClassChangeMainWindowData* d = ccData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (d->step(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgDrawBeforeBack:
      if (d->drawHook != nullptr) d->drawHook(win, d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->background != nullptr) uiBgWindowClose(d->background);
      // Closed from outside while the equipment screen still runs: its preview must not outlive us.
      d->equip = menuEquipClose(d->equip);
      // Restored only after the equipment screen is closed; the other way round, its preview could
      // still change what was just given back.
      if (d->cameraSaved) gameCoreRestoreCamera(&d->savedCamera);
      if (d->lightsSaved) gameCoreRestoreLights(&d->savedLights);
      // Cleared first, so a second closing message finds no block and neither restores nor frees
      // again.
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

WndObject* ClassChangeMainWindow() {
  WndObject* win = wndCreateScreen("ClassChangeMainWindow", classChangeMainWindowProc);
  if (win != nullptr) QV_LOG_INFO("class change: opened");
  return win;
}

// Has to be polled once per frame, because the input it passes on is what runs the step. The data
// is looked up again afterwards, as that step may have ended the screen.
bool ClassChangeMainWindowIsOpen(WndObject* win) {
  if (win == nullptr || !wndIsAlive(win) || ccData(win) == nullptr) return false;
  wndInput(win, wndGetDefaultInput());
  return ccData(win) != nullptr && !wndIsFinished(win);
}

// Also usable while the equipment screen is still running; the window procedure then closes that
// screen before restoring camera and lights.
WndObject* ClassChangeMainWindowClose(WndObject* win) {
  if (win != nullptr && wndIsAlive(win)) wndClose(win);
  return nullptr;
}

int32_t classChangeGetState(const WndObject* win) {
  const ClassChangeMainWindowData* d = ccData(win);
  return d != nullptr ? d->state : -1;
}

WndObject* classChangeGetEquip(const WndObject* win) {
  const ClassChangeMainWindowData* d = ccData(win);
  return d != nullptr ? d->equip : nullptr;
}
