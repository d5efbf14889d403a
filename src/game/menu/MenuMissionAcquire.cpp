// The mission board's acquisition window: where a target monster is met, or where a target item is
// sold, found in treasure, dropped by the monsters of a dungeon group or given as a mission's reward.
// Known dungeons are grouped by their group number (0..127) into up to six members by their slot
// (0..5); a group row names the group's first known member and ends with an icon per member that
// yields the target.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuMissionBoard.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// Both bounds matter to safety: maGroups uses group and slot as direct array indexes, and a slot
// number becomes a bit in a uint8_t mask, so kMaMembers can't grow past 8 without widening those
// masks.
constexpr int32_t kMaGroups = 128;
constexpr int32_t kMaMembers = 6;
constexpr int32_t kMaShown = 10;
constexpr float kMaRow = 32.0f;
// Bounds the enemy list of one dungeon and also the list of distinct droppers maItem gathers for a
// whole group.
constexpr int32_t kMaEnemies = 96;  // 15 encounters of 6
constexpr uint32_t kMaUp = 0x10, kMaDown = 0x40, kMaLeft = 0x80, kMaRight = 0x20;
constexpr uint32_t kMaTreasureEntries = 4;  // {item, chance, min, max} entries at 4, 20, 36
constexpr int32_t kMaMissionIds = 1024;
constexpr int32_t kMaFoundEntries = 30;  // {item, chance, min, max} per variant

// With 128 x 6 pointers this is several kilobytes, so missionAcquireCollect takes it from
// uiAllocData and not from the stack. It borrows the dungeon records and owns none of them.
struct MaGroups {
  const stDungeon* members[kMaGroups][kMaMembers];
};

// The known dungeons by group and slot; a later dungeon in a taken place is left out.
void maGroups(MaGroups& g) {
  // The null test below decides whether a place is taken, so every place has to start empty.
  std::memset(static_cast<void*>(&g), 0, sizeof g);
  for (uint32_t i = 0; i < dbGetDungeonNum(); ++i) {
    const stDungeon* d = dbGetDungeon(i);
    if (d == nullptr || !dbIsDungeonKnown(d)) continue;
    const uint16_t group = dbDungeonGetGroupA(d), slot = dbDungeonGetGroupB(d);
    if (group >= kMaGroups || slot >= kMaMembers || g.members[group][slot] != nullptr) continue;
    g.members[group][slot] = d;
  }
}

// Takes the lowest filled slot, and null for an empty group. Both callers ask only after some
// member has set a bit, so they get a dungeon.
const stDungeon* maFirst(const MaGroups& g, int32_t group) {
  for (const stDungeon* d : g.members[group])
    if (d != nullptr) return d;
  return nullptr;
}

// The enemies of a dungeon in the variant its plans chose.
int32_t maEnemies(const stDungeon* d, const stChara** out) { return dbDungeonListEnemies(d, out, kMaEnemies, 3); }

// An id of 0 would match a drop slot that holds 0; missionAcquireCollect turns such ids away
// before the search starts.
bool maDrops(const stChara* monster, int32_t item) {
  for (uint32_t j = 0; j < 3; ++j)
    if (static_cast<int32_t>(dbU32(monster, dbchara::kDropItem + 4 * j)) == item) return true;
  return false;
}

// A treasure box's table holds the item (only a table with the box's very key counts), or the
// dungeon's table of found items does in the variant its plans chose.
bool maInTreasure(const stDungeon* d, int32_t item) {
  for (int32_t box = 0; box < 10; ++box) {
    const int32_t key = dbDungeonGetTreasureObject(d, box);
    const stTreasure* t = key != 0 ? dbSearchTreasure(key) : nullptr;
    if (t == nullptr || dbTreasureGetKey(t) != key) continue;
    for (uint32_t e = 0; e < 3; ++e)
      if (dbI32(t, kMaTreasureEntries + 16 * e) == item) return true;
  }
  // The boxes are tried first, so these entries are read only when no box held the item.
  for (int32_t e = 0; e < kMaFoundEntries; ++e) {
    const uint8_t* entry = dbDungeonGetEntry5216(d, e, 3);
    if (item > 0 && entry != nullptr && dbI32(entry, 0) == item) return true;
  }
  return false;
}

