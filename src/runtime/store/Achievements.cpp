/*
 * Keeps a table of unlock flags in memory and mirrors the unlocked names to the store's file.
 * Construction clears the flags, loads the file and requests the stats; after that, marking a
 * record changes memory only and storeStats writes it out. Requests finish on the calling thread
 * and queue a report, which runCallbacks later drains. One non-recursive mutex guards the shared
 * state, so code that holds it must release it before posting a report or calling a method that
 * locks.
 */
#include "runtime/store/Achievements.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/os/Event.h"
#include "platform/store/AchievementFile.h"
#include "platform/store/Store.h"

namespace {

// The local store serves one program, so any fixed id will do; reports carrying another are foreign.
constexpr uint64_t kLocalAppId = 1;
constexpr int32_t kResultOk = 1;

// The records point into these buffers, so they must live as long as the table. Sixteen bytes fit
// "ACHIEVEMENT_037" exactly: 15 characters and the terminator.
char g_apiNames[kAchievementCount][16];
AchievementRecord g_table[kAchievementCount];

void copyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

}  // namespace

AchievementRecord* achievementTable() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int32_t i = 0; i < kAchievementCount; ++i) {
      std::snprintf(g_apiNames[i], sizeof g_apiNames[i], "ACHIEVEMENT_%03d", i);
      AchievementRecord& record = g_table[i];
      record.id = i;
      record.apiName = g_apiNames[i];
      copyText(record.name, sizeof record.name, record.apiName);
      record.description[0] = '\0';
      record.achieved = false;
      record.iconImage = 0;
    }
  });
  return g_table;
}

struct CSteamAchievements::Impl {
  struct Pending {
    int32_t callbackId;
    int32_t result;
    uint64_t gameId;
  };

  AchievementRecord* table = nullptr;
  int32_t count = 0;
  uint64_t gameId = kLocalAppId;
  std::atomic<bool> initialised{false};
  // False when the achievements file exists but could not be read: it is then left alone.
  bool persistent = true;
  std::vector<std::string> foreignNames;  // names in the file that are not in the table, kept as found
  mutable std::mutex mutex;               // the table's flags, the names and the queue
  std::vector<Pending> pending;
  platform::os::Event statsStored{platform::os::EventReset::Manual, true};
  platform::os::Event statsReceived{platform::os::EventReset::Manual, true};

  void post(int32_t callbackId, int32_t result) {
    std::lock_guard<std::mutex> lock(mutex);
    pending.push_back(Pending{callbackId, result, gameId});
  }

  // Caller holds mutex.
  void writeFile() {
    if (!persistent) return;
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i) {
      if (table[i].achieved) names.emplace_back(table[i].apiName);
    }
    // Names the table does not know go back with every save, so the list handed to the store still
    // has them.
    names.insert(names.end(), foreignNames.begin(), foreignNames.end());
    if (!platform::store::storeSaveAchievements(names)) {
      QV_LOG_WARN("achievements: not saved to the store; kept in memory for this run");
    }
  }

  void load() {
    if (!platform::store::storeIsOpen()) {
      persistent = false;  // the store's start-up has said why
      return;
    }
    std::vector<std::string> names;
    const platform::store::StoreRead read = platform::store::storeLoadAchievements(names);
    // With persistent off, later saves return early, so a short list cannot replace names that
    // could not be read. A missing file goes on from here with persistent still set, so later
    // saves go ahead.
    if (read == platform::store::StoreRead::Unreadable || read == platform::store::StoreRead::NotAFile) {
      persistent = false;
      QV_LOG_WARN(
          "achievements: the achievements file cannot be read; unlocks stay in memory and the file "
          "is left as it is");
      return;
    }
    for (const std::string& name : names) {
      bool known = false;
      for (int32_t i = 0; i < count; ++i) {
        if (name == table[i].apiName) {
          table[i].achieved = true;
          known = true;
        }
      }
      if (!known) foreignNames.push_back(name);
    }
  }
};

CSteamAchievements::CSteamAchievements(AchievementRecord* table, int32_t count)
    : impl_(std::make_unique<Impl>()) {
  impl_->table = table;
  // Without a table the count is 0, so every index check fails.
  impl_->count = table != nullptr ? count : 0;
  for (int32_t i = 0; i < impl_->count; ++i) {
    table[i].achieved = false;
    copyText(table[i].name, sizeof table[i].name, table[i].apiName);
    table[i].description[0] = '\0';
  }
  // Must follow the clearing loop: load sets flags but never clears one.
  impl_->load();
  requestCurrentStats();
}

