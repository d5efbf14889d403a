#pragma once
// "RB_BattleStart": the opening of a battle. A camera and effect script chosen by how the battle began
// frames the two sides from positions this task publishes into the script's exports, the main party
// actor speaks the opening line, and actors the script does not want in its shot leave the draw list
// until BattleMain registers them again after the opening.

#include <cstdint>

struct BattleWork;
struct PruvTask;
class PruvTaskManager;
struct RbCharaWork;
struct Stcm2LoaderSlot;

struct RbStartWork {
  PruvTask** handleSlot;
  int32_t state;  // 0..4
  Stcm2LoaderSlot* script;
  int32_t kind;    // opening script kind 0..5
  int32_t voice;   // battle voice kind chosen for the main actor, -1 before publishing
  float waited;    // frames spent waiting on the script's flags
};

// Opening script kinds.
enum RbStartKind : int32_t {
  kRbStartNormal = 0,
  kRbStartPartyFirst = 1,
  kRbStartEnemyFirst = 2,
  kRbStartBoss1 = 3,
  kRbStartBoss2 = 4,
  kRbStartBoss3 = 5,
};

PruvTask* rbStartCreate(BattleWork* battle, PruvTask** slot);
int rbStartTask(PruvTaskManager* manager, int mode, PruvTask* task);
RbStartWork* rbStartGetWork();
// The kind the running battle's flags and formation ask for.
int32_t rbStartChooseKind();
// The opening voice kind for the running battle (55, 60, 61 or 62).
int32_t rbStartChooseVoice();
void rbStartPublish(RbCharaWork* mainActor);
bool rbStartIsDone();
bool rbStartIsVisible(const RbCharaWork* actor, int32_t mode);

// Fills the battle seams of the opening (its creator, publishing and the end test).
struct BattleParts;
void rbStartFillParts(BattleParts* parts);
