/*
 * Runs the bestiary screen, where category tabs filter a list of seen monsters and the monster
 * under the cursor gets a 3D or picture viewer and a panel of drops, area and kills. The windows
 * talk through their window values: the tab window holds a category, the list holder a monster id,
 * and miStep compares values before and after input to decide what to refresh. Opening takes one
 * snapshot of the monster entries; list rows and the current monster point into it, so it must
 * outlive the list. Window data is cleared on closing, which makes a null lookup mean that the
 * window is gone.
 */
#include "game/library/LibMonsterInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "game/library/LibraryMain.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbUnlocks.h"
#include "database/paths/DbLookups.h"
#include "database/tables/DbTables.h"
#include "game/library/LibraryUnitWnd.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCategoryIconSelect.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMiRowText = 128;
// Also the size of the row offset table, so a slot must be below 13 before it indexes rowOffsets.
constexpr int32_t kMiVisibleRows = 13;
constexpr float kMiRowHeight = 30.0f;
constexpr int32_t kMiTabSlots = 10;
constexpr int32_t kMiDungeonScan = 60;
// Bounds the enemy array on the stack in miDungeonLists; slots past the 128th are not searched.
constexpr int32_t kMiEnemyScan = 128;
constexpr uint32_t kMiTabLeft = 0x100;
constexpr uint32_t kMiTabRight = 0x200;
constexpr uint32_t kMiLeftArrowClick = 0x80;
constexpr uint32_t kMiRightArrowClick = 0x20;

// Owned by the list's row array. The inner list links the embedded line, so a row must be unlinked
// with wndClearLines before it is zeroed or freed.
struct MonsterInfoListRow {
  WndTextLine line;
  char text[kMiRowText];
  WndObject* box;  // the text box that draws the row while it is in view
  // Points into the screen's snapshot, not a copy; null on the placeholder row of an empty
  // category.
  DbMonsterRow* entry;
  const stChara* record;
  // Zero on the placeholder row, which callers read as no monster.
  int32_t id;
  int32_t colour;
};

// Hangs on both the holder window and the inner list, but the holder alone frees it.
struct MonsterInfoListData {
  WndObject* list;
  WndObject* frame;
  MonsterInfoListRow* rows;
  // At least 1 even with no entries, so the placeholder row has a place.
  int32_t capacity;
  int32_t rowCount;
  int32_t lastRow;  // the row the cursor was on, for the new mark
  float rowOffsets[kMiVisibleRows];
};

// The cursor is an index into tabs, while the window's value is the category found there.
struct MonsterInfoCategoryData {
  int32_t tabs[kMiTabSlots];
  int32_t tabCount;
  int32_t cursor;
  WndObject* icons;
};

// Pairs of windows: a frame with its heading, and a bare text window laid over it. The text
// buffers and drop lines live here, so they last as long as the windows that show them.
struct MonsterInfoDetailData {
  WndObject* dropFrame;
  WndObject* dropList;
  WndObject* areaFrame;
  WndObject* areaText;
  WndObject* killFrame;
  WndObject* killText;
  WndTextLine dropLines[3];
  char drops[3][kMiRowText];
  char area[kMiRowText];
  char kill[32];
};

struct MonsterInfoMainState {
  // 0 sets up title and pad mode, 1 runs the screen, and another value tears it down.
  int32_t state;
  WndObject* screen;
  WndObject* frame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* category;
  WndObject* list;
  WndObject* viewer;
  WndObject* detail;
  // Starts at -1 so that the first running frame fills the key guide; 0 means it has been filled.
  int32_t guideMode;
  DbMonsterRow* entries;
  int32_t entryCount;
  // Lasts while the cursor moves, so a hidden detail panel stays hidden for the next monster.
  bool detailHidden;
  int32_t savedPadMode;
  // Points into entries and is reset before or together with their release.
  DbMonsterRow* current;
};

// Gives null for a null window and also after closing has cleared the user data, so the accessors
// below can share one test.
MonsterInfoMainState* miState(const WndObject* w) {
  return w != nullptr ? static_cast<MonsterInfoMainState*>(wndGetUserData(w)) : nullptr;
}
MonsterInfoListData* miList(const WndObject* w) {
  return w != nullptr ? static_cast<MonsterInfoListData*>(wndGetUserData(w)) : nullptr;
}
MonsterInfoCategoryData* miCategory(const WndObject* w) {
  return w != nullptr ? static_cast<MonsterInfoCategoryData*>(wndGetUserData(w)) : nullptr;
}
MonsterInfoDetailData* miDetail(const WndObject* w) {
  return w != nullptr ? static_cast<MonsterInfoDetailData*>(wndGetUserData(w)) : nullptr;
}

float miFit(const WndObject* win, float width, const char* text) {
  const float s = wndTextFitScale(win, width, text);
  return 16.0f * (s < 1.0f ? s : 1.0f);
}

// Category tabs -------------------------------------------------------------------------------------------

void miCategorySetCursor(WndObject* win, int32_t cursor) {
  // The cursor is not range checked here; callers pass an index below tabCount. With the tabs
  // numbered from 1, cursor 2 publishes category 3.
  MonsterInfoCategoryData* d = miCategory(win);
  if (d == nullptr) return;
  d->cursor = cursor;
  uiCategoryIconSelectSetCursor(d->icons, static_cast<uint32_t>(cursor));
  wndSetValue(win, d->tabs[cursor]);
}

