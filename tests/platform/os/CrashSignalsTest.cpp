// The crash handler ends the process with status 255 after the note and the message, whichever
// thread faults, and even when the fault is a stack overflow.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "TempDir.h"
#include "platform/os/CrashSignals.h"
#include "platform/os/File.h"
#include "platform/os/Thread.h"
#include "platform/store/CrashNote.h"

namespace {

namespace pos = platform::os;

int languageOne() { return 1; }
int languageOutOfRange() { return 9; }

void install(int (*language)()) {
  pos::CrashHandlerConfig c;
  c.writeNote = platform::store::storeWriteCrashNote;
  c.language = language;
  c.text[0] = "first text";
  c.caption[0] = "first";
  c.text[1] = "Application has crashed";
  c.caption[1] = "Sorry!";
  c.noteTitle = "Quorvale [REV: 187]";
  ASSERT_TRUE(pos::installCrashHandler(c));
}

int32_t faultingBody(void*) {
  pos::crashTestFault();
  return 0;
}

// Deep enough to run off any thread stack; the buffer keeps each frame large and the recursion real.
volatile int32_t g_depthLimit = 0x7fffffff;

int32_t overflow(int32_t depth) {
  if (depth >= g_depthLimit) return 0;
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}

int32_t overflowingBody(void*) { return overflow(0); }

void faultOnThread(pos::ThreadBodyFn body) {
  auto thread = pos::Thread::create(body, nullptr, false);
  if (thread) thread->wait();
}

std::string noteIn(const qvtest::TempDir& dir) {
  std::vector<uint8_t> bytes;
  if (!pos::readWholeFile(dir.file("crash-note.txt"), bytes)) return {};
  return std::string(bytes.begin(), bytes.end());
}

// The default death-test style forks, so the child writes into the folder the parent looks at.
class CrashSignals : public ::testing::Test {
 protected:
  qvtest::TempDir dir_;
};

TEST_F(CrashSignals, AFaultOnTheMainThreadEndsWith255) {
  EXPECT_EXIT(
      {
        platform::store::crashNotePrepare(dir_.path().c_str());
        install(languageOne);
        pos::crashTestFault();
      },
      ::testing::ExitedWithCode(255), "crashed: SIGSEGV.*frames: 0x.*\\[Sorry!\\] Application has crashed");
  const std::string note = noteIn(dir_);
  EXPECT_NE(note.find("Quorvale [REV: 187] crashed: SIGSEGV (signal 11) in thread "), std::string::npos) << note;
  // The faulting address is among the note's frames, so the note alone says where the fault was.
  const size_t list = note.find(", frames:");
  ASSERT_NE(list, std::string::npos) << note;
  EXPECT_EQ(note.rfind("program at 0x", list), note.find('\n') + 1) << note;
  const uintptr_t fault = reinterpret_cast<uintptr_t>(&pos::crashTestFault);
  bool found = false;
  std::istringstream frames(note.substr(list + 9));
  for (std::string word; frames >> word;) {
    const uintptr_t at = std::stoull(word, nullptr, 16);
    found = found || (at >= fault && at < fault + 256);
  }
  EXPECT_TRUE(found) << "no frame in crashTestFault at " << fault << ":\n" << note;
}

TEST_F(CrashSignals, FaultsOnOtherThreadsAndStackOverflowsAreCaughtToo) {
  const struct {
    const char* name;
    pos::ThreadBodyFn body;
  } cases[] = {{"fault", faultingBody}, {"overflow", overflowingBody}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          platform::store::crashNotePrepare(dir_.path().c_str());
          install(languageOne);
          faultOnThread(c.body);
        },
        ::testing::ExitedWithCode(255), "\\[Sorry!\\] Application has crashed");
    EXPECT_NE(noteIn(dir_).find("crashed: SIGSEGV"), std::string::npos);
    pos::removePath(dir_.file("crash-note.txt"));
  }
}

TEST_F(CrashSignals, AnUnknownLanguageTakesTheFirstMessage) {
  EXPECT_EXIT(
      {
        install(languageOutOfRange);
        pos::crashTestFault();
      },
      ::testing::ExitedWithCode(255), "\\[first\\] first text");
}

// Not ended by the crash handler: its status 255 (a wait status with clear signal bits).
bool notOurExit(int waitStatus) { return (waitStatus & 0x7f) != 0 || ((waitStatus >> 8) & 0xff) != 255; }

TEST_F(CrashSignals, UninstallRestoresThePreviousAction) {
  // The previous action is the system's (killed by the signal) or a sanitizer's report.
  EXPECT_EXIT(
      {
        install(languageOne);
        pos::uninstallCrashHandler();
        pos::crashTestFault();
      },
      notOurExit, ::testing::Not(::testing::HasSubstr("Application has crashed")));
}

}  // namespace