// A bounded writer over the caller's array. Rows past n are dropped silently and count never
// exceeds n, so a full list loses its tail and may end on a heading.
struct MaRows {
  MissionAcquireRow* out;
  int32_t n;
  int32_t count = 0;
  void add(const MissionAcquireRow& r) {
    if (count < n) out[count++] = r;
  }
};

// Bit s of a row's mask stands for slot s: a monster met in slots 0 and 2 gives 1 | 4 = 5. The
// mask is OR-ed, so meeting the monster several times in one dungeon changes nothing.
void maMonster(int32_t id, const MaGroups& g, MaRows& rows) {
  bool header = false;
  const stChara* enemies[kMaEnemies];
  for (int32_t group = 0; group < kMaGroups; ++group) {
    uint8_t members = 0;
    for (int32_t slot = 0; slot < kMaMembers; ++slot) {
      const stDungeon* d = g.members[group][slot];
      if (d == nullptr) continue;
      const int32_t n = maEnemies(d, enemies);
      for (int32_t i = 0; i < n; ++i)
        if (dbCharaGetId(enemies[i]) == id) members |= static_cast<uint8_t>(1u << slot);
    }
    if (members == 0) continue;
    // The heading waits for the first hit, so a search without results writes no rows at all and
    // the window can show its message instead.
    if (!header) rows.add(MissionAcquireRow{2, 0, nullptr, 0, 0});
    header = true;
    rows.add(MissionAcquireRow{4, 0, dbDungeonGetName(maFirst(g, group)), 0, members});
  }
}

// Rows come out in a fixed order: shop, then dungeons by group, then missions. maCompose relies on
// it, since it derives indentation from the row kind alone and a detail row belongs to the nearest
// group row above it.
void maItem(int32_t id, const MaGroups& g, MaRows& rows) {
  if (dbIsShopItem(id)) {
    rows.add(MissionAcquireRow{1, 0, nullptr, 0, 0});
    rows.add(MissionAcquireRow{6, 0, nullptr, static_cast<int32_t>(dbItemGetPrice(dbSearchItemRaw(id))), 0});
  }
  bool header = false;
  const stChara* enemies[kMaEnemies];
  for (int32_t group = 0; group < kMaGroups; ++group) {
    uint8_t treasure = 0, drops = 0;
    // The group's monsters that drop the item, each with the members where they do.
    const stChara* droppers[kMaEnemies];
    // Runs parallel to droppers: the same index k serves both arrays, and nd counts the filled
    // entries of each.
    uint8_t dropperMembers[kMaEnemies];
    int32_t nd = 0;
    for (int32_t slot = 0; slot < kMaMembers; ++slot) {
      const stDungeon* d = g.members[group][slot];
      if (d == nullptr) continue;
      const auto bit = static_cast<uint8_t>(1u << slot);
      if (maInTreasure(d, id)) treasure |= bit;
      const int32_t n = maEnemies(d, enemies);
      for (int32_t i = 0; i < n; ++i) {
        if (!maDrops(enemies[i], id)) continue;
        drops |= bit;
        // Looks the monster up by record pointer, so one that appears in several members gets a
        // single row. Dropping the item in slots 1 and 3 leaves it the mask 2 | 8 = 10.
        int32_t k = 0;
        while (k < nd && droppers[k] != enemies[i]) ++k;
        if (k == nd) {
          // When the list is full, a new monster gets no row of its own, but its dungeon's bit in
          // drops is already set.
          if (nd == kMaEnemies) continue;
          droppers[nd] = enemies[i];
          dropperMembers[nd++] = 0;
        }
        dropperMembers[k] |= bit;
      }
    }
    if ((treasure | drops) == 0) continue;
    if (!header) rows.add(MissionAcquireRow{2, 0, nullptr, 0, 0});
    header = true;
    // The group row carries the union of both sources, and the rows below split it up: treasure 1
    // and drops 4 show as 5 here, then as 1 and 4.
    rows.add(MissionAcquireRow{4, 0, dbDungeonGetName(maFirst(g, group)), 0, static_cast<uint8_t>(treasure | drops)});
    if (treasure != 0) rows.add(MissionAcquireRow{7, 0, nullptr, 0, treasure});
    if (drops != 0) rows.add(MissionAcquireRow{8, 0, nullptr, 0, drops});
    for (int32_t k = 0; k < nd; ++k)
      rows.add(MissionAcquireRow{9, dbCharaGetCategoryIcon(droppers[k]), dbCharaGetName(droppers[k]), 0, dropperMembers[k]});
  }
  // Missions have their own heading, so the flag starts over.
  header = false;
  for (int32_t mission = 1; mission < kMaMissionIds; ++mission) {
    const stMission* m = dbSearchMission(mission);
    if (m == nullptr || dbMissionGetId(m) != mission) continue;
    bool rewards = false;
    // Stops at the first matching reward, so a mission that gives the item twice is listed once.
    for (int32_t k = 0; k < 3 && !rewards; ++k) {
      int32_t count = 0;
      rewards = dbMissionGetReward(m, k, &count) == id;
    }
    if (!rewards) continue;
    if (!header) rows.add(MissionAcquireRow{3, 0, nullptr, 0, 0});
    header = true;
    rows.add(MissionAcquireRow{5, dbGetMissionCategoryText(mission), dbRecordText(m, 0), 0, 0});
  }
}

