/*
 * Shows the party as a 7 by 3 board that another screen can use as a preview or for rearranging
 * members. One block of data, hung on the grid window, holds both the formation board and the
 * bench, and the tab bar decides which of them is shown. The tick eases every moving value towards
 * its target, and the draw and text steps then read those values without changing them. Callers
 * fill the boards by showing a formation, then move the cursor and pick or place members, which is
 * when the party database changes. Closing only starts a fade; the window closes itself when the
 * fade ends and its closing message frees the block.
 */
#include "game/menu/MenuPartyGrid.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommandBar.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// Pixels: a cell is 80 square, a raised board stands 40 higher, and a fully faded board stands 64
// to the right of its place.
constexpr float kPgCell = 80.0f;
constexpr float kPgRaise = -40.0f;
constexpr float kPgSlide = 64.0f;
constexpr int32_t kPgHidden = 3;  // fade state: faded out under another screen, kept
// stFormation fields.
constexpr uint32_t kPgName = 4;
// Byte offsets into the record. The links are eight pairs of 32-bit slot numbers, so they run from
// 12 to 12 + 8 * 8 = 76, where their count stands; the four columns run from 164 to 180, where the
// rows begin.
constexpr uint32_t kPgAbility = 8;
constexpr uint32_t kPgLinks = 12;
constexpr uint32_t kPgLinkCount = 76;
constexpr uint32_t kPgColumns = 164;
constexpr uint32_t kPgRows = 180;
constexpr int32_t kPgLinkMax = 8;

// Null for a null window and for one whose block has been detached on closing, so the public
// functions test this one result for both cases.
MenuPartyGridData* pgData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuPartyGridData*>(wndGetUserData(win)) : nullptr;
}

// The tab bar counts only in mode 1. In mode 0 the formation board is shown whatever the bar's
// cursor says, so a preview never lands on the bench.
int32_t pgShownTab(const MenuPartyGridData* d) {
  return d->mode == 1 && uiCommandBarGetCurrent(d->tabBar) == kPartyGridTabBench ? kPartyGridTabBench
                                                                                  : kPartyGridTabFormation;
}

MenuPartyGridCell* pgBoard(MenuPartyGridData* d, int32_t tab) { return tab == kPartyGridTabBench ? d->bench : d->board; }

// The cursor's column and row are shared by both boards, so changing the tab alone moves the
// cursor to the same place on the other one. Cells run row by row: column 3 of row 2 is 2 * 7 + 3
// = 17.
MenuPartyGridCell* pgCursorCell(MenuPartyGridData* d) {
  return &pgBoard(d, pgShownTab(d))[d->cursorRow * kPartyGridColumns + d->cursorColumn];
}

// Null when nothing is held. The held cell may lie on the board that is not shown, so it is looked
// up by its own board number and not by the shown tab.
MenuPartyGridCell* pgHeldCell(MenuPartyGridData* d) {
  if (d->heldBoard < 0) return nullptr;
  return &pgBoard(d, d->heldBoard)[d->heldRow * kPartyGridColumns + d->heldColumn];
}

// A formation id of 0 or less stands for the party's current one, looked up on each call, so the
// picture follows a change of the current formation's name and links at once. The cells themselves
// change only in menuPartyGridShowFormation. Callers must handle a null record.
const stFormation* pgFormation(const MenuPartyGridData* d) {
  return dbSearchFormation(d->formation > 0 ? d->formation : dbGetFormationChoice());
}

// Slot positions and links read from the record, kept on the board (columns 0..6, rows 0..2).
void pgSlotCell(const stFormation* f, int32_t slot, int32_t* column, int32_t* row) {
  *column = std::clamp(dbI32(f, kPgColumns + 4 * static_cast<uint32_t>(slot)), 0, kPartyGridColumns - 1);
  *row = std::clamp(dbI32(f, kPgRows + 4 * static_cast<uint32_t>(slot)), 0, kPartyGridRows - 1);
}

// Limited to the eight pairs that fit before the count field, so a larger number in the record
// cannot make the loops read other fields as links.
int32_t pgLinkCount(const stFormation* f) { return std::clamp(dbI32(f, kPgLinkCount), 0, kPgLinkMax); }

// A link's two slots (0..3); false for a pair that names no slot.
bool pgLink(const stFormation* f, int32_t i, int32_t* a, int32_t* b) {
  *a = dbI32(f, kPgLinks + 8 * static_cast<uint32_t>(i)) - 1;
  *b = dbI32(f, kPgLinks + 8 * static_cast<uint32_t>(i) + 4) - 1;
  // The record counts slots from 1, so after the subtraction an unused pair of zeros becomes -1,
  // -1 and is refused here.
  return *a >= 0 && *a < 4 && *b >= 0 && *b < 4;
}

