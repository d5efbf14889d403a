// Custom frames: windows of frame types 4 and up drawn from their frame record, 9-slice from the
// record's texture with its own margins, under an optional pattern that scrolls over the cycle timer.

#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kCycleSeconds = 20.0f;

struct Colour {
  float r, g, b, a;
};

void emit(int32_t type, const PrimVertex* v, int32_t count, TextureRecord* texture) {
  void* user = nullptr;
  WndTextPrimSink sink = wndGetTextPrimSink(&user);
  if (sink != nullptr) sink(WndTextPrim{type, v, count, texture, -1, -1}, user);
}

PrimVertex vert(float x, float y, const Colour& c, float u, float v) {
  return PrimVertex{x, y, 0.0f, 1.0f, c.r, c.g, c.b, c.a, u, v};
}

// The first corner of the texture rectangle goes to the quad's top-left, the second to its bottom-right.
void piece(TextureRecord* texture, float x0, float y0, float x1, float y1, const WndUv& uv, const Colour& c) {
  const PrimVertex v[4] = {vert(x0, y0, c, uv.uL, uv.vT), vert(x1, y0, c, uv.uR, uv.vT),
                           vert(x1, y1, c, uv.uR, uv.vB), vert(x0, y1, c, uv.uL, uv.vB)};
  emit(kPrimTriangleFan, v, 4, texture);
}

const WndFrameRes* customRecord(int32_t frameType) {
  const int32_t n = frameType - kWndFirstCustomFrame;
  return n >= 0 && n < kWndResFrames ? wndResFrameRec(n) : nullptr;
}

struct Cut {
  float x, y, x1, y1;      // outer rectangle
  float cx0, cy0, cx1, cy1;  // inner rectangle by the record's margins
};

Cut cutOf(const WndFrameRes& rec, const WndFrameParams& f) {
  return Cut{f.x, f.y, f.x + f.w, f.y + f.h, f.x + rec.margins[0], f.y + rec.margins[1],
             f.x + f.w - rec.margins[2], f.y + f.h - rec.margins[3]};
}

Colour pieceColour(const WndFrameRes& rec, const WndFrameParams& f) {
  if (rec.tint == 0) return Colour{1.0f, 1.0f, 1.0f, f.alpha};
  return Colour{f.frameColour[0], f.frameColour[1], f.frameColour[2], f.frameColour[3] * f.alpha};
}

// The pattern fades in from nothing at the top edge to full strength at the bottom of the inner
// rectangle and stops there. Texels map one to one onto screen pixels on both axes, so a sheet of
// any shape tiles without stretching; the pattern rolls up once over the cycle timer.
void drawPattern(const WndFrameRes& rec, const Cut& c, float alpha) {
  TextureRecord* texture = wndResGetTexture(rec.patternSlot);
  const float w = static_cast<float>(gptGetWidth(texture));
  const float h = static_cast<float>(gptGetHeight(texture));
  const float roll = 1.0f - wndGetCycleTimer() / kCycleSeconds;
  const auto u = [&](float x) { return w > 0.0f ? x / w : 0.0f; };
  const auto v = [&](float y) { return h > 0.0f ? roll - y / h : 0.0f; };
  const float a4 = alpha * alpha * alpha * alpha;
  const float cols[4] = {c.x, c.cx0, c.cx1, c.x1};
  // Strip rows: top of the window to the inner top, then the inner top to the inner bottom.
  const float rows[3] = {c.y, c.cy0, c.cy1};
  const float inner[3] = {0.0f, a4 * 0.1f, a4};
  for (int32_t band = 0; band < 2; ++band) {
    PrimVertex strip[8];
    for (int32_t col = 0; col < 4; ++col) {
      const bool outer = col == 0 || col == 3;
      for (int32_t row = 0; row < 2; ++row) {
        const float y = rows[band + row];
        const Colour white{1.0f, 1.0f, 1.0f, outer ? 0.0f : inner[band + row]};
        strip[col * 2 + row] = vert(cols[col], y, white, u(cols[col]), v(y));
      }
    }
    emit(kPrimTriangleStrip, strip, 8, texture);
  }
}

}  // namespace

bool wndDrawFrameBack(WndObject*, int32_t frameType, const WndFrameParams& f) {
  const WndFrameRes* rec = customRecord(frameType);
  if (rec == nullptr) return false;
  if (rec->texture == nullptr) return true;
  const Cut c = cutOf(*rec, f);
  if (rec->pattern != 0) drawPattern(*rec, c, f.alpha);
  piece(rec->texture, c.cx0, c.cy0, c.cx1, c.cy1, rec->centre, pieceColour(*rec, f));
  return true;
}

bool wndDrawFrameBorder(WndObject*, int32_t frameType, const WndFrameParams& f) {
  const WndFrameRes* rec = customRecord(frameType);
  if (rec == nullptr) return false;
  if (rec->texture == nullptr || rec->borderOrder > 1) return true;
  const Cut c = cutOf(*rec, f);
  const Colour col = pieceColour(*rec, f);
  TextureRecord* t = rec->texture;
  piece(t, c.x, c.y, c.cx0, c.cy0, rec->corners[0], col);
  piece(t, c.cx1, c.y, c.x1, c.cy0, rec->corners[1], col);
  piece(t, c.cx1, c.cy1, c.x1, c.y1, rec->corners[2], col);
  piece(t, c.x, c.cy1, c.cx0, c.y1, rec->corners[3], col);
  piece(t, c.x, c.cy0, c.cx0, c.cy1, rec->edges[0], col);
  piece(t, c.cx0, c.y, c.cx1, c.cy0, rec->edges[1], col);
  piece(t, c.cx1, c.cy0, c.x1, c.cy1, rec->edges[2], col);
  piece(t, c.cx0, c.cy1, c.cx1, c.y1, rec->edges[3], col);
  return true;
}

uint32_t wndFrameBorderOrder(int32_t frameType) {
  const WndFrameRes* rec = customRecord(frameType);
  return rec != nullptr ? rec->borderOrder : 2u;
}
