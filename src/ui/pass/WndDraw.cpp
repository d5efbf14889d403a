// The draw pass and the built-in frame styles. Window primitives share the text's sink, so that a
// window's frame, text and rows reach the batcher (or a test's recorder) in drawing order.

#include <algorithm>
#include <cmath>

#include "graphics/prim/Prim.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/font/WndFont.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// Draws the window list in one pass, each window as a fixed stack of layers. wndDrawAll sets the
// render state and walks the list; a window in transition is drawn by its own callback, the others
// by drawWindow, which mixes messages to the window with frame, text and row drawing. Frame styles
// 1 to 3 are built here from coloured quads, while other types go to the custom frame functions.
// The layers share one depth position in the system block, so wndAdvanceDepth runs between them.
constexpr int32_t kDepthLessEqual = 4;

struct Rgba {
  float r, g, b, a;
};

// The vertices live on the caller's stack, so the sink must use or copy them before it returns.
// Without a sink nothing is drawn.
void emit(const PrimVertex* v, int32_t count) {
  void* user = nullptr;
  WndTextPrimSink sink = wndGetTextPrimSink(&user);
  if (sink != nullptr) sink(WndTextPrim{kPrimTriangleFan, v, count, nullptr, -1, -1}, user);
}

PrimVertex vert(float x, float y, const Rgba& c) { return PrimVertex{x, y, 0.0f, 1.0f, c.r, c.g, c.b, c.a, 0.0f, 0.0f}; }

// Corners in order top-left, top-right, bottom-right, bottom-left.
void quad(float x0, float y0, float x1, float y1, const Rgba& tl, const Rgba& tr, const Rgba& br, const Rgba& bl) {
  const PrimVertex v[4] = {vert(x0, y0, tl), vert(x1, y0, tr), vert(x1, y1, br), vert(x0, y1, bl)};
  emit(v, 4);
}

// A band whose upper edge runs from (ax0, ay) to (ax1, ay) and lower edge from (bx0, by) to (bx1, by).
void band(float ax0, float ax1, float ay, float bx0, float bx1, float by, const Rgba& al, const Rgba& ar,
          const Rgba& br, const Rgba& bl) {
  const PrimVertex v[4] = {vert(ax0, ay, al), vert(ax1, ay, ar), vert(bx1, by, br), vert(bx0, by, bl)};
  emit(v, 4);
}

struct FrameRects {
  float x, y, x1, y1;     // outer
  float cx0, cy0, cx1, cy1;  // client
};

// Borders come as left, top, right, bottom. With x 100, w 200 and side borders of 8, the client
// area runs from 108 to 292.
FrameRects rectsOf(const WndFrameParams& f) {
  const float* b = wndFrameBorders(f.frameType);
  return FrameRects{f.x, f.y, f.x + f.w, f.y + f.h, f.x + b[0], f.y + b[1], f.x + f.w - b[2], f.y + f.h - b[3]};
}

// Colour channels are held at 1 after scaling: 0.8 at scale 1.4 gives 1, not 1.12. Alpha ignores
// scale and follows f.alpha and alphaScale.
Rgba frameColour(const WndFrameParams& f, float scale = 1.0f, float alphaScale = 1.0f) {
  const float* c = f.frameColour;
  return Rgba{std::min(c[0] * scale, 1.0f), std::min(c[1] * scale, 1.0f), std::min(c[2] * scale, 1.0f),
              c[3] * f.alpha * alphaScale};
}

Rgba times(Rgba c, float k) { return Rgba{c.r * k, c.g * k, c.b * k, c.a}; }

void drawSequenceStage(WndObject* win, uint32_t msg) {
  wndAdvanceDepth();
  wndSendMessage(win, msg, 0, 0);
}

void drawWindow(WndObject* win, float fps) {
  const WndFrameParams& f = win->frame;
  drawSequenceStage(win, kWndMsgDrawFirst);
  drawSequenceStage(win, kWndMsgDrawBeforeBack);
  wndAdvanceDepth();
  wndDrawFrameStyleBack(win, f);
  drawSequenceStage(win, kWndMsgDrawAfterBack);
  drawSequenceStage(win, kWndMsgDrawBeforeText);
  wndAdvanceDepth();
  wndDrawCursorBar(win, fps);
  wndAdvanceDepth();
  wndLetterTick(win);
  wndAdvanceDepth();
  wndDrawRows(win);
  wndAdvanceDepth();
  wndDrawFrameStyleEdges(win, f);
  wndAdvanceDepth();
  wndDrawScrollBar(win);
  wndDrawTextScrollBar(win);
  wndAdvanceDepth();
  wndDrawListCursor(win, fps);
  drawSequenceStage(win, kWndMsgDrawLast);
}

}  // namespace

void wndDrawFrameStyleBack(WndObject* win, const WndFrameParams& f) {
  const FrameRects r = rectsOf(f);
  switch (f.frameType) {
    case 1:
    case 2: {
      const Rgba c = frameColour(f);
      quad(r.cx0, r.cy0, r.cx1, r.cy1, c, c, c, c);
      break;
    }
    case 3: {
      // The top is brighter than the bottom, and the left side has 30 percent of the right. A
      // channel of 0.5 gives 0.21 to 0.7 along the top and 0.105 to 0.35 along the bottom.
      const Rgba c1 = frameColour(f, 1.4f), c2 = frameColour(f, 0.7f);
      quad(r.cx0, r.cy0, r.cx1, r.cy1, times(c1, 0.3f), c1, c2, times(c2, 0.3f));
      break;
    }
    default:
      // A border of order 0 is drawn now, under the contents, provided the back was drawn; one of
      // order 1 waits for wndDrawFrameStyleEdges.
      if (wndDrawFrameBack(win, static_cast<int32_t>(f.frameType), f) &&
          wndFrameBorderOrder(static_cast<int32_t>(f.frameType)) == 0)
        wndDrawFrameBorder(win, static_cast<int32_t>(f.frameType), f);
      break;
  }
}

