/*
 * Runs the menu banner from one block that its five windows share. The set calls change only
 * targets: plate flags, the current title slot, the state. The frame window's tick then moves the
 * progress values toward those targets by a step scaled to the frame rate, and the draw and text
 * callbacks of the frame and the plates derive position and alpha from them. The block lives until
 * the frame window is unlinked or closed, so the plates have to let go of it no later than that.
 */
#include "ui/common/UiMenuFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "base/Log.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr const char* kMenuFrameWindowName = "VirtualWindow";
constexpr int32_t kPriority = 8;
// Progress per frame at 60 fps: a full slide from 0 to 1 takes 20 frames, a third of a second.
constexpr float kStepGain = 0.05f;
constexpr int32_t kTitleSpriteBase = 446;
constexpr int32_t kStripEnd = 238;
constexpr int32_t kStripMiddle = 237;
constexpr float kTitleX = 368.0f;
constexpr float kSlide = 64.0f;
constexpr float kPlateSlide = 40.0f;
constexpr float kPlateTop = 9.0f;
constexpr int32_t kMenuFrameTextColour = 7;
constexpr int32_t kRateText = 250;  // menu text
constexpr int32_t kLanguageEnglish = 1;

UiMenuFrameHooks g_menuFrameHooks;
std::atomic<bool> g_rateReported{false};

// Without a hook the plate shows 0. The exchange returns the earlier value of the flag, so only
// the first such call logs, although this runs on each compose of the rate plate.
int32_t galleryPercent() {
  if (g_menuFrameHooks.galleryPercent != nullptr) return g_menuFrameHooks.galleryPercent();
  if (!g_rateReported.exchange(true))
    QV_LOG_WARN("menu frame: the gallery completion rate is not available yet; the rate plate shows 0");
  return 0;
}

MenuFrameResource* menuFrameBlockOf(const WndObject* win) { return static_cast<MenuFrameResource*>(uiCommonData(win)); }

// A measured rate of 1 or less (no clock yet) runs at the 60 fps step.
float menuFrameFrameStep() {
  // At 30 fps the step is 2 and at 120 fps it is 0.5, so a slide lasts equally long at either
  // rate.
  const float fps = frameRateGet();
  return fps > 1.0f ? 60.0f / fps : 1.0f;
}

// The clamp makes both ends exact: 0.03 going down by 0.05 lands on 0, not on -0.02. drawPlate and
// composePlate compare the progress with 0.0f and depend on that.
float towards(float value, bool up, float d) { return std::clamp(up ? value + d : value - d, 0.0f, 1.0f); }

// openProgress drops below 0 at the end of a close; the clamp keeps that out of the alpha and the
// positions.
float openAlpha(const MenuFrameResource* r) { return std::clamp(r->openProgress, 0.0f, 1.0f); }

// Answers -1 for a window that has no entry, as between createWindow and the store into plates[i];
// uiMenuFramePlateProc then neither draws nor composes.
int32_t plateIndex(const MenuFrameResource* r, const WndObject* win) {
  for (int32_t i = 0; i < kMenuFramePlateCount; ++i) {
    if (r->plates[i] == win) return i;
  }
  return -1;
}

// Without `instant` only the flags change and tick slides the plates toward them. With it the
// progress jumps to its end: mode 2 gives flags 0x7 and progress 1, 1, 1, 0.
void applyMode(MenuFrameResource* r, int32_t mode, bool instant) {
  if (mode == r->mode) return;
  r->plateFlags = uiMenuFrameModePlates(mode);
  if (instant) {
    for (int32_t i = 0; i < kMenuFramePlateCount; ++i) r->plateProgress[i] = (r->plateFlags >> i) & 1u ? 1.0f : 0.0f;
  }
  r->mode = mode;
}

// Two slots take turns: the old title stays in its slot and slides out while the new one slides in
// from the other. A further change during the slide overwrites the slot that was on its way out.
void applyTitle(MenuFrameResource* r, int32_t id, bool instant) {
  if (id == r->titleId[r->currentTitle]) return;
  if (instant) r->titleProgress[r->currentTitle] = 0.0f;
  r->currentTitle ^= 1;
  r->titleId[r->currentTitle] = id;
  // The incoming slot restarts at 0 even if it held a title still part of the way down.
  r->titleProgress[r->currentTitle] = instant ? 1.0f : 0.0f;
}

