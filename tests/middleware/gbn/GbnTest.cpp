/*
 * Checks the reader for record tables that keep a 64-byte footer at their end, and the tool
 * command that prints them. Images are built in memory from one three-record document, then handed
 * to gbnSetup, which fills a GbnTable and, when asked, a GbnFooter. Tests read fields back through
 * the table, or damage an image first and expect a refusal with a logged reason. The last test
 * takes the same document through a file and the command line.
 */
#include "middleware/gbn/Gbn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "GbnWriter.h"
#include "LogCapture.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtools::GbnDocument;

// Item-like records: name text at 0, price at 4, a 16-bit kind at 8, help text at 12, and 8 bytes of
// padding that no field describes.
GbnDocument itemTable(char byteOrder = 'L') {
  // Callers change this document before writing it. The eight leading bytes put record 0 at image
  // offset 8, which the unterminated-text case below relies on.
  GbnDocument d;
  d.byteOrder = byteOrder;
  d.version = 7;
  d.recordSize = 24;
  d.leadingBytes = 8;
  // Each pair is a type and a byte offset. The tests read type 5 as text, type 0 through fieldI32
  // and type 2 through fieldU16.
  d.fields = {{5, 0}, {0, 4}, {2, 8}, {5, 12}};
  d.records = {{"Sword", 120, 3, "A plain blade."}, {"Potion", 15, 1, "Heals a little."}, {"Ether", -5, 2, ""}};
  return d;
}

// The byte-order mark is never acted on: words are little-endian in every file, so a file marked 'B'
// reads exactly like one marked 'L' (read big-endian, its one-record count would be 16,777,216).
TEST(Gbn, ReadsEveryTableLittleEndianWhateverItsByteOrderMark) {
  // '?' is neither order, so both order queries must answer false for it while the table still
  // loads.
  for (char mark : {'L', 'B', '?'}) {
    SCOPED_TRACE(mark);
    const auto bytes = qvtools::writeGbn(itemTable(mark));
    // Proves that the writer really stored the mark, at byte 3 of the footer; otherwise the loop
    // could test the same image three times.
    ASSERT_EQ(bytes[bytes.size() - 64 + 3], static_cast<uint8_t>(mark));
    ASSERT_TRUE(gbnIsGbn(bytes.data(), bytes.size()));
    GbnTable table;
    GbnFooter footer;
    ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &table, &footer), 0);
    EXPECT_EQ(gbnIsBigEndian(footer), mark == 'B');
    EXPECT_EQ(gbnIsLittleEndian(footer), mark == 'L');
    EXPECT_EQ(footer.byteOrder, mark);
    EXPECT_EQ(gbnGetRecordCount(footer), 3u);
    EXPECT_EQ(gbnGetRecordSize(footer), 24u);
    EXPECT_EQ(footer.version, 7u);
    EXPECT_STREQ(table.text(0, 0), "Sword");
    EXPECT_STREQ(table.text(1, 12), "Heals a little.");
    EXPECT_STREQ(table.text(2, 12), "");
    EXPECT_EQ(table.fieldI32(0, 4, 0), 120);
    EXPECT_EQ(table.fieldI32(2, 4, 0), -5);
    uint16_t kind;
    ASSERT_TRUE(table.fieldU16(1, 8, &kind));
    EXPECT_EQ(kind, 1u);
    // Integer fields and records past the count have no text.
    EXPECT_EQ(table.text(0, 4), nullptr);
    EXPECT_EQ(table.text(3, 0), nullptr);
    EXPECT_FALSE(table.record(3, nullptr));
  }
  GbnDocument one = itemTable('B');
  one.records.resize(1);
  const auto bytes = qvtools::writeGbn(one);
  GbnTable table;
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &table), 0);
  EXPECT_EQ(table.recordCount(), 1u);
}

// Set-up must leave the image as it was, so that one buffer can serve several tables.
TEST(Gbn, ASecondSetUpGivesTheSameTableAndChangesNothing) {
  auto bytes = qvtools::writeGbn(itemTable());
  const auto original = bytes;
  GbnTable first, second;
  GbnFooter a, b;
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &first, &a), 0);
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &second, &b), 0);
  EXPECT_EQ(bytes, original);
  EXPECT_EQ(std::memcmp(a.raw, b.raw, sizeof a.raw), 0);
  EXPECT_EQ(a.raw[6], 0u);
  for (uint32_t r = 0; r < 3; ++r) {
    // EXPECT_EQ on two char pointers compares addresses, so both tables must give the very same
    // place, not just equal text.
    EXPECT_EQ(first.text(r, 0), second.text(r, 0));
    EXPECT_EQ(first.text(r, 12), second.text(r, 12));
  }
}

// A field is given as text only when the footer's text flag is set and a descriptor covers it.
// Without the flag the field keeps its plain number, counted from the start of the string pool:
// record 1's name lies at 6 + 15 = 21.
TEST(Gbn, TextFieldsStayOffsetsWithoutTheTextFlagOrDescriptors) {
  GbnDocument d = itemTable();
  d.textFlag = false;
  auto bytes = qvtools::writeGbn(d);
  GbnTable table;
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &table), 0);
  EXPECT_EQ(table.text(0, 0), nullptr);
  uint32_t offset;
  ASSERT_TRUE(table.fieldU32(1, 0, &offset));
  EXPECT_EQ(offset, 6u + 15u);  // "Sword\0A plain blade.\0" precede it

  d = itemTable();
  d.fields.clear();
  bytes = qvtools::writeGbn(d);
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &table), 0);
  EXPECT_EQ(table.text(0, 0), nullptr);

  // A table with no records is valid: set-up succeeds and the count is 0.
  d = itemTable();
  d.records.clear();
  bytes = qvtools::writeGbn(d);
  ASSERT_EQ(gbnSetup(bytes.data(), bytes.size(), &table), 0);
  EXPECT_EQ(table.recordCount(), 0u);
}

