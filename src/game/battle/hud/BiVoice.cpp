// Battle voices of an actor: a silenced actor or one whose unit still speaks stays quiet, and the
// kind played last is kept for the lines that must not repeat.

#include "game/battle/BattleChara.h"
#include "game/battle/hud/BattleHud.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgUnit.h"

bool biVoiceIsSilenced(const RbCharaWork* actor) {
  return actor == nullptr || (actor->actor.flags & kRpgActorVoicesOff) != 0;
}

bool biVoiceIsPlaying(const RbCharaWork* actor) {
  return actor != nullptr && actor->actor.unit != nullptr && rpgUnitIsVoicePlaying(actor->actor.unit);
}

void biVoiceStop(RbCharaWork* actor) {
  if (actor != nullptr && actor->actor.unit != nullptr) rpgUnitStopVoice(actor->actor.unit);
}

bool biVoicePlay(RbCharaWork* actor, int32_t kind, int32_t variant) {
  if (biVoiceIsSilenced(actor) || actor->actor.unit == nullptr || biVoiceIsPlaying(actor)) return false;
  RpgUnit* u = actor->actor.unit;
  const bool played = variant < 0 ? rpgUnitPlayBattleVoice(u, kind) : rpgUnitPlayBattleVoiceAlt(u, kind, variant);
  actor->actor.lastVoice = kind;
  return played;
}

bool biVoiceRestart(RbCharaWork* actor, int32_t kind, int32_t variant) {
  biVoiceStop(actor);
  return biVoicePlay(actor, kind, variant);
}
