// What the decision rules read and write besides the walk: the item filter, dungeon-state bits and
// modifiers, Bond grades and roster lookups.

#include <bit>
#include <cstring>
#include <initializer_list>

#include "database/state/DbChara.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/core/DbCore.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// Reads and changes the data that rules and their results work on, straight in the raw bytes of
// dungeon states and save images. The modifier calls go from a dungeon record to its state through
// stateOf, then rewrite pairs of words so that starting one modifier ends the visits of the
// others. dbDungeonGetModifier turns the outcome into a small description, from which the text and
// icon numbers are derived. The item filter, Bond and roster functions stand apart and share no
// state with these.
constexpr uint32_t kObjectWord = 8340;
constexpr uint32_t kGimmickWord = 8344;
constexpr int32_t kBondSlots = 512;

uint32_t stateWord(const DungeonState* s, uint32_t at) { return dbU32(s->raw, at); }

// Modifier words: A and B {mode, visits}, C, D and E {rate, visits}.
uint32_t modeAt(DbModifier m) { return static_cast<uint32_t>(dbdungeon::kModifiers) + 8u * static_cast<uint32_t>(m); }
// Each modifier takes 8 bytes, so the one with enum value 2 has its first word 16 bytes past
// kModifiers and its visits at 20.
uint32_t visitsAt(DbModifier m) { return modeAt(m) + 4; }

// dbGetDungeonState appends a missing state, so null means none could be had.
DungeonState* stateOf(const stDungeon* d) { return d != nullptr ? dbGetDungeonState(dbDungeonGetId(d)) : nullptr; }

bool applyAB(const stDungeon* d, DbModifier self, DbModifier other, int32_t visits) {
  DungeonState* s = stateOf(d);
  if (s == nullptr) return false;
  // With visits 0 this clears the modifier's own words and leaves the others alone.
  dbPutU32(s->raw, modeAt(self), 0);
  if (visits != 0) {
    // The mark is read at this moment only and picks mode 2 over 1; changing it later does not
    // touch a stored mode.
    const bool flag6 = (dbU16(s->raw, dbdungeon::kFlags) & dbdungeon::kMark6) != 0;
    dbPutU32(s->raw, modeAt(self), flag6 ? 2u : 1u);
    dbPutU32(s->raw, modeAt(other), 0);
    // The rates of C, D and E stay in place, but modifierRate ignores a rate whose visits are 0.
    for (DbModifier m : {other, DbModifier::C, DbModifier::D, DbModifier::E}) dbPutU32(s->raw, visitsAt(m), 0);
  }
  dbPutU32(s->raw, visitsAt(self), static_cast<uint32_t>(visits));
  return true;
}

bool applyCDE(const stDungeon* d, DbModifier which, float rate, int32_t visits) {
  DungeonState* s = stateOf(d);
  if (s == nullptr) return false;
  // Clears the visits of all five, this one included, so its own count has to be written after the
  // loop.
  if (visits != 0)
    for (DbModifier m : {DbModifier::A, DbModifier::B, DbModifier::C, DbModifier::D, DbModifier::E})
      dbPutU32(s->raw, visitsAt(m), 0);
  uint32_t bits;
  static_assert(sizeof bits == sizeof rate);
  // Copies the bit pattern, not the number: 1.5 is stored as 0x3FC00000.
  std::memcpy(&bits, &rate, sizeof bits);
  dbPutU32(s->raw, modeAt(which), bits);
  dbPutU32(s->raw, visitsAt(which), static_cast<uint32_t>(visits));
  return true;
}

// Needs a non-null item; both callers test that first.
bool selects(const stItem* item, int32_t bit) {
  const uint32_t kind = dbItemGetSlotKind(item);
  const uint16_t category = dbItemGetCategory(item);
  const bool usable = (dbItemGetFlags(item) & 1u) != 0;
  switch (bit) {
    case 0: return kind == 0 && category >= 1 && category <= 32;
    case 1: case 2: case 3: case 4: return kind == static_cast<uint32_t>(bit);
    case 5: return kind >= 5 && kind <= 10;
    case 6: return usable && category == 43;
    case 7: return (dbItemGetFlags(item) & 0x10u) != 0;
    case 8: return usable && (category == 44 || category == 45);
    case 9: return usable && category == 46;
    case 10: return usable && category == 47;
    case 11: return usable && category == 51;
    default: return false;
  }
}

}  // namespace

// n = 37 is bit 5 of word 1. The array length is unknown here, so the caller has to keep n inside
// it.
bool dbBitTest(const uint32_t* words, int32_t n) { return words != nullptr && n >= 0 && (words[n / 32] >> (n % 32) & 1u) != 0; }
void dbBitSet(uint32_t* words, int32_t n, bool on) {
  if (words == nullptr || n < 0) return;
  const uint32_t bit = 1u << (n % 32);
  words[n / 32] = on ? words[n / 32] | bit : words[n / 32] & ~bit;
}

bool dbItemIsFilterKind(const stItem* item, int32_t bit) { return item != nullptr && selects(item, bit); }
bool dbItemMatchesFilter(const stItem* item, uint32_t mask) {
  // One matching bit is enough: mask 6 takes items of bit 1 or bit 2. Mask 0 takes nothing, and
  // bits from 12 up are ignored.
  for (int32_t bit = 0; item != nullptr && bit < 12; ++bit)
    if ((mask >> bit & 1u) != 0 && selects(item, bit)) return true;
  return false;
}

