#pragma once
// A model object: one block joining a prepared model file, its runtime handle, motion slots with
// their side data, attachment records that hang partners (weapons, equipment) on named nodes, the
// transform and draw settings, weapon-trail slots and the tasks that animate and draw it. Objects made
// from one file share an IsmDbRecord. Every operation accepts a null object and then does nothing and
// answers false (or null, or 0).

#include <cstddef>
#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Image.h"
#include "model/file/Ism2SideData.h"

struct CIsm2RuntimeDB;
struct IsmBodyFx;
struct PruvTask;
struct WeaponAuraRibbon;
struct TextureRecord;

struct IsmDbRecord {
  Ism2Image file{};  // owned by whoever loaded it; handed back by the last release
  int32_t refCount = 0;
  int32_t motionSlotCount = 0;
  int32_t attachSlotCount = 0;
};

struct AdvIsmTransform {
  float offset[3];
  float position[3];
  float rotation[3];  // radians
  float scale[3];
  float color[4];
};
void advIsmTransformInit(AdvIsmTransform* t);

struct IsmMotionSlot {
  Ism2Image motion{};      // caller-owned prepared animation file
  Ism2SideData sideData{};  // caller-owned prepared side data, or none
};

constexpr size_t kIsmAttachNodeName = 23;     // 22 characters and the terminator
constexpr size_t kIsmAttachPartnerNode = 16;  // 15 characters and the terminator
enum : uint8_t { kIsmAttachToonOwnState = 1, kIsmAttachHidden = 2 };

struct IsmObject;
struct IsmAttachRecord {
  IsmObject* partner;  // null marks a free record
  int32_t nameLength;
  uint8_t flags;
  char node[kIsmAttachNodeName];
  char partnerNode[kIsmAttachPartnerNode];
};

constexpr int32_t kIsmTrailSlots = 8;
enum : uint32_t { kIsmTrailActive = 1, kIsmTrailReleasing = 2 };
struct IsmTrailSlot {
  uint32_t flags;
  int32_t motionSlot;
  int32_t key;
  WeaponAuraRibbon* ribbon;  // null marks a free slot
};
struct IsmTrailSet {
  float setup[4];  // ribbon colour handed to every new ribbon
  TextureRecord* core;   // ribbon textures for the allocation
  TextureRecord* outer;
  IsmTrailSlot slots[kIsmTrailSlots];
};

struct IsmRepeatDraw {
  float offset[3];
  float position[3];  // also the centre of its culling sphere
  float rotation[3];
  float scale[3];
  float color[4];
};

enum : uint32_t {
  kIsmObjReleased = 4,
  kIsmObjNoPoseQueued = 8,
  kIsmObjOwnsFace = 0x10,
};
constexpr uint32_t kIsmDepthLess = 0x400000;

// What the draw callbacks prepare once a frame (the first of the shadow, toon and body-effect passes
// to run) and the toon draw and the body-effect pass reset.
constexpr int32_t kIsmAttachMatrixMax = 32;
struct IsmDrawPrep {
  uint8_t done;
  uint8_t visible;
  uint8_t alphaVisible;
  uint8_t hasRoot;
  Matrix44 draw;
  Matrix44 root;
  uint8_t attachValid[kIsmAttachMatrixMax];
  Matrix44 attach[kIsmAttachMatrixMax];
};

using IsmMotionEventFn = void (*)(int32_t value, int32_t user);

struct IsmObject {
  IsmDbRecord* record;
  CIsm2RuntimeDB* runtime;
  uint32_t state;
  PruvTask* anmOrderTask;
  PruvTask* edgeTask;
  PruvTask* drawTask;
  PruvTask* toonTask2;
  PruvTask* shadowTask;
  void* face;  // FaceAnime, reached through the face interface
  int32_t faceTextureSlot;
  PruvTask* faceUpdateTask;
  PruvTask* faceRenderTask;
  Matrix44* extraMatrix;
  Matrix44 world;
  AdvIsmTransform transform;
  uint32_t depthTest;
  uint32_t depthFunc;
  uint32_t cullBack;
  uint8_t depthWrite;
  uint32_t blendOp;
  uint32_t ownerKind;
  IsmBodyFx* bodyFx;  // the caller's
  float bodyFxLevel;
  uint8_t bodyFxFadeIn;
  uint8_t highlight;
  int32_t repeatCount;
  IsmRepeatDraw* repeats;
  int32_t motionMode;
  int32_t currentMotion;  // == motion slot count when none
  uint32_t fadeState;
  float frame;
  float speed;
  IsmTrailSet trails;
  IsmMotionEventFn eventFn;
  int32_t eventUser;
  uint8_t grid;
  float cullRadius;
  int32_t drawDelay;  // saturates instead of wrapping
  IsmDrawPrep prep;
  IsmMotionSlot* motions;     // in the same block, after the fixed part
  IsmAttachRecord* attaches;  // after the motion slots
};

