// The windows the base opens itself: the yes/no questions, the dungeon information pane and the
// time-leap place selector.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/world/SlgBaseInternal.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// From the place list's foot to the centre of the time-leap question: half its box and a small gap.
constexpr float kSlgLeapQuestionDrop = 60.0f;

// The text goes into "%s" arguments and string searches, where a null pointer is not allowed.
const char* slgText(const char* s) { return s != nullptr ? s : ""; }

// A missing pad counts as no cancel.
bool slgCancel(PadState* pad) { return pad != nullptr && padGetTrigger(pad, padCancelMask) != 0; }

void slgPaneCloseWindows(SlgDungeonPane& p) { slgCloseDetached({&p.enemies, &p.caption, &p.name, &p.main}); }

}  // namespace

void slgCloseDetached(std::initializer_list<WndObject**> windows) {
  // The user data is cleared before the close, so a window procedure that still gets messages
  // finds null and leaves the owner's block alone. Windows that are already null are skipped,
  // which makes repeated calls harmless.
  for (WndObject** w : windows) {
    if (*w != nullptr) {
      wndSetUserData(*w, nullptr);
      wndClose(*w);
    }
    *w = nullptr;
  }
}

// ---- Confirm dialogs ----

WndObject* slgBaseConfirmDialog(const SlgMapSymbol* symbol, int32_t kind) {
  char text[256];
  // Kind 1 builds a question around the dungeon's name; other kinds use one fixed text and ignore
  // the symbol.
  if (kind == 1) {
    const char* format = dbGetStrTown(10);
    std::snprintf(text, sizeof text, "%s", format != nullptr ? format : "");
    // The question names the dungeon: "%s" in the text is replaced, never read as a format.
    const char* at = std::strstr(text, "%s");
    if (at != nullptr) {
      char out[256];
      // The part before the mark, the name and the part after it are joined. "Enter %s?" with the
      // name "Cave" copies 6 characters, adds "Cave" and then "?". A second buffer is needed
      // because snprintf must not read from the buffer it writes.
      std::snprintf(out, sizeof out, "%.*s%s%s", static_cast<int>(at - text), text, slgBaseSymbolName(symbol), at + 2);
      std::memcpy(text, out, sizeof text);
    } else if (text[0] == '\0') {
      // When the table has no text, the name alone is the question, so the box is not left blank.
      std::snprintf(text, sizeof text, "%s", slgBaseSymbolName(symbol));
    }
  } else {
    std::snprintf(text, sizeof text, "%s", slgText(dbGetStrSystem(445)));
  }
  WndObject* dialog = uiAnswerCheckWindowCreate(text, -9999.0f, -9999.0f, -9999.0f, -9999.0f, 0.0f, 0.0f);
  if (dialog == nullptr) return nullptr;
  // The value 1 means yes, and slgBaseConfirmAnswer relies on it; other values are read as no.
  uiAnswerCheckWindowAddChoice(dialog, slgText(dbGetStrSystem(1)), 1);
  uiAnswerCheckWindowAddChoice(dialog, slgText(dbGetStrSystem(2)), 0);
  uiAnswerCheckWindowSetCursor(dialog, 0);
  return dialog;
}

// Returns 0 while the question is open, 1 for yes and 2 for no. A dialog that could not be made
// counts as no, so the caller does not wait forever. Closing the window is left to the caller.
int32_t slgBaseConfirmAnswer(WndObject* dialog, PadState* pad) {
  if (dialog == nullptr) return 2;
  // Until the window is ready, cancel is ignored too, so a press cannot dismiss the question
  // early.
  if (!uiAnswerCheckWindowIsReady(dialog)) return 0;
  int32_t value = -1;
  if (uiAnswerCheckWindowGetResult(dialog, &value)) {
    slgSound(value == 1 ? kSlgSoundDecide : kSlgSoundCancel);
    return value == 1 ? 1 : 2;
  }
  if (slgCancel(pad)) {
    slgSound(kSlgSoundCancel);
    return 2;
  }
  return 0;
}

