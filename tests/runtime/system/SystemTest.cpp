// System start-up, frame loop and shutdown through the step seam, with recording fakes in every step
// a later subsystem fills.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/os/Clock.h"
#include "platform/os/System.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/system/SystemWork.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"
#include "runtime/window/LibWin.h"

namespace {

using S = SysStep;

std::vector<SysStep> g_traced;  // every step as it starts
std::vector<SysStep> g_called;  // the registered fakes that ran
std::vector<SysStep> g_faked;   // the steps that have one

// Runs for steps with no function registered as well, so g_traced shows the full order while
// g_called shows just the fakes.
void traceStep(SysStep step, void*) { g_traced.push_back(step); }

// A step function receives the config but not its own step number, so the number is built into a
// separate instance for each step.
template <size_t I>
bool recordStep(const EngineConfig&) {
  g_called.push_back(static_cast<SysStep>(I));
  return true;
}

// A recording fake in every step the runtime leaves to others.
template <size_t... I>
void registerRecorders(std::index_sequence<I...>) {
  // Cleared because this runs again after each reset. The fold then visits every step number: an
  // empty slot gets its recorder and is noted in g_faked, while a slot the runtime has filled
  // keeps its own function.
  g_faked.clear();
  ((sysGetStep(static_cast<SysStep>(I)) == nullptr
        ? (void)(sysSetStep(static_cast<SysStep>(I), recordStep<I>), g_faked.push_back(static_cast<SysStep>(I)))
        : (void)0),
   ...);
}

bool failStep(const EngineConfig&) { return false; }

// The order for the fixture's config: its add-on label brings in FileAddonLabel, and without a
// folder list there is no AddonFolders step.
const std::vector<SysStep> kExpectedStartup = {
    S::RandInit,       S::WorkCreate,       S::SystemTextOpen,   S::StrConvInit,     S::MatrixInit,
    S::ModuleLoad,     S::SaveDataStart,    S::GraphicsMemoryInit, S::GraphicsInit,  S::RendererSetup,
    S::PrimBatcherInit, S::HeapSetup,       S::MountCacheInit,   S::SoundCoreInit,   S::FileManagerInit,
    S::FileAddonLabel, S::DataPathInit,     S::WindowSystemInit, S::ScriptLoaderInit, S::PadInit,
    S::TaskInit,       S::UserThreadInit,   S::TrophyCreate,     S::TouchInit};

// Not a mirror of start-up: the file manager, sound core and random steps come after WorkFree. No
// step here answers HeapSetup, which is why the tests release the heaps themselves.
const std::vector<SysStep> kExpectedShutdown = {
    S::TrophyDestroy,  S::TouchTerm,       S::UserThreadTerm,   S::TaskTerm,        S::PadTerm,
    S::WindowSystemTerm, S::SoundStopAll,   S::DataPathTerm,    S::PrimBatcherTerm,  S::MountCacheTerm,  S::GraphicsTerm,
    S::ModuleUnload,   S::StrConvTerm,     S::AddonFoldersFree, S::SystemTextClose, S::WorkFree,
    S::FileManagerTerm, S::SoundCoreTerm,  S::RandTerm};

const std::vector<SysStep> kExpectedFrame = {
    S::PadUpdate,  S::TouchUpdate, S::FrameSetup,   S::TextureUpdate, S::FileUpdate,     S::WindowClear,
    S::TaskRun,    S::PrimFlush,   S::EndScene,     S::TrophyUpdate,  S::CommonDialog,   S::FrameEnd,
    S::FrameCapture, S::SwapBuffers, S::PrimNextFrame, S::GraphicsMemoryFlip, S::CountFrame, S::StoreCallbacks};

// Keeps order and repeats, so it also works on a list of several frames.
std::vector<SysStep> onlyRegistered(const std::vector<SysStep>& steps) {
  std::vector<SysStep> out;
  for (SysStep s : steps) {
    if (std::find(g_faked.begin(), g_faked.end(), s) != g_faked.end()) out.push_back(s);
  }
  return out;
}

class SystemSeam : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first so that registerRecorders sees the runtime's own steps and fills just
    // the slots left empty.
    sysResetSteps();
    registerRecorders(std::make_index_sequence<static_cast<size_t>(SysStep::Count)>());
    sysSetStepTrace(traceStep, nullptr);
    // Unpaced, so that frames do not wait for the wall clock.
    sysSetFramePacing(false);
    g_traced.clear();
    g_called.clear();
    EngineConfigSetDefault(&config_);
    config_.interfaceHeapSize = 1 << 20;
    config_.resourceHeapSize = 1 << 20;
    // 17 bytes are the 16 characters of the label and its terminator.
    std::memcpy(config_.addonLabel, "KORVALDUSTADLC00", 17);
    libWinSetAppParams(nullptr, L"", 10, 101, L"test");
  }

  void TearDown() override {
    // The system object goes first, then what can outlive it: the heaps, which shutdown leaves set
    // up, and a task framework a test started by itself. Either one left behind would make the
    // next test's start fail.
    if (sysGetWork() != nullptr) SystemFinalize();
    gtfTerm();
    mlMemory::Release();
    sysSetStepTrace(nullptr, nullptr);
    sysResetSteps();
    sysSetFramePacing(true);
    libWinSetFrameLimit(0);
    libWinSetAppParams(nullptr, L"", 10, 101, L"");
  }

  // Frames until the window layer's frame limit asks to quit.
  void runFrames(uint64_t frames) {
    // The limit is compared with a running frame count, so the frames wanted are added to the
    // current one: at count 2, two more frames need a limit of 4.
    libWinSetFrameLimit(libWinGetFrameCount() + frames);
    SystemMainLoop();
  }

  EngineConfig config_;
};

