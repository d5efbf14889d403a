// DungeonMain and its mode switch on the RPG core with fake models: the entry states and the ready
// byte, the application pause, the escape request, the respawn timers at two frame rates, the end of
// an encounter by battle result, requests refused while a switch runs, exits that leave or re-enter,
// the camp menu's save-point entry, the camera's start and zoom write-back, and the map's post values
// and music.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FakeDb.h"
#include "FakeEventServices.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "LogOrder.h"
#include "RpgTestWorld.h"
#include "SampleDatabase.h"
#include "SampleDungeon.h"
#include "WindowSystemScope.h"
#include "Stcm2Assembler.h"
#include "Cl3Writer.h"
#include "CwdWriter.h"
#include "database/core/DbCoreBlock.h"
#include "database/core/DbCore.h"
#include "runtime/util/TimeStopWatch.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "game/battle/OrbitCamera.h"
#include "game/battle/RbField.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreInternal.h"
#include "game/core/GameSound.h"
#include "graphics/effect/ScrEff.h"
#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonEnemy.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonObject.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/DungeonPlayer.h"
#include "game/dungeon/DungeonMap.h"
#include "game/dungeon/DungeonMarkers.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/dungeon/ObjectContact.h"
#include "database/state/DbUnlocks.h"
#include "game/rpg/RpgActorStick.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgField.h"
#include "game/rpg/RpgMove.h"
#include "game/rpg/RpgWorld.h"
#include "model/object/IsmObjectSystem.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/CwdCl3.h"
#include "script/cwd/CwdFile.h"
#include "script/cwd/CwdLoader.h"
#include "script/cwd/CwdSteps.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/WndTypes.h"

namespace {

float g_rate = 60.0f;
bool g_busy = false;
std::vector<int32_t> g_menuEntries;
bool g_atSave = false;
int g_menuToken = 0;

const char* fakeNames(const IsmObject* model, uint32_t i) {
  const auto* m = qvtest::FakeModelLayer::model(const_cast<IsmObject*>(model));
  if (m == nullptr || i >= m->spec.nodes.size()) return nullptr;
  return std::next(m->spec.nodes.begin(), static_cast<std::ptrdiff_t>(i))->first.c_str();
}

size_t linesWith(const qvtest::LogCapture& log, const std::string& fragment) {
  size_t n = 0;
  for (const std::string& line : log.lines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

std::string joined(const qvtest::LogCapture& log) {
  std::string all;
  for (const std::string& line : log.lines()) all += line + "\n";
  return all;
}

// An encounter whose field enemy comes back after `seconds`; with a sight range it also notices the
// player (60 degrees either side) and waits two seconds between walks.
BattleParam respawning(uint16_t seconds, float sight = 0.0f) {
  BattleParam p = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  p.raw[56] = static_cast<uint8_t>(seconds & 0xFF);
  p.raw[57] = static_cast<uint8_t>(seconds >> 8);
  if (sight > 0.0f) {
    const float angle = 60.0f;
    const int32_t wait[2] = {2, 2};
    std::memcpy(&p.raw[4], &sight, 4);
    std::memcpy(&p.raw[8], &angle, 4);
    std::memcpy(&p.raw[12], wait, 8);
  }
  return p;
}

class DungeonRun : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_rate = 60.0f;
    g_busy = false;
    g_menuEntries.clear();
    g_atSave = false;
    db->player(1, 100);
    db->monster(101);
    qvtest::FakeModelSpec ground;
    ground.nodes["in000"] = qvtest::FakeNode{{1, 0, 2}, {0, 0, 1}};
    ground.nodes["in001"] = qvtest::FakeNode{{5, 0, 5}, {1, 0, 0}};
    ground.nodes["enemy001"] = qvtest::FakeNode{{0, 0, 6}, {0, 0, 2}};
    ground.nodes["save01"] = qvtest::FakeNode{{3, 0, 0}, {0, 0, 1}};
    ground.nodes["out000"] = qvtest::FakeNode{{0, 0, -5}, {0, 0, 1}};
    models->addModel(kDungeon2Ground, ground);
    models->addModel("/MODEL/CHARA/001/002.ism2", qvtest::FakeModelSpec{});
    models->addModel("/MODEL/CHARA/101/002.ism2", qvtest::FakeModelSpec{});
    rdMapSetGroundNames(fakeNames);
    savedAura_ = rpgWeaponAuraGetWorld();
    savedDbHooks_ = dbDungeonHooks();
    savedFieldHooks_ = rpgFieldGetHooks();
  }
  void TearDown() override {
    rpgCoreLeaveDungeon(true);
    rpgSetDungeonOps(rpgDungeonStandInOps());
    rdSetSystemSource(nullptr, nullptr);
    rdSetDungeonHooks(RdDungeonHooks{});
    rdMapSetGroundNames(nullptr);
    rpgWeaponAuraSetWorld(savedAura_);
    dbSetDungeonHooks(savedDbHooks_);
    // The dungeon's field services read its work: later tests of the same process have none.
    rpgFieldSetHooks(savedFieldHooks_);
    rpgQuickHelpSetRequestHook(nullptr);
    gameCoreTerminate();
    RpgTestWorld::TearDown();
  }
  static constexpr const char* kDungeon2Ground = "/MODEL/DUNGEON/MAP/0001/002/col_ground.ism2";
  void start(uint16_t respawn = 0, float sight = 0.0f) {
    qvtools::DbRecordDraft& d = db->dungeon(2);
    for (int v = 0; v < 3; ++v) qvtest::FakeDb::setEncounter(d, v, 0, respawning(respawn, sight));
    bindDb();
    db->addMember(1, 0);
    ASSERT_TRUE(gameCoreSetup());
    rdRegister();
    rdSetSystemSource([] { return g_rate; }, [] { return g_busy; });
  }
  DungeonWork* work() { return rdMainGetDungeonWork(); }
  uint32_t state() { return work() != nullptr ? work()->state : 0; }
  // Frames with every load delivered, until the state is reached (false after 100).
  bool runTo(uint32_t wanted) {
    for (int i = 0; i < 100; ++i) {
      models->completeAll();
      frame();
      if (state() == wanted) return true;
    }
    return false;
  }
  // The dungeon's player once it has taken control (or given up waiting after 40 frames).
  RdPlayerWork* playerInControl() {
    RdPlayerWork* player = rdPlayerGetWork();
    for (int i = 0; player != nullptr && i < 40 && player->state != kRdPlayerControl; ++i) frame();
    return player;
  }
  // Dungeon 2's ground with its entrance and location 1 to the west, and a rule that gives location 1
  // event 3 whatever has played.
  void addLocationOneWithEventThree() {
    qvtest::FakeModelSpec ground;
    ground.nodes["in000"] = qvtest::FakeNode{{1, 0, 2}, {0, 0, 1}};
    ground.nodes["loc01"] = qvtest::FakeNode{{-4, 0, 0}, {0, 0, 1}};
    models->addModel(kDungeon2Ground, ground);
    db->draft(kDbDecision).set("trigger", 6).set("key", 2).set("key2", 1).set("resultKind", 5).set("result", 3, 0);
  }
  bool enterAndRun(int32_t pendingEvent = 0) {
    if (!rpgCoreEnterDungeon(2, 0, pendingEvent, 0)) return false;
    return runTo(kRdStateRunning);
  }
  int taskState(int32_t entry) { return gtfGetManager()->GetTaskState(work()->tasks[entry]); }
  // The sample cave's ground as the tools write it (floor, ramp, ledge, the climbable face over its
  // strip) with its markers but without field enemies; entered, and run until the wall thread is done.
  bool enterSampleGround() {
    qvtest::FakeModelSpec ground;
    for (const qvtools::DungeonNodeSpec& n : qvtools::sampleDungeonNodes()) {
      if (n.name.rfind("enemy", 0) == 0) continue;
      const float yaw = n.yawDegrees * 3.14159265f / 180.0f;
      ground.nodes[n.name] = qvtest::FakeNode{{n.x, n.y, n.z}, {std::sin(yaw) * n.scale, 0, std::cos(yaw) * n.scale}};
    }
    for (const qvtools::DungeonTriangleSpec& t : qvtools::sampleDungeonGroundTriangles()) {
      std::array<float, 9> corners{};
      std::array<float, 12> colours{};
      for (int i = 0; i < 9; ++i) corners[static_cast<size_t>(i)] = t.corners[i];
      for (int i = 0; i < 12; ++i) colours[static_cast<size_t>(i)] = t.rgba[i % 4] / 255.0f;
      ground.triangles.push_back(corners);
      ground.colours.push_back(colours);
    }
    models->addModel(kDungeon2Ground, ground);
    start();
    if (!rpgCoreEnterDungeon(2, 0, 0, 0)) return false;
    for (int i = 0; i < 2000 && state() != kRdStateRunning; ++i) {
      models->completeAll();
      frame();
      const CollisionWork* c = work() != nullptr ? &work()->shared.collision : nullptr;
      if (c != nullptr && (c->threadFlags.load() & kRdCollisionThreadStarted) != 0 &&
          (c->threadFlags.load() & kRdCollisionThreadFinished) == 0)
        kernelDelayThread(1000);
    }
    return state() == kRdStateRunning;
  }
  // One frame with the left stick at (x, y), each -1..1 (y -1 is up), and these buttons held.
  void padFrame(qvtest::FakePad& pad, float x, float y, uint32_t held = 0) {
    pad.setButtons(held);
    pad.setLeftStick(static_cast<uint8_t>(std::lround(127.5f + x * 127.5f)),
                     static_cast<uint8_t>(std::lround(127.5f + y * 127.5f)));
    padUpdateAll(60.0f, 0);
    models->completeAll();
    frame();
  }
  qvtest::LogCapture log;
  WeaponAuraWorld savedAura_;
  DbDungeonHooks savedDbHooks_;
  RpgFieldHooks savedFieldHooks_;
};

TEST_F(DungeonRun, WithoutAnEntryEventTheStatesRunInOrderAndTheReadyByteComesBeforeState5) {
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  for (int i = 0; i < 5 && state() != kRdStateNoEvent; ++i) frame();
  ASSERT_EQ(state(), kRdStateNoEvent);
  frame();
  EXPECT_EQ(state(), kRdStateNoEvent) << "the models are still loading";
  EXPECT_EQ(work()->shared.ready, 0);
  for (int i = 0; i < 40 && state() != kRdStateRunning; ++i) {
    models->completeAll();
    frame();
    if (state() >= kRdStateResume) {
      EXPECT_EQ(work()->shared.ready, 1) << "in state " << state();
    }
  }
  ASSERT_EQ(state(), kRdStateRunning);
  EXPECT_TRUE(qvtest::inOrder(joined(log), {"DungeonMain state 2", "DungeonMain state 4", "markers: save 1, entrance 2",
                                           "DungeonMain state 5", "DungeonMain state 7", "1 field enemies placed",
                                           "DungeonMain state 8", "DungeonMain state 9"}))
      << joined(log);
  // The party stands at in000; the camera was made behind it.
  float x = 0, y = 0, z = 0;
  rpgUnitGetPosition(rpgCoreGetUnit(1, 0), &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(z, 2.0f);
  ASSERT_NE(rdCameraGetWork(), nullptr);
  EXPECT_EQ(work()->tasks[kRdEntryEnemy0], nullptr) << "an enemy that never respawns and is not alive stays away";
  EXPECT_TRUE(rdMainIsIdle());
}

// The leader's body finishes loading while the cave's own models are still on their way: the player
// must not call the leader ready (and show it) before its equipment is attached, which starts the
// body's draw, or the leader stays invisible for the whole visit.
TEST_F(DungeonRun, ALeaderLoadedBeforeTheCaveIsShownAndDrawnOnceTheCaveArrives) {
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  RpgUnit* leader = rpgCoreGetUnit(1, 0);
  ASSERT_NE(leader, nullptr);
  bool heldWhileLeaderLoaded = false;
  for (int i = 0; i < 40; ++i) {
    models->completeAllBut("/MODEL/DUNGEON/");
    frame();
    heldWhileLeaderLoaded = heldWhileLeaderLoaded || (!rpgUnitIsLoading(leader) && rpgCoreIsWorldLoading());
  }
  ASSERT_TRUE(heldWhileLeaderLoaded) << "the cave must still be loading once the leader is";
  ASSERT_TRUE(runTo(kRdStateRunning));
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->actor.unit, leader);
  const qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgUnitGetModel(leader, 2));
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->drawing) << "the body's draw never started";
  EXPECT_TRUE(body->visible);
}

TEST_F(DungeonRun, AnEntryEventThatCannotStartIsSkippedForTheNextCandidate) {
  start();
  ASSERT_TRUE(enterAndRun(4321));
  EXPECT_TRUE(log.contains("entry event 4321 cannot start"));
  EXPECT_EQ(rpgCorePeekDungeonEvent(), 0) << "taken";
}

// The entry looks for an event before the part's music starts; the event its decision rules hold is
// still there for the dungeon to take, once.
TEST_F(DungeonRun, TheEntryEventOfTheDecisionRulesIsTakenAfterTheEntryLookedForIt) {
  db->draft(kDbDecision).set("trigger", 5).set("key", 2).set("resultKind", 5).set("result", 4321, 0);
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  EXPECT_EQ(rpgCorePeekDungeonEvent(), 4321);
  ASSERT_TRUE(runTo(kRdStateRunning));
  EXPECT_TRUE(log.contains("entry event 4321 cannot start"));
  EXPECT_EQ(rpgCorePeekDungeonEvent(), 0) << "taken";
}

