#pragma once
// The unlocked achievements, kept in "achievements.txt" in the store folder: one API name per line.

#include <string>
#include <string_view>
#include <vector>

#include "platform/store/Store.h"

namespace platform::store {

// The names in the file, in file order, without blanks or duplicates. Missing when there is no file
// or no store.
StoreRead storeLoadAchievements(std::vector<std::string>& names);
// The names in the text of such a file (lines too long to be a name are skipped).
void storeParseAchievements(std::string_view text, std::vector<std::string>& names);
// Replaces the file atomically with the names.
bool storeSaveAchievements(const std::vector<std::string>& names);

}  // namespace platform::store
