/*
 * Lists the unlocked events, replays the chosen one and hides the change of scene behind black
 * fades. uiEventViewer gathers the records and creates the window, whose first tick builds the
 * list and the key guide. From then on uiEventViewerIsOpen does the work, once per frame: it
 * watches a running replay, brings the room back afterwards, or handles help, cancel and
 * selection. The caller lends its menu frame and key guide by address and its backdrop by pointer;
 * a replay closes the first two and hides the third.
 */
#include "game/library/EventViewer.h"

#include <cstdio>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTween.h"
#include "game/library/GalleryModel.h"
#include "game/library/MuseumList.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kEvMenuTitle = 17;
// Decides both whether the key guide gets its extra help entry and which category the help hook is
// set up with.
constexpr int32_t kEvHelpCategory = 14;
// Each null member falls back to the event system's own function, so one can be replaced without
// the other.
EventViewerHooks gEvHooks;

struct EventViewerFade {
  AdvTween tween;
  float level;       // what the last draw drew
  // Counts the hold; the tween does not move before it reaches 11.
  int32_t ticks;
  bool clearsAtFull;  // the fade to black: once it is black the replay shows in its place
  // Set after a full black frame was drawn; from the next draw on the level is 0 and nothing is
  // painted.
  bool spent;
};

struct EventViewerData {
  // Array owned by the viewer, filled with pointers to the records. It stays null when nothing is
  // unlocked or its allocation fails, and listed is then 0.
  const stVideo** videos;
  int32_t capacity;
  int32_t listed;
  WndObject* keyGuide;
  WndObject* list;
  WndObject* fadeIn;
  WndObject* fadeOut;
  // Borrowed: only its alpha is changed here, closing it is left to the lender.
  WndObject* background;
  // Addresses of the caller's own pointers, so that closing or recreating these windows updates
  // the caller's variables too.
  WndObject** menuFrameSlot;
  WndObject** keyGuideSlot;
  // True from the start of a replay until the room is back and its music was requested again.
  bool returning;
  // The music id at opening; 0 means there is nothing to start again.
  int32_t savedMusic;
  MuseumHelpHook help;
};

EventViewerData* evData(const WndObject* w) { return static_cast<EventViewerData*>(uiCommonData(w)); }

bool evStartReplay(int32_t id) {
  return gEvHooks.startReplay != nullptr ? gEvHooks.startReplay(id) : advStartEventReplay(id);
}
bool evRunning() { return gEvHooks.eventRunning != nullptr ? gEvHooks.eventRunning() : advIsEventRunning(); }

// Black over the whole screen, ramping over 0.3 s after an 11-tick hold.
int32_t evFadeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* f = static_cast<EventViewerFade*>(uiCommonData(win));
  if (f != nullptr) {
    if (msg == kWndMsgTick) {
      // Eleven tick messages raise the count from 0 to 11, and the twelfth is the first to move
      // the tween.
      if (f->ticks < 11) ++f->ticks;
      else if (!f->spent) advTweenStep(&f->tween);
    } else if (msg == kWndMsgDrawAfterBack) {
      if (f->spent) {
        f->level = 0.0f;
      } else {
        // The window's own alpha is part of the level, so a fade in a dimmed window does not reach
        // 1 and is not marked spent.
        f->level = f->tween.current * wndGetAlpha(win);
        if (f->level > 0.01f) uiDrawRect(0.0f, 0.0f, 0.0f, 960.0f, 544.0f, 0, 0, 0, f->level);
        // The level stays 1 until the next draw, so the viewer sees the black frame and hides its room.
        if (f->clearsAtFull && f->level >= 1.0f) f->spent = true;
      }
    } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
      uiCommonRelease(win);
      return 0;
    }
  }
  return wndDefProc(win, msg, a, b);
}

