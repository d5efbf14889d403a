/*
 * Fills the movement code's operation table with lambdas that capture nothing and reach the
 * current world through one file-level pointer, so answers follow whatever the test last put in
 * the public fields.
 */
#include "FakeMoveWorld.h"

#include "game/rpg/RpgActor.h"

namespace qvtest {
namespace {
FakeMoveWorld* g_fakeMoveWorld = nullptr;
}  // namespace

FakeMoveWorld* FakeMoveWorld::self() { return g_fakeMoveWorld; }

float FakeMoveWorld::groundAt(float x) const {
  float h = baseGround;
  // The scan doesn't stop at a match, so list the steps by rising x: with {0, 1} and {10, 3}, x =
  // 5 gives 1 and x = 12 gives 3.
  for (const auto& s : steps)
    if (x >= s.first) h = s.second;
  return h;
}

FakeMoveWorld::FakeMoveWorld() {
  g_fakeMoveWorld = this;
  RpgMoveOps ops;
  ops.dungeonOpen = [] { return self()->open; };
  ops.partShiftBusy = [] { return self()->busy; };
  ops.interactionTask = [] { return self()->interaction; };
  ops.collisionPresent = [] { return true; };
  ops.testActorMove = [](RpgActor* a) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rpgActorGetPos(a, &x, &y, &z);
    rpgActorSetPos(a, x, self()->groundAt(x), z);
    return true;
  };
  ops.rayContact = [](RpgMoveContact* c, RpgActor*) { *c = self()->contact; };
  ops.faceCount = [] { return static_cast<int32_t>(self()->faces.size()); };
  ops.face = [](int32_t i, RpgMoveFace* out) {
    *out = self()->faces[static_cast<size_t>(i)];
    return true;
  };
  rpgMoveSetOps(ops);
}

FakeMoveWorld::~FakeMoveWorld() {
  // Emptied before the pointer goes, because the lambdas use self() without a null check.
  rpgMoveSetOps(RpgMoveOps{});
  g_fakeMoveWorld = nullptr;
}

}  // namespace qvtest
