#pragma once
// Collectable objects of the battle field: gems scattered when the battle starts and the fever crystal
// the turns make appear, each a task "RB_Object" run by a shared battle script of its type, picked
// up when an actor touches it. "RB_ObjectCore" places the gems, keeps the scripts and switches all
// objects on and off; "RB_MakerAura" keeps the party's transformation aura look in step.

#include <cstdint>

#include "runtime/util/Tween.h"

#include "game/rpg/RpgDecal.h"

struct BattleWork;
struct PruvTask;
struct RbCharaWork;
struct Stcm2LoaderSlot;

constexpr int32_t kRbObjectPool = 12;
constexpr int32_t kRbObjectTypes = 8;

enum RbObjectType : int32_t {
  kRbObjectGemFirst = 0,  // gems of kind 0..4
  kRbObjectFever = 5,
  kRbObjectFeverEffect = 6,
  kRbObjectGemEffect = 7,
};

enum RbObjectState : int32_t {
  kRbObjectCreated = 0,
  kRbObjectStarting = 1,
  kRbObjectLive = 2,
  kRbObjectCollected = 3,
  kRbObjectVanishing = 4,
};

constexpr uint32_t kRbObjectPaused = 0x1;
constexpr int32_t kRbObjectNoGem = 255;

struct RbObjectWork {
  PruvTask** handleSlot;
  int32_t state;
  uint32_t flags;
  int32_t key;
  int32_t index;
  float x, y, z;
  float size;
  int32_t type;
  int32_t gemKind;
  int32_t thread;
  TweenCurve appear;
  TweenCurve pulse;
  // The blob shadow on the arena ground (gems and the crystal), mapped into UI sprite 304.
  RpgShadowProjector shadow;
  uint8_t shadowReady;
  // The script's work was last seen outside the view and is held hidden and still.
  uint8_t offView;
};

struct RbObjectCoreWork {
  PruvTask** handleSlot;
  uint8_t shownState;
  uint8_t requestedState;
  int32_t state;  // 0 placing, 1 starting, 2 running
  Stcm2LoaderSlot* scripts[kRbObjectTypes];
  // The object pool; entry i is BattleMain's sub-task 58 + i.
  RbObjectWork objects[kRbObjectPool];
};

PruvTask* rbObjectCoreCreate(BattleWork* battle, PruvTask** slot);
RbObjectCoreWork* rbObjectCoreGetWork();
Stcm2LoaderSlot* rbObjectCoreGetScript(int32_t type);
void rbObjectsRequest(bool on);
void rbObjectsForceOn();
void rbObjectsOn();
void rbObjectsOff();

RbObjectWork* rbObjectAlloc();
void rbObjectInit(RbObjectWork* work, int32_t type, float x, float y, float z, int32_t key, float size);
RbObjectWork* rbObjectSpawnGemEffect(float x, float y, float z);
RbObjectWork* rbObjectSpawnFever();
RbObjectWork* rbObjectSpawnFeverEffect(const RbObjectWork* fever);
RbObjectWork* rbObjectGetWork(int32_t i);
RbObjectWork* rbObjectGetLive(int32_t i);
RbObjectWork* rbObjectFindLive(int32_t type, int32_t n);
RbObjectWork* rbObjectFindByKey(int32_t key);
RbObjectWork* rbObjectFindFever();
void rbObjectCollect(RbObjectWork* work);
bool rbObjectIsEffectDone(const RbObjectWork* work);
float rbObjectGetScale(const RbObjectWork* work);
// True when the object lies outside the game's view frustum (a sphere of radius 3 about it).
bool rbObjectIsOffView(const RbObjectWork* work);
// Collects the live gem or crystal whose pick-up radius the actor's ground probe touches: a gem
// leaves its effect and applies its kind to the actor's unit, the crystal starts fever at the next
// command. The object, or null.
RbObjectWork* rbObjectPickUp(RbCharaWork* actor);

// Gem placement as the core does it once per battle: the number placed.
int32_t rbObjectPlaceGems();
// Gem kind for a draw of 0..79.
int32_t rbObjectGemKind(int32_t draw);
// Gem count for formation value `a` and a draw b of random mod (3a + 100).
int32_t rbObjectGemCount(int32_t a, int32_t b);

// "RB_ObjectShadow": draws the objects' shadows in the solid phase; switched with the objects.
PruvTask* rbObjectShadowCreate(PruvTask** slot);
// Sets the object's shadow up over the arena ground; false without ground under it.
bool rbObjectSetupShadow(RbObjectWork* work);

PruvTask* rbMakerAuraCreate(BattleWork* battle, PruvTask** slot);
void rbMakerAuraApply(RbCharaWork* actor, bool on);

// Fills the battle's creators of the object core and the aura.
struct BattleParts;
void rbObjectFillParts(BattleParts* parts);
