// The eyes drawn every frame: lids closing over the eyeball, lid lines, anime lash strips and lid
// shades, and the eyeball quads following the gaze.

#include <cmath>

#include "portrait/core/MpUtil.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpEyeContour.h"
#include "portrait/render/MpRender.h"

namespace mp_eye_draw {

// The lid functions share one path: they fetch the eye's contour, check that the mesh was built
// for that many points, lay its rows between the upper and lower points according to closure, and
// pass them to placePoints, which bends them with the base layer and uploads them. Texture, colour
// scale and draw slot are then set before the draw. The eyeball functions instead position their
// quads with the matrix stack, sending each change to the host before the quads that depend on it
// and restoring the matrix at the end.
constexpr float kDegrees = 3.1415927f / 180.0f;

// Fade is a floor that blink closes the rest of the way from: fade 0 gives blink itself, fade 1
// gives 1 whatever the blink, and 0.5 with blink 0.5 gives 0.75. Inputs in 0..1 keep the result in
// 0..1.
float closure(float blink, float fade) { return fade + (1.0f - fade) * blink; }

void colorScale(MpMeshRecord* mesh, float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  mpHostMeshSetColorScale(mpHost(), mesh, rgba);
}

// Face-space points through the base layer's deformation into draw space, then into the mesh.
void placePoints(MpFace* face, MpMeshRecord* mesh, float* points, int32_t n, float yShift) {
  // The deformation has to come first, because it looks points up in the face-space grid; only
  // then are x and y mapped from 0..1 to -2..2. The depth it writes to z is not scaled, and yShift
  // is in draw units. The caller's array is changed in place.
  followDeformation(face, points, n);
  for (int32_t i = 0; i < n; ++i) {
    points[3 * i] = points[3 * i] * 4.0f - 2.0f;
    points[3 * i + 1] = points[3 * i + 1] * 4.0f - 2.0f + yShift;
  }
  mpHostMeshSetPositions(mpHost(), mesh, points);
}

float drawSpace(float v) { return v * 4.0f - 2.0f; }

// The mesh drawn as eye quad q of a side: quads 0, 2 and 4 are the part kinds that mpSetPart may have
// switched to a variant (4/5, 2/3, 6/7 right/left); quads 1 and 3 are always the face's own.
MpMeshRecord* eyeQuadMesh(const MpFace* face, int32_t side, int32_t q) {
  // The odd quads get -1 and so skip the part lookup; a kind with no current part falls back to
  // the face's own quad.
  const int32_t kind = q == 0 ? 4 + side : q == 2 ? 2 + side : q == 4 ? 6 + side : -1;
  if (kind >= 0 && face->partCur[kind] != nullptr) return face->partCur[kind];
  return face->eyeQuad[side][q];
}

}  // namespace mp_eye_draw

using namespace mp_eye_draw;

void drawEyeLid(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                float alpha, int32_t mode, int32_t level, int32_t slot) {
  if (texture == nullptr) return;
  MpEyeContour c;
  if (!mpEyeContour(face, side, 2, c)) return;
  MpMeshRecord* mesh = mode == 0 ? face->eyeCoverMesh[side] : face->eyeLidMesh[side];
  // The loops below write count * rows points, so a mesh made for another contour is skipped
  // rather than given the wrong number of positions.
  if (mesh == nullptr || mesh->vertexCount != c.count * c.rows) return;
  if ((face->mode & 1) != 0 && mode < 2) blinkWeight *= 0.9f;
  // An alpha of exactly 1 means "use the blink weight"; another value replaces that weight instead
  // of multiplying it. With alpha 1, weight 1, mode 1 and the face's mode bit set, the result is
  // 0.9.
  const float a = alpha != 1.0f ? alpha : blinkWeight;
  const float closed = closure(blink, fade);
  // A nonzero level on a fully open eye leaves the mesh with the positions it was last given;
  // level 0 rewrites them even then, which puts back the rest geometry.
  if (level == 0 || closed > 0.0f) {
    MpScratch pts = acquireVertexScratch(face, mesh->vertexCount);
    if (pts.data == nullptr) {
      mpSetError(MP_ERR_MEMORY);
      return;
    }
    // The two edges move towards each other: fully closed, the upper row lies 0.95 and the lower
    // row 0.05 of the way across; half closed, 0.475 and 0.025.
    for (int32_t r = 0; r < c.rows; ++r)
      for (int32_t j = 0; j < c.count; ++j) mpEyeRowPoint(c, r, j, 0.95f * closed, 0.05f * closed, &pts.data[3 * (r * c.count + j)]);
    placePoints(face, mesh, pts.data, mesh->vertexCount, 0.0f);
    releaseScratch(pts);
  }
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, 1, 1, 1, a);
  const bool second = face->singlePass == 0 && mode == 3;
  // The face's drawBlend is kept in step with the host's blend mode, so both are set here and both
  // put back after the draw.
  if (second) {
    mpHostSetBlendMode(mpHost(), 3, 0);
    face->drawBlend = 3;
  }
  recordDrawSlot(face, slot, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
  if (second) {
    mpHostSetBlendMode(mpHost(), 0, 0);
    face->drawBlend = 0;
  }
}

