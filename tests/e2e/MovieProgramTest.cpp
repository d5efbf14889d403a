// The program plays the sample data's movie full screen (--movie): the picture on the screen is the
// movie's test pattern, the movie ends and the program goes on; a movie that is not in the archive is
// said once and the program runs on.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"
#include "platform/movie/TestPattern.h"

namespace {

using qvtest::quoted;

class MovieProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const qvtest::ToolResult sample =
        qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " sample " + quoted(dir_.file("data")), dir_, "sample");
    ASSERT_EQ(sample.status, 0) << sample.err;
  }
  qvtest::ToolResult run(const std::string& movie, int frames, const std::string& extra, const std::string& name) {
    return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + quoted(QV_QUORVALE_PATH) +
                                  " --frames " + std::to_string(frames) + " --data " + quoted(dir_.file("data")) +
                                  " --store " + quoted(dir_.file("store-" + name)) + " --log-file " +
                                  quoted(dir_.file(name + ".log")) + " --movie " + quoted(movie) + " " + extra,
                              dir_, name);
  }
  std::string log(const std::string& name) const { return qvtest::readWholeFile(dir_.file(name + ".log")); }
  qvtest::TempDir dir_;
};

TEST_F(MovieProgram, TheSampleMovieShowsFullScreenAndEnds) {
  const std::string png = dir_.file("movie.png");
  const qvtest::ToolResult shown = run("/MOVIE/game_op.usm", 45, "--screenshot " + quoted(png), "shown");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(log("shown").find("movie preview: playing \"/MOVIE/game_op.usm\""), std::string::npos) << log("shown");
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(png, picture));
  const int32_t frame = platform::movie::readTestPattern(picture.rgba.data(), static_cast<int32_t>(picture.width),
                                                         static_cast<int32_t>(picture.height), picture.width * 4);
  EXPECT_GE(frame, 1) << "the screen shows a frame of the movie, upright and in its colours";
  EXPECT_LE(frame, 89);

  // Three seconds of movie in 60-frame seconds, with room for a loaded machine.
  const qvtest::ToolResult ended = run("/MOVIE/game_op.usm", 600, "", "ended");
  ASSERT_EQ(ended.status, 0) << ended.err;
  EXPECT_NE(log("ended").find("movie preview: \"/MOVIE/game_op.usm\" ended"), std::string::npos) << log("ended");
}

TEST_F(MovieProgram, AMovieThatIsNotThereIsSaidAndThePlayGoesOn) {
  const qvtest::ToolResult r = run("/MOVIE/none.usm", 10, "", "missing");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"/MOVIE/none.usm\" is not in volume 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("movie preview: \"/MOVIE/none.usm\" cannot be played"), std::string::npos) << r.err;
}

}  // namespace
