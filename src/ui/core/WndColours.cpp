// Colour tables, per-frame-type borders and widths, and the colour and rectangle helpers.

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"

namespace {

// Red, green and blue of the opaque grey that wndSetColourA writes into the paired B colour.
constexpr float kDefaultGrey = 0.87f;
const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};

WndSystemWork* coloursWork() { return wndGetWork(); }

// Gate for the setters: without the system's work it fails silently, while a bad index is also
// logged. The getters test the range inline and log nothing.
bool inRange(int32_t n, int32_t count, const char* table) {
  if (coloursWork() == nullptr) return false;
  if (n >= 0 && n < count) return true;
  QV_LOG_WARN("window: %s index %d refused (0 to %d)", table, n, count - 1);
  return false;
}

void put(float out[4], float r, float g, float b, float a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Null pointers are skipped, so a caller can ask for single components. The constant true lets the
// getters chain this call after their range test with &&.
bool get(const float in[4], float* r, float* g, float* b, float* a) {
  if (r != nullptr) *r = in[0];
  if (g != nullptr) *g = in[1];
  if (b != nullptr) *b = in[2];
  if (a != nullptr) *a = in[3];
  return true;
}

// Clamping comes before the division, so 300 gives 1.0 and -5 gives 0.0.
float unit(int32_t v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; }

// The negated test also catches NaN, which fails every ordered comparison and must not reach the
// integer cast. Within range the fraction is dropped: 0.5 becomes 127.5 and is stored as 127.
uint8_t toByte(float v) {
  // Truncated x 255; out-of-range components are held to the byte's range rather than wrapped.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(v * 255.0f);
}

// One bit per side the point lies beyond: 1 left, 2 right, 4 above, 8 below. The sides themselves
// count as inside, so 0 means in or on the rectangle. For (0,0)-(10,10) the point (-3,12) gives 1
// | 8 = 9.
int32_t outcode(const WndIRect& r, int32_t x, int32_t y) {
  int32_t code = 0;
  if (x < r.x0) code |= 1;
  if (x > r.x1) code |= 2;
  if (y < r.y0) code |= 4;
  if (y > r.y1) code |= 8;
  return code;
}

// Moves an end with a nonzero outcode onto the first side it crosses that lies within the rectangle.
bool clipEnd(const WndIRect& r, WndIPoint& p, const WndIPoint& q) {
  const int32_t code = outcode(r, p.x, p.y);
  // Widened before subtracting, because the difference of two 32-bit coordinates may not fit in 32
  // bits.
  const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
  // p is the end being moved and q fixes the direction. With the rectangle (0,0)-(10,10), p (-5,0)
  // and q (5,10), the left side is met at y = 0 + 10 * 5 / 10 = 5, so p becomes (0,5). The dx test
  // keeps the division from dividing by zero.
  if ((code & 1) != 0 && dx != 0) {
    const int64_t y = p.y + dy * (static_cast<int64_t>(r.x0) - p.x) / dx;
    if (y >= r.y0 && y <= r.y1) {
      p = WndIPoint{r.x0, static_cast<int32_t>(y)};
      return true;
    }
  }
  if ((code & 2) != 0 && dx != 0) {
    const int64_t y = p.y + dy * (static_cast<int64_t>(r.x1) - p.x) / dx;
    if (y >= r.y0 && y <= r.y1) {
      p = WndIPoint{r.x1, static_cast<int32_t>(y)};
      return true;
    }
  }
  // Reached when the crossing with the left or right side lies outside the rectangle. For p
  // (-5,-20) and q (5,10) against (0,0)-(10,10), the left side gives y = -5, which is refused; the
  // top gives x = -5 + 10 * 20 / 30 = 1, so p becomes (1,0).
  if ((code & 4) != 0 && dy != 0) {
    const int64_t x = p.x + dx * (static_cast<int64_t>(r.y0) - p.y) / dy;
    if (x >= r.x0 && x <= r.x1) {
      p = WndIPoint{static_cast<int32_t>(x), r.y0};
      return true;
    }
  }
  if ((code & 8) != 0 && dy != 0) {
    const int64_t x = p.x + dx * (static_cast<int64_t>(r.y1) - p.y) / dy;
    if (x >= r.x0 && x <= r.x1) {
      p = WndIPoint{static_cast<int32_t>(x), r.y1};
      return true;
    }
  }
  // The line passes a corner without entering the rectangle; wndClipLine turns this into -1.
  return false;
}

}  // namespace

// Returns the live row of the table, in the order left, top, right, bottom, so a later
// wndSetFrameBorder shows through the pointer. The type is unsigned, so a negative value cast to
// it becomes huge and gets the zero row.
const float* wndFrameBorders(uint32_t type) {
  return coloursWork() != nullptr && type < static_cast<uint32_t>(kWndFrameTypes) ? coloursWork()->borders[type] : kZero;
}

