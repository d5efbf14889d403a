// Render set-up and release: layer meshes with their texture coordinates, depths and rotation
// weights, the expression displacement tables, the face quad and pivot, the draw lists and the draw
// log. The eye meshes are built in MpEyeBuild.cpp.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpRender.h"

namespace mp_render_setup {

// prepareRender turns loaded face data into what drawing needs, and its steps build on one another
// through the face record. The face quad comes first because the displacement tables and the pivot
// are mapped through it; texture coordinates come before the layer meshes that receive them, and
// the meshes before the part kinds that point to them. The first pose is set when the tables
// exist. A failing step returns at once and leaves what was already made in the face, so
// releaseRender is also the cleanup after a failed set-up.
constexpr float kPi = 3.1415927f;

bool setupOutOfMemory() {
  mpSetError(MP_ERR_MEMORY);
  return false;
}

// Used by acquireVertexScratch as the number of vertices the face's fallback buffer can hold.
int32_t maxGridVertices(const MpFace* face) {
  int32_t n = 0;
  for (int32_t g = 0; g < face->gridTableNum; ++g)
    if (face->grid[g].vertexNum > n) n = face->grid[g].vertexNum;
  return n;
}

// A quad's corners: rTop, lTop, rBtm, lBtm.
float qx(const float q[8], int32_t c) { return q[2 * c]; }
float qy(const float q[8], int32_t c) { return q[2 * c + 1]; }
// Each corner is an x, y pair in this order; "right" is the side with the larger x.
constexpr int32_t kRTop = 0, kLTop = 1, kRBtm = 2, kLBtm = 3;

// The strict comparisons also refuse quads without height or width and not-a-number corners, any
// of which would spoil the divisions in mapQuadPoint.
bool upright(const float q[8]) {
  return qy(q, kLTop) > qy(q, kLBtm) && qy(q, kRTop) > qy(q, kRBtm) && qx(q, kRTop) > qx(q, kLTop) &&
         qx(q, kRBtm) > qx(q, kLBtm);
}

bool buildFaceQuad(MpFace* face) {
  const MpChara& c = face->chara;
  float* q = face->faceQuad;
  if ((face->mode & 1) != 0) {
    const MpSegment& r = c.segment[CHARA_EYE_RIGHT];
    const MpSegment& l = c.segment[CHARA_EYE_LEFT];
    const MpSegment& m = c.segment[kMpSegMouthLine];
    // The counts are checked before use: zero would divide by zero in the mean and make the last
    // mouth point index -1, and a large one would read past the segment.
    if (r.num <= 0 || l.num <= 0 || r.num > kMpSegmentPoints || l.num > kMpSegmentPoints || m.num <= 0 ||
        m.num > kMpSegmentPoints) {
      mpRefuseData("render: eye or mouth outline without points");
      return false;
    }
    auto mean = [](const MpSegment& s, int32_t axis) {
      float sum = 0.0f;
      for (int32_t i = 0; i < s.num; ++i) sum += s.v[2 * i + axis];
      return sum / static_cast<float>(s.num);
    };
    // The upper corners are the mean of each eye's outline points; the lower ones are the ends of
    // the mouth line, whose last point must be the right end for the quad to be upright.
    q[0] = mean(r, 0);
    q[1] = mean(r, 1);
    q[2] = mean(l, 0);
    q[3] = mean(l, 1);
    q[4] = m.v[2 * (m.num - 1)];
    q[5] = m.v[2 * (m.num - 1) + 1];
    q[6] = m.v[0];
    q[7] = m.v[1];
  } else {
    const MpSegment& f = c.segment[kMpSegFeature];
    const float* v = f.v;
    // Feature points 1, 0, 5 and 4 become right top, left top, right bottom and left bottom.
    q[0] = v[2];
    q[1] = v[3];
    q[2] = v[0];
    q[3] = v[1];
    q[4] = v[10];
    q[5] = v[11];
    q[6] = v[8];
    q[7] = v[9];
  }
  return true;
}

// The texture rectangle of a layer key (0 base, 2 front, 30 + key a part).
int32_t layerRectId(int32_t key) { return key == 0 ? 0 : (key == 2 ? 5 : 30 + key); }

void buildLayerTexcoords(MpFace* face) {
  for (int32_t key = 0; key < face->layerTableNum && key < kMpPartKeys; ++key) {
    float* uv = face->layerTexcoord[key];
    // Layer 1 gets no texture coordinates here, and a layer without an array has nothing to fill.
    if (uv == nullptr || key == 1) continue;
    const int32_t id = layerRectId(key);
    if (id >= face->partCount + 31) continue;
    MpTexRect* rect = &face->texRect[id];
    int32_t* mode = &face->texMode[id];
    // A part whose rectangle is in mode 0 has a whole texture to itself, so it is mapped from the
    // part's own box instead of the face.
    const bool own = *mode == 0 && key > 2;
    float lo[2], hi[2];
    selectTexRect(rect, mode, lo, hi);
    float src[4] = {rect->srcRect[0], rect->srcRect[1], rect->srcRect[2], rect->srcRect[3]};
    const MpPart* part = own ? mpFindPart(face, key) : nullptr;
    if (part != nullptr) {
      // A part centred at x = 0.5 and 0.4 wide covers 0.3..0.7, so a vertex at 0.4 gets u = 0.25.
      // Such parts are remapped with extrapolation: vertices outside the box get coordinates
      // beyond 0..1 rather than smearing the edge.
      src[0] = part->centerX - part->width / 2.0f;
      src[2] = part->centerX + part->width / 2.0f;
      src[1] = part->centerY - part->height / 2.0f;
      src[3] = part->centerY + part->height / 2.0f;
    }
    const MpGrid& g = face->grid[mpKeyGrid(face, key)];
    for (int32_t v = 0; v < g.vertexNum; ++v)
      texRectRemap(src, lo, hi, g.pos[2 * v], g.pos[2 * v + 1], &uv[2 * v], part != nullptr);
  }
}

float sampleMap(const uint8_t* map, int32_t w, int32_t h, float x, float y) {
  // -1 stands for "no map". A mix of bytes at a point within 0..1 cannot be negative, so callers
  // test for a value below zero.
  if (map == nullptr || w < 2 || h < 2) return -1.0f;
  // Keeps y = 1 inside the last row of cells, with a fraction close to 1.
  if (y > 0.99999f) y = 0.99999f;
  // Held inside the int range before it becomes a cell number (not-a-number at the low end); floats
  // this large have no fraction left, so nothing else changes.
  const auto inRange = [](float g) { return !(g > -16777216.0f) ? -16777216.0f : (g > 16777216.0f ? 16777216.0f : g); };
  // A map of 5 columns has 4 cells: x = 0.6 gives gx = 2.4, so columns 2 and 3 are mixed 0.6 to
  // 0.4. y = 0 reads the map's first row.
  const float gx = inRange(static_cast<float>(w - 1) * x), gy = inRange(static_cast<float>(h - 1) * y);
  int32_t ix = static_cast<int32_t>(gx), iy = static_cast<int32_t>(gy);
  const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
  // Points outside 0..1 read the nearest cell rather than past the map.
  ix = ix < 0 ? 0 : (ix > w - 2 ? w - 2 : ix);
  iy = iy < 0 ? 0 : (iy > h - 2 ? h - 2 : iy);
  auto at = [&](int32_t cx, int32_t cy) { return static_cast<float>(map[static_cast<size_t>(cy) * w + cx]); };
  return (1 - fx) * (1 - fy) * at(ix, iy) + fx * (1 - fy) * at(ix + 1, iy) + (1 - fx) * fy * at(ix, iy + 1) +
         fx * fy * at(ix + 1, iy + 1);
}

bool buildLayerMesh(MpFace* face, int32_t key, int32_t gridIndex, int32_t depthMapIndex, int32_t weightMapIndex) {
  // A key without a slot is no failure, and a key that already has its mesh keeps it: when two
  // parts share a key, the first one decides the maps and the grid.
  if (key >= face->layerTableNum || face->layerMesh[key] != nullptr) return true;
  const MpGrid& g = face->grid[gridIndex >= 0 && gridIndex < face->gridTableNum ? gridIndex : 0];
  MpMeshRecord* mesh = mpHostMeshCreate(mpHost(), g.cols, g.rows, g.vertexNum, g.triNum, 0);
  if (mesh == nullptr) return setupOutOfMemory();
  // Stored at once, so that releaseRender finds the mesh if a later step fails.
  face->layerMesh[key] = mesh;
  mpHostMeshSetTexcoords(mpHost(), mesh, face->layerTexcoord[key]);
  mpHostMeshSetIndices(mpHost(), mesh, g.tri);
  int32_t count = 0;
  float* current = currentPositions(face, key, &count);
  float* depth = depthArray(face, key);
  float* turn = rotationWeights(face, key);
  // An index outside the table, such as a negative one, means the layer has no map.
  const uint8_t* depthMap = depthMapIndex >= 0 && depthMapIndex < 34 ? face->depthMap[depthMapIndex] : nullptr;
  const uint8_t* weightMap = weightMapIndex >= 0 && weightMapIndex < 33 ? face->weightMap[weightMapIndex] : nullptr;
  if (current == nullptr || count != g.vertexNum) return true;
  for (int32_t v = 0; v < g.vertexNum; ++v) {
    const float x = g.pos[2 * v], y = g.pos[2 * v + 1];
    // With a mesh block the depths are already in the depth array. They are copied into the
    // current positions, and the maps and rotation weights are left alone.
    if (face->meshBlock != nullptr) {
      current[3 * v + 2] = depth != nullptr ? depth[v] : 0.0f;
      continue;
    }
    const float d = sampleMap(depthMap, face->mapWidth, face->mapHeight, x, y);
    // Bytes 0..255 become -depthMax..depthMax. With depthMax 0.3, byte 0 gives -0.3 and 255 gives
    // 0.3; without a map the layer lies flat at 0.
    const float z = d < 0.0f ? 0.0f : 2.0f * face->depthMax * d / 255.0f - face->depthMax;
    if (depth != nullptr) depth[v] = z;
    current[3 * v + 2] = z;
    // Without a weight map the layer turns with the head as a whole.
    const float w = sampleMap(weightMap, face->mapWidth, face->mapHeight, x, y);
    if (turn != nullptr) turn[v] = w < 0.0f ? 1.0f : w / 255.0f;
  }
  return true;
}

bool buildLayerMeshes(MpFace* face) {
  // buildLayerMesh takes a filled slot as finished, so the table must start empty. Meshes still in
  // it would be dropped without being released; a second set-up therefore needs releaseRender
  // first.
  for (int32_t i = 0; i < face->layerTableNum; ++i) face->layerMesh[i] = nullptr;
  if (!buildLayerMesh(face, 0, 0, 0, 0)) return false;
  // A face without parts still has a front layer, built on the base grid with depth map 2 and the
  // base layer's weight map.
  if (face->partNum == 0 && !buildLayerMesh(face, 2, 0, 2, 0)) return false;
  for (int32_t i = 0; i < face->partNum; ++i) {
    const MpPart& p = face->part[i];
    if (p.key > 1 && !buildLayerMesh(face, p.key, layerEntryGrid(face, i), p.depthMapIndex, p.weightMapIndex))
      return false;
  }
  // Second pointers to meshes owned by the layer table; releaseRender clears them without
  // releasing them.
  face->baseMesh = face->layerMesh[0];
  face->frontMesh = face->layerTableNum > 2 ? face->layerMesh[2] : nullptr;
  return true;
}

// Control points mapped into the face quad once per expression: centre and scale.
struct MappedPoint {
  // Centre and scale in the face's own quad, and the cosine and sine of the point's angle. They
  // are the same for every vertex, so they are not worked out again in the vertex loop.
  float cx, cy, sx, sy, c, s;
};

bool fillTable(MpFace* face, int32_t key, int32_t bit, float threshold, const MappedPoint* mapped) {
  int32_t index = 0;
  float* table = displacementTable(face, key, &index);
  int32_t count = 0;
  const float* base = basePositions(face, key, &count);
  if (table == nullptr || base == nullptr) return true;
  // The table may have been sized for fewer vertices than the layer has; the rest get no entry.
  if (count > face->exprDispVertices[index]) count = face->exprDispVertices[index];
  const int32_t n = face->numExpr;
  for (int32_t v = 0; v < count; ++v) {
    const float x = base[2 * v], y = base[2 * v + 1];
    // Vertices follow one another, each with an x, y pair per expression. With 10 expressions
    // vertex 2 starts at float 40, and its expression 3 is at 46 and 47.
    float* out = table + static_cast<size_t>(v) * n * 2;
    // Vertices on the edge of the face image get no displacement, so no expression pulls the
    // picture's border inward. The test is exact and relies on edge vertices lying at exactly 0 or
    // 1.
    const bool border = x == 0.0f || x == 1.0f || y == 0.0f || y == 1.0f;
    for (int32_t j = 0; j < n; ++j) {
      float dx = 0.0f, dy = 0.0f;
      if (!border) {
        for (int32_t k = 0; k < kMpExprPoints; ++k) {
          const MpCtrlPoint& cp = face->expr[j].ctrlPoint[k];
          // A point acts just on layers whose bit is set in its mask. Points with mask 0 were
          // never mapped, so their scales are still zero and must not reach the divisions below.
          if (cp.mask == 0 || ((cp.mask >> bit) & 1) == 0) continue;
          const MappedPoint& m = mapped[j * kMpExprPoints + k];
          const float ddx = x - m.cx, ddy = y - m.cy;
          // The offset is turned into the point's own axes, then divided by its radius and by the
          // quad's scale, so a larger face gets a proportionally wider area of effect.
          const float u = (m.c * ddx + m.s * ddy) / cp.fx / m.sx;
          const float w0 = (m.c * ddy - m.s * ddx) / cp.fy / m.sy;
          // A bell curve around the point: at a scaled distance of 0.04 the exponent is 0.0016 /
          // 0.0032 = 0.5 and the weight about 0.61.
          float w = std::exp((u * u + w0 * w0) / -0.0032f);
          // Creates a plateau. With a threshold of 0.7 a distance of 0.03 has weight 0.75 and
          // moves fully, while one at 0.04 keeps 0.61. A threshold of 1 changes nothing.
          if (w > threshold) w = 1.0f;
          // The contributions of all points add up; overlapping points are not normalised.
          dx += w * cp.dx;
          dy += w * cp.dy;
        }
      }
      out[2 * j] = dx;
      out[2 * j + 1] = dy;
    }
  }
  return true;
}

bool buildDisplacement(MpFace* face) {
  const int32_t n = face->numExpr;
  // At least one row is requested, so that null means a failed allocation even for a face without
  // expressions.
  MappedPoint* mapped = static_cast<MappedPoint*>(mpAllocZero(static_cast<int64_t>(n > 0 ? n : 1) * kMpExprPoints,
                                                              sizeof(MappedPoint)));
  if (mapped == nullptr) return setupOutOfMemory();
  bool ok = true;
  for (int32_t j = 0; j < n && ok; ++j) {
    for (int32_t k = 0; k < kMpExprPoints && ok; ++k) {
      const MpCtrlPoint& cp = face->expr[j].ctrlPoint[k];
      if (cp.mask == 0) continue;
      // Written as a negation so that not-a-number is refused along with zero and negative radii;
      // the radii are divisors in fillTable.
      if (!(cp.fx > 0.0f) || !(cp.fy > 0.0f)) {
        mpRefuseData("render: expression %d point %d has radii %g, %g", j, k, static_cast<double>(cp.fx),
                     static_cast<double>(cp.fy));
        ok = false;
        break;
      }
      const float p[2] = {cp.x, cp.y};
      float out[2] = {}, scale[2] = {};
      // A refused quad sets the error itself. `ok` then ends both loops, no table is filled and
      // the block is still freed below.
      ok = mapQuadPoint(face->animRect, face->faceQuad, p, out, scale);
      const float a = cp.angle * kPi / 180.0f;
      mapped[j * kMpExprPoints + k] = {out[0], out[1], scale[0], scale[1], std::cos(a), cp.angle == 0.0f ? 0.0f : std::sin(a)};
    }
  }
  if (ok) {
    if (face->partNum > 0) {
      // Marks tables already filled, by table index: entries that share a table fill it once, with
      // the settings of the first.
      bool done[kMpMaxParts + 2] = {};
      const int32_t entries = layerEntryCount(face);
      for (int32_t i = 0; i < entries; ++i) {
        const int32_t key = layerEntryKey(face, i);
        // Up to version 32 nothing follows layer 1; drawEyeArea uses the base layer for those
        // faces.
        if (key == 1 && face->version <= 32) continue;
        int32_t index = 0;
        if (displacementTable(face, key, &index) == nullptr || done[index]) continue;
        done[index] = true;
        const bool mouth = key == kMpMouthLayerKey;
        float threshold = 1.0f;
        // The mouth layer has a fixed mask bit and no plateau, so the part record is read for the
        // other layers only.
        if (!mouth) {
          // A plateau of 0.3 gives a threshold of 0.7. The floor of 0.1 stops a value near 1 from
          // spreading full movement over the whole layer.
          threshold = 1.0f - face->part[i].plateau;
          if (threshold < 0.1f) threshold = 0.1f;
        }
        fillTable(face, key, mouth ? 1 : face->part[i].maskBit, threshold, mapped);
      }
    } else {
      // Without part records the base, mouth and front layers use mask bits 0, 1 and 2, with no
      // plateau.
      fillTable(face, 0, 0, 1.0f, mapped);
      fillTable(face, kMpMouthLayerKey, 1, 1.0f, mapped);
      fillTable(face, 2, 2, 1.0f, mapped);
    }
  }
  mpFree(mapped);
  return ok;
}

// Ids that no longer fit are dropped without an error, so a longer list needs a larger
// kMpDrawListSize.
void appendTo(int32_t* list, int32_t& count, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids)
    if (count < kMpDrawListSize) list[count++] = id;
}

