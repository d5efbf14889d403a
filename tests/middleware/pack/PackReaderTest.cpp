/*
 * Builds packs in memory, mounts them with a PackReader and compares what comes back with the
 * bytes that went in. Content flows from a file list through packtest::buildPack into a
 * PackMemoryStorage; a reader on that same storage must load an index by base name before open or
 * openDirectory can find anything. Helpers turn a failed open or read into a marker value, so
 * comparisons report it as a mismatch. The cases cover content, path lookup, listings, remounting,
 * chunk caching, end of file and failures, and some depend on the order of calls on one reader or
 * handle.
 */
#include "middleware/pack/PackReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "base/ByteReader.h"
#include "middleware/pack/DivideHuffman.h"
#include "middleware/pack/PackFormat.h"
#include "PackFixture.h"

namespace {

using packtest::Bytes;
using qvtools::PackCoding;
using qvtools::PackWriterOptions;

// Chunk size given to the writer where a test depends on chunk boundaries. File sizes, offsets and
// expected decode counts are derived from it, so the writer option and these figures have to move
// together.
constexpr uint32_t kPackReaderChunk = 4096;

// A failed open, a failed read or a short count all return the bytes DE AD, so no test file may
// hold exactly those two bytes. An empty file must still open and read successfully, with got at
// 0, to come back as an empty vector.
Bytes readAll(PackReader& reader, const std::string& path) {
  int32_t h = -1;
  if (!reader.open(path.c_str(), h)) return Bytes{0xDE, 0xAD};
  uint32_t size = 0, got = 0;
  reader.getSize(h, size);
  Bytes out(size);
  const bool ok = reader.read(h, out.data(), size, got);
  // Closing before the result is judged keeps a failed read from leaving the handle open.
  reader.close(h);
  if (!ok || got != size) return Bytes{0xDE, 0xAD};
  return out;
}

// Works on a handle the caller keeps open, so reader state such as the cached chunk carries over
// between calls. The result shrinks to got, so a range that runs past the end yields just the
// bytes that exist.
Bytes readRange(PackReader& reader, int32_t h, uint32_t offset, uint32_t length) {
  Bytes out(length);
  uint32_t got = 0;
  if (!reader.seek(h, offset) || !reader.read(h, out.data(), length, got)) return Bytes{0xDE, 0xAD};
  out.resize(got);
  return out;
}

// Sizes sit on the edges: 0, 1, exactly one chunk (4096), one byte more (4097), and 3 MiB, which
// is larger than the 1 MiB pack limit used below. Big/ and big/ become the same folder once names
// are lower-cased.
packtest::FileList awkwardFiles() {
  Bytes text;
  for (int i = 0; i < 300; ++i) {
    const std::string line = "line " + std::to_string(i) + " of a small text file\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  return {
      {"empty.bin", {}},
      {"one.bin", {0x7F}},
      {"chunk.bin", packtest::randomBytes(kPackReaderChunk, 1)},
      {"chunk_plus_one.bin", packtest::repetitiveBytes(kPackReaderChunk + 1)},
      {"Big/Random.BIN", packtest::randomBytes(3 << 20, 2)},
      {"big/repeat.bin", packtest::repetitiveBytes(3 << 20)},
      {"Nested/Deeper/Deepest/Text.TXT", text},
      {"UPPER.DAT", packtest::repetitiveBytes(70000)},
      {"lower.dat", packtest::randomBytes(9000, 3)},
  };
}

TEST(PackReader, RoundTripsAwkwardFilesWholeAndInParts) {
  const packtest::FileList files = awkwardFiles();
  struct Config {
    const char* name;
    PackCoding coding;
    uint64_t maxPack;
  };
  const Config configs[] = {
      {"auto", PackCoding::Auto, 0xFFFFFFFF},
      {"stored, split", PackCoding::Store, 1 << 20},
      {"coded, split", PackCoding::Huffman, 1 << 20},
  };
  for (const Config& config : configs) {
    SCOPED_TRACE(config.name);
    PackMemoryStorage storage;
    ASSERT_TRUE(packtest::buildPack(storage, "arc", files, {config.coding, kPackReaderChunk, config.maxPack}));
    if (config.maxPack < 0xFFFFFFFF) {
      // Data files are numbered from 00000, so finding 00002 proves at least three were written.
      // Without this check the split configurations could pass on a single data file.
      ASSERT_NE(storage.find("arc00002.pac"), nullptr);
    }
    PackReader reader(storage);
    ASSERT_TRUE(reader.loadIndex("arc"));
    // The fixed seed, restarted for each configuration, gives every configuration the same ranges
    // and makes a failure repeatable.
    std::mt19937 rng(11);
    for (const auto& [path, bytes] : files) {
      SCOPED_TRACE(path);
      EXPECT_EQ(readAll(reader, path), bytes);
      int32_t h = -1;
      ASSERT_TRUE(reader.open(path.c_str(), h));
      PackFileRecord record;
      reader.getRecord(h, record);
      // With Auto the writer chooses per file, so only the forced codings have an answer known in
      // advance for every file, the empty one included.
      if (config.coding != PackCoding::Auto) {
        EXPECT_EQ(record.coded(), config.coding == PackCoding::Huffman);
      }
      const uint32_t size = static_cast<uint32_t>(bytes.size());
      // The size check skips the empty file, for which rng() % size would divide by zero.
      for (int i = 0; i < 40 && size > 0; ++i) {
        const uint32_t offset = rng() % size;
        // Lengths run from 0 to 12287, so one read can touch up to four chunks: starting on the
        // last byte of a chunk, 12287 bytes take that byte, two whole chunks and 4094 bytes of a
        // fourth.
        const uint32_t length = rng() % (3 * kPackReaderChunk);
        const uint32_t end = std::min(size, offset + length);
        EXPECT_EQ(readRange(reader, h, offset, length), Bytes(bytes.begin() + offset, bytes.begin() + end))
            << offset << "+" << length;
      }
      // Sequential reads in pieces that straddle chunk boundaries give the whole file.
      Bytes pieces;
      // The random reads left the position somewhere in the file, so the sequential pass has to
      // rewind first.
      reader.seek(h, 0);
      for (;;) {
        // 1000 does not divide 4096: the fifth piece covers bytes 4000 to 4999 and crosses the
        // first boundary.
        Bytes piece(1000);
        uint32_t got = 0;
        ASSERT_TRUE(reader.read(h, piece.data(), 1000, got));
        // The end of the file is a successful read of 0 bytes, not an error, and it is what ends
        // this loop.
        if (got == 0) break;
        pieces.insert(pieces.end(), piece.begin(), piece.begin() + got);
      }
      EXPECT_EQ(pieces, bytes);
      reader.close(h);
    }
    if (config.coding == PackCoding::Auto) {
      // Random bytes stay stored, repetitive ones are coded.
      int32_t h = -1;
      PackFileRecord record;
      // The file was added as Big/Random.BIN; the lower-case spelling finds it because lookups are
      // folded.
      ASSERT_TRUE(reader.open("big/random.bin", h) && reader.getRecord(h, record));
      EXPECT_FALSE(record.coded());
      reader.close(h);
      ASSERT_TRUE(reader.open("big/repeat.bin", h) && reader.getRecord(h, record));
      EXPECT_TRUE(record.coded());
      EXPECT_LT(record.packedSize, record.unpackedSize / 2);
      reader.close(h);
    }
  }
}

TEST(PackReader, PathsFindEntriesWhateverTheirCaseAndSeparators) {
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc",
                                  {{"Data/Window/Icon01.tid", {1, 2, 3}},
                                   {"dir/f2885.bin", {4}},  // these two share a bucket
                                   {"dir/f8660.bin", {5}}}));
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  // Each spelling reduces to data\window\icon01.tid: a leading ./ or separator is skipped, a
  // doubled separator counts as one, and case and slash direction are folded.
  for (const char* path : {"Data/Window/Icon01.tid", "/data/window/icon01.tid", "data\\window\\icon01.tid",
                           "./DATA//WINDOW/ICON01.TID", "\\data\\window\\icon01.tid"}) {
    EXPECT_EQ(readAll(reader, path), (Bytes{1, 2, 3})) << path;
  }
  // Both names hash to the same value, so the lookup has to compare the full name within the
  // bucket; matching on the hash alone would return the wrong file for one of them.
  EXPECT_EQ(readAll(reader, "dir/f2885.bin"), Bytes{4});
  EXPECT_EQ(readAll(reader, "dir/f8660.bin"), Bytes{5});

  int32_t h = -1;
  // A stored name cut short by one letter, a folder, an empty path and a path longer than the 259
  // characters a normalised path can hold all end as not found.
  for (const std::string& path :
       {std::string("dir/f2885.bi"), std::string("data/window"), std::string(""), std::string(300, 'x')}) {
    EXPECT_FALSE(reader.open(path.c_str(), h)) << path;
    EXPECT_EQ(reader.status(), kPackNotFound);
  }
}

