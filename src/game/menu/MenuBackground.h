#pragma once
// The main menu's animated backdrop ("VirtualWindow MenuDetail"): a blue veil over the screen, a
// scrolling tiled texture, a band of 256 columns along the bottom whose edges move as the sum of four
// sine waves, and up to 64 small sprites that ride the band's top edge, drift right and fade. All
// randomness comes from the 15-bit C-library generator, so a seeded run repeats exactly.

#include <cstdint>

#include "graphics/prim/Prim.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMenuDetailColumns = 256;
constexpr int32_t kMenuDetailWaves = 4;
constexpr int32_t kMenuDetailParticles = 64;

struct MenuDetailWave {
  float phase;      // radians
  float speed;      // radians per frame at 60 fps
  float frequency;  // radians per column
  float amplitude;  // pixels
};

struct MenuDetailParticle {
  uint8_t active;
  float x, y;
  float alpha;
  float scale;
  float drift;    // pixels per frame, not scaled by the frame step
  float yOffset;
  float life;     // frames
};

struct MenuDetailData {
  WndObject* window;
  int32_t fadeState;  // 1 in, 2 out
  float alpha;
  PrimVertex columns[kMenuDetailColumns * 2];  // per column its top vertex, then its bottom vertex
  MenuDetailWave waves[kMenuDetailWaves];
  MenuDetailParticle particles[kMenuDetailParticles];
  int32_t spawnTimer;
  uint8_t firstUpdate;
  float scrollA;
  float scrollB;
};

// Null when the block or the window cannot be had (the menu then runs without a backdrop).
WndObject* menuDetailCreate();
// Starts the fade-out; the window closes itself when it ends. Null-safe; always null.
WndObject* menuDetailFadeOut(WndObject* backdrop);
const MenuDetailData* menuDetailGetData(const WndObject* backdrop);

// One frame of the animation at a frame rate; true once the fade-out has ended (the window then
// closes). Separate from the window so the animation can be stepped on its own.
bool menuDetailStep(MenuDetailData* d, float fps);
// The column under a screen x (the band spans -64 .. 1024).
int32_t menuDetailColumnAt(float x);

int32_t menuDetailProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
