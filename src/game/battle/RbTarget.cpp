// Targeting: which units a skill may aim at and which its area covers, the target lists, the aim,
// the arena edge, the turn's prepared skill slots and the commit of an action.

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbRecords.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbTurn.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/util/Random.h"

namespace {

constexpr float kRbtPi = 3.14159265f;
// Has to agree with the 15 by 15 skill grids and with the 7.5 and 6.5 offsets in rbGridCellBounds
// and rbTargetInArea, which centre cell 7 on the aim point.
constexpr int32_t kRbtGrid = 15;
constexpr int32_t kRbtRingMax = 29;
constexpr int32_t kRbtKindRevival = 5;

// Each hook is tested for null on its own, so a module may fill in only some of them; prepare,
// start, run and release then fall back to the defaults below or are skipped.
RbSkillEffectApi g_rbtEffect;

bool rbtPlaysNow(const stSkill* skill) { return skill != nullptr && !dbSkillIsEmpty(skill); }

// Without a skill-effect module an action is one final pass of the calculation.
bool rbtDefaultPrepare(RbSkillSlot* slot) {
  return slot->user != nullptr && rbtPlaysNow(slot->skill);
}
void rbtDefaultStart(RbSkillSlot*) {}
// Pays the cost and resolves every target within a single call, then reports the end, so
// rbTurnEffectRun does not enter it a second time. A slot without a user also reports the end,
// which keeps the turn from waiting on it.
bool rbtDefaultRun(RbSkillSlot* slot, RpgUnit* shooter, const RbTargetList*, const RbTargetList* targets) {
  RpgUnit* user = slot->user != nullptr ? slot->user->actor.unit : nullptr;
  if (user == nullptr) return true;
  rpgUnitPaySkill(user, slot->skill, nullptr);
  rbCalcBeginAction(user, slot->skill);
  for (int32_t i = 0; i < targets->count; ++i) rbCalcAddTarget(targets->units[i]);
  rbCalcEndAction();
  QV_LOG_INFO("battle: %s uses %s on %d targets", dbCharaGetName(rpgUnitGetRecord(user)), dbSkillGetName(slot->skill),
              targets->count);
  (void)shooter;
  return true;
}
void rbtDefaultRelease(RbSkillSlot*) {}

RbTurnWork* rbtTurn() { return rbTurnGetWork(); }

float rbtLen(float x, float z) { return std::sqrt(x * x + z * z); }

// Kind 5 accepts only units that are down, while the other usable kinds accept only units that are
// not. The kinds refused outright are the ones rbSkillAimsAtNobody tests, so the two lists have to
// change together. A unit without an actor is judged by its record instead.
bool rbtLifeOk(const stSkill* skill, RpgUnit* unit) {
  const int32_t kind = dbSkillGetAttackKind(skill);
  RbCharaWork* a = rbCharaFindByUnit(unit);
  const bool down = a != nullptr ? rbCharaIsDown(a) : dbCharaIsDead(rpgUnitGetRecord(unit));
  if (kind == kRbtKindRevival) return down;
  if (kind == 7 || kind == 8 || kind >= 11) return false;
  return !down;
}

bool rbtRingCellNearest(const uint8_t grid[15][15], int32_t u, int32_t v, int32_t k, float size, float lx, float lz,
                        int32_t* bu, int32_t* bv) {
  bool found = false;
  float best = 0.0f;
  // Ring k: the cells at Chebyshev distance k, walked without a fixed buffer.
  for (int32_t dv = -k; dv <= k; ++dv) {
    for (int32_t du = -k; du <= k; ++du) {
      // Only the rim of the square belongs to ring k: with k = 2 the offset (1, 1) is skipped and
      // (2, 1) is kept.
      if (std::abs(du) != k && std::abs(dv) != k) continue;
      const int32_t cu = u + du, cv = v + dv;
      // The range test has to come before the grid read, since rings near the border reach outside
      // the array.
      if (cu < 0 || cv < 0 || cu >= kRbtGrid || cv >= kRbtGrid || grid[cv][cu] == 0) continue;
      float x0 = 0.0f, x1 = 0.0f, z0 = 0.0f, z1 = 0.0f;
      // Here size is the full cell width, while rbGridCellBounds takes half of it.
      rbGridCellBounds(cu, size * 0.5f, &x0, &x1);
      rbGridCellBounds(cv, size * 0.5f, &z0, &z1);
      const float d = rbtLen((x0 + x1) * 0.5f - lx, (z0 + z1) * 0.5f - lz);
      // The strict comparison keeps the first cell found when two centres are equally far away.
      if (!found || d < best) {
        found = true;
        best = d;
        *bu = cu;
        *bv = cv;
      }
    }
  }
  return found;
}

}  // namespace

