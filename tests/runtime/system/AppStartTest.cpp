// The application's start-up pieces: command line, language settings, window title, render size,
// configuration record, single-instance guard and the stop without a GL context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDir.h"
#include "TempStore.h"
#include "platform/display/Display.h"
#include "platform/os/File.h"
#include "platform/os/InstanceLock.h"
#include "platform/store/Store.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/Region.h"
#include "runtime/system/AppStart.h"
#include "runtime/window/LibWin.h"
#include "sources/kernel/Kernel.h"

namespace {

// The empty fallback lets a missing key show up as an empty string, which differs from a stored
// "0".
std::wstring setting(const wchar_t* key) {
  wchar_t value[64] = {};
  iniGetConfigString(L"SYSTEM", key, L"", value, 64);
  return value;
}

TEST(AppStartPieces, MissingLanguageSettingsFollowTheRegion) {
  struct Case {
    int32_t region;
    const wchar_t* text;
    const wchar_t* voice;
  };
  const Case cases[] = {{kRegionJapan, L"0", L"0"},
                        {kRegionChinese, L"2", L"1"},
                        {kRegionOther, L"1", L"1"},
                        {kRegionEurope, L"1", L"1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    // The store is made inside the loop so that each region starts without settings; otherwise the
    // values of the first case would be kept for all the others.
    qvtest::TempStore store;
    appFillLanguageSettings(c.region);
    EXPECT_EQ(setting(L"LanguageText"), c.text);
    EXPECT_EQ(setting(L"LastVoice"), c.voice);
    // Filling the settings also hands the text language to the kernel, so both must give the same
    // number.
    EXPECT_EQ(kernelGetLanguage(), std::stoi(std::wstring(c.text)));
  }
}

TEST(AppStartPieces, LanguageSettingsAlreadyPresentStayEvenWhenZero) {
  qvtest::TempStore store;
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LanguageText", L"0"));
  ASSERT_TRUE(iniSetConfigValue(L"SYSTEM", L"LastVoice", L"0"));
  // This region would choose 1 for both keys, so reading 0 afterwards shows that the stored values
  // won.
  appFillLanguageSettings(kRegionOther);
  EXPECT_EQ(setting(L"LanguageText"), L"0");
  EXPECT_EQ(setting(L"LastVoice"), L"0");
  EXPECT_EQ(kernelGetLanguage(), 0);
  // The kernel language is shared by the whole process and was just set to 0, so it goes back to 1
  // for later tests.
  kernelSetLanguage(1);
}

TEST(AppStartPieces, WindowTitleAndRenderSize) {
  wchar_t title[256];
  // The result is the length without the terminator: 8 letters of the name and 12 characters from
  // the first space to the trailing one make 20.
  EXPECT_EQ(appFormatWindowTitle(kRegionOther, title, 256), 20);
  EXPECT_EQ(std::wstring(title), L"Quorvale [REV: 187] ");
  appFormatWindowTitle(kRegionEurope, title, 256);
  EXPECT_EQ(std::wstring(title), L"Quorvale [REV: 187] ");
  appFormatWindowTitle(kRegionJapan, title, 256);
  // The Japanese title keeps the revision part but has another name in front, so the two checks
  // together leave the name itself open.
  EXPECT_NE(std::wstring(title).find(L" [REV: 187] "), std::wstring::npos);
  EXPECT_NE(std::wstring(title), L"Quorvale [REV: 187] ");

  int32_t width = 0, height = 0;
  // The size is 960 by 544 times the scale: 2.0 gives 1920 by 1088, and 1.5 gives 1440 by 816.
  appRenderSize(2.0f, &width, &height);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1088);
  appRenderSize(1.5f, &width, &height);
  EXPECT_EQ(width, 1440);
  EXPECT_EQ(height, 816);
}

TEST(AppStartPieces, EngineConfigurationOfTheGame) {
  // Text language 2 maps to system language 0, not to a number of its own, while 0 and 1 stay as
  // they are.
  const struct {
    int32_t textLanguage;
    int32_t systemTextLanguage;
  } languages[] = {{0, 0}, {1, 1}, {2, 0}};
  for (const auto& l : languages) {
    // appFillEngineConfig has no language argument and takes it from the kernel, so it must be set
    // before the call.
    kernelSetLanguage(l.textLanguage);
    EngineConfig c;
    appFillEngineConfig(&c, 1920, 1088, 1280, 720);
    EXPECT_EQ(c.systemTextLanguage, l.systemTextLanguage);
  }
  kernelSetLanguage(1);
  EngineConfig c;
  appFillEngineConfig(&c, 1920, 1088, 1280, 720);
  // The first pair of sizes is the render size and the second the display size. They differ here
  // so that a mix-up would show.
  EXPECT_EQ(c.renderWidth, 1920);
  EXPECT_EQ(c.renderHeight, 1088);
  EXPECT_EQ(c.displayWidth, 1280);
  EXPECT_EQ(c.displayHeight, 720);
  EXPECT_EQ(c.surfaceSize, 768);
  EXPECT_EQ(c.interfaceHeapSize, 0x600000u);
  EXPECT_EQ(c.resourceHeapSize, 0x7800000u);
  EXPECT_EQ(c.reserved[0], 4096);
  EXPECT_EQ(c.compressThread.priority, 165);
  EXPECT_EQ(c.ultThread.priority, 158);
  EXPECT_EQ(c.padDeadZone, 48);
  EXPECT_STREQ(c.addonLabel, "KORVALDUSTADLC00");
  EXPECT_EQ(c.firstAddonVolume, 5);
  EXPECT_EQ(c.lastAddonVolume, 12);
  // Nothing secret: the trophy service is not used here.
  EXPECT_EQ(c.trophyPassphrase, nullptr);
  EXPECT_EQ(c.trophySignature, nullptr);
  EXPECT_STREQ(c.trophySetId, "");
  EXPECT_STREQ(c.titleId, "");
}

TEST(AppStartPieces, CommandLine) {
  struct Case {
    std::vector<const char*> args;
    AppParse result;
  };
  // Numbers must be used up to their last character and stay in range: 12x fails, and seed
  // 4294967296 is one more than 32 bits can hold. Frames start at 1, and a preview needs one of
  // the known kinds and an id from 1 to 65535. Help and version have results of their own, also
  // after other valid options.
  const Case cases[] = {
      {{"q"}, AppParse::Run},
      {{"q", "--data", "d", "--store", "s", "--frames", "120", "--screenshot", "p.png", "--seed", "7", "--input",
        "i.txt"},
       AppParse::Run},
      {{"q", "--help"}, AppParse::Help},
      {{"q", "--frames", "5", "--version"}, AppParse::Version},
      {{"q", "--frames"}, AppParse::Error},
      {{"q", "--frames", "0"}, AppParse::Error},
      {{"q", "--frames", "-3"}, AppParse::Error},
      {{"q", "--frames", "12x"}, AppParse::Error},
      {{"q", "--seed", "4294967296"}, AppParse::Error},
      {{"q", "--data", ""}, AppParse::Error},
      {{"q", "--bogus"}, AppParse::Error},
      {{"q", "--preview", "chara:1"}, AppParse::Run},
      {{"q", "--preview", "monster:65535"}, AppParse::Run},
      {{"q", "--preview", "item:0"}, AppParse::Error},
      {{"q", "--preview", "item:65536"}, AppParse::Error},
      {{"q", "--preview", "hero:1"}, AppParse::Error},
      {{"q", "--preview", "chara"}, AppParse::Error},
      {{"q", "--preview", "chara:1x"}, AppParse::Error},
  };
  for (const Case& c : cases) {
    // Names the case in a failure by its third argument if there is one, otherwise by its second,
    // so that a lone "q" does not read past the list.
    SCOPED_TRACE(c.args.size() > 2 ? c.args[2] : c.args.size() > 1 ? c.args[1] : "(none)");
    AppOptions o;
    std::string error;
    EXPECT_EQ(appParseCommandLine(static_cast<int>(c.args.size()), c.args.data(), o, error), c.result);
    // An error must come with a text, as the result alone does not tell the player which argument
    // was wrong.
    if (c.result == AppParse::Error) {
      EXPECT_FALSE(error.empty());
    }
  }
  const char* full[] = {"q", "--data", "d", "--store", "s", "--frames", "120", "--screenshot", "p.png",
                        "--seed", "7", "--input", "i.txt"};
  AppOptions o;
  std::string error;
  // The count of 13 includes the program name, as in main.
  ASSERT_EQ(appParseCommandLine(13, full, o, error), AppParse::Run);
  EXPECT_EQ(o.dataFolder, "d");
  EXPECT_EQ(o.storeFolder, "s");
  EXPECT_EQ(o.frames, 120u);
  EXPECT_EQ(o.screenshotPath, "p.png");
  // The separate flag tells a given seed from none, so that any number can be used as a seed.
  EXPECT_TRUE(o.hasSeed);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.inputScript, "i.txt");
}

