#include "runtime/system/AppStart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/display/Screenshot.h"
#include "platform/os/Clock.h"
#include "platform/os/CrashSignals.h"
#include "platform/os/File.h"
#include "platform/os/InstanceLock.h"
#include "platform/os/MessageBox.h"
#include "platform/os/StopSignals.h"
#include "platform/os/System.h"
#include "platform/store/Store.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/memory/UserHeap.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/Region.h"
#include "runtime/store/StoreService.h"
#include "runtime/store/WideText.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/util/CrtRandom.h"
#include "runtime/util/Random.h"
#include "runtime/util/WideFormat.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/DataFolder.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

constexpr const wchar_t* kTitleEnglish = L"Quorvale";
constexpr const wchar_t* kTitleJapanese = L"クォルヴェイル";
constexpr const wchar_t* kTitleChinese = L"闊爾維爾";
constexpr const wchar_t* kBuildDate = L"Jun 28 2017";
constexpr const char* kLockName = "quorvale.lock";
// A stop signal ends the program the ordinary way; a call that does not come back is ended this much later.
constexpr uint32_t kStopGraceMillis = 30000;
constexpr int32_t kIconId = 101;
constexpr int32_t kShowDefault = 10;

// The product's identification for the console services. The trophy service is not used on this
// platform, so its set id, pass phrase and signature stay empty, and so does the title id.
const TrophyServiceRecord kTrophyService{"", nullptr, nullptr};
constexpr const char* kTitleId = "";

AppOptions g_options;
platform::display::Picture g_lastPicture;
bool g_screenshotTaken = false;

const char* usageText =
    "usage: quorvale [--data DIR] [--store DIR] [--log-file FILE] [--frames N] [--screenshot FILE]\n"
    "                [--seed N] [--input FILE] [--frame-clock] [--movie PATH] [--scene PATH]\n"
    "                [--save-dialog save|load] [--preview chara:ID|item:ID|monster:ID]\n"
    "                [--portrait N] [--help] [--version]\n"
    "  --data DIR         folder holding the game's archives (default: the current folder)\n"
    "  --store DIR        folder for the settings file and saves (default: $XDG_DATA_HOME/quorvale)\n"
    "  --log-file FILE    write the log to FILE (default: quorvale.log in the store folder)\n"
    "  --frames N         quit normally after N frames\n"
    "  --screenshot FILE  write the last frame as a PNG file before quitting\n"
    "  --seed N           fixed random seed\n"
    "  --input FILE       scripted pad input\n"
    "  --frame-clock      frame-driven game clock: each frame is 1/60 s of game time (movies, timers,\n"
    "                     fades) and frames follow each other without waiting; also QV_FRAME_CLOCK=1\n"
    "  --movie PATH       play a movie of the MOVIE archive full screen at the start (\"/MOVIE/game_op.usm\")\n"
    "  --scene PATH       start a script of the GAME archive (or a CL3 container with one) at its label\n"
    "                     main at the start (\"/script/sample_scene.CL3\")\n"
    "  --save-dialog MODE open the save slot list at game start and save the game to the chosen slot\n"
    "                     (save) or load it from there (load)\n"
    "  --preview WHAT     show a party member (chara:ID) wearing its equipment, an item's model\n"
    "                     (item:ID) or a monster (monster:ID) as a turning 3D model at game start;\n"
    "                     the sticks turn, pan and zoom it\n"
    "  --portrait N       show portrait N (\"/EVENT/MP/%04u/\" of the GAME archive) at game start, playing\n"
    "                     its motion 1 as the event scenes do\n"
    "The log file gets informational messages and above; stderr gets warnings and errors. The\n"
    "environment variable QV_LOG=debug|info|warn|error sets how much goes to both.\n"
    "Exit status: 0 normal end, 1 no window with OpenGL, 2 bad command line, input script or --store\n"
    "folder, 3 unusable --data folder, 130/143 stopped by SIGINT/SIGTERM, 255 crash.\n";

bool parseNumber(const char* text, uint64_t limit, uint64_t& out) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value > limit) return false;
  out = value;
  return true;
}

int32_t readSettingNumber(const wchar_t* key, const wchar_t* defaultValue) {
  return static_cast<int32_t>(iniGetConfigNumber(L"SYSTEM", key, defaultValue));
}

