// The layout engine: walks marked-up text, hands "#" tags to the tag table, places every character
// as a letter with the window's font, cell size and spacing, breaks and wraps lines, centres them,
// sizes windows to their text and measures strings.

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndLetterList.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"
#include "ui/text/WndText.h"

namespace {

// Turns marked-up text into a window's list of positioned letters, and measures text without
// placing it. wndParseText offers each piece to the parse hook and the tag parser, and sends
// characters through wndLayoutChar, which wraps, has wndAddGlyph build the letter and then moves
// the pen. Pen, line number, extents and scroll offset are shared in win->text, and a parse
// continues from whatever stands there, so they must be reset first. Afterwards wndReflowText
// moves the letters for wrapping or centring, and wndAutoSize fits the frame to the extents.
bool textLayoutIsSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool textLayoutIsSjisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC; }
bool isContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

bool anyHighLeads() {
  const WndSystemWork* w = wndGetWork();
  return w != nullptr && (w->fontOption & 1) != 0;
}

// Only the cell height scales, not the gap: cell 24, scale 0.5 and gap 4 give 24 * 0.5 + 4 = 16.
float lineStep(const WndTextState& s) { return s.cellHeight * s.scale + s.lineGap; }

CFuzFont* fontOf(int32_t slot) { return wndFontGet(slot); }

// The font's glyph width of the character, -1 when it does not decode or has no glyph.
int32_t glyphWidthOf(const CFuzFont* font, const char* bytes, uint32_t* codeOut) {
  if (font == nullptr) return -1;
  uint32_t code = 0;
  int32_t length = 0;
  if (font->DecodeChar(reinterpret_cast<const uint8_t*>(bytes), &code, &length) != 0) return -1;
  if (codeOut != nullptr) *codeOut = code;
  return font->GlyphWidth(code);
}

// Advance of a character before scaling: proportional by the glyph's width, fixed by the cell.
float estimate(const WndTextState& s, const char* bytes, int32_t n) {
  const bool single = n == 1;
  if ((s.options & kWndTextKerning) == 0) return single ? s.cellWidth * 0.5f : s.cellWidth;
  const CFuzFont* font = fontOf(s.fontSlot);
  const int32_t gw = glyphWidthOf(font, bytes, nullptr);
  if (gw <= 0) return 0.0f;
  // One-byte glyphs are measured against the half-width maximum, longer ones against the full
  // cell: a one-byte glyph 9 wide, with a maximum of 12 and cellWidth 20, gives 9 / 12 * 20 = 15.
  const int32_t base = single ? font->HalfMaxWidth() : font->CellWidth();
  if (base <= 0) return 0.0f;
  return static_cast<float>(gw) / static_cast<float>(base) * s.cellWidth;
}

// Starts a new row inside the same logical line: lineNumber stays as it is, so wndReflowText can
// tell wrapped rows from real line breaks and wrap again at another width.
void wrapRow(WndTextState& s) {
  s.penX = s.lineStartX;
  s.penY += lineStep(s);
  if (s.penY > s.boxHeight) s.scrollOffset -= lineStep(s);
}

bool isBlank(const char* bytes, int32_t n) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes);
  return (n == 1 && b[0] == 0x20) || (n == 2 && b[0] == 0x81 && b[1] == 0x40);
}

}  // namespace

bool wndTextIsUtf8() { return kernelGetLanguage() == 2; }

// Length of a UTF-8 character, or 0 when it is malformed, as for a stray continuation byte or the
// leads 0xC0 and 0xC1. A terminator counts as length 1 here, so callers must test for it first, as
// wndCharLenSafe and wndCharBytes do.
int32_t wndCharLen(const char* p) {
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  if (b[0] < 0x80) return 1;
  int32_t n = 0;
  if (b[0] >= 0xC2 && b[0] <= 0xDF)
    n = 2;
  else if (b[0] >= 0xE0 && b[0] <= 0xEF)
    n = 3;
  else if (b[0] >= 0xF0 && b[0] <= 0xF7)
    n = 4;
  else
    return 0;
  for (int32_t i = 1; i < n; ++i)
    if (!isContinuation(b[i])) return 0;  // also stops at the terminator
  return n;
}

