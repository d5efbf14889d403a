// The program plays the sample data's movie full screen (--movie): the picture on the screen is the
// movie's test pattern, the movie ends and the program goes on; a movie that is not in the archive is
// said once and the program runs on.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "E2eRun.h"
#include "PngRead.h"
#include "platform/movie/TestPattern.h"

namespace {

constexpr const char* kMovie = " --movie /MOVIE/game_op.usm";

TEST(MovieProgram, TheSampleMovieShowsFullScreenAndEnds) {
  // On the frame-driven clock the movie's time is the frames' time: half a second in, the screen
  // shows its picture however fast the machine decodes.
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = kMovie;
  spec.frameLimit = 2000;
  spec.smallWindow = false;
  spec.script =
      "wait movie preview: playing \"/MOVIE/game_op.usm\"\n"
      "30 shot @/shown.png\n"
      "wait movie preview: \"/MOVIE/game_op.usm\" ended\n"
      "0 quit\n";
  const qvtest::E2eRun r = own.run("movie", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("movie preview: playing \"/MOVIE/game_op.usm\""), std::string::npos) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << "the movie ends\n" << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(r.file("shown.png"), picture)) << r.err;
  const int32_t frame = platform::movie::readTestPattern(picture.rgba.data(), static_cast<int32_t>(picture.width),
                                                         static_cast<int32_t>(picture.height), picture.width * 4);
  EXPECT_GE(frame, 1) << "the screen shows a frame of the movie, upright and in its colours";
  EXPECT_LE(frame, 89);
  EXPECT_NE(r.err.find("movie preview: \"/MOVIE/game_op.usm\" ended"), std::string::npos) << r.err;
}

// The movie's sound goes through the sound engine's own output, so SDL's disk driver (which offers
// one device) writes it beside the game's sound. The sound device plays in real time, so this run
// keeps the real-time clock, which the movie's end then waits for.
TEST(MovieProgram, TheMovieIsHeardThroughTheGamesAudioOutput) {
  qvtest::E2eOwnRun own;
  const std::string raw = own.folder("disk") + "/out.raw";
  qvtest::E2eSpec spec;
  spec.args = kMovie;
  spec.frameClock = false;
  spec.env = " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + qvtest::quoted(raw);
  spec.frameLimit = 3000;
  spec.script = "wait movie preview: \"/MOVIE/game_op.usm\" ended\n0 quit\n";
  const qvtest::E2eRun r = own.run("disk", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("plays silent"), std::string::npos) << r.err;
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

TEST(MovieProgram, AMovieThatIsNotThereIsSaidAndThePlayGoesOn) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --movie /MOVIE/none.usm";
  spec.frameLimit = 2000;
  spec.script = "wait movie preview: \"/MOVIE/none.usm\" cannot be played\n10 quit\n";
  const qvtest::E2eRun r = own.run("missing", spec);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"/MOVIE/none.usm\" is not in volume 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("movie preview: \"/MOVIE/none.usm\" cannot be played"), std::string::npos) << r.err;
}

}  // namespace
