#include "game/core/GameBoot.h"

#include <cstdio>
#include <cstring>

#include "anim2d/ssa/SsaGame.h"
#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbSteps.h"
#include "database/state/DbProgress.h"
#include "game/core/GameBootCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameErrorCatcher.h"
#include "game/core/GameLoading.h"
#include "game/core/GameWndRes.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/gpu/GrMemory.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "platform/os/System.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"
#include "runtime/window/LibWin.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"
#include "ui/font/WndFont.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr const char* kArchiveNames[] = {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"};
constexpr const char* kPatchName = "PATCH";
constexpr const char* kFontPath = "/window/font/sysfont.ffu";
constexpr int32_t kEntryArchiveStack = 0x4000;
constexpr int32_t kEntryArchiveAffinity = 0x70000;
constexpr uint32_t kPollMicros = 1000;
constexpr uint64_t kDefaultIdleLimit = 60ull * 1000 * 1000;

// ---- The services the archive thread uses ------------------------------------------------------------

// A volume someone bound already (a preview mode) stays as it is; a missing file is the caller's to
// report, so it is not logged here.
int32_t bindArchive(int32_t volume, const char* path) {
  switch (fsoBindArchiveIfUnbound(volume, path)) {
    case FsoBindResult::Bound:
    case FsoBindResult::AlreadyBound:
      return 1;
    case FsoBindResult::Absent:
      return 0;
    case FsoBindResult::Failed:
      break;
  }
  return -1;
}

// The listing ends with gdatInit; a listing that never started has nothing to wait for.
bool addonListDone() { return gdatIsReady() || !gdatIsStarted(); }

bool loadSystemFont() {
  return wndInstFontLoad(0, kGameFontAtlasWidth, kGameFontAtlasHeight, 1, kFsoVolumeSystem, kFontPath);
}

const char* findAddon(const char* fileName) {
  const GdatAddonEntry* e = gdatFindPath(fileName);
  return e != nullptr ? e->mountName.c_str() : nullptr;
}

int32_t createThread(const char* name, int32_t (*entry)(uint32_t, void*), int32_t priority) {
  return kernelCreateThread(name, entry, priority, kEntryArchiveStack, 0, kEntryArchiveAffinity, nullptr);
}

GameBootServices defaults() {
  GameBootServices s;
  s.bindArchive = bindArchive;
  s.addonListDone = addonListDone;
  s.fileSystemBusy = fsoIsBusy;
  s.loadSystemFont = loadSystemFont;
  s.findAddon = findAddon;
  s.addonFolderCount = sysGetAddonFolderCount;
  s.createThread = createThread;
  s.idleLimitMicros = kDefaultIdleLimit;
  return s;
}

GameBootServices g_services = defaults();
GameBootHooks g_hooks;
// The game core's own start and end steps, registered before the boot took the two steps over; the
// boot runs them at its place in the order (they bring the root tasks and the frame skeleton).
SysStepFn g_coreStart = nullptr;
SysStepFn g_coreTerminate = nullptr;
const EngineConfig* g_config = nullptr;

// ---- Boot state ----------------------------------------------------------------------------------------

struct BootState {
  PruvTask* starter = nullptr;
  PruvTask* initialize = nullptr;
  ArchiveBinderStatus* status = nullptr;
  std::atomic<int32_t> stage{0};
  uint64_t startMicros = 0;
  uint64_t elapsedMicros = 0;
  int32_t initStep = 0;
  int64_t tableFrames = 0;
  int64_t heldFrames[3] = {};
  bool databaseMissing = false;
  bool titleFrameNoted = false;
  bool warned[4] = {};
};
BootState g_boot;

void emptyHook(int which, const char* what) {
  if (g_boot.warned[which]) return;
  g_boot.warned[which] = true;
  QV_LOG_INFO("boot: nothing is registered for the %s yet; going on without it", what);
}

