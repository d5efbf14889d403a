// Roster presence, formation reads, Bond, voice letters and skill sets on the save image.

#include "database/state/DbParty.h"

#include <algorithm>

#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"

namespace {

// Answers questions about the roster, formation, Bond values, voice letters and skill sets
// directly from the save image and caches nothing. A character is present when its roster record
// has an id with a player record and is not away; member counts and numbering rest on that test.
// Formation slots hold ids that are translated when a couple is swapped. Bond values are stored
// once per unordered pair, and dbAddBond is the path that clamps them and unlocks trophies.
constexpr int32_t kMaxChara = 32;
// One past the last slot, 3, so it can never be mistaken for a real one.
constexpr int32_t kNoSlot = 4;
constexpr int32_t kBondMax = 1000;
// 32 characters form 32 * 31 / 2 = 496 pairs, numbered from 1, which fits in 512 with index 0 left
// to mean "no pair".
constexpr int32_t kPartyBondSlots = 512;
constexpr size_t kVoiceLetterSize = 104;
constexpr int32_t kVoiceLetters = 15;
constexpr size_t kSkillSetSize = 340;
constexpr int32_t kSkillSetIds = 32;  // ids 0..31; id 0 is never a character
constexpr int32_t kBondAchievement = 36;
constexpr int32_t kAllBondsAchievement = 37;
constexpr int32_t kBondAchievementCast = 10;  // characters 1..10

stChara* roster(int32_t i) { return dbGetRosterRecord(i); }

bool partyPresent(const stChara* c) {
  if (c == nullptr) return false;
  const int32_t id = dbCharaGetId(c);
  return id != 0 && !dbCharaIsAway(c) && dbSearchCharaPlayer(id) != nullptr;
}

bool validChara(int32_t id) { return id >= 1 && id <= kMaxChara; }

// A Bond value's band: (value - 1) / 100 with the division truncated, so 0 and 1 both give 0.
int32_t band(int32_t value) { return (value - 1) / 100; }

bool anyHighBond(int32_t c) {
  if (c < 1 || c > kBondAchievementCast) return false;
  for (int32_t i = 1; i <= kBondAchievementCast; ++i) {
    // A band above 3 begins at 401: (400 - 1) / 100 is 3 and (401 - 1) / 100 is 4.
    if (i != c && band(dbGetBond(c, i)) > 3) return true;
  }
  return false;
}

bool allHighBonds() {
  for (int32_t i = 1; i <= kBondAchievementCast; ++i) {
    // Starting at i + 1 visits each of the 45 pairs once and never pairs a character with itself.
    for (int32_t j = i + 1; j <= kBondAchievementCast; ++j) {
      if (band(dbGetBond(i, j)) < 4) return false;
    }
  }
  return true;
}

uint8_t* voiceRecord(int32_t id) {
  uint8_t* im = dbGetSaveImage();
  if (im == nullptr || !validChara(id)) return nullptr;
  // Voice records start with id 1 at offset 0, unlike skill sets, which are indexed by the id
  // itself.
  return im + dbimg::kVoiceLetters + kVoiceLetterSize * static_cast<size_t>(id - 1);
}

}  // namespace

// Roster ---------------------------------------------------------------------------------------------

int32_t dbGetPartyNum() {
  int32_t n = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) n += partyPresent(roster(i)) ? 1 : 0;
  return n;
}

stChara* dbGetPartyMember(int32_t n) {
  if (n < 0) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = roster(i);
    // The order of the two tests matters: n counts down only on present records, so absent ones do
    // not use up a position.
    if (partyPresent(c) && n-- == 0) return c;
  }
  return nullptr;
}

int32_t dbGetPartyIndex(const stChara* c) {
  int32_t before = 0;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const stChara* r = roster(i);
    if (r == nullptr) break;
    // The match is by address, not by id. For a present member the result is the number
    // dbGetPartyMember takes; a pointer from outside the roster gives kRosterSize.
    if (r == c) return before;
    before += partyPresent(r) ? 1 : 0;
  }
  return dbimg::kRosterSize;
}

