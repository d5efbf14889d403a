// The ending and chapter-end save prompts on the real window system and save front end, with a
// scripted slot list over a temporary store: no at the ending goes to the title with nothing saved,
// a cancelled slot list and a failed save ask again, a chapter-end save writes slot 0 and the story
// goes on by game variable 500, and a prompt without its data still ends.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "../ui/UiFixture.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "TempStore.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameWindowHooks.h"
#include "game/core/SaveJob.h"
#include "game/event/AdvSound.h"
#include "game/world/GameEnding.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/common/UiSaveDialog.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

int32_t g_sceneModeForSave = 4;
int g_promptTitles = 0;
std::vector<int32_t> g_promptWalkKeys;

// The slot list: answers the scripted row (1 to 50, or -2 for a cancel) after a step.
struct PromptList {
  static inline int32_t row = -2;
  static inline int opened = 0;
  static inline int openFor = 0;
  static bool open(bool) {
    ++opened;
    openFor = 1;
    return true;
  }
  static int32_t step() { return openFor-- > 0 ? -1 : row; }
  static void close() {}
};

const uint8_t* promptRecordWalk(int32_t, int32_t key, const void** cursor) {
  g_promptWalkKeys.push_back(key);
  *cursor = nullptr;
  return nullptr;
}

class GamePrompt : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    dbSetSceneModeSource([] { return g_sceneModeForSave; });
    ASSERT_TRUE(dbCoreCreate());
    SaveSlotListHost host;
    host.open = PromptList::open;
    host.step = PromptList::step;
    host.close = PromptList::close;
    saveSetSlotListHost(host);
    PromptList::opened = 0;
    PromptList::row = -2;
    windows_ = std::make_unique<uitest::WindowSystem>();
    ASSERT_TRUE(windows_->ok());
    ASSERT_TRUE(padInit(0, 32));
    pad_ = std::make_unique<qvtest::FakePad>();
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(gameCoreSetup());
    g_promptTitles = 0;
    g_promptWalkKeys.clear();
    GameSceneFlowHooks flow;
    flow.startTitle = [](int32_t) { ++g_promptTitles; };
    gameSceneFlowSetHooks(flow);
    gameSceneFlowSetDecisionWalk(promptRecordWalk);
    gameEndingRegister();
    wndSetDefaultInput(gameCoreWindowPadCallback);
  }
  void TearDown() override {
    gtfGetManager()->KillAll();
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    gameCoreTerminate();
    gtfTerm();
    wndDestroyAll();
    wndSetDefaultInput(nullptr);
    windows_.reset();
    pad_.reset();
    padTerm();
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    gameSceneFlowSetDecisionWalk(nullptr);
    saveSetSlotListHost(SaveSlotListHost{});
    dbCoreDestroy();
    files_.completeAll();
    dbSetSceneModeSource(nullptr);
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // One frame as the game runs it: pad, tasks, then the window passes.
  void frame(uint32_t held = 0) {
    pad_->setButtons(held);
    padUpdateAll(60.0f, 0);
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void press(uint32_t button) {
    frame(button);
    frames(3);
  }
  GamePromptData* data() { return gamePromptGetData(gamePromptGetWindow()); }
  bool questionShown() {
    GamePromptData* d = data();
    return d != nullptr && d->dialog != nullptr && wndIsAlive(d->dialog);
  }
  // Frames until the question is up and takes input.
  void untilAsked() {
    for (int i = 0; i < 60 && !questionShown(); ++i) frame();
    ASSERT_TRUE(questionShown());
    frames(30);
  }
  // Frames until the save job has ended (its worker runs on a thread).
  void untilJobEnds() {
    // The file work runs on a worker thread: give it time between frames on a loaded machine.
    for (int i = 0; i < 100000 && data() != nullptr && data()->job != nullptr; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_TRUE(data() == nullptr || data()->job == nullptr) << "the save never ended";
  }
  void answerNo() {
    press(0x40);  // down to "no"
    press(padDecideMask);
  }

  qvtest::TempStore store_;
  qvtest::FakeDbFiles files_;
  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakePad> pad_;
  qvtest::LogCapture log_;
};

TEST_F(GamePrompt, NoAtTheEndingGoesToTheTitleWithNothingSavedButTheClearDataMade) {
  const uint64_t cycles = dbGetStat(DbStat::CycleCount);
  dbSetGameVar(40, 7);
  gameCoreSetSceneMode(kGameSceneWorldBase);
  ASSERT_TRUE(gameCoreStartEnding());
  EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneEnding);
  EXPECT_EQ(dbGetStat(DbStat::CycleCount), cycles + 1) << "the clear-data conversion comes first";
  EXPECT_EQ(dbGetGameVar(40), 0);
  untilAsked();
  answerNo();
  frames(2);
  EXPECT_EQ(gamePromptGetWindow(), nullptr);
  EXPECT_EQ(g_promptTitles, 1);
  EXPECT_EQ(PromptList::opened, 0);
  for (int32_t slot = 0; slot < 50; ++slot) EXPECT_EQ(saveReadSlot(slot, nullptr), SlotState::Missing) << slot;
}

TEST_F(GamePrompt, ACancelledSlotListAndAFailedSaveAskAgainAndOnlyNoOrASaveEnds) {
  gameCoreSetSceneMode(kGameSceneWorldBase);
  ASSERT_TRUE(gameCoreStartEnding());
  untilAsked();
  PromptList::row = -2;  // the player backs out of the slot list
  press(padDecideMask);
  EXPECT_EQ(PromptList::opened, 1);
  untilJobEnds();
  untilAsked();
  EXPECT_EQ(data()->finished, 0);

  // A folder at the pending name: the store cannot write slot 5, and the job shows it until closed.
  std::filesystem::create_directory(store_.file("data0004.sav.new"));
  PromptList::row = 5;
  press(padDecideMask);
  EXPECT_EQ(PromptList::opened, 2);
  for (int i = 0; i < 100000 && !uiSaveMessageIsOpen(); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(uiSaveMessageIsOpen());
  frames(60);
  EXPECT_TRUE(uiSaveMessageIsOpen()) << "the message waits for the player";
  press(padDecideMask);
  untilJobEnds();
  untilAsked();
  EXPECT_EQ(data()->finished, 0) << "a failed save asks again";
  EXPECT_EQ(g_promptTitles, 0);

  answerNo();
  frames(2);
  EXPECT_EQ(g_promptTitles, 1);
}

TEST_F(GamePrompt, AChapterEndSaveWritesSlotZeroAndTheStoryGoesOnByVariable500) {
  dbSetGameVar(kGameChapterKeyVar, 12);
  g_sceneModeForSave = kGameSceneChapterSave;
  ASSERT_TRUE(gameCoreStartChapterSave());
  EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneChapterSave);
  untilAsked();
  PromptList::row = 1;
  press(padDecideMask);
  untilJobEnds();
  frames(2);
  EXPECT_EQ(saveReadSlot(0, nullptr), SlotState::Usable);
  EXPECT_EQ(gamePromptGetWindow(), nullptr);
  ASSERT_EQ(g_promptWalkKeys.size(), 1u);
  EXPECT_EQ(g_promptWalkKeys[0], 12);
  g_sceneModeForSave = 4;
}

TEST_F(GamePrompt, APromptWhoseDataCannotBeMadeReportsItselfOver) {
  std::vector<void*> blocks;
  while (void* b = mlMemory::AllocInterface(64u << 10, "fill")) blocks.push_back(b);
  for (size_t size : {4096u, 256u, 64u, 16u})
    while (void* b = mlMemory::AllocInterface(size, "fill")) blocks.push_back(b);
  WndObject* win = gamePromptOpen(GamePromptKind::ChapterSave);
  for (void* b : blocks) mlMemory::FreeInterface(b);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(gamePromptGetData(win), nullptr);
  EXPECT_EQ(gamePromptCommand0(win), 1);
  wndDestroy(win);
}

// The ending's movie record and its steps: a fake movie of `g_movieFrames` frames at "/MOVIE/game_ed.usm".
int g_movieFrames = 0;
int g_movieStops = 0;
std::string g_moviePath;
mmPlayHandle* const kMovie = reinterpret_cast<mmPlayHandle*>(0x80);

void fakeMoviePort() {
  AdvSoundPort port{};
  port.moviePlay = [](int32_t, const char* path) -> mmPlayHandle* {
    g_moviePath = path != nullptr ? path : "";
    return g_movieFrames > 0 ? kMovie : nullptr;
  };
  port.isPlaying = [](mmPlayHandle* h) { return h == kMovie && g_movieFrames-- > 0; };
  port.setVolume = [](mmPlayHandle*, float, int32_t) {};
  port.pause = [](mmPlayHandle*, int32_t) {};
  port.movieStop = [] { ++g_movieStops; };
  port.movieFrame = [](mmPlayHandle*) -> TextureRecord* { return nullptr; };
  advSetSoundPort(&port);
}

TEST_F(GamePrompt, TheEndingsMovieStepsPlayItFadeItOnAPressAndThenAsk) {
  fakeMoviePort();
  g_movieStops = 0;
  ASSERT_TRUE(gameCoreStartEnding());
  frame();
  ASSERT_NE(data(), nullptr);
  ASSERT_NE(data()->movie, nullptr) << "the ending keeps a movie record";

  // A press fades the movie out over 0.3 s; then the question comes.
  g_movieFrames = 100000;
  ASSERT_TRUE(gamePromptStartMovie(gamePromptGetWindow()));
  EXPECT_EQ(g_moviePath, "/MOVIE/game_ed.usm");
  frames(10);
  EXPECT_FALSE(questionShown()) << "the movie plays first";
  frame(padCancelMask);
  int faded = 0;
  while (g_movieStops == 0 && faded < 60) {
    frame();
    ++faded;
  }
  EXPECT_EQ(g_movieStops, 1);
  EXPECT_GE(faded, 15);
  EXPECT_LE(faded, 22);
  untilAsked();

  // A movie that ends by itself brings the question back too; one that cannot play leaves it up.
  g_movieFrames = 20;
  ASSERT_TRUE(gamePromptStartMovie(gamePromptGetWindow()));
  EXPECT_FALSE(questionShown());
  frames(5);
  EXPECT_FALSE(questionShown());
  untilAsked();
  g_movieFrames = 0;
  EXPECT_FALSE(gamePromptStartMovie(gamePromptGetWindow()));
  EXPECT_TRUE(questionShown());
  answerNo();
  frames(2);
  EXPECT_EQ(g_promptTitles, 1);
  advSetSoundPort(nullptr);

  // The chapter end has no movie.
  WndObject* chapter = gamePromptOpen(GamePromptKind::ChapterSave);
  ASSERT_NE(chapter, nullptr);
  ASSERT_NE(gamePromptGetData(chapter), nullptr);
  EXPECT_EQ(gamePromptGetData(chapter)->movie, nullptr);
  EXPECT_FALSE(gamePromptStartMovie(chapter));
  wndDestroy(chapter);
}

}  // namespace
