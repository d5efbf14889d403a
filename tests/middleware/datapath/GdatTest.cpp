/*
 * Exercises the add-on file table, the asynchronous file commands and the add-on mount cache. The
 * table test needs no setup, while the others use a fixture that starts the mount cache, the file
 * loader and the data path over a temporary folder, and ends them in reverse order. A command
 * reports through its status: opening or reading only starts work, so the tests poll until the
 * status leaves busy before they look at the size, data or error. Commands are closed in the test
 * that opened them, since their slots are limited.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/datapath/GdatInternal.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

using qvtest::bytesOf;

// Polls about once a millisecond for up to 20 seconds on the monotonic clock, so a condition that
// never holds gives false instead of hanging the run.
bool waitFor(const std::function<bool()>& done) {
  const uint64_t limit = platform::os::monotonicMicros() + 20000000;
  while (platform::os::monotonicMicros() < limit) {
    if (done()) return true;
    platform::os::sleepMicros(1000);
  }
  return false;
}

TEST(AddonFileTable, LookupIgnoresLetterCaseAndTellsBucketMatesApart) {
  gdatClearTable();
  EXPECT_TRUE(gdatRegisterPath("/dl01.cpk", 1, "KORVALDUSTADLC01", 100));
  // False does not mean that the path was refused: both paths are found below and count towards
  // the three entries.
  EXPECT_FALSE(gdatRegisterPath("/AB", 1, "KORVALDUSTADLC01", 1));
  EXPECT_FALSE(gdatRegisterPath("/BA", 2, "KORVALDUSTADLC02", 2));
  // The same characters in another order hash alike, even in another case, so a lookup must
  // compare the whole path to tell these two apart.
  EXPECT_EQ(gdatPathHash("/AB"), gdatPathHash("/ba"));

  const GdatAddonEntry* e = gdatFindPath("/DL01.CPK");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, gdatFindPath("/Dl01.cpk"));
  EXPECT_EQ(e->path, "/DL01.CPK");
  EXPECT_EQ(e->size, 100u);
  EXPECT_EQ(gdatFindPath("/DL01.CP"), nullptr);
  EXPECT_EQ(gdatFindPath(""), nullptr);
  ASSERT_NE(gdatFindPath("/ab"), nullptr);
  EXPECT_EQ(gdatFindPath("/ab")->addonNumber, 1);
  EXPECT_EQ(gdatFindPath("/ba")->addonNumber, 2);
  EXPECT_EQ(gdatTableCount(), 3u);
  gdatClearTable();
  EXPECT_EQ(gdatFindPath("/AB"), nullptr);
}

class DataPathTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, but TearDown still runs. The data path is expected
  // to be ready as soon as gdatInit returns, without polling.
  void SetUp() override {
    gdatMountCacheInit();
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoSetAddonLabel("KORVALDUSTADLC00", kFsoVolumeAddonFirst, kFsoVolumeAddonLast));
    // The fixture owns this memory and must keep it until gdatTerm has handed the same pointer
    // back.
    work_ = std::make_unique<uint8_t[]>(gdatGetWorkSize());
    ASSERT_TRUE(gdatInit(work_.get(), gdatGetWorkSize(), "TITLE", nullptr, nullptr, ""));
    EXPECT_TRUE(gdatIsReady());
  }
  void TearDown() override {
    EXPECT_EQ(gdatTerm(), work_.get());
    gdatMountCacheTerm();
    fsoTerm();
  }

  // The result of the wait is dropped on purpose: after a timeout the status is still busy, which
  // then fails the caller's comparison.
  static int32_t settledStatus(GdatFileCommand* c) {
    int32_t status = kGdatStatusBusy;
    waitFor([&] { return (status = gdatGetCommandStatus(c)) != kGdatStatusBusy; });
    return status;
  }

  qvtest::TempDataFolder data_;
  std::unique_ptr<uint8_t[]> work_;
};

TEST_F(DataPathTest, CommandReadsAFileAndAShortReadFails) {
  data_.writeFile("ten.bin", bytesOf("0123456789"));
  GdatFileCommand* c = gdatOpenFile(0, "app0:/ten.bin", nullptr);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(settledStatus(c), kGdatStatusReady);
  EXPECT_EQ(gdatGetFileSize(c), 10u);
  std::vector<uint8_t> buffer(10);
  // True only says that the read was accepted; its outcome comes from the status, as the short
  // read below shows.
  ASSERT_TRUE(gdatReadFile(c, buffer.data(), 10));
  ASSERT_EQ(settledStatus(c), kGdatStatusReady);
  EXPECT_EQ(buffer, bytesOf("0123456789"));

  qvtest::LogCapture log;
  std::vector<uint8_t> larger(20);
  ASSERT_TRUE(gdatReadFile(c, larger.data(), 20));  // from position 10: nothing left
  EXPECT_EQ(settledStatus(c), kGdatStatusFailed);
  EXPECT_EQ(gdatGetCommandError(c), kKernelErrReadWrite);
  EXPECT_TRUE(log.contains("moved 0 of 20", qv::LogLevel::Warn));
  gdatCloseFile(c);
  EXPECT_EQ(settledStatus(c), kGdatStatusNone);

  // A missing file still yields a command, which fails later and needs closing. Null is what a
  // caller gets when no slot is left.
  GdatFileCommand* missing = gdatOpenFile(0, "app0:/missing.bin", nullptr);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(settledStatus(missing), kGdatStatusFailed);
  EXPECT_EQ(gdatGetCommandError(missing), kKernelErrNotFound);
  EXPECT_EQ(gdatGetFileSize(missing), 0u);
  gdatCloseFile(missing);
}

TEST_F(DataPathTest, AbandonedCommandWaitsForItsClose) {
  data_.writeFile("f.bin", bytesOf("abc"));
  GdatFileCommand* c = gdatOpenFile(0, "app0:/f.bin", nullptr);
  ASSERT_EQ(settledStatus(c), kGdatStatusReady);
  gdatAbandonFile(c);
  EXPECT_EQ(settledStatus(c), kGdatStatusAbandoned);
  gdatCloseFile(c);
  EXPECT_EQ(settledStatus(c), kGdatStatusNone);
}

// The owner frees its buffer right after the close: the command's thread must be over by then, and
// its table slot free rather than left for some later creation to sweep.
TEST_F(DataPathTest, ClosingACommandEndsItsThreadBeforeItReturns) {
  data_.writeFile("f.bin", bytesOf("abc"));
  enum class Before { Nothing, Ready, Abandoned };
  for (const Before before : {Before::Nothing, Before::Ready, Before::Abandoned}) {
    SCOPED_TRACE(static_cast<int>(before));
    GdatFileCommand* c = gdatOpenFile(0, "app0:/f.bin", nullptr);
    ASSERT_NE(c, nullptr);
    // Copied before the close, because the id is needed after the command has been given up.
    const int32_t thread = c->threadId;
    ASSERT_GE(thread, 0);
    if (before != Before::Nothing) {
      ASSERT_EQ(settledStatus(c), kGdatStatusReady);
    }
    if (before == Before::Abandoned) {
      gdatAbandonFile(c);
      ASSERT_EQ(settledStatus(c), kGdatStatusAbandoned);
    }
    gdatCloseFile(c);
    // Asks once instead of polling, since the close must have finished its work by the time it
    // returns.
    EXPECT_EQ(gdatGetCommandStatus(c), kGdatStatusNone);
    // A zero timeout makes this a check and not a wait, so a thread that is still ending cannot
    // pass unnoticed.
    const uint32_t noWait = 0;
    EXPECT_EQ(kernelWaitThreadEnd(thread, nullptr, &noWait), -1) << "the thread's slot is still taken";
  }
}

TEST_F(DataPathTest, CommandSlotsRunOut) {
  data_.writeFile("f.bin", bytesOf("abc"));
  std::vector<GdatFileCommand*> open;
  for (int i = 0; i < kGdatCommandSlots; ++i) open.push_back(gdatOpenFile(0, "app0:/f.bin", nullptr));
  for (GdatFileCommand* c : open) ASSERT_NE(c, nullptr);
  qvtest::LogCapture log;
  EXPECT_EQ(gdatOpenFile(0, "app0:/f.bin", nullptr), nullptr);
  for (GdatFileCommand* c : open) gdatCloseFile(c);
}

TEST_F(DataPathTest, MountCacheAgesAddonsWithoutArchives) {
  for (int n : {1, 2, 3}) {
    const std::string label = "KORVALDUSTADLC0" + std::to_string(n);
    ASSERT_TRUE(data_.writePack("DLC_EN/" + label + "/" + label, {{"x.txt", bytesOf("x")}}));
  }
  for (int n : {1, 2, 3}) EXPECT_EQ(gdatMountAddon(n), 0);
  // Each successful mount makes the earlier ones a step older: after 1, 2, 3 the ages are 2, 1, 0.
  // Mounting 1 again resets it to 0 and moves 3 from 0 to 1.
  EXPECT_EQ(gdatMountCacheAge(1), 2);
  EXPECT_EQ(gdatMountCacheAge(2), 1);
  EXPECT_EQ(gdatMountCacheAge(3), 0);
  EXPECT_EQ(gdatMountAddon(1), 0);
  EXPECT_EQ(gdatMountCacheAge(1), 0);
  EXPECT_EQ(gdatMountCacheAge(3), 1);
  EXPECT_NE(gdatMountAddon(4), 0);  // not installed
  EXPECT_EQ(gdatMountCacheAge(4), -1);
  EXPECT_TRUE(kernelIsAddonSlotMounted(2));
  // TearDown ends the cache once more, so this test also relies on a second end being accepted.
  gdatMountCacheTerm();
  EXPECT_FALSE(kernelIsAddonSlotMounted(2));
}

}  // namespace