CSteamAchievements::~CSteamAchievements() = default;

uint64_t CSteamAchievements::gameId() const { return impl_->gameId; }

bool CSteamAchievements::initialised() const { return impl_->initialised.load(); }

bool CSteamAchievements::isAchieved(int32_t index) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return index >= 0 && index < impl_->count && impl_->table[index].achieved;
}

bool CSteamAchievements::requestCurrentStats() {
  impl_->statsReceived.reset();
  // The table is the local store's state, so the stats are received as soon as they are asked for.
  impl_->initialised.store(true);
  // Queued before the event is set, so a thread released by the wait finds the report already
  // pending.
  impl_->post(kCallbackUserStatsReceived, kResultOk);
  impl_->statsReceived.set();
  return true;
}

bool CSteamAchievements::setAchievement(int32_t index) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (index < 0 || index >= impl_->count) return false;
  impl_->table[index].achieved = true;
  return true;
}

bool CSteamAchievements::storeStats() {
  if (!initialised()) return false;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->writeFile();
  }
  // Posted after the block above has released the mutex, which post locks again.
  impl_->post(kCallbackUserStatsStored, kResultOk);
  impl_->post(kCallbackUserAchievementStored, kResultOk);
  impl_->statsStored.set();
  return true;
}

bool CSteamAchievements::unlockCompletionIfDue() {
  if (!initialised()) return false;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->count <= kCompletionAchievement || impl_->table[kCompletionAchievement].achieved) return false;
    // Starts at 1 because record 0 is the one being earned; with 38 records, 1 to 37 must all be
    // unlocked, and a single locked one ends the check.
    for (int32_t i = 1; i < impl_->count; ++i) {
      if (!impl_->table[i].achieved) return false;
    }
    impl_->table[kCompletionAchievement].achieved = true;
  }
  // Cleared first so that a wait after this reflects the store made here and not an earlier one.
  resetStatsStored();
  storeStats();
  return true;
}

void CSteamAchievements::resetStatsStored() { impl_->statsStored.reset(); }

bool CSteamAchievements::waitStatsStored(int64_t timeoutMicros) {
  return impl_->statsStored.wait(timeoutMicros);
}

bool CSteamAchievements::waitStatsReceived(int64_t timeoutMicros) {
  return impl_->statsReceived.wait(timeoutMicros);
}

// Unlike post, takes the game id from the caller, so runCallbacks can be given a report that is
// not ours.
void CSteamAchievements::postCallback(int32_t callbackId, int32_t result, uint64_t gameId) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->pending.push_back(Impl::Pending{callbackId, result, gameId});
}

void CSteamAchievements::runCallbacks() {
  std::vector<Impl::Pending> due;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Swapping empties the queue under the lock and lets the reports run without it; a report
    // posted meanwhile waits for the next call.
    due.swap(impl_->pending);
  }
  for (const Impl::Pending& report : due) {
    const bool ours = report.gameId == impl_->gameId;
    switch (report.callbackId) {
      case kCallbackUserStatsReceived:
        if (ours) {
          if (report.result == kResultOk) {
            QV_LOG_DEBUG("achievements: received stats and achievements");
            impl_->initialised.store(true);
          } else {
            QV_LOG_WARN("achievements: stats request failed, %d", report.result);
          }
        }
        impl_->statsReceived.set();  // also for a foreign game, so no waiter hangs on it
        break;
      case kCallbackUserStatsStored:
        // A foreign store report is dropped without setting the event, unlike a foreign received
        // one.
        if (!ours) break;
        if (report.result == kResultOk) {
          QV_LOG_DEBUG("achievements: stored stats");
        } else {
          QV_LOG_WARN("achievements: storing stats failed, %d", report.result);
        }
        // Set after a failure too, so a waiter is released either way.
        impl_->statsStored.set();
        break;
      case kCallbackUserAchievementStored:
        if (ours) QV_LOG_DEBUG("achievements: stored achievement");
        break;
      // The result field carries the add-on number here, and the game id is not checked.
      case kCallbackAddonInstalled:
        QV_LOG_INFO("achievements: add-on %d installed", report.result);
        break;
      default:
        break;
    }
  }
}
