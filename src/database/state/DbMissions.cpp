// Mission states, the active mission and its goals, the mission-clear notice, scenario titles and
// boss power-ups.

#include "database/state/DbMissions.h"

#include <algorithm>
#include <string>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// Keeps each mission's state in the save image as a flag word and three goal counters, with one
// separate word naming the active mission; 0 there means none. The fixed data is read from
// stMission records by byte offset. A mission is opened, taken, checked and then reported or
// cancelled, and the steps after taking are refused unless the id is the active one. The notice
// step polls the active mission's goals and sets the achieved mark when they are met. Reward
// totals over the flag words drive the boss power-up index.
constexpr uint32_t kKind = 4;
constexpr uint32_t kCategory = 16;
constexpr uint32_t kTimeLimit = 20;
constexpr uint32_t kGoalType = 24;
constexpr uint32_t kGoals = 28;  // {i32 target, i32 count} x 3
constexpr uint32_t kReward = 88;
constexpr uint32_t kName = 0;
constexpr int32_t kGoalDefeat = 1;
constexpr int32_t kGoalDelivery = 2;
constexpr int32_t kGoalEvent = 3;
constexpr int32_t kGoalCount = 3;
constexpr int32_t kCategoryText = 328;
constexpr int32_t kNoticeText = 293;

uint8_t* missionsImage() { return dbGetSaveImage(); }

// No range check happens here, so callers must have checked the id: stateOf does it by requiring a
// record, dbMissionsNewDay by comparing bounds.
size_t stateOffset(int32_t id) { return dbimg::kMissionStates + dbimg::kMissionStateSize * static_cast<size_t>(id); }

// The mission's state when the id has a record (and an image exists).
uint8_t* stateOf(int32_t id) {
  uint8_t* im = missionsImage();
  if (im == nullptr || dbSearchMission(id) == nullptr) return nullptr;
  return im + stateOffset(id);
}

// An id without a record reaches dbU32 as a null pointer, so the zero flags callers expect depend
// on dbU32 accepting null.
uint32_t flagsOf(int32_t id) { return dbU32(stateOf(id), 0); }

void setFlags(int32_t id, uint32_t set, uint32_t clear) {
  // Clearing comes before setting, so a bit passed in both masks ends up set.
  if (uint8_t* s = stateOf(id)) dbPutU32(s, 0, (dbU32(s, 0) & ~clear) | set);
}

int32_t activeId() {
  const uint8_t* im = missionsImage();
  return im != nullptr ? dbImageGetI32(im, dbimg::kActiveMission) : 0;
}

void setActive(int32_t id) {
  if (uint8_t* im = missionsImage()) dbImageSetI32(im, dbimg::kActiveMission, id);
}

// The state of the active mission when `id` is it.
uint8_t* activeState(int32_t id) { return id != 0 && id == activeId() ? stateOf(id) : nullptr; }

// Targets and counts alternate in 8-byte pairs: goal 2 has its target at 28 + 16 = 44 and its
// count at 48.
int32_t goalTarget(const stMission* m, int32_t k) { return dbI32(m, kGoals + 8u * static_cast<uint32_t>(k)); }
int32_t goalCount(const stMission* m, int32_t k) { return dbI32(m, kGoals + 4 + 8u * static_cast<uint32_t>(k)); }
// The counters follow the flag word, so goals 0, 1 and 2 sit at bytes 4, 8 and 12 of the 16-byte
// entry.
uint32_t progressAt(int32_t k) { return 4u + 4u * static_cast<uint32_t>(k); }

bool eventRunning() {
  const auto fn = dbProgressHooks().eventRunning;
  if (fn == nullptr) {
    // A missing hook reads as "no event running", which lets event goals be decided by their flag
    // alone.
    dbHookMissing("the event state");
    return false;
  }
  return fn();
}

bool eventFlag(int32_t n) { return n > 0 && n < dbimg::kEventFlagCount && dbGetEventFlag(n) != 0; }

