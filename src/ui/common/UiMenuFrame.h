#pragma once
// The banner along the top of the camp menu, shop, library, gallery and options screens: a strip that
// slides down from above, a title picture on it that slides when the screen changes, and up to four
// plates below it (player name, the two play-time clocks, money, gallery rate) chosen by a mode.
// Five frameless windows share one block: the frame window (strip and title) and the four plates. The
// owner keeps the frame window and passes it to the other calls; it takes no input.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr uint32_t kMenuFramePlateName = 0x1;
constexpr uint32_t kMenuFramePlatePlayTime = 0x2;
constexpr uint32_t kMenuFramePlateMoney = 0x4;
constexpr uint32_t kMenuFramePlateRate = 0x8;
constexpr int32_t kMenuFramePlateCount = 4;

constexpr int32_t kMenuFrameBuilding = 0;
constexpr int32_t kMenuFrameOpen = 1;
constexpr int32_t kMenuFrameClosing = 2;

struct MenuFrameResource {
  uint32_t plateFlags;  // the plates the current mode asks for
  int32_t mode;
  WndObject* frame;
  WndObject* plates[kMenuFramePlateCount];  // name, play time, money, rate
  int32_t titleId[2];                       // -1 = none
  float titleProgress[2];
  int32_t currentTitle;  // 0 or 1
  int32_t state;
  float openProgress;  // below 0 once the close has run
  float plateProgress[kMenuFramePlateCount];
};

// Title ids are UI sprites 446 + id. Null when the block or any of the five windows cannot be had.
WndObject* uiMenuFrameCreate(int32_t titleId, int32_t mode);
// Starts the slide out; the windows close themselves when it ends. Always null.
WndObject* uiMenuFrameClose(WndObject* frame);
void uiMenuFrameSetTitle(WndObject* frame, int32_t titleId, bool instant);
void uiMenuFrameSetMode(WndObject* frame, int32_t mode, bool instant);
int32_t uiMenuFrameGetTitle(const WndObject* frame);  // 0 without window or block
int32_t uiMenuFrameGetMode(const WndObject* frame);   // 1 without window or block
// The block, for screens that draw beside the banner and for tests; null without one.
const MenuFrameResource* uiMenuFrameGetResource(const WndObject* frame);
// The plate flags of a mode.
uint32_t uiMenuFrameModePlates(int32_t mode);

// What the game state does not offer yet. Null entries answer 0 (logged once).
struct UiMenuFrameHooks {
  int32_t (*galleryPercent)() = nullptr;  // last completion rate the gallery screen stored, 0..100
};
void uiMenuFrameSetHooks(const UiMenuFrameHooks& hooks);
// The percentage the completion plate shows.
int32_t uiMenuFrameGalleryPercent();

int32_t uiMenuFrameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiMenuFramePlateProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
