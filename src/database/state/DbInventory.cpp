// Money, counters, fever gauge, shares and inventory on the save image.

#include "database/state/DbInventory.h"

#include <algorithm>
#include <cstdint>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"

namespace {

// Item ids are stored as 16-bit words in the inventory entries.
constexpr int32_t kMaxItemId = 65535;
// Used when an item has no valid record, and also as the upper bound for every stack, because an
// entry stores its count in one byte.
constexpr int32_t kDefaultStackLimit = 255;
constexpr int32_t kGuildRankAchievement = 25;
constexpr int32_t kGuildRankForAchievement = 24;  // a rank above this
constexpr size_t kMonsterEntries = 812624;       // {u16 id, u16 flags, u32 defeats}
// The same limit as the monster library row in the image check; it bounds the scan in
// dbGetGuildPointsTotal.
constexpr uint32_t kMonsterCapacity = 1024;
constexpr int32_t kShareCount = 5;
constexpr uint16_t kUnlistedCategory = 47;  // held but never shown in the bag list

// Set through dbSetPlanItemOpener and called at the end of dbAddItem; while it is null the call is
// skipped.
void (*gPlanItemOpener)(int32_t) = nullptr;

uint8_t* inventoryImage() { return dbGetSaveImage(); }

// The arithmetic before the clamp is done in 64 bits so that it cannot wrap. Both bounds must fit
// in int32_t, otherwise the cast would change the result.
int32_t clampI64(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); }

int32_t getI32(size_t offset) {
  const uint8_t* im = inventoryImage();
  return im != nullptr ? dbImageGetI32(im, offset) : 0;
}

void setI32(size_t offset, int32_t v) {
  if (uint8_t* im = inventoryImage()) dbImageSetI32(im, offset, v);
}

// Inventory entries.
size_t entryOffset(int32_t index) { return dbimg::kInventory + dbimg::kInventoryEntrySize * static_cast<size_t>(index); }

// Limited to the capacity so that a larger stored count cannot lead a scan past the entry array.
// Without an image it is 0, which is why callers that test an index against it need no null test
// of their own.
int32_t inventoryCount() {
  const uint8_t* im = inventoryImage();
  if (im == nullptr) return 0;
  return std::min<int32_t>(dbImageGetU16(im, dbimg::kInventoryCount), dbimg::kInventoryCapacity);
}

// Linear search that returns the first match, or -1 when the id is absent, out of range or there
// is no image.
int32_t findEntry(int32_t id) {
  const uint8_t* im = inventoryImage();
  if (im == nullptr || id <= 0 || id > kMaxItemId) return -1;
  const int32_t n = inventoryCount();
  for (int32_t i = 0; i < n; ++i) {
    if (dbImageGetU16(im, entryOffset(i)) == id) return i;
  }
  return -1;
}

// Neither this nor entryFlags tests the image or the index. Call them only with an index from
// findEntry or one already compared with inventoryCount. The count is byte 2 of the entry, the
// flags byte 3.
int32_t entryCount(int32_t index) { return inventoryImage()[entryOffset(index) + 2]; }
// Returns a reference into the save image, so an assignment through it changes the save directly.
uint8_t& entryFlags(int32_t index) { return inventoryImage()[entryOffset(index) + 3]; }

// A record lookup of an item id: null when the index has a hole (logged) or nothing is bound.
const stItem* itemRecord(int32_t id) { return dbSearchItem(id); }
// An item record with id 0 counts as no item, just like a missing one.
bool validRecord(const stItem* item) { return item != nullptr && dbItemGetId(item) != 0; }

