/*
 * Keeps one table of window functions and answers each query by calling the registered function
 * or, where that is null, by returning a fixed default. The software flag differs: it is stored
 * here as well as passed on, so it can be read back with no function registered.
 */
#include "graphics/gpu/LibWinHost.h"

#include "platform/display/Display.h"

namespace {

LibWinHost& host() {
  static LibWinHost h;
  return h;
}

bool gSoftwareFlag = false;

}  // namespace

void libWinSetHost(const LibWinHost& h) { host() = h; }

bool libWinHostVendorFlag() { return host().vendorFlag != nullptr ? host().vendorFlag() : true; }

float libWinHostRenderScale() { return host().renderScale != nullptr ? host().renderScale() : 2.0f; }

int32_t libWinHostFullScreenMode() { return host().fullScreenMode != nullptr ? host().fullScreenMode() : 0; }

float libWinHostClientWidth() { return host().clientWidth != nullptr ? host().clientWidth() : 1280.0f; }

float libWinHostClientHeight() { return host().clientHeight != nullptr ? host().clientHeight() : 720.0f; }

void libWinHostDesktopSize(int32_t* width, int32_t* height) {
  // Preset before the call, so a registered function that writes just one of the two leaves the
  // other at its default.
  int32_t w = 1280, h = 720;
  if (host().desktopSize != nullptr) {
    host().desktopSize(&w, &h);
  } else {
    platform::display::DisplayMode mode;
    if (platform::display::videoIsInitialised() && platform::display::desktopMode(0, mode) &&
        mode.width > 0 && mode.height > 0) {
      w = mode.width;
      h = mode.height;
    }
  }
  // Either pointer may be null; libWinGetScreenWidth asks for the width alone.
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void libWinHostSetSoftwareFlag(bool on) {
  gSoftwareFlag = on;
  if (host().setSoftwareFlag != nullptr) host().setSoftwareFlag(on);
}

bool libWinHostSoftwareFlag() { return gSoftwareFlag; }