TEST(AppStartPieces, MessagesByRegionAndLanguage) {
  // The second-instance message goes by region, while the crash message below goes by text
  // language, so the same number can mean different things in the two calls.
  EXPECT_STREQ(appSecondInstanceMessage(kRegionOther).text, "The game has already been loaded.");
  EXPECT_STREQ(appSecondInstanceMessage(kRegionEurope).caption, "Multiple load error.");
  EXPECT_STREQ(appSecondInstanceMessage(kRegionJapan).text, "既に起動しています。");
  EXPECT_STREQ(appSecondInstanceMessage(kRegionChinese).text, "遊戲已在起動中。");
  EXPECT_STREQ(appCrashMessage(1).text, "Application has crashed");
  // Language 3 has no text of its own and gets the English message.
  EXPECT_STREQ(appCrashMessage(3).caption, "Sorry!");
  EXPECT_STREQ(appCrashMessage(0).caption, "アプリケーションクラッシュ");
  EXPECT_STREQ(appCrashMessage(2).text, "應用程式崩潰。");
}

// The whole start-up in this process, on a store folder of the test's own.
class AppStartRun : public ::testing::Test {
 protected:
  // The folder is only named here and not yet opened, since AppStart is to do that itself. The
  // limit of one frame ends a run that gets further than the test expects.
  void SetUp() override {
    options_.storeFolder = dir_.file("store");
    options_.frames = 1;
  }
  // Window options, frame limit, store folder and settings cache belong to the whole process. The
  // store is closed before its folder is cleared, and dropping the cache keeps values of this
  // folder from reaching the next test.
  void TearDown() override {
    libWinSetVideoOptions({});
    libWinSetFrameLimit(0);
    platform::store::storeClose();
    platform::store::storeSetFolder("");
    iniDropCache();
  }

