/*
 * Runs a row of tabs as one bar window plus one window per tab, all reading a single shared data
 * block. The owner creates the bar, appends tabs, sets position and alpha, and then asks the input
 * functions each frame whether the cursor moved. Those functions mostly just change the cursor in
 * the block; the windows derive plate, label and alpha from it when their own tick, draw and text
 * messages arrive. Tab windows point at entries inside the block, so the tabs have to be closed
 * before the block is released.
 */
#include "ui/common/UiCommandBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr const char* kWindowName = "VirtualWindow MenuCommand";
constexpr int32_t kMoveSound = 3;
constexpr float kRestAngle = 180.0f;
// A bounce covers 180 degrees, so it lasts 180 / 30 = 6 sixtieths of a second.
constexpr float kBounceRate = 30.0f;  // degrees per 1/60 s
constexpr float kHitHeight = 20.0f;
constexpr int32_t kLabelColour = 7;
constexpr int32_t kUnmarkedColour = 12;
constexpr int32_t kArrowLeft = 271, kArrowRight = 272;
constexpr float kDegrees = 3.14159265f / 180.0f;

CommandBarData* dataOf(const WndObject* win) { return static_cast<CommandBarData*>(uiCommonData(win)); }

WndObject* makeWindow(WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kWindowName;
  desc.frameType = 0;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

// Each handle is cleared before its window is closed, and the entries stay readable throughout
// because the button procedure still writes to its entry while closing. Resetting the width as
// well lets the next added tab start at offset 0 again.
void closeButtons(CommandBarData& d) {
  for (uint32_t i = 0; i < d.count && i < static_cast<uint32_t>(kCommandBarMax); ++i) {
    WndObject* button = d.commands[i].button;
    d.commands[i].button = nullptr;
    if (button != nullptr) wndClose(button);
  }
  d.count = 0;
  d.cursor = 0;
  d.totalWidth = 0.0f;
}

bool hasCommands(const CommandBarData* d) { return d != nullptr && d->count > 0; }

// Needs at least one command, since with none the last index would be -1. The sum is signed so
// that stepping left from 0 gives -1 and not a huge unsigned number. With 5 tabs and the cursor at
// 4, a step of 1 gives 5, which becomes 0 with wrap and 4 without.
void moveCursor(CommandBarData& d, int32_t dir, bool wrap) {
  const auto last = static_cast<int32_t>(d.count) - 1;
  int32_t n = static_cast<int32_t>(d.cursor) + dir;
  if (n < 0) n = wrap ? last : 0;
  if (n > last) n = wrap ? 0 : last;
  d.cursor = static_cast<uint32_t>(n);
}

// The command whose tab this frame's click hit: -1 for none or no click.
int32_t clickedCommand(const CommandBarData& d) {
  float mx = 0, my = 0;
  if (!uiMouseGetState(kMouseButtonLeft, &mx, &my, nullptr)) return -1;
  for (uint32_t i = 0; i < d.count; ++i) {
    const CommandBarEntry& e = d.commands[i];
    const float x0 = d.x + e.offset;
    // Clicks exactly on a border miss. Where two tabs overlap the left one wins, because the
    // search stops at the first hit.
    if (mx > x0 && mx < x0 + e.width && my > d.y - kHitHeight && my < d.y) return static_cast<int32_t>(i);
  }
  return -1;
}

void tickBar(CommandBarData& d) {
  const float fps = frameRateGet();
  // The number of 1/60 s steps in this frame: at 30 fps it is 2, so the angle grows by 60 degrees.
  // A rate of zero or less counts as one step, which avoids the division.
  const float step = fps > 0.0f ? 60.0f / fps : 1.0f;
  for (float* angle : {&d.leftAngle, &d.rightAngle})
    if (*angle < kRestAngle) *angle = std::min(*angle + kBounceRate * step, kRestAngle);
}

void drawArrows(const CommandBarData& d) {
  if (d.kind != kCommandBarArrows) return;
  // The offset follows a half sine wave: 0 at angle 0, 8 pixels outward at 90, and back to 0 at
  // 180. The left arrow therefore swings from x - 18 to x - 26 and returns.
  uiDrawSpriteZoom(kArrowLeft, d.x - 18.0f - 8.0f * std::sin(d.leftAngle * kDegrees), d.y - 22.0f, 0.0f, d.alpha,
                   1.0f);
  uiDrawSpriteZoom(kArrowRight, d.x + d.totalWidth + 3.0f + 8.0f * std::sin(d.rightAngle * kDegrees),
                   d.y - 22.0f, 0.0f, d.alpha, 1.0f);
}

// Worked out afresh from the block whenever it is needed, so a moved cursor or bar needs no
// message to the tabs.
struct ButtonLook {
  bool selected;
  int32_t fontSize;
  int32_t plateHeight;
  float x0;
  float alpha;
};

ButtonLook lookOf(const CommandBarEntry& e) {
  const CommandBarData& b = *e.owner;
  ButtonLook k{};
  k.selected = b.cursor == e.index;
  k.fontSize = k.selected ? 18 : 16;
  k.plateHeight = k.selected ? 29 : 22;
  k.x0 = b.x + e.offset;
  k.alpha = std::clamp(b.alpha, 0.0f, 1.0f);
  return k;
}

// Centres the label on its plate, counting half the font size per text cell. For a selected tab
// with its left end at 0, width 120, baseline 100 and 8 cells: the label is 8 * 9 = 72 wide, so x
// = 60 - 36 = 24; the plate's middle is 100 - 14 = 86, so y = 86 - 11 = 75.
void composeLabel(const CommandBarEntry& e, char* markup) {
  const CommandBarData& b = *e.owner;
  const ButtonLook k = lookOf(e);
  const int32_t labelWidth = uiTextCells(e.text) * (k.fontSize / 2);
  const float centre = k.x0 + e.width / 2.0f;
  const float row = b.y - static_cast<float>(k.plateHeight / 2);
  const auto x = static_cast<int32_t>(centre - static_cast<float>(labelWidth / 2));
  const auto y = static_cast<int32_t>(row - static_cast<float>((k.fontSize + 4) / 2));
  char line[96];
  wndSprintf(line, "#EdgingOn#FontColor[%u]#FontPos[%d,%d]#FontSize[%d,%d]", static_cast<unsigned>(kLabelColour),
             x, y, k.fontSize, k.fontSize + 4);
  uiAppendRaw(markup, kWndMarkupSize, line);
  // Appended apart from the formatted codes, so the label's length is not bound by the 96-byte
  // line buffer.
  uiAppendRaw(markup, kWndMarkupSize, e.text);
}

}  // namespace

