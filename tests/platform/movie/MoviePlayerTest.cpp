// The movie renderer and its graph: a writer-made movie plays in order at its times, loops back to
// where its first frame showed, pauses and resumes, and ends with the complete event.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "MovieFixture.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/movie/TestPattern.h"
#include "platform/movie/WmfDemuxFilter.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using namespace platform::movie;

struct Seen {
  int32_t frame;
  uint64_t micros;
};

// Polls the renderer's newest frame like the movie manager would, for `millis` of the game clock (or
// until the movie has stopped, when `untilStopped`). A frame-driven clock moves a 60th of a second a
// look; a real one is slept on.
std::vector<Seen> watch(MoviePlayer& player, int millis, bool handleEvents = true, bool untilStopped = false) {
  std::vector<Seen> seen;
  const uint64_t start = platform::os::gameMicros();
  while (platform::os::gameMicros() - start < static_cast<uint64_t>(millis) * 1000) {
    if (handleEvents) player.handleGraphEvents();
    if (player.takeNewFrame()) {
      player.lockFrames();
      const uint8_t* f = player.newestFrame();
      const int32_t n = f != nullptr ? readTestPattern(f, player.frameWidth(), player.frameHeight(),
                                                        static_cast<size_t>(player.frameWidth()) * 4)
                                     : -1;
      player.unlockFrames();
      if (n >= 0 && (seen.empty() || seen.back().frame != n))
        seen.push_back({n, platform::os::gameMicros() - start});
    }
    if (untilStopped && !player.isPlaying()) break;
    if (platform::os::frameDrivenClock())
      platform::os::advanceFrameDrivenClock(60.0f);
    else
      platform::os::sleepMicros(2000);
  }
  return seen;
}

// The game clock frame-driven while it lives.
struct FrameDrivenClock {
  FrameDrivenClock() { platform::os::setFrameDrivenClock(true); }
  ~FrameDrivenClock() { platform::os::setFrameDrivenClock(false); }
};

TEST(MoviePlayer, FramesArriveInOrderAtTheirTimesAndTheMovieEnds) {
  FrameDrivenClock clock;
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  EXPECT_EQ(player.bufferWidth(), 256);
  EXPECT_EQ(player.bufferHeight(), 128);
  player.play(false);
  EXPECT_TRUE(player.isPlaying());
  // On the frame-driven clock a loaded machine cannot make the poll miss frames: every one shows, in
  // order (the limit only bounds a movie that never ends).
  const std::vector<Seen> seen = watch(player, 120000, true, true);
  ASSERT_EQ(seen.size(), 30u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].frame, static_cast<int32_t>(i));
  // Frame n shows at n / 30 s after the start, within a poll.
  for (const Seen& s : seen) EXPECT_GE(s.micros + 20000, static_cast<uint64_t>(s.frame) * 1000000 / 30) << s.frame;
  EXPECT_FALSE(player.isPlaying()) << "the complete event stopped the graph";
}

}  // namespace

namespace {

// On the frame-driven clock, so the first pass is seen whole however slow the machine.
TEST(MoviePlayer, ALoopingMovieGoesBackToWhereItsFirstFrameShowed) {
  FrameDrivenClock clock;
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  player.play(true);
  const std::vector<Seen> seen = watch(player, 1600);
  size_t wrapAt = 0;
  for (size_t i = 1; i < seen.size() && wrapAt == 0; ++i)
    if (seen[i].frame < seen[i - 1].frame) wrapAt = i;
  ASSERT_NE(wrapAt, 0u) << "it never went back";
  EXPECT_TRUE(player.isPlaying());
  EXPECT_GE(player.loopPosition(), 0.0);
  EXPECT_LT(player.loopPosition(), 0.1) << "stored when the first frame showed";
  // The first pass, every frame of it in order, and the wrap no sooner than the pass could end.
  for (size_t i = 0; i < wrapAt; ++i) EXPECT_EQ(seen[i].frame, static_cast<int32_t>(i)) << i;
  const Seen& back = seen[wrapAt];
  EXPECT_EQ(wrapAt, 30u) << "the first pass ran to its end";
  EXPECT_GE(back.micros - seen.front().micros, 1000000u - 1000000 / 30);
  EXPECT_LE(back.frame, static_cast<int32_t>(player.loopPosition() * 30) + 2) << "back at the loop position";

  // Paused in the middle of the second pass, it resumes there: positions count from the loop.
  int32_t at = -1;
  for (int tries = 0; tries < 200 && (at < 8 || at > 20); ++tries) {
    const std::vector<Seen> now = watch(player, 10);
    if (!now.empty()) at = now.back().frame;
  }
  ASSERT_TRUE(at >= 8 && at <= 20) << at;
  player.pauseGraph();
  player.resumeGraph();
  const std::vector<Seen> after = watch(player, 300);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front().frame, at - 1);
  EXPECT_LE(after.front().frame, at + 8);
}

