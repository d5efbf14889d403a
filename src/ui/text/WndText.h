#pragma once
// The text engine of windows: text lines composed into one marked-up string, the layout engine that
// turns it into typewriter letters (Shift-JIS or UTF-8), the markup tags, the letters' clocks and
// drawing, and the bounded formatter and byte-string routines screens compose their texts with.
// Main thread only; every function takes a null window and does nothing (or answers neutrally).

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

struct PrimVertex;
struct TextureRecord;

// Text lines ------------------------------------------------------------------------------------------------
void wndLineInit(WndTextLine* line, float x, float y, const char* text, int32_t colourIndex, void* user);
void wndAddLine(WndObject* win, WndTextLine* line, float x, float y, const char* text, int32_t colourIndex,
                void* user);
void wndAddLineText(WndObject* win, WndTextLine* line, const char* text, int32_t colourIndex, void* user);
// Offers the line to the procedure (message 23), else appends it when it is not linked yet.
void wndInsertLine(WndObject* win, WndTextLine* line);
void wndPushLine(WndObject* win, WndTextLine* line, float x, float y, const char* text, int32_t colourIndex,
                 void* user);
void wndPushLineText(WndObject* win, WndTextLine* line, const char* text, int32_t colourIndex, void* user);
void wndPushLineFirst(WndObject* win, WndTextLine* line);
void wndLineInsertAfter(WndTextLine* line, WndTextLine* newLine);
void wndLineInsertBefore(WndTextLine* line, WndTextLine* newLine);
bool wndPopLine(WndObject* win);
// The line's predecessor (null when it was not linked).
WndTextLine* wndLineUnlink(WndTextLine* line);
bool wndSwapLines(WndTextLine* a, WndTextLine* b);
float wndLineGetX(const WndTextLine* line);
float wndLineGetY(const WndTextLine* line);
int32_t wndLineGetColour(const WndTextLine* line);
void* wndLineGetUser(const WndTextLine* line);
float wndLineGetScale(const WndTextLine* line);
const char* wndLineGetText(const WndTextLine* line);

// Composition and pages -----------------------------------------------------------------------------------
// Per frame: recomposes and parses the text when the window is marked for it (state 8).
void wndLayoutText(WndObject* win, float step);
void wndBuildTextAll(WndObject* win);
void wndBuildTextPage(WndObject* win);
void wndBuildTextList(WndObject* win);
// "#KerningOff#FontColor[c]<number>:#FontColorB" with 1..4 digits, "#KerningOn" appended when the
// options hold the kerning bit; characters written (within size).
int32_t wndRowNumberText(char* buf, int32_t size, int32_t digits, int32_t colourIndex, int32_t number,
                         uint32_t options);
// While a window composes (message 9): the 1-based item of the row being composed (0 for the whole
// text, a page or the empty-list row) and its line (null for the rows of a counted list).
int32_t wndComposeRow();
WndTextLine* wndComposeLine();
void wndCountPages(WndObject* win);
void wndPageHold(WndObject* win);
void wndPageEnd(WndObject* win);
void wndPageNext(WndObject* win);
// The text step of one window's update: composition on state 8, glyph refresh, and reflow and auto
// size while layout is pending (0x200, which the draw pass clears); fps is the measured frame rate.
void wndTextCompose(WndObject* win, float fps);
// wndTextCompose, then the letters' clocks.
void wndTextUpdate(WndObject* win, float fps);
// The text part of one window's draw: the letters, then the scroll bar of overflowing page text.
void wndTextDraw(WndObject* win);

