// The run loop: built-in arithmetic, calls and parameters, the command contract, and the run-time
// checks that end a thread instead of letting it reach outside its script.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LogCapture.h"
#include "ScriptFixture.h"

namespace {

using qvtest::VmRunner;

// One row runs the same instruction twice on the same operands, once into an integer and once into
// a float, since the destination's type decides how the operands are converted.
struct ArithCase {
  const char* op;      // instruction
  // The text before the comma initializes the integer global a, the text after it the float global
  // b.
  const char* a;       // setup of the operands
  int32_t intResult;   // into the integer destination
  float floatResult;   // into the float destination
};

// Operands: I = integer global, F = float global; "div d, I, F" with I = 7 and F = 2.0, and so on.
const ArithCase kArith[] = {
    {"div", "7, 2.0", 3, 3.5f},
    {"div", "7, 0.0", 0, 0.0f},
    {"mod", "-7, 2.0", -1, 0.0f},  // float form of mod does nothing: the destination keeps 0
    {"add", "2147483647, 1.0", INT32_MIN, 2147483648.0f},
    {"mul", "-3, 2.5", -6, -7.5f},
};

// For an integer destination the float operand is truncated first: mul of -3 and 2.5 gives -3 * 2
// = -6, while the float destination gets -7.5. Integer overflow wraps, so 2147483647 + 1 becomes
// INT32_MIN.
TEST(Stcm2Vm, ThreeOperandArithmeticFollowsTheDestinationType) {
  for (const ArithCase& c : kArith) {
    SCOPED_TRACE(std::string(c.op) + " " + c.a);
    const std::string src = std::string(R"(
.export main main
.export i i
.export f f
.data a int = )") + std::string(c.a).substr(0, std::string(c.a).find(',')) + R"(
.data b float = )" + std::string(c.a).substr(std::string(c.a).find(',') + 1) + R"(
.data i int = 0
.data f float = 0
main:
    )" + c.op + R"( i, a, b
    )" + c.op + R"( f, a, b
    return
)";
    VmRunner r(src);
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.step(), 0);
    EXPECT_EQ(r.intAt("i"), c.intResult);
    EXPECT_EQ(r.floatAt("f"), c.floatResult);
  }
}

// INT32_MIN / -1 and division by zero are undefined in C++ and can trap the processor, so the run
// loop has to give them fixed results. The negative operands are globals because an immediate
// cannot be negative.
TEST(Stcm2Vm, IntegerEdgeCasesWrapInsteadOfTrapping) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0, 0, 0, 0, 0, 0, 0
.data min int = -2147483648
.data m1 int = -1
.data big int = 33
.data neg int = -8
main:
    div out[0], 5, 0          ; 0
    mod out[1], 5, 0          ; 0
    div out[2], min, m1       ; wraps to INT32_MIN
    mod out[3], min, m1       ; 0
    shl out[4], 1, big        ; shift counts mod 32: 1 << 1
    shr out[5], neg, 1        ; arithmetic: -4
    set out[6], 9
    divto out[6], 0           ; 0
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  const int32_t expected[] = {0, 0, INT32_MIN, 0, 2, -4, 0};
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(r.intAt("out", i), expected[i]) << i;
}

// The thread variable has to keep the float type it was given: 3.25 + 2.75 = 6, where a truncated
// T4 would give 5.25.
TEST(Stcm2Vm, TwoOperandFormsAndMixedOperands) {
  VmRunner r(R"(
.export main main
.export i i
.export f f
.data i int = 10
.data f float = 1.5
.data h float = 2.75
main:
    addto i, h      ; source float truncated: 12
    multo f, 4      ; integer source: 6.0
    subto f, h      ; 3.25
    set T4, h
    addto f, T4     ; 6.0
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("i"), 12);
  EXPECT_FLOAT_EQ(r.floatAt("f"), 6.0f);
}

// Parameters refer to the caller's operands and are not copies: adding 41 to P0 turns the caller's
// L0 from 1 into 42, and P1 writes out[1]. The wait inside bump shows that these references
// outlast a yield.
TEST(Stcm2Vm, CalleeWritesThroughItsParameterAndReturnResumesAfterTheCall) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0, 0, 0
main:
    local 0, 1
    set L0, 1
    call bump L0, out[1]
    set out[0], L0         ; the callee changed the caller's local
    set out[2], 77         ; reached once, right after the call
    return
bump:
    addto P0, 41
    set P1, 5
    wait 1                 ; returns across a frame: state and count restart after the call
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 1);  // the wait yields once inside the callee
  // Depth is 0 in main and counts the calls not yet returned from, so the thread is still inside
  // bump.
  EXPECT_EQ(r.thread->depth, 1);
  EXPECT_EQ(r.thread->commandState, 1);
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("out", 0), 42);
  EXPECT_EQ(r.intAt("out", 1), 5);
  EXPECT_EQ(r.intAt("out", 2), 77);
}

