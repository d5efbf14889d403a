/*
 * Runs the library's dungeon screen: the known dungeons in a list and, for the one under the
 * cursor, its enemies and its area's picture with a place marker. Input messages reach diMainProc,
 * and diStep hands each to one of four steps (list, enemies, monster details, notice) that keep
 * their own small state counters in DungeonInfoMainState. When the list step sees the selection
 * change, it refills the enemy window and the area map, creating them when first needed. Each list
 * is a holder window that owns a data block, plus a frame and an inner list that borrows the
 * block, so teardown has to detach the inner list before freeing. Polling
 * MenuDungeonInfoMainWindowIsOpen also feeds the screen its input.
 */
#include "game/library/LibDungeonInfo.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "game/library/LibraryMain.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/dungeon/DungeonMarkers.h"
#include "game/event/AdvTween.h"
#include "game/library/LibMonsterInfo.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiMarks.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kDiRowText = 256;
constexpr int32_t kDiEnemyText = 64;
// Sizes the offset table as well as the view: a list of 15 or more rows shows 14 and scrolls, a
// shorter one shrinks to its rows.
constexpr int32_t kDiVisibleMax = 14;
constexpr int32_t kDiEnemyVisibleMax = 5;
constexpr float kDiRowHeight = 28.0f;
constexpr float kDiEnemyRowHeight = 32.0f;

// Which handler diStep calls. The list has to stay 0, because a freshly zeroed
// DungeonInfoMainState starts there.
enum DiStep : int32_t { kDiList = 0, kDiEnemies, kDiMonster, kDiNotice };

// One dungeon line. The line node is handed to the inner list by address, so a row must not move
// or be freed while the list still holds its lines.
struct DungeonInfoRow {
  WndTextLine line;
  // Null marks the placeholder row shown when no dungeon is known; diListInput then reports no
  // selection.
  const stDungeon* record;
  int32_t id;
  char text[kDiRowText];
  int32_t colour;
};

// Owned by the holder window and shared with the inner list through its user data. The holder's
// procedure frees it, after the inner list has let go of its lines and its pointer.
struct DungeonInfoListData {
  const stDungeon* dungeons[kDungeonInfoMax];
  int32_t scanned;
  WndObject* list;
  WndObject* frame;
  int32_t rowCount;
  int32_t visible;
  float rowOffsets[kDiVisibleMax];
  DungeonInfoRow rows[kDungeonInfoMax];
};

// The enemy counterpart of DungeonInfoRow. Rows are reused for every dungeon, so the list's lines
// have to be cleared before they are rewritten.
struct DungeonEnemyRow {
  WndTextLine line;
  const stChara* record;
  int32_t id;
  char text[kDiEnemyText];
};

// Owned by the enemy holder window. The enemies array is replaced for each dungeon, while the
// records array is read once in diEnemyCreate and kept until the window closes.
struct DungeonEnemyListData {
  WndObject* list;
  WndObject* frame;
  WndObject* notice;
  // Room for one pointer per enemy slot of the dungeon, the most that distinct enemies could need;
  // only the first "distinct" entries are turned into rows.
  const stChara** enemies;
  int32_t slots;
  int32_t distinct;
  DbMonsterRow* records;
  int32_t recordCount;
  int32_t rowCount;
  float rowOffsets[kDiEnemyVisibleMax];
  DungeonEnemyRow rows[kDungeonInfoEnemyRows];
};

// One area picture and its fade. The slot holds the image reference, so whoever drops a slot has
// to release the image exactly once.
struct DungeonAreaSlot {
  TextureRecord* image;
  AdvTween alpha;
};
// Two slots make the cross-fade: a new area goes into slot 1 and the old picture moves to slot 0.
// The area pointer records what slot 1 was loaded for, so that moving between dungeons of one area
// loads nothing.
struct DungeonAreaMapData {
  DungeonAreaSlot slots[2];  // 0 fading out, 1 current
  const stArea* area;
  float markerX;
  float markerY;
};

// Everything the screen keeps between input messages. The owner, frame, underExp and keyGuide
// windows are borrowed from the caller and are not closed here; the list, enemies, areaMap,
// monster and notice windows belong to the screen.
struct DungeonInfoMainState {
  // Counter of the list step: 0 builds the list, 1 runs it, anything else tears it down. The
  // enemy, monster and notice counters below follow the same enter, run, leave pattern.
  int32_t state;
  WndObject* screen;
  WndObject* owner;
  WndObject* frame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* list;
  WndObject* enemies;
  WndObject* areaMap;
  WndObject* monster;
  WndObject* notice;
  char noticeText[256];
  // The set of key hints now shown. It starts at -1, which matches no mode, so the first diGuide
  // call always builds the hints.
  int32_t guideMode;
  int32_t enemyState;
  int32_t monsterState;
  int32_t noticeState;
  int32_t step;
  const stDungeon* current;
  const uint8_t* info;
  const stArea* area;
  int32_t monsterId;
};

// Gives null for a null window and also once teardown has cleared the user data; the callers rely
// on that to ignore late messages. The three helpers below work the same way.
DungeonInfoMainState* diState(const WndObject* w) {
  return w != nullptr ? static_cast<DungeonInfoMainState*>(wndGetUserData(w)) : nullptr;
}
DungeonInfoListData* diList(const WndObject* w) {
  return w != nullptr ? static_cast<DungeonInfoListData*>(wndGetUserData(w)) : nullptr;
}
DungeonEnemyListData* diEnemies(const WndObject* w) {
  return w != nullptr ? static_cast<DungeonEnemyListData*>(wndGetUserData(w)) : nullptr;
}
DungeonAreaMapData* diAreaMap(const WndObject* w) {
  return w != nullptr ? static_cast<DungeonAreaMapData*>(wndGetUserData(w)) : nullptr;
}

