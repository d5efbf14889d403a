#pragma once
// Model holders of event scenes: a model file with its textures and motions (AdvIsmModel), a
// character's face animation with its textures and mouth (AdvIsmFace), and an attachment hung on a
// body (AdvIsmAttach). Every operation only requests; readiness is polled frame by frame. Then the
// model event character built from them (AdvIsmCharaWork): its staged loader, its fit and its turn.
//
// A texture whose load failed counts as ready (and stays unbound), so no wait on one lasts for ever.

#include <cstddef>
#include <cstdint>

#include "game/event/AdvTween.h"
#include "model/object/IsmObject.h"

class CPSGLGraphics;
struct FaceAnime;
struct FileLoadRequest;
struct PruvTask;
struct TextureRecord;

constexpr int32_t kAdvIsmTextureMax = 20;
constexpr int32_t kAdvIsmFaceTextureMax = 16;
constexpr int32_t kAdvIsmMotionEntries = 284;
constexpr int32_t kAdvIsmAttachSlots = 5;
constexpr size_t kAdvIsmAttachNameSize = 64;
// The first event motion; event motions 184..283 use slots 1..100.
constexpr int32_t kAdvIsmEventMotionFirst = 184;
// Models shorter than this are raised so their top stands at it.
constexpr float kAdvIsmLiftTop = 1.52f;

struct AdvIsmModel {
  int32_t modelId;
  int32_t textureId;
  int32_t textureSet;
  FileLoadRequest* request;
  IsmObject* object;
  AdvIsmTransform transform;
  TextureRecord* textures[kAdvIsmTextureMax];
  int32_t faceTexture;  // the slot of the face canvas, -1 for none
  int32_t motion;       // current motion slot, -1 for none
  int32_t motionSlots;
  float motionSpeed;
};

// One pending motion file: its request and the object its motions are bound to.
struct AdvIsmMotionHolder {
  FileLoadRequest* request;
  IsmObject* object;
  int32_t* ids;  // attachment motions: where the member ids go (capacity in idCount)
  int32_t idCount;
};

struct AdvIsmFace {
  FileLoadRequest* request;
  void* data;
  FaceAnime* face;
  TextureRecord* textures[kAdvIsmFaceTextureMax];
  PruvTask* lipTask;  // the clip voice the mouth follows
  AdvTween eyeX, eyeY;
};

struct AdvIsmAttach {
  AdvIsmModel model;
  char name[kAdvIsmAttachNameSize];
  int8_t state;  // 0 none or failed, 1 requested, 2 requesting, 3 loading, 4 textures, 5 loaded
};

// ---- Holders ----
void advIsmModelInit(AdvIsmModel* model);
// "/MODEL/CHARA/%03u/%03u.ism2" of (model id, 1) with that many motion and attachment slots.
bool advIsmModelLoadChara(AdvIsmModel* model, int32_t priority, int32_t motionSlots, int32_t attachSlots);
int32_t advIsmGetTextureCount(const AdvIsmModel* model);  // at most 20
void advIsmModelLoadTextures(AdvIsmModel* model);
TextureRecord* advIsmLoadTexture(IsmObject* object, int32_t index, int32_t modelId, int32_t textureSet, bool skipFace);
bool advIsmIsFaceTexture(const char* name);
bool advIsmModelTexturesReady(const AdvIsmModel* model);
void advIsmModelBindTextures(AdvIsmModel* model);
bool advIsmModelSetup(AdvIsmModel* model);
bool advIsmModelPlayMotion(AdvIsmModel* model, int32_t slot, float crossFade);
void advIsmModelUnbindMotion(AdvIsmModel* model, int32_t slot);
// A pending request is only cancelled; else motions, textures and the object are freed.
void advIsmModelFree(AdvIsmModel* model);
// Bounds over every geometry, scaled; min starts at 9999 and max at 0 (max never goes below 0).
void advIsmGetBounds(const IsmObject* object, const float scale[3], bool alternative, float min[3], float max[3]);

// ---- Motions ----
// "/MODEL/CHARA/%03u/MOTION/%03u.cl3": its first member is bound to the slot with the second as side
// data (whatever the slot held is unbound first).
bool advIsmLoadMotion(AdvIsmMotionHolder* holder, int32_t modelId, int32_t motionFile, int32_t priority, int32_t slot);
int32_t advIsmOnMotionLoaded(void* data, FileLoadRequest* request);
// n/2 motions then their n/2 side data, bound to slots 1..n/2 (as far as the object has slots); their
// ids go to the holder's id array as far as it holds.
bool advIsmLoadAttachMotions(AdvIsmMotionHolder* holder, int32_t archive, const char* path, int32_t priority);
int32_t advIsmOnAttachMotionsLoaded(void* data, FileLoadRequest* request);

