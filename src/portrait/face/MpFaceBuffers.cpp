// A face's per-vertex work buffers, shared between layer keys whose data would be equal, the default
// grid of faces without grids of their own, and the mesh block of precomputed depths, displacements and
// rotation weights that may follow the face data.

#include <cstring>
#include <initializer_list>

#include "base/ByteReader.h"
#include "portrait/face/MpFace.h"

namespace mp_face_buffers {

// One entry of the layer list as the buffers see it.
struct Entry {
  // The key is an index into the face's per-key tables (currentIndex, depthIndex, turnIndex,
  // exprDispIndex). Several part records may carry the same key.
  int32_t key;
  // A grid number already resolved by gridOf, so it can be used on face->grid without another
  // range check.
  int32_t grid;
  int32_t maskBit;
  int32_t depthMap;
  int32_t weightMap;
  bool skipped;  // key 1 of files up to version 32 has no current buffer and no displacement table
};

// Buffer numbers per entry and the vertex count of every buffer.
struct Assignment {
  // The arrays have one place more than the part limit because listEntries appends the
  // mouth-interior layer after the part records.
  int32_t entryCount = 0;
  Entry entries[kMpMaxParts + 1];
  // The three number arrays are filled up to entryCount by assignBuffers; -1 means that the entry
  // has no buffer of that kind.
  int32_t current[kMpMaxParts + 1];
  int32_t depth[kMpMaxParts + 1];
  int32_t turn[kMpMaxParts + 1];
  int32_t currentCount = 0, depthCount = 0, turnCount = 0;
  // The vertex arrays are indexed by buffer number, not by entry: two entries that share buffer 1
  // both find its size at index 1.
  int32_t currentVertices[kMpMaxParts + 1];
  int32_t depthVertices[kMpMaxParts + 1];
  int32_t turnVertices[kMpMaxParts + 1];
};

// A grid number the face does not have falls back to grid 0: with 3 grids, index 5 gives 0. A face
// without grids of its own has gridNum 0, so its parts end up on the default grid in slot 0.
int32_t gridOf(const MpFace* face, int32_t gridIndex) { return gridIndex >= 0 && gridIndex < face->gridNum ? gridIndex : 0; }
int32_t verticesOf(const MpFace* face, int32_t grid) { return face->grid[grid].vertexNum; }

// The layer list: the part records in order, then the mouth-interior layer.
void listEntries(const MpFace* face, Assignment& a) {
  a.entryCount = 0;
  for (int32_t i = 0; i < face->partNum; ++i) {
    const MpPart& p = face->part[i];
    a.entries[a.entryCount++] = {p.key, gridOf(face, p.gridIndex), p.maskBit, p.depthMapIndex, p.weightMapIndex,
                                 face->version <= 32 && p.key == 1};
  }
  // The mouth layer stands last with grid 0 and mask bit 1, so it takes over the current buffer of
  // an earlier part with the same pair and gets a new one otherwise.
  a.entries[a.entryCount++] = {kMpMouthLayerKey, 0, 1, 0, 0, false};
}

// Grid and mask bit must agree. The pair grid 0 and mask bit 0 also depends on the version: shared
// below 23, separate for each entry from 23 to 34, and from 35 shared unless one of the two has
// key 0. In version 36, keys 0, 2 and 3 with that pair get buffers 0, 1 and 1.
bool sharesCurrent(const MpFace* face, const Entry& a, const Entry& b) {
  if (a.grid != b.grid || a.maskBit != b.maskBit) return false;
  if (a.grid != 0 || a.maskBit != 0) return true;
  if (face->version < 23) return true;
  if (face->version <= 34) return false;
  return a.key != 0 && b.key != 0;
}

// Numbers buffers in order of first use: an entry takes the buffer of the first earlier entry that
// `same` accepts (entries without a buffer of this kind have the number -1 and are passed over).
template <typename Same>
int32_t assign(const Assignment& a, int32_t index, const int32_t* numbers, int32_t& count, int32_t* vertices,
               int32_t entryVertices, Same same) {
  // The numbers of the entries before `index` must already be set, so the caller has to go through
  // the list in ascending order.
  for (int32_t j = 0; j < index; ++j) {
    if (numbers[j] < 0) continue;
    if (same(a.entries[j], a.entries[index])) return numbers[j];
  }
  // Recording the size of the first user is enough, because the conditions passed in as `same` all
  // demand equal grids and so equal vertex counts.
  vertices[count] = entryVertices;
  return count++;
}

// The result depends on the part records, the grids and the version alone. mpReadMeshBlock relies
// on this: it runs the numbering again and must get the numbers mpAllocFaceBuffers allocated by.
void assignBuffers(const MpFace* face, Assignment& a) {
  listEntries(face, a);
  for (int32_t i = 0; i < a.entryCount; ++i) {
    const Entry& e = a.entries[i];
    // The -1 stays for a skipped entry's current buffer, and for the turn number below version 37,
    // where turn weights belong to grids.
    a.current[i] = a.depth[i] = a.turn[i] = -1;
    const int32_t n = verticesOf(face, e.grid);
    // The skipped key still has its depths: the eye-area pass of old faces draws by them.
    if (!e.skipped)
      a.current[i] = assign(a, i, a.current, a.currentCount, a.currentVertices, n,
                            [face](const Entry& x, const Entry& y) { return sharesCurrent(face, x, y); });
    a.depth[i] = assign(a, i, a.depth, a.depthCount, a.depthVertices, n,
                        [](const Entry& x, const Entry& y) { return x.grid == y.grid && x.depthMap == y.depthMap; });
    if (face->version >= 37)
      a.turn[i] = assign(a, i, a.turn, a.turnCount, a.turnVertices, n,
                         [](const Entry& x, const Entry& y) { return x.grid == y.grid && x.weightMap == y.weightMap; });
  }
}

// At least one slot is requested even for a count of 0, so that a null result means a failed
// allocation and not an empty table.
float** allocTable(int32_t count) { return static_cast<float**>(mpAllocZero(count > 0 ? count : 1, sizeof(float*))); }

// A negative vertex count leaves its slot as it is, which is how a table keeps a gap. After a
// failure the buffers allocated so far remain in the table for the caller to release with the
// face.
bool allocBuffers(float** table, int32_t count, const int32_t* vertices, int64_t floatsPerVertex) {
  for (int32_t i = 0; i < count; ++i) {
    if (vertices[i] < 0) continue;
    // The product is formed in 64 bits, because a displacement table takes two floats per vertex
    // and expression and the expression count has no small fixed limit.
    table[i] = static_cast<float*>(mpAllocZero(static_cast<int64_t>(vertices[i]) * floatsPerVertex, 4));
    if (table[i] == nullptr) return false;
  }
  return true;
}

// The layers of a face without part records: keys 0, 131 and 2 with buffers of their own.
bool allocWithoutParts(MpFace* face) {
  // Grid 0 must exist by now: either the file's first grid or the one from mpBuildDefaultGrid.
  const int32_t n = verticesOf(face, 0);
  const int32_t three[3] = {n, n, n};
  // The -1 leaves depth slot 1 empty. The mouth layer, which has number 1 in the other tables,
  // uses the depths of key 0 instead.
  const int32_t depths[3] = {n, -1, n};
  face->currentNum = 3;
  face->current = allocTable(3);
  face->depthNum = 2;
  face->depth = allocTable(3);
  // The table count comes from the file or its default of 4. mpAllocFaceBuffers has refused counts
  // below 3, so the slots 0 to 2 assigned below exist.
  face->exprDispNum = face->defaultTableNum;
  face->exprDisp = allocTable(face->exprDispNum);
  if (face->current == nullptr || face->depth == nullptr || face->exprDisp == nullptr) return false;
  if (!allocBuffers(face->current, 3, three, 3) || !allocBuffers(face->depth, 3, depths, 1)) return false;
  for (int32_t i = 0; i < face->exprDispNum; ++i) {
    face->exprDispVertices[i] = n;
    face->exprDisp[i] = static_cast<float*>(mpAllocZero(static_cast<int64_t>(n) * face->numExpr * 2, 4));
    if (face->exprDisp[i] == nullptr) return false;
  }
  face->currentIndex[0] = face->exprDispIndex[0] = 0;
  face->currentIndex[kMpMouthLayerKey] = face->exprDispIndex[kMpMouthLayerKey] = 1;
  face->currentIndex[2] = face->exprDispIndex[2] = 2;
  face->depthIndex[0] = face->depthIndex[kMpMouthLayerKey] = 0;
  face->depthIndex[2] = 2;
  return true;
}

// The first key of the layer list holding each buffer number keeps it in the index table.
void fillIndex(uint8_t* table, const Assignment& a, const int32_t* numbers) {
  // The flags are kept per key: if a key has several records, the first one with a buffer decides.
  // Two records of key 5 with numbers 1 and 3 give table[5] = 1, while different keys may well
  // hold the same number.
  bool seen[kMpLayerKeys] = {};
  for (int32_t i = 0; i < a.entryCount; ++i) {
    if (numbers[i] < 0 || seen[a.entries[i].key]) continue;
    seen[a.entries[i].key] = true;
    table[a.entries[i].key] = static_cast<uint8_t>(numbers[i]);
  }
}

// From version 37 turn weights are shared between layers by grid and weight map; before that there
// is one array per grid and the index table holds grid numbers. mpReadMeshBlock makes the same
// distinction, so both must change together.
bool allocTurnBuffers(MpFace* face, const Assignment& a) {
  if (face->version >= 37) {
    face->turnNum = face->turnBuffers = a.turnCount;
    face->turnWeight = allocTable(a.turnCount);
    if (face->turnWeight == nullptr || !allocBuffers(face->turnWeight, a.turnCount, a.turnVertices, 1)) return false;
    fillIndex(face->turnIndex, a, a.turn);
    return true;
  }
  // Before version 37 every grid has its turn weights.
  face->turnNum = 0;
  // turnBuffers is the number of slots in either arrangement, while turnNum is 0 when the weights
  // belong to grids.
  face->turnBuffers = face->gridTableNum;
  face->turnWeight = allocTable(face->gridTableNum);
  if (face->turnWeight == nullptr) return false;
  for (int32_t g = 0; g < face->gridTableNum; ++g) {
    face->turnWeight[g] = static_cast<float*>(mpAllocZero(verticesOf(face, g), 4));
    if (face->turnWeight[g] == nullptr) return false;
  }
  for (int32_t i = 0; i < a.entryCount; ++i) face->turnIndex[a.entries[i].key] = static_cast<uint8_t>(a.entries[i].grid);
  return true;
}

bool allocLayerTables(MpFace* face) {
  // partCount is the highest part key plus 1, so the tables can be indexed by key. Three slots are
  // the minimum because a face without parts uses keys 0 and 2.
  face->layerTableNum = face->partCount < 2 ? 3 : face->partCount + 1;
  face->layerTexcoord = allocTable(face->layerTableNum);
  face->layerMesh = static_cast<MpMeshRecord**>(mpAllocZero(face->layerTableNum, sizeof(MpMeshRecord*)));
  if (face->layerTexcoord == nullptr || face->layerMesh == nullptr) return false;
  if (face->partNum == 0) {
    for (int32_t key : {0, 2}) {
      face->layerTexcoord[key] = static_cast<float*>(mpAllocZero(static_cast<int64_t>(verticesOf(face, 0)) * 2, 4));
      if (face->layerTexcoord[key] == nullptr) return false;
    }
    return true;
  }
  for (int32_t i = 0; i < face->partNum; ++i) {
    const MpPart& p = face->part[i];
    // A key that occurs again keeps the texture coordinates sized by its first record; allocating
    // again would lose the first buffer.
    if (face->layerTexcoord[p.key] != nullptr) continue;
    const int32_t n = verticesOf(face, gridOf(face, p.gridIndex));
    face->layerTexcoord[p.key] = static_cast<float*>(mpAllocZero(static_cast<int64_t>(n) * 2, 4));
    if (face->layerTexcoord[p.key] == nullptr) return false;
  }
  return true;
}

bool readFloats(qv::ByteReader& r, float* out, int64_t count, const char* what) {
  // The whole array is checked before the first value is read, so the loop needs no test of its
  // own. Dividing the remaining bytes avoids an overflow that multiplying the count could cause.
  if (count < 0 || static_cast<uint64_t>(count) > r.remaining() / 4) {
    mpRefuseData("mesh block: %s of %lld values past the end of the file", what, static_cast<long long>(count));
    return false;
  }
  for (int64_t i = 0; i < count; ++i) r.readF32(out[i]);
  return true;
}

}  // namespace mp_face_buffers