void pgClearLifts(MenuPartyGridData* d) {
  for (int32_t i = 0; i < kPartyGridCells; ++i) d->board[i].lift = d->bench[i].lift = 0.0f;
}

// Board -1 is what marks an empty hand. Zero would pass the "held" tests, so a block that is
// merely zero-filled must go through here before use.
void pgDropHold(MenuPartyGridData* d) {
  d->heldBoard = -1;
  d->heldColumn = d->heldRow = 0;
  d->heldChara = 0;
}

// Slot -1 and position 0 mark a plain cell. Only the four cells a formation names get a position
// and a slot afterwards, and only those write to the database.
void pgClearBoards(MenuPartyGridData* d) {
  for (int32_t i = 0; i < kPartyGridCells; ++i) d->board[i] = d->bench[i] = MenuPartyGridCell{0, 0, -1, 0.0f};
}

// Length of this tick in sixtieths of a second: 1 at 60 fps, 2 at 30, 0.5 at 120. A rate of 1 or
// less counts as 60 fps, which also keeps the division away from zero.
float pgStep() {
  const float fps = frameRateGet();
  return fps > 1.0f ? 60.0f / fps : 1.0f;
}

void pgTick(WndObject* win, MenuPartyGridData* d) {
  const float h = pgStep();
  // Each easing moves by the remaining distance divided by these. The floor of 1 keeps a slow
  // frame from overshooting: at 30 fps the glide is 2 / 2 = 1 and arrives in one tick, and at 15
  // fps it would be 0.5 and jump to twice the distance.
  const float smooth = std::max(6.0f / h, 1.0f);
  const float glide = std::max(2.0f / h, 1.0f);
  // State 1 fades in, over about ten ticks at 60 fps, and then rests at 1.
  if (d->fadeState == 1) {
    d->fadeAlpha = std::min(d->fadeAlpha + 0.1f * h, 1.0f);
  } else if (d->fadeState == 2) {
    d->fadeAlpha -= 0.1f * h;
    if (d->fadeAlpha < 0.0f) {
      // The closing message frees the block, so nothing may touch it after this call.
      wndClose(win);
      return;
    }
  } else if (d->fadeState == kPgHidden) {
    // Stops at 0 and keeps the window, so the board can fade back in with its cells and cursor as
    // they were.
    d->fadeAlpha = std::max(d->fadeAlpha - 0.1f * h, 0.0f);
  }
  d->tabAlpha = d->mode == 0 ? std::max(d->tabAlpha - 0.1f * h, 0.0f) : std::min(d->tabAlpha + 0.1f * h, 1.0f);
  // The pulse swings between 0.5 and 1.4 by one unit a second, so a sweep takes 0.9 seconds.
  // Drawing caps the alpha at 1, so the part above 1 shows as a rest at full brightness.
  if (d->pulseRising != 0) {
    d->pulse += h / 60.0f;
    if (d->pulse > 1.4f) {
      d->pulse = 1.4f;
      d->pulseRising = 0;
    }
  } else {
    d->pulse -= h / 60.0f;
    if (d->pulse < 0.5f) {
      d->pulse = 0.5f;
      d->pulseRising = 1;
    }
  }
  const float target = d->raised == 1 ? kPgRaise : 0.0f;
  d->raiseOffset += (target - d->raiseOffset) / smooth;
  // The easing alone would only creep closer, so the last pixel is taken in one step.
  if (std::abs(target - d->raiseOffset) < 1.0f) d->raiseOffset = target;
  // The cursor's drawn position leaves out the raise and the slide; both are added when drawing,
  // so they move the cursor together with the board and do not make it lag behind.
  d->cursorX += (static_cast<float>(d->cursorColumn) * kPgCell + d->boardX - d->cursorX) / glide;
  d->cursorY += (static_cast<float>(d->cursorRow) * kPgCell + d->boardY - d->cursorY) / glide;
  const float slide = (1.0f - d->fadeAlpha) * kPgSlide;
  uiCommandBarSetPos(d->tabBar, slide + d->boardX, d->raiseOffset + d->boardY);
  // Hidden, the tabs go with the board.
  uiCommandBarSetAlpha(d->tabBar, d->fadeState == kPgHidden ? std::min(d->tabAlpha, d->fadeAlpha) : d->tabAlpha);

  // While something is held, the cell under the cursor leans aside to show that it would be
  // swapped; the held cell itself does not. Both boards are eased, the hidden one too, so the same
  // cell is already leaning when the tab changes.
  const bool holding = d->heldBoard >= 0;
  const int32_t shown = pgShownTab(d);
  for (int32_t tab = 0; tab < 2; ++tab) {
    MenuPartyGridCell* cells = pgBoard(d, tab);
    for (int32_t i = 0; i < kPartyGridCells; ++i) {
      const int32_t column = i % kPartyGridColumns, row = i / kPartyGridColumns;
      const bool atCursor = column == d->cursorColumn && row == d->cursorRow;
      const bool isHeld = holding && tab == d->heldBoard && column == d->heldColumn && row == d->heldRow;
      const float t = holding && atCursor && !isHeld ? 1.0f : 0.0f;
      cells[i].lift += (t - cells[i].lift) / glide;
    }
  }
  const MenuPartyGridCell* cursor = pgCursorCell(d);
  const bool cursorIsHeld =
      holding && shown == d->heldBoard && d->cursorColumn == d->heldColumn && d->cursorRow == d->heldRow;
  // The carried face leans the other way, but only over a cell that has something to swap with: a
  // formation position, even an empty one, or a member. Over an empty bench cell it sits straight.
  const float heldTarget = holding && !cursorIsHeld && (cursor->position != 0 || cursor->chara > 0) ? 1.0f : 0.0f;
  d->heldLift += (heldTarget - d->heldLift) / glide;

  const float a = std::clamp(d->fadeAlpha, 0.0f, 1.0f);
  // The captions take half of the raise: with the board at 235 they stand at 110, and at 90 when
  // it is raised by 40.
  const float capY = d->raiseOffset * 0.5f + d->boardY - 125.0f;
  wndSetPos(d->nameCaption, slide + d->boardX + 28.0f, capY, false);
  wndSetPos(d->abilityCaption, slide + d->boardX + 284.0f, capY, false);
  wndSetAlpha(d->nameCaption, a);
  wndSetAlpha(d->abilityCaption, a);
  wndInvalidate(win);
}

