// Joining, leaving, the formation with its couples and leader, the party and Bond orders, formation
// Bond, recovery and levels, the filtered inventory list and the random-item and threshold tables, on
// a live save image over small tables.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/trophy/Trophy.h"

namespace {

// Items; 8 is a hole in the id index.
enum : int32_t {
  kPartyOpsPotion = 5,  // category 1
  kKey = 6,     // category 47: held but never listed
  kPartyOpsSword = 7,   // category 3
  kPartyOpsHole = 8,
  kRing = 9,    // category 2
  kPastIndex = 6500,
};

constexpr int32_t kBaseHp = 100;

// What the fakes saw and answer.
struct Calls {
  std::vector<int32_t> learned, created;
  std::map<int32_t, int32_t> applied;  // character id -> re-applications
  // Handed out by the classLevelEntry fake. Tests write its raw bytes: the skill at offset 100 and
  // the ability at 104.
  DbClassParamEntry entry{};
  bool haveEntry = true;
  std::vector<int32_t> levelEntryClasses;
};
Calls gCalls;

// Runs the party code on a live save image with small tables, while the skill and class calls go
// to fakes that note them in gCalls. Tests lay out a state with put and slots, then call the party
// functions on it.
class PartyOps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    gCalls = Calls{};
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);

    std::vector<qvtools::DbRecordDraft> players;
    // A character's class is 100 plus its id and its level is its id, so character 3 has class 103
    // and level 3. Id 50 has no record here and stands for an unknown character in the tests.
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 22}) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("classId", 100 + id).set("baseParam", kBaseHp, 0).set("level", id);
      if (id == 3) d.set("equipment", kPartyOpsSword, 0).set("equipment", kRing, 1);
      players.push_back(d);
    }
    load(kDbCharaPlayer, players);
    auto item = [](int32_t id, int32_t category) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbItem);
      d.set("id", id).set("category", category).set("stackMax", 99);
      return d;
    };
    load(kDbItem, {item(0, 0), item(kPartyOpsPotion, 1), item(kKey, 47), item(kPartyOpsSword, 3), item(kRing, 2)});
    // Formation 2 pairs slots 1-2 and 2-3; a pair naming slot 0 is unused.
    qvtools::DbRecordDraft formation = qvtools::dbDraft(kDbFormation);
    // The record counts slots from 1: its pair 1-2 means formation slots 0 and 1.
    formation.set("id", 2).set("slotA", 1, 0).set("slotB", 2, 0).set("slotA", 2, 1).set("slotB", 3, 1)
        .set("slotA", 0, 2).set("slotB", 4, 2);
    load(kDbFormation, {formation});
    // Called from SetUp rather than from a constructor, so an override in a derived fixture does
    // run. It has to come before finish, after which the set is bound as it stands.
    addTables();
    set_.finish();
    dbTablesBind(&set_);

    DbStateOps ops = dbStateOps();
    ops.learnLevelSkills = [](stChara* c, bool) { gCalls.learned.push_back(dbCharaGetId(c)); };
    ops.classLevelEntry = [](int32_t classId, int32_t level) -> const DbClassParamEntry* {
      if (level != 1) return nullptr;
      gCalls.levelEntryClasses.push_back(classId);
      return gCalls.haveEntry ? &gCalls.entry : nullptr;
    };
    dbSetStateOps(ops);
    DbCharaHooks chara = dbCharaHooks();
    chara.applySkillSet = [](stChara* c, uint8_t*) { ++gCalls.applied[dbCharaGetId(c)]; };
    dbSetCharaHooks(chara);
    DbPartyHooks party;
    party.createClassRecord = [](int32_t classId) { gCalls.created.push_back(classId); };
    dbSetPartyHooks(party);
  }
  void TearDown() override {
    dbSetPartyHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetCharaHooks({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  virtual void addTables() {}
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }

  // Roster record `index` as character `id`, alive unless `hp` says otherwise.
  stChara* put(int32_t index, int32_t id, uint32_t flags = 0, int32_t partner = 0, int32_t hp = kBaseHp) {
    stChara* c = dbGetRosterRecord(index);
    // The table record is copied first because the writes below replace some of its fields; in the
    // other order the copy would undo them. The flag word is set as a whole, so kCharaPlayer has
    // to be added to the caller's flags.
    dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
    dbPutU32(c, dbchara::kFlags, kCharaPlayer | flags);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kPartner, static_cast<uint16_t>(partner));
    dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(hp));
    return c;
  }
  // Writes all four slots, clearing those not named. It bypasses the checks of dbSetFormationSlot,
  // so a test can start from whatever state it needs.
  void slots(int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    const int32_t ids[4] = {a, b, c, d};
    for (int32_t s = 0; s < 4; ++s) dbSetFormationSlotId(s, static_cast<uint16_t>(ids[s]));
  }
  std::vector<int32_t> formation() {
    std::vector<int32_t> ids;
    for (int32_t s = 0; s < 4; ++s) ids.push_back(dbGetFormationSlotId(s));
    return ids;
  }
  static std::vector<int32_t> ids(stChara* const* list, int32_t n) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(dbCharaGetId(list[i]));
    return out;
  }

  qvtest::FakeDbFiles files_;
  // Declared before set_ and so destroyed after it: the table bytes outlast the set that was given
  // their addresses.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