// An unused goal (target or count not positive) counts as met, so a mission with one real goal can
// still pass the check of all three. The state must be non-null and writable, because the event
// case records progress.
bool checkGoal(const stMission* m, uint8_t* state, int32_t k) {
  const int32_t t = goalTarget(m, k);
  const int32_t n = goalCount(m, k);
  switch (dbI32(m, kGoalType)) {
    case kGoalDefeat:
      return t <= 0 || n <= 0 || dbI32(state, progressAt(k)) >= n;
    case kGoalDelivery: {
      if (t <= 0 || n <= 0) return true;
      const stItem* item = dbSearchItem(t);
      // A target item without a usable record also counts as met; otherwise the goal could not be
      // completed.
      if (item == nullptr || dbItemGetId(item) == 0) return true;
      // Delivery looks at the inventory and not at the progress word, so this goal can become
      // unmet again when items leave the inventory.
      return dbGetItemCount(t) >= n;
    }
    case kGoalEvent: {
      if (t <= 0) return true;
      // Read before the write below. With the flag set while the event still runs, progress 0
      // gives false; once the event ends, progress becomes 1 and the goal is met; when a later
      // event starts, the recorded 1 keeps it met.
      const bool seen = dbI32(state, progressAt(k)) == 1;
      const bool running = eventRunning();
      const bool flag = eventFlag(t);
      if (!running && flag) dbPutU32(state, progressAt(k), 1);
      return flag && (seen || !running);
    }
    default:
      return true;
  }
}

template <typename Test>
int32_t listMissions(const stMission** buffer, int32_t n, Test test) {
  int32_t listed = 0;
  // The limit n applies only with a buffer; a null buffer walks every id and returns the full
  // count.
  for (int32_t id = 1; id < dbimg::kMissionCount && (buffer == nullptr || listed < n); ++id) {
    const stMission* m = dbSearchMission(id);
    if (m == nullptr || !test(id)) continue;
    if (buffer != nullptr) buffer[listed] = m;
    ++listed;
  }
  return listed;
}

template <typename Test>
bool anyMission(Test test) {
  for (int32_t id = 1; id < dbimg::kMissionCount; ++id) {
    if (dbSearchMission(id) != nullptr && test(id)) return true;
  }
  return false;
}

template <typename Test>
int64_t sumRewards(Test test) {
  // Summed in 64 bits so that many rewards cannot overflow; the public callers clamp the result to
  // 32 bits.
  int64_t sum = 0;
  for (int32_t id = 1; id < dbimg::kMissionCount; ++id) {
    const stMission* m = dbSearchMission(id);
    if (m != nullptr && test(flagsOf(id))) sum += dbI32(m, kReward);
  }
  return sum;
}

int32_t clampI32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t dbGetMissionTableSize() { return dbimg::kMissionCount; }

int32_t dbGetMissionCategoryText(int32_t id) {
  const int32_t category = dbI32(dbSearchMission(id), kCategory);
  return category >= 1 && category <= 4 ? kCategoryText + category : kCategoryText;
}

int32_t dbGetMissionTitleKey(int32_t id) {
  const stMission* m = dbSearchMission(id);
  return m != nullptr && dbI32(m, kGoalType) == kGoalEvent ? goalTarget(m, 0) : 0;
}

const char* dbGetMissionTitleText(int32_t id) {
  const char* text = dbScenarioTitleGetText(dbSearchScenarioTitle(dbGetMissionTitleKey(id)));
  return text != nullptr ? text : "";
}

// The pointer leads straight into the save image, so writing through it changes the game's state
// without any of the checks made here.
uint8_t* dbGetMissionState(int32_t id) { return stateOf(id); }
uint32_t dbGetMissionFlags(int32_t id) { return flagsOf(id); }

int32_t dbGetMissionProgress(int32_t id, int32_t goal) {
  const uint8_t* s = stateOf(id);
  return s != nullptr && goal >= 0 && goal < kGoalCount ? dbI32(s, progressAt(goal)) : 0;
}

int32_t dbGetMissionTimeLeft(int32_t id) {
  const stMission* m = dbSearchMission(id);
  if (m == nullptr || missionsImage() == nullptr) return 0;
  const int32_t limit = dbI32(m, kTimeLimit);
  // This test precedes the subtraction so that -1 (no limit applies) stays distinct from 0 (the
  // limit has run out).
  if (limit < 0 || (flagsOf(id) & (kMissionReported | kMissionFailed)) != 0) return -1;
  // With a limit of 10 and a count of 4 the answer is 6; with a count of 12 it is 0, not -2.
  return std::max(0, clampI32(static_cast<int64_t>(limit) - dbGetMissionCountSinceDay()));
}

bool dbOpenMission(int32_t id) {
  const stMission* m = dbSearchMission(id);
  // A non-null state proves that the record exists, so m can be read below. A mission already open
  // is refused, which leaves its later marks untouched.
  if (stateOf(id) == nullptr || (flagsOf(id) & kMissionOpen) != 0) return false;
  setFlags(id, kMissionNew | kMissionOpen, 0);
  // A mission whose limit has already run out when it opens is marked expired at once, and so is
  // open without being available until dbMissionsNewDay clears the mark.
  if (dbI32(m, kTimeLimit) != -1 && dbGetMissionTimeLeft(id) == 0) setFlags(id, kMissionExpired, 0);
  return true;
}