TEST_F(SystemSeam, StartupAndShutdownRunInOrder) {
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(g_traced, kExpectedStartup);
  // Steps the runtime fills itself appear in g_traced but not here, hence the filter.
  EXPECT_EQ(g_called, onlyRegistered(kExpectedStartup));
  // The runtime's own steps did their work.
  EXPECT_TRUE(mlMemory::IsSetUp());
  EXPECT_NE(gtfGetManager(), nullptr);
  ASSERT_NE(sysGetWork(), nullptr);
  EXPECT_STREQ(sysGetTitleId(), "QRVL");
  EXPECT_EQ(sysGetWork()->config.resourceHeapSize, 1u << 20);
  EXPECT_STREQ(sysGetWork()->config.titleId, "QRVL");  // no title id: the name serves

  g_traced.clear();
  g_called.clear();
  EXPECT_TRUE(SystemFinalize());
  EXPECT_EQ(g_traced, kExpectedShutdown);
  EXPECT_EQ(g_called, onlyRegistered(kExpectedShutdown));
  EXPECT_EQ(sysGetWork(), nullptr);
  EXPECT_EQ(gtfGetManager(), nullptr);
}

TEST_F(SystemSeam, NothingRegisteredStillStarts) {
  // Drops the recorders too. An empty slot counts as success, and the trace callback stays in
  // place, so the steps can still be counted.
  sysResetSteps();
  ASSERT_TRUE(SystemInitialize("QRVL", nullptr));
  EXPECT_EQ(sysGetWork()->config.padDeadZone, 32);  // the defaults
  EXPECT_EQ(g_traced.size(), kExpectedStartup.size() - 1);  // no add-on label by default
}