// Called from the frame window only, so strip, title and plates advance together, once per frame.
void tick(MenuFrameResource* r) {
  const float d = kStepGain * menuFrameFrameStep();
  if (r->state == kMenuFrameOpen) {
    r->openProgress = std::min(r->openProgress + d, 1.0f);
  } else if (r->state == kMenuFrameClosing) {
    // Left without a clamp on purpose: falling below 0 is what tells the test further down that
    // the slide out has ended.
    r->openProgress -= d;
  }
  for (int32_t s = 0; s < 2; ++s) r->titleProgress[s] = towards(r->titleProgress[s], s == r->currentTitle, d);
  for (int32_t i = 0; i < kMenuFramePlateCount; ++i)
    r->plateProgress[i] = towards(r->plateProgress[i], ((r->plateFlags >> i) & 1u) != 0, d);
  if (r->state == kMenuFrameClosing && r->openProgress < 0.0f) {
    // The frame window goes last: its unlinking frees the block the plates read.
    WndObject* plates[kMenuFramePlateCount];
    // Closing a plate makes its procedure clear its entry in r->plates, and closing the frame
    // releases r. Both the table and the frame pointer are therefore copied first, and r is not
    // read after the last close.
    std::copy(r->plates, r->plates + kMenuFramePlateCount, plates);
    WndObject* frame = r->frame;
    for (WndObject* p : plates) wndClose(p);
    wndClose(frame);
  }
}

void drawFrame(const MenuFrameResource* r) {
  const float a = openAlpha(r);
  // The strip moves from -65 when shut to -1 when open, fading in along the way.
  const float y0 = -1.0f - kSlide * (1.0f - a);
  uiDrawSpritePartA(kStripEnd, -3.0f, y0, 0.0f, 1.0f, 1.0f, a);
  uiDrawSpritePartA(kStripMiddle, 348.0f, y0, 0.0f, 1.0f, 1.0f, a);
  // The right half reuses the two sprites of the left half, mirrored by the factor of -1.
  uiDrawSpritePartA(kStripMiddle, 612.0f, y0, 0.0f, -1.0f, 1.0f, a);
  uiDrawSpritePartA(kStripEnd, 963.0f, y0, 0.0f, -1.0f, 1.0f, a);
  // The outgoing title first, so the incoming one lies over it.
  const int32_t order[2] = {r->currentTitle ^ 1, r->currentTitle};
  for (int32_t s : order) {
    // An unused slot holds -1, which would otherwise select sprite 445, the one before the titles.
    if (r->titleId[s] < 0) continue;
    // The title's slide adds to the strip's: with the strip fully open and a title progress of
    // 0.5, y is -1 - 32 = -33.
    const float y = y0 - kSlide * (1.0f - r->titleProgress[s]);
    uiDrawSpritePartA(kTitleSpriteBase + r->titleId[s], kTitleX, y, 0.0f, 1.0f, 1.0f, a);
  }
}

float plateY(const MenuFrameResource* r, int32_t plate) {
  return kPlateTop - kSlide * (1.0f - openAlpha(r)) - kPlateSlide * (1.0f - r->plateProgress[plate]);
}

void drawPlate(WndObject* win, const MenuFrameResource* r, int32_t plate) {
  // A hidden plate returns before the wndInvalidate below, so it does not ask to be composed
  // again.
  if (r->plateProgress[plate] == 0.0f) return;
  const float y = plateY(r, plate);
  // The plate's own progress is left out of the alpha: on a mode change a plate leaves by moving,
  // and fades only with the whole banner.
  const float a = wndGetAlpha(win) * openAlpha(r);
  auto sprite = [&](int32_t n, float x, float yy) { uiDrawSpritePartA(n, x, yy, 0.0f, 1.0f, 1.0f, a); };
  switch (plate) {
    case 0:
      sprite(239, 0.0f, y);
      sprite(242, 3.0f, y + 1.0f);
      break;
    case 1:
      sprite(240, 598.0f, y);
      sprite(243, 612.0f, y + 2.0f);
      break;
    case 2:
      sprite(241, 752.0f, y);
      sprite(244, 787.0f, y + 2.0f);
      sprite(245, 896.0f, y + 5.0f);
      break;
    // The rate plate uses the background and the place of the money plate. No mode asks for both,
    // though they can overlap while one slides out and the other in.
    default:
      sprite(241, 752.0f, y);
      break;
  }
  // The clocks run: compose again next frame.
  wndInvalidate(win);
}

