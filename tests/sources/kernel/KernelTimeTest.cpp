/*
 * Checks the kernel's clock, its delays and its small text and language helpers. A fake clock
 * gives exact time steps, while the real clock is tested only for order and resolution. Delays are
 * measured against the steady clock with a wide upper limit.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "FakeClock.h"
#include "sources/kernel/Kernel.h"

namespace {

TEST(KernelTime, ClockHasMicrosecondSteps) {
  qvtest::FakeClock clock(5000000);
  const uint64_t start = kernelGetTimeMicro();
  EXPECT_EQ(start, 5000000u);
  // Two ticks inside one millisecond must still give a non-zero frame step.
  clock.advanceMicros(250);
  EXPECT_EQ(kernelGetTimeMicro() - start, 250u);
  // One frame at 60 per second is 1000000 / 60 microseconds, cut to 16666.
  clock.advanceFrame(60);
  EXPECT_EQ(kernelGetTimeMicro() - start, 250u + 16666u);
}

TEST(KernelTime, RealClockIsMonotonicWithSubMillisecondSteps) {
  // A millisecond clock scaled by 1000 would only ever show multiples of 1000.
  uint64_t previous = kernelGetTimeMicro();
  bool subMillisecond = false;
  // Stops at the first reading that is not a multiple of 1000; the count only bounds the search.
  for (int i = 0; i < 200000 && !subMillisecond; ++i) {
    const uint64_t now = kernelGetTimeMicro();
    ASSERT_GE(now, previous);
    subMillisecond = now % 1000 != 0;
    previous = now;
  }
  EXPECT_TRUE(subMillisecond);
}

TEST(KernelTime, DelaySleepsWholeMillisecondsAtLeastOne) {
  struct Case {
    uint32_t micros;
    int64_t atLeastMicros;
  };
  // Times are cut to whole milliseconds with a minimum of one: 0 and 999 wait at least 1000
  // microseconds, 2500 at least 2000.
  for (const Case c : {Case{0, 1000}, Case{999, 1000}, Case{2500, 2000}}) {
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(kernelDelayThread(c.micros), 0);
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - before)
            .count();
    EXPECT_GE(elapsed, c.atLeastMicros) << c.micros;
    EXPECT_LT(elapsed, c.atLeastMicros + 500000) << c.micros;  // loose: the machine may be busy
  }
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(kernelSleep(0), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1));
}

TEST(KernelText, CountsUtf8CharactersAndComparesWithoutCase) {
  EXPECT_EQ(kernelCountUtf8Chars("abc"), 3);
  EXPECT_EQ(kernelCountUtf8Chars("既に起動"), 4);
  // C3 A9 is one character in two bytes, so these four bytes count as 3.
  EXPECT_EQ(kernelCountUtf8Chars("a\xC3\xA9z"), 3);
  EXPECT_EQ(kernelCountUtf8Chars(""), 0);
  EXPECT_EQ(kernelCountUtf8Chars(nullptr), 0);

  EXPECT_EQ(kernelStricmp("Data/SND", "data/snd"), 0);
  EXPECT_LT(kernelStricmp("abc", "ABD"), 0);
  EXPECT_GT(kernelStricmp("abcd", "ABC"), 0);
  EXPECT_LT(kernelStricmp("_", "a"), 0);     // letters fold to lower case, which sorts after '_'
  // Unsigned, E9 is 233 and sorts after 'e' (101); as a signed byte it would be -23 and sort
  // before it.
  EXPECT_GT(kernelStricmp("\xE9", "e"), 0);  // bytes compare unsigned
  EXPECT_EQ(kernelStricmp(nullptr, ""), 0);
}

TEST(KernelText, LanguageIsKept) {
  // The language outlasts the test, so the old value is put back at the end.
  const int32_t saved = kernelGetLanguage();
  kernelSetLanguage(2);
  EXPECT_EQ(kernelGetLanguage(), 2);
  kernelSetLanguage(saved);
}

}  // namespace