void rbSkillEffectSetApi(const RbSkillEffectApi& api) { g_rbtEffect = api; }

// ---- Positions ----

void rbUnitGroundPos(RpgUnit* unit, float* x, float* z) {
  float px = 0.0f, py = 0.0f, pz = 0.0f;
  // A unit without an actor is placed at the origin, and rbUnitRadius gives it radius 0.
  if (RbCharaWork* a = rbCharaFindByUnit(unit)) rpgActorGetPos(&a->actor, &px, &py, &pz);
  *x = px;
  *z = pz;
}

float rbUnitRadius(RpgUnit* unit) {
  RbCharaWork* a = rbCharaFindByUnit(unit);
  return a != nullptr ? a->actor.radius : 0.0f;
}

// s is half a cell's width, and cell 7 straddles zero: with s = 0.5 it runs from -0.5 to 0.5, and
// the whole grid from -7.5 to 7.5.
void rbGridCellBounds(int32_t i, float s, float* lo, float* hi) {
  *lo = (static_cast<float>(i) - 7.5f) * 2.0f * s;
  *hi = (static_cast<float>(i) - 6.5f) * 2.0f * s;
}

// Writes the vector from the point to the nearest spot on the segment, not the spot itself, so its
// length is the distance. The result is 0 between the ends, 1 when clamped to a and 2 when clamped
// to b. A segment of zero length uses a and returns 0.
int32_t rbSegmentNearest(float px, float pz, float ax, float az, float bx, float bz, float* vx, float* vz) {
  const float ex = bx - ax, ez = bz - az;
  const float len2 = ex * ex + ez * ez;
  float t = len2 > 0.0f ? ((px - ax) * ex + (pz - az) * ez) / len2 : 0.0f;
  int32_t where = 0;
  if (t < 0.0f) {
    t = 0.0f;
    where = 1;
  } else if (t > 1.0f) {
    t = 1.0f;
    where = 2;
  }
  *vx = ax + ex * t - px;
  *vz = az + ez * t - pz;
  return where;
}

// ---- Tests ----

bool rbTargetSideOk(const stSkill* skill, RpgUnit* unit) {
  RpgUnit* actor = rbTurnGetActorUnit();
  if (actor == nullptr || unit == nullptr || skill == nullptr) return false;
  const int32_t side = dbSkillGetTargetType(skill);
  bool sideOk = false;
  // Sides are relative to the acting unit: on an enemy's turn, type 1 selects enemies and type 2
  // the party. Any type outside 1 to 3 leaves sideOk false.
  if (side == 1) sideOk = rpgUnitIsParty(unit) == rpgUnitIsParty(actor);
  else if (side == 2) sideOk = rpgUnitIsParty(unit) != rpgUnitIsParty(actor);
  else if (side == 3) sideOk = true;
  return sideOk && rbtLifeOk(skill, unit);
}

bool rbSkillAimsAtNobody(const stSkill* skill) {
  if (skill == nullptr) return false;
  const int32_t side = dbSkillGetTargetType(skill);
  const int32_t kind = dbSkillGetAttackKind(skill);
  return side < 1 || side > 3 || kind == 7 || kind == 8 || kind >= 11;
}

// Measures to the rim of the unit's body: at distance 5 with radius 0.6 the gap is 4.4, which a
// reach of 4.5 covers.
bool rbTargetInReach(const stSkill* skill, RpgUnit* unit, float x, float z, float reach) {
  if (!rbTargetSideOk(skill, unit)) return false;
  float ux = 0.0f, uz = 0.0f;
  rbUnitGroundPos(unit, &ux, &uz);
  return rbtLen(ux - x, uz - z) - rbUnitRadius(unit) <= reach;
}