bool dbTakeMission(int32_t id) {
  uint8_t* s = stateOf(id);
  if (s == nullptr || activeId() != 0) return false;
  setActive(id);
  // Cancelling leaves the old counters in place; without this reset, defeats from an abandoned
  // attempt would count towards the new one.
  for (int32_t k = 0; k < kGoalCount; ++k) dbPutU32(s, progressAt(k), 0);
  return true;
}

bool dbSetMissionAchieved(int32_t id) {
  if (activeState(id) == nullptr) return false;
  setFlags(id, kMissionAchieved, 0);
  return true;
}

// Being the active mission is the only condition tested; the goals are not checked again, so that
// is up to the caller.
bool dbReportMission(int32_t id) {
  const stMission* m = dbSearchMission(id);
  if (activeState(id) == nullptr) return false;
  setActive(0);
  // Clearing the counted failure takes this mission's reward out of dbSumFailedMissionRewards,
  // while the reported mark adds it to dbSumReportedMissionRewards. The achieved mark stays set.
  setFlags(id, kMissionReported, kMissionFailureCounted);
  dbAddGuildPoints(dbI32(m, kReward));
  if (dbI32(m, kGoalType) == kGoalDelivery) {
    for (int32_t k = 0; k < kGoalCount; ++k) {
      const int32_t t = goalTarget(m, k), n = goalCount(m, k);
      // A negative amount takes the items away. The test skips the same unused goals that
      // checkGoal treats as met.
      if (t > 0 && n > 0) dbAddItem(t, -n, true);
    }
  }
  return true;
}

bool dbCancelMission(int32_t id) {
  if (activeState(id) == nullptr) return false;
  setActive(0);
  // The achieved mark has to go, or dbHasUnreportedAchievement would keep counting a mission that
  // was given up.
  setFlags(id, 0, kMissionAchieved);
  return true;
}

bool dbMarkMissionFailureCounted(int32_t id) {
  if (stateOf(id) == nullptr) return false;
  setFlags(id, kMissionFailureCounted, 0);
  return true;
}

bool dbMarkMissionFailed(int32_t id) {
  if (stateOf(id) == nullptr) return false;
  // The two marks live differently: the day change removes the failed mark, but the counted one
  // stays until the mission is reported.
  setFlags(id, kMissionFailed | kMissionFailureCounted, kMissionAchieved);
  return true;
}

bool dbMarkMissionViewed(int32_t id) {
  if (stateOf(id) == nullptr) return false;
  setFlags(id, kMissionViewed, 0);
  return true;
}

void dbClearViewedMissionMarks() {
  for (int32_t id = 1; id < dbimg::kMissionCount; ++id) {
    // New marks are removed only together with a viewed mark, so a mission not yet looked at stays
    // new.
    if ((flagsOf(id) & kMissionViewed) != 0) setFlags(id, 0, kMissionNew | kMissionViewed);
  }
}

int32_t dbGetActiveMission() { return activeId(); }

// This is more than a query: checking an event goal can write its progress word in the save image.
bool dbCheckMissionGoal(int32_t id, int32_t goal) {
  uint8_t* s = activeState(id);
  const stMission* m = dbSearchMission(id);
  if (s == nullptr || goal < -1 || goal >= kGoalCount) return false;
  if (goal >= 0) return checkGoal(m, s, goal);
  bool all = true;
  for (int32_t k = 0; k < kGoalCount; ++k) all = checkGoal(m, s, k) && all;  // every goal records its progress
  return all;
}

bool dbIsMissionAchieved(int32_t id) { return (flagsOf(id) & kMissionAchieved) != 0; }
bool dbIsMissionReported(int32_t id) { return (flagsOf(id) & kMissionReported) != 0; }
bool dbIsMissionFailed(int32_t id) { return (flagsOf(id) & kMissionFailed) != 0; }
bool dbIsMissionFailureCounted(int32_t id) { return (flagsOf(id) & kMissionFailureCounted) != 0; }

bool dbIsMissionRunning(int32_t id) {
  const uint32_t f = flagsOf(id);
  // Reported and failed missions still pass this test; dbIsMissionAvailable is the one that
  // excludes them.
  return (f & kMissionOpen) != 0 && (f & kMissionExpired) == 0;
}

bool dbIsMissionAvailable(int32_t id) {
  const uint32_t f = flagsOf(id);
  return (f & kMissionOpen) != 0 && (f & (kMissionExpired | kMissionReported | kMissionFailed)) == 0;
}

