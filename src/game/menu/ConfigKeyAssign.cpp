// The key-capture window of the settings screen's key rows: waits a moment, then takes the next
// input pressed on the current device or the keyboard, asks first when that input is already bound,
// and closes itself shortly after.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "game/menu/Config.h"
#include "game/menu/KeyAssign.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiScreenFade.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr int32_t kCaptureWaitMessages = 60;
constexpr int32_t kCloseTicks = 10;

// One capture window at a time, so its counters are the program's.
struct CaptureWindow {
  int32_t messages = 0;
  int32_t closeCountdown = 0;  // 0: not closing
  char question[512] = {};
};

CaptureWindow& cw() {
  static CaptureWindow w;
  return w;
}

// The question takes the input's name through one "%s"; any other format shows the name alone, so
// text data can never read arguments that are not there.
void formatQuestion(char* out, size_t outSize, const char* format, const char* name) {
  const char* s = format != nullptr ? std::strstr(format, "%s") : nullptr;
  bool single = s != nullptr;
  for (const char* p = format; single && p != nullptr && *p != '\0'; ++p) {
    if (*p != '%') continue;
    if (p == s) {
      ++p;
      continue;
    }
    if (p[1] == '%') {
      ++p;
      continue;
    }
    single = false;
  }
  if (single) {
    std::snprintf(out, outSize, "%.*s%s%s", static_cast<int>(s - format), format, name, s + 2);
  } else {
    std::snprintf(out, outSize, "%s", name);
  }
}

int32_t keyCursor(const ConfigData* d) {
  const int32_t row = d->list != nullptr ? wndGetValue(d->list) : kConfigRowNone;
  return row - kConfigRowFirstKey;
}

int32_t keyColumn(const ConfigData* d) {
  const int32_t row = keyCursor(d) + kConfigRowFirstKey;
  return row >= kConfigRowFirstKey && row <= kConfigRowLastKey ? d->rows[row].value : 0;
}

void finish(WndObject* win, ConfigData* d) {
  if (d != nullptr) d->keyAssign = nullptr;
  wndClose(win);
}

int32_t keyAssignWndProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* d = static_cast<ConfigData*>(wndGetUserData(win));
  CaptureWindow& c = cw();
  if (msg == kWndMsgCreated) {
    c.messages = 0;
    c.closeCountdown = 0;
    wndSetFont(win, 0, 24, 24);
    wndSetKerning(win, false);
    wndSetTextClip(win, false);
    wndSetEdging(win, false);
    wndSetShadow(win, false);
    wndSetLetterInterval(win, 0);
    return wndDefProc(win, msg, a, b);
  }
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    if (d != nullptr) {
      if (d->fade != nullptr) d->fade = uiScreenFadeWindowClose(d->fade);
      if (d->keyAssign == win) d->keyAssign = nullptr;
    }
    return wndDefProc(win, msg, a, b);
  }
  ++c.messages;
  if (d == nullptr) return wndDefProc(win, msg, a, b);
  if (d->dialog != nullptr) {
    int32_t value = 0;
    bool done = uiAnswerCheckWindowGetResult(d->dialog, &value);
    if (!done && msg == kWndMsgTick && padGetTrigger(padGet(0), padCancelMask) != 0) {
      value = 3;
      done = true;
    }
    if (done) {
      if (value == 1) keyAssignSetBinding(keyCursor(d), keyColumn(d));
      d->dialog = uiAnswerCheckWindowClose(d->dialog);
      QV_LOG_INFO("settings: the duplicate question was answered %d", value);
    }
    return wndDefProc(win, msg, a, b);
  }
  if (msg == kWndMsgTick) {
    if (c.closeCountdown > 0) {
      if (++c.closeCountdown > kCloseTicks) finish(win, d);
      return 0;
    }
    if (mouseState().click[kMouseButtonRight] != 0) {
      finish(win, d);
      return 0;
    }
    if (c.messages > kCaptureWaitMessages && keyAssignCapture()) {
      char name[128];
      keyAssignInputName(name, sizeof name);
      if (keyAssignIsBound()) {
        formatQuestion(c.question, sizeof c.question, dbGetStrMenu(485), name);
        d->dialog = uiAnswerCheckWindowCreate(c.question, 480.0f, 272.0f, kUiAuto, kUiAuto, 0.0f, 0.0f);
        uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(3), 1);
        uiAnswerCheckWindowAddChoice(d->dialog, dbGetStrSystem(5), 2);
        // The prompt's box stays under the question until the answer; its words would show through.
        wndSetTextString(win, "");
        QV_LOG_INFO("settings: \"%s\" is bound already; asking", name);
      } else {
        keyAssignSetBinding(keyCursor(d), keyColumn(d));
        QV_LOG_INFO("settings: \"%s\" bound", name);
      }
      c.closeCountdown = 1;
    }
    return 0;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

WndObject* configKeyAssignOpen(ConfigData* d) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "";
  desc.frameType = 5;
  desc.x = 265.0f;
  desc.y = 222.0f;
  desc.w = 430.0f;
  desc.h = 100.0f;
  desc.proc = keyAssignWndProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndUnlockInput(win);
  wndSetUserData(win, d);
  const char* text = dbGetStrMenu(484);
  wndSetTextString(win, text != nullptr ? text : "");
  wndSetFont(win, 0, 18, 22);
  keyAssignResetCapture();
  QV_LOG_INFO("settings: waiting for a key");
  return win;
}
