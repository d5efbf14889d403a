// Points that move with the base layer: the eye meshes hang off contours in face space and follow the
// base layer's deformation and depth.

#include "portrait/face/MpFace.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpRender.h"

// Carries face-space points along with the base layer's mesh. Each point's cell is found in the
// rest grid, the shifts of its four corners from rest to current position are blended and added to
// x and y, and z becomes the blended depth. Points must therefore arrive in rest coordinates. If
// the current positions are absent or do not match the grid's vertex count, nothing is changed.
// sampleLayerDepth uses the same cell and weights for depth alone, on any layer, and gives 0 in
// those cases.
void followDeformation(MpFace* face, float* points, int32_t n) {
  if (face == nullptr || points == nullptr || face->grid == nullptr) return;
  const MpGrid& g = face->grid[0];
  int32_t count = 0;
  const float* current = currentPositions(face, 0, &count);
  if (current == nullptr || count != g.vertexNum) return;
  const int32_t stride = g.cols + 1;
  int32_t c = -1, r = -1;
  int32_t corner[4] = {};
  for (int32_t i = 0; i < n; ++i) {
    float* p = &points[3 * i];
    const int32_t nc = columnOf(&g, p[0]), nr = rowOf(&g, p[1]);
    // Neighbouring contour points often share a cell, so the corner indices are recomputed only on
    // a change; the -1 start forces the first one.
    if (nc != c || nr != r) {
      c = nc;
      r = nr;
      corner[0] = r * stride + c;
      corner[1] = r * stride + c + 1;
      corner[2] = (r + 1) * stride + c;
      corner[3] = (r + 1) * stride + c + 1;
    }
    const float x0 = g.pos[2 * c], x1 = g.pos[2 * (c + 1)];
    const float yTop = g.pos[2 * r * stride + 1], yBottom = g.pos[2 * (r + 1) * stride + 1];
    // A cell of zero width gives 0 instead of dividing by zero. The point itself is not limited,
    // so one outside the grid extrapolates from the edge cell.
    const float gx = x1 != x0 ? (p[0] - x0) / (x1 - x0) : 0.0f;
    const float gy = yTop != yBottom ? (p[1] - yBottom) / (yTop - yBottom) : 0.0f;
    // Rows run downwards, so gy is 1 at the top edge. With gx 0.25 and gy 0.5 the weights are
    // 0.375, 0.125, 0.375 and 0.125, which add up to 1.
    const float w[4] = {(1 - gx) * gy, gx * gy, (1 - gx) * (1 - gy), gx * (1 - gy)};
    float dx = 0.0f, dy = 0.0f, z = 0.0f;
    for (int32_t k = 0; k < 4; ++k) {
      const int32_t v = corner[k];
      dx += w[k] * (current[3 * v] - g.pos[2 * v]);
      dy += w[k] * (current[3 * v + 1] - g.pos[2 * v + 1]);
      z += w[k] * current[3 * v + 2];
    }
    p[0] += dx;
    p[1] += dy;
    p[2] = z;
  }
}

float sampleLayerDepth(const MpFace* face, int32_t key, float x, float y) {
  int32_t count = 0;
  const float* current = currentPositions(face, key, &count);
  if (current == nullptr || face->grid == nullptr) return 0.0f;
  const MpGrid& g = face->grid[layerGridOf(face, key)];
  if (count != g.vertexNum) return 0.0f;
  const int32_t c = columnOf(&g, x), r = rowOf(&g, y), stride = g.cols + 1;
  const float x0 = g.pos[2 * c], x1 = g.pos[2 * (c + 1)];
  const float yTop = g.pos[2 * r * stride + 1], yBottom = g.pos[2 * (r + 1) * stride + 1];
  const float gx = x1 != x0 ? (x - x0) / (x1 - x0) : 0.0f;
  const float gy = yTop != yBottom ? (y - yBottom) / (yTop - yBottom) : 0.0f;
  const int32_t v[4] = {r * stride + c, r * stride + c + 1, (r + 1) * stride + c, (r + 1) * stride + c + 1};
  const float w[4] = {(1 - gx) * gy, gx * gy, (1 - gx) * (1 - gy), gx * (1 - gy)};
  float z = 0.0f;
  for (int32_t k = 0; k < 4; ++k) z += w[k] * current[3 * v[k] + 2];
  return z;
}

float sampleBaseDepth(const MpFace* face, float x, float y) { return sampleLayerDepth(face, 0, x, y); }
