// Meshes cut out of, or laid over, the base grid: the mouth region, the two eye areas, the mouth
// interior grids, the mouth line strip and the part variants' meshes.

#include <cstring>

#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpRender.h"

namespace mp_region {

// Set-up builds each mesh once: a builder works out which base grid cells a region covers, stores
// that range in the face and gives the mesh fixed texture coordinates from the grid's undeformed
// positions. Each frame the drawers walk the same range in the same vertex order, replace the
// positions with deformed ones in draw space and draw. The stored ranges and sub-mesh records are
// thus shared by building and drawing and must not change in between. The interior grids and the
// mouth strip do not follow grid cells; their drawers compute the shape from a rectangle or the
// mouth line.
constexpr int32_t kInteriorCols = 8, kInteriorRows = 4;
constexpr int32_t kLinePoints = 5;
constexpr int32_t kRectRegion = 1, kRectLine = 2, kRectEyeAreaRight = 14, kRectEyeAreaLeft = 15;
// Indexed by side: the right eye (0) uses sub-mesh 2 and the left eye (1) sub-mesh 1. Sub-mesh 0
// belongs to the mouth region.
constexpr int32_t kEyeAreaSubMesh[2] = {2, 1};

int32_t outOfMemory() {
  mpSetError(MP_ERR_MEMORY);
  return 0;
}

bool anime(const MpFace* face) { return (face->mode & 1) != 0; }

// A rectangle's texture source; a missing record maps onto the whole texture.
void rectSource(MpFace* face, int32_t id, float lo[2], float hi[2]) {
  // The table holds ids 0..partCount + 30, because a part's rectangle is 30 + its key. With 4
  // parts the last valid id is 34.
  if (face->texRect == nullptr || id < 0 || id >= face->partCount + 31) {
    selectTexRect(nullptr, nullptr, lo, hi);
    return;
  }
  // This call may rewrite the record's mode and source rectangle, so callers that need srcRect
  // read it afterwards.
  selectTexRect(&face->texRect[id], &face->texMode[id], lo, hi);
}

// The vertices of a rectangular range of the base grid, row-major.
int32_t rangeVertices(const int32_t range[4]) { return (range[1] - range[0] + 1) * (range[3] - range[2] + 1); }

// A range is first column, last column, first row, last row, with both ends included. On a grid of
// 10 columns (11 vertices a row) the range {2, 4, 1, 2} is 3 wide, so i = 4 is row 2, column 3:
// vertex 2 * 11 + 3 = 25.
int32_t rangeVertex(const MpGrid& g, const int32_t range[4], int32_t i) {
  const int32_t width = range[1] - range[0] + 1;
  return (range[2] + i / width) * (g.cols + 1) + range[0] + i % width;
}

// The base grid vertex drawn as mesh vertex i: from the sub-mesh list when it has one, else the range.
int32_t regionVertex(const MpFace* face, const MpSubMesh& sub, const int32_t range[4], int32_t i) {
  return sub.vertex != nullptr ? sub.vertex[i] : rangeVertex(face->grid[0], range, i);
}

// Must agree with the vertex count createRegionMesh asks for, since regionFits compares the two
// before each draw.
int32_t regionCount(const MpSubMesh& sub, const int32_t range[4]) {
  return sub.vertex != nullptr ? sub.vertexNum : rangeVertices(range);
}

// A mesh over the listed grid vertices with the record's triangles, or a grid over the range; null
// when the range holds no cell (error cleared: an empty region is not a failure).
MpMeshRecord* createRegionMesh(const MpSubMesh& sub, const int32_t range[4], bool* failed) {
  *failed = false;
  // A null result has two meanings, so callers look at `failed` before they treat it as an error:
  // it stays false for an empty range and turns true when the host gives no mesh.
  MpMeshRecord* mesh = nullptr;
  if (sub.vertex != nullptr) {
    mesh = mpHostMeshCreate(mpHost(), sub.cols, sub.rows, sub.vertexNum, sub.triNum, 0);
    if (mesh != nullptr && sub.tri != nullptr) mpHostMeshSetIndices(mpHost(), mesh, sub.tri);
  } else {
    if (range[1] <= range[0] || range[3] <= range[2]) return nullptr;
    // The grid call takes cells, one less each way than the vertices of the range; columns 3..6
    // make 3 cells and 4 vertices.
    mesh = mpHostMeshCreateGrid(mpHost(), range[1] - range[0], range[3] - range[2], 0);
  }
  *failed = mesh == nullptr;
  return mesh;
}

// Texture coordinates of a region mesh: `remap` turns a base position into them.
template <typename Remap>
int32_t regionTexcoords(MpFace* face, MpMeshRecord* mesh, const MpSubMesh& sub, const int32_t range[4], Remap remap) {
  // On failure the mesh is left to the caller, which either has it stored in the face already or
  // must release it.
  const MpGrid& g = face->grid[0];
  MpScratch uv = acquireUvScratch(face, mesh->vertexCount, 0);
  if (uv.data == nullptr) return outOfMemory();
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const int32_t v = regionVertex(face, sub, range, i);
    remap(g.pos[2 * v], g.pos[2 * v + 1], &uv.data[2 * i]);
  }
  mpHostMeshSetTexcoords(mpHost(), mesh, uv.data);
  releaseScratch(uv);
  return 1;
}

