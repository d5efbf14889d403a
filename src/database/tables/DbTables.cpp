/*
 * Answers reads of the loaded tables, level files and strings through one atomic pointer to the
 * bound table set. While no set is bound, counts are 0 and record and string lookups give null.
 * Typed getters are thin casts over the generic table functions, which read by position, by key or
 * by id index. Searches differ in what they do with an unknown key: some give null, some log it,
 * and some fall back to the first record. The formatting helpers near the end fill in number
 * patterns, such as the percentage text from the system strings.
 */
#include "database/tables/DbTables.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "middleware/gst/Gst.h"

namespace {

// The set in use, not owned here: binding another one does not free it. Readers load it with
// acquire, which pairs with the release in dbTablesBind, so whatever was written to the set before
// binding is visible to them.
std::atomic<const DbTableSet*> gSet{nullptr};

// The common gate of the table functions: null without a bound set or for a number outside 0..31,
// so callers need one check only.
const DbTable* table(int32_t t) {
  const DbTableSet* set = gSet.load(std::memory_order_acquire);
  return set != nullptr && t >= 0 && t < kDbTableCount ? &set->tables[t] : nullptr;
}

// Only renames the pointer's type. Null stays null, which lets callers wrap a failed lookup
// without testing it, and the record types are plain byte arrays, so they need no alignment.
template <typename T>
const T* tablesAs(const uint8_t* record) {
  return reinterpret_cast<const T*>(record);
}

// Both parts must agree, since the same offset read as U16 and as I32 can give different values.
bool sameKey(DbKey a, DbKey b) { return a.kind == b.kind && a.offset == b.offset; }

// The first record in array order with this key: a walk over the records.
const uint8_t* walkBy(const DbTable* tb, DbKey key, int32_t value) {
  // Without the test for None, dbKeyRead would give 0 for every record and a search for 0 would
  // match the first one.
  if (tb == nullptr || key.kind == DbKeyKind::None) return nullptr;
  // A 16-bit field only ever holds 0..65535.
  if (key.kind == DbKeyKind::U16 && (value < 0 || value > 0xffff)) return nullptr;
  // Among records with the same key the earliest in the array wins.
  for (const uint8_t* r : tb->records)
    if (dbKeyRead(r, key) == value) return r;
  return nullptr;
}

// The same answer through the table's index on that key once it is built.
const uint8_t* searchBy(int32_t t, DbKey key, int32_t value) {
  // Tables can have several key indexes, such as one on the video id and one on the video's event;
  // the key passed in picks the one to use.
  const DbTable* tb = table(t);
  if (tb == nullptr) return nullptr;
  // A built index on the same key has the final word: a miss in it gives null and is not followed
  // by a walk.
  for (const DbKeyIndex& k : tb->searches)
    if (k.built() && sameKey(k.key(), key)) return k.find(value);
  // Reached when no index on this key is built, so the search works either way and only takes
  // longer.
  return walkBy(tb, key, value);
}

// The empty test is needed because front() on an empty vector is undefined.
const uint8_t* first(int32_t t) {
  const DbTable* tb = table(t);
  return tb != nullptr && !tb->records.empty() ? tb->records.front() : nullptr;
}

// Compares addresses and not contents, so a copy of a record is not found. The result 0 stands
// both for the first record and for one that is not in the table.
uint32_t positionOf(int32_t t, const void* record) {
  const DbTable* tb = table(t);
  if (tb == nullptr || record == nullptr) return 0;
  for (size_t i = 0; i < tb->records.size(); ++i)
    if (tb->records[i] == record) return static_cast<uint32_t>(i);
  return 0;
}

// An index search that logs an id inside the index that no record carries.
const uint8_t* indexSearch(int32_t t, int32_t id, const char* name) {
  // An id outside the index gives null without a log line; the message is kept for ids in range
  // that have no record. A null name turns the message off.
  const DbTable* tb = table(t);
  if (tb == nullptr || id < 0 || static_cast<uint32_t>(id) >= tb->indexSize) return nullptr;
  const uint8_t* r = dbTableIndex(t, id);
  if (r == nullptr && name != nullptr) QV_LOG_INFO("%s(%d) : NULL!", name, id);
  return r;
}

const DbTableSet* set() { return gSet.load(std::memory_order_acquire); }

// Accepts all 32 slots, not only the 24 that are loaded.
const DbLevelCapSet* capSet(int32_t n) {
  const DbTableSet* s = set();
  return s != nullptr && n >= 0 && n < kDbLevelTableSlots ? &s->levelCaps[n] : nullptr;
}

// Gives the single highest loaded part and not the parts together. The loaded count is tested
// first, because highestPart means nothing while no part is loaded.
const DbFileSlot* highestCapPart(const DbLevelCapSet* caps) {
  if (caps == nullptr || caps->loadedCount == 0) return nullptr;
  const DbFileSlot& part = caps->parts[caps->highestPart];
  return part.data != nullptr ? &part : nullptr;
}

}  // namespace

// Swaps the set in one step and returns the one bound before, so the caller can bind it again or
// dispose of it. Pointers obtained earlier still point into the old set, so it must outlive their
// use.
const DbTableSet* dbTablesBind(const DbTableSet* s) { return gSet.exchange(s, std::memory_order_acq_rel); }
const DbTableSet* dbTablesBound() { return set(); }

