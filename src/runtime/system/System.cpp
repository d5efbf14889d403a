/*
 * Drives the engine's life from three tables of steps: start-up, one frame and shutdown. Each
 * entry is run through sysRunStep, which finds its function in a registry; sysFillRuntimeSteps
 * puts the functions written here into it, and other services register theirs. SystemInitialize
 * comes first, then SystemMainLoop, then SystemFinalize. They share g_work, the system object,
 * which the WorkCreate step makes and the WorkFree step deletes; the accessors check it for null
 * and answer with a neutral value outside its life.
 */
#include "runtime/system/System.h"

#include <array>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFrameGate.h"
#include "platform/os/Clock.h"
#include "platform/os/System.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/store/StoreService.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/SystemInternal.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/system/SystemWork.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"
#include "runtime/util/StrConv.h"
#include "runtime/window/LibWin.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

// A condition for the start-up table. It is asked when the step's turn comes, against the
// configuration current at that moment, which after WorkCreate is the object's copy.
bool hasAddonLabel(const EngineConfig& config) { return config.addonLabel[0] != '\0'; }
bool hasAddonFolders(const EngineConfig& config) { return config.addonFolders != nullptr; }

// The engine's order of things. Start-up stops at the first required step that fails and leaves what
// was started running; the other steps' results are ignored. Shutdown runs every step.
struct StartupStep {
  SysStep step;
  // A failed step with false here is passed over and the next one runs.
  bool required;
  // Null means the step applies to every configuration.
  bool (*applies)(const EngineConfig& config);
};

// The order carries dependencies: systemTextOpen fails while g_work is null, so SystemTextOpen has
// to stay behind WorkCreate, and being required it would otherwise stop start-up.
constexpr StartupStep kStartup[] = {
    {SysStep::RandInit, true, nullptr},
    {SysStep::WorkCreate, true, nullptr},
    {SysStep::SystemTextOpen, true, nullptr},
    {SysStep::AddonFolders, false, hasAddonFolders},
    {SysStep::StrConvInit, false, nullptr},
    {SysStep::MatrixInit, false, nullptr},
    {SysStep::ModuleLoad, false, nullptr},
    {SysStep::SaveDataStart, true, nullptr},
    {SysStep::GraphicsMemoryInit, false, nullptr},
    {SysStep::GraphicsInit, true, nullptr},
    {SysStep::RendererSetup, false, nullptr},
    {SysStep::PrimBatcherInit, true, nullptr},
    {SysStep::HeapSetup, true, nullptr},
    {SysStep::MountCacheInit, false, nullptr},
    {SysStep::SoundCoreInit, true, nullptr},
    {SysStep::FileManagerInit, true, nullptr},
    {SysStep::FileAddonLabel, false, hasAddonLabel},
    {SysStep::DataPathInit, false, nullptr},
    {SysStep::WindowSystemInit, true, nullptr},
    {SysStep::ScriptLoaderInit, true, nullptr},
    {SysStep::PadInit, false, nullptr},
    {SysStep::TaskInit, true, nullptr},
    {SysStep::UserThreadInit, false, nullptr},
    {SysStep::TrophyCreate, false, nullptr},
    {SysStep::TouchInit, false, nullptr},
};

// One presented frame.
constexpr SysStep kFrame[] = {
    SysStep::PadUpdate,   SysStep::TouchUpdate,   SysStep::FrameSetup,    SysStep::TextureUpdate,
    SysStep::FileUpdate,  SysStep::WindowClear,   SysStep::TaskRun,       SysStep::PrimFlush,
    SysStep::EndScene,    SysStep::TrophyUpdate,  SysStep::CommonDialog,  SysStep::FrameEnd,
    SysStep::FrameCapture, SysStep::SwapBuffers,  SysStep::PrimNextFrame, SysStep::GraphicsMemoryFlip,
    SysStep::CountFrame,  SysStep::StoreCallbacks,
};

