/*
 * Packs four floats into halves by moving sign, exponent and mantissa bits directly.
 */
#include "graphics/math/HalfFloat.h"

#include <cstring>

uint16_t* floatToHalf4(const float in[4], uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &in[i], sizeof bits);
    const uint32_t sign = bits >> 31;
    const uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t halfExponent = 0, mantissa = 0;
    // A half's largest finite exponent is 15, stored in a float as 127 + 15 = 142; 65536 has 143
    // and becomes infinity.
    if (exponent == 0xFF || exponent > 142) {
      halfExponent = 31;
    } else if (exponent > 112) {
      // Rebias from 127 to 15: 1.0 has exponent 127, giving 15 and 0x3C00.
      halfExponent = exponent - 112;
      mantissa = (bits >> 13) & 0x3FF;
    }
    out[i] = static_cast<uint16_t>(sign << 15 | halfExponent << 10 | mantissa);
  }
  return out;
}
