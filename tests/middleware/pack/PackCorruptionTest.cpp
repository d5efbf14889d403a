// Damaged archives: every failure is a false result with a status and a logged reason, never a crash
// and never bytes that differ from what was packed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "ByteWriter.h"
#include "LogCapture.h"
#include "PackFixture.h"
#include "base/ByteReader.h"
#include "middleware/pack/PackReader.h"

namespace {

using packtest::Bytes;
using qvtools::PackCoding;

constexpr uint32_t kChunk = 1024;

packtest::FileList smallFiles() {
  return {{"a/stored.bin", packtest::randomBytes(3000, 5)},
          {"a/coded.bin", packtest::repetitiveBytes(5000)},
          {"b.bin", {42}},
          {"c/empty.bin", {}}};
}

// Opens and reads every file of `files` in parts and whole; true when all of them read back exactly.
// A file that fails must say why.
bool readsBackOrFailsCleanly(PackReader& reader, const packtest::FileList& files, qvtest::LogCapture& log) {
  bool all = true;
  for (const auto& [path, bytes] : files) {
    int32_t h = -1;
    log.clear();
    if (!reader.open(path.c_str(), h)) {
      EXPECT_NE(reader.status(), kPackOk);
      EXPECT_GE(log.count(qv::LogLevel::Debug), 1u) << path;
      all = false;
      continue;
    }
    uint32_t size = 0, got = 0;
    reader.getSize(h, size);
    // A damaged record may claim any size; read a bounded part of it.
    Bytes out(std::min<uint32_t>(size, 1 << 20));
    const uint32_t middle = static_cast<uint32_t>(out.size() / 2);
    bool ok = reader.seek(h, middle) && reader.read(h, out.data(), 1500, got);
    ok = ok && reader.seek(h, 0) && reader.read(h, out.data(), static_cast<uint32_t>(out.size()), got);
    if (!ok) {
      EXPECT_EQ(reader.status(), kPackDataError) << path;
      EXPECT_GE(log.count(qv::LogLevel::Warn), 1u) << path;
    }
    all = all && ok && out == bytes;
    reader.close(h);
  }
  return all;
}

TEST(PackCorruption, TruncatedIndexIsRefused) {
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc", smallFiles(), {PackCoding::Auto, kChunk}));
  const Bytes whole = *storage.find("arc.cpk");
  for (size_t length = 0; length < whole.size(); ++length) {
    storage.add("arc.cpk", Bytes(whole.begin(), whole.begin() + length));
    qvtest::LogCapture log;
    PackReader reader(storage);
    EXPECT_FALSE(reader.loadIndex("arc")) << length;
    EXPECT_EQ(reader.status(), kPackIndexBad);
    EXPECT_GE(log.count(qv::LogLevel::Warn), 1u);
    int32_t h = -1;
    EXPECT_FALSE(reader.open("b.bin", h));
  }
}

TEST(PackCorruption, DamagedIndexBytesNeverCrash) {
  PackMemoryStorage storage;
  const packtest::FileList files = smallFiles();
  ASSERT_TRUE(packtest::buildPack(storage, "arc", files, {PackCoding::Auto, 0x10000}));
  const Bytes whole = *storage.find("arc.cpk");
  // Every byte of the header and chunk descriptors, then coded bits spread over the rest.
  const size_t step = std::max<size_t>(1, whole.size() / 100);
  for (size_t at = 0; at < whole.size(); at += (at < 128 ? 1 : step)) {
    for (uint8_t flip : {uint8_t{0x01}, uint8_t{0xFF}}) {
      Bytes damaged = whole;
      damaged[at] ^= flip;
      storage.add("arc.cpk", damaged);
      qvtest::LogCapture log;
      PackReader reader(storage);
      if (!reader.loadIndex("arc")) {
        EXPECT_EQ(reader.status(), kPackIndexBad);
        continue;
      }
      readsBackOrFailsCleanly(reader, files, log);
    }
  }
}

TEST(PackCorruption, TruncatedDataFileFailsOnlyTheFilesItCuts) {
  PackMemoryStorage storage;
  const packtest::FileList files = smallFiles();
  for (PackCoding coding : {PackCoding::Store, PackCoding::Huffman}) {
    ASSERT_TRUE(packtest::buildPack(storage, "arc", files, {coding, kChunk}));
    const Bytes whole = *storage.find("arc00000.pac");
    // Data files are opened per file, so one reader sees each new version.
    PackReader reader(storage);
    ASSERT_TRUE(reader.loadIndex("arc"));
    for (size_t length = 0; length < whole.size(); length += (length < 1200 ? 1 : 97)) {
      storage.add("arc00000.pac", Bytes(whole.begin(), whole.begin() + length));
      qvtest::LogCapture log;
      EXPECT_FALSE(readsBackOrFailsCleanly(reader, files, log)) << length;
    }
  }
}

TEST(PackCorruption, DamagedDataFileBytesNeverCrash) {
  PackMemoryStorage storage;
  const packtest::FileList files = smallFiles();
  ASSERT_TRUE(packtest::buildPack(storage, "arc", files, {PackCoding::Huffman, kChunk}));
  const Bytes whole = *storage.find("arc00000.pac");
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  // Headers, records and the chunk tables of the coded streams; then coded bits here and there.
  for (size_t at = 0; at < whole.size(); at += (at < 1400 ? 1 : 13)) {
    for (uint8_t flip : {uint8_t{0x04}, uint8_t{0xFF}}) {
      Bytes damaged = whole;
      damaged[at] ^= flip;
      storage.add("arc00000.pac", damaged);
      qvtest::LogCapture log;
      readsBackOrFailsCleanly(reader, files, log);
    }
  }
}

// Faults that the format allows to be written, each checked on its own.
TEST(PackCorruption, ImpossibleIndexTablesAreRefused) {
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc", smallFiles(), {PackCoding::Auto, kChunk}));
  const Bytes good = *storage.find("arc.cpk");
  const Bytes goodTable = packtest::decodeIndexTable(good);
  const uint32_t entries = static_cast<uint32_t>((goodTable.size() - 524304) / 264);
  struct Case {
    const char* what;
    Bytes cpk;
  };
  // Bucket 77 shares its chunk with the table's start. With every other bucket empty, the table's
  // chunks of zeros lie right before bucket 16382 (the start of the third chunk) and bucket 65534.
  auto bucket = [&](uint32_t first, uint32_t count, size_t at = 77, bool othersEmpty = false) {
    Bytes t = goodTable;
    if (othersEmpty) std::fill(t.begin() + 16, t.begin() + 524304, uint8_t{0});
    qvtools::patchU32(t, 16 + 8 * at, first);
    qvtools::patchU32(t, 16 + 8 * at + 4, count);
    return qvtools::packIndexFile(t, static_cast<uint32_t>(t.size()));
  };
  Bytes wrongMagic = goodTable;
  wrongMagic[2] = '-';
  Bytes small(1000, 0);
  std::memcpy(small.data(), "DW_PACK", 8);
  const Case cases[] = {
      {"bucket past the entries", bucket(entries, 1)},
      {"bucket count past the entries", bucket(0, entries + 1)},
      {"bucket range that wraps", bucket(0xFFFFFFFF, 2)},
      {"bad bucket after empty ones", bucket(entries, 1, 16382, true)},
      {"bad last bucket after empty ones", bucket(0, entries + 1, 65535, true)},
      {"header claims more than the table holds",
       qvtools::packIndexFile(goodTable, static_cast<uint32_t>(goodTable.size() + 264))},
      {"header claims less than the table holds",
       qvtools::packIndexFile(goodTable, static_cast<uint32_t>(goodTable.size() - 264))},
      {"wrong magic", qvtools::packIndexFile(wrongMagic, static_cast<uint32_t>(wrongMagic.size()))},
      {"table smaller than its buckets", qvtools::packIndexFile(small, 1000)},
      {"table larger than the limit", qvtools::packIndexFile(goodTable, 0xFFFFFFF0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage.add("arc.cpk", c.cpk);
    qvtest::LogCapture log;
    PackReader reader(storage);
    EXPECT_FALSE(reader.loadIndex("arc"));
    EXPECT_EQ(reader.status(), kPackIndexBad);
    EXPECT_GE(log.count(qv::LogLevel::Warn), 2u);
  }
  // A size within the limit that the coded chunks do not add up to is refused by their sum, before
  // a table of that size is taken.
  storage.add("arc.cpk", qvtools::packIndexFile(goodTable, 200u << 20));
  {
    qvtest::LogCapture log;
    PackReader reader(storage);
    EXPECT_FALSE(reader.loadIndex("arc"));
    EXPECT_TRUE(log.contains("chunks hold", qv::LogLevel::Warn));
  }
  storage.add("arc.cpk", good);
  PackReader reader(storage);
  EXPECT_TRUE(reader.loadIndex("arc"));
}

TEST(PackCorruption, ImpossibleRecordsAndChunkTablesAreRefused) {
  PackMemoryStorage storage;
  const Bytes coded = packtest::repetitiveBytes(5000);
  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"c.bin", coded}, {"s.bin", {1, 2, 3}}},
                                  {PackCoding::Auto, kChunk}));
  const Bytes good = *storage.find("arc00000.pac");
  const size_t dataArea = 20 + 2 * 288;
  auto patched = [&](size_t at, uint32_t value) {
    Bytes d = good;
    qvtools::patchU32(d, at, value);
    return d;
  };
  qv::ByteReader r(good.data(), good.size());
  uint32_t codedAt = 0;
  r.u32At(20 + 284, codedAt);
  const size_t stream = dataArea + codedAt;
  struct Case {
    const char* what;
    Bytes data;
    const char* path;
    bool opens;
  };
  const Case cases[] = {
      {"record count below the record index", patched(12, 1), "s.bin", false},
      {"records past the end of the file", patched(12, 0x01000000), "c.bin", false},
      {"data offset past the end", patched(20 + 288 + 284, static_cast<uint32_t>(good.size())), "s.bin",
       false},
      {"data size past the end", patched(20 + 288 + 272, 0xFFFFFFF0), "s.bin", false},
      {"chunk size 0", patched(stream + 8, 0), "c.bin", true},
      {"chunk count too large", patched(stream + 4, 0x10000000), "c.bin", true},
      {"chunk count short of the size", patched(stream + 4, 2), "c.bin", true},
      {"data offset outside the stream", patched(stream + 12, 0x7FFFFFFF), "c.bin", true},
      {"chunk descriptor past the stream", patched(stream + 16 + 8, 0x7FFFFFFF), "c.bin", true},
      {"chunk longer than chunk size", patched(stream + 16, kChunk + 1), "c.bin", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    storage.add("arc00000.pac", c.data);
    qvtest::LogCapture log;
    PackReader reader(storage);
    ASSERT_TRUE(reader.loadIndex("arc"));
    int32_t h = -1;
    ASSERT_EQ(reader.open(c.path, h), c.opens);
    EXPECT_GE(log.count(qv::LogLevel::Warn), c.opens ? 0u : 1u);
    if (!c.opens) {
      EXPECT_EQ(reader.status(), kPackDataError);
      continue;
    }
    // Whole and partial reads both refuse the stream.
    Bytes out(coded.size());
    uint32_t got = 0;
    EXPECT_FALSE(reader.read(h, out.data(), static_cast<uint32_t>(out.size()), got));
    EXPECT_EQ(reader.status(), kPackDataError);
    EXPECT_FALSE(reader.seek(h, 10) && reader.read(h, out.data(), 100, got));
    EXPECT_EQ(reader.status(), kPackDataError);
    EXPECT_GE(log.count(qv::LogLevel::Warn), 2u);
  }
}