// ---- Dungeon information pane ----

int32_t slgPaneTurn(int32_t page, int32_t pageCount, int32_t direction) {
  // Pages run from 1 to pageCount - 1 and wrap at both ends. With a count of 4, going on from 3
  // gives 1 and going back from 1 gives 3. A count below 2 has no page to turn to.
  if (pageCount < 2) return page;
  page += direction;
  if (page >= pageCount) page = 1;
  if (page < 1) page = pageCount - 1;
  return page;
}

void slgBasePaneFree(SlgBaseSystem* base) {
  SlgDungeonPane& p = base->pane;
  slgPaneCloseWindows(p);
  // Clearing the entry makes the next slgBasePaneUpdate treat its target as new. The suppressed
  // flag is left alone, so freeing the pane does not cancel a suspend.
  p.entry = nullptr;
  p.linkCount = 0;
  p.pageCount = 0;
}

const stDungeon* slgPaneDungeon(const SlgDungeonPane& p) {
  if (p.linkCount < 1 || p.page < 1) return nullptr;
  // Page 1 is links[0]. The clamp keeps a stale page number inside the list.
  return p.links[std::clamp(p.page - 1, 0, p.linkCount - 1)];
}

int32_t slgPaneNameFontWidth(float width) {
  // Names up to 210 wide keep the 16-wide font, and wider ones shrink in proportion. A width of
  // 300 gives 16 * 0.7 = 11.2, cut to 11.
  const float fit = width > 210.0f ? 210.0f / width : 1.0f;
  return static_cast<int32_t>(16.0f * fit);
}

namespace {

int32_t slgPaneMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  const auto* p = static_cast<const SlgDungeonPane*>(wndGetUserData(win));
  // A count of 3 means two linked dungeons, the first case in which there is anything to turn to.
  if (p != nullptr && msg == kWndMsgDrawAfterBack && p->pageCount >= 3) {
    // Page arrows beside the pane.
    const float y = wndGetClientY(win) + wndGetClientH(win) * 0.5f + 4.0f;
    uiDrawSpriteA(271, wndGetClientX(win) - 22.0f, y, 0.0f, wndGetAlpha(win));
    uiDrawSpriteA(272, wndGetClientX(win) + wndGetClientW(win) + 5.0f, y, 0.0f, wndGetAlpha(win));
  }
  return wndDefProc(win, msg, a, b);
}

int32_t slgPaneNameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  const auto* p = static_cast<const SlgDungeonPane*>(wndGetUserData(win));
  const stDungeon* d = p != nullptr ? slgPaneDungeon(*p) : nullptr;
  // The icon belongs to the dungeon on the current page. It is looked up at draw time, and a pane
  // without a dungeon shows none.
  if (d != nullptr && msg == kWndMsgDrawAfterBack && dbIsDungeonFlag6(d))
    uiDrawIcon(318, wndGetClientX(win) + 364.0f, wndGetClientY(win) - 2.0f, 0.0f, wndGetAlpha(win), 1.0f);
  return wndDefProc(win, msg, a, b);
}

WndObject* slgPaneChild(const char* name, float x, float y, float w, float h, int32_t colour, int32_t fontW,
                        int32_t fontH, WndProc proc, SlgDungeonPane* p) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  // The owner is attached after wndCreate returns, so the procedures test it for null before using
  // it.
  wndSetUserData(win, p);
  wndSetTextColour(win, colour);
  wndSetFont(win, 0, fontW, fontH);
  wndSetEdging(win, false);
  return win;
}

