/*
 * Builds small CL3 containers with the project's writer and reads them back through the Cl3
 * functions and the qvtool command line. A container has a section table; FILE_COLLECTION holds
 * the member entries and their bytes, and FILE_LINK holds link records that the members share out
 * between them. cl3Open checks the whole layout first, and the getters then work on the Cl3Image
 * it filled, which points into the caller's buffer, so that buffer has to outlive the image. Most
 * damage is made by patching or cutting the bytes of a good container.
 */
#include "middleware/cl3/Cl3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Cl3Writer.h"
#include "LogCapture.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtools::Cl3Document;
using qvtools::Cl3WriterMember;

std::vector<uint8_t> cl3BytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A script that links two textures, a texture, a motion with no links, and a second texture with a
// link of its own right after the script's in FILE_LINK; a raw section ahead of FILE_COLLECTION keeps
// member offsets apart from image offsets.
Cl3Document sampleDocument(qv::Endian endian) {
  Cl3Document d;
  d.endian = endian;
  d.version = 3;
  d.leadingSections.push_back({"HEADER_INFO", 1, 77, std::vector<uint8_t>(40, 0xAB)});
  // The pairs are target member and slot: member 1 goes to slot 0 and member 3 to slot 2. Together
  // with member 3's single link this puts three records in FILE_LINK, with member 0's two first.
  d.members.push_back({"script/main.stcm2", 10, cl3BytesOf("STCM2 script body"), {{1, 0}, {3, 2}}, {}});
  d.members.push_back({"tex/a.tid", 11, cl3BytesOf("TID-a"), {}, {}});
  d.members.push_back({"motion.bin", 12, cl3BytesOf("motion"), {}, {}});
  d.members.push_back({"tex/b.tid", 13, cl3BytesOf("TID-bb"), {{1, 5}}, {}});
  return d;
}

std::string memberText(const Cl3Image& image, uint32_t i) {
  const uint8_t* p = cl3GetFileData(image, i);
  return p == nullptr ? std::string("<none>") : std::string(reinterpret_cast<const char*>(p), cl3GetFileSize(image, i));
}

// Asks for link 0, 1, 2 and so on until cl3FindLink says no; the end of a member's links is known
// only by that refusal.
std::vector<Cl3Link> linksOf(const Cl3Image& image, uint32_t member) {
  std::vector<Cl3Link> out;
  Cl3Link link;
  for (int32_t n = 0; cl3FindLink(image, member, n, &link); ++n) out.push_back(link);
  return out;
}

TEST(Cl3, ReadsWriterContainersInBothByteOrders) {
  for (qv::Endian endian : {qv::Endian::Little, qv::Endian::Big}) {
    SCOPED_TRACE(endian == qv::Endian::Big ? "big" : "little");
    const auto bytes = qvtools::writeCl3(sampleDocument(endian));
    EXPECT_EQ(cl3IsBigEndian(bytes.data(), bytes.size()), endian == qv::Endian::Big);
    EXPECT_EQ(cl3IsLittleEndian(bytes.data(), bytes.size()), endian == qv::Endian::Little);
    EXPECT_EQ(cl3IsNotLittle(bytes.data(), bytes.size()), endian == qv::Endian::Big);

    Cl3Image image;
    ASSERT_TRUE(cl3Open(image, bytes.data(), bytes.size()));
    EXPECT_EQ(cl3GetVersion(image), 3u);
    Cl3Section files, links, info;
    ASSERT_TRUE(cl3FindSection(image, "FILE_COLLECTION", &files));
    ASSERT_TRUE(cl3FindSection(image, "FILE_LINK", &links));
    ASSERT_TRUE(cl3FindSection(image, "HEADER_INFO", &info));
    // A section name has to match in full: "FILE_COLL" is a mere prefix of FILE_COLLECTION. The
    // null output also shows that a caller may ask only whether a section exists.
    EXPECT_FALSE(cl3FindSection(image, "FILE_COLL", nullptr));
    EXPECT_EQ(files.count, 4u);
    EXPECT_EQ(links.count, 3u);
    EXPECT_EQ(info.second, 77u);

    ASSERT_EQ(cl3GetFileCount(image), 4u);
    EXPECT_EQ(memberText(image, 0), "STCM2 script body");
    EXPECT_EQ(memberText(image, 3), "TID-bb");
    EXPECT_EQ(cl3GetFileId(image, 2), 12);
    Cl3FileEntry e;
    ASSERT_TRUE(cl3GetFileEntry(image, 1, &e));
    EXPECT_EQ(e.path, "tex/a.tid");
    // Member offsets count from the FILE_COLLECTION data, not from the image.
    EXPECT_EQ(cl3GetFileData(image, 1), bytes.data() + files.offset + e.dataOffset);
    // Reading the same offset from the start of the image must not hit the member, or the check
    // above could not tell the two bases apart.
    EXPECT_NE(std::memcmp(bytes.data() + e.dataOffset, "TID-a", 5), 0);

    // Enumeration stops at the member's own count, before the next member's links.
    const auto l = linksOf(image, 0);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].target, 3u);
    EXPECT_EQ(l[1].slot, 2u);
    EXPECT_TRUE(linksOf(image, 2).empty());
    const auto own = linksOf(image, 3);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].slot, 5u);
    // Index 4 is one past the last of the four members.
    EXPECT_EQ(cl3GetFileData(image, 4), nullptr);
    EXPECT_FALSE(cl3FindLink(image, 4, 0, nullptr));
  }
}

