/*
 * Checks text conversion between code page 932 and UTF-8, together with the converter's init and
 * term, its nesting count and the cut made when the destination is too small. The fixture starts
 * the kernel before the converter and ends them in reverse order. The lifecycle test stays outside
 * that fixture, because it needs a converter that has not been initialised.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/util/StrConv.h"
#include "sources/kernel/Kernel.h"

namespace {

const char kUtf8[] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // three kanji, 3 bytes each
const char kMbcs[] = "\x93\xFA\x96\x7B\x8C\xEA";              // the same in code page 932

class StrConvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kernelInit();
    ASSERT_TRUE(strConvInit());
  }
  void TearDown() override {
    strConvTerm();
    kernelTerm();
  }
};

TEST(StrConvLifecycleTest, EverythingFailsBeforeInit) {
  char out[8] = "keep";
  EXPECT_FALSE(strConvTerm());
  EXPECT_FALSE(strConvBegin());
  EXPECT_FALSE(strConvEnd());
  EXPECT_FALSE(strConvMbcsToUtf8(out, sizeof out, "a"));
  EXPECT_FALSE(strConvUtf8ToMbcs(out, sizeof out, "a"));
  EXPECT_STREQ(out, "keep");
}

TEST_F(StrConvTest, InitOnceAndNestingNeverBelowZero) {
  EXPECT_FALSE(strConvInit());
  EXPECT_TRUE(strConvBegin());
  EXPECT_TRUE(strConvBegin());
  EXPECT_EQ(strConvGetNesting(), 2);
  // Three ends against two begins: the third one still returns true, and the count stays at 0
  // instead of dropping to -1.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(strConvEnd());
  EXPECT_EQ(strConvGetNesting(), 0);
}

TEST_F(StrConvTest, ConvertsBothWays) {
  char out[32];
  std::memset(out, 'X', sizeof out);
  EXPECT_TRUE(strConvMbcsToUtf8(out, sizeof out, kMbcs));
  EXPECT_STREQ(out, kUtf8);
  EXPECT_EQ(out[sizeof out - 1], '\0') << "the whole destination is cleared first";

  EXPECT_TRUE(strConvUtf8ToMbcs(out, sizeof out, kUtf8));
  EXPECT_STREQ(out, kMbcs);
  EXPECT_TRUE(strConvUtf8ToMbcs(out, sizeof out, "Name"));
  EXPECT_STREQ(out, "Name");
}

TEST_F(StrConvTest, LongTextIsCutInsideTheDestination) {
  struct Case {
    const char* what;
    bool (*convert)(char*, size_t, const char*);
    const char* source;
    size_t size;
    std::string expected;
  };
  // The size counts the terminator, and a character is never split. To UTF-8 with size 6, five
  // bytes are left for text, so one 3-byte character fits; to 932 with size 4, three bytes are
  // left, so one 2-byte character fits.
  const Case cases[] = {
      {"to UTF-8, room for 1.7 characters", strConvMbcsToUtf8, kMbcs, 6, std::string(kUtf8, 3)},
      {"to UTF-8, room for the terminator only", strConvMbcsToUtf8, kMbcs, 1, ""},
      {"to 932, half a character short", strConvUtf8ToMbcs, kUtf8, 4, std::string(kMbcs, 2)},
      {"to 932, exactly without terminator", strConvUtf8ToMbcs, kUtf8, 6, std::string(kMbcs, 4)},
  };
  for (const Case& c : cases) {
    char out[16];
    std::memset(out, 'X', sizeof out);
    EXPECT_FALSE(c.convert(out, c.size, c.source)) << c.what;
    EXPECT_EQ(std::string(out), c.expected) << c.what;
    EXPECT_EQ(std::string(out + c.size, sizeof out - c.size), std::string(sizeof out - c.size, 'X'))
        << c.what << ": wrote past the destination";
  }
  char out[4] = "abc";
  EXPECT_FALSE(strConvMbcsToUtf8(out, 0, kMbcs));
  EXPECT_STREQ(out, "abc");
  EXPECT_FALSE(strConvMbcsToUtf8(nullptr, 8, kMbcs));
  // A null source still empties the destination, while the size of 0 above leaves it as it was.
  EXPECT_FALSE(strConvMbcsToUtf8(out, sizeof out, nullptr));
  EXPECT_STREQ(out, "");
}

}  // namespace
