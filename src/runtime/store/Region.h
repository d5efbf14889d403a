#pragma once
// Region codes, which pick text, voice, movie and title variants: 0 Japan, 1 any other country (and
// the default), 2 China, Hong Kong or Taiwan, 3 Europe.

#include <cstdint>

constexpr int32_t kRegionJapan = 0;
constexpr int32_t kRegionOther = 1;
constexpr int32_t kRegionChinese = 2;
constexpr int32_t kRegionEurope = 3;

// The region of a two-letter country code (only its first two characters count); null gives 1.
int32_t regionFromCountry(const char* country);
