// Dungeon states, their modifiers and the dungeon-entry record on the save image.

#include "database/state/DbDungeon.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/util/CrtRandom.h"

namespace {

using namespace dbdungeon;

// Keeps one fixed-size state per dungeon in an array inside the save image and appends it when a
// known dungeon is first asked for. Callers pass a dungeon record; its id leads to the state,
// whose flag, bit-set and modifier words are changed in place, so a change is in the image at
// once. Some marks and modifiers spread to linked dungeons through linked(). dbRecordDungeonEntry
// begins a visit by filling the entry block, enemy groups and treasures. gHooks lends the
// rule-side functions and has to be set first; without an image no state can be had.
constexpr int32_t kDefaultArea = 5;  // a stored area of 0
// Also the size of the path array that linkedOpen writes, so the two have to change together.
constexpr int32_t kKnownDepth = 8;
constexpr int32_t kMapKeys = 10;
constexpr int32_t kNewsResult = 5;
constexpr int32_t kDungeonRule = 5;
constexpr int32_t kMapRule = 6;
constexpr int32_t kPlanCount = 3072;
// The image holds one state byte per plan id; this bit in it says done.
constexpr uint8_t kPlanDone = 1u << 1;
constexpr uint32_t kDungeonAreaWord = 8;  // the kind word of the information block
constexpr uint32_t kEnemySlotFlags = 60;  // first enemy slot of a battle parameter record
constexpr int32_t kGroupCount = 15;
constexpr int32_t kCurrentVariant = 3;

DbDungeonHooks gHooks;

uint8_t* image() { return dbGetSaveImage(); }

uint8_t* raw(DungeonState* s) { return s->raw; }
const uint8_t* raw(const DungeonState* s) { return s->raw; }

uint16_t getU16(const DungeonState* s, size_t at) { return dbU16(raw(s), static_cast<uint32_t>(at)); }
void putU16(DungeonState* s, size_t at, uint16_t v) { dbPutU16(raw(s), static_cast<uint32_t>(at), v); }
uint32_t getU32(const DungeonState* s, size_t at) { return dbU32(raw(s), static_cast<uint32_t>(at)); }
void putU32(DungeonState* s, size_t at, uint32_t v) { dbPutU32(raw(s), static_cast<uint32_t>(at), v); }
float getF32(const DungeonState* s, size_t at) { return dbF32(raw(s), static_cast<uint32_t>(at)); }
// Stores the float's bit pattern through the 32-bit writer; getF32 reads it back unchanged.
void putF32(DungeonState* s, size_t at, float v) { putU32(s, at, std::bit_cast<uint32_t>(v)); }

// Modifiers are pairs of 32-bit words, 8 bytes apart. The first word is a mode for A and B and a
// rate for C, D and E; the second counts visits.
size_t modeAt(DbModifier m) { return kModifiers + 8u * static_cast<size_t>(m); }
size_t visitsAt(DbModifier m) { return modeAt(m) + 4; }

int32_t stateCount() {
  const uint8_t* im = image();
  if (im == nullptr) return 0;
  const uint32_t n = dbImageGetU32(im, dbimg::kDungeonCount);
  // A stored count above the capacity is cut down, so loops over the count stay inside the array.
  // The comparison is unsigned, so a huge value cannot turn negative first.
  return n > static_cast<uint32_t>(kCapacity) ? kCapacity : static_cast<int32_t>(n);
}

// Checks nothing: the image must exist and i must be within 0..kCapacity - 1.
DungeonState* slot(int32_t i) {
  return reinterpret_cast<DungeonState*>(image() + dbimg::kDungeonStates + dbimg::kDungeonStateSize * static_cast<size_t>(i));
}

int32_t recordId(const stDungeon* d) { return d != nullptr ? dbDungeonGetId(d) : 0; }

// May append a state to the image, even when called from a plain query; null when the table is
// full or the id is unknown.
DungeonState* stateOf(const stDungeon* d) { return d != nullptr ? dbGetDungeonState(dbDungeonGetId(d)) : nullptr; }
// Never appends, for callers that must leave a dungeon without a state as it is.
DungeonState* existingOf(const stDungeon* d) { return d != nullptr ? dbFindDungeonState(dbDungeonGetId(d)) : nullptr; }

// True when at least one of the bits is set, not all of them.
bool testFlags(const stDungeon* d, uint16_t bits) {
  const DungeonState* s = stateOf(d);
  return s != nullptr && (getU16(s, kFlags) & bits) != 0;
}

// The result says whether there was a state to write, not whether a bit changed.
bool setWordBits(DungeonState* s, size_t at, uint16_t bits, bool set) {
  if (s == nullptr) return false;
  const uint16_t w = getU16(s, at);
  putU16(s, at, set ? static_cast<uint16_t>(w | bits) : static_cast<uint16_t>(w & ~bits));
  return true;
}

bool bitIndexOk(int32_t n, int32_t limit, const char* what) {
  // The check comes before the shift in testBit and setBit, so a bad index is logged and changes
  // nothing.
  if (n >= 0 && n < limit) return true;
  QV_LOG_WARN("dungeon: bit %d of %s is outside its word", n, what);
  return false;
}

bool testBit(const stDungeon* d, size_t at, int32_t n, int32_t limit, const char* what) {
  if (!bitIndexOk(n, limit, what)) return false;
  const DungeonState* s = stateOf(d);
  return s != nullptr && (getU16(s, at) & (1u << n)) != 0;
}

bool setBit(const stDungeon* d, size_t at, int32_t n, bool set, int32_t limit, const char* what) {
  if (!bitIndexOk(n, limit, what)) return false;
  return setWordBits(stateOf(d), at, static_cast<uint16_t>(1u << n), set);
}

// Sets or clears a flag on the state, appending one when needed; false only when no state can be had.
bool setFlag(const stDungeon* d, uint16_t bit, bool set) {
  if (d == nullptr || dbDungeonGetId(d) == 0) return false;
  return setWordBits(dbGetDungeonState(dbDungeonGetId(d)), kFlags, bit, set);
}

void forEachSlot(void (*fn)(DungeonState*)) {
  // The loop runs over the whole capacity, not just the counted states. Slots behind the count are
  // zeroed again by dbGetDungeonState before use.
  if (image() == nullptr) return;
  for (int32_t i = 0; i < kCapacity; ++i) fn(slot(i));
}

// The dungeon and the dungeons linked to it (the dungeon itself first).
int32_t linked(const stDungeon* d, const stDungeon** out) {
  // The caller's array must hold kCapacity entries.
  const int32_t n = dbListLinkedDungeonsFirst(d, out, kCapacity);
  if (n > 0) return n;
  out[0] = d;  // a record outside the bound table still counts for itself
  return d != nullptr ? 1 : 0;
}

bool setModifierCDE(const stDungeon* d, DbModifier which, float rate, uint32_t visits) {
  if (d == nullptr) return false;
  const stDungeon* list[kCapacity];
  const int32_t n = linked(d, list);
  for (int32_t i = 0; i < n; ++i) {
    // Only the dungeon itself may get a new state; a linked one without a state is skipped and
    // does not pick the modifier up later.
    DungeonState* s = i == 0 ? stateOf(list[i]) : existingOf(list[i]);
    if (s == nullptr) continue;
    // The clearing includes `which`, so its own visits are written afterwards. With visits 0 the
    // other modifiers keep running and just this one ends.
    if (visits != 0) {
      for (DbModifier m : {DbModifier::A, DbModifier::B, DbModifier::C, DbModifier::D, DbModifier::E})
        putU32(s, visitsAt(m), 0);
    }
    putF32(s, modeAt(which), rate);
    putU32(s, visitsAt(which), visits);
  }
  return true;
}

float modifierRate(const stDungeon* d, DbModifier which) {
  const DungeonState* s = stateOf(d);
  // A rate counts only while visits are left; otherwise the neutral 1.0 is given, whatever rate is
  // still stored.
  if (s == nullptr || getU32(s, visitsAt(which)) == 0) return 1.0f;
  return getF32(s, modeAt(which));
}

bool setModifierAB(const stDungeon* d, bool (*apply)(const stDungeon*, int32_t), int32_t value, const char* what) {
  if (d == nullptr) return false;
  if (apply == nullptr) {
    dbHookMissing(what);
    return false;
  }
  const stDungeon* list[kCapacity];
  const int32_t n = linked(d, list);
  bool any = false;
  // apply stands left of ||, so it runs for each linked dungeon even after one has succeeded.
  for (int32_t i = 0; i < n; ++i) any = apply(list[i], value) || any;
  return any;
}

int32_t firstRuleResult(int32_t kind, int32_t key, int32_t key2) {
  if (gHooks.firstRuleResult == nullptr) {
    dbHookMissing("the decision rules of dungeon news");
    // 0 differs from kNewsResult, so without the hook the rules report no news.
    return 0;
  }
  return gHooks.firstRuleResult(kind, key, key2);
}

// Depth-first over the links; `path` holds the ids on the way down so a cycle is followed once.
bool linkedOpen(const stDungeon* d, int32_t depth, int32_t* path) {
  // Calls run at depths 0..7; this stops the next one before it would write past path.
  if (depth >= kKnownDepth) return false;
  path[depth] = dbDungeonGetId(d);
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t id = dbDungeonGetLink(d, i);
    if (id == 0) continue;
    const stDungeon* next = dbSearchDungeon(id);
    if (next == nullptr) continue;
    bool onPath = false;
    // Covers the current dungeon too, so a link to itself is skipped. On links 5 to 7 to 5, the
    // second 5 is found in path[0]. Only the way down is remembered, so two branches may still
    // visit the same dungeon.
    for (int32_t k = 0; k <= depth; ++k) onPath = onPath || path[k] == id;
    if (onPath) continue;
    const DungeonState* s = dbFindDungeonState(id);  // a dungeon without a state is not open
    if (s != nullptr && (getU16(s, kFlags) & kOpen) != 0) return true;
    if (linkedOpen(next, depth + 1, path)) return true;
  }
  return false;
}

