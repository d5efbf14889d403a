// The list's draw stages: the cursor bar behind the text, the row messages procedures draw their
// rows from, the scroll bar (built-in or the custom frame's) and the swinging cursor sprite.

#include <algorithm>
#include <cmath>

#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

bool listDrawIsList(const WndObject* win) { return win != nullptr && (win->style & kWndStyleList) != 0; }

struct ListDrawColour {
  float r, g, b, a;
};

// Leaving out the texture gives a plain coloured rectangle. The vertices live on the stack, so
// they are valid only while the sink call runs.
void quad(float x, float y, float w, float h, const ListDrawColour& c, TextureRecord* texture = nullptr,
          const WndUv& uv = WndUv{}) {
  void* user = nullptr;
  WndTextPrimSink sink = wndGetTextPrimSink(&user);
  if (sink == nullptr) return;
  const PrimVertex v[4] = {{x, y, 0.0f, 1.0f, c.r, c.g, c.b, c.a, uv.uL, uv.vT},
                           {x + w, y, 0.0f, 1.0f, c.r, c.g, c.b, c.a, uv.uR, uv.vT},
                           {x + w, y + h, 0.0f, 1.0f, c.r, c.g, c.b, c.a, uv.uR, uv.vB},
                           {x, y + h, 0.0f, 1.0f, c.r, c.g, c.b, c.a, uv.uL, uv.vB}};
  sink(WndTextPrim{kPrimTriangleFan, v, 4, texture, -1, -1}, user);
}

// Tests the pool state as well as the pointer, so art in another state is skipped for this frame.
bool drawable(const TextureRecord* texture) { return texture != nullptr && texPoolGetState(texture) == 2; }

// Moves the cursor y toward the cursor row (smooth scrolling) or puts it there.
void updateCursorY(WndObject* win, float fps) {
  WndListState& L = win->list;
  const float target = static_cast<float>(L.rowHeight) * static_cast<float>(L.cursorRow);
  if ((win->style & kWndStyleSmoothScroll) != 0) {
    // Scales the step to 60 frames per second: a quarter of the remaining distance at 60, half at
    // 30. A rate of 0 leaves the cursor still.
    const float step = fps > 0.0f ? 60.0f / fps : 0.0f;
    L.cursorY += (target - L.cursorY) * 0.25f * step;
  } else if (L.rowTable != nullptr && L.rowTableCount > 0) {
    // A table shorter than the list repeats its last entry for the rows beyond it.
    L.cursorY = L.rowTable[std::clamp(L.cursorRow, 0, L.rowTableCount - 1)];
  } else {
    L.cursorY = target;
  }
}

// Null means a built-in frame type or no record, and callers then take the built-in drawing.
const WndFrameRes* customFrame(const WndObject* win) {
  const auto type = static_cast<int32_t>(win->frame.frameType);
  return type >= kWndFirstCustomFrame ? wndResFrameRec(type - kWndFirstCustomFrame) : nullptr;
}

void drawBuiltinBar(const WndObject* win, const WndListState& L) {
  const WndFrameParams& f = win->frame;
  const auto type = static_cast<int32_t>(f.frameType);
  const float s = wndGetScrollBarWidth(type);
  float border[4] = {};
  wndGetFrameBorder(type, border);
  // The dark track is 2 units shorter than its light backing, which leaves a 1 unit rim above and
  // below.
  const float track = wndGetClientH(win) - 2.0f;
  const float n = static_cast<float>(L.itemCount);
  const float x0 = f.x + f.w - (s - 2.0f) - border[2];
  const float y0 = f.y + border[1];
  const float a = f.alpha;
  // Pages of the list, whole pages only; no visible rows leaves the smallest thumb.
  const int32_t pages = L.visibleRows > 0 ? L.itemCount / L.visibleRows : 0;
  // The thumb shrinks as the list grows but never below 2 units, so it stays visible.
  const float thumb = pages > 0 ? std::max(track / static_cast<float>(pages), 2.0f) : 2.0f;
  quad(x0, y0, s - 2.0f, track + 2.0f, ListDrawColour{0.9f, 0.9f, 0.9f, a});
  quad(x0 + 2.0f, y0 + 1.0f, s - 6.0f, track, ListDrawColour{0.2f, 0.2f, 0.2f, a});
  quad(x0 + 2.0f, y0 + 1.0f + (track / n) * static_cast<float>(L.topItem), s - 6.0f, thumb,
       ListDrawColour{0.6f, 0.6f, 0.6f, a});
}

