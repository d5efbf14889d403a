// The settings screen's windows: the frame, the tab bar, the three-column list (row names, the
// defaults button, the values), the leave and defaults questions and the language notice.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "game/menu/Config.h"
#include "game/menu/KeyAssign.h"
#include "runtime/pad/Pad.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommandBar.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiScreenFade.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"
#include "ui/text/WndText.h"

namespace {

// Bits for padGetRepeat, tested in configListInput to step a value down or up.
constexpr uint32_t kPadLeft = 0x80;
constexpr uint32_t kPadRight = 0x20;

// Both tables are in tab order: entry i belongs to tab i + 1, the number that configRowsOfTab
// expects.
constexpr int32_t kTabText[5] = {253, 254, 428, 429, 430};
constexpr float kTabWidth[5] = {161.0f, 87.0f, 87.0f, 161.0f, 161.0f};

// The list frame's block.
struct ConfigListData {
  // Points to select or defaults, whichever takes input; the value column never has the focus.
  WndObject* focused;
  WndObject* select;
  WndObject* defaults;
  WndObject* content;
  // The windows are given pointers to these line records, so the windows must be destroyed before
  // the records are filled for another tab.
  WndTextLine names[36];
  WndTextLine defaultLine;
  WndTextLine values[36];
  // The value lines point at these buffers, which is why refreshValues can rewrite them in place.
  char valueText[36][kConfigValueTextSize];
  // The row index behind each line of the current tab; only the first rowCount entries are valid.
  int32_t valueRow[36];
  int32_t rowCount;
  // Borrowed from the ConfigData in owner, so the drawing code sees a changed value without a
  // copy.
  ConfigRowValue* rows;
  const ConfigData* owner;
};

// A step returns 0 to stay open and anything else to have configFrameProc mark the window
// finished. To change step, a function assigns d->step, and the new one runs on the next input.
int32_t configStepMain(ConfigData* d);
int32_t configStepLeave(ConfigData* d);

PadState* pad() { return padGet(0); }

const char* screenMenuText(int32_t id) {
  const char* t = dbGetStrMenu(id);
  return t != nullptr ? t : "";
}
const char* systemText(int32_t id) {
  const char* t = dbGetStrSystem(id);
  return t != nullptr ? t : "";
}

// The caller's window wins over the screen's own, which Config makes only when the caller supplied
// none.
WndObject* helpBar(const ConfigData* d) { return d->caller.underExp != nullptr ? d->caller.underExp : d->own.underExp; }
WndObject* keyGuide(const ConfigData* d) { return d->caller.keyGuide != nullptr ? d->caller.keyGuide : d->own.keyGuide; }

ConfigListData* listData(const WndObject* list) { return static_cast<ConfigListData*>(uiCommonData(list)); }

// Language 1 gets the smaller font; configListBuild makes its columns 2 pixels lower to match.
void setListFont(WndObject* w) {
  if (kernelGetLanguage() == 1) {
    wndSetFont(w, 0, 18, 22);
  } else {
    wndSetFont(w, 0, 20, 24);
  }
}

// The selected row: the focused line's row index, 36 for the defaults button.
int32_t selectedRow(const ConfigData* d) {
  const ConfigListData* l = listData(d->list);
  if (l == nullptr) return kConfigRowNone;
  if (l->focused == l->defaults) return kConfigRowDefaults;
  const int32_t sel = wndListGetSelection(l->select);
  // The selection counts from 1, as configRowsOfTab does, whereas valueRow and wndListSetIndex
  // count from 0.
  if (sel < 1 || sel > l->rowCount) return kConfigRowNone;
  return configRowsOfTab(d->tab, sel);
}

// Writes every value text of the tab again and then marks the column for rebuilding, since the
// window cannot tell that the buffers behind its lines have changed.
void refreshValues(ConfigListData* l) {
  if (l == nullptr || l->content == nullptr) return;
  for (int32_t i = 0; i < l->rowCount; ++i) {
    configRowValueText(l->owner, l->valueRow[i], l->valueText[i], kConfigValueTextSize);
  }
  wndSetState(l->content, kWndStateRebuild);
  wndInvalidate(l->content);
}

int32_t configListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  ConfigListData* l = listData(win);
  // Refreshing on every tick also picks up changes that do not pass through the list's own input,
  // such as a new key binding or another device.
  if (msg == kWndMsgTick && l != nullptr) refreshValues(l);
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    if (l != nullptr) {
      // The three columns hold pointers into this block, through their lines and the user data, so
      // they go before uiCommonRelease gives up the block.
      if (l->select != nullptr) l->select = wndDestroy(l->select);
      if (l->defaults != nullptr) l->defaults = wndDestroy(l->defaults);
      if (l->content != nullptr) l->content = wndDestroy(l->content);
    }
    uiCommonRelease(win);
    return 0;
  }
  return wndDefProc(win, msg, a, b);
}

