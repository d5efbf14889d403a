// The event part on fake script slots: the states an event runs through and the frame its end is
// seen, the end rules of each kind, the next event in the same part, replays, achievements, events
// whose script is missing or damaged, and start requests that meet a running part.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EventTestKit.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "portrait/work/MpWork.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using eventtest::flowCalls;
using Strings = std::vector<std::string>;

// Fixture for tests that follow a part frame by frame. The part can disappear in any frame, so the
// tests fetch it again through advGetPartWork() and do not keep the pointer.
class EventPart : public eventtest::EventTest {
 protected:
  // Frames until the part reaches `state` (false when it never does within 50 frames).
  bool runUntil(uint8_t state) {
    // The state is looked at before each frame, so a part that is already there costs no frame. A
    // part that is gone counts as not there yet.
    for (int i = 0; i < 50; ++i) {
      if (advGetPartWork() != nullptr && advGetPartWork()->state == state) return true;
      frame();
    }
    return false;
  }
};

// The states seen, each once: how long the loaders take is the fakes' business.
std::vector<int> distinct(const std::vector<int>& states) {
  // Only neighbours are compared: {1, 1, 2, 2, 4} becomes {1, 2, 4}, while a state that came back
  // later would show up a second time.
  std::vector<int> out;
  for (int s : states)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

TEST_F(EventPart, AFinishedScriptRunsEveryStateThenTheEventEndsAndIsNoLongerRunningInThatFrame) {
  fake_->addScript(5, {2, false, true, 3});
  // After the 7 come the event id, the rule's kind and its arguments. Kind 1 leads to the world,
  // which gives the two flow calls checked below.
  fake_->addRule(7, 5, 1);
  EXPECT_FALSE(advStartEvent(0));
  EXPECT_FALSE(advStartEvent(-3));
  EXPECT_EQ(advGetPartWork(), nullptr) << "a refused id makes no part";
  ASSERT_TRUE(advStartEvent(5));
  ASSERT_NE(advGetPartWork(), nullptr);
  EXPECT_EQ(advGetPartWork()->state, kAdvPartStart);
  EXPECT_TRUE(advIsEventRunning());
  EXPECT_EQ(mpWorkGetPortraitSurface(), advGetPartWork()->portraitSurface) << "portraits draw through the part's";

  // State 3 passes in the frame state 2 settles when no file load holds it.
  EXPECT_EQ(distinct(runToEnd()), (std::vector<int>{1, 2, 4, 5, -1}));
  EXPECT_EQ(advGetPartWork(), nullptr);
  EXPECT_FALSE(advIsEventRunning());
  EXPECT_EQ(mpWorkGetPortraitSurface(), nullptr);
  EXPECT_EQ(flowCalls(), (Strings{"end area", "world"}));
  // One value per flow call, in the same order: the event already counted as over when each of the
  // two was made.
  EXPECT_EQ(eventtest::runningAtFlowCalls(), (std::vector<bool>{false, false}))
      << "the end rules run in the frame the part reached its end";
  EXPECT_EQ(fake_->flags(), (std::vector<std::pair<int32_t, int32_t>>{{5, 1}}));
  EXPECT_TRUE(fake_->achievements().empty());
  ASSERT_EQ(fake_->requests(), 1);
  EXPECT_TRUE(fake_->lastSlot()->released);
  EXPECT_EQ(fake_->lastSlot()->starts, 1);
  EXPECT_EQ(fake_->walks(), (std::vector<std::pair<int32_t, int32_t>>{{7, 5}, {7, 5}}))
      << "the rules once as the script is in, once at the end";
  EXPECT_EQ(fake_->cameraRestores, 1);
  EXPECT_EQ(fake_->lightRestores, 1);
  EXPECT_TRUE(fake_->sceneModeSets.empty()) << "only a replay sets the scene mode back";
}

TEST_F(EventPart, FileLoadsOfPriorityThreeHoldMainBack) {
  fake_->addScript(5, {1, false, true, 1});
  fake_->pendingIoAtOrAbove3 = true;
  ASSERT_TRUE(advStartEvent(5));
  ASSERT_TRUE(runUntil(kAdvPartFiles));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(advGetPartWork()->state, kAdvPartFiles);
  EXPECT_EQ(fake_->lastSlot()->starts, 0);
  fake_->pendingIoAtOrAbove3 = false;
  // Two frames are allowed once the load is gone, and main's start count goes from 0 to 1.
  frame();
  frame();
  EXPECT_EQ(fake_->lastSlot()->starts, 1);
}

// One walk of the end rules. savedMode is handed to advEventEndRules, while modeNow is what the
// fake services report as the scene mode during the call.
struct EndRuleCase {
  const char* name;
  std::vector<std::vector<int32_t>> rules;  // kind and arguments, in walk order
  int32_t savedMode;
  int32_t modeNow;
  int32_t result;
  Strings calls;
};

TEST_F(EventPart, EndRulesActOnTheFirstPlaceRuleOfEachKind) {
  // Kind 1 is the world, 2 an area with its number, 3 the town and 6 a dungeon with three numbers.
  // In "another kind first" the rule of kind 9 names no place, {2, 8} is taken and the {1} after
  // it is ignored, so the calls are "end world" and "area 8". The dungeon rows differ only in the
  // mode, which changes the last number from 2097152 to 0.
  const std::vector<EndRuleCase> cases = {
      {"world", {{1}}, 3, 3, kAdvEndWorld, {"end area", "world"}},
      {"area", {{2, 3}}, 3, 3, kAdvEndArea, {"end world", "area 3"}},
      {"town", {{3}}, 3, 3, kAdvEndTown, {"end world", "end area"}},
      {"dungeon from a base", {{6, 4, 1, 2}}, 3, 3, kAdvEndDungeon, {"end world", "end area", "dungeon 4 1 2 2097152"}},
      {"dungeon from a dungeon", {{6, 4, 1, 2}}, 7, 7, kAdvEndDungeon, {"end world", "end area", "dungeon 4 1 2 0"}},
      {"world from a dungeon", {{1}}, 7, 7, kAdvEndWorld, {"end area", "leave dungeon", "world"}},
      {"another kind first", {{9, 1}, {2, 8}, {1}}, 3, 3, kAdvEndArea, {"end world", "area 8"}},
      {"none", {}, 3, 3, kAdvEndNothing, {}},
  };
  for (const EndRuleCase& c : cases) {
    // Assigning the new fake directly would build it while the old one still lives, and the old
    // destructor would run last. Clearing the pointer first takes the old one down before the new
    // one comes up.
    fake_ = nullptr;
    fake_ = std::make_unique<qvtest::FakeEventServices>();
    flowCalls().clear();
    for (const auto& r : c.rules) {
      std::vector<int32_t> a = r;
      // Pads the rule to a kind and four arguments: {2, 3} becomes {2, 3, 0, 0, 0}.
      a.resize(5, 0);
      fake_->addRule(7, 40, a[0], a[1], a[2], a[3], a[4]);
    }
    fake_->sceneMode = c.modeNow;
    EXPECT_EQ(advEventEndRules(40, c.savedMode), c.result) << c.name;
    EXPECT_EQ(flowCalls(), c.calls) << c.name;
    // The mission check is made only when no rule led to a place.
    EXPECT_EQ(fake_->missionChecks(), c.result == kAdvEndNothing ? 1 : 0) << c.name;
  }
  EXPECT_EQ(advEventEndRules(0, 3), kAdvEndNothing);
  // The fake is still that of the last row, which walked once; a count of 1 shows that id 0 added
  // no walk.
  EXPECT_TRUE(fake_->walks().size() == 1) << "id 0 walks nothing";
}

TEST_F(EventPart, TheNextEventPlaysInTheSamePartWithoutRestoringCameraOrSceneMode) {
  fake_->addScript(4, {1, false, true, 2});
  fake_->addScript(5, {1, false, true, 2});
  // Kind 5 names the event to play next, here 5. Event 4 therefore leads to event 5, whose own
  // rule then leads to the world.
  fake_->addRule(7, 4, 5, 5);
  fake_->addRule(7, 5, 1);
  ASSERT_TRUE(advStartEvent(4));
  // The task tells one part from another: a new part for event 5 would show up as a different task
  // in the loop.
  PruvTask* task = advGetPartWork()->task;
  std::vector<int32_t> ids;
  while (advGetPartWork() != nullptr && ids.size() < 100) {
    EXPECT_EQ(advGetPartWork()->task, task) << "one part plays both";
    EXPECT_EQ(fake_->cameraRestores, 0);
    // An id is noted only when it changes, so the list is the order of events and not the number
    // of frames.
    if (ids.empty() || ids.back() != advGetPartWork()->eventId) ids.push_back(advGetPartWork()->eventId);
    frame();
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(fake_->requests(), 2);
  EXPECT_TRUE(fake_->flagSet(4));
  EXPECT_TRUE(fake_->flagSet(5));
  EXPECT_EQ(fake_->cameraSaves, 1) << "the camera is saved once, as the part is made";
  EXPECT_EQ(fake_->cameraRestores, 1);
  EXPECT_TRUE(fake_->sceneModeSets.empty());
  EXPECT_EQ(flowCalls(), (Strings{"end area", "world"}));
}

void fillBacklog(int lines) {
  AdvSystemWork* sys = advGetSystemWork();
  ASSERT_NE(sys, nullptr);
  for (int i = 0; i < lines; ++i) {
    AdvLogEntry* e = advLogAppend(sys->log.entries, ("line " + std::to_string(i)).c_str(), "Hero");
    e->voices[0] = AdvLogVoice{1000 + i, -1};
  }
}

// An unused entry has empty texts, voice id 0 and slot -1. The slot has to be compared with -1, as
// zeroed memory would not count as empty.
bool backlogEmpty() {
  for (const AdvLogEntry& e : advGetSystemWork()->log.entries)
    if (e.text[0] != '\0' || e.name[0] != '\0' || e.voices[0].id != 0 || e.voices[0].slot != -1) return false;
  return true;
}

TEST_F(EventPart, AReplayLeavesBacklogFlagsRulesAchievementsAndSceneModeAsTheyWere) {
  // The system is made before any part, so there is a backlog for the replay to put aside.
  ASSERT_TRUE(advSystemCreate());
  fillBacklog(50);
  // A copy of the whole array, compared byte for byte at the end, so order, names and voices count
  // as well as the texts.
  std::vector<AdvLogEntry> before(advGetSystemWork()->log.entries, advGetSystemWork()->log.entries + kAdvLogEntries);
  fake_->addScript(1126, {1, false, true, 4});
  fake_->addRule(7, 1126, 1);
  fake_->sceneMode = 12;  // the event viewer
  ASSERT_TRUE(advStartEventReplay(1126));
  bool sawEmpty = false;
  while (advGetPartWork() != nullptr && fake_->frameNumber() < 100) {
    frame();
    const AdvPartWork* w = advGetPartWork();
    if (w != nullptr && w->state == kAdvPartWaiting) {
      EXPECT_TRUE(backlogEmpty()) << "the replay's backlog holds only its own lines";
      sawEmpty = true;
      fake_->sceneMode = 7;  // the replay entered a dungeon
    }
  }
  EXPECT_TRUE(sawEmpty);
  EXPECT_EQ(std::memcmp(before.data(), advGetSystemWork()->log.entries, sizeof(AdvLogEntry) * kAdvLogEntries), 0)
      << "the player's backlog is back";
  EXPECT_TRUE(fake_->flags().empty());
  EXPECT_TRUE(fake_->achievements().empty());
  EXPECT_TRUE(fake_->walks().empty()) << "no rules at the start and none at the end";
  // The replay began in mode 12 and ended in mode 7, so the dungeon is left and 12 is set again.
  // The event's rule would have called "world", which does not appear.
  EXPECT_EQ(flowCalls(), (Strings{"leave dungeon"}));
  EXPECT_EQ(fake_->sceneModeSets, (std::vector<int32_t>{12}));

  // The same event played for real unlocks its achievement, once.
  ASSERT_TRUE(advStartEvent(1126));
  runToEnd();
  // The list was empty after the replay, so the single 11 comes from the real run.
  EXPECT_EQ(fake_->achievements(), (std::vector<int32_t>{11}));
}

TEST_F(EventPart, OnlyFourEventsUnlockAnAchievementAtTheirEnd) {
  // The range reaches past the four ids on both sides, so their neighbours are checked to give 0.
  for (int32_t id = 1100; id <= 1140; ++id) {
    const int32_t a = advEventAchievement(id);
    const int32_t expected = id == 1110 ? 26 : id == 1117 ? 12 : id == 1126 ? 11 : id == 1137 ? 13 : 0;
    EXPECT_EQ(a, expected) << id;
  }
}

// given tells whether the script is added to the fake, freeSlots how many loader slots it has, and
// starts what advStartEvent must return.
struct BrokenCase {
  const char* name;
  bool given;  // the script is there at all
  qvtest::FakeEventScript script;
  int32_t freeSlots;
  bool starts;
};

TEST_F(EventPart, AnEventWhoseScriptIsMissingOrDamagedGetsNoFlagAchievementOrEndRules) {
  // The first two cases are refused at the request and make no part. The last two start, because
  // the damage or the lacking main shows only once the script is in, and the part then ends on its
  // own.
  const std::vector<BrokenCase> cases = {
      {"missing", false, {}, 512, false},
      {"no loader slot", true, {}, 0, false},
      {"damaged", true, {2, true, true, 3}, 512, true},
      {"without main", true, {1, false, false, 3}, 512, true},
  };
  for (const BrokenCase& c : cases) {
    // Each case runs over both modes, as only mode 2 brings the title back: "damaged" gives
    // {"title"} over 2 and no call over 3.
    for (int32_t savedMode : {2, 3}) {
      fake_ = nullptr;
      fake_ = std::make_unique<qvtest::FakeEventServices>();
      flowCalls().clear();
      if (c.given) fake_->addScript(1126, c.script);
      fake_->setFreeSlots(c.freeSlots);
      fake_->addRule(7, 1126, 1);
      fake_->sceneMode = savedMode;
      EXPECT_EQ(advStartEvent(1126), c.starts) << c.name;
      if (!c.starts) {
        EXPECT_EQ(advGetPartWork(), nullptr) << c.name << ": no part is left behind";
      }
      runToEnd();
      EXPECT_EQ(advGetPartWork(), nullptr) << c.name;
      EXPECT_TRUE(fake_->flags().empty()) << c.name;
      EXPECT_TRUE(fake_->achievements().empty()) << c.name;
      // Event 1126 does have a rule, so an empty list shows that the walk at the start was left
      // out too.
      EXPECT_TRUE(fake_->walks().empty()) << c.name;
      EXPECT_EQ(fake_->liveSlots(), 0) << c.name;
      // Started from the title (a new game), nothing is under the event: the title comes back.
      const Strings expected = c.starts && savedMode == 2 ? Strings{"title"} : Strings{};
      EXPECT_EQ(flowCalls(), expected) << c.name << " over scene mode " << savedMode;
    }
  }
  // The script is there, so the refusal comes from the id and not from a missing script.
  fake_->addScript(10000);
  EXPECT_FALSE(advStartEvent(10000)) << "ids past the four-digit path are refused";
}

TEST_F(EventPart, AStartRequestGivesUpTheScriptOfAPartStillSettingUp) {
  fake_->addScript(4, {5, false, true, 2});
  fake_->addScript(6, {1, false, true, 2});
  ASSERT_TRUE(advStartEvent(4));
  ASSERT_TRUE(runUntil(kAdvPartSettle));
  // The part is still setting up, so the request replaces its event. A part that already waits is
  // treated differently, as the next test shows.
  ASSERT_TRUE(advStartEvent(6));
  EXPECT_TRUE(fake_->slots()[0]->released) << "event 4's slot goes back to the pool";
  EXPECT_EQ(fake_->liveSlots(), 1);
  EXPECT_EQ(advGetPartWork()->eventId, 6);
  PruvTaskManager* m = gtfGetManager();
  frame();
  int bins = 0;
  // Counts the part's child tasks that are not dead, since a killed one may still be in the list.
  for (PruvTask* t = m->GetFirstChild(advGetPartWork()->task); t != nullptr; t = m->GetNext(t))
    bins += m->IsDead(t) ? 0 : 1;
  EXPECT_EQ(bins, 1) << "one table holder, for event 6";
  runToEnd();
  // Event 4 never reached its end, so its flag stays unset.
  EXPECT_FALSE(fake_->flagSet(4));
  EXPECT_TRUE(fake_->flagSet(6));
}

TEST_F(EventPart, AStartRequestLetsAWaitingPartGoOnWithoutLoading) {
  fake_->addScript(4, {1, false, true, 50});
  ASSERT_TRUE(advStartEvent(4));
  ASSERT_TRUE(runUntil(kAdvPartWaiting));
  // For a waiting part the request only moves it on to running, and the id is not looked up. The
  // repeat below finds it running and also returns true; the request count of 1 and event id 4
  // show that no load came of either.
  EXPECT_TRUE(advStartEvent(9)) << "no script 9 is needed";
  EXPECT_EQ(advGetPartWork()->state, kAdvPartRunning);
  EXPECT_TRUE(advStartEvent(9));
  EXPECT_EQ(fake_->requests(), 1);
  EXPECT_EQ(advGetPartWork()->eventId, 4);
}

bool g_gameOver = false;

TEST_F(EventPart, AGameOverEndsTheEventWithoutItsEnd) {
  // Starts from the hooks already set and replaces one, so the recording of the other flow calls
  // goes on.
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.gameOverActive = [] { return g_gameOver; };
  gameSceneFlowSetHooks(flow);
  fake_->addScript(1126, {1, false, true, 50});
  fake_->addRule(7, 1126, 1);
  ASSERT_TRUE(advStartEvent(1126));
  ASSERT_TRUE(runUntil(kAdvPartWaiting));
  // The flag is up for a single frame, and that frame must be enough to take the part away.
  g_gameOver = true;
  frame();
  g_gameOver = false;
  EXPECT_EQ(advGetPartWork(), nullptr);
  EXPECT_TRUE(fake_->achievements().empty());
  // An event that ends normally walks its rules twice; here the second walk is missing.
  EXPECT_EQ(fake_->walks().size(), 1u) << "only the rules at the start";
  EXPECT_TRUE(flowCalls().empty());
}

TEST_F(EventPart, TheSystemKeepsTheBacklogAcrossEventsAndShutdownTakesEverythingDown) {
  fake_->addScript(3);
  ASSERT_TRUE(advStartEvent(3));
  EXPECT_TRUE(advSystemExists()) << "a part makes the system when it is missing";
  fillBacklog(3);
  runToEnd();
  // The part is gone by now, but the system and its log are not: entry 0 is still the newest line.
  EXPECT_STREQ(advGetSystemWork()->log.entries[0].text, "line 2");
  advClearBacklog();
  EXPECT_TRUE(backlogEmpty());
  // Shutdown is called while a part is running, so it has to take down both the part and the
  // system.
  ASSERT_TRUE(advStartEvent(3));
  advShutdown();
  EXPECT_EQ(advGetPartWork(), nullptr);
  EXPECT_FALSE(advSystemExists());
  EXPECT_FALSE(advIsEventRunning());
}

}  // namespace
