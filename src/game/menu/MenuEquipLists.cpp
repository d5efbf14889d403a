/*
 * Runs the equipment screen's category tabs and its three lists: classes, skill slots and the
 * candidates for a slot. The lists share one block type, one builder and one window procedure, and
 * a kind tag picks their rows, layout and markup. Creating or retargeting a list collects its rows
 * from the character database in melFill; window messages then compose the text, draw bars and
 * icons, and free the block on close. The getters answer from the row under the cursor, so a
 * caller runs the input function first and reads the choice after. menuEquipSetSkillSlot writes a
 * choice back to the character, and a list shows it once it is filled again.
 */
#include "game/menu/MenuEquipLists.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuSelectCursor.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMelTabMax = 4;
constexpr uint32_t kMelPadLeft = 0x80;
constexpr uint32_t kMelPadRight = 0x20;
// Mouse targets for the first three tabs. The centres are 70 apart and tested with radius 20, so
// they cannot overlap; a fourth tab would be reachable by pad alone.
constexpr float kMelTabCircleX[3] = {107.0f, 177.0f, 247.0f};
constexpr float kMelTabY = 90.0f;
constexpr float kMelRow = 32.0f;
// This and the four constants below are field positions in a class header record, passed to
// dbRecordText or dbU32.
constexpr uint32_t kMelClassName = 4;         // class header texts
constexpr uint32_t kMelClassAbility = 16;
constexpr uint32_t kMelClassSecondSkill = 20;
constexpr uint32_t kMelClassText = 24;
constexpr uint32_t kMelClassSkill = 12;
// Five rows 32 apart, then three rows 58 apart. The wider gaps hold the headings that
// melHeaderProc writes at 186, 244 and 302, each 10 above its row.
constexpr float kMelSlotY[kMenuEquipSlotRows] = {10, 42, 74, 106, 138, 196, 254, 312};
constexpr int32_t kMelListSkills = 64;

enum MelKind : int32_t { kMelClass = 0, kMelSlots = 1, kMelCandidates = 2 };

// Kept as the tab window's user data and freed by menuEquipTabProc. The keys stay in the order
// they were added, and current is an index into them, not a key.
struct MelTabs {
  int32_t keys[kMelTabMax];
  int32_t count;
  int32_t current;
  int32_t state;  // 0 idle, 1 opening, 2 closing
  float alpha;
  uint8_t cursorDirty;
  MenuSelectCursor cursor;
};

// One block per list window, which owns it; the header window holds the same pointer without
// owning it. The unit is borrowed and must stay valid until the list closes or is given another
// one.
struct MelList {
  int32_t kind;
  const stChara* unit;
  int32_t classId;      // the unit's class (class list)
  // This pair must be set before melFill builds a candidate list, since it decides whether the
  // empty row is offered.
  uint32_t skillId;     // the slot's current pair (candidates)
  uint32_t abilityKey;
  // Sized for the larger of the two layouts, because melFill writes either the fixed slot table or
  // the evenly spaced one here.
  float rowY[kMenuEquipSlotRows > kMenuEquipListVisible ? kMenuEquipSlotRows : kMenuEquipListVisible];
  int32_t rowYCount;
  // The window's lines are given pointers into rows and lines, so both must stay in place until
  // wndClearLines.
  MenuEquipRow rows[kMenuEquipCandidateRows];
  WndTextLine lines[kMenuEquipCandidateRows];
  int32_t count;
  int32_t visible;
  WndObject* list;
  WndObject* header;
};

MelTabs* melTabs(const WndObject* win) { return win != nullptr ? static_cast<MelTabs*>(wndGetUserData(win)) : nullptr; }
// A window of another kind is answered like a null one. The public functions rely on this to
// return their defaults when they get the wrong list.
MelList* melList(const WndObject* win, int32_t kind) {
  auto* d = win != nullptr ? static_cast<MelList*>(wndGetUserData(win)) : nullptr;
  return d != nullptr && d->kind == kind ? d : nullptr;
}

// Time step in units of a 60 fps frame: 1 at 60 fps, 2 at 30 fps, and 1 when the reported rate is
// 1 or less.
float melStep() {
  const float fps = frameRateGet();
  return fps > 1.0f ? 60.0f / fps : 1.0f;
}

const stAbility* melAbility(uint32_t key) {
  // Zero means no ability, and a key above the signed range would turn negative in the cast below.
  if (key == 0 || key > 0x7fffffffu) return nullptr;
  const stAbility* a = dbSearchAbility(static_cast<int32_t>(key));
  // The search answers its first record on a miss.
  return a != nullptr && dbItemGetId(a) == static_cast<int32_t>(key) ? a : nullptr;
}
const stSkill* melSkill(uint32_t id) {
  return id != 0 && id <= 0x7fffffffu ? dbSearchSkill(static_cast<int32_t>(id)) : nullptr;
}

// Replaces a null or empty text with a single space, so callers can pass the result on without a
// check.
const char* melText(const char* s) { return s != nullptr && s[0] != '\0' ? s : " "; }

// The skill goes first, so a slot holding both a skill and an ability is listed under the skill's
// name.
const char* melRowName(const MenuEquipRow& r, int32_t emptyText) {
  if (r.skill != nullptr) return melText(dbSkillGetName(r.skill));
  if (r.ability != nullptr) return melText(dbItemGetName(r.ability));
  return melText(dbGetStrMenu(emptyText));
}