// Puts the value together from single bytes, low byte first, so neither alignment nor the host's
// byte order matters: bytes 34 12 give 0x1234.
uint16_t diU16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
// The bytes are widened to unsigned before shifting, so a high top byte does not overflow a signed
// int; the final cast brings negative values back, FF FF FF FF giving -1.
int32_t diI32(const uint8_t* p, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | (static_cast<uint32_t>(p[at + 1]) << 8) |
                              (static_cast<uint32_t>(p[at + 2]) << 16) | (static_cast<uint32_t>(p[at + 3]) << 24));
}

// Dungeons sort by the area id stored at offset 4 of their info, except that area 5 counts as 0
// and so goes ahead of areas 1 to 4. The info must exist, which dungeonInfoListDungeons checks
// before sorting.
int32_t diSortKey(const stDungeon* d) {
  const int32_t area = diU16(dbDungeonGetInfo(d), 4);
  return area == 5 ? 0 : area;
}

// Asks with the same last argument as diEnemySet, so the enemy step is offered just when that
// function finds slots to list.
bool diHasEnemies(const stDungeon* d) { return d != nullptr && dbDungeonCountEnemySlots(d, 3) > 0; }

// Shared list look ------------------------------------------------------------------------------------------

void diComposeRow(WndObject* w, const char* text, int32_t row, int32_t count, const float* offsets, int32_t visible,
                  char* markup) {
  // Rows count from 1, and rows outside the list add nothing to the markup.
  if (row < 1 || row > count) return;
  // The first row in view, counted from 0: the selected row less the cursor's place in the view.
  // With row 17 selected at index 13, top is 3, so row 4 lands in slot 0 and row 17 in slot 13.
  // Before the first layout the selection is 0 and top negative, which the next line treats as 0.
  const int32_t top = wndListGetSelection(w) - 1 - wndListGetIndex(w);
  const int32_t slot = row - 1 - (top > 0 ? top : 0);
  if (slot < 0 || slot >= visible) return;
  char pos[64];
  // Each row carries its own position: slot 13 of the dungeon list stands at 13 * 28 = 364.
  wndSprintf(pos, "#FontPos[%d,%d]", 8, static_cast<int32_t>(offsets[slot]));
  uiAppendRaw(markup, kWndMarkupSize, pos);
  uiAppendText(markup, kWndMarkupSize, text);
}

// Builds the scrolling window both lists use. The data pointer is the holder's block, lent and not
// given: the holder's procedure has to clear it here before freeing the block.
WndObject* diInnerCreate(const char* name, uint32_t style, float x, float y, float w, float h, WndProc proc, void* data) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 4;
  desc.style = style;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) return nullptr;
  wndSetUserData(list, data);
  wndSetFont(list, 0, 18, 22);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetMouseOffsetY(list, -4.0f);
  return list;
}

// Dungeon list ----------------------------------------------------------------------------------------------

int32_t diListInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  DungeonInfoListData* d = diList(w);
  if (d == nullptr) return 0;
  // The lines were added with empty text; what shows is written here from the row table, for the
  // row being composed.
  if (msg == kWndMsgComposeText && b != 0) {
    const int32_t row = wndComposeRow();
    if (row >= 1 && row <= d->rowCount)
      diComposeRow(w, d->rows[row - 1].text, row, d->rowCount, d->rowOffsets, d->visible, reinterpret_cast<char*>(b));
  }
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  if (msg == kWndMsgTick) wndInvalidate(w);
  return 0;
}

// The holder is the one window others move or fade. On each tick it passes its position and alpha
// to the frame and the inner list, so setting the holder's alpha is enough to keep the whole list
// hidden.
int32_t diListProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  DungeonInfoListData* d = diList(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick) {
    if (d->frame != nullptr) {
      wndSetPos(d->frame, wndGetClientX(win), wndGetClientY(win), false);
      wndSetAlpha(d->frame, wndGetAlpha(win));
      if (d->list != nullptr)
        wndSetPos(d->list, wndGetClientX(d->frame), wndGetClientY(d->frame) + 11.0f, false);
    }
    wndSetAlpha(d->list, wndGetAlpha(win));
  }
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    if (d->list != nullptr) {
      // Order matters. With its user data cleared, the inner procedure returns early on any
      // message that closing sends; the lines go next, because their nodes lie inside the block
      // freed below.
      wndSetUserData(d->list, nullptr);
      wndClearLines(d->list);
      wndClose(d->list);
    }
    wndClose(d->frame);
    // Both the unlinked and the closing message lead here. Clearing the pointer makes a second one
    // find no data and return, so the block is freed once.
    wndSetUserData(win, nullptr);
    uiFreeData(d);
  }
  return 0;
}

