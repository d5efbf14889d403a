// The message pump and what the game window does with each event.

#include "base/Log.h"
#include "platform/os/QuestionBox.h"
#include "runtime/store/Region.h"
#include "runtime/store/StoreService.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"
#include "sources/kernel/ConsoleServices.h"

namespace pd = platform::display;

namespace {

// Both pointers refer to string literals, so the struct can be returned by value and nobody frees
// the text.
struct QuitQuestion {
  const char* caption;
  const char* text;
};

QuitQuestion quitQuestionFor(int32_t region) {
  if (region == kRegionJapan) {
    return {"ゲーム終了", "ゲームを終了します。よろしいですか？\nセーブしてないデータは失われます。"};
  }
  if (region == kRegionChinese) return {"結束遊戲", "是否結束遊戲？ 所有未儲存的檔案將會消失。"};
  return {"Game Exit", "Quit the game?\nGame progress will be lost if you have not saved your game."};
}

void pauseMedia() {
  if (auto fn = libwin::runtime().hooks.pauseMedia) fn();
}

// Runs for a regained focus and for a restored window alike. libWinSetPause(false) also sets the
// frames to skip after a pause, so paused is not simply cleared here.
void onActivated() {
  AppState& a = libwin::app();
  a.active = 1;
  if (auto fn = libwin::runtime().hooks.resumeMedia) fn();
  libWinSetPause(false);
}

// Leaves active alone, as that follows the keyboard focus and is cleared by onFocusLost. Only
// minimising stops the event scene's auto and skip modes; losing the focus does not.
void onMinimised() {
  pauseMedia();
  libwin::app().paused = 1;
  kernelLogPrint("libWinSetPause: On");
  if (auto fn = libwin::runtime().hooks.stopEventAutoModes) fn();
}

void onFocusLost() {
  AppState& a = libwin::app();
  a.active = 0;
  pauseMedia();
  a.paused = 1;
}

// In both full-screen modes the request is granted without a question. Windowed, a registered
// confirmQuit hook takes the place of the message box.
void onCloseRequested() {
  if (libwin::display().fullScreenMode != kLibWinWindowed) {
    libWinRequestQuit();
    return;
  }
  const QuitQuestion q = quitQuestionFor(steamGetRegion());
  bool quit = false;
  if (auto confirm = libwin::runtime().hooks.confirmQuit) {
    quit = confirm(q.caption, q.text);
  } else {
    quit = platform::os::askOkCancel(q.caption, q.text, platform::os::QuestionAnswer::Cancel) ==
           platform::os::QuestionAnswer::Ok;
  }
  if (quit) libWinRequestQuit();
}

void onExposed() {
  // Without the GPU layer's last frame there is nothing to show again.
  auto redraw = libwin::runtime().hooks.redrawBackTexture;
  if (redraw == nullptr) return;
  redraw();
  libWinSwapBuffers();
}

void onDevicesChanged() {
  // Set before the hook runs, and it stays set until libWinCountFrame, so code polling
  // libWinIsDeviceChanged during the frame sees the change.
  libwin::runtime().deviceChanged = true;
  if (auto fn = libwin::runtime().hooks.devicesChanged) fn();
}

// Events without a window, such as one meant for the whole program, pass the filter below and are
// handled.
void dispatch(const pd::Event& e) {
  AppState& a = libwin::app();
  // Events of windows other than the game's (already closed ones among them) are not ours.
  if (e.window != nullptr && e.window != a.window) return;
  switch (e.type) {
    case pd::EventType::Quit:
      libWinRequestQuit();
      break;
    case pd::EventType::CloseRequested:
      onCloseRequested();
      break;
    case pd::EventType::FocusGained:
    case pd::EventType::Restored:
      onActivated();
      break;
    case pd::EventType::Minimised:
      onMinimised();
      break;
    case pd::EventType::FocusLost:
      onFocusLost();
      break;
    case pd::EventType::Exposed:
      onExposed();
      break;
    case pd::EventType::Resized:
      // The window manager may resize the window; the picture and the mouse follow the real size.
      libwin::refreshSizesFromWindow();
      break;
    case pd::EventType::DevicesChanged:
      onDevicesChanged();
      break;
    case pd::EventType::Shown:
    case pd::EventType::Hidden:
    case pd::EventType::Moved:
      break;
  }
}

}  // namespace

void libWinPumpMessages() {
  pd::Event e;
  while (pd::pollEvent(e)) dispatch(e);
  libwin::Runtime& rt = libwin::runtime();
  // The exchange reads and clears the flag in one step: several notifications before a pump lead
  // to one call, and one that arrives while the hook runs is kept for the next pump. The flag is
  // cleared even when no hook is registered.
  if (rt.movieEventPending.exchange(false) && rt.hooks.movieGraphEvent != nullptr) rt.hooks.movieGraphEvent();
}

// Only sets an atomic flag, which is why other threads may call it; the hook itself runs in
// libWinPumpMessages.
void libWinNotifyMovieGraphEvent() { libwin::runtime().movieEventPending = true; }

bool libWinIsDeviceChanged() { return libwin::runtime().deviceChanged; }
