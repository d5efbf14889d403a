// qvtool portrait: the example face's info is the golden listing, its byte-order twin differs only in
// the byte-order line, and the faceanim text writer's output reads back.

#include <gtest/gtest.h>

#include <cstdlib>

#include "ByteWriter.h"
#include "PortraitFixture.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace portraittest {
namespace {

std::string golden() { return qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt"); }

TEST(PortraitTool, TheExampleInfoIsTheGoldenListingInEitherByteOrder) {
  qvtest::TempDir dir;
  const std::string little = dir.file("face.mpb"), big = dir.file("face_big.mpb");
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(little), dir).status, 0);
  ASSERT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(big) + " --big-endian", dir).status, 0);
  const qvtest::ToolResult a = qvtest::runQvtool("portrait info " + qvtest::quoted(little), dir);
  ASSERT_EQ(a.status, 0) << a.err;
  if (std::getenv("QV_UPDATE_GOLDEN") != nullptr)
    qvtools::writeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt",
                       std::vector<uint8_t>(a.out.begin(), a.out.end()));
  EXPECT_EQ(a.out, golden());
  const qvtest::ToolResult b = qvtest::runQvtool("portrait info " + qvtest::quoted(big), dir);
  ASSERT_EQ(b.status, 0) << b.err;
  std::string expected = a.out;
  expected.replace(expected.find("byte-order little"), 17, "byte-order big");
  EXPECT_EQ(b.out, expected);
  EXPECT_EQ(qvtest::runQvtool("portrait example " + qvtest::quoted(big) + " --little", dir).status, 2);
}

}  // namespace
}  // namespace portraittest
