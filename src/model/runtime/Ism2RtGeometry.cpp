/*
 * Turns the mesh blocks of a model image into runtime geometry that can be drawn, and takes it
 * down again. For each mesh the vertex streams are built before the shapes, because sorting
 * triangles into grid cells reads positions from the finished vertex copy. A shape then gets its
 * texture-coordinate copies, its indices (as cell lists or as one plain copy) and its material
 * values. A failing step returns false with its parts still attached, and ism2RtBuildGeometries
 * releases them all. The queries, flag setters and UV stepping work on the finished structures.
 */
#include "model/runtime/Ism2RtGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinHost.h"
#include "model/file/Ism2Access.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

// Slack after every vertex and texture-coordinate copy, and after every index copy.
constexpr uint32_t kIsm2RtGeometryVertexSlack = 4096;
// In bytes; buildVertexInput adds it to the texture-coordinate copies as well.
constexpr uint32_t kIndexSlack = 2048;
// Added to four bytes per index when the cell memory is sized. Rounding each list up to 16 bytes
// wastes at most 12 bytes per cell, so buildCells compares this sum with the exact need and takes
// the larger.
constexpr uint32_t kCellSlack = 4096;
// The shaders' vertex layout: 32 bytes, with four 16-bit values at bytes 20..27 taken in a rotated
// order.
constexpr uint32_t kPackedStride = 32;

