#pragma once
// Who is acting now in the running battle: the turn manager's current actor. Null (or the neutral
// answer) before the first pick, between battles and without a turn manager.

struct RbCharaWork;
struct RpgUnit;
struct stChara;

RbCharaWork* rbTurnGetActor();
stChara* rbTurnGetActorChara();
RpgUnit* rbTurnGetActorUnit();
// True while a party member's turn runs, and when no turn runs.
bool rbTurnIsParty();
