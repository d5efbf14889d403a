/*
 * Puts a table of static callbacks in place as the work system's sound operations. Each callback
 * casts its handle back to a player record and reads or updates it, so a test sets fields such as
 * playing and checks the counters afterwards.
 */
#include "FakeSound.h"

namespace qvtest {

namespace {
// The cast is unchecked: a handle has to be a pointer that play() returned.
FakeSoundPlayer* player(void* handle) { return static_cast<FakeSoundPlayer*>(handle); }
}  // namespace

FakeSound::FakeSound() {
  // Filled by position, so this order must match the members of JsSoundOps.
  ops_ = {isPlaying, pause, stop, setVolume, setPosition, getAcb, getCueId};
  JS_SetSoundOps(&ops_);
}

FakeSound::~FakeSound() { JS_SetSoundOps(nullptr); }

FakeSoundPlayer* FakeSound::play(const void* acb, int32_t cue) {
  // Appending to a deque leaves existing elements where they are, which keeps earlier handles
  // usable.
  players_.emplace_back();
  players_.back().acb = acb;
  players_.back().cue = cue;
  return &players_.back();
}

bool FakeSound::isPlaying(void* handle) { return player(handle)->playing; }

void FakeSound::pause(void* handle, bool pause) {
  player(handle)->paused = pause;
  ++player(handle)->pauseCalls;
}

void FakeSound::stop(void* handle) {
  player(handle)->playing = false;
  ++player(handle)->stopCalls;
}

void FakeSound::setVolume(void* handle, float volume, int32_t fade) {
  player(handle)->volume = volume;
  player(handle)->lastFade = fade;
  ++player(handle)->volumeCalls;
}

void FakeSound::setPosition(void* handle, float x, float y, float z) {
  FakeSoundPlayer* p = player(handle);
  p->position[0] = x;
  p->position[1] = y;
  p->position[2] = z;
  ++p->positionCalls;
}

const void* FakeSound::getAcb(void* handle) { return player(handle)->acb; }
int32_t FakeSound::getCueId(void* handle) { return player(handle)->cue; }

}  // namespace qvtest
