// The eye meshes of set-up: lid and cover meshes over the fine contour, lid line strips, anime lash
// strips and lid shades, the eyeball quads and the marker quad.

#include <cstring>

#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/render/MpEyeContour.h"
#include "portrait/render/MpRender.h"

namespace mp_eye_build {

// Builds the meshes for both eyes from the fine eye contour and the face's texture rectangles.
// mpEyeContour checks the contour and splits it into paired upper and lower points, and
// mpEyeRowPoint turns those pairs into mesh rows. The lid, cover, strip and shade builders create
// a grid, store it in the face, then set texture coordinates and colours; of the build steps, only
// buildEyeQuads sets positions. Builders return 1 on success and 0 on failure, and leave meshes
// already created in the face. A grid's size must agree with the contour's count and rows, so the
// contour has to be valid first.
constexpr int32_t kFineMax = 24;
constexpr int32_t kSimpleUpper[5] = {0, 3, 5, 7, 10};
// Each lower index is its upper partner plus 11, so the five columns pair the same points as a
// full 22-point contour would.
constexpr int32_t kSimpleLower[5] = {11, 14, 16, 18, 21};

int32_t outOfMemory() {
  mpSetError(MP_ERR_MEMORY);
  return 0;
}

bool eyeAnime(const MpFace* face) { return (face->mode & 1) != 0; }

// Texture coordinates of the lid (texRect 0) or cover (texRect 1) mesh from the rest geometry.
int32_t eyeMeshTexcoords(MpFace* face, int32_t side, MpMeshRecord* mesh, int32_t rectId) {
  MpEyeContour c;
  // A mesh that does not exist counts as success, while a refused contour is a failure.
  if (mesh == nullptr || !mpEyeContour(face, side, 4, c)) return mesh == nullptr ? 1 : 0;
  MpScratch uv = acquireUvScratch(face, mesh->vertexCount, 0);
  if (uv.data == nullptr) return outOfMemory();
  float lo[2], hi[2];
  selectTexRect(&face->texRect[rectId], &face->texMode[rectId], lo, hi);
  // Writes rows times count pairs into a buffer sized from the mesh's vertexCount, so the mesh
  // must have been built with the same simpleEye setting and point count. Zero closing amounts
  // give the open eye.
  for (int32_t r = 0; r < c.rows; ++r) {
    for (int32_t j = 0; j < c.count; ++j) {
      float p[2];
      mpEyeRowPoint(c, r, j, 0.0f, 0.0f, p);
      texRectRemap(face->texRect[rectId].srcRect, lo, hi, p[0], p[1], &uv.data[2 * (r * c.count + j)]);
    }
  }
  mpHostMeshSetTexcoords(mpHost(), mesh, uv.data);
  releaseScratch(uv);
  return 1;
}

// Colours (1, 1, 1, a) of a mesh of `count` columns and `rows` rows; `edge` gives each vertex's alpha.
template <typename Edge>
int32_t setColors(MpFace* face, MpMeshRecord* mesh, int32_t count, int32_t rows, Edge edge) {
  MpScratch col = acquireColorScratch(face, count * rows);
  if (col.data == nullptr) return outOfMemory();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t j = 0; j < count; ++j) {
      float* v = &col.data[4 * (r * count + j)];
      v[0] = v[1] = v[2] = 1.0f;
      v[3] = edge(r, j);
    }
  mpHostMeshSetColors(mpHost(), mesh, col.data);
  releaseScratch(col);
  return 1;
}

// Texture coordinates of a strip of `count` columns and two rows from texRect 2.
int32_t stripTexcoords(MpFace* face, MpMeshRecord* mesh, int32_t count, float v0, float v1) {
  MpScratch uv = acquireUvScratch(face, 2 * count, 0);
  if (uv.data == nullptr) return outOfMemory();
  float lo[2], hi[2];
  selectTexRect(&face->texRect[2], &face->texMode[2], lo, hi);
  for (int32_t j = 0; j < count; ++j) {
    const float u = lo[0] + (hi[0] - lo[0]) * static_cast<float>(j) / static_cast<float>(count);
    uv.data[2 * j] = uv.data[2 * (count + j)] = u;
    uv.data[2 * j + 1] = lo[1] + (hi[1] - lo[1]) * v0;
    uv.data[2 * (count + j) + 1] = lo[1] + (hi[1] - lo[1]) * v1;
  }
  mpHostMeshSetTexcoords(mpHost(), mesh, uv.data);
  releaseScratch(uv);
  return 1;
}

