// One frame of a running battle with every actor slot in use: BattleMain in its main state with its
// chara manager and 22 actors (4 heroes, 6 enemies of the line-up and 12 that joined later), each
// running its motion update, on the fake model layer (so this is the battle's own per-frame work,
// not animation or drawing); and the field's collision task alone on the same battle, keeping the 22
// actors on a ground of a few or of 10,000 triangles, out of a ring of walls and apart, and the camera
// in front of the ground; an enemy's decision work of one frame on the same battle; and the battle
// interface's draw pass, counted on the fake layers and drawn for real on the headless GL context with
// the sample's interface sheets loaded (needs SDL_VIDEODRIVER=offscreen without a display). Reported
// as the share of a 60 fps frame (16.7 ms) one frame takes.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchGl.h"
#include "FakeDb.h"
#include "FakeModelLayer.h"
#include "WindowSystemScope.h"
#include "base/Log.h"
#include "database/tables/DbField.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbHexGrid.h"
#include "game/battle/RbTurn.h"
#include "game/battle/hud/BattleHud.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgServices.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TexturePool.h"
#include "SampleInterfaceArt.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr double kBattleFrameBudget = 1.0 / 60.0;

void battleBenchQuiet(qv::LogLevel, const char*, void*) {}

// With a real texture pool up, the battle's part textures must be real records or none: the fake
// layer's stand-ins would reach the pool. Set by the benchmark that draws for real.
bool g_bbNoPartTextures = false;

void battleBenchFrame(qvtest::FakeModelLayer& models) {
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  models.completeAll();
  rdMapPlaceObjects(rpgCoreGetWorld());
}

// A running battle with all 22 actor slots in use, on the fake layers; `queries` (when given) are the
// field's collision before the battle starts.
template <typename Body>
void battleBenchRun(benchmark::State& state, const RbCollisionQueries* queries, Body body, bool windows = false) {
  void* previousContext = nullptr;
  const qv::LogSink previous = qv::logSetSink(battleBenchQuiet, nullptr, &previousContext);
  mlMemory::Setup(16u << 20, 256, 64u << 20, 256);
  gtfInit();
  {
    // With a window system the interface comes up with the battle.
    std::optional<qvtest::WindowSystemScope> windowSystem;
    if (windows) windowSystem.emplace();
    qvtest::FakeDb db;
    qvtest::FakeModelLayer models;
    if (g_bbNoPartTextures) {
      RpgServices services = rpgServices();
      services.loadTexture = [](int32_t, const char*, int32_t) -> TextureRecord* { return nullptr; };
      rpgSetServices(services);
    }
    db.dungeon(1);
    for (int32_t id = 1; id <= 4; ++id) db.player(id);
    db.monster(101);
    // The enemies' strike, for the decision's skill lists (given to a record by the benchmark that needs it).
    db.skill(20).set("type", 0).set("targetType", 2).set("range", 200).set("scope", 0x8001).set("hitCount", 1).set("power", 10);
    qvtest::FakeModelSpec ground;
    ground.nodes["enemy001"] = qvtest::FakeNode{{0, 0, 0}, {0, 0, 12}};
    models.addModel("/MODEL/DUNGEON/MAP/0001/001/col_ground.ism2", ground);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/003/002.ism2",
                             "/MODEL/CHARA/004/002.ism2", "/MODEL/CHARA/101/002.ism2"})
      models.addModel(body, qvtest::FakeModelSpec{});
    db.bind();
    for (int32_t id = 1; id <= 4; ++id) db.addMember(id, id - 1);
    rpgCoreCreate();
    battleRegister();
    if (queries != nullptr) rbCollisionSetQueries(*queries);
    BattleParam p{};
    bpSetSlot(&p, 0, BattleSlot{0, 101, 6, 6});
    rpgCoreStartBattle(1, 1, &p, 0, false);
    for (int32_t i = 0; i < 400 && (rbMainGetWork() == nullptr || rbMainGetWork()->state != kRbMainRun); ++i)
      battleBenchFrame(models);
    RbCharaWork* first = rbCharaGetEnemy(0);
    while (rbCharaCount() < kRbActorMax && rbCharaMgrAddClone(first, 101) != nullptr) {
    }
    for (int32_t i = 0; i < 20; ++i) battleBenchFrame(models);
    for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) gtfGetManager()->EnableTask(*a->handleSlot);
    if (rbMainGetWork() == nullptr || rbMainGetWork()->state != kRbMainRun || rbCharaCount() != kRbActorMax) {
      state.SkipWithError("the battle did not come up with 22 actors");
    } else {
      body();
    }
    state.counters["frame_budget_share"] = benchmark::Counter(
        kBattleFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    rpgCoreEndBattle();
    rbCollisionSetQueries(RbCollisionQueries{});
    rpgCoreDestroy();
    rpgCoreSetHooks(RpgCoreHooks{});
  }
  gtfTerm();
  mlMemory::Release();
  qv::logSetSink(previous, previousContext);
}

