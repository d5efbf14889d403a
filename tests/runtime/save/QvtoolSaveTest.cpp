// qvtool save: writes slots through the program's save path, prints a slot, checks a folder and dumps
// a save image, agreeing with what the game makes of the same files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "SaveImageWriter.h"
#include "SaveTestSupport.h"
#include "SlotFileWriter.h"
#include "TempDir.h"
#include "TempStore.h"
#include "database/state/DbSaveImage.h"
#include "runtime/save/SaveSlots.h"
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
  // A wrong size is told by its size up to 1 MiB; past that the read stops at the bound.
  const std::vector<uint8_t> good = qvtools::writeSlotFile(savetest::infoWith("x"), {1, 2, 3});
  const struct {
    size_t size;
    const char* said;
  } sizes[] = {
      {883, "not a slot file: 883 bytes (884 expected)"},
      {885, "not a slot file: 885 bytes (884 expected)"},
      {(1u << 20) + 1, "is larger than 1048576 bytes"},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> slot = good;
    slot.resize(c.size);
    writeFile(dir.file("data0000.savslot"), slot);
    const qvtest::ToolResult r = qvtest::runQvtool("save info " + qvtest::quoted(dir.file("data0000.savslot")), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }

  EXPECT_EQ(qvtest::runQvtool("save put " + qvtest::quoted(dir.path()) + " 50 x", dir).status, 1);
  EXPECT_EQ(qvtest::runQvtool("save check " + qvtest::quoted(dir.file("none")), dir).status, 1);
  EXPECT_EQ(qvtest::runQvtool("save", dir).status, 2);
}

// qvtool under a watchdog: a command that blocks is killed (status -9) after 30 s, a failure instead of
// a hang; the limit makes no claim about speed.
qvtest::ToolResult qvtoolWithin(const std::string& args, const qvtest::TempDir& dir) {
  return qvtest::runCommand("timeout -s KILL 30 " + qvtest::quoted(QV_QVTOOL_PATH) + " " + args, dir, "qvtool");
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const auto type = std::filesystem::symlink_status(entry.path()).type();
    std::string& seen = out[entry.path().filename().string()];
    seen = "type " + std::to_string(static_cast<int>(type));
    if (type == std::filesystem::file_type::regular)
      seen += ", hash " + std::to_string(std::hash<std::string>{}(qvtest::readWholeFile(entry.path().string())));
  }
  return out;
}

// A pipe, a folder, a link or a device that reads zeros without end at each name of a slot: put,
// check and info each end with the name and what stands there, and nothing in the folder changes.
TEST(QvtoolSave, WhatIsNotARegularFileAtASaveFilesNameIsNamedAndLeftAlone) {
  struct Kind {
    const char* what;
    const char* make;  // a shell command that puts it at "$1"
    const char* said;
  };
  const Kind kinds[] = {
      {"pipe", "mkfifo \"$1\"", "is a named pipe, not a regular file"},
      {"folder", "mkdir \"$1\"", "is a folder, not a regular file"},
      {"link", "ln -s /dev/zero \"$1\"", "is a symbolic link, not a regular file"},
      {"device", "mknod \"$1\" c 1 5", "is a device, not a regular file"},  // the zero device
  };
  const char* names[] = {"data0003.sav", "data0003.savslot", "data0003.sav.new", "data0003.savslot.new"};
  qvtest::TempDir dir;
  writeFile(dir.file("image.bin"), qvtools::writeSequencedImage(5, 2000));
  for (const Kind& k : kinds) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(k.what) + " at " + name);
      const std::string store = dir.file(std::string(k.what) + "-" + name);
      const std::string put = "save put " + qvtest::quoted(store) + " 3 " + qvtest::quoted(dir.file("image.bin"));
      ASSERT_EQ(qvtoolWithin(put + " Harbour", dir).status, 0);
      std::filesystem::remove(store + "/" + name);
      if (std::system(("sh -c '" + std::string(k.make) + "' sh " + qvtest::quoted(store + "/" + name) + " 2>/dev/null")
                          .c_str()) != 0) {
        ASSERT_STREQ(k.what, "device") << "cannot be made";
        std::printf("the device rows are skipped: no permission to make a device node here\n");
        break;
      }
      const bool pending = std::string(name).find(".new") != std::string::npos;
      const auto before = snapshot(store);
      const std::string said = std::string(name) + " " + k.said;

      qvtest::ToolResult r = qvtoolWithin(put, dir);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(std::string("\"") + name + "\" is not a regular file"), std::string::npos) << r.err;

      r = qvtoolWithin("save check " + qvtest::quoted(store), dir);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(pending ? "slot 03 data0003.savslot: usable, but " : "slot 03 data0003.savslot: not usable: "),
                std::string::npos)
          << r.out;

      r = qvtoolWithin("save info " + qvtest::quoted(store + "/data0003.savslot"), dir);
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(std::string(name) == "data0003.savslot" ? k.said : said.c_str()),
                std::string::npos)
          << r.out << r.err;

      EXPECT_EQ(snapshot(store), before);
    }
  }
}

