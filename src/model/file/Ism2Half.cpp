/*
 * Converts between 16-bit halves and floats by moving sign, exponent and mantissa as integer bits,
 * with one decoder per rule and one encoder that truncates.
 */
#include "model/file/Ism2Half.h"

#include <cstring>

namespace {

float fromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

float ism2HalfToFloat(uint16_t h) {
  if (h == 0) return 0.0f;
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  // The added constant is 112 << 23, the exponent bias difference (127 - 15): 0x3C00 shifts to
  // 0x07800000 and sums to 0x3F800000, which is 1.0.
  return fromBits((sign | (static_cast<uint32_t>(h & 0x7FFFu) << 13)) + 0x38000000u);
}

float ism2HalfKeyToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  if (exponent == 0) return fromBits(sign);
  if (exponent == 31) return fromBits(sign | 0x7F800000u);
  return fromBits(sign | (exponent + 112u) << 23 | static_cast<uint32_t>(h & 0x3FFu) << 13);
}

uint16_t ism2FloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  if (exponent == 0xFF && (bits & 0x7FFFFFu) != 0) return 0;  // NaN
  if (exponent < 112) return 0;
  if (exponent >= 143) return static_cast<uint16_t>(sign | 0x7BFFu);
  // Exponents 112 to 142 land on 0 to 30, so 31 never appears.
  return static_cast<uint16_t>(sign | (exponent - 112u) << 10 | (bits >> 13 & 0x3FFu));
}