// Half a cell, 40 pixels, is added both ways. The raise and the slide are included, so the link
// lines stay on the faces while the board moves.
void pgCellCentre(const MenuPartyGridData* d, int32_t column, int32_t row, float slide, float* x, float* y) {
  *x = slide + static_cast<float>(column) * kPgCell + d->boardX + 40.0f;
  *y = static_cast<float>(row) * kPgCell + d->boardY + d->raiseOffset + 40.0f;
}

// Where a link's badge and level stand: the link's middle, unless that middle is the cell of a member
// or position between the two ends (slots two cells apart in a row), where the badge would read as that
// chip's own; then the middle of the stretch from that cell to the link's far end, which only this
// link's line crosses.
void pgLinkBadgeCentre(const MenuPartyGridData* d, int32_t c0, int32_t r0, int32_t c1, int32_t r1, float slide,
                       float* x, float* y) {
  float column = static_cast<float>(c0 + c1) * 0.5f, row = static_cast<float>(r0 + r1) * 0.5f;
  // Both sums are even only when the middle falls on a cell and not on an edge between cells.
  // Columns 1 and 3 in row 1 meet at column 2; if that cell is taken, the badge goes to (2 + 3) /
  // 2 = 2.5, the edge between columns 2 and 3.
  if ((c0 + c1) % 2 == 0 && (r0 + r1) % 2 == 0) {
    const MenuPartyGridCell& between = d->board[(r0 + r1) / 2 * kPartyGridColumns + (c0 + c1) / 2];
    if (between.position != 0 || between.chara > 0) {
      column = (column + static_cast<float>(c1)) * 0.5f;
      row = (row + static_cast<float>(r1)) * 0.5f;
    }
  }
  *x = slide + column * kPgCell + d->boardX + 40.0f;
  *y = row * kPgCell + d->boardY + d->raiseOffset + 40.0f;
}