void miCategoryInput(WndObject* win) {
  MonsterInfoCategoryData* d = miCategory(win);
  if (d == nullptr || d->tabCount <= 0) return;
  UiMouseTabs tabs;
  if (d->icons != nullptr) {
    CategoryIconLayout layout;
    uiCategoryIconSelectGetLayout(d->icons, &layout);
    tabs.clicked = -1;
    tabs.count = layout.count;
    uiMouseHitTabRow(layout.leftArrowX, layout.rightArrowX, layout.y, &tabs);
  }
  const PadState* pad = padGet(0);
  const int32_t last = d->tabCount - 1;
  int32_t cursor = d->cursor;
  bool left = false;
  // The hit test may report an index outside the tabs, so only 0 to last counts as a click.
  const bool clicked = tabs.clicked >= 0 && tabs.clicked <= last;
  // Pad and arrow steps win over a click on a tab, and they wrap: left from tab 0 goes to the
  // last, right from the last to tab 0.
  if (padGetTrigger(pad, kMiTabLeft) != 0 || padGetRepeat(pad, kMiTabLeft) != 0 || (tabs.bits & kMiLeftArrowClick) != 0) {
    cursor = cursor > 0 ? cursor - 1 : last;
    left = true;
  } else if (padGetTrigger(pad, kMiTabRight) != 0 || padGetRepeat(pad, kMiTabRight) != 0 ||
             (tabs.bits & kMiRightArrowClick) != 0) {
    cursor = cursor < last ? cursor + 1 : 0;
  } else if (clicked) {
    cursor = tabs.clicked;
  } else {
    cursor = cursor < 0 ? 0 : (cursor > last ? last : cursor);
  }
  if (cursor != d->cursor) {
    // Only a step has a direction to hand to the icon row; a click jumps straight to its tab.
    if (!clicked) uiCategoryIconSelectReset(d->icons, left);
    miCategorySetCursor(win, cursor);
    wndPlaySystemSound(4);
  }
  wndSetValue(win, d->tabs[d->cursor]);
}

// The icon row is a separate window, so it gets the holder's alpha on each tick. Unlinked and
// closing share one cleanup: whichever comes first clears the user data, and the other then
// returns at the null check.
int32_t miCategoryProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MonsterInfoCategoryData* d = miCategory(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick && d->icons != nullptr) wndSetAlpha(d->icons, wndGetAlpha(win));
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    uiCategoryIconSelectClose(d->icons);
    wndSetUserData(win, nullptr);
    uiFreeData(d);
  }
  return 0;
}

