/*
 * Exercises the task manager's fixed pool, its priority-ordered tree and its callback rules. Tests
 * build tasks with make(), which ties each one to a Probe holding its name, scripted results and
 * hooks; probeCallback writes each call to the shared log, and pass() returns the log of one run.
 * A killed task gets its destroy call at once, but its record is given back only when the
 * outermost pass ends, so many tests make one more pass before they look at states or usage. Fresh
 * tasks need earlier passes before their run calls appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

using Log = std::vector<std::string>;

// Per-task test state, carried in the task's work word. The log reads "+A" for a create call, "A"
// for a run call and "-A" for a destroy call.
struct Probe {
  std::string name;
  Log* log = nullptr;
  // Returned from the create call; kPruvKill makes the manager refuse the task.
  int createResult = 0;
  // Returned from each run call; it decides whether the children run and whether the task lives
  // on.
  int runResult = 0;
  // The two hooks let a test change the tree in the middle of a pass or a kill.
  std::function<void(PruvTaskManager&, PruvTask*)> onRun;
  std::function<void(PruvTaskManager&, PruvTask*)> onDestroy;
};

// Reads the work word on every call, so a task with this callback needs its Probe in place before
// it is created or started. Any type other than create and destroy is taken as a run call.
int probeCallback(PruvTaskManager* m, int type, PruvTask* t) {
  auto* p = static_cast<Probe*>(m->GetTaskWork(t));
  switch (type) {
    case kPruvTaskCreate:
      p->log->push_back("+" + p->name);
      return p->createResult;
    case kPruvTaskDestroy:
      // Logged before the hook runs, so whatever the hook causes appears after this entry.
      p->log->push_back("-" + p->name);
      if (p->onDestroy) p->onDestroy(*m, t);
      return 0;
    default:
      p->log->push_back(p->name);
      if (p->onRun) p->onRun(*m, t);
      return p->runResult;
  }
}

class PruvTaskTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kCapacity = 16;

  void SetUp() override {
    buffer.resize(PruvTaskManager::GetBufferSize(kCapacity));
    ASSERT_EQ(m.Init(buffer.data(), buffer.size()), kCapacity);
  }

  Probe& probe(const std::string& name) {
    Probe& p = probes.emplace_back();
    p.name = name;
    p.log = &log;
    return p;
  }

  // The create call happens inside CreateTask, so "+name" is in the log by the time this returns.
  PruvTask* make(PruvTask* parent, const std::string& name, int32_t priority, uint32_t flags = 0,
                 int32_t key = 0) {
    return m.CreateTask(parent, flags, name.c_str(), key, priority, probeCallback, &probe(name));
  }
  // Valid only for tasks whose work word is a Probe.
  Probe& probeOf(PruvTask* t) { return *static_cast<Probe*>(m.GetTaskWork(t)); }

  Log pass() {
    // Drops the entries that creations and kills left since the last pass.
    log.clear();
    m.Run(nullptr, kPruvTaskRun);
    return log;
  }
  // A new task counts as entered until the first pass over its own list ends, so a freshly built
  // tree two levels deep runs in full on the third pass.
  Log settledPass() {
    pass();
    pass();
    return pass();
  }
  // Counts dying records too, until a pass has given them back.
  uint32_t used() {
    uint32_t u = 0, c = 0;
    m.GetUsage(&u, &c);
    return u;
  }

  Log log;
  // A deque leaves existing elements where they are when it grows, so the Probe pointers held as
  // work words stay valid.
  std::deque<Probe> probes;
  // Holds m's task records, so it must not be resized while m is set up.
  std::vector<unsigned char> buffer;
  PruvTaskManager m;  // declared last: its destructor still calls into the probes
};

// Higher numbers run first: B at 5, then D, A and C at 0, then E at -3. A's children follow A
// directly, and A1 with 2 goes before A2 with 1, though A2 was made first.
TEST_F(PruvTaskTest, RunsSiblingsByPriorityAndChildrenRightAfterTheirParent) {
  PruvTask* a = make(nullptr, "A", 0);
  make(nullptr, "B", 5);
  make(nullptr, "C", 0);
  make(nullptr, "D", 0, kPruvCreateBeforeEquals);  // goes before A and C
  make(nullptr, "E", -3);
  make(a, "A2", 1);
  make(a, "A1", 2);
  EXPECT_EQ(settledPass(), (Log{"B", "D", "A", "A1", "A2", "C", "E"}));
  EXPECT_EQ(m.GetRootTask(0), m.GetFirstChild(nullptr));
  EXPECT_EQ(m.CountRootTasks(), 5);
  EXPECT_EQ(m.GetChildCount(a), 2);
  // Starts at -1 so that a call which left it untouched would show. Index 1 is one step past the
  // first child.
  int steps = -1;
  EXPECT_STREQ(m.GetTaskName(m.GetChild(a, 1, &steps)), "A2");
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(m.GetChild(a, 2), nullptr);
}

TEST_F(PruvTaskTest, CallbackModesOverALifetime) {
  PruvTask* a = make(nullptr, "A", 0);
  make(a, "C", 0);
  // The flags silence only the create and destroy calls; the task still runs in each pass.
  make(nullptr, "Quiet", 0, kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall);
  EXPECT_EQ(log, (Log{"+A", "+C"}));
  EXPECT_EQ(settledPass(), (Log{"A", "C", "Quiet"}));
  log.clear();
  m.KillAll();
  EXPECT_EQ(log, (Log{"-C", "-A"}));  // children first; "Quiet" makes no destroy call

  // A create call that returns 1 refuses the task and still gets its destroy call.
  Probe& refused = probe("R");
  refused.createResult = kPruvKill;
  log.clear();
  EXPECT_EQ(m.CreateTask(nullptr, 0, "R", 0, 0, probeCallback, &refused), nullptr);
  EXPECT_EQ(log, (Log{"+R", "-R"}));
  // A create call that kills its own task also ends in null: the record is about to be reused.
  EXPECT_EQ(m.CreateTask(
                nullptr, 0, "S", 0, 0,
                [](PruvTaskManager* mm, int type, PruvTask* t) {
                  if (type == kPruvTaskCreate) mm->KillTask(t);
                  return 0;
                },
                nullptr),
            nullptr);
}

TEST_F(PruvTaskTest, RunResultDecidesAboutChildrenAndLife) {
  struct Case {
    int result;
    Log expected;
    int stateAfter;
  };
  // State 4 is a record still in use, state 1 a free one. In the kill case K gets its destroy call
  // before its parent P, the pass goes on to N, and P's record is already free when pass()
  // returns. Result 7 acts like kPruvSkipChildren.
  const Case cases[] = {
      {kPruvRunChildren, {"P", "K", "N"}, 4},
      {kPruvKill, {"P", "-K", "-P", "N"}, 1},
      {kPruvSkipChildren, {"P", "N"}, 4},
      {7, {"P", "N"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    PruvTask* p = make(nullptr, "P", 1);
    make(p, "K", 0);
    make(nullptr, "N", 0);
    settledPass();
    // Set after settling, or the kill case would already act in one of the settling passes.
    probeOf(p).runResult = c.result;
    EXPECT_EQ(pass(), c.expected);
    EXPECT_EQ(m.GetTaskState(p), c.stateAfter);
    // The kill leaves the records reserved; the pass after it empties the pool for the next case.
    m.KillAll();
    pass();
    EXPECT_EQ(used(), 0u);
  }
}

TEST_F(PruvTaskTest, KillingTheNextSiblingDuringAPassKeepsThePassWhole) {
  PruvTask* a = make(nullptr, "A", 3);
  PruvTask* b = make(nullptr, "B", 2);
  make(b, "B1", 0);
  make(nullptr, "C", 1);
  make(nullptr, "D", 0);
  int stateDuringPass = -1;
  bool deadDuringPass = false;
  // A kills the sibling that the pass would visit next. The pass must still find its way to C and
  // D, and B1 has to get its destroy call before B.
  probeOf(a).onRun = [&](PruvTaskManager& mm, PruvTask*) {
    mm.KillTask(b);
    stateDuringPass = mm.GetTaskState(b);
    deadDuringPass = mm.IsDead(b);
  };
  // Tasks do not run in their first pass, so A's hook fires in the second one.
  pass();
  EXPECT_EQ(pass(), (Log{"A", "-B1", "-B", "C", "D"}));
  // The killed record stays reserved for the rest of the pass and is free after it.
  EXPECT_EQ(stateDuringPass, 4);
  EXPECT_TRUE(deadDuringPass);
  EXPECT_EQ(m.GetTaskState(b), 1);
  EXPECT_EQ(used(), 3u);
}

TEST_F(PruvTaskTest, TaskCreatedDuringAPassWaitsForTheNextOne) {
  PruvTask* a = make(nullptr, "A", 5);
  make(nullptr, "Z", -5);
  // Limits the hook to one creation; A runs again in the last pass and would otherwise make
  // another task.
  bool made = false;
  probeOf(a).onRun = [&](PruvTaskManager&, PruvTask*) {
    if (!made) made = make(nullptr, "New", 0) != nullptr;  // sorts after the running task
  };
  pass();
  // Priority 0 puts New between A and Z, where this pass still has to go. It is left out only
  // because it counts as entered until the pass ends.
  EXPECT_EQ(pass(), (Log{"A", "+New", "Z"}));
  EXPECT_EQ(pass(), (Log{"A", "New", "Z"}));
}

TEST_F(PruvTaskTest, ReprioritisingASiblingDuringAPassSkipsNoTask) {
  PruvTask* a = make(nullptr, "A", 4);
  PruvTask* b = make(nullptr, "B", 3);
  make(nullptr, "C", 2);
  make(nullptr, "D", 1);
  // Moves B from right behind A to the end while A is running. A pass that had kept B as its next
  // stop would go on from B's new place and miss C and D.
  probeOf(a).onRun = [&](PruvTaskManager& mm, PruvTask*) { mm.SetTaskPriority(b, 0); };
  pass();
  EXPECT_EQ(pass(), (Log{"A", "C", "D", "B"}));
}

TEST_F(PruvTaskTest, SetTaskPriorityPlacesTheTaskAmongItsNewEquals) {
  struct Case {
    const char* task;
    int32_t priority;
    Log expected;
  };
  // Start order: A(3) B(2) C(2) D(1).
  const Case cases[] = {
      {"D", 2, {"A", "D", "B", "C"}},  // raised: first among equals
      {"A", 2, {"B", "C", "A", "D"}},  // lowered: last among equals
      {"B", 9, {"B", "A", "C", "D"}}, {"B", -1, {"A", "C", "D", "B"}},
      {"C", 2, {"A", "B", "C", "D"}},  // unchanged
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task);
    PruvTask* t[4] = {make(nullptr, "A", 3), make(nullptr, "B", 2), make(nullptr, "C", 2),
                      make(nullptr, "D", 1)};
    // The letter gives the index: 'D' - 'A' is 3, the fourth task.
    EXPECT_TRUE(m.SetTaskPriority(t[c.task[0] - 'A'], c.priority));
    EXPECT_EQ(settledPass(), c.expected);
    m.KillAll();
    pass();
  }
  EXPECT_FALSE(m.SetTaskPriority(nullptr, 1));
}

TEST_F(PruvTaskTest, DisabledTasksAndPlaceholdersSkipTheirSubtree) {
  PruvTask* a = make(nullptr, "A", 2);
  make(a, "A1", 0);
  // A paused task has a place in the order but no callback yet. Its children wait with it until
  // StartTask supplies one.
  PruvTask* hold = m.CreatePausedRootTask("Hold", 0, 1);
  make(hold, "H1", 0);
  make(nullptr, "Z", 0);
  m.DisableTask(a);
  EXPECT_EQ(m.GetTaskState(a), 2);
  EXPECT_EQ(m.GetTaskState(hold), 3);
  EXPECT_EQ(settledPass(), (Log{"Z"}));
  m.EnableTask(a);
  // A1's list was never passed over while A was disabled, so A1 is still entered and needs this
  // pass before it can run.
  pass();
  EXPECT_EQ(pass(), (Log{"A", "A1", "Z"}));

  Probe& hp = probe("Hold");
  // Has to come before StartTask, whose create call reads the Probe from the work word.
  m.SetTaskWork(hold, &hp);
  m.StartTask(hold, probeCallback);
  EXPECT_EQ(log.back(), "+Hold");
  EXPECT_EQ(pass(), (Log{"A", "A1", "Z"}));  // started outside a pass: entered until this one ends
  // Hold runs here, but this is the first pass over its child list, so H1 joins in only on the
  // next one.
  pass();
  EXPECT_EQ(pass(), (Log{"A", "A1", "Hold", "H1", "Z"}));
  log.clear();
  m.StartTask(hold, nullptr);  // silent removal
  EXPECT_TRUE(log.empty());
  pass();
  // A, A1 and Z are left; H1 went together with Hold.
  EXPECT_EQ(used(), 3u);
}

TEST_F(PruvTaskTest, KillByKeyAndKeyRange) {
  struct Case {
    int32_t a, b;
    bool range;
    Log survivors;
  };
  // The bounds of a range are inclusive and may come in either order: 5,3 and 3,5 both kill keys
  // 3, 4 and 5. With range false, b is not used.
  const Case cases[] = {
      {5, 3, true, {"k1", "k2", "k6"}},
      {3, 5, true, {"k1", "k2", "k6"}},
      {4, 4, true, {"k1", "k2", "k3", "k5", "k6"}},
      {2, 0, false, {"k1", "k3", "k4", "k5", "k6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << "," << c.b);
    // A placeholder with a matching key comes first: it is passed over, not an end to the pass.
    PruvTask* hold = m.CreatePausedRootTask("hold", c.range ? 4 : 2, 100);
    // Priority 10 - k makes the run order follow the keys, so the survivors are logged in key
    // order.
    for (int k = 1; k <= 6; ++k) make(nullptr, "k" + std::to_string(k), 10 - k, 0, k);
    EXPECT_TRUE(m.ExistsKey(c.a));
    if (c.range) {
      m.KillByKeyRange(c.a, c.b);
    } else {
      m.KillByKey(c.a);
    }
    EXPECT_EQ(settledPass(), c.survivors);
    EXPECT_EQ(m.GetTaskState(hold), 3);
    m.KillAll();
    pass();
    EXPECT_EQ(used(), 0u);
  }
}

TEST_F(PruvTaskTest, KilledSubtreeTakesItsPlaceholdersAlong) {
  // A kill with destroy calls makes them below a placeholder too; a silent removal (StartTask with no
  // callback) makes none anywhere in the subtree.
  const struct {
    bool silent;
    Log calls;
  } cases[] = {{false, {"-H1", "-A"}}, {true, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.silent ? "silent" : "kill");
    PruvTask* a = make(nullptr, "A", 0);
    // The placeholder sits between A and H1, so a kill that stopped at a task without a callback
    // would leave H1 behind.
    PruvTask* hold = m.CreatePausedTask(a, "hold", 0, 0);
    make(hold, "H1", 0);
    EXPECT_EQ(used(), 3u);
    log.clear();
    if (c.silent) {
      m.StartTask(a, nullptr);
    } else {
      m.KillTask(a);
    }
    EXPECT_EQ(log, c.calls);
    pass();
    EXPECT_EQ(used(), 0u);  // no orphaned record keeps pointing at the reused parent
  }
}

TEST_F(PruvTaskTest, NoChildIsCreatedUnderADyingParent) {
  PruvTask* a = make(nullptr, "A", 0);
  // Starts out non-null, so finding null later proves that the hook ran and that its creation was
  // refused.
  PruvTask* late = a;
  probeOf(a).onDestroy = [&](PruvTaskManager&, PruvTask* self) { late = make(self, "Late", 0); };
  qvtest::LogCapture capture;
  m.KillTask(a);
  EXPECT_EQ(late, nullptr);
  EXPECT_TRUE(capture.contains("not a live task", qv::LogLevel::Warn));
  pass();
  EXPECT_EQ(used(), 0u);
}

TEST_F(PruvTaskTest, NestedTopLevelPassLeavesKilledRecordsToTheOuterPass) {
  PruvTask* a = make(nullptr, "A", 2);
  PruvTask* b = make(nullptr, "B", 1);
  make(nullptr, "C", 0);
  int stateAfterNested = -1;
  probeOf(a).onRun = [&](PruvTaskManager& mm, PruvTask*) {
    mm.KillTask(b);
    // This inner pass ends while the outer one is still under way. Freeing B here would let its
    // record be reused under the outer pass, so B must still read state 4 afterwards and turn to 1
    // only when the outer pass has ended.
    mm.Run(nullptr, kPruvTaskRun);
    stateAfterNested = mm.GetTaskState(b);
  };
  pass();
  Log run = pass();
  EXPECT_EQ(stateAfterNested, 4);
  // Checks only that C ran at all, not how often the two passes reached it.
  EXPECT_NE(std::find(run.begin(), run.end(), "C"), run.end());
  EXPECT_EQ(m.GetTaskState(b), 1);
}

TEST_F(PruvTaskTest, UniqueFlagRefusesTwins) {
  ASSERT_NE(make(nullptr, "Twin", 0, kPruvCreateUnique, 7), nullptr);
  // A twin has the same name, key and priority. Changing the priority or the name, as the next two
  // calls do, is enough to be let in.
  EXPECT_EQ(make(nullptr, "Twin", 0, kPruvCreateUnique, 7), nullptr);
  EXPECT_NE(make(nullptr, "Twin", 1, kPruvCreateUnique, 7), nullptr);
  EXPECT_NE(make(nullptr, "Other", 0, kPruvCreateUnique, 7), nullptr);
  // Refused for having no name, as no unnamed task exists yet. This must happen before the create
  // call, because probeCallback would read a null Probe.
  EXPECT_EQ(m.CreateTask(nullptr, kPruvCreateUnique, nullptr, 7, 0, probeCallback, nullptr), nullptr);
  EXPECT_TRUE(m.FindRootTask("Twin", 7, 0, probeCallback));
  EXPECT_FALSE(m.FindRootTask("Twin", 8, 0, probeCallback));
}

TEST_F(PruvTaskTest, NamesAreCutTo31CharactersAndDefaultToNoName) {
  PruvTask* t = m.CreatePausedRootTask(nullptr, 0, 0);
  EXPECT_STREQ(m.GetTaskName(t), "noName");
  const std::string longName(40, 'x');
  EXPECT_TRUE(m.RenameTask(t, longName.c_str()));
  EXPECT_EQ(std::string(m.GetTaskName(t)), longName.substr(0, 31));
  // The search text has 40 characters and the stored name 31, so the lookup has to cut the text in
  // the same way.
  EXPECT_TRUE(m.FindRootTask(longName.c_str(), 0, 0, nullptr));
  EXPECT_FALSE(m.RenameTask(nullptr, "x"));
}

TEST_F(PruvTaskTest, FullPoolRefusesCreationUntilDyingRecordsAreReaped) {
  std::vector<PruvTask*> all;
  for (uint32_t i = 0; i < kCapacity; ++i) all.push_back(make(nullptr, "T", 0));
  qvtest::LogCapture capture;
  EXPECT_EQ(make(nullptr, "Extra", 0), nullptr);
  EXPECT_TRUE(capture.contains("in use", qv::LogLevel::Warn));
  m.KillTask(all[3]);
  EXPECT_EQ(make(nullptr, "Extra", 0), nullptr);  // dying records still count
  pass();
  // Only one record is free, so the new task must get the address of the killed one.
  EXPECT_EQ(make(nullptr, "Extra", 0), all[3]);
}

class Owner : public PruvTaskObject {
 public:
  int create(PruvTaskManager*, PruvTask* t) override {
    calls += "c";
    // Shows that the back pointer is set before the create call is made.
    seenAtCreate = task() == t;
    return 0;
  }
  int destroy(PruvTaskManager*, PruvTask*) override {
    calls += "d";
    return 0;
  }
  int run(PruvTaskManager*, PruvTask*) override {
    calls += "r";
    return 0;
  }
  std::string calls;
  bool seenAtCreate = false;
};

TEST_F(PruvTaskTest, ObjectTaskCallsItsOwnerAndKeepsTheBackPointer) {
  Owner owner;
  PruvTask* t = m.CreateObjectTask(nullptr, 0, "Obj", 0, 0, nullptr, &owner);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(owner.seenAtCreate);
  pass();
  pass();
  // The kill must happen inside the test: owner is a local and is gone before the fixture's
  // manager ends its remaining tasks.
  m.KillTask(t);
  // One "r" from two passes, because the first pass does not run a new task.
  EXPECT_EQ(owner.calls, "crd");
  EXPECT_EQ(owner.task(), nullptr);
}

TEST(PruvTaskManagerSetup, BufferSizeAndRefusedBuffers) {
  EXPECT_EQ(PruvTaskManager::GetBufferSize(0), 0u);
  // One byte more than three tasks need, so Init can be given an odd start address and still have
  // GetBufferSize(3) bytes.
  std::vector<unsigned char> buffer(PruvTaskManager::GetBufferSize(3) + 1);
  PruvTaskManager m;
  qvtest::LogCapture capture;
  EXPECT_EQ(m.Init(nullptr, 1000), 0u);
  EXPECT_EQ(m.Init(buffer.data(), 8), 0u);  // smaller than the header: no wrap-around
  EXPECT_TRUE(capture.contains("holds no task", qv::LogLevel::Error));
  // An odd start address still holds the same number of tasks.
  EXPECT_EQ(m.Init(buffer.data() + 1, buffer.size() - 1), 3u);
  EXPECT_EQ(m.Init(buffer.data(), buffer.size()), 0u);  // already set up
  EXPECT_NE(m.CreatePausedRootTask("a", 0, 0), nullptr);
  // Returns the very address given to Init, odd as it is, so a caller can release its own pointer.
  EXPECT_EQ(m.Destroy(), buffer.data() + 1);
  EXPECT_EQ(m.CreatePausedRootTask("a", 0, 0), nullptr);
}

TEST(PruvTaskManagerSetup, VersionTextNeedsMoreThan60Bytes) {
  char small[60];
  EXPECT_FALSE(PruvTaskManager::GetVersion(small, sizeof small));
  // The text has 60 characters, so 61 bytes is the least that also holds the terminator. The '#'
  // filling would show up in the comparison if the terminator were not written.
  char text[61];
  std::memset(text, '#', sizeof text);
  ASSERT_TRUE(PruvTaskManager::GetVersion(text, sizeof text));
  EXPECT_STREQ(text, "Pruv-LIB Ver:1.20 Build:REL-WIN32(v120) Jul 14 2015 19:02:00");
}

}  // namespace
