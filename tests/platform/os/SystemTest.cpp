#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Sanitizers.h"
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

// A block freed after a larger one was freed still goes back to the system; the library's own rule
// would keep it in the heap, resident, once it has unmapped the larger one.
TEST(System, LargeBlocksGiveTheirMemoryBackWhenFreed) {
  if (qvtest::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer owns malloc and keeps freed blocks in quarantine";
  ASSERT_TRUE(os::mapLargeBlocksFromSystem(256 * 1024));
  constexpr size_t kLarge = 24 << 20, kSmaller = 16 << 20;
  void* large = std::malloc(kLarge);
  ASSERT_NE(large, nullptr);
  std::memset(large, 1, kLarge);
  std::free(large);
  void* smaller = std::malloc(kSmaller);
  ASSERT_NE(smaller, nullptr);
  std::memset(smaller, 1, kSmaller);
  const int64_t held = os::residentKiB();
  std::free(smaller);
  const int64_t after = os::residentKiB();
  ASSERT_GT(held, 0);
  EXPECT_LT(after, held - static_cast<int64_t>(kSmaller / 1024 / 2));
}

// The free top of the heap stays resident below the trim threshold and goes back past it, and a
// block past the mapping size goes back whatever the threshold: the heap kept for the GL driver's
// per-frame blocks must not keep freed uploads.
TEST(System, HeapSettingsKeepTheHeapTopAndStillGiveLargeBlocksBack) {
  if (qvtest::kAddressSanitizer || qvtest::kThreadSanitizer)
    GTEST_SKIP() << "the sanitizer owns malloc and keeps its own heap top";
  // One block in the heap (below the mapping size), larger than any gap the earlier tests left in it,
  // so it is cut from the top and its freeing joins the top again.
  constexpr size_t kTop = 8 << 20;
  constexpr size_t kLarge = 16 << 20;
  struct Case {
    size_t trimAbove;
    bool topKept;
  };
  // The low threshold first, so the high one must be set for the top to stay.
  const Case cases[] = {{128 << 10, false}, {64 << 20, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(os::setHeapSettings({64 << 20, c.trimAbove, 64 << 10}));
    void* top = std::malloc(kTop);
    ASSERT_NE(top, nullptr);
    std::memset(top, 1, kTop);
    int64_t held = os::residentKiB();
    std::free(top);
    int64_t after = os::residentKiB();
    ASSERT_GT(held, 0);
    constexpr int64_t kTopKiB = kTop / 1024;
    if (c.topKept)
      EXPECT_GT(after, held - kTopKiB / 4) << "trim threshold " << c.trimAbove;
    else
      EXPECT_LT(after, held - kTopKiB / 2) << "trim threshold " << c.trimAbove;

    ASSERT_TRUE(os::setHeapSettings({256 << 10, 0, 0}));
    void* large = std::malloc(kLarge);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, kLarge);
    held = os::residentKiB();
    std::free(large);
    after = os::residentKiB();
    EXPECT_LT(after, held - static_cast<int64_t>(kLarge / 1024 / 2)) << "trim threshold " << c.trimAbove;
  }
  EXPECT_FALSE(os::setHeapSettings({size_t{1} << 40, 0, 0}));  // past what the library takes
}

}  // namespace
