/*
 * Runs two separate windows: a message band with an optional choice list and gauge, and a
 * scrolling area with its own bar. The band's proc passes input to the list and then advances the
 * gauge, so both the count-down and the glide move one step per input message. On closing, the
 * band's value stops being a gauge and becomes the list height that the closing transition reads,
 * so the list has to be measured before it is destroyed. The scroll window keeps its state in a
 * data block: ticks move the position, and the last draw step derives the whole bar from it.
 */
#include "ui/common/UiBelt.h"

#include <algorithm>
#include <cmath>

#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/system/System.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr float kBeltWidth = 960.0f;
constexpr float kEdge = 12.0f;
constexpr int32_t kUnitsPerSecond = 500;
constexpr int32_t kLongestCount = 0xFFFE;  // 0xFFFF in the low half means progress mode
constexpr int32_t kScrollFrame = 4;

uint32_t valueOf(const WndObject* win) { return static_cast<uint32_t>(wndGetValue(win)); }
void setValue(WndObject* win, uint32_t v) { wndSetValue(win, static_cast<int32_t>(v)); }
bool progressMode(uint32_t v) { return v != 0 && (v & 0xFFFFu) == kUiBeltProgress; }

// Reads the link afresh on each call and treats a dead list as no list, so callers need only one
// null check before using the result.
WndObject* listOf(const WndObject* belt) {
  auto* list = static_cast<WndObject*>(wndGetUserData(belt));
  return list != nullptr && wndIsAlive(list) ? list : nullptr;
}

float heightOf(const WndObject* win) {
  float w = 0.0f, h = 0.0f;
  wndGetSize(win, &w, &h);
  return h;
}

// Only the three colour channels are scaled by k; alpha is stored as given. With clamp a channel
// stops at 1, without it a bright base may go above 1.
void setColour(float* out, const float* base, float k, bool clamp, float alpha) {
  for (int i = 0; i < 3; ++i) out[i] = clamp ? std::min(base[i] * k, 1.0f) : base[i] * k;
  out[3] = alpha;
}

void drawGauge(const WndObject* win) {
  const uint32_t v = valueOf(win);
  const uint32_t low = v & 0xFFFFu;
  // A zero value means no gauge, and a zero low half would divide by zero below.
  if (v == 0 || low == 0) return;
  // One formula serves both modes: a count-down with 250 of 1000 units left gives 0.25, and in
  // progress mode the low half 0xFFFF is itself the scale of the high half.
  const float fraction = static_cast<float>(v >> 16) / static_cast<float>(low);
  uiDrawBeltGauge(win, fraction, 72.0f, wndGetClientY(win) + wndGetClientH(win) + 2.0f, 0.0f, 816.0f, 6.0f);
}

void input(WndObject* win) {
  if (WndObject* list = listOf(win)) wndInput(list, nullptr);
  const uint32_t v = valueOf(win);
  // Each call closes a tenth of the remaining gap: from 0 toward 1 the gauge shows 0.1, then 0.19,
  // then 0.271. The steps count calls, not seconds.
  if (progressMode(v)) {
    // The gauge glides toward its target: shown in the scroll position, target in the cursor y.
    win->list.scrollPos += (win->list.cursorY - win->list.scrollPos) / 10.0f;
    // Clamping first keeps the result within 16 bits, so the shift below cannot lose anything; 0.5
    // becomes 32767.
    const auto high = static_cast<uint32_t>(std::clamp(win->list.scrollPos, 0.0f, 1.0f) * 65535.0f);
    setValue(win, (high << 16) | kUiBeltProgress);
    return;
  }
  // An empty high half means that no timer was set or that it has already run out. Stopping here
  // makes wndSetFinished run once per count-down, at the step that reaches zero. While the system
  // flag is set the time left stands still.
  if (v <= 0xFFFFu || sysGetFlag78()) return;
  const float rate = frameRateGet();
  // The division truncates: at 60 frames a second 500 / 60 gives 8 units, at 30 it gives 16. The
  // minimum of 1 keeps the count moving at rates above 500 and when no rate is known.
  const int32_t step = std::max(1, rate > 0.0f ? static_cast<int32_t>(static_cast<float>(kUnitsPerSecond) / rate) : 1);
  // Signed, so that overshooting shows: 5 units left minus a step of 8 is -3, which finishes the
  // count and is stored as 0.
  int32_t left = static_cast<int32_t>(v >> 16) - step;
  if (left <= 0) {
    wndSetFinished(win);
    left = 0;
  }
  // The total stays in the low half, so an expired timer is still non-zero and uiBeltIsTimeUp can
  // tell it from a belt without a timer.
  setValue(win, (static_cast<uint32_t>(left) << 16) | (v & 0xFFFFu));
}

