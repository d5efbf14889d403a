#pragma once
// The scene fade "AdvFade-Work": a colour cover whose level moves by a tween, drawn in one of six
// patterns. Drawing comes with the scene fades; the level and pattern are here.

#include <cstdint>

#include "game/event/AdvTween.h"
#include "graphics/sprite/SpriteParam.h"

struct PruvTask;

// Fade flags.
constexpr uint32_t kAdvFadePaused = 0x1;
constexpr uint32_t kAdvFadeFast = 0x2;
constexpr int32_t kAdvFadePatterns = 6;  // 0 plain cover, 1..5 wipes

struct AdvFadeWork {
  PruvTask* drawTask;
  int32_t pattern;
  SpriteDrawParam cover;
  float red, green, blue;
  AdvTween level;
  uint32_t flags;
};

PruvTask* advFadeCreate(PruvTask* parent);
// Stores the pattern; a pattern 0..5 also starts the level toward `level` over `seconds`.
void advFadeSetPattern(AdvFadeWork* fade, int32_t pattern, float level, float seconds);
