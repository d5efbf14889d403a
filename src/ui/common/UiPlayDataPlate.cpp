/*
 * Runs two sliding plates, one for money and one for play times, on one shared set of functions.
 * Each plate keeps a state, an opacity and an x position in its block, and every tick moves these
 * on and copies them to the window. A close call only changes the state; the tick closes the
 * window once the fade has run out. The two plates differ in their slide positions, text composer
 * and band drawing, which their procedures pass to a common handler. Clock text is formatted by a
 * small parser that checks the game's pattern before using it.
 */
#include "ui/common/UiPlayDataPlate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr int32_t kPlayDataPlateTextColour = 7;
constexpr int32_t kMoneyLabel = 46;
constexpr int32_t kMoneyUnit = 10;
constexpr int32_t kTimeLabel = 44;
constexpr int32_t kClockText = 45;
constexpr float kBandR = 60.0f / 255.0f, kBandG = 30.0f / 255.0f, kBandB = 75.0f / 255.0f;
constexpr float kBandAlpha = 0.75f;
// At or below this window alpha the band is not drawn at all.
constexpr float kMinAlpha = 0.01f;

// The x when open, the x when slid out, and the y, which stays the same throughout.
struct Slide {
  float shown, hidden, y;
};
constexpr Slide kMoneySlide = {33.0f, -300.0f, 512.0f};
constexpr Slide kTimeSlide = {735.0f, 1010.0f, 9.0f};

PlayDataPlate* plateOf(const WndObject* win) { return static_cast<PlayDataPlate*>(uiCommonData(win)); }

WndObject* create(const char* tag, const char* name, WndProc proc, float startX) {
  auto* d = static_cast<PlayDataPlate*>(uiAllocData(sizeof(PlayDataPlate), tag));
  if (d == nullptr) return nullptr;
  d->state = kPlayDataOpen;
  // Starts at the slid-out position, so the first ticks bring the plate in.
  d->x = startX;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = 0;
  desc.frameType = 0;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, kUiCreateStdFont);
  // Holds until the first tick, which replaces it with the plate's progress.
  if (win != nullptr) wndSetAlpha(win, 1.0f);
  return win;
}

// Fades in (or out twice as fast) and eases toward the edge position; the window goes once faded out.
void tick(WndObject* win, const Slide& slide) {
  PlayDataPlate* d = plateOf(win);
  if (d == nullptr) return;
  const float fps = frameRateGet();
  // Scales the motion to 60 ticks a second: 1 at 60 fps, 2 at 30 fps. A rate of 1 or less counts
  // as 60 fps, which also avoids dividing by zero.
  const float step = fps > 1.0f ? 60.0f / fps : 1.0f;
  float target = slide.shown;
  if (d->state == kPlayDataOpen) {
    // At 60 fps the plate is fully opaque after about 20 ticks; closing takes about 10.
    d->progress = std::min(d->progress + 0.05f * step, 1.0f);
  } else if (d->state == kPlayDataClosing) {
    d->progress -= 0.1f * step;
    target = slide.hidden;
    if (d->progress < 0.0f) {
      d->progress = 0.0f;
      // Leaves the closing state before the window goes. Closing can release the block, so neither
      // d nor win may be used after the call, hence the return.
      d->state = 0;
      uiCommonClose(win);
      return;
    }
  }
  // Covers a share of the remaining way each tick. At 60 fps that is 1/4.5: the money plate goes
  // from -300 toward 33 by 74 pixels first, then by less and less. At 30 fps the share doubles.
  // The lower limit of 1 prevents overshooting when ticks are very slow; the plate then lands
  // right on the target.
  d->x += (target - d->x) / std::max(1.0f, 4.5f / step);
  wndSetPos(win, d->x, slide.y, false);
  wndSetAlpha(win, d->progress);
  wndInvalidate(win);
}

void corner(PrimVertex& v, float x, float y, float alpha) {
  v = PrimVertex{x, y, 0.0f, 1.0f, kBandR, kBandG, kBandB, alpha, 0.0f, 0.0f};
}

// The corners run clockwise from top left. With the plate open at x = 33 the left edge sits at 0.
// Opacity falls from 0.75 on the left to 0.225 and 0.3 on the right, all scaled by the window's
// alpha so that band and text fade together.
void drawMoneyBand(const WndObject* win) {
  const PlayDataPlate* d = plateOf(win);
  const float a = wndGetAlpha(win);
  if (d == nullptr || a <= kMinAlpha) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float base = kBandAlpha * a;
  SpriteQuad q;
  corner(q.v[0], x - 33.0f, y + 1.0f, base);
  corner(q.v[1], x + 247.0f, y + 1.0f, base * 0.3f);
  corner(q.v[2], x + 246.0f, y + 22.0f, base * 0.4f);
  corner(q.v[3], x - 33.0f, y + 22.0f, base);
  uiDrawColourQuad(q);
}

