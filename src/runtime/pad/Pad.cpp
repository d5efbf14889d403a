// The per-frame pad update: edges, the single-owner repeat, long and double presses, sticks.

#include "runtime/pad/Pad.h"

#include <cmath>

#include "runtime/pad/PadHost.h"
#include "sources/ctrl/MouseState.h"

// Turns the sampled buttons and stick bytes of a port into the per-frame state that screens query.
// padInit has to succeed first: it starts sampling, builds the stick table and creates the state
// of port 0. Once per frame padUpdateAll then reads the samples, folds the chosen stick into the
// d-pad bits, and derives edges, repeats and long and double presses from this frame's word, the
// last one and the per-button timers. The queries take a null pad and answer zero for it.
uint32_t padDecideMask = kPadFaceRight;
uint32_t padCancelMask = kPadFaceBottom;
float padStickTable[256] = {};

namespace {

// Stick byte -> direction: low (left or up) below 80, high from 176, none between.
struct Directions {
  uint8_t bytes[256];
  constexpr Directions() : bytes() {
    for (int v = 0; v < 256; ++v) bytes[v] = v < 80 ? 1 : (v < 176 ? 0 : 2);
  }
};
constexpr Directions kDirections;

constexpr float kDefaultFirstDelay = 0.3f;
constexpr float kDefaultInterval = 0.05f;
constexpr float kDefaultLongPress = 1.0f;
constexpr float kDefaultDoubleWindow = 0.15f;

// Frame times add up in floats: a timer that should run out exactly on a frame (0.3 s after 18
// frames at 60 fps) may miss by a rounding error, and the repeat would then come a frame late or
// early at random. Timers count as run out within this margin.
constexpr float kTimeMargin = 1e-5f;

// Owns its states. Just slot 0 is ever filled, so an update of ports 1 to 3 finds null and does
// nothing.
PadState* gPadStateTable[kPadPortCount] = {};

uint32_t longHeld(const PadState& p) {
  uint32_t out = 0;
  for (int i = 0; i < 32; ++i) {
    if (p.timers[i].hold > p.longPressTime - kTimeMargin) out |= 1u << i;
  }
  return out;
}

uint32_t doubleOpen(const PadState& p) {
  uint32_t out = 0;
  for (int i = 0; i < 32; ++i) {
    if (p.timers[i].doubleWindow > kTimeMargin) out |= 1u << i;
  }
  return out;
}

}  // namespace

const uint8_t (&padStickDirTable)[256] = kDirections.bytes;

void padBuildDeadZoneTable(int32_t deadZone) {
  // 128 or more would leave nothing to scale (and divide by zero).
  const int32_t d = deadZone < 0 ? 0 : (deadZone > 127 ? 127 : deadZone);
  for (int v = 0; v < 256; ++v) {
    const int i = v - 128;
    // Distance beyond the dead zone, negative inside it. With a zone of 28, byte 178 gives 50 - 28
    // = 22 and the entry 22 / 100 = 0.22; byte 0 gives -1, while byte 255 reaches just 0.99.
    const int r = (i < 0 ? -i : i) - d;
    float entry = 0.0f;
    if (r >= 0) {
      entry = static_cast<float>(r) / static_cast<float>(128 - d);
      if (i < 0) entry = -entry;
    }
    padStickTable[v] = entry;
  }
}

bool padInit(int32_t samplingMode, int32_t deadZone) {
  padInstallRuntimeHost();
  // Sampling starts before the masks, table or state change, so a failure leaves those as they
  // were.
  if (padSamplingInit(samplingMode) < 0) return false;
  padRecordSetOptions(0, 9);
  padResetButtonMasks();
  padBuildDeadZoneTable(deadZone);
  delete gPadStateTable[0];
  PadState* pad = new PadState;
  padClear(pad);
  // padClear leaves the toggle and the times alone, so a new state gets them here.
  pad->toggle = 0;
  pad->firstRepeatDelay = kDefaultFirstDelay;
  pad->repeatInterval = kDefaultInterval;
  pad->longPressTime = kDefaultLongPress;
  pad->doublePressTime = kDefaultDoubleWindow;
  pad->mode = kPadModeLeftStick;
  gPadStateTable[0] = pad;
  return true;
}

void padUpdateAll(float frameRate, int32_t port) {
  if (port < 0 || port >= kPadPortCount) return;
  padUpdate(gPadStateTable[port], frameRate, port);
}

void padTerm() {
  delete gPadStateTable[0];
  gPadStateTable[0] = nullptr;
}

PadState* padGet(int32_t port) { return port >= 0 && port < kPadPortCount ? gPadStateTable[port] : nullptr; }

void padClear(PadState* pad) {
  if (pad == nullptr) return;
  pad->raw[0] = pad->raw[1] = 0;
  pad->repeatOwner = 0;
  pad->held = pad->trigger = pad->repeat = pad->released = pad->longPress = pad->doublePress = 0;
  pad->digital = 0;
  for (PadTimers& t : pad->timers) t = PadTimers{};
  pad->rightX = pad->rightY = pad->leftX = pad->leftY = kStickRest;
  pad->rightValueX = pad->rightValueY = pad->leftValueX = pad->leftValueY = 0.0f;
  pad->connected = 1;
}

