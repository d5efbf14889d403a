// The shared growable arrays: growth rule, owned objects, and removal traces going to the log.

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "sources/ctrl/StructArray.h"

namespace {

TEST(StructArray, GrowsToTwiceOrTheNeededCount) {
  STRUCT_ARRAY a;
  EXPECT_EQ(a.Allocate(0), nullptr);
  EXPECT_EQ(a.Allocate(-1), nullptr);
  KeyBinding* first = a.Allocate(3);
  ASSERT_NE(first, nullptr);
  first[0] = {1, 37};
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.capacity, 3);  // needed beats twice 0
  ASSERT_NE(a.Allocate(1), nullptr);
  EXPECT_EQ(a.capacity, 6);  // twice 3 beats 4
  ASSERT_NE(a.Allocate(10), nullptr);
  EXPECT_EQ(a.capacity, 14);  // 14 needed beats twice 6
  EXPECT_EQ(a.count, 14);
  EXPECT_EQ(a.records[0].code, 37);  // kept across reallocations
}

struct Counted {
  explicit Counted(int* live) : live_(live) { ++*live_; }
  ~Counted() { --*live_; }
  int* live_;
};

TEST(Array, OwnsItsObjectsAndTracesRemovalsToTheLog) {
  const qv::LogLevel previous = qv::logGetThreshold();
  qv::logSetThreshold(qv::LogLevel::Debug);
  int live = 0;
  {
    qvtest::LogCapture log;
    ARRAY<Counted> a;
    EXPECT_STREQ(a.name, "NO NAME");
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(a.Append(new Counted(&live)));
    Counted* last = a.At(4);
    a.DeleteFrom(1, 2);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(live, 3);
    EXPECT_EQ(a.At(2), last);
    EXPECT_EQ(a.At(3), nullptr);
    a.DeleteFrom(2, 100);  // clipped to the end
    EXPECT_EQ(a.count, 2);
    EXPECT_TRUE(log.contains("DeleteFrom 1"));
    EXPECT_TRUE(log.contains("DeleteFrom 2"));
  }
  EXPECT_EQ(live, 0);
  qv::logSetThreshold(previous);
}

}  // namespace