bool live(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

// ---- EntryArchive --------------------------------------------------------------------------------------

// True when the owner asked the thread to stop; then the thread has let go of everything but `busy`.
bool aborted(ArchiveBinderStatus* s) {
  if (s->abort.load(std::memory_order_acquire) == 0) return false;
  s->abortSeen.store(1, std::memory_order_release);
  return true;
}

int32_t finish(ArchiveBinderStatus* s) {
  s->busy.store(0, std::memory_order_release);
  return 0;
}

void bindAddons(ArchiveBinderStatus* s) {
  if (g_services.addonFolderCount() != 0) {
    char path[kFsoPathMax];
    std::snprintf(path, sizeof path, "app0:/data/%s.CPK", kPatchName);
    if (g_services.bindArchive(kFsoVolumePatch, path) > 0)
      QV_LOG_INFO("boot: %s bound to volume %d", kPatchName, kFsoVolumePatch);
  }
  for (int32_t volume = kFsoVolumeAddonFirst; volume <= kFsoVolumeAddonLast && !aborted(s); ++volume) {
    char name[16];
    char file[24];
    std::snprintf(name, sizeof name, "DL%02d", volume - 4);
    std::snprintf(file, sizeof file, "/%s.CPK", name);
    const char* folder = g_services.findAddon(file);
    if (folder == nullptr) continue;
    char path[kFsoPathMax];
    std::snprintf(path, sizeof path, "addcont0:%s%s", folder, file);
    if (g_services.bindArchive(volume, path) > 0)
      QV_LOG_INFO("boot: add-on archive %s bound to volume %d", name, volume);
    else
      QV_LOG_WARN("boot: add-on archive \"%s\" could not be bound; the game goes on without it", path);
  }
}

}  // namespace

int entryArchiveThread(uint32_t argSize, void* arg) {
  if (arg == nullptr || argSize < sizeof(ArchiveBinderStatus*)) return -1;
  ArchiveBinderStatus* s = nullptr;
  std::memcpy(&s, arg, sizeof s);
  if (s == nullptr) return -1;
  for (int32_t volume = 0; volume < 5; ++volume) {
    if (aborted(s)) return finish(s);
    char path[kFsoPathMax];
    std::snprintf(path, sizeof path, "app0:/data/%s.CPK", kArchiveNames[volume]);
    const int32_t bound = g_services.bindArchive(volume, path);
    if (bound <= 0) {
      // Nothing of the game runs without its archives: the boot stops and says which one.
      std::snprintf(s->missing, sizeof s->missing, "%s", path);
      s->failed.store(bound == 0 ? 1 : 2, std::memory_order_release);
      return finish(s);
    }
  }
  while (!g_services.addonListDone()) {
    if (aborted(s)) return finish(s);
    kernelDelayThread(kPollMicros);
  }
  if (!g_services.loadSystemFont()) QV_LOG_WARN("boot: the system font \"%s\" cannot be loaded; text stays empty", kFontPath);
  bindAddons(s);
  // A load that never ends must not hold the boot for ever.
  const uint64_t limit = platform::os::monotonicMicros() + g_services.idleLimitMicros;
  while (g_services.fileSystemBusy()) {
    if (aborted(s)) return finish(s);
    if (platform::os::monotonicMicros() > limit) {
      QV_LOG_WARN("boot: the file layer is still busy after %llu s; the boot goes on",
                  static_cast<unsigned long long>(g_services.idleLimitMicros / 1000000));
      break;
    }
    kernelDelayThread(kPollMicros);
  }
  return finish(s);
}