const float* wndFrameContentOffset(uint32_t type) {
  return coloursWork() != nullptr && type < static_cast<uint32_t>(kWndFrameTypes) ? coloursWork()->contentOffsets[type] : kZero;
}

// Text colours ------------------------------------------------------------------------------------------

bool wndSetTextColourRGB(int32_t n, float r, float g, float b) {
  if (!inRange(n, kWndTextColours, "text colour")) return false;
  // An entry holds two colours, main at [0] and sub at [1]. This sets both to the same opaque
  // colour; wndSetTextColourMain and wndSetTextColourSub each replace one and leave the other, so
  // call them afterwards.
  put(coloursWork()->textColours[n][0], r, g, b, 1.0f);
  put(coloursWork()->textColours[n][1], r, g, b, 1.0f);
  return true;
}

bool wndSetTextColourRGB8(int32_t n, int32_t r, int32_t g, int32_t b) {
  return wndSetTextColourRGB(n, unit(r), unit(g), unit(b));
}

bool wndSetTextColourMain(int32_t n, float r, float g, float b) {
  if (!inRange(n, kWndTextColours, "text colour")) return false;
  put(coloursWork()->textColours[n][0], r, g, b, 1.0f);
  return true;
}

bool wndSetTextColourSub(int32_t n, float r, float g, float b) {
  if (!inRange(n, kWndTextColours, "text colour")) return false;
  put(coloursWork()->textColours[n][1], r, g, b, 1.0f);
  return true;
}

bool wndGetTextColourMain(int32_t n, float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && n >= 0 && n < kWndTextColours && get(coloursWork()->textColours[n][0], r, g, b, a);
}

bool wndGetTextColourSub(int32_t n, float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && n >= 0 && n < kWndTextColours && get(coloursWork()->textColours[n][1], r, g, b, a);
}

uint32_t wndGetTextColourPacked(int32_t n, bool second) {
  // The failure value 0 cannot be mistaken for a colour stored by the setters above: they write
  // alpha 1, which makes the top byte 255.
  if (coloursWork() == nullptr || n < 0 || n >= kWndTextColours) return 0;
  return wndColourToRGBA8(coloursWork()->textColours[n][second ? 1 : 0]);
}

void wndSetShadowColour(float r, float g, float b, float a) {
  if (coloursWork() != nullptr) put(coloursWork()->shadowColour, r, g, b, a);
}

bool wndGetShadowColour(float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && get(coloursWork()->shadowColour, r, g, b, a);
}

// Frame colours -------------------------------------------------------------------------------------------

bool wndSetColourA(int32_t n, float r, float g, float b, float a) {
  if (!inRange(n, kWndFrameColours, "frame colour")) return false;
  put(coloursWork()->colourA[n], r, g, b, a);
  // Setting A overwrites B as well, so wndSetColourB has to follow wndSetColourA for the same
  // index or its colour is lost.
  put(coloursWork()->colourB[n], kDefaultGrey, kDefaultGrey, kDefaultGrey, 1.0f);
  return true;
}

bool wndSetColourA8(int32_t n, int32_t r, int32_t g, int32_t b, int32_t a) {
  return wndSetColourA(n, unit(r), unit(g), unit(b), unit(a));
}

bool wndSetColourB(int32_t n, float r, float g, float b, float a) {
  if (!inRange(n, kWndFrameColours, "frame colour")) return false;
  put(coloursWork()->colourB[n], r, g, b, a);
  return true;
}

bool wndSetColourB8(int32_t n, int32_t r, int32_t g, int32_t b, int32_t a) {
  return wndSetColourB(n, unit(r), unit(g), unit(b), unit(a));
}

bool wndGetColourA(int32_t n, float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && n >= 0 && n < kWndFrameColours && get(coloursWork()->colourA[n], r, g, b, a);
}

bool wndGetColourB(int32_t n, float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && n >= 0 && n < kWndFrameColours && get(coloursWork()->colourB[n], r, g, b, a);
}

// Per frame type ----------------------------------------------------------------------------------------

bool wndSetLinePreset(int32_t n, float r, float g, float b, float a) {
  // Presets are indexed by frame type, so custom frames have theirs too, reached through
  // wndResSetFrameLineColour.
  if (!inRange(n, kWndFrameTypes, "line colour preset")) return false;
  put(coloursWork()->linePresets[n], r, g, b, a);
  return true;
}

bool wndGetLinePreset(int32_t n, float* r, float* g, float* b, float* a) {
  return coloursWork() != nullptr && n >= 0 && n < kWndFrameTypes && get(coloursWork()->linePresets[n], r, g, b, a);
}

bool wndSetFrameBorder(int32_t type, float l, float t, float r, float b) {
  if (!inRange(type, kWndFrameTypes, "frame border")) return false;
  put(coloursWork()->borders[type], l, t, r, b);
  return true;
}