void closing(WndObject* win) {
  WndObject* list = listOf(win);
  if (list == nullptr) {
    // Clears any gauge value left over, which uiBeltTrans would otherwise take for a list height
    // in pixels.
    setValue(win, 0);
    return;
  }
  // Must come before the list is destroyed, as the closing transition has no list left to measure.
  // Fractions of a pixel are dropped.
  setValue(win, static_cast<uint32_t>(heightOf(list)));
  wndSetUserData(win, nullptr);
  wndSetUserData(list, nullptr);
  wndDestroy(list);
}

CustomScrollWindowData* scrollData(const WndObject* win) {
  return static_cast<CustomScrollWindowData*>(wndGetUserData(win));
}

void scrollTick(WndObject* win, CustomScrollWindowData* d) {
  const float client = wndGetClientH(win);
  // Content that fits has nothing to scroll. Past this test contentHeight - client is positive, so
  // the lower limit used below is a valid position.
  if (d->contentHeight <= client || !wndIsInputTaken(win)) return;
  const PadState* pad = padGet(0);
  if (pad == nullptr) return;
  const float rate = frameRateGet();
  // Speed is in pixels per 1/60 s: the default of 4 moves 4 pixels a tick at 60 frames a second
  // and 8 at 30. An unknown rate counts as 60.
  const float step = d->speed * 60.0f / (rate > 0.0f ? rate : 60.0f);
  if (padGetHold(pad, kPadUp) != 0) d->position = std::max(d->position - step, 0.0f);
  if (padGetHold(pad, kPadDown) != 0) d->position = std::min(d->position + step, d->contentHeight - client);
}

void piece(SpriteDrawParam* p, const WndResSprite& res, float w, float h) {
  sprDrawParamInit(p, w, h);
  p->texture = res.texture;
  p->texcoordMode = 1;
  p->texcoord[0] = res.uL;
  p->texcoord[1] = res.vT;
  p->texcoord[2] = res.uR;
  p->texcoord[3] = res.vB;
  // With the pivot at the corner, the positions passed by scrollDraw are top-left corners.
  p->pivotX = 0.0f;
  p->pivotY = 0.0f;
  p->a = 1.0f;
}

