// Scene flow: what returning to the title closes and from which scenes, where a loaded game resumes
// by its saved scene mode, the decision walk that picks the next scene, and that the player lands
// at the title whenever a scene cannot be reached.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeDb.h"
#include "database/core/DbCore.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

// The hooks add their names here in the order they are called, and the tests compare the whole
// list, so an extra, absent or misplaced call shows up.
std::vector<std::string> g_calls;
// The answer of the world, area and dungeon hooks. Set to false, it makes the flow try its next
// choice. The event hook does not look at it.
bool g_startsSucceed = true;

void rec(const std::string& what) { g_calls.push_back(what); }

// Result blocks the fake walk hands out in order: kind and four arguments.
std::vector<std::vector<int32_t>> g_rules;
std::vector<std::pair<int32_t, int32_t>> g_walks;  // (kind, key) of each fresh walk

// A null cursor starts a new walk, and only that is noted in g_walks. Otherwise the cursor points
// at the rule given out last and its distance from the start gives the next index: from g_rules[1]
// it goes on to 2. A test must not change g_rules during a walk, as that could leave the cursor
// pointing at nothing.
const uint8_t* fakeWalk(int32_t kind, int32_t key, const void** cursor) {
  size_t next = 0;
  if (*cursor == nullptr) {
    g_walks.emplace_back(kind, key);
  } else {
    next = static_cast<size_t>(static_cast<const std::vector<int32_t>*>(*cursor) - g_rules.data()) + 1;
  }
  // Also covers an empty rule list. The cursor goes back to null, so the next call with it would
  // count as a fresh walk.
  if (next >= g_rules.size()) {
    *cursor = nullptr;
    return nullptr;
  }
  *cursor = &g_rules[next];
  // The flow gets the rule's numbers as raw bytes, so each rule needs all five values, unused ones
  // as 0.
  return reinterpret_cast<const uint8_t*>(g_rules[next].data());
}

// Fills in every hook the tests watch. A test that needs an empty one takes this set and clears
// that entry.
GameSceneFlowHooks recordingHooks() {
  GameSceneFlowHooks h;
  h.endArea = [] { rec("end area"); };
  h.endWorld = [] { rec("end world"); };
  h.leaveDungeonQuietly = [] { rec("leave dungeon"); };
  h.stopEventPart = [] { rec("stop event"); };
  h.clearEventBacklog = [] { rec("clear backlog"); };
  h.startWorld = [] {
    rec("world");
    return g_startsSucceed;
  };
  h.startArea = [](int32_t id) {
    rec("area " + std::to_string(id));
    return g_startsSucceed;
  };
  h.startEvent = [](int32_t id) {
    rec("event " + std::to_string(id));
    return true;
  };
  // All four arguments go into the record, so a test can see that they arrive in the right order.
  h.enterDungeon = [](int32_t d, int32_t part, int32_t ev, int32_t flags) {
    rec("dungeon " + std::to_string(d) + " " + std::to_string(part) + " " + std::to_string(ev) + " " +
        std::to_string(flags));
    return g_startsSucceed;
  };
  h.startEnding = [] { rec("ending"); };
  h.startChapterSave = [] { rec("chapter save"); };
  h.setNoticeBlock = [](bool on) { rec(on ? "notices blocked" : "notices allowed"); };
  h.startTitle = [](int32_t kind) { rec("title " + std::to_string(kind)); };
  return h;
}

class SceneFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_rules.clear();
    g_walks.clear();
    g_startsSucceed = true;
    // Another test in the same program may have set the memory up already. The flag makes TearDown
    // release only what this fixture set up.
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
      ownsMemory_ = true;
    }
    // The 64 spare bytes leave room to round the address up to a multiple of 64: 0x1010 becomes
    // 0x1040. The shift is at most 63, so the full work size still fits behind it.
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    // Windows, tasks and the core start in this order, and TearDown ends them in reverse.
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(gameCoreSetup());
    gameSceneFlowSetHooks(recordingHooks());
    gameSceneFlowSetDecisionWalk(fakeWalk);
  }
  void TearDown() override {
    gameSceneFlowSetDecisionWalk(nullptr);
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    gameCoreTerminate();
    gtfTerm();
    wndTerm();
    if (ownsMemory_) mlMemory::Release();
  }
  // One frame for the tasks: a single pass of the manager in its run phase.
  void frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }
  // The window system works inside this block, so it must outlive wndTerm. It is freed with the
  // fixture, after TearDown.
  std::unique_ptr<uint8_t[]> storage_;
  bool ownsMemory_ = false;
};

