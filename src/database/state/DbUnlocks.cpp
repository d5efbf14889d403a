// Unlock lists, area and avatar states on the save image.

#include "database/state/DbUnlocks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"

namespace {

// Keeps the player's record of what has been opened, seen or marked new, directly in the save
// image. Each List describes where one list lies, and a shared set of helpers finds, appends,
// removes and sorts entries by it; the public functions check a key or record first and then go
// through these helpers. Areas and avatars have states with a flag word and an id, created when a
// place is first opened, closed or marked. Their news checks also ask rules and dungeons through
// gUnlocksHooks, which dbSetUnlockHooks must fill beforehand; a source whose hook is absent goes
// to dbHookMissing and adds no news.
DbUnlockHooks gUnlocksHooks;

// Keys are stored as 16-bit words, so a larger one would be cut to another key.
constexpr int32_t kMaxKey = 65535;
constexpr int32_t kMaxHelpKey = 255;
constexpr int32_t kGalleryPageSize = 12;
constexpr uint16_t kHiddenArea = 5;           // the base's own area: never listed or counted
constexpr int32_t kAvatarMessageKind = 12;    // the avatar type whose rules carry messages and events
constexpr int32_t kUnlocksNewsResult = 5;            // result kind of a rule that marks news
constexpr int32_t kAreaTrigger = 2;
constexpr int32_t kAvatarTrigger = 3;
constexpr int32_t kPlaceArea = 0;
constexpr int32_t kPlaceDungeon = 3;
constexpr int32_t kPlaceBase = 4;
constexpr int32_t kDungeonStateCapacity = 60;
constexpr uint32_t kRuleResultKind = 92;
constexpr uint32_t kRuleResultArgs = 96;

uint8_t* unlocksImage() { return dbGetSaveImage(); }

// One list of the image: count word, entries, entry size, capacity, and where and how wide its key is.
struct List {
  size_t countAt;
  size_t entriesAt;
  size_t entrySize;
  uint32_t capacity;
  // Byte offset of the key inside an entry, not inside the image.
  uint32_t keyAt;
  bool byteKey;
};

// Gallery entry: key word at 0, mark byte at 2. Being in the list is what makes a picture open;
// the mark only says it is new.
constexpr List kGallery{dbimg::kGalleryCount, dbimg::kGalleryEntries, 4, dbimg::kGalleryCapacity, 0, false};
// Help entry: mark byte at 0, key byte at 1, the reverse of the gallery's order.
constexpr List kHelp{dbimg::kHelpCount, dbimg::kHelpEntries, 2, dbimg::kHelpCapacity, 1, true};
// Monster entry: id word at 0, flag word at 2, defeat counter of 32 bits at 4.
constexpr List kMonsters{dbimg::kMonsterCount, dbimg::kMonsterLibrary, 8, dbimg::kMonsterLibraryCapacity, 0, false};
// An entry is nothing but the message id; its presence means seen, and the list stays in the order
// of appending.
constexpr List kMessages{dbimg::kSeenMessageCount, dbimg::kSeenMessages, 2, dbimg::kSeenMessageCapacity, 0, false};
// Video entry: id word at 0, flag word at 2, sort order of 32 bits at 4.
constexpr List kVideos{dbimg::kVideoCount, dbimg::kVideoEntries, 8, dbimg::kVideoCapacity, 0, false};
// Area state: flag word at 0, id at 2, pending word at 4.
constexpr List kAreas{dbimg::kAreaCount, dbimg::kAreaStates, dbimg::kAreaStateSize, dbimg::kAreaCapacity, 2, false};
// Avatar state: flag word at 0, id at 2, a word copied from the avatar record at 4, pending word
// at 6.
constexpr List kAvatars{dbimg::kAvatarCount, dbimg::kAvatarStates, dbimg::kAvatarStateSize, dbimg::kAvatarCapacity, 2,
                        false};

// A stored count above the capacity (a damaged save) is read as the capacity.
uint32_t countOf(const List& l) {
  const uint8_t* im = unlocksImage();
  // Without an image the count is 0, so loops over a list and find end at once and need no null
  // test of their own.
  return im != nullptr ? std::min(dbImageGetU32(im, l.countAt), l.capacity) : 0;
}

// Checks neither the image nor the index: i must be below the count, or be the free slot that
// append has made sure of.
uint8_t* entry(const List& l, uint32_t i) { return unlocksImage() + l.entriesAt + l.entrySize * i; }

uint32_t keyOf(const List& l, const uint8_t* e) { return l.byteKey ? e[l.keyAt] : dbU16(e, l.keyAt); }

int32_t find(const List& l, uint32_t key) {
  const uint32_t n = countOf(l);
  for (uint32_t i = 0; i < n; ++i) {
    if (keyOf(l, entry(l, i)) == key) return static_cast<int32_t>(i);
  }
  return -1;
}

// The pointer leads into the image itself. removeAt and sortList move entries, so it must not be
// used after either of them.
uint8_t* findEntry(const List& l, uint32_t key) {
  const int32_t i = find(l, key);
  return i >= 0 ? entry(l, static_cast<uint32_t>(i)) : nullptr;
}

// A zeroed entry at the end holding the key; null when the list is full.
uint8_t* append(const List& l, uint32_t key) {
  const uint32_t n = countOf(l);
  if (n >= l.capacity) return nullptr;
  uint8_t* e = entry(l, n);
  std::memset(e, 0, l.entrySize);
  if (l.byteKey) {
    // The cast drops the upper bits; helpKeyOk has refused keys above 255 before this is reached.
    e[l.keyAt] = static_cast<uint8_t>(key);
  } else {
    dbPutU16(e, l.keyAt, static_cast<uint16_t>(key));
  }
  // The count goes up only once the entry is cleared and holds its key.
  dbImageSetU32(unlocksImage(), l.countAt, n + 1);
  return e;
}

void removeAt(const List& l, uint32_t i) {
  const uint32_t n = countOf(l);
  if (i >= n) return;
  // The last entry fills the gap instead of a shift: removing B from A B C D leaves A D C. The
  // order is lost, so setOpen sorts afterwards.
  if (i + 1 < n) std::memcpy(entry(l, i), entry(l, n - 1), l.entrySize);
  std::memset(entry(l, n - 1), 0, l.entrySize);
  dbImageSetU32(unlocksImage(), l.countAt, n - 1);
}

// Stable, so entries with equal keys keep the order the first-match searches see.
void sortList(const List& l, int64_t (*key)(const uint8_t* entry)) {
  const uint32_t n = countOf(l);
  if (n < 2) return;
  using Entry = std::array<uint8_t, 8>;
  // Each entry is copied into an 8-byte buffer, so a list passed here must have entries of at most
  // 8 bytes. The four sorted lists use 4, 2, 8 and 8; a wider entry would overrun the buffer.
  std::vector<Entry> entries(n);
  for (uint32_t i = 0; i < n; ++i) std::memcpy(entries[i].data(), entry(l, i), l.entrySize);
  std::stable_sort(entries.begin(), entries.end(),
                   [key](const Entry& a, const Entry& b) { return key(a.data()) < key(b.data()); });
  for (uint32_t i = 0; i < n; ++i) std::memcpy(entry(l, i), entries[i].data(), l.entrySize);
}

// The negated key turns the ascending sort around: -300 is less than -12, so picture 300 comes
// before 12.
int64_t galleryKey(const uint8_t* e) { return -static_cast<int64_t>(dbU16(e, 0)); }  // descending
int64_t helpKey(const uint8_t* e) { return e[1]; }
int64_t monsterKey(const uint8_t* e) { return dbU16(e, 0); }
// Sorts by the order number saved in the entry, not by the video id.
int64_t videoKey(const uint8_t* e) { return dbU32(e, 4); }

bool inKeyRange(int32_t key) { return key > 0 && key <= kMaxKey; }

// The range is tested before the table search, so the search only sees keys the list can hold.
bool galleryKeyOk(int32_t key) { return unlocksImage() != nullptr && inKeyRange(key) && dbSearchGallery(key) != nullptr; }

// The list keeps one byte of a help key, so a larger key would stand for another page.
bool helpKeyOk(int32_t key) {
  if (unlocksImage() == nullptr || !inKeyRange(key) || dbSearchHelp(key) == nullptr) return false;
  // Key 257, for example, would be stored as 1 and open page 1 instead.
  if (key > kMaxHelpKey) {
    QV_LOG_WARN("database: help key %d does not fit the help list; refused", key);
    return false;
  }
  return true;
}

// Adds a key with the new mark or removes it: the gallery and help lists.
bool setOpen(const List& l, uint32_t key, bool add, uint32_t flagsAt, uint32_t newBit,
             int64_t (*sortKey)(const uint8_t*)) {
  // True means the list changed: adding a listed key or removing an absent one answers false.
  // Adding again also leaves the mark alone, so a page already looked at does not become new a
  // second time.
  const int32_t i = find(l, key);
  if (add) {
    if (i >= 0) return false;
    uint8_t* e = append(l, key);
    if (e == nullptr) return false;
    e[flagsAt] = static_cast<uint8_t>(e[flagsAt] | newBit);
  } else {
    if (i < 0) return false;
    removeAt(l, static_cast<uint32_t>(i));
  }
  // Needed on both paths: append puts the key at the end and removeAt moves the last entry into
  // the gap.
  sortList(l, sortKey);
  return true;
}

// Reads a single byte at flagsAt, so only bits up to 0x80 can be tested this way; clearBit has the
// same limit.
bool testBit(const List& l, uint32_t key, uint32_t flagsAt, uint32_t bit) {
  const uint8_t* e = findEntry(l, key);
  return e != nullptr && (e[flagsAt] & bit) != 0;
}

bool clearBit(const List& l, uint32_t key, uint32_t flagsAt, uint32_t bit) {
  uint8_t* e = findEntry(l, key);
  if (e == nullptr) return false;
  e[flagsAt] = static_cast<uint8_t>(e[flagsAt] & ~bit);
  // True says that the entry exists, even if the bit was clear already.
  return true;
}

// Area and avatar states -------------------------------------------------------------------------------

uint16_t flagsOf(const uint8_t* state) { return dbU16(state, 0); }
void setFlags(uint8_t* state, uint16_t flags) { dbPutU16(state, 0, flags); }

// Only looks a state up and never creates one, so asking about a place that has no state leaves
// the save unchanged.
uint8_t* areaState(const stArea* area) {
  return area != nullptr && unlocksImage() != nullptr ? findEntry(kAreas, dbAreaGetId(area)) : nullptr;
}
uint8_t* avatarState(const stAvatar* avatar) {
  return avatar != nullptr && unlocksImage() != nullptr ? findEntry(kAvatars, dbAvatarGetId(avatar)) : nullptr;
}

// Finds or creates the state of an id; a full list refuses only a new state.
uint8_t* placeStateFor(const List& l, uint16_t id) {
  // Id 0 gets no state, so a record with that id cannot take up a slot.
  if (unlocksImage() == nullptr || id == 0) return nullptr;
  if (uint8_t* e = findEntry(l, id)) return e;
  return append(l, id);
}

// Opening sets `setBits` unless `mark` is already set (so an open place is not marked new again);
// closing clears only `mark`.
void applyOpen(uint8_t* state, bool open, uint16_t mark, uint16_t setBits) {
  // Opening a fresh place sets all of setBits. Once its new bit is cleared, opening it again
  // changes nothing, because mark is still set. After a close, mark is gone and the next opening
  // marks it new again.
  const uint16_t flags = flagsOf(state);
  if (open) {
    if ((flags & mark) == 0) setFlags(state, static_cast<uint16_t>(flags | setBits));
  } else {
    // The other bits survive a close, so a place closed before it was looked at still answers as
    // new.
    setFlags(state, static_cast<uint16_t>(flags & ~mark));
  }
}

// kPlaceMark8 is left out: dbSetAreaMark8 sets and clears it on its own.
constexpr uint16_t kOpenBits = kPlaceNew | kPlaceOpen | kPlaceMark2 | kPlaceMark3;

// With several bits in the mask, one set bit is enough; dbIsAreaVisible relies on this.
bool stateBit(const uint8_t* state, uint16_t bit) { return state != nullptr && (flagsOf(state) & bit) != 0; }
bool clearStateBit(uint8_t* state, uint16_t bit) {
  if (state == nullptr) return false;
  setFlags(state, static_cast<uint16_t>(flagsOf(state) & ~bit));
  return true;
}

// Reads and resets in one step, so a second take gives 0, the same answer as for a place without a
// state.
int32_t takeWord(uint8_t* state, uint32_t at) {
  if (state == nullptr) return 0;
  const int32_t v = dbU16(state, at);
  dbPutU16(state, at, 0);
  return v;
}

// Decision rules ---------------------------------------------------------------------------------------

int32_t unlocksResultKind(const stDecision* const* rule) {
  // The rule is a pointer to a record pointer, and both levels may be null. Either case reads as
  // kind 0, which differs from the news kind 5.
  return rule != nullptr && *rule != nullptr ? dbI32(*rule, kRuleResultKind) : 0;
}
int32_t resultArg(const stDecision* const* rule, int32_t i) {
  // Arguments are 32-bit words from byte 96 on, so argument 3 lies at 96 + 12 = 108.
  return rule != nullptr && *rule != nullptr ? dbI32(*rule, kRuleResultArgs + 4u * static_cast<uint32_t>(i)) : 0;
}

bool haveDecisions() {
  // Both hooks are required together because one starts a walk and the other continues it.
  if (gUnlocksHooks.runDecision != nullptr && gUnlocksHooks.runDecisionFrom != nullptr) return true;
  dbHookMissing("the decision rules");
  return false;
}
bool haveAvatarRules() {
  if (gUnlocksHooks.runAvtDec != nullptr && gUnlocksHooks.runAvtDecFrom != nullptr) return true;
  dbHookMissing("the avatar rules");
  return false;
}

// Each rule of a walk from `rule` on until `visit` answers true. Every step moves past one rule, so a
// walk never takes more steps than the table has records; that bound also stops a walk that repeats.
template <typename Visit>
bool anyRule(const stDecision* const* rule,
             const stDecision* const* (*next)(int32_t, int32_t, int32_t, const stDecision* const*), uint32_t records,
             int32_t kind, int32_t key, Visit visit) {
  // The next rule is fetched only after visit has declined the current one, so a walk goes no
  // further than its first hit.
  for (uint32_t step = 0; rule != nullptr && step <= records; ++step) {
    if (visit(rule)) return true;
    rule = next(kind, key, 0, rule);
  }
  return false;
}

// The avatar of an avatar rule's result; a missing record is logged by the search and skipped.
const stAvatar* ruleAvatar(const stAvtDec* const* rule) { return dbSearchAvatar(resultArg(rule, 0)); }

bool isMessageAvatar(const stAvatar* avatar) {
  return avatar != nullptr && dbAvatarGetSymbolKind(avatar) == kAvatarMessageKind;
}

bool dungeonsOfAreaHaveNews(uint16_t areaId) {
  if (gUnlocksHooks.listOpenDungeons == nullptr || gUnlocksHooks.dungeonHasNews == nullptr) {
    dbHookMissing("the dungeon states");
    return false;
  }
  const stDungeon* dungeons[kDungeonStateCapacity] = {};
  // The hook's count is clamped to the array, so the loop stays inside it even for a negative or
  // too large answer.
  const int32_t n = std::clamp(gUnlocksHooks.listOpenDungeons(areaId, dungeons, kDungeonStateCapacity), 0,
                               kDungeonStateCapacity);
  for (int32_t i = 0; i < n; ++i) {
    if (dungeons[i] != nullptr && gUnlocksHooks.dungeonHasNews(dungeons[i])) return true;
  }
  return false;
}

}  // namespace