// Here the ability goes first, the reverse of melRowName: a row with both shows the skill's name
// in the list and the ability's text in the bar. A null row or one with neither gives a blank.
void melSetExp(WndObject* bar, const MenuEquipRow* r) {
  if (bar == nullptr) return;
  const char* text = nullptr;
  if (r != nullptr && r->ability != nullptr) {
    text = dbItemGetText(r->ability);
  } else if (r != nullptr && r->skill != nullptr) {
    text = dbSkillGetText(r->skill);
  }
  uiUnderExpSetSubject(bar, melText(text), nullptr);
}

// The cursor row of a list; with `firstWithout`, row 0 when there is no cursor.
const MenuEquipRow* melCursorRow(const MelList* d) {
  if (d == nullptr || d->count <= 0) return nullptr;
  // The selection counts from 1, so selection 3 reads row index 2. The clamp sends a selection of
  // 0 to the first row.
  const int32_t i = std::clamp(wndListGetSelection(d->list) - 1, 0, d->count - 1);
  return &d->rows[i];
}

// Tabs ---------------------------------------------------------------------------------------------------------

void melDrawTabs(MelTabs* d) {
  const float a = std::clamp(d->alpha, 0.0f, 1.0f);
  uiDrawSpritePart(476, 31.0f, 63.0f, 0.0f, 1.0f, 1.0f, a, 0);
  uiDrawSpritePart(476, 321.0f, 63.0f, 0.0f, -1.0f, 1.0f, a, 0);
  for (int32_t i = 0; i < d->count; ++i) {
    // There are three sprites per state, so keys are limited to 0 to 2. Key 1 draws 478 when
    // current and 481 otherwise.
    const int32_t key = std::clamp(d->keys[i], 0, 2);
    const int32_t sprite = (i == d->current ? 477 : 480) + key;
    uiDrawSprite(sprite, 76.0f + 69.0f * static_cast<float>(i), 58.0f, 0.0f, a, 0);
  }
  if (d->count > 0) {
    menuSelectCursorDraw(&d->cursor, 63.0f + 69.0f * static_cast<float>(d->current), 75.0f, 0.0f, a);
    d->cursorDirty = 0;
  }
}

// Lists ------------------------------------------------------------------------------------------------------------

void melHeaderLine(char* markup, int32_t x, int32_t y, int32_t text) {
  char pos[40];
  wndSprintf(pos, "#FontPos[%d,%d]", x, y);
  uiAppendRaw(markup, kWndMarkupSize, pos);
  uiAppendText(markup, kWndMarkupSize, melText(dbGetStrMenu(text)));
}

// Finds its list's block through user data, because the kind decides which headings to write. When
// the window goes away it drops the pointer without freeing, as the block belongs to the list.
int32_t melHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  const auto* d = static_cast<const MelList*>(wndGetUserData(win));
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    auto* markup = reinterpret_cast<char*>(b);
    switch (d->kind) {
      case kMelClass:
        melHeaderLine(markup, 282, 1, 56);
        melHeaderLine(markup, 16, 1, 59);
        break;
      case kMelSlots:
        melHeaderLine(markup, 282, 1, 55);
        melHeaderLine(markup, 16, 1, 61);
        melHeaderLine(markup, 16, 186, 62);
        melHeaderLine(markup, 16, 244, 63);
        melHeaderLine(markup, 16, 302, 64);
        break;
      default:
        melHeaderLine(markup, 282, 1, 55);
        melHeaderLine(markup, 16, 1, 61);
        break;
    }
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    wndSetUserData(win, nullptr);
  }
  return 0;
}

// The row table slot of a composed row: the visible position of the row.
int32_t melSlot(const MelList* d, int32_t row) {
  // The slot list shows its whole table at once, so the row number gives the table position
  // directly.
  if (d->kind == kMelSlots) return std::clamp(row - 1, 0, kMenuEquipSlotRows - 1);
  // Index of the first visible row: the selected row less the cursor's position in the view. With
  // selection 9 and index 3 it is 5, so row 7 takes table slot 7 - 1 - 5 = 1.
  const int32_t top = wndListGetSelection(d->list) - 1 - wndListGetIndex(d->list);
  return std::clamp(row - 1 - top, 0, d->rowYCount - 1);
}

