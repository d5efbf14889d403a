// The loading indicator's clock: when busy loading makes it show, how it fades in and out, and how
// short gaps between loads are bridged; and its window over a data folder on the headless GL context,
// which waits for its animation and texture before it draws anything.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "../graphics/prim/PrimFixture.h"
#include "../ui/UiFixture.h"
#include "LogCapture.h"
#include "SsaWriter.h"
#include "TempDataFolder.h"
#include "anim2d/ssa/SsaGame.h"
#include "game/core/GameLoading.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Runs `frames` frames with the given busy state; true when any of them drew.
bool run(LoadingTimer& t, int frames, bool busy) {
  bool drew = false;
  for (int i = 0; i < frames; ++i) drew = loadingTimerStep(&t, busy, kDt) || drew;
  return drew;
}

TEST(LoadingIndicator, ShowsOnlyAfterThreeSecondsOfBusyLoading) {
  struct Case {
    int busyFrames;
    bool shows;
  };
  for (const Case c : {Case{174, false} /* 2.9 s */, Case{180, false} /* exactly 3 s */, Case{186, true} /* 3.1 s */}) {
    LoadingTimer t;
    EXPECT_EQ(run(t, c.busyFrames, true), c.shows) << c.busyFrames;
  }
}

TEST(LoadingIndicator, FadesInOverOneSecondAndOutAfterTheLoadsEnd) {
  LoadingTimer t;
  run(t, 186, true);
  ASSERT_EQ(t.shown, 1);
  const float first = t.alpha;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 0.2f);
  run(t, 30, true);
  EXPECT_NEAR(t.alpha, first + 30 * kDt, 1e-4f) << "half a second later: half way";
  run(t, 40, true);
  EXPECT_FLOAT_EQ(t.alpha, 1.0f) << "full after one second, and no further";

  // Loading stops: three frames still count as busy, then it fades out at 1.4 per second.
  const float before = t.busyTime;
  EXPECT_TRUE(run(t, 3, false));
  EXPECT_FLOAT_EQ(t.alpha, 1.0f);
  EXPECT_NEAR(t.busyTime, before + 3 * kDt, 1e-4f);
  EXPECT_TRUE(run(t, 1, false));
  EXPECT_EQ(t.busyTime, 0.0f);
  EXPECT_NEAR(t.alpha, 1.0f - kDt * kLoadingFadeOutRate, 1e-4f);
  EXPECT_TRUE(run(t, 41, false)) << "still fading";
  EXPECT_FALSE(run(t, 10, false)) << "gone after 1 / 1.4 s";
  EXPECT_EQ(t.shown, 0);
  EXPECT_EQ(t.alpha, 0.0f);
}

TEST(LoadingIndicator, AGapOfThreeFramesKeepsTheCountAndAFourthResetsIt) {
  LoadingTimer t;
  run(t, 120, true);
  run(t, 3, false);
  EXPECT_NEAR(t.busyTime, 123 * kDt, 1e-4f) << "the gap still counts as loading";
  EXPECT_TRUE(run(t, 64, true)) << "so 2 + 1 more seconds show it";

  LoadingTimer u;
  run(u, 120, true);
  run(u, 4, false);
  EXPECT_EQ(u.busyTime, 0.0f);
  EXPECT_FALSE(run(u, 64, true)) << "a longer gap starts the count again";
}

