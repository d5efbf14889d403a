// The script loader pool against a file manager whose completions the test delivers: loads, set-up,
// collection, threads started from slots, stops and releases at every stage.

#include <gtest/gtest.h>

#include <cstdio>

#include "Cl3Writer.h"
#include "FakeFileManager.h"
#include "../ScriptFixture.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace {

using qvtest::FakeFileManager;

// Each step of "main" adds one to the counter and yields, so the counter shows how many steps its
// threads have run. "once" adds one and ends in its first step.
const char* kStcm2LoaderScript = R"(
.export main main
.export once once
.export counter counter
.export value value
.data counter int = 0
.data value float = 0
main:
    addto counter, 1
    yield
    jump @main
once:
    addto counter, 1
    return
)";

// Time moves only by hand here: frame() takes a load to its end, runScripts() gives the threads
// their steps, and neither does the other's work.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory is set up first and released last, so the work system and the loader live entirely
    // inside it.
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 24 << 20, 256), 0);
    JsInitConfig config;
    config.workCount = 32;
    config.subWorkCount = 64;
    ASSERT_TRUE(JS_Init(config));
    // The pool size comes from slots(), which the tests also use as the expected free count, so
    // the two change together.
    ASSERT_TRUE(stcm2LoaderInit(slots(), 0, 0, 1));
    script = qvtest::assembleScript(kStcm2LoaderScript);
    files.addFile(1, "script/a.stcm2", script);
    files.addFile(1, "script/junk.bin", std::vector<uint8_t>(64, 0x41));
  }
  void TearDown() override {
    stcm2LoaderTerm();
    // Some tests end with reads still pending, such as the one that fills the pool. Their
    // completions arrive here, after the loader has ended but while the memory system still
    // stands.
    files.completeAll();
    JS_Term();
    mlMemory::Release();
  }
  virtual int32_t slots() const { return 8; }

  // One frame of the loader's life: reads arrive, then the collection step.
  void frame() {
    files.completeAll();
    stcm2LoaderCollect();
  }
  void runScripts(int frames = 1) {
    // The argument is the number of logic frames due, so each pass gives a running thread one
    // step.
    for (int i = 0; i < frames; ++i) JS_FrameBegin(1);
  }
  int32_t counter(Stcm2LoaderSlot* s) {
    int32_t v = 0;
    // The pointer is not checked, so the slot must already be set up from a script that exports
    // "counter". Copying the bytes asks nothing of the global's alignment.
    std::memcpy(&v, stcm2LoaderFindGlobal(s, "counter"), 4);
    return v;
  }

  FakeFileManager files;
  std::vector<uint8_t> script;
};

