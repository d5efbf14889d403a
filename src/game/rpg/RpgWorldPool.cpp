/*
 * Runs a fixed pool of RpgUnit blocks, which move between a free list and lists for the party,
 * field, objects, battle and extras, and carries a battle from line-up to clean-up. rpgWorldInit
 * must fill the free list first. Units are then taken for a record or model, moved by relinking
 * their node, and returned rather than freed. The arena setup makes enemies on the field list,
 * then gathers party and enemies on the battle list with their first wait counters. After the
 * battle, party units go back to the party list and the rest to the pool. The rpgCore functions at
 * the end mostly forward to this code with the current world.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "graphics/device/GrFunctions.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/CrtRandom.h"

namespace {

constexpr int32_t kRwpFormationSlots = 4;
// Upper limit for the model sets held together by the party units of partyList and battleList.
// rpgWorldApplyModelBudget works towards it but can stop above it.
constexpr int32_t kRwpModelSetBudget = 4;
// Size of the line-up arrays. The four formation slots take at most four places, so at least six
// are left for enemies.
constexpr int32_t kRwpLineUpMax = 10;

RpgWorld* rwpWorld() { return rpgCoreGetWorld(); }

// Tells whether a unit has a model set to show. rpgWorldGetUnit uses it as the last test before
// handing out a unit.
bool rwpLoaded(const RpgUnit* u) { return u != nullptr && (u->loadState & kRpgUnitHasSet) != 0; }

// Counts any slot number below 4 as in formation, so it relies on dbGetFormationSlot giving 4 or
// more for a character outside it. Ids of 0 or less are rejected first, which lets callers pass 0
// for "no character".
bool rwpInFormation(int32_t id) { return id > 0 && dbGetFormationSlot(id) < kRwpFormationSlots; }

// The kind is tested along with the id because charId alone does not mark a party unit. The first
// match in list order wins.
RpgUnit* rwpFindKind1(const NodeList* list, int32_t id) {
  for (ListNode* n = list->GetHead(); n != nullptr; n = n->next) {
    RpgUnit* u = rpgUnitOf(n);
    if (u->kind == kRpgUnitParty && u->charId == id) return u;
  }
  return nullptr;
}

// The caller owns the block. Here it is handed to a unit's recordCopy, so that later changes do
// not reach the source record. Null means the allocation failed.
stChara* rwpCopyRecord(const stChara* from, const char* tag) {
  auto* copy = static_cast<stChara*>(mlMemory::AllocInterface(sizeof(stChara), tag));
  if (copy != nullptr) std::memcpy(copy, from, sizeof(stChara));
  return copy;
}

// Passed to bpBuildFormation as the test for whether a monster id has a table record.
bool rwpMonsterExists(int32_t id) { return dbSearchCharaMonster(id) != nullptr; }

// An enemy for a battle: a field unit, its own record copy with the level scaled and full health, the
// slot's option bits, no field data. Null (the unit returned) when the copy cannot be made.
RpgUnit* rwpMakeBattleEnemy(int32_t monsterId, uint32_t optionBits, bool* copyFailed = nullptr) {
  const stChara* monster = dbSearchCharaMonster(monsterId);
  if (monster == nullptr) return nullptr;
  // The unit is created on fieldList with the shared table record. Callers move it to battleList
  // themselves.
  RpgUnit* u = rpgWorldCreateFieldUnit(const_cast<stChara*>(monster), kRpgLoadBasicMotions);
  if (u == nullptr) return nullptr;
  // The level, health and options set below would otherwise be written into the monster table and
  // show up in later uses of the same monster.
  stChara* copy = rwpCopyRecord(monster, "memBtlCharaClone");
  if (copy == nullptr) {
    QV_LOG_WARN("rpg world: no record copy for monster %d", monsterId);
    rpgWorldReturnUnit(rwpWorld(), u);
    // Set only on this path and never cleared here, so the caller must start it at false. An
    // unknown monster or an empty pool also returns null but leaves the flag alone.
    if (copyFailed != nullptr) *copyFailed = true;
    return nullptr;
  }
  u->recordCopy = copy;
  // Scaling comes before recovery, so that health is filled for the scaled level and not for the
  // table's level.
  dbCharaScaleLevel(copy, dbGetMissionCount());
  dbCharaRecover(copy, 1);
  // Bit i drives option i, and a clear bit switches the option off. With optionBits 5, options 0
  // and 2 are on and option 1 is off.
  for (int32_t i = 0; i < 3; ++i) dbCharaSetEnemyOption(copy, i, (optionBits & (1u << i)) != 0);
  // The null fieldData is what rpgWorldSetupBattleArena looks for when it picks the battle enemies
  // out of fieldList.
  u->fieldData = nullptr;
  u->fieldIndex = 0;
  return u;
}

}  // namespace

// ---- Pool and lists ----

void rpgWorldInit(RpgWorld* world, RpgUnit* units, RpgUnitMotionSlot* motionSlots) {
  if (world == nullptr || units == nullptr) return;
  world->units = units;
  // No clearing here: the blocks come zeroed from the resource heap, and writing 3.7 MB of zeros would
  // make every page of them resident at the title, long before a scene uses a unit.
  world->freeList.Init();
  world->partyList.Init();
  world->fieldList.Init();
  world->objectList.Init();
  world->battleList.Init();
  world->extraList.Init();
  for (int32_t i = 0; i < kRpgUnitPoolSize; ++i) {
    RpgUnit* u = &units[i];
    // The blocks are raw zeroed memory, so this member needs its constructor run in place.
    new (&u->bodyFx) IsmBodyFx();
    u->poolIndex = i;
    u->kindNumber = -1;
    if (motionSlots != nullptr) {
      // Each unit owns two runs of kRpgUnitMotionCount slots, one after the other. Unit 3 starts
      // at 6 * kRpgUnitMotionCount, and its second run at 7 * kRpgUnitMotionCount. The slot array
      // must therefore hold 2 * kRpgUnitPoolSize runs.
      u->motions[0] = motionSlots + static_cast<size_t>(i) * 2 * kRpgUnitMotionCount;
      u->motions[1] = u->motions[0] + kRpgUnitMotionCount;
    }
    world->freeList.PushBack(&u->node);
  }
}

// The cast is valid only while node sits at the very start of RpgUnit. Moving that member would
// break the list walks here.
RpgUnit* rpgUnitOf(ListNode* node) { return reinterpret_cast<RpgUnit*>(node); }

// Takes the head of the free list, while returned units join its tail, so a unit just given back
// is reused last. Null means bad arguments or an empty pool, and callers have to handle it.
RpgUnit* rpgWorldTakeUnit(RpgWorld* world, NodeList* list, stChara* record, int32_t loadFlags, RpgUnit* cloneSource,
                          int32_t priority) {
  if (world == nullptr || list == nullptr) return nullptr;
  ListNode* head = world->freeList.GetHead();
  if (head == nullptr) {
    QV_LOG_WARN("rpg world: no free unit left");
    return nullptr;
  }
  world->freeList.Remove(head);
  RpgUnit* u = rpgUnitOf(head);
  // The old character id is wiped before the init, so a reused block does not carry it over.
  u->charId = 0;
  rpgUnitInit(u, record, loadFlags, cloneSource, priority);
  list->PushBack(&u->node);
  return u;
}

// Unlinks the unit from whichever list owns it, releases its contents and puts the block back in
// the pool. The block itself stays allocated, so an old pointer still points at memory that may
// soon serve another unit.
bool rpgWorldReturnUnit(RpgWorld* world, RpgUnit* unit) {
  if (world == nullptr || unit == nullptr) return false;
  if (unit->node.owner != nullptr) unit->node.owner->Remove(&unit->node);
  rpgUnitRelease(unit);
  // The link test keeps the node from being pushed while it is already in a list, which would
  // corrupt both chains.
  if (!unit->node.IsLinked()) world->freeList.PushBack(&unit->node);
  return true;
}

void rpgWorldReturnList(RpgWorld* world, NodeList* list) {
  if (world == nullptr || list == nullptr) return;
  ListNode* n = list->GetHead();
  while (n != nullptr) {
    // Returning the unit relinks its node into freeList, so the successor has to be read first.
    // Otherwise the walk would carry on through the free units.
    ListNode* next = n->next;
    rpgWorldReturnUnit(world, rpgUnitOf(n));
    n = next;
  }
}

// Appends at the tail of the target list, so the order of moves becomes the order that
// rpgWorldNthUnit counts in.
void rpgWorldMoveUnit(RpgUnit* unit, NodeList* to) {
  if (unit == nullptr || to == nullptr) return;
  if (unit->node.owner != nullptr) unit->node.owner->Remove(&unit->node);
  to->PushBack(&unit->node);
}

// Counts from 0 in list order. An index is only good until the list changes, since removing a unit
// shifts those behind it. A negative or too large index gives null.
RpgUnit* rpgWorldNthUnit(const NodeList* list, int32_t n) {
  if (list == nullptr || n < 0) return nullptr;
  for (ListNode* node = list->GetHead(); node != nullptr; node = node->next) {
    if (n-- == 0) return rpgUnitOf(node);
  }
  return nullptr;
}

// Adds up the six lists. As a unit sits in one list at a time, the sum stays at kRpgUnitPoolSize
// between operations, and a lower figure means a block has dropped out of the lists.
uint32_t rpgWorldTotalUnits(const RpgWorld* w) {
  if (w == nullptr) return 0;
  return w->freeList.GetCount() + w->partyList.GetCount() + w->fieldList.GetCount() + w->objectList.GetCount() +
         w->battleList.GetCount() + w->extraList.GetCount();
}

// ---- Finding and making units ----

RpgUnit* rpgWorldFindOrCreateUnit(stChara* record, int32_t loadFlags, int32_t priority) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || record == nullptr) return nullptr;
  const int32_t id = dbCharaGetId(record);
  RpgUnit* u = rwpFindKind1(&w->partyList, id);
  // The battle list is searched as well, so a member already in the fight gets that unit back and
  // not a second one on partyList.
  if (u == nullptr) u = rwpFindKind1(&w->battleList, id);
  if (u != nullptr) {
    // An existing unit is kept but brought in line with the record's present form and the motions
    // asked for now.
    rpgUnitRefreshSet(u, dbCharaIsTransformed(record) ? 1 : 0, loadFlags, priority);
    return u;
  }
  return rpgWorldTakeUnit(w, &w->partyList, record, loadFlags, nullptr, priority);
}

RpgUnit* rpgWorldFindBattleUnit(const stChara* record) {
  RpgWorld* w = rwpWorld();
  return w != nullptr && record != nullptr ? rwpFindKind1(&w->battleList, dbCharaGetId(record)) : nullptr;
}

RpgUnit* rpgWorldCreateFieldUnit(stChara* record, int32_t loadFlags) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || record == nullptr) return nullptr;
  RpgUnit* source = nullptr;
  const int32_t model = dbCharaGetCurModelId(record);
  const int32_t texture = dbCharaGetCurTextureId(record);
  for (ListNode* n = w->fieldList.GetHead(); n != nullptr; n = n->next) {
    RpgUnit* f = rpgUnitOf(n);
    const stChara* r = rpgUnitGetRecord(f);
    // Only a unit that is not itself a clone may be the source, so clones refer directly to an
    // original and never form a chain. Model and texture must both match. Without a match the
    // source stays null.
    if (f->cloneSource == nullptr && r != nullptr && dbCharaGetCurModelId(r) == model &&
        dbCharaGetCurTextureId(r) == texture) {
      source = f;
      break;
    }
  }
  return rpgWorldTakeUnit(w, &w->fieldList, record, loadFlags, source, 3);
}

RpgUnit* rpgWorldCreateObjectUnit(int32_t slot, int32_t fieldIndex) {
  RpgWorld* w = rwpWorld();
  // The slot must already hold a model, since the unit is built from it at once and not through a
  // load request.
  if (w == nullptr || slot < 0 || slot >= kRpgWorldSlotCount || w->slots[slot].model == nullptr) return nullptr;
  RpgUnit* u = rpgWorldTakeUnit(w, &w->objectList, nullptr, 0, nullptr, 3);
  if (u == nullptr) return nullptr;
  const RpgServices& s = rpgServices();
  RpgWorldModelSlot& src = w->slots[slot];
  u->fieldIndex = fieldIndex;
  RpgUnitModelPart& body = u->parts[0];
  body.model = s.clone(src.model);
  body.flags = kRpgPartUsed | kRpgPartAttached;
  body.adjustScale = 1.0f;
  // Textures beyond kRpgUnitTextureMax are dropped. Null entries are kept as null, so the
  // remaining indices still match the source slot.
  const uint32_t n = std::min<uint32_t>(src.textureCount, kRpgUnitTextureMax);
  // The unit takes its own reference to each texture it shares with the slot.
  for (uint32_t i = 0; i < n; ++i) body.textures[i] = src.textures[i] != nullptr ? s.addRef(src.textures[i]) : nullptr;
  body.textureCount = n;
  // Set by hand because no loader runs for this unit. Without it, rpgWorldGetUnit would treat the
  // object as not loaded and return null.
  u->loadState = kRpgUnitHasSet;
  return u;
}

RpgUnit* rpgWorldCreateCloneUnit(int32_t modelId, int32_t variant) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr) return nullptr;
  RpgUnit* u = rpgWorldTakeUnit(w, &w->extraList, nullptr, 0, nullptr, 3);
  if (u == nullptr) return nullptr;
  // Marking it as an enemy keeps the code that handles party units by kind away from it.
  u->kind = kRpgUnitEnemy;
  auto* copy = static_cast<stChara*>(mlMemory::AllocInterface(sizeof(stChara), "memCreateCharaClone"));
  if (copy == nullptr) {
    // The unit is already on extraList at this point, so it has to go back to the pool.
    rpgWorldReturnUnit(w, u);
    return nullptr;
  }
  std::memset(copy, 0, sizeof(stChara));
  // An anonymous record: id 0, no name, no text, only the model to show.
  dbPutU16(copy, dbchara::kModelId, static_cast<uint16_t>(modelId));
  dbPutU16(copy, dbchara::kTextureId, static_cast<uint16_t>(variant));
  u->recordCopy = copy;
  rpgUnitLoadModel(u, 0, modelId, variant, 0, 3);
  rpgUnitLoadFace(u, 0, modelId, variant, 3);
  return u;
}

// The kind selects both the list and the meaning of n: an index for 3, 4, 5 and 6, a character or
// monster id for 7, 11 and 8, and a packed number for 9. Apart from kind 1, a unit without a
// loaded set gives null but stays in its list.
RpgUnit* rpgWorldGetUnit(int32_t kind, int32_t n) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr) return nullptr;
  RpgUnit* u = nullptr;
  switch (kind) {
    case 1: {
      if (n != 0) return nullptr;
      // The sync skips the leader, who is requested just below with priority 2 where the other
      // members get 3.
      rpgWorldSyncPartyUnits();
      stChara* leader = dbSearchPartyMember(dbGetLeader());
      return leader != nullptr ? rpgWorldFindOrCreateUnit(leader, kRpgLoadFieldMotions, 2) : nullptr;
    }
    case 3:
      if (n < 0 || n >= w->fieldEnemyCount) return nullptr;
      for (ListNode* node = w->fieldList.GetHead(); node != nullptr; node = node->next) {
        // Field indices count from 1 while n counts from 0, so n = 0 looks for fieldIndex 1. Units
        // with index 0 are never matched here.
        if (rpgUnitOf(node)->fieldIndex == n + 1) {
          u = rpgUnitOf(node);
          break;
        }
      }
      break;
    case 4:
      u = rpgWorldNthUnit(&w->objectList, n);
      break;
    case 5: {
      if (n < 0 || n >= kRwpFormationSlots) return nullptr;
      stChara* r = dbSearchPartyMember(dbGetFormationMember(n));
      if (r == nullptr) return nullptr;
      // During a battle the member's unit on battleList is preferred. Otherwise one is found or
      // made on the party side.
      u = rpgWorldFindBattleUnit(r);
      if (u == nullptr) u = rpgWorldFindOrCreateUnit(r, kRpgLoadFieldMotions | kRpgLoadBasicMotions, 3);
      break;
    }
    case 6:
      u = rpgWorldNthUnit(&w->battleList, n);
      break;
    case 7: {
      if (n < 1 || n > 32) return nullptr;
      stChara* r = dbSearchPartyMember(n);
      // A character who is not in the party is served from the player table instead.
      if (r == nullptr) return rpgWorldGetUnit(11, n);
      u = rpgWorldFindOrCreateUnit(r, 0, 2);
      break;
    }
    case 11: {
      // Table records are read-only; units only read them.
      stChara* r = const_cast<stChara*>(dbSearchCharaPlayer(n));
      if (n <= 0 || r == nullptr) return nullptr;
      u = rpgWorldFindOrCreateUnit(r, 0, 2);
      // On partyList the next rpgWorldSyncPartyUnits would return this unit if its character is
      // outside the formation. On extraList it stays until rpgCoreReleaseExtraUnits or another
      // explicit return.
      if (u != nullptr) rpgWorldMoveUnit(u, &w->extraList);
      break;
    }
    case 8: {
      const stChara* m = n != 0 ? dbSearchCharaMonster(n) : nullptr;
      if (m == nullptr) return nullptr;
      u = rpgWorldTakeUnit(w, &w->extraList, const_cast<stChara*>(m), kRpgLoadBasicMotions, nullptr, 3);
      break;
    }
    case 9:
      if (n < 0) return nullptr;
      // n packs model and variant as model * 1000 + variant, so 12003 gives model 12, variant 3.
      u = rpgWorldCreateCloneUnit(n / 1000, n % 1000);
      break;
    default:
      return nullptr;
  }
  return rwpLoaded(u) ? u : nullptr;
}

// Makes partyList match the formation: missing units are created first, then party units outside
// the formation are returned. It does nothing during a battle, when members' units are on
// battleList.
bool rpgWorldSyncPartyUnits() {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || rpgCoreIsBattleActive()) return false;
  const int32_t leader = dbGetLeader();
  for (int32_t slot = 0; slot < kRwpFormationSlots; ++slot) {
    const int32_t id = dbGetFormationMember(slot);
    stChara* r = id != leader ? dbSearchPartyMember(id) : nullptr;
    if (r != nullptr) rpgWorldFindOrCreateUnit(r, kRpgLoadFieldMotions, 3);
  }
  ListNode* n = w->partyList.GetHead();
  while (n != nullptr) {
    ListNode* next = n->next;
    RpgUnit* u = rpgUnitOf(n);
    if (u->kind == kRpgUnitParty && !rwpInFormation(u->charId)) rpgWorldReturnUnit(w, u);
    n = next;
  }
  return true;
}

// Frees one thing per pass and recounts, beginning with the cheapest loss. Inactive sets go first,
// then whole units on partyList. It runs only during a battle and gives up when a pass finds
// nothing to free.
void rpgWorldApplyModelBudget() {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || !rpgCoreIsBattleActive()) return;
  auto count = [w] {
    int32_t sets = 0;
    for (const NodeList* list : {&w->partyList, &w->battleList}) {
      for (ListNode* n = list->GetHead(); n != nullptr; n = n->next) {
        const RpgUnit* u = rpgUnitOf(n);
        if (u->kind == kRpgUnitParty) sets += rpgUnitCountModelSets(u);
      }
    }
    return sets;
  };
  int32_t sets = count();
  while (sets > kRwpModelSetBudget) {
    bool freed = false;
    for (NodeList* list : {&w->partyList, &w->battleList}) {
      for (ListNode* n = list->GetHead(); n != nullptr && !freed; n = n->next) {
        RpgUnit* u = rpgUnitOf(n);
        if (u->kind == kRpgUnitParty && rpgUnitReleaseInactiveSet(u)) freed = true;
      }
      if (freed) break;
    }
    if (!freed) {
      for (ListNode* n = w->partyList.GetHead(); n != nullptr; n = n->next) {
        RpgUnit* u = rpgUnitOf(n);
        const stChara* r = rpgUnitGetRecord(u);
        // A unit is kept if its character or that character's partner is in the formation. A
        // missing record passes 0, which counts as no partner in formation.
        if (u->kind == kRpgUnitParty && !rwpInFormation(u->charId) &&
            !rwpInFormation(r != nullptr ? dbCharaGetPartnerId(r) : 0)) {
          rpgWorldReturnUnit(w, u);
          freed = true;
          // The loop must end here, because the returned node now belongs to freeList and its next
          // pointer no longer follows partyList.
          break;
        }
      }
    }
    if (!freed) return;
    sets = count();
  }
}

// ---- Battle line-up ----

void rpgUnitBattleReset(RpgUnit* u, int32_t counter, uint16_t flags) {
  stChara* r = rpgUnitGetRecord(u);
  if (r == nullptr) return;
  u->waitCounter = counter;
  u->actionCost = u->costCarry = u->turnWord = u->reviveCounter = 0;
  u->turnsTaken = 0;
  u->battleWord = 0;
  u->damageTotal = 0;
  u->turnSelection = -1;
  if ((flags & kBattleFlagFullSp) != 0) dbCharaSetSp(r, dbCharaGetMaxSp(r));
  dbCharaSetGauge(r, dbCharaGetGaugeMax(r));
}

// Sorts a local copy by speed, fastest first, so the caller's array keeps its order. Units past
// the tenth are ignored.
void rpgWorldInitialWaitCounters(RpgUnit** units, int32_t count, uint16_t flags) {
  if (units == nullptr || count <= 0) return;
  count = std::min(count, kRwpLineUpMax);
  RpgUnit* sorted[kRwpLineUpMax];
  std::copy(units, units + count, sorted);
  auto speed = [](RpgUnit* u) {
    const stChara* r = rpgUnitGetRecord(u);
    return r != nullptr ? dbCharaGetSpeed(r) : 0;
  };
  // The stable sort keeps the line-up order between equal speeds, and since the arena setup lists
  // the party first, members stay ahead of equally fast enemies.
  std::stable_sort(sorted, sorted + count, [&](RpgUnit* a, RpgUnit* b) { return speed(a) > speed(b); });
  const int32_t s0 = speed(sorted[0]);
  const bool enemyFirst = (flags & kBattleFlagPartyFirst) == 0 && rpgCoreIsEnemyFirstStrike();
  for (int32_t i = 0; i < count; ++i) {
    RpgUnit* u = sorted[i];
    // Rank adds 20 per place, and half the speed gap to the fastest unit comes on top. Speeds 100,
    // 80 and 50 give 1, 20 + 10 + 1 = 31 and 40 + 25 + 1 = 66. The gap is never negative, because
    // sorted[0] has the highest speed.
    int32_t counter = 20 * i + ((s0 - speed(u)) >> 1) + 1;
    const bool party = u->kind == kRpgUnitParty;
    if ((flags & kBattleFlagPartyFirst) != 0) {
      // In an event battle the computed counter is replaced, not raised: party members draw 0 to
      // 999 and everyone else gets 1000, so each member starts below each enemy.
      if (rpgCoreIsEventBattle()) counter = party ? crtRand() % 1000 : 1000;
      else if (!party) counter += 750;
    } else if (enemyFirst && party) {
      const stChara* r = rpgUnitGetRecord(u);
      // Ability 107 cancels the enemy's first strike for that member: the counter becomes 0, below
      // the 1 that the fastest unit would get. Without it, a counter of 31 becomes 781.
      counter = r != nullptr && dbCharaGetAbility(r, 107) != 0 ? 0 : counter + 750;
    }
    rpgUnitBattleReset(u, counter, flags);
  }
}

bool rpgWorldSetupBattleArena(int32_t formationValue, BattleParam* param) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || param == nullptr) return false;
  if (rpgWorldIsLoading(w) || (w->state & kRpgWorldPlaced) == 0) {
    QV_LOG_WARN("rpg world: the arena needs a placed part");
    return false;
  }
  float centre[3];
  float radius = 0.0f;
  if (!rpgWorldFindEnemyMarker(w, formationValue, centre, &radius)) {
    QV_LOG_WARN("rpg world: no marker enemy%03d for the arena", formationValue);
    return false;
  }
  gameCoreSetSceneCenter(centre[0], centre[1], centre[2]);
  // The offset is the negated marker position, which brings the marker to the origin.
  rpgCoreSetWorldOffset(-centre[0], -centre[1], -centre[2]);
  BattleFormationEnemy enemies[kBattleEnemyMax];
  const int32_t wanted = bpBuildFormation(param, rwpMonsterExists, enemies);
  int32_t made = 0;
  int32_t endedSlot = -1;
  for (int32_t i = 0; i < wanted; ++i) {
    // A record copy that cannot be made ends the rest of its slot; a full pool only skips the enemy.
    if (enemies[i].slot == endedSlot) continue;
    bool copyFailed = false;
    RpgUnit* u = rwpMakeBattleEnemy(enemies[i].monster, enemies[i].optionBits, &copyFailed);
    if (copyFailed) endedSlot = enemies[i].slot;
    if (u == nullptr) continue;
    // Only the first enemy made carries the marker number. The others get 0.
    u->fieldIndex = made == 0 ? formationValue : 0;
    ++made;
  }
  if (made == 0) {
    QV_LOG_WARN("rpg world: the encounter at marker %d makes no enemy", formationValue);
    return false;
  }
  RpgUnit* lineUp[kRwpLineUpMax];
  int32_t count = 0;
  const uint16_t flags = bpGetFlags(param);
  // The party joins the line-up before the enemies, so its members are sure of a place in the
  // array.
  for (int32_t slot = 0; slot < kRwpFormationSlots; ++slot) {
    stChara* r = dbSearchPartyMember(dbGetFormationMember(slot));
    if (r == nullptr) continue;
    RpgUnit* u = rpgWorldFindOrCreateUnit(r, kRpgLoadBasicMotions, 3);
    if (u == nullptr) continue;
    rpgWorldMoveUnit(u, &w->battleList);
    if ((flags & kBattleFlagAltModels) != 0) rpgUnitLoadAlternateModel(u, 3);
    if (count < kRwpLineUpMax) lineUp[count++] = u;
  }
  ListNode* n = w->fieldList.GetHead();
  while (n != nullptr) {
    ListNode* next = n->next;
    RpgUnit* u = rpgUnitOf(n);
    // Units with field data are the field's own and stay on fieldList. The enemies made above have
    // none and move to the battle.
    if (u->fieldData == nullptr) {
      rpgWorldMoveUnit(u, &w->battleList);
      // Each such unit is moved, but one that no longer fits in the array gets no starting
      // counter.
      if (count < kRwpLineUpMax) lineUp[count++] = u;
    }
    n = next;
  }
  rpgWorldInitialWaitCounters(lineUp, count, flags);
  gameCoreSetShadowBox(30.0f, 25.0f, 50.0f, 100.0f);
  // In an event battle the music is left as it is.
  if (!rpgCoreIsEventBattle()) gameCorePlayBgm(bpGetBgm(param));
  // The battle draws to the normal scene surface, whatever a scene before it left set.
  grSetUseAltSceneSurface(0);
  QV_LOG_INFO("rpg world: arena at marker %d with %d enemies and %d units in line", formationValue, made, count);
  return true;
}

bool rpgWorldResetUnitsAfterBattle(bool resumeMusic) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr) return true;
  ListNode* n = w->battleList.GetHead();
  while (n != nullptr) {
    ListNode* next = n->next;
    // Party units leave battleList before rpgWorldReturnList empties it below, otherwise they
    // would go back to the pool with the enemies.
    if (rpgUnitOf(n)->kind == kRpgUnitParty) rpgWorldMoveUnit(rpgUnitOf(n), &w->partyList);
    n = next;
  }
  const int32_t leader = dbGetLeader();
  n = w->partyList.GetHead();
  while (n != nullptr) {
    ListNode* next = n->next;
    RpgUnit* u = rpgUnitOf(n);
    if (u->kind == kRpgUnitParty) {
      rpgUnitReleaseSet(u, 1);
      u->loadingSet = 1;
      rpgUnitLoadNormalModel(u, kRpgLoadFieldMotions, u->charId == leader ? 2 : 3);
      stChara* r = rpgUnitGetRecord(u);
      if (r != nullptr) {
        dbCharaSetTransformed(r, false);
        dbCharaSetAura(r, false);
        dbCharaSetCoupleSwapped(r, false);
        dbCharaSetDefending(r, false);
        dbCharaClearStatus(r);
        dbCharaSetDoubleHp(r, false);
        dbCharaSetHp(r, dbCharaGetHp(r));
        u->noLodLock = 0;
        rpgUnitSetNoLod(u, false);
        dbCharaSetPaidBoost(r, false);
        // A fallen member comes back with 1 HP. This precedes the ability bonus, which then adds
        // to that 1.
        if (dbCharaIsDead(r)) dbCharaSetHp(r, 1);
        const int32_t a41 = dbCharaGetAbility(r, 41);
        if (a41 != 0) {
          // Ability 41 is a percentage of maximum HP, cut to a whole number. With 1234 maximum HP
          // and a value of 10, 123 is added. A negative value takes HP away, but the result is
          // held at 1 or more.
          const int32_t add = static_cast<int32_t>(static_cast<float>(dbCharaGetMaxHp(r)) * (a41 * 0.01f));
          dbCharaSetHp(r, std::max(1, add + dbCharaGetHp(r)));
        }
        const int32_t a42 = dbCharaGetAbility(r, 42);
        if (a42 != 0) {
          const int32_t add = static_cast<int32_t>(static_cast<float>(dbCharaGetMaxSp(r)) * (a42 * 0.01f));
          // Ability 42 does the same for SP, where the floor is 0.
          dbCharaSetSp(r, std::max(0, add + dbCharaGetSp(r)));
        }
        // A special form taken for the battle gives the record back its own values.
        rpgUnitRestoreAfterBattle(u);
        // The backup is freed only after the restore call above has had its chance to use it.
        if (u->backupRecord != nullptr) {
          mlMemory::FreeInterface(u->backupRecord);
          u->backupRecord = nullptr;
        }
      }
      // This comes last for the unit, since the steps above still need its record.
      if (!rwpInFormation(u->charId)) rpgWorldReturnUnit(w, u);
    }
    n = next;
  }
  rpgWorldReturnList(w, &w->battleList);
  const stChara* lead = dbSearchPartyMember(dbGetLeader());
  // If the leader is missing or still dead, the first living member in slot order takes over. If
  // there is none, the leader stays unchanged.
  if (lead == nullptr || dbCharaIsDead(lead)) {
    for (int32_t slot = 0; slot < kRwpFormationSlots; ++slot) {
      const int32_t id = dbGetFormationMember(slot);
      const stChara* r = dbSearchPartyMember(id);
      if (r != nullptr && !dbCharaIsDead(r)) {
        dbSetLeader(id, false);
        break;
      }
    }
  }
  gameCoreSetShadowBox(30.0f, 25.0f, 50.0f, 100.0f);
  gameCoreSetShadowBox(60.0f, 55.0f, 50.0f, 60.0f);
  gameCoreSetSceneCenter(0.0f, 0.0f, 0.0f);
  gameCoreSetProjectionOffset(0.0f, 0.0f, 0.0f);
  grSetUseAltSceneSurface(0);
  // Music is left alone while an event runs. Otherwise the pairing of dungeon 46 with flag 1133
  // takes precedence over the dungeon's own track.
  if (resumeMusic && !rpgEventIsRunning()) {
    const stDungeon* d = w->dungeon;
    if (w->dungeonId == 46 && dbGetGameFlag(1133) != 0) gameCorePlayBgm(18);
    else if (d != nullptr) gameCorePlayBgm(dbDungeonGetBgm(d));
  }
  return true;
}

// Each output pointer may be null if the caller does not need that value. On false none of them is
// written.
bool rpgWorldGetBattleMarker(int32_t formationValue, float* x, float* y, float* z, float* radius) {
  RpgWorld* w = rwpWorld();
  if (w == nullptr || (w->slots[kRpgSlotGround].flags & 0x2u) != 0) return false;
  float p[3];
  float r = 0.0f;
  if (!rpgWorldFindEnemyMarker(w, formationValue, p, &r)) return false;
  if (x != nullptr) *x = p[0];
  if (y != nullptr) *y = p[1];
  if (z != nullptr) *z = p[2];
  if (radius != nullptr) *radius = r;
  return true;
}

// ---- The core's forwards ----

bool rpgCoreGetBattleMarker(float* x, float* y, float* z, float* radius) {
  return rpgWorldGetBattleMarker(rpgCoreGetFormationValue(), x, y, z, radius);
}
bool rpgCoreSetupBattleArena() { return rpgWorldSetupBattleArena(rpgCoreGetFormationValue(), rpgCoreGetBattleParam()); }
RpgUnit* rpgCoreGetUnit(int32_t kind, int32_t n) { return rpgWorldGetUnit(kind, n); }
int32_t rpgCoreGetFieldUnitCount() { return rwpWorld() != nullptr ? rwpWorld()->fieldEnemyCount : 0; }
int32_t rpgCoreGetObjectUnitCount() {
  return rwpWorld() != nullptr ? static_cast<int32_t>(rwpWorld()->objectList.GetCount()) : 0;
}
RpgUnit* rpgCoreGetObjectUnit(int32_t n) { return rwpWorld() != nullptr ? rpgWorldNthUnit(&rwpWorld()->objectList, n) : nullptr; }
int32_t rpgCoreGetBattleUnitCount() {
  return rwpWorld() != nullptr ? static_cast<int32_t>(rwpWorld()->battleList.GetCount()) : 0;
}
RpgUnit* rpgCoreGetBattleUnit(int32_t n) { return rwpWorld() != nullptr ? rpgWorldNthUnit(&rwpWorld()->battleList, n) : nullptr; }
// With no world both arguments are null, and rpgWorldReturnList then does nothing.
void rpgCoreReleaseExtraUnits() { rpgWorldReturnList(rwpWorld(), rwpWorld() != nullptr ? &rwpWorld()->extraList : nullptr); }
RpgUnit* rpgCoreGetPartyUnit(int32_t characterId) {
  stChara* r = dbSearchPartyMember(characterId);
  return r != nullptr ? rpgWorldFindOrCreateUnit(r, kRpgLoadBasicMotions, 3) : nullptr;
}
bool rpgCoreReleaseUnit(RpgUnit* unit) { return rpgWorldReturnUnit(rwpWorld(), unit); }

// Adds an enemy outside the arena setup. It skips the speed ranking and starts with a wait counter
// of 0.
RpgUnit* rpgCoreCreateBattleEnemy(int32_t monsterId, uint32_t optionBits) {
  RpgWorld* w = rwpWorld();
  RpgUnit* u = w != nullptr ? rwpMakeBattleEnemy(monsterId, optionBits) : nullptr;
  if (u == nullptr) return nullptr;
  rpgWorldMoveUnit(u, &w->battleList);
  rpgUnitBattleReset(u, 0, bpGetFlags(rpgCoreGetBattleParam()));
  return u;
}