// Any table ------------------------------------------------------------------------------------------------------
uint32_t dbTableGetNum(int32_t t) {
  const DbTable* tb = table(t);
  return tb != nullptr ? static_cast<uint32_t>(tb->records.size()) : 0;
}
// Positions follow the array order, which is the sorted order for tables with a sort key and file
// order for the others.
const uint8_t* dbTableGet(int32_t t, uint32_t position) {
  const DbTable* tb = table(t);
  return tb != nullptr && position < tb->records.size() ? tb->records[position] : nullptr;
}
// Takes the key field from the table's definition. A table whose search key is None, such as
// stMuseum, finds nothing here.
const uint8_t* dbTableSearch(int32_t t, int32_t key) {
  const DbTableDef* def = dbTableDef(t);
  return def != nullptr ? searchBy(t, def->searchKey, key) : nullptr;
}
// Bypasses the key indexes on purpose of the call: it gives the answer of a plain walk, which an
// indexed search has to equal.
const uint8_t* dbTableSearchWalk(int32_t t, int32_t key) {
  const DbTableDef* def = dbTableDef(t);
  return def != nullptr ? walkBy(table(t), def->searchKey, key) : nullptr;
}
// Reads the slot of the id directly, without a search. The slot is null for an id that no record
// carries, and an index that is still empty gives null for every id.
const uint8_t* dbTableIndex(int32_t t, int32_t id) {
  const DbTable* tb = table(t);
  if (tb == nullptr || id < 0 || static_cast<size_t>(id) >= tb->index.size()) return nullptr;
  return tb->index[static_cast<size_t>(id)];
}
// Together with dbTableEnd this spans the record pointers. Without a set both are null, which a
// loop from begin to end sees as an empty range.
const uint8_t* const* dbTableBegin(int32_t t) {
  const DbTable* tb = table(t);
  return tb != nullptr ? tb->records.data() : nullptr;
}
const uint8_t* const* dbTableEnd(int32_t t) {
  const DbTable* tb = table(t);
  return tb != nullptr ? tb->records.data() + tb->records.size() : nullptr;
}

// Characters -------------------------------------------------------------------------------------------------------
uint32_t dbGetCharaPlayerNum() { return dbTableGetNum(kDbCharaPlayer); }
const stChara* dbGetCharaPlayer(uint32_t position) { return tablesAs<stChara>(dbTableGet(kDbCharaPlayer, position)); }
// Id 0 asks for the first player record and is not searched for; other unknown ids give null.
const stChara* dbSearchCharaPlayer(int32_t id) {
  return tablesAs<stChara>(id == 0 ? first(kDbCharaPlayer) : dbTableSearch(kDbCharaPlayer, id));
}
// Searches the first file as it was loaded, in file order, and leaves out the extra parts. It can
// therefore give another record than dbSearchCharaPlayer when an id occurs more than once.
const stChara* dbSearchCharaPlayerFile(int32_t id) {
  const DbTable* tb = table(kDbCharaPlayer);
  if (tb == nullptr || tb->partCount == 0 || id < 0 || id > 0xffff) return nullptr;
  const DbFileSlot& part = tb->parts[0];
  // The records lie back to back, so the step is sizeof(stChara), which the record header pins to
  // the on-disk 1528 bytes.
  for (uint32_t i = 0; part.records != nullptr && i < part.recordCount; ++i) {
    const uint8_t* r = part.records + static_cast<size_t>(i) * sizeof(stChara);
    // Offset 8 is the id field that the table definition names as the search key.
    if (dbU16(r, 8) == static_cast<uint32_t>(id)) return tablesAs<stChara>(r);
  }
  return nullptr;
}
// Gives 0 for a record that is not in the table, the same as for the first one.
uint32_t dbGetCharaPlayerIndex(const stChara* record) { return positionOf(kDbCharaPlayer, record); }
const stChara* dbGetCharaPlayerFirst() { return tablesAs<stChara>(first(kDbCharaPlayer)); }
uint32_t dbGetCharaMonsterNum() { return dbTableGetNum(kDbCharaMonster); }
const stChara* dbGetCharaMonster(uint32_t position) { return tablesAs<stChara>(dbTableGet(kDbCharaMonster, position)); }
const stChara* dbSearchCharaMonster(int32_t id) { return tablesAs<stChara>(dbTableSearch(kDbCharaMonster, id)); }
uint32_t dbGetCharaMonsterIndex(const stChara* record) { return positionOf(kDbCharaMonster, record); }
const stChara* dbGetCharaMonsterFirst() { return tablesAs<stChara>(first(kDbCharaMonster)); }
// Tells records of the two loaded character tables from other stChara pointers, such as copies, by
// asking the set which table the address belongs to.
bool dbIsTableChara(const void* record) {
  const DbTableSet* s = set();
  if (s == nullptr || record == nullptr) return false;
  const int32_t t = s->tableOf(record);
  return t == kDbCharaPlayer || t == kDbCharaMonster;
}

// Dungeons ----------------------------------------------------------------------------------------------------------
uint32_t dbGetDungeonNum() { return dbTableGetNum(kDbDungeon); }
const stDungeon* dbGetDungeon(uint32_t position) { return tablesAs<stDungeon>(dbTableGet(kDbDungeon, position)); }
const stDungeon* dbSearchDungeon(int32_t id) { return tablesAs<stDungeon>(dbTableSearch(kDbDungeon, id)); }
// Both group words, at 24 and 26, must match. No index covers the pair, so this walks the table
// and the first match wins.
const stDungeon* dbSearchDungeonByGroup(uint16_t a, uint16_t b) {
  const DbTable* tb = table(kDbDungeon);
  if (tb == nullptr) return nullptr;
  for (const uint8_t* r : tb->records)
    if (dbU16(r, 24) == a && dbU16(r, 26) == b) return tablesAs<stDungeon>(r);
  return nullptr;
}
const stDungeon* dbGetDungeonFirst() { return tablesAs<stDungeon>(first(kDbDungeon)); }

