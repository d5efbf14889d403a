// Dungeon event scenes on a fake world: slots bound to units and started by their appear values, the
// curve model placing, colouring and animating them above the ground, the light, switch, vibration
// and effect curves, nested pauses, the skip, the scene voice, form switches and the shutdown, and the
// commands 2001..2056 run by a script.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../script/ScriptFixture.h"
#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "LogCapture.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/speed/FrameRateSource.h"

namespace {

// Translation, rotation and scale of one curve node. The scene takes rotation in degrees, and its
// "draw" and control nodes use the same nine floats as plain channels, such as a colour or a
// motion number.
struct Pose {
  float t[3], r[3], s[3];
};

// What the port calls last left on a unit. The fake callbacks use the RpgUnit pointer only as a
// key, so the tests read results here and not in the unit.
struct UnitState {
  bool shown = false;
  float pos[3] = {}, rot[3] = {}, scale[3] = {}, colour[4] = {};
  bool voice = false, voicePaused = false;
  bool transformed = false, inFormation = false, loading = false;
  int32_t normalLoads = 0, alternateLoads = 0;
  std::set<int32_t> motions;  // requested (loading or loaded)
};

// The world the scene borrows from.
struct FakeWorld {
  bool open = true, idle = true, partDraw = true, worldVisible = true, overlay = false;
  // Units are held by pointer so that their addresses stay put when the vector grows; both maps
  // below depend on those addresses.
  std::vector<std::unique_ptr<RpgUnit>> units;
  std::map<RpgUnit*, UnitState> state;
  std::map<std::pair<int32_t, int32_t>, RpgUnit*> byKindId;
  std::map<std::string, Pose> nodes;
  bool hasCurves = true;
  float ground = 0.0f;
  bool hasGround = true;
  float light[3] = {}, speed = 1.0f;
  bool scriptsPaused = false;
  int32_t extraReleased = 0, effectsMade = 0, blurs = 0, crossFades = 0;
  std::set<PruvTask*> alive;
  // The addresses of these 16 ints serve as task handles and are never read through. The vector
  // must not be resized, or handles already given out would dangle. The seventeenth effect gets
  // the first address again.
  std::vector<int> effectStore = std::vector<int>(16);
  uint32_t battleFlags = 0;
  bool actorReady = true;
  std::vector<std::pair<float, uint32_t>> rumbles;  // strength, milliseconds

