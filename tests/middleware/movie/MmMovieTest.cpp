// The movie manager and the movie middleware over writer-made movies in a writer-made MOVIE archive:
// frames reach the "movie" texture in order at their times, loops, pauses, stops, fades, queued
// requests, and damaged movies that end with a reason while the game goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "MovieLayerFixture.h"
#include "TempDir.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/CriMana.h"
#include "middleware/movie/MovieSteps.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"

namespace {

using movietest::FakeTexture;
using movietest::fakeTextures;
using movietest::MovieLayerTest;

constexpr int32_t kMovieVolume = 4;
constexpr const char* kSmall = "/MOVIE/small.usm";
constexpr const char* kOther = "/MOVIE/other.usm";

// 128 x 64, 20 frames: told apart from the small movie by its size.
qvtools::MovieDocument otherMovie() {
  qvtools::MovieDocument doc = qvtest::smallMovie();
  doc.width = 128;
  doc.height = 64;
  doc.frames = 20;
  return doc;
}

qvtest::PackFiles twoMovies() {
  return {{kSmall, qvtest::movieBytes(qvtest::smallMovie())}, {kOther, qvtest::movieBytes(otherMovie())}};
}

struct Seen {
  int32_t frame;
  uint64_t micros;
};

class MmMovie : public MovieLayerTest {
 protected:
  // Watches player `index` for `seconds` of frames, noting each new frame number the texture shows.
  // The frames shown over `seconds`, or until the first time the picture goes back, when `untilWrap`.
  std::vector<Seen> watch(int32_t index, double seconds, bool untilWrap = false) {
    std::vector<Seen> seen;
    const uint64_t start = platform::os::gameMicros();
    while (platform::os::gameMicros() - start < static_cast<uint64_t>(seconds * 1e6)) {
      frame();
      const int32_t n = shownFrame(index);
      if (n >= 0 && (seen.empty() || seen.back().frame != n)) {
        seen.push_back({n, platform::os::gameMicros()});
        if (untilWrap && seen.size() >= 2 && n < seen[seen.size() - 2].frame) break;
      }
    }
    return seen;
  }
};

TEST_F(MmMovie, AMovieOfThePackPlaysIntoTheMovieTextureInOrderAtItsTimesAndEnds) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_EQ(h, player(0));
  EXPECT_EQ(player(0)->state, kMmMovieOpened);
  EXPECT_EQ(mmMovieGetFrame(h, nullptr, nullptr), nullptr) << "nothing before the first frame";
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  ASSERT_EQ(fakeTextures().size(), 1u);
  const FakeTexture& texture = *fakeTextures()[0];
  EXPECT_EQ(texture.name, "movie");
  // The movie's own size, not a fixed one.
  EXPECT_EQ(texture.width, 160);
  EXPECT_EQ(texture.height, 96);
  int32_t w = 0, h2 = 0;
  EXPECT_NE(mmMovieGetFrame(h, &w, &h2), nullptr);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h2, 96);
  EXPECT_EQ(mmMovieCountPlaying(-1), 1);
  EXPECT_EQ(mmMovieCountPlaying(0), 1);
  EXPECT_EQ(mmMovieCountPlaying(1), 0);
  EXPECT_FALSE(mmMovieAllIdle());

  const std::vector<Seen> seen = watch(0, 1.6);
  ASSERT_GE(seen.size(), 15u) << "most frames are seen at 60 game frames a second";
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i].frame, seen[i - 1].frame);
  EXPECT_GE(seen.back().frame, 27) << "to the end, give or take the last frame's 33 ms";
  // Each frame shows at its own time: how late it is seen against n / 30 s varies only by the game's
  // frame, where a burst or a slow clock would spread it by far more.
  double earliest = 1e9, latest = -1e9;
  for (const Seen& s : seen) {
    const double lateness = static_cast<double>(s.micros - seen.front().micros) / 1e6 - s.frame / 30.0;
    earliest = std::min(earliest, lateness);
    latest = std::max(latest, lateness);
  }
  EXPECT_LT(latest - earliest, 0.1) << "frames are not paced at 30 a second";
  // The end: released, the texture gone, nothing to draw.
  ASSERT_TRUE(framesUntil([&] { return h->active == 0; }, 3.0));
  EXPECT_EQ(mmMovieGetFrame(h, nullptr, nullptr), nullptr);
  EXPECT_TRUE(texture.released);
  EXPECT_EQ(mmMovieCountPlaying(-1), 0);
  EXPECT_TRUE(mmMovieAllIdle());
  EXPECT_FALSE(manaIsActive()) << "the graph is torn down";
}

