#pragma once
// The 2D drawing vocabulary of every screen: windows, text, icons, gauges, fades, sprites and debug
// shapes set up their matrices and state here and hand over primitives with caller-side vertices and
// a texture-pool record. The batcher (PrimBatcher.h) merges everything drawn with equal state into
// one draw call. The usual start of 2D drawing is primSetScreenOrtho: x to the right and y down over
// the screen size (1280 by 720 after start-up). Textures show once primSetDrawMode has been called
// (before that every batch is drawn untextured). Valid between primBatcherInit and primBatcherTerm;
// main thread only. Calls fail (false or 0) when the batcher cannot take the work.

#include <cstddef>
#include <cstdint>

struct TextureRecord;

// A vertex as callers give it: position (w normally 1), colour 0..1, texture coordinate.
struct PrimVertex {
  float x, y, z, w;
  float r, g, b, a;
  float u, v;
};
static_assert(sizeof(PrimVertex) == 40);

// With a second texture coordinate (vertex variants 2 and 3).
struct PrimVertexEx {
  float x, y, z, w;
  float r, g, b, a;
  float u, v;
  float u2, v2;
};
static_assert(sizeof(PrimVertexEx) == 48);

// Primitive types of primDraw.
enum PrimType : int32_t {
  kPrimTriangles = 0,
  kPrimTriangleStrip = 1,
  kPrimTriangleFan = 2,
  kPrimLines = 3,
  kPrimLineStrip = 4,
  kPrimLineLoop = 5,
  kPrimPoints = 6,
};

// Blend modes: 0 alpha blending, 1 destination x destination alpha - source x source alpha,
// 2 additive, 3 destination - source x source alpha, 4 replace.
enum PrimBlend : int32_t {
  kPrimBlendAlpha = 0,
  kPrimBlendSubtractWeighted = 1,
  kPrimBlendAdd = 2,
  kPrimBlendSubtract = 3,
  kPrimBlendReplace = 4,
};

// A sprite: a quad of width x height placed with its pivot at the given position, scaled and rotated
// (about X, Y and Z, radians) about the pivot.
struct PrimSprite {
  float width, height;
  float pivotX, pivotY;
  float scaleX, scaleY;
  float rotationX, rotationY, rotationZ;
  float r, g, b, a;
  TextureRecord* texture;  // may be null
  // 1: texcoord = left u, top v, right u, bottom v; 2: x, y, width, height in texels. Other values set
  // no texture coordinates (they stay 0).
  int32_t texcoordMode;
  float texcoord[4];
  int32_t blend;     // 1..5 select blend modes 0..4; other values keep the current one
  int32_t halfSize;  // 1 halves the texture's size for mode 2
};

// Matrices and viewport ------------------------------------------------------------------------------
void primSetScreenSize(int32_t width, int32_t height, float nearZ, float farZ);
int32_t primGetScreenWidth();
int32_t primGetScreenHeight();
// Flushes and stores the rectangle every draw uses (display units; the device scales them).
void primSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// 16 floats row by row (row vectors, translation in the last row); with `update` the
// model-view-projection is recomputed.
void primSetProjectionMatrix(const float* matrix, bool update);
void primSetViewMatrix(const float* matrix, bool update);
void primSetPerspective(float fovY, float aspect, float nearZ, float farZ);  // radians
void primSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
void primSetLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                   float upY, float upZ);
void primSetViewIdentity();
// Flushes, then model-view-projection = view x projection.
void primUpdateMvp();
// Projection and view from the tops of the matrix stacks, then primUpdateMvp.
void primLoadMatricesFromStack();
// Both clear depth and stencil of the bound target and set the matrix stacks too: y upwards over the
// viewport, or y downwards over the screen size.
void primSetViewportOrtho();
void primSetScreenOrtho();
// False when size is below 64 bytes; otherwise copies the model-view-projection (16 floats).
bool primGetMvpMatrix(float* buffer, size_t size);

// State (each flushes the pending batch when it changes anything) --------------------------------------
void primSetBlendMode(int32_t mode);  // PrimBlend
int32_t primGetBlendMode();
void primSetCullMode(int32_t mode);  // 1 back, 2 front, other none
// Compare 1 never, 2 less, 3 equal, 4 less-equal, 5 greater, 6 not-equal, 7 greater-equal, 8 always.
void primSetDepthTest(int32_t compare, bool write);
void primSetColorMaskBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a);  // stored, not used in drawing
void primSetOutputMask(int32_t mask);  // 0 all channels, 1 RGB, 2 alpha only
// 0 plain textured, 1 faint shading from the texture's darker texels, 2 extended vertices with the second
// coordinate masking the texture, 3 the same with a second texture.
void primSetVertexVariant(int32_t variant);
// Variant 0 then writes premultiplied colour, for pictures composed again later.
void primBatcherSetAlphaRender(bool on);
// Allows textured batches; the value is not used.
void primSetDrawMode(int32_t ignored);
void primFlush();

// Drawing --------------------------------------------------------------------------------------------
// `count` primitives of a type from the caller's vertices (triangles 3n, strip and fan n + 2, lines
// 2n, line strip n + 1, line loop and points n). A texture that is not ready draws untextured.
bool primDraw(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture);
bool primDrawEx(int32_t type, const PrimVertexEx* vertices, int32_t count, TextureRecord* texture);
bool primDrawEx2(int32_t type, const PrimVertexEx* vertices, int32_t count, TextureRecord* texture,
                 TextureRecord* second);
// 0 when its texture is not ready or the batcher refuses it, otherwise 1.
int32_t primDrawSprite(const PrimSprite* sprite, float x, float y, float z);
// The sprite's quad as primDrawSprite draws it (a strip: top left, top right, bottom left, bottom
// right before rotation), for hit tests and callers that draw it themselves.
void primSpriteBuildQuad(const PrimSprite* sprite, float x, float y, float z, PrimVertex out[4]);
// Space in the batch for the caller's own vertices in the batcher's formats (32 bytes textured:
// position 4 floats, colour 4 halves, u, v; 24 bytes untextured) and batch-relative indices.
// `kind` is a GPU primitive code (triangles 0, lines 0x4000000, points 0x8000000). The first index
// slot holds the batch's base vertex on return: the caller adds it to its indices.
bool primReserve(uint32_t kind, int32_t vertexCount, int32_t indexCount, TextureRecord* texture, void** vertices,
                 uint16_t** indices);
bool primReserveUntextured(uint32_t kind, int32_t vertexCount, int32_t indexCount, void** vertices,
                           uint16_t** indices);
// Raw frame memory for the caller's own draws, valid until the ring slot comes round again.
bool primReserveRaw(uint32_t bytes, int32_t indexCount, void** memory, uint16_t** indices);
// Where reserved bytes of this frame sit in a buffer object (name and byte offset), for drawing them
// in place instead of from client memory (which the driver copies); false when the ring has no buffer
// objects or the bytes are not this frame's. `indices` tells which of the two reserves they came from.
bool primRingBufferAt(const void* memory, uint32_t bytes, bool indices, uint32_t* buffer, uint32_t* offset);
