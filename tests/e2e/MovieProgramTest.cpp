// The program plays the sample data's movie full screen (--movie): the picture on the screen is the
// movie's painted scene, its music is heard through the game's audio output, the movie ends and the
// program goes on; a movie that is not in the archive is said once and the program runs on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "MovieFixture.h"
#include "MovieWriter.h"
#include "PngRead.h"
#include "SampleMovieArt.h"
#include "SampleMovieSpec.h"

namespace {

constexpr const char* kMovie = " --movie /MOVIE/game_op.usm";

// The painter's frame that the screen shows, read at the middle of each of the movie's pixels (the
// movie fills the screen), and its mean difference per colour channel.
int32_t paintedFrameShown(const qvtest::PngImage& picture, const qvtools::MovieDocument& doc, double& difference) {
  std::vector<uint8_t> painted(static_cast<size_t>(doc.width) * doc.height * 4);
  difference = 255.0;
  int32_t shown = -1;
  for (int32_t f = 0; f < doc.frames; ++f) {
    qvtools::paintSampleMovieFrame(painted.data(), doc.width, doc.height, f, doc.frames, doc.painterVariant);
    double sum = 0;
    for (int32_t y = 0; y < doc.height; ++y)
      for (int32_t x = 0; x < doc.width; ++x) {
        const size_t sx = (2 * static_cast<size_t>(x) + 1) * picture.width / (2 * doc.width);
        const size_t sy = (2 * static_cast<size_t>(y) + 1) * picture.height / (2 * doc.height);
        const uint8_t* s = &picture.rgba[(sy * picture.width + sx) * 4];
        const uint8_t* p = &painted[(static_cast<size_t>(y) * doc.width + x) * 4];
        for (int k = 0; k < 3; ++k) sum += std::abs(int(s[k]) - int(p[k]));
      }
    const double mean = sum / (3.0 * doc.width * doc.height);
    if (mean < difference) {
      difference = mean;
      shown = f;
    }
  }
  return shown;
}

// Plays `path` with --movie and takes a picture `after` frames in: the screen shows the painter's
// frame, upright and in its colours, between `first` and `last`; the movie ends and the program goes
// on. On the frame-driven clock the movie's time is the frames' time, so the picture is the same
// however fast the machine decodes.
void expectPaintedMovieShown(const std::string& path, const qvtools::MovieDocument& doc, int after, int32_t first,
                             int32_t last) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --movie " + path;
  spec.frameLimit = 2000;
  spec.smallWindow = false;
  spec.script = "wait movie preview: playing \"" + path + "\"\n" + std::to_string(after) +
                " shot @/shown.png\nwait movie preview: \"" + path + "\" ended\n0 quit\n";
  const qvtest::E2eRun r = own.run("movie", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << "the movie ends\n" << r.err;
  EXPECT_NE(r.err.find("movie preview: \"" + path + "\" ended"), std::string::npos) << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(r.file("shown.png"), picture)) << r.err;
  double difference = 0;
  const int32_t frame = paintedFrameShown(picture, doc, difference);
  EXPECT_LT(difference, 10.0) << "the screen shows frame " << frame << " of the painted movie";
  EXPECT_GE(frame, first);
  EXPECT_LE(frame, last);
}

TEST(MovieProgram, TheSampleMovieShowsFullScreenAndEnds) {
  expectPaintedMovieShown("/MOVIE/game_op.usm", qvtools::sampleMovieDocument(), 30, 10, 60);
}

TEST(MovieProgram, TheEventMovieAndALogoShowTheirOwnScenes) {
  expectPaintedMovieShown("/MOVIE/game_event.usm", qvtools::sampleEventMovieDocument(), 30, 10, 50);
  expectPaintedMovieShown("/LOGO/logo01.usm", qvtools::sampleLogoSpec(1), 10, 2, 14);
}

// The movie's sound goes through the sound engine's own output, so SDL's disk driver (which offers
// one device) writes it beside the game's sound: what is heard is the movie's music, its loudness
// rising and falling with the written notes and its tune moving from note to note. The sound device
// plays in real time, so this run keeps the real-time clock, which the movie's end then waits for.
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
  // The engine's mix: 32-bit float samples, two channels at 48 kHz (the disk driver's default device).
  constexpr uint32_t kRate = 48000;
  const std::string bytes = qvtest::readWholeFile(raw);
  const size_t frames = bytes.size() / 8;
  ASSERT_GT(frames, kRate / 2);
  const auto* samples = reinterpret_cast<const float*>(bytes.data());
  std::vector<float> heard(frames);
  for (size_t i = 0; i < frames; ++i) heard[i] = 0.5f * (samples[2 * i] + samples[2 * i + 1]);
  const qvtools::MovieDocument doc = qvtools::sampleMovieDocument();
  const double length = static_cast<double>(doc.frames) / doc.fps;
  const std::vector<float> written =
      qvtest::writtenSampleMovieSound(length, doc.painterVariant, kRate, static_cast<size_t>(length * kRate));
  const size_t window = kRate / 50;  // 20 ms
  const std::vector<float> levels = qvtest::soundLevels(heard, window);
  ASSERT_GT(*std::max_element(levels.begin(), levels.end()), 0.05f) << "the movie is heard";
  EXPECT_GT(qvtest::levelCorrelation(qvtest::soundLevels(written, window), levels, static_cast<int32_t>(levels.size())),
            0.85)
      << "the loudness heard follows the movie's notes";
  std::set<int32_t> notes;
  for (size_t at = 0; at + kRate / 10 <= heard.size(); at += kRate / 10)
    notes.insert(qvtest::strongestNote(heard.data() + at, kRate / 10, kRate));
  notes.erase(-1);
  EXPECT_GE(notes.size(), 4u) << "the tune is heard";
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
