// Host meshes, the layer's process-wide switches and its small utilities. Nothing here reaches the GPU
// program interface, so the face-file side of the runtime can be linked without the display libraries.

#include <cstring>

#include "graphics/gpu/GrMemory.h"
#include "portrait/host/MpHost.h"
#include "runtime/memory/MlMemory.h"

namespace mp_host_mesh {

// Read as written by the GPU: one vertex buffer, one index buffer.
constexpr uint32_t kGpuReadAccess = 1;

// One set for the whole process, whichever context a caller passes. The texture and flags are read
// at draw time, while portraitColor enters a mesh only when its colour scale is set.
struct LayerState {
  MpTexture texture = nullptr;
  float portraitColor[4] = {1, 1, 1, 1};
  uint8_t surfaceFlag = 0;
  uint8_t premulFlag = 0;
};

LayerState& layer() {
  // Built at the first call, so it is ready even for code that runs during static initialisation.
  static LayerState state;
  return state;
}

// Starts from the kept colours and not from the vertex buffer, so repeated calls do not compound:
// colour 0.5 with scale 0.5 writes 0.25 each time.
void applyColors(MpMeshRecord* mesh) {
  if (mesh->colors == nullptr || mesh->vertices == nullptr) return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    float rgba[4];
    for (int c = 0; c < 4; ++c) rgba[c] = mesh->colors[i * 4 + c] * mesh->colorScale[c];
    // Only bytes 12 to 27 of a vertex change. The stride can be fixed because colors is allocated
    // for the colour layout alone.
    std::memcpy(mesh->vertices + static_cast<size_t>(i) * kMpColorStride + 12, rgba, sizeof rgba);
  }
}

// Also takes a mesh that makeMesh gave up on, which is why each part is checked by itself.
void freeMesh(MpMeshRecord* mesh) {
  if (mesh == nullptr) return;
  // The two GPU-visible buffers go by block number through the deferred release, while the colours
  // and the record are used by the CPU alone and go at once. The pointer check keeps a block
  // number of -1 from being passed on.
  if (mesh->vertices != nullptr) grMemFreeDeferred(mesh->vertexBlock);
  if (mesh->indices != nullptr) grMemFreeDeferred(mesh->indexBlock);
  if (mesh->colors != nullptr) mlMemory::FreeResource(mesh->colors);
  mlMemory::FreeResource(mesh);
}

// The record with its buffers (colours all 1), or null with everything released.
MpMeshRecord* makeMesh(int32_t vertexCount, int32_t indexCount, int32_t color) {
  if (vertexCount < 0 || indexCount < 0 || vertexCount > kMpMeshMaxVertices) {
    mpSetError(MP_ERR_DATA);
    return nullptr;
  }
  auto* mesh = static_cast<MpMeshRecord*>(mpHostAlloc(sizeof(MpMeshRecord), "mpMesh"));
  if (mesh == nullptr) return nullptr;
  mesh->hasColor = color != 0 ? 1 : 0;
  for (float& s : mesh->colorScale) s = 1.0f;
  mesh->vertexCount = vertexCount;
  mesh->indexCount = indexCount;
  // Stands for no block until the allocator fills in a real number.
  mesh->vertexBlock = mesh->indexBlock = -1;
  const uint32_t stride = static_cast<uint32_t>(mpHostLayoutStride(mesh->hasColor));
  // Empty buffers still get a block, so a mesh always has both.
  const uint32_t vertexBytes = stride * static_cast<uint32_t>(vertexCount > 0 ? vertexCount : 1);
  const uint32_t indexBytes = 2u * static_cast<uint32_t>(indexCount > 0 ? indexCount : 1);
  mesh->vertices = static_cast<uint8_t*>(grMemAllocBuffer(vertexBytes, kGpuReadAccess, &mesh->vertexBlock));
  // Each allocation is tried only if the one before it succeeded, and the check after the last one
  // releases whatever was obtained.
  if (mesh->vertices != nullptr && mesh->hasColor != 0)
    mesh->colors = static_cast<float*>(mpHostAlloc(16u * static_cast<uint32_t>(vertexCount > 0 ? vertexCount : 1),
                                                   "mpMeshColor"));
  if (mesh->vertices != nullptr && (mesh->hasColor == 0 || mesh->colors != nullptr))
    mesh->indices = static_cast<uint16_t*>(grMemAllocBuffer(indexBytes, kGpuReadAccess, &mesh->indexBlock));
  if (mesh->vertices == nullptr || mesh->indices == nullptr || (mesh->hasColor != 0 && mesh->colors == nullptr)) {
    freeMesh(mesh);
    mpSetError(MP_ERR_MEMORY);
    return nullptr;
  }
  // Zeroed, so a mesh drawn before it is filled has triangles that all use vertex 0 and cover
  // nothing.
  std::memset(mesh->vertices, 0, vertexBytes);
  std::memset(mesh->indices, 0, indexBytes);
  if (mesh->hasColor != 0) {
    for (int32_t i = 0; i < vertexCount * 4; ++i) mesh->colors[i] = 1.0f;
    // Has to follow the memset, which would wipe the colours from the vertices.
    applyColors(mesh);
  }
  return mesh;
}

}  // namespace mp_host_mesh