void buildDrawLists(MpFace* face) {
  int32_t* a = face->drawList;
  int32_t* b = face->drawList2;
  int32_t& na = face->drawListCount;
  int32_t& nb = face->drawListCount2;
  // The lists are rebuilt from nothing, and the order of the ids in them is the order of the
  // steps.
  na = nb = 0;
  if ((face->mode & 1) != 0) {
    const std::initializer_list<int32_t> ids = {17, 18, 1, 2, 3, 4, 5, 19, 6, 7, 8, 9, 10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0};
    appendTo(a, na, ids);
    appendTo(b, nb, ids);
    return;
  }
  // Just the first list is filled here; the second stays empty.
  if (face->partNum == 0) {
    appendTo(a, na, {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23});
    return;
  }
  // Runs ahead of the list loop because a key must be known before its part is reached. If several
  // parts carry a mark, the last one counts; if none does, the default of prepareRender holds.
  for (int32_t i = 0; i < face->partNum; ++i) {
    if (face->part[i].markerAfter != 0) face->markerAfterKey = face->part[i].key;
    if (face->part[i].eyesAfter != 0) face->eyesAfterKey = face->part[i].key;
  }
  // The order of the parts decides the order of the groups, so reordering parts changes what is
  // drawn over what. The marker id 176 goes into the second list only.
  for (int32_t i = 0; i < face->partNum; ++i) {
    const int32_t key = face->part[i].key;
    if (key == 0) {
      appendTo(a, na, {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0});
      appendTo(b, nb, {17, 18, 1, 3, 5, 6, 8, 10, 161, 163, 165, 166, 168, 170, 21, 30, 175, 11, 13, 171, 173, 0});
    } else if (key == 1) {
      appendTo(a, na, {15, 16});
      appendTo(b, nb, {15, 16});
    } else if (key == 2) {
      appendTo(a, na, {32});
      appendTo(b, nb, {32});
      if (face->markerAfterKey == 2) appendTo(b, nb, {176});
      if (face->eyesAfterKey == 2) {
        appendTo(a, na, {12, 14});
        appendTo(b, nb, {12, 14});
      }
      appendTo(a, na, {22, 23});
      appendTo(b, nb, {22, 23});
    } else {
      // Other parts use the layer slot scheme: key 5 becomes id 35.
      appendTo(a, na, {30 + key});
      appendTo(b, nb, {30 + key});
      if (face->markerAfterKey == key) appendTo(b, nb, {176});
      if (face->eyesAfterKey == key) appendTo(b, nb, {172, 174});
    }
  }
}

