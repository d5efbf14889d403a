// State, style, geometry, frame look and text settings of a window.

#include <algorithm>
#include <cstring>

#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"

namespace {

// Returns the window it was given, null included, so the setters built on it can be chained.
WndObject* orStyle(WndObject* win, uint32_t bits, bool on) {
  if (win != nullptr) {
    if (on)
      win->style |= bits;
    else
      win->style &= ~bits;
  }
  return win;
}

// Changes the option bits alone and raises neither the rebuild nor the text-dirty bit.
WndObject* orOption(WndObject* win, uint32_t bits, bool on) {
  if (win != nullptr) {
    if (on)
      win->text.options |= bits;
    else
      win->text.options &= ~bits;
  }
  return win;
}

// The slot if it holds a font, else slot 0 (which may be empty too).
int32_t usableSlot(int32_t slot) { return wndFontIsInstalled(slot) ? slot : 0; }

// Reads exactly the slot it is given, without falling back to slot 0. An empty slot gives a cell
// of 0 x 0.
void defaultCell(int32_t slot, float& w, float& h) {
  const CFuzFont* font = wndFontGet(slot);
  w = font != nullptr ? static_cast<float>(font->CellWidth()) : 0.0f;
  h = font != nullptr ? static_cast<float>(font->LineHeight()) : 0.0f;
}

// Both text setters call this, so new text starts at offset 0 with a full wait instead of
// inheriting the scroll position of the old text.
void resetMarquee(WndObject* win) {
  win->text.marqueeOffset = 0.0f;
  win->text.marqueeWait = 60.0f;
}

}  // namespace

// State and style -------------------------------------------------------------------------------------------

uint32_t wndSetState(WndObject* win, uint32_t bits) {
  // The return value is the mask passed in, not the window's resulting state.
  if (win != nullptr) win->state |= bits;
  return bits;
}

WndObject* wndClearState(WndObject* win, uint32_t bits) {
  if (win != nullptr) win->state &= ~bits;
  return win;
}

// Gives the matching bits themselves, so with a mask of several bits a non-zero result means at
// least one is set.
uint32_t wndTestState(const WndObject* win, uint32_t bits) { return win != nullptr ? (win->state & bits) : 0; }

bool wndIsTextSkipped(const WndObject* win) { return wndTestState(win, kWndStateShowAll) != 0; }
bool wndIsFinished(const WndObject* win) { return wndTestState(win, kWndStateFinished) != 0; }
bool wndIsCursorMoved(const WndObject* win) { return wndTestState(win, kWndStateCursorMoved) != 0; }
bool wndIsInputTaken(const WndObject* win) { return wndTestState(win, kWndStateInputTaken) != 0; }

WndObject* wndSetFinished(WndObject* win) {
  wndSetState(win, kWndStateFinished);
  return win;
}

// Marks the rebuild in both state and pending, as wndCreate does for a new window. The text
// setters below mark state alone.
WndObject* wndInvalidate(WndObject* win) {
  if (win != nullptr) {
    win->state |= kWndStateRebuild;
    win->pending |= kWndStateRebuild;
  }
  return win;
}

WndObject* wndLockInput(WndObject* win) { return orStyle(win, kWndStyleInputLocked, true); }
WndObject* wndUnlockInput(WndObject* win) { return orStyle(win, kWndStyleInputLocked, false); }
// False for a null window too, so false does not prove that a window exists and is locked.
bool wndIsInputUnlocked(const WndObject* win) { return win != nullptr && (win->style & kWndStyleInputLocked) == 0; }
WndObject* wndSetNoCursorPos(WndObject* win) { return orStyle(win, kWndStyleNoCursorPos, true); }
WndObject* wndClearNoCursorPos(WndObject* win) { return orStyle(win, kWndStyleNoCursorPos, false); }
WndObject* wndHideCursor(WndObject* win) { return orStyle(win, kWndStyleCursorHidden, true); }
WndObject* wndShowCursor(WndObject* win) { return orStyle(win, kWndStyleCursorHidden, false); }
bool wndIsList(const WndObject* win) { return win != nullptr && (win->style & kWndStyleList) != 0; }
bool wndIsPageMode(const WndObject* win) { return win != nullptr && (win->style & kWndStylePage) != 0; }
// startClosing sets the transition bit, so a window that is animating its close is not steady.
bool wndIsSteady(const WndObject* win) { return win != nullptr && (win->style & kWndStyleInTransition) == 0; }