namespace {

// Marks the positions reachable from the start dungeon through non-zero links. Position 0 is never
// marked and ends a walk there; a marked position ends it too; unknown ids are ignored.
bool markLinked(const stDungeon* start, std::vector<uint8_t>& marks) {
  // The caller's marks are only filled in when this returns true; they then hold one byte per
  // dungeon position, 1 for reached and 0 otherwise.
  const DbTable* tb = table(kDbDungeon);
  if (start == nullptr || tb == nullptr) return false;
  const size_t n = tb->records.size();
  marks.assign(n, 0);
  // Maps ids to positions once, so that following a link does not need a walk over the table.
  std::unordered_map<int32_t, size_t> firstOf;  // the position dbSearchDungeon gives for an id
  firstOf.reserve(n);
  size_t startAt = n;
  for (size_t i = 0; i < n; ++i) {
    // emplace leaves an existing entry alone, so for a repeated id the earliest position stays, as
    // in a search.
    firstOf.emplace(static_cast<int32_t>(dbU16(tb->records[i], 0)), i);
    // The address finds the start's own position even when another dungeon carries the same id.
    if (tb->records[i] == start->raw) startAt = i;
  }
  // The start is not a record of the table, for example a copy, so its id is used to find the
  // position. If the id is unknown too, the marks stay all zero and the result is an empty set,
  // not a failure.
  if (startAt == n) {
    auto it = firstOf.find(static_cast<int32_t>(dbDungeonGetId(start)));
    if (it == firstOf.end()) return true;
    startAt = it->second;
  }
  // Positions still to visit, last in first out; this takes the place of recursion, so long chains
  // of links do not use up the call stack.
  std::vector<size_t> pending{startAt};
  while (!pending.empty()) {
    const size_t at = pending.back();
    pending.pop_back();
    // The test for a mark is what ends cycles: if A links to B and B back to A, A is dropped the
    // second time it comes up.
    if (at == 0 || marks[at] != 0) continue;
    marks[at] = 1;
    // Pushed from link 4 down to 0, so link 0 is taken off the stack first.
    for (int32_t k = 4; k >= 0; --k) {
      // Five i32 ids start at 6656; the last lies at 6656 + 16 = 6672 and ends at 6676, exactly
      // the record size.
      const int32_t id = dbI32(tb->records[at], 6656 + 4 * static_cast<uint32_t>(k));
      if (id == 0) continue;
      auto it = firstOf.find(id);
      if (it != firstOf.end()) pending.push_back(it->second);
    }
  }
  return true;
}

}  // namespace

// Marks are 0 or 1, so their sum is the number reached. The start counts itself unless it stands
// at position 0.
int32_t dbCountLinkedDungeons(const stDungeon* dungeon) {
  std::vector<uint8_t> marks;
  if (!markLinked(dungeon, marks)) return 0;
  int32_t count = 0;
  for (uint8_t m : marks) count += m;
  return count;
}

// Lists in table order and not in the order of the links. With a small n the list is cut short, so
// dbCountLinkedDungeons tells how much room is needed.
int32_t dbListLinkedDungeons(const stDungeon* dungeon, const stDungeon** out, int32_t n) {
  std::vector<uint8_t> marks;
  if (out == nullptr || !markLinked(dungeon, marks)) return 0;
  int32_t written = 0;
  // Starts at 1 because position 0 is never marked.
  for (size_t i = 1; i < marks.size() && written < n; ++i)
    if (marks[i] != 0) out[written++] = dbGetDungeon(static_cast<uint32_t>(i));
  return written;
}

// The same set as dbListLinkedDungeons, but with the start dungeon moved to the front. An n of 0
// or less is turned away at once, because the first write below is not checked against n.
int32_t dbListLinkedDungeonsFirst(const stDungeon* dungeon, const stDungeon** out, int32_t n) {
  std::vector<uint8_t> marks;
  if (out == nullptr || n <= 0 || !markLinked(dungeon, marks)) return 0;
  const DbTable* tb = table(kDbDungeon);
  int32_t written = 0;
  size_t startAt = marks.size();
  // Stays at marks.size() when the pointer is not a table record; the list is then in plain table
  // order.
  for (size_t i = 1; i < marks.size(); ++i)
    if (tb->records[i] == dungeon->raw) startAt = i;
  if (startAt < marks.size() && marks[startAt] != 0) out[written++] = dungeon;
  // The start was written already, so its position is skipped to keep it from appearing twice.
  for (size_t i = 1; i < marks.size() && written < n; ++i)
    if (marks[i] != 0 && i != startAt) out[written++] = dbGetDungeon(static_cast<uint32_t>(i));
  return written;
}

