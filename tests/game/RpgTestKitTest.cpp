// The test kit the battle tests build on answers as it says: the script VM fake runs an assembled
// script whose globals and thread variables the test sees, and the Windows C rand() sequence the
// first strike draws from is the one the game relies on.

#include <gtest/gtest.h>

#include "FakeScriptVm.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/CrtRandom.h"

namespace {

TEST(RpgTestKit, TheScriptVmRunsAThreadThatWritesAGlobal) {
  qvtest::FakeScriptVm vm;
  std::string error;
  ASSERT_TRUE(vm.load(".data count int = 5\n.export count count\n.export main main\n"
                      "main: add count, count, 2\n  return\n",
                      &error))
      << error;
  EXPECT_TRUE(vm.hasExport("main"));
  EXPECT_EQ(vm.global("count"), 5);
  const int32_t slot = vm.start("main");
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(vm.running(slot));
  vm.step(2);
  EXPECT_EQ(vm.global("count"), 7);
  EXPECT_FALSE(vm.running(slot));
  EXPECT_TRUE(vm.setGlobal("count", 1));
  EXPECT_EQ(vm.global("count"), 1);
  EXPECT_FALSE(vm.load("nonsense here", &error));
}

TEST(RpgTestKit, CrtRandFollowsTheWindowsSequence) {
  crtSrand(1);
  EXPECT_EQ(crtRand(), 41);
  EXPECT_EQ(crtRand(), 18467);
  EXPECT_EQ(crtRand(), 6334);
}

}  // namespace
