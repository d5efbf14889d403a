#pragma once
// The background manager "AdvBgManage" and its backgrounds. Each background is a task "AdvBgWork"
// with an AdvBgRecord work, found by its key (the field after its draw task), and a draw task
// "AdvBgDraw" on the screen layer (priority 1080). It shows
// "/EVENT/BG/%04u.tid" or, for picture 0, a colour fill; it fades, takes a tint (fills only), zooms
// and shakes within the margin its zoom leaves.
//
// A picture that cannot be requested, or whose load fails, ends its background on the next frame, so
// a busy wait on backgrounds always ends.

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

constexpr uint32_t kAdvBgFlagShown = 0x1;
constexpr int32_t kAdvBgDrawPriority = 1080;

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

// What one background puts on the screen this frame: an optional black underlay, then its sprite.
struct AdvBgDrawPlan {
  int32_t count;  // 0, 1 or 2 sprites
  SpriteDrawParam sprites[2];
  float x[2], y[2];
};

// ---- Manager ----
PruvTask* advBgManageCreate(PruvTask* parent);
// 1 while an alpha tween moves, 5 while a picture is requested or awaited (OR over all); 0 when idle.
int32_t advBgManageGetBusy(const AdvManageWork* manager);

// ---- Backgrounds ----
// Under the manager (the work root for null), with its draw task under `drawParent` or on the screen
// layer at 1080.
PruvTask* advBgCreate(PruvTask* manager, PruvTask* drawParent, int32_t key, uint32_t picture);
// The same record under another name, id and priority, without a draw task.
PruvTask* advBgCreateNamed(PruvTask* parent, const char* name, int32_t id, int32_t priority, int32_t key,
                           uint32_t picture);
PruvTask* advBgAttachDraw(PruvTask* drawParent, const char* name, int32_t priority, AdvBgRecord* record);
// The replay's black backdrop "AdvBg-Work" under `parent`, fading in over 0.2 s. It covers what the
// screen the replay was started from keeps drawing (a base's map), so it draws in the solid-background
// phase after that, and under what the event itself draws there and later: a chapter card's picture,
// the models of the 3D phases.
PruvTask* advBgCreateBackdrop(PruvTask* parent);
AdvBgRecord* advBgGetRecord(PruvTask* task);
// Kills the background with this key, then opens a new one fading toward `alpha`.
AdvBgRecord* advBgOpen(const AdvManageWork* manager, int32_t key, uint32_t picture, float alpha, float seconds);
void advBgSetColour(AdvBgRecord* bg, float red, float green, float blue, float seconds);
// Allowed in states 0 and 4 only (false otherwise): sprite scale and the shake margins follow.
bool advBgSetZoom(AdvBgRecord* bg, float zoom);
void advBgReset(AdvBgRecord* bg);
// One frame; non-zero ends the background (-1 the request failed, -2 the picture is gone or failed).
int32_t advBgUpdate(AdvBgRecord* bg);
void advBgBuildDraw(const AdvBgRecord* bg, float x, float y, AdvBgDrawPlan* plan);
void advBgDraw(const AdvBgRecord* bg, float x, float y);

// ---- Shakes ----
// Every background's selected axes (bit 0 horizontal, bit 1 vertical) with the amplitudes clamped to
// its margins; seconds 0 shakes until stopped. Non-finite or negative values count as 0.
void advBgShakeStart(const AdvManageWork* manager, int32_t axes, float lower, float upper, float swingTime,
                     float seconds);
bool advBgIsShaking(const AdvManageWork* manager);
void advBgShakeStopAll(const AdvManageWork* manager);
void advShakeClear(AdvShake* shake);
// Seconds 0 holds the duration, so the shake runs until cleared.
void advShakeSet(AdvShake* shake, float lower, float upper, float swingTime, float seconds);
void advShakeStep(AdvShake* shake);
// True while the shake's duration runs.
bool advShakeIsMoving(const AdvShake* shake);
