// The movie renderer and its graph: a writer-made movie plays in order at its times, loops back to
// where its first frame showed, pauses and resumes, and ends with the complete event.

#include <gtest/gtest.h>

#include <vector>

#include "MovieFixture.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/movie/TestPattern.h"
#include "platform/movie/WmfDemuxFilter.h"
#include "platform/os/Clock.h"

namespace {

using namespace platform::movie;

struct Seen {
  int32_t frame;
  uint64_t micros;
};

// Polls the renderer's newest frame like the movie manager would, for `millis`.
std::vector<Seen> watch(MoviePlayer& player, int millis, bool handleEvents = true) {
  std::vector<Seen> seen;
  const uint64_t start = platform::os::monotonicMicros();
  while (platform::os::monotonicMicros() - start < static_cast<uint64_t>(millis) * 1000) {
    if (handleEvents) player.handleGraphEvents();
    if (player.takeNewFrame()) {
      player.lockFrames();
      const uint8_t* f = player.newestFrame();
      const int32_t n = f != nullptr ? readTestPattern(f, player.frameWidth(), player.frameHeight(),
                                                        static_cast<size_t>(player.frameWidth()) * 4)
                                     : -1;
      player.unlockFrames();
      if (n >= 0 && (seen.empty() || seen.back().frame != n))
        seen.push_back({n, platform::os::monotonicMicros() - start});
    }
    platform::os::sleepMicros(2000);
  }
  return seen;
}

TEST(MoviePlayer, FramesArriveInOrderAtTheirTimesAndTheMovieEnds) {
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  EXPECT_EQ(player.bufferWidth(), 256);
  EXPECT_EQ(player.bufferHeight(), 128);
  player.play(false);
  EXPECT_TRUE(player.isPlaying());
  const std::vector<Seen> seen = watch(player, 1600);
  ASSERT_GE(seen.size(), 20u);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].frame, seen[i - 1].frame);
  EXPECT_EQ(seen.back().frame, 29);
  // Frame n shows at n / 30 s after the start, give or take a loaded machine.
  for (const Seen& s : seen) EXPECT_GE(s.micros + 20000, static_cast<uint64_t>(s.frame) * 1000000 / 30) << s.frame;
  EXPECT_FALSE(player.isPlaying()) << "the complete event stopped the graph";
}

}  // namespace

namespace {

TEST(MoviePlayer, ALoopingMovieGoesBackToWhereItsFirstFrameShowed) {
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  player.play(true);
  const std::vector<Seen> seen = watch(player, 2600);
  EXPECT_TRUE(player.isPlaying());
  EXPECT_GE(player.loopPosition(), 0.0);
  EXPECT_LT(player.loopPosition(), 0.1) << "stored when the first frame showed";
  size_t wraps = 0;
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].frame >= seen[i - 1].frame) continue;
    ++wraps;
    EXPECT_GE(seen[i - 1].frame, 27) << "the first pass ran to its end";
    EXPECT_LE(seen[i].frame, static_cast<int32_t>(player.loopPosition() * 30) + 2) << "back at the loop position";
  }
  EXPECT_GE(wraps, 1u);
}

TEST(MoviePlayer, APauseHoldsThePictureAndResumeGoesOnFromThere) {
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  player.play(false);
  const std::vector<Seen> before = watch(player, 400);
  ASSERT_FALSE(before.empty());
  player.pauseGraph();
  EXPECT_TRUE(player.isPlaying()) << "paused by request still counts as playing";
  const std::vector<Seen> held = watch(player, 400);
  EXPECT_LE(held.size(), 1u) << "at most the frame that was on its way";
  player.resumeGraph();
  const std::vector<Seen> after = watch(player, 1400);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front().frame, before.back().frame - 1) << "it goes on from where it stopped";
  EXPECT_EQ(after.back().frame, 29);
}

}  // namespace
