#pragma once
// The still manager "AdvStillManage" and the records of its stills (pictures and MA animations in
// front of the backgrounds). Each still is a task with an AdvStillRecord work found by its id; the
// still commands and drawing come with the still pictures. Until then the manager holds no still.

#include <cstdint>

#include "game/event/AdvBgManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvTween.h"
#include "graphics/sprite/SpriteParam.h"

struct PruvTask;
struct WndObject;

struct AdvStillControl {
  AdvTween anchorX, anchorY;
  AdvTween posX, posY, posZ;
  AdvTween scaleX, scaleY;
  AdvTween red, green, blue;
  AdvTween alpha;
  AdvShake shakeX, shakeY;
};

// The animated part of a still.
struct AdvStillMa {
  int8_t state;  // 0 and 5 idle, 6 closing
};

// Still states (picture part).
constexpr int8_t kAdvStillIdle = 0;
constexpr int8_t kAdvStillCreated = 2;
constexpr int8_t kAdvStillWaiting = 3;
constexpr int8_t kAdvStillShown = 4;
constexpr int8_t kAdvStillClosing = 5;
constexpr int8_t kAdvStillMaIdle = 5;
constexpr int8_t kAdvStillMaClosing = 6;

// Still flags.
constexpr uint32_t kAdvStillFast = 0x2;  // the control tweens step at double speed (skip mode)
// A still reports its busy state bytes apart from its tweens.
constexpr uint32_t kAdvStillBusyState = 0x2000;

struct AdvStillRecord {
  int32_t id;  // -1 after reset and once closing
  int32_t kind;  // 0 picture, 1 animated
  PruvTask* drawTask;
  WndObject* window;
  AdvStillControl control;
  int32_t picture;
  SpriteDrawParamTex sprite;
  float colour[4];
  AdvStillControl current;
  int8_t state;
  AdvStillMa ma;
  uint32_t flags;
};

PruvTask* advStillManageCreate(PruvTask* parent);
// Releases the still's MA data (nothing while stills hold none).
void advStillReleaseMa(AdvStillRecord* still);
