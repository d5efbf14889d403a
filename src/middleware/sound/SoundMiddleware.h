#pragma once
// The calls the multimedia core, the players and the 3D code make into the sound middleware, as one
// record of functions. It points at the middleware layer; tests put a recording fake in its place to
// watch what the players ask for and to script what the middleware answers.

#include <cstdint>

#include "middleware/cri/CriFs.h"

struct AtomPlayer;
struct AcbHandle;
struct Atom3dListener;
struct Atom3dSource;

struct SoundMiddleware {
  AtomPlayer* (*playerCreate)();
  void (*playerDestroy)(AtomPlayer* player);
  void (*setCueId)(AtomPlayer* player, const AcbHandle* handle, int32_t cueId);
  void (*setFile)(AtomPlayer* player, CriFsBinderHn binder, const char* path);
  void (*setData)(AtomPlayer* player, void* data, int32_t size);
  void (*start)(AtomPlayer* player);
  void (*stop)(AtomPlayer* player);
  void (*stopNow)(AtomPlayer* player);
  void (*pause)(AtomPlayer* player, int32_t flag);
  int32_t (*status)(AtomPlayer* player);
  int64_t (*timeMs)(AtomPlayer* player);
  void (*setVolume)(AtomPlayer* player, float volume);
  void (*applyVolume)(AtomPlayer* player);  // volume and 3D to the cue
  void (*clear3d)(AtomPlayer* player);

  AcbHandle* (*acbLoad)(const void* data, int32_t size, CriFsBinderHn binder, const char* streamPath);
  void (*acbRelease)(AcbHandle* handle);

  Atom3dListener* (*listenerCreate)();
  void (*listenerDestroy)(Atom3dListener* listener);
  void (*listenerUpdate)(Atom3dListener* listener);
  Atom3dSource* (*sourceCreate)();
  void (*sourceDestroy)(Atom3dSource* source);
  void (*sourceUpdate)(Atom3dSource* source);
  void (*link3d)(AtomPlayer* player, Atom3dListener* listener, Atom3dSource* source);

  // Per-frame steps (the core's work and the movie layer's step).
  void (*execute)();
  // The emulation layer's sound start (sound core, cue tables) and end.
  bool (*layerStart)();
  void (*layerStop)();
};

// The record in use; never null.
const SoundMiddleware& soundMiddleware();
// Null puts the middleware layer back.
void soundSetMiddleware(const SoundMiddleware* middleware);
// The middleware layer's own record.
const SoundMiddleware& soundMiddlewareLayer();