// ---- Face ----
bool advIsmFaceLoad(AdvIsmFace* face, int32_t modelId);
int32_t advIsmFaceOnLoaded(void* data, FileLoadRequest* request);
void advIsmFaceLoadTextures(AdvIsmFace* face, int32_t modelId, int32_t textureSet);
bool advIsmFaceIsReady(const AdvIsmFace* face);
void advIsmFaceBindTextures(AdvIsmFace* face);
void advIsmFaceLipStep(AdvIsmFace* face);
void advIsmModelRelease(AdvIsmFace* face);

// ---- Attachments ----
bool advIsmAttachLoadModel(AdvIsmAttach* attach);
void advIsmAttachLoadTextures(AdvIsmAttach* attach, int32_t textureId, int32_t textureSet);
void advIsmAttachStep(AdvIsmAttach* attach);

// ---- The model character ----
struct AdvIsmCharaWork {
  AdvIsmModel body;
  AdvIsmMotionHolder motions[kAdvIsmMotionEntries];
  AdvIsmFace face;
  AdvIsmAttach attaches[kAdvIsmAttachSlots];
  uint8_t requested[kAdvIsmMotionEntries];
  AdvTween turn;
  float hop;
  float basePos[3];
  float baseScale[3];
  float scaleFactor;
  float boundsMin[3];
  float boundsMax[3];
  int32_t loadFrames;  // a load that outlasts the limit fails
  int8_t state;  // 0 idle, 1 requested, 2..11 loading, 12 running, 15 failed
};

constexpr int8_t kAdvIsmCharaRunning = 12;
constexpr int8_t kAdvIsmCharaFailed = 15;

void advIsmCharaInit(AdvIsmCharaWork* work);
// One loader step, then the mouth, eyes and attachments.
int32_t advIsmCharaStep(AdvIsmCharaWork* work);
void advIsmCharaAnimate(AdvIsmCharaWork* work);
void advCharaModelRelease(AdvIsmCharaWork* work);
// The slot of motion index n (event motions 184..283 share slots 1..100), -1 out of range.
int32_t advIsmMotionSlotOf(int32_t index);
// Requests motion index n once; false when it is out of range, requested already or cannot be queued.
bool advIsmMotionSlot(AdvIsmCharaWork* work, int32_t index);
// The table entry of a script motion number m (N = the motion file of entry 184): m + 183 below N,
// else m - N + 184; and the slot it plays from: m below N, else m - N + 1.
int32_t advIsmScriptMotionEntry(int32_t m);
int32_t advIsmScriptMotionPlayIndex(int32_t m);
// 1.52 - top for a top strictly between 0 and 1.52, else 0.
float advIsmCharaLift(float top);
// The vertical hop of a turn: up to 0.015 half-way and back to 0.
float advIsmCharaHop(const AdvTween* turn);
void advIsmCharaApplyTransform(AdvIsmCharaWork* work);

// ---- Stand-alone tasks ----
// The graphics device (made on first use; the graphics start-up makes the same one).
CPSGLGraphics* advGetGraphics();
// The model character's loader as its own task "AdvIsmCharacter" under the task root: model id, texture
// id 2, the texture set, loader state 2. Killing the task releases the model, face and attachments.
PruvTask* advIsmCharaCreate(int32_t modelId, int32_t textureSet);
// A model drawn into an off-screen target: the caller keeps the record, loads its model and starts the
// model's draw tasks under the sprite's task.
struct AdvIsmSpriteWork {
  AdvIsmModel model;
  PruvTask* task;
  TextureRecord* target;
  uint8_t pushed;
  float clearColor[4];  // the device's, while the target is pushed
};
// "AdvIsmSprite" in the DrawSolid phase (null without one) with a width x height target when the record
// has none, and its child "DrawEnd": each frame the target is pushed, cleared to transparent black, the
// model's draw tasks draw into it and "DrawEnd" pops it. While the system is busy the model is hidden.
PruvTask* advIsmSpriteCreate(AdvIsmSpriteWork* sprite, int32_t width, int32_t height);
// Kills the tasks and releases the target and the model.
void advIsmSpriteRelease(AdvIsmSpriteWork* sprite);
