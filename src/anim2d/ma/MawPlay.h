#pragma once
// The play work of one MA picture: motion selection in every motion set, bones, morphs, skinning,
// vertex sequences, texture scroll and cross-fades, and the layer evaluators (MawEval.h), leaving an
// output vertex buffer, an index buffer and one draw record per layer. Everything lives in one
// caller-supplied block sized by mawGetWorkSize; the MA image (validated, MawData.h) is only read, so
// one image can serve any number of works. The image must outlive the work.

#include <cstdint>

#include "anim2d/ma/MawData.h"

constexpr uint32_t kMawSetupExternalBuffers = 0x1;  // refused: this program keeps its buffers in the block
constexpr uint32_t kMawStatePlayed = 0x1;
constexpr uint32_t kMawStateFresh = 0x2;
constexpr uint32_t kMawRestReset = 0x1;  // layer state: rest positions start again from the vertices

struct MawForcePoint {
  float force[4];
  float position[4];
  float radius;
  int32_t hit;  // -1 when nothing was hit
};

struct MawLayout {
  uint32_t total;
  uint32_t nodeOffset, nodeCount;
  uint32_t vertexOffset, vertexCount;
  uint32_t reservedOffset, reservedCount;
  uint32_t indexOffset, indexCount;
};

struct MawTextureSlot {
  float alpha;
  float offsetU, offsetV;
  int32_t texture;
};

// The draw record of one layer.
struct MawNodeState {
  uint32_t flags;
  int32_t indexStart, indexCount;
  int32_t vertexStart;
  float fade;
  float alpha;
  MawTextureSlot slot[2];  // A, then B (the older picture while a cross-fade runs)
  int32_t slotCount;
  const uint8_t* layer;
  uint32_t blendKind;
};

// Output vertex: position and texture coordinate.
struct MawVertex {
  float x, y, z, u, v;
};

struct MawBoneState {
  float laggedX, laggedY, zero, swing;
  float translation[4];
  float rotation[4];
  float scale[4];
  MawMotionState motion;
};

// Per-layer run-time state. Where the layer's records lie and where its evaluator state went are kept
// here, never in the image.
struct MawLayerState {
  float scroll[2];
  float previousOffset[2];
  MawForcePoint ownForce;
  float channelForce[4];
  float sequenceForce[3];
  int32_t vertexStart;
  int32_t sequence;
  MawNodeState* node;
  float* rest;  // x, y, z per vertex
  MawMotionState motion;
  uint32_t flags;
  // Placement.
  const uint8_t* group;
  const uint8_t* layer;
  const uint8_t* textureEntry;  // null when the group's texture index is outside the table
  const uint8_t* motionSet;
  uint32_t vertexCount, quadCount, edgeCount;
  float* fixedState;
  float* vertexState;
  int32_t* sequenceState;  // frame, tick, spare per channel
  float* skinWeights;      // eight weights per vertex, summing to at most 1 (null without bones)
  uint32_t kind;
};

struct MawPlayWork {
  int32_t counter;
  uint32_t stateFlags;
  MawForcePoint* forcePoints;
  int32_t forcePointCount;
  MawForcePoint* collected;
  int32_t collectedCount;
  int32_t forcePointRoom;  // n of the set-up: the collected list holds n + 1
  const uint8_t* data;
  uint32_t dataSize;
  MawLayout layout;
  int32_t motion;
  MawBoneState* bones;
  float* boneWorld;  // 16 floats per bone
  float* boneSkin;   // 16 floats per bone
  float frameRate;
  float breathAmplitude;
  float breathSpeed;
  float breathPhase;
  MawMotionState global;
  float breathGain;
  uint32_t setupFlags;
  int32_t* indices;
  MawVertex* vertices;
  MawLayerState* layers;
  MawNodeState* nodes;  // one per layer, in the same order
  int32_t layerCount;
  uint32_t boneCount;
};

// Bytes of the work for a validated image with n force points (0 when the image is not valid or
// external buffers are asked for); fills `layout` when given.
uint32_t mawGetWorkSize(const uint8_t* data, uint32_t size, MawLayout* layout, uint32_t setupFlags, int32_t n);
// Lays the work out in `block` (16-byte aligned, at least mawGetWorkSize bytes) and returns it, or
// null when the image is not valid or the block does not fit.
MawPlayWork* mawSetup(const uint8_t* data, uint32_t size, void* block, uint32_t blockSize, uint32_t setupFlags,
                      int32_t n);
// Starts motion m in every motion set at a frame rate (15 to 60; values outside give the nearer end,
// anything above 60 or negative gives 60).
void mawPlay(MawPlayWork* work, int32_t motion, int32_t frameRate);
void mawUpdate(MawPlayWork* work);
void mawRelease(MawPlayWork* work);

MawForcePoint* mawGetForcePoint(MawPlayWork* work, int32_t i);
MawForcePoint* mawFindLayerForce(MawPlayWork* work, const char* name);
void mawSetBreathAmplitude(MawPlayWork* work, float value);
void mawSetBreathSpeed(MawPlayWork* work, float value);
// Average output position of the vertices the named layer's triangles use (once per use): 1, or -1.
int32_t mawGetLayerCenter(const MawPlayWork* work, const char* name, float* x, float* y);
// Bounds of the same vertices: 1, or -1 when the layer is absent or has no triangles.
int32_t mawGetShapeRect(const MawPlayWork* work, const char* name, float* minX, float* minY, float* maxX,
                        float* maxY);
// Marks each collected force with the first hit group it reaches (-1 none); returns 1.
int32_t mawHitTest(MawPlayWork* work);

const MawLayout* mawGetLayout(const MawPlayWork* work);
MawNodeState* mawGetNodes(MawPlayWork* work);
int32_t mawGetNodeCount(const MawPlayWork* work);
const int32_t* mawGetIndices(const MawPlayWork* work);
const MawVertex* mawGetVertices(const MawPlayWork* work);
void mawResetCounter(MawPlayWork* work);
// The layer state of the named layer, null when absent.
MawLayerState* mawFindLayerState(MawPlayWork* work, const char* name);

// Trackers of a moving point: the first call stores the position; later calls write a force point at
// the new position whose force is (new - tracked) x factor in mode 1, else 0, and move the tracked
// point 90% of the way.
struct MawSmoothPoint {
  bool started;
  float x, y;
};
void mawSmoothPoint(MawSmoothPoint* tracker, MawForcePoint* out, float x, float y, float factor, int32_t mode);

// Small helpers the work is built from, offered to callers as they stand.
// Rest position of one vertex record of `layer`: scaled and offset, depth times the layer's depth x 30
// (z only when the layer uses it).
void mawVertexRestPosition(const uint8_t* layer, const uint8_t* vertex, float out[3]);
float mawLength2d(float x, float y);
uint32_t mawWordAt(const uint32_t* words, int32_t i);
uint32_t mawReadWord(const void* at);
void mawWriteWord(void* at, uint32_t value);
void mawReadPair(const float* record, float* a, float* b);
void mawWritePair(float* record, float a, float b);
// Points the work at another force-point array; false when n is negative or more than the set-up's
// n, since the collected list has room for that many (plus the layer's own) only.
bool mawSetForcePoints(MawPlayWork* work, MawForcePoint* points, int32_t n);
// Adds a force to the collected list when there is room and it is at least 0.01 long.
bool mawAppendForce(MawPlayWork* work, const MawForcePoint& force);
void mawClearForces(MawPlayWork* work);
// Row vector times a 4x4 matrix (translation in elements 12 to 14), as the bone matrices are kept.
void mawVec4MulMat4(const float v[4], const float m[16], float out[4]);
