// Winning with rewards: the victory pose and voice the party's grade picks, the result screen's counts,
// record marks and item widths, the hand-out and the level-up pages, and that missing animation files
// never hold the victory.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "BattleRunKit.h"
#include "FakeModelLayer.h"
#include "FakePad.h"
#include "SampleUnits.h"
#include "WindowSystemScope.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbResult.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgWorld.h"
#include "model/object/WorkCamera.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/Wnd.h"

namespace brtest {

TEST(BattleResultRules, VictoryPoseAndVoiceFollowTheGrade) {
  RbBattleRewards rewards{};
  struct Case {
    int32_t grade;
    bool lead;
    int32_t motion;
    int32_t voice;
  };
  for (const Case& c : {Case{2, false, 183, 65}, Case{2, true, 183, 65}, Case{1, false, 182, 66},
                        Case{1, true, 182, 67}, Case{0, true, 182, 67}}) {
    rewards.grade = c.grade;
    EXPECT_EQ(rbResultVictoryMotion(&rewards), c.motion) << "grade " << c.grade;
    EXPECT_EQ(rbResultVictoryVoice(&rewards, c.lead), c.voice) << "grade " << c.grade << " lead " << c.lead;
  }
  EXPECT_EQ(rbResultVictoryMotion(nullptr), 182) << "without a record";
  EXPECT_EQ(rbResultVictoryVoice(nullptr, false), 66);
}

TEST(BattleResultRules, CountsRecordsAndItemWidths) {
  EXPECT_EQ(brCountShown(1000, 0.0f), 0u);
  EXPECT_EQ(brCountShown(1000, 0.5f), 500u);
  EXPECT_EQ(brCountShown(4000000000u, 0.75f), 3000000000u) << "no 32-bit overflow";
  EXPECT_EQ(brCountShown(7, 1.0f), 7u);
  EXPECT_LT(brCountShown(1000, 0.99f), 1000u);

  EXPECT_FALSE(brRecordBeaten(100, 100)) << "equal is no record";
  EXPECT_TRUE(brRecordBeaten(101, 100));
  EXPECT_FALSE(brRecordBeaten(0, 0));

  for (auto [length, width] : {std::pair{10, 18}, {26, 18}, {27, 17}, {39, 12}}) EXPECT_EQ(brItemFontWidth(length), width) << length;
}

// Hero 1 (level 1, 100 HP, hurt to 40) one step from level 2; hero 2 down at 0 HP.
class BattleResult : public qvtest::BattleRunKit {
 protected:
  void draft() override {
    db->levels(0, {100, 300, 600});
    db->player(2).set("level", 1);
    // Formation 1 pairs slots 1 and 2: heroes 1 and 2.
    db->draft(kDbFormation).set("id", 1).set("slotA", 1, 0).set("slotB", 2, 0);
    models->addModel("/MODEL/CHARA/002/002.ism2", qvtest::FakeModelSpec{});
    db->string(kDbStrBattle, 31, "Items won");
    db->string(kDbStrBattle, 32, "No items.");
  }
  void members() override {
    hero1 = db->addMember(1, 0, 40);
    hero2 = db->addMember(2, 1, 0);
  }
  stChara* hero1 = nullptr;
  stChara* hero2 = nullptr;
  void SetUp() override {
    // The screen's windows are real, as the game core finds them at its set-up.
    windows = std::make_unique<qvtest::WindowSystemScope>();
    ASSERT_TRUE(windows->ok());
    BattleRunKit::SetUp();
    rbCalcRegister();
    padInit(0, 32);
    // The camera reads the fake models' nodes through the same services the units use.
    WorkCameraCoreHooks hooks = workCameraGetCoreHooks();
    hooks.nodeWorldPos = [](const IsmObject* o, const char* name, float out[3]) {
      float m[16];
      if (!rpgServices().nodeWorld(o, name, m)) return false;
      out[0] = m[12], out[1] = m[13], out[2] = m[14];
      return true;
    };
    hooks.nodeTrack = [](const IsmObject*, const char*, float*) { return false; };
    workCameraSetCoreHooks(hooks);
  }
  void TearDown() override {
    WorkCameraCoreHooks hooks = workCameraGetCoreHooks();
    hooks.nodeWorldPos = nullptr;
    hooks.nodeTrack = nullptr;
    workCameraSetCoreHooks(hooks);
    workCameraKill();
    padTerm();
    BattleRunKit::TearDown();
    windows.reset();
  }
  std::unique_ptr<qvtest::WindowSystemScope> windows;
  void tick() {
    padUpdateAll(60.0f, 0);
    step();
  }
  template <typename F>
  bool wait(F done, int32_t frames = 600) {
    for (int32_t i = 0; i < frames; ++i) {
      if (done()) return true;
      tick();
    }
    return done();
  }
  void decide() {
    pad.hold(kPadFaceRight);
    tick();
    pad.release(kPadFaceRight);
    tick();
  }
  static BattleResultWork* screen() {
    RbResultWork* w = rbResultGetWork();
    return w != nullptr && w->screen != nullptr ? &w->screenWork : nullptr;
  }
  static int32_t screenState() { return screen() != nullptr ? screen()->state : -1; }
  static RbBattleRewards* rewards() { return const_cast<RbBattleRewards*>(rbMainGetResultRecord()); }