bool allocDrawLog(MpFace* face) {
  // Each log matrix is 16 floats; the arrays below have one entry per draw slot.
  for (float*& m : face->logMatrix) {
    m = static_cast<float*>(mpAllocZero(16, 4));
    if (m == nullptr) return setupOutOfMemory();
  }
  face->logDepthOffset = static_cast<float*>(mpAllocZero(kMpDrawSlots, 4));
  for (int32_t** p : {&face->logParam, &face->logMaskMode, &face->logBlend, &face->logScissor, &face->logViewportX,
                      &face->logViewportW, &face->logViewportY, &face->logViewportH})
    *p = static_cast<int32_t*>(mpAllocZero(kMpDrawSlots, 4));
  face->logDrawn = static_cast<uint8_t*>(mpAllocZero(kMpDrawSlots, 1));
  // Checked together after all requests. Those that succeeded stay in the face and are freed by
  // releaseRender.
  if (face->logDepthOffset == nullptr || face->logParam == nullptr || face->logMaskMode == nullptr ||
      face->logBlend == nullptr || face->logScissor == nullptr || face->logViewportX == nullptr ||
      face->logViewportW == nullptr || face->logViewportY == nullptr || face->logViewportH == nullptr ||
      face->logDrawn == nullptr)
    return setupOutOfMemory();
  return true;
}