using namespace mp_face_buffers;

bool mpBuildDefaultGrid(MpFace* face) {
  const int32_t columns = mpGridColumns(), rows = mpGridRows();
  const float* cx = mpColumnPositions();
  const float* ry = mpRowPositions();
  if (cx == nullptr || ry == nullptr || columns < 1 || rows < 1) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  face->grid = static_cast<MpGrid*>(mpAllocZero(1, sizeof(MpGrid)));
  if (face->grid == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  // gridNum stays 0 and only the table size becomes 1. The face is thus still known as one without
  // grids of its own, while grid[0] can be used like a loaded grid.
  face->gridTableNum = 1;
  MpGrid& g = face->grid[0];
  g.cols = columns;
  g.rows = rows;
  // A grid of 2 x 3 cells has 3 x 4 = 12 vertices and 6 x 2 x 3 = 36 triangle indexes. The indexes
  // are stored in 16 bits, so the vertex numbers must fit there.
  g.vertexNum = g.listNum = (columns + 1) * (rows + 1);
  g.triNum = 6 * columns * rows;
  g.pos = static_cast<float*>(mpAllocZero(static_cast<int64_t>(g.vertexNum) * 2, 4));
  g.list = static_cast<uint16_t*>(mpAllocZero(g.listNum, 2));
  g.tri = static_cast<uint16_t*>(mpAllocZero(g.triNum, 2));
  g.colIndex = static_cast<uint8_t*>(mpAllocZero(kMpGridIndexEntries, 1));
  g.rowIndex = static_cast<uint8_t*>(mpAllocZero(kMpGridIndexEntries, 1));
  if (g.pos == nullptr || g.list == nullptr || g.tri == nullptr || g.colIndex == nullptr || g.rowIndex == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  for (int32_t i = 0; i <= rows; ++i) {
    for (int32_t j = 0; j <= columns; ++j) {
      // Vertices run along a row first, with columns + 1 of them per row; the triangles below
      // count on the same order.
      const int32_t v = j + (columns + 1) * i;
      g.pos[2 * v] = cx[j];
      g.pos[2 * v + 1] = ry[i];
    }
  }
  for (int32_t i = 0; i < g.listNum; ++i) g.list[i] = static_cast<uint16_t>(i);
  uint16_t* t = g.tri;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      const int32_t a = (columns + 1) * i + j;
      const int32_t b = (columns + 1) * (i + 1) + j;
      // Two triangles per cell that share the edge from b to a + 1. With 2 columns the first cell
      // has a = 0 and b = 3 and gives 0, 3, 1 and 1, 3, 4.
      const int32_t cell[6] = {a, b, a + 1, a + 1, b, b + 1};
      for (int32_t n : cell) *t++ = static_cast<uint16_t>(n);
    }
  }
  for (int32_t i = 0; i < kMpGridIndexEntries; ++i) {
    const float at = static_cast<float>(i) / 100.0f;
    // Finds the first column position beyond the coordinate; the cell begins one column earlier.
    // With positions 0, 0.5 and 1, entry 60 (0.6) stops at j = 2 and gives cell 1, and entry 20
    // stops at j = 1 and gives cell 0. The loop ends at the last column, so the result stays below
    // the column count.
    int32_t j = 0;
    while (j < columns && !(cx[j] > at)) ++j;
    g.colIndex[i] = static_cast<uint8_t>(j - 1 > 0 ? j - 1 : 0);
    int32_t l = 0;
    for (int32_t row = rows; row >= 1; --row) {
      if (ry[row] > at) {
        l = row;
        break;
      }
    }
    g.rowIndex[i] = static_cast<uint8_t>(l - 1 > 0 ? l - 1 : 0);
  }
  return true;
}

