// The per-frame side of text: glyph-cache refresh, the letters' typewriter clocks, fades and
// marquee, drawing glyph letters (shadow, outline, gradient, reflection) and in-line items, and
// the scroll bar of page text that overflows its window.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/prim/Prim.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"
#include "ui/text/WndTextDraw.h"

namespace {

// Advances and draws the letters of a window's text, and the bar beside text that overflows. Each
// letter carries its own countdown, alpha and draw function: wndRefreshGlyphs renews its code and
// cache slot, wndUpdateLetters runs the countdowns, fades and marquee, and wndLetterTick draws the
// letters whose countdown has ended. A glyph letter must have been refreshed before it is drawn,
// because drawing uses the stored code and slot. Quads leave through wndTextEmit to the one sink
// shared by all windows. While one of the states in this mask is set, refresh, clocks and letter
// drawing all stand still.
constexpr uint32_t kLettersSuspended = kWndStateLettersHeld | kWndStatePageBlocked;
constexpr float kMarqueeWait = 60.0f;
constexpr float kReflection = 0.3f;

WndTextPrimSink g_sink = nullptr;
void* g_sinkUser = nullptr;

bool suspended(const WndObject* win) { return (win->state & kLettersSuspended) != 0; }

// Where a letter is drawn: the client origin, the scroll position and the marquee.
void letterOrigin(const WndObject* win, const WndLetter* l, float& x, float& y) {
  x = wndGetClientX(win) + l->x;
  y = wndGetClientY(win) + l->y + win->text.scrollPos;
  if ((win->style & kWndStyleMarquee) != 0) {
    x -= win->text.marqueeOffset;
    // A letter that has wholly passed the left edge re-enters one text width further right. With a
    // text width of 300 and an offset of 120, a letter at 40 with advance 16 moves from -80 to
    // 220.
    if (x + l->advance < wndGetClientX(win)) x += win->text.textWidth;
  }
}

void setColour(PrimVertex& v, const float c[4], float alpha) {
  v.r = c[0];
  v.g = c[1];
  v.b = c[2];
  v.a = alpha;
}

}  // namespace

// Hands back both the function and its user pointer, so a caller can keep the pair and set it
// again later.
WndTextPrimSink wndGetTextPrimSink(void** user) {
  if (user != nullptr) *user = g_sinkUser;
  return g_sink;
}

void wndSetTextPrimSink(WndTextPrimSink sink, void* user) {
  g_sink = sink;
  g_sinkUser = user;
}

void wndTextEmit(int32_t type, const PrimVertex* v, int32_t count, TextureRecord* texture, int32_t fontSlot,
                 int32_t atlas) {
  // Without a sink the primitive is dropped. The vertices passed in this file are arrays on the
  // caller's stack, so a sink must use or copy them before it returns.
  if (g_sink != nullptr) g_sink(WndTextPrim{type, v, count, texture, fontSlot, atlas}, g_sinkUser);
}

// Returns false only when clipping leaves nothing to draw. A quad that needs no cutting keeps its
// fractional position; a cut one is moved to whole pixels.
bool wndTextQuad(WndObject* win, const WndLetter* letter, float x, float y, float w, float h, float uL, float vT,
                 float uR, float vB, const float top[4], const float bottom[4], TextureRecord* texture,
                 int32_t fontSlot, int32_t atlas) {
  if ((letter->flags & kWndTextClip) != 0 && w > 0.0f && h > 0.0f) {
    WndRect c{};
    wndGetClientRect(win, &c);
    const WndIRect client{static_cast<int32_t>(c.x0), static_cast<int32_t>(c.y0), static_cast<int32_t>(c.x1),
                          static_cast<int32_t>(c.y1)};
    WndIRect q{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + w),
               static_cast<int32_t>(y + h)};
    // The uncut rectangle is kept because the texture coordinates are scaled by its size.
    const WndIRect before = q;
    const int32_t r = wndRectClip(client, q);
    if (r < 0 || q.x1 <= q.x0 || q.y1 <= q.y0) return false;
    if (r > 0) {
      const float bw = static_cast<float>(before.x1 - before.x0), bh = static_cast<float>(before.y1 - before.y0);
      const float du = uR - uL, dv = vB - vT;
      if (bw > 0.0f) {
        // The right edge is computed first, since it still needs the old uL. A quad from 10 to 30
        // cut to 20 to 30 keeps uR and moves uL halfway across.
        uR = uL + du * static_cast<float>(q.x1 - before.x0) / bw;
        uL = uL + du * static_cast<float>(q.x0 - before.x0) / bw;
      }
      if (bh > 0.0f) {
        // dv may be negative, as it is for the reflection, and the same proportion still holds.
        vB = vT + dv * static_cast<float>(q.y1 - before.y0) / bh;
        vT = vT + dv * static_cast<float>(q.y0 - before.y0) / bh;
      }
      x = static_cast<float>(q.x0);
      y = static_cast<float>(q.y0);
      w = static_cast<float>(q.x1 - q.x0);
      h = static_cast<float>(q.y1 - q.y0);
    }
  }
  // Corners run clockwise from the top left, as the triangle fan needs; the first two take the top
  // colour and the last two the bottom one, which makes the vertical gradient.
  PrimVertex v[4] = {
      {x, y, 0, 1, 0, 0, 0, 0, uL, vT},
      {x + w, y, 0, 1, 0, 0, 0, 0, uR, vT},
      {x + w, y + h, 0, 1, 0, 0, 0, 0, uR, vB},
      {x, y + h, 0, 1, 0, 0, 0, 0, uL, vB},
  };
  setColour(v[0], top, top[3]);
  setColour(v[1], top, top[3]);
  setColour(v[2], bottom, bottom[3]);
  setColour(v[3], bottom, bottom[3]);
  wndTextEmit(kPrimTriangleFan, v, 4, texture, fontSlot, atlas);
  return true;
}

