// qvtool tid: PNG output of writer-made textures of every format matches their source pixels.

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"
#include "TidWriter.h"
#include "graphics/texture/DxtCodec.h"
#include "graphics/texture/Tid.h"

namespace {

// RGBA source pixels: smooth enough for DXT blocks, varied enough to catch swapped texels.
std::vector<uint8_t> picture(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* t = &p[(static_cast<size_t>(y) * w + x) * 4];
      // Both sides must be at least 2, because w - 1 and h - 1 are divisors. For w = 7, x = 3
      // gives red 3 * 255 / 6 = 127 and blue 255 - 64 = 191. Red and blue follow the column, green
      // and alpha the row, so a shift in either direction shows.
      t[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      t[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      t[2] = static_cast<uint8_t>(255 - x * 128 / (w - 1));
      t[3] = static_cast<uint8_t>(128 + y * 127 / (h - 1));
    }
  return p;
}

// Palette images: 16 or 256 colours, index by position.
std::vector<uint8_t> paletteRgba(uint32_t entries) {
  std::vector<uint8_t> p(entries * 4);
  for (uint32_t i = 0; i < entries; ++i) {
    // The cast keeps the low byte, so entry 7 has red 259 - 256 = 3. As 37 is odd, 256 entries get
    // 256 different reds, and a wrong index can't yield the right colour.
    p[i * 4] = static_cast<uint8_t>(i * 37);
    p[i * 4 + 1] = static_cast<uint8_t>(255 - i * 11);
    p[i * 4 + 2] = static_cast<uint8_t>(i * 5 + 3);
    p[i * 4 + 3] = static_cast<uint8_t>(200 + i % 50);
  }
  return p;
}

// Stored order of an RGBA texel: A, R, G, B with flag bit 1, else as it is.
void store(bool argb, const uint8_t* rgba, uint8_t* out) {
  // The buffers must not overlap: out[0] is written before rgba[0] is read. For example, 10 20 30
  // A0 is stored as A0 10 20 30.
  if (argb) {
    out[0] = rgba[3];
    out[1] = rgba[0];
    out[2] = rgba[1];
    out[3] = rgba[2];
  } else {
    std::memcpy(out, rgba, 4);
  }
}

// Pairs a document to write with the pixels its PNG must show. The expected pixels stay in linear
// RGBA order whatever the file's layout, so the tool has to undo channel order, swizzling and
// compression.
struct Fixture {
  std::string what;
  qvtools::TidDocument doc;
  std::vector<uint8_t> expected;  // RGBA
  int tolerance = 0;              // per channel; 0 for exact formats
};

Fixture direct32(uint32_t w, uint32_t h, bool argb, bool swizzled, bool extended, qv::Endian endian) {
  Fixture f;
  f.what = std::string("32-bit ") + (argb ? "ARGB" : "RGBA") + (swizzled ? " swizzled" : " linear") +
           (extended ? " extended" : "") + (endian == qv::Endian::Big ? " big-endian" : "");
  f.expected = picture(w, h);
  std::vector<uint8_t> stored(f.expected.size());
  for (size_t i = 0; i < stored.size(); i += 4) store(argb, &f.expected[i], &stored[i]);
  qvtools::TidWriterImage img;
  img.name = "direct";
  img.width = w;
  img.height = h;
  img.bitDepth = 32;
  // Swizzling moves whole 4-byte texels, so the channel order set by store survives it.
  img.data = swizzled ? qvtools::swizzleTexels(stored.data(), w, h, 4) : stored;
  f.doc.argb = argb;
  f.doc.swizzled = swizzled;
  f.doc.extended = extended;
  f.doc.endian = endian;
  f.doc.images.push_back(img);
  return f;
}

Fixture palette(uint32_t w, uint32_t h, uint32_t bits, bool argb, bool swizzled) {
  Fixture f;
  f.what = std::to_string(bits) + "-bit palette" + (argb ? " ARGB" : " RGBA") + (swizzled ? " swizzled" : " linear");
  const uint32_t entries = bits == 4 ? 16 : 256;
  const auto colours = paletteRgba(entries);
  f.doc.palette.resize(entries * 4);
  for (uint32_t i = 0; i < entries; ++i) store(argb, &colours[i * 4], &f.doc.palette[i * 4]);
  std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
  // The i / w term shifts the rows against each other. Without it, an 8-wide image with 16 colours
  // would repeat every two rows, since 16 * 7 is a multiple of 16, and swapped rows could go
  // unseen.
  for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 7 + i / w) % entries);
  for (uint8_t index : indices) f.expected.insert(f.expected.end(), &colours[index * 4], &colours[index * 4] + 4);
  qvtools::TidWriterImage img;
  img.width = w;
  img.height = h;
  img.bitDepth = bits;
  if (bits == 8) {
    img.data = swizzled ? qvtools::swizzleTexels(indices.data(), w, h, 1) : indices;
  } else if (swizzled) {
    // Takes one index per byte, as the loop above made them, and not the packed pairs of the
    // linear case.
    img.data = qvtools::swizzleNibbles(indices.data(), w, h);
  } else {
    // Two indices share a byte, the even one in the high nibble, and rows aren't padded: at width
    // 7, row 1 starts in the low nibble of byte 3. The 21 indices of a 7 x 3 image take 11 bytes,
    // the last half used. The zero fill is needed because the loop only ORs bits in.
    img.data.assign((indices.size() + 1) / 2, 0);
    for (size_t i = 0; i < indices.size(); ++i) img.data[i / 2] |= (i & 1) != 0 ? indices[i] : indices[i] << 4;
  }
  f.doc.argb = argb;
  f.doc.swizzled = swizzled;
  f.doc.images.push_back(img);
  return f;
}