// Replaces the whole set: a hook left null in the argument is removed, not kept from before.
void dbSetUnlockHooks(const DbUnlockHooks& hooks) { gUnlocksHooks = hooks; }
const DbUnlockHooks& dbUnlockHooks() { return gUnlocksHooks; }

// Area and avatar states are neither sorted nor removed here, so a state keeps its slot once
// created.
uint8_t* dbFindAreaState(int32_t id) { return unlocksImage() != nullptr ? findEntry(kAreas, static_cast<uint16_t>(id)) : nullptr; }
uint8_t* dbFindAvatarState(int32_t id) {
  return unlocksImage() != nullptr ? findEntry(kAvatars, static_cast<uint16_t>(id)) : nullptr;
}
// dbSetVideoUnlocked sorts the list, after which a pointer from here may show another video's
// entry.
uint8_t* dbFindVideoState(int32_t id) { return unlocksImage() != nullptr ? findEntry(kVideos, static_cast<uint16_t>(id)) : nullptr; }

// Gallery ---------------------------------------------------------------------------------------------

bool dbSetGalleryOpen(int32_t key, bool add) {
  if (!galleryKeyOk(key)) return false;
  return setOpen(kGallery, static_cast<uint32_t>(key), add, 2, 1, galleryKey);
}

bool dbIsGalleryOpen(int32_t key) { return galleryKeyOk(key) && find(kGallery, static_cast<uint32_t>(key)) >= 0; }
bool dbIsGalleryNew(int32_t key) { return galleryKeyOk(key) && testBit(kGallery, static_cast<uint32_t>(key), 2, 1); }
bool dbClearGalleryNewMark(int32_t key) {
  return galleryKeyOk(key) && clearBit(kGallery, static_cast<uint32_t>(key), 2, 1);
}

