#pragma once
// The effect manager "AdvEffectManage" and the records of its effects: container effects (kind 1,
// played by the work system from a CWD container) and SSA effects (kind 2). Each effect is a task with
// an AdvEffectRecord work found by its id; the effect commands come with the scene effects. Until then
// the manager holds no effect.

#include <cstdint>

#include "game/event/AdvManage.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvTween.h"

struct CwdLoaderSlot;
struct PruvTask;

constexpr int32_t kAdvEffectContainer = 1;
constexpr int32_t kAdvEffectSsa = 2;

struct AdvEffectPlace {
  float baseX, baseY, baseZ;
  float baseScale;
  AdvTween posX, posY, posZ;
  AdvTween vecX, vecY, vecZ;
  AdvTween alpha;
};

// The container part; its state is 0 idle, 1 request, 2 settling, 3 waiting for the start, 4 running,
// 5 release.
struct AdvCwRecord {
  int32_t id;
  int32_t archive;
  char path[64];
  CwdLoaderSlot* slot;
  AdvEffectPlace place;
  int32_t word;
  AdvTween timer;
  uint32_t flags;
  int8_t state;
};

struct AdvEffectRecord {
  int32_t id;
  int32_t kind;
  AdvCwRecord cw;
  AdvSsaWork ssa;
  AdvEffectPlace place;
  int32_t charaLink;  // the character the effect follows, -1 none
  int32_t messageLink;  // not negative while it follows the message window's face box
  AdvTween lifetime;
};

PruvTask* advEffectManageCreate(PruvTask* parent);
