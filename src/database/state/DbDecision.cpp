// The rule walks over stDecision and stAvtDec and the conditions they test.

#include "database/state/DbDecision.h"

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// Walks an array of record pointers rule by rule, tests the rules whose first record matches the
// asked context, and applies a result or hands the rule back. The public walks choose the table
// range; dbRunDecisionIn applies results through actOn, while avatarWalk only looks and changes
// nothing. dbCheckCondition reads the live game state, so a result applied early in a walk can
// change what later rules of the same walk see. Conditions and results share gDecisionHooks, which
// dbSetDecisionHooks has to fill first; an empty member answers false or 0.
DbDecisionHooks gDecisionHooks;

// Byte offsets in a record: the context takes 0..11 and four conditions of 20 bytes take 12..91,
// so the result starts at 12 + 4 x 20 = 92.
constexpr uint32_t kTrigger = 0;
constexpr uint32_t kKey = 4;
constexpr uint32_t kKey2 = 8;
constexpr uint32_t kConditions = 12;
constexpr uint32_t kConditionSize = 20;
constexpr uint32_t kResult = 92;

int32_t resultKind(DbRule r) { return dbI32(*r, kResult); }
// i is not checked here and must be 0..3; the arguments lie at 96, 100, 104 and 108.
int32_t arg(DbRule r, int32_t i) { return dbI32(*r, kResult + 4 + 4u * static_cast<uint32_t>(i)); }

// The rule's result record at or after p (or end).
DbRule resultRecord(DbRule p, DbRule end) {
  while (p < end && resultKind(p) == 0) ++p;
  // Equals end when the records left carry no result, so callers compare it with end before
  // reading through it.
  return p;
}

// The first record of the rule after the one holding p; null when that rule is the last.
DbRule nextRule(DbRule p, DbRule begin, DbRule end) {
  // A pointer from another table lies outside begin..end and has no next rule here.
  if (p == nullptr || begin == end || p < begin || p >= end) return nullptr;
  p = resultRecord(p, end);
  // The one test covers both a result in the last record and no result at all. With 10 records, a
  // result at index 4 gives index 5, one at index 9 gives null.
  return p >= end - 1 ? nullptr : p + 1;
}

// A condition of kind 0 holds, so unused blocks do not stop a rule.
bool conditionsHold(DbRule r) {
  for (uint32_t i = 0; i < 4; ++i)
    if (!dbCheckCondition((*r)->raw + kConditions + kConditionSize * i)) return false;
  return true;
}

// Only the sign of mode counts: negative asks for at most the target, positive for at least, 0 for
// equal.
bool compare(int64_t v, int64_t target, int32_t mode) {
  if (mode < 0) return v <= target;
  if (mode > 0) return v >= target;
  return v == target;
}
// Flags have no order, so a mode other than 0 asks for "not equal".
bool compareFlag(int64_t v, int64_t target, int32_t mode) { return mode == 0 ? v == target : v != target; }

int32_t availableMissions(int32_t* out, int32_t n) {
  if (gDecisionHooks.listAvailableMissions == nullptr) {
    dbHookMissing("the available-mission list");
    return 0;
  }
  return gDecisionHooks.listAvailableMissions(out, n);
}

// The state is zeroed first, so it reads 0 when the hook is missing.
bool missionState(int32_t id, uint32_t* state) {
  *state = 0;
  if (gDecisionHooks.missionState == nullptr) {
    dbHookMissing("the mission states");
    return false;
  }
  return gDecisionHooks.missionState(id, state);
}

// Selectors 0..11 read a live count; another number stands for itself, so 50 is compared as 50.
int64_t counter(int32_t a) {
  switch (a) {
    case 0: return static_cast<int64_t>(dbGetStat(DbStat::CycleCount));
    case 1: return static_cast<int64_t>(dbGetStat(DbStat::BattleCount));
    case 2: return static_cast<int64_t>(dbGetStat(DbStat::EscapeCount));
    case 3: return static_cast<int64_t>(dbGetStat(DbStat::DungeonEntries));
    case 4: return static_cast<int64_t>(dbGetStat(DbStat::ShopVisits));
    case 5: return static_cast<int64_t>(dbGetStat(DbStat::ShopPurchases));
    case 6: return static_cast<int64_t>(dbGetStat(DbStat::ShopSales));
    case 7: return dbGetDay();
    case 8: return dbGetMissionCount();
    case 9: return dbGetMissionCountSinceDay();
    case 10: return dbGetGuildRank();
    case 11: return availableMissions(nullptr, 0);
    default: return a;
  }
}

