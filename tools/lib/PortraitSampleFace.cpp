#include "PortraitSampleFace.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>

#include "TidWriter.h"

namespace qvtools {
namespace portrait_sample {

constexpr uint32_t kAtlas = 512;

// The atlas's pictures, each inside its cell with a clear gutter round it: linear filtering at a
// picture's edge reads the texels beyond it, which must be its own clear ones, not a neighbour's.
constexpr uint32_t kGutter = 2;
struct AtlasCell {
  uint32_t x, y, w, h;  // the picture inside the cell, y down from the top
};
constexpr AtlasCell cell(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  return {x0 + kGutter, y0 + kGutter, x1 - x0 - 2 * kGutter, y1 - y0 - 2 * kGutter};
}
constexpr AtlasCell kSkinCell = cell(0, 0, 256, 256);
constexpr AtlasCell kHairCell = cell(256, 0, 512, 256);
constexpr AtlasCell kEyeWhiteCell = cell(0, 256, 128, 384);
constexpr AtlasCell kRingCell = cell(128, 256, 256, 384);
constexpr AtlasCell kIrisCell = cell(0, 384, 128, 512);
constexpr AtlasCell kHighlightCell = cell(128, 384, 256, 512);
constexpr AtlasCell kCavityCell = cell(256, 256, 384, 352);
constexpr AtlasCell kTeethCell = cell(384, 256, 512, 352);
constexpr AtlasCell kStripCell = cell(256, 384, 320, 512);
constexpr AtlasCell kLidShadeCell = cell(320, 384, 384, 512);
constexpr float kEyeY = 0.55f;
constexpr float kEyeX[2] = {0.6f, 0.4f};  // right, left (the face's own sides)
constexpr float kEyeHalfWidth = 0.05f;
constexpr float kEyeUpper = 0.028f;  // the lids' height over and under the eye line at its middle
constexpr float kEyeLower = 0.022f;
constexpr float kMouthX = 0.5f, kMouthY = 0.32f, kMouthHalfWidth = 0.05f;
constexpr float kSlit = 0.0055f;  // half the height of the closed mouth's gap

// The event scenes draw a portrait on a square canvas, but her shapes are written for a picture eight
// wide by nine high: every x is drawn in towards the middle by that much, so that she keeps the
// proportions she was drawn with where she is shown.
constexpr float kNarrow = 8.0f / 9.0f;
float fromPortraitX(float x) { return 0.5f + (x - 0.5f) / kNarrow; }

// The head is authored in a unit square of its own (the constants above, the expressions, the grid's
// dense rows) and set into the upper part of the portrait, which leaves the rest for the neck, the
// shoulders and the clothes.
constexpr float kHeadScale = 0.64f;
constexpr float kHeadScaleX = kHeadScale * kNarrow;
constexpr float kHeadBase = 0.37f;  // where the head square's bottom edge lands
float headX(float u) { return 0.5f + (u - 0.5f) * kHeadScaleX; }
float headY(float v) { return kHeadBase + v * kHeadScale; }
float fromHeadX(float x) { return 0.5f + (x - 0.5f) / kHeadScaleX; }
float fromHeadY(float y) { return (y - kHeadBase) / kHeadScale; }

// The lid heights over the eye line at t = -1 .. 1 across the eye.
float lidProfile(float t) { return t <= -1.0f || t >= 1.0f ? 0.0f : std::sqrt(1.0f - t * t); }

// ---- The face -----------------------------------------------------------------------------------------

// An eye outline of six points: 0 and 3 the corners (0 on the face's outer side for the right eye,
// inner for the left, as the white's span reads them), 1 and 2 on the upper lid, 4 and 5 on the lower.
void eyeOutline(MpSegment& s, float cx, float toward) {
  const float y = kEyeY;
  portraitSetPoints(s, {{cx - toward * kEyeHalfWidth, y},
                {cx - toward * 0.02f, y + 0.026f},
                {cx + toward * 0.02f, y + 0.026f},
                {cx + toward * kEyeHalfWidth, y},
                {cx + toward * 0.02f, y - 0.02f},
                {cx - toward * 0.02f, y - 0.02f}});
}

// The fine contour: seven points along the upper lid, then the seven under them on the lower lid.
void eyeFine(MpSegment& s, float cx) {
  constexpr float ts[7] = {-1.0f, -0.7f, -0.35f, 0.0f, 0.35f, 0.7f, 1.0f};
  s.num = 14;
  for (int32_t j = 0; j < 7; ++j) {
    const float x = cx + kEyeHalfWidth * ts[j], p = lidProfile(ts[j]);
    s.v[2 * j] = x;
    s.v[2 * j + 1] = kEyeY + kEyeUpper * p;
    s.v[2 * (7 + j)] = x;
    s.v[2 * (7 + j) + 1] = kEyeY - kEyeLower * p;
  }
  // The lids reach half an eye's height over the eye as they close; a blue iris in a dark ring.
  s.v[kMpFineLidNear] = 0.25f;
  s.v[kMpFineLidFar] = 0.5f;
  s.v[kMpFineIrisColor] = 0.35f;
  s.v[kMpFineIrisColor + 1] = 0.55f;
  s.v[kMpFineIrisColor + 2] = 0.95f;
  s.v[kMpFineTone] = 40.0f / 255.0f;
  s.v[kMpFineEyeColor] = 0.12f;
  s.v[kMpFineEyeColor + 1] = 0.16f;
  s.v[kMpFineEyeColor + 2] = 0.35f;
  s.v[kMpFinePupilScale] = 0.45f;
}

MpChara sampleChara() {
  MpChara c{};
  eyeOutline(c.segment[0], kEyeX[0], 1.0f);
  eyeOutline(c.segment[1], kEyeX[1], -1.0f);
  portraitSetPoints(c.segment[2], {{0.2f, 0.7f}, {0.5f, 0.86f}, {0.8f, 0.7f}});  // hair line
  portraitSetPoints(c.segment[kMpSegMouthLine], {{0.455f, 0.322f}, {0.477f, 0.3205f}, {0.5f, 0.32f}, {0.523f, 0.3205f},
                                         {0.545f, 0.322f}});
  portraitSetPoints(c.segment[4], {{0.2f, 0.5f}, {0.26f, 0.28f}, {0.5f, 0.1f}, {0.74f, 0.28f}, {0.8f, 0.5f}});  // jaw
  portraitSetPoints(c.segment[kMpSegFeature], {{0.4f, 0.55f}, {0.6f, 0.55f}, {0.5f, 0.45f}, {0.5f, 0.4f}, {0.455f, 0.322f},
                                       {0.545f, 0.322f}});
  c.segment[16].num = 1;
  for (int32_t i = 0; i < 2 * kMpSegmentPoints; ++i) c.segment[16].v[i] = c.segment[17].v[i] = 0.5f;
  eyeFine(c.segment[kMpSegRightEyeFine], kEyeX[0]);
  eyeFine(c.segment[kMpSegLeftEyeFine], kEyeX[1]);
  c.rEyeCenter[0] = kEyeX[0];
  c.lEyeCenter[0] = kEyeX[1];
  c.rEyeCenter[1] = c.lEyeCenter[1] = kEyeY;
  c.mouthCenter[0] = kMouthX;
  c.mouthCenter[1] = kMouthY;
  const float mouth[4] = {0.44f, 0.345f, 0.56f, 0.295f};
  std::memcpy(c.mouthRect, mouth, sizeof mouth);
  // The whites come out white (105 x shade / 12750), the mouth interior at its full tint.
  c.rEyeShade = c.lEyeShade = 120.0f;
  c.rEyeSize = c.lEyeSize = 0.014f;
  c.mouthScale[0] = c.mouthScale[1] = 1.0f;
  // Into the portrait's square (the placeholder segments 16 and 17 stay as they are).
  for (int32_t k = 0; k < 16; ++k)
    for (int32_t i = 0; i < c.segment[k].num; ++i) {
      c.segment[k].v[2 * i] = headX(c.segment[k].v[2 * i]);
      c.segment[k].v[2 * i + 1] = headY(c.segment[k].v[2 * i + 1]);
    }
  for (int32_t k : {kMpSegRightEyeFine, kMpSegLeftEyeFine})
    for (int32_t i = 0; i < c.segment[k].num; ++i) {
      c.segment[k].v[2 * i] = headX(c.segment[k].v[2 * i]);
      c.segment[k].v[2 * i + 1] = headY(c.segment[k].v[2 * i + 1]);
    }
  for (float* p : {c.rEyeCenter, c.lEyeCenter, c.mouthCenter}) {
    p[0] = headX(p[0]);
    p[1] = headY(p[1]);
  }
  for (int32_t i = 0; i < 4; i += 2) {
    c.mouthRect[i] = headX(c.mouthRect[i]);
    c.mouthRect[i + 1] = headY(c.mouthRect[i + 1]);
  }
  c.rEyeSize *= kHeadScale;
  c.lEyeSize *= kHeadScale;
  return c;
}

// The columns and rows of the face's grid: close together at the eyes and the mouth, so that the lids
// and the lips can part where the texture has its holes.
// Around the head, coarser columns and rows cover the shoulders.
std::vector<float> gridColumns() {
  std::vector<float> xs = {0.0f, 0.07f, 0.14f};
  for (float u : {0.0f, 0.08f, 0.16f, 0.22f, 0.27f, 0.31f, 0.34f, 0.37f, 0.4f, 0.43f, 0.455f, 0.48f, 0.5f,
                  0.52f, 0.545f, 0.57f, 0.6f, 0.63f, 0.66f, 0.69f, 0.73f, 0.78f, 0.84f, 0.92f, 1.0f})
    xs.push_back(headX(u));
  for (float x : {0.86f, 0.93f, 1.0f}) xs.push_back(x);
  return xs;
}
std::vector<float> gridRows() {
  std::vector<float> ys = {1.0f};
  for (float v : {1.0f,   0.92f,  0.84f,  0.77f, 0.71f, 0.675f, 0.65f, 0.63f,  0.61f,  0.592f, 0.578f,
                  0.562f, 0.548f, 0.535f, 0.522f, 0.5f, 0.47f,  0.44f, 0.41f,  0.385f, 0.362f, 0.345f,
                  0.326f, 0.314f, 0.295f, 0.275f, 0.25f, 0.22f, 0.18f,  0.13f,  0.07f,  0.0f})
    ys.push_back(headY(v));
  for (float y : {0.3f, 0.2f, 0.1f, 0.0f}) ys.push_back(y);
  return ys;
}

// A control point. The weight at a distance d is exp(-(d / r)^2 / 0.0032): a radius r reaches about
// r / 20 before the weight falls below a half, so the radii are large and the vertical ones small
// enough to tell one grid row from the next (0.13 leaves 3 percent 0.014 away).
MpCtrlPoint point(int32_t mask, float x, float y, float dx, float dy, float fx, float fy) {
  return MpCtrlPoint{mask, x, y, dx, dy, fx, fy, 0.0f};
}

constexpr int32_t kSkin = 1;        // mask bit 0: the base layer
constexpr int32_t kSkinMouth = 3;   // bits 0 and 1: the base layer and the mouth interior's
constexpr int32_t kHair = 4;        // bit 2: the hair layer
constexpr float kRowRadius = 0.13f;

// The rows of an eye closing over it: each row above the lower lid comes down near it.
void shutEye(std::vector<MpCtrlPoint>& p, float cx, float amount) {
  const float rows[5][2] = {{0.592f, -0.028f}, {0.578f, -0.046f}, {0.562f, -0.032f}, {0.548f, -0.02f}, {0.535f, -0.009f}};
  for (const auto& r : rows) p.push_back(point(kSkin, cx, r[0], 0.0f, r[1] * amount, 1.0f, kRowRadius));
}

// The points are written in the head's square and placed with it. The mouth's opening is measured
// against the height of the eye line, which the placing raises.
MpExpr expression(float factor, const std::vector<MpCtrlPoint>& points) {
  MpExpr e = portraitEmptyExpression();
  e.factor = factor * kHeadScale * kEyeY / headY(kEyeY);
  for (size_t k = 0; k < points.size() && k < 16; ++k) {
    MpCtrlPoint p = points[k];
    p.x = headX(p.x);
    p.y = headY(p.y);
    p.dx *= kHeadScaleX;
    p.dy *= kHeadScale;
    p.fx *= kHeadScaleX;
    p.fy *= kHeadScale;
    e.ctrlPoint[k] = p;
  }
  return e;
}

std::vector<MpExpr> sampleExpressions() {
  std::vector<MpExpr> x(16, portraitEmptyExpression());
  const float L = kEyeX[1], R = kEyeX[0];
  // Idle ones stay small: the controllers keep them moving all the time.
  x[kSampleBrowsUp] = expression(0.0f, {point(kSkin, L, 0.635f, 0, 0.008f, 1.2f, 0.4f),
                                        point(kSkin, R, 0.635f, 0, 0.008f, 1.2f, 0.4f)});
  x[kSampleBrowsKnit] = expression(0.0f, {point(kSkin, 0.45f, 0.635f, 0.003f, -0.006f, 0.6f, 0.4f),
                                          point(kSkin, 0.55f, 0.635f, -0.003f, -0.006f, 0.6f, 0.4f)});
  x[kSampleEyesNarrow] =
      expression(0.0f, {point(kSkin, L, 0.578f, 0, -0.008f, 1.0f, kRowRadius), point(kSkin, L, 0.562f, 0, -0.004f, 1.0f, kRowRadius),
                        point(kSkin, L, 0.522f, 0, 0.003f, 1.0f, kRowRadius), point(kSkin, R, 0.578f, 0, -0.008f, 1.0f, kRowRadius),
                        point(kSkin, R, 0.562f, 0, -0.004f, 1.0f, kRowRadius), point(kSkin, R, 0.522f, 0, 0.003f, 1.0f, kRowRadius)});
  x[kSampleSmile] = expression(0.0f, {point(kSkinMouth, 0.455f, 0.32f, -0.002f, 0.006f, 0.5f, 0.4f),
                                      point(kSkinMouth, 0.545f, 0.32f, 0.002f, 0.006f, 0.5f, 0.4f)});
  x[kSampleBreath] = expression(0.0f, {point(kSkin, 0.5f, 0.0f, 0, 0.006f, 3.0f, 1.5f)});
  x[kSampleBreath].iType = INTERPOLATE_OFF;
  // The lip shapes part the rows either side of the mouth's gap; A opens widest and drops the jaw.
  x[kSampleMouthI] = expression(
      0.03f, {point(kSkinMouth, 0.5f, 0.326f, 0, 0.005f, 1.3f, kRowRadius), point(kSkinMouth, 0.5f, 0.314f, 0, -0.008f, 1.3f, kRowRadius),
              point(kSkinMouth, 0.5f, 0.295f, 0, -0.005f, 1.3f, kRowRadius),
              point(kSkinMouth, 0.455f, 0.32f, -0.007f, 0.002f, 0.5f, 0.4f),
              point(kSkinMouth, 0.545f, 0.32f, 0.007f, 0.002f, 0.5f, 0.4f)});
  x[kSampleMouthU] = expression(
      0.045f, {point(kSkinMouth, 0.5f, 0.326f, 0, 0.009f, 0.75f, kRowRadius), point(kSkinMouth, 0.5f, 0.314f, 0, -0.02f, 0.75f, kRowRadius),
               point(kSkinMouth, 0.5f, 0.295f, 0, -0.015f, 1.0f, kRowRadius), point(kSkinMouth, 0.5f, 0.275f, 0, -0.009f, 1.2f, 0.2f),
               point(kSkinMouth, 0.455f, 0.32f, 0.008f, 0, 0.5f, 0.4f), point(kSkinMouth, 0.545f, 0.32f, -0.008f, 0, 0.5f, 0.4f)});
  x[kSampleMouthA] = expression(
      0.06f, {point(kSkinMouth, 0.5f, 0.345f, 0, 0.004f, 1.1f, kRowRadius), point(kSkinMouth, 0.5f, 0.326f, 0, 0.012f, 1.1f, kRowRadius),
              point(kSkinMouth, 0.5f, 0.314f, 0, -0.034f, 1.1f, kRowRadius), point(kSkinMouth, 0.5f, 0.295f, 0, -0.026f, 1.3f, kRowRadius),
              point(kSkinMouth, 0.5f, 0.275f, 0, -0.016f, 1.5f, 0.2f), point(kSkinMouth, 0.5f, 0.25f, 0, -0.008f, 1.8f, 0.25f)});
  x[kSampleHairSway] = expression(0.0f, {point(kHair, 0.2f, 0.45f, 0.004f, 0, 1.0f, 1.0f),
                                         point(kHair, 0.8f, 0.45f, 0.004f, 0, 1.0f, 1.0f)});
  std::vector<MpCtrlPoint> both, left, right;
  shutEye(both, L, 1.0f);
  shutEye(both, R, 1.0f);
  shutEye(left, L, 1.0f);
  shutEye(right, R, 1.0f);
  x[kSampleEyesShut] = expression(0.0f, both);
  x[kSampleWinkLeft] = expression(0.0f, left);
  x[kSampleWinkRight] = expression(0.0f, right);
  x[kSampleBrowsAngry] = expression(0.0f, {point(kSkin, 0.45f, 0.635f, 0, -0.01f, 0.6f, 0.4f),
                                           point(kSkin, 0.55f, 0.635f, 0, -0.01f, 0.6f, 0.4f),
                                           point(kSkin, 0.35f, 0.635f, 0, 0.006f, 0.6f, 0.4f),
                                           point(kSkin, 0.65f, 0.635f, 0, 0.006f, 0.6f, 0.4f)});
  x[kSampleBrowsSad] = expression(0.0f, {point(kSkin, 0.45f, 0.635f, 0, 0.01f, 0.6f, 0.4f),
                                         point(kSkin, 0.55f, 0.635f, 0, 0.01f, 0.6f, 0.4f),
                                         point(kSkin, 0.35f, 0.635f, 0, -0.004f, 0.6f, 0.4f),
                                         point(kSkin, 0.65f, 0.635f, 0, -0.004f, 0.6f, 0.4f)});
  x[kSampleSurprise] = expression(0.0f, {point(kSkin, L, 0.635f, 0, 0.015f, 1.2f, 0.4f),
                                         point(kSkin, R, 0.635f, 0, 0.015f, 1.2f, 0.4f),
                                         point(kSkin, L, 0.578f, 0, 0.004f, 1.0f, kRowRadius),
                                         point(kSkin, R, 0.578f, 0, 0.004f, 1.0f, kRowRadius)});
  x[kSamplePout] = expression(0.0f, {point(kSkinMouth, 0.455f, 0.32f, 0.002f, -0.006f, 0.5f, 0.4f),
                                     point(kSkinMouth, 0.545f, 0.32f, -0.002f, -0.006f, 0.5f, 0.4f)});
  return x;
}

// The mesh block: a rounded depth over the head (so a turn moves its middle more than its edges),
// rotation weights that keep the shoulders still while the head turns, and the displacement tables
// the expressions give, worked out as the render set-up would (the expressions are written in the
// face's own quad, so their points need no mapping).
float domeDepth(float x, float y) {
  const float dx = (fromHeadX(x) - 0.5f) / 0.36f, dy = (fromHeadY(y) - 0.5f) / 0.46f;
  return kHeadScale * std::max(-0.2f, 0.55f * (1.0f - dx * dx - dy * dy));
}

// The head turns on the neck; the shoulders stay.
float turnWeight(float y) { return std::clamp((fromHeadY(y) + 0.08f) / 0.16f, 0.0f, 1.0f); }

std::vector<float> displacementTable(const PortraitGridDoc& g, const std::vector<MpExpr>& expressions, int32_t bit) {
  const size_t vertices = g.pos.size() / 2, n = expressions.size();
  std::vector<float> out(vertices * n * 2, 0.0f);
  for (size_t i = 0; i < vertices; ++i) {
    const float x = g.pos[2 * i], y = g.pos[2 * i + 1];
    if (x == 0.0f || x == 1.0f || y == 0.0f || y == 1.0f) continue;  // the border never moves
    for (size_t j = 0; j < n; ++j) {
      float dx = 0.0f, dy = 0.0f;
      for (const MpCtrlPoint& c : expressions[j].ctrlPoint) {
        if (c.mask == 0 || ((c.mask >> bit) & 1) == 0) continue;
        const float u = (x - c.x) / c.fx, v = (y - c.y) / c.fy;
        const float w = std::exp((u * u + v * v) / -0.0032f);
        dx += w * c.dx;
        dy += w * c.dy;
      }
      out[(i * n + j) * 2] = dx;
      out[(i * n + j) * 2 + 1] = dy;
    }
  }
  return out;
}

PortraitMeshBlockDoc sampleMeshBlock(const PortraitFaceDocument& d) {
  const PortraitGridDoc& g = d.grids[0];
  PortraitMeshBlockDoc m;
  for (size_t i = 0; i < g.pos.size() / 2; ++i) {
    m.baseDepth.push_back(domeDepth(g.pos[2 * i], g.pos[2 * i + 1]));
    m.turn.resize(1);
    m.turn[0].push_back(turnWeight(g.pos[2 * i + 1]));
  }
  // Keys 0, 3 and 131 share the one depth buffer; key 2 has none, so its read lands there too.
  m.frontDepth = m.baseDepth;
  // In the layer list's order: the skin (mask bit 0), the hair (bit 2), the mouth's inside (bit 1).
  m.displacement = {displacementTable(g, d.expressions, 0), displacementTable(g, d.expressions, 2),
                    displacementTable(g, d.expressions, 1)};
  return m;
}

// ---- The atlas --------------------------------------------------------------------------------------------

struct Rgba {
  float r, g, b, a;
};

// Straight-alpha pixels, picture rows from the top.
class Canvas {
 public:
  Canvas() : px_(kAtlas * kAtlas * 4, 0.0f), filled_(kAtlas * kAtlas, 0) {}

