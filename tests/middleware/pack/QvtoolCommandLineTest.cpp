// What every qvtool command shares: one exit status scheme, and inputs that are regular files the
// formats can hold.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GbnWriter.h"
#include "ByteWriter.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::runQvtool;

// A refusal that hangs or eats memory must fail the test, not stall the suite.
qvtest::ToolResult runBounded(const std::string& args, const qvtest::TempDir& dir) {
  // timeout ends the command after 20 seconds and then reports status 124, which can never match
  // the status 1 the callers expect.
  return qvtest::runCommand("timeout 20 " + quoted(QV_QVTOOL_PATH) + " " + args, dir, "qvtool");
}

// Status 2 means the command line was rejected and 1 that a well-formed command failed on its
// data. The fixtures supply a valid table, a valid pack and a junk file, so a row can isolate
// either cause.
TEST(QvtoolCommandLine, EveryCommandFollowsOneExitStatusScheme) {
  qvtest::TempDir dir;
  qvtools::GbnDocument table;
  table.fields = {{0, 0}};
  table.records = {{7}};
  ASSERT_TRUE(qvtools::writeFile(dir.file("t.gbn"), qvtools::writeGbn(table)));
  ASSERT_TRUE(qvtools::writeFile(dir.file("junk.bin"), std::vector<uint8_t>(40, 0xAB)));
  std::filesystem::create_directory(dir.file("src"));
  std::ofstream(dir.file("src/a.txt")) << "a";
  const std::string src = quoted(dir.file("src")), arc = quoted(dir.file("ARC"));
  ASSERT_EQ(runQvtool("pack " + src + " " + arc, dir).status, 0);
  const std::string cpk = quoted(dir.file("ARC.cpk")), junk = quoted(dir.file("junk.bin"));

  struct Case {
    std::string args;
    int status;
  };
  // Where both are wrong the command line wins: "gst list" names junk.bin, which could not be
  // parsed anyway, and still expects 2. The rows expecting 1 have complete arguments, so only the
  // file, folder or entry they name can be at fault.
  const Case cases[] = {
      {"--help", 0},
      {"gbn dump " + quoted(dir.file("t.gbn")), 0},
      {"ls " + cpk, 0},
      // The command line is wrong: 2.
      {"", 2},
      {"frobnicate", 2},
      {"gbn", 2},
      {"gbn dump", 2},
      {"gbn dump a b", 2},
      {"gst list " + junk, 2},
      {"cl3 ls", 2},
      {"tid png " + junk, 2},
      {"ls", 2},
      {"ls " + cpk + " extra", 2},
      {"cat " + cpk, 2},
      {"pack " + src, 2},
      {"pack " + src + " " + arc + " --bogus", 2},
      {"pack " + src + " " + arc + " --chunk", 2},
      {"pack " + src + " " + arc + " --chunk 0", 2},
      {"pack " + src + " " + arc + " --store --huffman", 2},
      {"sample", 2},
      {"systext txt out", 2},
      {"gbn dump --pack " + cpk, 2},
      // The data fails: 1.
      {"gbn dump " + junk, 1},
      {"gst dump " + junk, 1},
      {"cl3 ls " + junk, 1},
      {"tid info " + junk, 1},
      {"gbn dump " + quoted(dir.file("missing.gbn")), 1},
      {"ls " + quoted(dir.file("missing.cpk")), 1},
      {"ls " + junk, 1},
      {"cat " + cpk + " none.txt", 1},
      {"pack " + quoted(dir.file("nothing")) + " " + arc, 1},
      {"gbn dump --pack " + cpk + " none.gbn", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("qvtool " + c.args);
    const auto r = runQvtool(c.args, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    // A failure has to explain itself on standard error; what a successful command prints there is
    // not checked.
    if (c.status != 0) {
      EXPECT_FALSE(r.err.empty());
    }
  }
  // The help text has to state the same three statuses the table checks, so the two cannot drift
  // apart unnoticed.
  const std::string help = runQvtool("--help", dir).out;
  for (const char* line : {"0  done", "1  failed on the data", "2  bad command line"})
    EXPECT_NE(help.find(line), std::string::npos) << help;
}

TEST(QvtoolCommandLine, RefusesInputsThatAreNotRegularFilesOrTooLargeForTheFormats) {
  qvtest::TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. A
  // command that opens before checking the file type would hang, which is why these cases use
  // runBounded.
  ASSERT_EQ(std::system(("mkfifo " + quoted(dir.file("fifo")) + " " + quoted(dir.file("FIFO.cpk"))).c_str()), 0);
  std::filesystem::create_directory(dir.file("folder"));
  const std::string huge = dir.file("huge.gst");
  std::ofstream(huge, std::ios::binary);
  // 4294967296 bytes, while the largest accepted size is 4294967295. Growing an empty file this
  // way avoids writing 4 GiB of data.
  std::filesystem::resize_file(huge, uint64_t{1} << 32);  // sparse: one byte past what a format can hold

  struct Case {
    std::string args;
    std::string reason;
  };
  // /dev/zero never reaches an end, so reading it to find its size would not finish. The FIFO.cpk
  // rows check that ls and --pack apply the same rule to the index as to plain inputs.
  const Case cases[] = {
      {"gbn dump /dev/zero", "/dev/zero: is not a regular file"},
      {"gst dump " + quoted(dir.file("fifo")), "is not a regular file"},
      {"cl3 ls " + quoted(dir.file("folder")), "is not a regular file"},
      {"gst dump " + quoted(huge), "is larger than 4294967295 bytes"},
      {"ls " + quoted(dir.file("FIFO.cpk")), "is not a regular file"},
      {"gst dump --pack " + quoted(dir.file("FIFO.cpk")) + " a.gst", "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("qvtool " + c.args);
    const auto r = runBounded(c.args, dir);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }

  // A FIFO in place of a pack's data file is named before the reader opens it.
  std::filesystem::create_directory(dir.file("src"));
  std::ofstream(dir.file("src/a.txt")) << "a";
  ASSERT_EQ(runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(dir.file("P")), dir).status, 0);
  // The data file is swapped only after packing, so the index stays valid and the command gets as
  // far as the data file before it refuses.
  std::filesystem::remove(dir.file("P00000.pac"));
  ASSERT_EQ(std::system(("mkfifo " + quoted(dir.file("P00000.pac"))).c_str()), 0);
  auto r = runBounded("cat " + quoted(dir.file("P.cpk")) + " a.txt", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("P00000.pac' is not a regular file"), std::string::npos) << r.err;

  // A FIFO among the files to pack is named, not waited on.
  std::filesystem::rename(dir.file("fifo"), dir.file("src/pipe"));
  r = runBounded("pack " + quoted(dir.file("src")) + " " + quoted(dir.file("ARC")), dir);
  EXPECT_EQ(r.status, 1);
  // The message has to give the path of the pipe, so the user can tell which of the files to be
  // packed is the problem.
  EXPECT_NE(r.err.find("src/pipe' is not a regular file"), std::string::npos) << r.err;
}

}  // namespace
