/*
 * Sets up and clears a unit, keeps its transform, and answers questions about its record, its body
 * and its field-enemy data. The transform setters write the unit's own fields and then send the
 * whole set to the shown body through rpuApply; the getters read those fields back, not the model.
 * Positions and scales are stored with the body's adjust values worked in, and callers get them
 * without. Where a function takes a set, 2 stands for the one in currentSet. rpgUnitInit only
 * starts a load, so the body can be missing for a while afterwards.
 */
#include "game/rpg/RpgUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/tables/DbTables.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "model/object/IsmObject.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"

namespace {

constexpr float kRpuTwoPi = 6.2831853f;
constexpr float kRpuPi = 3.14159265f;

// The bodies of sets 0 and 1 are parts 0 and 5. Only the low bit counts, so a 2 would land on part
// 0: resolve it with rpuSet first.
RpgUnitModelPart& rpuBody(RpgUnit* u, int32_t set) { return u->parts[5 * (set & 1)]; }
const RpgUnitModelPart& rpuBody(const RpgUnit* u, int32_t set) { return u->parts[5 * (set & 1)]; }
// 2 becomes the set now shown; other numbers are cut to their low bit.
int32_t rpuSet(const RpgUnit* u, int32_t set) { return set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1; }

// A rate of zero or less becomes 60, because rpgUnitSetRotation divides by the result.
float rpuFrameRate() {
  const float fps = sysGetFrameRate();
  return fps > 0.0f ? fps : 60.0f;
}

void rpuApply(RpgUnit* u) {
  const RpgServices& s = rpgServices();
  IsmObject* m = rpgUnitGetModel(u, 2);
  // Without a body the values simply stay in the unit. Position and rotation set this early reach
  // the body when rpgUnitAttachEquipment applies the transform, but that step first resets scale
  // and colour to 1 for units that are not model-only.
  if (m == nullptr) return;
  AdvIsmTransform t;
  std::memcpy(t.offset, u->offset, sizeof t.offset);
  std::memcpy(t.position, u->position, sizeof t.position);
  std::memcpy(t.rotation, u->rotation, sizeof t.rotation);
  std::memcpy(t.scale, u->scale, sizeof t.scale);
  std::memcpy(t.color, u->colour, sizeof t.color);
  // The balance works on the copy, so u->colour keeps what the caller asked for and repeated
  // applies do not add up.
  rpgCoreApplyColorBalance(&t.color[0], &t.color[1], &t.color[2]);
  s.setTransform(m, &t);
}

}  // namespace

// ---- Life ----

void rpgUnitClear(RpgUnit* u) {
  // Pointers are dropped here, not freed: whatever the unit still owns must have gone through
  // rpgUnitRelease before. loadState, kind, charId and fieldIndex are left as they are.
  if (u == nullptr) return;
  u->fieldData = nullptr;
  u->record = u->recordCopy = u->backupRecord = nullptr;
  u->cloneSource = nullptr;
  u->currentSet = u->loadingSet = 0;
  std::memset(u->face, 0, sizeof u->face);
  std::memset(u->parts, 0, sizeof u->parts);
  // The banks belong to the pool, so their slots are zeroed in place and the two pointers stay.
  for (RpgUnitMotionSlot* bank : u->motions) {
    if (bank != nullptr) std::memset(bank, 0, sizeof(RpgUnitMotionSlot) * kRpgUnitMotionCount);
  }
  u->lipFlags = 0;
  u->lipBuffer = nullptr;
  u->lipRequest = nullptr;
  u->lipClip = nullptr;
  u->voice = nullptr;
  u->lipTask = nullptr;
  std::memset(u->soundBank, 0, sizeof u->soundBank);
  std::memset(u->battleValues, 0, sizeof u->battleValues);
  u->battleByte = 0;
  u->kindNumber = -1;
  u->bodyFx = IsmBodyFx();
  // The memset above left 0 here, and rpgUnitSetScale multiplies by it: without this a unit would
  // shrink to nothing until its body is read.
  for (RpgUnitModelPart& p : u->parts) p.adjustScale = 1.0f;
  for (int32_t i = 0; i < 3; ++i) {
    u->offset[i] = u->position[i] = u->rotation[i] = 0.0f;
    u->scale[i] = u->requestedScale[i] = 1.0f;
  }
  for (float& c : u->colour) c = 1.0f;
}

