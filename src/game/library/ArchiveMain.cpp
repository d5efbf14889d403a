/*
 * Runs the archive screen as a window whose procedure calls one step function per input message.
 * ArchiveMainWindowIsOpen feeds the window that input, so the screen moves on only while it is
 * polled. The main step sets up the furniture and the command wheel, waits for a choice and swaps
 * the step pointer to a child runner. The runner opens, polls and closes the child from a small
 * table, then swaps the main step back. Both work on one data block, and the event viewer and the
 * gallery borrow its menu frame and key guide by address.
 */
#include "game/library/ArchiveMain.h"

#include <cstring>
#include <initializer_list>

#include "anim2d/menu/UiMenuDetail.h"
#include "base/Log.h"
#include "game/library/EventViewer.h"
#include "game/library/GalleryWnd.h"
#include "game/library/SoundTest.h"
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

// Backdrop ids for uiBgWindowCreate. In the child table 0 stands for no backdrop, so a real id has
// to be above 0.
constexpr int32_t kArchiveBackground = 8;
constexpr int32_t kSoundTestBackground = 6;
constexpr int32_t kEventViewerBackground = 7;
constexpr int32_t kArchiveTitle = 16;
constexpr int32_t kArchiveSoundTestTitle = 19;

struct ArchiveMainWindowData;
using ArchiveStep = int32_t (*)(ArchiveMainWindowData* d);

// Lives from the window's creation to its closing or unlinking; a window without this block counts
// as not open.
struct ArchiveMainWindowData {
  int32_t state;
  // Means something only while step is a child runner: it keeps its last value, 2, after the child
  // is gone.
  int32_t childState;
  WndObject* window;
  WndObject* keyGuide;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* wheel;
  WndObject* detail;
  WndObject* background;
  WndObject* screenBackground;  // the running screen's own room over the archive's, null without one
  WndObject* child;
  // Called without a null check on each input message, so it has to hold a real step from creation
  // on.
  ArchiveStep step;
  void (*drawHook)(WndObject* win, ArchiveMainWindowData* d);
  // Id of the last decided command, 0 before the first decision; the wheel is reopened on it.
  int32_t lastCommand;
};

int32_t archiveStepMain(ArchiveMainWindowData* d);

// Null for a null window and also after the block was freed, since closing clears the user data;
// callers test the result for both.
ArchiveMainWindowData* arcData(const WndObject* w) {
  return w != nullptr ? static_cast<ArchiveMainWindowData*>(wndGetUserData(w)) : nullptr;
}

// The frame outlives the wheel but not an event replay, which closes it through the borrowed slot.
// So it is either retitled, as a child may have changed the title, or made anew.
void archiveShowFrame(WndObject** frame, int32_t title) {
  if (*frame != nullptr) {
    uiMenuFrameSetTitle(*frame, title, false);
    uiMenuFrameSetMode(*frame, 1, false);
  } else {
    *frame = uiMenuFrameCreate(title, 1);
  }
}

// Rebuilds only what is missing. The placing calls keep the order backdrop, detail, wheel.
void archiveBuildCommands(ArchiveMainWindowData* d, bool fromTop) {
  if (d->detail == nullptr) {
    d->detail = uiMenuDetailCreate();
    if (d->detail != nullptr) wndPlaceAfter(d->detail, d->background);
  }
  // A wheel that is still there keeps its commands and cursor; this happens when a decided command
  // started no screen.
  if (d->wheel != nullptr) return;
  d->wheel = uiMenuCommandCreate();
  if (d->wheel == nullptr) return;
  uiMenuCommandClear(d->wheel);
  for (int32_t id : {kArchiveCmdEventViewer, kArchiveCmdGallery, kArchiveCmdSoundTest})
    if (uiMenuCommandIsUnlocked(id)) uiMenuCommandAdd(d->wheel, id);
  // On the first set-up lastCommand is 0 and fromTop is true; after a child such as the gallery it
  // is 24 and false.
  uiMenuCommandOpen(d->wheel, d->lastCommand, fromTop);
  if (d->detail != nullptr) wndPlaceAfter(d->wheel, d->detail);
}

// What each child screen is opened, polled and closed with.
struct ArchiveChild {
  const char* name;
  int32_t background;  // its own backdrop; 0: it stands on the archive's
  WndObject* (*open)(ArchiveMainWindowData* d);
  bool (*isOpen)(WndObject* w);
  void (*close)(WndObject* w);
};

const ArchiveChild kArcEventViewer{
    "event viewer", kEventViewerBackground,
    [](ArchiveMainWindowData* d) {
      // The viewer hides the backdrop it is lent during a replay: lend it the one that shows.
      return uiEventViewer(&d->menuFrame, &d->keyGuide, d->screenBackground != nullptr ? d->screenBackground : d->background);
    },
    uiEventViewerIsOpen, [](WndObject* w) { uiEventViewerClose(w); }};
const ArchiveChild kArcGallery{
    "gallery", 0, [](ArchiveMainWindowData* d) { return UiGallery(&d->menuFrame, &d->keyGuide); }, UiGalleryIsOpen,
    [](WndObject* w) { UiGalleryClose(w); }};