// Builds the pane afresh for the current page, also after a page turn or a change of side. The
// frame is made near the top left with a provisional size, the inner windows are placed from its
// measurements, and then it is resized and the group is moved to its final corner.
void slgPaneCreate(SlgBaseSystem* base) {
  SlgDungeonPane& p = base->pane;
  slgPaneCloseWindows(p);
  if (p.pageCount < 2) return;
  const stDungeon* d = slgPaneDungeon(p);
  if (d == nullptr) return;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slgBaseDungeonInfoWindow";
  desc.frameType = 6;
  desc.x = 0.0f;
  desc.y = 11.0f;
  desc.w = 295.0f;
  desc.h = 186.0f;
  desc.proc = slgPaneMainProc;
  p.main = wndCreate(&desc);
  if (p.main == nullptr) return;
  wndSetUserData(p.main, &p);
  float b4 = 0.0f, v4 = 0.0f, b6 = 0.0f, v6 = 0.0f;
  wndGetFrameBorderSize(4, &b4, &v4);
  wndGetFrameBorderSize(6, &b6, &v6);
  // The name stands on the band along the pane's top, the caption and the list below it: measured
  // from the window's top, not from its body, so the name never rises out of the pane.
  float top = 0.0f;
  wndGetPos(p.main, nullptr, &top);
  const float cx = wndGetClientX(p.main), y0 = top, w = b4 + 219.0f;
  p.name = slgPaneChild("slgBaseDungeonInfoNameWindow", cx, y0, w, 24.0f, 13, 18, 22, slgPaneNameProc, &p);
  const char* name = slgText(dbDungeonGetName(d));
  // The name is set in a 16-wide font; measured at the window's 18 and scaled.
  const float nameWidth = p.name != nullptr ? wndTextWidth(p.name, name) * 16.0f / 18.0f : 0.0f;
  // The measured width decides the font size. A name 270 wide at 18 is 240 at 16, and 210 / 240 *
  // 16 gives size 14.
  std::snprintf(p.nameText, sizeof p.nameText, "#FontPos[8,0]#FontSize[%d,%d]%s", slgPaneNameFontWidth(nameWidth), 20,
                name);
  wndSetTextString(p.name, p.nameText);
  p.caption = slgPaneChild("slgBaseDungeonInfoAppWindow", cx, y0 + 27.0f, w, 22.0f, 7, 16, 20, nullptr, &p);
  wndSetTextString(p.caption, slgText(dbGetStrTown(9)));
  const float ey = y0 + 50.0f;
  p.enemies = slgPaneChild("slgBaseDungeonInfoListWindow", cx + 9.0f, ey, w - 9.0f, 159.0f, 7, 16, 20, nullptr, &p);
  wndSetTextSpacing(p.enemies, 0.0f, 0.0f);
  const stChara* enemies[8];
  // The count is clamped to the 8 slots of the array, which also turns a negative result into 0.
  const int32_t n = std::clamp(dbDungeonListEnemies(d, enemies, 8, 3), 0, 8);
  size_t used = 0;
  p.enemyText[0] = '\0';
  // snprintf returns the length it wanted to write, so a cut-off name pushes used to the buffer
  // size or beyond. The loop test then stops before the subtraction of used could wrap round.
  for (int32_t i = 0; i < n && used < sizeof p.enemyText; ++i) {
    const int written = std::snprintf(p.enemyText + used, sizeof p.enemyText - used, "%s%s", i > 0 ? "\n" : "",
                                      slgText(dbCharaGetName(enemies[i])));
    if (written < 0) break;
    used += static_cast<size_t>(written);
  }
  // A dungeon with no listed enemies shows a set text in place of an empty list.
  if (n == 0) std::snprintf(p.enemyText, sizeof p.enemyText, "%s", slgText(dbGetStrMenu(411)));
  wndSetTextString(p.enemies, p.enemyText);
  // The pane reaches round the enemy list.
  const float width = cx + w + b6 - 9.0f;
  // The 11 taken off is the provisional y of the frame. With the top at 11, ey is 61 and the
  // height is 61 + 159 - 11 = 209 plus the lower border.
  const float height = ey + 159.0f - 11.0f + v6;
  wndSetSize(p.main, width, height);
  const bool listOpen = (base->table.listFlags & kSlgListOpen) != 0;
  // Side 1 is the left edge and 0 the right. The pane goes left only when the cursor is in the
  // right half and the symbol list is closed, which keeps it away from the cursor.
  p.side = !listOpen && base->cursor.screenX > kSlgScreenW * 0.5f ? 1 : 0;
  const float x = p.side == 1 ? 14.0f : kSlgScreenW - width - 14.0f;
  const float y = kSlgScreenH - height - 52.0f;
  wndSetPos(p.main, x, y, false);
  // The frame is moved to an absolute point and the inner windows by an offset. The group was laid
  // out from (0, 11), so the shift is x across and y - 11 down.
  for (WndObject* c : {p.name, p.caption, p.enemies}) wndSetPos(c, x, y - 11.0f, true);
  // The frame is raised first, so the three text windows end up above it.
  for (WndObject* c : {p.main, p.name, p.caption, p.enemies}) wndBringToFront(c);
}

