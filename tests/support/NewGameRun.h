#pragma once
// The road every story test takes: the program on the sample data, the logos and the opening movie
// skipped, and "new game" chosen once the title's menu takes input. What a test adds comes after
// that, with its own `wait` lines (frames count from the frame after the wait).

#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "SampleProgram.h"

namespace qvtest {

// Cancel taps through the boot, the logos and the movie (they never choose a title entry) until the
// menu takes input, however many frames loading takes, then Circle on the first entry.
inline std::string newGameInput(const std::string& after = "") {
  std::string script = "# skip the logos and the opening movie\n";
  for (int frame = 40; frame <= 6000; frame += 20) script += std::to_string(frame) + " Cross\n";
  script += "wait title: the menu takes input\n10 Circle\n";
  return script + after;
}

// Passes the sample's opening event: its line once typed out (the text takes a little over 120 frames),
// then its decide wait, which starts 30 frames after the line.
inline std::string openingEventInput() {
  return "wait events: line of 1 (name 1)\n200 Circle\n280 Circle\nwait events: the decide wait is passed\n";
}

// Picks "exit" on the title menu once it takes input again (left wraps from new game to exit), so a
// run that comes back to the title ends there.
inline std::string quitAtTitleInput() {
  return "wait title: the menu takes input\n10 Left\n30 Circle\n";
}

// Runs the program with newGameInput(after) for at most `frames` frames; the store and the input
// file are named after `name` inside `dir`.
inline ToolResult runNewGame(const TempDir& dir, const std::string& data, const std::string& name, int frames,
                             const std::string& after = "") {
  const std::string input = dir.file(name + ".txt");
  std::ofstream(input) << newGameInput(after);
  return runCommand(headlessProgram() + " --frames " + std::to_string(frames) + " --data " + quoted(data) +
                        " --store " + quoted(dir.file("store-" + name)) + " --seed 7 --input " + quoted(input),
                    dir, name);
}

}  // namespace qvtest
