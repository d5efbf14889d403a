/*
 * Checks queued file loads from bound archives, with the loader in manual mode so that a load
 * advances only when the test calls lkFsStep. The fixture writes an archive, starts the loader and
 * binds the archive. Tests then create loaders, queue loads into their own buffers and step until
 * the status leaves the loading state. They cover order by priority, reads split over turns,
 * stops, and loads that must fail without writing past the buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/cri/CriFs.h"
#include "middleware/loader/LkFileSystem.h"

namespace {

using qvtest::bytesOf;

// The seven-step repeats every 256 bytes, so the shift adds 1 for each 512-byte block to tell
// neighbouring blocks apart: byte 0 is the seed, byte 512 is the seed plus 1.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return out;
}

// Loads run turn by turn on the test's thread.
class LoaderTest : public ::testing::Test {
 protected:
  // The archive must be on disk before it is bound. Files are stored uncoded here, so these tests
  // depend on the loader's order and ranges and not on a decoder.
  void SetUp() override {
    qvtools::PackWriterOptions stored;
    stored.coding = qvtools::PackCoding::Store;
    ASSERT_TRUE(data_.writePack(
        "data/SYSTEM", {{"twelve.bin", bytesOf("0123456789AB")}, {"other.bin", bytesOf("abcdefghijkl")}},
        stored));
    ASSERT_TRUE(lkFsInit(LkFsMode::Manual));
    ASSERT_EQ(binderCreate(&binder_), 0);
    uint32_t bindId = 0;
    ASSERT_EQ(criFsBinder_BindCpk(binder_, nullptr, "app0:/data/SYSTEM.CPK", nullptr, 0, &bindId), 0);
  }
  // The loader ends before its binder is destroyed, so no load still in the queue can reach a
  // binder that is gone.
  void TearDown() override {
    lkFsTerm();
    binderDestroy(binder_);
  }

  // Runs turns until the loader leaves the loading state; the count of turns taken, or -1.
  static int runUntilDone(CriFsLoaderHn loader, int limit = 20) {
    // Turns count from 1, so a load finished by the first step returns 1. The limit turns a load
    // that never ends into a failed check instead of a hang.
    for (int turn = 1; turn <= limit; ++turn) {
      lkFsStep();
      int32_t status = 0;
      loaderGetStatus(loader, &status);
      if (status != CRIFSLOADER_STATUS_LOADING) return turn;
    }
    return -1;
  }
  static int32_t statusOf(CriFsLoaderHn loader) {
    // Starts at -1 so that a status the call didn't fill in isn't read as one of the loader's
    // states.
    int32_t status = -1;
    loaderGetStatus(loader, &status);
    return status;
  }

  qvtest::TempDataFolder data_;
  CriFsBinderHn binder_ = nullptr;
};

// With 4-byte units each 12-byte load takes three turns. The high one is queued last yet takes
// turns 0 to 2, during which the others must make no progress; then the two equal ones follow in
// the order they were queued.
TEST_F(LoaderTest, HigherPriorityIsReadToItsEndFirstThenQueueOrder) {
  CriFsLoaderHn low1, low2, high;
  ASSERT_EQ(criFsLoader_Create(&low1), 0);
  ASSERT_EQ(criFsLoader_Create(&low2), 0);
  ASSERT_EQ(criFsLoader_Create(&high), 0);
  for (CriFsLoaderHn l : {low1, low2, high}) criFsLoader_SetReadUnitSize(l, 4);
  criFsLoader_SetPriority(high, 1);
  std::vector<uint8_t> a(12), b(12), c(12);
  criFsLoader_Load(low1, binder_, "/twelve.bin", 0, 12, a.data(), a.size());
  criFsLoader_Load(low2, binder_, "/other.bin", 0, 12, b.data(), b.size());
  criFsLoader_Load(high, binder_, "/twelve.bin", 0, 12, c.data(), c.size());

  std::vector<CriFsLoaderHn> finished;
  // Nine turns are enough for all three loads; 20 leaves room and still ends the loop if one of
  // them stalls.
  for (int turn = 0; turn < 20 && finished.size() < 3; ++turn) {
    lkFsStep();
    // Loads that completed in the same turn would be noted in this order, with the high one last.
    // Finding it first in the list therefore means that it completed in an earlier turn.
    for (CriFsLoaderHn l : {low1, low2, high})
      if (statusOf(l) == CRIFSLOADER_STATUS_COMPLETE &&
          std::find(finished.begin(), finished.end(), l) == finished.end())
        finished.push_back(l);
    if (turn < 3) {
      EXPECT_EQ(low1->progress + low2->progress, 0u) << "turn " << turn;
    }
  }
  EXPECT_EQ(finished, (std::vector<CriFsLoaderHn>{high, low1, low2}));
  EXPECT_EQ(std::string(c.begin(), c.end()), "0123456789AB");
  EXPECT_EQ(std::string(b.begin(), b.end()), "abcdefghijkl");
  for (CriFsLoaderHn l : {low1, low2, high}) {
    criFsLoader_Stop(l);
    EXPECT_EQ(criFsLoader_Destroy(l), 0);
  }
}

// The search for the next load must accept any priority for the first candidate. If it began from
// a fixed floor above -20000, this load would wait forever.
TEST_F(LoaderTest, VeryLowPriorityFirstInListIsStillRead) {
  CriFsLoaderHn l;
  criFsLoader_Create(&l);
  criFsLoader_SetPriority(l, -20000);
  std::vector<uint8_t> out(4);
  // Reads four bytes from offset 4, which gives "4567" and shows that the offset applies to the
  // file and not to the buffer.
  criFsLoader_Load(l, binder_, "/twelve.bin", 4, 4, out.data(), out.size());
  EXPECT_EQ(runUntilDone(l), 1);
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_COMPLETE);
  EXPECT_EQ(std::string(out.begin(), out.end()), "4567");
  criFsLoader_Destroy(l);
}

// No unit size is set, so the default one applies. Three turns for 7 MiB mean that a turn reads at
// least a third of it, but less than half.
TEST_F(LoaderTest, SevenMebibytesTakeThreeTurns) {
  const std::vector<uint8_t> big = pattern(7u << 20, 3);
  qvtools::PackWriterOptions stored;
  stored.coding = qvtools::PackCoding::Store;
  ASSERT_TRUE(data_.writePack("data/BIG", {{"big.bin", big}}, stored));
  CriFsBinderHn binder;
  uint32_t bindId = 0;
  ASSERT_EQ(binderCreate(&binder), 0);
  ASSERT_EQ(criFsBinder_BindCpk(binder, nullptr, "app0:/data/BIG.CPK", nullptr, 0, &bindId), 0);
  CriFsLoaderHn l;
  criFsLoader_Create(&l);
  std::vector<uint8_t> out(big.size());
  // The counter isn't reset for each load, so the test compares it with its value from before.
  const uint64_t before = lkFsReadTurns();
  criFsLoader_Load(l, binder, "/big.bin", 0, big.size(), out.data(), out.size());
  EXPECT_EQ(runUntilDone(l), 3);
  EXPECT_EQ(lkFsReadTurns() - before, 3u);
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_COMPLETE);
  EXPECT_TRUE(out == big);
  criFsLoader_Destroy(l);
  binderDestroy(binder);
}

// A stop is only a request while a load is queued: the status stays at loading until the next
// turn, which ends the load without reading anything.
TEST_F(LoaderTest, StopBeforeTheTurnEndsStopped) {
  CriFsLoaderHn l;
  criFsLoader_Create(&l);
  std::vector<uint8_t> out(12);
  criFsLoader_Load(l, binder_, "/twelve.bin", 0, 12, out.data(), out.size());
  criFsLoader_Stop(l);
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_LOADING);
  lkFsStep();
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_STOP);
  EXPECT_EQ(l->progress, 0u);
  // A stopped loader can be loaded again.
  criFsLoader_Load(l, binder_, "/twelve.bin", 0, 12, out.data(), out.size());
  EXPECT_EQ(runUntilDone(l), 1);
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_COMPLETE);
  criFsLoader_Destroy(l);
}

// Loads that cannot be served end as errors within a turn or two, and never write outside the buffer.
TEST_F(LoaderTest, FailedLoadsEndAsErrorsWithoutOverrun) {
  struct Case {
    const char* name;
    const char* path;
    uint64_t offset;
    uint64_t size;
    uint64_t bufferSize;
  };
  const Case cases[] = {
      {"buffer smaller than the part", "/twelve.bin", 0, 12, 8},
      {"not in the archive", "/missing.bin", 0, 4, 4},
      {"part longer than the file", "/twelve.bin", 8, 8, 8},
      {"part beyond the file", "/twelve.bin", 100, 4, 4},
  };
  for (const Case& c : cases) {
    qvtest::LogCapture log;
    CriFsLoaderHn l;
    criFsLoader_Create(&l);
    // The 16 extra bytes are a guard. The loader is told only the case's buffer size, so the first
    // case, 12 bytes into 8, would spill four bytes into the guard if the size weren't checked.
    std::vector<uint8_t> out(c.bufferSize + 16, 0xEE);
    criFsLoader_Load(l, binder_, c.path, c.offset, c.size, out.data(), c.bufferSize);
    EXPECT_NE(runUntilDone(l, 5), -1) << c.name;
    EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_ERROR) << c.name;
    EXPECT_TRUE(log.contains("loader:", qv::LogLevel::Warn)) << c.name;
    for (size_t i = c.bufferSize; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << c.name;
    // After an error the stop takes effect at once, with no turn needed, unlike the stop of a load
    // still in the queue.
    criFsLoader_Stop(l);
    EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_STOP);
    criFsLoader_Destroy(l);
  }
}

TEST_F(LoaderTest, DamagedCodedFileIsAnError) {
  qvtools::PackWriterOptions coded;
  coded.coding = qvtools::PackCoding::Huffman;
  const std::vector<uint8_t> plain = pattern(5000, 9);
  ASSERT_TRUE(data_.writePack("data/CODED", {{"coded.bin", plain}}, coded));
  std::vector<uint8_t> pac = data_.readFile("data/CODED00000.pac");
  // Makes sure that the loop below, which starts at byte 338, has coded data left to overwrite.
  ASSERT_GT(pac.size(), 400u);
  for (size_t i = 20 + 288 + 30; i < pac.size(); ++i) pac[i] = static_cast<uint8_t>(i * 31);
  // The damaged file is put back before the archive is bound, so the binder and the loader only
  // meet the damaged bytes.
  data_.writeFile("data/CODED00000.pac", pac);

  CriFsBinderHn binder;
  uint32_t bindId = 0;
  binderCreate(&binder);
  ASSERT_EQ(criFsBinder_BindCpk(binder, nullptr, "app0:/data/CODED.CPK", nullptr, 0, &bindId), 0);
  CriFsLoaderHn l;
  criFsLoader_Create(&l);
  std::vector<uint8_t> out(plain.size());
  qvtest::LogCapture log;
  criFsLoader_Load(l, binder, "/coded.bin", 0, plain.size(), out.data(), out.size());
  EXPECT_NE(runUntilDone(l, 5), -1);
  // Data that can't be decoded must end in the error state, not as a completed load with wrong
  // bytes.
  EXPECT_EQ(statusOf(l), CRIFSLOADER_STATUS_ERROR);
  criFsLoader_Destroy(l);
  binderDestroy(binder);
}

// This test doesn't use the fixture, so lkFsInit hasn't run for it. The load is refused at the
// call itself with -1, where the failures above are accepted and show up later in the status.
TEST(LoaderQueue, RefusedWithoutTheLoaderThread) {
  qvtest::LogCapture log;
  CriFsLoaderHn l;
  criFsLoader_Create(&l);
  uint8_t buffer[4];
  EXPECT_EQ(criFsLoader_Load(l, nullptr, "/x", 0, 4, buffer, 4), -1);
  EXPECT_TRUE(log.contains("not running", qv::LogLevel::Error));
  criFsLoader_Destroy(l);
}

}  // namespace
