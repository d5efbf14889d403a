// The host: slot hand-out, priorities, the scheduler pass and the thread-control commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "LogCapture.h"
#include "ScriptFixture.h"
#include "script/host/ScriptSteps.h"

namespace {

using qvtest::HostTest;
using qvtest::ScriptImage;

// Each thread appends its slot to the "order" list once per pass.
const char* const kRecorder = R"(
.export main main
.export order order
.export at at
.data order int = 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
.data at int = 0
main:
    local 0, 1
again:
    thread L0
    set order[at], L0
    addto at, 1
    yield
    jump @again
)";

// Runs small assembled scripts on a host with 16 slots and 2000 priority levels, then reads the
// results from the scripts' exported data. Threads are started with an image, a label, an owner
// key that doubles as the group number, and a priority. Nothing executes until a scheduler pass,
// made directly with stcm2HostSchedule or through scriptHostFrame, and a thread then runs until it
// yields or ends. Slot 0 is not handed out, so the first start in a new host gets slot 1 and 15
// threads fit. The base fixture ends the host after each test, so slot numbers start afresh.
class ScriptHostScriptHost : public HostTest {};

// Four recorders each write one entry before they yield, so one pass leaves "at" at 4. Priority 0
// comes first, then the two at 100 with slot 2 ahead of slot 1, and 1999 last.
TEST_F(ScriptHostScriptHost, PassRunsLowPriorityNumbersFirstAndHigherSlotsFirstWithinOne) {
  ScriptImage s(kRecorder);
  const int32_t a = stcm2HostStartThread(host, &s.image, "main", 1, 100);
  const int32_t b = stcm2HostStartThread(host, &s.image, "main", 1, 100);
  const int32_t c = stcm2HostStartThread(host, &s.image, "main", 1, 0);
  const int32_t d = stcm2HostStartThread(host, &s.image, "main", 1, 1999);
  ASSERT_EQ(a, 1);
  ASSERT_EQ(b, 2);
  stcm2HostSchedule(host);
  EXPECT_EQ(s.intAt("at"), 4);
  EXPECT_EQ(s.intAt("order", 0), c);
  EXPECT_EQ(s.intAt("order", 1), b);  // equal priority: the higher slot first
  EXPECT_EQ(s.intAt("order", 2), a);
  EXPECT_EQ(s.intAt("order", 3), d);
}

TEST_F(ScriptHostScriptHost, PrioritiesAreClampedToTheLevels) {
  ScriptImage s(kRecorder);
  const int32_t n = stcm2HostStartThread(host, &s.image, "main", 1, 5000);
  EXPECT_EQ(stcm2HostGetPriority(n), 1999);
  // A value out of range returns -1 but is still applied after clamping: -3 becomes 0 and 5000
  // becomes 1999. So -1 does not mean that the priority was left unchanged.
  EXPECT_EQ(stcm2HostSetPriority(n, -3), -1);
  EXPECT_EQ(stcm2HostGetPriority(n), 0);
  EXPECT_EQ(stcm2HostSetPriority(n, 5000), -1);
  EXPECT_EQ(stcm2HostGetPriority(n), 1999);
  EXPECT_EQ(stcm2HostSetPriority(n, 7), 1);
  EXPECT_EQ(stcm2HostGetPriority(n), 7);
}

TEST_F(ScriptHostScriptHost, SlotsComeBackRoundRobin) {
  ScriptImage s(kRecorder);
  const int32_t first = stcm2HostStartThread(host, &s.image, "main", 1, 1);
  EXPECT_EQ(stcm2HostKillThread(host, first), 1);
  EXPECT_EQ(stcm2HostKillThread(host, first), 0);  // no longer live
  // The killed slot is not handed out again while other free slots remain ahead of it.
  std::vector<int32_t> seen;
  // With the first start in slot 1, these 14 calls take slots 2 to 15. The next one wraps round to
  // slot 1, and after that nothing is free. The allocated slots are never started, which is enough
  // to keep them taken.
  for (int i = 0; i < 14; ++i) seen.push_back(stcm2HostAllocThread(host));
  for (int32_t n : seen) EXPECT_NE(n, first);
  EXPECT_EQ(stcm2HostAllocThread(host), first);  // the ring wrapped
  EXPECT_EQ(stcm2HostAllocThread(host), -1);
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "main", 1, 1), -1);
}