// The order is the layering: board, cursor frames, link lines, faces, the carried face, then
// badges and slot icons. Moving the lines after the faces would strike through them, and badges
// drawn earlier would be covered.
void pgDraw(WndObject* win, MenuPartyGridData* d) {
  const float a = std::clamp(d->fadeAlpha, 0.0f, 1.0f);
  const float slide = (1.0f - d->fadeAlpha) * kPgSlide;
  const int32_t shown = pgShownTab(d);
  uiDrawSprite(shown == kPartyGridTabBench ? 155 : 154, slide + d->boardX, d->boardY + d->raiseOffset, 0.0f, a, 0);
  const bool holding = d->heldBoard >= 0;
  if (d->mode == 1) {
    // Marks where the carried member came from, at half strength, once the cursor has left that
    // cell and while its board is still shown.
    if (holding && d->heldBoard == shown && (d->heldColumn != d->cursorColumn || d->heldRow != d->cursorRow))
      uiDrawSprite(156, slide + static_cast<float>(d->heldColumn) * kPgCell + d->boardX - 8.0f,
                   static_cast<float>(d->heldRow) * kPgCell + d->boardY + d->raiseOffset - 8.0f, 0.0f, a * 0.5f, 0);
    uiDrawSprite(holding ? 157 : 156, slide + d->cursorX - 8.0f, d->cursorY + d->raiseOffset - 8.0f, 0.0f,
                 std::clamp(d->pulse * a, 0.0f, 1.0f), 0);
  }
  const stFormation* f = pgFormation(d);
  int32_t slotColumn[4] = {}, slotRow[4] = {};
  if (f != nullptr)
    for (int32_t s = 0; s < 4; ++s) pgSlotCell(f, s, &slotColumn[s], &slotRow[s]);
  if (shown == kPartyGridTabFormation && f != nullptr) {
    for (int32_t i = 0; i < pgLinkCount(f); ++i) {
      int32_t s0 = 0, s1 = 0;
      if (!pgLink(f, i, &s0, &s1)) continue;
      float x0, y0, x1, y1;
      pgCellCentre(d, slotColumn[s0], slotRow[s0], slide, &x0, &y0);
      pgCellCentre(d, slotColumn[s1], slotRow[s1], slide, &x1, &y1);
      uiDrawLinkLine(x0, y0, x1, y1, 0.0f, a);
    }
  }
  const MenuPartyGridCell* cells = pgBoard(d, shown);
  const MenuPartyGridCell* held = pgHeldCell(d);
  for (int32_t i = 0; i < kPartyGridCells; ++i) {
    const MenuPartyGridCell& c = cells[i];
    // Compared by address, so a member held from the other board matches no cell here, even at the
    // same column and row.
    const bool isHeld = &c == held;
    // An empty formation position is still drawn, with face 0, so that all four places can be
    // seen. Empty bench cells are skipped unless held.
    if (c.position == 0 && c.chara <= 0 && !isHeld) continue;
    const float x = slide + static_cast<float>(i % kPartyGridColumns) * kPgCell + d->boardX + 7.0f * c.lift;
    const float y = static_cast<float>(i / kPartyGridColumns) * kPgCell + d->boardY + d->raiseOffset + 7.0f * c.lift;
    const float shade = isHeld ? 0.5f : 1.0f;
    uiDrawPartyFace(std::max(c.chara, 0), x, y, 0.0f, shade, shade, shade, a);
  }
  // The carried face follows the gliding cursor on either tab. Its id comes from the hold, since
  // the source cell may be on the hidden board; that cell keeps its own darkened face.
  if (d->mode == 1 && holding)
    uiDrawPartyFace(d->heldChara, slide + d->cursorX - 7.0f * d->heldLift, d->cursorY + d->raiseOffset - 7.0f * d->heldLift,
                    0.0f, 1.0f, 1.0f, 1.0f, a);
  if (shown == kPartyGridTabFormation && f != nullptr) {
    for (int32_t i = 0; i < pgLinkCount(f); ++i) {
      int32_t s0 = 0, s1 = 0;
      if (!pgLink(f, i, &s0, &s1)) continue;
      // A line is drawn for each valid link, but the badge only when both ends have a member,
      // because a bond level needs two characters.
      if (d->board[slotRow[s0] * kPartyGridColumns + slotColumn[s0]].chara <= 0 ||
          d->board[slotRow[s1] * kPartyGridColumns + slotColumn[s1]].chara <= 0)
        continue;
      float x = 0.0f, y = 0.0f;
      pgLinkBadgeCentre(d, slotColumn[s0], slotRow[s0], slotColumn[s1], slotRow[s1], slide, &x, &y);
      uiDrawIcon(313, x - 16.0f, y - 16.0f, 0.0f, a, 1.0f);
    }
    for (int32_t s = 0; s < 4; ++s)
      uiDrawIcon(232 + s, static_cast<float>(slotColumn[s]) * kPgCell + d->boardX + slide + 50.0f,
                 static_cast<float>(slotRow[s]) * kPgCell + d->boardY + d->raiseOffset - 1.0f, 0.0f, a, 1.0f);
  }
  wndSetAlpha(win, a);
}