void wndSetOwnerWord(WndObject* win, uint32_t value) {
  if (win != nullptr) win->frame.ownerWord = value;
}

void wndSetOwnerPair(WndObject* win, float f, float g) {
  if (win == nullptr) return;
  win->ownerPair[0] = f;
  win->ownerPair[1] = g;
}

// The stored value is the inverse of the argument: 0 is kept as 1, and any other value as 0.
void wndSetOwnerFlag(WndObject* win, uint32_t flag) {
  if (win != nullptr) win->ownerFlag = flag == 0 ? 1u : 0u;
}

void wndSetParseHook(WndObject* win, WndParseHook hook) {
  // The hook is accepted only while the page style is set; on other windows the call has no
  // effect. Passing null to a page window removes its hook.
  if (win != nullptr && (win->style & kWndStylePage) != 0) win->text.parseHook = hook;
}

// Geometry ------------------------------------------------------------------------------------------------

WndObject* wndSetPos(WndObject* win, float x, float y, bool relative) {
  if (win == nullptr) return nullptr;
  WndFrameParams& f = win->frame;
  // A relative move shifts the stored edges directly, so centring plays no part. An absolute
  // position on a centred axis names the middle: with w = 200, x = 480 stores 380, and a relative
  // 10 then gives 390.
  if (relative) {
    f.x += x;
    f.y += y;
  } else {
    f.x = (win->style & kWndStyleCentreX) != 0 ? x - f.w / 2.0f : x;
    f.y = (win->style & kWndStyleCentreY) != 0 ? y - f.h / 2.0f : y;
  }
  return win;
}

WndObject* wndSetSize(WndObject* win, float w, float h) {
  if (win == nullptr) return nullptr;
  WndFrameParams& f = win->frame;
  const float* b = wndFrameBorders(f.frameType);
  // The size is raised to at least the two borders, so the client area cannot become negative
  // here. This comes before the centring below, which needs the final size.
  w = std::max(w, b[0] + b[2]);
  h = std::max(h, b[1] + b[3]);
  // Keeps the middle of a centred window where it was. From x = 380 and w = 200, a new width of
  // 300 gives 380 - 50 = 330, and the middle stays at 480.
  if ((win->style & kWndStyleCentreX) != 0) f.x += (f.w - w) / 2.0f;
  if ((win->style & kWndStyleCentreY) != 0) f.y += (f.h - h) / 2.0f;
  f.w = w;
  f.h = h;
  win->state |= kWndStateLayoutDirty;
  return win;
}

bool wndGetPos(const WndObject* win, float* x, float* y) {
  if (win == nullptr) return false;
  const WndFrameParams& f = win->frame;
  // The reverse of wndSetPos: a centred axis reports its middle, so the result can be passed back
  // as an absolute position without moving the window.
  if (x != nullptr) *x = (win->style & kWndStyleCentreX) != 0 ? f.x + f.w / 2.0f : f.x;
  if (y != nullptr) *y = (win->style & kWndStyleCentreY) != 0 ? f.y + f.h / 2.0f : f.y;
  return true;
}

bool wndGetSize(const WndObject* win, float* w, float* h) {
  if (win == nullptr) return false;
  if (w != nullptr) *w = win->frame.w;
  if (h != nullptr) *h = win->frame.h;
  return true;
}

// Gives edges, not a size, and uses the stored left and top even when the window is centred.
bool wndGetRect(const WndObject* win, WndRect* r) {
  if (win == nullptr || r == nullptr) return false;
  const WndFrameParams& f = win->frame;
  *r = WndRect{f.x, f.y, f.x + f.w, f.y + f.h};
  return true;
}