using namespace mp_host_mesh;

MpMeshRecord* mpHostMeshCreateGrid(MpHostContext*, int32_t columns, int32_t rows, int32_t color) {
  // The product is taken in 64 bits so that it cannot wrap and slip under the limit. 254 by 255
  // cells make 65,280 vertices and pass; 255 by 255 make 65,536 and are refused.
  if (columns < 1 || rows < 1 || static_cast<int64_t>(columns + 1) * (rows + 1) > kMpMeshMaxVertices) {
    mpSetError(MP_ERR_DATA);
    return nullptr;
  }
  const int32_t vertexCount = (columns + 1) * (rows + 1);
  MpMeshRecord* mesh = makeMesh(vertexCount, columns * rows * 6, color);
  if (mesh == nullptr) return nullptr;
  mesh->columns = columns;
  mesh->rows = rows;
  const int32_t stride = mpHostLayoutStride(mesh->hasColor);
  for (int32_t i = 0; i <= rows; ++i) {
    for (int32_t j = 0; j <= columns; ++j) {
      uint8_t* v = mesh->vertices + static_cast<size_t>(i * (columns + 1) + j) * static_cast<size_t>(stride);
      // With 2 columns, j 0, 1 and 2 give x -1, 0 and 1, and u 0, 0.5 and 1. The check at the top
      // rules out a division by zero. Colours are not written here because makeMesh has already
      // filled them.
      const float position[3] = {static_cast<float>(j) / static_cast<float>(columns) * 2.0f - 1.0f,
                                 1.0f - static_cast<float>(i) / static_cast<float>(rows) * 2.0f, 0.0f};
      const float uv[2] = {static_cast<float>(j) / static_cast<float>(columns),
                           static_cast<float>(i) / static_cast<float>(rows)};
      std::memcpy(v, position, sizeof position);
      std::memcpy(mpHostLayoutTexcoord(v, mesh->hasColor), uv, sizeof uv);
    }
  }
  uint16_t* out = mesh->indices;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t k = 0; k < columns; ++k) {
      const int32_t c = j * (columns + 1) + k;
      const int32_t b = c + columns + 1;
      // c is the cell's top left vertex and b the one below it. With 2 columns the first cell has
      // c 0 and b 3, giving triangles 0, 3, 1 and 1, 3, 4, which share the edge from b to c + 1.
      const int32_t cell[6] = {c, b, c + 1, c + 1, b, b + 1};
      // The vertex limit keeps the highest index at 65,534, so the cast loses nothing.
      for (int32_t n : cell) *out++ = static_cast<uint16_t>(n);
    }
  }
  return mesh;
}

MpMeshRecord* mpHostMeshCreate(MpHostContext*, int32_t wordA, int32_t wordB, int32_t vertexCount, int32_t indexCount,
                               int32_t color) {
  MpMeshRecord* mesh = makeMesh(vertexCount, indexCount, color);
  if (mesh == nullptr) return nullptr;
  // The two words are only stored; the buffer sizes come from the counts.
  mesh->columns = wordA;
  mesh->rows = wordB;
  return mesh;
}

void mpHostMeshRelease(MpHostContext*, MpMeshRecord* mesh) { freeMesh(mesh); }

void mpHostMeshSetPositions(MpHostContext*, MpMeshRecord* mesh, const float* points) {
  if (mesh == nullptr || points == nullptr) return;
  const int32_t stride = mpHostLayoutStride(mesh->hasColor);
  // Writes the first 12 bytes of each vertex and steps over the rest, so positions can be replaced
  // without sending texture coordinates or colours again.
  for (int32_t i = 0; i < mesh->vertexCount; ++i)
    std::memcpy(mesh->vertices + static_cast<size_t>(i) * static_cast<size_t>(stride), points + i * 3, 12);
}

void mpHostMeshSetTexcoords(MpHostContext*, MpMeshRecord* mesh, const float* uvs) {
  if (mesh == nullptr || uvs == nullptr) return;
  const int32_t stride = mpHostLayoutStride(mesh->hasColor);
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    uint8_t* v = mesh->vertices + static_cast<size_t>(i) * static_cast<size_t>(stride);
    std::memcpy(mpHostLayoutTexcoord(v, mesh->hasColor), uvs + i * 2, 8);
  }
}

void mpHostMeshSetIndices(MpHostContext*, MpMeshRecord* mesh, const uint16_t* indices) {
  if (mesh == nullptr || indices == nullptr) return;
  // The values are not compared with vertexCount, so the caller must keep each one below it.
  std::memcpy(mesh->indices, indices, static_cast<size_t>(mesh->indexCount) * 2);
}

