// Fever time and fever frame on their works: a start does not restart a running one, a start animation
// that never ends holds the battle only for a while, an end waits until 72 frames after the start, an
// end at once ends even a running end sequence, and the frame's fade takes the same time at either
// frame rate.
// In a running battle the start holds the battle's sub-tasks still while its animation plays.

#include <gtest/gtest.h>

#include <vector>

#include "BattleRunKit.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "game/battle/hud/BattleHud.h"
#include "runtime/task/PruvTask.h"

namespace {

PruvTask bareFever(void* work) {
  PruvTask t{};
  t.work = work;
  return t;
}

// Steps until the start sequence has run out (mode back to 0); the frames taken.
int32_t runStart(BattleFeverTimeWork* w, float scale) {
  int32_t n = 0;
  while (w->mode == 1 && n < 1000) {
    biFeverTimeStep(w, scale);
    ++n;
  }
  return n;
}

TEST(BattleFeverTime, AStartDoesNotRestartARunningOneButTakesOverAnEnd) {
  BattleFeverTimeWork w{};
  PruvTask t = bareFever(&w);
  biFeverStart(&t);
  EXPECT_TRUE(biFeverIsBusy(&t));
  for (int32_t i = 0; i < 5; ++i) biFeverTimeStep(&w, 1.0f);
  const int32_t step = w.step;
  const float elapsed = w.elapsed;
  ASSERT_GT(step, 0);
  biFeverStart(&t);
  EXPECT_EQ(w.mode, 1);
  EXPECT_EQ(w.step, step) << "a second start leaves the running one alone";
  EXPECT_EQ(w.elapsed, elapsed);

  runStart(&w, 1.0f);
  biFeverEnd(&t, true);
  EXPECT_EQ(w.mode, 2);
  biFeverTimeStep(&w, 1.0f);
  biFeverStart(&t);
  EXPECT_EQ(w.mode, 1);
  EXPECT_EQ(w.step, 0) << "a start during the end begins again from its first step";
}

TEST(BattleFeverTime, AShortFeverHoldsItsEndUntilSeventyTwoFramesAfterTheStart) {
  for (float scale : {1.0f, 2.0f}) {
    BattleFeverTimeWork w{};
    PruvTask t = bareFever(&w);
    biFeverStart(&t);
    // Ended while it still starts: the end's 60-frame flash peaks before 72 frames have passed.
    for (int32_t i = 0; i < 3; ++i) biFeverTimeStep(&w, scale);
    biFeverEnd(&t, true);
    ASSERT_EQ(w.mode, 2);
    float endAt = -1.0f;
    for (int32_t n = 0; n < 1000 && (w.flags & kFeverActive) != 0; ++n) {
      const int32_t before = w.step;
      const float elapsed = w.elapsed;
      biFeverTimeStep(&w, scale);
      if (before == 1 && w.step == 2) endAt = elapsed;
    }
    EXPECT_GE(endAt, kFeverMinFrames) << scale;
    EXPECT_LT(endAt, kFeverMinFrames + 2.0f * scale) << scale;
    EXPECT_FALSE(biFeverIsBusy(&t));
    EXPECT_EQ(w.flags & kFeverActive, 0u);
  }
}

// A player without animation data never reaches its end: the start gives up on it after its wait and
// lets the battle go on.
TEST(BattleFeverTime, AStartAnimationThatNeverEndsHoldsTheBattleOnlyForItsWait) {
  BattleFeverTimeWork w{};
  SsaPlayer endless;
  w.player = &endless;
  PruvTask t = bareFever(&w);
  biFeverStart(&t);
  const int32_t frames = runStart(&w, 1.0f);
  EXPECT_EQ(w.mode, 0) << "the start sequence ran out";
  EXPECT_GE(frames, 300);
  EXPECT_LT(frames, 400);
  EXPECT_TRUE((w.flags & kFeverActive) != 0) << "the fever itself goes on";
}

TEST(BattleFeverTime, AnEndAtOnceClearsItAndASecondAnimatedEndDoesNotRestartIt) {
  BattleFeverTimeWork w{};
  PruvTask t = bareFever(&w);
  biFeverStart(&t);
  runStart(&w, 1.0f);
  biFeverEnd(&t, true);
  for (int32_t i = 0; i < 3; ++i) biFeverTimeStep(&w, 1.0f);
  const int32_t step = w.step;
  biFeverEnd(&t, true);
  EXPECT_EQ(w.step, step);
  biFeverEnd(&t, false);
  EXPECT_EQ(w.mode, 0);
  EXPECT_FALSE(biFeverIsBusy(&t));
}

TEST(BattleFeverFrame, TheFadeTakesAFifthOfASecondAtEitherFrameRate) {
  struct Case {
    float scale;  // 60 / frame rate
    int32_t frames;
  };
  for (const Case& c : {Case{1.0f, 12}, Case{2.0f, 6}}) {
    BattleFeverFrameWork w{};
    PruvTask t = bareFever(&w);
    w.alpha = w.targetAlpha = 1.0f;
    biFeverFrameSetAlpha(&t, 0.0f, false);
    EXPECT_FALSE(biFeverFrameIsFading(&t)) << "a hidden frame ignores its fade";
    biFeverFrameShow(&t);
    biFeverFrameSetAlpha(&t, -3.0f, false);
    EXPECT_EQ(w.targetAlpha, 0.0f);
    int32_t n = 0;
    while (biFeverFrameIsFading(&t) && n < 100) {
      biFeverFrameStep(&w, c.scale);
      ++n;
    }
    EXPECT_EQ(n, c.frames) << c.scale;
    EXPECT_EQ(w.alpha, 0.0f);
  }
}

class FeverInBattle : public qvtest::BattleRunKit {};

// From the flash's peak until the start animation is over every sub-task of the battle stands still;
// afterwards exactly those that ran before run again.
TEST_F(FeverInBattle, TheStartFreezesTheRunningSubTasksAndRestoresOnlyThose) {
  ASSERT_TRUE(start(qvtest::makeEncounter({{{102, 1, 1, 0}}})));
  ASSERT_TRUE(until([] { return inState(kRbMainRun); }));
  PruvTaskManager* m = gtfGetManager();
  PruvTask** tasks = rbMainGetSubTasks();
  std::vector<int32_t> running, held;
  for (int32_t i = 0; i < kRbSubTaskCount; ++i) {
    if (tasks[i] == nullptr) continue;
    if (m->GetTaskState(tasks[i]) == 4) running.push_back(i);
    if (m->GetTaskState(tasks[i]) == 2) held.push_back(i);
  }
  ASSERT_FALSE(running.empty());
  ASSERT_FALSE(held.empty());
  PruvTask* fever = rbMainGetHudFeverTime();
  ASSERT_NE(fever, nullptr);

  biFeverStart(fever);
  ASSERT_TRUE(until([&] { return log.contains("battle: fever starts", qv::LogLevel::Info); }, 60));
  for (int32_t frame = 0; frame < 30; ++frame) {
    for (int32_t i : running) ASSERT_EQ(m->GetTaskState(tasks[i]), 2) << "sub-task " << i << ", frame " << frame;
    step();
  }
  ASSERT_TRUE(until([&] { return !biFeverIsBusy(fever); }, 400));
  for (int32_t i : running) EXPECT_EQ(m->GetTaskState(tasks[i]), 4) << "sub-task " << i << " runs again";
  for (int32_t i : held) EXPECT_EQ(m->GetTaskState(tasks[i]), 2) << "sub-task " << i << " was held before";
}

}  // namespace