using V = std::vector<int32_t>;

// Joining ------------------------------------------------------------------------------------------------------

TEST_F(PartyOps, ANewMemberIsCopiedFromTheTableLearnsItsClassAndLeadsWhenNobodyDoes) {
  dbPutU32(gCalls.entry.raw, 100, 0);    // no skill at level 1 ...
  dbPutU32(gCalls.entry.raw, 104, 77);   // ... so the ability takes the first place
  ASSERT_TRUE(dbAddPartyMember(3));
  const stChara* c = dbGetRosterRecord(0);
  EXPECT_EQ(dbCharaGetId(c), 3);
  EXPECT_EQ(dbCharaGetEquipId(c, 0), static_cast<uint32_t>(kPartyOpsSword));
  EXPECT_EQ(dbCharaGetHp(c), kBaseHp) << "joins healed";
  EXPECT_EQ(gCalls.learned, V{3});
  EXPECT_EQ(gCalls.created, V{103});
  EXPECT_EQ(gCalls.levelEntryClasses, V{103});
  EXPECT_EQ(dbImageGetU32(dbGetSkillSet(3), 4), 0u);
  EXPECT_EQ(dbImageGetU32(dbGetSkillSet(3), 8), 77u);
  EXPECT_EQ(gCalls.applied[3], 1);
  EXPECT_EQ(dbGetLeader(), 3);

  dbPutU32(gCalls.entry.raw, 100, 55);
  ASSERT_TRUE(dbAddPartyMember(4));
  EXPECT_EQ(dbCharaGetId(dbGetRosterRecord(1)), 4);
  EXPECT_EQ(dbImageGetU32(dbGetSkillSet(4), 4), 55u) << "a level-1 skill wins over the ability";
  EXPECT_EQ(dbImageGetU32(dbGetSkillSet(4), 8), 0u);
  EXPECT_EQ(dbGetLeader(), 3) << "a leader is kept";

  EXPECT_FALSE(dbAddPartyMember(0));
  EXPECT_FALSE(dbAddPartyMember(50)) << "no player record";
  EXPECT_EQ(dbGetPartyNum(), 2);
}

TEST_F(PartyOps, ARejoiningMemberKeepsItsRecordAndOnlyReplacesEquipmentThatNamesNoItem) {
  stChara* c = put(2, 3, kCharaAway, 0, 0);
  dbPutU32(c, dbchara::kEquip, kPartyOpsPotion);          // still an item: kept
  dbPutU32(c, dbchara::kEquip + 4, kPartyOpsHole);        // a hole: the table's ring comes back
  dbPutU32(c, dbchara::kEquip + 8, 0);            // empty in both: nothing moves
  // Two rings go in so that one is left after the exchange: the ring for the second equipment
  // place comes out of the bag, 2 to 1, and the id 8 that stood there goes in.
  ASSERT_TRUE(dbAddItem(kRing, 2, true));
  ASSERT_TRUE(dbAddPartyMember(3));
  EXPECT_FALSE(dbCharaIsAway(c));
  EXPECT_EQ(dbCharaGetHp(c), kBaseHp);
  EXPECT_EQ(dbCharaGetEquipId(c, 0), static_cast<uint32_t>(kPartyOpsPotion));
  EXPECT_EQ(dbCharaGetEquipId(c, 1), static_cast<uint32_t>(kRing));
  EXPECT_EQ(dbGetItemCount(kRing), 1) << "the replacement is taken from the bag";
  EXPECT_EQ(dbGetItemCount(kPartyOpsHole), 1) << "the old item goes back to the bag";
  EXPECT_TRUE(gCalls.learned.empty()) << "a returning member is not set up again";
  EXPECT_EQ(dbGetLeader(), 0) << "only a new member takes an empty leader word";
}

