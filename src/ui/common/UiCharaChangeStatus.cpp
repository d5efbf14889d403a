/*
 * Shows a character's parameters as markup text, with a second column for the values after a
 * change. Both create functions fill the same data block, differing in its mode, and pass it to
 * one shared window builder. The setters swap a pointer in that block and invalidate the window;
 * the numbers are worked out later, when the window procedure is asked to compose its text. Units,
 * items and value blocks are held by pointer, so they must stay valid while the panel can still
 * compose. The name plate is a separate window whose handle lives in the block and which is closed
 * with the panel.
 */
#include "ui/common/UiCharaChangeStatus.h"

#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiNamePlate.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kHeadX = -3.0f;
constexpr int32_t kListLeft = 8;
constexpr int32_t kListTop = 10;
// 33 pixels below kListTop, the same amount kUiStatusPlateExtra adds to the panel's height; change
// them together.
constexpr int32_t kListTopUnderPlate = 43;
constexpr int32_t kRightColumn = 195;
// The two resistance rows need 2 * 31 = 62 pixels, which is kUiStatusResistExtra.
constexpr int32_t kRowStep = 31;
constexpr int32_t kArrowX = 95;
constexpr int32_t kAfterX = 120;
// Slot kinds from this value up get no preview.
constexpr uint32_t kNotEquipment = 11;
// Head and tail together must make up kUiStatusParamCount: 12 + 10 = 22.
constexpr int32_t kHeadCount = 12;
constexpr int32_t kTailCount = 10;
// The name plate: 220 x 39 at (x + 5, y + 5), frame type 4, created invisible.
constexpr float kPlateInset = 5.0f;
constexpr float kPlateW = 220.0f;
constexpr float kPlateH = 39.0f;
constexpr int32_t kPlateFrameType = 4;

// One line of the list; param is the index into a parameter block, not the position on screen.
struct Row {
  int32_t param;
  uint32_t icon1, icon2;  // icon2 0: a single icon
  int32_t column;         // 0 left, 1 right
  int32_t row;            // 1..7
  bool resist;
};
// Parameters 1, 9, 12 and 17 to 21 have no row. The resistance rows are the last two of each
// column, so leaving them out opens no gap.
constexpr Row kRows[] = {
    {0, 60, 71, 0, 1, false},  {3, 62, 73, 0, 2, false},  {5, 64, 75, 0, 3, false}, {7, 66, 77, 0, 4, false},
    {10, 69, 80, 0, 5, false}, {13, 83, 0, 0, 6, true},   {15, 85, 0, 0, 7, true},  {2, 61, 72, 1, 1, false},
    {4, 63, 74, 1, 2, false},  {6, 65, 76, 1, 3, false},  {8, 67, 78, 1, 4, false}, {11, 70, 81, 1, 5, false},
    {14, 84, 0, 1, 6, true},   {16, 86, 0, 1, 7, true},
};

UiCharaChangeStatusData* statusData(const WndObject* win) {
  return static_cast<UiCharaChangeStatusData*>(uiCommonData(win));
}

// Appends a whole piece or nothing, so that a full buffer never ends inside a tag.
bool appendPiece(char* out, size_t size, const char* piece) {
  // The text in out must already be terminated. The extra 1 is the terminator, which is copied
  // along: with size 10 and 6 characters used, a piece of 3 fits exactly and one of 4 is refused.
  const size_t used = std::strlen(out), n = std::strlen(piece);
  if (used + n + 1 > size) return false;
  std::memcpy(out + used, piece, n + 1);
  return true;
}

// The values and the name plate both take their unit from here, so they agree on the fallback when
// none is set.
const stChara* shownUnit(const UiCharaChangeStatusData& d) {
  return d.unit != nullptr ? d.unit : dbGetCharaPlayer(0);
}

// The before and after blocks of the panel's mode; false when no after values are shown.
bool values(const UiCharaChangeStatusData& d, int32_t* before, int32_t* after) {
  // Zeroed first, so that level mode without a before block shows zeros instead of stack contents.
  std::memset(before, 0, sizeof(int32_t) * kUiStatusParamCount);
  std::memset(after, 0, sizeof(int32_t) * kUiStatusParamCount);
  if (d.mode == kUiStatusLevelMode) {
    if (d.before != nullptr) std::memcpy(before, d.before, sizeof(int32_t) * kUiStatusParamCount);
    // The before values are already filled in at this point; false drops just the after column.
    if (d.after == nullptr) return false;
    std::memcpy(after, d.after, sizeof(int32_t) * kUiStatusParamCount);
    return true;
  }
  const stChara* unit = shownUnit(d);
  const stItem* item = d.item != nullptr ? d.item : dbGetItem(0);
  dbCharaGetParams(unit, before);
  // An item this unit cannot put on leaves the current values standing alone. The checks come
  // after the before block is filled, as that is shown either way.
  if ((d.flags & kUiStatusNeverAfter) != 0 || dbItemIsEmpty(item) || dbItemGetSlotKind(item) >= kNotEquipment ||
      !dbItemIsEquipFor(item, dbCharaGetId(unit))) {
    return false;
  }
  // The slot kind doubles as the equipment slot to replace; the check above has kept it below 11.
  const auto slot = static_cast<int32_t>(dbItemGetSlotKind(item));
  // Only a roster record can try the item on; a table record has no equipment to change.
  if (d.unit != nullptr && dbCharaIsWritable(d.unit)) {
    dbCharaPreviewParams(d.unit, slot, item, after);
  } else {
    // After equals before here, so the second column still appears but without arrows.
    dbCharaGetParams(unit, after);
  }
  return true;
}