// A GPU-visible block of `bytes` bytes, zero-filled; null when it does not fit or is refused.
void* gpuBlock(uint64_t bytes, int32_t* handle) {
  // Callers pass 64-bit sums, so a size that outgrows the allocator's 32-bit parameter is refused
  // here instead of wrapping to a small block.
  if (bytes == 0 || bytes > UINT32_MAX) return nullptr;
  void* block = ism2RtGetGpu().allocBuffer(static_cast<uint32_t>(bytes), handle);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

// Takes the pointer by reference and nulls it, so a second call does nothing. The handle keeps its
// old value and means something only while the block is non-null.
void gpuFree(void*& block, int32_t handle) {
  if (block != nullptr) ism2RtGetGpu().freeDeferred(handle);
  block = nullptr;
}

// Name 0 stands for no buffer; zeroing the name lets release and refill code call this repeatedly.
void deleteVertexBuffer(uint32_t& name) {
  if (name != 0) ism2RtGetGpu().deleteVertexBuffer(name);
  name = 0;
}

void deleteIndexBuffer(uint32_t& name) {
  if (name != 0) ism2RtGetGpu().deleteIndexBuffer(name);
  name = 0;
}

void setBounds(Ism2RtBounds* b, const float min[3], const float max[3]) {
  b->min.Set(min[0], min[1], min[2]);
  b->max.Set(max[0], max[1], max[2]);
  b->centre.Set((min[0] + max[0]) * 0.5f, (min[1] + max[1]) * 0.5f, (min[2] + max[2]) * 0.5f);
}

// Rotates bytes 20..27 of every whole 32-byte vertex: A B C D becomes D A B C.
void repack(uint8_t* data, uint32_t vertices) {
  // The four values go through a local array because source and destination overlap. Values 1 2 3
  // 4 at bytes 20, 22, 24 and 26 become 4 1 2 3. A second pass over the same data would rotate
  // them again, so the input must be a fresh copy.
  for (uint32_t v = 0; v < vertices; ++v) {
    uint8_t* p = data + static_cast<size_t>(v) * kPackedStride + 20;
    uint16_t q[4];
    std::memcpy(q, p, sizeof q);
    const uint16_t rotated[4] = {q[3], q[0], q[1], q[2]};
    std::memcpy(p, rotated, sizeof rotated);
  }
}

// The smallest vertex count among the mesh's streams that carry data: no index may reach past it.
uint32_t vertexLimit(Ism2Block mesh) {
  // Streams of every kind count here, not just the copied ones. With streams of 100 and 80
  // vertices the result is 80, so 79 is the highest index accepted. If no stream carries data the
  // limit stays at UINT32_MAX.
  uint32_t limit = UINT32_MAX;
  for (uint32_t i = 0, n = ism2MeshGetStreamCount(mesh); i < n; ++i) {
    const Ism2Block s = ism2MeshGetStream(mesh, i);
    if (s && s.count() > 0 && s.u32(16) < limit) limit = s.u32(16);
  }
  return limit;
}

// ---- Vertex streams --------------------------------------------------------------------------------

void releaseVertexStream(ISM2RUNTIMEVERTEXSTREAM* vs) {
  // Frees the copies and buffer objects but not the structure itself. Each helper clears what it
  // frees, so this works on a partly built stream and can run more than once.
  if (vs == nullptr) return;
  gpuFree(reinterpret_cast<void*&>(vs->vertexCopy), vs->vertexHandle);
  gpuFree(reinterpret_cast<void*&>(vs->secondCopy), vs->secondHandle);
  gpuFree(reinterpret_cast<void*&>(vs->softwareCopy), vs->softwareHandle);
  deleteVertexBuffer(vs->vertexBuffer);
  deleteVertexBuffer(vs->secondBuffer);
}

// The second stream's buffer object, made again from its copy.
void fillSecondBuffer(ISM2RUNTIMEVERTEXSTREAM* vs) {
  // The old buffer goes first, since the new name is written over the same field. The copy must
  // already be filled, because the upload reads from it and not from the image.
  deleteVertexBuffer(vs->secondBuffer);
  ism2RtGetGpu().createVertexBuffer(vs->secondCopy, vs->secondStream.u32(20), vs->secondStream.u32(16),
                                    &vs->secondBuffer);
}

// Copies the vertex data (re-packed) into the copies and makes the buffer object.
bool fillVertexData(ISM2RUNTIMEVERTEXSTREAM* vs) {
  const Ism2Block s = vs->vertexStream;
  const uint32_t stride = s.u32(20), vertices = s.u32(16);
  // The block was allocated with the same slack, so this clears all of it, including the tail that
  // the next copy leaves alone. Starting again from vertexSource also undoes the earlier rotation,
  // so a refill ends with the values rotated exactly once.
  std::memset(vs->vertexCopy, 0, static_cast<size_t>(vs->vertexBytes) + kIsm2RtGeometryVertexSlack);
  std::memcpy(vs->vertexCopy, vs->vertexSource, vs->vertexBytes);
  // Only the 32-byte layout has the rotated values; any other stride is uploaded as stored.
  if (stride == kPackedStride) repack(vs->vertexCopy, vertices);
  deleteVertexBuffer(vs->vertexBuffer);
  ism2RtGetGpu().createVertexBuffer(vs->vertexCopy, stride, vertices, &vs->vertexBuffer);
  return true;
}

// Keeps ready at 0 until every stream has been handled; ism2RtIsReady reads that flag. On failure
// the pieces already made stay in vs for the caller to release. A mesh with no stream of either
// kind still succeeds, with null copies.
bool buildVertexStream(Ism2Block mesh, ISM2RUNTIMEVERTEXSTREAM* vs) {
  vs->ready = 0;
  for (uint32_t i = 0, n = ism2MeshGetStreamCount(mesh); i < n; ++i) {
    const Ism2Block s = ism2MeshGetStream(mesh, i);
    if (!s || s.count() == 0) continue;
    const uint32_t kind = s.u32(12);
    if (kind != kIsm2StreamVertexData && kind != kIsm2StreamSecond) continue;
    uint32_t bytes = 0;
    const uint8_t* data = ism2StreamGetData(s, &bytes);
    if (data == nullptr) {
      QV_LOG_WARN("ism2: vertex stream %u of mesh %u leaves the image", i, mesh.u32(12));
      return false;
    }
    // Summed in 64 bits so that a byte count near 4 GB cannot wrap before gpuBlock tests it.
    const uint64_t size = static_cast<uint64_t>(bytes) + kIsm2RtGeometryVertexSlack;
    if (kind == kIsm2StreamVertexData) {
      releaseVertexStream(vs);  // a later stream of the kind replaces an earlier one
      vs->vertexStream = s;
      vs->vertexSource = data;
      vs->vertexBytes = bytes;
      vs->vertexCopy = static_cast<uint8_t*>(gpuBlock(size, &vs->vertexHandle));
      if (vs->vertexCopy == nullptr) return false;
      if (libWinHostSoftwareFlag()) {
        vs->softwareCopy = static_cast<uint8_t*>(gpuBlock(size, &vs->softwareHandle));
        if (vs->softwareCopy == nullptr) return false;
      }
      fillVertexData(vs);
    } else {
      // A repeated stream of this kind replaces the earlier copy. Its buffer object is exchanged
      // by fillSecondBuffer, which therefore has to come after the memcpy.
      gpuFree(reinterpret_cast<void*&>(vs->secondCopy), vs->secondHandle);
      vs->secondStream = s;
      vs->secondSource = data;
      vs->secondCopy = static_cast<uint8_t*>(gpuBlock(size, &vs->secondHandle));
      if (vs->secondCopy == nullptr) return false;
      std::memcpy(vs->secondCopy, data, bytes);
      fillSecondBuffer(vs);
    }
  }
  vs->ready = 1;
  return true;
}

// ---- Vertex inputs ---------------------------------------------------------------------------------

void releaseVertexInput(ISM2RUNTIMEVERTEXINPUT* input) {
  // The blocks go before the arrays that hold their pointers and handles. count is set only once
  // all three arrays exist, so after a failed allocation it is still 0 and this loop does nothing.
  for (uint32_t i = input->count; i-- > 0;) {
    if (input->ppvRenderTextureStreams_ != nullptr)
      gpuFree(input->ppvRenderTextureStreams_[i], input->punTexBuffers_[i]);
  }
  ism2RtFree(input->ppvRenderTextureStreams_);
  ism2RtFree(input->punTexBuffers_);
  ism2RtFree(input->pptTextureComponents_);
  *input = ISM2RUNTIMEVERTEXINPUT{};
}

bool buildVertexInput(Ism2Block mesh, Ism2Block list, ISM2RUNTIMEVERTEXINPUT* input) {
  // Limits the stored count to the 16-byte records that fit between the 12-byte header and the end
  // of the image. A list starting 60 bytes before the end has room for (60 - 12) / 16 = 3 records,
  // so a count of 5 becomes 3. A null list gives room 0 and thus no records, which is a success
  // and not a failure.
  const uint64_t room = list && list.image.size > list.offset + 12ull ? (list.image.size - list.offset - 12) / 16 : 0;
  const uint32_t m = list.count() < room ? list.count() : static_cast<uint32_t>(room);
  if (m == 0) return true;
  input->pptTextureComponents_ = ism2RtNewArray<Ism2Block>(m, "ISM2RUNTIMEVERTEXINPUT::pptTextureComponents_");
  input->punTexBuffers_ = ism2RtNewArray<int32_t>(m, "ISM2RUNTIMEVERTEXINPUT::punTexBuffers_");
  input->ppvRenderTextureStreams_ = ism2RtNewArray<void*>(m, "ISM2RUNTIMEVERTEXINPUT::ppvRenderTextureStreams_");
  if (!input->pptTextureComponents_ || !input->punTexBuffers_ || !input->ppvRenderTextureStreams_) return false;
  input->count = m;
  // A first record whose word is 0 equals this starting value; the i > 0 test below keeps it from
  // being skipped.
  uint32_t lastWord = 0;
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t word = ism2InputListGetRecord(list, i).u32(8);
    // Records that repeat the set of the last record handled share its stream.
    if (i > 0 && word == lastWord) continue;
    // Only neighbouring records are compared. Words 0, 0, 1, 0 make copies for entries 0, 2 and 3,
    // while entry 1 gets none of its own and a reader has to go back to entry 0.
    lastWord = word;
    for (uint32_t k = 0, n = ism2MeshGetStreamCount(mesh); k < n; ++k) {
      const Ism2Block s = ism2MeshGetStream(mesh, k);
      // Only the low 16 bits select the stream, although the repeat test above compares the whole
      // word.
      if (s.u32(12) != kIsm2StreamTexCoords || (s.u32(24) & 0xFFFFu) != (word & 0xFFFFu)) continue;
      const Ism2Block attribute = ism2StreamFindAttribute(s, kIsm2SemanticTexCoord);
      const uint8_t* data = ism2AttributeGetData(s, attribute);
      if (data == nullptr) continue;
      // Two bytes per value: an attribute with 2 in word 4 and a stream of 100 vertices give 2 x
      // 100 x 2 = 400 bytes, copied as one run.
      const uint64_t bytes = static_cast<uint64_t>(attribute.u32(4)) * s.u32(16) * 2;
      const uint64_t at = static_cast<uint64_t>(data - s.image.data);
      if (bytes > s.image.size - at) {
        QV_LOG_WARN("ism2: texture coordinates of set %u leave the image", word & 0xFFFFu);
        return false;
      }
      // If several streams match the set, the last one wins, and the copy of the earlier one is
      // freed here.
      gpuFree(input->ppvRenderTextureStreams_[i], input->punTexBuffers_[i]);
      void* copy = gpuBlock(bytes + kIndexSlack, &input->punTexBuffers_[i]);
      if (copy == nullptr) return false;
      std::memcpy(copy, data, bytes);
      input->ppvRenderTextureStreams_[i] = copy;
      input->pptTextureComponents_[i] = s;
    }
  }
  return true;
}

