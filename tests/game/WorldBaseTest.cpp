// The world and area bases on fakes: the states from the first frame to the map, the cursor and the
// map view, the symbol table and its refresh, the exits and the return from a dungeon, the idle voice,
// the base windows' logic and the world-map script commands.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../graphics/prim/PrimFixture.h"
#include "FakePad.h"
#include "FakeScriptVm.h"
#include "FakeSoundMiddleware.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "WindowSystemScope.h"
#include "anim2d/ssa/SsaGame.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameSound.h"
#include "game/event/AdvResource.h"
#include "game/rpg/BattleParam.h"
#include "game/rpg/RpgCore.h"
#include "game/world/SlgBaseInternal.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/CrtRandom.h"
#include "script/vm/Stcm2Vm.h"
#include "script/host/ScriptHost.h"
#include "SampleFont.h"
#include "SampleWorld.h"
#include "TextureWait.h"
#include "game/core/GameWindowTask.h"
#include "game/core/GameWndRes.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "ui/font/WndFont.h"
#include "ui/text/WndText.h"
#include "TempDataFolder.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "platform/os/Clock.h"
#include "ui/common/UiMenuVoice.h"
#include "ui/core/Wnd.h"
#include "sources/ctrl/MouseState.h"
#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/pass/WndPass.h"

namespace {

// The fakes below are lambdas without captures, so what they record and what they answer lives at
// file scope. SetUp empties it before each fixture test, because a leftover id or queue entry
// would leak into the next one.
std::vector<int32_t> g_events;
// Calls for which the fake event still counts as running. startEvent sets it to 2, so eventRunning
// answers true, true, false. Later polls push it below zero, which still reads as "not running"
// until the next start sets it back to 2.
int32_t g_eventFrames = 0;
// Event ids still to be asked for. Each decision query takes the front one, and an empty queue
// answers that nothing is pending.
std::vector<int32_t> g_queue;
// Filled from log lines by the idle voice test, not by a hook.
std::vector<std::string> g_voices;

// Keeps the arguments of the last startBattle call, and a count of the calls. The dungeon starts
// at -1 so that a battle that never started can't be mistaken for one in dungeon 0.
struct Battle {
  int32_t dungeon = -1, value = 0, flags = 0;
  BattleParam param{};
  int32_t calls = 0;
};
Battle g_battle;

// Builds the 20-byte place block that the dungeon and area records hold at offset 4, and that
// slgReturnToBase takes directly. Kind and area are cut to one byte each, at 0 and 4. The
// coordinates are 32-bit little-endian at 12 and 16, so x 400 (0x190) becomes 90 01 00 00. The
// cast to unsigned keeps the shifts well defined for negative coordinates too.
std::vector<uint8_t> placeBlock(int32_t kind, int32_t area, int32_t x, int32_t y) {
  std::vector<uint8_t> b(20, 0);
  b[0] = static_cast<uint8_t>(kind);
  b[4] = static_cast<uint8_t>(area);
  for (int k = 0; k < 4; ++k) {
    b[12 + k] = static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * k));
    b[16 + k] = static_cast<uint8_t>(static_cast<uint32_t>(y) >> (8 * k));
  }
  return b;
}

// Fixture for the base tests. A test normally adds its own records, calls bindWorld, installs
// hooks, starts a base and then drives its state machine by hand with runUntil or slgBaseRunFrame.
// Tests of plain arithmetic skip all that and work on a zeroed SlgBaseSystem.
class WorldBase : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    // The window scope is a member, built before SetUp runs, so its success can only be checked
    // here.
    ASSERT_TRUE(windows_.ok());
    ssaGameInit();
    g_events.clear();
    g_queue.clear();
    g_voices.clear();
    g_eventFrames = 0;
    g_battle = Battle{};
  }
  // Bases go first, then the slg core, then the game core, in the reverse order of their making in
  // bindWorld. The hook tables outlive a test, so each gets a default-built one back and the next
  // test doesn't inherit these fakes.
  void TearDown() override {
    slgBaseEndWorld();
    slgBaseEndArea();
    slgCoreDestroy();
    slgBaseSetHooks(SlgBaseHooks{});
    // Tests that never call bindWorld have no game core to end.
    if (core_) gameCoreTerminate();
    gameSceneFlowSetHooks(GameSceneFlowHooks{});
    gameCoreSetSceneHooks(GameCoreSceneHooks{});
    uiMenuVoiceSetHost(nullptr);
    ssaGameTerm();
    RpgTestWorld::TearDown();
  }
  // Dungeon 3 stands on the world map at (400, 300); dungeon 4 in area 1; area 1 is open.
  void bindWorld(int32_t dungeonY = 300) {
    // Records are drafts until bind, so a test that needs more dungeons or areas must add them
    // before it calls bindWorld. Open flags and party members are state on top of the bound tables
    // and come after it.
    db->player(1);
    db->player(2);
    db->player(3);
    // Place area 5 puts this dungeon on the world map, while dungeon 4 below has area 1 and so
    // doesn't show there. The links are copied here, so a test changes dungeon3Links_ before this
    // call.
    db->dungeon(3).setBytes(4, placeBlock(4, 5, 400, dungeonY)).setBytes(6656, dungeon3Links_);
    db->dungeon(4).setBytes(4, placeBlock(4, 1, 600, 500));
    db->draft(kDbArea).set("id", 1).setBytes(4, placeBlock(1, 1, 300, 300));
    ASSERT_TRUE(db->bind());
    db->addMember(1, 0);
    db->addMember(2, 1);
    db->addMember(3, 2);
    dbSetDungeonOpen(dbSearchDungeon(3), true);
    dbSetDungeonOpen(dbSearchDungeon(4), true);
    dbSetAreaOpen(dbSearchArea(1), true);
    ASSERT_TRUE(gameCoreSetup());
    // Set only once the setup has succeeded, so TearDown never ends a core that did not come up. A
    // failed assertion above returns from bindWorld alone, not from the calling test.
    core_ = true;
    slgCoreCreate();
  }
  // Events come from the queue; each runs for two calls of the running test.
  void fakeEvents() {
    SlgBaseHooks h;
    h.startEvent = [](int32_t id) {
      g_events.push_back(id);
      g_eventFrames = 2;
      return true;
    };
    h.eventRunning = [] { return g_eventFrames-- > 0; };
    // Answers one queued event per query whatever the other arguments are, and removes it so that
    // it isn't offered twice. With 11, 12, 13 queued, the fourth query returns false and the base
    // can go on to the map.
    h.queryDecisions = [](SlgDecisionQuery* q, int32_t, int32_t, int32_t) {
      if (g_queue.empty()) return false;
      q->eventId = g_queue.front();
      g_queue.erase(g_queue.begin());
      return true;
    };
    h.startBattle = [](int32_t dungeon, int32_t value, const BattleParam* p, int32_t flags) {
      g_battle.dungeon = dungeon;
      g_battle.value = value;
      g_battle.flags = flags;
      // The parameter block arrives by pointer, so it is copied for the test to read after the
      // call has returned.
      g_battle.param = *p;
      ++g_battle.calls;
      return true;
    };
    slgBaseSetHooks(h);
  }
  // The animation files are not there: their loads end failed.
  static void settleLoads(SlgBaseSystem* base) {
    // Pending loads are dropped before the banks are marked, so that none of them is left to
    // finish into a bank already marked as failed.
    slgReleaseLoads(base);
    // Visits each player the base waits for, passing over those not created. Banks that already
    // hold data keep it, and the others are marked failed, which ends the wait in the "wait load"
    // state.
    for (SsaPlayer* p : {base->cursor.anim, base->table.motion, base->frame.proto, base->talk.res.window,
                         base->talk.res.cursor, base->talk.res.balloon})
      for (uint32_t bank = 0; p != nullptr && bank < 6; ++bank)
        if (p->IsBankEmpty(bank) != kSsaDone) p->MarkBankFailed(bank);
  }
  // Runs the world base's states until `name` or `limit` frames; true when reached.
  bool runUntil(SlgBaseSystem* base, const char* name, int32_t limit = 50, PadState* pad = nullptr) {
    // The state is compared before each frame, so a base already in the wanted state returns true
    // without running one. The pad is null unless the caller passes one, so no button press
    // reaches the base on the way.
    for (int32_t i = 0; i < limit; ++i) {
      if (std::strcmp(slgBaseStateName(base->state), name) == 0) return true;
      base->flags |= kSlgBaseDrawn;  // the draw task's mark, without drawing
      // Loads are settled only in the state that waits for them. Doing it earlier would miss
      // players that the base has yet to create.
      if (std::strcmp(slgBaseStateName(base->state), "wait load") == 0) settleLoads(base);
      slgBaseRunFrame(base->handle, pad);
    }
    // The values after the colon are the ready checks for the cursor, the symbols, the map frame
    // and the map picture, in that order. A zero in the second place, for instance, points at the
    // symbols.
    ADD_FAILURE() << "stuck in " << slgBaseStateName(base->state) << ": " << slgCursorLoaded(base)
                  << slgBaseSymbolsLoaded(base) << slgMapFrameLoaded(base) << (base->view.texture != nullptr);
    return false;
  }
  // The window system's screen as the program sets it: the 1280 x 720 display.
  qvtest::WindowSystemScope windows_{1280.0f, 720.0f};
  // True while a game core set up by bindWorld still has to be terminated.
  bool core_ = false;
  // Each id takes four little-endian bytes, so writing 4 to byte 0 makes dungeon 4 the first link.
  // All zero means no links.
  std::vector<uint8_t> dungeon3Links_ = std::vector<uint8_t>(20, 0);  // five linked dungeon ids
};

TEST_F(WorldBase, PendingEventsAllPlayBeforeTheMapWhichLoadsOnce) {
  bindWorld();
  fakeEvents();
  g_queue = {11, 12, 13};
  qvtest::LogCapture log;
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneWorldBase);
  // The limit is wider than the default 50 because three events must start, run and end before the
  // map loads.
  ASSERT_TRUE(runUntil(base, "idle", 200));
  EXPECT_EQ(g_events, (std::vector<int32_t>{11, 12, 13}));
  int32_t loads = 0;
  // Positions in the log rather than times: the map's line must have a higher index than the line
  // of event 13, the last one queued.
  size_t lastEvent = 0, load = 0;
  const std::vector<std::string> lines = log.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("event 13 before the map") != std::string::npos) lastEvent = i;
    if (lines[i].find("map loaded") != std::string::npos) {
      ++loads;
      load = i;
    }
  }
  EXPECT_EQ(loads, 1);
  EXPECT_GT(load, lastEvent);
  EXPECT_TRUE(slgBaseIsWorldIdle());
}

TEST_F(WorldBase, AnEventThatNeverStartsIsPassedAfterAFewTries) {
  bindWorld();
  SlgBaseHooks h;
  // Refuses each start but records the attempt, so the size of g_events is the number of tries.
  // Since the query below never runs dry, only the base's own limit on tries can let it reach
  // "idle".
  h.startEvent = [](int32_t id) {
    g_events.push_back(id);
    return false;
  };
  h.queryDecisions = [](SlgDecisionQuery* q, int32_t, int32_t, int32_t) {
    q->eventId = 77;  // the rule keeps asking for it
    return true;
  };
  slgBaseSetHooks(h);
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  EXPECT_TRUE(runUntil(slgWorldBase(), "idle", 400));
  // Three attempts at event 77, after which the base gives up on it and goes on.
  EXPECT_EQ(g_events.size(), 3u);
}