void BM_BattleMainFrame(benchmark::State& state) {
  battleBenchRun(state, nullptr, [&] {
    for (auto _ : state) {
      gtfGetManager()->Run(nullptr, kPruvTaskRun);
      benchmark::ClobberMemory();
    }
  });
}
BENCHMARK(BM_BattleMainFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();


// ---- The interface's draw half: every window of the battle's HUD drawn once ----

// Primitives are counted, not drawn: this is the CPU side of the interface's drawing, the window pass
// over every HUD window without a GPU. On the fake layers the sheets have no pictures and no camera
// places the enemies on screen, so the command arc, AP gauge, order frame and signals draw while the
// plates and order rows find nothing to show: a lower bound of the real pass.
int64_t g_bhdPrims = 0;
bool bhdDraw(int32_t, const PrimVertex*, int32_t, TextureRecord*) { return ++g_bhdPrims > 0; }
bool bhdDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return ++g_bhdPrims > 0; }
int32_t bhdSprite(const PrimSprite*, float, float, float) { return ++g_bhdPrims > 0 ? 1 : 0; }
void bhdState(int32_t) {}

void BM_BattleHudDraw(benchmark::State& state) {
  const UiPrimOps counting{bhdDraw, bhdDrawEx, bhdSprite, bhdState, bhdState, bhdState};
  uiSetPrimOps(&counting);
  battleBenchRun(
      state, nullptr,
      [&] {
        if (rbMainGetHud() == nullptr) {
          state.SkipWithError("the interface did not come up");
          return;
        }
        // Everything a player's command shows: order column, AP gauge, commands, plates, mini status.
        rbUiCommandSetStandard();
        rbUiCommandOpen(true, -1);
        for (int32_t e : {0, 1, 2, 10, 11, 12}) rbMainHudShow(e, true);
        for (int32_t i = 0; i < 60; ++i) {
          gtfGetManager()->Run(nullptr, kPruvTaskRun);
          wndTickAll();
          wndUpdateAll(60.0f);
        }
        g_bhdPrims = 0;
        int64_t frames = 0;
        for (auto _ : state) {
          wndDrawAll(60.0f);
          ++frames;
        }
        state.counters["prims_per_frame"] = frames > 0 ? static_cast<double>(g_bhdPrims) / static_cast<double>(frames) : 0.0;
      },
      true);
  uiSetPrimOps(nullptr);
}
BENCHMARK(BM_BattleHudDraw)->Unit(benchmark::kMicrosecond);

// ---- The same pass drawn for real, on the sample's interface sheets ----