bool wndGetClientRect(const WndObject* win, WndRect* r) {
  if (win == nullptr || r == nullptr) return false;
  const WndFrameParams& f = win->frame;
  // The borders come in the order left, top, right, bottom. With 8 on each side, a 200 x 64 window
  // at (100, 50) has the client edges 108, 58, 292 and 106.
  const float* b = wndFrameBorders(f.frameType);
  *r = WndRect{f.x + b[0], f.y + b[1], f.x + f.w - b[2], f.y + f.h - b[3]};
  return true;
}

float wndGetClientX(const WndObject* win) {
  return win != nullptr ? win->frame.x + wndFrameBorders(win->frame.frameType)[0] : 0.0f;
}

float wndGetClientY(const WndObject* win) {
  return win != nullptr ? win->frame.y + wndFrameBorders(win->frame.frameType)[1] : 0.0f;
}

// Not limited to zero. wndCreate and wndSetFrameType do not enforce the minimum size that
// wndSetSize does, so a narrow window can give a negative width.
float wndGetClientW(const WndObject* win) {
  if (win == nullptr) return 0.0f;
  const float* b = wndFrameBorders(win->frame.frameType);
  return win->frame.w - b[0] - b[2];
}

float wndGetClientH(const WndObject* win) {
  if (win == nullptr) return 0.0f;
  const float* b = wndFrameBorders(win->frame.frameType);
  return win->frame.h - b[1] - b[3];
}

// Uses the frame type's content offset, a separate table from the borders behind wndGetClientX, so
// the two positions need not agree.
float wndGetContentX(const WndObject* win) {
  return win != nullptr ? win->frame.x + wndFrameContentOffset(win->frame.frameType)[0] : 0.0f;
}

float wndGetContentY(const WndObject* win) {
  return win != nullptr ? win->frame.y + wndFrameContentOffset(win->frame.frameType)[1] : 0.0f;
}

// Each result is the sum of two opposite borders, the amount to add to a client size to get the
// window size. Either pointer may be null.
bool wndGetFrameBorderSize(int32_t type, float* horizontal, float* vertical) {
  const float* b = wndFrameBorders(static_cast<uint32_t>(type));
  if (horizontal != nullptr) *horizontal = b[0] + b[2];
  if (vertical != nullptr) *vertical = b[1] + b[3];
  return true;
}

bool wndGetBorderSize(const WndObject* win, float* horizontal, float* vertical) {
  if (win == nullptr) return false;
  return wndGetFrameBorderSize(static_cast<int32_t>(win->frame.frameType), horizontal, vertical);
}

float wndGetDrawDepth(const WndObject*) { return 0.0f; }

// Frame look ------------------------------------------------------------------------------------------------

WndObject* wndSetFrameType(WndObject* win, int32_t type) {
  // Position, size and colours stay as they were. The new type's borders count from the next
  // client query, and its minimum size from the next wndSetSize.
  if (win == nullptr) return nullptr;
  win->frame.frameType = static_cast<uint32_t>(type);
  return wndInvalidate(win);
}

int32_t wndGetFrameType(const WndObject* win) { return win != nullptr ? static_cast<int32_t>(win->frame.frameType) : 0; }

// True only for a custom frame whose resource record exists and has a tint of 0.
// wndSetLineColourPreset uses this to leave such frames alone.
bool wndIsPlainCustomFrame(const WndObject* win) {
  if (win == nullptr || win->frame.frameType < static_cast<uint32_t>(kWndFirstCustomFrame)) return false;
  const WndFrameRes* rec = wndResFrameRec(static_cast<int32_t>(win->frame.frameType) - kWndFirstCustomFrame);
  return rec != nullptr && rec->tint == 0;
}

