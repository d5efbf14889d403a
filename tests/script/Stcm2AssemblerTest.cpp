// The assembler and disassembler: disassembly assembles back to the same bytes, also for images with
// regions the structured syntax cannot express; errors name their line.

#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace {

using qvtest::assembleScript;

const char* const kEverything = R"(
.export main main
.export "two words" table
.export table table
.resource tex "chara/face.tid"
.data table int row 2 = 1, -2, 3, 0x7fffffff
.data fl float = 0.1, -0, 1e+20, 0x7fc00001
.text msg "hi\x82\xa0\n" 12
main:
    local 1, 4
    set L0[2], fl
    add table[1][1], table[L0], T3
    call sub table[P0], @@msg, $tex
    cmd 61 {0x40000005, 1, 2}
    spawn @main, 3, T0
    return
sub:
    iff P0, 2, fl[1], @done
    addto P0, 1
done:
    return
.align 8
tail:
.bytes 01 02 03
)";

TEST(Stcm2Assembler, DisassemblyAssemblesToTheSameBytes) {
  const std::vector<uint8_t> first = assembleScript(kEverything);
  ASSERT_FALSE(first.empty());
  std::string text, error;
  ASSERT_TRUE(qvtools::stcm2Disassemble(first, text, error)) << error;
  std::vector<uint8_t> second;
  ASSERT_TRUE(qvtools::stcm2Assemble(text, second, error)) << error << "\n" << text;
  EXPECT_EQ(first, second) << text;
  EXPECT_NE(text.find(".export \"two words\" table"), std::string::npos);
  EXPECT_NE(text.find(" table[P0], @@t_"), std::string::npos) << text;
  EXPECT_NE(text.find(".data table int row 2 = 1, -2, 3, 2147483647"), std::string::npos) << text;
  EXPECT_NE(text.find("0.1, -0, 1e+20, 0x7fc00001"), std::string::npos) << text;
}

TEST(Stcm2Assembler, OddRegionsComeOutAsRawBytesAndStillRoundTrip) {
  std::vector<uint8_t> b = assembleScript(R"(
.export main main
.export g g
.data g int = 5, 6
main:
    set g[1], 3
    return
)");
  // A data length that is no whole number of elements.
  qvtest::setWordAt(b, kStcm2HeaderSize + 12, 7);
  std::string text, error;
  ASSERT_TRUE(qvtools::stcm2Disassemble(b, text, error)) << error;
  EXPECT_NE(text.find(".bytes"), std::string::npos) << text;
  std::vector<uint8_t> again;
  ASSERT_TRUE(qvtools::stcm2Assemble(text, again, error)) << error << "\n" << text;
  EXPECT_EQ(b, again) << text;
  // An export table with its unread word set, and one with an address argument pointing into it: the
  // table comes out as bytes under .export_table.
  std::vector<uint8_t> odd = b;
  qvtest::setWordAt(odd, qvtest::wordAt(odd, 32), 0x1234);
  std::vector<uint8_t> inside = assembleScript(R"(
.export main main
main:
    cmd 61 @main
    return
.exports
.bytes 00
)");
  // Point the argument at the first export's name.
  qvtest::setWordAt(inside, kStcm2HeaderSize + 16 + 4, qvtest::wordAt(inside, 32) + 4);
  for (const std::vector<uint8_t>* image : {&odd, &inside}) {
    ASSERT_TRUE(qvtools::stcm2Disassemble(*image, text, error)) << error;
    EXPECT_NE(text.find(".export_table "), std::string::npos) << text;
    ASSERT_TRUE(qvtools::stcm2Assemble(text, again, error)) << error << "\n" << text;
    EXPECT_EQ(*image, again) << text;
  }
}

std::vector<uint8_t> roundTrip(const std::vector<uint8_t>& image, std::string& text) {
  std::string error;
  std::vector<uint8_t> again;
  EXPECT_TRUE(qvtools::stcm2Disassemble(image, text, error)) << error;
  EXPECT_TRUE(qvtools::stcm2Assemble(text, again, error)) << error << "\n" << text;
  return again;
}

// Globals whose unread header words are set, and code whose header-reading fields name offsets no
// label can stand at, in images the reader accepts.
TEST(Stcm2Assembler, ImagesWithUnusualGlobalsAndCallsComeBackByteForByte) {
  for (bool dataFirst : {true, false}) {
    for (uint32_t spare : {0u, 1u, 0xdeadbeefu}) {
      const std::vector<uint8_t> b = qvtest::scriptWithUntouchedGlobal(0xabcd0001, 48, spare, dataFirst);
      std::string text;
      EXPECT_EQ(roundTrip(b, text), b) << text;
      EXPECT_NE(text.find(".data g 2882338817 row 48" + (spare != 0 ? " spare " + std::to_string(spare) : "") +
                          " = 1, 2, 3, 4"),
                std::string::npos)
          << text;
    }
  }
  // "h" reads as a call to the instruction at 96, which calls into the header: it cannot start, yet
  // it is a global, so the image loads; the call into the header has no label to name and comes out
  // as bytes.
  const std::vector<uint8_t> b = assembleScript(R"(
.export main main
.export h h
main:
    return
.data h float row 96 = 1, 2, 3, 4
.bytes 01 00 00 00 0a 00 00 00 00 00 00 00 10 00 00 00
)");
  Stcm2Image image;
  std::vector<uint8_t> copy(b);
  ASSERT_EQ(image.open(copy.data(), copy.size()), 0);
  ASSERT_TRUE(image.isInstruction(96));
  std::string text;
  EXPECT_EQ(roundTrip(b, text), b) << text;
  // A float that prints and parses back exactly, and one whose text would not.
  const std::vector<uint8_t> tiny = assembleScript(".export f f\n.data f float = 1e-45, 0x80000001, 3.4028235e+38\n");
  EXPECT_EQ(roundTrip(tiny, text), tiny) << text;
}

struct BadSource {
  const char* text;
  const char* message;
};

const BadSource kBad[] = {
    {"main:\n    set L0, -1\n", "line 2: immediates are 0 to 0x3FFFFFFF"},
    {"main:\n    jump @nowhere\n", "line 2: unknown label nowhere"},
    {"a:\na:\n", "line 2: label a defined twice"},
    {"    frobnicate 1\n", "line 1: unknown instruction frobnicate"},
    {".export averyveryveryverylongexportname_over31 main\n", "line 1: export names hold at most 31 bytes"},
    {"    cmd 4096\n", "line 1: cmd takes 0..4095"},
    {"    set P16, 1\n", "line 1: parameters are P0 to P15"},
    {".text t \"abc\" 2\n", "line 1: .text SIZE must hold the text"},
};

TEST(Stcm2Assembler, ErrorsNameTheLine) {
  for (const BadSource& c : kBad) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(qvtools::stcm2Assemble(c.text, out, error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
}

}  // namespace