WndObject* miCategoryCreate() {
  auto* d = static_cast<MonsterInfoCategoryData*>(uiAllocData(sizeof(MonsterInfoCategoryData), "UiMonsterInfoCategoryWnd"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndObject* win =
      wndCreateBox("UiMonsterInfoCategoryWnd", 0, 0, 181.0f, 103.0f, 0.0f, 0.0f, miCategoryProc, wndTransNone, d);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  // Slots beyond the real categories keep the filler 10; tabCount stops the cursor from reaching
  // them.
  for (int32_t& t : d->tabs) t = 10;
  for (int32_t c = 1; c <= kMonsterInfoCategories; ++c) d->tabs[d->tabCount++] = c;
  d->icons = uiCategoryIconSelectCreate(wndGetClientX(win) - 22.0f, wndGetClientY(win) - 20.0f, 100.0f, 0);
  // Icon ids follow the category at an offset of 30, so category 1 adds icon 31.
  for (int32_t i = 0; i < d->tabCount; ++i) uiCategoryIconSelectAdd(d->icons, static_cast<uint32_t>(30 + d->tabs[i]));
  miCategorySetCursor(win, 0);
  return win;
}

// Monster list ----------------------------------------------------------------------------------------------

void miRowBuild(MonsterInfoListRow& r) {
  // Builds one string of markup: category icon, name and, while the entry's flag is set, the new
  // mark at a fixed column. It is run again when the flag is cleared.
  const char* name = dbCharaGetName(r.record);
  char head[kMiRowText];
  std::snprintf(head, sizeof head, "#Icon[%u]%s", static_cast<unsigned>(dbCharaGetCategoryIcon(r.record)),
                name != nullptr ? name : "");
  char mark[48] = "";
  if (r.entry != nullptr && r.entry->reserved != 0) std::snprintf(mark, sizeof mark, "#FontPos[%d,@]#Icon[%u]", 266, 296u);
  // A long name gives way to the mark, so the mark's markup is never cut in half.
  const int room = static_cast<int>(sizeof r.text - 1 - std::strlen(mark));
  if (std::snprintf(r.text, sizeof r.text, "%.*s%s", room, head, mark) < 0) r.text[0] = '\0';
}

// Storing the close result drops the old handle. This must come before a row is zeroed, or the box
// would be left with nothing pointing to it.
void miCloseRowBoxes(MonsterInfoListData* d, int32_t count) {
  for (int32_t i = 0; i < count && i < d->capacity; ++i) d->rows[i].box = uiSimpleTextBoxClose(d->rows[i].box);
}

// The inner list draws no text of its own: each row in view stands in its own text box, made when it
// scrolls in, closed when it leaves, and kept on the row's place, text and the list's fade.
void miTickRowBoxes(WndObject* w, MonsterInfoListData* d) {
  // Each tick maps rows to screen slots by subtracting the top item. With top 5, row 5 takes slot
  // 0 at offset 0 and row 17 takes slot 12 at offset 360, while row 18 is out of view.
  WndListState s{};
  wndListGetState(w, &s);
  const int32_t top = std::max(0, s.topItem);
  const float* border = wndFrameBorders(4);
  const float x = wndGetClientX(w), y = wndGetClientY(w), width = border[0] + border[2] + 353.0f;
  for (int32_t i = 0; i < d->rowCount; ++i) {
    MonsterInfoListRow& r = d->rows[i];
    const int32_t slot = i - top;
    // The smaller of the two limits keeps the slot inside the 13-entry offset table, whatever the
    // list reports.
    const bool inView = slot >= 0 && slot < std::min(s.visibleRows, kMiVisibleRows);
    // Rows out of view are passed on too, so their boxes can be closed; they get the plain y
    // because their slot is no valid index.
    r.box = uiListRowTextBoxTick(w, r.box, r.text, inView, x, inView ? y + d->rowOffsets[slot] : y, width,
                                 kMiRowHeight, 2.0f, nullptr);
    if (r.box != nullptr) wndSetTextColour(r.box, r.colour);
  }
}

// Keeps the item count in step with rowCount at layout and moves the row boxes on each tick. The
// holder detaches the data before closing this window, so late messages end at the null check.
int32_t miInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  MonsterInfoListData* d = miList(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, "#FontPos[0,0]");
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  if (msg == kWndMsgTick) {
    miTickRowBoxes(w, d);
    wndInvalidate(w);
  }
  return 0;
}

// Turns the list's selection, which counts from 1, into a row index and returns that row's monster
// id. The placeholder row yields index 0 with id 0. On failure the index is left untouched, so
// callers preset it to -1.
int32_t miSelectedId(const MonsterInfoListData* d, int32_t* index) {
  if (d == nullptr || d->list == nullptr || d->rowCount <= 0) return 0;
  // Before its first layout the list has no visible row yet: its cursor is on the first.
  int32_t i = wndListGetSelection(d->list) - 1;
  if (i < 0) i = 0;
  if (i >= d->rowCount) return 0;
  if (index != nullptr) *index = i;
  return d->rows[i].id;
}

// The monster left by the cursor is no longer new.
void miLeaveRow(MonsterInfoListData* d, int32_t row) {
  if (row < 0 || row >= d->rowCount) return;
  MonsterInfoListRow& r = d->rows[row];
  // The placeholder row has no record whose mark could be cleared.
  if (r.id <= 0) return;
  dbClearMonsterNewMark(r.id);
  // The snapshot is cleared along with the stored flag, because miListFill rebuilds rows from the
  // snapshot and would otherwise bring the mark back on the next visit to the category.
  if (r.entry != nullptr) r.entry->reserved = 0;
  miRowBuild(r);
}

// Closing counts as leaving the selected row, so that monster loses its new mark too. This writes
// through the row's entry pointer, so the snapshot must still be allocated at that point.
int32_t miListProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MonsterInfoListData* d = miList(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    int32_t row = -1;
    const int32_t id = miSelectedId(d, &row);
    wndSetValue(win, id);
    miLeaveRow(d, row);
    if (d->rows != nullptr) miCloseRowBoxes(d, d->rowCount);
    if (d->list != nullptr) {
      // Detached first, so that the inner list's own closing messages do not touch this data; the
      // lines are unlinked next because they sit inside the rows freed below.
      wndSetUserData(d->list, nullptr);
      wndClearLines(d->list);
      wndClose(d->list);
    }
    wndClose(d->frame);
    wndSetUserData(win, nullptr);
    if (d->rows != nullptr) uiFreeData(d->rows);
    uiFreeData(d);
  }
  return 0;
}

// Refills the rows with the entries of one category, in snapshot order. Lines are unlinked and
// boxes closed before the storage is reused, and the old row count is kept because both the boxes
// and the leftover rows depend on it.
void miListFill(WndObject* holder, DbMonsterRow* entries, int32_t count, int32_t category) {
  MonsterInfoListData* d = miList(holder);
  if (d == nullptr || d->rows == nullptr) return;
  if (d->list != nullptr) wndClearLines(d->list);
  const int32_t old = d->rowCount;
  // The rows are refilled: their boxes are made again for the new texts.
  miCloseRowBoxes(d, old);
  d->rowCount = 0;
  for (int32_t i = 0; i < count && d->rowCount < d->capacity; ++i) {
    if (entries[i].monster == nullptr || dbCharaGetCategory(entries[i].monster) != category) continue;
    MonsterInfoListRow& r = d->rows[d->rowCount++];
    r.entry = &entries[i];
    r.record = entries[i].monster;
    r.id = dbCharaGetId(r.record);
    r.colour = 7;
    miRowBuild(r);
  }
  const bool none = d->rowCount == 0;
  // An empty category shows one line of menu text with no entry and id 0, and the cursor is hidden
  // so it cannot seem selectable.
  if (none) {
    MonsterInfoListRow& r = d->rows[0];
    r = MonsterInfoListRow{};
    const char* text = dbGetStrMenu(220);
    std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
    r.colour = 7;
    d->rowCount = 1;
  }
  // Going from 9 rows to 4 wipes rows 4 to 8, so no stale entry pointers remain behind the new
  // count.
  for (int32_t i = d->rowCount; i < old && i < d->capacity; ++i) d->rows[i] = MonsterInfoListRow{};
  d->lastRow = 0;
  if (d->list != nullptr) {
    wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
    // The lines are empty on purpose: they give the list its items and cursor positions, while the
    // row boxes draw the text.
    for (int32_t i = 0; i < d->rowCount; ++i) wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", d->rows[i].colour, &d->rows[i]);
    wndSetItemCount(d->list, d->rowCount);
    wndListSetIndex(d->list, 0);
    if (none) {
      wndHideCursor(d->list);
    } else {
      wndShowCursor(d->list);
    }
  }
  // Zero makes the next miListInput look like a change, so miStep shows the first monster of the
  // new category. In an empty category the id stays 0 and the monster shown before remains.
  wndSetValue(holder, 0);
}