// Layout ----------------------------------------------------------------------------------------------------
void wndParseText(WndObject* win, const char* text, bool utf8);
WndLetter* wndLayoutChar(WndObject* win, WndTextState* state, const char* bytes, bool utf8);
void wndNewLine(WndTextState* state);
WndLetter* wndAddGlyph(WndObject* win, const char* bytes, bool utf8);
WndLetter* wndAddSpecialLetter(WndObject* win, float width, WndLetterItemFn item, int32_t value);
void wndTextAdvance(WndObject* win, float width);
void wndReflowText(WndObject* win);
void wndAutoSize(WndObject* win);
float wndTextWidth(const WndObject* win, const char* text);
float wndTextFitScale(const WndObject* win, float width, const char* text);
// Byte length 1..4 of the UTF-8 character at p; 0 when malformed or cut by the terminator.
int32_t wndCharLen(const char* p);
int32_t wndCharLenSafe(const char* p);
// Byte length of the character at p in the text language's encoding; 0 at the terminator (and for
// malformed UTF-8).
int32_t wndCharBytes(const char* p, bool utf8);
int32_t wndCountChars(const char* text, bool utf8);
// True when the text language writes UTF-8 (language 2).
bool wndTextIsUtf8();
void wndClearLetters(WndObject* win);
void wndFreeLetter(WndObject* win, WndLetter* letter);
void wndRemoveSpecialLetters(WndObject* win, WndLetterItemFn item);
WndLetter* wndGetLetter(const WndObject* win, int32_t n);  // 1-based
int32_t wndCountLetters(const WndObject* win);

// Markup tags -----------------------------------------------------------------------------------------------
void wndInitTextTags();
bool wndSetTextTag(int32_t index, const char* name, const char* (*handler)(const char*, WndObject*, WndTextState*));
bool wndAddTextTag(const char* name, const char* (*handler)(const char*, WndObject*, WndTextState*));
// Bytes consumed from `text` (just after the "#") by the matching tag, 0 when none matches.
int32_t wndParseTextTag(const char* text, WndObject* win, WndTextState* state);
WndLetter* wndAddIconLetter(WndObject* win, WndTextState* state, int32_t n);
WndLetter* wndAddIcon(WndObject* win, int32_t n);
WndLetter* wndAddRuleLetter(WndObject* win, WndTextState* state);
void wndRemoveRuleLetters(WndObject* win);
void wndRuleItem(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value);
void wndIconItem(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value);
void wndIconCellItem(WndObject* win, WndLetter* letter, float x, float y, float alpha, int32_t value);

// Letters -----------------------------------------------------------------------------------------------------
void wndRefreshGlyphs(WndObject* win);
void wndUpdateLetters(WndObject* win, float fps);
void wndLetterTick(WndObject* win);
void wndPauseLetters(WndObject* win, bool on);
bool wndIsLettersPaused(const WndObject* win);
bool wndTextOverflows(WndObject* win, bool relayout);
void wndDrawTextScrollBar(WndObject* win);
void wndLetterCallSpecial(WndLetter* letter);
void wndGlyphLetterDraw(WndObject* win, WndLetter* letter);
void wndSpecialLetterDraw(WndObject* win, WndLetter* letter);

// Where the text's primitives go: nowhere until a sink is set; the window system's start-up sets the
// batcher's (wndTextUseBatcher, kept apart so that tools drawing into memory link no GL). A sink gets
// the font slot and atlas of glyph quads (-1 for other textures).
struct WndTextPrim {
  int32_t type;  // PrimType
  const PrimVertex* vertices;
  int32_t vertexCount;
  TextureRecord* texture;
  int32_t fontSlot;
  int32_t atlas;
};
using WndTextPrimSink = void (*)(const WndTextPrim& prim, void* user);
void wndSetTextPrimSink(WndTextPrimSink sink, void* user);
WndTextPrimSink wndGetTextPrimSink(void** user);
// Text goes to the primitive batcher (blend mode 0).
void wndTextUseBatcher();

// Formatter and strings ---------------------------------------------------------------------------------------
// At most size - 1 characters and the terminator; a null buffer (or size 0) only measures. The
// result is the number of characters (written, or that would be written within the size).
int32_t wndVsnprintf(char* buf, int32_t size, const char* fmt, va_list args);
int32_t wndSnprintf(char* buf, int32_t size, const char* fmt, ...);
int32_t wndVsprintf(char* buf, int32_t size, const char* fmt, va_list args);
// Bounded by the array it writes into.
template <size_t N>
int32_t wndSprintf(char (&buf)[N], const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int32_t n = wndVsnprintf(buf, static_cast<int32_t>(N), fmt, args);
  va_end(args);
  return n;
}
int32_t wndStrLen(const char* s);
char* wndStrCpy(char* dst, const char* src);
char* wndStrNCpy(char* dst, const char* src, int32_t n);
char* wndStrCat(char* dst, const char* src);
char* wndStrNCat(char* dst, const char* src, int32_t n);
int32_t wndStrCmp(const char* a, const char* b);
