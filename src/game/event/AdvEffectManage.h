#pragma once
// The effect manager "AdvEffectManage" and its effects: container effects (kind 1, a CWD container
// "/EVENT/EFFECT/%03u.CL3" that the work system plays under a root transform) and SSA effects (kind
// 2). Each effect is a task "advEffect_<id>_<kind>_<number>" with an AdvEffectRecord work found by its
// id. An effect sits at a fixed point moved by tweens, or follows an event character (its screen
// place, a portrait's face point, a model's head) or the message window's face box; it ends when its
// content finishes or its lifetime timer (0 toward 2.0) arrives.
//
// Container effects are placed relative to the screen centre; SSA effects in screen pixels. SSA
// effects have no bank source and end on their third frame.

#include <cstdint>

#include "game/event/AdvManage.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTween.h"
#include "script/work/JsWork.h"

struct AdvCharacter;
struct CwdLoaderSlot;
struct PruvTask;

constexpr int32_t kAdvEffectNone = 0;
constexpr int32_t kAdvEffectContainer = 1;
constexpr int32_t kAdvEffectSsa = 2;

struct AdvEffectPlace {
  float baseX, baseY, baseZ;
  float baseScale;
  AdvTween posX, posY, posZ;
  AdvTween vecX, vecY, vecZ;
  AdvTween alpha;
};

// Container states.
constexpr int8_t kAdvCwIdle = 0;
constexpr int8_t kAdvCwRequest = 1;
constexpr int8_t kAdvCwSettling = 2;
constexpr int8_t kAdvCwWaitStart = 3;
constexpr int8_t kAdvCwRunning = 4;
constexpr int8_t kAdvCwRelease = 5;
constexpr uint32_t kAdvCwStartRequest = 0x1;

// The container part.
struct AdvCwRecord {
  int32_t id;
  int32_t archive;
  char path[64];
  CwdLoaderSlot* slot;
  JsWorkRoot root;  // the transform the container's works are started under
  uint8_t spare;
  AdvEffectPlace place;
  int32_t word;
  AdvTween timer;
  uint32_t flags;
  int8_t state;
};

struct AdvEffectRecord {
  int32_t id;
  int32_t kind;
  AdvCwRecord cw;
  AdvSsaWork ssa;
  AdvEffectPlace place;
  int32_t charaLink;    // the character the effect follows, -1 none
  int32_t messageLink;  // not negative while it follows the message window's face box
  AdvTween lifetime;
};

PruvTask* advEffectManageCreate(PruvTask* parent);
// Kind 1 names its container file (numbers 1..999; others have none and end at once); kind 2 sets up
// an SSA block of `bankCount` banks and `textureCount` textures with its draw task.
PruvTask* advEffectCreateTask(PruvTask* manager, int32_t id, int32_t kind, uint32_t number, int32_t textureCount,
                              int32_t bankCount);
// Kills an effect with the id first; the new one starts at alpha 1.
AdvEffectRecord* advEffectCreate(const AdvManageWork* manager, int32_t id, int32_t kind, uint32_t number,
                                 int32_t textureCount, int32_t bankCount);
AdvEffectRecord* advEffectGetRecord(PruvTask* task);
void advEffectInit(AdvEffectRecord* effect);
void advEffectReleaseRecord(AdvEffectRecord* effect);
void advEffectPlaceInit(AdvEffectPlace* place);
// One frame; non-zero ends the effect.
int32_t advEffectUpdate(AdvEffectRecord* effect);
// The links: the base point taken from the character or the face box (nothing while unlinked or
// when the target is missing: the base keeps its last value).
void advEffectFollowChara(AdvEffectRecord* effect);
void advEffectFollowFace(AdvEffectRecord* effect);
// Where the linked character stands for an effect: picture and MA characters at their screen place,
// portraits at their face point, models at their head. False when it has no place of its own.
bool advEffectCharaPoint(const AdvEffectRecord* effect, const AdvCharacter* chara, float* x, float* y, float* z);
// The portrait's face point relative to the screen centre; false when the table has none.
bool advCharaFaceOffset(const AdvCharacter* chara, float* x, float* y);

void advCwSetFile(AdvCwRecord* part, uint32_t number);
void advCwReset(AdvCwRecord* part);
void advCwInit(AdvCwRecord* part);
// The container state machine; non-zero once it has finished.
int32_t advCwUpdate(AdvCwRecord* part);
void advCwApplyTransform(AdvCwRecord* part);
