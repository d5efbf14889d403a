/*
 * Tests the reader of TID texture files against files built in memory. A TidDocument describes
 * header, palette and images, qvtools::writeTid turns it into bytes, and tidOpen reads those into
 * a TidImage that the other tid calls query. Expected values come from the document or from sums
 * done by hand, so writer and reader must agree on the layout. The last two tests damage finished
 * bytes, to see that bad files are refused or can be walked without a crash. A test keeps its byte
 * vector alive for as long as it queries the TidImage.
 */
#include "graphics/texture/Tid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "LogCapture.h"
#include "TidWriter.h"

namespace {

using qvtools::TidDocument;
using qvtools::TidWriterImage;

// Fills the pixels with i * 7 + 1 cut to a byte, so a value tells where it was read: offset 4
// holds 29. As 7 is odd, the pattern repeats only after 256 bytes. The caller works out the byte
// count for the full mip chain; nothing here checks it against size and depth.
TidWriterImage image(uint32_t w, uint32_t h, uint32_t bits, size_t bytes, uint16_t mips = 1) {
  TidWriterImage img;
  img.name = "tex";
  img.width = w;
  img.height = h;
  img.bitDepth = bits;
  img.mipCount = mips;
  img.data.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) img.data[i] = static_cast<uint8_t>(i * 7 + 1);
  return img;
}

TidImage open(const std::vector<uint8_t>& bytes) {
  TidImage tid;
  // EXPECT and not ASSERT, because the ASSERT macros leave with a bare return, which a function
  // returning a TidImage can't have.
  EXPECT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
  return tid;
}

TEST(Tid, BigEndianFieldsAreSwappedPixelsAreNot) {
  TidDocument d;
  d.endian = qv::Endian::Big;
  d.images.push_back(image(256, 2, 32, 256 * 2 * 4));
  const auto bytes = qvtools::writeTid(d);
  // Width 256 is stored at offset 36 of the record at 16. Read without a swap, these bytes would
  // give 65536, so the number shows the byte order.
  const uint8_t wide[] = {0x00, 0x00, 0x01, 0x00};
  ASSERT_EQ(std::memcmp(bytes.data() + 16 + 36, wide, 4), 0);
  const TidImage tid = open(bytes);
  EXPECT_TRUE(tidIsBigEndian(tid));
  EXPECT_EQ(tidGetWidth(tid), 256u);
  EXPECT_EQ(tidGetHeight(tid), 2u);
  EXPECT_EQ(tidGetName(tid), "tex");
  uint8_t texel[4];
  ASSERT_TRUE(tidGetTexel(tid, 0, 1, 0, texel));
  // Texel x = 1 begins at byte 4, filled with 29. If pixels were swapped as 32-bit words, byte 7
  // with its value 50 would come first.
  EXPECT_EQ(texel[0], static_cast<uint8_t>(4 * 7 + 1));
}

TEST(Tid, LevelsOfA5By3Dxt1ImageWithThreeLevels) {
  TidDocument d;
  d.extended = true;
  // Sides halve, round down and stop at 1: 5 x 3, 2 x 1, 1 x 1. A DXT1 block covers 4 x 4 texels
  // in 8 bytes and a partial block counts in full, so level 0 takes two blocks and the others one
  // each.
  TidWriterImage img = image(5, 3, 0, 16 + 8 + 8, 3);
  img.pixelFormatFlags = kTidPfDxt;
  img.fourCC = tidFourCC('D', 'X', 'T', '1');
  d.images.push_back(img);
  const auto bytes = qvtools::writeTid(d);
  const TidImage tid = open(bytes);
  ASSERT_EQ(tidGetFormat(tid), kTidDxt1);
  const uint32_t widths[] = {5, 2, 1}, heights[] = {3, 1, 1}, sizes[] = {16, 8, 8};
  // The levels must follow one another without padding, here at offsets 0, 16 and 24 from the
  // image data.
  const uint8_t* expected = tidGetData(tid);
  for (uint32_t l = 0; l < 3; ++l) {
    EXPECT_EQ(tidGetLevelWidth(tid, l), widths[l]);
    EXPECT_EQ(tidGetLevelHeight(tid, l), heights[l]);
    EXPECT_EQ(tidGetLevelSize(tid, l), sizes[l]);
    EXPECT_EQ(tidGetLevelData(tid, l), expected);
    expected += sizes[l];
  }
  // Level 3 is the first one past the end. It must give zeros and null, not the last level again.
  EXPECT_EQ(tidGetLevelWidth(tid, 3), 0u);
  EXPECT_EQ(tidGetLevelSize(tid, 3), 0u);
  EXPECT_EQ(tidGetLevelData(tid, 3), nullptr);
}

