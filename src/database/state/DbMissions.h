#pragma once
// Missions on the save image (ids 1..1023; state entry 0 stays zero): opening, taking one at a
// time, goal checks, reporting or cancelling, the failure marks of the mission board, the
// mission-clear notice, and the tables only missions use (scenario titles, boss power-ups).
// Every call answers 0, null or false for an id without an stMission record, and the calls about
// the active mission do the same for an id that is not the active one.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

namespace dbimg {
constexpr size_t kMissionStateSize = 16;  // u32 flags, u32 progress[3]
}

enum DbMissionFlag : uint32_t {
  kMissionNew = 1u << 0,
  kMissionOpen = 1u << 1,
  kMissionExpired = 1u << 2,
  kMissionAchieved = 1u << 4,
  kMissionReported = 1u << 5,
  kMissionFailed = 1u << 6,
  kMissionFailureCounted = 1u << 7,
  kMissionViewed = 1u << 10,
};

int32_t dbGetMissionTableSize();
const stMission* dbSearchMission(int32_t id);
int32_t dbGetMissionCategoryText(int32_t id);  // 328 + category 1..4, else 328
int32_t dbGetMissionTitleKey(int32_t id);      // event missions: the scenario-title key of goal 0
const char* dbGetMissionTitleText(int32_t id);  // "" when there is none
uint8_t* dbGetMissionState(int32_t id);
uint32_t dbGetMissionFlags(int32_t id);
int32_t dbGetMissionProgress(int32_t id, int32_t goal);
// Missions left before the limit runs out today; -1 without a limit or once reported or failed.
int32_t dbGetMissionTimeLeft(int32_t id);
bool dbOpenMission(int32_t id);
bool dbTakeMission(int32_t id);  // false while another mission is active
bool dbSetMissionAchieved(int32_t id);
// Pays the reward and takes delivered items from the inventory.
bool dbReportMission(int32_t id);
// The mission becomes available again; its progress stays until it is taken again.
bool dbCancelMission(int32_t id);
bool dbMarkMissionFailureCounted(int32_t id);
// The mission board's failure mark: achieved cleared, failed and counted set.
bool dbMarkMissionFailed(int32_t id);
// Seen on this visit to the board; dbClearViewedMissionMarks takes these marks and the new marks off.
bool dbMarkMissionViewed(int32_t id);
void dbClearViewedMissionMarks();
int32_t dbGetActiveMission();
// Goal 0..2, or -1 for all three.
bool dbCheckMissionGoal(int32_t id, int32_t goal);
bool dbIsMissionAchieved(int32_t id);
bool dbIsMissionReported(int32_t id);
bool dbIsMissionFailed(int32_t id);
bool dbIsMissionFailureCounted(int32_t id);
bool dbIsMissionRunning(int32_t id);
bool dbIsMissionAvailable(int32_t id);
// Records in id order, at most n; a null buffer counts.
int32_t dbListRunningMissions(const stMission** buffer, int32_t n);
int32_t dbListAvailableMissions(const stMission** buffer, int32_t n);
// Open and not expired (cleared and failed ones included): what the board shows in its viewing mode.
int32_t dbListBoardMissions(const stMission** buffer, int32_t n);
bool dbHasNewAvailableMission();
bool dbHasAvailableMissionOfKind1();
bool dbHasUnreportedAchievement();
int32_t dbCountReportedMissions();
bool dbCountMissionDefeat(int32_t monsterId);
bool dbUpdateMissionEventGoals();
// The day change: the active mission ends with its announcement and progress cleared, and every
// mission loses its expired and failed marks.
void dbMissionsNewDay();

// The mission-clear notice. The step runs once a frame; the window's procedure asks for its text,
// reports every input frame (true: close the window now) and reports its unlinking.
bool dbMissionNoticeStep();
void dbMissionNoticeClose();
bool dbMissionNoticeIsOpen();
// strSystem 293 with the text size 22 and the mission's name in place of its two directives.
void dbMissionNoticeText(char* buffer, size_t size);
bool dbMissionNoticeFrame(float frameRate);
void dbMissionNoticeUnlinked();
constexpr float kDbMissionNoticeSeconds = 5.0f;
constexpr int32_t kDbMissionNoticeTextSize = 22;

// `pattern` with its first number directive replaced by `number`, its first "%s" by `text` and
// "%%" by "%"; every other directive is copied as it stands. Always terminated.
void dbFormatNumberTextPattern(const char* pattern, int32_t number, const char* text, char* buffer, size_t size);

// Boss power-ups and scenario titles.
int32_t dbGetBossPowerUpNum();
const stBossPowerUp* dbGetBossPowerUp(int32_t index);
// How many leading power-up records have a threshold at or below the reward points of the
// reported missions (all of them once every threshold is passed).
int32_t dbGetBossPowerUpIndex();
int32_t dbSumReportedMissionRewards();
int32_t dbSumFailedMissionRewards();  // missions whose failure is counted
int32_t dbGetScenarioTitleNum();
const stScenarioTitle* dbSearchScenarioTitle(int32_t key);
