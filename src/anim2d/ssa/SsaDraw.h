#pragma once
// Draw objects of "ssa" animations: an evaluated frame (SsaEval.h) becomes one textured quad per
// visible part, in draw order, grouped into batches that share a texture and a blend type; each batch
// has its vertex and index buffer in the runtime's work memory. Drawing goes straight to the GPU
// layer with the runtime's programs (not through the primitive batcher: flush it first), placed by
// the object's position, rotation and scale on top of the model-view matrix stack and tinted by its
// colour.

#include <cstdint>

struct GpuTexture;
struct SsaAnimData;

// One entry of a player's texture table.
struct SsaTexture {
  GpuTexture* handle;
  int32_t width;  // texels
  int32_t height;
};

// Vertices: position x, y, z; colour r, g, b, a; texture coordinate u, v (36 bytes). Indices 16-bit.
constexpr uint32_t kSsaVertexBytes = 36;

struct SsaQuad {
  SsaQuad* next;
  GpuTexture* texture;
  int32_t blendType;
  float position[4][3];  // top-left, top-right, bottom-left, bottom-right
  float color[4][4];
  float uv[4][2];
  float x, y;  // the part's position, scale and angle
  float scaleX, scaleY;
  float angle;
};

struct SsaBatch {
  int32_t vertexCount;
  int32_t indexCount;
  void* vertices;     // work memory
  uint16_t* indices;  // work memory
  GpuTexture* texture;
  int32_t blendType;
  uint32_t vertexSegment;  // which fill of the work memory each buffer belongs to
  uint32_t indexSegment;
};

struct SsaDrawObject {
  float x, y, z;
  float rotationX, rotationY, rotationZ;  // radians
  float scaleX, scaleY;
  float r, g, b, a;
  int32_t batchCount;
  SsaBatch* batches;
  SsaQuad* first;
  SsaQuad* last;
};

constexpr uint32_t kSsaDrawCallerBegins = 4;  // ssaDraw flag: the caller runs ssaDrawBegin and ssaDrawEnd

// Draw order of parts 1 to count - 1 of `frame`: ids and priorities (stored values; 128 for type 3,
// 0 without PRIO keys) sorted so lower priorities come first.
void ssaSortParts(const SsaAnimData* frame, int32_t* ids, int32_t* priorities, int32_t frameIndex);
// `n` pairs of arrays of part-count int32 each, in one block; null without memory.
int32_t* ssaAllocIdPrioArrays(int32_t n, uint32_t partCount);
void ssaFreeIdPrioArrays(int32_t* arrays);
// The draw order of every frame of an all-frames copy (ssaDataEvalAll): frame count + 1 pairs of id
// and priority arrays, pair k (ids at 2k x part count, priorities after them) sorted for frame k. Null
// for an empty animation or without memory; free with ssaFreeIdPrioArrays.
int32_t* ssaDataEvalDrawOrders(const SsaAnimData* all);

// Null when the root is hidden or transparent, or without memory. Parts whose texture index lies
// outside the table are left out.
SsaDrawObject* ssaDrawBuild(const SsaAnimData* frame, float partSpread, const SsaTexture* textures,
                            uint32_t textureCount);
// Frees the buffers (through the work free), batches, quads and the object; true, also for null.
bool ssaDrawRelease(SsaDrawObject* object);

void ssaDrawSetTransform(SsaDrawObject* object, float x, float y, float z, float rotationX, float rotationY,
                         float rotationZ, float scaleX, float scaleY);
void ssaDrawSetColor(SsaDrawObject* object, float r, float g, float b, float a);
void ssaDrawSetRotation(SsaDrawObject* object, float x, float y, float z);
void ssaDrawSetPosition(SsaDrawObject* object, float x, float y, float z);
void ssaDrawSetScale(SsaDrawObject* object, float x, float y);

// Culling off, depth compare less-or-equal, the vertex program bound.
void ssaDrawBegin();
// Both programs unbound.
void ssaDrawEnd();
// Always true. Without kSsaDrawCallerBegins in `flags` it begins and ends by itself.
bool ssaDraw(const SsaDrawObject* object, uint32_t flags);
// One batch with buffers and a texture; `keepBlend` leaves the bound fragment program.
void ssaDrawBatch(const SsaBatch* batch, bool keepBlend);
void ssaDrawFreeBatch(SsaBatch* batch);

// The colour operations on a base colour (channels 0..255): 0 mix, 1 multiply, 2 add, 3 subtract by
// the colour word's strength; any other operation returns the base.
uint32_t ssaColorApply(uint32_t base, uint32_t color, int32_t operation);
