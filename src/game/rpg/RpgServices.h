#pragma once
// What units and the world models ask of the layers below them: files, textures, model objects, face
// animations and sound. The default record calls the file manager, the texture pool, the model-object
// layer, the face animation and the sound middleware; tests put recording fakes in its place. Every
// operation accepts null handles and then does nothing (false, null, 0).

#include <cstddef>
#include <cstdint>

struct FileLoadParams;
struct FileLoadRequest;
struct IsmObject;
struct IsmBodyFx;
struct TextureRecord;
struct GpuTexture;
struct AdvIsmTransform;
struct Matrix44;
struct PruvTask;
struct mmAcbRecord;
struct mmPlayHandle;
struct LipSyncData;

struct RpgServices {
  // Files: size 0 means absent. A load completes later through params->callback (null data on failure).
  uint64_t (*fileSize)(int32_t volume, const char* path) = nullptr;
  bool (*load)(FileLoadRequest** slot, int32_t volume, const char* path, void* buffer, const FileLoadParams* params,
               int32_t priority) = nullptr;
  void (*cancel)(FileLoadRequest* request) = nullptr;
  int32_t (*param)(const FileLoadRequest* request, int32_t i) = nullptr;
  intptr_t (*user)(const FileLoadRequest* request, int32_t i) = nullptr;
  uint64_t (*loadedSize)(const FileLoadRequest* request) = nullptr;

  // Textures.
  TextureRecord* (*loadTexture)(int32_t volume, const char* path, int32_t priority) = nullptr;
  TextureRecord* (*addRef)(TextureRecord* texture) = nullptr;
  bool (*releaseTexture)(TextureRecord* texture) = nullptr;
  bool (*textureUsable)(const TextureRecord* texture) = nullptr;  // drawable, or failed for good
  int32_t (*textureRefs)(const TextureRecord* texture) = nullptr;  // holders in all; <= 0 for a free record
  const char* (*textureName)(const TextureRecord* texture) = nullptr;
  // The GPU texture and size of a drawable record; null (size untouched) until it is.
  GpuTexture* (*textureGpu)(const TextureRecord* texture, int32_t* width, int32_t* height) = nullptr;

  // Model objects.
  IsmObject* (*create)(void* data, size_t size, int32_t motionSlots, int32_t attachSlots, bool startFirst,
                       int32_t user) = nullptr;
  IsmObject* (*clone)(IsmObject* source) = nullptr;
  // Returns the file data when the last user went (the caller frees it), else null.
  void* (*release)(IsmObject* model) = nullptr;
  int32_t (*textureCount)(const IsmObject* model) = nullptr;
  bool (*textureFileName)(const IsmObject* model, int32_t i, char* buffer, size_t size) = nullptr;
  bool (*setTexture)(IsmObject* model, int32_t i, const TextureRecord* texture) = nullptr;
  // Position and axis of a named node in model space; false when absent.
  bool (*nodeLocal)(const IsmObject* model, const char* name, float pos[3], float axis[3]) = nullptr;
  bool (*nodeWorld)(const IsmObject* model, const char* name, float matrix[16]) = nullptr;
  bool (*bounds)(const IsmObject* model, float min[3], float max[3]) = nullptr;
  bool (*altBounds)(const IsmObject* model, float min[3], float max[3]) = nullptr;  // the geometries' second boxes
  bool (*attach)(IsmObject* model, const char* node, IsmObject* partner, const char* partnerNode) = nullptr;
  bool (*detachAll)(IsmObject* model) = nullptr;
  bool (*setAttachFlags)(IsmObject* model, const char* node, uint8_t bits, bool on) = nullptr;
  bool (*bindMotion)(IsmObject* model, int32_t slot, void* motion, size_t motionSize, void* scope,
                     size_t scopeSize) = nullptr;
  bool (*unbindMotion)(IsmObject* model, int32_t slot) = nullptr;
  bool (*setMotionMode)(IsmObject* model, int32_t mode) = nullptr;
  bool (*playMotion)(IsmObject* model, int32_t slot, float speed, float blend) = nullptr;
  bool (*motionEvent)(const IsmObject* model, int32_t channel, int32_t* value, float* speed) = nullptr;
  // The current motion's frame, end, passed key marks and switch track (false without one).
  bool (*motionFrame)(const IsmObject* model, float* frame) = nullptr;
  bool (*motionEnded)(const IsmObject* model) = nullptr;
  int32_t (*motionKeyCount)(const IsmObject* model) = nullptr;
  // Frame of key n of the current motion; 0 (or no service) when it has none.
  int32_t (*motionKeyFrame)(const IsmObject* model, int32_t n) = nullptr;
  bool (*motionSwitch)(const IsmObject* model, bool* on) = nullptr;
  // The current motion's face value and lip pair at its frame (false without one).
  bool (*motionValue)(const IsmObject* model, int32_t* value) = nullptr;
  bool (*motionPair)(const IsmObject* model, bool* flagA, bool* flagB, float* a, float* b) = nullptr;
  bool (*setTransform)(IsmObject* model, const AdvIsmTransform* transform) = nullptr;
  bool (*setExtraMatrix)(IsmObject* model, const Matrix44* matrix) = nullptr;
  bool (*setVisible)(IsmObject* model, bool on) = nullptr;
  bool (*startDraw)(IsmObject* model, bool toon) = nullptr;
  bool (*setShadow)(IsmObject* model, bool on) = nullptr;
  bool (*setShadowPower)(IsmObject* model, float power) = nullptr;
  bool (*setStencilRef)(IsmObject* model, uint32_t ref) = nullptr;
  bool (*setRenderStateWord)(IsmObject* model, uint32_t word) = nullptr;
  bool (*setKindFlag)(IsmObject* model, uint8_t kind) = nullptr;
  bool (*setCullFace)(IsmObject* model, bool on) = nullptr;
  bool (*setCullRadius)(IsmObject* model, float radius) = nullptr;
  bool (*setNoLod)(IsmObject* model, bool on) = nullptr;
  bool (*setTrail)(IsmObject* model, float r, float g, float b, float a, TextureRecord* core,
                   TextureRecord* outer) = nullptr;
  bool (*clearTrails)(IsmObject* model) = nullptr;
  bool (*setBodyFx)(IsmObject* model, IsmBodyFx* effect) = nullptr;
  bool (*setPowerupFx)(IsmObject* model, bool on) = nullptr;
  // The powerup effect's rim light: colour and the three power terms.
  bool (*setPowerupRim)(IsmObject* model, const float colour[3], const float power[3]) = nullptr;
  bool (*bodyFxFade)(IsmObject* model, bool fadeIn, bool immediate) = nullptr;
  bool (*setFace)(IsmObject* model, void* face, int32_t textureSlot) = nullptr;
  void* (*getFace)(const IsmObject* model) = nullptr;
  bool (*setFacePattern)(IsmObject* model, int32_t pattern) = nullptr;
  // What the unit preview asks besides: one partner detached (the motion's switch is above), a held
  // restart, the rotation order, draw tasks under a given parent and a
  // node's base transform (false when the node is absent).
  bool (*detach)(IsmObject* model, IsmObject* partner) = nullptr;
  bool (*rewindMotion)(IsmObject* model, float step) = nullptr;
  bool (*setRotOrder)(IsmObject* model, uint32_t order) = nullptr;
  bool (*isDrawing)(const IsmObject* model) = nullptr;
  bool (*startDrawUnder)(IsmObject* model, bool toon, PruvTask* parent) = nullptr;
  bool (*nodeTransform)(const IsmObject* model, const char* node, AdvIsmTransform* out) = nullptr;
  // Collision export: bytes of all triangle positions (36 a triangle) or corner colours (48), and the
  // fill of a buffer of that capacity (-1: unchecked); returns the triangles written.
  int64_t (*triangleBytes)(const IsmObject* model) = nullptr;
  int32_t (*readTriangles)(const IsmObject* model, float* out, int64_t capacity) = nullptr;
  int64_t (*colourBytes)(const IsmObject* model) = nullptr;
  int32_t (*readColours)(const IsmObject* model, float* out, int64_t capacity) = nullptr;