void clipRange(const MpFace* face, int32_t range[4]) {
  const MpGrid& g = face->grid[0];
  if (!anime(face)) {
    range[0] = maxInt(range[0], 0);
    range[2] = maxInt(range[2], 0);
  }
  // Vertex columns run 0..cols and rows 0..rows. The mouth region adds one to its upper ends,
  // which can step past the last vertex, and reading there would leave the grid.
  if (range[1] > g.cols) range[1] = g.cols;
  if (range[3] > g.rows) range[3] = g.rows;
}

const float* eyeCenter(const MpFace* face, int32_t side) {
  return side == 0 ? face->chara.rEyeCenter : face->chara.lEyeCenter;
}

// An eye area's mesh over its range with the texture source (lo, hi). With `skin` the area shows the
// skin where it lies, through the base layer's rectangle: the face has no eye-area picture.
MpMeshRecord* makeEyeArea(MpFace* face, int32_t side, const float lo[2], const float hi[2], bool skin,
                          bool* failed) {
  const MpSubMesh& sub = face->subMesh[kEyeAreaSubMesh[side]];
  const int32_t* range = face->eyeAreaRange[side];
  MpMeshRecord* mesh = createRegionMesh(sub, range, failed);
  if (mesh == nullptr) return nullptr;
  // The area is a quarter of the face wide and high: four times the offset from its corner is 0..1.
  const float cx = eyeCenter(face, side)[0] - 0.125f, cy = eyeCenter(face, side)[1] - 0.0625f;
  // The variant or own picture is mapped from the area's own 0..1 square. With an eye centre at x
  // = 0.4 the corner is 0.275, so a vertex at 0.4 gives (0.4 - 0.275) * 4 = 0.5, the middle of
  // lo..hi. Vertices outside the square are clamped to the picture's edge by texRectRemap.
  const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float skinLo[2], skinHi[2];
  const float* skinSrc = unit;
  if (skin) {
    // Selecting the base rectangle first settles its srcRect, which the next line then takes as
    // the source.
    rectSource(face, 0, skinLo, skinHi);
    if (face->texRect != nullptr) skinSrc = face->texRect[0].srcRect;
  }
  if (regionTexcoords(face, mesh, sub, range, [&](float x, float y, float out[2]) {
        if (skin)
          texRectRemap(skinSrc, skinLo, skinHi, x, y, out);
        else
          texRectRemap(unit, lo, hi, (x - cx) * 4.0f, (y - cy) * 4.0f, out);
      }) == 0) {
    // The mesh is not in the face yet, so releaseRender could not find it; it has to be released
    // here.
    mpHostMeshRelease(mpHost(), mesh);
    *failed = true;
    return nullptr;
  }
  return mesh;
}

// An 8 x 4 grid without colour whose texture coordinates cover lo..hi (v from hi at the top row).
MpMeshRecord* makeInteriorGrid(const float lo[2], const float hi[2]) {
  MpMeshRecord* mesh = mpHostMeshCreateGrid(mpHost(), kInteriorCols, kInteriorRows, 0);
  if (mesh == nullptr) return nullptr;
  float uv[(kInteriorCols + 1) * (kInteriorRows + 1) * 2];
  for (int32_t i = 0; i <= kInteriorRows; ++i)
    for (int32_t j = 0; j <= kInteriorCols; ++j) {
      // Nine columns by five rows, top row first. With v from 0.2 to 0.6 the rows get 0.6, 0.5,
      // 0.4, 0.3 and 0.2, because v runs up while rows run down.
      float* t = &uv[2 * (i * (kInteriorCols + 1) + j)];
      t[0] = lo[0] + (hi[0] - lo[0]) * static_cast<float>(j) / kInteriorCols;
      t[1] = lo[1] + (hi[1] - lo[1]) * (1.0f - static_cast<float>(i) / kInteriorRows);
    }
  mpHostMeshSetTexcoords(mpHost(), mesh, uv);
  return mesh;
}