// Turns the unit's position into the grid's own frame and looks up its cell. If that gives no hit,
// the body still counts when its circle touches the border of a set cell found by the ring search.
// size is half a cell's width.
bool rbTargetInArea(const stSkill* skill, RpgUnit* unit, const uint8_t grid[15][15], float x, float z, float size,
                    float angle) {
  if (!rbTargetSideOk(skill, unit) || grid == nullptr) return false;
  const float cell = size * 2.0f;
  float ux = 0.0f, uz = 0.0f;
  rbUnitGroundPos(unit, &ux, &uz);
  const float dx = ux - x, dz = uz - z;
  const float r = rbtLen(dx, dz);
  float lx = 0.0f, lz = 0.0f;
  // A unit exactly on the aim point has no direction; it skips the division by r and stays at (0,
  // 0), the centre cell.
  if (r > 0.0f) {
    const float s = std::sin(angle), c = std::cos(angle);
    float q = (dx * s + dz * c) / r;
    // Rounding could push the cosine past 1, where acos gives NaN.
    q = q < -0.999f ? -0.999f : (q > 0.999f ? 0.999f : q);
    float t = std::acos(q);
    // acos covers only half a turn; the sign of the sideways component picks the other half.
    if (!((dx * c - dz * s) > 0.0f)) t = 2.0f * kRbtPi - t;
    // Forward maps to negative lz, so lower rows lie ahead of the aim. With angle 0, size 0.5 and
    // a unit 3 ahead, lz is about -3 and the unit falls in row 4, column 7.
    lx = -std::sin(t) * r;
    lz = -std::cos(t) * r;
  }
  // Gives -1 below the grid and 15 above it. Cells include their lower bound but not their upper
  // one, so a value on a shared border belongs to one cell only.
  auto index = [&](float v) {
    if (v < (0.0f - 7.5f) * cell) return -1;
    for (int32_t i = 0; i < kRbtGrid; ++i) {
      if ((static_cast<float>(i) - 7.5f) * cell <= v && v < (static_cast<float>(i) - 6.5f) * cell) return i;
    }
    return kRbtGrid;
  };
  const int32_t u0 = index(lx), v0 = index(lz);
  const bool inside = u0 >= 0 && u0 < kRbtGrid && v0 >= 0 && v0 < kRbtGrid;
  // Clamping gives the ring search a starting cell on the grid even for a unit standing outside
  // it.
  const int32_t u = u0 < 0 ? 0 : (u0 >= kRbtGrid ? kRbtGrid - 1 : u0);
  const int32_t v = v0 < 0 ? 0 : (v0 >= kRbtGrid ? kRbtGrid - 1 : v0);
  if (inside && grid[v][u] != 0) return true;
  int32_t bu = -1, bv = -1;
  bool any = false;
  for (int32_t k = 1; !any && k <= kRbtRingMax; ++k) any = rbtRingCellNearest(grid, u, v, k, cell, lx, lz, &bu, &bv);
  if (!any) return false;
  float x0 = 0.0f, x1 = 0.0f, z0 = 0.0f, z1 = 0.0f;
  rbGridCellBounds(bu, size, &x0, &x1);
  rbGridCellBounds(bv, size, &z0, &z1);
  const float radius = rbUnitRadius(unit);
  const float edges[4][4] = {{x0, z0, x1, z0}, {x1, z0, x1, z1}, {x1, z1, x0, z1}, {x0, z1, x0, z0}};
  // Touching counts: a side whose nearest point is exactly one radius away is a hit.
  for (const auto& e : edges) {
    float vx = 0.0f, vz = 0.0f;
    rbSegmentNearest(lx, lz, e[0], e[1], e[2], e[3], &vx, &vz);
    if (rbtLen(vx, vz) <= radius) return true;
  }
  return false;
}