void rpgUnitInit(RpgUnit* u, stChara* record, int32_t loadFlags, RpgUnit* cloneSource, int32_t priority) {
  // A charId other than 0 means the unit is taken, and its contents are left alone.
  if (u == nullptr || u->charId != 0) return;
  rpgUnitClear(u);
  if (record == nullptr) {
    // No model is requested for this kind here; loadState only says that a set is expected.
    u->kind = kRpgUnitModelOnly;
    u->loadState = kRpgUnitHasSet | kRpgUnitSetLoading;
    return;
  }
  if (dbCharaIsPlayer(record)) {
    u->kind = kRpgUnitParty;
    // A party record that fails dbIsTableChara is not kept. rpgUnitGetRecord then finds the member
    // by charId when it is first needed.
    if (dbIsTableChara(record)) u->record = record;
  } else {
    u->kind = kRpgUnitEnemy;
    u->record = record;
  }
  // Must be set before the load or copy below, since the equipment lookups may need
  // rpgUnitGetRecord, which searches by charId.
  u->charId = dbCharaGetId(record);
  const int32_t set = dbCharaIsTransformed(record) ? 1 : 0;
  const int32_t model = dbCharaGetCurModelId(record);
  const int32_t variant = dbCharaGetCurTextureId(record);
  // A source that is itself waiting for a copy is not copied from; the model is loaded from its
  // file instead, which keeps chains of waiting units from growing here.
  if (cloneSource == nullptr || cloneSource->cloneSource != nullptr) {
    rpgUnitLoadModel(u, set, model, variant, loadFlags, priority);
  } else {
    // rpgUnitLoadModel sets loadingSet itself, but rpgUnitCopyModel does not when it has to wait,
    // and the loading test and the attach step both read it.
    u->loadingSet = static_cast<uint32_t>(set);
    rpgUnitCopyModel(u, cloneSource, set, loadFlags);
  }
}

stChara* rpgUnitGetRecord(RpgUnit* u) {
  // Gives the record the unit acts on, looked up on demand. Free and model-only units have none
  // and get null.
  if (u == nullptr) return nullptr;
  if (u->kind == kRpgUnitParty) {
    // A hit is remembered in the unit; a miss stays null and is searched for again on the next
    // call.
    if (u->record == nullptr) u->record = dbSearchPartyMember(u->charId);
    return u->record;
  }
  if (u->kind == kRpgUnitEnemy) {
    // While a copy exists it stands in front of the original record for every caller.
    if (u->recordCopy != nullptr) return u->recordCopy;
    if (u->record == nullptr && u->charId != 0) u->record = const_cast<stChara*>(dbSearchCharaMonster(u->charId));
    return u->record;
  }
  return nullptr;
}

bool rpgUnitIsLoading(const RpgUnit* unit) {
  const RpgUnit* u = unit;
  // A unit waiting for a copy is as far along as its source, so the question is passed down the
  // chain. Four hops at most, so units that name each other cannot loop for ever.
  for (int32_t hop = 0; u != nullptr && u->cloneSource != nullptr && hop < 4; ++hop) u = u->cloneSource;
  if (u == nullptr) return false;
  const RpgServices& s = rpgServices();
  const int32_t set = static_cast<int32_t>(u->loadingSet & 1u);
  // Set 0 owns parts 0 to 4 and set 1 parts 5 to 20, bodies included.
  const int32_t first = set == 0 ? 0 : 5;
  const int32_t last = set == 0 ? 4 : 20;
  for (int32_t i = first; i <= last; ++i) {
    const RpgUnitModelPart& p = u->parts[i];
    if ((p.flags & kRpgPartUsed) == 0) continue;
    // Used but without a model means the file is still on its way. Failed loads clear the used
    // flag in their completions, so they do not hold the unit here.
    if (p.model == nullptr) return true;
    for (uint32_t t = 0; t < p.textureCount && t < kRpgUnitTextureMax; ++t) {
      // Null entries are normal: the face texture and refused names leave gaps, and a gap is not
      // waited for.
      if (p.textures[t] != nullptr && !s.textureUsable(p.textures[t])) return true;
    }
    // Bit 1 is a weapon's motion file still loading. The body's own motions are not part of this
    // test; ask rpgUnitIsMotionReady for those.
    if ((p.attachMotionFlags & 0x2u) != 0) return true;
  }
  const RpgUnitFace& f = u->face[set];
  if ((f.flags & 0x1u) == 0) return false;
  if ((f.flags & 0x2u) != 0) return true;
  for (uint32_t t = 0; t < f.textureCount && t < kRpgUnitTextureMax; ++t) {
    if (f.textures[t] != nullptr && !s.textureUsable(f.textures[t])) return true;
  }
  return false;
}