bool computePivot(MpFace* face) {
  // The point lies below the standard mouth corners at y = 0.31. For a face quad equal to the
  // standard one it maps to itself, and the pivot is (0, -1) in draw space.
  const float p[2] = {0.5f, 0.25f};
  float out[2], scale[2];
  if (!mapQuadPoint(face->stdQuad, face->faceQuad, p, out, scale)) return false;
  face->pivotX = out[0] * 4.0f - 2.0f;
  face->pivotY = out[1] * 4.0f - 2.0f;
  return true;
}

// Clears the slot as well, so the face keeps no pointer to a released mesh. Other pointers to the
// same mesh have to be cleared separately.
void releaseMesh(MpMeshRecord*& mesh) {
  mpHostMeshRelease(mpHost(), mesh);
  mesh = nullptr;
}

template <typename T>
void freeBlock(T*& block) {
  mpFree(block);
  block = nullptr;
}

}  // namespace mp_render_setup

using namespace mp_render_setup;

void selectTexRect(MpTexRect* rect, int32_t* mode, float lo[2], float hi[2]) {
  // Mode 0 means the whole texture. The source rectangle is reset to match, which makes the remap
  // pass face coordinates through unchanged.
  if (mode == nullptr || *mode == 0) {
    lo[0] = lo[1] = 0.0f;
    hi[0] = hi[1] = 1.0f;
    if (rect != nullptr) {
      rect->srcRect[0] = rect->srcRect[1] = 0.0f;
      rect->srcRect[2] = rect->srcRect[3] = 1.0f;
    }
    return;
  }
  if (rect == nullptr) {
    lo[0] = lo[1] = 0.0f;
    hi[0] = hi[1] = 1.0f;
    return;
  }
  // A first atlas value of -1 marks a missing atlas rectangle. The choice is written back to the
  // mode: mode 1 without an atlas rectangle becomes 2, so a later call picks the same one.
  const float* r = *mode == 2 || rect->atlasRect[0] == -1.0f ? rect->ownRect : rect->atlasRect;
  *mode = r == rect->ownRect ? 2 : 1;
  // The reader has turned atlas rectangles into texture coordinates already: v runs up from the
  // texture's first row, which holds the bottom of the picture.
  lo[0] = r[0];
  lo[1] = r[1];
  hi[0] = r[2];
  hi[1] = r[3];
}