// Builds the whole list in one go: holder, rows, frame sized to the rows, then the inner list. If
// the holder cannot be made the block is freed here, since no window procedure exists to do it.
WndObject* diListCreate() {
  auto* d = static_cast<DungeonInfoListData*>(uiAllocData(sizeof(DungeonInfoListData), "UiDungeonInfoList"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndObject* holder =
      wndCreateBox("UiDungeonInfoList", 0, 1, 95.0f, 70.0f, 0.0f, 0.0f, diListProc, wndTransNone, d);
  if (holder == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  d->scanned = static_cast<int32_t>(dbGetDungeonNum());
  const int32_t n = dungeonInfoListDungeons(d->dungeons, kDungeonInfoMax);
  for (int32_t i = 0; i < n; ++i) {
    DungeonInfoRow& r = d->rows[d->rowCount++];
    r.record = d->dungeons[i];
    r.id = dbDungeonGetId(r.record);
    r.colour = 7;
    const DungeonState* state = dbGetDungeonState(r.id);
    // The icon follows a number in the saved state, not in the dungeon record: 2 gives icon 330,
    // while 5 and a missing state both give 328.
    const uint32_t kind = state != nullptr ? diU16(state->raw, 4) : 0;
    const uint32_t icon = 328 + (kind == 5 ? 0 : kind);
    char suffix[64] = "";
    // A dungeon with everything found gets a second icon in a column at x 284; the others keep an
    // empty suffix.
    if (state != nullptr && dungeonStateAllFound(state)) std::snprintf(suffix, sizeof suffix, "#FontPos[%d,%d]#Icon[%d]\n", 284, 0, 333);
    const char* name = dbDungeonGetName(r.record);
    std::snprintf(r.text, sizeof r.text, "#Icon[%u]%s%s", icon, name != nullptr ? name : "", suffix);
  }
  if (d->rowCount == 0) {
    // With nothing known, one row of text takes the place of the list. Its record and id stay zero
    // from the memset, which is how the rest of the code recognises it.
    const char* none = dbGetStrMenu(220);
    std::snprintf(d->rows[0].text, sizeof d->rows[0].text, "%s", none != nullptr ? none : "");
    d->rows[0].colour = 7;
    d->rowCount = 1;
    d->visible = 1;
  } else {
    d->visible = d->rowCount >= kDiVisibleMax + 1 ? kDiVisibleMax : d->rowCount;
  }
  float bw = 0.0f;
  float bh = 0.0f;
  wndGetFrameBorderSize(4, &bw, &bh);
  const float innerW = bw + 334.0f;
  d->frame = wndCreateBox("uiCharaInfoListInside", 8, 6, 95.0f, 70.0f, 351.0f, 436.0f, nullptr, wndDefTransition,
                          nullptr);
  if (d->frame != nullptr) {
    float fw = 0.0f;
    float fh = 0.0f;
    wndGetFrameBorderSize(6, &fw, &fh);
    // The frame's height follows the visible rows: 14 rows give 14 * 28 + 41 = 433, three rows
    // 125.
    wndSetSize(d->frame, fw - 14.0f + innerW, static_cast<float>(d->visible) * kDiRowHeight + 41.0f);
    wndSetFont(d->frame, 0, 18, 22);
    wndSetTextColour(d->frame, 13);
    const char* head = dbGetStrMenu(25);
    wndSetText(d->frame, head != nullptr ? head : "", 0.0f, -24.0f, nullptr);
    wndClearNoCursorPos(d->frame);
    wndShowCursor(d->frame);
  }
  d->list = diInnerCreate("uiDungeonInfoListInside", 0x100012, 100.0f, 105.0f, innerW,
                          static_cast<float>(d->visible) * kDiRowHeight + 1.0f, diListInnerProc, d);
  if (d->list != nullptr) {
    if (d->frame != nullptr) {
      wndLinkScrollBar(d->frame, d->list);
      wndPlaceAfter(d->list, d->frame);
    }
    wndSetMouseHeight(d->list, kDiRowHeight);
    for (int32_t i = 0; i < kDiVisibleMax; ++i) d->rowOffsets[i] = kDiRowHeight * static_cast<float>(i);
    wndListSetVisibleRows(d->list, d->visible);
    wndListSetRowTable(d->list, d->rowOffsets, d->visible);
    wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
    // Lines are linked by address into the row table, and each carries its dungeon id as its
    // value.
    for (int32_t i = 0; i < d->rowCount; ++i)
      wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", d->rows[i].colour,
                 reinterpret_cast<void*>(static_cast<intptr_t>(d->rows[i].id)));
    wndListSetIndex(d->list, 0);
  }
  // The placeholder row is no dungeon to point at: the frame, which draws the list's bar, draws none.
  if (d->rows[0].record == nullptr) {
    // The empty record identifies the placeholder, so no cursor is shown on it in either window.
    wndHideCursor(d->list);
    wndSetNoCursorPos(d->frame);
    wndHideCursor(d->frame);
  }
  QV_LOG_INFO("dungeon information: %d rows", d->rows[0].record != nullptr ? d->rowCount : 0);
  return holder;
}

// Passes input to the inner list and returns the dungeon under the cursor, or null for the
// placeholder. The caller compares the result with its current dungeon to detect a move.
const stDungeon* diListInput(WndObject* holder) {
  DungeonInfoListData* d = diList(holder);
  if (d == nullptr) return nullptr;
  if (d->list != nullptr) wndInput(d->list, wndGetDefaultInput());
  // Before its first layout the list has no visible row yet: its cursor is on the first.
  int32_t i = d->list != nullptr ? wndListGetSelection(d->list) - 1 : -1;
  if (d->list != nullptr && i < 0) i = 0;
  const stDungeon* selected = i >= 0 && i < d->rowCount ? d->rows[i].record : nullptr;
  wndSetValue(holder, selected != nullptr ? dbDungeonGetId(selected) : 0);
  return selected;
}

// Enemy list ------------------------------------------------------------------------------------------------

int32_t diEnemyInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  DungeonEnemyListData* d = diEnemies(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const int32_t row = wndComposeRow();
    if (row >= 1 && row <= d->rowCount)
      diComposeRow(w, d->rows[row - 1].text, row, d->rowCount, d->rowOffsets, kDiEnemyVisibleMax, reinterpret_cast<char*>(b));
  }
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  if (msg == kWndMsgTick) wndInvalidate(w);
  return 0;
}

// Tears down in the same order as diListProc, and also frees the two arrays. There is no tick
// branch here, so the frame and inner list do not follow the holder by themselves; diEnemySet and
// diEnemyAlpha set all three.
int32_t diEnemyProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  DungeonEnemyListData* d = diEnemies(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    if (d->list != nullptr) {
      wndSetUserData(d->list, nullptr);
      wndClearLines(d->list);
      wndClose(d->list);
    }
    wndClose(d->frame);
    wndClose(d->notice);
    if (d->enemies != nullptr) uiFreeData(static_cast<void*>(d->enemies));
    if (d->records != nullptr) uiFreeData(d->records);
    wndSetUserData(win, nullptr);
    uiFreeData(d);
  }
  return 0;
}