void melComposeRow(const MelList* d, int32_t row, char* markup) {
  char line[160];
  if (d->count <= 0) {
    // An empty list still has the one line that melFill adds, and for candidates it carries a
    // notice. With rowY[0] at 16 the notice sits at y 12.
    if (d->kind == kMelCandidates && row == 1) {
      wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 24, static_cast<int32_t>(d->rowY[0] - 4.0f), 7u);
      uiAppendRaw(markup, kWndMarkupSize, line);
      uiAppendText(markup, kWndMarkupSize, melText(dbGetStrMenu(67)));
    }
    return;
  }
  // Rows are numbered from 1 here, while the array starts at 0.
  if (row <= 0 || row > d->count) return;
  const MenuEquipRow& r = d->rows[row - 1];
  const int32_t y = static_cast<int32_t>(d->rowY[melSlot(d, row)]);
  switch (d->kind) {
    case kMelClass: {
      const stClassHeader* header = dbSearchClassHeader(r.classId);
      const char* name = header != nullptr ? dbRecordText(header, kMelClassName) : dbGetStrMenu(66);
      // Colour 14 marks the unit's present class, which need not be the row under the cursor.
      wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 0, y - 4, r.classId == d->classId ? 14u : 7u);
      uiAppendRaw(markup, kWndMarkupSize, line);
      uiAppendText(markup, kWndMarkupSize, melText(name));
      // A negative level is raised to 0 first; the unsigned cast would otherwise print it as a
      // huge number.
      wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]%3u", 260, y - 4, 7u,
                 static_cast<unsigned>(std::max(0, dbGetClassLevel(r.classId))));
      uiAppendRaw(markup, kWndMarkupSize, line);
      break;
    }
    case kMelSlots: {
      wndSprintf(line, "#FontPos[%d,%d]#FontColor[%d]", 24, y - 5, r.locked != 0 ? 12 : 7);
      uiAppendRaw(markup, kWndMarkupSize, line);
      // Locked and empty slots both show text 66, so the colour alone tells them apart: 12 for
      // locked, 7 for empty.
      uiAppendText(markup, kWndMarkupSize, r.locked != 0 ? melText(dbGetStrMenu(66)) : melRowName(r, 66));
      if (r.skill != nullptr) {
        wndSprintf(line, "#FontPos[%d,%d]%3u", 260, y - 5, static_cast<unsigned>(dbSkillGetCost(r.skill)));
      } else {
        // A row without a skill has no cost, so a blank is written in that column.
        wndSprintf(line, "#FontPos[%d,%d] ", 260, y - 5);
      }
      uiAppendRaw(markup, kWndMarkupSize, line);
      break;
    }
    default: {
      // Both halves of the slot's pair must match, and an empty row never does. A candidate
      // carries a skill or an ability, not both, so it matches when the other half of the pair is
      // 0.
      const bool current = (r.skill != nullptr || r.ability != nullptr) &&
                            (r.skill != nullptr ? static_cast<uint32_t>(dbSkillGetId(r.skill)) == d->skillId
                                                : d->skillId == 0) &&
                            (r.ability != nullptr ? static_cast<uint32_t>(dbItemGetId(r.ability)) == d->abilityKey
                                                  : d->abilityKey == 0);
      // The current entry is also flagged as used, because the used test covers the slot being
      // edited. Testing current first gives it colour 14 rather than 12.
      wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 24, y - 4, current ? 14u : (r.used != 0 ? 12u : 7u));
      uiAppendRaw(markup, kWndMarkupSize, line);
      // Text 68 names the empty row, the choice that clears the slot.
      uiAppendText(markup, kWndMarkupSize, melRowName(r, 68));
      if (r.skill != nullptr) {
        wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]%3u", 260, y - 4, 7u,
                   static_cast<unsigned>(dbSkillGetCost(r.skill)));
      } else {
        wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u] ", 260, y - 4, 7u);
      }
      uiAppendRaw(markup, kWndMarkupSize, line);
      break;
    }
  }
}

// Draws the parts that are not text: separators, the cursor bar and the icons. Names and costs
// come from melComposeRow, and both read rowY so that they line up.
void melDraw(WndObject* win, const MelList* d) {
  WndRect r{};
  if (!wndGetRect(win, &r)) return;
  const float alpha = wndGetAlpha(win);
  const float w = r.x1 - r.x0;
  if (d->kind == kMelSlots) {
    for (float y : {186.0f, 244.0f, 302.0f}) uiDrawBar3B(r.x0, r.y0 + y, 0.0f, alpha, w);
  }
  if (d->count <= 0) return;
  // This is the cursor's place in the view, not its row in the list, which is what rowY is indexed
  // by.
  const int32_t cursor = std::clamp(wndListGetIndex(win), 0, d->rowYCount - 1);
  if (wndListIsActive(win)) {
    const float off = d->kind == kMelSlots ? 15.0f : 16.0f;
    // The bar is 10 narrower when there are more rows than fit, which leaves room for the scroll
    // bar.
    uiDrawBar3Std(r.x0, r.y0 + off + d->rowY[cursor], 0.0f, alpha, d->count > d->visible ? w - 10.0f : w);
  }
  // Class rows carry neither skill nor ability, so there is no icon to draw.
  if (d->kind == kMelClass) return;
  // The same first visible row as in melSlot; the two must agree or icons would drift from their
  // names while scrolling.
  const int32_t top = d->kind == kMelSlots ? 0 : wndListGetSelection(win) - 1 - wndListGetIndex(win);
  for (int32_t i = 0; i < d->rowYCount; ++i) {
    const int32_t row = top + i;
    if (row < 0 || row >= d->count) continue;
    const MenuEquipRow& e = d->rows[row];
    const int32_t icon = e.skill != nullptr ? dbSkillGetIcon(e.skill) : (e.ability != nullptr ? dbAbilityGetIcon(e.ability) : 0);
    if (icon > 0) uiDrawIcon(icon, r.x0 + 8.0f, r.y0 + d->rowY[i] + 15.0f, 0.0f, alpha, 1.0f);
  }
}

