// The input script: its text format and its device, played through the bindings like a controller.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "FakeInputHost.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "platform/input/NullInput.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlPad.h"
#include "sources/ctrl/Controller/CtrlScript.h"

namespace {

namespace pi = platform::input;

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
  EXPECT_EQ(script.heldAt(10), 1u << 4);
  EXPECT_EQ(script.heldAt(12), 1u << 4);
  EXPECT_EQ(script.heldAt(13), 0u);
  EXPECT_EQ(script.heldAt(30), (1u << 0) | (1u << 3));
  EXPECT_EQ(script.heldAt(40), (1u << 5) | (1u << 14));
  EXPECT_EQ(script.heldAt(41), 1u << 7);
  EXPECT_EQ(script.lastFrame(), 41);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = std::string("1 Up\n# fine\n") + c.line + "\n4 Down\n";
    qvtest::LogCapture log;
    CtrlScript script;
    EXPECT_FALSE(ctrlParseScript(text.data(), text.size(), "bad.txt", script));
    EXPECT_TRUE(script.entries.empty());
    EXPECT_TRUE(log.contains("bad.txt:3: ", qv::LogLevel::Error));
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Error));
  }
}

class ScriptDevice : public ::testing::Test {
 protected:
  std::string writeScript(const std::string& text) {
    const std::string path = dir.file("input.txt");
    std::ofstream(path) << text;
    return path;
  }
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
  EXPECT_EQ(host.get(L"System", L"Controller"), chosen);
  const std::string scriptGuid = ctrlScriptDevice()->guidText;
  EXPECT_FALSE(host.has(L"Controller " + std::wstring(scriptGuid.begin(), scriptGuid.end()), L"Input00"));
}

TEST_F(ScriptDevice, AScriptThatCannotBeUsedIsRefused) {
  ctrlInit();
  qvtest::LogCapture log;
  EXPECT_FALSE(ctrlLoadScript(dir.file("missing.txt").c_str()));
  EXPECT_FALSE(ctrlLoadScript(writeScript("1 Up\n2 Sideways\n").c_str()));
  EXPECT_TRUE(log.contains("input.txt:2: unknown button", qv::LogLevel::Error));
  EXPECT_FALSE(ctrlScriptLoaded());
  EXPECT_EQ(ctrlScriptDevice(), nullptr);
}

}  // namespace