void writeSettingNumber(const wchar_t* key, int32_t number) {
  // The settings code has said why (once); this run keeps the value in memory all the same.
  if (!iniSetConfigNumber(L"SYSTEM", key, number)) {
    QV_LOG_INFO("start-up: %ls is not stored in the settings file", key);
  }
}

// The start-up's settings writes are gathered into one write of the file, made when start-up ends
// (or is cut short).
bool g_settingsBatch = false;

void beginStartupWrites() {
  if (g_settingsBatch) return;
  iniBeginBatch();
  g_settingsBatch = true;
}

void endStartupWrites() {
  if (!g_settingsBatch) return;
  g_settingsBatch = false;
  iniEndBatch();
}

// The data folder ends the run when it cannot serve the game; without --data the current folder is
// used as it is, with one line when it holds no archives.
bool checkDataFolder(const std::string& named) {
  const std::string shown = named.empty() ? std::string(".") : named;
  if (!named.empty() && !platform::os::isDirectory(named)) {
    std::fprintf(stderr, "quorvale: the data folder \"%s\" cannot be used: it is not a folder\n", shown.c_str());
    return false;
  }
  const std::vector<std::string> problems = appArchiveProblems();
  if (problems.empty()) return true;
  if (named.empty()) {
    QV_LOG_WARN("start-up: no --data folder given and the current folder lacks the game's archives (%s); "
                "running without game data",
                problems.front().c_str());
    return true;
  }
  for (const std::string& p : problems) {
    std::fprintf(stderr, "quorvale: the data folder \"%s\" cannot be used: %s\n", shown.c_str(), p.c_str());
  }
  return false;
}

// Closes what the start-up opened before the window, in reverse order.
void endEarly(std::unique_ptr<platform::os::InstanceLock>& guard) {
  endStartupWrites();
  kernelTerm();
  steamShutdown();
  if (guard) guard->release();
}

int stoppedStatus(int status) {
  const int signalNumber = platform::os::stopSignal();
  if (signalNumber == 0) return status;
  QV_LOG_INFO("stop: ended cleanly after %s", platform::os::stopSignalName(signalNumber));
  return 128 + signalNumber;
}

// The kernel's log switches come from the settings file.
int32_t kernelIniGetLong(const char* section, const char* key, int32_t defaultValue) {
  wchar_t path[512];
  iniGetPath(path, 512);
  return static_cast<int32_t>(
      iniGetLong(utf8ToWide(section).c_str(), utf8ToWide(key).c_str(), defaultValue, path));
}

