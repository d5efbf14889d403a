// The game-over screen driven frame by frame: the wait for the music (bounded even when it restarts),
// the fade-in that ignores buttons, the third animation held until the second has ended, one screen
// at a time, the bounded waits for missing music and files, and the lost battle's road from the
// battle end through the screen to the title.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeDungeon.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "SsaWriter.h"
#include "anim2d/ssa/SsaSystem.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameSound.h"
#include "game/rpg/RpgCore.h"
#include "game/world/GameOver.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

// File-scope state behind the fake sound operations, whose lambdas capture nothing and so can only
// reach globals. SetUp assigns a fresh object before each test, so a new field is reset too as
// long as it has a default.
struct GoSound {
  int playing = 0;        // music players the core sees
  // When false, bgmPlay returns null before it counts, so plays holds successful starts only.
  bool musicExists = true;
  int plays = 0;
} g_goSound;

int g_goTitles = 0;
// Only the address matters: it gives bgmPlay a non-null handle, and none of the fake operations
// reads through it.
int g_goHandle = 0;

GameSoundOps goSoundOps() {
  GameSoundOps ops;
  ops.bgmPlay = [](int32_t, const char*, int32_t) -> mmPlayHandle* {
    if (!g_goSound.musicExists) return nullptr;
    ++g_goSound.plays;
    return reinterpret_cast<mmPlayHandle*>(&g_goHandle);
  };
  ops.bgmCountPlaying = [] { return g_goSound.playing; };
  ops.bgmSetVolume = [](float, int32_t) {};
  ops.handleIsPlaying = [](mmPlayHandle*) { return false; };
  ops.handleStop = [](mmPlayHandle*) {};
  ops.handlePause = [](mmPlayHandle*, int32_t) {};
  ops.playSystemCue = [](uint32_t) { return true; };
  ops.findArchive = [](const char*) { return 3; };
  ops.fileSize = [](int32_t, const char*) -> uint64_t { return 100; };
  return ops;
}

// Animations of these lengths (frames at 60 fps) stand in for the four files.
std::vector<uint32_t> g_goLengths = {30, 20, 20, 40};

// Builds a minimal animation in memory with a root part and nothing else. At 60 fps a length of 30
// frames lasts half a second.
std::vector<uint8_t> goAnimation(uint32_t frames) {
  qvtools::SsaWriterDocument d;
  d.frameCount = frames;
  d.fps = 60;
  d.parts.push_back(qvtools::ssaWriterRoot());
  return qvtools::writeSsa(d);
}

// Runs as the loadAssets hook. An ASSERT here returns from this function alone, so a failed load
// leaves the later players empty while the calling test carries on. g_goLengths needs an entry for
// every player.
void goLoadTestAnimations(GameOverData* d) {
  for (int32_t i = 0; i < kGameOverPlayerCount; ++i) {
    ASSERT_EQ(d->anim[i].Setup(4, 1), kSsaDone);
    const std::vector<uint8_t> bytes = goAnimation(g_goLengths[static_cast<size_t>(i)]);
    ASSERT_EQ(d->anim[i].LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone);
  }
}

