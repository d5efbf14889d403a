/*
 * Holds a list of command ids for a window and shows them as plates on an arc. The list, cursor,
 * state and angles sit in one block attached to the window. Ticks turn progress into angles, and
 * both drawing and mouse tests read those angles, so a click finds a plate where it was last
 * placed, even in mid-swing. The owner adds commands before opening, since opening looks up the
 * starting command in the list. Once a closing swing ends, the window closes itself and the
 * owner's pointer must not be used again.
 */
#include "ui/common/UiMenuCommand.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Log.h"
#include "database/state/DbMissions.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr const char* kMenuCommandWindowName = "VirtualWindow MenuCommand";
constexpr float kRadius = 220.0f;
constexpr float kMenuCommandCentreY = 252.0f;
constexpr float kSpacing = 60.0f;
constexpr float kColumnHalfSpan = 168.0f;  // plate centres stay within this of y 252
constexpr float kOpenGain = 0.05f;
constexpr float kCloseGain = 0.1f;
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr int32_t kPlateSelected = 235;
constexpr int32_t kMenuCommandPlate = 236;
constexpr float kSelectedW = 232.0f, kSelectedH = 64.0f;
constexpr float kMenuCommandPlateW = 208.0f, kMenuCommandPlateH = 56.0f;
constexpr int32_t kMenuCommandMoveSound = 3;

UiMenuCommandHooks g_hooks;

// A test's answer when it gave one, else the game data's.
bool askBoard(bool (*fn)(), bool (*own)()) { return fn != nullptr ? fn() : own(); }

MenuCommandResource* menuCommandBlockOf(const WndObject* win) { return static_cast<MenuCommandResource*>(uiCommonData(win)); }

// Scales movement to the frame rate: 30 gives a step of 2, 120 gives 0.5. Rates of 1 or less use a
// step of 1, which also avoids dividing by zero.
float frameStep() {
  const float fps = frameRateGet();
  return fps > 1.0f ? 60.0f / fps : 1.0f;
}

// Angles are rebuilt from their targets each time, so rounding does not add up. Opening from the
// top at progress 0.5, each plate is turned pi / 4 back from its target. An idle wheel keeps its
// angles.
void tick(WndObject* win, MenuCommandResource* r) {
  const float step = frameStep();
  if (r->state == kMenuCommandOpen) {
    r->progress = std::min(r->progress + kOpenGain * step, 1.0f);
  } else if (r->state == kMenuCommandClosing) {
    // Not clamped, because falling below zero is what ends the closing; draw clamps the value
    // before using it as alpha.
    r->progress -= kCloseGain * step;
  } else {
    return;
  }
  const float offset = r->fromTop != 0 ? -kHalfPi : kHalfPi;
  for (int32_t i = 0; i < r->count; ++i)
    r->angles[i] = uiMenuCommandTargetAngle(i, r->count) + (1.0f - r->progress) * offset;
  // Must stay last: closing leads to the messages that release the block r points to.
  if (r->state == kMenuCommandClosing && r->progress < 0.0f) wndClose(win);
}

// Stacks up to two badges 32 pixels apart beside the plate: a single one starts at cy - 17, two
// start at cy - 33 and cy - 1. Either width is centred on cx + 120.
void drawBadges(int32_t id, float cx, float cy, float a) {
  struct Badge {
    int32_t icon;
    int32_t width;
  };
  Badge list[2];
  int32_t k = 0;
  if (id == 26) {
    if (askBoard(g_hooks.missionBoardHasMarked, dbHasNewAvailableMission)) list[k++] = {296, 32};
    if (askBoard(g_hooks.missionBoardHasKindOne, dbHasAvailableMissionOfKind1)) list[k++] = {303, 64};
  } else if (id == 27) {
    if (askBoard(g_hooks.missionBoardHasKindOne, dbHasAvailableMissionOfKind1)) list[k++] = {303, 64};
    if (dbIsMissionAchieved(dbGetActiveMission())) list[k++] = {301, 64};
  }
  const float centre = cx + 120.0f;
  const float top = (cy - 1.0f) - 16.0f * static_cast<float>(k);
  for (int32_t j = 0; j < k; ++j) {
    const float x = centre - static_cast<float>(list[j].width / 2);
    uiDrawIcon(list[j].icon, x, top + 32.0f * static_cast<float>(j), 0.0f, a, 1.0f);
  }
}

