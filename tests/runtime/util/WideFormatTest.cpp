/*
 * Checks printf-style formatting of wide text into a sized buffer, including the returned length
 * and the -1 for arguments it cannot use.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/util/WideFormat.h"

namespace {

TEST(WideFormat, FormatsAndCutsToTheBuffer) {
  wchar_t buffer[32];
  EXPECT_EQ(wstrFormat(buffer, 32, L"%ls [REV: %d] %ls", L"Title", 187, L""), 17);
  EXPECT_EQ(std::wstring(buffer), L"Title [REV: 187] ");

  wchar_t small[8];
  // The full text has 12 characters; the result is the 7 that fit beside the terminator, not the
  // length wanted.
  EXPECT_EQ(wstrFormat(small, 8, L"%ls-%d", L"abcdef", 12345), 7);
  EXPECT_EQ(std::wstring(small), L"abcdef-");

  // Longer than the first scratch size.
  const std::wstring longText(1000, L'x');
  wchar_t big[1200];
  EXPECT_EQ(wstrFormat(big, 1200, L"<%ls>", longText.c_str()), 1002);
  EXPECT_EQ(std::wstring(big), L"<" + longText + L">");

  wchar_t untouched[2] = {L'q', L'q'};
  EXPECT_EQ(wstrFormat(untouched, 0, L"%d", 1), -1);
  EXPECT_EQ(untouched[0], L'q');
  // A null format empties the buffer, while size 0 writes nothing.
  EXPECT_EQ(wstrFormat(buffer, 32, nullptr), -1);
  EXPECT_EQ(buffer[0], L'\0');
}

}  // namespace
