#pragma once
// The library: a full-screen host window that owns the shared menu furniture (frame with title,
// background, command wheel with its detail backdrop, explanation bar, key guide) and opens one of
// the library screens on a decided command, waiting until it has finished. The base opens it as a
// facility; the camp menu's library submenu reaches the same screens through its own wheel.

#include <cstdint>

#include "ui/core/WndTypes.h"

// What a library screen is opened with; `owner` is the library window (the menu frame for play data).
struct LibraryScreenArgs {
  WndObject* owner = nullptr;
  WndObject* frame = nullptr;
  WndObject* underExp = nullptr;
  WndObject* keyGuide = nullptr;
};
struct LibraryScreenOps {
  WndObject* (*open)(const LibraryScreenArgs& args) = nullptr;
  bool (*isOpen)(WndObject* screen) = nullptr;
  void (*close)(WndObject* screen) = nullptr;
};

constexpr int32_t kLibraryFirstCommand = 8;
constexpr int32_t kLibraryLastCommand = 13;

// Fills (or empties) the screen of a command 8..13; other ids are ignored. libraryMainRegister fills
// the plan screen, character, dungeon and monster information and play data.
void librarySetScreen(int32_t command, const LibraryScreenOps& ops);
const LibraryScreenOps* libraryGetScreen(int32_t command);  // null outside 8..13

WndObject* LibraryMainWindow();
// The full-screen window of a library screen, run by `proc` with `state` as its user data and plain
// text; null when it cannot be made (the caller keeps `state` then).
WndObject* libraryScreenWindow(const char* name, WndProc proc, void* state);
// Runs this frame's step; false once the library has finished (also for a null window or one whose
// block could not be had).
bool LibraryMainWindowIsOpen(WndObject* win);
WndObject* LibraryMainWindowClose(WndObject* win);  // always null

// For tests and the log: the step state, the wheel (null while a screen is open), the open screen and
// the last decided command.
int32_t libraryMainGetState(const WndObject* win);
WndObject* libraryMainGetWheel(const WndObject* win);
WndObject* libraryMainGetScreen(const WndObject* win);
int32_t libraryMainGetLastCommand(const WndObject* win);

// The base's library facility, the library screens and the camp menu's character and play-data
// commands.
void libraryMainRegister();