  // Where the shapes of whole-face rectangles are given: in the picture itself (the atlas's small
  // pictures), in the portrait as written (before its narrowing) or in the head's own square.
  enum class Space : uint8_t { Picture, Portrait, Head };
  void space(Space s) { space_ = s; }

  // Paints `inside` over a rectangle of the picture, 4 x 4 samples a pixel for soft edges. The shape
  // sees (u, v) across the rectangle, v running up from its bottom (face space for a whole-face
  // rectangle). `colour` gives the colour at a point.
  void paint(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const std::function<bool(float, float)>& inside,
             const std::function<Rgba(float, float)>& colour) {
    for (uint32_t y = y0; y < y0 + h; ++y) {
      for (uint32_t x = x0; x < x0 + w; ++x) {
        int32_t hits = 0;
        for (int32_t sy = 0; sy < 4; ++sy)
          for (int32_t sx = 0; sx < 4; ++sx) {
            const float u = (static_cast<float>(x - x0) + (static_cast<float>(sx) + 0.5f) / 4.0f) / static_cast<float>(w);
            const float v = 1.0f - (static_cast<float>(y - y0) + (static_cast<float>(sy) + 0.5f) / 4.0f) / static_cast<float>(h);
            hits += inside(shapeX(u), shapeY(v)) ? 1 : 0;
          }
        if (hits == 0) continue;
        const float u = (static_cast<float>(x - x0) + 0.5f) / static_cast<float>(w);
        const float v = 1.0f - (static_cast<float>(y - y0) + 0.5f) / static_cast<float>(h);
        Rgba c = colour(shapeX(u), shapeY(v));
        c.a *= static_cast<float>(hits) / 16.0f;
        over(x, y, c);
      }
    }
  }
  void paint(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const std::function<bool(float, float)>& inside, Rgba c) {
    paint(x0, y0, w, h, inside, [c](float, float) { return c; });
  }
  void paint(const AtlasCell& at, const std::function<bool(float, float)>& inside, const std::function<Rgba(float, float)>& colour) {
    paint(at.x, at.y, at.w, at.h, inside, colour);
  }
  void paint(const AtlasCell& at, const std::function<bool(float, float)>& inside, Rgba c) {
    paint(at.x, at.y, at.w, at.h, inside, c);
  }
  void cut(const AtlasCell& at, const std::function<bool(float, float)>& inside) { cut(at.x, at.y, at.w, at.h, inside); }
  // Clears the shape to transparent (soft-edged like paint).
  void cut(uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, const std::function<bool(float, float)>& inside) {
    for (uint32_t y = y0; y < y0 + h; ++y) {
      for (uint32_t x = x0; x < x0 + w; ++x) {
        int32_t hits = 0;
        for (int32_t sy = 0; sy < 4; ++sy)
          for (int32_t sx = 0; sx < 4; ++sx) {
            const float u = (static_cast<float>(x - x0) + (static_cast<float>(sx) + 0.5f) / 4.0f) / static_cast<float>(w);
            const float v = 1.0f - (static_cast<float>(y - y0) + (static_cast<float>(sy) + 0.5f) / 4.0f) / static_cast<float>(h);
            hits += inside(shapeX(u), shapeY(v)) ? 1 : 0;
          }
        px_[(static_cast<size_t>(y) * kAtlas + x) * 4 + 3] *= 1.0f - static_cast<float>(hits) / 16.0f;
      }
    }
  }
  // Gives every clear texel within `reach` of a painted one the colour of the painted ones next to it.
  // Blending takes the texels' colours as they are (not weighted by alpha), so a filtered sample
  // half over a clear texel would otherwise darken the picture's edge towards that texel's black.
  void bleed(int32_t reach) {
    const auto n = static_cast<int32_t>(kAtlas);
    for (int32_t pass = 0; pass < reach; ++pass) {
      const std::vector<float> was = px_;
      bool grew = false;
      for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
          const size_t i = (static_cast<size_t>(y) * kAtlas + static_cast<size_t>(x)) * 4;
          if (was[i + 3] > 0.0f || filled_[i / 4]) continue;
          float sum[3] = {0, 0, 0};
          int32_t count = 0;
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
              const int32_t nx = x + dx, ny = y + dy;
              if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= n || ny >= n) continue;
              const size_t j = (static_cast<size_t>(ny) * kAtlas + static_cast<size_t>(nx)) * 4;
              if (was[j + 3] <= 0.0f && !filledBefore(j / 4, pass)) continue;
              for (int k = 0; k < 3; ++k) sum[k] += was[j + k];
              ++count;
            }
          if (count == 0) continue;
          for (int k = 0; k < 3; ++k) px_[i + k] = sum[k] / static_cast<float>(count);
          filled_[i / 4] = pass + 1;
          grew = true;
        }
      if (!grew) break;
    }
  }

  // Bytes with the picture's bottom row first, as a portrait texture holds them.
  std::vector<uint8_t> bottomUp() const {
    std::vector<uint8_t> out(kAtlas * kAtlas * 4);
    for (uint32_t y = 0; y < kAtlas; ++y)
      for (uint32_t i = 0; i < kAtlas * 4; ++i) {
        const float f = px_[static_cast<size_t>(kAtlas - 1 - y) * kAtlas * 4 + i];
        out[static_cast<size_t>(y) * kAtlas * 4 + i] = static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
      }
    return out;
  }

 private:
  void over(uint32_t x, uint32_t y, const Rgba& c) {
    float* p = &px_[(static_cast<size_t>(y) * kAtlas + x) * 4];
    const float a = c.a + p[3] * (1.0f - c.a);
    if (a <= 0.0f) return;
    const float src[3] = {c.r, c.g, c.b};
    for (int32_t k = 0; k < 3; ++k) p[k] = (src[k] * c.a + p[k] * p[3] * (1.0f - c.a)) / a;
    p[3] = a;
  }

  float shapeX(float u) const {
    return space_ == Space::Head ? fromHeadX(u) : space_ == Space::Portrait ? fromPortraitX(u) : u;
  }
  float shapeY(float v) const { return space_ == Space::Head ? fromHeadY(v) : v; }

  // A clear texel coloured by an earlier pass of the bleed.
  bool filledBefore(size_t texel, int32_t pass) const { return filled_[texel] != 0 && filled_[texel] <= pass; }

  std::vector<float> px_;
  // The bleed pass (from 1) that coloured a clear texel; 0 for none.
  std::vector<int32_t> filled_;
  Space space_ = Space::Picture;
};

