// The application state record, the state queries and the pause and skip rules.

#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "platform/os/Clock.h"
#include "platform/os/StopSignals.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"
#include "sources/kernel/ConsoleServices.h"

namespace libwin {

AppState& app() {
  static AppState state;
  return state;
}

DisplaySettings& display() {
  static DisplaySettings settings;
  return settings;
}

Runtime& runtime() {
  static Runtime r;
  return r;
}

float outerWidthOf(float clientWidth) {
  const platform::display::FrameExtents& f = display().frame;
  return clientWidth + static_cast<float>(f.left + f.right);
}

float outerHeightOf(float clientHeight) {
  const platform::display::FrameExtents& f = display().frame;
  return clientHeight + static_cast<float>(f.top + f.bottom);
}

void setSizes(float outerWidth, float outerHeight, float clientWidth, float clientHeight) {
  AppState& a = app();
  a.outerWidth = outerWidth;
  a.outerHeight = outerHeight;
  a.clientWidth = clientWidth;
  a.clientHeight = clientHeight;
}

void refreshSizesFromWindow() {
  int width = 0, height = 0;
  if (!platform::display::clientSize(app().window, width, height)) return;
  const auto w = static_cast<float>(width);
  const auto h = static_cast<float>(height);
  if (display().fullScreenMode == kLibWinWindowed) {
    setSizes(outerWidthOf(w), outerHeightOf(h), w, h);
  } else {
    setSizes(w, h, w, h);
  }
}

}  // namespace libwin

using libwin::app;

LibWinHooks& libWinHooks() { return libwin::runtime().hooks; }
void libWinSetHooks(const LibWinHooks& hooks) { libwin::runtime().hooks = hooks; }

bool libWinSetAppParams(void* instance, const wchar_t* /*commandLine*/, int32_t showCommand, int32_t iconId,
                        const wchar_t* title) {
  AppState& a = app();
  // An open window is kept: only libWinGraphicsExit may close it.
  a.instance = instance;
  a.showCommand = showCommand;
  std::wmemset(a.title, L'\0', std::size(a.title));
  if (title != nullptr) std::wcsncpy(a.title, title, std::size(a.title) - 1);
  a.quitRequested = 0;
  a.quitStatus = 0;
  libwin::setSizes(0.0f, 0.0f, 0.0f, 0.0f);
  a.active = 0;
  a.softwareFlag = 0;
  a.iconId = iconId;
  a.paused = 0;
  a.skipCount = 0;
  return true;
}

// A stop signal from outside is a quit request too, without the question a window close asks.
bool libWinIsQuitRequested() { return app().quitRequested.load() != 0 || platform::os::stopRequested(); }
void libWinRequestQuit() { app().quitRequested = 1; }
void libWinRequestQuitWithStatus(int32_t status) {
  app().quitStatus = status;
  app().quitRequested = 1;
}
int32_t libWinGetQuitStatus() { return app().quitStatus.load(); }
void libWinClearQuitRequest() {
  app().quitRequested = 0;
  app().quitStatus = 0;
}
bool libWinIsInactive() { return app().paused.load() != 0; }
bool libWinIsActive() { return app().active.load() != 0; }
int32_t libWinGetSkipCount() { return app().skipCount.load(); }

void libWinSkipWait() {
  AppState& a = app();
  if (a.skipCount.load() > 0) --a.skipCount;
  platform::os::sleepMicros(1000);
}

void libWinIdleWait() { platform::os::sleepMicros(1000); }

void libWinSetPause(bool paused) {
  AppState& a = app();
  if (paused) {
    a.paused = 1;
    return;
  }
  if (a.paused.exchange(0) != 0) a.skipCount = 10;
}

float libWinGetClientWidth() { return app().clientWidth.load(); }
float libWinGetClientHeight() { return app().clientHeight.load(); }
float libWinGetOuterWidth() { return app().outerWidth.load(); }
float libWinGetOuterHeight() { return app().outerHeight.load(); }
float libWinGetRenderScale() {
  // The scene is drawn at twice the 960 x 540 layout. QV_RENDER_SCALE=1 or 0.5 draws it smaller, for
  // headless runs whose pictures no one looks at (the software driver's pixel work is most of their
  // cost); layout, clicks and game logic work in layout units and do not change.
  static const float scale = [] {
    const char* text = std::getenv("QV_RENDER_SCALE");
    if (text == nullptr || text[0] == '\0') return 2.0f;
    const float asked = std::strtof(text, nullptr);
    return asked == 0.5f || asked == 1.0f ? asked : 2.0f;
  }();
  return scale;
}
int32_t libWinGetVendor() { return libwin::display().vendor; }

bool libWinGetVendorFlag() {
  const int32_t vendor = libwin::display().vendor;
  return vendor != 0 && vendor != 2;
}

bool GetSoftwareFlag() { return app().softwareFlag.load() != 0; }
void SetSoftwareFlag(bool flag) { app().softwareFlag = flag ? 1 : 0; }
AppState* libWinGetAppState() { return &app(); }

void libWinExitHook() {}
void libWinMovieFrameHook() {}
void libWinTurnEndHook() {}