TEST_F(DungeonRun, TheApplicationPauseSuspendsEverySubTaskAndThePlayTimeAndResumesThem) {
  start();
  // Busy before the field first runs: state 6 holds the play time until it is over.
  g_busy = true;
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  ASSERT_NE(dbGetPauseCount(), nullptr);
  ASSERT_TRUE(runTo(kRdStateResumeBusy));
  const uint32_t held = *dbGetPauseCount();
  EXPECT_GE(held, 1u);
  EXPECT_TRUE(dbGetPlayClock() == nullptr || dbGetPlayClock()->IsPaused());
  g_busy = false;
  ASSERT_TRUE(runTo(kRdStateRunning));
  const uint32_t running = *dbGetPauseCount();
  EXPECT_EQ(running, held - 1) << "the busy hold is released";
  ASSERT_EQ(taskState(kRdEntryCamera), 4);
  g_busy = true;
  frame();
  EXPECT_EQ(state(), kRdStatePaused);
  EXPECT_EQ(*dbGetPauseCount(), running + 1) << "the play time stops";
  EXPECT_TRUE(rdMainIsPaused());
  for (int32_t i = 0; i < kRdChildEntries; ++i) {
    if (work()->tasks[i] != nullptr) {
      EXPECT_EQ(taskState(i), 2) << i;
    }
  }
  EXPECT_EQ(rdMainGetFieldPad(), nullptr) << "no pad while paused";
  frame();
  EXPECT_EQ(state(), kRdStatePaused);
  g_busy = false;
  frame();
  EXPECT_EQ(state(), kRdStateRunning);
  EXPECT_EQ(*dbGetPauseCount(), running) << "and goes on";
  EXPECT_EQ(taskState(kRdEntryCamera), 4);
  EXPECT_EQ(taskState(kRdEntryPartShift), 2) << "the idle switch stays disabled";
}

TEST_F(DungeonRun, AHeldFieldKeepsItsListedTasksAndShadowsStoppedUntilTheLastRelease) {
  start();
  ASSERT_TRUE(enterAndRun());
  PruvTask* probe =
      rdMainAddDrawEffectTask("Probe", 0, [](PruvTaskManager*, int, PruvTask*) -> int { return kPruvRunChildren; }, nullptr);
  ASSERT_NE(probe, nullptr);
  ASSERT_TRUE(rdDrawAddTask(probe));
  PruvTaskManager* m = gtfGetManager();
  const int running = m->GetTaskState(probe);
  ASSERT_NE(work()->tasks[kRdEntryObjectShadow], nullptr);
  const int shadowRunning = taskState(kRdEntryObjectShadow);
  g_busy = true;
  frame();
  EXPECT_NE(m->GetTaskState(probe), running) << "the application pause holds the field";
  EXPECT_NE(taskState(kRdEntryObjectShadow), shadowRunning);
  g_busy = false;
  frame();
  EXPECT_EQ(m->GetTaskState(probe), running);
  EXPECT_EQ(taskState(kRdEntryObjectShadow), shadowRunning);
  // A field held twice (a mode, then a scene over it) comes back with the second release only.
  rdDrawSceneBegin(false);
  rdDrawSceneBegin(true);
  rdDrawSceneEnd(true);
  EXPECT_NE(m->GetTaskState(probe), running);
  rdDrawSceneEnd(false);
  EXPECT_EQ(m->GetTaskState(probe), running);
  rdDrawForget(probe);
  gameCoreKillTask(probe);
}

// A listed CWD scene starts when it is registered, is held and released by the field's pauses like
// the other entries, and stops (its works gone) when the list forgets it.
TEST_F(DungeonRun, AListedSceneStartsAtOnceAndStopsWhenForgotten) {
  JsInitConfig config;
  config.workCount = 16;
  config.subWorkCount = 16;
  JS_SetExtensionHooks(cwdExtensionHooks());
  ASSERT_TRUE(JS_Init(config));
  ASSERT_TRUE(cwlInit(2));
  cwdRegisterCl3Handler();
  qvtools::CwdDocument doc;
  qvtools::CwdWriterEntry entry;
  entry.name = "glow";
  entry.flags = kCwdEntryStartUp;
  entry.tracks[0] = {qvtools::CwdWriterKey{}};
  doc.entries.push_back(entry);
  qvtools::Cl3Document c;
  c.members.push_back({"scene/glow.cwd", 0, qvtools::writeCwd(doc), {}, {}});
  std::vector<uint8_t> bytes = qvtools::writeCl3(c);
  CwdLoaderSlot* slot = cwlLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false);
  ASSERT_NE(slot, nullptr);
  cwlCollect();
  ASSERT_EQ(cwlGetState(slot), 1);
  auto works = [slot] {
    int32_t n = 0;
    for (int32_t i = 0; i < JS_GetWorkCount(); ++i) n += JS_WorkIsLive(i) && JS_WorkGetOwnerKey(i) == cwlGetWork(slot);
    return n;
  };

  start();
  ASSERT_TRUE(enterAndRun());
  const int32_t listed = rdDrawCount(rdDrawGetWork());
  ASSERT_TRUE(rdDrawAddCwd(slot, nullptr));
  EXPECT_TRUE(rdDrawAddCwd(slot, nullptr));
  EXPECT_EQ(rdDrawCount(rdDrawGetWork()), listed + 1) << "listed once";
  EXPECT_EQ(cwlGetRunState(slot), 2);
  const int32_t started = works();
  EXPECT_GT(started, 0);
  rdDrawSceneBegin(false);
  rdDrawSceneEnd(false);
  EXPECT_EQ(works(), started) << "a pause keeps the scene's works";
  rdDrawForget(slot);
  EXPECT_EQ(rdDrawCount(rdDrawGetWork()), listed);
  EXPECT_EQ(cwlGetRunState(slot), 3);
  EXPECT_EQ(works(), 0);

  rpgCoreLeaveDungeon(true);
  cwlRelease(slot);
  cwlCollect();
  cwlTerm();
  cl3UploadRegisterHandler(kCl3TypeCwd, nullptr);
  JS_Term();
  JS_SetExtensionHooks(JsExtensionHooks{});
}

TEST_F(DungeonRun, OpenedChestsStayOpenedThroughASaveAndBreakablesComeBackOnlyWithANewVisit) {
  start();
  ASSERT_TRUE(enterAndRun());
  DungeonState* st = dbGetDungeonState(2);
  ASSERT_NE(st, nullptr);
  rdTakenSet(st->raw, kRdTakenTreasure, 32, 1, true);
  rdTakenSet(st->raw, kRdTakenBreak, 128, 3, true);
  rdTakenSet(st->raw, kRdTakenGatherA, 128, 4, true);
  std::vector<uint8_t> saved(dbGetSaveImageSizeForSave());
  ASSERT_TRUE(dbCopySaveImageForSave(saved.data(), saved.size()));
  rpgCoreLeaveDungeon(true);
  for (int i = 0; i < 3; ++i) frame();
  rdTakenSet(st->raw, kRdTakenTreasure, 32, 1, false);
  rdTakenSet(st->raw, kRdTakenBreak, 128, 3, false);

  // Loading the save resumes the same visit: nothing comes back.
  ASSERT_TRUE(dbApplySaveImage(saved.data(), saved.size(), false));
  ASSERT_TRUE(rpgCoreEnterDungeon(0, 0, 0, 0)) << "resumes the saved dungeon";
  ASSERT_TRUE(runTo(kRdStateRunning));
  st = dbGetDungeonState(2);
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(rdTakenTest(st->raw, kRdTakenTreasure, 32, 1));
  EXPECT_TRUE(rdTakenTest(st->raw, kRdTakenBreak, 128, 3));
  EXPECT_TRUE(rdTakenTest(st->raw, kRdTakenGatherA, 128, 4));
  rpgCoreLeaveDungeon(true);
  for (int i = 0; i < 3; ++i) frame();

  // A new visit brings gather points and breakables back; the chest stays open.
  ASSERT_TRUE(enterAndRun());
  EXPECT_TRUE(rdTakenTest(st->raw, kRdTakenTreasure, 32, 1));
  EXPECT_FALSE(rdTakenTest(st->raw, kRdTakenBreak, 128, 3));
  EXPECT_FALSE(rdTakenTest(st->raw, kRdTakenGatherA, 128, 4));
}

std::vector<uint32_t> g_cues;

// Sound ops that play nothing and note each system cue in g_cues.
GameSoundOps recordingCues() {
  GameSoundOps ops;
  ops.bgmPlay = [](int32_t, const char*, int32_t) -> mmPlayHandle* { return nullptr; };
  ops.bgmCountPlaying = [] { return 0; };
  ops.bgmSetVolume = [](float, int32_t) {};
  ops.handleIsPlaying = [](mmPlayHandle*) { return false; };
  ops.handleStop = [](mmPlayHandle*) {};
  ops.handlePause = [](mmPlayHandle*, int32_t) {};
  ops.playSystemCue = [](uint32_t cue) {
    g_cues.push_back(cue);
    return true;
  };
  ops.findArchive = [](const char*) { return -1; };
  ops.fileSize = [](int32_t, const char*) -> uint64_t { return 0; };
  return ops;
}

TEST_F(DungeonRun, TheEscapeRequestPlaysSound17StartsTheWhiteOverlayAndLeavesTheDungeon) {
  start();
  ASSERT_TRUE(enterAndRun());
  for (int i = 0; i < 60 && gameCoreGet()->backdropTask != nullptr; ++i) frame();  // the entry's overlay is gone
  ASSERT_EQ(gameCoreGet()->backdropTask, nullptr);
  const GameSoundOps ops = recordingCues();
  g_cues.clear();
  gameCoreSetSoundOps(&ops);
  dbSetDungeonEntryFlag(true);
  frame();
  gameCoreSetSoundOps(nullptr);
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
  EXPECT_TRUE(log.contains("the escape request leaves dungeon 2"));
  EXPECT_EQ(std::count(g_cues.begin(), g_cues.end(), 17u), 1);
  PruvTask* overlay = gameCoreGet()->backdropTask;
  ASSERT_NE(overlay, nullptr) << "the white overlay runs";
  const ScrEffTask* fx = ScrEff_GetTask(overlay);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->red, 1.0f);
  EXPECT_EQ(fx->green, 1.0f);
  EXPECT_EQ(fx->blue, 1.0f);
}

TEST_F(DungeonRun, RespawnTimersCountFrameStepsAndReviveStrictlyAfterTheirTime) {
  struct Case {
    uint16_t seconds;
    float rate;
    int frames;  // until the enemy is alive again; 0 for never
  };
  for (const Case& c : {Case{3, 60.0f, 181}, Case{3, 30.0f, 91}, Case{0, 60.0f, 0}}) {
    SCOPED_TRACE(c.rate);
    start(c.seconds);
    ASSERT_TRUE(enterAndRun());
    RpgUnit* enemy = rpgCoreGetUnit(3, 0);
    ASSERT_NE(enemy, nullptr);
    g_rate = c.rate;
    rdEnemyDefeat(0);
    EXPECT_EQ(work()->tasks[kRdEntryEnemy0], nullptr);
    int frames = 0;
    while (!rpgUnitGetFieldEnemyGroup(enemy) && frames < 400) {
      frame();
      ++frames;
    }
    EXPECT_EQ(c.frames == 0 ? 400 : c.frames, frames);
    if (c.frames != 0) {
      frame();
      EXPECT_NE(work()->tasks[kRdEntryEnemy0], nullptr) << "the revived enemy gets its task back";
    }
    TearDown();
    SetUp();
  }
}

// Field units past the fifteenth have no enemy slot: the respawn step leaves them and the entries
// and timers after the last slot alone.
TEST_F(DungeonRun, FieldUnitsPastTheFifteenthAreNotHandled) {
  start(3);
  ASSERT_TRUE(enterAndRun());
  static BattleParam extra = respawning(3);
  RpgWorld* w = rpgCoreGetWorld();
  for (int32_t n = 16; n <= 17; ++n) {
    RpgUnit* u = rpgWorldCreateFieldUnit(const_cast<stChara*>(dbSearchCharaMonster(101)), kRpgLoadFieldMotions);
    ASSERT_NE(u, nullptr);
    u->fieldIndex = n;
    u->fieldData = &extra;
    u->loadState |= kRpgUnitHasSet;  // a clone of enemy 0's model counts as set up
  }
  w->fieldEnemyCount = 17;
  PruvTask* camera = work()->tasks[kRdEntryCamera];
  PruvTask* next = work()->tasks[kRdEntryCamera + 1];
  for (int i = 0; i < 100; ++i) {
    models->completeAll();
    frame();
  }
  ASSERT_NE(rpgCoreGetUnit(3, 15), nullptr);
  EXPECT_EQ(work()->tasks[kRdEntryCamera], camera);
  EXPECT_EQ(work()->tasks[kRdEntryCamera + 1], next);
  EXPECT_EQ(work()->shared.enemyCollision[0].flags & ~(kRdEnemyCutGround | kRdEnemyCutWall), 0u)
      << "no respawn timer past the fifteenth";
  EXPECT_NE(work()->tasks[kRdEntryEnemy0], nullptr) << "the first enemy is handled as before";
}

TEST_F(DungeonRun, AnEncountersEndRemovesTheTouchedEnemyUnlessTheBattleEndedFromThePlayersTurn) {
  start(5);
  ASSERT_TRUE(enterAndRun());
  for (uint32_t result : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE(result);
    RpgUnit* enemy = rpgCoreGetUnit(3, 0);
    rpgUnitTestFieldEnemyGroup(enemy, true);
    frame();
    frame();  // the enemy task is back; any encounter-off effect is over
    ASSERT_NE(work()->tasks[kRdEntryEnemy0], nullptr);
    work()->shared.partShift.request.enemy = &work()->shared.enemies[0];
    rpgCoreGet()->battleResult = result;
    rdMainEndEncounter();
    EXPECT_EQ(rpgUnitGetFieldEnemyGroup(enemy), result == 2);
    EXPECT_EQ(work()->shared.enemies[0].state == 4, result != 2) << "defeated";
    EXPECT_TRUE(log.contains(result == 2 ? "field enemy 0 stays" : "field enemy 0 leaves the field"));
    EXPECT_NE(work()->tasks[kRdEntryEncountOff], nullptr);
    EXPECT_EQ(rdPartShiftRequestEncounter(), nullptr) << "no encounter while the encounter-off effect runs";
    work()->shared.partShift.request.enemy = nullptr;
    // Without a field script to play its end a defeated enemy is gone by the next frame.
    frame();
    EXPECT_EQ(work()->tasks[kRdEntryEnemy0] != nullptr, result == 2);
  }
}

