// Every qvtool info command prints the names it takes from a file through one escaping: a name holding
// an escape sequence, a line break, a quote and a backslash must neither recolour the terminal nor
// split its record.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "CwdWriter.h"
#include "FaceAnimeWriter.h"
#include "Ism2Writer.h"
#include "MaWriter.h"
#include "MovieWriter.h"
#include "RunQvtool.h"
#include "SsaWriter.h"
#include "TempDir.h"
#include "TidWriter.h"

namespace {

using qvtest::quoted;

const std::string kName = "\x1b[31mred\nline\"q\\";
const std::string kEscaped = "\\x1b[31mred\\x0aline\\\"q\\\\";

std::vector<uint8_t> ssaFile() {
  qvtools::SsaWriterDocument d;
  d.frameCount = 10;
  d.parts.push_back(qvtools::ssaWriterRoot());
  d.parts.push_back(qvtools::ssaWriterPart(kName, 0, -1, {0, 0, 16, 16}, 0, 0));
  return qvtools::writeSsa(d);
}

std::vector<uint8_t> maFile() {
  qvtools::MaWriterDocument d;
  d.textures.push_back({kName, 256, 256});
  qvtools::MaWriterGroup g;
  g.layers.push_back(qvtools::maGridLayer(kName, 1, 1, 16, 16));
  d.groups.push_back(g);
  return qvtools::writeMa(d);
}

std::vector<uint8_t> faceFile() {
  qvtools::FaceAnimeDocument d = qvtools::faceAnimeExampleDocument();
  d.textureNames[0] = kName;
  return qvtools::writeFaceAnime(d);
}

std::vector<uint8_t> cwdFile() {
  qvtools::CwdDocument d;
  qvtools::CwdWriterEntry e;
  e.kind = 1;
  e.name = kName;
  d.entries.push_back(e);
  d.resources.push_back({kName, 1});
  return qvtools::writeCwd(d);
}

std::vector<uint8_t> tidFile() {
  qvtools::TidDocument d;
  qvtools::TidWriterImage image;
  image.name = kName;
  image.width = image.height = 4;
  image.data.assign(4 * 4 * 4, 0x80);
  d.images.push_back(image);
  return qvtools::writeTid(d);
}

std::vector<uint8_t> ism2File() {
  qvtools::Ism2Document d = qvtools::ism2ExampleModel(qv::Endian::Little);
  d.nodes[1].name = kName;
  return qvtools::writeIsm2(d);
}

std::vector<uint8_t> movieFile() {
  qvtools::MovieDocument d;
  d.frames = 2;
  d.audio = false;
  d.title = kName;
  std::string why;
  std::vector<uint8_t> bytes = qvtools::writeMovie(d, &why);
  EXPECT_FALSE(bytes.empty()) << why;
  return bytes;
}

TEST(InfoNamesTool, EveryInfoCommandEscapesTheNamesOfItsFile) {
  qvtest::TempDir dir;
  const struct {
    const char* command;
    std::function<std::vector<uint8_t>()> write;
    const char* record;  // the start of a line that carries the name, escaped, right after it
  } cases[] = {
      {"ssa", ssaFile, "part 1 \""},
      {"ma", maFile, "  0: \""},
      {"ma", maFile, "    layer \""},
      {"face", faceFile, "texture 0 \""},
      {"cwd", cwdFile, "entry 0 \""},
      {"cwd", cwdFile, "resource 0 \""},
      {"tid", tidFile, "image 0 \""},
      {"ism2", ism2File, "node 1 "},
      {"movie", movieFile, "title: \""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + ": " + c.record);
    const std::string file = dir.file(std::string("named.") + c.command);
    ASSERT_TRUE(qvtools::writeFile(file, c.write()));
    const qvtest::ToolResult r = qvtest::runQvtool(std::string(c.command) + " info " + quoted(file), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n" + std::string(c.record) + kEscaped), std::string::npos) << r.out;
    // Nothing of the name reaches the terminal raw: no control byte but the line ends.
    for (char ch : r.out) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7F)) << static_cast<int>(ch);
  }
}

}  // namespace