// The game reads an empty data file as missing, whatever its digest says; so does qvtool.
TEST(QvtoolSave, AnEmptyDataFileIsMissingToTheGameAndToTheTool) {
  qvtest::TempStore store;
  const std::vector<uint8_t> slot = qvtools::writeSlotFile(savetest::infoWith("x"), {});  // digest of no bytes
  store.put(savetest::slotName(4), std::string(slot.begin(), slot.end()));
  store.put(savetest::dataName(4), "");
  EXPECT_EQ(saveReadSlot(4, nullptr), SlotState::Missing);

  qvtest::TempDir dir;
  qvtest::ToolResult r = qvtoolWithin("save check " + qvtest::quoted(store.folder()), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("slot 04 data0004.savslot: damaged: the data file is empty (the game reads it as missing)"),
            std::string::npos)
      << r.out;
  r = qvtoolWithin("save info " + qvtest::quoted(store.file(savetest::slotName(4))), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("it is empty, which the game reads as missing"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("slot       missing its data file"), std::string::npos) << r.out;
}

// A game image is saved the way the game's save step saves it: the 1-based slot number and one more
// save in the image, the image's save title as the subtitle and its summary (which the load screen's
// detail box reads) in the slot record. Other bytes are stored as they stand.
TEST(QvtoolSave, PutWritesTheSlotNumberAndSaveCountIntoAGameImage) {
  qvtest::TempDir dir;
  qvtools::SaveImageSpec spec;
  spec.saveCount = 41;
  spec.lastSlot = 9;
  spec.title = "Wanderer";
  spec.roster = {{2, 4, "Aria"}};
  spec.leader = 2;
  writeFile(dir.file("game.img"), qvtools::writeSaveImage(spec));
  writeFile(dir.file("other.bin"), qvtools::writeSequencedImage(2, 100));
  const std::string store = dir.file("store");
  qvtest::ToolResult r = qvtoolWithin("save put " + qvtest::quoted(store) + " 6 " + qvtest::quoted(dir.file("game.img")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("slot 06 saved (878576 bytes; slot number 7, save count 42)"), std::string::npos) << r.out;
  const std::string saved = qvtest::readWholeFile(store + "/data0006.sav");
  ASSERT_EQ(saved.size(), 878576u);
  const auto* bytes = reinterpret_cast<const uint8_t*>(saved.data());
  EXPECT_EQ(dbImageGetU16(bytes, dbimg::kLastSlot), 7);
  EXPECT_EQ(dbImageGetU32(bytes, dbimg::kSaveCount), 42u);
  r = qvtoolWithin("save info " + qvtest::quoted(store + "/data0006.savslot"), dir);
  EXPECT_NE(r.out.find("subtitle   \"Wanderer\""), std::string::npos) << r.out;
  // Slot number 7, in the field (the world base), led by character 2, saved at scene mode 3.
  EXPECT_NE(r.out.find("detail     summary 00 00 00 00 07 00 00 00 00 01 00 00 02 00 00 00 00 00 00 00 03 00"),
            std::string::npos)
      << r.out;

  r = qvtoolWithin("save put " + qvtest::quoted(store) + " 7 " + qvtest::quoted(dir.file("other.bin")), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(100 bytes as they stand: not a game image"), std::string::npos) << r.out;
  EXPECT_EQ(qvtest::readWholeFile(store + "/data0007.sav"), qvtest::readWholeFile(dir.file("other.bin")));
}

// What a modder reads in a dump: the repairs a load makes (and a load that takes the image is no
// failure), names and titles on one line each whatever bytes they hold, a scrambled image said to be
// one, and unsigned words as unsigned.
TEST(QvtoolSave, DumpSaysWhatTheLoadMakesOfAnImage) {
  qvtest::TempDir dir;
  qvtools::SaveImageSpec spec;
  spec.title = "Line\nbreak \x1b[31mred";
  spec.sceneMode = -1;
  spec.roster = {{3, 4, "Ay\ra"}};
  spec.leader = 3;
  spec.counts32 = {{310448, 61}};  // dungeon states: 60 at most
  std::vector<uint8_t> image = qvtools::writeSaveImage(spec);
  writeFile(dir.file("clamped.sav"), image);
  qvtest::ToolResult r = qvtoolWithin("save dump " + qvtest::quoted(dir.file("clamped.sav")), dir);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("title          \"Line\\x0abreak \\x1b[31mred\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("roster 00      id 3 \"Ay\\x0da\"\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("scene mode     4294967295\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("check          the game loads it with 1 repair"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("repair         the loaded dungeon states count 61 is above 60; cut to 60"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("scrambled"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

  spec.counts32.clear();
  image = qvtools::writeSaveImage(spec);
  dbImageSetU32(image.data(), dbimg::kScrambleSeed, 0x1234);
  dbImageSetU32(image.data(), dbimg::kScrambleWords, static_cast<uint32_t>((image.size() - 24) / 4));
  dbImageScrambleWords(image.data(), 0x1234, static_cast<uint32_t>((image.size() - 24) / 4));
  writeFile(dir.file("scrambled.sav"), image);
  r = qvtoolWithin("save dump " + qvtest::quoted(dir.file("scrambled.sav")), dir);
  EXPECT_NE(r.out.find("scrambled      yes"), std::string::npos) << r.out;

  spec.status = 1;
  writeFile(dir.file("refused.sav"), qvtools::writeSaveImage(spec));
  r = qvtoolWithin("save dump " + qvtest::quoted(dir.file("refused.sav")), dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the game refuses the image"), std::string::npos) << r.out;
}

}  // namespace