WndObject* wndSetColourIndex(WndObject* win, int32_t n) {
  WndSystemWork* w = wndGetWork();
  if (win == nullptr || w == nullptr || n < 0 || n >= kWndFrameColours) return win;
  // The colours are copied into the window, so a later change to the shared table does not reach
  // it until an index is set again.
  std::memcpy(win->frame.frameColour, w->colourA[n], sizeof win->frame.frameColour);
  std::memcpy(win->frame.lineColour, w->colourB[n], sizeof win->frame.lineColour);
  return win;
}

WndObject* wndSetFrameColour(WndObject* win, float r, float g, float b, float a) {
  if (win != nullptr) {
    float* c = win->frame.frameColour;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
  }
  return win;
}

WndObject* wndSetLineColour(WndObject* win, float r, float g, float b, float a) {
  if (win != nullptr) {
    float* c = win->frame.lineColour;
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
  }
  return win;
}

WndObject* wndSetLineColourPreset(WndObject* win, int32_t n) {
  float r = 0, g = 0, b = 0, a = 0;
  // The preset is looked up only for frames that may be coloured, and a number without a preset
  // leaves the present line colour in place.
  if (win == nullptr || wndIsPlainCustomFrame(win) || !wndGetLinePreset(n, &r, &g, &b, &a)) return win;
  return wndSetLineColour(win, r, g, b, a);
}

WndObject* wndSetAlpha(WndObject* win, float a) {
  if (win != nullptr) win->frame.alpha = a;
  return win;
}

float wndGetAlpha(const WndObject* win) { return win != nullptr ? win->frame.alpha : 0.0f; }

// Points into the window itself, so writes take effect directly: they skip the centring and
// minimum size of the setters and mark nothing dirty.
WndFrameParams* wndGetFrameParams(WndObject* win) { return win != nullptr ? &win->frame : nullptr; }

// Text settings ---------------------------------------------------------------------------------------------

WndObject* wndSetFont(WndObject* win, int32_t slot, int32_t w, int32_t h) {
  if (win == nullptr) return nullptr;
  win->text.fontSlot = usableSlot(slot);
  // Only 0 for both asks for the font's own cell. With 0 x 22 the width is stored as 0.
  if (w == 0 && h == 0) {
    defaultCell(win->text.fontSlot, win->text.cellWidth, win->text.cellHeight);
  } else {
    win->text.cellWidth = static_cast<float>(w);
    win->text.cellHeight = static_cast<float>(h);
  }
  return win;
}

WndObject* wndSetFontF(WndObject* win, int32_t slot, float w, float h) {
  if (win == nullptr) return nullptr;
  win->text.fontSlot = usableSlot(slot);
  // One positive measure is enough for both to be stored as given; the font's own cell is used
  // when neither is positive.
  if (w > 0.0f || h > 0.0f) {
    win->text.cellWidth = w;
    win->text.cellHeight = h;
  } else {
    defaultCell(win->text.fontSlot, win->text.cellWidth, win->text.cellHeight);
  }
  return win;
}

WndObject* wndSetFontFit(WndObject* win, int32_t slot, float h) {
  if (win == nullptr) return nullptr;
  win->text.fontSlot = usableSlot(slot);
  float dw = 0.0f, dh = 0.0f;
  defaultCell(win->text.fontSlot, dw, dh);
  if (h == 0.0f) {
    win->text.cellWidth = dw;
    win->text.cellHeight = dh;
  } else {
    win->text.cellHeight = h;
    // Keeps the proportions of the font's own cell: for a 24 x 32 font, a height of 16 gives a
    // width of 16 * (24 / 32) = 12. Without a font height to divide by, the cell is square.
    win->text.cellWidth = dh > 0.0f ? h * (dw / dh) : h;
  }
  return win;
}

bool wndGetFontCell(const WndObject* win, float* w, float* h) {
  if (win == nullptr) return false;
  if (w != nullptr) *w = win->text.cellWidth;
  if (h != nullptr) *h = win->text.cellHeight;
  return true;
}

