// The display settings in the settings file, section GRAPHICS.

#include <cwchar>
#include <cwctype>

#include "runtime/settings/Settings.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"

namespace {

constexpr const wchar_t* kSection = L"GRAPHICS";

// The leading whole number of the text (0 when there is none), as the game has always read it.
long readNumber(const wchar_t* key, const wchar_t* defaultValue) {
  wchar_t text[256] = {};
  iniGetConfigString(kSection, key, defaultValue, text, 256);
  return std::wcstol(text, nullptr, 10);
}

bool writeNumber(const wchar_t* key, long value) {
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%ld", value);
  return iniSetConfigValue(kSection, key, text);
}

}  // namespace

void libWinLoadGraphicsConfig() {
  libwin::DisplaySettings& d = libwin::display();
  const long mode = readNumber(L"FullScreen", L"1");
  // Saving writes every value but 0 and 1 as 2; reading does the same, so a value the game does not
  // know behaves as it will after the next save.
  d.fullScreenMode = mode == 0 ? kLibWinWindowed : mode == 1 ? kLibWinFullScreen : kLibWinBorderless;
  d.width = static_cast<float>(readNumber(L"Width", L"1920"));
  d.height = static_cast<float>(readNumber(L"Height", L"1080"));
}

bool libWinSaveGraphicsConfig() {
  const libwin::DisplaySettings& d = libwin::display();
  const long mode = d.fullScreenMode == 0 ? 0 : d.fullScreenMode == 1 ? 1 : 2;
  bool ok = writeNumber(L"FullScreen", mode);
  ok = writeNumber(L"Width", static_cast<long>(d.width)) && ok;
  ok = writeNumber(L"Height", static_cast<long>(d.height)) && ok;
  return ok;
}

float libWinGetConfigWidth() { return libwin::display().width; }
float libWinGetConfigHeight() { return libwin::display().height; }
