/*
 * Fills an `AdvSoundPort` with functions that play nothing: actions are written to `calls` as
 * text, and questions are answered from fields the test sets. The functions capture nothing, so
 * they reach the object through one file-level pointer, set before the port is installed. Handles
 * given to the event layer are addresses of `FakeEventPlayer` entries, so a change the test makes
 * to a player shows in the next query.
 */
#include "FakeEventSound.h"

#include <algorithm>
#include <string>

#include "game/event/AdvSound.h"

namespace qvtest {

namespace {

FakeEventSound* g_fakeEventSound = nullptr;

// Dereferences without a check, so the port functions may run only while a `FakeEventSound`
// exists.
FakeEventSound& fes() { return *g_fakeEventSound; }

// A null handle is written as "none", so a pause or release of nothing still leaves a line in
// `calls`.
std::string fesId(mmPlayHandle* h) {
  return h != nullptr ? std::to_string(fes().player(h).id) : std::string("none");
}

}  // namespace

FakeEventSound::FakeEventSound() {
  g_fakeEventSound = this;
  AdvSoundPort p{};
  p.bankLoad = [](int32_t slot, const void*, uint32_t size) {
    fes().calls.push_back("bank " + std::to_string(slot) + " " + std::to_string(size));
    // A refused load is already recorded by now, but its slot enters neither set. A slot put in
    // `pending` reads as not loaded until `arrive()` adds it to `loaded`.
    if (fes().bankRefused) return false;
    (fes().bankLoadsAtOnce ? fes().loaded : fes().pending).insert(slot);
    return true;
  };
  p.bankIsLoaded = [](int32_t slot) { return fes().loaded.count(slot) != 0; };
  p.bankRelease = [](int32_t slot) {
    fes().calls.push_back("bankRelease " + std::to_string(slot));
    fes().loaded.erase(slot);
    return true;
  };
  p.cuePlay = [](int32_t slot, int32_t cue) {
    mmPlayHandle* h = fes().newPlayer();
    fes().player(h).held = true;
    fes().player(h).ready = fes().cuesReadyAtOnce;
    fes().calls.push_back("cue " + std::to_string(slot) + " " + std::to_string(cue) + " -> " + fesId(h));
    return h;
  };
  // `release` leaves `playing` as it was, so both flags are tested.
  p.isPlaying = [](mmPlayHandle* h) { return h != nullptr && fes().player(h).playing && !fes().player(h).released; };
  p.setVolume = [](mmPlayHandle* h, float v, int32_t fade) {
    if (h == nullptr) return;
    fes().player(h).volume = v;
    // Four characters are kept, which cuts and does not round: 0.5 gives "0.50" and 0.999 gives
    // "0.99".
    fes().calls.push_back("volume " + fesId(h) + " " + std::to_string(v).substr(0, 4) + " " + std::to_string(fade));
  };
  p.pause = [](mmPlayHandle* h, int32_t flag) {
    if (h != nullptr) fes().player(h).paused = flag != 0;
    fes().calls.push_back("pause " + fesId(h) + " " + std::to_string(flag));
  };
  p.release = [](mmPlayHandle* h) {
    if (h != nullptr) fes().player(h).released = true;
    fes().calls.push_back("release " + fesId(h));
  };
  p.seStopAll = [] { fes().calls.push_back("seStopAll"); };
  p.bgmPlay = [](int32_t id) {
    fes().calls.push_back("bgm " + std::to_string(id));
    return true;
  };
  p.bgmStop = [](int32_t fade) { fes().calls.push_back("bgmStop " + std::to_string(fade)); };
  p.bgmCountPlaying = [] { return fes().bgmPlaying; };
  p.bgmSetVolume = [](float v, int32_t fade) {
    fes().calls.push_back("bgmVolume " + std::to_string(v).substr(0, 4) + " " + std::to_string(fade));
  };
  // The player is not `held`, so `loopPlaying` answers -1 for it from the start.
  p.voicePlay = [](int32_t, const char* path, int32_t slot) {
    fes().calls.push_back(std::string("voice ") + path + " " + std::to_string(slot));
    return fes().newPlayer();
  };
  p.voiceStopAll = [] { fes().calls.push_back("voiceStopAll"); };
  p.voiceStop = [](int32_t fade, int32_t slot) {
    fes().calls.push_back("voiceStop " + std::to_string(fade) + " " + std::to_string(slot));
  };
  p.voiceIsPlaying = [](int32_t) { return fes().voicePlaying; };
  p.voicePlayLoop = [](int32_t, const char* path, int32_t slot) {
    mmPlayHandle* h = fes().newPlayer();
    fes().player(h).held = true;
    fes().calls.push_back(std::string("voiceLoop ") + path + " " + std::to_string(slot));
    return h;
  };
  // A held player goes from 0 (preparing) to 1 (ready), then to -1 once `endLoop` or `release` has
  // taken effect.
  p.loopPlaying = [](mmPlayHandle* h) -> int32_t {
    if (h == nullptr || fes().player(h).released || !fes().player(h).held) return -1;
    return fes().player(h).ready ? 1 : 0;
  };
  p.endLoop = [](mmPlayHandle* h, int32_t keep) {
    // The hold ends only for a ready player. An `endLoop` during preparation is recorded, but
    // `loopPlaying` stays at 0.
    if (h != nullptr && fes().player(h).ready) fes().player(h).held = false;
    fes().calls.push_back("endLoop " + fesId(h) + " " + std::to_string(keep));
  };
  p.clearLoop = [](mmPlayHandle* h) { fes().calls.push_back("clearLoop " + fesId(h)); };
  p.voiceTime = [](mmPlayHandle* h) -> int64_t { return h != nullptr ? fes().player(h).timeMs : 0; };
  p.clipPlay = [](int32_t, const char* voice, int32_t, const char* lip, int32_t slot) -> PruvTask* {
    fes().calls.push_back(std::string("clip ") + voice + " " + lip + " " + std::to_string(slot));
    return nullptr;
  };
  p.moviePlay = [](int32_t, const char* path) {
    fes().calls.push_back(std::string("movie ") + path);
    return fes().movieExists ? fes().newPlayer() : nullptr;
  };
  p.movieStop = [] { fes().calls.push_back("movieStop"); };
  p.movieFrame = [](mmPlayHandle*) -> TextureRecord* { return nullptr; };
  // Follows `movieExists` for any path, so the size agrees with whether `moviePlay` hands out a
  // player.
  p.fileSize = [](int32_t, const char*) -> uint64_t { return fes().movieExists ? 1024u : 0u; };
  advSetSoundPort(&p);
}

FakeEventSound::~FakeEventSound() {
  // The port is withdrawn before the pointer is cleared, because its functions dereference that
  // pointer.
  advSetSoundPort(nullptr);
  g_fakeEventSound = nullptr;
}

FakeEventSound* FakeEventSound::current() { return g_fakeEventSound; }

mmPlayHandle* FakeEventSound::newPlayer() {
  // A deque does not move its elements when it grows at the end, so handles given out earlier stay
  // valid. Ids start at 1 and follow the position, which `at()` relies on.
  players_.emplace_back();
  players_.back().id = static_cast<int>(players_.size());
  return reinterpret_cast<mmPlayHandle*>(&players_.back());
}

// Matches a whole recorded line, not a part of one.
bool FakeEventSound::has(const std::string& call) const {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace qvtest