void printStartBanner() {
  const platform::os::LocalTime t = platform::os::localTimeNow();
  char stamp[260];
  std::snprintf(stamp, sizeof stamp, "MASTER\t\t  %04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const char* dashes = "------------------------------------------------------------\n";
  kernelLogPrint("%s", dashes);
  kernelLogPrint("%s", dashes);
  kernelLogPrint("--  %ls (build:%ls) --\n", kTitleEnglish, kBuildDate);
  kernelLogPrint("--             %s              --\n", stamp);
  kernelLogPrint("--                       S T A R T                        --");
  kernelLogPrint("%s", dashes);
  kernelLogPrint("%s", dashes);
}

// Frames drawn before each shot of a run that draws only those, so that what builds up over frames
// (screen captures, fades drawn over the last picture) is in the shot as in a run that draws them all.
constexpr int32_t kShotLeadFrames = 30;
// A wait's end is not known in advance, so a shot after it gets the frames between them as its lead;
// while waiting for a shot closer to its wait than this, every frame is drawn.
constexpr int32_t kShotLeadAfterWait = 10;

bool shotNear() {
  return ctrlScriptFramesBeforeShot() <= kShotLeadFrames || ctrlScriptShotSoonAfterWait(kShotLeadAfterWait);
}

// QV_DRAW_SHOTS_ONLY=1 with an input script and no --screenshot: only the frames leading to a shot line
// are drawn.
bool drawsOnlyShots(const AppOptions& options) {
  const char* value = std::getenv("QV_DRAW_SHOTS_ONLY");
  return value != nullptr && std::strcmp(value, "1") == 0 && ctrlScriptLoaded() && options.screenshotPath.empty();
}

// --screenshot: the picture of the last frame is taken just before it is presented; without a frame
// limit or the input script's quit the loop's end is not known in advance, so what the back buffer
// holds at the end is taken. The input script's shot lines write the frames they name at once.
bool captureFrames(const EngineConfig&) {
  if (const char* shot = ctrlScriptShotDue()) {
    platform::display::Picture picture;
    if (platform::display::readBackBuffer(libWinGetWindow(), picture) && platform::display::writePng(shot, picture))
      QV_LOG_INFO("screenshot: wrote \"%s\" at frame %llu", shot,
                  static_cast<unsigned long long>(libWinGetFrameCount()));
    else
      QV_LOG_ERROR("screenshot: \"%s\" cannot be written", shot);
  }
  if (g_options.screenshotPath.empty()) return true;
  const uint64_t limit = libWinGetFrameLimit();
  if (!ctrlScriptQuitDue() && (limit == 0 || libWinGetFrameCount() + 1 < limit)) return true;
  g_screenshotTaken = platform::display::readBackBuffer(libWinGetWindow(), g_lastPicture);
  return g_screenshotTaken;
}

void writeScreenshot() {
  if (g_options.screenshotPath.empty()) return;
  if (!g_screenshotTaken && !platform::display::readBackBuffer(libWinGetWindow(), g_lastPicture)) {
    QV_LOG_ERROR("screenshot: the window has no picture to read");
    return;
  }
  if (platform::display::writePng(g_options.screenshotPath, g_lastPicture)) {
    QV_LOG_INFO("screenshot: wrote \"%s\"", g_options.screenshotPath.c_str());
  }
}

int32_t crashingThread(uint32_t, void*) {
  platform::os::crashTestFault();
  return 0;
}

// QUORVALE_TEST_CRASH=main or =thread makes the running program fault on purpose, on the main thread
// or on a kernel thread, so that end-to-end tests can check the crash path. Not for players.
void triggerTestCrash() {
  const char* where = std::getenv("QUORVALE_TEST_CRASH");
  if (where == nullptr || where[0] == '\0') return;
  QV_LOG_WARN("start-up: QUORVALE_TEST_CRASH=%s: faulting on purpose", where);
  if (std::strcmp(where, "thread") == 0) {
    const int32_t thread = kernelCreateThread("TestCrash", crashingThread, 160, 0, 0, 0, nullptr);
    if (thread >= 0 && kernelStartThread(thread, 0, nullptr) >= 0) {
      kernelWaitThreadEnd(thread, nullptr, nullptr);
    }
    return;
  }
  platform::os::crashTestFault();
}

}  // namespace

AppParse appParseCommandLine(int argc, const char* const* argv, AppOptions& out, std::string& error) {
  out = AppOptions{};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--help" || arg == "-h") return AppParse::Help;
    if (arg == "--version") return AppParse::Version;
    if (arg == "--frame-clock") {
      out.frameClock = true;
      continue;
    }
    const bool takesValue = arg == "--data" || arg == "--store" || arg == "--frames" || arg == "--screenshot" ||
                            arg == "--seed" || arg == "--input" || arg == "--log-file" ||
                            arg == "--movie" || arg == "--scene" ||
                            arg == "--save-dialog" || arg == "--preview" || arg == "--portrait";
    if (!takesValue) {
      error = "unknown option \"" + arg + "\"";
      return AppParse::Error;
    }
    if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
      error = arg + " needs a value";
      return AppParse::Error;
    }
    const char* value = argv[++i];
    uint64_t number = 0;
    if (arg == "--data") {
      out.dataFolder = value;
    } else if (arg == "--store") {
      out.storeFolder = value;
    } else if (arg == "--screenshot") {
      out.screenshotPath = value;
    } else if (arg == "--input") {
      out.inputScript = value;
    } else if (arg == "--log-file") {
      out.logFile = value;
    } else if (arg == "--movie") {
      out.moviePath = value;
    } else if (arg == "--scene") {
      out.scenePath = value;
    } else if (arg == "--save-dialog") {
      if (std::strcmp(value, "save") != 0 && std::strcmp(value, "load") != 0) {
        error = "--save-dialog takes save or load, not \"" + std::string(value) + "\"";
        return AppParse::Error;
      }
      out.saveDialogMode = value;
    } else if (arg == "--preview") {
      const char* colon = std::strchr(value, ':');
      const std::string kind = colon != nullptr ? std::string(value, static_cast<size_t>(colon - value)) : "";
      if ((kind != "chara" && kind != "item" && kind != "monster") || !parseNumber(colon + 1, 65535, number) ||
          number == 0) {
        error = "--preview takes chara:ID, item:ID or monster:ID with an id from 1 to 65535, not \"" +
                std::string(value) + "\"";
        return AppParse::Error;
      }
      out.previewTarget = value;
    } else if (arg == "--portrait") {
      if (!parseNumber(value, 9999, number) || number == 0) {
        error = "--portrait needs a portrait number from 1 to 9999, not \"" + std::string(value) + "\"";
        return AppParse::Error;
      }
      out.portraitId = static_cast<uint32_t>(number);
    } else if (arg == "--frames") {
      if (!parseNumber(value, UINT64_MAX, number) || number == 0) {
        error = "--frames needs a whole number above 0, not \"" + std::string(value) + "\"";
        return AppParse::Error;
      }
      out.frames = number;
    } else {
      if (!parseNumber(value, UINT32_MAX, number)) {
        error = "--seed needs a whole number from 0 to 4294967295, not \"" + std::string(value) + "\"";
        return AppParse::Error;
      }
      out.hasSeed = true;
      out.seed = static_cast<uint32_t>(number);
    }
  }
  return AppParse::Run;
}