void scrollDraw(WndObject* win, CustomScrollWindowData* d) {
  WndRect c{};
  WndResSprite res[6];
  if (!wndGetClientRect(win, &c) || !wndResGetFrame(kScrollFrame, res)) return;
  const float client = c.y1 - c.y0;
  if (d->contentHeight <= client) return;
  // The thumb takes the same share of the track as the visible part takes of the content: a client
  // height of 200 over 800 of content gives 50.
  float thumb = client * client / d->contentHeight;
  if (thumb < 0.0f) thumb = 1.0f;
  const bool atTop = d->position <= 0.0f;
  const bool atBottom = d->position >= d->contentHeight - client;
  // Pictures 0 and 2 are the caps while there is more to scroll that way, 1 and 3 the caps at the
  // end of travel; 4 is the track and 5 the thumb.
  const WndResSprite& top = res[atTop ? 1 : 0];
  const WndResSprite& bottom = res[atBottom ? 3 : 2];
  const float width = res[atTop ? 1 : 0].width;
  const float z = wndGetDrawDepth(win);
  piece(&d->topCap, top, width, top.height);
  piece(&d->track, res[4], width, client);
  piece(&d->bottomCap, bottom, width, bottom.height);
  piece(&d->thumb, res[5], width, thumb);
  // The caps lie outside the client area, one ending at its top edge and one starting at its
  // bottom edge, so the track can use the full client height.
  uiDrawPrimSprite(&d->topCap, c.x0, c.y0 - top.height, z);
  uiDrawPrimSprite(&d->track, c.x0, c.y0, z);
  uiDrawPrimSprite(&d->bottomCap, c.x0, c.y1, z);
  // With 200 over 800, the last position is 600 and puts the thumb at 150; its height of 50 then
  // ends exactly at the foot of the track.
  uiDrawPrimSprite(&d->thumb, c.x0, c.y0 + client * d->position / d->contentHeight, z);
}

}  // namespace

// yFraction is a share of the 544-pixel screen height, so 0.5 places the belt at y 272. No height
// is set here.
WndObject* uiBeltWindowCreate(const char* name, const char* text, float yFraction) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = kUiBeltStyle;
  desc.frameType = 0;
  desc.x = 480.0f;
  desc.y = yFraction * 544.0f;
  desc.w = kBeltWidth;
  desc.proc = uiBeltProc;
  desc.transProc = uiBeltTrans;
  WndObject* belt = wndCreate(&desc);
  if (belt != nullptr && text != nullptr) wndSetText(belt, text, 0.0f, 0.0f, nullptr);
  return belt;
}

WndObject* uiAttachBeltSelect(WndObject* belt) {
  if (belt == nullptr) return nullptr;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AttachBeltSelect";
  desc.style = kUiBeltSelectStyle;
  desc.frameType = 0;
  desc.proc = uiBeltSelectProc;
  desc.transProc = wndTransCheck;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) return nullptr;
  wndSetFont(list, 0, 18, 22);
  wndSetKerning(list, true);
  wndSetTextClip(list, false);
  wndSetTextColour(list, 7);
  // The links are made only once the list exists, so a failed creation leaves the belt's user data
  // as it was. The list gets no position here; its proc places it under the belt on each tick.
  wndSetUserData(list, belt);
  wndSetUserData(belt, list);
  return list;
}

void uiBeltDetachSelect(WndObject* belt) {
  WndObject* list = listOf(belt);
  // The list has to be fetched before this line, which clears the link that listOf reads. It runs
  // even without a live list, so a stale pointer does not stay behind.
  wndSetUserData(belt, nullptr);
  if (list == nullptr) return;
  wndSetUserData(list, nullptr);
  wndDestroy(list);
}

WndObject* uiBeltGetSelect(const WndObject* belt) { return listOf(belt); }

void uiBeltSetTimer(WndObject* belt, float seconds) {
  if (belt == nullptr) return;
  // Longer than the value can hold would wrap into a short count-down: saturate instead.
  const float units = std::clamp(seconds * static_cast<float>(kUnitsPerSecond), 0.0f, static_cast<float>(kLongestCount));
  const auto n = static_cast<uint32_t>(units);
  // Total and time left start equal, so the gauge starts full: 3 seconds store 1500 in both
  // halves.
  setValue(belt, (n << 16) | n);
}

bool uiBeltIsTimeUp(const WndObject* belt) {
  const uint32_t v = valueOf(belt);
  return v != 0 && (v & 0xFFFFu) != kUiBeltProgress && (v >> 16) == 0;
}

