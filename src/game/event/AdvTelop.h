#pragma once
// The caption ("telop") record: up to ten animated rows with an optional voice, ended by the script or
// by the player. The caption task and its commands come with the event windows.

#include <cstdint>

#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTween.h"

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