// ---- Life cycle ---------------------------------------------------------------------------------------
IsmObject* ism2ObjCreate(Ism2Image file, int32_t motionSlots, int32_t attachSlots, bool ownAnimation, bool grid);
IsmObject* ism2ObjClone(IsmObject* source);
// The model file when the last sharing object goes, else an empty image. Refused (nothing changes)
// while a motion slot still holds a motion or side data.
Ism2Image ism2ObjRelease(IsmObject* obj);

// ---- Textures and geometry ----------------------------------------------------------------------------
int32_t ism2ObjGetTextureCount(const IsmObject* obj);
// Copies name i (always terminated) into the buffer; with an extension the text after the last '.'
// becomes it ("" cuts at the dot). A name without a dot gets the extension appended.
bool ism2FileGetTextureFileName(Ism2Image file, int32_t i, char* buffer, size_t length, const char* extension);
bool ism2ObjGetTextureFileName(const IsmObject* obj, int32_t i, char* buffer, size_t length, const char* extension);
// Texture entry i shows the ready texture of the record; a name beginning "hair" also makes it the
// instance's hair texture. False for a null record or i out of range.
bool ism2ObjSetTexture(IsmObject* obj, int32_t i, const TextureRecord* record);
// The same with a texture handle of the model renderer (0 leaves the entry as it is).
bool ism2ObjSetTextureHandle(IsmObject* obj, int32_t i, uint32_t handle);
Ism2Image ism2ObjGetFile(const IsmObject* obj);
CIsm2RuntimeDB* ism2ObjGetRuntime(const IsmObject* obj);
int32_t ism2ObjGetMeshCount(const IsmObject* obj);
int32_t ism2ObjGetSubmeshCount(const IsmObject* obj, int32_t mesh);
int32_t ism2ObjGetIndexCount(const IsmObject* obj, int32_t mesh, int32_t submesh);
// Triangle export for collision and colour sampling: corner positions (9 floats, 36 bytes a
// triangle) or corner colours (12 floats, 48 bytes), in mesh, submesh, triangle order. The fill
// functions give the number written: 0 when a capacity other than -1 (bytes) is below the buffer
// size, and the count so far at the first triangle that cannot be read.
bool ism2ObjGetTriangle(const IsmObject* obj, int32_t mesh, int32_t submesh, int32_t k, float out[9]);
int64_t ism2ObjGetTriangleBufferSize(const IsmObject* obj);
int32_t ism2ObjGetTriangles(const IsmObject* obj, float* out, int64_t capacity);
bool ism2ObjGetTriangleColor(const IsmObject* obj, int32_t mesh, int32_t submesh, int32_t k, float out[12]);
int64_t ism2ObjGetTriangleColorBufferSize(const IsmObject* obj);
int32_t ism2ObjGetTriangleColors(const IsmObject* obj, float* out, int64_t capacity);
// Min starts at 10000 and max at -10000; true when max > min on all three axes.
bool ism2ObjGetBounds(const IsmObject* obj, float* minX, float* minY, float* minZ, float* maxX, float* maxY,
                      float* maxZ);
// The same over the geometries' second (alternate) boxes.
bool ism2ObjGetAltBounds(const IsmObject* obj, float min[3], float max[3]);

// ---- Nodes (null or false when the node is absent) ------------------------------------------------------
// Matrices point into result buffers of the runtime that the next query overwrites.
const Matrix44* ism2ObjFindNode(const IsmObject* obj, const char* name);
// Position (row 3) and local Z axis (row 2) of the node's model-space matrix; any output may be null.
const Matrix44* ism2ObjGetNodeLocalPos(const IsmObject* obj, const char* name, float* x, float* y, float* z,
                                       float* dx, float* dy, float* dz);
const Matrix44* ism2ObjGetNodeWorldMatrix(const IsmObject* obj, const char* name);
const Matrix44* ism2ObjGetNodeWorldPos(const IsmObject* obj, const char* name, float* x, float* y, float* z,
                                       float* dx, float* dy, float* dz);
bool ism2ObjGetNodeAnimTrans(const IsmObject* obj, const char* name, float out[3]);
bool ism2ObjGetNodeAnimRot(const IsmObject* obj, const char* name, float out[3]);
bool ism2ObjGetNodeAnimScale(const IsmObject* obj, const char* name, float out[3]);
bool ism2ObjGetNodeAnimPose(const IsmObject* obj, const char* name, float translation[3], float rotation[3],
                            float scale[3]);

// ---- Attachments ---------------------------------------------------------------------------------------
bool ism2ObjAttach(IsmObject* obj, const char* node, IsmObject* partner, uint8_t flags, const char* partnerNode);
bool ism2ObjSetAttachFlags(IsmObject* obj, const char* node, uint8_t bits);
bool ism2ObjClearAttachFlags(IsmObject* obj, const char* node, uint8_t bits);
bool ism2ObjDetachByName(IsmObject* obj, const char* node);
bool ism2ObjDetach(IsmObject* obj, IsmObject* partner);
bool ism2ObjDetachAll(IsmObject* obj);

// ---- Motions -------------------------------------------------------------------------------------------
bool ism2ObjBindMotion(IsmObject* obj, int32_t slot, Ism2Image motion, void* sideData, size_t sideSize);
bool ism2ObjUnbindMotion(IsmObject* obj, int32_t slot, Ism2Image* outMotion, Ism2SideData* outSideData);

