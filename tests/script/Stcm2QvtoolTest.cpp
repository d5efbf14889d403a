// qvtool stcm2: the command lines a reviewer runs, with their exact output.

#include <gtest/gtest.h>

#include <fstream>

#include "ByteWriter.h"
#include "RunQvtool.h"
#include "ScriptFixture.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::runQvtool;

// main has no return: each pass adds 1 to n and 0.5 to f[0] and then yields, so the values tell
// how many frames ran. slow runs once and copies n, so order[1] tells whether main had already run
// in that frame: 1 if it had, 0 if not.
const char* const kCounter = R"(
.export main main
.export slow slow
.export n n
.export f f
.export order order
.data n int = 0
.data f float = 0, 0
.data order int = 0, 0
.data third float = 0.33333334
.data half float = 0.5
main:
    addto n, 1
    addto f, half
    set order[0], n
    yield
    jump @main
slow:
    set order[1], n           ; runs after main at the same frame when its priority number is higher
    set f[1], third
    return
)";

TEST(Stcm2Qvtool, RunStartsExportsAndDumpsData) {
  qvtest::TempDir dir;
  const std::string src = dir.file("counter.txt"), bin = dir.file("counter.stcm2");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // tool opens it.
  std::ofstream(src) << kCounter;
  ASSERT_EQ(runQvtool("stcm2 asm " + quoted(src) + " " + quoted(bin), dir).status, 0);
  qvtest::ToolResult r = runQvtool("stcm2 run " + quoted(bin) + " main slow:200 --frames 4 --dump n --dump f --dump order", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Four frames give n = 4 and f[0] = 4 * 0.5 = 2. order[1] is 1 because slow, at priority 200,
  // ran after main's first pass and then ended.
  EXPECT_EQ(r.out, "n: 4\nf: 2 0.33333334\norder: 4 1\n");
  r = runQvtool("stcm2 run " + quoted(bin) + " main", dir);  // ten frames by default, nothing printed
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(Stcm2Qvtool, RefusedImagesAndBadNamesGiveOneErrorLine) {
  qvtest::TempDir dir;
  std::vector<uint8_t> image = qvtest::assembleScript(kCounter);
  image[5] = 'B';
  const std::string bin = dir.file("big.stcm2");
  ASSERT_TRUE(qvtools::writeFile(bin, image));
  // The damaged mark has to stop both subcommands with the same reason, as a single line on the
  // error stream and with nothing on standard output.
  for (const std::string& args : {"stcm2 run " + quoted(bin) + " main", "stcm2 dis " + quoted(bin)}) {
    const qvtest::ToolResult r = runQvtool(args, dir);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("big-endian"), std::string::npos) << r.err;
  }
  // With the mark restored the image loads again, so the two failures below come from the names
  // alone.
  image[5] = 'L';
  ASSERT_TRUE(qvtools::writeFile(bin, image));
  qvtest::ToolResult r = runQvtool("stcm2 run " + quoted(bin) + " nosuch", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("cannot start 'nosuch'"), std::string::npos) << r.err;
  r = runQvtool("stcm2 run " + quoted(bin) + " main --dump nosuch", dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("no data export 'nosuch'"), std::string::npos) << r.err;
}

// "g" has its type's upper bytes set and reads as a call too.
TEST(Stcm2Qvtool, DumpFindsAGlobalWithUnreadHeaderWordsSet) {
  qvtest::TempDir dir;
  for (bool dataFirst : {true, false}) {
    const std::string bin = dir.file(dataFirst ? "g1.stcm2" : "g2.stcm2");
    ASSERT_TRUE(qvtools::writeFile(bin, qvtest::scriptWithUntouchedGlobal(0x100, 48, 0, dataFirst)));
    const qvtest::ToolResult r = runQvtool("stcm2 run " + quoted(bin) + " main --frames 1 --dump g --dump out", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // Type 0x100 has a zero low byte, so g prints as integers although the whole type word is not
    // 0.
    EXPECT_EQ(r.out, "g: 1 2 3 4\nout: 7\n");
  }
}

TEST(Stcm2Qvtool, DisassemblyFromTheToolAssemblesBack) {
  qvtest::TempDir dir;
  const std::string bin = dir.file("a.stcm2"), txt = dir.file("a.txt"), again = dir.file("b.stcm2");
  ASSERT_TRUE(qvtools::writeFile(bin, qvtest::assembleScript(kCounter)));
  const qvtest::ToolResult dis = runQvtool("stcm2 dis " + quoted(bin), dir);
  ASSERT_EQ(dis.status, 0) << dis.err;
  std::ofstream(txt) << dis.out;
  ASSERT_EQ(runQvtool("stcm2 asm " + quoted(txt) + " " + quoted(again), dir).status, 0);
  // The files are compared whole, so a byte changed by printing the listing or by reading it back
  // shows here.
  EXPECT_EQ(qvtest::readWholeFile(bin), qvtest::readWholeFile(again));
  const qvtest::ToolResult help = runQvtool("stcm2 --help", dir);
  EXPECT_NE(help.out.find("Arguments:"), std::string::npos);
}

}  // namespace