const ArchiveChild kArcSoundTest{"sound test", kSoundTestBackground,
                                 [](ArchiveMainWindowData* d) {
                                   // uiSoundTest takes no frame slot, unlike the other two
                                   // openers, so its title is set here.
                                   if (d->menuFrame != nullptr) uiMenuFrameSetTitle(d->menuFrame, kArchiveSoundTestTitle, false);
                                   return uiSoundTest();
                                 },
                                 uiSoundTestIsOpen, [](WndObject* w) { uiSoundTestClose(w); }};

// Runs one child through childState, one phase per input message: 0 opens, 1 polls, anything else
// cleans up. It returns 0 in each phase, so a child that ends leads back to the wheel and never
// finishes the archive itself.
int32_t archiveRunChild(ArchiveMainWindowData* d, const ArchiveChild& c) {
  switch (d->childState) {
    case 0:
      // The wheel's furniture goes first. The stored results matter: archiveBuildCommands and the
      // main step create these windows again only where the pointer is null.
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, false);
      d->underExp = uiUnderExpClose(d->underExp);
      // The screen's own room fades in over the study, which shows until it has arrived.
      if (c.background > 0 && d->screenBackground == nullptr) {
        // If this fails the pointer stays null and the child runs over the archive's backdrop; the
        // later phases test for that and leave the backdrop's alpha alone.
        d->screenBackground = uiBgWindowCreate(c.background, 0.0f, 0.0f);
        if (d->screenBackground != nullptr) wndPlaceAfter(d->screenBackground, d->background);
      }
      // Has to come after the backdrop is made, because the event viewer's opener picks
      // screenBackground if it is set and the viewer keeps that pointer.
      d->child = c.open(d);
      if (d->child == nullptr) {
        // Nothing to poll: refuse and rebuild the wheel instead of waiting for a screen that never closes.
        QV_LOG_WARN("archive: the %s could not open", c.name);
        wndPlaySystemSound(6);
        // The next input message then runs the clean-up phase, which skips the close for the null
        // child but still removes the room created above.
        d->childState = 2;
        break;
      }
      QV_LOG_INFO("archive: %s open", c.name);
      d->childState = 1;
      break;
    case 1:
      // Hidden once covered, so that a replay, which hides the screen's room, shows no study either.
      if (d->screenBackground != nullptr && uiBgWindowIsShown(d->screenBackground)) uiBgWindowSetAlpha(d->background, 0.0f);
      if (!c.isOpen(d->child)) d->childState = 2;
      break;
    default:
      // The child is closed before the room below, since the event viewer holds a pointer to that
      // room while it lives.
      if (d->child != nullptr) c.close(d->child);
      d->child = nullptr;
      if (d->screenBackground != nullptr) {
        // The archive's backdrop is made visible again before the room over it is closed, as phase
        // 1 may have set its alpha to 0.
        uiBgWindowSetAlpha(d->background, 1.0f);
        uiBgWindowClose(d->screenBackground);
        d->screenBackground = nullptr;
      }
      QV_LOG_INFO("archive: back from command %d", d->lastCommand);
      // state was set to 1 when the command was decided, so the main step goes through its set-up
      // again and then waits for a choice.
      d->step = archiveStepMain;
      break;
  }
  return 0;
}

int32_t archiveStepEventViewer(ArchiveMainWindowData* d) { return archiveRunChild(d, kArcEventViewer); }
int32_t archiveStepGallery(ArchiveMainWindowData* d) { return archiveRunChild(d, kArcGallery); }
int32_t archiveStepSoundTest(ArchiveMainWindowData* d) { return archiveRunChild(d, kArcSoundTest); }

