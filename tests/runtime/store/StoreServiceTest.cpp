/*
 * Checks the store service: achievements, the player's region and the switches of the add-ons, all
 * kept in or beside a temporary store folder. The achievement list is read when the service
 * starts, so tests that place a file by hand restart the service afterwards. An unlock answers
 * true only when it completes the set, so false does not mean that it failed. When the folder or a
 * file cannot be used, values live on in memory for the run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "LogCapture.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TempStore.h"
#include "platform/store/Store.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/Achievements.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/Region.h"
#include "runtime/store/StoreService.h"

namespace {

// Every achievement 1 to 37 but `except`, in the file's format.
std::string allButOne(int except) {
  std::string text;
  // The loop starts at 1 because id 0 is the completion achievement, which the service unlocks
  // itself.
  for (int i = 1; i < kAchievementCount; ++i) {
    if (i == except) continue;
    char line[32];
    std::snprintf(line, sizeof line, "ACHIEVEMENT_%03d\n", i);
    text += line;
  }
  return text;
}

// Starts the service again so that it reads what a test put into the folder.
void restart() {
  // A running service keeps the list it read at its start, so stopping it first is what makes the
  // new file count.
  steamShutdown();
  steamStart();
}

TEST(Achievements, LastMissingUnlockAlsoUnlocksCompletion) {
  qvtest::TempStore store;
  store.put("achievements.txt", allButOne(5));
  restart();
  // With 36 of the 37 ordinary achievements in the file, completion must still be locked.
  EXPECT_FALSE(steamIsAchievementUnlocked(0));
  // This fills the last gap, so the call answers true and id 0 is unlocked and saved along with id
  // 5.
  EXPECT_TRUE(steamUnlockAchievement(5));
  EXPECT_TRUE(steamIsAchievementUnlocked(0));
  EXPECT_NE(store.get("achievements.txt").find("ACHIEVEMENT_000\n"), std::string::npos);
  EXPECT_NE(store.get("achievements.txt").find("ACHIEVEMENT_005\n"), std::string::npos);

  // Completion is reported once: every later unlock, also of a new id, answers false.
  EXPECT_FALSE(steamUnlockAchievement(5));
  EXPECT_FALSE(steamUnlockAchievement(12));
  steamRunCallbacks();
}

TEST(Achievements, UnlocksPersistAcrossRunsAndBadIdsAreRefused) {
  qvtest::TempStore store;
  EXPECT_FALSE(steamUnlockAchievement(3));  // not the last one
  EXPECT_FALSE(steamUnlockAchievement(-1));
  // Valid ids end one below the count, so the count itself is already out of range.
  EXPECT_FALSE(steamUnlockAchievement(kAchievementCount));
  restart();
  EXPECT_TRUE(steamIsAchievementUnlocked(3));
  EXPECT_FALSE(steamIsAchievementUnlocked(4));
  EXPECT_EQ(store.get("achievements.txt"), "ACHIEVEMENT_003\n");

  // Names this build does not know stay in the file.
  store.put("achievements.txt", "ACHIEVEMENT_900\nACHIEVEMENT_003\n");
  restart();
  steamUnlockAchievement(7);
  // The list is written in ascending order whatever order it was read in, and the unknown 900 is
  // kept in its place.
  EXPECT_EQ(store.get("achievements.txt"), "ACHIEVEMENT_003\nACHIEVEMENT_007\nACHIEVEMENT_900\n");

  steamShutdown();
  EXPECT_FALSE(steamUnlockAchievement(8));  // no service
}

TEST(Achievements, UnreadableFileIsLeftAloneAndUnlocksStayInMemory) {
  qvtest::TempStore store;
  // The service is stopped while the folder is put in place, so that its next start is the one
  // that meets it.
  steamShutdown();
  std::filesystem::create_directory(store.file("achievements.txt"));
  qvtest::LogCapture log;
  steamStart();
  EXPECT_TRUE(log.contains("achievements file cannot be read", qv::LogLevel::Warn));
  // False here because the set is not complete; the line below shows that the unlock itself did
  // take effect.
  EXPECT_FALSE(steamUnlockAchievement(9));
  EXPECT_TRUE(steamIsAchievementUnlocked(9));
  EXPECT_TRUE(std::filesystem::is_directory(store.file("achievements.txt")));
}

TEST(Achievements, StoreReportsOfAnotherProgramAreIgnored) {
  qvtest::TempStore store;
  CSteamAchievements client(achievementTable(), kAchievementCount);
  ASSERT_TRUE(client.initialised());
  // Any id other than the client's own will do for a foreign report, and one more is certain to
  // differ.
  const uint64_t foreign = client.gameId() + 1;

  // Clearing the flag first means that a report already seen cannot satisfy the waits below.
  client.resetStatsStored();
  client.postCallback(kCallbackUserStatsStored, 1, foreign);
  // A posted report has no effect until the callbacks are run, so each post is followed by a run
  // before its result is checked.
  client.runCallbacks();
  EXPECT_FALSE(client.waitStatsStored(0));
  client.postCallback(kCallbackUserStatsStored, 2, client.gameId());  // ours, failed: still done
  client.runCallbacks();
  EXPECT_TRUE(client.waitStatsStored(0));

  ASSERT_TRUE(client.requestCurrentStats());
  EXPECT_TRUE(client.waitStatsReceived(0));  // the local store answers at once
}

TEST(StoreService, WorksWithoutAUsableStore) {
  qvtest::TempDir dir;
  { std::ofstream(dir.file("plain")) << "not a folder"; }
  steamShutdown();
  // The parent of this path is a plain file, so the folder can be neither found nor created.
  platform::store::storeSetFolder(dir.file("plain/quorvale"));
  qvtest::LogCapture log;
  EXPECT_TRUE(steamStart());
  EXPECT_TRUE(log.contains("no usable store", qv::LogLevel::Warn));

  wchar_t value[16];
  // The result 2 is the length of the fallback "-1" without its terminator.
  EXPECT_EQ(iniGetString(L"SYSTEM", L"LanguageText", L"-1", value, 16, L"VelquinVS.ini"), 2);
  EXPECT_STREQ(value, L"-1");
  // Not saved, without a word more than the one line above; this run still sees the value.
  log.clear();
  EXPECT_FALSE(iniSetConfigValue(L"SYSTEM", L"LanguageText", L"1"));
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);
  EXPECT_TRUE(iniGetConfigString(L"SYSTEM", L"LanguageText", L"", value, 16));
  EXPECT_STREQ(value, L"1");

  EXPECT_FALSE(steamUnlockAchievement(11));
  EXPECT_TRUE(steamIsAchievementUnlocked(11));
  EXPECT_TRUE(steamGetAddonSetting(1));

  steamShutdown();
  // The folder setting outlives the test, so it is cleared for those that follow.
  platform::store::storeSetFolder("");
}

using qvtest::ScopedEnv;

TEST(Region, CountryCodesMapToRegions) {
  struct Case {
    const char* country;
    int32_t region;
  };
  // Countries outside the other groups, RU among them, give 1, as do an empty and a null code. The
  // three-letter ESP gives the same region as ES.
  const Case cases[] = {{"JP", 0}, {"US", 1}, {"CN", 2}, {"HK", 2},  {"TW", 2}, {"ES", 3},   {"GB", 3},
                        {"LU", 3}, {"AX", 3}, {"RU", 1}, {"ESP", 3}, {"", 1},   {nullptr, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(regionFromCountry(c.country), c.region) << (c.country ? c.country : "null");
}

TEST(Region, FromEnvironmentOnceStarted) {
  // These two variables take precedence over LANG by convention, so values from the machine
  // running the test could otherwise decide the result.
  ScopedEnv lcAll("LC_ALL", nullptr);
  ScopedEnv lcMessages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", "ja_JP.UTF-8");
  steamShutdown();
  {
    ScopedEnv country("QUORVALE_COUNTRY", "JP");
    // Before the service is started the answer is 1, even though the country says JP.
    EXPECT_EQ(steamGetRegion(), 1);  // not started
  }
  qvtest::TempStore store;
  struct Case {
    const char* country;
    const char* lang;
    int32_t region;
  };
  // The country wins over the language: ES with a Japanese locale gives 3. Without a country the
  // locale decides, so ja_JP gives 0 and C gives 1.
  const Case cases[] = {{"ES", "ja_JP.UTF-8", 3}, {"JP", nullptr, 0},          {"TW", nullptr, 2},
                        {"US", "ja_JP.UTF-8", 1}, {nullptr, "ja_JP.UTF-8", 0}, {nullptr, "C", 1},
                        {nullptr, nullptr, 1}};
  for (const Case& c : cases) {
    ScopedEnv country("QUORVALE_COUNTRY", c.country);
    ScopedEnv locale("LANG", c.lang);
    // The service is not restarted between cases, so the region has to be worked out anew on each
    // call.
    EXPECT_EQ(steamGetRegion(), c.region) << (c.country ? c.country : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST(AddonSettings, OnUntilSwitchedOff) {
  qvtest::TempStore store;
  EXPECT_TRUE(steamGetAddonSetting(1));
  EXPECT_TRUE(steamSetAddonSetting(0, 3));
  EXPECT_TRUE(steamSetAddonSetting(5, 4));  // any non-zero flag is on
  EXPECT_FALSE(steamGetAddonSetting(3));
  EXPECT_TRUE(steamGetAddonSetting(4));
  // Add-on 1 has no stored key, and a missing key counts as on; only a stored 0 switches an add-on
  // off.
  EXPECT_TRUE(steamGetAddonSetting(1));
  const std::string text = store.get("VelquinVS.ini");
  // The key is DLC with the number padded to three digits, and flag 5 for add-on 4 is stored as 1.
  EXPECT_NE(text.find("DLC003 = 0"), std::string::npos) << text;
  EXPECT_NE(text.find("DLC004 = 1"), std::string::npos) << text;
}

}  // namespace
