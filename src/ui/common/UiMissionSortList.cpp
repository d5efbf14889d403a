/*
 * Builds a pop-up list of sort types and, independently of any window, sorts mission records by
 * such a type. Creation copies the requested types into one MissionSortResource shared by the list
 * and its caption window, and each list line carries its entry as user pointer, which is how
 * drawing and the getters get from a row back to a sort type. The owner polls the input and then
 * reads the type or index under the cursor. Sorting gives each record one 64-bit key, made from
 * database state and a hooked order value, and arranges the records by descending key.
 */
#include "ui/common/UiMissionSortList.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "base/Log.h"
#include "database/state/DbMissions.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiHeaderedList.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kMissionSortListX = 357.0f;
constexpr float kMissionSortListWidth = 246.0f;
constexpr float kMissionSortListCentreY = 286.0f;
constexpr float kMissionSortListRowPitch = kUiHeaderedRowPitch;
constexpr float kMissionSortListFrameRoom = kUiHeaderedFrameRoom;
constexpr int32_t kMissionSortListTextColour = 7;
constexpr int32_t kCurrentColour = 14;
constexpr int32_t kMissionSortListHeaderColour = 13;
constexpr int32_t kCaptionText = 386;  // menu text
constexpr int32_t kMissionSortListEnglish = 1;
const char kMissionSortListNoText[] = " ";
const char kMissionSortListEmpty[] = "";

// Keys: lower ids rank higher within a group, groups are 1,000 apart, the active mission leads.
constexpr int64_t kIdBase = 1024;
// Groups stay apart only while ids differ by less than 1,000. Without a group, id 1 has key 1023;
// one group up, id 1000 has 1024 and still leads, but id 1001 would tie at 1023.
constexpr int64_t kGroupStep = 1000;
constexpr int64_t kActiveBonus = 1000000;
constexpr int64_t kNullKey = INT64_MIN;
constexpr int32_t kUnlimited = -1;
// Unlimited missions count as 99 left, which gives them one group step: behind those with 0 to 98
// left.
constexpr int32_t kUnlimitedAsLeft = 99;
constexpr uint32_t kStateNew = 1u << 0;       // the board's mark on a mission not looked at yet
constexpr uint32_t kStateReported = 1u << 5;  // cleared
constexpr int32_t kCategoryTextBase = 328;

MissionSortResource* missionSortListDataOf(const WndObject* win) { return static_cast<MissionSortResource*>(uiCommonData(win)); }

UiMissionOrderHooks g_missionSortListHooks;
std::atomic<bool> g_orderReported{false};

// Without a hook the answer is 0 for each record, so sort type 3 falls back to ascending ids
// behind the active mission. The atomic exchange lets only the first call log, even with several
// threads.
int32_t orderValue(const stMission* m) {
  if (g_missionSortListHooks.orderValue != nullptr) return g_missionSortListHooks.orderValue(m);
  if (!g_orderReported.exchange(true))
    QV_LOG_WARN("mission order: the records' order values are not available yet; every mission counts as 0");
  return 0;
}

// The mission's category 1..4, or 0 for any other value. The database names the category through
// its text number, 328 + category.
int32_t categoryOf(int32_t id) {
  const int32_t c = dbGetMissionCategoryText(id) - kCategoryTextBase;
  return c >= 1 && c <= 4 ? c : 0;
}

// The lead category of a sort type gets 5,000; the other three 4,000, 3,000 and 2,000 in ascending
// order; anything else 1,000.
int64_t categoryRank(int32_t sortType, int32_t category) {
  if (category == 0) return kGroupStep;
  // Sort types 6 to 9 lead with categories 1 to 4. The lead is taken out of the ranking of the
  // others: for type 7, category 2 gets 5,000, then 1, 3 and 4 have places 0, 1 and 2 and get
  // 4,000, 3,000 and 2,000.
  const int32_t lead = sortType - 5;
  if (category == lead) return 5 * kGroupStep;
  const int32_t place = category < lead ? category - 1 : category - 2;
  return (4 - place) * kGroupStep;
}

const MissionSortEntry* entryAt(const WndObject* list, int32_t row) {
  const void* user = wndGetLineUser(const_cast<WndObject*>(list), row);
  return static_cast<const MissionSortEntry*>(user);
}

// Appends one row's markup at x 4. Null or empty text becomes a single space; the tags fit the 64
// bytes for any y and colour.
void appendRow(char* buf, int32_t y, int32_t colour, const char* text) {
  char tags[64];
  std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]#FontColor[%u]", 4, y, static_cast<unsigned>(colour));
  uiAppendRaw(buf, kWndMarkupSize, tags);
  // The type's text is an argument here, never a format: copied as it stands.
  uiAppendRaw(buf, kWndMarkupSize, text != nullptr && text[0] != '\0' ? text : kMissionSortListNoText);
}

