// Face-animation files: both byte orders, the version word, and files the reader must refuse whole.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "ByteWriter.h"
#include "FaceFixture.h"
#include "LogCapture.h"
#include "RunQvtool.h"
#include "TempDir.h"
#include "anim2d/face/FaceAnimeData.h"

namespace {

using facetest::FaceDoc;

// Small document with one pattern, two parts, one overlay and two names, so each table has a
// record to check. Its overlay values differ from the fixture's defaults, which exposes a field
// that was skipped or swapped with another.
FaceDoc oneOfEach() {
  FaceDoc d = facetest::standardFace();
  // The pattern goes on naming parts up to 7 after this cut; the tests below still expect the
  // reader to accept such a file.
  d.parts.resize(2);
  d.patterns[0].parts[1] = 1;
  d.overlays.push_back(facetest::overlay(0, 2, 5, 4.0f, false));
  d.overlays[0].x = 40, d.overlays[0].y = 60, d.overlays[0].width = 24, d.overlays[0].height = 12;
  d.overlays[0].angle = 30.0f;
  d.overlays[0].fadeInTime = 15.0f;
  d.overlays[0].followX = 1;
  d.textureNames = {"face_a", "face_b"};
  return d;
}

bool read(const std::vector<uint8_t>& bytes, FaceAnimeTables& t) {
  return faceAnimeReadData(bytes.data(), bytes.size(), &t);
}

TEST(FaceData, LittleEndianFileReadsBackFieldByField) {
  const FaceDoc d = oneOfEach();
  const std::vector<uint8_t> bytes = qvtools::writeFaceAnime(d);
  // The unaligned records: 4 + 4 + 96 + 4 + 2 x 57 + 4 + 2 x 32 + 4 + 55.
  ASSERT_EQ(bytes.size(), 4u + 4 + 96 + 4 + 2 * 57 + 4 + 2 * 32 + 4 + 55);
  FaceAnimeTables t;
  ASSERT_TRUE(read(bytes, t));
  EXPECT_FALSE(t.bigEndian);
  ASSERT_EQ(t.parts.size(), 2u);
  // Comparing the whole record at once covers every slot, mouth cell and blink value without
  // naming them.
  EXPECT_EQ(std::memcmp(&t.patterns[0], &d.patterns[0], sizeof(FaceAnimePattern)), 0);
  EXPECT_FLOAT_EQ(t.parts[1].centerX, 160.0f);
  EXPECT_EQ(t.parts[1].kind, 1);
  EXPECT_STREQ(t.names[1].text, "face_b");
  const FaceAnimeOverlay& o = t.overlays[0];
  EXPECT_EQ(o.lastCell, 5);
  EXPECT_FLOAT_EQ(o.x, 40.0f);
  EXPECT_FLOAT_EQ(o.angle, 30.0f);
  EXPECT_FLOAT_EQ(o.fadeInTime, 15.0f);
  EXPECT_EQ(o.followX, 1);
  EXPECT_EQ(o.followY, 0);
}

TEST(FaceData, BigEndianFileIsSwappedAndItsRectanglesHalved) {
  FaceDoc d = oneOfEach();
  d.endian = qv::Endian::Big;
  const std::vector<uint8_t> bytes = qvtools::writeFaceAnime(d);
  // One pattern stored big-endian reads 16,777,216 little-endian.
  EXPECT_EQ(qv::loadU32(bytes.data() + 4, qv::Endian::Little), 16777216u);
  EXPECT_TRUE(faceAnimeIsBigEndian(bytes.data(), bytes.size()));
  // Part 1's centre x as stored: twice the face units.
  const size_t part1 = 4 + 4 + 96 + 4 + 57;
  // Part 1 begins at byte 165 and its centre x lies 20 bytes in. The file holds 320 for a face
  // value of 160, so the reader has to halve it, as the checks on the parsed part confirm.
  EXPECT_FLOAT_EQ(std::bit_cast<float>(qv::loadU32(bytes.data() + part1 + 20, qv::Endian::Big)), 320.0f);

  FaceAnimeTables t;
  ASSERT_TRUE(read(bytes, t));
  EXPECT_TRUE(t.bigEndian);
  ASSERT_EQ(t.patterns.size(), 1u);
  EXPECT_EQ(t.patterns[0].mouthHigh[4], 24);
  EXPECT_FLOAT_EQ(t.patterns[0].blinkInterval, 120.0f);
  const FaceAnimePart& p = t.parts[1];
  EXPECT_FLOAT_EQ(p.centerX, 160.0f);
  EXPECT_FLOAT_EQ(p.centerY, 110.0f);
  EXPECT_FLOAT_EQ(p.width, 20.0f);
  EXPECT_FLOAT_EQ(p.height, 20.0f);
  EXPECT_EQ(p.kind, 1);
  const FaceAnimeOverlay& o = t.overlays[0];
  EXPECT_FLOAT_EQ(o.x, 40.0f);
  EXPECT_FLOAT_EQ(o.y, 60.0f);
  EXPECT_FLOAT_EQ(o.width, 24.0f);
  EXPECT_FLOAT_EQ(o.height, 12.0f);
  // Angles, times and single bytes are not sizes.
  EXPECT_FLOAT_EQ(o.angle, 30.0f);
  // Halving applied to the whole record would give 7.5 here.
  EXPECT_FLOAT_EQ(o.fadeInTime, 15.0f);
  EXPECT_EQ(o.followX, 1);
  EXPECT_STREQ(t.names[0].text, "face_a");
}

TEST(FaceData, OnlyTheSinglePrecisionVersionIsAccepted) {
  // As a double, 1.3 is 0x3FF4CCCCCCCCCCCD, and neither half equals the single-precision word
  // 0x3FA66666. The high half read as a float is about 1.91.
  const uint64_t doubleBits = std::bit_cast<uint64_t>(1.3);
  const struct {
    const char* what;
    uint32_t bits;
  } cases[] = {
      {"1.2", std::bit_cast<uint32_t>(1.2f)},
      {"1.3 in double precision, low word", static_cast<uint32_t>(doubleBits)},
      {"1.3 in double precision, high word", static_cast<uint32_t>(doubleBits >> 32)},
      {"1.3 plus one ulp", std::bit_cast<uint32_t>(1.3f) + 1},
  };
  const std::vector<uint8_t> good = qvtools::writeFaceAnime(oneOfEach());
  FaceAnimeTables t;
  // Reading the untouched file first shows that the refusals below come from the version word
  // alone.
  ASSERT_TRUE(read(good, t));
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    qvtools::patchU32(bytes, 0, c.bits);
    qvtest::LogCapture log;
    EXPECT_FALSE(read(bytes, t)) << c.what;
    EXPECT_TRUE(log.contains("version", qv::LogLevel::Warn)) << c.what;
    // Has to exist before faceAnimeCreate runs, because its constructor installs the drawing host,
    // and it starts a fresh surface count for each case.
    facetest::RecordingHost host;
    EXPECT_EQ(faceAnimeCreate(bytes.data(), bytes.size()), nullptr) << c.what;
    EXPECT_EQ(host.liveSurfaces(), 0) << c.what << ": the surfaces of a refused face are released";
  }
}

