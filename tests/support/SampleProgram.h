#pragma once
// End-to-end runs of the program on the sample data set that qvtool writes: a fixture that writes the
// set into its folder, and the command line of a headless run that logs at info level as a US player,
// on the frame-driven game clock (a frame shows the same at any machine speed, and frames do not wait
// for the wall clock).

#include <gtest/gtest.h>

#include <string>

#include "RunQvtool.h"
#include "SampleSet.h"
#include "TempDir.h"

namespace qvtest {

// The program, headless and silent, ready for its arguments.
inline std::string headlessProgram(const std::string& country = "US") {
  return "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=" +
         country + " " + quoted(QV_QUORVALE_PATH);
}

// The environment settings for a scripted run: only the frames leading to its shot lines are drawn
// (none when it takes no picture), and a run that takes no picture (no shot line, no --screenshot)
// draws the scene at the smallest render size, since the software driver's pixel work is most of a
// run's cost. What the pictures show does not change.
inline std::string scriptedRunEnv(const std::string& script, const std::string& args = "") {
  const bool pictured = script.find(" shot ") != std::string::npos || args.find("--screenshot") != std::string::npos;
  return pictured ? "QV_DRAW_SHOTS_ONLY=1" : "QV_DRAW_SHOTS_ONLY=1 QV_RENDER_SCALE=0.5";
}

class SampleDataTest : public ::testing::Test {
 protected:
  // A copy of its own: tests damage or remove archives of it.
  void SetUp() override { ASSERT_TRUE(copySampleSet(data())) << "the sample data set cannot be had"; }
  std::string data() const { return dir_.file("data"); }
  // A run of `frames` frames on the sample with the store in the folder; `extra` goes at the end, `env`
  // ("NAME=VALUE ...") into the program's environment.
  ToolResult runProgram(const std::string& name, int frames, const std::string& extra = "", const std::string& env = "") {
    return runCommand((env.empty() ? std::string() : "env " + env + " ") + headlessProgram() + " --frames " + std::to_string(frames) + " --data " + quoted(data()) +
                          " --store " + quoted(dir_.file("store")) + extra,
                      dir_, name);
  }
  TempDir dir_;
};

}  // namespace qvtest
