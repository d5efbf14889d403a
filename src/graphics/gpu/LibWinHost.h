#pragma once
// What the GPU interface layer reads from the game window (vendor, render scale, display mode and
// sizes) and tells it (the software flag). The window layer registers its functions at start-up;
// until then, and for any function left null, the defaults below apply.

#include <cstdint>

struct LibWinHost {
  bool (*vendorFlag)() = nullptr;         // default true: buffer objects and buffer streams in use
  float (*renderScale)() = nullptr;       // default 2.0
  int32_t (*fullScreenMode)() = nullptr;  // 0 windowed, 1 full screen, 2 borderless; default 0
  float (*clientWidth)() = nullptr;       // the window's drawable size; default 1280 by 720
  float (*clientHeight)() = nullptr;
  // The desktop size; default: the platform's desktop mode of display 0, else 1280 by 720.
  void (*desktopSize)(int32_t* width, int32_t* height) = nullptr;
  void (*setSoftwareFlag)(bool on) = nullptr;
};

// Replaces the registered functions (null members fall back to the defaults).
void libWinSetHost(const LibWinHost& host);

bool libWinHostVendorFlag();
float libWinHostRenderScale();
int32_t libWinHostFullScreenMode();
float libWinHostClientWidth();
float libWinHostClientHeight();
void libWinHostDesktopSize(int32_t* width, int32_t* height);
void libWinHostSetSoftwareFlag(bool on);
// The last value given to libWinHostSetSoftwareFlag.
bool libWinHostSoftwareFlag();