// `buf` must be a markup buffer of kWndMarkupSize bytes. One call adds at most 255 characters,
// since vsnprintf cuts a longer piece; the attribute lets the compiler check the arguments against
// the format.
__attribute__((format(printf, 2, 3))) void appendf(char* buf, const char* fmt, ...) {
  char piece[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(piece, sizeof piece, fmt, args);
  va_end(args);
  uiAppendRaw(buf, kWndMarkupSize, piece);
}

// Takes its height from plateY as drawPlate does, so the text travels with its plate. The position
// tags take whole numbers, hence the casts, which cut toward zero.
void composePlate(WndObject* win, const MenuFrameResource* r, int32_t plate, char* buf) {
  if (r->plateProgress[plate] == 0.0f) return;
  const float y = plateY(r, plate);
  const int32_t yi = static_cast<int32_t>(y);
  const bool english = kernelGetLanguage() == kLanguageEnglish;
  switch (plate) {
    case 0:
      if (english) {
        wndSetFont(win, 0, 18, 22);
        wndSetTextSpacing(win, 0.0f, 0.0f);
      } else {
        wndSetFont(win, 0, 17, 21);
        wndSetTextSpacing(win, -2.0f, 0.0f);
      }
      appendf(buf, "#FontColor[%d]#FontPos[%d,%d]", kMenuFrameTextColour, 38, yi + 6);
      // The name is the player's own text: copied as it stands, never used as a format.
      uiAppendRaw(buf, kWndMarkupSize, dbGetSaveTitle());
      break;
    case 1: {
      // At rest y is 9, so the first clock stands at 8 and the second at 24.
      const int32_t y1 = static_cast<int32_t>(y - 1.0f);
      uint32_t h = 0, m = 0, s = 0;
      appendf(buf, "#FontColor[%d]", kMenuFrameTextColour);
      appendf(buf, "#FontPos[%d,%d]", 648, y1);
      dbGetRunTime(&h, &m, &s, nullptr, nullptr, nullptr);
      // Padding the hours to five characters keeps both clock lines equally long up to 99999
      // hours.
      appendf(buf, "%5u:%02u:%02u", h, m, s);
      appendf(buf, "#FontPos[%d,%d]", 648, y1 + 16);
      dbGetPlayTime(&h, &m, &s, nullptr, nullptr, nullptr);
      appendf(buf, "%5u:%02u:%02u", h, m, s);
      break;
    }
    case 2:
      // Eleven characters hold the largest 32-bit amount, 4294967295, with one to spare, so the
      // figure stays right-aligned.
      appendf(buf, "#FontColor[%d]#FontPos[%d,%d]%11u", kMenuFrameTextColour, 793, yi + 7,
              static_cast<uint32_t>(dbGetMoney()));
      break;
    default: {
      // Only English changes the font here; other languages keep the 18 by 22 cell set at
      // creation.
      int32_t x = 813;
      if (english) {
        x = 793;
        wndSetFont(win, 0, 15, 21);
      }
      appendf(buf, "#FontColor[%d]#FontPos[%d,%d]", kMenuFrameTextColour, x, yi + 7);
      uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kRateText));
      appendf(buf, "%3d%%", galleryPercent());
      break;
    }
  }
}

// Null means that nothing was attached to the block; the caller then unwinds through abandon.
WndObject* createWindow(WndProc proc, MenuFrameResource* r) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMenuFrameWindowName;
  desc.style = kWndStylePriority;
  desc.frameType = 0;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, r);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  return win;
}

// Lets go of every window made so far, then of the block: a window still holding the block would
// read it after it is freed.
WndObject* abandon(MenuFrameResource* r) {
  QV_LOG_WARN("menu frame: a window cannot be made (window pool full)");
  for (WndObject* p : r->plates) {
    if (p == nullptr) continue;
    wndSetUserData(p, nullptr);
    wndDestroy(p);
  }
  if (r->frame != nullptr) {
    // With its user data gone the frame's procedure returns before uiCommonRelease, which leaves
    // uiFreeData below as the one place that frees the block.
    wndSetUserData(r->frame, nullptr);
    wndDestroy(r->frame);
  }
  uiFreeData(r);
  return nullptr;
}

}  // namespace

// Bit i must stand for entry i of `plates`, because applyMode and tick shift the flags by the
// plate index. Mode 2 gives 0x1 | 0x2 | 0x4 = 0x7; a mode without a case shows no plate.
uint32_t uiMenuFrameModePlates(int32_t mode) {
  switch (mode) {
    case 2:
      return kMenuFramePlateName | kMenuFramePlatePlayTime | kMenuFramePlateMoney;
    case 3:
      return kMenuFramePlateMoney;
    case 4:
      return kMenuFramePlateRate;
    default:
      return 0;
  }
}

void uiMenuFrameSetHooks(const UiMenuFrameHooks& hooks) {
  g_menuFrameHooks = hooks;
  // Lets a new set of hooks that lacks the gallery entry be reported again.
  g_rateReported = false;
}

