/*
 * Holds the one game core block and lays out the frame around it as named phase tasks under the
 * framework's work root, ordered by priority. gameCoreSetup allocates the block, creates the
 * phases and then calls the scene hooks; gameCoreTerminate takes this down again, and the
 * accessors answer null, 0 or false while there is no block. Lower layers add their animation and
 * draw tasks through hook tables whose functions look up the live phase at the time of the call.
 * Start and end are reached through wrapped system steps, which also run the steps that were
 * registered before them.
 */
#include "game/core/GameCore.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "anim2d/face/FaceAnimeSteps.h"
#include "base/Log.h"
#include "database/state/DbSaveImage.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameCoreInternal.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameWindowTask.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/prim/Prim.h"
#include "middleware/sound/SoundSteps.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/WorkCamera.h"
#include "model/render/Ism2Draw.h"
#include "portrait/work/MpWork.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"
#include "script/cwd/CwdLoader.h"
#include "script/host/ScriptHost.h"
#include "script/host/ScriptSteps.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace {

// For tasks whose callback wants neither the create nor the destroy call. The adders with Full in
// their name pass 0 instead, so their callbacks must be ready for both.
constexpr uint32_t kNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;  // 24

GameCore* g_core = nullptr;
GameCoreSceneHooks g_sceneHooks;
// Whether set-up made the game-speed work (else the effects' start-up step did and ends it).
bool g_startedSpeed = false;

// ---- Scene hooks: an empty one is named once ----

enum HookSlot { kHookBaseCommands, kHookSlg, kHookRpg, kHookAdv, kHookLoading, kHookDb, kHookAdvAuto, kHookCount };
// Indexed by HookSlot, so a new slot needs its name at the same position here.
const char* const kHookNames[kHookCount] = {"world-map script commands", "world base", "RPG core", "event scenes",
                                           "loading indicator", "game-data block", "event auto modes"};
bool g_hookLogged[kHookCount] = {};

// The flags are not cleared by gameCoreTerminate, so a slot is reported once per program run.
// Creation and shutdown of a scene share a slot, so an empty pair gives one line, not two.
void noteEmpty(HookSlot slot) {
  if (g_hookLogged[slot]) return;
  g_hookLogged[slot] = true;
  QV_LOG_INFO("game core: nothing is registered for the %s yet; going on without it", kHookNames[slot]);
}

void callHook(void (*fn)(), HookSlot slot) {
  if (fn != nullptr)
    fn();
  else
    noteEmpty(slot);
}

// ---- Tasks ----

bool gameCoreLive(PruvTaskManager* manager, PruvTask* task) {
  // The order of the tests matters: IsDead is asked only about a record the manager still owns, so
  // a stored pointer to a task that is gone is turned away first.
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

PruvTask* findChild(PruvTask* parent, const char* name) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || parent == nullptr) return nullptr;
  for (PruvTask* t = manager->GetFirstChild(parent); t != nullptr; t = manager->GetNext(t)) {
    const char* n = manager->GetTaskName(t);
    // A killed task may still be linked under its parent. Skipping it lets a new task of the same
    // name be made at once. Only direct children are searched.
    if (n != nullptr && std::strcmp(n, name) == 0 && !manager->IsDead(t)) return t;
  }
  return nullptr;
}

// A root task the start-up of a lower layer made already is taken over and moved to its place in the
// frame; otherwise it is made.
bool startRoot(const char* name, int32_t priority, uint32_t flags, GameTaskCallback callback) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  // Calling twice makes no second task, since the first is found by name. An existing task gets
  // the key and priority given here but keeps its own callback and flags.
  if (PruvTask* existing = findChild(gtfWork(), name)) {
    manager->SetTaskKey(existing, kGameCoreTaskKey);
    manager->SetTaskPriority(existing, priority);
    return true;
  }
  return manager->CreateTask(gtfWork(), flags, name, kGameCoreTaskKey, priority, callback, nullptr) != nullptr;
}

int chronoWaveLoaderTask(PruvTaskManager*, int type, PruvTask*) {
  // The task is created with flags 0, so calls below kPruvTaskRun arrive here as well and must not
  // collect.
  if (type >= kPruvTaskRun) cwlCollect();
  return kPruvRunChildren;
}


