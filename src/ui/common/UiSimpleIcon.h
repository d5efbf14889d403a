#pragma once
// "SimpleIconWindow": a frameless window that shows one markup icon, or nothing for icon 999.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kUiNoIcon = 999;

struct UiSimpleIconData {
  char text[32];
};

// x or y of exactly -9999 centres the window on the screen. Null when the block or window cannot be had.
WndObject* uiSimpleIconCreate(int32_t icon, float x, float y);
// Null windows (and windows without block) are ignored.
void uiSimpleIconSetIcon(WndObject* win, int32_t icon);
const char* uiSimpleIconGetText(const WndObject* win);  // null without block
// Always null.
WndObject* uiSimpleIconClose(WndObject* win);

int32_t uiSimpleIconProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