TEST(FaceData, DamagedFilesAreRefusedWhole) {
  const FaceDoc base = oneOfEach();
  // The version, the pattern count and one 96-byte pattern come first, which puts the part count
  // at 104 and part 0 at 108.
  const size_t partCountAt = 4 + 4 + 96;
  const size_t part0 = partCountAt + 4;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"negative part count",
       [&] {
         FaceDoc d = base;
         // The count fields change only the number written in the file; the tables keep their real
         // length, so the two disagree.
         d.partCountField = -1;
         return qvtools::writeFaceAnime(d);
       }()},
      {"negative pattern count",
       [&] {
         FaceDoc d = base;
         d.patternCountField = -5;
         return qvtools::writeFaceAnime(d);
       }()},
      {"more patterns than the file holds",
       [&] {
         FaceDoc d = base;
         // 900 patterns of 96 bytes would need 86,400 bytes, while the whole file has 349.
         d.patternCountField = 900;
         return qvtools::writeFaceAnime(d);
       }()},
      {"overlay count past the end",
       [&] {
         FaceDoc d = base;
         // The overlay table comes last and holds one 55-byte record, so a second would start
         // exactly at the end of the file.
         d.overlayCountField = 2;
         return qvtools::writeFaceAnime(d);
       }()},
      {"name count past the end",
       [&] {
         FaceDoc d = base;
         // At 32 bytes a name this count needs about 68.7 billion bytes; a product kept in 32 bits
         // would wrap.
         d.nameCountField = 0x7FFFFFFF;
         return qvtools::writeFaceAnime(d);
       }()},
      {"a part with no columns",
       [&] {
         std::vector<uint8_t> b = qvtools::writeFaceAnime(base);
         // Columns lie 8 bytes into a part and rows 12, here bytes 116 and 120 of the file.
         qvtools::patchU32(b, part0 + 8, 0);
         return b;
       }()},
      {"a part with negative rows",
       [&] {
         std::vector<uint8_t> b = qvtools::writeFaceAnime(base);
         // All bits set is -1 once the field is read as a signed number.
         qvtools::patchU32(b, part0 + 12, 0xFFFFFFFFu);
         return b;
       }()},
      {"an overlay with no rows",
       [&] {
         FaceDoc d = base;
         d.overlays[0].rows = 0;
         return qvtools::writeFaceAnime(d);
       }()},
      {"cut one byte short",
       [&] {
         std::vector<uint8_t> b = qvtools::writeFaceAnime(base);
         // The lost byte belongs to the overlay, so every earlier table is still complete when the
         // reader must refuse.
         b.pop_back();
         return b;
       }()},
      {"header only", {0x66, 0x66, 0xA6, 0x3F}},
  };
  for (const auto& c : cases) {
    FaceAnimeTables t;
    qvtest::LogCapture log;
    // Starts as null so that the check below proves the reader supplied a reason.
    const char* reason = nullptr;
    EXPECT_FALSE(faceAnimeReadData(c.bytes.data(), c.bytes.size(), &t, &reason)) << c.what;
    EXPECT_NE(reason, nullptr) << c.what;
    EXPECT_GE(log.count(qv::LogLevel::Warn), 1u) << c.what;
    facetest::RecordingHost host;
    EXPECT_EQ(faceAnimeCreate(c.bytes.data(), c.bytes.size()), nullptr) << c.what;
  }
  // Bytes after the last table are no part of the face and do no harm.
  std::vector<uint8_t> padded = qvtools::writeFaceAnime(base);
  // The reader must therefore go by the counts and not require the file to end with the last
  // table.
  padded.resize(padded.size() + 16, 0);
  FaceAnimeTables t;
  EXPECT_TRUE(read(padded, t));
}

