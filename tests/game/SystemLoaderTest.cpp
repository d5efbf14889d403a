// The start-up loader: the save check's answer, and the logos in order, each ending by itself or all
// skipped by one press, with logos that cannot show passed over.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "FakePad.h"
#include "TempStore.h"
#include "game/core/SystemLoader.h"
#include "runtime/pad/Pad.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/task/PruvTask.h"
#include "sources/ctrl/PadSample.h"

namespace {

// A logo shows for `length` frames after it starts; a fade ends it after `fadeFrames` more.
struct FakeLogos {
  static inline std::vector<int32_t> started;
  static inline std::vector<std::string> paths;
  static inline std::vector<bool> movies;
  static inline int32_t refuse = -1;
  static inline int frames = 0;
  static inline int length = 5;
  static inline int fadeLeft = -1;
  static inline int fades = 0;
  static inline bool shown = false;

  static bool start(int32_t n, int32_t, const char* path, bool isMovie) {
    if (n == refuse) return false;
    started.push_back(n);
    paths.emplace_back(path);
    movies.push_back(isMovie);
    frames = 0;
    fadeLeft = -1;
    shown = true;
    return true;
  }
  static bool showing() { return shown; }
  static void fadeOut(float) {
    ++fades;
    fadeLeft = 3;
  }
  static void update(float) {
    if (fadeLeft >= 0 && --fadeLeft < 0) shown = false;
    if (++frames >= length && fadeLeft < 0) shown = false;
  }
  static void stop() { shown = false; }
};

class SystemLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeLogos::started.clear();
    FakeLogos::paths.clear();
    FakeLogos::movies.clear();
    FakeLogos::refuse = -1;
    FakeLogos::fades = 0;
    FakeLogos::shown = false;
    FakeLogos::length = 5;
    SystemLoaderLogoOps ops{FakeLogos::start, FakeLogos::showing, FakeLogos::fadeOut, FakeLogos::update,
                            FakeLogos::stop};
    systemLoaderSetLogoOps(&ops);
    ASSERT_TRUE(padInit(0, 32));
  }
  void TearDown() override {
    padTerm();
    systemLoaderSetLogoOps(nullptr);
  }

  // Runs the task as the DrawScreen phase does until it asks to end. With pressDuring, decide is
  // pressed in the tenth frame of that logo.
  void run(int32_t pressDuring = -1, int maxFrames = 20000) {
    EXPECT_EQ(systemLoaderTask(nullptr, kPruvTaskCreate, nullptr), kPruvRunChildren);
    EXPECT_TRUE(systemLoaderIsRunning());
    int frame = 0;
    for (; frame < maxFrames; ++frame) {
      const bool press = pressDuring >= 0 && FakeLogos::started.size() == static_cast<size_t>(pressDuring) + 1 &&
                         FakeLogos::frames == 10;
      pad_.setButtons(press ? kPadFaceRight : 0);
      // The save check runs on a thread of its own; frames take their time as real ones do.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      padUpdateAll(60.0f, 0);
      if (systemLoaderTask(nullptr, kPruvTaskRun, nullptr) == kPruvKill) break;
    }
    EXPECT_LT(frame, maxFrames) << "the loader never ended";
    systemLoaderTask(nullptr, kPruvTaskDestroy, nullptr);
    EXPECT_FALSE(systemLoaderIsRunning());
  }

  qvtest::TempStore store_;
  qvtest::FakePad pad_;
};

TEST_F(SystemLoaderTest, TheFourMoviesAndThePicturePlayInOrder) {
  run();
  EXPECT_EQ(FakeLogos::started, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  ASSERT_EQ(FakeLogos::paths.size(), 5u);
  EXPECT_EQ(FakeLogos::paths[0], "/LOGO/logo00.usm");
  EXPECT_EQ(FakeLogos::paths[4], "/protect/copy.tid");
  EXPECT_EQ(FakeLogos::movies, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(FakeLogos::fades, 0);
}

TEST_F(SystemLoaderTest, OnePressFadesTheCurrentLogoAndSkipsTheRest) {
  FakeLogos::length = 1000;
  run(/*pressDuring=*/0);
  EXPECT_EQ(FakeLogos::started, (std::vector<int32_t>{0}));
  EXPECT_EQ(FakeLogos::fades, 1);
}

TEST_F(SystemLoaderTest, APressDuringALaterLogoSkipsOnlyWhatFollows) {
  FakeLogos::length = 30;
  run(/*pressDuring=*/2);
  EXPECT_EQ(FakeLogos::started, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(FakeLogos::fades, 1);
}

TEST_F(SystemLoaderTest, ALogoThatCannotShowIsPassedOver) {
  FakeLogos::refuse = 1;
  run();
  EXPECT_EQ(FakeLogos::started, (std::vector<int32_t>{0, 2, 3, 4}));
}

TEST_F(SystemLoaderTest, TheSaveCheckTellsWhetherAnySaveExists) {
  run();
  EXPECT_FALSE(systemLoaderHasSave());
  const std::vector<uint8_t> image(64, 7);
  uint8_t info[kSlotInfoSize] = {};
  ASSERT_EQ(saveWriteSlotImage(37, info, image.data(), image.size()), SaveWrite::Ok);
  run();
  EXPECT_TRUE(systemLoaderHasSave());
  EXPECT_FALSE(systemLoaderHasDamagedStore());
}

}  // namespace