// ---- Phases ----

struct PhaseDef {
  const char* name;
  int32_t priority;
  GameTaskCallback callback;
};

// Has no work of its own; the return value lets the tasks hung under the phase run.
int plainPhase(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

// Row order must match GamePhase: gameCoreSetup stores row i in phaseTask[i], and phase() reads
// that array by the enum value. The order within the frame comes from the priorities instead,
// higher ones first, so DrawSolidEdge at -1100 precedes DrawSolidBG at -1500 although its row
// comes later.
const PhaseDef kPhases[kGamePhaseCount] = {
    {"IsmAnmStart", -10, gameCorePhaseIsmAnmStart},
    {"IsmAnmEnd", -999, gameCorePhaseIsmAnmEnd},
    {"FaceAnmStart", -10, plainPhase},
    {"FaceAnmEnd", -998, gameCorePhaseFaceAnmEnd},
    {"DrawShadow", -1000, gameCorePhaseDrawShadow},
    {"DrawSolidBG", -1500, gameCorePhaseDrawSolidBG},
    {"DrawSolidEdge", -1100, gameCorePhaseDrawSolidEdge},
    {"DrawSolidDungeon", -1600, gameCorePhaseDrawSolidDungeon},
    {"DrawPreEffect", -1800, gameCorePhaseDrawMode5},
    {"DrawSolid", -2000, gameCorePhaseDrawSolid},
    {"DrawEffect", -3000, gameCorePhaseDrawMode5},
    {"DrawPostEffect", -4000, gameCorePhaseDrawPostEffect},
    {"DrawScreen", -5000, gameCorePhaseDrawScreen},
};

PruvTask* phase(GamePhase p) {
  if (g_core == nullptr) return nullptr;
  PruvTask* t = g_core->phaseTask[static_cast<int32_t>(p)];
  // The stored pointer is checked on each lookup, so a phase killed from elsewhere reads as null
  // and not as a usable parent.
  return gameCoreLive(gtfGetManager(), t) ? t : nullptr;
}

PruvTask* addUnder(GamePhase p, uint32_t flags, const char* name, int32_t priority, GameTaskCallback callback,
                   void* work) {
  PruvTask* parent = phase(p);
  // Without its phase a task would run at the top level, outside the frame's order.
  if (parent == nullptr) return nullptr;
  return gtfGetManager()->CreateTask(parent, flags, name, 0, priority, callback, work);
}

// The hook tables take plain function pointers, which cannot carry a phase with them. The template
// makes one function per phase with the signature the tables expect.
template <GamePhase P>
PruvTask* adder(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(P, kNoCalls, name, priority, callback, work);
}

template <GamePhase P>
PruvTask* adderFull(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(P, 0, name, priority, callback, work);
}

// Keeps the counter at 0 or above: 1 with a delta of -3 becomes 0. A removal that arrives after
// gameCoreResetDrawCounts would otherwise leave it negative, and later additions would be counted
// short.
void clampAdd(int32_t& counter, int32_t delta) {
  counter += delta;
  if (counter < 0) counter = 0;
}

void addModels(int32_t delta) { gameCoreAddModelCount(delta); }
void addCasters(int32_t delta) { gameCoreAddShadowCasterCount(delta); }

void cameraEyeHook(float out[3]) { gameCoreGetCameraEye(&out[0], &out[1], &out[2]); }

// ---- Steps (until the boot sequence drives set-up and tear-down) ----

bool g_previewFraming = false;

// Eye at (0, 1.2, 4) looking at (0, 0.8, 0).
void framePreview() {
  gameCoreSetCameraTarget(0.0f, 0.8f, 0.0f);
  // The eye is 0.4 above the target and 4 in front of it, so the distance is about 4.02 and the
  // pitch about -5.7 degrees. gameCoreGetCameraEye turns these back into (0, 1.2, 4).
  gameCoreSetCameraDistance(std::sqrt(0.4f * 0.4f + 4.0f * 4.0f));
  gameCoreSetCameraPitch(-std::atan2(0.4f, 4.0f));
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetFov(45.0f);
}

// The steps found in place by wrap. gameStart and gameTerminate call them, so registering the core
// adds to the start and end instead of replacing them.
SysStepFn g_gameStart = nullptr;
SysStepFn g_gameTerminate = nullptr;

bool gameStart(const EngineConfig& config) {
  gameCoreStartWindowTask();
  gameCoreStartMultimediaTask();
  gameCoreStartChronoWaveLoader();
  gameCoreStartScriptLoader();
  // A failed set-up is logged but does not stop the start: the earlier step still runs, and its
  // result is the one returned.
  if (!gameCoreSetup()) QV_LOG_ERROR("game core: set-up failed; the frame has no draw phases");
  else if (g_previewFraming) framePreview();
  // The start-up veil: from black to the picture over half a second, easing out.
  if (ScreenFade_Exists()) {
    ScreenFade_Set(0.0f, 0.0f, 0.0f, 1.0f);
    ScreenFade_StartAlpha(0.0f, 0.5f, 0, 2);
    QV_LOG_INFO("game core: screen fade fading in");
  }
  return g_gameStart == nullptr || g_gameStart(config);
}

bool gameTerminate(const EngineConfig& config) {
  // The reverse of the start: the earlier step ends first, while the core still exists for it,
  // then the core, and the window task last.
  const bool ok = g_gameTerminate == nullptr || g_gameTerminate(config);
  gameCoreTerminate();
  gameCoreStopWindowTask();
  return ok;
}

// Numbers outside 1 to 4 fall back to parameter 0.
float bloomParamHook(int32_t n) {
  switch (n) {
    case 1: return gameCoreGetBloomParam1();
    case 2: return gameCoreGetBloomParam2();
    case 3: return gameCoreGetBloomParam3();
    case 4: return gameCoreGetBloomParam4();
    default: return gameCoreGetBloomParam0();
  }
}

void wrap(SysStep step, SysStepFn ours, SysStepFn* previous) {
  // Without this test a second registration would save our own function as the previous step, and
  // the step would then call itself without end.
  if (sysGetStep(step) == ours) return;
  *previous = sysGetStep(step);
  sysSetStep(step, ours);
}

}  // namespace