TEST(Cl3, LinkCountsOfZeroOrBelowAndAMissingLinkSectionGiveNoLinks) {
  Cl3Document d = sampleDocument(qv::Endian::Little);
  // Member 0 still has its two records in FILE_LINK; only the count in its entry says -1. A count
  // read as unsigned would turn into 4,294,967,295 links.
  d.members[0].linkCountOverride = -1;
  d.members[1].linkCountOverride = 0;
  auto bytes = qvtools::writeCl3(d);
  Cl3Image image;
  ASSERT_TRUE(cl3Open(image, bytes.data(), bytes.size()));
  EXPECT_FALSE(cl3FindLink(image, 0, 0, nullptr));
  EXPECT_FALSE(cl3FindLink(image, 1, 0, nullptr));

  d = sampleDocument(qv::Endian::Little);
  d.withLinkSection = false;
  bytes = qvtools::writeCl3(d);
  // The same image object is opened again because the assignment to bytes replaced the buffer it
  // pointed into.
  ASSERT_TRUE(cl3Open(image, bytes.data(), bytes.size()));
  EXPECT_FALSE(cl3FindLink(image, 0, 0, nullptr));
  EXPECT_EQ(memberText(image, 0), "STCM2 script body");
}

TEST(Cl3, TheFirstOfTwoSectionsWithOneNameWins) {
  Cl3Document d = sampleDocument(qv::Endian::Little);
  d.trailingSections.push_back({"EXTRA", 1, 0, {}});
  d.trailingSections.push_back({"EXTRA", 2, 0, {}});
  const auto bytes = qvtools::writeCl3(d);
  Cl3Image image;
  ASSERT_TRUE(cl3Open(image, bytes.data(), bytes.size()));
  Cl3Section s;
  ASSERT_TRUE(cl3FindSection(image, "EXTRA", &s));
  EXPECT_EQ(s.count, 1u);
}

// Offsets of the fields that damaged files get wrong, in the writer's layout.
struct Damage {
  // One way to damage a good container. The reason is a piece of text that the logged warning must
  // contain, which proves that the intended check refused the file and not an earlier one. apply
  // gets the undamaged image to find member entries by its filesOffset.
  const char* what;
  const char* reason;
  void (*apply)(std::vector<uint8_t>& bytes, const Cl3Image& image);
};

using qvtools::patchU32;

TEST(Cl3, RefusesCountsAndOffsetsOutsideTheImage) {
  // The offsets follow a 32-byte header, 80-byte section entries and 560-byte member entries.
  // Section 1 is FILE_COLLECTION and section 2 FILE_LINK, as HEADER_INFO comes first. So 32 + 80 +
  // 32 is the count of FILE_COLLECTION, and 100000 entries of 560 bytes would need 56,000,000
  // bytes. The member offset 0xFFFFFFF0 is chosen near the top of the range: added in 32 bits to a
  // base of 16 or more, it would wrap to a small number that looks valid.
  const Damage cases[] = {
      {"wrong magic", "not a CL3", [](std::vector<uint8_t>& b, const Cl3Image&) { b[2] = 'X'; }},
      {"header cut", "header", [](std::vector<uint8_t>& b, const Cl3Image&) { b.resize(20); }},
      {"section table past the end", "section table",
       [](std::vector<uint8_t>& b, const Cl3Image&) { patchU32(b, 12, 0x10000000); }},
      {"section data past the end", "section 1",
       [](std::vector<uint8_t>& b, const Cl3Image&) { patchU32(b, 32 + 80 + 40, 0xFFFFFF00u); }},
      {"member count past the end", "FILE_COLLECTION",
       [](std::vector<uint8_t>& b, const Cl3Image&) { patchU32(b, 32 + 80 + 32, 100000); }},
      {"member bytes past the end", "member 2",
       [](std::vector<uint8_t>& b, const Cl3Image& img) { patchU32(b, img.filesOffset + 2 * 560 + 520, 0x7FFFFFFF); }},
      {"member offset past the end", "member 3",
       [](std::vector<uint8_t>& b, const Cl3Image& img) { patchU32(b, img.filesOffset + 3 * 560 + 516, 0xFFFFFFF0u); }},
      {"links past FILE_LINK", "links",
       [](std::vector<uint8_t>& b, const Cl3Image& img) { patchU32(b, img.filesOffset + 528, 4); }},
      {"link count past the end", "FILE_LINK",
       [](std::vector<uint8_t>& b, const Cl3Image&) { patchU32(b, 32 + 2 * 80 + 32, 0x08000000); }},
  };
  // Must stay unchanged and alive through the loop, as reference points into it; the cases work on
  // copies.
  const auto good = qvtools::writeCl3(sampleDocument(qv::Endian::Little));
  Cl3Image reference;
  ASSERT_TRUE(cl3Open(reference, good.data(), good.size()));
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = good;
    c.apply(bytes, reference);
    qvtest::LogCapture log;
    Cl3Image image;
    EXPECT_FALSE(cl3Open(image, bytes.data(), bytes.size()));
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines()[0]);
    // A refused image reports no members, so a caller that goes on regardless finds nothing to
    // read.
    EXPECT_EQ(cl3GetFileCount(image), 0u);
  }
}