bool dbGetGalleryPageInfo(int32_t* highest, int32_t* pages) {
  int32_t top = 0;
  const uint32_t n = dbGetGalleryNum();
  // Starts at 1, leaving record 0 out. The highest id counts, not the number of records, so gaps
  // in the numbering still take room on the pages.
  for (uint32_t i = 1; i < n; ++i) top = std::max<int32_t>(top, dbGalleryGetId(dbGetGallery(i)));
  if (highest != nullptr) *highest = top;
  // Rounds up to whole pages of 12: highest id 24 gives 23 / 12 + 1 = 2, id 25 gives 3. With no
  // picture there is still one page.
  if (pages != nullptr) *pages = top > 0 ? (top - 1) / kGalleryPageSize + 1 : 1;
  return true;
}

int32_t dbListGalleryByNumber(const stGallery** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  std::fill(out, out + n, nullptr);
  const uint32_t count = dbGetGalleryNum();
  for (uint32_t i = 1; i < count; ++i) {
    const stGallery* g = dbGetGallery(i);
    // Picture number k goes to slot k - 1, and numbers beyond n are left out.
    const int32_t at = static_cast<int32_t>(dbGalleryGetId(g)) - 1;
    if (at >= 0 && at < n) out[at] = g;
  }
  // Returns the slots prepared, not the pictures found; missing numbers stay null, so callers must
  // test each slot.
  return n;
}

