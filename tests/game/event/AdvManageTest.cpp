// The managers' child walks on a real task tree: lookups by id and by key, removal while walking,
// flags over every object, the free voice slot, line voices paused without a handle, and lip records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventTestKit.h"
#include "anim2d/ssa/SsaGame.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvStillManage.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvVoice.h"
#include "game/rpg/RpgCore.h"
#include "game/world/SlgBase.h"
#include "portrait/control/MpControl.h"
#include "portrait/work/MpWork.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// Each test hangs plain records from tasks under one manager and calls the manager functions on
// that tree. The fixture makes the manager afresh, and a child task only carries a pointer to a
// record the test owns, so results are read straight from the record, even after its task is gone.
// Kills are followed by frame() before their outcome is checked, and this counter tells how many
// children were destroyed. Later tests look at voice slots, lip records, hook registration and
// animation blocks, which need little or nothing of the tree.
int g_destroyed = 0;

int childTask(PruvTaskManager* m, int type, PruvTask* t) {
  if (type == kPruvTaskDestroy) {
    ++g_destroyed;
    // The work is a local of the test and not the task's own, so the task drops its pointer to it
    // here.
    m->SetTaskWork(t, nullptr);
  }
  return kPruvRunChildren;
}

class EventManage : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // The counter is global and would otherwise carry over from the test before.
    g_destroyed = 0;
    task_ = advManageCreate(nullptr, "TestManage", sizeof(AdvManageWork));
    ASSERT_NE(task_, nullptr);
    manager_ = static_cast<AdvManageWork*>(advTaskWork(task_));
  }
  // The task only borrows the record. TearDown runs after the test's locals are gone, so childTask
  // must never read through the work pointer.
  PruvTask* addChild(void* work) {
    return gtfGetManager()->CreateTask(task_, 0, "child", 0, 0, childTask, work);
  }
  PruvTask* task_ = nullptr;
  AdvManageWork* manager_ = nullptr;
};

TEST_F(EventManage, LookupsTakeTheFirstMatchInChildOrder) {
  AdvStillRecord stills[3]{};
  // Ids 4, 0, 0: with two records sharing id 0, only a search that stops at the first match gives
  // stills[1].
  stills[0].id = 4;
  stills[1].id = 0;
  stills[2].id = 0;
  std::vector<PruvTask*> tasks;
  for (AdvStillRecord& s : stills) tasks.push_back(addChild(&s));
  PruvTask* found = nullptr;
  void* work = nullptr;
  ASSERT_TRUE(advManageFindById(manager_, 0, &found, &work)) << "id 0 is an id like any other";
  EXPECT_EQ(found, tasks[1]);
  EXPECT_EQ(work, &stills[1]);
  EXPECT_FALSE(advManageFindById(manager_, 9, &found, &work));
  EXPECT_EQ(advChildFindByWord0(manager_, 4), tasks[0]);
  EXPECT_EQ(advChildFindByWord0(nullptr, 4), nullptr);

  // A background's key follows its draw task; a closing one (-1) is not the current one (0).
  AdvBgRecord bg{};
  bg.key = -1;
  // The stills have to be gone before the background joins: their zeroed words could match key 0
  // in the lookup below. The frame() after the kills lets them take effect.
  gtfGetManager()->KillTask(tasks[0]);
  gtfGetManager()->KillTask(tasks[1]);
  gtfGetManager()->KillTask(tasks[2]);
  frame();
  addChild(&bg);
  EXPECT_EQ(advChildFindByWord1(manager_, 0), nullptr);
  // The same child is now found, because the lookup reads the record as it is at each call.
  bg.key = 0;
  EXPECT_NE(advChildFindByWord1(manager_, 0), nullptr);
}

TEST_F(EventManage, KillingEffectsWhileWalkingVisitsEachOnce) {
  AdvEffectRecord effects[5]{};
  // Links of 2 sit at both ends of a walk, at indexes 1 and 4, so killing the first must not make
  // the walk lose the last.
  const int32_t links[5] = {-1, 2, 3, -1, 2};
  for (int i = 0; i < 5; ++i) {
    effects[i].id = i;
    effects[i].kind = kAdvEffectSsa;
    effects[i].charaLink = links[i];
    // With no message link set, charaLink alone decides which effects match.
    effects[i].messageLink = -1;
    addChild(&effects[i]);
  }
  advEffectKillKeyed(manager_, 2);
  frame();
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_NE(effects[1].ssa.flags & kAdvSsaPaused, 0) << "an SSA effect is paused before it goes";
  // Two effects carry -1, yet the count rises only from 2 to 3, so -1 is not compared as an
  // ordinary key. That fits it standing for any linked effect: effect 2, with link 3, is the last
  // of those. The two left over go with advEffectKillAll.
  advEffectKillKeyed(manager_, -1);
  frame();
  EXPECT_EQ(g_destroyed, 3);
  advEffectKillAll(manager_);
  frame();
  EXPECT_EQ(g_destroyed, 5);
  EXPECT_EQ(gtfGetManager()->GetChildCount(task_), 0);
}