// The order matters: the tests expect exactly these four calls first whenever the scenes are
// closed.
const std::vector<std::string> kClosing = {"end area", "end world", "leave dungeon", "stop event"};

std::vector<std::string> closingThen(std::vector<std::string> rest) {
  std::vector<std::string> all = kClosing;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}

TEST_F(SceneFlow, ReturnToTitleClosesTheRunningScenesFromEveryPlayableScene) {
  // Together with the modes refused in the next test, this covers 0 to 11 with none left out or
  // named twice.
  for (int32_t mode : {3, 4, 5, 6, 7, 9, 10}) {
    g_calls.clear();
    gameCoreSetSceneMode(mode);
    EXPECT_TRUE(gameCoreReturnToTitle()) << mode;
    // The notices are blocked last, after the title has been started.
    EXPECT_EQ(g_calls, closingThen({"clear backlog", "title 0", "notices blocked"})) << mode;
  }
}

TEST_F(SceneFlow, ReturnToTitleRefusesTheTitleTheChapterSaveAndBeforeAnyScene) {
  for (int32_t mode : {0, 1, 2, 8, 11}) {
    g_calls.clear();
    gameCoreSetSceneMode(mode);
    EXPECT_FALSE(gameCoreReturnToTitle()) << mode;
    // A refusal must come before any closing, or the running scene would be gone with no title to
    // replace it.
    EXPECT_TRUE(g_calls.empty()) << mode;
  }
}

TEST_F(SceneFlow, CloseScenesAlsoTurnsThePostEffectsOff) {
  gameCoreEnableDof();
  gameCoreEnableBloom();
  gameCoreSetPostFlag200(true);
  gameCoreSetPostFlag400(true);
  EXPECT_TRUE(gameCoreCloseScenes());
  EXPECT_EQ(g_calls, kClosing);
  // All four are switched on first, and the closing keeps just this one.
  EXPECT_EQ(gameCoreGetPostFlags(), kGamePostFlag400);
}

struct ResumeCase {
  const char* name;
  // The values are, in order, the saved scene mode, the area and whether it is there, the dungeon
  // and whether it is there, and the key for a chapter-end save.
  GameSavedPlace place;
  bool startsSucceed;
  std::vector<std::string> expected;
};

TEST_F(SceneFlow, ALoadedGameResumesWhereItsSavedSceneModeSays) {
  // Area 21 appears in none of the saved places, which use 12, so "area 21" in a result can come
  // only from the decision walk.
  g_rules = {{kGameDecisionArea, 21, 0, 0, 0}};
  const std::vector<ResumeCase> cases = {
      {"world base", {3, 0, false, 0, false, 0}, true, {"world"}},
      {"area base", {4, 12, true, 0, false, 0}, true, {"area 12"}},
      {"area gone", {4, 12, false, 0, false, 0}, true, {"world"}},
      {"area refuses", {4, 12, true, 0, false, 0}, false, {"area 12", "world", "title 0"}},
      {"dungeon", {7, 0, false, 33, true, 0}, true, {"dungeon 0 0 0 0"}},
      {"dungeon gone", {7, 0, false, 33, false, 0}, true, {"world"}},
      {"chapter save", {11, 12, true, 33, true, 77}, true, {"area 21"}},
      {"title", {2, 12, true, 33, true, 77}, true, {"area 21"}},
  };
  for (const ResumeCase& c : cases) {
    g_calls.clear();
    g_walks.clear();
    // With false, the "area refuses" case runs down the whole chain: area 12 refuses, the world
    // refuses, and the title is what remains.
    g_startsSucceed = c.startsSucceed;
    gameCoreResumeAt(c.place);
    EXPECT_EQ(g_calls, c.expected) << c.name;
  }
  // The chapter-end save walks the rules of its key; anything else the default list.
  g_walks.clear();
  // Both places carry the key 77, but only mode 11 uses it. Mode 0 must walk with (0, 0).
  gameCoreResumeAt({11, 0, false, 0, false, 77});
  gameCoreResumeAt({0, 0, false, 0, false, 77});
  const std::vector<std::pair<int32_t, int32_t>> walks = {{kGameDecisionTriggerKey, 77}, {0, 0}};
  EXPECT_EQ(g_walks, walks);
}

TEST_F(SceneFlow, TheDecisionWalkPassesOverKindsItDoesNotActOn) {
  // The first two rules are passed over and the dungeon rule is acted on. The world rule behind it
  // must leave no call, which shows that the walk stops at the first start that works.
  g_rules = {{3, 5, 0, 0, 0}, {7, 1, 0, 0, 0}, {kGameDecisionDungeon, 40, 2, 900, 0}, {kGameDecisionWorld, 0, 0, 0, 0}};
  EXPECT_EQ(gameCoreResumeByDecision(5), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"dungeon 40 2 900 0"});

  g_calls.clear();
  g_rules = {{kGameDecisionEvent, 1200, 0, 0, 0}};
  EXPECT_EQ(gameCoreResumeDefault(), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"event 1200"});
}

