// The help browser's windows: the frame that owns everything, the entry list with its title, the
// page window with its two sliding picture slots, page markers and comment box.

#include "game/library/HelpWnd.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/paths/DbPaths.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvTween.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/pad/Pad.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiText.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiMarks.h"
#include "ui/text/WndText.h"

namespace {

// The topic opening and the menu opening set this system flag to 1; the category and plain list
// openings leave it alone.
constexpr int32_t kHelpFlag = 22;
constexpr int32_t kHelpListRows = 12;
// Sizes both the entry array in the list data and the temporary record array in helpListCreate,
// and is the limit passed to dbListOpenHelp, so all three have to change together.
constexpr int32_t kHelpListMax = 256;
constexpr int32_t kHelpMenuTitle = 14;
// The d-pad or the shoulder buttons turn pages; the mouse arrows report as the shoulders.
constexpr uint32_t kHelpLeft = 0x80 | 0x100;
constexpr uint32_t kHelpRight = 0x20 | 0x200;

struct HelpListData;

// One list row. The text line lives inside the entry and is handed to wndAddLine by address, so
// entries stay in the fixed array of the list data instead of a container that could move them.
struct HelpEntry {
  HelpListData* owner;
  int32_t key;
  const stHelp* record;
  WndTextLine line;
};

// Belongs to the list window and is released by helpListProc. The title is a separate window that
// the list closes along with itself.
struct HelpListData {
  float rowOffsets[kHelpListRows];
  int32_t rowCount;
  HelpEntry entries[kHelpListMax];
  int32_t entryCount;
  int32_t visibleRows;
  WndObject* list;
  WndObject* title;
  char titleText[128];
  char emptyText[128];
  WndTextLine emptyLine;
};

// State of the browser frame. In list mode the frame swaps between listWnd and pageWnd: deciding
// builds the page and destroys the list, cancel destroys the page and builds a new list. In topic
// mode there is a page and no list. Once both are null, the tick marks the frame as finished, so
// clearing these pointers is how the browser ends.
struct HelpWndData {
  const stHelp** listup;
  int32_t listupCapacity;
  int32_t listupCount;
  WndObject* listWnd;
  WndObject* underWnd;
  WndObject* bgWnd;
  WndObject* pageWnd;
  // Decides what cancel does on a page: with it set the list comes back, without it nothing
  // replaces the page and the browser ends.
  bool listMode;
  // Saved just before the list is destroyed for a page and put into the rebuilt list, so the
  // player returns to the same row and scroll position.
  WndListState listState;
  // Pointers to the caller's own variables, used again each time a page opens or closes. They have
  // to stay valid as long as the browser exists.
  WndObject** menuFrameSlot;
  WndObject** keyGuideSlot;
  int32_t menuTitle;
  int32_t menuMode;
  bool hadMenuFrame;  // what the caller's slots held at opening: only that is made again
  bool hadKeyGuide;
};

// One picture with its motion. A slot owns its image: whoever overwrites or drops the pointer has
// to release it or move it to the other slot first.
struct HelpSlot {
  TextureRecord* image;
  AdvTween x, y, depth, alpha;
};

struct HelpPageData {
  HelpSlot slots[2];  // current, previous
  // The picture path of the last page loaded, compared on the next turn to see whether the picture
  // can stay.
  char path[64];
  AdvTween markerLeft, markerRight, markerAlpha;
  AdvTween fade;
  WndObject* comment;
  const stHelp* record;
  int32_t key;
  // Zero-based. It changes as soon as the turn is accepted, before the new picture has loaded.
  int32_t page;
  // The page asked for at opening, -1 for no wish. From 1 up it locks the window on that page,
  // since pageInput then returns at once.
  int32_t requestedStart;
  int32_t pageCount;
  // Set by the first fresh press of a direction in this window. Until then held buttons are
  // ignored, so a direction still held from before the page opened does not turn pages.
  bool arrowUsed;
  // 1: load the picture of the current page; 2: wait for it; 3: shown. A page turn sets it back to
  // 1 from whichever step it is in.
  uint8_t state;
};

// These three casts are unchecked. Each accessor must only get a window of its own kind, or the
// data is read as the wrong struct.
HelpWndData* frameData(const WndObject* frame) { return static_cast<HelpWndData*>(uiCommonData(frame)); }
HelpPageData* pageData(const WndObject* page) { return static_cast<HelpPageData*>(uiCommonData(page)); }
HelpListData* listData(const WndObject* list) { return static_cast<HelpListData*>(uiCommonData(list)); }

PadState* pad() { return padGet(0); }

// Gives an empty string for a missing text, because the results go into %s, which must not get a
// null pointer.
const char* menuText(int32_t id) {
  const char* t = dbGetStrMenu(id);
  return t != nullptr ? t : "";
}

// ---- List ----

// A row: its title at the row table's place (the framework's own row position is overridden), so
// rows stand on the 32-pixel table under the cursor bar. `row` is the 1-based entry.
void helpRowMarkup(const HelpListData* l, const WndObject* list, int32_t row, char* markup, size_t size) {
  if (row <= 0 || row > l->entryCount) return;
  WndListState s{};
  wndListGetState(list, &s);
  // Turns the 1-based entry into a visible slot. With topItem 24, row 27 is entry 26 and lands in
  // slot 2; rows scrolled out of the twelve slots write nothing.
  const int32_t slot = row - 1 - s.topItem;
  if (slot < 0 || slot >= kHelpListRows) return;
  const HelpEntry& e = l->entries[row - 1];
  const char* title = e.record != nullptr ? dbHelpGetTitle(e.record) : nullptr;
  char line[64];
  // The text sits 4 above its table offset: slot 0 has offset 16 and is placed at 12, slot 1 has
  // 48 and is placed at 44.
  wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 4, static_cast<int32_t>(l->rowOffsets[slot]) - 4, 7u);
  uiAppendRaw(markup, size, line);
  uiAppendText(markup, size, title != nullptr && title[0] != '\0' ? title : " ");
}