// Draws from back to front: shadow, outline, the letter itself, then the reflection. Shadow and
// outline reuse the glyph's own quad at an offset, so no separate texture is needed.
void wndDrawLetterQuads(WndObject* win, const WndLetter* l, float x, float y, float w, float h, float alpha,
                        const WndTextSource& s, bool whiteOutline) {
  float a[4], b[4];
  wndColourFromRGBA8(l->colourA, a);
  wndColourFromRGBA8(l->colourB, b);
  // Skip everything when the letter itself lies outside the clip rectangle.
  if ((l->flags & kWndTextClip) != 0) {
    WndRect c{};
    wndGetClientRect(win, &c);
    if (x + w <= std::floor(c.x0) || x >= c.x1 || y + h <= std::floor(c.y0) || y >= c.y1) return;
  }
  float shadow[4] = {0, 0, 0, 0};
  wndGetShadowColour(&shadow[0], &shadow[1], &shadow[2], &shadow[3]);
  // The shadow colour is multiplied by the letter's first colour, and its alpha by the letter's
  // current alpha, so it fades along with the letter.
  float shade[4] = {shadow[0] * a[0], shadow[1] * a[1], shadow[2] * a[2], shadow[3] * alpha};
  auto quad = [&](float qx, float qy, const float* top, const float* bottom) {
    wndTextQuad(win, l, qx, qy, w, h, s.uL, s.vT, s.uR, s.vB, top, bottom, s.texture, s.fontSlot, s.atlas);
  };
  if ((l->flags & kWndTextShadow) != 0) quad(x + 2.0f, y + 2.0f, shade, shade);
  const float white[4] = {1, 1, 1, alpha};
  // Ordinary edging wins over white edging when both flags are set; the white one also needs the
  // caller's consent.
  const float* outline = (l->flags & kWndTextEdging) != 0                   ? shade
                         : whiteOutline && (l->flags & kWndTextWhiteEdging) ? white
                                                                            : nullptr;
  if (outline != nullptr) {
    // Four diagonal copies, one pixel off each way, form the outline once the letter covers their
    // middle.
    const float offsets[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& o : offsets) quad(x + o[0], y + o[1], outline, outline);
  }
  const float top[4] = {a[0], a[1], a[2], alpha};
  const float bottom[4] = {b[0], b[1], b[2], alpha};
  quad(x, y, top, bottom);
  if ((l->flags & kWndTextReflection) != 0) {
    const float near[4] = {b[0], b[1], b[2], alpha};
    const float far[4] = {a[0], a[1], a[2], 0.0f};
    // Swapping the two v coordinates turns the glyph upside down. The whole glyph is squeezed into
    // 0.3 of the height, so a letter 20 high gets a reflection of 6, fading from the bottom colour
    // to a transparent top colour.
    wndTextQuad(win, l, x, y + h, w, h * kReflection, s.uL, s.vB, s.uR, s.vT, near, far, s.texture, s.fontSlot,
                s.atlas);
  }
}

