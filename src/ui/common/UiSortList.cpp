/*
 * Runs a pop-up for choosing a sort order and holds the sorts that such an order selects. The
 * pop-up is a titled frame that owns a SortListData block, plus an inner list window that borrows
 * the block and shows the options. Options and cursor requests are only noted in the block: the
 * frame's tick turns options into rows, fits the frame to the list and runs the fade, and the
 * list's tick applies the requested cursor index. The owner waits until the list is ready, feeds
 * it input and reads the current sort type. The sort functions share one quicksort and differ in
 * their comparison.
 */
#include "ui/common/UiSortList.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kSortListTextColour = 7;
constexpr int32_t kFrameType = 5;
constexpr uint32_t kFrameStyle = kWndStyleCentreLines | kWndStyleCentreX | kWndStyleCentreY;
constexpr uint32_t kSortListListStyle = kWndStyleList | kWndStyleCursorSprite | kWndStyleAutoWidth | kWndStyleAutoHeight |
                                kWndStyleCentreX;
constexpr float kFrameWidth = 290.0f;
constexpr float kTitleRoom = 48.0f;
constexpr float kBottomRoom = 10.0f;
constexpr float kSortListListTop = 32.0f;
// Alpha gained per sixtieth of a second, so the fade takes five ticks at 60 frames per second.
constexpr float kFadeGain = 0.2f;
constexpr int32_t kSortListTitleText = 386;  // menu text
constexpr size_t kRowTextSize = 256;
const char kSortListEmpty[] = "";

SortListData* sortListBlockOf(const WndObject* win) { return static_cast<SortListData*>(uiCommonData(win)); }

// Ids compare as unsigned, so a negative one would sort behind the others.
uint32_t itemId(const stItem* item) { return static_cast<uint32_t>(dbItemGetId(item)); }

// The quicksort every order shares: the pivot is the element just after the middle, and a null element
// or pivot stops a scan. The scans are also kept inside the range, so an ordering that changes while
// it runs cannot take them outside the array.
template <typename T, typename Less>
void quickSort(T* a, int32_t first, int32_t last, Less less) {
  // Both bounds are inclusive, so a range of one element or none ends at once. Ids 3, 1, 2 take
  // the pivot at index 2, become 2, 1, 3 after one swap and split into 0..1 and 2..2; the next
  // round puts the first two in order. Equal elements may change places, so a comparison that
  // needs a fixed order has to break its ties itself.
  while (first < last) {
    // Taken by value, because the swaps below can move the pivot element.
    const T pivot = a[first + (last - first) / 2 + 1];
    int32_t p = first, q = last;
    for (;;) {
      while (p < last && less(a[p], pivot)) ++p;
      while (q > first && less(pivot, a[q])) --q;
      if (p >= q) break;
      std::swap(a[p], a[q]);
      // Both ends step past the swapped pair; otherwise two elements equal to the pivot would be
      // swapped forever.
      ++p;
      --q;
    }
    if (p <= first) p = first + 1;  // never hand the same range on
    // The smaller side first keeps the recursion shallow.
    if (p - 1 - first < last - p) {
      quickSort(a, first, p - 1, less);
      first = p;
    } else {
      quickSort(a, p, last, less);
      last = p - 1;
    }
  }
}

// A null on either side is never less, so the quicksort treats it as equal to whatever it meets.
template <typename T>
bool lessById(const T* a, const T* b, uint32_t (*id)(const T*)) {
  return a != nullptr && b != nullptr && id(a) < id(b);
}

uint32_t areaId(const stArea* a) { return dbAreaGetId(a); }
uint32_t dungeonId(const stDungeon* d) { return dbDungeonGetId(d); }
uint32_t skillId(const stSkill* s) { return dbSkillGetId(s); }

// When both marks agree the id decides, which gives a definite order from a sort that does not
// keep ties in place. A marked item with id 9 comes before an unmarked one with id 3.
bool markedFirst(bool markA, bool markB, const stItem* a, const stItem* b) {
  if (markA != markB) return markA;
  return itemId(a) < itemId(b);
}

// Frame and list ---------------------------------------------------------------------------------------

