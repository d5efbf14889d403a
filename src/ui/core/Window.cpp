// Windows: creation from the pool or the caller's storage, closing and destroying, the window list
// and messages.

#include <cstring>

#include "base/Log.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndLetterList.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"

namespace {

// The cell, in width and height, that a new window's text starts with until a font setter replaces
// it.
constexpr float kCreateCell = 22.0f;
constexpr int32_t kCustomLineColour = 7;

WndSystemWork* work() { return wndGetWork(); }

bool linked(const WndObject* win) { return (win->state & kWndStateLinked) != 0; }

// Takes a linked window out of the chain (no messages).
void cutOut(WndObject* win) {
  // prevLink holds the address of the pointer that leads to this window, either the list head or
  // the previous window's next field, so removing the first window needs no case of its own.
  if (!linked(win) || win->prevLink == nullptr) return;
  *win->prevLink = win->next;
  if (win->next != nullptr) win->next->prevLink = win->prevLink;
  win->prevLink = nullptr;
  win->next = nullptr;
  win->state &= ~kWndStateLinked;
}

// Puts an unchained window after the cell `link` (the list head or a window's next field).
void insertAt(WndObject* win, WndObject** link) {
  win->next = *link;
  win->prevLink = link;
  if (win->next != nullptr) win->next->prevLink = &win->next;
  *link = win;
  // cutOut clears only the linked bit, so the second bit still tells that the window has been in
  // the list after it leaves.
  win->state |= kWndStateLinked | kWndStateWasLinked;
}

// Gives the address of the null pointer that ends the chain. In an empty list that is the head
// itself, so insertAt can append without a special case.
WndObject** tailLink(WndSystemWork* w) {
  WndObject** link = &w->head;
  while (*link != nullptr) link = &(*link)->next;
  return link;
}

void copyName(char* out, const char* name) {
  if (name == nullptr) name = "unknown";
  const size_t length = std::strlen(name);
  if (length >= static_cast<size_t>(kWndNameSize))
    QV_LOG_DEBUG("window: name \"%.31s...\" cut to %d characters", name, kWndNameSize - 1);
  const size_t n = length < static_cast<size_t>(kWndNameSize) ? length : static_cast<size_t>(kWndNameSize) - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

// Begins an animated close and leaves the window in the list. The closing bit is set before the
// message goes out, so a wndClose call made by the procedure in reply returns at once.
void startClosing(WndObject* win) {
  win->transTimer = 0.0f;
  win->state |= kWndStateClosing;
  win->style |= kWndStyleInTransition;
  wndSendMessage(win, kWndMsgClosing, 0, 0);
  wndClearLines(win);
  // This must follow wndClearLines, which raises the rebuild bit for each line it removes;
  // otherwise a closing window would stay marked for rebuilding.
  win->state &= ~kWndStateRebuild;
}

// Only pool records close with a transition. A window in the caller's storage is unlinked inside
// wndClose itself, so the list does not go on pointing at storage the caller owns.
bool animatesClosing(const WndObject* win) {
  return (win->style & kWndStylePooled) != 0 && win->transProc != nullptr;
}

}  // namespace

int32_t wndDefProc(WndObject*, uint32_t, int32_t, intptr_t) { return 0; }

void wndDescInit(WndCreateDesc* desc) {
  if (desc != nullptr) *desc = WndCreateDesc();
}

WndObject* wndCreateScreen(const char* name, WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  // Screens draw no fill of their own: the room's backdrop, made before them, shows through.
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = proc;
  // A null here would not mean "no transition": wndCreate replaces it with wndDefTransition.
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

WndObject* wndCreateBox(const char* name, uint32_t style, int32_t frameType, float x, float y, float w, float h,
                        WndProc proc, WndTransProc trans, void* user) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = frameType;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = trans;
  WndObject* win = wndCreate(&desc);
  // The user data arrives after wndCreate has sent the created message, so a procedure cannot read
  // it there. A non-null pointer reaches it through the user-data-changed message instead.
  if (win != nullptr && user != nullptr) wndSetUserData(win, user);
  return win;
}

WndObject* wndCreate(const WndCreateDesc* desc) {
  WndSystemWork* w = work();
  if (w == nullptr || desc == nullptr) return nullptr;
  WndObject* win = desc->object;
  bool pooled = false;
  if (win != nullptr) {
    // The state of the caller's storage is read before the record is reset, so it must already be
    // initialised. A window still in the list is refused, since wiping its links would break the
    // chain.
    if (linked(win)) return nullptr;
  } else {
    // A record is free as soon as it is unlinked, and the first free one is taken. A pointer kept
    // after a window has gone can therefore come to name a different, newer window.
    for (WndObject& record : w->pool) {
      if (!linked(&record)) {
        win = &record;
        pooled = true;
        break;
      }
    }
    if (win == nullptr) {
      QV_LOG_WARN("window: all %d windows are in use; \"%s\" not created", kWndPoolSize,
                  desc->name != nullptr ? desc->name : "unknown");
      return nullptr;
    }
  }
  *win = WndObject();
  win->state = kWndStateCreate;
  win->style = (desc->style & kWndStyleDescMask) | (pooled ? kWndStylePooled : 0u);
  copyName(win->name, desc->name);
  WndFrameParams& f = win->frame;
  f.frameType = static_cast<uint32_t>(desc->frameType);
  f.w = desc->w;
  f.h = desc->h;
  // The frame stores the left and top edges even for centred windows. With x = 480 and w = 960 the
  // centred left edge is 480 - 480 = 0.
  f.x = (win->style & kWndStyleCentreX) != 0 ? desc->x - desc->w / 2.0f : desc->x;
  f.y = (win->style & kWndStyleCentreY) != 0 ? desc->y - desc->h / 2.0f : desc->y;
  f.baseHeight = desc->h;
  // An index outside the table is not an error; the frame then keeps the colours of a fresh
  // WndObject.
  if (desc->colourIndex >= 0 && desc->colourIndex < kWndFrameColours) {
    std::memcpy(f.frameColour, w->colourA[desc->colourIndex], sizeof f.frameColour);
    std::memcpy(f.lineColour, w->colourB[desc->colourIndex], sizeof f.lineColour);
  }
  f.alpha = 1.0f;
  win->proc = desc->proc != nullptr ? desc->proc : wndDefProc;
  win->transProc = desc->transProc != nullptr ? desc->transProc : wndDefTransition;
  win->head.colourIndex = desc->frameType >= kWndFirstCustomFrame ? kCustomLineColour : 0;
  win->head.scale = 1.0f;
  win->list.requestedRows = -1;
  win->text.lineGap = (win->style & kWndStyleRules) != 0 ? 1.0f : 0.0f;
  win->text.fadeStep = 1.0f;
  win->text.scale = 1.0f;
  // The window joins the list before the created message, so its procedure already sees a living
  // window and may use the list functions on it.
  insertAt(win, tailLink(w));
  wndSetFont(win, 0, static_cast<int32_t>(kCreateCell), static_cast<int32_t>(kCreateCell));
  wndSendMessage(win, kWndMsgCreated, 0, 0);
  // Set after the created message, so whatever the procedure changed in reply is covered by the
  // first rebuild.
  win->state |= kWndStateRebuild;
  win->pending |= kWndStateRebuild;
  return win;
}

// The result is null on every path, so a caller can close and clear its pointer in one assignment.
// A window that is already closing or out of the list is left alone and gets no second message.
WndObject* wndClose(WndObject* win) {
  if (win == nullptr || (win->state & kWndStateClosing) != 0 || !linked(win)) return nullptr;
  if (animatesClosing(win)) {
    startClosing(win);
  } else {
    wndSendMessage(win, kWndMsgClosing, 0, 0);
    wndUnlink(win);
  }
  return nullptr;
}

// Removes the window at once, even in the middle of a closing transition. In that case
// startClosing has already sent the closing message, so it is not repeated.
WndObject* wndDestroy(WndObject* win) {
  if (win == nullptr || !linked(win)) return nullptr;
  if ((win->state & kWndStateClosing) == 0) wndSendMessage(win, kWndMsgClosing, 0, 0);
  wndUnlink(win);
  return nullptr;
}

// The index counts the windows left in place. Removing one moves its successor to the same index,
// so n advances only past survivors: in A, B, C with B removed, n = 1 finds B and then C.
void wndCloseAll() {
  int32_t n = 0;
  while (WndObject* win = wndGetWindowAt(n)) {
    if ((win->style & kWndStyleKeepOpen) != 0 || (win->state & kWndStateClosing) != 0) {
      ++n;
    } else if (animatesClosing(win)) {
      startClosing(win);
      ++n;
    } else {
      wndSendMessage(win, kWndMsgClosing, 0, 0);
      wndUnlink(win);
      if (linked(win)) ++n;  // its procedure put it back
    }
  }
}

void wndDestroyAll() {
  int32_t n = 0;
  while (WndObject* win = wndGetWindowAt(n)) {
    if ((win->style & kWndStyleKeepOpen) != 0) {
      ++n;
      continue;
    }
    if ((win->state & kWndStateClosing) == 0) wndSendMessage(win, kWndMsgClosing, 0, 0);
    wndUnlink(win);
    if (linked(win)) ++n;
  }
}

// Reads the record itself, so the storage must still exist. For a pool record it is also true once
// the record has been reused for another window.
bool wndIsAlive(const WndObject* win) { return win != nullptr && linked(win); }

void wndUnlink(WndObject* win) {
  if (win == nullptr || !linked(win)) return;
  // The window leaves the list first, then loses its lines and letters. The unlinked message comes
  // last, so the procedure may link the window again without this clean-up undoing it.
  cutOut(win);
  wndClearLines(win);
  wndReleaseLetters(win);
  if (win->proc != nullptr) win->proc(win, kWndMsgUnlinked, 0, 0);
}

// The list ------------------------------------------------------------------------------------------------

void wndLinkLast(WndObject* win) {
  WndSystemWork* w = work();
  if (w == nullptr || win == nullptr) return;
  // Relinking goes through wndUnlink, so a linked window loses its lines and letters and receives
  // the unlinked message. wndBringToFront makes the same move without any of that.
  if (linked(win)) wndUnlink(win);
  insertAt(win, tailLink(w));
}

void wndLinkAfter(WndObject* win, WndObject* other) {
  WndSystemWork* w = work();
  if (w == nullptr || win == nullptr) return;
  if (linked(win)) wndUnlink(win);
  // A null neighbour means the start of the list. A neighbour that is the window itself, or is not
  // linked, falls back to the end, where wndPlaceAfter would refuse.
  if (other == nullptr)
    insertAt(win, &w->head);
  else if (other != win && linked(other))
    insertAt(win, &other->next);
  else
    insertAt(win, tailLink(w));
}

// The end of the list is the front. Lines and letters are kept and no message is sent; a window
// outside the list is simply added.
void wndBringToFront(WndObject* win) {
  WndSystemWork* w = work();
  if (w == nullptr || win == nullptr) return;
  cutOut(win);
  insertAt(win, tailLink(w));
}

WndObject* wndPlaceAfter(WndObject* win, WndObject* other) {
  WndSystemWork* w = work();
  if (w == nullptr || win == nullptr || win == other) return nullptr;
  if (other != nullptr && !linked(other)) return nullptr;  // nowhere to put it
  // The window is cut out before the neighbour's next field is read, so neighbouring positions
  // work: placing A after B in A, B, C gives B, C and then B, A, C.
  cutOut(win);
  insertAt(win, other != nullptr ? &other->next : &w->head);
  return win;
}

WndObject* wndSendToBack(WndObject* win) { return wndPlaceAfter(win, nullptr); }

// Only stores the number; the window's place in the list does not change.
void wndSetPriority(WndObject* win, int32_t priority) {
  if (win != nullptr) win->priority = priority;
}

int32_t wndGetPriority(const WndObject* win) { return win != nullptr ? win->priority : 0; }

int32_t wndCountWindows() {
  int32_t n = 0;
  for (WndObject* win = wndGetFirstWindow(); win != nullptr; win = win->next) ++n;
  return n;
}

WndObject* wndGetWindowAt(int32_t n) {
  if (n < 0) return nullptr;
  WndObject* win = wndGetFirstWindow();
  while (win != nullptr && n-- > 0) win = win->next;
  return win;
}

WndObject* wndGetFirstWindow() { return work() != nullptr ? work()->head : nullptr; }

void wndGetPoolStats(int32_t out[6]) {
  if (out == nullptr) return;
  // Counts pool records only, so the figure can be lower than wndCountWindows, which includes
  // windows in the callers' storage.
  int32_t used = 0;
  if (WndSystemWork* w = work())
    for (const WndObject& record : w->pool) used += linked(&record) ? 1 : 0;
  const int32_t freeLetters = wndLetterFreeCount();
  out[0] = kWndPoolSize;
  out[1] = used;
  out[2] = kWndPoolSize - used;
  out[3] = kWndLetterPoolSize;
  out[4] = work() != nullptr ? kWndLetterPoolSize - freeLetters : 0;
  out[5] = freeLetters;
}

// Messages and data -------------------------------------------------------------------------------------

int32_t wndSendMessage(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (win == nullptr || win->proc == nullptr) return 0;
  return win->proc(win, msg, a, b);
}

// Without a receiver the answer is -1, where wndSendMessage gives 0, so a procedure that answers 0
// can be told from a missing one.
int32_t wndSendCommand(WndObject* win, int32_t a, intptr_t b) {
  if (win == nullptr || win->proc == nullptr) return -1;
  return win->proc(win, kWndMsgCommand, a, b);
}

int32_t wndSendUserMessage(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (win == nullptr || win->proc == nullptr || msg < kWndMsgCommand || msg > kWndMsgUserLast) return -1;
  return win->proc(win, msg, a, b);
}

int32_t wndDescSendCommand(const WndCreateDesc* desc, int32_t a, intptr_t b) {
  if (desc == nullptr || desc->proc == nullptr) return -1;
  // The window passed on is null when the description asks for a pool record, so a procedure
  // addressed this way must cope with a null window.
  return desc->proc(desc->object, kWndMsgCommand, a, b);
}

int32_t wndDescSendUserMessage(const WndCreateDesc* desc, uint32_t msg, int32_t a, intptr_t b) {
  if (desc == nullptr || desc->proc == nullptr || msg < kWndMsgCommand || msg > kWndMsgUserLast) return -1;
  return desc->proc(desc->object, msg, a, b);
}

int32_t wndSetValue(WndObject* win, int32_t value) {
  if (win == nullptr) return 0;
  const int32_t old = win->value;
  // The message goes out only on a real change and after the new value is stored, so a procedure
  // that reads the value back gets the new one.
  if (old != value) {
    win->value = value;
    wndSendMessage(win, kWndMsgValueChanged, value, 0);
  }
  return old;
}

int32_t wndGetValue(const WndObject* win) { return win != nullptr ? win->value : 0; }

// Only the pointer is compared and stored. The old one is returned so that its owner can release
// it.
void* wndSetUserData(WndObject* win, void* data) {
  if (win == nullptr) return nullptr;
  void* old = win->userData;
  if (old != data) {
    win->userData = data;
    wndSendMessage(win, kWndMsgUserDataChanged, 0, reinterpret_cast<intptr_t>(data));
  }
  return old;
}

void* wndGetUserData(const WndObject* win) { return win != nullptr ? win->userData : nullptr; }

const char* wndGetName(const WndObject* win) { return win != nullptr ? win->name : nullptr; }

// Text lines ------------------------------------------------------------------------------------------------

int32_t wndCountLines(const WndObject* win, WndLineVisitFn fn) {
  // The head line is not counted. The visitor gets numbers from 1, and the line at which it
  // returns false is included: stopping at the second of three lines gives 2. The next pointer is
  // read after the visit, so the visitor must leave it intact.
  if (win == nullptr) return 0;
  int32_t n = 0;
  for (WndTextLine* line = win->head.next; line != nullptr; line = line->next) {
    ++n;
    if (fn != nullptr && !fn(line, n)) break;
  }
  return n;
}

WndTextLine* wndGetLine(WndObject* win, int32_t n) {
  if (win == nullptr || n < 0) return nullptr;
  WndTextLine* line = &win->head;
  while (line != nullptr && n-- > 0) line = line->next;
  return line;
}

WndTextLine* wndLineNext(const WndTextLine* line) { return line != nullptr ? line->next : nullptr; }

void* wndGetLineUser(WndObject* win, int32_t n) {
  WndTextLine* line = wndGetLine(win, n);
  return line != nullptr ? line->user : nullptr;
}

void wndClearLines(WndObject* win) {
  if (win == nullptr) return;
  while (WndTextLine* line = win->head.next) {
    win->head.next = line->next;
    if (line->next != nullptr) line->next->prev = &win->head;
    line->prev = nullptr;
    line->next = nullptr;
    // By now the line is out of the chain and its links are null, so the procedure may reuse or
    // release it. The head line and its text stay.
    wndSendMessage(win, kWndMsgLineRemove, 0, reinterpret_cast<intptr_t>(line));
    win->state |= kWndStateRebuild;
  }
}