// The part `from`..`to` (fractions) of a track piece laid across a slider `width` wide at x: the piece's
// picture is cut at the same fractions, not squeezed into its part.
void drawTrackPart(int32_t sprite, float x, float y, float z, float width, float from, float to, float alpha) {
  const UiSpriteSlot* slot = uiGetSprite(sprite);
  if (slot == nullptr || width <= 0.0f || to <= from) return;
  PrimVertex quad[4];
  // With width 200, from 0.25 and to 1, the quad starts 50 to the right of x and is 150 wide, and
  // its picture starts a quarter of the way in.
  if (sprBuildRectQuad(quad, sizeof quad, x + width * from, y, z, width * (to - from), slot->height) < 0) return;
  const float u0 = slot->uMin + (slot->uMax - slot->uMin) * from, u1 = slot->uMin + (slot->uMax - slot->uMin) * to;
  const float uv[4][2] = {{u0, slot->vMin}, {u1, slot->vMin}, {u1, slot->vMax}, {u0, slot->vMax}};
  for (int32_t i = 0; i < 4; ++i) {
    quad[i].r = quad[i].g = quad[i].b = 1.0f;
    quad[i].a = alpha;
    quad[i].u = uv[i][0];
    quad[i].v = uv[i][1];
  }
  uiDrawPrimitives(kPrimTriangleFan, quad, 2, slot->texture, kPrimBlendAlpha);
}

// Draws one piece up to the value, another from there to the end, and the knob centred on the
// join. With width 200 and fraction 0.5 the join is at x + 100. At fraction 1 the second piece has
// no length and drawTrackPart skips it.
void drawSlider(float x, float y, float z, float width, float fraction, float alpha) {
  const float knob = x + fraction * width;
  if (fraction > 0.0f) drawTrackPart(281, x, y, z, width, 0.0f, fraction, alpha);
  drawTrackPart(282, x, y, z, width, fraction, 1.0f, alpha);
  const UiSpriteSlot* k = uiGetSprite(283);
  const float half = k != nullptr ? k->width * 0.5f : 0.0f;
  uiDrawSpriteA(283, knob - half, y, z, alpha);
}

// The sliders and arrows under a row's value text.
void drawRowGadgets(WndObject* win, const ConfigListData* l, const WndRowDraw* rec) {
  if (l == nullptr || rec == nullptr || rec->line == nullptr) return;
  // configListBuild stores the row index in each line's user pointer, so the drawing does not
  // depend on the scroll position.
  const auto row = static_cast<int32_t>(reinterpret_cast<intptr_t>(rec->line->user));
  if (row < 0 || row >= kConfigRows) return;
  const ConfigRowValue& v = l->rows[row];
  // The device row has a limit of 0 when there is no device or just one.
  const float fraction = v.max > 0 ? static_cast<float>(v.value) / static_cast<float>(v.max) : 0.0f;
  // Across from the client area, where the value texts leave them room; down from the window's top
  // edge: from the client area's the 32-pixel icons and sliders would hang half a row below their texts.
  float left = 0.0f, top = 0.0f;
  wndGetPos(win, &left, &top);
  const float x = wndGetClientX(win) + 72.0f;
  const float y = top + rec->y + 13.0f;
  const float z = wndGetDrawDepth(win);
  const float alpha = wndGetAlpha(win);
  const int32_t lang = kernelGetLanguage();
  if (row <= 3) {
    uiDrawIcon(298, x + 16.0f, y, z, alpha, 1.0f);
    drawSlider(x + 42.0f, y, z, 200.0f, fraction, alpha);
    uiDrawIcon(299, x + 268.0f, y, z, alpha, 1.0f);
  } else if (row == 8 || row == 11) {
    const float shift = row == 8 ? 5.0f : 0.0f;
    // The track lengths follow the language because the words at both ends, placed by
    // configRowValueText, take up different room.
    if (lang == 2) {
      drawSlider(x + 24.0f + shift, y, z, 200.0f, fraction, alpha);
    } else if (lang == 1) {
      drawSlider(x + 36.0f + shift, y, z, 160.0f, fraction, alpha);
    } else {
      drawSlider(x + 24.0f + shift, y, z, 180.0f, fraction, alpha);
    }
  } else if (row == kConfigRowWindowSize || row == kConfigRowDevice) {
    // An arrow is drawn only if there is a value to step to on that side.
    if (v.value > 0) uiDrawIcon(353, x - 50.0f, y, z, alpha, 1.0f);
    if (v.value < v.max) uiDrawIcon(352, x + 262.0f, y, z, alpha, 1.0f);
  }
}

int32_t configContentProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  // The default handling comes first, so the gadgets are added after the window's own work on the
  // row, and its result is still returned.
  const int32_t r = wndDefProc(win, msg, a, b);
  if (msg == kWndMsgRow) {
    const auto* l = static_cast<const ConfigListData*>(wndGetUserData(win));
    drawRowGadgets(win, l, reinterpret_cast<const WndRowDraw*>(b));
  }
  return r;
}

