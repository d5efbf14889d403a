#pragma once
// One character, monster or model-only object shown in 3D, in the field and in battle: the character
// record it stands for, two model sets (normal and alternate form) each with a body, equipment parts,
// a face animation, 284 motion slots and a sound bank; a voice with lip sync; the transform and colour.
// Units live in the fixed pool of the world (RpgWorld.h) and are taken, initialised, released and
// returned there; nothing here allocates a unit.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "model/object/IsmDraw.h"
#include "runtime/util/NodeList.h"

struct FileLoadRequest;
struct IsmObject;
struct PruvTask;
struct TextureRecord;
struct LipSyncData;
struct mmPlayHandle;
struct mmAcbRecord;
struct Matrix44;

constexpr int32_t kRpgUnitMotionCount = 284;
constexpr int32_t kRpgUnitPartCount = 21;
constexpr int32_t kRpgUnitTextureMax = 8;
constexpr int32_t kRpgAttachMotionMax = 16;
constexpr int32_t kRpgUnitBodyMotionSlots = 284;
constexpr int32_t kRpgUnitPartMotionSlots = 17;
constexpr int32_t kRpgUnitAttachSlots = 20;
constexpr int32_t kRpgFaceIdLimit = 321;  // face ids from here up have no face file

// Kinds.
constexpr int32_t kRpgUnitFree = 0;
constexpr int32_t kRpgUnitParty = 1;
constexpr int32_t kRpgUnitEnemy = 2;
constexpr int32_t kRpgUnitModelOnly = 4;

// loadState bits.
constexpr uint32_t kRpgUnitHasSet = 0x1;
constexpr uint32_t kRpgUnitSetLoading = 0x2;

// Part and face flag bits.
constexpr uint32_t kRpgPartUsed = 0x1;
constexpr uint32_t kRpgPartLoading = 0x2;
constexpr uint32_t kRpgPartAttached = 0x4;

// Motion slot state bits.
constexpr uint8_t kRpgMotionRequested = 0x1;
constexpr uint8_t kRpgMotionLoading = 0x2;
constexpr uint8_t kRpgMotionBound = 0x4;

// Load flags: which motion groups a body asks for once it has loaded.
constexpr int32_t kRpgLoadFieldMotions = 1;
constexpr int32_t kRpgLoadBasicMotions = 2;
constexpr int32_t kRpgLoadAllMotions = 4;

struct RpgAttachMotion {
  int32_t key;
  uint8_t* motion;
  uint32_t motionSize;
  uint8_t* scope;
  uint32_t scopeSize;
};

struct RpgUnitModelPart {
  uint32_t flags;
  int32_t modelId;
  int32_t variant;
  IsmObject* model;
  float adjustX, adjustY, adjustZ;
  float adjustScale;
  FileLoadRequest* request;
  void* fileBuffer;
  uint32_t textureCount;
  float boundsMin[3];
  float boundsMax[3];
  TextureRecord* textures[kRpgUnitTextureMax];
  uint32_t attachMotionFlags;  // bit 0 loaded, bit 1 loading
  int32_t attachMotionIndex;   // 1-based
  uint32_t attachMotionCount;
  RpgAttachMotion attachMotions[kRpgAttachMotionMax];
  FileLoadRequest* attachRequest;
  void* attachBuffer;
};

struct RpgUnitMotionSlot {
  uint8_t state;
  uint8_t* motionData;
  uint32_t motionSize;
  uint8_t* scopeData;
  uint32_t scopeSize;
  FileLoadRequest* request;
  void* buffer;
};

struct RpgUnitFace {
  uint32_t flags;  // bit 0 used, bit 1 loading
  PruvTask* lookTask;
  IsmObject* faceModel;
  int32_t faceId;
  int32_t variant;
  void* faceAnime;
  FileLoadRequest* request;
  void* fileBuffer;
  int32_t faceTextureIndex;
  uint32_t textureCount;
  TextureRecord* textures[kRpgUnitTextureMax];
  struct RpgUnit* owner;
  int32_t set;
};

struct RpgUnitSoundBank {
  uint32_t flags;  // bit 0 used, bit 1 loading
  int32_t soundId;
  int32_t dungeonId;
  FileLoadRequest* request;
  void* fileBuffer;
  mmAcbRecord* cueBank;  // null until loaded
  uint8_t cueStarted[4];
  mmPlayHandle* cueHandles[4];
  PruvTask* task;
};

