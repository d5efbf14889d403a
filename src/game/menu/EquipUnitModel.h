#pragma once
// The unit preview's models: the body of one unit (or one item's own model), the set of equipment
// models hung on named bones of that body, and the holder both use. Each is loaded by a state machine
// stepped once a frame from its owner's task. Files and textures come through the event layer's
// service record and its load tickets, as the event scenes' model holders load theirs; model objects
// through the RPG layer's. Tests run both on fakes.
//
// Every wait ends: a load that fails completes with nothing, a failed texture counts as ready and is
// skipped, and a body or slot whose model did not come settles with nothing shown. Data from files
// stays in its arrays (20 textures a model, 16 face textures, 16 motions a bank). Every operation
// accepts a null record and does nothing (queries answer 0 or false).

#include <cstddef>
#include <cstdint>

#include "model/object/IsmObject.h"

struct FileLoadRequest;
struct IsmObject;
struct TextureRecord;
struct stChara;
struct stItem;

constexpr int32_t kEquipUnitTextureMax = 20;
constexpr int32_t kEquipUnitFaceTextureMax = 16;
constexpr int32_t kEquipUnitMotionEntries = 284;
constexpr int32_t kEquipUnitBankMotionMax = 16;
constexpr int32_t kEquipUnitGearSlotCount = 15;
constexpr int32_t kEquipUnitBoneSlotCount = 11;
constexpr size_t kEquipUnitNameSize = 64;
constexpr int32_t kEquipUnitModelMotionSlots = 32;

// Body load states.
enum : uint8_t { kEquipUnitBodyIdle = 0, kEquipUnitBodyRelease = 1, kEquipUnitBodyReady = 10, kEquipUnitBodyDone = 11 };
// Slot load states.
enum : uint8_t { kEquipUnitSlotIdle = 0, kEquipUnitSlotReady = 6, kEquipUnitSlotDone = 7 };
// Gear states.
enum : uint8_t {
  kEquipUnitGearIdle = 0,
  kEquipUnitGearBind = 1,
  kEquipUnitGearWait = 2,
  kEquipUnitGearAttached = 3,
  kEquipUnitGearRelease = 4
};

struct EquipUnitModel {
  FileLoadRequest* request;
  void* data;  // the model file the object was made from
  IsmObject* model;
  AdvIsmTransform transform;
  TextureRecord* textures[kEquipUnitTextureMax];
  int32_t faceTexture;
  int32_t bodyTexture;
  int32_t motion;
  int32_t motionCount;
  float motionSpeed;
};

// One body motion: the model it was bound to and its data.
struct EquipUnitMotionEntry {
  FileLoadRequest* request;
  IsmObject* model;
  uint8_t* motion;
  uint8_t* scope;
  uint8_t bound;
};

// The animated face: its file, the face animation and its textures.
struct EquipUnitFace {
  FileLoadRequest* request;
  void* data;
  void* face;  // FaceAnime
  int32_t modelId;
  int32_t textureId;
  TextureRecord* textures[kEquipUnitFaceTextureMax];
};

struct EquipUnitBody {
  int32_t modelId;
  int32_t textureId;
  int32_t charaId;
  int32_t motionParam;  // motion slots of the model (0: 32)
  EquipUnitModel holder;
  uint8_t hasTextureNames;
  EquipUnitMotionEntry motions[kEquipUnitMotionEntries];
  EquipUnitFace face;
  float offset[3];
  float baseScale[3];
  float centre[2];
  float pan[2];
  float screenPan[2];
  float scale;
  float boundsMin[3];
  float boundsMax[3];
  uint8_t delay;
  uint8_t state;
};

struct EquipUnitBankMotion {
  uint8_t* block;  // motion, then its scope
  uint32_t motionSize;
  uint32_t scopeOffset;
  uint32_t scopeSize;
};

// A weapon's own motions, played when the body's motion names them by key.
struct EquipUnitMotionBank {
  FileLoadRequest* request;
  IsmObject* model;
  int32_t keys[kEquipUnitBankMotionMax];
  EquipUnitBankMotion motions[kEquipUnitBankMotionMax];
  int32_t count;
};