// The cursor bar lies under the cursor row's text, from the window's own corner.
bool helpCursorBar(const HelpListData* l, const WndObject* list, float* x, float* y, float* w) {
  WndRect r{};
  if (l->entryCount <= 0 || !wndGetRect(list, &r)) return false;
  WndListState s{};
  wndListGetState(list, &s);
  // A cursor row outside the table falls back to row 0 so the offset lookup stays in bounds. For
  // row 2 the bar is at the window top + 16 + 80, and it is 10 narrower when there are more than
  // twelve entries.
  const int32_t row = s.cursorRow >= 0 && s.cursorRow < kHelpListRows ? s.cursorRow : 0;
  *x = r.x0;
  *y = r.y0 + 16.0f + l->rowOffsets[row];
  *w = r.x1 - r.x0 - (l->entryCount > kHelpListRows ? 10.0f : 0.0f);
  return true;
}

// Handles three things itself: teardown, which closes the title before the data holding its
// pointer is released; composing a row into the buffer passed in b; and the cursor bar, drawn only
// while the list is active. The bar still goes on to the default procedure, while a composed row
// does not.
int32_t helpListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    if (HelpListData* l = listData(win)) {
      if (l->title != nullptr) l->title = wndClose(l->title);
    }
    uiCommonRelease(win);
    return 0;
  }
  const HelpListData* l = listData(win);
  if (msg == kWndMsgComposeText && l != nullptr && b != 0) {
    helpRowMarkup(l, win, wndComposeRow(), reinterpret_cast<char*>(b), kWndMarkupSize);
    return 0;
  }
  float x = 0.0f, y = 0.0f, w = 0.0f;
  if (msg == kWndMsgDrawAfterBack && l != nullptr && wndListIsActive(win) && helpCursorBar(l, win, &x, &y, &w))
    uiDrawBar3Std(x, y, wndGetDrawDepth(win), wndGetAlpha(win), w);
  return wndDefProc(win, msg, a, b);
}