// Scans the whole plan table for a finished plan of the kind that names this dungeon among its
// four targets.
bool planOfKindNames(const stDungeon* d, int32_t kind) {
  const int32_t id = recordId(d);
  const uint8_t* im = image();
  if (id == 0 || im == nullptr) return false;
  const uint32_t n = dbTableGetNum(kDbPlan);
  for (uint32_t i = 0; i < n; ++i) {
    const stPlan* p = reinterpret_cast<const stPlan*>(dbTableGet(kDbPlan, i));
    if (p == nullptr || dbPlanGetKind(p) != kind) continue;
    const int32_t plan = dbPlanGetId(p);
    // The range test has to come first, since the plan id is the index into the state bytes.
    if (plan >= kPlanCount || (im[dbimg::kPlanStates + static_cast<size_t>(plan)] & kPlanDone) == 0) continue;
    for (int32_t t = 0; t < 4; ++t)
      if (dbPlanGetTarget(p, t) != 0 && dbPlanGetTarget(p, t) == id) return true;
  }
  return false;
}

// A group counts when its encounter of the current variant names an enemy; `flagged` also asks for
// bit 0 of that enemy slot's flags.
uint16_t groupBits(const stDungeon* d, bool flagged) {
  uint16_t bits = 0;
  for (int32_t g = 0; g < kGroupCount; ++g) {
    const BattleParam* p = dbDungeonGetEncounter(d, g, kCurrentVariant);
    if (p == nullptr || dbDungeonGetEnemyId(d, g, kCurrentVariant) == 0) continue;
    if (flagged && (dbU16(p, kEnemySlotFlags) & 1u) == 0) continue;
    // Group g becomes bit g: groups 0 and 3 alone give 1 + 8 = 9.
    bits = static_cast<uint16_t>(bits | (1u << g));
  }
  return bits;
}