// Shared set-up of the three columns. It returns null if the window cannot be made, which
// configListBuild checks once for all three.
WndObject* makeChild(const char* name, uint32_t style, float x, float y, float w, float h, WndProc proc = nullptr) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = 5;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) {
    setListFont(win);
    wndSetTextColour(win, 7);
    wndSetKerning(win, true);
    wndSetTextClip(win, true);
  }
  return win;
}

// Builds the three columns of one tab; the list frame is made on the first call.
void configListBuild(ConfigData* d, int32_t tab, bool showCursor) {
  // The frame and its block outlive a change of tab; only the three columns inside are made anew.
  if (d->list == nullptr) {
    auto* block = static_cast<ConfigListData*>(uiAllocData(sizeof(ConfigListData), "UiConfigList"));
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "UiConfigList";
    desc.frameType = 0;
    desc.x = 161.0f;
    desc.y = 111.0f;
    desc.w = 656.0f;
    desc.h = 340.0f;
    desc.proc = configListProc;
    desc.transProc = wndTransNone;
    d->list = uiCommonCreate(&desc, block, 0);
    if (d->list == nullptr) return;
  }
  ConfigListData* l = listData(d->list);
  if (l == nullptr) return;
  // The old columns must go first, because their lines use the same records and buffers that are
  // filled again below.
  if (l->select != nullptr) l->select = wndDestroy(l->select);
  if (l->defaults != nullptr) l->defaults = wndDestroy(l->defaults);
  if (l->content != nullptr) l->content = wndDestroy(l->content);
  // This pointed at the column just destroyed, and textWidth would otherwise measure with a dead
  // window.
  d->measure = nullptr;
  l->rows = d->rows;
  l->owner = d;
  l->rowCount = 0;
  d->tab = tab;
  while (l->rowCount < 36 && configRowsOfTab(tab, l->rowCount + 1) != kConfigRowNone) ++l->rowCount;
  // At most eight rows show at once and longer tabs scroll. Tab 1 has nine rows, giving 8 * 32 +
  // 19 = 275, or 273 in language 1; tab 2 has four, giving 147.
  const int32_t visible = l->rowCount < 8 ? l->rowCount : 8;
  const float height = static_cast<float>(visible * 32 + (kernelGetLanguage() == 1 ? 17 : 19));

  // The names run from 161 to 408 and the values from 424 to 817, which is also the frame's right
  // edge (161 + 656).
  l->select = makeChild("UiConfigListSelect", 0x61A, 161.0f, 111.0f, 247.0f, height);
  // The names end at 111 + height, so the button starts 16 pixels below them whatever the tab's
  // row count.
  l->defaults = makeChild("UiConfigListDefault", 0x612, 161.0f, height + 127.0f, 247.0f, 50.0f);
  // One line per row, so the rows draw from the lines that the value texts are written into.
  l->content = makeChild("UiConfigListContent", kWndStyleList, 424.0f, 111.0f, 393.0f, height,
                         configContentProc);
  if (l->content != nullptr) wndSetUserData(l->content, l);
  // Set before the value texts are made, because the window size and device rows are centred with
  // this window's font.
  d->measure = l->content;
  // The columns that could be made stay in the block, so code that uses them has to test each
  // pointer.
  if (l->select == nullptr || l->defaults == nullptr || l->content == nullptr) {
    QV_LOG_WARN("settings: the list of tab %d cannot be made", tab);
    return;
  }
  wndSetTextSpacing(l->select, 0.0f, 5.0f);
  wndSetTextSpacing(l->defaults, 0.0f, 3.0f);
  wndSetTextSpacing(l->content, 0.0f, 5.0f);
  // The value column only follows the names, so it shows no cursor of its own.
  wndSetNoCursorPos(l->content);
  wndHideCursor(l->content);
  for (int32_t i = 0; i < l->rowCount; ++i) {
    const int32_t row = configRowsOfTab(tab, i + 1);
    l->valueRow[i] = row;
    wndAddLineText(l->select, &l->names[i], configRowName(row), 7, reinterpret_cast<void*>(static_cast<intptr_t>(row)));
    configRowValueText(d, row, l->valueText[i], kConfigValueTextSize);
    wndAddLineText(l->content, &l->values[i], l->valueText[i], 7, reinterpret_cast<void*>(static_cast<intptr_t>(row)));
  }
  wndSetValue(l->select, kConfigRowNone);
  wndAddLineText(l->defaults, &l->defaultLine, configRowName(kConfigRowDefaults), 7,
                 reinterpret_cast<void*>(static_cast<intptr_t>(kConfigRowDefaults)));
  // Only the focused column shows the cursor's bar and marker.
  wndHideCursor(l->defaults);
  wndSetNoCursorPos(l->defaults);
  l->focused = l->select;
  if (showCursor) {
    wndListToTop(l->select);
  } else {
    wndHideCursor(l->select);
  }
  // Places each column after the list frame in the window order, since the columns are separate
  // windows.
  for (WndObject* w : {l->select, l->defaults, l->content}) wndPlaceAfter(w, d->list);
}