void wndDrawFrameStyleEdges(WndObject* win, const WndFrameParams& f) {
  const FrameRects r = rectsOf(f);
  if (f.frameType == 2) {
    const Rgba in = frameColour(f);
    // The outer edge keeps the colour and loses only its alpha, so the border fades out. The four
    // pieces meet along slanted corner edges without overlapping, as an overlap would blend twice.
    Rgba out = in;
    out.a = 0.0f;
    band(r.x, r.x1, r.y, r.cx0, r.cx1, r.cy0, out, out, in, in);   // top
    band(r.cx0, r.cx1, r.cy1, r.x, r.x1, r.y1, in, in, out, out);  // bottom
    const PrimVertex left[4] = {vert(r.x, r.y, out), vert(r.cx0, r.cy0, in), vert(r.cx0, r.cy1, in),
                                vert(r.x, r.y1, out)};
    emit(left, 4);
    const PrimVertex right[4] = {vert(r.cx1, r.cy0, in), vert(r.x1, r.y, out), vert(r.x1, r.y1, out),
                                 vert(r.cx1, r.cy1, in)};
    emit(right, 4);
  } else if (f.frameType == 3) {
    const Rgba c1 = frameColour(f, 1.4f), c2 = frameColour(f, 0.7f);
    const Rgba c3 = frameColour(f, 1.5f), c4 = frameColour(f, 0.6f);
    // The inner edges repeat the corner colours of the back, so no seam shows where a band meets
    // the client area.
    band(r.x, r.x1, r.y, r.cx0, r.cx1, r.cy0, times(c3, 0.3f), c3, c1, times(c1, 0.3f));
    band(r.cx0, r.cx1, r.cy1, r.x, r.x1, r.y1, times(c2, 0.3f), c2, c4, times(c4, 0.3f));
  } else if (wndFrameBorderOrder(static_cast<int32_t>(f.frameType)) == 1) {
    wndDrawFrameBorder(win, static_cast<int32_t>(f.frameType), f);
  }
}

void wndDrawTransitionFrame(WndObject* win, int32_t phase) {
  if (win == nullptr || (phase != 2 && phase != 3)) return;
  const float rate = wndGetTransitionRate(win, phase);
  // d runs from 1 to 0 while opening and from 0 to 1 while closing.
  const float d = 1.0f - rate;
  WndFrameParams f = win->frame;
  f.alpha *= 1.0f - d;
  if (f.frameType >= 1 && f.frameType <= 3) {
    // Grows evenly to both sides: at d 0.5 the frame starts 5 further left and is 10 wider. f is a
    // copy, so the window's own frame keeps its size.
    f.x -= 10.0f * d;
    f.w += 20.0f * d;
    wndDrawFrameStyleBack(win, f);
    wndDrawFrameStyleEdges(win, f);
  } else if (f.frameType >= static_cast<uint32_t>(kWndFirstCustomFrame)) {
    // Slides in from the upper left and out to the lower right, by up to 10 on each axis.
    const float slide = phase == 2 ? -10.0f * d : 10.0f * d;
    f.x += slide;
    f.y += slide;
    const int32_t type = static_cast<int32_t>(f.frameType);
    if (wndDrawFrameBack(win, type, f)) wndDrawFrameBorder(win, type, f);
  }
}

bool wndFrameStyleCustom(WndObject* win, float fps) {
  if (win == nullptr || win->frame.frameType < static_cast<uint32_t>(kWndFirstCustomFrame)) return false;
  drawWindow(win, fps);
  return true;
}

bool wndDrawAll(float fps) {
  WndSystemWork* w = wndGetWork();
  if (w == nullptr) return true;
  // The transition timer counts sixtieths of a second: 30 fps adds 2 per pass, and an fps of 0 or
  // below stops it.
  const float step = fps > 0.0f ? 60.0f / fps : 0.0f;
  primSetScreenOrtho();
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(kDepthLessEqual, true);
  wndFontBeginAll();
  w->depthCurrent = w->depthNear;
  WndObject* win = w->head;
  while (win != nullptr) {
    // Read before drawing, because a draw message may unlink windows. If both this window and the
    // saved one are gone, the pass ends there.
    WndObject* next = win->next;
    if ((win->style & kWndStyleInTransition) != 0) {
      wndAdvanceDepth();
      if (win->transProc != nullptr) win->transProc(win, (win->state & kWndStateClosing) != 0 ? 3 : 2);
      win->transTimer += step;
    } else {
      // Priority-ordered windows draw from the far half of the range on.
      const bool nearHalf = std::abs(w->depthCurrent - w->depthNear) < std::abs(w->depthMid - w->depthNear);
      // The distances carry no sign, so the test works whichever way depth runs. With near 0, mid
      // 50 and step 1, a position of 10 jumps to 51 while 60 stays.
      if ((win->style & kWndStylePriority) != 0 && nearHalf) w->depthCurrent = w->depthMid + w->depthStep;
      wndAdvanceDepth();
      drawWindow(win, fps);
    }
    win->state &= ~kWndStateFrameBits;
    // A draw message that removed the next window: go on with what follows this one now.
    if (next != nullptr && (next->state & kWndStateLinked) == 0)
      next = (win->state & kWndStateLinked) != 0 ? win->next : nullptr;
    win = next;
  }
  wndFontFlushAll();
  return true;
}