// Items and abilities ------------------------------------------------------------------------------------------------
uint32_t dbGetItemNum() { return dbTableGetNum(kDbItem); }
const stItem* dbGetItem(uint32_t position) { return tablesAs<stItem>(dbTableGet(kDbItem, position)); }
// Ids beyond the index give the first item, while an id inside it that no record carries gives
// null and a log line. Callers must therefore still expect null.
const stItem* dbSearchItem(int32_t id) {
  const DbTable* tb = table(kDbItem);
  // The cast also catches negative ids: -1 becomes 4294967295, which lies past the index, and
  // gives the first item.
  if (tb != nullptr && static_cast<uint32_t>(id) >= tb->indexSize) return dbGetItemFirst();
  return tablesAs<stItem>(indexSearch(kDbItem, id, "dbSearchItem"));
}
// Gives the same results as dbSearchItem but logs nothing, for ids that are expected to be missing
// at times.
const stItem* dbSearchItemRaw(int32_t id) {
  const DbTable* tb = table(kDbItem);
  if (tb != nullptr && static_cast<uint32_t>(id) >= tb->indexSize) return dbGetItemFirst();
  return tablesAs<stItem>(indexSearch(kDbItem, id, nullptr));
}
const stItem* dbGetItemFirst() { return tablesAs<stItem>(first(kDbItem)); }
uint32_t dbGetAbilityNum() { return dbTableGetNum(kDbAbility); }
const stAbility* dbGetAbility(uint32_t position) { return tablesAs<stAbility>(dbTableGet(kDbAbility, position)); }
// Falls back to the first ability for an unknown key, so null comes back only when the table is
// empty or no set is bound.
const stAbility* dbSearchAbility(int32_t key) {
  const uint8_t* r = dbTableSearch(kDbAbility, key);
  return tablesAs<stAbility>(r != nullptr ? r : first(kDbAbility));
}
const stAbility* dbGetAbilityFirst() { return tablesAs<stAbility>(first(kDbAbility)); }
// One icon number serves every ability, so the record is ignored and may be null.
int32_t dbAbilityGetIcon(const stAbility*) { return 82; }

// Treasure and rules --------------------------------------------------------------------------------------------------
uint32_t dbGetTreasureNum() { return dbTableGetNum(kDbTreasure); }
const stTreasure* dbGetTreasure(uint32_t position) { return tablesAs<stTreasure>(dbTableGet(kDbTreasure, position)); }
// An unknown key gives the first treasure, as with abilities; a caller that must know whether the
// key exists has to compare the key of the result.
const stTreasure* dbSearchTreasure(int32_t key) {
  const uint8_t* r = dbTableSearch(kDbTreasure, key);
  return tablesAs<stTreasure>(r != nullptr ? r : first(kDbTreasure));
}
const stTreasure* dbGetTreasureFirst() { return tablesAs<stTreasure>(first(kDbTreasure)); }
uint32_t dbGetDecisionNum() { return dbTableGetNum(kDbDecision); }
const stDecision* dbGetDecision(uint32_t position) { return tablesAs<stDecision>(dbTableGet(kDbDecision, position)); }
// Views the array of byte pointers as an array of record pointers, so rules can be walked without
// copying. The table has no sort key, so they come in file order.
const stDecision* const* dbGetDecisionBegin() {
  return reinterpret_cast<const stDecision* const*>(dbTableBegin(kDbDecision));
}
const stDecision* const* dbGetDecisionEnd() { return reinterpret_cast<const stDecision* const*>(dbTableEnd(kDbDecision)); }
uint32_t dbGetAvtDecNum() { return dbTableGetNum(kDbAvtDec); }
const stAvtDec* dbGetAvtDec(uint32_t position) { return tablesAs<stAvtDec>(dbTableGet(kDbAvtDec, position)); }
const stAvtDec* const* dbGetAvtDecBegin() { return reinterpret_cast<const stAvtDec* const*>(dbTableBegin(kDbAvtDec)); }
const stAvtDec* const* dbGetAvtDecEnd() { return reinterpret_cast<const stAvtDec* const*>(dbTableEnd(kDbAvtDec)); }

uint32_t dbGetTownNum() { return 0; }
const DbTownRecord* dbGetTown(uint32_t) { return nullptr; }
const DbTownRecord* dbSearchTown(int32_t) { return nullptr; }
const DbTownRecord* dbGetTownFirst() { return nullptr; }

// Avatars, skills, scopes, AI, gallery, avatar messages ------------------------------------------------------------------
uint32_t dbGetAvatarNum() { return dbTableGetNum(kDbAvatar); }
const stAvatar* dbGetAvatar(uint32_t position) { return tablesAs<stAvatar>(dbTableGet(kDbAvatar, position)); }
// Read through the id index, with a log line for an id in range that no avatar carries.
const stAvatar* dbSearchAvatar(int32_t id) { return tablesAs<stAvatar>(indexSearch(kDbAvatar, id, "dbSearchAvatar")); }
const stAvatar* dbGetAvatarFirst() { return tablesAs<stAvatar>(first(kDbAvatar)); }
uint32_t dbGetSkillNum() { return dbTableGetNum(kDbSkill); }
const stSkill* dbGetSkill(uint32_t position) { return tablesAs<stSkill>(dbTableGet(kDbSkill, position)); }
// An unknown skill id gives null without a log line or a fallback to the first record.
const stSkill* dbSearchSkill(int32_t id) { return tablesAs<stSkill>(dbTableSearch(kDbSkill, id)); }
const stSkill* dbGetSkillFirst() { return tablesAs<stSkill>(first(kDbSkill)); }
uint32_t dbGetSkillScopeNum() { return dbTableGetNum(kDbSkillScope); }
const stSkillScope* dbGetSkillScope(uint32_t position) { return tablesAs<stSkillScope>(dbTableGet(kDbSkillScope, position)); }
const stSkillScope* dbSearchSkillScope(int32_t id) { return tablesAs<stSkillScope>(dbTableSearch(kDbSkillScope, id)); }
const stSkillScope* dbGetSkillScopeFirst() { return tablesAs<stSkillScope>(first(kDbSkillScope)); }
uint32_t dbGetBattleAINum() { return dbTableGetNum(kDbBattleAI); }
const stBattleAI* dbGetBattleAI(uint32_t position) { return tablesAs<stBattleAI>(dbTableGet(kDbBattleAI, position)); }
const stBattleAI* dbSearchBattleAI(int32_t key) { return tablesAs<stBattleAI>(dbTableSearch(kDbBattleAI, key)); }
const stBattleAI* dbGetBattleAIFirst() { return tablesAs<stBattleAI>(first(kDbBattleAI)); }
uint32_t dbGetGalleryNum() { return dbTableGetNum(kDbGallery); }
const stGallery* dbGetGallery(uint32_t position) { return tablesAs<stGallery>(dbTableGet(kDbGallery, position)); }
const stGallery* dbSearchGallery(int32_t id) { return tablesAs<stGallery>(dbTableSearch(kDbGallery, id)); }
const stGallery* dbGetGalleryFirst() { return tablesAs<stGallery>(first(kDbGallery)); }
uint32_t dbGetAvtMsgNum() { return dbTableGetNum(kDbAvtMsg); }
const stAvtMsg* dbGetAvtMsg(uint32_t position) { return tablesAs<stAvtMsg>(dbTableGet(kDbAvtMsg, position)); }
const stAvtMsg* dbSearchAvtMsg(int32_t id) { return tablesAs<stAvtMsg>(indexSearch(kDbAvtMsg, id, "dbSearchAvtMsg")); }
const stAvtMsg* dbGetAvtMsgFirst() { return tablesAs<stAvtMsg>(first(kDbAvtMsg)); }