// Mostly the start-up in reverse; the sound core is stopped early (its players may still read files)
// and released last, after the file manager.
constexpr SysStep kShutdown[] = {
    SysStep::TrophyDestroy,  SysStep::TouchTerm,        SysStep::UserThreadTerm,  SysStep::TaskTerm,
    SysStep::PadTerm,        SysStep::WindowSystemTerm, SysStep::SoundStopAll,    SysStep::DataPathTerm,
    SysStep::PrimBatcherTerm,
    SysStep::MountCacheTerm, SysStep::GraphicsTerm,     SysStep::ModuleUnload,    SysStep::StrConvTerm,
    SysStep::AddonFoldersFree, SysStep::SystemTextClose, SysStep::WorkFree,       SysStep::FileManagerTerm,
    SysStep::SoundCoreTerm,  SysStep::RandTerm,
};

// Owned here. Non-null also means "initialised": SystemInitialize refuses to run while it is set.
SystemWork* g_work = nullptr;
// Hands the name from SystemInitialize to workCreate, because a step function receives nothing but
// the configuration. The text is borrowed, not copied; workCreate makes the lasting copy.
const char* g_startName = "";
bool g_pacing = true;

// The configuration the steps see: the object's copy while it lives.
const EngineConfig& currentConfig(const EngineConfig& fallback) {
  return g_work != nullptr ? g_work->config : fallback;
}

// Built once, on the first call, and kept in static storage, so the reference stays good after the
// system object is gone. The last shutdown steps rely on that.
const EngineConfig& defaultConfig() {
  static const EngineConfig config = [] {
    EngineConfig c;
    EngineConfigSetDefault(&c);
    return c;
  }();
  return config;
}

// Steps of the system object itself ---------------------------------------------------------------------

bool workCreate(const EngineConfig& config) {
  auto* work = new (std::nothrow) SystemWork();
  if (work == nullptr) {
    QV_LOG_ERROR("system: no memory for the system object");
    return false;
  }
  work->config = config;
  // The name can still be null if another caller runs the step with a cleared pointer, so it is
  // checked again before strlen.
  const char* name = g_startName != nullptr ? g_startName : "";
  // The buffer keeps one place for the terminator: a name of exactly kSysNameSize characters
  // already loses its last one.
  if (std::strlen(name) >= static_cast<size_t>(kSysNameSize)) {
    QV_LOG_WARN("system: name \"%s\" cut to %d characters", name, kSysNameSize - 1);
  }
  std::strncpy(work->name, name, kSysNameSize - 1);
  // strncpy writes no terminator when the name fills the whole count, so the last byte is set by
  // hand.
  work->name[kSysNameSize - 1] = '\0';
  // The title falls back to the object's own name buffer. The pointer then leads into the object
  // itself, so it lives as long as the object does, and a byte copy of the object would still
  // point into the first one.
  if (work->config.titleId == nullptr) work->config.titleId = work->name;
  work->busyCount = 0;
  work->systemFlag = 0;
  // Published last, once the fields are filled in, because from here on the accessors and
  // currentConfig read through it.
  g_work = work;
  return true;
}

bool systemTextOpen(const EngineConfig&) { return g_work != nullptr && sysTextOpen(*g_work); }

bool addonFolders(const EngineConfig& config) {
  return sysSetAddonFolders(config.addonFolders, config.addonFolderCount);
}

// Has to run before WorkFree, since the folder block is reached through the object. Without an
// object there is nothing to free and the step still succeeds.
bool addonFoldersFree(const EngineConfig&) {
  if (g_work != nullptr) sysFreeAddonFolders(*g_work);
  return true;
}

bool systemTextClose(const EngineConfig&) {
  if (g_work != nullptr) sysTextClose(*g_work);
  return true;
}

// The configuration passed to this step is normally the object's own copy, so it dies with the
// delete and must not be read afterwards. Clearing the pointer sends the accessors back to their
// neutral values and lets SystemInitialize run again.
bool workFree(const EngineConfig&) {
  delete g_work;
  g_work = nullptr;
  return true;
}

