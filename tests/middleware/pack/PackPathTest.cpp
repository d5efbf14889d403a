#include "middleware/pack/PackPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string normalize(const std::string& in, size_t size = kPackPathMax, bool* fits = nullptr) {
  char out[kPackPathMax + 8];
  const bool ok = packNormalizePath(in.c_str(), out, size);
  if (fits != nullptr) *fits = ok;
  return out;
}

TEST(PackPath, NormalisesCaseAndSeparators) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Data/Window/Icon01.tid", "data\\window\\icon01.tid"},
      {"data\\window\\icon01.tid", "data\\window\\icon01.tid"},
      {"a//b\\\\c", "a\\b\\c"},
      {"a///b", "a\\\\b"},            // a pair, then a single one
      {"\x95\x5C/X", "\x95\x5C\\x"},  // the trail byte 0x5C is part of the character
      {"\x82\x41Z", "\x82\x41z"},     // a trail byte in A..Z is not lower-cased
      {"ab\x82", "ab\x82"},           // a lead byte at the end stops at the terminator
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize(c.in), c.out);
  }
}

TEST(PackPath, NormalisationStaysInsideItsBuffer) {
  bool fits = false;
  EXPECT_EQ(normalize(std::string(259, 'A'), kPackPathMax, &fits), std::string(259, 'a'));
  EXPECT_TRUE(fits);
  EXPECT_EQ(normalize(std::string(260, 'A'), kPackPathMax, &fits).size(), 259u);
  EXPECT_FALSE(fits);
  // A double-byte character that would not fit whole is cut, not half-written past the end.
  EXPECT_EQ(normalize("ab\x95\x5C", 4, &fits), "ab");
  EXPECT_FALSE(fits);
}

TEST(PackPath, SkipsLeadingForms) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"./a", "a"}, {".\\a", "a"}, {"//a", "a"}, {"\\a", "a"}, {"/a", "a"}, {".\\./a", "a"}, {"a/b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_STREQ(packSkipPathPrefix(c.in), c.out) << c.in;
}

TEST(PackPath, HashIsCrc16Xmodem) {
  EXPECT_EQ(packPathHash("123456789"), 0x31C3);
  EXPECT_EQ(packPathHash(""), 0);
  EXPECT_EQ(packPathHash("dir\\f2885.bin"), packPathHash("dir\\f8660.bin"));
}

}  // namespace
