// The game-data script commands, run by assembled scripts on the script host's VM (registered there
// when the game-data block is made) against a live save image over small writer-made tables.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../script/ScriptFixture.h"
#include "DbTableWriter.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbScriptCommands.h"
#include "database/state/DbSkills.h"
#include "database/state/DbState.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

// The scripts below spell these ids as plain numbers, as in "cmd 1560 2, 7", so changing a
// constant needs the same change in the script texts.
constexpr int32_t kSkill = 7;
constexpr int32_t kItem = 5;
constexpr int32_t kDungeon = 3;
constexpr int32_t kMission = 12;

// Builds one data line for the assembler: a count of 3 and the value 99 for "out" give ".data out
// int = 99, 99, 99".
std::string filled(const char* name, int n, int value) {
  std::string s = std::string(".data ") + name + " int =";
  for (int i = 0; i < n; ++i) s += (i == 0 ? " " : ", ") + std::to_string(value);
  return s + "\n";
}

// A test writes commands as text, run() assembles them and drives them on the host, and the
// results are read from the script's "out" words or from the live image.
class ScriptCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    Stcm2HostConfig config;
    config.threadCount = 16;
    config.priorityCount = 100;
    // The host has to exist before dbCoreCreate, because making the core registers the commands on
    // the host's VM.
    ASSERT_TRUE(stcm2HostInit(config));
    host_ = stcm2HostGet();
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());

    auto player = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("baseParam", 100, 0).set("level", 1);
      return d;
    };
    // Players 1 to 4 are the characters with a record. The tests use 0, -1, 99 and 100000 as ids
    // without one.
    load(kDbCharaPlayer, {player(1), player(2), player(3), player(4)});
    DbRecordDraft item = dbDraft(kDbItem);
    load(kDbItem, {dbDraft(kDbItem).set("id", 0), item.set("id", kItem).set("stackMax", 99).set("category", 3)});
    DbRecordDraft skill = dbDraft(kDbSkill);
    load(kDbSkill, {dbDraft(kDbSkill).set("id", 0), skill.set("id", kSkill)});
    DbRecordDraft dungeon = dbDraft(kDbDungeon);
    load(kDbDungeon, {dbDraft(kDbDungeon), dungeon.set("id", kDungeon).set("area", 1)});
    DbRecordDraft mission = dbDraft(kDbMission);
    load(kDbMission, {dbDraft(kDbMission), mission.set("id", kMission).set("timeLimit", -1)});
    // The set is finished once the last part is in, and only then bound for the lookups.
    set_.finish();
    dbTablesBind(&set_);
  }
  // The tables are unbound while set_ still exists. The core goes before the host it registered
  // its commands on, and the heap goes last.
  void TearDown() override {
    dbTablesBind(nullptr);
    dbCoreDestroy();
    stcm2HostTerm();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    // The written bytes stay in tables_ for the whole test. When the outer vector grows, the inner
    // ones are moved and keep their buffers, so the addresses given to set_ stay good.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // Runs `body` as label main on a host thread until it ends; `out` is 16 words set to 99.
  qvtest::ScriptImage* run(const std::string& body) {
    // The 99 in "out" tells a word that no command wrote from an answer of 0 or -1. FULL fills its
    // 4 bytes with no end mark, and NEXT is placed behind it, so a read that runs on would return
    // "ABCDEFGH".
    const std::string header = ".export main main\n.export out out\n" + filled("out", 16, 99) +
                               ".data NEG int = -1\n.data BIG int = 100000\n.data F float = 2.5\n"
                               ".text TITLE \"Chapter 2\" 16\n.text FULL \"ABCD\" 4\n.text NEXT \"EFGH\" 4\n"
                               ".text LONG \"" + std::string(60, 'x') + "\" 64\n";
    // Kept in scripts_ through a pointer, so the script returned by an earlier run() stays at its
    // address when a later run() adds another.
    scripts_.push_back(std::make_unique<qvtest::ScriptImage>(header + "main:\n" + body + "    return\n"));
    qvtest::ScriptImage* script = scripts_.back().get();
    EXPECT_EQ(script->status, 0);
    EXPECT_GE(stcm2HostStartThread(host_, &script->image, "main", 5, 10), 0);
    // At most ten rounds, so a script that keeps waiting ends in the failed check below and does
    // not hold up the test run.
    for (int i = 0; i < 10 && stcm2HostCountThreads() > 0; ++i) stcm2HostSchedule(host_);
    EXPECT_EQ(stcm2HostCountThreads(), 0) << "every command advances, so the script runs to its end at once";
    return script;
  }
  // A raw copy of the live image. Unlike a copy made for saving, it leaves the header words as
  // they are, so two of them can be compared byte for byte.
  static std::vector<uint8_t> imageCopy() {
    const uint8_t* image = dbGetSaveImage();
    return std::vector<uint8_t>(image, image + dbGetSaveImageSize());
  }

  ScriptHost* host_ = nullptr;
  // Declared before set_ and so destroyed after it, since the set was built on these bytes.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::vector<std::unique_ptr<qvtest::ScriptImage>> scripts_;
};

