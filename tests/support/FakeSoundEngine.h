#pragma once
// A sound engine that makes no sound: it keeps the banks it is given (cue names taken from the sound
// bank images), hands out cues whose state a test sets, records every call that changes what would
// be heard, and sends the streaming banks' "prepared" notices when a test lets it. XactCore creates it
// through its engine factory while a FakeSoundEngineScope lives.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/Audio.h"

namespace qvtest {

struct FakeSoundEngineState {
  std::mutex mutex;
  int created = 0;
  bool failInitialize = false;
  bool prepareStreams = true;     // doWork announces each streaming bank once
  uint32_t newCueState = platform::audio::kCuePlaying;
  bool cueStateFails = false;
  std::vector<std::string> calls;  // "play SE/tone", "stop SE/tone now", "pause SE/tone 1", "var Vol 0.937"...
  std::vector<float> volumes;      // every "Vol" value set, in order

  std::vector<std::string> takeCalls();
  bool called(const std::string& call);
};

// The shared state of the fakes the core makes.
FakeSoundEngineState& fakeSoundEngine();
std::unique_ptr<platform::audio::SoundEngine> makeFakeSoundEngine();
// Sets the state of every live cue (tests move sounds from preparing to playing to stopped).
void fakeSoundEngineSetCueStates(uint32_t state);

// Installs the fake as XactCore's engine and resets its state; puts FAudio back when it goes.
class FakeSoundEngineScope {
 public:
  FakeSoundEngineScope();
  ~FakeSoundEngineScope();
  FakeSoundEngineScope(const FakeSoundEngineScope&) = delete;
  FakeSoundEngineScope& operator=(const FakeSoundEngineScope&) = delete;
};

}  // namespace qvtest
