// The sample data holds the example portrait where the event scenes look for portrait 1: the face file
// checks out as the golden listing when read from the GAME archive, its texture atlas has the size the
// face data gives, and its motion is the example motion.

#include <gtest/gtest.h>

#include <string>

#include "SampleProgram.h"

namespace {

using qvtest::quoted;

class PortraitSample : public qvtest::SampleDataTest {};

TEST_F(PortraitSample, TheSampleFaceAndItsTextureAreInTheGameArchive) {
  const std::string pack = quoted(data() + "/data/GAME.cpk");
  const qvtest::ToolResult face =
      qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " portrait info --pack " + pack + " EVENT/MP/0001/face.mpb", dir_,
                         "face");
  ASSERT_EQ(face.status, 0) << face.err;
  EXPECT_EQ(face.out, qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt"));
  const qvtest::ToolResult texture = qvtest::runCommand(
      quoted(QV_QVTOOL_PATH) + " tid info --pack " + pack + " EVENT/MP/0001/tex_all.tid", dir_, "texture");
  ASSERT_EQ(texture.status, 0) << texture.err;
  EXPECT_NE(texture.out.find("256 x 256, 32 bits"), std::string::npos) << texture.out;
  EXPECT_NE(face.out.find("texture-size 256 256\n"), std::string::npos);
  const qvtest::ToolResult motion = qvtest::runCommand(
      quoted(QV_QVTOOL_PATH) + " portrait motion --pack " + pack + " EVENT/MP/0001/anm/0001.amb", dir_, "motion");
  ASSERT_EQ(motion.status, 0) << motion.err;
  EXPECT_EQ(motion.out, qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/motion_example.txt"));
}

}  // namespace