void mpHostMeshSetColors(MpHostContext*, MpMeshRecord* mesh, const float* colors) {
  if (mesh == nullptr || colors == nullptr || mesh->colors == nullptr) return;
  // Keeps the unscaled colours, then writes them out with the current scale, so colours and scale
  // may be set in either order.
  std::memcpy(mesh->colors, colors, static_cast<size_t>(mesh->vertexCount) * 16);
  applyColors(mesh);
}

void mpHostMeshSetColorScale(MpHostContext*, MpMeshRecord* mesh, const float rgba[4]) {
  if (mesh == nullptr || rgba == nullptr) return;
  // A scale of 0.5 under a portrait colour of 0.5 stores 0.25. A later mpHostSetPortraitColor does
  // not reach this mesh until the scale is set again.
  for (int c = 0; c < 4; ++c) mesh->colorScale[c] = rgba[c] * layer().portraitColor[c];
  applyColors(mesh);
}

uint8_t* mpHostGetVertexBuffer(MpHostContext*, MpMeshRecord* mesh, int32_t* stride) {
  if (mesh == nullptr) return nullptr;
  if (stride != nullptr) *stride = mpHostLayoutStride(mesh->hasColor);
  // The mesh still owns this memory. Colours written straight into it last only until the next
  // applyColors, which rewrites them from the kept copy.
  return mesh->vertices;
}

void mpHostVertexHook(MpHostContext*) {}

void mpHostSetMatrix(MpHostContext* context, const float matrix[16]) {
  if (context == nullptr || matrix == nullptr) return;
  // Copied, so the caller may reuse its matrix at once; the next draw picks up the new one.
  std::memcpy(context->model, matrix, sizeof context->model);
}

// Null is allowed and turns the draw calls into no-ops.
void mpHostSetTexture(MpHostContext*, MpTexture texture) { layer().texture = texture; }
MpTexture mpHostGetTexture() { return layer().texture; }

void mpHostSetBlendMode(MpHostContext* context, int32_t mode, int32_t) {
  if (context == nullptr) return;
  // Values outside 1 to 3, such as 4 or -1, become 0, the mode in which the flags and the mesh
  // layout choose the programs.
  context->drawMode = mode >= 1 && mode <= 3 ? mode : 0;
}

void mpHostDepthHook(MpHostContext*, int32_t, float) {}
void mpHostMaskHook(MpHostContext*, int32_t) {}
void mpHostPoseHook(MpHostContext*, float, float, float) {}

void mpHostSetPortraitColor(float r, float g, float b, float a) {
  float* c = layer().portraitColor;
  c[0] = r;
  c[1] = g;
  c[2] = b;
  c[3] = a;
}

void mpHostGetPortraitColor(float out[4]) { std::memcpy(out, layer().portraitColor, 16); }
void mpHostSetSurfaceFlag(uint8_t on) { layer().surfaceFlag = on; }
void mpHostSetPremulFlag(uint8_t on) { layer().premulFlag = on; }
uint8_t mpHostGetSurfaceFlag() { return layer().surfaceFlag; }
uint8_t mpHostGetPremulFlag() { return layer().premulFlag; }

void mpHostMatrixMultiply(const float a[16], const float b[16], float out[16]) {
  // The result is built in a local array because out may be one of the inputs: mpHostMatrixOrtho
  // passes m as both.
  float r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
  std::memcpy(out, r, sizeof r);
}

void mpHostMatrixIdentity(float out[16]) {
  // Entries 0, 5, 10 and 15 form the diagonal.
  for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

void mpHostMatrixOrtho(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ) {
  float o[16] = {};
  o[0] = 2.0f / (right - left);
  o[5] = 2.0f / (top - bottom);
  // Depth runs along negative z: with near 0.1 and far 100, z -0.1 maps to -1 and z -100 to 1.
  o[10] = -2.0f / (farZ - nearZ);
  o[12] = -(right + left) / (right - left);
  o[13] = -(top + bottom) / (top - bottom);
  o[14] = -(farZ + nearZ) / (farZ - nearZ);
  o[15] = 1.0f;
  mpHostMatrixMultiply(m, o, m);
}

int32_t mpHostLayoutStride(uint8_t hasColor) { return hasColor != 0 ? kMpColorStride : kMpPlainStride; }

uint8_t* mpHostLayoutTexcoord(uint8_t* vertex, uint8_t hasColor) {
  return vertex + (hasColor != 0 ? kMpColorTexcoordOffset : kMpPlainTexcoordOffset);
}

// Skips three floats, landing on the colour in the colour layout and on the texture coordinate in
// the plain one.
uint8_t* mpHostVertexAfterPosition(uint8_t* vertex) { return vertex + 12; }

// Blocks from here are given back with mlMemory::FreeResource, as freeMesh does.
void* mpHostAlloc(uint32_t size, const char* name) { return mlMemory::AllocResourceHigh(size, name); }