TEST_F(PartyOps, AReturningCharacterBehindAnErasedRecordIsNotCopiedTwice) {
  put(0, 1);
  put(1, 2);
  stChara* away = put(2, 5, kCharaAway);
  slots(1);
  dbDeletePartyMember(2);  // record 1 is now a hole before the away record
  // The whole roster has to be searched before a free record is used. Stopping at the hole in
  // record 1 would copy character 5 there and leave it in record 2 as well.
  ASSERT_TRUE(dbAddPartyMember(5));
  EXPECT_EQ(dbCharaGetId(dbGetRosterRecord(1)), 0);
  EXPECT_FALSE(dbCharaIsAway(away));
  EXPECT_EQ(dbCountKnownRosterRecords(), 2);
}

TEST_F(PartyOps, AFullRosterRefusesANewcomer) {
  // Fills all 32 records with ids 1 to 12 in turn, so ids repeat. Character 20 does have a player
  // record, which leaves the lack of room as the reason to refuse it.
  for (int32_t i = 0; i < 32; ++i) put(i, 1 + i % 12);
  EXPECT_FALSE(dbAddPartyMember(20));
  EXPECT_EQ(dbSearchRosterRecord(20), nullptr);
  EXPECT_TRUE(dbAddPartyMember(4)) << "a character already in the roster still rejoins";
}

// Leaving and erasing --------------------------------------------------------------------------------------

TEST_F(PartyOps, ALeavingMemberHandsItsSlotToItsPartnerAndSplitsTheCouple) {
  put(0, 1);
  // Both halves of the couple carry the swapped flag, but only character 2 holds a slot. When it
  // leaves, slot 1 goes to its partner 3, both links are cleared and character 3 loses the flag.
  stChara* two = put(1, 2, kCharaCoupleSwapped, 3);
  stChara* three = put(2, 3, kCharaCoupleSwapped, 2);
  slots(1, 2);
  dbRemovePartyMember(2);
  EXPECT_TRUE(dbCharaIsAway(two));
  EXPECT_EQ(formation(), (V{1, 3, 0, 0}));
  EXPECT_EQ(dbCharaGetPartnerId(two), 0);
  EXPECT_EQ(dbCharaGetPartnerId(three), 0);
  EXPECT_FALSE(dbCharaIsCoupleSwapped(three)) << "a swapped record without a partner would read as an empty slot";
  EXPECT_EQ(dbGetFormationMember(1), 3);
  EXPECT_EQ(gCalls.applied[2], 1);
  EXPECT_EQ(gCalls.applied[3], 1);
  dbRemovePartyMember(2);
  EXPECT_EQ(gCalls.applied[2], 1) << "an away character cannot leave again";
}

TEST_F(PartyOps, AnEmptiedFormationTakesTheFirstMemberOrCharacterOne) {
  put(0, 4);
  put(1, 2);
  slots(0, 0, 2);
  dbSetLeaderId(2);
  // Character 2 stood alone in the formation, so its leaving empties all slots; the first present
  // roster record, character 4, then goes to slot 0.
  dbRemovePartyMember(2);
  EXPECT_EQ(formation(), (V{4, 0, 0, 0}));
  EXPECT_EQ(dbGetLeader(), 4) << "the new first slot member is alive, so it leads";

  dbRemovePartyMember(4);
  // Away characters keep their records, 0 and 1 here, so character 1 is created in record 2.
  EXPECT_EQ(dbCharaGetId(dbGetRosterRecord(2)), 1) << "nobody is left, so character 1 joins";
  EXPECT_EQ(formation(), (V{1, 0, 0, 0}));
  EXPECT_EQ(dbGetLeader(), 1);
}

TEST_F(PartyOps, ALeavingLeaderHandsOverOnlyToALivingFirstSlot) {
  put(0, 1, 0, 0, 0);  // fallen
  put(1, 2);
  put(2, 3);
  slots(0, 1, 2, 3);
  dbSetLeaderId(3);
  dbRemovePartyMember(3);
  EXPECT_EQ(dbGetLeader(), 3) << "the first occupied slot's character has fallen; no other slot is tried";

  dbSetLeaderId(2);
  dbCharaRecover(dbGetRosterRecord(0), 0);
  dbRemovePartyMember(2);
  EXPECT_EQ(dbGetLeader(), 1);
}

TEST_F(PartyOps, ErasingTheLastMemberLeavesNoFormationAndNoLeader) {
  put(0, 1);
  stChara* two = put(1, 2, kCharaAway, 4);
  stChara* four = put(2, 4, 0, 2);
  slots(1);
  dbSetLeaderId(1);
  dbDeletePartyMember(2);  // away records can be erased too
  EXPECT_EQ(dbCharaGetId(two), 0);
  EXPECT_EQ(dbCharaGetPartnerId(four), 0);
  // Character 4 is still present and counted, yet it is not placed: unlike dbRemovePartyMember,
  // erasing neither refills an emptied formation nor names a new leader.
  dbDeletePartyMember(1);
  EXPECT_EQ(formation(), (V{0, 0, 0, 0}));
  EXPECT_EQ(dbGetLeader(), 0);
  EXPECT_EQ(dbGetPartyNum(), 1);
}

