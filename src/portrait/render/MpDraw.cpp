// Face drawing: eased expression weights, the deformation by the precomputed displacements and the
// eye-look effects, the head matrix, and the passes (mouth interior, eyeballs, mouth line, base layer,
// eyelids, mouth region, front layer and eye covers, lid lines, eye areas, part layers) interleaved
// with the face's parts, each draw logged under its slot.

#include <cmath>
#include <cstring>

#include "portrait/core/MpUtil.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpOverlay.h"
#include "portrait/render/MpRender.h"

namespace mp_draw {

// Bit numbers in the face's hiddenMask, as setPassHidden takes them.
constexpr int32_t kPassMouthInterior = 0, kPassEyeballs = 1, kPassMouthLine = 2, kPassBase = 3, kPassLids = 4,
                  kPassMouthRegion = 5, kPassFront = 6, kPassLidLines = 7, kPassEyeAreas = 8, kPassGlasses = 9,
                  kPassParts = 10;

struct EyeLook {
  // Centre of the eye, the shift its gaze gives the skin around it, and the lengths by which the
  // falloff divides distances.
  float cx, cy, dx, dy, fx, fy;
};

// Per-draw state of one mpDrawFace call.
struct Frame {
  MpFace* face;
  int32_t width, height;
  // The initial values serve a face without parts. With parts, baseAlpha and baseMeshAlpha come
  // from the base part, coverAlpha from the front part or the part the eye covers follow, and
  // coverMax keeps the largest weight of the latter.
  float baseAlpha = 1.0f;
  float baseMeshAlpha = 1.0f;
  float coverAlpha = 1.0f;
  float coverMax = 0.0f;
  bool lateLidLines = true;
};

bool anime(const MpFace* face) { return (face->mode & 1) != 0; }
// The face stores the opposite flag: singlePass 0 means that several layers are drawn a second
// time with other scissor and blend modes.
bool multiPass(const MpFace* face) { return face->singlePass == 0; }
bool hidden(const MpFace* face, int32_t pass) { return ((face->hiddenMask >> pass) & 1u) != 0; }

// This and the next two helpers set a host state and mirror it in the face, from where
// recordDrawSlot copies it into the log. Setting the host directly would make the log wrong.
void maskHook(MpFace* face, int32_t mode) {
  mpHostMaskHook(mpHost(), mode);
  face->drawMaskMode = mode;
}

// The logged offset is passed apart from the one the host gets because the two can differ: the
// eyelid pass sends 0.04 and logs 0.1.
void depthHook(MpFace* face, int32_t parameter, float offset, float logged) {
  mpHostDepthHook(mpHost(), parameter, offset);
  face->drawDepthOffset = logged;
  face->drawParam = parameter;
}

// With `whole` the given mode covers the full width and height from the origin. Otherwise the mode
// argument is ignored and the face's own viewport returns with mode -1, which is how each extra
// round must end.
void scissor(MpFace* face, int32_t mode, bool whole, int32_t width, int32_t height) {
  if (whole) {
    mpHostSetScissor(mpHost(), mode, 0, 0, width, height);
    face->drawScissor = mode;
    const int32_t v[4] = {0, 0, width, height};
    std::memcpy(face->drawViewport, v, sizeof v);
  } else {
    const int32_t* v = face->viewport;
    mpHostSetScissor(mpHost(), -1, v[0], v[1], v[2], v[3]);
    face->drawScissor = -1;
    std::memcpy(face->drawViewport, face->viewport, sizeof face->viewport);
  }
}

// The distance is scaled by 10, so the effect ends at a tenth of fx and fy: for an eye of size
// 0.02 these are 0.52 and the reach is 0.052. Inside, a circular and an eased profile are averaged
// and scaled by 0.4. The early return keeps the root's argument positive.
float eyeLookFalloff(const EyeLook& e, float x, float y) {
  const float gx = (x - e.cx) / e.fx, gy = (y - e.cy) / e.fy;
  const float l = 10.0f * std::sqrt(gx * gx + gy * gy);
  if (l >= 1.0f) return 0.0f;
  return 0.4f * (0.5f * std::sqrt(1.0f - l * l) + 0.5f * mpEase(1.0f - l));
}

bool buildEyeLook(const MpFace* face, EyeLook look[2]) {
  for (int32_t side = 0; side < 2; ++side) {
    const MpSegment& s = face->chara.segment[side == 0 ? CHARA_EYE_RIGHT : CHARA_EYE_LEFT];
    const float size = side == 0 ? face->chara.rEyeSize : face->chara.lEyeSize;
    const float* gaze = side == 0 ? face->out.eyeR : face->out.eyeL;
    // Written as a negation so that a NaN is refused too; the size becomes a divisor in
    // eyeLookFalloff.
    if (!(size > 0.0f)) {
      mpRefuseData("render: the %s eye has size %g", side == 0 ? "right" : "left", static_cast<double>(size));
      return false;
    }
    const float* p = s.v;
    look[side] = {(p[0] + p[6]) / 2.0f, (p[3] + p[5] + p[9] + p[11]) / 4.0f, gaze[0] * 0.3f, gaze[1] * 0.3f,
                  size * 26.0f, size * 26.0f};
  }
  return true;
}

// The active expressions, highest first.
int32_t activeList(const MpFace* face, int32_t* out) {
  // Works on the eased weights in exprWork, so interpolateWeights must have filled them. Weights
  // below 0.01 are dropped to spare the vertex loop; `out` needs room for numExpr entries.
  int32_t n = 0;
  for (int32_t j = face->numExpr - 1; j >= 0; --j)
    if (face->exprWork[j] >= 0.01f) out[n++] = j;
  return n;
}

// Each listed vertex is built from its base position, not its last one, so nothing accumulates
// from frame to frame. Just x and y are written; the third component stays. A layer without a
// displacement table still gets the eye look.
void moveLayer(MpFace* face, int32_t key, const int32_t* active, int32_t activeNum, const EyeLook* look) {
  int32_t count = 0, listNum = 0, tableIndex = 0;
  float* current = currentPositions(face, key, &count);
  const float* base = basePositions(face, key, &count);
  const uint16_t* list = deformList(face, key, &listNum);
  const float* table = displacementTable(face, key, &tableIndex);
  if (current == nullptr || base == nullptr || list == nullptr) return;
  // The table may cover fewer vertices than the layer; those beyond it move with the eye look
  // alone.
  const int32_t tableVertices = table != nullptr ? face->exprDispVertices[tableIndex] : 0;
  const int32_t n = face->numExpr;
  for (int32_t i = 0; i < listNum; ++i) {
    const int32_t v = list[i];
    if (v >= count) continue;
    float x = base[2 * v], y = base[2 * v + 1];
    if (v < tableVertices) {
      // The table holds an x, y pair for each expression, vertex by vertex: with 40 expressions,
      // the pair of vertex 3 and expression 5 starts at 3 * 40 * 2 + 2 * 5 = 250.
      const float* d = table + static_cast<size_t>(v) * n * 2;
      // The list is highest first, so walking it from the end adds the expressions in ascending
      // order.
      for (int32_t k = activeNum - 1; k >= 0; --k) {
        const int32_t j = active[k];
        x += face->exprWork[j] * d[2 * j];
        y += face->exprWork[j] * d[2 * j + 1];
      }
    }
    if (look != nullptr) {
      for (int32_t e = 0; e < 2; ++e) {
        // The falloff is measured at the base position, so the pull of the gaze on a vertex does
        // not change with the expression.
        const float f = eyeLookFalloff(look[e], base[2 * v], base[2 * v + 1]);
        x += f * look[e].dx;
        y += f * look[e].dy;
      }
    }
    current[3 * v] = x;
    current[3 * v + 1] = y;
  }
}

// p x M (row vectors, translation in the last row).
void transform(const float m[16], const float p[3], float out[3]) {
  for (int32_t a = 0; a < 3; ++a) out[a] = p[0] * m[a] + p[1] * m[4 + a] + p[2] * m[8 + a] + m[12 + a];
}

// Writes every vertex of the key's layer into its mesh in camera space, blending the head matrix by
// the vertex's rotation weight x turn. False when the layer cannot be drawn.
bool placeLayer(MpFace* face, int32_t key, MpMeshRecord* mesh, const float m[16], float zOffset, float turn) {
  int32_t count = 0;
  const float* current = currentPositions(face, key, &count);
  const float* depth = depthArray(face, key);
  const float* rotation = rotationWeights(face, key);
  // The mesh must have as many vertices as the layer, since the loop below writes one position
  // into the mesh for each of them.
  if (current == nullptr || mesh == nullptr || count != mesh->vertexCount) return false;
  int32_t stride = 12;
  uint8_t* target = mpHostGetVertexBuffer(mpHost(), mesh, &stride);
  MpScratch scratch{nullptr, false};
  // When the host gives no buffer to write into, the positions are collected in a packed scratch
  // array and handed over after the loop.
  if (target == nullptr) {
    scratch = acquireVertexScratch(face, count);
    if (scratch.data == nullptr) return false;
    target = reinterpret_cast<uint8_t*>(scratch.data);
    stride = 12;
  }
  // Every vertex, not only those expressions move: the head matrix changes them all.
  for (int32_t v = 0; v < count; ++v) {
    // Positions run from 0 to 1 over the face image and become -2..2: 0.25 gives -1 and 0.5 gives
    // 0. Without a depth array the current third component is used.
    const float p[3] = {current[3 * v] * 4.0f - 2.0f, current[3 * v + 1] * 4.0f - 2.0f,
                        depth != nullptr ? depth[v] : current[3 * v + 2]};
    const float u = (rotation != nullptr ? rotation[v] : 1.0f) * turn;
    float out[3];
    if (u != 0.0f) {
      float q[3];
      transform(m, p, q);
      out[0] = u * q[0] + (1 - u) * p[0];
      out[1] = u * q[1] + (1 - u) * p[1];
      // The matrix result is already in camera space; the unrotated point must have the camera
      // distance subtracted before the two are blended. With u = 0.5 a vertex lands half way
      // between them.
      out[2] = zOffset + u * q[2] + (1 - u) * (p[2] - kMpCameraDistance);
    } else {
      out[0] = p[0];
      out[1] = p[1];
      out[2] = zOffset + p[2] - kMpCameraDistance;
    }
    // Writes 12 bytes for each vertex and steps by the host's stride, leaving other data of an
    // interleaved buffer alone.
    std::memcpy(target + static_cast<size_t>(v) * static_cast<size_t>(stride), out, 12);
  }
  // Only the scratch path needs the upload, and the array goes back once the host has taken the
  // positions.
  if (scratch.data != nullptr) {
    mpHostMeshSetPositions(mpHost(), mesh, scratch.data);
    releaseScratch(scratch);
  }
  return true;
}

void colorScale(MpMeshRecord* mesh, float alpha) {
  const float rgba[4] = {1, 1, 1, alpha};
  mpHostMeshSetColorScale(mpHost(), mesh, rgba);
}

MpMeshRecord* layerMeshOf(const MpFace* face, int32_t key) {
  return key >= 0 && key < face->layerTableNum ? face->layerMesh[key] : nullptr;
}

// The head matrix is applied to the vertices by placeLayer, so the matrix handed to the host
// afterwards carries just the movement of a part that follows expressions. Save and restore must
// stay paired on each way out.
void drawLayerMesh(Frame& f, int32_t key, MpTexture texture, float zOffset, float turn, float alpha, int32_t slot) {
  MpFace* face = f.face;
  int32_t listNum = 0;
  MpMeshRecord* mesh = layerMeshOf(face, key);
  if (texture == nullptr || deformList(face, key, &listNum) == nullptr || listNum == 0 || mesh == nullptr) return;
  mpMatrixSave();
  float m[16];
  mpMatrixGet(m);
  if (!placeLayer(face, key, mesh, m, zOffset, turn)) {
    mpMatrixRestore();
    return;
  }
  float pivot[3] = {}, rot[3] = {}, shift[2] = {};
  // Parts above key 2 can follow expressions. Rotations and shifts of all the matching effects add
  // up by weight, while the anchor is that of the last match. A stored shift of 0.5 means none:
  // weight 0.5 with shiftX 0.75 moves by 0.5 * (3 - 2) = 0.5.
  if (key > 2 && face->partFollowOn != 0 && face->exprEffect != nullptr) {
    bool matched = false;
    float anchor[3] = {};
    for (int32_t j = 0; j < face->numExpr; ++j) {
      const float w = face->out.weights[j];
      if (!(w > 0.0f)) continue;
      for (int32_t e = 0; e < kMpEffectsPerExpr; ++e) {
        const MpExprEffect& fx = face->exprEffect[j * kMpEffectsPerExpr + e];
        if (fx.targetKey != key) continue;
        matched = true;
        anchor[0] = 4.0f * fx.anchorX - 2.0f;
        anchor[1] = 4.0f * fx.anchorY - 2.0f;
        anchor[2] = sampleLayerDepth(face, key, fx.anchorX, fx.anchorY);
        rot[0] += w * fx.rotX;
        rot[1] += w * fx.rotY;
        rot[2] += w * fx.rotZ;
        shift[0] += w * (4.0f * fx.shiftX - 2.0f);
        shift[1] += w * (4.0f * fx.shiftY - 2.0f);
      }
    }
    if (matched) {
      // The anchor takes the same path into camera space as the vertices did, with the part's turn
      // as its whole rotation weight, so that the pivot stays on the moved part.
      float q[3];
      transform(m, anchor, q);
      pivot[0] = turn * q[0] + (1 - turn) * anchor[0];
      pivot[1] = turn * q[1] + (1 - turn) * anchor[1];
      pivot[2] = turn * q[2] + (1 - turn) * (anchor[2] - kMpCameraDistance) + zOffset;
    } else {
      rot[0] = rot[1] = rot[2] = shift[0] = shift[1] = 0.0f;
    }
  }
  mpMatrixSetPivotRotation(pivot[0], pivot[1], pivot[2], rot[0], rot[1], rot[2], shift[0], shift[1], kMpCameraDistance);
  mpMatrixToHost();
  recordDrawSlot(face, slot, 1);
  mpHostSetTexture(mpHost(), texture);
  mpHostVertexHook(mpHost());
  colorScale(mesh, alpha);
  mpHostDrawMesh(mpHost(), mesh);
  // The base layer is drawn a second time over the whole target in blend mode 1. The mesh still
  // holds the placed positions, so no new placement is needed; scissor and blend must go back to
  // normal for the draws that follow.
  if (multiPass(face) && key == 0) {
    float matrix[16];
    mpMatrixGet(matrix);
    scissor(face, 1, true, f.width, f.height);
    mpHostSetBlendMode(mpHost(), 1, 0);
    face->drawBlend = 1;
    recordDrawSlot(face, 175, 1);
    mpHostDrawMesh(mpHost(), mesh);
    scissor(face, -1, false, f.width, f.height);
    mpHostSetBlendMode(mpHost(), 0, 0);
    face->drawBlend = 0;
  }
  // Restoring changes just the matrix stack; the second call hands the restored matrix to the
  // host.
  mpMatrixRestore();
  mpMatrixToHost();
}

void drawFrontLayer(Frame& f, int32_t key, MpTexture texture, float zOffset, float turn, float alpha, int32_t slot) {
  MpFace* face = f.face;
  MpMeshRecord* mesh = layerMeshOf(face, key);
  int32_t listNum = 0;
  if (texture == nullptr || deformList(face, key, &listNum) == nullptr || listNum == 0 || mesh == nullptr) return;
  // The vertices are placed with the head matrix before it is saved and replaced, so a failure
  // here can return without a restore.
  float m[16];
  mpMatrixGet(m);
  if (!placeLayer(face, key, mesh, m, zOffset, turn)) return;
  mpMatrixSave();
  // No rotation and no shift, since the vertices already carry the head's movement; just the
  // camera distance is left.
  mpMatrixSetPivotRotation(0, 0, 0, 0, 0, 0, 0, 0, kMpCameraDistance);
  mpMatrixToHost();
  recordDrawSlot(face, slot, 1);
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, alpha);
  mpHostDrawMeshDepth(mpHost(), mesh);
  mpMatrixRestore();
  mpMatrixToHost();
}

