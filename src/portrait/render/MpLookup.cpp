// Layer-list entries, the per-key arrays behind them and the grid cell search.

#include "portrait/render/MpLookup.h"

#include "portrait/face/MpFace.h"

namespace mp_lookup {

// Turns a layer key into the arrays behind it. A key is first checked by keyed or hasOwnCurrent,
// then mapped to a buffer index or a grid, and the index is compared with the number of buffers
// before a pointer is given out. This test decides between the two schemes: with parts the layer
// list and the index tables apply, without them the built-in layers do. columnOf and rowOf stand
// apart and find the cell of a grid that holds a point.
bool hasParts(const MpFace* face) { return face->partNum > 0 && face->part != nullptr; }

// The entry of the layer list holding the key, or -1; without parts every key maps to a built-in.
int32_t findEntry(const MpFace* face, int32_t key) {
  // If two parts carry the same key, the first one wins.
  for (int32_t i = 0; i < face->partNum; ++i)
    if (face->part[i].key == key) return i;
  // The mouth layer has no part record and sits just after the last one: with 5 parts its entry is
  // 5.
  return key == kMpMouthLayerKey ? face->partNum : -1;
}

// The key whose buffers a key uses without parts: 2 and 131 their own, every other the base layer.
int32_t builtinKey(int32_t key) { return key == 2 || key == kMpMouthLayerKey ? key : 0; }

bool keyed(const MpFace* face, int32_t key) {
  // The range test protects the tables that are indexed by key.
  if (face == nullptr || key < 0 || key >= kMpLayerKeys) return false;
  if (!hasParts(face)) return true;
  return findEntry(face, key) >= 0;
}

// Key 1 of faces before version 33 has no current buffer and no displacement table of its own (its
// eye areas move with the base layer); its depths, weights and grid are found like any key's.
bool hasOwnCurrent(const MpFace* face, int32_t key) {
  return keyed(face, key) && !(hasParts(face) && key == 1 && face->version < 33);
}

const MpGrid* gridOfKey(const MpFace* face, int32_t key) {
  // layerGridOf falls back to grid 0, so at least one grid must exist.
  if (face->grid == nullptr || face->gridTableNum < 1) return nullptr;
  return &face->grid[layerGridOf(face, key)];
}

}  // namespace mp_lookup

using namespace mp_lookup;

int32_t layerEntryCount(const MpFace* face) { return face != nullptr && hasParts(face) ? face->partNum + 1 : 0; }

int32_t layerEntryKey(const MpFace* face, int32_t i) {
  // The bound includes partNum itself, which is the mouth entry; part[] must not be read there.
  if (face == nullptr || i < 0 || i > face->partNum || !hasParts(face)) return -1;
  return i == face->partNum ? kMpMouthLayerKey : face->part[i].key;
}

int32_t layerEntryGrid(const MpFace* face, int32_t i) {
  if (face == nullptr || i < 0 || i >= face->partNum) return 0;
  const int32_t g = face->part[i].gridIndex;
  // A part naming a grid that does not exist uses grid 0.
  return g >= 0 && g < face->gridNum ? g : 0;
}

int32_t layerEntryMaskBit(const MpFace* face, int32_t i) {
  if (face == nullptr || i < 0 || i > face->partNum || !hasParts(face)) return -1;
  return i == face->partNum ? 1 : face->part[i].maskBit;
}

int32_t layerEntryDepthMap(const MpFace* face, int32_t i) {
  if (face == nullptr || i < 0 || i > face->partNum || !hasParts(face)) return -1;
  return i == face->partNum ? 0 : face->part[i].depthMapIndex;
}

int32_t layerEntryWeightMap(const MpFace* face, int32_t i) {
  if (face == nullptr || i < 0 || i > face->partNum || !hasParts(face)) return -1;
  return i == face->partNum ? 0 : face->part[i].weightMapIndex;
}

int32_t layerGridOf(const MpFace* face, int32_t key) {
  if (face == nullptr || !hasParts(face)) return 0;
  const int32_t i = findEntry(face, key);
  return i >= 0 ? layerEntryGrid(face, i) : 0;
}

float* currentPositions(const MpFace* face, int32_t key, int32_t* count) {
  if (!hasOwnCurrent(face, key) || face->current == nullptr) return nullptr;
  const int32_t k = hasParts(face) ? key : builtinKey(key);
  const int32_t b = face->currentIndex[k];
  if (b >= face->currentNum) return nullptr;
  const MpGrid* g = gridOfKey(face, key);
  // The count is written only when the lookup gets this far; after an earlier null return the
  // caller's variable keeps its old value.
  if (count != nullptr) *count = g != nullptr ? g->vertexNum : 0;
  return face->current[b];
}