Rgba rgb(int r, int g, int b, float a = 1.0f) {
  return Rgba{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
}

bool inEllipse(float u, float v, float cx, float cy, float rx, float ry) {
  const float dx = (u - cx) / rx, dy = (v - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

// Where the lids meet at the face-space x of an eye: the eye line plus or minus the lid heights.
bool inEye(float u, float v, float cx, float grow) {
  const float t = (u - cx) / (kEyeHalfWidth + grow);
  if (t <= -1.0f || t >= 1.0f) return false;
  const float p = lidProfile(t);
  return v <= kEyeY + kEyeUpper * p + grow && v >= kEyeY - kEyeLower * p - grow;
}

// The head: rounder above the eyes, a narrower jaw below.
bool inHead(float u, float v) {
  const float cy = 0.47f, ry = 0.37f;
  float rx = 0.3f;
  if (v < cy) {
    const float t = (cy - v) / ry;
    rx *= 1.0f - 0.35f * t * t;
  }
  return inEllipse(u, v, 0.5f, cy, rx, ry);
}

bool inPolygon(float u, float v, std::initializer_list<std::pair<float, float>> points) {
  bool in = false;
  const auto* p = points.begin();
  for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const auto [xi, yi] = p[i];
    const auto [xj, yj] = p[j];
    if ((yi > v) != (yj > v) && u < (xj - xi) * (v - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// The shoulders' outline, mirrored about the middle: from the neck's foot out and down past the bottom.
bool inShoulders(float u, float v) {
  const float d = std::fabs(u - 0.5f);
  return inPolygon(d, v, {{0.0f, 0.382f}, {0.06f, 0.38f}, {0.13f, 0.368f}, {0.22f, 0.342f}, {0.29f, 0.3f},
                          {0.335f, 0.225f}, {0.36f, 0.12f}, {0.372f, -0.01f}, {0.0f, -0.01f}});
}

// Neck, shoulders and clothes in the portrait as written, below the head: a navy travelling tunic over
// a white blouse whose collar opens at the throat, and the brown strap of a satchel.
void paintBody(Canvas& c) {
  const AtlasCell& s = kSkinCell;
  c.space(Canvas::Space::Portrait);
  const float neckFoot = 0.37f, chin = headY(0.16f);
  c.paint(s, [&](float u, float v) { return v > neckFoot - 0.02f && v < chin && std::fabs(u - 0.5f) < 0.05f; },
          [&](float, float v) {
            // Shaded under the chin.
            const float k = std::clamp((v - (chin - 0.05f)) / 0.05f, 0.0f, 1.0f);
            return rgb(static_cast<int>(240 - 28 * k), static_cast<int>(208 - 30 * k), static_cast<int>(188 - 26 * k));
          });
  c.paint(s, inShoulders, [](float u, float v) {
    // Lit from the upper left, darker towards the arms' sides.
    const float d = std::fabs(u - 0.5f) / 0.37f, light = 0.5f - 0.5f * (u - 0.5f) / 0.37f;
    const float k = std::clamp(0.78f + 0.28f * light - 0.22f * d * d + 0.15f * (v - 0.2f), 0.0f, 1.1f);
    return rgb(static_cast<int>(58 * k), static_cast<int>(72 * k), static_cast<int>(128 * k));
  });
  // Seams down from the shoulders, and a sash at the waist.
  for (float side : {-1.0f, 1.0f})
    c.paint(s,
            [side](float u, float v) {
              const float x = 0.5f + side * (0.25f - 0.3f * (0.31f - v) * (0.31f - v));
              return v < 0.3f && std::fabs(u - x) < 0.004f && inShoulders(u, v);
            },
            rgb(34, 42, 80));
  // The blouse: white in the tunic's V, with a collar folded out either side.
  auto inV = [](float u, float v, float top, float bottom, float half) {
    const float t = (top - v) / (top - bottom);
    return t >= 0.0f && t <= 1.0f && std::fabs(u - 0.5f) < half * (1.0f - t);
  };
  c.paint(s, [inV](float u, float v) { return inV(u, v, 0.385f, 0.21f, 0.085f); }, rgb(238, 234, 226));
  c.paint(s, [inV](float u, float v) { return inV(u, v, 0.385f, 0.28f, 0.05f); }, rgb(240, 208, 188));
  for (float side : {-1.0f, 1.0f})
    c.paint(s,
            [side](float u, float v) {
              const float x = 0.5f + side * (u - 0.5f);
              return inPolygon(x, v, {{0.505f, 0.382f}, {0.56f, 0.38f}, {0.6f, 0.335f}, {0.545f, 0.31f}, {0.505f, 0.28f}});
            },
            rgb(250, 248, 242));
  for (float side : {-1.0f, 1.0f})
    c.paint(s,
            [side](float u, float v) {
              const float x = 0.5f + side * (u - 0.5f);
              const float t = (0.382f - v) / 0.1f;
              return t > 0.0f && t < 1.0f && std::fabs(x - (0.56f + 0.04f * t)) < 0.0035f && v > 0.31f;
            },
            rgb(190, 186, 180));
  // A red ribbon tie at the collar, like the one in her hair.
  c.paint(s, [](float u, float v) { return inEllipse(u, v, 0.485f, 0.31f, 0.018f, 0.011f) || inEllipse(u, v, 0.515f, 0.31f, 0.018f, 0.011f); },
          rgb(215, 40, 60));
  c.paint(s, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.31f, 0.007f, 0.008f); }, rgb(175, 25, 45));
  // The satchel's strap over her right shoulder, with its brass buckle.
  auto strap = [](float u, float v) {
    const float x = 0.36f + (0.365f - v) * 1.1f;
    return std::fabs(u - x) < 0.02f && inShoulders(u, v);
  };
  c.paint(s, strap, rgb(120, 78, 46));
  c.paint(s,
          [strap](float u, float v) {
            const float x = 0.36f + (0.365f - v) * 1.1f;
            return strap(u, v) && std::fabs(u - x) > 0.014f;
          },
          rgb(86, 54, 30));
  c.paint(s, [](float u, float v) { return std::fabs(u - 0.5855f) < 0.026f && std::fabs(v - 0.15f) < 0.016f; },
          rgb(214, 176, 84));
  c.paint(s, [](float u, float v) { return std::fabs(u - 0.5855f) < 0.014f && std::fabs(v - 0.15f) < 0.007f; },
          rgb(120, 78, 46));
}

// The skin region (the base layer, face space over the top-left quarter).
void paintSkin(Canvas& c) {
  const AtlasCell& s = kSkinCell;
  paintBody(c);
  c.space(Canvas::Space::Head);
  for (float ex : {0.205f, 0.795f})
    c.paint(s, [ex](float u, float v) { return inEllipse(u, v, ex, 0.49f, 0.035f, 0.06f); }, rgb(244, 210, 188));
  c.paint(s, inHead, rgb(250, 222, 200));
  for (float bx : {0.36f, 0.64f})
    c.paint(s, [bx](float u, float v) { return inEllipse(u, v, bx, 0.42f, 0.045f, 0.022f); },
            rgb(245, 175, 165, 0.35f));
  c.paint(s, [](float u, float v) { return inEllipse(u, v, 0.51f, 0.44f, 0.012f, 0.008f); },
          rgb(225, 178, 158, 0.8f));
  // Brows: arcs over the eyes, thinning to their ends.
  for (float cx : {kEyeX[0], kEyeX[1]}) {
    c.paint(s,
            [cx](float u, float v) {
              const float t = (u - cx) / 0.055f;
              if (t <= -1.0f || t >= 1.0f) return false;
              const float mid = 0.628f + 0.01f * (1.0f - t * t);
              return std::fabs(v - mid) < 0.006f * (1.0f - 0.6f * t * t);
            },
            rgb(105, 72, 55));
  }
  // Eyes: the upper lash line over the lid, a faint line under the lower lid, then the hole the
  // eyeball shows through.
  for (float cx : {kEyeX[0], kEyeX[1]}) {
    c.paint(s,
            [cx](float u, float v) {
              const float t = (u - cx) / (kEyeHalfWidth + 0.004f);
              if (t <= -1.0f || t >= 1.0f) return false;
              const float upper = kEyeY + kEyeUpper * lidProfile(t);
              return v >= upper - 0.003f && v <= upper + 0.006f;
            },
            rgb(45, 30, 35));
    c.paint(s,
            [cx](float u, float v) {
              const float t = (u - cx) / kEyeHalfWidth;
              if (t <= -0.8f || t >= 0.8f) return false;
              const float lower = kEyeY - kEyeLower * lidProfile(t);
              return v <= lower && v >= lower - 0.003f;
            },
            rgb(200, 150, 140, 0.6f));
    c.cut(s, [cx](float u, float v) { return inEye(u, v, cx, 0.0f); });
  }
  // Lips either side of the gap, which stays open so the mouth interior shows through it.
  auto lipT = [](float u) { return (u - kMouthX) / kMouthHalfWidth; };
  c.paint(s,
          [lipT](float u, float v) {
            const float t = lipT(u);
            if (t <= -1.0f || t >= 1.0f) return false;
            const float p = lidProfile(t);
            return v >= kMouthY && v <= kMouthY + 0.016f * p + 0.001f;
          },
          rgb(215, 120, 120));
  c.paint(s,
          [lipT](float u, float v) {
            const float t = lipT(u);
            if (t <= -1.0f || t >= 1.0f) return false;
            const float p = lidProfile(t);
            return v <= kMouthY && v >= kMouthY - 0.017f * p - 0.001f;
          },
          rgb(228, 140, 140));
  c.cut(s, [lipT](float u, float v) {
    const float t = lipT(u);
    if (t <= -0.92f || t >= 0.92f) return false;
    return std::fabs(v - kMouthY) < kSlit * lidProfile(t);
  });
  c.space(Canvas::Space::Picture);
}

// The hair layer (face space over the top-right quarter): a cap down to a scalloped fringe over the
// brows, side locks past the ears, and a red bow.
void paintHair(Canvas& c) {
  const AtlasCell& s = kHairCell;
  c.space(Canvas::Space::Head);
  auto hair = [](float u, float v) {
    if (!inEllipse(u, v, 0.5f, 0.52f, 0.345f, 0.37f)) return false;
    if (u > 0.245f && u < 0.755f) {
      const float fringe = 0.7f - 0.028f * std::fabs(std::sin((u - 0.245f) / 0.51f * 3.14159265f * 3.0f));
      return v > fringe;
    }
    // The side locks narrow towards their rounded ends.
    const float edge = std::fabs(u - 0.5f) - 0.255f;
    if (v < 0.7f && edge < 0.035f * (0.7f - v) / 0.34f) return false;
    return v > 0.36f + 0.5f * std::max(0.0f, 0.04f - edge);
  };
  c.paint(s, hair, [](float u, float v) {
    // A lighter sheen across the crown.
    const float d = std::fabs(std::hypot(u - 0.5f, (v - 0.6f) * 1.2f) - 0.25f);
    const float k = d < 0.03f ? 1.0f - d / 0.03f : 0.0f;
    return rgb(static_cast<int>(92 + 50 * k), static_cast<int>(60 + 35 * k), static_cast<int>(44 + 25 * k));
  });
  for (float side : {-1.0f, 1.0f})
    c.paint(s,
            [side](float u, float v) { return inEllipse(u, v, 0.74f + side * 0.035f, 0.815f + side * 0.012f, 0.04f, 0.025f); },
            rgb(215, 40, 60));
  c.paint(s, [](float u, float v) { return inEllipse(u, v, 0.74f, 0.815f, 0.014f, 0.014f); }, rgb(175, 25, 45));
  c.space(Canvas::Space::Picture);
}

// The eye pictures, 128 x 128 each: the white, the ring (drawn again small as the pupil), the iris and
// the highlight. The quads tint them; the highlight's quad is a quarter of the face wide.
void paintEyes(Canvas& c) {
  c.paint(kEyeWhiteCell, [](float, float) { return true; }, rgb(255, 255, 255));
  c.paint(kRingCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.5f, 0.47f, 0.47f); },
          rgb(255, 255, 255));
  c.paint(kIrisCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.5f, 0.4f, 0.4f); },
          [](float u, float v) {
            // Lighter towards the bottom, with a darker band round the edge.
            const float r = std::hypot(u - 0.5f, v - 0.5f) / 0.4f;
            const float shade = 0.62f + 0.38f * (1.0f - v) - (r > 0.8f ? 0.25f * (r - 0.8f) / 0.2f : 0.0f);
            const int g = static_cast<int>(255.0f * std::clamp(shade, 0.0f, 1.0f));
            return rgb(g, g, g);
          });
  c.paint(kHighlightCell, [](float u, float v) { return inEllipse(u, v, 0.46f, 0.545f, 0.035f, 0.035f); },
          rgb(255, 255, 255));
  c.paint(kHighlightCell, [](float u, float v) { return inEllipse(u, v, 0.535f, 0.46f, 0.016f, 0.016f); },
          rgb(255, 255, 255, 0.8f));
}

