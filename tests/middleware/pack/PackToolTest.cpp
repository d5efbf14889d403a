// qvtool pack, ls and cat, and the --pack input option every format command shares.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "GbnWriter.h"
#include "PackWriter.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::runQvtool;

// The stream is a temporary that closes at the end of its statement, so the bytes are on file
// before the tool runs. Binary mode keeps them unchanged.
void put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One line on standard error, naming the command.
void expectOneFailureLine(const qvtest::ToolResult& r, const std::string& command, const std::string& part) {
  EXPECT_NE(r.status, 0);
  // The first newline has to be the last character, which means exactly one line. For an empty
  // text both sides equal npos, and the prefix check that follows is what rejects it.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(r.err.rfind("qvtool " + command + ": ", 0), 0u) << r.err;
  EXPECT_TRUE(contains(r.err, part)) << r.err;
}

TEST(PackTool, PacksListsAndCatsFiles) {
  qvtest::TempDir dir;
  put(dir.file("src/a.txt"), "hello");
  // 70003 bytes at a chunk size of 4096 make 18 chunks, so cat has to join many decoded pieces;
  // the different ending shows that the short last chunk arrives too.
  put(dir.file("src/Sub/B.bin"), std::string(70000, 'q') + "end");
  const std::string base = dir.file("ARC");

  auto r = runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(base) + " --huffman --chunk 4096", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "2 files in")) << r.out;
  EXPECT_TRUE(std::filesystem::exists(base + "00000.pac"));

  r = runQvtool("ls " + quoted(base + ".cpk"), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Names come out lower-cased with forward slashes, each followed by a tab and the unpacked size,
  // whatever the coding.
  EXPECT_EQ(r.out, "a.txt\t5\nsub/b.bin\t70003\n");

  // Every path ls prints is one cat takes.
  for (const std::string path : {"sub/b.bin", "/Sub/B.bin"}) {
    r = runQvtool("cat " + quoted(base + ".cpk") + " " + path, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(70000, 'q') + "end");
  }
}

TEST(PackTool, UnpackWritesWhatPackTakesBack) {
  qvtest::TempDir dir;
  put(dir.file("src/a.txt"), "hello");
  put(dir.file("src/Sub/B.bin"), std::string(70000, 'q') + "end");
  put(dir.file("src/empty"), "");
  ASSERT_EQ(runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(dir.file("ARC")), dir).status, 0);
  auto r = runQvtool("unpack " + quoted(dir.file("ARC.cpk")) + " " + quoted(dir.file("out")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Unpacking uses the stored names, so src/Sub/B.bin returns as out/sub/b.bin.
  EXPECT_EQ(qvtest::readWholeFile(dir.file("out/sub/b.bin")), std::string(70000, 'q') + "end");
  EXPECT_EQ(qvtest::readWholeFile(dir.file("out/a.txt")), "hello");
  // The file type is checked instead of the content, so an empty file that was never created
  // cannot pass for one that was.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("out/empty")));
  ASSERT_EQ(runQvtool("pack " + quoted(dir.file("out")) + " " + quoted(dir.file("AGAIN")), dir).status, 0);
  // Comparing listings shows that names and sizes survive a second round; the bytes of the two
  // packs are not compared.
  EXPECT_EQ(runQvtool("ls " + quoted(dir.file("AGAIN.cpk")), dir).out, runQvtool("ls " + quoted(dir.file("ARC.cpk")), dir).out);

  // A stored path that climbs out of the folder is refused before anything is written.
  qvtools::PackWriter writer;
  // The pack is built through PackWriter directly because packing a folder would not yield a name
  // with ../ in it. Unpacked into bad, the entry would land beside that folder, which is where the
  // last check looks.
  ASSERT_TRUE(writer.addFile("../escape.txt", {'x'}));
  ASSERT_TRUE(writer.write(dir.file("BAD")));
  expectOneFailureLine(runQvtool("unpack " + quoted(dir.file("BAD.cpk")) + " " + quoted(dir.file("bad")), dir),
                       "unpack", "would leave");
  EXPECT_FALSE(std::filesystem::exists(dir.file("escape.txt")));
}

TEST(PackTool, HelpSaysWhatTheDefaultCodingDoesAndContraryCodingsAreRefused) {
  qvtest::TempDir dir;
  put(dir.file("src/a.txt"), "hello");
  auto r = runQvtool("--help", dir);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "coded only when that makes it smaller") ||
              contains(r.out, "stored coded only when that makes it smaller"))
      << r.out;

  r = runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(dir.file("ARC")) + " --huffman --store", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(contains(r.err, "--store and --huffman")) << r.err;
  // The contradiction has to be caught before any output is written, so no index may exist
  // afterwards.
  EXPECT_FALSE(std::filesystem::exists(dir.file("ARC.cpk")));
}