TEST_F(DungeonRun, RequestsAreRefusedWhileASwitchRunsAndAFailedBattleStartRemovesTheEnemy) {
  start(5);
  ASSERT_TRUE(enterAndRun());
  RdPartShiftRequest* r = rdPartShiftRequestEncounter();
  ASSERT_NE(r, nullptr);
  r->contactKind = 1;
  r->enemy = rdEnemyGetWork(0);
  EXPECT_TRUE(rdPartShiftIsBusy());
  EXPECT_EQ(rdPartShiftRequestMenu(), nullptr);
  EXPECT_EQ(rdPartShiftRequestSave(), nullptr);
  EXPECT_FALSE(rdPartShiftRequestEvent());
  EXPECT_EQ(rdMainGetFieldPad(), nullptr) << "no field pad while the switch runs";
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();  // the corner map fades out first
  EXPECT_FALSE(rdPartShiftIsBusy());
  EXPECT_TRUE(log.contains("the encounter with field enemy 0 cannot start; it is skipped")) << joined(log);
  EXPECT_FALSE(rpgUnitGetFieldEnemyGroup(rpgCoreGetUnit(3, 0)));
  EXPECT_EQ(taskState(kRdEntryCamera), 4) << "the field is restored";
  EXPECT_TRUE(rdPartShiftRequestEvent()) << "accepted again once idle";
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeEntryEvent);
  frame();
  EXPECT_EQ(taskState(kRdEntryCamera), 2) << "the field is frozen while the event mode runs";
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();  // the corner map fades out first
  EXPECT_FALSE(rdPartShiftIsBusy()) << "no event runs: the mode ends and the field comes back";
  EXPECT_EQ(taskState(kRdEntryCamera), 4);
  EXPECT_EQ(state(), kRdStateRunning);
}

// The quick help's list stands in for the help browser: open while g_helpShown, closes recorded.
bool g_helpShown = false;
int g_helpCloses = 0;
int g_helpToken = 0;

TEST_F(DungeonRun, TheQuickHelpHoldsTheFieldWhileItsListIsOpenAndIsClosedWhenTheSwitchRefuses) {
  db->draft(kDbHelp).set("key", 3).set("category", 5).set("pagePicture", 1, 0);
  start();
  ASSERT_TRUE(enterAndRun());
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  const RpgFieldHooks saved = rpgFieldGetHooks();
  RpgFieldHooks h = saved;
  h.helpOpenList = [](int32_t category) -> WndObject* {
    g_helpShown = category == 5;
    return g_helpShown ? reinterpret_cast<WndObject*>(&g_helpToken) : nullptr;
  };
  h.helpIsOpen = [](WndObject*) { return g_helpShown; };
  h.helpClose = [](WndObject*) {
    ++g_helpCloses;
    g_helpShown = false;
  };
  rpgFieldSetHooks(h);
  rpgQuickHelpSetRequestHook([] { return true; });
  g_helpCloses = 0;

  EXPECT_FALSE(rdPartShiftRequestQuickHelp()) << "no entry of the field's category is unlocked";
  EXPECT_FALSE(rdPartShiftIsBusy());
  ASSERT_TRUE(dbSetHelpOpen(3, true));
  ASSERT_TRUE(rdPartShiftRequestQuickHelp());
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeQuickHelp);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(rdPartShiftIsBusy()) << "the field waits while the list is open";
  EXPECT_EQ(taskState(kRdEntryCamera), 2);
  g_helpShown = false;
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();  // the corner map fades out first
  EXPECT_FALSE(rdPartShiftIsBusy());
  EXPECT_EQ(taskState(kRdEntryCamera), 4) << "the field is restored";
  EXPECT_FALSE(rpgQuickHelpIsOpen(rdMainGetQuickHelp()));

  // A switch already running refuses the request, and the list it opened is closed again.
  ASSERT_TRUE(rdPartShiftRequestEvent());
  const int closes = g_helpCloses;
  EXPECT_FALSE(rdPartShiftRequestQuickHelp());
  EXPECT_EQ(g_helpCloses, closes + 1);
  EXPECT_FALSE(rpgQuickHelpIsOpen(rdMainGetQuickHelp()));
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeEntryEvent);

  rpgQuickHelpSetRequestHook(nullptr);
  rpgFieldSetHooks(saved);
  if (ownPad) padTerm();
}

// An unread entry of the field's category opens the quick help by itself once the player has
// control, without Select; once a visit, and never for an entry already read.
TEST_F(DungeonRun, AnUnreadFieldHelpEntryOpensTheQuickHelpUnaskedOnceAVisit) {
  db->draft(kDbHelp).set("key", 3).set("category", 5).set("pagePicture", 1, 0);
  start();
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  const RpgFieldHooks saved = rpgFieldGetHooks();
  RpgFieldHooks h = saved;
  h.helpOpenList = [](int32_t category) -> WndObject* {
    g_helpShown = category == 5;
    return g_helpShown ? reinterpret_cast<WndObject*>(&g_helpToken) : nullptr;
  };
  h.helpIsOpen = [](WndObject*) { return g_helpShown; };
  h.helpClose = [](WndObject*) { g_helpShown = false; };
  rpgFieldSetHooks(h);
  g_helpShown = false;
  ASSERT_TRUE(dbSetHelpOpen(3, true));
  ASSERT_TRUE(dbIsHelpNew(3));

  ASSERT_TRUE(enterAndRun());
  for (int i = 0; i < 30 && !g_helpShown; ++i) frame();
  EXPECT_TRUE(g_helpShown) << "no Select was pressed, yet the unread entry is shown";
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeQuickHelp);
  EXPECT_FALSE(rdPartShiftRequestQuickHelp()) << "Select alone opens it";
  g_helpShown = false;  // closed without reading it
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy());
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(g_helpShown) << "once a visit";
  EXPECT_EQ(linesWith(log, "dungeon: quick help 5 open"), 1u);
  EXPECT_TRUE(log.contains("dungeon: quick help closed"));

  // Read, it stays closed on the next visit.
  ASSERT_TRUE(dbClearHelpNewMark(3));
  rpgCoreLeaveDungeon(true);
  ASSERT_TRUE(enterAndRun());
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(g_helpShown);
  EXPECT_EQ(linesWith(log, "dungeon: quick help 5 open"), 1u);

  rpgFieldSetHooks(saved);
  if (ownPad) padTerm();
}

// The player's control reads the menu button (Triangle): the camp menu opens through the mode
// switch and the field waits until it closes.
int g_menuOpens = 0;
bool g_menuShown = false;

TEST_F(DungeonRun, TheMenuButtonUnderThePlayersControlOpensTheCampMenu) {
  qvtest::FakePad pad;
  start();
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  RdDungeonHooks h;
  h.menuOpen = []() -> void* {
    ++g_menuOpens;
    g_menuShown = true;
    return &g_menuToken;
  };
  h.menuIsOpen = [](void*) { return g_menuShown; };
  h.menuDisableEntry = [](void*, int32_t) { return true; };
  rdSetDungeonHooks(h);
  g_menuOpens = 0;
  g_menuShown = false;
  ASSERT_TRUE(enterAndRun());
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy()) << "nothing pressed yet";
  pad.hold(kPadFaceTop);
  padUpdateAll(60.0f, 0);
  frame();
  pad.release(kPadFaceTop);
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeMenu);
  for (int i = 0; i < 40 && g_menuOpens == 0; ++i) frame();  // the corner map fades out first
  EXPECT_EQ(g_menuOpens, 1);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_TRUE(rdPartShiftIsBusy()) << "the field waits while the menu is open";
  g_menuShown = false;
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy());
  EXPECT_EQ(g_menuOpens, 1);
  if (ownPad) padTerm();
}

TEST_F(DungeonRun, AMenuAwayFromASavePointHasEntry15Unavailable) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdDungeonHooks h;
  h.menuOpen = []() -> void* { return &g_menuToken; };
  h.menuIsOpen = [](void*) { return false; };
  h.menuDisableEntry = [](void*, int32_t entry) {
    g_menuEntries.push_back(entry);
    return true;
  };
  h.atSavePoint = [] { return g_atSave; };
  rdSetDungeonHooks(h);
  for (bool atSave : {false, true}) {
    g_atSave = atSave;
    g_menuEntries.clear();
    ASSERT_NE(rdPartShiftRequestMenu(), nullptr);
    for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();  // the corner map fades out first
    EXPECT_FALSE(rdPartShiftIsBusy());
    EXPECT_EQ(g_menuEntries, atSave ? std::vector<int32_t>{} : std::vector<int32_t>{15});
  }
  rdSetDungeonHooks(RdDungeonHooks{});
  ASSERT_NE(rdPartShiftRequestMenu(), nullptr);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy()) << "without a camp menu the field is restored";
  EXPECT_TRUE(log.contains("no camp menu yet"));
}

TEST_F(DungeonRun, AnExitToTargetZeroLeavesAndOneWithATargetEntersItAtTheEntrance) {
  start();
  ASSERT_TRUE(enterAndRun());
  MarkerRecord exit{};
  exit.data = (2u << 16) | 1u;  // this dungeon, entrance 1
  RdPartShiftRequest* r = rdPartShiftRequestWarp();
  ASSERT_NE(r, nullptr);
  r->exitObject = &exit;
  // The corner map fades out before the field is left.
  for (int i = 0; i < 40 && rpgCoreGetWorld()->partIndex != 1; ++i) frame();
  EXPECT_TRUE(rpgCoreIsDungeonOpen());
  EXPECT_EQ(rpgCoreGetWorld()->partIndex, 1);
  ASSERT_TRUE(runTo(kRdStateRunning)) << "a fresh DungeonMain on the same block";
  float x = 0, y = 0, z = 0;
  rpgUnitGetPosition(rpgCoreGetUnit(1, 0), &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 5.0f) << "arrived at in001";
  exit.data = 0;
  r = rdPartShiftRequestWarp();
  ASSERT_NE(r, nullptr);
  r->exitObject = &exit;
  for (int i = 0; i < 40 && rpgCoreIsDungeonOpen(); ++i) frame();
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
  EXPECT_TRUE(log.contains("leaving through exit 0"));
}

TEST_F(DungeonRun, TheCameraStartsBehindThePlayerAtTheSavedZoomAndWritesZoomBackClamped) {
  start();
  ASSERT_TRUE(dbSetDungeonCameraZoom(0));
  ASSERT_TRUE(enterAndRun());
  RdCameraWork* c = rdCameraGetWork();
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->camera.zoom, 0.0f);
  EXPECT_NEAR(gameCoreGetCameraDistance(), 1.5f, 1e-4f);
  EXPECT_NEAR(c->camera.pitch * 180.0f / 3.14159265f, -10.4f, 1e-3f);
  float rx = 0, yaw = 0, rz = 0;
  rpgUnitGetRotation(rpgCoreGetUnit(1, 0), &rx, &yaw, &rz);
  EXPECT_NEAR(c->camera.yaw, rpgAngleWrap(yaw + 3.14159265f), 1e-4f);
  struct Case {
    float zoom;
    int32_t stored;
  };
  for (const Case& k : {Case{0.5f, 50}, Case{1.3f, 100}, Case{-0.2f, 0}}) {
    c->camera.zoom = k.zoom;
    rdCameraOnZoomChanged(&c->camera);
    EXPECT_EQ(dbGetDungeonCameraZoom(), k.stored) << k.zoom;
  }
}

