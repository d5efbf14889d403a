// Roster presence, formation reads, the Bond table with its achievements, voice letters and the
// skill-set table on a live save image.

#include <gtest/gtest.h>

#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/trophy/Trophy.h"

namespace {

// Gives a test a live save image with a bound player table. SetUp goes memory, hooks, core, image,
// table, since later steps work on what earlier ones made.
class Party : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);
    // Player records for characters 1..12; 50 has none.
    std::vector<qvtools::DbRecordDraft> players;
    for (int32_t id = 1; id <= 12; ++id) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id);
      players.push_back(d);
    }
    // The table's bytes stay in a fixture member, and TearDown unbinds before members are
    // destroyed, so the set and its bytes outlast the binding.
    table_ = qvtools::writeDbTable(kDbCharaPlayer, players);
    ASSERT_TRUE(set_.addTablePart(kDbCharaPlayer, 0, table_.data(), table_.size()));
    set_.finish();
    dbTablesBind(&set_);
  }
  void TearDown() override {
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetCharaHooks({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // Fills a record in place at its raw roster position, which need not equal its position among
  // the present members.
  stChara* put(int32_t index, int32_t id, uint32_t flags = 0, int32_t partner = 0) {
    stChara* c = dbGetRosterRecord(index);
    dbPutU32(c, dbchara::kFlags, kCharaPlayer | flags);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kPartner, static_cast<uint16_t>(partner));
    return c;
  }

  qvtest::FakeDbFiles files_;
  std::vector<uint8_t> table_;
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

// Records 0, 1, 2 and 4 are filled but two count as present, so record 4 becomes member 1: member
// numbers skip absent records.
TEST_F(Party, PresenceNeedsAnIdNoAwayFlagAndAPlayerRecord) {
  stChara* hero = put(0, 1);
  stChara* away = put(1, 3, kCharaAway);
  put(2, 50);  // no player record
  stChara* second = put(4, 2);
  EXPECT_EQ(dbGetPartyNum(), 2);
  EXPECT_EQ(dbGetPartyMember(0), hero);
  EXPECT_EQ(dbGetPartyMember(1), second);
  EXPECT_EQ(dbGetPartyMember(2), nullptr);
  EXPECT_EQ(dbGetPartyMember(-1), nullptr);
  EXPECT_EQ(dbGetPartyIndex(second), 1);
  // The away record also gets 1, because one present member, hero, stands before it. An index
  // below 32 is therefore no proof of presence.
  EXPECT_EQ(dbGetPartyIndex(away), 1);
  stChara outside{};
  EXPECT_EQ(dbGetPartyIndex(&outside), 32);
  EXPECT_EQ(dbGetRosterEnd() - dbGetRosterBegin(), 32);

  EXPECT_EQ(dbSearchPartyMember(3), nullptr);
  EXPECT_EQ(dbSearchRosterRecord(3), away);
  EXPECT_EQ(dbSearchPartyMember(50), nullptr);
  EXPECT_EQ(dbSearchRosterRecord(50), nullptr);
  EXPECT_EQ(dbSearchPartyMember(0), nullptr) << "id 0 must not find the empty records";
  EXPECT_EQ(dbCharaHooks().searchPartyMember(2), second) << "the character record reaches the roster";
  EXPECT_EQ(dbStateOps().getPartyMember(1), second);
}

// Slot 0 holds character 1, swapped with partner 4, and slot 2 holds character 2. The empty slot 1
// between them does not end the count. An empty or out-of-range slot reads as id 0, and a
// character without a slot gets 4.
TEST_F(Party, FormationReadsFollowACoupleSwappedRecordToItsPartner) {
  put(0, 1, kCharaCoupleSwapped, 4);
  put(1, 2);
  put(2, 4, 0, 1);
  dbSetFormationSlotId(0, 1);
  dbSetFormationSlotId(2, 2);
  EXPECT_EQ(dbGetFormationCount(), 2);
  EXPECT_EQ(dbGetFormationMember(0), 4) << "the swapped record fights as its partner";
  EXPECT_EQ(dbGetFormationMember(2), 2);
  EXPECT_EQ(dbGetFormationMember(1), 0);
  EXPECT_EQ(dbGetFormationMember(4), 0);
  EXPECT_EQ(dbGetFormationSlot(2), 2);
  EXPECT_EQ(dbGetFormationSlot(1), 4) << "character 1 is looked up as its partner 4, who holds no slot";
  EXPECT_EQ(dbGetFormationSlot(0), 4);
  EXPECT_EQ(dbCharaHooks().formationMember(0), 4);
}

TEST_F(Party, BondPairIndexesCoverEachPairOnce) {
  // Pairs are numbered row by row from the smaller id: character 1 takes 1 to 31, so (2, 3) is 32
  // and (31, 32) is last at 32 * 31 / 2 = 496. The order of a and b does not matter; 0 answers an
  // equal pair or an id outside 1 to 32.
  struct Case {
    int32_t a, b, index;
  } cases[] = {{1, 2, 1}, {2, 1, 1}, {1, 32, 31}, {2, 3, 32}, {31, 32, 496}, {3, 3, 0}, {0, 5, 0}, {1, 33, 0}};
  for (const Case& c : cases) EXPECT_EQ(dbBondPairIndex(c.a, c.b), c.index) << c.a << "," << c.b;
  std::vector<bool> seen(512, false);
  for (int32_t a = 1; a <= 32; ++a) {
    for (int32_t b = a + 1; b <= 32; ++b) {
      const int32_t i = dbBondPairIndex(a, b);
      EXPECT_FALSE(seen[i]) << a << "," << b;
      seen[i] = true;
    }
  }
}

TEST_F(Party, AddingBondNeedsBothCharactersAndClampsAndUnlocksItsAchievements) {
  put(0, 1);
  put(1, 2);
  dbAddBond(1, 5, 10);
  EXPECT_EQ(dbGetBond(1, 5), 0) << "character 5 has no roster record";
  dbAddBond(2, 1, -50);
  EXPECT_EQ(dbGetBond(1, 2), 0);
  EXPECT_EQ(dbGetBond(3, 3), 0);

  trophyCreate(160, 0);
  dbAddBond(1, 2, 400);
  EXPECT_EQ(dbGetBond(2, 1), 400);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 0) << "400 is still band 3";
  // Ten characters make 45 pairs. All but (1, 2) are put at 401, just over the value that queued
  // nothing, so the add below is what completes the set.
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t j = i + 1; j <= 10; ++j) {
      if (i != 1 || j != 2) dbSetBondByIndex(dbBondPairIndex(i, j), 401);
    }
  }
  dbAddBond(1, 2, 5000);
  EXPECT_EQ(dbGetBond(1, 2), 1000);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 2) << "one high pair, then every pair of the ten";
  trophyDestroy();

  // Levels step by 200 and stop at 4: 599 / 200 gives 2, while 1000 / 200 would give 5 and is held
  // at 4. The text number is 98 plus the level, with the same stop.
  struct Level {
    int32_t value, level;
  } levels[] = {{0, 0}, {199, 0}, {200, 1}, {599, 2}, {600, 3}, {800, 4}, {1000, 4}};
  for (const Level& l : levels) EXPECT_EQ(dbBondLevel(l.value), l.level) << l.value;
  EXPECT_EQ(dbBondLevelText(4), 102);
  EXPECT_EQ(dbBondLevelText(5), 102);
  EXPECT_EQ(dbBondLevelText(0), 98);
}