// (Re)builds the rows of a list for its unit and places the cursor on `start`.
void melFill(MelList* d, const uint8_t* skillSet, int32_t startRow) {
  d->count = 0;
  switch (d->kind) {
    case kMelClass: {
      int32_t ids[kMenuEquipClassRows];
      d->count = menuEquipCollectClasses(d->unit, ids, kMenuEquipClassRows);
      for (int32_t i = 0; i < d->count; ++i) d->rows[i] = MenuEquipRow{nullptr, nullptr, ids[i], 0, 0};
      break;
    }
    case kMelSlots: {
      MenuEquipRow rows[kMenuEquipSlotRows];
      // The collector takes an array of exactly kMenuEquipSlotRows by reference, so the rows go
      // through a local copy.
      menuEquipCollectSlots(d->unit, skillSet, rows);
      std::copy(std::begin(rows), std::end(rows), d->rows);
      d->count = kMenuEquipSlotRows;
      break;
    }
    default:
      // Reads skillId and abilityKey from the block, so they have to be current before a refill.
      d->count = menuEquipCollectCandidates(d->unit, d->skillId, d->abilityKey, d->rows, kMenuEquipCandidateRows);
      break;
  }
  if (d->kind == kMelSlots) {
    d->visible = kMenuEquipSlotRows;
    d->rowYCount = kMenuEquipSlotRows;
    std::copy(std::begin(kMelSlotY), std::end(kMelSlotY), d->rowY);
  } else {
    // An empty list still counts one visible row, which keeps room for the line added below and a
    // rowYCount of at least 1 for the clamps in melSlot and melDraw.
    d->visible = std::clamp(d->count, 1, kMenuEquipListVisible);
    d->rowYCount = d->visible;
    for (int32_t i = 0; i < d->rowYCount; ++i) d->rowY[i] = 16.0f + kMelRow * static_cast<float>(i);
  }
  WndObject* list = d->list;
  // The old lines use the same storage in the block as the new ones, so they are detached before
  // being added again.
  wndClearLines(list);
  wndListSetVisibleRows(list, d->visible);
  wndListSetRowTable(list, d->rowY, d->rowYCount);
  if (d->kind != kMelSlots) {
    WndRect r{};
    // The height follows the visible rows: three rows give 3 * 32 + 40 = 136. The slot list keeps
    // the height it was created with.
    if (wndGetRect(list, &r)) wndSetSize(list, r.x1 - r.x0, static_cast<float>(d->visible) * kMelRow + 40.0f);
  }
  wndSetText(list, "", 0.0f, 0.0f, nullptr);
  const int32_t lines = std::max(d->count, 1);
  // Lines are added with empty text, since melComposeRow supplies the content when the window asks
  // for it. An empty list gets one line too.
  for (int32_t i = 0; i < lines; ++i) wndAddLine(list, &d->lines[i], 0.0f, 0.0f, "", 7, &d->rows[i]);
  // The start row counts from 0, and one past the end is moved to the last line.
  wndListSetIndex(list, std::clamp(startRow, 0, lines - 1));
  wndInvalidate(list);
}

// Builds a list and its header, then fills it once. The class id and the candidate pair are still
// 0 at that point, so those two callers store them and call for a second fill. Returns null if the
// block or either window cannot be made.
WndObject* melCreate(int32_t kind, const stChara* unit, const uint8_t* skillSet, int32_t startRow, MelList** out) {
  auto* d = static_cast<MelList*>(mlMemory::AllocInterface(sizeof(MelList), "Resource"));
  if (d == nullptr) return nullptr;
  // Clears the header pointer and count too, so the list's procedure can tell that no header
  // exists yet.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->kind = kind;
  d->unit = unit;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  // The eight slot rows fit without scrolling, so this kind gets no scroll bar.
  desc.style = kind == kMelSlots ? kWndStyleList | kWndStyleCursorSprite
                                 : kWndStyleList | kWndStyleScrollBar | kWndStyleCursorSprite;
  desc.frameType = 6;
  desc.x = 330.0f;
  desc.y = 83.0f;
  desc.w = 325.0f;
  desc.h = kind == kMelSlots ? 360.0f : kMenuEquipListVisible * kMelRow + 40.0f;
  desc.proc = menuEquipListProc;
  desc.transProc = wndDefTransition;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->list = list;
  // Attached before the header is made, so that closing the list on a header failure also frees
  // the block through menuEquipListProc.
  wndSetUserData(list, d);
  desc.style = 0;
  desc.frameType = 4;
  desc.h = 40.0f;
  desc.proc = melHeaderProc;
  d->header = wndCreate(&desc);
  if (d->header == nullptr) {
    // The list takes its block with it.
    QV_LOG_WARN("equipment: a list header cannot be made");
    wndClose(list);
    return nullptr;
  }
  wndSetUserData(d->header, d);
  wndSetTextColour(d->header, 13);
  wndSetFont(d->header, 0, 18, 22);
  wndSetNoCursorPos(d->header);
  wndHideCursor(d->header);
  wndSetText(d->header, "", 0.0f, 0.0f, nullptr);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, 7);
  wndSetFont(list, 0, 18, 22);
  if (kind == kMelCandidates) wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  wndSetMouseHeight(list, kMelRow);
  wndSetMouseOffsetY(list, kind == kMelSlots ? 1.0f : 8.0f);
  // Handed out before the fill, although callers use it after melCreate returns. On failure it is
  // left as it was.
  if (out != nullptr) *out = d;
  melFill(d, skillSet, startRow);
  return list;
}

