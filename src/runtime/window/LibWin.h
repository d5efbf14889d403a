#pragma once
// The one game window and how it is shown: the application state, the display settings (windowed,
// full screen, or a borderless window covering the desktop), the window size table, the GL context,
// the message pump with the window's event handling, and the per-frame clear and present.
// Everything here runs on the main thread; other threads only read AppState.

#include <atomic>
#include <cstdint>

#include "platform/display/Display.h"

// Display modes as the settings file and the options menu number them.
constexpr int32_t kLibWinWindowed = 0;
constexpr int32_t kLibWinFullScreen = 1;   // the display's mode is changed
constexpr int32_t kLibWinBorderless = 2;   // a borderless window covering the desktop

// The logical screen every picture is drawn for, and the shape it is shown in.
constexpr int32_t kLibWinLogicalWidth = 960;
constexpr int32_t kLibWinLogicalHeight = 544;

struct AppState {
  platform::display::Window* window = nullptr;
  void* instance = nullptr;
  int32_t showCommand = 0;
  wchar_t title[256] = {};
  std::atomic<int32_t> quitRequested{0};  // never cleared once set
  std::atomic<int32_t> quitStatus{0};     // the exit status a failed run asked for
  // Window size with its frame (full-screen modes: the screen), and the drawable size.
  std::atomic<float> outerWidth{0.0f};
  std::atomic<float> outerHeight{0.0f};
  std::atomic<float> clientWidth{0.0f};
  std::atomic<float> clientHeight{0.0f};
  std::atomic<int32_t> active{0};        // 1 while the window has the keyboard focus
  std::atomic<int32_t> softwareFlag{0};  // the GPU programs fall short of what the renderer prefers
  int32_t iconId = 0;
  std::atomic<int32_t> paused{0};     // minimised or without focus
  std::atomic<int32_t> skipCount{0};  // frames still to skip after a pause
};

// Calls into later subsystems, each registered by its owner at start-up; any may stay null.
struct LibWinHooks {
  bool (*cgInit)() = nullptr;             // GPU program runtime (libWinCgInit), once the context exists
  void (*cgRelease)() = nullptr;          // libWinCgRelease, at graphics exit
  void (*resetProgramState)() = nullptr;  // vertex and fragment program state, before each present
  void (*redrawBackTexture)() = nullptr;  // repaint of the last presented frame
  void (*pauseMedia)() = nullptr;         // movie graph and sound core
  void (*resumeMedia)() = nullptr;
  void (*stopEventAutoModes)() = nullptr;  // the running event scene's auto and skip modes
  void (*devicesChanged)() = nullptr;      // re-initialise the input devices
  void (*movieGraphEvent)() = nullptr;     // runs on the main thread after libWinNotifyMovieGraphEvent
  // Asks whether to quit; null asks the player with an OK/Cancel box (Cancel when nobody can answer).
  bool (*confirmQuit)(const char* caption, const char* text) = nullptr;
};
// The registered hooks; an owner sets its own fields (libWinHooks().cgInit = libWinCgInit).
LibWinHooks& libWinHooks();
// Replaces them all (tests).
void libWinSetHooks(const LibWinHooks& hooks);

// Start and end ---------------------------------------------------------------------------------------
// Clears AppState and keeps the instance, show command, icon id and a copy of the title (cut to 255
// characters). The command line is not kept.
bool libWinSetAppParams(void* instance, const wchar_t* commandLine, int32_t showCommand, int32_t iconId,
                        const wchar_t* title);
// How video is started when libWinGraphicsInit finds it down (tests pick the null backend or a driver).
void libWinSetVideoOptions(const platform::display::VideoOptions& options);
// Window and GL start-up with the client size picked from the settings and the size table; the
// defaults stand when the table offers nothing. False, with the reason logged and shown, when the
// window or its GL context cannot be made: the program cannot run without them.
bool libWinGraphicsInit(float defaultWidth, float defaultHeight, float displayWidth, float displayHeight);
// Releases the GPU programs, gives the display its mode back and closes the window (and video, when
// libWinGraphicsInit started it). Safe to call when nothing is up.
bool libWinGraphicsExit();
platform::display::Window* libWinGetWindow();

// Settings file, section GRAPHICS: FullScreen 0/1/2 (other values count as 2), Width, Height.
void libWinLoadGraphicsConfig();
bool libWinSaveGraphicsConfig();

