// The layout engine and the markup tags over windows without a font (fixed cells): letters made from
// marked-up text, line breaks, wrapping and centring, the colour stack, numbers, malformed markup
// and the end of the letter pool.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/text/WndText.h"

namespace {

class TextLayout : public uitest::WndTest {
 protected:
  // A frameless window whose client area is w x h, cells of 20 x 20 and no spacing.
  WndObject* textWindow(uint32_t style, float w, float h) {
    WndObject* win = create("text", style, 0, 0, w, h, 0);
    EXPECT_NE(win, nullptr);
    wndSetFont(win, 0, 20, 20);
    wndSetTextSpacing(win, 0, 0);
    EXPECT_FLOAT_EQ(wndGetClientW(win), w);
    return win;
  }
  // Shows the text and runs one update at 60 frames a second.
  std::vector<WndLetter*> show(WndObject* win, const char* text) {
    wndSetText(win, text, 0, 0, nullptr);
    wndTextUpdate(win, 60.0f);
    std::vector<WndLetter*> out;
    for (WndLetter* l = wndGetLetter(win, 1); l != nullptr; l = l->next) out.push_back(l);
    return out;
  }
  static std::string chars(const std::vector<WndLetter*>& letters) {
    std::string s;
    for (const WndLetter* l : letters)
      s += (l->flags & kWndLetterSpecial) != 0 ? '*' : static_cast<char>(l->bytes[0]);
    return s;
  }
};

TEST_F(TextLayout, MarkupBecomesLettersInFixedCells) {
  WndObject* win = textWindow(0, 400, 100);
  // "##" is one "#", an unknown tag loses only its "#", a tab makes nothing, "#n" breaks the line.
  auto letters = show(win, "A##B#Zork\tC#nD");
  EXPECT_EQ(chars(letters), "A#BZorkCD");
  ASSERT_EQ(letters.size(), 9u);
  EXPECT_FLOAT_EQ(letters[0]->x, 0.0f);
  EXPECT_FLOAT_EQ(letters[1]->x, 10.0f) << "two single-byte characters share one cell";
  EXPECT_FLOAT_EQ(letters[7]->x, 70.0f) << "the tab moved nothing";
  EXPECT_EQ(letters[8]->line, 1);
  EXPECT_FLOAT_EQ(letters[8]->x, 0.0f);
  EXPECT_FLOAT_EQ(letters[8]->y, 20.0f);

  // A two-byte Shift-JIS character takes a full cell, a space is a blank letter of half a cell.
  letters = show(win, "\x82\xa0 \x81\x40Z");
  ASSERT_EQ(letters.size(), 4u);
  EXPECT_FLOAT_EQ(letters[0]->advance, 20.0f);
  EXPECT_EQ(letters[1]->flags & kWndLetterKindMask, kWndLetterBlank);
  EXPECT_FLOAT_EQ(letters[1]->advance, 10.0f);
  EXPECT_EQ(letters[2]->flags & kWndLetterKindMask, kWndLetterBlank) << "the full-width space";
  EXPECT_FLOAT_EQ(letters[3]->x, 50.0f);

  // Letter gaps are added after every letter.
  wndSetTextSpacing(win, 3, 0);
  letters = show(win, "ab");
  EXPECT_FLOAT_EQ(letters[1]->x, 13.0f);
}

TEST_F(TextLayout, WrappingKeepsTheLineNumberAndLineBreaksCountIt) {
  WndObject* win = textWindow(kWndStyleWrapText, 40, 200);
  // D's estimate (10) from pen 30 reaches the width 40 exactly: it starts the next row.
  auto letters = show(win, "ABCD\nE");
  ASSERT_EQ(chars(letters), "ABCDE");
  EXPECT_FLOAT_EQ(letters[2]->y, 0.0f);
  EXPECT_FLOAT_EQ(letters[3]->x, 0.0f);
  EXPECT_FLOAT_EQ(letters[3]->y, 20.0f);
  EXPECT_EQ(letters[3]->line, 0) << "a wrapped row keeps the line number";
  EXPECT_EQ(letters[4]->line, 1);
  EXPECT_FLOAT_EQ(letters[4]->y, 40.0f);
  // Spaces wrap like any other character.
  letters = show(win, "ABC D");
  EXPECT_FLOAT_EQ(letters[3]->y, 20.0f);
}

TEST_F(TextLayout, OverflowingTextScrollsInWholeLineSteps) {
  WndObject* win = textWindow(0, 200, 50);
  show(win, "a\nb\nc\nd\ne");
  const float offset = win->text.scrollOffset;
  EXPECT_FLOAT_EQ(offset, -40.0f);
  EXPECT_FLOAT_EQ(std::fmod(-offset, 20.0f), 0.0f);
  show(win, "a\nb");
  EXPECT_FLOAT_EQ(win->text.scrollOffset, 0.0f);
}

TEST_F(TextLayout, CentredLinesIgnoreTheLetterGapAndSkipEmptyLines) {
  WndObject* win = textWindow(kWndStyleCentreLines, 100, 100);
  wndSetTextSpacing(win, 5, 0);
  auto letters = show(win, "AB\n\nCDEF");
  ASSERT_EQ(letters.size(), 6u);
  EXPECT_FLOAT_EQ(letters[0]->x, 40.0f);
  EXPECT_FLOAT_EQ(letters[1]->x, 50.0f);
  EXPECT_FLOAT_EQ(letters[2]->x, 30.0f);
  EXPECT_EQ(letters[2]->line, 2);
}

// A window that takes its width from its text centres its lines in that width, not in the width it had
// before (none): the text stays inside the window.
TEST_F(TextLayout, CentredLinesOfAWindowSizedToItsTextStayInsideIt) {
  WndObject* win = textWindow(kWndStyleCentreLines | kWndStyleAutoWidth | kWndStyleAutoHeight | kWndStyleCentreX, 0, 0);
  auto letters = show(win, "ABCD\nEF");
  ASSERT_EQ(letters.size(), 6u);
  const float clientW = wndGetClientW(win);
  EXPECT_FLOAT_EQ(clientW, 42.0f) << "the text's width and the two pixels of room";
  EXPECT_FLOAT_EQ(letters[0]->x, 1.0f);
  EXPECT_FLOAT_EQ(letters[4]->x, 11.0f) << "the shorter line in the middle";
  for (const WndLetter* l : letters) {
    EXPECT_GE(l->x, 0.0f);
    EXPECT_LE(l->x + l->advance, clientW);
  }
}

TEST_F(TextLayout, TheColourStackRestoresAndAFullStackStillChangesColour) {
  for (int32_t n = 1; n <= 6; ++n) ASSERT_TRUE(wndSetTextColourRGB(n, 0.1f * n, 0.0f, 0.0f));
  const uint32_t base = wndGetTextColourPacked(0, false);
  WndObject* win = textWindow(0, 400, 100);
  auto letters = show(win, "#FontColor[2]a#FontColorD[0,1,0]b#FontColorB#FontColorBc");
  ASSERT_EQ(letters.size(), 3u);
  EXPECT_EQ(letters[0]->colourA, wndGetTextColourPacked(2, false));
  EXPECT_EQ(letters[1]->colourA, 0xff00ff00u);
  EXPECT_EQ(letters[1]->colourB, 0xff00ff00u);
  EXPECT_EQ(letters[2]->colourA, base);
  EXPECT_EQ(letters[2]->colourB, wndGetTextColourPacked(0, true));

  // The composition's own "#FontColor[0]" is the first push.
  letters = show(win, "#FontColor[1]#FontColor[2]#FontColor[3]#FontColor[4]x#FontColorBy");
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0]->colourA, wndGetTextColourPacked(4, false)) << "the fifth push still colours";
  EXPECT_EQ(letters[1]->colourA, wndGetTextColourPacked(2, false)) << "back to the pair the fourth push stored";

  // An empty stack pops nothing; colours outside the table and font slots outside 0..2 are ignored.
  letters = show(win, "#FontColorBa#FontColor[64]b#FontColor[-3]c#FontType[7]d#FontColorBe");
  for (const WndLetter* l : letters) EXPECT_EQ(l->colourA, base);
  EXPECT_EQ(letters[3]->fontSlot, 0);
}