// Steps the runtime does itself ---------------------------------------------------------------------

bool randStart(const EngineConfig&) { return randInit(0); }
bool strConvStart(const EngineConfig&) { return strConvInit(); }
bool moduleLoad(const EngineConfig&) { return sysModuleLoad(7) >= 0; }

// Setup reports success as 0, which is turned into the true that a step returns. The same holds
// for gtfInit in taskStart.
bool heapSetup(const EngineConfig& c) {
  return mlMemory::Setup(c.interfaceHeapSize, c.interfaceHeapGranule, c.resourceHeapSize,
                         c.resourceHeapGranule) == 0;
}

bool taskStart(const EngineConfig&) { return gtfInit() == 0; }

bool windowClear(const EngineConfig&) {
  libWinClearAtPresent();
  return true;
}

// Reports failure when there is no task manager, yet the frame goes on: runFrameSteps does not
// look at step results.
bool taskRun(const EngineConfig&) {
  PruvTaskManager* manager = gtfGetManager();
  return manager != nullptr && manager->Run(nullptr, 2);
}

// A negative result is the failure, as in moduleLoad, but this step is required, so here it ends
// start-up.
bool saveDataStart(const EngineConfig&) { return sysAppUtilStart() >= 0; }

bool commonDialog(const EngineConfig&) {
  sysAppUtilCommonDialogUpdate(nullptr, nullptr);
  return true;
}

bool swapBuffers(const EngineConfig&) {
  libWinSwapBuffers();
  return true;
}

bool countFrame(const EngineConfig&) {
  libWinCountFrame();
  return true;
}

bool storeCallbacks(const EngineConfig&) {
  steamRunCallbacks();
  return true;
}

bool taskTerm(const EngineConfig&) {
  gtfTerm();
  return true;
}

bool moduleUnload(const EngineConfig&) {
  for (uint16_t module : {7, 10, 5, 9}) sysModuleUnload(module);
  return true;
}

bool strConvStop(const EngineConfig&) { return strConvTerm(); }

bool randStop(const EngineConfig&) {
  randTerm();
  return true;
}

// Waits out what is left of the target period since the last deadline, in real time. A deadline more
// than a period away from now (a pause, a slow frame, a clock that jumped) starts the count afresh.
void paceFrame(uint64_t& deadline, uint32_t period) {
  // The deadline is left as it was while pacing is off. Once pacing returns, an old deadline fails
  // the test below and the count starts afresh.
  if (!g_pacing || period == 0) return;
  const uint64_t now = platform::os::monotonicMicros();
  // With a period of 16667 and a deadline of 100000, a call at 95000 sleeps 5000 and the next
  // deadline is 116667. A call at 110000 is late by less than a period: it does not sleep and the
  // next deadline is again 116667, so the lost time is caught up. A call at 120000 is past 116667
  // and restarts with a deadline of 136667, without sleeping. A deadline of 0 marks the first
  // frame.
  if (deadline == 0 || now > deadline + period || deadline > now + period) {
    deadline = now + period;
    return;
  }
  if (now < deadline) platform::os::sleepMicros(deadline - now);
  // Counted from the old deadline and not from the present time, so that sleeping a little too
  // long does not add up over many frames.
  deadline += period;
}

// The frame's time passes: a frame-driven game clock moves on by one frame of the target rate at once,
// a real one is waited for.
void endFrameTime(uint64_t& deadline, const CTimeFPS& clock) {
  if (platform::os::frameDrivenClock()) {
    platform::os::advanceFrameDrivenClock(clock.GetTargetRate());
    return;
  }
  paceFrame(deadline, clock.GetTargetPeriod());
}

}  // namespace

