#pragma once
// The 16-bit half floats of ISM2 data. Two decoding rules exist on purpose and each has its users:
// ism2HalfToFloat for vertex colours and normals read from model data, ism2HalfKeyToFloat for the
// half-float keys of animation curves. ism2FloatToHalf writes halves back (software-skinned normals);
// it saturates, so every half it makes is finite under either rule and for the GPU.

#include <cstdint>

// Model-data rule: 0 is 0.0; any other h has the bits (sign of h) | ((h & 0x7FFF) << 13), plus
// 0x38000000. No special cases: 0x8000 is about -3.05e-5, exponent 31 is a large finite value.
float ism2HalfToFloat(uint16_t h);
// Curve-key rule: exponent 0 is a signed zero (no denormals), exponent 31 a signed infinity.
float ism2HalfKeyToFloat(uint16_t h);
// 0 for zeros, NaN and magnitudes below 2^-15; the top ten mantissa bits otherwise; magnitudes of
// 2^16 and more (and infinities) become the largest finite half, 65504, with their sign.
uint16_t ism2FloatToHalf(float f);