void texRectRemap(const float src[4], const float lo[2], const float hi[2], float x, float y, float out[2],
                  bool extrapolate) {
  const float p[2] = {x, y};
  // With a source of 0.2..0.6 and a target of 0.5..0.9, 0.3 lies a quarter in and maps to 0.6. The
  // outside point 0.1 gives 0.5 when clamped and 0.4 with extrapolation.
  for (int32_t a = 0; a < 2; ++a) {
    const float x0 = src[a], x1 = src[a + 2];
    if (!extrapolate && p[a] < x0) {
      out[a] = lo[a];
    } else if (!extrapolate && p[a] > x1) {
      out[a] = hi[a];
    } else {
      // An empty source range has no inside: it maps to its low corner.
      out[a] = x1 != x0 ? lo[a] + (p[a] - x0) / (x1 - x0) * (hi[a] - lo[a]) : lo[a];
    }
  }
}

bool mapQuadPoint(const float from[8], const float to[8], const float p[2], float out[2], float outScale[2]) {
  if (!upright(from) || !upright(to)) {
    mpRefuseData("render: a face quad is not upright");
    return false;
  }
  // The height of the point as a share of the quad, 0 at the bottom and 1 at the top, measured on
  // the left edge alone.
  const float a = (p[1] - qy(from, kLBtm)) / (qy(from, kLTop) - qy(from, kLBtm));
  out[1] = qy(to, kLBtm) + (qy(to, kLTop) - qy(to, kLBtm)) * a;
  float e = qx(from, kLBtm), d = qx(from, kRBtm), c = qx(to, kLBtm), b = qx(to, kRBtm);
  // The sides are followed to the point's height, and beyond it above the top. Below the bottom
  // the bottom width is kept, so sides that narrow downward cannot cross there.
  if (a >= 0.0f) {
    e = qx(from, kLBtm) + a * (qx(from, kLTop) - qx(from, kLBtm));
    d = qx(from, kRBtm) + a * (qx(from, kRTop) - qx(from, kRBtm));
    c = qx(to, kLBtm) + a * (qx(to, kLTop) - qx(to, kLBtm));
    b = qx(to, kRBtm) + a * (qx(to, kRTop) - qx(to, kRBtm));
  }
  // Sides that lean together can still meet at a point above the top, even in an upright quad.
  if (d == e) {
    mpRefuseData("render: a face quad has no width at %g", static_cast<double>(p[1]));
    return false;
  }
  out[0] = c + (b - c) * (p[0] - e) / (d - e);
  outScale[0] = (b - c) / (d - e);
  outScale[1] = (qy(to, kLTop) - qy(to, kLBtm)) / (qy(from, kLTop) - qy(from, kLBtm));
  // Callers divide by both scales, so zero is refused here.
  if (outScale[0] == 0.0f || outScale[1] == 0.0f) {
    mpRefuseData("render: a face quad maps to no size");
    return false;
  }
  return true;
}