TEST(Tid, FormatIdsFollowTheFlagsAndFourCC) {
  struct Case {
    bool extended;
    int32_t pixelFormatSwitch;
    bool argb;
    uint32_t flags;
    uint32_t fourCC;
    qv::Endian endian;
    int32_t format;
    const char* name;
  };
  const uint32_t dxt5 = tidFourCC('D', 'X', 'T', '5');
  // With the switch at 0 or -1 the argb setting picks the format; with 1 the record's flags and
  // FourCC do. DXT wins over RGB, but DXT together with PVR is unknown, as is a FourCC outside the
  // known set. The big-endian rows show that the FourCC is still recognised in that byte order.
  const Case cases[] = {
      {false, 0, false, 0, 0, qv::Endian::Little, kTidRgba, "RGBA"},
      {false, 0, true, 0, 0, qv::Endian::Little, kTidArgb, "ARGB"},
      {true, 0, true, kTidPfDxt, dxt5, qv::Endian::Little, kTidArgb, "ARGB"},  // switch 0 ignores the FourCC
      {true, -1, false, kTidPfDxt, dxt5, qv::Endian::Little, kTidRgba, "RGBA"},
      {true, 1, false, 0, 0, qv::Endian::Little, kTidRgba, "RGBA"},
      {true, 1, false, 0x1, 0, qv::Endian::Little, kTidRgb, "RGB "},
      {true, 1, false, 0x40, 0, qv::Endian::Little, kTidRgb, "RGB "},
      {true, 1, false, kTidPfDxt, tidFourCC('D', 'X', 'T', '1'), qv::Endian::Little, kTidDxt1, "DXT1"},
      {true, 1, false, kTidPfDxt, tidFourCC('D', 'X', 'T', '2'), qv::Endian::Little, kTidDxt2, "DXT2"},
      {true, 1, false, kTidPfDxt, tidFourCC('D', 'X', 'T', '3'), qv::Endian::Big, kTidDxt3, "DXT3"},
      {true, 1, false, kTidPfDxt, tidFourCC('D', 'X', 'T', '4'), qv::Endian::Little, kTidDxt4, "DXT4"},
      {true, 1, false, kTidPfDxt | kTidPfRgb, dxt5, qv::Endian::Big, kTidDxt5, "DXT5"},
      {true, 1, false, kTidPfLuminance, 0, qv::Endian::Little, kTidLumi, "LUMI"},
      {true, 1, false, kTidPfAlpha, 0, qv::Endian::Little, kTidAlph, "ALPH"},
      {true, 1, false, kTidPfPvr, tidFourCC('P', 'V', '1', '4'), qv::Endian::Little, kTidPvr14, "PVR1"},
      {true, 1, false, kTidPfPvr, tidFourCC('P', 'V', '1', '2'), qv::Endian::Little, kTidPvr12, "PVR1"},
      {true, 1, false, kTidPfPvr, tidFourCC('P', 'V', '2', '4'), qv::Endian::Little, kTidPvr24, "PVR2"},
      {true, 1, false, kTidPfPvr, tidFourCC('P', 'V', '2', '2'), qv::Endian::Big, kTidPvr22, "PVR2"},
      {true, 1, false, kTidPfDxt, tidFourCC('A', 'B', 'C', 'D'), qv::Endian::Little, kTidUnknown, "????"},
      {true, 1, false, kTidPfPvr | kTidPfDxt, tidFourCC('P', 'V', '1', '4'), qv::Endian::Little, kTidUnknown, "????"},
  };
  for (const Case& c : cases) {
    // Names repeat between rows, so the flags are added to the trace. They print in decimal: 0x40
    // appears as 64.
    SCOPED_TRACE(c.name + std::string(" flags ") + std::to_string(c.flags));
    TidDocument d;
    d.extended = c.extended;
    d.pixelFormatSwitch = c.pixelFormatSwitch;
    d.argb = c.argb;
    d.endian = c.endian;
    // 64 bytes hold 4 x 4 texels of 32 bits and are more than the 8 or 16 of a DXT block, so the
    // same pixels can serve each row.
    TidWriterImage img = image(4, 4, 32, 64);
    img.pixelFormatFlags = c.flags;
    img.fourCC = c.fourCC;
    d.images.push_back(img);
    const auto bytes = qvtools::writeTid(d);
    const TidImage tid = open(bytes);
    EXPECT_EQ(tidGetFormat(tid), c.format);
    // Relies on the DXT ids being consecutive. Another format numbered between kTidDxt1 and
    // kTidDxt5 would break this range check.
    EXPECT_EQ(tidIsDxt(tid), c.format >= kTidDxt1 && c.format <= kTidDxt5);
    char name[8];
    tidFormatName(tidGetFormat(tid), name, sizeof name);
    // The name can't stand in for the id check above, since PV14 and PV12 both print as PVR1.
    EXPECT_STREQ(name, c.name);
  }
  // A buffer that is too short gets a cut name that still ends in a zero: two letters and the
  // terminator.
  char small[3];
  tidFormatName(kTidDxt1, small, sizeof small);
  EXPECT_STREQ(small, "DX");
}