uint8_t* entry() { return image(); }

}  // namespace

void dbSetDungeonHooks(const DbDungeonHooks& hooks) { gHooks = hooks; }
const DbDungeonHooks& dbDungeonHooks() { return gHooks; }

// States ------------------------------------------------------------------------------------------------

int32_t dbGetDungeonStateCount() { return stateCount(); }

DungeonState* dbFindDungeonState(int32_t id) {
  if (id <= 0 || image() == nullptr) return nullptr;
  const int32_t n = stateCount();
  // A linear search in which the first match wins. Ids are stored in 16 bits, so a larger id finds
  // nothing.
  for (int32_t i = 0; i < n; ++i)
    if (getU16(slot(i), kId) == id) return slot(i);
  return nullptr;
}

DungeonState* dbGetDungeonState(int32_t id) {
  if (DungeonState* s = dbFindDungeonState(id)) return s;
  if (id <= 0 || id > 0xFFFF || image() == nullptr) return nullptr;
  const int32_t n = stateCount();
  // States are not removed to make room: once the table is full, a new dungeon gets null, and
  // callers have to cope.
  if (n >= kCapacity) return nullptr;
  const stDungeon* d = dbSearchDungeon(id);
  if (d == nullptr) return nullptr;
  DungeonState* s = slot(n);
  // Wipes what the slot held before. The count is raised last, after id and area are in place, so
  // a counted slot is a filled one.
  std::memset(s->raw, 0, sizeof s->raw);
  putU16(s, kId, static_cast<uint16_t>(id));
  putU16(s, kArea, dbU16(d, kDungeonAreaWord));
  dbImageSetU32(image(), dbimg::kDungeonCount, static_cast<uint32_t>(n + 1));
  return s;
}