// Moves cursor and input between the row names and the defaults button. With bottom set the cursor
// enters at the last line, which is what moving up needs: up from the button leads to the last
// name, down to the first.
void setFocus(ConfigListData* l, WndObject* to, bool bottom) {
  // Without this test, a click on the column that already has the focus would play the sound and
  // move its cursor to one end.
  if (l->focused == to) return;
  wndHideCursor(l->focused);
  wndSetNoCursorPos(l->focused);
  l->focused = to;
  wndShowCursor(to);
  wndClearNoCursorPos(to);
  if (bottom) {
    wndListToBottom(to);
  } else {
    wndListToTop(to);
  }
  wndPlaySystemSound(3);
}

// The value column has no input of its own: it shows the rows the row names show, so each value
// stays beside its name once the names scroll.
void followNames(ConfigListData* l) {
  if (l->content == nullptr) return;
  WndListState names{}, values{};
  wndListGetState(l->select, &names);
  wndListGetState(l->content, &values);
  // Only the first visible line matters here, so nothing is redrawn while the cursor moves without
  // scrolling.
  if (values.topItem == names.topItem) return;
  values.topItem = names.topItem;
  values.cursorRow = names.cursorRow;
  values.selected = names.selected;
  wndListSetState(l->content, &values);
  wndInvalidate(l->content);
}

// Handles moving past either end first, then left and right on the selected row, then the list's
// own cursor movement.
void configListInput(ConfigData* d) {
  ConfigListData* l = listData(d->list);
  if (l == nullptr || l->select == nullptr || l->defaults == nullptr) return;
  const WndInputFn fn = wndGetDefaultInput();
  const uint32_t bits = fn != nullptr ? fn(l->focused) : 0;
  // Tested before wndInput and followed by a return, so the press that changes the focus does not
  // also move the cursor inside a list.
  if ((bits & kWndInUpFirst) != 0 && wndListIsAtTop(l->focused)) {
    setFocus(l, l->focused == l->select ? l->defaults : l->select, true);
    followNames(l);
    return;
  }
  if ((bits & kWndInDownFirst) != 0 && wndListIsAtBottom(l->focused)) {
    setFocus(l, l->focused == l->select ? l->defaults : l->select, false);
    followNames(l);
    return;
  }
  const int32_t row = selectedRow(d);
  wndSetValue(d->list, row);
  // The defaults button has no value to step. On a key row, left and right choose the binding
  // column instead of changing a setting.
  if (l->focused == l->select && row >= 0 && row < kConfigRowDefaults) {
    const uint32_t repeat = padGetRepeat(pad(), kPadLeft | kPadRight);
    int32_t value = d->rows[row].value;
    if ((repeat & kPadLeft) != 0 && value > 0) --value;
    if ((repeat & kPadRight) != 0 && value < d->rows[row].max) ++value;
    // At either end the value stays the same, so holding the direction there makes no sound.
    if (configSetRowValue(d, row, value)) {
      wndPlaySystemSound(3);
      refreshValues(l);
    }
    if (row == kConfigRowDevice) keyAssignSelectDevice(d->rows[row].value);
  }
  wndInput(l->focused, nullptr);
  // Comes after wndInput, which may just have scrolled the names.
  followNames(l);
}

bool inside(const WndObject* win, float x, float y, WndRect* out) {
  WndRect r{};
  // The right and bottom edges are outside. A rectangle that contains the point therefore has a
  // width above zero, which configMouse relies on when it divides by it.
  if (win == nullptr || !wndGetClientRect(win, &r) || x < r.x0 || x >= r.x1 || y < r.y0 || y >= r.y1) return false;
  if (out != nullptr) *out = r;
  return true;
}

// How a click across a row's value column picks a value: sliders run between a start and an end
// margin (in hundredths of the row), option rows split the row evenly.
void rowGeometry(int32_t row, int32_t* kind, float* start, float* end, int32_t* count) {
  const bool english = kernelGetLanguage() == 1;
  *kind = 1;
  *start = 0.0f;
  *end = 0.0f;
  *count = 2;
  // 101 steps stand for the values 0 to 100.
  if (row <= 3) {
    *kind = 2, *start = 32.0f, *end = 13.0f, *count = 101;
  } else if (row == 8) {
    *kind = 2, *start = english ? 32.0f : 28.0f, *end = english ? 24.0f : 17.0f, *count = 101;
  } else if (row == 11) {
    *kind = 2, *start = english ? 30.0f : 27.0f, *end = english ? 25.0f : 19.0f, *count = 101;
  } else if (row == 5 || row == kConfigRowWindowSize || row == kConfigRowDisplayMode || row == kConfigRowDevice) {
    *count = 3;
  } else if (row == 10) {
    *count = 4;
  }
}