  qvtest::TempDir dir_;
  AppOptions options_;
};

TEST_F(AppStartRun, ASecondCopyLeavesBeforeSettingsAndWindow) {
  // The lock's path is derived from the store folder, so the folder has to be set before the path
  // is asked for.
  platform::store::storeSetFolder(options_.storeFolder);
  const std::string lockPath = appInstanceLockPath();
  ASSERT_FALSE(lockPath.empty());
  EXPECT_EQ(lockPath.rfind(options_.storeFolder, 0), 0u);  // beside the files it protects
  // The test itself plays the first copy, so the lock has to keep out a second holder within the
  // same process too.
  platform::os::InstanceLock first(lockPath);
  ASSERT_TRUE(first.tryAcquire());

  testing::internal::CaptureStderr();
  // A second copy leaves with status 0: it tells the player and does not count as a failure.
  EXPECT_EQ(AppStart(options_), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Multiple load error.] The game has already been loaded."), std::string::npos) << err;
  // Neither the settings file nor the video system may exist yet, which shows that the guard is
  // checked before both.
  EXPECT_FALSE(platform::os::pathExists(options_.storeFolder + "/VelquinVS.ini"));
  EXPECT_FALSE(platform::display::videoIsInitialised());

  first.release();
  platform::os::InstanceLock later(lockPath);
  // Getting the lock now shows that the copy that was turned away left no hold on it.
  EXPECT_TRUE(later.tryAcquire());
}

TEST_F(AppStartRun, NoGlContextStopsWithAFailureStatus) {
  platform::display::VideoOptions video;
  // Without a GL context the start fails after the guard, store and settings are already up, so
  // this also exercises taking them down again.
  video.driver = "dummy";  // a driver without OpenGL
  libWinSetVideoOptions(video);
  qvtest::LogCapture log;
  testing::internal::CaptureStderr();
  EXPECT_EQ(AppStart(options_), 1);
  // Capturing has to be ended even though the text is not used, or the output of later tests would
  // be swallowed.
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.contains("OpenGL context", qv::LogLevel::Error));
  EXPECT_EQ(libWinGetWindow(), nullptr);
  // Everything was taken down again: the guard is free.
  platform::os::InstanceLock again(options_.storeFolder + "/quorvale.lock");
  EXPECT_TRUE(again.tryAcquire());
}

}  // namespace
