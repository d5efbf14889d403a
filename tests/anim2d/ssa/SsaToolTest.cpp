// qvtool ssa: the listing of writer-made files, the example, and one frame drawn through the engine
// by the helper program.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "PackWriter.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SsaWriter.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

TEST(SsaTool, InfoListsPartsFramesLoopAndUserKeys) {
  qvtest::TempDir dir;
  const std::string file = dir.file("a.ssa");
  ASSERT_TRUE(qvtools::writeFile(file, qvtools::writeSsa(qvtools::ssaExampleAnimation())));
  const qvtest::ToolResult r = qvtest::runQvtool("ssa info " + quoted(file), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames 60 fps 30 scale 1000 parts 6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("loop 0 60\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("part 2 \"spinner\" type=2 id=1 parent=-1 texture=0 blend=0 children=3 tracks=PRIO:1,ANGL:2,HIDE:1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ukey 0 60 0 \"#frame-jump[0]\"\n"), std::string::npos) << r.out;

  // Refused input: one line with the reader's reason, status 1; a bad command line, status 2.
  ASSERT_TRUE(qvtools::writeFile(dir.file("b.ssa"), {'S', 'S', 'A', 'D', 0, 0x14, 3, 0}));
  const qvtest::ToolResult bad = qvtest::runQvtool("ssa info " + quoted(dir.file("b.ssa")), dir);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("qvtool ssa info: "), std::string::npos) << bad.err;
  EXPECT_EQ(qvtest::runQvtool("ssa info", dir).status, 2);
  EXPECT_EQ(qvtest::runQvtool("ssa render a.ssa -3 out.png", dir).status, 2);
}

// A parse the program accepts with parts missing says where it stopped; the parts it never read are
// listed as such, not as zeroed records. Every refusal carries the reader's "ssa:" reason.
TEST(SsaTool, InfoSaysWhereAParseStopped) {
  qvtest::TempDir dir;
  qvtools::SsaWriterDocument d;
  d.frameCount = 10;
  d.parts.push_back(qvtools::ssaWriterRoot());
  for (int i = 0; i < 3; ++i) d.parts.push_back(qvtools::ssaWriterPart("p" + std::to_string(i), i, -1, {0, 0, 8, 8}, 0, 0));
  d.parts[2].extra.push_back({"NAME", std::vector<uint8_t>(16, 'x'), {}});
  const std::vector<uint8_t> named = qvtools::writeSsa(d);
  ASSERT_TRUE(qvtools::writeFile(dir.file("stop.ssa"), named));
  const qvtest::ToolResult stop = qvtest::runQvtool("ssa info " + quoted(dir.file("stop.ssa")), dir);
  ASSERT_EQ(stop.status, 0) << stop.err;
  const std::string header("NAME\x10\0\0\0", 8);
  const std::string at = std::to_string(std::string(named.begin(), named.end()).find(header));
  EXPECT_NE(stop.out.find("stopped at part 2, chunk \"NAME\" at byte " + at + ": shorter than its field\n"),
            std::string::npos)
      << stop.out;
  EXPECT_NE(stop.out.find("part 2 \"p1\""), std::string::npos) << stop.out;
  EXPECT_NE(stop.out.find("part 3 not read\n"), std::string::npos) << stop.out;

  d.parts[2].extra.clear();
  d.partCount = 5;
  ASSERT_TRUE(qvtools::writeFile(dir.file("short.ssa"), qvtools::writeSsa(d)));
  const qvtest::ToolResult cut = qvtest::runQvtool("ssa info " + quoted(dir.file("short.ssa")), dir);
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("stopped at the end of the data after part 3\npart 0 "), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("part 3 \"p2\""), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("part 4 not read\n"), std::string::npos) << cut.out;

  // A header followed by padding alone holds no part.
  std::vector<uint8_t> empty = qvtools::writeSsa(d);
  empty.resize(32);
  empty.resize(40, 0);
  ASSERT_TRUE(qvtools::writeFile(dir.file("empty.ssa"), empty));
  const qvtest::ToolResult none = qvtest::runQvtool("ssa info " + quoted(dir.file("empty.ssa")), dir);
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find(": ssa: the body holds no part\n"), std::string::npos) << none.err;
}

TEST(SsaTool, RenderDrawsOneFrameOfTheExample) {
  qvtest::TempDir dir;
  const std::string ssa = dir.file("loading.ssa"), tid = dir.file("tex.tid"), png = dir.file("out.png");
  ASSERT_EQ(qvtest::runQvtool("ssa example " + quoted(ssa) + " " + quoted(tid), dir).status, 0);
  const qvtest::ToolResult r =
      qvtest::runCommand("env SDL_VIDEODRIVER=offscreen " + quoted(QV_QVTOOL_PATH) + " ssa render " + quoted(ssa) +
                             " 0 " + quoted(png) + " --texture " + quoted(tid),
                         dir, "render");
  ASSERT_EQ(r.status, 0) << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(png, picture));
  ASSERT_EQ(picture.width, 960u);
  ASSERT_EQ(picture.height, 544u);
  const auto pixel = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * picture.width + x) * 4;
    return std::vector<int>{picture.rgba[i], picture.rgba[i + 1], picture.rgba[i + 2]};
  };
  // Frame 0: the red dot 40 pixels right of the centre, the green one below left; black far away.
  const std::vector<int> red = pixel(520, 272), green = pixel(460, 307), corner = pixel(10, 10);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  EXPECT_GT(green[1], 200);
  EXPECT_LT(green[0], 60);
  EXPECT_EQ(corner, (std::vector<int>{0, 0, 0}));
  // The glow at the centre is added over black: a light blue.
  const std::vector<int> glow = pixel(480, 272);
  EXPECT_GT(glow[2], glow[0]);
  EXPECT_GT(glow[2], 20);

  // From a pack, with a frame past the end refused.
  qvtools::PackWriter pack;
  ASSERT_TRUE(pack.addFile("anim/loading.ssa", qvtools::writeSsa(qvtools::ssaExampleAnimation())));
  ASSERT_TRUE(pack.addFile("anim/tex.tid", qvtools::ssaExampleTexture()));
  ASSERT_TRUE(pack.write(dir.file("P")));
  const std::string packed = "env SDL_VIDEODRIVER=offscreen " + quoted(QV_QVTOOL_PATH) + " ssa render --pack " +
                             quoted(dir.file("P.cpk")) + " /anim/loading.ssa ";
  const qvtest::ToolResult fromPack =
      qvtest::runCommand(packed + "30 " + quoted(dir.file("p.png")) + " --texture /anim/tex.tid", dir, "pack");
  EXPECT_EQ(fromPack.status, 0) << fromPack.err;
  const qvtest::ToolResult late = qvtest::runCommand(packed + "61 " + quoted(dir.file("q.png")), dir, "late");
  EXPECT_EQ(late.status, 1);
  EXPECT_NE(late.err.find("frame 61 is outside 0..60"), std::string::npos) << late.err;
}

}  // namespace