bool rbTargetInSkillArea(const stSkill* skill, float x, float z, float reach, float angle, RpgUnit* unit) {
  DbSkillArea area;
  dbCharaGetSkillArea(rbTurnGetActorChara(), skill, &area);
  // A circle widens the reach by its own radius. A grid ignores reach and scales with the actor,
  // one cell being as wide as the actor's body. With no area shape, distance is not tested and
  // side and life alone decide.
  switch (area.kind) {
    case DbSkillAreaKind::Circle: return rbTargetInReach(skill, unit, x, z, reach + area.radius);
    case DbSkillAreaKind::Grid: {
      RbCharaWork* a = rbTurnGetActor();
      return rbTargetInArea(skill, unit, area.grid, x, z, a != nullptr ? a->actor.radius : 0.0f, angle);
    }
    case DbSkillAreaKind::None: return rbTargetSideOk(skill, unit);
  }
  return false;
}

bool rbTargetListAdd(RbTargetList* list, RpgUnit* unit) {
  if (list == nullptr || unit == nullptr) return false;
  // A unit already listed counts as success and is not stored twice; false means a null argument
  // or a full list.
  if (rbTargetListHas(list, unit)) return true;
  if (list->count >= kRbTargetMax) return false;
  list->units[list->count++] = unit;
  return true;
}

bool rbTargetListHas(const RbTargetList* list, const RpgUnit* unit) {
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->units[i] == unit) return true;
  }
  return false;
}

void rbTargetListClear(RbTargetList* list) {
  if (list != nullptr) std::memset(list, 0, sizeof *list);
}

int32_t rbGatherInCircle(const stSkill* skill, float x, float z, float reach, RbTargetList* list) {
  // This gather starts from an empty list, whereas rbGatherInArea adds to what the list already
  // holds.
  rbTargetListClear(list);
  RbCharaWork* actor = rbTurnGetActor();
  if (actor == nullptr) return 0;
  const bool selfOk = rbTargetSideOk(skill, actor->actor.unit);
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    // The actor is judged by selfOk alone; status 19 excludes only the others.
    if (a == actor ? !selfOk : rbCharaHasStatus(a, 19)) continue;
    if (rbTargetInReach(skill, a->actor.unit, x, z, reach)) rbTargetListAdd(list, a->actor.unit);
  }
  return list->count;
}

int32_t rbGatherInArea(const stSkill* skill, float x, float z, float reach, float angle, RbTargetList* list) {
  RbCharaWork* actor = rbTurnGetActor();
  if (actor == nullptr || list == nullptr) return 0;
  const bool selfOk = rbTargetSideOk(skill, actor->actor.unit);
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (a == actor && !selfOk) continue;
    // Units gathered by an earlier call stay in the list, and the returned count includes them.
    if (rbTargetInSkillArea(skill, x, z, reach, angle, a->actor.unit)) rbTargetListAdd(list, a->actor.unit);
  }
  return list->count;
}

float rbAimAngle() {
  RbCharaWork* a = rbTurnGetActor();
  RbTurnWork* t = rbtTurn();
  if (a == nullptr) return 0.0f;
  // With no separate shooter the actor's own facing is the aim; otherwise the aim is the direction
  // from the actor to the shooter.
  if (t == nullptr || t->shooter == nullptr || t->shooter == a->actor.unit) return a->actor.rotation[1];
  float ax = 0.0f, az = 0.0f, sx = 0.0f, sz = 0.0f;
  rbUnitGroundPos(a->actor.unit, &ax, &az);
  rbUnitGroundPos(t->shooter, &sx, &sz);
  return std::atan2(sx - ax, sz - az);
}

bool rbTurnTowardAim(bool instant) {
  RbCharaWork* a = rbTurnGetActor();
  if (a == nullptr) return false;
  float want = rbAimAngle();
  // atan2 yields -pi to pi, so negative angles are moved up into the 0 to 2 pi range before use.
  if (want < 0.0f) want += 2.0f * kRbtPi;
  rpgActorSetRot(&a->actor, a->actor.rotation[0], want, a->actor.rotation[2], !instant);
  float diff = std::fabs(a->actor.rotation[1] - want);
  // Takes the shorter way round the circle: a facing of 0.005 against a wanted 6.28 differs by
  // 6.275, which becomes about 0.008 and counts as aligned.
  if (diff > kRbtPi) diff = 2.0f * kRbtPi - diff;
  return diff <= 0.01f;
}

