// Works, sub-works and their lifecycle: pools and the free ring, creation under roots, killing,
// run flags, motions and attached objects in the per-work update, and child trees.

#include <gtest/gtest.h>

#include <functional>

#include "FakeSound.h"
#include "Sanitizers.h"
#include "../ScriptFixture.h"
#include "WorkFixture.h"
#include "platform/os/System.h"
#include "script/host/ScriptSteps.h"
#include "script/work/JsSoundList.h"

namespace {

using qvtest::countCalls;
using qvtest::objectAnswer;
using qvtest::objectCalls;
using qvtest::recordingObject;

int32_t idleMotion(int32_t, JsSubWork*, Matrix44*, JsJoint*) { return 0; }
int32_t finishedMotion(int32_t, JsSubWork*, Matrix44*, JsJoint*) { return 1; }
int32_t endWorkMotion(int32_t, JsSubWork*, Matrix44*, JsJoint*) { return 2; }

Matrix44 gSeen;
int32_t recordMatrixMotion(int32_t, JsSubWork*, Matrix44* m, JsJoint*) {
  gSeen = *m;
  return 0;
}

class Works : public qvtest::WorkTest {};

// The program's pool sizes, measured from before they exist.
class DefaultPools : public qvtest::WorkTest {
 protected:
  void SetUp() override {
    // As the program does: the pools are then fresh mappings, whatever this process freed before.
    // Under the address sanitizer, which owns malloc, this fails and the test skips.
    platform::os::mapLargeBlocksFromSystem(256 * 1024);
    residentBefore = platform::os::residentKiB();
    WorkTest::SetUp();
  }
  int32_t works() const override { return kJsDefaultWorkCount; }
  int32_t subWorks() const override { return kJsDefaultSubWorkCount; }
  bool useThreads() const override { return false; }
  int64_t residentBefore = 0;
};

// 1,600 script thread records and 6,400 sub-works take 12.7 MiB; the few in use are all that may
// become resident, even while every frame asks each slot whether it is alive.
TEST_F(DefaultPools, UnusedThreadsAndSubWorksStayOutOfMemory) {
  if (qvtest::kAddressSanitizer || qvtest::kThreadSanitizer)
    GTEST_SKIP() << "the sanitizer owns calloc and may touch what it hands out";
  uint8_t probe = 0;
  if (!platform::os::pagesInUse(&probe, 1, &probe))
    GTEST_SKIP() << "the system does not tell which pages are in use; zero fills write every page";
  qvtest::ScriptImage s(".export main main\nmain:\n    yield\n    jump @main\n");
  const int32_t n = newWork();
  ASSERT_GE(JS_SubWorkAttachMotion(n, 0, 1, idleMotion, 0), 0);
  ASSERT_GE(stcm2HostStartThread(host, &s.image, "main", 2, 1), 0);
  for (int frame = 0; frame < 3; ++frame) scriptHostFrame(1);
  EXPECT_EQ(stcm2HostCountThreads(), 1);
  // The work records themselves (1.5 MiB) are set up at start.
  EXPECT_LT(platform::os::residentKiB() - residentBefore, 4096) << "KiB resident after start-up";
}

class FullPool : public qvtest::WorkTest {
 protected:
  int32_t works() const override { return 160; }
  int32_t subWorks() const override { return kJsDefaultSubWorkCount; }
  bool useThreads() const override { return false; }
};

TEST_F(FullPool, AttachWithEverySubWorkInUseFailsAfterOneScanAndKeepsTheSlot) {
  int32_t attached = 0;
  int32_t lastWork = -1;
  for (int32_t k = 0; k < works() && attached < kJsDefaultSubWorkCount; ++k) {
    const int32_t n = newWork();
    ASSERT_GE(n, 0);
    lastWork = n;
    for (int32_t j = 0; j < kJsJointCount; ++j)
      for (int32_t slot = 1; slot < kJsSlotCount && attached < kJsDefaultSubWorkCount; ++slot)
        attached += JS_SubWorkAttachMotion(n, j, slot, idleMotion, 0) >= 0 ? 1 : 0;
  }
  ASSERT_EQ(attached, kJsDefaultSubWorkCount);
  EXPECT_EQ(JS_SubWorkInUse(), kJsDefaultSubWorkCount);

  const int32_t before = JS_GetWork(lastWork)->joints[0].slots[1];
  const int32_t allocCursor = JS_SubWorkAllocCursor();
  EXPECT_EQ(JS_SubWorkAttachMotion(lastWork, 0, 1, finishedMotion, 0), -1);
  EXPECT_EQ(JS_SubWorkLastScan(), kJsDefaultSubWorkCount);
  EXPECT_EQ(JS_GetWork(lastWork)->joints[0].slots[1], before);
  EXPECT_EQ(JS_SubWorkAt(before)->motion, idleMotion);
  EXPECT_EQ(JS_SubWorkAllocCursor(), allocCursor);
  EXPECT_EQ(JS_SubWorkAlloc(), -1);

  // One release makes exactly that sub-work available again.
  EXPECT_EQ(JS_SubWorkRelease(lastWork, 0, 1), 1);
  EXPECT_GE(JS_SubWorkAttachMotion(lastWork, 0, 1, finishedMotion, 0), 0);
  EXPECT_EQ(JS_SubWorkInUse(), kJsDefaultSubWorkCount);
}

TEST_F(Works, KillingReleasesAttachedObjectsWithCommandFourBeforeTheRecordClears) {
  const int32_t n = newWork();
  ASSERT_GE(JS_SubWorkAttachObject(n, 3, kJsSubObject2d, recordingObject, 0), 0);
  ASSERT_GE(JS_SubWorkAttachMotion(n, 0, 2, idleMotion, 0), 0);
  const uint32_t serial = JS_WorkGetSerial(n);
  JS_WorkKill(n);
  ASSERT_EQ(countCalls(kJsCmdRelease), 1);
  EXPECT_TRUE(objectCalls().back().workLive);
  EXPECT_FALSE(JS_WorkIsLive(n));
  EXPECT_NE(JS_WorkGetSerial(n), serial);
  EXPECT_EQ(JS_SubWorkInUse(), 0);
  EXPECT_EQ(JS_SubWorkGet(n, 3, 0), nullptr);
  EXPECT_EQ(JS_SubWorkRelease(n, 3, 0), -1);  // operations on a free work do nothing
}

TEST_F(Works, AttachingToAHiddenWorkMakesItVisibleAgain) {
  const int32_t n = newWork();
  JS_WorkSetRunFlags(n, true, true, false);
  EXPECT_EQ(JS_GetWork(n)->state & 6, 0);
  ASSERT_GE(JS_SubWorkAttachMotion(n, 0, 1, idleMotion, 0), 0);
  EXPECT_EQ(JS_GetWork(n)->state, -1);
}

TEST_F(Works, RootChildListsStayLinkedThroughKills) {
  JsWorkRoot root;
  JS_WorkRootInit(&root);
  const int32_t a = newWork(&root), b = newWork(&root), c = newWork(&root);
  EXPECT_EQ(root.firstChild, a);
  EXPECT_EQ(root.lastChild, c);
  EXPECT_EQ(JS_WorkGetNext(a), b);
  JS_WorkKillAndRelease(b);
  EXPECT_EQ(JS_WorkGetNext(a), c);
  EXPECT_EQ(JS_WorkGetPrev(c), a);
  JS_WorkKillAndRelease(a);
  EXPECT_EQ(root.firstChild, c);
  EXPECT_EQ(JS_WorkGetPrev(c), -1);
  const int32_t d = newWork(&root);
  JS_WorkKillTree(&root);
  EXPECT_EQ(root.firstChild, -1);
  EXPECT_EQ(root.lastChild, -1);
  EXPECT_FALSE(JS_WorkIsLive(c));
  EXPECT_FALSE(JS_WorkIsLive(d));
  // Every slot went back to the host: all 63 handed-out slots can be taken again.
  int32_t taken = 0;
  while (JS_WorkCreate(2, nullptr) >= 0) ++taken;
  EXPECT_EQ(taken, works() - 1);
}

TEST_F(Works, MotionResultsKeepReleaseOrEndTheWork) {
  const int32_t n = newWork();
  JS_JointSetPosition(JS_JointGet(n, 0), 1, 0, 0);
  JS_JointSetPosition(JS_JointGet(n, 1), 0, 2, 0);
  ASSERT_GE(JS_SubWorkAttachMotion(n, 2, 1, recordMatrixMotion, 0), 0);
  ASSERT_GE(JS_SubWorkAttachMotion(n, 4, 3, finishedMotion, 0), 0);
  EXPECT_EQ(JS_WorkUpdate(n), 1);
  // The motion of joint 2 works in the space of joints 0 and 1.
  EXPECT_EQ(gSeen.m[3][0], 1.0f);
  EXPECT_EQ(gSeen.m[3][1], 2.0f);
  EXPECT_NE(JS_SubWorkGet(n, 2, 1), nullptr);
  EXPECT_EQ(JS_SubWorkGet(n, 4, 3), nullptr);

  ASSERT_GE(JS_SubWorkAttachMotion(n, 5, 6, endWorkMotion, 0), 0);
  EXPECT_EQ(JS_WorkUpdate(n), 2);
  EXPECT_FALSE(JS_WorkIsLive(n));
  EXPECT_EQ(JS_SubWorkInUse(), 0);
  EXPECT_EQ(JS_WorkUpdate(n), -1);
}

TEST_F(Works, AttachedObjectsArePreparedDrawnAndAdvancedUnderTheFlags) {
  const int32_t n = newWork();
  JS_GetWork(n)->priority = 77;
  ASSERT_GE(JS_SubWorkAttachObject(n, 1, kJsSubObject3d, recordingObject, 0), 0);
  JS_WorkUpdate(n);
  ASSERT_EQ(objectCalls().size(), 3u);
  EXPECT_EQ(objectCalls()[0].command, kJsCmdPrepare);
  EXPECT_EQ(objectCalls()[1].command, kJsCmdDraw);
  EXPECT_EQ(objectCalls()[1].extra, 77);
  EXPECT_EQ(objectCalls()[2].command, kJsCmdAdvance);
  EXPECT_EQ(objectCalls()[0].joint, 1);

  objectCalls().clear();
  JS_WorkSetRunFlags(n, true, false, false);  // hidden: no draw
  JS_WorkUpdate(n);
  EXPECT_EQ(countCalls(kJsCmdDraw), 0);
  EXPECT_EQ(countCalls(kJsCmdPrepare), 1);

  objectCalls().clear();
  JS_WorkSetRunFlags(n, false, true, false);  // frozen: drawn only
  JS_WorkUpdate(n);
  EXPECT_EQ(countCalls(kJsCmdDraw), 1);
  EXPECT_EQ(countCalls(kJsCmdPrepare) + countCalls(kJsCmdAdvance), 0);

  objectCalls().clear();
  JS_SetSystemFlag(false);  // the system mask hides every work
  JS_WorkSetRunFlags(n, false, false, false);
  JS_WorkUpdate(n);
  EXPECT_EQ(countCalls(kJsCmdDraw), 0);
  JS_SetSystemFlag(true);

  objectAnswer() = 1;  // a positive sum releases the object (with its release command)
  JS_WorkUpdate(n);
  EXPECT_EQ(JS_SubWorkGet(n, 1, 0), nullptr);
  EXPECT_EQ(countCalls(kJsCmdRelease), 1);
}

TEST_F(Works, JointColourOfExactlyOneLeavesTheAccumulatedValueUnclamped) {
  JsWorkRoot root;
  JS_WorkRootInit(&root);
  root.colour = {2.0f, 2.0f, 0.5f};
  const int32_t n = newWork(&root);
  JS_JointSetColour(JS_JointGet(n, 2), 1.0f, 0.8f, 3.0f);
  JS_WorkUpdate(n);
  const JsWork* w = JS_GetWork(n);
  EXPECT_EQ(w->colour.x, 2.0f);  // untouched by a component of exactly 1
  EXPECT_EQ(w->colour.y, 1.0f);  // 1.6 clamped
  EXPECT_EQ(w->colour.z, 1.0f);  // 1.5 clamped
  JS_JointSetAlpha(JS_JointGet(n, 0), 3.0f);
  JS_WorkUpdate(n);
  EXPECT_EQ(w->alpha, 3.0f);  // alpha is not clamped
}

// A spawn hook that hangs two works under the child-tree root.
void spawnTwo(JsWorkRoot* root, CwFileWork*, int32_t ownerKey, int32_t) {
  JS_WorkCreate(ownerKey, root);
  JS_WorkCreate(ownerKey, root);
}

void shiftUp(const JsDrawRecord* record, Matrix44* matrix, intptr_t value) {
  if (record->matrix->m[3][1] == 0.0f) matrix->m[3][1] = static_cast<float>(value);
}

TEST_F(Works, ChildTreeFollowsItsJointAndReleasesItselfWhenItsWorksEnd) {
  JsExtensionHooks hooks;
  hooks.spawn = spawnTwo;
  JS_SetExtensionHooks(hooks);
  const int32_t n = newWork();
  JS_JointSetPosition(JS_JointGet(n, 0), 5, 0, 0);
  ASSERT_EQ(JS_ChildTreeAttach(n, 1, nullptr, 9), 1);
  JsWorkRoot* root = JS_ChildTreeRoot(n, 1);
  ASSERT_NE(root, nullptr);
  const int32_t first = root->firstChild;
  const int32_t second = root->lastChild;
  ASSERT_GE(first, 0);
  ASSERT_NE(first, second);
  EXPECT_EQ(JS_WorkGetOwnerKey(first), 9);
  EXPECT_EQ(root->inheritWork, JS_GetWork(n));

  JS_WorkUpdate(n);
  EXPECT_EQ(root->matrix.m[3][0], 5.0f);  // the joint's accumulated matrix became the root's
  EXPECT_EQ(root->flags & 1u, 0u);
  EXPECT_NE(JS_SubWorkGet(n, 1, 0), nullptr);

  // A user hook replaces the matrix the tree is placed with; the joint's own stays as it was.
  JS_SubWorkSetCallback(n, 1, shiftUp, 7);
  JS_WorkUpdate(n);
  EXPECT_EQ(root->matrix.m[3][0], 5.0f);
  EXPECT_EQ(root->matrix.m[3][1], 7.0f);
  EXPECT_FALSE(JS_SubWorkSetCallback(n, 3, shiftUp, 7)) << "no tree on that joint";

  JS_WorkKill(first);
  JS_WorkKill(second);
  JS_WorkUpdate(n);
  EXPECT_EQ(JS_SubWorkGet(n, 1, 0), nullptr);

  // Killing the parent kills a tree that still has works.
  ASSERT_EQ(JS_ChildTreeAttach(n, 2, nullptr, 9), 1);
  const int32_t child = JS_ChildTreeRoot(n, 2)->firstChild;
  ASSERT_TRUE(JS_WorkIsLive(child));
  JS_WorkKill(n);
  EXPECT_FALSE(JS_WorkIsLive(child));
}

TEST_F(Works, PauseStopsUpdatesAndScriptsAndPausesWorkSounds) {
  qvtest::FakeSound sound;
  qvtest::FakeSoundPlayer* voice = sound.play();
  const int32_t n = newWork();
  ASSERT_EQ(JS_SoundListAdd(kJsSoundVoice, n, 1, voice), 0);
  JS_SetPause(true);
  EXPECT_TRUE(JS_IsPaused());
  EXPECT_TRUE(voice->paused);
  EXPECT_TRUE(JS_IsDrawEnabled());
  JS_TogglePause();
  EXPECT_FALSE(JS_IsPaused());
  EXPECT_FALSE(voice->paused);
}

TEST_F(Works, IndexesFromScriptsAreCheckedBeforeUse) {
  const int32_t n = newWork();
  for (int32_t bad : {-1, works(), 1 << 30}) {
    EXPECT_EQ(JS_GetWork(bad), nullptr);
    EXPECT_EQ(JS_SubWorkAttachMotion(bad, 0, 1, idleMotion, 0), -1);
    EXPECT_EQ(JS_SubWorkRelease(bad, 0, 1), -1);
    EXPECT_EQ(JS_WorkUpdate(bad), -1);
    EXPECT_EQ(JS_WorkSetParent(n, bad, 0), bad == -1);  // -1 is "no parent"
    JS_WorkKill(bad);
  }
  EXPECT_EQ(JS_SubWorkAttachMotion(n, 8, 1, idleMotion, 0), -1);
  EXPECT_EQ(JS_SubWorkAttachMotion(n, 0, 7, idleMotion, 0), -1);
  EXPECT_EQ(JS_SubWorkAttachMotion(n, 0, 0, idleMotion, 0), -1);  // slot 0 holds objects only
  EXPECT_EQ(JS_SubWorkAttachObject(n, -1, kJsSubObject3d, recordingObject, 0), -1);
  EXPECT_EQ(JS_SubWorkCommand(n, 0, 9, kJsCmdSpeed, nullptr, 0), -1);
  EXPECT_EQ(JS_JointGet(n, 8), nullptr);
  EXPECT_FALSE(JS_WorkSetParent(n, n, 0));
  EXPECT_FALSE(JS_WorkSetRow(n, 7));
  EXPECT_EQ(JS_SubWorkInUse(), 0);
}

TEST_F(Works, AThreadStartBindsItsWorkInScriptMode) {
  qvtest::ScriptImage s(".export main main\nmain:\n    yield\n    jump @main\n");
  ASSERT_EQ(s.status, 0);
  const int32_t t = stcm2HostStartThread(host, &s.image, "main", 31, 5);
  ASSERT_GT(t, 0);
  EXPECT_EQ(JS_WorkIsAlive(t), 1);
  EXPECT_EQ(JS_GetWork(t)->runMode, kJsRunScript);
  EXPECT_EQ(JS_WorkGetOwnerKey(t), 31);
  EXPECT_EQ(stcm2HostKillGroup(host, 31), 1);
  EXPECT_EQ(JS_WorkIsAlive(t), 0);
}

// One slot through threads and works that end in every way, each step followed by the schedule pass
// (which asks every slot whether it is alive): an end must not hide a later start on the same slot.
TEST_F(Works, ASlotIsAliveThroughEveryStartWhateverEndedItBefore) {
  qvtest::ScriptImage s(".export main main\n.export once once\nmain:\n    yield\n    jump @main\nonce:\n    return\n");
  ASSERT_EQ(s.status, 0);
  const uint32_t loop = s.image.exportOffset(s.image.findExport("main"));
  const uint32_t once = s.image.exportOffset(s.image.findExport("once"));
  const int32_t t = 9;
  struct Step {
    const char* what;
    std::function<void()> act;
    int32_t alive;  // after the step and a pass
  };
  const Step steps[] = {
      {"a thread that ends in its first run", [&] { stcm2HostStartAt(host, t, &s.image, once, 1, 0); }, 0},
      {"a work without a thread", [&] { JS_WorkCreateAt(t, 2, nullptr); }, 2},
      {"the work killed", [&] { JS_WorkKill(t); }, 0},
      {"a thread that keeps running", [&] { stcm2HostStartAt(host, t, &s.image, loop, 3, 0); }, 1},
      {"its work killed under it", [&] { JS_WorkKill(t); }, 1},
      {"the thread killed", [&] { stcm2HostKillThread(host, t); }, 0},
      {"a work again", [&] { JS_WorkCreateAt(t, 4, nullptr); }, 2},
      {"a thread taking the work over", [&] { stcm2HostStartAt(host, t, &s.image, loop, 5, 0); }, 1},
      {"both killed together", [&] { JS_WorkKillAndRelease(t); }, 0},
  };
  for (const Step& step : steps) {
    step.act();
    stcm2HostSchedule(host);
    EXPECT_EQ(JS_WorkIsAlive(t), step.alive) << step.what;
    EXPECT_EQ(stcm2HostIsLive(host, t), step.alive != 0) << step.what;
  }
}

}  // namespace