int32_t wndCharLenSafe(const char* p) { return p == nullptr || *p == '\0' ? 0 : wndCharLen(p); }

// Outside UTF-8 a non-empty string gives 1 or 2: a lead byte followed by the terminator counts as
// one byte, so adding the result cannot jump past the end. In UTF-8, 0 also means malformed, and a
// loop must stop there or it would never advance.
int32_t wndCharBytes(const char* p, bool utf8) {
  if (p == nullptr || *p == '\0') return 0;
  if (utf8) return wndCharLen(p);
  const auto* b = reinterpret_cast<const uint8_t*>(p);
  const bool lead = anyHighLeads() ? b[0] >= 0x80 : textLayoutIsSjisLead(b[0]);
  return lead && b[1] != 0 && (anyHighLeads() || textLayoutIsSjisTrail(b[1])) ? 2 : 1;
}

int32_t wndCountChars(const char* text, bool utf8) {
  int32_t count = 0;
  for (const char* p = text; p != nullptr && *p != '\0';) {
    const int32_t n = wndCharBytes(p, utf8);
    if (n == 0) break;
    p += n;
    ++count;
  }
  return count;
}

// Letters --------------------------------------------------------------------------------------------------

void wndClearLetters(WndObject* win) { wndReleaseLetters(win); }

void wndFreeLetter(WndObject* win, WndLetter* letter) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr || win == nullptr || letter == nullptr) return;
  wndLetterListRemove(&win->text.letters, letter);
  wndLetterListAppend(&w->freeLetters, letter);
}

void wndRemoveSpecialLetters(WndObject* win, WndLetterItemFn item) {
  if (win == nullptr) return;
  for (WndLetter* l = win->text.letters.first; l != nullptr;) {
    WndLetter* next = l->next;
    if ((l->flags & kWndLetterSpecial) != 0 && l->item == item) wndFreeLetter(win, l);
    l = next;
  }
}

WndLetter* wndGetLetter(const WndObject* win, int32_t n) {
  if (win == nullptr || n < 1) return nullptr;
  WndLetter* l = win->text.letters.first;
  while (l != nullptr && --n > 0) l = l->next;
  return l;
}

int32_t wndCountLetters(const WndObject* win) { return win != nullptr ? wndLetterListCount(&win->text.letters) : 0; }

// Placing -----------------------------------------------------------------------------------------------------

void wndNewLine(WndTextState* s) {
  if (s == nullptr) return;
  ++s->lineNumber;
  s->penX = s->lineStartX;
  s->penY += lineStep(*s);
  // Each row that starts below the box moves the offset one step further below zero: with
  // boxHeight 40 and a step of 16, the rows at 16 and 32 leave it at 0 and the row at 48 makes it
  // -16.
  if (s->penY > s->boxHeight) s->scrollOffset -= lineStep(*s);
  s->textHeight = std::max(s->textHeight, s->penY + lineStep(*s));
  s->layoutFlags |= kWndLayoutLineBreak;
  s->layoutFlags &= ~kWndLayoutLineUsed;
}