// Answers 0 or 1 for mission d, which condition kind 15 then compares with its target.
int64_t missionValue(int32_t sub, int32_t d) {
  uint32_t state = 0;
  switch (sub) {
    case 0: {
      // An id without a state word answers 0 even if the active-mission hook returned the same
      // number.
      if (!missionState(d, &state)) return 0;
      if (gDecisionHooks.activeMission == nullptr) {
        dbHookMissing("the active mission");
        return 0;
      }
      return gDecisionHooks.activeMission() == d ? 1 : 0;
    }
    case 1: return missionState(d, &state) ? (state >> 5 & 1u) : 0;
    case 2: return missionState(d, &state) ? (state >> 6 & 1u) : 0;
    default: {
      if (dbTableSearch(kDbMission, d) == nullptr) return 0;
      int32_t only = 0;
      // The hook returns the total count, so this is 1 just when d is the sole available mission;
      // with three available it is 0 even if d comes first.
      return availableMissions(&only, 1) == 1 && only == d ? 1 : 0;
    }
  }
}

bool decisionPlanDone(int32_t plan) {
  if (dbCharaHooks().planDone == nullptr) {
    dbHookMissing("the plan records");
    return false;
  }
  return dbCharaHooks().planDone(plan);
}

bool avtMsgSeen(int32_t id) {
  if (gDecisionHooks.avtMsgSeen == nullptr) {
    dbHookMissing("the seen avatar messages");
    return false;
  }
  return gDecisionHooks.avtMsgSeen(id);
}

// Applies a result; true when the walk stops with it.
bool actOn(DbRule r) {
  const int32_t r0 = arg(r, 0), r1 = arg(r, 1), r2 = arg(r, 2), r3 = arg(r, 3);
  switch (resultKind(r)) {
    case DBT_DECRES_SHOPITEM:
      // The argument is inverted: r1 = 0 switches the item on.
      if (gDecisionHooks.setShopItem != nullptr) gDecisionHooks.setShopItem(r0, r1 == 0);
      else dbHookMissing("the shop item list");
      return false;
    case DBT_DECRES_QUEST:
    case DBT_DECRES_AVATAR:
    case DBT_DECRES_TOWN_ENTRY:
    case 20:
      // These results do nothing in this walk, which goes on; avatarWalk is what hands out avatar
      // results.
      return false;
    case DBT_DECRES_MISSION:
      if (r1 != 0) return false;
      if (gDecisionHooks.openMission != nullptr) gDecisionHooks.openMission(r0);
      else dbHookMissing("opening missions");
      return false;
    case DBT_DECRES_AREA_ENTRY:
      if (const stArea* area = dbSearchArea(r0)) {
        if (gDecisionHooks.setAreaEntry != nullptr) gDecisionHooks.setAreaEntry(area, r1 != 0, r2);
        else dbHookMissing("the area list");
      } else {
        // Otherwise a place silently missing from the map looks like a story that never goes on.
        QV_LOG_WARN("decision: area %d has no record; its entry is left as it is", r0);
      }
      return false;
    case DBT_DECRES_DUNGEON_ENTRY:
      if (const stDungeon* d = dbSearchDungeon(r0)) {
        // The event is overwritten even with 0, so when two rules name the same dungeon in one
        // walk, the later one decides.
        dbSetDungeonOpen(d, r1 != 0);
        dbSetDungeonEvent(d, r2);
      } else {
        QV_LOG_WARN("decision: dungeon %d has no record; its entry is left as it is", r0);
      }
      return false;
    case DBT_DECRES_GALLERY_ENTRY:
      if (gDecisionHooks.unlockGallery != nullptr) gDecisionHooks.unlockGallery(r0);
      else dbHookMissing("the gallery list");
      return false;
    case 15:
      // r0 chooses between a whole variable and one bit of it; other values change nothing.
      if (r0 == 0) dbSetGameVar(r1, r2);
      else if (r0 == 1) dbSetGameVarBit(r1, r2, r3);
      return false;
    case 16:
      if (r0 == 0) dbSetGameFlag(r1, r2);
      else if (r0 == 1) dbSetEventFlag(r1, r2);
      return false;
    case DBT_DECRES_DUNGEON_ACTIVE:
      if (const stDungeon* d = dbSearchDungeon(r0)) {
        // r1 is used twice: r1 = 3 sets the mark and stores 3 in variable r2. The variable is
        // written even where dbSetDungeonMark8 refuses the id.
        dbSetDungeonMark8(d, r1 != 0);
        dbSetGameVar(r2, r1);
      }
      return false;
    case DBT_DECRES_GIMMICK:
      // Unlike the entry results above, this one stops the walk after its change, even when r0 is
      // 0 and nothing was set.
      if (r0 != 0) dbDungeonStateSetGimmick(dbGetDungeonState(r0), r1, true);
      return true;
    case DBT_DECRES_REPEAT:
      dbAdvanceDay();
      return true;
    default:
      // Places to go to and unknown kinds are left to the caller, who gets the rule back.
      return true;
  }
}