TEST_F(ScriptCommands, TheRangeIsRegisteredOnTheHostsVmWithItsGapsLeftFree) {
  Stcm2Vm* vm = stcm2HostGetVm(host_);
  // The two lists meet at the edges of the gaps: 1516 and 1520 are taken while 1517 and 1519
  // between them are free. A handler registered one number off would show in one of the lists.
  for (uint32_t op : {1501u, 1513u, 1515u, 1516u, 1520u, 1540u, 1546u, 1548u, 1551u, 1556u, 1558u, 1560u})
    EXPECT_NE(vm->handlers[op], nullptr) << op;
  for (uint32_t op : {1514u, 1517u, 1519u, 1541u, 1545u, 1549u, 1550u, 1552u, 1555u, 1557u, 1559u})
    EXPECT_EQ(vm->handlers[op], nullptr) << op;
  EXPECT_EQ(dbRegisterScriptCommands(vm), 0) << "a second registration keeps the first handlers";
}

TEST_F(ScriptCommands, SystemFlagsOneToFortyAreFlagsZeroToThirtyNineAndOtherNumbersChangeNothing) {
  qvtest::LogCapture log;
  // Script number n is flag n - 1, so 40 sets flag 39 and 1 sets flag 0; the value 5 is stored as
  // 1. The numbers 0, 41 and -1 give the three warnings.
  run("    cmd 1513 40, 1\n    cmd 1513 1, 5\n    cmd 1513 0, 1\n    cmd 1513 41, 1\n    cmd 1513 NEG, 1\n");
  // Walks the whole array, because number 41 would be flag 40, which exists in the image although
  // the command refuses it.
  for (int32_t n = 0; n < dbimg::kSystemFlagCount; ++n) EXPECT_EQ(dbGetSystemFlag(n), n == 39 || n == 0 ? 1 : 0) << n;
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 3u) << "each refused number is logged";
  run("    cmd 1513 40, 0\n");
  EXPECT_EQ(dbGetSystemFlag(39), 0);
}

TEST_F(ScriptCommands, CountersAndPlayTimeAnswerMinusOneOutsideTheirSelectors) {
  // The two counters get different amounts, so an answer taken from the wrong selector cannot
  // pass.
  dbAddStat(DbStat::BattleCount, 5);
  dbAddStat(DbStat::ShopEarned, 70);
  dbAdvanceDay();
  dbAdvanceDay();
  auto s = run(
      "    cmd 1515 1, out[0]\n    cmd 1515 8, out[1]\n    cmd 1515 10, out[2]\n    cmd 1515 NEG, out[3]\n"
      "    cmd 1515 11, out[4]\n    cmd 1516 NEG, out[5]\n    cmd 1516 6, out[6]\n    cmd 1516 0, out[7]\n");
  EXPECT_EQ(s->intAt("out", 0), 5);
  EXPECT_EQ(s->intAt("out", 1), 70);
  EXPECT_EQ(s->intAt("out", 2), dbGetDay());
  EXPECT_GT(dbGetDay(), 0);
  // These four words started as 99, so the -1 was written by the command: selectors -1 and 11 for
  // the counters, -1 and 6 for the play time.
  for (uint32_t i = 3; i <= 6; ++i) EXPECT_EQ(s->intAt("out", i), -1) << i;
  EXPECT_EQ(s->intAt("out", 7), 0) << "no hour has been played";
}