// Formation and couples ------------------------------------------------------------------------------------

TEST_F(PartyOps, PlacingMovesExchangesFillsTheFirstFreeSlotAndRefuses) {
  put(0, 1);
  put(1, 2);
  put(2, 3, 0, 9);
  put(3, 9, 0, 3);
  put(4, 4, kCharaAway);
  slots(1, 0, 2);
  EXPECT_TRUE(dbSetFormationSlot(1, 2));
  EXPECT_EQ(formation(), (V{2, 0, 1, 0})) << "a placed character exchanges slots";
  EXPECT_TRUE(dbSetFormationSlot(1, 7));
  EXPECT_EQ(formation(), (V{2, 0, 1, 0})) << "slot 4 and above leave a placed character where it is";
  // For a character not yet placed, slot 4 asks for the first free slot, which is slot 1 here.
  // Character 5 later gets slot 3, the last one left, and character 6 finds none.
  EXPECT_TRUE(dbSetFormationSlot(3, 4));
  EXPECT_EQ(formation(), (V{2, 3, 1, 0}));
  EXPECT_FALSE(dbSetFormationSlot(9, 3)) << "its partner already stands in the formation";
  EXPECT_FALSE(dbSetFormationSlot(4, 3)) << "away";
  EXPECT_FALSE(dbSetFormationSlot(50, 3)) << "unknown";
  EXPECT_FALSE(dbSetFormationSlot(0, 3));
  put(5, 5);
  put(6, 6);
  EXPECT_TRUE(dbSetFormationSlot(5, 4));
  EXPECT_FALSE(dbSetFormationSlot(6, 4)) << "no free slot";
  EXPECT_EQ(dbGetFormationSlotOfRecord(dbGetRosterRecord(5)), 3);
  EXPECT_EQ(dbGetFormationSlotOfRecord(dbGetRosterRecord(6)), 4);
}

TEST_F(PartyOps, ANewcomerInAnOccupiedSlotTakesOverTheDisplacedPartner) {
  stChara* one = put(0, 1, 0, 5);
  put(1, 2);
  stChara* five = put(2, 5, 0, 1);
  slots(1);
  // Character 1 loses both the slot and its partner 5, and the links on both sides now join 2 and
  // 5. Links are kept in pairs, so this one change has to touch three records.
  EXPECT_TRUE(dbSetFormationSlot(2, 0));
  EXPECT_EQ(formation(), (V{2, 0, 0, 0}));
  EXPECT_EQ(dbCharaGetPartnerId(dbGetRosterRecord(1)), 5);
  EXPECT_EQ(dbCharaGetPartnerId(five), 2);
  EXPECT_EQ(dbCharaGetPartnerId(one), 0);
}

TEST_F(PartyOps, CouplesLinkPresentCharactersNotBothPlacedAndClearFormerPartners) {
  stChara* one = put(0, 1, 0, 2);
  stChara* two = put(1, 2, 0, 1);
  stChara* three = put(2, 3);
  put(3, 4);
  put(4, 5, kCharaAway);
  slots(1, 4);
  // Allowed since only character 1 is placed. Both sides of the new link are written, and
  // character 2 has to be unlinked too, or it would still name a partner that no longer names it.
  dbSetCouple(3, 1);
  EXPECT_EQ(dbCharaGetPartnerId(one), 3);
  EXPECT_EQ(dbCharaGetPartnerId(three), 1);
  EXPECT_EQ(dbCharaGetPartnerId(two), 0) << "the former partner is let go";
  dbSetCouple(1, 4);
  EXPECT_EQ(dbCharaGetPartnerId(one), 3) << "both stand in the formation";
  dbSetCouple(2, 5);
  dbSetCouple(2, 2);
  dbSetCouple(0, 2);
  EXPECT_EQ(dbCharaGetPartnerId(two), 0) << "away, self or nobody";

  EXPECT_TRUE(dbSetLeader(1, false));
  EXPECT_FALSE(dbRemoveFromFormation(1, true)) << "the leader stays with the check";
  // With the check off even the leader can go. Its slot is not emptied but passes to its partner
  // 3, and the couple is split.
  EXPECT_TRUE(dbRemoveFromFormation(1, false));
  EXPECT_EQ(formation(), (V{3, 4, 0, 0}));
  EXPECT_EQ(dbCharaGetPartnerId(three), 0);
}