// Takes the position in the array, not a dungeon id.
DungeonState* dbGetDungeonStateAt(int32_t index) {
  return index >= 0 && index < stateCount() ? slot(index) : nullptr;
}

uint16_t dbDungeonStateGetId(const DungeonState* s) { return s != nullptr ? getU16(s, kId) : 0; }
uint16_t dbDungeonStateGetFlags(const DungeonState* s) { return s != nullptr ? getU16(s, kFlags) : 0; }
int32_t dbDungeonStateGetArea(const DungeonState* s) {
  if (s == nullptr) return 0;
  const int32_t area = getU16(s, kArea);
  // A state with area 0 reports 5, while a missing state reports 0.
  return area == 0 ? kDefaultArea : area;
}

// Flags ---------------------------------------------------------------------------------------------------

bool dbSetDungeonOpen(const stDungeon* dungeon, bool open) {
  if (dungeon == nullptr || dbDungeonGetId(dungeon) == 0) return false;
  DungeonState* s = dbGetDungeonState(dbDungeonGetId(dungeon));
  if (s == nullptr) return false;
  const uint16_t flags = getU16(s, kFlags);
  if (!open) {
    // Closing takes away the open bit alone; the other marks survive.
    putU16(s, kFlags, static_cast<uint16_t>(flags & ~kOpen));
  } else if ((flags & kOpen) == 0) {
    // The marks are set only on the step from closed to open. Opening an open dungeon again does
    // not bring back marks cleared in the meantime.
    putU16(s, kFlags, static_cast<uint16_t>(flags | kOpenedMarks));
  }
  return true;
}

bool dbIsDungeonOpen(const stDungeon* dungeon) { return testFlags(dungeon, kOpen); }
bool dbIsDungeonNew(const stDungeon* dungeon) { return testFlags(dungeon, kNew); }
bool dbIsDungeonNewsMark(const stDungeon* dungeon) { return testFlags(dungeon, kNewsMark); }
bool dbClearDungeonNew(const stDungeon* dungeon) { return setWordBits(stateOf(dungeon), kFlags, kNew, false); }

bool dbClearDungeonNewsMark(const stDungeon* dungeon) {
  DungeonState* s = existingOf(dungeon);  // a dungeon never met earns nothing
  if (s == nullptr) return false;
  // The trophy call depends on the id alone and is made even if the mark was already clear.
  switch (dbDungeonGetId(dungeon)) {
    case 18: case 28: case 38: dbUnlockTrophy(30); break;
    case 29: case 39: dbUnlockTrophy(31); break;
    case 41: dbUnlockTrophy(32); break;
    default: break;
  }
  return setWordBits(s, kFlags, kNewsMark, false);
}

bool dbSetDungeonMark8(const stDungeon* dungeon, bool set) {
  const int32_t id = recordId(dungeon);
  // Ids outside 1..89, and 66, are refused before a state could be appended.
  if (id < 1 || id > 89 || id == 66) return false;
  return setFlag(dungeon, kMark8, set);
}