TEST_F(MmMovie, TheTextureHoldsTheFirstPictureInTheFrameItIsReadyAndNeverABlackOneBeforeIt) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_NE(h, nullptr);
  platform::movie::MoviePlayer* renderer = manaGetRenderer();
  ASSERT_NE(renderer, nullptr);
  // Frames without a pause, so the game looks many times before the first picture is decoded.
  bool ready = false;
  const uint64_t limit = platform::os::monotonicMicros() + 10000000;
  for (int frames = 0; !ready && platform::os::monotonicMicros() < limit; ++frames) {
    // Converted before this frame's step: the step puts it in the texture, for this frame's draw.
    ready = player(0)->state == kMmMoviePlaying && renderer->hasPicture();
    frame(false);
    if (mmMovieGetFrame(h, nullptr, nullptr) != nullptr) {
      ASSERT_GE(shownFrame(0), 0) << "a texture without a picture of the movie was offered in frame " << frames;
    }
    if (ready) {
      EXPECT_GE(shownFrame(0), 0) << "the picture that was ready is not shown";
    }
  }
  // Which picture that is depends on how long the machine stalled since the graph converted the
  // first one, so only its presence is checked.
  EXPECT_TRUE(ready);
}

TEST_F(MmMovie, ALoopingMovieRestartsAtItsLoopPositionUntilStopped) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_NE(h, nullptr);
  const std::vector<Seen> seen = watch(0, 10.0, true);
  size_t wraps = 0;
  for (size_t i = 1; i < seen.size(); ++i) {
    if (seen[i].frame >= seen[i - 1].frame) continue;
    ++wraps;
    EXPECT_LT(seen[i].micros - seen[i - 1].micros, 100000u) << "no gap at the loop point";
    EXPECT_GE(seen[i - 1].frame, 20) << "the pass ran to its end";
    EXPECT_LE(seen[i].frame, 3) << "back where the first frame showed";
    EXPECT_GE(seen[i].micros - seen.front().micros + 50000,
              static_cast<uint64_t>(20 - std::min(seen.front().frame, 20)) * 1000000 / 30)
        << "no sooner than the pass could have ended";
  }
  EXPECT_GE(wraps, 1u);
  EXPECT_EQ(h->active, 1);
  mmMovieStop(0, 0);
  EXPECT_EQ(mmMovieGetFrame(h, nullptr, nullptr), nullptr) << "a stop lets go of the texture at once";
  ASSERT_TRUE(framesUntil([&] { return h->active == 0; }, 2.0));
  EXPECT_TRUE(mmMovieAllIdle());
}

TEST_F(MmMovie, PauseBitsOfThePlayerAndTheWindowHoldTheMovieUntilBothAreClear) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 3; }));
  mmHandlePause(h, 1);
  manaEngineSetActive(1);  // the window lost the focus too
  EXPECT_EQ(manaGetPauseBits(), kManaPauseByPlayer | kManaPauseByWindow);
  mmHandlePause(h, 0);  // the player resumes; the window still holds it
  EXPECT_EQ(manaGetPauseBits(), kManaPauseByWindow);
  framesFor(0.1);
  const int32_t held = shownFrame(0);
  const std::vector<Seen> during = watch(0, 0.5);
  EXPECT_LE(during.size(), 1u) << "the picture holds";
  if (!during.empty()) {
    EXPECT_LE(during.back().frame, held + 1);
  }
  EXPECT_EQ(h->active, 1) << "a paused movie still plays";
  EXPECT_EQ(manaPlayerGetStatus(static_cast<CriManaPlayerHn>(h->movie)), kManaStatusPlaying);
  manaEngineSetActive(0);
  EXPECT_EQ(manaGetPauseBits(), 0);
  const std::vector<Seen> after = watch(0, 1.4);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front().frame, held) << "it goes on from where it held";
  EXPECT_GE(after.back().frame, 27);
}

TEST_F(MmMovie, BufferFramesAreKeptWithinOneToSixty) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(player(0)->bufferFrames, 8u) << "after an open";
  const struct {
    uint32_t asked;
    uint32_t kept;
  } cases[] = {{0, 1}, {1, 1}, {25, 25}, {60, 60}, {61, 60}, {1000, 60}};
  for (const auto& c : cases) {
    mmMovieSetBufferFrames(h, c.asked);
    EXPECT_EQ(player(0)->bufferFrames, c.kept) << c.asked;
  }
  mmMovieSetBufferFrames(player(1), 25);
  EXPECT_EQ(player(1)->bufferFrames, 0u) << "an inactive player keeps its value";
}