// Shares: while the sum is not 100, each share in turn takes as much of the excess (or shortfall)
// as it can without leaving 0..100.
void normaliseShares() {
  uint8_t* im = inventoryImage();
  if (im == nullptr) return;
  int64_t s[kShareCount];
  int64_t n = 0;
  for (int32_t i = 0; i < kShareCount; ++i) {
    s[i] = dbImageGetI32(im, dbimg::kShares + 4u * i);
    n += s[i];
  }
  if (n == 100) return;
  // e is the excess over 100, negative for a shortfall. Shares {30, 80, 40, 0, 0} sum to 150, so e
  // = 50: the first gives its whole 30 and leaves e = 20, the second drops to 60, and the result
  // is {0, 60, 40, 0, 0}. With five zeros e is -100 and the first share becomes 100. Earlier
  // shares therefore absorb the difference first.
  int64_t e = n - 100;
  for (int32_t i = 0; i < kShareCount && e != 0; ++i) {
    int64_t d;
    if (s[i] - e < 0) {
      d = -s[i];
    } else if (s[i] - e <= 100) {
      d = -e;
    } else {
      d = 100 - s[i];
    }
    s[i] += d;
    e += d;
  }
  for (int32_t i = 0; i < kShareCount; ++i) dbImageSetI32(im, dbimg::kShares + 4u * i, static_cast<int32_t>(s[i]));
}

}  // namespace

void dbSetPlanItemOpener(void (*opener)(int32_t itemId)) { gPlanItemOpener = opener; }

// Money ---------------------------------------------------------------------------------------------

int32_t dbGetMoney() { return getI32(dbimg::kMoney); }

// Left unclamped and in 64 bits, so a caller can see a negative result or one above the maximum
// before it commits to dbAddMoney.
int64_t dbPreviewMoney(int32_t amount) { return static_cast<int64_t>(dbGetMoney()) + amount; }

void dbAddMoney(int32_t amount) {
  if (inventoryImage() == nullptr) return;
  if (amount > 0) dbAddStat(DbStat::MoneyEarned, amount);  // the earned total unlocks its achievement
  // Widened before the negation because -INT32_MIN does not fit in 32 bits.
  if (amount < 0) dbAddStat(DbStat::MoneySpent, -static_cast<int64_t>(amount));
  if (amount == 0) return;
  const int32_t money = clampI64(static_cast<int64_t>(dbGetMoney()) + amount, 0, kDbMoneyMax);
  setI32(dbimg::kMoney, money);
  // Receives the new balance after the clamp, not the amount of the change.
  dbAddStat(DbStat::MaxMoney, money);
}

// Day and missions ------------------------------------------------------------------------------------

int32_t dbGetDay() { return getI32(dbimg::kDay); }

void dbAdvanceDay() {
  uint8_t* im = inventoryImage();
  if (im == nullptr) return;
  setI32(dbimg::kDay, clampI64(static_cast<int64_t>(dbGetDay()) + 1, 0, kDbDayMax));
  setI32(dbimg::kMissionCountSinceDay, 0);
  // Runs last, when the day has already been raised and the per-day mission count is back at 0.
  dbMissionsNewDay();
}

// Moves both counters by the same amount, each clamped on its own. They drift apart because
// dbAdvanceDay resets only the count since the day began.
void dbAddMissionCount(int32_t amount) {
  for (size_t offset : {dbimg::kReportedMissions, dbimg::kMissionCountSinceDay}) {
    setI32(offset, clampI64(static_cast<int64_t>(getI32(offset)) + amount, 0, kDbMissionCountMax));
  }
}

int32_t dbGetMissionCount() { return getI32(dbimg::kReportedMissions); }
int32_t dbGetMissionCountSinceDay() { return getI32(dbimg::kMissionCountSinceDay); }

// Guild points ----------------------------------------------------------------------------------------

int32_t dbGetGuildPoints() { return getI32(dbimg::kGuildPoints); }