  RpgUnit* addUnit(int32_t kind, int32_t id) {
    units.push_back(std::make_unique<RpgUnit>());
    RpgUnit* u = units.back().get();
    // Indexing alone creates the entry with its defaults, so a test can look at the unit before
    // any port call has touched it.
    state[u];
    byKindId[{kind, id}] = u;
    return u;
  }
};

// The port's lambdas capture nothing, so they find the world through this pointer. It must be set
// whenever a callback that uses it can run.
FakeWorld* g_w = nullptr;
// Just an address that is not null. nodePose ignores the object it is given and looks names up in
// the world's node map.
IsmObject* const kCurves = reinterpret_cast<IsmObject*>(&g_w);

AdvDungeonPort fakePort() {
  // Starting from the default port means that an entry not replaced below keeps its default
  // behaviour.
  AdvDungeonPort p = advDungeonDefaultPort();
  p.dungeonOpen = [] { return g_w->open; };
  p.dungeonIdle = [] { return g_w->idle; };
  p.setupPartDraw = [] { return g_w->partDraw; };
  p.setWorldVisible = [](bool on) { g_w->worldVisible = on; };
  p.getUnit = [](int32_t kind, int32_t n) -> RpgUnit* {
    auto it = g_w->byKindId.find({kind, n});
    return it != g_w->byKindId.end() ? it->second : nullptr;
  };
  p.releaseExtraUnits = [] { ++g_w->extraReleased; };
  // The height is written even when hasGround is false, so a caller has to go by the result and
  // not by the value.
  p.groundHeight = [](float, float, float* h) {
    *h = g_w->ground;
    return g_w->hasGround;
  };
  p.unitShow = [](RpgUnit* u) { g_w->state[u].shown = true; };
  p.unitHide = [](RpgUnit* u) { g_w->state[u].shown = false; };
  p.unitSetPosition = [](RpgUnit* u, float x, float y, float z) {
    UnitState& s = g_w->state[u];
    s.pos[0] = x, s.pos[1] = y, s.pos[2] = z;
  };
  p.unitSetRotation = [](RpgUnit* u, float x, float y, float z, float) {
    UnitState& s = g_w->state[u];
    s.rot[0] = x, s.rot[1] = y, s.rot[2] = z;
  };
  p.unitSetScale = [](RpgUnit* u, float x, float y, float z) {
    UnitState& s = g_w->state[u];
    s.scale[0] = x, s.scale[1] = y, s.scale[2] = z;
  };
  p.unitSetColor = [](RpgUnit* u, float r, float g, float b, float a) {
    UnitState& s = g_w->state[u];
    s.colour[0] = r, s.colour[1] = g, s.colour[2] = b, s.colour[3] = a;
  };
  // The assignment is also the result: the voice is marked as playing and true is returned.
  p.unitPlayEventVoice = [](RpgUnit* u, int32_t) { return g_w->state[u].voice = true; };
  p.unitStopVoice = [](RpgUnit* u) { g_w->state[u].voice = false; };
  p.unitPauseVoice = [](RpgUnit* u, bool on) { g_w->state[u].voicePaused = on; };
  p.unitFaceQuery = [](RpgUnit*, int32_t) { return true; };
  p.unitSetFaceChannels = [](RpgUnit*, bool, bool) {};
  p.unitSetFaceLevels = [](RpgUnit*, float, float) {};
  p.unitHasRecord = [](RpgUnit*) { return true; };
  p.unitIsTransformed = [](RpgUnit* u) { return g_w->state[u].transformed; };
  p.unitInFormation = [](RpgUnit* u) { return g_w->state[u].inFormation; };
  // The form changes at once and the call is counted. A load that takes time is played separately,
  // by a test setting `loading`, which unitIsLoading reports.
  p.unitLoadNormalModel = [](RpgUnit* u, int32_t, int32_t) {
    UnitState& s = g_w->state[u];
    ++s.normalLoads;
    s.transformed = false;
    return true;
  };
  p.unitLoadAlternateModel = [](RpgUnit* u, int32_t) {
    UnitState& s = g_w->state[u];
    ++s.alternateLoads;
    s.transformed = true;
    return true;
  };
  p.unitIsLoading = [](RpgUnit* u) { return g_w->state[u].loading; };
  p.actorInit = [](RpgActor* a) { *a = RpgActor{}; };
  p.actorUpdate = [](RpgActor*) { return g_w->actorReady; };
  // Clears the changed flag without playing anything; the motion number stays in the actor for the
  // tests to read.
  p.actorUpdateMotion = [](RpgActor* a, bool, bool) { a->flags &= ~kRpgActorMotionChanged; };
  // True only for a motion not yet in the set; asking for the same one again returns false and
  // changes nothing.
  p.actorPlayMotion = [](RpgActor* a, int32_t m) { return g_w->state[a->unit].motions.insert(m).second; };
  p.actorReleaseMotion = [](RpgActor* a, int32_t m) { g_w->state[a->unit].motions.erase(m); };
  p.actorIsMotionRequested = [](const RpgActor* a, int32_t m) { return g_w->state[a->unit].motions.count(m) != 0; };
  p.actorIsAnyMotionRequested = [](const RpgActor* a) { return !g_w->state[a->unit].motions.empty(); };
  // Unlike unitSetPosition, which writes to UnitState, this stores the place in the actor itself.
  // Tests therefore look in storedPosition for what the curves did.
  p.actorSetPos = [](RpgActor* a, float x, float y, float z) {
    a->storedPosition[0] = x, a->storedPosition[1] = y, a->storedPosition[2] = z;
  };
  p.actorGetPos = [](const RpgActor* a, float* x, float* y, float* z) {
    *x = a->storedPosition[0], *y = a->storedPosition[1], *z = a->storedPosition[2];
  };
  p.curveObject = [](int32_t) { return g_w->hasCurves ? kCurves : nullptr; };
  // A missing name returns false and leaves the caller's three arrays as they were, which is how
  // the tests play a scene without some of its curves.
  p.nodePose = [](const IsmObject*, const char* name, float t[3], float r[3], float s[3]) {
    auto it = g_w->nodes.find(name);
    if (it == g_w->nodes.end()) return false;
    for (int i = 0; i < 3; ++i) t[i] = it->second.t[i], r[i] = it->second.r[i], s[i] = it->second.s[i];
    return true;
  };
  p.speedFactor = [] { return g_w->speed; };
  // Writes the value speedFactor reads, so a speed saved at a pause and put back later can be
  // followed.
  p.setSpeed = [](float f) { g_w->speed = f; };
  p.scriptModelSpeed = [](float) {};
  p.scriptModelsPause = [](bool on) { g_w->scriptsPaused = on; };
  p.setLightDirection = [](float x, float y, float z) { g_w->light[0] = x, g_w->light[1] = y, g_w->light[2] = z; };
  p.setAmbientColor = [](float, float, float, float) {};
  p.setLightColor = [](float, float, float, float) {};
  p.startColorOverlay = [](float, float, float) { g_w->overlay = true; };
  p.endColorOverlay = [] { g_w->overlay = false; };
  // Bits are only added, so the field gathers the flags of every call since the world was made.
  p.setBattleFlag = [](uint32_t bits) { g_w->battleFlags |= bits; };
  p.padRumble = [](float strength, uint32_t ms) {
    g_w->rumbles.emplace_back(strength, ms);
    return 1;
  };
  p.createBlur = [](int32_t) {
    ++g_w->blurs;
    // The handle comes from the store, and the task counts as alive until it is faded out or
    // killed.
    auto* t = reinterpret_cast<PruvTask*>(&g_w->effectStore[static_cast<size_t>(g_w->effectsMade++ % 16)]);
    g_w->alive.insert(t);
    return t;
  };
  p.createCrossFade = [](int32_t) {
    ++g_w->crossFades;
    auto* t = reinterpret_cast<PruvTask*>(&g_w->effectStore[static_cast<size_t>(g_w->effectsMade++ % 16)]);
    g_w->alive.insert(t);
    return t;
  };
  // The fade takes no time here: the task is gone at once, just as with effectKill, so `alive`
  // cannot tell the two endings apart.
  p.effectFadeOut = [](PruvTask* t) { g_w->alive.erase(t); };
  p.effectKill = [](PruvTask* t) { g_w->alive.erase(t); };
  p.effectAlive = [](PruvTask* t) { return g_w->alive.count(t) != 0; };
  p.releaseWeaponTrails = [] {};
  return p;
}

class DungeonScene : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    ASSERT_TRUE(db_->bind());
    frameRateSetSource([] { return 60.0f; });
    qvtest::FakeEventScript script;
    // Long enough that the event's own script does not end while a test is stepping frames.
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    // Gives the part at most 20 frames to get ready; the assertion after the loop tells a part
    // that arrived from one that ran out of frames.
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) frame();
    ASSERT_EQ(advGetPartWork()->state, kAdvPartWaiting);
    advGetPartWork()->state = kAdvPartRunning;
    world_ = std::make_unique<FakeWorld>();
    // The world is set before the port goes in, because the callbacks use g_w without testing it
    // for null.
    g_w = world_.get();
    const AdvDungeonPort port = fakePort();
    advDungeonSetPort(&port);
    d_ = advDungeonGetWork();
    ASSERT_NE(d_, nullptr);
    ASSERT_EQ(d_->state, kAdvDngPrepared);
  }
  void TearDown() override {
    // The event ends while the fake port and its world still stand, so calls made by the shutdown
    // find them. The port is then taken out before g_w is cleared.
    advShutdown();
    advDungeonSetPort(nullptr);
    g_w = nullptr;
    db_.reset();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    windows_.reset();
  }
  // Each round steps the script and then updates the scene, so even a script that never waits gets
  // one update. With limit 3, a command that keeps waiting is stepped four times and 3 is
  // returned. Each call starts the script from main again.
  int run(qvtest::VmRunner& r, int limit = 50) {
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    int yields = 0;
    for (;;) {
      const int rc = r.step();
      advDungeonUpdate();
      if (rc != 1 || yields == limit) return yields;
      ++yields;
    }
  }
  // Wraps a body in a main with named variables. `out` and `f` are exported so a test can read
  // results back; `half`, `neg`, `two` and `minus` hand fixed values to commands.
  static std::string script(const std::string& body) {
    return ".export main main\n.export out out\n.export f f\n.data out int = 0, 0, 0, 0\n.data f float = 0.0, 0.0, 0.0, 0.0\n"
           ".data half float = 0.5\n.data neg float = -0.5\n.data two float = 2.0\n.data minus int = -1\nmain:\n" +
           body + "    return\n";
  }
  // Binds slots with these appear values to monsters 1, 2, 3 ... (keys 10, 11, ...), then takes the
  // curve model and lets the slots load.
  void bindAndTake(std::initializer_list<int32_t> appears) {
    int32_t slot = 0;
    for (int32_t appear : appears) {
      // The world files a monster under kind 8, while the slot is bound with kind 2. Ids begin at
      // 1, so slot 0 gets monster 1 and key 10.
      units_.push_back(world_->addUnit(8, slot + 1));
      ASSERT_TRUE(advDungeonBindChara(slot, 2, slot + 1, 0, appear, 10 + slot));
      ++slot;
    }
    // Set directly in place of command 2001. With an empty list this is all the helper does, which
    // is enough for tests of the scene curves alone.
    d_->curveModel = 0;
    advDungeonUpdate();
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  std::unique_ptr<FakeWorld> world_;
  std::vector<RpgUnit*> units_;
  AdvDungeonScene* d_ = nullptr;
};