void dbSetCompletionRate(int32_t done, int32_t total) {
  uint8_t* im = unlocksImage();
  if (im == nullptr || total <= 0) return;
  // Computed in 64 bits so that done * 100 cannot overflow. The fraction is dropped: 37 of 120 is
  // 3700 / 120 = 30.
  const int64_t rate = static_cast<int64_t>(done) * 100 / total;
  dbImageSetU32(im, dbimg::kCompletionRate, static_cast<uint32_t>(std::clamp<int64_t>(rate, 0, UINT32_MAX)));
}

uint32_t dbGetCompletionRate() {
  const uint8_t* im = unlocksImage();
  return im != nullptr ? dbImageGetU32(im, dbimg::kCompletionRate) : 0;
}

// Help ------------------------------------------------------------------------------------------------

bool dbSetHelpOpen(int32_t key, bool add) {
  if (!helpKeyOk(key)) return false;
  return setOpen(kHelp, static_cast<uint32_t>(key), add, 0, 1, helpKey);
}

bool dbIsHelpOpen(int32_t key) { return helpKeyOk(key) && find(kHelp, static_cast<uint32_t>(key)) >= 0; }
bool dbIsHelpNew(int32_t key) { return helpKeyOk(key) && testBit(kHelp, static_cast<uint32_t>(key), 0, 1); }
bool dbClearHelpNewMark(int32_t key) { return helpKeyOk(key) && clearBit(kHelp, static_cast<uint32_t>(key), 0, 1); }