TEST(Tid, SizeRulesAndCountsOfZero) {
  // 5 x 3 texels need 2 x 1 blocks, of 8 bytes in DXT1 and 16 in DXT5. Other formats give 0 or -1,
  // so the result must be checked before it is used as a size.
  EXPECT_EQ(tidDxtSize(5, 3, kTidDxt1), 16);
  EXPECT_EQ(tidDxtSize(5, 3, kTidDxt5), 32);
  EXPECT_EQ(tidDxtSize(5, 3, kTidAlph), 0);
  EXPECT_EQ(tidDxtSize(5, 3, kTidPvr14), -1);

  TidDocument d;
  // The header claims no images although one follows, and the record claims no mip levels. The
  // reader takes both zeros as one.
  d.imageCountField = 0;
  TidWriterImage img = image(3, 2, 4, 3);
  img.mipCount = 0;
  d.images.push_back(img);
  d.palette.assign(64, 0);
  const auto bytes = qvtools::writeTid(d);
  const TidImage tid = open(bytes);
  EXPECT_EQ(tidGetImageCount(tid), 1u);
  EXPECT_EQ(tidGetMipCount(tid), 1u);
  EXPECT_EQ(tidGetLevelSize(tid, 0), 3u);  // 3 x 2 four-bit texels
  // Six indices become six colours of four bytes. In the same way the 64 palette bytes make 16
  // entries.
  EXPECT_EQ(tidGetExpandedSize(tid), 24u);
  EXPECT_EQ(tidGetPaletteCount(tid), 16u);
}