TEST_F(DungeonScene, TheStartValueShowsTheSlotsWhoseAppearValueItReaches) {
  bindAndTake({1, 3, 5});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d_->slots[i].state, kAdvSlotLoaded) << i;
  // Start value 3 reaches appear values 1 and 3 but not 5. run() adds the update in which the
  // slots start.
  qvtest::VmRunner start(script("    cmd 2002 3\n"));
  run(start);
  EXPECT_EQ(d_->state, kAdvDngPlaying);
  EXPECT_TRUE(world_->worldVisible);
  EXPECT_EQ(d_->slots[0].state, kAdvSlotPlaying);
  EXPECT_EQ(d_->slots[1].state, kAdvSlotPlaying);
  EXPECT_EQ(d_->slots[2].state, kAdvSlotLoaded) << "appear value 5 waits";
  EXPECT_TRUE(world_->state[units_[1]].shown);
  EXPECT_FALSE(world_->state[units_[2]].shown);
  EXPECT_FLOAT_EQ(world_->state[units_[1]].pos[0], 1.5f) << "placed by its slot until the curves take it";
  d_->startValue = -1;
  advDungeonUpdate();
  EXPECT_EQ(d_->slots[2].state, kAdvSlotPlaying) << "-1 starts every waiting slot";
}

TEST_F(DungeonScene, CurvesPlaceColourAndAnimateACharacterAboveTheGround) {
  bindAndTake({1});
  d_->state = kAdvDngPlaying;
  d_->startValue = 1;
  world_->ground = 0.25f;
  // The node's height 0.5 is raised by the ground's 0.25 to 0.75, and its 90 degrees become
  // 1.5707963 radians.
  world_->nodes["advDungeon_chara000"] = {{1.0f, 0.5f, 2.0f}, {0.0f, 90.0f, 0.0f}, {2.0f, 2.0f, 2.0f}};
  // The draw node is no pose: its translation is the colour, its first rotation value the alpha,
  // and its first scale value the motion number. 1.95 is taken as 2, so a curve need not hit whole
  // numbers exactly. Event motion 2 is actor motion 185, 183 higher, as 7 is 190 in the form
  // switch test.
  world_->nodes["advDungeon_chara_draw000"] = {{0.5f, 0.25f, 1.0f}, {0.75f, 0, 0}, {1.95f, 1.0f, 1.0f}};
  advDungeonUpdate();
  const RpgActor& a = d_->slots[0].actor;
  EXPECT_FLOAT_EQ(a.storedPosition[0], 1.0f);
  EXPECT_FLOAT_EQ(a.storedPosition[1], 0.75f) << "curve heights are above the ground";
  EXPECT_NEAR(world_->state[units_[0]].rot[1], 1.5707963f, 1e-5f);
  EXPECT_FLOAT_EQ(world_->state[units_[0]].scale[0], 2.0f);
  EXPECT_FLOAT_EQ(world_->state[units_[0]].colour[3], 0.75f);
  EXPECT_EQ(a.motion, 185) << "scale 1.95 is event motion 2";
  EXPECT_EQ(a.queuedMotion, -1);

  // Without its curves a character keeps its place but still rises with the ground every frame.
  world_->nodes.clear();
  // The height kept is the last stored one, which already has the ground in it: 0.75 + 0.25 = 1.0.
  advDungeonUpdate();
  EXPECT_FLOAT_EQ(a.storedPosition[1], 1.0f);
  EXPECT_EQ(a.motion, 185);
}