void slgPaneBuild(SlgBaseSystem* base, const SlgSymbolEntry* e) {
  SlgDungeonPane& p = base->pane;
  p.entry = e;
  p.linkCount = dbListLinkedDungeonsFirst(e->symbol->dungeon, p.links, 8);
  // The list has 8 slots. The clamp bounds the count that slgPaneDungeon and the page count depend
  // on.
  p.linkCount = std::clamp(p.linkCount, 0, 8);
  // Page numbers start at 1, so the count is one more than the number of dungeons: three links
  // give 4 and pages 1 to 3.
  p.pageCount = p.linkCount + 1;
  p.page = 1;
  slgPaneCreate(base);
}

}  // namespace

// Keeps the pane in step with the targeted symbol. No dungeon target closes it, a different one
// rebuilds it at page 1, and the same one lets pad or mouse turn the page.
void slgBasePaneUpdate(SlgBaseSystem* base, PadState* pad) {
  SlgDungeonPane& p = base->pane;
  if (p.suppressed) return;
  const SlgSymbolEntry* e = slgBaseTargetedEntry(base);
  if (e == nullptr || e->symbol == nullptr || e->symbol->kind != kSlgSymbolDungeon || e->symbol->dungeon == nullptr) {
    slgBasePaneFree(base);
    return;
  }
  // Entries are compared by address. On the call that builds a pane, page input is not read.
  if (p.entry != e) {
    slgBasePaneFree(base);
    slgPaneBuild(base, e);
    return;
  }
  if (p.pageCount < 2) return;
  bool next = pad != nullptr && padGetTrigger(pad, 0x200) != 0;
  bool previous = pad != nullptr && padGetTrigger(pad, 0x100) != 0;
  // The mouse is looked at only when the pad has not asked for a turn.
  if (p.main != nullptr && !next && !previous && mouseState().click[kMouseButtonLeft] != 0) {
    // The arrows beside the pane's title.
    const MouseState& m = mouseState();
    float x = 0.0f, y = 0.0f;
    wndGetPos(p.main, &x, &y);
    // The click areas are measured from the pane's corner. With the pane at x = 14, the back arrow
    // takes 10 to 26 and the forward arrow 244 to 260.
    const bool row = m.y >= y + 115.0f && m.y < y + 135.0f;
    previous = row && m.x >= x - 4.0f && m.x <= x + 12.0f;
    next = row && m.x >= x + 230.0f && m.x <= x + 246.0f;
  }
  if (!next && !previous) return;
  // If both directions are pressed together, forward wins.
  p.page = slgPaneTurn(p.page, p.pageCount, next ? 1 : -1);
  // With a single dungeon the page cannot change, so there is no sound and no rebuild.
  if (p.pageCount > 2) {
    slgSound(kSlgSoundPage);
    slgPaneCreate(base);
  }
}

void slgBasePaneSide(SlgBaseSystem* base) {
  SlgDungeonPane& p = base->pane;
  if (p.main == nullptr) return;
  const bool listOpen = (base->table.listFlags & kSlgListOpen) != 0;
  const float half = kSlgScreenW * 0.5f;
  // The pane changes sides only 60 display pixels past the middle, so it does not flicker there.
  const float margin = 60.0f * kSlgDisplayToScreenX;
  // An open list forces the pane to the right. slgPaneCreate picks the side again from the plain
  // middle, and a cursor beyond the margin gives the opposite side there, so the rebuild does not
  // repeat each frame.
  if ((p.side == 0 && !listOpen && base->cursor.screenX > half + margin) ||
      (p.side == 1 && (listOpen || base->cursor.screenX <= half - margin)))
    slgPaneCreate(base);
}