TEST_F(TextLayout, NumbersEndAtThePenAndIconZeroIsConsumed) {
  WndObject* win = textWindow(0, 400, 100);
  auto letters = show(win, "#FontPos[100,0]#Num[120]A");
  ASSERT_EQ(chars(letters), "021A") << "digits from the least significant";
  EXPECT_FLOAT_EQ(letters[0]->x + letters[0]->advance, 100.0f);
  EXPECT_FLOAT_EQ(letters[2]->x, 70.0f);
  EXPECT_FLOAT_EQ(letters[3]->x, 100.0f) << "the pen did not move";
  EXPECT_EQ(chars(show(win, "#FontPos[50,0]#Num")), "0");
  letters = show(win, "#FontPos[50,0]#Num[-7]");
  EXPECT_EQ(chars(letters), "7-");
  EXPECT_FLOAT_EQ(letters[1]->x, 30.0f);
  EXPECT_EQ(chars(show(win, "#Icon[0]A#Icon[999]B")), "AB");
  EXPECT_EQ(chars(show(win, "#FontColorA")), "A") << "a tag without brackets just disappears";
}

TEST_F(TextLayout, PositionTagsKeepAtSignsAndTakeFractions) {
  WndObject* win = textWindow(0, 400, 100);
  auto letters = show(win, "#FontPos[30,7]a#FontPos[@,40]b#FontPos[12.5,@]c#FontMove[5,@]d");
  ASSERT_EQ(letters.size(), 4u);
  EXPECT_FLOAT_EQ(letters[1]->x, 40.0f);
  EXPECT_FLOAT_EQ(letters[1]->y, 40.0f);
  EXPECT_FLOAT_EQ(letters[2]->x, 12.5f);
  EXPECT_FLOAT_EQ(letters[2]->y, 40.0f);
  EXPECT_FLOAT_EQ(letters[3]->x, 27.5f);
  letters = show(win, "#FontScale[2.0]a#FontScale[@0.5f]b#FontSize[10,10]c");
  EXPECT_FLOAT_EQ(letters[0]->advance, 20.0f);
  EXPECT_FLOAT_EQ(letters[1]->advance, 10.0f);
  EXPECT_FLOAT_EQ(letters[2]->advance, 5.0f);
}