void wndGlyphLetterDraw(WndObject* win, WndLetter* l) {
  if (win == nullptr || l == nullptr) return;
  if ((l->flags & kWndLetterKindMask) == kWndLetterBlank) return;
  CFuzFont* font = wndFontGet(l->fontSlot);
  if (font == nullptr) return;
  float x = 0.0f, y = 0.0f;
  letterOrigin(win, l, x, y);
  const float alpha = wndGetAlpha(win) * l->alpha;
  FuzDrawInfo info;
  const int32_t atlas = font->GetDrawInfo(l->code, l->slot, &info);
  // The size test also protects the divisions by tw and th below.
  if (atlas < 0 || info.texW <= 0 || info.texH <= 0) return;
  const auto tw = static_cast<float>(info.texW), th = static_cast<float>(info.texH);
  WndTextSource src{wndFontGetAtlas(l->fontSlot, atlas), l->fontSlot, atlas, static_cast<float>(info.x) / tw,
                    static_cast<float>(info.y) / th, static_cast<float>(info.x + info.w) / tw,
                    static_cast<float>(info.y + info.h) / th};
  float w = l->sizeRatio * static_cast<float>(l->glyphWidth);
  // A narrow glyph is centred in its advance: width 12 in advance 16 shifts right by 2. A wider
  // one is squeezed to the whole part of the advance, so width 12 in 10.5 is drawn 10 wide with
  // its full texture.
  if (l->advance > w)
    x += (l->advance - w) / 2.0f;
  else
    w = std::trunc(l->advance);
  wndDrawLetterQuads(win, l, x, y, w, l->height, alpha, src, true);
}

void wndSpecialLetterDraw(WndObject* win, WndLetter* l) {
  if (win == nullptr || l == nullptr || l->item == nullptr) return;
  float x = 0.0f, y = 0.0f;
  letterOrigin(win, l, x, y);
  l->item(win, l, x, y, wndGetAlpha(win) * l->alpha, l->value);
}

// Runs the item's callback outside the draw pass, at position 0, 0 with full alpha and regardless
// of the letter's countdown.
void wndLetterCallSpecial(WndLetter* l) {
  if (l != nullptr && l->item != nullptr) l->item(l->owner, l, 0.0f, 0.0f, 1.0f, l->value);
}

// Per frame ---------------------------------------------------------------------------------------------------

void wndRefreshGlyphs(WndObject* win) {
  // Letters of a text still marked dirty are left alone as well.
  if (win == nullptr || (win->state & (kWndStateTextDirty | kLettersSuspended)) != 0) return;
  const bool all = (win->state & kWndStateShowAll) != 0;
  for (WndLetter* l = win->text.letters.first; l != nullptr; l = l->next) {
    // Showing all ends every countdown and fade at once, special letters included, which is why it
    // comes before the kind test.
    if (all) {
      l->startTime = 0.0f;
      l->alpha = 1.0f;
    }
    if ((l->flags & kWndLetterKindMask) == 0 || (l->flags & kWndLetterSpecial) != 0) continue;
    CFuzFont* font = wndFontGet(l->fontSlot);
    if (font == nullptr) continue;
    uint32_t code = 0;
    int32_t length = 0;
    // Bytes that cannot be decoded leave the previous code and slot in place.
    if (font->DecodeChar(l->bytes, &code, &length) != 0) continue;
    int32_t slot = kFuzSlotMissing, width = 0;
    font->Lookup(code, &slot, &width);
    l->code = code;
    l->slot = slot;
    // A width of zero does not replace the last known one, so the letter keeps its drawn size.
    if (width > 0) l->glyphWidth = width;
  }
}

void wndUpdateLetters(WndObject* win, float fps) {
  if (win == nullptr || suspended(win)) return;
  WndTextState& s = win->text;
  // Time is counted in sixtieths of a second: at 30 frames per second a step is 2. Paused letters,
  // or a rate that is not positive, get a step of 0, so countdowns and marquee hold their values.
  const float step = (win->state & kWndStateLettersPaused) != 0 || fps <= 0.0f ? 0.0f : 60.0f / fps;
  if ((win->style & kWndStyleMarquee) != 0) {
    // The marquee moves only when the text without one cell is wider than the client area;
    // otherwise it returns to its start with a fresh wait.
    if (s.textWidth - s.cellWidth > wndGetClientW(win)) {
      if (s.marqueeWait > 0.0f) {
        s.marqueeWait = std::max(0.0f, s.marqueeWait - step);
      } else {
        s.marqueeOffset += step;
        // By now letterOrigin has wrapped the letters by a full text width, back to about their
        // starting places, so resetting the offset causes no visible jump before the next wait.
        if (s.marqueeOffset > s.textWidth) {
          s.marqueeOffset = 0.0f;
          s.marqueeWait = kMarqueeWait;
        }
      }
    } else {
      s.marqueeOffset = 0.0f;
      s.marqueeWait = kMarqueeWait;
    }
  }
  // Saturated: a text's waits can add up past the counter's range.
  int64_t pending = 0;
  for (WndLetter* l = s.letters.first; l != nullptr; l = l->next) {
    if (l->startTime > 0.0f) l->startTime = std::max(0.0f, l->startTime - step);
    if (l->startTime <= 0.0f) {
      // A letter whose countdown ends in this frame already takes its first fade step here. A
      // fadeStep of 1 or more means no fade: alpha goes straight to 1.
      if (l->fadeStep < 1.0f)
        l->alpha = std::clamp(l->alpha + l->fadeStep * step, 0.0f, 1.0f);
      else
        l->alpha = 1.0f;
    }
    // Each remaining wait is rounded up: 0.5 counts as 1, 3.0 as 3 and 0 as 0. The sum therefore
    // reaches 0 only when the letters have started. The cap keeps a huge wait within what the cast
    // can hold.
    pending += static_cast<int64_t>(std::min(l->startTime + 0.99999f, 2147483647.0f));
  }
  s.letterClock = static_cast<int32_t>(std::min<int64_t>(pending, INT32_MAX));
}

