// Window and GL start-up and shut-down, the display modes and the window size.

#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/display/GlFrame.h"
#include "platform/os/MessageBox.h"
#include "runtime/store/WideText.h"
#include "runtime/util/CrtRandom.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowSizes.h"
#include "runtime/window/WindowState.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace pd = platform::display;

namespace {

constexpr const char* kWindowClassName = "VelquiniaVSVumoClass";

constexpr const char* kFullScreenRefused =
    "Could not set fullscreen mode.\n\t\t\t\t\t\t\t\t\t              \tYour video card may not support the "
    "requested mode.";

// The result is the number libWinGetVendor reports. The search is case-sensitive and NVIDIA is
// tried first; any other string, an empty one included, gives 3, since 0 is kept for a vendor not
// yet known.
int32_t vendorOf(const std::string& vendor) {
  if (vendor.find("NVIDIA") != std::string::npos) return 1;
  if (vendor.find("ATI") != std::string::npos) return 2;
  return 3;
}

void failStart(const char* reason) {
  QV_LOG_ERROR("window: %s", reason);
  platform::os::showMessageBox(platform::os::MessageBoxKind::Error, "Quorvale", reason);
}

// Shuts video down only when libWinGraphicsInit started it, so video brought up elsewhere stays
// up. Clearing the flag makes a second call do nothing.
void takeVideoDown() {
  libwin::Runtime& rt = libwin::runtime();
  if (rt.ownsVideo) pd::videoShutdown();
  rt.ownsVideo = false;
}

// The configured size matched to the table (when it offers anything) and fitted to the desktop.
void pickClientSize(float& width, float& height) {
  const libwin::DisplaySettings& d = libwin::display();
  const int32_t index = libWinNearestWindowSize(d.width, d.height);
  // With index -1 nothing is written, so the caller's width and height stand as they came in.
  if (index >= 0) libWinGetWindowSize(index, &width, &height, true);
}

}  // namespace

// Has to come before libWinGraphicsInit, which reads the options only when it finds video down.
void libWinSetVideoOptions(const pd::VideoOptions& options) { libwin::runtime().videoOptions = options; }

pd::Window* libWinGetWindow() { return libwin::app().window; }

int32_t libWinGetFullScreenMode() { return libwin::display().fullScreenMode; }

