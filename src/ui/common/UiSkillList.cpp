/*
 * Shows a character's skills in a scrolling list under a caption plate, as two windows that share
 * one SkillListResource block. Creation sums the ability table, makes the windows, sets the row
 * offsets and calls the refill, which sorts and groups the skills into entries and adds a text
 * line for each, with the entry as its user pointer. From then on messages drive it: the tick
 * invalidates, composition writes names and costs, and the draw message adds the cursor bar and
 * icons. Queries go from the selected line back to its entry and work out usability afresh.
 */
#include "ui/common/UiSkillList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiHeaderedList.h"
#include "ui/common/UiSortList.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

// dbCharaGetAbilityTable is given the array without a length, so the two sizes have to agree at
// compile time.
static_assert(kSkillListAbilitySize == dbchara::kEffectTableSize, "the list keeps a whole effect table");

namespace {

constexpr float kSkillListX = 196.0f;
constexpr float kSkillListWidth = 325.0f;
// Nine rows of 32 plus 40 of room for the frame.
constexpr float kSkillListHeight = kUiHeaderedRowPitch * kSkillListVisibleRows + kUiHeaderedFrameRoom;  // 328
constexpr float kSkillListMouseOffsetY = 9.0f;
constexpr int32_t kSkillListTextColour = 7;
constexpr int32_t kGreyColour = 12;
constexpr int32_t kSkillListHeaderColour = 13;
constexpr int32_t kNameX = 24;
constexpr int32_t kCostX = 260;
constexpr float kIconX = 8.0f;
constexpr float kIconY = 15.0f;
constexpr int32_t kSkillListEmptyText = 67;       // menu text: no skills
constexpr int32_t kCaptionCostText = 55;  // menu text over the cost column
constexpr int32_t kSkillListCaptionText = 3;       // menu text over the names
constexpr int32_t kCaptionCostX = 282;
constexpr int32_t kCaptionX = 16;
// One more than the highest group uiSkillListGroupOf returns. buildEntries makes this many passes,
// so a new group needs a higher count or its skills would drop out of the list.
constexpr int32_t kGroupCount = 7;

// Usability rules.
constexpr uint8_t kTransformKind = 9;
constexpr uint8_t kTransformKindB = 10;
constexpr int32_t kTransformBlockStatus = 4;
constexpr uint32_t kTurnNoTransform = 0x10;
constexpr int32_t kCostlySpecial = 8;  // paid in money by class level
constexpr uint32_t kCharaNoCostlySpecial = 1u << 23;
constexpr int64_t kCostlySpecialPerLevel = 1000;

const char kSkillListNoText[] = " ";

UiSkillListHooks g_skillListHooks;
std::atomic<bool> g_turnReported{false};

SkillListResource* skillListDataOf(const WndObject* win) { return static_cast<SkillListResource*>(uiCommonData(win)); }

// Without a hook the answer is 0, which holds no transformation back. The exchange returns the old
// value, so the warning is logged once until uiSkillListSetHooks re-arms it.
uint32_t turnFlags() {
  if (g_skillListHooks.turnFlags != nullptr) return g_skillListHooks.turnFlags();
  if (!g_turnReported.exchange(true))
    QV_LOG_WARN("skill list: the battle turn is not available; transformation skills are not held back by it");
  return 0;
}

// Our own markup: where the next text goes and its colour.
void appendTags(char* buf, int32_t x, int32_t y, int32_t colour) {
  // The longest output, two signed numbers of 11 characters and a colour of 10 digits, takes 56
  // bytes with its terminator.
  char tags[64];
  std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]#FontColor[%u]", x, y, static_cast<unsigned>(colour));
  uiAppendRaw(buf, kWndMarkupSize, tags);
}

