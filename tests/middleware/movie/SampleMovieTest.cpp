// The sample's movies as its MOVIE archive holds them: each is a painted scene, and what the decoders
// give back frame by frame is the painter's picture (within the codec's loss), never the numbered
// test pattern, and it moves.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MovieFixture.h"
#include "SampleData.h"
#include "SampleMovieArt.h"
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
  qvtest::TempDir dir;
  ASSERT_TRUE(qvtools::writeSampleDataSet(dir.path(), nullptr));
  PackFileSystem pack;
  ASSERT_TRUE(pack.Mount((dir.path() + "/data/MOVIE").c_str()));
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

}  // namespace