// Builds three windows: a holder that owns the data and publishes the id, a visible frame, and the
// inner list that takes the input. A failed frame or list leaves a null pointer that the code here
// checks for; only the data, rows and holder are essential.
WndObject* miListCreate(int32_t entryCount) {
  auto* d = static_cast<MonsterInfoListData*>(uiAllocData(sizeof(MonsterInfoListData), "UiMonsterInfoListWnd"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->capacity = entryCount > 0 ? entryCount : 1;
  d->rows = static_cast<MonsterInfoListRow*>(
      uiAllocData(sizeof(MonsterInfoListRow) * static_cast<size_t>(d->capacity), "UI_MONSTER_INFO_LIST_LETTER"));
  if (d->rows == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  std::memset(static_cast<void*>(d->rows), 0, sizeof(MonsterInfoListRow) * static_cast<size_t>(d->capacity));
  WndObject* holder =
      wndCreateBox("UiMonsterInfoListWnd", 0, 0, 35.0f, 124.0f, 0.0f, 0.0f, miListProc, wndTransNone, d);
  if (holder == nullptr) {
    uiFreeData(d->rows);
    uiFreeData(d);
    return nullptr;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiMonsterInfoListInside";
  desc.frameType = 5;
  desc.style = 8;
  desc.x = 35.0f;
  desc.y = 83.0f;
  desc.w = 353.0f;
  desc.h = uiKeyAssignFitAbove(desc.y, 423.0f);  // fewer rows rather than rows under the key guide's band
  desc.proc = nullptr;
  desc.transProc = wndDefTransition;
  d->frame = wndCreate(&desc);
  if (d->frame != nullptr) {
    wndSetNoCursorPos(d->frame);
    wndShowCursor(d->frame);
  }
  desc.frameType = 4;
  desc.style = 0x100012;
  // The same descriptor is reused, so the inner list takes its place from the finished frame;
  // without a frame it keeps the frame's coordinates.
  if (d->frame != nullptr) {
    desc.x = wndGetContentX(d->frame) - 6.0f;
    desc.y = wndGetContentY(d->frame) + 2.0f;
    desc.w = wndGetClientW(d->frame);
    desc.h = wndGetClientH(d->frame);
  }
  desc.proc = miInnerProc;
  desc.transProc = wndTransNone;
  d->list = wndCreate(&desc);
  if (d->list != nullptr) {
    wndSetUserData(d->list, d);
    wndSetFont(d->list, 0, 0, 31);
    wndSetNoCursorPos(d->list);
    wndShowCursor(d->list);
    if (d->frame != nullptr) {
      wndLinkScrollBar(d->frame, d->list);
      wndPlaceAfter(d->list, d->frame);
    }
    wndSetMouseHeight(d->list, kMiRowHeight);
    wndSetMouseOffsetY(d->list, -4.0f);
    // Slot tops at 30 apart: 0, 30 and so on up to 360 for slot 12. The list and miTickRowBoxes
    // use the same table, which keeps cursor and text aligned.
    for (int32_t i = 0; i < kMiVisibleRows; ++i) d->rowOffsets[i] = kMiRowHeight * static_cast<float>(i);
    wndListSetVisibleRows(d->list, kMiVisibleRows);
    wndListSetRowTable(d->list, d->rowOffsets, kMiVisibleRows);
  }
  return holder;
}

// Passes input to the inner list, then publishes the id under the cursor. When the row changed,
// the previous one loses its new mark, so the mark stays visible while the cursor rests on it.
void miListInput(WndObject* holder) {
  MonsterInfoListData* d = miList(holder);
  if (d == nullptr) return;
  if (d->list != nullptr) wndInput(d->list, wndGetDefaultInput());
  int32_t row = -1;
  const int32_t id = miSelectedId(d, &row);
  if (row >= 0 && row != d->lastRow) {
    miLeaveRow(d, d->lastRow);
    d->lastRow = row;
  }
  wndSetValue(holder, id);
}

// Detail group ----------------------------------------------------------------------------------------------

WndObject* miDetailFrame(const char* name, float right, float bottom, float h, int32_t head) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 5;
  // Placed by its right and bottom edges: a right edge of 942 gives x 629, and the panel grows
  // upward from the bottom.
  desc.x = right - 313.0f;
  desc.y = bottom - h;
  desc.w = 313.0f;
  desc.h = h;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetPlainText(win);
  wndSetFont(win, 0, 16, 20);
  wndSetTextColour(win, 7);
  wndSetKerning(win, true);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  const char* text = dbGetStrMenu(head);
  wndSetText(win, text != nullptr ? text : "", -1.0f, -7.0f, nullptr);
  return win;
}

WndObject* miDetailInner(const char* name, uint32_t style, float w, float h) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = 0;  // bare text over its panel: a plain window's box would hide the panel's right part
  desc.w = w;
  desc.h = h;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetPlainText(win);
  wndSetFont(win, 0, 16, 20);
  wndSetTextColour(win, 7);
  wndSetKerning(win, true);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  // The window has no position yet; it stays invisible until the first tick places it and copies
  // the frame's alpha.
  wndSetAlpha(win, 0.0f);
  return win;
}

// Measures from the frame's current client area. With the client's right edge at 900, a width of
// 313 and dx 108, the text window lands at x 695.
void miDetailPlace(WndObject* inner, const WndObject* frame, float dx, float dy, bool fromRight) {
  if (inner == nullptr || frame == nullptr) return;
  float w = 0.0f;
  float h = 0.0f;
  wndGetSize(inner, &w, &h);
  const float right = wndGetClientX(frame) + wndGetClientW(frame);
  wndSetPos(inner, (fromRight ? right - w : wndGetClientX(frame)) + dx, wndGetClientY(frame) + dy, false);
  wndSetAlpha(inner, wndGetAlpha(frame));
}

int32_t miDetailProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MonsterInfoDetailData* d = miDetail(win);
  if (d == nullptr) return 0;
  // Placement is repeated on each tick so that the texts follow their frames through movement and
  // fading.
  if (msg == kWndMsgTick) {
    miDetailPlace(d->dropList, d->dropFrame, 108.0f, -2.0f, true);
    miDetailPlace(d->areaText, d->areaFrame, 108.0f, -7.0f, true);
    miDetailPlace(d->killText, d->killFrame, -93.0f, -7.0f, true);
  }
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // The drop lines are part of this data, so they are unlinked before it is freed.
    if (d->dropList != nullptr) {
      wndClearLines(d->dropList);
      wndClose(d->dropList);
    }
    for (WndObject* w : {d->areaText, d->killText, d->dropFrame, d->areaFrame, d->killFrame}) wndClose(w);
    wndSetUserData(win, nullptr);
    uiFreeData(d);
  }
  return 0;
}