// The field offset counts from the footer's start, so the image must still hold its full 64-byte
// footer when this is called.
void putFooterU32(std::vector<uint8_t>& b, size_t field, uint32_t v) {
  qvtools::patchU32(b, b.size() - 64 + field, v);
}

// Each case damages one thing in a good image and names the result and the logged reason it must
// give. A wrong magic returns 1, while a table that has the magic but doesn't hold together
// returns -1.
TEST(Gbn, RefusesTablesWhoseCountsAndOffsetsLeaveTheImage) {
  struct Case {
    const char* what;
    int result;
    const char* reason;
    void (*apply)(std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"shorter than the footer", -1, "shorter than the 64-byte footer", [](std::vector<uint8_t>& b) { b.resize(40); }},
      {"no magic", 1, "magic", [](std::vector<uint8_t>& b) { b[b.size() - 64] = 'X'; }},
      {"records past the end", -1, "records", [](std::vector<uint8_t>& b) { putFooterU32(b, 24, 0x01000000); }},
      {"record offset past the end", -1, "records", [](std::vector<uint8_t>& b) { putFooterU32(b, 20, 0xFFFFFFF0u); }},
      {"descriptors past the end", -1, "descriptors", [](std::vector<uint8_t>& b) { putFooterU32(b, 36, 0xFFFFFF00u); }},
      {"field outside its record", -1, "outside the 24-byte record",
       [](std::vector<uint8_t>& b) {
         uint32_t at;
         qv::ByteReader(b.data(), b.size()).u32At(b.size() - 64 + 36, at);
         // Descriptors take four bytes each, so this is the low byte of the fourth one's offset. A
         // four-byte field at 22 would end at 26, past the 24-byte record.
         b[at + 3 * 4 + 2] = 22;  // help text at 22..26
       }},
      {"text outside the pool", -1, "string pool", [](std::vector<uint8_t>& b) { putFooterU32(b, 44, 0x7FFFFFFF); }},
      {"text without a terminator", -1, "string pool",
       [](std::vector<uint8_t>& b) {
         // Point the first name past the last NUL of the image.
         uint32_t pool;
         qv::ByteReader(b.data(), b.size()).u32At(b.size() - 64 + 44, pool);
         // The offset is relative to the pool, so this value leads to the image's last byte. That
         // byte becomes 'x', so the text starts inside the image but meets no NUL before its end.
         const uint32_t v = static_cast<uint32_t>(b.size() - 1 - pool);
         b.back() = 'x';
         qvtools::patchU32(b, 8, v);
       }},
  };
  const auto good = qvtools::writeGbn(itemTable());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case keeps one case's damage out of the next.
    auto bytes = good;
    c.apply(bytes);
    qvtest::LogCapture log;
    GbnTable table;
    EXPECT_EQ(gbnSetup(bytes.data(), bytes.size(), &table), c.result);
    EXPECT_FALSE(table.valid());
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines()[0]);
  }
}

// Nothing here is compared: a read outside the image would show as a crash or a memory checker's
// report. Images that set-up refuses are skipped; those it accepts are read in full.
TEST(Gbn, TruncatedAndCorruptedTablesNeverReadOutside) {
  const auto good = qvtools::writeGbn(itemTable('B'));
  qvtest::LogCapture quiet;
  auto walk = [](const std::vector<uint8_t>& bytes) {
    GbnTable t;
    if (gbnSetup(bytes.data(), bytes.size(), &t) != 0) return;
    size_t sum = 0;
    for (uint32_t r = 0; r < t.recordCount(); ++r)
      for (size_t k = 0; k < t.descriptorCount(); ++k) {
        const auto at = static_cast<uint32_t>(t.descriptor(k).offset);
        // strlen walks to the terminator, so a text whose NUL lay outside the image would be
        // noticed here.
        if (const char* s = t.text(r, at)) sum += std::strlen(s);
        sum += static_cast<size_t>(t.fieldI32(r, at, 0));
      }
    (void)sum;
  };
  // Tries each length from 0 to the full size, in a vector of just that length, so that a read
  // past the cut leaves the vector's contents.
  for (size_t n = 0; n <= good.size(); ++n) walk(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  for (size_t at = 0; at < good.size(); ++at) {
    // In the top byte of a 32-bit word, 0xFF makes a signed value negative, while 0x7F and 0x40
    // make it large and positive.
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x7F}, uint8_t{0x40}}) {
      auto bad = good;
      bad[at] = value;
      walk(bad);
    }
  }
}

TEST(GbnTool, DumpsFieldsAsTheDescriptorsGiveThem) {
  qvtest::TempDir dir;
  const std::string file = dir.file("items.gbn");
  ASSERT_TRUE(qvtools::writeFile(file, qvtools::writeGbn(itemTable('B'))));
  auto r = qvtest::runQvtool("gbn dump " + qvtest::quoted(file), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("GBN marked 'B', read little-endian, version 7, 3 records of 24 bytes, 4 fields"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[1] @0=\"Potion\" @4=15 @8=1 @12=\"Heals a little.\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[2] @0=\"Ether\" @4=-5"), std::string::npos) << r.out;

  ASSERT_TRUE(qvtools::writeFile(file, std::vector<uint8_t>(30, 0)));
  r = qvtest::runQvtool("gbn dump " + qvtest::quoted(file), dir);
  EXPECT_NE(r.status, 0);
  // The first newline must be the last character, so the error is a single line. Empty output
  // would pass as well, since both sides become npos; the next check rules that out.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("64-byte footer"), std::string::npos) << r.err;
}

}  // namespace
