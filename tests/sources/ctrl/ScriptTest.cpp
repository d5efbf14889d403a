// The input script: its text format and its device, played through the bindings like a controller.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeInputHost.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "base/Log.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlPad.h"
#include "sources/ctrl/Controller/CtrlScript.h"

namespace {

namespace pi = platform::input;

// Tests the script from its text to the console buttons. ctrlParseScript turns lines into entries,
// waits and shots, and heldAt answers which input bits hold at a frame of a part; a wait line
// begins a new part with its own frame 0. ctrlLoadScript plays such a file as the selected device,
// and a ctrlReadPad call moves it on by one frame, so the device tests count calls. Log lines
// written between two calls meet the waits and take effect at the next one. Shots and the quit are
// asked for separately, after the frame has been read.
TEST(InputScript, ParsesRangesNamesAndComments) {
  const char* text =
      "# menu walk\n"
      "\n"
      "10-12 Circle\n"
      "  30 up RIGHT   # two at once\r\n"
      "40 FaceBottom LStickLeft\n"
      "41-41 triangle";
  CtrlScript script;
  ASSERT_TRUE(ctrlParseScript(text, std::strlen(text), "walk.txt", script));
  ASSERT_EQ(script.entries.size(), 4u);
  EXPECT_EQ(script.heldAt(9), 0u);
  // Bits are numbered like the InputNN settings: Circle is input 4. Both ends of 10-12 are
  // included.
  EXPECT_EQ(script.heldAt(10), 1u << 4);
  EXPECT_EQ(script.heldAt(12), 1u << 4);
  EXPECT_EQ(script.heldAt(13), 0u);
  EXPECT_EQ(script.heldAt(30), (1u << 0) | (1u << 3));
  EXPECT_EQ(script.heldAt(40), (1u << 5) | (1u << 14));
  EXPECT_EQ(script.heldAt(41), 1u << 7);
  EXPECT_EQ(script.lastFrame(), 41);
}

TEST(InputScript, WaitLinesSplitTheScriptIntoPartsCountedFromTheirOwnStart) {
  const char* text =
      "0-5 Cross\n"
      "WAIT  title: menu ready   # the menu takes input\n"
      "10 Right\n"
      "wait\ttitle: load\n"
      "3 Circle\n"
      "waiting 4 Up\n";  // not a wait line: a frame number is expected
  CtrlScript script;
  EXPECT_FALSE(ctrlParseScript(text, std::strlen(text), "parts.txt", script));
  const std::string good(text, std::strlen(text) - std::strlen("waiting 4 Up\n"));
  ASSERT_TRUE(ctrlParseScript(good.data(), good.size(), "parts.txt", script));
  // Blanks around the text and the comment after it are dropped; the keyword may be in capitals
  // and may be followed by a tab.
  ASSERT_EQ(script.waits, (std::vector<std::string>{"title: menu ready", "title: load"}));
  EXPECT_EQ(script.heldAt(3), 1u << 5);
  EXPECT_EQ(script.heldAt(10), 0u) << "part 1's frames are not part 0's";
  EXPECT_EQ(script.heldAt(10, 1), 1u << 3);
  EXPECT_EQ(script.heldAt(3, 2), 1u << 4);
  EXPECT_EQ(script.heldAt(3, 1), 0u);

  qvtest::LogCapture log;
  const std::string empty = "1 Up\nwait   # nothing to wait for\n";
  EXPECT_FALSE(ctrlParseScript(empty.data(), empty.size(), "empty.txt", script));
  EXPECT_TRUE(log.contains("empty.txt:2: wait needs the text of a log line", qv::LogLevel::Error));
  // The waits found by the parse before are gone too: a failed parse does not leave old ones
  // behind.
  EXPECT_TRUE(script.waits.empty());
}

TEST(InputScript, BadLinesAreRejectedWithTheirLineNumbers) {
  struct Case {
    const char* line;
    const char* reason;
  };
  const Case cases[] = {
      {"x Circle", "frame number"}, {"-3 Circle", "frame number"},         {"12-5 Up", "ends before"},
      {"12- Up", "last frame"},     {"7 Jump", "unknown button \"Jump\""}, {"7", "no button"},
      {"7Up", "space after"},       {"100000001 Up", "frame number"},
      {"7 shot", "shot takes one frame and the file"}, {"7-9 shot a.png", "shot takes one frame"},
      {"7 Up shot a.png", "shot takes one frame"},     {"7 quitting", "unknown button \"quitting\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The bad line is the third, after an entry and a comment and before another good line. That
    // shows that comments are counted in the line number and that good lines do not survive a bad
    // one.
    const std::string text = std::string("1 Up\n# fine\n") + c.line + "\n4 Down\n";
    qvtest::LogCapture log;
    CtrlScript script;
    EXPECT_FALSE(ctrlParseScript(text.data(), text.size(), "bad.txt", script));
    EXPECT_TRUE(script.entries.empty());
    EXPECT_TRUE(log.contains("bad.txt:3: ", qv::LogLevel::Error));
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Error));
  }
}