// ---- Internal ----

GameCore* gameCoreBlock() { return g_core; }

// Runs twice, from gameCoreRegisterSteps and again from gameCoreSetup. The adders are installed
// before any phase exists and return null until set-up has made them.
void gameCoreRegisterLayerHooks() {
  // The table is read, changed and written back, so entries not named here keep their values. The
  // effect and face tables further down are built new and passed whole.
  IsmGameCoreHooks ism = ism2GetGameCoreHooks();
  ism.addIsmAnmStartTask = adder<GamePhase::IsmAnmStart>;
  ism.addDrawSolidDungeonTask = adder<GamePhase::DrawSolidDungeon>;
  ism.addDrawSolidTask = adder<GamePhase::DrawSolid>;
  ism.addDrawEffectTask = adder<GamePhase::DrawEffect>;
  ism.addDrawSolidEdgeTask = adder<GamePhase::DrawSolidEdge>;
  ism.addDrawShadowTask = adder<GamePhase::DrawShadow>;
  ism.addModelCount = addModels;
  ism.addShadowCasterCount = addCasters;
  ism.viewProjection = gameCoreViewProjectionMatrix;
  ism.view = gameCoreViewMatrix;
  ism.cameraEye = cameraEyeHook;
  ism.cameraYaw = gameCoreGetCameraYaw;
  ism2SetGameCoreHooks(ism);

  EffectGameCoreHooks eff;
  eff.addDrawScreenTask = adder<GamePhase::DrawScreen>;
  eff.addDrawScreenTaskFull = adderFull<GamePhase::DrawScreen>;
  eff.addDrawEffectTask = adder<GamePhase::DrawEffect>;
  effSetGameCoreHooks(eff);

  FaceAnimeGameCoreHooks face;
  face.addStartTask = adder<GamePhase::FaceAnmStart>;
  face.addEndTask = adder<GamePhase::FaceAnmEnd>;
  faceAnimeSetGameCoreHooks(face);

  // The scripted camera films through the game camera and its post effects; its node reads are left
  // as they were set.
  WorkCameraCoreHooks cam = workCameraGetCoreHooks();
  cam.setCameraTarget = gameCoreSetCameraTarget;
  cam.setCameraPitch = gameCoreSetCameraPitch;
  cam.setCameraYaw = gameCoreSetCameraYaw;
  cam.setCameraRoll = gameCoreSetCameraRoll;
  cam.setCameraDistance = gameCoreSetCameraDistance;
  cam.setFov = gameCoreSetFov;
  cam.setDofEnable = gameCoreSetDofEnable;
  cam.setDofFocus = gameCoreSetDofFocus;
  cam.setDofRange = gameCoreSetDofRange;
  cam.setBloom = gameCoreSetBloom;
  cam.getBloomParam = bloomParamHook;
  cam.setBloomEnable = gameCoreSetBloomEnable;
  cam.setGlare = gameCoreSetGlare;
  cam.setGlareEnable = gameCoreSetGlareEnable;
  workCameraSetCoreHooks(cam);
}