void drawLidShade(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                  float alpha) {
  if (texture == nullptr) return;
  MpEyeContour c;
  if (!mpEyeContour(face, side, 2, c)) return;
  MpMeshRecord* mesh = face->lidShadeMesh[side];
  if (mesh == nullptr || mesh->vertexCount != 5 * c.count) return;
  const float C = 0.1f * 0.95f * closure(blink, fade);
  const float A = c.farExt, B = c.nearExt;
  MpScratch pts = acquireVertexScratch(face, mesh->vertexCount);
  if (pts.data == nullptr) return;
  for (int32_t i = 0; i < 5; ++i) {
    const float S = static_cast<float>(i) / 6.0f;
    // The fraction is negative above the upper lid. The rows run from C - A towards 2C - B but
    // stop at 4/6 of that span. With the eye closed (C = 0.095), A = 0.3 and B = 0.1, the first
    // row is at -0.205 and the last at about -0.008.
    const float f = (C - A) + (A + (C - B)) * S;
    for (int32_t j = 0; j < c.count; ++j) {
      float* p = &pts.data[3 * (i * c.count + j)];
      p[0] = c.upper[j][0] + (c.lower[j][0] - c.upper[j][0]) * f;
      p[1] = c.upper[j][1] + (c.lower[j][1] - c.upper[j][1]) * f;
    }
  }
  placePoints(face, mesh, pts.data, mesh->vertexCount, 0.0f);
  releaseScratch(pts);
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, 1, 1, 1, alpha * 0.9f * blinkWeight);
  recordDrawSlot(face, side == 0 ? 24 : 25, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawLidLine(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                 float alpha) {
  if (texture == nullptr) return;
  MpEyeContour c;
  if (!mpEyeContour(face, side, 4, c)) return;
  MpMeshRecord* mesh = face->lidLineStrip[side];
  if (mesh == nullptr || mesh->vertexCount != 2 * c.count) return;
  const float g = 0.95f * closure(blink, fade);
  // The eye height is taken once, at the middle column, so the offsets below are equal in every
  // column.
  const float H = c.lower[c.count / 2][1] - c.upper[c.count / 2][1];
  MpScratch pts = acquireVertexScratch(face, mesh->vertexCount);
  if (pts.data == nullptr) return;
  for (int32_t j = 0; j < c.count; ++j) {
    const float* U = c.upper[j];
    const float* L = c.lower[j];
    float* top = &pts.data[3 * j];
    float* bottom = &pts.data[3 * (c.count + j)];
    top[0] = bottom[0] = U[0] + (L[0] - U[0]) * g;
    // The top edge starts 0.2 H below the upper lid and ends on the lower one, while the bottom
    // edge stays 0.4 H below the moving lid. The line therefore thickens from 0.2 H at g = 0 to
    // 0.39 H at g = 0.95.
    top[1] = U[1] + 0.2f * H + g * (L[1] - U[1] - 0.2f * H);
    bottom[1] = U[1] + g * (L[1] - U[1]) + 0.4f * H;
  }
  placePoints(face, mesh, pts.data, mesh->vertexCount, 0.01f);
  releaseScratch(pts);
  mpHostSetTexture(mpHost(), texture);
  // Opacity follows the closing through mpEase and is capped by the 0.8 factor, then scaled by
  // both the blink weight and alpha.
  colorScale(mesh, 1, 1, 1, mpEase(g) * 0.8f * blinkWeight * alpha);
  recordDrawSlot(face, side == 0 ? 22 : 23, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawLashStrip(MpFace* face, int32_t side, MpTexture texture, float blink, float fade, float alpha) {
  if (texture == nullptr) return;
  MpEyeContour c;
  if (!mpEyeContour(face, side, 3, c)) return;
  MpMeshRecord* mesh = face->lashStrip[side];
  if (mesh == nullptr || mesh->vertexCount != 2 * c.count) return;
  const float g = 0.95f * closure(blink, fade);
  const float H = 0.6f * (c.lower[c.count / 2][1] - c.upper[c.count / 2][1]);
  MpScratch pts = acquireVertexScratch(face, mesh->vertexCount);
  if (pts.data == nullptr) return;
  for (int32_t j = 0; j < c.count; ++j) {
    float* top = &pts.data[3 * j];
    float* bottom = &pts.data[3 * (c.count + j)];
    // Both edges start on the moving lid line; the bottom one is then pushed on by H, so the strip
    // keeps its height while the eye closes.
    for (int32_t a = 0; a < 2; ++a) top[a] = bottom[a] = c.upper[j][a] + (c.lower[j][a] - c.upper[j][a]) * g;
    bottom[1] += H;
  }
  placePoints(face, mesh, pts.data, mesh->vertexCount, 0.0f);
  releaseScratch(pts);
  mpHostSetTexture(mpHost(), texture);
  recordDrawSlot(face, side == 0 ? 19 : 20, 1);
  colorScale(mesh, 1, 1, 1, alpha);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawEyeballPhoto(MpFace* face, int32_t side, const float gaze[3], float alpha, int32_t slotBase) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  const int32_t white = side == 0 ? 8 : 9, iris = side == 0 ? 6 : 7, highlight = side == 0 ? 10 : 11;
  const float* f = face->chara.segment[kMpSegFeature].v;
  const float ex = drawSpace(f[side == 0 ? 2 : 0]), ey = drawSpace(f[side == 0 ? 3 : 1]);
  // Right-eye slots start at slotBase + 1 and left-eye slots at slotBase + 6. The three quads take
  // every other slot: with slotBase 0, the left eye uses 6, 8 and 10.
  const int32_t slot0 = slotBase + (side == 0 ? 1 : 6);
  auto draw = [&](int32_t quad, int32_t slot, int32_t id) {
    MpMeshRecord* mesh = eyeQuadMesh(face, side, quad);
    recordDrawSlot(face, slot, 1);
    colorScale(mesh, 1, 1, 1, alpha);
    mpHostSetTexture(mpHost(), elementTexture(face, id));
    if (mesh != nullptr) mpHostDrawMeshDepth(mpHost(), mesh);
  };
  mpMatrixSave();
  mpMatrixPreRotate(0, 0, 0, 0, 0, 0, ex, ey, 0);
  mpMatrixToHost();
  draw(0, slot0, white);
  // This offset is added to the eye centre already in the matrix, so the iris moves with the gaze
  // while the white drawn before it stays put.
  mpMatrixPreRotate(0, 0, 0, 0, 0, 0, gaze[0], gaze[1], gaze[2]);
  mpMatrixToHost();
  draw(2, slot0 + 2, iris);
  // Going back drops the gaze, so the highlight is placed on the eye centre alone.
  mpMatrixRestore();
  mpMatrixPreRotate(0, 0, 0, 0, 0, 0, ex, ey, 0);
  mpMatrixToHost();
  draw(4, slot0 + 4, highlight);
  mpMatrixRestore();
  mpMatrixToHost();
}

void drawEyeballAnime(MpFace* face, int32_t side, const float gaze[3], const float headRotation[3], float alpha) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  const MpChara& ch = face->chara;
  const float* centre = side == 0 ? ch.rEyeCenter : ch.lEyeCenter;
  const float size = side == 0 ? ch.rEyeSize : ch.lEyeSize;
  const MpSegment& outline = ch.segment[side == 0 ? CHARA_EYE_RIGHT : CHARA_EYE_LEFT];
  // The negated test also refuses a size that is not a number. Four outline points are the minimum
  // because p[6], the x of the fourth, is read below.
  if (!(size > 0.0f) || outline.num < 4 || outline.num > kMpSegmentPoints) {
    mpRefuseData("render: the %s eye has size %g and %d outline points", side == 0 ? "right" : "left",
                 static_cast<double>(size), outline.num);
    return;
  }
  const MpSegment& fine = ch.segment[side == 0 ? kMpSegRightEyeFine : kMpSegLeftEyeFine];
  // A shade of 127.5 gives h = 0.01, which scales the white by 1.05, 1.00 and 0.95.
  const float h = (side == 0 ? ch.rEyeShade : ch.lEyeShade) / 12750.0f;
  const float s = 8.0f * size, R = 10.0f * size;
  const float pupil = s * fine.v[kMpFinePupilScale];
  float r = fine.v[kMpFineEyeColor], g = fine.v[kMpFineEyeColor + 1], b = fine.v[kMpFineEyeColor + 2];
  // All zeros count as "no colour given" and become a dark brown, so exact black cannot be asked
  // for.
  if (r == 0.0f && g == 0.0f && b == 0.0f) {
    r = 0.31372f;
    g = 0.15686f;
    b = 0.03921f;
  }
  const float ox = drawSpace(centre[0]) + gaze[0], oy = drawSpace(centre[1]) + gaze[1];
  const int32_t base = side == 0 ? 1 : 6;
  auto draw = [&](int32_t quad, int32_t id, float cr, float cg, float cb, float ca, float x0, float x1, float y0,
                  float y1) {
    MpMeshRecord* mesh = eyeQuadMesh(face, side, quad);
    colorScale(mesh, cr, cg, cb, ca);
    mpHostSetTexture(mpHost(), elementTexture(face, id));
    recordDrawSlot(face, base + quad, 1);
    if (mesh != nullptr) drawQuad(mesh, x0, x1, y0, y1, 0.0f);
  };
  mpMatrixSave();
  mpMatrixPreRotate(0, 0, 0, 0, 0, 0, ox, oy, gaze[2]);
  mpMatrixToHost();
  // The white spans the eye's corners whatever the gaze.
  const float* p = outline.v;
  const float left = side == 0 ? drawSpace(p[0] - 0.01f) : drawSpace(p[6] - 0.01f);
  const float right = side == 0 ? drawSpace(p[6] + 0.01f) : drawSpace(p[0] + 0.01f);
  // Subtracting ox cancels the matrix's horizontal offset: a corner at -0.8 stays there whether ox
  // is -0.5 or, after a gaze of 0.1, -0.4. The height R is not compensated and moves with the
  // gaze.
  draw(0, 16, 105 * h, 100 * h, 95 * h, alpha, left - ox, right - ox, R, -R);
  draw(1, 17, 0.5f * r, 0.5f * g, 0.5f * b, 1.0f, -s, s, s, -s);
  draw(2, 18, fine.v[kMpFineIrisColor], fine.v[kMpFineIrisColor + 1], fine.v[kMpFineIrisColor + 2], 1.0f, -s, s, s, -s);
  // Drawn after the iris so that it lies over it; it shares texture 17 with quad 1 but is darker
  // and sized by the pupil scale.
  draw(3, 17, 0.3f * r, 0.3f * g, 0.3f * b, 1.0f, -pupil, pupil, pupil, -pupil);
  // The highlight follows only a tenth of the gaze plus a small head term: 30 degrees and a gaze
  // of 0.2 give 0.005 + 0.02 = 0.025.
  const float hx = 0.01f * (headRotation[1] != 0.0f ? std::sin(headRotation[1] * kDegrees) : 0.0f) + 0.1f * gaze[0];
  const float hy = -0.01f * (headRotation[0] != 0.0f ? std::sin(headRotation[0] * kDegrees) : 0.0f) + 0.1f * gaze[1];
  mpMatrixRestore();
  mpMatrixPreRotate(0, 0, 0, 0, 0, -headRotation[2], drawSpace(centre[0]) + hx, drawSpace(centre[1]) + hy, gaze[2]);
  mpMatrixToHost();
  draw(4, 19, 1, 1, 1, 200 * h, -0.5f, 0.5f, 0.5f, -0.5f);
  mpMatrixRestore();
  mpMatrixToHost();
}