int32_t rpgUnitCountModelSets(const RpgUnit* u) {
  if (u == nullptr) return 0;
  int32_t n = 0;
  for (int32_t set = 0; set < 2; ++set) {
    const RpgUnitModelPart& b = rpuBody(u, set);
    // The flag alone is enough, because a set waiting for a copy has neither a model nor a request
    // yet.
    if (b.model != nullptr || b.request != nullptr || (b.flags & kRpgPartUsed) != 0) ++n;
  }
  return n;
}

// ---- Transform ----

IsmObject* rpgUnitGetModel(const RpgUnit* u, int32_t set) {
  return u != nullptr ? rpuBody(u, rpuSet(u, set)).model : nullptr;
}

void rpgUnitSetPosition(RpgUnit* u, float x, float y, float z) {
  if (u == nullptr) return;
  // The adjust offset is taken out before storing and added again by rpgUnitGetPosition: x 10 with
  // adjustX 2 stores 8 and reads back as 10. The offset is that of the shown body, so after a
  // change of set the same stored value can read back differently.
  const RpgUnitModelPart& b = rpuBody(u, rpuSet(u, 2));
  u->position[0] = x - b.adjustX;
  u->position[1] = y - b.adjustY;
  u->position[2] = z - b.adjustZ;
  rpuApply(u);
}

void rpgUnitGetPosition(const RpgUnit* u, float* x, float* y, float* z) {
  if (u == nullptr) return;
  const RpgUnitModelPart& b = rpuBody(u, rpuSet(u, 2));
  if (x != nullptr) *x = u->position[0] + b.adjustX;
  if (y != nullptr) *y = u->position[1] + b.adjustY;
  if (z != nullptr) *z = u->position[2] + b.adjustZ;
}

void rpgUnitSetRotation(RpgUnit* u, float x, float yaw, float z, float maxTurn) {
  if (u == nullptr) return;
  // maxTurn is the angle allowed per sixtieth of a second. At 30 frames a second 0.1 becomes a
  // step of 0.2, so the turn takes the same time at any rate.
  const float step = maxTurn * 60.0f / rpuFrameRate();
  float current = u->rotation[1];
  const float d = current - yaw;
  const float ad = std::fabs(d);
  // The turn is limited only for a step between 0 and a quarter circle, and only while the target
  // is further off than one step either way round. Otherwise the yaw jumps to the target, so a
  // maxTurn of 0 turns at once.
  if (step > 0.0f && step < kRpuPi / 2.0f && step < ad && ad < kRpuTwoPi - step) {
    // Picks the shorter way round. From 0.2 to 6.0 the difference is -5.8, below -pi, so the yaw
    // goes down through zero instead of up.
    if ((d > 0.0f && d < kRpuPi) || d < -kRpuPi) current -= step;
    else current += step;
    // Brings the result back to 0 up to two pi: 0.05 less a step of 0.1 gives -0.05, which becomes
    // about 6.233. The target taken in the other branch is stored as given, without wrapping.
    current = std::fmod(current, kRpuTwoPi);
    if (current < 0.0f) current += kRpuTwoPi;
  } else {
    current = yaw;
  }
  u->rotation[0] = x;
  u->rotation[1] = current;
  u->rotation[2] = z;
  rpuApply(u);
}

void rpgUnitGetRotation(const RpgUnit* u, float* x, float* yaw, float* z) {
  if (u == nullptr) return;
  if (x != nullptr) *x = u->rotation[0];
  if (yaw != nullptr) *yaw = u->rotation[1];
  if (z != nullptr) *z = u->rotation[2];
}

void rpgUnitSetScale(RpgUnit* u, float x, float y, float z) {
  if (u == nullptr) return;
  // Both forms are kept: a request of 2 on a body with adjustScale 1.5 draws at 3, while
  // rpgUnitGetScale still answers 2.
  const float a = rpuBody(u, rpuSet(u, 2)).adjustScale;
  u->requestedScale[0] = x;
  u->requestedScale[1] = y;
  u->requestedScale[2] = z;
  u->scale[0] = x * a;
  u->scale[1] = y * a;
  u->scale[2] = z * a;
  rpuApply(u);
}

