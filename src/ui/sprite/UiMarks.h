#pragma once
// Mark sprites: the small markers beside lists and pages (the gallery's and help browser's blinking
// pair, the dungeon pages' mark), drawn as one UI sprite with an alpha and optional mirroring; and the
// pixel rectangles of the marks the concise character panel cuts from its own sheet.

#include <cstdint>

// Kinds 1 and 2 are sprites 271 and 272 (17 x 22), kinds 3..6 sprite 284 (24 x 24); other kinds draw
// nothing. False when nothing was drawn (no such kind, or the sprite has no texture).
bool uiDrawMarkEx(int32_t kind, float x, float y, float alpha, bool mirrorX, bool mirrorY);
bool uiDrawMark(int32_t kind, float x, float y, float alpha);
bool uiDrawMark1(float x, float y, float alpha);
bool uiDrawMark2(float x, float y, float alpha);
// Mark 1 at x - d and the right-hand mark at x + d.
bool uiDrawMarkPair(float x, float y, float alpha, float d);
// The mark mirrored in x at x - d and plain at x + d.
bool uiDrawMarkPairX(int32_t kind, float x, float y, float alpha, float d);
// The mark plain at y - d and mirrored in y at y + d.
bool uiDrawMarkPairY(int32_t kind, float x, float y, float alpha, float d);
// Kinds 1..6; other kinds leave the outputs untouched and return false.
bool uiMarkRect(int32_t kind, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