TEST(InputScript, QuitAndShotLinesAreEntriesOfTheirPart) {
  const char* text =
      "5 Cross QUIT\n"
      "wait title: menu ready\n"
      "30 shot /tmp/run one/title.png   # the rest of the line\n"
      "40 quit\n";
  CtrlScript script;
  ASSERT_TRUE(ctrlParseScript(text, std::strlen(text), "actions.txt", script));
  // Quit has its own bit and can share a line with buttons, unlike a shot.
  EXPECT_EQ(script.heldAt(5), (1u << 5) | kCtrlScriptQuit);
  ASSERT_EQ(script.shots, (std::vector<std::string>{"/tmp/run one/title.png"}));
  EXPECT_EQ(script.heldAt(30, 1), kCtrlScriptShot);
  // The wait line makes no entry, so entry 1 is the shot line; its shot field is an index into
  // shots.
  EXPECT_EQ(script.entries[1].shot, 0);
  EXPECT_EQ(script.heldAt(40, 1), kCtrlScriptQuit);
}

class ScriptDevice : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the text is written out before the
  // path is handed to ctrlLoadScript. A second call overwrites the same file.
  std::string writeScript(const std::string& text) {
    const std::string path = dir.file("input.txt");
    std::ofstream(path) << text;
    return path;
  }
  // Plays one frame. Call it for that effect even where the buttons do not matter.
  uint32_t frameButtons() {
    PadSample s;
    ctrlReadPad(0, &s, 1);
    return s.buttons;
  }

  qvtest::TempDir dir;
  qvtest::FakeInputHost host;
};

TEST_F(ScriptDevice, PlaysItsFramesThroughTheBindingsAndIsNeverSaved) {
  ctrlInit();
  const std::wstring chosen = host.get(L"System", L"Controller");
  ASSERT_TRUE(ctrlLoadScript(writeScript("2-3 Circle\n4 Up Right Start\n5 LStickDown\n").c_str()));
  ASSERT_NE(ctrlScriptDevice(), nullptr);
  EXPECT_EQ(ctrlGetSelectedSet()->device, ctrlScriptDevice());
  // Indexed by frame, from 0. Frame 5 has no button because LStickDown shows only in leftY.
  const uint32_t want[] = {0, 0, kPadFaceRight, kPadFaceRight, kPadUp | kPadRight | kPadStart, 0, 0};
  for (int f = 0; f < 7; ++f) {
    PadSample s;
    ctrlReadPad(0, &s, 1);
    EXPECT_EQ(s.buttons, want[f]) << "frame " << f;
    EXPECT_EQ(s.leftY, f == 5 ? 255 : 127) << "frame " << f;
  }
  EXPECT_EQ(ctrlScriptFrame(), 7);
  // A device change rebuilds the list; the script goes on where it was.
  ctrlInit();
  EXPECT_EQ(ctrlGetSelectedSet()->device, ctrlScriptDevice());
  EXPECT_EQ(ctrlScriptFrame(), 7);
  // Selecting the script's device must not replace the player's stored choice, nor give the script
  // a section of its own.
  EXPECT_EQ(host.get(L"System", L"Controller"), chosen);
  const std::string scriptGuid = ctrlScriptDevice()->guidText;
  EXPECT_FALSE(host.has(L"Controller " + std::wstring(scriptGuid.begin(), scriptGuid.end()), L"Input00"));
}

