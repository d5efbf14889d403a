#pragma once
// Float to 16-bit half conversion for vertex colours. Fast and lossy on purpose: the mantissa is
// truncated, anything below the smallest normal half becomes signed zero (no half denormals), and
// overflow, infinity and NaN all become signed infinity.

#include <cstdint>

uint16_t* floatToHalf4(const float in[4], uint16_t out[4]);
