// What a save made during play records, through the game's own road: the game core set up as the
// boot does, the scene flow handing play to a base whose start sets the scene mode as the base would,
// the save job writing the slot. The play-time clocks read the program's monotonic clock, which the
// test drives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeClock.h"
#include "FakeDbFiles.h"
#include "TempStore.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/SaveJob.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The slot list answers the scripted row at once.
struct PlayRecordScriptedList {
  static inline int32_t row = 1;
  static bool open(bool) { return true; }
  static int32_t step() { return row; }
  static void close() {}
};

// A walk that always leads to the world base, as a new game's first rule would.
const int32_t kWorldRule[5] = {kGameDecisionWorld, 0, 0, 0, 0};
const uint8_t* toWorld(int32_t, int32_t, const void** cursor) {
  if (*cursor != nullptr) {
    *cursor = nullptr;
    return nullptr;
  }
  *cursor = kWorldRule;
  return reinterpret_cast<const uint8_t*>(kWorldRule);
}

class PlayRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    ASSERT_EQ(gtfInit(), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    ASSERT_TRUE(gameCoreSetup());
    // The bases' own starts set the scene mode as they open.
    GameSceneFlowHooks hooks;
    hooks.startWorld = [] {
      gameCoreSetSceneMode(kGameSceneWorldBase);
      return true;
    };
    hooks.startArea = [](int32_t) {
      gameCoreSetSceneMode(kGameSceneAreaBase);
      return true;
    };
    hooks.startTitle = [](int32_t) { gameCoreSetSceneMode(kGameSceneTitle); };
    gameSceneFlowSetHooks(hooks);
    gameSceneFlowSetDecisionWalk(toWorld);
    SaveSlotListHost host;
    host.open = PlayRecordScriptedList::open;
    host.step = PlayRecordScriptedList::step;
    host.close = PlayRecordScriptedList::close;
    saveSetSlotListHost(host);
    gameCoreSetSceneMode(kGameSceneTitle);
  }
  void TearDown() override {
    saveSetSlotListHost(SaveSlotListHost{});
    gameSceneFlowSetDecisionWalk(nullptr);
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    gameCoreTerminate();
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateHooks({});
    gtfTerm();
    wndTerm();
    mlMemory::Release();
  }

  // Saves into slot row (1-based) through the save job, stepped as a screen steps it; the file.
  Bytes saveTo(int32_t row) {
    PlayRecordScriptedList::row = row;
    SaveJob* job = saveJobStartSave();
    EXPECT_NE(job, nullptr);
    if (job == nullptr) return {};
    // The worker writes on its own thread: wait on the job, not on a time.
    for (int i = 0; saveJobIsBusy(job) && i < 100000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(saveJobGetResult(job), kSaveJobDone);
    EXPECT_TRUE(saveJobRelease(job));
    Bytes image;
    EXPECT_EQ(saveLoadSlot(row - 1, nullptr, image), SlotState::Usable);
    return image;
  }
  static std::string playTimeOf(const Bytes& image) {
    char text[64] = "";
    if (image.size() == kDbSaveImageSize) dbImageFormatPlayTime(image.data(), text, sizeof text);
    return text;
  }

  qvtest::FakeClock clock_;
  qvtest::TempStore store_;
  qvtest::FakeDbFiles files_;
  qvtest::FakeDbTextures textures_;
  std::unique_ptr<uint8_t[]> storage_;
};

TEST_F(PlayRecord, ANewGameSavedInTheWorldBaseAfterTwoSecondsOfPlayRecordsBoth) {
  dbNewGame();
  clock_.advanceMillis(3000);  // still at the title: not play
  gameCoreResumeDefault();     // the title's new game hands play to the world base
  ASSERT_EQ(gameCoreGetSceneMode(), kGameSceneWorldBase);
  clock_.advanceMillis(2000);
  const Bytes saved = saveTo(2);
  ASSERT_EQ(saved.size(), kDbSaveImageSize);
  EXPECT_EQ(dbImageGetI32(saved.data(), dbimg::kSceneMode), kGameSceneWorldBase);
  EXPECT_EQ(playTimeOf(saved), "Play time      0:00:02");
  EXPECT_FALSE(dbImageIsOutsideField(saved.data()));

  clock_.advanceMillis(61500);
  uint32_t m = 0, s = 0;
  dbGetPlayTime(nullptr, &m, &s, nullptr, nullptr, nullptr);
  EXPECT_EQ(m * 60 + s, 63u) << "the clock runs on after the save";
}

TEST_F(PlayRecord, ALoadedGameResumedInAnAreaBaseCountsOnFromItsStoredTime) {
  Bytes image(kDbSaveImageSize);
  ASSERT_TRUE(dbCopySaveImageForSave(image.data(), image.size()));
  for (uint32_t i = 0; i < 6; ++i) dbImageSetU32(image.data(), dbimg::kPlayTime + 4 * i, i < 3 ? 1 + i : 0);
  ASSERT_TRUE(dbApplySaveImage(image.data(), image.size(), true));
  clock_.advanceMillis(4000);  // the load and the title's hand-over
  GameSavedPlace place;
  place.sceneMode = kGameSceneAreaBase;
  place.areaId = 2;
  place.areaExists = true;
  gameCoreResumeAt(place);
  ASSERT_EQ(gameCoreGetSceneMode(), kGameSceneAreaBase);
  clock_.advanceMillis(5000);
  const Bytes saved = saveTo(7);
  EXPECT_EQ(dbImageGetI32(saved.data(), dbimg::kSceneMode), kGameSceneAreaBase);
  EXPECT_EQ(playTimeOf(saved), "Play time      1:02:08");
  uint32_t rs = 0;
  dbGetRunTime(nullptr, nullptr, &rs, nullptr, nullptr, nullptr);
  EXPECT_EQ(rs, 5u) << "the run clock counts from the hand-over after a full load";
}

}  // namespace