// True when the input moved the selection to another row, so a caller can refresh what depends on
// it. Other input gives false, as does a list of another kind.
bool melInput(WndObject* list, int32_t kind) {
  if (melList(list, kind) == nullptr) return false;
  const int32_t before = wndListGetSelection(list);
  wndInput(list, nullptr);
  return wndListGetSelection(list) != before;
}

// A list of another kind is left open, but the result is null either way, so the caller's handle
// is lost in both cases.
WndObject* melClose(WndObject* list, int32_t kind) {
  if (melList(list, kind) != nullptr) wndClose(list);
  return nullptr;
}

// Each pair takes 8 bytes, the skill id at part 0 and the ability key at part 4. The ability of
// slot 2 is therefore read at kPairs + 20.
uint32_t melPair(const uint8_t* set, int32_t i, uint32_t part) {
  return dbImageGetU32(set, dbskillset::kPairs + 8u * static_cast<uint32_t>(i) + part);
}

}  // namespace

// Tabs -------------------------------------------------------------------------------------------------------------

WndObject* menuEquipTabCreate() {
  // The zeroed block has alpha 0 and an idle state, so the tabs stay invisible until
  // menuEquipTabSelect starts the fade. The expected order is create, add the keys, then select.
  auto* d = static_cast<MelTabs*>(mlMemory::AllocInterface(sizeof(MelTabs), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->cursorDirty = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "VirtualWindow MenuCategory";
  desc.frameType = 0;
  desc.proc = menuEquipTabProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  wndSetPlainText(win);
  menuSelectCursorInit(&d->cursor);
  return win;
}

void menuEquipTabClear(WndObject* tabs) {
  if (MelTabs* d = melTabs(tabs)) d->count = d->current = 0;
}

// Keys beyond the fourth are dropped without notice.
void menuEquipTabAdd(WndObject* tabs, int32_t key) {
  MelTabs* d = melTabs(tabs);
  if (d != nullptr && d->count < kMelTabMax) d->keys[d->count++] = key;
}

// An unknown key selects the first tab, and with duplicate keys the last one wins. Setting state 1
// also cancels a running close; alpha is not reset, so tabs already opaque do not blink.
void menuEquipTabSelect(WndObject* tabs, int32_t key) {
  MelTabs* d = melTabs(tabs);
  if (d == nullptr) return;
  d->current = 0;
  for (int32_t i = 0; i < d->count; ++i) {
    if (d->keys[i] == key) d->current = i;
  }
  d->state = 1;
  d->cursorDirty = 1;
}

// Marks the tabs as closing; the window itself goes away in the tick, after the fade.
WndObject* menuEquipTabClose(WndObject* tabs) {
  if (MelTabs* d = melTabs(tabs)) d->state = 2;
  return nullptr;
}

// Compares squared distances, so no root is needed. A point exactly on the edge is outside, and -1
// means no tab was hit.
int32_t menuEquipTabHit(float x, float y, float radius) {
  for (int32_t i = 0; i < 3; ++i) {
    const float dx = x - kMelTabCircleX[i], dy = y - kMelTabY;
    if (dx * dx + dy * dy < radius * radius) return i;
  }
  return -1;
}

// A fresh press wraps around and a held direction stops at the ends: with three tabs, pressing
// left on tab 0 goes to tab 2, while holding left stays on 0. The mouse is read when the pad gives
// no direction. Returns true when the tab changed.
bool menuEquipTabInput(WndObject* tabs) {
  MelTabs* d = melTabs(tabs);
  if (d == nullptr || d->count <= 0) return false;
  d->cursorDirty = 1;
  const PadState* pad = padGet(0);
  int32_t next = d->current;
  if (padGetTrigger(pad, kMelPadLeft) != 0) {
    next = (d->current + d->count - 1) % d->count;
  } else if (padGetTrigger(pad, kMelPadRight) != 0) {
    next = (d->current + 1) % d->count;
  } else if (padGetRepeat(pad, kMelPadLeft) != 0) {
    next = std::max(0, d->current - 1);
  } else if (padGetRepeat(pad, kMelPadRight) != 0) {
    next = std::min(d->count - 1, d->current + 1);
  } else {
    float x = 0.0f, y = 0.0f;
    bool moved = false;
    if (uiMouseGetState(0, &x, &y, &moved)) {
      const int32_t hit = menuEquipTabHit(x, y, 20.0f);
      // The hit test covers three fixed circles, so one without a tab behind it is ignored.
      if (hit >= 0 && hit < d->count) next = hit;
    }
  }
  if (next == d->current) return false;
  d->current = next;
  wndPlaySystemSound(3);
  return true;
}

// Gives the key, not the index. An empty bar answers 0, which cannot be told apart from a tab with
// key 0.
int32_t menuEquipTabGetCurrent(const WndObject* tabs) {
  const MelTabs* d = melTabs(tabs);
  return d != nullptr && d->count > 0 ? d->keys[d->current] : 0;
}

void menuEquipTabUpdateExp(const WndObject* tabs, WndObject* bar) {
  const MelTabs* d = melTabs(tabs);
  if (d == nullptr || bar == nullptr) return;
  const int32_t key = menuEquipTabGetCurrent(tabs);
  // Keys 0 to 2 use help texts 30 to 32; any other key, or a missing text, falls back to entry 0.
  const char* text = key >= 0 && key <= 2 ? dbGetStrSystemHelp(30 + key) : nullptr;
  if (text == nullptr) text = dbGetStrSystemHelp(0);
  uiUnderExpSetSubject(bar, melText(text), nullptr);
}

int32_t menuEquipTabProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MelTabs* d = melTabs(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack:
      melDrawTabs(d);
      break;
    case kWndMsgTick: {
      const float step = melStep();
      if (d->state == 1) {
        // Fading in takes about 20 frames at 60 fps. Fading out runs at twice the speed, about 10
        // frames.
        d->alpha = std::min(1.0f, d->alpha + 0.05f * step);
        if (d->alpha >= 1.0f) d->state = 0;
      } else if (d->state == 2) {
        d->alpha -= 0.1f * step;
        if (d->alpha < 0.0f) {
          d->state = 0;
          wndClose(win);
          // Leaves before the cursor update, because closing may already have freed the block that
          // holds the cursor.
          break;
        }
      }
      menuSelectCursorUpdate(&d->cursor, frameRateGet());
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The cursor is part of the block, so it is released first. The user data is cleared before
      // the free, so a later message finds null and returns early.
      menuSelectCursorRelease(&d->cursor);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

// Rows -------------------------------------------------------------------------------------------------------------

int32_t menuEquipCollectClasses(const stChara* unit, int32_t* out, int32_t n) {
  // Walks class ids 1 to 255 and keeps those whose header names this character and whose record is
  // valid. The result is in ascending id order and is cut off at n.
  if (unit == nullptr || out == nullptr) return 0;
  int32_t count = 0;
  const int32_t id = dbCharaGetId(unit);
  for (int32_t c = 1; c <= 255 && count < n; ++c) {
    const stClassHeader* header = dbSearchClassHeader(c);
    if (header == nullptr || dbClassHeaderGetCharaKey(header) != id || !dbIsClassRecordValid(c)) continue;
    out[count++] = c;
  }
  return count;
}

void menuEquipCollectSlots(const stChara* unit, const uint8_t* skillSet, MenuEquipRow (&rows)[kMenuEquipSlotRows]) {
  for (MenuEquipRow& r : rows) r = MenuEquipRow{};
  // A set passed in replaces the character's own, so a caller can show slots that are not stored
  // on the character. Without any set the slot count is 0 and each slot row is locked.
  const uint8_t* set = skillSet != nullptr ? skillSet : dbCharaGetSkillSet(unit);
  const int32_t slots = set != nullptr ? static_cast<int32_t>(dbImageGetU32(set, dbskillset::kSlotCount)) : 0;
  for (int32_t i = 0; i < dbskillset::kMaxSlots; ++i) {
    // Slots beyond the set's count are shown as locked instead of being left out, so the rows
    // below keep their positions.
    if (set == nullptr || i >= slots) {
      rows[i].locked = 1;
      continue;
    }
    rows[i].skill = melSkill(melPair(set, i, 0));
    rows[i].ability = melAbility(melPair(set, i, 4));
  }
  // These rows come from the class, not from the slot pairs. Without a class header rows 5 and 6
  // stay empty but are not locked.
  if (const stClassHeader* header = dbCharaGetClassHeader(unit)) {
    rows[5].skill = melSkill(dbU32(header, kMelClassSkill));
    rows[5].ability = melAbility(dbU32(header, kMelClassAbility));
    rows[6].skill = melSkill(dbU32(header, kMelClassSecondSkill));
  }
  const stSkill* skills[kMelListSkills];
  const int32_t n = unit != nullptr ? dbCharaListSkills(unit, skills, kMelListSkills) : 0;
  for (int32_t i = 0; i < n; ++i) {
    // The first special skill in the character's list takes the last row; later ones are ignored.
    if (dbSkillIsSpecial(skills[i])) {
      rows[7].skill = skills[i];
      break;
    }
  }
}

int32_t menuEquipCollectCandidates(const stChara* unit, uint32_t skillId, uint32_t abilityKey, MenuEquipRow* out,
                                   int32_t n) {
  const uint8_t* set = dbCharaGetSkillSet(unit);
  if (set == nullptr || out == nullptr || n <= 0) return 0;
  // Limits the used tests to the pairs the set can hold, whatever count is stored.
  const int32_t slots = std::clamp(static_cast<int32_t>(dbImageGetU32(set, dbskillset::kSlotCount)), 0,
                                   dbskillset::kPairCount);
  // Searches all counted slots, including the one being edited, so the skill already in that slot
  // is flagged as used too.
  const auto usedSkill = [&](uint32_t id) {
    for (int32_t i = 0; i < slots; ++i) {
      if (melPair(set, i, 0) == id) return true;
    }
    return false;
  };
  const auto usedAbility = [&](uint32_t key) {
    for (int32_t i = 0; i < slots; ++i) {
      if (melPair(set, i, 4) == key) return true;
    }
    return false;
  };
  int32_t count = 0;
  // The empty row clears the slot, so it is offered when the slot holds something. Its used flag
  // is 0, which keeps it selectable.
  if (skillId != 0 || abilityKey != 0) out[count++] = MenuEquipRow{};
  // What the character learned in every class it owns, each up to that class's level: skills first,
  // then abilities, each once.
  int32_t classes[255];
  const int32_t nc = menuEquipCollectClasses(unit, classes, 255);
  const stSkill* skills[kMenuEquipCandidateRows];
  for (int32_t c = 0; c < nc && count < n; ++c) {
    const int32_t ns = dbClassListSkills(classes[c], 0, dbGetClassLevel(classes[c]), skills, kMenuEquipCandidateRows);
    for (int32_t i = 0; i < ns && count < n; ++i) {
      bool seen = false;
      // Duplicates are found by record pointer. The leading empty row has a null skill, so it does
      // not match a listed one.
      for (int32_t k = 0; k < count; ++k) seen = seen || out[k].skill == skills[i];
      if (seen) continue;
      out[count++] = MenuEquipRow{skills[i], nullptr, 0, 0,
                                  static_cast<uint8_t>(usedSkill(static_cast<uint32_t>(dbSkillGetId(skills[i]))))};
    }
  }
  const stAbility* abilities[kMenuEquipCandidateRows];
  // Abilities get the room that skills left over; if skills already filled n rows, none are
  // listed.
  for (int32_t c = 0; c < nc && count < n; ++c) {
    const int32_t na =
        dbClassListAbilities(classes[c], 0, dbGetClassLevel(classes[c]), abilities, kMenuEquipCandidateRows);
    for (int32_t i = 0; i < na && count < n; ++i) {
      bool seen = false;
      for (int32_t k = 0; k < count; ++k) seen = seen || out[k].ability == abilities[i];
      if (seen) continue;
      out[count++] = MenuEquipRow{nullptr, abilities[i], 0, 0,
                                  static_cast<uint8_t>(usedAbility(static_cast<uint32_t>(dbItemGetId(abilities[i]))))};
    }
  }
  return count;
}

// Writes both halves of the pair together: a null skill or ability stores 0 and clears that half.
// To change one and keep the other, a caller has to pass both. Returns false without writing for a
// missing set or a slot outside the unlocked range.
bool menuEquipSetSkillSlot(stChara* unit, int32_t slot, const stSkill* skill, const stAbility* ability) {
  const uint8_t* set = dbCharaGetSkillSet(unit);
  if (set == nullptr || slot < 0 || slot >= dbskillset::kMaxSlots ||
      slot >= static_cast<int32_t>(dbImageGetU32(set, dbskillset::kSlotCount))) {
    return false;
  }
  const uint32_t skillId = skill != nullptr ? static_cast<uint32_t>(dbSkillGetId(skill)) : 0;
  const uint32_t abilityKey = ability != nullptr ? static_cast<uint32_t>(dbItemGetId(ability)) : 0;
  if (!dbCharaSetSkillSetPair(unit, slot, skillId, abilityKey)) return false;
  QV_LOG_INFO("equipment: character %d skill slot %d -> skill %u ability %u", dbCharaGetId(unit), slot, skillId,
              abilityKey);
  return true;
}

// Class list -------------------------------------------------------------------------------------------------------

WndObject* menuEquipClassListCreate(const stChara* unit, int32_t classId) {
  MelList* d = nullptr;
  WndObject* list = melCreate(kMelClass, unit, nullptr, 0, &d);
  // melCreate has filled the list once without a class; this second fill adds the highlight and
  // the cursor position.
  if (list != nullptr) menuEquipClassListSetChara(list, unit, classId);
  return list;
}

WndObject* menuEquipClassListClose(WndObject* list) { return melClose(list, kMelClass); }
bool menuEquipClassListInput(WndObject* list) { return melInput(list, kMelClass); }

// Two classes are involved: the unit's present class sets the highlight, and classId sets where
// the cursor goes. If classId is not among the rows, the cursor stays on the first one.
bool menuEquipClassListSetChara(WndObject* list, const stChara* unit, int32_t classId) {
  MelList* d = melList(list, kMelClass);
  if (d == nullptr) return false;
  d->unit = unit;
  d->classId = dbCharaGetClassId(unit);
  melFill(d, nullptr, 0);
  for (int32_t i = 0; i < d->count; ++i) {
    if (d->rows[i].classId == classId) wndListSetIndex(list, i);
  }
  QV_LOG_INFO("equipment: %d classes for character %d", d->count, dbCharaGetId(unit));
  return true;
}

// Returns 0 when there is no row; collected class ids start at 1, so 0 cannot be a real choice.
int32_t menuEquipClassListGetClass(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelClass));
  return r != nullptr ? r->classId : 0;
}

// Counts real rows, so an empty list answers 0 although its window holds one line.
int32_t menuEquipClassListGetCount(const WndObject* list) {
  const MelList* d = melList(list, kMelClass);
  return d != nullptr ? d->count : 0;
}

void menuEquipClassListUpdateExp(const WndObject* list, WndObject* bar) {
  if (bar == nullptr || melList(list, kMelClass) == nullptr) return;
  const stClassHeader* header = dbSearchClassHeader(menuEquipClassListGetClass(list));
  uiUnderExpSetSubject(bar, melText(header != nullptr ? dbRecordText(header, kMelClassText) : nullptr), nullptr);
}

// Skill slot list -------------------------------------------------------------------------------------------------

WndObject* menuEquipSkillListCreate(const stChara* unit, int32_t row, const uint8_t* skillSet) {
  // The given set is used for this first fill. A later menuEquipSkillListSetChara goes back to the
  // character's own set.
  return melCreate(kMelSlots, unit, skillSet, row, nullptr);
}

WndObject* menuEquipSkillListClose(WndObject* list) { return melClose(list, kMelSlots); }
bool menuEquipSkillListInput(WndObject* list) { return melInput(list, kMelSlots); }

bool menuEquipSkillListSetChara(WndObject* list, const stChara* unit) {
  MelList* d = melList(list, kMelSlots);
  if (d == nullptr) return false;
  // Read before the refill, since melFill clears the lines and places the cursor anew.
  const int32_t row = menuEquipSkillListGetIndex(list);
  d->unit = unit;
  melFill(d, nullptr, row);
  return true;
}

int32_t menuEquipSkillListGetIndex(const WndObject* list) {
  return melList(list, kMelSlots) != nullptr ? std::clamp(wndListGetSelection(list) - 1, 0, kMenuEquipSlotRows - 1) : 0;
}

// An empty slot is usable; a locked one is not.
bool menuEquipSkillListIsUsable(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelSlots));
  return r != nullptr && r->locked == 0;
}

