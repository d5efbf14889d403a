// The game core block: the frame skeleton's order, set-up and tear-down, the counters, the camera,
// lights and post switches, and the music, jingle and system-sound rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim2d/face/FaceAnimeSteps.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameCoreInternal.h"
#include "game/core/GameSound.h"
#include "game/core/GameWindowTask.h"
#include "LogCapture.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/ScrEff.h"
#include "model/object/IsmObjectHooks.h"
#include "model/render/Ism2Params.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"

namespace {

// Labels in the order in which the recorder tasks ran.
std::vector<std::string> g_order;

// Notes the label that was given as the task's work pointer. A task made with null work must
// therefore be gone before the next run pass, because the pointer is read as a C string. Calls
// with a type below kPruvTaskRun leave no entry.
int recorder(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type >= kPruvTaskRun) g_order.push_back(static_cast<const char*>(manager->GetTaskWork(task)));
  return kPruvRunChildren;
}

// Searches the direct children of the framework's root and passes over dead tasks, since a killed
// task can still stand in the list under its old name.
PruvTask* findRoot(const char* name) {
  PruvTaskManager* m = gtfGetManager();
  for (PruvTask* t = m->GetFirstChild(gtfWork()); t != nullptr; t = m->GetNext(t))
    if (std::strcmp(m->GetTaskName(t), name) == 0 && !m->IsDead(t)) return t;
  return nullptr;
}

class GameCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_order.clear();
    // An earlier suite that left the heap set up would make this fixture share it, so that is
    // caught before anything is built.
    ASSERT_FALSE(mlMemory::IsSetUp());
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    // Rounds the address up to a multiple of 64: 0x1010 becomes 0x1040. The shift is at most 63
    // bytes, which the 64 extra bytes allocated above cover, so the full work size still fits.
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    ASSERT_EQ(gtfInit(), 0);
  }
  // Takes the layers down from the top, with the heap last because the others were started on it.
  // Tests that ended the core themselves are fine here: a second gameCoreTerminate just returns
  // false.
  void TearDown() override {
    gameCoreTerminate();
    gameCoreStopWindowTask();
    gtfTerm();
    wndTerm();
    // Later suites of this program start without a core: the lower layers make their own phases.
    ism2SetGameCoreHooks(IsmGameCoreHooks{});
    effSetGameCoreHooks(EffectGameCoreHooks{});
    faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
    mlMemory::Release();
  }
  void frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }
  std::unique_ptr<uint8_t[]> storage_;
};