struct RpgUnitPose {
  float position[3];
  float scale[3];
  float rotation[3];
  float colour[4];
};

struct RpgUnit {
  ListNode node;
  uint32_t loadState;
  int32_t kind;
  int32_t charId;
  int32_t fieldIndex;
  float homeX, homeY, homeZ, homeRadius;
  // Battle counters (the action order's).
  int32_t waitCounter;
  int32_t actionCost;
  int32_t costCarry;
  int32_t turnWord;
  int32_t reviveCounter;
  int32_t turnSelection;
  int32_t attacksThisTurn;
  int32_t turnWordB;
  uint32_t turnsTaken;
  int32_t battleWord;
  uint32_t damageTotal;
  int32_t moduleWords[4];
  int32_t turnScratch[5];
  // Records.
  const BattleParam* fieldData;
  stChara* record;
  stChara* recordCopy;
  stChara* backupRecord;
  RpgUnitFace face[2];
  // Voice.
  uint32_t lipFlags;  // bit 0 lip file loading, bit 3 the voice has started
  void* lipBuffer;
  FileLoadRequest* lipRequest;
  LipSyncData* lipClip;
  mmPlayHandle* voice;
  PruvTask* lipTask;
  RpgUnitSoundBank soundBank[3];
  // Models.
  RpgUnit* cloneSource;
  int32_t cloneSet;
  int32_t cloneFlags;
  uint32_t currentSet;
  uint32_t loadingSet;
  RpgUnitModelPart parts[kRpgUnitPartCount];
  RpgUnitMotionSlot* motions[2];  // kRpgUnitMotionCount each, owned by the pool
  // Transform.
  float offset[3];
  float position[3];
  float rotation[3];
  float scale[3];
  float colour[4];
  float requestedScale[3];
  // Misc.
  int32_t poolIndex;
  int32_t battleValues[4];
  uint8_t battleByte;
  int32_t kindNumber;
  uint8_t noLod;
  uint8_t noLodLock;
  uint8_t highlight;  // a range display's glow is on it: the aura leaves its rim alone
  IsmBodyFx bodyFx;
};

// ---- Life ----
// True for a unit of the live pool (a late completion may name a unit of a pool that is gone).
bool rpgUnitIsLive(const RpgUnit* unit);
// Nothing for a unit that already has a charId. Otherwise clears it and starts loading its set.
void rpgUnitInit(RpgUnit* unit, stChara* record, int32_t loadFlags, RpgUnit* cloneSource, int32_t priority);
void rpgUnitClear(RpgUnit* unit);
void rpgUnitRelease(RpgUnit* unit);
stChara* rpgUnitGetRecord(RpgUnit* unit);
bool rpgUnitIsLoading(const RpgUnit* unit);

// ---- Model sets (set 0 normal, 1 alternate, 2 the set shown) ----
bool rpgUnitLoadModel(RpgUnit* unit, int32_t set, int32_t modelId, int32_t variant, int32_t loadFlags,
                      int32_t priority);
// Brings a used set up to date with the record's model and texture ids.
void rpgUnitRefreshSet(RpgUnit* unit, int32_t set, int32_t loadFlags, int32_t priority);
bool rpgUnitCopyModel(RpgUnit* unit, RpgUnit* source, int32_t set, int32_t loadFlags);
void rpgUnitLoadNormalModel(RpgUnit* unit, int32_t loadFlags, int32_t priority);
void rpgUnitLoadAlternateModel(RpgUnit* unit, int32_t priority);
bool rpgUnitAttachEquipment(RpgUnit* unit);
bool rpgUnitReleaseInactiveSet(RpgUnit* unit);
// The set's body, equipment, motions, face and bank; the set is then free to load anew.
void rpgUnitReleaseSet(RpgUnit* unit, int32_t set);
// How many of the unit's two sets hold or are getting a body.
int32_t rpgUnitCountModelSets(const RpgUnit* unit);

