// qvtool db on the sample data set and on a folder with a damaged table: the table list and one
// record printed by field name; a dungeon's encounters; qvtool save dump on sound and damaged save
// images.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>
#include <string>

#include "DbTableWriter.h"
#include "PackWriter.h"
#include "RunQvtool.h"
#include "SampleSet.h"
#include "SaveImageWriter.h"
#include "TempDir.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTableDefs.h"

namespace {

using qvtest::quoted;
using qvtest::runQvtool;

TEST(DbQvtool, ListsTheSampleTablesAndPrintsRecordsByFieldName) {
  qvtest::TempDir dir;
  const std::string& data = qvtest::sampleSet();
  ASSERT_FALSE(data.empty());

  const qvtest::ToolResult ls = runQvtool("db ls " + quoted(data), dir);
  ASSERT_EQ(ls.status, 0) << ls.err;
  // The columns are compared with their spacing, so a change in the listing's layout breaks this
  // as much as a change in the data. The last figure is the record size, the same 296 bytes that
  // db get reports for an item below.
  EXPECT_NE(ls.out.find("3   stItem                      1       14     296"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("31  stVornakTransSkill          1        1    4612"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("level-up files 4 of 24, class parameter files 6 of 6 classes with a header, string files 8 of 8"), std::string::npos);

  const qvtest::ToolResult item = runQvtool("db get " + quoted(data) + " stItem 2", dir);
  ASSERT_EQ(item.status, 0) << item.err;
  EXPECT_NE(item.out.find("stItem id 2 (296 bytes)"), std::string::npos) << item.out;
  EXPECT_NE(item.out.find("name             \"Party Elixir\""), std::string::npos) << item.out;
  EXPECT_NE(item.out.find("price            20"), std::string::npos) << item.out;

  // A table may be given by its number as well as by its name: 14 here selects the one with title
  // and pageText.
  const qvtest::ToolResult help = runQvtool("db get " + quoted(data) + " 14 1", dir);
  ASSERT_EQ(help.status, 0) << help.err;
  EXPECT_NE(help.out.find("title            \"Playing\""), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("pageText         [\"Pick a place on the world map and decide to travel there.\", "), std::string::npos)
      << help.out;

  // Records of stDecision are picked by position rather than id, so 0 means the first one, and the
  // heading says so.
  const qvtest::ToolResult rule = runQvtool("db get " + quoted(data) + " stDecision 0", dir);
  ASSERT_EQ(rule.status, 0) << rule.err;
  EXPECT_NE(rule.out.find("stDecision position 0"), std::string::npos) << rule.out;

  // The status tells two kinds of failure apart: 1 for data that is not there, such as a record or
  // a folder, and 2 for a call that cannot be carried out as given, such as an unknown table or a
  // command without arguments.
  EXPECT_EQ(runQvtool("db get " + quoted(data) + " stItem 99", dir).status, 1);
  const qvtest::ToolResult unknown = runQvtool("db get " + quoted(data) + " stNothing 1", dir);
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no table 'stNothing'"), std::string::npos);
  EXPECT_EQ(runQvtool("db ls " + quoted(dir.file("absent")), dir).status, 1);
  EXPECT_EQ(runQvtool("db", dir).status, 2);
}

// What the program would load from a modded folder: a dropped part, a 0-byte part (never requested,
// so no file), an item table without its id-0 record (read), class parameter files only for classes
// with a header, and what the game's lookup gives for ids the tables lack.
TEST(DbQvtool, BattleEncountersPrintsEveryEntryOfADungeonAndRefusesOneItLacks) {
  qvtest::TempDir dir;
  const std::string& data = qvtest::sampleSet();
  ASSERT_FALSE(data.empty());

  const qvtest::ToolResult enc = runQvtool("battle encounters " + quoted(data) + " 1", dir);
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_NE(enc.out.find("dungeon 1 Sample Cave 1"), std::string::npos) << enc.out;
  // The line is searched with its leading and closing newline, so it must match as a whole and not
  // as part of a longer one. Entry 1 of variant 0 has one enemy slot filled; entry 4 below has
  // none and says so.
  EXPECT_NE(enc.out.find("\n0  1  flags 0x0000 bgm   0 min 0  [0] 101 x 1-2  sight 6.0/60 chase 3-5s  respawn 3s\n"), std::string::npos) << enc.out;
  EXPECT_NE(enc.out.find("\n0  4  flags 0x0000 bgm   0 min 0  (no enemy)\n"), std::string::npos) << enc.out;
  // Variants count from 0 and entries from 1, so this pair belongs to the last of 45 entries.
  EXPECT_NE(enc.out.find("\n2 15 "), std::string::npos) << "3 variants of 15 entries\n" << enc.out;

  const qvtest::ToolResult missing = runQvtool("battle encounters " + quoted(data) + " 99", dir);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("has no dungeon 99"), std::string::npos) << missing.err;
  EXPECT_NE(runQvtool("battle encounters " + quoted(data) + " 70000", dir).status, 0);
}

// Builds a pack in which each table shows one loading or lookup rule: a second skill part with
// another record size, an empty gallery file, items without id 0, an avatar id beyond its index,
// and two class files with a header for only one.
TEST(DbQvtool, TellsWhatTheProgramLoadsAndWhatItsLookupsGive) {
  qvtest::TempDir dir;
  qvtools::PackWriter pack;
  qvtools::DbRecordDraft skill = qvtools::dbDraft(kDbSkill);
  skill.set("id", 1);
  qvtools::DbTableImageOptions wide;
  // Skill records are 272 bytes, as the listing further down shows, so a part with 280-byte
  // records does not fit and is dropped; the first part still counts with its one record.
  wide.recordSize = 280;
  qvtools::DbRecordDraft item = qvtools::dbDraft(kDbItem);
  item.set("id", 5);
  qvtools::DbRecordDraft avatar = qvtools::dbDraft(kDbAvatar);
  avatar.set("id", 700);
  qvtools::DbRecordDraft header = qvtools::dbDraft(kDbClassHeader);
  header.set("id", 2);
  // The same bytes serve as the files of classes 2 and 3. Only class 2 has a header, hence 1 of 1
  // below and one file reported as not read.
  const std::vector<uint8_t> classFile = qvtools::writeDbTable(dbClassParamLayout(), {qvtools::dbClassParamDraft()});
  ASSERT_TRUE(pack.addFile("database/stSkill.gbin", qvtools::writeDbTable(kDbSkill, {skill})));
  ASSERT_TRUE(pack.addFile("database/stSkill01.gbin", qvtools::writeDbTable(kDbSkill, {skill}, wide)));
  ASSERT_TRUE(pack.addFile("database/stGallery.gbin", {}));
  ASSERT_TRUE(pack.addFile("database/stItem.gbin", qvtools::writeDbTable(kDbItem, {item})));
  ASSERT_TRUE(pack.addFile("database/stAvatar.gbin", qvtools::writeDbTable(kDbAvatar, {avatar})));
  ASSERT_TRUE(pack.addFile("database/stClassHeader.gbin", qvtools::writeDbTable(kDbClassHeader, {header})));
  ASSERT_TRUE(pack.addFile("database/stClassParameter002.gbin", classFile));
  ASSERT_TRUE(pack.addFile("database/stClassParameter003.gbin", classFile));
  std::filesystem::create_directories(dir.file("folder/data"));
  ASSERT_TRUE(pack.write(dir.file("folder/data/SYSTEM")));
  const std::string folder = quoted(dir.file("folder"));
  const qvtest::ToolResult ls = runQvtool("db ls " + folder, dir);
  ASSERT_EQ(ls.status, 0) << ls.err;
  EXPECT_NE(ls.out.find("8   stSkill                     1        1     272  1 part(s) dropped"), std::string::npos)
      << ls.out;
  EXPECT_NE(ls.out.find("stItem                      1        1     296  no id-0 record: ids past the index find id 5"),
            std::string::npos)
      << ls.out;
  EXPECT_NE(ls.out.find("stGallery                   0        0      56  no file\n"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("class parameter files 1 of 1 classes with a header"), std::string::npos) << ls.out;
  EXPECT_NE(ls.out.find("1 class parameter file(s) of classes without a header are not read"), std::string::npos)
      << ls.out;

  const qvtest::ToolResult found = runQvtool("db get " + folder + " stItem 5", dir);
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("stItem id 5 (296 bytes)"), std::string::npos) << found.out;
  // Item ids past the index do not end in null: with no record 0, the lookup lands on the record
  // with id 5. The tool prints that record on standard output and still returns 1, because the id
  // asked for does not exist.
  const qvtest::ToolResult past = runQvtool("db get " + folder + " stItem 7000", dir);
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("stItem has no record with id 7000: it lies past the 6000-entry id index; the game's "
                          "dbSearchItem gives the record with id 5 instead"),
            std::string::npos)
      << past.err;
  EXPECT_NE(past.out.find("stItem id 7000 gives id 5 (296 bytes)"), std::string::npos) << past.out;
  // Id 4 lies inside the index, so the gap is known: the lookup gives null and no other record
  // takes its place.
  const qvtest::ToolResult hole = runQvtool("db get " + folder + " stItem 4", dir);
  EXPECT_EQ(hole.status, 1);
  EXPECT_NE(hole.err.find("no record carries it; the game's dbSearchItem gives null"), std::string::npos) << hole.err;
  // For avatars the same situation ends differently: record 700 exists at position 0, yet an id
  // past the 512 entries gives null rather than another record.
  const qvtest::ToolResult beyond = runQvtool("db get " + folder + " stAvatar 700", dir);
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.err.find("past the 512-entry id index (a record with that id is at position 0); the game's "
                            "dbSearchAvatar gives null"),
            std::string::npos)
      << beyond.err;
  const qvtest::ToolResult skillMiss = runQvtool("db get " + folder + " stSkill 99999", dir);
  EXPECT_EQ(skillMiss.status, 1);
  EXPECT_NE(skillMiss.err.find("the game's dbSearchSkill gives null"), std::string::npos) << skillMiss.err;
}

}  // namespace

