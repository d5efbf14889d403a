/*
 * Compares the engine's random numbers with a separately written MT19937 generator and checks the
 * range, float and chance helpers with scripted numbers. The fixture starts the kernel before the
 * generator and ends them in reverse order. While a FakeRandom exists it supplies the numbers
 * behind randGet, so each expected result can be worked out by hand. The thread tests sort all
 * draws before comparing, because the order in which threads get their numbers is open. The last
 * two tests cover the C runtime style generator, which keeps its own seed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "FakeRandom.h"
#include "runtime/util/CrtRandom.h"
#include "runtime/util/Random.h"
#include "sources/kernel/Kernel.h"

namespace {

// Reference generator written from the published MT19937 description, kept apart from the engine's.
class ReferenceMt {
 public:
  // The published seeding by a single value.
  void initBySeed(uint32_t s) {
    mt_[0] = s;
    // Leaves mti_ at 624, so the first call of next() begins by making a new block.
    for (mti_ = 1; mti_ < kN; mti_++)
      mt_[mti_] = 1812433253u * (mt_[mti_ - 1] ^ (mt_[mti_ - 1] >> 30)) + static_cast<uint32_t>(mti_);
  }

  // The engine's seeding: the array initialisation with key {0x123, 0x234, 0x345, 0x456}, its first
  // loop cut to four steps, then 624 discarded numbers.
  void initEngine(uint32_t s) {
    static const uint32_t key[4] = {0x123, 0x234, 0x345, 0x456};
    // The published array setup starts from the fixed value 19650218; here the caller's seed takes
    // that place.
    initBySeed(s);
    int i = 1, j = 0;
    for (int k = 4; k; k--) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
      i++;
      j++;
      if (i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
      if (j >= 4) j = 0;
    }
    // The first loop leaves i at 5. These 623 steps run from word 5 to 623, copy the last word
    // into word 0, and finish with words 1 to 4.
    for (int k = kN - 1; k; k--) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
      i++;
      if (i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    // The set top bit guarantees that the state is not all zero, from which the generator could
    // never get away.
    mt_[0] = 0x80000000u;
    mti_ = kN;
    // Uses up exactly one block, so the first number a test sees comes from the second.
    for (int k = 0; k < kN; k++) next();
  }

  uint32_t next() {
    static const uint32_t mag01[2] = {0x0u, 0x9908b0dfu};
    uint32_t y;
    if (mti_ >= kN) {
      int kk;
      // Makes all 624 words anew. Each takes the top bit of its old value and the low 31 bits of
      // the next word, and mixes in the word 397 places further on. For the first 227 words that
      // partner still lies ahead in the array.
      for (kk = 0; kk < kN - kM; kk++) {
        y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7fffffffu);
        mt_[kk] = mt_[kk + kM] ^ (y >> 1) ^ mag01[y & 0x1u];
      }
      // From word 227 on the partner wraps round to kk - 227, which this block has already
      // renewed, so the words must be made in ascending order.
      for (; kk < kN - 1; kk++) {
        y = (mt_[kk] & 0x80000000u) | (mt_[kk + 1] & 0x7fffffffu);
        mt_[kk] = mt_[kk + (kM - kN)] ^ (y >> 1) ^ mag01[y & 0x1u];
      }
      y = (mt_[kN - 1] & 0x80000000u) | (mt_[0] & 0x7fffffffu);
      mt_[kN - 1] = mt_[kM - 1] ^ (y >> 1) ^ mag01[y & 0x1u];
      mti_ = 0;
    }
    y = mt_[mti_++];
    // The shifts scramble only the copy in y; the stored word must stay as it is for the next
    // block.
    y ^= (y >> 11);
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= (y >> 18);
    return y;
  }

 private:
  static constexpr int kN = 624, kM = 397;
  uint32_t mt_[kN];
  // One of the init methods has to run before next(), which would otherwise mix words that were
  // never set.
  int mti_ = kN + 1;
};

class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernelInit();
    ASSERT_TRUE(randInit(0));
  }
  void TearDown() override {
    randTerm();
    kernelTerm();
  }
};

TEST(ReferenceMtTest, MatchesThePublishedFirstOutput) {
  // Guards the reference itself: seed 5489 is the published default, whose first output is known.
  ReferenceMt ref;
  ref.initBySeed(5489);
  EXPECT_EQ(ref.next(), 3499211612u);
}

TEST_F(RandomTest, SeedingMatchesTheReferenceAndRepeats) {
  ReferenceMt ref;
  ref.initEngine(0);
  // 700 draws go past the block size of 624, so the making of another block is compared too.
  for (int i = 0; i < 700; ++i) ASSERT_EQ(randGet(), ref.next()) << "draw " << i << " after randInit(0)";

  // Reseeding mid-stream gives the same sequence every time, whatever was drawn before.
  for (uint32_t seed : {12345u, 0u, 0xFFFFFFFFu}) {
    for (int pass = 0; pass < 2; ++pass) {
      randSeed(seed);
      ReferenceMt fresh;
      fresh.initEngine(seed);
      for (int i = 0; i < 5; ++i) ASSERT_EQ(randGet(), fresh.next()) << "seed " << seed << " pass " << pass;
      // Draws 1 number after the first pass and 101 after the second, so each reseeding starts
      // from a different position.
      for (int i = 0; i < 100 * pass + 1; ++i) randGet();
    }
  }
}

TEST_F(RandomTest, LookDrawsLeaveTheGameSequenceAloneAndRepeatWithTheSeed) {
  randSeed(7);
  ReferenceMt ref;
  ref.initEngine(7);
  // Keeps the look numbers in the order drawn, to be compared after the same seed is set again.
  std::vector<int32_t> looks;
  for (int i = 0; i < 50; ++i) {
    // However many look numbers a frame draws, the game's next number is the reference's.
    for (int k = 0; k < i % 4; ++k) looks.push_back(randLookRange(-5, 5));
    ASSERT_EQ(randGet(), ref.next()) << "draw " << i;
  }
  for (int32_t v : looks) EXPECT_TRUE(v >= -5 && v <= 5) << v;
  randSeed(7);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(randLookRange(-5, 5), looks[i]) << "look " << i << " after reseeding";
  randSeed(8);
  bool differs = false;
  // Single draws may agree by chance, so one difference among ten is enough.
  for (size_t i = 0; i < 10; ++i) differs = differs || randLookRange(-5, 5) != looks[i];
  EXPECT_TRUE(differs) << "another seed gives another look sequence";
  const float f = randLookRangeF(2.0f, 3.0f);
  EXPECT_TRUE(f > 2.0f && f <= 3.0f) << f;
}

TEST_F(RandomTest, SecondInitKeepsTheRunningGenerator) {
  randSeed(7);
  ReferenceMt ref;
  ref.initEngine(7);
  EXPECT_EQ(randGet(), ref.next());
  EXPECT_TRUE(randInit(99));  // already there: neither reseeded nor replaced
  EXPECT_EQ(randGet(), ref.next());
}

TEST_F(RandomTest, RangeFromScriptedNumbers) {
  struct Case {
    int32_t a, b;
    uint32_t number;
    int32_t expected;
  };
  // The result is the lower bound plus the number modulo the count of values, whichever bound
  // comes first. For 2 and -2 there are 5 values, so 5 gives 5 % 5 = 0 and thus -2. For INT_MIN to
  // 0 there are 2147483649 values; 0xFFFFFFFF leaves 2147483646, which lands on -2. The full range
  // has 2^32 values, a count that does not fit in 32 bits, and must take the number as it is.
  const Case cases[] = {
      {3, 5, 0, 3},
      {3, 5, 2, 5},
      {3, 5, 3, 3},
      {5, 3, 1, 4},
      {5, 3, 0xFFFFFFFFu, 3},  // 2^32 - 1 is a multiple of 3
      {7, 7, 0, 7},
      {7, 7, 0xFFFFFFFFu, 7},
      {-2, 2, 4, 2},
      {2, -2, 5, -2},
      {INT_MIN, INT_MAX, 0, INT_MIN},  // the full range: 2^32 values
      {INT_MIN, INT_MAX, 0xFFFFFFFFu, INT_MAX},
      {INT_MAX, INT_MIN, 0x80000000u, 0},
      {INT_MIN, 0, 0xFFFFFFFFu, -2},  // 2^31 + 1 values
  };
  qvtest::FakeRandom fake({0});
  for (const Case& c : cases) {
    fake.script({c.number});
    EXPECT_EQ(randGetRange(c.a, c.b), c.expected) << c.a << ".." << c.b << " with " << c.number;
  }
}

TEST_F(RandomTest, RangeStaysInsideAndCoversItsValues) {
  int seen[3] = {};
  for (int i = 0; i < 3000; ++i) {
    const int32_t v = randGetRange(5, 3);
    ASSERT_GE(v, 3);
    ASSERT_LE(v, 5);
    ++seen[v - 3];
    ASSERT_EQ(randGetRange(7, 7), 7);
  }
  // About 1000 hits per value are expected, and 800 leaves room for chance. The seed is fixed, so
  // the outcome is the same in each run.
  for (int n : seen) EXPECT_GT(n, 800);

  bool negative = false, positive = false;
  for (int i = 0; i < 64; ++i) {
    const int32_t v = randGetRange(INT_MIN, INT_MAX);
    negative |= v < 0;
    positive |= v > 0;
  }
  EXPECT_TRUE(negative && positive);
}

TEST_F(RandomTest, FloatRangeExcludesItsFirstBound) {
  {
    // The number modulo 65535, divided by 65535, gives a fraction that is taken off the second
    // bound. So 0 yields the second bound itself, 65534 ends just above the first, and 32767 is
    // close to one half, which makes 15 out of 10 to 20. The block ends the script before the loop
    // below draws real numbers.
    qvtest::FakeRandom fake({0, 65534, 65535, 32767});
    EXPECT_FLOAT_EQ(randGetRangeF(0.0f, 1.0f), 1.0f);
    const float nearA = randGetRangeF(0.0f, 1.0f);
    EXPECT_GT(nearA, 0.0f);
    EXPECT_LT(nearA, 0.0001f);
    EXPECT_FLOAT_EQ(randGetRangeF(0.0f, 1.0f), 1.0f);  // 65535 wraps to fraction 0
    EXPECT_NEAR(randGetRangeD(10.0, 20.0), 15.0, 0.001);
  }
  for (int i = 0; i < 10000; ++i) {
    const float f = randGetRangeF(0.0f, 1.0f);
    ASSERT_GT(f, 0.0f);
    ASSERT_LE(f, 1.0f);
  }
}

TEST_F(RandomTest, ChanceTests) {
  qvtest::FakeRandom fake({0});
  struct Case {
    const char* what;
    uint32_t number;
    // A function rather than a ready result, because the draw must wait until the case's number
    // has been scripted.
    bool (*test)();
    bool expected;
  };
  // The whole-number tests succeed when the number modulo the total is below the chance: 149 % 100
  // is 49, which passes at 50 and fails at 49. The total is the second argument of randChanceOf
  // but the first of randChanceOutOf. In the F and D tests fraction 0 is the highest roll, so 50
  // fails there and passes at a fraction near 1, while 100 and 99.999999 pass even then.
  const Case cases[] = {
      {"percent 50 at 49", 149, [] { return randChancePercent(50); }, true},
      {"percent 49 at 49", 49, [] { return randChancePercent(49); }, false},
      {"percent 0", 0, [] { return randChancePercent(0); }, false},
      {"percent 100", 99, [] { return randChancePercent(100); }, true},
      {"of 1/3 at 0", 3, [] { return randChanceOf(1, 3); }, true},
      {"of 1/3 at 1", 4, [] { return randChanceOf(1, 3); }, false},
      {"of n/0", 0, [] { return randChanceOf(5, 0); }, false},
      {"of 0/0", 7, [] { return randChanceOf(0, 0); }, false},
      {"out of 0", 0, [] { return randChanceOutOf(0, 5); }, false},
      {"out of b >= a", 99, [] { return randChanceOutOf(3, 3); }, true},
      {"out of 4, 1 at 0", 8, [] { return randChanceOutOf(4, 1); }, true},
      {"out of 4, 1 at 1", 9, [] { return randChanceOutOf(4, 1); }, false},
      {"F 100", 0, [] { return randChanceF(100.0f); }, true},
      {"F 0", 65534, [] { return randChanceF(0.0f); }, false},
      {"F 50 at fraction 0", 0, [] { return randChanceF(50.0f); }, false},
      {"F 50 at fraction ~1", 65534, [] { return randChanceF(50.0f); }, true},
      {"D 99.999999", 0, [] { return randChanceD(99.999999); }, true},
      {"D 50 at fraction 0", 0, [] { return randChanceD(50.0); }, false},
      {"D 50 at fraction ~1", 65534, [] { return randChanceD(50.0); }, true},
  };
  for (const Case& c : cases) {
    fake.script({c.number});
    EXPECT_EQ(c.test(), c.expected) << c.what;
  }
}

TEST_F(RandomTest, ScriptedSourceReplacesTheGeneratorWhileItExists) {
  ReferenceMt ref;
  ref.initEngine(0);
  {
    qvtest::FakeRandom fake({10, 20});
    EXPECT_EQ(randGet(), 10u);
    EXPECT_EQ(randGet(), 20u);
    // The script starts over after its last number.
    EXPECT_EQ(randGet(), 10u);
    EXPECT_EQ(fake.drawn(), 3u);
  }
  EXPECT_EQ(randGet(), ref.next());  // the generator did not advance meanwhile
}

TEST_F(RandomTest, ThreadsShareOneSequence) {
  constexpr int kThreads = 4, kDraws = 5000;
  // Sized before the threads start, so each thread appends to its own vector and needs no lock.
  std::vector<std::vector<uint32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(randGet());
    });
  }
  for (auto& th : threads) th.join();

  std::vector<uint32_t> all, expected;
  for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  ReferenceMt ref;
  ref.initEngine(0);
  // One thread draws as many numbers as the four did together; the sorted lists agree only if each
  // step was handed out exactly once.
  for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(ref.next());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected) << "a number was lost or drawn twice";
}

TEST(CrtRandomTest, MatchesTheWindowsSequence) {
  crtSrand(1);
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int32_t e : expected) EXPECT_EQ(crtRand(), e);

  crtSrand(12345);
  uint32_t seed = 12345;
  for (int i = 0; i < 1000; ++i) {
    // The unsigned product wraps at 2^32, as the sequence requires. The result drops the low 16
    // bits and keeps the next 15, which gives the range 0 to 32767.
    seed = seed * 214013u + 2531011u;
    const int32_t v = crtRand();
    ASSERT_EQ(v, static_cast<int32_t>((seed >> 16) & 0x7FFF));
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
  }
}

TEST(CrtRandomTest, ThreadsTakeEachStepOnce) {
  // 80000 draws from 32768 possible values must contain repeats, so the sorted lists compare how
  // often each value came up as well as which ones did.
  constexpr int kThreads = 4, kDraws = 20000;
  crtSrand(777);
  std::vector<std::vector<int32_t>> drawn(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&drawn, t] {
      for (int i = 0; i < kDraws; ++i) drawn[t].push_back(crtRand());
    });
  }
  for (auto& th : threads) th.join();

  std::vector<int32_t> all, expected;
  for (auto& d : drawn) all.insert(all.end(), d.begin(), d.end());
  // The expected numbers come from crtRand itself, drawn by one thread, so this test is about
  // sharing the seed; the values are covered by the test above.
  crtSrand(777);
  for (int i = 0; i < kThreads * kDraws; ++i) expected.push_back(crtRand());
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

}  // namespace