TEST_F(MmMovie, AStopBeforeTheHeaderIsReadyEndsThePlayerWithoutStartingIt) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_NE(h, nullptr);
  mmMovieStop(0, 0);
  EXPECT_EQ(player(0)->stopBeforeStart, 1);
  bool started = false;
  ASSERT_TRUE(framesUntil([&] {
    started = started || manaIsActive() || player(0)->work != nullptr;
    return h->active == 0;
  }, 2.0));
  EXPECT_FALSE(started);
  EXPECT_TRUE(fakeTextures().empty()) << "no texture was made";
}

TEST_F(MmMovie, ASecondRequestOnABusyPlayerStartsAfterTheFirstStops) {
  start(twoMovies());
  mmSetQueueAllowed(1);
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  EXPECT_EQ(mmMoviePlay(kMovieVolume, kOther, 0, 0), h) << "the busy player is given back";
  EXPECT_EQ(player(0)->restartPending, 1);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0 && fakeTextures().back()->width == 128; }));
  EXPECT_EQ(fakeTextures().size(), 2u);
  EXPECT_TRUE(fakeTextures()[0]->released);
  EXPECT_EQ(fakeTextures()[1]->height, 64);
  EXPECT_STREQ(player(0)->moviePath, kOther);
  ASSERT_TRUE(framesUntil([&] { return h->active == 0; }, 3.0)) << "the second, not looping, ends";
}

TEST_F(MmMovie, AMovieWaitingForTheOtherPlayerStartsWhenThatOneEnds) {
  start(twoMovies());
  mmPlayHandle* first = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  mmPlayHandle* second = mmMoviePlay(kMovieVolume, kOther, 1, 0);
  ASSERT_EQ(second, player(1));
  // Its header becomes ready while the first still plays; it waits past that step.
  framesFor(0.3);
  EXPECT_EQ(player(1)->state, kMmMovieOpened);
  EXPECT_EQ(player(1)->work, nullptr);
  ASSERT_TRUE(framesUntil([&] { return first->active == 0; }, 3.0));
  ASSERT_TRUE(framesUntil([&] { return shownFrame(1) >= 0; }, 3.0)) << "it starts once the first is gone";
  EXPECT_EQ(fakeTextures().back()->width, 128);
}

TEST_F(MmMovie, AFadingStopLowersTheVolumeOverTheFadeTimeThenStops) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  EXPECT_EQ(manaGetVolume(), 0) << "full volume";
  mmMovieStop(1, -1);
  EXPECT_EQ(player(0)->state, kMmMovieFading);
  // 0.8 s at 60 frames a second: 48 steps of 1/48.
  for (int i = 0; i < 24; ++i) frame(false);
  EXPECT_NEAR(h->volume, 0.5f, 0.01f);
  EXPECT_NEAR(manaGetVolume(), -602, 4);
  EXPECT_EQ(h->active, 1);
  for (int i = 0; i < 25; ++i) frame(false);  // one more for the rounding of 48 float steps
  EXPECT_LE(h->volume, 0.0f);
  ASSERT_TRUE(framesUntil([&] { return h->active == 0; }, 2.0));
}

// The event movie player sets the volume of its movie every frame; a movie that ends by itself
// must still stop and let go of its player.
TEST_F(MmMovie, AMovieWhoseCallerSetsItsVolumeEveryFrameStillEndsByItself) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_TRUE(framesUntil([&] {
    mmHandleSetVolume(h, 1.0f, 0);
    return h->active == 0;
  }, 5.0)) << "state " << player(0)->state;
  EXPECT_EQ(player(0)->work, nullptr);
}

TEST_F(MmMovie, TheMovieClassVolumeScalesTheMovieVolume) {
  start(twoMovies());
  mmSetMovieVolume(0.5f);
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  frame();
  EXPECT_EQ(manaGetVolume(), -602);
  mmSetMovieVolume(0.0f);
  frame();
  EXPECT_EQ(manaGetVolume(), -10000);
}

