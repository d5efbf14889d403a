// Text lines composed into markup, page text and its messages, the letters' clocks, and the bounded
// formatter and string routines.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "../UiFixture.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/text/WndText.h"

namespace {

using uitest::messages;
using uitest::messagesOf;

// Tests the route from text lines to shown letters, and the string routines beneath it. The
// formatter and byte-string tests need no window; the formatter's results are folded into
// "count:text" so that one comparison covers both. The window tests set text or link lines, run
// wndTextUpdate, then compare the composed markup with an exact string or look at the letters'
// clocks and the marquee. An update must follow each text change before its markup or letters can
// be checked.
std::string fmt(int32_t size, const char* f, ...) {
  char buf[64];
  // The filler makes a missing terminator visible, since stray Z characters would then follow the
  // expected text.
  std::memset(buf, 'Z', sizeof buf);
  va_list args;
  va_start(args, f);
  const int32_t n = wndVsnprintf(buf, size, f, args);
  va_end(args);
  // With size 0 nothing may be written, so the buffer has no terminator and must not be read as a
  // string.
  return std::to_string(n) + ":" + (size > 0 ? std::string(buf) : std::string());
}

// The count is of characters stored, unlike the standard vsnprintf, which returns the full length:
// "sixlet" in 4 bytes gives 3. A width is a minimum that includes the sign, so -42 in %05d is
// -0042, while 12345 in %3d stays whole. An unknown conversion loses only its percent sign.
TEST(TextFormat, ConversionsFillsAndBounds) {
  const struct {
    std::string got, want;
  } cases[] = {
      {fmt(64, "%05d", -42), "5:-0042"},
      {fmt(64, "%5d", -42), "5:  -42"},
      {fmt(64, "%3d", 12345), "5:12345"},
      {fmt(64, "%d", INT32_MIN), "11:-2147483648"},
      {fmt(64, "%04X", 255), "4:00FF"},
      {fmt(64, "%x", 0), "1:0"},
      {fmt(64, "%6u|", 7u), "7:     7|"},
      {fmt(64, "%5s", "ab"), "5:   ab"},
      {fmt(64, "[%5s]", ""), "7:[     ]"},
      {fmt(64, "%c%c", 'o', 'k'), "2:ok"},
      {fmt(64, "%.1f", 2.25), "3:2.2"},  // what the C library makes of it (round half to even)
      {fmt(64, "%q%%"), "2:q%"},
      {fmt(64, "100%"), "3:100"},
      {fmt(1, "hello"), "0:"},
      {fmt(4, "sixlet"), "3:six"},
      {fmt(4, "%05d", 7), "3:000"},
      {fmt(64, "%1234567890123.2f", 1.0), "0:"},  // a specification over 15 characters is refused
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // No buffer measures, within the size when one is given.
  EXPECT_EQ(wndSnprintf(nullptr, 0, "%s-%d", "abc", 12), 6);
  // The full text "abc-12" has 6 characters, but a size of 4 leaves room for 3 and the terminator.
  EXPECT_EQ(wndSnprintf(nullptr, 4, "%s-%d", "abc", 12), 3);
  char small[4];
  // No size is passed, yet the four-byte array still cuts 123456 to "123".
  EXPECT_EQ(wndSprintf(small, "%d", 123456), 3);
  EXPECT_STREQ(small, "123");
}

TEST(TextFormat, ByteStringRoutines) {
  char buf[16] = "ab";
  EXPECT_EQ(wndStrLen(buf), 2);
  wndStrNCat(buf, "xyz", 2);
  EXPECT_EQ(std::string(buf, 4), "abxy");
  std::memset(buf, 'Q', sizeof buf);
  // Copies just "hel"; the Q filler behind it shows that the fourth byte was not touched.
  wndStrNCpy(buf, "hello", 3);
  EXPECT_EQ(buf[3], 'Q') << "no terminator at n";
  wndStrCpy(buf, "a");
  // Appending null leaves the string as it was.
  wndStrCat(buf, nullptr);
  wndStrCat(buf, "bc");
  EXPECT_STREQ(buf, "abc");
  // As a signed byte \xE0 is -32, below 'a' at 97; an unsigned comparison would turn the order
  // round.
  EXPECT_GT(wndStrCmp("a", "\xE0"), 0) << "bytes compare as signed";
  EXPECT_EQ(wndStrCmp(buf, buf), 0);
  EXPECT_LT(wndStrCmp("ab", "abc"), 0);
}

class TextLines : public uitest::WndTest {
 protected:
  // With cells of 20 x 20 a single-byte character advances 10 pixels, which the marquee widths
  // below rely on too.
  WndObject* window(uint32_t style) {
    WndObject* win = create("lines", style, 0, 0, 300, 200, 0);
    wndSetFont(win, 0, 20, 20);
    return win;
  }
  // Points into the shared system work, not to a copy, so a later composition changes what it
  // shows.
  const char* markup() const { return wndGetWork()->markup; }
};

TEST_F(TextLines, AllLinesComposeWithPositionsAndColourChangesOnly) {
  WndObject* win = window(0);
  // Positions are cut towards zero: 1.9 becomes 1 and -3.7 becomes -3, where rounding down would
  // give -4.
  wndSetText(win, "head", 1.9f, -3.7f, nullptr);
  WndTextLine a, b, c;
  wndAddLine(win, &a, 5, 6, "one", 0, nullptr);
  wndAddLine(win, &b, 5, 26, "two", 3, nullptr);
  wndAddLine(win, &c, 5, 46, "three", 3, nullptr);
  wndTextUpdate(win, 60.0f);
  // "one" has the head's colour 0 and "three" has the colour of "two", so neither gets a colour
  // tag. The letters add up to 4 + 3 + 3 + 5 = 15.
  EXPECT_STREQ(markup(),
               "#FontPos[1,-3]#FontColor[0]head#FontPos[5,6]one#FontPos[5,26]#FontColor[3]two#FontPos[5,46]three");
  EXPECT_EQ(wndCountLetters(win), 15);
  const auto seen = messagesOf(win);
  EXPECT_NE(std::find(seen.begin(), seen.end(), kWndMsgComposeText), seen.end());
  EXPECT_EQ(wndTestState(win, kWndStateTextDirty), 0u);

  // Linking twice does nothing; popping and clearing send message 24.
  wndInsertLine(win, &b);
  EXPECT_EQ(wndCountLines(win, nullptr), 3);
  // Popping takes the first line, so b moves up to place 1. Unlinking c then returns the line
  // before it, b, which is the one left.
  EXPECT_TRUE(wndPopLine(win));
  EXPECT_EQ(wndLineGetText(wndGetLine(win, 1)), b.text);
  EXPECT_EQ(wndLineUnlink(&c), &b);
  EXPECT_EQ(wndCountLines(win, nullptr), 1);
  wndDestroy(win);  // before the lines go out of scope
}

TEST_F(TextLines, ACompositionLargerThanTheBufferIsCutAtACharacter) {
  WndObject* win = window(0);
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "\x82\xa0";  // 10,000 bytes of two-byte characters
  wndSetText(win, big.c_str(), 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  const std::string m = markup();
  EXPECT_LT(m.size(), static_cast<size_t>(kWndMarkupSize));
  const std::string prefix = "#FontPos[0,0]#FontColor[0]";
  ASSERT_EQ(m.compare(0, prefix.size(), prefix), 0);
  // The prefix is single-byte text, so an odd remainder would mean a lead byte cut off from its
  // second byte.
  EXPECT_EQ((m.size() - prefix.size()) % 2, 0u) << "no half character at the end";
  EXPECT_EQ(wndCountChars(m.c_str() + prefix.size(), false), static_cast<int32_t>((m.size() - prefix.size()) / 2));
}

TEST_F(TextLines, PageTextAdvancesAndFinishes) {
  WndObject* win = window(kWndStylePage);
  // The empty head line supplies only the start position; the page's markup itself carries no
  // position tag.
  wndSetText(win, "", 10, 20, nullptr);
  WndTextLine* lines = stableLines(3);
  const char* texts[3] = {"first", "second", "third"};
  for (int i = 0; i < 3; ++i) wndAddLineText(win, &lines[i], texts[i], 0, nullptr);
  wndTextUpdate(win, 60.0f);
  EXPECT_STREQ(markup(), "first");
  EXPECT_FLOAT_EQ(wndGetLetter(win, 1)->x, 10.0f) << "page text starts at the head line's position";
  messages().clear();
  wndPageNext(win);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].msg, kWndMsgPageAdvanced);
  EXPECT_EQ(messages()[0].a, 2);
  // The first advance left the text waiting for its update, so this call must neither send a
  // message nor skip a page.
  wndPageNext(win);
  EXPECT_EQ(messages().size(), 1u) << "nothing while the text is being rebuilt";
  wndTextUpdate(win, 60.0f);
  EXPECT_STREQ(markup(), "second");
  // Pages count from 1, so 3 is the last; advancing from it sends the finished message and leaves
  // the page at 4, one past the end.
  win->page = 3;
  messages().clear();
  wndPageNext(win);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].msg, kWndMsgFinished);
  EXPECT_TRUE(wndIsFinished(win));
  EXPECT_EQ(win->page, 4);
  // Marks the text for composing again, since the page has changed without new text.
  wndSetState(win, kWndStateTextDirty);
  wndTextUpdate(win, 60.0f);
  EXPECT_STREQ(markup(), "third") << "beyond the last page the last line shows";
  wndDestroy(win);
}

