#pragma once
// The seam between the display front (argument checks, window registry, posted events) and the
// backends that talk to a window system. Only src/platform/display uses it.

#include <memory>

#include "platform/display/Display.h"

namespace platform::display {

struct Window {
  virtual ~Window() = default;

  std::string title;
  int width = 0;  // client size
  int height = 0;
  int display = 0;
  WindowMode mode = WindowMode::Windowed;
  bool hasGl = false;
  GlInfo gl;
  int swapInterval = 0;
  uint64_t presented = 0;
};

class VideoBackend {
 public:
  virtual ~VideoBackend() = default;

  virtual bool init(const VideoOptions& options) = 0;
  virtual void shutdown() = 0;
  virtual std::string driverName() const = 0;

  virtual int displayCount() = 0;
  // `display` is already known to be in range.
  virtual bool desktopMode(int display, DisplayMode& out) = 0;
  // Raw list; the front cleans it.
  virtual bool displayModes(int display, std::vector<DisplayMode>& out) = 0;

  // Sizes and display index are already checked. Fills the Window fields it knows.
  virtual std::unique_ptr<Window> createWindow(const WindowDesc& desc) = 0;
  // Null releases the current context.
  virtual bool makeCurrent(Window* window) = 0;
  virtual void swapBuffers(Window& window) = 0;
  virtual bool setSwapInterval(Window& window, int interval) = 0;
  virtual bool setTitle(Window& window, const std::string& title) = 0;
  virtual bool setSize(Window& window, int width, int height, bool center) = 0;
  virtual bool setMode(Window& window, WindowMode mode, const DisplayMode& fullScreenMode) = 0;
  virtual FrameExtents frameExtents(const Window& window) = 0;
  virtual void show(Window& window) = 0;

  // Next event of the window system, translated; hooks see every native event on the way.
  virtual bool pollEvent(Event& out) = 0;
};

std::unique_ptr<VideoBackend> makeSdlVideoBackend();
std::unique_ptr<VideoBackend> makeNullVideoBackend();

// Runs the registered native-event hooks (called by backends for every event they take).
void runNativeEventHooks(const void* nativeEvent);

}  // namespace platform::display