namespace {

// ---- GameSystemInitialize ------------------------------------------------------------------------------

void registerAndOpenTitle() {
  dbInitFormationChoice();  // formation 1, available and current, for the title's new game
  if (dbGetFormationChoice() != 1) QV_LOG_WARN("boot: the tables have no formation 1; no party formation is chosen");
  gameBootSetModelOverrideTextures();
  // The boot waited for the frame sheet, but the data may have filled the sprite table before it came.
  uiSpriteTableTakeLateFrameArt();
  wndResRegister();
  grMemSetSmallLimit(kGameSmallLimit);
  gameBootCoreSetBootStep(2);
  g_boot.elapsedMicros = platform::os::monotonicMicros() - g_boot.startMicros;
  g_boot.stage.store(3);
  QV_LOG_INFO("boot: the game is initialised after %.3f s; the title opens (peak memory so far %lld KiB)",
              static_cast<double>(g_boot.elapsedMicros) / 1e6,
              static_cast<long long>(platform::os::peakResidentKiB()));
  if (g_hooks.titleStart != nullptr)
    g_hooks.titleStart(0);
  else
    emptyHook(3, "title screen");
}

int systemInitializeTask(PruvTaskManager*, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    g_boot.initStep = 0;
    g_boot.stage.store(1);
    if (g_hooks.systemLoaderStart != nullptr)
      g_hooks.systemLoaderStart();
    else
      emptyHook(0, "start-up logos and save check");
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    if (task == g_boot.initialize) g_boot.initialize = nullptr;
    return kPruvRunChildren;
  }
  if (g_boot.initStep == 0) {
    if (g_hooks.systemLoaderIsRunning != nullptr && g_hooks.systemLoaderIsRunning()) return kPruvRunChildren;
    if (!gameWndResLoadTextures()) QV_LOG_WARN("boot: the window frame sheet cannot be requested; frames stay plain");
    g_boot.databaseMissing = !databaseStart();
    if (g_boot.databaseMissing) QV_LOG_ERROR("boot: no game database; the game goes on without its tables");
    g_boot.initStep = 1;
    g_boot.tableFrames = 0;
    for (int64_t& n : g_boot.heldFrames) n = 0;
    g_boot.stage.store(2);
    return kPruvRunChildren;
  }
  ++g_boot.tableFrames;
  // A database that could not be made has nothing to wait for.
  const bool tables = g_boot.databaseMissing || !dbCoreExists() || dbCoreIsReady();
  // The art is registered by its size, so the sheets must be in (or have failed) as well.
  const bool files = fsoIsLoading(2);
  const bool art = gameWndResTexturesSettled();
  const bool indicator = loadingIsShown();
  if (!tables || files || indicator || !art) {
    // What held the boot, for the start-up measurements.
    if (tables) ++g_boot.heldFrames[files ? 0 : (!art ? 1 : 2)];
    return kPruvRunChildren;
  }
  if (!g_boot.databaseMissing)
    QV_LOG_INFO("boot: database ready after %lld frames (then %lld more for urgent loads, %lld for the window art, "
                "%lld for the indicator)",
                static_cast<long long>(g_boot.tableFrames), static_cast<long long>(g_boot.heldFrames[0]),
                static_cast<long long>(g_boot.heldFrames[1]), static_cast<long long>(g_boot.heldFrames[2]));
  registerAndOpenTitle();
  return kPruvKill;
}

// ---- GameStarter ---------------------------------------------------------------------------------------

void warmRandom() {
  // With a fixed seed the clock must not decide how far the sequence has run: the run would not repeat.
  if (randSeedIsFixed()) {
    QV_LOG_INFO("boot: the random seed is fixed; no warm-up by the clock");
    return;
  }
  const auto draws = static_cast<int32_t>(kernelGetLocalTime() & 0xff);
  for (int32_t i = 0; i < draws; ++i) randGetRange(0, 100);
}

// A data set that is there but cannot be used is the player's to hear of: the watcher shows the
// reading-error message over whatever runs, and the player can quit from it. Without any data (a run
// for the previews) the line is all.
void stopBoot(const char* reason, bool tellPlayer) {
  QV_LOG_ERROR("boot: %s", reason);
  g_boot.stage.store(-1);
  if (tellPlayer) fsoSetError();
}

void freeStatus(ArchiveBinderStatus* s) {
  if (s == nullptr) return;
  if (s->thread >= 0) kernelJoinThread(s->thread, nullptr);
  delete s;
}

