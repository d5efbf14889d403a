// Text lines and their composition: the chain of lines a window shows, composed once per frame
// (when marked) into the shared markup buffer as all lines at their positions, one line per page,
// or the visible rows of a list; the page counter of page text; and the per-window text update and
// draw the window passes call.

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "base/Log.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/text/WndText.h"

namespace {

// Keeps the chain of lines a window shows and, when the text is marked dirty, turns it into
// letters again. The chain starts at the head embedded in the window; further lines are the
// caller's records, linked in but not allocated here. wndTextCompose runs the frame's path:
// wndLayoutText picks the page, list or plain builder, which writes markup through Composer, lets
// the window procedure edit it and parses it, and then reflow and sizing follow. The markup buffer
// and row context are shared between windows, so one build must finish before the next starts.
constexpr float kAddLineY = 10.0f;
constexpr int32_t kTagRoom = 160;

bool isLinked(const WndTextLine* line) { return line->prev != nullptr || line->next != nullptr; }

WndTextLine* lastLine(WndObject* win) {
  WndTextLine* line = &win->head;
  while (line->next != nullptr) line = line->next;
  return line;
}

void markRebuild(WndObject* win) {
  win->state |= kWndStateRebuild;
  win->state &= ~kWndStateFinished;
}

// Appends to the shared markup buffer; what does not fit is left out whole (tags) or cut at a
// character boundary (text), so the buffer always ends with a terminator.
struct Composer {
  char* buf;
  int32_t len = 0;
  bool utf8;
  bool cut = false;

  int32_t room() const { return kWndMarkupSize - 1 - len; }

  void tag(const char* fmt, ...) {
    char tmp[kTagRoom];
    va_list args;
    va_start(args, fmt);
    const int32_t n = wndVsnprintf(tmp, kTagRoom, fmt, args);
    va_end(args);
    // A tag goes in whole or not at all, since the parser could take the remains of a cut tag for
    // text.
    if (n > room()) {
      cut = true;
      return;
    }
    std::memcpy(buf + len, tmp, static_cast<size_t>(n));
    len += n;
    buf[len] = '\0';
  }

  void text(const char* s) {
    if (s == nullptr) return;
    while (*s != '\0') {
      int32_t n = wndCharBytes(s, utf8);
      if (n == 0) n = 1;  // malformed UTF-8 is copied byte by byte; the parse stops at it
      if (n > room()) {
        cut = true;
        break;
      }
      std::memcpy(buf + len, s, static_cast<size_t>(n));
      len += n;
      s += n;
    }
    buf[len] = '\0';
  }
};

Composer startComposing(WndSystemWork* w) {
  w->markup[0] = '\0';
  return Composer{w->markup, 0, wndTextIsUtf8()};
}

// The procedure gets the buffer itself and may rewrite it, so the composed text is not final until
// this returns.
void sendCompose(WndObject* win, WndSystemWork* w, Composer& c) {
  if (c.cut) QV_LOG_WARN("window \"%s\": text cut to the %d-byte markup buffer", win->name, kWndMarkupSize);
  wndSendMessage(win, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(w->markup));
  w->markup[kWndMarkupSize - 1] = '\0';  // whatever the procedure wrote, the parse ends in the buffer
}

// The text state for a new parse, then the parse of the buffer.
void resetAndParse(WndObject* win, WndSystemWork* w, float x, float y) {
  // What the parse adds to has to be reset first, or line numbers, clock and extents would carry
  // over from the previous text. Colour and scale start from the head line.
  WndTextState& s = win->text;
  s.marqueeWait = 60.0f;
  s.lineNumber = 0;
  s.letterClock = 0;
  s.marqueeOffset = 0.0f;
  s.scrollOffset = 0.0f;
  s.scrollPos = 0.0f;
  s.scale = win->head.scale;
  s.colourA = wndGetTextColourPacked(win->head.colourIndex, false);
  s.colourB = wndGetTextColourPacked(win->head.colourIndex, true);
  s.colourDepth = 0;
  s.wrapWidth = wndGetClientW(win);
  s.boxHeight = wndGetClientH(win);
  wndClearLetters(win);
  s.lineStartX = s.penX = s.textWidth = x;
  s.lineStartY = s.penY = s.textHeight = y;
  wndParseText(win, w->markup, wndTextIsUtf8());
}

void rowNumber(Composer& c, const WndObject* win, int32_t row) {
  char tmp[kTagRoom];
  wndRowNumberText(tmp, kTagRoom, win->list.digitCount, win->head.colourIndex, row, win->text.options);
  c.tag("%s", tmp);
}

}  // namespace