TEST_F(ScriptHostScriptHost, AFailedStartReturnsItsSlot) {
  ScriptImage s(kRecorder);
  qvtest::LogCapture log;
  // Forty failures are far more than the 15 usable slots, so if a failed start kept its slot the
  // valid start below would find none left.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(stcm2HostStartThread(host, &s.image, "missing", 1, 1), -1);
  EXPECT_GE(stcm2HostStartThread(host, &s.image, "main", 1, 1), 1);
}

TEST_F(ScriptHostScriptHost, GroupsAndFilesAreKilledTogether) {
  ScriptImage s(kRecorder), other(kRecorder);
  stcm2HostStartThread(host, &s.image, "main", 7, 1);
  stcm2HostStartThread(host, &s.image, "main", 7, 1);
  stcm2HostStartThread(host, &other.image, "main", 8, 1);
  EXPECT_EQ(stcm2HostCountThreads(), 3);
  EXPECT_EQ(stcm2HostCountGroupThreads(7), 2);
  // stcm2HostFindGroup answers true when the group has no threads left, so the result is false
  // here and true after the kill.
  EXPECT_FALSE(stcm2HostFindGroup(host, 7));
  EXPECT_EQ(stcm2HostKillGroup(host, 7), 2);
  EXPECT_TRUE(stcm2HostFindGroup(host, 7));
  // Killing by file goes by the image object. Both images are assembled from the same text, yet
  // only the thread started from this one is counted.
  EXPECT_EQ(stcm2HostKillFile(host, &other.image), 1);
  EXPECT_EQ(stcm2HostCountThreads(), 0);
}

TEST_F(ScriptHostScriptHost, EndedThreadsGiveBackTheirSlotInThePass) {
  ScriptImage s(R"(
.export main main
main:
    yield
    return
)");
  const int32_t n = stcm2HostStartThread(host, &s.image, "main", 3, 1);
  stcm2HostSchedule(host);
  EXPECT_TRUE(stcm2HostIsLive(host, n));
  // The first pass stops at the yield. The second reaches the return, and the slot is already free
  // when that pass comes back, with its owner key reading -1.
  stcm2HostSchedule(host);
  EXPECT_FALSE(stcm2HostIsLive(host, n));
  EXPECT_EQ(stcm2HostOwnerKey(host, n), -1);
}

// The command moves the cursor to the next slot holding a thread of the group, and to -1 when
// there is none. Group 5 sits in slots 1, 2 and 4, so the script stores 1, 2, 4 and -1. The 0
// after them is the untouched initial value and shows that the loop stopped.
TEST_F(ScriptHostScriptHost, FindGroupCommandEnumeratesInAscendingOrder) {
  ScriptImage s(R"(
.export main main
.export idle idle
.export found found
.data found int = 0, 0, 0, 0, 0, 0
.data minus1 int = -1
main:
    local 0, 1
    local 0, 1
    set L1, minus1      ; L1: the cursor, -1 to start from slot 0
    set L0, 0           ; L0: how many found
next:
    findgroup 5, L1
    set found[L0], L1
    addto L0, 1
    if L1, 4, minus1, @next
    return
idle:
    yield
    jump @idle
)");
  ASSERT_EQ(s.status, 0);
  // The slot numbers are checked because the expected list below is made of them; slot 3 belongs
  // to group 6 and must be passed over.
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "idle", 5, 1), 1);
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "idle", 5, 1), 2);
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "idle", 6, 1), 3);
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "idle", 5, 1), 4);
  EXPECT_EQ(stcm2HostStartThread(host, &s.image, "main", 9, 1), 5);
  stcm2HostSchedule(host);
  const int32_t expected[] = {1, 2, 4, -1, 0};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(s.intAt("found", i), expected[i]) << i;
}

// Runs in two passes split by the yield in main: the first fills r and f, the second clears up.
// The child yields for ever, so its threads end only when they are killed. As a thread number, -1
// means the running thread.
const char* const kThreadCommands = R"(
.export main main
.export child child
.export r r
.export f f
.data r int = 0, 0, 0, 0, 0, 0, 0
.data f float = 0
.data minus1 int = -1
.data half float = 2.5
main:
    thread r[0]
    spawn @child, minus1, r[1]
    setvar r[1], 2, 77
    getvar r[1], 2, r[2]
    setvar r[1], 5, 1          ; out of the integer half: nothing
    setvarf r[1], 5, half
    getvarf r[1], 5, f
    setprio minus1, 5000
    getprio minus1, r[3]
    getprio r[1], r[4]
    spawn @child, 3, r[5]
    spawn @child, 3, r[6]
    yield
    killgroup 3
    kill r[1]
    return