// The pointer on the value column: a click picks an option, a held button drags a slider.
void configMouse(ConfigData* d) {
  ConfigListData* l = listData(d->list);
  const MouseState& m = mouseState();
  // While the defaults button has the focus, a click here is left to configClickedRow, which
  // brings the focus back first.
  if (l == nullptr || l->content == nullptr || l->focused != l->select) return;
  WndRect r{};
  if (!inside(l->content, m.x, m.y, &r)) return;
  const int32_t height = wndListGetRowHeight(l->content);
  if (height <= 0) return;
  WndListState s{};
  wndListGetState(l->select, &s);
  // The first visible line is added to the line under the pointer. With rows 32 high, a pointer 70
  // below the top and topItem 1, the result is 1 + 2 = 3.
  const int32_t index = s.topItem + static_cast<int32_t>((m.y - r.y0) / static_cast<float>(height));
  // The column is a little higher than its rows, so the pointer can be below the last one.
  if (index < 0 || index >= l->rowCount) return;
  const int32_t row = l->valueRow[index];
  int32_t kind = 1, count = 2;
  float start = 0.0f, end = 0.0f;
  rowGeometry(row, &kind, &start, &end, &count);
  const bool held = m.down[kMouseButtonLeft] != 0, clicked = m.click[kMouseButtonLeft] != 0;
  // Sliders follow the button while it is held; other rows take a single click, or a held button
  // would step the size and device rows again and again.
  if (!(kind == 2 ? held : clicked)) return;
  const float position = (m.x - r.x0) / (r.x1 - r.x0) * 101.0f;
  int32_t value = d->rows[row].value;
  if (row == kConfigRowWindowSize || row == kConfigRowDevice) {
    // These rows show one value at a time, so the outer thirds act as the arrows and the middle
    // third does nothing.
    const auto column = static_cast<int32_t>(position / 101.0f * 3.0f);
    if (column == 0 && value > 0) --value;
    if (column == 2 && value < d->rows[row].max) ++value;
  } else {
    // For a volume row the margins leave 101 - 32 - 13 = 56 units. A pointer at 60 gives (60 - 32)
    // / 56 * 101 = 50.5, so the value is 50.
    const auto picked = static_cast<int32_t>((position - start) / (101.0f - start - end) * static_cast<float>(count));
    // A slider accepts a pointer slightly past its ends, so 0 and 100 are easy to reach: results
    // from -5 to -1 become 0 and 101 to 105 become 100. Further out the pointer is ignored.
    if (picked < -5 || picked > count + 4) return;
    value = picked < 0 ? 0 : (picked >= count ? count - 1 : picked);
  }
  if (configSetRowValue(d, row, value)) {
    wndPlaySystemSound(3);
    refreshValues(l);
  }
}

// A click on a row name or on the defaults button: focus follows it, the row-name cursor moves to the
// clicked row, and the row is answered as if decided (kConfigRowNone when nothing was clicked). A click
// on the value column while the defaults button has focus brings the focus back to that row.
int32_t configClickedRow(ConfigData* d) {
  ConfigListData* l = listData(d->list);
  const MouseState& m = mouseState();
  if (l == nullptr || l->select == nullptr || l->defaults == nullptr || m.click[kMouseButtonLeft] == 0) return kConfigRowNone;
  if (inside(l->defaults, m.x, m.y, nullptr)) {
    setFocus(l, l->defaults, true);
    return kConfigRowDefaults;
  }
  int32_t index = -1;
  int32_t hit = -1;
  if (uiMouseHitListRow(l->select, &hit, false) && hit >= 0) {
    WndListState s{};
    wndListGetState(l->select, &s);
    // The hit counts from the first visible line, so the scroll position is added to get the line
    // within the tab.
    index = s.topItem + hit;
  } else if (l->focused == l->defaults && inside(l->content, m.x, m.y, nullptr)) {
    WndRect r{};
    wndGetClientRect(l->content, &r);
    const int32_t height = wndListGetRowHeight(l->content);
    WndListState s{};
    wndListGetState(l->select, &s);
    if (height > 0) index = s.topItem + static_cast<int32_t>((m.y - r.y0) / static_cast<float>(height));
  }
  if (index < 0 || index >= l->rowCount) return kConfigRowNone;
  if (l->focused != l->select) {
    // The line was worked out above because setFocus moves the names to the top; wndListSetIndex
    // then selects the clicked line again.
    setFocus(l, l->select, false);
  }
  wndListSetIndex(l->select, index);
  const int32_t row = l->valueRow[index];
  wndSetValue(d->list, row);
  return row;
}

// Stores the closer's result back into the pointer. The closers give back null, so closing the
// same window twice does nothing the second time.
void closeIf(WndObject*& w, WndObject* (*closer)(WndObject*)) {
  if (w != nullptr) w = closer(w);
}

WndObject* destroyWindow(WndObject* w) { return wndDestroy(w); }

