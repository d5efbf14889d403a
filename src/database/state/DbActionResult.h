#pragma once
// The battle's per-target result of an action: what one action did to one target (amounts, sums,
// status changes) plus a flag word. The battle, the turn code and the recovery effects fill it; the
// operations here clear it, add two together and keep the increase/decrease bits in step with the
// signs of the amounts.

#include <cstddef>
#include <cstdint>

struct RbCalcResult {
  uint32_t flags;
  int32_t amounts[5];  // HP change, second amount, SP change, fourth amount, fifth amount
  float elementFactor;
  int32_t element;
  int32_t sumsA[12];
  int32_t sumsB[10];
  uint32_t status[22];  // per status slot: bit 31 applied (strength in the low byte), bit 30 ended
  // The attacking unit as a handle the battle resolves (a pointer does not fit the 32-bit field),
  // 0 for none; and the skill's special number.
  uint32_t attacker;
  int32_t special;
};
static_assert(sizeof(RbCalcResult) == 216, "the battle's result record keeps its size");
static_assert(offsetof(RbCalcResult, sumsA) == 32 && offsetof(RbCalcResult, status) == 120,
              "the combined fields stay where the battle reads them");

namespace dbresult {
constexpr int32_t kAmountCount = 5;
constexpr int32_t kSignedAmounts = 4;  // the amounts with decrease/increase bits
constexpr int32_t kStatusSlots = 22;
constexpr int64_t kAmountLimit = 999999999;
constexpr uint32_t kMiss = 1u << 0;
// Decrease bit of amount i (0..3) is 3 + i, its increase bit 7 + i.
constexpr int32_t kDecreaseBit0 = 3;
constexpr int32_t kIncreaseBit0 = 7;
constexpr uint32_t kStatusEnded = 1u << 30;
constexpr uint32_t kStatusApplied = 1u << 31;
}  // namespace dbresult

// Zero-fills the record; nothing for null.
void dbClearActionResult(RbCalcResult* r);
// out = a + b: flags and status words ORed, the five amounts summed and held within +-999,999,999,
// the other sums added; a hit on any of the first four amounts clears the miss bit; then the sign
// bits are normalised. out may be a or b. False (out untouched) when any pointer is null.
bool dbActionResultCombine(const RbCalcResult* a, const RbCalcResult* b, RbCalcResult* out);
// Where both the decrease and the increase bit of an amount are set, keeps the one its sign
// agrees with (an amount of 0 keeps both).
void dbActionResultNormalize(RbCalcResult* r);
// The same for any decrease/increase bit pair (bits 0..31) and a given amount.
void dbActionResultNormalizePair(RbCalcResult* r, int32_t amount, int32_t decreaseBit, int32_t increaseBit);
// Clears bits 3..10 and sets each signed amount's increase bit when positive, decrease bit when negative.
void dbActionResultSetSignBits(RbCalcResult* r);
// a + b in 64 bits, held within [lo, hi].
int64_t dbSumSaturated(int64_t a, int64_t b, int64_t lo, int64_t hi);
// The battle glue's placeholder call; always 0.
int32_t dbActionResultNone();

// Flag bit n (0..31; false outside or for null).
bool dbActionResultFlag(const RbCalcResult* r, int32_t bit);
#define QV_DB_RESULT_FLAG(n) \
  inline bool dbActionResultFlag##n(const RbCalcResult* r) { return dbActionResultFlag(r, n); }
QV_DB_RESULT_FLAG(0) QV_DB_RESULT_FLAG(1) QV_DB_RESULT_FLAG(2) QV_DB_RESULT_FLAG(3) QV_DB_RESULT_FLAG(4)
QV_DB_RESULT_FLAG(5) QV_DB_RESULT_FLAG(6) QV_DB_RESULT_FLAG(7) QV_DB_RESULT_FLAG(8) QV_DB_RESULT_FLAG(9)
QV_DB_RESULT_FLAG(10) QV_DB_RESULT_FLAG(11) QV_DB_RESULT_FLAG(12) QV_DB_RESULT_FLAG(13) QV_DB_RESULT_FLAG(14)
QV_DB_RESULT_FLAG(15) QV_DB_RESULT_FLAG(16) QV_DB_RESULT_FLAG(18) QV_DB_RESULT_FLAG(19) QV_DB_RESULT_FLAG(29)
#undef QV_DB_RESULT_FLAG
inline bool dbActionResultIsMiss(const RbCalcResult* r) { return dbActionResultFlag(r, 0); }

// Amount i (0..4; 0 outside or for null), and the first four by name.
int32_t dbActionResultAmount(const RbCalcResult* r, int32_t i);
inline int32_t dbActionResultGetHp(const RbCalcResult* r) { return dbActionResultAmount(r, 0); }
inline int32_t dbActionResultGetAmount2(const RbCalcResult* r) { return dbActionResultAmount(r, 1); }
inline int32_t dbActionResultGetSp(const RbCalcResult* r) { return dbActionResultAmount(r, 2); }
inline int32_t dbActionResultGetAmount4(const RbCalcResult* r) { return dbActionResultAmount(r, 3); }

// Status slot i (0..21; false outside or for null): the action ends the status / applies it.
bool dbActionResultStatusEnded(const RbCalcResult* r, int32_t i);
bool dbActionResultStatusApplied(const RbCalcResult* r, int32_t i);