void baseTick(WndObject* frame, SortListData& d) {
  const float rate = frameRateGet();
  // The tick's length in sixtieths of a second: 1 at 60 frames per second, 2 at 30, where alpha
  // runs 0.4, 0.8, 1. An unknown rate gives 60, which completes the fade in one tick.
  d.fadeRate = rate > 0.0f ? 60.0f / rate : 60.0f;

  WndObject* list = d.listWindow;
  float listW = 0.0f, listH = 0.0f;
  wndGetSize(list, &listW, &listH);
  // The list sizes itself to its rows and the frame follows: a list 96 high makes a frame of 96 +
  // 48 + 10 = 154.
  wndSetSize(frame, kFrameWidth, listH + kTitleRoom + kBottomRoom);
  wndInvalidate(frame);
  // The client area is read after the resize. The list style centres on x, so it is handed the
  // middle of the frame and not a left edge.
  wndSetPos(list, wndGetClientX(frame) + wndGetClientW(frame) / 2.0f, wndGetClientY(frame) + kSortListListTop, false);

  // Not an else-if chain: the tick that sees the opened state already takes the first fade step.
  if (d.openState == kSortListOpened) d.openState = kSortListFadingIn;
  if (d.openState == kSortListFadingIn) {
    d.alpha += d.fadeRate * kFadeGain;
    if (d.alpha >= 1.0f) {
      d.alpha = 1.0f;
      d.openState = kSortListShown;
    }
  }
  // Frame and list get the same alpha, so they appear together. In earlier states this tick leaves
  // their alpha alone.
  if (d.openState >= kSortListFadingIn) {
    wndSetAlpha(frame, d.alpha);
    wndSetAlpha(list, d.alpha);
  }

  // Adds each waiting option once, clearing its flag. The row is linked from inside the block,
  // with the option as user pointer for composition and for uiSortListGetCurrent. The size was
  // read above, so the frame grows for these rows on the next tick.
  for (uint32_t i = 0; i < d.optionCount; ++i) {
    SortListOption& o = d.options[i];
    if ((o.flags & kSortOptionUnlisted) == 0) continue;
    wndAddLine(list, &o.row, 0.0f, 0.0f, kSortListEmpty, kSortListTextColour, &o);
    o.flags &= ~kSortOptionUnlisted;
  }
}

void setFont(WndObject* win) {
  wndSetFont(win, 0, 18, 22);
  wndSetEdging(win, true);
}

}  // namespace

// Captions come from two text tables, and a type uses one of them. Some types share a caption,
// such as 1 and 12. An unlisted type or a missing text gives an empty string, never null.
const char* uiSortTypeText(int32_t sortType) {
  int32_t menu = -1, system = -1;
  switch (sortType) {
    case 1: case 12: menu = 387; break;
    case 2: case 13: menu = 388; break;
    case 3: case 14: menu = 389; break;
    case 4: menu = 390; break;
    case 5: menu = 391; break;
    case 6: menu = 392; break;
    case 7: menu = 393; break;
    case 17: menu = 394; break;
    case 18: menu = 395; break;
    case 19: menu = 396; break;
    case 20: menu = 397; break;
    case 21: system = 22; break;
    case 22: system = 23; break;
    case 23: system = 24; break;
    case 24: system = 25; break;
    case 25: menu = 398; break;
    case 26: case 27: menu = 399; break;
    case 28: menu = 400; break;
    case 29: menu = 401; break;
    default: break;
  }
  const char* text = menu >= 0 ? dbGetStrMenu(menu) : system >= 0 ? dbGetStrSystem(system) : nullptr;
  return text != nullptr ? text : kSortListEmpty;
}

void uiSortListComposeRow(char* buf, size_t size, const SortListOption* option) {
  if (buf == nullptr || option == nullptr) return;
  // Game text is copied, never used as a format.
  char text[kRowTextSize];
  uiCopyText(text, sizeof text, uiSortTypeText(option->sortType));
  uiAppendText(buf, size, text);
}

// Owner of the block. The inner list is taken down from here, so destroying the frame ends both
// windows.
int32_t uiSortListBaseProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kSortListTitleText));
      break;
    case kWndMsgUnlinked: {
      SortListData* d = sortListBlockOf(win);
      if (d == nullptr) break;
      // The list's rows live in the block: the list goes first.
      if (WndObject* list = d->listWindow) {
        d->listWindow = nullptr;
        // Cut before the destroy, so the list's own messages no longer reach a block that is about
        // to be released.
        wndSetUserData(list, nullptr);
        if (wndIsAlive(list)) wndDestroy(list);
      }
      uiCommonRelease(win);
      break;
    }
    case kWndMsgTick:
      if (SortListData* d = sortListBlockOf(win)) baseTick(win, *d);
      break;
    default:
      break;
  }
  return 0;
}

