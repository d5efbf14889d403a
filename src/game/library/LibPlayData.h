#pragma once
// The play-data screen of the library: sixteen lines of live statistics (play time, missions, days,
// saves, money, battle records), each a label and its value at a fixed column. The list scrolls;
// nothing can be decided; cancel leaves.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kLibPlayDataRows = 16;
constexpr int32_t kLibPlayDataRowText = 256;
constexpr int32_t kLibPlayDataValueX = 248;

// `owner` is only stored. Null (nothing kept) when the block or the window cannot be made.
WndObject* MenuLibPlayDataMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide);
bool MenuLibPlayDataMainWindowIsOpen(WndObject* screen);  // runs this frame's input; false once finished
WndObject* MenuLibPlayDataMainWindowClose(WndObject* screen);  // always null
WndObject* MenuLibPlayDataListWindow(float x, float y, WndObject* owner, int32_t initialRow);
// Gives this frame's input to the inner list; true when its cursor moved.
bool libPlayDataListInput(WndObject* list);
// One row's text from the live values; a row outside 0..15 leaves the buffer untouched.
void libPlayDataFormatRow(int32_t row, char* buffer, size_t size);
// The play-time text: the system text used as a format when it holds exactly three unsigned or
// signed number conversions (and nothing else but "%%"), else "%u:%02u:%02u".
void libPlayDataFormatTime(const char* format, uint32_t h, uint32_t m, uint32_t s, char* buffer, size_t size);

// For tests: the screen's list window (null before its first frame), the inner list, a row's text and
// the text box that draws it.
WndObject* libPlayDataGetList(const WndObject* screen);
WndObject* libPlayDataGetInnerList(const WndObject* list);
const char* libPlayDataGetRowText(const WndObject* list, int32_t row);
WndObject* libPlayDataGetRowBox(const WndObject* list, int32_t row);  // null for a row out of view
