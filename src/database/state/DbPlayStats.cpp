// The play statistics: one table of (offset, width, rule, achievements) behind every counter.

#include "database/state/DbPlayStats.h"

#include "database/core/DbCore.h"
#include "database/state/DbSaveImage.h"

namespace {

enum class Rule : uint8_t { Add, Max, AbsAdd };

// An achievement unlocked after an update when the value is at or above `atLeast`.
struct StatTrophy {
  // An id of 0 marks an unused entry, which is what the empty braces in the table produce.
  int32_t id;
  uint64_t atLeast;
};

struct StatDef {
  uint32_t offset;
  bool wide;  // u64
  Rule rule;
  StatTrophy trophies[2];
};

// The stat's number is the row index, so rows must stay in the order of DbStat. Offsets are places
// in the save image: moving one would make existing saves read a different counter. A wide row
// takes 8 bytes, e.g. 3680 is followed by 3688.
constexpr StatDef kStats[static_cast<int32_t>(DbStat::Count)] = {
    {3640, false, Rule::Add, {}},                          // cycleCount
    {3644, false, Rule::Add, {{16, 100}, {17, 500}}},      // battleCount
    {3648, false, Rule::Add, {}},                          // defeatTotal
    {3652, false, Rule::Add, {}},                          // defeatThisCycle
    {3656, false, Rule::Add, {}},                          // partyKnockOuts
    {3660, false, Rule::Add, {}},                          // extraCount1
    {3664, false, Rule::Add, {}},                          // partyMarkCountB
    {3668, false, Rule::Max, {{19, 100000}, {}}},          // maxDamage
    {3672, false, Rule::Max, {{18, 100}, {}}},             // maxHits
    {3680, true, Rule::Add, {}},                           // damageDealt
    {3688, true, Rule::Add, {}},                           // damageTaken
    {3696, true, Rule::Add, {}},                           // extraTotal
    {3704, false, Rule::Add, {}},                          // escapeCount
    {3708, false, Rule::Add, {}},                          // specialBattleWins
    {3712, false, Rule::Add, {}},                          // specialBattleOthers
    {3716, false, Rule::Add, {}},                          // dungeonEntries
    {3720, false, Rule::Add, {}},                          // partyMarkCountA
    {3724, false, Rule::Add, {}},                          // extraCount2
    {3728, false, Rule::Add, {}},                          // extraCount3
    {3732, false, Rule::Add, {}},                          // extraCount4
    {3736, false, Rule::Add, {}},                          // extraCount5
    {3740, false, Rule::Add, {}},                          // extraCount6
    {3744, false, Rule::Add, {}},                          // extraCount7
    {3748, false, Rule::Add, {}},                          // extraCount8
    {3752, false, Rule::Add, {}},                          // shopVisits
    {3756, false, Rule::Add, {}},                          // shopPurchases
    {3760, false, Rule::Add, {}},                          // shopSales
    {3764, false, Rule::AbsAdd, {}},                       // shopSpent
    {3768, false, Rule::AbsAdd, {}},                       // shopEarned
    {3772, false, Rule::Max, {}},                          // maxMoney
    {3776, true, Rule::Add, {{22, 1000000}, {}}},          // moneyEarned
    {3784, true, Rule::Add, {}},                           // moneySpent
    {3792, false, Rule::Add, {{20, 0}, {21, 100}}},        // feverCount: 20 on every update
};

uint64_t read(const uint8_t* image, const StatDef& d) {
  return d.wide ? dbImageGetU64(image, d.offset) : dbImageGetU32(image, d.offset);
}

void write(uint8_t* image, const StatDef& d, uint64_t v) {
  if (d.wide) {
    dbImageSetU64(image, d.offset, v);
  } else {
    // Drops the upper half; dbAddStat has already limited the value to the 32-bit maximum for
    // narrow counters.
    dbImageSetU32(image, d.offset, static_cast<uint32_t>(v));
  }
}

// Count is the number of rows and no counter, so it is rejected; callers rely on this before
// indexing kStats.
bool valid(DbStat stat) { return static_cast<int32_t>(stat) >= 0 && stat < DbStat::Count; }

}  // namespace

uint32_t dbStatOffset(DbStat stat) { return valid(stat) ? kStats[static_cast<int32_t>(stat)].offset : 0; }

uint64_t dbGetStat(DbStat stat) {
  const uint8_t* image = dbGetSaveImage();
  if (image == nullptr || !valid(stat)) return 0;
  return read(image, kStats[static_cast<int32_t>(stat)]);
}

void dbAddStat(DbStat stat, int64_t amount) {
  uint8_t* image = dbGetSaveImage();
  // Without a save image, or with a bad stat, the update is dropped and no achievement is tested.
  if (image == nullptr || !valid(stat)) return;
  const StatDef& d = kStats[static_cast<int32_t>(stat)];
  const uint64_t maximum = d.wide ? UINT64_MAX : UINT32_MAX;
  const uint64_t now = read(image, d);
  uint64_t next = now;
  if (d.rule == Rule::Max) {
    // A negative offer counts as 0 and so cannot replace the stored value.
    const uint64_t offered = amount < 0 ? 0 : static_cast<uint64_t>(amount);
    if (offered > next) next = offered > maximum ? maximum : offered;
  } else {
    if (d.rule == Rule::Add && amount < 0) amount = 0;
    // Negating INT64_MIN directly would overflow, so 1 is added before the negation and again
    // after it: -5 becomes -(-4) + 1 = 5. Only AbsAdd gets here with a negative amount.
    const uint64_t add = amount < 0 ? static_cast<uint64_t>(-(amount + 1)) + 1 : static_cast<uint64_t>(amount);
    // Compares with the room left, because now + add could wrap. A narrow counter at 4294967290
    // has room for 5, so adding 10 stores 4294967295.
    next = add > maximum - now ? maximum : now + add;
  }
  write(image, d, next);
  // Tests the value after the update, changed or not, so dbUnlockTrophy is called again on later
  // updates at or above the threshold.
  for (const StatTrophy& t : d.trophies) {
    if (t.id != 0 && next >= t.atLeast) dbUnlockTrophy(t.id);
  }
}

// Bypasses the counter's rule, which is how a value can go down, and does not touch achievements.
void dbResetStat(DbStat stat) {
  uint8_t* image = dbGetSaveImage();
  if (image != nullptr && valid(stat)) write(image, kStats[static_cast<int32_t>(stat)], 0);
}

void dbAddStatDefeats(int64_t amount) {
  dbAddStat(DbStat::DefeatTotal, amount);
  dbAddStat(DbStat::DefeatThisCycle, amount);
}
