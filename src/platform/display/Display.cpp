/*
 * Keeps the process-wide list of windows and passes display, window and GL work to one backend,
 * chosen in videoInit. Callers hold plain Window pointers. Most calls that take one look it up in
 * the list first, so a closed or foreign pointer is logged and refused without being dereferenced.
 * Displays and sizes are checked here too before the backend sees them. Events come from a local
 * queue first and then from the backend. videoInit must succeed before windows can be created, and
 * videoShutdown closes those still open. The shared state has no locking.
 */
#include "platform/display/Display.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

#include "base/Log.h"
#include "platform/display/VideoBackend.h"

namespace platform::display {
namespace {

// Far beyond any real display; keeps absurd sizes from reaching the window system.
constexpr int kMaxWindowSide = 16384;

// Goes up when a window is created or destroyed and when a context is bound or released. A caller
// can compare it with a saved value to learn that the current context may have changed.
uint64_t gContextEpoch = 0;

struct State {
  std::unique_ptr<VideoBackend> backend;
  Backend kind = Backend::Sdl;
  // Owns the windows. They are created only while a backend is up and cleared before it goes away,
  // so code that has found an open window may use the backend without a null check.
  std::vector<std::unique_ptr<Window>> windows;
  std::deque<Event> posted;
  std::vector<std::pair<NativeEventHook, void*>> hooks;
};

State& state() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static State s;
  return s;
}

VideoBackend* backendFor(const char* what) {
  VideoBackend* b = state().backend.get();
  if (b == nullptr) QV_LOG_WARN("display: %s called before videoInit", what);
  return b;
}

// The open window behind `window`, or null (logged) when it is not one of ours.
Window* openWindow(const Window* window, const char* what) {
  if (window == nullptr) {
    QV_LOG_WARN("display: %s without a window", what);
    return nullptr;
  }
  for (auto& w : state().windows) {
    if (w.get() == window) return w.get();
  }
  QV_LOG_WARN("display: %s on a window that is not open", what);
  return nullptr;
}

// Also proves that the backend exists: callers use it unchecked after a true result.
bool validDisplay(int display, const char* what) {
  VideoBackend* b = backendFor(what);
  if (b == nullptr) return false;
  if (display < 0 || display >= b->displayCount()) {
    QV_LOG_WARN("display: %s: no display %d", what, display);
    return false;
  }
  return true;
}

bool validSize(int width, int height, const char* what) {
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) {
    QV_LOG_WARN("display: %s: size %dx%d out of range", what, width, height);
    return false;
  }
  return true;
}

// Sort order for mode lists: width, then height, colour depth and refresh rate, largest first.
// 1920x1080 at 60 comes before 1920x1080 at 50, and both before 1280x1024.
bool largerMode(const DisplayMode& a, const DisplayMode& b) {
  if (a.width != b.width) return a.width > b.width;
  if (a.height != b.height) return a.height > b.height;
  if (a.bitsPerPixel != b.bitsPerPixel) return a.bitsPerPixel > b.bitsPerPixel;
  return a.refreshRate > b.refreshRate;
}

bool sameMode(const DisplayMode& a, const DisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel &&
         a.refreshRate == b.refreshRate;
}

}  // namespace

bool videoInit(const VideoOptions& options) {
  State& s = state();
  if (s.backend) {
    QV_LOG_ERROR("display: videoInit: video is already up");
    return false;
  }
  std::unique_ptr<VideoBackend> backend =
      options.backend == Backend::Null ? makeNullVideoBackend() : makeSdlVideoBackend();
  // The backend is stored only after init succeeds, so a failed start leaves video down and
  // videoInit can be tried again.
  if (!backend->init(options)) return false;
  s.backend = std::move(backend);
  s.kind = options.backend;
  QV_LOG_INFO("display: video up (%s)", s.backend->driverName().c_str());
  return true;
}

// Does nothing when video is down. Native event hooks stay registered and carry over to a later
// videoInit.
void videoShutdown() {
  State& s = state();
  if (!s.backend) return;
  if (!s.windows.empty()) {
    QV_LOG_WARN("display: videoShutdown with %zu window(s) still open; closing them", s.windows.size());
    // The order matters: release the GL context, destroy the windows while their backend is still
    // alive, then shut the backend down.
    s.backend->makeCurrent(nullptr);
    s.windows.clear();
  }
  // Posted events may point at the windows just destroyed.
  s.posted.clear();
  s.backend->shutdown();
  s.backend.reset();
}

bool videoIsInitialised() { return state().backend != nullptr; }

// Sdl before the first videoInit; after a shutdown it still names the last backend used.
Backend videoBackend() { return state().kind; }

std::string videoDriverName() {
  return state().backend ? state().backend->driverName() : std::string();
}

int displayCount() {
  VideoBackend* b = state().backend.get();
  return b != nullptr ? b->displayCount() : 0;
}