// Returns 1 when a phase is finished. Phase 0 also moves openState from opening to opened once its
// rate reaches 1, which is what starts the fade in baseTick. The test for the opening state keeps
// later calls from restarting that fade.
int32_t uiSortListTrans(WndObject* win, int32_t phase) {
  switch (phase) {
    case 0: {
      SortListData* d = sortListBlockOf(win);
      if (d != nullptr && d->openState == kSortListOpening && wndGetTransitionRate(win, 0) >= 1.0f)
        d->openState = kSortListOpened;
      return wndIsTransitionDone(win, 0) ? 1 : 0;
    }
    case 1:
      return wndIsTransitionDone(win, 1) ? 1 : 0;
    case 2:
    case 3:
      return 1;
    default:
      return 0;
  }
}

// The block is plain user data here, since this window is made with wndCreate and does not own it.
// It may be null, and then the tick only redraws.
int32_t uiSortListSelectProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgComposeText: {
      const WndTextLine* line = wndComposeLine();
      if (line != nullptr)
        uiSortListComposeRow(reinterpret_cast<char*>(b), kWndMarkupSize, static_cast<const SortListOption*>(line->user));
      break;
    }
    case kWndMsgTick: {
      auto* d = static_cast<SortListData*>(wndGetUserData(win));
      // A separate flag marks a request, because index 0 is itself a valid one.
      if (d != nullptr && (d->state & kSortListIndexPending) != 0) {
        wndListSetIndex(win, d->pendingIndex);
        d->pendingIndex = 0;
        d->state &= ~kSortListIndexPending;
      }
      wndInvalidate(win);
      break;
    }
    case kWndMsgUnlinked:
      // Only the borrowed pointer is dropped; the frame releases the block.
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

// Returns the frame, which is the handle the other functions expect. Both windows start at alpha 0
// and the size is left at 0, as baseTick sets the size and fades them in.
WndObject* uiSortListCreate(float x, float y, uint32_t state) {
  auto* d = static_cast<SortListData*>(uiAllocData(sizeof(SortListData), "UI_SortListWindowData"));
  if (d == nullptr) return nullptr;
  // All slots are prepared up front, so uiSortListAdd only has to fill in the type, value and
  // flag.
  for (SortListOption& o : d->options) wndLineInit(&o.row, 0.0f, 0.0f, kSortListEmpty, kSortListTextColour, nullptr);
  d->state = state;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "SortListBaseWindow";
  desc.style = kFrameStyle;
  desc.frameType = kFrameType;
  desc.x = x;
  desc.y = y;
  desc.w = 0.0f;
  desc.h = 0.0f;
  desc.proc = uiSortListBaseProc;
  desc.transProc = uiSortListTrans;
  WndObject* frame = uiCommonCreate(&desc, d, kUiCreateStdFont);
  if (frame == nullptr) return nullptr;
  wndSetNoCursorPos(frame);
  wndHideCursor(frame);
  wndSetAlpha(frame, 0.0f);
  setFont(frame);

  // The descriptor is reused, so it is reset first to keep the frame's settings out of the list.
  wndDescInit(&desc);
  desc.name = "SortListSelectWindow";
  desc.style = kSortListListStyle;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.proc = uiSortListSelectProc;
  desc.transProc = wndTransNone;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) {
    QV_LOG_WARN("sort list: the list window cannot be made");
    wndDestroy(frame);  // frees the block
    return nullptr;
  }
  d->listWindow = list;
  wndSetUserData(list, d);
  // The cursor belongs to the list; the frame had its own switched off above.
  wndClearNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, kSortListTextColour);
  wndPlaceAfter(list, frame);
  wndSetAlpha(list, 0.0f);
  setFont(list);
  return frame;
}

// As in the functions below, `list` is the frame from uiSortListCreate; the real list window is
// d->listWindow. The option only waits here for the frame's next tick to give it a row. Once the
// block is full, further options are dropped silently.
void uiSortListAdd(WndObject* list, int32_t sortType, int32_t value) {
  SortListData* d = sortListBlockOf(list);
  if (d == nullptr || d->optionCount >= kSortListMaxOptions) return;
  SortListOption& o = d->options[d->optionCount++];
  o.sortType = sortType;
  o.value = value;
  o.flags = kSortOptionUnlisted;
}

