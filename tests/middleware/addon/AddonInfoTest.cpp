/*
 * Feeds literal add-on texts to addonParseInfoText and checks the AddonInfo it fills. A text is a
 * first line of number and name, then list lines up to a ';' line, then description lines that are
 * joined with "#n" up to the next ';'. The tests cover ordinary and sparse texts, refused first
 * lines and the cutting of long parts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "middleware/addon/AddonList.h"

namespace {

using Lines = std::vector<std::string>;

TEST(AddonInfo, ParsesNameListAndDescription) {
  struct Case {
    const char* name;
    std::string text;
    int32_t number;
    std::string title;
    Lines lines;
    std::string description;
  };
  // The explicit length 14 in the zero-byte case keeps "D2" in the string. Built from the bare
  // literal, the string would end after "D1" and the parser would meet no zero byte.
  const Case cases[] = {
      {"every part",
       "001,Name\r\nA\r\nB\r\n;\r\nLine one\r\nLine two\r\n;\r\n",
       1,
       "Name",
       {"A", "B"},
       "Line one#nLine two"},
      {"blank lines and lone CR or LF",
       "\r\n\r\n012,Pack\n\n\nA\r\r;\nOne\n\n\r\nTwo\n",
       12,
       "Pack",
       {"A"},
       "One#nTwo"},
      // The last line counts even without a line end.
      {"no final line end", "003,Last\nA\n;\nOnly line", 3, "Last", {"A"}, "Only line"},
      {"name only", "004,Alone", 4, "Alone", {}, ""},
      {"no description part", "005,N\nA\nB", 5, "N", {"A", "B"}, ""},
      {"description stops at the next ';'", "006,N\n;\nD1\n;after\nD2\n", 6, "N", {}, "D1"},
      {"text ends at a zero byte", std::string("007,N\n;\nD1\0D2\n", 14), 7, "N", {}, "D1"},
  };
  for (const Case& c : cases) {
    AddonInfo info;
    ASSERT_TRUE(addonParseInfoText(c.text, info)) << c.name;
    EXPECT_EQ(info.number, c.number) << c.name;
    EXPECT_EQ(info.name, c.title) << c.name;
    EXPECT_EQ(info.lines, c.lines) << c.name;
    EXPECT_EQ(info.description, c.description) << c.name;
  }
}

TEST(AddonInfo, RefusesBadFirstLines) {
  // Refused are the number 000, letters for digits, a missing comma, two digits in place of three,
  // and texts without a complete first line.
  for (const char* text : {"000,Name\n", "abc,Name\n", "001Name\n", "01,Name\n", "", "\r\n\r\n", "1"}) {
    AddonInfo info;
    EXPECT_FALSE(addonParseInfoText(text, info)) << text;
  }
}

TEST(AddonInfo, LongTextsAreCut) {
  const std::string line(500, 'x');
  std::string text = "001," + std::string(200, 'N') + "\n;\n";
  for (int i = 0; i < 4; ++i) text += line + "\n";
  text += std::string(600, 'y') + "\n";
  AddonInfo info;
  ASSERT_TRUE(addonParseInfoText(text, info));
  EXPECT_EQ(info.name.size(), kAddonNameMax);
  // Two lines of 500 and their "#n" fit in 1,391 characters; a third does not.
  EXPECT_EQ(info.description, line + "#n" + line);
  EXPECT_LE(info.description.size(), kAddonDescriptionMax);

  // A list line of 600 is shortened to kAddonLineMax, whereas a description line that does not fit
  // is left out whole.
  AddonInfo list;
  ASSERT_TRUE(addonParseInfoText("001,N\n" + std::string(600, 'z') + "\n", list));
  ASSERT_EQ(list.lines.size(), 1u);
  EXPECT_EQ(list.lines[0].size(), kAddonLineMax);
}

}  // namespace
