#pragma once
// The batcher's context, shared by its files; not for callers (they use Prim.h and PrimBatcher.h).

#include <cstdint>
#include <vector>

#include "graphics/gpu/LibWinTypes.h"
#include "graphics/math/VectorMath.h"

struct LibWinFence;

constexpr int32_t kPrimRingSlots = 3;
// What a mapped slot's vertex space starts at: a menu frame's vertices, a few thousand quads.
constexpr int32_t kPrimRingFirstVertexBytes = 256 * 1024;
constexpr int32_t kPrimFragmentPrograms = 6;
constexpr int32_t kPrimOutputMasks = 3;
constexpr int32_t kPrimBlendModes = 5;
constexpr int32_t kPrimVariants = 4;
// Textures one plainly textured batch can sample, each bound to a unit of its own.
constexpr int32_t kPrimTextureUnits = 8;

enum PrimFragmentProgram : int32_t {
  kPrimFragUntextured = 0,  // prim_df
  kPrimFragTextured,        // prim_dtf
  kPrimFragEx0,             // prim_ex_f0 .. f2: variants 1 to 3
  kPrimFragEx1,
  kPrimFragEx2,
  kPrimFragAlphaRender,  // prim_dtf_alpha_render
};

// Every program instance, made once. The multisample mode of a target takes no part in a fragment
// instance here, so one instance serves all three target kinds. The plain programs are made at
// start-up; those of vertex variants 1 to 3 and the alpha-render program, which many scenes never
// draw with, at their first batch (each linked program keeps its compiler's state).
struct PrimShaderSet {
  LibWinVertexProgram* untextured[3] = {};           // prim_dv reading 24-, 32- and 40-byte vertices
  LibWinVertexProgram* textured[kPrimVariants][2] = {};  // 32- and 40-byte vertices; variants 2, 3: 40 only
  const LibWinParameter* untexturedMvp = nullptr;
  const LibWinParameter* texturedMvp[kPrimVariants] = {};
  LibWinFragmentProgram* fragments[kPrimFragmentPrograms][kPrimOutputMasks][kPrimBlendModes] = {};
  bool variantTried[kPrimVariants] = {};
  bool fragmentTried[kPrimFragmentPrograms] = {};
  // Plainly textured batches of several textures: 32-byte vertices with a unit number per vertex from
  // a second stream; made at the first such batch.
  LibWinVertexProgram* unitsVertex = nullptr;
  const LibWinParameter* unitsMvp = nullptr;
  LibWinFragmentProgram* unitsFragments[kPrimOutputMasks][kPrimBlendModes] = {};
  bool unitsTried = false;
};

bool primShaderInit(PrimShaderSet& set);
// Make the programs of a vertex variant and a fragment program at their first use; false (logged once)
// when they cannot be used.
bool primShaderEnsureVariant(PrimShaderSet& set, int32_t variant);
bool primShaderEnsureFragment(PrimShaderSet& set, int32_t program);
bool primShaderEnsureUnits(PrimShaderSet& set);
void primShaderTerm(PrimShaderSet& set);

struct PrimContext {
  PrimShaderSet shaders;

  int32_t viewportX = 0, viewportY = 0;
  uint32_t viewportWidth = 0, viewportHeight = 0;
  float viewportNear = -1.0f, viewportFar = 1.0f;
  uint32_t screenWidth = 0, screenHeight = 0;
  float screenNear = -1.0f, screenFar = 1.0f;
  Matrix44 projection;
  Matrix44 view;
  Matrix44 mvp;
  float mvpData[16] = {};