void drawMarkerQuad(MpFace* face) {
  if (face->markerQuad == nullptr) return;
  mpMatrixSave();
  // The quad has a fixed distance of 7 and no head rotation, so it does not move with the face.
  mpMatrixSetPivotRotation(0, 0, 0, 0, 0, 0, 0, 0, -7.0f);
  mpMatrixToHost();
  colorScale(face->markerQuad, 1.0f);
  mpHostSetBlendMode(mpHost(), 2, 0);
  face->drawBlend = 2;
  recordDrawSlot(face, kMpSlotMarker, 1);
  drawQuad(face->markerQuad, -2.0f, 2.0f, 2.0f, -2.0f, 0.0f);
  mpHostSetBlendMode(mpHost(), 0, 0);
  face->drawBlend = 0;
  mpMatrixRestore();
  mpMatrixToHost();
}

// Covers use the first blink level alone, even where the lids are drawn in four.
void drawCovers(MpFace* face, float alpha, int32_t slotRight, int32_t slotLeft) {
  const FaceOutput& o = face->out;
  drawEyeLid(face, 0, elementTexture(face, 1), o.blinkR[0], o.blinkWR[0], o.fade[0], alpha, 0, 0, slotRight);
  drawEyeLid(face, 1, elementTexture(face, 1), o.blinkL[0], o.blinkWL[0], o.fade[1], alpha, 0, 0, slotLeft);
}

