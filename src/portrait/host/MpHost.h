#pragma once
// The portrait runtime's only way to the graphics: a fixed set of host operations (make a mesh, write
// its positions, texture coordinates, indices and colours, set the matrix, viewport, texture and draw
// mode, draw it) over the GPU program interface, with the nine programs under "custom_shader/mp/".
// Every operation takes the one host context of the process; the runtime gets it from mpOpen and
// passes it back unchanged. The layer also keeps the switches the portrait wrapper sets around each
// face it draws: the portrait colour, the surface flag and the pre-multiplied flag.
//
// Meshes keep their vertices and indices in GPU-visible memory that is released one frame late, so a
// mesh drawn this frame may be released at once; each draw copies them into the primitive batcher's
// ring, so the runtime may rewrite a mesh for a second draw in the same frame. Main thread only.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"
#include "portrait/core/MpCore.h"

// The texture a runtime texture word designates: the GPU texture bound at unit 0.
struct MpTextureBinding {
  GpuTexture gpu;
};

constexpr int32_t kMpColorStride = 36;  // position 3 floats, colour 4, texture coordinate 2
constexpr int32_t kMpPlainStride = 20;  // position 3 floats, texture coordinate 2
constexpr int32_t kMpColorTexcoordOffset = 28;
constexpr int32_t kMpPlainTexcoordOffset = 12;
// 16-bit indices: a mesh has at most this many vertices.
constexpr int32_t kMpMeshMaxVertices = 65535;

constexpr const char* kMpProgramTextureV = "custom_shader/mp/texture_v.cg";
constexpr const char* kMpProgramTextureF = "custom_shader/mp/texture_f.cg";
constexpr const char* kMpProgramTextureSfF = "custom_shader/mp/texture_sf_f.cg";
constexpr const char* kMpProgramTextureUniV = "custom_shader/mp/texture_uni_v.cg";
constexpr const char* kMpProgramTextureUniF = "custom_shader/mp/texture_uni_f.cg";
constexpr const char* kMpProgramTextureUniSfF = "custom_shader/mp/texture_uni_sf_f.cg";
constexpr const char* kMpProgramTexturePreSfF = "custom_shader/mp/texture_pre_sf_f.cg";
constexpr const char* kMpProgramHairUpEyeF = "custom_shader/mp/hairupeye_f.cg";
constexpr const char* kMpProgramStencilMaskF = "custom_shader/mp/stencilmask_f.cg";

// One program as registered: the compiled program and its id.
struct MpHostProgram {
  LibWinProgram* program;
  LibWinProgramId* id;
};

struct MpHostContext {
  LibWinContext* gpu;
  LibWinShaderPatcher* patcher;
  float projection[16];  // row-major, row vectors, translation in the last row
  float model[16];
  MpHostProgram textureV;
  MpHostProgram textureF;
  LibWinVertexProgram* textureVInstance;  // colour layout
  LibWinFragmentProgram* textureFInstance;
  MpHostProgram textureSfF;
  LibWinFragmentProgram* textureSfFInstance;
  MpHostProgram textureUniV;
  MpHostProgram textureUniF;
  LibWinVertexProgram* textureUniVInstance;  // plain layout
  LibWinFragmentProgram* textureUniFInstance;
  MpHostProgram textureUniSfF;
  LibWinFragmentProgram* textureUniSfFInstance;
  MpHostProgram texturePreSfF;
  LibWinFragmentProgram* texturePreSfFInstance;
  MpHostProgram hairUpEyeF;
  LibWinFragmentProgram* hairUpEyeFInstance;
  MpHostProgram stencilMaskF;
  LibWinFragmentProgram* stencilMaskFInstanceA;
  LibWinFragmentProgram* stencilMaskFInstanceB;
  const LibWinParameter* textureVWvp;
  const LibWinParameter* textureUniVWvp;
  const LibWinParameter* textureUniFColor;
  const LibWinParameter* textureUniSfFColor;
  int32_t drawMode;  // 0..3
  uint8_t programsMade;  // the programs and instances above exist (made at the first draw)
};

struct MpMeshRecord {
  int32_t columns;  // grid columns (a plain mesh: the first word its creator passes)
  int32_t rows;     // grid rows (a plain mesh: the second word)
  int32_t vertexCount;
  uint8_t* vertices;  // vertexCount x stride bytes
  int32_t indexCount;
  uint16_t* indices;
  float* colors;  // 4 floats a vertex, or null for the plain layout
  float colorScale[4];
  int32_t vertexBlock;  // the graphics memory blocks of the two buffers
  int32_t indexBlock;
  uint8_t hasColor;
};