void followRow(ConfigData* d) {
  const int32_t row = selectedRow(d);
  if (row == kConfigRowNone) return;
  const char* help = configRowHelp(row, row < kConfigRows ? d->rows[row].value : 0);
  // Compares pointers, not characters. Setting helpText to null, as runDialog does, therefore
  // forces the text to be set again.
  if (help != d->helpText) {
    d->helpText = help;
    uiUnderExpSetSubject(helpBar(d), help, nullptr);
  }
  if (row == 4 || row == 5 || row == d->guideRow) return;
  WndObject* guide = keyGuide(d);
  // Remembered so that the guide is rebuilt only when the row changes; -1 matches no row and
  // forces a rebuild.
  d->guideRow = row;
  ifKeyAssignClear(guide);
  if (row <= 3 || row == 8 || row == 11) {
    for (int32_t id : {13, 74, 16, 76}) ifKeyAssignSetHelp(guide, id);
  } else if (row >= kConfigRowFirstKey && row <= kConfigRowLastKey) {
    for (int32_t id : {13, 16, 76}) ifKeyAssignSetHelp(guide, id);
  } else if (row == kConfigRowDefaults) {
    for (int32_t id : {0, 13, 16, 76}) ifKeyAssignSetHelp(guide, id);
  } else {
    for (int32_t id : {13, 73, 16, 76}) ifKeyAssignSetHelp(guide, id);
  }
}

// Kind 1 asks whether to store the changes and answers 1 (store), 2 (discard) or 3 (stay). Kind 2
// asks about the defaults and answers 4 (restore) or 3. The two sets share one number space, so
// runDialog needs no test of the kind.
void openQuestion(ConfigData* d, int32_t kind) {
  d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  if (kind == 1) {
    d->dialog = uiAnswerCheckWindowCreate(screenMenuText(318), 480.0f, 272.0f, kUiAuto, kUiAuto, 0.0f, 0.0f);
    uiAnswerCheckWindowAddChoice(d->dialog, screenMenuText(319), 1);
    uiAnswerCheckWindowAddChoice(d->dialog, screenMenuText(320), 2);
    uiAnswerCheckWindowAddChoice(d->dialog, systemText(5), 3);
    // The cursor counts from 0, so this is the third choice, the one that stays. The defaults
    // question likewise starts on its staying choice.
    uiAnswerCheckWindowSetCursor(d->dialog, 2);
  } else {
    d->dialog = uiAnswerCheckWindowCreate(screenMenuText(311), 480.0f, 272.0f, kUiAuto, kUiAuto, 0.0f, 0.0f);
    uiAnswerCheckWindowAddChoice(d->dialog, screenMenuText(312), 4);
    uiAnswerCheckWindowAddChoice(d->dialog, systemText(5), 3);
    uiAnswerCheckWindowSetCursor(d->dialog, 1);
  }
  d->dialogKind = kind;
  ifKeyAssignClear(keyGuide(d));
  ifKeyAssignSetHelp(keyGuide(d), 0);
  ifKeyAssignSetHelp(keyGuide(d), 6);
  d->guideRow = -1;
  d->helpText = " ";
  uiUnderExpSetSubject(helpBar(d), " ", nullptr);
  if (d->dialog == nullptr) {
    // No dialog: act as if the player stayed.
    closeIf(d->fade, uiScreenFadeWindowClose);
    d->dialogKind = 0;
  }
}

// Waits for an answer and acts on it. Cancel counts as answer 3, but only when the dialog has no
// result of its own.
void runDialog(ConfigData* d, bool cancel) {
  int32_t value = 0;
  if (!uiAnswerCheckWindowGetResult(d->dialog, &value)) {
    if (!cancel) return;
    value = 3;
  }
  // Closed before the answer is acted on, so d->dialog is already clear if this step runs again.
  d->dialog = uiAnswerCheckWindowClose(d->dialog);
  d->dialogKind = 0;
  switch (value) {
    case 1:
      configApply(d);
      wndPlaySystemSound(1);
      dbApplySettings();
      if (d->languageChanged) {
        d->notice = uiAnswerCheckWindowCreate(screenMenuText(483), 480.0f, 272.0f, kUiAuto, kUiAuto, 0.0f, 0.0f);
        uiAnswerCheckWindowAddChoice(d->notice, systemText(3), 1);
        uiAnswerCheckWindowSetCursor(d->notice, 0);
        QV_LOG_INFO("settings: the text language changes at the next start");
        // The notice keeps the fade and the current step; configStepMain leaves once it is
        // answered. If the notice could not be made, the code below leaves at once.
        if (d->notice != nullptr) return;
      }
      closeIf(d->fade, uiScreenFadeWindowClose);
      d->step = configStepLeave;
      return;
    case 2:
      configRestore(d);
      wndPlaySystemSound(1);
      dbApplySettings();
      closeIf(d->fade, uiScreenFadeWindowClose);
      d->step = configStepLeave;
      return;
    case 4:
      wndPlaySystemSound(1);
      // The defaults only replace the rows and the live state. The player stays on the screen, and
      // leaving asks whether to keep them.
      configResetDefaults(d);
      closeIf(d->fade, uiScreenFadeWindowClose);
      refreshValues(listData(d->list));
      QV_LOG_INFO("settings: defaults shown");
      break;
    default:
      wndPlaySystemSound(2);
      closeIf(d->fade, uiScreenFadeWindowClose);
      break;
  }
  // Reached only by the answers that stay on the screen. Both resets make followRow write the help
  // text and key guide that the question had replaced.
  d->guideRow = -1;
  d->helpText = nullptr;
}

