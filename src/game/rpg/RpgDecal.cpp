/*
 * Builds and draws translucent shapes laid over the world: textures projected onto ground
 * triangles, beam fans, arrows and dashed guide lines. A projector must go through setup first,
 * which clears it, derives its axes and six clip planes and clips the given triangles into its
 * vertex and index arrays; more triangles can be added before rendering, which only reads those
 * arrays. The other shapes keep nothing between calls: their geometry is worked out from the
 * arguments and handed straight to the primitive layer. Arrows, dashes and a completed projector
 * draw put the blend mode back to alpha, while the beam sets no blend mode and takes whatever is
 * current.
 */
#include "game/rpg/RpgDecal.h"

#include <cmath>
#include <cstring>

#include "game/core/GameCore.h"
#include "graphics/prim/Prim.h"
#include "runtime/util/Tween.h"

namespace {

float rdDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero-length vector is left as it is, which avoids a division by zero, so callers can still get
// a zero vector back.
void rdNormalise(float* v) {
  const float len = std::sqrt(rdDot(v, v));
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// The sign flips only the normal; d is stored as given, so callers must pass it already signed to
// match.
void rdSetPlane(float* plane, const float* normal, float sign, float d) {
  plane[0] = normal[0] * sign;
  plane[1] = normal[1] * sign;
  plane[2] = normal[2] * sign;
  plane[3] = d;
}

float rdPlaneDistance(const float* plane, const float* p) { return rdDot(plane, p) + plane[3]; }

void rdVertex(PrimVertex* v, const float* p, float r, float g, float b, float a, float tu, float tv) {
  *v = PrimVertex{p[0], p[1], p[2], 1.0f, r, g, b, a, tu, tv};
}

// Outside the view when the sphere lies wholly beyond the near or far plane or a side of the frustum.
bool rdSphereOutside(const float* centre, float radius) {
  // Without a frustum nothing is culled and the caller draws.
  const GameFrustum* f = gameCoreGetFrustum();
  if (f == nullptr) return false;
  // The tests run in camera space: basis[0] is the eye, and the offset from it is measured along
  // forward, up and left. The view's half-height and half-width grow with the forward distance,
  // and the radius widens each limit.
  const float rel[3] = {centre[0] - f->basis[0].x, centre[1] - f->basis[0].y, centre[2] - f->basis[0].z};
  const float up[3] = {f->basis[1].x, f->basis[1].y, f->basis[1].z};
  const float fwd[3] = {f->basis[2].x, f->basis[2].y, f->basis[2].z};
  const float left[3] = {f->basis[3].x, f->basis[3].y, f->basis[3].z};
  const float dist = rdDot(rel, fwd);
  if (dist < f->nearClip - radius || dist > f->farClip + radius) return true;
  if (std::fabs(rdDot(rel, up)) > f->tanHalf * dist + radius) return true;
  return std::fabs(rdDot(rel, left)) > f->aspectTanHalf * dist + radius;
}

void rdColour(const RpgGuideColour* c, float alpha, float out[4]) {
  // Only the low byte of each channel counts, so 255 gives 1.0 and 51 gives 0.2. Alpha comes from
  // the caller because it changes as a dash fades.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(c->colour[i] & 0xFFu) / 255.0f;
  out[3] = alpha;
}

// A flat quad of half-width w/2 across the direction, from `from` over `length`, in the x-z plane.
void rdFlatQuad(const float* from, const float* dir, float length, float width, const float* rgba) {
  // The direction turned a quarter in x-z and scaled to half the width: direction (0, 0, 1) with
  // width 2 gives (-1, 0, 0). A sloping direction tilts the quad lengthwise, but its cross edges
  // stay level.
  const float side[3] = {-dir[2] * width * 0.5f, 0.0f, dir[0] * width * 0.5f};
  const float to[3] = {from[0] + dir[0] * length, from[1] + dir[1] * length, from[2] + dir[2] * length};
  PrimVertex v[4];
  const float a[3] = {from[0] + side[0], from[1], from[2] + side[2]};
  const float b[3] = {to[0] + side[0], to[1], to[2] + side[2]};
  const float c[3] = {to[0] - side[0], to[1], to[2] - side[2]};
  const float d[3] = {from[0] - side[0], from[1], from[2] - side[2]};
  rdVertex(&v[0], a, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  rdVertex(&v[1], b, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  rdVertex(&v[2], c, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  rdVertex(&v[3], d, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  // The corners run round the outline in order, as a fan needs, and the 2 is the number of
  // triangles, not of vertices.
  primDraw(kPrimTriangleFan, v, 2, nullptr);
}

// The base is centred on the start point and the tip lies `length` further along the direction.
void rdFlatTriangle(const float* from, const float* dir, float length, float width, const float* rgba) {
  const float side[3] = {-dir[2] * width * 0.5f, 0.0f, dir[0] * width * 0.5f};
  const float tip[3] = {from[0] + dir[0] * length, from[1] + dir[1] * length, from[2] + dir[2] * length};
  const float a[3] = {from[0] + side[0], from[1], from[2] + side[2]};
  const float b[3] = {from[0] - side[0], from[1], from[2] - side[2]};
  PrimVertex v[3];
  rdVertex(&v[0], a, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  rdVertex(&v[1], tip, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  rdVertex(&v[2], b, rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
  primDraw(kPrimTriangles, v, 1, nullptr);
}

// Has the piece signature that the dashed line walker calls. The blend mode is set for each piece
// because a line's two colours can carry different ones; the walker restores alpha blending at the
// end.
void rdDashTriangle(const float* from, const float* dir, float length, float width, const RpgGuideColour* c,
                    float alpha) {
  float rgba[4];
  rdColour(c, alpha, rgba);
  primSetBlendMode(c->blend);
  rdFlatTriangle(from, dir, length, width, rgba);
}

void rdDashQuad(const float* from, const float* dir, float length, float width, const RpgGuideColour* c, float alpha) {
  float rgba[4];
  rdColour(c, alpha, rgba);
  primSetBlendMode(c->blend);
  rdFlatQuad(from, dir, length, width, rgba);
}

}  // namespace

void rpgShadowInit(RpgShadowProjector* p) {
  if (p != nullptr) std::memset(p, 0, sizeof *p);
}

// Returns true only if some triangle survives clipping. On false with a valid projector the axes
// and planes are still set, so triangles can be added later. The r vector must not be parallel to
// the direction, or both derived axes come out zero.
bool rpgShadowSetup(RpgShadowProjector* p, float cx, float cy, float cz, float dx, float dy, float dz, float rx,
                    float ry, float rz, float width, float height, float depth, int32_t count,
                    const RpgGroundTriangle* triangles) {
  if (p == nullptr) return false;
  rpgShadowInit(p);
  const float c[3] = {cx, cy, cz};
  const float d[3] = {dx, dy, dz};
  const float r[3] = {rx, ry, rz};
  std::memcpy(p->centre, c, sizeof c);
  // The direction is not normalised here. The depth limits and the lift off the ground scale with
  // its length, so they are in world units only for a unit vector.
  std::memcpy(p->direction, d, sizeof d);
  rpgVectorCross(p->up, d, r);
  rdNormalise(p->up);
  rpgVectorCross(p->right, p->up, d);
  rdNormalise(p->right);
  p->width = width;
  p->height = height;
  // A point is inside when its distance to all six planes is zero or more. With width 4 and a
  // centre at 10 along right, the first plane gets -8 and the second 12, which keeps 8 to 12.
  rdSetPlane(p->planes[0], p->right, 1.0f, width * 0.5f - rdDot(p->right, c));
  rdSetPlane(p->planes[1], p->right, -1.0f, rdDot(p->right, c) + width * 0.5f);
  rdSetPlane(p->planes[2], p->up, 1.0f, height * 0.5f - rdDot(p->up, c));
  rdSetPlane(p->planes[3], p->up, -1.0f, rdDot(p->up, c) + height * 0.5f);
  // Depth is not halved like width and height: the box reaches the full depth both ways from the
  // centre.
  rdSetPlane(p->planes[4], d, 1.0f, depth - rdDot(d, c));
  rdSetPlane(p->planes[5], d, -1.0f, rdDot(d, c) + depth);
  return rpgShadowAddTriangles(p, width, height, count, triangles) > 0;
}

// Appends to what the projector already holds and returns how many triangles left something inside
// the box. Width and height only scale the texture coordinates here, since the clip planes keep
// the size given at setup, so both should match.
int32_t rpgShadowAddTriangles(RpgShadowProjector* p, float width, float height, int32_t count,
                              const RpgGroundTriangle* triangles) {
  if (p == nullptr || triangles == nullptr || count <= 0) return 0;
  int32_t kept = 0;
  for (int32_t t = 0; t < count; ++t) {
    const RpgGroundTriangle& tri = triangles[t];
    float e1[3], e2[3], n[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = tri.p[1][k] - tri.p[0][k];
      e2[k] = tri.p[2][k] - tri.p[0][k];
    }
    rpgVectorCross(n, e1, e2);
    // Winding matters: with direction (0, 1, 0), a triangle is kept when the cross product of its
    // edges has y of zero or more. A degenerate triangle gives zero and passes this test.
    if (rdDot(p->direction, n) < 0.0f) continue;  // faces away from the projection
    float poly[kRpgShadowClipMax][3];
    std::memcpy(poly, tri.p, sizeof tri.p);
    int32_t np = 3;
    // Each plane clips the previous plane's result in place. Cutting a convex polygon with a plane
    // adds at most one corner, so three corners can become nine at most.
    for (int32_t plane = 0; plane < 6 && np > 0; ++plane) np = rpgShadowClipPolygon(p, plane, np, poly);
    if (np < 3) continue;
    // A polygon that does not fit is dropped whole, so no index refers to a missing vertex. The
    // loop goes on because a later, smaller polygon may still fit.
    if (p->vertexCount + np >= kRpgShadowVertexMax || p->indexCount + 3 * (np - 2) >= kRpgShadowIndexMax) continue;
    const int32_t first = p->vertexCount;
    for (int32_t j = 0; j < np; ++j) {
      const float rel[3] = {poly[j][0] - p->centre[0], poly[j][1] - p->centre[1], poly[j][2] - p->centre[2]};
      RpgShadowVertex& v = p->vertices[first + j];
      // Maps the box's cross-section to 0..1, with v running against up. With width and height 4,
      // a point 1 along right and 1 along up gets u 0.75 and v 0.25.
      v.u = rdDot(p->right, rel) / width + 0.5f;
      v.v = 1.0f - (rdDot(p->up, rel) / height + 0.5f);
      // Lifted off the ground against depth fighting.
      v.x = poly[j][0] + p->direction[0] * 0.025f;
      v.y = poly[j][1] + p->direction[1] * 0.025f;
      v.z = poly[j][2] + p->direction[2] * 0.025f;
    }
    // Splits the convex polygon into a fan round its first corner: five corners give (0,1,2),
    // (0,2,3) and (0,3,4), offset by `first`.
    for (int32_t j = 2; j < np; ++j) {
      p->indices[p->indexCount++] = static_cast<uint16_t>(first);
      p->indices[p->indexCount++] = static_cast<uint16_t>(first + j - 1);
      p->indices[p->indexCount++] = static_cast<uint16_t>(first + j);
    }
    p->vertexCount += np;
    ++kept;
  }
  return kept;
}

// Cuts a convex polygon with one plane, writes the result back over `points` and returns the new
// corner count, 0 when nothing is left. The buffer must have room for kRpgShadowClipMax points,
// since the result can be longer than the input. Points exactly on the plane count as inside.
int32_t rpgShadowClipPolygon(const RpgShadowProjector* p, int32_t plane, int32_t count, float (*points)[3]) {
  if (p == nullptr || points == nullptr || plane < 0 || plane > 5 || count <= 0) return 0;
  if (count > kRpgShadowClipMax) count = kRpgShadowClipMax;
  const float* pl = p->planes[plane];
  bool outside[kRpgShadowClipMax];
  int32_t outCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    outside[i] = rdPlaneDistance(pl, points[i]) < 0.0f;
    outCount += outside[i] ? 1 : 0;
  }
  if (outCount == 0) return count;
  if (outCount == count) return 0;
  float result[kRpgShadowClipMax][3];
  int32_t n = 0;
  for (int32_t i = 0; i < count && n < kRpgShadowClipMax; ++i) {
    // Wraps round so that the closing edge from the last corner to the first is clipped too.
    const int32_t j = (i + 1) % count;
    const float* a = points[i];
    const float* b = points[j];
    if (!outside[i]) std::memcpy(result[n++], a, sizeof(float) * 3);
    // The edge crosses the plane, so the crossing point becomes a corner. Testing n again is
    // needed because the copy above may have taken the last slot.
    if (outside[i] != outside[j] && n < kRpgShadowClipMax) {
      const float diff[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      const float denom = rdDot(pl, diff);
      if (denom == 0.0f) continue;
      // The denominator equals a's distance minus b's. With distances 1 and -3, t is 1 / 4, and
      // the new point takes a quarter of b and three quarters of a.
      const float t = rdPlaneDistance(pl, a) / denom;
      for (int k = 0; k < 3; ++k) result[n][k] = b[k] * t + a[k] * (1.0f - t);
      ++n;
    }
  }
  std::memcpy(points, result, sizeof(float) * 3 * static_cast<size_t>(n));
  return n;
}

void rpgShadowRender(const RpgShadowProjector* p, TextureRecord* texture, float alpha, int32_t blend) {
  if (p == nullptr || p->vertexCount <= 0) return;
  // Half the diagonal of the width by height rectangle, so a 3 by 4 projection is culled as a
  // sphere of radius 2.5.
  const float radius = std::sqrt(p->width * p->width + p->height * p->height) * 0.5f;
  if (rdSphereOutside(p->centre, radius)) return;
  primSetBlendMode(blend);
  primSetCullMode(0);
  primSetDepthTest(4, false);
  // Subtractive blending takes the drawn colour away from the ground, so it needs white to darken;
  // the other modes draw black.
  const float shade = blend == kPrimBlendSubtract ? 1.0f : 0.0f;
  for (int32_t i = 0; i + 2 < p->indexCount; i += 3) {
    PrimVertex v[3];
    for (int k = 0; k < 3; ++k) {
      const uint16_t idx = p->indices[i + k];
      if (idx >= p->vertexCount) return;
      const RpgShadowVertex& s = p->vertices[idx];
      const float pos[3] = {s.x, s.y, s.z};
      rdVertex(&v[k], pos, shade, shade, shade, alpha, s.u, s.v);
    }
    primDraw(kPrimTriangles, v, 1, texture);
  }
  primFlush();
  primSetBlendMode(kPrimBlendAlpha);
  primSetDepthTest(4, true);
}

// Point i of n + 1 along an arc centred on the heading, in radians. Heading 0 looks along -z. With
// n = 4 and a half angle of 0.5, the points lie at -0.5, -0.25, 0, 0.25 and 0.5 from the heading.
// An n of zero or less is treated as 1 to avoid dividing by zero.
void rpgBeamRimPoint(int32_t n, int32_t i, float cx, float cy, float cz, float heading, float halfAngle, float radius,
                     float out[3]) {
  const float t = heading - halfAngle + static_cast<float>(i) * (2.0f * halfAngle / static_cast<float>(n > 0 ? n : 1));
  out[0] = cx - std::sin(t) * radius;
  out[1] = cy;
  out[2] = cz - std::cos(t) * radius;
}

// Writes a fan of n triangles straight into the primitive batch, with alpha running from the
// centre value to the rim value. Returns false without writing when n is outside 1 to 1000 or the
// reservation fails.
bool rpgDrawBeam(int32_t n, float cx, float cy, float cz, float heading, float halfAngle, float radius, float red,
                 float green, float blue, float centreAlpha, float rimAlpha) {
  if (n <= 0 || n > 1000) return false;
  void* mem = nullptr;
  uint16_t* idx = nullptr;
  // One centre vertex plus n + 1 rim points, because both ends of the arc need one.
  const int32_t vertexCount = n + 2;
  if (!primReserveUntextured(0, vertexCount, n * 3, &mem, &idx) || mem == nullptr || idx == nullptr) return false;
  // Untextured batch vertex: position (4 floats) and colour (4 halves).
  auto* out = static_cast<uint8_t*>(mem);
  // Vertices are 24 bytes apart: 16 for the position, then 8 for the colour packed to half floats.
  auto put = [&](int32_t k, const float* p, float alpha) {
    const float pos[4] = {p[0], p[1], p[2], 1.0f};
    const float rgba[4] = {red, green, blue, alpha};
    uint16_t halves[4];
    floatToHalf4(rgba, halves);
    std::memcpy(out + k * 24, pos, 16);
    std::memcpy(out + k * 24 + 16, halves, 8);
  };
  const float centre[3] = {cx, cy, cz};
  put(0, centre, centreAlpha);
  for (int32_t i = 0; i <= n; ++i) {
    float p[3];
    rpgBeamRimPoint(n, i, cx, cy, cz, heading, halfAngle, radius, p);
    put(i + 1, p, rimAlpha);
  }
  // The first index slot is read as the number of the first reserved vertex, so this must come
  // before the loop overwrites it. With base 100 and n = 2 the triangles are (100,101,102) and
  // (100,102,103).
  const uint16_t base = idx[0];
  for (int32_t i = 0; i < n; ++i) {
    idx[i * 3 + 0] = base;
    idx[i * 3 + 1] = static_cast<uint16_t>(base + i + 1);
    idx[i * 3 + 2] = static_cast<uint16_t>(base + i + 2);
  }
  return true;
}

void rpgVectorScale(const float* v, float f, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = v[i] * f;
}
// The result is built in locals first, so `out` may be the same array as a or b.
void rpgVectorCross(float* out, const float* a, const float* b) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
void rpgVectorAdd(float* v, const float* other) {
  for (int i = 0; i < 3; ++i) v[i] += other[i];
}
// Null and negative indices give 0, but there is no upper check: the caller must keep the index
// within the array.
float rpgFloatAt(const float* array, int32_t index) { return array != nullptr && index >= 0 ? array[index] : 0.0f; }

// Computes the shaft's four corners and the head's three. Returns false, leaving `out` untouched,
// when the points coincide or the arrow is no longer than its head.
bool rpgArrowShape(const float* p, const float* q, float width, float headLength, float shaftRatio,
                   RpgArrowShape* out) {
  if (p == nullptr || q == nullptr || out == nullptr) return false;
  float u[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
  float len = std::sqrt(rdDot(u, u));
  if (len <= 0.0f) return false;
  rdNormalise(u);
  float from[3] = {p[0], p[1], p[2]};
  float headHalf = headLength;
  if (shaftRatio != 1.0f) {
    // A ratio below 1 makes a slimmer arrow inset at both ends. For length 10, width 2, head
    // length 3 and ratio 0.5, the inset is 0.5, the width 1 and the remaining length 9, so the
    // neck lies at 6.5 and the tip at 9.5. The head keeps its length, but its half-width drops
    // from 3 to 1.5.
    const float inset = width * 0.5f * (1.0f - shaftRatio);
    width *= shaftRatio;
    for (int k = 0; k < 3; ++k) from[k] += u[k] * inset;
    len -= inset * 2.0f;
    headHalf = headLength * shaftRatio;
  }
  if (len - headLength <= 0.0f) return false;
  const float shaftLength = len - headLength;
  const float neck[3] = {from[0] + u[0] * shaftLength, from[1] + u[1] * shaftLength, from[2] + u[2] * shaftLength};
  const float tip[3] = {neck[0] + u[0] * headLength, neck[1] + u[1] * headLength, neck[2] + u[2] * headLength};
  // Across the direction in the x-z plane.
  const float side[3] = {-u[2], 0.0f, u[0]};
  const float w = width * 0.5f;
  for (int k = 0; k < 3; ++k) {
    out->shaft[0][k] = from[k] + side[k] * w;
    out->shaft[1][k] = neck[k] + side[k] * w;
    out->shaft[2][k] = neck[k] - side[k] * w;
    out->shaft[3][k] = from[k] - side[k] * w;
    out->head[0][k] = neck[k] + side[k] * headHalf;
    out->head[1][k] = tip[k];
    out->head[2][k] = neck[k] - side[k] * headHalf;
  }
  return true;
}

// Null end points draw nothing, since the shape step rejects them, yet the blend mode still ends
// as alpha. A null colour returns before any state is touched.
void rpgDrawArrow(const float* p, const float* q, const float* rgba, float width, float headLength, float shaftRatio,
                  int32_t blend) {
  RpgArrowShape shape;
  if (rgba == nullptr) return;
  primSetBlendMode(blend);
  if (rpgArrowShape(p, q, width, headLength, shaftRatio, &shape)) {
    PrimVertex v[4];
    for (int i = 0; i < 4; ++i) rdVertex(&v[i], shape.shaft[i], rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
    primDraw(kPrimTriangleFan, v, 2, nullptr);
    for (int i = 0; i < 3; ++i) rdVertex(&v[i], shape.head[i], rgba[0], rgba[1], rgba[2], rgba[3], 0, 0);
    primDraw(kPrimTriangles, v, 1, nullptr);
  }
  primSetBlendMode(kPrimBlendAlpha);
}

// The full-size arrow goes first and the inset one over it, leaving the outer colour as a border.
// A short arrow may show only the outer one: with length 3.5, width 2, head length 3 and ratio
// 0.5, the inset leaves 2.5, too short for the head.
void rpgDrawArrowPair(const float* p, const float* q, const float* rgbaOuter, const float* rgbaInner, float width,
                      float headLength, float shaftRatio, int32_t blend) {
  rpgDrawArrow(p, q, rgbaOuter, width, headLength, 1.0f, blend);
  rpgDrawArrow(p, q, rgbaInner, width, headLength, shaftRatio, blend);
}

// Rounds down, so distances 1 to 6 at spacing 2 give 2 dashes. A result of 10000 or more, or one
// that is not a number, gives 0 rather than a clamped count.
int32_t rpgDashCount(const RpgGuideLine* line, float spacing) {
  if (line == nullptr || spacing <= 0.0f) return 0;
  const float n = (line->endDistance - line->startDistance) / spacing;
  return n > 0.0f && n < 10000.0f ? static_cast<int32_t>(n) : 0;
}

void rpgDrawDashedLine(RpgDashPieceFn piece, float pieceLength, const RpgGuideLine* line, int32_t count, float time) {
  if (piece == nullptr || line == nullptr || count <= 0) return;
  float dir[3] = {line->direction[0], line->direction[1], line->direction[2]};
  rdNormalise(dir);
  // The pieces are spread evenly over the whole span whatever spacing gave the count, and the last
  // one starts a step before the end distance.
  const float step = (line->endDistance - line->startDistance) / static_cast<float>(count);
  const float fc = static_cast<float>(count);
  for (int32_t i = 0; i < count; ++i) {
    const float along = line->startDistance + step * static_cast<float>(i);
    const float from[3] = {line->start[0] + dir[0] * along, line->start[1] + dir[1] * along,
                           line->start[2] + dir[2] * along};
    // Works out as 2 * time - i / count, so the dashes fade in one after another from the start.
    // With four dashes, the third begins at time 0.25 and is full at 0.75; all are full by time 1.
    const float rate = time / fc / (1.0f / (2.0f * fc)) - static_cast<float>(i) / fc;
    const float t = rate < 0.0f ? 0.0f : (rate > 1.0f ? 1.0f : rate);
    const float alpha = tweenInterpolate(static_cast<uint32_t>(line->first.fadeCurve), 0.0f, 1.0f, t, 0.0f);
    // The piece length scales the width as well, so width 2 at scale 1 with pieces of 0.125 gives
    // 0.25.
    const float w = line->width * line->scale * pieceLength;
    piece(from, dir, pieceLength, w, &line->first, alpha);
    // The second colour is drawn over the first at the same place and size, with its own fade
    // curve.
    if (line->hasSecond) {
      const float alpha2 = tweenInterpolate(static_cast<uint32_t>(line->second.fadeCurve), 0.0f, 1.0f, t, 0.0f);
      piece(from, dir, pieceLength, w, &line->second, alpha2);
    }
  }
  primSetBlendMode(kPrimBlendAlpha);
}

// Each dash is 0.125 long and points towards the line's end distance.
void rpgDrawDashTriangles(const RpgGuideLine* line, int32_t count, float time) {
  rpgDrawDashedLine(rdDashTriangle, 0.125f, line, count, time);
}

void rpgDrawDashQuads(const RpgGuideLine* line, int32_t count, float time) {
  rpgDrawDashedLine(rdDashQuad, 0.125f, line, count, time);
}