// ---- Cell lists ------------------------------------------------------------------------------------

struct CellScratch {
  // The first pass of buildCells notes each triangle's cell here, so the second pass can fill the
  // lists without working out the centres again.
  uint16_t triangleCell[kIsm2CellTriangleLimit];
  uint16_t counter[kIsm2GridCellCount];
};

// One static scratch serves every build, so two grid builds must not run at the same time.
CellScratch& cellScratch() {
  static CellScratch s;
  return s;
}

int32_t gridCell(float centre, int axis) {
  const float v = (centre - kIsm2GridOrigin[axis]) / kIsm2GridCellSize[axis];
  const int32_t cells = axis == 0 ? kIsm2GridCellsX : axis == 1 ? kIsm2GridCellsY : kIsm2GridCellsZ;
  if (!(v >= 0.0f)) return 0;  // also NaN
  // The range is tested before the cast, because converting a float that does not fit an int32_t
  // is undefined. A centre exactly on the far edge goes into the last cell; 2.7 simply truncates
  // to cell 2.
  if (v >= static_cast<float>(cells)) return cells - 1;
  return static_cast<int32_t>(v);
}

// Reads through memcpy because index data in the image need not be aligned. Any size other than 2
// is read as 4 bytes, so callers must pass 2 or 4.
uint32_t readIndex(const uint8_t* data, uint32_t size, uint32_t i) {
  if (size == 2) {
    uint16_t v;
    std::memcpy(&v, data + 2ull * i, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, data + 4ull * i, 4);
  return v;
}

// TooMany is no error: buildShape falls back to a plain index copy. Failed makes the whole shape
// fail.
enum class Cells { Built, TooMany, Failed };

// A counting sort in two passes: the first counts the triangles per cell, the second writes their
// indices into lists laid out from those counts. The caller must have checked that the stride is
// 32 bytes and that the vertex copy exists. Indices beyond the last whole triangle are dropped, so
// 7 indices give 2 triangles. Both TooMany returns come before anything is allocated.
Cells buildCells(ISM2RUNTIMESHAPE* shape, const ISM2RUNTIMEVERTEXSTREAM* vs) {
  const uint32_t triangles = shape->indexCount / 3;
  // triangleCell has exactly this many entries, so the test also keeps the writes below inside the
  // array.
  if (triangles > kIsm2CellTriangleLimit) return Cells::TooMany;
  CellScratch& scratch = cellScratch();
  Ism2ClearCellScratch();
  // Taken from the copied bytes and not from the stream's stated count, so an index that passes
  // the test below addresses a vertex inside the copy.
  const uint32_t vertices = vs->vertexBytes / kPackedStride;
  for (uint32_t t = 0; t < triangles; ++t) {
    float p[3][3];
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t index = readIndex(shape->indexData, shape->indexSize, 3 * t + k);
      if (index >= vertices) {
        QV_LOG_WARN("ism2: triangle index %u past the %u vertices", index, vertices);
        return Cells::Failed;
      }
      // The position is the first three floats of the vertex, which repack leaves alone since it
      // only moves bytes 20 to 27.
      std::memcpy(p[k], vs->vertexCopy + static_cast<size_t>(index) * kPackedStride, sizeof p[k]);
    }
    int32_t cell[3];
    Ism2GridCellOf(p[0], p[1], p[2], cell);
    const uint32_t c = static_cast<uint32_t>((cell[0] + cell[1]) * kIsm2GridCellsZ + cell[2]);
    if (scratch.counter[c] >= kIsm2CellPerCellLimit) return Cells::TooMany;
    ++scratch.counter[c];
    scratch.triangleCell[t] = static_cast<uint16_t>(c);
  }
  // Each list starts on 16 bytes; room for that as well as the 32-bit indices.
  uint64_t need = 0;
  // A triangle takes three 32-bit indices, 12 bytes. Three triangles are 36 bytes and round up to
  // 48; four are 48 and stay as they are.
  for (uint32_t c = 0; c < kIsm2GridCellCount; ++c) need += (scratch.counter[c] * 12ull + 15) & ~15ull;
  const uint64_t bytes = std::max<uint64_t>(shape->indexCount * 4ull + kCellSlack, need);
  shape->cellMemory = gpuBlock(bytes, &shape->cellHandle);
  shape->m_pFrustumInfo = ism2RtNewArray<Ism2RtCell>(kIsm2GridCellCount, "ISM2RUNTIMESHAPE::m_pFrustumInfo");
  if (shape->cellMemory == nullptr || shape->m_pFrustumInfo == nullptr) return Cells::Failed;
  shape->cellCount = kIsm2GridCellCount;
  uint8_t* next = static_cast<uint8_t*>(shape->cellMemory);
  for (uint32_t c = 0; c < kIsm2GridCellCount; ++c) {
    Ism2RtCell& cell = shape->m_pFrustumInfo[c];
    cell.indexCount = scratch.counter[c] * 3u;
    cell.cursor = 0;
    // An empty cell gets no list, so its pointer stays as ism2RtNewArray left it; the packing loop
    // below tests it for null.
    if (cell.indexCount == 0) continue;
    cell.indices = reinterpret_cast<uint32_t*>(next);
    // Must round exactly as the size sum above does, or the last lists would run past the block.
    next += (scratch.counter[c] * 12ull + 15) & ~15ull;
  }
  for (uint32_t t = 0; t < triangles; ++t) {
    Ism2RtCell& cell = shape->m_pFrustumInfo[scratch.triangleCell[t]];
    // Widens 16-bit indices to 32 bits. Triangles keep their source order inside a cell, and
    // cursor ends equal to indexCount.
    for (uint32_t k = 0; k < 3; ++k) cell.indices[cell.cursor++] = readIndex(shape->indexData, shape->indexSize, 3 * t + k);
  }
  // The lists in cellMemory have alignment gaps, while the buffer object holds them back to back,
  // so each cell also needs its start there. Cells with 3, 0 and 6 indices get first = 0, 3 and 3.
  std::vector<uint32_t> packed;
  packed.reserve(shape->indexCount);
  for (uint32_t c = 0; c < kIsm2GridCellCount; ++c) {
    Ism2RtCell& cell = shape->m_pFrustumInfo[c];
    cell.first = static_cast<uint32_t>(packed.size());
    if (cell.indices != nullptr) packed.insert(packed.end(), cell.indices, cell.indices + cell.indexCount);
  }
  // With fewer than three indices there is no triangle, and no buffer object is made.
  if (!packed.empty())
    ism2RtGetGpu().createIndexBuffer(packed.data(), 4, static_cast<uint32_t>(packed.size()), &shape->cellIndexBuffer);
  return Cells::Built;
}