  bool runToVictory(int32_t grade, uint32_t exp, uint32_t money) {
    if (!start(qvtest::makeEncounter({{{102, 1, 1, 0}}}))) return false;
    if (!until([] { return inState(kRbMainRun); })) return false;
    RbBattleRewards* r = rewards();
    if (r == nullptr) return false;
    r->grade = grade;
    r->experience = exp;
    r->money = money;
    rbMainWinWithResult();
    return rbResultGetWork() != nullptr;
  }

  qvtest::FakePad pad;
};

TEST_F(BattleResult, DecideCompletesTheCountsThenStepsThroughTheLevelUpPageAndWins) {
  ASSERT_NE(hero1, nullptr);
  const int32_t moneyBefore = dbGetMoney();
  ASSERT_TRUE(runToVictory(2, 150, 77));
  dbCharaSetHp(hero2, 0);  // the win may have revived a downed member on a safe battle; this one stays down
  EXPECT_TRUE(log.contains("victory motion 183", qv::LogLevel::Info));
  EXPECT_FALSE(rbResultIsClosing());

  // The test archive has no result animations: failed loads count as loaded, the screen still runs.
  ASSERT_TRUE(wait([] { return screenState() == 2; })) << "state " << screenState();
  EXPECT_TRUE(log.contains("result_victory.ssa", qv::LogLevel::Warn));
  EXPECT_EQ(screen()->shown, 1);
  tick();
  EXPECT_EQ(screen()->rows[0].done, 0) << "still counting";

  decide();
  ASSERT_EQ(screenState(), 2) << "the first decide only completes the counts";
  for (const BrRow& row : screen()->rows) EXPECT_NE(row.done, 0);
  EXPECT_EQ(dbGetMoney(), moneyBefore) << "nothing handed out yet";
  dbSetFormationChoice(1);
  const int32_t bond = dbGetBond(1, 2);

  decide();
  ASSERT_TRUE(wait([] { return screenState() == 5; }, 10)) << "state " << screenState();
  EXPECT_EQ(dbGetMoney(), moneyBefore + 77);
  EXPECT_EQ(dbGetBond(1, 2), bond + 1) << "the formation's pair comes a point closer";
  EXPECT_EQ(screen()->levelUpPage.member, hero1);
  EXPECT_EQ(screen()->levelUpPage.oldLevel, 1);
  EXPECT_EQ(screen()->levelUpPage.newLevel, 2);
  EXPECT_EQ(dbCharaGetHp(hero1), dbCharaGetMaxHp(hero1)) << "a member who levels is healed to full";
  EXPECT_GT(screen()->levelUpPage.after[0], screen()->levelUpPage.before[0]);
  EXPECT_FALSE(log.contains("level-up voice")) << "hero 1 has no level-up voice file: its page plays none";
  // The learned list stands beside the parameter changes and ends with them, above the screen's foot.
  {
    const BrLevelUpPage& page = screen()->levelUpPage;
    ASSERT_NE(page.change, nullptr);
    ASSERT_NE(page.skillFrame, nullptr);
    float cx = 0, cy = 0, cw = 0, ch = 0, x = 0, y = 0, w = 0, h = 0;
    wndGetPos(page.change, &cx, &cy);
    wndGetSize(page.change, &cw, &ch);
    wndGetPos(page.skillFrame, &x, &y);
    wndGetSize(page.skillFrame, &w, &h);
    EXPECT_GT(x, cx + cw) << "right of the changes";
    EXPECT_FLOAT_EQ(y + h, cy + ch) << "its foot level with theirs";
    EXPECT_LE(y + h, 544.0f - 30.0f) << "clear of the key guide";
  }

  decide();
  // Hero 2 at 0 HP gains nothing: no second page, and the battle is won.
  ASSERT_TRUE(wait([] { return !rpgCoreIsBattleActive() || rbMainGetWork() == nullptr; }, 900));
  EXPECT_EQ(dbCharaGetExp(hero2), 0u);
  int32_t pages = 0;
  for (const std::string& l : log.lines()) pages += l.find("level-up page") != std::string::npos ? 1 : 0;
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(log.contains("result 0", qv::LogLevel::Info));
}

// An event battle (the field attack that strikes a weak enemy) is won as soon as it has loaded; its
// result screen pays out however long the player reads it first (here 20 seconds).
TEST_F(BattleResult, AnEventBattleWhoseResultIsReadLongStillPaysOut) {
  const int32_t moneyBefore = dbGetMoney();
  rbMainSetParts(parts);
  const BattleParam encounter = qvtest::makeEncounter({{{102, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &encounter, 0, true));
  ASSERT_TRUE(wait([] { return rbResultGetWork() != nullptr; })) << "the win starts the result sequence";
  RbBattleRewards* r = rewards();
  ASSERT_NE(r, nullptr);
  r->money = 77;
  ASSERT_TRUE(wait([] { return screenState() == 2; })) << "state " << screenState();
  for (int32_t i = 0; i < 20 * 60; ++i) tick();
  ASSERT_TRUE(rpgCoreIsBattleActive());
  ASSERT_EQ(screenState(), 2) << "the screen still waits for the player";
  EXPECT_EQ(rbMainGetWork()->state, kRbMainHud);
  EXPECT_FALSE(log.contains("battle: exit requested")) << "only the result screen ends the battle";
  EXPECT_FALSE(log.contains("gave up waiting"));
  decide();
  decide();
  ASSERT_TRUE(wait([&] { return dbGetMoney() != moneyBefore || !rpgCoreIsBattleActive(); }, 60));
  EXPECT_EQ(dbGetMoney(), moneyBefore + 77);
  ASSERT_TRUE(wait([] { return !rpgCoreIsBattleActive(); }, 900));
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultVictory);
}

// A left click anywhere stands for the decide button: the first completes the counts, the second
// hands out and opens the level-up page, the third closes it and the battle is won.
TEST_F(BattleResult, AMouseClickStepsThroughTheScreenAsTheDecideButtonDoes) {
  ASSERT_TRUE(runToVictory(2, 150, 77));
  dbCharaSetHp(hero2, 0);
  ASSERT_TRUE(wait([] { return screenState() == 2; })) << "state " << screenState();
  auto click = [&] {
    mouseState() = MouseState();
    mouseState().x = 480.0f;
    mouseState().y = 272.0f;
    mouseState().click[kMouseButtonLeft] = 1;
    tick();
    mouseState() = MouseState();
    tick();
  };
  click();
  ASSERT_EQ(screenState(), 2);
  for (const BrRow& row : screen()->rows) EXPECT_NE(row.done, 0) << "the first click completes the counts";
  click();
  ASSERT_TRUE(wait([] { return screenState() == 5; }, 10)) << "state " << screenState();
  click();
  EXPECT_TRUE(wait([] { return !rpgCoreIsBattleActive() || rbMainGetWork() == nullptr; }, 900));
}

// The close-up's voice waits for the pose's first key, however long the pose takes to reach it.
TEST_F(BattleResult, TheVictoryVoiceWaitsForThePosesFirstKey) {
  ASSERT_TRUE(runToVictory(1, 0, 0));
  RbCharaWork* leader = rbCharaGetByIndex(0);
  ASSERT_NE(leader, nullptr);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgActorGetModel(&leader->actor));
  ASSERT_NE(body, nullptr);
  body->firstKeyFrame = 10;
  ASSERT_TRUE(wait([&] { return log.contains("close-up camera", qv::LogLevel::Info); }));
  for (int32_t i = 0; i < 20; ++i) {
    tick();
    ASSERT_FALSE(log.contains("victory voice")) << "frame " << i;
  }
  body->keysPassed = 1;
  tick();
  tick();
  EXPECT_TRUE(log.contains("victory voice 66", qv::LogLevel::Info));
}

// Overwrites the stack below the caller, as any later call does, so a window left pointing at a
// text that lived there reads something else.
[[gnu::noinline]] void scribbleStack() {
  volatile char junk[16384];
  for (char& c : const_cast<char(&)[16384]>(junk)) c = '@';
}

// The items frame's caption and the empty list's words are read every frame the windows draw, long
// after they were made: they stay intact whatever the stack holds since.
TEST_F(BattleResult, AnEmptyItemListKeepsItsCaptionAndSaysItHoldsNothing) {
  ASSERT_TRUE(runToVictory(1, 0, 0));
  ASSERT_TRUE(wait([] { return screenState() == 2; })) << "state " << screenState();
  ASSERT_NE(screen()->itemFrame, nullptr);
  ASSERT_NE(screen()->itemList, nullptr);
  EXPECT_EQ(screen()->itemLineCount, 0);
  scribbleStack();
  tick();
  ASSERT_NE(screen()->itemFrame->head.text, nullptr);
  ASSERT_NE(screen()->itemList->head.text, nullptr);
  EXPECT_STREQ(screen()->itemFrame->head.text, "Items won");
  EXPECT_STREQ(screen()->itemList->head.text, "No items.");
}

// A member in its special form gains its level on its own record, the form taken off for the gain,
// and wears the form again once its page is up.
TEST_F(BattleResult, AMemberInItsSpecialFormLevelsAndWearsTheFormAgain) {
  ASSERT_NE(hero1, nullptr);
  ASSERT_TRUE(runToVictory(1, 150, 0));
  RpgUnit* unit = rpgWorldFindBattleUnit(hero1);
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(dbCharaSetLinkValue(hero1, 1));
  rpgUnitBackupForBattle(unit);
  ASSERT_TRUE(dbCharaIsSpecialTrans(hero1));
  ASSERT_TRUE(wait([] { return screenState() == 2; })) << "state " << screenState();
  decide();
  decide();
  ASSERT_TRUE(wait([] { return screenState() == 5; }, 10)) << "state " << screenState();
  EXPECT_EQ(screen()->levelUpPage.member, hero1);
  EXPECT_EQ(screen()->levelUpPage.oldLevel, 1);
  EXPECT_EQ(screen()->levelUpPage.newLevel, 2);
  EXPECT_EQ(dbCharaGetLevel(hero1), 2);
  EXPECT_TRUE(dbCharaIsSpecialTrans(hero1)) << "the form is put back";
  EXPECT_TRUE(dbCharaIsTransformed(hero1));
  EXPECT_EQ(dbCharaGetLinkValue(hero1), 1u);
}

// The camera task runs as in the game: the leader's model bound to it holds the camera paused, and
// the close-up still follows the sweep instead of waiting out its time limit.
TEST_F(BattleResult, AnEasyWinPosesWithMotion182AndTheCloseUpWaitsForTheSweep) {
  char pose[64];
  std::snprintf(pose, sizeof pose, "/MODEL/CHARA/001/MOTION/%03d.cl3", dbGetMotionFileNo(182));
  models->addFile(pose, qvtools::sampleMotionContainer(0));
  ASSERT_TRUE(workCameraCreate(0, 0));
  ASSERT_TRUE(runToVictory(1, 0, 0));
  ASSERT_NE(workCameraGetWork()->bound, nullptr) << "the leader's model drives the camera";
  EXPECT_TRUE(log.contains("victory motion 182", qv::LogLevel::Info));
  // The blur sweep takes 30 frames; the close-up is never applied before it.
  for (int32_t i = 0; i < 28; ++i) {
    tick();
    ASSERT_FALSE(log.contains("close-up camera", qv::LogLevel::Info)) << "frame " << i;
  }
  ASSERT_TRUE(wait([&] { return log.contains("close-up camera", qv::LogLevel::Info); }, 60));
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 4.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetY(), 1.2f);
  EXPECT_FALSE(log.contains("did not settle"));
  EXPECT_FALSE(log.contains("films its pose")) << "a model without camera nodes films nothing";
  // The stopped actions leave the draw list, which animates the leader: the pose plays.
  RbCharaWork* leader = rbCharaGetByIndex(0);
  ASSERT_NE(leader, nullptr);
  tick();
  EXPECT_EQ(qvtest::FakeModelLayer::model(rpgActorGetModel(&leader->actor))->playing, 182);
  // The running camera finds no nodes to film from: the fixed close-up stays.
  for (int32_t i = 0; i < 5; ++i) tick();
  EXPECT_EQ(workCameraGetWork()->paused, 0);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 4.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetY(), 1.2f);
}