// The row members are not reset here: they are linked into the window's lines, which
// uiSkillListRefill clears before it calls this.
void buildEntries(SkillListResource& d) {
  for (SkillListEntry& e : d.entries) {
    e.owner = nullptr;
    e.chara = nullptr;
    e.abilities = nullptr;
    e.skillId = 0;
    e.skill = nullptr;
  }
  d.entryCount = 0;
  static const stSkill* listed[kSkillListMaxEntries];  // main thread only; too large for the stack
  // The count serves as an array bound below, so it is forced into 0..1024 whatever the query
  // answers.
  const int32_t n = std::clamp(dbCharaListSkills(d.chara, listed, kSkillListMaxEntries), 0, kSkillListMaxEntries);
  // The sort takes the index of the last element, not a count.
  if (n > 1) uiSortOrderSkill(kSortSkill, listed, n - 1);
  int32_t groups[kSkillListMaxEntries];
  for (int32_t i = 0; i < n; ++i) groups[i] = uiSkillListGroupOf(listed[i]);
  // One pass per group keeps the id order inside the group: ids 5, 8, 12 in groups 6, 0, 6 come
  // out as 8, 5, 12. A null skill has group -1, matches no pass and is left out, so entryCount can
  // end up below n.
  for (int32_t g = 0; g < kGroupCount; ++g) {
    for (int32_t i = 0; i < n; ++i) {
      if (groups[i] != g) continue;
      SkillListEntry& e = d.entries[d.entryCount++];
      e.owner = &d;
      e.chara = d.chara;
      // Points into the block and is not a copy, so an entry must not outlive its list's block.
      e.abilities = d.abilities;
      e.skillId = dbSkillGetId(listed[i]);
      e.skill = listed[i];
    }
  }
  d.visibleRowCount = kSkillListVisibleRows;
}

// Reads the selected line's user pointer, which uiSkillListRefill set to the entry. Null without a
// block or without entries.
const SkillListEntry* entryUnderCursor(const WndObject* list) {
  const SkillListResource* d = skillListDataOf(list);
  if (d == nullptr || d->entryCount == 0) return nullptr;
  return static_cast<const SkillListEntry*>(wndGetLineUser(const_cast<WndObject*>(list), wndListGetSelection(list)));
}

// Handles one composed row. Row 0 is no skill row: it carries the "no skills" message when the
// list is empty and stays blank otherwise.
void composeRow(WndObject* win, const SkillListResource& d, char* buf) {
  const int32_t row = wndComposeRow();
  if (row == 0) {
    if (d.entryCount != 0) return;
    appendTags(buf, kNameX, static_cast<int32_t>(d.rowOffsets[0] - 4.0f), kSkillListTextColour);
    uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kSkillListEmptyText));
    return;
  }
  WndListState state;
  wndListGetState(win, &state);
  // Text rows count from 1 and topItem from 0. With topItem 5, row 6 gives index 0 and row 14
  // gives index 8; row 15 lies past the nine visible rows and writes nothing.
  const int32_t index = row - state.topItem - 1;
  if (index < 0 || index >= d.visibleRows) return;
  const WndTextLine* line = wndComposeLine();
  const auto* e = line != nullptr ? static_cast<const SkillListEntry*>(line->user) : nullptr;
  const stSkill* skill = e != nullptr ? e->skill : nullptr;
  const int32_t y = static_cast<int32_t>(d.rowOffsets[index] - 4.0f);
  appendTags(buf, kNameX, y, uiSkillEntryIsUsable(e) ? kSkillListTextColour : kGreyColour);
  const char* name = skill != nullptr ? dbSkillGetName(skill) : nullptr;
  // The name is game text: copied in, never used as a format.
  uiAppendText(buf, kWndMarkupSize, name != nullptr && name[0] != '\0' ? name : kSkillListNoText);
  // The colour is set again, so the cost keeps the normal colour beside a grey name.
  appendTags(buf, kCostX, y, kSkillListTextColour);
  const int32_t cost = skill != nullptr ? dbCharaGetSkillCost(d.chara, skill, d.abilities) : 0;
  if (cost > 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%3u", static_cast<unsigned>(cost));
    uiAppendRaw(buf, kWndMarkupSize, number);
  } else {
    // No cost (or a nonsensical negative one) shows no number.
    uiAppendRaw(buf, kWndMarkupSize, kSkillListNoText);
  }
}