WndObject* diEnemyNoticeCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiDungeonInfoListInside";
  desc.x = 478.0f;
  desc.y = 474.0f;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetPlainText(win);
  wndSetEdging(win, true);
  wndSetTextColour(win, 7);
  wndSetFont(win, 0, 18, 22);
  const char* text = dbGetStrMenu(412);
  wndSetText(win, text != nullptr ? text : "", 0.0f, 0.0f, nullptr);
  return win;
}

// Refills the window for another dungeon, reusing its windows and row table. Null is treated as a
// dungeon without enemies. The list cursor goes back to the first row.
void diEnemySet(WndObject* holder, const stDungeon* dungeon) {
  DungeonEnemyListData* d = diEnemies(holder);
  if (d == nullptr) return;
  // The old lines point into the rows about to be overwritten, so they have to leave the list
  // first.
  if (d->list != nullptr) wndClearLines(d->list);
  d->rowCount = 0;
  if (d->enemies != nullptr) uiFreeData(static_cast<void*>(d->enemies));
  d->enemies = nullptr;
  d->slots = 0;
  d->distinct = 0;
  int32_t visible = 1;
  const int32_t n = dungeon != nullptr ? dbDungeonCountEnemySlots(dungeon, 3) : 0;
  // With slots to list, the separate notice window is closed; without, the list stays empty and
  // the notice is made, unless one is already up from the previous dungeon.
  if (n > 0) {
    // Sized by slots, not by distinct enemies, because the number of distinct ones is known only
    // after listing them.
    d->enemies = static_cast<const stChara**>(uiAllocData(sizeof(stChara*) * static_cast<size_t>(n), "UI_DUNGEON_INFO_ENEMY_LISTUP"));
    if (d->enemies != nullptr) {
      std::memset(static_cast<void*>(d->enemies), 0, sizeof(stChara*) * static_cast<size_t>(n));
      d->slots = n;
      d->distinct = dbDungeonListEnemies(dungeon, d->enemies, n, 3);
    }
    d->notice = wndClose(d->notice);
    for (int32_t i = 0; i < d->distinct && i < n && d->rowCount < kDungeonInfoEnemyRows; ++i) {
      DungeonEnemyRow& r = d->rows[d->rowCount++];
      r.record = d->enemies[i];
      r.id = dbCharaGetId(r.record);
      const char* name = dbCharaGetName(r.record);
      std::snprintf(r.text, sizeof r.text, "#Icon[%u]%s", static_cast<unsigned>(dbCharaGetCategoryIcon(r.record)),
                    name != nullptr && name[0] != '\0' ? name : " ");
    }
    // Slots exist but no enemy came out of them, or the array could not be allocated: one text row
    // with id 0 stands in. The row is cleared first, because it may still hold an enemy of the
    // previous dungeon.
    if (d->rowCount == 0) {
      DungeonEnemyRow& r = d->rows[d->rowCount++];
      r = DungeonEnemyRow{};
      const char* text = dbGetStrMenu(412);
      std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
    }
    visible = d->rowCount < kDiEnemyVisibleMax ? d->rowCount : kDiEnemyVisibleMax;
  } else if (d->notice == nullptr) {
    d->notice = diEnemyNoticeCreate();
  }
  float bw = 0.0f;
  float bh = 0.0f;
  wndGetBorderSize(holder, &bw, &bh);
  const float h = static_cast<float>(visible) * kDiEnemyRowHeight + bh;
  // The list stands on the key guide's band, not under it (its last row would be cut by the band).
  const float bottom = kKeyAssignBandTop;
  // The bottom edge is fixed and the window grows upwards: two rows take 64 plus the border, five
  // rows 160 plus the border, and y is the band's top less that height.
  wndSetSize(holder, 392.0f, h);
  wndSetPos(holder, 464.0f, bottom - h, false);
  if (d->frame != nullptr) {
    wndSetSize(d->frame, 392.0f, h);
    wndSetPos(d->frame, 464.0f, bottom - h, false);
  }
  if (d->list != nullptr) {
    wndSetSize(d->list, 392.0f, h);
    wndSetPos(d->list, 478.0f, bottom + 7.0f - h, false);
    wndListSetVisibleRows(d->list, visible);
    wndListSetRowTable(d->list, d->rowOffsets, visible);
    wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
    for (int32_t i = 0; i < d->rowCount; ++i)
      wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", 7, reinterpret_cast<void*>(static_cast<intptr_t>(d->rows[i].id)));
    wndSetItemCount(d->list, d->rowCount);
    wndListSetIndex(d->list, 0);
  }
  // Drops the id of the previous dungeon's enemy; diEnemyInput stores the new one when the enemy
  // step next runs.
  wndSetValue(holder, 0);
}

