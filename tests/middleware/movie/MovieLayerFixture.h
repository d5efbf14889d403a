#pragma once
// The movie layer with its manager over a MOVIE archive written by the pack writer: the multimedia
// core (sound middleware faked, the movie layer real), the file manager with the archive bound as
// the movie volume, and a texture stand-in that keeps the pixels the manager writes. The game clock
// is frame-driven, so the movie's time is the frames' time whatever the machine's speed; a test of
// what the sound device plays goes back to real time.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FakeSoundMiddleware.h"
#include "MovieFixture.h"
#include "TempDataFolder.h"
#include "middleware/movie/MmMovie.h"

namespace movietest {

// What the manager made of a "movie" texture.
struct FakeTexture {
  std::string name;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
  int32_t uploads = 0;
  bool released = false;
};

// Every texture made while a test runs (kept after release, so a test can look back).
std::vector<FakeTexture*>& fakeTextures();
const MmMovieTextureOps& fakeTextureOps();

class MovieLayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // MOVIE.cpk with these files, bound as volume 4, and the multimedia core started on it.
  void start(const qvtest::PackFiles& files);
  // The game clock follows real time from here on (before start()).
  void useRealTime();
  // One game frame: the multimedia task's steps at 60 fps, then the time of a frame passes (in real
  // time it is waited for, unless `sleep` is false).
  void frame(bool sleep = true);
  // Frames until `done` or `seconds` of game time have passed; false on the time limit.
  bool framesUntil(const std::function<bool()>& done, double seconds = 10.0);
  void framesFor(double seconds);
  MmMoviePlayer* player(int32_t index);
  // The frame number the player's texture shows now, or -1 (no frame, or not a test pattern).
  int32_t shownFrame(int32_t index);

  qvtest::TempDataFolder data_;
  qvtest::FakeSoundMiddleware sound_;
  bool memory_ = false;
  bool files_ = false;
  bool core_ = false;
};

}  // namespace movietest
