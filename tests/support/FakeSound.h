#pragma once
// A recording sound layer for the work sound list: players are plain records the test makes (bank,
// cue, playing), and every call the list makes on them is counted and remembered. While one exists it
// is the work system's sound layer.

#include <cstdint>
#include <deque>

#include "script/work/JsSoundList.h"

namespace qvtest {

struct FakeSoundPlayer {
  const void* acb = nullptr;
  int32_t cue = -1;
  bool playing = true;
  bool paused = false;
  float volume = 1.0f;
  int32_t volumeCalls = 0;
  int32_t lastFade = -1;
  float position[3] = {0, 0, 0};
  int32_t positionCalls = 0;
  int32_t stopCalls = 0;
  int32_t pauseCalls = 0;
};

class FakeSound {
 public:
  FakeSound();
  ~FakeSound();
  FakeSound(const FakeSound&) = delete;
  FakeSound& operator=(const FakeSound&) = delete;

  // A new playing player (addresses stay valid while the fake lives).
  FakeSoundPlayer* play(const void* acb = nullptr, int32_t cue = -1);

 private:
  static bool isPlaying(void* handle);
  static void pause(void* handle, bool pause);
  static void stop(void* handle);
  static void setVolume(void* handle, float volume, int32_t fade);
  static void setPosition(void* handle, float x, float y, float z);
  static const void* getAcb(void* handle);
  static int32_t getCueId(void* handle);

  JsSoundOps ops_;
  std::deque<FakeSoundPlayer> players_;
};

}  // namespace qvtest
