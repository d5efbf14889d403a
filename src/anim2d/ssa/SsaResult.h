#pragma once
// Return codes shared by the whole sprite-animation runtime.

#include <cstdint>

constexpr int32_t kSsaDone = 0;
constexpr int32_t kSsaBadArgument = 1;  // index out of range, empty bank, null pointer
constexpr int32_t kSsaNoMemory = 4;     // also: data that does not parse
constexpr int32_t kSsaMissing = 5;      // missing, or already present