TEST_F(PartyOps, TheLeaderMustStandInTheFormationAndLiveUnlessRevived) {
  put(0, 1);
  stChara* two = put(1, 2, 0, 0, 0);
  put(2, 3);
  slots(1, 2);
  struct Case {
    int32_t id;
    bool revive, aliveRequired, ok;
    int32_t leader;
  } cases[] = {
      {3, false, true, false, 0},   // not placed
      {50, false, true, false, 0},  // unknown
      {2, false, true, false, 0},   // fallen
      {2, false, false, true, 2},   // fallen, but life is not asked for
      {1, false, true, true, 1},
  };
  // The rows share one state, and the leader is compared only for those that succeed. No row
  // revives, so character 2 still has 0 HP after the loop for the checks that follow.
  for (const Case& c : cases) {
    EXPECT_EQ(dbSetLeaderIfPlaced(c.id, c.revive, c.aliveRequired), c.ok) << c.id;
    if (c.ok) {
      EXPECT_EQ(dbGetLeader(), c.leader) << c.id;
    }
  }
  EXPECT_EQ(dbCharaGetHp(two), 0);
  EXPECT_TRUE(dbSetLeader(2, true));
  EXPECT_EQ(dbCharaGetHp(two), kBaseHp) << "reviving heals first";
}

TEST_F(PartyOps, DefeatAndRevivalFollowSwappedSlotsToThePartner) {
  put(0, 1, kCharaCoupleSwapped, 5, kBaseHp);  // stands in the slot, its partner fights
  stChara* five = put(1, 5, 0, 1, 0);
  stChara* two = put(2, 2, 0, 0, 0);
  slots(1, 2);
  EXPECT_TRUE(dbIsFormationDefeated()) << "the living record 1 is swapped out";
  stChara* list[4] = {};
  // Slot 0 holds character 1, but its swapped flag makes the list give its partner 5 instead. With
  // the last argument true only living fighters are listed, and both 5 and 2 are at 0 HP.
  EXPECT_EQ(ids(list, dbListFormation(list, 4, false)), (V{5, 2}));
  EXPECT_EQ(dbListFormation(list, 4, true), 0);
  // Fallen fighters come back with 1 HP, not with their full 100. The last list below then has two
  // living ones to give and stops at its capacity of 1.
  dbReviveFallenFormation();
  EXPECT_EQ(dbCharaGetHp(five), 1);
  EXPECT_EQ(dbCharaGetHp(two), 1);
  EXPECT_FALSE(dbIsFormationDefeated());
  EXPECT_EQ(dbListFormation(list, 1, true), 1);
}

// Orders -----------------------------------------------------------------------------------------------------

TEST_F(PartyOps, ThePartyOrderPutsSlotsThenPartnersThenOrderKeysAndKeepsEqualKeysInRosterOrder) {
  // Record 0 holds 22 and record 3 holds 20, so their tie comes out as 22, 20. Character 5 is away
  // and appears only in the list of all records.
  put(0, 22);
  put(1, 12);
  put(2, 3, 0, 6);
  put(3, 20);
  put(4, 6, 0, 3);
  put(5, 4);
  put(6, 5, kCharaAway);
  put(7, 1);
  slots(4, 0, 3, 0);
  stChara* list[32] = {};
  // 4 (slot 0), 3 (slot 2), 6 (partner of slot 2), then keys 1, 14 (id 12), 22 (22 and 20 tie).
  EXPECT_EQ(ids(list, dbListPartyMembers(list, 32)), (V{4, 3, 6, 1, 12, 22, 20}));
  EXPECT_EQ(ids(list, dbListRosterRecords(list, 32)), (V{4, 3, 6, 1, 5, 12, 22, 20})) << "away records too";
  EXPECT_EQ(dbStateOps().listPartyMembers(list, 32), 7);
  // The capacity cuts the roster before the sort: records 0 to 2 hold 22, 12 and 3, and these come
  // out as 3, 12, 22. Character 4, first in the full order, is missed.
  EXPECT_EQ(ids(list, dbListPartyMembers(list, 3)), (V{3, 12, 22})) << "the first three records, sorted";

  int32_t script[] = {20, 1, 22, 6, 4};
  dbSortIdsByPartyOrder(script, 5);
  EXPECT_EQ(V(script, script + 5), (V{4, 6, 1, 20, 22})) << "a tie keeps the given order";
}