TEST_F(DungeonScene, TheSceneCurvesLightSwitchVibrationAndEffects) {
  bindAndTake({});
  d_->state = kAdvDngPlaying;
  world_->ground = 1.0f;
  // Both components are close to zero, so y is replaced by -1 while x stays as the curve gave it.
  world_->nodes["advDungeon_dir_vec"] = {{0.0005f, 0.0f, -0.0005f}, {}, {}};
  world_->nodes["advDungeon_SceneSwitch"] = {{0.6f, 0, 0}, {}, {}};
  // The first channel triggers a request, the second is its strength and the third its length in
  // frames.
  world_->nodes["advDungeon_pad_vibration"] = {{0.4f, 3.0f, 2000.0f}, {}, {}};
  // For an effect, the first scale value is its number and the second switches it on: 3.95 with
  // 0.6 gives 4, and the same 3.95 with 0.4 gives 0. The first rotation value becomes the fourth
  // draw value.
  world_->nodes["advDungeon_effect_draw001"] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0, 0}, {3.95f, 0.6f, 0}};
  world_->nodes["advDungeon_effect001"] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  world_->nodes["advDungeon_effect_draw002"] = {{}, {}, {3.95f, 0.4f, 0}};
  world_->nodes["advDungeon_effect002"] = {{1, 2, 3}, {}, {}};
  // Number 3 is missing, so 4 is not reached. Number 0 is missing too, yet 1 and 2 are read, so
  // the search begins at 1.
  world_->nodes["advDungeon_effect_draw004"] = {{}, {}, {9.0f, 1.0f, 0}};  // past the first gap
  world_->nodes["advDungeon_effect004"] = {};
  advDungeonUpdate();
  EXPECT_FLOAT_EQ(world_->light[0], 0.0005f);
  EXPECT_FLOAT_EQ(world_->light[1], -1.0f) << "a light curve at the origin lights straight down";
  EXPECT_EQ(d_->sceneSwitch, 1);
  EXPECT_EQ(d_->vibrationCount, 0) << "0 to 0.4 records nothing";
  EXPECT_TRUE(world_->rumbles.empty());
  // A request is recorded when the trigger crosses between 0 and 1: 0.4 still counted as 0, 0.6
  // counts as 1, and -0.2 further down counts as 0 again. Strength 3 is held to 1 and 2000 frames
  // to 900.
  world_->nodes["advDungeon_pad_vibration"] = {{0.6f, 3.0f, 2000.0f}, {}, {}};
  advDungeonUpdate();
  EXPECT_EQ(d_->vibrationCount, 1);
  EXPECT_FLOAT_EQ(d_->vibration.strength, 1.0f);
  EXPECT_FLOAT_EQ(d_->vibration.duration, 900.0f);
  EXPECT_EQ(d_->vibration.mode, 2);
  // The recorded request is what the pads play: clamped strength, its 900 frames as 15 seconds, once.
  advDungeonUpdate();
  ASSERT_EQ(world_->rumbles.size(), 1u);
  EXPECT_FLOAT_EQ(world_->rumbles[0].first, 1.0f);
  // 900 frames at the fixture's 60 per second are 15 seconds; the 30 frames of the next request
  // are 500 milliseconds.
  EXPECT_EQ(world_->rumbles[0].second, 15000u);
  world_->nodes["advDungeon_pad_vibration"] = {{-0.2f, -1.0f, 30.0f}, {}, {}};
  advDungeonUpdate();
  ASSERT_EQ(world_->rumbles.size(), 2u);
  EXPECT_FLOAT_EQ(world_->rumbles[1].first, 0.0f) << "a negative strength stops the motors";
  EXPECT_EQ(world_->rumbles[1].second, 500u);
  EXPECT_EQ(d_->effects.number[1], 4) << "scale 3.95 with y 0.6";
  EXPECT_EQ(d_->effects.number[2], 0) << "y 0.4 is no effect";
  EXPECT_EQ(d_->effects.number[4], 0) << "the table stops at the first missing curve";
  // The node's height 2 plus the ground's 1. Marker 2 has number 0 and so keeps its height of 2.
  EXPECT_FLOAT_EQ(d_->effects.position[1][1], 3.0f) << "an effect stands on the ground";
  EXPECT_FLOAT_EQ(d_->effects.position[2][1], 2.0f) << "a marker that is no effect does not";
  EXPECT_FLOAT_EQ(d_->effects.draw[1][3], 0.4f);

  // 2051 gives 99 and index 99 is already outside, so 98 is the last valid one. 2055 reads the
  // scale of effect 1, whose third value, 9, lands in f[2].
  qvtest::VmRunner r(script("    cmd 2051 out[0]\n    cmd 2052 1, out[1]\n    cmd 2055 1, f[0], f[1], f[2]\n"
                            "    cmd 2056 99, f[3], f[3], f[3], f[3]\n    cmd 2056 minus, f[3], f[3], f[3], f[3]\n"
                            "    cmd 2003 out[2]\n"));
  run(r);
  EXPECT_EQ(r.intAt("out", 0), 99);
  EXPECT_EQ(r.intAt("out", 1), 4);
  EXPECT_FLOAT_EQ(r.floatAt("f", 2), 9.0f);
  EXPECT_FLOAT_EQ(r.floatAt("f", 3), 0.0f) << "indices outside the table do nothing";
  EXPECT_EQ(r.intAt("out", 2), 1);

  // While skipping the switch reads 1 and every effect 0.
  world_->nodes["advDungeon_SceneSwitch"] = {{0.0f, 0, 0}, {}, {}};
  // Brings the switch down to 0 before the skip begins, so the 1 read afterwards can only come
  // from skipping.
  advDungeonUpdate();
  advDungeonBeginSkip();
  qvtest::VmRunner s(script("    cmd 2003 out[0]\n    cmd 2052 1, out[1]\n"));
  run(s);
  EXPECT_EQ(s.intAt("out", 0), 1);
  EXPECT_EQ(s.intAt("out", 1), 0);
}