bool dbGetHelpOpenCount(int32_t* count) {
  const int32_t n = static_cast<int32_t>(countOf(kHelp));
  if (count != nullptr) *count = n;
  // The result tells whether any page is open; the count itself goes out through the pointer,
  // which may be null.
  return n != 0;
}

int32_t dbListOpenHelpOfCategory(int32_t category, const stHelp** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  std::fill(out, out + n, nullptr);
  int32_t stored = 0;
  const uint32_t count = countOf(kHelp);
  for (uint32_t i = 0; i < count && stored < n; ++i) {
    const stHelp* h = dbSearchHelp(keyOf(kHelp, entry(kHelp, i)));
    // A key without a record is passed over and uses no slot, so the results stay packed at the
    // front in key order.
    if (h == nullptr) continue;
    // A negative category lets every page through, which is how dbListOpenHelp uses it.
    if (category >= 0 && dbHelpGetCategory(h) != category) continue;
    out[stored++] = h;
  }
  return stored;
}

int32_t dbListOpenHelp(const stHelp** out, int32_t n) { return dbListOpenHelpOfCategory(-1, out, n); }

bool dbIsHelpCategoryOpen(int32_t category) {
  // Here a negative category means none, unlike in the listing above.
  if (category < 0) return false;
  const uint32_t count = countOf(kHelp);
  for (uint32_t i = 0; i < count; ++i) {
    const stHelp* h = dbSearchHelp(keyOf(kHelp, entry(kHelp, i)));
    if (h != nullptr && dbHelpGetCategory(h) == category) return true;
  }
  return false;
}

// Monster library -------------------------------------------------------------------------------------

bool dbAddMonsterSeen(int32_t id, uint32_t flags) {
  if (unlocksImage() == nullptr || !inKeyRange(id)) return false;
  const stChara* monster = dbSearchCharaMonster(id);
  if (monster == nullptr) return false;
  // A monster the library does not show counts as handled: the answer is true but nothing is
  // stored.
  if (!dbCharaHasLibraryEntry(monster)) return true;
  // Clears the two lowest bits, so flags 0x7 are stored as 0x4.
  const auto seen = static_cast<uint16_t>(flags & 0xfffcu);  // the new mark is the library's own
  const uint32_t key = static_cast<uint32_t>(id);
  // Each call on a listed monster adds its flags to the earlier ones and counts one more defeat.
  if (uint8_t* e = findEntry(kMonsters, key)) {
    dbPutU16(e, 2, static_cast<uint16_t>(dbU16(e, 2) | seen));
    const uint32_t defeats = dbU32(e, 4);
    // The counter stops at its maximum instead of wrapping to 0.
    if (defeats != UINT32_MAX) dbPutU32(e, 4, defeats + 1);
  } else {
    uint8_t* added = append(kMonsters, key);
    // A full list refuses only new monsters; listed ones go on counting.
    if (added == nullptr) return false;
    dbPutU16(added, 2, static_cast<uint16_t>(seen | kMonsterNew));
    dbPutU32(added, 4, 1);
  }
  sortList(kMonsters, monsterKey);
  return true;
}

bool dbClearMonsterNewMark(int32_t id) {
  uint8_t* e = dbSearchMonsterEntry(id);
  if (e == nullptr) return false;
  dbPutU16(e, 2, static_cast<uint16_t>(dbU16(e, 2) & ~kMonsterNew));
  return true;
}

bool dbGetMonsterSeenCount(int32_t* count) {
  const int32_t n = static_cast<int32_t>(countOf(kMonsters));
  if (count != nullptr) *count = n;
  return n != 0;
}

