/*
 * Shows a blocking SDL box when the environment points to a usable display; otherwise, or when SDL
 * cannot show it, the message goes to stderr.
 */
#include "platform/os/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::os {
namespace {

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

void writeToStderr(const char* caption, const char* text) {
  std::fprintf(stderr, "[%s] %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
  std::fflush(stderr);
}

}  // namespace

bool messageBoxCanUseWindow(const char* videoDriver, const char* x11Display, const char* waylandDisplay) {
  // The driver is checked first, so SDL_VIDEODRIVER=dummy rules a window out even with DISPLAY=:0
  // set.
  if (isSet(videoDriver) &&
      (std::strcmp(videoDriver, "offscreen") == 0 || std::strcmp(videoDriver, "dummy") == 0)) {
    return false;
  }
  // An empty variable counts as unset, so an empty DISPLAY without WAYLAND_DISPLAY gives false.
  return isSet(x11Display) || isSet(waylandDisplay);
}

bool messageBoxWindowAvailable() {
  return messageBoxCanUseWindow(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                std::getenv("WAYLAND_DISPLAY"));
}

bool showMessageBox(MessageBoxKind kind, const char* caption, const char* text) {
  if (messageBoxWindowAvailable()) {
    const Uint32 flags = kind == MessageBoxKind::Error     ? SDL_MESSAGEBOX_ERROR
                         : kind == MessageBoxKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                           : SDL_MESSAGEBOX_INFORMATION;
    // SDL returns 0 on success; any other result falls through to stderr and the caller gets
    // false.
    if (SDL_ShowSimpleMessageBox(flags, caption != nullptr ? caption : "", text != nullptr ? text : "",
                                 nullptr) == 0) {
      return true;
    }
  }
  writeToStderr(caption, text);
  return false;
}

}  // namespace platform::os