// ---- Time-leap selector ----

uint32_t slgListInput(WndObject*) {
  // wndInput passes just the window, so the pad is fetched here. No pad means no input.
  const PadState* pad = padGet(0);
  if (pad == nullptr) return 0;
  uint32_t bits = 0;
  if (padGetTrigger(pad, padDecideMask) != 0) bits |= kWndInDecideMark | kWndInFinish | kWndInDecide;
  if (padGetTrigger(pad, padCancelMask) != 0) bits |= kWndInCancel;
  // Holding the key repeats the move, and the First bit is added only on the frame of the press.
  // Down works the same way.
  if (padGetRepeat(pad, kPadUp) != 0) bits |= padGetTrigger(pad, kPadUp) != 0 ? kWndInUp | kWndInUpFirst : kWndInUp;
  if (padGetRepeat(pad, kPadDown) != 0) bits |= padGetTrigger(pad, kPadDown) != 0 ? kWndInDown | kWndInDownFirst : kWndInDown;
  return bits;
}

// Forgets the windows without closing them, so slgTimeLeapClose must have run first. On a restart,
// slgReleaseWork sees to that.
void slgTimeLeapReset(SlgTimeLeap* leap) {
  leap->window = leap->select = leap->confirm = nullptr;
  leap->placeCount = 0;
  leap->state = 0;
  leap->chosen = nullptr;
  leap->selected = 0;
  leap->confirming = false;
  leap->finished = false;
  leap->inputBits = 0;
  for (int32_t i = 0; i < kSlgTimeLeapPlaces; ++i) {
    leap->places[i] = SlgMapSymbol{};
    leap->lines[i] = WndTextLine{};
    leap->texts[i][0] = '\0';
  }
}

int32_t slgTimeLeapFillPlaces(SlgTimeLeap* leap) {
  leap->placeCount = 0;
  for (int32_t id = 1; id <= 4 && leap->placeCount < kSlgTimeLeapPlaces; ++id) {
    const stArea* area = dbSearchArea(id);
    if (area == nullptr || !dbIsAreaOpen(area)) continue;
    // The count rises only when the symbol was made, so a failed slot is used again. If area 2 is
    // closed, areas 1, 3 and 4 take rows 0, 1 and 2; a row number is therefore not an area id.
    if (slgBaseMakePlaceSymbol(area, &leap->places[leap->placeCount])) ++leap->placeCount;
  }
  return leap->placeCount;
}

void slgTimeLeapLineText(const SlgMapSymbol& place, char* out, int32_t size) {
  // The area record's id is preferred, with the symbol's own areaId for a place that has no
  // record. The icon number follows from it: id 1 gives icon 329.
  const int32_t id = place.area != nullptr ? dbAreaGetId(place.area) : place.areaId;
  const bool event = place.area != nullptr && dbAreaHasNews(place.area);
  const bool notice = slgAreaHasAvatarNotice(id);
  std::snprintf(out, static_cast<size_t>(size), "#Icon[%d]%s%s%s", id + 328, slgBaseSymbolName(&place),
                event ? "#FontPos[212,@]#Icon[303]" : "", notice ? "#FontPos[276,@]#Icon[325]" : "");
}

namespace {

int32_t slgLeapSelectProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* leap = static_cast<SlgTimeLeap*>(wndGetUserData(win));
  // The bits are kept for slgTimeLeapRun, which reads them straight after its wndInput call.
  if (leap != nullptr && msg == kWndMsgInput) leap->inputBits = static_cast<uint32_t>(a);
  // The pointer is dropped when the list goes away by another route, and slgTimeLeapRun then
  // stops. The comparison keeps a different window from clearing it.
  if (leap != nullptr && msg == kWndMsgUnlinked && leap->select == win) leap->select = nullptr;
  return wndDefProc(win, msg, a, b);
}