int starterCreate(PruvTaskManager*, PruvTask*) {
  auto* s = new ArchiveBinderStatus();
  g_boot.status = s;
  s->thread = g_services.createThread(kEntryArchiveName, entryArchiveThread, kEntryArchivePriority);
  ArchiveBinderStatus* arg = s;
  if (s->thread < 0 || kernelStartThread(s->thread, sizeof arg, &arg) < 0) {
    // Without the thread nobody would ever clear `busy`.
    if (s->thread >= 0) kernelDeleteThread(s->thread);
    s->thread = -1;
    s->busy.store(0);
    s->failed.store(2);
    std::snprintf(s->missing, sizeof s->missing, "the archive thread \"%s\" cannot be started", kEntryArchiveName);
    return kPruvRunChildren;
  }
  QV_LOG_INFO("boot: binding the archives on \"%s\"", kEntryArchiveName);
  return kPruvRunChildren;
}

void starterDestroy(PruvTask* task) {
  ArchiveBinderStatus* s = g_boot.status;
  if (task == g_boot.starter) g_boot.starter = nullptr;
  if (s == nullptr) return;
  s->abort.store(1, std::memory_order_release);
  while (s->busy.load(std::memory_order_acquire) == 1) kernelDelayThread(kPollMicros);
  freeStatus(s);
  g_boot.status = nullptr;
}

void buildFrame() {
  if (g_coreStart != nullptr && g_config != nullptr) {
    g_coreStart(*g_config);
  } else {
    gameBootCoreStartRootTasks();
    if (!gameBootCoreSetup()) QV_LOG_ERROR("boot: the frame skeleton could not be set up");
  }
  if (loadingWindowGet() == nullptr) loadingWindowCreate();
}

int starterRun(PruvTaskManager* manager) {
  ArchiveBinderStatus* s = g_boot.status;
  if (s == nullptr || s->busy.load(std::memory_order_acquire) == 1) return kPruvRunChildren;
  const int32_t failed = s->failed.load(std::memory_order_acquire);
  if (failed != 0) {
    char reason[224];
    if (s->thread < 0)
      std::snprintf(reason, sizeof reason, "%s; the game cannot start", s->missing);
    else
      std::snprintf(reason, sizeof reason, "the archive \"%s\" is %s; the game cannot start", s->missing,
                    failed == 1 ? "missing" : "broken");
    // The frame still runs without the game: the message window, the effects and the preview modes
    // need its tasks and phases.
    buildFrame();
    stopBoot(reason, failed != 1);
    return kPruvKill;
  }
  QV_LOG_INFO("boot: archives bound (volumes 0 to 4%s)", fsoIsVolumeBound(kFsoVolumeAddonFirst) ? ", add-ons" : "");
  // The post chain was reset when the graphics device started; a second reset here would throw away
  // the settings made since and wash the picture out.
  buildFrame();
  sysStartStopwatch();
  effTimeLeapInit();
  sysAddStopwatch();
  warmRandom();
  g_boot.initialize =
      manager->CreateTask(nullptr, 0, kGameSystemInitializeName, 0, 0, systemInitializeTask, nullptr);
  if (g_boot.initialize == nullptr) stopBoot("\"GameSystemInitialize\" cannot be created", true);
  return kPruvKill;
}

int bootStart(const EngineConfig&) {
  return gameStarterCreate() != nullptr;
}

bool gameStartStep(const EngineConfig& config) {
  g_config = &config;
  return bootStart(config) != 0;
}

bool gameTerminateStep(const EngineConfig& config) {
  gameTerminate();
  if (g_coreTerminate != nullptr) g_coreTerminate(config);
  g_config = nullptr;
  return true;
}

}  // namespace

int gameStarterTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) return starterCreate(manager, task);
  if (type == kPruvTaskDestroy) {
    starterDestroy(task);
    return kPruvRunChildren;
  }
  return starterRun(manager);
}

ArchiveBinderStatus* gameStarterStatus() { return g_boot.status; }