void passEyeballs(Frame& f, float alpha) {
  MpFace* face = f.face;
  FaceOutput& o = face->out;
  // The drawing functions take the gaze with the eye's depth as its third component, which must be
  // filled in before either eye is drawn.
  o.eyeR[2] = o.eyeL[2] = face->eyeDepth;
  // Each drawn eyeball is followed at once by its own lash strip, the right eye before the left,
  // and the photo path is skipped entirely.
  if (anime(face)) {
    drawEyeballAnime(face, 0, o.eyeR, o.headRot, alpha);
    drawLashStrip(face, 0, elementTexture(face, 2), o.blinkR[0], o.fade[0], alpha);
    drawEyeballAnime(face, 1, o.eyeL, o.headRot, alpha);
    drawLashStrip(face, 1, elementTexture(face, 2), o.blinkL[0], o.fade[1], alpha);
    return;
  }
  if (!multiPass(face)) maskHook(face, 1);
  drawEyeballPhoto(face, 0, o.eyeR, alpha, 0);
  drawEyeballPhoto(face, 1, o.eyeL, alpha, 0);
  // In multi-pass mode both eyeballs are drawn again over the whole target with scissor mode 0,
  // after which the face's viewport is put back.
  if (multiPass(face)) {
    scissor(face, 0, true, f.width, f.height);
    drawEyeballPhoto(face, 0, o.eyeR, alpha, 160);
    drawEyeballPhoto(face, 1, o.eyeL, alpha, 160);
    scissor(face, -1, false, f.width, f.height);
  }
}

