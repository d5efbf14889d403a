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
  // Give the data object a non-zero unused word and the instruction a padded size.
  qvtest::setWordAt(b, kStcm2HeaderSize + 8, 0xabcd);
  std::string text, error;
  ASSERT_TRUE(qvtools::stcm2Disassemble(b, text, error)) << error;
  EXPECT_NE(text.find(".bytes"), std::string::npos) << text;
  std::vector<uint8_t> again;
  ASSERT_TRUE(qvtools::stcm2Assemble(text, again, error)) << error << "\n" << text;
  EXPECT_EQ(b, again) << text;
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
