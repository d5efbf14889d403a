/*
 * Tests a file server that works through open, seek, read, write and close requests on a thread of
 * its own, using memory lent by the caller. Calls given a state pointer have their outcome in it
 * on return, while a null pointer leaves the caller to ask for the state later. The fixture runs a
 * server with eight handles for each test. One test stops the thread and runs the passes by hand,
 * and the last one starts its own server to watch which thread slot it takes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FsoLmServer.h"
#include "sources/kernel/Kernel.h"

namespace {

using qvtest::bytesOf;

class LmServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const int32_t count = 8;
    // The size has to come from the same count that is passed to the init, because the memory
    // needed grows with the number of handles.
    size_ = fsoLmServerGetWorkSize(&count);
    work_ = std::make_unique<uint8_t[]>(size_);
    ASSERT_TRUE(fsoLmServerInit(work_.get(), size_, &count, 159, 0x70000));
  }
  void TearDown() override { EXPECT_EQ(fsoLmServerTerm(), work_.get()); }

  qvtest::TempDataFolder data_;
  uint32_t size_ = 0;
  std::unique_ptr<uint8_t[]> work_;
};

TEST(LmServerWork, SizesAndRefusals) {
  // Null stands for eight handles: 8 * 340 + 88 = 2808.
  EXPECT_EQ(fsoLmServerGetWorkSize(nullptr), 2808u);
  const int32_t three = 3;
  EXPECT_EQ(fsoLmServerGetWorkSize(&three), 3u * 340 + 88);
  std::vector<uint8_t> small(100);
  // With a null count 2808 bytes are needed, so 100 are refused.
  EXPECT_FALSE(fsoLmServerInit(small.data(), static_cast<uint32_t>(small.size()), nullptr, 159, 0));
}

TEST_F(LmServerTest, OpenSeekReadAndClose) {
  data_.writeFile("file.bin", bytesOf("0123456789"));
  int32_t state = 0;
  const uint32_t h = fsoLmServerOpenRead("app0:/file.bin", 0, &state);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(state, kLmStateDone);
  EXPECT_EQ(fsoLmServerGetSize(h), 10u);
  char buffer[4] = {};
  // A seek filed before a read carries on with it.
  ASSERT_TRUE(fsoLmServerSeek(h, 6, 0, nullptr));
  // The return value is the size asked for, not the bytes moved: the read at the end of the file
  // also returns 4, and only its state tells of the failure.
  ASSERT_EQ(fsoLmServerRead(h, buffer, 4, &state), 4u);
  EXPECT_EQ(state, kLmStateDone);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(fsoLmServerGetPosition(h), 10u);
  // Reading past the end moves fewer bytes than asked: a failure.
  ASSERT_EQ(fsoLmServerRead(h, buffer, 4, &state), 4u);
  EXPECT_EQ(state, kLmStateFailed);
  EXPECT_TRUE(fsoLmServerClose(h, &state));
  EXPECT_EQ(state, kLmStateFree);

  const uint32_t missing = fsoLmServerOpenRead("app0:/missing.bin", 0, &state);
  EXPECT_EQ(state, kLmStateFailed);
  // A handle whose open failed takes no reads, yet it is still closed like the others.
  EXPECT_EQ(fsoLmServerRead(missing, buffer, 4, nullptr), 0u);
  fsoLmServerClose(missing, nullptr);
}

TEST_F(LmServerTest, StaleHandlesNoLongerMatch) {
  data_.writeFile("a.bin", bytesOf("a"));
  int32_t state = 0;
  const uint32_t first = fsoLmServerOpenRead("app0:/a.bin", 0, &state);
  fsoLmServerClose(first, &state);
  const uint32_t second = fsoLmServerOpenRead("app0:/a.bin", 0, &state);
  // The low 16 bits name the slot and the rest changes with each use, so an old handle cannot
  // reach the file that now occupies its slot.
  EXPECT_EQ(first & 0xFFFF, second & 0xFFFF);  // the same slot
  EXPECT_NE(first, second);
  EXPECT_EQ(fsoLmServerGetState(first), -1);
  EXPECT_FALSE(fsoLmServerClose(first, nullptr));
  EXPECT_EQ(fsoLmServerGetState(second), kLmStateDone);
  fsoLmServerClose(second, nullptr);
}

TEST_F(LmServerTest, ReadersShareTheBudgetOfAPass) {
  const std::vector<uint8_t> big(1 << 20, 0x5A);
  std::vector<uint32_t> handles;
  std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(big.size()));
  for (int i = 0; i < 3; ++i) {
    data_.writeFile("big" + std::to_string(i), big);
    int32_t state = 0;
    handles.push_back(fsoLmServerOpenRead(("app0:/big" + std::to_string(i)).c_str(), 0, &state));
    ASSERT_EQ(state, kLmStateDone);
  }
  // With the thread stopped, only the calls to fsoLmServerRunPass move data, which makes the
  // positions after a pass exact.
  ASSERT_TRUE(fsoLmServerStop());
  for (int i = 0; i < 3; ++i)
    fsoLmServerRead(handles[i], buffers[i].data(), static_cast<uint32_t>(big.size()), nullptr);
  fsoLmServerRunPass();
  // Three readers split 1048576 bytes: 1048576 / 3 = 349525, remainder dropped.
  for (uint32_t h : handles) EXPECT_EQ(fsoLmServerGetPosition(h), 349525u);
  // Three shares come to 1048575, one byte short of each file, so a fourth pass is needed to
  // finish.
  for (int pass = 0; pass < 3; ++pass) fsoLmServerRunPass();
  for (uint32_t h : handles) EXPECT_EQ(fsoLmServerGetState(h), kLmStateDone);
  EXPECT_TRUE(buffers[2] == big);
  ASSERT_TRUE(fsoLmServerRestart());
  for (uint32_t h : handles) fsoLmServerClose(h, nullptr);
}

TEST_F(LmServerTest, CreatesFoldersThatCanBeEntered) {
  // The last part of the path is taken as a file name: only one/two is created, and the open below
  // has to create the file itself.
  ASSERT_TRUE(fsoLmServerMakeDirectories("app0:/one/two/file.bin"));
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::is_directory(data_.file("one/two")));
  // On POSIX systems a folder without the execute bit exists but nothing in it can be opened.
  EXPECT_NE(fs::status(data_.file("one/two")).permissions() & fs::perms::owner_exec, fs::perms::none);
  int32_t state = 0;
  const uint32_t h = fsoLmServerOpen("app0:/one/two/file.bin", kLmOpenWrite | kLmOpenCreate, 0, &state);
  ASSERT_EQ(state, kLmStateDone);
  ASSERT_EQ(fsoLmServerWrite(h, "hello", 5, &state), 5u);
  EXPECT_EQ(state, kLmStateDone);
  fsoLmServerClose(h, nullptr);
  EXPECT_EQ(data_.readFile("one/two/file.bin"), bytesOf("hello"));
  EXPECT_TRUE(fsoLmServerExistsRetry("app0:/one/two/file.bin"));
  // Only the mount prefix counts here; no file named x exists.
  EXPECT_TRUE(fsoLmServerHasMount("app0:/x"));
  EXPECT_FALSE(fsoLmServerHasMount("data/x"));
}

}  // namespace

// Does not use the fixture, whose server would already hold a thread slot before the probe could
// look.
TEST(LmServerThread, EndingTheServerFreesItsThreadsSlot) {
  // The lowest free slot is the one the server's thread will take.
  const auto noop = [](uint32_t, void*) { return 0; };
  const int32_t probe = kernelCreateThread("probe", noop, 160, 0, 0, 0, nullptr);
  ASSERT_GE(probe, 0);
  const int32_t slot = kernelThreadSlotOf(probe);
  // Deleting the probe frees its slot again, so that the server's thread can take it.
  ASSERT_EQ(kernelDeleteThread(probe), 0);
  const int32_t count = 2;
  const uint32_t size = fsoLmServerGetWorkSize(&count);
  auto work = std::make_unique<uint8_t[]>(size);
  ASSERT_TRUE(fsoLmServerInit(work.get(), size, &count, 159, 0));
  const int32_t during = kernelCreateThread("during", noop, 160, 0, 0, 0, nullptr);
  EXPECT_NE(kernelThreadSlotOf(during), slot) << "the server's thread runs there";
  kernelDeleteThread(during);
  ASSERT_EQ(fsoLmServerTerm(), work.get());
  // Joined and freed by the end, not left for the next creation to sweep.
  qvtest::LogCapture log;
  const int32_t after = kernelCreateThread("after", noop, 160, 0, 0, 0, nullptr);
  EXPECT_EQ(kernelThreadSlotOf(after), slot);
  // The capture starts after the server has ended, so it holds only what the new creation logs; a
  // sweep at that point would mean that the slot had been left behind.
  EXPECT_FALSE(log.contains("DELETE ThreadList[" + std::to_string(slot) + "]"));
  kernelDeleteThread(after);
}