const char* appUsage() { return usageText; }

std::vector<std::string> appArchiveProblems() {
  std::vector<std::string> problems;
  for (const char* name : {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"}) {
    const std::string console = std::string("app0:/data/") + name + ".CPK";
    std::string relative, host;
    kernelTranslatePath(console.c_str(), &relative);
    relative = relative.substr(0, relative.size() - 4) + ".cpk";  // as the README names them
    platform::os::File file;
    if (kernelHostPath(console.c_str(), host) && kernelOpenDataFile(host, platform::os::FileOpenFlags{}, file))
      continue;
    problems.push_back(relative + (platform::os::pathExists(host) ? " cannot be used (see the log)" : " is missing"));
  }
  return problems;
}

KernelHooks& appKernelHooks() {
  static KernelHooks hooks;
  return hooks;
}

AppMessage appSecondInstanceMessage(int32_t region) {
  if (region == kRegionJapan) return {"既に起動しています。", "複数のロードエラー"};
  if (region == kRegionChinese) return {"遊戲已在起動中。", "复数的路错误"};
  return {"The game has already been loaded.", "Multiple load error."};
}

AppMessage appCrashMessage(int32_t language) {
  if (language == 0) return {"アプリケーションがクラッシュしました。", "アプリケーションクラッシュ"};
  if (language == 2) return {"應用程式崩潰。", "故障"};
  return {"Application has crashed", "Sorry!"};
}

void appFillLanguageSettings(int32_t region) {
  if (readSettingNumber(L"LanguageText", L"-1") == -1) {
    writeSettingNumber(L"LanguageText", region == kRegionJapan ? 0 : region == kRegionChinese ? 2 : 1);
  }
  if (readSettingNumber(L"LastVoice", L"-1") == -1) {
    writeSettingNumber(L"LastVoice", region == kRegionJapan ? 0 : 1);
  }
  kernelSetLanguage(readSettingNumber(L"LanguageText", L"1"));
}

int32_t appFormatWindowTitle(int32_t region, wchar_t* out, size_t size) {
  const wchar_t* title = region == kRegionJapan     ? kTitleJapanese
                         : region == kRegionChinese ? kTitleChinese
                                                    : kTitleEnglish;
  return wstrFormat(out, size, L"%ls [REV: %d] %ls", title, kAppRevision, L"");
}

void appRenderSize(float scale, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = static_cast<int32_t>(static_cast<float>(kLibWinLogicalWidth) * scale);
  if (height != nullptr) *height = static_cast<int32_t>(static_cast<float>(kLibWinLogicalHeight) * scale);
}

void appFillEngineConfig(EngineConfig* config, int32_t renderWidth, int32_t renderHeight, int32_t displayWidth,
                         int32_t displayHeight) {
  EngineConfig& c = *EngineConfigSetDefault(config);
  c.renderWidth = renderWidth;
  c.renderHeight = renderHeight;
  c.displayWidth = displayWidth;
  c.displayHeight = displayHeight;
  c.surfaceSize = 768;
  c.interfaceHeapSize = 0x600000;
  c.interfaceHeapGranule = 256;
  c.resourceHeapSize = 0x7800000;
  c.resourceHeapGranule = 2048;
  c.reserved[0] = 4096;
  c.trophyServiceRecord = &kTrophyService;
  c.trophySetId = kTrophyService.setId;
  c.trophyPassphrase = nullptr;
  c.trophySignature = nullptr;
  const int32_t language = kernelGetLanguage();
  c.systemTextLanguage = language == 0 || language == 2 ? 0 : 1;
  constexpr uint32_t kAllCores = 0x70000;
  c.fileDoneThread = {172, kAllCores};
  c.fileServerThread = {159, kAllCores};
  c.dataPathThread1 = {161, kAllCores};
  c.dataPathThread2 = {168, kAllCores};
  c.dataPathThread3 = {184, kAllCores};
  c.compressThread = {165, kAllCores};
  c.batcherThread = {164, kAllCores};
  c.scriptLoaderThread = {180, kAllCores};
  c.trophyThread = {170, kAllCores};
  c.ultThread = {158, kAllCores};
  c.titleId = kTitleId;
  c.padMode = 2;
  c.padDeadZone = 48;
  std::memcpy(c.addonLabel, "KORVALDUSTADLC00", kEngineAddonLabelLength + 1);
  c.firstAddonVolume = 5;
  c.lastAddonVolume = 12;
}

std::string appInstanceLockPath() {
  // The guard protects the store's files from two writers, so it lives beside them; storeOpen makes
  // the folder (owner only) when it is missing.
  if (!platform::store::storeOpen()) return {};
  const std::string folder = platform::store::storeFolder();
  return folder.empty() ? std::string() : folder + "/" + kLockName;
}

int GameRun(int32_t renderWidth, int32_t renderHeight, int32_t displayWidth, int32_t displayHeight) {
  sysGameStartHook();
  EngineConfig config;
  appFillEngineConfig(&config, renderWidth, renderHeight, displayWidth, displayHeight);
  if (!SystemInitialize(config.titleId, &config)) return 0;
  if (g_options.hasSeed) {
    randFixSeed(g_options.seed);
    crtSrand(g_options.seed);
  }
  sysRunStep(SysStep::GraphicsSmallLimit, config);
  sysRunStep(SysStep::GameStart, config);
  triggerTestCrash();
  endStartupWrites();
  SystemMainLoop();
  sysSetFrameDrawCheck(nullptr);
  writeScreenshot();
  sysRunStep(SysStep::GameTerminate, config);
  SystemFinalize();
  return 0;
}

void appInstallStopSignals() { platform::os::installStopSignals(kStopGraceMillis); }

int AppStart(const AppOptions& options) {
  // Before any library puts its own handlers in place (SDL only does where none is).
  appInstallStopSignals();
  // Before any library allocates much: the window, the GL driver and the loading threads.
  platform::os::HeapSettings heap = kAppHeapSettings;
  const char* trim = std::getenv("QV_HEAP_TRIM");
  if (trim != nullptr && std::strcmp(trim, "library") == 0) {
    heap.trimAbove = heap.topPad = 0;
    QV_LOG_INFO("start-up: QV_HEAP_TRIM=library; the C library trims the top of the heap by its own rule");
  }
  if (!platform::os::setHeapSettings(heap))
    QV_LOG_WARN("start-up: the heap settings cannot all be made; freed memory may stay or go back at every frame");
  g_options = options;
  g_screenshotTaken = false;
  // Before anything reads the game clock: start-up sees it standing still, as it does within a frame.
  const char* frameClock = std::getenv("QV_FRAME_CLOCK");
  const bool frameDriven = options.frameClock || (frameClock != nullptr && std::strcmp(frameClock, "1") == 0);
  platform::os::setFrameDrivenClock(frameDriven);
  // QV_FRAME_COST=N logs the main thread's cost a frame every N frames.
  if (const char* cost = std::getenv("QV_FRAME_COST"); cost != nullptr) sysSetFrameCostPeriod(std::atoi(cost));
  if (!options.logFile.empty() && !qv::logOpenFile(options.logFile.c_str(), qv::LogLevel::Info)) {
    std::fprintf(stderr, "quorvale: the log file \"%s\" cannot be written\n", options.logFile.c_str());
    return kAppExitUsage;
  }
  if (!options.storeFolder.empty()) {
    platform::store::storeSetFolder(options.storeFolder);
    // A folder the player named and cannot have is a mistake on the command line, not a reason to
    // play without saves.
    if (!platform::store::storeOpen()) {
      std::fprintf(stderr, "quorvale: the store folder \"%s\" cannot be used: %s\n", options.storeFolder.c_str(),
                   platform::store::storeProblem().c_str());
      return kAppExitUsage;
    }
  }
  kernelSetDataFolder(options.dataFolder);

  // Without a usable store nothing is saved, so two copies cannot harm each other: run unguarded.
  std::unique_ptr<platform::os::InstanceLock> guard;
  bool alreadyRunning = false;
  const std::string lockPath = appInstanceLockPath();
  if (lockPath.empty()) {
    QV_LOG_INFO("start-up: no store folder; running without the single-instance guard");
  } else {
    guard = std::make_unique<platform::os::InstanceLock>(lockPath);
    alreadyRunning = !guard->tryAcquire();
    if (!alreadyRunning) {
      // Only the copy that holds the lock may clear what an earlier, killed copy left behind.
      platform::store::storeRemoveStaleTemporaries();
      if (options.logFile.empty()) {
        const std::string log = platform::store::storeFolder() + "/quorvale.log";
        if (!qv::logOpenFile(log.c_str(), qv::LogLevel::Info))
          QV_LOG_WARN("start-up: the log file \"%s\" cannot be written", log.c_str());
      }
    }
  }

  KernelHooks hooks = appKernelHooks();
  memoryRegisterKernelHooks(hooks);
  kernelSetHooks(hooks);
  kernelInit();
  kernelSetIniGetLong(kernelIniGetLong);
  if (!steamStart()) return 0;
  kernelSetRegionSource(steamGetRegion);
  const int32_t region = steamGetRegion();

  if (alreadyRunning) {
    const AppMessage message = appSecondInstanceMessage(region);
    platform::os::showMessageBox(platform::os::MessageBoxKind::Information, message.caption, message.text);
    kernelTerm();
    steamShutdown();
    return 0;
  }

  libWinIsIniPresent();
  beginStartupWrites();
  appFillLanguageSettings(region);
  kernelLogInit();
  printStartBanner();
  if (platform::os::frameDrivenClock())
    QV_LOG_INFO("start-up: the game clock is frame-driven (one frame's time a frame, frames not paced)");
  if (!checkDataFolder(options.dataFolder)) {
    endEarly(guard);
    qv::logCloseFile();
    return kAppExitDataFolder;
  }
  if (platform::os::stopRequested()) {
    endEarly(guard);
    const int stopped = stoppedStatus(0);  // logged before the log file closes
    qv::logCloseFile();
    return stopped;
  }

  wchar_t title[256];
  appFormatWindowTitle(region, title, 256);
  libWinSetAppParams(nullptr, L"", kShowDefault, kIconId, title);
  libWinSetFrameLimit(options.frames);
  if (!options.screenshotPath.empty() || ctrlScriptHasShots()) sysSetStep(SysStep::FrameCapture, captureFrames);
  if (drawsOnlyShots(options)) {
    sysSetFrameDrawCheck(shotNear);
    QV_LOG_INFO("start-up: only the %d frames before each shot line are drawn (QV_DRAW_SHOTS_ONLY)",
                kShotLeadFrames);
  }

  int status = kAppExitOk;
  if (!libWinGraphicsInit(1280.0f, 720.0f, 1280.0f, 720.0f)) {
    // libWinGraphicsInit has told the player why; without a window and GL there is nothing to run.
    QV_LOG_ERROR("start-up: no window with an OpenGL context; quitting");
    status = kAppExitNoWindow;
  } else {
    int32_t renderWidth = 0, renderHeight = 0;
    appRenderSize(libWinGetRenderScale(), &renderWidth, &renderHeight);
    if (libWinGetRenderScale() != 2.0f)
      QV_LOG_INFO("start-up: the scene is drawn at %d x %d (QV_RENDER_SCALE)", renderWidth, renderHeight);
    status = GameRun(renderWidth, renderHeight, 1280, 720);
  }
  endStartupWrites();

  libWinGraphicsExit();
  steamShutdown();
  if (guard) guard->release();
  // The heaps stay up to the end of the run, but they live in kernel memory blocks: let them go
  // before the kernel frees those blocks under them.
  mlMemory::Release();
  kernelTerm();
  libWinExitHook();
  if (status == kAppExitOk) status = libWinGetQuitStatus();
  libWinClearQuitRequest();
  status = stoppedStatus(status);
  qv::logCloseFile();
  return status;
}