// Help, videos, areas, face portraits, museum -------------------------------------------------------------------------------
uint32_t dbGetHelpNum() { return dbTableGetNum(kDbHelp); }
const stHelp* dbGetHelp(uint32_t position) { return tablesAs<stHelp>(dbTableGet(kDbHelp, position)); }
const stHelp* dbSearchHelp(int32_t key) { return tablesAs<stHelp>(dbTableSearch(kDbHelp, key)); }
const stHelp* dbGetHelpFirst() { return tablesAs<stHelp>(first(kDbHelp)); }
uint32_t dbGetVideoNum() { return dbTableGetNum(kDbVideo); }
const stVideo* dbGetVideo(uint32_t position) { return tablesAs<stVideo>(dbTableGet(kDbVideo, position)); }
const stVideo* dbSearchVideo(int32_t id) { return tablesAs<stVideo>(dbTableSearch(kDbVideo, id)); }
// Searches the same table by another field, the i32 at offset 16, with an index on that field when
// one is built and a walk otherwise.
const stVideo* dbSearchVideoByEvent(int32_t eventId) {
  return tablesAs<stVideo>(searchBy(kDbVideo, kDbVideoEventKey, eventId));
}
uint32_t dbGetAreaNum() { return dbTableGetNum(kDbArea); }
const stArea* dbGetArea(uint32_t position) { return tablesAs<stArea>(dbTableGet(kDbArea, position)); }
const stArea* dbSearchArea(int32_t id) { return tablesAs<stArea>(dbTableSearch(kDbArea, id)); }
uint32_t dbGetFacePortraitNum() { return dbTableGetNum(kDbFacePortrait); }
const stFacePortrait* dbGetFacePortrait(uint32_t position) {
  return tablesAs<stFacePortrait>(dbTableGet(kDbFacePortrait, position));
}
// A portrait belongs to an event when one of its three group words equals the event id divided by
// 10: events 1230 to 1239 all look for group 123. Within that group the key at offset 6 must match
// as well, since the key alone may occur in other groups.
const stFacePortrait* dbSearchFacePortrait(uint32_t eventId, uint32_t key) {
  const auto group = static_cast<uint16_t>(eventId / 10);
  const DbTable* tb = table(kDbFacePortrait);
  if (tb == nullptr) return nullptr;
  for (const uint8_t* r : tb->records) {
    bool inEvent = false;
    // The test for 0 keeps unused group words from matching events 0 to 9, whose group is 0.
    for (uint32_t at : {0u, 2u, 4u}) inEvent = inEvent || (dbU16(r, at) != 0 && dbU16(r, at) == group);
    if (inEvent && dbU16(r, 6) == static_cast<uint16_t>(key)) return tablesAs<stFacePortrait>(r);
  }
  return nullptr;
}
uint32_t dbGetMuseumNum() { return dbTableGetNum(kDbMuseum); }
const stMuseum* dbGetMuseum(uint32_t position) { return tablesAs<stMuseum>(dbTableGet(kDbMuseum, position)); }
// Writes one entry per museum record in table order and returns how many were written. Locked
// records keep their place in the list, so entry i always belongs to record i.
int32_t dbListMuseum(DbMuseumEntry* out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  const uint32_t count = std::min(static_cast<uint32_t>(n), dbGetMuseumNum());
  const DbStateHooks& h = dbStateHooks();
  // Without the hook every entry is treated as locked; the missing hook is reported once per call
  // and only if there is an entry to decide.
  if (h.museumFlag == nullptr && count > 0) dbHookMissing("the museum flags");
  for (uint32_t i = 0; i < count; ++i) {
    const stMuseum* m = dbGetMuseum(i);
    const int32_t flag = dbMuseumGetFlag(m);
    if (h.museumFlag != nullptr && h.museumFlag(flag)) {
      out[i] = {flag, dbMuseumGetText(m)};
    } else {
      // A locked entry gets flag 0 and system text 306 in place of its own text.
      out[i] = {0, dbGetStrSystem(306)};
    }
  }
  return static_cast<int32_t>(count);
}

// Index-read tables ------------------------------------------------------------------------------------------------------------
const stDungeonObject* dbSearchDungeonObject(int32_t id) {
  // Reads the id index alone: an unknown or out-of-range id gives null, with no log line and no
  // fallback.
  return tablesAs<stDungeonObject>(dbTableIndex(kDbDungeonObject, id));
}
const stDungeonObjectEffect* dbSearchDungeonObjectEffect(int32_t id) {
  return tablesAs<stDungeonObjectEffect>(dbTableIndex(kDbDungeonObjectEffect, id));
}
const stDungeonObjectEmit* dbSearchDungeonObjectEmit(int32_t id) {
  return tablesAs<stDungeonObjectEmit>(dbTableIndex(kDbDungeonObjectEmit, id));
}
const stClassHeader* dbSearchClassHeader(int32_t id) { return tablesAs<stClassHeader>(dbTableIndex(kDbClassHeader, id)); }