TEST_F(PartyOps, TheBondOrderPutsTheHighestAffinityFirst) {
  stChara* one = put(0, 1);
  put(1, 22);
  put(2, 2);
  put(3, 20);
  put(4, 3, kCharaAway);
  dbSetBondByIndex(dbBondPairIndex(1, 3), 300);
  dbSetBondByIndex(dbBondPairIndex(1, 2), 1);
  stChara* list[32] = {};
  // Character 3 comes first with 300 although it is away, and character 1 itself is left out. 22
  // and 20 were given no Bond and keep their roster order.
  EXPECT_EQ(ids(list, dbListOthersByBond(one, list, 32)), (V{3, 2, 22, 20}));
}

// Bond after battles ----------------------------------------------------------------------------------------

TEST_F(PartyOps, FormationBondFollowsTheChosenFormationsPairsAndTheirAbility) {
  for (int32_t id = 1; id <= 3; ++id) put(id - 1, id);
  slots(1, 2, 3);
  dbImageSetI32(image_, dbimg::kFormationChoice, 2);
  // Effect 51 of 150 + 50 on characters 2 and 3 makes their gain 10 x 200 / 100.
  dbPutU16(dbGetRosterRecord(1), dbchara::kEffects, 51);
  dbPutU16(dbGetRosterRecord(1), dbchara::kEffects + 2, 150);
  dbPutU16(dbGetRosterRecord(2), dbchara::kEffects, 51);
  dbPutU16(dbGetRosterRecord(2), dbchara::kEffects + 2, 50);
  // Each pair adds up the values of its two characters: 1 has none and 2 has 150, which gives the
  // 15. Characters 1 and 3 share no pair in the record and gain nothing.
  dbAddFormationBond(10);
  EXPECT_EQ(dbGetBond(1, 2), 15) << "150 / 100 of 10 for slots 1 and 2";
  EXPECT_EQ(dbGetBond(2, 3), 20);
  EXPECT_EQ(dbGetBond(1, 3), 0);

  dbImageSetI32(image_, dbimg::kFormationChoice, 5);  // no record
  dbAddFormationBond(10);
  EXPECT_EQ(dbGetBond(2, 3), 20);
}

TEST_F(PartyOps, CoupleBondGrowsByAbility52OrOneWithout) {
  put(0, 1, 0, 4);
  put(1, 4, 0, 1);
  put(2, 2, 0, 5);
  put(3, 5, 0, 2);
  slots(1, 2);
  dbPutU16(dbGetRosterRecord(2), dbchara::kEffects, 52);
  // The value counts in hundredths and the fraction is dropped: 370 / 100 gives a gain of 3. The
  // couple 1 and 4 has no such effect and gains the plain 1.
  dbPutU16(dbGetRosterRecord(2), dbchara::kEffects + 2, 370);
  dbAddFormationPairBond();
  EXPECT_EQ(dbGetBond(1, 4), 1);
  EXPECT_EQ(dbGetBond(2, 5), 3);
}

// Recovery, levels and counters -----------------------------------------------------------------------------

TEST_F(PartyOps, RecoveryLevelsAndCountersSeeTheRightRecords) {
  stChara* one = put(0, 1, 0, 0, 0);
  stChara* away = put(1, 9, kCharaAway, 0, 0);
  put(2, 50);  // no player record
  dbPutU16(dbGetRosterRecord(2), dbchara::kLevel, 80);
  dbRecoverParty();
  EXPECT_EQ(dbCharaGetHp(one), kBaseHp);
  EXPECT_EQ(dbCharaGetHp(away), 0);
  EXPECT_EQ(dbGetPartyMaxLevel(), 1) << "away and unknown records do not count";
  EXPECT_EQ(dbGetLeadCharacterLevel(), 1);
  // The level comes from the record of character 1; once that record is erased, the answer falls
  // back to 1.
  dbPutU16(one, dbchara::kLevel, 42);
  EXPECT_EQ(dbGetLeadCharacterLevel(), 42);
  // Character 1 is the one active record. The away character 9 brings the known ones to 2 and is
  // what remains when 1 is excepted; character 50, without a player record, is in none of these
  // counts.
  EXPECT_EQ(dbCountActiveRosterRecords(), 1);
  EXPECT_EQ(dbCountKnownRosterRecords(), 2);
  EXPECT_EQ(dbCountRosterRecordsExcept(1), 1);
  dbDeletePartyMember(1);
  EXPECT_EQ(dbGetLeadCharacterLevel(), 1) << "no record of character 1";
}