// Runs once per input and serves one thing at a time: the key window, the notice, the question,
// cancel, a decided or clicked row, the tab bar and last the list. Each earlier case returns, so
// one press is not used twice.
int32_t configStepMain(ConfigData* d) {
  // Taken before any window is closed below, so a click made while one was open does not also
  // reach the list.
  const bool idle = d->dialog == nullptr && d->keyAssign == nullptr && d->notice == nullptr;
  if (idle) configMouse(d);
  // A device came or went: the device row and the binding snapshot follow the new list.
  if (libWinIsDeviceChanged()) {
    if (d->dialogKind == 0) closeIf(d->dialog, uiAnswerCheckWindowClose);
    closeIf(d->keyAssign, destroyWindow);
    const int32_t devices = keyAssignDeviceCount();
    // The number of devices may differ now, so the limit is replaced together with the value.
    d->rows[kConfigRowDevice] = {keyAssignDeviceIndex(), devices > 0 ? devices - 1 : 0};
    keyAssignSnapshot();
  }
  const bool cancel = padGetTrigger(pad(), padCancelMask) != 0;
  const bool decide = padGetTrigger(pad(), padDecideMask) != 0;
  if (d->keyAssign != nullptr) return 0;
  if (d->notice != nullptr) {
    int32_t value = 0;
    // Cancel counts as having read the notice: the settings are already stored by then, so both
    // ways lead out.
    if (uiAnswerCheckWindowGetResult(d->notice, &value) || cancel) {
      wndPlaySystemSound(1);
      d->notice = uiAnswerCheckWindowClose(d->notice);
      closeIf(d->fade, uiScreenFadeWindowClose);
      d->step = configStepLeave;
    }
    return 0;
  }
  if (d->dialog != nullptr) {
    runDialog(d, cancel);
    return 0;
  }
  if (cancel) {
    wndPlaySystemSound(2);
    // With nothing changed there is nothing to ask, and the screen closes at once.
    if (!configIsChanged(d)) {
      d->step = configStepLeave;
      return 0;
    }
    openQuestion(d, 1);
    QV_LOG_INFO("settings: asking whether to store the changes");
    return 0;
  }
  const int32_t clicked = idle ? configClickedRow(d) : kConfigRowNone;
  // Decide takes the selected row and wins over a click in the same frame. A click on an ordinary
  // row has already moved the cursor and matches none of the cases below.
  const int32_t row = decide ? selectedRow(d) : clicked;
  if (row == kConfigRowDefaults) {
    wndPlaySystemSound(0);
    openQuestion(d, 2);
    QV_LOG_INFO("settings: asking whether to restore the defaults");
    return 0;
  }
  if (row >= kConfigRowFirstKey && row <= kConfigRowLastKey) {
    d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    wndPlaySystemSound(0);
    d->keyAssign = configKeyAssignOpen(d);
    // Without the key window nothing would ever lift the fade, so it is closed here.
    if (d->keyAssign == nullptr) closeIf(d->fade, uiScreenFadeWindowClose);
    return 0;
  }
  if (uiCommandBarInput(d->tabBar) || uiCommandBarMouse(d->tabBar)) {
    const int32_t tab = uiCommandBarGetCurrent(d->tabBar);
    // The bar also reports input that leaves the tab unchanged; rebuilding then would throw the
    // cursor back to the first row.
    if (tab >= 1 && tab <= 5 && tab != d->tab) {
      configListBuild(d, tab, true);
      d->guideRow = -1;
      QV_LOG_INFO("settings: tab %d", tab);
    }
  }
  configListInput(d);
  followRow(d);
  return 0;
}

// Runs on the first input after Config, when the frame exists. It makes the tab bar and the first
// tab, then hands over to configStepMain.
int32_t configStepFirst(ConfigData* d) {
  d->tabBar = uiCommandBarCreate(kCommandBarArrows);
  // The id i + 1 is what uiCommandBarGetCurrent returns later, and it serves directly as the tab
  // number.
  for (int32_t i = 0; i < 5; ++i) uiCommandBarAdd(d->tabBar, screenMenuText(kTabText[i]), i + 1, kTabWidth[i]);
  uiCommandBarSetPos(d->tabBar, 161.0f, 111.0f);
  uiCommandBarSetAlpha(d->tabBar, 1.0f);
  uiCommandBarSetCursorById(d->tabBar, 1);
  configListBuild(d, 1, true);
  // The list above was built from the snapshot's values; the rows are read once more before input
  // is taken, and the next refresh shows them.
  configReadValues(d);
  d->adjust[0] = d->savedAdjust[0];
  d->adjust[1] = d->savedAdjust[1];
  d->step = configStepMain;
  QV_LOG_INFO("settings: the screen is open");
  return 0;
}