// The slot indexes the name and flag tables without a range check, so it must be 0 to kHookCount -
// 1, that is 0 to 6.
void gameCoreSceneHookMissing(int32_t slot) { noteEmpty(static_cast<HookSlot>(slot)); }

// ---- Set-up and tear-down ----

bool gameCoreSetup() {
  // A second set-up is refused and leaves the running core as it is.
  if (g_core != nullptr) return false;
  void* block = mlMemory::IsSetUp() ? mlMemory::AllocInterface(sizeof(GameCore), "memGameCore") : nullptr;
  if (block == nullptr) {
    QV_LOG_ERROR("game core: the block could not be allocated");
    return false;
  }
  // The memory comes raw from the allocator and no constructor runs, so GameCore must stay a type
  // for which all-zero bytes are a valid start.
  std::memset(block, 0, sizeof(GameCore));
  g_core = static_cast<GameCore*>(block);
  g_core->sceneMode = kGameSceneSetUp;
  g_core->bgmId = 0;
  g_core->bootStep = 2;
  // Saves record the scene mode, and equipment and class changes inside a dungeon keep HP and
  // statuses: the game data reads the mode from here.
  dbSetSceneModeSource(gameCoreGetSceneMode);

  gameCoreResetCamera();
  const int32_t sh = sysGetScreenHeight();
  if (sh > 0) g_core->camera.aspect = static_cast<float>(sysGetScreenWidth()) / static_cast<float>(sh);
  gameCoreInitLights();
  // A new game starts with the post effects off; a camera reset turns them on again.
  g_core->camera.postFlags &= ~(kGamePostDof | kGamePostBloom | kGamePostGlare);

  // The work system, the model objects and the screen effects need the GPU and are started (and
  // ended) by their own layers' start-up steps, which run before the core; the core only hooks in.
  JS_SetUserCallbacks(gameCoreCameraAnglesCallback, gameCoreCameraSetCallbackHook);
  g_startedSpeed = !speedWorkExists() && speedWorkCreate(1.0f);
  // Portraits draw as children of the screen draw phase and are killed with the core's tasks.
  mpWorkSetTaskHooks(gameCoreAddDrawScreenTask, gameCoreKillTask);
  if (!mpWorkSystemInit()) QV_LOG_WARN("game core: the portrait runtime did not open; portraits stay blank");
  callHook(g_sceneHooks.loadingWindowCreate, kHookLoading);

  gameCoreRegisterLayerHooks();
  PruvTaskManager* manager = gtfGetManager();
  for (int32_t i = 0; i < kGamePhaseCount; ++i) {
    const PhaseDef& d = kPhases[i];
    g_core->phaseTask[i] = manager != nullptr ? manager->CreateTask(gtfWork(), 0, d.name, kGameCorePhaseKey,
                                                                   d.priority, d.callback, nullptr)
                                              : nullptr;
    // A missing phase does not fail the set-up. Its adders return null from then on, so whatever
    // belongs to that phase is not run.
    if (g_core->phaseTask[i] == nullptr) QV_LOG_ERROR("game core: the phase %s could not be created", d.name);
  }
  g_core->shadowCasterCount = 0;
  g_core->modelCount = 0;

  callHook(g_sceneHooks.registerBaseCommands, kHookBaseCommands);
  if (!ScreenFade_Exists()) ScreenFade_Create();
  // Has to follow the phase loop, because the script rows hang under the DrawEffect, DrawScreen
  // and DrawSolidBG tasks.
  gameCoreStartMgsTasks();
  // The scenes come last, when the phases, the script tasks and the screen fade have been set up
  // for them. gameCoreTerminate ends them in the opposite order.
  callHook(g_sceneHooks.slgCoreCreate, kHookSlg);
  callHook(g_sceneHooks.rpgCoreCreate, kHookRpg);
  callHook(g_sceneHooks.advInit, kHookAdv);
  QV_LOG_INFO("game core: frame skeleton ready with %d draw phases", kGamePhaseCount);
  return g_core != nullptr;
}