// Line records -----------------------------------------------------------------------------------------------

void wndLineInit(WndTextLine* line, float x, float y, const char* text, int32_t colourIndex, void* user) {
  // The whole record is reset, links included, so a line must be unlinked first or its neighbours
  // would keep pointing at it.
  if (line == nullptr) return;
  *line = WndTextLine();
  line->x = x;
  line->y = y;
  // The pointer is stored as given, so the string must stay valid for as long as the line can be
  // composed.
  line->text = text;
  line->colourIndex = colourIndex;
  line->user = user;
}

void wndInsertLine(WndObject* win, WndTextLine* line) {
  if (win == nullptr || line == nullptr) return;
  // The procedure is asked first, and a non-zero answer keeps the line from being linked here.
  if (wndSendMessage(win, kWndMsgLineInsert, 0, reinterpret_cast<intptr_t>(line)) != 0) return;
  // Tested after the message, because the handler may have linked the line itself. The head needs
  // its own test: alone it looks unlinked, and appending it to itself would make an endless chain.
  if (isLinked(line) || line == &win->head) return;
  WndTextLine* last = lastLine(win);
  last->next = line;
  line->prev = last;
  line->next = nullptr;
  markRebuild(win);
}

void wndAddLine(WndObject* win, WndTextLine* line, float x, float y, const char* text, int32_t colourIndex,
                void* user) {
  // Linked lines are turned away before wndLineInit, which would wipe their links.
  if (win == nullptr || line == nullptr || isLinked(line)) return;
  wndLineInit(line, x, y, text, static_cast<int16_t>(colourIndex), user);
  wndInsertLine(win, line);
}

void wndAddLineText(WndObject* win, WndTextLine* line, const char* text, int32_t colourIndex, void* user) {
  wndAddLine(win, line, 0.0f, kAddLineY, text, colourIndex, user);
}

// Puts the line directly behind the head, which stays first. wndPopLine takes from the same place,
// so pushes and pops work as a stack. Unlike wndInsertLine, this sends no insert message.
void wndPushLineFirst(WndObject* win, WndTextLine* line) {
  if (win == nullptr || line == nullptr || isLinked(line) || line == &win->head) return;
  line->prev = &win->head;
  line->next = win->head.next;
  if (line->next != nullptr) line->next->prev = line;
  win->head.next = line;
  markRebuild(win);
}

void wndPushLine(WndObject* win, WndTextLine* line, float x, float y, const char* text, int32_t colourIndex,
                 void* user) {
  if (win == nullptr || line == nullptr || isLinked(line)) return;
  wndLineInit(line, x, y, text, colourIndex, user);
  wndPushLineFirst(win, line);
}

void wndPushLineText(WndObject* win, WndTextLine* line, const char* text, int32_t colourIndex, void* user) {
  wndPushLine(win, line, 0.0f, 0.0f, text, colourIndex, user);
}

// Changes the links alone and marks no window for rebuild; that is left to the caller.
void wndLineInsertAfter(WndTextLine* line, WndTextLine* newLine) {
  if (line == nullptr || newLine == nullptr || isLinked(newLine) || line == newLine) return;
  newLine->prev = line;
  newLine->next = line->next;
  if (line->next != nullptr) line->next->prev = newLine;
  line->next = newLine;
}

void wndLineInsertBefore(WndTextLine* line, WndTextLine* newLine) {
  // Nothing goes before a head line (it has no predecessor).
  if (line == nullptr || newLine == nullptr || isLinked(newLine) || line->prev == nullptr) return;
  wndLineInsertAfter(line->prev, newLine);
}

WndTextLine* wndLineUnlink(WndTextLine* line) {
  if (line == nullptr || !isLinked(line)) return nullptr;
  WndTextLine* prev = line->prev;
  if (prev != nullptr) prev->next = line->next;
  if (line->next != nullptr) line->next->prev = prev;
  line->prev = line->next = nullptr;
  return prev;
}

