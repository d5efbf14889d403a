#pragma once
// The application's outer frame: the single-instance guard, the platform services brought up in a
// fixed order (kernel, store, settings, log, window), the engine run (configuration record, system
// start-up, boot task, frame loop, termination), and the platform taken down again. Also the crash
// path that ends the process from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/System.h"
#include "runtime/system/EngineConfig.h"

struct KernelHooks;

constexpr int32_t kAppRevision = 187;

// The C library's heap, set at start-up before the window and the GL context exist:
// - blocks from 256 KiB on are mapped from the system on their own, so freed texture uploads, file
//   images and decode buffers give their pages back instead of keeping the heap at its high mark
//   (each such block is fresh memory, its pages faulted in as first written);
// - the free top of a heap goes back only past 64 MiB. The GL driver frees a block at the top of the
//   heap every frame and takes it again for the next draw; at the library's own 128 KiB (which fixing
//   the first setting leaves in force) each frame gave those pages back and faulted them in again,
//   most of the main thread's time on a loaded machine. Only blocks under 256 KiB live in a heap, so
//   what this keeps resident is within their high mark;
// - a growth of a heap takes 1 MiB more than asked, fewer growths while loading; a larger pad raised
//   the peak memory at the title.
// QV_HEAP_TRIM=library leaves the last two to the library, for comparison (bench/title_heap.sh).
constexpr platform::os::HeapSettings kAppHeapSettings = {256 * 1024, 64 << 20, 1 << 20};

// Exit statuses of the program.
constexpr int kAppExitOk = 0;          // a normal run (also a second copy that found the first)
constexpr int kAppExitNoWindow = 1;    // no window with an OpenGL context
constexpr int kAppExitUsage = 2;       // a bad command line, input script or --store folder
constexpr int kAppExitDataFolder = 3;  // the --data folder is missing or lacks an archive
constexpr int kAppExitPreview = 4;     // what --scene or --preview names cannot be shown
// A stop signal ends a run with 128 + its number (130 for SIGINT, 143 for SIGTERM); a crash with 255.

// The program's command line: quorvale [--data DIR] [--store DIR] [--log-file FILE] [--frames N]
// [--screenshot FILE] [--seed N] [--input FILE] [--frame-clock] [--movie PATH] [--scene PATH]
// [--save-dialog save|load] [--help] [--version]
struct AppOptions {
  std::string dataFolder;     // what "app0:" stands for; empty: the current folder
  std::string storeFolder;    // the store (settings, saves); empty: the default
  std::string logFile;        // where the log goes; empty: "quorvale.log" in the store folder
  uint64_t frames = 0;        // quit after this many frames; 0: no limit
  std::string screenshotPath; // PNG of the last frame, written before quitting
  bool hasSeed = false;       // a fixed random seed
  uint32_t seed = 0;
  std::string inputScript;    // scripted pad input
  bool frameClock = false;    // the game clock moves one frame's time a frame; frames are not paced
  std::string moviePath;      // a movie of the MOVIE archive to play full screen at the start
  std::string scenePath;      // a script of the GAME archive to start at its label "main"
  std::string saveDialogMode; // "save" or "load": open the slot list at game start; empty: not
  std::string previewTarget;  // "chara:ID", "item:ID" or "monster:ID": its 3D preview at game start
  uint32_t portraitId = 0;    // a portrait of "/EVENT/MP/%04u/" shown at game start; 0: none
};

enum class AppParse { Run, Help, Version, Error };
// Reads the arguments after the program name. Error leaves a reason in `error`.
AppParse appParseCommandLine(int argc, const char* const* argv, AppOptions& out, std::string& error);
const char* appUsage();

// Kernel hooks of the services above the kernel; AppStart adds the user heap's before kernelInit.
KernelHooks& appKernelHooks();

// Start-up, run and shutdown; returns the exit status (above). Problems with the folders named on the
// command line are said in one line each on stderr.
int AppStart(const AppOptions& options);
// Catches the stop signals (SIGTERM, SIGINT, SIGHUP) so that one asks the program to end the ordinary
// way. The program calls it first thing, before anything slow: until then a stop signal kills it by
// the default action. AppStart calls it too; a second call does nothing more.
void appInstallStopSignals();
// What is wrong with the archives the game binds (language variants applied), one text each:
// "data/SYSTEM.cpk is missing", or "... cannot be used (see the log)" for one that is not a regular
// file inside the data folder. Empty when all are there.
std::vector<std::string> appArchiveProblems();
// Fills the configuration record, runs the engine and returns 0 (also when start-up fails).
int GameRun(int32_t renderWidth, int32_t renderHeight, int32_t displayWidth, int32_t displayHeight);

// Pieces of the start-up --------------------------------------------------------------------------------
struct AppMessage {
  const char* text;
  const char* caption;
};
// The second-copy message of a region (0 Japan, 2 Chinese-speaking, others English).
AppMessage appSecondInstanceMessage(int32_t region);
// The crash message of a text language (0 Japanese, 2 Chinese, others English).
AppMessage appCrashMessage(int32_t language);
// "LanguageText" and "LastVoice" of section SYSTEM, written where missing, then the text language set
// from "LanguageText".
void appFillLanguageSettings(int32_t region);
// "<title of the region> [REV: 187] "; the characters written.
int32_t appFormatWindowTitle(int32_t region, wchar_t* out, size_t size);
// The logical screen at the render scale, cut towards zero.
void appRenderSize(float scale, int32_t* width, int32_t* height);
// GameRun's record.
void appFillEngineConfig(EngineConfig* config, int32_t renderWidth, int32_t renderHeight,
                         int32_t displayWidth, int32_t displayHeight);
// The lock file of the single-instance guard, in the store folder (opened for it); empty when there
// is no usable store.
std::string appInstanceLockPath();

// Installs the crash handler unless a debugger is attached. `program` is this executable, started
// with `windowOption` to show the crash message in a window when a display is usable.
bool appInstallCrashPath(const char* program, const char* windowOption);