TEST_F(DungeonScene, PausesNestAndTheLastResumeBringsTheSceneBack) {
  bindAndTake({1});
  d_->state = kAdvDngPlaying;
  d_->startValue = 1;
  advDungeonUpdate();
  ASSERT_TRUE(advDungeonPlayVoice(10, 3));
  // Set before the first pause so that there is an unusual speed to remember. The 2.0 set between
  // the two resumes must lose to it.
  world_->speed = 0.5f;
  advDungeonPause();
  advDungeonPause();
  EXPECT_EQ(world_->blurs, 1) << "one blur for nested pauses";
  EXPECT_FALSE(world_->state[units_[0]].shown);
  EXPECT_TRUE(world_->state[units_[0]].voicePaused);
  EXPECT_TRUE(world_->scriptsPaused);
  EXPECT_FALSE(world_->worldVisible);
  // The curve asks for x = 5 during the pause. The actor stays at 0 now and takes the 5 with the
  // first update after the last resume.
  world_->nodes["advDungeon_chara000"] = {{5, 0, 0}, {}, {1, 1, 1}};
  advDungeonUpdate();
  EXPECT_FLOAT_EQ(d_->slots[0].actor.storedPosition[0], 0.0f) << "a paused scene does not move";
  qvtest::VmRunner waits(script("    cmd 2003 out[0]\n"));
  // Reaching the limit of 3 means that the command was still waiting when run() gave up.
  EXPECT_EQ(run(waits, 3), 3) << "the switch is not read while paused";

  advDungeonResume();
  EXPECT_FALSE(world_->state[units_[0]].shown) << "pause, pause, resume stays paused";
  world_->speed = 2.0f;
  advDungeonResume();
  EXPECT_TRUE(world_->state[units_[0]].shown);
  EXPECT_FALSE(world_->state[units_[0]].voicePaused);
  EXPECT_FALSE(world_->scriptsPaused);
  EXPECT_TRUE(world_->worldVisible);
  EXPECT_FLOAT_EQ(world_->speed, 0.5f) << "the speed from before the pause";
  EXPECT_TRUE(world_->alive.empty()) << "the blur fades out";
  advDungeonUpdate();
  EXPECT_FLOAT_EQ(d_->slots[0].actor.storedPosition[0], 5.0f);

  // The second call finds the skip already under way and must not create another cross fade.
  advDungeonBeginSkip();
  advDungeonBeginSkip();
  EXPECT_EQ(world_->crossFades, 1);
  EXPECT_TRUE(advDungeonIsSkipping());
  EXPECT_FALSE(world_->state[units_[0]].voice) << "skipping stops the scene voice";
  EXPECT_FALSE(advDungeonIsVoiceSet());
  // Both commands are passed over and the script still ends: 2021 requests no motion, and 2004
  // leaves the speed at 0.5 in spite of the 2.0 it is given.
  qvtest::VmRunner motion(script("    cmd 2021 0, 5\n    cmd 2004 two\n"));
  run(motion);
  EXPECT_TRUE(world_->state[units_[0]].motions.empty()) << "no motions while skipping";
  EXPECT_FLOAT_EQ(world_->speed, 0.5f) << "nor speed changes";
}