WndObject* uiCommandBarCreate(uint32_t kind) {
  auto* d = static_cast<CommandBarData*>(uiAllocData(sizeof(CommandBarData), "Resource"));
  if (d == nullptr) return nullptr;
  d->kind = kind;
  // The block starts zeroed, and an angle of 0 would set both arrows bouncing on the first ticks.
  d->leftAngle = d->rightAngle = kRestAngle;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kWindowName;
  desc.frameType = 0;
  desc.proc = uiCommandBarProc;
  desc.transProc = wndTransNone;
  WndObject* bar = uiCommonCreate(&desc, d, 0);
  // uiCommonCreate has already freed the block here, so there is nothing left to release.
  if (bar == nullptr) return nullptr;
  d->bar = bar;
  wndHideCursor(bar);
  wndSetNoCursorPos(bar);
  wndSetAlpha(bar, 0.0f);
  return bar;
}

// Tabs are laid out in the order they are added. Widths of 100 and 80 give offsets 0 and 99 and a
// total of 178.
bool uiCommandBarAdd(WndObject* bar, const char* text, int32_t id, float width) {
  CommandBarData* d = dataOf(bar);
  if (d == nullptr) return false;
  if (d->count >= static_cast<uint32_t>(kCommandBarMax)) {
    QV_LOG_WARN("command bar: already %d commands, \"%s\" is not added", kCommandBarMax,
                text != nullptr ? text : "");
    return false;
  }
  CommandBarEntry& e = d->commands[d->count];
  e.owner = d;
  e.index = d->count;
  // A null or empty text becomes a one-space literal, so composeLabel has a string to measure and
  // append.
  e.text = text != nullptr && text[0] != '\0' ? text : " ";
  e.id = id;
  e.offset = d->totalWidth;
  e.width = width;
  e.button = nullptr;
  ++d->count;
  WndObject* button = makeWindow(uiCommandBarButtonProc);
  if (button == nullptr) return false;
  e.button = button;
  wndSetFont(button, 0, 18, 22);
  wndSetText(button, "", 0.0f, 0.0f, nullptr);
  // The entry lies in the block's fixed array, so its address holds until the block is freed.
  wndSetUserData(button, &e);
  wndHideCursor(button);
  wndSetNoCursorPos(button);
  wndSetAlpha(button, 0.0f);
  d->totalWidth += width - 1.0f;
  return true;
}

