// The SDL2 backend: windows with an OpenGL compatibility context, GL entry points through GLEW.

#include <GL/glew.h>
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include "base/Log.h"
#include "platform/display/VideoBackend.h"
#include "platform/gpu/GlDriverTime.h"

namespace platform::display {
namespace {

constexpr const char* kWindowDataKey = "qvWindow";

struct SdlWindow final : Window {
  SDL_Window* sdl = nullptr;
  SDL_GLContext context = nullptr;
  // The size to return to when leaving a full-screen mode.
  int windowedWidth = 0;
  int windowedHeight = 0;

  ~SdlWindow() override {
    if (context != nullptr) {
      if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(context);
    }
    if (sdl != nullptr) SDL_DestroyWindow(sdl);
  }
};

SdlWindow& native(Window& w) { return static_cast<SdlWindow&>(w); }
const SdlWindow& native(const Window& w) { return static_cast<const SdlWindow&>(w); }

const char* glText(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s != nullptr ? reinterpret_cast<const char*>(s) : "";
}

// What the GPU layer calls beyond GL 1.1; GLEW leaves a pointer null when the driver lacks it.
bool entryPointsResolve() {
  struct Entry {
    const void* fn;
    const char* name;
  };
  const Entry needed[] = {
      {reinterpret_cast<const void*>(glCreateShader), "glCreateShader"},
      {reinterpret_cast<const void*>(glShaderSource), "glShaderSource"},
      {reinterpret_cast<const void*>(glCompileShader), "glCompileShader"},
      {reinterpret_cast<const void*>(glCreateProgram), "glCreateProgram"},
      {reinterpret_cast<const void*>(glLinkProgram), "glLinkProgram"},
      {reinterpret_cast<const void*>(glUseProgram), "glUseProgram"},
      {reinterpret_cast<const void*>(glGetActiveUniform), "glGetActiveUniform"},
      {reinterpret_cast<const void*>(glUniform4fv), "glUniform4fv"},
      {reinterpret_cast<const void*>(glVertexAttribPointer), "glVertexAttribPointer"},
      {reinterpret_cast<const void*>(glGenBuffers), "glGenBuffers"},
      {reinterpret_cast<const void*>(glBufferData), "glBufferData"},
      {reinterpret_cast<const void*>(glActiveTexture), "glActiveTexture"},
      {reinterpret_cast<const void*>(glCompressedTexImage2D), "glCompressedTexImage2D"},
  };
  bool ok = true;
  for (const Entry& e : needed) {
    if (e.fn == nullptr) {
      QV_LOG_ERROR("display: the GL driver lacks %s", e.name);
      ok = false;
    }
  }
  if (glGenFramebuffers == nullptr && glGenFramebuffersEXT == nullptr) {
    QV_LOG_WARN("display: the GL driver has no framebuffer objects; render targets will fail");
  }
  return ok;
}

// Reads the context's version and loads the entry points. Called with the context current.
bool loadGl(GlInfo& info) {
  info.version = glText(GL_VERSION);
  info.renderer = glText(GL_RENDERER);
  info.vendor = glText(GL_VENDOR);
  if (!parseGlVersion(info.version.c_str(), info.major, info.minor)) {
    QV_LOG_ERROR("display: unreadable GL version \"%s\"", info.version.c_str());
    return false;
  }
  if (info.major < 2 || (info.major == 2 && info.minor < 1)) {
    QV_LOG_ERROR("display: OpenGL %d.%d is too old (2.1 needed)", info.major, info.minor);
    return false;
  }
  // Without it GLEW trusts the extension string alone and misses core entry points on some drivers.
  glewExperimental = GL_TRUE;
  const GLenum status = glewInit();
  // On an EGL context (SDL's offscreen driver) GLEW loads every GL entry point and then fails on
  // GLX, which we never use: the entry-point check below decides.
  if (status != GLEW_OK && status != GLEW_ERROR_NO_GLX_DISPLAY) {
    QV_LOG_ERROR("display: GLEW failed (%u: %s)", status,
                 reinterpret_cast<const char*>(glewGetErrorString(status)));
    return false;
  }
  glGetError();  // GLEW's probing may leave an error behind
  if (!entryPointsResolve()) return false;
  info.shadingLanguage = glText(GL_SHADING_LANGUAGE_VERSION);
  info.compatibility = true;
  if (info.major > 3 || (info.major == 3 && info.minor >= 2)) {
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    info.compatibility = (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) != 0;
  }
  return true;
}

// Once a context exists, the GL driver and what it loaded stay until the process ends. Unloading
// them at video shutdown only to load them again at the next start gains nothing, and it turns the
// driver's own process-lifetime allocations into leaks from a module the leak checker can no
// longer name (so no suppression can match them).
void pinLoadedLibraries() {
  static bool pinned = false;
  if (pinned) return;
  pinned = true;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

void requestGlAttributes() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  // The window only receives finished pictures, drawn without depth: render targets carry their own
  // depth buffers, and one of the window's size would be memory nothing uses.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // A 2.1 compatibility request: drivers answer it with the highest compatibility version they have
  // (Mesa gives 4.5), whereas naming a version the driver lacks fails outright.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
}

void readClientSize(SdlWindow& w) {
  if (w.context != nullptr) {
    SDL_GL_GetDrawableSize(w.sdl, &w.width, &w.height);
  } else {
    SDL_GetWindowSize(w.sdl, &w.width, &w.height);
  }
}

bool bindContext(SdlWindow& w) {
  if (w.context == nullptr) return false;
  if (SDL_GL_GetCurrentContext() == w.context && SDL_GL_GetCurrentWindow() == w.sdl) return true;
  if (SDL_GL_MakeCurrent(w.sdl, w.context) != 0) {
    QV_LOG_ERROR("display: cannot make the GL context current: %s", SDL_GetError());
    return false;
  }
  return true;
}

class SdlVideo final : public VideoBackend {
 public:
  bool init(const VideoOptions& options) override {
    if (!options.driver.empty()) {
      SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, options.driver.c_str(), SDL_HINT_OVERRIDE);
    }
    const int rc = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (!options.driver.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (rc != 0) {
      QV_LOG_ERROR("display: SDL video did not start (%s); headless runs need SDL_VIDEODRIVER=offscreen",
                   SDL_GetError());
      quitSdlIfUnused();
      return false;
    }
    // Closing the window is a request the game answers (it may ask first), not an order to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    const std::string name = driverName();
    virtualScreen_ = name == "offscreen" || name == "dummy";
    virtualDesktop_ = DisplayMode{options.virtualDesktopWidth, options.virtualDesktopHeight, 60, 32};
    return true;
  }