// The same formula as in fillTable for a single point, mapped afresh on each call. The two must
// change together, or this weight no longer matches the displacement tables.
bool controlPointWeight(const MpFace* face, const MpCtrlPoint& point, float x, float y, float threshold,
                        float* weight) {
  if (!(point.fx > 0.0f) || !(point.fy > 0.0f)) {
    mpRefuseData("render: a control point has radii %g, %g", static_cast<double>(point.fx),
                 static_cast<double>(point.fy));
    return false;
  }
  const float p[2] = {point.x, point.y};
  float centre[2], scale[2];
  if (!mapQuadPoint(face->animRect, face->faceQuad, p, centre, scale)) return false;
  const float a = point.angle * kPi / 180.0f;
  const float s = point.angle == 0.0f ? 0.0f : std::sin(a), c = std::cos(a);
  const float ddx = x - centre[0], ddy = y - centre[1];
  const float u = (c * ddx + s * ddy) / point.fx / scale[0];
  const float v = (c * ddy - s * ddx) / point.fy / scale[1];
  float w = std::exp((u * u + v * v) / -0.0032f);
  if (w > threshold) w = 1.0f;
  *weight = w;
  return true;
}

MpScratch acquireUvScratch(MpFace* face, int32_t vertices, int32_t which) {
  // Two floats per vertex, counted in 64 bits so that a large vertex count cannot overflow.
  const int64_t bytes = int64_t{vertices} * 8;
  void* own = which == 0 ? face->scratchUv : face->scratchUv2;
  // The face's buffer is shared: two arrays needed at once must ask for different values of
  // `which`, or they get the same memory.
  if (face->memInfoOn == 1 && own != nullptr && bytes <= face->scratchUvSize) return {static_cast<float*>(own), false};
  // The sizes record what the builders needed; with preallocated buffers they are those buffers' sizes.
  if (face->memInfoOn != 1 && bytes > face->scratchUvSize && bytes <= INT32_MAX)
    face->scratchUvSize = static_cast<int32_t>(bytes);
  // A null data pointer means the allocation failed, which each caller has to check.
  return {static_cast<float*>(mpAllocZero(vertices > 0 ? vertices : 1, 8)), true};
}