// Level tables and class parameters -------------------------------------------------------------------------------------------------
uint32_t dbGetLevelTableNum(int32_t n) { return dbGetLevelCapSpan(n) + dbGetLevelUpCount(n); }
// Valid slots that were not loaded are read like the others, so the count comes straight from the
// slot.
uint32_t dbGetLevelUpCount(int32_t n) {
  const DbTableSet* s = set();
  return s != nullptr && n >= 0 && n < kDbLevelTableSlots ? s->levelUp[n].recordCount : 0;
}
const DbLevelEntry* dbGetLevelUpData(int32_t n) {
  const DbTableSet* s = set();
  return s != nullptr && n >= 0 && n < kDbLevelTableSlots ? tablesAs<DbLevelEntry>(s->levelUp[n].records) : nullptr;
}
// Counts 300 levels for each loaded part, so two parts give 600. This is a span and not a number
// of records; dbGetLevelCapCount gives the records actually present in the highest part.
uint32_t dbGetLevelCapSpan(int32_t n) {
  const DbLevelCapSet* caps = capSet(n);
  return caps != nullptr ? 300 * caps->loadedCount : 0;
}
uint32_t dbGetLevelCapCount(int32_t n) {
  const DbFileSlot* part = highestCapPart(capSet(n));
  return part != nullptr ? part->recordCount : 0;
}
// Points at the entries of the highest loaded part; dbGetLevelCapCount goes with it as the length.
const DbLevelEntry* dbGetLevelCapData(int32_t n) {
  const DbFileSlot* part = highestCapPart(capSet(n));
  return part != nullptr ? tablesAs<DbLevelEntry>(part->records) : nullptr;
}
// Joins two arrays into one numbering, the level-up entries first and then those of the highest
// cap part. With 99 level-up entries, i = 98 is the last of them and i = 99 is cap entry 0.
const DbLevelEntry* dbGetLevelEntry(int32_t n, uint32_t i) {
  const uint32_t up = dbGetLevelUpCount(n);
  if (i < up) return dbGetLevelUpData(n) + i;
  // Cannot wrap below zero, because i is at least up at this point.
  const uint32_t j = i - up;
  if (j < dbGetLevelCapCount(n)) return dbGetLevelCapData(n) + j;
  return nullptr;
}
// Class 0 has no file, so the valid ids are 1 to 255. The count is set to 0 when nothing is found,
// so a caller can loop on it without testing the pointer.
const DbClassParamEntry* dbGetClassParamData(int32_t c, uint32_t* count) {
  const DbTableSet* s = set();
  const DbFileSlot* slot = s != nullptr && c > 0 && c < kDbClassSlots ? &s->classParams[c] : nullptr;
  if (count != nullptr) *count = slot != nullptr ? slot->recordCount : 0;
  return slot != nullptr ? tablesAs<DbClassParamEntry>(slot->records) : nullptr;
}
// Like dbGetClassParamData, but for one of the three extra parts, numbered 0 to 2.
const DbClassParamEntry* dbGetClassParamPartData(int32_t c, int32_t part, uint32_t* count) {
  const DbTableSet* s = set();
  const DbFileSlot* slot = s != nullptr && c > 0 && c < kDbClassSlots && part >= 0 && part < kDbLevelCapParts
                               ? &s->classParamSets[c].parts[part]
                               : nullptr;
  if (count != nullptr) *count = slot != nullptr ? slot->recordCount : 0;
  return slot != nullptr ? tablesAs<DbClassParamEntry>(slot->records) : nullptr;
}
uint32_t dbGetClassParamPartsLoaded(int32_t c) {
  const DbTableSet* s = set();
  return s != nullptr && c > 0 && c < kDbClassSlots ? s->classParamSets[c].loadedCount : 0;
}
// Gives -1 when no part is loaded, since 0 is a valid part number.
int32_t dbGetClassParamHighestPart(int32_t c) {
  const DbTableSet* s = set();
  if (s == nullptr || c <= 0 || c >= kDbClassSlots || s->classParamSets[c].loadedCount == 0) return -1;
  return static_cast<int32_t>(s->classParamSets[c].highestPart);
}

// Strings ----------------------------------------------------------------------------------------------------------------------
namespace {

// Only ids below this are tracked. Larger ids can still be looked up, but they leave no mark and
// do not show in the log.
constexpr int32_t kStrUsedIds = 8192;
// Set from the loader threads too: each flag is its own atomic.
std::atomic<uint8_t> gStrUsed[kDbStringFileCount + 1][kStrUsedIds];

// Checks the id but not the file, so callers must pass 0 to 8. Row 8 is the additional one for
// lookups over the whole group. Relaxed order is enough because no other data depends on a flag.
void noteStrUsed(int32_t file, int32_t id) {
  if (id >= 0 && id < kStrUsedIds) gStrUsed[file][id].store(1, std::memory_order_relaxed);
}

}  // namespace

// Also accepts file 8, the row for texts asked for without naming a file.
bool dbStrWasUsed(int32_t file, int32_t id) {
  return file >= 0 && file <= kDbStringFileCount && id >= 0 && id < kStrUsedIds &&
         gStrUsed[file][id].load(std::memory_order_relaxed) != 0;
}