stChara* dbGetRosterBegin() { return roster(0); }

stChara* dbGetRosterEnd() {
  stChara* first = roster(0);
  // Null without an image, like dbGetRosterBegin, so a loop from begin to end is then empty.
  return first != nullptr ? first + dbimg::kRosterSize : nullptr;
}

stChara* dbSearchPartyMember(int32_t id) {
  if (id == 0 || dbSearchCharaPlayer(id) == nullptr) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = roster(i);
    if (c != nullptr && dbCharaGetId(c) == id && !dbCharaIsAway(c)) return c;
  }
  return nullptr;
}

stChara* dbSearchRosterRecord(int32_t id) {
  if (id == 0 || dbSearchCharaPlayer(id) == nullptr) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = roster(i);
    // Unlike dbSearchPartyMember, this also finds characters that are away.
    if (c != nullptr && dbCharaGetId(c) == id) return c;
  }
  return nullptr;
}

// Formation --------------------------------------------------------------------------------------------

int32_t dbGetFormationSlot(int32_t id) {
  // Empty slots hold 0, so searching for id 0 would wrongly match the first of them.
  if (id == 0) return kNoSlot;
  const stChara* c = dbSearchPartyMember(id);
  // While a couple is swapped, the slot keeps the partner's id, so that is the one to look for.
  // dbGetFormationMember makes the opposite translation: if the slot holds 3 and record 3 is
  // swapped with partner 12, it answers 12.
  if (c != nullptr && (dbCharaGetFlags(c) & kCharaCoupleSwapped) != 0) id = dbCharaGetPartnerId(c);
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (dbGetFormationSlotId(slot) == id) return slot;
  }
  return kNoSlot;
}

int32_t dbGetFormationMember(int32_t slot) {
  if (slot < 0 || slot > 3) return 0;
  const int32_t id = dbGetFormationSlotId(slot);
  if (id == 0) return 0;
  const stChara* c = dbSearchPartyMember(id);
  if (c != nullptr && (dbCharaGetFlags(c) & kCharaCoupleSwapped) != 0) return dbCharaGetPartnerId(c);
  return id;
}

int32_t dbGetFormationCount() {
  int32_t n = 0;
  // Counts raw slot words, without checking that the characters are present.
  for (int32_t slot = 0; slot < 4; ++slot) n += dbGetFormationSlotId(slot) != 0 ? 1 : 0;
  return n;
}

// Bond ---------------------------------------------------------------------------------------------------

int32_t dbBondPairIndex(int32_t a, int32_t b) {
  if (a == b || !validChara(a) || !validChara(b)) return 0;
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  int32_t index = hi - lo;
  // Skips the pairs that belong to lower ids: 31 for id 1, 30 for id 2 and so on. Pair (3, 5)
  // gives 2 + 31 + 30 = 63, and the last pair, (31, 32), gives 496.
  for (int32_t k = 1; k < lo; ++k) index += kMaxChara - k;
  return std::min(index, kPartyBondSlots - 1);
}

int32_t dbGetBondByIndex(int32_t index) {
  const uint8_t* im = dbGetSaveImage();
  if (im == nullptr || index < 0 || index >= kPartyBondSlots) return 0;
  return dbImageGetI32(im, dbimg::kBond + 4u * static_cast<size_t>(index));
}

void dbSetBondByIndex(int32_t index, int32_t value) {
  uint8_t* im = dbGetSaveImage();
  if (im == nullptr || index < 0 || index >= kPartyBondSlots) return;
  // Stores the value as given; the 0..1000 range and the trophies are handled only in dbAddBond.
  dbImageSetI32(im, dbimg::kBond + 4u * static_cast<size_t>(index), value);
}

int32_t dbGetBond(int32_t a, int32_t b) {
  const int32_t index = dbBondPairIndex(a, b);
  return index != 0 ? dbGetBondByIndex(index) : 0;
}