// Hangs a recorder under every root task and phase, then compares one settled frame with the full
// expected order.
TEST_F(GameCoreTest, OneFrameRunsRootTasksAndPhasesInFrameOrder) {
  ASSERT_TRUE(gameCoreStartWindowTask());
  ASSERT_TRUE(gameCoreStartMultimediaTask());
  ASSERT_TRUE(gameCoreStartChronoWaveLoader());
  ASSERT_TRUE(gameCoreStartScriptLoader());
  ASSERT_TRUE(gameCoreSetup());
  PruvTaskManager* m = gtfGetManager();
  const char* roots[] = {"WindowExecMsg", "ChronoWaveLoader", "ScriptLoader", "MgsCoreStart", "WindowExec",
                         "MgsCoreEnd",    "Window",           "MgsCoreSound", "Multimedia"};
  frame();  // the window task makes its update tasks on its first pass
  for (const char* name : roots) {
    PruvTask* t = findRoot(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(m->GetTaskKey(t), 80000) << name;
    // The lowest key puts the recorder ahead of its siblings, so a root's name is noted before the
    // other tasks under it run. All the roots share the key 80000, so the key alone does not tell
    // their order; the expected list does.
    m->CreateTask(t, 24, "rec", 0, INT32_MIN, recorder, const_cast<char*>(name));
  }
  // These names follow the numbering of GamePhase, not the running order: DrawSolidBG comes before
  // DrawSolidEdge here but runs after it. A name moved in this list would label the wrong phase.
  const char* phases[] = {"IsmAnmStart", "IsmAnmEnd", "FaceAnmStart", "FaceAnmEnd", "DrawShadow",
                          "DrawSolidBG", "DrawSolidEdge", "DrawSolidDungeon", "DrawPreEffect", "DrawSolid",
                          "DrawEffect", "DrawPostEffect", "DrawScreen"};
  for (int32_t i = 0; i < kGamePhaseCount; ++i) {
    ASSERT_NE(gameCoreAddPhaseTask(static_cast<GamePhase>(i), 24, "rec", INT32_MIN, recorder,
                                   const_cast<char*>(phases[i])),
              nullptr)
        << phases[i];
  }
  // Key 5 lies below the 80000 of the core's roots, so an ordinary update task runs before the
  // whole frame skeleton.
  m->CreateTask(gtfWork(), 24, "update", 0, 5, recorder, const_cast<char*>("update"));
  // Tasks made outside a pass run from the next one, their children from the one after.
  frame();
  frame();
  // Drops what the warm-up passes recorded, so the list holds exactly one pass in which all
  // recorders take part.
  g_order.clear();
  frame();
  const std::vector<std::string> expected = {
      "update",        "WindowExecMsg", "ChronoWaveLoader", "ScriptLoader", "MgsCoreStart",   "IsmAnmStart",
      "FaceAnmStart",  "WindowExec",    "FaceAnmEnd",       "IsmAnmEnd",    "DrawShadow",     "DrawSolidEdge",
      "DrawSolidBG",   "DrawSolidDungeon", "DrawPreEffect", "DrawSolid",    "DrawEffect",     "DrawPostEffect",
      "DrawScreen",    "MgsCoreEnd",    "Window",           "MgsCoreSound", "Multimedia"};
  EXPECT_EQ(g_order, expected);
}

TEST_F(GameCoreTest, SetupAndTerminateHappenOnceAndTakeThePhasesAlong) {
  EXPECT_FALSE(gameCoreTerminate()) << "nothing to end";
  ASSERT_TRUE(gameCoreSetup());
  GameCore* core = gameCoreGet();
  EXPECT_FALSE(gameCoreSetup()) << "a second set-up changes nothing";
  EXPECT_EQ(gameCoreGet(), core);
  EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneSetUp);
  EXPECT_EQ(gameCoreGetBootStep(), 2);
  EXPECT_EQ(gameCoreGetBgmId(), 0);
  // The setter returns the mode it replaces, which is why the second call answers with the title
  // mode.
  EXPECT_EQ(gameCoreSetSceneMode(kGameSceneTitle), kGameSceneSetUp);
  EXPECT_EQ(gameCoreSetSceneMode(kGameSceneDungeon), kGameSceneTitle);
  // The layers below hang their tasks under the core's phases.
  PruvTask* screen = gameCoreGetDrawScreenTask();
  ASSERT_NE(screen, nullptr);
  // The effect layer reaches the screen phase through the hook that the core's set-up installed;
  // after the tear-down below the same call yields null.
  PruvTask* child = effAddDrawScreenTask("probe", 0, recorder, const_cast<char*>("probe"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(gtfGetManager()->GetParent(child), screen);
  ASSERT_NE(ism2GetGameCoreHooks().addDrawShadowTask, nullptr);
  // This task has null work, which the recorder could not read. It goes with the core before any
  // frame runs.
  EXPECT_EQ(gtfGetManager()->GetParent(ism2GetGameCoreHooks().addDrawShadowTask("s", 0, recorder, nullptr)),
            gameCoreGetDrawShadowTask());

  EXPECT_TRUE(gameCoreTerminate());
  EXPECT_EQ(gameCoreGet(), nullptr);
  EXPECT_FALSE(gameCoreTerminate());
  // The pointer is old by now, so one of three signs is enough: marked dead, no longer owned by
  // the manager, or no longer under the root. Its parent is asked for only when the manager still
  // owns it.
  EXPECT_TRUE(gtfGetManager()->IsDead(screen) || !gtfGetManager()->Owns(screen) ||
              gtfGetManager()->GetParent(screen) != gtfWork());
  EXPECT_EQ(effAddDrawScreenTask("late", 0, recorder, nullptr), nullptr) << "no phase, no task";
}

TEST_F(GameCoreTest, SceneLayersComeUpAfterThePhasesAndGoBeforeThem) {
  // Static because the hooks are plain function pointers: their lambdas can capture nothing and so
  // cannot reach an ordinary local. It is cleared by hand for repeated runs.
  static std::vector<std::string> calls;
  calls.clear();
  GameCoreSceneHooks hooks;
  // Each scene hook notes whether the screen phase exists at that moment, so "+phases" on both the
  // creation and the destruction proves that the phases enclose the scene layer's life.
  hooks.rpgCoreCreate = [] { calls.push_back(gameCoreGetDrawScreenTask() != nullptr ? "rpg+phases" : "rpg"); };
  hooks.rpgCoreDestroy = [] { calls.push_back(gameCoreGetDrawScreenTask() != nullptr ? "~rpg+phases" : "~rpg"); };
  hooks.advShutdown = [] { calls.push_back(gameCoreGetSceneMode() == kGameSceneTornDown ? "~adv@1" : "~adv"); };
  hooks.advStopAutoModes = [] { calls.push_back("auto off"); };
  gameCoreSetSceneHooks(hooks);
  ASSERT_TRUE(gameCoreSetup()) << "the empty hooks do not stop the set-up";
  gameCoreStopAdvAutoModes(true);
  // With false nothing is stopped, so the expected list has a single "auto off".
  gameCoreStopAdvAutoModes(false);
  EXPECT_TRUE(gameCoreTerminate());
  // The hooks write to this test's list, so they are removed before another test sets up a core.
  gameCoreSetSceneHooks(GameCoreSceneHooks{});
  EXPECT_EQ(calls, (std::vector<std::string>{"rpg+phases", "auto off", "~adv@1", "~rpg+phases"}));
}

TEST_F(GameCoreTest, CountersClampAtZero) {
  ASSERT_TRUE(gameCoreSetup());
  gameCoreAddShadowCasterCount(2);
  // 2 - 5 would be -3; the counter stops at 0, so an unmatched removal cannot leave a debt that
  // hides later casters.
  gameCoreAddShadowCasterCount(-5);
  EXPECT_EQ(gameCoreGetShadowCasterCount(), 0);
  gameCoreAddModelCount(3);
  gameCoreAddModelCount(-1);
  EXPECT_EQ(gameCoreGetModelCount(), 2);
  ism2GetGameCoreHooks().addModelCount(1);
  EXPECT_EQ(gameCoreGetModelCount(), 3) << "model objects count through the hook";
  gameCoreResetDrawCounts();
  EXPECT_EQ(gameCoreGetModelCount(), 0);
}

TEST_F(GameCoreTest, CameraProjectionAndHooks) {
  ASSERT_TRUE(gameCoreSetup());
  EXPECT_EQ(gameCoreGetPostFlags(), 0u) << "a new game starts with post effects off";
  gameCoreResetCamera();
  EXPECT_EQ(gameCoreGetPostFlags(), 0x13u);

  gameCoreSetFovFromScale(1.0f);
  // Half of 90 degrees is 45, whose tangent is 1, so a scale of 1 gives this angle and reads back
  // as 1.
  EXPECT_NEAR(gameCoreGetFov(), 90.0f, 1e-4f);
  EXPECT_NEAR(gameCoreGetProjectionScale(), 1.0f, 1e-5f);

  const float target[3] = {1, 2, 3}, angles[3] = {0.1f, 0.2f, 0.3f}, extra[3] = {5, 6, 0};
  ASSERT_TRUE(gameCoreCameraSetCallback(target, angles, extra));
  // The last of the extra values is 0, yet the distance comes out as 0.01: the eye is kept from
  // falling onto the target, where there would be no view direction.
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 0.01f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetY(), 2.0f);
  EXPECT_FLOAT_EQ(gameCoreGetCameraRoll(), 0.3f);

  // Default pitch: the eye stands above and behind the target along +z.
  gameCoreResetCamera();
  float ex, ey, ez;
  gameCoreGetCameraEye(&ex, &ey, &ez);
  EXPECT_NEAR(ex, 0.0f, 1e-4f);
  // The reset camera is 100 away at a pitch of 0.349 radians, about 20 degrees, so the eye is some
  // 34.2 up and 94.0 back.
  EXPECT_NEAR(ey, 100.0f * std::sin(0.34906578f), 1e-3f);
  EXPECT_NEAR(ez, 100.0f * std::cos(0.34906578f), 1e-3f);
  float pitch = 0, yaw = 0;
  // Goes the other way, from the target to the eye. A point above the target gives a negative
  // pitch, the sign opposite to that of the sine used for the eye's height.
  gameCoreGetAnglesToPoint(ex, ey, ez, &pitch, &yaw);
  EXPECT_NEAR(yaw, 0.0f, 1e-5f);
  EXPECT_NEAR(pitch, -0.34906578f, 1e-4f) << "looking from the target to the eye gives the camera's pitch";
  gameCoreGetAnglesToPoint(1, 1, 1, nullptr, nullptr);  // either output may be absent

  gameCoreSetScreenSize(1280, 720);
  // Comes after the reset and the new screen size so that the projections below work with both.
  gameCoreUpdateCamera();
  float sx, sy, depth;
  EXPECT_TRUE(gameCoreProjectToScreen(0, 0, 0, &sx, &sy, &depth)) << "the target is in view";
  float nx, ny, nz;
  gameCoreProjectNormalized(0, 0, 0, &nx, &ny, &nz);
  EXPECT_NEAR(nx, 0.0f, 1e-4f);
  EXPECT_NEAR(ny, 0.0f, 1e-4f);
  // Far behind the far clip along the view direction: not visible, still on the screen's centre.
  const float far = 5000.0f;
  // The eye divided by 100 is the unit vector from target to eye; negated, it points along the
  // view. The point thus lies 5000 beyond the target and about 5100 from the eye.
  EXPECT_FALSE(gameCoreProjectToScreen(-ex / 100.0f * far, -ey / 100.0f * far, -ez / 100.0f * far, &sx, &sy, &depth));
  EXPECT_GT(depth, 1000.0f);

  GameFrustum f{};
  gameCoreBuildFrustum(&f, 1.0f);
  // The angle is 45 degrees after the reset. Dividing by 360 instead of 180 halves it while
  // turning it into radians: tan(22.5 degrees) is about 0.414.
  EXPECT_NEAR(f.tanHalf, std::tan(45.0f * 3.14159265f / 360.0f), 1e-5f);
  EXPECT_NEAR(f.basis[2].z, -std::cos(0.34906578f), 1e-4f) << "forward looks towards -z";
  EXPECT_NEAR(f.basis[3].x, -1.0f, 1e-5f) << "left is -x";

  GameCamera saved{};
  EXPECT_FALSE(gameCoreSaveCamera(nullptr));
  ASSERT_TRUE(gameCoreSaveCamera(&saved));
  // Changes the yaw after the save, so the 0 read below can only come from the restored block.
  gameCoreSetCameraYaw(2.0f);
  ASSERT_TRUE(gameCoreRestoreCamera(&saved));
  EXPECT_FLOAT_EQ(gameCoreGetCameraYaw(), 0.0f);
}

// The colour overlay (a backdrop effect) fades out when ended and then ends by itself: no effect is
// left running its passes over every later frame.
TEST_F(GameCoreTest, AnEndedColourOverlayFadesOutAndEnds) {
  ASSERT_TRUE(gameCoreSetup());
  gameCoreRegisterLayerHooks();
  ScrEff_Init();
  ScrEff_SetFrameRate(60.0f);
  // The destructor ends the effects even when a failed assertion leaves the test early, and it
  // does so before TearDown takes the task framework away.
  struct Effects {
    ~Effects() { ScrEff_Term(); }
  } effects;
  // Runs both ways of ending the overlay. The second round also shows that an overlay can start
  // again after one has ended.
  for (const bool now : {false, true}) {
    SCOPED_TRACE(now);
    gameCoreStartColorOverlay(1.0f, 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_EQ(ScrEff_GetActiveCount(), 1);
    if (now) {
      gameCoreEndColorOverlayNow();
    } else {
      gameCoreEndColorOverlay();
    }
    // Twenty frames are a third of a second at the rate of 60 set above, which has to be enough
    // for the fade as well as for the immediate end.
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(ScrEff_GetTaskCount(), 0);
    EXPECT_EQ(ScrEff_GetActiveCount(), 0);
  }
}

TEST(GameCoreScreen, ThePostChainRunsBelowFullBloomWithGlareOnOrForTheAlternateSurface) {
  struct Case {
    float bloom;
    uint32_t glareBit;
    bool alt;
    bool chain;
  } const cases[] = {
      {0.8f, 1, false, true},  {0.99f, 1, false, true}, {1.0f, 1, false, false},
      {0.8f, 0, false, false}, {1.5f, 0, false, false}, {1.5f, 0, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gameCoreScreenUsesPostChain(c.bloom, c.glareBit, c.alt), c.chain)
        << "bloom " << c.bloom << " glare bit " << c.glareBit << " alt " << c.alt;
}

TEST_F(GameCoreTest, PostSwitchesAndLights) {
  ASSERT_TRUE(gameCoreSetup());
  gameCoreSetDofRange(3.0f);
  EXPECT_EQ(gameCoreIsDofEnabled(), 0) << "the range leaves the switch alone";
  gameCoreSetDofFocus(2.0f);
  gameCoreSetGlare(0.5f);
  // A new core starts at 0, so these bits come from the calls above. Disabling glare further down
  // removes 0x2, which leaves 0x10 for the focus.
  EXPECT_EQ(gameCoreGetPostFlags(), 0x12u);
  gameCoreSetBloom(1, 2, 3, 4, 5);
  gameCoreSetPostFlag400(true);
  // Bloom adds 0x1 and the last switch 0x400 to the 0x12 from before.
  EXPECT_EQ(gameCoreGetPostFlags(), 0x413u);
  // The parameters count from 0, so number 4 is the fifth argument.
  EXPECT_FLOAT_EQ(gameCoreGetBloomParam4(), 5.0f);
  gameCoreDisableGlare();
  gameCoreSetPostFlag400(false);
  EXPECT_EQ(gameCoreGetPostFlags(), 0x11u);

  float r, g, b, i;
  gameCoreGetLightColor(&r, &g, &b, &i);
  EXPECT_EQ(i, 1.0f);
  float sw, sh, sd, sf;
  gameCoreGetShadowBox(&sw, &sh, &sd, &sf);
  EXPECT_EQ(sw, 30.0f);
  EXPECT_EQ(sf, 100.0f);
  gameCoreSetAmbientColor(0.5f, 1.0f, 0.2f, 0.5f);
  gameCoreGetAmbientColorScaled(&r, &g, &b);
  // The scaled colour is the colour times its intensity: green is 1.0 * 0.5.
  EXPECT_FLOAT_EQ(g, 0.5f);
  gameCoreSetLightDirection(3, 0, 4);
  float x, y, z;
  gameCoreGetLightDirection(&x, &y, &z);
  // The direction is stored with length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  EXPECT_FLOAT_EQ(x, 0.6f);
  EXPECT_FLOAT_EQ(z, 0.8f);
  // A zero vector has no length to divide by; 0 / 0 would give NaN, which would then spread
  // through the lighting.
  gameCoreSetLightDirection(0, 0, 0);
  gameCoreGetLightDirection(&x, &y, &z);
  EXPECT_EQ(x, 0.0f) << "a zero direction stays a number";
  GameLightBlock saved{};
  EXPECT_FALSE(gameCoreRestoreLights(nullptr));
  ASSERT_TRUE(gameCoreSaveLights(&saved));
  // The fourth ambient component holds the intensity, unscaled.
  EXPECT_FLOAT_EQ(saved.ambientColour[3], 0.5f);
}

// The dungeon draw phase hands the lights to the renderer's own values, which every shape's draw
// writes into its programs: ambient and light colour times their intensities, the direction negated.
TEST_F(GameCoreTest, TheDungeonPhaseGivesTheLightsToTheValuesEveryShapeReads) {
  ASSERT_TRUE(gameCoreSetup());
  gameCoreSetAmbientColor(0.5f, 0.25f, 1.0f, 0.5f);
  gameCoreSetLightColor(1.0f, 0.5f, 0.25f, 2.0f);
  gameCoreSetLightDirection(0.0f, -3.0f, 4.0f);
  // The phases join over the first passes.
  for (int i = 0; i < 3; ++i) frame();
  const Ism2RenderGlobals& g = ism2Globals();
  // The ambient colour (0.5, 0.25, 1.0) times 0.5 gives (0.25, 0.125, 0.5); the light's red and
  // blue, 1.0 and 0.25, double to 2.0 and 0.5.
  EXPECT_FLOAT_EQ(g.ambient.x, 0.25f);
  EXPECT_FLOAT_EQ(g.ambient.y, 0.125f);
  EXPECT_FLOAT_EQ(g.ambient.z, 0.5f);
  EXPECT_FLOAT_EQ(g.lightColour.x, 2.0f);
  EXPECT_FLOAT_EQ(g.lightColour.z, 0.5f);
  EXPECT_FLOAT_EQ(g.lightDirection.x, 0.0f);
  // (0, -3, 4) has length 5 and becomes (0, -0.6, 0.8); the negation then gives (0, 0.6, -0.8).
  EXPECT_FLOAT_EQ(g.lightDirection.y, 0.6f);
  EXPECT_FLOAT_EQ(g.lightDirection.z, -0.8f);
  // The render globals belong to the whole program and not to the core, so TearDown does not reset
  // them; later tests would otherwise start with these lights.
  ism2Globals() = Ism2RenderGlobals{};
}

// ---- Sound ----

struct SoundLog {
  int32_t playing = 0;  // music players that play
  std::vector<std::string> played;
  // Pairs of the volume asked for and its fade, where 0 means at once.
  std::vector<std::pair<float, int32_t>> volumes;
  std::vector<uint32_t> cues;
  // Set by a test to let the jingle run out, and by handleStop when the game stops it.
  bool jingleDone = false;
  std::vector<std::string> files;  // paths with data
};
SoundLog g_sound;
// A non-null address that is handed out and passed back but never read through.
mmPlayHandle* const kHandle = reinterpret_cast<mmPlayHandle*>(0x40);

// Builds sound operations that play nothing and work on g_sound alone, so a test steers them
// through the file list and the two playing states, then reads what the game asked for.
GameSoundOps recordingOps() {
  GameSoundOps ops;
  ops.bgmPlay = [](int32_t, const char* path, int32_t kind) -> mmPlayHandle* {
    for (const std::string& f : g_sound.files)
      if (f == path) {
        g_sound.played.push_back(std::string(path) + "#" + std::to_string(kind));
        // Kind 0 is music and counts as a playing track. A jingle comes with kind 1 and must not
        // count, or the game would take it for music.
        if (kind == 0) g_sound.playing = 1;
        return kHandle;
      }
    return nullptr;
  };
  ops.bgmCountPlaying = [] { return g_sound.playing; };
  ops.bgmSetVolume = [](float v, int32_t fade) { g_sound.volumes.emplace_back(v, fade); };
  ops.handleIsPlaying = [](mmPlayHandle*) { return !g_sound.jingleDone; };
  ops.handleStop = [](mmPlayHandle*) { g_sound.jingleDone = true; };
  ops.handlePause = [](mmPlayHandle*, int32_t) {};
  ops.playSystemCue = [](uint32_t cue) {
    g_sound.cues.push_back(cue);
    return true;
  };
  ops.findArchive = [](const char*) { return 3; };
  // A size of 0 tells the game that a file is absent, so the same list decides both the look-up
  // and the playing.
  ops.fileSize = [](int32_t, const char* path) -> uint64_t {
    for (const std::string& f : g_sound.files)
      if (f == path) return 100;
    return 0;
  };
  return ops;
}

class GameCoreSoundTest : public GameCoreTest {
 protected:
  void SetUp() override {
    GameCoreTest::SetUp();
    g_sound = SoundLog{};
    // The log is emptied and the operations are in place before the core is set up, so no sound
    // call of the set-up reaches the real ones.
    const GameSoundOps ops = recordingOps();
    gameCoreSetSoundOps(&ops);
    ASSERT_TRUE(gameCoreSetup());
  }
  void TearDown() override {
    // The hooks go back before the base class ends the core. The flag keeps tests that never
    // listened from installing the empty savedHooks_.
    if (listening_) gameCoreSetSceneHooks(savedHooks_);
    gameCoreSetSoundOps(nullptr);
    GameCoreTest::TearDown();
  }
  // From now until the test ends, the tracks the game reports heard, in order.
  static std::vector<int32_t>& heardTracks() { return heard_; }
  void listenForHeardTracks() {
    heard_.clear();
    savedHooks_ = gameCoreGetSceneHooks();
    listening_ = true;
    // Starts from a copy of the current hooks, so only bgmHeard changes.
    GameCoreSceneHooks hooks = savedHooks_;
    hooks.bgmHeard = [](int32_t id) { heard_.push_back(id); };
    gameCoreSetSceneHooks(hooks);
  }

 private:
  // Static because the hook's lambda captures nothing and can reach only static data.
  static inline std::vector<int32_t> heard_;
  GameCoreSceneHooks savedHooks_{};
  bool listening_ = false;
};

TEST_F(GameCoreSoundTest, MusicKeepsPlayingTheSameTrackAndKeepsTheIdOnFailure) {
  g_sound.files = {"/BGM/007.at9"};
  // Track 8 has no file, so the request fails and the id stays at the 0 of a new core.
  EXPECT_FALSE(gameCorePlayBgm(8));
  EXPECT_EQ(gameCoreGetBgmId(), 0);
  EXPECT_TRUE(gameCorePlayBgm(7));
  EXPECT_TRUE(gameCorePlayBgm(7));
  EXPECT_EQ(g_sound.played.size(), 1u) << "the same track goes on";
  // The id is still 7 but no player runs, so the id alone must not count as playing.
  g_sound.playing = 0;
  EXPECT_TRUE(gameCorePlayBgm(7));
  EXPECT_EQ(g_sound.played.size(), 2u) << "stopped music starts again";
  EXPECT_EQ(gameCoreGetBgmId(), 7);
}

TEST_F(GameCoreSoundTest, OnlyMusicThatStartsIsReportedHeard) {
  listenForHeardTracks();
  g_sound.files = {"/BGM/007.at9"};
  gameCorePlayBgm(8);
  gameCorePlayBgm(7);
  EXPECT_EQ(heardTracks(), (std::vector<int32_t>{7}));
}

// Every player busy, the request waits for the track being cut: the music is the new track, heard, and
// nothing says it cannot be played.
TEST_F(GameCoreSoundTest, MusicQueuedBehindAFadingTrackCountsAsStarted) {
  // Shared by the two capture-free lambdas below, hence static, and reset for repeated runs.
  static int32_t queued = 0;
  queued = 0;
  GameSoundOps ops = recordingOps();
  ops.bgmPlay = [](int32_t, const char*, int32_t) -> mmPlayHandle* {
    queued = 1;
    // The null handle alone looks like a failure; the queue count of 1 is what tells the game that
    // the track is on its way.
    return nullptr;
  };
  ops.bgmCountQueued = [] { return queued; };
  gameCoreSetSoundOps(&ops);
  listenForHeardTracks();
  qvtest::LogCapture log;
  EXPECT_TRUE(gameCorePlayBgm(11));
  EXPECT_EQ(gameCoreGetBgmId(), 11);
  EXPECT_EQ(heardTracks(), (std::vector<int32_t>{11}));
  EXPECT_FALSE(log.contains("cannot be played"));
}

TEST_F(GameCoreSoundTest, SystemCuesStopAt38) {
  EXPECT_TRUE(gameCorePlaySystemSe(38));
  EXPECT_FALSE(gameCorePlaySystemSe(39));
  EXPECT_TRUE(gameCorePlayCancelSe());
  // The refused 39 never reaches the sound operation; 11 is the cue of the cancel sound.
  EXPECT_EQ(g_sound.cues, (std::vector<uint32_t>{38, 11}));
}

TEST_F(GameCoreSoundTest, JingleDucksTheMusicUntilThePhaseSeesItEnd) {
  EXPECT_FALSE(gameCorePlayJingle(3)) << "neither file";
  // A jingle that cannot start must leave the music's volume alone, as nothing would later raise
  // it again.
  EXPECT_TRUE(g_sound.volumes.empty());
  g_sound.files = {"/JINGLE/00003.hca"};
  ASSERT_TRUE(gameCorePlayJingle(3));
  // The number is written with five digits, and the trailing #1 is the kind passed for a jingle.
  EXPECT_EQ(g_sound.played.back(), "/JINGLE/00003.hca#1") << "the second form when the first is absent";
  ASSERT_EQ(g_sound.volumes.size(), 1u);
  EXPECT_FLOAT_EQ(g_sound.volumes[0].first, 0.1f);
  EXPECT_EQ(g_sound.volumes[0].second, 0) << "ducked at once";
  EXPECT_TRUE(gameCorePauseJingle(true));

  g_sound.jingleDone = true;
  // The end is noticed by a phase task, and phases join over the first passes, so one frame would
  // not be enough.
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(g_sound.volumes.size(), 2u) << "the IsmAnmEnd phase noticed the end";
  EXPECT_FLOAT_EQ(g_sound.volumes[1].first, 1.0f);
  EXPECT_NE(g_sound.volumes[1].second, 0) << "restored with a fade";
  EXPECT_FALSE(gameCoreIsJinglePlaying());
  EXPECT_FALSE(gameCorePauseJingle(false)) << "nothing to pause";
}

TEST_F(GameCoreSoundTest, StoppingAJingleRestoresTheMusic) {
  g_sound.files = {"/JINGLE/00004.at9"};
  ASSERT_TRUE(gameCorePlayJingle(4));
  EXPECT_TRUE(gameCoreIsJinglePlaying());
  // The false answer does not mean that the stop failed: the checks below find the jingle ended
  // and the music back at full volume, with no frame run in between.
  EXPECT_FALSE(gameCoreStopJingle());
  EXPECT_FALSE(gameCoreIsJinglePlaying());
  EXPECT_FLOAT_EQ(g_sound.volumes.back().first, 1.0f);
}

}  // namespace
