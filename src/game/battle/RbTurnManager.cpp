#include "game/battle/RbTurnActor.h"

#include "game/battle/BattleChara.h"

RbCharaWork* rbTurnGetActor() { return nullptr; }
stChara* rbTurnGetActorChara() { return rbCharaGetRecord(rbTurnGetActor()); }
RpgUnit* rbTurnGetActorUnit() {
  RbCharaWork* a = rbTurnGetActor();
  return a != nullptr ? a->actor.unit : nullptr;
}
bool rbTurnIsParty() { return true; }