// Rows from kMaxSlots on come from the class or the special skill. They can be looked at but do
// not belong to a pair that could be changed.
bool menuEquipSkillListIsEditable(const WndObject* list) {
  return menuEquipSkillListIsUsable(list) && menuEquipSkillListGetIndex(list) < dbskillset::kMaxSlots;
}

const stSkill* menuEquipSkillListGetSkill(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelSlots));
  return r != nullptr ? r->skill : nullptr;
}

const stAbility* menuEquipSkillListGetAbility(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelSlots));
  return r != nullptr ? r->ability : nullptr;
}

void menuEquipSkillListUpdateExp(const WndObject* list, WndObject* bar) {
  const MelList* d = melList(list, kMelSlots);
  if (d != nullptr) melSetExp(bar, melCursorRow(d));
}

// Candidate list --------------------------------------------------------------------------------------------------

WndObject* menuEquipCandidateCreate(const stChara* unit, uint32_t skillId, uint32_t abilityKey) {
  auto* d = static_cast<MelList*>(nullptr);
  WndObject* list = melCreate(kMelCandidates, unit, nullptr, 0, &d);
  if (list == nullptr) return nullptr;
  // The first fill ran with a pair of 0, so it had no empty row. Storing the pair and filling
  // again adds that row when the slot is occupied.
  d->skillId = skillId;
  d->abilityKey = abilityKey;
  melFill(d, nullptr, 0);
  for (int32_t i = 0; i < d->count; ++i) {
    const MenuEquipRow& r = d->rows[i];
    const uint32_t s = r.skill != nullptr ? static_cast<uint32_t>(dbSkillGetId(r.skill)) : 0;
    const uint32_t a = r.ability != nullptr ? static_cast<uint32_t>(dbItemGetId(r.ability)) : 0;
    // Puts the cursor on the slot's present entry. The empty row is excluded, and without a match
    // the cursor stays on row 0.
    if ((s != 0 || a != 0) && s == skillId && a == abilityKey) wndListSetIndex(list, i);
  }
  QV_LOG_INFO("equipment: %d candidates for character %d", d->count, dbCharaGetId(unit));
  return list;
}