// One factor for the whole mesh. It stays on the mesh until set again, which is why the drawers
// set it before each draw to apply their alpha.
void colorScale(MpMeshRecord* mesh, float r, float g, float b, float a) {
  const float rgba[4] = {r, g, b, a};
  mpHostMeshSetColorScale(mpHost(), mesh, rgba);
}

// variantMode is not required: variantSource passes null for it, and the variant then uses its
// whole texture.
bool variantOk(const MpFace* face, int32_t variant) {
  return face != nullptr && variant >= 0 && variant < face->variantNum && face->variantRect != nullptr &&
         face->variantData != nullptr;
}

void variantSource(MpFace* face, int32_t variant, float lo[2], float hi[2]) {
  selectTexRect(&face->variantRect[variant], face->variantMode != nullptr ? &face->variantMode[variant] : nullptr,
                lo, hi);
}

// Positions of a region mesh: x, y of the vertices from `current`, z from `depth` (or current's z).
void placeRegion(MpFace* face, MpMeshRecord* mesh, const MpSubMesh& sub, const int32_t range[4],
                 const float* current, const float* depth) {
  // Without scratch memory the mesh keeps the positions it had and the error code is set; the
  // caller is not told otherwise.
  MpScratch pts = acquireVertexScratch(face, mesh->vertexCount);
  if (pts.data == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return;
  }
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const int32_t v = regionVertex(face, sub, range, i);
    // Face space to draw space: 0 becomes -2, 0.5 becomes 0 and 1 becomes 2. Depth is taken over
    // unscaled.
    pts.data[3 * i] = current[3 * v] * 4.0f - 2.0f;
    pts.data[3 * i + 1] = current[3 * v + 1] * 4.0f - 2.0f;
    pts.data[3 * i + 2] = depth != nullptr ? depth[v] : current[3 * v + 2];
  }
  mpHostMeshSetPositions(mpHost(), mesh, pts.data);
  releaseScratch(pts);
}

// Protects the vertex lookups in placeRegion: a mesh with more vertices than its range or list
// would make them read past the end. It also covers the null grid, so the drawers may use grid[0]
// after it.
bool regionFits(const MpFace* face, const MpMeshRecord* mesh, const MpSubMesh& sub, const int32_t range[4]) {
  return mesh != nullptr && face->grid != nullptr && mesh->vertexCount == regionCount(sub, range);
}

}  // namespace mp_region

using namespace mp_region;

int32_t buildMouthRegion(MpFace* face) {
  if (face == nullptr || face->grid == nullptr) return 1;
  const MpGrid& g = face->grid[0];
  const float* m = face->chara.mouthRect;
  int32_t* range = face->mouthRegionRange;
  // The rectangle's second value must not lie below its fourth, since grid rows count from the top
  // down. The added column and row give even a rectangle inside a single cell something to cover:
  // columns 3 and 3 become 3..4.
  range[0] = columnOf(&g, m[0]);
  range[1] = columnOf(&g, m[2]) + 1;
  range[2] = rowOf(&g, m[1]);
  range[3] = rowOf(&g, m[3]) + 1;
  clipRange(face, range);
  const MpSubMesh& sub = face->subMesh[0];
  bool failed = false;
  MpMeshRecord* mesh = createRegionMesh(sub, range, &failed);
  if (failed) return outOfMemory();
  if (mesh == nullptr) return 1;
  // Stored before the texture coordinates are made, so a failure below leaves the mesh where
  // releaseRender frees it.
  face->mouthRegionMesh = mesh;
  float lo[2], hi[2];
  rectSource(face, kRectRegion, lo, hi);
  const float unit[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Taken after rectSource, which resets the source rectangle to 0..1 when the record uses its
  // whole texture.
  const float* src = face->texRect != nullptr ? face->texRect[kRectRegion].srcRect : unit;
  return regionTexcoords(face, mesh, sub, range,
                         [&](float x, float y, float out[2]) { texRectRemap(src, lo, hi, x, y, out); });
}

int32_t buildEyeArea(MpFace* face, int32_t side) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  if (face->grid == nullptr) return 1;
  const MpGrid& g = face->grid[0];
  const float* c = eyeCenter(face, side);
  int32_t* range = face->eyeAreaRange[side];
  // This window must stay in step with the corner and the factor 4 in makeEyeArea. For a centre at
  // (0.4, 0.55) it spans x 0.275..0.525 and y from 0.7375 down to 0.4875, a quarter of the face
  // each way. The upper edge comes first because it has the lower row number.
  range[0] = columnOf(&g, c[0] - 0.125f);
  range[1] = columnOf(&g, c[0] + 0.125f);
  range[2] = rowOf(&g, c[1] + 0.1875f);
  range[3] = rowOf(&g, c[1] - 0.0625f);
  float lo[2], hi[2];
  const int32_t rect = side == 0 ? kRectEyeAreaRight : kRectEyeAreaLeft;
  rectSource(face, rect, lo, hi);
  // Without a picture of its own the area is drawn with the skin (eyeAreaTexture), so it is mapped
  // like the skin.
  const bool skin = !anime(face) && elementTexture(face, rect) == nullptr;
  bool failed = false;
  // A null mesh with `failed` false is an area without cells; drawEyeArea skips it.
  face->eyeAreaMesh[side] = makeEyeArea(face, side, lo, hi, skin, &failed);
  return failed ? outOfMemory() : 1;
}

