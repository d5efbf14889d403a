#pragma once
// The render engine of the portrait runtime. Set-up (prepareRender, once per face after its data and
// texture are in place) builds the host meshes with their texture coordinates and colours, maps the
// standard face onto this face, precomputes how every expression moves every vertex, fills the draw
// lists and allocates the draw log; mpDrawFace then deforms and draws the face every frame in a fixed
// sequence of passes, logging each draw under its slot (0..176); releaseRender frees it all.
//
// Spaces: face space is 0..1 over the face image (grid rows run from the top, largest y, down); draw
// space is face space x 4 - 2. Quads are four corners rTop, lTop, rBtm, lBtm as (x, y) pairs.

#include <cstdint>

#include "portrait/core/MpCore.h"

struct MpFace;
struct MpTexRect;
struct MpCtrlPoint;
struct MpMeshRecord;

constexpr int32_t MP_SIDE_RIGHT = 0;
constexpr int32_t MP_SIDE_LEFT = 1;
// Eye outline segments of the character block.
constexpr int32_t CHARA_EYE_RIGHT = 0;
constexpr int32_t CHARA_EYE_LEFT = 1;

// Slots of the draw log.
constexpr int32_t kMpSlotMouthRegion = 0;
constexpr int32_t kMpSlotEyeLidRight = 11;
constexpr int32_t kMpSlotEyeLidLeft = 13;
constexpr int32_t kMpSlotCoverRight = 12;
constexpr int32_t kMpSlotCoverLeft = 14;
constexpr int32_t kMpSlotEyeAreaRight = 15;
constexpr int32_t kMpSlotEyeAreaLeft = 16;
constexpr int32_t kMpSlotMouthInner = 17;  // texture rectangle 4
constexpr int32_t kMpSlotMouthOuter = 18;  // texture rectangle 3
constexpr int32_t kMpSlotMouthLine = 21;
constexpr int32_t kMpSlotLayer = 30;  // + key
constexpr int32_t kMpSlotMarker = 176;

// ---- Set-up (render set-up) ----------------------------------------------------------------------

// 1, or 0 with the error code set.
int32_t prepareRender(MpFace* face, int32_t mode);
// Frees what the set-up made; the face data itself is freed by the face.
void releaseRender(MpFace* face);

// The texture source of a rectangle (either may be null): lo and hi corners in texture coordinates
// (v 0 on the texture's first row, which holds the bottom of the picture, so v runs up like face
// space); sets the mode to 1 or 2 as it decides.
void selectTexRect(MpTexRect* rect, int32_t* mode, float lo[2], float hi[2]);
// Remaps a face-space point from the source rectangle (x0, y0, x1, y1) to lo..hi, clamped to the
// target unless `extrapolate`.
void texRectRemap(const float src[4], const float lo[2], const float hi[2], float x, float y, float out[2],
                  bool extrapolate = false);
// Maps a point from one quad into another; false (error 2) for quads that are not upright or a zero
// scale.
bool mapQuadPoint(const float from[8], const float to[8], const float p[2], float out[2], float outScale[2]);
// The weight of a control point at a face-space point; false (error 2) for radii not above 0 or a bad
// quad.
bool controlPointWeight(const MpFace* face, const MpCtrlPoint& point, float x, float y, float threshold, float* weight);

// Scratch arrays of the mesh builders: the face's preallocated buffers when they are large enough,
// else a temporary block (`temporary`), freed by releaseScratch.
struct MpScratch {
  float* data;
  bool temporary;
};
MpScratch acquireUvScratch(MpFace* face, int32_t vertices, int32_t which);
MpScratch acquireColorScratch(MpFace* face, int32_t vertices);
// x, y, z per vertex for positions built before they go to a mesh.
MpScratch acquireVertexScratch(MpFace* face, int32_t vertices);
void releaseScratch(MpScratch& scratch);

// ---- Eyes ------------------------------------------------------------------------------------------

