// Missions through open, take, cancel and report, their goals, the day change, the mission-clear
// notice over a fake window layer, scenario titles and the boss power-up count.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "GstWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

// kGem is an item id, the others are mission ids. kNoRecord gets no row in the mission table, yet
// setFlags and rawFlags can reach its state word, so tests can tell a missing record from a word
// that was changed.
enum : int32_t {
  kHunt = 1,      // defeat two of monster 900 and one of 901; reward 30
  kDelivery = 2,  // deliver three of item 7; reward 40
  kScene = 3,     // see event flags 50 and 51; limit 2 missions a day
  kToday = 4,     // kind 1, limit 0: expired on opening
  kGem = 7,
  kNoRecord = 500,
};

// The fake window layer of the notice.
struct FakeNotice {
  // Counts attempts, not windows: the hook raises it before it looks at failOpen, so a refused
  // window adds one too.
  int32_t opened = 0;
  int32_t closed = 0;
  int32_t inputs = 0;
  bool failOpen = false;
  std::string text;
} gNotice;

int gWindowToken = 0;
bool gEventRunning = false;

// Builds a live core with small tables for each test. SetUp goes from memory to core to tables to
// hooks. TearDown resets the progress hooks and unbinds the tables before it destroys the core and
// releases the memory, so the global binding no longer refers to set_ when the members die.
class Missions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);
    load(kDbItem, {qvtools::dbDraft(kDbItem).set("id", 0),
                   qvtools::dbDraft(kDbItem).set("id", kGem).set("stackMax", 99).set("price", 5)});
    auto mission = [](int32_t id, int32_t goalType, int32_t limit, int32_t reward) {
      qvtools::DbRecordDraft m = qvtools::dbDraft(kDbMission);
      m.set("id", id).set("goalType", goalType).set("timeLimit", limit).set("guildPoints", reward).set("category", id);
      return m;
    };
    load(kDbMission, {
                         mission(kHunt, 1, -1, 30).setText("name", "Wolves").set("goalTarget", 900, 0).set("goalCount", 2, 0)
                             .set("goalTarget", 901, 1).set("goalCount", 1, 1),
                         mission(kDelivery, 2, -1, 40).setText("name", "Gems").set("goalTarget", kGem, 0).set("goalCount", 3, 0),
                         mission(kScene, 3, 2, 50).set("goalTarget", 50, 0).set("goalCount", 1, 0).set("goalTarget", 51, 1),
                         mission(kToday, 1, 0, 60).set("kind", 1).set("category", 9),
                     });
    load(kDbScenarioTitle, {qvtools::dbDraft(kDbScenarioTitle).set("key", 50).setText("text", "The Bridge")});
    std::vector<qvtools::DbRecordDraft> power;
    // The thresholds sit around the sums that the rewards 30, 40 and 50 make: 30 stays below 40,
    // 40 meets it exactly, 30 + 40 meets 70, and all three together, 120, pass 90.
    for (int32_t t : {40, 70, 90}) power.push_back(qvtools::dbDraft(kDbBossPowerUp).set("threshold", t).set("abilityKey", t));
    load(kDbBossPowerUp, power);
    qvtools::GstDocument strings;
    // The first %d and %s are to be filled in; the second %d and the %x must come out as written,
    // and %% as a single percent sign.
    strings.entries.push_back({"s293", 293, "<size=%d>%s cleared! %d%% %x"});
    blobs_.push_back(qvtools::writeGst(strings));
    ASSERT_TRUE(set_.addStrings(kDbStrSystem, blobs_.back().data(), blobs_.back().size()));
    set_.finish();
    dbTablesBind(&set_);

    gNotice = {};
    gEventRunning = false;
    DbProgressHooks hooks;
    hooks.eventRunning = [] { return gEventRunning; };
    hooks.openNotice = []() -> void* {
      ++gNotice.opened;
      if (gNotice.failOpen) return nullptr;
      char text[128];
      dbMissionNoticeText(text, sizeof text);  // the window composes its text when created
      gNotice.text = text;
      return &gWindowToken;
    };
    hooks.closeNotice = [](void* window) {
      EXPECT_EQ(window, &gWindowToken);
      ++gNotice.closed;
      dbMissionNoticeUnlinked();
    };
    // Plays the window's frame: it advances the notice by one frame at 60 per second and closes it
    // once dbMissionNoticeFrame says its time is up. Without this close call the window would stay
    // open.
    hooks.noticeInput = [](void*) {
      ++gNotice.inputs;
      if (dbMissionNoticeFrame(60.0f)) dbMissionNoticeClose();
    };
    dbSetProgressHooks(hooks);
  }
  void TearDown() override {
    dbSetProgressHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    dbSetCharaHooks({});
    dbSetPlanItemOpener(nullptr);
    mlMemory::Release();
  }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    blobs_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, blobs_.back().data(), blobs_.back().size()));
  }
  // Writes the whole state word straight into the save image, past the rules of opening and
  // taking. It needs no mission record, but the id must lie inside the image, as nothing here
  // checks it.
  void setFlags(int32_t id, uint32_t flags) {
    dbImageSetU32(image_, dbimg::kMissionStates + dbimg::kMissionStateSize * static_cast<size_t>(id), flags);
  }
  uint32_t rawFlags(int32_t id) {
    return dbImageGetU32(image_, dbimg::kMissionStates + dbimg::kMissionStateSize * static_cast<size_t>(id));
  }

  qvtest::FakeDbFiles files_;
  // Keeps the bytes whose addresses set_ was given. Growing the outer vector moves the inner ones,
  // which leaves their buffers where they are. Declared before set_, so it is destroyed after it.
  std::vector<std::vector<uint8_t>> blobs_;
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