// Besides the teardown, buildShape calls this after TooMany, so it has to cope with a shape whose
// cells were never allocated.
void releaseCells(ISM2RUNTIMESHAPE* shape) {
  deleteIndexBuffer(shape->cellIndexBuffer);
  if (shape->m_pFrustumInfo != nullptr) ism2RtFree(shape->m_pFrustumInfo);
  shape->m_pFrustumInfo = nullptr;
  shape->cellCount = 0;
  gpuFree(shape->cellMemory, shape->cellHandle);
}

// ---- Shapes ----------------------------------------------------------------------------------------

void releaseShape(ISM2RUNTIMESHAPE* shape) {
  // Frees only what the build allocated; the shape, material and index blocks merely refer to the
  // model image.
  gpuFree(shape->indexCopy, shape->indexCopyHandle);
  deleteIndexBuffer(shape->indexBufferObject);
  releaseCells(shape);
  if (shape->ptVertexInputs_ != nullptr) {
    for (uint32_t i = shape->vertexInputCount; i-- > 0;) releaseVertexInput(&shape->ptVertexInputs_[i]);
    ism2RtFree(shape->ptVertexInputs_);
  }
  shape->ptVertexInputs_ = nullptr;
  shape->vertexInputCount = 0;
}

// The ordinary index copy and its buffer object; every index is checked against the vertices.
bool buildIndexCopy(ISM2RUNTIMESHAPE* shape, uint32_t limit) {
  // The check reads the copy, so the indices tested are the ones uploaded, and the buffer object
  // is made only after all have passed. On failure the copy stays in the shape for releaseShape.
  const uint64_t bytes = static_cast<uint64_t>(shape->indexCount) * shape->indexSize;
  shape->indexCopy = gpuBlock(bytes + kIndexSlack, &shape->indexCopyHandle);
  if (shape->indexCopy == nullptr) return false;
  std::memcpy(shape->indexCopy, shape->indexData, bytes);
  const uint8_t* copy = static_cast<const uint8_t*>(shape->indexCopy);
  for (uint32_t i = 0; i < shape->indexCount; ++i) {
    const uint32_t index = readIndex(copy, shape->indexSize, i);
    if (index >= limit) {
      QV_LOG_WARN("ism2: triangle index %u past the %u vertices", index, limit);
      return false;
    }
  }
  ism2RtGetGpu().createIndexBuffer(shape->indexCopy, shape->indexSize, shape->indexCount, &shape->indexBufferObject);
  return true;
}

