// Markup drawn through the text engine into a picture in memory, with the sample system font: tags
// colour and break the text and are not drawn as letters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleSet.h"
#include "SampleFont.h"
#include "TempDir.h"
#include "TextRender.h"
#include "ui/core/Wnd.h"

namespace {

TEST(TextTool, MarkupIsDrawnAsAWindowShowsIt) {
  std::vector<uint8_t> font;
  std::string error;
  ASSERT_TRUE(qvtools::sampleSystemFont(font, error)) << error;
  qvtools::TextRenderResult image;
  ASSERT_TRUE(qvtools::renderMarkup(font, "#FontColor[3]Red#FontColorB##1#nWhite#Zork", image, error)) << error;
  // R, e, d, #, 1, W, h, i, t, e and the four letters of the unknown tag's name.
  EXPECT_EQ(image.drawn, 14);
  EXPECT_EQ(image.missing, 0);
  EXPECT_EQ(image.height, 2 * 22 + 8) << "two lines and the margins";
  int red = 0, white = 0;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    const int cr = image.rgba[i], cg = image.rgba[i + 1];
    red += cr > 180 && cg < 90 ? 1 : 0;
    white += cr > 180 && cg > 180 ? 1 : 0;
  }
  EXPECT_GT(red, 20) << "text colour 3 is red";
  EXPECT_GT(white, 20);
  EXPECT_FALSE(wndIsInitialised()) << "the window system it set up is gone";

  std::vector<uint8_t> broken(64, 0);
  EXPECT_FALSE(qvtools::renderMarkup(broken, "A", image, error));
}

TEST(TextTool, QvtextDrawsMarkupFromAPackedFont) {
  qvtest::TempDir dir;
  ASSERT_FALSE(qvtest::sampleSet().empty());
  std::string qvtext = QV_QVTOOL_PATH;
  qvtext.replace(qvtext.rfind("qvtool"), 6, "qvtext");
  const std::string png = dir.file("m.png");
  qvtest::ToolResult r = qvtest::runCommand(qvtest::quoted(qvtext) + " --pack " + qvtest::quoted(qvtest::sampleSet() + "/data/SYSTEM.cpk") +
                                                " window/font/sysfont.ffu " + qvtest::quoted("#FontColor[3]Red#nab") + " " +
                                                qvtest::quoted(png),
                                            dir, "qvtext");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("5 letters with a glyph, 0 characters without a glyph"), std::string::npos) << r.out;
  qvtest::PngImage image;
  ASSERT_TRUE(qvtest::readPng(png, image));
  EXPECT_EQ(image.height, 2u * 22u + 8u);
  r = qvtest::runCommand(qvtest::quoted(qvtext) + " onlyone", dir, "qvtext");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