int32_t buildMouthMeshes(MpFace* face) {
  if (face == nullptr) return 1;
  // Shades of 20 and 30 average 25, so g is 25 / 35, about 0.71. The cap keeps the scale from
  // brightening the picture for averages above 35.
  float g = (face->chara.rEyeShade + face->chara.lEyeShade) * 0.5f / 35.0f;
  if (g > 1.0f) g = 1.0f;
  for (int32_t k = 0; k < 2; ++k) {
    float lo[2], hi[2];
    // The order is crossed: mesh 0 takes rectangle 4 and mesh 1 rectangle 3. drawMouthInterior and
    // the part kinds in prepareRender rely on it.
    rectSource(face, k == 0 ? 4 : 3, lo, hi);
    face->mouthMesh[k] = makeInteriorGrid(lo, hi);
    if (face->mouthMesh[k] == nullptr) return outOfMemory();
    if (anime(face))
      colorScale(face->mouthMesh[k], 0.75f * g, 0.75f * g, 0.65f * g, 1.0f);
    else
      colorScale(face->mouthMesh[k], 1, 1, 1, 1);
  }
  return 1;
}

int32_t buildMouthLine(MpFace* face) {
  // A mouth line of fewer than five points has no strip to follow.
  if (face == nullptr || face->chara.segment[kMpSegMouthLine].num < kLinePoints) return 1;
  // Four cells by one, two rows of five vertices. The last argument is 1 here because this mesh
  // carries a colour per vertex for its fade.
  MpMeshRecord* mesh = mpHostMeshCreateGrid(mpHost(), kLinePoints - 1, 1, 1);
  if (mesh == nullptr) return outOfMemory();
  face->mouthLineMesh = mesh;
  float lo[2], hi[2];
  rectSource(face, kRectLine, lo, hi);
  float uv[kLinePoints * 2 * 2];
  float colors[kLinePoints * 2 * 4];
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t j = 0; j < kLinePoints; ++j) {
      // Row 0 is the upper edge, as in drawMouthLine. Opacity falls from 0.7 there to 0.1 at the
      // lower edge, and v runs from the middle of the rectangle to its low end, so just the lower
      // half of the picture is used.
      const int32_t i = r * kLinePoints + j;
      uv[2 * i] = lo[0] + (hi[0] - lo[0]) * static_cast<float>(j) / (kLinePoints - 1);
      uv[2 * i + 1] = r == 0 ? lo[1] + (hi[1] - lo[1]) * 0.5f : lo[1];
      colors[4 * i] = colors[4 * i + 1] = colors[4 * i + 2] = 1.0f;
      colors[4 * i + 3] = r == 0 ? 0.7f : 0.1f;
    }
  mpHostMeshSetTexcoords(mpHost(), mesh, uv);
  mpHostMeshSetColors(mpHost(), mesh, colors);
  return 1;
}

int32_t buildVariantGrid(MpFace* face, int32_t variant) {
  if (!variantOk(face, variant)) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  float lo[2], hi[2];
  variantSource(face, variant, lo, hi);
  MpMeshRecord* mesh = makeInteriorGrid(lo, hi);
  if (mesh == nullptr) return outOfMemory();
  colorScale(mesh, 1, 1, 1, 1);
  face->variantData[variant] = mesh;
  return 1;
}

