// The built program run headless (SDL's offscreen video and dummy audio), each run on a store folder
// of its own: start-up, settings, frame pacing, the single-instance guard, the crash path and the
// stop without OpenGL.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "RunQvtool.h"
#include "SlotFileWriter.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::readWholeFile;

struct ProgramRun : qvtest::ToolResult {
  double seconds = 0.0;
};

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// `env` is put before the program ("A=1 B=2"), `args` after it; the game clock is frame-driven unless
// `env` says QV_FRAME_CLOCK=0. With a `pidFile` the program's process id is written there first, so
// that the test can stop it.
ProgramRun runProgram(const qvtest::TempDir& dir, const std::string& name, const std::string& env,
                      const std::string& args, const std::string& pidFile = "") {
  const std::string writePid = pidFile.empty() ? "" : "echo $$ > " + quoted(pidFile) + "; exec ";
  const std::string command = writePid + "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_FRAME_CLOCK=1 " + env + " " +
                              quoted(QV_QUORVALE_PATH) + " " + args;
  const auto start = std::chrono::steady_clock::now();
  ProgramRun r{qvtest::runCommand(command, dir, name)};
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

// The value of a key in the settings file, as the program wrote it ("Key = Value" lines).
std::string settingIn(const std::string& iniPath, const std::string& key) {
  const std::string text = readWholeFile(iniPath);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
      while (!s.empty() && s.front() == ' ') s.erase(s.begin());
      return s;
    };
    if (trim(line.substr(0, eq)) == key) return trim(line.substr(eq + 1));
  }
  return "";
}

class Program : public ::testing::Test {
 protected:
  std::string store() const { return dir_.file("store"); }
  std::string ini() const { return store() + "/VelquinVS.ini"; }
  qvtest::TempDir dir_;
};