// The walks call this on a rule's first record only; the context words of its later records are
// not compared.
bool matches(DbRule r, int32_t kind, int32_t key, int32_t key2) {
  return dbI32(*r, kTrigger) == kind && dbI32(*r, kKey) == key && dbI32(*r, kKey2) == key2;
}

bool avatarMatches(DbRule r, int32_t kind, int32_t key, int32_t key2) {
  if (dbI32(*r, kKey2) != key2 || dbI32(*r, kTrigger) != kind) return false;
  // The wildcard is the caller's key, not the rule's: kind 2 with key 0 matches a rule of key 7,
  // while kind 1 with key 0 needs a rule of key 0.
  return ((kind == 2 || kind == 3) && key == 0) || dbI32(*r, kKey) == key;
}

// The start of a walk: the first record, or the rule after `after` (null when there is none).
DbRule walkStart(DbRule begin, DbRule end, DbRule after) {
  if (begin == nullptr || begin == end) return nullptr;
  return after == nullptr ? begin : nextRule(after, begin, end);
}

DbRule avatarWalk(DbRule begin, DbRule end, int32_t kind, int32_t key, int32_t key2, DbRule after) {
  for (DbRule q = walkStart(begin, end, after); q != nullptr && q < end;) {
    if (avatarMatches(q, kind, key, key2)) {
      for (DbRule r = q; r < end && conditionsHold(r); ++r) {
        const int32_t rk = resultKind(r);
        // No result yet: the conditions so far held, and the next record adds its own.
        if (rk == 0) continue;
        const int32_t message = arg(r, 1);
        // A message already seen passes the rule over, so a later rule of the same context can
        // speak. Message 0 or an unknown avatar skips this test.
        if (dbSearchAvatar(arg(r, 0)) != nullptr && message != 0 && avtMsgSeen(message)) break;
        if (rk == DBT_DECRES_AVATAR) return r;
        break;
      }
    }
    // Steps on from q, not r, because r may have stopped on a failed condition inside the run. For
    // a rule in records 5..7 that fails at 5, p becomes 7 and q 8.
    const DbRule p = resultRecord(q, end);
    if (p >= end - 1) return nullptr;
    q = p + 1;
  }
  return nullptr;
}

}  // namespace

void dbSetDecisionHooks(const DbDecisionHooks& hooks) { gDecisionHooks = hooks; }
const DbDecisionHooks& dbDecisionHooks() { return gDecisionHooks; }

DbRule dbRunDecisionIn(DbRule begin, DbRule end, int32_t kind, int32_t key, int32_t key2, DbRule after) {
  for (DbRule q = walkStart(begin, end, after); q != nullptr && q < end;) {
    if (matches(q, kind, key, key2)) {
      // Records are tested in order, and the first failed condition drops the whole rule before
      // its result is reached.
      for (DbRule r = q; r < end && conditionsHold(r); ++r) {
        if (resultKind(r) == 0) continue;
        // The pointer returned is the result record, which can be passed back as `after` to resume
        // behind this rule.
        if (actOn(r)) return r;
        break;
      }
    }
    const DbRule p = resultRecord(q, end);
    if (p >= end - 1) return nullptr;
    q = p + 1;
  }
  return nullptr;
}

