#pragma once
// The battle's short-lived feedback over the scene: damage numbers, status icons, miss and element
// marks above the actors (RB_Damage), the hit count and the chain damage at the top right (RB_Hit,
// RB_TotalDamage), each a number pop-up manager animated by tween tracks, and the dropped items that
// spring out of a fallen enemy (RB_DropItem). Each draws through a window of its own, with the HUD.

#include <cstdint>

#include "runtime/util/Tween.h"
#include "ui/sprite/UiPopup.h"

class SsaPlayer;
struct BattleParts;
struct RbCalcResult;
struct RbCharaWork;
struct WndObject;

constexpr int32_t kRbDamageEntries = 32;
constexpr int32_t kRbCountEntries = 16;
constexpr int32_t kRbDropItems = 18;

// Result flags of a damage request.
constexpr uint32_t kRbPopCritical = 0x1;

struct RbDamageAnim {
  TweenCurve tracks[6];  // A alpha, B scale, C..E rise, F critical pulse
  float elapsed;
  RbCharaWork* actor;
};

struct RbDamagePool {
  WndObject* window;
  PopupManager manager;
  PopupEntry entries[kRbDamageEntries];
  RbDamageAnim anims[kRbDamageEntries];
  RbCharaWork* currentActor;
};

struct RbCountAnim {
  TweenCurve tracks[4];  // A alpha, B and C pulses, D slide (total damage: A, B, C slide)
};

struct RbCountPool {
  WndObject* window;
  PopupManager manager;
  PopupEntry entries[kRbCountEntries];
  RbCountAnim anims[kRbCountEntries];
  RbCountAnim* current;
  TweenCurve fade;
  int32_t lastCount;
  bool total;  // the total-damage pool
  SsaPlayer* anim;  // the counter's animation over the newest count; null without the battle parts
};

struct RbDropItem {
  int32_t serial;
  uint32_t flags;  // 0x1 active
  int32_t item;
  float anchor[3];
  float x, y;
  float vx, vy;
  float gravity;
  float floor;
  float alpha;
  float life;
  float delay;
};

struct RbDropItemPool {
  WndObject* window;
  int32_t serial;
  RbDropItem items[kRbDropItems];
};

// A damage request: flags (0x4 anchored, 0x100 centred, 0x1 critical, 0x2 icon pair), value, style.
struct RbDamageRequest {
  uint32_t flags;
  int32_t value;
  int32_t style;
};

RbDamagePool* rbDamageGetPool();
RbCountPool* rbHitGetPool();
RbCountPool* rbTotalDamageGetPool();
RbDropItemPool* rbDropItemGetPool();

// Sets up the managers (glyphs, callbacks); the tasks call it, tests call it directly.
void rbDamageInit(RbDamagePool* pool);
void rbCountInit(RbCountPool* pool, bool total);
void rbDamageRelease();
void rbHitRelease();
void rbTotalDamageRelease();
void rbDropItemRelease();

// ---- Damage ----
// style 3 shows the element marker, any other value the result's pop-ups.
void rbDamageShowResult(const RbCalcResult* result, RbCharaWork* actor, int32_t style);
bool rbDamageAdd(const RbDamageRequest& request, RbCharaWork* actor);
void rbDamageUpdate(RbDamagePool* pool);
void rbDamagePause();
void rbDamageResume();

// ---- Hit count and chain damage ----
void rbHitShow(int32_t n);
void rbTotalDamageShow(int32_t n);
// The battle-parts words whose players the hit and total-damage counters copy.
constexpr int32_t kRbHitAnimPart = 25;
constexpr int32_t kRbTotalAnimPart = 26;
// One frame of a count pool: its pop-ups and its counter animation (the total's plays twice as fast);
// both hold still while the pool is paused.
void rbCountStep(RbCountPool* pool, float frameRate);
void rbHitClear();
void rbTotalDamageClear();
void rbHitPause();
void rbHitResume();
void rbTotalDamagePause();
void rbTotalDamageResume();

// ---- Dropped items ----
void rbDropItemShow(RbCharaWork* actor);
// Throws `count` items of `ids` from an anchor (the show's second half; tests call it directly).
int32_t rbDropItemThrow(RbDropItemPool* pool, const int32_t* ids, int32_t count, const float anchor[3]);
// One frame at `frameRate` frames per second.
void rbDropItemStep(RbDropItemPool* pool, float frameRate);

// Tests run the pop-ups without a battle interface.
void rbPopupAssumeHud(bool on);
// Pauses or resumes every pop-up manager (script scenes).
void rbPopupsPause(bool pause);
// The pop-up tasks' creators, the dropped-item hook and the skill effects' pass display.
void rbPopupRegister(BattleParts* parts);