// Reads the open entries anew on each call, so a list rebuilt after a page reflects the current
// unlock state. Returns null if the data, the list or its title cannot be made.
WndObject* helpListCreate() {
  auto* l = static_cast<HelpListData*>(uiAllocData(sizeof(HelpListData), "Resource"));
  if (l == nullptr) return nullptr;
  // Gives offsets 16, 48, 80 and so on up to 368 for the twelfth row. Row text, cursor bar and the
  // list's row table all use these values, so they stay aligned.
  for (int32_t i = 0; i < kHelpListRows; ++i) l->rowOffsets[i] = 16.0f + 32.0f * static_cast<float>(i);
  l->rowCount = kHelpListRows;
  l->visibleRows = kHelpListRows;
  const stHelp* records[kHelpListMax] = {};
  l->entryCount = dbListOpenHelp(records, kHelpListMax);
  for (int32_t i = 0; i < l->entryCount; ++i) {
    l->entries[i].owner = l;
    l->entries[i].record = records[i];
    l->entries[i].key = records[i] != nullptr ? dbHelpGetKey(records[i]) : 0;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 26;
  desc.frameType = 6;
  desc.x = 286.0f;
  desc.y = 70.0f;
  desc.w = 406.0f;
  // 12 rows of 32 plus 40 gives a height of 424.
  desc.h = static_cast<float>(kHelpListRows * 32 + 40);
  desc.proc = helpListProc;
  desc.transProc = uiTransUnfold;
  WndObject* list = uiCommonCreate(&desc, l, 0);
  if (list == nullptr) return nullptr;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 4;
  desc.x = 286.0f;
  desc.y = 70.0f;
  desc.transProc = uiTransUnfold;
  l->title = wndCreate(&desc);
  if (l->title == nullptr) {
    // Destroying the list is enough here: its procedure releases the data, and the title pointer
    // is null, so nothing is closed twice.
    wndDestroy(list);
    return nullptr;
  }
  l->list = list;
  std::snprintf(l->titleText, sizeof l->titleText, "#FontPos[%d,%d]%s", 16, 1, menuText(376));
  wndSetNoCursorPos(l->title);
  wndHideCursor(l->title);
  wndSetTextColour(l->title, 13);
  wndSetFont(l->title, 0, 18, 22);
  wndSetTextString(l->title, l->titleText);

  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, 7);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  wndSetMouseHeight(list, 32.0f);
  wndSetMouseOffsetY(list, 8.0f);
  wndListSetVisibleRows(list, kHelpListRows);
  wndListSetRowTable(list, l->rowOffsets, kHelpListRows);
  // An empty list shows a message at the place of the first row. It is plain window text and not
  // an entry, so the list still has nothing to select.
  if (l->entryCount == 0) {
    std::snprintf(l->emptyText, sizeof l->emptyText, "#FontPos[%d,%d]#FontColor[%u]%s", 24,
                  static_cast<int32_t>(l->rowOffsets[0]) - 4, 7u, menuText(377));
    wndSetTextString(list, l->emptyText);
  }
  // The rows compose their titles themselves (message 9).
  for (int32_t i = 0; i < l->entryCount; ++i) wndAddLine(list, &l->entries[i].line, 0.0f, 0.0f, "", 7, &l->entries[i]);
  wndListSetIndex(list, 0);
  wndPlaceAfter(l->title, list);
  return list;
}

// ---- Page ----

void pageSetComment(WndObject* win, HelpPageData* p) {
  // The comment window is made at the first page that has text and reused afterwards, when only
  // its string is replaced. The page window owns it and destroys it on teardown.
  const char* text = dbHelpPageGetText(dbHelpGetPage(p->record, p->page));
  if (text == nullptr || text[0] == '\0') return;
  if (p->comment != nullptr) {
    wndSetTextString(p->comment, text);
    return;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiHelpWndComment";
  desc.frameType = 5;
  desc.x = 105.0f;
  desc.y = 440.0f;
  desc.w = 750.0f;
  desc.h = 98.0f;
  desc.transProc = wndTransNone;
  p->comment = wndCreate(&desc);
  if (p->comment == nullptr) return;
  if (kernelGetLanguage() == 1) {
    wndSetFont(p->comment, 0, 16, 20);
  } else {
    wndSetFont(p->comment, 0, 19, 23);
  }
  wndSetTextSpacing(p->comment, 0.0f, 1.0f);
  wndSetTextColour(p->comment, 7);
  wndSetTextClip(p->comment, false);
  wndSetEdging(p->comment, false);
  wndSetShadow(p->comment, false);
  wndSetText(p->comment, text, 6.0f, 3.0f, nullptr);
  wndPlaceAfter(p->comment, win);
}

bool imageReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }

// Runs the page's load steps, then moves its tweens. The steps are separate ifs, not a switch, so
// a page whose picture is ready at once, or that has none, goes from 1 to 3 in a single tick.
void pageTick(WndObject* win, HelpPageData* p) {
  HelpSlot& cur = p->slots[0];
  HelpSlot& prev = p->slots[1];
  if (p->state == 1) {
    // The order matters: the older picture is released first, then the shown one moves to the
    // previous slot, which keeps it alive while it slides out. The current slot is then free for
    // the new one.
    if (prev.image != nullptr) gptRelease(prev.image);
    prev.image = cur.image;
    cur.image = nullptr;
    char path[64] = {};
    int32_t archive = 1;
    pathPictureHelpTid(dbHelpGetPage(p->record, p->page), &archive, path, sizeof path);
    // The empty check keeps two pages without a picture from counting as the same picture.
    if (path[0] != '\0' && std::strcmp(path, p->path) == 0) {
      // The same picture: keep it, only the text changes.
      cur.image = prev.image;
      prev.image = nullptr;
      advTweenInit(&cur.x, 0.0f);
      advTweenInit(&prev.x, 0.0f);
      advTweenInit(&cur.alpha, 1.0f);
      advTweenInit(&prev.alpha, 0.0f);
    }
    std::snprintf(p->path, sizeof p->path, "%s", path);
    // Also reached for an unchanged path when the earlier load returned null: the reused pointer
    // is null then, so the picture is tried again.
    if (cur.image == nullptr && path[0] != '\0') {
      cur.image = gptLoadTid(archive, path, nullptr, 2, false, true, false);
      if (cur.image == nullptr) QV_LOG_WARN("help: the picture \"%s\" cannot be loaded", path);
    }
    p->state = 2;
  }
  if (p->state == 2) {
    // A picture that failed shows the page without it.
    const bool waiting = cur.image != nullptr && texPoolGetState(cur.image) != 2 && !gptIsLoadFailed(cur.image);
    if (!waiting) {
      // The new picture starts to slide in only now, when it can be drawn. The window fade matters
      // for the first page; later it is already at or on its way to 1.
      advTweenStart(&p->fade, 1.0f, 0.5f);
      advTweenStart(&cur.x, 0.0f, 0.2f);
      advTweenStart(&cur.alpha, 1.0f, 0.2f);
      pageSetComment(win, p);
      advTweenInit(&p->markerAlpha, 1.0f);
      p->state = 3;
      QV_LOG_INFO("help: entry %d page %d of %d shown%s", p->key, p->page, p->pageCount,
                  imageReady(cur.image) ? " with its picture" : "");
    }
  }
  // The y tweens are left out: they are set to 0 at creation and keep that value.
  for (AdvTween* t : {&p->fade, &cur.x, &cur.depth, &cur.alpha, &prev.x, &prev.depth, &prev.alpha, &p->markerLeft,
                      &p->markerRight, &p->markerAlpha}) {
    advTweenStep(t);
  }
}

void pageInput(WndObject* win, HelpPageData* p) {
  // A window opened on page 1 or later takes no page turns at all, not even from decide.
  if (p->requestedStart >= 1) return;
  const uint32_t mouse = uiMouseArrowsLR(nullptr, 0, 88.0f, 872.0f, 480.0f);
  int32_t target = p->page;
  bool arrow = false;
  // Decide only goes forward. On the last page the clamp below brings the target back, so the
  // press has no effect and makes no sound.
  if (padGetTrigger(pad(), padDecideMask) != 0) {
    target = p->page + 1;
  } else {
    if ((padGetTrigger(pad(), kHelpLeft | kHelpRight) | mouse) != 0) p->arrowUsed = true;
    if (p->arrowUsed) {
      const uint32_t repeat = padGetRepeat(pad(), kHelpLeft | kHelpRight) | mouse;
      if ((repeat & kHelpLeft) != 0) {
        target = p->page - 1;
        arrow = true;
      } else if ((repeat & kHelpRight) != 0) {
        target = p->page + 1;
        arrow = true;
      }
    }
  }
  // The upper limit has to come first. With a page count of 0 it gives -1, which the lower limit
  // then lifts to 0; the other way round the page would end up as -1.
  if (target > p->pageCount - 1) target = p->pageCount - 1;
  if (target < 0) target = 0;
  if (target == p->page) return;
  HelpSlot& cur = p->slots[0];
  HelpSlot& prev = p->slots[1];
  const bool back = target < p->page;
  // Going forward, the old picture leaves to -960 and the new one waits at 960; going back, both
  // signs flip. The new one stays parked there until pageTick has its picture.
  advTweenStartFrom(&prev.x, 0.0f, back ? 960.0f : -960.0f, 0.25f);
  advTweenInit(&cur.x, back ? -960.0f : 960.0f);
  if (arrow) {
    // Starts the marker 15 outward and lets it spring back. Only arrow turns do this; turning with
    // decide leaves the markers still.
    if (back) {
      advTweenStartFrom(&p->markerLeft, -15.0f, 0.0f, 0.25f);
    } else {
      advTweenStartFrom(&p->markerRight, 15.0f, 0.0f, 0.25f);
    }
  }
  wndPlaySystemSound(3);
  // The outgoing slot takes over the current opacity before fading, so a turn made during a
  // fade-in continues from there without a jump.
  prev.alpha = cur.alpha;
  advTweenStart(&prev.alpha, 0.0f, 0.25f);
  advTweenInit(&cur.alpha, 0.0f);
  // The load step moves the shown image into the previous slot, which slides it out.
  p->page = target;
  p->state = 1;
  (void)win;
}