bool rbPointAtArenaEdge(float x, float z, float radius) {
  float mx = 0.0f, my = 0.0f, mz = 0.0f, mr = 0.0f;
  if (!rpgCoreGetBattleMarker(&mx, &my, &mz, &mr)) return false;
  // With a marker radius of 10, a body of radius 0.5 is at the edge once it stands 9.25 or more
  // from the origin.
  return rbtLen(x, z) + radius + 0.25f >= mr;
}

bool rbActorAtArenaEdge() {
  RbCharaWork* a = rbTurnGetActor();
  if (a == nullptr) return false;
  // This exemption is tested before the scenario check, so it also holds for party members in a
  // scenario battle.
  if (rbCharaIsParty(a) && rpgCoreGetBattleFlag1()) return false;
  if (rpgCoreIsScenarioBattle()) return true;
  float x = 0.0f, z = 0.0f;
  rbUnitGroundPos(a->actor.unit, &x, &z);
  return rbPointAtArenaEdge(x, z, a->actor.radius);
}

bool rbTargetsHaveBoss() {
  RbTurnWork* t = rbtTurn();
  if (t == nullptr) return false;
  for (int32_t i = 0; i < t->targets.count; ++i) {
    if (rbCharaIsBoss(rbCharaFindByUnit(t->targets.units[i]))) return true;
  }
  return false;
}

// ---- Slots ----

bool rbTurnSlotReady(int32_t slot) {
  RbTurnWork* t = rbtTurn();
  // States past ready pass as well, so a slot whose effect has started still counts.
  return t != nullptr && slot >= 0 && slot < 4 && t->skillSlots[slot].state >= kRbSlotReady &&
         t->skillSlots[slot].skill != nullptr;
}

bool rbTurnPrepareSlot(RbTurnWork* turn, int32_t slot, const stSkill* skill) {
  if (turn == nullptr || slot < 0 || slot >= 4) return false;
  RbSkillSlot& s = turn->skillSlots[slot];
  // The old effect is released before its slot is zeroed, because the hook still needs the slot's
  // contents. Clearing is how slots are emptied throughout, so kRbSlotEmpty has to stay 0.
  if (s.state != kRbSlotEmpty) {
    if (g_rbtEffect.release != nullptr) g_rbtEffect.release(&s);
    std::memset(&s, 0, sizeof s);
  }
  s.skill = skill;
  s.user = rbTurnGetActor();
  const bool ok = g_rbtEffect.prepare != nullptr ? g_rbtEffect.prepare(&s) : rbtDefaultPrepare(&s);
  if (!ok) {
    // A refused skill leaves the slot empty, so rbTurnSlotReady fails for it and a later call may
    // try again.
    std::memset(&s, 0, sizeof s);
    return false;
  }
  s.state = kRbSlotReady;
  return true;
}

void rbTurnPrepareComboSlot(RbTurnWork* turn, int32_t n) {
  if (turn == nullptr || !turn->isParty) return;
  stChara* c = rbTurnGetActorChara();
  if (c == nullptr || !dbCharaIsPlayer(c)) return;
  // Combos cycle through slots 0 to 2: with comboCount 4, rbTurnPrepareNextCombos fills slot 1
  // and, for the blow after it, slot 2. Slot 3 is never used for a combo.
  const int32_t slot = n % 3;
  // A slot still in use is left alone, since preparing it again would release its effect.
  if (turn->skillSlots[slot].state != kRbSlotEmpty) return;
  const stSkill* skill = rbCharaComboSkill(c, slot);
  // A damaged skill table can leave a member without any attack; the command then offers only
  // moving, the lists and the end of the turn, which must not look like a frozen battle.
  if (n == turn->comboCount && (skill == nullptr || rbSkillAimsAtNobody(skill)))
    QV_LOG_WARN("battle: %s has no combo attack (%s); moving, the lists and the end of the turn stay open",
                dbCharaGetName(c), skill == nullptr ? "no skill in its slot or weapon" : "its skill aims at no one");
  rbTurnPrepareSlot(turn, slot, skill);
}