// Writes just the slots named below and leaves the others as they are. The registry clears the
// table before the call, so the rest stay empty until their owners register.
void sysFillRuntimeSteps(std::array<SysStepFn, static_cast<size_t>(SysStep::Count)>& fns) {
  auto set = [&fns](SysStep step, SysStepFn fn) { fns[static_cast<size_t>(step)] = fn; };
  set(SysStep::RandInit, randStart);
  set(SysStep::WorkCreate, workCreate);
  set(SysStep::SystemTextOpen, systemTextOpen);
  set(SysStep::AddonFolders, addonFolders);
  set(SysStep::StrConvInit, strConvStart);
  set(SysStep::ModuleLoad, moduleLoad);
  set(SysStep::SaveDataStart, saveDataStart);
  set(SysStep::HeapSetup, heapSetup);
  set(SysStep::TaskInit, taskStart);
  set(SysStep::WindowClear, windowClear);
  set(SysStep::TaskRun, taskRun);
  set(SysStep::CommonDialog, commonDialog);
  set(SysStep::SwapBuffers, swapBuffers);
  set(SysStep::CountFrame, countFrame);
  set(SysStep::StoreCallbacks, storeCallbacks);
  set(SysStep::TaskTerm, taskTerm);
  set(SysStep::ModuleUnload, moduleUnload);
  set(SysStep::StrConvTerm, strConvStop);
  set(SysStep::AddonFoldersFree, addonFoldersFree);
  set(SysStep::SystemTextClose, systemTextClose);
  set(SysStep::WorkFree, workFree);
  set(SysStep::RandTerm, randStop);
}

SystemWork* sysGetWork() { return g_work; }

// Gives out memory inside the system object, so the pointer is good until WorkFree. Without an
// object, or for a stack other than 0 and 1, the result is null with a depth of 0. The depth
// pointer may be null.
float* sysGetMatrixStackStorage(int stack, int32_t* depthOut) {
  int32_t depth = 0;
  float* storage = nullptr;
  if (g_work != nullptr && stack == 0) {
    storage = &g_work->matrixStack0[0][0];
    depth = kSysMatrixStack0Depth;
  } else if (g_work != nullptr && stack == 1) {
    storage = &g_work->matrixStack1[0][0];
    depth = kSysMatrixStack1Depth;
  }
  if (depthOut != nullptr) *depthOut = depth;
  return storage;
}

// After a failure past WorkCreate the object still exists, and a second call is refused until
// SystemFinalize has run.
bool SystemInitialize(const char* name, const EngineConfig* config) {
  if (g_work != nullptr) {
    QV_LOG_ERROR("system: already initialised");
    return false;
  }
  const EngineConfig& given = config != nullptr ? *config : defaultConfig();
  g_startName = name != nullptr ? name : "";
  for (const StartupStep& s : kStartup) {
    // Looked up anew for each step: the steps up to WorkCreate get the caller's record, the later
    // ones the object's copy with its title filled in.
    const EngineConfig& current = currentConfig(given);
    if (s.applies != nullptr && !s.applies(current)) continue;
    // The step is run before its required mark is looked at. With the two tests swapped, the
    // optional steps would not run at all.
    if (!sysRunStep(s.step, current) && s.required) {
      QV_LOG_ERROR("system: start-up failed at %s", sysStepName(s.step));
      return false;
    }
  }
  return true;
}