// Adds the chosen stick's directions to the button word and returns the factor that sets the
// repeat speed: 1 without a direction, the stick value for one axis, the product for a diagonal.
// Values of 0.5 and 0.8 give 0.4.
float padStickToDpad(PadState* pad, int32_t historyIndex) {
  float f = 1.0f;
  uint32_t& word = pad->raw[historyIndex & 1];
  uint32_t bits = 0;
  if (pad->mode == kPadModeRightStick || pad->mode == kPadModeLeftStick) {
    const bool right = pad->mode == kPadModeRightStick;
    const uint8_t x = right ? pad->rightX : pad->leftX;
    const uint8_t y = right ? pad->rightY : pad->leftY;
    const float vx = right ? pad->rightValueX : pad->leftValueX;
    const float vy = right ? pad->rightValueY : pad->leftValueY;
    const uint8_t dx = padStickDirTable[x];
    const uint8_t dy = padStickDirTable[y];
    if (dx == 1) bits |= kPadLeft;
    if (dx == 2) bits |= kPadRight;
    if (dy == 1) bits |= kPadUp;
    if (dy == 2) bits |= kPadDown;
    // The direction ranges do not follow the dead zone. With a zone of 60, byte 180 counts as
    // pushed but has the value 0, so the factor becomes 0 and the repeat interval equals the first
    // delay.
    if (dx != 0) f = std::fabs(vx);
    if (dy != 0) f *= std::fabs(vy);
  }
  // Taken before the stick bits go in, so that padGetHoldMasked can leave them out.
  pad->digital = word;
  word |= bits;
  return f;
}

void padUpdate(PadState* pad, float frameRate, int32_t port) {
  if (pad == nullptr) return;
  // The measured rate never drops below a few frames per second; anything else is a caller error.
  const float rate = frameRate >= 1.0f ? frameRate : 1.0f;
  const float dt = 1.0f / rate;
  // A list click lasts until the next update; it is dropped here, ahead of the early return below.
  mouseState().listClick = 0;
  // Swaps the two words, so last frame's stays readable in raw[prev].
  pad->toggle ^= 1;
  const int cur = pad->toggle;
  const int prev = 1 - cur;

  padSamplingRead(port);
  if (padRecordGetStatus(port, kPadRecordIntercepted) != 0) {
    // This clears both words, so a button still down when the interception ends counts as a new
    // press.
    padClear(pad);
    return;
  }
  pad->raw[cur] = padRecordGetButtons(port);
  padRecordGetLeftStick(port, &pad->leftX, &pad->leftY);
  padRecordGetRightStick(port, &pad->rightX, &pad->rightY);
  pad->leftValueX = padStickTable[pad->leftX];
  pad->leftValueY = padStickTable[pad->leftY];
  pad->rightValueX = padStickTable[pad->rightX];
  pad->rightValueY = padStickTable[pad->rightY];

  // With the default times, a factor of 0.4 gives 0.3 - 0.25 x 0.4 = 0.2 seconds between repeats.
  const float f = padStickToDpad(pad, cur);
  // A fully pushed stick repeats as fast as a button, a barely pushed one as slowly as the first delay.
  const float interval = pad->firstRepeatDelay - (pad->firstRepeatDelay - pad->repeatInterval) * f;

  const uint32_t now = pad->raw[cur];
  const uint32_t before = pad->raw[prev];
  pad->held = now;
  // A button let go and pressed again within one read is down in both words; the edges between
  // samples add that press.
  pad->trigger = (now & (now ^ before)) | padRecordGetEdges(port);
  // Must come before the loop, which opens the window for this very press.
  pad->doublePress = pad->trigger & doubleOpen(*pad);
  pad->released = (now ^ before) & ~now;
  // The owner loses the repeat unless it was down in both frames; another button can then take it.
  pad->repeatOwner &= now & before;
  const uint32_t longBefore = longHeld(*pad);

  // Runs from the top bit down, so when the repeat is free, the highest-numbered button pressed or
  // held takes it.
  for (int i = 31; i >= 0; --i) {
    const uint32_t bit = 1u << i;
    PadTimers& t = pad->timers[i];
    if ((pad->trigger & bit) != 0) {
      if (pad->repeatOwner == 0) pad->repeatOwner = bit;
      t.hold = 0.0f;
      t.countdown = pad->firstRepeatDelay;
      // A double press opens no new window; what is left of the old one runs on after release.
      if ((pad->doublePress & bit) == 0) t.doubleWindow = pad->doublePressTime;
      if (pad->repeatOwner == bit) {
        pad->repeat |= bit;
      } else {
        pad->repeat &= ~bit;
      }
    } else if ((now & before & bit) != 0) {
      if (pad->repeatOwner == 0) pad->repeatOwner = bit;
      t.hold += dt;
      t.countdown -= dt;
      // For a button at 60 fps with the default times, the first repeat comes 18 frames after the
      // press and the next ones every 3 frames. Buttons that do not own the repeat keep counting,
      // but report nothing.
      if (t.countdown < kTimeMargin) {
        if (pad->repeatOwner == bit) {
          pad->repeat |= bit;
        } else {
          pad->repeat &= ~bit;
        }
        t.countdown = interval;
      } else {
        pad->repeat &= ~bit;
      }
    } else {
      t.hold = 0.0f;
      t.countdown = 0.0f;
      // The window runs down while the button is up, so the length of the first press does not use
      // it up.
      t.doubleWindow = t.doubleWindow - dt > 0.0f ? t.doubleWindow - dt : 0.0f;
      pad->repeat &= ~bit;
    }
  }
  // A bit differs in the frame its hold time passes the limit, so a long press is reported once,
  // not for as long as it lasts. The mask drops bits that changed because the button was released.
  pad->longPress = (longBefore ^ longHeld(*pad)) & now;
}