// The steps build on each other: the settings give the wanted size and mode, the desktop and mode
// list decide which table entries are offered, and only then is a size picked and the window made.
// The window starts out windowed; its frame is measured, the size is fitted again, and a
// configured full-screen mode is entered last.
bool libWinGraphicsInit(float defaultWidth, float defaultHeight, float /*displayWidth*/,
                        float /*displayHeight*/) {
  AppState& a = libwin::app();
  libwin::DisplaySettings& d = libwin::display();
  libwin::Runtime& rt = libwin::runtime();
  if (a.window != nullptr) {
    QV_LOG_ERROR("window: libWinGraphicsInit: the window is already up");
    return false;
  }
  crtSrand(static_cast<uint32_t>(kernelGetTimeMicro() / 1000));
  libWinLoadGraphicsConfig();
  rt.frameCount = 0;
  rt.deviceChanged = false;

  if (!pd::videoIsInitialised()) {
    if (!pd::videoInit(rt.videoOptions)) {
      failStart("The video system could not be started.");
      return false;
    }
    rt.ownsVideo = true;
  }

  // The desktop is needed before the size is picked: the fit to the screen measures against it.
  pd::DisplayMode desktop;
  // When the desktop cannot be read, the default size stands in for it, so the fit to the screen
  // still has something to measure against.
  if (!pd::desktopMode(0, desktop)) {
    desktop = pd::DisplayMode{static_cast<int>(defaultWidth), static_cast<int>(defaultHeight), 0, 32};
  }
  d.desktopWidth = desktop.width;
  d.desktopHeight = desktop.height;

  std::vector<pd::DisplayMode> modes;
  pd::displayModes(0, modes);
  // An empty list gives 640 x 360, which leaves just the first table entry on offer.
  const LibWinSize largest = libWinFindLargestMode(modes);
  d.largestModeWidth = largest.width;
  d.largestModeHeight = largest.height;
  d.windowSizeNum = libWinCountFittingSizes(largest.width, largest.height);
  kernelLogPrint("gWindowSizeNum=%d", d.windowSizeNum);

  float width = defaultWidth;
  float height = defaultHeight;
  // The recorded mode is still the configured one here, so the size is shrunk to the desktop only
  // for a windowed start.
  pickClientSize(width, height);
  d.width = width;
  d.height = height;
  // Saved while fullScreenMode still holds the configured mode; after the reset to windowed below,
  // a save would lose a full-screen choice.
  libWinSaveGraphicsConfig();
  libwin::setSizes(libwin::outerWidthOf(width), libwin::outerHeightOf(height), width, height);

  d.savedDisplayMode = desktop;
  pd::WindowDesc desc;
  desc.title = wideToUtf8(a.title);
  desc.className = kWindowClassName;
  desc.width = static_cast<int>(width);
  desc.height = static_cast<int>(height);
  desc.mode = pd::WindowMode::Windowed;
  desc.openGl = true;
  desc.vsync = true;
  pd::Window* window = pd::createWindow(desc);
  if (window == nullptr) {
    failStart("Could not create the game window with an OpenGL context (OpenGL 2.1 or newer is needed).");
    // Video started by this call is taken down again, and a.window is still null, so a later call
    // is not turned away as a second start.
    takeVideoDown();
    return false;
  }
  a.window = window;
  a.active = 1;

  const int32_t configured = d.fullScreenMode;
  // The window was created windowed, so that is the mode to record. Without this,
  // libWinChangeDisplayMode(configured) would find the mode already set and return without
  // touching the window.
  d.fullScreenMode = kLibWinWindowed;
  // The frame is known only now; a size fitted without it may not fit the desktop after all.
  d.frame = pd::frameExtents(window);
  if (configured == kLibWinWindowed) {
    float fitW = d.width, fitH = d.height;
    // Feeding the fitted size back in finds the same table entry: 1900.8 x 1069.2 is still nearest
    // to 1920 x 1080. The shrinking therefore starts again from the full entry, this time with the
    // real frame counted.
    pickClientSize(fitW, fitH);
    if (fitW != d.width || fitH != d.height) {
      libWinSetWindowSize(fitW, fitH, true);
      libWinSaveGraphicsConfig();
    }
  }
  libwin::refreshSizesFromWindow();
  // A refusal is not fatal: the window stays windowed and start-up goes on.
  if (configured != kLibWinWindowed) libWinChangeDisplayMode(configured);

  pd::GlInfo gl;
  // If the query fails, the vendor keeps its value, 0 on a first start or after
  // libWinGraphicsExit.
  if (pd::glInfo(window, gl)) d.vendor = vendorOf(gl.vendor);
  if (rt.hooks.cgInit != nullptr && !rt.hooks.cgInit()) {
    QV_LOG_WARN("window: the GPU program runtime did not start");
  }
  // Set after the mode change, so the viewport covers the client area the window really ended up
  // with.
  pd::setWindowViewport(window, 0, 0, static_cast<int>(a.clientWidth.load()),
                        static_cast<int>(a.clientHeight.load()));
  QV_LOG_INFO("window: %dx%d client area, display mode %d", static_cast<int>(a.clientWidth.load()),
              static_cast<int>(a.clientHeight.load()), d.fullScreenMode);
  return true;
}