// Creates the windows with provisional places and sizes and no rows; diEnemySet has to be called
// before there is anything to show. The cursor stays hidden until diEnemyCursor turns it on.
WndObject* diEnemyCreate() {
  auto* d = static_cast<DungeonEnemyListData*>(uiAllocData(sizeof(DungeonEnemyListData), "UiDungeonInfoEnemyWnd"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndObject* holder =
      wndCreateBox("UiDungeonInfoEnemyWnd", 0, 1, 960.0f, 544.0f, 0.0f, 0.0f, diEnemyProc, wndTransNone, d);
  if (holder == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetNoCursorPos(holder);
  wndHideCursor(holder);
  d->frame = wndCreateBox("uiDungeonInfoListInside", 8, 5, 464.0f, 404.0f, 392.0f, 90.0f, nullptr, wndTransNone, nullptr);
  if (d->frame != nullptr) {
    wndSetNoCursorPos(d->frame);
    wndHideCursor(d->frame);
  }
  const float x = d->frame != nullptr ? wndGetClientX(d->frame) - 6.0f : 458.0f;
  const float y = d->frame != nullptr ? wndGetClientY(d->frame) + 9.0f : 413.0f;
  d->list = diInnerCreate("uiDungeonInfoListInside", 0x12, x, y, d->frame != nullptr ? wndGetClientW(d->frame) : 392.0f,
                          d->frame != nullptr ? wndGetClientH(d->frame) : 90.0f, diEnemyInnerProc, d);
  if (d->list != nullptr) {
    wndHideCursor(d->list);
    if (d->frame != nullptr) {
      wndLinkScrollBar(d->frame, d->list);
      wndPlaceAfter(d->list, d->frame);
    }
    wndSetMouseHeight(d->list, kDiEnemyRowHeight);
    for (int32_t i = 0; i < kDiEnemyVisibleMax; ++i) d->rowOffsets[i] = kDiEnemyRowHeight * static_cast<float>(i);
  }
  int32_t count = 0;
  // The monster entries that diEnemyKnown searches are read once here. If there are none, or the
  // allocation fails, recordCount stays 0 and every enemy counts as unknown.
  if (dbGetMonsterSeenCount(&count) && count > 0) {
    d->records = static_cast<DbMonsterRow*>(uiAllocData(sizeof(DbMonsterRow) * static_cast<size_t>(count), "UI_MONSTER_INFO_LISTUP"));
    if (d->records != nullptr) d->recordCount = dbListMonsterEntries(d->records, count);
  }
  return holder;
}

// Id 0 is never known, so deciding on the placeholder row leads to the notice and not to a monster
// screen.
bool diEnemyKnown(const DungeonEnemyListData* d, int32_t id) {
  for (int32_t i = 0; d != nullptr && id != 0 && i < d->recordCount; ++i)
    if (dbCharaGetId(d->records[i].monster) == id) return true;
  return false;
}

// Leaves the id of the enemy under the cursor as the holder's value, where diEnemyStep reads it; 0
// stands for no enemy.
void diEnemyInput(WndObject* holder) {
  DungeonEnemyListData* d = diEnemies(holder);
  if (d == nullptr) return;
  if (d->list != nullptr) wndInput(d->list, wndGetDefaultInput());
  int32_t i = d->list != nullptr ? wndListGetSelection(d->list) - 1 : -1;
  if (d->list != nullptr && i < 0) i = 0;
  wndSetValue(holder, i >= 0 && i < d->rowCount ? d->rows[i].id : 0);
}

// Called on entering and leaving the enemy step. Leaving also puts the selection back on the first
// row, so the next visit starts at the top.
void diEnemyCursor(WndObject* holder, bool on) {
  DungeonEnemyListData* d = diEnemies(holder);
  if (d == nullptr) return;
  if (on) {
    wndClearNoCursorPos(d->frame);
    wndShowCursor(d->list);
  } else {
    wndSetNoCursorPos(d->frame);
    wndHideCursor(d->frame);
    wndHideCursor(d->list);
    wndListSetIndex(d->list, 0);
  }
}

void diEnemyAlpha(WndObject* holder, float a) {
  wndSetAlpha(holder, a);
  if (DungeonEnemyListData* d = diEnemies(holder)) {
    wndSetAlpha(d->frame, a);
    wndSetAlpha(d->list, a);
  }
}

// Area map --------------------------------------------------------------------------------------------------

void diAreaDrawSlot(const DungeonAreaSlot& s, float x, float y) {
  // A picture that has not reached state 2 in the texture pool is skipped, so a slot may be filled
  // before its image can be drawn.
  if (s.image == nullptr || texPoolGetState(s.image) != 2) return;
  SpriteDrawParam sprite;
  dungeonInfoAreaSprite(s.image, s.alpha.current, &sprite);
  primDrawSprite(&sprite, x, y, 0.0f);
}

int32_t diAreaProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  DungeonAreaMapData* p = diAreaMap(win);
  if (p == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      advTweenStep(&p->slots[0].alpha);
      advTweenStep(&p->slots[1].alpha);
      break;
    case kWndMsgDrawAfterBack: {
      float x = 0.0f;
      float y = 0.0f;
      wndGetPos(win, &x, &y);
      // The outgoing picture is drawn first, so the incoming one lies over it. The marker belongs
      // to the current picture: it waits until that can be drawn and fades in with it.
      diAreaDrawSlot(p->slots[0], x, y);
      const DungeonAreaSlot& s = p->slots[1];
      if (s.image != nullptr && texPoolGetState(s.image) == 2) {
        diAreaDrawSlot(s, x, y);
        uiDrawMark(6, x + p->markerX, y + p->markerY, s.alpha.current);
      }
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Either slot may still hold an image, as a fade can be under way when the window closes.
      for (DungeonAreaSlot& s : p->slots)
        if (s.image != nullptr) gptRelease(s.image);
      wndSetUserData(win, nullptr);
      uiFreeData(p);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* diAreaCreate() {
  auto* p = static_cast<DungeonAreaMapData*>(uiAllocData(sizeof(DungeonAreaMapData), "UiDungeonInfoAreaMap"));
  if (p == nullptr) return nullptr;
  std::memset(static_cast<void*>(p), 0, sizeof(*p));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UiDungeonInfoAreaMap";
  // No panel of its own: only the area's picture and its marker show.
  desc.frameType = 0;
  desc.x = 464.0f;
  desc.y = 37.0f;
  desc.w = 461.0f;
  desc.h = 259.0f;
  desc.proc = diAreaProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(p);
    return nullptr;
  }
  wndSetUserData(win, p);
  return win;
}

// Shows a dungeon's area and marks its place. A new area starts a cross-fade of half a second; for
// the same area only the marker moves.
void diAreaSet(WndObject* win, const uint8_t* info, const stArea* area) {
  DungeonAreaMapData* p = diAreaMap(win);
  if (p == nullptr) return;
  if (area != p->area) {
    // A third area chosen during a fade drops the oldest picture at once, since there are just two
    // slots.
    if (p->slots[0].image != nullptr) gptRelease(p->slots[0].image);
    p->slots[0] = p->slots[1];
    advTweenStart(&p->slots[0].alpha, 0.0f, 0.5f);
    // The image reference has moved to slot 0. Without this reset both slots would hold it, and it
    // would be released twice.
    p->slots[1] = DungeonAreaSlot{};
    advTweenInit(&p->slots[1].alpha, 0.0f);
    char path[64] = {};
    int32_t archive = 1;
    // Without an area or a picture path slot 1 stays empty, so the old picture fades out to
    // nothing.
    if (area != nullptr && pathAreaMinimapTid(area, &archive, path, sizeof path) && path[0] != '\0') {
      p->slots[1].image = gptLoadTid(archive, path, nullptr, 2, false, true, false);
      advTweenStartFrom(&p->slots[1].alpha, 0.0f, 1.0f, 0.5f);
      QV_LOG_INFO("dungeon information: area map \"%s\"%s", path, p->slots[1].image != nullptr ? "" : " cannot be loaded");
    }
    p->area = area;
  }
  p->markerX = 0.0f;
  p->markerY = 0.0f;
  if (info != nullptr) {
    // Scales the stored position from a 1280 by 720 space to 379 by 251: x 640 becomes 189 and y
    // 360 becomes 125, the fractions cut off by integer division. The product is taken in 64 bits,
    // because a large 32-bit value times 379 would overflow.
    p->markerX = static_cast<float>(static_cast<int64_t>(diI32(info, 12)) * 379 / 1280);
    p->markerY = static_cast<float>(static_cast<int64_t>(diI32(info, 16)) * 251 / 720);
  }
}

// Notice ----------------------------------------------------------------------------------------------------

WndObject* diNoticeCreate(const char* text) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "menuDungeonInfo-Report";
  desc.frameType = 5;
  desc.style = 0x8001e0;
  desc.x = 0.75f * wndScaleScreenW(0.5f);
  desc.y = 0.75f * wndScaleScreenH(0.5f);
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetPlainText(win);
  wndSetFont(win, 0, 18, 22);
  wndSetTextSpacing(win, 0.0f, 0.0f);
  wndSetTextColour(win, 7);
  wndSetKerning(win, true);
  wndSetText(win, text, 0.0f, 0.0f, nullptr);
  return win;
}

// Steps -----------------------------------------------------------------------------------------------------

void diGuide(DungeonInfoMainState* d, int32_t mode) {
  // The steps call this on every message, so an unchanged mode returns before the hints are
  // cleared and rebuilt.
  if (mode == d->guideMode) return;
  d->guideMode = mode;
  ifKeyAssignClear(d->keyGuide);
  if (mode == 1) ifKeyAssignSetHelp(d->keyGuide, 33);
  if (mode == 2) ifKeyAssignSetHelp(d->keyGuide, 0);
  ifKeyAssignSetHelp(d->keyGuide, 5);
}

// Keeps the dungeon, its info block and its area in step, so they should be changed together here.
// Area id 0 means no area and is not looked up.
void diSetCurrent(DungeonInfoMainState* d, const stDungeon* dungeon) {
  d->current = dungeon;
  d->info = dbDungeonGetInfo(dungeon);
  const uint16_t areaId = d->info != nullptr ? diU16(d->info, 4) : 0;
  d->area = areaId != 0 ? dbSearchArea(areaId) : nullptr;
}

int32_t diListStep(DungeonInfoMainState* d) {
  const PadState* pad = padGet(0);
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frame, 11, false);
      uiMenuFrameSetMode(d->frame, 1, false);
      if (d->list == nullptr) d->list = diListCreate();
      d->state = 1;
      break;
    case 1: {
      const stDungeon* selected = diListInput(d->list);
      // Acts only when the cursor has moved to another dungeon. With the placeholder both sides
      // are null, so the enemy window and the map are never created.
      if (selected != d->current) {
        diSetCurrent(d, selected);
        if (d->current != nullptr) {
          if (d->enemies == nullptr) d->enemies = diEnemyCreate();
          if (d->areaMap == nullptr) d->areaMap = diAreaCreate();
        }
        diEnemySet(d->enemies, d->current);
        diAreaSet(d->areaMap, d->info, d->area);
      }
      const bool enemies = diHasEnemies(d->current);
      // Cancel is tested first, so a message carrying both buttons leaves the screen and does not
      // enter the enemy list.
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 2;
      } else if (enemies && (padGetTrigger(pad, kDungeonInfoEnemyButton) != 0 ||
                             uiMouseClickedCursorRow(diList(d->list) != nullptr ? diList(d->list)->list : nullptr))) {
        wndPlaySystemSound(0);
        d->step = kDiEnemies;
        d->enemyState = 0;
      }
      diGuide(d, enemies ? 1 : 0);
      break;
    }
    default:
      // Reached on the message after the cancel. Returning 1 is what makes diMainProc mark the
      // screen as finished.
      d->list = wndClose(d->list);
      d->enemies = wndClose(d->enemies);
      d->areaMap = wndClose(d->areaMap);
      d->current = nullptr;
      return 1;
  }
  return 0;
}