// The window's user data. The rows keep borrowed name pointers, while text and titleText hold the
// composed markup. top is the index of the first visible row and stays between 0 and count -
// kMaShown, or at 0 when all rows fit.
struct MaWindow {
  MissionAcquireRow rows[kMissionAcquireMaxRows];
  int32_t count;
  int32_t top;
  int32_t kind;
  WndObject* title;
  char text[kWndMarkupSize];
  char titleText[512];
};

MaWindow* maData(const WndObject* w) { return w != nullptr ? static_cast<MaWindow*>(wndGetUserData(w)) : nullptr; }

// Replaces null as well as empty text with a blank, because the result goes straight into %s.
const char* maText(const char* s) { return s != nullptr && s[0] != '\0' ? s : " "; }
const char* maMenu(int32_t n) { return maText(dbGetStrMenu(n)); }

// Text that doesn't fit is cut, and the buffer stays terminated. A full buffer is left as it is.
void maAppend(char* out, size_t size, const char* text) {
  const size_t used = std::strlen(out);
  if (used + 1 < size) std::snprintf(out + used, size - used, "%s", text);
}

// Rebuilds the markup of the visible rows from top, so it has to run again after each change of
// top.
void maCompose(WndObject* win, MaWindow* d) {
  d->text[0] = '\0';
  char line[512];
  if (d->count == 0) {
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "#FontColor[%u]#FontPos[%d,%d]%s", 7u, 4, 12,
                maMenu(d->kind == kMissionAcquireMonster ? 119 : 120));
    maAppend(d->text, sizeof d->text, line);
  }
  const bool scroll = d->count > kMaShown;
  for (int32_t i = 0; i < kMaShown && d->top + i < d->count; ++i) {
    const MissionAcquireRow& r = d->rows[d->top + i];
    // Row 0 lands at 12, the same height as the message for an empty list, and row 1 at 44. The
    // step of 32 must match kMaRow, which spaces the bars in maProc.
    const int32_t y = 16 + 32 * i - 4;
    // Three depths: headings at 4, shop price, group and mission rows at 22, and details of a
    // group at 40. maProc splits the kinds at the same limits for its bars.
    const int32_t x = r.kind <= 3 ? 4 : (r.kind <= 6 ? 22 : 40);
    const unsigned colour = r.kind <= 3 ? 14u : (r.kind == 4 ? 15u : 7u);
    char price[96];
    const char* text = r.text;
    // Kinds 1 to 3 read strings 112 to 114; the next line maps kinds 7 and 8 to 116 and 117.
    if (r.kind <= 3) text = dbGetStrMenu(111 + r.kind);
    if (r.kind >= 7 && r.kind <= 8) text = dbGetStrMenu(109 + r.kind);
    if (r.kind == 10) text = dbGetStrMenu(118);
    // price is declared outside this block because text still points at it when the line is
    // formatted below.
    if (r.kind == 6) {
      wndSnprintf(price, static_cast<int32_t>(sizeof price), "%d %s", r.value, maMenu(115));
      text = price;
    }
    if (r.icon > 0) {
      wndSnprintf(line, static_cast<int32_t>(sizeof line), "%s#FontColor[%u]#FontPos[%d,%d]#Icon[%u]%s", i == 0 ? "" : "\n",
                  colour, x, y, static_cast<unsigned>(r.icon), maText(text));
    } else {
      wndSnprintf(line, static_cast<int32_t>(sizeof line), "%s#FontColor[%u]#FontPos[%d,%d]%s", i == 0 ? "" : "\n", colour, x,
                  y, maText(text));
    }
    maAppend(d->text, sizeof d->text, line);
    // The icons must be counted first, as the row is aligned to the right. With mask 5 and no
    // scrolling, shown is 2 and the icons go to 400 - 64 = 336 and 400 - 32 = 368.
    int32_t shown = 0;
    for (int32_t s = 0; s < kMaMembers; ++s) shown += (r.members >> s) & 1;
    // A list that scrolls gives up 10 units on the right, just as the bars in maProc shrink by 26
    // instead of 16.
    const int32_t right = scroll ? 390 : 400;
    for (int32_t s = 0, k = 0; s < kMaMembers; ++s) {
      if (((r.members >> s) & 1) == 0) continue;
      // Slots 1 to 4 take icons 329 to 332; slots 0 and 5 share 328.
      const unsigned icon = s >= 1 && s <= 4 ? 328u + static_cast<unsigned>(s) : 328u;
      wndSnprintf(line, static_cast<int32_t>(sizeof line), "#FontPos[%d,%d]#Icon[%u]", right - 32 * (shown - k), y, icon);
      maAppend(d->text, sizeof d->text, line);
      ++k;
    }
  }
  wndSetText(win, d->text, 0.0f, 0.0f, nullptr);
}