DbRule dbRunDecision(int32_t kind, int32_t key, int32_t key2) { return dbRunDecisionFrom(kind, key, key2, nullptr); }
// Resuming does not undo or repeat the results applied before `after`; behind the last rule it
// gives null.
DbRule dbRunDecisionFrom(int32_t kind, int32_t key, int32_t key2, DbRule after) {
  return dbRunDecisionIn(dbGetDecisionBegin(), dbGetDecisionEnd(), kind, key, key2, after);
}

// The kind is checked here only; dbRunAvtDecFrom walks with whatever kind it gets.
DbRule dbRunAvtDec(int32_t kind, int32_t key, int32_t key2) {
  return kind >= 1 && kind <= 3 ? dbRunAvtDecFrom(kind, key, key2, nullptr) : nullptr;
}
DbRule dbRunAvtDecFrom(int32_t kind, int32_t key, int32_t key2, DbRule after) {
  return avatarWalk(dbGetAvtDecBegin(), dbGetAvtDecEnd(), kind, key, key2, after);
}

const uint8_t* dbDecisionGetResult(DbRule rule) {
  // The block returned points into the table record itself; nothing is copied.
  if (rule == nullptr || *rule == nullptr || resultKind(rule) == 0) return nullptr;
  return (*rule)->raw + kResult;
}
int32_t dbDecisionResultKind(const uint8_t* block) { return dbI32(block, 0); }
int32_t dbDecisionResultArg(const uint8_t* block, int32_t i) {
  return i >= 0 && i < 4 ? dbI32(block, 4 + 4u * static_cast<uint32_t>(i)) : 0;
}
// Accepts a pointer to any record of the rule, not just its result record.
DbRule dbDecisionNextRule(DbRule record) { return nextRule(record, dbGetDecisionBegin(), dbGetDecisionEnd()); }
DbRule dbAvtDecNextRule(DbRule record) { return nextRule(record, dbGetAvtDecBegin(), dbGetAvtDecEnd()); }

bool dbCheckCondition(const uint8_t* c) {
  if (c == nullptr) return false;
  // For the plain cases a says what to read, b is the target and cc the mode; kinds 9, 10 and 15
  // place them differently.
  const int32_t a = dbI32(c, 4), b = dbI32(c, 8), cc = dbI32(c, 12), d = dbI32(c, 16);
  switch (dbI32(c, 0)) {
    case 0: return true;
    case 1: return compare(dbGetGameVar(a), b, cc);
    // The value is reduced to 0 or 1 before the test, whereas kinds 3 and 4 compare what they read
    // as it is.
    case 2: return compareFlag(dbGetGameFlag(a) != 0 ? 1 : 0, b, cc);
    case 3: return compareFlag(dbGetObjectFlag(a), b, cc);
    case 4: return compareFlag(dbGetEventFlag(a), b, cc);
    case 5: return compare(counter(a), b, cc);
    case 6: return compare(dbGetMoney(), b, cc);
    case 7:
      if (dbSearchItem(a) == nullptr) return false;
      // Worn items count too: 2 held and 1 equipped compare as 3. An unknown item fails even an
      // "at most" test.
      return compare(static_cast<int64_t>(dbGetItemCount(a)) + dbCountEquipped(a), b, cc);
    case 8: {
      if (a < 0 || a > 4) return false;
      int32_t s[5] = {};
      dbGetShares(&s[0], &s[1], &s[2], &s[3], &s[4]);
      return compare(s[a], b, cc);
    }
    case 9:
      if (dbSearchRosterRecord(a) == nullptr || dbSearchRosterRecord(b) == nullptr) return false;
      // a and b are taken by the pair, so the target moves to cc and the mode to d.
      return compare(dbGetBond(a, b), cc, d);
    // Compares the constant 0, so the outcome is fixed by the record: a = 5 with b = -1 holds,
    // with b = 0 it does not.
    case 10: return compare(0, a, b);
    case 13: return a != 0 && decisionPlanDone(a);
    case 14: return compareFlag(avtMsgSeen(a) ? 1 : 0, b, cc);
    case 15: return a >= 0 && a <= 3 && compare(missionValue(a, d), b, cc);
    // An unknown kind fails, so its rule is never applied.
    default: return false;
  }
}