// ---- Motions ----
bool rpgUnitLoadMotion(RpgUnit* unit, int32_t motionId, int32_t set, int32_t priority);
void rpgUnitLoadBasicMotions(RpgUnit* unit, int32_t set, int32_t priority);
void rpgUnitLoadAllMotions(RpgUnit* unit, int32_t set, int32_t priority);
void rpgUnitLoadMotionsByFlags(RpgUnit* unit, int32_t set, int32_t loadFlags, int32_t priority);
bool rpgUnitIsMotionRequested(const RpgUnit* unit, int32_t motionId, int32_t set);
bool rpgUnitIsMotionReady(const RpgUnit* unit, int32_t motionId, int32_t set);
void rpgUnitReleaseMotion(RpgUnit* unit, int32_t motionId, int32_t set);
bool rpgUnitPlayMotion(RpgUnit* unit, int32_t motionId, int32_t mode, float speed, float blend);

// ---- Transform, drawing and nodes (the shown body) ----
IsmObject* rpgUnitGetModel(const RpgUnit* unit, int32_t set);
void rpgUnitSetPosition(RpgUnit* unit, float x, float y, float z);
void rpgUnitGetPosition(const RpgUnit* unit, float* x, float* y, float* z);
void rpgUnitSetRotation(RpgUnit* unit, float x, float yaw, float z, float maxTurn);
void rpgUnitGetRotation(const RpgUnit* unit, float* x, float* yaw, float* z);
void rpgUnitSetScale(RpgUnit* unit, float x, float y, float z);
void rpgUnitGetScale(const RpgUnit* unit, float* x, float* y, float* z);
void rpgUnitSetColor(RpgUnit* unit, float r, float g, float b, float a);
void rpgUnitGetColor(const RpgUnit* unit, float* r, float* g, float* b, float* a);
void rpgUnitGetPose(const RpgUnit* unit, RpgUnitPose* pose);
void rpgUnitSetPose(RpgUnit* unit, const RpgUnitPose* pose);
void rpgUnitApplyTransform(RpgUnit* unit);
void rpgUnitShow(RpgUnit* unit);
void rpgUnitHide(RpgUnit* unit);
void rpgUnitSetShadow(RpgUnit* unit, bool on);
void rpgUnitSetWeaponsVisible(RpgUnit* unit, bool on);
void rpgUnitSetNodeOverride(RpgUnit* unit, const Matrix44* matrix);
void rpgUnitSetNoLod(RpgUnit* unit, bool on);
// A party unit keeps full detail while its record holds status 19, unless an action has locked the
// switch; set only on a change.
constexpr int32_t kRpgUnitStatusNoLod = 19;
void rpgUnitUpdateNoLod(RpgUnit* unit);
bool rpgUnitGetNodeMatrix(const RpgUnit* unit, const char* name, float out[16], int32_t set);
bool rpgUnitGetLeftWeaponMatrix(const RpgUnit* unit, float out[16]);
bool rpgUnitGetRightWeaponMatrix(const RpgUnit* unit, float out[16]);
bool rpgUnitGetAttackPointMatrix(const RpgUnit* unit, float out[16]);
float rpgUnitGetRadius(RpgUnit* unit);
float rpgUnitGetHeight(RpgUnit* unit);
void rpgUnitGetMoveSpeeds(RpgUnit* unit, float* walk, float* run);

// ---- Face, voice and sound ----
bool rpgUnitLoadFace(RpgUnit* unit, int32_t set, int32_t faceId, int32_t variant, int32_t priority);
void* rpgUnitGetFace(const RpgUnit* unit, int32_t set);
bool rpgUnitFaceQuery(RpgUnit* unit, int32_t pattern);
bool rpgUnitSetFaceChannels(RpgUnit* unit, bool a, bool b);
bool rpgUnitSetFaceLevels(RpgUnit* unit, float x, float y);
int32_t rpgUnitFaceLevelState(float level);
bool rpgUnitSetLookAuto(RpgUnit* unit, bool on, int32_t set);
bool rpgUnitPlayEventVoice(RpgUnit* unit, int32_t voiceId);
bool rpgUnitPlayBattleVoice(RpgUnit* unit, int32_t kind);
bool rpgUnitPlayBattleVoiceAlt(RpgUnit* unit, int32_t kind, int32_t variant);
bool rpgUnitPauseVoice(RpgUnit* unit, bool on);
void rpgUnitStopVoice(RpgUnit* unit);
bool rpgUnitIsVoicePlaying(const RpgUnit* unit);
int32_t rpgUnitCueFromValue(float x);
bool rpgUnitPlaySound(RpgUnit* unit, int32_t channel, int32_t cue);