// Adds points from the monster library to the stored points. Each entry gives 1, or 2 when bit 2
// of its flags is set, plus 1 each for bits 3 and 4. Flags of 0 thus give 1 point and flags with
// all three bits give 4. These points are computed on each call and never written back to the
// stored value.
int32_t dbGetGuildPointsTotal() {
  const uint8_t* im = inventoryImage();
  if (im == nullptr) return 0;
  int64_t total = dbImageGetI32(im, dbimg::kGuildPoints);
  const uint32_t n = std::min(dbImageGetU32(im, dbimg::kMonsterCount), kMonsterCapacity);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t flags = dbImageGetU16(im, kMonsterEntries + 8u * i + 2);
    total += (flags & (1u << 2)) != 0 ? 2 : 1;
    total += (flags >> 3) & 1u;
    total += (flags >> 4) & 1u;
  }
  return clampI64(total, INT32_MIN, INT32_MAX);
}

// Returns the change in rank, which can be negative for a negative amount. A rank is 100 points of
// the total: going from 190 to 215 returns 2 - 1 = 1. Only the stored part is clamped; the library
// points are added on top in both totals.
int32_t dbAddGuildPoints(int32_t amount) {
  if (inventoryImage() == nullptr) return 0;
  const int32_t before = dbGetGuildPointsTotal();
  setI32(dbimg::kGuildPoints, clampI64(static_cast<int64_t>(dbGetGuildPoints()) + amount, 0, kDbGuildPointsMax));
  const int32_t after = dbGetGuildPointsTotal();
  // Rank 25 is the first to pass, which takes a total of 2500 points.
  if (after / 100 > kGuildRankForAchievement) dbUnlockTrophy(kGuildRankAchievement);
  return after / 100 - before / 100;
}

int32_t dbGetGuildRank() { return dbGetGuildPointsTotal() / 100; }

// Fever gauge -----------------------------------------------------------------------------------------

int32_t dbGetFeverGaugeMax() { return kDbFeverGaugeMax; }

// Reading can write: a stored gauge above the maximum is cut in the image as well, so
// dbAddFeverGauge starts from a value within range.
int32_t dbGetFeverGauge() {
  uint8_t* im = inventoryImage();
  if (im == nullptr) return 0;
  const int32_t gauge = dbImageGetU16(im, dbimg::kFeverGauge);
  if (gauge <= kDbFeverGaugeMax) return gauge;
  dbImageSetU16(im, dbimg::kFeverGauge, kDbFeverGaugeMax);
  return kDbFeverGaugeMax;
}

void dbAddFeverGauge(int32_t amount) {
  if (amount == 0 || inventoryImage() == nullptr) return;
  const int64_t next = std::clamp<int64_t>(static_cast<int64_t>(dbGetFeverGauge()) + amount, 0, kDbFeverGaugeMax);
  dbImageSetU16(inventoryImage(), dbimg::kFeverGauge, static_cast<uint16_t>(next));
}

float dbGetFeverGaugeRate() { return static_cast<float>(dbGetFeverGauge()) / static_cast<float>(kDbFeverGaugeMax); }

void dbSetFeverActive(int32_t flag) {
  if (uint8_t* im = inventoryImage()) im[dbimg::kFeverActive] = static_cast<uint8_t>(flag);
}

bool dbIsFeverActive() {
  const uint8_t* im = inventoryImage();
  return im != nullptr && im[dbimg::kFeverActive] != 0;
}

// Shares ------------------------------------------------------------------------------------------------

bool dbSetShares(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) {
  uint8_t* im = inventoryImage();
  if (im == nullptr) return true;
  const int32_t v[kShareCount] = {a, b, c, d, e};
  // The values may have any sum, as normaliseShares corrects them afterwards. Shares 20, 20, 20,
  // 20, 30 come to 110, and the first one drops to 10.
  for (int32_t i = 0; i < kShareCount; ++i) dbImageSetI32(im, dbimg::kShares + 4u * i, v[i]);
  normaliseShares();
  return true;
}

// Normalises first, so even this read may change the image. Null pointers are skipped.
bool dbGetShares(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e) {
  normaliseShares();
  int32_t* out[kShareCount] = {a, b, c, d, e};
  for (int32_t i = 0; i < kShareCount; ++i) {
    if (out[i] != nullptr) *out[i] = dbGetShare(i);
  }
  return true;
}