TEST(PackReader, ListsEachNameOnceWithFilesAndFolders) {
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc",
                                  {{"data/a.bin", Bytes(10)},
                                   {"data/sub/b.bin", Bytes(20)},
                                   {"data/sub/c.bin", Bytes(30)},
                                   {"movie/m.bin", Bytes(40)},
                                   {"top.bin", Bytes(50)},
                                   {"\x95\x5C/x.bin", Bytes(60)}}));  // a folder name whose trail byte is '\'
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  // A folder that does not open gives an empty map, so a missing folder and an empty one look the
  // same to the callers.
  auto list = [&](const char* path) {
    std::map<std::string, std::pair<uint32_t, uint32_t>> names;
    int32_t l = -1;
    if (!reader.openDirectory(path, l)) return names;
    PackDirEntry e;
    while (reader.readDirectory(l, e)) {
      // Checked before the insertion because the map would silently merge a repeated name. Three
      // files lie under data, yet the root may list it only once.
      EXPECT_EQ(names.count(e.name), 0u) << e.name;
      names[e.name] = {e.attribute, e.sizeLow};
    }
    reader.closeDirectory(l);
    return names;
  };
  using Listing = std::map<std::string, std::pair<uint32_t, uint32_t>>;
  const Listing root = {{"data", {kPackDirAttribute, 0}},
                        {"movie", {kPackDirAttribute, 0}},
                        {"top.bin", {0, 50}},
                        {"\x95\x5C", {kPackDirAttribute, 0}}};
  EXPECT_EQ(list(""), root);
  EXPECT_EQ(list("/"), root);
  const Listing data = {{"a.bin", {0, 10}}, {"sub", {kPackDirAttribute, 0}}};
  EXPECT_EQ(list("data"), data);
  EXPECT_EQ(list("/Data/"), data);
  EXPECT_EQ(list("data/sub"), (Listing{{"b.bin", {0, 20}}, {"c.bin", {0, 30}}}));
  EXPECT_EQ(list("\x95\x5C"), (Listing{{"x.bin", {0, 60}}}));
  EXPECT_TRUE(list("nothing").empty());
  // "dat" is a prefix of "data" but not a folder, so the match has to cover a whole path
  // component.
  EXPECT_TRUE(list("dat").empty());
}

