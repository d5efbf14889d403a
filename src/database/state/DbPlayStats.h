#pragma once
// Play statistics in the save image: counters that only grow. An add saturates at the counter's
// maximum, a max keeps the largest value offered, an abs add adds the size of a signed amount; some
// counters unlock an achievement when an update takes them past a threshold.

#include <cstdint>

enum class DbStat : int32_t {
  CycleCount,
  BattleCount,
  DefeatTotal,
  DefeatThisCycle,
  PartyKnockOuts,
  ExtraCount1,
  PartyMarkCountB,
  MaxDamage,
  MaxHits,
  DamageDealt,
  DamageTaken,
  ExtraTotal,
  EscapeCount,
  SpecialBattleWins,
  SpecialBattleOthers,
  DungeonEntries,
  PartyMarkCountA,
  ExtraCount2,
  ExtraCount3,
  ExtraCount4,
  ExtraCount5,
  ExtraCount6,
  ExtraCount7,
  ExtraCount8,
  ShopVisits,
  ShopPurchases,
  ShopSales,
  ShopSpent,
  ShopEarned,
  MaxMoney,
  MoneyEarned,
  MoneySpent,
  FeverCount,
  Count,
};

uint64_t dbGetStat(DbStat stat);
// Applies the counter's rule to `amount` and unlocks its achievements; a negative amount adds nothing
// to a plain add counter.
void dbAddStat(DbStat stat, int64_t amount);
// Zeroes one counter (the clear-data preparation resets the per-cycle defeats).
void dbResetStat(DbStat stat);
// Image offset of a counter (for tests and tools).
uint32_t dbStatOffset(DbStat stat);

// One operation adds to both defeat counters.
void dbAddStatDefeats(int64_t amount);
