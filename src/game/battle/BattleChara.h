#pragma once
// Battle actors and their manager. Every unit in a battle (party member or enemy) is one actor task,
// "RB_Player" or "RB_Enemy", owning an RbCharaWork that binds an RpgActor to the unit and runs its
// battle life: preparation, standing, scripted sequences, knock-back, knock-out, lying and revival, and
// the late appearance of enemies that join mid-battle. "RB_CharaManager" creates the actors, waits
// until they are ready, places both sides on the arena, preloads their optional motion lists and
// answers which actor is meant by index, unit, record, script thread, formation slot or side.

#include <cstdint>

#include "game/rpg/RpgActor.h"

struct PruvTask;
class PruvTaskManager;
struct RpgUnit;
struct stChara;

constexpr int32_t kRbActorMax = 22;
constexpr int32_t kRbKindMax = 6;

// RbCharaWork flag bits.
constexpr uint32_t kRbCharaKnockedOut = 0x4;
constexpr uint32_t kRbCharaLying = 0x8;
constexpr uint32_t kRbCharaSpawned = 0x10;
constexpr uint32_t kRbCharaMayAppear = 0x20;
constexpr uint32_t kRbCharaMajesty = 0x40;
constexpr uint32_t kRbCharaReady = 0x1000;
constexpr uint32_t kRbCharaExtraMotions = 0x2000;
constexpr uint32_t kRbCharaListBase = 0x10000;
constexpr uint32_t kRbCharaListA = 0x20000;
constexpr uint32_t kRbCharaListB = 0x40000;
constexpr uint32_t kRbCharaListC = 0x80000;
constexpr uint32_t kRbCharaListD = 0x100000;
constexpr uint32_t kRbCharaListE = 0x200000;
constexpr uint32_t kRbCharaPreMatrix = 0x400000;
constexpr uint32_t kRbCharaPostMatrix = 0x800000;
constexpr uint32_t kRbCharaHit = 0x1000000;
// Stands aside from the running action (neither in its area nor a target): drawn darkened.
constexpr uint32_t kRbCharaAside = 0x2000000;
constexpr float kRbCharaAsideShade = 0.45f;

// States of the actor.
enum RbCharaState : int32_t {
  kRbCharaPrepareIdle = 0,
  kRbCharaPreparing = 1,
  kRbCharaEnter = 2,
  kRbCharaStanding = 3,
  kRbCharaTransforming = 4,
  kRbCharaAura = 5,
  kRbCharaKnockBack = 6,
  kRbCharaKnockOut = 7,
  kRbCharaKnockOutVoice = 8,
  kRbCharaDownWait = 9,
  kRbCharaDown = 10,
  kRbCharaLyingDown = 11,
  kRbCharaSpawnIdle = 12,
  kRbCharaSpawnModel = 13,
  kRbCharaSpawnWait = 14,
  kRbCharaSpawnPrepare = 15,
  kRbCharaSpawnEnter = 16,
};

struct RbCharaWork {
  PruvTask** handleSlot;
  int32_t state;
  uint32_t flags;
  RpgActor actor;
  float moveTotal;
  float moveRemaining;
  float moveStart[3];
  int32_t scriptThread;
  float waitTimer;
  int32_t subState;
  float knockTime;
  float knockDistance;
  RbCharaWork* partner;
  int32_t damageStack;
  float damageStackTimer;
  int32_t hitStack;
  float hitStackTimer;
  int32_t shadowHide;
  float preMatrix[16];
  float postMatrix[16];
  // Frames the transformation or aura sequence has waited in its present sub-state.
  float sequenceWait;
  // A scene skip stopped the sequence's script.
  uint8_t sequenceSkipped;
};

struct RbCharaKind {
  int32_t monsterId;
  int32_t count;
};