void passLids(Frame& f) {
  MpFace* face = f.face;
  const FaceOutput& o = face->out;
  depthHook(face, 0, 0.04f, 0.1f);
  if (!multiPass(face)) maskHook(face, 0);
  const MpTexture skin = elementTexture(face, 0), shade = elementTexture(face, 20);
  // With blink layers on, the lids are drawn once for each of the four levels in mode 1; otherwise
  // level 0 alone is drawn in mode 2.
  const int32_t levels = mpBlinkLayers() != 0 ? 4 : 1;
  const int32_t mode = mpBlinkLayers() != 0 ? 1 : 2;
  for (int32_t level = 0; level < levels; ++level) {
    drawEyeLid(face, 0, skin, o.blinkR[level], o.blinkWR[level], o.fade[0], f.baseAlpha, mode, level, kMpSlotEyeLidRight);
    drawEyeLid(face, 1, skin, o.blinkL[level], o.blinkWL[level], o.fade[1], f.baseAlpha, mode, level, kMpSlotEyeLidLeft);
    if (anime(face)) {
      drawLidShade(face, 0, shade, o.blinkR[level], o.blinkWR[level], o.fade[0], f.baseAlpha);
      drawLidShade(face, 1, shade, o.blinkL[level], o.blinkWL[level], o.fade[1], f.baseAlpha);
    }
  }
  // The extra round repeats the first level at full alpha, independent of the base part's weight.
  if (multiPass(face)) {
    scissor(face, 1, true, f.width, f.height);
    drawEyeLid(face, 0, skin, o.blinkR[0], o.blinkWR[0], o.fade[0], 1.0f, 3, 0, 171);
    drawEyeLid(face, 1, skin, o.blinkL[0], o.blinkWL[0], o.fade[1], 1.0f, 3, 0, 173);
    scissor(face, -1, false, f.width, f.height);
  }
}

