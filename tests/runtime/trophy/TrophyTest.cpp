// Trophies become store achievements through the client's queue and its worker thread.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "TempStore.h"
#include "runtime/store/Achievements.h"
#include "runtime/store/StoreService.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/system/SystemWork.h"
#include "runtime/trophy/Trophy.h"

namespace {

// Waits up to five seconds for the condition.
template <typename Condition>
bool within5s(Condition condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look after the final sleep, so a condition that came true during it still counts.
  return condition();
}

// Builds an achievements file with one name per line that lacks ACHIEVEMENT_000 and the given
// number. The loop starts at 1 because 000 is the completion achievement, which the trophy code
// has to set by itself.
std::string trophyAllButOne(int except) {
  std::string text;
  for (int i = 1; i < kAchievementCount; ++i) {
    if (i == except) continue;
    char line[32];
    std::snprintf(line, sizeof line, "ACHIEVEMENT_%03d\n", i);
    text += line;
  }
  return text;
}

bool fileHas(const qvtest::TempStore& store, const char* name) {
  // The added newline makes the name match only at the end of a line.
  return store.get("achievements.txt").find(std::string(name) + "\n") != std::string::npos;
}

TEST(Trophy, QueueTakesEachIdOnceAndSixtyFourAtMost) {
  qvtest::TempStore store;
  CNetTrophy trophy;
  ASSERT_EQ(trophy.Open("", nullptr), 1);
  // The worker is not running yet: requests wait in the queue.
  for (int id = 1; id <= kTrophyQueueSize; ++id) ASSERT_EQ(trophy.RequestUnlock(id), 0) << id;
  EXPECT_EQ(trophy.RequestUnlock(12), 0);  // already waiting: not queued again
  EXPECT_EQ(trophy.GetQueuedCount(), kTrophyQueueSize);
  EXPECT_EQ(trophy.RequestUnlock(65), -1);  // full
  EXPECT_EQ(trophy.RequestUnlock(-1), -1);

  ASSERT_EQ(trophy.StartThread(), 1);
  ASSERT_TRUE(within5s([&] { return trophy.GetQueuedCount() == 0; }));
  // The same id that was refused above, so the refusal came from the full queue and not from the
  // number.
  EXPECT_EQ(trophy.RequestUnlock(65), 0);  // room again once drained
  ASSERT_TRUE(within5s([&] { return trophy.GetQueuedCount() == 0; }));
  EXPECT_TRUE(fileHas(store, "ACHIEVEMENT_012"));
  EXPECT_TRUE(fileHas(store, "ACHIEVEMENT_037"));
}

TEST(Trophy, TheLastMissingUnlockSetsTheCompletionAchievement) {
  qvtest::TempStore store;
  store.put("achievements.txt", trophyAllButOne(21));
  // The restart follows the writing of the file, so the store starts with everything unlocked but
  // 000 and 021.
  steamShutdown();
  steamStart();
  CNetTrophy trophy;
  trophy.Open("", nullptr);
  trophy.StartThread();
  // Reads -1 until a completion has happened, then 0, the number of the completion achievement.
  EXPECT_EQ(trophy.GetLastCompletionId(), -1);
  // Only 21 is requested; 000 must follow from the worker finding nothing else missing.
  ASSERT_EQ(trophy.RequestUnlock(21), 0);
  ASSERT_TRUE(within5s([&] { return trophy.GetLastCompletionId() == 0; }));
  EXPECT_TRUE(fileHas(store, "ACHIEVEMENT_000"));
  EXPECT_TRUE(fileHas(store, "ACHIEVEMENT_021"));
}

// Walks the states in their only accepted order: created, opened, thread started, ready.
// StartThread and Open return 0 when called in the wrong state and leave it as it was, and Update
// does nothing before the thread has started.
TEST(Trophy, StatesAndWrongStateCalls) {
  CNetTrophy trophy;
  EXPECT_EQ(trophy.GetState(), kTrophyStateCreated);
  EXPECT_EQ(trophy.StartThread(), 0);  // not opened
  EXPECT_EQ(trophy.Open("set", nullptr), 1);
  EXPECT_EQ(trophy.GetState(), kTrophyStateOpened);
  EXPECT_EQ(trophy.Open("set", nullptr), 0);
  trophy.Update();
  EXPECT_EQ(trophy.GetState(), kTrophyStateOpened);
  EXPECT_EQ(trophy.StartThread(), 1);
  EXPECT_EQ(trophy.GetState(), kTrophyStateThreadStarted);
  EXPECT_EQ(trophy.StartThread(), 0);
  trophy.Update();  // the set-up dialog has finished at once
  EXPECT_EQ(trophy.GetState(), kTrophyStateReady);
  // Close returns 0 and keeps the ready state, yet it does raise the abort flag.
  EXPECT_EQ(trophy.Close(), 0);
  EXPECT_TRUE(trophy.IsAborted());
  EXPECT_EQ(trophy.GetState(), kTrophyStateReady);
}

TEST(Trophy, UnlocksQueuedBeforeDestructionStillLand) {
  qvtest::TempStore store;
  trophyCreate(170, 0);
  ASSERT_NE(trophyGet(), nullptr);
  trophyGet()->Open("", nullptr);
  trophyGet()->StartThread();
  for (int id : {30, 31, 32}) EXPECT_EQ(trophyUnlock(id), 0);
  trophyDestroy();  // stops and joins the worker
  EXPECT_EQ(trophyGet(), nullptr);
  // Without a trophy object the free function reports -1 instead of reaching for one.
  EXPECT_EQ(trophyUnlock(30), -1);
  // No waiting is needed: the worker has finished the queued requests by the time trophyDestroy
  // returns.
  for (const char* name : {"ACHIEVEMENT_030", "ACHIEVEMENT_031", "ACHIEVEMENT_032"}) {
    EXPECT_TRUE(fileHas(store, name)) << name;
  }
}

// A start step that does nothing and reports success, so SystemInitialize goes on without setting
// up a heap or tasks.
bool trophySkip(const EngineConfig&) { return true; }

TEST(Trophy, SystemStartsTheWorkerAndStopsItAtShutdown) {
  qvtest::TempStore store;
  sysSetStep(SysStep::HeapSetup, trophySkip);
  sysSetStep(SysStep::TaskInit, trophySkip);
  trophyRegisterSteps(true);
  ASSERT_TRUE(SystemInitialize("QRVL00001", nullptr));
  ASSERT_NE(trophyGet(), nullptr);
  EXPECT_EQ(trophyGet()->GetState(), kTrophyStateThreadStarted);
  // No frame loop runs here, so the update step that moves the state to ready is run by hand.
  sysRunStep(SysStep::TrophyUpdate, sysGetWork()->config);
  EXPECT_EQ(trophyGet()->GetState(), kTrophyStateReady);
  EXPECT_EQ(trophyUnlock(3), 0);
  SystemFinalize();
  EXPECT_EQ(trophyGet(), nullptr);
  EXPECT_TRUE(fileHas(store, "ACHIEVEMENT_003"));
  // The step table is shared by the whole process, so the replaced steps are put back for later
  // tests.
  sysResetSteps();
}

}  // namespace