// The rectangle ids of the five eyeball quads of a side (-1: none).
void quadRects(const MpFace* face, int32_t side, int32_t ids[5]) {
  if (eyeAnime(face)) {
    // Each quad maps the rectangle of the element it is drawn with: the pupil (quad 3) is the ring's
    // picture made small, the highlight (quad 4) its own; taken in quad order (19 for the pupil, the
    // skin for the highlight) a face atlas would show the skin over every eye.
    const int32_t a[5] = {16, 17, 18, 17, 19};
    std::memcpy(ids, a, sizeof a);
  } else {
    // Quads 1 and 3 have no rectangle in this mode; buildEyeQuads still creates their meshes but
    // leaves them without coordinates.
    const int32_t right[5] = {8, -1, 6, -1, 10}, left[5] = {9, -1, 7, -1, 11};
    std::memcpy(ids, side == 0 ? right : left, sizeof right);
  }
}

}  // namespace mp_eye_build

using namespace mp_eye_build;

bool mpEyeContour(const MpFace* face, int32_t side, int32_t minPoints, MpEyeContour& out) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  const MpSegment& s = face->chara.segment[side == 0 ? kMpSegRightEyeFine : kMpSegLeftEyeFine];
  const bool simple = face->simpleEye != 0;
  // The simple eye reads up to index 21, so it needs 22 points whatever minPoints says. The
  // callers here pass 4, which gives two columns, the least that forms a grid cell.
  if (s.num < (simple ? 22 : minPoints) || s.num > kFineMax) {
    mpRefuseData("render: the %s eye's fine contour has %d points", side == 0 ? "right" : "left", s.num);
    return false;
  }
  out.count = simple ? 5 : s.num / 2;
  for (int32_t j = 0; j < out.count; ++j) {
    // Upper point j is joined to lower point j, so both halves of the contour must run in the same
    // direction across the eye.
    const int32_t u = simple ? kSimpleUpper[j] : j, l = simple ? kSimpleLower[j] : out.count + j;
    out.upper[j][0] = s.v[2 * u];
    out.upper[j][1] = s.v[2 * u + 1];
    out.lower[j][0] = s.v[2 * l];
    out.lower[j][1] = s.v[2 * l + 1];
  }
  out.rows = simple ? 5 : 8;
  // In anime mode the extensions come from the face's own data and can be changed by
  // setLidExtension; otherwise they are fixed.
  if ((face->mode & 1) != 0) {
    out.farExt = s.v[kMpFineLidFar];
    out.nearExt = s.v[kMpFineLidNear];
    out.lowerExt = 0.8f;
  } else {
    out.farExt = 0.12f;
    out.nearExt = 0.1f;
    out.lowerExt = 0.4f;
  }
  return true;
}

// Places a vertex on the line through an upper and lower point, as a fraction of their distance.
// hi moves the upper lid edge down and lo moves the lower one up; they meet when hi + lo is 1, for
// example 0.6 and 0.4.
void mpEyeRowPoint(const MpEyeContour& c, int32_t r, int32_t j, float hi, float lo, float out[2]) {
  const float* U = c.upper[j];
  const float* L = c.lower[j];
  const float A = c.farExt, B = c.nearExt;
  for (int32_t a = 0; a < 2; ++a) {
    const float d = L[a] - U[a];
    // These rows lie above the upper lid edge, starting at -A. With 8 rows, A 0.12, B 0.1 and hi
    // 0, row 0 is at -0.12 and row 4 at 0.02 * 4/6 - 0.12, about -0.107; row 5 then lies on the
    // contour itself.
    if (r <= c.rows - 4) {
      const float S = static_cast<float>(r) / static_cast<float>(c.rows - 2);
      out[a] = U[a] + ((A + (hi - B)) * S - A) * d;
    } else if (r == c.rows - 3) {
      out[a] = U[a] + d * hi;
    } else if (r == c.rows - 2) {
      out[a] = L[a] - d * lo;
    } else {
      out[a] = L[a] + d * c.lowerExt;
    }
  }
}

