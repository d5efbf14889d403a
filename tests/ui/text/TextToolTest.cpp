// qvtool font render draws markup through the text engine: tags colour and break the text and are
// not drawn as letters.

#include <gtest/gtest.h>

#include <string>

#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

TEST(TextTool, QvtoolRendersMarkupAsAWindowShowsIt) {
  qvtest::TempDir dir;
  qvtest::ToolResult r = qvtest::runQvtool("sample " + quoted(dir.file("data")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string font = "--pack " + quoted(dir.file("data/data/SYSTEM.cpk")) + " window/font/sysfont.ffu ";
  const std::string png = dir.file("m.png");
  r = qvtest::runQvtool("font render " + font + quoted("#FontColor[3]Red#FontColorB##1#nWhite#Zork") + " " + quoted(png),
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // R, e, d, #, 1, W, h, i, t, e and the four letters of the unknown tag's name.
  EXPECT_NE(r.out.find("14 glyphs drawn, 0 characters without a glyph"), std::string::npos) << r.out;
  qvtest::PngImage image;
  ASSERT_TRUE(qvtest::readPng(png, image));
  EXPECT_EQ(image.height, 2u * 22u + 8u) << "two lines and the margins";
  int red = 0, white = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const int cr = image.rgba[i], cg = image.rgba[i + 1];
    red += cr > 180 && cg < 90 ? 1 : 0;
    white += cr > 180 && cg > 180 ? 1 : 0;
  }
  EXPECT_GT(red, 20) << "text colour 3 is red";
  EXPECT_GT(white, 20);
}

}  // namespace