child:
    yield
    jump @child
)";

TEST_F(ScriptHostScriptHost, ThreadCommands) {
  ScriptImage s(kThreadCommands);
  ASSERT_EQ(s.status, 0);
  const int32_t n = stcm2HostStartThread(host, &s.image, "main", 44, 300);
  scriptHostFrame(1);
  EXPECT_EQ(s.intAt("r", 0), n);
  const int32_t child = s.intAt("r", 1);
  EXPECT_GT(child, n);
  EXPECT_EQ(stcm2HostOwnerKey(host, child), 44);  // -1 took the running thread's owner key
  EXPECT_EQ(s.intAt("r", 2), 77);
  // The float variables share the words that stcm2HostGetThreadVar returns, so 2.5 is read back as
  // its IEEE 754 bit pattern.
  EXPECT_EQ(*stcm2HostGetThreadVar(host, child, 5), 0x40200000u);
  EXPECT_EQ(s.floatAt("f"), 2.5f);
  EXPECT_EQ(s.intAt("r", 3), 1999);
  // The child was spawned while main still had priority 300. Main's later change to 1999 does not
  // reach it.
  EXPECT_EQ(s.intAt("r", 4), 300);  // a spawned thread takes the spawner's priority
  EXPECT_EQ(stcm2HostCountGroupThreads(3), 2);
  // The second pass kills the two threads of group 3 and then the first child, which belongs to
  // group 44, and main itself returns. That leaves no thread at all.
  scriptHostFrame(1);
  EXPECT_EQ(stcm2HostCountGroupThreads(3), 0);
  EXPECT_EQ(stcm2HostCountThreads(), 0);
}

// Records are reset on first use, not at start-up: what a caller sees must not tell the difference.
TEST_F(ScriptHostScriptHost, AnUnusedSlotLooksFreshlyResetAndCountsResetsFromThere) {
  ScriptImage s(kRecorder);
  EXPECT_FALSE(stcm2HostIsBound(host, 5));
  // The slots run from 0 to 15, so 16 is just past the end. Asking about it, or about a null host,
  // gives false.
  EXPECT_FALSE(stcm2HostIsBound(host, 16));
  EXPECT_FALSE(stcm2HostIsBound(nullptr, 5));
  const Stcm2Thread* t = stcm2HostGetThread(host, 5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->image, nullptr);
  EXPECT_EQ(t->localLimit, kStcm2StackWords);
  EXPECT_EQ(t->generation, 1u);
  // A variable written before any start reads back, and a start clears it.
  const Stcm2Thread* u = stcm2HostGetThread(host, 6);
  *stcm2HostGetThreadVar(host, 7, 2) = 42;
  EXPECT_EQ(*stcm2HostGetThreadVar(host, 7, 2), 42u);
  // This start names its slot and takes a code offset, hence the lookup of the export. The
  // generation goes up with every reset: 1 on first use, 2 after this start and 3 after the kill,
  // while slot 6 stays at 1.
  ASSERT_TRUE(stcm2HostStartAt(host, 7, &s.image, s.image.exportOffset(s.image.findExport("main")), 1, 1));
  EXPECT_TRUE(stcm2HostIsBound(host, 7));
  EXPECT_EQ(*stcm2HostGetThreadVar(host, 7, 2), 0u);
  EXPECT_EQ(stcm2HostGetThread(host, 7)->generation, 2u);
  EXPECT_EQ(stcm2HostKillFile(host, &s.image), 1);
  EXPECT_FALSE(stcm2HostIsBound(host, 7));
  EXPECT_EQ(stcm2HostGetThread(host, 7)->generation, 3u);
  EXPECT_EQ(u->generation, 1u);
}

// Three slots leave two usable ones, since slot 0 is not handed out. One child and main fill them,
// so every spawn in the script fails.
class SmallHost : public HostTest {
  int32_t threads() const override { return 3; }
};