bool dbGetShareFractions(float* a, float* b, float* c, float* d, float* e) {
  normaliseShares();
  float* out[kShareCount] = {a, b, c, d, e};
  for (int32_t i = 0; i < kShareCount; ++i) {
    if (out[i] != nullptr) *out[i] = static_cast<float>(dbGetShare(i)) * 0.01f;
  }
  return true;
}

// Gives the stored value without normalising; callers that need a sum of 100 run normaliseShares
// first, as dbGetShares does. An index outside 0..4 gives 0.
int32_t dbGetShare(int32_t i) {
  if (i < 0 || i >= kShareCount) return 0;
  return getI32(dbimg::kShares + 4u * static_cast<size_t>(i));
}

bool dbTransferShare(int32_t to, int32_t from, int32_t amount) {
  // Only the low byte of the amount counts: 256 becomes 0 and is refused below.
  const uint8_t byte = static_cast<uint8_t>(amount);
  if (to == from || to < 0 || from < 0 || to >= kShareCount || from >= kShareCount || byte == 0) return false;
  if (inventoryImage() == nullptr) return false;
  normaliseShares();
  const int32_t shareFrom = dbGetShare(from);
  const int32_t shareTo = dbGetShare(to);
  // Normalised shares are 0..100, so the 8-bit move is exact.
  const int32_t moved = std::max(0, std::min({static_cast<int32_t>(byte), shareFrom, 100 - shareTo}));
  setI32(dbimg::kShares + 4u * static_cast<size_t>(from), shareFrom - moved);
  setI32(dbimg::kShares + 4u * static_cast<size_t>(to), shareTo + moved);
  normaliseShares();
  return true;
}

// Inventory --------------------------------------------------------------------------------------------

int32_t dbGetInventoryCount() { return inventoryCount(); }

// Counts the copies in the bag only; equipped ones come from dbCountEquipped.
int32_t dbGetItemCount(int32_t id) {
  const int32_t i = findEntry(id);
  return i >= 0 ? entryCount(i) : 0;
}

// All outputs that were given are written even when the item is not held; they are then 0 and
// false.
bool dbGetInventoryEntry(int32_t id, int32_t* count, bool* isNew, bool* capped) {
  const int32_t i = findEntry(id);
  const uint8_t flags = i >= 0 ? entryFlags(i) : 0;
  if (count != nullptr) *count = i >= 0 ? entryCount(i) : 0;
  if (isNew != nullptr) *isNew = (flags & kInventoryNew) != 0;
  if (capped != nullptr) *capped = (flags & kInventoryCapped) != 0;
  return i >= 0;
}

const stItem* dbGetInventoryItem(int32_t id) { return findEntry(id) >= 0 ? itemRecord(id) : nullptr; }

int32_t dbGetInventoryIdAt(int32_t index) {
  if (index < 0 || index >= inventoryCount()) return 0;
  return dbImageGetU16(inventoryImage(), entryOffset(index));
}

int32_t dbGetInventoryCountAt(int32_t index) {
  return index >= 0 && index < inventoryCount() ? entryCount(index) : 0;
}

bool dbGetInventoryNewAt(int32_t index) {
  return index >= 0 && index < inventoryCount() && (entryFlags(index) & kInventoryNew) != 0;
}

const stItem* dbGetInventoryRecordAt(int32_t index) {
  const int32_t id = dbGetInventoryIdAt(index);
  return id != 0 ? itemRecord(id) : nullptr;
}

bool dbIsItemNew(const stItem* item) {
  const int32_t i = item != nullptr ? findEntry(dbItemGetId(item)) : -1;
  return i >= 0 && (entryFlags(i) & kInventoryNew) != 0;
}