TEST_F(MmMovie, RequestsThatCannotBeMetReturnNull) {
  start(twoMovies());
  EXPECT_EQ(mmMoviePlay(kMovieVolume, "/MOVIE/none.usm", 0, 0), nullptr) << "no such file";
  EXPECT_EQ(player(0)->active, 0);
  EXPECT_EQ(mmMoviePlay(kMovieVolume, kSmall, 2, 0), nullptr) << "no player 2";
  ASSERT_EQ(mmMoviePlay(kMovieVolume, kSmall, -1, 0), player(0));
  ASSERT_EQ(mmMoviePlay(kMovieVolume, kOther, -1, 0), player(1));
  EXPECT_EQ(mmMoviePlay(kMovieVolume, kOther, -1, 0), nullptr) << "both players busy";
}

TEST_F(MmMovie, DamagedMoviesEndWithAReasonAndTheNextMoviePlays) {
  const std::vector<uint8_t>& good = qvtest::movieBytes(qvtest::smallMovie());
  std::vector<uint8_t> scrambled = good;
  for (size_t i = scrambled.size() / 3; i < scrambled.size(); i += 7) scrambled[i] ^= 0xA5;
  const struct {
    const char* path;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"/MOVIE/cut_header.usm", std::vector<uint8_t>(good.begin(), good.begin() + 40), "runs past the end of the file"},
      {"/MOVIE/garbage.usm", std::vector<uint8_t>(4000, 0x5A), "not an ASF movie"},
      {"/MOVIE/scrambled.usm", scrambled, "is damaged"},
      // Cut in the middle of its packets: what there is plays, then it ends.
      {"/MOVIE/cut_data.usm", std::vector<uint8_t>(good.begin(), good.begin() + good.size() * 3 / 5), ""},
  };
  qvtest::PackFiles files = twoMovies();
  for (const auto& c : cases) files.push_back({c.path, c.bytes});
  start(files);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    qvtest::LogCapture log;
    mmPlayHandle* h = mmMoviePlay(kMovieVolume, c.path, 0, 0);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(framesUntil([&] { return h->active == 0 && mmMovieAllIdle(); }, 8.0)) << "the player is freed";
    if (*c.reason != 0) {
      EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn));
    }
  }
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 0);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  EXPECT_EQ(h, player(0));
}

TEST_F(MmMovie, TheSoundReachesTheAudioOutputAtTheMovieVolume) {
  // What the device plays is measured against the movie's steps: in real time.
  useRealTime();
  qvtest::TempDir tmp;
  const std::string output = tmp.file("movie.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  framesFor(1.5);
  mmSetMovieVolume(0.5f);  // -602 hundredths of a decibel: half the amplitude
  framesFor(1.5);
  mmHandlePause(h, 1);
  framesFor(0.8);
  mmHandlePause(h, 0);
  framesFor(0.8);
  mmMovieStop(0, 0);
  ASSERT_TRUE(framesUntil([&] { return h->active == 0; }, 2.0));
  mmCoreTerm();  // the movie layer goes with it, and the output is closed and written
  core_ = false;
  unsetenv("SDL_DISKAUDIOFILE");
  setenv("SDL_AUDIODRIVER", "dummy", 1);

  std::vector<uint8_t> raw;
  ASSERT_TRUE(platform::os::readWholeFile(output, raw));
  const std::vector<float> w = qvtest::soundLevels(raw, 2, 22050 / 20);  // 50 ms windows
  ASSERT_GT(w.size(), 40u);
  const float full = 0.5f / std::sqrt(2.0f);  // the tone's amplitude is half of full scale
  auto near = [](float v, float want) { return std::fabs(v - want) < 0.15f * want; };
  const auto loud = std::find_if(w.begin(), w.end(), [&](float v) { return near(v, full); });
  ASSERT_NE(loud, w.end()) << "the tone never reached its level";
  // A window cut by the volume change can read near half by chance, so the halved level must hold
  // for a few windows in a row.
  const std::vector<float> halfRun(5, 0.0f);
  const auto half =
      std::search(loud, w.end(), halfRun.begin(), halfRun.end(), [&](float v, float) { return near(v, full / 2); });
  ASSERT_NE(half, w.end()) << "the movie volume did not halve it";
  // It stays there, nothing louder.
  EXPECT_GE(std::count_if(half, w.end(), [&](float v) { return near(v, full / 2); }), 15);
  EXPECT_EQ(std::count_if(half, w.end(), [&](float v) { return v > full * 0.6f; }), 0);
  // A loaded machine can starve the output for a window or two; the pause is the first long silence.
  const std::vector<float> silentRun(10, 0.0f);
  const auto paused = std::search(half, w.end(), silentRun.begin(), silentRun.end(),
                                  [](float v, float) { return v < 0.002f; });
  ASSERT_NE(paused, w.end()) << "the pause silenced it for most of its length";
  const auto resumed = std::find_if(paused, w.end(), [&](float v) { return near(v, full / 2); });
  ASSERT_NE(resumed, w.end()) << "and the resume brought it back";
}

// The middleware's own rules -----------------------------------------------------------------------------

TEST_F(MmMovie, TheMiddlewareReportsTheRealSizeOnceItsHeaderStepHasRun) {
  start(twoMovies());
  CriManaPlayerHn p = criManaPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  criManaPlayer_SetFile(p, fsoGetVolumeBinder(kMovieVolume), kOther);
  criManaPlayer_DecodeHeader(p);
  CriManaMovieInfo info;
  info.valid = 1;
  EXPECT_EQ(criManaPlayer_GetMovieInfo(p, &info), 0);
  EXPECT_EQ(info.valid, 0);
  EXPECT_EQ(manaPlayerGetStatus(p), kManaStatusHeaderRequested);
  manaExecuteMain();
  EXPECT_EQ(manaPlayerGetStatus(p), kManaStatusHeaderReady);
  ASSERT_EQ(criManaPlayer_GetMovieInfo(p, &info), 1);
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.width, 128);
  EXPECT_EQ(info.height, 64);
  manaExecuteMain();
  EXPECT_EQ(manaPlayerGetStatus(p), kManaStatusHeaderSeen) << "ready lasts one step";
  manaExecuteMain();
  EXPECT_EQ(manaPlayerGetStatus(p), kManaStatusHeaderSeen);
  manaPlayerRelease(p);
}