int neverSuspends(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

TEST_F(DungeonRun, ASubTaskThatNeverFinishesItsSetUpEndsTheVisitByTheErrorWindow) {
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  frame();
  ASSERT_NE(work(), nullptr);
  work()->tasks[20] = rdMainCreateSubTask("Stuck", 1, 1, neverSuspends, nullptr);
  g_rate = 6.0f;  // ten 1/60 s steps a frame
  for (int i = 0; i < 170; ++i) {
    models->completeAll();
    frame();
  }
  EXPECT_EQ(state(), kRdStateNoEvent);
  EXPECT_FALSE(rdPartShiftIsBusy()) << "still waiting before 30 s";
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_TRUE(log.contains("sub-tasks never finished their set-up: Stuck (entry 20)")) << joined(log);
  // Without a window system the error window cannot open: the visit ends at once.
  EXPECT_TRUE(log.contains("the error window is closed; the visit ends")) << joined(log);
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
}

TEST_F(DungeonRun, ADungeonWhoseGroundDoesNotLoadEndsTheVisitByTheErrorWindow) {
  models->failPath(kDungeon2Ground);
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  for (int i = 0; i < 120 && rpgCoreIsDungeonOpen(); ++i) {
    models->completeAll();
    frame();
  }
  EXPECT_TRUE(log.contains("has no ground to stand on; the visit ends")) << joined(log);
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
}

TEST(DungeonMapValues, PostValuesFollowTheMapKeyAndDungeon46PlaysBgm18AfterEvent1133) {
  struct Case {
    int32_t key;
    RdPostValues v;
  };
  for (const Case& c : {Case{1, {0.5f, 1.55f, 1.25f, 1.1f, 1.0f}}, Case{1300, {0.5f, 1.48f, 1.25f, 1.1f, 1.0f}},
                        Case{1400, {0.4f, 1.6f, 1.3f, 1.0f, 1.1f}}, Case{1600, {0.6f, 1.7f, 1.25f, 1.1f, 1.0f}},
                        Case{2000, {0.5f, 1.55f, 1.1f, 1.1f, 1.0f}}, Case{3300, {0.5f, 1.95f, 1.25f, 0.95f, 0.8f}}}) {
    const RdPostValues v = rdMapPostValues(c.key);
    EXPECT_FLOAT_EQ(v.contrast0, c.v.contrast0) << c.key;
    EXPECT_FLOAT_EQ(v.contrast4, c.v.contrast4) << c.key;
    EXPECT_FLOAT_EQ(v.level, c.v.level) << c.key;
    EXPECT_FLOAT_EQ(v.channel0, c.v.channel0) << c.key;
    EXPECT_FLOAT_EQ(v.channel1, c.v.channel1) << c.key;
  }
  EXPECT_EQ(rdMapBgmOf(46, 7, true), 18);
  EXPECT_EQ(rdMapBgmOf(46, 7, false), 7);
  EXPECT_EQ(rdMapBgmOf(45, 7, true), 7);
}

TEST_F(DungeonRun, TheCollisionIsBuiltBeforeTheFieldResumesAndAnswersGroundAndCuts) {
  // The ground model holds a floor at height 0.5 around the entrance in000 (1, 0, 2).
  qvtest::FakeModelSpec ground;
  ground.nodes["in000"] = qvtest::FakeNode{{1, 0, 2}, {0, 0, 1}};
  ground.triangles = {{-2, 0.5f, 0, -2, 0.5f, 6, 4, 0.5f, 0}, {4, 0.5f, 0, -2, 0.5f, 6, 4, 0.5f, 6}};
  models->addModel(kDungeon2Ground, ground);
  start();
  ASSERT_TRUE(rpgCoreEnterDungeon(2, 0, 0, 0));
  // The wall thread works apart from the frames: wait on its flag, not on a frame count.
  for (int i = 0; i < 2000 && state() != kRdStateRunning; ++i) {
    models->completeAll();
    frame();
    const CollisionWork* c = work() != nullptr ? &work()->shared.collision : nullptr;
    if (c != nullptr && (c->threadFlags.load() & kRdCollisionThreadStarted) != 0 &&
        (c->threadFlags.load() & kRdCollisionThreadFinished) == 0)
      kernelDelayThread(1000);
  }
  ASSERT_EQ(state(), kRdStateRunning);
  EXPECT_TRUE(qvtest::inOrder(joined(log), {"wall thread started on 2 ground triangles",
                                           "wall thread: 4 open edges, 8 wall triangles, jump set 0",
                                           "built: ground 2, wall 8", "leader on the floor at (1.00, 0.50, 2.00)",
                                           "DungeonMain state 5"}))
      << joined(log);
  ASSERT_NE(rdCollisionGetWork(), nullptr);
  EXPECT_TRUE(rdCollisionIsReady());
  float h = 0.0f;
  ASSERT_TRUE(rdCollisionGetGroundHeight(3.0f, 5.0f, &h));
  EXPECT_FLOAT_EQ(h, 0.5f);
  EXPECT_EQ(rdCollisionFindGroundTriangle(3.0f, 5.0f, &h), 1);
  EXPECT_FALSE(rdCollisionGetGroundHeight(9.0f, 9.0f, &h));
  float y = 0.0f;
  ASSERT_TRUE(rpgGetDungeonOps().groundHeight(1.0f, 1.0f, &y)) << "the RPG core's seam asks the collision";
  EXPECT_FLOAT_EQ(y, 0.5f);

  // An enemy's cut: kept while the centre stays within 0.001, rebuilt when it moves.
  EnemyCollisionCache* cache = rdMainGetEnemyCollision(0);
  ASSERT_TRUE(rdCollisionUpdateEnemyGroundCut(cache, -1.5f, 0, 0.5f, 0.2f));
  ASSERT_EQ(cache->ground.count, 1);
  const CollisionTriangle* kept = cache->ground.triangles;
  rdCollisionUpdateEnemyGroundCut(cache, -1.5005f, 0, 0.5f, 0.2f);
  EXPECT_EQ(cache->ground.triangles, kept);
  rdCollisionUpdateEnemyGroundCut(cache, 3.5f, 0, 5.5f, 0.2f);
  EXPECT_EQ(cache->ground.count, 1);
  EXPECT_EQ(cache->ground.triangles[0].a.x, 4.0f);
  ASSERT_TRUE(rdCollisionUpdateEnemyWallCut(cache, 1.0f, 0, 0.0f, 0.5f));
  // Of the wall quad along z = 0 only its lower triangle passes near (1, 0, 0).
  EXPECT_EQ(cache->wall.count, 1);
  EXPECT_TRUE(rdCollisionEnemyCutsValid(cache));

  // The battle field's copies around an arena centred on the entrance: whole triangles only, in battle
  // coordinates, normals kept.
  RbTriangleSet floor{};
  int32_t* materials = reinterpret_cast<int32_t*>(&floor);
  ASSERT_TRUE(rdCollisionCutForBattle(0, 1.0f, 0.5f, 2.0f, 10.0f, &floor, &materials));
  ASSERT_EQ(floor.count, 2);
  EXPECT_EQ(materials, nullptr);
  const CollisionTriangle& first = work()->shared.collision.ground.triangles[0];
  const float expected[12] = {-3, 0, -2, -3, 0, 4, 3, 0, -2, first.n.x, first.n.y, first.n.z};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(floor.triangles[i], expected[i]) << i;
  mlMemory::FreeInterface(floor.triangles);
  RbTriangleSet walls{};
  ASSERT_TRUE(rdCollisionCutForBattle(1, 1.0f, 0.5f, 2.0f, 10.0f, &walls, nullptr));
  EXPECT_EQ(walls.count, 8);
  mlMemory::FreeInterface(walls.triangles);
  // A corner outside the circle leaves the triangle out.
  RbTriangleSet none{};
  ASSERT_TRUE(rdCollisionCutForBattle(0, 1.0f, 0.5f, 2.0f, 4.0f, &none, nullptr));
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.triangles, nullptr);
  EXPECT_FALSE(rdCollisionCutForBattle(4, 1.0f, 0.5f, 2.0f, 10.0f, &none, nullptr));

  rpgCoreLeaveDungeon(true);
  EXPECT_FALSE(rdCollisionCutForBattle(0, 1.0f, 0.5f, 2.0f, 10.0f, &none, nullptr));
  EXPECT_EQ(rdCollisionGetWork(), nullptr);
  EXPECT_FALSE(rdCollisionGetGroundHeight(3.0f, 5.0f, &h));
  EXPECT_EQ(rdCollisionFindGroundTriangle(3.0f, 5.0f, &h), 0);
}

}  // namespace

// The leader on the sample cave's ground: pushing into the climbable face climbs it after five frames
// and over its top onto the ledge; pushing off the ledge's top exit climbs down; walking into the
// crawl passage along it crawls to 1.5 past its far node; stepping under the rope's end hangs from it.
TEST_F(DungeonRun, TheSampleCavesClimbableFaceCrawlPassageAndRopeStartTheirMovesInPlay) {
  qvtest::FakePad pad;
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  ASSERT_TRUE(enterSampleGround());
  RdPlayerWork* player = rdPlayerGetWork();
  ASSERT_NE(player, nullptr);
  RpgActor* a = &player->actor;
  for (int i = 0; i < 40 && player->state != kRdPlayerControl; ++i) padFrame(pad, 0, 0);
  ASSERT_EQ(player->state, kRdPlayerControl);
  // The camera stands south of the leader (its yaw points from the leader to the eye) and looks
  // along +z, so stick up walks north, away from it.
  const auto place = [&](float x, float y, float z, float yaw) {
    ASSERT_TRUE(rpgActorTeleport(a, x, y, z, yaw));
    rpgCameraSetYaw(&rdCameraGetWork()->camera, 3.14159265f);
    padFrame(pad, 0, 0);
  };
  const auto pos = [&] {
    std::array<float, 3> p{};
    rpgActorGetPos(a, &p[0], &p[1], &p[2]);
    return p;
  };

  // The face stands at z = 20 over the strip, steep ground that also stops the walk a radius and a
  // skin short of it; walking up to it on the strip and pushing on takes hold of it.
  place(5.5f, 0.0f, 17.0f, 0.0f);
  int touching = 0;
  for (int i = 0; i < 60 && rpgActorGetMoveState(a) != kRpgMoveClimb; ++i) {
    padFrame(pad, 0, -1);
    if (a->moveStateRef->contact.kind == kRpgContactTouchWall) ++touching;
  }
  EXPECT_EQ(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_EQ(touching, 5) << "five frames of pushing, not the first touch";
  EXPECT_LT(pos()[2], 20.0f);
  // Taking hold turns the camera to face the wall from the leader's side, south of it.
  for (int i = 0; i < 70; ++i) padFrame(pad, 0, 0);
  EXPECT_EQ(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_NEAR(std::cos(rdCameraGetWork()->camera.yaw), -1.0f, 0.01f) << "the eye in front of the face";
  for (int i = 0; i < 400 && rpgActorGetMoveState(a) == kRpgMoveClimb; ++i) padFrame(pad, 0, -1);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveClimb) << "over the top";
  EXPECT_NEAR(pos()[1], 2.0f, 0.05f) << "on the ledge";
  EXPECT_GT(pos()[2], 20.0f);

  // Back at the top exit, facing the drop: pushing off it climbs down the face.
  place(5.5f, 2.0f, 20.6f, 3.14159265f);
  int pushed = 0;
  for (; pushed < 20 && rpgActorGetMoveState(a) != kRpgMoveClimb; ++pushed) padFrame(pad, 0, 1);
  EXPECT_EQ(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_GE(pushed, 5);
  for (int i = 0; i < 60; ++i) padFrame(pad, 0, 0);
  EXPECT_EQ(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_LT(pos()[1], 1.0f) << "hanging on the face below the top";
  EXPECT_LT(pos()[2], 20.0f);
  padFrame(pad, 0, 0, padCancelMask);
  for (int i = 0; i < 60; ++i) padFrame(pad, 0, 0);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveClimb) << "cancel lets go";
  EXPECT_NEAR(pos()[1], 0.0f, 0.05f);

  // The crawl passage runs from crawlB01 (-7, 0, 2) south to crawlA01 (-7, 0, -4).
  // Its motions play to their ends from here on.
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgActorGetModel(a));
  ASSERT_NE(body, nullptr);
  body->ended = true;
  place(-7.0f, 0.0f, 2.6f, 3.14159265f);
  bool crawled = false;
  for (int i = 0; i < 30 && !crawled; ++i) {
    padFrame(pad, 0, 1);
    crawled = rpgActorGetMoveState(a) == kRpgMoveCrawl;
  }
  ASSERT_TRUE(crawled);
  for (int i = 0; i < 600 && rpgActorGetMoveState(a) == kRpgMoveCrawl; ++i) padFrame(pad, 0, 0);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveCrawl);
  EXPECT_NEAR(pos()[2], -5.5f, 0.05f) << "1.5 past the far node";
  EXPECT_NEAR(pos()[0], -7.0f, 0.05f);

  // The rope runs from ropeA01 (-5, 2.2, 12) up to ropeB01 (-5, 3.6, 21), over the ledge's front.
  // Under its high end the leader takes hold, hangs at the end limit over the ledge, lets go there
  // and stays on its feet: the rope it left is not taken again while nothing moves.
  place(-5.0f, 2.0f, 20.6f, 0.0f);
  for (int i = 0; i < 3 && rpgActorGetMoveState(a) != kRpgMoveLedge; ++i) padFrame(pad, 0, 0);
  ASSERT_EQ(rpgActorGetMoveState(a), kRpgMoveLedge);
  int changes = 0;
  bool hung = false;
  int32_t last = rpgActorGetMoveState(a);
  for (int i = 0; i < 180; ++i) {
    padFrame(pad, 0, 0);
    const int32_t now = rpgActorGetMoveState(a);
    hung = hung || (now == kRpgMoveLedge && a->moveStateRef->subStep == 5);
    changes += (now == kRpgMoveLedge) != (last == kRpgMoveLedge) ? 1 : 0;
    last = now;
  }
  EXPECT_TRUE(hung) << "hanging below the rope";
  EXPECT_LE(changes, 1) << "no flipping between hanging and standing";
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveLedge);
  EXPECT_NEAR(pos()[1], 2.0f, 0.05f) << "on the ledge";
  if (ownPad) padTerm();
}

// At the back of the sample cave's ledge (y 2) a climbable face hangs from y 3 to 5 at z = 26. Standing
// before it the leader jumps to take hold (no pushing needed), hangs below its top, and climbs over it
// onto the platform above; facing away, or under a face within a step's height, nothing happens.
TEST_F(DungeonRun, AFaceAboveTheLeadersReachIsTakenByAJumpAndClimbedOver) {
  qvtest::FakePad pad;
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  ASSERT_TRUE(enterSampleGround());
  RdPlayerWork* player = rdPlayerGetWork();
  ASSERT_NE(player, nullptr);
  RpgActor* a = &player->actor;
  for (int i = 0; i < 40 && player->state != kRdPlayerControl; ++i) padFrame(pad, 0, 0);
  ASSERT_EQ(player->state, kRdPlayerControl);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgActorGetModel(a));
  ASSERT_NE(body, nullptr);
  body->ended = true;
  const auto place = [&](float x, float y, float z, float yaw) {
    ASSERT_TRUE(rpgActorTeleport(a, x, y, z, yaw));
    rpgCameraSetYaw(&rdCameraGetWork()->camera, 3.14159265f);
    padFrame(pad, 0, 0);
  };
  const auto pos = [&] {
    std::array<float, 3> p{};
    rpgActorGetPos(a, &p[0], &p[1], &p[2]);
    return p;
  };

  // Facing away from it, the face is not offered.
  place(6.0f, 2.0f, 25.2f, 3.14159265f);
  for (int i = 0; i < 5; ++i) padFrame(pad, 0, 0);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_NE(a->moveStateRef->contact.kind, kRpgContactClimbWall);

  // Facing it: a jump up to it, the hold taken on the way down, hanging below the face's top.
  place(6.0f, 2.0f, 25.2f, 0.0f);
  bool jumped = false;
  float peak = 0.0f;
  for (int i = 0; i < 120 && !(rpgActorGetMoveState(a) == kRpgMoveClimb && a->moveStateRef->subStep >= 7); ++i) {
    padFrame(pad, 0, 0);
    jumped = jumped || (rpgActorGetMoveState(a) == kRpgMoveClimb && a->moveStateRef->subStep == 2);
    peak = std::fmax(peak, pos()[1]);
  }
  ASSERT_EQ(rpgActorGetMoveState(a), kRpgMoveClimb);
  EXPECT_TRUE(jumped) << "the climb starts with the jump to grab";
  EXPECT_GT(peak, 3.0f) << "up past the face's bottom";
  EXPECT_NEAR(a->moveStateRef->wall.point[1], 3.0f, 0.05f) << "held at the face's bottom";
  EXPECT_GT(pos()[1], 3.0f);
  EXPECT_LT(pos()[1], 5.0f);

  // Stick up climbs it and over its top onto the platform.
  for (int i = 0; i < 600 && rpgActorGetMoveState(a) == kRpgMoveClimb; ++i) padFrame(pad, 0, -1);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveClimb);
  for (int i = 0; i < 30; ++i) padFrame(pad, 0, 0);
  EXPECT_NEAR(pos()[1], 5.0f, 0.05f) << "on the platform";
  EXPECT_GT(pos()[2], 26.0f);

  // Before the climbable face on the strip, whose foot is at the leader's feet, standing still takes
  // nothing: that face needs pushing into.
  place(5.5f, 0.0f, 19.2f, 0.0f);
  for (int i = 0; i < 5; ++i) padFrame(pad, 0, 0);
  EXPECT_NE(rpgActorGetMoveState(a), kRpgMoveClimb);
  if (ownPad) padTerm();
}