// Cancel leaves only when both conditions hold. Each of the first two cases lacks one of them and
// must stay in "idle", and the third has both and must ask for confirmation.
TEST_F(WorldBase, CancelLeavesOnlyFromAnAreaWithTheSystemFlag) {
  bindWorld();
  fakeEvents();
  qvtest::FakePad pad;
  padInit(0, 32);
  struct Case {
    bool area;
    bool flag;
    const char* after;
  } cases[] = {{false, true, "idle"}, {true, false, "idle"}, {true, true, "confirm leave"}};
  for (const Case& c : cases) {
    dbSetSystemFlag(36, c.flag ? 1 : 0);
    ASSERT_TRUE(c.area ? slgBaseStartArea(1, nullptr) : slgBaseStartWorld(nullptr));
    SlgBaseSystem* base = c.area ? slgAreaBase() : slgWorldBase();
    ASSERT_TRUE(runUntil(base, "idle", 400));
    // Held and then sampled by padUpdateAll, so the frames below see the press. It is released and
    // sampled again before the next case, which would otherwise begin with the button down.
    pad.hold(kPadFaceBottom);
    padUpdateAll(60.0f, 0);
    for (int32_t i = 0; i < 3; ++i) slgBaseRunFrame(base->handle, padGet(0));
    pad.release(kPadFaceBottom);
    padUpdateAll(60.0f, 0);
    EXPECT_STREQ(slgBaseStateName(base->state), c.after) << "area " << c.area << " flag " << c.flag;
    // Both are ended whichever one ran, so the next case starts a fresh base. Starting a base that
    // is still running would restart it in place.
    slgBaseEndWorld();
    slgBaseEndArea();
  }
}

TEST_F(WorldBase, ATimeLeapStartsTheAreaCursorAtTheFixedPoint) {
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* world = slgWorldBase();
  slgTimeLeapReset(&world->leap);
  // Area 1 is the only open area, so the list has one place.
  ASSERT_EQ(slgTimeLeapFillPlaces(&world->leap), 1);
  // The choice is a pointer into the leap's own array of places, so it holds only as long as that
  // array is not filled again.
  world->leap.chosen = &world->leap.places[0];
  world->exitCode = kSlgExitArea;
  ASSERT_TRUE(slgBaseMoveToPlace(world));
  ASSERT_NE(slgAreaBase(), nullptr);
  // The fixed starting point of a leap, unrelated to the area's own place at (300, 300) on the
  // world map.
  EXPECT_FLOAT_EQ(slgAreaBase()->cursor.x, 639.0f);
  EXPECT_FLOAT_EQ(slgAreaBase()->cursor.y, 470.0f);
  EXPECT_EQ(dbGetCurrentAreaId(), 1);
  // A place symbol chosen in an area base is refused; the ids stay as they were.
  world->exitCode = 3;
  // The world base's block is still there after the move, with its choice and a different exit
  // code. Refusal must leave the current area id alone.
  EXPECT_FALSE(slgBaseMoveToPlace(world));
  EXPECT_EQ(dbGetCurrentAreaId(), 1);
}

TEST_F(WorldBase, BackFromADungeonTheBaseStartsOnItsSymbol) {
  bindWorld();
  fakeEvents();
  // Area 5 means the world map, so the world base starts with the cursor on the dungeon's symbol.
  const std::vector<uint8_t> world = placeBlock(4, 5, 400, 300);
  EXPECT_TRUE(slgReturnToBase(world.data()));
  ASSERT_NE(slgWorldBase(), nullptr);
  EXPECT_EQ(slgAreaBase(), nullptr);
  EXPECT_FLOAT_EQ(slgWorldBase()->cursor.x, 400.0f);
  // The cursor goes to the symbol's middle, half its height above the foot: 300 - 40 = 260. The
  // area case below gives 500 - 40 = 460 in the same way.
  EXPECT_FLOAT_EQ(slgWorldBase()->cursor.y, 260.0f);
  const std::vector<uint8_t> area = placeBlock(4, 1, 600, 500);
  EXPECT_TRUE(slgReturnToBase(area.data()));
  ASSERT_NE(slgAreaBase(), nullptr);
  EXPECT_FLOAT_EQ(slgAreaBase()->cursor.y, 460.0f);
}

TEST_F(WorldBase, StartingARunningBaseRestartsItInPlace) {
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  PruvTask* task = base->task;
  // Run on to "idle" first, so that finding "init" after the second start proves a restart and not
  // a base that never moved.
  ASSERT_TRUE(runUntil(base, "idle", 400));
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  // Same block and same task: pointers held by others stay valid across a restart.
  EXPECT_EQ(slgWorldBase(), base);
  EXPECT_EQ(base->task, task);
  EXPECT_STREQ(slgBaseStateName(base->state), "init");
}

TEST_F(WorldBase, NewSymbolsAppearOneAfterAnotherAndHoldingCancelEndsEveryAppearance) {
  // Added before bindWorld, which binds the tables. Dungeon 3 from bindWorld is the third symbol
  // of the sequence.
  db->dungeon(5).setBytes(4, placeBlock(4, 5, 700, 300));
  db->dungeon(6).setBytes(4, placeBlock(4, 5, 300, 500));
  bindWorld();
  fakeEvents();
  qvtest::FakePad pad;
  padInit(0, 32);
  // The first pass lets each effect play, and the second holds cancel from the start of the
  // sequence. Both must end in "idle" with the same flags and the same three log lines.
  for (const bool skip : {false, true}) {
    for (int32_t id : {3, 5, 6}) {  // opened again, so each appears anew
      dbSetDungeonOpen(dbSearchDungeon(id), false);
      dbSetDungeonOpen(dbSearchDungeon(id), true);
    }
    qvtest::LogCapture log;
    ASSERT_TRUE(slgBaseStartWorld(nullptr));
    SlgBaseSystem* base = slgWorldBase();
    ASSERT_TRUE(runUntil(base, "appear", 400));
    EXPECT_EQ(base->cursor.mode, 1) << "the sequence holds the cursor";
    if (skip) pad.hold(kPadFaceBottom);
    padUpdateAll(60.0f, 0);
    // Entries are kept by pointer in a set, so a symbol counts once even if the start of its
    // effect is seen in more than one frame.
    std::set<const SlgSymbolEntry*> shown;
    int32_t frames = 0;
    for (; std::strcmp(slgBaseStateName(base->state), "appear") == 0 && frames < 2000; ++frames) {
      slgBaseRunFrame(base->handle, padGet(0));
      const SlgAppear& a = base->appear;
      // Looks only at the frame where an effect has just begun, step 4 with the timer still at
      // zero. With cancel held this point is never reached, so the set stays empty.
      if (a.step != 4 || a.timer != 0.0f) continue;
      // The effect starts with the cursor on its symbol, which shows only from its 60th frame.
      shown.insert(a.current);
      EXPECT_NEAR(base->cursor.x, a.current->x, 0.5f);
      EXPECT_NEAR(base->cursor.y, a.current->y - a.current->height * 0.5f, 0.5f);
      EXPECT_NE(a.current->flags & kSlgEntryAppear, 0u);
    }
    pad.release(kPadFaceBottom);
    padUpdateAll(60.0f, 0);
    EXPECT_STREQ(slgBaseStateName(base->state), "idle") << "skip " << skip;
    // A flag left set here would make the symbol appear again, so it must be gone even where the
    // effect was skipped.
    for (int32_t i = 0; i < base->table.count; ++i) EXPECT_EQ(base->table.entries[i].flags & kSlgEntryAppear, 0u);
    EXPECT_EQ(base->cursor.mode, 0);
    int32_t appears = 0;
    // Searches for the closing quote of the symbol's name together with the word, so that other
    // log lines that happen to contain "appears" don't count.
    for (const std::string& line : log.lines()) appears += line.find("\" appears") != std::string::npos ? 1 : 0;
    EXPECT_EQ(appears, 3);
    if (skip) {
      EXPECT_TRUE(shown.empty()) << "no effect plays";
      EXPECT_LT(frames, 10);
    } else {
      EXPECT_EQ(shown.size(), 3u);
      // Three symbols at a hundred frames or more each. The skipping pass must need fewer than ten
      // frames for all of them.
      EXPECT_GE(frames, 300) << "a hundred frames each before the effect is told to end";
      EXPECT_EQ(base->appear.root.user[0], 1) << "the effect's user value 0 marks its end";
    }
    EXPECT_EQ(base->appear.slot, nullptr) << "no container pool in this test; released with the sequence";
    slgBaseEndWorld();
  }
}

// ---- Map view, cursor and symbols ----

TEST_F(WorldBase, TheMapSizeComesFromItsPicture) {
  bindWorld();
  // A zeroed block outside any task is enough here, as the view functions are given the fields
  // they need. No base is started on it, so plain free ends it.
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  struct Case {
    int32_t w, h;
    // A 1600 x 1200 picture makes an 800 x 600 map, half its size, while 1024 x 768 is used as it
    // is. Without a picture size the map falls back to 2048 x 2048.
    float mapW, mapH;
  } cases[] = {{1600, 1200, 800, 600}, {1024, 768, 1024, 768}, {0, 0, 2048, 2048}};
  for (const Case& c : cases) {
    // Reset for each case. A cursor already placed by the case before would not count as unset and
    // would keep its old position.
    slgMapViewReset(&base->view);
    slgCursorReset(&base->cursor);
    slgMapViewSetup(base, c.w, c.h);
    EXPECT_FLOAT_EQ(base->view.mapW, c.mapW) << c.w;
    EXPECT_FLOAT_EQ(base->view.mapH, c.mapH) << c.w;
    EXPECT_FLOAT_EQ(base->cursor.x, c.mapW / 2) << "an unset cursor starts in the middle";
  }
  std::free(base);
}

TEST_F(WorldBase, TheCursorSettlesOnANearSymbolAndStaysInsideTheMargins) {
  bindWorld();
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  slgMapViewReset(&base->view);
  slgCursorReset(&base->cursor);
  base->mode = kGameSceneWorldBase;
  slgMapViewSetup(base, 1024, 768);
  // Set by hand because no cursor animation is loaded in this block.
  base->cursor.flags |= kSlgCursorReady;
  // One symbol near, one far outside the margins.
  base->table.count = 2;
  base->table.symbols[0].kind = kSlgSymbolDungeon;
  base->table.symbols[0].mapX = 500;
  base->table.symbols[0].mapY = 400;
  base->table.symbols[1].kind = kSlgSymbolDungeon;
  base->table.symbols[1].mapX = 10;
  base->table.symbols[1].mapY = 20;
  for (int32_t i = 0; i < 2; ++i) {
    // These symbols have no record behind them, so only the kind, the position and the size
    // matter.
    base->table.symbols[i].sourceKind = kSlgSourceNone;
    base->table.entries[i] = SlgSymbolEntry{};
    base->table.entries[i].symbol = &base->table.symbols[i];
    base->table.entries[i].x = static_cast<float>(base->table.symbols[i].mapX);
    base->table.entries[i].y = static_cast<float>(base->table.symbols[i].mapY);
    base->table.entries[i].width = base->table.entries[i].height = 80.0f;
  }
  // The cursor is 60 px to the right and 20 px below, a distance of about 63 and so within reach.
  // The symbol's point is its foot at y 400 less half of its height of 80.
  base->cursor.x = 560.0f;  // 60 px right of the symbol's point (500, 360), within 90
  base->cursor.y = 380.0f;
  // The cursor is drawn in over several updates, not in one jump, so the test gives it thirty
  // before it compares.
  for (int32_t i = 0; i < 30; ++i) slgCursorUpdate(base);
  EXPECT_NEAR(base->cursor.x, 500.0f, 0.01f);
  EXPECT_NEAR(base->cursor.y, 360.0f, 0.01f);
  // Pushed hard toward the far symbol, the cursor stops at the margins.
  base->cursor.vx = -400.0f;
  base->cursor.vy = -400.0f;
  for (int32_t i = 0; i < 30; ++i) slgCursorUpdate(base);
  // The left margin is 88 and the top one 112. The far symbol's point is (10, 20 - 40), about 153
  // px from that corner and beyond the 90 px reach, so it can't pull the cursor out of the
  // margins.
  EXPECT_FLOAT_EQ(base->cursor.x, 88.0f);
  EXPECT_FLOAT_EQ(base->cursor.y, 112.0f);
  // The stick takes it away from a symbol it cannot reach, up to the far margins.
  for (int32_t i = 0; i < 200; ++i) {
    // The input only changes the motion and the update applies it, so the two are called in pairs,
    // as in a frame.
    slgCursorInput(base, 1.0f, 1.0f, false);
    slgCursorUpdate(base);
  }
  EXPECT_FLOAT_EQ(base->cursor.x, 1024.0f - 88.0f);
  // The bottom margin is 62, smaller than the 112 at the top, so the limits are 936 across and 706
  // down on this 1024 x 768 map.
  EXPECT_FLOAT_EQ(base->cursor.y, 768.0f - 62.0f);
  std::free(base);
}

