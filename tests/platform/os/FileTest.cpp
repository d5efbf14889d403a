/*
 * Checks file access on a real temporary folder: the open modes and positions of a file object,
 * whole-file reading and atomic replacement, and the folder and path functions. The tests write
 * through one function and read back through another, so contents, sizes and names are confirmed
 * from the file system. Failures come back as false or -1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/os/File.h"

namespace {

namespace os = platform::os;
namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(File, ReadWriteSeekAndSize) {
  qvtest::TempDir dir;
  const std::string path = dir.file("data.bin");
  os::File file;
  EXPECT_FALSE(file.open(dir.file("missing.bin"), os::FileMode::Read));
  EXPECT_EQ(file.read(nullptr, 0), -1);  // not open

  ASSERT_TRUE(file.open(path, os::FileMode::ReadWrite));
  EXPECT_EQ(file.write("0123456789", 10), 10);
  EXPECT_EQ(file.size(), 10);
  // Ten bytes less four gives position 6, so the next read finds "6789".
  EXPECT_EQ(file.seek(-4, os::SeekFrom::End), 6);
  char tail[8] = {};
  EXPECT_EQ(file.read(tail, sizeof tail), 4);  // short read at the end
  // The array was zeroed and is larger than the read, which is what terminates this string.
  EXPECT_STREQ(tail, "6789");
  // A refused seek must leave the position alone: it stays at 10, where the read from 6 ended.
  EXPECT_EQ(file.seek(-1, os::SeekFrom::Begin), -1);
  EXPECT_EQ(file.tell(), 10);
  EXPECT_EQ(file.seek(2, os::SeekFrom::Begin), 2);
  // Overwrites bytes 2 and 3 in place and leaves the rest, since ReadWrite does not cut the file
  // here.
  EXPECT_EQ(file.write("AB", 2), 2);
  file.close();

  ASSERT_TRUE(file.open(path, os::FileMode::Append));
  EXPECT_EQ(file.write("!", 1), 1);
  file.close();
  std::vector<uint8_t> all;
  ASSERT_TRUE(os::readWholeFile(path, all));
  EXPECT_EQ(all, bytesOf("01AB456789!"));

  ASSERT_TRUE(file.open(path, os::FileMode::Write));  // empties the file
  EXPECT_EQ(file.size(), 0);
}

// Files under /proc report a size of 0 although they have contents, so the reader has to go on
// until the end of the data instead of trusting the size.
TEST(File, WholeFileReadSeesFilesThatReportNoSize) {
  std::vector<uint8_t> status;
  ASSERT_TRUE(os::readWholeFile("/proc/self/status", status));
  EXPECT_NE(std::string(status.begin(), status.end()).find("Pid:"), std::string::npos);
  EXPECT_FALSE(os::readWholeFile("/nonexistent/file", status));
  // The vector still held the status text; a failed read must empty it so that old bytes are not
  // taken for new ones.
  EXPECT_TRUE(status.empty());
}

TEST(File, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  qvtest::TempDir dir;
  const std::string path = dir.file("settings.ini");
  ASSERT_TRUE(os::writeWholeFileAtomic(path, "old contents that are longer", 28));
  // Sets a mode of 0640 so that the second write can be seen to carry the permissions over to the
  // replacement. The shorter text also shows that no tail of the old 28 bytes remains.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(os::writeWholeFileAtomic(path, "new", 3));

  std::vector<uint8_t> read;
  ASSERT_TRUE(os::readWholeFile(path, read));
  EXPECT_EQ(read, bytesOf("new"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<os::DirectoryEntry> entries;
  ASSERT_TRUE(os::listDirectory(dir.path(), entries));
  // A leftover temporary file would appear as a second entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "settings.ini");

  // The parent folder is not created on the way; the write fails.
  EXPECT_FALSE(os::writeWholeFileAtomic(dir.file("missing/settings.ini"), "x", 1));
}

TEST(File, FoldersAndNames) {
  qvtest::TempDir dir;
  const std::string nested = dir.file("a/b/c");
  ASSERT_TRUE(os::createDirectories(nested));
  EXPECT_TRUE(os::createDirectories(nested));  // already there
  EXPECT_TRUE(os::isDirectory(nested));
  ASSERT_TRUE(os::writeWholeFileAtomic(dir.file("a/z.txt"), "12345", 5));
  ASSERT_TRUE(os::writeWholeFileAtomic(dir.file("a/m.txt"), "1", 1));
  EXPECT_FALSE(os::createDirectories(dir.file("a/z.txt/sub")));  // a file stands in the way

  std::vector<os::DirectoryEntry> entries;
  ASSERT_TRUE(os::listDirectory(dir.file("a"), entries));
  // Entries come back sorted by name: z.txt was written before m.txt but is listed after it.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "b");
  EXPECT_TRUE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "m.txt");
  EXPECT_EQ(entries[2].name, "z.txt");
  EXPECT_EQ(entries[2].size, 5u);
  EXPECT_FALSE(os::listDirectory(dir.file("none"), entries));

  EXPECT_TRUE(os::renamePath(dir.file("a/z.txt"), dir.file("a/m.txt")));  // replaces
  EXPECT_FALSE(os::pathExists(dir.file("a/z.txt")));
  // m.txt held one byte before, so a size of 5 shows that it now has the contents of z.txt.
  EXPECT_EQ(os::fileSize(dir.file("a/m.txt")), 5);
  // A folder has no file size and gives the same -1 as a failure.
  EXPECT_EQ(os::fileSize(dir.file("a/b")), -1);
  EXPECT_FALSE(os::renamePath(dir.file("a/none"), dir.file("a/other")));

  // Removal does not recurse, so c has to go before b could.
  EXPECT_FALSE(os::removePath(dir.file("a/b")));  // not empty
  EXPECT_TRUE(os::removePath(dir.file("a/b/c")));
  EXPECT_TRUE(os::removePath(dir.file("a/m.txt")));
  EXPECT_FALSE(os::pathExists(dir.file("a/m.txt")));
  EXPECT_FALSE(os::isDirectory(dir.file("a/b/c")));
}

}  // namespace
