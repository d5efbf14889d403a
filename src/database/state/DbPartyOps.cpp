// Joining and leaving, the formation with its couples and leader, the party orders, formation Bond,
// recovery, levels and the roster counters.

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// dbSetFormationSlot treats any slot number outside 0..3 as a request for the first free slot, so
// this value serves both as "not placed" and as "no preference".
constexpr int32_t kPartyOpsNoSlot = 4;
constexpr int32_t kSlots = 4;
constexpr int32_t kFirstCast = 10;  // characters 1..10 make the level-99 cast
constexpr int32_t kLevel99Achievement = 34;
constexpr int32_t kCastLevel99Achievement = 35;
constexpr int32_t kFormationBondEffect = 51;
constexpr int32_t kCoupleBondEffect = 52;
constexpr int32_t kFormationIds = 64;
constexpr uint32_t kFormationPairs = 12;  // eight {i32, i32} 1-based slot numbers
constexpr uint32_t kPartyOpsLevelSkill = 100;      // class level entry: skill granted
constexpr uint32_t kPartyOpsLevelAbility = 104;    // class level entry: ability granted
constexpr size_t kSkillSetFirstSkill = 4;
constexpr size_t kSkillSetFirstAbility = 8;

// Order keys of characters 1..29; every other id is its own key.
constexpr int32_t kOrderKeys[29] = {1, 2, 3, 5, 4, 7, 6, 8, 9, 10, 13, 14, 11, 12, 17,
                                    18, 24, 21, 16, 22, 23, 22, 25, 15, 19, 20, 26, 27, 28};

DbPartyHooks gPartyOpsHooks;

// The loops over the roster still test the result for null before they read a record directly.
stChara* partyOpsRoster(int32_t i) { return dbGetRosterRecord(i); }

bool known(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return id != 0 && dbSearchCharaPlayer(id) != nullptr;
}

// The first record carrying the id, whatever its state; id 0 finds the first empty record.
stChara* anyRecordOrEmpty(int32_t id) {
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = partyOpsRoster(i);
    if (c != nullptr && dbCharaGetId(c) == id) return c;
  }
  return nullptr;
}

// The guard matters because a search for 0 would return an empty record, and an absent partner
// (partner id 0) would then be edited as if it were a real character.
stChara* anyRecord(int32_t id) { return id != 0 ? anyRecordOrEmpty(id) : nullptr; }

bool partyOpsFormationEmpty() { return dbGetFormationCount() == 0; }

// Compares the ids stored in the slots, without the couple redirection of dbGetFormationSlot.
// leaveFormation needs this because it must rewrite the very word that holds the id.
int32_t rawSlotOf(int32_t id) {
  if (id == 0) return kPartyOpsNoSlot;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    if (dbGetFormationSlotId(slot) == id) return slot;
  }
  return kPartyOpsNoSlot;
}

void refresh(stChara* c) {
  if (c == nullptr) return;
  const auto apply = dbCharaHooks().applySkillSet;
  if (apply == nullptr) {
    dbHookMissing("the skill-set application");
    return;
  }
  apply(c, dbCharaIsPlayer(c) ? dbGetSkillSet(dbCharaGetId(c)) : nullptr);
}

// Splits a couple. The swapped flag goes with the partner: a swapped record without a partner would
// make its slot read as empty.
void clearCouple(stChara* c) {
  if (!dbCharaIsWritable(c)) return;
  // Read before the loop, which zeroes this field in both records; afterwards the partner could
  // not be found. It may be null, and the loop tests each record again before writing.
  stChara* partner = anyRecord(dbCharaGetPartnerId(c));
  for (stChara* r : {c, partner}) {
    if (!dbCharaIsWritable(r)) continue;
    dbPutU16(r, dbchara::kPartner, 0);
    dbCharaSetCoupleSwapped(r, false);
  }
  refresh(c);
  if (partner != nullptr && partner != c) refresh(partner);
}

stChara* formationRecord(int32_t slot) { return dbSearchPartyMember(dbGetFormationMember(slot)); }