TEST_F(Loader, TheSameFileLoadedTwiceGivesTwoBlocksWithTheirOwnGlobals) {
  Stcm2LoaderSlot* a = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  Stcm2LoaderSlot* b = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The load call returns before any data has arrived: state 0 lasts until the read completes in
  // frame(), then becomes 1.
  EXPECT_FALSE(stcm2LoaderIsSettled(a));
  EXPECT_EQ(stcm2LoaderGetState(a), 0);
  frame();
  ASSERT_TRUE(stcm2LoaderIsSettled(a));
  ASSERT_EQ(stcm2LoaderGetState(b), 1);
  EXPECT_NE(stcm2LoaderGetGroup(a), stcm2LoaderGetGroup(b));
  for (Stcm2LoaderSlot* s : {a, b}) {
    char name[40];
    // A script's block is registered under a name built from its group, with the group as key as
    // well: group 5 gives "STCM2SCRIPT_GROUP5". The longest int needs 29 bytes with its
    // terminator, so 40 is enough.
    std::snprintf(name, sizeof name, "STCM2SCRIPT_GROUP%d", stcm2LoaderGetGroup(s));
    void* block = mlMemory::GetResourceRegistry()->FindByNameAndKey(name, static_cast<uint32_t>(stcm2LoaderGetGroup(s)));
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(stcm2LoaderGetImage(s)->base(), block);
  }
  EXPECT_EQ(files.liveBuffers(), 0);  // the read buffers went once the scripts were copied

  // Starting a at 100 tells the two blocks apart: after three steps each, a holds 103 and b holds
  // 3, where a shared counter would have reached 106.
  ASSERT_TRUE(stcm2LoaderSetGlobalInt(a, "counter", 100));
  ASSERT_TRUE(stcm2LoaderSetGlobalFloat(b, "value", 2.5f));
  EXPECT_FALSE(stcm2LoaderSetGlobalInt(a, "nothing", 1));
  const int32_t ta = stcm2LoaderStartThread(a, "main", 10);
  const int32_t tb = stcm2LoaderStartThread(b, "main", 10);
  ASSERT_GT(ta, 0);
  ASSERT_GT(tb, 0);
  runScripts(3);
  EXPECT_EQ(counter(a), 103);
  EXPECT_EQ(counter(b), 3);
  // A slot with a running thread reports 3, not the 1 of a script that is loaded and idle.
  EXPECT_EQ(stcm2LoaderGetState(a), 3);
  // The group is also the owner key of the slot's works, which ties a thread to the slot that
  // started it.
  EXPECT_EQ(JS_WorkGetOwnerKey(ta), stcm2LoaderGetGroup(a));
  ASSERT_NE(stcm2LoaderGetThreadVar(a, ta, 2), nullptr);
  EXPECT_EQ(stcm2LoaderGetThreadVar(a, tb, 2), nullptr);  // another slot's thread
  EXPECT_EQ(stcm2LoaderGetThreadVar(a, ta, 8), nullptr);
  EXPECT_TRUE(stcm2LoaderSetThreadVarInt(a, ta, 1, 42));
  EXPECT_EQ(*stcm2LoaderGetThreadVar(a, ta, 1), 42u);

  // The group is read before the release because the registry lookup below needs it once the slot
  // has been collected.
  const int32_t groupA = stcm2LoaderGetGroup(a);
  stcm2LoaderRelease(a);
  stcm2LoaderCollect();
  EXPECT_FALSE(JS_WorkIsLive(ta));
  // Both threads ran the same file, so this shows that the release goes by slot and not by script.
  EXPECT_TRUE(JS_WorkIsLive(tb));
  EXPECT_EQ(mlMemory::GetResourceRegistry()->FindByKey(static_cast<uint32_t>(groupA)), nullptr);
}

TEST_F(Loader, AKeptSlotStaysReadyAfterItsScriptsEnd) {
  Stcm2LoaderSlot* kept = stcm2LoaderLoad(1, "script/a.stcm2", 2, kStcm2LoadKeep);
  Stcm2LoaderSlot* plain = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  frame();
  ASSERT_GT(stcm2LoaderStartThread(kept, "once", 5), 0);
  ASSERT_GT(stcm2LoaderStartThread(plain, "once", 5), 0);
  // A started thread has not run yet, so the slot counts as busy even before its first step.
  EXPECT_FALSE(stcm2LoaderIsFinished(kept));
  runScripts();
  EXPECT_TRUE(stcm2LoaderIsScriptDone(kept));
  EXPECT_TRUE(stcm2LoaderIsFinished(kept));
  EXPECT_TRUE(stcm2LoaderIsFinished(plain));
  // Nobody released the plain slot: being finished is enough for collection to take it. Only the
  // kept one may be used from here on.
  stcm2LoaderCollect();
  EXPECT_EQ(stcm2LoaderGetActiveCount(), 1);
  EXPECT_EQ(stcm2LoaderGetActiveAt(0), kept);
  EXPECT_EQ(stcm2LoaderGetState(kept), 1);
  EXPECT_EQ(stcm2LoaderGetKeep(kept), 1);
  // It can run again.
  ASSERT_GT(stcm2LoaderStartThread(kept, "once", 5), 0);
  runScripts();
  // The two runs add up because the kept slot holds on to its block; a fresh load would have
  // started again from 0 and shown 1.
  EXPECT_EQ(counter(kept), 2);
}

TEST_F(Loader, AReleaseDuringTheLoadCancelsItAndFreesTheSlotAtTheNextCollection) {
  // The three replies differ in when the cancelled read completes and whether it brings data. The
  // slot and the buffer must end the same way in each.
  for (auto reply : {FakeFileManager::CancelReply::NullAtOnce, FakeFileManager::CancelReply::NullLater,
                     FakeFileManager::CancelReply::DataLater}) {
    files.setCancelReply(reply);
    const int32_t freeBefore = stcm2LoaderGetFreeCount();
    Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
    ASSERT_NE(s, nullptr);
    // The address is noted while the read is pending, since the frees are counted by address after
    // the slot has gone.
    void* buffer = files.lastBuffer();
    const int32_t cancels = files.cancels();
    stcm2LoaderRelease(s);
    EXPECT_EQ(files.cancels(), cancels + 1);
    stcm2LoaderCollect();
    // The slot is back in the pool before completeAll() runs, so a late reply does not hold it up.
    EXPECT_EQ(stcm2LoaderGetFreeCount(), freeBefore);
    // The late completion, whenever it comes, frees the buffer exactly once.
    files.completeAll();
    EXPECT_EQ(files.freesOf(buffer), 1);
    EXPECT_EQ(files.liveBuffers(), 0);
    EXPECT_EQ(files.badFrees(), 0);
    EXPECT_EQ(stcm2LoaderGetActiveCount(), 0);
  }
}