void passLidLines(Frame& f, float alpha) {
  MpFace* face = f.face;
  const FaceOutput& o = face->out;
  if (!multiPass(face)) maskHook(face, -1);
  drawLidLine(face, 0, elementTexture(face, 2), o.blinkR[0], o.blinkWR[0], o.fade[0], alpha);
  drawLidLine(face, 1, elementTexture(face, 2), o.blinkL[0], o.blinkWL[0], o.fade[1], alpha);
}

// The teeth and tongue grids at the mouth centre, the outer one pushed down as the mouth opens.
void passMouthInterior(Frame& f) {
  // Maps the midpoint of the first two points of the standard quad onto the face, which gives both
  // the position and the scale for the grids. If the mapping fails, the mouth interior is left out
  // and the other passes go on.
  MpFace* face = f.face;
  const float* s = face->stdQuad;
  const float top[2] = {(s[2] + s[0]) / 2.0f, (s[3] + s[1]) / 2.0f};
  float p[2] = {}, scale[2] = {};
  if (!mapQuadPoint(face->stdQuad, face->faceQuad, top, p, scale)) return;
  scale[0] *= face->chara.mouthScale[0];
  scale[1] *= face->chara.mouthScale[1];
  // The first grid moves by p[1] * mouthOpen - 0.005, so with a closed mouth just the small
  // constant is left; the second one gets no shift. mouthOpen comes from interpolateWeights in the
  // same frame.
  drawMouthInterior(face, elementTexture(face, 3), p[1] * face->mouthOpen - 0.005f, scale[0], scale[1],
                    face->mouthDepth * -0.08f, 0, 3, f.baseAlpha);
  drawMouthInterior(face, elementTexture(face, 4), 0.0f, scale[0], scale[1], face->mouthDepth * -0.02f, 1, 4,
                    f.baseAlpha);
}

void passEyeAreas(Frame& f, float alpha) {
  MpFace* face = f.face;
  // Checks its own hidden bit, so the callers need not; anime faces have no such areas drawn.
  if (anime(face) || hidden(face, kPassEyeAreas)) return;
  drawEyeArea(face, 0, eyeAreaTexture(face, 0), alpha);
  drawEyeArea(face, 1, eyeAreaTexture(face, 1), alpha);
}

// Passes 0 to 5 (a mesh the face lacks is skipped).
void basePasses(Frame& f) {
  // The order matters: mouth interior and eyeballs come first, then the base layer over them, then
  // the lids and the mouth region on top. Each pass sets the mask state it needs, so hiding one
  // does not disturb the next.
  MpFace* face = f.face;
  if (!hidden(face, kPassMouthInterior)) passMouthInterior(f);
  if (!hidden(face, kPassEyeballs)) passEyeballs(f, f.baseAlpha);
  if (!hidden(face, kPassMouthLine)) {
    if (!multiPass(face)) maskHook(face, -1);
    drawMouthLine(face, elementTexture(face, 2), f.baseAlpha);
  }
  if (!hidden(face, kPassBase)) {
    depthHook(face, 0, face->baseDepthOffset, 0.0f);
    if (!multiPass(face)) maskHook(face, 0);
    // The base mesh takes the plain part weight, whereas the passes around it use baseAlpha, its
    // fourth power.
    drawLayerMesh(f, 0, elementTexture(face, 0), 0.0f, 1.0f, f.baseMeshAlpha, kMpSlotLayer);
  }
  if (!hidden(face, kPassLids)) passLids(f);
  if (!hidden(face, kPassMouthRegion)) {
    if (!multiPass(face)) maskHook(face, -1);
    drawMouthRegion(face, elementTexture(face, 1), f.baseAlpha);
    // The surface overlays belong to this pass, so hiding the mouth region hides them too.
    drawOverlayList(face, face->surfaceList);
  }
}