bool desktopMode(int display, DisplayMode& out) {
  out = DisplayMode{};
  if (!validDisplay(display, "desktopMode")) return false;
  // A backend may report success with an empty size. That counts as failure, and `out` is reset so
  // no partial mode leaks out.
  if (!state().backend->desktopMode(display, out) || out.width <= 0 || out.height <= 0) {
    QV_LOG_WARN("display: display %d reports no desktop mode", display);
    out = DisplayMode{};
    return false;
  }
  return true;
}

bool displayModes(int display, std::vector<DisplayMode>& out) {
  out.clear();
  if (!validDisplay(display, "displayModes")) return false;
  std::vector<DisplayMode> raw;
  state().backend->displayModes(display, raw);
  // Some drivers (SDL's offscreen one among them) list a 0x0 mode; a size search over it would find
  // nothing to offer.
  for (const DisplayMode& m : raw) {
    if (m.width > 0 && m.height > 0) out.push_back(m);
  }
  // With no usable mode listed, the desktop mode becomes the single entry, so a true result always
  // comes with at least one mode.
  if (out.empty()) {
    DisplayMode desk;
    if (!desktopMode(display, desk)) return false;
    out.push_back(desk);
  }
  std::stable_sort(out.begin(), out.end(), largerMode);
  // std::unique removes only neighbouring duplicates. The sort compares the same four fields as
  // sameMode, so equal modes are already side by side.
  out.erase(std::unique(out.begin(), out.end(), sameMode), out.end());
  return true;
}

// The returned pointer is owned by the window list and is valid until destroyWindow or
// videoShutdown. The display check runs first because it also rules out a missing backend.
Window* createWindow(const WindowDesc& desc) {
  if (!validDisplay(desc.display, "createWindow") || !validSize(desc.width, desc.height, "createWindow")) {
    return nullptr;
  }
  State& s = state();
  std::unique_ptr<Window> window = s.backend->createWindow(desc);
  if (!window) return nullptr;
  ++gContextEpoch;
  s.windows.push_back(std::move(window));
  return s.windows.back().get();
}

// Null is ignored quietly; a pointer that is not in the list is logged and left alone.
void destroyWindow(Window* window) {
  if (window == nullptr) return;
  State& s = state();
  auto it = std::find_if(s.windows.begin(), s.windows.end(),
                         [&](const std::unique_ptr<Window>& w) { return w.get() == window; });
  if (it == s.windows.end()) {
    QV_LOG_WARN("display: destroyWindow on a window that is not open");
    return;
  }
  // Queued events must not outlive the window they point at.
  std::erase_if(s.posted, [&](const Event& e) { return e.window == window; });
  // Must come before the erase, so that no context is current while its window is destroyed. It
  // releases whatever context is current, even another window's.
  if (window->hasGl) s.backend->makeCurrent(nullptr);
  ++gContextEpoch;
  s.windows.erase(it);
}

bool isWindowOpen(const Window* window) {
  if (window == nullptr) return false;
  for (auto& w : state().windows) {
    if (w.get() == window) return true;
  }
  return false;
}

bool hasGlContext(const Window* window) {
  const Window* w = openWindow(window, "hasGlContext");
  return w != nullptr && w->hasGl;
}

bool makeCurrent(Window* window) {
  Window* w = openWindow(window, "makeCurrent");
  if (w == nullptr) return false;
  if (!w->hasGl) {
    QV_LOG_WARN("display: makeCurrent on a window without GL");
    return false;
  }
  // Counted before the attempt, so a failed bind also moves the epoch.
  ++gContextEpoch;
  return state().backend->makeCurrent(w);
}

void releaseCurrent() {
  ++gContextEpoch;
  if (VideoBackend* b = state().backend.get()) b->makeCurrent(nullptr);
}

uint64_t glContextEpoch() { return gContextEpoch; }

bool glInfo(const Window* window, GlInfo& out) {
  // Cleared first, so a caller never sees stale values when there is no window or no GL.
  out = GlInfo{};
  const Window* w = openWindow(window, "glInfo");
  if (w == nullptr || !w->hasGl) return false;
  out = w->gl;
  return true;
}

void swapBuffers(Window* window) {
  Window* w = openWindow(window, "swapBuffers");
  if (w == nullptr) return;
  state().backend->swapBuffers(*w);
  // Counts swaps requested through this call; presentedFrames reports the total.
  ++w->presented;
}

uint64_t presentedFrames(const Window* window) {
  const Window* w = openWindow(window, "presentedFrames");
  return w != nullptr ? w->presented : 0;
}

bool setSwapInterval(Window* window, int interval) {
  Window* w = openWindow(window, "setSwapInterval");
  if (w == nullptr) return false;
  if (interval < 0 || interval > 1) {
    QV_LOG_WARN("display: swap interval %d not supported", interval);
    return false;
  }
  if (!state().backend->setSwapInterval(*w, interval)) return false;
  // Remembered only once the backend has accepted it; the title is handled the same way.
  w->swapInterval = interval;
  return true;
}