bool dbTestDungeonFlags(const stDungeon* dungeon, uint32_t mask) {
  // Asks without appending a state, unlike the single-flag queries around it.
  const DungeonState* s = existingOf(dungeon);
  return s != nullptr && (getU16(s, kFlags) & mask) != 0;
}

bool dbSetDungeonVisitMark(const stDungeon* dungeon, bool set) { return setFlag(dungeon, kVisitMark, set); }
bool dbIsDungeonVisitMark(const stDungeon* dungeon) { return testFlags(dungeon, kVisitMark); }
bool dbSetDungeonMark5(const stDungeon* dungeon, bool set) { return setFlag(dungeon, kMark5, set); }
bool dbIsDungeonNotMark5(const stDungeon* dungeon) {
  const DungeonState* s = stateOf(dungeon);
  // Not the plain opposite of the mark: without a state this is false as well.
  return s != nullptr && (getU16(s, kFlags) & kMark5) == 0;
}

bool dbSetDungeonMark6(const stDungeon* dungeon, bool set) {
  if (dungeon == nullptr) return false;
  const stDungeon* list[kCapacity];
  const int32_t n = linked(dungeon, list);
  bool done = false;
  // setFlag stands first so that it runs for the whole list. It appends states where needed, so
  // linked dungeons never entered get the mark too.
  for (int32_t i = 0; i < n; ++i) done = setFlag(list[i], kMark6, set) || done;
  return done;
}

bool dbIsDungeonFlag6(const stDungeon* dungeon) { return testFlags(dungeon, kMark6); }

void dbResetVisitMarks() {
  forEachSlot([](DungeonState* s) {
    setWordBits(s, kFlags, kVisitMark, false);
    putU16(s, kBitSetB, 0);
    // The ready mark lies in the same word and goes with it, so the next dbRecordDungeonEntry
    // fills the groups again.
    putU16(s, kEnemyGroups, 0);
  });
}

void dbClearVisitMarks() {
  forEachSlot([](DungeonState* s) { setWordBits(s, kFlags, kVisitMark, false); });
}
void dbClearBitSetB() {
  forEachSlot([](DungeonState* s) { putU16(s, kBitSetB, 0); });
}
void dbClearEnemyGroups() {
  // Drops the ready mark along with the group bits.
  forEachSlot([](DungeonState* s) { putU16(s, kEnemyGroups, 0); });
}

bool dbSetDungeonEvent(const stDungeon* dungeon, int32_t event) {
  DungeonState* s = stateOf(dungeon);
  if (s == nullptr) return false;
  // Keeps the low 16 bits, so 65539 is stored as 3. The value 0 means no event.
  putU16(s, kEvent, static_cast<uint16_t>(event));
  return true;
}

int32_t dbTakeDungeonEvent(const stDungeon* dungeon) {
  DungeonState* s = stateOf(dungeon);
  if (s == nullptr) return 0;
  const int32_t event = getU16(s, kEvent);
  // Taking clears the event, so a second call returns 0 until another is set.
  putU16(s, kEvent, 0);
  return event;
}

bool dbTestBitSetA(const stDungeon* d, int32_t n) { return testBit(d, kBitSetA, n, 16, "bit set A"); }
bool dbSetBitSetA(const stDungeon* d, int32_t n) { return setBit(d, kBitSetA, n, true, 16, "bit set A"); }
bool dbTestBitSetB(const stDungeon* d, int32_t n) { return testBit(d, kBitSetB, n, 16, "bit set B"); }
bool dbSetBitSetB(const stDungeon* d, int32_t n, bool set) { return setBit(d, kBitSetB, n, set, 16, "bit set B"); }
bool dbTestEnemyGroup(const stDungeon* d, int32_t n) { return testBit(d, kEnemyGroups, n, kGroupCount, "the enemy groups"); }
bool dbSetEnemyGroup(const stDungeon* d, int32_t n, bool set) {
  // The limit is the 15 groups, so bit index 15 is refused here although the word has 16 bits.
  return setBit(d, kEnemyGroups, n, set, kGroupCount, "the enemy groups");
}
// Leaves the group bits alone. A later dungeon entry then sees the groups as already filled and
// does not add them from the table.
bool dbSetEnemyGroupsReady(const stDungeon* d) { return setWordBits(stateOf(d), kEnemyGroups, kGroupsReady, true); }
bool dbAreEnemyGroupsReady(const stDungeon* d) {
  const DungeonState* s = stateOf(d);
  return s != nullptr && (getU16(s, kEnemyGroups) & kGroupsReady) != 0;
}
bool dbTestBitSetC(const stDungeon* d, int32_t n) { return testBit(d, kBitSetC, n, 16, "bit set C"); }
bool dbSetBitSetC(const stDungeon* d, int32_t n, bool set) { return setBit(d, kBitSetC, n, set, 16, "bit set C"); }

