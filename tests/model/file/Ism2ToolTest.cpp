// qvtool ism2 info on writer-made models: its output is a fixed format that reviewers and scripts
// compare, so the whole text is checked.

#include <gtest/gtest.h>

#include <string>

#include "ByteWriter.h"
#include "Ism2Writer.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;
using qvtest::runQvtool;

// The order line is left out because it alone differs between byte orders; the test puts it in
// front. A dash stands for a root's parent and for a material without textures.
const char* const kInfo =
    "node 0 root parent=-\n"
    "node 1 spine parent=0\n"
    "node 2 head parent=1\n"
    "material body textures=skin,cloth\n"
    "material face textures=face\n"
    "material trim textures=-\n"
    "shape 0.0 material=body indices=6\n"
    "shape 0.1 material=face indices=3\n"
    "shape 1.0 material=trim indices=3\n";

TEST(Ism2Tool, InfoPrintsTheSameModelInEitherByteOrder) {
  qvtest::TempDir dir;
  for (qv::Endian e : {qv::Endian::Little, qv::Endian::Big}) {
    const bool big = e == qv::Endian::Big;
    SCOPED_TRACE(big ? "big" : "little");
    const std::string file = dir.file(big ? "be.ism2" : "le.ism2");
    ASSERT_TRUE(qvtools::writeFile(file, qvtools::writeIsm2(qvtools::ism2ExampleModel(e))));
    const auto r = runQvtool("ism2 info " + quoted(file), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(big ? "order B\n" : "order L\n") + kInfo);
  }
}

TEST(Ism2Tool, TrianglesFollowTheirShapeAsShortestDecimals) {
  qvtest::TempDir dir;
  const std::string file = dir.file("model.ism2");
  // The tool writes its own example here, so a failed write must stop the test before info runs on
  // a file that isn't there.
  ASSERT_EQ(runQvtool("ism2 example " + quoted(file) + " --big-endian", dir).status, 0);
  const auto r = runQvtool("ism2 info " + quoted(file) + " --triangles", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Each tri line holds three corners of x y z, and a shape has a third as many of them as
  // indices: body's 6 give two. Its second triangle has the corners (0,0,0), (1,1,0) and
  // (0,1,0.5).
  EXPECT_EQ(r.out,
            "order B\n"
            "node 0 root parent=-\n"
            "node 1 spine parent=0\n"
            "node 2 head parent=1\n"
            "material body textures=skin,cloth\n"
            "material face textures=face\n"
            "material trim textures=-\n"
            "shape 0.0 material=body indices=6\n"
            "tri 0 0 0 1 0 0 1 1 0\n"
            "tri 0 0 0 1 1 0 0 1 0.5\n"
            "shape 0.1 material=face indices=3\n"
            "tri 0 1 0.5 1 1 0 1 0 0\n"
            "shape 1.0 material=trim indices=3\n"
            "tri 0 0 0 0 1 0 1 1 0\n");
}

TEST(Ism2Tool, ARefusedFileGivesOneErrorLine) {
  qvtest::TempDir dir;
  const std::string file = dir.file("cut.ism2");
  auto bytes = qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little));
  bytes.resize(bytes.size() / 2);
  ASSERT_TRUE(qvtools::writeFile(file, bytes));
  const auto r = runQvtool("ism2 info " + quoted(file), dir);
  EXPECT_NE(r.status, 0);
  // Output must stay empty, so a script never takes part of a model for a whole one.
  EXPECT_EQ(r.out, "");
  // Needed before the next check: on empty text find gives npos and size() - 1 wraps to the same
  // value, so they would compare equal.
  ASSERT_FALSE(r.err.empty());
  // The first newline is also the last character, which means exactly one finished line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("ISM2 image refused"), std::string::npos) << r.err;

  // A missing argument has its own status, 2; for a file that can't be opened any nonzero status
  // will do.
  EXPECT_EQ(runQvtool("ism2 info", dir).status, 2);
  EXPECT_NE(runQvtool("ism2 info " + quoted(dir.file("missing.ism2")), dir).status, 0);
}

}  // namespace