uint8_t* dbSearchMonsterEntry(int32_t id) {
  if (unlocksImage() == nullptr || !inKeyRange(id)) return nullptr;
  return findEntry(kMonsters, static_cast<uint32_t>(id));
}

int32_t dbListMonsterEntries(DbMonsterRow* rows, int32_t n) {
  if (rows == nullptr || n <= 0) return 0;
  std::fill(rows, rows + n, DbMonsterRow{});
  // The record of item 0 stands in slots where nothing can drop.
  const stItem* placeholder = dbSearchItem(0);
  const uint32_t count = countOf(kMonsters);
  int32_t row = 0;
  for (uint32_t i = 0; i < count && row < n; ++i) {
    const uint8_t* e = entry(kMonsters, i);
    const stChara* monster = dbSearchCharaMonster(dbU16(e, 0));
    if (monster == nullptr) continue;
    // A row is used only when the monster's record exists, so rows stay packed; those left over
    // keep their default values.
    DbMonsterRow& r = rows[row++];
    r.monster = monster;
    r.defeats = dbU32(e, 4);
    const uint16_t flags = dbU16(e, 2);
    // A drop chance of 0 rules out all three slots, whatever their rates say.
    const bool drops = dbU32(monster, dbchara::kDropChance) != 0;
    for (uint32_t j = 0; j < 3; ++j) {
      const uint32_t rate = dbU32(monster, dbchara::kDropRate + 4 * j);
      const uint32_t item = dbU32(monster, dbchara::kDropItem + 4 * j);
      if (!drops) {
        r.drops[j] = placeholder;
      } else if ((flags & (kMonsterDrop0Seen << j)) != 0) {
        // A drop of rate 0 can never have been dropped, whatever the bit says.
        r.drops[j] = rate != 0 && item != 0 ? dbSearchItem(static_cast<int32_t>(item)) : placeholder;
      } else {
        // Null marks a possible drop not yet seen, as opposed to the placeholder for no drop. A
        // caller must tell the two apart.
        r.drops[j] = rate != 0 && item != 0 ? nullptr : placeholder;
      }
    }
  }
  // This is the number of rows prepared, not of monsters found.
  return n;
}

// Videos ----------------------------------------------------------------------------------------------

bool dbSetVideoUnlocked(const stVideo* video, bool unlock) {
  uint8_t* im = unlocksImage();
  if (im == nullptr || video == nullptr) return false;
  const uint16_t id = dbVideoGetId(video);
  if (id == 0) return false;
  uint8_t* e = findEntry(kVideos, id);
  // The entry is created even when the call locks the video, so a locked video can be in the list.
  if (e == nullptr) {
    e = append(kVideos, id);
    if (e == nullptr) return false;
    // The order number is copied in at creation, so sorting needs no table lookup.
    dbPutU32(e, 4, dbVideoGetOrder(video));
  }
  const uint16_t flags = dbU16(e, 2);
  if (unlock) {
    // Unlocking twice changes neither the new mark nor the last video. After a lock, the next
    // unlock sets both again.
    if ((flags & kVideoUnlocked) == 0) {
      dbPutU16(e, 2, static_cast<uint16_t>(flags | kVideoUnlocked | kVideoMark1 | kVideoNew));
      dbImageSetU32(im, dbimg::kLastVideo, id);
    }
  } else {
    // Locking leaves the other marks and the last video as they were.
    dbPutU16(e, 2, static_cast<uint16_t>(flags & ~kVideoUnlocked));
  }
  // Sorting may move the entry, so e is not used beyond this point.
  sortList(kVideos, videoKey);
  return true;
}

bool dbIsVideoNew(const stVideo* video) {
  return video != nullptr && unlocksImage() != nullptr && testBit(kVideos, dbVideoGetId(video), 2, kVideoNew);
}

bool dbClearVideoNewMark(const stVideo* video) {
  return video != nullptr && unlocksImage() != nullptr && clearBit(kVideos, dbVideoGetId(video), 2, kVideoNew);
}

int32_t dbCountUnlockedVideos() {
  int32_t n = 0;
  const uint32_t count = countOf(kVideos);
  for (uint32_t i = 0; i < count; ++i) {
    // Being listed is not enough for videos, because locked ones keep their entry; the flag
    // decides.
    if ((dbU16(entry(kVideos, i), 2) & kVideoUnlocked) != 0) ++n;
  }
  return n;
}

int32_t dbListUnlockedVideos(const stVideo** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  // The output is not cleared beforehand: slots past the returned count keep what the caller had
  // there.
  int32_t stored = 0;
  const uint32_t count = countOf(kVideos);
  for (uint32_t i = 0; i < count && stored < n; ++i) {
    const uint8_t* e = entry(kVideos, i);
    if ((dbU16(e, 2) & kVideoUnlocked) == 0) continue;
    if (const stVideo* v = dbSearchVideo(dbU16(e, 0))) out[stored++] = v;
  }
  return stored;
}