// Builds the letter at the current pen but does not move the pen; wndLayoutChar does that with the
// letter's advance. When no letter can be taken, it returns null and the list is unchanged.
WndLetter* wndAddGlyph(WndObject* win, const char* bytes, bool utf8) {
  if (win == nullptr || bytes == nullptr) return nullptr;
  const int32_t n = std::max(1, wndCharBytes(bytes, utf8));
  WndLetter* l = wndLetterTake();
  if (l == nullptr) return nullptr;
  WndTextState& s = win->text;
  wndLetterListAppend(&s.letters, l);
  l->owner = win;
  l->startTime = static_cast<float>(s.letterClock);
  l->fontSlot = s.fontSlot;
  std::memcpy(l->bytes, bytes, static_cast<size_t>(std::min(n, 4)));
  CFuzFont* font = fontOf(s.fontSlot);
  uint32_t code = 0;
  const int32_t gw = glyphWidthOf(font, bytes, &code);
  l->slot = kFuzSlotMissing;
  if (font != nullptr && gw >= 0) {
    int32_t slot = kFuzSlotMissing, width = 0;
    font->Lookup(code, &slot, &width);
    l->code = code;
    l->slot = slot;
    l->glyphWidth = gw;
  }
  const float fontCell = font != nullptr ? static_cast<float>(font->CellWidth()) : 0.0f;
  l->sizeRatio = fontCell > 0.0f ? s.cellWidth / fontCell : 1.0f;
  l->flags = (s.options & 0xFC) | kWndLetterGlyph;
  if (isBlank(bytes, n)) l->flags |= kWndLetterBlank;
  l->line = s.lineNumber;
  l->x = s.penX;
  l->y = s.penY;
  l->height = s.cellHeight * s.scale;
  float advance = 0.0f;
  if ((s.options & kWndTextKerning) != 0) {
    if (gw > 0 && font != nullptr) {
      const int32_t base = n == 1 ? font->HalfMaxWidth() : font->CellWidth();
      if (base > 0) advance = static_cast<float>(gw) / static_cast<float>(base) * s.cellWidth;
      if (n == 1 && utf8) advance *= 0.5f;
    }
  } else {
    advance = n == 1 ? s.cellWidth * 0.5f : s.cellWidth;
  }
  l->advance = advance * s.scale;
  l->alpha = 0.0f;
  l->fadeStep = s.fadeStep;
  l->colourA = s.colourA;
  l->colourB = s.colourB;
  l->draw = wndGlyphLetterDraw;
  return l;
}

// The glyph takes its position from win->text, so state must be that same object, which is what
// wndParseText passes.
WndLetter* wndLayoutChar(WndObject* win, WndTextState* state, const char* bytes, bool utf8) {
  if (win == nullptr || state == nullptr || bytes == nullptr) return nullptr;
  WndTextState& s = *state;
  // The clock moves before the letter is built: from 0 with an interval of 3, letters start at 3,
  // 6 and 9.
  s.letterClock += s.letterInterval;
  const int32_t n = std::max(1, wndCharBytes(bytes, utf8));
  const float e = estimate(s, bytes, n);
  // The wrap test must come before wndAddGlyph, because the letter copies the pen as its position.
  // With wrapWidth 100, penX 85, gap 1 and an estimate of 14, the sum reaches 100 and the
  // character opens the next row.
  if ((win->style & kWndStyleWrapText) != 0 && s.letterGap + e + s.penX >= s.wrapWidth) wrapRow(s);
  WndLetter* l = wndAddGlyph(win, bytes, utf8);
  if (l == nullptr) return nullptr;
  const float next = s.penX + l->advance + s.letterGap;
  s.textWidth = std::max(s.textWidth, next);
  s.textHeight = std::max(s.textHeight, s.penY + lineStep(s));
  s.penX = next;
  return l;
}

// The width decides how the letter takes part in the flow. Above zero it ticks the clock and may
// wrap; any width but zero moves the pen and can widen the extents. At zero the letter sits at the
// current pen and the text after it starts at the same spot.
WndLetter* wndAddSpecialLetter(WndObject* win, float width, WndLetterItemFn item, int32_t value) {
  if (win == nullptr) return nullptr;
  WndLetter* l = wndLetterTake();
  if (l == nullptr) return nullptr;
  WndTextState& s = win->text;
  if (width > 0.0f) {
    s.letterClock += s.letterInterval;
    if ((win->style & kWndStyleWrapText) != 0 && s.wrapWidth <= s.penX + width) wrapRow(s);
  }
  wndLetterListAppend(&s.letters, l);
  l->owner = win;
  l->fontSlot = 0;
  l->startTime = static_cast<float>(s.letterClock);
  l->glyphWidth = static_cast<int32_t>(width);
  l->flags = (s.options & 0xFC) | kWndLetterSpecial;
  l->line = s.lineNumber;
  l->item = item;
  l->value = value;
  l->x = s.penX;
  l->y = s.penY;
  l->advance = s.cellWidth * s.scale;
  l->height = s.cellHeight * s.scale;
  l->alpha = 0.0f;
  l->fadeStep = s.fadeStep;
  l->colourA = s.colourA;
  l->colourB = s.colourB;
  l->draw = wndSpecialLetterDraw;
  if (width != 0.0f) {
    s.textWidth = std::max(s.textWidth, s.penX + width);
    s.textHeight = std::max(s.textHeight, s.penY + lineStep(s));
    s.penX += width + s.letterGap;
  }
  return l;
}