// The sound the SDL "disk" driver wrote while `play` ran, as levels of 5 ms windows.
template <typename Play>
std::vector<float> heard(Play play) {
  qvtest::TempDir tmp;
  const std::string output = tmp.file("movie.raw");
  {
    const qvtest::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    const qvtest::ScopedEnv file("SDL_DISKAUDIOFILE", output.c_str());
    play();  // the output is closed with the graph, and the file written
  }
  std::vector<uint8_t> raw;
  if (!platform::os::readWholeFile(output, raw)) return {};
  return qvtest::soundLevels(raw, 2, 22050 / 200);
}

TEST(MoviePlayer, ALoopingMoviesSoundRunsOnWithoutAGapAtTheLoopPoint) {
  int32_t wraps = 0;
  const std::vector<float> w = heard([&] {
    MoviePlayer player;
    ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
              kMovieOk);
    player.play(true);
    // Three passes of the one-second movie, then a stop; the picture says when it went back.
    int32_t last = -1;
    const uint64_t start = platform::os::monotonicMicros();
    while (wraps < 3 && platform::os::monotonicMicros() - start < 20000000) {
      for (const Seen& s : watch(player, 100)) {
        if (s.frame < last) ++wraps;
        last = s.frame;
      }
    }
    EXPECT_TRUE(player.isPlaying());
    player.tearDownGraph();
  });
  ASSERT_EQ(wraps, 3);
  // The tone is a quarter of full scale (0.35 RMS); from its start to the stop no 5 ms goes quiet.
  const auto first = std::find_if(w.begin(), w.end(), [](float v) { return v > 0.25f; });
  const auto last = std::find_if(w.rbegin(), w.rend(), [](float v) { return v > 0.25f; }).base();
  ASSERT_GT(last - first, 500) << "three passes of sound were written";
  const auto quiet = std::find_if(first, last, [](float v) { return v < 0.09f; });
  EXPECT_EQ(quiet, last) << "a gap " << (quiet - first) * 5 << " ms after the sound began";
}

// On the frame-driven clock, so what the looks see does not depend on the machine's speed.
TEST(MoviePlayer, APauseHoldsThePictureAndResumeGoesOnFromThere) {
  FrameDrivenClock clock;
  MoviePlayer player;
  ASSERT_EQ(player.buildGraph(std::make_unique<qvtest::MemoryStream>(qvtest::movieBytes(qvtest::smallMovie())), "small"),
            kMovieOk);
  player.play(false);
  const std::vector<Seen> before = watch(player, 400);
  ASSERT_FALSE(before.empty());
  player.pauseGraph();
  EXPECT_TRUE(player.isPlaying()) << "paused by request still counts as playing";
  const std::vector<Seen> held = watch(player, 400);
  EXPECT_TRUE(held.empty()) << "the picture holds";
  player.resumeGraph();
  const std::vector<Seen> after = watch(player, 1400);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front().frame, before.back().frame) << "it goes on from where it stopped";
  EXPECT_EQ(after.back().frame, 29);
}

}  // namespace