TEST_F(DungeonScene, SlotsBindOnlyToUnitsThatExistAndTheVoiceNeedsALoadedSlot) {
  world_->addUnit(7, 1);
  // A clone's id joins model and variant: 12 * 1000 + 3 = 12003, which the second bind below asks
  // for as 12 and 3.
  world_->addUnit(9, 12003);
  // Holds every bound slot in its loading state until the test allows it to finish.
  world_->actorReady = false;
  // The arguments are slot, kind, id, variant, appear value and key. The last four binds must each
  // leave their slot as it was: no unit, slot taken, slot out of range, unknown kind.
  qvtest::VmRunner r(script("    cmd 2011 0, 1, 1, 0, 1, 20\n"      // hero 1
                            "    cmd 2011 1, 3, 12, 3, 1, 21\n"     // clone of model 12, variant 3
                            "    cmd 2011 2, 2, 99, 0, 1, 22\n"     // no such monster
                            "    cmd 2011 0, 2, 1, 0, 1, 23\n"      // slot taken
                            "    cmd 2011 32, 1, 1, 0, 1, 24\n"     // no such slot
                            "    cmd 2011 3, 4, 1, 0, 1, 25\n"      // no such kind
                            "    cmd 2012 0, out[0]\n"));
  run(r);
  EXPECT_EQ(d_->slots[0].kind, 1);
  EXPECT_EQ(d_->slots[1].kind, 3);
  EXPECT_NE(d_->slots[0].actor.flags & kRpgActorEventSlot, 0u);
  for (int i = 2; i < kAdvDungeonSlots; ++i) EXPECT_EQ(d_->slots[i].kind, 0) << i;
  EXPECT_EQ(r.intAt("out", 0), 0) << "still loading";
  // Voices are asked for by key and not by slot: 20 is the key of slot 0, 21 that of slot 1.
  EXPECT_FALSE(advDungeonPlayVoice(20, 1)) << "a loading slot does not speak";
  EXPECT_FALSE(advDungeonIsVoiceSet());
  d_->curveModel = 0;
  world_->actorReady = true;
  advDungeonUpdate();
  EXPECT_TRUE(advDungeonPlayVoice(21, 1));
  EXPECT_EQ(d_->voiceSlot, 1);
  EXPECT_TRUE(advDungeonPlayVoice(20, 1));
  EXPECT_FALSE(world_->state[d_->slots[1].actor.unit].voice) << "a new voice stops the last";
  EXPECT_FALSE(advDungeonPlayVoice(99, 1));
  EXPECT_FALSE(advDungeonIsVoiceSet()) << "an unknown key still stops the voice";

  world_->open = false;
  EXPECT_FALSE(advDungeonBindChara(5, 1, 1, 0, 1, 30)) << "no dungeon, no binding";
}