// True means that the id names a valid item, not that a mark was removed; an item that is not held
// also returns true.
bool dbClearItemNewMark(int32_t id) {
  if (id <= 0 || id > kMaxItemId || !validRecord(itemRecord(id))) return false;
  const int32_t i = findEntry(id);
  if (i >= 0) entryFlags(i) = static_cast<uint8_t>(entryFlags(i) & ~kInventoryNew);
  return true;
}

// Counts slots, not characters, so someone wearing two copies adds 2. Empty roster entries and
// characters who are away are left out. dbAddItem and dbCanBuyItem use it because equipped copies
// take up room under the stack limit.
int32_t dbCountEquipped(int32_t id) {
  if (id == 0 || inventoryImage() == nullptr) return 0;
  int32_t n = 0;
  for (int32_t r = 0; r < dbimg::kRosterSize; ++r) {
    const stChara* c = dbGetRosterRecord(r);
    if (c == nullptr || dbCharaGetId(c) == 0 || dbCharaIsAway(c)) continue;
    for (int32_t s = 0; s < dbchara::kEquipSlots; ++s) {
      if (dbCharaGetEquipId(c, s) == static_cast<uint32_t>(id)) ++n;
    }
  }
  return n;
}

// Looks in the bag first and then at equipment. Unlike dbCountEquipped it also requires the
// wearer's id to be found in the player table.
bool dbIsItemOwned(int32_t id) {
  if (dbGetItemCount(id) > 0) return true;
  if (id <= 0 || inventoryImage() == nullptr) return false;
  for (int32_t r = 0; r < dbimg::kRosterSize; ++r) {
    const stChara* c = dbGetRosterRecord(r);
    const int32_t charaId = c != nullptr ? dbCharaGetId(c) : 0;
    if (charaId == 0 || dbCharaIsAway(c) || dbSearchCharaPlayer(charaId) == nullptr) continue;
    for (int32_t s = 0; s < dbchara::kEquipSlots; ++s) {
      if (dbCharaGetEquipId(c, s) == static_cast<uint32_t>(id)) return true;
    }
  }
  return false;
}

// A negative amount removes copies, and taking at least as many as the bag holds deletes the
// entry. An item not yet held needs a positive amount and a free entry. A stack that would exceed
// its limit is cut and marked as capped, and the call still returns true, so true does not mean
// that the whole amount was added.
bool dbAddItem(int32_t id, int32_t amount, bool validRequired) {
  uint8_t* im = inventoryImage();
  if (im == nullptr || id <= 0 || id > kMaxItemId) return false;
  const stItem* item = itemRecord(id);
  if (validRequired && !validRecord(item)) return false;
  int32_t index = findEntry(id);
  int32_t count = inventoryCount();
  int64_t next;
  if (index < 0) {
    if (amount < 1 || count >= dbimg::kInventoryCapacity) return false;
    next = amount;
  } else {
    next = static_cast<int64_t>(entryCount(index)) + amount;
  }
  // Fills the gap with the last entry and clears that one, so the entries stay contiguous but
  // their order changes. An index kept from before a removal may then name another item. It also
  // works when the removed entry is the last: it is copied onto itself and then cleared.
  const auto removeAt = [&](int32_t at) {
    const size_t last = entryOffset(count - 1);
    for (size_t b = 0; b < dbimg::kInventoryEntrySize; ++b) {
      im[entryOffset(at) + b] = im[last + b];
      im[last + b] = 0;
    }
    dbImageSetU16(im, dbimg::kInventoryCount, static_cast<uint16_t>(count - 1));
  };
  if (next <= 0) {
    removeAt(index);  // index >= 0: a new entry has a positive count
    return true;
  }
  const int32_t held = dbCountEquipped(id);
  uint8_t flags = 0;
  if (index < 0) {
    flags = kInventoryNew;
  } else {
    flags = entryFlags(index);
  }
  const int32_t stackLimit = validRecord(item) ? dbItemGetStackMax(item) : kDefaultStackLimit;
  // Equipped copies use up part of the limit. With a limit of 99, 3 equipped and 90 in the bag,
  // adding 10 gives 100, which is above 96, so the bag ends at 96 and is marked as capped.
  const int32_t limit = std::min(stackLimit - held, kDefaultStackLimit);
  if (next > limit) {
    flags = static_cast<uint8_t>(flags | kInventoryCapped);
    // More copies equipped than the limit allows leave no room in the bag at all.
    next = std::max(limit, 0);
  }
  if (next == 0) {
    QV_LOG_INFO("database: item %d is held at its stack limit by equipment alone; nothing stays in the bag", id);
    if (index >= 0) removeAt(index);
    // For a new item nothing was changed, hence false; for one already held its entry was removed,
    // hence true.
    return index >= 0;
  }
  if (index < 0) {
    index = count;
    dbImageSetU16(im, dbimg::kInventoryCount, static_cast<uint16_t>(count + 1));
  }
  dbImageSetU16(im, entryOffset(index), static_cast<uint16_t>(id));
  // Here next lies between 1 and 255, because limit is at most 255 and 0 was handled above, so the
  // byte holds it exactly.
  im[entryOffset(index) + 2] = static_cast<uint8_t>(next);
  im[entryOffset(index) + 3] = flags;
  // Called whenever copies remain in the bag, also after a partial removal, but not when the entry
  // was deleted.
  if (gPlanItemOpener != nullptr) gPlanItemOpener(id);
  return true;
}