TEST_F(WorldBase, TheSymbolListHasAtMostSeventeenRows) {
  struct Case {
    // An empty list still takes one row, and from seventeen on the count stays at seventeen.
    int32_t listed, rows;
  } cases[] = {{0, 1}, {5, 5}, {17, 17}, {40, 17}};
  for (const Case& c : cases) EXPECT_EQ(slgSymbolListRows(c.listed), c.rows) << c.listed;
}

TEST_F(WorldBase, ARefreshKeepsTheAnimationsAndTexturesOfSymbolsThatStay) {
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  slgBaseBuildSymbols(base);
  // Only dungeon 3 belongs on the world map. Dungeon 4 is open too, but its place is in area 1.
  ASSERT_EQ(base->table.count, 1);
  EXPECT_EQ(base->table.symbols[0].dungeon, dbSearchDungeon(3));
  EXPECT_NE(base->table.entries[0].flags & kSlgEntryAppear, 0u) << "a newly opened dungeon appears";
  // Stand-ins for a loaded texture and player: a refresh hands them over untouched.
  auto* texture = reinterpret_cast<TextureRecord*>(0x1000);
  // The address is only carried and compared here, never read. It differs from anything the base
  // would load by itself, so finding it again proves the hand-over.
  base->table.entries[0].texture = texture;
  base->table.entries[0].flags &= ~kSlgEntryOwnAnim;
  slgBaseRefreshSymbols(base);
  ASSERT_EQ(base->table.count, 1);
  EXPECT_EQ(base->table.entries[0].texture, texture);
  EXPECT_EQ(base->table.entries[0].flags & kSlgEntryOwnAnim, 0u);
  // The first build used up the newly opened mark, so rebuilding the table does not ask for a
  // second appearance.
  EXPECT_EQ(base->table.entries[0].flags & kSlgEntryAppear, 0u) << "the appearance was taken once";
  // The made-up address is taken out before TearDown ends the base, which would otherwise have it
  // among its textures to release.
  base->table.entries[0].texture = nullptr;
}

// ---- Idle voice ----

TEST_F(WorldBase, IdleVoicesTakeEveryMemberOnceBeforeRepeating) {
  bindWorld();
  qvtest::LogCapture log;
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  // The block is not run by a task, so the idle state is put in by hand for the voice function to
  // find.
  base->state = slgBaseStateIdle;
  // A fixed seed makes the choice of speakers, and whether anyone speaks at all, the same in each
  // run.
  crtSrand(5);
  int32_t expirations = 0;
  for (int32_t frame = 0; frame < 901 * 40; ++frame) {
    // An expiration shows as the frame counter going from a positive value back to zero within one
    // call, whether or not a voice was chosen.
    const int32_t before = base->idleFrames;
    slgBaseIdleVoice(base);
    if (before > 0 && base->idleFrames == 0) ++expirations;
  }
  std::free(base);
  for (const std::string& line : log.lines()) {
    const size_t at = line.find("idle voice of roster member ");
    // The searched phrase is 28 characters long, so the rest of the line from there is what
    // identifies the speaker.
    if (at != std::string::npos) g_voices.push_back(line.substr(at + 28));
  }
  EXPECT_EQ(expirations, 39);
  EXPECT_GT(g_voices.size(), 39u / 4) << "about half of the expirations speak";
  // Integer arithmetic: 39 / 4 is 9 and 39 * 3 / 4 is 29, so between 10 and 28 voices are accepted
  // around the expected half.
  EXPECT_LT(g_voices.size(), 39u * 3 / 4);
  // The party has three members, so voices are checked in groups of three. A group with a repeated
  // member gives a smaller set. An unfinished last group is left out, as it can't show a full
  // round.
  for (size_t round = 0; round + 3 <= g_voices.size(); round += 3) {
    const std::set<std::string> members(g_voices.begin() + round, g_voices.begin() + round + 3);
    EXPECT_EQ(members.size(), 3u) << "round " << round / 3;
  }
}

// ---- Idle state: the key guide and clicks ----

WndObject* g_front = nullptr;
// What the fake menu's isOpen answers. The test clears it to play the part of the player closing
// the menu.
bool g_frontOpen = false;

// The camp menu closes and the base is back on the map: its key guide shows again.
TEST_F(WorldBase, TheKeyGuideComesBackWhenTheCampMenuCloses) {
  bindWorld();
  fakeEvents();
  // Starts from the hooks that fakeEvents installed, so the event fakes stay in place and only the
  // menu entries change.
  SlgBaseHooks h = slgBaseGetHooks();
  // A key guide window stands in for the camp menu. It is a real window, so the close hook below
  // can pass it to wndClose.
  h.mainMenuOpen = [](int32_t) { return g_front = ifKeyAssignCreateDefault(0.0f, 0.0f); };
  h.mainMenu.isOpen = [](WndObject*) { return g_frontOpen; };
  h.mainMenu.close = [](WndObject* w) { wndClose(w); };
  slgBaseSetHooks(h);
  qvtest::FakePad pad;
  padInit(0, 32);
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "idle", 200));
  ASSERT_NE(base->keyGuide, nullptr);
  g_frontOpen = true;
  pad.setButtons(kPadFaceTop);
  padUpdateAll(60.0f, 0);
  slgBaseRunFrame(base->handle, padGet(0));
  // Released before going on, so that the same press can't open the menu again once the base is
  // back in "idle".
  pad.setButtons(0);
  padUpdateAll(60.0f, 0);
  ASSERT_TRUE(runUntil(base, "menu wait"));
  EXPECT_EQ(base->keyGuide, nullptr) << "the menu takes the guide away";
  g_frontOpen = false;
  // "reopen" is checked on the way because the guide is missing until the base has passed through
  // it.
  ASSERT_TRUE(runUntil(base, "reopen"));
  ASSERT_TRUE(runUntil(base, "idle"));
  EXPECT_NE(base->keyGuide, nullptr) << "back on the map, the guide shows again";
  // The window was closed through the hook, so the pointer is dropped and does not dangle into a
  // later test.
  g_front = nullptr;
}

// A click decides the symbol under the cursor: inside a box around the cursor's point on the screen,
// in the screen's own pixels, like the cursor and the symbols.
TEST_F(WorldBase, AClickOnTheSymbolUnderTheCursorDecidesIt) {
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "idle", 200));
  SlgSymbolEntry* cave = nullptr;
  for (int32_t i = 0; i < base->table.count; ++i)
    if (base->table.symbols[i].kind == kSlgSymbolDungeon && base->table.entries[i].symbol != nullptr)
      cave = &base->table.entries[i];
  ASSERT_NE(cave, nullptr);
  // The symbol's foot at (600, 400) of the screen, the cursor on its middle.
  cave->screenX = 600.0f;
  cave->screenY = 400.0f;
  base->cursor.screenX = 600.0f;
  // The same rule as on the map: the cursor's point is half the height above the foot. Only with
  // both set this way does slgBaseSymbolAtCursor find the entry.
  base->cursor.screenY = 400.0f - cave->height * 0.5f;
  ASSERT_EQ(slgBaseSymbolAtCursor(base), cave);
  struct Case {
    float dx, dy;
    bool decides;
  };
  // The offsets fence in the box from both sides. Across, 36 is inside and 39 outside. Below the
  // point, 50 is inside and 54 outside. Above it, 59 is inside and 62 outside, so the box reaches
  // further up than down.
  for (const Case c : {Case{0, 0, true}, Case{36, 0, true}, Case{-36, 50, true}, Case{0, -59, true},
                       Case{39, 0, false}, Case{0, 54, false}, Case{0, -62, false}, Case{-160, -66, false}})
    EXPECT_EQ(slgBaseCursorBoxHolds(base, base->cursor.screenX + c.dx, base->cursor.screenY + c.dy), c.decides)
        << c.dx << ", " << c.dy;
  MouseState& m = mouseState();
  m.x = base->cursor.screenX;
  m.y = base->cursor.screenY;
  // Written straight into the shared mouse state, and cleared right after the frame so that the
  // click counts once and no later test sees it. The frame gets no pad, so the decision can only
  // come from the mouse.
  m.click[kMouseButtonLeft] = 1;
  slgBaseRunFrame(base->handle, nullptr);
  m.click[kMouseButtonLeft] = 0;
  EXPECT_STREQ(slgBaseStateName(base->state), "decide");
  EXPECT_EQ(base->selected.dungeon, cave->symbol->dungeon);
}

// The time-leap effect is centred on the cursor (32 pixels above its point), measured from the middle
// of the screen as the effect takes it.
TEST_F(WorldBase, TheTimeLeapEffectIsCentredOnTheCursor) {
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  for (const auto& [x, y] : {std::pair{480.0f, 272.0f}, {600.0f, 300.0f}, {100.0f, 500.0f}}) {
    base->cursor.screenX = x;
    base->cursor.screenY = y;
    float fx = 0.0f, fy = 0.0f;
    // The results are offsets from the screen's middle, so the checks add half the screen back. A
    // cursor at y 300, for example, must give a focus 268 px below the top edge.
    slgBaseTimeLeapFocus(base, &fx, &fy);
    EXPECT_FLOAT_EQ(fx + kSlgScreenW * 0.5f, x);
    EXPECT_FLOAT_EQ(fy + kSlgScreenH * 0.5f, y - 32.0f);
  }
  std::free(base);
}

// ---- Windows ----

TEST_F(WorldBase, PanePagesCycleOverTheLinkedDungeons) {
  // Two linked dungeons: three pages, of which 1 and 2 show.
  EXPECT_EQ(slgPaneTurn(1, 3, 1), 2);
  // The turn wraps within the pages that show and never lands on page 0: forward from 2 goes to 1,
  // and back from 1 goes to 2.
  EXPECT_EQ(slgPaneTurn(2, 3, 1), 1);
  EXPECT_EQ(slgPaneTurn(1, 3, -1), 2);
  EXPECT_EQ(slgPaneTurn(1, 2, 1), 1) << "one linked dungeon: the page stays";
  EXPECT_EQ(slgPaneTurn(1, 1, 1), 1) << "no pane";
}