void draw(const MenuCommandResource* r) {
  const float a = std::clamp(r->progress, 0.0f, 1.0f);
  for (int32_t i = 0; i < r->count; ++i) {
    const int32_t id = r->commands[i];
    // The four sprite runs start 29 apart, so an index of 29 or more would run into the next one.
    const int32_t u = uiMenuCommandSpriteIndex(id);
    float cx = 0.0f, cy = 0.0f;
    uiMenuCommandCentre(r->angles[i], &cx, &cy);
    const bool selected = i == r->cursor;
    const float w = selected ? kSelectedW : kMenuCommandPlateW, h = selected ? kSelectedH : kMenuCommandPlateH;
    const float left = cx - w / 2.0f, top = cy - h / 2.0f;
    if (selected) {
      uiDrawSpriteA(kPlateSelected, left, top, 0.0f, a);
      uiDrawSpriteA(330 + u, left + 60.0f, top + 20.0f, 0.0f, a);
      uiDrawSpriteA(388 + u, left + 10.0f, top + 9.0f, 0.0f, a);
    } else {
      uiDrawSpriteA(kMenuCommandPlate, left, top, 0.0f, a);
      uiDrawSpriteA(359 + u, left + 43.0f, top + 16.0f, 0.0f, a);
      uiDrawSpriteA(417 + u, left + 1.0f, top + 6.0f, 0.0f, a);
    }
    if (id == 26 || id == 27) drawBadges(id, cx, cy, a);
  }
}

// With five commands and the cursor on 4, a step down gives 0 when wrapping and 4 otherwise. The
// count must be above zero, or the result can be -1.
int32_t moved(int32_t cursor, int32_t count, int32_t delta, bool wrap) {
  const int32_t next = cursor + delta;
  if (next < 0) return wrap ? count - 1 : 0;
  if (next > count - 1) return wrap ? 0 : count - 1;
  return next;
}

// Called by uiMenuCommandIsUnlocked for commands 4 and 5, and calls it back per id. A range
// containing the command being asked about could recurse without end.
bool anyUnlocked(int32_t first, int32_t last) {
  for (int32_t id = first; id <= last; ++id) {
    if (uiMenuCommandIsUnlocked(id)) return true;
  }
  return false;
}

}  // namespace

// Replaces both hooks for all wheels; a default-constructed set returns to the game data.
void uiMenuCommandSetHooks(const UiMenuCommandHooks& hooks) { g_hooks = hooks; }

float uiMenuCommandTargetAngle(int32_t index, int32_t count) {
  // Past six commands the plates stand closer, so the lowest one, even drawn large under the cursor,
  // ends above the explanation strip (from y 456) instead of running under it.
  const int32_t gaps = std::max(count - 1, 1);
  // Five commands keep 60, as 336 / 4 = 84 is larger; eight get 336 / 7 = 48 and span -168 to 168.
  // Counting at least one gap avoids dividing by zero for a single command.
  const float spacing = std::min(kSpacing, 2.0f * kColumnHalfSpan / static_cast<float>(gaps));
  const float t = spacing * static_cast<float>(index) - spacing * static_cast<float>(count - 1) / 2.0f;
  // This equals the arcsine of t / kRadius, so uiMenuCommandCentre gets t back as the height
  // offset and the plates are evenly spaced vertically, not by angle.
  return std::atan2(t, std::sqrt(std::max(kRadius * kRadius - t * t, 0.0f)));
}

void uiMenuCommandCentre(float angle, float* x, float* y) {
  if (x != nullptr) *x = kRadius * std::cos(angle);
  if (y != nullptr) *y = kMenuCommandCentreY + kRadius * std::sin(angle);
}