struct RbCharaMgrWork {
  PruvTask** handleSlot;
  int32_t state;
  RbCharaWork* actors;  // kRbActorMax entries inside the battle work
  int32_t kindCount;
  RbCharaKind kinds[kRbKindMax];
  int32_t readyFrames;
};

// ---- Actor life ----
PruvTask* rbCharaCreate(PruvTask** handleSlot, RbCharaWork* work, RpgUnit* unit, bool spawned);
void rbCharaDestroy(RbCharaWork* work, bool release);
int rbCharaTask(PruvTaskManager* manager, int mode, PruvTask* task);

// ---- Actor tests (a missing work or unit gives the neutral answer) ----
bool rbCharaIsReady(const RbCharaWork* work);
bool rbCharaIsParty(const RbCharaWork* work);
bool rbCharaIsLeader(const RbCharaWork* work);
bool rbCharaIsSpawned(const RbCharaWork* work);
bool rbCharaIsMajesty(const RbCharaWork* work);
bool rbCharaIsKnockedOut(const RbCharaWork* work);
bool rbCharaIsDown(const RbCharaWork* work);
bool rbCharaIsPinch(const RbCharaWork* work);
bool rbCharaVanishes(const RbCharaWork* work);
bool rbCharaIsLying(const RbCharaWork* work);
bool rbCharaHasStatus(const RbCharaWork* work, int32_t index);
bool rbCharaIsBoss(const RbCharaWork* work);
bool rbCharaIsTransformed(const RbCharaWork* work);
bool rbCharaHasAura(const RbCharaWork* work);
bool rbCharaMustRevert(const RbCharaWork* work);
bool rbCharaMustDropAura(const RbCharaWork* work);
bool rbCharaIsModelIdle(const RbCharaWork* work);
bool rbCharaIsStanding(const RbCharaWork* work);
bool rbCharaIsTransformIdle(const RbCharaWork* work);
bool rbCharaIsAuraIdle(const RbCharaWork* work);
bool rbCharaIsKnockBackIdle(const RbCharaWork* work);
bool rbCharaIsRecordBit4(const RbCharaWork* work);
void rbCharaSetRecordBit21(RbCharaWork* work);
void rbCharaClearRecordBit21(RbCharaWork* work);
bool rbCharaGetRecordBit21(const RbCharaWork* work);
void rbCharaSetHitFlag(RbCharaWork* work);
bool rbCharaGetHitFlag(const RbCharaWork* work);
void rbCharaClearHitFlag(RbCharaWork* work);
// Shows the actor as taking part in the running action or standing aside from it (darkened, its alpha
// kept); the colour changes only when that changes, so a scene's own colours on the actor stay.
void rbCharaShowInvolved(RbCharaWork* work, bool involved);
bool rbCharaIsInvolved(const RbCharaWork* work);
// The brightness the battle's plain colour has for the actor: 1, or the shade while it stands aside.
float rbCharaInvolvedShade(const RbCharaWork* work);
stChara* rbCharaGetRecord(const RbCharaWork* work);

// ---- Actor actions ----
int32_t rbCharaChooseIdleMotion(const RbCharaWork* work);
int32_t rbCharaSetIdleMotion(RbCharaWork* work);
void rbCharaQueueIdleMotion(RbCharaWork* work);
void rbCharaRefreshIdle(RbCharaWork* work);
void rbCharaKnockOut(RbCharaWork* work);
void rbCharaSetDown(RbCharaWork* work);
void rbCharaForceDown(RbCharaWork* work);
void rbCharaStartTransform(RbCharaWork* work);
void rbCharaStartMajesty(RbCharaWork* work, RbCharaWork* partner);
void rbCharaStartAura(RbCharaWork* work);
void rbCharaStartKnockBack(RbCharaWork* work, float distance);
void rbCharaAllowAppear(RbCharaWork* work);
void rbCharaClearSpawnFlags(RbCharaWork* work);
void rbCharaWake(RbCharaWork* work);
bool rbCharaPrepare(RbCharaWork* work);
// 0 wait, 1 held by the field script, 2 done.
int32_t rbCharaWaitDown(RbCharaWork* work);
bool rbCharaGetAttackPoint(const RbCharaWork* work, float* x, float* y, float* z, float* matrix);
void rbCharaHideShadow(RbCharaWork* work, bool show);
void rbCharaSetPreMatrix(RbCharaWork* work, const float* matrix);
void rbCharaSetPostMatrix(RbCharaWork* work, const float* matrix);
void rbCharaResetAfterAction(RbCharaWork* work);
void rbCharaRestoreAfterScene(RbCharaWork* work);