TEST_F(PartyOps, Level99UnlocksItsOwnAchievementAndTheCastsWhenAllTenAreThere) {
  trophyCreate(160, 0);
  for (int32_t id = 1; id <= 10; ++id) dbPutU16(put(id - 1, id), dbchara::kLevel, 99);
  dbPutU16(dbGetRosterRecord(9), dbchara::kLevel, 98);
  dbNotifyLevel99(dbGetRosterRecord(9));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 0);
  dbNotifyLevel99(dbGetRosterRecord(0));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1) << "one at 99, but character 10 is not";
  dbPutU16(dbGetRosterRecord(9), dbchara::kLevel, 99);
  dbNotifyLevel99(dbGetRosterRecord(9));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 2);
  trophyDestroy();
}

// Inventory list ----------------------------------------------------------------------------------------------

TEST_F(PartyOps, TheInventoryListKeepsEntryOrderAppliesTheFilterAndHidesCategory47) {
  // The items are added out of id order, so a list sorted by id would differ from the expected
  // ring, potion, sword.
  for (int32_t id : {kRing, kKey, kPartyOpsPotion, kPartyOpsSword}) ASSERT_TRUE(dbAddItem(id, 1, true));
  const stItem* list[8] = {};
  auto listed = [&](int32_t n, uint32_t mask) {
    V out;
    const int32_t count = dbListInventoryItems(list, n, mask);
    for (int32_t i = 0; i < count; ++i) out.push_back(dbItemGetId(list[i]));
    return out;
  };
  EXPECT_EQ(listed(8, 0), (V{kRing, kPartyOpsPotion, kPartyOpsSword})) << "without a filter everything but category 47 shows";
  DbPartyHooks hooks = dbPartyHooks();
  // Takes category 47 whatever the mask, to show the list hides it by itself.
  hooks.itemMatchesFilter = [](const stItem* item, uint32_t mask) {
    // The test for 32 and above also guards the shift: shifting a 32-bit value by 47 places is
    // undefined in C++.
    const uint32_t category = dbItemGetCategory(item);
    return category >= 32 || ((mask >> category) & 1u) != 0;
  };
  dbSetPartyHooks(hooks);
  EXPECT_EQ(listed(8, (1u << 1) | (1u << 3)), (V{kPartyOpsPotion, kPartyOpsSword}));
  // The capacity counts accepted items only: the ring and the key come first in the bag but do not
  // use up the single place.
  EXPECT_EQ(listed(1, (1u << 1) | (1u << 3)), (V{kPartyOpsPotion}));
  EXPECT_EQ(listed(8, 0), V{});
}

// Tables 30 and 31 --------------------------------------------------------------------------------------------

class ItemTables : public PartyOps {
 protected:
  void addTables() override {
    // Key 1: item 5 weight 1, item 9 weight 0 (never collected), item 7 weight 2 from rank 3, item 8
    // (a hole) weight 1, item 6,500 (past the index) weight 1.
    qvtools::DbRecordDraft pick = qvtools::dbDraft(kDbRandomItem);
    pick.set("key", 1);
    struct E {
      int32_t item, weight, rank;
    } entries[] = {{kRing, 0, 0}, {kPartyOpsPotion, 1, 0}, {kPartyOpsSword, 2, 3}, {kPartyOpsHole, 1, 0}, {kPastIndex, 1, 0}};
    // Item 9 stands first although its weight is 0: it is never collected, yet it is the item that
    // a draw of 0 falls back to.
    for (uint32_t k = 0; k < 5; ++k) {
      pick.set("itemId", entries[k].item, k).set("weight", entries[k].weight, k).set("minRank", entries[k].rank, k);
    }
    qvtools::DbRecordDraft none = qvtools::dbDraft(kDbRandomItem);
    // Collected only from rank 9, so at the ranks 0 and 3 used by the test this record yields
    // nothing.
    none.set("key", 2).set("itemId", kPartyOpsPotion, 0).set("weight", 5, 0).set("minRank", 9, 0);
    load(kDbRandomItem, {pick, none});
    qvtools::DbRecordDraft trans = qvtools::dbDraft(kDbVornakTransSkill);
    trans.set("key", 4);
    for (uint32_t k = 0; k < 3; ++k) trans.set("threshold", 10 * (k + 1), k);
    trans.set("threshold", 5, 3);  // reached only when 30 is
    qvtools::DbRecordDraft other = qvtools::dbDraft(kDbVornakTransSkill);
    other.set("key", 9).set("threshold", 1, 0).set("threshold", 2, 1);
    load(kDbVornakTransSkill, {trans, other});
  }
};