bool gameCoreTerminate() {
  if (g_core == nullptr) return false;
  // Set before the hooks run, so a scene that asks for the mode while shutting down sees that the
  // core is going away.
  g_core->sceneMode = kGameSceneTornDown;
  callHook(g_sceneHooks.advShutdown, kHookAdv);
  callHook(g_sceneHooks.rpgCoreDestroy, kHookRpg);
  callHook(g_sceneHooks.slgCoreDestroy, kHookSlg);
  gameCoreDropColorOverlay();
  PruvTaskManager* manager = gtfGetManager();
  // Each pointer is cleared as its phase is killed, so an adder called by a later step of the
  // tear-down gets null instead of a dying parent.
  for (PruvTask*& t : g_core->phaseTask) {
    if (gameCoreLive(manager, t)) manager->KillTask(t);
    t = nullptr;
  }
  gameCoreKillAllTasks();
  callHook(g_sceneHooks.dbCoreDestroy, kHookDb);
  mpWorkSystemTerm();
  // Cleared only after mpWorkSystemTerm, so the portrait runtime still has gameCoreKillTask at
  // hand while it ends.
  mpWorkSetTaskHooks(nullptr, nullptr);
  if (g_startedSpeed) speedWorkDestroy();
  if (JS_IsInitialised()) JS_SetUserCallbacks(nullptr, nullptr);
  g_startedSpeed = false;
  gameCoreForgetSound();
  mlMemory::FreeInterface(g_core);
  // Freed and cleared last, because the steps above still read the block: the overlay task, the
  // phases and the scene mode are all kept in it.
  g_core = nullptr;
  return true;
}

GameCore* gameCoreGet() { return g_core; }

// ---- Root tasks ----

bool gameCoreStartWindowTask() {
  // True means this call made the task; a window task that is already running gives false.
  if (gameCoreGetWindowTask() != nullptr) return false;
  return gameCoreStartWindowTask(gtfWork(), gtfWork()) != nullptr;
}

bool gameCoreStartMultimediaTask() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  PruvTask* task = findChild(gtfWork(), "Multimedia");
  if (task == nullptr) task = mmMultimediaTaskCreate(gtfWork());
  if (task == nullptr) return false;
  manager->SetTaskKey(task, kGameCoreTaskKey);
  // One below MgsCoreSound at -199999, so sound requests made by the scripts are there before this
  // task runs in the same frame.
  manager->SetTaskPriority(task, -200000);
  return true;
}

bool gameCoreStartChronoWaveLoader() { return startRoot("ChronoWaveLoader", -4, 0, chronoWaveLoaderTask); }
bool gameCoreStartScriptLoader() { return startRoot("ScriptLoader", -5, 0, scriptLoaderTask); }