TEST_F(TextLines, ListRowsComposeTheVisibleLinesWithCursorAndRules) {
  WndObject* win = window(kWndStyleList | kWndStyleNumbered);
  win->style |= kWndStyleDimRows;  // screens set it after creation
  win->list.itemCount = 3;
  win->list.visibleRows = 2;
  // topItem counts from 0 while the printed numbers count from 1, so the view starts at r2 with
  // the number 2, padded to two digits.
  win->list.topItem = 1;
  win->list.cursorRow = 0;  // on the view's first row, item 2
  win->list.rowHeight = 24;
  win->list.digitCount = 2;
  WndTextLine* lines = stableLines(3);
  const char* texts[3] = {"r1", "r2", "r3"};
  for (int i = 0; i < 3; ++i) wndAddLineText(win, &lines[i], texts[i], 2, nullptr);
  // Must be set before the update, because the dimmed row's tag is worked out from it: (0.5, 1.0,
  // 0.25) halved is (0.250, 0.500, 0.125). The cursor's row keeps the plain colour tag.
  ASSERT_TRUE(wndSetTextColourRGB(2, 0.5f, 1.0f, 0.25f));
  wndTextUpdate(win, 60.0f);
  EXPECT_STREQ(markup(),
               "#FontPos[0,0]#KerningOff#FontColor[0] 2:#FontColorB#FontColor[2]r2"
               "#FontPos[0,24]#KerningOff#FontColor[0] 3:#FontColorB#FontColorD[0.250,0.500,0.125]r3");
  char rowNumber[64];
  // With the kerning flag the text ends by turning kerning on again, which the rows above, without
  // it, do not.
  wndRowNumberText(rowNumber, sizeof rowNumber, 7, 5, 9, kWndTextKerning);
  EXPECT_STREQ(rowNumber, "#KerningOff#FontColor[5]9:#FontColorB#KerningOn");
  wndDestroy(win);
}