uint32_t dbGetLastUnlockedVideo() {
  const uint8_t* im = unlocksImage();
  return im != nullptr ? dbImageGetU32(im, dbimg::kLastVideo) : 0;
}

// Seen avatar messages --------------------------------------------------------------------------------

namespace {
bool messageOk(int32_t id) {
  if (unlocksImage() == nullptr || !inKeyRange(id)) return false;
  const DbTableDef* def = dbTableDef(kDbAvtMsg);
  // An id past the end of the index is refused before the search is called.
  if (def == nullptr || static_cast<uint32_t>(id) >= def->indexSize) return false;
  return dbSearchAvtMsg(id) != nullptr;  // a hole in the index is logged by the search
}
}  // namespace

bool dbSetAvtMsgSeen(int32_t id) {
  if (!messageOk(id)) return false;
  const auto key = static_cast<uint32_t>(id);
  // A message already seen answers true without a second entry, so a full list fails only for new
  // ones.
  return find(kMessages, key) >= 0 || append(kMessages, key) != nullptr;
}

bool dbIsAvtMsgSeen(int32_t id) { return messageOk(id) && find(kMessages, static_cast<uint32_t>(id)) >= 0; }

// Areas -----------------------------------------------------------------------------------------------

bool dbSetAreaOpen(const stArea* area, bool open) {
  if (area == nullptr) return false;
  // Creates the state even when closing, in which case it starts with no flags.
  uint8_t* state = placeStateFor(kAreas, dbAreaGetId(area));
  if (state == nullptr) return false;
  applyOpen(state, open, kPlaceOpen, kOpenBits);
  return true;
}

bool dbSetAreaMark8(const stArea* area, bool set) {
  if (area == nullptr) return false;
  uint8_t* state = placeStateFor(kAreas, dbAreaGetId(area));
  if (state == nullptr) return false;
  // The tested bit and the bit to set are the same, so this switches one flag and does not mark
  // the area new.
  applyOpen(state, set, kPlaceMark8, kPlaceMark8);
  return true;
}

bool dbIsAreaOpen(const stArea* area) { return stateBit(areaState(area), kPlaceOpen); }
bool dbIsAreaNew(const stArea* area) { return stateBit(areaState(area), kPlaceNew); }
bool dbIsAreaMark2(const stArea* area) { return stateBit(areaState(area), kPlaceMark2); }
bool dbIsAreaVisible(const stArea* area) { return stateBit(areaState(area), kPlaceOpen | kPlaceMark8); }
bool dbClearAreaNew(const stArea* area) { return clearStateBit(areaState(area), kPlaceNew); }
bool dbClearAreaMark2(const stArea* area) { return clearStateBit(areaState(area), kPlaceMark2); }

bool dbSetAreaPending(const stArea* area, int32_t value) {
  uint8_t* state = areaState(area);
  if (state == nullptr) return false;
  // Only an existing state can hold the value, and only its low 16 bits are kept: 65536 would read
  // back as 0.
  dbPutU16(state, 4, static_cast<uint16_t>(value));
  return true;
}

int32_t dbTakeAreaPending(const stArea* area) { return takeWord(areaState(area), 4); }

int32_t dbCountOpenAreas() {
  int32_t n = 0;
  const uint32_t count = countOf(kAreas);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* s = entry(kAreas, i);
    if ((flagsOf(s) & kPlaceOpen) != 0 && dbU16(s, 2) != kHiddenArea) ++n;
  }
  return n;
}

int32_t dbListOpenAreas(const stArea** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  int32_t stored = 0;
  const uint32_t count = countOf(kAreas);
  for (uint32_t i = 0; i < count && stored < n; ++i) {
    const uint8_t* s = entry(kAreas, i);
    const uint16_t id = dbU16(s, 2);
    if ((flagsOf(s) & kPlaceOpen) == 0 || id == kHiddenArea) continue;
    // The slot is taken only if the record is found, so the output has no gaps.
    if (const stArea* a = dbSearchArea(id)) out[stored++] = a;  // a state without record is skipped
  }
  return stored;
}

bool dbAreaHasNews(const stArea* area) {
  const uint8_t* state = areaState(area);
  if (state == nullptr) return false;
  const uint16_t id = dbAreaGetId(area);
  // A messenger avatar of the area with an event still to give. The walk matches the area id, so
  // every rule it returns is keyed by it.
  if (haveAvatarRules() &&
      anyRule(gUnlocksHooks.runAvtDec(kAreaTrigger, id, 0), gUnlocksHooks.runAvtDecFrom, dbGetAvtDecNum(), kAreaTrigger, id,
              [](const stAvtDec* const* rule) {
                return isMessageAvatar(ruleAvatar(rule)) && resultArg(rule, 1) == 0 && resultArg(rule, 3) != 0;
              })) {
    return true;
  }
  // Only looks at the pending word; dbTakeAreaPending is what clears it.
  if (dbU16(state, 4) != 0) return true;
  // Only the first matching rule is asked here; there is no walk as with the avatar rules.
  if (haveDecisions() && unlocksResultKind(gUnlocksHooks.runDecision(kAreaTrigger, id, 0)) == kUnlocksNewsResult) return true;
  return dungeonsOfAreaHaveNews(id);
}