TEST_F(Loader, AReadCompletingForAReusedSlotDoesNotTouchTheNewLoad) {
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  // The same slot is taken again before the first read ends.
  Stcm2LoaderSlot* again = nullptr;
  // Which slot comes next is the pool's choice. All of them are free at this point, so at most
  // slots() loads are needed to get s back; the other loads stay pending until frame().
  for (int i = 0; i < slots() && again != s; ++i) again = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  ASSERT_EQ(again, s);
  files.completeNext();  // the first, stale read
  // The stale read carries valid script data for the same slot address, so only telling the two
  // loads apart keeps it from setting up the new one.
  EXPECT_FALSE(stcm2LoaderIsSetUp(s));
  frame();
  EXPECT_EQ(stcm2LoaderGetState(s), 1);
  EXPECT_EQ(files.badFrees(), 0);
  EXPECT_EQ(files.liveBuffers(), 0);
}

TEST_F(Loader, AStopDuringTheLoadLeavesTheReadItsBuffer) {
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  stcm2LoaderStop(s, true);
  // The pending read still needs its buffer, so the stop leaves it alone. The load then goes on to
  // state 1 as if no stop had come.
  EXPECT_EQ(files.liveBuffers(), 1);
  frame();
  EXPECT_EQ(stcm2LoaderGetState(s), 1);
  EXPECT_EQ(files.liveBuffers(), 0);
  EXPECT_EQ(files.badFrees(), 0);
}

TEST_F(Loader, DataThatIsNeitherScriptNorContainerEndsAsFailed) {
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/junk.bin", 2, 0);
  ASSERT_NE(s, nullptr);
  frame();
  // Settled only says that loading is over, for good or ill; state 2 and the failed query tell
  // which.
  EXPECT_TRUE(stcm2LoaderIsSettled(s));
  EXPECT_TRUE(stcm2LoaderIsFailed(s));
  EXPECT_EQ(stcm2LoaderGetState(s), 2);
  EXPECT_EQ(stcm2LoaderStartThread(s, "main", 1), -1);
  // A failed slot counts as finished, so code waiting for its scripts to end does not wait
  // forever.
  EXPECT_TRUE(stcm2LoaderIsFinished(s));
  EXPECT_EQ(files.liveBuffers(), 0);
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  EXPECT_EQ(stcm2LoaderGetFreeCount(), slots());
}

TEST_F(Loader, FailedReadsDamagedScriptsAndContainersWithoutAnUploadSettleAsFailed) {
  std::vector<uint8_t> damaged = script;
  // Half of the script keeps its beginning but loses its end, unlike the junk file, which is wrong
  // from the first byte.
  damaged.resize(damaged.size() / 2);
  files.addFile(1, "script/damaged.stcm2", damaged);
  // This fixture registers no container handler; ContainerLoader below does.
  std::vector<uint8_t> container = {'C', 'L', '3', 'L', 0, 0, 0, 0};
  files.addFile(1, "script/pack.CL3", container);
  Stcm2LoaderSlot* cut = stcm2LoaderLoad(1, "script/damaged.stcm2", 2, 0);
  Stcm2LoaderSlot* cl3 = stcm2LoaderLoad(1, "script/pack.CL3", 2, 0);
  frame();
  EXPECT_TRUE(stcm2LoaderIsFailed(cut));
  EXPECT_TRUE(stcm2LoaderIsFailed(cl3));
  // Switched on only after the first frame, so the two loads above fail by their content and the
  // third by its read.
  files.setFailReads(true);
  Stcm2LoaderSlot* unread = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  frame();
  EXPECT_TRUE(stcm2LoaderIsSettled(unread));
  EXPECT_EQ(stcm2LoaderGetState(unread), 2);
  EXPECT_EQ(files.liveBuffers(), 0);
  // No block is left under the failed slot's group, even though the slot itself has not been
  // released.
  EXPECT_EQ(mlMemory::GetResourceRegistry()->FindByKey(static_cast<uint32_t>(stcm2LoaderGetGroup(cut))), nullptr);
}