int32_t dbListRunningMissions(const stMission** buffer, int32_t n) { return listMissions(buffer, n, dbIsMissionRunning); }
int32_t dbListAvailableMissions(const stMission** buffer, int32_t n) {
  return listMissions(buffer, n, dbIsMissionAvailable);
}

int32_t dbListBoardMissions(const stMission** buffer, int32_t n) {
  return listMissions(buffer, n, [](int32_t id) {
    const uint32_t f = flagsOf(id);
    return (f & kMissionOpen) != 0 && (f & kMissionExpired) == 0;
  });
}

bool dbHasNewAvailableMission() {
  return anyMission([](int32_t id) { return dbIsMissionAvailable(id) && (flagsOf(id) & kMissionNew) != 0; });
}

bool dbHasAvailableMissionOfKind1() {
  return anyMission([](int32_t id) { return dbIsMissionAvailable(id) && dbI32(dbSearchMission(id), kKind) == 1; });
}

bool dbHasUnreportedAchievement() {
  // Reporting leaves the achieved bit set, so both bits are compared: 16 alone matches, while 16 +
  // 32 = 48 is already reported.
  return anyMission([](int32_t id) { return (flagsOf(id) & (kMissionAchieved | kMissionReported)) == kMissionAchieved; });
}

// The null buffer makes the limit of 0 irrelevant, so this counts every reported mission.
int32_t dbCountReportedMissions() { return listMissions(nullptr, 0, dbIsMissionReported); }

bool dbCountMissionDefeat(int32_t monsterId) {
  const int32_t id = activeId();
  uint8_t* s = activeState(id);
  const stMission* m = dbSearchMission(id);
  if (s == nullptr || dbI32(m, kGoalType) != kGoalDefeat) return false;
  // The loop does not stop at a match, so one defeat advances each goal that names this monster.
  for (int32_t k = 0; k < kGoalCount; ++k) {
    if (goalTarget(m, k) != monsterId) continue;
    const int64_t next = static_cast<int64_t>(dbI32(s, progressAt(k))) + 1;
    // The counter stops at the goal's count: with a count of 5, 4 becomes 5 and 5 stays 5. A
    // negative count is treated as 0.
    dbPutU32(s, progressAt(k), static_cast<uint32_t>(clampI32(std::min<int64_t>(next, std::max(goalCount(m, k), 0)))));
  }
  return false;
}

bool dbUpdateMissionEventGoals() {
  const int32_t id = activeId();
  uint8_t* s = activeState(id);
  const stMission* m = dbSearchMission(id);
  if (s == nullptr || dbI32(m, kGoalType) != kGoalEvent) return false;
  for (int32_t k = 0; k < kGoalCount; ++k) {
    // The progress is recorded even while an event is running, and checkGoal then accepts the goal
    // without waiting for that event to end.
    if (eventFlag(goalTarget(m, k))) dbPutU32(s, progressAt(k), 1);
  }
  return false;
}

void dbMissionsNewDay() {
  uint8_t* im = missionsImage();
  if (im == nullptr) return;
  const int32_t active = activeId();
  // The entry is reached by offset here, without a record lookup, so this range test is what keeps
  // a stray saved id from writing outside the state table.
  if (active >= 1 && active < dbimg::kMissionCount) {
    uint8_t* s = im + stateOffset(active);
    dbPutU32(s, 0, dbU32(s, 0) & ~static_cast<uint32_t>(kMissionAchieved));
    for (int32_t k = 0; k < kGoalCount; ++k) dbPutU32(s, progressAt(k), 0);
  }
  setActive(0);
  // Open, reported and counted-failure marks survive the day, so unfinished missions can be taken
  // again and the reward totals stay as they are.
  for (int32_t id = 1; id < dbimg::kMissionCount; ++id) setFlags(id, 0, kMissionExpired | kMissionFailed);
}

// The mission-clear notice ------------------------------------------------------------------------------------