// One reader remounting keeps its table memory: nothing of the pack it held before may show through,
// whether the next index loads or is refused.
TEST(PackReader, ARemountShowsOnlyTheNewPack) {
  PackMemoryStorage storage;
  packtest::FileList first = {{"old/a.bin", Bytes(10)}, {"old/b.bin", Bytes(20)}, {"gone.bin", Bytes(5)}};
  for (int i = 0; i < 8; ++i) first.push_back({"old/more" + std::to_string(i) + ".bin", Bytes(1)});
  // Small chunks leave most of the bucket table in chunks of zeros, which decode without a write.
  const PackWriterOptions small{PackCoding::Huffman, 512, 0xFFFFFFFF};
  ASSERT_TRUE(packtest::buildPack(storage, "first", first, small));
  ASSERT_TRUE(packtest::buildPack(storage, "second", {{"new/c.bin", Bytes(30)}}, small));
  storage.add("broken.cpk", Bytes(40, 0xAB));
  // The first pack with its longest coded chunk turned into a code tree that never ends: the chunks
  // before it are decoded into the table before the decode gives up.
  Bytes cut = *storage.find("first.cpk");
  {
    // The coded stream follows the index header. The chunk count is read at offset 4 and the start
    // of the coded data at offset 12; each descriptor holds the coded length at 4 and the position
    // at 8, relative to that start.
    const uint8_t* stream = cut.data() + kPackIndexHeaderSize;
    const uint32_t chunks = qv::loadU32(stream + 4, qv::Endian::Little);
    const uint32_t dataOffset = qv::loadU32(stream + 12, qv::Endian::Little);
    uint32_t longest = 0, at = 0;
    for (uint32_t i = 0; i < chunks; ++i) {
      const uint8_t* d = stream + kHuffmanHeaderSize + i * kHuffmanDescriptorSize;
      const uint32_t coded = qv::loadU32(d + 4, qv::Endian::Little);
      if (coded > longest) {
        longest = coded;
        at = dataOffset + qv::loadU32(d + 8, qv::Endian::Little);
      }
    }
    ASSERT_GE(longest, 40u);
    // Only the coded bytes are overwritten. Header and descriptors keep their values, so the
    // damage shows while that chunk is being decoded.
    std::fill_n(cut.begin() + static_cast<std::ptrdiff_t>(kPackIndexHeaderSize + at), longest, 0xFF);
  }
  storage.add("cut.cpk", cut);
  PackReader reader(storage);
  auto names = [&](const char* path) {
    std::vector<std::string> out;
    int32_t l = -1;
    if (!reader.openDirectory(path, l)) return out;
    PackDirEntry e;
    while (reader.readDirectory(l, e)) out.push_back(e.name);
    reader.closeDirectory(l);
    // Sorting keeps the expected lists independent of the order in which the reader returns
    // entries.
    std::sort(out.begin(), out.end());
    return out;
  };
  ASSERT_TRUE(reader.loadIndex("first"));
  EXPECT_EQ(names(""), (std::vector<std::string>{"gone.bin", "old"}));
  ASSERT_TRUE(reader.loadIndex("second"));
  EXPECT_EQ(names(""), std::vector<std::string>{"new"});
  int32_t h = -1;
  EXPECT_FALSE(reader.open("old/a.bin", h));
  EXPECT_FALSE(reader.open("gone.bin", h));
  EXPECT_EQ(readAll(reader, "new/c.bin"), Bytes(30));
  // A refused index also drops the pack mounted before it: the next lines expect new/c.bin to be
  // gone and the root to list nothing.
  EXPECT_FALSE(reader.loadIndex("broken"));
  EXPECT_FALSE(reader.open("new/c.bin", h));
  EXPECT_TRUE(names("").empty());
  ASSERT_TRUE(reader.loadIndex("first"));
  EXPECT_EQ(readAll(reader, "old/b.bin"), Bytes(20));
  EXPECT_FALSE(reader.open("new/c.bin", h));
  EXPECT_FALSE(reader.loadIndex("cut"));
  // Mounting straight after the cut index is the critical order, since entries of the first pack
  // were already decoded into the table when that load failed.
  ASSERT_TRUE(reader.loadIndex("second"));
  EXPECT_EQ(names(""), std::vector<std::string>{"new"});
  EXPECT_FALSE(reader.open("old/a.bin", h));
  ASSERT_TRUE(reader.loadIndex("first"));
  EXPECT_EQ(names(""), (std::vector<std::string>{"gone.bin", "old"}));
}