struct EquipUnitGearSlot {
  int32_t equipSlot;
  int32_t modelId;
  int32_t textureId;
  EquipUnitModel holder;
  uint8_t hasTextureNames;
  EquipUnitMotionBank motionBank;
  char motionBone[kEquipUnitNameSize];
  int32_t right;
  float baseScale[3];
  char bone[kEquipUnitNameSize];
  uint8_t state;
};

struct EquipUnitGear {
  IsmObject* bodyModel;
  int32_t bodyModelId;
  EquipUnitGearSlot slots[kEquipUnitGearSlotCount];
  uint8_t transformed;
  uint8_t state;
};

// ---- Fixed tables ----
// Bone slot i (0..10, gear slots 4..14): its bone name ("" past 10) and equipment slot (11 past 10).
const char* equipUnitBoneName(int32_t index);
int32_t equipUnitBoneEquipSlot(int32_t index);
// The face expression pattern of a body model id (0, 1 or 2).
int32_t equipUnitFacePattern(int32_t modelId);
// Body motion index to its entry: i below 184, i - 183 up to 283, -1 above or below 0.
int32_t equipUnitMotionEntry(int32_t index);

// ---- Holder ----
void equipUnitModelInit(EquipUnitModel* holder);
void equipUnitModelRelease(EquipUnitModel* holder);
void equipUnitModelHoldMotion(EquipUnitModel* holder);
void equipUnitModelApplyTransform(EquipUnitModel* holder);
// No request pending, and every requested texture drawable or failed for good.
bool equipUnitModelIsReady(const EquipUnitModel* holder);

// ---- Body ----
void equipUnitBodyInit(EquipUnitBody* body);
void equipUnitBodyReleaseMotions(EquipUnitBody* body);
void equipUnitBodyReleaseFace(EquipUnitBody* body);
void equipUnitBodyRelease(EquipUnitBody* body);
// New ids: releases what was loaded and starts again at state 1.
void equipUnitBodySetIds(EquipUnitBody* body, int32_t modelId, int32_t textureId, int32_t charaId);
// -1 no item, 0 unchanged, 1 changed.
int32_t equipUnitBodySetItem(EquipUnitBody* body, const stItem* item, bool perChara);
// Requests motion index i into its entry; the entry, or -1 when nothing was requested.
int32_t equipUnitBodyLoadMotion(EquipUnitBody* body, int32_t index);
// 1 in state 11, else 0.
int32_t equipUnitBodyUpdate(EquipUnitBody* body);
void equipUnitBodyMeasure(EquipUnitBody* body, bool alternate);
// Translation from centre, offset and pan; scale baseScale x scale.
void equipUnitBodyRebuild(EquipUnitBody* body);
bool equipUnitBodyIsBusy(const EquipUnitBody* body);
// Turns the weapons on or off by the current motion's switch; a motion without one changes nothing.
void equipUnitApplyWeaponSwitch(IsmObject* bodyModel);

// ---- Gear ----
void equipUnitGearInit(EquipUnitGear* gear);
void equipUnitGearReleaseHead(EquipUnitGear* gear, IsmObject* bodyModel);
void equipUnitGearReleaseBones(EquipUnitGear* gear, IsmObject* bodyModel);
void equipUnitGearRelease(EquipUnitGear* gear);
// New ids for a slot: an equal pair changes nothing.
void equipUnitGearSetSlotIds(EquipUnitGear* gear, int32_t slot, int32_t modelId, int32_t textureId);
bool equipUnitGearSetWeapon(EquipUnitGear* gear, const stItem* item);
bool equipUnitGearSetUnitWeapon(EquipUnitGear* gear, const stChara* unit);
bool equipUnitGearSetHead(EquipUnitGear* gear, const stItem* item);
bool equipUnitGearSetUnitHead(EquipUnitGear* gear, const stChara* unit);
bool equipUnitGearSetItem(EquipUnitGear* gear, const stItem* item);
bool equipUnitGearSetUnitBones(EquipUnitGear* gear, const stChara* unit);
// The body model the slots attach to (state 1 when given a model).
void equipUnitGearSetBody(EquipUnitGear* gear, IsmObject* bodyModel, int32_t bodyModelId);
// 1 after a release (state 4), else 0.
int32_t equipUnitGearUpdate(EquipUnitGear* gear);
bool equipUnitGearIsBusy(const EquipUnitGear* gear);