void rbTurnPrepareNextCombos(RbTurnWork* turn) {
  if (turn == nullptr) return;
  rbTurnPrepareComboSlot(turn, turn->comboCount);
  rbTurnPrepareComboSlot(turn, turn->comboCount + 1);
}

void rbTurnReleaseSlots(RbTurnWork* turn) {
  if (turn == nullptr) return;
  // Covers all the slots, including one that t->effect may point to, so that pointer must not be
  // used afterwards.
  for (RbSkillSlot& s : turn->skillSlots) {
    if (s.state != kRbSlotEmpty && g_rbtEffect.release != nullptr) g_rbtEffect.release(&s);
    std::memset(&s, 0, sizeof s);
  }
}

// The running action's effect: start, one frame, release (used by the turn).
void rbTurnEffectStart(RbSkillSlot* s) {
  if (s == nullptr) return;
  if (g_rbtEffect.start != nullptr) g_rbtEffect.start(s);
  else rbtDefaultStart(s);
  // Set only after the hook returns, so the hook still sees the slot's earlier state.
  s->state = kRbSlotStarted;
}

bool rbTurnEffectRun(RbSkillSlot* s, RpgUnit* shooter, const RbTargetList* area, const RbTargetList* targets) {
  // A missing slot counts as ended, so a caller waiting for the end is not held up; a finished
  // effect is not run again either.
  if (s == nullptr) return true;
  if (s->state == kRbSlotEnded) return true;
  const bool ended = g_rbtEffect.run != nullptr ? g_rbtEffect.run(s, shooter, area, targets)
                                                : rbtDefaultRun(s, shooter, area, targets);
  if (ended) s->state = kRbSlotEnded;
  return ended;
}

stChara* rbTurnEffectCharacter(const RbSkillSlot* s) {
  return s != nullptr && g_rbtEffect.character != nullptr ? g_rbtEffect.character(s) : nullptr;
}

void rbTurnEffectRelease(RbSkillSlot* s) {
  if (s == nullptr) return;
  if (s->state != kRbSlotEmpty) {
    if (g_rbtEffect.release != nullptr) g_rbtEffect.release(s);
    else rbtDefaultRelease(s);
  }
  std::memset(s, 0, sizeof *s);
}