namespace {

MediaType rgb32(int32_t width, int32_t height) {
  MediaType t;
  t.major = MajorType::Video;
  t.sub = SubType::Rgb32;
  t.formatType = FormatType::VideoInfo;
  t.video.bitmap.width = width;
  t.video.bitmap.height = height;
  t.video.bitmap.bitCount = 32;
  return t;
}

// A bottom-up B, G, R, X picture whose row r (counted from the top) holds (x & 255, r & 255, 7).
void fillBottomUp(MediaSample& sample, int32_t width, int32_t height) {
  uint8_t* p = sample.data();
  for (int32_t row = height - 1; row >= 0; --row)
    for (int32_t x = 0; x < width; ++x) {
      *p++ = 7;                                 // blue
      *p++ = static_cast<uint8_t>(row & 0xFF);  // green
      *p++ = static_cast<uint8_t>(x & 0xFF);    // red
      *p++ = 0;
    }
}

TEST(MovieRenderer, FramesBecomeTopDownRgbaInBuffersOfPowerOfTwoSides) {
  MoviePlayer player;
  InputPin* in = player.input();
  EXPECT_EQ(in->checkMediaType(rgb32(1280, 720)), kMovieOk);
  MediaType yuv = rgb32(1280, 720);
  yuv.sub = SubType::Wmv2;
  EXPECT_EQ(in->checkMediaType(yuv), kMovieFail) << "only RGB32 pictures";
  ASSERT_EQ(in->setMediaType(rgb32(1280, 720)), kMovieOk);
  EXPECT_EQ(player.bufferWidth(), 2048);
  EXPECT_EQ(player.bufferHeight(), 1024);
  ASSERT_EQ(player.run(0), kMovieOk);

  Allocator pool;
  int32_t count = 0;
  uint32_t size = 0;
  ASSERT_EQ(pool.setProperties(1, 1280 * 720 * 4, count, size), kMovieOk);
  ASSERT_EQ(pool.commit(), kMovieOk);
  SampleRef sample;
  ASSERT_EQ(pool.getBuffer(sample, 0, false), kMovieOk);
  fillBottomUp(*sample.get(), 1280, 720);
  ASSERT_TRUE(sample->setActualLength(1280 * 720 * 4));
  player.takeNewFrame();
  ASSERT_EQ(in->receive(sample.get()), kMovieOk);
  EXPECT_TRUE(player.takeNewFrame());
  player.lockFrames();
  const uint8_t* f = player.newestFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(player.frameWidth(), 1280);
  EXPECT_EQ(player.frameHeight(), 720);
  for (const auto& [x, row] : {std::pair{0, 0}, {1279, 0}, {5, 300}, {200, 719}}) {
    const uint8_t* px = f + (static_cast<size_t>(row) * 1280 + x) * 4;  // packed rows, top first
    EXPECT_EQ(px[0], x & 0xFF) << x << "," << row;
    EXPECT_EQ(px[1], row & 0xFF) << x << "," << row;
    EXPECT_EQ(px[2], 7);
    EXPECT_EQ(px[3], 255) << "opaque";
  }
  player.unlockFrames();

  // A sample shorter than the picture it claims is not read past its end.
  ASSERT_TRUE(sample->setActualLength(1000));
  EXPECT_EQ(in->receive(sample.get()), kMovieOk);
  player.stop();
}

TEST(MovieRenderer, ATopDownPictureIsNotCopied) {
  MoviePlayer player;
  InputPin* in = player.input();
  ASSERT_EQ(in->setMediaType(rgb32(16, -8)), kMovieOk);
  EXPECT_EQ(player.bufferHeight(), 8);
  ASSERT_EQ(player.run(0), kMovieOk);
  Allocator pool;
  int32_t count = 0;
  uint32_t size = 0;
  ASSERT_EQ(pool.setProperties(1, 16 * 8 * 4, count, size), kMovieOk);
  ASSERT_EQ(pool.commit(), kMovieOk);
  SampleRef sample;
  ASSERT_EQ(pool.getBuffer(sample, 0, false), kMovieOk);
  std::fill(sample->data(), sample->data() + sample->size(), 0xAB);
  ASSERT_TRUE(sample->setActualLength(16 * 8 * 4));
  ASSERT_EQ(in->receive(sample.get()), kMovieOk);
  player.lockFrames();
  const uint8_t* f = player.newestFrame();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0], 0) << "the buffer stays as it was made";
  player.unlockFrames();
  player.stop();
}

}  // namespace