namespace {

// Binary mode keeps the bytes as they are on platforms that translate line ends. The stream closes
// on return, so the file is complete before the tool reads it.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(DbQvtool, SaveDumpPrintsTheHeaderAndListsAndNamesTheFailedCheck) {
  qvtest::TempDir dir;
  qvtools::SaveImageSpec spec;
  spec.title = "Chapter 2";
  spec.saveCount = 5;
  spec.inventoryCount = 12;
  spec.roster = {{1, 4, "Aya"}, {7, 4 | 0x80, "Bram"}};
  spec.leader = 7;
  // Mission 2 taken and achieved; the board sorted by type 3.
  spec.counts32 = {{861808, 2}, {861812 + 16 * 2, 0x12}, {861812 + 16 * 3, 0x66}, {3820, 3}};
  const std::string good = dir.file("data0001.sav");
  writeBytes(good, qvtools::writeSaveImage(spec));
  const qvtest::ToolResult ok = runQvtool("save dump " + quoted(good), dir);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_NE(ok.out.find("save count     5"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("\"Chapter 2\""), std::string::npos);
  EXPECT_NE(ok.out.find("inventory              12 / 3000"), std::string::npos);
  EXPECT_NE(ok.out.find("check          ok"), std::string::npos);
  EXPECT_NE(ok.out.find("roster 01      id 7 \"Bram\" (away)"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("leader         7\n"), std::string::npos);
  // Mission states are 16 bytes apart from 861812, so mission 2 is read at 861844 and mission 3 at
  // 861860. One string over four lines also fixes their order.
  EXPECT_NE(ok.out.find("active mission 2\nmission 2 state 0x12\nmission 3 state 0x66\nmission sort 3\n"),
            std::string::npos)
      << ok.out;

  // 9 is neither of the roster's ids 1 and 7. The assignment below replaces the earlier counts
  // altogether, so the 61 dungeon states, one over the limit of 60, are what the count check
  // finds.
  spec.leader = 9;
  spec.counts32 = {{310448, 61}};  // dungeon states
  const std::string bad = dir.file("data0002.sav");
  writeBytes(bad, qvtools::writeSaveImage(spec));
  const qvtest::ToolResult failed = runQvtool("save dump " + quoted(bad), dir);
  EXPECT_EQ(failed.status, 0) << "the load takes it, repaired";
  EXPECT_NE(failed.out.find("the list count check: dungeon states count 61 above 60"), std::string::npos)
      << failed.out;
  EXPECT_NE(failed.out.find("leader         9 (not in the roster)"), std::string::npos) << failed.out;

  // With the counts cleared, the length of 100 bytes is what is left for the check to name. Unlike
  // the failed count above, this gives status 1.
  spec.counts32.clear();
  spec.size = 100;
  const std::string shortFile = dir.file("data0003.sav");
  writeBytes(shortFile, qvtools::writeSaveImage(spec));
  const qvtest::ToolResult tiny = runQvtool("save dump " + quoted(shortFile), dir);
  EXPECT_EQ(tiny.status, 1);
  EXPECT_NE(tiny.out.find("size of the buffer"), std::string::npos) << tiny.out;
}

}  // namespace
