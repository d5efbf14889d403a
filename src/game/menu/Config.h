#pragma once
// The settings screen "Config": volumes (heard while they change), voice and text languages, camera
// and message options, window size and display mode, the input device and its key bindings. The
// player edits a working copy of every setting; leaving with changes asks whether to store them, to
// throw them away (everything goes back as it was at opening, the sound and the display included) or
// to stay. Opened from the title, the camp menu, the event pause and the battle menu.

#include <cstddef>
#include <cstdint>

#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kConfigRows = 37;
constexpr int32_t kConfigRowNone = 37;
constexpr int32_t kConfigRowWindowSize = 13;
constexpr int32_t kConfigRowDisplayMode = 14;
constexpr int32_t kConfigRowDevice = 15;
constexpr int32_t kConfigRowFirstKey = 16;
constexpr int32_t kConfigRowLastKey = 35;
constexpr int32_t kConfigRowDefaults = 36;
constexpr int32_t kConfigWindowSizes = 12;
constexpr int32_t kConfigValueTextSize = 256;

struct ConfigRowValue {
  int32_t value;
  int32_t max;
};

struct ConfigData;
using ConfigStep = int32_t (*)(ConfigData* d);

struct ConfigData {
  ConfigStep step;
  WndObject* frame;
  MenuFrameSet caller;  // what the opener lent (members may be null)
  MenuFrameSet own;     // made here where the opener lent none
  WndObject* tabBar;
  WndObject* list;
  WndObject* dialog;
  WndObject* fade;
  WndObject* keyAssign;
  WndObject* notice;
  ConfigRowValue rows[kConfigRows];
  int32_t saved[kConfigRows];
  int32_t adjust[2];
  int32_t savedAdjust[2];
  int32_t savedPadMode;
  int32_t savedTextLanguage;  // row 5's value as the settings file held it at opening
  bool languageChanged;
  int32_t dialogKind;  // 0 none, 1 leave question, 2 defaults question
  int32_t tab;
  int32_t keyColumn;  // the binding column the key rows edit
  const char* helpText;
  int32_t guideRow;  // the row the key guide was built for, -1 none
  WndObject* measure;  // the value column: its font measures the texts it centres (null: estimated)
};

// The screen trio. Config takes the opener's frame set by value (members may be null); null when the
// frame cannot be made. ConfigIsOpen runs the frame's input for this frame: false for null, for a
// frame without its block and once the screen has finished. ConfigClose destroys it; always null.
WndObject* Config(MenuFrameSet frames);
bool ConfigIsOpen(WndObject* frame);
WndObject* ConfigClose(WndObject* frame);
ConfigData* configGetData(WndObject* frame);

// The text language of the settings file (SYSTEM/LanguageText: 0 Japanese, 1 English, 2 Chinese),
// read once and cached; the setter writes the file and the cache.
int32_t configTextLanguageGet();
void configTextLanguageSet(int32_t language);
void configTextLanguageForget();  // the next get reads the file again

// The working copy and what it is stored into.
void configReadValues(ConfigData* d);
void configApply(ConfigData* d);    // stores every row (one write of the settings file)
void configRestore(ConfigData* d);  // puts back everything saved at opening, and stores it
void configResetDefaults(ConfigData* d);
bool configIsChanged(const ConfigData* d);
// Sets a row's value within 0..max and hears the volumes at once; false when it did not change.
bool configSetRowValue(ConfigData* d, int32_t row, int32_t value);
// Snapshots rows, adjustments and bindings as the screen does when it opens.
void configSnapshot(ConfigData* d);

// Row tables.
int32_t configRowsOfTab(int32_t tab, int32_t n);  // 1-based n; kConfigRowNone when none
const char* configRowName(int32_t row);           // "" outside 0..36
const char* configRowHelp(int32_t row, int32_t value);
// The markup of a row's value column; always terminated, cut at a character boundary.
void configRowValueText(const ConfigData* d, int32_t row, char* out, size_t outSize);
// The 12 window sizes; "" outside.
const char* configWindowSizeText(int32_t index);
// Whether a size entry is usable on this display.
bool configWindowSizeUsable(int32_t index);

// The key-capture window of the key rows; null when it cannot be made.
WndObject* configKeyAssignOpen(ConfigData* d);

// Hands the settings screen and the help browser to the title, the event scenes and the camp menu's
// settings and help commands.
void configRegister();
