// The assist cut-in on its works: members' places and stagger, the ignored first-frame skip, the exit
// that waits for its time and the speaker, and a member that appears before it leaves.

#include <gtest/gtest.h>

#include <vector>

#include "SampleBattleAssist.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaSystem.h"
#include "game/battle/hud/BattleHud.h"
#include "runtime/task/PruvTask.h"

namespace {

TEST(BattleAssist, ThreeMembersStandAtTheirPlacesAndAppearTwentyFramesApart) {
  struct Case {
    int32_t i, count;
    float x, delay;
  };
  for (const Case& c : {Case{0, 3, -280.0f, 0.0f}, Case{1, 3, 0.0f, 20.0f}, Case{2, 3, 280.0f, 40.0f},
                        Case{0, 1, 0.0f, 0.0f}, Case{1, 2, 140.0f, 20.0f}}) {
    EXPECT_EQ(biAssistMemberX(c.i, c.count), c.x) << c.i << " of " << c.count;
    EXPECT_EQ(biAssistMemberDelay(c.i), c.delay) << c.i;
  }
}

TEST(BattleAssist, AFirstFrameSkipIsIgnoredAndALaterOneFinishesAtOnce) {
  BattleAssistWork w{};
  w.state = 2;
  w.count = 2;
  EXPECT_FALSE(biAssistShowingStep(&w, 1.0f, true, false)) << "elapsed was still 0";
  EXPECT_TRUE(biAssistShowingStep(&w, 1.0f, true, true));
  EXPECT_EQ(w.state, 3);
}

TEST(BattleAssist, WithoutASkipTheExitWaitsForItsTimeAndTheSpeaker) {
  for (float scale : {1.0f, 2.0f}) {
    BattleAssistWork w{};
    w.state = 2;
    w.count = 3;
    int32_t frames = 0;
    while (!biAssistShowingStep(&w, scale, false, frames * scale < 200.0f) && frames < 1000) ++frames;
    EXPECT_GE(w.elapsed, 200.0f) << "the speaker talked until 200";
    BattleAssistWork quiet{};
    quiet.state = 2;
    quiet.count = 3;
    float doneAt = 0.0f;
    for (int32_t n = 0; n < 1000 && !biAssistShowingStep(&quiet, scale, false, false); ++n) doneAt = quiet.elapsed;
    EXPECT_GE(quiet.elapsed, 160.0f) << scale;
    EXPECT_LT(doneAt, 160.0f) << scale;
  }
}

TEST(BattleAssist, AMemberNotYetShownAppearsBeforeItLeaves) {
  BattleAssistCutWork w{};
  w.state = 1;
  w.delay = 40.0f;
  PruvTask t{};
  t.work = &w;
  biAssistCutStep(&w, 1.0f);
  biAssistCutFinish(&t);
  EXPECT_EQ(w.flags & kAssistCutFinish, kAssistCutFinish);
  int32_t n = 0;
  while ((w.flags & kAssistCutWindowMade) == 0 && n < 100) {
    EXPECT_EQ(w.flags & kAssistCutExitHalf, 0u) << "no exit before it was shown";
    biAssistCutStep(&w, 1.0f);
    ++n;
  }
  EXPECT_GE(n, 39);
  EXPECT_EQ(w.flags & kAssistCutExitHalf, kAssistCutExitHalf) << "the exit starts as soon as it is shown";
  biAssistCutStep(&w, 1.0f);
  EXPECT_EQ(w.state, 0) << "without players the exit half has ended at once";
  EXPECT_TRUE(biAssistCutIsDone(&t));
}

// An exit animation that never reports its end (a player without data) lets the member go after 180
// frames, at 60 and at 30 fps, instead of holding the frozen battle.
TEST(BattleAssist, AnExitThatNeverEndsLetsTheMemberGoAfter180Frames) {
  for (float scale : {1.0f, 2.0f}) {
    SsaPlayer empty;
    BattleAssistCutWork w{};
    w.state = 2;
    w.players[8] = &empty;
    PruvTask t{};
    t.work = &w;
    biAssistCutStep(&w, scale);
    biAssistCutFinish(&t);
    biAssistCutStep(&w, scale);
    ASSERT_EQ(w.state, 4);
    int32_t frames = 0;
    while (!biAssistCutIsDone(&t) && frames < 1000) {
      biAssistCutStep(&w, scale);
      ++frames;
    }
    EXPECT_EQ(static_cast<float>(frames) * scale, 180.0f) << "scale " << scale;
  }
}

// The sample's cut-in: each of its fifteen animations loads, and every one the member waits on
// (the entry half's one-shot pieces and the whole exit half) ends by itself well inside the cap, so
// the sample's cut-in never holds the battle for it.
TEST(BattleAssist, TheSamplesCutInAnimationsEndOfThemselves) {
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
  struct Term {
    ~Term() { ssaSystemTerm(); }
  } term;
  const bool loops[15] = {false, true, true, true, false, false, true, true};
  for (uint32_t part = 0; part < 15; ++part) {
    const std::vector<uint8_t> bytes = qvtools::sampleAssistCutin(part);
    ASSERT_FALSE(bytes.empty()) << part;
    SsaPlayer p;
    ASSERT_EQ(p.Setup(1, 1), kSsaDone);
    ASSERT_EQ(p.LoadBank(0, bytes.data(), static_cast<uint32_t>(bytes.size())), kSsaDone) << part;
    ASSERT_EQ(p.SetAnimation(0, false), kSsaDone);
    if (loops[part]) continue;
    uint8_t end = 0;
    int32_t frames = 0;
    for (; frames < 180; ++frames) {
      p.IsEnd(&end);
      if (end != 0) break;
      p.Update(60.0f);
    }
    EXPECT_NE(end, 0) << "part " << part << " never ended";
    EXPECT_LE(frames, part < 8 ? 120 : 30) << "part " << part;
  }
}

}  // namespace

