#pragma once
// The run-time instance of one prepared ISM2 model: the node transforms of every animation layer and
// the node matrices, the geometries with their GPU buffers, the lights, the placement in the world
// and the per-instance render values. Several instances may share one model image; the instance
// reads it and keeps references into it, so the image must outlive every instance built from it.
//
// Node indices and matrix slots come from the file and index tables of n + 32 rows (n nodes). They
// are checked again wherever they are used: once the image is prepared, binding and texture
// setters write into it, and in a damaged file whose blocks overlap those writes could change them.

#include <cstdint>

#include "graphics/math/Quaternion.h"
#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Image.h"

struct ISM2RUNTIMEANIMATIONS;
struct ISM2RUNTIMEGEOMETRIES;
struct ISM2RUNTIMEGEOMETRY;
struct CE_PHYSICS_BUFFER;

// Rows of the joint tables and palettes past the node count.
constexpr uint32_t kIsm2JointSlack = 32;
constexpr uint32_t kIsm2MatrixModeGiven = 16;  // the given world matrix is the world matrix
constexpr uint32_t kIsm2RotationQuaternion = 6;
constexpr int32_t kIsm2PaletteSlots = 3;

struct ISM2RUNTIMEJOINT {
  uint32_t nodeCount;   // n
  uint32_t rows;        // n + 32
  uint32_t layerCount;  // animation layers (at least 2)
  const uint8_t* bindMatrices;  // the skin's bind matrices in the file, row-major floats
  uint32_t bindMatrixCount;     // matrices the file holds there
  Matrix44* transposedBind;     // n: transposes of the bind matrices (identity past the file's)
  Ism2NodeTransform** pptJointTransform_;  // layer k: `rows` records, the pose of layer k
  void* paletteMemory;                     // 3 x rows matrices, GPU-visible
  int32_t paletteHandle;
  Matrix44* palette[kIsm2PaletteSlots];  // the skinning matrices of each frame slot
  uint8_t paletteReady[kIsm2PaletteSlots];
  Matrix44* pfNodeMatrix_;  // `rows` model-space node matrices
};

struct Ism2RtLight {
  uint32_t type;
  const char* name;  // the owning node's name, in the image
  Vector3 position;
  Vector3 baseDirection;
  Vector3 direction;  // the base direction turned by the instance rotation at each update
  Vector3 colour;     // parameter key 1
  float values[8];    // keys 2, 3, 4, 7, 5, 6, 8, 10
};

struct ISM2RUNTIMELIGHTS {
  uint32_t count;
  Ism2RtLight* ptLightBuffer_;
};

// The draw pipeline's per-frame work area; reset at the start of each animation update and by the
// draw tasks.
struct Ism2RtFrameWork {
  uint32_t words[3];
  uint8_t flags[2];
  uint16_t half;
};

struct ISM2RUNTIME {
  Ism2Image model;
  ISM2RUNTIMEANIMATIONS* ptAnimations_;
  ISM2RUNTIMEGEOMETRIES* geometries;
  ISM2RUNTIMEJOINT* joints;  // null without a node list
  Vector3 pivot;             // applied before scale and rotation
  Vector3 position;          // applied last
  Vector3 scale;
  float rotation[4];  // Euler angles x, y, z (radians); a unit quaternion with rotation order 6
  Matrix44 givenWorldMatrix;
  uint32_t matrixMode;
  uint32_t rotationOrder;  // 0, 1, 5 or 6; others compose without rotation
  CE_PHYSICS_BUFFER* ptPhysicsBuffer_;
  float colour[4];
  Vector3 shadowColour;
  float shadowPowerComplement;
  Vector3 rimPower;
  Vector3 rimColour;
  float speed;
  uint8_t valid;
  uint32_t renderState;
  // Draw state of the draw pipeline.
  uint32_t faceTextureRecord;
  uint32_t faceTexture;
  uint32_t secondFaceTexture;
  uint32_t hairTexture;
  uint32_t stencilReference;
  ISM2RUNTIME* faceInstance;
  ISM2RUNTIMEGEOMETRY* faceGeometry;
  void* faceShape;
  Ism2RtFrameWork frame;
  // Power-up effect: while on, the draw uses this rim colour and power instead of the instance's.
  uint8_t powerUpOn;
  Vector3 powerUpRimColour;
  Vector3 powerUpRimPower;
  float powerUpPhase;
  // Attachment chain.
  ISM2RUNTIME* parent;
  ISM2RUNTIME* nextSibling;
  ISM2RUNTIMEGEOMETRY* attachedGeometries;
  ISM2RUNTIMELIGHTS* ptLights_;
};

// ---- Life ------------------------------------------------------------------------------------------