TEST_F(ScriptDevice, AWaitHoldsTheNextPartUntilItsLineIsLoggedAndEndsThePartAbove) {
  ctrlInit();
  ASSERT_TRUE(ctrlLoadScript(
      writeScript("0-1000 Circle\nwait the door is open\n1 Up\nwait the door is open\n0 Down\n").c_str()));
  for (int f = 0; f < 5; ++f) EXPECT_EQ(frameButtons(), kPadFaceRight) << "frame " << f;
  QV_LOG_DEBUG("not it: the door is shut");
  EXPECT_EQ(frameButtons(), kPadFaceRight);
  // Logged on another thread, below the threshold: the next frame starts part 1.
  std::thread([] { QV_LOG_DEBUG("now the door is open, at last"); }).join();
  EXPECT_EQ(frameButtons(), 0u) << "part 1, frame 0: the Circle of part 0 has ended";
  EXPECT_EQ(ctrlScriptPart(), 1);
  EXPECT_EQ(frameButtons(), kPadUp);
  // The same text again is a new line to wait for: the line that started part 1 does not count.
  for (int f = 0; f < 3; ++f) EXPECT_EQ(frameButtons(), 0u);
  EXPECT_EQ(ctrlScriptPart(), 1);
  QV_LOG_INFO("the door is open again");
  EXPECT_EQ(frameButtons(), kPadDown);
  EXPECT_EQ(ctrlScriptPart(), 2);

  // A new script starts from its first part.
  ASSERT_TRUE(ctrlLoadScript(writeScript("0 Up\n").c_str()));
  EXPECT_EQ(ctrlScriptPart(), 0);
  EXPECT_EQ(frameButtons(), kPadUp);
  ctrlUnloadScript();
}

TEST_F(ScriptDevice, WaitsWithNoEntryBetweenThemAreMetInAnyOrder) {
  ctrlInit();
  // The waits for saved and enemy appeared have no entry between them, so they form one group;
  // part 1 is empty, and meeting both leads straight from part 0 to part 2.
  ASSERT_TRUE(ctrlLoadScript(
      writeScript("0-1000 Circle\nwait saved\nwait enemy appeared\n0 Up\nwait battle\n0 Down\n").c_str()));
  EXPECT_EQ(frameButtons(), kPadFaceRight);
  // The second wait's line comes first; the first wait alone does not end the group.
  QV_LOG_INFO("enemy appeared");
  EXPECT_EQ(frameButtons(), kPadFaceRight);
  EXPECT_EQ(ctrlScriptPart(), 0);
  QV_LOG_INFO("battle");  // after an entry: not part of the group, so not carried
  QV_LOG_INFO("saved");
  EXPECT_EQ(frameButtons(), kPadUp);
  EXPECT_EQ(ctrlScriptPart(), 2);
  EXPECT_EQ(frameButtons(), 0u);
  EXPECT_EQ(ctrlScriptPart(), 2) << "the battle line came before its part and does not count";
  QV_LOG_INFO("battle");
  EXPECT_EQ(frameButtons(), kPadDown);
  ctrlUnloadScript();
}

TEST_F(ScriptDevice, AShotIsDueInItsFrameOnlyAndAQuitStaysDueFromItsFrameOn) {
  ctrlInit();
  // The script opens with a wait, so part 0 is empty and frames 2 and 3 belong to part 1.
  ASSERT_TRUE(ctrlLoadScript(writeScript("wait ready\n2 shot a.png\n3 Circle quit\n").c_str()));
  EXPECT_FALSE(ctrlScriptQuitDue());
  EXPECT_TRUE(ctrlScriptHasShots());
  for (int f = 0; f < 4; ++f) {
    frameButtons();
    EXPECT_EQ(ctrlScriptShotDue(), nullptr) << "part 0, frame " << f;
  }
  QV_LOG_INFO("ready");
  EXPECT_EQ(frameButtons(), 0u);
  EXPECT_EQ(frameButtons(), 0u);
  EXPECT_EQ(ctrlScriptShotDue(), nullptr);
  EXPECT_EQ(frameButtons(), 0u) << "a shot holds no button";
  // This was frame 2 of the part, the third read since the wait was met; the answer belongs to the
  // frame last read.
  ASSERT_NE(ctrlScriptShotDue(), nullptr);
  EXPECT_STREQ(ctrlScriptShotDue(), "a.png");
  EXPECT_FALSE(ctrlScriptQuitDue());
  EXPECT_EQ(frameButtons(), kPadFaceRight);
  EXPECT_EQ(ctrlScriptShotDue(), nullptr);
  EXPECT_TRUE(ctrlScriptQuitDue());
  EXPECT_EQ(frameButtons(), 0u);
  EXPECT_TRUE(ctrlScriptQuitDue()) << "the run ends; it does not take the quit back";
  ctrlUnloadScript();
  EXPECT_FALSE(ctrlScriptQuitDue());
  EXPECT_FALSE(ctrlScriptHasShots());
}