// Ids 1 to 28 map one to one onto 0 to 27, with the four cases filling 24 to 27. Any other id
// gives 0, the same as command 1.
int32_t uiMenuCommandSpriteIndex(int32_t id) {
  if (id >= 1 && id <= 18) return id - 1;
  switch (id) {
    case 19:
      return 25;
    case 20:
      return 26;
    case 21:
      return 24;
    case 22:
      return 27;
    default:
      break;
  }
  if (id >= 23 && id <= 28) return id - 5;
  return 0;
}

int32_t uiMenuCommandHelpId(int32_t id) {
  switch (id) {
    case 1:
      return 1;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 7;
    case 5:
      return 8;
    case 6:
      return 5;
    case 7:
      return 6;
    default:
      break;
  }
  return id >= 8 && id <= 28 ? id + 1 : 0;
}

// Commands 4 and 5 stand for groups and are available when one member is. Ids without a case count
// as available; these include 15 to 18, which makes command 5 available too.
bool uiMenuCommandIsUnlocked(int32_t id) {
  switch (id) {
    case 1:
      return dbGetSystemFlag(0) != 0;
    case 2:
      return dbGetSystemFlag(8) != 0;
    case 3:
      return dbGetSystemFlag(7) != 0;
    case 4:
      return anyUnlocked(8, 14);
    case 5:
      return anyUnlocked(15, 18);
    case 8:
      return dbGetSystemFlag(13) != 0;
    case 9:
      return dbGetSystemFlag(17) != 0;
    case 10:
      return dbGetSystemFlag(21) != 0;
    case 11:
      return dbGetSystemFlag(19) != 0;
    case 12:
      return dbGetSystemFlag(20) != 0;
    case 13:
      return dbGetSystemFlag(14) != 0;
    case 14:
      return dbGetSystemFlag(22) != 0;
    default:
      return true;
  }
}

WndObject* uiMenuCommandCreate() {
  auto* r = static_cast<MenuCommandResource*>(uiAllocData(sizeof(MenuCommandResource), "Resource"));
  if (r == nullptr) {
    QV_LOG_WARN("command wheel: no room for its block");
    return nullptr;
  }
  r->cursor = -1;
  r->fromTop = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMenuCommandWindowName;
  desc.frameType = 0;
  desc.proc = uiMenuCommandProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    QV_LOG_WARN("command wheel: the window cannot be made");
    uiFreeData(r);
    return nullptr;
  }
  r->window = win;
  wndSetUserData(win, r);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  return win;
}

bool uiMenuCommandClear(WndObject* wheel) {
  MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr) return false;
  // The unused slots matter: uiMenuCommandGetCurrent checks the cursor against the array size, not
  // the count, so a cleared wheel answers 0.
  std::fill(r->commands, r->commands + kMenuCommandMax, 0);
  r->count = 0;
  r->cursor = 0;
  return true;
}

bool uiMenuCommandAdd(WndObject* wheel, int32_t id) {
  MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr) return false;
  if (r->count >= kMenuCommandMax) {
    QV_LOG_WARN("command wheel: command %d not added, the wheel holds %d already", id, kMenuCommandMax);
    return false;
  }
  // Duplicates are accepted, and uiMenuCommandFindIndex then finds the first. Plates stand from
  // top to bottom in the order added.
  r->commands[r->count++] = id;
  return true;
}

bool uiMenuCommandOpen(WndObject* wheel, int32_t id, bool fromTop) {
  MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr) return false;
  r->cursor = id == 0 ? 0 : uiMenuCommandFindIndex(wheel, id);
  r->fromTop = fromTop ? 1 : 0;
  const float offset = fromTop ? -kHalfPi : kHalfPi;
  // Until the next tick the plates lie stacked at one end of the arc, at y 32 for the top or 472
  // for the bottom.
  std::fill(r->angles, r->angles + kMenuCommandMax, offset);
  r->state = kMenuCommandOpen;
  return true;
}

WndObject* uiMenuCommandCloseAnim(WndObject* wheel, bool fromTop) {
  if (MenuCommandResource* r = menuCommandBlockOf(wheel)) {
    // Progress is kept, so a half-open wheel closing towards the side it came from carries on
    // without a jump.
    r->fromTop = fromTop ? 1 : 0;
    r->state = kMenuCommandClosing;
  }
  return nullptr;
}

