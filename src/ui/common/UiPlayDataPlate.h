#pragma once
// Two small plates that slide in from the screen edges: the money held (from the left, at the bottom)
// and the play time since the game was started or loaded together with the total play time (from
// the right, at the top). Each is one frameless window over a translucent band; closing slides it
// back out, and the window goes once it has faded.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kPlayDataOpen = 1;
constexpr int32_t kPlayDataClosing = 2;

struct PlayDataPlate {
  int32_t state;
  float progress;  // 0..1, the band's and the text's opacity
  float x;
};

WndObject* uiPlayDataMoneyCreate();
WndObject* uiPlayDataTimeCreate();
// Start the slide out; 0.
int32_t uiPlayDataMoneyClose(WndObject* win);
int32_t uiPlayDataTimeClose(WndObject* win);
// The block; null without window or block.
const PlayDataPlate* uiPlayDataGetPlate(const WndObject* win);

// The lines as message 9 composes them; false for a null buffer.
bool uiPlayDataMoneyCompose(char* out, size_t size);
bool uiPlayDataTimeCompose(char* out, size_t size);
// Hours, minutes and seconds through the game's time text when it is a plain three-number pattern
// (conversions d, i or u with at most a flag and a width, "%%" for a percent sign), else as
// "h:mm:ss". The game text itself is never handed to a printf-style formatter.
void uiFormatClock(char* out, size_t size, const char* pattern, uint32_t h, uint32_t m, uint32_t s);

int32_t uiPlayDataMoneyProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiPlayDataTimeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