// Going from 0 to 1 covers the screen, from 1 to 0 uncovers it. Returns null when there is no
// memory for the fade.
WndObject* evFadeCreate(const char* name, float from, float to) {
  auto* f = static_cast<EventViewerFade*>(uiAllocData(sizeof(EventViewerFade), name));
  if (f == nullptr) return nullptr;
  advTweenInit(&f->tween, from);
  // The tween rests at its starting value during the hold, so the fade back from a replay begins
  // with solid black.
  advTweenStartFrom(&f->tween, from, to, 0.3f);
  f->level = 0.0f;
  // True for 0 to 1 and false for 1 to 0, since only the covering fade has to get out of the
  // replay's way.
  f->clearsAtFull = to > from;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = 0x400000;
  desc.frameType = 0;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = evFadeProc;
  desc.transProc = wndTransNone;
  return uiCommonCreate(&desc, f, 0);
}

float evFadeLevel(const WndObject* w) {
  const auto* f = static_cast<const EventViewerFade*>(uiCommonData(w));
  return f != nullptr ? f->level : 0.0f;
}

// The record's title (text offset at 4) and icon kind (u16 at 2, kind 5 drawn as 0).
uint32_t evIconKind(const stVideo* v) {
  const auto* p = reinterpret_cast<const uint8_t*>(v);
  // Put together from single bytes, low byte first, so the record needs no alignment: bytes 2 and
  // 0 give kind 2.
  const uint32_t kind = p[2] | (static_cast<uint32_t>(p[3]) << 8);
  return kind == 5 ? 0 : kind;
}

// Builds the row's markup, icon first and then title. Called for the list and again after a replay
// starts, when the new mark has been cleared.
void evRowText(const stVideo* v, char* out, int32_t size) {
  char title[kMuseumRowText];
  galleryCopyText(title, sizeof title, dbRecordText(v, 4));
  char line[kMuseumRowText * 2];
  // Kind 2 gives icon 330; kind 5 was turned into 0 and gives 328.
  std::snprintf(line, sizeof line, "#Icon[%u]%s", 328u + evIconKind(v), title);
  if (dbIsVideoNew(v)) {
    char mark[64];
    std::snprintf(mark, sizeof mark, "#FontPos[%d,@]#Icon[%d]\n", 396, 296);
    // Large enough for a full line plus a full mark, so joining them cuts nothing off.
    char both[kMuseumRowText * 2 + 64];
    std::snprintf(both, sizeof both, "%s%s", line, mark);
    galleryCopyText(out, size, both);
    return;
  }
  galleryCopyText(out, size, line);
}

// Does nothing while a guide exists, so it can be called each frame; that is how the guide returns
// after help or a replay closed it.
void evMakeKeyGuide(EventViewerData* d) {
  if (d->keyGuide != nullptr) return;
  d->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  if (d->keyGuide == nullptr) return;
  ifKeyAssignClear(d->keyGuide);
  ifKeyAssignSetHelp(d->keyGuide, 0);
  if (dbIsHelpCategoryOpen(kEvHelpCategory)) ifKeyAssignSetHelp(d->keyGuide, 28);
  ifKeyAssignSetHelp(d->keyGuide, 5);
}

void evBuildList(EventViewerData* d) {
  const char* caption = dbGetStrMenu(37);
  d->list = uiMuseumWndList(40.0f, 70.0f, caption != nullptr ? caption : "");
  if (d->list == nullptr) return;
  // Asks for at least one row, even when no event is unlocked.
  if (museumListAllocRows(d->list, d->capacity > 1 ? d->capacity : 1)) {
    for (int32_t i = 0; i < d->listed && d->videos[i] != nullptr; ++i) {
      char text[kMuseumRowText];
      evRowText(d->videos[i], text, sizeof text);
      // The event id and the record travel with the row; evDecide reads both back from the
      // selected one.
      if (!museumListSetRow(d->list, i, text, dbVideoGetEventId(d->videos[i]), 7, d->videos[i])) break;
    }
  }
  if (WndObject* inner = museumListInner(d->list)) {
    wndSetMouseOffsetY(inner, -4.0f);
    wndSetMouseWidth(inner, 416.0f);
    wndSetScrollBarMouseOffset(inner, 0.0f);
  }
  museumListLayout(d->list, MuseumListSize{446.0f, 430.0f, 8.0f, 0.0f});
  QV_LOG_INFO("event viewer: %d events listed", museumListRowCount(d->list));
}

