// The event command module on a standalone VM: what it registers and in which order, instructions
// that carry fewer arguments than their command reads, and the table command handing a table over
// from script data and waiting, frame after frame, while its line plays.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "../../script/ScriptFixture.h"
#include "EventTestKit.h"
#include "GbnWriter.h"
#include "game/event/AdvBin.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvCommandTable.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// Registered before the module in the next test and never called there; only its address is
// compared.
int dummyCommand(Stcm2Vm*) { return kStcm2ResultAdvance; }

TEST(EventCommands, FiftyFiveOpcodesFortyNineHandlersAndTakenOpcodesKeepTheirFirstHandler) {
  auto vm = std::make_unique<Stcm2Vm>();
  stcm2VmInit(vm.get());
  // This has to come before advRegisterCommands: the test shows that an opcode already taken keeps
  // the handler it has.
  ASSERT_EQ(stcm2RegisterCommand(vm.get(), 3002, dummyCommand), 0);
  advRegisterCommands(vm.get());
  const AdvCommandInfo* table = advCommandTable();
  std::set<Stcm2Command> handlers;
  int32_t at3018 = -1, at3019 = -1;
  for (int32_t i = 0; i < kAdvCommandCount; ++i) {
    SCOPED_TRACE(table[i].opcode);
    ASSERT_NE(vm->handlers[table[i].opcode], nullptr);
    // The set folds opcodes that share a handler into one entry. 3002 is skipped because its place
    // holds the dummy, which leaves 49 - 1 = 48.
    if (table[i].opcode != 3002) handlers.insert(vm->handlers[table[i].opcode]);
    if (table[i].opcode == 3018) at3018 = i;
    if (table[i].opcode == 3019) at3019 = i;
  }
  EXPECT_EQ(handlers.size(), 48u) << "49 distinct handlers, one of them displaced by the dummy";
  EXPECT_EQ(vm->handlers[3002], dummyCommand);
  EXPECT_LT(at3019, at3018);
  EXPECT_NE(vm->handlers[3018], vm->handlers[3019]);
  // These six pairs share a handler each, which accounts for 55 opcodes giving 49 handlers.
  for (auto [a, b] : {std::pair{3005, 3010}, {3021, 3026}, {3100, 3110}, {3200, 3210}, {3220, 3222}, {3290, 3292}})
    EXPECT_EQ(vm->handlers[a], vm->handlers[b]) << a;
}

// Writes each byte as \xNN, so 7 becomes \x07. A binary table with zero bytes or quotes in it can
// then stand inside a quoted script text.
std::string escaped(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[8];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "\\x%02x", b);
    s += buf;
  }
  return s;
}

// How many calls the fake line answers with "not over yet". It is a global, like g_lines, because
// a lambda without captures cannot reach the fixture's members.
int32_t g_lineWaits = 0;
std::vector<std::string> g_lines;

class EventCommandRun : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_lineWaits = 0;
    g_lines.clear();
    AdvBinOps ops{};
    ops.line = [](int32_t* step, int32_t, int32_t, const char* text, int32_t) -> int32_t {
      // The count lives in the caller's step, so each line waits on its own. With g_lineWaits at
      // 3, steps 0, 1 and 2 return 0 and the fourth call records the text and ends the line.
      if ((*step)++ < g_lineWaits) return 0;
      g_lines.emplace_back(text);
      return 1;
    };
    advBinSetOps(&ops);
    part_ = advPartCreate();
    ASSERT_NE(part_, nullptr);
    ASSERT_TRUE(advPartCreateBin(part_, 4));
  }
  void TearDown() override {
    advBinSetOps(nullptr);
    EventTest::TearDown();
  }
  static std::vector<uint8_t> table() {
    qvtools::GbnDocument d;
    // Eight fields at offsets 0, 4 ... 28, then a ninth at 32 for the text. The record's first
    // value, 7, is the key the scripts below ask for.
    for (int16_t i = 0; i < 8; ++i) d.fields.push_back({0, static_cast<int16_t>(i * 4)});
    d.fields.push_back({5, 32});
    d.records = {{7, 3, 0, -1, -1, 0, -1, 0, "Seven"}};
    return qvtools::writeGbn(d);
  }
  // Runs the script to its end, one run per frame of the task tree; the runs that yielded.
  int run(qvtest::VmRunner& r) {
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    int yields = 0;
    // The cap is tested before the step, so a script that never ends returns exactly 50; callers
    // take any smaller number as a script that finished.
    while (yields < 50 && r.step() == 1) {
      ++yields;
      frame();
    }
    return yields;
  }
  AdvPartWork* part_ = nullptr;
};