// Leaving, step 1 and 2: the slot passes to the partner and the couple is split.
void leaveFormation(stChara* c) {
  const int32_t id = dbCharaGetId(c);
  const int32_t slot = rawSlotOf(id);
  // Must come before clearCouple, which zeroes the partner id read here. If slot 2 holds 5 and 5
  // is coupled with 9, the slot then holds 9; without a partner it gets 0 and is empty. If the
  // partner holds the slot, rawSlotOf finds nothing and the slot keeps the partner.
  if (slot != kPartyOpsNoSlot) dbSetFormationSlotId(slot, static_cast<uint16_t>(dbCharaGetPartnerId(c)));
  clearCouple(c);
}

// A leaving leader hands over to the first occupied slot only when that character can lead.
void handOverLeader(int32_t leaving) {
  if (dbGetLeaderId() != static_cast<uint32_t>(leaving)) return;
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    const int32_t id = dbGetFormationSlotId(slot);
    if (id == 0) continue;
    dbSetLeader(id, false);
    // Stops after the first occupied slot whatever the outcome. dbSetLeader refuses a dead or
    // absent character here, and the leader id then stays as it was.
    return;
  }
}

// Rejoining keeps equipment that still names an item; anything else falls back to the table's.
void checkEquipment(stChara* c, const stChara* table) {
  for (int32_t slot = 0; slot < dbchara::kEquipSlots; ++slot) {
    const uint32_t at = dbchara::kEquip + 4u * static_cast<uint32_t>(slot);
    const uint32_t old = dbU32(c, at);
    const stItem* item = old != 0 && old <= 0x7FFFFFFFu ? dbSearchItem(static_cast<int32_t>(old)) : nullptr;
    if (item != nullptr && dbItemGetId(item) != 0) continue;
    const uint32_t fallback = dbU32(table, at);
    dbPutU32(c, at, fallback);
    if (old != 0 && old <= 0x7FFFFFFFu) dbAddItem(static_cast<int32_t>(old), 1, false);
    if (fallback != 0 && fallback <= 0x7FFFFFFFu) dbAddItem(static_cast<int32_t>(fallback), -1, false);
  }
}

// A new member: its level skills, its class record and the class's first grant as the first chosen
// skill (or ability) of its skill set.
void setUpNewMember(stChara* c) {
  const DbStateOps& ops = dbStateOps();
  if (ops.learnLevelSkills != nullptr) {
    ops.learnLevelSkills(c, false);
  } else {
    dbHookMissing("learning level skills");
  }
  const int32_t classId = dbCharaGetClassId(c);
  if (gPartyOpsHooks.createClassRecord != nullptr) {
    gPartyOpsHooks.createClassRecord(classId);
  } else {
    dbHookMissing("the class records");
  }
  uint8_t* set = dbGetSkillSet(dbCharaGetId(c));
  const DbClassParamEntry* entry = nullptr;
  if (set == nullptr) {
    // Character 32 has no skill set to take the grant.
  } else if (ops.classLevelEntry != nullptr) {
    entry = ops.classLevelEntry(classId, 1);
  } else {
    dbHookMissing("the class level entries");
  }
  if (entry != nullptr) {
    const uint32_t skill = dbU32(entry, kPartyOpsLevelSkill);
    // One grant at most: the ability is looked at only when the level-1 entry has no skill.
    if (skill != 0) {
      dbImageSetU32(set, kSkillSetFirstSkill, skill);
    } else if (const uint32_t ability = dbU32(entry, kPartyOpsLevelAbility); ability != 0) {
      dbImageSetU32(set, kSkillSetFirstAbility, ability);
    }
  }
  // Comes last so that the grant just written to the skill set is part of what gets applied.
  refresh(c);
}

struct Keyed {
  int32_t key;
  stChara* record;
};