int32_t maProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MaWindow* d = maData(win);
  // Covers messages that arrive while the window has no data attached.
  if (d == nullptr) return 0;
  if (msg == kWndMsgDrawAfterBack) {
    WndRect r{};
    if (!wndGetRect(win, &r)) return 0;
    const float a = wndGetAlpha(win);
    // Walks the same rows as maCompose so that each bar lies behind its text. The deeper the row,
    // the fainter its bar, scaled by the window's own alpha so that they fade together.
    for (int32_t i = 0; i < kMaShown && d->top + i < d->count; ++i) {
      const int32_t kind = d->rows[d->top + i].kind;
      const float k = kind <= 3 ? 1.0f : (kind <= 6 ? 0.6f : 0.2f);
      uiDrawBar3(506, 507, 508, r.x0 + 8.0f, r.y0 + 16.0f + kMaRow * static_cast<float>(i), 0.0f, a * k,
                 r.x1 - r.x0 - (d->count > kMaShown ? 26.0f : 16.0f));
    }
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // The title is a separate window and has to be closed along with this one. It is read from d
    // before uiCommonRelease, and d isn't touched afterwards.
    if (d->title != nullptr) d->title = wndClose(d->title);
    uiCommonRelease(win);
  }
  return 0;
}

}  // namespace

// Returns the number of rows written, at most n. Zero can mean bad arguments, a failed allocation,
// an unknown kind or simply no source found; the caller can't tell them apart.
int32_t missionAcquireCollect(int32_t kind, int32_t id, MissionAcquireRow* out, int32_t n) {
  if (out == nullptr || n <= 0 || id <= 0) return 0;
  auto* g = static_cast<MaGroups*>(uiAllocData(sizeof(MaGroups), "Resource"));
  if (g == nullptr) return 0;
  maGroups(*g);
  MaRows rows{out, n};
  if (kind == kMissionAcquireMonster) maMonster(id, *g, rows);
  if (kind == kMissionAcquireItem) maItem(id, *g, rows);
  // The table can go now: the rows point at names taken from the records, not into the table.
  uiFreeData(g);
  return rows.count;
}