bool libWinGraphicsExit() {
  kernelLogPrint("FUNC: Begin, libWinGraphicsExit");
  AppState& a = libwin::app();
  libwin::Runtime& rt = libwin::runtime();
  libwin::DisplaySettings& d = libwin::display();
  // Runs before the window is destroyed, because the GPU programs need the window's GL context to
  // be released.
  if (a.window != nullptr && rt.hooks.cgRelease != nullptr) rt.hooks.cgRelease();
  if (a.window != nullptr) {
    // Leaving full screen gives the display the mode it had when the window was made.
    if (d.fullScreenMode == kLibWinFullScreen) pd::setWindowMode(a.window, pd::WindowMode::Windowed);
    pd::destroyWindow(a.window);
    a.window = nullptr;
  }
  takeVideoDown();
  d.vendor = 0;
  kernelLogPrint("FUNC: End, libWinGraphicsExit");
  return true;
}

bool libWinSetWindowSize(float width, float height, bool center) {
  libwin::DisplaySettings& d = libwin::display();
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(width > 0.0f) || !(height > 0.0f)) {
    QV_LOG_WARN("window: libWinSetWindowSize: size %gx%g out of range", width, height);
    return false;
  }
  d.width = width;
  d.height = height;
  if (d.fullScreenMode != kLibWinWindowed) return true;
  libwin::setSizes(libwin::outerWidthOf(width), libwin::outerHeightOf(height), width, height);
  pd::Window* window = libwin::app().window;
  if (window == nullptr) return true;
  if (!pd::setWindowSize(window, static_cast<int>(width), static_cast<int>(height), center)) return false;
  // Replaces the requested sizes set above with what the window really has, which may differ.
  libwin::refreshSizesFromWindow();
  return true;
}

bool libWinChangeDisplayMode(int32_t mode) {
  libwin::DisplaySettings& d = libwin::display();
  if (mode < kLibWinWindowed || mode > kLibWinBorderless) {
    QV_LOG_WARN("window: unknown display mode %d", mode);
    return false;
  }
  if (mode == d.fullScreenMode) return true;
  const int32_t previous = d.fullScreenMode;
  // Recorded before the window is touched because the calls below read it: libWinSetWindowSize
  // would return early if a full-screen mode were still recorded, and refreshSizesFromWindow adds
  // the frame only when windowed. Each refusal puts the previous mode back.
  d.fullScreenMode = mode;
  pd::Window* window = libwin::app().window;
  if (window == nullptr) return true;  // applied when the window is made

  if (mode == kLibWinWindowed) {
    // Leaving full screen restores the display's own mode.
    if (!pd::setWindowMode(window, pd::WindowMode::Windowed)) {
      d.fullScreenMode = previous;
      return false;
    }
    pd::showWindow(window);
    // Back to the size the player chose: the sizes held during a full-screen period are the
    // screen's, and a window that large with its frame would not fit the screen.
    return libWinSetWindowSize(d.width, d.height, true);
  }

  if (mode == kLibWinFullScreen) {
    pd::DisplayMode desktop;
    const bool haveDesktop = pd::desktopMode(0, desktop);
    if (haveDesktop) {
      d.desktopWidth = desktop.width;
      d.desktopHeight = desktop.height;
      // Full screen keeps the desktop's current width and height and asks only for 32 bits per
      // pixel.
      desktop.bitsPerPixel = 32;
    }
    // An unreadable desktop mode counts as a refusal, since there is then no mode to ask for.
    if (!haveDesktop || !pd::setWindowMode(window, pd::WindowMode::FullScreen, &desktop)) {
      QV_LOG_WARN("window: full screen refused; staying in display mode %d", previous);
      platform::os::showMessageBox(platform::os::MessageBoxKind::Warning, "testname", kFullScreenRefused);
      d.fullScreenMode = previous;
      return false;
    }
  } else {
    if (!pd::setWindowMode(window, pd::WindowMode::Borderless)) {
      QV_LOG_WARN("window: borderless window refused; staying in display mode %d", previous);
      d.fullScreenMode = previous;
      return false;
    }
  }
  pd::showWindow(window);
  libwin::refreshSizesFromWindow();
  return true;
}