// Writes the bond levels as window text over the badges from pgDraw. The skips and the call for
// the centre must stay the same as there, or a number would stand without its badge or beside it.
void pgComposeLevels(MenuPartyGridData* d, char* markup) {
  if (pgShownTab(d) != kPartyGridTabFormation) return;
  const stFormation* f = pgFormation(d);
  if (f == nullptr) return;
  const float slide = (1.0f - d->fadeAlpha) * kPgSlide;
  for (int32_t i = 0; i < pgLinkCount(f); ++i) {
    int32_t s0 = 0, s1 = 0;
    if (!pgLink(f, i, &s0, &s1)) continue;
    int32_t c0, r0, c1, r1;
    pgSlotCell(f, s0, &c0, &r0);
    pgSlotCell(f, s1, &c1, &r1);
    const int32_t a = d->board[r0 * kPartyGridColumns + c0].chara;
    const int32_t b = d->board[r1 * kPartyGridColumns + c1].chara;
    if (a <= 0 || b <= 0) continue;
    float x = 0.0f, y = 0.0f;
    pgLinkBadgeCentre(d, c0, r0, c1, r1, slide, &x, &y);
    char line[96];
    wndSprintf(line, "#EdgingOn#FontColor[%u]#FontPos[%d,%d]%d", 7u, static_cast<int32_t>(x - 6.0f),
               static_cast<int32_t>(y - 11.0f), dbBondLevel(dbGetBond(a, b)));
    uiAppendRaw(markup, kWndMarkupSize, line);
  }
}

// Two lines in one text: the label in colour 13 without an edge, and the value below it in colour
// 7 with one.
void pgComposeCaption(const char* label, const char* value, char* markup) {
  char line[64];
  wndSprintf(line, "#EdgingOff#FontColor[%u]#FontPos[%d,%d]", 13u, -1, -23);
  uiAppendRaw(markup, kWndMarkupSize, line);
  uiAppendText(markup, kWndMarkupSize, label);
  wndSprintf(line, "#EdgingOn#FontColor[%u]#FontPos[%d,%d]", 7u, -8, 12);
  uiAppendRaw(markup, kWndMarkupSize, line);
  uiAppendText(markup, kWndMarkupSize, value);
}

// The captions keep their grid's block as user data; the grid outlives them (it closes them first).
int32_t pgNameProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = static_cast<MenuPartyGridData*>(wndGetUserData(win));
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const stFormation* f = pgFormation(d);
    pgComposeCaption(dbGetStrMenu(128), f != nullptr ? dbRecordText(f, kPgName) : "", reinterpret_cast<char*>(b));
  } else if (msg == kWndMsgTick) {
    wndInvalidate(win);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // Detaches the shared block without freeing it, as it belongs to the grid. Later messages then
    // leave at the null test above.
    wndSetUserData(win, nullptr);
  }
  return 0;
}

// Works as the name caption does, but the record holds only an ability id, which is looked up to
// get the name.
int32_t pgAbilityProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = static_cast<MenuPartyGridData*>(wndGetUserData(win));
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const stFormation* f = pgFormation(d);
    const char* ability = f != nullptr ? dbItemGetName(dbSearchAbility(dbI32(f, kPgAbility))) : "";
    pgComposeCaption(dbGetStrMenu(129), ability, reinterpret_cast<char*>(b));
  } else if (msg == kWndMsgTick) {
    wndInvalidate(win);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    wndSetUserData(win, nullptr);
  }
  return 0;
}

// Starts invisible; the grid's tick gives it its place and alpha, so it fades in with the board.
WndObject* pgCaption(MenuPartyGridData* d, WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 6;
  desc.w = 248.0f;
  desc.h = 72.0f;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* w = wndCreate(&desc);
  if (w == nullptr) return nullptr;
  wndSetTextColour(w, 13);
  wndSetFont(w, 0, 18, 22);
  wndSetAlpha(w, 0.0f);
  wndSetNoCursorPos(w);
  wndHideCursor(w);
  wndSetUserData(w, d);
  return w;
}

void pgSound(int32_t id) { wndPlaySystemSound(id); }

}  // namespace

