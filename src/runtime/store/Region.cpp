/*
 * Turns a country code into a region by testing the codes of Japan and the Chinese group, then a
 * European list; a code found nowhere gives 1.
 */
#include "runtime/store/Region.h"

#include <cstring>

namespace {

constexpr const char* kEurope[] = {
    "IS", "AX", "GL", "SE", "SJ", "DK", "NO", "FI", "FO", "AZ", "AL", "AM", "UA", "EE",
    "AT", "HR", "GE", "SK", "SI", "RS", "CZ", "HU", "BG", "BY", "PL", "BA", "MK", "MD",
    "ME", "LV", "LT", "RO", "IE", "AD", "GB", "IT", "NL", "GG", "GR", "SM", "GI", "JE",
    "CH", "ES", "DE", "VA", "FR", "BE", "PT", "IM", "MC", "LI", "LU",
};
static_assert(sizeof kEurope / sizeof kEurope[0] == 53);

// Case counts, so "jp" does not match "JP"; strncmp stops at a null, so a one-letter code is not
// read past its end.
bool same(const char* country, const char* code) { return std::strncmp(country, code, 2) == 0; }

}  // namespace

int32_t regionFromCountry(const char* country) {
  if (country == nullptr || country[0] == '\0') return kRegionOther;
  if (same(country, "JP")) return kRegionJapan;
  if (same(country, "CN") || same(country, "HK") || same(country, "TW")) return kRegionChinese;
  for (const char* code : kEurope) {
    if (same(country, code)) return kRegionEurope;
  }
  return kRegionOther;
}
