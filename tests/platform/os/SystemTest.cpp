#include <gtest/gtest.h>

#include <vector>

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

TEST(System, PeakResidentMemory) {
  EXPECT_EQ(os::peakResidentFromStatus("Name:\tq\nVmPeak:\t 900 kB\nVmHWM:\t  352112 kB\nVmRSS:\t 1 kB\n"), 352112);
  EXPECT_EQ(os::peakResidentFromStatus("VmRSS:\t 1 kB\n"), -1);
  // A process that has touched memory has a peak at least that large.
  std::vector<char> touched(8 << 20, 1);
  EXPECT_GE(os::peakResidentKiB(), static_cast<int64_t>(touched.size() / 1024 / 2)) << touched.back();
}

}  // namespace