bool gameCoreStartMgsTasks() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return false;
  // The priorities bracket the frame: -6 follows the two loaders at -4 and -5 and precedes the
  // first phases at -10, while MgsCoreEnd at -99999 lies after the last draw phase at -5000.
  bool ok = startRoot("MgsCoreStart", -6, 0, scriptFrameStartTask);
  if (ok) QV_LOG_INFO("game core: frame task MgsCoreStart runs the work frame");
  // The call stands before && ok on purpose: with ok first, one failed task would keep the
  // following ones from being started.
  ok = startRoot("MgsCoreEnd", -99999, 0, scriptFrameEndTask) && ok;
  ok = startRoot("MgsCoreSound", -199999, 0, scriptSoundTask) && ok;
  struct Row {
    GamePhase phase;
    const char* name;
    int32_t row;
  };
  const Row rows[] = {{GamePhase::DrawEffect, "MgsExecBegin3D", kJsRowBegin3D},
                      {GamePhase::DrawEffect, "MgsExec3D", kJsRow3D},
                      {GamePhase::DrawScreen, "MgsExec2D", kJsRow2D},
                      {GamePhase::DrawSolidBG, "MgsExecBG", kJsRowBG}};
  for (const Row& r : rows) {
    PruvTask* parent = phase(r.phase);
    // A missing phase, or a row task that is there already, is passed over without changing the
    // result.
    if (parent == nullptr || findChild(parent, r.name) != nullptr) continue;
    // The row number itself travels in the work pointer, so there is no record to allocate or
    // free, and the pointer must not be followed.
    ok = manager->CreateTask(parent, kNoCalls, r.name, 0, 0, scriptRowTask,
                             reinterpret_cast<void*>(static_cast<intptr_t>(r.row))) != nullptr &&
         ok;
  }
  return ok;
}

void gameCoreRegisterSteps() {
  // Registered before the start-up runs, so the lower layers leave the phases to the core.
  gameCoreRegisterLayerHooks();
  // The window reports an activation change while minimised: the event scene stops auto-advancing.
  libWinHooks().stopEventAutoModes = [] { gameCoreStopAdvAutoModes(false); };
  wrap(SysStep::GameStart, gameStart, &g_gameStart);
  wrap(SysStep::GameTerminate, gameTerminate, &g_gameTerminate);
  gameSceneFlowRegister();
}

// Read once, in gameStart after a successful set-up, so it has no effect when changed later.
void gameCoreSetPreviewFraming(bool on) { g_previewFraming = on; }

// Creation hooks are called from gameCoreSetup, so the table must be in place before that. Hooks
// set later are used only for what is still to come, such as shutdown.
void gameCoreSetSceneHooks(const GameCoreSceneHooks& hooks) { g_sceneHooks = hooks; }
const GameCoreSceneHooks& gameCoreGetSceneHooks() { return g_sceneHooks; }

// ---- Task operations ----

PruvTask* gameCoreCreateTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                             GameTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  // The parent is passed on as given. The phase adders are stricter and create nothing when their
  // phase is missing.
  return manager != nullptr ? manager->CreateTask(parent, flags, name, key, priority, callback, work) : nullptr;
}

PruvTask* gameCoreCreateRootTask(uint32_t flags, const char* name, int32_t key, int32_t priority,
                                 GameTaskCallback callback, void* work) {
  return gameCoreCreateTask(gtfWork(), flags, name, key, priority, callback, work);
}

PruvTask* gameCoreCreateRootDrawTask(const char* name, int32_t priority, GameTaskCallback callback) {
  return gameCoreCreateTask(gtfWork(), 0, name, 0, priority, callback, nullptr);
}

void gameCoreKillTask(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  // A null pointer, or one to a task already dead or no longer owned by the manager, is ignored,
  // so callers need not track whether their task ended by itself.
  if (gameCoreLive(manager, task)) manager->KillTask(task);
}

// Every task below the two roots; the roots themselves belong to the task framework.
void gameCoreKillAllTasks() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return;
  for (PruvTask* root : {gtfWork(), gtfRender()}) {
    if (root == nullptr) continue;
    // Killed records may stay linked until the pass ends: collect first, then kill.
    std::vector<PruvTask*> children;
    for (PruvTask* t = manager->GetFirstChild(root); t != nullptr; t = manager->GetNext(t))
      if (!manager->IsDead(t)) children.push_back(t);
    for (PruvTask* t : children)
      if (gameCoreLive(manager, t)) manager->KillTask(t);
  }
}

void* gameCoreAlloc(size_t size, const char* tag) {
  // Null while the memory system is not set up, so a caller must test the result.
  return mlMemory::IsSetUp() ? mlMemory::AllocInterface(size, tag) : nullptr;
}

PruvTask* gameCoreGetPhaseTask(GamePhase p) { return phase(p); }

PruvTask* gameCoreAddPhaseTask(GamePhase p, uint32_t flags, const char* name, int32_t priority,
                               GameTaskCallback callback, void* work) {
  return addUnder(p, flags, name, priority, callback, work);
}