TEST(PackCorruption, PartialReadsRefuseChunksAboveTheLimit) {
  // One chunk of 128 MiB equal bytes codes to 2 bytes; a partial read would need all of it decoded.
  PackMemoryStorage storage;
  ASSERT_TRUE(packtest::buildPack(storage, "arc", {{"big.bin", {1}}}, {PackCoding::Store, kChunk}));
  const uint32_t size = 128u << 20;
  qvtools::ByteWriter w;
  for (uint32_t v : {0u, 0u, 0u, 1u, 0u}) w.u32(v);
  w.zeros(272);
  for (uint32_t v : {30u, size, 1u, 0u}) w.u32(v);
  for (uint32_t v : {0x1234u, 1u, size, 28u, size, 2u, 0u}) w.u32(v);
  w.bytes(Bytes{0x20, 0x80});
  storage.add("arc00000.pac", w.take());
  PackReader reader(storage);
  ASSERT_TRUE(reader.loadIndex("arc"));
  int32_t h = -1;
  ASSERT_TRUE(reader.open("big.bin", h));
  qvtest::LogCapture log;
  uint8_t out[16];
  uint32_t got = 0;
  EXPECT_FALSE(reader.seek(h, 100) && reader.read(h, out, sizeof out, got));
  EXPECT_EQ(reader.status(), kPackDataError);
  EXPECT_TRUE(log.contains("chunk size"));
}

}  // namespace