// Rewrites the texts for one entry. The drop lines are reused for each monster, so the old ones
// must be unlinked before they are added again.
void miDetailFill(MonsterInfoDetailData* d, const DbMonsterRow& e) {
  if (d->dropList != nullptr) {
    wndClearLines(d->dropList);
    wndSetText(d->dropList, "", 0.0f, 0.0f, nullptr);
  }
  for (int32_t j = 0; j < 3; ++j) {
    const stItem* item = e.drops[j];
    int32_t user = 0;
    // Three cases: no item record gives menu text 223, a record with id 0 gives a dash, and a real
    // item gives its icon and a name narrowed to fit 192. Only the last puts an item id on the
    // line; the others carry 0.
    if (item == nullptr) {
      const char* t = dbGetStrMenu(223);
      std::snprintf(d->drops[j], sizeof d->drops[j], "%s", t != nullptr ? t : "");
    } else if (dbItemGetId(item) == 0) {
      std::snprintf(d->drops[j], sizeof d->drops[j], "-");
    } else {
      const char* name = dbItemGetName(item);
      if (name == nullptr) name = "";
      std::snprintf(d->drops[j], sizeof d->drops[j], "#Icon[%d]#FontSize[%d,%d]%s",
                    dbGetItemCategoryIcon(dbItemGetCategory(item)), static_cast<int32_t>(miFit(d->dropList, 192.0f, name)),
                    20, name);
      user = dbItemGetId(item);
    }
    if (d->dropList != nullptr) {
      // Lines stand 26 apart, at 0, 26 and 52.
      wndAddLine(d->dropList, &d->dropLines[j], 0.0f, 26.0f * static_cast<float>(j), d->drops[j], 7,
                 reinterpret_cast<void*>(static_cast<intptr_t>(user)));
    }
  }
  const stDungeon* where = monsterInfoFindDungeon(e.monster);
  if (where == nullptr) {
    std::snprintf(d->area, sizeof d->area, "-");
    // The frame's value carries the dungeon id for monsterInfoAreaValue, with 0 for no known
    // dungeon.
    wndSetValue(d->areaFrame, 0);
  } else {
    const char* name = dbDungeonGetName(where);
    if (name == nullptr) name = "";
    std::snprintf(d->area, sizeof d->area, "#FontSize[%d,%d]%s", static_cast<int32_t>(miFit(d->areaFrame, 210.0f, name)), 20,
                  name);
    wndSetValue(d->areaFrame, dbDungeonGetId(where));
  }
  if (d->areaText != nullptr) wndSetText(d->areaText, d->area, 0.0f, 0.0f, nullptr);
  // Padded to eight places so the digits line up on the right: 12 is written after six spaces.
  std::snprintf(d->kill, sizeof d->kill, "%8d", static_cast<int32_t>(e.defeats));
  if (d->killText != nullptr) wndSetText(d->killText, d->kill, 0.0f, 0.0f, nullptr);
}

