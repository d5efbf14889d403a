// Action results: combining two targets' results (saturation, the miss bit, sign bits, aliasing),
// sign-bit upkeep, and the bounds of the getters.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "database/state/DbActionResult.h"

namespace {

constexpr uint32_t bit(int32_t n) { return 1u << n; }

// Clears the record before filling it, so the sums, statuses and element fields hold what
// dbClearActionResult leaves and a test sets just the fields it is about.
RbCalcResult result(uint32_t flags, int32_t hp, int32_t second = 0, int32_t sp = 0, int32_t fourth = 0,
                    int32_t fifth = 0) {
  RbCalcResult r;
  dbClearActionResult(&r);
  r.flags = flags;
  r.amounts[0] = hp;
  r.amounts[1] = second;
  r.amounts[2] = sp;
  r.amounts[3] = fourth;
  r.amounts[4] = fifth;
  return r;
}

// Each case adds a and b and gives the resulting amounts and flags. Bits 3, 4 and 5 mark a
// negative first, second and third amount, bits 7, 8 and 9 a positive one. With -100 and +30 the
// sum is -70, so bit 3 stays and bit 7 goes. Combining drops a bit that disagrees but adds none: a
// fourth amount of 7 with no sign bit set still ends with flags 0. Bit 0 survives when the first
// four sums are zero, whatever the fifth holds.
TEST(ActionResult, CombineSaturatesAmountsClearsMissAndKeepsTheBitTheSignAgreesWith) {
  struct Case {
    const char* name;
    RbCalcResult a, b;
    int32_t amounts[5];
    uint32_t flags;
  } cases[] = {
      {"two big hits", result(bit(3), -900000000), result(bit(3), -900000000), {-999999999, 0, 0, 0, 0}, bit(3)},
      {"two big heals", result(bit(7), 900000000), result(bit(7), 900000000), {999999999, 0, 0, 0, 0}, bit(7)},
      {"every amount saturates", result(0, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX),
       result(0, INT_MAX, INT_MIN, 1, -1, 1), {999999999, -999999999, 999999999, -999999999, 999999999}, 0},
      {"a miss and a hit", result(bit(0), 0), result(bit(0) | bit(3), -50), {-50, 0, 0, 0, 0}, bit(3)},
      {"a hit on the fourth amount", result(bit(0), 0), result(bit(0), 0, 0, 0, 7), {0, 0, 0, 7, 0}, 0},
      {"two misses", result(bit(0), 0), result(bit(0), 0), {0, 0, 0, 0, 0}, bit(0)},
      {"the fifth amount is no hit", result(bit(0), 0), result(bit(0), 0, 0, 0, 0, 9), {0, 0, 0, 0, 9}, bit(0)},
      {"damage outweighs a heal", result(bit(3), -100), result(bit(7), 30), {-70, 0, 0, 0, 0}, bit(3)},
      {"a heal outweighs damage on SP", result(bit(5), 0, 0, -10), result(bit(9), 0, 0, 40), {0, 0, 30, 0, 0},
       bit(9)},
      {"a net zero keeps both bits", result(bit(4), 0, -5), result(bit(8), 0, 5), {0, 0, 0, 0, 0},
       bit(4) | bit(8)},
      {"other flags are ORed", result(bit(12) | bit(29), 1), result(bit(18), 1), {2, 0, 0, 0, 0},
       bit(12) | bit(18) | bit(29)},
  };
  for (const Case& c : cases) {
    RbCalcResult out;
    // Fills the output with a non-zero pattern, so an amount or flag word that the call leaves
    // unwritten can't pass for an expected 0.
    std::memset(&out, 0xAB, sizeof out);
    ASSERT_TRUE(dbActionResultCombine(&c.a, &c.b, &out)) << c.name;
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(out.amounts[i], c.amounts[i]) << c.name << " amount " << i;
    EXPECT_EQ(out.flags, c.flags) << c.name;
  }
}

TEST(ActionResult, CombineAddsTheSumsOrsStatusesAndLeavesTheElementAlone) {
  RbCalcResult a = result(0, 0);
  RbCalcResult b = result(0, 0);
  a.sumsA[0] = 5;
  b.sumsA[0] = 6;
  a.sumsA[11] = INT_MAX;
  b.sumsA[11] = 1;  // 32-bit wrap, as the battle adds them
  a.sumsB[9] = -3;
  b.sumsB[9] = -4;
  // The low bits are merged by OR: 3 | 2 is 3, where an addition would give 5, and the applied bit
  // from a survives next to them.
  a.status[0] = dbresult::kStatusApplied | 3;
  b.status[0] = 2;
  b.status[21] = dbresult::kStatusEnded;
  a.element = 1;
  a.elementFactor = 2;
  RbCalcResult out = result(0, 0);
  // These values differ from the 1 and 2 in a and from what b holds, so a copy from either input
  // would show.
  out.element = 9;
  out.elementFactor = 8;
  ASSERT_TRUE(dbActionResultCombine(&a, &b, &out));
  EXPECT_EQ(out.sumsA[0], 11);
  EXPECT_EQ(out.sumsA[11], INT_MIN);
  EXPECT_EQ(out.sumsB[9], -7);
  EXPECT_EQ(out.status[0], dbresult::kStatusApplied | 3u);
  EXPECT_TRUE(dbActionResultStatusApplied(&out, 0));
  EXPECT_TRUE(dbActionResultStatusEnded(&out, 21));
  EXPECT_EQ(out.element, 9);
  EXPECT_EQ(out.elementFactor, 8);

  // Accumulating into one of the inputs.
  RbCalcResult total = result(bit(3), -600000000);
  const RbCalcResult hit = result(bit(3), -600000000);
  // The output is also the first input here, so each field must be read before it is overwritten.
  // The sum of -1,200,000,000 is cut to -999,999,999.
  ASSERT_TRUE(dbActionResultCombine(&total, &hit, &total));
  EXPECT_EQ(total.amounts[0], -999999999);
  // Now both inputs and the output are one record. Twice -999,999,999 still fits in 32 bits and is
  // cut back to the same limit.
  ASSERT_TRUE(dbActionResultCombine(&total, &total, &total));
  EXPECT_EQ(total.amounts[0], -999999999);

  // A null in any of the three places gives false, and the record passed as output keeps its flags
  // and amounts.
  RbCalcResult untouched = result(bit(1), 4);
  EXPECT_FALSE(dbActionResultCombine(nullptr, &b, &untouched));
  EXPECT_FALSE(dbActionResultCombine(&a, nullptr, &untouched));
  EXPECT_FALSE(dbActionResultCombine(&a, &b, nullptr));
  EXPECT_EQ(untouched.flags, bit(1));
  EXPECT_EQ(untouched.amounts[0], 4);
}

TEST(ActionResult, SignBitsFollowTheAmountsAndLeaveOtherFlags) {
  // Unlike combining, this sets missing bits as well as clearing wrong ones: 5 turns bit 3 into
  // bit 7, -6 sets bit 4, and the zero fourth amount clears bit 10. Bits 0 and 11 are not sign
  // bits and stay, and the fifth amount of -8 marks nothing.
  RbCalcResult r = result(bit(0) | bit(3) | bit(7) | bit(10) | bit(11), 5, -6, 0, 0, -8);
  dbActionResultSetSignBits(&r);
  EXPECT_EQ(r.flags, bit(0) | bit(7) | bit(4) | bit(11)) << "HP up, second amount down, SP and the fourth none";
  dbActionResultSetSignBits(nullptr);

  RbCalcResult pair = result(bit(20) | bit(21), 0);
  // A negative value keeps the first bit named and clears the second, so 20 stays and 21 goes.
  dbActionResultNormalizePair(&pair, -1, 20, 21);
  EXPECT_EQ(pair.flags, bit(20));
  dbActionResultNormalizePair(&pair, 0, 32, 21);  // a bit outside the word changes nothing
  EXPECT_EQ(pair.flags, bit(20));
  // The last two arguments are the lower and upper limit, not addends. INT_MAX twice doesn't fit
  // in 32 bits and must still end at the upper limit 10, while -3 + 1 = -2 lies within -5..5 and
  // comes back as it is.
  EXPECT_EQ(dbSumSaturated(INT_MAX, INT_MAX, 0, 10), 10);
  EXPECT_EQ(dbSumSaturated(-3, 1, -5, 5), -2);
}

TEST(ActionResult, GettersReadOnlyInsideTheirFields) {
  // With every flag and both status bits set, a 0 or false for an outside index must come from the
  // range check and can't come from a clear bit.
  RbCalcResult r = result(0xFFFFFFFFu, 1, 2, 3, 4, 5);
  for (int32_t i = 0; i < 22; ++i) r.status[i] = dbresult::kStatusApplied | dbresult::kStatusEnded;
  EXPECT_EQ(dbActionResultGetHp(&r), 1);
  EXPECT_EQ(dbActionResultGetAmount2(&r), 2);
  EXPECT_EQ(dbActionResultGetSp(&r), 3);
  EXPECT_EQ(dbActionResultGetAmount4(&r), 4);
  EXPECT_EQ(dbActionResultAmount(&r, 4), 5);
  EXPECT_TRUE(dbActionResultIsMiss(&r));
  EXPECT_TRUE(dbActionResultFlag29(&r));
  for (int32_t outside : {-1, 5}) EXPECT_EQ(dbActionResultAmount(&r, outside), 0) << outside;
  for (int32_t outside : {-1, 32}) EXPECT_FALSE(dbActionResultFlag(&r, outside)) << outside;
  for (int32_t outside : {-1, 22}) {
    EXPECT_FALSE(dbActionResultStatusApplied(&r, outside)) << outside;
    EXPECT_FALSE(dbActionResultStatusEnded(&r, outside)) << outside;
  }
  EXPECT_TRUE(dbActionResultStatusEnded(&r, 21));
  EXPECT_EQ(dbActionResultAmount(nullptr, 0), 0);
  EXPECT_FALSE(dbActionResultFlag0(nullptr));
  dbClearActionResult(&r);
  EXPECT_EQ(r.flags, 0u);
  EXPECT_FALSE(dbActionResultStatusApplied(&r, 0));
  dbClearActionResult(nullptr);
  EXPECT_EQ(dbActionResultNone(), 0);
}

}  // namespace
