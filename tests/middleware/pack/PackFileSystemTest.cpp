/*
 * Packs four files into a temporary directory on disk and reads them back through PackFileSystem.
 * SetUp writes the pack anew for each test, so a test may delete a data file without affecting the
 * next. The read helper runs one open, seek, read and close, and the tests compare its result with
 * the bytes kept in files_. They also check the status after failures and let four threads use one
 * mounted pack.
 */
#include "middleware/pack/PackFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "PackFixture.h"
#include "TempDir.h"

namespace {

using packtest::Bytes;
using qvtools::PackCoding;

// Packs on disk, written by the project's writer and read through the kernel-locked front.
class PackFileSystemDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtools::PackWriter writer({PackCoding::Auto, 4096, 1 << 20});
    for (const auto& [path, bytes] : files_) ASSERT_TRUE(writer.addFile(path, bytes));
    ASSERT_TRUE(writer.write(base_));
    // FailuresLeaveAStatus removes data file 00001, so the split over several data files has to
    // hold.
    ASSERT_EQ(writer.dataFileCount(), 3u);
  }

  Bytes read(PackFileSystem& fs, const char* path, uint32_t offset, uint32_t length) {
    int32_t h = -1;
    Bytes out(length);
    uint32_t got = 0;
    if (!fs.Open(path, h)) return Bytes{0xDE, 0xAD};
    const bool ok = fs.Seek(h, offset) && fs.Read(h, out.data(), length, got);
    fs.Close(h);
    // Two marker bytes stand for a failure, because an empty result is a valid read at the end of
    // a file.
    if (!ok) return Bytes{0xDE, 0xAD};
    out.resize(got);
    return out;
  }

  // base_ is initialised from dir_, so dir_ has to be declared first.
  qvtest::TempDir dir_;
  std::string base_ = dir_.file("GAME");
  packtest::FileList files_ = {
      {"Data/Window/Icon01.tid", packtest::randomBytes(5000, 1)},
      {"data/big.bin", packtest::randomBytes(1500000, 2)},
      {"movie/stream.bin", packtest::repetitiveBytes(1200000)},
      {"top.txt", {'t', 'o', 'p'}},
  };
};

TEST_F(PackFileSystemDisk, ReadsFilesAcrossDataFiles) {
  PackFileSystem fs;
  ASSERT_TRUE(fs.Mount(base_.c_str()));
  EXPECT_EQ(fs.GetStatus(), kPackOk);
  for (const char* path : {"Data/Window/Icon01.tid", "/data/window/icon01.tid", "data\\window\\icon01.tid"})
    EXPECT_EQ(read(fs, path, 0, 5000), files_[0].second) << path;
  const Bytes& big = files_[1].second;
  // Asking for 2000000 bytes of a 1500000-byte file gives just the bytes there are.
  EXPECT_EQ(read(fs, "data/big.bin", 0, 2000000), big);
  const Bytes& stream = files_[2].second;
  // Bytes 4000 to 12999 begin just before the 4096 chunk edge and pass from a run of zeros into
  // text at 10000.
  EXPECT_EQ(read(fs, "movie/stream.bin", 4000, 9000), Bytes(stream.begin() + 4000, stream.begin() + 13000));
  EXPECT_EQ(read(fs, "top.txt", 3, 10), Bytes{});

  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  ASSERT_TRUE(fs.LoadFile("TOP.TXT", buffer, size));
  // The string compare needs a zero byte after the three file bytes.
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.get()), "top");

  int32_t listing = -1;
  ASSERT_TRUE(fs.OpenDirectory("", listing));
  std::vector<std::string> names;
  PackDirEntry entry;
  while (fs.ReadDirectory(listing, entry)) names.push_back(entry.name);
  EXPECT_TRUE(fs.CloseDirectory(listing));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data", "movie", "top.txt"}));
}

TEST_F(PackFileSystemDisk, FailuresLeaveAStatus) {
  PackFileSystem unmounted;
  int32_t h = -1;
  qvtest::LogCapture log;
  EXPECT_FALSE(unmounted.Open("top.txt", h));
  EXPECT_EQ(unmounted.GetStatus(), kPackDataError);

  PackFileSystem missing;
  EXPECT_FALSE(missing.Mount(dir_.file("NOPE").c_str()));
  EXPECT_EQ(missing.GetStatus(), kPackIndexBad);
  EXPECT_FALSE(missing.Open("top.txt", h));

  PackFileSystem fs;
  ASSERT_TRUE(fs.Mount(base_.c_str()));
  EXPECT_FALSE(fs.Open("not/there.bin", h));
  EXPECT_EQ(fs.GetStatus(), kPackNotFound);
  ASSERT_TRUE(fs.Open("top.txt", h));
  // The handle is still open here, and unmounting has to make it invalid.
  fs.Unmount();
  uint32_t size = 0;
  EXPECT_FALSE(fs.GetSize(h, size));
  EXPECT_FALSE(fs.Open("top.txt", h));

  // A data file that went missing fails the files in it only.
  ASSERT_TRUE(fs.Mount(base_.c_str()));
  ASSERT_EQ(std::remove((base_ + "00001.pac").c_str()), 0);
  int32_t ok = 0, failed = 0;
  for (const auto& [path, bytes] : files_) (fs.Open(path.c_str(), h) && fs.Close(h)) ? ++ok : ++failed;
  EXPECT_EQ(failed, 1);
  // top.txt is opened last and succeeds, which replaces the status left by the earlier failure.
  EXPECT_EQ(fs.GetStatus(), kPackOk);
}

TEST_F(PackFileSystemDisk, ThreadsShareOnePack) {
  PackFileSystem fs;
  ASSERT_TRUE(fs.Mount(base_.c_str()));
  const Bytes& stream = files_[2].second;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread opens its own handle, so no other thread moves the position between its Seek and
    // Read.
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      int32_t h = -1;
      if (!fs.Open("movie/stream.bin", h)) {
        mismatches[t] = -1;
        return;
      }
      for (int i = 0; i < 200; ++i) {
        // The largest offset is 1194999, so all 5000 bytes lie inside the file.
        const uint32_t offset = rng() % static_cast<uint32_t>(stream.size() - 5000);
        Bytes out(5000);
        uint32_t got = 0;
        if (!fs.Seek(h, offset) || !fs.Read(h, out.data(), 5000, got) ||
            !std::equal(out.begin(), out.end(), stream.begin() + offset))
          ++mismatches[t];
      }
      fs.Close(h);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