int32_t slgLeapWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* leap = static_cast<SlgTimeLeap*>(wndGetUserData(win));
  if (leap != nullptr && msg == kWndMsgUnlinked && leap->window == win) leap->window = nullptr;
  return wndDefProc(win, msg, a, b);
}

void slgLeapCloseList(SlgTimeLeap& leap) { slgCloseDetached({&leap.select, &leap.window}); }

}  // namespace

bool slgTimeLeapOpen(SlgBaseSystem* base) {
  SlgTimeLeap& leap = base->leap;
  // The places must have been filled beforehand by slgTimeLeapFillPlaces; with none there is no
  // selector.
  if (leap.placeCount == 0) return false;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slgTimeLeapWindow";
  desc.frameType = 6;
  desc.x = 307.0f;
  desc.y = 185.0f;
  desc.w = 345.0f;
  desc.h = 171.0f;
  desc.proc = slgLeapWindowProc;
  leap.window = wndCreate(&desc);
  if (leap.window == nullptr) return false;
  wndSetUserData(leap.window, &leap);
  wndSetTextColour(leap.window, 13);
  wndSetFont(leap.window, 0, 18, 22);
  wndSetTextPos(leap.window, 0.0f, -24.0f);
  wndSetTextString(leap.window, slgText(dbGetStrSystem(443)));
  // The description is initialised again so that nothing from the frame window carries over into
  // the list window.
  wndDescInit(&desc);
  desc.name = "slgTimeLeapSelectTimeWindow";
  desc.style = kWndStyleList | kWndStyleCursorSprite;
  desc.frameType = 0;
  desc.x = wndGetContentX(leap.window);
  desc.y = wndGetContentY(leap.window);
  desc.w = wndGetClientW(leap.window);
  desc.h = wndGetClientH(leap.window) + 20.0f;
  desc.proc = slgLeapSelectProc;
  leap.select = wndCreate(&desc);
  if (leap.select == nullptr) {
    // The frame window already exists here and is closed, so a failed open leaves no window
    // behind.
    slgLeapCloseList(leap);
    return false;
  }
  wndSetUserData(leap.select, &leap);
  wndSetNoCursorPos(leap.select);
  wndShowCursor(leap.select);
  wndSetEdging(leap.select, true);
  wndSetFont(leap.select, 0, 18, 22);
  wndSetTextSpacing(leap.select, 0.0f, 8.02f);
  for (int32_t i = 0; i < leap.placeCount; ++i) {
    slgTimeLeapLineText(leap.places[i], leap.texts[i], sizeof leap.texts[i]);
    leap.lines[i] = WndTextLine{};
    // The row index travels with the line as its data value. Texts and lines are kept in the leap
    // block, one slot per place.
    wndAddLineText(leap.select, &leap.lines[i], leap.texts[i], 7, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  wndLinkScrollBar(leap.window, leap.select);
  wndListSetIndex(leap.select, leap.selected);
  leap.state = 1;
  QV_LOG_INFO("world base: time leap offers %d place%s", leap.placeCount, leap.placeCount == 1 ? "" : "s");
  return true;
}

// Returns true while the selector is in use and false once it is over. The outcome is in
// leap.chosen: a place after yes, null after cancel.
bool slgTimeLeapRun(SlgBaseSystem* base, PadState* pad) {
  SlgTimeLeap& leap = base->leap;
  if (leap.finished) return false;
  if (!leap.confirming) {
    if (leap.select == nullptr) return false;
    // The bits are cleared before the input call, or a decide from an earlier frame would be acted
    // on again.
    leap.inputBits = 0;
    wndInput(leap.select, slgListInput);
    // The selection counts from 1, so 3 means row 2. A value outside the list leaves leap.selected
    // on the last valid row.
    const int32_t row = wndListGetSelection(leap.select) - 1;
    if (row >= 0 && row < leap.placeCount) leap.selected = row;
    if ((leap.inputBits & kWndInDecide) != 0) {
      slgSound(kSlgSoundDecide);
      char text[256];
      const char* format = slgText(dbGetStrSystem(444));
      const char* at = std::strstr(format, "%s");
      if (at != nullptr) {
        // The table text is copied as data, and only its first "%s" is replaced by the place name.
        // A text without that mark gets the name added after a space.
        std::snprintf(text, sizeof text, "%.*s%s%s", static_cast<int>(at - format), format,
                      slgBaseSymbolName(&leap.places[leap.selected]), at + 2);
      } else {
        std::snprintf(text, sizeof text, "%s %s", format, slgBaseSymbolName(&leap.places[leap.selected]));
      }
      // The question stands under the place list, so the row it asks about stays in sight; its box
      // of two answers and a line is about 104 high, centred on the point given.
      WndRect list{};
      // A list spanning x 300 to 660 centres the question at 480. Without a rectangle, both
      // coordinates stay at -9999.
      const bool under = leap.window != nullptr && wndGetRect(leap.window, &list);
      leap.confirm = uiAnswerCheckWindowCreate(text, under ? (list.x0 + list.x1) * 0.5f : -9999.0f,
                                               under ? list.y1 + kSlgLeapQuestionDrop : -9999.0f, -9999.0f, -9999.0f,
                                               0.0f, 0.0f);
      if (leap.confirm == nullptr) {
        // Without its question the leap is not made.
        slgSound(kSlgSoundRefuse);
        // The selector stays open with its list unlocked, so the player can choose again or
        // cancel.
        return true;
      }
      uiAnswerCheckWindowAddChoice(leap.confirm, slgText(dbGetStrSystem(1)), 1);
      // Here the second answer is 2, not 0 as in slgBaseConfirmDialog. The code below tests only
      // for 1, so the other answer means back to the list.
      uiAnswerCheckWindowAddChoice(leap.confirm, slgText(dbGetStrSystem(2)), 2);
      uiAnswerCheckWindowSetCursor(leap.confirm, 1);
      // The list must not move while the question is up, since the yes branch takes the place from
      // leap.selected. Going back unlocks it.
      wndLockInput(leap.select);
      leap.confirming = true;
      QV_LOG_INFO("world base: time leap to \"%s\"?", slgBaseSymbolName(&leap.places[leap.selected]));
      return true;
    }
    // Cancel is accepted from the list's input or from the pad passed in, so it works by either
    // route.
    if ((leap.inputBits & kWndInCancel) != 0 || slgCancel(pad)) {
      slgSound(kSlgSoundCancel);
      leap.chosen = nullptr;
      leap.finished = true;
      return false;
    }
    return true;
  }
  int32_t value = -1;
  const bool decided = uiAnswerCheckWindowGetResult(leap.confirm, &value);
  if (decided && value == 1) {
    slgLeaderVoice(7);
    // This points into leap.places and stays usable until the places are filled again or the leap
    // is reset. slgBaseMoveToPlace takes the area id from it.
    leap.chosen = &leap.places[leap.selected];
    leap.finished = true;
    return false;
  }
  if (decided || slgCancel(pad)) {
    // Back to the place list on the same line.
    leap.chosen = nullptr;
    slgSound(kSlgSoundCancel);
    // The question is closed before confirming is cleared, so the next call goes to the list with
    // no old answer pending.
    leap.confirm = uiAnswerCheckWindowClose(leap.confirm);
    leap.confirming = false;
    if (leap.select != nullptr) {
      wndUnlockInput(leap.select);
      wndListSetIndex(leap.select, leap.selected);
    }
  }
  return true;
}

void slgTimeLeapClose(SlgBaseSystem* base) {
  SlgTimeLeap& leap = base->leap;
  // The question goes before the list it stands under. The chosen place and the finished flag are
  // left as they are, so the exit step can still read the result after the windows have closed.
  if (leap.confirm != nullptr) leap.confirm = uiAnswerCheckWindowClose(leap.confirm);
  slgLeapCloseList(leap);
  leap.confirming = false;
}