float* depthArray(const MpFace* face, int32_t key) {
  if (!keyed(face, key) || face->depth == nullptr) return nullptr;
  // Without parts the mouth layer shares the base layer's depths, although it has its own current
  // positions.
  if (!hasParts(face)) return face->depth[key == 2 ? 2 : 0];
  const int32_t b = face->depthIndex[key];
  return b < face->depthNum ? face->depth[b] : nullptr;
}

float* rotationWeights(const MpFace* face, int32_t key) {
  if (!keyed(face, key) || face->turnWeight == nullptr || face->turnBuffers < 1) return nullptr;
  if (!hasParts(face)) return face->turnWeight[0];
  // From version 37 each key has its own weight index; before that the weights are stored per
  // grid, so layers on one grid share them.
  const int32_t b = face->version >= 37 ? face->turnIndex[key] : layerGridOf(face, key);
  return b < face->turnBuffers ? face->turnWeight[b] : nullptr;
}

const float* basePositions(const MpFace* face, int32_t key, int32_t* count) {
  if (!keyed(face, key)) return nullptr;
  const MpGrid* g = gridOfKey(face, key);
  if (g == nullptr) return nullptr;
  if (count != nullptr) *count = g->vertexNum;
  // This is the grid's own array, so layers that use the same grid get the same pointer.
  return g->pos;
}

const uint16_t* deformList(const MpFace* face, int32_t key, int32_t* count) {
  if (!keyed(face, key)) return nullptr;
  const MpGrid* g = gridOfKey(face, key);
  if (g == nullptr) return nullptr;
  if (count != nullptr) *count = g->listNum;
  return g->list;
}

const uint16_t* triangleIndices(const MpFace* face, int32_t key, int32_t* count) {
  if (!keyed(face, key)) return nullptr;
  const MpGrid* g = gridOfKey(face, key);
  if (g == nullptr) return nullptr;
  if (count != nullptr) *count = g->triNum;
  return g->tri;
}

float* displacementTable(const MpFace* face, int32_t key, int32_t* index) {
  if (!hasOwnCurrent(face, key) || face->exprDisp == nullptr) return nullptr;
  const int32_t b = face->exprDispIndex[hasParts(face) ? key : builtinKey(key)];
  if (b >= face->exprDispNum) return nullptr;
  // Also hands back the table's number, which lets a caller recognise keys that share a table.
  if (index != nullptr) *index = b;
  return face->exprDisp[b];
}

int32_t maxInt(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t columnOf(const MpGrid* grid, float x) {
  if (grid == nullptr || grid->cols < 1) return 0;
  // Not-a-number goes to the low bound with the rest below it: it must never reach the index.
  x = !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
  // The table gives a starting column for each hundredth; x = 1 reads entry 100, so it needs 101
  // entries. The search only moves forward, so a start must not lie beyond the wanted line.
  int32_t c = grid->colIndex != nullptr ? grid->colIndex[static_cast<int32_t>(x * 100.0f)] : 0;
  if (c > grid->cols) c = grid->cols;
  while (c < grid->cols && !(x < grid->pos[2 * c])) ++c;
  // The loop stopped at the first line right of x, and the cell begins one before it. With lines
  // at 0, 0.25, 0.5, 0.75 and 1, x = 0.6 stops at 3 and gives column 2; x = 1 stops at 4 and gives
  // 3.
  c -= 1;
  return c < 0 ? 0 : (c >= grid->cols ? grid->cols - 1 : c);
}

int32_t rowOf(const MpGrid* grid, float y) {
  if (grid == nullptr || grid->rows < 1) return 0;
  y = !(y > 0.0f) ? 0.0f : (y > 1.0f ? 1.0f : y);
  int32_t r = grid->rowIndex != nullptr ? grid->rowIndex[static_cast<int32_t>(y * 100.0f)] : 0;
  if (r > grid->rows) r = grid->rows;
  const int32_t stride = grid->cols + 1;
  while (r < grid->rows && !(y > grid->pos[2 * r * stride + 1])) ++r;
  r -= 1;
  return r < 0 ? 0 : (r >= grid->rows ? grid->rows - 1 : r);
}