// Needs a file system that distinguishes case; otherwise the second put would overwrite the first
// and there would be no collision. The message has to quote both source spellings as well as the
// shared stored name.
TEST(PackTool, ANameCollisionNamesBothSourceFiles) {
  qvtest::TempDir dir;
  put(dir.file("src/Data/Item.gbn"), "one");
  put(dir.file("src/data/item.GBN"), "two");
  expectOneFailureLine(runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(dir.file("ARC")), dir), "pack",
                       "\"Data/Item.gbn\" and \"data/item.GBN\" are both stored as \"data/item.gbn\"");
}

TEST(PackTool, FailuresPrintOneLineWithTheReason) {
  qvtest::TempDir dir;
  put(dir.file("src/a.txt"), "hello");
  const std::string base = dir.file("ARC");
  // A good pack comes first, so the cat failure below can only concern the entry and not the
  // index.
  ASSERT_EQ(runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(base), dir).status, 0);

  expectOneFailureLine(runQvtool("cat " + quoted(base + ".cpk") + " none.txt", dir), "cat", "is not in");
  expectOneFailureLine(runQvtool("ls " + quoted(dir.file("missing.cpk")), dir), "ls", "does not open");
  expectOneFailureLine(runQvtool("ls " + quoted(base + "00000.pac"), dir), "ls", "is not a .cpk index");
  expectOneFailureLine(runQvtool("pack " + quoted(dir.file("nothing")) + " " + quoted(base), dir), "pack",
                       "is not a folder");
  expectOneFailureLine(runQvtool("pack " + quoted(dir.file("src")) + " " + quoted(base) + " --chunk 0", dir),
                       "pack", "chunk size");

  // A damaged index is refused with the reader's reason.
  put(base + ".cpk", std::string(16, '\0') + "garbage");
  expectOneFailureLine(runQvtool("ls " + quoted(base + ".cpk"), dir), "ls", "cannot read the index");
}

TEST(PackTool, FormatCommandsReadTheirInputFromAPack) {
  qvtest::TempDir dir;
  qvtools::GbnDocument table;
  // The second number of each field is what the dump prints after the @ sign: 0 for "Potion" and 4
  // for 15.
  table.fields = {{5, 0}, {0, 4}};
  table.records = {{"Potion", 15}};
  qvtools::PackWriter writer;
  ASSERT_TRUE(writer.addFile("database/item.gbn", qvtools::writeGbn(table)));
  ASSERT_TRUE(writer.write(dir.file("GAME")));

  // The entry was added as database/item.gbn, so this also shows that --pack folds case and skips
  // a leading slash as the reader does.
  auto r = runQvtool("gbn dump --pack " + quoted(dir.file("GAME.cpk")) + " /DATABASE/ITEM.GBN", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "@0=\"Potion\" @4=15")) << r.out;

  expectOneFailureLine(runQvtool("gbn dump --pack " + quoted(dir.file("GAME.cpk")) + " missing.gbn", dir),
                       "gbn dump", "is not in");
  // With a pack but no entry name the command has nothing to read, and the message has to say what
  // --pack lacks.
  r = runQvtool("gbn dump --pack " + quoted(dir.file("GAME.cpk")), dir);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "--pack needs")) << r.err;
}

}  // namespace