WndObject* menuEquipCandidateClose(WndObject* list) { return melClose(list, kMelCandidates); }
bool menuEquipCandidateInput(WndObject* list) { return melInput(list, kMelCandidates); }

// On the empty row this and the ability getter both return null, which menuEquipSetSkillSlot
// stores as a cleared pair.
const stSkill* menuEquipCandidateGetSkill(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelCandidates));
  return r != nullptr ? r->skill : nullptr;
}

const stAbility* menuEquipCandidateGetAbility(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelCandidates));
  return r != nullptr ? r->ability : nullptr;
}

// An entry already in one of the slots is refused, including the one in the slot being edited. The
// empty row is accepted.
bool menuEquipCandidateIsUsable(const WndObject* list) {
  const MenuEquipRow* r = melCursorRow(melList(list, kMelCandidates));
  return r != nullptr && r->used == 0;
}

int32_t menuEquipCandidateGetCount(const WndObject* list) {
  const MelList* d = melList(list, kMelCandidates);
  return d != nullptr ? d->count : 0;
}

void menuEquipCandidateUpdateExp(const WndObject* list, WndObject* bar) {
  const MelList* d = melList(list, kMelCandidates);
  if (d != nullptr) melSetExp(bar, melCursorRow(d));
}

// Serves all three list kinds, so it reads the block without a kind check. Messages that arrive
// without a block are ignored.
int32_t menuEquipListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = static_cast<MelList*>(wndGetUserData(win));
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) melComposeRow(d, wndComposeRow(), reinterpret_cast<char*>(b));
      break;
    case kWndMsgLayoutBegin:
      // Matches the lines added by melFill, where an empty list still has one.
      wndSetItemCount(win, std::max(d->count, 1));
      break;
    case kWndMsgDrawAfterBack:
      melDraw(win, d);
      break;
    case kWndMsgTick:
      // Row positions depend on the scroll position, so the text is composed again on each tick to
      // follow it.
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->header != nullptr) {
        // Cuts the header off from the block before closing it, so its procedure finds null
        // instead of a block about to be freed.
        wndSetUserData(d->header, nullptr);
        wndClose(d->header);
      }
      // The lines are stored inside the block, so the window must let go of them before the memory
      // is freed.
      wndClearLines(win);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}
