/*
 * Connects the controller layer to the game's settings and window by filling a CtrlHost with small
 * adapters. padInit installs them before it starts sampling.
 */
#include "runtime/pad/PadHost.h"

#include "runtime/settings/Settings.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/CtrlHost.h"

namespace {

bool getSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                size_t outSize) {
  return iniGetConfigString(section, key, defaultValue, out, outSize);
}

bool setSetting(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  return iniSetConfigValue(section, key, value);
}

bool isActive() { return libWinIsActive(); }

bool isFullScreen() { return libWinGetFullScreenMode() != kLibWinWindowed; }

// The rectangle is written even when it is empty; the result tells whether it has an area.
bool pictureRect(CtrlPictureRect* out) {
  const LibWinRect r = libWinGetPresentRect(static_cast<int32_t>(libWinGetClientWidth()),
                                            static_cast<int32_t>(libWinGetClientHeight()));
  out->x = static_cast<float>(r.x);
  out->y = static_cast<float>(r.y);
  out->width = static_cast<float>(r.width);
  out->height = static_cast<float>(r.height);
  return r.width > 0 && r.height > 0;
}

void devicesChanged() { ctrlInit(); }

}  // namespace

void padInstallRuntimeHost() {
  // A host that is already set stays, which makes repeated padInit calls harmless here and lets
  // another host be installed beforehand.
  if (ctrlHasHost()) return;
  CtrlHost host;
  host.getSetting = getSetting;
  host.setSetting = setSetting;
  host.isActive = isActive;
  // The window is active exactly while it has the keyboard focus.
  host.isForeground = isActive;
  host.isFullScreen = isFullScreen;
  host.pictureRect = pictureRect;
  ctrlSetHost(host);
  // Hooked up together with the host, so a device change reported by the window runs ctrlInit
  // again.
  libWinHooks().devicesChanged = devicesChanged;
}
