// The program plays the sample data's movie full screen (--movie): the picture on the screen is the
// movie's test pattern, the movie ends and the program goes on; a movie that is not in the archive is
// said once and the program runs on.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleProgram.h"
#include "TempDir.h"
#include "platform/movie/TestPattern.h"

namespace {

using qvtest::quoted;

class MovieProgram : public qvtest::SampleDataTest {
 protected:
  qvtest::ToolResult run(const std::string& movie, int frames, const std::string& extra, const std::string& name) {
    return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + quoted(QV_QUORVALE_PATH) +
                                  " --frames " + std::to_string(frames) + " --data " + quoted(dir_.file("data")) +
                                  " --store " + quoted(dir_.file("store-" + name)) + " --log-file " +
                                  quoted(dir_.file(name + ".log")) + " --movie " + quoted(movie) + " " + extra,
                              dir_, name);
  }
  std::string log(const std::string& name) const { return qvtest::readWholeFile(dir_.file(name + ".log")); }
};

TEST_F(MovieProgram, TheSampleMovieShowsFullScreenAndEnds) {
  // The movie plays by the clock and the run stops after a count of frames, so where the last frame
  // falls in the movie depends on the machine's speed: on a loaded machine 40 frames can outlast the
  // movie's three seconds, on a fast one the decoder may not have shown its first picture after 10.
  // Shorter runs are tried first.
  int32_t frame = -1;
  for (int frames : {10, 20, 40, 60, 80}) {
    const std::string name = "shown" + std::to_string(frames);
    const std::string png = dir_.file(name + ".png");
    const qvtest::ToolResult shown = run("/MOVIE/game_op.usm", frames, "--screenshot " + quoted(png), name);
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(log(name).find("movie preview: playing \"/MOVIE/game_op.usm\""), std::string::npos) << log(name);
    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(png, picture));
    frame = platform::movie::readTestPattern(picture.rgba.data(), static_cast<int32_t>(picture.width),
                                             static_cast<int32_t>(picture.height), picture.width * 4);
    if (frame >= 1) break;
  }
  EXPECT_GE(frame, 1) << "the screen shows a frame of the movie, upright and in its colours";
  EXPECT_LE(frame, 89);

  // Three and a half seconds of movie are 300 frames at 60 a second, and far fewer on a loaded machine.
  const qvtest::ToolResult ended = run("/MOVIE/game_op.usm", 300, "", "ended");
  ASSERT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(log("ended").find("movie preview: \"/MOVIE/game_op.usm\" ended"), std::string::npos) << log("ended");
}

// The movie's sound goes through the sound engine's own output, so SDL's disk driver (which offers
// one device) writes it beside the game's sound.
TEST_F(MovieProgram, TheMovieIsHeardThroughTheGamesAudioOutput) {
  const std::string raw = dir_.file("out.raw");
  const qvtest::ToolResult r = qvtest::runCommand(
      "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + quoted(raw) + " " +
          quoted(QV_QUORVALE_PATH) + " --frames 150 --data " + quoted(dir_.file("data")) + " --store " +
          quoted(dir_.file("store-disk")) + " --log-file " + quoted(dir_.file("disk.log")) +
          " --movie /MOVIE/game_op.usm",
      dir_, "disk");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = qvtest::readWholeFile(dir_.file("disk.log"));
  EXPECT_EQ(log.find("plays silent"), std::string::npos) << log;
  // The engine's mix: 32-bit float samples, two channels (the disk driver's default device).
  const std::string bytes = qvtest::readWholeFile(raw);
  const size_t frames = bytes.size() / 8;
  ASSERT_GT(frames, 48000u / 2);
  const auto* samples = reinterpret_cast<const float*>(bytes.data());
  const size_t window = 2400;  // 50 ms at 48 kHz
  int loud = 0;
  for (size_t start = 0; start + window <= frames; start += window) {
    double sum = 0;
    for (size_t i = start * 2; i < (start + window) * 2; ++i) sum += double(samples[i]) * samples[i];
    const double rms = std::sqrt(sum / (window * 2));
    loud += rms > 0.12 && rms < 0.24 ? 1 : 0;  // the sample movie's tone is a quarter of full scale
  }
  EXPECT_GE(loud, 10) << "half a second of the movie's tone at its level";
}

TEST_F(MovieProgram, AMovieThatIsNotThereIsSaidAndThePlayGoesOn) {
  const qvtest::ToolResult r = run("/MOVIE/none.usm", 10, "", "missing");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"/MOVIE/none.usm\" is not in volume 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("movie preview: \"/MOVIE/none.usm\" cannot be played"), std::string::npos) << r.err;
}

}  // namespace