// Sorts the collected records by key; equal keys keep roster order, which first-match searches over
// the list rely on.
int32_t sortInto(Keyed* keyed, int32_t count, stChara** out) {
  if (count > 1) {
    std::stable_sort(keyed, keyed + count, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  }
  for (int32_t i = 0; i < count; ++i) out[i] = keyed[i].record;
  return count;
}

// Placed characters come first by slot, then those whose partner is placed, then the rest by order
// key. Character 4 has order key 5: in slot 0 with an unplaced partner it gets 5 - 4000 = -3995;
// unplaced with a partner in slot 1 it gets 5 - 300 = -295; with both unplaced it gets 5. The
// bands stay apart as long as order keys are below 100.
int32_t partyKey(int32_t id, int32_t partner) {
  return dbGetPartyOrderKey(id) + (dbGetFormationSlot(id) - kPartyOpsNoSlot) * 1000 +
         (dbGetFormationSlot(partner) - kPartyOpsNoSlot) * 100;
}

int32_t partyKeyOf(const stChara* c) { return partyKey(dbCharaGetId(c), dbCharaGetPartnerId(c)); }

// Leaves the keys at 0 for the caller to fill. The limit n applies in roster order, before any
// sorting, so a short buffer gets the first n matches and not the n best. The scan covers
// kRosterSize records, which is why the callers' arrays of that size cannot overflow.
int32_t collectRoster(Keyed* keyed, int32_t n, bool presentOnly, const stChara* except) {
  int32_t count = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize && count < n; ++i) {
    stChara* c = partyOpsRoster(i);
    if (c == nullptr || c == except) continue;
    if (known(c) && (!presentOnly || !dbCharaIsAway(c))) keyed[count++] = {0, c};
  }
  return count;
}

}  // namespace

void dbSetPartyHooks(const DbPartyHooks& hooks) { gPartyOpsHooks = hooks; }
const DbPartyHooks& dbPartyHooks() { return gPartyOpsHooks; }

// Joining and leaving ---------------------------------------------------------------------------------------

bool dbAddPartyMember(int32_t id) {
  const stChara* table = id != 0 ? dbSearchCharaPlayer(id) : nullptr;
  if (table == nullptr) return false;
  // The whole roster is searched for the id before an empty record is taken: a deleted record
  // leaves a hole, and stopping there would give a returning character a second record.
  if (stChara* c = anyRecord(id)) {
    // A returning character goes on with its old record; the table record is used below just to
    // replace equipment.
    dbPutU32(c, dbchara::kFlags, dbCharaGetFlags(c) & ~kCharaAway);
    checkEquipment(c, table);
    dbCharaRecover(c, 0);
    return true;
  }
  stChara* slot = anyRecordOrEmpty(0);
  if (slot == nullptr) {
    QV_LOG_INFO("database: the roster is full; character %d cannot join", id);
    return false;
  }
  dbCharaCopyRecord(slot, table);
  dbCharaRecover(slot, 2);
  setUpNewMember(slot);
  // Set directly because dbSetLeader demands a formation slot, and joining does not place the
  // character.
  if (dbGetLeaderId() == 0) dbSetLeaderId(static_cast<uint32_t>(id));
  return true;
}

void dbRemovePartyMember(int32_t id) {
  stChara* c = dbSearchPartyMember(id);
  if (c == nullptr) return;
  leaveFormation(c);
  // Set before the search below for the first present member, which could otherwise return the
  // character that is leaving.
  dbPutU32(c, dbchara::kFlags, dbCharaGetFlags(c) | kCharaAway);
  if (partyOpsFormationEmpty()) {
    if (const stChara* first = dbGetPartyMember(0)) {
      dbSetFormationSlot(dbCharaGetId(first), kPartyOpsNoSlot);
    } else {
      // Nobody is left, so character 1 joins again to have someone to place, even when it is the
      // one that was just removed.
      dbAddPartyMember(1);
      dbSetFormationSlot(1, kPartyOpsNoSlot);
    }
  }
  // Runs after the formation is refilled, because the new leader is taken from its slots.
  handOverLeader(id);
}

void dbDeletePartyMember(int32_t id) {
  stChara* c = anyRecord(id);
  if (!dbCharaIsWritable(c)) return;
  // Needs the id and partner still in the record, so it comes before the wipe.
  leaveFormation(c);
  // A zeroed record has id 0, which makes it an empty record that the next new member can take.
  std::memset(c->raw, 0, sizeof(c->raw));
  if (partyOpsFormationEmpty()) {
    // Unlike removal, deletion does not refill the formation. With leader id 0, the next newly
    // created member becomes leader in dbAddPartyMember.
    dbSetLeaderId(0);
  } else {
    handOverLeader(id);
  }
}

