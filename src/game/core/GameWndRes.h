#pragma once
// The game's window art: the custom frame styles, the list cursor, the icon table on the icon sheet
// and the text tags that print the trademark signs, filled into the window system's registry once the
// shared window art has loaded; also the selection bar the list frames draw behind the chosen row and
// the do-nothing operations windows pass as callbacks.

#include <cstdint>

struct WndObject;

// Window texture slots of the shared art.
constexpr int32_t kGameWndIconSheet = 0;   // "/window/icon01.tid"
constexpr int32_t kGameWndFrameSheet = 1;  // "/window/frame01.tid"
constexpr int32_t kGameWndIconCount = 353;
constexpr int32_t kGameWndTrademarkIcon = 28;
constexpr int32_t kGameWndRegisteredIcon = 29;

// Requests the shared window art into the registry's texture slots (the icon and frame sheets and the
// eight extra icon pictures); false when the frame sheet cannot be requested.
bool gameWndResLoadTextures();
// True once the icon and frame sheets are ready to draw or have failed (nothing left to wait for).
bool gameWndResTexturesSettled();
// Fills tags, frames 0 to 6, the rule texture, the list cursor and the icons. True.
bool wndResRegister();

// Where icon n lies: the texture slot and its pixel rectangle; false for the numbers left empty.
struct GameWndIconPlace {
  int32_t slot = 0;
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};
bool gameWndIconPlace(int32_t n, GameWndIconPlace* out);
// Registers icon n at the given place, or the whole of slot n - 148 when that slot holds a picture
// (the extra icons 150 to 163).
bool gameWndRegisterIcon(int32_t n, const GameWndIconPlace& place);

// The selection bar behind the chosen row of a list: false when the rule texture is not loaded.
uint8_t gameWndSelectionBarDraw(WndObject* win, float x, float y, float z, float w, float h, float alpha);
// The right end of the bar for a row of `width` at x (pulled in when a scroll bar takes room).
float gameWndSelectionBarRight(const WndObject* win, float x, float width);

// A gauge of two colours: the track in `empty` over the full width, the filled fraction (0 to 1) in
// `full` over it, both with their alpha times `alpha`. False when nothing could be drawn.
struct GameWndColour {
  float r, g, b, a;
};
bool gameWndGaugeDraw(float x, float y, float z, float width, float height, float fraction, const GameWndColour& full,
                      const GameWndColour& empty, float alpha);

// Do-nothing operations shared as window callbacks.
void gameWndNop(WndObject* win);
void gameWndNop2(WndObject* win, int32_t value);
int32_t gameWndReturn0(WndObject* win);
int32_t gameWndReturn1(WndObject* win);
void gameWndCount(int32_t* counter);
void gameWndClearWord(int32_t* word);
WndObject* gameWndCloseForward(WndObject* win);
