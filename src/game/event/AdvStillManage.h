#pragma once
// The still manager "AdvStillManage" and its stills: pictures and MA animations in front of the
// backgrounds. Each still is a task "advStill_<id>_<number>" with an AdvStillRecord work found by its
// id, drawn by its own "AdvStillDraw" task on the screen layer (priority 1010) or by an "AdvStill"
// window that carries it. The still commands drive its control block of tweens.
//
// Picture stills (kind 0) have no picture source: they are tweened, tested and closed like any
// still but draw nothing. Animated stills (kind 1) load "/EVENT/MA/%04u/main.MA" and its part
// textures; a file that cannot be had ends the still, so a busy wait on stills always ends.

#include <cstdint>

#include "anim2d/ma/MaObject.h"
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

// Animated-part flags and states.
constexpr uint32_t kAdvStillMaShakeLayer = 0x2;  // the shake also moves layer 0 back
constexpr uint32_t kAdvStillMaReady = 0x10;
constexpr int8_t kAdvStillMaCreated = 1;
constexpr int8_t kAdvStillMaLoadFile = 2;
constexpr int8_t kAdvStillMaLoadTextures = 3;
constexpr int8_t kAdvStillMaWaitReady = 4;

// The animated part of a still.
struct AdvStillMa {
  int32_t number;
  MaObject object;
  float range[4];  // x minimum, y minimum, x maximum, y maximum
  AdvStillControl control;
  float anchor[3], prevAnchor[3];
  float pos[3], prevPos[3];
  uint32_t flags;
  int8_t state;  // 0 and 5 idle, 6 closing
};

// Still kinds and states (picture part).
constexpr int32_t kAdvStillPicture = 0;
constexpr int32_t kAdvStillAnimated = 1;
constexpr int8_t kAdvStillIdle = 0;
constexpr int8_t kAdvStillCreated = 2;
constexpr int8_t kAdvStillWaiting = 3;
constexpr int8_t kAdvStillShown = 4;
constexpr int8_t kAdvStillClosing = 5;
constexpr int8_t kAdvStillMaIdle = 5;
constexpr int8_t kAdvStillMaClosing = 6;
constexpr int32_t kAdvStillDrawPriority = 1010;

// Still flags.
constexpr uint32_t kAdvStillFast = 0x2;  // the control tweens step at double speed (skip mode)
// A still reports its busy state bytes apart from its tweens.
constexpr uint32_t kAdvStillBusyState = 0x2000;

struct AdvStillRecord {
  int32_t id;    // -1 after reset and once closing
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
// The OR of advStillGetBusy over every still.
uint32_t advStillManageGetBusy(const AdvManageWork* manager);

PruvTask* advStillCreateTask(PruvTask* manager, int32_t id, int32_t number);
AdvStillRecord* advStillCreatePicture(const AdvManageWork* manager, int32_t id, int32_t picture);
AdvStillRecord* advStillCreateMa(const AdvManageWork* manager, int32_t id, int32_t number);
// Kind 0 or 1 (others make nothing); with `window` the still is carried by an "AdvStill" window.
AdvStillRecord* advStillCreate(const AdvManageWork* manager, int32_t id, int32_t kind, int32_t number, bool window);
WndObject* advStillAttachWindow(AdvStillRecord* still);
AdvStillRecord* advStillGetRecord(PruvTask* task);

void advStillInit(AdvStillRecord* still);
void advStillControlReset(AdvStillControl* control);
void advStillControlStep(AdvStillControl* control, float factor);
// One frame; non-zero ends the still.
int32_t advStillUpdate(AdvStillRecord* still);
void advStillDraw(AdvStillRecord* still);
// Releases the still's MA object (file, play work, textures).
void advStillReleaseMa(AdvStillRecord* still);

// The animated part.
void advStillMaInit(AdvStillMa* part);
void advStillMaReset(AdvStillMa* part);
void advStillMaRelease(AdvStillMa* part);
int32_t advStillMaUpdate(AdvStillMa* part);
void advStillMaApply(AdvStillMa* part);
// 1 once every part texture is requested (one a frame), 0 while the file loads or a request is left.
int32_t advStillMaLoadTextures(AdvStillMa* part);
void advStillMaDraw(AdvStillMa* part, float x, float y, float alpha);
// Plays an MA motion on an animated still at 60 frames a second.
void advStillMaPlay(AdvStillRecord* still, int32_t motion);