// The window as the boot makes it, drawn one frame a second so the three seconds pass in a few frames.
class LoadingWindow : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    if (HasFatalFailure()) return;
    windows_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(windows_->ok());
    ASSERT_TRUE(ssaGameInit());
    frameRateSetSource([] { return 1.0f; });
    loadingSetBusyPrioritySource([] { return 2; });
  }
  void TearDown() override {
    loadingWindowDestroy();
    if (extra_ != nullptr) gptRelease(extra_);
    if (files_) {
      settle();
      fsoTerm();
    }
    ssaGameTerm();
    loadingSetBusyPrioritySource(nullptr);
    frameRateSetSource(nullptr);
    windows_.reset();
    PrimTest::TearDown();
  }

  // The SYSTEM archive with these of the indicator's files, bound as volume 0.
  void mount(bool animation, bool texture, bool brokenAnimation = false) {
    qvtest::PackFiles files = {{"probe.txt", qvtest::bytesOf("probe")}};
    if (animation)
      files.push_back({"global/loading/loading.ssa", brokenAnimation ? qvtest::bytesOf("no animation in here")
                                                                      : qvtools::writeSsa(qvtools::ssaExampleAnimation())});
    if (texture) files.push_back({"global/loading/tex01.tid", qvtools::ssaExampleTexture()});
    ASSERT_TRUE(data_.writePack("data/SYSTEM", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    files_ = true;
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
  }
  // Lets every pending load finish (textures and bank completions), at most 10 s.
  static bool settle() {
    const uint64_t limit = platform::os::monotonicMicros() + 10000000;
    while (fsoIsBusy() || gptGetListCount(GptList::Loading) > 0) {
      if (platform::os::monotonicMicros() > limit) return false;
      gptUpdate();
      fsoUpdate();
      platform::os::sleepMicros(500);
    }
    return true;
  }
  // A load of priority 2 left pending (nothing dispatches it): the file layer counts as busy.
  void keepBusy() {
    extra_ = gptLoad(kFsoVolumeSystem, "/probe.txt", "busy", 2, false, false);
    ASSERT_NE(extra_, nullptr);
    ASSERT_TRUE(fsoIsLoading(2));
  }
  // `n` drawn frames of a second each; true when the indicator drew in the last one.
  static bool draw(int n) {
    WndObject* win = loadingWindowGet();
    for (int i = 0; i < n && win != nullptr; ++i) wndSendMessage(win, kWndMsgDrawAfterBack, 0, 0);
    return loadingIsShown();
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  qvtest::TempDataFolder data_;
  bool files_ = false;
  TextureRecord* extra_ = nullptr;
};

TEST_F(LoadingWindow, DrawsOnceItsAnimationAndTextureAreInAndLoadingHasBeenBusyForThreeSeconds) {
  mount(true, true);
  ASSERT_NE(loadingWindowCreate(), nullptr);
  // Its own two files are pending: busy for five seconds, but nothing to draw with yet.
  ASSERT_TRUE(fsoIsLoading(2));
  EXPECT_FALSE(draw(5));
  ASSERT_TRUE(settle());
  EXPECT_FALSE(draw(1)) << "loaded, but nothing is loading now";
  keepBusy();
  EXPECT_FALSE(draw(3)) << "three seconds are not more than three";
  EXPECT_TRUE(draw(1));
  // Loading ends: three frames still count, then it fades out at 1.4 a second.
  gptRelease(extra_);
  extra_ = nullptr;
  ASSERT_TRUE(settle());
  EXPECT_TRUE(draw(3));
  EXPECT_FALSE(draw(1));
}

struct MissingArt {
  const char* name;
  bool animation, texture, broken;
  const char* logged;  // the warning that says why
};

void PrintTo(const MissingArt& c, std::ostream* os) { *os << c.name; }

class LoadingWindowWithout : public LoadingWindow, public ::testing::WithParamInterface<MissingArt> {};

TEST_P(LoadingWindowWithout, ItsAnimationOrTextureItNeverDraws) {
  const MissingArt& c = GetParam();
  qvtest::LogCapture log;
  mount(c.animation, c.texture, c.broken);
  ASSERT_NE(loadingWindowCreate(), nullptr);
  ASSERT_TRUE(settle());
  keepBusy();
  EXPECT_FALSE(draw(10)) << "ten seconds of loading";
  EXPECT_TRUE(log.contains(c.logged, qv::LogLevel::Warn)) << c.logged;
}

INSTANTIATE_TEST_SUITE_P(
    Art, LoadingWindowWithout,
    ::testing::Values(MissingArt{"AnimationFile", false, true, false, "\"/global/loading/loading.ssa\" cannot be requested"},
                      MissingArt{"UsableAnimation", true, true, true, "loading.ssa\" is not a usable animation"},
                      MissingArt{"TextureFile", true, false, false, "\"/global/loading/tex01.tid\" cannot be requested"}),
    [](const ::testing::TestParamInfo<MissingArt>& info) { return std::string(info.param.name); });

}  // namespace
