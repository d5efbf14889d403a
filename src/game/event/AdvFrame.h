#pragma once
// The event frame "AdvFrameWork": two frame sprites on the shared frame texture, opened and closed by
// tweens that run every frame. The frame command lays it out and opens it; nothing draws it.

#include <cstdint>

#include "game/event/AdvTween.h"
#include "graphics/sprite/SpriteParam.h"

struct PruvTask;

constexpr uint32_t kAdvFrameVisible = 0x1;

struct AdvFrameWork {
  PruvTask* drawTask;
  SpriteDrawParam first;
  SpriteDrawParam second;
  uint32_t words[2];
  AdvTween insetX;
  AdvTween insetY;
  AdvTween alpha;
  uint32_t flags;
};

PruvTask* advFrameCreate(PruvTask* parent);