void composeRow(WndObject* win, const MissionSortResource& d, char* buf) {
  const int32_t row = wndComposeRow();
  if (row == 0) return;
  WndListState state;
  wndListGetState(win, &state);
  // Rows count from 1 and topItem is the number of rows scrolled past: row 13 with topItem 10
  // gives index 2, whose top at 80 puts the text at y 76. The check below also keeps the index
  // inside rowOffsets.
  const int32_t index = row - state.topItem - 1;
  if (index < 0 || index >= d.visibleRows) return;
  const WndTextLine* line = wndComposeLine();
  const auto* e = line != nullptr ? static_cast<const MissionSortEntry*>(line->user) : nullptr;
  const int32_t colour = e != nullptr && e->sortType == d.current ? kCurrentColour : kMissionSortListTextColour;
  appendRow(buf, static_cast<int32_t>(d.rowOffsets[index] - 4.0f), colour, e != nullptr ? e->text : nullptr);
}

void drawCursorBar(WndObject* win, const MissionSortResource& d) {
  uiHeaderedListDrawCursorBar(win, d.rowOffsets, d.visibleRows, d.entryCount, d.entryCount > d.visibleRowCount);
}

void refill(MissionSortResource& d) {
  wndClearLines(d.list);
  for (int32_t i = 0; i < d.entryCount; ++i) {
    MissionSortEntry& e = d.entries[i];
    // The line gets no text of its own, because composeRow writes it from the entry behind the
    // user pointer. That pointer leads into the resource, so the entries must stay in place while
    // the list has lines.
    wndAddLine(d.list, &e.row, 0.0f, 0.0f, kMissionSortListEmpty, kMissionSortListTextColour, &e);
  }
}

}  // namespace

const char* uiMissionSortTypeText(int32_t sortType) {
  // Types 2 to 9 use menu texts 403 to 410; type 1 and unknown types share 402.
  const int32_t menu = sortType >= 2 && sortType <= 9 ? 401 + sortType : 402;
  const char* text = dbGetStrMenu(menu);
  return text != nullptr ? text : kMissionSortListEmpty;
}