TEST_F(EventManage, FlagsOverEveryCharacterAndStill) {
  AdvCharaManageWork* charas = nullptr;
  PruvTask* t = advManageCreate(nullptr, "Charas", sizeof(AdvCharaManageWork));
  charas = static_cast<AdvCharaManageWork*>(advTaskWork(t));
  AdvCharacter c[2]{};
  c[0].flags = 0x3;
  c[1].flags = 0x8;
  // The loop variable is a reference, so each task gets the address of the array element and the
  // checks below see the changes.
  for (AdvCharacter& x : c) gtfGetManager()->CreateTask(t, 0, "c", 0, 0, childTask, &x);
  // Mode 1 adds bits: 0x3 becomes 0x7 and 0x8 becomes 0xC. Clearing the skip flag then takes 0x8
  // away, which leaves c[1] at 0x4.
  advCharaSetFlagsAll(charas, 0x4, 1);
  EXPECT_EQ(c[0].flags, 0x7);
  advCharaClearSkipFlag(charas);
  EXPECT_EQ(c[1].flags, 0x4);
  advCharaSetFlagsAll(charas, 0x10, 0);
  EXPECT_EQ(c[0].flags, 0x10) << "mode 0 assigns";

  AdvStillRecord s{};
  s.flags = 0x1;
  addChild(&s);
  // Mode 0 differs by manager: it overwrites a character's flags but does nothing to a still's.
  advStillSetFlagsAll(manager_, 0x4, 0);
  EXPECT_EQ(s.flags, 0x1u) << "mode 0 leaves stills alone";
  advStillSetSkip(manager_, true);
  EXPECT_EQ(s.flags, 0x1u | kAdvStillFast);
}

TEST_F(EventManage, NoFreeVoiceSlotWhileAllFourAreStaged) {
  ASSERT_TRUE(advSystemCreate());
  AdvSystemWork* sys = advGetSystemWork();
  // A slot counts as free when its staged id is 0, so ids from 10 up fill all of them.
  for (int32_t i = 0; i < kAdvLogVoices; ++i) sys->log.staged.voices[i].id = 10 + i;
  EXPECT_EQ(advFindFreeVoiceSlot(), -1);
  sys->log.staged.voices[2].id = 0;
  EXPECT_EQ(advFindFreeVoiceSlot(), 2);
}

// Global because the hooks are plain function pointers, so their lambdas cannot capture a local
// list.
std::vector<std::string> g_faceCalls;

TEST_F(EventManage, LineVoicesAndLipRecordsCloseTheMouth) {
  AdvPortraitHooks hooks{};
  hooks.setExpression = [](MpFace*, int32_t e, float w) -> int32_t {
    g_faceCalls.push_back("expression " + std::to_string(e) + " " + std::to_string(static_cast<int>(w)));
    return 1;
  };
  hooks.lipValueToWeight = [](int32_t v) { return static_cast<float>(v) / 10.0f; };
  hooks.stopClip = [](MpFace*) { g_faceCalls.push_back("stop clip"); };
  advSetPortraitHooks(&hooks);
  auto* face = reinterpret_cast<MpFace*>(&hooks);  // only handed to the hooks

  AdvLipRecord lip{};
  lip.kind = kAdvLipTrackKind;
  // This hook would turn 700 into 70, so the expected weight of 120 shows that the release does
  // not use the record's own value.
  lip.track.value = 700;
  lip.track.lastShape = 3;
  lip.track.exprShape0 = 11;
  EXPECT_EQ(advLipRelease(&lip, face), face);
  EXPECT_EQ(g_faceCalls, std::vector<std::string>{"expression 0 120"}) << "the mouth goes to the closed shape";
  EXPECT_EQ(lip.track.value, 0);
  EXPECT_EQ(lip.track.lastShape, -1);
  EXPECT_EQ(lip.track.exprShape0, 11) << "expression ids stay";

  g_faceCalls.clear();
  // A clip record is released by stopping the clip, with no expression call. Its clip fields are
  // cleared and its kind goes back to track.
  lip.kind = kAdvLipClipKind;
  lip.clip.values[2] = 3.0f;
  lip.clip.flag = 1;
  advLipRelease(&lip, face);
  EXPECT_EQ(g_faceCalls, std::vector<std::string>{"stop clip"});
  EXPECT_EQ(lip.kind, kAdvLipTrackKind);
  EXPECT_EQ(lip.clip.values[2], 0.0f);
  EXPECT_EQ(lip.clip.flag, 0);

  // A voice without a handle cannot be paused: a pause stops it, a resume leaves it stopped.
  AdvTalkVoice slots[kAdvVoiceSlots];
  // The array is declared without initial values, so it is reset before one slot is filled.
  advVoiceSlotsReset(slots);
  slots[1] = AdvTalkVoice{5, 3, nullptr, 0};
  advVoiceSetPaused(slots, false, nullptr);
  EXPECT_EQ(slots[1].slot, 5);
  advVoiceSetPaused(slots, true, nullptr);
  EXPECT_EQ(slots[1].slot, -1);
  EXPECT_EQ(slots[1].charaId, -1);
  // Without a test's recorder the records reach the portrait runtime itself.
  advSetPortraitHooks(nullptr);
  // Null brings the default hooks back.
  const AdvPortraitHooks& own = advPortraitHooks();
  EXPECT_NE(own.setExpression, nullptr);
  EXPECT_EQ(own.lipValueToWeight, &mpLipValueToWeight);
  EXPECT_EQ(own.pauseClip, &mpPauseClip);
  EXPECT_EQ(own.resumeClip, &mpResumeClip);
  EXPECT_EQ(own.stopClip, &mpStopClip);
}