bool dbMissionNoticeStep() {
  DbNoticeState* notice = dbGetNoticeState();
  if (notice == nullptr || missionsImage() == nullptr) return false;
  // A hold that begins while the notice is showing closes it; this must come before the next test,
  // which would otherwise return and leave the window open.
  if (notice->window != nullptr && dbIsMissionNoticeHeld()) {
    dbMissionNoticeClose();
    return false;
  }
  if (dbIsSaving() || dbIsMissionNoticeHeld()) return false;
  const DbProgressHooks& hooks = dbProgressHooks();
  // While a window is open, the step only feeds it input and looks for no new achievement.
  if (notice->window != nullptr) {
    if (hooks.noticeInput != nullptr) {
      hooks.noticeInput(notice->window);
    } else {
      dbHookMissing("the notice window's input");
    }
    return false;
  }
  const int32_t id = activeId();
  if (id == 0) return false;
  if (dbIsMissionAchieved(id)) {
    // An achieved mission whose goals still hold has already been announced, so there is nothing
    // to do.
    if (dbCheckMissionGoal(id, -1)) return false;
    setFlags(id, 0, kMissionAchieved);  // the goal was lost again (an item given away): announce anew
  }
  const stMission* m = dbSearchMission(id);
  if (m == nullptr || !dbCheckMissionGoal(id, -1)) return false;
  // The mark is set before the window is opened, so a missing hook or a failed opening is not
  // retried every frame. The result is true in those cases too, because the achievement was
  // recorded.
  dbSetMissionAchieved(id);
  if (hooks.openNotice == nullptr) {
    dbHookMissing("the mission-clear notice window");
    return true;
  }
  notice->mission = m;
  notice->timer = 0.0f;
  notice->window = hooks.openNotice();
  // Without a window nothing would report an unlinking later, so the mission pointer is dropped
  // here.
  if (notice->window == nullptr) notice->mission = nullptr;
  return true;
}

void dbMissionNoticeClose() {
  DbNoticeState* notice = dbGetNoticeState();
  if (notice == nullptr || notice->window == nullptr) return;
  const auto close = dbProgressHooks().closeNotice;
  if (close != nullptr) {
    close(notice->window);  // the window reports its unlinking
  } else {
    dbHookMissing("closing the notice window");
    // With no hook, no unlinking will be reported, so the state is reset directly; a leftover
    // window pointer would block every later notice.
    dbMissionNoticeUnlinked();
  }
}

bool dbMissionNoticeIsOpen() {
  const DbNoticeState* notice = dbGetNoticeState();
  return notice != nullptr && notice->window != nullptr;
}

void dbMissionNoticeText(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const DbNoticeState* notice = dbGetNoticeState();
  const char* name = notice != nullptr ? dbRecordText(notice->mission, kName) : nullptr;
  dbFormatNumberTextPattern(dbGetStrSystem(kNoticeText), kDbMissionNoticeTextSize, name, buffer, size);
}

bool dbMissionNoticeFrame(float frameRate) {
  DbNoticeState* notice = dbGetNoticeState();
  if (notice == nullptr) return true;
  // The floor of 1 prevents a division by zero. At 60 frames a second each call adds 1/60, so the
  // five seconds pass after about 300 calls.
  notice->timer += 1.0f / std::max(frameRate, 1.0f);
  return notice->timer > kDbMissionNoticeSeconds || dbIsMissionNoticeHeld();
}

void dbMissionNoticeUnlinked() {
  if (DbNoticeState* notice = dbGetNoticeState()) {
    notice->window = nullptr;
    notice->mission = nullptr;
  }
}

void dbFormatNumberTextPattern(const char* pattern, int32_t number, const char* text, char* buffer, size_t size) {
  dbFormatPattern(pattern, number, true, text, buffer, size);
}

// Boss power-ups and scenario titles ---------------------------------------------------------------------------

int32_t dbGetBossPowerUpNum() { return static_cast<int32_t>(std::min<uint32_t>(dbTableGetNum(kDbBossPowerUp), INT32_MAX)); }

const stBossPowerUp* dbGetBossPowerUp(int32_t index) {
  if (index < 0 || index >= dbGetBossPowerUpNum()) return nullptr;
  return reinterpret_cast<const stBossPowerUp*>(dbTableGet(kDbBossPowerUp, static_cast<uint32_t>(index)));
}

int32_t dbGetBossPowerUpIndex() {
  const int64_t points = dbSumReportedMissionRewards();
  const int32_t n = dbGetBossPowerUpNum();
  for (int32_t i = 0; i < n; ++i) {
    // The first threshold above the points ends the search, so the header's count holds only if
    // the table is in ascending order. With thresholds 100, 250 and 400 and 250 points, the answer
    // is 2. The result can equal n, for which dbGetBossPowerUp returns null.
    if (dbI32(dbGetBossPowerUp(i), 0) > points) return i;
  }
  return n;
}

int32_t dbSumReportedMissionRewards() {
  return clampI32(sumRewards([](uint32_t f) { return (f & kMissionReported) != 0; }));
}

int32_t dbSumFailedMissionRewards() {
  // The counted mark is tested because the failed mark disappears at the day change.
  return clampI32(sumRewards([](uint32_t f) { return (f & kMissionFailureCounted) != 0; }));
}

int32_t dbGetScenarioTitleNum() { return static_cast<int32_t>(std::min<uint32_t>(dbTableGetNum(kDbScenarioTitle), INT32_MAX)); }