Fixture dxt(uint32_t w, uint32_t h, int32_t format, bool swizzled, qv::Endian endian) {
  char name[8];
  tidFormatName(format, name, sizeof name);
  Fixture f;
  f.what = std::string(name) + (swizzled ? " swizzled" : " linear") + (endian == qv::Endian::Big ? " big-endian" : "");
  f.expected = picture(w, h);
  // DXT1 can't hold the graded alpha of picture, so it is made opaque before compression, in the
  // input and in the expected pixels at once.
  if (format == kTidDxt1)
    for (size_t i = 3; i < f.expected.size(); i += 4) f.expected[i] = 255;
  // Accepts DXT1, DXT3 and DXT5 only. Another format would be labelled and decoded as DXT5 by the
  // conditionals below. For 10 x 6 texels there are 3 x 2 blocks, so 48 bytes in DXT1 and 96 in
  // the other two.
  std::vector<uint8_t> blocks(static_cast<size_t>(tidDxtSize(w, h, format)));
  EXPECT_EQ(texCompressDxt(f.expected.data(), blocks.data(), w, h, format, 2), 0);
  qvtools::TidWriterImage img;
  img.width = w;
  img.height = h;
  img.pixelFormatFlags = kTidPfDxt;
  img.fourCC = tidFourCC('D', 'X', 'T', static_cast<char>('0' + (format == kTidDxt1 ? 1 : format == kTidDxt3 ? 3 : 5)));
  // Only the order of the blocks changes, not their content. The linear copy in blocks is still
  // needed for the reference decoder.
  img.data = swizzled ? qvtools::mortonBlocks(blocks, w, h, format == kTidDxt1 ? 8 : 16) : blocks;
  f.doc.extended = true;
  f.doc.swizzled = swizzled;
  f.doc.endian = endian;
  f.doc.images.push_back(img);
  // Allowed error: what a reference decoder of the same blocks shows, plus rounding.
  std::vector<uint8_t> reference(f.expected.size());
  squish::DecompressImage(reference.data(), static_cast<int>(w), static_cast<int>(h), blocks.data(),
                          format == kTidDxt1 ? squish::kDxt1 : format == kTidDxt3 ? squish::kDxt3 : squish::kDxt5);
  // Takes the largest channel error of the reference, so the tool is not blamed for what
  // compression lost. If that error is 20, the tool may be off by up to 26.
  for (size_t i = 0; i < reference.size(); ++i) f.tolerance = std::max(f.tolerance, std::abs(reference[i] - f.expected[i]));
  f.tolerance += 6;
  return f;
}