TEST_F(TextLayout, TagNumbersReadAsTheCLibraryReadsThem) {
  WndObject* win = textWindow(0, 400, 100);
  // Short plain numbers, the ones at the edge of exact float reading, and the shapes only the
  // library reads (exponents, hex, spaces, long fractions).
  const char* floats[] = {"12.5",   "-3.25",      "+7",         "0.1",     "0.3",        ".5",        "5.",
                          "-0",     "16777216",   "16777217",   "1.1",     "3.14159274", "0.0000001", "2e1",
                          "0x10",   " 6",         "1.234567891", "99.99f", "-",          "."};
  for (const char* f : floats) {
    const std::string text = std::string("#FontPos[") + f + ",0]a";
    auto letters = show(win, text.c_str());
    ASSERT_EQ(letters.size(), 1u) << f;
    const float expected = std::strtof(f, nullptr);
    EXPECT_EQ(std::memcmp(&letters[0]->x, &expected, sizeof expected), 0) << f << " read as " << letters[0]->x;
  }
  const char* ints[] = {"40", "+40", "-0", "0040", " 30", "123456789", "1234567890", "99999999999", "7.9", "-"};
  for (const char* n : ints) {
    const std::string text = std::string("#FontSize[") + n + ",10]a";
    auto letters = show(win, text.c_str());
    ASSERT_EQ(letters.size(), 1u) << n;
    const long v = std::strtol(n, nullptr, 10);
    const float cell = static_cast<float>(v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
    EXPECT_FLOAT_EQ(letters[0]->advance * 2.0f, cell) << n;
  }
}

TEST_F(TextLayout, MalformedMarkupStopsAtTheEndOfTheText) {
  WndObject* win = textWindow(kWndStyleWrapText | kWndStyleRules, 100, 100);
  const char* cases[] = {"#FontColor[3", "#FontPos[10", "#FontPos[10,", "#FontColorD[1,0", "#Num[12", "#Icon[",
                         "#FontScale[@", "#LetterSpeed[", "#", "a#", "#FontSize[@,@", "#FontMove[@"};
  for (const char* text : cases) {
    show(win, text);
    EXPECT_LE(wndCountLetters(win), 8) << text;
  }
  // UTF-8: a cut or malformed sequence ends the parse there.
  wndClearLetters(win);
  win->text.penX = win->text.penY = 0.0f;
  wndParseText(win, "AB\xC3", true);
  EXPECT_EQ(wndCountLetters(win), 3) << "two letters and the rule of the line";
  EXPECT_EQ(wndCharLen("\xE3\x81\x82"), 3);
  EXPECT_EQ(wndCharLen("\xE3\x81"), 0);
  EXPECT_EQ(wndCharLen("\xC0\x80"), 0);
  EXPECT_EQ(wndCharBytes("\x82", false), 1) << "a Shift-JIS lead byte before the terminator";
}

TEST_F(TextLayout, TagsAddedLaterAreTriedAfterTheBuiltInOnesUntilTheTableIsFull) {
  static int calls = 0;
  auto handler = [](const char* p, WndObject*, WndTextState*) -> const char* {
    ++calls;
    return p;
  };
  calls = 0;
  EXPECT_TRUE(wndAddTextTag("Font", handler));
  EXPECT_TRUE(wndAddTextTag("Smile", handler));
  WndObject* win = textWindow(0, 400, 100);
  EXPECT_EQ(chars(show(win, "#FontColor[1]a#Smileb")), "ab");
  EXPECT_EQ(calls, 1) << "\"Font\" cannot take over \"FontColor\"";
  int added = 0;
  while (wndAddTextTag("X", handler)) ++added;
  EXPECT_EQ(added, kWndTextTags - 22);
}

TEST_F(TextLayout, AFullLetterPoolShowsNoMoreLetters) {
  WndObject* win = textWindow(0, 400, 100);
  const std::string text(kWndLetterPoolSize + 50, 'A');
  show(win, text.c_str());
  EXPECT_EQ(wndCountLetters(win), kWndLetterPoolSize);
  WndObject* other = textWindow(0, 400, 100);
  EXPECT_TRUE(show(other, "xyz").empty());
  wndSetText(win, "", 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  EXPECT_EQ(show(other, "xyz").size(), 3u) << "the letters came back to the pool";
}

TEST_F(TextLayout, MeasuringCountsEveryByteAsText) {
  WndObject* win = textWindow(0, 400, 100);
  wndSetTextSpacing(win, 2, 0);
  EXPECT_FLOAT_EQ(wndTextWidth(win, "ab\x82\xa0"), 10 + 2 + 10 + 2 + 20 + 2);
  EXPECT_FLOAT_EQ(wndTextWidth(win, "#n"), 24.0f);
  EXPECT_FLOAT_EQ(wndTextFitScale(win, 60.0f, "abc"), (60.0f + 6.0f) / 36.0f);
}

TEST_F(TextLayout, AutoSizeFitsTheWindowToItsText) {
  WndObject* win = textWindow(kWndStyleAutoWidth | kWndStyleAutoHeight, 300, 300);
  show(win, "ABCD\nEF");
  float w = 0, h = 0;
  wndGetSize(win, &w, &h);
  EXPECT_FLOAT_EQ(w, 42.0f);
  EXPECT_FLOAT_EQ(h, 42.0f);
}

}  // namespace