// Reports on the slot asked for, with no fallback to slot 0, so an empty slot gives 0 x 0.
bool wndGetFontSlotCell(int32_t slot, float* w, float* h) {
  float dw = 0.0f, dh = 0.0f;
  defaultCell(slot, dw, dh);
  if (w != nullptr) *w = dw;
  if (h != nullptr) *h = dh;
  return wndFontIsInstalled(slot);
}

WndObject* wndSetTextSpacing(WndObject* win, float letterGap, float lineGap) {
  if (win != nullptr) {
    win->text.letterGap = letterGap;
    win->text.lineGap = lineGap;
  }
  return win;
}

// The pointer is stored without copying, so the text must outlive its use by the window. The text
// is returned even for a null window.
const char* wndSetText(WndObject* win, const char* text, float x, float y, void* user) {
  if (win == nullptr) return text;
  win->head.text = text;
  win->head.x = x;
  win->head.y = y;
  win->head.user = user;
  resetMarquee(win);
  win->state |= kWndStateRebuild;
  return text;
}

// Swaps the head line's text but keeps its position and user pointer, which wndSetText would
// overwrite. The text is again held by pointer.
WndObject* wndSetTextString(WndObject* win, const char* text) {
  if (win == nullptr) return nullptr;
  win->head.text = text;
  resetMarquee(win);
  win->state |= kWndStateRebuild;
  return win;
}

WndObject* wndSetTextPos(WndObject* win, float x, float y) {
  if (win == nullptr) return nullptr;
  win->head.x = x;
  win->head.y = y;
  // Marks the text as dirty without asking for a rebuild. Until that bit is cleared,
  // wndLettersPending reports 1.
  win->state |= kWndStateTextDirty;
  return win;
}

WndObject* wndSetTextColour(WndObject* win, int32_t n) {
  if (win == nullptr) return nullptr;
  win->head.colourIndex = n;
  win->state |= kWndStateTextDirty;
  return win;
}

WndObject* wndSetTextScale(WndObject* win, float scale) {
  if (win == nullptr) return nullptr;
  win->head.scale = scale;
  win->state |= kWndStateRebuild;
  return win;
}

WndObject* wndSetLetterInterval(WndObject* win, int32_t frames) {
  if (win == nullptr) return nullptr;
  // Stored in 16 bits, so the usable range is 0 to 65535; 65536 would become 0.
  win->text.letterInterval = static_cast<uint16_t>(frames);
  win->state |= kWndStateTextDirty;
  return win;
}

WndObject* wndSetLetterFade(WndObject* win, float gain) {
  if (win == nullptr) return nullptr;
  // The gain is held between 0.001 and 1, so 0 becomes 0.001 and 2 becomes 1, the value a new
  // window starts with.
  win->text.fadeStep = std::clamp(gain, 0.001f, 1.0f);
  win->state |= kWndStateRebuild;
  return win;
}

WndObject* wndSetKerning(WndObject* win, bool on) { return orOption(win, kWndTextKerning, on); }
WndObject* wndSetShadow(WndObject* win, bool on) { return orOption(win, kWndTextShadow, on); }
WndObject* wndSetEdging(WndObject* win, bool on) { return orOption(win, kWndTextEdging, on); }
WndObject* wndSetWhiteEdging(WndObject* win, bool on) { return orOption(win, kWndTextWhiteEdging, on); }
WndObject* wndSetTextClip(WndObject* win, bool on) { return orOption(win, kWndTextClip, on); }

// Shadow and white edging keep their settings. The interval setter comes last because it marks the
// text dirty, which the font and option setters do not do.
WndObject* wndSetPlainText(WndObject* win) {
  wndSetFont(win, 0, 0, 0);
  wndSetKerning(win, false);
  wndSetEdging(win, false);
  wndSetTextClip(win, false);
  return wndSetLetterInterval(win, 0);
}

int32_t wndLettersPending(const WndObject* win) {
  if (win == nullptr) return 0;
  // Dirty text counts as pending whatever the letter clock says, so a caller waiting for 0 does
  // not take text that has just been changed for finished.
  if ((win->state & kWndStateTextDirty) != 0) return 1;
  return win->text.letterClock;
}
