// The program's sound start-up on the sample data: the sound core opens the sample's project and cue
// tables, and a machine without sound runs on silent with one line saying so.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "SampleProgram.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

// Keeps whole lines in their order, and a line holding the fragment twice counts once, so size()
// is the number of matching log lines.
std::vector<std::string> linesWith(const std::string& text, const std::string& fragment) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(fragment) != std::string::npos) out.push_back(line);
  return out;
}

class SoundProgram : public qvtest::SampleDataTest {
 protected:
  // The driver's name goes unquoted into the shell command and into the store folder's name
  // (store-dummy), so it must be one plain word.
  qvtest::ToolResult run(const std::string& audioDriver) {
    return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen QV_FRAME_CLOCK=1 SDL_AUDIODRIVER=" + audioDriver + " " +
                                  quoted(QV_QUORVALE_PATH) + " --frames 5 --data " + quoted(dir_.file("data")) +
                                  " --store " + quoted(dir_.file("store-" + audioDriver)),
                              dir_, audioDriver);
  }
};

TEST_F(SoundProgram, HeadlessRunsOpenTheSampleProjectAndSayOnceThatTheyAreSilent) {
  const qvtest::ToolResult r = run("dummy");
  EXPECT_EQ(r.status, 0) << r.err;
  // Exactly one: a repeated message fails here just as a lacking one does.
  EXPECT_EQ(linesWith(r.err, "audio:").size(), 1u) << r.err;
  EXPECT_EQ(linesWith(r.err, "silent").size(), 1u) << r.err;
  // Any line with this tag fails the test, whatever it reports.
  EXPECT_TRUE(linesWith(r.err, "sound:").empty()) << "the project and the cue tables load:\n" << r.err;
}

// SDL has no driver of this name, so opening audio fails, yet the run must still end with status
// 0.
TEST_F(SoundProgram, AMachineWithoutAudioRunsOnWithOneLine) {
  const qvtest::ToolResult r = run("no-such-driver");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesWith(r.err, "no audio output").size(), 1u) << r.err;
  EXPECT_EQ(linesWith(r.err, "silent").size(), 1u) << r.err;
}

}  // namespace