// A false return leaves the parts made so far in the shape for releaseShape. A shape with an index
// count of 0 succeeds without index data or buffers and still gets its material values and bounds.
bool buildShape(Ism2Block mesh, Ism2Block block, const ISM2RUNTIMEVERTEXSTREAM* vs, uint32_t limit, bool grid,
                ISM2RUNTIMESHAPE* shape) {
  shape->shape = block;
  const Ism2Block binding = ism2ShapeGetBinding(block);
  shape->material = ism2BindingGetMaterial(binding);
  const uint32_t lists = binding ? ism2BlockGetCount(binding) : 0;
  if (lists > 0) {
    shape->ptVertexInputs_ = ism2RtNewArray<ISM2RUNTIMEVERTEXINPUT>(lists, "ISM2RUNTIMESHAPE::ptVertexInputs_");
    if (shape->ptVertexInputs_ == nullptr) return false;
    // Set before the inputs are filled, so that a failure halfway still has the release visit
    // every entry.
    shape->vertexInputCount = lists;
    for (uint32_t i = 0; i < lists; ++i)
      if (!buildVertexInput(mesh, ism2BindingGetInputList(binding, i), &shape->ptVertexInputs_[i])) return false;
  }

  shape->indexBuffer = ism2ShapeGetIndexBuffer(block);
  const uint32_t count = shape->indexBuffer.u32(8), type = shape->indexBuffer.u32(12);
  if (count > 0) {
    if (type != kIsm2TypeU16 && type != kIsm2TypeU32) {
      QV_LOG_WARN("ism2: index type %u of a shape of mesh %u is neither 16 nor 32 bits", type, mesh.u32(12));
      return false;
    }
    shape->indexData = ism2IndexBufferGetData(shape->indexBuffer);
    if (shape->indexData == nullptr) {
      QV_LOG_WARN("ism2: index data of a shape of mesh %u leaves the image", mesh.u32(12));
      return false;
    }
    shape->indexCount = count;
    shape->indexSize = type == kIsm2TypeU16 ? 2 : 4;
    // Starting from TooMany sends a shape that does not qualify for the grid straight to the plain
    // index copy. A shape with indices thus ends up with cell lists or with that copy, never both.
    Cells cells = Cells::TooMany;
    // buildCells steps through the vertices in 32-byte strides, so any other layout must not reach
    // it.
    if (grid && vs->vertexCopy != nullptr && vs->vertexStream.u32(20) == kPackedStride) {
      cells = buildCells(shape, vs);
      if (cells == Cells::Failed) return false;
      if (cells == Cells::TooMany) {
        releaseCells(shape);
        QV_LOG_INFO("ism2: a shape of mesh %u has too many triangles for cell lists; drawn whole", mesh.u32(12));
      }
    }
    if (cells != Cells::Built && !buildIndexCopy(shape, limit)) return false;
  }

  ism2RtReadMaterialValues(shape->material, &shape->values);
  shape->drawOrderCursor = -1;
  shape->drawOrderWord = 0;
  float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  ism2ShapeGetBounds(block, min, max);
  setBounds(&shape->bounds, min, max);
  shape->bounds2 = shape->bounds;
  return true;
}

// ---- Material values -------------------------------------------------------------------------------

