#pragma once
// State shared by the window layer's files; not for use outside src/runtime/window and its tests.

#include <atomic>
#include <cstdint>

#include "platform/display/Display.h"
#include "runtime/window/LibWin.h"

namespace libwin {

struct DisplaySettings {
  int32_t fullScreenMode = kLibWinWindowed;
  float width = 0.0f;  // configured client size
  float height = 0.0f;
  int32_t desktopWidth = 0;
  int32_t desktopHeight = 0;
  platform::display::DisplayMode savedDisplayMode;
  int32_t largestModeWidth = 640;
  int32_t largestModeHeight = 360;
  int32_t windowSizeNum = 12;
  int32_t vendor = 0;
  bool swapEnabled = true;
  // The window's decoration, known once a window exists (zero before).
  platform::display::FrameExtents frame;
};

struct Runtime {
  LibWinHooks hooks;
  platform::display::VideoOptions videoOptions;
  bool ownsVideo = false;  // libWinGraphicsInit started video and takes it down again
  uint64_t frameCount = 0;
  uint64_t frameLimit = 0;       // the frame count that quits; 0 = none
  uint64_t frameLimitLength = 0;  // what --frames asked, kept for a restart of the count
  bool deviceChanged = false;
  std::atomic<bool> movieEventPending{false};
};

AppState& app();
DisplaySettings& display();
Runtime& runtime();

// Outer size from a client size with the remembered frame.
float outerWidthOf(float clientWidth);
float outerHeightOf(float clientHeight);
// AppState's four sizes.
void setSizes(float outerWidth, float outerHeight, float clientWidth, float clientHeight);
// The window's client size into AppState (outer = client + frame when windowed, else the same).
void refreshSizesFromWindow();

}  // namespace libwin