int32_t uiMissionSortListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MissionSortResource* d = missionSortListDataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack:
      drawCursorBar(win, *d);
      break;
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) composeRow(win, *d, buf);
      break;
    case kWndMsgUnlinked:
      uiHeaderedListUnlinked(win, &d->list, &d->header);
      break;
    case kWndMsgClosing:
      uiHeaderedListCloseHeader(&d->header);
      break;
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiMissionSortListHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MissionSortResource* d = missionSortListDataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) {
        // The English caption is longer: a narrower cell keeps it on the plate.
        if (kernelGetLanguage() == kMissionSortListEnglish) wndSetFont(win, 0, 15, 22);
        uiAppendRaw(buf, kWndMarkupSize, "#FontPos[16,1]");
        uiAppendRaw(buf, kWndMarkupSize, dbGetStrMenu(kCaptionText));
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

WndObject* uiMissionSortListCreate(const MissionSortRequest* request) {
  if (request == nullptr) return nullptr;
  auto* d = static_cast<MissionSortResource*>(uiAllocData(sizeof(MissionSortResource), "Resource"));
  if (d == nullptr) return nullptr;
  d->current = request->current;
  const int32_t count = std::clamp(request->count, 0, kMissionSortMaxTypes);
  for (int32_t i = 0; i < count; ++i) {
    // entryCount is counted up without being set first, so this relies on uiAllocData returning
    // zeroed memory. The clamp above keeps the index within the 32 entries, and a negative count
    // gives an empty list.
    MissionSortEntry& e = d->entries[d->entryCount++];
    e.owner = d;
    e.text = uiMissionSortTypeText(request->types[i]);
    e.sortType = request->types[i];
    e.spare = -1;
  }
  d->visibleRowCount = std::min(d->entryCount, kMissionSortVisibleRows);
  const float height = kMissionSortListRowPitch * static_cast<float>(d->visibleRowCount) + kMissionSortListFrameRoom;
  UiHeaderedListDesc desc;
  desc.x = kMissionSortListX;
  desc.centreY = kMissionSortListCentreY;
  desc.width = kMissionSortListWidth;
  desc.height = height;
  desc.listProc = uiMissionSortListProc;
  desc.headerProc = uiMissionSortListHeaderProc;
  desc.textColour = kMissionSortListTextColour;
  desc.headerColour = kMissionSortListHeaderColour;
  WndObject* header = nullptr;
  WndObject* list = uiHeaderedListCreate(desc, d, &header);
  if (list == nullptr) return nullptr;
  d->list = list;
  d->header = header;
  wndSetMouseHeight(list, kMissionSortListRowPitch);
  wndSetMouseOffsetY(list, 8.0f);
  // composeRow skips rows at or beyond visibleRows, so no row text is composed until this is set.
  // The list pointer must be stored before refill, which adds the lines through it.
  d->visibleRows = d->visibleRowCount;
  uiHeaderedListSetRows(list, d->rowOffsets, d->visibleRows);
  refill(*d);
  wndListLayout(list);
  // The cursor starts on the first entry of the current type, or on the first row if the request
  // does not offer that type.
  int32_t cursor = 0;
  for (int32_t i = 0; i < d->entryCount; ++i) {
    if (d->entries[i].sortType == d->current) {
      cursor = i;
      break;
    }
  }
  wndListSetIndex(list, cursor);
  return list;
}

WndObject* uiMissionSortListClose(WndObject* list) { return uiCommonClose(list); }

bool uiMissionSortListInput(WndObject* list) {
  if (missionSortListDataOf(list) == nullptr) return false;
  // The input has to run first, since the cursor check that follows reports its outcome.
  wndInput(list, nullptr);
  return wndIsCursorMoved(list);
}

int32_t uiMissionSortListGetCurrent(const WndObject* list) {
  if (missionSortListDataOf(list) == nullptr) return 0;
  const MissionSortEntry* e = entryAt(list, wndListGetSelection(list));
  return e != nullptr ? e->sortType : 0;
}

int32_t uiMissionSortListGetIndex(const WndObject* list) {
  const MissionSortResource* d = missionSortListDataOf(list);
  // The empty list is answered here because the clamp below would otherwise get an upper bound of
  // -1, below its lower bound, which std::clamp does not allow.
  if (d == nullptr || d->entryCount == 0) return 0;
  return std::clamp(wndListGetIndex(list), 0, d->entryCount - 1);
}

int32_t uiMissionSortListFind(const WndObject* list, int32_t sortType) {
  const MissionSortResource* d = missionSortListDataOf(list);
  if (d == nullptr) return 0;
  for (int32_t i = 0; i < d->entryCount; ++i)
    if (d->entries[i].sortType == sortType) return i;
  // 0 is also the index of the first entry, so the result alone does not tell a match there from
  // no match.
  return 0;
}

// Mission order -----------------------------------------------------------------------------------------

int64_t uiMissionSortKey(int32_t sortType, const stMission* mission) {
  if (mission == nullptr) return kNullKey;
  const int32_t id = dbMissionGetId(mission);
  // 64-bit throughout: order value x 1,000 plus the active bonus does not fit 32 bits.
  int64_t key = kIdBase - id;
  switch (sortType) {
    case kMissionSortByTimeLeft: {
      int32_t left = dbGetMissionTimeLeft(id);
      if (left == kUnlimited) left = kUnlimitedAsLeft;
      // Less time left ranks higher: id 5 with 3 left gets 1019 + 97,000 = 98,019, and with
      // unlimited time 1019 + 1,000 = 2,019. Equal times fall back to the lower id.
      key += (100 - static_cast<int64_t>(left)) * kGroupStep;
      break;
    }
    case kMissionSortByOrder:
      key += static_cast<int64_t>(orderValue(mission)) * kGroupStep;
      break;
    case kMissionSortNewFirst:
      if ((dbGetMissionFlags(id) & kStateNew) != 0) key += kGroupStep;
      break;
    case kMissionSortUnclearedFirst:
      if ((dbGetMissionFlags(id) & kStateReported) == 0) key += kGroupStep;
      break;
    case 6:
    case 7:
    case 8:
    case 9:
      key += categoryRank(sortType, categoryOf(id));
      break;
    default:
      break;
  }
  const int32_t active = dbGetActiveMission();
  // The bonus outweighs the 100,000 for no time left and the 5,000 for a lead category. An active
  // id of 0 or less matches no record.
  if (active > 0 && active == id) key += kActiveBonus;
  return key;
}

void uiMissionListSort(int32_t sortType, const stMission** missions, int32_t count) {
  if (missions == nullptr || count < 2 || count > kMissionSortMaxMissions) return;
  int64_t keys[kMissionSortMaxMissions];
  // Keys are computed once and then swapped together with their records, so each key stays beside
  // its mission. The fixed array is why larger counts are turned away above.
  for (int32_t i = 0; i < count; ++i) keys[i] = uiMissionSortKey(sortType, missions[i]);
  // The board's exchange pass: records with equal keys end up in the order it leaves them.
  for (int32_t i = 0; i < count; ++i) {
    // The inner loop must start at 0, not after i. Pass 0 brings the smallest key to the front,
    // and each later pass inserts its key into the descending run before it: 1, 3, 2 becomes 3, 1,
    // 2 and then 3, 2, 1. Equal keys are swapped too, so three equal records A, B, C end as C, A,
    // B.
    for (int32_t j = 0; j < count; ++j) {
      if (j == i || keys[i] < keys[j]) continue;
      std::swap(keys[i], keys[j]);
      std::swap(missions[i], missions[j]);
    }
  }
}

void uiMissionOrderSetHooks(const UiMissionOrderHooks& hooks) {
  g_missionSortListHooks = hooks;
  // Clearing the flag lets the warning appear once more if the new hooks also lack an order value.
  g_orderReported = false;
}