void rpgUnitGetScale(const RpgUnit* u, float* x, float* y, float* z) {
  if (u == nullptr) return;
  if (x != nullptr) *x = u->requestedScale[0];
  if (y != nullptr) *y = u->requestedScale[1];
  if (z != nullptr) *z = u->requestedScale[2];
}

void rpgUnitSetColor(RpgUnit* u, float r, float g, float b, float a) {
  if (u == nullptr) return;
  u->colour[0] = r;
  u->colour[1] = g;
  u->colour[2] = b;
  u->colour[3] = a;
  rpuApply(u);
}

void rpgUnitGetColor(const RpgUnit* u, float* r, float* g, float* b, float* a) {
  if (u == nullptr) return;
  if (r != nullptr) *r = u->colour[0];
  if (g != nullptr) *g = u->colour[1];
  if (b != nullptr) *b = u->colour[2];
  if (a != nullptr) *a = u->colour[3];
}

void rpgUnitGetPose(const RpgUnit* u, RpgUnitPose* pose) {
  if (u == nullptr || pose == nullptr) return;
  // The pose holds the caller's view, with the adjust values taken out again, so it can be given
  // to a unit with a different body; rpgUnitSetPose works in that body's own values.
  rpgUnitGetPosition(u, &pose->position[0], &pose->position[1], &pose->position[2]);
  std::memcpy(pose->scale, u->requestedScale, sizeof pose->scale);
  std::memcpy(pose->rotation, u->rotation, sizeof pose->rotation);
  std::memcpy(pose->colour, u->colour, sizeof pose->colour);
}

void rpgUnitSetPose(RpgUnit* u, const RpgUnitPose* p) {
  if (u == nullptr || p == nullptr) return;
  const RpgUnitModelPart& b = rpuBody(u, rpuSet(u, 2));
  // Writes the fields directly so that the model is updated once, and the yaw is taken without a
  // turn limit.
  for (int32_t i = 0; i < 3; ++i) {
    u->requestedScale[i] = p->scale[i];
    u->scale[i] = p->scale[i] * b.adjustScale;
    u->rotation[i] = p->rotation[i];
  }
  u->position[0] = p->position[0] - b.adjustX;
  u->position[1] = p->position[1] - b.adjustY;
  u->position[2] = p->position[2] - b.adjustZ;
  std::memcpy(u->colour, p->colour, sizeof u->colour);
  rpuApply(u);
}

void rpgUnitApplyTransform(RpgUnit* u) { rpuApply(u); }

void rpgUnitShow(RpgUnit* u) {
  // Model-only units are left out here and in rpgUnitHide, so neither call changes their
  // visibility.
  if (u != nullptr && u->kind != kRpgUnitModelOnly) rpgServices().setVisible(rpgUnitGetModel(u, 2), true);
}
void rpgUnitHide(RpgUnit* u) {
  if (u != nullptr && u->kind != kRpgUnitModelOnly) rpgServices().setVisible(rpgUnitGetModel(u, 2), false);
}
void rpgUnitSetShadow(RpgUnit* u, bool on) { rpgServices().setShadow(rpgUnitGetModel(u, 2), on); }

void rpgUnitSetWeaponsVisible(RpgUnit* u, bool on) {
  IsmObject* m = rpgUnitGetModel(u, 2);
  rpgServices().setAttachFlags(m, "R_weapon", kIsmAttachHidden, !on);
  rpgServices().setAttachFlags(m, "L_weapon", kIsmAttachHidden, !on);
}

void rpgUnitSetNodeOverride(RpgUnit* u, const Matrix44* matrix) {
  rpgServices().setExtraMatrix(rpgUnitGetModel(u, 2), matrix);
}

void rpgUnitSetNoLod(RpgUnit* u, bool on) {
  if (u == nullptr) return;
  u->noLod = on ? 1 : 0;
  // The parts of both sets get the switch, so changing between two loaded sets does not lose it.
  for (RpgUnitModelPart& p : u->parts) rpgServices().setNoLod(p.model, on);
}

void rpgUnitUpdateNoLod(RpgUnit* u) {
  const stChara* r = u != nullptr ? rpgUnitGetRecord(u) : nullptr;
  if (r == nullptr || !rpgUnitIsParty(u) || u->noLodLock != 0) return;
  const bool on = dbCharaHasStatus(r, kRpgUnitStatusNoLod);
  if ((u->noLod != 0) != on) rpgUnitSetNoLod(u, on);
}