TEST_F(ScriptCommands, VariablesAndFlagsRoundTripAndIndexesOutsideTheirArraysAreRefused) {
  // For each array the script uses the last valid index and the one after it: 511 and 512, 1023
  // and 1024, 10015 and 10016.
  auto s = run(
      "    cmd 1501 511, 77\n    cmd 1502 511, out[0]\n    cmd 1501 512, 5\n    cmd 1501 NEG, 5\n"
      "    cmd 1502 512, out[1]\n    cmd 1503 3, F\n    cmd 1504 3, out[2]\n"
      "    cmd 1505 4, 31, 1\n    cmd 1506 4, 31, out[3]\n    cmd 1505 5, 33, 1\n    cmd 1506 4, 63, out[4]\n"
      "    cmd 1507 1023, 1\n    cmd 1508 1023, out[5]\n    cmd 1507 1024, 1\n    cmd 1509 7, 1\n"
      "    cmd 1510 7, out[6]\n    cmd 1511 10015, 1\n    cmd 1512 10015, out[7]\n    cmd 1511 10016, 1\n"
      "    cmd 1508 NEG, out[8]\n");
  EXPECT_EQ(s->intAt("out", 0), 77);
  EXPECT_EQ(s->intAt("out", 1), 0) << "a refused read answers 0";
  EXPECT_FLOAT_EQ(s->floatAt("out", 2), 2.5f);
  EXPECT_EQ(s->intAt("out", 3), 1);
  // Bit 31 alone makes the variable negative, so it is compared as an unsigned value.
  EXPECT_EQ(static_cast<uint32_t>(dbGetGameVar(4)), 0x80000000u);
  EXPECT_EQ(dbGetGameVar(5), 0) << "bit 33 is not bit 1";
  EXPECT_EQ(s->intAt("out", 4), 0) << "bit 63 is not bit 31";
  EXPECT_EQ(s->intAt("out", 5), 1);
  EXPECT_EQ(s->intAt("out", 6), 1);
  EXPECT_EQ(s->intAt("out", 7), 1);
  EXPECT_EQ(s->intAt("out", 8), 0);
  // What lies right after each array stayed as it was.
  const uint8_t* image = dbGetSaveImage();
  // A write to variable 512 would show here as 5. Game flag 1024 would add bit 0 to the object
  // flags, where only bit 7 from command 1509 is expected, and event flag 10016 would set bit 0 of
  // the system flags.
  EXPECT_EQ(dbImageGetU32(image, dbimg::kGameFlags), 0u);
  EXPECT_EQ(dbImageGetU32(image, dbimg::kObjectFlags), 1u << 7);
  EXPECT_EQ(dbImageGetU32(image, dbimg::kSystemFlags), 0u);
}

TEST_F(ScriptCommands, PartyCommandsJoinPlaceAndLeadAndRefuseCharactersWithoutARecord) {
  // Character 4 has a record but has not joined and 99 has no record; both answer 0 as members.
  // The failing commands come last, followed by a second count that must still be 2.
  auto s = run(
      "    cmd 1522 2\n    cmd 1522 3\n    cmd 1520 out[0]\n    cmd 1521 3, out[1]\n    cmd 1521 4, out[2]\n"
      "    cmd 1521 99, out[3]\n    cmd 1528 3\n    cmd 1527 3, 1\n    cmd 1526 3, out[4]\n    cmd 1526 4, out[5]\n"
      "    cmd 1530 3\n    cmd 1529 out[6]\n    cmd 1533 out[7]\n    cmd 1522 0\n    cmd 1522 NEG\n    cmd 1522 BIG\n"
      "    cmd 1527 2, NEG\n    cmd 1520 out[8]\n");
  EXPECT_EQ(s->intAt("out", 0), 2);
  EXPECT_EQ(s->intAt("out", 1), 1);
  EXPECT_EQ(s->intAt("out", 2), 0);
  EXPECT_EQ(s->intAt("out", 3), 0);
  EXPECT_EQ(s->intAt("out", 4), 1);
  EXPECT_EQ(s->intAt("out", 5), -1) << "not placed";
  EXPECT_EQ(s->intAt("out", 6), 3);
  // The expected value comes from dbIsFormationDefeated itself, so this checks that the command
  // passes the answer on, not the rule behind it.
  EXPECT_EQ(s->intAt("out", 7), dbIsFormationDefeated() ? 1 : 0);
  EXPECT_EQ(s->intAt("out", 8), 2) << "ids 0, -1 and 100000 join nobody";
  EXPECT_EQ(dbGetFormationSlot(3), 1);

  run("    cmd 1523 2\n    cmd 1520 out[0]\n");
  EXPECT_EQ(dbGetPartyNum(), 1);
  EXPECT_EQ(dbSearchPartyMember(2), nullptr);
}

TEST_F(ScriptCommands, LearningASkillNeedsAPartyMemberAndASkillRecordAndChangesNothingElse) {
  ASSERT_TRUE(dbAddPartyMember(2));
  ASSERT_TRUE(dbAddPartyMember(3));
  dbRemovePartyMember(3);  // away: outside the party
  // Taken after the party is set up, so that a difference can come only from the script.
  const std::vector<uint8_t> before = imageCopy();
  // Character 3 has left and 4 never joined, skill 8 has no record, and 0 and -1 name nobody. One
  // stored skill in any of these cases would change the image.
  run("    cmd 1560 3, 7\n    cmd 1560 4, 7\n    cmd 1560 2, 8\n    cmd 1560 2, 0\n    cmd 1560 0, 7\n"
      "    cmd 1560 NEG, 7\n");
  EXPECT_TRUE(imageCopy() == before) << "no character outside the party and no skill without a record";
  run("    cmd 1560 2, 7\n");
  EXPECT_TRUE(dbCharaHasSkill(dbSearchPartyMember(2), dbSearchSkill(kSkill)));
}