// Writes at most n records in bag order and returns how many. If no filter hook is set, that is
// reported once per call and every item apart from the unlisted category passes.
int32_t dbListInventoryItems(const stItem** out, int32_t n, uint32_t mask) {
  if (out == nullptr || n <= 0) return 0;
  const auto filter = dbPartyHooks().itemMatchesFilter;
  if (filter == nullptr) dbHookMissing("the item filter");
  const int32_t count = inventoryCount();
  int32_t listed = 0;
  for (int32_t i = 0; i < count && listed < n; ++i) {
    const stItem* item = itemRecord(dbImageGetU16(inventoryImage(), entryOffset(i)));
    if (item == nullptr || dbItemGetCategory(item) == kUnlistedCategory) continue;
    if (filter != nullptr && !filter(item, mask)) continue;
    out[listed++] = item;
  }
  return listed;
}

bool dbCanBuyItem(const stItem* item, int32_t n) {
  if (item == nullptr) return false;
  const int32_t id = dbItemGetId(item);
  const int64_t held = static_cast<int64_t>(dbGetItemCount(id)) + dbCountEquipped(id);
  const int64_t limit = dbItemGetStackMax(item);
  const int64_t price = dbItemGetPrice(item);
  // A price of 0 marks an item that cannot be bought, and leaving here also keeps the division
  // below from dividing by zero.
  if (held >= limit || price == 0) return false;
  const int64_t affordable = dbGetMoney() / price;
  // Both the room under the stack limit and the money must cover n. With 1000 money and a price of
  // 300, three copies are affordable, so n = 4 is refused even if the bag has room.
  return affordable > 0 && std::min(limit - held, affordable) >= n;
}

// Does not test room or money itself and charges for n copies whatever dbAddItem returns, so call
// dbCanBuyItem with the same n first. The purchase statistic rises by 1 per call, not by n.
bool dbBuyItem(const stItem* item, int32_t n) {
  if (item == nullptr) return false;
  dbAddItem(dbItemGetId(item), n, true);
  const int64_t cost = static_cast<int64_t>(n) * dbItemGetPrice(item);
  // The cost is computed in 64 bits and clamped here because dbAddMoney takes a 32-bit amount.
  dbAddMoney(clampI64(-cost, INT32_MIN, INT32_MAX));
  dbAddStat(DbStat::ShopPurchases, 1);
  dbAddStat(DbStat::ShopSpent, cost);
  return true;
}