bool dbMarkEnemyGroupsFromTable(const stDungeon* dungeon) {
  DungeonState* s = stateOf(dungeon);
  if (s == nullptr) return false;
  // Only adds bits: groups already set stay, and the ready mark is not touched.
  return setWordBits(s, kEnemyGroups, groupBits(dungeon, true), true);
}

uint8_t* dbGetDungeonMapRecord(const stDungeon* dungeon) {
  DungeonState* s = stateOf(dungeon);
  // Points into the live image, so writing through it changes the saved record directly.
  return s != nullptr ? raw(s) + kMapRecord : nullptr;
}

// With no output array the record look-up is skipped, so this can count a state that the list
// would leave out.
int32_t dbCountOpenDungeons(int32_t area) { return dbListOpenDungeons(area, nullptr, kCapacity); }

int32_t dbListOpenDungeons(int32_t area, const stDungeon** out, int32_t n) {
  int32_t found = 0;
  const int32_t count = stateCount();
  for (int32_t i = 0; i < count && found < n; ++i) {
    const DungeonState* s = slot(i);
    if ((getU16(s, kFlags) & kOpen) == 0) continue;
    // Area 0 asks for all areas. The area is read through dbDungeonStateGetArea, so a stored 0 is
    // listed under 5.
    if (area != 0 && dbDungeonStateGetArea(s) != area) continue;
    if (out != nullptr) {
      const stDungeon* d = dbSearchDungeon(getU16(s, kId));
      if (d == nullptr) continue;  // a state whose record has gone lists nothing
      // found moves on only after a record is stored, so the output has no gaps.
      out[found] = d;
    }
    ++found;
  }
  return found;
}

bool dbIsDungeonKnown(const stDungeon* dungeon) {
  const DungeonState* s = stateOf(dungeon);
  if (s == nullptr) return false;
  // Its own open flag settles it; only a closed dungeon needs the search through its links.
  if ((getU16(s, kFlags) & kOpen) != 0) return true;
  int32_t path[kKnownDepth] = {};
  return linkedOpen(dungeon, 0, path);
}

bool dbDungeonHasNews(const stDungeon* dungeon) {
  const DungeonState* s = stateOf(dungeon);
  if (s == nullptr) return false;
  // The cheap test comes first: a waiting event is news without asking the rules.
  if (getU16(s, kEvent) != 0) return true;
  const int32_t id = dbDungeonGetId(dungeon);
  if (firstRuleResult(kDungeonRule, id, 0) == kNewsResult) return true;
  const stDungeon* list[kCapacity];
  const int32_t n = linked(dungeon, list);
  // Map rules are asked for the whole linked group with keys 1..10, so three dungeons cost up to
  // 30 calls of the hook after the one above.
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t key = 1; key <= kMapKeys; ++key)
      if (firstRuleResult(kMapRule, dbDungeonGetId(list[i]), key) == kNewsResult) return true;
  }
  return false;
}

bool dbIsDungeonPlan31Done(const stDungeon* dungeon) { return planOfKindNames(dungeon, 31); }
bool dbIsDungeonPlan32Done(const stDungeon* dungeon) { return planOfKindNames(dungeon, 32); }

int32_t dbCountDungeonBits() {
  int32_t bits = 0;
  const int32_t n = stateCount();
  for (int32_t i = 0; i < n; ++i) {
    const DungeonState* s = slot(i);
    // States whose record cannot be found add nothing to the sum.
    if (dbSearchDungeon(getU16(s, kId)) != nullptr) bits += std::popcount(getU32(s, kCollectionBits));
  }
  return bits;
}

// Modifiers -----------------------------------------------------------------------------------------------

