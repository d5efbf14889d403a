#pragma once
// The caption ("telop"): up to ten animated rows with an optional voice, ended by the script or by the
// player. One at most: the task "AdvTelop" owns the window of the same name, whose user data is the
// caption record.

#include <cstdint>

#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTween.h"

struct PruvTask;
struct WndObject;
struct mmPlayHandle;

constexpr int32_t kAdvTelopRows = 10;

// Caption flags.
constexpr uint8_t kAdvTelopPaused = 0x1;
constexpr uint8_t kAdvTelopFading = 0x2;

struct AdvTelopRow {
  AdvSsaBlock block;
  uint8_t state;  // 0 empty, 1 started, 2 playing
};

struct AdvTelopData {
  int32_t captionId;
  AdvTelopRow rows[kAdvTelopRows];
  mmPlayHandle* voice;
  int32_t voiceSlot;  // -1 none
  AdvTween veil;
  uint32_t skipButtons;
  uint8_t flags;
};

// True at once when a caption exists; otherwise makes one under the parent (the work root for null).
bool advTelopCreate(PruvTask* parent);
void advTelopKill();
AdvTelopData* advTelopGetData();  // null without a caption
// One frame of the caption window: rows advance unless paused, the veil rises while fading and the
// window reports finished once it is up; otherwise a skip button starts the fade.
void advTelopStep(WndObject* win, AdvTelopData* caption);