TEST_F(ItemTables, ARandomDrawWalksTheCollectedWeightsAndFallsBackToTheFirstItem) {
  const stRandomItem* r = dbSearchRandomItem(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(dbGetRandomItemNum(), 2u);
  EXPECT_EQ(dbGetRandomItem(1), dbSearchRandomItem(2));
  // Rank 0 collects potion, hole and item 6,500, 100 each: x in 1..100 potion, 101..200 hole, 201..299
  // item 6,500, which reads as the table's first record.
  struct Case {
    int32_t draw, item;
  } cases[] = {{0, kRing}, {300, kRing}, {1, kPartyOpsPotion}, {100, kPartyOpsPotion}, {101, 0}, {200, 0}, {201, kPastIndex}, {299, kPastIndex}};
  // The draw wraps at the collected total of 3 x 100, so 300 reads as 0. That lies below the first
  // range, and the record's first item, the ring, is returned.
  for (const Case& c : cases) EXPECT_EQ(dbPickRandomItemWith(r, c.draw), c.item) << c.draw;
  dbImageSetI32(image_, dbimg::kGuildPoints, 300);  // rank 3: the sword's 200 come after the potion
  // The collected total is now 500: potion 1 to 100, sword 101 to 300, and from 301 the hole,
  // whose missing item gives 0.
  EXPECT_EQ(dbPickRandomItemWith(r, 101), kPartyOpsSword);
  EXPECT_EQ(dbPickRandomItemWith(r, 301), 0);
  EXPECT_EQ(dbPickRandomItemWith(dbSearchRandomItem(2), 5), 0) << "nothing collected below rank 9";
  EXPECT_EQ(dbPickRandomItemWith(nullptr, 5), 0);
  // A real draw has no fixed result, so each outcome possible at rank 3 is accepted, including 0
  // for the hole and the ring for a remainder of 0.
  const int32_t any = dbPickRandomItem(r);
  EXPECT_TRUE(any == 0 || any == kRing || any == kPartyOpsPotion || any == kPartyOpsSword || any == kPastIndex) << any;
}

TEST_F(ItemTables, TheThresholdEntryIsTheLastLeadingThresholdReached) {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(dbSearchTransSkill(4)) + 4;
  struct Case {
    int32_t key, value, entry;
  } cases[] = {{4, 0, 0}, {4, 10, 0}, {4, 25, 1}, {4, 29, 1}, {4, 30, 3}, {4, 1000, 3}};
  // The thresholds are 10, 20, 30 and 5, and the walk stops at the first one not reached. 25
  // passes 10 and 20 and ends on entry 1 without looking at the 5 in entry 3, while 30 passes all
  // four. A value of 0 reaches none and still gets entry 0.
  for (const Case& c : cases) EXPECT_EQ(dbGetTransSkillEntry(c.key, c.value), base + 36 * c.entry) << c.value;
  ASSERT_EQ(reinterpret_cast<const uint8_t*>(dbGetTransSkill(0)) + 4, base);
  {
    // The block limits the capture to the one call with an unknown key. That call reads the record
    // with key 4, where 25 again gives entry 1, 36 bytes on.
    qvtest::LogCapture log;
    EXPECT_EQ(dbGetTransSkillEntry(77, 25), base + 36) << "an unknown key reads the first record";
    EXPECT_TRUE(log.contains("stVornakTransSkill has no record 77; the first record (key 4)", qv::LogLevel::Warn));
  }
  EXPECT_EQ(dbGetTransSkillNum(), 2u);
  // With no tables bound there is no first record to fall back on, so the answer is null.
  dbTablesBind(nullptr);
  EXPECT_EQ(dbGetTransSkillEntry(4, 30), nullptr);
}

}  // namespace

TEST_F(ItemTables, AWeightTotalBeyondTheDrawRangeIsWarnedAboutOnceAndKept) {
  // The weights add up to 400, a total of 40000 at 100 each, while the draw used below is 32767.
  // The potion covers 1 to 20000, so that draw lands on the sword.
  qvtools::DbRecordDraft heavy = qvtools::dbDraft(kDbRandomItem);
  heavy.set("key", 77).set("itemId", kPartyOpsPotion, 0).set("weight", 200, 0).set("itemId", kPartyOpsSword, 1).set("weight", 200, 1);
  const auto* r = reinterpret_cast<const stRandomItem*>(heavy.bytes().data());
  qvtest::LogCapture log;
  EXPECT_EQ(dbPickRandomItemWith(r, 32767), kPartyOpsSword) << "the rule is unchanged";
  EXPECT_TRUE(log.contains("random item table 77", qv::LogLevel::Warn));
  log.clear();
  dbPickRandomItemWith(r, 5);
  EXPECT_FALSE(log.contains("random item table 77")) << "the same table again";
}