TEST_F(WorldBase, ACancelledTimeLeapQuestionKeepsTheSelection) {
  bindWorld();
  fakeEvents();
  qvtest::FakePad pad;
  padInit(0, 32);
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  slgTimeLeapReset(&base->leap);
  ASSERT_EQ(slgTimeLeapFillPlaces(&base->leap), 1);
  ASSERT_TRUE(slgTimeLeapOpen(base));
  // The question is put up directly, without going through the list's decide. This sets the same
  // three fields that a decision on the first line would leave.
  base->leap.confirm = slgBaseConfirmDialog(nullptr, 2);
  ASSERT_NE(base->leap.confirm, nullptr);
  base->leap.confirming = true;
  base->leap.selected = 0;
  pad.hold(kPadFaceBottom);
  padUpdateAll(60.0f, 0);
  // True means that the place list keeps running: cancel answers the question only and does not
  // close the list behind it.
  EXPECT_TRUE(slgTimeLeapRun(base, padGet(0)));
  EXPECT_FALSE(base->leap.confirming);
  EXPECT_EQ(base->leap.chosen, nullptr);
  EXPECT_EQ(base->leap.selected, 0);
  EXPECT_NE(base->leap.window, nullptr) << "back on the place list";
  slgTimeLeapClose(base);
}

TEST_F(WorldBase, TheTimeLeapListHasALinePerOpenAreaAndAsksForTheOneChosen) {
  // Areas 2 and 3 differ in that only area 2 is opened after the bind, so the closed one must be
  // missing from the list.
  db->draft(kDbArea).set("id", 2).setText("name", "Second Shore").setBytes(4, placeBlock(1, 2, 500, 300));
  db->draft(kDbArea).set("id", 3).setText("name", "Closed Coast").setBytes(4, placeBlock(1, 3, 500, 300));
  bindWorld();
  dbSetAreaOpen(dbSearchArea(2), true);
  fakeEvents();
  qvtest::FakePad pad;
  padInit(0, 32);
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  slgTimeLeapReset(&base->leap);
  ASSERT_EQ(slgTimeLeapFillPlaces(&base->leap), 2) << "area 3 is closed";
  ASSERT_TRUE(slgTimeLeapOpen(base));
  ASSERT_NE(base->leap.select, nullptr);
  EXPECT_STREQ(wndGetName(base->leap.window), "slgTimeLeapWindow");
  ASSERT_EQ(wndCountLines(base->leap.select, nullptr), 2);
  // rfind with position 0 can match only at the start, so this is a "begins with" test that lets
  // further text follow the name.
  EXPECT_EQ(std::string(wndGetLine(base->leap.select, 2)->text).rfind("#Icon[330]Second Shore", 0), 0u)
      << wndGetLine(base->leap.select, 2)->text;
  // An event badge stands at its own column, whatever the name's length.
  ASSERT_TRUE(dbSetAreaPending(dbSearchArea(2), 9));
  char text[160];
  // With a pending event the text moves to the fixed column 212 before the badge's icon, so badges
  // line up under each other for short and long names alike.
  slgTimeLeapLineText(base->leap.places[1], text, sizeof text);
  EXPECT_STREQ(text, "#Icon[330]Second Shore#FontPos[212,@]#Icon[303]");
  qvtest::LogCapture log;
  // One frame in the order the windows need: sample the pad, tick the windows, let the list read
  // its selection, then update and draw. The list's own answer is returned so that the caller can
  // tell running from finished.
  auto frame = [&](uint32_t buttons) {
    pad.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const bool running = slgTimeLeapRun(base, padGet(0));
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  };
  for (int32_t i = 0; i < 30; ++i) frame(0);  // the windows' opening
  frame(kPadDown);
  // A frame with nothing pressed, so that the decide press that follows is a new one and down
  // isn't repeated.
  frame(0);
  EXPECT_EQ(base->leap.selected, 1);
  EXPECT_TRUE(frame(padDecideMask));
  EXPECT_TRUE(base->leap.confirming);
  EXPECT_TRUE(log.contains("time leap to \"Second Shore\"?"));
  for (int32_t i = 0; i < 20; ++i) frame(0);  // the question's first ticks size it
  // The question stands under the place list, centred on it, so the rows and the one asked about stay
  // in sight.
  WndRect list{}, question{};
  ASSERT_TRUE(wndGetRect(base->leap.window, &list));
  ASSERT_TRUE(wndGetRect(base->leap.confirm, &question));
  EXPECT_GT(question.y1 - question.y0, 60.0f) << "the question has its size";
  EXPECT_GE(question.y0, list.y1) << "below the list's foot";
  EXPECT_LE(question.y0, list.y1 + 16.0f) << "close under it";
  // Adding the left and right edges gives twice the centre, so a difference of 2 allows the
  // centres to be one pixel apart.
  EXPECT_NEAR(question.x0 + question.x1, list.x0 + list.x1, 2.0f) << "centred under it";
  EXPECT_EQ(wndGetAlpha(base->leap.select), 1.0f) << "the place rows stay in sight";
  // Waits 29 idle frames and then decides on the thirtieth, when the question can take input. The
  // first choice is no, so deciding at once returns to the list without a leap.
  for (int32_t i = 0; i < 30 && base->leap.confirming; ++i) frame(i == 29 ? padDecideMask : 0);
  EXPECT_FALSE(base->leap.confirming) << "no, the cursor's first choice";
  EXPECT_EQ(wndGetAlpha(base->leap.select), 1.0f) << "back on the place list";
  slgTimeLeapClose(base);
  EXPECT_EQ(base->leap.window, nullptr);
  EXPECT_EQ(base->leap.select, nullptr);
}

TEST_F(WorldBase, TheSymbolListIsAFramedListThatMovesTheSelectionAndClosesOnCancel) {
  db->dungeon(5).setBytes(4, placeBlock(4, 5, 700, 300));
  db->string(kDbStrTown, 1, "Places");
  db->string(kDbStrSystem, 28, "World Map");
  bindWorld();
  dbSetDungeonOpen(dbSearchDungeon(5), true);
  fakeEvents();
  qvtest::FakePad pad;
  padInit(0, 32);
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));
  SlgSymbolTable& t = base->table;
  // Close to dungeon 5, whose middle is at (700, 260), 20 px away. Dungeon 3 is 280 px away at
  // (400, 260), so the list must open with 5 selected.
  base->cursor.x = 680.0f;
  base->cursor.y = 260.0f;
  ASSERT_TRUE(slgBaseSymbolListWindow(base));
  EXPECT_STREQ(wndGetName(t.listBack), "slgBaseSymbolListBackWindowProc");
  EXPECT_STREQ(wndGetName(t.list), "slgBaseSimbleListWindow");
  EXPECT_EQ(wndCountLines(t.list, nullptr), 2);
  EXPECT_STREQ(wndGetLine(t.list, 0)->text, "Places") << "the header line";
  ASSERT_NE(wndGetLine(t.listBack, 0), nullptr);
  EXPECT_STREQ(wndGetLine(t.listBack, 0)->text, "World Map") << "the band's title";
  float w = 0.0f, h = 0.0f;
  wndGetSize(t.listBack, &w, &h);
  EXPECT_FLOAT_EQ(h, slgSymbolListHeight(2));
  // Forty entries are cut to seventeen rows, so the two heights differ by 17 - 2 = 15 rows of 23
  // px each. The frame around the rows cancels out in the subtraction.
  EXPECT_FLOAT_EQ(slgSymbolListHeight(40) - slgSymbolListHeight(2), 15 * 23.0f) << "seventeen rows at most";
  ASSERT_NE(t.current, nullptr);
  EXPECT_EQ(dbDungeonGetId(t.current->dungeon), 5) << "the line nearest the cursor";
  // The same frame order as the program's window pass, returning whether the selection moved in
  // this frame.
  auto frame = [&](uint32_t buttons) {
    pad.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const bool moved = slgBaseSymbolListRun(base, padGet(0));
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return moved;
  };
  for (int32_t i = 0; i < 30; ++i) frame(0);  // the windows' opening
  EXPECT_TRUE(frame(kPadUp));
  EXPECT_EQ(dbDungeonGetId(t.current->dungeon), 3);
  // The entry left behind is kept next to the new one, so both ends of a move are known.
  EXPECT_EQ(dbDungeonGetId(t.previous->dungeon), 5);
  frame(0);
  // Cancel moves nothing, so it reads as false. The checks below show that it has closed both
  // windows and given the cursor back.
  EXPECT_FALSE(frame(padCancelMask));
  EXPECT_EQ(t.list, nullptr);
  EXPECT_EQ(t.listBack, nullptr);
  EXPECT_EQ(t.listFlags & kSlgListOpen, 0u);
  EXPECT_EQ(base->cursor.mode, 0);
}

TEST_F(WorldBase, DungeonNameStripsComeFromTheWorldNameSheetOrTheirOwnPlate) {
  static SlgSymbolTable t;  // large: off the stack
  // Made-up addresses for the sheet and the plate. The lookup only hands them back, so comparing
  // the pointers is enough.
  auto* sheet = reinterpret_cast<TextureRecord*>(0x1000);
  auto* plate = reinterpret_cast<TextureRecord*>(0x2000);
  t.worldName = sheet;
  t.namePlateCount = 1;
  t.namePlates[0] = {1200, plate};
  // Sheet names start at 101 and run ten to a column, 249 px apart across and 25 px down, from (1,
  // 1). Name 112 is index 11, so column 1 and row 1: (250, 26). Name 199 is index 98, column 9 and
  // row 8: (2242, 201). Name 200 is past the sheet, and 1200 is found among the plates and starts
  // at (1, 1).
  struct Row {
    uint8_t kind;
    uint16_t picture, name;
    TextureRecord* texture;
    float u, v;
  } rows[] = {{4, 9, 101, sheet, 1, 1},      {4, 9, 112, sheet, 250, 26}, {2, 9, 199, sheet, 2242, 1 + 25 * 8},
              {4, 9, 1200, plate, 1, 1},     {4, 9, 1300, nullptr, 0, 0}, {4, 0, 101, nullptr, 0, 0},
              {4, 9, 0, nullptr, 0, 0},      {4, 9, 200, nullptr, 0, 0},  {5, 9, 101, nullptr, 0, 0}};
  for (const Row& r : rows) {
    // The kind is a uint8_t, which a stream would print as a character, hence the conversion to
    // int.
    SCOPED_TRACE(testing::Message() << int(r.kind) << "/" << r.picture << "/" << r.name);
    SlgMapSymbol s;
    s.kind = r.kind;
    s.pictureId = r.picture;
    s.nameId = r.name;
    TextureRecord* texture = nullptr;
    float u = 0.0f, v = 0.0f;
    // A row without a texture expects a refusal, and the output pointer must then still be null.
    // The reasons covered are no picture, no name, a name found nowhere, and a kind that has no
    // strip.
    EXPECT_EQ(slgNameStripCell(t, s, &texture, &u, &v), r.texture != nullptr);
    EXPECT_EQ(texture, r.texture);
    if (r.texture != nullptr) {
      EXPECT_FLOAT_EQ(u, r.u);
      EXPECT_FLOAT_EQ(v, r.v);
    }
  }
}