// A null part stands for a face without parts, whose front layer and eye covers are drawn at full
// strength.
void passFront(Frame& f, const MpPart* part) {
  MpFace* face = f.face;
  if (anime(face) || hidden(face, kPassFront)) return;
  if (part != nullptr) {
    if (!multiPass(face)) maskHook(face, part->markerAfter != 0 ? 3 : -1);
    // Set even when the part is off: the product is then 0 and the covers below are skipped.
    if (part->eyesAfter != 0) f.coverAlpha = static_cast<float>(part->enabled) * part->weight;
    if (part->enabled != 0 && part->weight > 0.0f)
      drawFrontLayer(f, 2, elementTexture(face, 5), 0.0f, 1.0f, part->weight, 32);
    if (multiPass(face) && face->markerAfterKey == part->key) drawMarkerQuad(face);
  } else {
    if (!multiPass(face)) maskHook(face, 3);
    drawFrontLayer(f, 2, elementTexture(face, 5), 0.0f, 1.0f, 1.0f, 32);
  }
  if ((part == nullptr || part->eyesAfter != 0) && f.coverAlpha != 0.0f) {
    if (!multiPass(face)) maskHook(face, -1);
    drawCovers(face, f.coverAlpha, kMpSlotCoverRight, kMpSlotCoverLeft);
  }
}

void partLayer(Frame& f, const MpPart& p, float zOffset) {
  MpFace* face = f.face;
  const int32_t k = p.key;
  // A part that is hidden, off or at weight 0 also skips the marker and the eye covers tied to it.
  if (hidden(face, kPassParts) || p.enabled == 0 || p.weight == 0.0f) return;
  depthHook(face, p.hostParam, 0.0f, 0.0f);
  if (!multiPass(face)) maskHook(face, p.markerAfter != 0 ? 3 : 0);
  // Parts with mask bit 2 take the front layer's path, which draws with depth and ignores the
  // expression effects.
  if (p.maskBit == 2)
    drawFrontLayer(f, k, layerTexture(face, k), zOffset, p.turn, p.weight, kMpSlotLayer + k);
  else
    drawLayerMesh(f, k, layerTexture(face, k), zOffset, p.turn, p.weight, kMpSlotLayer + k);
  if (multiPass(face) && face->markerAfterKey == k) drawMarkerQuad(face);
  // Covers follow the part named by eyesAfterKey and use the largest weight seen in this frame, so
  // a fainter part does not weaken them.
  if (face->eyesAfterKey == k) {
    f.coverAlpha = p.weight;
    if (p.weight > f.coverMax) f.coverMax = p.weight;
    drawCovers(face, f.coverMax, 172, 174);
  }
}

// Fills exprWork from the weights without changing these, and sums the mouth opening from the
// eased values. It must run before deformLayers, and an interpolation type other than the two
// known ones refuses the frame.
bool interpolateWeights(MpFace* face) {
  float open = 0.0f;
  for (int32_t i = 0; i < face->numExpr; ++i) {
    float x = face->out.weights[i];
    const int32_t type = face->expr[i].iType;
    if (type != INTERPOLATE_OFF && type != INTERPOLATE_NORMAL) {
      mpRefuseData("render: expression %d has interpolation %d", i, type);
      return false;
    }
    if (type == INTERPOLATE_NORMAL) x = mpEase(x);
    face->exprWork[i] = x;
    open += x * face->expr[i].factor;
  }
  face->mouthOpen = open;
  return true;
}

// Faces up to version 32 have their entry for key 1 passed over when layers are deformed or reset.
bool skipsEntry(const MpFace* face, int32_t key) { return key == 1 && face->version <= 32; }

}  // namespace mp_draw

using namespace mp_draw;

// Copies the mirrored state as it is now, so it has to be called after the hooks and the matrix
// are set for the draw. A slot out of range or a face without a log is ignored, which lets set-up
// code draw without one.
void recordDrawSlot(MpFace* face, int32_t slot, uint8_t flag) {
  if (face == nullptr || slot < 0 || slot >= kMpDrawSlots || face->logDrawn == nullptr) return;
  // Slots may lack a matrix of their own; the rest of the state is logged all the same.
  if (face->logMatrix[slot] != nullptr) mpMatrixGet(face->logMatrix[slot]);
  face->logDepthOffset[slot] = face->drawDepthOffset;
  face->logParam[slot] = face->drawParam;
  face->logMaskMode[slot] = face->drawMaskMode;
  face->logBlend[slot] = face->drawBlend;
  face->logScissor[slot] = face->drawScissor;
  face->logViewportX[slot] = face->drawViewport[0];
  face->logViewportY[slot] = face->drawViewport[1];
  face->logViewportW[slot] = face->drawViewport[2];
  face->logViewportH[slot] = face->drawViewport[3];
  face->logDrawn[slot] = flag;
}

uint32_t setPassHidden(MpFace* face, int32_t bit, int32_t on) {
  if (face == nullptr || bit < 0 || bit > 31) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Just the lowest bit of `on` counts, so 2 shows the pass like 0 does.
  if ((on & 1) != 0)
    face->hiddenMask |= 1u << bit;
  else
    face->hiddenMask &= ~(1u << bit);
  return face->hiddenMask;
}

