// The joint run of an execution row: its five phases, the three worker threads, and equality with
// a run on the calling thread.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>

#include "WorkFixture.h"
#include "platform/os/Thread.h"

namespace {

using qvtest::countCalls;
using qvtest::objectCalls;
using qvtest::recordingObject;
using qvtest::sameBits;

class JointRun : public qvtest::WorkTest {
 protected:
  int32_t works() const override { return 256; }
  int32_t subWorks() const override { return 2048; }

  // Queues works into row 2 as the scheduler pass would.
  void queue(const std::vector<int32_t>& ns) {
    stcm2HostSchedule(host);  // clears the rows (no work runs a script here)
    for (size_t i = 0; i < ns.size(); ++i) stcm2HostRowAppend(host, kJsRow3D, ns[i], static_cast<int32_t>(i));
  }
};

std::mutex gThreadsLock;
std::set<uint32_t> gThreads;
int32_t threadRecordingMotion(int32_t, JsSubWork*, Matrix44*, JsJoint*) {
  std::lock_guard<std::mutex> guard(gThreadsLock);
  gThreads.insert(platform::os::currentThreadId());
  return 0;
}

TEST_F(JointRun, MotionsRunOnTheWorkerThreads) {
  ASSERT_TRUE(JS_JointRunThreadsActive());
  std::vector<int32_t> ns;
  for (int i = 0; i < 40; ++i) {
    const int32_t n = newWork();
    JS_SubWorkAttachMotion(n, 0, 1, threadRecordingMotion, 0);
    ns.push_back(n);
  }
  queue(ns);
  gThreads.clear();
  JS_RunRow(host, kJsRow3D);
  EXPECT_GE(gThreads.size(), 2u);  // 40 works over three workers: at least two took part
  EXPECT_EQ(gThreads.count(platform::os::currentThreadId()), 0u);
}

// A short row costs less on the calling thread than a worker's wake-up: it wakes none, and its motions
// run there.
TEST_F(JointRun, ShortRowsRunOnTheCallingThreadWithoutWakingWorkers) {
  std::vector<int32_t> all;
  for (int32_t i = 0; i < kJsJointRunThreadedFrom; ++i) {
    const int32_t n = newWork();
    JS_SubWorkAttachMotion(n, 0, 1, threadRecordingMotion, 0);
    all.push_back(n);
  }
  struct Case {
    int32_t works;
    int64_t wakes;  // per parallel phase; three parallel phases per run
  };
  const Case cases[] = {{0, 0}, {1, 0}, {3, 0}, {kJsJointRunThreadedFrom - 1, 0}, {kJsJointRunThreadedFrom, 3}};
  for (const Case& k : cases) {
    queue(std::vector<int32_t>(all.begin(), all.begin() + k.works));
    gThreads.clear();
    const int64_t before = JS_JointRunWakeCount();
    JS_RunRow(host, kJsRow3D);
    EXPECT_EQ(JS_JointRunWakeCount() - before, 3 * k.wakes) << k.works << " works";
    const bool caller = gThreads.count(platform::os::currentThreadId()) != 0;
    EXPECT_EQ(caller, k.works > 0 && k.wakes == 0) << k.works << " works";
  }
  EXPECT_EQ(JS_GetJointRunPhase(), 5);
}

TEST_F(JointRun, AttachedObjectsGetTheMatrixAfterAllEightJoints) {
  const int32_t n = newWork();
  for (int32_t j = 0; j < kJsJointCount; ++j) JS_JointSetPosition(JS_JointGet(n, j), 1, 0, 0);
  JS_SubWorkAttachObject(n, 2, kJsSubObject3d, recordingObject, 0);
  queue({n});
  JS_RunRow(host, kJsRow3D);
  ASSERT_EQ(countCalls(kJsCmdDraw), 1);
  EXPECT_EQ(objectCalls()[1].matrix.m[3][0], 8.0f);
  EXPECT_EQ(objectCalls()[1].joint, 2);
}

// A keyframe player that ends its work when it runs for its events (phase 2).
int32_t gPlayerCalls = 0;
int32_t endingPlayer(int32_t, JsSubWork*, Matrix44*, JsJoint*) {
  ++gPlayerCalls;
  return JS_GetJointRunPhase() == 2 ? 2 : 0;
}

TEST_F(JointRun, AWorkEndedByItsKeyframeEventsIsSkippedByTheLaterPhases) {
  JsExtensionHooks hooks;
  hooks.keyframePlayer = endingPlayer;
  JS_SetExtensionHooks(hooks);
  const int32_t ending = newWork();
  const int32_t other = newWork();
  JS_SubWorkAttachMotion(ending, 0, 1, endingPlayer, 0);
  JS_SubWorkAttachObject(ending, 0, kJsSubObject3d, recordingObject, 0);
  JS_SubWorkAttachObject(other, 0, kJsSubObject3d, recordingObject, 0);
  queue({ending, other});
  gPlayerCalls = 0;
  JS_RunRow(host, kJsRow3D);
  EXPECT_EQ(gPlayerCalls, 1);
  EXPECT_FALSE(JS_WorkIsLive(ending));
  EXPECT_EQ(stcm2HostRowCount(host, kJsRow3D), 2);  // the entry stays
  EXPECT_EQ(countCalls(kJsCmdDraw, ending), 0);
  EXPECT_EQ(countCalls(kJsCmdDraw, other), 1);
}

// Works in chains under one another with random joints of every mode, and a root.
void buildScene(std::vector<int32_t>& ns, JsWorkRoot* root, uint32_t seed, int32_t count = 60) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  std::uniform_int_distribution<int> mode(0, 5);
  JS_WorkRootCompose(root, {1, 2, 3}, {0.1f, 0.2f, 0.3f}, {1, 1.5f, 1});
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = JS_WorkCreate(1, i % 3 == 0 ? root : nullptr);
    ASSERT_GE(n, 0);
    for (int32_t j = 0; j < kJsJointCount; ++j) {
      JsJoint* joint = JS_JointGet(n, j);
      JS_JointSetPosition(joint, value(random), value(random), value(random));
      JS_JointSetRotation(joint, value(random), value(random), value(random));
      JS_JointSetScale(joint, 1 + value(random) * 0.1f, 1, 1 + value(random) * 0.1f);
      JS_JointSetColour(joint, 0.5f + value(random) * 0.2f, 1, 0.9f);
      JS_JointSetMode(n, j, j == 0 ? 0 : mode(random), 7);
    }
    if (!ns.empty() && i % 4 != 0) JS_WorkSetParent(n, ns[random() % ns.size()], static_cast<int32_t>(random() % 8));
    ns.push_back(n);
  }
}

