#pragma once
// The middleware's 3D objects: one listener and any number of sources, each holding the values the
// game set and the engine's form of them. A player links to one listener and one source; the source
// links back to its player and the listener to the player attached last, so updating either positions
// the cue at once.

#include "middleware/sound/AtomLayer.h"
#include "platform/audio/Audio.h"

struct Atom3dVector {
  float x = 0, y = 0, z = 0;
};

struct Atom3dListener {
  float factor = 1.0f;
  Atom3dVector front{0, 0, 1};
  Atom3dVector top{0, 1, 0};
  Atom3dVector position;
  Atom3dVector velocity;
  AtomPlayer* player = nullptr;
  platform::audio::Listener3d engine;
};

struct Atom3dSource {
  Atom3dVector coneOrientation{0, 0, -1};
  float coneInner = 360.0f;
  float coneOuter = 360.0f;
  float coneOutsideVolume = 0;
  float minDistance = 0;
  float maxDistance = 0;
  Atom3dVector position;
  Atom3dVector velocity;
  float value5 = 0;
  float value6 = 1.0f;
  AtomPlayer* player = nullptr;
  platform::audio::Emitter3d engine;
};

Atom3dListener* atom3dListenerCreate();
void atom3dListenerDestroy(Atom3dListener* listener);
// Copies the values into the engine's listener and positions the linked player's cue.
void atom3dListenerUpdate(Atom3dListener* listener);

Atom3dSource* atom3dSourceCreate();
// Clears the player's link to it.
void atom3dSourceDestroy(Atom3dSource* source);
// Builds the engine's emitter (two channels, no cone, fixed orientation) and positions the cue.
void atom3dSourceUpdate(Atom3dSource* source);

// Links a player to a listener and a source (either may be null).
void atomPlayerSet3d(AtomPlayer* player, Atom3dListener* listener, Atom3dSource* source);