// A null face or a bit outside 0..31 reads as not hidden and sets no error.
int32_t isPassHidden(const MpFace* face, int32_t bit) {
  return face != nullptr && bit >= 0 && bit <= 31 && ((face->hiddenMask >> bit) & 1u) != 0 ? 1 : 0;
}

void setBaseDepthOffset(MpFace* face, float offset) {
  if (face != nullptr) face->baseDepthOffset = offset;
}

// Zero selects the multi-pass drawing with its extra rounds.
void setSinglePass(MpFace* face, int32_t singlePass) {
  if (face != nullptr) face->singlePass = singlePass;
}

// Zero on the plane, with the sign telling the side: plane 0, 0, 1, -2 and a point with z 5 give
// 3. It is a distance when the normal has length 1.
float planeValue(const float plane[4], const float point[3]) {
  return plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3];
}

int32_t renderAnswerOne() { return 1; }

// Undoes deformLayers by copying the base x and y back for all vertices of a layer; the third
// component is left alone.
void resetCurrent(MpFace* face) {
  if (face == nullptr) return;
  auto reset = [face](int32_t key) {
    int32_t count = 0;
    float* current = currentPositions(face, key, &count);
    const float* base = basePositions(face, key, &count);
    if (current == nullptr || base == nullptr) return;
    for (int32_t v = 0; v < count; ++v) {
      current[3 * v] = base[2 * v];
      current[3 * v + 1] = base[2 * v + 1];
    }
  };
  if (face->partNum == 0) {
    for (int32_t key : {0, kMpMouthLayerKey, 2}) reset(key);
    return;
  }
  bool done[kMpMaxParts + 2] = {};
  const int32_t entries = layerEntryCount(face);
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t key = layerEntryKey(face, i);
    if (skipsEntry(face, key) || key < 0 || key >= kMpLayerKeys) continue;
    // Several keys can share one position array; marking the array instead of the key resets each
    // of them once.
    const int32_t b = face->currentIndex[key];
    if (b >= kMpMaxParts + 2 || done[b]) continue;
    done[b] = true;
    reset(key);
  }
}

// Returns 0 when an eye has no usable size or memory runs out, and drawFace then gives up the
// frame. Expects exprWork to hold the eased weights.
int32_t deformLayers(MpFace* face) {
  if (face == nullptr || face->exprWork == nullptr) return 0;
  EyeLook look[2];
  if (!buildEyeLook(face, look)) return 0;
  int32_t* active = face->activeExpr;
  MpScratch own{nullptr, false};
  if (active == nullptr) {  // set-up runs this before the work arrays exist
    // The scratch is made of floats but holds indices; both take 4 bytes, and one element is
    // requested even without expressions so that null means lack of memory.
    own.data = static_cast<float*>(mpAllocZero(face->numExpr > 0 ? face->numExpr : 1, 4));
    own.temporary = true;
    if (own.data == nullptr) {
      mpSetError(MP_ERR_MEMORY);
      return 0;
    }
    active = reinterpret_cast<int32_t*>(own.data);
  }
  const int32_t activeNum = activeList(face, active);
  if (face->partNum == 0) {
    for (int32_t key : {0, kMpMouthLayerKey, 2}) moveLayer(face, key, active, activeNum, look);
    releaseScratch(own);
    return 1;
  }
  int32_t* masked = face->activeExpr2;
  bool done[kMpMaxParts + 2] = {};
  const int32_t entries = layerEntryCount(face);
  for (int32_t i = 0; i < entries; ++i) {
    const int32_t key = layerEntryKey(face, i);
    if (skipsEntry(face, key) || key < 0 || key >= kMpLayerKeys) continue;
    const int32_t b = face->currentIndex[key];
    // An array shared by several keys is deformed once, with the first key that reaches it.
    if (b >= kMpMaxParts + 2 || done[b]) continue;
    done[b] = true;
    const int32_t* list = active;
    int32_t listNum = activeNum;
    int32_t table = 0;
    if (face->exprMaskNum > 0 && masked != nullptr && displacementTable(face, key, &table) != nullptr &&
        table < face->exprMaskNum) {
      // Collects the active expressions that the mask row of this layer's table allows, in
      // ascending order; the swap loop then reverses them.
      listNum = 0;
      for (int32_t j = 0; j < face->numExpr; ++j)
        if (face->exprWork[j] >= 0.01f && face->exprMask[table][j] == 1) masked[listNum++] = j;
      // Walked from the end like the full list, which is highest first.
      for (int32_t a = 0, z = listNum - 1; a < z; ++a, --z) {
        const int32_t t = masked[a];
        masked[a] = masked[z];
        masked[z] = t;
      }
      list = masked;
    }
    // With parts, the gaze pulls on the layers of keys 0 and 1 alone.
    moveLayer(face, key, list, listNum, key == 0 || key == 1 ? look : nullptr);
  }
  releaseScratch(own);
  return 1;
}