TEST_F(ScriptCommands, MoneyAndItemsChangeThroughTheInventoryAndBadItemIdsAreRefused) {
  auto s = run(
      "    cmd 1532 500\n    cmd 1532 NEG\n    cmd 1531 out[0]\n    cmd 1536 5, 3\n    cmd 1535 5, out[1]\n"
      "    cmd 1536 0, 1\n    cmd 1536 BIG, 1\n    cmd 1536 6, 1\n    cmd 1535 BIG, out[2]\n    cmd 1534 out[3]\n");
  // 500 plus -1: a negative amount is taken off, not refused.
  EXPECT_EQ(s->intAt("out", 0), 499);
  EXPECT_EQ(s->intAt("out", 1), 3);
  EXPECT_EQ(s->intAt("out", 2), 0);
  EXPECT_EQ(s->intAt("out", 3), 1) << "only item 5 is held";
  EXPECT_EQ(dbGetItemCount(kItem), 3);
}

TEST_F(ScriptCommands, MissionsOpenTakeAndCompleteAndIdsOutsideTheTableAreRefused) {
  qvtest::LogCapture log;
  // The order matters: mission 12 is opened, then taken, then tested for its goal and completed.
  // The four warnings belong to ids 2000, -1 and 13 and to the goal test of 0.
  auto s = run(
      "    cmd 1537 12\n    cmd 1538 12\n    cmd 1539 12, out[0]\n    cmd 1540 12\n    cmd 1537 2000\n"
      "    cmd 1537 NEG\n    cmd 1538 13\n    cmd 1539 0, out[1]\n");
  EXPECT_NE(dbGetMissionFlags(kMission) & kMissionOpen, 0u);
  EXPECT_EQ(dbGetActiveMission(), kMission);
  EXPECT_TRUE(dbIsMissionAchieved(kMission));
  EXPECT_EQ(s->intAt("out", 0), dbCheckMissionGoal(kMission, -1) ? 1 : 0);
  EXPECT_EQ(s->intAt("out", 1), 0);
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 4u);
}

TEST_F(ScriptCommands, TheSaveTitleTakesOnlyTheTextsOwnBytesAndRefusesOneTooLong) {
  run("    cmd 1551 @TITLE\n");
  EXPECT_STREQ(dbGetSaveTitle(), "Chapter 2");
  // The command has to stop at the size of the text object, as FULL has no end mark inside its 4
  // bytes.
  run("    cmd 1551 @FULL\n");
  EXPECT_STREQ(dbGetSaveTitle(), "ABCD") << "a text filling its space ends there, not in the next object";
  // Sixty letters do not fit the 48-byte title, so the title from the command before stays.
  run("    cmd 1551 @LONG\n");
  EXPECT_STREQ(dbGetSaveTitle(), "ABCD");
}

TEST_F(ScriptCommands, VoiceLettersDungeonsAndTheEmptyCommands) {
  auto s = run(
      "    cmd 1556 3, 2\n    cmd 1556 33, 1\n    cmd 1556 3, 16\n    cmd 1556 3, 0\n    cmd 1556 NEG, 1\n"
      "    cmd 1558 3\n    cmd 1558 0\n    cmd 1558 77\n    cmd 1558 NEG\n"
      "    cmd 1546\n    cmd 1547 out[0]\n    cmd 1548 out[1]\n");
  // Letter n is bit n - 1, so letter 2 is the value 2. Letters 16 and 0 for the same record are
  // refused, which leaves this bit alone.
  EXPECT_EQ(dbImageGetU32(dbGetVoiceLetterRecord(3), 0), 1u << 1) << "letter 2 only";
  EXPECT_TRUE(dbIsDungeonOpen(dbSearchDungeon(kDungeon)));
  // Opening a dungeon adds an entry to the list in the image, so the count shows that 0, 77 and -1
  // added none.
  EXPECT_EQ(dbImageGetU32(dbGetSaveImage(), dbimg::kDungeonCount), 1u) << "no other dungeon got a state";
  // Command 1547 writes nothing, so the 99 stays, while 1548 does store a 0.
  EXPECT_EQ(s->intAt("out", 0), 99);
  EXPECT_EQ(s->intAt("out", 1), 0);
}

}  // namespace