TEST_F(WorldBase, TheDungeonPaneShowsTheLinkedDungeonsInItsChildWindows) {
  ASSERT_TRUE(wndResRegister());  // the pane's frame borders place its children
  dungeon3Links_[0] = 4;  // dungeon 3 links dungeon 4
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));
  SlgDungeonPane& p = base->pane;
  // The list's selection is what the pane describes.
  base->cursor.flags |= kSlgCursorList;
  for (int32_t i = 0; i < base->table.count; ++i)
    if (base->table.symbols[i].kind == kSlgSymbolDungeon) base->table.current = &base->table.symbols[i];
  ASSERT_NE(base->table.current, nullptr);
  slgBasePaneUpdate(base, nullptr);
  // The count includes the dungeon itself, so dungeon 3 with its single link gives 2. The page
  // count is one higher, because page 0 is never shown.
  ASSERT_EQ(p.linkCount, 2);
  EXPECT_EQ(p.pageCount, 3);
  EXPECT_EQ(dbDungeonGetId(slgPaneDungeon(p)), 3) << "the dungeon itself first";
  ASSERT_NE(p.main, nullptr);
  EXPECT_STREQ(wndGetName(p.name), "slgBaseDungeonInfoNameWindow");
  EXPECT_STREQ(wndGetName(p.caption), "slgBaseDungeonInfoAppWindow");
  EXPECT_STREQ(wndGetName(p.enemies), "slgBaseDungeonInfoListWindow");
  // The pane stands above the bottom edge and holds its children.
  WndRect main{}, list{};
  ASSERT_TRUE(wndGetRect(p.main, &main));
  ASSERT_TRUE(wndGetRect(p.enemies, &list));
  EXPECT_FLOAT_EQ(main.y1, kSlgScreenH - 52.0f);
  EXPECT_FLOAT_EQ(main.x1, kSlgScreenW - 14.0f) << "on the right while the cursor is left of the middle";
  EXPECT_GE(main.y1, list.y1);
  EXPECT_LE(main.x0, list.x0);
  // The dungeon's name stands on the band along the pane's top, inside the pane, and the caption below
  // that band, in the pane's body.
  float nameX = 0, nameY = 0, mainX = 0, mainY = 0, captionX = 0, captionY = 0;
  ASSERT_TRUE(wndGetPos(p.main, &mainX, &mainY));
  ASSERT_TRUE(wndGetPos(p.name, &nameX, &nameY));
  ASSERT_TRUE(wndGetPos(p.caption, &captionX, &captionY));
  EXPECT_GE(nameY, mainY) << "the name above the pane's top edge";
  // The name line needs 24 px above the client area, which begins where the band ends. The caption
  // must start at or below that same edge.
  EXPECT_LE(nameY + 24.0f, wndGetClientY(p.main)) << "the name below the band";
  EXPECT_GE(captionY, wndGetClientY(p.main)) << "the caption on the band";
  EXPECT_EQ(std::string(p.nameText).rfind("#FontPos[8,0]#FontSize[16,20]", 0), 0u) << p.nameText;
  qvtest::FakePad pad;
  padInit(0, 32);
  pad.setButtons(0x200);
  padUpdateAll(60.0f, 0);
  // The pane reads the pad inside its update, so a single call both turns the page and changes
  // which dungeon slgPaneDungeon returns.
  slgBasePaneUpdate(base, padGet(0));
  EXPECT_EQ(dbDungeonGetId(slgPaneDungeon(p)), 4) << "the next page";
  slgBasePaneFree(base);
  EXPECT_EQ(p.main, nullptr);
  EXPECT_EQ(p.enemies, nullptr);
}

// The pane stands on the side away from the cursor and changes sides at the middle of the screen the
// cursor lives on, 60 display pixels (45 of the screen) past it.
TEST_F(WorldBase, TheDungeonPaneChangesSidesAroundTheMiddleOfTheScreen) {
  dungeon3Links_[0] = 4;
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));
  SlgDungeonPane& p = base->pane;
  base->cursor.flags |= kSlgCursorList;
  for (int32_t i = 0; i < base->table.count; ++i)
    if (base->table.symbols[i].kind == kSlgSymbolDungeon) base->table.current = &base->table.symbols[i];
  slgBasePaneUpdate(base, nullptr);
  ASSERT_NE(p.main, nullptr);
  // The list has served to open the pane. From here on the side is to follow the cursor's place on
  // the screen.
  base->cursor.flags &= ~kSlgCursorList;
  struct Step {
    float cursorX;
    int32_t side;  // 1 left, 0 right
  };
  // The middle is at 480. A pane on the left stays there down to 435, so 436 keeps it and 434
  // moves it right. It then stays right up to 525, so 520 keeps it and 526 moves it back. The gap
  // between the two limits keeps the pane from flickering when the cursor hovers near the middle.
  for (const Step st : {Step{600.0f, 1}, Step{500.0f, 1}, Step{436.0f, 1}, Step{434.0f, 0}, Step{520.0f, 0},
                        Step{526.0f, 1}}) {
    base->cursor.screenX = st.cursorX;
    // Moves the window as well as the side value, so the rectangle read below is already the new
    // one.
    slgBasePaneSide(base);
    EXPECT_EQ(p.side, st.side) << st.cursorX;
    WndRect r{};
    ASSERT_TRUE(wndGetRect(p.main, &r));
    EXPECT_FLOAT_EQ(st.side == 1 ? r.x0 : r.x1, st.side == 1 ? 14.0f : kSlgScreenW - 14.0f) << st.cursorX;
  }
  slgBasePaneFree(base);
}

// A cloud's cells turn about its centre and are then stretched: on an area map (kinds 1 and 2) they lie
// as parallelograms, each drawn through its four corners.
TEST_F(WorldBase, CloudCellsTurnThenStretchIntoParallelograms) {
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  base->view.mapW = 2048.0f;
  base->view.mapH = 2048.0f;
  base->view.left = 0.0f;
  base->view.top = 0.0f;
  base->view.right = kSlgScreenW;
  base->view.bottom = kSlgScreenH;
  TextureRecord texture;
  texture.surface = reinterpret_cast<CSurface*>(&texture);  // reads as loaded; never drawn from
  // Static because the drawing fakes capture nothing. They are emptied by hand, as a repeated run
  // of the test in one process would find the old contents.
  static std::vector<std::vector<PrimVertex>> quads;
  static int32_t sprites = 0;
  quads.clear();
  sprites = 0;
  UiPrimOps ops{};
  ops.draw = [](int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
    // Copies the four corners during the call, so the test does not depend on the caller's vertex
    // array lasting any longer.
    quads.emplace_back(v, v + 4);
    return true;
  };
  ops.drawEx = [](int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return true; };
  // Counts sprites only to show that there are none: a sprite is a rectangle and could not carry
  // the slanted shape.
  ops.drawSprite = [](const PrimSprite*, float, float, float) {
    ++sprites;
    return 1;
  };
  ops.setBlendMode = [](int32_t) {};
  ops.setCullMode = [](int32_t) {};
  ops.setVertexVariant = [](int32_t) {};
  uiSetPrimOps(&ops);
  const float angle = 0.785398f;  // a quarter of pi
  SlgCloudLayer& c = base->clouds[0];
  c.texture = &texture;
  c.flags = 0x1;
  c.showing = 1;
  c.kind = 1;
  c.cx = 480.0f;
  c.cy = 272.0f;
  c.w = c.h = 400.0f;
  c.angle = angle;
  c.sine = std::sin(angle);
  // The layer keeps the sine and cosine beside the angle, so all three have to agree when they are
  // set by hand.
  c.cosine = std::cos(angle);
  c.time = 300.0f;
  c.duration = 1000.0f;
  slgCloudsDraw(base);
  // The table is a local of this test, so it must be taken out before the function returns.
  uiSetPrimOps(nullptr);
  EXPECT_EQ(sprites, 0);
  // The cloud is cut into 8 x 8 cells, and a cell off the screen would be missing from the count.
  ASSERT_EQ(quads.size(), 64u) << "every cell of the cloud is on the screen";
  // Cell (0, 0): its corners from the layer as the draw left it (the cloud drifts and grows a little).
  const float cw = c.w / 8.0f, ch = c.h / 8.0f;
  const float corner[4][2] = {{0, 0}, {cw, 0}, {cw, ch}, {0, ch}};
  const std::vector<PrimVertex>* first = nullptr;
  // The texture's origin at the first corner picks out cell (0, 0) whatever order the cells were
  // drawn in.
  for (const auto& q : quads)
    if (q[0].u == 0.0f && q[0].v == 0.0f) first = &q;
  ASSERT_NE(first, nullptr);
  for (int32_t n = 0; n < 4; ++n) {
    // Offsets are taken from the cloud's centre, turned, and only then is y pressed to 0.4. With
    // the starting size of 400 and no drift, the first corner is (-200, -200), which turns to (0,
    // -282.8) and ends at (480, 158.9). Pressing before turning would give another shape.
    const float dx = -c.w * 0.5f + corner[n][0], dy = -c.h * 0.5f + corner[n][1];
    EXPECT_NEAR((*first)[n].x, (dx * c.cosine - dy * c.sine) + c.cx, 0.01f) << n;
    EXPECT_NEAR((*first)[n].y, (dy * c.cosine + dx * c.sine) * 0.4f + c.cy, 0.01f) << n;
  }
  // Its sides do not meet at right angles: a parallelogram, not a turned rectangle.
  const float ax = (*first)[1].x - (*first)[0].x, ay = (*first)[1].y - (*first)[0].y;
  const float bx = (*first)[3].x - (*first)[0].x, by = (*first)[3].y - (*first)[0].y;
  // For a right angle the dot product would be zero. An eighth of a turn pressed to 0.4 gives
  // about 0.72 of the product of the lengths, far above the tenth required here.
  EXPECT_GT(std::fabs(ax * bx + ay * by), 0.1f * std::hypot(ax, ay) * std::hypot(bx, by));
  std::free(base);
}

TEST_F(WorldBase, LongDungeonNamesShrinkToFitTheNameLine) {
  EXPECT_EQ(slgPaneNameFontWidth(0.0f), 16);
  // A name up to 210 wide keeps the full font width of 16. Beyond that the width shrinks in
  // proportion: 16 * 210 / 420 = 8.
  EXPECT_EQ(slgPaneNameFontWidth(210.0f), 16);
  EXPECT_EQ(slgPaneNameFontWidth(420.0f), 8);
}

// The base keeps the handles of its animation loads in its block, where the file layer clears them as
// the loads end: closing the base later must leave alone a load that has taken a finished request's
// place since (a dungeon entered from the map loads while the base closes).
TEST(WorldBaseLoads, ClosingTheBaseLeavesALaterLoadInAReusedRequestAlone) {
  qvtest::TempDataFolder data;
  // The first entry is not a usable animation. That doesn't matter, since a load that ends in any
  // way must clear its handle.
  ASSERT_TRUE(data.writePack("data/SYSTEM", {{"w.ssa", qvtest::bytesOf("no animation")},
                                             {"d.bin", qvtest::bytesOf("dungeon")}}));
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
  // The file layer makes progress through fsoUpdate, so waiting means calling it over and over.
  // The limit of 20 seconds turns a load that never ends into a failed check and not a hung test.
  const auto settle = [](const std::function<bool()>& done) {
    const uint64_t limit = platform::os::monotonicMicros() + 20000000;
    while (platform::os::monotonicMicros() < limit) {
      fsoUpdate();
      if (done()) return true;
      platform::os::sleepMicros(1000);
    }
    return false;
  };
  auto* base = static_cast<SlgBaseSystem*>(std::calloc(1, sizeof(SlgBaseSystem)));
  ASSERT_NE(base, nullptr);
  {
    // The player lives in an inner block, so it is gone before the base is freed and the file
    // layer shut down.
    SsaPlayer player;
    slgLoadBank(base, &player, kFsoVolumeSystem, "/w.ssa", 0);
    ASSERT_EQ(base->loadCount, 1);
    EXPECT_TRUE(settle([&] { return base->loads[0] == nullptr && !fsoIsBusy(); }))
        << "the ended load's handle is cleared in the block";

    static std::string delivered;
    delivered.clear();
    std::vector<char> buffer(64, 0);
    FileLoadParams p;
    p.callback = [](void* b, FileLoadRequest* r) {
      // Runs when the load ends. Taking exactly the loaded size keeps the unused rest of the
      // 64-byte buffer out of the comparison.
      if (b != nullptr) delivered.assign(static_cast<const char*>(b), fsoGetLoadedSize(r));
      return 1;
    };
    FileLoadRequest* later = nullptr;
    ASSERT_TRUE(fsoLoad(&later, kFsoVolumeSystem, "/d.bin", buffer.data(), &p, 2));
    // Called while the second load is still on its way. A stale handle kept from the first one
    // could now point at this request and cancel it, and then nothing would be delivered.
    slgReleaseLoads(base);
    EXPECT_TRUE(settle([] { return !fsoIsBusy(); }));
    EXPECT_EQ(delivered, "dungeon");
  }
  std::free(base);
  fsoTerm();
}