bool rpgUnitGetNodeMatrix(const RpgUnit* u, const char* name, float out[16], int32_t set) {
  IsmObject* m = rpgUnitGetModel(u, set);
  // Without a body or a name the matrix is not touched, so test the result before using it.
  return m != nullptr && name != nullptr && rpgServices().nodeWorld(m, name, out);
}
bool rpgUnitGetLeftWeaponMatrix(const RpgUnit* u, float out[16]) { return rpgUnitGetNodeMatrix(u, "L_weapon", out, 2); }
bool rpgUnitGetRightWeaponMatrix(const RpgUnit* u, float out[16]) { return rpgUnitGetNodeMatrix(u, "R_weapon", out, 2); }
bool rpgUnitGetAttackPointMatrix(const RpgUnit* u, float out[16]) {
  return rpgUnitGetNodeMatrix(u, "AttackPointT01", out, 2);
}

float rpgUnitGetRadius(RpgUnit* u) {
  if (u == nullptr) return 0.0f;
  // Party members have one fixed radius, whatever body or scale they have.
  if (u->kind == kRpgUnitParty) return 0.6f;
  if (rpgUnitGetRecord(u) == nullptr) return 0.0f;
  const RpgUnitModelPart& b = rpuBody(u, rpuSet(u, 2));
  const float ex = b.boundsMax[0] - b.boundsMin[0];
  const float ez = b.boundsMax[2] - b.boundsMin[2];
  // Half the wider of the two ground extents: 2 wide and 4 deep gives 2, times adjustScale. The
  // bounds are filled by rpgUnitAttachEquipment, so this is 0 before, and a scale asked for by a
  // caller is not counted.
  return std::max(ex, ez) * 0.5f * b.adjustScale;
}

float rpgUnitGetHeight(RpgUnit* u) {
  if (u == nullptr || rpgUnitGetRecord(u) == nullptr) return 0.0f;
  const RpgUnitModelPart& b = rpuBody(u, rpuSet(u, 2));
  return (b.boundsMax[1] - b.boundsMin[1]) * b.adjustScale;
}

void rpgUnitGetMoveSpeeds(RpgUnit* u, float* walk, float* run) {
  const stChara* r = rpgUnitGetRecord(u);
  if (walk != nullptr) *walk = r != nullptr ? dbCharaGetFieldMove1(r) : 0.0f;
  if (run != nullptr) *run = r != nullptr ? dbCharaGetFieldMove2(r) : 0.0f;
}

// ---- Field enemy and state ----

bool rpgUnitGetEncounterData(const RpgUnit* u, float* x, float* y, float* z, float* radius) {
  // The four outputs stay as they were when the unit is not an enemy.
  if (u == nullptr || u->kind != kRpgUnitEnemy) return false;
  if (x != nullptr) *x = u->homeX;
  if (y != nullptr) *y = u->homeY;
  if (z != nullptr) *z = u->homeZ;
  if (radius != nullptr) *radius = u->homeRadius;
  return true;
}

namespace {
// Field data is given out for enemies only; any other unit gives null.
const BattleParam* rpuField(const RpgUnit* u) {
  return u != nullptr && u->kind == kRpgUnitEnemy ? u->fieldData : nullptr;
}
const stDungeon* rpuDungeon() { return rpgCoreGetDungeonRecord(); }
}  // namespace

bool rpgUnitIsFieldEnemyReady(const RpgUnit* u) { return rpuField(u) != nullptr && bpGetSightRange(rpuField(u)) >= 1.0f; }
bool rpgUnitHasFieldEnemyData(const RpgUnit* u) { return rpuField(u) != nullptr && bpGetRespawnTime(rpuField(u)) != 0; }
int32_t rpgUnitGetRespawnTime(const RpgUnit* u) { return bpGetRespawnTime(rpuField(u)); }
float rpgUnitGetFieldEnemyA(const RpgUnit* u) { return bpGetSightRange(rpuField(u)); }
float rpgUnitGetFieldEnemyB(const RpgUnit* u) { return bpGetSightAngle(rpuField(u)); }
int32_t rpgUnitGetFieldEnemyIdle(const RpgUnit* u, int32_t i) { return bpGetIdleTime(rpuField(u), i); }
int32_t rpgUnitGetFieldEnemyWalk(const RpgUnit* u, int32_t i) { return bpGetWalkTime(rpuField(u), i); }
float rpgUnitGetFieldEnemyTurn(const RpgUnit* u, int32_t i) { return bpGetTurnAngle(rpuField(u), i); }
int32_t rpgUnitGetFieldEnemyPause(const RpgUnit* u, int32_t i) { return bpGetPauseTime(rpuField(u), i); }
int32_t rpgUnitGetFieldEnemyChase(const RpgUnit* u, int32_t i) { return bpGetChaseTime(rpuField(u), i); }
float rpgUnitGetFieldEnemyChaseTurn(const RpgUnit* u) { return bpGetChaseTurn(rpuField(u)); }