WndObject* menuPartyGridCreate(int32_t mode, int32_t raised, int32_t formation) {
  auto* d = static_cast<MenuPartyGridData*>(uiAllocData(sizeof(MenuPartyGridData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(d, 0, sizeof(*d));
  d->pulseRising = 1;
  d->pulse = 1.0f;
  // Must follow the memset, because an empty hand and a plain cell are not all zeros.
  pgDropHold(d);
  pgClearBoards(d);
  d->boardX = 374.0f;
  d->boardY = 235.0f;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 26;
  desc.frameType = 0;
  desc.proc = menuPartyGridProc;
  desc.transProc = wndTransNone;
  d->grid = wndCreate(&desc);
  if (d->grid == nullptr) {
    QV_LOG_WARN("party grid: the board window cannot be made");
    // No window owns the block yet, so it has to be freed here. Once it is the window's user data,
    // the closing message frees it.
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(d->grid, d);
  wndSetNoCursorPos(d->grid);
  wndHideCursor(d->grid);
  // A caption that cannot be made is left out; the board works without it.
  d->nameCaption = pgCaption(d, pgNameProc);
  d->abilityCaption = pgCaption(d, pgAbilityProc);
  menuPartyGridSetActive(d->grid, mode);
  d->raised = raised;
  if (raised == 0 || raised == 1) d->raiseOffset = raised == 1 ? kPgRaise : 0.0f;
  d->tabBar = uiCommandBarCreate(0);
  uiCommandBarAdd(d->tabBar, dbGetStrMenu(125), kPartyGridTabFormation, 161.0f);
  uiCommandBarAdd(d->tabBar, dbGetStrMenu(126), kPartyGridTabBench, 161.0f);
  // Must come before the formation is shown: with mode 1 and the bench chosen, that call returns
  // early and would leave both boards empty.
  uiCommandBarSetCursorById(d->tabBar, kPartyGridTabFormation);
  // Forced, because the zero-filled block already says formation 0 and a request for 0 would pass
  // as no change.
  menuPartyGridShowFormation(d->grid, formation, true);
  d->fadeState = 1;
  return d->grid;
}

void menuPartyGridSetHidden(WndObject* grid, bool hidden) {
  MenuPartyGridData* d = pgData(grid);
  // A closing grid cannot be called back; changing its state would stop the fade that ends in the
  // close.
  if (d == nullptr || d->fadeState == 2) return;
  d->fadeState = hidden ? kPgHidden : 1;
}

// Only starts the fade, so the window needs further ticks to go away. The null result lets the
// caller clear its own pointer in the same statement.
WndObject* menuPartyGridClose(WndObject* grid) {
  if (MenuPartyGridData* d = pgData(grid)) d->fadeState = 2;
  return nullptr;
}

void menuPartyGridSetActive(WndObject* grid, int32_t mode) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return;
  d->mode = mode;
  // Leaving the active mode puts the bar back on the formation, so the next activation starts
  // there and not on the bench.
  if (mode == 0) uiCommandBarSetCursorById(d->tabBar, kPartyGridTabFormation);
  d->pulse = 1.0f;
  d->pulseRising = 1;
}

// Without snap the board eases to its new height over the next ticks. Any value other than 1 means
// lowered.
void menuPartyGridSetRaised(WndObject* grid, int32_t raised, bool snap) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return;
  d->raised = raised;
  if (snap && (raised == 0 || raised == 1)) d->raiseOffset = raised == 1 ? kPgRaise : 0.0f;
}

// Lays the current members out in the given formation and rebuilds the bench, dropping any hold.
// The result is the bench tab's id when the bench is being worked on and nothing was done, and
// otherwise 0, whether or not the board changed.
int32_t menuPartyGridShowFormation(WndObject* grid, int32_t formation, bool force) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return 0;
  if (d->mode == 1 && pgShownTab(d) == kPartyGridTabBench) return kPartyGridTabBench;
  // The id is compared as given: 0 after 0 counts as no change even if the party's current
  // formation is another one by now, so such a refresh needs force.
  if (!force && formation == d->formation) return 0;
  d->formation = formation;
  const stFormation* f = pgFormation(d);
  if (f == nullptr) return 0;
  // The cursor starts on the first slot's cell, and its drawn position is set as well so that it
  // does not glide in from the old one.
  pgSlotCell(f, 0, &d->cursorColumn, &d->cursorRow);
  d->cursorX = static_cast<float>(d->cursorColumn) * kPgCell + d->boardX;
  d->cursorY = static_cast<float>(d->cursorRow) * kPgCell + d->boardY;
  pgDropHold(d);
  d->heldLift = 0.0f;
  pgClearBoards(d);
  for (int32_t s = 0; s < 4; ++s) {
    int32_t column, row;
    pgSlotCell(f, s, &column, &row);
    MenuPartyGridCell& c = d->board[row * kPartyGridColumns + column];
    c.position = 1;
    c.slot = s;
    // Members belong to slots and not to cells. Another formation moves the same four to new
    // cells, which is why a preview needs no change to the party.
    c.chara = dbGetFormationMember(s);
  }
  stChara* members[kPartyGridMembers] = {};
  const int32_t n = std::min(dbListPartyMembers(members, kPartyGridMembers), kPartyGridMembers);
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = dbCharaRecordGetId(members[i]);
    // Slots 0 to 3 are already on the board, so only the others go to the bench, packed from its
    // first cell in list order.
    if (id <= 0 || dbGetFormationSlot(id) < 4) continue;
    // The bench holds 21; members past that are not shown rather than written past it.
    if (next >= kPartyGridCells) break;
    d->bench[next++].chara = id;
  }
  return 0;
}