float ism2RtGeometryAsFloat(uint32_t bits) {
  // Reinterprets the bits without converting the number: 0x3F800000 becomes 1.0.
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The caller guarantees at least one word. Kinds 31 to 38 fill the u channel and 39 to 46 the same
// fields of the v channel in the same order, so kind 40 does for v what 32 does for u. For the
// other kinds ch is bound but not used.
void setMaterialValue(Ism2RtMaterialValues* v, uint32_t kind, const uint32_t* words, uint32_t count) {
  const uint32_t w = words[0];
  const float f = ism2RtGeometryAsFloat(w);
  Ism2RtUvChannel& ch = kind <= 38 ? v->u : v->v;
  switch (kind) {
    case 28: v->value28 = w; break;
    case 29: v->value29 = f; break;
    case 30:
      for (uint32_t k = 0; k < count && k < 3; ++k) v->value30[k] = ism2RtGeometryAsFloat(words[k]);
      break;
    case 31:
    case 39:
      ch.start = f;
      ch.value = f;
      // Only a start value switches a channel on; one that has just a step or a period stays
      // still.
      ch.active = 1;
      break;
    case 32:
    case 40: ch.step = f; break;
    case 33:
    case 41: ch.minimum = f; break;
    case 34:
    case 42: ch.maximum = f; break;
    case 35:
    case 43: {
      // One parameter carries minimum, maximum and step in this order. With only two values the
      // step keeps what it had.
      float* fields[3] = {&ch.minimum, &ch.maximum, &ch.step};
      for (uint32_t k = 0; k < count && k < 3; ++k) *fields[k] = ism2RtGeometryAsFloat(words[k]);
      break;
    }
    case 36:
    case 44: ch.wrapMode = static_cast<uint16_t>(w); break;
    case 37:
    case 45: ch.advanceMode = static_cast<uint16_t>(w); break;
    case 38:
    case 46: ch.period = f; break;
    case 49: v->value49 = w; break;
    case 50: v->value50 = w; break;
    case 51: v->value51 = w; break;
    case 52: v->value52 = w; break;
    case 53: v->value53 = w; break;
    case 54: v->value54 = f; break;
    default: break;
  }
}

// Mode 0 moves in whole steps each time the timer reaches the period; mode 1 moves evenly by step
// / period per unit of time. An inactive channel is left untouched, its timer included.
void stepChannel(Ism2RtUvChannel& ch, float s) {
  if (ch.active == 0) return;
  float v = ch.value;
  if (ch.advanceMode == 0) {
    ch.timer += s;
    if (ch.timer >= ch.period) {
      v = ch.value + ch.step;
      // Keeps the remainder so that the rhythm does not drift: with period 0.5 and calls of 0.2
      // the timer reaches 0.6 on the third call, steps once and goes on from 0.1. A call makes at
      // most one step, however large s is.
      ch.timer -= ch.period;
    }
  } else if (ch.advanceMode == 1) {
    // A continuous channel without a period has no speed.
    if (ch.period != 0.0f) v = ch.value + ch.step / ch.period * s;
  }
  // Mode 0 ends the movement: leaving the range clears active, so later calls return at once and
  // the value stays put.
  if (ch.wrapMode == 0) {
    if (v < ch.minimum) {
      v = ch.minimum;
      ch.active = 0;
    } else if (v > ch.maximum) {
      v = ch.maximum - ch.step;
      ch.active = 0;
    }
  } else if (ch.wrapMode == 1) {
    // Shifts by one range and keeps the overshoot: in the range 0 to 1 a value of 1.1 becomes 0.1.
    // A value exactly on either edge stays there.
    if (v < ch.minimum) v = v - ch.minimum + ch.maximum;
    if (v > ch.maximum) v = v - ch.maximum + ch.minimum;
  }
  ch.value = v;
}

}  // namespace

// Uses the mean of the three corners on each axis, so a triangle belongs to one cell even when it
// spans several.
void Ism2GridCellOf(const float a[3], const float b[3], const float c[3], int32_t out[3]) {
  for (int axis = 0; axis < 3; ++axis) out[axis] = gridCell((a[axis] + b[axis] + c[axis]) / 3.0f, axis);
}

// Has to run before each count, since the counters still hold the previous shape's totals, also
// after an early TooMany.
void Ism2ClearCellScratch() {
  CellScratch& s = cellScratch();
  std::memset(s.triangleCell, 0, sizeof s.triangleCell);
  std::memset(s.counter, 0, sizeof s.counter);
}

// Writes the defaults first and lets the material's parameters replace them, so a null material or
// an absent kind keeps the default. Parameters are visited in stored order; if a kind occurs
// twice, the later one wins.
void ism2RtReadMaterialValues(Ism2Block material, Ism2RtMaterialValues* v) {
  *v = Ism2RtMaterialValues{};
  v->shapeFlag = 1;
  v->value29 = 1.6f;
  v->value30[0] = 48.0f / 255.0f;
  v->value30[1] = 30.0f / 255.0f;
  v->value30[2] = 40.0f / 255.0f;
  v->value54 = 1.0f;
  if (!material) return;
  for (uint32_t s = 0, sets = ism2BlockGetCount(material); s < sets; ++s) {
    const Ism2Block set = ism2MaterialGetSet(material, s);
    for (uint32_t g = 0, groups = set ? ism2BlockGetCount(set) : 0; g < groups; ++g) {
      const Ism2Block group = ism2ParamSetGetGroup(set, g);
      for (uint32_t p = 0, params = group ? ism2BlockGetCount(group) : 0; p < params; ++p) {
        const Ism2Block param = ism2ParamGroupGetParam(group, p);
        const uint32_t kind = ism2ParamGetKind(param), count = ism2ParamGetValueCount(param);
        // A parameter without values has no first word to read. Kinds 47 and 48 pass this range
        // test but fall through to the default case of setMaterialValue.
        if (!param || kind < 28 || kind > 54 || count == 0) continue;
        const Ism2Block values = ism2ParamGetChild(param, 0);
        uint32_t words[3] = {0, 0, 0};
        const uint32_t n = count < 3 ? count : 3;
        // At most three words are used, so a parameter with 5 values needs only 12 readable bytes.
        // One whose bytes are not there is skipped and the earlier value stands.
        if (!values.has(0, 4ull * n)) continue;
        for (uint32_t k = 0; k < n; ++k) words[k] = values.u32(4 * k);
        setMaterialValue(v, kind, words, n);
      }
    }
  }
}