WndObject* miDetailCreate() {
  auto* d = static_cast<MonsterInfoDetailData*>(uiAllocData(sizeof(MonsterInfoDetailData), "UiMonsterInfoListWnd"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndObject* win =
      wndCreateBox("UiMonsterInfoListWnd", 0, 0, 942.0f, kKeyAssignBandTop, 0.0f, 0.0f, miDetailProc, wndTransNone, d);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  // Stacked upward from the holder's corner, each on the top of the one below; the lowest stands on
  // the key guide's band rather than under it.
  float bottom = kKeyAssignBandTop;
  d->dropFrame = miDetailFrame("UiMonsterInfoDrop", 942.0f, bottom, 96.0f, 222);
  // With the band's top at B, the drops fill B-96 to B, the area B-123 to B-96 and the kills B-150
  // to B-123.
  bottom -= 96.0f;
  d->areaFrame = miDetailFrame("UiMonsterInfoArea", 942.0f, bottom, 27.0f, 226);
  bottom -= 27.0f;
  d->killFrame = miDetailFrame("UiMonsterInfoKill", 942.0f, bottom, 27.0f, 224);
  if (d->dropFrame != nullptr) wndSetTextSpacing(d->dropFrame, 0.0f, 6.0f);
  d->dropList = miDetailInner("UiMonsterInfoDropList", 0x12, 313.0f, 96.0f);
  d->areaText = miDetailInner("UiMonsterInfoKill", 0, 313.0f, 27.0f);
  d->killText = miDetailInner("UiMonsterInfoKill", 0, 120.0f, 27.0f);
  if (d->killText != nullptr) wndSetFont(d->killText, 0, 22, 20);
  return win;
}

// Screen ----------------------------------------------------------------------------------------------------

DbMonsterRow* miEntryOf(MonsterInfoMainState* d, int32_t id) {
  if (id == 0) return nullptr;
  for (int32_t i = 0; i < d->entryCount; ++i)
    if (d->entries[i].monster != nullptr && dbCharaGetId(d->entries[i].monster) == id) return &d->entries[i];
  return nullptr;
}

// The viewer is made on the first monster and then reused with a new character; having no current
// monster closes it.
void miShowViewer(MonsterInfoMainState* d) {
  if (d->current == nullptr || d->current->monster == nullptr) {
    d->viewer = wndClose(d->viewer);
    return;
  }
  if (d->viewer == nullptr) {
    d->viewer = libraryUnitWndCreate();
    if (d->viewer != nullptr) wndSendToBack(d->viewer);
  }
  libraryUnitSetChara(d->viewer, d->current->monster);
  if (d->viewer != nullptr) wndPlaceAfter(d->viewer, d->screen);
}

// Hiding closes the panel instead of making it invisible, so showing it again creates it anew and
// fills it from the current entry.
void miShowDetail(MonsterInfoMainState* d) {
  if (d->detailHidden || d->current == nullptr || dbCharaGetId(d->current->monster) == 0) {
    d->detail = wndClose(d->detail);
    return;
  }
  if (d->detail == nullptr) d->detail = miDetailCreate();
  if (MonsterInfoDetailData* detail = miDetail(d->detail)) miDetailFill(detail, *d->current);
}

// Moves the screen to one monster. An id missing from the snapshot returns false before anything
// changes. The tab is set first because its value chooses the category used for the refill.
bool miFocus(MonsterInfoMainState* d, int32_t monsterId) {
  DbMonsterRow* e = miEntryOf(d, monsterId);
  if (e == nullptr) return false;
  const int32_t category = dbCharaGetCategory(e->monster);
  if (MonsterInfoCategoryData* c = miCategory(d->category)) {
    for (int32_t i = 0; i < c->tabCount; ++i)
      if (c->tabs[i] == category) miCategorySetCursor(d->category, i);
  }
  miListFill(d->list, d->entries, d->entryCount, wndGetValue(d->category));
  if (MonsterInfoListData* l = miList(d->list)) {
    for (int32_t i = 0; i < l->rowCount; ++i) {
      if (l->rows[i].entry != e) continue;
      wndListSetIndex(l->list, i);
      // Without this, the jump would count as leaving row 0, and that monster would lose its new
      // mark unseen.
      l->lastRow = i;
    }
  }
  d->current = e;
  miShowViewer(d);
  // The detail panel is not refilled here: miListFill set the list value to 0, so the next miStep
  // sees a new id and updates it.
  for (WndObject* w : {d->category, d->list, d->detail}) wndSetAlpha(w, 1.0f);
  return true;
}

// One step for each input message; returns 1 once everything has been torn down. Cancel only
// changes the state, so the list still takes input on that frame and the teardown waits for the
// next message.
int32_t miStep(MonsterInfoMainState* d) {
  PadState* pad = padGet(0);
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frame, 12, false);
      uiMenuFrameSetMode(d->frame, 1, false);
      // Saved here rather than at creation, so a screen dropped before its first step has no pad
      // mode to restore.
      d->savedPadMode = padGetMode(pad);
      padSetMode(pad, 0);
      d->state = 1;
      break;
    case 1: {
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 2;
      } else if (padGetTrigger(pad, kMonsterInfoDetailButton) != 0) {
        wndPlaySystemSound(4);
        d->detailHidden = !d->detailHidden;
        miShowDetail(d);
      } else {
        const int32_t before = wndGetValue(d->category);
        miCategoryInput(d->category);
        if (wndGetValue(d->category) != before) {
          miListFill(d->list, d->entries, d->entryCount, wndGetValue(d->category));
          QV_LOG_INFO("monster information: category %d with %d rows", wndGetValue(d->category), monsterInfoRowCount(d->screen));
        }
      }
      // The list follows even on the frame that leaves.
      const int32_t before = wndGetValue(d->list);
      miListInput(d->list);
      const int32_t id = wndGetValue(d->list);
      if (id != before && id != 0) {
        d->current = miEntryOf(d, id);
        QV_LOG_INFO("monster information: monster %d shown", id);
        miShowViewer(d);
        miShowDetail(d);
      }
      if (d->guideMode != 0) {
        d->guideMode = 0;
        ifKeyAssignClear(d->keyGuide);
        for (int32_t help : {36, 52, 55, 5}) ifKeyAssignSetHelp(d->keyGuide, help);
      }
      break;
    }
    default:
      // The list closes before the entries are freed, because its closing handler still clears the
      // new flag through them.
      d->list = wndClose(d->list);
      d->viewer = wndClose(d->viewer);
      d->detail = wndClose(d->detail);
      d->category = wndClose(d->category);
      d->current = nullptr;
      if (d->entries != nullptr) uiFreeData(d->entries);
      d->entries = nullptr;
      d->entryCount = 0;
      padSetMode(pad, d->savedPadMode);
      QV_LOG_INFO("monster information: closed");
      return 1;
  }
  return 0;
}