int32_t buildVariantQuad(MpFace* face, int32_t variant) {
  if (!variantOk(face, variant)) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  MpMeshRecord* mesh = mpHostMeshCreateGrid(mpHost(), 1, 1, 0);
  if (mesh == nullptr) return outOfMemory();
  float lo[2], hi[2];
  variantSource(face, variant, lo, hi);
  // Vertices go top left, top right, bottom left, bottom right, and the top pair takes the high v.
  const float uv[8] = {lo[0], hi[1], hi[0], hi[1], lo[0], lo[1], hi[0], lo[1]};
  mpHostMeshSetTexcoords(mpHost(), mesh, uv);
  // Read after variantSource, which may have reset it. A source of 0..1 gives a quad from -0.5 to
  // 0.5, centred on the origin.
  const float* s = face->variantRect[variant].srcRect;
  setQuadPositions(mesh, s[0] - 0.5f, s[2] - 0.5f, s[3] - 0.5f, s[1] - 0.5f, 0.0f);
  face->variantData[variant] = mesh;
  return 1;
}

int32_t buildVariantEyeArea(MpFace* face, int32_t side, int32_t variant) {
  if (!variantOk(face, variant) || (side != 0 && side != 1) || face->grid == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  float lo[2], hi[2];
  variantSource(face, variant, lo, hi);
  bool failed = false;
  // The area uses the range buildEyeArea stored for this side, so that must have run first. It is
  // mapped as a picture of its own, never as skin.
  face->variantData[variant] = makeEyeArea(face, side, lo, hi, false, &failed);
  return failed ? outOfMemory() : 1;
}

void buildVariantMeshes(MpFace* face) {
  if (face == nullptr || face->variantData == nullptr) return;
  for (int32_t i = 0; i < face->variantNum; ++i) {
    // The id alone picks the shape: 161..200 an interior grid, 201..320 a quad, 321..340 the right
    // eye area and above 340 the left one. A lower id builds nothing and its slot stays as it was.
    const int32_t id = face->variantRect[i].id;
    int32_t ok = 1;
    if (id >= 161 && id <= 200)
      ok = buildVariantGrid(face, i);
    else if (id >= 201 && id <= 320)
      ok = buildVariantQuad(face, i);
    else if (id >= 321 && id <= 340)
      ok = buildVariantEyeArea(face, 0, i);
    else if (id > 340)
      ok = buildVariantEyeArea(face, 1, i);
    if (ok == 0) face->variantData[i] = nullptr;  // that variant shows the part's own mesh
  }
}

void drawMouthRegion(MpFace* face, MpTexture texture, float alpha) {
  if (texture == nullptr || face == nullptr) return;
  MpMeshRecord* mesh = face->mouthRegionMesh;
  const MpSubMesh& sub = face->subMesh[0];
  if (!regionFits(face, mesh, sub, face->mouthRegionRange)) return;
  int32_t count = 0;
  const float* current = currentPositions(face, kMpMouthLayerKey, &count);
  // The region's vertex numbers index the base grid, so positions of a layer with another vertex
  // count cannot be used.
  if (current == nullptr || count != face->grid[0].vertexNum) return;
  placeRegion(face, mesh, sub, face->mouthRegionRange, current, depthArray(face, kMpMouthLayerKey));
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, 1, 1, 1, alpha);
  recordDrawSlot(face, kMpSlotMouthRegion, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawEyeArea(MpFace* face, int32_t side, MpTexture texture, float alpha) {
  if (texture == nullptr || face == nullptr || (side != 0 && side != 1)) return;
  // A variant of the eye area replaces the mesh; it is built over the same range.
  MpMeshRecord* mesh = face->partCur[8 + side] != nullptr ? face->partCur[8 + side] : face->eyeAreaMesh[side];
  const MpSubMesh& sub = face->subMesh[kEyeAreaSubMesh[side]];
  const int32_t* range = face->eyeAreaRange[side];
  if (!regionFits(face, mesh, sub, range)) return;
  const int32_t vertices = face->grid[0].vertexNum;
  int32_t count = 0;
  // Above version 32 the area follows layer 1. Older faces, or a layer 1 that does not match the
  // base grid, fall back to the base layer; depth comes from the base layer in both cases.
  const float* current = face->version > 32 ? currentPositions(face, 1, &count) : nullptr;
  if (current == nullptr || count != vertices) current = currentPositions(face, 0, &count);
  if (current == nullptr || count != vertices) return;
  placeRegion(face, mesh, sub, range, current, depthArray(face, 0));
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, 1, 1, 1, alpha);
  recordDrawSlot(face, side == 0 ? kMpSlotEyeAreaRight : kMpSlotEyeAreaLeft, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawMouthInterior(MpFace* face, MpTexture texture, float yOffset, float sx, float sy, float zOffset,
                       int32_t selector, int32_t rectId, float alpha) {
  if (texture == nullptr || face == nullptr || face->texRect == nullptr || rectId < 0 ||
      rectId >= face->partCount + 31)
    return;
  // Kind 1 is the mesh of rectangle 4, kind 0 that of rectangle 3; a variant may stand in for either.
  const int32_t kind = selector == 1 ? 1 : 0;
  MpMeshRecord* mesh = face->partCur[kind] != nullptr ? face->partCur[kind] : face->mouthMesh[selector == 1 ? 0 : 1];
  constexpr int32_t n = (kInteriorCols + 1) * (kInteriorRows + 1);
  // A variant in the slot may have another shape, while the positions below are exactly 45
  // vertices.
  if (mesh == nullptr || mesh->vertexCount != n) return;
  const float* s = face->texRect[rectId].srcRect;
  const float* mc = face->chara.mouthCenter;
  float p[n * 3];
  for (int32_t i = 0; i <= kInteriorRows; ++i)
    for (int32_t j = 0; j <= kInteriorCols; ++j) {
      float* v = &p[3 * (i * (kInteriorCols + 1) + j)];
      // The source rectangle is placed in a picture sx wide, centred on the mouth. With sx = 2, a
      // source of 0..1 and a centre at 0.5, the columns run from -1 through 0 to 1.
      v[0] = -sx / 2.0f + sx * (s[0] + static_cast<float>(j) * (s[2] - s[0]) / kInteriorCols) + 4.0f * mc[0] - 2.0f;
      // The term 1 - s[3] lowers the top row by the share of the picture above the source
      // rectangle. With sy = 2, a source of 0..1, a centre at 0.3 and no offset, the rows run from
      // 0.2 down to -1.8 around -0.8.
      v[1] = sy / 2.0f - sy * (static_cast<float>(i) * (s[3] - s[1]) / kInteriorRows + (1.0f - s[3])) +
             4.0f * mc[1] - 2.0f + yOffset;
      // Depth is sampled in face space, so the draw-space position is converted back first.
      v[2] = sampleBaseDepth(face, v[0] / 4.0f + 0.5f, v[1] / 4.0f + 0.5f) + zOffset;
    }
  mpHostMeshSetPositions(mpHost(), mesh, p);
  mpHostSetTexture(mpHost(), texture);
  colorScale(mesh, 1, 1, 1, alpha);
  recordDrawSlot(face, selector == 1 ? kMpSlotMouthInner : kMpSlotMouthOuter, 1);
  mpHostDrawMeshDepth(mpHost(), mesh);
}

void drawMouthLine(MpFace* face, MpTexture texture, float alpha) {
  if (texture == nullptr || face == nullptr || face->mouthLineMesh == nullptr) return;
  const MpSegment& line = face->chara.segment[kMpSegMouthLine];
  if (line.num < kLinePoints) return;
  float p[kLinePoints * 2 * 3];
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t j = 0; j < kLinePoints; ++j) {
      float* v = &p[3 * (r * kLinePoints + j)];
      v[0] = line.v[2 * j];
      // The strip is 0.04 high in face space, centred on the line, which is 0.16 in draw space.
      v[1] = line.v[2 * j + 1] + (r == 0 ? 0.02f : -0.02f);
      v[2] = 0.0f;
    }
  // Must come before the conversion to draw space, as it works on face-space points. It also sets
  // z, so the depth offset is added after it.
  followDeformation(face, p, kLinePoints * 2);
  for (int32_t i = 0; i < kLinePoints * 2; ++i) {
    p[3 * i] = p[3 * i] * 4.0f - 2.0f;
    p[3 * i + 1] = p[3 * i + 1] * 4.0f - 2.0f;
    p[3 * i + 2] += face->mouthDepth * -0.06f;
  }
  colorScale(face->mouthLineMesh, 1, 1, 1, alpha);
  mpHostMeshSetPositions(mpHost(), face->mouthLineMesh, p);
  mpHostSetTexture(mpHost(), texture);
  recordDrawSlot(face, kMpSlotMouthLine, 1);
  mpHostDrawMeshDepth(mpHost(), face->mouthLineMesh);
}