TEST_F(SystemSeam, ARequiredStepStopsTheStartAndOthersDoNot) {
  const SysStep required[] = {S::SaveDataStart,   S::GraphicsInit,     S::PrimBatcherInit, S::SoundCoreInit,
                              S::FileManagerInit, S::WindowSystemInit, S::ScriptLoaderInit};
  for (SysStep step : required) {
    SCOPED_TRACE(sysStepName(step));
    sysSetStep(step, failStep);
    g_traced.clear();
    EXPECT_FALSE(SystemInitialize("QRVL", &config_));
    ASSERT_FALSE(g_traced.empty());
    // The failing step being the last one traced proves that nothing after it was begun.
    EXPECT_EQ(g_traced.back(), step);
    EXPECT_NE(sysGetWork(), nullptr);  // what was started is left running
    SystemFinalize();
    // The start may have stopped before or after the heaps and task framework came up. Both are
    // taken down here, since the next pass would otherwise fail in HeapSetup or TaskInit rather
    // than in the step under test.
    gtfTerm();
    mlMemory::Release();
    // Removes failStep from this step before the recorders go back in.
    sysResetSteps();
    registerRecorders(std::make_index_sequence<static_cast<size_t>(SysStep::Count)>());
  }

  const SysStep ignored[] = {S::MatrixInit,   S::GraphicsMemoryInit, S::RendererSetup,  S::MountCacheInit,
                             S::FileAddonLabel, S::DataPathInit,     S::PadInit,        S::UserThreadInit,
                             S::TrophyCreate, S::TouchInit};
  // All of them fail in the same start, which must still succeed and run the complete sequence.
  for (SysStep step : ignored) sysSetStep(step, failStep);
  g_traced.clear();
  EXPECT_TRUE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(g_traced, kExpectedStartup);
}

TEST_F(SystemSeam, RuntimeFailuresStopTheStart) {
  // Occupies the heaps beforehand, so the runtime's own HeapSetup step is the one that fails.
  ASSERT_EQ(mlMemory::Setup(1 << 16, 256, 1 << 16, 2048), 0);  // the heaps cannot be set up twice
  EXPECT_FALSE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(g_traced.back(), S::HeapSetup);
  EXPECT_FALSE(SystemInitialize("again", &config_));  // the object still lives
  SystemFinalize();
  // With the heaps free again the next attempt gets past HeapSetup and reaches TaskInit.
  mlMemory::Release();

  ASSERT_EQ(gtfInit(), 0);  // nor the task framework
  g_traced.clear();
  EXPECT_FALSE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(g_traced.back(), S::TaskInit);
}

TEST_F(SystemSeam, AddonSettingsDecideTheirSteps) {
  const char* folders[] = {"dlc_a", "dlc_b"};
  // An empty label is what leaves FileAddonLabel out of the sequence.
  config_.addonLabel[0] = '\0';
  config_.addonFolders = folders;
  config_.addonFolderCount = 2;
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(std::count(g_traced.begin(), g_traced.end(), S::FileAddonLabel), 0);
  EXPECT_EQ(std::count(g_traced.begin(), g_traced.end(), S::AddonFolders), 1);
  EXPECT_EQ(sysGetAddonFolderCount(), 2);
  EXPECT_STREQ(sysGetAddonFolder(1), "dlc_b");
  SystemFinalize();
  mlMemory::Release();  // the heaps outlive the system object

  // The count is still 2: a null list means no folders whatever the count says, and the start
  // succeeds. The earlier folders must also have gone with the old system object.
  config_.addonFolders = nullptr;
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  EXPECT_EQ(sysGetAddonFolderCount(), 0);
}

int g_taskRuns = 0;
int countingTask(PruvTaskManager*, int mode, PruvTask*) {
  // Calls with a lower mode are left out, so the count stands for the task's per-frame runs.
  if (mode >= 2) ++g_taskRuns;
  return 0;
}

TEST_F(SystemSeam, EachFrameRunsItsStepsInOrderAndTheTaskTreeOnce) {
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  g_taskRuns = 0;
  ASSERT_NE(gtfGetManager()->CreateTask(gtfWork(), 0, "Counter", 0, 1, countingTask, nullptr), nullptr);
  runFrames(2);  // a new task is picked up by a later pass
  // Discards the runs from the warm-up frames, so exactly two are expected for the two frames
  // measured.
  g_taskRuns = 0;
  // The warm-up run ended in a quit request, so the window parameters are set again before the
  // loop is entered a second time.
  libWinSetAppParams(nullptr, L"", 10, 101, L"test");
  g_traced.clear();
  g_called.clear();
  runFrames(2);
  std::vector<SysStep> twoFrames = kExpectedFrame;
  twoFrames.insert(twoFrames.end(), kExpectedFrame.begin(), kExpectedFrame.end());
  EXPECT_EQ(g_traced, twoFrames);
  EXPECT_EQ(g_called, onlyRegistered(twoFrames));
  EXPECT_EQ(g_taskRuns, 2);
}