// Runs on leaving and again when the frame is destroyed, which also covers a caller that closes
// the screen early. Pointers cleared by the first run make the second harmless.
void closeChildren(ConfigData* d) {
  closeIf(d->dialog, uiAnswerCheckWindowClose);
  closeIf(d->notice, uiAnswerCheckWindowClose);
  closeIf(d->keyAssign, destroyWindow);
  closeIf(d->fade, uiScreenFadeWindowClose);
  // Only the screen's own windows are closed; those in d->caller belong to the menu that opened
  // it.
  closeIf(d->own.keyGuide, wndClose);
  closeIf(d->own.frame, uiMenuFrameClose);
  closeIf(d->own.underExp, uiUnderExpClose);
  // The measuring window is a column of the list and goes with it on the next line.
  d->measure = nullptr;
  closeIf(d->list, destroyWindow);
  closeIf(d->tabBar, uiCommandBarClose);
}

int32_t configStepLeave(ConfigData* d) {
  closeChildren(d);
  QV_LOG_INFO("settings: the screen closes");
  return 1;
}

int32_t configFrameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* d = static_cast<ConfigData*>(uiCommonData(win));
  switch (msg) {
    case kWndMsgInput:
      // The frame is only marked finished here. Destroying it is left to the caller, through
      // ConfigClose.
      if (d != nullptr && d->step != nullptr && d->step(d) != 0) wndSetFinished(win);
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        closeChildren(d);
        // Gives back the pad mode that Config replaced, however the screen was closed.
        if (pad() != nullptr) padSetMode(pad(), d->savedPadMode);
      }
      uiCommonRelease(win);
      return 0;
    default:
      return wndDefProc(win, msg, a, b);
  }
}

}  // namespace

ConfigData* configGetData(WndObject* frame) { return static_cast<ConfigData*>(uiCommonData(frame)); }

// Opens the screen and returns its frame, or null if memory or the window is lacking. Windows
// passed in frames are reused and stay the caller's; a missing one is made here and closed with
// the screen.
WndObject* Config(MenuFrameSet frames) {
  auto* d = static_cast<ConfigData*>(uiAllocData(sizeof(ConfigData), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("settings: no memory for the screen");
    return nullptr;
  }
  d->caller = frames;
  d->guideRow = -1;
  // Taken before the first step runs, so it holds the values from before any change.
  configSnapshot(d);
  d->savedPadMode = pad() != nullptr ? padGetMode(pad()) : 0;
  if (pad() != nullptr) padSetMode(pad(), 2);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "Config";
  desc.style = 0;
  desc.frameType = 0;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = configFrameProc;
  desc.transProc = wndTransNone;
  // Set before the window is created, so the frame's procedure finds a step from its first input
  // on.
  d->step = configStepFirst;
  WndObject* frame = uiCommonCreate(&desc, d, 0);
  if (frame == nullptr) {
    // Without a frame no closing message will come, so the pad mode has to be put back here.
    if (pad() != nullptr) padSetMode(pad(), d->savedPadMode);
    QV_LOG_WARN("settings: the screen cannot be made");
    return nullptr;
  }
  d->frame = frame;
  wndSetFont(frame, 0, 24, 24);
  wndSetKerning(frame, false);
  wndSetTextClip(frame, false);
  wndSetEdging(frame, false);
  wndSetShadow(frame, false);
  wndSetLetterInterval(frame, 0);
  if (frames.frame != nullptr) {
    uiMenuFrameSetTitle(frames.frame, 15, false);
    uiMenuFrameSetMode(frames.frame, 1, false);
  } else {
    d->own.frame = uiMenuFrameCreate(15, 1);
  }
  if (frames.underExp == nullptr) d->own.underExp = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
  if (frames.keyGuide == nullptr) d->own.keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  return frame;
}

// More than a question: each call also passes input to the frame, which runs one step. The owner
// must keep calling it for the screen to advance, and gets false once the last step is done or if
// there is no screen.
bool ConfigIsOpen(WndObject* frame) {
  if (frame == nullptr || configGetData(frame) == nullptr) return false;
  wndInput(frame, nullptr);
  return !wndIsFinished(frame);
}

// Accepts null and returns null, so a caller can assign the result to its handle. The children are
// closed by the frame's own procedure.
WndObject* ConfigClose(WndObject* frame) {
  if (frame != nullptr) wndDestroy(frame);
  return nullptr;
}
