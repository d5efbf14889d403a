#include <gtest/gtest.h>

#include "platform/os/System.h"

namespace {

namespace os = platform::os;

TEST(System, TracerPidFromStatusText) {
  struct Case {
    const char* text;
    int64_t pid;
  };
  const Case cases[] = {
      {"Name:\tquorvale\nState:\tR\nTracerPid:\t0\nUid:\t1000\n", 0},
      {"Name:\tquorvale\nTracerPid:\t4242\n", 4242},
      {"TracerPid:\t17", 17},          // last line without a newline
      {"Name:\tTracerPid:\t99\n", 0},  // not at a line start
      {"TracerPidX:\t5\n", 0},
      {"TracerPid:\tgarbage\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(os::tracerPidFromStatus(c.text), c.pid) << c.text;
}

TEST(System, ReportsAvailableMemory) {
  uint64_t bytes = 0;
  ASSERT_TRUE(os::availableMemoryBytes(&bytes));
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(os::availableMemoryBytes(nullptr));
}

}  // namespace
