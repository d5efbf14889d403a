// What a player meets at the edges of a run: a data folder that cannot serve the game, where the log
// goes, and stop signals from outside at any moment, start-up included.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using qvtest::quoted;
using qvtest::readWholeFile;

// The real-time clock: the signal runs play until they are stopped, which on the frame-driven clock
// would spin as fast as the machine goes.
const std::string kEnv = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QUORVALE_COUNTRY=US ";

qvtest::ToolResult run(const qvtest::TempDir& dir, const std::string& name, const std::string& args) {
  return qvtest::runCommand(kEnv + quoted(QV_QUORVALE_PATH) + " " + args, dir, name);
}

class StartAndStop : public ::testing::Test {
 protected:
  std::string store() const { return dir_.file("store"); }
  std::string data() const { return dir_.file("data-root"); }
  void touchArchive(const std::string& name) const {
    fs::create_directories(data() + "/data");
    std::ofstream(data() + "/data/" + name + ".cpk") << "an index";
  }
  qvtest::TempDir dir_;
};

TEST_F(StartAndStop, AnUnusableDataFolderNamesWhatIsWrongAndEndsWith3) {
  const std::string dataArg = " --frames 2 --store " + quoted(store()) + " --data " + quoted(data());
  fs::create_directories(data());
  qvtest::ToolResult r = run(dir_, "empty", dataArg);
  EXPECT_EQ(r.status, 3);
  for (const char* name : {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"}) {
    EXPECT_NE(r.err.find("quorvale: the data folder \"" + data() + "\" cannot be used: data/" + name +
                         ".cpk is missing\n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(r.err.find("window:"), std::string::npos) << r.err;  // it stopped before the window

  for (const char* name : {"SYSTEM", "GAME", "GAME2", "MOVIE"}) touchArchive(name);
  // A named pipe is no archive, and looking at it does not wait for a writer.
  ASSERT_EQ(std::system(("mkfifo " + quoted(data() + "/data/SOUND.cpk")).c_str()), 0);
  r = run(dir_, "pipe", dataArg);
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("data/SOUND.cpk cannot be used"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("data/GAME.cpk"), std::string::npos) << r.err;

  fs::remove(data() + "/data/SOUND.cpk");
  touchArchive("SOUND");
  r = run(dir_, "whole", dataArg);
  EXPECT_EQ(r.status, 0) << r.err;

  std::ofstream(dir_.file("file")) << "not a folder";
  r = run(dir_, "file", "--store " + quoted(store()) + " --data " + quoted(dir_.file("file")));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("it is not a folder"), std::string::npos) << r.err;
}

TEST_F(StartAndStop, TheLogGoesToTheStoreOrTheNamedFile) {
  qvtest::ToolResult r = run(dir_, "plain", "--frames 2 --store " + quoted(store()));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string log = readWholeFile(store() + "/quorvale.log");
  EXPECT_NE(log.find("info: system: frame loop started"), std::string::npos) << log;
  EXPECT_EQ(r.err.find("frame loop started"), std::string::npos);  // stderr keeps to warnings

  const std::string named = dir_.file("run.log");
  r = run(dir_, "named", "--frames 2 --store " + quoted(store()) + " --log-file " + quoted(named));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readWholeFile(named).find("frame loop started"), std::string::npos);

  r = run(dir_, "help", "--help");
  EXPECT_NE(r.out.find("--log-file FILE"), std::string::npos);
  EXPECT_NE(r.out.find("QV_LOG=debug|info|warn|error"), std::string::npos);
  EXPECT_NE(r.out.find("3 unusable --data folder"), std::string::npos);
}

// The program is started in the background of a shell with job control (so SIGINT is not ignored
// for it), sent `signal` once `waitFor` shows in its log file, and waited for; the shell prints its
// exit status. The wait ends on the line or on the program's end; its limit of ten minutes only
// bounds a program that hangs.
qvtest::ToolResult stopWith(const qvtest::TempDir& dir, const std::string& name, const std::string& signal,
                            const std::string& waitFor, const std::string& store) {
  const std::string log = dir.file(name + ".log");
  const std::string wait = "n=0; until grep -q '" + waitFor + "' " + quoted(log) +
                           " 2>/dev/null || ! kill -0 $pid 2>/dev/null || [ $n -ge 12000 ]; do sleep 0.05; "
                           "n=$((n+1)); done; ";
  const std::string script = "set -m; " + kEnv + quoted(QV_QUORVALE_PATH) + " --store " + quoted(store) +
                             " --log-file " + quoted(log) + " 2>" + quoted(dir.file(name + ".program.err")) +
                             " & pid=$!; " + wait + "kill -" + signal + " $pid; wait $pid; echo $?";
  const std::string file = dir.file(name + ".sh");
  std::ofstream(file) << script << "\n";
  return qvtest::runCommand("bash " + quoted(file), dir, name);
}

TEST_F(StartAndStop, StopSignalsEndTheProgramCleanlyFromAnyState) {
  const struct {
    const char* signal;
    const char* waitFor;
    const char* status;
  } cases[] = {
      {"TERM", "store: using", "143"},        // during start-up: it ends once start-up is through
      {"INT", "frame loop started", "130"},  // while it plays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " " + c.waitFor);
    qvtest::TempDir own;
    const std::string folder = own.file("store");
    const qvtest::ToolResult r = stopWith(own, "run", c.signal, c.waitFor, folder);
    EXPECT_EQ(r.out, std::string(c.status) + "\n") << readWholeFile(own.file("run.program.err"));
    EXPECT_NE(readWholeFile(own.file("run.log")).find("stop: ended cleanly"), std::string::npos)
        << readWholeFile(own.file("run.log"));
    // The store lock is free again, and the settings file is whole.
    const qvtest::ToolResult next = run(own, "next", "--frames 1 --store " + quoted(folder));
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("already been loaded"), std::string::npos) << next.err;
    EXPECT_NE(readWholeFile(folder + "/VelquinVS.ini").find("[GRAPHICS]"), std::string::npos);
  }
}

// A stop signal that comes before the heavy start-up (here: while the program reads its input script
// from a pipe, in the first lines of main) is caught, not fatal: the program goes on to end the
// ordinary way, with the clean-stop status and log line. The shell opens the pipe for writing, which
// returns once the program has it open for reading; only then is the signal sent.
TEST_F(StartAndStop, AStopSignalBeforeTheHeavyStartUpEndsTheProgramCleanly) {
  const std::string fifo = dir_.file("keys.fifo");
  const std::string log = dir_.file("early.log");
  const std::string script = "set -m; mkfifo " + quoted(fifo) + "; " + kEnv + quoted(QV_QUORVALE_PATH) +
                             " --store " + quoted(store()) + " --log-file " + quoted(log) + " --frames 5 --input " +
                             quoted(fifo) + " 2>" + quoted(dir_.file("early.program.err")) +
                             " & pid=$!; exec 3>" + quoted(fifo) + "; kill -TERM $pid; echo '0 Circle' >&3; exec 3>&-; "
                             "wait $pid; echo $?";
  std::ofstream(dir_.file("early.sh")) << script << "\n";
  const qvtest::ToolResult r = qvtest::runCommand("bash " + quoted(dir_.file("early.sh")), dir_, "early");
  EXPECT_EQ(r.out, "143\n") << readWholeFile(dir_.file("early.program.err"));
  EXPECT_NE(readWholeFile(log).find("stop: ended cleanly after SIGTERM"), std::string::npos)
      << readWholeFile(log) << readWholeFile(dir_.file("early.program.err"));
}

}  // namespace