// The frame-cost meter: a line every period; time inside a driver call counts as the driver's, in any
// step, and a step's own work outside one counts as the engine's, even in the swap step.
void spin(int64_t micros) {
  // Measures CPU time of this thread, not wall time, so being preempted does not cut the work
  // short.
  const int64_t start = platform::os::threadCpuMicros();
  while (platform::os::threadCpuMicros() - start < micros) {
  }
}
bool engineWorkInSwap(const EngineConfig&) {
  spin(3000);
  return true;
}
bool driverCallInPadUpdate(const EngineConfig&) {
  // Lives until the function returns, so the whole 2 ms spin counts as driver time although the
  // step is an engine one.
  platform::gpu::GlDriverScope driverTime;
  spin(2000);
  return true;
}

TEST_F(SystemSeam, TheFrameCostMeterLogsEachPeriodWithTheTimeInsideDriverCalls) {
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  // Replaced after start-up; the loop picks up the new functions from the next frame.
  sysSetStep(S::SwapBuffers, engineWorkInSwap);
  sysSetStep(S::PadUpdate, driverCallInPadUpdate);
  qvtest::LogCapture log;
  const int64_t before = platform::gpu::GlDriverTime::micros;
  runFrames(4);
  EXPECT_FALSE(log.contains("frame cost:")) << "off by default";
  EXPECT_EQ(platform::gpu::GlDriverTime::micros, before) << "no clock is read while the meter is off";
  sysSetFrameCostPeriod(3);
  libWinSetAppParams(nullptr, L"", 10, 101, L"test");
  // With a period of 3, seven frames complete two periods, at frames 3 and 6, and the seventh adds
  // no line.
  runFrames(7);
  sysSetFrameCostPeriod(0);
  std::vector<std::string> cost;
  for (const std::string& line : log.lines())
    if (line.find("frame cost: frames") != std::string::npos) cost.push_back(line);
  ASSERT_EQ(cost.size(), 2u);
  for (const std::string& line : cost) {
    float total = 0.0f, driver = 0.0f;
    const size_t at = line.find("main thread ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(line.c_str() + at, "main thread %f ms a frame, %f ms of it inside the GL driver", &total,
                          &driver),
              2)
        << line;
    // The driver spins for 2 ms and the swap step for 3 ms, each with 0.1 ms of slack. If the swap
    // step's work were charged to the driver, its figure would be about 5 ms and break the upper
    // bound.
    EXPECT_GE(driver, 1.9f) << line;
    EXPECT_LT(driver, 2.9f) << "the swap step's own work is the engine's: " << line;
    EXPECT_GE(total - driver, 2.9f) << line;
    EXPECT_NE(line.find("peak memory"), std::string::npos);
  }
}

// While the window is inactive nothing of a frame runs, but the clock ticks on every idle pass, so the
// first frame afterwards measures only the time since the last pass, not the whole pause.
std::atomic<float> g_firstFrameRate{0.0f};
// Reads the rate in the first step of the frame, then asks to quit. The frame in progress still
// runs to its end, which is why the full step list is expected.
bool firstFrameQuits(const EngineConfig&) {
  g_firstFrameRate = sysGetFrameRate();
  libWinRequestQuit();
  return true;
}