TEST_F(DungeonScene, CommandsWithoutADungeonOrCurveModelEndAndTheSetupWaitsForTheDungeon) {
  world_->idle = false;
  qvtest::VmRunner setup(script("    cmd 2001 4\n"));
  EXPECT_EQ(run(setup, 5), 5) << "waits while the dungeon is busy";
  world_->idle = true;
  world_->partDraw = true;
  // run() starts the script over, so 2001 is tried afresh, now with an idle dungeon.
  EXPECT_LT(run(setup, 5), 5);
  EXPECT_EQ(d_->curveModel, 4);
  EXPECT_FALSE(world_->worldVisible);

  // With no curve model and the dungeon closed, 2001 must leave -1 in place and the other commands
  // must not hold the script.
  d_->curveModel = -1;
  world_->open = false;
  qvtest::LogCapture log;
  qvtest::VmRunner none(script("    cmd 2001 4\n    cmd 2002 1\n    cmd 2021 0, 1\n    cmd 2032 1, 2\n"
                               "    cmd 2033 1, half, neg\n    cmd 2034 1\n    cmd 2035 1, out[0]\n"
                               "    cmd 2036 1, out[1]\n    cmd 2031\n    cmd 2005\n    cmd 2006\n"));
  EXPECT_LE(run(none, 5), 1) << "every command ends";
  EXPECT_EQ(d_->curveModel, -1);
  EXPECT_TRUE(log.contains("without an open dungeon"));
  EXPECT_EQ(world_->battleFlags, 0x3u);
  advDungeonUpdate();
  // 2002 has moved the scene to started, but playing also needs a curve model, so a further update
  // leaves it there.
  EXPECT_EQ(d_->state, kAdvDngStarted) << "no curve model: the scene does not play";
}

