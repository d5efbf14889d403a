// qvtool portrait: the sample portrait's face and motion listings are golden files, their byte-order twins
// differ only in the byte-order line, and a damaged motion is one line on standard error.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ByteWriter.h"
#include "PortraitFixture.h"
#include "PortraitMotionWriter.h"
#include "PortraitSampleFace.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace portraittest {
namespace {

// Reads the file afresh at each call, so a comparison made after an update run sees the listing
// just written.
std::string golden() { return qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt"); }

TEST(PortraitTool, TheExampleInfoIsTheGoldenListingInEitherByteOrder) {
  qvtest::TempDir dir;
  const std::string little = dir.file("face.mpb"), big = dir.file("face_big.mpb");
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(little), dir).status, 0);
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(big) + " --big-endian", dir).status, 0);
  const qvtest::ToolResult a = qvtest::runQvtool("portrait info " + qvtest::quoted(little), dir);
  ASSERT_EQ(a.status, 0) << a.err;
  // With QV_UPDATE_GOLDEN set, the new listing replaces the golden file before the comparison
  // below, so in such a run that comparison holds by construction and the big-endian one still has
  // to match.
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
    qvtools::writeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt",
                       std::vector<uint8_t>(a.out.begin(), a.out.end()));
  EXPECT_EQ(a.out, golden());
  const qvtest::ToolResult b = qvtest::runQvtool("portrait info " + qvtest::quoted(big), dir);
  ASSERT_EQ(b.status, 0) << b.err;
  std::string expected = a.out;
  // The 17 characters replaced are exactly "byte-order little". If the listing lacked that text,
  // find would give npos and replace would throw instead of leaving a plain mismatch.
  expected.replace(expected.find("byte-order little"), 17, "byte-order big");
  EXPECT_EQ(b.out, expected);
  // Little-endian is what the command writes without an option, and --little is not an option it
  // accepts. Status 2 marks wrong arguments, where status 1 marks input that was read and refused.
  EXPECT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(big) + " --little", dir).status, 2);
}

TEST(PortraitTool, TheExampleMotionListingIsGoldenInEitherByteOrder) {
  qvtest::TempDir dir;
  const std::string little = dir.file("0001.amb"), big = dir.file("0001_big.amb");
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(little) + " --motion", dir).status, 0);
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(big) + " --motion --big-endian", dir).status, 0);
  const qvtest::ToolResult a = qvtest::runQvtool("portrait motion " + qvtest::quoted(little), dir);
  ASSERT_EQ(a.status, 0) << a.err;
  const std::string goldenPath = std::string(QV_PORTRAIT_GOLDEN_DIR) + "/motion_example.txt";
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
    qvtools::writeFile(goldenPath, std::vector<uint8_t>(a.out.begin(), a.out.end()));
  EXPECT_EQ(a.out, qvtest::readWholeFile(goldenPath));
  const qvtest::ToolResult b = qvtest::runQvtool("portrait motion " + qvtest::quoted(big), dir);
  ASSERT_EQ(b.status, 0) << b.err;
  std::string expected = a.out;
  expected.replace(expected.find("byte-order little"), 17, "byte-order big");
  EXPECT_EQ(b.out, expected);

  qvtools::PortraitMotionDocument d = qvtools::portraitMotionDocument(5, 16, 3, 4);
  // Only the declared count is altered. The reader works out 49 from the expression and part
  // tracks, so 50 must be refused before any of the listing is printed, which is why standard
  // output has to be empty.
  d.trackNumField = 50;
  const std::string bad = dir.file("bad.amb");
  ASSERT_TRUE(qvtools::writeFile(bad, qvtools::writePortraitMotion(d)));
  const qvtest::ToolResult c = qvtest::runQvtool("portrait motion " + qvtest::quoted(bad), dir);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_EQ(c.err, "qvtool portrait motion: " + bad +
                       ": motion: 50 tracks where 16 expression and 3 part tracks make 49\n");
  // Render arguments are checked before the helper starts.
  for (const char* args : {"portrait render face.mpb tex.tid", "portrait render f t o.png --ms soon",
                           "portrait render f t o.png --motion", "portrait render f t o.png --seed 3"})
    EXPECT_EQ(qvtest::runQvtool(args, dir).status, 2) << args;
}

// Faces whose numbers are damaged: one with not-a-number in a texture rectangle is refused with the
// reason, one whose idle divisor is a subnormal (a word 1 read as a float) is drawn with the default
// divisor; neither ends the helper with a signal.
TEST(PortraitTool, DamagedNumbersEndTheRenderWithALine) {
  qvtest::TempDir dir;
  // The damaged face is a seed file shared with the fuzzing set, and the texture is written here,
  // so the first render can fail only for the face's own numbers.
  const std::string texture = dir.file("tex_all.tid"), damaged = std::string(QV_FUZZ_SEEDS_DIR) +
                                                                    "/fuzz_portrait_face/portrait-nan-face.mpb";
  ASSERT_TRUE(qvtools::writeFile(texture, qvtools::portraitSampleTexture()));
  // SDL's offscreen driver lets the helper run on a machine without a display. The variable has to
  // be set for the process, so the whole command line is built here and run with runCommand
  // instead of runQvtool.
  const std::string render = "env SDL_VIDEODRIVER=offscreen " + qvtest::quoted(QV_QVTOOL_PATH) + " portrait render ";
  const qvtest::ToolResult refused =
      qvtest::runCommand(render + qvtest::quoted(damaged) + " " + qvtest::quoted(texture) + " " +
                             qvtest::quoted(dir.file("refused.png")),
                         dir, "refused");
  // An orderly refusal is status 1. A helper ended by a signal would give another status, and the
  // expected line names the section, the rectangle and the value so that a broken file can be
  // traced.
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_EQ(refused.err, "qvtool portrait render: " + damaged +
                             ": portrait: section 12: texture rectangle 11 value 0 is not a finite number\n");

  qvtools::PortraitFaceDocument d = qvtools::portraitSampleFace();
  // This is the smallest positive float, so it passes a test for zero or for a negative number,
  // yet 1 divided by it is about 7e44, beyond the float range, and gives infinity. The divisor has
  // to be judged by its size.
  d.settings.idleSpeedDiv = 1.4e-45f;
  const std::string face = dir.file("face.mpb"), png = dir.file("drawn.png");
  ASSERT_TRUE(qvtools::writeFile(face, qvtools::writePortraitFace(d)));
  const qvtest::ToolResult drawn = qvtest::runCommand(
      render + qvtest::quoted(face) + " " + qvtest::quoted(texture) + " " + qvtest::quoted(png), dir, "drawn");
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  // Status 0 alone would not show that a picture was written, so the file is decoded and its width
  // checked.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(png, picture));
  EXPECT_EQ(picture.width, 960u);
}

}  // namespace
}  // namespace portraittest