TEST_F(Loader, LoadsThatCannotStartReturnNull) {
  EXPECT_EQ(stcm2LoaderLoad(1, "script/missing.stcm2", 2, 0), nullptr);
  files.setRefuseLoads(true);
  EXPECT_EQ(stcm2LoaderLoad(1, "script/a.stcm2", 2, 0), nullptr);
  stcm2LoaderCollect();
  EXPECT_EQ(files.liveBuffers(), 0);
  // Neither the missing file nor the refused read may cost a slot, so the whole pool is free
  // again.
  EXPECT_EQ(stcm2LoaderGetFreeCount(), slots());
  files.setRefuseLoads(false);
  for (int i = 0; i < slots(); ++i) ASSERT_NE(stcm2LoaderLoad(1, "script/a.stcm2", 2, 0), nullptr);
  // With all eight slots taken, the ninth load finds none and returns null.
  EXPECT_EQ(stcm2LoaderLoad(1, "script/a.stcm2", 2, 0), nullptr);
}

TEST_F(Loader, LoadFlagFourMeansTheSameAsTwo) {
  Stcm2LoaderSlot* two = stcm2LoaderLoad(1, "script/a.stcm2", 2, 2);
  Stcm2LoaderSlot* four = stcm2LoaderLoad(1, "script/a.stcm2", 2, 4);
  frame();
  // The stored flags are equal, so nothing that reads them later can tell which of the two values
  // was passed.
  EXPECT_EQ(stcm2LoaderGetFlags(two), stcm2LoaderGetFlags(four));
  EXPECT_EQ(stcm2LoaderGetState(four), 1);
  EXPECT_EQ(stcm2LoaderGetMode(four), 1);
}

TEST_F(Loader, MemoryLoadsNeverFreeTheCallersBytes) {
  std::vector<uint8_t> mine = script;
  Stcm2LoaderSlot* s = stcm2LoaderLoadFromMemory(mine.data(), static_cast<uint32_t>(mine.size()), 0);
  ASSERT_NE(s, nullptr);
  // No frame() is needed: the bytes are already there, so the script is set up before the call
  // returns.
  EXPECT_TRUE(stcm2LoaderIsSetUp(s));
  stcm2LoaderCollect();
  ASSERT_GT(stcm2LoaderStartThread(s, "main", 1), 0);
  runScripts();
  EXPECT_EQ(counter(s), 1);
  EXPECT_EQ(mine, script);  // the script ran on its own copy
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  EXPECT_EQ(files.badFrees(), 0);
  std::vector<uint8_t> junk(16, 1);
  // Bad bytes from memory give null at once, whereas a file with bad content gives a slot that
  // later settles as failed.
  EXPECT_EQ(stcm2LoaderLoadFromMemory(junk.data(), 16, 0), nullptr);
  EXPECT_EQ(stcm2LoaderLoadFromMemory(nullptr, 16, 0), nullptr);
}

// The callbacks in the stop test capture nothing and count here instead. That test sets both to
// zero before it installs them.
int gUnloads = 0;
int gStarts = 0;

// "g" has its type's upper bytes set and reads as a call too.
TEST_F(Loader, AGlobalWithUnreadHeaderWordsSetIsFoundBeforeAndAfterTheCode) {
  for (bool dataFirst : {true, false}) {
    // Each layout gets its own file name, so the second round cannot load the first round's
    // script.
    files.addFile(1, dataFirst ? "script/g1.stcm2" : "script/g2.stcm2",
                  qvtest::scriptWithUntouchedGlobal(0x100, 48, 0, dataFirst));
    Stcm2LoaderSlot* s = stcm2LoaderLoad(1, dataFirst ? "script/g1.stcm2" : "script/g2.stcm2", 2, 0);
    frame();
    ASSERT_EQ(stcm2LoaderGetState(s), 1) << dataFirst;
    const auto* g = static_cast<const int32_t*>(stcm2LoaderFindGlobal(s, "g"));
    ASSERT_NE(g, nullptr) << dataFirst;
    // A pointer to the wrong place would pass the null check, so the fourth word, 12 bytes in, is
    // compared too.
    EXPECT_EQ(g[3], 4);
    ASSERT_TRUE(stcm2LoaderSetGlobalInt(s, "g", 5));
    // The setter must write to the very address that the lookup returned earlier.
    EXPECT_EQ(g[0], 5);
    stcm2LoaderRelease(s);
    stcm2LoaderCollect();
  }
}