// Runs while the cursor is in the enemy list. Deciding on a known enemy opens the monster screen,
// on another one the notice; both come back here with enemyState 0.
void diEnemyStep(DungeonInfoMainState* d) {
  const PadState* pad = padGet(0);
  switch (d->enemyState) {
    case 0:
      uiMenuFrameSetTitle(d->frame, 11, false);
      uiMenuFrameSetMode(d->frame, 1, false);
      diEnemyCursor(d->enemies, true);
      d->enemyState = 1;
      break;
    case 1: {
      diEnemyInput(d->enemies);
      d->monsterId = wndGetValue(d->enemies);
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->enemyState = 2;
      }
      // Decide acts even on the frame that cancels.
      if (padGetTrigger(pad, padDecideMask) != 0) {
        // If cancel came with it, enemyState is already 2, but opening the notice or the monster
        // screen wins: either step resets it to 0 on its way back.
        if (!diEnemyKnown(diEnemies(d->enemies), d->monsterId)) {
          const char* text = dbGetStrMenu(229);
          std::snprintf(d->noticeText, sizeof d->noticeText, "%s", text != nullptr ? text : "");
          d->notice = wndClose(d->notice);
          d->notice = diNoticeCreate(d->noticeText);
          wndPlaySystemSound(6);
          d->step = kDiNotice;
          d->noticeState = 0;
        } else if ((d->monster = menuMonsterInfoOpenAt(nullptr, d->frame, d->underExp, d->keyGuide, d->monsterId)) != nullptr) {
          // The lists are hidden and not closed, so the dungeon cursor survives the visit. This
          // runs only if the monster screen opened; otherwise the step stays as it was.
          wndSetAlpha(d->list, 0.0f);
          if (DungeonInfoListData* l = diList(d->list)) {
            // Set directly so that the windows vanish at once and do not wait for the holder's
            // next tick to copy its alpha.
            wndSetAlpha(l->frame, 0.0f);
            wndSetAlpha(l->list, 0.0f);
          }
          diEnemyAlpha(d->enemies, 0.0f);
          d->areaMap = wndClose(d->areaMap);
          wndPlaySystemSound(0);
          d->step = kDiMonster;
          d->monsterState = 0;
        }
      }
      diGuide(d, 2);
      break;
    }
    default:
      diEnemyCursor(d->enemies, false);
      d->notice = wndClose(d->notice);
      d->step = kDiList;
      // Back to the running state, not 0: the dungeon list was never closed, so nothing has to be
      // built again.
      d->state = 1;
      break;
  }
}