bool dbIsModifierAActive(const stDungeon* d) { return dbGetModifierVisits(d, DbModifier::A) != 0; }
// Active means visits are left; the mode word is not looked at.
bool dbIsModifierBActive(const stDungeon* d) { return dbGetModifierVisits(d, DbModifier::B) != 0; }

bool dbSetModifierA(const stDungeon* d, int32_t value) {
  // The change itself is made by the hook, once for the dungeon and once for each linked one; true
  // when at least one call succeeded.
  return setModifierAB(d, gHooks.applyModifierA, value, "the modifier A rule");
}
bool dbSetModifierB(const stDungeon* d, int32_t value) {
  return setModifierAB(d, gHooks.applyModifierB, value, "the modifier B rule");
}

bool dbSetModifierAMode(const stDungeon* d, uint32_t value) {
  DungeonState* s = stateOf(d);
  if (s == nullptr) return false;
  // Writes the mode alone. The visits stay, so this neither starts nor ends the modifier.
  putU32(s, modeAt(DbModifier::A), value);
  return true;
}

bool dbSetModifierC(const stDungeon* d, float rate, uint32_t visits) { return setModifierCDE(d, DbModifier::C, rate, visits); }
bool dbSetModifierD(const stDungeon* d, float rate, uint32_t visits) { return setModifierCDE(d, DbModifier::D, rate, visits); }
bool dbSetModifierE(const stDungeon* d, float rate, uint32_t visits) { return setModifierCDE(d, DbModifier::E, rate, visits); }
float dbGetModifierCRate(const stDungeon* d) { return modifierRate(d, DbModifier::C); }
float dbGetModifierDRate(const stDungeon* d) { return modifierRate(d, DbModifier::D); }
float dbGetModifierERate(const stDungeon* d) { return modifierRate(d, DbModifier::E); }
uint32_t dbGetModifierCVisits(const stDungeon* d) { return dbGetModifierVisits(d, DbModifier::C); }
uint32_t dbGetModifierDVisits(const stDungeon* d) { return dbGetModifierVisits(d, DbModifier::D); }
uint32_t dbGetModifierEVisits(const stDungeon* d) { return dbGetModifierVisits(d, DbModifier::E); }

uint32_t dbGetModifierVisits(const stDungeon* d, DbModifier which) {
  const DungeonState* s = stateOf(d);
  return s != nullptr ? getU32(s, visitsAt(which)) : 0;
}

uint32_t dbGetModifierMode(const stDungeon* d, DbModifier which) {
  // For C, D and E the same word holds a float rate, whose bits would make no sense as a mode.
  if (which != DbModifier::A && which != DbModifier::B) return 0;
  const DungeonState* s = stateOf(d);
  return s != nullptr ? getU32(s, modeAt(which)) : 0;
}

bool dbTickDungeonModifiers(int32_t n) {
  const int32_t count = stateCount();
  for (int32_t i = 0; i < count; ++i) {
    DungeonState* s = slot(i);
    for (DbModifier m : {DbModifier::A, DbModifier::B, DbModifier::C, DbModifier::D, DbModifier::E}) {
      // Worked out in 64 bits so that 2 visits minus 3 gives -1 and is cut to 0 instead of
      // wrapping round. A negative n adds visits, up to the 32-bit maximum. Modes and rates are
      // left as they are.
      const int64_t left = static_cast<int64_t>(getU32(s, visitsAt(m))) - n;
      putU32(s, visitsAt(m), left < 0 ? 0u : static_cast<uint32_t>(left > UINT32_MAX ? UINT32_MAX : left));
    }
  }
  return true;
}

// Dungeon entry -------------------------------------------------------------------------------------------