void wndTextAdvance(WndObject* win, float width) {
  if (win != nullptr) win->text.penX += width;
}

// Parsing -------------------------------------------------------------------------------------------------------

void wndParseText(WndObject* win, const char* text, bool utf8) {
  if (win == nullptr || text == nullptr) return;
  WndTextState& s = win->text;
  s.layoutFlags &= ~(kWndLayoutLineBreak | 0x20u);
  // Lists begin with the line already marked used, so the parse adds no rule letter of its own;
  // wndBuildTextList writes a "#-" tag into the rows instead.
  if ((win->style & kWndStyleList) != 0)
    s.layoutFlags |= kWndLayoutLineUsed;
  else
    s.layoutFlags &= ~kWndLayoutLineUsed;
  const char* p = text;
  while (*p != '\0') {
    // The hook goes first at each step, before control characters and tags. A positive result
    // skips that many bytes; zero or less leaves the position to the normal parse.
    if (s.parseHook != nullptr) {
      const int32_t used = s.parseHook(p, win);
      if (used > 0) {
        // A hook cannot take the parse past the terminator.
        for (int32_t i = 0; i < used && *p != '\0'; ++i) ++p;
        continue;
      }
    }
    const int32_t n = wndCharBytes(p, utf8);
    if (n == 0) break;  // malformed or cut UTF-8
    if (n == 1) {
      const char c = *p;
      if (c == ' ') {
        wndLayoutChar(win, &s, p, utf8);
        ++p;
        continue;
      }
      if (c == '\n') {
        wndNewLine(&s);
        ++p;
        continue;
      }
      if (c == '\t') {
        ++p;
        continue;
      }
      if (c == '#') {
        const int32_t used = wndParseTextTag(p + 1, win, &s);
        if (used > 0) {
          p += 1 + used;
          continue;
        }
        if (p[1] != '#') {
          ++p;  // no tag: only the "#" goes
          continue;
        }
        ++p;  // "##": the second one is laid out as a letter
      }
    }
    wndLayoutChar(win, &s, p, utf8);
    s.layoutFlags &= ~kWndLayoutLineBreak;
    // The first character other than a space adds the line's rule letter; wndNewLine clears the
    // flag again for the next line.
    if ((s.layoutFlags & kWndLayoutLineUsed) == 0) {
      if ((win->style & kWndStyleRules) != 0) wndAddRuleLetter(win, &s);
      s.layoutFlags |= kWndLayoutLineUsed;
    }
    p += n;
  }
}

// Reflow and sizing ---------------------------------------------------------------------------------------