void uiCommandBarClear(WndObject* bar) {
  if (CommandBarData* d = dataOf(bar); d != nullptr) closeButtons(*d);
}

// With duplicate ids the first match wins. This moves the cursor silently, without sound or arrow
// bounce.
void uiCommandBarSetCursorById(WndObject* bar, int32_t id) {
  CommandBarData* d = dataOf(bar);
  if (d == nullptr) return;
  if (id == -1 && d->count > 0) id = d->commands[0].id;
  d->cursor = 0;
  for (uint32_t i = 0; i < d->count; ++i) {
    if (d->commands[i].id == id) {
      d->cursor = i;
      return;
    }
  }
}

void uiCommandBarSelect(WndObject* bar, int32_t id) {
  CommandBarData* d = dataOf(bar);
  if (d == nullptr) return;
  for (uint32_t i = 0; i < d->count; ++i) {
    if (d->commands[i].id == id) {
      d->cursor = i;
      return;
    }
  }
}

// Only the block changes; tabs and arrows read the new position the next time they draw.
void uiCommandBarSetPos(WndObject* bar, float x, float y) {
  if (CommandBarData* d = dataOf(bar); d != nullptr) {
    d->x = x;
    d->y = y;
  }
}

void uiCommandBarSetAlpha(WndObject* bar, float alpha) {
  if (CommandBarData* d = dataOf(bar); d != nullptr) {
    // The block's copy serves the arrows and tabs, while the call below covers the bar's own
    // window. The tabs pick it up on their next tick.
    d->alpha = alpha;
    wndSetAlpha(bar, alpha);
  }
}

// A fresh press wraps round the ends, but a held button's repeat stops there, so holding it comes
// to rest on the last or first tab. The left button is tested first and wins when both are
// pressed.
bool uiCommandBarInput(WndObject* bar) {
  CommandBarData* d = dataOf(bar);
  if (!hasCommands(d)) return false;
  const PadState* pad = padGet(0);
  const uint32_t before = d->cursor;
  int32_t dir = 0;
  if (padGetTrigger(pad, kPadL) != 0) {
    dir = -1;
    moveCursor(*d, -1, true);
  } else if (padGetTrigger(pad, kPadR) != 0) {
    dir = 1;
    moveCursor(*d, 1, true);
  } else if (padGetRepeat(pad, kPadL) != 0) {
    dir = -1;
    moveCursor(*d, -1, false);
  } else if (padGetRepeat(pad, kPadR) != 0) {
    dir = 1;
    moveCursor(*d, 1, false);
  }
  // A repeat held at an end, or a bar with a single tab, leaves the cursor in place and so makes
  // neither sound nor bounce.
  if (d->cursor == before) return false;
  wndPlaySystemSound(kMoveSound);
  (dir < 0 ? d->leftAngle : d->rightAngle) = 0.0f;
  return true;
}

