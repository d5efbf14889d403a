// What the dungeon tells the movement controller and the field services: whether it is open and
// in control, its camera, its prompt slot and its party mini status. The collision fills its own
// part of the movement's record.

#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgMove.h"

void rdRegisterFieldServices() {
  RpgMoveOps move = rpgMoveGetOps();
  move.dungeonOpen = [] { return rdMainGetDungeonWork() != nullptr; };
  move.partShiftBusy = rdMainIsPartShiftBusy;
  move.camera = []() -> RpgCamera* {
    RdCameraWork* w = rdCameraGetWork();
    return w != nullptr ? &w->camera : nullptr;
  };
  rpgMoveSetOps(move);
  RpgFieldHooks field = rpgFieldGetHooks();
  field.promptSlot = rdMainGetPromptSlot;
  field.unitStatusTask = rdMainGetUnitStatusTaskOf;
  rpgFieldSetHooks(field);
}