TEST_F(DungeonRun, TheLeadersSpotGoesIntoTheSaveImageAResumedGameArrivesThereAndTheMiniStatusGlueHides) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(rpgActorTeleport(&player->actor, 2.5f, 0.0f, 4.0f, 1.25f));
  frame();
  float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
  dbGetDungeonEntrance(&x, &y, &z, &yaw);
  EXPECT_FLOAT_EQ(x, 2.5f);
  EXPECT_FLOAT_EQ(z, 4.0f);
  EXPECT_NEAR(yaw, 1.25f, 1e-4f);

  // Once play has started the unit status slides the party mini status in for the leader.
  ASSERT_NE(rdMainGetUnitStatusTaskOf(), nullptr);
  EXPECT_EQ(work()->shared.unitStatus.setUp, 2);
  EXPECT_EQ(linesWith(log, "the party mini status shows for unit 1"), 1u);

  // The field services' mini-status glue reaches the dungeon's own hide request.
  rpgMiniStatusSetHidden(true);
  EXPECT_TRUE(rdUnitStatusIsHidden());
  rpgMiniStatusSetHidden(false);
  EXPECT_FALSE(rdUnitStatusIsHidden());

  // A game resumed from that image enters at the stored spot, not at the entrance marker.
  rpgCoreLeaveDungeon(true);
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_TRUE(rpgCoreEnterDungeon(0, 0, 0, 0)) << "dungeon 0: the one the image records";
  ASSERT_TRUE(runTo(kRdStateRunning));
  EXPECT_TRUE(log.contains("the party arrives at (2.50, 0.00, 4.00)")) << joined(log);
}

TEST_F(DungeonRun, TheMarkersBecomeLiveObjectsAndDecideAtTheSavePointStartsASave) {
  start();
  ASSERT_TRUE(enterAndRun());
  for (int i = 0; i < 5; ++i) frame();
  RdObjectWork* save = rdObjectFindByKind(kRdObjSave, 0);
  RdObjectWork* exit = rdObjectFindByKind(kRdObjOutDungeon, 0);
  ASSERT_NE(save, nullptr) << "save01 is live without its effect script";
  ASSERT_NE(exit, nullptr) << "out000 leaves the dungeon";
  EXPECT_FLOAT_EQ(save->position[0], 3.0f);
  EXPECT_EQ(rdObjectFindByKind(kRdObjSave, 1), nullptr);
  EXPECT_STREQ(gtfGetManager()->GetTaskName(*save->slot), "RD_SAVE");
  EXPECT_NE(exit->icon, nullptr);

  // Next to the save point the collision guides it: the prompt shows; decide asks for a save.
  RdPlayerWork* player = rdPlayerGetWork();
  ASSERT_NE(player, nullptr);
  rpgActorTeleport(&player->actor, 3.0f, 0.0f, 1.5f, 0.0f);
  for (int i = 0; i < 5 && !log.contains("guide prompt for RD_SAVE"); ++i) frame();
  EXPECT_TRUE(log.contains("guide prompt for RD_SAVE")) << joined(log);
  EXPECT_EQ(rdGuideMessageGetObject(), save);
  EXPECT_TRUE(rdPlayerUseObject(player, save));
  EXPECT_EQ(rdPartShiftGetMode(), kRdModeSave);
  for (int i = 0; i < 20 && rdPartShiftIsBusy(); ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy());

  // At the exit decide asks whether to leave; an answer other than yes (here no dialog could open,
  // which answers like "no") gives the player control back and the visit goes on.
  for (int i = 0; i < 20 && player->state != kRdPlayerControl; ++i) frame();
  ASSERT_EQ(player->state, kRdPlayerControl);
  EXPECT_TRUE(rdPlayerUseObject(player, exit));
  EXPECT_EQ(player->state, kRdPlayerExitPrompt);
  EXPECT_TRUE(log.contains("exit prompt open"));
  frame();
  EXPECT_EQ(player->state, kRdPlayerControl);
  EXPECT_TRUE(log.contains("exit prompt answered no"));
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(rpgCoreIsDungeonOpen());
  EXPECT_FALSE(rdPartShiftIsBusy());
}

TEST_F(DungeonRun, AWarpWithoutAnEffectScriptPassesItsStatesAndArrivesSilentlyAtItsPartner) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdMapTables& t = rdMapGetState()->tables;
  for (int i = 0; i < 2; ++i) {
    MarkerRecord& m = t.warp[i];
    m = MarkerRecord{};
    m.flags = 1;
    m.kind = kRdKindWarp;
    m.data = 1;
    m.extra = static_cast<uint32_t>(i);
    m.size = 0.8f;
    m.position[0] = i == 0 ? 1.0f : 8.0f;
    m.position[2] = i == 0 ? 2.0f : 9.0f;
    m.axis[0] = i == 0 ? 0.0f : 2.0f;  // the partner faces east
  }
  t.markerCount[kRdMarkWarp] = 2;
  RdObjectWork* warp = rdObjectCreateSlot();
  ASSERT_NE(warp, nullptr);
  rdObjectSetup(warp, kRdObjWarp, 1.0f, 0.0f, 2.0f, &t.warp[0], rdObjectWarpSize(&t.warp[0]));
  for (int i = 0; i < 5 && warp->state != kRdObjLive; ++i) frame();
  ASSERT_EQ(warp->state, kRdObjLive) << "a warp goes live without a script";
  RdPlayerWork* player = rdPlayerGetWork();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->state, kRdPlayerControl);
  ASSERT_TRUE(rdPlayerUseObject(player, warp));
  EXPECT_EQ(player->state, kRdPlayerWarpOut);
  for (int i = 0; i < 5 && player->state != kRdPlayerControl; ++i) frame();
  EXPECT_EQ(player->state, kRdPlayerControl);
  float x = 0, y = 0, z = 0;
  rpgActorGetPos(&player->actor, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 8.0f + player->actor.radius) << "a body's radius out of the partner, along its direction";
  EXPECT_FLOAT_EQ(z, 9.0f);
  float rx = 0, yaw = 0, rz = 0;
  rpgActorGetRot(&player->actor, &rx, &yaw, &rz);
  EXPECT_NEAR(yaw, 3.14159265f / 2.0f, 1e-4f) << "facing the partner's direction";
  EXPECT_NEAR(rdCameraGetWork()->camera.yaw, 3.0f * 3.14159265f / 2.0f, 1e-4f) << "the camera behind";
  EXPECT_NE(work()->shared.guideMessage.flags & kRdGuideSilent, 0u) << "the next prompt opens without sound 7";
  EXPECT_EQ(rdGuideMessageStep(&work()->shared.guideMessage), -1);
}

// Decide on a guided object: every kind sounds (6 for the flag and unknown kinds, which refuse), and
// only the kinds that take the player over hold the frame; a chest opened in passing lets the leader
// walk on and cheers with battle voice 71 unless its voices are off. A warp stands the leader still.
TEST_F(DungeonRun, DecideOnEachObjectKindSoundsAndHoldsTheFrameOnlyWhereItTakesThePlayerOver) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->state, kRdPlayerControl);
  const GameSoundOps ops = recordingCues();
  gameCoreSetSoundOps(&ops);
  struct Case {
    uint32_t kind;
    uint32_t cue;
    bool handled;
  } cases[] = {{kRdObjSave, 0, true},      {kRdObjTreasure, 0, false}, {kRdObjLocation, 0, true},
               {kRdObjHidden, 0, false},   {kRdObjWarp, 0, true},      {kRdObjFlag, 6, false},
               {kRdObjGather, 0, false},   {11, 6, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    RdObjectWork* o = rdObjectCreateSlot();
    ASSERT_NE(o, nullptr);
    rdObjectSetup(o, c.kind, 30.0f, 0.0f, 30.0f, nullptr, 1.0f);
    player->actor.motion = 2;
    player->actor.lastVoice = 0;
    g_cues.clear();
    EXPECT_EQ(rdPlayerUseObject(player, o), c.handled);
    ASSERT_FALSE(g_cues.empty());
    EXPECT_EQ(g_cues.front(), c.cue);
    EXPECT_EQ(player->actor.lastVoice, c.kind == kRdObjTreasure ? 71 : 0);
    if (c.kind == kRdObjWarp) {
      EXPECT_EQ(player->state, kRdPlayerWarpOut);
      EXPECT_EQ(player->actor.motion, 1);
      EXPECT_EQ(player->actor.previousMotion, 2);
    }
    for (int i = 0; i < 40 && (rdPartShiftIsBusy() || player->state != kRdPlayerControl); ++i) frame();
    ASSERT_EQ(player->state, kRdPlayerControl);
  }
  // With its voices off the leader stays quiet at a chest.
  RdObjectWork* chest = rdObjectCreateSlot();
  ASSERT_NE(chest, nullptr);
  rdObjectSetup(chest, kRdObjTreasure, 30.0f, 0.0f, 30.0f, nullptr, 1.0f);
  player->actor.lastVoice = 0;
  player->actor.flags |= kRpgActorVoicesOff;
  EXPECT_FALSE(rdPlayerUseObject(player, chest));
  EXPECT_EQ(player->actor.lastVoice, 0);
  gameCoreSetSoundOps(nullptr);
}

// The guide prompt is written in text colour 7, and a chest's item line begins with the icon of the
// item's category before its name and count.
TEST_F(DungeonRun, TheGuidePromptTakesTextColour7AndAnItemLineLeadsWithItsCategoryIcon) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  struct LeaveFirst {
    ~LeaveFirst() { rpgCoreLeaveDungeon(true); }
  } leaveFirst;
  db->item(7).setText("name", "Tonic").set("category", 3);
  db->string(kDbStrDungeon, 13, "!");
  db->string(kDbStrDungeon, 14, " x");
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  rpgActorTeleport(&player->actor, 3.0f, 0.0f, 1.5f, 0.0f);
  for (int i = 0; i < 5 && rdGuideMessageGetWindow() == nullptr; ++i) frame();
  WndObject* prompt = rdGuideMessageGetWindow();
  ASSERT_NE(prompt, nullptr) << joined(log);
  EXPECT_EQ(prompt->head.colourIndex, 7);

  ASSERT_TRUE(rdMainOpenMessage());
  ASSERT_TRUE(rdMainAddItemMessage(7, 2));
  ASSERT_TRUE(rdMainAddItemMessage(7, 1));
  EXPECT_STREQ(work()->shared.message.text, "#Icon[142]Tonic x2!\n#Icon[142]Tonic!");
  EXPECT_FALSE(rdMainAddItemMessage(8, 1)) << "an item without a record";
  rdMainCloseMessage();
}

// Once the field is frozen the mode switch sets the leader's unit at the actor's own place, its shake
// taken off; a location's event, as it starts, re-reads the marker's event from the rules.
TEST_F(DungeonRun, TheFrozenFieldReappliesTheLeadersOriginAndALocationReReadsItsEventAsItStarts) {
  addLocationOneWithEventThree();
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  RpgActor* a = &player->actor;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  a->origin.offset[1] = 0.5f;
  a->flags &= ~kRpgActorSnapshot;
  ASSERT_NE(rdPartShiftRequestSave(), nullptr);
  for (int i = 0; i < 40 && rdPartShiftGetWork()->state < 4; ++i) frame();
  ASSERT_EQ(rdPartShiftGetWork()->state, 4u);
  EXPECT_NE(a->flags & kRpgActorSnapshot, 0u);
  EXPECT_FLOAT_EQ(a->transformSnapshot.position[1], y - 0.5f);
  a->origin.offset[1] = 0.0f;
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();
  ASSERT_FALSE(rdPartShiftIsBusy());

  // A marker that still names event 9 (which has no script): the start is refused, and the marker
  // reads event 3 from the rules again.
  MarkerRecord& loc = rdMapGetState()->tables.location[0];
  ASSERT_EQ(loc.extra, 3u);
  loc.extra = 9;
  RdPartShiftRequest* r = rdPartShiftRequestFlagEvent();
  ASSERT_NE(r, nullptr);
  r->marker = &loc;
  frame();
  EXPECT_EQ(r->eventId, 9);
  EXPECT_EQ(loc.extra, 3u);
  EXPECT_EQ(r->marker, nullptr);
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();
  EXPECT_FALSE(rdPartShiftIsBusy());
}