bool dbRecordDungeonEntry(int32_t kind, const stDungeon* dungeon, int32_t value) {
  uint8_t* im = entry();
  if (im == nullptr) return false;
  // Wipes the block before the new fields go in. The entry flag lives in its first byte and is
  // lost too, so dbSetDungeonEntryFlag has to be called after this.
  std::memset(im + dbimg::kDungeonEntry, 0, kEntrySize);
  im[kEntryKind] = static_cast<uint8_t>(kind);
  dbImageSetU16(im, kEntryDungeon, static_cast<uint16_t>(recordId(dungeon)));
  dbImageSetI32(im, kEntryValue, value);
  // By now the kind, the value and a dungeon id of 0 are recorded, even though the result is
  // false.
  if (dungeon == nullptr) return false;

  DungeonState* s = stateOf(dungeon);
  // Groups are filled only while the ready mark is off, and the mark is set in the same write.
  // Coming back before a reset therefore does not restore group bits cleared since. All groups
  // with an enemy count here, flagged or not.
  if (s != nullptr && (getU16(s, kEnemyGroups) & kGroupsReady) == 0)
    putU16(s, kEnemyGroups, static_cast<uint16_t>(getU16(s, kEnemyGroups) | kGroupsReady | groupBits(dungeon, false)));

  for (int32_t k = 0; k < kTreasureCount; ++k) {
    // Not null here: the image was checked above and k stays in range.
    uint8_t* t = dbGetTreasureEntry(k);
    const int32_t object = dbDungeonGetTreasureObject(dungeon, k);
    if (dbGetObjectFlag(object) != 0) {
      dbPutU32(t, 4, 0);  // the box was opened on an earlier visit
      continue;
    }
    dbRollDropsInto(dbSearchTreasure(object), t);
    // Written after the roll, so word 0 ends up as the object id whatever the roll left there.
    dbPutU32(t, 0, static_cast<uint32_t>(object));
  }

  // The state may be missing when the table is full; the entry and treasures are recorded all the
  // same.
  if (s != nullptr) {
    raw(s)[kVisitByte] = 0;
    if (gHooks.newVisit != nullptr) {
      gHooks.newVisit(s);
    } else {
      dbHookMissing("the dungeon layer's per-visit reset");
    }
    // Comes after the hook, so it replaces any mode the hook wrote. Remainders 501..999 give 1 and
    // 0..500 give 0, so 1 comes up slightly less than half the time.
    putU32(s, modeAt(DbModifier::A), crtRand() % 1000 > 500 ? 1u : 0u);
  }
  return true;
}

int32_t dbGetDungeonEntryKind() { return image() != nullptr ? image()[kEntryKind] : 0; }
int32_t dbGetEnteredDungeonId() { return image() != nullptr ? dbImageGetU16(image(), kEntryDungeon) : 0; }
int32_t dbGetDungeonEntryValue() { return image() != nullptr ? dbImageGetI32(image(), kEntryValue) : 0; }

uint8_t* dbGetTreasureEntry(int32_t k) {
  // Null for a bad index or without an image, so callers outside a checked loop have to test it.
  if (image() == nullptr || k < 0 || k >= kTreasureCount) return nullptr;
  return image() + kTreasures + kTreasureSize * static_cast<size_t>(k);
}

void dbSetDungeonEntrance(float x, float y, float z, float direction) {
  uint8_t* im = image();
  if (im == nullptr) return;
  const float v[4] = {x, y, z, direction};
  // The four floats are stored as bit patterns in consecutive words, in the order
  // dbGetDungeonEntrance reads them.
  for (size_t i = 0; i < 4; ++i) dbImageSetU32(im, kEntrance + 4 * i, std::bit_cast<uint32_t>(v[i]));
}

void dbGetDungeonEntrance(float* x, float* y, float* z, float* direction) {
  const uint8_t* im = image();
  float* out[4] = {x, y, z, direction};
  for (size_t i = 0; i < 4; ++i) {
    // Each output pointer may be null and is then skipped; without an image the others receive 0.
    if (out[i] != nullptr) *out[i] = im != nullptr ? std::bit_cast<float>(dbImageGetU32(im, kEntrance + 4 * i)) : 0.0f;
  }
}

void dbSetDungeonEntryFlag(bool flag) {
  uint8_t* im = image();
  if (im == nullptr) return;
  // Changes bit 0 alone and keeps the other seven bits of the byte.
  im[dbimg::kDungeonEntry] = static_cast<uint8_t>((im[dbimg::kDungeonEntry] & ~1u) | (flag ? 1u : 0u));
}

bool dbGetDungeonEntryFlag() { return image() != nullptr && (image()[dbimg::kDungeonEntry] & 1u) != 0; }
