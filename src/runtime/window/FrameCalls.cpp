// The per-frame calls: clear, present and the frame count.

#include "base/Log.h"
#include "platform/display/GlFrame.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/kernel/ConsoleServices.h"

void libWinClear() {
  if (auto* window = libwin::app().window) platform::display::clearWindow(window, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Leaves the clear pending; libWinSwapBuffers carries out one that is still waiting.
void libWinClearAtPresent() {
  if (auto* window = libwin::app().window) platform::display::clearWindowLater(window, 0.0f, 0.0f, 0.0f, 0.0f);
}

void libWinSwapBuffers() {
  auto* window = libwin::app().window;
  if (window == nullptr) return;
  // A frame that presented no picture still shows a cleared window.
  platform::display::clearPendingWindow();
  // The hook is optional and runs even when swapping is switched off.
  if (auto reset = libwin::runtime().hooks.resetProgramState) reset();
  if (libwin::display().swapEnabled) platform::display::swapBuffers(window);
}

void libWinSetSwapBuffersSw(bool enabled) {
  kernelLogPrint(enabled ? "libWinSetSwapBuffersSw, true" : "libWinSetSwapBuffersSw, false");
  libwin::display().swapEnabled = enabled;
}

// Counts the frame first, so a limit of 300 asks to quit on the 300th call. A limit of 0 means
// none. Testing for an earlier quit request keeps the log line and request from repeating on later
// frames.
void libWinCountFrame() {
  libwin::Runtime& rt = libwin::runtime();
  ++rt.frameCount;
  rt.deviceChanged = false;
  if (rt.frameLimit != 0 && rt.frameCount >= rt.frameLimit && !libWinIsQuitRequested()) {
    QV_LOG_INFO("window: %llu frames shown; quitting", static_cast<unsigned long long>(rt.frameCount));
    libWinRequestQuit();
  } else if (ctrlScriptQuitDue() && !libWinIsQuitRequested()) {
    QV_LOG_INFO("window: the input script quits after %llu frames", static_cast<unsigned long long>(rt.frameCount));
    libWinRequestQuit();
  }
}

uint64_t libWinGetFrameCount() { return libwin::runtime().frameCount; }

// The limit is compared with the total frame count, not with frames from now on. The length is
// kept apart for libWinRestartFrameLimit.
void libWinSetFrameLimit(uint64_t frames) {
  libwin::Runtime& rt = libwin::runtime();
  rt.frameLimit = frames;
  rt.frameLimitLength = frames;
}

uint64_t libWinGetFrameLimit() { return libwin::runtime().frameLimit; }

// Grants the full length again from the current frame: length 300 at frame 1000 moves the limit to
// 1300. Without a length, the limit is left as it is.
void libWinRestartFrameLimit() {
  libwin::Runtime& rt = libwin::runtime();
  if (rt.frameLimitLength != 0) rt.frameLimit = rt.frameCount + rt.frameLimitLength;
}