void gameBootSetHooks(const GameBootHooks& hooks) { g_hooks = hooks; }
const GameBootHooks& gameBootGetHooks() { return g_hooks; }

void gameBootSetServices(const GameBootServices* services) {
  const GameBootServices d = defaults();
  if (services == nullptr) {
    g_services = d;
    return;
  }
  g_services = *services;
  if (g_services.bindArchive == nullptr) g_services.bindArchive = d.bindArchive;
  if (g_services.addonListDone == nullptr) g_services.addonListDone = d.addonListDone;
  if (g_services.fileSystemBusy == nullptr) g_services.fileSystemBusy = d.fileSystemBusy;
  if (g_services.loadSystemFont == nullptr) g_services.loadSystemFont = d.loadSystemFont;
  if (g_services.findAddon == nullptr) g_services.findAddon = d.findAddon;
  if (g_services.addonFolderCount == nullptr) g_services.addonFolderCount = d.addonFolderCount;
  if (g_services.createThread == nullptr) g_services.createThread = d.createThread;
  if (g_services.idleLimitMicros == 0) g_services.idleLimitMicros = d.idleLimitMicros;
}

PruvTask* gameStarterCreate() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("boot: no task manager; the game cannot start");
    return nullptr;
  }
  g_boot.stage.store(0);
  g_boot.elapsedMicros = 0;
  g_boot.startMicros = platform::os::monotonicMicros();
  g_boot.titleFrameNoted = false;
  for (bool& w : g_boot.warned) w = false;
  if (!ssaGameInit()) QV_LOG_ERROR("boot: the sprite-animation runtime is not available; animations stay empty");
  errorCatcherStart();
  g_boot.starter = manager->CreateTask(gtfWork(), 0, kGameStarterName, 0, 0, gameStarterTask, nullptr);
  if (g_boot.starter == nullptr) QV_LOG_ERROR("boot: \"%s\" cannot be created; the game cannot start", kGameStarterName);
  return g_boot.starter;
}

void gameTerminate() {
  PruvTaskManager* manager = gtfGetManager();
  if (live(manager, g_boot.starter)) manager->KillTask(g_boot.starter);
  if (live(manager, g_boot.initialize)) manager->KillTask(g_boot.initialize);
  g_boot.starter = nullptr;
  g_boot.initialize = nullptr;
  loadingWindowDestroy();
  errorCatcherStop();
  databaseStop();
  gameBootCoreTerminate();
  ssaGameTerm();
}

int32_t gameBootGetStage() { return g_boot.stage.load(); }
uint64_t gameBootElapsedMicros() { return g_boot.elapsedMicros; }

void gameBootNoteTitleFrame() {
  if (g_boot.titleFrameNoted || g_boot.startMicros == 0) return;
  g_boot.titleFrameNoted = true;
  QV_LOG_INFO("boot: first title frame after %.3f s (peak memory so far %lld KiB, frame %llu)",
              static_cast<double>(platform::os::monotonicMicros() - g_boot.startMicros) / 1e6,
              static_cast<long long>(platform::os::peakResidentKiB()),
              static_cast<unsigned long long>(libWinGetFrameCount()));
}

void gameBootRegisterSteps() {
  // The boot takes both steps over and runs what was there (the game core's) at its place in the order.
  if (sysGetStep(SysStep::GameStart) != gameStartStep) g_coreStart = sysGetStep(SysStep::GameStart);
  if (sysGetStep(SysStep::GameTerminate) != gameTerminateStep) g_coreTerminate = sysGetStep(SysStep::GameTerminate);
  sysSetStep(SysStep::GameStart, gameStartStep);
  sysSetStep(SysStep::GameTerminate, gameTerminateStep);
  GameCoreSceneHooks hooks = gameCoreGetSceneHooks();
  hooks.loadingWindowCreate = [] { loadingWindowCreate(); };
  hooks.dbCoreDestroy = databaseStop;
  gameCoreSetSceneHooks(hooks);
}
