#pragma once
// The background manager "AdvBgManage" and the records of its backgrounds. Each background is a task
// with an AdvBgRecord work, found by its key (the field after its draw task); the commands that open,
// tint, fade, zoom and shake backgrounds come with the background pictures. Until then the manager
// holds no background.

#include <cstdint>

#include "game/event/AdvManage.h"
#include "game/event/AdvTween.h"
#include "graphics/sprite/SpriteParam.h"

struct PruvTask;
struct TextureRecord;

// A swing of an owner's position: the offset moves between alternating targets while the duration
// tween runs. A cleared record does not move.
struct AdvShake {
  float lower;
  float upper;
  float swingTime;
  uint32_t unused;
  float offset;
  AdvTween swing;
  AdvTween duration;
};

// Background states.
constexpr int8_t kAdvBgIdle = 0;
constexpr int8_t kAdvBgRequest = 2;
constexpr int8_t kAdvBgWaiting = 3;
constexpr int8_t kAdvBgShown = 4;
constexpr int8_t kAdvBgClosing = 5;

struct AdvBgRecord {
  PruvTask* drawTask;
  int32_t key;  // -1 after reset and while closing
  uint32_t picture;
  TextureRecord* texture;
  SpriteDrawParam sprite;
  AdvTween red, green, blue;
  AdvTween alpha;
  AdvShake shakeX, shakeY;
  float marginX, marginY;
  uint32_t flags;
  int8_t state;
};

PruvTask* advBgManageCreate(PruvTask* parent);
// True while the shake's duration runs.
bool advShakeIsMoving(const AdvShake* shake);