bool wndPopLine(WndObject* win) {
  if (win == nullptr || win->head.next == nullptr) return false;
  WndTextLine* line = win->head.next;
  // Unlinked before the message, so the handler receives a free record; the line is not touched
  // after the message returns.
  wndLineUnlink(line);
  wndSendMessage(win, kWndMsgLineRemove, 0, reinterpret_cast<intptr_t>(line));
  win->state |= kWndStateRebuild;
  return true;
}

bool wndSwapLines(WndTextLine* a, WndTextLine* b) {
  if (a == nullptr || b == nullptr || a == b || a->prev == nullptr || b->prev == nullptr) return false;
  // Puts the pair into chain order, so before, a, b, after becomes before, b, a, after whichever
  // way round they were passed. A head line was refused above, as it has no predecessor.
  if (b->next == a) std::swap(a, b);
  if (a->next != b) return false;  // only neighbours are exchanged
  WndTextLine* before = a->prev;
  WndTextLine* after = b->next;
  before->next = b;
  b->prev = before;
  b->next = a;
  a->prev = b;
  a->next = after;
  if (after != nullptr) after->prev = a;
  return true;
}

float wndLineGetX(const WndTextLine* line) { return line != nullptr ? line->x : 0.0f; }
float wndLineGetY(const WndTextLine* line) { return line != nullptr ? line->y : 0.0f; }
int32_t wndLineGetColour(const WndTextLine* line) { return line != nullptr ? line->colourIndex : 0; }
void* wndLineGetUser(const WndTextLine* line) { return line != nullptr ? line->user : nullptr; }
float wndLineGetScale(const WndTextLine* line) { return line != nullptr ? line->scale : 1.0f; }
const char* wndLineGetText(const WndTextLine* line) { return line != nullptr ? line->text : nullptr; }

// Composition ------------------------------------------------------------------------------------------------

int32_t wndRowNumberText(char* buf, int32_t size, int32_t digits, int32_t colourIndex, int32_t number,
                         uint32_t options) {
  // Kerning goes off so that padded numbers line up: three digits, colour 2 and number 7 give
  // "#KerningOff#FontColor[2]  7:#FontColorB". Digit counts other than 2 to 4 use the one-digit
  // form, which still prints longer numbers in full.
  const char* fmt = "#KerningOff#FontColor[%d]%1d:#FontColorB";
  if (digits == 2) fmt = "#KerningOff#FontColor[%d]%2d:#FontColorB";
  if (digits == 3) fmt = "#KerningOff#FontColor[%d]%3d:#FontColorB";
  if (digits == 4) fmt = "#KerningOff#FontColor[%d]%4d:#FontColorB";
  int32_t n = wndSnprintf(buf, size, fmt, colourIndex, number);
  if ((options & kWndTextKerning) != 0 && buf != nullptr && size > n)
    n += wndSnprintf(buf + n, size - n, "#KerningOn");
  return n;
}

int32_t wndComposeRow() {
  const WndSystemWork* w = wndGetWork();
  return w != nullptr ? w->rowContext.row : 0;
}

WndTextLine* wndComposeLine() {
  const WndSystemWork* w = wndGetWork();
  return w != nullptr ? w->rowContext.line : nullptr;
}

void wndBuildTextAll(WndObject* win) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || win == nullptr) return;
  Composer c = startComposing(w);
  bool first = true;
  int32_t colour = 0;
  for (WndTextLine* line = &win->head; line != nullptr; line = line->next) {
    c.tag("#FontPos[%d,%d]", static_cast<int32_t>(line->x), static_cast<int32_t>(line->y));
    if (first || line->colourIndex != colour) c.tag("#FontColor[%d]", line->colourIndex);
    first = false;
    colour = line->colourIndex;
    c.text(line->text);
  }
  w->rowContext = WndRowContext();
  sendCompose(win, w, c);
  resetAndParse(win, w, 0.0f, 0.0f);
}

void wndCountPages(WndObject* win) {
  if (win == nullptr || (win->style & kWndStylePage) == 0) return;
  win->pageCount = wndCountLines(win, nullptr);
  // Pages run from 1 to pageCount, and pageCount + 1 stands for past the end: with 4 pages, page 9
  // becomes 5 and page 0 becomes 1.
  if (win->page > win->pageCount) win->page = win->pageCount + 1;
  if (win->page == 0) win->page = 1;
}