  // Face animations.
  void* (*faceCreate)(const void* data, size_t size) = nullptr;
  void (*faceRelease)(void* face) = nullptr;
  int32_t (*faceTextureCount)(const void* face) = nullptr;
  const char* (*faceTextureName)(const void* face, int32_t i) = nullptr;
  bool (*faceSetTexture)(void* face, int32_t i, TextureRecord* texture) = nullptr;
  bool (*faceSetEye)(void* face, float x, float y) = nullptr;
  bool (*faceSetLip)(void* face, int32_t shape, int32_t level) = nullptr;
  bool (*faceSetPart)(void* face, int32_t part, bool on, int32_t step) = nullptr;

  // Sound.
  bool (*bankCreate)(mmAcbRecord* record, const void* data, uint32_t size) = nullptr;
  void (*bankRelease)(mmAcbRecord* record) = nullptr;
  mmPlayHandle* (*cuePlay)(mmAcbRecord* record, int32_t cue) = nullptr;
  mmPlayHandle* (*voicePlay)(int32_t volume, const char* path) = nullptr;
  // A shared system cue of a sound slot, one voice at a time.
  mmPlayHandle* (*seUnique)(int32_t slot, int32_t cue) = nullptr;
  bool (*handlePlaying)(mmPlayHandle* handle) = nullptr;
  bool (*handleReady)(mmPlayHandle* handle) = nullptr;  // a held loop reports playing
  void (*handleStart)(mmPlayHandle* handle) = nullptr;  // lets a held loop end after one pass
  void (*handleRelease)(mmPlayHandle* handle) = nullptr;
  void (*handlePause)(mmPlayHandle* handle, bool pause) = nullptr;
  void (*handlePosition)(mmPlayHandle* handle, float x, float y, float z) = nullptr;
  int64_t (*voiceTime)(const mmPlayHandle* handle) = nullptr;
  LipSyncData* (*lipCreate)(const char* text, size_t size) = nullptr;
  void (*lipDestroy)(LipSyncData* lip) = nullptr;
  int32_t (*lipShape)(const LipSyncData* lip, int64_t ms) = nullptr;
  int32_t (*lipLevel)(const LipSyncData* lip, int64_t ms) = nullptr;
};

// The record in use; fields left null in a set record fall back to the defaults.
const RpgServices& rpgServices();
void rpgSetServices(const RpgServices& services);
void rpgResetServices();
