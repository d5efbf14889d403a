// What the dungeon tells the movement controller and the field services: whether it is open and
// in control, its camera, its ground and walls, its climbing faces, crawl passages and ropes, its
// prompt slot and its party mini status.

#include "game/dungeon/CollisionClimb.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/ObjectContact.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgMove.h"
#include "runtime/pad/Pad.h"

void rdRegisterFieldServices() {
  RpgMoveOps move = rpgMoveGetOps();
  move.dungeonOpen = [] { return rdMainGetDungeonWork() != nullptr; };
  move.partShiftBusy = rdMainIsPartShiftBusy;
  move.camera = []() -> RpgCamera* {
    RdCameraWork* w = rdCameraGetWork();
    return w != nullptr ? &w->camera : nullptr;
  };
  move.collisionPresent = rdCollisionIsReady;
  move.testActorMove = [](RpgActor* actor) {
    float x = 0.0f, y = 0.0f, z = 0.0f, h = 0.0f;
    rpgActorGetPos(actor, &x, &y, &z);
    if (!rdCollisionGetGroundHeight(x, z, &h)) return false;
    rpgActorSetPos(actor, x, h, z);
    return true;
  };
  move.resolveWalls = [](RpgActor* actor) { rdCollisionMoveActor(actor, true, false, nullptr); };
  rpgMoveSetOps(move);
  rdCollisionRegisterTraversal();
  rdCollisionRegisterContacts();
  // Touched, struck and bumped placements give their rewards through the visible objects.
  RdContactHooks contacts;
  contacts.takeCoin = [](uint32_t kind, PlacementRecord* placement) {
    if (kind == kRdPlaceCoin)
      rdObjectVSTakeCoin(placement);
    else
      rdObjectVSTakeExCoin(placement);
    return true;
  };
  contacts.hit = [](uint32_t, PlacementRecord* placement) { rdObjectVSBreak(placement); };
  contacts.openTreasure = rdObjectVSOpenTreasure;
  rdCollisionSetContactHooks(contacts);
  RpgFieldHooks field = rpgFieldGetHooks();
  field.promptSlot = rdMainGetPromptSlot;
  field.unitStatusTask = rdMainGetUnitStatusTaskOf;
  field.unitStatusEnabled = [] { return rdMainGetUnitStatusTaskOf() != nullptr && rdUnitStatusIsEnabled(); };
  field.unitStatusSetHidden = rdUnitStatusSetHidden;
  field.unitStatusCloseWindow = rdUnitStatusCloseWindow;
  rpgFieldSetHooks(field);
  // The field's Select button asks for the quick help; the dungeon may offer it unasked.
  rpgQuickHelpSetRequestHook([] {
    const DungeonShared* s = rdMainGetShared();
    if (s != nullptr && s->quickHelpUnasked != 0) return true;
    const PadState* pad = rdMainGetFieldPad();
    return pad != nullptr && (pad->trigger & 0x1u) != 0;
  });
}