TEST_F(Loader, StopKillsThreadsKeepsTheScriptAndReleaseUnloadsWithCallbacks) {
  gUnloads = gStarts = 0;
  stcm2LoaderSetUnloadCallback(0, [](Stcm2LoaderSlot*) { ++gUnloads; });
  stcm2LoaderSetStartCallback([](Stcm2LoaderSlot*) { ++gStarts; });
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  frame();
  // The flags are set before any thread exists, so the thread started next has to take them over
  // from its slot.
  stcm2LoaderSetRunFlags(s, true, false);
  const int32_t t = stcm2LoaderStartThread(s, "main", 1);
  ASSERT_GT(t, 0);
  EXPECT_EQ(gStarts, 1);
  EXPECT_EQ(JS_GetWork(t)->state & static_cast<int32_t>(kJsFlagDraw), 0);  // started hidden
  runScripts();
  stcm2LoaderStop(s, true);
  // The stop kills the thread at once, without waiting for a collection.
  EXPECT_FALSE(JS_WorkIsLive(t));
  EXPECT_EQ(stcm2LoaderGetRunState(s), 3);
  EXPECT_EQ(stcm2LoaderGetState(s), 1);
  EXPECT_EQ(gUnloads, 0);
  ASSERT_GT(stcm2LoaderStartThread(s, "main", 1), 0);  // a stopped slot starts again
  runScripts();
  // One step before the stop and one after: the globals survive a stop because the script's block
  // stays.
  EXPECT_EQ(counter(s), 2);
  const int32_t group = stcm2LoaderGetGroup(s);
  // Only the restarted thread is counted; the one killed by the stop has left the group.
  EXPECT_EQ(stcm2HostCountGroupThreads(group), 1);
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  EXPECT_EQ(gUnloads, 1);
  EXPECT_EQ(stcm2HostCountGroupThreads(group), 0);
  EXPECT_EQ(stcm2LoaderGetFreeCount(), slots());
}

// Holding a slot stops its scripts as well as its works, also for a thread started while held;
// hiding alone lets the scripts go on.
TEST_F(Loader, AHeldSlotsScriptsStandStillUntilReleased) {
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "script/a.stcm2", 2, 0);
  frame();
  ASSERT_GT(stcm2LoaderStartThread(s, "main", 1), 0);
  runScripts();
  ASSERT_EQ(counter(s), 1);
  stcm2LoaderSetRunFlags(s, true, true);
  // Three frames pass and the counter stays at 1, so held steps are neither run nor made up for
  // later.
  runScripts(3);
  EXPECT_EQ(counter(s), 1);
  ASSERT_GT(stcm2LoaderStartThread(s, "main", 1), 0);
  runScripts(2);
  EXPECT_EQ(counter(s), 1) << "a thread started while held waits too";
  stcm2LoaderSetRunFlags(s, true, false);
  runScripts();
  // The counter goes from 1 to 3 in one frame because two threads now run "main", one step each.
  EXPECT_EQ(counter(s), 3) << "hidden only: both threads step";
  stcm2LoaderSetRunFlags(s, false, false);
  runScripts();
  EXPECT_EQ(counter(s), 5);
}

// A container with a main script that names a resource, linked to a second script member.
std::vector<uint8_t> container(const std::vector<uint8_t>& main) {
  qvtools::Cl3Document d;
  qvtools::Cl3WriterMember first;
  first.path = "event/main.stcm2";
  first.data = main;
  // The link names its target by position in the member list, so the helper has to stay second in
  // d.members.
  first.links = {{1, 0}};
  qvtools::Cl3WriterMember second;
  second.path = "event/helper.stcm2";
  // The helper is a complete script with its own "main", so it can stand in as the first script
  // when the main member is damaged.
  second.data = qvtest::assembleScript(".export main main\nmain:\n    return\n");
  d.members = {first, second};
  return qvtools::writeCl3(d);
}

class ContainerLoader : public Loader {
 protected:
  void SetUp() override {
    Loader::SetUp();
    // With the handler registered, the loader can take scripts out of a container; it goes in
    // after the base set-up has started the loader.
    stcm2RegisterCl3Handler();
    std::string text = kStcm2LoaderScript;
    // One resource names the linked helper, the other a file that the container lacks, so both
    // outcomes of the lookup are covered.
    text += ".resource helper \"helper.stcm2\"\n.resource unused \"nothing.TID\"\n";
    files.addFile(1, "event/main.CL3", container(qvtest::assembleScript(text)));
    // Taken after all set-up and before any load, so a later difference can only come from a load.
    resourceFree = mlMemory::GetResourceFree();
  }
  void TearDown() override {
    // The handler and the loader's container link are taken out again, so the plain Loader tests
    // find none, whatever the order of the tests.
    cl3UploadRegisterHandler(kCl3TypeScript, nullptr);
    stcm2LoaderSetCl3(nullptr);
    Loader::TearDown();
  }
  size_t resourceFree = 0;
};