int32_t buildEyeMeshes(MpFace* face, int32_t side);
int32_t buildLidLine(MpFace* face, int32_t side);
int32_t buildLashStrips(MpFace* face);
int32_t buildLidShade(MpFace* face, int32_t side);
int32_t buildEyeQuads(MpFace* face);
// Stores an anime side's lid extensions and rebuilds its eye mesh texture coordinates.
int32_t setLidExtension(MpFace* face, float nearValue, float farValue, int32_t side);

// Blink is one level of the side's four, fade the side's closure floor.
void drawEyeLid(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                float alpha, int32_t mode, int32_t level, int32_t slot);
void drawLidShade(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                  float alpha);
void drawLidLine(MpFace* face, int32_t side, MpTexture texture, float blink, float blinkWeight, float fade,
                 float alpha);
void drawLashStrip(MpFace* face, int32_t side, MpTexture texture, float blink, float fade, float alpha);
void drawEyeballPhoto(MpFace* face, int32_t side, const float gaze[3], float alpha, int32_t slotBase);
void drawEyeballAnime(MpFace* face, int32_t side, const float gaze[3], const float headRotation[3], float alpha);
void setQuadPositions(MpMeshRecord* mesh, float xLeft, float xRight, float yTop, float yBottom, float z);
void drawQuad(MpMeshRecord* mesh, float xLeft, float xRight, float yTop, float yBottom, float z);

// ---- Drawing -----------------------------------------------------------------------------------

// 1, or 0 with error 1 for a null face or a size below 1.
int32_t mpDrawFace(MpFace* face, int32_t x, int32_t y, int32_t width, int32_t height);
uint32_t setPassHidden(MpFace* face, int32_t bit, int32_t on);
int32_t isPassHidden(const MpFace* face, int32_t bit);
void setBaseDepthOffset(MpFace* face, float offset);
void setSinglePass(MpFace* face, int32_t singlePass);
void recordDrawSlot(MpFace* face, int32_t slot, uint8_t flag);
// The current positions of every layer from the expression weights in exprWork and the gaze.
int32_t deformLayers(MpFace* face);
void resetCurrent(MpFace* face);
float planeValue(const float plane[4], const float point[3]);
int32_t renderAnswerOne();

// Moves n points (x, y, z) with the base layer's current deformation and gives them its depth.
void followDeformation(MpFace* face, float* points, int32_t n);
// A layer's depth at a face-space point: the bilinear mix of its cell's current z (0 without the layer).
float sampleLayerDepth(const MpFace* face, int32_t key, float x, float y);
float sampleBaseDepth(const MpFace* face, float x, float y);

// ---- Mouth, region and variant meshes --------------------------------------------------------------

// 1, or 0 with error 3 when a mesh or scratch array cannot be had. A range or contour that leaves no
// cell builds no mesh (1); the drawers skip a missing mesh.
int32_t buildMouthRegion(MpFace* face);
int32_t buildEyeArea(MpFace* face, int32_t side);
int32_t buildMouthMeshes(MpFace* face);
int32_t buildMouthLine(MpFace* face);
int32_t buildVariantGrid(MpFace* face, int32_t variant);
int32_t buildVariantQuad(MpFace* face, int32_t variant);
int32_t buildVariantEyeArea(MpFace* face, int32_t side, int32_t variant);
// One mesh per part variant by its id (failures leave that variant without a mesh).
void buildVariantMeshes(MpFace* face);

// Nothing is drawn for a null texture.
void drawMouthRegion(MpFace* face, MpTexture texture, float alpha);
void drawEyeArea(MpFace* face, int32_t side, MpTexture texture, float alpha);
// Selector 1: the mesh of texture rectangle 4 (slot 17), else that of rectangle 3 (slot 18); `rectId`
// is the rectangle the mesh was built from.
void drawMouthInterior(MpFace* face, MpTexture texture, float yOffset, float sx, float sy, float zOffset,
                       int32_t selector, int32_t rectId, float alpha);
void drawMouthLine(MpFace* face, MpTexture texture, float alpha);