bool wndSetFrameBorderV(int32_t type, const float values[4]) {
  return values != nullptr && wndSetFrameBorder(type, values[0], values[1], values[2], values[3]);
}

bool wndGetFrameBorder(int32_t type, float out[4]) {
  // On failure the output is left untouched, unlike wndFrameBorders, which answers with zeros. On
  // success the caller gets a copy that later changes do not affect.
  if (coloursWork() == nullptr || out == nullptr || type < 0 || type >= kWndFrameTypes) return false;
  std::copy(coloursWork()->borders[type], coloursWork()->borders[type] + 4, out);
  return true;
}

bool wndSetScrollBarWidth(int32_t type, float w) {
  if (!inRange(type, kWndFrameTypes, "scroll-bar width")) return false;
  // A negative width is stored as 0, which is also what wndGetScrollBarWidth answers for a bad
  // type.
  coloursWork()->scrollBarWidths[type] = w < 0.0f ? 0.0f : w;
  return true;
}

float wndGetScrollBarWidth(int32_t type) {
  return coloursWork() != nullptr && type >= 0 && type < kWndFrameTypes ? coloursWork()->scrollBarWidths[type] : 0.0f;
}

bool wndGetContentOffset(int32_t type, float* x, float* y) {
  if (coloursWork() == nullptr || type < 0 || type >= kWndFrameTypes) return false;
  if (x != nullptr) *x = coloursWork()->contentOffsets[type][0];
  if (y != nullptr) *y = coloursWork()->contentOffsets[type][1];
  return true;
}

// Utilities -----------------------------------------------------------------------------------------------

uint32_t wndColourToRGBA8(const float colour[4]) {
  if (colour == nullptr) return 0;
  // Red takes the lowest byte and alpha the highest: {1, 0.5, 0, 1} gives 0xFF007FFF. Each byte is
  // widened to 32 unsigned bits before its shift, so alpha cannot run into the sign bit of an int.
  return static_cast<uint32_t>(toByte(colour[0])) | static_cast<uint32_t>(toByte(colour[1])) << 8 |
         static_cast<uint32_t>(toByte(colour[2])) << 16 | static_cast<uint32_t>(toByte(colour[3])) << 24;
}

void wndColourFromRGBA8(uint32_t word, float out[4]) {
  if (out == nullptr) return;
  for (int k = 0; k < 4; ++k) {
    const uint8_t byte = static_cast<uint8_t>(word >> (8 * k));
    // The work's table serves while the system is up; the division lets the conversion run before
    // initialisation and after shutdown too.
    out[k] = coloursWork() != nullptr ? coloursWork()->byteToFloat[byte] : static_cast<float>(byte) / 255.0f;
  }
}

// Trims b to a in place and returns -1 when they are apart (b unchanged), 0 when b already fits
// and 1 when it was cut. Edges are inclusive, so rectangles sharing one edge still overlap. With a
// (0,0)-(10,10), b (5,-3)-(20,8) becomes (5,0)-(10,8) and the result is 1.
int32_t wndRectClip(const WndIRect& a, WndIRect& b) {
  if (b.x1 < a.x0 || b.x0 > a.x1 || b.y1 < a.y0 || b.y0 > a.y1) return -1;
  int32_t moved = 0;
  if (b.x0 < a.x0) {
    b.x0 = a.x0;
    moved = 1;
  }
  if (b.y0 < a.y0) {
    b.y0 = a.y0;
    moved = 1;
  }
  if (b.x1 > a.x1) {
    b.x1 = a.x1;
    moved = 1;
  }
  if (b.y1 > a.y1) {
    b.y1 = a.y1;
    moved = 1;
  }
  return moved;
}

int32_t wndRectOutcode(const WndIRect& rect, const WndIPoint& point) { return outcode(rect, point.x, point.y); }

// Returns 0 when both ends are inside, 1 when at least one end was moved, and -1 when nothing of
// the line is left to draw.
int32_t wndClipLine(const WndIRect& rect, WndIPoint& p, WndIPoint& q) {
  const int32_t cp = outcode(rect, p.x, p.y), cq = outcode(rect, q.x, q.y);
  if (cp == 0 && cq == 0) return 0;
  // A shared bit means both ends lie beyond the same side, so the line cannot enter the rectangle.
  if ((cp & cq) != 0) return -1;
  // Each end is clipped on a copy against the other's original position, so the second clip does
  // not work from a rounded point. p and q are written only once both succeed, so -1 leaves them
  // as they were.
  WndIPoint a = p, b = q;
  if (cp != 0 && !clipEnd(rect, a, q)) return -1;
  if (cq != 0 && !clipEnd(rect, b, p)) return -1;
  p = a;
  q = b;
  return 1;
}