// The headless GL context with the device, the batcher and a 960 x 544 canvas in the interface's
// projection; the sample's sheets are loaded once the battle's heaps exist.
struct BhsStage {
  platform::display::Window* window = nullptr;
  Matrix44 projection[8];
  Matrix44 modelView[16];
  bool ok = false;
  BhsStage() {
    window = benchOpenGlWindow(960, 544);
    if (window == nullptr) return;
    grMemInit();
    if (grInit(1920, 1088, 1280, 720, 0, 5) != 0 || grSetupRenderer(nullptr, 768, 768) != 0) return;
    if (!primBatcherInit(grGetScreenWidth(), grGetScreenHeight(), nullptr)) return;
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, projection, 8);
    grMatrixSetupStack(kGrMatrixModelView, modelView, 16);
    ok = true;
  }
  ~BhsStage() {
    if (primBatcherIsInitialised()) primBatcherTerm();
    grMatrixInit();
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    benchCloseGlWindow(window);
  }
};

std::map<int32_t, TextureRecord*> g_bhsSheets;
TextureRecord* bhsSheet(int32_t n) {
  auto it = g_bhsSheets.find(n);
  return it != g_bhsSheets.end() ? it->second : nullptr;
}

// Every sheet a sprite slot lies on, from the sample's writer; the sprite table filled from them.
int32_t bhsLoadSheets() {
  for (int32_t n = 0; n < kUiSpriteCount; ++n) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h) || g_bhsSheets.count(texture) != 0) continue;
    const std::vector<uint8_t> tid = qvtools::sampleInterfaceSheet(texture);
    if (tid.empty()) continue;
    if (TextureRecord* t = gptSetupTidFromMemory("sheet", tid.data(), static_cast<uint32_t>(tid.size())))
      g_bhsSheets[texture] = t;
  }
  for (auto& [n, t] : g_bhsSheets) {
    for (int32_t i = 0; i < 5000 && texPoolGetState(t) != 2; ++i) {
      gptUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  UiSpriteHost host;
  host.globalTexture = bhsSheet;
  uiSpriteSetHost(host);
  uiSpriteTableReset();
  uiSpriteTableInit();
  int32_t drawable = 0;
  for (int32_t n = 0; n < kUiSpriteCount; ++n) {
    const UiSpriteSlot* slot = uiGetSprite(n);
    drawable += slot != nullptr && slot->texture != nullptr ? 1 : 0;
  }
  return drawable;
}

void bhsReleaseSheets() {
  uiSpriteSetHost(UiSpriteHost{});
  uiSpriteTableReset();
  for (auto& [n, t] : g_bhsSheets) gptRelease(t);
  g_bhsSheets.clear();
}

void BM_BattleHudDrawSampleSheets(benchmark::State& state) {
  BhsStage stage;
  if (!stage.ok) {
    state.SkipWithError("no GL context or device");
    return;
  }
  // The battle's own part animations (order frame, rings, signals) go without their sheets here.
  g_bbNoPartTextures = true;
  struct PartTexturesBack {
    ~PartTexturesBack() { g_bbNoPartTextures = false; }
  } partTexturesBack;
  battleBenchRun(
      state, nullptr,
      [&] {
        if (rbMainGetHud() == nullptr) {
          state.SkipWithError("the interface did not come up");
          return;
        }
        const int32_t drawable = bhsLoadSheets();
        TextureRecord* canvas = gptCreateRenderTarget("canvas", 1, 1, 1, 0, 960, 544, 1);
        if (drawable == 0 || canvas == nullptr) {
          state.SkipWithError("the sample's sheets did not load");
          bhsReleaseSheets();
          return;
        }
        state.counters["sprites_with_sheet"] = drawable;
        rbUiCommandSetStandard();
        rbUiCommandOpen(true, -1);
        for (int32_t e : {0, 1, 2, 10, 11, 12}) rbMainHudShow(e, true);
        for (int32_t i = 0; i < 60; ++i) {
          gtfGetManager()->Run(nullptr, kPruvTaskRun);
          wndTickAll();
          wndUpdateAll(60.0f);
        }
        gptPushRenderTarget(canvas, 0, true, 1);
        primSetScreenSize(960, 544, -1.0f, 1.0f);
        primSetViewport(0, 0, 960, 544);
        primSetScreenOrtho();
        primSetDrawMode(0);
        grMatrixMode(kGrMatrixProjection);
        grMatrixLoadIdentity();
        grMatrixOrtho(0.0f, 960.0f, 544.0f, 0.0f, -1.0f, 1.0f);
        grMatrixMode(kGrMatrixModelView);
        grMatrixLoadIdentity();
        for (auto _ : state) {
          wndDrawAll(60.0f);
          primFlush();
          glFinish();
          primBatcherNextFrame();
        }
        gptPopRenderTarget();
        gptRelease(canvas);
        bhsReleaseSheets();
      },
      true);
}
BENCHMARK(BM_BattleHudDrawSampleSheets)->Unit(benchmark::kMicrosecond);

// ---- RB_Collision alone: 22 actors kept on the ground, out of the walls and apart ----

// The field's sets: a flat ground grid of about `state.range(0)` triangles over the arena's 24 x 24
// units and a ring of 64 upright wall quads at radius 12; no camera sets.
std::vector<CollisionTriangle> g_bcbGround;
std::vector<CollisionTriangle> g_bcbWalls;

void bcbBuild(int64_t triangles) {
  g_bcbGround.clear();
  g_bcbWalls.clear();
  const int32_t side = std::max(1, static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(triangles) / 2.0))));
  const float step = 24.0f / static_cast<float>(side);
  for (int32_t z = 0; z < side; ++z)
    for (int32_t x = 0; x < side; ++x) {
      const float x0 = -12.0f + step * static_cast<float>(x), z0 = -12.0f + step * static_cast<float>(z);
      CollisionTriangle a{{x0, 0, z0}, {x0, 0, z0 + step}, {x0 + step, 0, z0}, {}};
      CollisionTriangle b{{x0 + step, 0, z0}, {x0, 0, z0 + step}, {x0 + step, 0, z0 + step}, {}};
      geoTriangleNormal(a, &a.n);
      geoTriangleNormal(b, &b.n);
      g_bcbGround.push_back(a);
      g_bcbGround.push_back(b);
    }
  constexpr int32_t kSegments = 64;
  for (int32_t i = 0; i < kSegments; ++i) {
    const float t0 = 6.2831853f * static_cast<float>(i) / kSegments, t1 = 6.2831853f * static_cast<float>(i + 1) / kSegments;
    const Vector3 p0{12.0f * std::cos(t0), 0, 12.0f * std::sin(t0)}, p1{12.0f * std::cos(t1), 0, 12.0f * std::sin(t1)};
    CollisionTriangle a{p0, {p0.x, 4, p0.z}, p1, {}};
    CollisionTriangle b{p1, {p0.x, 4, p0.z}, {p1.x, 4, p1.z}, {}};
    geoTriangleNormal(a, &a.n);
    geoTriangleNormal(b, &b.n);
    g_bcbWalls.push_back(a);
    g_bcbWalls.push_back(b);
  }
}