int32_t buildEyeMeshes(MpFace* face, int32_t side) {
  MpEyeContour c;
  if (!mpEyeContour(face, side, 4, c)) return 0;
  MpMeshRecord*& lid = face->eyeLidMesh[side];
  MpMeshRecord*& cover = face->eyeCoverMesh[side];
  lid = mpHostMeshCreateGrid(mpHost(), c.count - 1, c.rows - 1, 1);
  if (lid == nullptr) return outOfMemory();
  cover = mpHostMeshCreateGrid(mpHost(), c.count - 1, c.rows - 1, 1);
  if (cover == nullptr) return outOfMemory();
  if (eyeMeshTexcoords(face, side, lid, 0) == 0 || eyeMeshTexcoords(face, side, cover, 1) == 0) return 0;
  // The outer columns and the bottom row fade to nothing on the full mesh, but keep 0.8 on the
  // coarse simple one. The top row stays opaque.
  const float edge = face->simpleEye != 0 ? 0.8f : 0.0f;
  auto alpha = [&](int32_t r, int32_t j) { return j == 0 || j == c.count - 1 || r == c.rows - 1 ? edge : 1.0f; };
  return setColors(face, lid, c.count, c.rows, alpha) != 0 && setColors(face, cover, c.count, c.rows, alpha) != 0;
}

int32_t setLidExtension(MpFace* face, float nearValue, float farValue, int32_t side) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Without the anime bit the contour ignores these values, so there is nothing to store or
  // rebuild.
  if ((face->mode & 1) == 0) return 1;
  MpSegment& s = face->chara.segment[side == 0 ? kMpSegRightEyeFine : kMpSegLeftEyeFine];
  s.v[kMpFineLidNear] = nearValue;
  s.v[kMpFineLidFar] = farValue;
  // The extensions move the rest rows, so both meshes need new texture coordinates; their colours
  // and grid size do not depend on them.
  return eyeMeshTexcoords(face, side, face->eyeLidMesh[side], 0) != 0 &&
         eyeMeshTexcoords(face, side, face->eyeCoverMesh[side], 1) != 0;
}

int32_t buildLidLine(MpFace* face, int32_t side) {
  MpEyeContour c;
  if (!mpEyeContour(face, side, 4, c)) return 0;
  MpMeshRecord*& m = face->lidLineStrip[side];
  m = mpHostMeshCreateGrid(mpHost(), c.count - 1, 1, 1);
  if (m == nullptr) return outOfMemory();
  if (stripTexcoords(face, m, c.count, 0.75f, 0.52f) == 0) return 0;
  // Both end columns are transparent, so the line fades out towards the corners of the eye.
  return setColors(face, m, c.count, 2, [&](int32_t, int32_t j) { return j == 0 || j == c.count - 1 ? 0.0f : 1.0f; });
}

int32_t buildLashStrips(MpFace* face) {
  for (int32_t side = 0; side < 2; ++side) {
    MpEyeContour c;
    if (!mpEyeContour(face, side, 4, c)) return 0;
    MpMeshRecord*& m = face->lashStrip[side];
    m = mpHostMeshCreateGrid(mpHost(), c.count - 1, 1, 1);
    if (m == nullptr) return outOfMemory();
    if (stripTexcoords(face, m, c.count, 0.5f, 0.0f) == 0) return 0;
    // Alpha falls from 0.7 on the first row to 0.1 on the second, alike in every column.
    if (setColors(face, m, c.count, 2, [](int32_t r, int32_t) { return r == 0 ? 0.7f : 0.1f; }) == 0) return 0;
  }
  return 1;
}