TEST_F(Party, VoiceLettersKeepTheirNewMarkUntilCleared) {
  EXPECT_TRUE(dbUnlockVoiceLetter(32, 15));
  EXPECT_TRUE(dbIsVoiceLetterUnlocked(32, 15));
  EXPECT_TRUE(dbIsVoiceLetterNew(32, 15));
  // Records are 104 bytes apart, so character 32 sits 31 * 104 = 3224 bytes in, and letter 15 is
  // bit 14 of the word there.
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kVoiceLetters + 104u * 31), 1u << 14);
  EXPECT_TRUE(dbClearVoiceLetterNew(32, 15));
  EXPECT_TRUE(dbUnlockVoiceLetter(32, 15));
  EXPECT_FALSE(dbIsVoiceLetterNew(32, 15)) << "a letter already unlocked is not new again";
  struct Bad {
    int32_t id, n;
  } bad[] = {{0, 1}, {33, 1}, {1, 0}, {1, 16}};
  for (const Bad& b : bad) {
    EXPECT_FALSE(dbUnlockVoiceLetter(b.id, b.n)) << b.id << "/" << b.n;
    EXPECT_FALSE(dbClearVoiceLetterNew(b.id, b.n));
    EXPECT_FALSE(dbIsVoiceLetterUnlocked(b.id, b.n));
  }
  EXPECT_EQ(dbGetVoiceLetterRecord(0), nullptr);
}

TEST_F(Party, SkillSetsStopBeforeTheBondTable) {
  // Sets are 340 bytes and placed by the id itself, so character 1 starts at 340. Character 31
  // ends at 32 * 340 = 10880, where the bond table begins; a set for 32 would run into the bonds,
  // hence the null.
  EXPECT_EQ(dbGetSkillSet(1), image_ + dbimg::kSkillSets + 340);
  EXPECT_EQ(dbGetSkillSet(31) + 340, image_ + dbimg::kBond);
  EXPECT_EQ(dbGetSkillSet(32), nullptr);
  EXPECT_EQ(dbGetSkillSet(0), nullptr);
  EXPECT_EQ(dbCharaHooks().skillSet(32), nullptr);
}

}  // namespace