TEST_F(SceneFlow, NothingToActOnOrAnEmptyStartHookLandsAtTheTitle) {
  g_rules = {{3, 5, 0, 0, 0}};
  // 0 reports that no rule led to a scene, although the title was opened.
  EXPECT_EQ(gameCoreResumeDefault(), 0);
  EXPECT_EQ(g_calls, std::vector<std::string>{"title 0"});

  // The world base does not exist yet: the hook is empty and the title opens instead.
  GameSceneFlowHooks h = recordingHooks();
  h.startWorld = nullptr;
  gameSceneFlowSetHooks(h);
  g_calls.clear();
  gameCoreResumeAt({3, 0, false, 0, false, 0});
  EXPECT_EQ(g_calls, std::vector<std::string>{"title 0"});
}

TEST_F(SceneFlow, ResumeAfterLoadClosesAtOnceAndEntersThePlaceOnTheNextFrame) {
  g_rules = {{kGameDecisionWorld, 0, 0, 0, 0}};
  // The title refuses a return to the title, but a load must work from there, since no scene needs
  // to be running.
  gameCoreSetSceneMode(kGameSceneTitle);
  EXPECT_TRUE(gameCoreResumeLoadedGame());
  // No "world" yet: the call itself only closes, and the place is entered by a task in a later
  // frame.
  EXPECT_EQ(g_calls, closingThen({"clear backlog"}));
  g_calls.clear();
  // The resume task ends in its first frame; its end enters the place.
  for (int i = 0; i < 3 && g_calls.empty(); ++i) frame();
  // No game data here: the saved scene mode reads 0, which resumes by the default list.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"notices allowed", "world"}));
  // Two more frames show that the place is entered just once.
  frame();
  frame();
  EXPECT_EQ(g_calls.size(), 2u);
}

// The program's own registration puts the game data's hold behind the notice hook: a return to the
// title holds mission notices (and closes an open one), a loaded game lets them show again.
TEST_F(SceneFlow, TheCoresRegistrationHoldsMissionNoticesAtTheTitleAndReleasesThemForPlay) {
  qvtest::FakeDb db;
  ASSERT_TRUE(db.bind());
  GameSceneFlowHooks h = recordingHooks();
  // Emptied so that the recording hook cannot stand in for the one the registration has to put
  // there.
  h.setNoticeBlock = nullptr;
  gameSceneFlowSetHooks(h);
  gameSceneFlowRegister();
  EXPECT_EQ(gameSceneFlowGetHooks().startWorld, h.startWorld) << "the other hooks stay";
  ASSERT_EQ(gameSceneFlowGetHooks().setNoticeBlock, &dbHoldMissionNotice);

  g_rules = {{kGameDecisionWorld, 0, 0, 0, 0}};
  // Starts from a known state, so the hold seen after the return to the title must come from that
  // return.
  dbHoldMissionNotice(false);
  gameCoreSetSceneMode(kGameSceneWorldBase);
  ASSERT_TRUE(gameCoreReturnToTitle());
  EXPECT_TRUE(dbIsMissionNoticeHeld());
  gameCoreSetSceneMode(kGameSceneTitle);
  ASSERT_TRUE(gameCoreResumeLoadedGame());
  // The hold ends only when the resume task has finished, so some frames have to run first.
  for (int i = 0; i < 3 && dbIsMissionNoticeHeld(); ++i) frame();
  EXPECT_FALSE(dbIsMissionNoticeHeld());
}

TEST_F(SceneFlow, EndingAndChapterSaveCloseFirstAndFallBackWithoutTheirScreens) {
  EXPECT_TRUE(gameCoreStartEnding());
  EXPECT_EQ(g_calls, closingThen({"clear backlog", "ending"}));
  g_calls.clear();
  EXPECT_TRUE(gameCoreStartChapterSave());
  EXPECT_EQ(g_calls, closingThen({"clear backlog", "chapter save"}));

  // Only the ending's hook is emptied. The scenes are still closed first, and then the title opens
  // in place of the ending.
  GameSceneFlowHooks h = recordingHooks();
  h.startEnding = nullptr;
  gameSceneFlowSetHooks(h);
  g_calls.clear();
  gameCoreStartEnding();
  EXPECT_EQ(g_calls, closingThen({"clear backlog", "title 0"}));
}

}  // namespace