bool rpgUnitGetFieldEnemyGroup(const RpgUnit* u) {
  // fieldIndex counts from 1 and the dungeon's flags from 0, so enemy 1 uses flag 0. An index of 0
  // or one past the limit answers false without reaching the dungeon record.
  if (u == nullptr || u->kind != kRpgUnitEnemy || u->fieldIndex < 1 || u->fieldIndex > kRpgFieldEnemyMax) return false;
  return dbTestEnemyGroup(rpuDungeon(), u->fieldIndex - 1);
}

bool rpgUnitTestFieldEnemyGroup(const RpgUnit* u, bool set) {
  if (u == nullptr || u->kind != kRpgUnitEnemy || u->fieldIndex < 1 || u->fieldIndex > kRpgFieldEnemyMax) return false;
  // Passes the new value on to dbSetEnemyGroup, with the same shift by one as the query above.
  return dbSetEnemyGroup(rpuDungeon(), u->fieldIndex - 1, set);
}

bool rpgUnitIsParty(const RpgUnit* u) { return u != nullptr && u->kind == kRpgUnitParty; }
bool rpgUnitIsEnemy(const RpgUnit* u) { return u != nullptr && u->kind == kRpgUnitEnemy; }
bool rpgUnitIsLeader(RpgUnit* u) {
  if (u == nullptr) return false;
  if (u->kind == kRpgUnitParty) return u->charId == dbGetLeader();
  // For an enemy this means a non-zero fieldIndex, not a comparison with the party's leader.
  return u->kind == kRpgUnitEnemy && u->fieldIndex != 0;
}
bool rpgUnitIsDead(RpgUnit* u) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && dbCharaIsDead(r);
}
bool rpgUnitHasState4(RpgUnit* u) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && dbCharaHasStatus(r, 4);
}
bool rpgUnitIsBoss(RpgUnit* u) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && dbCharaIsBoss(r);
}
// The three states are enemy options 0, 1 and 2, each one below the number in the function's name.
bool rpgUnitGetRecordState1(RpgUnit* u) { return rpgUnitGetRecord(u) != nullptr && dbCharaGetEnemyOption(rpgUnitGetRecord(u), 0); }
bool rpgUnitGetRecordState2(RpgUnit* u) { return rpgUnitGetRecord(u) != nullptr && dbCharaGetEnemyOption(rpgUnitGetRecord(u), 1); }
bool rpgUnitGetRecordState3(RpgUnit* u) { return rpgUnitGetRecord(u) != nullptr && dbCharaGetEnemyOption(rpgUnitGetRecord(u), 2); }
void rpgUnitMarkPartyEvent(const RpgUnit* u) {
  if (rpgUnitIsParty(u)) dbAddStat(DbStat::PartyMarkCountA, 1);
}
void rpgUnitMarkPartyEventB(const RpgUnit* u) {
  if (rpgUnitIsParty(u)) dbAddStat(DbStat::PartyMarkCountB, 1);
}

bool rpgUnitStartEncounter(RpgUnit* u, int32_t flags, bool eventBattle) {
  if (u == nullptr || u->kind != kRpgUnitEnemy || u->fieldData == nullptr) return false;
  // Comes after the checks but before the battle is started, so it does not depend on whether the
  // start succeeds.
  dbUnlockTrophy(15);
  return rpgCoreStartBattle(0, u->fieldIndex, u->fieldData, flags, eventBattle);
}

// These three ignore the unit, so even null gives true.
bool rpgUnitAlwaysTrue(const RpgUnit*) { return true; }
bool rpgUnitAlwaysTrueB(const RpgUnit*) { return true; }
bool rpgUnitAlwaysTrueC(const RpgUnit*) { return true; }