TEST_F(WorldBase, ASuspendedFrameZoomsOutAndComesBackZoomingIn) {
  bindWorld();
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  SlgMapFrame& f = base->frame;
  // Both bits are set by hand, since no frame texture is loaded here. Clearing and setting 0x2
  // below is what suspends the frame and brings it back.
  f.flags |= 0x3;  // texture ready, frame wanted
  // Advances the windows alone. The frame's own update is called separately, because it is what
  // opens the window and notices that it has finished closing.
  auto frames = [](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      wndTickAll();
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);
    }
  };
  slgMapFrameUpdate(base);
  ASSERT_NE(f.window, nullptr);
  EXPECT_STREQ(wndGetName(f.window), "slgBaseMapFrameDrawWindow");
  EXPECT_TRUE(slgMapFrameInTransition(f.window)) << "it opens zooming in";
  frames(60);
  EXPECT_FALSE(slgMapFrameInTransition(f.window));
  f.flags &= ~0x2u;
  slgMapFrameUpdate(base);
  ASSERT_NE(f.window, nullptr) << "kept while it closes";
  EXPECT_TRUE(slgMapFrameInTransition(f.window));
  // The window outlives the request to close until its zoom has run, so the update is repeated
  // each frame until it lets go of the pointer, within 120 frames.
  for (int32_t i = 0; i < 120 && f.window != nullptr; ++i) {
    frames(1);
    slgMapFrameUpdate(base);
  }
  EXPECT_EQ(f.window, nullptr);
  EXPECT_EQ(f.flags & 0x4u, 0u);
  f.flags |= 0x2;
  slgMapFrameUpdate(base);
  ASSERT_NE(f.window, nullptr);
  // A new window opens with its own zoom, just as at the first opening.
  EXPECT_TRUE(slgMapFrameInTransition(f.window));
  // The zoom starts a quarter too large and settles at the natural size.
  EXPECT_FLOAT_EQ(slgMapFrameZoom(0.0f), 1.25f);
  EXPECT_FLOAT_EQ(slgMapFrameZoom(1.0f), 1.0f);
}

// ---- Talk window ----

// Avatars 301.. stand on the world map, each with its own message set 21..: two lines (the first with
// system voice 120, the second with voice 50) and one reward kind; set 29 has no lines.
class WorldTalk : public WorldBase {
 protected:
  // One avatar with the message set it tells and the reward that set carries.
  struct Case {
    int32_t avatar, set, rewardKind, rewardValue;
  };
  static constexpr int32_t kNoLines = 29;
  void bindTalk(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      qvtools::DbRecordDraft& a = db->draft(kDbAvatar);
      // The draft is replaced by one with the sample's avatar layout, so that the fields named
      // below exist. The message record is treated in the same way.
      a = qvtools::DbRecordDraft(qvtools::sampleAvatarLayout());
      a.set("id", c.avatar).set("picture", c.avatar).set("symbolKind", 2).setText("name", "Teller " + std::to_string(c.avatar));
      qvtools::DbRecordDraft& m = db->draft(kDbAvtMsg);
      m = qvtools::DbRecordDraft(qvtools::sampleAvtMsgLayout());
      m.set("id", c.set).set("textKind", 1).set("rewardKind", c.rewardKind).set("rewardValue", c.rewardValue);
      if (c.set != kNoLines) {
        // Line slots 0 and 2: an empty slot between lines is passed over.
        m.setText("line", "First line.", 0).set("voice", 120, 0).setText("line", "Second line.", 2).set("voice", 50, 2);
      }
      qvtools::DbRecordDraft& r = db->draft(kDbAvtDec);
      const int32_t x = 200 + 60 * (c.avatar - 300), y = 600;
      // The decision that places the avatar: its id, its message set and its position, packed with
      // x in the upper 16 bits. Avatar 301 gets x = 200 + 60 = 260 and y = 600, stored as 260 *
      // 65536 + 600 = 17039960.
      r.set("trigger", 1).set("key", 0).set("condKind", 0, 0).set("resultKind", 10);
      r.set("result", c.avatar, 0).set("result", c.set, 1).set("result", (x << 16) | y, 2);
    }
    db->item(0);
    db->item(7).setText("name", "Rope").set("stackMax", 9);
    db->draft(kDbGallery).set("id", 4).setText("title", "Harbour at Dusk");
    // Reward texts are put together from a string before the name and one after it, so each pair
    // here frames an item, a picture or a formation.
    db->string(kDbStrSystem, 339, "Got ");
    db->string(kDbStrSystem, 340, "!");
    db->string(kDbStrSystem, 343, "Picture ");
    db->string(kDbStrSystem, 344, " opened");
    db->draft(kDbFormation).set("id", 2).setText("name", "Wedge");
    db->string(kDbStrSystem, 348, "Formation ");
    db->string(kDbStrSystem, 349, " learned");
    // Last, because bindWorld binds the tables and takes in all the drafts made above.
    bindWorld();
  }
  SlgSymbolEntry* entryOf(SlgBaseSystem* base, int32_t avatar) {
    for (int32_t i = 0; i < base->table.count; ++i) {
      const SlgMapSymbol* s = base->table.entries[i].symbol;
      // The kind of source is tested first, as the avatar reference has a meaning only for symbols
      // that come from an avatar.
      if (s->sourceKind == kSlgSourceAvatar && dbAvatarGetId(s->avatar.placement.avatar) == avatar) return &base->table.entries[i];
    }
    return nullptr;
  }
  // What one talk showed.
  struct Seen {
    int32_t highestNameStage = 0;
    std::vector<int32_t> lines;
    // Runs parallel to lines, one voice for each. -1 stays where a line was never seen at the
    // stage at which its voice is known.
    std::vector<int32_t> voices;
    bool messageWindow = false;
    std::string rewardText;
    bool ended = false;
  };
  // Runs the talk with the window passes, pressing decide whenever a line stands fully shown or a
  // reward waits.
  Seen talk(SlgBaseSystem* base, int32_t avatar) {
    Seen seen;
    qvtest::FakePad pad;
    padInit(0, 32);
    SlgSymbolEntry* e = entryOf(base, avatar);
    // A missing symbol or a talk that can't open gives an empty result with ended false, which the
    // callers' checks then report.
    if (e == nullptr || !slgTalkOpen(base, e)) return seen;
    bool pressed = false;
    for (int32_t frame = 0; frame < 3000; ++frame) {
      SlgTalkView v{};
      const bool open = slgTalkGetView(base, &v);
      // Presses for one frame only and lets go in the next, since a button held down would not
      // count as a new press. Stage 6 is a line standing fully shown, and pressing before that
      // would cut its display short.
      const bool press = open && !pressed && ((v.message != nullptr && v.messageStage == 6) || v.reward != nullptr);
      pad.setButtons(press ? padDecideMask : 0);
      pressed = press;
      padUpdateAll(60.0f, 0);
      wndTickAll();
      if (open) {
        seen.highestNameStage = std::max(seen.highestNameStage, v.nameStage);
        seen.messageWindow = seen.messageWindow || v.message != nullptr;
        // The view is read each frame, so a line is noted only when its number differs from the
        // last one noted.
        if (v.message != nullptr && (seen.lines.empty() || seen.lines.back() != v.line)) {
          seen.lines.push_back(v.line);
          seen.voices.push_back(-1);
        }
        // Overwritten from stage 3 on, so the last value read stands. The vectors can't be empty
        // here, as the step above has just added the line if it was new.
        if (v.message != nullptr && v.messageStage >= 3) seen.voices.back() = v.voiceId;
        if (v.reward != nullptr && seen.rewardText.empty()) seen.rewardText = wndGetLine(v.reward, 0) != nullptr ? wndGetLine(v.reward, 0)->text : "";
      }
      if (!slgTalkRun(base, padGet(0))) {
        // Leaves before the window update and draw, and only this path marks the talk as ended.
        // Running out of frames does not.
        seen.ended = true;
        break;
      }
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);
    }
    slgTalkClose(base);
    return seen;
  }
};

TEST_F(WorldTalk, EveryLineShowsInItsOwnWindowAndANewSetHandsOverItsRewardOnce) {
  const std::vector<Case> cases = {{301, 21, 3, 7}, {302, 22, 5, 4}, {303, 23, 9, 25}, {304, 24, 2, 1}, {306, 26, 8, 2}};
  bindTalk(cases);
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));  // the symbols are set up
  // Taken before the talks, so that the check at the end measures only what they add.
  const int32_t points = dbGetGuildPoints();
  struct Expect {
    int32_t avatar;
    const char* reward;  // null: no reward window
  } expects[] = {{301, "Got #Icon["}, {302, "Picture Harbour at Dusk opened"}, {303, nullptr}, {304, nullptr},
                 {306, "Formation Wedge learned"}};
  for (const Expect& x : expects) {
    SCOPED_TRACE(x.avatar);
    const Seen seen = talk(base, x.avatar);
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(seen.lines, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(seen.voices, (std::vector<int32_t>{120, 0})) << "only voice numbers from 100 on are system voices";
    EXPECT_EQ(seen.highestNameStage, 7) << "the name plate opens and closes";
    if (x.reward != nullptr) {
      EXPECT_NE(seen.rewardText.find(x.reward), std::string::npos) << seen.rewardText;
    } else {
      EXPECT_EQ(seen.rewardText, "");
    }
  }
  EXPECT_EQ(dbGetItemCount(7), 1);
  EXPECT_TRUE(dbIsGalleryOpen(4));
  // Reward kind 9 adds its value to the points without opening a window, which is why avatar 303
  // has no text above.
  EXPECT_EQ(dbGetGuildPoints(), points + 25);
  ASSERT_NE(dbGetFormationFlags(2), nullptr);
  EXPECT_EQ(dbGetFormationFlags(2)[0] & 0x1, 0x1) << "the formation taught is open";
  for (int32_t set : {21, 22, 23, 24, 26}) EXPECT_TRUE(dbIsAvtMsgSeen(set)) << set;

  // Heard again: the lines play, nothing is handed over.
  const Seen again = talk(base, 301);
  EXPECT_EQ(again.lines.size(), 2u);
  EXPECT_EQ(again.rewardText, "");
  // Still one rope after the second talk: the set was marked as seen by the first, and a seen set
  // gives nothing.
  EXPECT_EQ(dbGetItemCount(7), 1);
}

TEST_F(WorldTalk, ASetWithoutLinesOpensAndClosesTheNamePlateOnly) {
  bindTalk({{305, kNoLines, 9, 5}});
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));  // the symbols are set up
  const int32_t points = dbGetGuildPoints();
  const Seen seen = talk(base, 305);
  EXPECT_TRUE(seen.ended);
  EXPECT_FALSE(seen.messageWindow);
  EXPECT_EQ(seen.highestNameStage, 7);
  // The reward does not depend on there being lines to show, so the five points are still handed
  // over.
  EXPECT_EQ(dbGetGuildPoints(), points + 5);
}