// A map with more markers than the object table holds, or item names longer than the message window
// takes, cannot write past either: the 102nd object is refused, and a line that does not fit is
// refused whole while the text stays within its 512 bytes.
TEST_F(DungeonRun, TheObjectTableAndTheMessageWindowRefuseWhatDoesNotFit) {
  start();
  ASSERT_TRUE(enterAndRun());
  PruvTask* const guide = work()->tasks[kRdEntryGuideMessage];
  int made = 0;
  while (made < 200 && rdObjectCreateSlot() != nullptr) ++made;
  EXPECT_LT(made, 200);
  for (int i = 0; i < 101; ++i) EXPECT_NE(work()->tasks[kRdEntryObject0 + i], nullptr) << "slot " << i;
  EXPECT_EQ(work()->tasks[kRdEntryGuideMessage], guide) << "the entry after the table is left alone";
  EXPECT_EQ(rdObjectCreateSlot(), nullptr) << "the table is full";
  EXPECT_EQ(rdObjectGetWork(101), nullptr);

  ASSERT_TRUE(rdMainOpenMessage());
  const std::string line(200, 'x');
  EXPECT_TRUE(rdMainAddMessageLine(line.c_str()));
  EXPECT_TRUE(rdMainAddMessageLine(line.c_str()));
  EXPECT_FALSE(rdMainAddMessageLine(line.c_str())) << "a third line would pass the window's 512 bytes";
  EXPECT_TRUE(rdMainAddMessageLine("short"));
  const char* text = work()->shared.message.text;
  EXPECT_EQ(std::strlen(text), 200u + 1u + 200u + 1u + 5u);
  EXPECT_LT(strnlen(text, sizeof work()->shared.message.text), sizeof work()->shared.message.text);
}

TEST_F(DungeonRun, TheEncounterOffEffectIsCreatedOnceAndWithoutItsScriptEndsAtOnce) {
  start(5);
  ASSERT_TRUE(enterAndRun());
  rdMainEndEncounter();
  PruvTask* first = work()->tasks[kRdEntryEncountOff];
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(rdEncountOffIsActive());
  rdMainEndEncounter();
  EXPECT_EQ(work()->tasks[kRdEntryEncountOff], first) << "a second battle's end creates no second effect";
  for (int i = 0; i < 5 && rdEncountOffIsActive(); ++i) frame();
  EXPECT_FALSE(rdEncountOffIsActive());
  EXPECT_TRUE(log.contains("the encounter-off effect ends"));
  EXPECT_NE(rdPartShiftRequestEncounter(), nullptr) << "encounters are possible again";
}

TEST_F(DungeonRun, TheReactionIconReplacesAnEarlierOneAndFadesOutByItself) {
  start(5);
  ASSERT_TRUE(enterAndRun());
  rpgUnitTestFieldEnemyGroup(rpgCoreGetUnit(3, 0), true);
  for (int i = 0; i < 5 && work()->tasks[kRdEntryEnemy0] == nullptr; ++i) frame();
  ASSERT_NE(work()->tasks[kRdEntryEnemy0], nullptr);
  frame();
  RdEnemyWork* e = &work()->shared.enemies[0];
  PruvTask* first = rdEnemyIconCreate(e);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(gtfGetManager()->GetTaskName(first), "RD_EnemyIcon");
  PruvTask* second = rdEnemyIconCreate(e);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(e->icon, second);
  // Fade in (10), shown (30), fade out (20): gone within 70 frames at 60 fps.
  int frames = 0;
  while (e->icon != nullptr && frames < 200) {
    frame();
    ++frames;
  }
  EXPECT_EQ(e->icon, nullptr);
  EXPECT_GE(frames, 55);
  EXPECT_LE(frames, 70);
}

// The sample's field script plays a defeated enemy's end: the enemy is bound to its "main" thread,
// flattens and reddens with what the thread writes, and its task ends with the thread.
TEST_F(DungeonRun, ADefeatedEnemyFlattensUnderTheFieldScriptAndVanishesWhenItHasNoWidthLeft) {
  JsInitConfig config;
  config.workCount = 16;
  config.subWorkCount = 16;
  ASSERT_TRUE(JS_Init(config));
  ASSERT_TRUE(stcm2LoaderInit(4, 0, 0, 1));
  std::vector<uint8_t> bytes;
  std::string why;
  ASSERT_TRUE(qvtools::stcm2Assemble(qvtools::sampleSharedScriptSource("EnemyDestroy"), bytes, why)) << why;
  Stcm2LoaderSlot* script = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 3);
  ASSERT_NE(script, nullptr);
  auto tick = [] {
    stcm2LoaderCollect();
    JS_FrameBegin(1);
  };
  for (int i = 0; i < 10 && !stcm2LoaderIsSettled(script); ++i) tick();
  ASSERT_TRUE(stcm2LoaderIsSettled(script));
  start(5);
  ASSERT_NE(dbCore(), nullptr);
  dbCore()->globalScripts[1] = script;
  ASSERT_TRUE(enterAndRun());
  rpgUnitTestFieldEnemyGroup(rpgCoreGetUnit(3, 0), true);
  for (int i = 0; i < 10 && !rdEnemyIsActive(&work()->shared.enemies[0]); ++i) frame();
  RdEnemyWork* e = &work()->shared.enemies[0];
  ASSERT_TRUE(rdEnemyIsActive(e));
  RpgUnit* u = e->actor.unit;
  rdEnemyDefeat(0);
  frame();
  EXPECT_EQ(e->state, 5);
  EXPECT_TRUE(log.contains("dungeon enemy 0: defeated; the field script takes it"));
  float lastWidth = 1.0f;
  int frames = 0;
  bool shrank = false, reddened = false;
  while (work()->tasks[kRdEntryEnemy0] != nullptr && frames < 200) {
    tick();
    frame();
    ++frames;
    if (work()->tasks[kRdEntryEnemy0] == nullptr) break;
    float sx = 0, sy = 0, sz = 0, r = 0, g = 0, b = 0, a = 0;
    rpgUnitGetScale(u, &sx, &sy, &sz);
    rpgUnitGetColor(u, &r, &g, &b, &a);
    EXPECT_LE(sx, lastWidth) << "frame " << frames;
    shrank |= sx > 0.0f && sx < 0.9f && sy < 0.9f;
    reddened |= r == 1.0f && g < 0.9f && g == b;
    lastWidth = sx;
  }
  EXPECT_TRUE(shrank) << "seen part way down";
  EXPECT_TRUE(reddened);
  EXPECT_GE(frames, 10) << "an effect, not a switch";
  EXPECT_EQ(work()->tasks[kRdEntryEnemy0], nullptr) << "gone";
  EXPECT_TRUE(log.contains("dungeon enemy 0: vanished"));
  EXPECT_FALSE(rpgUnitGetFieldEnemyGroup(rpgCoreGetUnit(3, 0)));
  rpgCoreLeaveDungeon(true);
  dbCore()->globalScripts[1] = nullptr;
  stcm2LoaderRelease(script);
  stcm2LoaderCollect();
  stcm2LoaderTerm();
  JS_Term();
}

// A field enemy never appears on top of the player: it waits while the player stands within both
// radii of its home point. Once active it gives up a chase at once when the player leaves its
// territory, with a fresh wait.
TEST_F(DungeonRun, AFieldEnemyAppearsOnlyClearOfThePlayerAndGivesUpAChaseOutsideItsTerritory) {
  start(5, 5.0f);
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  RpgUnit* unit = rpgCoreGetUnit(3, 0);
  ASSERT_NE(unit, nullptr);
  const float hx = unit->homeX, hz = unit->homeZ;
  ASSERT_TRUE(rpgActorTeleport(&player->actor, hx + 0.5f, 0.0f, hz, 0.0f));
  rpgUnitTestFieldEnemyGroup(unit, true);
  RdEnemyWork* e = &work()->shared.enemies[0];
  for (int i = 0; i < 20 && e->state != 1; ++i) frame();
  ASSERT_EQ(e->state, 1);
  const float both = e->actor.radius + player->actor.radius;
  for (float d : {0.5f, both - 0.05f}) {
    ASSERT_TRUE(rpgActorTeleport(&player->actor, hx + d, 0.0f, hz, 0.0f));
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(e->state, 1) << "the player " << d << " from its home point";
  }
  ASSERT_TRUE(rpgActorTeleport(&player->actor, hx + both + 0.05f, 0.0f, hz, 0.0f));
  for (int i = 0; i < 5 && e->state != 3; ++i) frame();
  ASSERT_EQ(e->state, 3) << "appeared once the player stepped clear";

  // Chasing, then the player leaves the territory.
  ASSERT_GT(unit->homeRadius, 0.0f);
  ASSERT_TRUE(rpgActorTeleport(&player->actor, hx, 0.0f, hz - (unit->homeRadius + player->actor.radius + 1.0f), 0.0f));
  e->behaviour = 5;
  e->timer = 40.0f;
  e->duration = 500.0f;
  frame();
  EXPECT_EQ(e->behaviour, 0) << "back to waiting";
  EXPECT_FLOAT_EQ(e->duration, 120.0f) << "a fresh wait";
  EXPECT_LE(e->timer, 1.0f);
}

// Sight and territory come from data: a non-finite territory or sight range means none, so the
// enemy never notices the player standing right before it, where a finite one does.
TEST_F(DungeonRun, AnEnemyWithANonFiniteTerritoryOrSightNeverNoticesThePlayer) {
  start(5, 5.0f);
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  RpgUnit* unit = rpgCoreGetUnit(3, 0);
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->fieldData, nullptr);
  rpgUnitTestFieldEnemyGroup(unit, true);
  RdEnemyWork* e = &work()->shared.enemies[0];
  ASSERT_TRUE(rpgActorTeleport(&player->actor, unit->homeX + 8.0f, 0.0f, unit->homeZ, 0.0f));
  for (int i = 0; i < 20 && e->state != 3; ++i) frame();
  ASSERT_EQ(e->state, 3) << "the enemy is out";
  // The player 1.5 beyond touching, straight ahead of the waiting enemy.
  auto noticedAhead = [&] {
    float x = 0.0f, y = 0.0f, z = 0.0f, rx = 0.0f, yaw = 0.0f, rz = 0.0f;
    rpgActorGetPos(&e->actor, &x, &y, &z);
    rpgActorGetRot(&e->actor, &rx, &yaw, &rz);
    const float d = e->actor.radius + player->actor.radius + 1.5f;
    rpgActorTeleport(&player->actor, x + std::sin(yaw) * d, y, z + std::cos(yaw) * d, 0.0f);
    e->behaviour = 0;
    e->timer = 0.0f;
    e->duration = 1000.0f;
    log.clear();
    for (int i = 0; i < 3; ++i) frame();
    return log.contains("dungeon enemy 0: the player is noticed");
  };
  EXPECT_TRUE(noticedAhead()) << "finite sight and territory";
  const float territory = unit->homeRadius;
  const float infinite = std::numeric_limits<float>::infinity();
  unit->homeRadius = infinite;
  EXPECT_FALSE(noticedAhead()) << "a non-finite territory";
  unit->homeRadius = territory;
  EXPECT_TRUE(noticedAhead());
  auto* raw = const_cast<BattleParam*>(unit->fieldData)->raw;
  std::memcpy(&raw[4], &infinite, 4);
  EXPECT_FALSE(noticedAhead()) << "a non-finite sight range";
}

// A table-driven burst from the particle data: a count past an emitter's 64 particles fills the 64,
// each on its definition's sprite (+161), and spills nothing into the next emitter.
TEST_F(DungeonRun, ATableBurstFillsAtMostItsEmittersSixtyFourParticles) {
  std::vector<uint8_t> body(120, 0);  // everything after the leading word
  auto put = [&body](size_t offset, int32_t v) { std::memcpy(&body[offset - 4], &v, 4); };
  put(4, 124);  // sprite 285
  put(8, 2);    // blend kind 2
  put(12, 100);
  put(16, 100);  // count {100, 100}
  put(28, 60);
  put(32, 60);  // fade length {60, 60}; the rest 0
  db->draft(kDbDungeonObjectEmit).set("id", 7).setBytes(4, body);
  start();
  ASSERT_NE(dbSearchDungeonObjectEmit(7), nullptr);
  auto pool = std::make_unique<RdParticlePool>();
  rdParticleEmit(pool.get(), 7, 1.0f, 2.0f, 3.0f);
  int alive = 0;
  for (const RdParticle& q : pool->emitters[0].particles) {
    if (q.alpha <= 0.001f) continue;
    ++alive;
    EXPECT_EQ(q.sprite, 285);
  }
  EXPECT_EQ(alive, 64);
  EXPECT_EQ(pool->emitters[1].definition, nullptr);
  for (const RdParticle& q : pool->emitters[1].particles) EXPECT_LE(q.alpha, 0.001f) << "nothing spilled over";
}

// A rebind (after a battle, menu or event) returns the player to the state it was in, except that one
// requested while motion 7 plays resumes in control.
TEST_F(DungeonRun, ARebindReturnsToTheStateItInterruptedButToControlDuringMotion7) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  struct Case {
    int32_t motion;
    uint32_t want;
  };
  for (const Case& c : {Case{7, kRdPlayerControl}, Case{1, kRdPlayerHeld}}) {
    SCOPED_TRACE(c.motion);
    player->state = kRdPlayerHeld;
    player->actor.motion = c.motion;
    rdPlayerRequestRebind();
    EXPECT_EQ(player->state, kRdPlayerRebind);
    for (int i = 0; i < 20 && player->state >= kRdPlayerRebind; ++i) {
      models->completeAll();
      frame();
    }
    EXPECT_EQ(player->state, c.want);
  }
  player->state = kRdPlayerControl;
}

// After a battle the switch started and won, the touched enemy is gone and the encounter-off effect
// runs; encounters are refused until it has ended.
int32_t g_battleFlags = -1;