void drawCustomBar(const WndObject* win, const WndListState& L, const WndScrollRes& p) {
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float* m = p.metrics;  // width, upper cap height, lower cap width, lower cap height, -, height, x, y
  const float h = win->frame.h + m[5];
  const float bx = x + win->frame.w - m[0] + m[6];
  const float by = y + m[7];
  const ListDrawColour white{1.0f, 1.0f, 1.0f, win->frame.alpha};
  const int32_t n = L.itemCount, v = L.visibleRows, t = L.topItem;
  // The upper cap uses rectangle 1 when the list is at its top and 0 otherwise; the lower cap
  // switches between 3 and 2 at the end in the same way.
  quad(bx, by, m[0], m[1], white, p.texture, p.rects[t == 0 ? 1 : 0]);
  quad(bx, by + m[1], m[0], h - m[1] - m[3], white, p.texture, p.rects[4]);
  quad(bx, by + h - m[3], m[2], m[3], white, p.texture, p.rects[t >= n - v ? 3 : 2]);
  if (v != 0 && n != 0) {
    // Leaves 7 units free at each end. With 20 items, 5 visible and the top at 15, the thumb
    // starts at three quarters of the span and is a quarter long, so it ends exactly on the span's
    // end.
    const float span = h - 14.0f;
    quad(bx, by + 7.0f + span / static_cast<float>(n) * static_cast<float>(t), m[0],
         static_cast<float>(v) / static_cast<float>(n) * span, white, p.texture, p.rects[5]);
  }
}

}  // namespace

void wndDrawCursorBar(WndObject* win, float fps) {
  if (win == nullptr) return;
  WndObject* linked = win->frame.linkedList;
  // State, row height and cursor position come from the list, while style, frame and alpha come
  // from the window being drawn.
  WndObject* src = linked != nullptr ? linked : win;
  if (!listDrawIsList(src) || (win->style & kWndStyleNoCursorPos) != 0 || (src->state & kWndStateInputBlocked) != 0) return;
  float x = 0.0f, y = 0.0f, w = 0.0f;
  if (linked == nullptr) {
    x = wndGetClientX(win) + win->head.x;
    y = wndGetClientY(win) + win->head.y;
    w = wndGetClientW(win) - win->head.x;
  } else {
    // A bar window covers its full frame width, but its height on screen follows the linked list's
    // text, so the bar lines up with the list's rows.
    x = win->frame.x;
    w = win->frame.w;
    y = wndGetClientY(linked) + linked->head.y;
  }
  // A bar window has no rows of its own: the bar follows the list's.
  const auto h = static_cast<float>(src->list.rowHeight);
  const float alpha = wndGetBlinkLevel() * win->frame.alpha;
  // Must run before cursorY is read, or the bar would be drawn at its position from the last
  // update.
  updateCursorY(src, fps);
  const float cy = src->list.cursorY;
  const WndFrameRes* custom = customFrame(win);
  // A custom frame's own callback replaces the global one even when it is null; the plain bar
  // below is then drawn.
  WndCursorBarFn fn = custom != nullptr ? custom->cursorDraw : wndGetCursorBarDraw();
  const float* adj = win->cursorBarAdjust;  // x offset, y offset, extra width
  // A non-zero answer means the callback has drawn the bar. Zero falls through to the plain one.
  if (fn != nullptr && fn(win, x + adj[0], y + adj[1] + cy, 0.0f, w + adj[2], h, alpha) != 0) return;
  if ((src->state & kWndStateInputTaken) != 0) {
    quad(x, y + cy, w, h, ListDrawColour{64.0f / 255.0f, 72.0f / 255.0f, 82.0f / 255.0f, alpha});
  } else {
    // A list that did not take input this frame gets a faint bar that doesn't blink.
    quad(x, y + cy, w, h, ListDrawColour{0.1f, 0.1f, 0.1f, win->frame.alpha * 0.3f});
  }
}

namespace {

// The visible rows as the row messages see them: positions relative to the client, smooth scrolling's
// part row included. `begin` runs once before the rows with their count; `row` stops the walk by
// returning false.
template <typename Begin, typename Row>
bool walkRows(WndObject* win, WndRowDraw& rec, Begin begin, Row row) {
  const WndListState& L = win->list;
  const float x = win->head.x;
  float y = win->head.y;
  if ((win->style & kWndStyleSmoothScroll) != 0 && L.rowHeight > 0) {
    // The rows slide by the part of a row still to scroll.
    const auto left = static_cast<int32_t>(L.scrollPos - static_cast<float>(L.topItem * L.rowHeight));
    int32_t part = left % L.rowHeight;
    // In C++ the remainder takes the sign of the dividend, so a negative one is moved into the
    // range from 0 to the row height.
    if (part < 0) part += L.rowHeight;
    y -= static_cast<float>(part);
  }
  // A list without visible rows still gets one call, with number 0 and the window's head line, so
  // a procedure can draw something for the empty case.
  if (L.visibleRows <= 0) {
    if (!begin(0)) return false;
    rec = WndRowDraw{x, y, 0, 0, &win->head};
    return row(rec);
  }
  if (!begin(L.visibleRows)) return false;
  const bool counted = (win->style & kWndStyleCounted) != 0;
  for (int32_t i = 0; i < L.visibleRows; ++i, y += static_cast<float>(L.rowHeight)) {
    // Line numbers start at 1, while the row index in the record starts at 0.
    const int32_t number = L.topItem + i + 1;
    WndTextLine* line = counted ? nullptr : wndGetLine(win, number);
    // A missing line leaves a gap rather than closing up, because the loop header still advances
    // y.
    if (!counted && line == nullptr) continue;
    rec = WndRowDraw{x, y, number, i, line};
    if (!row(rec)) return false;
  }
  return true;
}

}  // namespace

