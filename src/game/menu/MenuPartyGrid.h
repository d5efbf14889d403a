#pragma once
// The party submenu's board: a formation as a 7 x 3 board of 80-pixel cells (its four positions hold
// the formation members, lines join linked positions, a linked occupied pair shows its affinity
// level) and a second board, the bench, with the party members outside the formation. In preview mode
// it only shows; in active mode its owner moves a cursor over it, picks a member up and puts it down
// elsewhere, which changes the formation in the game state.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kPartyGridColumns = 7;
constexpr int32_t kPartyGridRows = 3;
constexpr int32_t kPartyGridCells = kPartyGridColumns * kPartyGridRows;
constexpr int32_t kPartyGridMembers = 32;
constexpr int32_t kPartyGridTabFormation = 0;
constexpr int32_t kPartyGridTabBench = 1;

struct MenuPartyGridCell {
  int32_t chara;     // 0 or less: empty
  uint8_t position;  // one of the formation's four positions
  int32_t slot;      // formation slot 0..3, -1 for none
  float lift;        // 0..1
};

struct MenuPartyGridData {
  int32_t mode;  // 0 preview, 1 active
  int32_t raised;
  int32_t formation;  // shown; 0 or less = the current one
  WndObject* grid;
  WndObject* tabBar;
  WndObject* nameCaption;
  WndObject* abilityCaption;
  int32_t fadeState;  // 1 in, 2 out (then closed), 3 out and kept hidden
  float fadeAlpha;
  float boardX, boardY;
  float raiseOffset;
  float tabAlpha;
  float pulse;
  uint8_t pulseRising;
  MenuPartyGridCell board[kPartyGridCells];
  MenuPartyGridCell bench[kPartyGridCells];
  int32_t cursorColumn, cursorRow;
  float cursorX, cursorY;
  int32_t heldBoard;  // -1 nothing, 0 formation, 1 bench
  int32_t heldColumn, heldRow;
  int32_t heldChara;
  float heldLift;
};

// Null when the block or the board window cannot be made (nothing is left behind).
WndObject* menuPartyGridCreate(int32_t mode, int32_t raised, int32_t formation);
// Fades out; the window closes itself when the fade ends. Always null.
WndObject* menuPartyGridClose(WndObject* grid);
void menuPartyGridSetActive(WndObject* grid, int32_t mode);
// Fades the board with its captions and tabs out and keeps it hidden while a screen stands over it, or
// fades it back in.
void menuPartyGridSetHidden(WndObject* grid, bool hidden);
void menuPartyGridSetRaised(WndObject* grid, int32_t raised, bool snap);
// Rebuilds both boards from the game state when forced or when the formation differs; does nothing
// (and answers the bench tab's id) while the bench is shown in active mode. Else 0.
int32_t menuPartyGridShowFormation(WndObject* grid, int32_t formation, bool force);
// This frame's cursor input; true when the tab, the board or the cursor cell changed.
bool menuPartyGridMoveCursor(WndObject* grid);
// Picks up the cursor cell's member, or puts the held one down there (exchanging with the occupant
// and updating the formation slots). False when the cell cannot take a member.
bool menuPartyGridPickOrPlace(WndObject* grid);
bool menuPartyGridCancelHold(WndObject* grid);  // always false
// Moves the cursor position's member to the first free bench cell (a full bench changes nothing).
bool menuPartyGridSendToBench(WndObject* grid);
bool menuPartyGridIsHolding(const WndObject* grid);
int32_t menuPartyGridGetHeld(const WndObject* grid);
int32_t menuPartyGridGetCursorChara(const WndObject* grid);
bool menuPartyGridIsFormationTab(const WndObject* grid);
bool menuPartyGridIsCellUsable(const WndObject* grid);
const MenuPartyGridData* menuPartyGridGetData(const WndObject* grid);

int32_t menuPartyGridProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