// step is in the same unit as the channels' period, because stepChannel adds it to the timer and
// compares the two.
void ism2RtStepUvScroll(Ism2RtMaterialValues* values, float step) {
  if (values == nullptr) return;
  stepChannel(values->v, step);
  stepChannel(values->u, step);
}

// Does not clean up after itself: on false the caller must pass the geometry to
// ism2RtReleaseGeometry.
bool ism2RtBuildGeometry(Ism2Image model, Ism2Block mesh, ISM2RUNTIMEGEOMETRY* geometry, bool grid) {
  (void)model;
  geometry->mesh = mesh;
  geometry->ptVertexStream_ = ism2RtNewArray<ISM2RUNTIMEVERTEXSTREAM>(1, "ISM2RUNTIMEGEOMETRY::ptVertexStream_");
  if (geometry->ptVertexStream_ == nullptr || !buildVertexStream(mesh, geometry->ptVertexStream_)) return false;
  const uint32_t shapes = ism2MeshGetShapeCount(mesh);
  if (shapes == 0) {
    QV_LOG_WARN("ism2: mesh %u has no shapes", mesh.u32(12));
    return false;
  }
  geometry->ptShapes_ = ism2RtNewArray<ISM2RUNTIMESHAPE>(shapes, "ISM2RUNTIMEGEOMETRY::ptShapes_");
  if (geometry->ptShapes_ == nullptr) return false;
  // Set before any shape is built, so releasing a half-built geometry reaches every shape.
  geometry->shapeCount = shapes;
  const uint32_t limit = vertexLimit(mesh);
  for (uint32_t i = 0; i < shapes; ++i) {
    const Ism2Block shape = ism2MeshGetShape(mesh, i);
    if (!shape) {
      QV_LOG_WARN("ism2: shape %u of mesh %u is missing", i, mesh.u32(12));
      return false;
    }
    if (!buildShape(mesh, shape, geometry->ptVertexStream_, limit, grid, &geometry->ptShapes_[i])) return false;
  }
  float min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  ism2MeshGetBounds(mesh, min, max);
  setBounds(&geometry->bounds, min, max);
  geometry->bounds2 = geometry->bounds;
  geometry->drawPass = 0;
  return true;
}

// An empty mesh list is a success with no array. On failure everything is released here, so the
// caller is left with an empty set and not a partial one.
bool ism2RtBuildGeometries(Ism2Image model, Ism2Block meshList, ISM2RUNTIMEGEOMETRIES* geometries, bool grid) {
  if (geometries == nullptr) return false;
  const uint32_t count = ism2BlockGetCount(meshList);
  if (count == 0) return true;
  geometries->ptGeometry_ = ism2RtNewArray<ISM2RUNTIMEGEOMETRY>(count, "ISM2RUNTIMEGEOMETRIES::ptGeometry_");
  if (geometries->ptGeometry_ == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const Ism2Block mesh = ism2MeshListGetMesh(meshList, i);
    if (!mesh || !ism2RtBuildGeometry(model, mesh, &geometries->ptGeometry_[i], grid)) {
      geometries->count = i + 1;  // release what the failed one built, too
      ism2RtReleaseGeometries(geometries);
      return false;
    }
  }
  geometries->count = count;
  return true;
}

// Leaves the structure itself alone, as it is an element of the ptGeometry_ array, and resets it
// so that a second release finds nothing to free.
void ism2RtReleaseGeometry(ISM2RUNTIMEGEOMETRY* g) {
  if (g == nullptr) return;
  if (g->ptVertexStream_ != nullptr) {
    releaseVertexStream(g->ptVertexStream_);
    ism2RtFree(g->ptVertexStream_);
  }
  if (g->ptShapes_ != nullptr) {
    for (uint32_t i = g->shapeCount; i-- > 0;) releaseShape(&g->ptShapes_[i]);
    ism2RtFree(g->ptShapes_);
  }
  *g = ISM2RUNTIMEGEOMETRY{};
}

// Frees the array but not the structure passed in, which is left empty and can be built again.
void ism2RtReleaseGeometries(ISM2RUNTIMEGEOMETRIES* geometries) {
  if (geometries == nullptr) return;
  if (geometries->ptGeometry_ != nullptr) {
    for (uint32_t i = geometries->count; i-- > 0;) ism2RtReleaseGeometry(&geometries->ptGeometry_[i]);
    ism2RtFree(geometries->ptGeometry_);
  }
  geometries->ptGeometry_ = nullptr;
  geometries->count = 0;
}

// Uploads the data again into the existing blocks without allocating. It reads through the source
// pointers kept from the build, so the model image must still be in place.
bool ism2RtRefillVertexStream(ISM2RUNTIMEGEOMETRY* g) {
  if (g == nullptr || g->ptVertexStream_ == nullptr) return false;
  ISM2RUNTIMEVERTEXSTREAM* vs = g->ptVertexStream_;
  if (vs->vertexCopy != nullptr) fillVertexData(vs);
  uint32_t bytes = 0;
  // The byte count was not kept, so the stream is asked again; the data is copied only if it still
  // resolves to the address seen at build time.
  if (vs->secondCopy != nullptr && ism2StreamGetData(vs->secondStream, &bytes) == vs->secondSource) {
    std::memcpy(vs->secondCopy, vs->secondSource, bytes);
    fillSecondBuffer(vs);
  }
  vs->ready = 1;
  return true;
}