// Mirrors the money band: solid on the right, which reaches 735 + 225 = 960 when open, and fading
// toward the left.
void drawTimeBand(const WndObject* win) {
  const PlayDataPlate* d = plateOf(win);
  const float a = wndGetAlpha(win);
  if (d == nullptr || a <= kMinAlpha) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float base = kBandAlpha * a;
  SpriteQuad q;
  corner(q.v[0], x - 15.0f, y + 2.0f, base * 0.3f);
  corner(q.v[1], x + 225.0f, y + 2.0f, base);
  corner(q.v[2], x + 225.0f, y + 40.0f, base);
  corner(q.v[3], x - 18.0f, y + 40.0f, base * 0.4f);
  uiDrawColourQuad(q);
}

int32_t plateProc(WndObject* win, uint32_t msg, intptr_t b, const Slide& slide, bool (*compose)(char*, size_t),
                  void (*drawBand)(const WndObject*)) {
  switch (msg) {
    case kWndMsgTick:
      tick(win, slide);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    case kWndMsgComposeText:
      if (auto* markup = reinterpret_cast<char*>(b)) {
        // The composers clear their output first, so they write to a local buffer and the result
        // is appended to the markup.
        char lines[512];
        compose(lines, sizeof lines);
        uiAppendRaw(markup, kWndMarkupSize, lines);
      }
      break;
    case kWndMsgDrawAfterBack:
      drawBand(win);
      break;
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t startClose(WndObject* win) {
  if (PlayDataPlate* d = plateOf(win)) {
    // Only an open plate can start closing, so a repeated call changes nothing. Closing during the
    // fade-in continues from the current progress: from 0.5 it takes about five ticks at 60 fps.
    if (d->state == kPlayDataOpen) d->state = kPlayDataClosing;
  }
  return 0;
}

// One conversion of a clock pattern: d, i or u after at most two flags ('-' or '0') and a width of at
// most two digits. The length of the conversion, or 0 when it is anything else.
size_t conversionAt(const char* p, bool* leftAlign, bool* zeroPad, int32_t* width) {
  // p points at the '%', which is skipped. For "%02d" the 0 is read as a flag, the 2 as the width,
  // and the result is 4. The terminator fails every test below, so a pattern that ends early gives
  // 0 without reading past it.
  size_t i = 1;
  *leftAlign = *zeroPad = false;
  *width = 0;
  for (int32_t n = 0; n < 2 && (p[i] == '-' || p[i] == '0'); ++n, ++i) {
    if (p[i] == '-') *leftAlign = true;
    if (p[i] == '0') *zeroPad = true;
  }
  for (int32_t n = 0; n < 2 && p[i] >= '0' && p[i] <= '9'; ++n, ++i) *width = *width * 10 + (p[i] - '0');
  return p[i] == 'd' || p[i] == 'i' || p[i] == 'u' ? i + 1 : 0;
}

// Whether the pattern holds exactly three conversions and nothing else a formatter would read.
bool isClockPattern(const char* pattern) {
  if (pattern == nullptr) return false;
  int32_t conversions = 0;
  for (const char* p = pattern; *p != '\0';) {
    if (*p != '%') {
      ++p;
      continue;
    }
    // A doubled percent sign prints one and uses no value, so it must be stepped over before
    // conversionAt, which would reject it.
    if (p[1] == '%') {
      p += 2;
      continue;
    }
    bool left = false, zero = false;
    int32_t width = 0;
    const size_t n = conversionAt(p, &left, &zero, &width);
    if (n == 0) return false;
    ++conversions;
    p += n;
  }
  // uiFormatClock takes one of its three values per conversion without checking the index, so it
  // relies on this exact count.
  return conversions == 3;
}

// Left alignment wins over zero padding, as in printf. The width is passed as an argument, so the
// format strings stay fixed.
void appendNumber(char* out, size_t size, uint32_t value, bool leftAlign, bool zeroPad, int32_t width) {
  char digits[32];
  if (leftAlign) {
    std::snprintf(digits, sizeof digits, "%-*u", width, value);
  } else if (zeroPad) {
    std::snprintf(digits, sizeof digits, "%0*u", width, value);
  } else {
    std::snprintf(digits, sizeof digits, "%*u", width, value);
  }
  uiAppendRaw(out, size, digits);
}

void appendClock(char* out, size_t size, uint32_t (&t)[3]) {
  char text[128];
  uiFormatClock(text, sizeof text, dbGetStrSystem(kClockText), t[0], t[1], t[2]);
  uiAppendRaw(out, size, text);
}

}  // namespace

WndObject* uiPlayDataMoneyCreate() {
  return create("ResourceMoney", "PlayDataMoneyWindow", uiPlayDataMoneyProc, kMoneySlide.hidden);
}
WndObject* uiPlayDataTimeCreate() {
  return create("ResourceTime", "PlayDataTimeWindow", uiPlayDataTimeProc, kTimeSlide.hidden);
}
int32_t uiPlayDataMoneyClose(WndObject* win) { return startClose(win); }
int32_t uiPlayDataTimeClose(WndObject* win) { return startClose(win); }

const PlayDataPlate* uiPlayDataGetPlate(const WndObject* win) { return plateOf(win); }

void uiFormatClock(char* out, size_t size, const char* pattern, uint32_t h, uint32_t m, uint32_t s) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  // A null pattern, or one with other conversions or another count, falls back to the fixed form:
  // 1, 5 and 9 give "1:05:09".
  if (!isClockPattern(pattern)) {
    char fixed[48];
    std::snprintf(fixed, sizeof fixed, "%u:%02u:%02u", h, m, s);
    uiAppendRaw(out, size, fixed);
    return;
  }
  const uint32_t values[3] = {h, m, s};
  int32_t next = 0;
  for (const char* p = pattern; *p != '\0';) {
    if (*p != '%') {
      // A run of text up to the next '%' (never the second byte of a two-byte character) goes whole,
      // so a cut can only fall between characters.
      char run[128];
      // The run holds at least one byte, since p is at neither '%' nor the end, so the loop always
      // moves on. Text too long for the buffer is finished in further rounds.
      size_t n = 0;
      while (p[n] != '\0' && p[n] != '%' && n + 1 < sizeof run) ++n;
      std::memcpy(run, p, n);
      run[n] = '\0';
      uiAppendRaw(out, size, run);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      uiAppendRaw(out, size, "%");
      p += 2;
      continue;
    }
    bool left = false, zero = false;
    int32_t width = 0;
    // Cannot return 0 here, because isClockPattern has walked the same pattern by the same rules.
    // Change the two loops together, or p could stop advancing.
    p += conversionAt(p, &left, &zero, &width);
    appendNumber(out, size, values[next++], left, zero, width);
  }
}

