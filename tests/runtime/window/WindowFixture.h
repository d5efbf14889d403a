#pragma once
// A fresh settings store and a clean window layer for each test; the window itself comes up on the
// backend the test chooses.

#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "platform/display/Display.h"
#include "platform/display/NullDisplay.h"
#include "platform/store/Store.h"
#include "runtime/settings/Settings.h"
#include "runtime/window/LibWin.h"

namespace qvtest {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::store::storeSetFolder(store_.path());
    ASSERT_TRUE(platform::store::storeOpen());
    iniDropCache();
    libWinSetAppParams(nullptr, L"", 10, 101, L"Quorvale [REV: 187] ");
  }

  void TearDown() override {
    libWinGraphicsExit();
    libWinSetHooks({});
    libWinSetFrameLimit(0);
    libWinSetVideoOptions({});
    platform::display::setNullDisplayConfig({});
    platform::store::storeClose();
    platform::store::storeSetFolder("");
    iniDropCache();
  }

  // The window on the null backend, on a desktop the test describes.
  bool startNull(const platform::display::NullDisplayConfig& config = {}) {
    platform::display::setNullDisplayConfig(config);
    platform::display::VideoOptions o;
    o.backend = platform::display::Backend::Null;
    libWinSetVideoOptions(o);
    return libWinGraphicsInit(1280.0f, 720.0f, 1280.0f, 720.0f);
  }

  // The real path: SDL's offscreen driver with Mesa's GL.
  bool startOffscreen(const char* driver = "offscreen") {
    platform::display::VideoOptions o;
    o.backend = platform::display::Backend::Sdl;
    o.driver = driver;
    libWinSetVideoOptions(o);
    return libWinGraphicsInit(1280.0f, 720.0f, 1280.0f, 720.0f);
  }

  void setGraphics(const wchar_t* fullScreen, const wchar_t* width, const wchar_t* height) {
    ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"FullScreen", fullScreen));
    ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"Width", width));
    ASSERT_TRUE(iniSetConfigValue(L"GRAPHICS", L"Height", height));
  }

  std::wstring graphicsValue(const wchar_t* key) {
    wchar_t text[64] = {};
    iniGetConfigString(L"GRAPHICS", key, L"<missing>", text, 64);
    return text;
  }

  int clientWidth() const { return static_cast<int>(libWinGetClientWidth()); }
  int clientHeight() const { return static_cast<int>(libWinGetClientHeight()); }

  TempDir store_;
};

}  // namespace qvtest