  void shutdown() override {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    quitSdlIfUnused();
  }

  std::string driverName() const override {
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? name : "";
  }

  int displayCount() override { return SDL_GetNumVideoDisplays() > 0 ? SDL_GetNumVideoDisplays() : 0; }

  bool desktopMode(int display, DisplayMode& out) override {
    if (virtualScreen_) {
      out = virtualDesktop_;
      return true;
    }
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(display, &m) != 0) return false;
    out = fromSdl(m);
    return true;
  }

  bool displayModes(int display, std::vector<DisplayMode>& out) override {
    if (virtualScreen_) {
      out.push_back(virtualDesktop_);
      return true;
    }
    const int n = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(display, i, &m) == 0) out.push_back(fromSdl(m));
    }
    return true;
  }

  std::unique_ptr<Window> createWindow(const WindowDesc& desc) override {
    if (desc.openGl) requestGlAttributes();
    Uint32 flags = desc.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (desc.openGl) flags |= SDL_WINDOW_OPENGL;
    auto w = std::make_unique<SdlWindow>();
    w->title = desc.title;
    w->display = desc.display;
    const int pos = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(desc.display));
    if (!desc.className.empty()) {
      // Read when the window is made; a value in the environment still wins.
      SDL_SetHint("SDL_VIDEO_X11_WMCLASS", desc.className.c_str());
      SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", desc.className.c_str());
    }
    w->sdl = SDL_CreateWindow(desc.title.c_str(), pos, pos, desc.width, desc.height, flags);
    if (w->sdl == nullptr) {
      QV_LOG_ERROR("display: cannot create a %dx%d window: %s", desc.width, desc.height, SDL_GetError());
      return nullptr;
    }
    SDL_SetWindowData(w->sdl, kWindowDataKey, w.get());
    if (desc.openGl) {
      w->context = SDL_GL_CreateContext(w->sdl);
      if (w->context == nullptr) {
        QV_LOG_ERROR("display: cannot create an OpenGL context: %s", SDL_GetError());
        return nullptr;
      }
      pinLoadedLibraries();
      if (!bindContext(*w) || !loadGl(w->gl)) return nullptr;
      w->hasGl = true;
      w->swapInterval = 0;
      if (SDL_GL_SetSwapInterval(desc.vsync ? 1 : 0) == 0) {
        w->swapInterval = desc.vsync ? 1 : 0;
      } else {
        QV_LOG_INFO("display: the driver refused swap interval %d: %s", desc.vsync ? 1 : 0, SDL_GetError());
      }
      QV_LOG_INFO("display: OpenGL %s on %s (%s)", w->gl.version.c_str(), w->gl.renderer.c_str(),
                  w->gl.vendor.c_str());
    }
    readClientSize(*w);
    w->windowedWidth = w->width;
    w->windowedHeight = w->height;
    if (desc.mode != WindowMode::Windowed) {
      DisplayMode desk;
      if (!desktopMode(desc.display, desk) || !setMode(*w, desc.mode, desk)) return nullptr;
    }
    return w;
  }

  bool makeCurrent(Window* window) override {
    if (window == nullptr) {
      SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
      return true;
    }
    return bindContext(native(*window));
  }

  void swapBuffers(Window& window) override {
    SdlWindow& w = native(window);
    if (bindContext(w)) {
      platform::gpu::GlDriverScope driverTime;
      SDL_GL_SwapWindow(w.sdl);
    }
  }

  bool setSwapInterval(Window& window, int interval) override {
    if (!bindContext(native(window))) return false;
    if (SDL_GL_SetSwapInterval(interval) != 0) {
      QV_LOG_WARN("display: the driver refused swap interval %d: %s", interval, SDL_GetError());
      return false;
    }
    return true;
  }

  bool setTitle(Window& window, const std::string& title) override {
    SDL_SetWindowTitle(native(window).sdl, title.c_str());
    return true;
  }

  bool setSize(Window& window, int width, int height, bool center) override {
    SdlWindow& w = native(window);
    if (w.mode != WindowMode::Windowed) {
      QV_LOG_WARN("display: setWindowSize needs a windowed window");
      return false;
    }
    SDL_SetWindowSize(w.sdl, width, height);
    const int pos = center ? static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(w.display)) : 0;
    SDL_SetWindowPosition(w.sdl, pos, pos);
    readClientSize(w);
    w.windowedWidth = w.width;
    w.windowedHeight = w.height;
    return true;
  }

  bool setMode(Window& window, WindowMode mode, const DisplayMode& fullScreenMode) override {
    SdlWindow& w = native(window);
    if (virtualScreen_) return setVirtualMode(w, mode, fullScreenMode);
    Uint32 flags = 0;
    if (mode == WindowMode::FullScreen) {
      SDL_DisplayMode want{};
      want.w = fullScreenMode.width;
      want.h = fullScreenMode.height;
      want.refresh_rate = fullScreenMode.refreshRate;
      SDL_DisplayMode got{};
      if (SDL_GetClosestDisplayMode(w.display, &want, &got) == nullptr || got.w <= 0 || got.h <= 0) {
        // Drivers without a mode list (offscreen) run full screen at the desktop size.
        if (SDL_GetDesktopDisplayMode(w.display, &got) != 0) {
          QV_LOG_WARN("display: no display mode near %dx%d", want.w, want.h);
          return false;
        }
      }
      if (SDL_SetWindowDisplayMode(w.sdl, &got) != 0) {
        QV_LOG_WARN("display: display mode %dx%d refused: %s", got.w, got.h, SDL_GetError());
        return false;
      }
      flags = SDL_WINDOW_FULLSCREEN;
    } else if (mode == WindowMode::Borderless) {
      flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    if (SDL_SetWindowFullscreen(w.sdl, flags) != 0) {
      QV_LOG_WARN("display: cannot switch to window mode %d: %s", static_cast<int>(mode), SDL_GetError());
      return false;
    }
    w.mode = mode;
    readClientSize(w);
    // Not every driver gives the window its old size back (offscreen keeps the display's).
    if (mode == WindowMode::Windowed && (w.width != w.windowedWidth || w.height != w.windowedHeight)) {
      SDL_SetWindowSize(w.sdl, w.windowedWidth, w.windowedHeight);
      readClientSize(w);
    }
    return true;
  }

  FrameExtents frameExtents(const Window& window) override {
    FrameExtents f;
    if (SDL_GetWindowBordersSize(native(window).sdl, &f.top, &f.left, &f.bottom, &f.right) != 0) return {};
    return f;
  }

  void show(Window& window) override {
    SDL_ShowWindow(native(window).sdl);
    SDL_RaiseWindow(native(window).sdl);
  }

  bool pollEvent(Event& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      runNativeEventHooks(&e);
      if (translate(e, out)) return true;
    }
    return false;
  }

 private:
  // Without a screen there is no display mode to change: the full-screen modes become a window of the
  // virtual desktop's (or the asked mode's) size at the origin.
  bool setVirtualMode(SdlWindow& w, WindowMode mode, const DisplayMode& fullScreenMode) {
    int width = w.windowedWidth;
    int height = w.windowedHeight;
    if (mode == WindowMode::FullScreen) {
      width = fullScreenMode.width;
      height = fullScreenMode.height;
    } else if (mode == WindowMode::Borderless) {
      width = virtualDesktop_.width;
      height = virtualDesktop_.height;
    }
    SDL_SetWindowBordered(w.sdl, mode == WindowMode::Windowed ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowSize(w.sdl, width, height);
    if (mode == WindowMode::Windowed) {
      const int pos = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(w.display));
      SDL_SetWindowPosition(w.sdl, pos, pos);
    } else {
      SDL_SetWindowPosition(w.sdl, 0, 0);
    }
    w.mode = mode;
    readClientSize(w);
    return true;
  }

  static DisplayMode fromSdl(const SDL_DisplayMode& m) {
    return DisplayMode{m.w, m.h, m.refresh_rate, static_cast<int>(SDL_BYTESPERPIXEL(m.format)) * 8};
  }

  static void quitSdlIfUnused() {
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  static bool translate(const SDL_Event& e, Event& out) {
    out = Event{};
    switch (e.type) {
      case SDL_QUIT:
        out.type = EventType::Quit;
        return true;
      case SDL_JOYDEVICEADDED:
      case SDL_JOYDEVICEREMOVED:
      case SDL_CONTROLLERDEVICEADDED:
      case SDL_CONTROLLERDEVICEREMOVED:
        out.type = EventType::DevicesChanged;
        return true;
      case SDL_WINDOWEVENT:
        break;
      default:
        return false;
    }
    SDL_Window* sdl = SDL_GetWindowFromID(e.window.windowID);
    auto* w = sdl != nullptr ? static_cast<SdlWindow*>(SDL_GetWindowData(sdl, kWindowDataKey)) : nullptr;
    if (w == nullptr) return false;  // a window already gone
    out.window = w;
    switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE: out.type = EventType::CloseRequested; return true;
      case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = EventType::FocusGained; return true;
      case SDL_WINDOWEVENT_FOCUS_LOST: out.type = EventType::FocusLost; return true;
      case SDL_WINDOWEVENT_MINIMIZED: out.type = EventType::Minimised; return true;
      case SDL_WINDOWEVENT_RESTORED: out.type = EventType::Restored; return true;
      case SDL_WINDOWEVENT_SHOWN: out.type = EventType::Shown; return true;
      case SDL_WINDOWEVENT_HIDDEN: out.type = EventType::Hidden; return true;
      case SDL_WINDOWEVENT_EXPOSED: out.type = EventType::Exposed; return true;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        readClientSize(*w);
        if (w->mode == WindowMode::Windowed) {
          w->windowedWidth = w->width;
          w->windowedHeight = w->height;
        }
        out.type = EventType::Resized;
        out.x = w->width;
        out.y = w->height;
        return true;
      case SDL_WINDOWEVENT_MOVED:
        out.type = EventType::Moved;
        out.x = e.window.data1;
        out.y = e.window.data2;
        return true;
      default:
        return false;
    }
  }

  bool virtualScreen_ = false;
  DisplayMode virtualDesktop_;
};

}  // namespace

std::unique_ptr<VideoBackend> makeSdlVideoBackend() { return std::make_unique<SdlVideo>(); }

}  // namespace platform::display