// ---- Queries --------------------------------------------------------------------------------------

bool ism2RtIsReady(const ISM2RUNTIME* r) {
  // A valid instance without geometries counts as ready, while a geometry without a vertex stream
  // does not.
  if (r == nullptr || r->valid == 0) return false;
  const ISM2RUNTIMEGEOMETRIES* g = r->geometries;
  for (uint32_t i = 0; g != nullptr && i < g->count; ++i)
    if (g->ptGeometry_[i].ptVertexStream_ == nullptr || g->ptGeometry_[i].ptVertexStream_->ready == 0) return false;
  return true;
}

bool ism2RtShapeHasVertexInputs(const ISM2RUNTIMESHAPE* shape) {
  return shape != nullptr && shape->vertexInputCount > 0 && shape->ptVertexInputs_ != nullptr;
}

ISM2RUNTIMEGEOMETRY* ism2RtGetGeometry(const ISM2RUNTIME* r, uint32_t i) {
  if (r == nullptr || r->geometries == nullptr || i >= r->geometries->count) return nullptr;
  return &r->geometries->ptGeometry_[i];
}

ISM2RUNTIMESHAPE* ism2RtGetShape(const ISM2RUNTIMEGEOMETRY* g, uint32_t i) {
  return g != nullptr && i < g->shapeCount ? &g->ptShapes_[i] : nullptr;
}

ISM2RUNTIMESHAPE* ism2RtGetInstanceShape(const ISM2RUNTIME* r, uint32_t geometry, uint32_t shape) {
  // A null from the inner lookup passes through the outer one, so a bad geometry index needs no
  // test of its own.
  return ism2RtGetShape(ism2RtGetGeometry(r, geometry), shape);
}

uint32_t ism2RtGetGeometryCount(const ISM2RUNTIME* r) {
  return r != nullptr && r->geometries != nullptr ? r->geometries->count : 0;
}

uint32_t ism2RtGetShapeCount(const ISM2RUNTIME* r, uint32_t geometry) {
  const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(r, geometry);
  return g != nullptr && g->mesh ? g->shapeCount : 0;
}

const char* ism2RtGetShapeMaterialName(const ISM2RUNTIME* r, uint32_t geometry, uint32_t shape) {
  const ISM2RUNTIMESHAPE* s = ism2RtGetInstanceShape(r, geometry, shape);
  if (s == nullptr || !s->material) return nullptr;
  return ism2FileGetString(r->model, s->material.u32(16));
}

void ism2RtSetDrawPass(ISM2RUNTIME* r, uint32_t pass, bool attached) {
  for (ISM2RUNTIME* link = r; link != nullptr; link = attached ? link->nextSibling : nullptr) {
    // The instance passed in is updated without a readiness test; attached siblings that are not
    // ready keep their old pass.
    if (link != r && !ism2RtIsReady(link)) continue;
    for (uint32_t i = 0, n = ism2RtGetGeometryCount(link); i < n; ++i) link->geometries->ptGeometry_[i].drawPass = pass;
  }
}

namespace {

bool materialNamed(const ISM2RUNTIME* r, const ISM2RUNTIMESHAPE& shape, const char* name) {
  if (!shape.material) return false;
  // The name is looked up in this link's own model, so r must be the instance that owns the shape.
  // The match is exact, including case.
  const char* s = ism2FileGetString(r->model, shape.material.u32(16));
  return s != nullptr && std::strcmp(s, name) == 0;
}

}  // namespace

// Sets the flag on every matching shape of the instance and the siblings after it. True means only
// that the arguments were non-null, not that a material matched.
bool ism2RtSetShapeFlagByMaterial(ISM2RUNTIME* r, const char* name, uint32_t value) {
  if (r == nullptr || name == nullptr) return false;
  for (ISM2RUNTIME* link = r; link != nullptr; link = link->nextSibling)
    for (uint32_t i = 0, n = ism2RtGetGeometryCount(link); i < n; ++i) {
      ISM2RUNTIMEGEOMETRY& g = link->geometries->ptGeometry_[i];
      for (uint32_t k = 0; k < g.shapeCount; ++k)
        if (materialNamed(link, g.ptShapes_[k], name)) g.ptShapes_[k].values.shapeFlag = value;
    }
  return true;
}

// Searches each link from its last geometry and last shape backwards, so the last match in the
// first link that has one decides. A result of 0 can mean a flag of 0 or no match at all.
uint32_t ism2RtGetShapeFlagByMaterial(const ISM2RUNTIME* r, const char* name) {
  if (r == nullptr || name == nullptr) return 0;
  for (const ISM2RUNTIME* link = r; link != nullptr; link = link->nextSibling)
    for (uint32_t i = ism2RtGetGeometryCount(link); i-- > 0;) {
      const ISM2RUNTIMEGEOMETRY& g = link->geometries->ptGeometry_[i];
      for (uint32_t k = g.shapeCount; k-- > 0;)
        if (materialNamed(link, g.ptShapes_[k], name)) return g.ptShapes_[k].values.shapeFlag;
    }
  return 0;
}
