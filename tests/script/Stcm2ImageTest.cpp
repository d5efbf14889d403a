// The image check: what a damaged image is refused for, and the lookups on a sound one.

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ScriptFixture.h"

namespace {

using qvtest::assembleScript;
using qvtest::ScriptImage;
using qvtest::setWordAt;
using qvtest::wordAt;

// main is the first instruction, at offset 48: a call to f (offset 64 + 12), which returns.
const char* const kSmall = R"(
.export main main
.export value value
main:
    call f 5
    return
f:
    return
.data value int = 11, 22
)";

std::vector<uint8_t> damaged(void (*damage)(std::vector<uint8_t>&)) {
  std::vector<uint8_t> b = assembleScript(kSmall);
  damage(b);
  return b;
}

struct Refusal {
  const char* what;
  void (*damage)(std::vector<uint8_t>&);
  const char* reason;
};

const Refusal kRefusals[] = {
    {"big-endian mark", [](std::vector<uint8_t>& b) { b[5] = 'B'; }, "big-endian"},
    {"code version 2", [](std::vector<uint8_t>& b) { setWordAt(b, 40, 2); }, "code version 2"},
    {"truncated header", [](std::vector<uint8_t>& b) { b.resize(40); }, "truncated"},
    {"truncated body", [](std::vector<uint8_t>& b) { b.resize(b.size() - 30); }, "outside the file"},
    {"export table outside", [](std::vector<uint8_t>& b) { setWordAt(b, 32, 0x7fffff00); }, "export table"},
    {"negative export count", [](std::vector<uint8_t>& b) { setWordAt(b, 36, 0xffffffff); }, "negative"},
    {"export outside", [](std::vector<uint8_t>& b) { setWordAt(b, wordAt(b, 32) + 36, 0x100000); }, "lies outside the file"},
    // Neither code nor a global fits there: as a data object its length runs past the end too.
    {"instruction runs past the end", [](std::vector<uint8_t>& b) { setWordAt(b, 48 + 12, 0x10000); }, "past the end"},
    {"resource table outside", [](std::vector<uint8_t>& b) { setWordAt(b, 44, 0x7ffffff0); }, "resource table"},
};

TEST(Stcm2Image, RefusesDamagedImagesWithAReasonAndLeavesThreadsUnbound) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.what);
    qvtest::LogCapture log;
    ScriptImage s(damaged(r.damage));
    EXPECT_EQ(s.status, -1);
    EXPECT_FALSE(s.image.valid());
    EXPECT_TRUE(log.contains(r.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().back());
    Stcm2Thread thread{};
    stcm2ThreadReset(&thread);
    EXPECT_NE(stcm2ThreadStartLabel(&thread, &s.image, "main"), 0);
    EXPECT_EQ(thread.image, nullptr);
  }
}

// Damaged code under a label whose first 16 bytes could head a global: the image does not say which
// an export is, so it loads, its globals work, and only a start at the label is refused, naming the
// damage.
const Refusal kCodeDamage[] = {
    {"17 arguments", [](std::vector<uint8_t>& b) { setWordAt(b, 48 + 8, 17); }, "argument count"},
    {"call target outside", [](std::vector<uint8_t>& b) { setWordAt(b, 48 + 4, 0x90000); }, "leaves the file"},
    {"unknown opcode", [](std::vector<uint8_t>& b) { setWordAt(b, 76 + 4, 0xfffffff0); }, "opcode"},
    {"global outside", [](std::vector<uint8_t>& b) {
       setWordAt(b, 48 + 16, 0x00ffff00);  // the call's argument becomes a global far outside
     }, "data object"},
};

TEST(Stcm2Image, DamagedCodeRefusesItsStartNamingTheDamage) {
  for (const Refusal& r : kCodeDamage) {
    SCOPED_TRACE(r.what);
    qvtest::LogCapture log;
    ScriptImage s(damaged(r.damage));
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.intAt("value", 1), 22);
    Stcm2Thread thread{};
    stcm2ThreadReset(&thread);
    EXPECT_NE(stcm2ThreadStartLabel(&thread, &s.image, "main"), 0);
    EXPECT_EQ(thread.image, nullptr);
    EXPECT_TRUE(log.contains("cannot start \"main\"", qv::LogLevel::Warn));
    EXPECT_TRUE(log.contains(r.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().back());
  }
}