// Writes one row as separate pieces: icon, old value, then arrow and new value. A null after ends
// the row at the old value. For 120 becoming 135 the difference is 15, so icon 241 goes to cx + 95
// in colour 10, and 135 follows at cx + 120 in that colour.
void composeRow(char* out, size_t size, const Row& r, int32_t cx, int32_t cy, int32_t before, const int32_t* after) {
  char piece[160];
  // Both icons get the same position, so the pair shares one spot.
  if (r.icon2 != 0) {
    wndSnprintf(piece, sizeof piece, "#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]#Icon[%u]", cx, cy, r.icon1, cx, cy,
                r.icon2);
  } else {
    wndSnprintf(piece, sizeof piece, "#FontPos[%d,%d]#Icon[%u]", cx, cy, r.icon1);
  }
  appendPiece(out, size, piece);
  wndSnprintf(piece, sizeof piece, "#FontPos[@,%d]%6d", cy, before);
  appendPiece(out, size, piece);
  if (after == nullptr) return;
  const uint32_t arrow = uiCharaStatusArrowIcon(*after - before);
  if (arrow != 0) {
    const int32_t colour = arrow == kUiStatusUpIcon ? kUiStatusRiseColour : kUiStatusFallColour;
    wndSnprintf(piece, sizeof piece, "#FontPos[%d,%d]#Icon[%u]#FontColor[%u]", cx + kArrowX, cy, arrow,
                static_cast<unsigned>(colour));
    appendPiece(out, size, piece);
  }
  wndSnprintf(piece, sizeof piece, "#FontPos[%d,%d]%6d", cx + kAfterX, cy, *after);
  appendPiece(out, size, piece);
  // Pairs with the colour tag sent with the arrow; an unchanged row set no colour of its own.
  if (arrow != 0) appendPiece(out, size, "#FontColorB");
}

// The field takes what the close returns, so a later call does not reuse the old handle.
void closePlate(UiCharaChangeStatusData& d) {
  if (d.namePlate != nullptr) d.namePlate = uiSimpleNameClose(d.namePlate);
}

WndObject* create(UiCharaChangeStatusData* d, const char* name, float x, float y, WndTransProc trans,
                  uint32_t createFlags) {
  // With plate and resistance rows the height is 193 + 33 + 62 = 288.
  float h = kUiStatusHeight;
  if ((d->flags & kUiStatusNamePlate) != 0) h += kUiStatusPlateExtra;
  if ((d->flags & kUiStatusResistRows) != 0) h += kUiStatusResistExtra;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = 0;
  desc.frameType = kUiStatusFrameType;
  desc.x = x;
  desc.y = y;
  desc.w = kUiStatusWidth;
  desc.h = h;
  desc.proc = uiCharaChangeStatusProc;
  // The flag wins over the transition the caller asks for, including the default meant by null.
  desc.transProc = (d->flags & kUiStatusNoTransition) != 0 ? wndTransNone : trans;
  WndObject* win = uiCommonCreate(&desc, d, createFlags);
  if (win == nullptr) return nullptr;
  wndSetText(win, "", kHeadX, 0.0f, nullptr);
  wndSetEdging(win, true);
  return win;
}

}  // namespace

WndObject* uiCharaLevelChangeStatusCreate(const int32_t* before, const int32_t* after, float x, float y,
                                          uint32_t flags) {
  auto* d = static_cast<UiCharaChangeStatusData*>(
      uiAllocData(sizeof(UiCharaChangeStatusData), "UI_CharaChangeStatusWindowData"));
  if (d == nullptr) return nullptr;
  d->before = before;
  d->after = after;
  d->mode = kUiStatusLevelMode;
  d->flags = flags;
  // No transition procedure: the window system's default.
  return create(d, "CharaLevelChangeStatusWindow", x, y, nullptr, 0);
}

