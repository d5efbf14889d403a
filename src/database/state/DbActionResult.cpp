/*
 * Adds two action results together and keeps the decrease and increase flag bits in step with the
 * signs of the amounts. dbActionResultCombine builds the sum in a local record, limiting the
 * amounts but letting the other sums wrap, and then passes it through dbActionResultNormalize,
 * which settles each signed amount with dbActionResultNormalizePair. dbActionResultSetSignBits
 * instead rebuilds those bits from the amounts alone. The readers answer 0 or false for null or an
 * index out of range.
 */
#include "database/state/DbActionResult.h"

#include <algorithm>
#include <cstring>

using namespace dbresult;

void dbClearActionResult(RbCalcResult* r) {
  if (r != nullptr) std::memset(r, 0, sizeof *r);
}

int64_t dbSumSaturated(int64_t a, int64_t b, int64_t lo, int64_t hi) {
  // Amounts come from 32-bit words, so the sum itself cannot overflow.
  return std::clamp(a + b, lo, hi);
}

bool dbActionResultCombine(const RbCalcResult* a, const RbCalcResult* b, RbCalcResult* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return false;
  // Built aside so that out may alias an input; the element words of out are kept.
  RbCalcResult sum = *out;
  sum.flags = a->flags | b->flags;
  for (int32_t i = 0; i < kAmountCount; ++i) {
    // 999,999,990 plus 20 is held at 999,999,999.
    sum.amounts[i] = static_cast<int32_t>(dbSumSaturated(a->amounts[i], b->amounts[i], -kAmountLimit, kAmountLimit));
  }
  // The sums wrap as the battle's 32-bit arithmetic does; done unsigned to stay defined.
  auto wrap = [](int32_t x, int32_t y) {
    return static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
  };
  for (int32_t i = 0; i < 12; ++i) sum.sumsA[i] = wrap(a->sumsA[i], b->sumsA[i]);
  for (int32_t i = 0; i < 10; ++i) sum.sumsB[i] = wrap(a->sumsB[i], b->sumsB[i]);
  for (int32_t i = 0; i < kStatusSlots; ++i) sum.status[i] = a->status[i] | b->status[i];
  // The test looks at the summed amounts, so +50 and -50 cancel to 0 and do not clear the miss
  // bit. The fifth amount is not looked at.
  for (int32_t i = 0; i < kSignedAmounts; ++i) {
    if (sum.amounts[i] != 0) {
      sum.flags &= ~kMiss;
      break;
    }
  }
  *out = sum;
  dbActionResultNormalize(out);
  return true;
}

void dbActionResultNormalizePair(RbCalcResult* r, int32_t amount, int32_t decreaseBit, int32_t increaseBit) {
  if (r == nullptr || decreaseBit < 0 || decreaseBit > 31 || increaseBit < 0 || increaseBit > 31) return;
  const uint32_t down = 1u << decreaseBit;
  const uint32_t up = 1u << increaseBit;
  // Only a conflict is settled; a lone bit stays even if the sign disagrees. With bits 3 and 7 set
  // and an amount of -5, bit 7 is dropped.
  if ((r->flags & down) == 0 || (r->flags & up) == 0) return;
  if (amount < 0) r->flags &= ~up;
  if (amount > 0) r->flags &= ~down;
}

void dbActionResultNormalize(RbCalcResult* r) {
  if (r == nullptr) return;
  for (int32_t i = 0; i < kSignedAmounts; ++i) {
    dbActionResultNormalizePair(r, r->amounts[i], kDecreaseBit0 + i, kIncreaseBit0 + i);
  }
}

void dbActionResultSetSignBits(RbCalcResult* r) {
  if (r == nullptr) return;
  // The loop below only sets bits, so stale ones must go first. An amounts[1] of -20 then sets bit
  // 4.
  for (int32_t bit = 3; bit <= 10; ++bit) r->flags &= ~(1u << bit);
  for (int32_t i = 0; i < kSignedAmounts; ++i) {
    if (r->amounts[i] > 0) r->flags |= 1u << (kIncreaseBit0 + i);
    if (r->amounts[i] < 0) r->flags |= 1u << (kDecreaseBit0 + i);
  }
}

int32_t dbActionResultNone() { return 0; }

bool dbActionResultFlag(const RbCalcResult* r, int32_t bit) {
  return r != nullptr && bit >= 0 && bit < 32 && (r->flags & (1u << bit)) != 0;
}

int32_t dbActionResultAmount(const RbCalcResult* r, int32_t i) {
  return r != nullptr && i >= 0 && i < kAmountCount ? r->amounts[i] : 0;
}

bool dbActionResultStatusEnded(const RbCalcResult* r, int32_t i) {
  return r != nullptr && i >= 0 && i < kStatusSlots && (r->status[i] & kStatusEnded) != 0;
}

bool dbActionResultStatusApplied(const RbCalcResult* r, int32_t i) {
  return r != nullptr && i >= 0 && i < kStatusSlots && (r->status[i] & kStatusApplied) != 0;
}
