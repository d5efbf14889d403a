/*
 * Carries the 3D values the game sets on a listener or source into the engine's structs, then has
 * the sound core apply them to the linked player's cue. Linking stores pointers to the engine
 * structs inside these objects in the player's cue record, so the record borrows memory it does
 * not own. An object updated before it is linked just refreshes its engine copy.
 */
#include "middleware/sound/Atom3d.h"

#include <new>

namespace {

platform::audio::Vector3 toEngine(const Atom3dVector& v) { return {v.x, v.y, v.z}; }

void applyTo(AtomPlayer* player) {
  XactCore* core = XactCore::Instance();
  if (player != nullptr && core != nullptr) core->Apply3d(&player->xact);
}

}  // namespace

Atom3dListener* atom3dListenerCreate() { return new (std::nothrow) Atom3dListener(); }

void atom3dListenerDestroy(Atom3dListener* listener) {
  if (listener == nullptr) return;
  // Several players can share a listener, but its back link names just the last, so the whole
  // table is searched.
  for (int i = 0; i < kAtomPlayerCount; ++i) {
    AtomPlayer* p = atomPlayerAt(i);
    if (p->listener == listener) {
      p->listener = nullptr;
      p->xact.listener = nullptr;
    }
  }
  delete listener;
}

void atom3dListenerUpdate(Atom3dListener* listener) {
  if (listener == nullptr) return;
  listener->engine.front = toEngine(listener->front);
  listener->engine.top = toEngine(listener->top);
  listener->engine.position = toEngine(listener->position);
  listener->engine.velocity = toEngine(listener->velocity);
  applyTo(listener->player);
}

namespace {

// The cone, distances and the two single values are kept but take no part: the engine's flat curves
// and the sound bank's "Distance" curves give the falloff.
void fillEmitter(Atom3dSource* source) {
  platform::audio::Emitter3d& e = source->engine;
  e.front = {0, 0, 1};
  e.top = {0, 1, 0};
  e.position = toEngine(source->position);
  e.velocity = toEngine(source->velocity);
  e.innerRadius = 0;
  e.innerRadiusAngle = 0;
  e.channelCount = 2;
  e.channelRadius = 1.0f;
  e.curveDistanceScaler = 1.0f;
  e.dopplerScaler = 0;
}

}  // namespace

Atom3dSource* atom3dSourceCreate() {
  auto* source = new (std::nothrow) Atom3dSource();
  // Filled at once, so a source linked before its first update already has the fixed orientation
  // and channel values.
  if (source != nullptr) fillEmitter(source);
  return source;
}

void atom3dSourceDestroy(Atom3dSource* source) {
  if (source == nullptr) return;
  if (AtomPlayer* p = source->player) {
    // The player may have moved on to another source, whose links must stay.
    if (p->source == source) {
      p->source = nullptr;
      p->xact.emitter = nullptr;
    }
  }
  delete source;
}

void atom3dSourceUpdate(Atom3dSource* source) {
  if (source == nullptr) return;
  fillEmitter(source);
  applyTo(source->player);
}

void atomPlayerSet3d(AtomPlayer* player, Atom3dListener* listener, Atom3dSource* source) {
  if (player == nullptr) return;
  player->listener = listener;
  player->source = source;
  // The record points into the objects, so later updates reach it without linking again.
  player->xact.listener = listener != nullptr ? &listener->engine : nullptr;
  player->xact.emitter = source != nullptr ? &source->engine : nullptr;
  if (listener != nullptr) listener->player = player;
  if (source != nullptr) source->player = player;
}