uint32_t padGetHold(const PadState* pad, uint32_t mask) { return pad != nullptr ? pad->held & mask : 0; }

uint32_t padGetTrigger(const PadState* pad, uint32_t mask) {
  if (pad == nullptr) return 0;
  // The mask must equal the decide mask exactly; a wider mask that contains it does not see the
  // click.
  if (mask == padDecideMask && mouseState().listClick != 0) return padDecideMask;
  return pad->trigger & mask;
}

uint32_t padGetRepeat(const PadState* pad, uint32_t mask) { return pad != nullptr ? pad->repeat & mask : 0; }
uint32_t padGetRelease(const PadState* pad, uint32_t mask) {
  return pad != nullptr ? pad->released & mask : 0;
}
uint32_t padGetHoldMasked(const PadState* pad) { return pad != nullptr ? pad->held & pad->digital : 0; }
uint32_t padGetLongPress(const PadState* pad, uint32_t mask) {
  return pad != nullptr ? pad->longPress & mask : 0;
}
uint32_t padGetDoublePress(const PadState* pad, uint32_t mask) {
  return pad != nullptr ? pad->doublePress & mask : 0;
}
uint32_t padGetHoldBits(const PadState* pad) { return pad != nullptr ? pad->held : 0; }
uint32_t padGetTriggerBits(const PadState* pad) { return pad != nullptr ? pad->trigger : 0; }
uint32_t padGetRepeatBits(const PadState* pad) { return pad != nullptr ? pad->repeat : 0; }
uint32_t padGetReleaseBits(const PadState* pad) { return pad != nullptr ? pad->released : 0; }
uint32_t padGetLongPressBits(const PadState* pad) { return pad != nullptr ? pad->longPress : 0; }
uint32_t padGetDoublePressBits(const PadState* pad) { return pad != nullptr ? pad->doublePress : 0; }
// Worked out from the timers on each call, so a changed long-press time shows at once, unlike in
// the longPress bits of the last update.
uint32_t padGetLongHeld(const PadState* pad) { return pad != nullptr ? longHeld(*pad) : 0; }
uint32_t padGetDoubleWindow(const PadState* pad) { return pad != nullptr ? doubleOpen(*pad) : 0; }

float padGetAnalog(const PadState* pad, int32_t stick, int32_t axis) {
  if (pad == nullptr || axis < 0 || axis > 1) return 0.0f;
  if (stick == 0) return axis == 0 ? pad->rightValueX : pad->rightValueY;
  if (stick == 1) return axis == 0 ? pad->leftValueX : pad->leftValueY;
  return 0.0f;
}

int32_t padGetHoldTimeScaled(const PadState* pad, float scale, int32_t button) {
  if (pad == nullptr || button < 0 || button >= 32) return 0;
  // The fraction is cut off: 0.75 seconds at scale 10 gives 7.
  return static_cast<int32_t>(pad->timers[button].hold * scale);
}

int32_t padGetMode(const PadState* pad) { return pad != nullptr ? pad->mode : 0; }

void padSetMode(PadState* pad, int32_t mode) {
  if (pad != nullptr) pad->mode = mode;
}

void padSetLongPressTime(PadState* pad, float seconds) {
  if (pad != nullptr) pad->longPressTime = seconds;
}

// A countdown already running keeps its old length; the new times apply when it is next loaded.
void padSetRepeatTimes(PadState* pad, float firstDelay, float interval) {
  if (pad == nullptr) return;
  pad->firstRepeatDelay = firstDelay;
  pad->repeatInterval = interval;
}

void padSetDoublePressTime(PadState* pad, float seconds) {
  if (pad != nullptr) pad->doublePressTime = seconds;
}

// padInit resets both masks, so a changed choice has to be set after it.
void padSetDecideMask(uint32_t mask) { padDecideMask = mask; }
void padSetCancelMask(uint32_t mask) { padCancelMask = mask; }

void padResetButtonMasks() {
  padDecideMask = kPadFaceRight;
  padCancelMask = kPadFaceBottom;
}