TEST_F(DungeonRun, AfterAWonEncounterTheEnemyIsGoneAndTheEncounterOffEffectRunsItsCourse) {
  start(5);
  ism2SetCulling(false);
  ASSERT_TRUE(enterAndRun());
  EXPECT_TRUE(ism2GetCulling()) << "the field culls its models by the view";
  RpgUnit* unit = rpgCoreGetUnit(3, 0);
  rpgUnitTestFieldEnemyGroup(unit, true);
  RdEnemyWork* e = &work()->shared.enemies[0];
  for (int i = 0; i < 10 && !rdEnemyIsActive(e); ++i) frame();
  ASSERT_TRUE(rdEnemyIsActive(e));
  RdDungeonHooks hooks;
  g_battleFlags = -1;
  hooks.startEncounter = [](RpgUnit*, int32_t flags, uint8_t) {
    g_battleFlags = flags;
    return true;
  };
  rdSetDungeonHooks(hooks);
  rpgCoreGet()->battleResult = 0;
  RdPartShiftRequest* r = rdPartShiftRequestEncounter();
  ASSERT_NE(r, nullptr);
  r->contactKind = 2;
  r->enemy = e;
  for (int i = 0; i < 60 && rdPartShiftIsBusy(); ++i) frame();
  ASSERT_FALSE(rdPartShiftIsBusy());
  EXPECT_EQ(g_battleFlags, 0x10) << "the player struck first";
  EXPECT_FALSE(ism2GetCulling()) << "the encounter leaves culling off for the battle's cameras";
  ism2SetCulling(true);
  EXPECT_TRUE(log.contains("battle result 0: field enemy 0 leaves the field")) << joined(log);
  EXPECT_TRUE(log.contains("the encounter-off effect runs"));
  EXPECT_FALSE(rpgUnitGetFieldEnemyGroup(unit));
  for (int i = 0; i < 5 && work()->tasks[kRdEntryEnemy0] != nullptr; ++i) frame();
  EXPECT_EQ(work()->tasks[kRdEntryEnemy0], nullptr) << "the enemy is gone";
  if (rdEncountOffIsActive()) {
    EXPECT_EQ(rdPartShiftRequestEncounter(), nullptr) << "no encounter during the grace period";
  }
  for (int i = 0; i < 10 && rdEncountOffIsActive(); ++i) frame();
  EXPECT_TRUE(log.contains("dungeon enemy 0: vanished"));
  EXPECT_TRUE(qvtest::inOrder(joined(log), {"leaves the field", "the encounter-off effect runs", "the encounter-off effect ends"}))
      << joined(log);
}

// The event-object list is what moves the field: the leader and each field enemy that appears are
// listed, their motions advance once a frame from there (a swing or a crawl waits on a motion's end),
// and an event scene's hold hides them with the rest of the field.
TEST_F(DungeonRun, TheListAdvancesTheLeaderAndTheFieldEnemiesAndASceneHoldHidesThem) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->state, kRdPlayerControl);
  rpgUnitTestFieldEnemyGroup(rpgCoreGetUnit(3, 0), true);
  RdEnemyWork* enemy = &work()->shared.enemies[0];
  for (int i = 0; i < 20 && !rdEnemyIsActive(enemy); ++i) frame();
  ASSERT_TRUE(rdEnemyIsActive(enemy));
  const RdDrawWork* list = rdDrawGetWork();
  ASSERT_NE(list, nullptr);
  auto listed = [&](const void* object) {
    for (const RdDrawEntry& e : list->entries)
      if (e.object == object) return e.kind == kRdDrawActor;
    return false;
  };
  EXPECT_TRUE(listed(&player->actor));
  EXPECT_TRUE(listed(&enemy->actor));

  // Standing still, the leader's motion still runs a frame's step each frame.
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgActorGetModel(&player->actor));
  qvtest::FakeModel* slime = qvtest::FakeModelLayer::model(rpgActorGetModel(&enemy->actor));
  ASSERT_NE(body, nullptr);
  ASSERT_NE(slime, nullptr);
  body->frameStep = 1.0f;
  const float before = body->frame;
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_GE(body->frame - before, 9.0f) << "the leader's motion advanced";

  EXPECT_TRUE(body->visible);
  EXPECT_TRUE(slime->visible);
  rdDrawSceneBegin(false);
  EXPECT_FALSE(body->visible);
  EXPECT_FALSE(slime->visible) << "the field enemy hides with the field";
  rdDrawSceneEnd(false);
  EXPECT_TRUE(body->visible);
  EXPECT_TRUE(slime->visible);
}

std::vector<int> g_miniStatus;  // 1 shown, 0 hidden, in call order

// Around a mode the field's windows go and come back: the guide prompt and the party's panels are
// gone while the camp menu is open, and after a battle that hid the world its floor shows again.
TEST_F(DungeonRun, TheFieldWindowsAndTheWorldGoWithAModeAndComeBackAfterIt) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  // The visit's windows go before the window system does.
  struct LeaveFirst {
    ~LeaveFirst() { rpgCoreLeaveDungeon(true); }
  } leaveFirst;
  start();
  RpgFieldHooks field = rpgFieldGetHooks();
  field.miniStatusShow = [](PruvTask*, bool show, bool) { g_miniStatus.push_back(show ? 1 : 0); };
  rpgFieldSetHooks(field);
  g_miniStatus.clear();
  RdDungeonHooks h = rdGetDungeonHooks();
  h.menuOpen = []() -> void* {
    g_menuShown = true;
    return &g_menuToken;
  };
  h.menuIsOpen = [](void*) { return g_menuShown; };
  h.menuDisableEntry = [](void*, int32_t) { return true; };
  h.startEncounter = [](RpgUnit*, int32_t, uint8_t) {
    rpgCoreSetWorldVisible(false);  // as a battle does for its own stage
    return true;
  };
  rdSetDungeonHooks(h);
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  rpgActorTeleport(&player->actor, 3.0f, 0.0f, 1.5f, 0.0f);
  for (int i = 0; i < 5 && rdGuideMessageGetWindow() == nullptr; ++i) frame();
  ASSERT_NE(rdGuideMessageGetWindow(), nullptr) << "the save point's prompt\n" << joined(log);
  g_miniStatus.clear();

  g_menuShown = false;
  ASSERT_NE(rdPartShiftRequestMenu(), nullptr);
  for (int i = 0; i < 40 && !g_menuShown; ++i) frame();
  ASSERT_TRUE(g_menuShown);
  EXPECT_EQ(rdGuideMessageGetWindow(), nullptr) << "no prompt behind the camp menu";
  EXPECT_EQ(g_miniStatus, std::vector<int>{0}) << "the party's panels slide away";
  g_menuShown = false;
  for (int i = 0; i < 40 && rdPartShiftIsBusy(); ++i) frame();
  ASSERT_FALSE(rdPartShiftIsBusy());
  ASSERT_FALSE(g_miniStatus.empty());
  EXPECT_EQ(g_miniStatus.back(), 1) << "and come back";
  for (int i = 0; i < 20 && rdGuideMessageGetWindow() == nullptr; ++i) frame();
  EXPECT_NE(rdGuideMessageGetWindow(), nullptr) << "the prompt opens again under the player's control";

  // An encounter whose battle hid the world: the world is shown again when the field comes back
  // (hidden, its bloom is off; shown, the part's post effects put it on again).
  ASSERT_NE(gameCoreIsBloomEnabled(), 0) << "the part's bloom while the world shows";
  rpgUnitTestFieldEnemyGroup(rpgCoreGetUnit(3, 0), true);
  RdEnemyWork* enemy = &work()->shared.enemies[0];
  for (int i = 0; i < 20 && !rdEnemyIsActive(enemy); ++i) frame();
  RdPartShiftRequest* r = rdPartShiftRequestEncounter();
  ASSERT_NE(r, nullptr);
  r->enemy = enemy;
  bool hidden = false;
  for (int i = 0; i < 60 && rdPartShiftIsBusy(); ++i) {
    frame();
    hidden = hidden || gameCoreIsBloomEnabled() == 0;
  }
  ASSERT_FALSE(rdPartShiftIsBusy());
  EXPECT_TRUE(hidden);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_NE(gameCoreIsBloomEnabled(), 0) << "the world after the battle";
  EXPECT_EQ(g_miniStatus.back(), 1);
  g_menuShown = false;
}

// The program's own registration fills the dungeon's hooks that others ask: the camp menu's save
// point test, the contact queries' parameter records and the camera collision's gimmicks and objects.
TEST_F(DungeonRun, TheDungeonsRegistrationFillsItsHooksAndTheSavePointTestFollowsTheGuide) {
  rdSetDungeonHooks(RdDungeonHooks{});
  rdCollisionSetContactHooks(RdContactHooks{});
  rdCollisionSetCameraHooks(RdCameraHooks{});
  start();
  ASSERT_NE(rdGetDungeonHooks().atSavePoint, nullptr);
  EXPECT_NE(rdCollisionGetContactHooks().param, nullptr);
  EXPECT_NE(rdCollisionGetCameraHooks().gimmicks, nullptr);
  EXPECT_NE(rdCollisionGetCameraHooks().object, nullptr);
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  EXPECT_FALSE(rdGetDungeonHooks().atSavePoint()) << "at the entrance";
  rpgActorTeleport(&player->actor, 3.0f, 0.0f, 1.5f, 0.0f);
  for (int i = 0; i < 5 && rdGuideMessageGetObject() == nullptr; ++i) frame();
  EXPECT_TRUE(rdGetDungeonHooks().atSavePoint()) << "by the save point";
  // Live objects answer the camera with their cylinder and fade; an empty slot does not.
  RdCameraCylinder shape{};
  TweenCurve* fade = nullptr;
  const RdObjectWork* save = rdObjectFindByKind(kRdObjSave, 0);
  ASSERT_NE(save, nullptr);
  int32_t slot = -1;
  for (int32_t i = 0; i <= 100 && slot < 0; ++i) slot = rdObjectGetActive(i) == save ? i : -1;
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(rdCollisionGetCameraHooks().object(slot, &shape, &fade));
  EXPECT_FLOAT_EQ(shape.base.x, 3.0f);
  EXPECT_FLOAT_EQ(shape.height, 2.5f);
  EXPECT_EQ(fade, &const_cast<RdObjectWork*>(save)->fade);

  // Through the registered parameter hook a gather point stands as its variant's record says (six
  // int16 from byte 12: enable, radius and height in hundredths, then the struck shape's), and once
  // gathered it no longer stands.
  uint8_t definition[28] = {};
  const int16_t fields[6] = {1, 45, 70, 0, 30, 60};
  for (int i = 0; i < 6; ++i) {
    definition[12 + 2 * i] = static_cast<uint8_t>(fields[i] & 0xFF);
    definition[13 + 2 * i] = static_cast<uint8_t>((fields[i] >> 8) & 0xFF);
  }
  PlacementRecord gather{};
  gather.flags = 1;
  gather.type = kRdPlaceGatherA;
  gather.id = 3;
  gather.breakDef = definition;
  std::vector<uint8_t> state(kRdTakenGatherA + 64, 0);
  float radius = 0.0f, height = 0.0f;
  EXPECT_TRUE(rdObjectShape(&gather, nullptr, &radius, &height, false, kRdPlaceGatherA, state.data()));
  EXPECT_FLOAT_EQ(radius, 0.45f);
  EXPECT_FLOAT_EQ(height, 0.7f);
  EXPECT_FALSE(rdObjectShape(&gather, nullptr, &radius, &height, true, kRdPlaceGatherA, state.data()))
      << "its struck shape is disabled";
  EXPECT_FLOAT_EQ(radius, 0.3f);
  rdTakenSet(state.data(), kRdTakenGatherA, 128, 3, true);
  EXPECT_FALSE(rdObjectShape(&gather, nullptr, &radius, &height, false, kRdPlaceGatherA, state.data()))
      << "a gathered point no longer stands";

  // The camera's gimmick hook offers the part's standing gimmicks sized by their records; a gimmick
  // without a record or one already solved stands in no one's way.
  PlacementRecord* gimmicks = rdPlacementList(&rdMapGetState()->tables, kRdPlaceGimmick);
  ASSERT_NE(gimmicks, nullptr);
  const PlacementRecord kept[2] = {gimmicks[0], gimmicks[1]};
  for (uint32_t i = 0; i < 2; ++i) {
    gimmicks[i] = PlacementRecord{};
    gimmicks[i].flags = 1;
    gimmicks[i].type = kRdPlaceGimmick;
    gimmicks[i].id = 4 + i;
    gimmicks[i].position[0] = 2.0f + static_cast<float>(i);
    gimmicks[i].position[2] = -4.0f;
  }
  gimmicks[0].breakDef = definition;
  RdCameraCylinder standing[4]{};
  ASSERT_EQ(rdCollisionGetCameraHooks().gimmicks(standing, 4), 1);
  EXPECT_FLOAT_EQ(standing[0].base.x, 2.0f);
  EXPECT_FLOAT_EQ(standing[0].radius, 0.45f);
  EXPECT_FLOAT_EQ(standing[0].height, 0.7f);
  DungeonState* visit = dbGetDungeonState(rpgCoreGetWorld()->dungeonId);
  ASSERT_NE(visit, nullptr);
  rdTakenSet(visit->raw, kRdTakenGimmick, kRdPlacementCapacity[kRdPlaceGimmick], 4, true);
  EXPECT_EQ(rdCollisionGetCameraHooks().gimmicks(standing, 4), 0) << "a solved gimmick";
  rdTakenSet(visit->raw, kRdTakenGimmick, kRdPlacementCapacity[kRdPlaceGimmick], 4, false);
  gimmicks[0] = kept[0];
  gimmicks[1] = kept[1];
}

// The weapon ribbons sample and release the field enemies that are up, and no empty slot.
TEST_F(DungeonRun, TheWeaponRibbonsReachTheFieldEnemiesThatAreUp) {
  rpgWeaponAuraSetWorld(WeaponAuraWorld{});
  start(5);
  const WeaponAuraWorld& world = rpgWeaponAuraGetWorld();
  ASSERT_NE(world.dungeonEnemy, nullptr);
  EXPECT_EQ(world.dungeonEnemy(0), nullptr) << "outside a dungeon";
  ASSERT_TRUE(enterAndRun());
  RpgUnit* unit = rpgCoreGetUnit(3, 0);
  ASSERT_NE(unit, nullptr);
  rpgUnitTestFieldEnemyGroup(unit, true);
  for (int i = 0; i < 20 && work()->tasks[kRdEntryEnemy0] == nullptr; ++i) frame();
  ASSERT_NE(work()->tasks[kRdEntryEnemy0], nullptr);
  EXPECT_EQ(world.dungeonEnemy(0), &work()->shared.enemies[0].actor);
  EXPECT_EQ(world.dungeonEnemy(kRdEnemySlots - 1), nullptr);
  EXPECT_EQ(world.dungeonEnemy(kRdEnemySlots), nullptr);
}

