/*
 * Checks the conversions between UTF-8 and code page 932 and the UTF-8 validator. Two helpers
 * convert whole strings and expect success. The tests built on them cover round trips and exact
 * bytes, while the others call the conversions directly with short, absent or invalid input. Both
 * directions share one contract: a status is returned, and the byte count goes through the last
 * pointer without the terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/CodePage.h"

namespace {

namespace os = platform::os;

// Builds the result from the reported count rather than from the terminator, so a wrong count
// shows up in the comparison. The text must fit in 256 bytes with its terminator, or the status
// expectation fails.
std::string toCp932(const std::string& utf8) {
  char buffer[256];
  size_t written = 0;
  EXPECT_EQ(os::utf8ToCp932(utf8.data(), utf8.size(), buffer, sizeof buffer, &written),
            os::ConvertStatus::Ok);
  return std::string(buffer, written);
}

std::string toUtf8(const std::string& cp932) {
  char buffer[256];
  size_t written = 0;
  EXPECT_EQ(os::cp932ToUtf8(cp932.data(), cp932.size(), buffer, sizeof buffer, &written),
            os::ConvertStatus::Ok);
  return std::string(buffer, written);
}

TEST(CodePage, SystemTextsRoundTrip) {
  const char* texts[] = {
      "既に起動しています。",
      "アプリケーションがクラッシュしました。",
      "應用程式崩潰。",
      "遊戲已在起動中。",
      "A reading error occurred. 読み込みエラーが発生しました。",
      "",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string cp932 = toCp932(text);
    EXPECT_EQ(toUtf8(cp932), text);
  }
  // A round trip would also pass if both directions shared the same wrong table, so this pins real
  // bytes: ア is 83 41 and 。 is 81 42.
  EXPECT_EQ(toCp932("ア。"), "\x83\x41\x81\x42");
}

TEST(CodePage, TruncatesOnACharacterBoundaryInsideTheDestination) {
  const std::string cp932 = toCp932("アイウ");  // three characters of three UTF-8 bytes each
  char buffer[16];
  // The fill value makes a stray write past the stated capacity visible.
  std::memset(buffer, 0x7F, sizeof buffer);
  size_t written = 99;
  // Of the 8 bytes, one is kept for the terminator. Two characters take 6 bytes and a third would
  // need 9, so the cut falls after アイ and not in the middle of ウ.
  EXPECT_EQ(os::cp932ToUtf8(cp932.data(), cp932.size(), buffer, 8, &written), os::ConvertStatus::Truncated);
  EXPECT_EQ(written, 6u);
  EXPECT_EQ(std::string(buffer), "アイ");
  for (size_t i = 8; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0x7F) << "byte " << i;

  // Exactly enough room for the text but not its terminator counts as not fitting.
  EXPECT_EQ(os::utf8ToCp932("アイ", 6, buffer, 4, &written), os::ConvertStatus::Truncated);
  // Four bytes leave three for text. One two-byte character fits and half of the next would not,
  // so 2 is written, not 3.
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(os::utf8ToCp932("アイ", 6, buffer, 5, &written), os::ConvertStatus::Ok);
  EXPECT_EQ(written, 4u);
}

TEST(CodePage, MeasuresWithoutADestination) {
  size_t needed = 0;
  const std::string text(300, 'x');
  // A null destination with zero capacity asks for the length alone and reports Ok, not Truncated.
  EXPECT_EQ(os::utf8ToCp932(text.data(), text.size(), nullptr, 0, &needed), os::ConvertStatus::Ok);
  EXPECT_EQ(needed, 300u);
  EXPECT_EQ(os::cp932ToUtf8("\x83\x41", 2, nullptr, 0, &needed), os::ConvertStatus::Ok);
  // The two code page 932 bytes of ア become three in UTF-8.
  EXPECT_EQ(needed, 3u);
}

TEST(CodePage, InvalidTextFailsAndLeavesAnEmptyString) {
  struct Case {
    const char* name;
    bool fromCp932;
    std::string source;
  };
  const Case cases[] = {
      {"lone lead byte", true, "ab\x83"},
      {"undefined cp932 lead", true, "\xA0\xA0"},
      {"broken utf-8", false, "ab\xE3\x81"},
      {"no cp932 form", false, "复数的路错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old contents and a count of 99 show that a failure resets both. Two of the cases begin with
    // a valid "ab", which must not survive as a partial result.
    char buffer[32] = "previous";
    size_t written = 99;
    const os::ConvertStatus status =
        c.fromCp932 ? os::cp932ToUtf8(c.source.data(), c.source.size(), buffer, sizeof buffer, &written)
                    : os::utf8ToCp932(c.source.data(), c.source.size(), buffer, sizeof buffer, &written);
    EXPECT_EQ(status, os::ConvertStatus::Invalid);
    EXPECT_EQ(written, 0u);
    EXPECT_STREQ(buffer, "");
  }
}

TEST(CodePage, Utf8Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"plain", true},
      {"caf\xC3\xA9", true},
      {"\xE3\x82\xA2", true},       // ア
      {"\xF0\x9F\x98\x80", true},   // four bytes
      {"\xC0\x80", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte form
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE3\x82", false},          // cut short
      {"\x80", false},              // continuation without a lead
      {"\x83\x41\x81\x42", false},  // code page 932 bytes
  };
  for (const Case& c : cases) {
    // The failing text may not be valid UTF-8, so it is printed in escaped form.
    EXPECT_EQ(os::isValidUtf8(c.text.data(), c.text.size()), c.valid) << testing::PrintToString(c.text);
  }
}

}  // namespace