TEST_F(EventCommandRun, AnInstructionShortOfArgumentsDoesNothingAndIsDone) {
  std::string code = ".export main main\n.export out out\n.data out int = 0\n";
  code += ".text tbl \"" + escaped(table()) + "\"\nmain:\n";
  // The one complete instruction runs first, so the short ones after it meet a table that is
  // already there.
  code += "    cmd 3290 100, 1, @tbl, 0, 0\n";
  const AdvCommandInfo* rows = advCommandTable();
  for (int32_t i = 0; i < kAdvCommandCount; ++i) {
    // Every argument count below the full one is tried: a command reading 3 arguments is written
    // with 0, 1 and 2.
    for (int32_t n = 0; n < rows[i].argCount; ++n) {
      code += "    cmd " + std::to_string(rows[i].opcode);
      for (int32_t a = 0; a < n; ++a) code += (a == 0 ? " " : ", ") + std::string(a == 0 && rows[i].opcode >= 3290 ? "200" : "7");
      code += "\n";
    }
  }
  code += "    set out, 5\n    return\n";
  qvtest::VmRunner r(code);
  EXPECT_EQ(run(r), 0) << "no short instruction waits";
  EXPECT_EQ(r.intAt("out"), 5);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_TRUE(advBinHasTable(advBinGetWork(part_->bin))) << "the full instruction handed the table over";
}

TEST_F(EventCommandRun, ALineHoldsTheScriptUntilItIsOverAndAnUnknownKeyDoesNot) {
  g_lineWaits = 3;
  std::string code = ".export main main\n.export out out\n.data out int = 0\n";
  code += ".text tbl \"" + escaped(table()) + "\"\nmain:\n";
  // The table goes in through 3290 and the line is asked for through 3292, which works because
  // both opcodes share one handler.
  code += "    cmd 3290 100, 1, @tbl, 0, 0\n    cmd 3292 200, 1, 7, 0, 0\n    set out, 1\n";
  code += "    cmd 3290 200, 1, 99, 0, 0\n    set out, 2\n    return\n";
  qvtest::VmRunner r(code);
  const int yields = run(r);
  EXPECT_GE(yields, 4) << "the line waits three frames";
  EXPECT_LT(yields, 50);
  EXPECT_EQ(g_lines, std::vector<std::string>{"Seven"});
  EXPECT_EQ(r.intAt("out"), 2);
}

TEST_F(EventCommandRun, AWaitingCommandStartsAgainFromItsFirstStepAfterTheThreadMovesOn) {
  g_lineWaits = 100;  // the first line never ends on its own
  std::string code = ".export main main\n.export again again\n";
  code += ".text tbl \"" + escaped(table()) + "\"\nmain:\n";
  code += "    cmd 3290 100, 1, @tbl, 0, 0\n    cmd 3290 200, 1, 7, 0, 0\n    return\n";
  code += "again:\n    cmd 3290 200, 1, 7, 0, 0\n    return\n";
  qvtest::VmRunner r(code);
  // The script is stepped by hand here, since run() would keep stepping a line that never ends
  // until its cap.
  advRegisterCommands(r.vm.get());
  ASSERT_TRUE(r.start());
  ASSERT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->commandState, 1) << "the step is kept for the next frame";
  frame();
  ASSERT_EQ(r.step(), 1);
  AdvBinWork* bin = advBinGetWork(part_->bin);
  // The first line is still unfinished when the children are counted. A command resuming at its
  // kept step would only go on waiting and add no child, so one more child proves that it began
  // again.
  const int32_t before = gtfGetManager()->GetChildCount(bin->task);
  ASSERT_TRUE(r.start("again"));
  EXPECT_EQ(r.thread->commandState, 0);
  ASSERT_EQ(r.step(), 1);
  EXPECT_EQ(gtfGetManager()->GetChildCount(bin->task), before + 1) << "step 0 again: a second line starts";
}

}  // namespace