// Returns true when the cursor or the tab changed. The tab bar gets the input first, then the pad,
// and the mouse only when no direction is pressed, so a resting pointer cannot undo a key press.
bool menuPartyGridMoveCursor(WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return false;
  if (uiCommandBarInput(d->tabBar) || uiCommandBarMouse(d->tabBar)) return true;
  const PadState* pad = padGet(0);
  const int32_t oldColumn = d->cursorColumn, oldRow = d->cursorRow;
  bool switchBoard = false;
  // Stepping over an edge comes out at the opposite side of the other board: a press to the right
  // in column 6 gives 7, which becomes column 0 with the tab changed.
  auto wrap = [&](int32_t* v, int32_t delta, int32_t max) {
    *v += delta;
    if (*v < 0 || *v > max) {
      *v = *v < 0 ? max : 0;
      switchBoard = true;
    }
  };
  if (padGetTrigger(pad, kPadLeft) != 0) {
    wrap(&d->cursorColumn, -1, kPartyGridColumns - 1);
  } else if (padGetRepeat(pad, kPadLeft) != 0) {
    // A held key stops at the edge, so only a new press can cross to the other board.
    d->cursorColumn = std::max(d->cursorColumn - 1, 0);
  } else if (padGetTrigger(pad, kPadRight) != 0) {
    wrap(&d->cursorColumn, 1, kPartyGridColumns - 1);
  } else if (padGetRepeat(pad, kPadRight) != 0) {
    d->cursorColumn = std::min(d->cursorColumn + 1, kPartyGridColumns - 1);
  } else if (padGetTrigger(pad, kPadUp) != 0) {
    wrap(&d->cursorRow, -1, kPartyGridRows - 1);
  } else if (padGetRepeat(pad, kPadUp) != 0) {
    d->cursorRow = std::max(d->cursorRow - 1, 0);
  } else if (padGetTrigger(pad, kPadDown) != 0) {
    wrap(&d->cursorRow, 1, kPartyGridRows - 1);
  } else if (padGetRepeat(pad, kPadDown) != 0) {
    d->cursorRow = std::min(d->cursorRow + 1, kPartyGridRows - 1);
  } else {
    int32_t column = -1, row = -1;
    if (uiMouseHitGrid7x3(&column, &row) && column >= 0 && row >= 0 && column < kPartyGridColumns &&
        row < kPartyGridRows) {
      d->cursorColumn = column;
      d->cursorRow = row;
    }
  }
  if (switchBoard)
    uiCommandBarSetCursorById(d->tabBar, pgShownTab(d) == kPartyGridTabBench ? kPartyGridTabFormation : kPartyGridTabBench);
  if (!switchBoard && oldColumn == d->cursorColumn && oldRow == d->cursorRow) return false;
  pgSound(3);
  d->pulse = 1.0f;
  d->pulseRising = 1;
  // Crossing boards places the cursor at once; gliding would drag it over the whole board.
  if (switchBoard) {
    d->cursorX = static_cast<float>(d->cursorColumn) * kPgCell + d->boardX;
    d->cursorY = static_cast<float>(d->cursorRow) * kPgCell + d->boardY;
  }
  return true;
}

