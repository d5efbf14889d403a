// Fonts made from a TrueType font by the project's tools: the FreeType conversion, qvtool font make,
// info and render, and the system font of the sample data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "FfuTrueType.h"
#include "FfuWriter.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleSet.h"
#include "TempDir.h"
#include "ui/font/FfuFile.h"
#include "ui/font/FuzFont.h"

namespace {

using qvtest::quoted;

// Runs the font tools over a real TrueType font and reads the results back through the game's own
// font reader. Conversion is called directly in the first test; the others run qvtool commands in
// a temporary directory and check exit status, printed text and the pixels of a PNG. Codes are
// looked up in two steps, index then record, so a null answer covers both a code without a glyph
// and a record that cannot be read; a found glyph is filled into the caller's storage, which the
// next lookup overwrites.
const FfuGlyph* glyphOf(const FfuFont& f, uint32_t code, FfuGlyph& out) {
  const int32_t index = ffuFindGlyph(f, code);
  return index >= 0 && ffuGlyph(f, static_cast<uint32_t>(index), out) ? &out : nullptr;
}

// A byte can hold more than one pixel, so this tells that something is drawn, not how much; a
// glyph of size 0 gives false without touching the bitmap.
bool hasInk(const FfuGlyph& g) {
  for (uint16_t i = 0; i < g.size; ++i)
    if (g.bitmap[i] != 0) return true;
  return false;
}

TEST(FontTools, ATrueTypeFontBecomesShiftJisOrUtf8Glyphs) {
  qvtools::FfuFromFontOptions options;
  options.pixelHeight = 24;
  qvtools::FfuDocument doc;
  std::string error;
  ASSERT_TRUE(qvtools::ffuFromTrueType(qvtools::kFfuSampleFontPath, options, doc, error)) << error;
  EXPECT_EQ(doc.cellHeight, 24);
  const std::vector<uint8_t> bytes = qvtools::writeFfu(doc, &error);
  FfuFont f;
  ASSERT_TRUE(ffuOpen(f, bytes.data(), bytes.size())) << error;
  EXPECT_EQ(f.textEncoding, kFfuTextSjis);
  FfuGlyph g;
  ASSERT_NE(glyphOf(f, 'H', g), nullptr);
  EXPECT_TRUE(hasInk(g));
  EXPECT_GT(g.width, 8);
  EXPECT_LE(g.height, 24);
  ASSERT_NE(glyphOf(f, ' ', g), nullptr);
  EXPECT_GT(g.width, 0) << "a space advances";
  EXPECT_EQ(g.height, 0);
  ASSERT_NE(glyphOf(f, 0x83BF, g), nullptr) << "Greek alpha in Shift-JIS";
  EXPECT_TRUE(hasInk(g));
  EXPECT_EQ(glyphOf(f, 0x88A0, g), nullptr) << "no kanji in this font";

  options.textEncoding = 1;
  ASSERT_TRUE(qvtools::ffuFromTrueType(qvtools::kFfuSampleFontPath, options, doc, error)) << error;
  const std::vector<uint8_t> utf8 = qvtools::writeFfu(doc, &error);
  ASSERT_TRUE(ffuOpen(f, utf8.data(), utf8.size()));
  EXPECT_EQ(f.textEncoding, kFfuTextUtf8);
  // Multi-byte codes are the character's bytes joined with the first one highest: U+03B1 is CE B1
  // in UTF-8, hence 0xCEB1.
  ASSERT_NE(glyphOf(f, 0xCEB1, g), nullptr) << "alpha as its UTF-8 bytes";
  ASSERT_NE(glyphOf(f, 0xC3A9, g), nullptr) << "e acute";

  EXPECT_FALSE(qvtools::ffuFromTrueType("/nonexistent/font.ttf", options, doc, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(FontTools, QvtoolMakesDescribesAndDrawsAFont) {
  qvtest::TempDir dir;
  const std::string ffu = dir.file("sys.ffu"), png = dir.file("text.png");
  qvtest::ToolResult r = qvtest::runQvtool(
      "font make " + quoted(qvtools::kFfuSampleFontPath) + " " + quoted(ffu) + " --size 22", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("cell 22 x 22"), std::string::npos) << r.out;

  r = qvtest::runQvtool("font info " + quoted(ffu), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("text encoding 0 (Shift-JIS), pixel encoding 3 (4 bits a pixel)"), std::string::npos) << r.out;
  // 0x7E - 0x20 + 1 = 95 printable ASCII codes, which form range 0 starting at glyph 0.
  EXPECT_NE(r.out.find("single-byte glyphs 95"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("range 0: 0x20..0x7E (95 codes) from glyph 0"), std::string::npos) << r.out;

  r = qvtest::runQvtool("font render " + quoted(ffu) + " " + quoted("Hi\nαβ 日") + " " + quoted(png), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // 'H', 'i', the two Greek letters and the space make five; the line break is not counted, and
  // the kanji is the one without a glyph.
  EXPECT_NE(r.out.find("5 glyphs drawn, 1 character without a glyph"), std::string::npos) << r.out;
  qvtest::PngImage image;
  ASSERT_TRUE(qvtest::readPng(png, image));
  EXPECT_EQ(image.height, 2u * 22u + 8u) << "two lines and the margins";
  int bright = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) bright += image.rgba[i] > 200 ? 1 : 0;
  EXPECT_GT(bright, 40) << "white glyph pixels over the dark background";
  // The left stem of "H" is a column of ink near the left margin on the first line.
  int stem = 0;
  // The margin is 4 pixels, so the first line spans rows 4 to 25; six columns are searched, and
  // ten bright pixels among those 132 are enough.
  for (uint32_t y = 4; y < 4 + 22; ++y)
    for (uint32_t x = 4; x < 10; ++x) stem += image.rgba[(y * image.width + x) * 4] > 200 ? 1 : 0;
  EXPECT_GE(stem, 10);

  // What a modder reads of an odd font: no single-byte glyphs, a one-code range, an empty range and a
  // glyph whose bitmap lies outside the file.
  qvtools::FfuDocument doc;
  doc.cellWidth = doc.cellHeight = 10;
  doc.topTrim = 2;
  doc.bottomTrim = 7;
  doc.glyphs.push_back(qvtools::ffuSolidGlyph(0x8140, 8, 8, 15));
  doc.glyphs.push_back(qvtools::ffuSolidGlyph(0x82A0, 8, 8, 15));
  doc.glyphs.push_back(qvtools::ffuSolidGlyph(0x82A1, 8, 8, 15));
  std::vector<uint8_t> odd = qvtools::writeFfu(doc);
  FfuFont f;
  ASSERT_TRUE(ffuOpen(f, odd.data(), odd.size()));
  // Range records are 12 bytes: first code, end code at +4 and glyph index at +8. The end is
  // exclusive, so lowering it from 0x82A2 to the first code 0x82A0 leaves nothing in the range.
  qvtools::patchU32(odd, f.rangeOffset + 12 + 4, 0x82A0);   // the second range becomes empty
  // The offset counts from the bitmap area, and 0x10000 lies far past this small file. The glyphs
  // of the emptied range are not reached, so the damage count below is 1.
  qvtools::patchU32(odd, f.glyphOffset + 4, 0x10000);       // the first glyph's bitmap leaves the file
  qvtools::writeFile(dir.file("odd.ffu"), odd);
  r = qvtest::runQvtool("font info " + quoted(dir.file("odd.ffu")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("single-byte glyphs 0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("range 0: 0x8140..0x8140 (1 code) from glyph 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("range 1: no codes (first 0x82A0, end 0x82A0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("damaged glyphs 1 (drawn as missing)"), std::string::npos) << r.out;

  std::vector<uint8_t> broken(64, 0);
  qvtools::writeFile(dir.file("broken.ffu"), broken);
  r = qvtest::runQvtool("font info " + quoted(dir.file("broken.ffu")), dir);
  // Exit status 1 is for a file the tool cannot use, 2 for a command line without a subcommand.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("signature"), std::string::npos) << r.err;
  r = qvtest::runQvtool("font render " + quoted(dir.file("broken.ffu")) + " A " + quoted(png), dir);
  EXPECT_EQ(r.status, 1);
  r = qvtest::runQvtool("font", dir);
  EXPECT_EQ(r.status, 2);
}

TEST(FontTools, TheSampleDataCarriesAReadableSystemFont) {
  qvtest::TempDir dir;
  ASSERT_FALSE(qvtest::sampleSet().empty());
  const std::string font = quoted(qvtest::sampleSet() + "/data/SYSTEM.cpk");
  qvtest::ToolResult r = qvtest::runQvtool("font info --pack " + font + " window/font/sysfont.ffu", dir);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("cell 22 x 22"), std::string::npos) << r.out;
  r = qvtest::runQvtool("font render --pack " + font + " window/font/sysfont.ffu Quorvale " + quoted(dir.file("q.png")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The word has eight letters, so a full count shows that the sample font covers them.
  EXPECT_NE(r.out.find("8 glyphs drawn, 0 characters"), std::string::npos) << r.out;
}

}  // namespace