// The mouth's inside (a dark cavity with a tongue, and the upper teeth), the strip gradient of the lid
// and mouth lines and the lids' shade.
void paintDetails(Canvas& c) {
  c.paint(kCavityCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.5f, 0.48f, 0.46f); }, rgb(70, 15, 25));
  c.paint(kCavityCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.3f, 0.26f, 0.12f); },
          rgb(185, 75, 85));
  c.paint(kTeethCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.82f, 0.42f, 0.22f) && v > 0.62f; },
          rgb(248, 246, 240));
  c.paint(kStripCell, [](float, float) { return true; },
          [](float, float v) { return rgb(40, 28, 30, std::min(1.0f, 2.0f * v)); });
  c.paint(kLidShadeCell, [](float u, float v) { return inEllipse(u, v, 0.5f, 0.5f, 0.5f, 0.5f); },
          rgb(170, 110, 125, 0.3f));
}

// Atlas rectangles in picture coordinates (y down from the top), as the file stores them.
std::array<float, 4> atlas(const AtlasCell& at) {
  const float s = static_cast<float>(kAtlas);
  return {static_cast<float>(at.x) / s, static_cast<float>(at.y) / s, static_cast<float>(at.x + at.w) / s,
          static_cast<float>(at.y + at.h) / s};
}

}  // namespace portrait_sample