TEST_F(Program, AFirstStartFillsTheLanguageSettingsOfTheRegion) {
  const struct {
    const char* country;
    const char* text;
    const char* voice;
  } cases[] = {{"JP", "0", "0"}, {"TW", "2", "1"}, {"HK", "2", "1"}, {"CN", "2", "1"},
               {"US", "1", "1"}, {"DE", "1", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    qvtest::TempDir own;
    const std::string folder = own.file("store");
    const ProgramRun r = runProgram(own, "run", std::string("QUORVALE_COUNTRY=") + c.country,
                             "--frames 2 --store " + quoted(folder));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(settingIn(folder + "/VelquinVS.ini", "LanguageText"), c.text);
    EXPECT_EQ(settingIn(folder + "/VelquinVS.ini", "LastVoice"), c.voice);
  }
}

TEST_F(Program, LanguageSettingsAlreadyThereStayEvenWhenZero) {
  ASSERT_EQ(std::system(("mkdir -p " + quoted(store())).c_str()), 0);
  std::ofstream(ini()) << "[SYSTEM]\nLanguageText = 0\nLastVoice = 0\n";
  const ProgramRun r = runProgram(dir_, "run", "QUORVALE_COUNTRY=US", "--frames 2 --store " + quoted(store()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(settingIn(ini(), "LanguageText"), "0");
  EXPECT_EQ(settingIn(ini(), "LastVoice"), "0");
}

TEST_F(Program, RunsPacedFramesAndWritesTheLastAsAPicture) {
  const std::string png = dir_.file("last.png");
  const ProgramRun r = runProgram(dir_, "run", "QUORVALE_COUNTRY=US QV_LOG=info QV_FRAME_CLOCK=0",
                                  "--frames 120 --store " + quoted(store()) + " --screenshot " + quoted(png));
  ASSERT_EQ(r.status, 0) << r.err;
  // 120 frames at 60 a second cannot take less than two seconds, less a frame (however slow the
  // machine, only this bound holds); the run ends at its frame limit.
  EXPECT_GE(r.seconds, 1.95);
  EXPECT_NE(r.err.find("window: 120 frames shown; quitting"), std::string::npos) << r.err;
  const std::string bytes = readWholeFile(png);
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&bytes](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  EXPECT_EQ(be32(16), 1280u);  // the window's client size
  EXPECT_EQ(be32(20), 720u);
}

TEST_F(Program, FinishesACutShortSaveAtStartAndRunsTheTrophyThread) {
  // A save killed after both pending files were written but before they were switched in.
  ASSERT_EQ(std::system(("mkdir -p " + quoted(store())).c_str()), 0);
  const std::vector<uint8_t> image = qvtools::writeSequencedImage(3, 4096);
  qvtools::SlotInfoSpec spec;
  spec.subtitle = "Harbour";
  const std::vector<uint8_t> slot = qvtools::writeSlotFile(qvtools::writeSlotInfo(spec), image);
  std::ofstream(store() + "/data0004.sav.new", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  std::ofstream(store() + "/data0004.savslot.new", std::ios::binary)
      .write(reinterpret_cast<const char*>(slot.data()), static_cast<std::streamsize>(slot.size()));

  const ProgramRun r =
      runProgram(dir_, "run", "QUORVALE_COUNTRY=US QV_LOG=info", "--frames 3 --store " + quoted(store()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("finished the save to \"data0004.sav\""), std::string::npos) << r.err;
  EXPECT_EQ(readWholeFile(store() + "/data0004.savslot").size(), slot.size());
  EXPECT_EQ(readWholeFile(store() + "/data0004.sav").size(), image.size());
  EXPECT_FALSE(exists(store() + "/data0004.savslot.new"));
  const size_t started = r.err.find("trophy: unlock thread started");
  const size_t stopped = r.err.find("trophy: unlock thread stopped");
  ASSERT_NE(started, std::string::npos) << r.err;
  ASSERT_NE(stopped, std::string::npos) << r.err;
  EXPECT_LT(started, stopped);
}

TEST_F(Program, ASecondCopyReportsTheFirstAndLeavesEverythingAlone) {
  ProgramRun first;
  std::atomic<bool> firstEnded{false};
  const std::string pidFile = dir_.file("first.pid");
  std::thread firstRun([&] {
    // The first copy runs until the second has answered and it is asked to quit; the frame count
    // (ten minutes at the real-time clock's pace) only bounds a run that is never asked.
    first = runProgram(dir_, "first", "QUORVALE_COUNTRY=US QV_LOG=info QV_FRAME_CLOCK=0",
                       "--frames 36000 --store " + quoted(store()), pidFile);
    firstEnded.store(true);
  });
  // The first copy writes the settings file until its start-up ends (the controller bindings come
  // last, well after the window); once its frame loop runs, the file is settled. The wait ends on
  // that line or on the first copy's end; its limit only bounds a copy that hangs in start-up.
  const std::string firstErr = dir_.file("first.err");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (readWholeFile(firstErr).find("frame loop started") == std::string::npos && !firstEnded.load() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string before = readWholeFile(ini());
  EXPECT_NE(before.find("Input19"), std::string::npos) << before;  // no ASSERT: the thread must be joined

  const ProgramRun second = runProgram(dir_, "second", "QUORVALE_COUNTRY=US QV_LOG=info", "--store " + quoted(store()));
  const std::string after = readWholeFile(ini());
  // Asked to quit the way a desktop asks a program (SIGTERM), the first copy shuts down cleanly and
  // reports the signal in its status (128 + 15).
  if (!firstEnded.load()) qvtest::runCommand("kill -TERM \"$(cat " + quoted(pidFile) + ")\"", dir_, "stop");
  firstRun.join();

  EXPECT_EQ(second.status, 0);
  EXPECT_NE(second.err.find("[Multiple load error.] The game has already been loaded."), std::string::npos)
      << second.err;
  EXPECT_EQ(second.err.find("window:"), std::string::npos) << second.err;  // no window was opened
  EXPECT_EQ(after, before);
  EXPECT_EQ(first.status, 143) << first.err;
  EXPECT_NE(first.err.find("ended cleanly after SIGTERM"), std::string::npos) << first.err;
  EXPECT_EQ(first.err.find("already been loaded"), std::string::npos);
}

TEST_F(Program, AFaultOnAnyThreadShowsTheCrashMessageAndEndsWith255) {
  for (const char* where : {"main", "thread"}) {
    SCOPED_TRACE(where);
    qvtest::TempDir own;
    const std::string folder = own.file("store");
    const ProgramRun r = runProgram(own, "run", std::string("QUORVALE_COUNTRY=US QUORVALE_TEST_CRASH=") + where,
                             "--frames 600 --store " + quoted(folder));
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("[Sorry!] Application has crashed"), std::string::npos) << r.err;
    EXPECT_NE(readWholeFile(folder + "/crash-note.txt").find("crashed: SIGSEGV"), std::string::npos);
  }
}

TEST_F(Program, WithoutOpenGlItStopsWithAReason) {
  const ProgramRun r = runProgram(dir_, "run", "SDL_VIDEODRIVER=dummy QUORVALE_COUNTRY=US", "--store " + quoted(store()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("OpenGL"), std::string::npos) << r.err;
}

TEST_F(Program, WithoutAUsableStoreTheGameStillRunsUnlessTheStoreWasNamed) {
  std::ofstream(dir_.file("plain")) << "a file where the store folder should go";
  // The default store: the game runs, and says so in one line.
  const ProgramRun r =
      runProgram(dir_, "run", "QUORVALE_COUNTRY=US XDG_DATA_HOME=" + quoted(dir_.file("plain")), "--frames 3");
  EXPECT_EQ(r.status, 0) << r.err;
  size_t storeLines = 0, settingsLines = 0;
  for (size_t at = r.err.find("store"); at != std::string::npos; at = r.err.find("store", at + 1))
    storeLines += r.err.compare(at, 15, "store: no usabl") == 0;
  for (size_t at = r.err.find("settings:"); at != std::string::npos; at = r.err.find("settings:", at + 1))
    ++settingsLines;
  EXPECT_EQ(storeLines, 1u) << r.err;
  EXPECT_EQ(settingsLines, 0u) << r.err;
  EXPECT_EQ(r.err.find("file: cannot create folder"), std::string::npos) << r.err;
  // A store named on the command line that cannot be had is a mistake there.
  const ProgramRun named =
      runProgram(dir_, "named", "QUORVALE_COUNTRY=US", "--frames 3 --store " + quoted(dir_.file("plain/store")));
  EXPECT_EQ(named.status, 2);
  // The one line that says so (a sanitizer build may add start-up warnings of its own around it).
  const std::string line = "quorvale: the store folder \"" + dir_.file("plain/store") +
                           "\" cannot be used: cannot create folder \"" + dir_.file("plain/store") +
                           "\": Not a directory\n";
  const size_t at = named.err.find(line);
  ASSERT_NE(at, std::string::npos) << named.err;
  EXPECT_TRUE(at == 0 || named.err[at - 1] == '\n') << named.err;
  EXPECT_EQ(named.err.find("quorvale:", at + 1), std::string::npos) << named.err;
  EXPECT_EQ(named.err.find("store:"), std::string::npos) << named.err;
}

TEST_F(Program, InputScriptsArePlayedWithoutTouchingTheBindingsAndBadOnesAreRefused) {
  const std::string bad = dir_.file("bad.txt");
  std::ofstream(bad) << "0-1 Circle\n2 Sideways\n";
  const ProgramRun refused = runProgram(dir_, "bad", "", "--input " + quoted(bad) + " --store " + quoted(store()));
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("bad.txt:2: unknown button \"Sideways\""), std::string::npos) << refused.err;
  EXPECT_FALSE(exists(ini()));

  ASSERT_EQ(runProgram(dir_, "plain", "QUORVALE_COUNTRY=US", "--frames 2 --store " + quoted(store())).status, 0);
  const std::string settings = readWholeFile(ini());
  const std::string good = dir_.file("good.txt");
  std::ofstream(good) << "# confirm, then hold down\n0-2 Circle\n3-9 Down LStickLeft\n";
  const ProgramRun played = runProgram(dir_, "played", "QUORVALE_COUNTRY=US",
                                       "--frames 12 --input " + quoted(good) + " --store " + quoted(store()));
  EXPECT_EQ(played.status, 0) << played.err;
  // The scripted pad is selected for the run only: the player's choice and bindings stay as they were.
  EXPECT_EQ(readWholeFile(ini()), settings);
}

TEST_F(Program, CommandLine) {
  const ProgramRun help = runProgram(dir_, "help", "", "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--screenshot FILE"), std::string::npos);
  const ProgramRun version = runProgram(dir_, "version", "", "--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("[REV: 187]"), std::string::npos);
  const ProgramRun bad = runProgram(dir_, "bad", "", "--frames many");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--frames"), std::string::npos);
  EXPECT_FALSE(exists(store()));
}

}  // namespace