int32_t buildLidShade(MpFace* face, int32_t side) {
  MpEyeContour c;
  if (!mpEyeContour(face, side, 4, c)) return 0;
  MpMeshRecord*& m = face->lidShadeMesh[side];
  m = mpHostMeshCreateGrid(mpHost(), c.count - 1, 4, 1);
  if (m == nullptr) return outOfMemory();
  MpScratch uv = acquireUvScratch(face, 5 * c.count, 0);
  if (uv.data == nullptr) return outOfMemory();
  float lo[2], hi[2];
  selectTexRect(&face->texRect[20], &face->texMode[20], lo, hi);
  for (int32_t i = 0; i < 5; ++i) {
    // Uses the same spacing as the first five rows of the eight-row lid mesh with hi at 0, so a
    // change to mpEyeRowPoint's upper rows belongs here too.
    const float S = static_cast<float>(i) / 6.0f;
    const float f = (c.farExt - c.nearExt) * S - c.farExt;
    for (int32_t j = 0; j < c.count; ++j) {
      const float p[2] = {c.upper[j][0] + f * (c.lower[j][0] - c.upper[j][0]),
                          c.upper[j][1] + f * (c.lower[j][1] - c.upper[j][1])};
      texRectRemap(face->texRect[20].srcRect, lo, hi, p[0], p[1], &uv.data[2 * (i * c.count + j)]);
    }
  }
  mpHostMeshSetTexcoords(mpHost(), m, uv.data);
  releaseScratch(uv);
  // Transparent around the whole border, half strength on row 1 and full on rows 2 and 3.
  return setColors(face, m, c.count, 5, [&](int32_t r, int32_t j) {
    if (j == 0 || j == c.count - 1 || r == 0 || r == 4) return 0.0f;
    return r == 1 ? 0.5f : 1.0f;
  });
}

int32_t buildEyeQuads(MpFace* face) {
  for (int32_t side = 0; side < 2; ++side) {
    int32_t ids[5];
    quadRects(face, side, ids);
    for (int32_t s = 0; s < 5; ++s) {
      MpMeshRecord*& q = face->eyeQuad[side][s];
      q = mpHostMeshCreateGrid(mpHost(), 1, 1, 0);
      if (q == nullptr) return outOfMemory();
      if (ids[s] < 0) continue;
      MpTexRect& rect = face->texRect[ids[s]];
      float lo[2], hi[2];
      selectTexRect(&rect, &face->texMode[ids[s]], lo, hi);
      // Corners go top left, top right, bottom left, bottom right, the order setQuadPositions
      // uses; the top edge takes hi[1].
      const float uv[8] = {lo[0], hi[1], hi[0], hi[1], lo[0], lo[1], hi[0], lo[1]};
      mpHostMeshSetTexcoords(mpHost(), q, uv);
      // Subtracting 0.5 moves the origin to the middle of the unit square: a srcRect of 0.25, 0.5,
      // 0.75, 1 gives x from -0.25 to 0.25 and y from 0 to 0.5.
      setQuadPositions(q, rect.srcRect[0] - 0.5f, rect.srcRect[2] - 0.5f, rect.srcRect[3] - 0.5f,
                       rect.srcRect[1] - 0.5f, 0.0f);
    }
  }
  // Hosts that draw no marker do without it.
  face->markerQuad = mpHostMeshCreateGrid(mpHost(), 1, 1, 0);
  // A missing marker is no error, unlike a missing eyeball quad. It maps the full 0 to 1 range and
  // gets no positions here.
  if (face->markerQuad != nullptr) {
    const float uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    mpHostMeshSetTexcoords(mpHost(), face->markerQuad, uv);
  }
  return 1;
}

void setQuadPositions(MpMeshRecord* mesh, float xLeft, float xRight, float yTop, float yBottom, float z) {
  const float p[12] = {xLeft, yTop, z, xRight, yTop, z, xLeft, yBottom, z, xRight, yBottom, z};
  mpHostMeshSetPositions(mpHost(), mesh, p);
}

// Replaces the quad's positions before drawing and leaves its texture coordinates as they were
// built.
void drawQuad(MpMeshRecord* mesh, float xLeft, float xRight, float yTop, float yBottom, float z) {
  setQuadPositions(mesh, xLeft, xRight, yTop, yBottom, z);
  mpHostDrawMeshDepth(mpHost(), mesh);
}