bool uiPlayDataMoneyCompose(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  char piece[64];
  std::snprintf(piece, sizeof piece, "#FontColor[%d]#FontPos[%d,%d]", kPlayDataPlateTextColour, 0, 0);
  uiAppendRaw(out, size, piece);
  uiAppendText(out, size, dbGetStrSystem(kMoneyLabel));
  // Right-aligned in 11 places, so the unit text after it keeps its place as the amount grows.
  std::snprintf(piece, sizeof piece, "%11u ", static_cast<uint32_t>(dbGetMoney()));
  uiAppendRaw(out, size, piece);
  uiAppendText(out, size, dbGetStrSystem(kMoneyUnit));
  return true;
}

bool uiPlayDataTimeCompose(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  char piece[64];
  std::snprintf(piece, sizeof piece, "#FontColor[%d]#FontPos[%d,%d]", kPlayDataPlateTextColour, 0, 0);
  uiAppendRaw(out, size, piece);
  uiAppendText(out, size, dbGetStrSystem(kTimeLabel));
  uint32_t t[3] = {};
  // The run time goes on the first row and the play time on the second, 19 pixels lower. Both
  // start at x = 117, past the label, and share t, so each must be appended before the next
  // lookup.
  dbGetRunTime(&t[0], &t[1], &t[2], nullptr, nullptr, nullptr);
  std::snprintf(piece, sizeof piece, "#FontPos[%d,%d]", 117, 0);
  uiAppendRaw(out, size, piece);
  appendClock(out, size, t);
  dbGetPlayTime(&t[0], &t[1], &t[2], nullptr, nullptr, nullptr);
  std::snprintf(piece, sizeof piece, "#FontPos[%d,%d]", 117, 19);
  uiAppendRaw(out, size, piece);
  appendClock(out, size, t);
  return true;
}

// Uses the public composer, so a caller of uiPlayDataMoneyCompose gets the same text the window
// shows.
int32_t uiPlayDataMoneyProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  return plateProc(win, msg, b, kMoneySlide, uiPlayDataMoneyCompose, drawMoneyBand);
}

int32_t uiPlayDataTimeProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  return plateProc(win, msg, b, kTimeSlide, uiPlayDataTimeCompose, drawTimeBand);
}
