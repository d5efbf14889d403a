#pragma once
// The game window, its OpenGL context, the displays and their modes, and the window message pump.
// Backed by SDL2 video (SDL_VIDEODRIVER=offscreen gives a real GL context with no display server);
// the null backend has displays and windows but no GL, for tests and headless runs that need no
// picture. Everything here belongs to the main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::display {

enum class Backend : uint8_t { Sdl, Null };

struct VideoOptions {
  Backend backend = Backend::Sdl;
  // SDL video driver to use ("offscreen", "x11", ...); empty leaves the choice to SDL_VIDEODRIVER or SDL.
  std::string driver;
  // Drivers without a screen (offscreen, dummy) report this as their desktop and only mode, and run
  // the full-screen modes as a window of that size, so headless runs size their window alike.
  int virtualDesktopWidth = 1280;
  int virtualDesktopHeight = 720;
};

// Fails (with a logged reason) when video is already up or the backend cannot start.
bool videoInit(const VideoOptions& options = {});
// Destroys any window still open, then takes the video layer down. Safe to call when not up.
void videoShutdown();
bool videoIsInitialised();
Backend videoBackend();
// "offscreen", "x11", "wayland", "null"...; empty while video is down.
std::string videoDriverName();

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // Hz; 0 when the display does not say
  int bitsPerPixel = 0;
};

int displayCount();
// The mode the desktop runs in (its size is the desktop size).
bool desktopMode(int display, DisplayMode& out);
// Every usable full-screen mode of the display, largest first; never empty on success (a display
// that lists none offers its desktop mode).
bool displayModes(int display, std::vector<DisplayMode>& out);

enum class WindowMode : uint8_t { Windowed = 0, FullScreen = 1, Borderless = 2 };

struct WindowDesc {
  std::string title;  // UTF-8
  std::string className;  // the window system's class hint (WM_CLASS); empty leaves SDL's own
  int width = 1280;   // client area
  int height = 720;
  WindowMode mode = WindowMode::Windowed;
  int display = 0;
  bool visible = true;
  bool openGl = true;
  bool vsync = true;
};

// Decoration around the client area; zero where the window system does not tell.
struct FrameExtents {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct GlInfo {
  int major = 0;
  int minor = 0;
  bool compatibility = false;
  std::string version;
  std::string renderer;
  std::string vendor;
  std::string shadingLanguage;
};

struct Window;

// The window with its GL context made current and the GL entry points loaded, or null with the
// reason logged. A window that cannot have the GL context it asked for is not created; on the null
// backend windows never have one (hasGlContext tells).
Window* createWindow(const WindowDesc& desc);
// Ignores null and pointers that are not open windows (logged), so a double destroy is harmless.
void destroyWindow(Window* window);
bool isWindowOpen(const Window* window);

bool hasGlContext(const Window* window);
bool makeCurrent(Window* window);
void releaseCurrent();
// Changes whenever a GL context is made, made current, released or destroyed: GL state cached under
// one value is stale under another.
uint64_t glContextEpoch();
// What the driver reported when the context was made.
bool glInfo(const Window* window, GlInfo& out);
// Presents the back buffer (with the window's swap interval) and counts the frame.
void swapBuffers(Window* window);
uint64_t presentedFrames(const Window* window);
// 0 presents at once, 1 waits for vertical retrace. False when the driver refuses.
bool setSwapInterval(Window* window, int interval);

bool setWindowTitle(Window* window, const std::string& utf8Title);
std::string windowTitle(const Window* window);
// Client size; `center` moves the window to the middle of its display, otherwise to (0, 0).
bool setWindowSize(Window* window, int width, int height, bool center);
bool clientSize(const Window* window, int& width, int& height);
FrameExtents frameExtents(const Window* window);
// FullScreen switches the display to `fullScreenMode` (the desktop mode when null); leaving it
// restores the desktop mode. On failure the window stays as it was.
bool setWindowMode(Window* window, WindowMode mode, const DisplayMode* fullScreenMode = nullptr);
WindowMode windowMode(const Window* window);
void showWindow(Window* window);

enum class EventType : uint8_t {
  Quit,            // the session asks the program to end
  CloseRequested,  // the user closed the window
  FocusGained,
  FocusLost,
  Minimised,
  Restored,
  Shown,
  Hidden,
  Exposed,         // contents must be presented again
  Resized,         // x, y: new client size
  Moved,           // x, y: new position
  DevicesChanged,  // an input device came or went
};

struct Event {
  EventType type = EventType::Quit;
  Window* window = nullptr;  // null for events of no window
  int x = 0;
  int y = 0;
};

// Takes the next pending event without waiting; false when none is left. Posted events come first.
bool pollEvent(Event& out);
// Queues an event as if the window system had sent it (tests, and the null backend's only source).
void postEvent(const Event& event);

// Sees every event the window system sends (input, devices...) before it is translated; lets other
// platform services share the one queue. `nativeEvent` is the backend's own event record.
using NativeEventHook = void (*)(const void* nativeEvent, void* context);
void addNativeEventHook(NativeEventHook hook, void* context);
void removeNativeEventHook(NativeEventHook hook, void* context);

// Reads "major.minor" from the front of a GL_VERSION text ("4.5 (Compatibility Profile) Mesa ...",
// "OpenGL ES 3.2 ..."); false when there is none.
bool parseGlVersion(const char* text, int& major, int& minor);

}  // namespace platform::display