TEST_F(ContainerLoader, AContainerRunsItsFirstScriptFromACopyAndReleasesEverything) {
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "event/main.CL3", 2, 0);
  ASSERT_NE(s, nullptr);
  frame();
  ASSERT_EQ(stcm2LoaderGetState(s), 1);
  EXPECT_NE(stcm2LoaderGetFlags(s) & kStcm2SlotCl3, 0u);
  EXPECT_EQ(files.liveBuffers(), 0);  // the container's bytes are gone; the script lives in its copy
  EXPECT_EQ(stcm2Cl3ScriptCount(), 2);
  EXPECT_TRUE(stcm2LoaderHasCl3Data(s, kCl3TypeScript));
  EXPECT_FALSE(stcm2LoaderHasCl3Data(s, kCl3TypeCwd));

  Stcm2Image* image = stcm2LoaderGetImage(s);
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->resourceCount(), 2u);
  EXPECT_EQ(image->word(image->resourceEntryOffset(0) + 8), 1u);
  // Resource numbers start at 1 while entry offsets start at 0: entry 0 is resource 1, "unused" is
  // 2, and 3 lies past the end.
  EXPECT_NE(stcm2ResourceObject(image, 1), nullptr);  // the linked helper script
  EXPECT_EQ(stcm2ResourceObject(image, 2), nullptr);  // nothing linked
  EXPECT_EQ(stcm2ResourceObject(image, 3), nullptr);

  ASSERT_GT(stcm2LoaderStartThread(s, "main", 4), 0);
  runScripts(2);
  EXPECT_EQ(counter(s), 2);
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  EXPECT_EQ(stcm2Cl3ScriptCount(), 0);
  // Back to the exact amount from before the load, so the container, both scripts and the thread
  // have left nothing behind.
  EXPECT_EQ(mlMemory::GetResourceFree(), resourceFree);
}

TEST_F(ContainerLoader, AContainerWhoseScriptCannotRunStillSettles) {
  std::vector<uint8_t> bad = qvtest::assembleScript(kStcm2LoaderScript);
  // Only the main member is cut short, to 60 bytes; the container around it is written whole.
  bad.resize(60);
  files.addFile(1, "event/bad.CL3", container(bad));
  Stcm2LoaderSlot* s = stcm2LoaderLoad(1, "event/bad.CL3", 2, 0);
  frame();
  ASSERT_TRUE(stcm2LoaderIsSettled(s));
  // The helper member became the first script; the damaged one was left out.
  ASSERT_NE(stcm2LoaderGetImage(s), nullptr);
  EXPECT_EQ(stcm2Cl3ScriptCount(), 1);
  stcm2LoaderRelease(s);
  stcm2LoaderCollect();
  EXPECT_EQ(stcm2Cl3ScriptCount(), 0);
}

// There is no fixture, so this test sets up no pool, and the answers for null must not depend on
// one.
TEST(LoaderQueries, ANullSlotIsAcceptedEverywhere) {
  EXPECT_TRUE(stcm2LoaderIsSettled(nullptr));
  // Null answers like a failed load: settled, finished and state 2, so a caller may pass on the
  // result of a refused load unchecked.
  EXPECT_EQ(stcm2LoaderGetState(nullptr), 2);
  EXPECT_TRUE(stcm2LoaderIsFinished(nullptr));
  EXPECT_EQ(stcm2LoaderGetGroup(nullptr), -1);
  EXPECT_EQ(stcm2LoaderFindGlobal(nullptr, "x"), nullptr);
  EXPECT_EQ(stcm2LoaderStartThread(nullptr, "main", 1), -1);
  // A kept slot gives 1 here, so 2 sets the null answer apart from it.
  EXPECT_EQ(stcm2LoaderGetKeep(nullptr), 2);
  EXPECT_TRUE(stcm2LoaderIsFailed(nullptr));
  // These two return nothing to compare; the test passes if they come back.
  stcm2LoaderRelease(nullptr);
  stcm2LoaderStop(nullptr, true);
}

}  // namespace
