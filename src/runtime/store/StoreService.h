#pragma once
// Start and stop of the local store service (cloud files, achievements, country, add-on switches).
// The store is never required: when its folder cannot be used the service still starts, the settings
// read as defaults, writes fail with a logged reason and achievements are kept in memory.

#include <cstdint>

// Opens the store and creates the achievement client. Always true: a missing store is logged.
bool steamStart();
// Destroys the achievement client and closes the store. An unlock still running keeps the client
// alive until it ends.
void steamShutdown();
// Runs the store's pending callbacks; the frame loop calls it once per frame on the main thread.
void steamRunCallbacks();

// Unlocks achievement index (the trophy id, 0 to 37). True only when this call also unlocked the
// completion achievement 0. Runs on the trophy thread; may wait for the store's reports.
bool steamUnlockAchievement(int32_t index);
// Whether the achievement is unlocked as far as this run knows; false before steamStart.
bool steamIsAchievementUnlocked(int32_t index);

// The region code (runtime/store/Region.h) of the player's country; 1 before steamStart.
int32_t steamGetRegion();

// Add-on switches in the settings file (section DLC, key "DLC%03d"); an add-on never set is on.
bool steamGetAddonSetting(int32_t number);
bool steamSetAddonSetting(int32_t flag, int32_t number);
