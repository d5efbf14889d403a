#pragma once
// The mission board: the missions with their state, a detail pane for the one under the cursor, and,
// by the mode it was opened in, taking a mission (1), reporting the active one (2) or giving it up
// (3); mode 0 only shows them. A report that runs other missions out of time marks them failed, and
// a change of the mission rank is shown afterwards. The base's mission window opens it on its three
// commands; the library shows it in mode 0.

#include <cstdint>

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
const char* missionBoardRankText(const WndObject* board);
const char* missionBoardDetailText(const WndObject* board);  // null without a pane
int32_t missionBoardDetailStars(const WndObject* board);
WndObject* missionBoardSortList(const WndObject* board);
// The failure banner's glyphs while it runs (0 when none): the type icon, then one per character.
int32_t missionBoardBannerGlyphs(const WndObject* board);
int32_t missionBoardBannerWindows(const WndObject* board);  // glyph windows actually made
const char* missionBoardBannerGlyph(const WndObject* board, int32_t i);

// The base's mission counter: a command wheel of take, report and give up over a menu background,
// each opening the board in its mode and coming back to the wheel on the command that opened it.
WndObject* menuMissionBaseOpen();
bool menuMissionBaseIsOpen(WndObject* base);
int32_t menuMissionBaseClose(WndObject* base);  // always 0
int32_t missionBaseStep(const WndObject* base);  // main step, -1 without block
WndObject* missionBaseWheel(const WndObject* base);
WndObject* missionBaseBoard(const WndObject* base);