// Takes the GPU context and shader patcher; the nine programs, their uniforms and instances are made
// by mpHostMakePrograms, which the first draw calls: a run that shows no portrait compiles none.
void mpHostInit(MpHostContext* context);
// The nine programs, their uniforms and the instances; once (nothing when already made).
void mpHostMakePrograms(MpHostContext* context);
void mpHostTerm(MpHostContext* context);

// A (columns + 1) x (rows + 1) vertex grid over -1..1 in x (left to right) and 1..-1 in y (top to
// bottom), texture coordinates 0..1 with v 0 on the top row, two triangles a cell. Null when the grid
// has no cell, more than 65,535 vertices (error 2) or cannot be allocated.
MpMeshRecord* mpHostMeshCreateGrid(MpHostContext* context, int32_t columns, int32_t rows, int32_t color);
// An empty mesh of the given sizes (colours 1, 1, 1, 1; the rest left for the caller). Null for
// counts below 0 or more than 65,535 vertices (error 2), or when it cannot be allocated.
MpMeshRecord* mpHostMeshCreate(MpHostContext* context, int32_t wordA, int32_t wordB, int32_t vertexCount,
                               int32_t indexCount, int32_t color);
// Both buffers go to the deferred release; null is ignored.
void mpHostMeshRelease(MpHostContext* context, MpMeshRecord* mesh);
// vertexCount points of 3 floats, packed.
void mpHostMeshSetPositions(MpHostContext* context, MpMeshRecord* mesh, const float* points);
// vertexCount pairs of 2 floats, packed, copied as they are: v 0 is the texture's first row.
void mpHostMeshSetTexcoords(MpHostContext* context, MpMeshRecord* mesh, const float* uvs);
void mpHostMeshSetIndices(MpHostContext* context, MpMeshRecord* mesh, const uint16_t* indices);
// vertexCount x 4 floats; nothing for a mesh without colour.
void mpHostMeshSetColors(MpHostContext* context, MpMeshRecord* mesh, const float* colors);
// colorScale = the given scale times the portrait colour as it is now; applied to the colours.
void mpHostMeshSetColorScale(MpHostContext* context, MpMeshRecord* mesh, const float rgba[4]);
uint8_t* mpHostGetVertexBuffer(MpHostContext* context, MpMeshRecord* mesh, int32_t* stride);
void mpHostVertexHook(MpHostContext* context);
void mpHostSetMatrix(MpHostContext* context, const float matrix[16]);
// Projection (orthographic -2..2 on both axes, near 0.1, far 100), the depth test that always passes,
// and the viewport transform of the rectangle.
void mpHostSetViewport(MpHostContext* context, int32_t x, int32_t y, int32_t width, int32_t height);
// Modes 0 and 1 nothing; other modes set the viewport transform alone from the rectangle.
void mpHostSetScissor(MpHostContext* context, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height);
void mpHostSetTexture(MpHostContext* context, MpTexture texture);
MpTexture mpHostGetTexture();
// Draw mode 1, 2 or 3 when given, else 0.
void mpHostSetBlendMode(MpHostContext* context, int32_t mode, int32_t ignored);
void mpHostDepthHook(MpHostContext* context, int32_t parameter, float offset);
void mpHostMaskHook(MpHostContext* context, int32_t mode);
void mpHostPoseHook(MpHostContext* context, float a, float b, float c);
// With a texture set: depth writes off (Depth) or on, then the mesh is drawn.
void mpHostDrawMeshDepth(MpHostContext* context, MpMeshRecord* mesh);
void mpHostDrawMesh(MpHostContext* context, MpMeshRecord* mesh);
void mpHostDrawMeshNow(MpHostContext* context, MpMeshRecord* mesh);

void mpHostSetPortraitColor(float r, float g, float b, float a);
void mpHostGetPortraitColor(float out[4]);
void mpHostSetSurfaceFlag(uint8_t on);
void mpHostSetPremulFlag(uint8_t on);
uint8_t mpHostGetSurfaceFlag();
uint8_t mpHostGetPremulFlag();

// Small matrix and layout utilities of the layer.
// out = a x b (row vectors); out may alias either.
void mpHostMatrixMultiply(const float a[16], const float b[16], float out[16]);
void mpHostMatrixIdentity(float out[16]);
// m = m x the orthographic projection of the box.
void mpHostMatrixOrtho(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ);
int32_t mpHostLayoutStride(uint8_t hasColor);
uint8_t* mpHostLayoutTexcoord(uint8_t* vertex, uint8_t hasColor);
uint8_t* mpHostVertexAfterPosition(uint8_t* vertex);
// From the high end of the resource heap, under a name.
void* mpHostAlloc(uint32_t size, const char* name);
// An attribute's resource index, or -1; a uniform's handle, or null.
int32_t mpHostFindAttribute(const LibWinProgram* program, const char* name);
const LibWinParameter* mpHostFindUniform(const LibWinProgram* program, const char* name);