bool ism2ObjSetMotionSideData(IsmObject* obj, int32_t slot, void* sideData, size_t sideSize);
bool ism2ObjSetMotionMode(IsmObject* obj, int32_t mode);
// Also the per-frame advance: owners call it every frame. A slot beyond the count plays the last one;
// playing the current slot again only advances it.
bool ism2ObjPlayMotion(IsmObject* obj, int32_t slot, float speed, float blend);
bool ism2ObjRewindMotion(IsmObject* obj, float step);
bool ism2ObjGetFrame(const IsmObject* obj, float* out);
bool ism2ObjSetMotionEventCallback(IsmObject* obj, IsmMotionEventFn fn, int32_t user);
// True for a null object, no current motion or no side data.
bool ism2ObjIsMotionEnd(const IsmObject* obj);
bool ism2ObjIsMotionLoop(const IsmObject* obj);
int32_t ism2ObjGetMotionKeyCount(const IsmObject* obj);
int32_t ism2ObjGetMotionKeyFrame(const IsmObject* obj, int32_t slot, int32_t n);
// Side-data answers at the current frame of the current motion; false without side data.
bool ism2ObjGetMotionSwitch(const IsmObject* obj, bool* on);
bool ism2ObjGetMotionValue(const IsmObject* obj, int32_t* value);
bool ism2ObjGetMotionPair(const IsmObject* obj, bool* flagA, bool* flagB, float* a, float* b);
bool ism2ObjGetMotionEvent(const IsmObject* obj, int32_t id, int32_t* value, float* time);

// The game-speed controller's factor for every object's animation step (1.0 at start).
void ism2SetAnimSpeedScale(float factor);
float ism2GetAnimSpeedScale();

// ---- Instance values (false when the runtime instance cannot be locked) --------------------------------
// Stores 1 - power as the instance's shadow weakening.
bool ism2ObjSetShadowPower(IsmObject* obj, float power);
bool ism2ObjSetRenderStateWord(IsmObject* obj, uint32_t word);
bool ism2ObjSetStencilRef(IsmObject* obj, uint32_t ref);
bool ism2ObjSetPowerupFx(IsmObject* obj, bool on);
bool ism2ObjGetPowerupFx(const IsmObject* obj);
bool ism2ObjSetPowerupRimColor(IsmObject* obj, float r, float g, float b);
bool ism2ObjSetPowerupRimPower(IsmObject* obj, float a, float b, float c);
bool ism2ObjSetPowerupPhase(IsmObject* obj, float phase);
bool ism2ObjSetRotOrder(IsmObject* obj, uint32_t order);

// ---- Draw settings and transform -----------------------------------------------------------------------
bool ism2ObjSetDepthTest(IsmObject* obj, int32_t mode, uint8_t depthWrite);
bool ism2ObjSetCullFace(IsmObject* obj, bool on);
bool ism2ObjGetCullFace(const IsmObject* obj);
bool ism2ObjSetBlendOp(IsmObject* obj, uint32_t op);
bool ism2ObjSetKindFlag(IsmObject* obj, uint8_t kind);
bool ism2ObjSetCullRadius(IsmObject* obj, float radius);
bool ism2ObjSetNoLod(IsmObject* obj, bool on);
bool ism2ObjSetPos(IsmObject* obj, float x, float y, float z);
bool ism2ObjSetRot(IsmObject* obj, float x, float y, float z);
bool ism2ObjSetScale(IsmObject* obj, float x, float y, float z);
bool ism2ObjSetColor(IsmObject* obj, float r, float g, float b, float a);
bool ism2ObjSetTransform(IsmObject* obj, const AdvIsmTransform* t);
bool ism2ObjCopyTransform(IsmObject* obj, const AdvIsmTransform* t);
// Copies the matrix (the block is made on first use); null frees it.
bool ism2ObjSetExtraMatrix(IsmObject* obj, const Matrix44* m);
bool ism2ObjSetRepeatDrawCount(IsmObject* obj, int32_t n);
bool ism2ObjSetRepeatDrawMatrix(IsmObject* obj, int32_t i, const IsmRepeatDraw* record);

// ---- Weapon trails -------------------------------------------------------------------------------------
bool ism2ObjSetTrail(IsmObject* obj, float r, float g, float b, float a, TextureRecord* core, TextureRecord* outer);
bool ism2ObjClearTrails(IsmObject* obj);
bool ism2ObjReleaseTrails(IsmObject* obj);
bool ism2ObjIsTrailActive(const IsmObject* obj, int32_t i);
// The node names of the side-data trail entry that started slot i; null when none.
const char* ism2ObjGetTrailNodeA(const IsmObject* obj, int32_t i, char* buffer, size_t length);
const char* ism2ObjGetTrailNodeB(const IsmObject* obj, int32_t i, char* buffer, size_t length);
// Hands slot i's ribbon this frame's two points (the world positions of the trail nodes).
bool ism2ObjUpdateTrail(IsmObject* obj, int32_t i, float x1, float y1, float z1, float x2, float y2, float z2);