// Searches the options added so far, so add them first. The first match wins, and an unknown type
// puts the cursor on index 0.
void uiSortListFind(WndObject* list, int32_t sortType) {
  SortListData* d = sortListBlockOf(list);
  if (d == nullptr) return;
  int32_t index = 0;
  for (uint32_t i = 0; i < d->optionCount; ++i) {
    if (d->options[i].sortType == sortType) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  d->pendingIndex = index;
  d->state |= kSortListIndexPending;
}

// The index counts from 0. A second request before the list's tick replaces the first.
void uiSortListSelect(WndObject* list, int32_t index) {
  SortListData* d = sortListBlockOf(list);
  if (d == nullptr) return;
  d->pendingIndex = index;
  d->state |= kSortListIndexPending;
}

// True from the start of the fade, not its end, so input can begin while the pop-up is still
// appearing.
bool uiSortListIsReady(const WndObject* list) {
  const SortListData* d = sortListBlockOf(list);
  return d != nullptr && d->listWindow != nullptr && d->openState >= kSortListFadingIn;
}

bool uiSortListInput(WndObject* list) {
  SortListData* d = sortListBlockOf(list);
  if (d == nullptr || d->listWindow == nullptr) return false;
  wndInput(d->listWindow, nullptr);
  return wndIsCursorMoved(d->listWindow);
}

// Rows count from 1 and the reported index from 0, so row 3 gives index 2. Without a selection
// both results are 0; the return value, not the index, tells that apart from the first option.
int32_t uiSortListGetCurrent(WndObject* list, int32_t* index) {
  if (index != nullptr) *index = 0;
  SortListData* d = sortListBlockOf(list);
  if (d == nullptr || d->listWindow == nullptr) return 0;
  const int32_t row = wndListGetSelection(d->listWindow);
  if (row <= 0) return 0;
  const auto* o = static_cast<const SortListOption*>(wndGetLineUser(d->listWindow, row));
  if (o == nullptr) return 0;
  if (index != nullptr) *index = row - 1;
  return o->sortType;
}

bool uiSortListIsClicked(const WndObject* list) {
  const SortListData* d = sortListBlockOf(list);
  return d != nullptr && d->listWindow != nullptr && uiMouseClickedCursorRow(d->listWindow);
}

WndObject* uiSortListClose(WndObject* list) { return uiCommonClose(list); }

// Sorts -----------------------------------------------------------------------------------------------------

bool uiSortLessArea(const stArea* a, const stArea* b) { return lessById(a, b, areaId); }
bool uiSortLessDungeon(const stDungeon* a, const stDungeon* b) { return lessById(a, b, dungeonId); }
bool uiSortLessSkill(const stSkill* a, const stSkill* b) { return lessById(a, b, skillId); }
// Ordered by the skills alone; a null pair or a pair without a skill is never less.
bool uiSortLessSkillPair(const UiSkillPair* a, const UiSkillPair* b) {
  return a != nullptr && b != nullptr && uiSortLessSkill(a->skill, b->skill);
}
bool uiSortLessItemId(const stItem* a, const stItem* b) { return a != nullptr && b != nullptr && itemId(a) < itemId(b); }
bool uiSortLessItemNew(const stItem* a, const stItem* b) {
  return a != nullptr && b != nullptr && markedFirst(dbIsItemNew(a), dbIsItemNew(b), a, b);
}
bool uiSortLessItemShopNew(const stItem* a, const stItem* b) {
  return a != nullptr && b != nullptr &&
         markedFirst(dbIsShopItemNew(dbItemGetId(a)), dbIsShopItemNew(dbItemGetId(b)), a, b);
}

// In these functions `last` is the last index, so three elements pass 2, and 0 or -1 does nothing.
// A sort type of another kind leaves the array as it was.
void uiSortOrderArea(int32_t sortType, const stArea** array, int32_t last) {
  if (array != nullptr && sortType == kSortArea) quickSort(array, 0, last, uiSortLessArea);
}

void uiSortOrderDungeon(int32_t sortType, const stDungeon** array, int32_t last) {
  if (array != nullptr && sortType == kSortDungeon) quickSort(array, 0, last, uiSortLessDungeon);
}

void uiSortOrderSkill(int32_t sortType, const stSkill** array, int32_t last) {
  if (array != nullptr && sortType == kSortSkill) quickSort(array, 0, last, uiSortLessSkill);
}

void uiSortOrderSkillPair(int32_t sortType, UiSkillPair* array, int32_t last) {
  if (array == nullptr || sortType != kSortSkillPair) return;
  // A pair with no skill stops the scans, as a null record does.
  quickSort(array, 0, last, [](const UiSkillPair& a, const UiSkillPair& b) { return uiSortLessSkillPair(&a, &b); });
}

// Three sort types share the plain id order; the two others put marked items first. An unknown
// type keeps the given order.
void uiSortOrderItem(int32_t sortType, const stItem** array, int32_t last) {
  if (array == nullptr) return;
  switch (sortType) {
    case kSortItemId:
    case kSortItemId13:
    case kSortItemId14:
      quickSort(array, 0, last, uiSortLessItemId);
      break;
    case kSortItemNewFirst:
      quickSort(array, 0, last, uiSortLessItemNew);
      break;
    case kSortItemShopNewFirst:
      quickSort(array, 0, last, uiSortLessItemShopNew);
      break;
    default:
      break;
  }
}