TEST_F(WorldTalk, AMissionDoneButNotReportedPutsTheSpecialBadgeOnKindEight) {
  db->draft(kDbMission).set("id", 3);
  bindTalk({{301, 21, 9, 1}});
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));
  ASSERT_NE(entryOf(base, 301), nullptr);
  EXPECT_EQ(entryOf(base, 301)->flags & kSlgEntrySpecial, 0u);
  // A mission goes through open, taken and achieved in this order. It stops short of being
  // reported, which is the condition for the badge.
  ASSERT_TRUE(dbOpenMission(3));
  ASSERT_TRUE(dbTakeMission(3));
  ASSERT_TRUE(dbSetMissionAchieved(3));
  // The flags are worked out when the table is built, so the change in the mission shows only
  // after a refresh.
  slgBaseRefreshSymbols(base);
  EXPECT_NE(entryOf(base, 301)->flags & kSlgEntrySpecial, 0u);
  for (int32_t i = 0; i < base->table.count; ++i) {
    if (base->table.entries[i].symbol->kind != 8) {
      EXPECT_EQ(base->table.entries[i].flags & kSlgEntrySpecial, 0u);
    }
  }
}

TEST_F(WorldTalk, RewardTextsOfEveryKind) {
  // No avatars are needed, only the items, pictures, formations and strings that bindTalk always
  // adds.
  bindTalk({});
  struct Row {
    int32_t kind, value;
    bool shown;
    const char* text;
  } rows[] = {{3, 7, true, "Got #Icon["}, {3, 999, false, ""}, {4, 0, true, ""},
              {5, 4, true, "Picture Harbour at Dusk opened"}, {5, 77, true, "Picture  opened"},
              {6, 3, true, ""}, {8, 2, true, "Formation Wedge learned"}, {8, 9, true, "Formation   learned"},
              {9, 5, false, ""}, {1, 0, false, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.kind << "/" << r.value);
    char text[256];
    EXPECT_EQ(slgTalkRewardText(r.kind, r.value, false, text, sizeof text), r.shown);
    // An empty expected text is found in any string, so for those rows only the shown flag is
    // really tested. An unknown picture or formation still shows its sentence, with the name left
    // blank, while an unknown item shows nothing.
    EXPECT_NE(std::string(text).find(r.text), std::string::npos) << text;
  }
  EXPECT_EQ(dbGetItemCount(7), 0) << "texts alone give nothing";
}

// The talk window drawn on the headless GL context with the sample's panel and cursor and the system
// font, on the program's 1280 x 720 display: the name window's draw puts the panel and its cursor at
// their places on the logical screen (not scaled once more to display pixels, which took them off
// the bottom), and the name and the line, drawn after them at the same depth, stand on the panel.
class WorldTalkPicture : public WorldTalk {
 protected:
  static constexpr int kW = 960, kH = 544;
  void SetUp() override {
    // The GL context has to be there before the base fixture sets up, and it goes down only after
    // the base fixture's own TearDown.
    ASSERT_TRUE(gl_.up());
    WorldTalk::SetUp();
    // An assertion that fails inside the base SetUp returns from that function alone, so it has to
    // be asked for here.
    if (HasFatalFailure()) return;
    // Fonts live in the window heaps: the window system again, with them, on the same display.
    windows_.term();
    pictureWindows_ = std::make_unique<qvtest::WindowSystemScope>(mlGetInterfaceHeap(), mlGetResourceHeap(), 1280.0f,
                                                                  720.0f);
    ASSERT_TRUE(pictureWindows_->ok());
    wndTextUseBatcher();
    gameWindowInstallLooks();
    grMatrixInit();
    // The matrix stacks use this fixture's own memory, so TearDown sets the matrix system up anew
    // before that memory goes away.
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], 8);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], 8);
    std::string error;
    ASSERT_TRUE(qvtools::sampleSystemFont(font_, error)) << error;
    ASSERT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 0, 0, 0));
  }
  void TearDown() override {
    slgBaseEndWorld();
    slgCoreDestroy();
    if (core_) gameCoreTerminate();
    // Cleared so that the base fixture's TearDown does not terminate the core a second time. The
    // core has to end here, while the windows and fonts it may use still exist.
    core_ = false;
    // Windows are destroyed before the scope that holds their system. The pointer is null if SetUp
    // stopped early.
    if (pictureWindows_ != nullptr && pictureWindows_->ok()) wndDestroyAll();
    pictureWindows_.reset();
    wndSetTextPrimSink(nullptr, nullptr);
    for (int32_t slot = 0; slot < kWndFontSlots; ++slot) wndFontUninstall(slot);
    WorldTalk::TearDown();
    gl_.down();
    grMatrixInit();  // the stacks were this fixture's
  }
  // The sample's panel and cursor in place of the files the fake file layer does not hold.
  static void loadSampleTalkArt(SlgTalkRes& res) {
    const std::vector<uint8_t> banks[2] = {qvtools::sampleTalkPanelAnimation(0), qvtools::sampleTalkPanelAnimation(1)};
    const std::vector<uint8_t> cursor = qvtools::sampleTalkCursorAnimation();
    for (uint32_t bank = 0; bank < 2; ++bank) {
      // The banks were marked as failed while the base was loading, so each is released before the
      // sample data goes in.
      res.window->ReleaseBank(bank);
      ASSERT_EQ(res.window->LoadBank(bank, banks[bank].data(), static_cast<uint32_t>(banks[bank].size())), kSsaDone);
    }
    res.cursor->ReleaseBank(0);
    ASSERT_EQ(res.cursor->LoadBank(0, cursor.data(), static_cast<uint32_t>(cursor.size())), kSsaDone);
    const std::vector<uint8_t> panel = qvtools::sampleTalkPanelSheet(), gold = qvtools::sampleTalkCursorSheet();
    slgFreeTexture(res.windowTexture);
    slgFreeTexture(res.cursorTexture);
    res.windowTexture = gptSetupTidFromMemory("talkwin", panel.data(), static_cast<uint32_t>(panel.size()));
    res.cursorTexture = gptSetupTidFromMemory("talk_cursor", gold.data(), static_cast<uint32_t>(gold.size()));
    // Textures become ready some time after the request, and drawing before that would leave the
    // panel out of the picture.
    ASSERT_TRUE(qvtest::waitTextureReady(res.windowTexture));
    ASSERT_TRUE(qvtest::waitTextureReady(res.cursorTexture));
  }
  // Every window drawn onto a fresh canvas in a dark blue the art does not use, with a depth buffer as
  // the scene's surface has, the way the game's window pass draws (the display's size over it); rows
  // top first. `depth`, when given, gets the canvas's depth buffer after the draw, rows top first.
  std::vector<uint8_t> paint(std::vector<float>* depth = nullptr) {
    TextureRecord* canvas = gptCreateRenderTarget("canvas", 1, 1, 2, 2, kW, kH, 1);
    EXPECT_NE(canvas, nullptr);
    if (canvas == nullptr) return {};
    // The clear colour is global. It is changed only around the push, which clears the canvas, and
    // then put back so that later drawing keeps its own.
    float previous[4];
    grGetClearColor(previous);
    grSetClearColor(0.0f, 0.0f, 0.2f, 1.0f);
    gptPushRenderTarget(canvas, 0, true, 3);
    grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
    primSetScreenSize(grGetScreenWidth(), grGetScreenHeight(), -1.0f, 1.0f);
    primSetViewport(0, 0, kW, kH);
    primSetDrawMode(0);
    grSetCoordScaling(0);
    grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
    wndDrawAll(60.0f);
    // Sends what is still batched. Without it the last windows could be missing from the pixels
    // read below.
    primFlush();
    if (depth != nullptr) {
      std::vector<float> rows(static_cast<size_t>(kW) * kH, 0.0f);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      // Reads from the bound render target, so it has to come before the target is popped. GL
      // gives the bottom row first, so the copy below takes row kH - 1 - y for row y.
      glReadPixels(0, 0, kW, kH, GL_DEPTH_COMPONENT, GL_FLOAT, rows.data());
      depth->assign(rows.size(), 0.0f);
      for (int y = 0; y < kH; ++y)
        std::copy_n(&rows[static_cast<size_t>(kH - 1 - y) * kW], kW, &(*depth)[static_cast<size_t>(y) * kW]);
    }
    gptPopRenderTarget();
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> pixels = gputest::readTexture(t);
    std::vector<uint8_t> rgba(static_cast<size_t>(kW) * kH * 4);
    // The texture can be larger than the canvas asked for, so rows are stepped by the texture's
    // own width and flipped by its own height.
    const int tw = static_cast<int>(t->width), th = static_cast<int>(t->height);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 4; ++c)
          rgba[(static_cast<size_t>(y) * kW + x) * 4 + c] = pixels[(static_cast<size_t>(th - 1 - y) * tw + x) * 4 + c];
    gptRelease(canvas);
    return rgba;
  }
  // Pixels within `tolerance` of (r, g, b) in a box of the canvas.
  static size_t near(const std::vector<uint8_t>& p, int x0, int y0, int x1, int y1, int r, int g, int b, int tolerance) {
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, kH); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kW); ++x) {
        const uint8_t* c = &p[(static_cast<size_t>(y) * kW + x) * 4];
        n += std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance;
      }
    return n;
  }

  primtest::PrimScope gl_;
  std::unique_ptr<qvtest::WindowSystemScope> pictureWindows_;
  Matrix44 stacks_[2][8];
  std::vector<uint8_t> font_;
};

TEST_F(WorldTalkPicture, ThePanelAndItsCursorStandAtTheirPlacesUnderTheNameAndTheLine) {
  bindTalk({{301, 21, 4, 0}});
  fakeEvents();
  ASSERT_TRUE(slgBaseStartWorld(nullptr));
  SlgBaseSystem* base = slgWorldBase();
  ASSERT_TRUE(runUntil(base, "enter"));
  loadSampleTalkArt(base->talk.res);
  // The helper's assertions return only from the helper, so a failed load is caught here.
  if (HasFatalFailure()) return;
  qvtest::FakePad pad;
  padInit(0, 32);
  SlgSymbolEntry* e = entryOf(base, 301);
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(slgTalkOpen(base, e));
  // Until the first line stands whole, and a little longer for the cursor's pulse to come round.
  SlgTalkView v{};
  int32_t shown = 0;
  // No button is pressed, so the first line stays once it is whole. The count stops at thirty such
  // frames, and the limit of 600 ends the loop if the line never gets there.
  for (int32_t frame = 0; frame < 600 && shown < 30; ++frame) {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    ASSERT_TRUE(slgTalkRun(base, padGet(0)));
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    primFlush();
    if (slgTalkGetView(base, &v) && v.message != nullptr && v.messageStage == 6) ++shown;
  }
  ASSERT_EQ(shown, 30) << "the first line never stood whole";
  std::vector<float> depth;
  const std::vector<uint8_t> p = paint(&depth);
  ASSERT_FALSE(p.empty());
  // The canvas holds the display's 1280 x 720 at 0.75: a box of the layout's numbers, shown there.
  auto count = [&](float x0, float y0, float x1, float y1, int r, int g, int b, int tolerance) {
    return near(p, static_cast<int>(x0 * 0.75f), static_cast<int>(y0 * 0.75f), static_cast<int>(x1 * 0.75f),
                static_cast<int>(y1 * 0.75f), r, g, b, tolerance);
  };
  // The parchment panel spans x 312 .. 792 and y 359 .. 455 round the name and the line; none of it
  // lies further down or further right.
  EXPECT_GT(count(320, 364, 780, 450, 240, 230, 204, 12), static_cast<size_t>(460 * 86 * 0.5625 * 0.5)) << "the panel";
  // Together with the next check this catches a panel that is scaled twice, which would land lower
  // and further to the right.
  EXPECT_EQ(count(0, 460, 1280, 720, 240, 230, 204, 12), 0u) << "no panel further down";
  EXPECT_EQ(count(800, 0, 1280, 720, 240, 230, 204, 12), 0u) << "no panel further right";
  // The gold cursor at the panel's lower right, about (751, 455).
  EXPECT_GT(count(736, 440, 767, 471, 255, 208, 64, 30), 30u) << "the cursor";
  // The name (from x 345, y 369) in its purple and the line (from y 404) in its dark ink, on the panel.
  EXPECT_GT(count(345, 369, 600, 399, 156, 34, 233, 60), 20u) << "the name on the panel";
  EXPECT_GT(count(345, 404, 600, 434, 28, 26, 40, 50), 40u) << "the line on the panel";
  // The figure, the panel and the cursor write no depth: the name and the line come after them at the
  // same depth, and a strict depth test would hide every letter behind a panel that had written it.
  // Right of the short name and line, the panel holds no letter, so its depth is still the clear value.
  ASSERT_EQ(depth.size(), static_cast<size_t>(kW) * kH);
  // A depth below 1 means that something wrote to it. The box lies right of the short texts, so
  // only the panel or the figure could have done so.
  size_t written = 0;
  for (int y = static_cast<int>(364 * 0.75f); y < static_cast<int>(436 * 0.75f); ++y)
    for (int x = static_cast<int>(640 * 0.75f); x < static_cast<int>(780 * 0.75f); ++x)
      written += depth[static_cast<size_t>(y) * kW + x] < 1.0f ? 1 : 0;
  EXPECT_EQ(written, 0u) << "depth written under the name and the line";
  slgTalkClose(base);
}