using namespace portrait_sample;

PortraitFaceDocument portraitSampleFace(qv::Endian endian) {
  PortraitFaceDocument d;
  d.endian = endian;
  d.version = kMpFaceVersionMax;
  d.mode = 1;
  d.chara = sampleChara();
  d.settings = portraitDefaultSettings();
  for (float& a : d.settings.swayAmplitude) a = 3.0f;
  d.texWidth = d.texHeight = static_cast<int32_t>(kAtlas);
  // The expressions are authored in the face's own quad (eyes above, mouth corners below), so they
  // land where they are written.
  const MpChara& c = d.chara;
  auto mean = [](const MpSegment& s, int32_t axis) {
    float sum = 0.0f;
    for (int32_t i = 0; i < s.num; ++i) sum += s.v[2 * i + axis];
    return sum / static_cast<float>(s.num);
  };
  const MpSegment& mouth = c.segment[kMpSegMouthLine];
  const float quad[8] = {mean(c.segment[0], 0), mean(c.segment[0], 1), mean(c.segment[1], 0), mean(c.segment[1], 1),
                         mouth.v[2 * (mouth.num - 1)], mouth.v[2 * (mouth.num - 1) + 1], mouth.v[0], mouth.v[1]};
  std::memcpy(d.animRect, quad, sizeof quad);
  d.expressions = sampleExpressions();

  // The base layer and the hair over everything; the hair moves only with mask bit 2 (its sway).
  MpPart hair = portraitPart(3, 2);
  d.parts = {portraitPart(0, 0), hair};

  const std::array<float, 4> whole = {0, 0, 1, 1};
  d.texRects = {
      portraitTexRect(0, whole, atlas(kSkinCell)),                               // skin
      portraitTexRect(1, whole, atlas(kSkinCell)),                               // skin again (mouth region)
      portraitTexRect(2, whole, atlas(kStripCell)),                           // strip gradient
      portraitTexRect(3, {0.3f, 0.2f, 0.7f, 0.62f}, atlas(kCavityCell)),       // mouth cavity
      portraitTexRect(4, {0.33f, 0.45f, 0.67f, 0.58f}, atlas(kTeethCell)),    // upper teeth
      portraitTexRect(16, {0.45f, 0.45f, 0.55f, 0.55f}, atlas(kEyeWhiteCell)),     // eye white
      portraitTexRect(17, {0.45f, 0.45f, 0.55f, 0.55f}, atlas(kRingCell)),   // ring and pupil
      portraitTexRect(18, {0.45f, 0.45f, 0.55f, 0.55f}, atlas(kIrisCell)),     // iris
      portraitTexRect(19, {0.45f, 0.45f, 0.55f, 0.55f}, atlas(kHighlightCell)),   // highlight
      portraitTexRect(20, {headX(0.3f), headY(0.54f), headX(0.7f), headY(0.64f)}, atlas(kLidShadeCell)),  // lid shade
      portraitTexRect(33, whole, atlas(kHairCell)),                            // hair layer
  };
  d.partAnim[0] = MpPartAnimEntry{kSampleHairSway, 500, 1.0f, 1.0f};
  d.fileDepthMax = 0.6f;
  d.fileDepthMin = -0.6f;
  d.mouthDepth = 0.4f * kHeadScale;
  d.fileEyeDepth = 0.5f * kHeadScale;  // the eyeballs as deep as the skin round them (domeDepth at the eyes)

  PortraitPresetDoc smile;
  smile.index = {kSampleSmile, kSampleBrowsUp};
  smile.endWeights = {1.0f, 0.5f};
  smile.startWeights = {0.5f, 0.2f};
  d.presets = {smile};

  d.grids = {portraitGridAt(gridColumns(), gridRows())};
  d.meshBlock = sampleMeshBlock(d);
  return d;
}