// Generates the public adders, one per phase. The result is null when the phase is not alive, and
// the task is given key 0.
#define QV_GAME_ADDER(fn, p, flags)                                                                \
  PruvTask* fn(const char* name, int32_t priority, GameTaskCallback callback, void* work) {        \
    return addUnder(GamePhase::p, flags, name, priority, callback, work);                         \
  }
QV_GAME_ADDER(gameCoreAddIsmAnmStartTask, IsmAnmStart, kNoCalls)
QV_GAME_ADDER(gameCoreAddIsmAnmEndTask, IsmAnmEnd, kNoCalls)
QV_GAME_ADDER(gameCoreAddFaceAnmStartTask, FaceAnmStart, kNoCalls)
QV_GAME_ADDER(gameCoreAddFaceAnmEndTask, FaceAnmEnd, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawShadowTask, DrawShadow, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawSolidBGTask, DrawSolidBG, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawSolidEdgeTask, DrawSolidEdge, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawSolidDungeonTask, DrawSolidDungeon, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawPreEffectTask, DrawPreEffect, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawSolidTask, DrawSolid, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawEffectTask, DrawEffect, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawScreenTask, DrawScreen, kNoCalls)
QV_GAME_ADDER(gameCoreAddDrawPostEffectTaskFull, DrawPostEffect, 0)
QV_GAME_ADDER(gameCoreAddDrawScreenTaskFull, DrawScreen, 0)
#undef QV_GAME_ADDER

PruvTask* gameCoreGetDrawShadowTask() { return phase(GamePhase::DrawShadow); }
PruvTask* gameCoreGetDrawSolidBGTask() { return phase(GamePhase::DrawSolidBG); }
PruvTask* gameCoreGetDrawSolidEdgeTask() { return phase(GamePhase::DrawSolidEdge); }
PruvTask* gameCoreGetDrawPreEffectTask() { return phase(GamePhase::DrawPreEffect); }
PruvTask* gameCoreGetDrawSolidTask() { return phase(GamePhase::DrawSolid); }
PruvTask* gameCoreGetDrawEffectTask() { return phase(GamePhase::DrawEffect); }
PruvTask* gameCoreGetDrawPostEffectTask() { return phase(GamePhase::DrawPostEffect); }
PruvTask* gameCoreGetDrawScreenTask() { return phase(GamePhase::DrawScreen); }
PruvTask* gameCoreGetDrawSolidDungeonTask() { return phase(GamePhase::DrawSolidDungeon); }

// ---- State words ----

int32_t gameCoreSetSceneMode(int32_t mode) {
  // Returns the mode that was in force, so a caller can put it back later; without a core nothing
  // is stored and the answer is 0.
  if (g_core == nullptr) return 0;
  const int32_t previous = g_core->sceneMode;
  g_core->sceneMode = mode;
  return previous;
}
// Set-up registers this as the game data's source for the scene mode. It stays registered after
// tear-down and then answers 0.
int32_t gameCoreGetSceneMode() { return g_core != nullptr ? g_core->sceneMode : 0; }
void gameCoreSetBootStep(int32_t step) {
  if (g_core != nullptr) g_core->bootStep = step;
}
int32_t gameCoreGetBootStep() { return g_core != nullptr ? g_core->bootStep : 0; }

void gameCoreResetDrawCounts() {
  if (g_core == nullptr) return;
  g_core->shadowCasterCount = 0;
  g_core->modelCount = 0;
}
int32_t gameCoreGetShadowCasterCount() { return g_core != nullptr ? g_core->shadowCasterCount : 0; }
int32_t gameCoreGetModelCount() { return g_core != nullptr ? g_core->modelCount : 0; }
void gameCoreAddShadowCasterCount(int32_t delta) {
  if (g_core != nullptr) clampAdd(g_core->shadowCasterCount, delta);
}
void gameCoreAddModelCount(int32_t delta) {
  if (g_core != nullptr) clampAdd(g_core->modelCount, delta);
}

bool gameCoreNoOp() { return false; }

void gameCoreStopAdvAutoModes(bool flag) {
  // Only false acts; true returns without calling the hook. The minimised-window callback set in
  // gameCoreRegisterSteps passes false.
  if (flag) return;
  callHook(g_sceneHooks.advStopAutoModes, kHookAdvAuto);
}