bool bcbCut(int32_t kind, float, float, float, float, RbTriangleSet* out, int32_t** materials) {
  *out = RbTriangleSet{};
  if (materials != nullptr) *materials = nullptr;
  const std::vector<CollisionTriangle>* source = kind == 0 ? &g_bcbGround : kind == 1 ? &g_bcbWalls : nullptr;
  if (source == nullptr || source->empty()) return true;
  const size_t bytes = source->size() * sizeof(CollisionTriangle);
  auto* copy = static_cast<float*>(mlMemory::AllocInterface(bytes, "battle collision bench"));
  if (copy == nullptr) return false;
  std::memcpy(copy, source->data(), bytes);
  out->count = static_cast<int32_t>(source->size());
  out->triangles = copy;
  return true;
}
const CollisionTriangle* bcbTriangles(const RbTriangleSet* set) {
  return reinterpret_cast<const CollisionTriangle*>(set->triangles);
}

void BM_BattleCollisionFrame(benchmark::State& state) {
  bcbBuild(state.range(0));
  RbCollisionQueries q;
  q.cutSet = bcbCut;
  q.groundHeight = [](const RbTriangleSet* set, float x, float z, float* y) {
    return rpgCollisionHasGround(x, z, bcbTriangles(set), set->count, y);
  };
  q.testActorMove = [](RpgActor* actor, const RbTriangleSet* set) {
    return rpgCollisionTestActorMove(actor, bcbTriangles(set), set->count);
  };
  q.pushOutOfWalls = [](RpgActor* actor, const RbTriangleSet* set) {
    return rpgCollisionSlideActorWalls(actor, bcbTriangles(set), set->count, false, 1.0f);
  };
  // The camera kept out of the geometry as in play: the ground pass sweeps the whole ground set.
  q.cameraDistance = rdCollisionBattleCameraDistance;
  battleBenchRun(state, &q, [&] {
    PruvTask* task = rbMainGetWork()->subTasks[kRbTaskCollision];
    const RbCollisionWork* w = rbCollisionGetWork();
    if (task == nullptr || task->callback == nullptr || w == nullptr || w->state != 1 ||
        w->ground.count != static_cast<int32_t>(g_bcbGround.size())) {
      state.SkipWithError("the field's collision was not built");
      return;
    }
    state.counters["ground_triangles"] = static_cast<double>(w->ground.count);
    for (auto _ : state) {
      task->callback(gtfGetManager(), kPruvTaskRun, task);
      benchmark::ClobberMemory();
    }
  });
}
// The sample cave's arena ground (9 triangles) and a dense one of 10,000.
BENCHMARK(BM_BattleCollisionFrame)->Arg(9)->Arg(10000)->Unit(benchmark::kMicrosecond);