void uiBeltSetFraction(WndObject* belt, float fraction, bool jump) {
  if (belt == nullptr) return;
  // A belt already in progress mode only gets a new target, which later input messages glide
  // toward. With jump the shown position moves too, and the next input message writes it into the
  // value.
  if (progressMode(valueOf(belt))) {
    belt->list.cursorY = fraction;
    if (jump) belt->list.scrollPos = fraction;
    return;
  }
  // The first call switches the belt to progress mode, replacing any count-down. There is nothing
  // to glide from yet, so the gauge starts at the fraction whatever jump says.
  belt->list.cursorY = fraction;
  belt->list.scrollPos = fraction;
  const auto high = static_cast<uint32_t>(std::clamp(fraction, 0.0f, 1.0f) * 65535.0f);
  setValue(belt, (high << 16) | kUiBeltProgress);
}

// Gives the fraction being shown, which may still be gliding, not the target. Outside progress
// mode it is 0.
float uiBeltGetFraction(const WndObject* belt) {
  const uint32_t v = valueOf(belt);
  return progressMode(v) ? static_cast<float>(v >> 16) / 65535.0f : 0.0f;
}

void uiDrawGradientPanel(const WndObject* win, float x, float y, float z, float width, float height, float topEdge,
                         float bottomEdge, float factor) {
  if (win == nullptr) return;
  const float* base = win->frame.frameColour;
  const float alpha = base[3] * win->frame.alpha * factor;
  float light[4], body[4], top[4], bottom[4];
  setColour(light, base, 1.3f, true, alpha);
  setColour(body, base, 0.8f, true, alpha);
  setColour(top, base, 1.5f, false, alpha);
  setColour(bottom, base, 0.6f, false, alpha);
  // Three stacked bands share their colours where they meet, light at the upper seam and body at
  // the lower, so no step shows. A height of 100 with edges of 12 gives bands of 12, 76 and 12.
  uiDrawGradientRect(x, y, z, width, topEdge, top, light);
  uiDrawGradientRect(x, y + topEdge, z, width, height - topEdge - bottomEdge, light, body);
  uiDrawGradientRect(x, y + height - bottomEdge, z, width, bottomEdge, body, bottom);
}

void uiDrawBeltGauge(const WndObject* win, float fraction, float x, float y, float z, float width, float height) {
  if (win == nullptr) return;
  const float alpha = win->frame.frameColour[3];
  const float filled = std::clamp(fraction, 0.0f, 1.0f) * width;
  // The full-width backing goes first, then the filled part as a lighter upper and a darker lower
  // half. A fraction of 0.25 over 816 pixels fills 204.
  uiDrawRect(x, y, z, width, height, 0.1f, 0.1f, 0.15f, alpha);
  uiDrawRect(x, y, z, filled, height / 2.0f, 0.5f, 0.7f, 0.5f, alpha);
  uiDrawRect(x, y + height / 2.0f, z, filled, height / 2.0f, 0.2f, 0.5f, 0.2f, alpha);
}

