#pragma once
// The geometries of a model instance: one per mesh of the model, each with its vertex data copied
// into GPU-visible memory (re-packed for the shaders) behind a vertex buffer object, and its shapes
// with their index copies, texture-coordinate inputs, material values and bounds. Shapes of models
// built with the grid flag (dungeon maps) also get per-cell index lists so the draw can submit only
// the cells near the view. Every record comes from the instance memory hooks (Ism2RtMemory.h) and
// every GPU block and buffer object through the instance GPU services (Ism2RtGpu.h).

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Image.h"

struct ISM2RUNTIME;
struct ISM2RUNTIMEJOINT;
struct CE_PHYSICS_BUFFER;

// The draw pipeline's grid, shared with the cell lists: 32 x 1 x 32 cells of 28 x 512 x 28 units from
// (-448, -256, -448).
constexpr int32_t kIsm2GridCellsX = 32, kIsm2GridCellsY = 1, kIsm2GridCellsZ = 32;
constexpr int32_t kIsm2GridCellCount = 1024;
constexpr float kIsm2GridOrigin[3] = {-448.0f, -256.0f, -448.0f};
constexpr float kIsm2GridCellSize[3] = {28.0f, 512.0f, 28.0f};
// Cell lists cover at most this many triangles per shape, and this many per cell; a shape past
// either limit gets an ordinary index buffer instead.
constexpr uint32_t kIsm2CellTriangleLimit = 65536;
constexpr uint32_t kIsm2CellPerCellLimit = 65535;

// The cell coordinates (clamped to the grid) of the centroid of three points.
void Ism2GridCellOf(const float a[3], const float b[3], const float c[3], int32_t out[3]);
// Clears the triangle table and the cell counters that cell-list building uses.
void Ism2ClearCellScratch();

struct Ism2RtBounds {
  Vector3 min, max, centre;
};

struct ISM2RUNTIMEVERTEXSTREAM {
  Ism2Block vertexStream;  // stream kind 1
  Ism2Block secondStream;  // stream kind 3
  const uint8_t* vertexSource;  // their data in the file
  const uint8_t* secondSource;
  int32_t vertexHandle, secondHandle, softwareHandle;
  uint32_t vertexBuffer;  // buffer object of the re-packed copy, 0 when none
  uint32_t secondBuffer;  // buffer object of the second-stream copy, 0 when none
  uint8_t* vertexCopy;    // each vertex count x stride + 4096 bytes
  uint8_t* secondCopy;
  uint8_t* softwareCopy;  // only with the software-rendering flag
  uint32_t vertexBytes;   // vertex count x stride
  uint8_t ready;          // 1 once built
  uint8_t skinned;        // cleared by each animation update, left to the draw
};

// One cell's share of a shape's triangles.
struct Ism2RtCell {
  uint32_t indexCount;  // 3 per triangle
  uint32_t cursor;
  uint32_t* indices;  // inside the shape's cell memory; null for an empty cell
  uint32_t first;     // where its indices start in the shape's cell index buffer
};

struct ISM2RUNTIMEVERTEXINPUT {
  uint32_t count;
  Ism2Block* pptTextureComponents_;  // the texture-coordinate streams (a null block: none)
  int32_t* punTexBuffers_;
  void** ppvRenderTextureStreams_;  // GPU-visible copies of the coordinates
};

// One texture-scroll channel (U or V).
struct Ism2RtUvChannel {
  float start;  // the parameter's value
  float minimum, maximum, step, period;
  float value;      // the current offset
  uint32_t active;
  uint16_t wrapMode;     // 0 clamp and stop, 1 wrap
  uint16_t advanceMode;  // 0 stepped, 1 continuous
  float timer;
};

// The shape's material values, from the material's parameters of kinds 28 to 54.
struct Ism2RtMaterialValues {
  uint32_t value28;
  uint32_t shapeFlag;  // the word after value 28 (1); 0 hides the shape
  float value29;
  float value30[3];
  Ism2RtUvChannel u, v;
  uint32_t value49, value50, value51, value52, value53;
  float value54;
};

