// The null backend: one display as NullDisplayConfig describes it, windows that only remember their
// state, no GL and no events of its own (postEvent feeds the queue).

#include "base/Log.h"
#include "platform/display/NullDisplay.h"
#include "platform/display/VideoBackend.h"

namespace platform::display {
namespace {

// Settings sit in one process-wide slot: setNullDisplayConfig overwrites it and init copies it
// into the backend, so a running backend keeps the copy it started with. Later calls answer from
// that copy or edit the Window's own fields. createWindow fills those fields and passes any mode
// but Windowed on to setMode, which may change the size again.
NullDisplayConfig& config() {
  static NullDisplayConfig c;
  return c;
}

class NullVideo final : public VideoBackend {
 public:
  bool init(const VideoOptions&) override {
    config_ = config();
    return true;
  }
  void shutdown() override {}
  std::string driverName() const override { return "null"; }

  int displayCount() override { return 1; }
  bool desktopMode(int, DisplayMode& out) override {
    out = config_.desktop;
    return true;
  }
  bool displayModes(int, std::vector<DisplayMode>& out) override {
    // Replaces whatever the caller's list held; an empty configured list still counts as success.
    out = config_.modes;
    return true;
  }

  std::unique_ptr<Window> createWindow(const WindowDesc& desc) override {
    auto w = std::make_unique<Window>();
    w->title = desc.title;
    w->display = desc.display;
    w->width = desc.width;
    w->height = desc.height;
    w->swapInterval = desc.vsync ? 1 : 0;
    // The mode overrides the asked size: an 800x600 Borderless window on a 1920x1080 desktop comes
    // out 1920x1080. A refused FullScreen yields null, and the half-made window is freed.
    if (desc.mode != WindowMode::Windowed && !setMode(*w, desc.mode, config_.desktop)) return nullptr;
    return w;
  }

  // With no context to bind, only a release (null) succeeds.
  bool makeCurrent(Window* window) override { return window == nullptr; }
  void swapBuffers(Window&) override {}
  bool setSwapInterval(Window&, int) override { return true; }
  bool setTitle(Window&, const std::string&) override { return true; }

  bool setSize(Window& window, int width, int height, bool) override {
    window.width = width;
    window.height = height;
    return true;
  }

  bool setMode(Window& window, WindowMode mode, const DisplayMode& fullScreenMode) override {
    if (mode == WindowMode::FullScreen) {
      // Checked before any field is written, so a refusal leaves size and mode untouched.
      if (config_.refuseFullScreen) {
        QV_LOG_WARN("display: the display refused mode %dx%d", fullScreenMode.width, fullScreenMode.height);
        return false;
      }
      window.width = fullScreenMode.width;
      window.height = fullScreenMode.height;
    } else if (mode == WindowMode::Borderless) {
      window.width = config_.desktop.width;
      window.height = config_.desktop.height;
    }
    window.mode = mode;
    return true;
  }

  FrameExtents frameExtents(const Window& window) override {
    // Only a windowed window has decoration; both full-screen modes report zeros.
    return window.mode == WindowMode::Windowed ? config_.frame : FrameExtents{};
  }
  void show(Window&) override {}
  bool pollEvent(Event&) override { return false; }

 private:
  NullDisplayConfig config_;
};

}  // namespace

void setNullDisplayConfig(const NullDisplayConfig& c) { config() = c; }

std::unique_ptr<VideoBackend> makeNullVideoBackend() { return std::make_unique<NullVideo>(); }

}  // namespace platform::display
