#pragma once
// A recording stand-in for the sound middleware under the multimedia core and its players: each
// player reports the status a test gives it, and every call that would change what is heard (starts,
// stops, pauses, volumes, 3D updates) is kept for the test to read. It takes the middleware's place
// while it lives.

#include <cstdint>
#include <string>
#include <vector>

#include "middleware/sound/SoundMiddleware.h"

namespace qvtest {

struct FakeAtomPlayer {
  int index = 0;
  int32_t status = 0;
  int32_t paused = 0;
  float volume = 0;
  int starts = 0;
  int stops = 0;
  int stopsNow = 0;
  int32_t cueId = -1;
  const AcbHandle* acb = nullptr;
  std::string file;
  int64_t timeMs = 0;
  bool has3d = false;
};

class FakeSoundMiddleware {
 public:
  FakeSoundMiddleware();
  ~FakeSoundMiddleware();
  FakeSoundMiddleware(const FakeSoundMiddleware&) = delete;
  FakeSoundMiddleware& operator=(const FakeSoundMiddleware&) = delete;

  // The player behind a handle's middleware player, and in creation order.
  FakeAtomPlayer& of(AtomPlayer* player);
  FakeAtomPlayer& at(int index);
  int playerCount() const { return static_cast<int>(players_.size()); }

  // The status a player reports once started (2: playing at once).
  int32_t startStatus = 2;
  std::vector<std::string> calls;  // "start 3", "stop 3", "stopNow 3", "listener 1 2 3", "source 4 5 6" ...
  int listenerUpdates = 0;
  int sourceUpdates = 0;
  int executes = 0;
  Atom3dListener* lastListener = nullptr;

  static FakeSoundMiddleware* current();

 private:
  std::vector<FakeAtomPlayer*> players_;
};

}  // namespace qvtest