void wndReflowText(WndObject* win) {
  if (win == nullptr || (win->style & kWndStyleList) != 0) return;
  WndTextState& s = win->text;
  // Wrapping replays the layout from the top over the existing letters. Text letters get a new x
  // and y but keep their line number, so real line breaks survive a change of width.
  if ((win->style & kWndStyleWrapText) != 0) {
    s.layoutFlags &= ~(kWndLayoutLineBreak | kWndLayoutLineUsed | 0x20u);
    s.lineNumber = 0;
    s.scrollOffset = 0.0f;
    s.lineStartX = s.lineStartY = s.penX = s.penY = 0.0f;
    s.wrapWidth = wndGetClientW(win);
    s.boxHeight = wndGetClientH(win);
    wndRemoveRuleLetters(win);
    // Rule letters are added while walking; they go to the end of the list and are skipped.
    WndLetter* stop = s.letters.last;
    bool any = false;
    for (WndLetter* l = s.letters.first; l != nullptr; l = l->next) {
      any = true;
      while (s.lineNumber != static_cast<uint16_t>(l->line)) wndNewLine(&s);
      if (s.penX + l->advance >= s.wrapWidth) {
        wrapRow(s);
        s.layoutFlags &= ~kWndLayoutLineUsed;
      }
      if ((s.layoutFlags & kWndLayoutLineUsed) == 0) {
        if ((win->style & kWndStyleRules) != 0) wndAddRuleLetter(win, &s);
        s.layoutFlags |= kWndLayoutLineUsed;
      }
      l->x = s.penX;
      l->y = s.penY;
      s.penX += l->advance + s.letterGap;
      if (l == stop) break;
    }
    if (any) s.scrollOffset -= lineStep(s);
    // Together with the next line this keeps scrollPos between scrollOffset and 0: at an offset of
    // -40, -60 becomes -40, -10 stays and 5 becomes 0.
    s.scrollPos = std::max(s.scrollPos, s.scrollOffset);
    if (s.scrollPos > 0.0f) s.scrollPos = 0.0f;
    return;
  }
  if ((win->style & kWndStyleCentreLines) != 0) {
    const float bar =
        s.scrollOffset < 0.0f ? wndGetScrollBarWidth(static_cast<int32_t>(win->frame.frameType)) : 0.0f;
    const float clientW = wndGetClientW(win);
    WndLetter* l = s.letters.first;
    while (l != nullptr) {
      const int32_t line = l->line;
      float width = 0.0f;
      WndLetter* end = l;
      for (; end != nullptr && end->line == line; end = end->next) width += end->advance;
      float x = (clientW - width - bar) * 0.5f;
      for (; l != end; l = l->next) {
        l->x = x;
        x += l->advance;
      }
    }
  }
}

void wndAutoSize(WndObject* win) {
  if (win == nullptr || (win->style & (kWndStyleAutoWidth | kWndStyleAutoHeight)) == 0) return;
  const float* b = wndFrameBorders(win->frame.frameType);
  const WndTextState& s = win->text;
  if ((win->style & kWndStyleAutoWidth) != 0) {
    float width = b[0] + b[2] + s.textWidth + 2.0f;
    const uint32_t st = win->style;
    const bool listBar = (st & kWndStyleList) != 0 && (st & kWndStyleScrollBar) != 0 &&
                         win->list.visibleRows != win->list.itemCount;
    // A page needs room for the bar only when its height is fixed and the text overflows; an
    // automatic height grows to hold the text.
    const bool pageBar = (st & kWndStylePage) != 0 && (st & kWndStyleScrollBar) != 0 &&
                         (st & kWndStyleAutoHeight) == 0 && s.scrollOffset < 0.0f;
    if (listBar || pageBar) width += wndGetScrollBarWidth(static_cast<int32_t>(win->frame.frameType));
    // Moving x by half the difference keeps the window's centre in place: from 200 to 120 wide, x
    // grows by 40. This has to run before the new width is stored.
    if ((st & kWndStyleCentreX) != 0) win->frame.x += (win->frame.w - width) / 2.0f;
    win->frame.w = width;
  }
  if ((win->style & kWndStyleAutoHeight) != 0) {
    const float height = b[1] + b[3] + s.textHeight + 2.0f;
    if ((win->style & kWndStyleCentreY) != 0) win->frame.y += (win->frame.h - height) / 2.0f;
    win->frame.h = height;
    win->text.scrollOffset = 0.0f;
  }
}

// Tags and line breaks are measured like ordinary characters and the text scale is not applied, so
// the result fits plain, single-line text. Each character adds its gap, the last one included.
float wndTextWidth(const WndObject* win, const char* text) {
  if (win == nullptr || text == nullptr) return 0.0f;
  const bool utf8 = wndTextIsUtf8();
  float sum = 0.0f;
  for (const char* p = text; *p != '\0';) {
    const int32_t n = wndCharBytes(p, utf8);
    if (n == 0) break;
    sum += estimate(win->text, p, n) + win->text.letterGap;
    p += n;
  }
  return sum;
}

float wndTextFitScale(const WndObject* win, float width, const char* text) {
  if (win == nullptr || text == nullptr) return 1.0f;
  const float measured = wndTextWidth(win, text);
  // Text that measures nothing, such as an empty string, gives 1 instead of a division by zero.
  if (measured <= 0.0f) return 1.0f;
  const auto n = static_cast<float>(wndCountChars(text, wndTextIsUtf8()));
  return (width + n * win->text.letterGap) / measured;
}