TEST(ManaVolume, LinearVolumesBecomeHundredthsOfADecibel) {
  const struct {
    float volume;
    int32_t hundredths;
  } cases[] = {{1.0f, 0}, {0.5f, -602}, {0.25f, -1204}, {0.0f, -10000}, {-1.0f, -10000}, {2.0f, 0}};
  for (const auto& c : cases) EXPECT_EQ(manaVolumeToHundredths(c.volume), c.hundredths) << c.volume;
}

TEST_F(MmMovie, AllThirtyRecordsCanBeTakenAndNoMore) {
  start(twoMovies());  // the core holds two
  std::vector<CriManaPlayerHn> taken;
  for (CriManaPlayerHn p = criManaPlayer_Create(nullptr, nullptr, 0); p != nullptr;
       p = criManaPlayer_Create(nullptr, nullptr, 0))
    taken.push_back(p);
  EXPECT_EQ(taken.size(), static_cast<size_t>(kManaPlayerCount - 2));
  manaPlayerRelease(taken.back());
  EXPECT_EQ(criManaPlayer_Create(nullptr, nullptr, 0), taken.back()) << "a released record is taken again";
  for (CriManaPlayerHn p : taken) manaPlayerRelease(p);
}

// The engine ends the file layer before the sound core: a movie playing at that moment must have let
// go of its archive file by then, or closing it later reaches a reader that is gone.
TEST_F(MmMovie, AMoviePlayingAtShutdownLetsGoOfItsFileBeforeTheFileLayerEnds) {
  start(twoMovies());
  mmPlayHandle* h = mmMoviePlay(kMovieVolume, kSmall, 0, 1);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(framesUntil([&] { return shownFrame(0) >= 0; }));
  sysResetSteps();
  sysSetStep(SysStep::FileManagerTerm, [](const EngineConfig&) {
    EXPECT_FALSE(manaLayerExists()) << "the movie layer is still up when the file layer ends";
    return fsoTerm();
  });
  movieRegisterSteps();
  EngineConfig config{};
  EXPECT_TRUE(sysGetStep(SysStep::FileManagerTerm)(config));
  files_ = false;
  sysResetSteps();
}

}  // namespace

// From manaLockFrames to manaUnlockFrames the layer's lock is held, so a graph being built (which
// takes the layer's lock, then the frame lock) waits instead of taking them in the other order.
TEST(ManaFramesLock, TheLayersLockIsHeldUntilTheFramesAreUnlocked) {
  manaLockFrames();
  manaLockFrames();  // nested pairs are allowed
  std::atomic<bool> through{false};
  std::thread other([&] {
    manaGetPauseBits();
    through.store(true);
  });
  manaUnlockFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(through.load()) << "the layer's lock was let go with a frame lock still held";
  manaUnlockFrames();
  other.join();
  EXPECT_TRUE(through.load());
  manaUnlockFrames();  // without a lock of ours held: nothing to let go
}