MpScratch acquireColorScratch(MpFace* face, int32_t vertices) {
  const int64_t bytes = int64_t{vertices} * 16;
  if (face->memInfoOn == 1 && face->scratchColor != nullptr && bytes <= face->scratchColorSize)
    return {static_cast<float*>(face->scratchColor), false};
  if (face->memInfoOn != 1 && bytes > face->scratchColorSize && bytes <= INT32_MAX)
    face->scratchColorSize = static_cast<int32_t>(bytes);
  return {static_cast<float*>(mpAllocZero(vertices > 0 ? vertices : 1, 16)), true};
}

MpScratch acquireVertexScratch(MpFace* face, int32_t vertices) {
  // There is one such buffer, so the scratch must be released before another set of positions is
  // built.
  if (face->fallbackVerts != nullptr && vertices <= maxGridVertices(face)) return {face->fallbackVerts, false};
  return {static_cast<float*>(mpAllocZero(vertices > 0 ? vertices : 1, 12)), true};
}

void releaseScratch(MpScratch& scratch) {
  if (scratch.temporary) mpFree(scratch.data);
  // After the reset a second release does nothing.
  scratch = {nullptr, false};
}

int32_t prepareRender(MpFace* face, int32_t mode) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Set first because the builders choose between the anime and photo paths by its lowest bit.
  face->mode = mode;
  face->baseDepthOffset = 0.0f;
  face->singlePass = 1;
  face->partFollowOn = 1;
  const float standard[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  std::memcpy(face->stdQuad, standard, sizeof standard);
  if (face->grid == nullptr || face->layerMesh == nullptr || face->texRect == nullptr || face->texMode == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  if (!buildFaceQuad(face)) return 0;
  buildLayerTexcoords(face);
  if (!buildLayerMeshes(face)) return 0;
  if (buildMouthRegion(face) == 0) return 0;
  for (int32_t side = 0; side < 2; ++side)
    if (buildEyeMeshes(face, side) == 0) return 0;
  for (int32_t side = 0; side < 2; ++side)
    if (buildEyeArea(face, side) == 0) return 0;
  if (buildMouthMeshes(face) == 0 || buildMouthLine(face) == 0) return 0;
  if (buildEyeQuads(face) == 0) return 0;
  if (face->variantNum > 0) {
    // Variants come after the eye areas, whose stored ranges they reuse. The zeroed table leaves
    // variants that build no mesh at null.
    face->variantData = static_cast<MpMeshRecord**>(mpAllocZero(face->variantNum, sizeof(MpMeshRecord*)));
    if (face->variantData == nullptr) {
      setupOutOfMemory();
      return 0;
    }
    buildVariantMeshes(face);
  }
  // The order is fixed by the drawers, which index partCur directly: 0 and 1 are the mouth
  // interiors of rectangles 3 and 4, 8 and 9 the right and left eye areas.
  MpMeshRecord* const kinds[kMpPartKinds] = {face->mouthMesh[1],    face->mouthMesh[0],    face->eyeQuad[0][2],
                                             face->eyeQuad[1][2],   face->eyeQuad[0][0],   face->eyeQuad[1][0],
                                             face->eyeQuad[0][4],   face->eyeQuad[1][4],   face->eyeAreaMesh[0],
                                             face->eyeAreaMesh[1]};
  // Without variants nothing can be swapped, so the slots are not filled; the mouth interior and
  // eye area drawers then use their own meshes.
  if (face->variantNum > 0)
    for (int32_t k = 0; k < kMpPartKinds; ++k) face->partDefault[k] = face->partCur[k] = kinds[k];
  // Must precede buildDrawLists, which overrides these keys when a part carries a mark.
  face->markerAfterKey = face->eyesAfterKey = 2;
  buildDrawLists(face);
  if (!allocDrawLog(face)) return 0;
  for (int32_t side = 0; side < 2; ++side)
    if (buildLidLine(face, side) == 0) return 0;
  if ((face->mode & 1) != 0) {
    if (buildLashStrips(face) == 0) return 0;
    for (int32_t side = 0; side < 2; ++side)
      if (buildLidShade(face, side) == 0) return 0;
  }
  // Faces with a mesh block skip the expression tables.
  if (face->meshBlock == nullptr && !buildDisplacement(face)) return 0;
  if (!computePivot(face)) return 0;
  // All weights start at zero, so the first positions show the face without an expression.
  if (face->exprWork != nullptr) std::memset(face->exprWork, 0, static_cast<size_t>(face->numExpr) * 4);
  if (face->partNum > 0) {
    resetCurrent(face);
  } else if (deformLayers(face) == 0) {
    return 0;
  }
  const int32_t n = face->numExpr > 0 ? face->numExpr : 1;
  face->scratchWeights = static_cast<int32_t*>(mpAllocZero(n, 4));
  face->scratchWeights2 = static_cast<float*>(mpAllocZero(n, 4));
  face->activeExpr = static_cast<int32_t*>(mpAllocZero(n, 4));
  face->activeExpr2 = static_cast<int32_t*>(mpAllocZero(n, 4));
  if (face->scratchWeights == nullptr || face->scratchWeights2 == nullptr || face->activeExpr == nullptr ||
      face->activeExpr2 == nullptr)
    {
      setupOutOfMemory();
      return 0;
    }
  return 1;
}

void releaseRender(MpFace* face) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  for (float*& m : face->logMatrix) freeBlock(m);
  freeBlock(face->logDepthOffset);
  for (int32_t** p : {&face->logParam, &face->logMaskMode, &face->logBlend, &face->logScissor, &face->logViewportX,
                      &face->logViewportW, &face->logViewportY, &face->logViewportH})
    freeBlock(*p);
  freeBlock(face->logDrawn);
  if (face->layerMesh != nullptr) {
    for (int32_t key = 3; key < face->layerTableNum; ++key) releaseMesh(face->layerMesh[key]);
    releaseMesh(face->layerMesh[0]);
    if (face->layerTableNum > 2) releaseMesh(face->layerMesh[2]);
    if (face->layerTableNum > 1) releaseMesh(face->layerMesh[1]);
  }
  // These point into the layer table, whose meshes were released above.
  face->baseMesh = face->frontMesh = nullptr;
  releaseMesh(face->mouthRegionMesh);
  for (auto& side : face->eyeQuad)
    for (MpMeshRecord*& q : side) releaseMesh(q);
  for (int32_t s = 0; s < 2; ++s) {
    releaseMesh(face->eyeLidMesh[s]);
    releaseMesh(face->eyeCoverMesh[s]);
    releaseMesh(face->eyeAreaMesh[s]);
    releaseMesh(face->mouthMesh[s]);
    releaseMesh(face->lashStrip[s]);
    releaseMesh(face->lidLineStrip[s]);
    releaseMesh(face->lidShadeMesh[s]);
  }
  releaseMesh(face->mouthLineMesh);
  releaseMesh(face->markerQuad);
  // Frees the variant meshes first and then the table that holds them.
  if (face->variantData != nullptr) {
    for (int32_t i = 0; i < face->variantNum; ++i) releaseMesh(face->variantData[i]);
    freeBlock(face->variantData);
  }
  // These slots only borrow meshes of the face or its variants, so they are cleared and not
  // released.
  for (int32_t k = 0; k < kMpPartKinds; ++k) face->partDefault[k] = face->partCur[k] = nullptr;
  freeBlock(face->scratchWeights);
  freeBlock(face->scratchWeights2);
  freeBlock(face->activeExpr);
  freeBlock(face->activeExpr2);
}