// Finishing only flags the window; its state is freed when the window is closed or unlinked.
// Children go first for the same reason as in miStep, which covers a screen closed without
// cancelling.
int32_t miMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MonsterInfoMainState* d = miState(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (miStep(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      for (WndObject* w : {d->list, d->viewer, d->detail, d->category}) wndClose(w);
      if (d->entries != nullptr) uiFreeData(d->entries);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

// Tests whether a dungeon's enemy list holds the monster. The fetch is capped at the array size,
// so 200 slots would be searched only up to 128.
bool miDungeonLists(const stDungeon* dungeon, const stChara* monster) {
  const int32_t n = dbDungeonCountEnemySlots(dungeon, 3);
  if (n <= 0) return false;
  const stChara* enemies[kMiEnemyScan] = {};
  const int32_t found = dbDungeonListEnemies(dungeon, enemies, n < kMiEnemyScan ? n : kMiEnemyScan, 3);
  const int32_t id = dbCharaGetId(monster);
  for (int32_t i = 0; i < found && i < kMiEnemyScan; ++i) {
    // The same record matches directly, and a different record matches when its library id is the
    // monster's id. The check for 0 keeps a monster without an id from matching enemies whose
    // library id is also 0.
    if (enemies[i] == monster || (id != 0 && dbCharaGetLibraryId(enemies[i]) == id)) return true;
  }
  return false;
}

}  // namespace

// Returns the first match in table order among indices 0 to 59, so a monster met in several known
// dungeons reports only the lowest index. Unknown dungeons are skipped and do not reveal where a
// monster lives.
const stDungeon* monsterInfoFindDungeon(const stChara* monster) {
  if (monster == nullptr) return nullptr;
  for (uint32_t i = 0; i < kMiDungeonScan; ++i) {
    const stDungeon* dungeon = dbGetDungeon(i);
    if (dungeon == nullptr || dbDungeonGetId(dungeon) == 0 || !dbIsDungeonKnown(dungeon)) continue;
    if (miDungeonLists(dungeon, monster)) return dungeon;
  }
  return nullptr;
}

WndObject* MenuMonsterInfoMainWindow(WndObject* frame, WndObject* underExp, WndObject* keyGuide) {
  auto* d = static_cast<MonsterInfoMainState*>(mlMemory::AllocInterfaceHigh(sizeof(MonsterInfoMainState), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->frame = frame;
  d->underExp = underExp;
  d->keyGuide = keyGuide;
  d->guideMode = -1;
  int32_t count = 0;
  // With no monsters seen, or if the allocation fails, the screen still opens: entryCount stays 0
  // and the list shows its placeholder.
  if (dbGetMonsterSeenCount(&count) && count > 0) {
    d->entries = static_cast<DbMonsterRow*>(uiAllocData(sizeof(DbMonsterRow) * static_cast<size_t>(count), "UI_MONSTER_INFO_LISTUP"));
    if (d->entries != nullptr) {
      d->entryCount = dbListMonsterEntries(d->entries, count);
      // The new mark comes from the record's flags as the list is built.
      for (int32_t i = 0; i < d->entryCount; ++i) {
        const uint8_t* rec = dbSearchMonsterEntry(dbCharaGetId(d->entries[i].monster));
        d->entries[i].reserved = rec != nullptr && (rec[2] & kMonsterNew) != 0 ? 1u : 0u;
      }
    }
  }
  WndObject* win = libraryScreenWindow("MenuMonsterInfoMainWindow", miMainProc, d);
  if (win == nullptr) {
    if (d->entries != nullptr) uiFreeData(d->entries);
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  // Set before any child is shown, since the viewer is placed relative to it.
  d->screen = win;
  d->category = miCategoryCreate();
  d->list = miListCreate(d->entryCount);
  miListFill(d->list, d->entries, d->entryCount, wndGetValue(d->category));
  // There is no current monster yet, so neither call creates a window; the first running step
  // picks the monster and shows both.
  miShowViewer(d);
  miShowDetail(d);
  QV_LOG_INFO("monster information: opened with %d monsters", d->entryCount);
  return win;
}

// An open screen is reused and returned even when the monster is not found, in which case it stays
// as it was. A new screen is kept only if the monster is found; otherwise the caller gets null.
WndObject* menuMonsterInfoOpenAt(WndObject* existing, WndObject* frame, WndObject* underExp, WndObject* keyGuide,
                                 int32_t monsterId) {
  if (existing != nullptr) {
    if (MonsterInfoMainState* d = miState(existing)) miFocus(d, monsterId);
    return existing;
  }
  WndObject* win = MenuMonsterInfoMainWindow(frame, underExp, keyGuide);
  MonsterInfoMainState* d = miState(win);
  if (d == nullptr) return nullptr;
  if (!miFocus(d, monsterId)) {
    wndDestroy(win);
    return nullptr;
  }
  return win;
}

// Drives the screen as well as asking about it: each call feeds input, so a second call in one
// frame would feed it twice. Use menuMonsterInfoIsOpenQuiet for a plain test.
bool MenuMonsterInfoMainWindowIsOpen(WndObject* screen) {
  if (screen == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return miState(screen) != nullptr && !wndIsFinished(screen);
}

WndObject* MenuMonsterInfoMainWindowClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

bool menuMonsterInfoIsOpenQuiet(const WndObject* screen) {
  return screen != nullptr && miState(screen) != nullptr && !wndIsFinished(screen);
}

int32_t monsterInfoGetCategory(const WndObject* screen) {
  const MonsterInfoMainState* d = miState(screen);
  return d != nullptr ? wndGetValue(d->category) : 0;
}
int32_t monsterInfoRowCount(const WndObject* screen) {
  const MonsterInfoMainState* d = miState(screen);
  const MonsterInfoListData* l = d != nullptr ? miList(d->list) : nullptr;
  return l != nullptr ? l->rowCount : 0;
}
// Null for a row out of view as well as for a bad index, since boxes exist only for rows in view.
WndObject* monsterInfoRowBox(const WndObject* screen, int32_t row) {
  const MonsterInfoMainState* d = miState(screen);
  const MonsterInfoListData* l = d != nullptr ? miList(d->list) : nullptr;
  return l != nullptr && row >= 0 && row < l->rowCount ? l->rows[row].box : nullptr;
}
// Points into the row itself, so the text changes or is wiped when the list is refilled.
const char* monsterInfoRowText(const WndObject* screen, int32_t row) {
  const MonsterInfoMainState* d = miState(screen);
  const MonsterInfoListData* l = d != nullptr ? miList(d->list) : nullptr;
  return l != nullptr && row >= 0 && row < l->rowCount ? l->rows[row].text : nullptr;
}
// Can lag behind the tabs: in an empty category it still gives the monster shown before.
int32_t monsterInfoGetCurrent(const WndObject* screen) {
  const MonsterInfoMainState* d = miState(screen);
  return d != nullptr && d->current != nullptr ? dbCharaGetId(d->current->monster) : 0;
}
WndObject* monsterInfoGetViewer(const WndObject* screen) {
  const MonsterInfoMainState* d = miState(screen);
  return d != nullptr ? d->viewer : nullptr;
}
WndObject* monsterInfoGetDetail(const WndObject* screen) {
  const MonsterInfoMainState* d = miState(screen);
  return d != nullptr ? d->detail : nullptr;
}
// Null while the detail panel is hidden, because its texts are freed with it.
const char* monsterInfoDropText(const WndObject* screen, int32_t slot) {
  const MonsterInfoDetailData* d = miDetail(monsterInfoGetDetail(screen));
  return d != nullptr && slot >= 0 && slot < 3 ? d->drops[slot] : nullptr;
}
const char* monsterInfoAreaText(const WndObject* screen) {
  const MonsterInfoDetailData* d = miDetail(monsterInfoGetDetail(screen));
  return d != nullptr ? d->area : nullptr;
}
// Zero stands both for no detail panel and for no known dungeon; monsterInfoAreaText tells them
// apart with null against a dash.
int32_t monsterInfoAreaValue(const WndObject* screen) {
  const MonsterInfoDetailData* d = miDetail(monsterInfoGetDetail(screen));
  return d != nullptr ? wndGetValue(d->areaFrame) : 0;
}
const char* monsterInfoKillText(const WndObject* screen) {
  const MonsterInfoDetailData* d = miDetail(monsterInfoGetDetail(screen));
  return d != nullptr ? d->kill : nullptr;
}