TEST(PackReader, PartialReadsDecodeOnlyTheChunksTheyTouch) {
  PackMemoryStorage storage;
  const Bytes bytes = packtest::repetitiveBytes(10 * kPackReaderChunk + 123);
  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"f.bin", bytes}}, {PackCoding::Huffman, kPackReaderChunk}));
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  int32_t h = -1;
  ASSERT_TRUE(reader.open("f.bin", h));
  // The rows run in order on one handle, and each count depends on the chunk the row before left
  // cached. Row six starts at 8191 and ends before 16385: the last byte of chunk 1, chunks 2 and 3
  // whole, and one byte of chunk 4, so three decodes.
  const struct {
    uint32_t offset, length;
    uint64_t decodes;
  } steps[] = {
      {100, 200, 1},                        // inside chunk 0
      {300, 400, 0},                        // chunk 0 is cached
      {kPackReaderChunk - 100, 100, 0},               // ends on the boundary: chunk 1 is not touched
      {kPackReaderChunk - 100, 200, 1},               // chunk 0 cached, chunk 1 decoded
      {kPackReaderChunk + 5, 10, 0},                  // chunk 1 now cached
      {2 * kPackReaderChunk - 1, 2 * kPackReaderChunk + 2, 3},  // chunk 1 cached, 2 and 3 straight, 4 into the cache
      {10 * kPackReaderChunk, 123, 1},                // the short last chunk
      {10 * kPackReaderChunk + 100, 1000, 0},         // clamped to the file, same chunk
  };
  for (const auto& s : steps) {
    // The counter keeps running for the life of the reader, so each step measures a difference.
    const uint64_t before = reader.chunksDecoded();
    const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(bytes.size()), s.offset + s.length);
    EXPECT_EQ(readRange(reader, h, s.offset, s.length), Bytes(bytes.begin() + s.offset, bytes.begin() + end));
    EXPECT_EQ(reader.chunksDecoded() - before, s.decodes) << s.offset << "+" << s.length;
  }
  // A read of the whole file from the start decodes every chunk once, straight into the buffer.
  const uint64_t before = reader.chunksDecoded();
  EXPECT_EQ(readRange(reader, h, 0, static_cast<uint32_t>(bytes.size())), bytes);
  // 41083 bytes are ten full chunks and one of 123 bytes, hence 11. The last chunk counts again
  // although the previous step read it from the cache.
  EXPECT_EQ(reader.chunksDecoded() - before, 11u);
}