// Copes with a missing slot as well as an empty one, and writes the result back into the caller's
// variable. The menu frame has its own closing function, hence the flag.
void evCloseSlot(WndObject** slot, bool menu) {
  if (slot == nullptr || *slot == nullptr) return;
  *slot = menu ? uiMenuFrameClose(*slot) : wndClose(*slot);
}

int32_t eventViewerProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  EventViewerData* d = evData(win);
  switch (msg) {
    case kWndMsgTick:
      // The window value marks the set-up as done, so only the first tick builds the list.
      if (d != nullptr && wndGetValue(win) == 0) {
        if (d->list == nullptr) evBuildList(d);
        evMakeKeyGuide(d);
        wndSetValue(win, 1);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        museumHelpHookClose(&d->help);
        // The fades, the list and the guide are windows of their own and are taken down here with
        // the viewer.
        for (WndObject** w : {&d->fadeOut, &d->fadeIn, &d->list, &d->keyGuide}) {
          if (*w != nullptr) *w = wndDestroy(*w);
        }
        // Has to precede uiCommonRelease, as the pointer to the array is kept in the block
        // released there.
        if (d->videos != nullptr) uiFreeData(d->videos);
        d->videos = nullptr;
      }
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

void evDecide(EventViewerData* d) {
  MuseumListRow* row = museumListSelectedRow(d->list);
  if (row == nullptr || row->id <= 0) return;
  // Comes before any change to the screen, so a refused event leaves list, frame and new mark as
  // they were.
  if (!evStartReplay(row->id)) {
    wndPlaySystemSound(6);
    QV_LOG_WARN("event viewer: event %d cannot be replayed", row->id);
    return;
  }
  if (row->record != nullptr) {
    const auto* v = static_cast<const stVideo*>(row->record);
    dbClearVideoNewMark(v);
    // Rewritten in place after the mark is cleared, so the list shows the row without it on
    // return.
    evRowText(v, row->text, sizeof row->text);
  }
  wndPlaySystemSound(0);
  evCloseSlot(d->menuFrameSlot, true);
  evCloseSlot(d->keyGuideSlot, false);
  if (d->fadeIn != nullptr) d->fadeIn = wndDestroy(d->fadeIn);
  d->fadeIn = evFadeCreate("uiEventViewerFadeIn", 0.0f, 1.0f);
  gameCoreDropColorOverlay();
  // The fade left over from an earlier replay must go: uiEventViewerIsOpen takes a null fadeOut as
  // the sign that the room has yet to be brought back.
  if (d->fadeOut != nullptr) d->fadeOut = wndDestroy(d->fadeOut);
  d->returning = true;
  if (d->keyGuide != nullptr) d->keyGuide = wndClose(d->keyGuide);
  QV_LOG_INFO("event viewer: replaying event %d", row->id);
}

}  // namespace

void eventViewerSetHooks(const EventViewerHooks& hooks) { gEvHooks = hooks; }

WndObject* uiEventViewer(WndObject** menuFrameSlot, WndObject** keyGuideSlot, WndObject* background) {
  // The fields not set below, such as list, the fades and returning, are read as null or false
  // later, so the block has to come zeroed.
  auto* d = static_cast<EventViewerData*>(uiAllocData(sizeof(EventViewerData), "uiEventViewer"));
  if (d == nullptr) return nullptr;
  d->menuFrameSlot = menuFrameSlot;
  d->keyGuideSlot = keyGuideSlot;
  d->background = background;
  d->capacity = dbCountUnlockedVideos();
  if (d->capacity > 0) {
    d->videos = static_cast<const stVideo**>(
        uiAllocData(sizeof(const stVideo*) * static_cast<size_t>(d->capacity), "UiVideoListup"));
    if (d->videos != nullptr) d->listed = dbListUnlockedVideos(d->videos, d->capacity);
  }
  d->savedMusic = gameCoreGetBgmId();
  d->help = MuseumHelpHook{nullptr, kEvHelpCategory, 3u, nullptr};
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiEventViewer";
  desc.frameType = 0;
  desc.proc = eventViewerProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  // The lent frame and guide are touched only once the window exists, so a failed opening leaves
  // them alone.
  if (menuFrameSlot != nullptr && *menuFrameSlot != nullptr) uiMenuFrameSetTitle(*menuFrameSlot, kEvMenuTitle, false);
  if (keyGuideSlot != nullptr && *keyGuideSlot != nullptr) {
    ifKeyAssignClear(*keyGuideSlot);
    ifKeyAssignSetHelp(*keyGuideSlot, 0);
    ifKeyAssignSetHelp(*keyGuideSlot, 5);
  }
  QV_LOG_INFO("event viewer: open");
  return win;
}