TEST(Stcm2Vm, ReturnLeavesCallCountAndCommandStateAtZero) {
  VmRunner r(R"(
.export main main
main:
    call f
    cmd 901
    return
f:
    return
)");
  stcm2RegisterCommand(r.vm.get(), 901, [](Stcm2Vm* vm) {
    EXPECT_EQ(stcm2GetCommandCallCount(vm), 0);
    EXPECT_EQ(*stcm2GetCommandState(vm), 0);
    // Both bits together finish the command and end the step, which leaves the thread bound so
    // that its depth can be checked before main returns.
    return kStcm2ResultAdvance | kStcm2ResultYield;
  });
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->depth, 0);
}

// Goes up when waitThenAdvance finishes an instruction, not on each call, so a waiting command
// adds nothing.
int gDecodes = 0;
// Yields on its first two calls and advances on the third. The state word and the call count both
// start at 0 for each instruction and rise together, so they must agree on entry.
int waitThenAdvance(Stcm2Vm* vm) {
  int32_t* s = stcm2GetCommandState(vm);
  EXPECT_EQ(stcm2GetCommandCallCount(vm), *s);
  // Writing an immediate changes only the frame's copy.
  stcm2SetArgInt(vm, 0, stcm2ArgInt(vm, 0) + 100);
  if (++*s < 3) return kStcm2ResultYield;
  ++gDecodes;
  return kStcm2ResultAdvance;
}

TEST(Stcm2Vm, AWaitingCommandKeepsItsDecodedArgumentsAndState) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0
main:
    cmd 902 5
    cmd 902 5
    return
)");
  stcm2RegisterCommand(r.vm.get(), 902, waitThenAdvance);
  // The command writes to its immediate argument, so a copy taken before the run is needed to show
  // that the write stays out of the image.
  const std::vector<uint8_t> before = r.script.bytes;
  ASSERT_TRUE(r.start());
  gDecodes = 0;
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->callCount, 1);
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.step(), 1);  // the third call advances; the second instruction starts fresh and yields
  EXPECT_EQ(gDecodes, 1);
  EXPECT_EQ(r.thread->commandState, 1);
  // The first instruction's copy went 105, 205, 305. The second is decoded afresh from 5 and
  // written once, giving 105; keeping the old copy would give 405.
  EXPECT_EQ(r.thread->frames[0].immediates[0], 105);
  EXPECT_EQ(r.script.bytes, before);  // the image never changed
}

TEST(Stcm2Vm, ResultThreeAdvancesAndStopsForTheFrame) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0
main:
    yield
    set out, 1
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.intAt("out"), 0);
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("out"), 1);
  EXPECT_FALSE(r.bound());
  // A finished thread is unbound, and stepping it gives -1 instead of the 0 that reports the end
  // itself.
  EXPECT_EQ(r.step(), -1);
}

TEST(Stcm2Vm, RegistrationKeepsTheFirstHandler) {
  auto vm = std::make_unique<Stcm2Vm>();
  stcm2VmInit(vm.get());
  // Command numbers stop at 4095, so 4096 is the first one refused. A refusal returns 1, as for a
  // number already taken, and a success returns 0.
  EXPECT_EQ(stcm2RegisterCommand(vm.get(), 4096, waitThenAdvance), 1);
  EXPECT_EQ(stcm2RegisterCommand(vm.get(), 3, waitThenAdvance), 1);  // the standard branch stays
  EXPECT_NE(vm->handlers[3], waitThenAdvance);
  // Number 1 has no handler after initialization, which the unregistered opcode case in kFaults
  // relies on.
  EXPECT_EQ(vm->handlers[1], nullptr);
  EXPECT_EQ(stcm2RegisterCommand(vm.get(), 1501, waitThenAdvance), 0);
  EXPECT_EQ(vm->handlers[1501], waitThenAdvance);
}

struct FaultCase {
  const char* what;
  // Goes directly under main:, followed by a write of 99 to g and a return, so it has to end its
  // own lines and may define labels.
  const char* body;
  const char* diagnostic;
};