TEST_F(SmallHost, SpawnWithoutAFreeSlotWritesMinusOneAndContinues) {
  ScriptImage s(kThreadCommands);
  stcm2HostStartThread(host, &s.image, "child", 1, 1);
  stcm2HostStartThread(host, &s.image, "main", 1, 1);
  scriptHostFrame(1);
  // The elements of r start at 0, so a -1 here must have been written by the failed spawn.
  EXPECT_EQ(s.intAt("r", 1), -1);
  EXPECT_EQ(s.intAt("r", 5), -1);
  EXPECT_EQ(s.intAt("r", 3), 1999);  // the script went on
}

int gUnscaledCalls = 0;

TEST_F(ScriptHostScriptHost, CatchUpPassesRunWithTheFlagSet) {
  ScriptImage s(R"(
.export main main
.export n n
.data n int = 0
main:
    cmd 950
    addto n, 1
    yield
    jump @main
)");
  // The command counts only the calls made while the catch-up flag is up. Of the three passes in
  // scriptHostFrame(3), two are catch-up passes, so n reaches 3 and the counter 2. A frame of 0
  // passes runs no script.
  stcm2RegisterCommand(stcm2HostGetVm(host), 950, [](Stcm2Vm*) {
    if (stcm2HostIsCatchingUp()) ++gUnscaledCalls;
    return kStcm2ResultAdvance;
  });
  gUnscaledCalls = 0;
  stcm2HostStartThread(host, &s.image, "main", 1, 1);
  scriptHostFrame(3);
  EXPECT_EQ(s.intAt("n"), 3);
  EXPECT_EQ(gUnscaledCalls, 2);
  EXPECT_FALSE(stcm2HostIsCatchingUp());
  scriptHostFrame(0);
  EXPECT_EQ(s.intAt("n"), 3);
}

// Two counting heaps: each counts its own blocks out and back.
struct ScriptHostHeap {
  int32_t out = 0, back = 0;
};
// The allocator functions get no heap argument, so each heap has its own pair of functions and its
// own counters.
ScriptHostHeap gHeapA, gHeapB;
void* heapAAlloc(size_t bytes) {
  ++gHeapA.out;
  return std::calloc(1, bytes);
}
void heapAFree(void* block) {
  ++gHeapA.back;
  std::free(block);
}
void* heapBAlloc(size_t bytes) {
  ++gHeapB.out;
  return std::calloc(1, bytes);
}
void heapBFree(void* block) {
  ++gHeapB.back;
  std::free(block);
}

// The allocator may change while the host lives (the work system sets its own around a host made
// before it): the host's blocks still go back to the heap they came from, never to another's free.
TEST(ScriptHostAllocator, TheHostFreesItsBlocksWithTheAllocatorThatMadeThem) {
  Stcm2HostConfig config;
  config.threadCount = 8;
  config.priorityCount = 4;
  struct Case {
    Stcm2HostAlloc alloc;
    Stcm2HostFree free;
    Stcm2HostAlloc allocAtEnd;
    Stcm2HostFree freeAtEnd;
    int32_t fromA;  // heap A hands out the host's blocks
  };
  const Case cases[] = {{heapAAlloc, heapAFree, nullptr, nullptr, 1},
                        {nullptr, nullptr, heapBAlloc, heapBFree, 0},
                        {heapAAlloc, heapAFree, heapBAlloc, heapBFree, 1}};
  for (const Case& c : cases) {
    gHeapA = {};
    gHeapB = {};
    stcm2HostSetAllocator(c.alloc, c.free);
    ASSERT_TRUE(stcm2HostInit(config));
    // Swapped while the host is alive, so the shutdown on the next line runs with a different
    // allocator installed from the one that made the blocks.
    stcm2HostSetAllocator(c.allocAtEnd, c.freeAtEnd);
    stcm2HostTerm();
    // Null for both functions puts the built-in allocator back, so hosts made by later tests do
    // not use these counting heaps.
    stcm2HostSetAllocator(nullptr, nullptr);
    EXPECT_EQ(gHeapA.back, gHeapA.out);
    EXPECT_EQ(gHeapB.back, gHeapB.out);
    // Equal counts alone would also hold if a heap had never been used. This checks that heap A
    // really supplied blocks in the cases that name it, and none in the other.
    EXPECT_EQ(gHeapA.out > 0 ? 1 : 0, c.fromA);
    EXPECT_EQ(gHeapB.back, 0) << "nothing of the host goes to a heap set after it was made";
  }
}

}  // namespace