int32_t uiMenuFrameGalleryPercent() { return galleryPercent(); }

WndObject* uiMenuFrameCreate(int32_t titleId, int32_t mode) {
  auto* r = static_cast<MenuFrameResource*>(uiAllocData(sizeof(MenuFrameResource), "Resource"));
  if (r == nullptr) {
    QV_LOG_WARN("menu frame: no room for its block");
    return nullptr;
  }
  // Must come before applyTitle, which ignores an id its current slot already holds: a slot
  // reading 0 would swallow title 0.
  r->titleId[0] = r->titleId[1] = -1;
  r->frame = createWindow(uiMenuFrameProc, r);
  if (r->frame == nullptr) return abandon(r);
  wndSetPriority(r->frame, kPriority);
  // Title and plates start at their final progress, so during the opening only the banner as a
  // whole slides.
  applyTitle(r, titleId, true);
  applyMode(r, mode, true);
  for (int32_t i = 0; i < kMenuFramePlateCount; ++i) {
    WndObject* p = createWindow(uiMenuFramePlateProc, r);
    if (p == nullptr) return abandon(r);
    // Stored right away, so that abandon finds this window if a later one cannot be made.
    r->plates[i] = p;
    wndSetFont(p, 0, 18, 22);
    wndSetAlpha(p, 1.0f);
    wndSetText(p, "", 0.0f, 0.0f, nullptr);
    wndSetEdging(p, true);
    if (i == 0) wndSetTextSpacing(p, 0.0f, 0.0f);
    wndSetPriority(p, kPriority);
  }
  // At equal priority the strip and its title draw over the plates.
  for (int32_t i = 1; i < kMenuFramePlateCount; ++i) wndPlaceAfter(r->plates[i], r->plates[i - 1]);
  // The chain is now plates 0, 1, 2, 3 and then the frame.
  wndPlaceAfter(r->frame, r->plates[kMenuFramePlateCount - 1]);
  // Set last: the opening slide runs only in this state, and by now the five windows exist.
  r->state = kMenuFrameOpen;
  return r->frame;
}

// Only marks the block; the frame's tick does the rest over the next frames. The null result lets
// the owner clear its handle in the same statement.
WndObject* uiMenuFrameClose(WndObject* frame) {
  if (MenuFrameResource* r = menuFrameBlockOf(frame)) r->state = kMenuFrameClosing;
  return nullptr;
}

void uiMenuFrameSetTitle(WndObject* frame, int32_t titleId, bool instant) {
  if (MenuFrameResource* r = menuFrameBlockOf(frame)) applyTitle(r, titleId, instant);
}

void uiMenuFrameSetMode(WndObject* frame, int32_t mode, bool instant) {
  if (MenuFrameResource* r = menuFrameBlockOf(frame)) applyMode(r, mode, instant);
}

// During a slide this is already the incoming title, not the one leaving.
int32_t uiMenuFrameGetTitle(const WndObject* frame) {
  const MenuFrameResource* r = menuFrameBlockOf(frame);
  return r != nullptr ? r->titleId[r->currentTitle] : 0;
}

int32_t uiMenuFrameGetMode(const WndObject* frame) {
  const MenuFrameResource* r = menuFrameBlockOf(frame);
  return r != nullptr ? r->mode : 1;
}

const MenuFrameResource* uiMenuFrameGetResource(const WndObject* frame) { return menuFrameBlockOf(frame); }

int32_t uiMenuFrameProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuFrameResource* r = menuFrameBlockOf(win);
  if (r == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      tick(r);
      break;
    case kWndMsgDrawAfterBack:
      drawFrame(r);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Plates still linked (the frame destroyed on its own) must not keep the freed block.
      for (WndObject* p : r->plates) {
        // The comparison spares a window that by now carries other data.
        if (p != nullptr && wndGetUserData(p) == r) wndSetUserData(p, nullptr);
      }
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiMenuFramePlateProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MenuFrameResource* r = menuFrameBlockOf(win);
  if (r == nullptr) return 0;
  // Looked up before the switch, since the closing case needs the index to clear the entry.
  const int32_t plate = plateIndex(r, win);
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (plate >= 0) drawPlate(win, r, plate);
      break;
    case kWndMsgComposeText:
      if (plate >= 0 && b != 0) composePlate(win, r, plate, reinterpret_cast<char*>(b));
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Cuts the link both ways: the window forgets the block, and the block forgets a window that
      // the frame would otherwise still try to close or reset.
      wndSetUserData(win, nullptr);
      if (plate >= 0) r->plates[plate] = nullptr;
      break;
    default:
      break;
  }
  return 0;
}
