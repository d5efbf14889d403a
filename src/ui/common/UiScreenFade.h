#pragma once
// "ScreenFadeWindow": a full-screen veil of one flat colour under a dialog, dimming what was drawn before
// it. It fades in and out with the standard open and close timing and takes no input.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct UiScreenFadeData {
  int32_t reserved;
  float alpha;
  float red, green, blue;
};

// Every value is clamped to 0..1. Null when the block or the window cannot be had.
WndObject* uiScreenFadeWindowCreate(float alpha, float red, float green, float blue);
// Always null; the veil fades out with the closing transition.
WndObject* uiScreenFadeWindowClose(WndObject* win);

// On the window's block (uiCommonData); null blocks are ignored and read as 0.
void uiScreenFadeSetAlpha(UiScreenFadeData* d, float alpha);
void uiScreenFadeSetColour(UiScreenFadeData* d, float red, float green, float blue);
float uiScreenFadeGetAlpha(const UiScreenFadeData* d);
float uiScreenFadeGetRed(const UiScreenFadeData* d);
float uiScreenFadeGetGreen(const UiScreenFadeData* d);
float uiScreenFadeGetBlue(const UiScreenFadeData* d);

int32_t uiScreenFadeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiScreenFadeTrans(WndObject* win, int32_t phase);
