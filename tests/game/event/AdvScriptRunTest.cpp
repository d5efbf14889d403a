// Events on the real script loader pool and file manager: scripts made with the event-script builder
// are read from a pack archive, run from "main" by the work frame and end the event; a damaged
// container ends its event without bookkeeping.

#include <gtest/gtest.h>

#include "EventScriptBuilder.h"
#include "EventTestKit.h"
#include "TempDataFolder.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"

namespace {

// Plays events through the real file manager and script loader in place of the fakes. SetUp writes
// a pack with one whole script and one cut short, binds it as the game volume, then starts the
// script system and the loader on top. playToEnd() turns all these layers with the task tree until
// the event part is gone, and the tests then read what the fakes recorded. TearDown stops the
// event first and the file manager last, since the layers between them depend on it.
class EventScriptRun : public eventtest::EventTest {
 protected:
  void SetUp() override {
    eventtest::EventTest::SetUp();
    if (HasFatalFailure()) return;
    qvtest::FakeEventServices::Options real;
    real.fakeScripts = false;
    real.fakeFiles = false;
    // Assigning the new fakes directly would build them while the old ones still live, and the old
    // destructor would run after the new constructor.
    fake_ = nullptr;
    fake_ = std::make_unique<qvtest::FakeEventServices>(real);

    qvtest::EventScriptBuilder ok;
    ok.data(".data ticks int = 0").main("addto ticks, 1").waitFrames(3);
    const std::vector<uint8_t> okCl3 = ok.container();
    ASSERT_FALSE(okCl3.empty()) << ok.error();
    std::vector<uint8_t> damaged = okCl3;
    // Keeps the first third of a valid container, so its start is still that of a real one.
    damaged.resize(damaged.size() / 3);
    ASSERT_TRUE(data_.writePack("data/GAME", {{qvtest::EventScriptBuilder::packPath(7), okCl3},
                                              {qvtest::EventScriptBuilder::packPath(8), damaged}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
    JsInitConfig config;
    config.workCount = 16;
    config.subWorkCount = 32;
    ASSERT_TRUE(JS_Init(config));
    ASSERT_TRUE(stcm2LoaderInit(8, 0, 0, 1));
    stcm2RegisterCl3Handler();
  }
  void TearDown() override {
    advShutdown();
    stcm2LoaderTerm();
    JS_Term();
    cl3UploadRegisterHandler(kCl3TypeScript, nullptr);
    stcm2LoaderSetCl3(nullptr);
    fsoTerm();
    eventtest::EventTest::TearDown();
  }
  // Frames of the whole game loop until the part is gone (twenty seconds at most).
  bool playToEnd() {
    const uint64_t limit = platform::os::monotonicMicros() + 20000000;
    // The limit is real time and not a frame count, because the files are really read; the short
    // sleep gives that work time between frames.
    while (advGetPartWork() != nullptr && platform::os::monotonicMicros() < limit) {
      // File results are taken in first, then finished scripts, then the script frame begins, so
      // the task tree sees what arrived in the same turn.
      fsoUpdate();
      stcm2LoaderCollect();
      JS_FrameBegin(1);
      frame();
      platform::os::sleepMicros(500);
    }
    return advGetPartWork() == nullptr;
  }
  qvtest::TempDataFolder data_;
};

TEST_F(EventScriptRun, ABuiltScriptPlaysFromMainToItsEnd) {
  fake_->addRule(7, 7, 2, 5);
  fake_->sceneMode = 3;
  ASSERT_TRUE(advStartEvent(7));
  ASSERT_TRUE(playToEnd());
  EXPECT_TRUE(fake_->flagSet(7));
  EXPECT_EQ(eventtest::flowCalls(), (std::vector<std::string>{"end world", "area 5"}));
  EXPECT_EQ(stcm2LoaderGetActiveCount(), 0) << "the slot went back";
}

TEST_F(EventScriptRun, ADamagedContainerEndsItsEventWithoutBookkeeping) {
  // With a rule in place, the empty lists below come from the damaged script and not from having
  // nothing to record.
  fake_->addRule(7, 8, 1);
  fake_->sceneMode = 3;
  ASSERT_TRUE(advStartEvent(8));
  ASSERT_TRUE(playToEnd());
  EXPECT_TRUE(fake_->flags().empty());
  EXPECT_TRUE(fake_->walks().empty());
  EXPECT_TRUE(eventtest::flowCalls().empty());
  EXPECT_FALSE(advStartEvent(9)) << "no such script in the archive";
}

}  // namespace