TEST(PackReader, ReadsAtOrPastTheEndReadNothing) {
  PackMemoryStorage storage;
  const Bytes bytes = packtest::repetitiveBytes(3 * kPackReaderChunk);
  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"s.bin", bytes}}, {PackCoding::Store, kPackReaderChunk}));
  ASSERT_TRUE(packtest::buildPack(storage, "cod", {{"c.bin", bytes}}, {PackCoding::Huffman, kPackReaderChunk}));
  for (const auto& [base, path] : {std::pair{"arc", "s.bin"}, std::pair{"cod", "c.bin"}}) {
    SCOPED_TRACE(path);
    PackReader reader(storage);
    ASSERT_TRUE(reader.loadIndex(base));
    int32_t h = -1;
    ASSERT_TRUE(reader.open(path, h));
    // The last position is the largest 32-bit value: adding the 16-byte length in 32 bits would
    // wrap to 15 and look like a range inside the file.
    for (uint32_t position : {uint32_t{3 * kPackReaderChunk}, uint32_t{3 * kPackReaderChunk + 1}, uint32_t{0xFFFFFFFF}}) {
      uint8_t buffer[16];
      // Starting got at 99 shows that the read itself sets it to 0.
      uint32_t got = 99, at = 0;
      ASSERT_TRUE(reader.seek(h, position));
      EXPECT_TRUE(reader.read(h, buffer, sizeof buffer, got));
      EXPECT_EQ(got, 0u);
      EXPECT_TRUE(reader.tell(h, at));
      EXPECT_EQ(at, position);
    }
  }
}

TEST(PackReader, ReportsMissingPiecesAndBadHandles) {
  PackMemoryStorage storage;
  PackReader missing(storage);
  EXPECT_FALSE(missing.loadIndex("nowhere"));
  EXPECT_EQ(missing.status(), kPackIndexBad);
  int32_t h = -1;
  EXPECT_FALSE(missing.open("a.bin", h));

  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"a.bin", {1, 2}}}));
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  uint8_t buffer[4];
  uint32_t got = 0;
  qvtest::LogCapture log;
  // No file is open on this reader yet, so 0 is as invalid as -1 and 5.
  for (int32_t bad : {-1, 0, 5}) {
    EXPECT_FALSE(reader.read(bad, buffer, 2, got));
    EXPECT_EQ(reader.status(), kPackDataError);
  }
  ASSERT_TRUE(reader.open("a.bin", h));
  EXPECT_TRUE(reader.close(h));
  EXPECT_FALSE(reader.close(h));
  EXPECT_FALSE(reader.seek(h, 0));

  // With an empty data file the entry is found but does not open.
  storage.add("arc00000.pac", {});
  // The index is still mounted, so the status is a data error and not kPackNotFound, and the log
  // has to name the data file.
  EXPECT_FALSE(reader.open("a.bin", h));
  EXPECT_EQ(reader.status(), kPackDataError);
  EXPECT_TRUE(log.contains("arc00000.pac"));
}

TEST(PackReader, LoadFileEndsTheBytesWithZero) {
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"t.txt", {'h', 'i'}}}, {PackCoding::Huffman, kPackReaderChunk}));
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t size = 0;
  PackFileRecord record;
  ASSERT_TRUE(reader.loadFile("T.TXT", buffer, size, &record));
  EXPECT_EQ(size, 2u);
  // The string comparison depends on a zero byte after the content, which the reported size of 2
  // does not count.
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.get()), "hi");
  EXPECT_TRUE(record.coded());
  // The record argument is optional; this call passes null.
  EXPECT_FALSE(reader.loadFile("u.txt", buffer, size, nullptr));
  EXPECT_EQ(reader.status(), kPackNotFound);
}

}  // namespace