int32_t uiBeltProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated:
      wndSetFont(win, 0, 18, 22);
      wndSetKerning(win, true);
      wndSetEdging(win, true);
      wndSetTextClip(win, false);
      wndSetLetterInterval(win, 0);
      wndSetLetterFade(win, 0.1f);
      wndSetTextColour(win, 7);
      // This colour is the base from which uiDrawGradientPanel mixes its tints, and its alpha also
      // sets the gauge's opacity.
      wndSetFrameColour(win, 0.25f, 0.25f, 0.35f, 0.92f);
      wndSetValue(win, 0);
      break;
    case kWndMsgDrawBeforeBack: {
      const WndObject* list = listOf(win);
      // The 10 matches the gap at which uiBeltSelectProc places the list, so the panel reaches
      // just past the list's foot. Change both together.
      const float extra = list != nullptr ? heightOf(list) + 10.0f : 0.0f;
      uiDrawGradientPanel(win, 0.0f, wndGetClientY(win) - kEdge, 0.0f, kBeltWidth,
                          wndGetClientH(win) + extra + 2.0f * kEdge, kEdge, kEdge, 1.0f);
      drawGauge(win);
      break;
    }
    case kWndMsgInput:
      input(win);
      break;
    case kWndMsgClosing:
      closing(win);
      break;
    case kWndMsgUnlinked:
      // Destroyed without closing: the list goes with it.
      if (WndObject* list = listOf(win)) {
        wndSetUserData(win, nullptr);
        wndSetUserData(list, nullptr);
        wndDestroy(list);
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiBeltTrans(WndObject* win, int32_t phase) {
  switch (phase) {
    case 0:
    case 1:
      return wndIsTransitionDone(win, phase) ? 1 : 0;
    case 2:
    case 3: {
      const float p = wndGetTransitionRate(win, phase);
      const WndObject* list = listOf(win);
      float extra = 0.0f;
      // While opening, the list is alive and can be measured. While closing, it is already gone
      // and the value holds the height that closing() saved.
      if (phase == 2)
        extra = list != nullptr ? heightOf(list) : 0.0f;
      else
        extra = static_cast<float>(valueOf(win));
      WndRect r{};
      wndGetRect(win, &r);
      const float h = r.y1 - r.y0;
      // The panel unfolds from the middle of the window: with h 40 and p 0.5 its top sits 10
      // pixels below the window's, before the edge is taken off.
      const float top = r.y0 + h * (1.0f - p) / 2.0f;
      uiDrawGradientPanel(win, 0.0f, top - kEdge, 0.0f, kBeltWidth, (h + extra) * p + 2.0f * kEdge, kEdge, kEdge, p);
      return 0;
    }
    default:
      return 0;
  }
}

int32_t uiBeltSelectProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgTick:
      if (const auto* belt = static_cast<const WndObject*>(wndGetUserData(win)); belt != nullptr && wndIsAlive(belt))
        wndSetPos(win, 480.0f, wndGetClientY(belt) + wndGetClientH(belt) + 10.0f, false);
      break;
    case kWndMsgUnlinked:
      // The belt's link is cleared only if it still names this window, so a list that has been
      // replaced cannot cut off its successor.
      if (auto* belt = static_cast<WndObject*>(wndGetUserData(win)); belt != nullptr && wndIsAlive(belt) &&
                                                                      wndGetUserData(belt) == win)
        wndSetUserData(belt, nullptr);
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* uiCustomScrollCreate(float x, float y, float w, float h) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = uiCustomScrollProc;
  desc.transProc = wndDefTransition;
  return wndCreate(&desc);
}

float uiCustomScrollGetPos(const WndObject* win) {
  const CustomScrollWindowData* d = scrollData(win);
  return d != nullptr ? d->position : 0.0f;
}

// Points into the window's own block, so it must not be kept once the window closes and the proc
// releases that block.
float* uiCustomScrollPosRef(WndObject* win) {
  CustomScrollWindowData* d = scrollData(win);
  return d != nullptr ? &d->position : nullptr;
}

bool uiCustomScrollSetSpeed(WndObject* win, float speed) {
  CustomScrollWindowData* d = scrollData(win);
  if (d == nullptr) return false;
  d->speed = speed;
  return true;
}

bool uiCustomScrollSetHeight(WndObject* win, float height) {
  CustomScrollWindowData* d = scrollData(win);
  if (d == nullptr) return false;
  d->contentHeight = height;
  return true;
}

int32_t uiCustomScrollProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated: {
      // The block is made while the window is being created. If that fails the window lives on
      // without one, which is why each accessor and handler checks for null.
      auto* d = static_cast<CustomScrollWindowData*>(uiAllocData(sizeof(CustomScrollWindowData), "CustomScrollWindowData"));
      if (d == nullptr) break;
      d->window = win;
      d->speed = 4.0f;
      wndSetUserData(win, d);
      break;
    }
    case kWndMsgTick:
      if (CustomScrollWindowData* d = scrollData(win)) scrollTick(win, d);
      break;
    case kWndMsgDrawLast:
      if (CustomScrollWindowData* d = scrollData(win)) scrollDraw(win, d);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
