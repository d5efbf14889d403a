// What the dungeon tells the movement controller and the field services: whether it is open and
// in control, its camera, its ground and walls, its climbing faces, crawl passages and ropes, its
// prompt slot and its party mini status.

#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/CollisionClimb.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/ObjectContact.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgMove.h"
#include "runtime/pad/Pad.h"

const RdObjectParam* rdObjectParamOf(uint32_t, const PlacementRecord* placement) {
  // The contact queries read the record at once, one placement at a time on the main thread.
  static RdObjectParam param;
  return placement != nullptr && rdObjectParamRead(placement->breakDef, &param) ? &param : nullptr;
}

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
  contacts.param = rdObjectParamOf;
  rdCollisionSetContactHooks(contacts);
  // The camera pulls in before standing gimmicks and fades the live objects its eye enters.
  RdCameraHooks camera;
  camera.gimmicks = [](RdCameraCylinder* out, int32_t capacity) {
    Vector3 base[32];
    float radius[32], height[32];
    const int32_t n = rdContactStandingGimmicks(base, radius, height, capacity < 32 ? capacity : 32);
    for (int32_t i = 0; i < n; ++i) out[i] = RdCameraCylinder{base[i], radius[i], height[i]};
    return n;
  };
  camera.object = [](int32_t slot, RdCameraCylinder* shape, TweenCurve** fade) {
    RdObjectWork* o = rdObjectGetActive(slot);
    if (o == nullptr) return false;
    *shape = RdCameraCylinder{Vector3{o->position[0], o->position[1], o->position[2]}, o->size, 2.5f};
    *fade = &o->fade;
    return true;
  };
  rdCollisionSetCameraHooks(camera);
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