namespace {

// The frame-cost meter: main-thread CPU time over a window of frames, and the part of it spent inside
// the GL driver's calls (a software driver does its vertex and upload work there, on this thread).
struct FrameCost {
  // Length of the window in frames; 0 turns the meter off.
  int32_t period = 0;
  int32_t frames = 0;
  // This sum and the next are in microseconds and cover the current window.
  int64_t total = 0;
  int64_t driver = 0;
  uint64_t firstFrame = 0;
  platform::gpu::GlCallCounts calls;  // the totals when the window began
};
FrameCost g_frameCost;

void runFrameSteps(const EngineConfig& config) {
  FrameCost& c = g_frameCost;
  // With the meter off the steps run without any clock reads.
  if (c.period <= 0) {
    for (SysStep step : kFrame) sysRunStep(step, config);
    return;
  }
  if (c.frames == 0) {
    c.firstFrame = libWinGetFrameCount();
    c.calls = platform::gpu::glCalls();
  }
  // The driver's time is a running total, so its value before the steps is taken off the value
  // after them. The CPU clock is handled the same way, which leaves sleeps and the pacing wait out
  // of the cost.
  const int64_t driverBefore = platform::gpu::GlDriverTime::micros;
  const int64_t start = platform::os::threadCpuMicros();
  for (SysStep step : kFrame) sysRunStep(step, config);
  c.total += platform::os::threadCpuMicros() - start;
  c.driver += platform::gpu::GlDriverTime::micros - driverBefore;
  // Nothing is logged until the window is full. With 120 frames and a total of 600000
  // microseconds, the line reads 5.00 ms a frame; a window begun at frame 300 is shown as 300-419.
  if (++c.frames < c.period) return;
  QV_LOG_INFO("frame cost: frames %llu-%llu, main thread %.2f ms a frame, %.2f ms of it inside the GL driver; "
              "peak memory %lld KiB",
              static_cast<unsigned long long>(c.firstFrame), static_cast<unsigned long long>(c.firstFrame + c.frames - 1),
              static_cast<double>(c.total) / 1000.0 / c.frames, static_cast<double>(c.driver) / 1000.0 / c.frames,
              static_cast<long long>(platform::os::peakResidentKiB()));
  const platform::gpu::GlCallCounts& now = platform::gpu::glCalls();
  const double n = c.frames;
  QV_LOG_INFO("frame cost: GL calls a frame: %.1f draws, %.1f clears, %.1f program binds, %.1f texture binds, "
              "%.1f uniform writes, %.1f buffer storages, %.1f state sets, %.1f fragment state changes",
              static_cast<double>(now.draws - c.calls.draws) / n, static_cast<double>(now.clears - c.calls.clears) / n,
              static_cast<double>(now.programBinds - c.calls.programBinds) / n,
              static_cast<double>(now.textureBinds - c.calls.textureBinds) / n,
              static_cast<double>(now.uniformWrites - c.calls.uniformWrites) / n,
              static_cast<double>(now.bufferStorage - c.calls.bufferStorage) / n,
              static_cast<double>(now.stateSets - c.calls.stateSets) / n,
              static_cast<double>(now.fragmentChanges - c.calls.fragmentChanges) / n);
  // Clearing the record would also clear the period and switch the meter off, so the period is
  // carried over to the next window.
  const int32_t period = c.period;
  c = FrameCost{};
  c.period = period;
}

bool (*g_frameDrawn)() = nullptr;
// Shortest length of an undrawn frame's work, in microseconds.
constexpr uint64_t kUndrawnFrameMicros = 3000;
uint64_t g_undrawnFrames = 0;

}  // namespace

// Removing a check logs its count first, as the count is zeroed below. Putting one check in place
// of another starts a new count without logging the old one.
void sysSetFrameDrawCheck(bool (*drawn)()) {
  if (drawn == nullptr && g_frameDrawn != nullptr)
    QV_LOG_INFO("system: %llu of %llu frames were not drawn", static_cast<unsigned long long>(g_undrawnFrames),
                static_cast<unsigned long long>(libWinGetFrameCount()));
  g_frameDrawn = drawn;
  g_undrawnFrames = 0;
  // The loop can end on an undrawn frame with the gate still closed; opening it here lets later GL
  // work outside the loop through.
  if (drawn == nullptr) platform::gpu::GlFrameGate::closed = false;
}

// Starts a new window and drops a partly filled one. A negative number counts as 0. The driver's
// time is metered just while a period is set.
void sysSetFrameCostPeriod(int32_t frames) {
  g_frameCost = FrameCost{};
  g_frameCost.period = frames > 0 ? frames : 0;
  platform::gpu::GlDriverTime::metering = frames > 0;
}