void dbForgetStrUsed() {
  for (auto& file : gStrUsed)
    for (auto& flag : file) flag.store(0, std::memory_order_relaxed);
}

// Writes the used ids of each row as ranges: 3, 4, 5 and 9 become " 3-5 9". Rows without a used id
// write nothing.
void dbLogStrUsed() {
  static const char* const kNames[kDbStringFileCount + 1] = {"SYSTEM", "MENU",  "SHOP", "BATTLE", "DUNGEON",
                                                             "TOWN",   "EVENT", "HELP", "any"};
  for (int32_t file = 0; file <= kDbStringFileCount; ++file) {
    // Ranges "a-b", a line at a time within the log's line length.
    std::string line;
    for (int32_t id = 0; id < kStrUsedIds; ++id) {
      if (!dbStrWasUsed(file, id)) continue;
      int32_t last = id;
      while (last + 1 < kStrUsedIds && dbStrWasUsed(file, last + 1)) ++last;
      line += " " + std::to_string(id);
      if (last > id) line += "-" + std::to_string(last);
      // The loop's own increment then moves on to the first id after the range.
      id = last;
      // Flushed only after a whole range was added, so a range is never split between two lines.
      if (line.size() > 900) {
        QV_LOG_INFO("database: %s texts used this run:%s", kNames[file], line.c_str());
        line.clear();
      }
    }
    // Writes what is left after the last full line.
    if (!line.empty()) QV_LOG_INFO("database: %s texts used this run:%s", kNames[file], line.c_str());
  }
}

// The lookup covers the whole string group and the caller names no file, so the use is noted in
// the additional row and not under one of the eight files.
const char* dbGetStr(int32_t id) {
  noteStrUsed(kDbStringFileCount, id);
  const DbTableSet* s = set();
  return s != nullptr ? gstrGroupFindString(s->stringGroup, id) : nullptr;
}
// The file number is checked before the use is noted, because noteStrUsed takes it as an array
// position unchecked. An id is noted even if the file has no text for it.
const char* dbGetStrFile(int32_t file, int32_t id) {
  const DbTableSet* s = set();
  if (s == nullptr || file < 0 || file >= kDbStringFileCount) return nullptr;
  noteStrUsed(file, id);
  return gstrFindString(s->strings[file].table, id);
}
const char* dbGetStrSystem(int32_t id) { return dbGetStrFile(kDbStrSystem, id); }
const char* dbGetStrMenu(int32_t id) { return dbGetStrFile(kDbStrMenu, id); }
const char* dbGetStrShop(int32_t id) { return dbGetStrFile(kDbStrShop, id); }
const char* dbGetStrBattle(int32_t id) { return dbGetStrFile(kDbStrBattle, id); }
const char* dbGetStrDungeon(int32_t id) { return dbGetStrFile(kDbStrDungeon, id); }
const char* dbGetStrTown(int32_t id) { return dbGetStrFile(kDbStrTown, id); }
const char* dbGetStrEvent(int32_t id) { return dbGetStrFile(kDbStrEvent, id); }
const char* dbGetStrSystemHelp(int32_t id) { return dbGetStrFile(kDbStrSystemHelp, id); }
// last is the highest allowed offset and not a count: with firstId 83 and last 9, n from 0 to 9
// gives texts 83 to 92, and n = 10 gives null.
const char* dbGetStrSystemRange(int32_t firstId, int32_t last, int32_t n) {
  return n >= 0 && n <= last ? dbGetStrSystem(firstId + n) : nullptr;
}
const char* dbGetStrSystem83(int32_t n) { return dbGetStrSystemRange(83, 9, n); }
const char* dbGetStrSystem93(int32_t n) { return dbGetStrSystemRange(93, 21, n); }
const char* dbGetStrSystem112(int32_t n) { return dbGetStrSystemRange(112, 128, n); }
const char* dbGetStrSystem190(int32_t n) { return dbGetStrSystemRange(190, 52, n); }
const char* dbGetStrSystem22(int32_t n) { return dbGetStrSystemRange(22, 4, n); }
const char* dbGetStrSystem48(int32_t n) { return dbGetStrSystemRange(48, 4, n); }
const char* dbGetStrSystem53(int32_t n) { return dbGetStrSystemRange(53, 5, n); }

