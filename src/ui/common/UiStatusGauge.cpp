/*
 * Builds the two gauge windows and composes the markup that the first one shows. Creation fills a
 * data block and hands it to the window through uiCommonCreate; the window procedure reads the
 * block back each time text is composed and releases it on the unlinked message. The block holds a
 * pointer to the character, not a copy, so the character must stay valid until the window is
 * closed or uiStatusGaugeSet names another. The extra gauge has the same life cycle but composes
 * nothing.
 */
#include "ui/common/UiStatusGauge.h"

#include <cstdarg>
#include <cstdio>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr int32_t kMaxLevelText = 43;
// Indexed by the HP state; states 0 and 1 share a colour, and uiStatusGaugeCompose uses entry 0
// for a state outside 0 to 3.
constexpr uint32_t kHpColours[4] = {17, 17, 18, 19};
constexpr uint32_t kSpColour = 20;

const UiStatusGaugeData* gaugeData(const WndObject* win) {
  return static_cast<const UiStatusGaugeData*>(uiCommonData(win));
}

void statusGaugeAppendf(char* out, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void statusGaugeAppendf(char* out, uint32_t size, const char* format, ...) {
  // A formatted piece longer than 255 bytes is cut here, before the append applies its own limit
  // to the whole text.
  char piece[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  uiAppendRaw(out, size, piece);
}

void icon(char* out, uint32_t size, int32_t x, int32_t y, uint32_t n) {
  statusGaugeAppendf(out, size, "#FontScale[1.2]#FontPos[%d,%d]#Icon[%u]", x, y, n);
}

void pair(char* out, uint32_t size, int32_t y, uint32_t colour, int32_t now, int32_t max) {
  // The fixed widths keep the slash in one column: 42 of 350 gives "   42/  350".
  statusGaugeAppendf(out, size, "#FontScale[1.2]#FontPos[%d,%d]#FontColor[%u]%5d/%5d#FontColorB", 90, y, colour, now, max);
}

}  // namespace

WndObject* uiStatusGaugeCreate(const stChara* character, float x, float y, uint32_t flags) {
  auto* d = static_cast<UiStatusGaugeData*>(uiAllocData(sizeof(UiStatusGaugeData), "UI_StatusGaugeWindowData"));
  if (d == nullptr) return nullptr;
  d->character = character;
  d->flags = flags;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "StatusGaugeWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.proc = uiStatusGaugeProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  wndSetTextColour(win, 17);
  wndSetEdging(win, true);
  return win;
}

void uiStatusGaugeSet(WndObject* win, const stChara* character, uint32_t flags) {
  auto* d = static_cast<UiStatusGaugeData*>(uiCommonData(win));
  if (d == nullptr) return;
  d->character = character;
  d->flags = flags;
  // The numbers live only in composed text, so without this the old character's values would stay
  // on screen.
  wndInvalidate(win);
}

int32_t uiStatusGaugeClose(WndObject* win) {
  uiCommonClose(win);
  return 0;
}

bool uiStatusGaugeCompose(const WndObject* win, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  const UiStatusGaugeData* d = gaugeData(win);
  // Having no character is not a failure: the text is already empty and the result is still true.
  if (d == nullptr || d->character == nullptr) return true;
  const stChara* c = d->character;
  const int32_t state = dbCharaGetHpState(c);
  icon(out, size, 7, 0, kUiIconHp);
  pair(out, size, 0, kHpColours[state >= 0 && state < 4 ? state : 0], dbCharaGetHp(c), dbCharaGetMaxHp(c));
  icon(out, size, 7, 30, kUiIconSp);
  pair(out, size, 30, kSpColour, dbCharaGetSp(c), dbCharaGetMaxSp(c));
  icon(out, size, 2, 60, kUiIconNextLevel);
  if (dbCharaIsMaxLevel(c)) {
    char text[128];
    // The copy turns "%%" into "%", and the result goes in as an argument, so a percent sign in
    // the table text is never read as a format.
    uiCopyText(text, sizeof text, dbGetStrMenu(kMaxLevelText));
    statusGaugeAppendf(out, size, "#FontScale[1.2]#FontPos[%d,%d]%10s", 104, 60, text);
  } else {
    // Relies on the next level's threshold not being below the experience held, as the result
    // prints unsigned: 1500 less 1200 gives 300, padded to ten places.
    statusGaugeAppendf(out, size, "#FontScale[1.2]#FontPos[%d,%d]%10u", 104, 60, dbCharaGetNextLevelExp(c) - dbCharaGetExp(c));
  }
  if ((d->flags & kUiStatusGaugeTotalExp) != 0) {
    icon(out, size, 7, 90, kUiIconExp);
    statusGaugeAppendf(out, size, "#FontScale[1.2]#FontPos[%d,%d]%10u", 104, 90, dbCharaGetExp(c));
  }
  return true;
}

int32_t uiStatusGaugeProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* markup = reinterpret_cast<char*>(b)) {
        // uiStatusGaugeCompose starts by emptying its buffer, so it gets a local one; writing
        // straight to the markup would wipe what is already there.
        char lines[1024];
        uiStatusGaugeCompose(win, lines, sizeof lines);
        uiAppendRaw(markup, kWndMarkupSize, lines);
      }
      break;
    case kWndMsgUnlinked:
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* uiStatusExGaugeCreate(float x, float y, int32_t value) {
  auto* d = static_cast<UiStatusExGaugeData*>(uiAllocData(sizeof(UiStatusExGaugeData), "UI_StatusExGaugeWindowData"));
  if (d == nullptr) return nullptr;
  d->value = value;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "StatusExGaugeWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.proc = uiStatusExGaugeProc;
  desc.transProc = uiStatusExGaugeTrans;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win != nullptr) wndSetEdging(win, true);
  return win;
}

int32_t uiStatusExGaugeClose(WndObject* win) {
  uiCommonClose(win);
  return 0;
}

// The gauge it holds has no picture of its own yet, so drawing and sliding show nothing.
int32_t uiStatusExGaugeProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgUnlinked:
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiStatusExGaugeTrans(WndObject* win, int32_t phase) {
  // Opening and closing end with the transition timer; other phases return 0 and draw nothing.
  return phase == 0 || phase == 1 ? (wndIsTransitionDone(win, phase) ? 1 : 0) : 0;
}