TEST_F(Missions, AMissionGoesThroughTakeCancelAndReport) {
  EXPECT_TRUE(dbOpenMission(kHunt));
  EXPECT_EQ(dbGetMissionFlags(kHunt), kMissionNew | kMissionOpen);
  EXPECT_FALSE(dbOpenMission(kHunt)) << "opening twice does nothing";
  EXPECT_TRUE(dbOpenMission(kDelivery));
  EXPECT_TRUE(dbIsMissionAvailable(kHunt));
  EXPECT_TRUE(dbHasNewAvailableMission());
  EXPECT_EQ(dbGetMissionTimeLeft(kHunt), -1) << "no limit";

  ASSERT_TRUE(dbTakeMission(kHunt));
  EXPECT_FALSE(dbTakeMission(kDelivery)) << "one mission at a time";
  EXPECT_EQ(dbGetActiveMission(), kHunt);
  // One 900 of two and two 901 of one: goal 0 stands at 1 of 2 and goal 1 is full. So goal 1
  // passes by itself, while -1, which asks for all goals, fails.
  dbCountMissionDefeat(900);
  dbCountMissionDefeat(901);
  dbCountMissionDefeat(901);
  EXPECT_EQ(dbGetMissionProgress(kHunt, 0), 1);
  EXPECT_EQ(dbGetMissionProgress(kHunt, 1), 1) << "capped at the goal's count";
  EXPECT_TRUE(dbCheckMissionGoal(kHunt, 1));
  EXPECT_FALSE(dbCheckMissionGoal(kHunt, -1));
  EXPECT_FALSE(dbCheckMissionGoal(kDelivery, -1)) << "not the active mission";

  EXPECT_FALSE(dbCancelMission(kDelivery));
  ASSERT_TRUE(dbCancelMission(kHunt));
  EXPECT_EQ(dbGetActiveMission(), 0);
  EXPECT_EQ(dbGetMissionProgress(kHunt, 0), 1) << "cancelling keeps the progress words";
  EXPECT_TRUE(dbIsMissionAvailable(kHunt));
  ASSERT_TRUE(dbTakeMission(kHunt));
  EXPECT_EQ(dbGetMissionProgress(kHunt, 0), 0) << "taking it again starts over";
  for (int32_t m : {900, 900, 901}) dbCountMissionDefeat(m);
  ASSERT_TRUE(dbCheckMissionGoal(kHunt, -1));

  dbMarkMissionFailureCounted(kHunt);
  const int32_t points = dbGetGuildPoints();
  EXPECT_FALSE(dbReportMission(kDelivery));
  ASSERT_TRUE(dbReportMission(kHunt));
  EXPECT_EQ(dbGetGuildPoints(), points + 30);
  EXPECT_TRUE(dbIsMissionReported(kHunt));
  EXPECT_FALSE(dbIsMissionFailureCounted(kHunt));
  EXPECT_FALSE(dbIsMissionAvailable(kHunt));
  EXPECT_EQ(dbGetActiveMission(), 0);
  EXPECT_EQ(dbCountReportedMissions(), 1);
  EXPECT_FALSE(dbReportMission(kHunt)) << "reported once";

  // A delivery takes its items when reported.
  ASSERT_TRUE(dbAddItem(kGem, 5, true));
  // No counting call is made for a delivery: the five gems in the bag meet the goal of three, and
  // reporting takes three, which leaves two.
  ASSERT_TRUE(dbTakeMission(kDelivery));
  EXPECT_TRUE(dbCheckMissionGoal(kDelivery, 0));
  ASSERT_TRUE(dbReportMission(kDelivery));
  EXPECT_EQ(dbGetItemCount(kGem), 2);

  for (int32_t id : {0, -1, 1024, int32_t{kNoRecord}}) {
    EXPECT_FALSE(dbOpenMission(id)) << id;
    EXPECT_FALSE(dbTakeMission(id)) << id;
    EXPECT_EQ(dbGetMissionState(id), nullptr) << id;
  }
  EXPECT_EQ(rawFlags(kNoRecord), 0u);
}