// The first call only notes the source cell and leaves the boards and the database alone. The
// second swaps the two cells and writes the result. A cell without a member can be picked up too,
// and then the swap moves the other cell's member into it.
bool menuPartyGridPickOrPlace(WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr || !menuPartyGridIsCellUsable(grid)) return false;
  MenuPartyGridCell* target = pgCursorCell(d);
  if (d->heldBoard < 0) {
    d->heldBoard = pgShownTab(d);
    d->heldColumn = d->cursorColumn;
    d->heldRow = d->cursorRow;
    d->heldChara = target->chara;
    pgClearLifts(d);
    return true;
  }
  MenuPartyGridCell* held = pgHeldCell(d);
  // Both members leave their old slots before either gets a new one, so neither is in two slots at
  // a time. With A in slot 0 swapped for B from the bench, A is removed, the cells change
  // contents, and B is set to slot 0.
  if (target->position != 0 && target->chara > 0) dbRemoveFromFormation(target->chara, false);
  // The slot is asked again because target and held can be the same cell; its member has then just
  // been removed and must not be removed twice.
  if (held->position != 0 && held->chara > 0 && dbGetFormationSlot(held->chara) < 4)
    dbRemoveFromFormation(held->chara, false);
  std::swap(target->chara, held->chara);
  // The held cell was fetched before this, since afterwards it can no longer be found.
  pgDropHold(d);
  pgClearLifts(d);
  // Only formation cells are written. A member now on the bench needs nothing more, having lost
  // its slot above.
  for (MenuPartyGridCell* c : {target, held})
    if (c->position != 0 && c->chara > 0) dbSetFormationSlot(c->chara, c->slot);
  return true;
}

// Picking up changed neither board nor database, so forgetting the hold is enough to undo it. The
// result is false in every case.
bool menuPartyGridCancelHold(WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  if (d != nullptr && d->heldBoard >= 0) {
    pgDropHold(d);
    pgClearLifts(d);
  }
  return false;
}

bool menuPartyGridSendToBench(WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  // Refused while something is held, because emptying the cell would change a swap that is half
  // done.
  if (d == nullptr || d->heldBoard >= 0) return false;
  MenuPartyGridCell* c = pgCursorCell(d);
  if (c->position == 0 || c->chara <= 0) return false;
  // Takes the first free bench cell, which may be a gap left by an earlier swap and not the end of
  // the row.
  for (MenuPartyGridCell& b : d->bench) {
    if (b.chara > 0) continue;
    b.chara = c->chara;
    dbRemoveFromFormation(c->chara, false);
    c->chara = 0;
    break;
  }
  return true;
}

bool menuPartyGridIsHolding(const WndObject* grid) {
  const MenuPartyGridData* d = pgData(grid);
  return d != nullptr && d->heldBoard >= 0;
}

int32_t menuPartyGridGetHeld(const WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  const MenuPartyGridCell* c = d != nullptr ? pgHeldCell(d) : nullptr;
  return c != nullptr ? c->chara : 0;
}

int32_t menuPartyGridGetCursorChara(const WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return 0;
  const MenuPartyGridCell* c = pgCursorCell(d);
  // Over an empty cell the carried member is reported, so a caller that shows this character keeps
  // showing the one being moved.
  if (c->chara <= 0 && d->heldBoard >= 0) return d->heldChara;
  return c->chara;
}

bool menuPartyGridIsFormationTab(const WndObject* grid) {
  const MenuPartyGridData* d = pgData(grid);
  return d != nullptr && pgShownTab(d) == kPartyGridTabFormation;
}

// Every bench cell is usable, even an empty one, so a member can be put down there. On the
// formation board only the four positions are.
bool menuPartyGridIsCellUsable(const WndObject* grid) {
  MenuPartyGridData* d = pgData(grid);
  if (d == nullptr) return false;
  return pgShownTab(d) == kPartyGridTabBench || pgCursorCell(d)->position != 0;
}

const MenuPartyGridData* menuPartyGridGetData(const WndObject* grid) { return pgData(grid); }

int32_t menuPartyGridProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MenuPartyGridData* d = pgData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      pgTick(win, d);
      break;
    case kWndMsgDrawAfterBack:
      pgDraw(win, d);
      break;
    case kWndMsgComposeText:
      if (b != 0) pgComposeLevels(d, reinterpret_cast<char*>(b));
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The captions share the block, so they are closed before it is freed. Clearing the user
      // data makes the proc leave early if the other of these two messages follows, which keeps
      // the block from being freed twice.
      uiCommandBarClose(d->tabBar);
      wndClose(d->nameCaption);
      wndClose(d->abilityCaption);
      wndSetUserData(win, nullptr);
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}