class GameOverScreen : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_goSound = GoSound{};
    g_goTitles = 0;
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    // The block is rounded up to a 64-byte boundary, which is why 64 spare bytes are allocated. An
    // address ending in 0x10 becomes one ending in 0x40, 48 bytes in, and the full work size still
    // fits behind it.
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    const GameSoundOps ops = goSoundOps();
    gameCoreSetSoundOps(&ops);
    ASSERT_TRUE(gameCoreSetup());
    pad_ = std::make_unique<qvtest::FakePad>();
    ASSERT_TRUE(padInit(0, 32));
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
    GameOverHooks hooks;
    hooks.loadAssets = goLoadTestAnimations;
    // The animations are loaded synchronously from memory, so there is nothing to wait for.
    hooks.assetsReady = [](const GameOverData*) { return true; };
    gameOverSetHooks(hooks);
    GameSceneFlowHooks flow;
    // Counts the request instead of opening a title, which lets a test check that it came exactly
    // once.
    flow.startTitle = [](int32_t) { ++g_goTitles; };
    gameSceneFlowSetHooks(flow);
    gameOverRegister();
    gameCoreSetSceneMode(kGameSceneDungeon);
  }
  void TearDown() override {
    gtfGetManager()->KillAll();
    // One more pass after KillAll, made while the window, animation and core systems still exist
    // for the tasks to use.
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    gameOverSetHooks(GameOverHooks{});
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    ssaSystemTerm();
    gameCoreTerminate();
    gameCoreSetSoundOps(nullptr);
    wndTerm();
    padTerm();
    pad_.reset();
    RpgTestWorld::TearDown();
  }

  // One frame: the pad, the task tree, then the window pass's tick.
  void tick(uint32_t held = 0) {
    // The mask is a held state, not a press: the same mask on two ticks in a row is one long hold,
    // and a tick without an argument releases everything.
    pad_->setButtons(held);
    padUpdateAll(60.0f, 0);
    frame();
    // The window is looked up after the tasks have run, because that pass may have opened or
    // closed it.
    if (WndObject* w = gameOverGetWindow()) wndSendMessage(w, kWndMsgTick, 0, 0);
  }
  int32_t state() const {
    const GameOverData* d = gameOverGetData();
    // Without screen data the state is -1, so runTo fails cleanly if the screen closes early.
    return d != nullptr ? d->state : -1;
  }
  // Ticks until the state is reached; false when it is not within `limit` frames.
  bool runTo(int32_t wanted, int limit = 400) {
    // The state is checked before each tick, so a state already reached costs no frame.
    for (int i = 0; i < limit && state() != wanted; ++i) tick();
    return state() == wanted;
  }

  std::unique_ptr<uint8_t[]> storage_;
  std::unique_ptr<qvtest::FakePad> pad_;
  qvtest::LogCapture log_;
};

TEST_F(GameOverScreen, MusicThatKeepsPlayingIsWaitedForAtMost1800Frames) {
  g_goSound.playing = 1;  // something restarts the music every frame
  ASSERT_TRUE(gameOverStart());
  // Stops one frame short of the limit, so the next single tick proves the exact frame on which
  // the wait gives up.
  for (int i = 0; i < kGameOverMusicWaitFrames - 1; ++i) tick();
  EXPECT_EQ(state(), 0);
  tick();
  EXPECT_EQ(state(), 1);
  tick();
  EXPECT_EQ(state(), 2);
}

TEST_F(GameOverScreen, ButtonsDuringTheFadeInAreIgnoredAndADecideAfterItLeadsToTheTitle) {
  ASSERT_TRUE(gameOverStart());
  ASSERT_TRUE(runTo(3));
  EXPECT_EQ(g_goSound.plays, 1);
  const GameOverData* d = gameOverGetData();
  int frames = 0;
  while (state() == 3 && frames < 200) {
    // Decide on even frames and cancel on odd ones makes a new press every frame, a harder test
    // than holding one button.
    tick(frames % 2 == 0 ? padDecideMask : padCancelMask);
    ++frames;
  }
  EXPECT_GE(frames, 55) << "the fade-in lasts about a second at 60 fps";
  ASSERT_EQ(state(), 4);
  EXPECT_FLOAT_EQ(d->shade.current, 1.0f) << "the presses during the fade-in did nothing";
  tick();  // the button still held from the fade-in is not new
  tick();
  EXPECT_EQ(state(), 4);
  // The two empty ticks released all buttons, so this decide is a new press and moves state 4 to
  // 5.
  tick(padDecideMask);
  EXPECT_EQ(state(), 5);
  for (int i = 0; i < 200 && gameOverIsActive(); ++i) tick();
  EXPECT_FALSE(gameOverIsActive());
  EXPECT_EQ(g_goTitles, 1);
  EXPECT_EQ(gameOverGetWindow(), nullptr);
}