void drawRows(WndObject* win, const SkillListResource& d) {
  if (d.entryCount == 0) return;
  // The last argument turns true from ten entries on, when they no longer fit the nine rows.
  uiHeaderedListDrawCursorBar(win, d.rowOffsets, d.visibleRows, d.entryCount, d.entryCount > d.visibleRowCount);
  WndListState state;
  wndListGetState(win, &state);
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float z = wndGetDrawDepth(win);
  const float alpha = wndGetAlpha(win);
  for (int32_t r = 0; r < d.visibleRows; ++r) {
    const int32_t i = state.topItem + r;
    if (i < 0 || i >= d.entryCount) break;
    const int32_t icon = dbSkillGetIcon(d.entries[i].skill);
    // The offset follows the row slot r, not the entry i, so the icons stay level with the text
    // while the list scrolls. The first one sits 15 + 16 = 31 below the window's y.
    if (icon > 0) uiDrawIcon(icon, x + kIconX, y + kIconY + d.rowOffsets[r], z, alpha, 1.0f);
  }
}

}  // namespace

// The first matching test wins. Attack kind 9 or 10 gives group 0 even if the skill has a special
// number, and a type 3 skill with a special number lands in 2, not 3.
int32_t uiSkillListGroupOf(const stSkill* skill) {
  if (skill == nullptr) return -1;
  const uint8_t kind = dbSkillGetAttackKind(skill);
  if (kind == kTransformKind || kind == kTransformKindB) return 0;
  const uint8_t group = dbSkillGetGroup(skill);
  const uint8_t type = dbSkillGetType(skill);
  // These are skill types, not attack kinds. A type 9 skill of group 1 without a special number
  // fails this test and ends in 6.
  if ((group == 0 || group == 3) && (type == 6 || type == 9 || type == 10)) return 1;
  if (dbSkillGetSpecialNo(skill) != 0) return 2;
  switch (type) {
    case 3: return 3;
    case 8: return 4;
    case 5: return 5;
    default: return 6;
  }
}

// The list's own rules can only refuse; what passes them is decided by the general check at the
// end. A null entry counts as unusable, which also covers an empty list.
bool uiSkillEntryIsUsable(const SkillListEntry* e) {
  if (e == nullptr || e->skill == nullptr || e->chara == nullptr || e->abilities == nullptr) return false;
  // Kind 10 shares the display group but is not held back here. The status is asked first, so the
  // turn hook runs only when the status is absent.
  if (dbSkillGetAttackKind(e->skill) == kTransformKind &&
      (dbCharaHasStatus(e->chara, kTransformBlockStatus) || (turnFlags() & kTurnNoTransform) != 0))
    return false;
  if (dbSkillGetSpecialNo(e->skill) == kCostlySpecial) {
    if ((dbCharaGetFlags(e->chara) & kCharaNoCostlySpecial) != 0) return false;
    // Class level 30 asks for 30,000, and exactly that much money is enough. The factor is 64-bit,
    // so the product is not computed in 32 bits.
    const int64_t price = kCostlySpecialPerLevel * dbGetClassLevel(dbCharaGetClassId(e->chara));
    if (static_cast<int64_t>(dbGetMoney()) < price) return false;
  }
  return dbCharaCanUseSkill(e->chara, e->skill, e->abilities, false);
}

int32_t uiSkillListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  SkillListResource* d = skillListDataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack:
      drawRows(win, *d);
      break;
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) composeRow(win, *d, buf);
      break;
    case kWndMsgUnlinked:
      uiHeaderedListUnlinked(win, &d->list, &d->header);
      break;
    case kWndMsgTick:
      // Name colours are chosen during composition, so a redraw on each tick lets a name turn
      // grey, or back, when money, status or the turn changes.
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiSkillListHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  SkillListResource* d = skillListDataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) {
        char tags[32];
        std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]", kCaptionCostX, 1);
        uiAppendRaw(buf, kWndMarkupSize, tags);
        uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kCaptionCostText));
        std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]", kCaptionX, 1);
        uiAppendRaw(buf, kWndMarkupSize, tags);
        uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kSkillListCaptionText));
      }
      break;
    case kWndMsgUnlinked:
      uiHeaderedListHeaderUnlinked(win, &d->header);
      break;
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

