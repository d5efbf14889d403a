/*
 * Checks child processes that run a function and report its return value as their status. A child
 * ended by a signal gives the negated signal number, and waiting for an invalid child gives -1000.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "platform/os/File.h"
#include "platform/os/Process.h"

namespace {

namespace os = platform::os;

int exitWith(void* context) { return *static_cast<int*>(context); }

int waitForKill(void*) {
  // The loop keeps the child from returning a status should the kill not take effect at once.
  for (;;) os::processKillSelf();
}

int writeWithLimit(void* context) {
  const std::string& path = *static_cast<std::string*>(context);
  // The distinct codes 10 to 13 tell the parent which step failed.
  if (!os::processLimitFileSize(1000)) return 10;
  const std::string small(500, 's'), large(5000, 'l');
  os::File file;
  if (!file.open(path + ".small", os::FileMode::Write) || file.write(small.data(), small.size()) != 500) return 11;
  os::File big;
  if (!big.open(path + ".large", os::FileMode::Write)) return 12;
  // By default, crossing the limit raises SIGXFSZ, which would end the child before it could
  // return 0.
  return big.write(large.data(), large.size()) < 0 ? 0 : 13;  // refused, and the process lives on
}

TEST(Process, ChildrenEndWithTheirStatusOrTheirSignal) {
  int status = 7;
  EXPECT_EQ(os::processWaitChild(os::processStartChild(exitWith, &status)), 7);
  EXPECT_EQ(os::processWaitChild(os::processStartChild(waitForKill, nullptr)), -9);
  EXPECT_EQ(os::processWaitChild(-1), -1000);
}

TEST(Process, FileSizeLimitFailsWritesInsteadOfEndingTheProcess) {
  qvtest::TempDir dir;
  std::string path = dir.file("f");
  EXPECT_EQ(os::processWaitChild(os::processStartChild(writeWithLimit, &path)), 0);
  EXPECT_EQ(os::fileSize(path + ".small"), 500);
}

}  // namespace