// Hero 1's model carries a camera of its own: EYE behind and above the LOOK point at its chest.
class BattleResultFilmed : public BattleResult {
 protected:
  void draft() override {
    BattleResult::draft();
    qvtest::FakeModelSpec body;
    body.nodes["EYE"].position = {0.0f, 1.5f, 3.0f};
    body.nodes["LOOK"].position = {0.0f, 1.0f, 0.0f};
    models->addModel("/MODEL/CHARA/001/002.ism2", body);
  }
};

// Until the close-up the captured screen covers the scene and the leader's camera waits, paused; from
// the close-up on, the game camera (which the draw reads) is the one the leader's EYE and LOOK nodes
// give, frame after frame, and no longer the fixed close-up.
TEST_F(BattleResultFilmed, ALeaderWithEyeAndLookNodesFilmsItsPoseFromTheCloseUpOn) {
  ASSERT_TRUE(workCameraCreate(0, 0));
  ASSERT_TRUE(runToVictory(1, 0, 0));
  RbCharaWork* leader = rbCharaGetByIndex(0);
  ASSERT_NE(leader, nullptr);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgActorGetModel(&leader->actor));
  ASSERT_NE(body, nullptr);
  ASSERT_EQ(workCameraGetWork()->bound, rpgActorGetModel(&leader->actor));
  for (int32_t i = 0; i < 20; ++i) {
    tick();
    ASSERT_FALSE(log.contains("close-up camera", qv::LogLevel::Info)) << "frame " << i;
    ASSERT_NE(workCameraGetWork()->paused, 0) << "frame " << i;
  }
  ASSERT_TRUE(wait([&] { return log.contains("close-up camera", qv::LogLevel::Info); }, 60));
  EXPECT_TRUE(log.contains("the leader's own camera films its pose", qv::LogLevel::Info));
  EXPECT_FALSE(log.contains("did not settle"));
  for (int32_t frame = 0; frame < 3; ++frame) {
    tick();
    const float* p = body->position;
    float eye[3];
    gameCoreGetCameraEye(&eye[0], &eye[1], &eye[2]);
    EXPECT_NEAR(gameCoreGetCameraTargetX(), p[0], 1e-3f) << "the camera looks at the LOOK node, frame " << frame;
    EXPECT_NEAR(gameCoreGetCameraTargetY(), p[1] + 1.0f, 1e-3f) << frame;
    EXPECT_NEAR(gameCoreGetCameraTargetZ(), p[2], 1e-3f) << frame;
    EXPECT_NEAR(eye[0], p[0], 1e-3f) << "from the EYE node, frame " << frame;
    EXPECT_NEAR(eye[1], p[1] + 1.5f, 1e-3f) << frame;
    EXPECT_NEAR(eye[2], p[2] + 3.0f, 1e-3f) << frame;
  }
  EXPECT_EQ(leader->actor.motion, 182) << "the pose plays while it is filmed";
}

}  // namespace brtest