// An event scene walks the leader; when the field comes back the leader stays where the scene left
// it, while after a menu it stands where the player last had it.
TEST_F(DungeonRun, AfterAnEventSceneTheLeaderStaysWhereTheSceneLeftIt) {
  start();
  ASSERT_TRUE(enterAndRun());
  RdPlayerWork* player = playerInControl();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(rpgActorTeleport(&player->actor, 1.0f, 0.0f, 2.0f, 0.0f));
  frame();
  ASSERT_TRUE(rdPartShiftRequestEvent());
  frame();
  ASSERT_TRUE(rpgActorTeleport(&player->actor, 4.0f, 0.0f, 3.0f, 0.0f));  // the scene's walk
  for (int i = 0; i < 60 && (rdPartShiftIsBusy() || player->state != kRdPlayerControl); ++i) frame();
  ASSERT_FALSE(rdPartShiftIsBusy());
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&player->actor, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 4.0f);
  EXPECT_FLOAT_EQ(z, 3.0f);
}

// A location whose event cannot play (its script is missing, or damaged and refused once loaded) is
// asked once while the leader stands on it, not again every time the field comes back; stepping off
// and on again asks again.
class DungeonRefusedLocation : public DungeonRun {
 protected:
  void standOnRefusedLocation(bool damaged, const char* refusal) {
    qvtest::FakeEventServices::Options o;
    o.fakeGameCore = false;
    qvtest::FakeEventServices events(o);
    if (damaged) events.addScript(3, qvtest::FakeEventScript{2, true});
    addLocationOneWithEventThree();
    start();
    ASSERT_TRUE(enterAndRun());
    RdPlayerWork* player = playerInControl();
    ASSERT_NE(player, nullptr);
    for (int i = 0; i < 20 && rdObjectFindByKind(kRdObjLocation, 0) == nullptr; ++i) frame();
    ASSERT_NE(rdObjectFindByKind(kRdObjLocation, 0), nullptr) << joined(log);

    const auto stand = [&](float x, float z, int frames) {
      for (int i = 0; i < frames; ++i) {
        if (player->state == kRdPlayerControl) rpgActorTeleport(&player->actor, x, 0.0f, z, 0.0f);
        events.frame();
        frame();
      }
    };
    stand(-4.0f, 0.0f, 240);
    EXPECT_EQ(linesWith(log, refusal), 1u) << joined(log);
    EXPECT_FALSE(rdPartShiftIsBusy());
    EXPECT_EQ(player->state, kRdPlayerControl) << "the leader is free to walk on";
    EXPECT_NE(rdObjectFindByKind(kRdObjLocation, 0), nullptr) << "the location still holds its event";

    stand(-4.0f, -3.0f, 5);
    stand(-4.0f, 0.0f, 120);
    EXPECT_EQ(linesWith(log, refusal), 2u) << "stepped off and on again: asked again\n" << joined(log);
  }
};

TEST_F(DungeonRefusedLocation, AMissingScriptIsRefusedOnceWhileTheLeaderStaysOnIt) {
  standOnRefusedLocation(false, "event 3: no script; the event does not start");
}

TEST_F(DungeonRefusedLocation, ADamagedScriptIsLoadedAndRefusedOnceWhileTheLeaderStaysOnIt) {
  standOnRefusedLocation(true, "event 3: the script could not be loaded");
}

TEST(DungeonWarpArrival, ARadiusOutAlongThePartnersDirectionFacingItWithTheCameraBehind) {
  constexpr float kPi = 3.14159265f;
  const float at[3] = {8.0f, 1.0f, 9.0f};
  const float east[3] = {2.0f, 0.0f, 0.0f};
  RdWarpArrival a = rdPlayerWarpArrival(at, east, 1.0f);
  EXPECT_FLOAT_EQ(a.position[0], 9.0f) << "the direction is normalised";
  EXPECT_FLOAT_EQ(a.position[1], 1.0f);
  EXPECT_FLOAT_EQ(a.position[2], 9.0f);
  EXPECT_NEAR(a.yaw, kPi / 2.0f, 1e-5f);
  EXPECT_NEAR(a.cameraYaw, 3.0f * kPi / 2.0f, 1e-5f);
  const float south[3] = {0.0f, 0.0f, -0.5f};
  a = rdPlayerWarpArrival(at, south, 1.0f);
  EXPECT_FLOAT_EQ(a.position[2], 8.0f);
  EXPECT_NEAR(a.cameraYaw, 0.0f, 1e-5f) << "wrapped into 0..2 pi";
  const float none[3] = {0.0f, 0.0f, 0.0f};
  a = rdPlayerWarpArrival(at, none, 1.0f);
  EXPECT_FLOAT_EQ(a.position[0], 8.0f) << "a zero direction stays on the marker";
  EXPECT_FLOAT_EQ(a.position[2], 9.0f);
}

// The camera's yaw points from its target to the eye. Whatever it is, the stick pushed up walks away
// from the camera, down toward it, and right to the screen's right (a quarter turn clockwise of
// forward seen from above); the pad reads the stick pushed up as y -1.
TEST_F(DungeonRun, StickUpWalksAwayFromTheCameraDownTowardItAndRightToTheScreensRight) {
  qvtest::FakePad pad;
  start();
  const bool ownPad = padGet(0) == nullptr;
  if (ownPad) {
    ASSERT_TRUE(padInit(0, 32));
  }
  const float saved = gameCoreGetCameraYaw();
  for (const float yaw : {0.0f, 1.5707963f, 3.14159265f, 4.0f}) {
    SCOPED_TRACE(yaw);
    gameCoreSetCameraYaw(yaw);
    const float eye[2] = {std::sin(yaw), std::cos(yaw)};
    struct Case {
      float x, y;  // the stick, y -1 up
      float wantX, wantZ;
    };
    const Case cases[] = {{0.0f, -1.0f, -eye[0], -eye[1]},
                          {0.0f, 1.0f, eye[0], eye[1]},
                          {1.0f, 0.0f, eye[1], -eye[0]}};
    for (const Case& c : cases) {
      pad.setLeftStick(static_cast<uint8_t>(std::lround(127.5f + c.x * 127.5f)),
                         static_cast<uint8_t>(std::lround(127.5f + c.y * 127.5f)));
      padUpdateAll(60.0f, 0);
      float x = 0.0f, z = 0.0f, m = 0.0f;
      ASSERT_TRUE(rpgActorStickVector(&x, &z, &m));
      EXPECT_NEAR(x, c.wantX, 1e-3f) << "stick " << c.x << ", " << c.y;
      EXPECT_NEAR(z, c.wantZ, 1e-3f) << "stick " << c.x << ", " << c.y;
    }
  }
  // Seen from the eye south of the target (yaw pi, looking north), right is west (-x).
  gameCoreSetCameraYaw(3.14159265f);
  pad.setLeftStick(255, 128);
  padUpdateAll(60.0f, 0);
  float x = 0.0f, z = 0.0f;
  ASSERT_TRUE(rpgActorStickVector(&x, &z, nullptr));
  EXPECT_NEAR(x, -1.0f, 1e-3f);
  gameCoreSetCameraYaw(saved);
  if (ownPad) padTerm();
}

// The ground's model-object nodes stand units of their group's model at the node, turned by its axis
// and scaled by its length; the part's live objects hold their works while a sphere of radius 3 around
// them lies outside the view.
TEST_F(DungeonRun, ModelObjectsStandAtTheirNodesAndObjectsOutOfViewAreTold) {
  qvtest::FakeModelSpec ground;
  ground.nodes["in000"] = qvtest::FakeNode{{1, 0, 2}, {0, 0, 1}};
  ground.nodes["mobj00_001"] = qvtest::FakeNode{{4, 0, 6}, {2, 0, 0}};
  ground.nodes["mobj00_002"] = qvtest::FakeNode{{-3, 1, 2}, {0, 0, 1}};
  models->addModel(kDungeon2Ground, ground);
  models->addModel("/MODEL/DUNGEON/MAP/0001/OBJECT/mobj00.ism2", qvtest::FakeModelSpec{});
  start();
  ASSERT_TRUE(enterAndRun());
  const RpgWorld* world = rpgCoreGetWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(world->objectList.GetCount(), 2) << joined(log);
  EXPECT_TRUE(log.contains("dungeon map: 2 model object(s) placed")) << joined(log);
  const RpgUnit* first = nullptr;
  for (ListNode* n = world->objectList.GetHead(); n != nullptr; n = n->next) {
    const RpgUnit* u = rpgUnitOf(n);
    if (u->homeX == 4.0f) first = u;
  }
  ASSERT_NE(first, nullptr);
  float x = 0, y = 0, z = 0, rx = 0, yaw = 0, rz = 0;
  rpgUnitGetPosition(first, &x, &y, &z);
  rpgUnitGetRotation(first, &rx, &yaw, &rz);
  EXPECT_FLOAT_EQ(x, 4.0f);
  EXPECT_FLOAT_EQ(z, 6.0f);
  EXPECT_NEAR(yaw, 3.14159265f / 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(first->scale[0], 2.0f);
  // A battle's arena offset moves the objects with the map; its end puts them back at their nodes.
  ASSERT_TRUE(rpgCoreSetWorldOffset(-1.0f, 0.0f, 2.0f));
  rpgUnitGetPosition(first, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 3.0f);
  EXPECT_FLOAT_EQ(z, 8.0f);
  ASSERT_TRUE(rpgCoreSetWorldOffset(0.0f, 0.0f, 0.0f));
  rpgUnitGetPosition(first, &x, &y, &z);
  EXPECT_FLOAT_EQ(x, 4.0f);
  EXPECT_FLOAT_EQ(z, 6.0f);

  // Out of view: the camera looks at the origin from 10 units north; an object far to its side is
  // out, one at the target is in.
  gameCoreSetCameraTarget(0.0f, 0.0f, 0.0f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraPitch(0.0f);
  gameCoreSetCameraDistance(10.0f);
  gameCoreBuildFrustum(gameCoreFrustumRecord(), 1.0f);
  RdObjectWork o{};
  EXPECT_FALSE(rdObjectIsOffView(&o)) << "at the target";
  o.position[0] = 200.0f;
  EXPECT_TRUE(rdObjectIsOffView(&o)) << "far to the side";
}

// Each effect marker of the part starts a work of its group's effect scene, standing at the node with
// its turn; a marker whose group has no scene starts nothing.
TEST_F(DungeonRun, EachEffectMarkerStartsAWorkOfItsGroupsSceneAtTheNode) {
  JsInitConfig config;
  config.workCount = 16;
  config.subWorkCount = 16;
  JS_SetExtensionHooks(cwdExtensionHooks());
  ASSERT_TRUE(JS_Init(config));
  ASSERT_TRUE(cwlInit(2));
  cwdRegisterCl3Handler();
  qvtools::CwdDocument doc;
  qvtools::CwdWriterEntry entry;
  entry.name = "torch";
  entry.flags = kCwdEntryStartUp;
  entry.tracks[0] = {qvtools::CwdWriterKey{}};
  doc.entries.push_back(entry);
  qvtools::Cl3Document c;
  c.members.push_back({"scene/torch.cwd", 0, qvtools::writeCwd(doc), {}, {}});
  std::vector<uint8_t> bytes = qvtools::writeCl3(c);
  CwdLoaderSlot* slot = cwlLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false);
  ASSERT_NE(slot, nullptr);
  cwlCollect();
  ASSERT_EQ(cwlGetState(slot), 1);

  start();
  ASSERT_TRUE(enterAndRun());
  RpgWorld* world = rpgCoreGetWorld();
  ASSERT_NE(world, nullptr);
  world->effects[1].work = slot;
  RdMapTables& t = rdMapGetState()->tables;
  for (int i = 0; i < 2; ++i) {
    MarkerRecord& m = t.effect[i];
    m = MarkerRecord{};
    m.flags = 1;
    m.kind = kRdKindEffect;
    m.data = i == 0 ? 1u : 2u;  // group 2 has no scene
    m.position[0] = 3.0f;
    m.position[2] = -2.0f;
    m.axis[0] = 1.0f;
  }
  t.markerCount[kRdMarkEffect] = 2;
  EXPECT_EQ(rdMapSpawnEffectWorks(world), 1);
  ASSERT_NE(t.effect[0].effectWork, nullptr);
  EXPECT_EQ(t.effect[1].effectWork, nullptr);
  const auto* root = static_cast<const JsWorkRoot*>(t.effect[0].effectWork);
  EXPECT_FLOAT_EQ(root->position.x, 3.0f);
  EXPECT_FLOAT_EQ(root->position.z, -2.0f);
  EXPECT_NEAR(root->rotation.y, 3.14159265f / 2.0f, 1e-5f);
  int32_t live = 0;
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i) live += JS_WorkIsLive(i) && JS_WorkGetOwnerKey(i) == cwlGetWork(slot);
  EXPECT_GT(live, 0);
  // A battle's arena offset moves the work with the map, and the offset's end puts it back at its node.
  ASSERT_TRUE(rpgCoreSetWorldOffset(-1.0f, 0.5f, 4.0f));
  EXPECT_FLOAT_EQ(root->position.x, 2.0f);
  EXPECT_FLOAT_EQ(root->position.y, 0.5f);
  EXPECT_FLOAT_EQ(root->position.z, 2.0f);
  EXPECT_FLOAT_EQ(root->matrix.m[3][0], 2.0f) << "the drawn transform follows";
  EXPECT_FLOAT_EQ(root->matrix.m[3][2], 2.0f);
  ASSERT_TRUE(rpgCoreSetWorldOffset(0.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(root->position.x, 3.0f);
  EXPECT_FLOAT_EQ(root->matrix.m[3][2], -2.0f);

  world->effects[1].work = nullptr;
  rpgCoreLeaveDungeon(true);
  cwlRelease(slot);
  cwlCollect();
  cwlTerm();
  cl3UploadRegisterHandler(kCl3TypeCwd, nullptr);
  JS_Term();
  JS_SetExtensionHooks(JsExtensionHooks{});
}