bool uiMenuCommandInput(WndObject* wheel) {
  MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr) return false;
  const PadState* pad = padGet(0);
  const int32_t before = r->cursor;
  if (r->count > 0) {
    // Fresh presses are tested before repeats: a press wraps round the ends, while a held button
    // stops there.
    if (padGetTrigger(pad, kPadUp) != 0) {
      r->cursor = moved(r->cursor, r->count, -1, true);
    } else if (padGetTrigger(pad, kPadDown) != 0) {
      r->cursor = moved(r->cursor, r->count, 1, true);
    } else if (padGetRepeat(pad, kPadUp) != 0) {
      r->cursor = moved(r->cursor, r->count, -1, false);
    } else if (padGetRepeat(pad, kPadDown) != 0) {
      r->cursor = moved(r->cursor, r->count, 1, false);
    }
  }
  float x = 0.0f, y = 0.0f;
  bool pointerMoved = false;
  const bool clicked = uiMouseGetState(0, &x, &y, &pointerMoved);
  bool mouseDecided = false;
  // Runs backwards because later plates are drawn over earlier ones. The hit bands are 36 pixels
  // high, so at rest they overlap only from eleven commands on (336 / 10 = 33.6 apart), and there
  // the later plate wins.
  for (int32_t i = r->count - 1; i >= 0; --i) {
    // Every plate is hit over its unselected size, 10 pixels in at top and bottom.
    const float x0 = kRadius * std::cos(r->angles[i]) - kMenuCommandPlateW / 2.0f;
    const float y0 = kRadius * std::sin(r->angles[i]) + kMenuCommandCentreY - kMenuCommandPlateH / 2.0f;
    if (!(x0 < x && x < x0 + kMenuCommandPlateW && y0 + 10.0f < y && y < y0 + 46.0f)) continue;
    // A click decides for the plate clicked: the owner reads the command under the cursor.
    if (pointerMoved || clicked) r->cursor = i;
    mouseDecided = clicked;
    break;
  }
  // Compared once at the end, so pad and mouse moving it in the same frame give at most one sound.
  if (r->cursor != before) wndPlaySystemSound(kMenuCommandMoveSound);
  return padGetTrigger(pad, padDecideMask) != 0 || mouseDecided;
}

int32_t uiMenuCommandGetCurrent(const WndObject* wheel) {
  const MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr || r->cursor < 0 || r->cursor >= kMenuCommandMax) return 0;
  return r->commands[r->cursor];
}

int32_t uiMenuCommandGetIndex(const WndObject* wheel) {
  const MenuCommandResource* r = menuCommandBlockOf(wheel);
  return r != nullptr ? r->cursor : 0;
}

// A result of 0 can mean the first command or no match, so it cannot be used to test whether an id
// is present.
int32_t uiMenuCommandFindIndex(const WndObject* wheel, int32_t id) {
  const MenuCommandResource* r = menuCommandBlockOf(wheel);
  if (r == nullptr) return 0;
  for (int32_t i = 0; i < r->count; ++i) {
    if (r->commands[i] == id) return i;
  }
  return 0;
}

void uiMenuCommandShowDetail(const WndObject* wheel, WndObject* helpBar) {
  if (wheel == nullptr || helpBar == nullptr) return;
  // Without a current command, both lookups give 0 and help text 0 is requested.
  uiUnderExpSetSubject(helpBar, dbGetStrSystemHelp(uiMenuCommandHelpId(uiMenuCommandGetCurrent(wheel))), nullptr);
}

const MenuCommandResource* uiMenuCommandGetResource(const WndObject* wheel) { return menuCommandBlockOf(wheel); }

int32_t uiMenuCommandProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuCommandResource* r = menuCommandBlockOf(win);
  if (r == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      tick(win, r);
      break;
    case kWndMsgDrawAfterBack:
      draw(r);
      break;
    // Either message releases the block, so r must not be used after this call.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
