/*
 * Checks the conversion of four floats at a time to 16-bit half floats. A table covers rounding,
 * overflow, tiny values, infinities and NaN, with the same value in all four lanes; a second test
 * uses different values to show that lanes do not mix. The expected results fix a simplified
 * conversion that truncates, flushes half denormals to signed zero and never yields a NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/math/HalfFloat.h"

namespace {

// Copies the bits, which avoids an aliasing cast and allows inputs, such as a NaN with a chosen
// sign, that are awkward as literals.
float fromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

TEST(FloatToHalf, ConvertsByTruncation) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float in;
    uint16_t out;
  };
  // One third is 0x3EAAAAAB: exponent 125 rebiases to 13 and the top ten mantissa bits are 0x155,
  // giving 0x3555. For 0x3FFFFFFF, rounding to nearest would give 0x4000 instead of 0x3FFF.
  const Case cases[] = {
      {"zero", 0.0f, 0x0000},
      {"negative zero", -0.0f, 0x8000},
      {"one", 1.0f, 0x3C00},
      {"minus two", -2.0f, 0xC000},
      {"half", 0.5f, 0x3800},
      {"one third truncated", 1.0f / 3.0f, 0x3555},
      {"just below two truncates to the largest below", fromBits(0x3FFFFFFF), 0x3FFF},
      {"largest half", 65504.0f, 0x7BFF},
      {"above the largest half, still exponent 15", 65519.0f, 0x7BFF},
      {"overflow", 65536.0f, 0x7C00},
      {"overflow with mantissa bits stays infinity, not NaN", 98304.0f, 0x7C00},
      {"large negative", -1e20f, 0xFC00},
      {"smallest normal half", std::ldexp(1.0f, -14), 0x0400},
      {"half denormal range flushes to zero", std::ldexp(1.5f, -15), 0x0000},
      {"negative tiny", -1e-6f, 0x8000},
      {"float denormal", fromBits(0x00000001), 0x0000},
      {"infinity", inf, 0x7C00},
      {"negative infinity", -inf, 0xFC00},
      {"NaN becomes infinity", std::numeric_limits<float>::quiet_NaN(), 0x7C00},
      {"negative NaN", fromBits(0xFFC00001), 0xFC00},
  };
  for (const Case& c : cases) {
    const float in[4] = {c.in, c.in, c.in, c.in};
    // A fill that matches no expected result, so a lane left unwritten fails.
    uint16_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    EXPECT_EQ(floatToHalf4(in, out), out);
    for (uint16_t h : out) EXPECT_EQ(h, c.out) << c.name;
  }
}

TEST(FloatToHalf, ConvertsEachLaneOnItsOwn) {
  const float colour[4] = {1.0f, 0.5f, 0.0f, -2.0f};
  uint16_t out[4];
  floatToHalf4(colour, out);
  EXPECT_EQ(out[0], 0x3C00);
  EXPECT_EQ(out[1], 0x3800);
  EXPECT_EQ(out[2], 0x0000);
  EXPECT_EQ(out[3], 0xC000);
}

}  // namespace
