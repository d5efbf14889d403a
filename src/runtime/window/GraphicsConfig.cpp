// The display settings in the settings file, section GRAPHICS.

#include "runtime/settings/Settings.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"

namespace {

constexpr const wchar_t* kSection = L"GRAPHICS";

}  // namespace

void libWinLoadGraphicsConfig() {
  libwin::DisplaySettings& d = libwin::display();
  const long mode = iniGetConfigNumber(kSection, L"FullScreen", L"1");
  // Saving writes every value but 0 and 1 as 2; reading does the same, so a value the game does not
  // know behaves as it will after the next save.
  d.fullScreenMode = mode == 0 ? kLibWinWindowed : mode == 1 ? kLibWinFullScreen : kLibWinBorderless;
  d.width = static_cast<float>(iniGetConfigNumber(kSection, L"Width", L"1920"));
  d.height = static_cast<float>(iniGetConfigNumber(kSection, L"Height", L"1080"));
}

bool libWinSaveGraphicsConfig() {
  const libwin::DisplaySettings& d = libwin::display();
  const long mode = d.fullScreenMode == 0 ? 0 : d.fullScreenMode == 1 ? 1 : 2;
  bool ok = iniSetConfigNumber(kSection, L"FullScreen", mode);
  ok = iniSetConfigNumber(kSection, L"Width", static_cast<long>(d.width)) && ok;
  ok = iniSetConfigNumber(kSection, L"Height", static_cast<long>(d.height)) && ok;
  return ok;
}

float libWinGetConfigWidth() { return libwin::display().width; }
float libWinGetConfigHeight() { return libwin::display().height; }