bool rbTurnCommit(int32_t slot, int32_t kind) {
  RbTurnWork* t = rbtTurn();
  // t->targets must be settled before this call, which reads the list but does not fill it. A slot
  // that is not ready changes nothing, and no item is spent.
  if (t == nullptr || !rbTurnSlotReady(slot)) return false;
  if (t->item != nullptr) {
    const stChara* c = rbTurnGetActorChara();
    // With ability 108 the item survives on rolls 0 to 19 of 0 to 99, a 20 percent chance.
    const bool kept = dbCharaGetAbility(c, 108) != 0 && randGet() % 100u <= 19u;
    if (!kept) dbAddItem(dbItemGetId(t->item), -1, false);
    // Clearing the item keeps a later commit in the same turn from spending it again.
    t->item = nullptr;
  }
  // The committed effect moves out of its slot into the turn's action.
  RbSkillSlot& s = t->skillSlots[slot];
  rbTurnEffectStart(&s);
  t->previewSlot = slot;
  // The action holds a pointer into skillSlots, not a copy, so this slot must not be prepared anew
  // or released while the action runs.
  t->effect = &s;
  t->flags &= ~kRbTurnCameraStarted;
  t->phase = kRbPhasePrepare;
  t->commandKind = kind;
  rbCursorShow(false);
  // Advanced only once the slot has been picked; going from 2 to 3 makes rbTurnComboSlot return 0
  // again.
  if (kind == kRbCmdCombo) ++t->comboCount;
  // Only targets a shown result does not miss are hit by this action (the knock-back reads it).
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) rbCharaClearHitFlag(a);
  // Resetting the count is enough, because the list functions do not read entries past it.
  t->area.count = 0;
  // A partner the effect plays with comes in for the action when the battle has no actor of it.
  if (stChara* named = rbTurnEffectCharacter(&s)) rbCharaMgrRequestCharacter(named);
  if (RbCharaWork* a = rbTurnGetActor()) {
    // The actor goes in first; partners that are found again later are dropped as duplicates by
    // rbTargetListAdd.
    rbTargetListAdd(&t->area, a->actor.unit);
    RpgUnit* partners[22];
    const int32_t n = rpgCoreFindSkillTargets(a->actor.unit, s.skill, partners, 22);
    for (int32_t i = 0; i < n; ++i) rbTargetListAdd(&t->area, partners[i]);
    // A couple's skill brings the actor's couple partner into the action with it, loaded for the
    // action when it is not in the battle.
    if (dbSkillIsType10(s.skill)) {
      const int32_t partnerId = dbCharaGetPartnerId(rbCharaGetRecord(a));
      stChara* partner = partnerId != 0 ? dbSearchPartyMember(partnerId) : nullptr;
      if (RbCharaWork* pa = rbCharaMgrRequestCharacter(partner)) rbTargetListAdd(&t->area, pa->actor.unit);
    }
    // A combo blow or an item is watched from the actor it starts from.
    if (kind == kRbCmdCombo || kind == kRbCmdItem) rbCameraFollow(a, true, false);
  }
  // The actors the action involves stand out from the others until the turn ends.
  int32_t involved = 0, present = 0;
  // Runs after the area list is complete and the extra characters have been requested, so that
  // partners are marked as well.
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n, ++present) {
    const bool in = rbTargetListHas(&t->area, a->actor.unit) || rbTargetListHas(&t->targets, a->actor.unit);
    rbCharaShowInvolved(a, in);
    involved += in ? 1 : 0;
  }
  QV_LOG_INFO("battle: %d of %d actors take part in the action", involved, present);
  return true;
}

bool rbTurnSkipBusy() {
  RbTurnWork* t = rbtTurn();
  // A negative effectSlot means none is pending; slot 0 already counts as busy.
  return t != nullptr && (t->skipStep != 0 || t->effectSlot >= 0);
}

bool rbTurnChainAllowed() {
  RbTurnWork* t = rbtTurn();
  return t != nullptr && (t->flags & kRbTurnChainAllowed) != 0;
}
bool rbTurnChainQueued() {
  RbTurnWork* t = rbtTurn();
  return t != nullptr && (t->flags & kRbTurnChainQueued) != 0;
}
void rbTurnSetChainQueued(bool on) {
  RbTurnWork* t = rbtTurn();
  if (t == nullptr) return;
  if (on) t->flags |= kRbTurnChainQueued;
  else t->flags &= ~kRbTurnChainQueued;
}
int32_t rbTurnComboSlot() {
  RbTurnWork* t = rbtTurn();
  return t != nullptr ? t->comboCount % 3 : 0;
}

// ---- Sides and marks ----

int32_t rbFormationSlotOf(const RpgUnit* unit) {
  // Returns 4, one past the last slot, for a unit outside the party formation, so callers test for
  // less than 4.
  for (int32_t s = 0; s < 4; ++s) {
    RbCharaWork* a = rbCharaGetPartyBySlot(s);
    if (a != nullptr && a->actor.unit == unit) return s;
  }
  return 4;
}

int32_t rbSideIndexOf(bool party, const RpgUnit* unit) {
  // The two sides report a missing unit differently: 4 for the party, -1 for the enemies.
  if (party) return rbFormationSlotOf(unit);
  for (int32_t n = 0; n < rbCharaCountEnemies(); ++n) {
    RbCharaWork* a = rbCharaGetEnemy(n);
    if (a != nullptr && a->actor.unit == unit) return n;
  }
  return -1;
}

RbCharaWork* rbSideUnitAt(bool party, int32_t index) {
  return party ? rbCharaGetPartyBySlot(index) : rbCharaGetEnemy(index);
}

int32_t rbSideSize(bool party) { return party ? 4 : 7; }