TEST_F(SystemSeam, AnInactiveWindowRunsNoFrames) {
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  sysSetStep(S::PadUpdate, firstFrameQuits);
  libWinSetPause(true);
  g_traced.clear();
  const auto start = std::chrono::steady_clock::now();
  // The main thread is inside SystemMainLoop during the pause, so another thread has to lift it.
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    libWinSetPause(false);
  });
  SystemMainLoop();
  waker.join();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(400));
  EXPECT_EQ(g_traced, kExpectedFrame);  // exactly one frame, after the pause
  EXPECT_GT(g_firstFrameRate.load(), 10.0f);  // a 400 ms frame would read 3
}

// A frame-driven game clock moves by one frame's time a frame: every frame measures one logic step,
// and the loop does not wait for the wall clock (600 paced frames would take ten seconds).
std::vector<uint64_t> g_frameTimes;
std::vector<int32_t> g_frameSteps;
std::vector<float> g_frameRates;
// Runs as PadUpdate, the first step of a frame, and adds one entry to each of the three lists, so
// one index describes one frame.
bool recordFrameTime(const EngineConfig&) {
  g_frameTimes.push_back(platform::os::gameMicros());
  g_frameSteps.push_back(sysGetFrameSteps());
  g_frameRates.push_back(sysGetFrameRate());
  return true;
}

TEST_F(SystemSeam, AFrameDrivenClockMovesOneFrameAFrameAndIsNotPaced) {
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  sysSetStep(S::PadUpdate, recordFrameTime);
  // The fixture turned pacing off. It is turned on here to show that the frame-driven clock skips
  // the wait even so.
  sysSetFramePacing(true);
  platform::os::setFrameDrivenClock(true);
  g_frameTimes.clear();
  g_frameSteps.clear();
  g_frameRates.clear();
  const auto start = std::chrono::steady_clock::now();
  runFrames(600);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Switched back before the first ASSERT, because a fatal failure would leave the test with the
  // clock still frame-driven.
  platform::os::setFrameDrivenClock(false);
  ASSERT_EQ(g_frameTimes.size(), 600u);
  for (size_t i = 1; i < g_frameTimes.size(); ++i) {
    const uint64_t step = g_frameTimes[i] - g_frameTimes[i - 1];
    // A sixtieth of a second is 16666.67 microseconds, so whole-microsecond frames alternate
    // between the two values.
    EXPECT_TRUE(step == 16666 || step == 16667) << "frame " << i << ": " << step;
    EXPECT_EQ(g_frameSteps[i], 1) << "frame " << i;
    EXPECT_NEAR(g_frameRates[i], 60.0f, 0.01f) << "frame " << i << ": what timers and fades step by";
  }
  // The fraction is carried from frame to frame: 599 frames of a flat 16666 would give 9982934,
  // 399 microseconds short.
  EXPECT_EQ(g_frameTimes.back() - g_frameTimes.front(), 9983333u);  // 599 sixtieths of a second
  EXPECT_LT(elapsed, std::chrono::milliseconds(9900));
}

TEST_F(SystemSeam, FrameClockFunctions) {
  // These two are asked before SystemInitialize, so they must return their fallback values without
  // a work object.
  EXPECT_FLOAT_EQ(sysGetFrameRate(), 60.0f);  // no system object
  EXPECT_EQ(sysGetFrameSteps(), 1);
  ASSERT_TRUE(SystemInitialize("QRVL", &config_));
  // A reference into the work object, valid until SystemFinalize frees it.
  CTimeFPS& clock = sysGetWork()->frameClock;
  // Requests are clamped to the range 10 to 60, so 120 becomes 60 and 5 becomes 10.
  sysSetFrameRate(120.0f);
  EXPECT_FLOAT_EQ(clock.GetTargetRate(), 60.0f);
  sysSetFrameRate(5.0f);
  EXPECT_FLOAT_EQ(clock.GetTargetRate(), 10.0f);
  sysSetFixedFramePeriod(30.0f);
  EXPECT_TRUE(sysIsFixedFramePeriod());
  EXPECT_NEAR(sysGetFixedFrameRate(), 30.0f, 0.001f);
}

}  // namespace
