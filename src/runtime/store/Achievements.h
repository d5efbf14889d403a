#pragma once
// The achievement table and its client. The 38 achievements are named "ACHIEVEMENT_000" to
// "ACHIEVEMENT_037"; number 0 is the completion achievement, unlocked once all others are. The local
// store answers every request at once: a stats request or store completes on the calling thread and
// sets its event, and the callback that reports it runs later on the main thread (runCallbacks).
// Unlocked names are kept in the store's achievements file; without a usable file they live in memory.

#include <cstdint>
#include <memory>

constexpr int32_t kAchievementCount = 38;
constexpr int32_t kCompletionAchievement = 0;

struct AchievementRecord {
  int32_t id;
  const char* apiName;
  char name[128];         // display name; the API name until the store gives one
  char description[256];  // empty until the store gives one
  bool achieved;
  int32_t iconImage;  // unused
};

// The process-wide table, filled with the API names on first use.
AchievementRecord* achievementTable();

// Callback ids of the store's reports.
constexpr int32_t kCallbackUserStatsReceived = 1101;
constexpr int32_t kCallbackUserStatsStored = 1102;
constexpr int32_t kCallbackUserAchievementStored = 1103;
constexpr int32_t kCallbackAddonInstalled = 1005;

class CSteamAchievements {
 public:
  // Reads the achievements file into the table (every record starts locked) and requests the stats,
  // which arrive at once.
  CSteamAchievements(AchievementRecord* table, int32_t count);
  ~CSteamAchievements();
  CSteamAchievements(const CSteamAchievements&) = delete;
  CSteamAchievements& operator=(const CSteamAchievements&) = delete;

  uint64_t gameId() const;
  bool initialised() const;
  bool isAchieved(int32_t index) const;

  bool requestCurrentStats();
  // Marks the record unlocked in memory; false for an index outside the table.
  bool setAchievement(int32_t index);
  // Writes the unlocked names to the store (in memory only when that fails) and reports the store.
  bool storeStats();
  // The completion rule: with stats received, 0 locked and 1 to count-1 unlocked, unlocks 0 and stores.
  bool unlockCompletionIfDue();

  void resetStatsStored();
  bool waitStatsStored(int64_t timeoutMicros);
  bool waitStatsReceived(int64_t timeoutMicros);

  // Runs the pending callbacks (main thread).
  void runCallbacks();
  // Hands a report to the client as the store would (tests use it to feed foreign or failed reports).
  void postCallback(int32_t callbackId, int32_t result, uint64_t gameId);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
