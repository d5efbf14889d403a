// The sample's movies as its MOVIE archive holds them: each is a painted scene, and what the decoders
// give back frame by frame is the painter's picture (within the codec's loss), never the numbered
// test pattern, and it moves; the opening and the event movie have music, not a steady tone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MovieFixture.h"
#include "SampleSet.h"
#include "SampleMovieArt.h"
#include "SampleMovieSound.h"
#include "SampleMovieSpec.h"
#include "TempDir.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/movie/TestPattern.h"
#include "platform/os/Clock.h"

namespace {

using Frame = std::vector<uint8_t>;

struct FrameDrivenClock {
  FrameDrivenClock() { platform::os::setFrameDrivenClock(true); }
  ~FrameDrivenClock() { platform::os::setFrameDrivenClock(false); }
};

// Every frame the player renders, in order: on the frame-driven clock none is missed.
std::vector<Frame> decodeAll(std::vector<uint8_t> bytes, int32_t& width, int32_t& height) {
  FrameDrivenClock clock;
  platform::movie::MoviePlayer player;
  std::vector<Frame> frames;
  if (player.buildGraph(std::make_unique<qvtest::MemoryStream>(std::move(bytes)), "sample") != platform::movie::kMovieOk)
    return frames;
  width = player.frameWidth();
  height = player.frameHeight();
  player.play(false);
  for (int poll = 0; poll < 20000 && player.isPlaying(); ++poll) {
    player.handleGraphEvents();
    if (player.takeNewFrame()) {
      player.lockFrames();
      const uint8_t* f = player.newestFrame();
      if (f != nullptr) frames.emplace_back(f, f + static_cast<size_t>(width) * height * 4);
      player.unlockFrames();
    }
    platform::os::advanceFrameDrivenClock(60.0f);
  }
  return frames;
}

// Mean difference per colour channel (0 .. 255).
double meanDifference(const Frame& a, const Frame& b) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i += 4, n += 3)
    for (size_t k = 0; k < 3; ++k) sum += std::abs(int(a[i + k]) - int(b[i + k]));
  return n == 0 ? 255.0 : sum / static_cast<double>(n);
}

TEST(SampleMovies, EachShowsItsPaintedSceneMovingFrameByFrame) {
  ASSERT_FALSE(qvtest::sampleSet().empty());
  PackFileSystem pack;
  ASSERT_TRUE(pack.Mount((qvtest::sampleSet() + "/data/MOVIE").c_str()));
  struct Case {
    std::string path;
    platform::movie::TestMovieSpec doc;
  };
  std::vector<Case> cases = {{"MOVIE/game_op.usm", qvtools::sampleMovieSpec()},
                             {"MOVIE/game_event.usm", qvtools::sampleEventMovieSpec()}};
  for (int n = 0; n < qvtools::kSampleLogoCount; ++n)
    cases.push_back({"LOGO/logo0" + std::to_string(n) + ".usm", qvtools::sampleLogoSpec(n)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    ASSERT_TRUE(pack.LoadFile(c.path.c_str(), bytes, size));
    int32_t w = 0, h = 0;
    const std::vector<Frame> shown = decodeAll(std::vector<uint8_t>(bytes.get(), bytes.get() + size), w, h);
    ASSERT_EQ(w, c.doc.width);
    ASSERT_EQ(h, c.doc.height);
    ASSERT_EQ(shown.size(), static_cast<size_t>(c.doc.frames));
    Frame painted(shown[0].size());
    for (int32_t f = 0; f < c.doc.frames; ++f) {
      EXPECT_EQ(platform::movie::readTestPattern(shown[f].data(), w, h, static_cast<size_t>(w) * 4), -1) << f;
      qvtools::paintSampleMovieFrame(painted.data(), w, h, f, c.doc.frames, c.doc.painterVariant);
      EXPECT_LT(meanDifference(shown[f], painted), 6.0) << "frame " << f << " is the painter's";
    }
    // Its last frame is no longer its first: the scene moves (a logo's emblem grows out of the dark
    // over a small part of the picture, so the bar is low).
    EXPECT_GT(meanDifference(shown.front(), shown.back()), 5.0);
  }
}

// What the sound decoder gives back is the written track (its loudness rises and falls with the
// notes), and that track is music: the level swells and dies away and the strongest pitch moves from
// note to note.
TEST(SampleMovies, TheOpeningAndTheEventMovieSoundAsChordsAndATune) {
  struct Case {
    const std::vector<uint8_t>& bytes;
    platform::movie::TestMovieSpec doc;
  };
  for (const Case& c : {Case{qvtools::sampleMovieBytes(), qvtools::sampleMovieSpec()},
                        Case{qvtools::sampleEventMovieBytes(), qvtools::sampleEventMovieSpec()}}) {
    const platform::movie::TestMovieSpec& doc = c.doc;
    SCOPED_TRACE(doc.title);
    uint32_t rate = 0;
    const std::vector<float> heard = qvtest::decodedMovieSound(c.bytes, rate);
    ASSERT_EQ(rate, static_cast<uint32_t>(doc.sampleRate));
    const double length = static_cast<double>(doc.frames) / doc.fps;
    ASSERT_NEAR(static_cast<double>(heard.size()) / rate, length, 0.15);
    const std::vector<float> written = qvtest::writtenSampleMovieSound(length, doc.painterVariant, rate, heard.size());
    const size_t window = rate / 50;  // 20 ms
    const std::vector<float> levels = qvtest::soundLevels(heard, window);
    EXPECT_GT(qvtest::levelCorrelation(qvtest::soundLevels(written, window), levels, 5), 0.9)
        << "the decoded loudness follows the written notes";
    // Away from the fade at either end, the loudest moment is well over twice the quietest.
    const auto inner = std::minmax_element(levels.begin() + 5, levels.end() - 15);
    ASSERT_GT(*inner.second, 0.05f) << "it is heard";
    EXPECT_GT(*inner.second, 2.0f * *inner.first) << "the level swells and falls";
    // The strongest pitch of each tenth of a second: the tune's notes, several of them.
    std::set<int32_t> notes;
    for (size_t at = 0; at + rate / 10 <= heard.size(); at += rate / 10)
      notes.insert(qvtest::strongestNote(heard.data() + at, rate / 10, rate));
    notes.erase(-1);
    int32_t count = 0;
    const qvtools::SampleMovieNote* track = qvtools::sampleMovieNotes(doc.painterVariant, count);
    for (int32_t n : notes) {
      bool played = false;
      for (int32_t k = 0; k < count; ++k) played = played || track[k].midi == n;
      EXPECT_TRUE(played) << "note " << n << " is one of the track's";
    }
    EXPECT_GE(notes.size(), 4u);
  }
}

}  // namespace
