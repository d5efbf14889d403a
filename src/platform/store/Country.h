#pragma once
// The player's country as an upper-case two-letter code: QUORVALE_COUNTRY when it holds two letters,
// else the territory of the message locale (LC_ALL, then LC_MESSAGES, then LANG: the first one set
// decides, as for the C library), else "US".

#include <string>

namespace platform::store {

std::string storeCountryCode();

// The same decision on given values (any may be null).
std::string storeCountryFrom(const char* countryOverride, const char* lcAll, const char* lcMessages,
                             const char* lang);

}  // namespace platform::store