TEST_F(DungeonScene, AFormSwitchWaitsForMotionsAndTheRestoreSwitchesBack) {
  bindAndTake({1});
  d_->state = kAdvDngPlaying;
  d_->startValue = 1;
  advDungeonUpdate();
  qvtest::VmRunner motion(script("    cmd 2021 0, 7\n    cmd 2022 0, 7, out[0]\n    cmd 2022 0, minus, out[1]\n"
                                 "    cmd 2021 0, 101\n"));
  // Motion 7 goes in as 190 and is reported as present. The later request for 101 adds nothing to
  // the set.
  run(motion);
  EXPECT_EQ(motion.intAt("out", 0), 1);
  EXPECT_EQ(motion.intAt("out", 1), 0) << "one event motion is in";
  EXPECT_EQ(world_->state[units_[0]].motions, std::set<int32_t>({190}));

  RpgUnit* u = units_[0];
  // The fake load finishes at once, so this flag is what keeps the unit busy and makes the switch
  // wait.
  world_->state[u].loading = true;
  qvtest::VmRunner ask(script("    cmd 2034 10\n    cmd 2035 10, out[0]\n"));
  run(ask);
  EXPECT_EQ(ask.intAt("out", 0), 1);
  EXPECT_TRUE(world_->state[u].motions.empty()) << "the request releases the event motions";
  advDungeonUpdate();
  // Two updates have passed since the request, one inside run(), and still only one load was asked
  // for: waiting does not repeat it.
  EXPECT_EQ(world_->state[u].alternateLoads, 1);
  EXPECT_EQ(d_->slots[0].switched, 0) << "waits while the unit loads";
  world_->state[u].loading = false;
  advDungeonUpdate();
  EXPECT_EQ(d_->slots[0].switched, 1);
  EXPECT_EQ(d_->slots[0].flags, 0u);

  // 2007: forms restored, the scene stops reading its curves.
  qvtest::VmRunner restore(script("    cmd 2007\n    cmd 2036 10, out[0]\n"));
  // 2007 holds the script until the unit is back in its normal form, so 2036 after it already
  // finds the slot switched back.
  EXPECT_GE(run(restore), 1) << "waits for the switch back";
  EXPECT_EQ(d_->state, kAdvDngRestoring);
  EXPECT_TRUE(world_->overlay);
  EXPECT_EQ(world_->state[u].normalLoads, 1) << "the transformed form goes back";
  EXPECT_EQ(restore.intAt("out", 0), 0);

  // The shutdown releases what the scene borrowed.
  world_->state[u].motions.insert(200);
  // Marked by hand, because 2007 has already undone the real switch. Together with the motion put
  // in above, it gives the shutdown something to release and a form to reload.
  d_->slots[0].switched = 1;
  EXPECT_TRUE(advDungeonShutdown());
  EXPECT_EQ(d_->state, kAdvDngNone);
  EXPECT_EQ(world_->extraReleased, 1);
  EXPECT_FALSE(world_->state[u].shown);
  EXPECT_TRUE(world_->state[u].motions.empty());
  EXPECT_EQ(world_->state[u].normalLoads, 2) << "a switched unit outside the formation reloads its normal form";
  EXPECT_EQ(advDungeonGetChara(0), nullptr);
  // The scene also hands the speed back at its normal value of 1.
  EXPECT_FLOAT_EQ(world_->speed, 1.0f);
}

}  // namespace
