#pragma once
// The model renderer: one process-wide set of state owning the shader container, the queue of
// instances whose pose is updated this frame, and the visibility grid of dungeon maps. Each frame the
// frustum test marks the grid cells near the view, the frame start runs the queued pose updates on
// user-level threads and joins them, and the model draw walks an instance chain, its geometries and
// shapes, chooses a shader set per shape, writes the parameters and issues the draw calls.
//
// Matrices are row vectors (p x M, translation in the last row), as everywhere on the C++ side.

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Image.h"

class CIsm2ShaderContainer;
struct CIsm2RuntimeDB;
struct ISM2RUNTIME;
struct ISM2RUNTIMEGEOMETRY;

// The software skinning palette holds this many matrices; instances with more joints skin with the
// first ones only.
constexpr uint32_t kIsm2MaxSoftwareJoints = 170;
// Below this distance (mask-mode distance 0) a model draws with full colour writes.
constexpr float kIsm2MaskDistance = 34.0f;

struct Ism2DrawOrderEntry {
  float position[3];
  uint32_t word;
  CIsm2RuntimeDB* handle;
  uint32_t zero;
  uint32_t words[2];
};

struct CIsm2DrawOrder {
  int32_t capacity = 0;
  Ism2DrawOrderEntry* entries[2] = {nullptr, nullptr};
  int16_t current = 0;
  uint16_t unused = 0;
  int32_t counts[2] = {0, 0};
  int16_t frameSlot = 0;
};

// What the last Ism2DrawModel decided, for tests and the benchmark: shapes drawn and skipped, the
// last mask mode, fade and edge thickness.
struct Ism2DrawStats {
  uint32_t shapesDrawn = 0;
  uint32_t shapesSkipped = 0;
  uint32_t drawCalls = 0;
  uint32_t skinnedVertices = 0;  // software-skinned in the call
};

class CIsm2Runtime {
 public:
  // Resets the grid, makes the draw order of n entries per buffer and a shader container that builds
  // each set at its first draw; false (logged) on any failure.
  static bool Initialize(int32_t capacity);
  // The draw order and the grid without shader programs (tools, tests with their own GPU seam).
  static bool InitializeWithoutShaders(int32_t capacity);
  static void Finalize();
  static bool IsInitialized();

  static bool CreateDrawOrder(int32_t capacity);
  static bool CreateShaderContainer();
  static CIsm2ShaderContainer* GetShaderContainer();
  static CIsm2DrawOrder* GetDrawOrder();

  // Binds a prepared model to a new handle; null on failure.
  static CIsm2RuntimeDB* CreateRuntimeDB(Ism2Image model, uint32_t layers, bool grid);

  // Runs the queued pose updates (nothing when none are queued) and flips the buffers.
  static void BeginFrame();
  static void EndFrame() {}

  // Marks the grid cells near the view frustum. Axes: first the vertical extent, second the view
  // direction, third the horizontal extent; fov in radians.
  static void FrustumTest(const Vector3& position, const Vector3& axisUp, const Vector3& axisView,
                          const Vector3& axisSide, float nearZ, float farZ, float fov, float aspect,
                          const Vector3& offset);

  static void SetOverrideTextures(uint32_t albedo, uint32_t normal);
  static void SetEyePos(float x, float y, float z);
  static void SetEyeDir(float x, float y, float z);
  static void SetFieldOfView(float degrees);
  static void SetCameraLightFactor(float f);
  // The light every shape reads ("lightAmbientColor", "lightDirection", "lightColor"); the game core
  // writes it each frame.
  static void SetLights(const float ambient[3], const float direction[3], const float colour[3]);
  static void SetLight0Position(float x, float y, float z);
  static void SetLight0Color(float r, float g, float b);
  static void SetCulling(bool on);
  static void SetStencilMask(bool on);
  static void SetHighlight(bool on);
  static void SetDistanceMode(uint32_t mode);
};

void Ism2ReleaseRuntimeDB(CIsm2RuntimeDB** handle);
// -1 when the handle, its instance or its readiness is missing, or the buffer is full; else 0.
int32_t Ism2QueuePoseUpdate(CIsm2RuntimeDB* handle);
void Ism2ClearDrawOrder();
// The frame slot the last frame start chose (0, 1, 2).
int32_t Ism2GetFrameSlot();

// 1 when the cell (x + y) x 32 + z is visible, or culling is off.
uint8_t Ism2IsCellVisible(int32_t x, int32_t y, int32_t z);
int32_t Ism2GetVisibleCellCount();
const uint16_t* Ism2GetVisibleCells();

// Draws the instance chain of the handle with a blend mode (0 to 3); each matrix may be null.
void Ism2DrawModel(CIsm2RuntimeDB* handle, int32_t blendMode, const Matrix44* modelViewProjection,
                   const Matrix44* modelView, const Matrix44* modelWorld, const Matrix44* root);
const Ism2DrawStats& Ism2GetDrawStats();

// Skins the geometry's software copy with the joint matrices of the palette slot: at most
// kIsm2MaxSoftwareJoints are used (logged once per instance size). False when the geometry has no
// skin-weight stream or copy. Vertices are 32 bytes: position floats, then half-float normals at 12.
bool Ism2SoftwareSkin(ISM2RUNTIMEGEOMETRY* geometry, const Matrix44* joints, uint32_t jointCount);
// The software palette scratch (kIsm2MaxSoftwareJoints matrices), for checks.
const Matrix44* Ism2SoftwarePalette();

void Ism2SetFogParams(float start, float end);
void Ism2SetFogColour(float r, float g, float b);
void Ism2ResetDistanceMode();

// Element-wise helpers of software skinning.
void Ism2ScaleMatrix(Matrix44* out, const Matrix44& m, float s);
void Ism2ScaleVector4(float out[4], const float v[4], float s);
void Ism2AddMatrices(Matrix44* out, const Matrix44& a, const Matrix44& b);
void Ism2AddVectors(float out[4], const float a[4], const float b[4]);