TEST(Tid, PaletteEntriesExpandAsStoredOrRotated) {
  for (bool argb : {false, true}) {
    SCOPED_TRACE(argb ? "ARGB" : "RGBA");
    TidDocument d;
    d.argb = argb;
    TidWriterImage img = image(4, 1, 4, 2);
    img.data = {0x12, 0x30};
    d.images.push_back(img);
    // The high hex digit names the entry and the low one the byte within it, so entry 2 is 20 21
    // 22 23.
    for (int i = 0; i < 16; ++i)
      for (int k = 0; k < 4; ++k) d.palette.push_back(static_cast<uint8_t>(i * 16 + k));
    const auto bytes = qvtools::writeTid(d);
    const TidImage tid = open(bytes);
    uint8_t px[4];
    ASSERT_TRUE(tidExpandPixel(tid, 2, 4, px));
    // An ARGB entry comes out as stored, an RGBA entry with its first byte moved to the end.
    const uint8_t stored[] = {0x20, 0x21, 0x22, 0x23}, rotated[] = {0x21, 0x22, 0x23, 0x20};
    EXPECT_EQ(std::memcmp(px, argb ? stored : rotated, 4), 0);
    // Entry 2 exists, as the call above shows, so the 16 alone causes this refusal.
    EXPECT_FALSE(tidExpandPixel(tid, 2, 16, px));
    EXPECT_FALSE(tidExpandPixel(tid, 16, 4, px));  // past the 16-entry palette

    uint8_t r, g, b, a;
    ASSERT_TRUE(tidGetPaletteColor(tid, 3, &r, &g, &b, &a));
    // Entry 3 is stored as 30 31 32 33. Byte 0 is alpha in ARGB and red in RGBA; byte 3 is blue or
    // alpha.
    EXPECT_EQ(argb ? a : r, 0x30);
    EXPECT_EQ(argb ? b : a, 0x33);

    uint8_t out[16 * 4] = {};
    const uint8_t indices[] = {0x12, 0x30};
    // Only ARGB palettes can be expanded in bulk, so the result must equal argb. The 2 counts
    // index bytes, not pixels: they hold the indices 1, 2, 3 and 0.
    EXPECT_EQ(tidExpandPalette(tid, indices, out, 2, nullptr), argb);
    if (argb) {
      EXPECT_EQ(out[0], 0x10);  // high nibble first
      EXPECT_EQ(out[4], 0x20);
      EXPECT_EQ(out[8], 0x30);
      // A flag that is already false stops the work before the first pixel, yet the call returns
      // true. Otherwise byte 0 would become 0x10 as above.
      std::atomic<bool> running{false};
      uint8_t untouched[8] = {};
      EXPECT_TRUE(tidExpandPalette(tid, indices, untouched, 2, &running));
      EXPECT_EQ(untouched[0], 0);
    }
  }
}

TEST(Tid, TexelsReadInStoredLayout) {
  TidDocument d;
  d.argb = true;
  TidWriterImage img = image(2, 1, 32, 8);
  img.data = {0xA0, 0x10, 0x20, 0x30, 1, 2, 3, 4};
  d.images.push_back(img);
  TidWriterImage second = image(2, 2, 16, 8);
  second.data = {0x03, 0x00, 0, 0, 0, 0, 0, 0};
  d.images.push_back(second);
  const auto bytes = qvtools::writeTid(d);
  const TidImage tid = open(bytes);
  ASSERT_EQ(tidGetImageCount(tid), 2u);
  uint8_t t[4];
  ASSERT_TRUE(tidGetTexel(tid, 0, 0, 0, t));
  const uint8_t rgba[] = {0x10, 0x20, 0x30, 0xA0};
  EXPECT_EQ(std::memcmp(t, rgba, 4), 0);
  EXPECT_FALSE(tidGetTexel(tid, 0, 2, 0, t));
  // The second image's data comes from its own record; 16-bit texels rotate right by one bit.
  EXPECT_EQ(tidGetDataOffset(tid, 1), tidGetDataOffset(tid, 0) + 16);
  ASSERT_TRUE(tidGetTexel(tid, 0, 0, 0, t, 1));
  // The stored bytes 03 00 form the word 0x0003. Its low bit moves to the top, which gives 0x8001.
  EXPECT_EQ(t[0] | (t[1] << 8), 0x8001);
  EXPECT_EQ(tidGetWidth(tid, 2), 0u);
  EXPECT_EQ(tidGetData(tid, 2), nullptr);
}

using qvtools::patchU32;