void diMonsterStep(DungeonInfoMainState* d) {
  switch (d->monsterState) {
    case 0:
      d->monsterState = 1;
      break;
    case 1:
      wndInput(d->monster, wndGetDefaultInput());
      if (!menuMonsterInfoIsOpenQuiet(d->monster)) d->monsterState = 2;
      break;
    default:
      d->monster = MenuMonsterInfoMainWindowClose(d->monster);
      // The monster screen was given the same key guide. Going through mode 0 makes the enemy
      // step's request for mode 2 a change, so the hints are rebuilt.
      diGuide(d, 0);
      wndSetAlpha(d->list, 1.0f);
      if (DungeonInfoListData* l = diList(d->list)) {
        wndSetAlpha(l->frame, 1.0f);
        wndSetAlpha(l->list, 1.0f);
      }
      diEnemyAlpha(d->enemies, 1.0f);
      // The map was closed on the way in. A new one has no area recorded, so diAreaSet loads the
      // picture again and fades it in.
      if (d->areaMap == nullptr) d->areaMap = diAreaCreate();
      diAreaSet(d->areaMap, d->info, d->area);
      if (d->current != nullptr && dbDungeonGetId(d->current) != 0) {
        diEnemySet(d->enemies, d->current);
      } else {
        d->enemies = wndClose(d->enemies);
      }
      d->step = kDiEnemies;
      d->enemyState = 0;
      break;
  }
}

// Keeps the notice up until decide, cancel or the mouse. State 0 lets one message pass before the
// buttons are read, and the window is closed on the message after the press.
void diNoticeStep(DungeonInfoMainState* d) {
  const PadState* pad = padGet(0);
  switch (d->noticeState) {
    case 0:
      d->noticeState = 1;
      break;
    case 1:
      wndInput(d->notice, wndGetDefaultInput());
      if (padGetTrigger(pad, padDecideMask | padCancelMask) != 0 || uiMouseGetState(0, nullptr, nullptr, nullptr)) {
        wndPlaySystemSound(0);
        d->noticeState = 2;
      }
      break;
    default:
      d->notice = wndClose(d->notice);
      d->step = kDiEnemies;
      d->enemyState = 0;
      break;
  }
}

// Only the list step can end the screen: the other three return 0 whatever happens, so leaving
// always goes back through the list.
int32_t diStep(DungeonInfoMainState* d) {
  switch (d->step) {
    case kDiEnemies:
      diEnemyStep(d);
      return 0;
    case kDiMonster:
      diMonsterStep(d);
      return 0;
    case kDiNotice:
      diNoticeStep(d);
      return 0;
    default:
      return diListStep(d);
  }
}