TEST(Stcm2Image, AStandardBranchToANonInstructionCannotStart) {
  qvtest::LogCapture log;
  qvtest::VmRunner r(R"(
.export main main
.text txt "abc" 4
main:
    jump @txt
)");
  EXPECT_FALSE(r.start());
  EXPECT_FALSE(r.bound());
  EXPECT_TRUE(log.contains("cannot start \"main\"", qv::LogLevel::Warn));
}

TEST(Stcm2Image, NotAScriptIsToldApartFromDamage) {
  std::vector<uint8_t> b = assembleScript(kSmall);
  b[0] = 'X';
  ScriptImage s(b);
  EXPECT_EQ(s.status, 1);
  EXPECT_FALSE(stcm2IsScript(b.data(), b.size()));
  b = assembleScript(kSmall);
  EXPECT_TRUE(stcm2IsScript(b.data(), b.size()));
  EXPECT_TRUE(stcm2IsLittleEndian(b.data(), b.size()));
  EXPECT_FALSE(stcm2IsBigEndian(b.data(), b.size()));
}

TEST(Stcm2Image, LookupsOnASoundImage) {
  ScriptImage s(R"(
.export main first
.export main second
.export value value
first:
    return
second:
    yield
    return
.data value int = 11, 22
)");
  ASSERT_EQ(s.status, 0);
  // Two exports of one name: the first entry wins.
  EXPECT_EQ(stcm2FindExport(s.image, "main"), s.image.base() + 48);
  EXPECT_EQ(stcm2FindExport(s.image, "Main"), nullptr);
  // A data export's value is 16 bytes past the exported offset.
  uint8_t* value = stcm2FindExportData(s.image, "value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value, stcm2FindExport(s.image, "value") + 16);
  EXPECT_EQ(s.intAt("value", 1), 22);
  EXPECT_EQ(stcm2FindExportData(s.image, "nothing"), nullptr);
  EXPECT_EQ(stcm2GetExport(s.image, 2), value);
  EXPECT_EQ(stcm2GetExport(s.image, 0), s.image.base() + 48 + 16) << "a label's address + 16 too";
  EXPECT_EQ(stcm2GetExport(s.image, 3), nullptr);
  EXPECT_EQ(stcm2GetExport(s.image, -1), nullptr);
  // No resource table: no entries at all.
  EXPECT_EQ(stcm2GetResourceTable(s.image), nullptr);
  EXPECT_EQ(stcm2GetResourceEntry(s.image, 0), nullptr);
}

TEST(Stcm2Image, ResourceEntriesAndTheirHandles) {
  qvtest::VmRunner r(R"(
.export main main
.export out out
.resource tex "chara/face.tid"
.resource fx "effect.cwd"
.data out int = 0
main:
    cmd 900 $fx
    return
)");
  ASSERT_EQ(r.script.status, 0);
  uint8_t* table = stcm2GetResourceTable(r.script.image);
  ASSERT_NE(table, nullptr);
  uint8_t* entry = stcm2GetResourceEntry(r.script.image, 1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(stcm2GetResourceEntry(r.script.image, 2), nullptr);
  uint32_t name;
  std::memcpy(&name, entry, 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(r.script.image.base() + name), "effect.cwd");
  // The upload step stores a handle in the slot word; an indirect argument reads it back.
  const uint32_t handle = 0x1234;
  std::memcpy(entry + 8, &handle, 4);
  stcm2RegisterCommand(r.vm.get(), 900, [](Stcm2Vm* vm) {
    EXPECT_EQ(stcm2GetArgType(vm, 0), kStcm2TypeIndirect);
    int32_t h = static_cast<int32_t>(stcm2GetArgHandle(vm, 0));
    uint8_t* out = stcm2FindExportData(*vm->thread->image, "out");
    std::memcpy(out, &h, 4);
    return kStcm2ResultAdvance;
  });
  ASSERT_TRUE(r.start());
  r.runToEnd();
  EXPECT_EQ(r.intAt("out"), 0x1234);
}

TEST(Stcm2Image, ImmediatesKeepThirtyBitsAndNeverGoNegative) {
  qvtest::VmRunner r(R"(
.export main main
.export out out
.data out int = 0, 0
main:
    set out[0], {0x7fffffff, 0, 0}
    set out[1], {0x40000000, 0, 0}
    return
)");
  ASSERT_TRUE(r.start());
  r.runToEnd();
  EXPECT_EQ(r.intAt("out", 0), 0x3fffffff);
  EXPECT_EQ(r.intAt("out", 1), 0);
}

// Globals no instruction touches whose header words the runtime does not read (+8, the type's upper
// bytes) are not zero, some so that the header also reads as an instruction: each image loads before
// and after its code, the global reads and writes where it lies, and the code runs beside it.
TEST(Stcm2Image, GlobalsWithUnreadHeaderWordsSetAreFoundBeforeAndAfterTheCode) {
  const struct {
    const char* what;
    uint32_t type, row, spare;
  } kGlobals[] = {
      {"the spare word set", 0, 0, 0xdeadbeef},
      {"the type's upper bytes set", 0x7f123400, 2, 0},
      {"a float with both set", 0xabcd0001, 0, 1},
      {"a header that reads as a return", 0, 0, 0},
      {"a header that reads as a call (a type above 1)", 0x100, 48, 0},
      {"a header that reads as an unknown opcode", 0, 5000, 0},
  };
  for (const auto& g : kGlobals) {
    for (bool dataFirst : {true, false}) {
      SCOPED_TRACE(std::string(g.what) + (dataFirst ? ", data first" : ", code first"));
      qvtest::LogCapture log;
      qvtest::VmRunner r(qvtest::scriptWithUntouchedGlobal(g.type, g.row, g.spare, dataFirst));
      ASSERT_EQ(r.script.status, 0) << (log.lines().empty() ? "" : log.lines().back());
      const uint32_t at = r.script.image.exportOffset(r.script.image.findExport("g"));
      uint8_t* value = stcm2FindExportData(r.script.image, "g");
      ASSERT_EQ(value, r.script.image.base() + at + 16);
      EXPECT_TRUE(r.script.image.isDataExport(r.script.image.findExport("g")));
      EXPECT_EQ(r.intAt("g", 3), 4);
      value[0] = 9;  // a global written from outside
      ASSERT_TRUE(r.start());
      r.runToEnd();
      EXPECT_EQ(r.intAt("out"), 7);
      EXPECT_EQ(r.intAt("g", 0), 9);
      EXPECT_EQ(qvtest::wordAt(r.script.bytes, at + 8), g.spare) << "the unread words stay as they were";
    }
  }
}

TEST(Stcm2Image, DataExportsNeedNotBeCodeButCodeEntriesMustBeSound) {
  // "broken" starts sound code that falls off the end of the file: it cannot start, yet the image
  // loads because a data object lies at the same place.
  ScriptImage s(R"(
.export main main
.export broken broken
main:
    return
broken:
.data tail int = 5
)");
  ASSERT_EQ(s.status, 0);
  EXPECT_TRUE(s.image.isCodeEntry(0));
  EXPECT_FALSE(s.image.isCodeEntry(1));
  EXPECT_TRUE(s.image.isDataExport(1));
  Stcm2Thread thread{};
  stcm2ThreadReset(&thread);
  EXPECT_NE(stcm2ThreadStartLabel(&thread, &s.image, "broken"), 0);
  EXPECT_EQ(thread.image, nullptr);
  EXPECT_EQ(stcm2ThreadStartLabel(&thread, &s.image, "main"), 0);
}

}  // namespace