// ---- One frame of an enemy's decision ----

// The decision's own work on the frame for one of 18 slimes among 22 actors, on the grid the worker
// built around it (the build runs on its thread and is not counted): the cells under the other 21
// actors are marked, a party member is picked, the skills that reach it are listed, and a stand point
// is searched along the line to it with a path search per step.
void BM_EnemyDecisionFrame(benchmark::State& state) {
  battleBenchRun(state, nullptr, [&] {
    RbTurnManagerWork* m = rbTurnManagerGetWork();
    RbCharaWork* slime = rbCharaGetEnemy(0);
    if (m == nullptr || slime == nullptr) {
      state.SkipWithError("no acting enemy");
      return;
    }
    m->current = slime;
    dbPutU32(rbCharaGetRecord(slime), 660, 20);  // its first skill: the strike
    slime->moveRemaining = 6.0f + slime->actor.radius;
    rbHexStartForActor(slime, slime->moveRemaining);
    for (int32_t i = 0; i < 5000 && rbHexIsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (rbHexIsBusy() || hexListCount() == 0) {
      state.SkipWithError("the grid was not built");
      return;
    }
    const float usable = slime->moveRemaining - slime->actor.radius - 0.01f;
    int64_t listed = 0, found = 0;
    for (auto _ : state) {
      RbAiWork ai{};
      rbHexBlockActors();
      RpgUnit* target = rbAiPickTarget(&ai);
      ai.candidateCount = rbAiListSkills(target, 2, ai.candidates, kRbAiCandidateMax);
      listed += ai.candidateCount;
      float tx = 0.0f, tz = 0.0f;
      rbUnitGroundPos(target, &tx, &tz);
      found += rbAiFindStandPoint(&ai, tx, tz, usable, slime->actor.radius) ? 1 : 0;
    }
    state.counters["cells"] = hexListCount();
    state.counters["skills_listed"] = benchmark::Counter(static_cast<double>(listed), benchmark::Counter::kAvgIterations);
    state.counters["stand_point_found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
  });
}
BENCHMARK(BM_EnemyDecisionFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