int32_t diMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  DungeonInfoMainState* d = diState(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (diStep(d) != 0) {
        QV_LOG_INFO("dungeon information: closed");
        wndSetFinished(win);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Closes whatever the current step had open, so the screen can be closed from the middle of
      // any step. The state goes last, because the windows are read from it.
      for (WndObject* w : {d->list, d->enemies, d->areaMap, d->monster, d->notice}) wndClose(w);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Fills the array with at most n known dungeons that have an info block, then sorts them and
// returns the count. The limit applies in table order before sorting, so a short array holds the
// first ones found, not the lowest keys.
int32_t dungeonInfoListDungeons(const stDungeon** out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  int32_t count = 0;
  const uint32_t total = dbGetDungeonNum();
  for (uint32_t i = 0; i < total && count < n; ++i) {
    const stDungeon* d = dbGetDungeon(i);
    if (d == nullptr || dbDungeonGetInfo(d) == nullptr || !dbIsDungeonKnown(d)) continue;
    out[count++] = d;
  }
  // Selection of the smallest remaining key keeps equal keys in table order.
  for (int32_t i = 0; i < count; ++i) {
    // Equal area keys are ordered by the lower dungeon id, and only equal ids keep table order.
    // The entries in between shift up by one instead of swapping, which preserves that order:
    // areas 3, 5, 1 become 5, 3, 1 and then 5, 1, 3.
    int32_t best = i;
    for (int32_t j = i + 1; j < count; ++j) {
      const int32_t kj = diSortKey(out[j]);
      const int32_t kb = diSortKey(out[best]);
      if (kj < kb || (kj == kb && dbDungeonGetId(out[j]) < dbDungeonGetId(out[best]))) best = j;
    }
    const stDungeon* t = out[best];
    for (int32_t k = best; k > i; --k) out[k] = out[k - 1];
    out[i] = t;
  }
  return count;
}

// Opens the screen without building any list; the first input message does that in diListStep.
// Returns null if the state or the window cannot be made, freeing the state in the second case.
WndObject* MenuDungeonInfoMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide) {
  auto* d = static_cast<DungeonInfoMainState*>(mlMemory::AllocInterfaceHigh(sizeof(DungeonInfoMainState), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->owner = owner;
  d->frame = frame;
  d->underExp = underExp;
  d->keyGuide = keyGuide;
  d->guideMode = -1;
  WndObject* win = libraryScreenWindow("MenuDungeonInfoMainWindow", diMainProc, d);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->screen = win;
  QV_LOG_INFO("dungeon information: opened");
  return win;
}

// More than a query: the call passes input to the screen, so calling it twice in a frame would run
// the steps twice. It turns false once the list step has finished the screen.
bool MenuDungeonInfoMainWindowIsOpen(WndObject* screen) {
  if (screen == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return diState(screen) != nullptr && !wndIsFinished(screen);
}

WndObject* MenuDungeonInfoMainWindowClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

// Gives -1 when there is no screen state, which keeps that case apart from step 0, the dungeon
// list.
int32_t dungeonInfoGetStep(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->step : -1;
}
// The placeholder counts as a row, so an empty list gives 1; 0 means the list has not been built
// or is already closed.
int32_t dungeonInfoRowCount(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  const DungeonInfoListData* l = d != nullptr ? diList(d->list) : nullptr;
  return l != nullptr ? l->rowCount : 0;
}
int32_t dungeonInfoVisibleRows(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  const DungeonInfoListData* l = d != nullptr ? diList(d->list) : nullptr;
  return l != nullptr ? l->visible : 0;
}
// Rows count from 0 here, unlike the list windows' own numbering from 1. The text lies in the
// list's data and is valid only until the list closes.
const char* dungeonInfoRowText(const WndObject* screen, int32_t row) {
  const DungeonInfoMainState* d = diState(screen);
  const DungeonInfoListData* l = d != nullptr ? diList(d->list) : nullptr;
  return l != nullptr && row >= 0 && row < l->rowCount ? l->rows[row].text : nullptr;
}
int32_t dungeonInfoEnemyCount(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  const DungeonEnemyListData* e = d != nullptr ? diEnemies(d->enemies) : nullptr;
  return e != nullptr ? e->rowCount : 0;
}
// The returned text is overwritten when diEnemySet fills the rows for another dungeon, so it
// should not be kept across a cursor move.
const char* dungeonInfoEnemyText(const WndObject* screen, int32_t row) {
  const DungeonInfoMainState* d = diState(screen);
  const DungeonEnemyListData* e = d != nullptr ? diEnemies(d->enemies) : nullptr;
  return e != nullptr && row >= 0 && row < e->rowCount ? e->rows[row].text : nullptr;
}
const stDungeon* dungeonInfoGetCurrent(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->current : nullptr;
}
WndObject* dungeonInfoGetEnemyWindow(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->enemies : nullptr;
}

// Passes half the texture's width and height, so a 922 by 518 texture gives 461 by 259, the size
// of the map window. The image must not be null; diAreaDrawSlot checks that first.
void dungeonInfoAreaSprite(TextureRecord* image, float alpha, SpriteDrawParam* sprite) {
  const float w = static_cast<float>(image->texture.width) * 0.5f;
  const float h = static_cast<float>(image->texture.height) * 0.5f;
  sprDrawParamInit(sprite, w, h);
  sprDrawParamSetTexture(sprite, image, 0, 0, 0, 0);
  // Its corner on the window's, where the place marker counts from; centred there, three quarters
  // of the map hung off the window, over the title and the dungeon list.
  sprite->pivotX = 0.0f;
  sprite->pivotY = 0.0f;
  sprite->a = alpha;
}

// Null before the first dungeon is selected and also while the monster screen is open, since the
// map is closed for that time.
WndObject* dungeonInfoGetAreaMap(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->areaMap : nullptr;
}
WndObject* dungeonInfoGetNotice(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->notice : nullptr;
}
WndObject* dungeonInfoGetMonsterScreen(const WndObject* screen) {
  const DungeonInfoMainState* d = diState(screen);
  return d != nullptr ? d->monster : nullptr;
}