// Needs the grids, parts and expression count in place. On failure the face is left partly
// allocated, and mpCreateFace releases it.
bool mpAllocFaceBuffers(MpFace* face) {
  if (face->partNum == 0 && face->defaultTableNum < 3) {
    mpRefuseData("section 13: %d displacement tables, a face without parts needs 3", face->defaultTableNum);
    return false;
  }
  // The fallback vertices serve whichever grid is drawn, so they are sized for the largest one,
  // three floats a vertex.
  int32_t largest = 0;
  for (int32_t g = 0; g < face->gridTableNum; ++g)
    if (face->grid[g].vertexNum > largest) largest = face->grid[g].vertexNum;
  face->fallbackVerts = static_cast<float*>(mpAllocZero(static_cast<int64_t>(largest) * 3, 4));
  Assignment a;
  assignBuffers(face, a);
  bool ok = face->fallbackVerts != nullptr;
  if (ok && face->partNum == 0) {
    ok = allocWithoutParts(face);
  } else if (ok) {
    // Current positions and displacement tables use the same numbering: each current buffer has a
    // displacement table with the same number and vertex count.
    face->currentNum = face->exprDispNum = a.currentCount;
    face->depthNum = a.depthCount;
    face->current = allocTable(a.currentCount);
    face->exprDisp = allocTable(a.currentCount);
    face->depth = allocTable(a.depthCount);
    ok = face->current != nullptr && face->exprDisp != nullptr && face->depth != nullptr &&
         allocBuffers(face->current, a.currentCount, a.currentVertices, 3) &&
         allocBuffers(face->exprDisp, a.currentCount, a.currentVertices, static_cast<int64_t>(face->numExpr) * 2) &&
         allocBuffers(face->depth, a.depthCount, a.depthVertices, 1);
    // These sizes outlive the assignment: the mesh block reader and mpLoadFaceAnimConfig use them
    // to size their reads and new tables.
    for (int32_t i = 0; i < a.currentCount; ++i) face->exprDispVertices[i] = a.currentVertices[i];
    if (ok) {
      fillIndex(face->currentIndex, a, a.current);
      fillIndex(face->exprDispIndex, a, a.current);
      fillIndex(face->depthIndex, a, a.depth);
    }
  }
  ok = ok && allocTurnBuffers(face, a) && allocLayerTables(face);
  if (ok) {
    face->exprWork = static_cast<float*>(mpAllocZero(face->numExpr, 4));
    ok = face->exprWork != nullptr;
  }
  if (!ok) {
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  // A key without a part record was not touched by fillIndex and keeps index 0, so these pointers
  // can lead to another key's buffer.
  face->baseCurrent = face->current[face->currentIndex[0]];
  face->baseDepth = face->depth[face->depthIndex[0]];
  face->frontDepth = face->depth[face->depthIndex[2]];
  return true;
}

// Fills buffers that mpAllocFaceBuffers has already allocated and set up, and allocates none. The
// block holds the map size, the depths of keys 0 and 2, displacement tables, turn weights and then
// a counted list of numbered depth buffers. Nothing in it marks where a part begins, so the sizes
// and the order must match exactly.
bool mpReadMeshBlock(MpFace* face, const uint8_t* block, size_t size, bool bigEndian) {
  qv::ByteReader r(block, size, bigEndian ? qv::Endian::Big : qv::Endian::Little);
  Assignment a;
  assignBuffers(face, a);
  int32_t width = 0, height = 0;
  if (!r.readI32(width) || !r.readI32(height)) {
    mpRefuseData("mesh block: the map size lies past the end of the file");
    return false;
  }
  if (width < 0 || height < 0) {
    mpRefuseData("mesh block: map size %d x %d below 0", width, height);
    return false;
  }
  face->mapWidth = width;
  face->mapHeight = height;
  // Keys 0 and 2 are read by their own grids (grid 0 without a record), though a key without a record
  // shares another key's buffer, which may be larger; one that is smaller cannot hold them.
  for (const int32_t key : {0, 2}) {
    const int32_t vertices = verticesOf(face, mpKeyGrid(face, key));
    // Without parts the assignment knows just the mouth layer, so the room is taken from grid 0,
    // by which allocWithoutParts sized both buffers.
    const int32_t room = face->partNum == 0 ? verticesOf(face, 0) : a.depthVertices[face->depthIndex[key]];
    float* buffer = key == 0 ? face->baseDepth : face->frontDepth;
    if (buffer == nullptr || vertices > room) {
      mpRefuseData("mesh block: the depths of key %d (%d vertices) do not fit its buffer of %d", key, vertices, room);
      return false;
    }
    if (!readFloats(r, buffer, vertices, key == 0 ? "base depth" : "front depth")) return false;
  }

  // Displacement tables and turn weights, once per buffer in layer-list order.
  const int32_t listStart = face->partNum == 0 ? a.entryCount - 1 : 0;
  // Indexed by buffer number; 256 flags cover what the one-byte index tables can hold.
  bool seen[256] = {};
  for (int32_t i = listStart; i < a.entryCount; ++i) {
    const Entry& e = a.entries[i];
    // A skipped entry has no displacement table, and reading one for it would shift everything
    // after it in the block.
    if (e.skipped) continue;
    const int32_t buffer = face->currentIndex[e.key];
    if (seen[buffer]) continue;
    seen[buffer] = true;
    const int32_t table = face->exprDispIndex[e.key];
    const int32_t vertices = face->exprDispVertices[table];
    if (!readFloats(r, face->exprDisp[table], static_cast<int64_t>(vertices) * face->numExpr * 2, "displacement table"))
      return false;
  }
  if (face->version < 37) {
    for (int32_t g = 0; g < face->gridTableNum; ++g)
      if (!readFloats(r, face->turnWeight[g], verticesOf(face, g), "turn weights")) return false;
  } else {
    // The flags marked displacement buffers until now. Turn weights have a numbering of their own,
    // so the flags must start afresh.
    std::memset(seen, 0, sizeof seen);
    for (int32_t i = listStart; i < a.entryCount; ++i) {
      const Entry& e = a.entries[i];
      if (e.skipped) continue;
      const int32_t buffer = face->turnIndex[e.key];
      if (seen[buffer]) continue;
      seen[buffer] = true;
      if (!readFloats(r, face->turnWeight[buffer], a.turnVertices[buffer], "turn weights")) return false;
    }
  }

  int32_t depthCount = 0;
  if (!r.readI32(depthCount)) {
    mpRefuseData("mesh block: the depth count lies past the end of the file");
    return false;
  }
  // Each list entry begins with a 4-byte number, so a count above a quarter of the remaining bytes
  // cannot be true.
  if (depthCount < 0 || static_cast<uint64_t>(depthCount) > r.remaining() / 4) {
    mpRefuseData("mesh block: %d depth buffers past the end of the file", depthCount);
    return false;
  }
  face->meshDepthCount = depthCount;
  for (int32_t k = 0; k < depthCount; ++k) {
    int32_t number = -1;
    if (!r.readI32(number)) {
      mpRefuseData("mesh block: depth buffer %d lies past the end of the file", k);
      return false;
    }
    // The vertex count of the first key that uses the buffer.
    int32_t vertices = -1;
    // allocWithoutParts creates depth buffers 0 and 2 and no others.
    if (face->partNum == 0) {
      if (number == 0 || number == 2) vertices = verticesOf(face, 0);
    } else {
      for (int32_t i = 0; i < a.entryCount && vertices < 0; ++i)
        if (a.depth[i] == number) vertices = a.depthVertices[number];
    }
    // The order of the tests matters: `vertices` is set just for numbers some layer uses, so the
    // depth table is not indexed with an unknown number.
    if (vertices < 0 || number < 0 || face->depth[number] == nullptr) {
      mpRefuseData("mesh block: depth buffer %d is used by no layer", number);
      return false;
    }
    // The list may name a buffer already filled as base or front depth; the later values then
    // replace the earlier ones.
    if (!readFloats(r, face->depth[number], vertices, "depth buffer")) return false;
  }
  return true;
}
