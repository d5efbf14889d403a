// qvtool ma info on writer-made files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "MaWriter.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

// The tool exits with 0 after listing a file, 1 when the data is refused and 2 when no file is
// named. The reason for a refusal goes to the error output.
TEST(MaTool, InfoListsTexturesLayersBonesAndWork) {
  qvtest::TempDir dir;
  const std::string file = dir.file("a.ma");
  ASSERT_TRUE(qvtools::writeFile(file, qvtools::writeMa(qvtools::maSamplePicture(2))));
  const qvtest::ToolResult r = qvtest::runQvtool("ma info " + quoted(file), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("textures: 2\n  0: \"part0.png\" 512x512\n"), std::string::npos) << r.out;
  // The counts fit a grid of 12 x 12 quads: 13 x 13 = 169 vertices, 144 quads and 2 x 12 x 13 =
  // 312 edges.
  EXPECT_NE(r.out.find("layer \"cape\": evaluator 2, vertices 169, quads 144, edges 312"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bone 3: parent 2, flags 0x2, motions 2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("play work: "), std::string::npos) << r.out;

  std::vector<uint8_t> bad = qvtools::writeMa(qvtools::maSamplePicture(2));
  // The word at 28 is the group count. The table offset stays valid, so it is the length of the
  // table that runs past the end.
  qvtools::patchU32(bad, 28, 1000);  // more groups than the file holds
  ASSERT_TRUE(qvtools::writeFile(dir.file("b.ma"), bad));
  const qvtest::ToolResult refused = qvtest::runQvtool("ma info " + quoted(dir.file("b.ma")), dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("group table outside the data"), std::string::npos) << refused.err;
  EXPECT_EQ(qvtest::runQvtool("ma info", dir).status, 2);
}

}  // namespace