WndObject* uiCharaEquipChangeStatusCreate(stChara* unit, const stItem* item, float x, float y, uint32_t flags) {
  auto* d = static_cast<UiCharaChangeStatusData*>(
      uiAllocData(sizeof(UiCharaChangeStatusData), "UI_CharaChangeStatusWindowData"));
  if (d == nullptr) return nullptr;
  d->unit = unit;
  d->item = item;
  d->mode = kUiStatusEquipMode;
  d->flags = flags;
  WndObject* win = create(d, "CharaEquipChangeStatusWindow", x, y, wndTransStretchX, kUiCreateStdFont);
  if (win == nullptr) return nullptr;
  // The panel is still returned if the plate cannot be made; the other functions check for a null
  // plate.
  if ((flags & kUiStatusNamePlate) != 0) {
    d->namePlate = uiSimpleCharaNameCreate(x + kPlateInset, y + kPlateInset, kPlateW, kPlateH, shownUnit(*d), 0,
                                           kPlateFrameType);
    if (d->namePlate != nullptr) {
      wndPlaceAfter(d->namePlate, win);
      // Hidden until the panel first draws, when the window procedure raises it to full alpha;
      // otherwise it could show ahead of its panel.
      wndSetAlpha(d->namePlate, 0.0f);
    }
  }
  return win;
}

void uiCharaChangeStatusSetChara(WndObject* win, stChara* unit) {
  UiCharaChangeStatusData* d = statusData(win);
  if (d == nullptr) return;
  // Stored before the plate is updated, because shownUnit reads this field. The plate is a window
  // of its own and does not follow the panel's text.
  d->unit = unit;
  if (d->namePlate != nullptr) uiSimpleNameSetChara(d->namePlate, shownUnit(*d));
  wndInvalidate(win);
}

void uiCharaChangeStatusSetItem(WndObject* win, const stItem* item) {
  UiCharaChangeStatusData* d = statusData(win);
  if (d == nullptr) return;
  d->item = item;
  wndInvalidate(win);
}

void uiCharaChangeStatusSetAfter(WndObject* win, const int32_t* after) {
  UiCharaChangeStatusData* d = statusData(win);
  if (d == nullptr) return;
  // Read in level mode alone; null removes the second column. New numbers written into the same
  // block appear at the next compose, so call this again after changing them.
  d->after = after;
  wndInvalidate(win);
}

WndObject* uiCharaChangeStatusClose(WndObject* win) { return uiCommonClose(win); }

const UiCharaChangeStatusData* uiCharaChangeStatusGetData(const WndObject* win) { return statusData(win); }

WndObject* uiCharaChangeStatusGetNamePlate(const WndObject* win) {
  const UiCharaChangeStatusData* d = statusData(win);
  return d != nullptr ? d->namePlate : nullptr;
}

int32_t uiCharaStatusParamHead(const int32_t* block, int32_t n) {
  return block != nullptr && n >= 0 && n < kHeadCount ? block[n] : 0;
}

// Index 0 reads block[12] and index 9 reads block[21], the last entry.
int32_t uiCharaStatusParamTail(const int32_t* block, int32_t n) {
  return block != nullptr && n >= 0 && n < kTailCount ? block[kHeadCount + n] : 0;
}

uint32_t uiCharaStatusArrowIcon(int32_t difference) {
  if (difference > 0) return kUiStatusUpIcon;
  if (difference < 0) return kUiStatusDownIcon;
  return 0;
}

void uiCharaChangeStatusCompose(const WndObject* win, char* out, size_t size) {
  const UiCharaChangeStatusData* d = statusData(win);
  if (d == nullptr || out == nullptr || size == 0) return;
  // Worked out afresh for each compose, so changes to the unit's equipment are picked up without a
  // setter.
  int32_t before[kUiStatusParamCount], after[kUiStatusParamCount];
  const bool showAfter = values(*d, before, after);
  // Tag positions start from the window's own position, cut to whole pixels. With the window at
  // (50, 20) and no plate, x0 is 58 and y0 is 30; parameter 4, in column 1 and row 2, then lands
  // at 58 + 195 = 253 and 30 + 31 = 61.
  const int32_t x0 = static_cast<int32_t>(win->head.x) + kListLeft;
  const int32_t y0 = static_cast<int32_t>(win->head.y) +
                     ((d->flags & kUiStatusNamePlate) != 0 ? kListTopUnderPlate : kListTop);
  char piece[32];
  // Base colour for the values; rows with an arrow switch away from it for their new value.
  wndSnprintf(piece, sizeof piece, "#FontColor[%u]", static_cast<unsigned>(kUiStatusValueColour));
  appendPiece(out, size, piece);
  for (const Row& r : kRows) {
    if (r.resist && (d->flags & kUiStatusResistRows) == 0) continue;
    const int32_t cx = x0 + r.column * kRightColumn;
    const int32_t cy = y0 + (r.row - 1) * kRowStep;
    composeRow(out, size, r, cx, cy, before[r.param], showAfter ? &after[r.param] : nullptr);
  }
}

int32_t uiCharaChangeStatusProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  UiCharaChangeStatusData* d = statusData(win);
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (d != nullptr && d->namePlate != nullptr) wndSetAlpha(d->namePlate, 1.0f);
      break;
    case kWndMsgComposeText:
      // For this message b carries the address of the text buffer, taken to hold kWndMarkupSize
      // bytes.
      if (b != 0) uiCharaChangeStatusCompose(win, reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    // Either message tears the panel down. The plate has to be closed before the release, since
    // its handle is stored in the block being given up.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The plate goes together with the panel's close transition.
      if (d != nullptr) closePlate(*d);
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}