void dbRecoverParty() {
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = partyOpsRoster(i);
    if (c != nullptr && dbCharaGetId(c) != 0 && !dbCharaIsAway(c)) dbCharaRecover(c, 0);
  }
}

int32_t dbGetPartyMaxLevel() {
  int32_t level = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const stChara* c = partyOpsRoster(i);
    if (known(c) && !dbCharaIsAway(c)) level = std::max(level, dbCharaGetLevel(c));
  }
  return level;
}

int32_t dbGetLeadCharacterLevel() {
  const stChara* c = anyRecord(1);
  return c != nullptr ? dbCharaGetLevel(c) : 1;
}

void dbNotifyLevel99(const stChara* c) {
  if (c == nullptr || dbCharaGetLevel(c) < 99) return;
  dbUnlockTrophy(kLevel99Achievement);
  // Away members count with the level in their record. One character of 1..10 without a record, or
  // below 99, ends the check before the second achievement.
  for (int32_t id = 1; id <= kFirstCast; ++id) {
    const stChara* r = anyRecord(id);
    if (r == nullptr || dbCharaGetLevel(r) < 99) return;
  }
  dbUnlockTrophy(kCastLevel99Achievement);
}

int32_t dbCountActiveRosterRecords() {
  int32_t n = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) n += known(partyOpsRoster(i)) && !dbCharaIsAway(partyOpsRoster(i)) ? 1 : 0;
  return n;
}

int32_t dbCountRosterRecordsExcept(int32_t id) {
  int32_t n = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) n += known(partyOpsRoster(i)) && dbCharaGetId(partyOpsRoster(i)) != id ? 1 : 0;
  return n;
}

int32_t dbCountKnownRosterRecords() {
  int32_t n = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) n += known(partyOpsRoster(i)) ? 1 : 0;
  return n;
}

// Formation -------------------------------------------------------------------------------------------------

int32_t dbGetFormationSlotOfRecord(const stChara* c) { return c != nullptr ? rawSlotOf(dbCharaGetId(c)) : kPartyOpsNoSlot; }

// Packs the results: with slots 0 and 2 filled, out[0] and out[1] are written, so an index in the
// list is not a slot number. A null `out` gives 0.
int32_t dbListFormation(stChara** out, int32_t capacity, bool skipDead) {
  int32_t n = 0;
  for (int32_t slot = 0; slot < kSlots && out != nullptr && n < capacity; ++slot) {
    stChara* c = formationRecord(slot);
    if (c == nullptr || (skipDead && dbCharaIsDead(c))) continue;
    out[n++] = c;
  }
  return n;
}

bool dbSetFormationSlot(int32_t id, int32_t slot) {
  // Only a present character can stand in the formation; anything else would fight as a ghost.
  const stChara* c = dbSearchPartyMember(id);
  if (c == nullptr) return false;
  const int32_t current = dbGetFormationSlot(id);
  if (current != kPartyOpsNoSlot) {
    // Already placed: the two slot words are exchanged, so on a move from slot 2 to slot 0 the
    // occupant of 0 goes to 2, or 2 becomes empty when 0 was. A slot outside 0..3 leaves the
    // placing alone and still reports success.
    if (slot >= 0 && slot < kSlots) {
      const uint16_t there = static_cast<uint16_t>(dbGetFormationSlotId(slot));
      dbSetFormationSlotId(slot, static_cast<uint16_t>(dbGetFormationSlotId(current)));
      dbSetFormationSlotId(current, there);
    }
    return true;
  }
  // A couple shares one slot, so a character whose partner is already placed is refused.
  if (dbGetFormationSlot(dbCharaGetPartnerId(c)) != kPartyOpsNoSlot) return false;
  if (slot < 0 || slot >= kSlots) {
    slot = kPartyOpsNoSlot;
    for (int32_t s = 0; s < kSlots; ++s) {
      if (dbGetFormationSlotId(s) == 0) {
        slot = s;
        break;
      }
    }
    if (slot == kPartyOpsNoSlot) return false;
  }
  const int32_t occupant = dbGetFormationSlotId(slot);
  // Read before the slot is overwritten. The newcomer inherits the partner: if slot 1 holds 5
  // coupled with 9 and 3 is placed there, slot 1 holds 3, the couple becomes 3 and 9, and
  // dbSetCouple releases 5.
  const int32_t displacedPartner = occupant != 0 ? dbCharaGetPartnerId(anyRecord(occupant)) : 0;
  dbSetFormationSlotId(slot, static_cast<uint16_t>(id));
  if (displacedPartner != 0 && displacedPartner != id) dbSetCouple(id, displacedPartner);
  return true;
}

