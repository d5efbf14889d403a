#pragma once
// The mode icon "AdvIcon-Work": the small animated sign in the upper right that tells the player an
// event is stopped, skipping or in auto mode. Its banks, texture and drawing come with the SSA
// animation work; until then it stays idle (state 0) and is never shown.

#include <cstdint>

#include "game/event/AdvSsaBlock.h"

struct PruvTask;

constexpr int32_t kAdvIconNone = -1;
constexpr int32_t kAdvIconStop = 0;
constexpr int32_t kAdvIconSkip = 1;
constexpr int32_t kAdvIconAuto = 2;

struct AdvIconWork {
  AdvSsaWork ssa;
  int32_t shownKind;  // -1 none
};

PruvTask* advIconCreate(PruvTask* parent);
// Queues the icon's three banks and its texture.
void advIconLoad(AdvIconWork* icon);