TEST(Tid, RefusesRecordsPixelsAndPalettesOutsideTheFile) {
  struct Case {
    const char* what;
    // Part of the expected warning. It proves that the intended check refused the file and not
    // some other one.
    const char* reason;
    void (*apply)(std::vector<uint8_t>&);
  };
  // A base-header 8-bit palette image: record at 16, palette at 80, pixels after it.
  const Case cases[] = {
      {"not a TID", "not a TID", [](std::vector<uint8_t>& b) { b[2] = 'X'; }},
      {"header cut", "header", [](std::vector<uint8_t>& b) { b.resize(10); }},
      {"too many records", "records", [](std::vector<uint8_t>& b) { patchU32(b, 12, 5000); }},
      {"pixels past the end", "pixel data", [](std::vector<uint8_t>& b) { patchU32(b, 8, static_cast<uint32_t>(b.size() - 4)); }},
      {"image size past the end", "pixel data", [](std::vector<uint8_t>& b) { patchU32(b, 16 + 56, 0x40000000); }},
      {"huge levels", "pixel data", [](std::vector<uint8_t>& b) { b[16 + 50] = 0xFF; b[16 + 51] = 0xFF; patchU32(b, 16 + 44, 0xFFFFFFFF); }},
      {"too wide", "beyond", [](std::vector<uint8_t>& b) { patchU32(b, 16 + 36, 0x10000000); }},
      {"palette cut", "palette", [](std::vector<uint8_t>& b) { b.resize(80 + 100); patchU32(b, 8, 80); patchU32(b, 16 + 56, 16); patchU32(b, 16 + 36, 4); patchU32(b, 16 + 40, 4); }},
  };
  TidDocument d;
  d.images.push_back(image(8, 8, 8, 64));
  d.palette.assign(1024, 0x55);
  const auto good = qvtools::writeTid(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = good;
    c.apply(bytes);
    // Created for each case just before tidOpen, so a warning from an earlier case can't satisfy
    // the check.
    qvtest::LogCapture log;
    TidImage tid;
    EXPECT_FALSE(tidOpen(tid, bytes.data(), bytes.size()));
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines()[0]);
    EXPECT_EQ(tidGetData(tid), nullptr);
  }
}

TEST(Tid, TruncatedAndCorruptedFilesNeverReadOutside) {
  TidDocument d;
  d.extended = true;
  d.endian = qv::Endian::Big;
  d.palette.assign(64, 0x11);
  d.images.push_back(image(6, 5, 4, 15 + 4 + 1 + 1, 3));
  TidWriterImage dxt = image(8, 8, 0, 32 + 8);
  dxt.pixelFormatFlags = kTidPfDxt;
  dxt.fourCC = tidFourCC('D', 'X', 'T', '1');
  dxt.mipCount = 2;
  d.images.push_back(dxt);
  const auto good = qvtools::writeTid(d);
  qvtest::LogCapture quiet;
  // Holds no expectations: a bad read shows only as a crash or in a memory checker. Refusing the
  // file is a fine outcome, and sum merely gives the reads a use.
  auto walk = [](const std::vector<uint8_t>& bytes) {
    TidImage tid;
    if (!tidOpen(tid, bytes.data(), bytes.size())) return;
    size_t sum = 0;
    for (uint32_t i = 0; i < tidGetImageCount(tid); ++i) {
      // A corrupted file can claim huge counts and sizes. The limits of 20 levels and 4096 bytes
      // keep the many walks short.
      for (uint32_t l = 0; l < tidGetMipCount(tid, i) && l < 20; ++l) {
        const uint8_t* p = tidGetLevelData(tid, l, i);
        const uint64_t n = tidGetLevelSize(tid, l, i);
        for (uint64_t k = 0; p != nullptr && k < n && k < 4096; ++k) sum += p[k];
        uint8_t t[4];
        // Asks for the last texel of the level, the one closest to the end of its data.
        if (tidGetTexel(tid, l, tidGetLevelWidth(tid, l, i) - 1, tidGetLevelHeight(tid, l, i) - 1, t, i)) sum += t[0];
      }
      uint8_t px[4];
      for (uint32_t e = 0; e < tidGetPaletteCount(tid, i); ++e)
        if (tidExpandPixel(tid, e, 8, px, i)) sum += px[0];
    }
    (void)sum;
  };
  // Covers lengths from the empty file to the whole one. Each prefix has its own vector, so a read
  // past n leaves the buffer instead of landing in the rest of good.
  for (size_t n = 0; n <= good.size(); ++n) walk(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  for (size_t at = 0; at < 400 && at < good.size(); ++at) {
    // These values push a field to its extremes: 0xFF sets the byte's bits, 0x80 only its top bit,
    // which is the sign bit in a field's first big-endian byte, and 0x00 clears it.
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x00}}) {
      auto bad = good;
      bad[at] = value;
      walk(bad);
    }
  }
}

}  // namespace