// Reads everything an opened image offers, so a sanitizer sees any read outside it.
size_t touchEverything(const Cl3Image& image) {
  size_t sum = 0;
  for (uint32_t i = 0; i < image.sectionCount; ++i) {
    Cl3Section s;
    if (cl3GetSection(image, i, &s)) sum += s.name.size() + s.count;
  }
  for (uint32_t i = 0; i < cl3GetFileCount(image); ++i) {
    const uint8_t* p = cl3GetFileData(image, i);
    // Relies on cl3GetFileData being non-null whenever the size is above zero.
    for (uint32_t k = 0; k < cl3GetFileSize(image, i); ++k) sum += p[k];
    sum += linksOf(image, i).size();
  }
  return sum;
}

TEST(Cl3, TruncatedAndCorruptedContainersNeverReadOutside) {
  const auto good = qvtools::writeCl3(sampleDocument(qv::Endian::Big));
  qvtest::LogCapture quiet;
  for (size_t n = 0; n < good.size(); ++n) {
    // A fresh vector of exactly n bytes puts the end of the allocation at the cut, so reading even
    // one byte too far leaves the buffer. Whether the open succeeds is not asserted; either answer
    // is fine as long as the reads stay inside.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    Cl3Image image;
    if (cl3Open(image, cut.data(), cut.size())) touchEverything(image);
  }
  // Steps of 3 still reach each byte position of the 32-bit words, because 3 and 4 share no
  // factor: offsets 0, 3, 6 and 9 are bytes 0, 3, 2 and 1 of their words.
  for (size_t at = 0; at < good.size(); at += 3) {
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x01}}) {
      auto bad = good;
      bad[at] = value;
      Cl3Image image;
      if (cl3Open(image, bad.data(), bad.size())) touchEverything(image);
    }
  }
}

TEST(Cl3Tool, ListsAndExtractsMembersAndRefusesDamage) {
  qvtest::TempDir dir;
  const std::string file = dir.file("sample.cl3");
  ASSERT_TRUE(qvtools::writeFile(file, qvtools::writeCl3(sampleDocument(qv::Endian::Little))));

  auto r = qvtest::runQvtool("cl3 ls " + qvtest::quoted(file), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FILE_COLLECTION"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("member 0 script/main.stcm2: type STCM2, id 10, size 17"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("links 2: member 1 -> slot 0, member 3 -> slot 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("member 1 tex/a.tid: type TID"), std::string::npos) << r.out;

  // A member can be named by its path or, as in the next call, by its index: "2" is motion.bin.
  r = qvtest::runQvtool("cl3 get " + qvtest::quoted(file) + " tex/b.tid", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "TID-bb");
  r = qvtest::runQvtool("cl3 get " + qvtest::quoted(file) + " 2", dir);
  EXPECT_EQ(r.out, "motion");

  auto bytes = qvtools::writeCl3(sampleDocument(qv::Endian::Little));
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(qvtools::writeFile(file, bytes));
  r = qvtest::runQvtool("cl3 ls " + qvtest::quoted(file), dir);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.out.empty());
  ASSERT_FALSE(r.err.empty());
  // The first line break is also the last character, so the error is exactly one line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("sample.cl3"), std::string::npos) << r.err;
}

}  // namespace