TEST_F(TextLines, LettersShowByTheirClockAndPausingKeepsThePendingDelay) {
  WndObject* win = window(0);
  wndSetText(win, "abc", 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  for (WndLetter* l = wndGetLetter(win, 1); l != nullptr; l = l->next) EXPECT_FLOAT_EQ(l->alpha, 1.0f);
  EXPECT_EQ(wndLettersPending(win), 0);

  wndSetLetterInterval(win, 5);
  wndSetLetterFade(win, 0.25f);
  wndSetText(win, "abc", 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  // The letters are due 5 frames apart, at 5, 10 and 15, and this update has already taken one
  // frame off each. The pending value is their sum, 27.
  EXPECT_EQ(wndLettersPending(win), 4 + 9 + 14);
  wndPauseLetters(win, true);
  EXPECT_TRUE(wndIsLettersPaused(win));
  // An update at 30 frames a second is worth two frames, so a running clock would have moved
  // visibly here.
  wndTextUpdate(win, 30.0f);
  EXPECT_EQ(wndLettersPending(win), 27);
  EXPECT_FLOAT_EQ(wndGetLetter(win, 1)->startTime, 4.0f);
  wndPauseLetters(win, false);
  // Four frames bring the first letter from 4 to 0, where it takes its first fade step of 0.25;
  // the second still has 5 to wait.
  for (int i = 0; i < 4; ++i) wndTextUpdate(win, 60.0f);
  EXPECT_FLOAT_EQ(wndGetLetter(win, 1)->startTime, 0.0f);
  EXPECT_FLOAT_EQ(wndGetLetter(win, 1)->alpha, 0.25f) << "fading in from its start";
  EXPECT_FLOAT_EQ(wndGetLetter(win, 2)->alpha, 0.0f);
  // Showing at once puts every letter in its final state.
  wndSetState(win, kWndStateShowAll);
  wndTextUpdate(win, 60.0f);
  EXPECT_FLOAT_EQ(wndGetLetter(win, 3)->alpha, 1.0f);
}

TEST_F(TextLines, TheMarqueeRunsOnlyForTextWiderThanTheWindow) {
  WndObject* win = create("marquee", kWndStyleMarquee, 0, 0, 40, 30, 0);
  wndSetFont(win, 0, 20, 20);
  wndSetText(win, "abcdefgh", 0, 0, nullptr);  // 80 pixels wide
  wndTextUpdate(win, 60.0f);
  // The wait starts at 60 frames and one has passed. Once it is 0, an update at 30 frames a second
  // moves the text two pixels, one for each sixtieth of a second.
  EXPECT_FLOAT_EQ(win->text.marqueeWait, 59.0f);
  win->text.marqueeWait = 0.0f;
  wndTextUpdate(win, 30.0f);
  EXPECT_FLOAT_EQ(win->text.marqueeOffset, 2.0f);
  wndSetText(win, "abcd", 0, 0, nullptr);  // 40 - 20 is not wider than 40
  wndTextUpdate(win, 60.0f);
  wndTextUpdate(win, 60.0f);
  EXPECT_FLOAT_EQ(win->text.marqueeOffset, 0.0f);
  // Still 60 after two updates: for text that fits, the wait does not even begin to run down.
  EXPECT_FLOAT_EQ(win->text.marqueeWait, 60.0f);
}

}  // namespace