bool uiCommandBarMouse(WndObject* bar) {
  CommandBarData* d = dataOf(bar);
  if (!hasCommands(d)) return false;
  const int32_t hit = clickedCommand(*d);
  if (hit < 0 || static_cast<uint32_t>(hit) == d->cursor) return false;
  // Taken before the cursor is overwritten, because it decides which arrow bounces.
  const bool leftward = static_cast<uint32_t>(hit) < d->cursor;
  d->cursor = static_cast<uint32_t>(hit);
  wndPlaySystemSound(kMoveSound);
  (leftward ? d->leftAngle : d->rightAngle) = 0.0f;
  return true;
}

int32_t uiCommandBarGetCurrent(const WndObject* bar) {
  const CommandBarData* d = dataOf(bar);
  if (d == nullptr || d->cursor >= d->count) return -1;
  return d->commands[d->cursor].id;
}

int32_t uiCommandBarGetCursor(const WndObject* bar) {
  const CommandBarData* d = dataOf(bar);
  return d != nullptr ? static_cast<int32_t>(d->cursor) : 0;
}

bool uiCommandBarIsCurrentClicked(const WndObject* bar) {
  const CommandBarData* d = dataOf(bar);
  if (!hasCommands(d)) return false;
  const int32_t hit = clickedCommand(*d);
  return hit >= 0 && static_cast<uint32_t>(hit) == d->cursor;
}

// Compares the click with the caller's index and not with the bar's cursor, so the two may differ
// beforehand; after a hit both hold the new index.
bool uiCommandBarMouseSelect(WndObject* bar, int32_t* index) {
  CommandBarData* d = dataOf(bar);
  if (!hasCommands(d) || index == nullptr) return false;
  const int32_t hit = clickedCommand(*d);
  if (hit < 0 || hit == *index) return false;
  d->cursor = static_cast<uint32_t>(hit);
  for (uint32_t i = 0; i < d->count; ++i) {
    WndObject* button = d->commands[i].button;
    if (button == nullptr) continue;
    if (i == d->cursor) {
      wndSetTextColour(button, kLabelColour);
      wndClearNoCursorPos(button);
    } else {
      wndSetTextColour(button, kUnmarkedColour);
      wndSetNoCursorPos(button);
    }
  }
  *index = hit;
  wndSetValue(bar, hit);
  return true;
}

WndObject* uiCommandBarClose(WndObject* bar) { return uiCommonClose(bar); }

int32_t uiCommandBarProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  CommandBarData* d = dataOf(win);
  switch (msg) {
    case kWndMsgTick:
      if (d != nullptr) tickBar(*d);
      break;
    case kWndMsgDrawAfterBack:
      if (d != nullptr) drawArrows(*d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The tabs go first because their entries live in the block that uiCommonRelease frees. If
      // the other message follows, the user data is already null and nothing happens twice.
      if (d != nullptr) closeButtons(*d);
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiCommandBarButtonProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* e = static_cast<CommandBarEntry*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (e != nullptr) {
        const ButtonLook k = lookOf(*e);
        // Plates stand on the baseline, so the taller selected one (29 against 22) grows upward.
        const float top = e->owner->y - static_cast<float>(k.plateHeight);
        if (k.selected) {
          uiDrawBar3(275, 276, 277, k.x0, top, 0.0f, k.alpha, e->width);
        } else {
          uiDrawBar3(278, 279, 280, k.x0, top, 0.0f, k.alpha, e->width);
        }
      }
      break;
    case kWndMsgComposeText:
      if (e != nullptr && b != 0) composeLabel(*e, reinterpret_cast<char*>(b));
      break;
    case kWndMsgTick:
      // Alpha is copied and the window invalidated on every tick, which is how cursor and position
      // changes reach the label.
      if (e != nullptr) wndSetAlpha(win, lookOf(*e).alpha);
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Forgotten by the bar too: its pooled record may soon serve another window.
      if (e != nullptr) e->button = nullptr;
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}