// A run that draws only the frames leading to its shots asks how far the next one is.
TEST_F(ScriptDevice, TheFramesBeforeAShotCountDownInItsPartAndAShotCloseAfterAWaitIsSaidToBeNear) {
  ctrlInit();
  // a.png is in part 0 and b.png in part 1. The waits for set and go stand together, so c.png is
  // in part 3, which follows part 1 directly.
  ASSERT_TRUE(ctrlLoadScript(
      writeScript("5 shot a.png\nwait ready\n40 shot b.png\n41 Circle\nwait set\nwait go\n8 shot c.png\n9 quit\n")
          .c_str()));
  for (int f = 0; f <= 5; ++f) {
    // Counts the frames still to be read before the shot's own: 5 before the first read, 0 when
    // the next read is the shot.
    EXPECT_EQ(ctrlScriptFramesBeforeShot(), 5 - f) << "frame " << f;
    EXPECT_FALSE(ctrlScriptShotSoonAfterWait(10)) << "b.png lies 40 frames after its wait";
    frameButtons();
  }
  ASSERT_NE(ctrlScriptShotDue(), nullptr);
  EXPECT_EQ(ctrlScriptFramesBeforeShot(), INT32_MAX) << "a shot behind a wait not yet met is not counted";
  // The limit is exclusive: a shot at frame 40 is near for 41, while further down one at frame 8
  // is not near for 8.
  EXPECT_TRUE(ctrlScriptShotSoonAfterWait(41));
  frameButtons();
  QV_LOG_INFO("ready");
  frameButtons();  // the part's frame 0
  EXPECT_EQ(ctrlScriptFramesBeforeShot(), 39);
  EXPECT_TRUE(ctrlScriptShotSoonAfterWait(10)) << "c.png, 8 frames after two waits watched together";
  EXPECT_FALSE(ctrlScriptShotSoonAfterWait(8));
  for (int f = 1; f <= 40; ++f) frameButtons();
  EXPECT_STREQ(ctrlScriptShotDue(), "b.png");
  EXPECT_EQ(ctrlScriptFramesBeforeShot(), INT32_MAX) << "no shot line left in the part";
  // Logged in the reverse of the script's order; the two waits are one group, so both are met.
  QV_LOG_INFO("go");
  QV_LOG_INFO("set");
  frameButtons();
  frameButtons();
  // Frames 0 and 1 are read, so 2 to 7 remain before frame 8.
  EXPECT_EQ(ctrlScriptFramesBeforeShot(), 6);
  EXPECT_FALSE(ctrlScriptShotSoonAfterWait(10)) << "no part ahead";
  ctrlUnloadScript();
  EXPECT_EQ(ctrlScriptFramesBeforeShot(), INT32_MAX);
  EXPECT_FALSE(ctrlScriptShotSoonAfterWait(10));
}

TEST_F(ScriptDevice, AScriptThatCannotBeUsedIsRefused) {
  ctrlInit();
  qvtest::LogCapture log;
  EXPECT_FALSE(ctrlLoadScript(dir.file("missing.txt").c_str()));
  // The first line is good, but one unknown name refuses the whole file and no device is made.
  EXPECT_FALSE(ctrlLoadScript(writeScript("1 Up\n2 Sideways\n").c_str()));
  EXPECT_TRUE(log.contains("input.txt:2: unknown button", qv::LogLevel::Error));
  EXPECT_FALSE(ctrlScriptLoaded());
  EXPECT_EQ(ctrlScriptDevice(), nullptr);
}

}  // namespace