void wndBuildTextPage(WndObject* win) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || win == nullptr) return;
  wndCountPages(win);
  int32_t n = 0;
  if (win->pageCount > 0) n = win->page > win->pageCount ? win->pageCount : std::max(1, win->page);
  WndTextLine* line = wndGetLine(win, n);
  if (line == nullptr) line = &win->head;
  Composer c = startComposing(w);
  c.text(line->text);
  w->rowContext = WndRowContext();
  w->rowContext.line = line;
  sendCompose(win, w, c);
  resetAndParse(win, w, win->head.x, win->head.y);
}

void wndBuildTextList(WndObject* win) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || win == nullptr) return;
  WndListState& L = win->list;
  // Without an interval all letters of the list share one start time.
  win->text.letterInterval = 0;
  const float x = win->head.x;
  float y0 = win->head.y;
  const float half = win->text.lineGap * 0.5f;
  const bool isVirtual = (win->style & kWndStyleCounted) != 0;
  const float rowHeight = static_cast<float>(L.rowHeight);
  int32_t first = L.topItem, rows = L.visibleRows;
  // Smooth scrolling starts at the row under scrollPos and shifts up by the remainder: rowHeight
  // 20 and scrollPos 50 give first 2 and put y0 10 higher. Extra rows fill the space this opens at
  // the bottom, two while the view still moves down and otherwise one.
  if ((win->style & kWndStyleSmoothScroll) != 0 && L.rowHeight > 0) {
    first = static_cast<int32_t>(L.scrollPos / rowHeight);
    y0 -= L.scrollPos - static_cast<float>(first) * rowHeight;
    const float target = rowHeight * static_cast<float>(L.topItem);
    rows = L.visibleRows + (L.scrollPos < target ? 2 : 1);
  }
  Composer c = startComposing(w);
  // Runs once for each composed row, with the buffer as built so far, so the handler can add to
  // its row. The length is measured again because the handler may have changed the text.
  auto context = [&](float y, int32_t r, int32_t visible, WndTextLine* line) {
    w->rowContext = WndRowContext{x, y, r, visible, line};
    sendCompose(win, w, c);
    c.len = static_cast<int32_t>(std::strlen(w->markup));
  };
  // An empty list still composes one row from the head: it shows number 1 when numbering is on,
  // but its context says row 0.
  if (L.itemCount == 0) {
    const float y = y0 + half;
    c.tag("#FontPos[%d,%d]", static_cast<int32_t>(x), static_cast<int32_t>(y));
    if ((win->style & kWndStyleNumbered) != 0) rowNumber(c, win, 1);
    c.tag("#FontColor[%d]", win->head.colourIndex);
    if ((win->style & kWndStyleRules) != 0) c.tag("#-");
    if (!isVirtual) c.text(win->head.text);
    context(y, 0, 0, &win->head);
  }
  for (int32_t i = 0; i < rows && L.itemCount > 0; ++i, y0 += rowHeight) {
    const int32_t r = first + i + 1;
    if (isVirtual && r > L.itemCount) break;
    WndTextLine* line = isVirtual ? nullptr : (r >= 1 ? wndGetLine(win, r) : nullptr);
    // A missing line is skipped but y0 still moves on, so the rows after it keep their places.
    if (!isVirtual && line == nullptr) continue;
    const float y = y0 + half;
    const bool cursor = r == L.topItem + L.cursorRow + 1;  // the cursor row counts from the view's top
    c.tag("#FontPos[%d,%d]", static_cast<int32_t>(x), static_cast<int32_t>(y));
    if (!isVirtual && (win->style & kWndStyleScaleRows) != 0) c.tag(cursor ? "#FontScale[1.0]" : "#FontScale[0.9]");
    if ((win->style & kWndStyleNumbered) != 0) rowNumber(c, win, r);
    const int32_t colour = isVirtual ? win->head.colourIndex : line->colourIndex;
    float rgb[4] = {};
    // Rows away from the cursor get their colour at half strength, 0.8 becoming 0.4; if the colour
    // lookup fails, the plain index is used.
    if ((win->style & kWndStyleDimRows) != 0 && !cursor &&
        wndGetTextColourMain(colour, &rgb[0], &rgb[1], &rgb[2], &rgb[3]))
      c.tag("#FontColorD[%3.3f,%3.3f,%3.3f]", static_cast<double>(rgb[0] * 0.5f), static_cast<double>(rgb[1] * 0.5f),
            static_cast<double>(rgb[2] * 0.5f));
    else
      c.tag("#FontColor[%d]", colour);
    if ((win->style & kWndStyleRules) != 0) c.tag("#-");
    if (!isVirtual) c.text(line->text);
    context(y, r, r - first - 1, line);
  }
  resetAndParse(win, w, 0.0f, 0.0f);
}