void rbMarkInRange(RpgUnit* unit, bool on) {
  const int32_t slot = rbFormationSlotOf(unit);
  // Units outside the formation have no panel and are ignored, as is the call when the interface
  // has not set the hook.
  if (slot < 4 && rbTurnGetUi().markPanel != nullptr) rbTurnGetUi().markPanel(slot, on);
}

void rbMarkGathered(RpgUnit* unit, bool on) {
  const int32_t slot = rbFormationSlotOf(unit);
  if (slot < 4 && rbTurnGetUi().markGathered != nullptr) rbTurnGetUi().markGathered(slot, on);
}

void rbMarkAllGathered(bool on) {
  if (rbTurnGetUi().markGathered == nullptr) return;
  for (int32_t slot = 0; slot < 4; ++slot) rbTurnGetUi().markGathered(slot, on);
}

void rbMarkAllInRange(bool on) {
  if (rbTurnGetUi().markPanel == nullptr) return;
  for (int32_t slot = 0; slot < 4; ++slot) rbTurnGetUi().markPanel(slot, on);
}

void rbMarkPlates(bool marked, bool nameShown) {
  // Stops at the first index without an enemy.
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetEnemy(n); ++n) rbMarkPlate(a->actor.unit, marked, nameShown);
}

void rbMarkPlate(RpgUnit* unit, bool marked, bool nameShown) {
  // The index test lets only enemies through, so a party unit passed here has no effect.
  if (rbSideIndexOf(false, unit) >= 0 && rbTurnGetUi().markPlate != nullptr)
    rbTurnGetUi().markPlate(unit, marked, nameShown);
}

// The two calls are not symmetric: true clears only the party's panels, while false also clears
// the order marks of party members. Gathered marks are touched by neither and need
// rbMarkAllGathered(false).
void rbMarkClear(bool party) {
  const RbTurnUi& ui = rbTurnGetUi();
  if (party) {
    if (ui.markPanel != nullptr)
      for (int32_t slot = 0; slot < 4; ++slot) ui.markPanel(slot, false);
    return;
  }
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    RpgUnit* u = a->actor.unit;
    if (u == nullptr) continue;
    if (ui.markPlate != nullptr && !rbCharaIsParty(a)) ui.markPlate(u, false, false);
    if (ui.markInTurn != nullptr && !rbCharaIsParty(a)) ui.markInTurn(u, false);
    if (ui.markOrder != nullptr) ui.markOrder(u, false);
  }
}

void rbMarkClearAll() {
  rbMarkClear(true);
  rbMarkClear(false);
}

void rbMarkFlash(RpgUnit* unit) {
  const int32_t slot = rbFormationSlotOf(unit);
  if (slot < 4 && rbTurnGetUi().flashPanel != nullptr) rbTurnGetUi().flashPanel(slot);
}

// ---- Command skills ----
// The combo commands are the character's first skill-slot kind, the charge its second; an empty
// combo slot falls back to the weapon's skill.

const stSkill* rbCharaComboSkill(stChara* chara, int32_t n) {
  if (chara == nullptr) return nullptr;
  DbSkillRef ref;
  // A slot can be filled and still hold an empty skill; that case goes on to the weapon as well.
  if (dbCharaGetSkillSlot(chara, n % 3, 1, &ref, true) && ref.skill != nullptr && !dbSkillIsEmpty(ref.skill))
    return ref.skill;
  const stSkill* w = dbCharaGetWeaponSkill(chara);
  // Only the weapon's skill is exchanged for a transformed character; a skill from the slot is
  // returned as it is. The variant may be null, which the last line turns into no skill.
  if (w != nullptr && dbCharaIsTransformed(chara)) w = dbSkillGetTransVariant(w);
  return w != nullptr && !dbSkillIsEmpty(w) ? w : nullptr;
}

const stSkill* rbCharaChargeSkill(stChara* chara) {
  if (chara == nullptr) return nullptr;
  DbSkillRef ref;
  // Unlike the combo there is no weapon to fall back on, so null means the character has no
  // charge.
  if (dbCharaGetSkillSlot(chara, 0, 2, &ref, true) && ref.skill != nullptr && !dbSkillIsEmpty(ref.skill))
    return ref.skill;
  return nullptr;
}
