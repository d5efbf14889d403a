#pragma once
// "UiBgWindow": the full-screen backdrop of the facility screens (shop, mission board, archive, class
// change, library). It loads one background picture by number, fades it in once the picture has
// arrived and fades it out with its closing transition. Owners create it first, so it lies under
// their other windows, and wait for uiBgWindowIsReady before opening the rest of the screen.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct TextureRecord;

constexpr int32_t kUiBgCount = 11;  // numbers 0..10; 0, 3 and 4 have no picture

struct UiBgWindowData {
  TextureRecord* texture;
  float alpha;
  int32_t fadedIn;
  float fadeRate;
  uint8_t requested;
  int32_t background;
  uint8_t failureLogged;
};

// The picture's path in archive 1, or null for a number without one (or outside 0..10).
const char* uiBgWindowGetPath(int32_t background);
// A number outside 0..10 is taken as 0 (nothing loaded). Null when the block or window cannot be had.
WndObject* uiBgWindowCreate(int32_t background, float x, float y);
// Always 0; the picture fades out as the window closes.
int32_t uiBgWindowClose(WndObject* win);
// True when there is nothing to wait for (null window, no block, nothing requested), when the picture
// can be drawn, or when its load failed (logged once; the backdrop then stays empty).
bool uiBgWindowIsReady(const WndObject* win);
void uiBgWindowSetAlpha(WndObject* win, float alpha);
// True once the picture has faded in fully (it then covers whatever lies under it).
bool uiBgWindowIsShown(const WndObject* win);
TextureRecord* uiBgWindowGetTexture(const WndObject* win);
void uiBgWindowPrefetch(int32_t background);

int32_t uiBgWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiBgWindowTrans(WndObject* win, int32_t phase);