// Taking out the placed half of a couple leaves the other half in the slot, as leaveFormation
// passes it on. A character that was not placed also gives true, but its couple is still split.
bool dbRemoveFromFormation(int32_t id, bool leaderCheck) {
  if (leaderCheck && dbGetLeaderId() == static_cast<uint32_t>(id)) return false;
  stChara* c = anyRecord(id);
  if (c == nullptr) {
    // No record to split; a stray slot word still gives way.
    const int32_t slot = rawSlotOf(id);
    if (slot != kPartyOpsNoSlot) dbSetFormationSlotId(slot, 0);
    return true;
  }
  leaveFormation(c);
  return true;
}

void dbClearCoupleLink(int32_t id) { clearCouple(anyRecord(id)); }
void dbClearCoupleLinkOf(stChara* c) { clearCouple(c); }

void dbSetCouple(int32_t a, int32_t b) {
  if (a == 0 || b == 0 || a == b) return;
  stChara* ra = dbSearchPartyMember(a);
  stChara* rb = dbSearchPartyMember(b);
  if (ra == nullptr || rb == nullptr) return;
  // A couple has one slot between them, so two placed characters are refused and existing couples
  // stay as they are.
  if (dbGetFormationSlot(b) != kPartyOpsNoSlot && dbGetFormationSlot(a) != kPartyOpsNoSlot) return;
  // Former partners are released first; otherwise they would keep pointing at a character that now
  // belongs to someone else.
  clearCouple(ra);
  clearCouple(rb);
  dbPutU16(ra, dbchara::kPartner, static_cast<uint16_t>(b));
  dbPutU16(rb, dbchara::kPartner, static_cast<uint16_t>(a));
}

// Leader ------------------------------------------------------------------------------------------------------

bool dbSetLeaderIfPlaced(int32_t id, bool revive, bool aliveRequired) {
  stChara* c = dbSearchPartyMember(id);
  if (c == nullptr || dbGetFormationSlot(id) == kPartyOpsNoSlot) return false;
  // A dead character is accepted as it stands when aliveRequired is false. Otherwise `revive`
  // decides between recovering it first and refusing, and a refusal leaves the current leader in
  // place.
  if (aliveRequired && dbCharaIsDead(c)) {
    if (!revive) return false;
    dbCharaRecover(c, 0);
  }
  dbSetLeaderId(static_cast<uint32_t>(id));
  return true;
}

bool dbSetLeader(int32_t id, bool revive) { return dbSetLeaderIfPlaced(id, revive, true); }

int32_t dbGetLeader() { return static_cast<int32_t>(dbGetLeaderId()); }

// An empty formation counts as defeated, since no slot supplies a character with HP above 0.
bool dbIsFormationDefeated() {
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    const stChara* c = formationRecord(slot);
    if (c != nullptr && dbCharaGetHp(c) > 0) return false;
  }
  return true;
}

void dbReviveFallenFormation() {
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    stChara* c = formationRecord(slot);
    if (c != nullptr && dbCharaIsDead(c)) dbCharaSetHp(c, 1);
  }
}

// Orders ------------------------------------------------------------------------------------------------------

int32_t dbGetPartyOrderKey(int32_t id) { return id >= 1 && id <= 29 ? kOrderKeys[id - 1] : id; }

void dbSortIdsByPartyOrder(int32_t* ids, int32_t n) {
  if (ids == nullptr || n < 2) return;
  struct IdKey {
    int32_t key, id;
  };
  // Script lists are short; anything beyond the roster size stays unsorted at the end.
  IdKey keyed[dbimg::kRosterSize];
  const int32_t count = std::min(n, dbimg::kRosterSize);
  for (int32_t i = 0; i < count; ++i) {
    const stChara* c = dbSearchPartyMember(ids[i]);
    keyed[i] = {partyKey(ids[i], c != nullptr ? dbCharaGetPartnerId(c) : 0), ids[i]};
  }
  std::stable_sort(keyed, keyed + count, [](const IdKey& a, const IdKey& b) { return a.key < b.key; });
  for (int32_t i = 0; i < count; ++i) ids[i] = keyed[i].id;
}

