/*
 * Keeps one shared achievement client behind a lock and offers start, stop, unlock, region and
 * add-on calls as free functions. The calls that use the client copy the shared pointer under the
 * lock and work on it after letting go, so an unlock waiting for a report does not hold this lock.
 * Before start and after shutdown the pointer is null, and they then return a fallback or do
 * nothing.
 */
#include "runtime/store/StoreService.h"

#include <cwchar>
#include <memory>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "platform/store/Store.h"
#include "platform/store/Country.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/Achievements.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/Region.h"

namespace {

// Ten seconds for each wait; an unlock makes two, so it can block its thread for about twenty.
constexpr int64_t kReportWaitMicros = 10 * 1000 * 1000;

std::mutex g_clientLock;
// Shared so that an unlock on the trophy thread keeps the client alive across a shutdown.
std::shared_ptr<CSteamAchievements> g_client;

std::shared_ptr<CSteamAchievements> client() {
  std::lock_guard<std::mutex> lock(g_clientLock);
  return g_client;
}

// Pads to three digits: 5 gives "DLC005", while 1000 gives "DLC1000".
void addonKey(int32_t number, wchar_t (&key)[32]) { std::swprintf(key, 32, L"DLC%03d", number); }

}  // namespace

bool steamStart() {
  std::lock_guard<std::mutex> lock(g_clientLock);
  // A repeated start keeps the running client and does not open the store again.
  if (g_client) return true;
  if (!cloudOpen()) {
    // The one line about it: everything after keeps quiet.
    QV_LOG_WARN(
        "store: no usable store folder (%s); settings read as defaults, nothing is saved and achievements "
        "are kept in memory",
        platform::store::storeProblem().c_str());
  }
  g_client = std::make_shared<CSteamAchievements>(achievementTable(), kAchievementCount);
  QV_LOG_INFO("store: started");
  return true;
}

void steamShutdown() {
  std::shared_ptr<CSteamAchievements> old;
  {
    std::lock_guard<std::mutex> lock(g_clientLock);
    // Swapped out under the lock but released after it, so the client's destructor does not run
    // with the lock held.
    old.swap(g_client);
  }
  old.reset();
  cloudClose();
}

void steamRunCallbacks() {
  if (std::shared_ptr<CSteamAchievements> achievements = client()) achievements->runCallbacks();
}

bool steamUnlockAchievement(int32_t index) {
  std::shared_ptr<CSteamAchievements> achievements = client();
  if (!achievements || !achievements->initialised()) return false;
  if (index < 0 || index >= kAchievementCount) {
    QV_LOG_WARN("achievements: no achievement %d", index);
    return false;
  }
  // Comes before the new request, so that a report left from an earlier unlock does not end the
  // wait below.
  achievements->resetStatsStored();
  achievements->setAchievement(index);
  if (!achievements->storeStats()) return false;
  QV_LOG_DEBUG("achievements: unlocked %d", index);
  // A missing report is only logged; the refresh and the completion check still follow.
  if (!achievements->waitStatsStored(kReportWaitMicros)) {
    QV_LOG_WARN("achievements: no report of the store after unlocking %d", index);
  }
  achievements->requestCurrentStats();
  if (!achievements->waitStatsReceived(kReportWaitMicros)) {
    QV_LOG_WARN("achievements: no stats after unlocking %d", index);
  }
  return achievements->unlockCompletionIfDue();
}

bool steamIsAchievementUnlocked(int32_t index) {
  std::shared_ptr<CSteamAchievements> achievements = client();
  return achievements && achievements->isAchieved(index);
}

int32_t steamGetRegion() {
  if (!client()) return kRegionOther;
  return regionFromCountry(platform::store::storeCountryCode().c_str());
}

bool steamGetAddonSetting(int32_t number) {
  wchar_t key[32];
  addonKey(number, key);
  // Only the number 1 counts as on; a stored 2 reads as off.
  return iniGetConfigNumber(L"DLC", key, L"1") == 1;
}

bool steamSetAddonSetting(int32_t flag, int32_t number) {
  wchar_t key[32];
  addonKey(number, key);
  return iniSetConfigValue(L"DLC", key, flag != 0 ? L"1" : L"0");
}
