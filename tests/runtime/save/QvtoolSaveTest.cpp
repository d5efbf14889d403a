// qvtool save: writes slots through the program's save path, prints a slot and checks a folder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "SaveTestSupport.h"
#include "SlotFileWriter.h"
#include "TempDir.h"
#include "runtime/save/SlotFile.h"

namespace {

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST(QvtoolSave, PutInfoAndCheck) {
  qvtest::TempDir dir;
  const std::string store = dir.file("store");
  writeFile(dir.file("image.bin"), qvtools::writeSequencedImage(5, 2000));
  ASSERT_EQ(qvtest::runQvtool("save put " + qvtest::quoted(store) + " 3 " + qvtest::quoted(dir.file("image.bin")) +
                                  " Harbour",
                              dir)
                .status,
            0);
  ASSERT_EQ(qvtest::runQvtool("save put " + qvtest::quoted(store) + " 12 " + qvtest::quoted(dir.file("image.bin")), dir)
                .status,
            0);

  qvtest::ToolResult r = qvtest::runQvtool("save info " + qvtest::quoted(store + "/data0003.savslot"), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("subtitle   \"Harbour\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("digest A   matches"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("digest B   matches"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("slot       usable"), std::string::npos) << r.out;

  r = qvtest::runQvtool("save check " + qvtest::quoted(store), dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("2 usable, 0 damaged, 48 empty"), std::string::npos) << r.out;

  // One flipped data byte: the data digest differs and the folder check fails.
  std::string data = qvtest::readWholeFile(store + "/data0012.sav");
  data[100] ^= 1;
  std::ofstream(store + "/data0012.sav", std::ios::binary) << data;
  r = qvtest::runQvtool("save info " + qvtest::quoted(store + "/data0012.savslot"), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("digest B   DIFFERS"), std::string::npos) << r.out;
  r = qvtest::runQvtool("save check " + qvtest::quoted(store), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("slot 12 data0012.savslot: damaged: the data file does not match its digest"),
            std::string::npos)
      << r.out;
}

TEST(QvtoolSave, RefusesWhatIsNotASlot) {
  qvtest::TempDir dir;
  std::vector<uint8_t> slot = qvtools::writeSlotFile(savetest::infoWith("x"), {1, 2, 3});
  slot.pop_back();
  writeFile(dir.file("data0000.savslot"), slot);
  qvtest::ToolResult r = qvtest::runQvtool("save info " + qvtest::quoted(dir.file("data0000.savslot")), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("883 bytes (884 expected)"), std::string::npos) << r.err;

  EXPECT_EQ(qvtest::runQvtool("save put " + qvtest::quoted(dir.path()) + " 50 x", dir).status, 1);
  EXPECT_EQ(qvtest::runQvtool("save check " + qvtest::quoted(dir.file("none")), dir).status, 1);
  EXPECT_EQ(qvtest::runQvtool("save", dir).status, 2);
}

}  // namespace
