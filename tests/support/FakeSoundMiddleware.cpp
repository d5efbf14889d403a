/*
 * Supplies a complete middleware function table whose entries work on plain records instead of
 * sound. An AtomPlayer handle is a FakeAtomPlayer pointer in disguise, and the free functions
 * reach the current fake through a file-level pointer to find or register it. Starts, stops,
 * destroys and 3D updates add lines to the call list, while settings such as volume or pause only
 * change the player's fields.
 */
#include "FakeSoundMiddleware.h"

#include <cstdio>

#include "middleware/sound/Atom3d.h"
#include "middleware/sound/AtomLayer.h"

namespace qvtest {
namespace {

FakeSoundMiddleware* gFakeSoundMiddlewareFake = nullptr;

// Needs a living fake, since the pointer is not checked.
FakeAtomPlayer& p(AtomPlayer* player) { return gFakeSoundMiddlewareFake->of(player); }
AtomPlayer* handleOf(FakeAtomPlayer* f) { return reinterpret_cast<AtomPlayer*>(f); }
void note(const std::string& call) { gFakeSoundMiddlewareFake->calls.push_back(call); }
std::string id(AtomPlayer* player) { return std::to_string(p(player).index); }

AtomPlayer* create() {
  auto* f = new FakeAtomPlayer();
  // The index is the count before registration, so the first player is 0 and matches at(0); the
  // of() call below then adds it to the list.
  f->index = gFakeSoundMiddlewareFake->playerCount();
  gFakeSoundMiddlewareFake->of(handleOf(f));
  return handleOf(f);
}
// The record is kept, so a test can still inspect a destroyed player; the fake's destructor frees
// it.
void destroy(AtomPlayer* player) { note("destroy " + id(player)); }
void setCueId(AtomPlayer* player, const AcbHandle* acb, int32_t cue) {
  p(player).cueId = cue;
  p(player).acb = acb;
  p(player).file.clear();
}
void setFile(AtomPlayer* player, CriFsBinderHn, const char* path) {
  p(player).file = path != nullptr ? path : "";
  // Cue and file exclude each other: setting a file resets the cue to -1, and setting a cue clears
  // the file.
  p(player).cueId = -1;
}
void setData(AtomPlayer*, void*, int32_t) {}
void start(AtomPlayer* player) {
  FakeAtomPlayer& f = p(player);
  ++f.starts;
  // Reads startStatus at each start, so a test can change it between starts.
  f.status = gFakeSoundMiddlewareFake->startStatus;
  note("start " + id(player));
}
void stop(AtomPlayer* player) {
  ++p(player).stops;
  // Stops at once, just as stopNow does; the two differ in their counters and noted lines.
  p(player).status = 0;
  note("stop " + id(player));
}
void stopNow(AtomPlayer* player) {
  ++p(player).stopsNow;
  p(player).status = 0;
  note("stopNow " + id(player));
}
void pause(AtomPlayer* player, int32_t flag) { p(player).paused = flag; }
int32_t status(AtomPlayer* player) { return p(player).status; }
int64_t timeMs(AtomPlayer* player) { return p(player).timeMs; }
void setVolume(AtomPlayer* player, float v) { p(player).volume = v; }
void applyVolume(AtomPlayer*) {}
void clear3d(AtomPlayer* player) { p(player).has3d = false; }
// Whatever the arguments, this yields a new empty handle, owned by the caller until acbRelease.
AcbHandle* acbLoad(const void*, int32_t, CriFsBinderHn, const char*) { return new AcbHandle(); }
void acbRelease(AcbHandle* h) { delete h; }
Atom3dListener* listenerCreate() { return new Atom3dListener(); }
void listenerDestroy(Atom3dListener* l) { delete l; }
void listenerUpdate(Atom3dListener* l) {
  ++gFakeSoundMiddlewareFake->listenerUpdates;
  // Not owned: the pointer is good until that listener is destroyed.
  gFakeSoundMiddlewareFake->lastListener = l;
  char text[96];
  std::snprintf(text, sizeof text, "listener %g %g %g", static_cast<double>(l->position.x),
                static_cast<double>(l->position.y), static_cast<double>(l->position.z));
  note(text);
}
Atom3dSource* sourceCreate() { return new Atom3dSource(); }
void sourceDestroy(Atom3dSource* s) { delete s; }
void sourceUpdate(Atom3dSource* s) {
  ++gFakeSoundMiddlewareFake->sourceUpdates;
  char text[96];
  std::snprintf(text, sizeof text, "source %g %g %g", static_cast<double>(s->position.x),
                static_cast<double>(s->position.y), static_cast<double>(s->position.z));
  note(text);
}
void link3d(AtomPlayer* player, Atom3dListener*, Atom3dSource* source) { p(player).has3d = source != nullptr; }
void execute() { ++gFakeSoundMiddlewareFake->executes; }
bool layerStart() { return true; }
void layerStop() {}

// Filled by position, so the order must follow the members of SoundMiddleware.
const SoundMiddleware kFake = {create,     destroy,         setCueId,       setFile,      setData,
                               start,      stop,            stopNow,        pause,        status,
                               timeMs,     setVolume,       applyVolume,    clear3d,      acbLoad,
                               acbRelease, listenerCreate,  listenerDestroy, listenerUpdate, sourceCreate,
                               sourceDestroy, sourceUpdate, link3d,         execute,      layerStart,
                               layerStop};

}  // namespace

FakeSoundMiddleware::FakeSoundMiddleware() {
  gFakeSoundMiddlewareFake = this;
  soundSetMiddleware(&kFake);
}

FakeSoundMiddleware::~FakeSoundMiddleware() {
  // The table is withdrawn first, because its functions use the players and the pointer released
  // below.
  soundSetMiddleware(nullptr);
  for (FakeAtomPlayer* f : players_) delete f;
  gFakeSoundMiddlewareFake = nullptr;
}

FakeAtomPlayer& FakeSoundMiddleware::of(AtomPlayer* player) {
  auto* f = reinterpret_cast<FakeAtomPlayer*>(player);
  bool known = false;
  for (FakeAtomPlayer* k : players_) known = known || k == f;
  // Registering a player once matters, because the destructor deletes each list entry.
  if (!known) players_.push_back(f);
  return *f;
}

// An index out of range throws, and a negative one does too, since the cast turns it into a huge
// value.
FakeAtomPlayer& FakeSoundMiddleware::at(int index) { return *players_.at(static_cast<size_t>(index)); }

FakeSoundMiddleware* FakeSoundMiddleware::current() { return gFakeSoundMiddlewareFake; }

}  // namespace qvtest