bool dbAreaHasAvatarNews(const stArea* area) {
  if (area == nullptr || !haveAvatarRules()) return false;
  const stAvtDec* const* rule = gUnlocksHooks.runAvtDec(kAreaTrigger, dbAreaGetId(area), 0);
  // Tests arguments 1 and 3 the opposite way from dbAreaHasNews, and on the first rule only.
  return rule != nullptr && isMessageAvatar(ruleAvatar(rule)) && resultArg(rule, 1) != 0 && resultArg(rule, 3) == 0;
}

// Avatars ---------------------------------------------------------------------------------------------

bool dbSetAvatarOpen(const stAvatar* avatar, bool open) {
  if (avatar == nullptr) return false;
  uint8_t* state = placeStateFor(kAvatars, dbAvatarGetId(avatar));
  if (state == nullptr) return false;
  applyOpen(state, open, kPlaceOpen, kOpenBits);
  // Copied on every call, closing included, so that dbCountOpenAvatars can filter by this word
  // without the avatar table.
  dbPutU16(state, 4, dbU16(avatar, 2));
  return true;
}

bool dbIsAvatarOpen(const stAvatar* avatar) { return stateBit(avatarState(avatar), kPlaceOpen); }
bool dbIsAvatarNew(const stAvatar* avatar) { return stateBit(avatarState(avatar), kPlaceNew); }
bool dbIsAvatarMark2(const stAvatar* avatar) { return stateBit(avatarState(avatar), kPlaceMark2); }
bool dbClearAvatarNew(const stAvatar* avatar) { return clearStateBit(avatarState(avatar), kPlaceNew); }
bool dbClearAvatarMark2(const stAvatar* avatar) { return clearStateBit(avatarState(avatar), kPlaceMark2); }

bool dbSetAvatarPending(const stAvatar* avatar, int32_t value) {
  uint8_t* state = avatarState(avatar);
  if (state == nullptr) return false;
  dbPutU16(state, 6, static_cast<uint16_t>(value));
  return true;
}

int32_t dbTakeAvatarPending(const stAvatar* avatar) { return takeWord(avatarState(avatar), 6); }

int32_t dbCountOpenAvatars(int32_t value) {
  int32_t n = 0;
  const uint32_t count = countOf(kAvatars);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* s = entry(kAvatars, i);
    // Value 0 switches the filter off and counts every open avatar.
    if ((flagsOf(s) & kPlaceOpen) != 0 && (value == 0 || dbU16(s, 4) == value)) ++n;
  }
  return n;
}

bool dbAvatarHasNews(const stAvatar* avatar) {
  const uint8_t* state = avatarState(avatar);
  if (state == nullptr) return false;
  if (dbU16(state, 6) != 0) return true;
  if (!haveDecisions()) return false;
  const int32_t id = dbAvatarGetId(avatar);
  // A walk applies the rules it passes, so the first rule is asked for once.
  const stDecision* const* first = gUnlocksHooks.runDecision(kAvatarTrigger, id, 0);
  // The rule fetched above is tested here and then handed to anyRule as the start of its walk.
  if (unlocksResultKind(first) == kUnlocksNewsResult) return true;
  if (gUnlocksHooks.ruleTarget == nullptr) {
    dbHookMissing("the world-map places of rules");
    return false;
  }
  return anyRule(first, gUnlocksHooks.runDecisionFrom, dbGetDecisionNum(), kAvatarTrigger, id,
                 [](const stDecision* const* rule) {
                   const void* target = nullptr;
                   // The returned place kind tells what type target points to, so each case casts
                   // it differently.
                   switch (gUnlocksHooks.ruleTarget(rule, &target)) {
                     case kPlaceArea:
                       // No null test is needed here, since dbAreaHasNews answers false for a null
                       // area.
                       return dbAreaHasNews(static_cast<const stArea*>(target));
                     case kPlaceDungeon:
                       if (gUnlocksHooks.dungeonHasNews == nullptr) {
                         dbHookMissing("the dungeon states");
                         // False only declines this rule; the walk goes on, and a later rule for
                         // another kind of place can still bring news.
                         return false;
                       }
                       return target != nullptr && gUnlocksHooks.dungeonHasNews(static_cast<const stDungeon*>(target));
                     case kPlaceBase:
                       if (gUnlocksHooks.baseTargetHasNews == nullptr) {
                         dbHookMissing("the world-map base");
                         return false;
                       }
                       return target != nullptr && gUnlocksHooks.baseTargetHasNews(target);
                     default:
                       return false;
                   }
                 });
}