int32_t dbListPartyMembers(stChara** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  Keyed keyed[dbimg::kRosterSize];
  const int32_t count = collectRoster(keyed, n, true, nullptr);
  for (int32_t i = 0; i < count; ++i) keyed[i].key = partyKeyOf(keyed[i].record);
  return sortInto(keyed, count, out);
}

int32_t dbListRosterRecords(stChara** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  Keyed keyed[dbimg::kRosterSize];
  const int32_t count = collectRoster(keyed, n, false, nullptr);
  for (int32_t i = 0; i < count; ++i) keyed[i].key = partyKeyOf(keyed[i].record);
  return sortInto(keyed, count, out);
}

int32_t dbListOthersByBond(const stChara* c, stChara** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  Keyed keyed[dbimg::kRosterSize];
  const int32_t count = collectRoster(keyed, n, false, c);
  const int32_t self = dbCharaGetId(c);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t other = dbCharaGetId(keyed[i].record);
    // Higher Bond comes first and the order key breaks ties: Bond 500 with key 7 gives 7 - 50000 =
    // -49993, ahead of Bond 499 with key 1 at -49899. Away characters are listed too, `c` itself
    // is not.
    keyed[i].key = dbGetPartyOrderKey(other) - 100 * dbGetBond(self, other);
  }
  return sortInto(keyed, count, out);
}

// Formation Bond ------------------------------------------------------------------------------------------

void dbAddFormationBond(int32_t amount) {
  const uint8_t* im = dbGetSaveImage();
  if (im == nullptr) return;
  const int32_t choice = dbImageGetI32(im, dbimg::kFormationChoice);
  const uint8_t* f = choice >= 1 && choice < kFormationIds ? dbTableIndex(kDbFormation, choice) : nullptr;
  if (f == nullptr) return;
  for (uint32_t k = 0; k < 8; ++k) {
    const int32_t s1 = dbI32(f, kFormationPairs + 8 * k);
    const int32_t s2 = dbI32(f, kFormationPairs + 4 + 8 * k);
    if (s1 < 1 || s2 < 1) continue;
    const int32_t x = dbGetFormationMember(s1 - 1);
    const int32_t y = dbGetFormationMember(s2 - 1);
    if (x <= 0 || y <= 0) continue;
    const int64_t s = static_cast<int64_t>(dbCharaGetAbility(dbSearchPartyMember(x), kFormationBondEffect)) +
                      dbCharaGetAbility(dbSearchPartyMember(y), kFormationBondEffect);
    // The summed effect is a percentage: amount 10 with 60 + 90 = 150 gives 15. Below 1 the amount
    // passes unchanged. The product is formed in 64 bits, so it cannot overflow before the clamp.
    const int64_t gain = s < 1 ? amount : static_cast<int64_t>(amount) * s / 100;
    dbAddBond(x, y, static_cast<int32_t>(std::clamp<int64_t>(gain, INT32_MIN, INT32_MAX)));
  }
}

void dbAddFormationPairBond() {
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    const stChara* c = formationRecord(slot);
    const int32_t p = dbCharaGetPartnerId(c);
    if (c == nullptr || p == 0) continue;
    const int64_t s = static_cast<int64_t>(dbCharaGetAbility(c, kCoupleBondEffect)) +
                      dbCharaGetAbility(dbSearchPartyMember(p), kCoupleBondEffect);
    int32_t gain;
    // The sum counts hundredths of a point: 250 gives 2, because the fraction is cut off, and
    // 10000 gives the maximum of 100. A sum of 0 still gives 1; a negative sum gives 0.
    if (s == 0) {
      gain = 1;
    } else if (s > 10000) {
      gain = 100;
    } else {
      gain = static_cast<int32_t>(static_cast<double>(std::max<int64_t>(s, 0)) * 0.01);
    }
    dbAddBond(dbCharaGetId(c), p, gain);
  }
}