void uiSkillListRefill(WndObject* list) {
  SkillListResource* d = skillListDataOf(list);
  if (d == nullptr) return;
  // The lines point into the entries, so the window has to let go of them before the entries are
  // rebuilt and their rows added again.
  wndClearLines(list);
  buildEntries(*d);
  for (int32_t i = 0; i < d->entryCount; ++i) {
    SkillListEntry& e = d->entries[i];
    // The line text stays empty because composeRow writes the visible text, finding the skill
    // through the user pointer given here.
    wndAddLine(list, &e.row, 0.0f, 0.0f, "", kSkillListTextColour, &e);
  }
  wndListLayout(list);
}

WndObject* uiSkillListCreate(const stChara* chara, const WndListState* state) {
  auto* d = static_cast<SkillListResource*>(uiAllocData(sizeof(SkillListResource), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("skill list: no room for its block");
    return nullptr;
  }
  d->chara = chara;
  // Summed once per list. Refills reuse this table for costs and usability.
  if (chara != nullptr) dbCharaGetAbilityTable(chara, d->abilities, true);
  buildEntries(*d);
  UiHeaderedListDesc desc;
  desc.x = kSkillListX;
  // 47 + 328 / 2 = 211, the middle between top 47 and bottom 375.
  desc.centreY = kSkillListTop + kSkillListHeight / 2.0f;
  desc.width = kSkillListWidth;
  desc.height = kSkillListHeight;
  desc.listProc = uiSkillListProc;
  desc.headerProc = uiSkillListHeaderProc;
  desc.textColour = kSkillListTextColour;
  desc.headerColour = kSkillListHeaderColour;
  WndObject* header = nullptr;
  WndObject* list = uiHeaderedListCreate(desc, d, &header);  // frees the block when it fails
  if (list == nullptr) {
    QV_LOG_WARN("skill list: its windows cannot be made");
    return nullptr;
  }
  d->list = list;
  d->header = header;
  // Rows are drawn 32 apart; hit areas of the same pitch keep the lower rows under the pointer.
  wndSetMouseHeight(list, kUiHeaderedRowPitch);
  wndSetMouseOffsetY(list, kSkillListMouseOffsetY);
  d->visibleRows = kSkillListVisibleRows;
  // Composition and drawing both take their row positions from these offsets.
  uiHeaderedListSetRows(list, d->rowOffsets, d->visibleRows);
  uiSkillListRefill(list);
  // Done after the refill, because a cursor position needs rows to refer to.
  if (state != nullptr)
    wndListSetState(list, state);
  else
    wndListSetIndex(list, 0);
  return list;
}

WndObject* uiSkillListClose(WndObject* list) { return uiCommonClose(list); }

bool uiSkillListInput(WndObject* list) {
  if (skillListDataOf(list) == nullptr) return false;
  // Input is processed first; the moved state read afterwards is its result.
  wndInput(list, nullptr);
  return wndIsCursorMoved(list);
}

// The state is filled in even for an empty list, while usable then becomes false and the result
// null.
const stSkill* uiSkillListGetCurrent(const WndObject* list, WndListState* state, bool* usable) {
  if (state != nullptr && skillListDataOf(list) != nullptr) wndListGetState(list, state);
  const SkillListEntry* e = entryUnderCursor(list);
  if (usable != nullptr) *usable = uiSkillEntryIsUsable(e);
  return e != nullptr ? e->skill : nullptr;
}

void uiSkillListShowText(const WndObject* list, WndObject* bar) {
  const SkillListEntry* e = entryUnderCursor(list);
  const char* text = e != nullptr ? dbSkillGetText(e->skill) : nullptr;
  uiUnderExpSetSubject(bar, text != nullptr ? text : kSkillListNoText, nullptr);
}

void uiSkillListSetHooks(const UiSkillListHooks& hooks) {
  g_skillListHooks = hooks;
  // Lets the warning appear once more if the new hooks also lack the turn entry.
  g_turnReported = false;
}