bool setWindowTitle(Window* window, const std::string& utf8Title) {
  Window* w = openWindow(window, "setWindowTitle");
  if (w == nullptr || !state().backend->setTitle(*w, utf8Title)) return false;
  w->title = utf8Title;
  return true;
}

std::string windowTitle(const Window* window) {
  const Window* w = openWindow(window, "windowTitle");
  return w != nullptr ? w->title : std::string();
}

bool setWindowSize(Window* window, int width, int height, bool center) {
  Window* w = openWindow(window, "setWindowSize");
  if (w == nullptr || !validSize(width, height, "setWindowSize")) return false;
  return state().backend->setSize(*w, width, height, center);
}

bool clientSize(const Window* window, int& width, int& height) {
  const Window* w = openWindow(window, "clientSize");
  // Reads the size stored in the window instead of asking the backend; both outputs are zero when
  // the window is not open.
  width = w != nullptr ? w->width : 0;
  height = w != nullptr ? w->height : 0;
  return w != nullptr;
}

FrameExtents frameExtents(const Window* window) {
  const Window* w = openWindow(window, "frameExtents");
  return w != nullptr ? state().backend->frameExtents(*w) : FrameExtents{};
}

// Full screen uses the given mode, or the desktop mode of the window's display when the pointer is
// null. The other modes ignore `fullScreenMode` and pass an empty target.
bool setWindowMode(Window* window, WindowMode mode, const DisplayMode* fullScreenMode) {
  Window* w = openWindow(window, "setWindowMode");
  if (w == nullptr) return false;
  if (mode != WindowMode::Windowed && mode != WindowMode::FullScreen && mode != WindowMode::Borderless) {
    QV_LOG_WARN("display: unknown window mode %d", static_cast<int>(mode));
    return false;
  }
  DisplayMode target;
  if (mode == WindowMode::FullScreen) {
    if (fullScreenMode != nullptr) {
      target = *fullScreenMode;
    } else if (!desktopMode(w->display, target)) {
      return false;
    }
    if (!validSize(target.width, target.height, "setWindowMode")) return false;
  }
  // Full screen is not skipped when already active, because the requested display mode may differ
  // from the current one.
  if (mode == w->mode && mode != WindowMode::FullScreen) return true;
  return state().backend->setMode(*w, mode, target);
}

WindowMode windowMode(const Window* window) {
  const Window* w = openWindow(window, "windowMode");
  return w != nullptr ? w->mode : WindowMode::Windowed;
}

void showWindow(Window* window) {
  if (Window* w = openWindow(window, "showWindow")) state().backend->show(*w);
}

bool pollEvent(Event& out) {
  State& s = state();
  // Posted events go out first, in the order they were posted, and are delivered even when no
  // backend is up.
  if (!s.posted.empty()) {
    out = s.posted.front();
    s.posted.pop_front();
    return true;
  }
  return s.backend != nullptr && s.backend->pollEvent(out);
}

void postEvent(const Event& event) { state().posted.push_back(event); }

void addNativeEventHook(NativeEventHook hook, void* context) {
  if (hook != nullptr) state().hooks.emplace_back(hook, context);
}

// Removes every entry with this hook and context. Adding the same pair twice makes it run twice,
// but one removal clears both.
void removeNativeEventHook(NativeEventHook hook, void* context) {
  std::erase(state().hooks, std::make_pair(hook, context));
}

void runNativeEventHooks(const void* nativeEvent) {
  // A copy: a hook may remove itself.
  const auto hooks = state().hooks;
  // Since the copy is what runs, a hook added during this pass waits for the next event, and one
  // removed during it is still called if its turn has not come.
  for (const auto& [hook, context] : hooks) hook(nativeEvent, context);
}

// Finds the first digit and reads "major.minor" from there, so "OpenGL ES 3.2 build" gives 3 and
// 2. Both outputs stay 0 on failure.
bool parseGlVersion(const char* text, int& major, int& minor) {
  major = minor = 0;
  if (text == nullptr) return false;
  const char* p = text;
  while (*p != '\0' && (*p < '0' || *p > '9')) ++p;
  // Reads one number and moves `p` past it. The cap of four digits keeps the value from
  // overflowing.
  auto number = [&p](int& out) {
    int digits = 0;
    out = 0;
    while (*p >= '0' && *p <= '9' && digits < 4) {
      out = out * 10 + (*p - '0');
      ++p;
      ++digits;
    }
    // A fifth digit means failure: "12345.1" is refused instead of being read as 1234.
    return digits > 0 && !(*p >= '0' && *p <= '9');
  };
  int ma = 0, mi = 0;
  if (!number(ma) || *p != '.') return false;
  ++p;
  if (!number(mi)) return false;
  // Stored only after both parts parsed, so "4." does not leave a major version behind.
  major = ma;
  minor = mi;
  return true;
}

}  // namespace platform::display