// g has one row of 4 elements, so g[4] and g[1][0] both name element 4, the first one outside. In
// the last case angles handles three floats per argument, 12 bytes, while a thread variable offers
// 8.
const FaultCase kFaults[] = {
    {"unregistered opcode", "    cmd 1\n", "no registered command"},
    {"call nested past 7", "    call main\n", "deeper than 7"},
    {"local element past its count", "    local 0, 2\n    set L0[2], 1\n", "outside its 2 elements"},
    {"local not pushed", "    set L0, 1\n", "not pushed"},
    {"local index from a variable", "    local 0, 3\n    set T0, 3\n    set L0[T0], 1\n", "outside its 3 elements"},
    {"global column past the object", "    set g[4], 1\n", "outside the object"},
    {"global row past the object", "    set g[1][0], 1\n", "outside the object"},
    // Row and row length both near their largest: the element's byte offset needs more than 63 bits.
    {"global row far past an object of long rows", "    set wide[1073741823][0], 1\n", "outside the object"},
    {"parameter at depth 0", "    set P0, 1\n", "parameter 0"},
    {"loop that never yields", "spin:\n    jump @spin\n", "without a yield"},
    {"command jumps to a text", "    cmd 905 @txt\n", "no instruction"},
    {"array element past a thread variable", "    angles T6, T6, T6\n", "outside its 8 bytes"},
};

TEST(Stcm2Vm, FaultsEndTheThreadWithADiagnostic) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.what);
    VmRunner r(std::string(R"(
.export main main
.export g g
.data g int row 4 = 1, 2, 3, 4
.data wide int row 4294967295 = 1
.text txt "abc" 4
main:
)") + c.body + "    set g, 99\n    return\n");
    // Bounds how much one step may run without a yield; the low value lets the spinning case end
    // quickly, and the other cases stay far below it.
    r.vm->stepLimit = 10000;
    stcm2RegisterCommand(r.vm.get(), 905, [](Stcm2Vm* vm) {
      stcm2JumpToArg(vm, 0);
      // Neither advance nor yield: the jump is meant to choose where the thread goes on.
      return 0;
    });
    qvtest::LogCapture log;
    ASSERT_TRUE(r.start());
    // A fault gives 0 just as a normal return does, so the log and the untouched g are what tell
    // the two apart.
    EXPECT_EQ(r.step(), 0);
    EXPECT_FALSE(r.bound());
    EXPECT_TRUE(log.contains(c.diagnostic, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(r.intAt("g"), 1);  // nothing after the fault ran
  }
}

// The handler unbinds the thread while the run loop is still working on it and then asks to
// advance. The loop has to notice this before it takes the next instruction, or g would become 1.
TEST(Stcm2Vm, ACommandThatResetsItsOwnThreadStopsTheRun) {
  VmRunner r(R"(
.export main main
.export g g
.data g int = 0
main:
    cmd 903
    set g, 1
    return
)");
  stcm2RegisterCommand(r.vm.get(), 903, [](Stcm2Vm* vm) {
    stcm2ThreadReset(vm->thread);
    return kStcm2ResultAdvance;
  });
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("g"), 0);
}

// Index 1 is past the one argument given, and 16 is past the 16 an instruction can have. The
// pointer form returns null for a missing argument, so a handler must test it; the value form
// gives 0.
TEST(Stcm2Vm, MissingArgumentsReadZeroAndIgnoreWrites) {
  VmRunner r(R"(
.export main main
main:
    cmd 904 7
    return
)");
  stcm2RegisterCommand(r.vm.get(), 904, [](Stcm2Vm* vm) {
    EXPECT_EQ(stcm2GetArgInt(vm, 1), nullptr);
    EXPECT_EQ(stcm2GetArgType(vm, 1), -1);
    EXPECT_EQ(stcm2GetArgType(vm, 16), -1);
    EXPECT_EQ(stcm2ArgInt(vm, 0), 7);
    EXPECT_EQ(stcm2ArgInt(vm, 1), 0);
    stcm2SetArgInt(vm, 5, 1);
    return kStcm2ResultAdvance;
  });
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
}

}  // namespace

namespace {

// The first 16 bytes of an instruction hold its opcode, argument count and length, and those of a
// global its type and length. Overwriting them must not change what runs or how far g reaches,
// since both were settled by the check before the start.
TEST(Stcm2Vm, ScriptWritesChangeValuesNeverCheckedStructure) {
  VmRunner r(R"(
.export main main
.export g g
.data g int = 1
main:
    cmd 906 @patch            ; scribbles over the next instruction's records
    cmd 906 @g                ; and over the global's header, length included
patch:
    set g, 5
    set g[100], 1             ; still bounded by the length the check saw
    return
)");
  stcm2RegisterCommand(r.vm.get(), 906, [](Stcm2Vm* vm) {
    // The extent is how many bytes the argument may reach, so the fill is limited to it as well as
    // to the 16 bytes of a header.
    const uint32_t n = std::min<uint32_t>(stcm2GetArgExtent(vm, 0), 16);
    std::memset(stcm2GetArgInt(vm, 0), 0x7f, n);
    return kStcm2ResultAdvance;
  });
  qvtest::LogCapture log;
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  // The write of 5 came from an instruction whose bytes in the image were already overwritten.
  EXPECT_EQ(r.intAt("g"), 5);
  EXPECT_TRUE(log.contains("outside the object", qv::LogLevel::Warn));
}

}  // namespace