TEST_F(Missions, TimeLimitsCategoriesTitlesAndLists) {
  EXPECT_TRUE(dbOpenMission(kToday));
  EXPECT_NE(dbGetMissionFlags(kToday) & kMissionExpired, 0u) << "a limit already used up expires at once";
  EXPECT_FALSE(dbIsMissionRunning(kToday));
  EXPECT_FALSE(dbHasAvailableMissionOfKind1());
  EXPECT_TRUE(dbOpenMission(kScene));
  EXPECT_EQ(dbGetMissionTimeLeft(kScene), 2);
  // The time left is the limit less the missions counted today: 2 - 1 = 1, then 2 - 6 stops at 0
  // instead of going negative. The new day resets the count, so 2 are left again.
  dbAddMissionCount(1);
  EXPECT_EQ(dbGetMissionTimeLeft(kScene), 1);
  dbAddMissionCount(5);
  EXPECT_EQ(dbGetMissionTimeLeft(kScene), 0);
  dbAdvanceDay();
  EXPECT_EQ(dbGetMissionTimeLeft(kScene), 2);
  EXPECT_TRUE(dbIsMissionRunning(kToday)) << "a new day clears expiry";
  EXPECT_TRUE(dbHasAvailableMissionOfKind1());

  const stMission* list[4] = {};
  // kHunt and kDelivery were never opened, so only kScene and kToday are listed, kScene first. The
  // available list stops at its capacity; the running list, given no room at all, still returns
  // the full count of 2.
  EXPECT_EQ(dbListAvailableMissions(list, 4), 2);
  EXPECT_EQ(dbMissionGetId(list[0]), kScene);
  EXPECT_EQ(dbListAvailableMissions(list, 1), 1);
  EXPECT_EQ(dbListRunningMissions(nullptr, 0), 2);

  // The text id is 328 plus the category for categories 1 and 3. Category 9 and a missing record
  // both give the plain 328.
  struct {
    int32_t id, category, titleKey;
    const char* title;
  } cases[] = {{kHunt, 329, 0, ""}, {kScene, 331, 50, "The Bridge"}, {kToday, 328, 0, ""}, {kNoRecord, 328, 0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(dbGetMissionCategoryText(c.id), c.category) << c.id;
    EXPECT_EQ(dbGetMissionTitleKey(c.id), c.titleKey) << c.id;
    EXPECT_STREQ(dbGetMissionTitleText(c.id), c.title) << c.id;
  }
  EXPECT_EQ(dbSearchScenarioTitle(0), nullptr);
  EXPECT_EQ(dbGetScenarioTitleNum(), 1);

  setFlags(kHunt, kMissionOpen | kMissionViewed | kMissionNew);
  dbClearViewedMissionMarks();
  EXPECT_EQ(rawFlags(kHunt), static_cast<uint32_t>(kMissionOpen));
}

TEST_F(Missions, ANewDayEndsTheActiveMissionAndClearsMarksOnlyOfMissionsWithRecords) {
  dbOpenMission(kHunt);
  ASSERT_TRUE(dbTakeMission(kHunt));
  dbCountMissionDefeat(900);
  dbSetMissionAchieved(kHunt);
  // Of these flags the day change takes expired and failed; the open flag and the failure-counted
  // mark survive it.
  setFlags(kDelivery, kMissionOpen | kMissionExpired | kMissionFailed | kMissionFailureCounted);
  setFlags(kNoRecord, kMissionExpired);
  dbAdvanceDay();
  EXPECT_EQ(dbGetActiveMission(), 0);
  EXPECT_EQ(dbGetMissionFlags(kHunt), kMissionNew | kMissionOpen) << "the announcement goes";
  EXPECT_EQ(dbGetMissionProgress(kHunt, 0), 0);
  EXPECT_EQ(dbGetMissionFlags(kDelivery), kMissionOpen | kMissionFailureCounted);
  EXPECT_EQ(rawFlags(kNoRecord), static_cast<uint32_t>(kMissionExpired));
}

TEST_F(Missions, AnEventGoalIsNotMetWhileItsEventStillRunsUnlessSeenBefore) {
  dbOpenMission(kScene);
  ASSERT_TRUE(dbTakeMission(kScene));
  gEventRunning = true;
  dbSetEventFlag(50, 1);
  EXPECT_FALSE(dbCheckMissionGoal(kScene, 0)) << "the event that sets the flag is still running";
  gEventRunning = false;
  // A check that passes also stores the goal as progress. That is why the same check, with the
  // same flag and a running event, fails before this point and passes after it.
  EXPECT_TRUE(dbCheckMissionGoal(kScene, 0));
  EXPECT_EQ(dbGetMissionProgress(kScene, 0), 1);
  gEventRunning = true;
  EXPECT_TRUE(dbCheckMissionGoal(kScene, 0)) << "seen before";
  EXPECT_FALSE(dbCheckMissionGoal(kScene, -1)) << "flag 51 is not set";
  gEventRunning = false;
  dbSetEventFlag(51, 1);
  dbUpdateMissionEventGoals();
  EXPECT_EQ(dbGetMissionProgress(kScene, 1), 1);
  EXPECT_TRUE(dbCheckMissionGoal(kScene, -1));
  EXPECT_FALSE(dbCheckMissionGoal(kScene, 3));
}

TEST_F(Missions, TheNoticeAnnouncesAMetGoalOnceAndClosesAfterJustOverFiveSeconds) {
  dbOpenMission(kHunt);
  ASSERT_TRUE(dbTakeMission(kHunt));
  EXPECT_FALSE(dbMissionNoticeStep()) << "goal not met";
  for (int32_t m : {900, 900, 901}) dbCountMissionDefeat(m);

  dbSetSaving(true);
  EXPECT_FALSE(dbMissionNoticeStep()) << "never while saving";
  dbSetSaving(false);
  // Returns true on the step that announces. That step also sets the achieved mark, which keeps
  // later steps quiet.
  EXPECT_TRUE(dbMissionNoticeStep());
  EXPECT_TRUE(dbIsMissionAchieved(kHunt));
  EXPECT_EQ(gNotice.opened, 1);
  EXPECT_EQ(gNotice.text, "<size=22>Wolves cleared! %d% %x") << "only the size and the name are filled in";
  ASSERT_TRUE(dbMissionNoticeIsOpen());

  int32_t frames = 0;
  // Nothing but the step advances time here, so it is the step that drives the window's frame
  // hook. The limit of 1000 ends the loop should the window never close.
  while (dbMissionNoticeIsOpen() && frames < 1000) {
    EXPECT_FALSE(dbMissionNoticeStep());
    ++frames;
  }
  // 300 frames at 60 per second are 5 s: the window closes on the frame that takes it past them.
  EXPECT_GE(frames, 300) << "still open before 5 s";
  EXPECT_LE(frames, 302) << "closed just after";
  EXPECT_EQ(gNotice.closed, 1);
  for (int32_t i = 0; i < 10; ++i) EXPECT_FALSE(dbMissionNoticeStep()) << "announced once";
  EXPECT_EQ(gNotice.opened, 1);

  // Losing the goal withdraws the announcement, so meeting it again is announced again.
  dbCancelMission(kHunt);
  ASSERT_TRUE(dbTakeMission(kHunt));
  // Marked by hand with no progress: the step finds the goal unmet, takes the mark back and opens
  // nothing. If the mark stayed, the second announcement below would be held back.
  dbSetMissionAchieved(kHunt);
  EXPECT_FALSE(dbMissionNoticeStep());
  EXPECT_FALSE(dbIsMissionAchieved(kHunt));
  for (int32_t m : {900, 900, 901}) dbCountMissionDefeat(m);
  EXPECT_TRUE(dbMissionNoticeStep());
  EXPECT_EQ(gNotice.opened, 2);

  // Holding notices closes the open one and keeps new ones away.
  dbHoldMissionNotice(true);
  EXPECT_FALSE(dbMissionNoticeIsOpen());
  EXPECT_EQ(gNotice.closed, 2);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(dbMissionNoticeStep());
  EXPECT_EQ(gNotice.opened, 2);
  dbHoldMissionNotice(false);
}

TEST_F(Missions, AWindowThatCannotBeMadeStillAnnouncesTheMissionOnce) {
  gNotice.failOpen = true;
  dbOpenMission(kToday);
  // kToday expired when it was opened, as its limit is 0; the day change clears that, so the
  // mission can be taken.
  dbAdvanceDay();
  ASSERT_TRUE(dbTakeMission(kToday));  // no goals: met at once
  // The step reports an announcement although the hook returned null. The mission is marked all
  // the same, so the next step makes no second attempt.
  EXPECT_TRUE(dbMissionNoticeStep());
  EXPECT_FALSE(dbMissionNoticeIsOpen());
  EXPECT_FALSE(dbMissionNoticeStep());
  EXPECT_EQ(gNotice.opened, 1);
}

TEST_F(Missions, NoticeTextSubstitutesOnlyItsTwoKnownDirectives) {
  // Each row is formatted with the number 22. The first %d and the first %s are filled in, with a
  // width such as 3 or 05 honoured; repeated ones and other directives stay as text.
  struct {
    const char* pattern;
    const char* name;
    size_t size;
    const char* expected;
  } cases[] = {
      {"<size=%d>%s", "Wolves", 64, "<size=22>Wolves"},
      {"%s %s %n %p", "A", 64, "A %s %n %p"},
      {"%3d|%-4d|%%s", "x", 64, " 22|%-4d|%s"},
      {"%05d%s", "%d%s", 64, "00022%d%s"},  // the name is never read as a pattern
      {"%s", nullptr, 64, ""},
      {nullptr, "x", 64, ""},
      {"%s!", "\xE3\x81\x82\xE3\x81\x84", 6, "\xE3\x81\x82"},  // cut at a character boundary
      {"abcdef", "", 4, "abc"},
  };
  for (const auto& c : cases) {
    // Matches the largest size in the rows; a row with a size over 64 would let the call write
    // past it.
    char buffer[64];
    // In the row with size 6, two characters of three bytes each would need 7 bytes with the
    // terminator. The second is dropped whole, so 3 bytes and the terminator are written, not a
    // broken character.
    dbFormatNumberTextPattern(c.pattern, 22, c.name, buffer, c.size);
    EXPECT_STREQ(buffer, c.expected) << (c.pattern != nullptr ? c.pattern : "(null)");
  }
}

TEST_F(Missions, TheBossPowerUpCountsEveryThresholdTheReportedRewardsReach) {
  struct {
    uint32_t hunt, delivery, scene;
    int32_t expected;
  } cases[] = {
      {0, 0, 0, 0},
      {kMissionReported, 0, 0, 0},                                 // 30
      {0, kMissionReported, 0, 1},                                 // 40: exactly the first
      {kMissionReported, kMissionReported, 0, 2},                  // 70
      {kMissionReported, kMissionReported, kMissionReported, 3},   // 120: past every threshold
      {kMissionFailureCounted, kMissionFailureCounted, 0, 0},      // failures do not count
  };
  for (const auto& c : cases) {
    setFlags(kHunt, c.hunt);
    setFlags(kDelivery, c.delivery);
    setFlags(kScene, c.scene);
    EXPECT_EQ(dbGetBossPowerUpIndex(), c.expected) << dbSumReportedMissionRewards();
    EXPECT_EQ(dbCharaHooks().bossPowerUpCount(), c.expected);
  }
  // Rests on the last row: it left the failure mark on kHunt and kDelivery, whose rewards 30 + 40
  // make 70. A row added after it can change this sum.
  EXPECT_EQ(dbSumFailedMissionRewards(), 70);
  EXPECT_EQ(dbGetBossPowerUpNum(), 3);
  EXPECT_EQ(dbI32(dbGetBossPowerUp(2), 0), 90);
  EXPECT_EQ(dbGetBossPowerUp(3), nullptr);
  EXPECT_EQ(dbGetBossPowerUp(-1), nullptr);
}

}  // namespace