void wndLayoutText(WndObject* win, float step) {
  if (win == nullptr) return;
  if ((win->style & kWndStyleSmoothScroll) != 0 && (win->style & kWndStyleList) != 0) {
    const float target = static_cast<float>(win->list.rowHeight) * static_cast<float>(win->list.topItem);
    // Covers a quarter of the remaining distance per step: row height 20 and top item 3 aim at 60,
    // so from 0 a step of 1 reaches 15 and the next 26.25. The list is then marked dirty each
    // frame, because row positions are written into the markup.
    win->list.scrollPos += (target - win->list.scrollPos) * 0.25f * step;
    win->state |= kWndStateTextDirty;
  }
  if ((win->state & kWndStateTextDirty) == 0) return;
  // Sent before a builder reads the chain, so lines the handler changes are part of this build.
  wndSendMessage(win, kWndMsgTextRebuild, 0, 0);
  if ((win->style & kWndStylePage) != 0)
    wndBuildTextPage(win);
  else if ((win->style & kWndStyleList) != 0)
    wndBuildTextList(win);
  else
    wndBuildTextAll(win);
  win->state |= kWndStateLayoutDirty;
}

// Pages ----------------------------------------------------------------------------------------------------------

void wndPageHold(WndObject* win) {
  if (win == nullptr || (win->style & kWndStylePage) == 0) return;
  if ((win->state & kWndStateTextDirty) == 0) win->state |= kWndStateShowAll;
}

void wndPageEnd(WndObject* win) {
  if (win == nullptr || (win->style & kWndStylePage) == 0) return;
  win->page = win->pageCount + 1;
  // Tested before the dirty mark is set below; the other way round the condition would never hold.
  if ((win->state & kWndStateTextDirty) == 0) win->state |= kWndStateShowAll;
  win->state |= kWndStateTextDirty | kWndStateFinished;
}

void wndPageNext(WndObject* win) {
  if (win == nullptr || (win->style & kWndStylePage) == 0) return;
  // Refused while new text still waits to be composed, so a page cannot be passed before it has
  // been built.
  if ((win->state & (kWndStateTextDirty | kWndStatePageBlocked)) != 0) return;
  if (win->page < win->pageCount) {
    ++win->page;
    win->state |= kWndStateRebuild;
    wndSendMessage(win, kWndMsgPageAdvanced, win->page, 0);
  } else {
    win->page = win->pageCount + 1;
    win->state |= kWndStateFinished;
    wndSendMessage(win, kWndMsgFinished, 0, 0);
  }
  win->state |= kWndStateInputBlocked;
}

// The window passes ------------------------------------------------------------------------------------------

void wndTextCompose(WndObject* win, float fps) {
  if (win == nullptr) return;
  // Steps count sixtieths of a second: 30 fps gives 2. A rate of zero or less gives 0, which stops
  // the scrolling but still lets dirty text be composed.
  const float step = fps > 0.0f ? 60.0f / fps : 0.0f;
  wndLayoutText(win, step);
  win->state &= ~kWndStateTextDirty;
  wndRefreshGlyphs(win);
  // Layout stays pending (0x200) until the end of the frame's draw, so input later in the frame still
  // sees that it changed.
  if ((win->state & kWndStateLayoutDirty) != 0) {
    wndReflowText(win);
    const float width = win->frame.w;
    wndAutoSize(win);
    // Centred lines sit in the client's width, which an automatic width settles only now.
    const uint32_t centred = win->style & (kWndStyleCentreLines | kWndStyleWrapText);
    if (centred == kWndStyleCentreLines && win->frame.w != width) wndReflowText(win);
  }
}

void wndTextUpdate(WndObject* win, float fps) {
  wndTextCompose(win, fps);
  // Letters are updated only at a positive rate, while the composing above runs either way.
  if (win != nullptr && fps > 0.0f) wndUpdateLetters(win, fps);
}

void wndTextDraw(WndObject* win) {
  if (win == nullptr) return;
  wndLetterTick(win);
  wndDrawTextScrollBar(win);
}