// Builds an instance from a prepared model; null when the image is not prepared or anything fails
// (what was built is released). `layers` animation layers (the model layer asks for 2; fewer are
// taken as 2); `grid` asks for per-cell index lists.
ISM2RUNTIME* ism2RtCreate(Ism2Image model, uint32_t layers, bool grid);
// Releases everything the instance owns and zero-fills it; the caller frees the block (ism2RtFree).
// Instances attached to it are detached first.
void ism2RtDestroy(ISM2RUNTIME* instance);
// Instances created and not yet destroyed (the shutdown check reports any left over).
uint32_t ism2RtLiveCount();

// ---- Placement -------------------------------------------------------------------------------------

bool ism2RtGetWorldMatrix(const ISM2RUNTIME* instance, Matrix44* out);
// The rotation matrix of the rotation order (identity for an order without rotation).
Matrix44* ism2RtRotationMatrix(const ISM2RUNTIME* instance, Matrix44* out);
// Stores the quaternion of the matrix's rotation and switches to rotation order 6.
bool ism2RtSetRotationMatrix(ISM2RUNTIME* instance, const Matrix44& m);
// Ignored (false) while the rotation order is 6.
bool ism2RtSetRotation(ISM2RUNTIME* instance, float x, float y, float z);
bool ism2RtAddRotation(ISM2RUNTIME* instance, float dx, float dy, float dz);

// ---- Nodes -----------------------------------------------------------------------------------------
// Matrix results point at process-wide buffers that the next query of the same kind overwrites;
// queries are made from the main thread.

// Model-space matrix: the animated one at the node's matrix slot when the first geometry is skinned,
// else the node's local matrix from the file.
const Matrix44* ism2RtGetNodeMatrix(const ISM2RUNTIME* instance, const char* node);
// The same times the world matrix.
const Matrix44* ism2RtGetNodeMatrixInWorld(const ISM2RUNTIME* instance, const char* node);
// The animated model-space matrix times the world matrix.
const Matrix44* ism2RtGetNodeWorldMatrix(const ISM2RUNTIME* instance, const char* node);
bool ism2RtGetNodeAnimMatrix(const ISM2RUNTIME* instance, const char* node, Matrix44* out);
// As stored in the node's transform list (items 20, 93 to 95, 21).
bool ism2RtGetNodeBaseTranslation(const ISM2RUNTIME* instance, const char* node, float out[3]);
bool ism2RtGetNodeBaseRotation(const ISM2RUNTIME* instance, const char* node, float out[3]);
bool ism2RtGetNodeBaseScale(const ISM2RUNTIME* instance, const char* node, float out[3]);
// Sums of the node's layer records weighted by the cross-fade weights.
bool ism2RtGetNodeAnimTranslation(const ISM2RUNTIME* instance, const char* node, float out[3]);
bool ism2RtGetNodeAnimRotation(const ISM2RUNTIME* instance, const char* node, float out[3]);
bool ism2RtGetNodeAnimScale(const ISM2RUNTIME* instance, const char* node, float out[3]);
// The node's record of a layer, null when the node, the layer or the record is missing.
Ism2NodeTransform* ism2RtGetNodeRecord(const ISM2RUNTIME* instance, Ism2Block node, uint32_t layer);
// A matrix slot usable with the joint tables, or -1.
int32_t ism2RtCheckSlot(const ISM2RUNTIMEJOINT* joints, int32_t slot);

// ---- Lights ----------------------------------------------------------------------------------------

uint32_t ism2RtGetLightCount(const ISM2RUNTIME* instance);
Ism2RtLight* ism2RtGetLight(const ISM2RUNTIME* instance, uint32_t i);

// ---- Attachment chain ------------------------------------------------------------------------------

bool ism2RtAttach(ISM2RUNTIME* parent, ISM2RUNTIME* child);
bool ism2RtDetach(ISM2RUNTIME* parent, ISM2RUNTIME* child);
// The n-th instance of the parent's sibling chain (0: the first attached), null past the end.
ISM2RUNTIME* ism2RtGetAttached(const ISM2RUNTIME* parent, uint32_t n);

// ---- Render values ---------------------------------------------------------------------------------

bool ism2RtSetColour(ISM2RUNTIME* instance, float r, float g, float b, float a);
bool ism2RtSetShadowColour(ISM2RUNTIME* instance, float r, float g, float b);
bool ism2RtSetShadowPowerComplement(ISM2RUNTIME* instance, float value);
bool ism2RtSetRimPower(ISM2RUNTIME* instance, float x, float y, float z);
bool ism2RtSetRimColour(ISM2RUNTIME* instance, float r, float g, float b);
// The per-frame draw-state reset.
void ism2RtResetFrameWork(ISM2RUNTIME* instance);
