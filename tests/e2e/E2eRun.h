#pragma once
// Whole-program runs for the end-to-end tests: the program headless on the sample data set (or on
// none), with the frame-driven game clock (so what a frame shows does not depend on the machine's
// speed, and frames do not wait for the wall clock), driven by an input script that waits for the
// program's log lines and ends the run with its quit line. The frame limit only bounds a run that
// goes wrong. Only the frames leading to a shot line are drawn; runs that take no picture open the
// smallest window the game offers and draw the scene at the smallest render size (scriptedRunEnv);
// runs whose pictures are checked keep the default window.
//
// A run shared by the tests of a suite is made once, and each test checks its part of it. Within one
// test process the first test that asks for it makes it. Under ctest every test is a process of its
// own: there (QV_E2E_SHARED=1, set by e2e/E2eTestProperties.cmake) one test, named there, makes it
// afresh in e2e-shared/<name> of the tests' working folder before the tests that read it start.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "RunQvtool.h"
#include "SampleProgram.h"
#include "SampleSet.h"
#include "TempDir.h"

namespace qvtest {

struct E2eSpec {
  std::string country = "US";
  std::string script;            // the input script; empty: none
  std::string args;              // more arguments, such as " --movie /MOVIE/game_op.usm"
  std::string env;               // more environment, such as " SDL_AUDIODRIVER=disk"
  uint64_t frameLimit = 5000;    // only bounds a run that goes wrong
  bool frameClock = true;
  bool sample = true;            // the sample data set is the --data folder
  std::string settings;          // the settings file written before the run; empty: none
  bool smallWindow = true;       // false: the default window, for runs whose pictures are checked
};

// The settings that open the game's smallest window (640 x 360, windowed).
inline const char* const kE2eSmallWindow = "[GRAPHICS]\nFullScreen = 0\nWidth = 640\nHeight = 360\n";

struct E2eRun {
  std::string folder;  // holds data/, store/, the input script, the log and the pictures
  int status = -1;
  std::string err;     // stderr: the log at info level
  std::string file(const std::string& name) const { return folder + "/" + name; }
  std::string store() const { return file("store"); }
  // The run ended by its own doing (its script's quit, the title's exit), not by the frame limit.
  bool endedBeforeItsLimit() const { return err.find("frames shown; quitting") == std::string::npos; }
};

// Runs a shell command line with no input, its output in OUTPUTS.out and OUTPUTS.err; the exit status
// as ToolResult keeps it.
inline int e2eShell(const std::string& commandLine, const std::string& outputs) {
  const int raw = std::system((commandLine + " >" + quoted(outputs + ".out") + " 2>" + quoted(outputs + ".err") +
                               " </dev/null")
                                  .c_str());
  return raw == -1 ? -1 : (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -(raw & 0x7f);
}

// Puts the sample data set into folder/data (made when missing); false when it cannot be had.
inline bool writeSampleData(const std::string& folder) { return copySampleSet(folder + "/data"); }

// Runs the program as `spec` says in `folder` (made when missing; the sample data set is written into
// folder/data when it is not there). The script may name files of the folder as @/NAME.
inline E2eRun runProgramIn(const std::string& folder, const E2eSpec& spec) {
  namespace fs = std::filesystem;
  E2eRun r;
  r.folder = folder;
  fs::create_directories(folder + "/store");
  if (spec.sample && !fs::exists(folder + "/data") && !writeSampleData(folder)) {
    r.err = "the sample data set cannot be written into " + folder;
    return r;
  }
  // A later run in the same folder keeps the settings the program wrote, window size included.
  const std::string ini = folder + "/store/VelquinVS.ini";
  if (!spec.settings.empty())
    std::ofstream(ini) << spec.settings + (spec.smallWindow ? kE2eSmallWindow : "");
  else if (spec.smallWindow && !fs::exists(ini))
    std::ofstream(ini) << kE2eSmallWindow;
  std::string input;
  if (!spec.script.empty()) {
    std::string script = spec.script;
    for (size_t at = script.find("@/"); at != std::string::npos; at = script.find("@/", at))
      script.replace(at, 2, folder + "/");
    std::ofstream(folder + "/input.txt") << script;
    input = " --input " + quoted(folder + "/input.txt");
  }
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=" +
                              spec.country + (spec.frameClock ? " QV_FRAME_CLOCK=1" : " QV_FRAME_CLOCK=0") + " " +
                              scriptedRunEnv(spec.script, spec.args) + spec.env + " " + quoted(QV_QUORVALE_PATH) + " --frames " +
                              std::to_string(spec.frameLimit) +
                              (spec.sample ? " --data " + quoted(folder + "/data") : std::string()) + " --store " +
                              quoted(folder + "/store") + input + spec.args;
  r.status = e2eShell(command, folder + "/run");
  r.err = readWholeFile(folder + "/run.err");
  return r;
}

// A run of its own for one test, in a folder that goes with the object.
class E2eOwnRun {
 public:
  E2eRun run(const std::string& name, const E2eSpec& spec) { return runProgramIn(dir_.file(name), spec); }
  std::string folder(const std::string& name) const { return dir_.file(name); }

 private:
  TempDir dir_;
};

inline bool e2eShared() {
  const char* shared = std::getenv("QV_E2E_SHARED");
  return shared != nullptr && std::string(shared) == "1";
}

// The run `name` of `spec`, made once as the header says; under ctest `afresh` makes it anew (the test
// that makes it for the others does).
inline const E2eRun& sharedRun(const std::string& name, const E2eSpec& spec, bool afresh = false) {
  namespace fs = std::filesystem;
  static std::map<std::string, E2eRun> runs;
  static TempDir own;  // for runs of this process alone
  auto found = runs.find(name);
  if (found != runs.end()) return found->second;
  E2eRun r;
  if (e2eShared()) {
    const std::string folder = (fs::current_path() / "e2e-shared" / name).string();
    const std::string done = folder + "/run.status";
    if (afresh) {
      std::error_code ec;
      fs::remove_all(folder, ec);
    }
    if (!afresh && fs::exists(done)) {
      r.folder = folder;
      r.status = std::atoi(readWholeFile(done).c_str());
      r.err = readWholeFile(folder + "/run.err");
    } else if (afresh) {
      r = runProgramIn(folder, spec);
      std::ofstream(done) << r.status;
    } else {
      // Asked without the suite's first test in this ctest run: made for this test alone.
      r = runProgramIn(own.file(name), spec);
    }
  } else {
    r = runProgramIn(own.file(name), spec);
  }
  return runs[name] = std::move(r);
}

// Presses `button` every `step` frames from `first` to `last`.
inline std::string e2ePresses(const std::string& button, int first, int last, int step) {
  std::string s;
  for (int f = first; f <= last; f += step) s += std::to_string(f) + " " + button + "\n";
  return s;
}

}  // namespace qvtest