// A save applied in full ends the bases, the dungeon and the running event first: the register calls
// of the bases, the RPG core and the event scenes fill those four steps.
TEST_F(EventManage, TheScenesRegistrationsEndEverySceneForAFullLoad) {
  // The register calls below overwrite process-wide hooks, so copies are taken by value to put
  // back at the end.
  const GameCoreSceneHooks core = gameCoreGetSceneHooks();
  const GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  const DbProgressHooks progress = dbProgressHooks();
  const DbFullLoadHooks load = dbFullLoadHooks();
  const RpgCoreHooks rpg = rpgCoreGetHooks();
  // Emptied first, so that whatever is found afterwards can only come from the three register
  // calls.
  dbSetFullLoadHooks({});
  slgRegister();
  rpgCoreRegister();
  advRegister();
  const DbFullLoadHooks& h = dbFullLoadHooks();
  // These are EXPECT checks, not ASSERT: a failed one must still let the test reach the lines that
  // restore the hooks.
  EXPECT_EQ(h.endAreaBase, &slgBaseEndArea);
  EXPECT_EQ(h.endWorldBase, &slgBaseEndWorld);
  EXPECT_NE(h.leaveDungeon, nullptr);
  EXPECT_EQ(h.stopEvent, &advPartStop);
  EXPECT_EQ(gameSceneFlowGetHooks().stopEventPart, &advPartStopForScene);
  EXPECT_EQ(dbGetBattleActiveSource(), &rpgCoreIsBattleActive) << "the item rules' battle question";
  dbSetBattleActiveSource(nullptr);
  gameCoreSetSceneHooks(core);
  gameSceneFlowSetHooks(flow);
  dbSetProgressHooks(progress);
  dbSetFullLoadHooks(load);
  rpgCoreSetHooks(rpg);
}

TEST_F(EventManage, SsaBlockTablesAreBoundedByTheirCounts) {
  ASSERT_TRUE(ssaGameInit());
  AdvSsaBlock block{};
  // No banks, one bank too many and a negative texture count are each refused before a player is
  // made.
  EXPECT_FALSE(advSsaBlockSetup(&block, 0, 1));
  EXPECT_FALSE(advSsaBlockSetup(&block, kAdvSsaMaxBanks + 1, 1));
  EXPECT_FALSE(advSsaBlockSetup(&block, 1, -1));
  EXPECT_EQ(block.player, nullptr);
  // With 2 banks and 3 textures the valid indexes are 0 to 1 and 0 to 2. The first index past each
  // end gives null.
  ASSERT_TRUE(advSsaBlockSetup(&block, 2, 3));
  EXPECT_NE(advSsaBlockBankSlot(&block, 1), nullptr);
  EXPECT_EQ(advSsaBlockBankSlot(&block, 2), nullptr);
  EXPECT_EQ(advSsaBlockBankSlot(&block, -1), nullptr);
  EXPECT_NE(advSsaBlockTextureSlot(&block, 2), nullptr);
  EXPECT_EQ(advSsaBlockTextureSlot(&block, 3), nullptr);
  EXPECT_FALSE(advSsaIsFinished(block.player)) << "a fresh player is at its start";
  // After the release even index 0, valid a moment ago, gives null.
  advSsaBlockRelease(&block);
  EXPECT_EQ(block.player, nullptr);
  EXPECT_EQ(advSsaBlockBankSlot(&block, 0), nullptr);
  EXPECT_TRUE(advSsaIsFinished(nullptr));
  ssaGameTerm();
}

}  // namespace
