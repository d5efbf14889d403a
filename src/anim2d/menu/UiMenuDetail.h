#pragma once
// The backdrop behind the command wheel: a frameless window that plays bank 0 of the shared menu
// animation over the screen, fading in when made and out when closed. It sits here rather than beside
// the wheel (ui/common) because it drives an SsaPlayer; the owner places the wheel after it in the
// window list so the wheel draws over it.

#include <cstdint>

#include "ui/core/WndTypes.h"

class SsaPlayer;

constexpr int32_t kMenuDetailOpen = 1;
constexpr int32_t kMenuDetailClosing = 2;

struct MenuDetailResource {
  WndObject* window;
  int32_t state;
  float progress;
};

// Null when the block or the window cannot be had.
WndObject* uiMenuDetailCreate();
// Fades out; the window closes itself when that ends. Always null.
WndObject* uiMenuDetailClose(WndObject* backdrop);
const MenuDetailResource* uiMenuDetailGetResource(const WndObject* backdrop);

// The player the backdrops play: the database's shared menu-circle animation unless one is set here
// (null goes back to it). Nothing is drawn while there is none.
void uiMenuDetailSetPlayer(SsaPlayer* player);
SsaPlayer* uiMenuDetailPlayer();

int32_t uiMenuDetailProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