TEST(FaceData, QvtoolListsTheTablesAndNamesWhyAFileIsRefused) {
  qvtest::TempDir dir;
  FaceDoc d = oneOfEach();
  // Big-endian input makes the listing prove the conversion too: part 1 has to print as
  // 160,110,20,20 and not as the doubled values in the file.
  d.endian = qv::Endian::Big;
  ASSERT_TRUE(qvtools::writeFile(dir.file("face.anm"), qvtools::writeFaceAnime(d)));
  const qvtest::ToolResult r = qvtest::runQvtool("face info " + qvtest::quoted(dir.file("face.anm")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("face endian=big patterns 1 parts 2 textures 2 overlays 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pattern 0 parts=0,1,2,3,4,5,6,7 overlays=-1,-1,-1,-1 mouth=10,11,12,13,14/20,21,22,23,24 "
                       "blink=3,120\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("part 1 texture=0 kind=1 grid=1x1 base=0 rect=160,110,20,20"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("texture 1 \"face_b\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("overlay 0 texture=0 slot=0 grid=4x4 cells=2..5 time=4 loop=0 rect=40,60,24,12 angle=30 "
                       "fade=15 follow=1,0\n"),
            std::string::npos)
      << r.out;

  d.partCountField = -3;
  ASSERT_TRUE(qvtools::writeFile(dir.file("bad.anm"), qvtools::writeFaceAnime(d)));
  const qvtest::ToolResult bad = qvtest::runQvtool("face info " + qvtest::quoted(dir.file("bad.anm")), dir);
  // A refused file must end the tool with status 1 and put the reader's reason on the error
  // stream, including the offending count.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("part count -3 is negative"), std::string::npos) << bad.err;
}

}  // namespace