void wndDrawRows(WndObject* win) {
  WndSystemWork* work = wndGetWork();
  if (!listDrawIsList(win) || work == nullptr) return;
  // Checks the link before every message, since the procedure may unlink the window during any of
  // them. The message's own result is ignored; false only means the window is gone from the list.
  const auto send = [&](uint32_t msg, int32_t a, intptr_t b) {
    return (win->state & kWndStateLinked) != 0 && (wndSendMessage(win, msg, a, b), true);
  };
  // The record in the work area is reused for each row, so a procedure must not keep its pointer
  // after the message returns.
  const bool whole = walkRows(
      win, work->rowDraw, [&](int32_t rows) { return send(kWndMsgRowsBegin, rows, 0); },
      [&](WndRowDraw& rec) { return send(kWndMsgRow, 0, reinterpret_cast<intptr_t>(&rec)); });
  // Skipped when the walk was cut short, so the end message isn't guaranteed to follow the begin
  // message.
  if (whole) send(kWndMsgRowsEnd, 0, 0);
}

void wndForEachVisibleRow(WndObject* win, void (*fn)(const WndRowDraw& row, void* user), void* user) {
  // Returning here for an empty list keeps walkRows from passing its placeholder row to the
  // callback.
  if (!listDrawIsList(win) || fn == nullptr || win->list.visibleRows <= 0) return;
  // A local record leaves the shared one alone, so this can be called from inside a row message.
  WndRowDraw rec;
  walkRows(
      win, rec, [](int32_t) { return true; },
      [&](WndRowDraw& r) {
        fn(r, user);
        return true;
      });
}

void wndDrawScrollBar(WndObject* win) {
  if (win == nullptr) return;
  WndObject* list = win->frame.linkedList != nullptr ? win->frame.linkedList : win;
  if ((win->style & kWndStyleScrollBar) == 0 || !listDrawIsList(list)) return;
  const WndListState& L = list->list;
  // When all items are visible there is nothing to scroll and no bar is drawn.
  if (L.visibleRows == L.itemCount) return;
  const WndFrameRes* custom = customFrame(win);
  if (custom != nullptr && custom->scroll.texture != nullptr) {
    // If the frame has scroll art that isn't drawable, nothing is drawn this frame; the built-in
    // bar does not stand in for it.
    if (drawable(custom->scroll.texture)) drawCustomBar(win, L, custom->scroll);
    return;
  }
  drawBuiltinBar(win, L);
}

void wndDrawListCursor(WndObject* win, float fps) {
  if (!wndListIsActive(win)) return;
  const WndListCursorRes* c = wndResGetListCursor();
  if (c == nullptr || !drawable(c->texture)) return;
  updateCursorY(win, fps);
  // Interface art is stored at twice the layout resolution.
  const float tw = static_cast<float>(gptGetWidth(c->texture)) * 0.5f;
  const float th = static_cast<float>(gptGetHeight(c->texture)) * 0.5f;
  if (tw <= 0.0f || th <= 0.0f) return;
  // The sprite rectangle is in layout units, so it is divided by the halved size. For a texture
  // 256 wide, an x of 32 gives 32 / 128 = 0.25.
  const WndUv uv{c->x / tw, c->y / th, (c->x + c->w) / tw, (c->y + c->h) / th};
  // The sine of the blink phase swings the sprite up to 3 units to either side.
  const float x = wndGetClientX(win) + win->head.x + 3.0f * std::sin(wndGetBlinkPhase()) + c->offsetX +
                  win->cursorSpriteOffset[0];
  // Adds half the row height, rounded down, and takes off a fixed 10.5. For a row of 20 that
  // shifts the sprite by -0.5.
  const float y = wndGetClientY(win) + win->head.y + win->list.cursorY + c->offsetY + win->cursorSpriteOffset[1] -
                  10.5f + static_cast<float>(win->list.rowHeight >> 1);
  const float level = wndGetBlinkLevel() * win->frame.alpha;
  // The blink and the window's alpha scale the colour, while the vertex alpha stays at 1.
  quad(x, y, c->w, c->h, ListDrawColour{level, level, level, 1.0f}, c->texture, uv);
}