// The menu's own state machine. It returns 1 only from state 3, which makes the window procedure
// mark the window finished.
int32_t archiveStepMain(ArchiveMainWindowData* d) {
  const PadState* pad = padGet(0);
  switch (d->state) {
    case 0:
    case 1:
      // Nothing is built until the backdrop is ready; the state stays as it is and the test is
      // repeated on the next input message.
      if (!uiBgWindowIsReady(d->background)) break;
      archiveShowFrame(&d->menuFrame, kArchiveTitle);
      // A replay closes the guide through its slot, so it may have to be created again. A guide
      // that survived still shows the child's entries and is cleared first.
      if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
      ifKeyAssignClear(d->keyGuide);
      ifKeyAssignSetHelp(d->keyGuide, 0);
      ifKeyAssignSetHelp(d->keyGuide, 5);
      if (d->underExp == nullptr) d->underExp = uiUnderExpCreate("", nullptr, 8, 480.0f, 488.0f);
      // State 0 occurs only once, at the start; each return to the wheel comes in with state 1, so
      // fromTop is false then.
      archiveBuildCommands(d, d->state == 0);
      QV_LOG_INFO("archive: wheel open on command %d", d->lastCommand);
      d->state = 2;
      break;
    case 2:
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 3;
        break;
      }
      // The bar under the wheel says what the command under the cursor opens, as the library's does.
      if (d->wheel == nullptr || !uiMenuCommandInput(d->wheel)) {
        uiMenuCommandShowDetail(d->wheel, d->underExp);
        break;
      }
      // Stored before the dispatch because the runner's log and the rebuilt wheel both read it.
      d->lastCommand = uiMenuCommandGetCurrent(d->wheel);
      QV_LOG_INFO("archive: command %d", d->lastCommand);
      switch (d->lastCommand) {
        case kArchiveCmdEventViewer:
          d->step = archiveStepEventViewer;
          break;
        case kArchiveCmdGallery:
          d->step = archiveStepGallery;
          break;
        case kArchiveCmdSoundTest:
          d->step = archiveStepSoundTest;
          break;
        default:
          break;
      }
      // An id without a case leaves the step unchanged: no sound, and state 1 below merely repeats
      // the set-up around the existing wheel.
      if (d->step != archiveStepMain) {
        wndPlaySystemSound(1);
        d->childState = 0;
      }
      d->state = 1;
      break;
    case 3:
      // The backdrop is left out here; the window procedure closes it together with the block.
      d->menuFrame = uiMenuFrameClose(d->menuFrame);
      d->keyGuide = wndClose(d->keyGuide);
      d->underExp = uiUnderExpClose(d->underExp);
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
      QV_LOG_INFO("archive: closed");
      return 1;
    default:
      break;
  }
  return 0;
}

int32_t archiveMainWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgCreated) {
    wndSetPlainText(win);
    auto* d = static_cast<ArchiveMainWindowData*>(mlMemory::AllocInterfaceHigh(sizeof(ArchiveMainWindowData), "Resource"));
    if (d == nullptr) {
      QV_LOG_WARN("archive: no block; the window closes");
      // No user data is set on this path, so later messages return early and
      // ArchiveMainWindowIsOpen answers false.
      wndClose(win);
      return 0;
    }
    // The zeroes are the starting point the steps rely on: state 0, no command decided, and null
    // pointers for windows yet to be created.
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->window = win;
    wndSetUserData(win, d);
    d->background = uiBgWindowCreate(kArchiveBackground, 0.0f, 0.0f);
    d->step = archiveStepMain;
    return 0;
  }
  ArchiveMainWindowData* d = arcData(win);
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
      // Reached with a room still present when the archive is closed while a child runs.
      if (d->screenBackground != nullptr) uiBgWindowClose(d->screenBackground);
      if (d->background != nullptr) uiBgWindowClose(d->background);
      // Cleared before the block is freed, so that if both closing messages arrive the second
      // finds no data and frees nothing twice.
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

WndObject* ArchiveMainWindow() {
  WndObject* win = wndCreateScreen("ArchiveMainWindow", archiveMainWindowProc);
  if (win != nullptr) QV_LOG_INFO("archive: opened");
  return win;
}

// Drives the screen as well as answering: the input passed on here is what runs the current step,
// so one call per frame is one step per frame.
bool ArchiveMainWindowIsOpen(WndObject* win) {
  if (win == nullptr || !wndIsAlive(win) || arcData(win) == nullptr) return false;
  wndInput(win, wndGetDefaultInput());
  // Looked up again because the step that just ran may have ended the screen.
  return arcData(win) != nullptr && !wndIsFinished(win);
}

// Returns null so that a caller can clear its handle in the same assignment.
WndObject* ArchiveMainWindowClose(WndObject* win) {
  if (win != nullptr && wndIsAlive(win)) wndClose(win);
  return nullptr;
}

int32_t archiveMainGetState(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->state : -1;
}
// Tests the step and not childState, which still reads 2 back in the menu.
int32_t archiveMainGetChildState(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr && d->step != archiveStepMain ? d->childState : -1;
}
WndObject* archiveMainGetWheel(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->wheel : nullptr;
}
WndObject* archiveMainGetChild(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->child : nullptr;
}
WndObject* archiveMainGetFrame(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->menuFrame : nullptr;
}
WndObject* archiveMainGetHelpBar(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->underExp : nullptr;
}
WndObject* archiveMainGetScreenBackground(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->screenBackground : nullptr;
}
int32_t archiveMainGetLastCommand(const WndObject* win) {
  const ArchiveMainWindowData* d = arcData(win);
  return d != nullptr ? d->lastCommand : 0;
}

void archiveRegister() {
  // Starts from the current hooks and replaces only the archive and class-change entries, so the
  // other facilities' hooks survive the write back.
  SlgBaseHooks slg = slgBaseGetHooks();
  slg.archive.open = ArchiveMainWindow;
  slg.archive.isOpen = ArchiveMainWindowIsOpen;
  slg.archive.close = [](WndObject* w) { ArchiveMainWindowClose(w); };
  slg.classChange.open = ClassChangeMainWindow;
  slg.classChange.isOpen = ClassChangeMainWindowIsOpen;
  slg.classChange.close = [](WndObject* w) { ClassChangeMainWindowClose(w); };
  slgBaseSetHooks(slg);
}