// Letters are drawn in list order, so later ones lie on top. Pausing does not hide letters that
// have already started.
void wndLetterTick(WndObject* win) {
  if (win == nullptr || suspended(win)) return;
  for (WndLetter* l = win->text.letters.first; l != nullptr; l = l->next)
    if (l->startTime <= 0.0f && l->draw != nullptr) l->draw(win, l);
}

void wndPauseLetters(WndObject* win, bool on) {
  if (win == nullptr) return;
  if (on)
    win->state |= kWndStateLettersPaused;
  else
    win->state &= ~kWndStateLettersPaused;
}

bool wndIsLettersPaused(const WndObject* win) {
  return win != nullptr && (win->state & kWndStateLettersPaused) != 0;
}

namespace {
bool pageWithBar(const WndObject* win) {
  return (win->style & kWndStylePage) != 0 && (win->style & kWndStyleScrollBar) != 0;
}
}  // namespace

bool wndTextOverflows(WndObject* win, bool relayout) {
  if (win == nullptr || !pageWithBar(win)) return false;
  if (relayout) wndDrawOne(win);
  // A negative scrollOffset marks text that reaches beyond the window; wndDrawTextScrollBar
  // applies the same test.
  return win->text.scrollOffset < 0.0f;
}

void wndDrawTextScrollBar(WndObject* win) {
  if (win == nullptr || !pageWithBar(win) || win->text.scrollOffset >= 0.0f) return;
  const WndTextState& s = win->text;
  const float step = (win->style & kWndStyleScrollStop) != 0 ? 0.0f : s.cellHeight * s.scale + s.lineGap;
  const float total = s.textHeight;
  const float visible = s.scrollOffset + total - step;
  // Both values are divisors in the thumb's size, so the bar is left out unless they are positive.
  if (total <= 0.0f || visible <= 0.0f) return;
  const float h = wndGetClientH(win) - 2.0f;
  // The thumb takes the visible share of the track, but at least 2 pixels. With h 100, total 400
  // and visible 100 it is 25 high.
  const float thumb = std::max(2.0f, h / (total / visible));
  // scrollPos is negative once the text has moved up: with the same numbers, -200 puts the thumb
  // at 50.
  const float pos = h / total * -s.scrollPos;
  const auto type = static_cast<int32_t>(win->frame.frameType);
  const float bar = wndGetScrollBarWidth(type);
  float border[4] = {};
  wndGetFrameBorder(type, border);
  // Measured from the frame's right edge inwards, past the border, so the bar lies beside the
  // client area.
  const float x = win->frame.x + win->frame.w - (bar - 2.0f) - border[2];
  const float y = win->frame.y + border[1];
  const float alpha = wndGetAlpha(win);
  auto rect = [&](float rx, float ry, float rw, float rh, float grey) {
    const float c[4] = {grey, grey, grey, alpha};
    PrimVertex v[4] = {{rx, ry, 0, 1, 0, 0, 0, 0, 0, 0},
                       {rx + rw, ry, 0, 1, 0, 0, 0, 0, 0, 0},
                       {rx + rw, ry + rh, 0, 1, 0, 0, 0, 0, 0, 0},
                       {rx, ry + rh, 0, 1, 0, 0, 0, 0, 0, 0}};
    for (PrimVertex& p : v) setColour(p, c, alpha);
    // No texture and no font slot: the sink receives a plain coloured quad.
    wndTextEmit(kPrimTriangleFan, v, 4, nullptr, -1, -1);
  };
  // Painted back to front: a light frame, the dark track inset within it, then the mid-grey thumb.
  // The frame is 2 pixels taller than the track, which leaves one pixel above and below.
  rect(x, y, bar - 2.0f, h + 2.0f, 0.9f);
  rect(x + 2.0f, y + 1.0f, bar - 6.0f, h, 0.2f);
  rect(x + 2.0f, y + 1.0f + pos, bar - 6.0f, thumb, 0.6f);
}