std::vector<uint8_t> portraitSampleTexture() {
  Canvas c;
  paintSkin(c);
  paintHair(c);
  paintEyes(c);
  paintDetails(c);
  c.bleed(8);
  TidDocument doc;
  // Linear filtering, and clamped at the atlas's edges: a rectangle that ends there must not pick up
  // the texels of the other side.
  doc.extended = true;  // the addressing codes are in the extended records (no format flags: RGBA texels)
  doc.linearFilter = true;
  TidWriterImage image;
  image.name = "tex_all";
  image.width = image.height = kAtlas;
  image.data = c.bottomUp();
  image.wrapU = image.wrapV = 1;
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

PortraitMotionDocument portraitSampleMotion(qv::Endian endian) {
  PortraitMotionDocument d = portraitMotionDocument(5, 16, 2, 120, endian);
  // The loop holds every frame: the file gives one past its last frame.
  d.loopStart = 0;
  d.loopEnd = d.frameNum;
  MpSettings s = portraitDefaultSettings();
  s.gazeEnabled = 0;
  d.settings = s;
  // Frame 119 would be frame 0 again: the loop runs 0..118 and back without a step.
  const float cycle = static_cast<float>(d.frameNum - 1);
  for (int32_t f = 0; f < d.frameNum; ++f) {
    const size_t i = static_cast<size_t>(f);
    const float x = static_cast<float>(f) / cycle;
    const float turn = std::sin(6.2831853f * x);
    d.tracks[1][i] = 14.0f * turn;                       // the head turns right, then left
    d.tracks[0][i] = 3.0f * std::sin(12.566371f * x);     // and nods twice
    d.tracks[6][i] = d.tracks[8][i] = 0.45f * turn;       // the pupils lead the turn
    float shut = 0.0f;
    if (f >= 70 && f < 72) shut = static_cast<float>(f - 70 + 1) / 3.0f;
    if (f >= 72 && f <= 76) shut = 1.0f;
    if (f > 76 && f <= 78) shut = static_cast<float>(78 - f + 1) / 3.0f;
    d.tracks[10][i] = d.tracks[11][i] = shut;
    d.tracks[static_cast<size_t>(portraitMotionExprTrack(d, kSampleBrowsUp))][i] = turn > 0.0f ? 0.8f * turn : 0.0f;
    for (int32_t p = 0; p < d.partTracks; ++p) d.tracks[static_cast<size_t>(portraitMotionPartTrack(d, p))][i] = 1.0f;
    d.tracks[static_cast<size_t>(portraitMotionPoseTrack(d, 2))][i] = 1.0f;  // the wrapper's scale
    // Head, eyes and lids come from the motion alone; the face's own expressions stay.
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 0))][i] = 0.0f;
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 1))][i] = 0.0f;
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 2))][i] = 0.0f;
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 3))][i] = 1.0f;
  }
  return d;
}

}  // namespace qvtools