// Window sizes and display modes ------------------------------------------------------------------------
// Entries of the size table offered on this display (those that fit its largest mode).
int32_t libWinGetWindowSizeCount();
// Index of the offered entry nearest to the size (width first, then height, the earlier on a tie);
// -1 when none is offered.
int32_t libWinNearestWindowSize(float width, float height);
// An offered entry's size; false (outputs untouched) for an index outside the offered ones. With
// fitToScreen in windowed mode, an entry as wide or as tall as the desktop shrinks in 1% steps until
// the window with its frame fits the desktop.
bool libWinGetWindowSize(int32_t index, float* widthOut, float* heightOut, bool fitToScreen);
// Windowed: resizes the client area and moves the window to the middle of the screen or to (0, 0).
// Full-screen modes: only remembers the size for the return to windowed mode.
bool libWinSetWindowSize(float width, float height, bool center);
// Switches among the three modes. A mode the display refuses leaves the window and the recorded mode
// as they were, after telling the player; false then, and for a mode outside 0..2.
bool libWinChangeDisplayMode(int32_t mode);
int32_t libWinGetFullScreenMode();
// The configured client size (settings Width and Height).
float libWinGetConfigWidth();
float libWinGetConfigHeight();

// Frame calls ---------------------------------------------------------------------------------------------
// Handles every pending window event; never waits.
void libWinPumpMessages();
// Clears colour and depth to black with alpha 0.
void libWinClear();
// The same clear, made as the frame's picture is presented (or at the swap when none is): the frame's
// one pass into the window then starts with it.
void libWinClearAtPresent();
// Counts a frame, clears the device-change note, and requests quit once a frame limit is reached.
void libWinCountFrame();
uint64_t libWinGetFrameCount();
// Quit after this many counted frames (the program's --frames option); 0 means no limit.
void libWinSetFrameLimit(uint64_t frames);
// The frame count at which the limit quits (0: none).
uint64_t libWinGetFrameLimit();
// Counts the limit's frames again from now: a preview's frames start with what it previews, however
// long the boot took on a loaded machine.
void libWinRestartFrameLimit();
// Resets the GPU program state and presents the back buffer (while presenting is switched on).
void libWinSwapBuffers();
void libWinSetSwapBuffersSw(bool enabled);
// Thread-safe: asks the main thread to hand a movie graph event on at its next pump.
void libWinNotifyMovieGraphEvent();
// True from a device change until the next libWinCountFrame.
bool libWinIsDeviceChanged();

// State queries ------------------------------------------------------------------------------------------
bool libWinIsQuitRequested();
void libWinRequestQuit();
// Quits a run that cannot do what it was started for; the program exits with `status`.
void libWinRequestQuitWithStatus(int32_t status);
int32_t libWinGetQuitStatus();
// Withdraws a quit request once the run it ended is over, so a later run in the process starts afresh.
void libWinClearQuitRequest();
bool libWinIsInactive();  // paused
bool libWinIsActive();
int32_t libWinGetSkipCount();
// One skip fewer (when any are left), then 1 ms asleep.
void libWinSkipWait();
void libWinIdleWait();
// Leaving a pause leaves ten frames to skip.
void libWinSetPause(bool paused);
float libWinGetClientWidth();
float libWinGetClientHeight();
float libWinGetOuterWidth();
float libWinGetOuterHeight();
float libWinGetRenderScale();
// 0 before start-up, then 1 NVIDIA, 2 ATI, 3 any other.
int32_t libWinGetVendor();
// True unless the vendor is ATI or not yet known.
bool libWinGetVendorFlag();
bool GetSoftwareFlag();
void SetSoftwareFlag(bool flag);
AppState* libWinGetAppState();

// Presentation ---------------------------------------------------------------------------------------------
struct LibWinRect {
  int32_t x = 0;  // from the client area's top left, y down
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
// Where the 16:9 picture lies in a client area of this size: as large as fits, centred, with bars on
// the sides of a wider window and above and below a taller one.
LibWinRect libWinGetPresentRect(int32_t windowWidth, int32_t windowHeight);
// A client-area point in logical 960 x 544 coordinates; false and (-1, -1) on a bar or outside.
bool libWinWindowToLogical(float x, float y, int32_t windowWidth, int32_t windowHeight, float* logicalX,
                           float* logicalY);

// Calls that have nothing to do on this platform.
void libWinExitHook();
void libWinMovieFrameHook();
void libWinTurnEndHook();