namespace {

// Prepares the state, eases the weights, deforms the layers, sets the head matrix and then draws
// the parts from the first to the last. Returns 0 when nothing could be drawn.
int32_t drawFace(MpFace* face, int32_t x, int32_t y, int32_t width, int32_t height) {
  // A face whose preparation failed has no controllers and a partial render state.
  if (face == nullptr || width < 1 || height < 1 || face->prepared == 0 || face->logDrawn == nullptr ||
      face->exprWork == nullptr || face->out.weights == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Cleared for each frame, so the log tells which slots this frame used.
  std::memset(face->logDrawn, 0, kMpDrawSlots);
  const int32_t vp[4] = {x, y, width, height};
  std::memcpy(face->viewport, vp, sizeof vp);
  mpHostSetViewport(mpHost(), x, y, width, height);
  // Host state and its mirror start from known values, whatever an earlier face or frame left
  // behind.
  depthHook(face, 0, 0.01f, 0.01f);
  maskHook(face, -1);
  mpHostSetBlendMode(mpHost(), 0, 0);
  face->drawBlend = 0;
  face->drawScissor = -1;
  std::memcpy(face->drawViewport, face->viewport, sizeof vp);
  // The easing must come first because the deformation reads its result.
  if (!interpolateWeights(face) || deformLayers(face) == 0) return 0;

  Frame f{face, width, height};
  if (face->partNum > 0) {
    // Looks from the top for the base or the front part. If the base comes last, the lid lines
    // follow its passes; if the front part does, they wait for it, so that they are not covered.
    // The order 0, 5, 2 therefore draws them after part 2.
    for (int32_t i = face->partNum - 1; i >= 0; --i) {
      if (face->part[i].key == 0 || face->part[i].key == 2) {
        f.lateLidLines = face->part[i].key == 0;
        break;
      }
    }
  }
  const FaceOutput& o = face->out;
  // Has to stand before the first draw, since placeLayer applies the current matrix to the
  // vertices.
  mpMatrixSetPivotRotation(face->pivotX, face->pivotY, face->depthMin, o.headRot[0], o.headRot[1], o.headRot[2],
                           o.bodyMove[0], o.bodyMove[1], o.bodyMove[2]);
  mpMatrixToHost();

  if (face->partNum == 0) {
    basePasses(f);
    passEyeAreas(f, 1.0f);
    passFront(f, nullptr);
    if (!hidden(face, kPassLidLines)) passLidLines(f, 1.0f);
  } else {
    for (int32_t s = 0; s < face->partNum; ++s) {
      const MpPart& p = face->part[s];
      if (depthArray(face, p.key) == nullptr) continue;
      // Later parts lie slightly nearer, which keeps overlapping layers apart: with depthMax 255,
      // part 3 gets 3 / 16 = 0.1875.
      const float zOffset = static_cast<float>(s) * face->depthMax / 255.0f / 16.0f;
      if (p.key == 0) {
        // The fourth power makes eyes, lids and mouth vanish faster than the skin when the base
        // fades: at weight 0.5 they have 0.0625 while the mesh keeps 0.5.
        f.baseAlpha = p.weight * p.weight * p.weight * p.weight * static_cast<float>(p.enabled);
        f.baseMeshAlpha = p.weight;
        if (p.enabled != 0 && p.weight != 0.0f) {
          basePasses(f);
          if (f.lateLidLines && !hidden(face, kPassLidLines)) passLidLines(f, f.baseAlpha);
        }
      } else if (p.key == 1) {
        if (p.enabled != 0 && p.weight != 0.0f) passEyeAreas(f, p.weight);
      } else if (p.key == 2) {
        // Called even for a part that is off, because passFront checks that itself and still has
        // to update the cover alpha.
        passFront(f, &p);
        if (!hidden(face, kPassLidLines)) passLidLines(f, f.baseAlpha);
      } else {
        partLayer(f, p, zOffset);
      }
      int32_t count = 0;
      face->baseCurrent = currentPositions(face, 0, &count);
    }
  }
  // Accessories are drawn last, with the depth offset of the parts cleared. The hidden bit covers
  // the frame accessory but not the lens list.
  depthHook(face, 0, 0.0f, 0.0f);
  if (!hidden(face, kPassGlasses) && face->frameAccessory != nullptr) mpDrawFrameAccessory(face->frameAccessory, face);
  if (face->lensList != nullptr) mpDrawLensList(face->lensList, face);
  return 1;
}

}  // namespace

// A face whose data the drawing refuses is refused the same way every frame: the reason is logged
// once a face, the error and its reason are still set each time.
int32_t mpDrawFace(MpFace* face, int32_t x, int32_t y, int32_t width, int32_t height) {
  const bool quiet = face != nullptr && face->drawRefusalLogged != 0;
  // Comparing the count before and after tells whether this call refused data, apart from other
  // failures such as bad arguments.
  const uint32_t refusals = mpRefusalCount();
  mpSetRefusalsQuiet(quiet);
  const int32_t drawn = drawFace(face, x, y, width, height);
  // Switched back at once, so that refusals from other faces or from loading are logged again.
  mpSetRefusalsQuiet(false);
  if (face != nullptr && mpRefusalCount() != refusals) face->drawRefusalLogged = 1;
  return drawn;
}
