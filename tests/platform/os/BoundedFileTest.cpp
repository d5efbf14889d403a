// Whole-file reads of outside input: only regular files, and never more than the caller can take.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/os/BoundedFile.h"

namespace {

using platform::os::BoundedReadStatus;

TEST(BoundedFile, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
  qvtest::TempDir dir;
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before anything reads it.
  std::ofstream(dir.file("four.bin"), std::ios::binary) << "abcd";
  std::ofstream(dir.file("empty.bin"), std::ios::binary);
  std::filesystem::create_directory(dir.file("folder"));
  // A FIFO without a writer: a blocking open would wait here for ever.
  ASSERT_EQ(std::system(("mkfifo '" + dir.file("fifo") + "'").c_str()), 0);
  std::filesystem::create_symlink(dir.file("four.bin"), dir.file("link.bin"));

  struct Case {
    std::string path;
    uint64_t limit;
    BoundedReadStatus status;
    std::string bytes;
  };
  // The limit is inclusive: four bytes pass at 4 and fail at 3, and an empty file passes at 0. A
  // link is judged by its target. The device would never reach an end, so it has to be refused by
  // its kind.
  const Case cases[] = {
      {dir.file("four.bin"), 4, BoundedReadStatus::Ok, "abcd"},
      {dir.file("four.bin"), 3, BoundedReadStatus::TooLarge, ""},
      {dir.file("empty.bin"), 0, BoundedReadStatus::Ok, ""},
      {dir.file("link.bin"), 100, BoundedReadStatus::Ok, "abcd"},
      {dir.file("missing.bin"), 100, BoundedReadStatus::CannotOpen, ""},
      {dir.file("folder"), 100, BoundedReadStatus::NotRegular, ""},
      {dir.file("fifo"), 100, BoundedReadStatus::NotRegular, ""},
      {"/dev/zero", 100, BoundedReadStatus::NotRegular, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
    // Filled beforehand, so the refused cases show that old contents are cleared.
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(platform::os::readBoundedFile(c.path, c.limit, out), c.status);
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    uint64_t size = 99;
    const BoundedReadStatus sized = platform::os::regularFileSize(c.path, size);
    // Asking for the size involves no limit, so the file that was too large to read still reports
    // its 4 bytes.
    EXPECT_EQ(sized, c.status == BoundedReadStatus::TooLarge ? BoundedReadStatus::Ok : c.status);
    if (sized == BoundedReadStatus::Ok) {
      EXPECT_EQ(size, c.path.find("empty") != std::string::npos ? 0u : 4u);
    }
  }
}

TEST(BoundedFile, RefusesAHugeSparseFileWithoutReadingIt) {
  qvtest::TempDir dir;
  const std::string path = dir.file("sparse.bin");
  std::ofstream(path, std::ios::binary);
  // One more than 2^32: cut to 32 bits the size would be 1 and slip under the limit. Extending the
  // file this way writes no data.
  std::filesystem::resize_file(path, (uint64_t{1} << 32) + 1);
  std::vector<uint8_t> out;
  EXPECT_EQ(platform::os::readBoundedFile(path, 0xFFFFFFFFu, out), BoundedReadStatus::TooLarge);
  EXPECT_TRUE(out.empty());
  EXPECT_NE(platform::os::boundedReadReason(BoundedReadStatus::TooLarge, 0xFFFFFFFFu).find("4294967295"),
            std::string::npos);
}

}  // namespace
