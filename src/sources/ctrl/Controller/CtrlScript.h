#pragma once
// Scripted pad input for headless runs (`--input FILE`): a text that says which console buttons are
// held in which frames, played by a game-controller device of its own through the same bindings,
// pad records and pad layer as a real controller. While a script is loaded its device is always the
// selected one, and nothing about it is written to the settings file.
//
// Format, one entry per line ('#' starts a comment, blank lines are ignored):
//   FRAME[-LAST] NAME [NAME ...]
// FRAME and LAST are frame numbers (0 is the first frame the game runs, LAST inclusive); the names
// are held in every frame of the range. Names (any letter case): Up Down Left Right, Circle Cross
// Square Triangle (or FaceRight FaceBottom FaceLeft FaceTop), L R, Start Select, and the stick halves
// LStickUp LStickDown LStickLeft LStickRight RStickUp RStickDown RStickLeft RStickRight.
//   wait TEXT
// ends the entries above it once the program logs a line containing TEXT (at any level; watched for
// from the start of the part above); the frame numbers below it count from the first frame read
// after that line. Wait lines with no entry between them are watched together and met in any order,
// so a line that comes before the one the wait above it waits for is not missed.
// A run on a loaded machine thus presses where it means to, however long loading takes.
//   FRAME quit
// ends the run after that frame, as a frame limit would (the name may stand beside buttons).
//   FRAME Click X Y
// clicks the left mouse button in that frame at (X, Y) of the 960 x 544 screen (the pointer is there
// for that frame only).
//   FRAME shot FILE
// writes the picture of that frame to FILE (a PNG); FILE is the rest of the line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sources/ctrl/Controller/Controller.h"

// Entry bits beside the binding inputs.
constexpr uint32_t kCtrlScriptClick = 1u << 29;
constexpr uint32_t kCtrlScriptQuit = 1u << 30;
constexpr uint32_t kCtrlScriptShot = 1u << 31;

struct CtrlScriptEntry {
  int32_t first = 0;
  int32_t last = 0;
  uint32_t inputs = 0;  // bit n: binding input n (0 .. 19) is held; or the bits above
  int32_t part = 0;     // the number of wait lines above it
  int32_t shot = -1;    // with kCtrlScriptShot: the index of its file in shots
  float clickX = 0.0f;  // with kCtrlScriptClick: the point, in the 960 x 544 screen
  float clickY = 0.0f;
};

struct CtrlScript {
  std::vector<CtrlScriptEntry> entries;
  std::vector<std::string> waits;  // waits[n] starts part n + 1
  std::vector<std::string> shots;  // the files of the shot lines
  // The inputs held in a frame of a part, counted from the part's start.
  uint32_t heldAt(int32_t frame, int32_t part = 0) const;
  int32_t lastFrame() const;
};

// The binding input a script name stands for, or -1.
int32_t ctrlScriptInputOfName(const char* name, size_t length);

// Parses a whole script; every bad line is logged with its line number, and any makes it fail.
bool ctrlParseScript(const char* text, size_t size, const char* sourceName, CtrlScript& out);

// Reads and parses a script file and plays it from the next frame. Rebuilds the device list when
// it is already built. False (logged) when the file cannot be read or has bad lines.
bool ctrlLoadScript(const char* path);
// Stops playing a script (rebuilding the device list when it is built).
void ctrlUnloadScript();
bool ctrlScriptLoaded();
// The frame the script device reads next.
int32_t ctrlScriptFrame();
// The part being played (0 until the first wait is met).
int32_t ctrlScriptPart();
// A quit line was played (it stays so).
bool ctrlScriptQuitDue();
// The file a shot line asks the picture of the frame just read to go to; null when none does.
const char* ctrlScriptShotDue();
bool ctrlScriptHasShots();
// The fewest frames from the frame about to be read to a shot line of the part being played (0: this
// frame is one); INT32_MAX when the part has none ahead. A shot behind a wait not yet met is not
// counted: when the wait is met is not known.
int32_t ctrlScriptFramesBeforeShot();
// The next part that has lines of its own holds a shot fewer than `frames` frames after its start: its
// wait may be met in any frame, so that shot may be that close at any time.
bool ctrlScriptShotSoonAfterWait(int32_t frames);
// The point a Click line clicks in the frame just read; false when none does.
bool ctrlScriptClickDue(float* x, float* y);

// The device list's side of it.
void ctrlScriptAddDevice(ARRAY<prController>& list);
prController* ctrlScriptDevice();
bool ctrlIsScriptDevice(const prController* device);
