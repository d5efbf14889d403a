#pragma once
// The mode icon "AdvIcon-Work": the small animated sign in the upper right that tells the player an
// event is stopped, skipping or in auto mode (banks 0, 1 and 2 of its SSA block, one texture). The
// resource root queues its loads; the icon is ready (state 4) once they have arrived or failed, and
// an icon without its banks shows nothing. The event input shows and hides it.

#include <cstdint>

#include "game/event/AdvSsaBlock.h"

struct PruvTask;

constexpr int32_t kAdvIconNone = -1;
constexpr int32_t kAdvIconStop = 0;
constexpr int32_t kAdvIconSkip = 1;
constexpr int32_t kAdvIconAuto = 2;
constexpr int32_t kAdvSsaDrawPriority = -20;

struct AdvIconWork {
  AdvSsaWork ssa;
  int32_t shownKind;  // -1 none
};

PruvTask* advIconCreate(PruvTask* parent);
// Queues the icon's three banks and its texture and puts it in its loading state.
void advIconLoad(AdvIconWork* icon);
// The state step, then one frame of the shown, unpaused player.
void advIconUpdate(AdvIconWork* icon);