// ---- Field enemy and state ----
bool rpgUnitGetEncounterData(const RpgUnit* unit, float* x, float* y, float* z, float* radius);
bool rpgUnitIsFieldEnemyReady(const RpgUnit* unit);
bool rpgUnitHasFieldEnemyData(const RpgUnit* unit);
int32_t rpgUnitGetRespawnTime(const RpgUnit* unit);
float rpgUnitGetFieldEnemyA(const RpgUnit* unit);  // sight range
float rpgUnitGetFieldEnemyB(const RpgUnit* unit);  // sight angle
int32_t rpgUnitGetFieldEnemyIdle(const RpgUnit* unit, int32_t i);
int32_t rpgUnitGetFieldEnemyWalk(const RpgUnit* unit, int32_t i);
float rpgUnitGetFieldEnemyTurn(const RpgUnit* unit, int32_t i);
int32_t rpgUnitGetFieldEnemyPause(const RpgUnit* unit, int32_t i);
int32_t rpgUnitGetFieldEnemyChase(const RpgUnit* unit, int32_t i);
float rpgUnitGetFieldEnemyChaseTurn(const RpgUnit* unit);
bool rpgUnitGetFieldEnemyGroup(const RpgUnit* unit);
bool rpgUnitTestFieldEnemyGroup(const RpgUnit* unit, bool set);
bool rpgUnitIsParty(const RpgUnit* unit);
bool rpgUnitIsEnemy(const RpgUnit* unit);
bool rpgUnitIsLeader(RpgUnit* unit);
bool rpgUnitIsDead(RpgUnit* unit);
bool rpgUnitHasState4(RpgUnit* unit);
bool rpgUnitIsBoss(RpgUnit* unit);
bool rpgUnitGetRecordState1(RpgUnit* unit);
bool rpgUnitGetRecordState2(RpgUnit* unit);
bool rpgUnitGetRecordState3(RpgUnit* unit);
void rpgUnitMarkPartyEvent(const RpgUnit* unit);
void rpgUnitMarkPartyEventB(const RpgUnit* unit);
bool rpgUnitStartEncounter(RpgUnit* unit, int32_t flags, bool eventBattle);
bool rpgUnitAlwaysTrue(const RpgUnit* unit);
bool rpgUnitAlwaysTrueB(const RpgUnit* unit);
bool rpgUnitAlwaysTrueC(const RpgUnit* unit);

// Start-of-battle counters of a unit (wait counter, cleared turn words, full SP with flag 0x200, full
// gauge). Nothing without a record.
void rpgUnitBattleReset(RpgUnit* unit, int32_t counter, uint16_t battleFlags);

// ---- Asset completions (the file manager's callbacks) ----
int32_t rpgUnitBodyLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitPartLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitAttachMotionLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitFaceLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitMotionLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitSoundLoaded(void* data, FileLoadRequest* request);
int32_t rpgUnitLipLoaded(void* data, FileLoadRequest* request);
// Equipment part i (1..4, 6..20) of the unit: true when the body must be attached again.
bool rpgUnitLoadPart(RpgUnit* unit, int32_t part, int32_t priority);
void rpgUnitReleasePart(RpgUnit* unit, int32_t part);
bool rpgUnitLoadSoundBank(RpgUnit* unit, int32_t bank, int32_t modelId, int32_t priority);
void rpgUnitReleaseSoundBank(RpgUnit* unit, int32_t bank);
void rpgUnitReleaseFace(RpgUnit* unit, int32_t set);

// Splits a motion container: entry 0 the motion, entry 1 its scope. False for a file that is not a
// container or holds fewer than 2 entries.
bool rpgSplitMotionFile(const uint8_t* data, size_t size, uint8_t** motion, uint32_t* motionSize, uint8_t** scope,
                        uint32_t* scopeSize);
// Fills the part's attachment motions from an attachment container (2N entries: N motions, then N
// scopes). False for an odd count; pairs past 16 are left out (logged).
bool rpgFillAttachMotions(RpgUnitModelPart* part, const uint8_t* data, size_t size);
// True for a texture name a model may use in a path: a plain relative name without ".." parts,
// without a leading '/' or '\\' and without a drive.
bool rpgIsSafeTextureName(const char* name);