  // Ring: one vertex and one index buffer per slot. Where the driver keeps buffer objects mapped, the
  // ring is their mapping and draws read it in place; otherwise it is graphics memory that the driver
  // copies from at every draw.
  uint8_t* vertexRing[kPrimRingSlots] = {};
  // Bytes each slot's vertex space holds now. Mapped slots start small and grow when a frame needs
  // more (the driver fills a buffer's whole storage when it makes it, so a full-size ring would be
  // resident from the start); a frame still never passes kPrimVertexBufferBytes in all.
  int32_t vertexCapacity[kPrimRingSlots] = {};
  // The frame's vertex bytes in the slot's buffers replaced by a bigger one during the frame.
  int32_t frameVertexBase = 0;
  uint16_t* indexRing[kPrimRingSlots] = {};
  int32_t vertexBlocks[kPrimRingSlots] = {-1, -1, -1};
  int32_t indexBlocks[kPrimRingSlots] = {-1, -1, -1};
  bool mapped = false;
  uint32_t vertexBuffers[kPrimRingSlots] = {};
  uint32_t indexBuffers[kPrimRingSlots] = {};
  // Per ring slot, the texture unit of each 32-byte vertex, one 4-byte entry each (the second vertex
  // stream of batches that sample several textures).
  uint32_t* unitRing[kPrimRingSlots] = {};
  int32_t unitBlocks[kPrimRingSlots] = {-1, -1, -1};
  uint32_t unitBuffers[kPrimRingSlots] = {};
  // Placed after a slot's last draw; the slot is written again only once it has been passed.
  LibWinFence* slotFences[kPrimRingSlots] = {};
  int32_t slot = 0;

  // The batch.
  uint8_t* batchStart = nullptr;
  uint8_t* write = nullptr;
  int32_t batchFirstIndex = 0;
  int32_t frameIndexCount = 0;
  int32_t prevFrameIndexCount = 0;
  int32_t prevFrameVertexBytes = 0;
  uint32_t batchKind = 0;  // GPU primitive code
  int32_t batchStride = 0;  // bytes per vertex, 0 while empty
  int32_t batchIndexCount = 0;
  int32_t batchVertexCount = 0;
  int32_t frameDrawCalls = 0;
  int32_t drawMode = 3;
  // The batch's textures by unit; `texture` is the first. `unit` is the one the next vertices sample.
  const GpuTexture* texture = nullptr;
  const GpuTexture* texture2 = nullptr;
  const GpuTexture* units[kPrimTextureUnits] = {};
  int32_t unitCount = 0;
  uint32_t unit = 0;
  int32_t unitWrite = 0;       // next entry of the slot's unit ring
  int32_t batchFirstUnit = 0;  // the batch's first vertex's entry
  // The batch's 32-byte vertices as runs of one unit, in order. The entries are written at the flush,
  // once the units are put in their final order, and only for batches that sample several textures.
  struct UnitRun {
    int32_t vertices;
    uint32_t unit;
  };
  std::vector<UnitRun> unitRuns;

  // State.
  int32_t blend = 0;
  int32_t cull = 0;
  int32_t depthCompare = 2;
  bool depthWrite = true;
  uint8_t colorMask[4] = {1, 1, 1, 1};
  int32_t outputMask = 0;
  int32_t variant = 0;
  bool alphaRender = false;
};

// Null before primBatcherInit.
PrimContext* primContext();

struct TextureRecord;
// The appends behind Prim.h: `vertices` are PrimVertex, or PrimVertexEx when `extended`.
bool primBatcherAppend(int32_t type, const void* vertices, int32_t count, TextureRecord* record, bool extended,
                       TextureRecord* second);
bool primBatcherReserve(uint32_t kind, int32_t vertexCount, int32_t indexCount, TextureRecord* record,
                        bool textured, void** vertices, uint16_t** indices);
bool primBatcherReserveRaw(uint32_t bytes, int32_t indexCount, void** memory, uint16_t** indices);
// The buffer object and byte offset holding ring memory of the current frame (from a reserve), so its
// caller can draw it in place; false when the ring is not in buffer objects or the bytes are not in
// the current slot.
bool primBatcherRingBufferAt(const void* memory, uint32_t bytes, bool indices, uint32_t* buffer, uint32_t* offset);