// Reads the pattern itself instead of handing it to printf, so at most one number and one text are
// filled in, whatever the pattern contains. For example "%03d%%" with 7 gives "007%". A null
// pattern gives an empty string.
void dbFormatPattern(const char* pattern, int64_t number, bool withText, const char* text, char* buffer,
                     size_t size) {
  if (buffer == nullptr || size == 0) return;
  std::string out;
  // Without a text the slot counts as used from the start, so a %s stays in the output as written.
  bool numberUsed = false, textUsed = !withText;
  for (const char* p = pattern != nullptr ? pattern : ""; *p != '\0';) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      p += 2;
      continue;
    }
    // %[flags][width][length](d|i|u), or a bare %s.
    const char* q = p + 1;
    bool left = false, zero = false;
    // The flags '+', ' ' and '#' are read past but change nothing.
    for (; *q == '-' || *q == '0' || *q == '+' || *q == ' ' || *q == '#'; ++q) {
      left = left || *q == '-';
      zero = zero || *q == '0';
    }
    size_t width = 0;
    // Capped at 64 on each digit, so a long run of digits can neither overflow nor ask for a huge
    // field.
    for (; *q >= '0' && *q <= '9'; ++q) width = std::min<size_t>(width * 10 + static_cast<size_t>(*q - '0'), 64);
    while (*q == 'h' || *q == 'l') ++q;
    std::string field;
    // Length letters were skipped, since the number is always passed as 64 bits. A second number
    // conversion is not filled in.
    if (!numberUsed && (*q == 'd' || *q == 'i' || *q == 'u')) {
      field = std::to_string(number);
      numberUsed = true;
    } else if (!textUsed && *q == 's' && q == p + 1) {
      field = text != nullptr ? text : "";
      textUsed = true;
      width = 0;
    } else {
      // Copies the percent sign alone; the characters behind it are taken up as ordinary text in
      // the next rounds.
      out.push_back(*p++);  // anything else stands as written
      continue;
    }
    const size_t pad = width > field.size() ? width - field.size() : 0;
    // Left alignment goes before zero filling: with both flags the field is padded with spaces on
    // the right.
    if (left) {
      field.append(pad, ' ');
    } else {
      field.insert(0, pad, zero ? '0' : ' ');
    }
    out += field;
    p = q + 1;
  }
  // Never leave half of a multi-byte UTF-8 sequence at the end.
  size_t n = std::min(out.size(), size - 1);
  // out[n] is the first byte that no longer fits. While it is a continuation byte the cut moves
  // back to the start of its character: a two-byte character with room for one byte is dropped
  // whole.
  if (n < out.size()) {
    while (n > 0 && (static_cast<uint8_t>(out[n]) & 0xC0u) == 0x80u) --n;
  }
  // copy writes no terminator, so it is added by hand; n is at most size - 1, which leaves room
  // for it.
  out.copy(buffer, n);
  buffer[n] = '\0';
}

// The value widens from 32 to 64 bits, so large unsigned values do not turn negative.
void dbFormatNumberPattern(const char* pattern, uint32_t value, char* buffer, size_t size) {
  dbFormatPattern(pattern, value, false, nullptr, buffer, size);
}

// Values above 100 show as 100. The pattern is system text 14; if it cannot be found, the buffer
// gets an empty string and the result is still true.
bool dbFormatPercent(uint32_t percent, char* buffer, size_t size) {
  dbFormatNumberPattern(dbGetStrSystem(14), percent < 100 ? percent : 100, buffer, size);
  return true;
}

// The fraction is cut and not rounded: 0.5 gives 50 and 0.999 gives 99.
bool dbFormatPercentFloat(float fraction, char* buffer, size_t size) {
  // The range is tested on the float before the cast, because converting a negative or oversized
  // float to an unsigned integer is undefined.
  const float scaled = fraction * 100.0f;
  // Negative and not-a-number fractions read as 0; the percentage stops at 100 either way.
  const uint32_t percent = scaled > 0.0f ? (scaled < 100.0f ? static_cast<uint32_t>(scaled) : 100u) : 0u;
  return dbFormatPercent(percent, buffer, size);
}

// Derived values ------------------------------------------------------------------------------------------------------------------------
int32_t dbDungeonAreaIcon(int32_t area) { return area == 5 ? 328 : 328 + area; }
// Types 1 to 4 map to icons 329 to 332; every other value, negative ones included, shares icon
// 328.
int32_t dbKindIcon(int32_t type) { return type >= 1 && type <= 4 ? 328 + type : 328; }
// Needs both state hooks; if either is missing this is reported and the option stays closed.
bool dbEquipPhotoOptionOpen() {
  const DbStateHooks& h = dbStateHooks();
  if (h.systemFlag == nullptr || h.partyCount == nullptr) {
    dbHookMissing("the system flags and the party");
    return false;
  }
  // More than 2 means a party of at least three, and system flag 6 must be set as well.
  return h.systemFlag(6) && h.partyCount() > 2;
}

// Plain record lookups of tables whose game rules live in the state layer; tools read tables without
// pulling that layer in.
const stMission* dbSearchMission(int32_t id) {
  // Mission ids start at 1, so 0 means no mission here. The upper limit comes from the save image
  // constants and not from the size of the index.
  if (id < 1 || id >= dbimg::kMissionCount) return nullptr;
  return reinterpret_cast<const stMission*>(dbTableIndex(kDbMission, id));
}

const stPlan* dbSearchPlan(int32_t id) {
  // Unlike missions, plan id 0 is passed on to the index.
  if (id < 0 || id >= dbimg::kPlanCount) return nullptr;
  return reinterpret_cast<const stPlan*>(dbTableIndex(kDbPlan, id));
}

// This table has no id index, so the key goes through the general search.
const stRandomItem* dbSearchRandomItem(int32_t key) { return reinterpret_cast<const stRandomItem*>(dbTableSearch(kDbRandomItem, key)); }

const stClassExp* dbSearchClassExp(int32_t level) {
  // The number is a level, although its limit is the class count of the save image constants.
  if (level < 0 || level >= dbimg::kClassCount) return nullptr;
  return reinterpret_cast<const stClassExp*>(dbTableIndex(kDbClassExp, level));
}

const stFormation* dbSearchFormation(int32_t id) {
  if (id < 0 || id >= dbimg::kFormationCount) return nullptr;
  return reinterpret_cast<const stFormation*>(dbTableIndex(kDbFormation, id));
}

const stScenarioTitle* dbSearchScenarioTitle(int32_t key) {
  // Keys of 0 or less count as no title and are turned away before the search, even if a record
  // should hold such a key.
  if (key <= 0) return nullptr;
  return reinterpret_cast<const stScenarioTitle*>(dbTableSearch(kDbScenarioTitle, key));
}

// Searches by the i32 at the start of the record and gives null for an unknown key.
const stVornakTransSkill* dbSearchTransSkill(int32_t key) {
  return reinterpret_cast<const stVornakTransSkill*>(dbTableSearch(kDbVornakTransSkill, key));
}
