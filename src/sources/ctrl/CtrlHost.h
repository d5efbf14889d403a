#pragma once
// What the input layer needs from subsystems built above it: the settings file (bindings) and the
// game window (activity, focus, full-screen mode and where the picture is shown). The runtime installs
// its own at start-up; tests install fakes. A missing entry reads as: no settings (defaults are used,
// nothing is saved), window active and focused, windowed, and no picture (no mouse pointer).

#include <cstddef>

// Where the 960 x 544 logical screen is shown inside the window's client area, in client pixels.
struct CtrlPictureRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

struct CtrlHost {
  // The value of a settings key into out (cut to outSize - 1 characters), or the default.
  bool (*getSetting)(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                     size_t outSize) = nullptr;
  // Writes one value to the settings file at once.
  bool (*setSetting)(const wchar_t* section, const wchar_t* key, const wchar_t* value) = nullptr;
  bool (*isActive)() = nullptr;
  // The window has the input focus (the cursor belongs to it).
  bool (*isForeground)() = nullptr;
  bool (*isFullScreen)() = nullptr;
  bool (*pictureRect)(CtrlPictureRect* out) = nullptr;
};

void ctrlSetHost(const CtrlHost& host);
const CtrlHost& ctrlGetHost();
// True once a host was installed (the runtime installs its own only when none is).
bool ctrlHasHost();
void ctrlClearHost();

// The host's answers with the defaults above.
bool ctrlHostGetSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                        size_t outSize);
bool ctrlHostSetSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value);
bool ctrlHostIsActive();
bool ctrlHostIsForeground();
bool ctrlHostIsFullScreen();
bool ctrlHostPictureRect(CtrlPictureRect& out);
