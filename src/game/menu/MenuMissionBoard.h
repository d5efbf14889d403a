#pragma once
// The mission board: the missions with their state, a detail pane for the one under the cursor, and,
// by the mode it was opened in, taking a mission (1), reporting the active one (2) or giving it up
// (3); mode 0 only shows them. A report that runs other missions out of time marks them failed, and
// a change of the mission rank is shown afterwards. The base's mission window opens it on its three
// commands; the library shows it in mode 0.

#include <cstdint>
#include <vector>

#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMissionBoardView = 0;
constexpr int32_t kMissionBoardTake = 1;
constexpr int32_t kMissionBoardReport = 2;
constexpr int32_t kMissionBoardGiveUp = 3;
constexpr int32_t kMissionBoardMaxRows = 1024;
constexpr int32_t kMissionBoardMessageSize = 512;
constexpr int32_t kMissionBannerGlyphs = 37;  // the type icon and 36 characters of the name
constexpr int32_t kMissionBannerSparkles = 512;

WndObject* menuMissionBoardOpen(WndObject* owner, const MenuFrameSet& frames, int32_t mode);
bool menuMissionBoardIsOpen(WndObject* board);
void menuMissionBoardClose(WndObject* board);

// The sort order kept in the save (0, as a new game stores it, is read as 1).
int32_t menuMissionBoardSortType();
void menuMissionBoardSetSortType(int32_t type);
// The detail pane's stars for a mission's points: 1 up to 10, one more per 10 points, 5 above 40.
int32_t missionBoardStarCount(int32_t points);

// For tests and the log: the listed missions, the one under the cursor, the open question or message
// with its text, and the rank window.
int32_t missionBoardRowCount(const WndObject* board);
int32_t missionBoardRowId(const WndObject* board, int32_t row);
const char* missionBoardRowText(const WndObject* board, int32_t row);
int32_t missionBoardCurrent(const WndObject* board);
WndObject* missionBoardQuestion(const WndObject* board);
WndObject* missionBoardMessage(const WndObject* board);
const char* missionBoardMessageText(const WndObject* board);
WndObject* missionBoardRankWindow(const WndObject* board);
WndObject* missionBoardListWindow(const WndObject* board);
const char* missionBoardRankText(const WndObject* board);
const char* missionBoardDetailText(const WndObject* board);  // null without a pane
int32_t missionBoardDetailStars(const WndObject* board);
WndObject* missionBoardSortList(const WndObject* board);
// The failure banner's glyphs while it runs (0 when none): the type icon, then one per character.
int32_t missionBoardBannerGlyphs(const WndObject* board);
int32_t missionBoardBannerWindows(const WndObject* board);  // glyph windows actually made
const char* missionBoardBannerGlyph(const WndObject* board, int32_t i);
float missionBoardBannerY(const WndObject* board);  // screen y of the bar, 0 when none

// The acquisition window of a mission target (opened from the board's target inspection): where a
// monster (kind 1) is met, or where an item (kind 2) is sold, found in a dungeon's treasure, dropped by
// the monsters of a dungeon group or given as a mission's reward. More than 10 rows scroll: up and down
// by a row (wrapping on a press, stopping on a repeat), left and right by 10.
constexpr int32_t kMissionAcquireMonster = 1;
constexpr int32_t kMissionAcquireItem = 2;
constexpr int32_t kMissionAcquireMaxRows = 1024;
struct MissionAcquireRow {
  // 1 shop, 2 dungeons, 3 missions (headers); 4 dungeon group, 5 mission, 6 price; 7 in the group's
  // treasure, 8 in its enemies' drops, 9 a monster that drops it.
  int32_t kind;
  int32_t icon;      // 0 none
  const char* text;  // the name of a group's first known dungeon, a mission or a monster
  int32_t value;     // the price (kind 6)
  uint8_t members;   // bit s: the group's member in slot s yields the target
};
int32_t missionAcquireCollect(int32_t kind, int32_t id, MissionAcquireRow* out, int32_t n);
WndObject* missionAcquireOpen(int32_t kind, int32_t id);  // null when the window cannot be made
WndObject* missionAcquireClose(WndObject* win);            // always null
bool missionAcquireInput(WndObject* win);                  // true when it scrolled
int32_t missionAcquireTop(const WndObject* win);
int32_t missionAcquireRowCount(const WndObject* win);
const char* missionAcquireText(const WndObject* win);  // the rows shown
// The board's target inspection: the target under the cursor (-1 when not inspecting) and the open
// acquisition window.
int32_t missionBoardTargetCursor(const WndObject* board);
WndObject* missionBoardAcquireWindow(const WndObject* board);
// The help ids the board last put into its key guide, in order.
std::vector<int32_t> missionBoardGuideIds(const WndObject* board);

// The base's mission counter: a command wheel of take, report and give up over a menu background,
// each opening the board in its mode and coming back to the wheel on the command that opened it.
WndObject* menuMissionBaseOpen();
bool menuMissionBaseIsOpen(WndObject* base);
int32_t menuMissionBaseClose(WndObject* base);  // always 0
int32_t missionBaseStep(const WndObject* base);  // main step, -1 without block
WndObject* missionBaseWheel(const WndObject* base);
WndObject* missionBaseBoard(const WndObject* base);