TEST_F(JointRun, WorkerThreadsGiveTheSameMatricesAsTheCallingThread) {
  JS_SetCamera({3, 4, -20}, {0.2f, -0.4f, 0.1f});
  std::vector<int32_t> ns;
  JsWorkRoot root;
  JS_WorkRootInit(&root);
  buildScene(ns, &root, 7);
  ASSERT_EQ(ns.size(), 60u);  // 480 joints
  queue(ns);
  ASSERT_TRUE(JS_JointRunThreadsActive());
  JS_RunRow(host, kJsRow3D);
  std::vector<Matrix44> threaded;
  for (int32_t n : ns) threaded.push_back(JS_GetWork(n)->world);

  ASSERT_FALSE(JS_SetJointRunThreads(false));
  JS_RunRow(host, kJsRow3D);
  for (size_t i = 0; i < ns.size(); ++i) {
    const JsWork* w = JS_GetWork(ns[i]);
    EXPECT_TRUE(sameBits(w->world, threaded[i])) << "work " << ns[i];
    EXPECT_TRUE(std::isfinite(w->world.m[3][0]));
  }
  // And the sequential update of each work reaches the same place when no motion runs.
  for (size_t i = 0; i < ns.size(); ++i) {
    JS_WorkUpdate(ns[i]);
    EXPECT_TRUE(sameBits(JS_GetWork(ns[i])->world, threaded[i])) << "work " << ns[i];
  }
  // The works point at this test's root: they end before it goes.
  JS_WorkKillTree(&root);
}

// Counts its calls in its sub-work, which only the thread running the work touches.
int32_t countingMotion(int32_t, JsSubWork* s, Matrix44*, JsJoint*) {
  ++*jsSubWorkData<int32_t>(s);
  return 0;
}

class LongRows : public JointRun {
 protected:
  int32_t works() const override { return 1100; }
  int32_t subWorks() const override { return 2200; }
};

// The rows are handed out in blocks: rows shorter and longer than one block per thread, around the
// length from which the calling thread takes blocks too, and past the largest block. Every work of
// every phase runs exactly once (a joint phase run twice or skipped changes the matrix; the motion
// counts its runs), as on the calling thread alone.
TEST_F(LongRows, WorkerThreadsRunEveryWorkOnceWhateverTheRowLength) {
  JS_SetCamera({3, 4, -20}, {0.2f, -0.4f, 0.1f});
  for (int32_t count : {1, 2, 3, 4, 11, 12, 13, 50, 63, 64, 65, 255, 256, 257, 1000}) {
    ASSERT_TRUE(JS_SetJointRunThreads(true));
    std::vector<int32_t> ns;
    JsWorkRoot root;
    JS_WorkRootInit(&root);
    buildScene(ns, &root, static_cast<uint32_t>(count), count);
    ASSERT_EQ(ns.size(), static_cast<size_t>(count));
    for (int32_t n : ns) ASSERT_GE(JS_SubWorkAttachMotion(n, 3, 2, countingMotion, 0), 0);
    queue(ns);
    JS_RunRow(host, kJsRow3D);
    std::vector<Matrix44> threaded;
    for (int32_t n : ns) threaded.push_back(JS_GetWork(n)->world);

    ASSERT_FALSE(JS_SetJointRunThreads(false));
    JS_RunRow(host, kJsRow3D);
    for (size_t i = 0; i < ns.size(); ++i) {
      EXPECT_TRUE(sameBits(JS_GetWork(ns[i])->world, threaded[i])) << "work " << i << " of " << count;
      EXPECT_EQ(*jsSubWorkData<int32_t>(JS_SubWorkGet(ns[i], 3, 2)), 2) << "work " << i << " of " << count;
    }
    for (int32_t n : ns) JS_WorkKillAndRelease(n);
  }
}

}  // namespace