TEST_F(GameOverScreen, TheThirdAnimationStartsOnlyAfterTheSecondHasEnded) {
  ASSERT_TRUE(gameOverStart());
  ASSERT_TRUE(runTo(4));
  GameOverData* d = gameOverGetData();
  float third = -1.0f;
  int framesBeforeThirdMoved = 0;
  for (int i = 0; i < 120; ++i) {
    // Read before the tick, so the loop ends on the first frame that shows the third animation
    // past its start.
    d->anim[2].GetFrame(&third);
    if (third > 0.0f) break;
    uint8_t secondEnd = 0;
    d->anim[1].IsEnd(&secondEnd);
    // The screen's flag must agree with the player's own end flag on every frame, not just at the
    // end.
    EXPECT_EQ(d->secondDone, secondEnd) << "frame " << i;
    ++framesBeforeThirdMoved;
    tick();
  }
  EXPECT_GT(third, 0.0f) << "the third animation starts";
  EXPECT_EQ(d->secondDone, 1);
  float first = 0.0f;
  d->anim[0].GetFrame(&first);
  EXPECT_GT(first, 0.0f);
  EXPECT_GE(framesBeforeThirdMoved, 5) << "the second animation played for a while first";
}

TEST_F(GameOverScreen, ASecondStartWhileOneRunsChangesNothing) {
  ASSERT_TRUE(gameOverStart());
  ASSERT_TRUE(runTo(3));
  WndObject* window = gameOverGetWindow();
  GameOverData* data = gameOverGetData();
  // The repeated start still reports success, although it creates nothing.
  EXPECT_TRUE(gameOverStart());
  tick();
  EXPECT_EQ(gameOverGetWindow(), window);
  EXPECT_EQ(gameOverGetData(), data);
  int named = 0;
  PruvTaskManager* m = gtfGetManager();
  // Equal pointers would not reveal a second task, so the direct children of the work task are
  // counted by name.
  for (PruvTask* t = m->GetFirstChild(gtfWork()); t != nullptr; t = m->GetNext(t))
    if (std::string(m->GetTaskName(t)) == "GameOver") ++named;
  EXPECT_EQ(named, 1);
}

TEST_F(GameOverScreen, MissingMusicAndFilesAreWaitedForAWhileAndADecideStillLeadsToTheTitle) {
  // Replaces the in-memory loader that SetUp installed.
  gameOverSetHooks(GameOverHooks{});  // the real files: there is no file manager, so none loads
  g_goSound.musicExists = false;
  ASSERT_TRUE(gameOverStart());
  ASSERT_TRUE(runTo(2, kGameOverMusicTries + 10)) << "the missing music does not hold the screen";
  // The extra 120 frames leave room for the fade-in, about 60 frames, after the load wait runs
  // out.
  ASSERT_TRUE(runTo(4, kGameOverLoadWaitFrames + 120)) << "the missing files do not hold it either";
  tick(padDecideMask);
  for (int i = 0; i < 200 && gameOverIsActive(); ++i) tick();
  EXPECT_FALSE(gameOverIsActive());
  EXPECT_EQ(g_goTitles, 1);
}

TEST_F(GameOverScreen, AWipedPartyGoesFromTheBattleEndThroughTheScreenToTheTitle) {
  qvtest::FakeDungeon dungeon;
  RpgCoreHooks h = rpgCoreGetHooks();
  h.battleMainCreate = [](void* work) {
    return gameCoreCreateRootTask(0, "BattleMain", 0, 5,
                                  [](PruvTaskManager*, int, PruvTask*) { return static_cast<int>(kPruvRunChildren); },
                                  work);
  };
  rpgCoreSetHooks(h);
  db->player(1, 100);
  db->monster(101);
  bindDb();
  db->addMember(1, 0, 100);
  ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));
  gameCoreSetSceneMode(kGameSceneDungeon);
  BattleParam lost = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &lost, 0, false));
  // The party has one member, so zero HP here wipes it out.
  dbCharaSetHp(dbSearchPartyMember(1), 0);
  rpgCoreSetBattleResult(kBattleResultDefeat);
  ASSERT_TRUE(rpgCoreEndBattle());
  // Checked before any tick: ending the battle has already started the screen and closed the
  // dungeon.
  EXPECT_TRUE(gameOverIsActive());
  EXPECT_TRUE(gameCoreIsGameOverActive());
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
  ASSERT_TRUE(runTo(4));
  tick(padDecideMask);
  for (int i = 0; i < 200 && gameOverIsActive(); ++i) tick();
  EXPECT_EQ(g_goTitles, 1);
  EXPECT_TRUE(log_.contains("game over: ended; to the title"));
}

}  // namespace