void SystemMainLoop() {
  if (g_work == nullptr) {
    QV_LOG_ERROR("system: the frame loop needs SystemInitialize first");
    return;
  }
  // Refers into the system object, so SystemFinalize must not run until this function has
  // returned.
  CTimeFPS& clock = g_work->frameClock;
  clock.Reset();
  clock.Tick();
  // Overrides a rate set through sysSetFrameRate before the loop; a different rate has to be set
  // from inside it.
  clock.SetFrameRate(60.0f);
  clock.Tick();
  libWinPumpMessages();
  // A quit asked for during start-up ends here, before a first frame is run.
  if (libWinIsQuitRequested()) return;
  // Start-up (and every settings write it makes) is over from here on; tests wait for this line.
  QV_LOG_INFO("system: frame loop started");
  uint64_t deadline = 0;
  for (;;) {
    // An inactive window and a pending skip count both replace the frame with a wait: no steps run
    // and the deadline stands still. The clock tick and the message pump below still run, so a
    // quit or a return to activity is noticed.
    if (libWinIsInactive()) {
      libWinIdleWait();
    } else if (libWinGetSkipCount() != 0) {
      libWinSkipWait();
    } else {
      const bool undrawn = g_frameDrawn != nullptr && !g_frameDrawn();
      // Set for each frame, so the first drawn frame after undrawn ones opens the gate again.
      platform::gpu::GlFrameGate::closed = undrawn;
      const uint64_t start = undrawn ? platform::os::monotonicMicros() : 0;
      runFrameSteps(g_work->config);
      // An undrawn frame still lasts as long as a quickly drawn one: loads run on threads of their own,
      // and what waits for them a number of frames must see them come in as many frames as ever.
      if (undrawn) {
        ++g_undrawnFrames;
        const uint64_t spent = platform::os::monotonicMicros() - start;
        // Work that took 1200 microseconds is followed by a sleep of 1800. The usual pacing comes
        // after that.
        if (spent < kUndrawnFrameMicros) platform::os::sleepMicros(kUndrawnFrameMicros - spent);
      }
      endFrameTime(deadline, clock);
    }
    clock.Tick();
    libWinPumpMessages();
    if (libWinIsQuitRequested()) return;
  }
}

// Also clears up after a start-up that failed, as the object's own steps accept a missing object.
// The configuration is looked up before each step: those after WorkFree get the defaults. Step
// results are ignored, so the answer is true in every case.
bool SystemFinalize() {
  for (SysStep step : kShutdown) sysRunStep(step, currentConfig(defaultConfig()));
  return true;
}

// Frame clock -------------------------------------------------------------------------------------------

float sysGetFrameRate() { return g_work != nullptr ? g_work->frameClock.GetRate() : 60.0f; }

bool sysGetFlag78() { return g_work != nullptr && g_work->flag78 != 0; }

// Without an object the value is dropped, not kept for the next one.
void sysSetFlag78(bool set) {
  if (g_work != nullptr) g_work->flag78 = set ? 1 : 0;
}

int32_t sysGetFrameSteps() { return g_work != nullptr ? g_work->frameClock.GetSteps() : 1; }

void sysSetFrameRate(float rate) {
  if (g_work != nullptr) g_work->frameClock.SetFrameRate(rate);
}

// Takes a rate, despite the name, and passes it on as such.
void sysSetFixedFramePeriod(float rate) {
  if (g_work != nullptr) g_work->frameClock.SetFixedRate(rate);
}

bool sysIsFixedFramePeriod() { return g_work != nullptr && g_work->frameClock.IsFixedPeriod(); }

float sysGetFixedFrameRate() { return g_work != nullptr ? g_work->frameClock.GetFixedRate() : 0.0f; }

void sysStartStopwatch() {
  if (g_work != nullptr) g_work->frameClock.MarkTime();
}

uint64_t sysAddStopwatch() { return g_work != nullptr ? g_work->frameClock.AddSinceMark() : 0; }

// Held outside the system object, so it can be set before SystemInitialize and survives a
// shutdown. It has no effect with a frame-driven clock, where endFrameTime returns before pacing.
void sysSetFramePacing(bool enabled) { g_pacing = enabled; }

bool sysGetFramePacing() { return g_pacing; }