// Does one frame's work in a fixed order: running replay, way back, help, cancel, list. Whatever
// applies first ends the call, so the list gets no input during a replay or while help is up.
bool uiEventViewerIsOpen(WndObject* win) {
  EventViewerData* d = evData(win);
  if (d == nullptr || wndIsFinished(win)) return false;
  if (evRunning()) {
    // The room is hidden only under full black, so its disappearance is not seen. The fade reports
    // 1 until its next draw and 0 afterwards, so this must be polled in between.
    if (d->fadeIn != nullptr && evFadeLevel(d->fadeIn) >= 1.0f) {
      if (d->list != nullptr) wndSetAlpha(d->list, 0.0f);
      if (d->background != nullptr) uiBgWindowSetAlpha(d->background, 0.0f);
    }
    return true;
  }
  if (d->returning) {
    // The way back takes two calls: the first starts the fade from black and shows the room under
    // it, the second requests the music and clears returning.
    if (d->fadeOut == nullptr) {
      d->fadeOut = evFadeCreate("uiEventViewerFadeOut", 1.0f, 0.0f);
      if (d->fadeIn != nullptr) d->fadeIn = wndDestroy(d->fadeIn);
      if (d->list != nullptr) wndSetAlpha(d->list, 1.0f);
      if (d->background != nullptr) uiBgWindowSetAlpha(d->background, 1.0f);
      // Only the frame is made again here; the viewer's own guide comes back through
      // evMakeKeyGuide once returning is false.
      if (d->menuFrameSlot != nullptr && *d->menuFrameSlot == nullptr) {
        *d->menuFrameSlot = uiMenuFrameCreate(kEvMenuTitle, 1);
      }
      return true;
    }
    if (d->savedMusic != 0) gameCorePlayBgm(d->savedMusic);
    d->returning = false;
    QV_LOG_INFO("event viewer: back from the replay");
    return true;
  }
  if (museumHelpHookRun(&d->help)) {
    // Taken down while help is up; evMakeKeyGuide below makes it again on the first frame without
    // it.
    if (d->keyGuide != nullptr) d->keyGuide = wndClose(d->keyGuide);
    return true;
  }
  evMakeKeyGuide(d);
  PadState* pad = padGet(0);
  if (padGetTrigger(pad, padCancelMask) != 0) {
    wndPlaySystemSound(2);
    if (d->list != nullptr) d->list = wndClose(d->list);
    if (d->savedMusic != 0) gameCorePlayBgm(d->savedMusic);
    // Marks the end only; the window and its data stay until the caller closes the viewer.
    wndSetFinished(win);
    return false;
  }
  if (d->list == nullptr) return true;
  // A list that is still hidden is brought back before it takes input.
  if (wndGetAlpha(d->list) < 0.1f) wndSetAlpha(d->list, 1.0f);
  wndInput(d->list, nullptr);
  // Read after the list had its input, so a cursor move in the same frame counts for the choice.
  if (padGetTrigger(pad, padDecideMask) != 0) evDecide(d);
  return true;
}

// Destroys the window at once, and the window procedure releases the data; the result is 0 in
// either case.
int32_t uiEventViewerClose(WndObject* win) {
  if (win != nullptr) wndDestroy(win);
  return 0;
}

WndObject* uiEventViewerGetList(WndObject* win) {
  const EventViewerData* d = evData(win);
  return d != nullptr ? d->list : nullptr;
}

// The stronger of the two fades, 0 without any: levels 0.25 and 0 give 0.25.
float uiEventViewerCoverLevel(WndObject* win) {
  const EventViewerData* d = evData(win);
  if (d == nullptr) return 0.0f;
  float level = 0.0f;
  for (const WndObject* fade : {d->fadeIn, d->fadeOut})
    if (fade != nullptr && evFadeLevel(fade) > level) level = evFadeLevel(fade);
  return level;
}