bool dbDungeonStateTestBit(const DungeonState* s, int32_t n) {
  if (s == nullptr || n < 0 || n > 63) return false;
  // n = 40 reads bit 8 of the gimmick word.
  return (stateWord(s, n < 32 ? kObjectWord : kGimmickWord) >> (n % 32) & 1u) != 0;
}
bool dbDungeonStateSetGimmick(DungeonState* s, int32_t n, bool on) {
  if (s == nullptr || n < 0 || n > 31) return false;
  const uint32_t word = stateWord(s, kGimmickWord);
  dbPutU32(s->raw, kGimmickWord, on ? word | 1u << n : word & ~(1u << n));
  return true;
}
int32_t dbDungeonStateCountBits(const DungeonState* s) {
  return s != nullptr ? std::popcount(stateWord(s, kObjectWord)) : 0;
}

bool dbApplyModifierA(const stDungeon* d, int32_t visits) { return applyAB(d, DbModifier::A, DbModifier::B, visits); }
bool dbApplyModifierB(const stDungeon* d, int32_t visits) { return applyAB(d, DbModifier::B, DbModifier::A, visits); }
bool dbApplyModifierC(const stDungeon* d, float rate, int32_t visits) { return applyCDE(d, DbModifier::C, rate, visits); }
bool dbApplyModifierD(const stDungeon* d, float rate, int32_t visits) { return applyCDE(d, DbModifier::D, rate, visits); }
bool dbApplyModifierE(const stDungeon* d, float rate, int32_t visits) { return applyCDE(d, DbModifier::E, rate, visits); }

// To affect the mode that modifier A or B stores, this has to be called before the modifier is
// applied.
bool dbSetDungeonFlag6(const stDungeon* d, bool on) {
  DungeonState* s = stateOf(d);
  if (s == nullptr) return false;
  const uint16_t flags = dbU16(s->raw, dbdungeon::kFlags);
  dbPutU16(s->raw, dbdungeon::kFlags, static_cast<uint16_t>(on ? flags | dbdungeon::kMark6 : flags & ~dbdungeon::kMark6));
  return true;
}

bool dbDungeonGetModifier(const stDungeon* d, DbDungeonModifier* out) {
  if (out == nullptr) return false;
  *out = DbDungeonModifier{};
  if (d == nullptr) return false;
  // The first hit wins, so a finished plan hides running C, D or E visits, and C hides D and E.
  if (dbIsDungeonPlan31Done(d)) {
    *out = {1, 0.0f, 1, 1};
  } else if (dbIsDungeonPlan32Done(d)) {
    *out = {2, 0.0f, 1, 1};
  } else if (uint32_t v = dbGetModifierCVisits(d); v != 0) {
    *out = {3, dbGetModifierCRate(d), 0, static_cast<int32_t>(v)};
  } else if (uint32_t vd = dbGetModifierDVisits(d); vd != 0) {
    *out = {4, dbGetModifierDRate(d), 0, static_cast<int32_t>(vd)};
  } else if (uint32_t ve = dbGetModifierEVisits(d); ve != 0) {
    *out = {5, dbGetModifierERate(d), 0, static_cast<int32_t>(ve)};
  }
  // The output was reset above, so on false it describes "none" and holds no stale values.
  return out->kind != 0;
}

int32_t dbModifierTextId(const DbDungeonModifier* m) {
  if (m == nullptr) return -1;
  switch (m->kind) {
    case 1: return m->value == 2 ? 272 : 271;
    case 2: return m->value == 2 ? 274 : 273;
    case 3: case 4: case 5: {
      // Each kind owns two neighbouring ids, raised rate first: kind 4 gives 277 above 1.0 and 278
      // below. A rate of exactly 1.0 changes nothing and has no text.
      const int32_t up = 275 + 2 * (m->kind - 3);
      return m->rate > 1.0f ? up : m->rate < 1.0f ? up + 1 : -1;
    }
    default: return -1;
  }
}
const char* dbModifierText(const DbDungeonModifier* m) {
  const int32_t id = dbModifierTextId(m);
  return id >= 0 ? dbGetStrSystem(id) : nullptr;
}
int32_t dbModifierIcon(const DbDungeonModifier* m) {
  if (m == nullptr) return 280;
  switch (m->kind) {
    case 1: return m->value == 2 ? 282 : 281;
    case 2: return m->value == 2 ? 284 : 283;
    case 3: case 4: case 5: {
      // Same pairing as the texts: kind 5 gives 289 above 1.0 and 290 below. Where the text is -1,
      // the icon is 280.
      const int32_t up = 285 + 2 * (m->kind - 3);
      return m->rate > 1.0f ? up : m->rate < 1.0f ? up + 1 : 280;
    }
    default: return 280;
  }
}

int32_t dbBondGrade(int32_t value) {
  // Shifts the steps by one, so 100 is still grade 1 and 101 is the first of grade 2. Grade 5
  // starts at 401 and has no upper end; negative values are grade 1.
  const int32_t v = value > 1 ? value - 1 : value;
  const int32_t step = v < 0 ? 0 : v / 100;
  return (step < 4 ? step : 4) + 1;
}
void dbClearBond() {
  for (int32_t i = 0; i < kBondSlots; ++i) dbSetBondByIndex(i, 0);
}

const stChara* dbImageFindRosterRecord(const uint8_t* image, int32_t id) {
  if (image == nullptr || id == 0) return nullptr;
  // Goes over 32 fixed slots by offset, so it works on an image that is not the live one.
  for (size_t i = 0; i < 32; ++i) {
    const auto* c = reinterpret_cast<const stChara*>(image + dbimg::kRoster + dbimg::kCharaSize * i);
    if (dbU16(c, 8) == id && !dbCharaIsAway(c)) return c;
  }
  return nullptr;
}
stChara* dbFindRosterRecord(int32_t id) {
  // Id 0 is not refused here, unlike in the image search above.
  for (stChara* c = dbGetRosterBegin(); c != nullptr && c < dbGetRosterEnd(); ++c)
    if (dbU16(c, 8) == id) return c;
  return nullptr;
}
