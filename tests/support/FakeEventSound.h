#pragma once
// A recording stand-in for the sound and movie layer as the event scenes reach it (AdvSoundPort):
// bank slots that load when the test says so, players whose playing state the test sets, music,
// voice slots and one movie. Every call is kept in `calls` ("cue 255 3", "release 2", "volume 2 0 1",
// "bgm 1", "voice /VOICE/EVENT/00000002.at9 -1", "voiceLoop ... 0", "endLoop 1", "clip VOICE LIP 0",
// "movie /MOVIE/game_event.usm" ...). It takes the
// port's place while it lives.

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

struct mmPlayHandle;

namespace qvtest {

struct FakeEventPlayer {
  int id = 0;
  bool playing = true;
  bool released = false;
  bool paused = false;
  float volume = 1.0f;
  bool held = false;   // a looping voice waiting for its loop to end
  bool ready = false;  // ... and ready to sound
  int64_t timeMs = 0;
};

class FakeEventSound {
 public:
  FakeEventSound();
  ~FakeEventSound();
  FakeEventSound(const FakeEventSound&) = delete;
  FakeEventSound& operator=(const FakeEventSound&) = delete;

  static FakeEventSound* current();
  FakeEventPlayer& player(mmPlayHandle* h) { return *reinterpret_cast<FakeEventPlayer*>(h); }
  FakeEventPlayer& at(int id) { return players_.at(static_cast<size_t>(id - 1)); }
  int playerCount() const { return static_cast<int>(players_.size()); }
  mmPlayHandle* newPlayer();
  bool has(const std::string& call) const;

  bool bankLoadsAtOnce = true;  // else a loaded slot arrives with arrive()
  bool bankRefused = false;
  bool cuesReadyAtOnce = true;  // else a cue's player prepares until the test sets it ready
  void arrive(int32_t slot) { loaded.insert(slot); }
  std::set<int32_t> loaded;
  std::set<int32_t> pending;
  int32_t bgmPlaying = 0;
  bool voicePlaying = false;
  bool movieExists = true;
  std::vector<std::string> calls;

 private:
  std::deque<FakeEventPlayer> players_;
};

}  // namespace qvtest