// ---- Script commands ----

class WorldCommands : public WorldBase {};

TEST_F(WorldCommands, BattleCursorAndResultCommandsReadTheirArgumentsSafely) {
  // Map y 30 rather than the usual 300, for the check that a battle in such a dungeon leaves
  // variables 501 and 502 alone.
  bindWorld(30);
  fakeEvents();
  qvtest::FakeScriptVm vm;
  std::string error;
  // The first two battles differ only in the mask, the third has dungeon 0, and then come commands
  // 1712 and 1707. Setting "after" comes last, so it proves that none of them stopped the script.
  ASSERT_TRUE(vm.load(".data ids int = 5, 7, 0, 9\n.data slots int = 9, 10, 11, 12\n"
                      ".data after int = 0\n.data result int = 5\n"
                      ".export after after\n.export result result\n.export main main\n"
                      "main: cmd 1706 3, 2, 0x1000, 40, ids, slots\n"
                      "  cmd 1706 3, 2, 0x2000, 40, ids, slots\n"
                      "  cmd 1706 0, 2, 1, 40, ids, slots\n"
                      "  cmd 1712 1, 3\n"
                      "  cmd 1707 result\n"
                      "  set after, 1\n  return\n",
                      &error))
      << error;
  ASSERT_EQ(slgBaseRegisterCommands(stcm2HostGetVm(vm.host())), 8);
  // Recognisable values, so that any write to the two variables shows up below.
  dbSetGameVar(501, 111);
  dbSetGameVar(502, 222);
  rpgCoreSetBattleResult(kBattleResultVictory);
  std::vector<int32_t> flags;
  const int32_t slot = vm.start("main");
  ASSERT_GE(slot, 0);
  vm.step(1);
  EXPECT_EQ(vm.global("after"), 1) << "the script went on past every command";
  EXPECT_EQ(g_battle.calls, 2) << "dungeon 0 outside a dungeon starts no battle";
  EXPECT_EQ(g_battle.dungeon, 3);
  // The record holds the last call, so this is the flag for mask 0x2000 and not the 0x4000 that
  // the first call's 0x1000 gives.
  EXPECT_EQ(g_battle.flags, 0x4);
  EXPECT_EQ(g_battle.param.raw[2], 40);
  EXPECT_EQ(bpGetSlot(&g_battle.param, 0).monster, 5);
  // Only the low three bits of the script's value are kept: 9 & 7 is 1.
  EXPECT_EQ(bpGetSlot(&g_battle.param, 0).slotFlags, 9 & 7);
  EXPECT_EQ(bpGetSlot(&g_battle.param, 1).monster, 7);
  EXPECT_EQ(bpGetSlot(&g_battle.param, 2).monster, 0) << "the list ends at the first empty id";
  EXPECT_EQ(bpGetSlot(&g_battle.param, 3).monster, 0);
  EXPECT_EQ(dbGetGameVar(501), 111) << "a dungeon at map y 30 moves nothing";
  EXPECT_EQ(dbGetGameVar(502), 222);
  // The script's variable starts at 5, so the 0 must have been written by command 1707.
  EXPECT_EQ(vm.global("result"), 0) << "a victory reads as 0";
}

TEST_F(WorldCommands, MusicCommandsPlayByIdAndStopWithOrWithoutAFade) {
  bindWorld();
  static std::vector<std::string> played;
  played.clear();
  GameSoundOps ops;
  ops.bgmPlay = [](int32_t, const char* path, int32_t) {
    played.push_back(path);
    // Only has to be non-null, since null would read as a failed start.
    return static_cast<mmPlayHandle*>(nullptr) + 1;  // a handle the recorder never reads
  };
  ops.bgmCountPlaying = [] { return 0; };
  ops.findArchive = [](const char*) { return 3; };
  gameCoreSetSoundOps(&ops);
  // The sound layer's own music players for the stops, on the middleware fake (made first).
  qvtest::FakeSoundMiddleware fake;
  ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  const std::string bank = "bank";
  ASSERT_TRUE(mmBankLoadAcbData(2, bank.data(), static_cast<uint32_t>(bank.size()), nullptr, nullptr));
  // Real playback on the fake middleware, because the stop command works on the sound layer's own
  // players and not on the recorded ops.
  mmPlayHandle* music = mmBgmPlayBankSimple(2, 0, 0, 0);
  ASSERT_NE(music, nullptr);
  qvtest::FakeScriptVm vm;
  std::string error;
  ASSERT_TRUE(vm.load(".data after int = 0\n.export after after\n.export main main\n.export cut cut\n"
                      "main: cmd 1701 12\n  cmd 1702 1\n  set after, 1\n  return\n"
                      "cut: cmd 1702 0\n  set after, 2\n  return\n",
                      &error))
      << error;
  ASSERT_EQ(slgBaseRegisterCommands(stcm2HostGetVm(vm.host())), 8);
  ASSERT_GE(vm.start("main"), 0);
  vm.step(1);
  EXPECT_EQ(vm.global("after"), 1);
  // The music number becomes a file name with three digits, so 12 is 012.
  EXPECT_EQ(played, std::vector<std::string>{"/BGM/012.at9"});
  EXPECT_EQ(gameCoreGetBgmId(), 12);
  EXPECT_EQ(music->state, kMmFadingOut) << "a non-zero argument fades the music out";
  EXPECT_EQ(fake.of(music->player).stops, 0) << "not stopped at once";
  // A second piece for the script's immediate stop, as the first is already fading out and would
  // not show a clean result.
  mmPlayHandle* next = mmBgmPlayBankSimple(2, 0, 0, 0);
  ASSERT_NE(next, nullptr);
  ASSERT_GE(vm.start("cut"), 0);
  vm.step(1);
  EXPECT_EQ(vm.global("after"), 2);
  EXPECT_EQ(fake.of(next->player).stops, 1) << "0 stops it at once";
  // The ops are a local table, so they are taken out before the test returns.
  gameCoreSetSoundOps(nullptr);
  mmCoreTerm();
}

// The in-event camp menu: 1710 opens the camp menu in its event mode as a task of its own, 1711 holds
// the script while that task lives, and the task ends once the menu has closed itself.
std::vector<int32_t> g_menuModes;
// Answers whether the fake menu is open: set when the menu is opened, and cleared by the test to
// close it.
bool g_menuOpen = false;
// The close hook adds 1 for the right window and 100 for any other, so a total of exactly 1 proves
// a single close of the right one.
int32_t g_menuClosed = 0;

TEST_F(WorldCommands, TheEventMenuHoldsTheScriptUntilTheCampMenuCloses) {
  bindWorld();
  g_menuModes.clear();
  g_menuOpen = false;
  g_menuClosed = 0;
  // Made up, compared and never read, so no window system object is needed behind it.
  static WndObject* const kMenu = reinterpret_cast<WndObject*>(uintptr_t{0x40});
  SlgBaseHooks h = slgBaseGetHooks();
  h.mainMenuOpen = [](int32_t mode) {
    g_menuModes.push_back(mode);
    g_menuOpen = true;
    return kMenu;
  };
  h.mainMenu.isOpen = [](WndObject* w) { return w == kMenu && g_menuOpen; };
  h.mainMenu.close = [](WndObject* w) { g_menuClosed += w == kMenu ? 1 : 100; };
  slgBaseSetHooks(h);
  qvtest::FakeScriptVm vm;
  std::string error;
  ASSERT_TRUE(vm.load(".data after int = 0\n.export after after\n.export main main\n"
                      "main: cmd 1710\n  cmd 1710\n  cmd 1711\n  set after, 1\n  return\n",
                      &error))
      << error;
  ASSERT_EQ(slgBaseRegisterCommands(stcm2HostGetVm(vm.host())), 8);
  ASSERT_GE(vm.start("main"), 0);
  // Tasks run before the script in each frame, so the script sees what the menu's task did in the
  // same frame.
  const auto frame = [&] {
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    vm.step(1);
  };
  for (int32_t i = 0; i < 5; ++i) frame();
  // The second 1710 comes while the first menu is still up and must not open another.
  EXPECT_EQ(g_menuModes, std::vector<int32_t>{1}) << "one menu, in its event mode, for both commands";
  EXPECT_EQ(vm.global("after"), 0) << "the script waits on 1711";
  // From here the menu reports itself closed. The task then has to close it and end, and only
  // after that may 1711 let the script go on.
  g_menuOpen = false;
  for (int32_t i = 0; i < 5; ++i) frame();
  EXPECT_EQ(g_menuClosed, 1);
  EXPECT_EQ(vm.global("after"), 1) << "the script goes on once the menu has closed";
}

TEST_F(WorldCommands, TheEventMenuStartsTheMessageCursorOver) {
  auto work = std::make_unique<AdvResourceWork>();
  work->cursor.x = 5.0f;
  work->cursor.y = 6.0f;
  advResetManagerCursor(work.get());
  EXPECT_FLOAT_EQ(work->cursor.x, 814.0f);
  EXPECT_FLOAT_EQ(work->cursor.y, 484.0f);
  // Null is accepted: the call has nothing to reset and must simply return.
  advResetManagerCursor(nullptr);
}

TEST_F(WorldCommands, FlagMaskBitsMapToBattleFlags) {
  // Each mask bit has its own battle flag and several bits add up: 0x3 gives 0x2 for bit 0 and
  // 0x10 for bit 1, together 0x12. Bit 14 has no flag and gives 0.
  struct Case {
    uint32_t mask, flags;
  } cases[] = {{1u << 0, 0x2}, {1u << 11, 0x8000}, {1u << 12, 0x4000}, {1u << 13, 0x4}, {1u << 14, 0}, {0x3, 0x12}};
  for (const Case& c : cases) EXPECT_EQ(slgBaseBattleFlags(c.mask), c.flags) << std::hex << c.mask;
}

}  // namespace