// The rows are collected before the window is created because its height depends on their number.
// Returns null when the data or the main window can't be made.
WndObject* missionAcquireOpen(int32_t kind, int32_t id) {
  auto* d = static_cast<MaWindow*>(uiAllocData(sizeof(MaWindow), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->kind = kind;
  d->count = missionAcquireCollect(kind, id, d->rows, kMissionAcquireMaxRows);
  // An empty list still gets the height of one row, which holds the message from maCompose.
  const float shown = static_cast<float>(std::clamp(d->count, 1, kMaShown));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 6;
  desc.style = 10;
  desc.x = 267.0f;
  desc.w = 426.0f;
  desc.h = shown * kMaRow + 40.0f;
  // Keeps the window centred on 286. Three rows give a height of 136 and a y of 218; ten give 360
  // and 106.
  desc.y = 286.0f - desc.h * 0.5f;
  desc.proc = maProc;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    // The window takes over d only at wndSetUserData, so on this path it must be freed by hand.
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetPlainText(win);
  wndSetFont(win, 0, 18, 22);
  wndSetTextColour(win, 7);
  wndSetEdging(win, true);
  // The title names the target: strMenu 121, icon, name, 122 for an item; 123, icon, name, 124 for a monster.
  const bool monster = kind == kMissionAcquireMonster;
  const stChara* m = monster ? dbSearchCharaMonster(id) : nullptr;
  const stItem* item = monster ? nullptr : dbSearchItemRaw(id);
  const unsigned icon = static_cast<unsigned>(monster ? dbCharaGetCategoryIcon(m) : dbGetItemCategoryIcon(dbItemGetCategory(item)));
  wndSnprintf(d->titleText, static_cast<int32_t>(sizeof d->titleText), "#FontPos[%d,%d]%s#Icon[%u]%s%s", 16, 1,
              maMenu(monster ? 123 : 121), icon, maText(monster ? dbCharaGetName(m) : dbItemGetName(item)),
              maMenu(monster ? 124 : 122));
  WndCreateDesc head;
  wndDescInit(&head);
  head.name = "---";
  head.frameType = 4;
  head.x = desc.x;
  // Puts the title directly on top of the list: with the list at 218 it starts at 186.
  head.y = desc.y - kMaRow;
  head.w = desc.w;
  head.h = kMaRow;
  d->title = wndCreate(&head);
  // A title that can't be made is tolerated, and the list opens without it.
  if (d->title != nullptr) {
    wndSetPlainText(d->title);
    wndSetFont(d->title, 0, 18, 22);
    wndSetTextColour(d->title, 13);
    wndSetText(d->title, d->titleText, 0.0f, 0.0f, nullptr);
  }
  maCompose(win, d);
  QV_LOG_INFO("mission board: acquisition of %s %d (%d rows)", monster ? "monster" : "item", id, d->count);
  return win;
}

// A window without data is left alone. The result is null either way, so the caller can assign it
// to its own pointer; the title is closed by maProc.
WndObject* missionAcquireClose(WndObject* win) {
  if (maData(win) != nullptr) wndClose(win);
  return nullptr;
}

// Answers true only when the list moved. Lists of up to ten rows never scroll.
bool missionAcquireInput(WndObject* win) {
  MaWindow* d = maData(win);
  if (d == nullptr || d->count <= kMaShown) return false;
  const PadState* pad = padGet(0);
  // The largest top that still fills the window: 14 rows give 4.
  const int32_t last = d->count - kMaShown;
  int32_t top = d->top;
  // A fresh press wraps around at either end, while a held button stops there. The triggers are
  // tested first, so a press that also counts as a repeat moves one row and can still wrap.
  if (padGetTrigger(pad, kMaUp) != 0) {
    top = top > 0 ? top - 1 : last;
  } else if (padGetTrigger(pad, kMaDown) != 0) {
    top = top < last ? top + 1 : 0;
  } else if (padGetRepeat(pad, kMaUp) != 0) {
    top = std::max(0, top - 1);
  } else if (padGetRepeat(pad, kMaDown) != 0) {
    top = std::min(last, top + 1);
  } else if (padGetRepeat(pad, kMaLeft) != 0) {
    top = std::max(0, top - kMaShown);
  } else if (padGetRepeat(pad, kMaRight) != 0) {
    // Pages are clamped too: with 14 rows and top at 2, right gives min(4, 12) = 4.
    top = std::min(last, top + kMaShown);
  }
  if (top == d->top) return false;
  d->top = top;
  wndPlaySystemSound(3);
  maCompose(win, d);
  return true;
}

int32_t missionAcquireTop(const WndObject* win) {
  const MaWindow* d = maData(win);
  return d != nullptr ? d->top : 0;
}

// Counts the collected rows, not just the visible ones; kMissionAcquireMaxRows is the limit.
int32_t missionAcquireRowCount(const WndObject* win) {
  const MaWindow* d = maData(win);
  return d != nullptr ? d->count : 0;
}

// Points into the window's own data, so it's valid only as long as that data, and its content
// changes with each scroll.
const char* missionAcquireText(const WndObject* win) {
  const MaWindow* d = maData(win);
  return d != nullptr ? d->text : nullptr;
}