void dbAddBond(int32_t a, int32_t b, int32_t amount) {
  const int32_t index = dbBondPairIndex(a, b);
  if (index == 0) return;
  bool hasA = false, hasB = false;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const stChara* c = roster(i);
    const int32_t id = c != nullptr ? dbCharaGetId(c) : 0;
    hasA = hasA || id == a;
    hasB = hasB || id == b;
  }
  // Both characters need a roster record, but being away does not matter here.
  if (!hasA || !hasB) return;
  // Widened to 64 bits so that a large amount cannot overflow before the clamp.
  const int64_t value = static_cast<int64_t>(dbGetBondByIndex(index)) + amount;
  dbSetBondByIndex(index, static_cast<int32_t>(std::clamp<int64_t>(value, 0, kBondMax)));
  // The trophy checks read the values back from the image, so they must follow the store.
  if (anyHighBond(a) || anyHighBond(b)) dbUnlockTrophy(kBondAchievement);
  if (allHighBonds()) dbUnlockTrophy(kAllBondsAchievement);
}

int32_t dbBondLevel(int32_t value) {
  int32_t level = 0;
  // Each threshold passed adds a level: 199 gives 0, 200 gives 1 and 800 or more gives 4. These
  // steps are separate from band, whose value 4 already begins at 401.
  for (int32_t threshold : {199, 399, 599, 799}) level += value > threshold ? 1 : 0;
  return level;
}

int32_t dbBondLevelText(int32_t level) { return level >= 0 && level <= 4 ? 98 + level : 102; }

// Voice letters --------------------------------------------------------------------------------------------

uint8_t* dbGetVoiceLetterRecord(int32_t id) { return voiceRecord(id); }

bool dbUnlockVoiceLetter(int32_t id, int32_t n) {
  uint8_t* r = voiceRecord(id);
  if (r == nullptr || n < 1 || n > kVoiceLetters) return false;
  const uint32_t bit = 1u << (n - 1);
  const uint32_t unlocked = dbImageGetU32(r, 0);
  // The word at 0 holds the unlocked bits and the word at 4 the new ones. Unlocking a letter again
  // changes nothing, so one already seen does not become new again, yet the call still returns
  // true.
  if ((unlocked & bit) == 0) {
    dbImageSetU32(r, 0, unlocked | bit);
    dbImageSetU32(r, 4, dbImageGetU32(r, 4) | bit);
  }
  return true;
}

bool dbIsVoiceLetterUnlocked(int32_t id, int32_t n) {
  const uint8_t* r = voiceRecord(id);
  return r != nullptr && n >= 1 && n <= kVoiceLetters && (dbImageGetU32(r, 0) & (1u << (n - 1))) != 0;
}

bool dbIsVoiceLetterNew(int32_t id, int32_t n) {
  const uint8_t* r = voiceRecord(id);
  return r != nullptr && n >= 1 && n <= kVoiceLetters && (dbImageGetU32(r, 4) & (1u << (n - 1))) != 0;
}

bool dbClearVoiceLetterNew(int32_t id, int32_t n) {
  uint8_t* r = voiceRecord(id);
  if (r == nullptr || n < 1 || n > kVoiceLetters) return false;
  // Only the new bit goes; the letter stays unlocked.
  dbImageSetU32(r, 4, dbImageGetU32(r, 4) & ~(1u << (n - 1)));
  return true;
}

// Skill sets -------------------------------------------------------------------------------------------------

uint8_t* dbGetSkillSet(int32_t id) {
  uint8_t* im = dbGetSaveImage();
  // Id 0 has space in the array but is refused, and so is 32, although the Bond and voice
  // functions accept it.
  if (im == nullptr || id < 1 || id >= kSkillSetIds) return nullptr;
  return im + dbimg::kSkillSets + kSkillSetSize * static_cast<size_t>(id);
}