// Draws at half the texture size from the top left corner, so a texture 1920 wide covers 960, the
// width of the page window. An image still loading or failed is skipped.
void drawSlot(const HelpSlot& s, float fade) {
  if (!imageReady(s.image)) return;
  SpriteDrawParam sprite;
  const float w = static_cast<float>(s.image->texture.width) * 0.5f;
  const float h = static_cast<float>(s.image->texture.height) * 0.5f;
  sprDrawParamInit(&sprite, w, h);
  sprDrawParamSetTexture(&sprite, s.image, 0, 0, 0, 0);
  sprite.pivotX = 0.0f;
  sprite.pivotY = 0.0f;
  sprite.a = s.alpha.current * fade;
  primDrawSprite(&sprite, s.x.current, s.y.current, s.depth.current);
}

int32_t helpPageProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  HelpPageData* p = pageData(win);
  switch (msg) {
    case kWndMsgTick:
      if (p != nullptr) pageTick(win, p);
      break;
    case kWndMsgInput:
      if (p != nullptr) pageInput(win, p);
      return 0;
    case kWndMsgDrawAfterBack:
      if (p != nullptr) {
        drawSlot(p->slots[1], p->fade.current);
        drawSlot(p->slots[0], p->fade.current);
        // markerAlpha is 0 until the first page is shown, so no markers appear over an empty
        // window. With three pages, page 0 has only the right marker, page 1 both and page 2 only
        // the left.
        const float alpha = p->fade.current * p->markerAlpha.current;
        // Each marker points the way its page turn goes.
        if (p->page > 0) uiDrawMark1(84.0f + p->markerLeft.current, 477.0f, alpha);
        if (p->page < p->pageCount - 1) uiDrawMark2(860.0f + p->markerRight.current, 477.0f, alpha);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (p != nullptr) {
        // The comment window and both pictures belong to the page and have to go before
        // uiCommonRelease gives up the data that points to them.
        if (p->comment != nullptr) p->comment = wndDestroy(p->comment);
        for (HelpSlot& s : p->slots) {
          if (s.image != nullptr) gptRelease(s.image);
          s.image = nullptr;
        }
      }
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

// Prepares the page with the fade at 0 and state 1, so nothing is visible until the first tick has
// started the load and the picture is settled. The record must not be null, which both callers
// check; the start page is not compared with the page count here.
WndObject* helpTopicCreate(const stHelp* record, int32_t startPage) {
  auto* p = static_cast<HelpPageData*>(uiAllocData(sizeof(HelpPageData), "uiHelpWndImage"));
  if (p == nullptr) return nullptr;
  for (HelpSlot& s : p->slots) {
    advTweenInit(&s.x, 0.0f);
    advTweenInit(&s.y, 0.0f);
    advTweenInit(&s.depth, 0.0f);
    advTweenInit(&s.alpha, 1.0f);
  }
  advTweenInit(&p->fade, 0.0f);
  advTweenInit(&p->markerLeft, 0.0f);
  advTweenInit(&p->markerRight, 0.0f);
  advTweenInit(&p->markerAlpha, 0.0f);
  p->record = record;
  p->key = dbHelpGetKey(record);
  p->requestedStart = startPage < 0 ? -1 : startPage;
  p->page = startPage < 0 ? 0 : startPage;
  p->pageCount = dbHelpCountPages(record);
  p->state = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiHelpWndImage";
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = helpPageProc;
  desc.transProc = wndTransNone;
  return uiCommonCreate(&desc, p, 0);
}

// ---- Frame ----

void closeInSlot(WndObject** slot, bool menuFrame) {
  // A missing or empty slot is left alone. The slot takes the close call's result, and
  // restoreCaller later tests it for null before making a new window.
  if (slot == nullptr || *slot == nullptr) return;
  *slot = menuFrame ? uiMenuFrameClose(*slot) : wndClose(*slot);
}

void restoreCaller(HelpWndData* d) {
  // Makes a window again only if the caller had one at opening and the slot is empty now. So a
  // caller that passed an empty slot gets nothing extra, and a window already standing there is
  // not overwritten.
  if (d->menuFrameSlot != nullptr && d->hadMenuFrame && *d->menuFrameSlot == nullptr) {
    *d->menuFrameSlot = uiMenuFrameCreate(d->menuTitle, d->menuMode);
  }
  if (d->keyGuideSlot != nullptr && d->hadKeyGuide && *d->keyGuideSlot == nullptr) {
    *d->keyGuideSlot = ifKeyAssignCreate(0.0f, 0.0f, true);
    ifKeyAssignClear(*d->keyGuideSlot);
    ifKeyAssignSetHelp(*d->keyGuideSlot, 0);
    ifKeyAssignSetHelp(*d->keyGuideSlot, 5);
  }
}

// Forces the list index into range, so -1 gives the first entry and an index past the end the
// last. Returns null for an empty list.
const stHelp* selectedEntry(WndObject* list) {
  HelpListData* l = listData(list);
  if (l == nullptr || l->entryCount == 0) return nullptr;
  int32_t i = wndListGetIndex(list);
  if (i < 0) i = 0;
  if (i >= l->entryCount) i = l->entryCount - 1;
  return l->entries[i].record;
}

// Passes input to whichever window is up, page before list, and then handles cancel and decide for
// it. The page branch always returns, so the cancel that leaves a page cannot also close the list
// behind it.
void frameInput(WndObject* win, HelpWndData* d) {
  const bool cancel = padGetTrigger(pad(), padCancelMask) != 0;
  if (d->pageWnd != nullptr) {
    wndInput(d->pageWnd, nullptr);
    if (!cancel) return;
    d->pageWnd = wndDestroy(d->pageWnd);
    if (d->listMode) {
      // If the list cannot be rebuilt, listWnd stays null and the next tick ends the browser.
      d->listWnd = helpListCreate();
      if (d->listWnd != nullptr) wndListSetState(d->listWnd, &d->listState);
      restoreCaller(d);
    }
    wndPlaySystemSound(2);
    QV_LOG_INFO("help: back from the pages");
    return;
  }
  if (!d->listMode || d->listWnd == nullptr) return;
  wndInput(d->listWnd, nullptr);
  if (cancel) {
    d->listWnd = wndDestroy(d->listWnd);
    wndPlaySystemSound(2);
    return;
  }
  if (padGetTrigger(pad(), padDecideMask) == 0) return;
  const stHelp* entry = selectedEntry(d->listWnd);
  if (entry == nullptr) {
    wndPlaySystemSound(6);
    return;
  }
  // The page is made while the list still exists. If that fails, the error sound plays and the
  // list, the new mark and the caller's windows are all as before.
  d->pageWnd = helpTopicCreate(entry, -1);
  if (d->pageWnd == nullptr) {
    wndPlaySystemSound(6);
    return;
  }
  wndPlaceAfter(d->pageWnd, win);
  const int32_t key = dbHelpGetKey(entry);
  if (key != 0) dbClearHelpNewMark(key);
  closeInSlot(d->menuFrameSlot, true);
  closeInSlot(d->keyGuideSlot, false);
  // Has to happen before the list is destroyed on the next line, since the state is read from the
  // window itself.
  wndListGetState(d->listWnd, &d->listState);
  d->listWnd = wndDestroy(d->listWnd);
  wndPlaySystemSound(0);
  QV_LOG_INFO("help: entry %d opened from the list", key);
}

int32_t helpWndProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  HelpWndData* d = frameData(win);
  switch (msg) {
    case kWndMsgInput:
      if (d != nullptr) frameInput(win, d);
      return 0;
    case kWndMsgTick:
      // Ending is decided here, not in the input code: input only clears pointers. The finished
      // test keeps this from repeating on later ticks.
      if (d != nullptr && d->pageWnd == nullptr && d->listWnd == nullptr && !wndIsFinished(win)) {
        wndSetFinished(win);
        QV_LOG_INFO("help: the browser closes");
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        // The frame owns these windows and the listup array, so they go with it. The menu frame
        // and key guide belong to the caller and are not touched.
        for (WndObject** w : {&d->pageWnd, &d->bgWnd, &d->listWnd, &d->underWnd}) {
          if (*w != nullptr) *w = wndDestroy(*w);
        }
        if (d->listup != nullptr) uiFreeData(d->listup);
        d->listup = nullptr;
      }
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

// Darkens what lies behind with a black rectangle at half the window's own alpha, so it follows
// any fade of the window.
int32_t helpUnderProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgDrawAfterBack) {
    WndRect r{};
    if (wndGetRect(win, &r)) {
      uiDrawRect(r.x0, r.y0, wndGetDrawDepth(win), r.x1 - r.x0, r.y1 - r.y0, 0.0f, 0.0f, 0.0f, wndGetAlpha(win) * 0.5f);
    }
  }
  return wndDefProc(win, msg, a, b);
}

WndObject* plainWindow(const char* name, uint32_t style, WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = proc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

// Makes only the frame, without list or page; the opening function has to add one before the next
// tick, or the browser finishes at once. It also notes which of the caller's slots were filled,
// since they may be emptied later.
WndObject* helpCreateFrame(WndObject** menuFrameSlot, WndObject** keyGuideSlot) {
  auto* d = static_cast<HelpWndData*>(uiAllocData(sizeof(HelpWndData), "uiHelpWnd"));
  if (d == nullptr) {
    QV_LOG_WARN("help: no memory for the browser");
    return nullptr;
  }
  d->menuFrameSlot = menuFrameSlot;
  d->keyGuideSlot = keyGuideSlot;
  d->hadMenuFrame = menuFrameSlot != nullptr && *menuFrameSlot != nullptr;
  d->hadKeyGuide = keyGuideSlot != nullptr && *keyGuideSlot != nullptr;
  d->menuTitle = 0;
  d->menuMode = 1;
  wndListStateInit(&d->listState);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiHelpWnd";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = helpWndProc;
  desc.transProc = wndTransNone;
  WndObject* frame = uiCommonCreate(&desc, d, 0);
  if (frame == nullptr) QV_LOG_WARN("help: the browser cannot be made");
  return frame;
}

WndObject* helpOpenListMode(bool dim, WndObject** menuFrameSlot, WndObject** keyGuideSlot) {
  WndObject* frame = helpCreateFrame(menuFrameSlot, keyGuideSlot);
  HelpWndData* d = frameData(frame);
  // A failed frame is noticed here through its missing data, so this relies on frameData giving
  // null for a null frame.
  if (d == nullptr) return nullptr;
  if (dim && d->underWnd == nullptr) d->underWnd = plainWindow("uiHelpWndUnder", 0x180, helpUnderProc);
  d->listMode = true;
  d->listWnd = helpListCreate();
  if (d->hadMenuFrame) {
    // Kept in the frame data as well, so that restoreCaller can remake the menu frame with the
    // same title and mode after a page.
    d->menuTitle = kHelpMenuTitle;
    d->menuMode = 1;
    uiMenuFrameSetTitle(*menuFrameSlot, kHelpMenuTitle, false);
    uiMenuFrameSetMode(*menuFrameSlot, 1, false);
  }
  if (d->hadKeyGuide) {
    ifKeyAssignClear(*keyGuideSlot);
    ifKeyAssignSetHelp(*keyGuideSlot, 0);
    ifKeyAssignSetHelp(*keyGuideSlot, 5);
  }
  QV_LOG_INFO("help: the list is open");
  return frame;
}

// A list opened for a category starts on that category's first unread entry, else on its first, so
// the help that was asked for is one decide away.
void helpSelectCategory(WndObject* frame, int32_t category) {
  HelpWndData* d = frameData(frame);
  const HelpListData* l = d != nullptr ? listData(d->listWnd) : nullptr;
  if (l == nullptr) return;
  int32_t first = -1;
  for (int32_t i = 0; i < l->entryCount; ++i) {
    if (l->entries[i].record == nullptr || dbHelpGetCategory(l->entries[i].record) != category) continue;
    if (dbIsHelpNew(l->entries[i].key)) {
      first = i;
      break;
    }
    if (first < 0) first = i;
  }
  // Example: with entries of the category at 3, 5 and 8 and only 5 unread, the cursor goes to 5;
  // with none unread, to 3. Without a match first stays -1, and a new list already starts at 0, so
  // neither case needs a move.
  if (first > 0) wndListSetIndex(d->listWnd, first);
}

}  // namespace

// Key 0 opens the whole list instead of a topic. Otherwise the topic opens directly on its first
// page with no list behind it, so cancel ends the browser.
WndObject* uiHelpWndOpenTopic(int32_t key) {
  dbSetSystemFlag(kHelpFlag, 1);
  if (key == 0) return helpOpenListMode(false, nullptr, nullptr);
  WndObject* frame = helpCreateFrame(nullptr, nullptr);
  HelpWndData* d = frameData(frame);
  if (d == nullptr) return nullptr;
  // Comes before the count and the listing below, so that both already include this topic.
  dbSetHelpOpen(key, true);
  int32_t count = 0;
  if (dbGetHelpOpenCount(&count) && count > 0) {
    d->listup = static_cast<const stHelp**>(uiAllocData(sizeof(const stHelp*) * static_cast<size_t>(count),
                                                        "UiHelpListup-Data_0"));
    if (d->listup != nullptr) {
      d->listupCapacity = count;
      d->listupCount = dbListOpenHelp(d->listup, count);
    }
  }
  // The table itself, not the unlock list, names the entry: a full unlock list must not hide it.
  const stHelp* entry = dbSearchHelp(key);
  if (entry != nullptr) {
    d->bgWnd = plainWindow("uiHelpWndBg", 0, nullptr);
    d->pageWnd = helpTopicCreate(entry, 0);
    if (d->pageWnd != nullptr) wndPlaceAfter(d->pageWnd, frame);
    QV_LOG_INFO("help: topic %d opened", key);
  } else {
    // The frame is still returned. Having neither page nor list, it finishes on its next tick, so
    // the caller needs no special case for an unknown key.
    QV_LOG_WARN("help: there is no help entry %d", key);
  }
  return frame;
}

// Both slots may be null or point to null. While a page is shown the caller's variables become
// null, so the caller must read them anew and not keep copies of the window pointers.
WndObject* uiHelpWndOpenFromMenu(WndObject** menuFrameSlot, WndObject** keyGuideSlot) {
  dbSetSystemFlag(kHelpFlag, 1);
  return helpOpenListMode(false, menuFrameSlot, keyGuideSlot);
}

WndObject* uiHelpWndOpenCategory(int32_t category, bool dim) {
  WndObject* frame = helpOpenListMode(dim, nullptr, nullptr);
  helpSelectCategory(frame, category);
  return frame;
}

WndObject* uiHelpWndOpenList(int32_t category) {
  WndObject* frame = helpOpenListMode(false, nullptr, nullptr);
  helpSelectCategory(frame, category);
  return frame;
}

// More than a query: this call passes input to the frame, and from there to the list or page. The
// caller has to poll it regularly or the browser does not react. After the last cancel it still
// returns true until a tick has marked the frame as finished.
bool uiHelpWndIsOpen(WndObject* frame) {
  if (frame == nullptr || frameData(frame) == nullptr) return false;
  wndInput(frame, nullptr);
  return !wndIsFinished(frame);
}

// Works at any moment, since the frame's procedure takes down the list or page with it. The null
// result lets the caller clear its pointer in the same statement.
WndObject* uiHelpWndClose(WndObject* frame) {
  if (frame != nullptr) wndDestroy(frame);
  return nullptr;
}

// Null while the list is showing. The page window is destroyed on cancel, so fetch it anew instead
// of storing it.
WndObject* uiHelpWndGetTopicWindow(WndObject* frame) {
  const HelpWndData* d = frameData(frame);
  return d != nullptr ? d->pageWnd : nullptr;
}

// True once the last page is reached, not when the window closes: a topic with one page is
// finished from the start. With no pages it stays false, as page 0 never equals -1.
bool uiHelpTopicIsFinished(const WndObject* page) {
  const HelpPageData* p = pageData(page);
  return p != nullptr && p->page == p->pageCount - 1;
}

int32_t uiHelpPageGetIndex(const WndObject* page) {
  const HelpPageData* p = pageData(page);
  return p != nullptr ? p->page : -1;
}

int32_t uiHelpPageGetCount(const WndObject* page) {
  const HelpPageData* p = pageData(page);
  return p != nullptr ? p->pageCount : 0;
}

// Null while a page is shown. Coming back from a page creates a new list window, so an older
// pointer is no longer valid.
WndObject* uiHelpWndGetList(WndObject* frame) {
  const HelpWndData* d = frameData(frame);
  return d != nullptr ? d->listWnd : nullptr;
}

bool uiHelpListRowMarkup(WndObject* frame, int32_t slot, char* out, size_t size) {
  WndObject* list = uiHelpWndGetList(frame);
  const HelpListData* l = listData(list);
  if (l == nullptr || out == nullptr || size == 0) return false;
  // Cleared first because helpRowMarkup appends, and writes nothing for a slot without an entry;
  // the empty string then becomes the false result.
  out[0] = '\0';
  WndListState s{};
  wndListGetState(list, &s);
  helpRowMarkup(l, list, s.topItem + slot + 1, out, size);
  return out[0] != '\0';
}

// Uses the same calculation as the drawing code but does not ask whether the list is active, so it
// can return a bar that is not being drawn.
bool uiHelpListCursorBar(WndObject* frame, float* x, float* y, float* w) {
  WndObject* list = uiHelpWndGetList(frame);
  const HelpListData* l = listData(list);
  return l != nullptr && x != nullptr && y != nullptr && w != nullptr && helpCursorBar(l, list, x, y, w);
}

int32_t uiHelpWndGetListIndex(WndObject* frame) {
  WndObject* list = uiHelpWndGetList(frame);
  return list != nullptr ? wndListGetIndex(list) : -1;
}