struct ISM2RUNTIMESHAPE {
  Ism2Block shape;
  Ism2Block material;
  Ism2Block indexBuffer;
  const uint8_t* indexData;  // in the file
  uint32_t indexCount;
  uint32_t indexSize;  // 2 or 4 bytes
  void* indexCopy;
  int32_t indexCopyHandle;
  uint32_t indexBufferObject;
  // Cell lists (grid models only): 32-bit indices per cell.
  void* cellMemory;
  int32_t cellHandle;
  Ism2RtCell* m_pFrustumInfo;
  uint32_t cellCount;
  // Every cell's indices, cell after cell, in one buffer object (0 when none): cells next to each
  // other in it are drawn as one range.
  uint32_t cellIndexBuffer;
  uint32_t vertexInputCount;
  ISM2RUNTIMEVERTEXINPUT* ptVertexInputs_;
  Ism2RtMaterialValues values;
  Ism2RtBounds bounds, bounds2;
  int32_t drawOrderCursor;
  uint32_t drawOrderWord;
};

struct ISM2RUNTIMEGEOMETRY {
  Ism2Block mesh;
  ISM2RUNTIMEVERTEXSTREAM* ptVertexStream_;
  ISM2RUNTIMEJOINT* joints;  // the instance's, for the skin's mesh
  uint32_t shapeCount;
  ISM2RUNTIMESHAPE* ptShapes_;
  CE_PHYSICS_BUFFER* physics;
  uint32_t drawPass;
  Ism2RtBounds bounds;   // may become the bound-node box
  Ism2RtBounds bounds2;  // always the mesh's
  void* attachedRecord;  // nothing fills it; kept for the attachment chain
  ISM2RUNTIMEGEOMETRY* nextAttached;
};

struct ISM2RUNTIMEGEOMETRIES {
  uint32_t count;
  ISM2RUNTIMEGEOMETRY* ptGeometry_;
};

// Builds a geometry per mesh of the list; the count is set only on success. A failure releases what
// was built.
bool ism2RtBuildGeometries(Ism2Image model, Ism2Block meshList, ISM2RUNTIMEGEOMETRIES* geometries, bool grid);
bool ism2RtBuildGeometry(Ism2Image model, Ism2Block mesh, ISM2RUNTIMEGEOMETRY* geometry, bool grid);
// Releases everything the geometries own (not the block itself) and clears them.
void ism2RtReleaseGeometries(ISM2RUNTIMEGEOMETRIES* geometries);
void ism2RtReleaseGeometry(ISM2RUNTIMEGEOMETRY* geometry);

// Advances both texture-scroll channels by `step` (the draw passes the animation speed).
void ism2RtStepUvScroll(Ism2RtMaterialValues* values, float step);
// Reads a material's values (defaults, then its parameters in stored order; later ones win).
void ism2RtReadMaterialValues(Ism2Block material, Ism2RtMaterialValues* values);

// ---- Queries --------------------------------------------------------------------------------------

// Valid, and every geometry's vertex stream built (true without geometries).
bool ism2RtIsReady(const ISM2RUNTIME* instance);
bool ism2RtShapeHasVertexInputs(const ISM2RUNTIMESHAPE* shape);
// Null when out of range.
ISM2RUNTIMEGEOMETRY* ism2RtGetGeometry(const ISM2RUNTIME* instance, uint32_t geometry);
ISM2RUNTIMESHAPE* ism2RtGetShape(const ISM2RUNTIMEGEOMETRY* geometry, uint32_t shape);
ISM2RUNTIMESHAPE* ism2RtGetInstanceShape(const ISM2RUNTIME* instance, uint32_t geometry, uint32_t shape);
// Copies the file's vertex data into the copies again (re-packed) and marks the stream ready.
bool ism2RtRefillVertexStream(ISM2RUNTIMEGEOMETRY* geometry);

uint32_t ism2RtGetGeometryCount(const ISM2RUNTIME* instance);
uint32_t ism2RtGetShapeCount(const ISM2RUNTIME* instance, uint32_t geometry);
// The material's second string (the string index after its key), null when absent.
const char* ism2RtGetShapeMaterialName(const ISM2RUNTIME* instance, uint32_t geometry, uint32_t shape);
// Sets the draw pass of every geometry; with `attached`, also of every attached instance that is
// ready.
void ism2RtSetDrawPass(ISM2RUNTIME* instance, uint32_t pass, bool attached);
// The word after material value 28 of every shape, over the attachment chain, whose material's
// second string equals the name; the getter searches each instance from its last geometry and last
// shape backwards and gives 0 when nothing matches.
bool ism2RtSetShapeFlagByMaterial(ISM2RUNTIME* instance, const char* name, uint32_t value);
uint32_t ism2RtGetShapeFlagByMaterial(const ISM2RUNTIME* instance, const char* name);