TEST(TidTool, PngOfEveryFormatMatchesTheSourcePixels) {
  // Widths and heights that aren't multiples of 4 leave partial DXT blocks at the edges, and the
  // odd 7 x 3 palette image ends on half a byte. The two swizzled DXT images have power-of-two
  // sides.
  std::vector<Fixture> fixtures = {
      direct32(7, 5, false, false, false, qv::Endian::Little),
      direct32(7, 5, true, true, true, qv::Endian::Big),
      direct32(16, 4, true, false, false, qv::Endian::Little),
      palette(9, 6, 8, false, false),
      palette(16, 8, 8, true, true),
      palette(7, 3, 4, true, false),
      palette(8, 8, 4, false, true),
      dxt(10, 6, kTidDxt1, false, qv::Endian::Little),
      dxt(10, 6, kTidDxt3, false, qv::Endian::Big),
      dxt(10, 6, kTidDxt5, false, qv::Endian::Little),
      dxt(16, 8, kTidDxt1, true, qv::Endian::Little),
      dxt(8, 16, kTidDxt5, true, qv::Endian::Big),
  };
  qvtest::TempDir dir;
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.what);
    const std::string tid = dir.file("in.tid"), png = dir.file("out.png");
    ASSERT_TRUE(qvtools::writeFile(tid, qvtools::writeTid(f.doc)));
    // The rounds share one output path. Without this, a run that wrote nothing could pass its
    // check with the previous picture.
    std::remove(png.c_str());
    const auto r = qvtest::runQvtool("tid png " + qvtest::quoted(tid) + " " + qvtest::quoted(png), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    qvtest::PngImage out;
    ASSERT_TRUE(qvtest::readPng(png, out));
    ASSERT_EQ(out.width, f.doc.images[0].width);
    ASSERT_EQ(out.height, f.doc.images[0].height);
    // The loop below indexes both arrays with one counter, so their sizes must match first.
    ASSERT_EQ(out.rgba.size(), f.expected.size());
    int worst = 0;
    for (size_t i = 0; i < out.rgba.size(); ++i) worst = std::max(worst, std::abs(out.rgba[i] - f.expected[i]));
    EXPECT_LE(worst, f.tolerance);
  }
}

TEST(TidTool, InfoListsHeaderAndRecordsAndDamageGivesOneLine) {
  qvtest::TempDir dir;
  const std::string tid = dir.file("faces.tid");
  // 10 x 6 in DXT5 gives the size of 96 looked for below: six blocks of 16 bytes.
  Fixture f = dxt(10, 6, kTidDxt5, false, qv::Endian::Big);
  f.doc.images[0].name = "face_01";
  // The two wrap values differ, so printing them in the wrong order would show.
  f.doc.images[0].wrapU = 3;
  f.doc.images[0].wrapV = 1;
  f.doc.linearFilter = true;
  ASSERT_TRUE(qvtools::writeFile(tid, qvtools::writeTid(f.doc)));
  auto r = qvtest::runQvtool("tid info " + qvtest::quoted(tid), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // Big-endian, linear filter and extended header are settings switched on here. RGBA and the
  // first "linear" stand for channel order and layout.
  EXPECT_NE(r.out.find("TID flags 0x91 (big-endian, RGBA, linear, linear filter, extended header)"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("image 0 \"face_01\": 10 x 6, 32 bits, 1 levels, size 96"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("format 7 DXT5, pixel format 0x4, fourcc DXT5, wrap 3/1"), std::string::npos) << r.out;

  // Truncated at many points: always one line on standard error and a failing status.
  auto bytes = qvtools::writeTid(f.doc);
  // The cuts run from an empty file, through one that ends inside the header, to one that lacks
  // just the last byte.
  for (size_t n : {size_t{0}, size_t{5}, size_t{40}, size_t{120}, bytes.size() - 1}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(qvtools::writeFile(tid, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))));
    for (const char* action : {"info", "png"}) {
      // Only png takes an output path, so info gets the input alone.
      const std::string args = std::string("tid ") + action + " " + qvtest::quoted(tid) +
                               (std::string(action) == "png" ? " " + qvtest::quoted(dir.file("x.png")) : "");
      r = qvtest::runQvtool(args, dir);
      EXPECT_NE(r.status, 0);
      // Exactly one newline, so a failure reported twice, by the reader and again by the tool,
      // would not pass.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find("faces.tid"), std::string::npos) << r.err;
    }
  }
  // A format it cannot decode is refused with its name.
  qvtools::TidDocument lumi;
  lumi.extended = true;
  qvtools::TidWriterImage img;
  img.width = img.height = 4;
  img.bitDepth = 16;
  img.pixelFormatFlags = kTidPfLuminance;
  // 4 x 4 texels of 16 bits need these 32 bytes. The file is complete, so the refusal must come
  // from its format and not from missing data.
  img.data.assign(32, 0);
  lumi.images.push_back(img);
  ASSERT_TRUE(qvtools::writeFile(tid, qvtools::writeTid(lumi)));
  r = qvtest::runQvtool("tid png " + qvtest::quoted(tid) + " " + qvtest::quoted(dir.file("x.png")), dir);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("LUMI"), std::string::npos) << r.err;
}

}  // namespace
