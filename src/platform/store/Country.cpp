/*
 * Chooses a country code by falling through an override, the territory of one locale value and a
 * fixed default, so the result is two upper-case ASCII letters whatever the input.
 */
#include "platform/store/Country.h"

#include <cstdlib>
#include <string_view>

#include "base/Log.h"

namespace platform::store {
namespace {

// Plain ASCII ranges keep the answer independent of the C locale, unlike isalpha.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool twoLetters(std::string_view text) { return text.size() == 2 && isLetter(text[0]) && isLetter(text[1]); }

// Reads two characters unchecked, so callers test twoLetters first.
std::string upperCode(std::string_view text) { return {upper(text[0]), upper(text[1])}; }

// "language[_territory][.codeset][@modifier]": the territory, or empty.
std::string territoryOf(std::string_view locale) {
  // "de_at.UTF-8@euro" is cut to "de_at" and gives "AT"; "C.UTF-8" becomes "C", which has no
  // underscore and gives an empty string.
  const size_t end = locale.find_first_of(".@");
  if (end != std::string_view::npos) locale = locale.substr(0, end);
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return {};
  const std::string_view territory = locale.substr(underscore + 1);
  return twoLetters(territory) ? upperCode(territory) : std::string();
}

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

}  // namespace

std::string storeCountryFrom(const char* countryOverride, const char* lcAll, const char* lcMessages,
                             const char* lang) {
  if (isSet(countryOverride)) {
    if (twoLetters(countryOverride)) return upperCode(countryOverride);
    QV_LOG_WARN("store: QUORVALE_COUNTRY \"%s\" is not a two-letter country code; ignored", countryOverride);
  }
  // Only the first set value is examined: LC_ALL "C" with LANG "de_DE" ends in "US", not "DE".
  const char* locale = isSet(lcAll) ? lcAll : isSet(lcMessages) ? lcMessages : isSet(lang) ? lang : nullptr;
  if (locale != nullptr) {
    std::string territory = territoryOf(locale);
    if (!territory.empty()) return territory;
  }
  return "US";
}

std::string storeCountryCode() {
  return storeCountryFrom(std::getenv("QUORVALE_COUNTRY"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                          std::getenv("LANG"));
}

}  // namespace platform::store