// ---- Movement ----
void rbCharaBeginMove(RbCharaWork* work);
bool rbCharaUpdateMoveRange(RbCharaWork* work, bool show);
void rbCharaShowMoveRange(RbCharaWork* work);
// dx, dz: this frame's world displacement. True when the move circle or the arena clamped the actor.
bool rbCharaFreeMove(RbCharaWork* work, float dx, float dz, bool jump, bool collide);
// False once the knock-back is over.
bool rbCharaKnockBackStep(RbCharaWork* work);
// Keeps a circle of `radius` at (x, z) inside the circle (cx, cz, r); true when it had to move.
bool rbClampIntoCircle(float cx, float cz, float circleRadius, float radius, float* x, float* z);

// ---- Manager ----
PruvTask* rbCharaMgrCreate(PruvTask** slot, RbCharaMgrWork* work, RbCharaWork* actors);
int rbCharaMgrTask(PruvTaskManager* manager, int mode, PruvTask* task);
RbCharaMgrWork* rbCharaMgrGetWork();
RbCharaWork* rbCharaMgrAddActor(RpgUnit* unit, bool spawned);
RbCharaWork* rbCharaMgrAddClone(RbCharaWork* work, int32_t monsterId);
// The actor of a party character, loaded for an action's scene when the battle has none (a spawned
// actor, allowed to appear at once and gone again after the action); null for a character who is not
// in the party or when no actor slot is free.
RbCharaWork* rbCharaMgrRequestCharacter(stChara* record);
bool rbCharaMgrAddReinforcements();
void rbCharaMgrCreateActors();
// Kind number of the next enemy of `monsterId` (0, 1 ...); -1 once six kinds are recorded.
int32_t rbCharaMgrCountKind(int32_t monsterId);
void rbCharaMgrPlace();
void rbCharaMgrEncounterOffset(int32_t side, float* x, float* y, float* z, float* yaw);
void rbCharaMgrRequestBaseLists();
bool rbCharaMgrIsListALoaded();
bool rbCharaMgrIsAnyFading();
void rbCharaMgrResetAfterAction();
// Every actor takes part again (a turn's start and end).
void rbCharaMgrShowAllInvolved();
void rbCharaMgrRestoreAfterScene();
bool rbCharaMgrStartTransforms();
bool rbCharaMgrStartAuras();

// ---- Lookups (null or 0 when nothing matches or no manager runs) ----
RbCharaWork* rbCharaGetByIndex(int32_t n);
int32_t rbCharaCount();
RbCharaWork* rbCharaGetEnemy(int32_t n);
int32_t rbCharaCountEnemies();
RbCharaWork* rbCharaGetSpawned(int32_t n);
RbCharaWork* rbCharaGetPartyBySlot(int32_t slot);
RbCharaWork* rbCharaGetLeader(bool party);
RbCharaWork* rbCharaPickRandom(bool party, const RbCharaWork* except);
RbCharaWork* rbCharaFindByThread(int32_t id);
RbCharaWork* rbCharaFindByUnit(const RpgUnit* unit);
RbCharaWork* rbCharaFindByRecord(const stChara* record);

// Motion list A of an actor: its preload state (the transformation Part owns the other lists).
void rbCharaRequestListA(RbCharaWork* work);
bool rbCharaIsListALoading(const RbCharaWork* work);
