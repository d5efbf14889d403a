// The character record: roster copies, the table-record guard on every writer, equipment rules and
// changes, HP states and statuses, forms and models, partners and faces.

#include <gtest/gtest.h>

#include <cstring>

#include "DbCharaFixture.h"
#include "FakeRandom.h"
#include "database/state/DbCharaParams.h"

namespace {

using namespace qvtest;
using CharaRecord = DbCharaWorld;

// Exercises the character-record functions on records built by the fixture: player() and monster()
// make one, setU16, setU32 and equip write single fields straight into it, and the dbChara calls
// are then checked against it. A record found by dbSearchCharaPlayer belongs to the table and must
// refuse writes, while a local stChara can be changed. Surroundings come from fixture members:
// sceneMode, skillSets, party, formation, bondValue and classLevel are inputs, and applied counts
// re-applied skill sets. Steps inside one test build on each other, so their order matters.
TEST_F(CharaRecord, ARosterCopyWritesTheDescriptionAsZeroAndReadsItFromItsTableRecord) {
  const stChara* table = dbSearchCharaPlayer(6);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(dbU32(table, dbchara::kDescription), 0u) << "the second text of the file has a non-zero pool offset";
  stChara roster;
  // The fill makes skipped bytes visible: a description word that the copy failed to write would
  // read 0xABABABAB instead of 0.
  std::memset(roster.raw, 0xAB, sizeof(roster.raw));
  dbCharaCopyRecord(&roster, table);
  EXPECT_EQ(dbU32(&roster, dbchara::kDescription), 0u);
  // The comparison stops at the description's offset because that word differs from the table on
  // purpose.
  EXPECT_EQ(std::memcmp(roster.raw, table->raw, dbchara::kDescription), 0) << "everything else is copied";
  EXPECT_STREQ(dbCharaGetDescription(&roster), "sixth");
  EXPECT_STREQ(dbCharaGetDescription(table), "sixth");
  // A zeroed description word leaves only the record itself to find the text by, and id 0 has no
  // table record to find.
  stChara stray = player(0);
  EXPECT_EQ(dbCharaGetDescription(&stray), nullptr) << "id 0 must not borrow the first record's text";
  stChara slime = monster(40);
  EXPECT_STREQ(dbCharaGetDescription(&slime), "a slime");
  EXPECT_FALSE(dbCharaIsWritable(table));
  EXPECT_TRUE(dbCharaIsWritable(&roster));
}

TEST_F(CharaRecord, EveryWriterLeavesATableRecordUnchangedAndReportsFalse) {
  // The search returns a const record. Casting that away lets the setters be called at all, so the
  // guard inside each one is all that keeps the table unchanged.
  stChara* table = const_cast<stChara*>(dbSearchCharaPlayer(1));
  ASSERT_NE(table, nullptr);
  stChara before = *table;
  EXPECT_FALSE(dbCharaSetCategory(table, 2));
  EXPECT_FALSE(dbCharaSetTransformed(table, true));
  EXPECT_FALSE(dbCharaSetAura(table, true));
  EXPECT_FALSE(dbCharaSetGuest(table, true));
  EXPECT_FALSE(dbCharaSetDoubleHp(table, true));
  EXPECT_FALSE(dbCharaSetPaidBoost(table, true));
  EXPECT_FALSE(dbCharaSetMonsterOnly(table, true));
  EXPECT_FALSE(dbCharaSetCoupleSwapped(table, true));
  EXPECT_FALSE(dbCharaSetEquip(table, 0, kSword, true));
  EXPECT_FALSE(dbCharaClearStatus(table));
  EXPECT_FALSE(dbCharaClearHarmfulStatus(table));
  // The results of these calls are not looked at here; the byte comparison below is what proves
  // that they wrote nothing.
  dbCharaSetHp(table, 5);
  dbCharaSetSp(table, 5);
  dbCharaSetGauge(table, 5);
  dbCharaSetStatusCount(table, 3, 7);
  dbCharaRecover(table, 1);
  dbCharaPreviewModelId(table, 3, dbSearchItem(kHelmet));
  EXPECT_EQ(std::memcmp(before.raw, table->raw, sizeof(before.raw)), 0);
  // The refused dbCharaSetEquip asked for a re-apply with its last argument, so a guard placed
  // after that step would show up as 1 here.
  EXPECT_EQ(applied, 0);
  EXPECT_FALSE(dbCharaIsGuest(table));
}

TEST_F(CharaRecord, EquipRulesTable) {
  struct Case {
    const char* what;
    bool isPlayer;
    int32_t id;
    uint32_t borrowed;  // monsters
    // Bit n admits weapon category n. The sword is category 2, so 1 << 2 admits it and 1 << 3 does
    // not.
    uint32_t weaponMask;
    // Item id; 0 selects the empty item, which still has to be refused.
    int32_t item;
    bool expected;
  };
  // The masks have 32 bits, so a category or id beyond them must be refused outright rather than
  // wrap round: category 33 fails even with every bit set, and id 40 fails the character mask
  // although its shift could land on a low bit.
  const Case cases[] = {
      {"weapon with its category bit", true, 2, 0, 1u << 2, kSword, true},
      {"weapon without its category bit", true, 2, 0, 1u << 3, kSword, false},
      {"weapon category 33 has no bit", true, 2, 0, 0xFFFFFFFFu, kBigSword, false},
      {"armour ignores the weapon mask", true, 2, 0, 0, kCharmA, true},
      {"character mask allows id 2", true, 2, 0, 0, kRingOfTwo, true},
      {"character mask refuses id 3", true, 3, 0, 0, kRingOfTwo, false},
      {"id 40 has no bit in the character mask", true, 40, 0, 0, kRingOfTwo, false},
      {"transformation slots for ids 2..5", true, 3, 0, 0, kTransGear, true},
      {"transformation slots refused to id 1", true, 1, 0, 0, kTransGear, false},
      {"a monster borrowing id 3 may use them", false, 40, 3, 0, kTransGear, true},
      {"the character mask tests the monster's own id", false, 2, 5, 0, kRingOfTwo, true},
      {"the monster's own id, not the borrowed one", false, 3, 2, 0, kRingOfTwo, false},
      {"the empty item is a weapon of category 0", true, 2, 0, 0xFFFFFFFFu, 0, false},
  };
  for (const Case& k : cases) {
    stChara c = k.isPlayer ? player(k.id) : monster(k.id);
    setU32(c, dbchara::kWeaponMask, k.weaponMask);
    // On a monster the experience word holds the player id it borrows, so it is written for
    // monsters only. The transformation slots look at this id, the character mask at the monster's
    // own.
    if (!k.isPlayer) setU32(c, dbchara::kExp, k.borrowed);
    EXPECT_EQ(dbCharaCanEquip(&c, dbSearchItem(k.item)), k.expected) << k.what;
  }
  stChara c = player(2);
  // Null is a separate case from item 0, which has a record.
  EXPECT_FALSE(dbCharaCanEquip(&c, nullptr));
}

TEST_F(CharaRecord, AnEquipmentChangeRefillsOutsideADungeonAndOnlyClampsInside) {
  stChara c = player(1, 1000, 100);
  // The helmet goes on first so that HP can be set above the bare maximum of 1000 and its removal
  // has something to clamp.
  equip(c, 3, kHelmet);
  dbCharaSetHp(&c, 1400);
  dbCharaSetStatusCount(&c, 2, -3);
  sceneMode = 7;
  EXPECT_TRUE(dbCharaSetEquip(&c, 3, 0, false));
  EXPECT_EQ(dbCharaGetHp(&c), 1000) << "clamped to the new maximum";
  EXPECT_TRUE(dbCharaHasStatus(&c, 2)) << "statuses stay in a dungeon";
  // With 10 HP the larger maximum changes nothing, which separates clamping from refilling: a
  // clamp can only lower the value.
  dbCharaSetHp(&c, 10);
  EXPECT_TRUE(dbCharaSetEquip(&c, 3, kHelmet, false));
  EXPECT_EQ(dbCharaGetHp(&c), 10);
  EXPECT_EQ(applied, 0) << "no skill set and no re-apply asked";

  // HP is still 10 here, so the 1000 read below can only come from a refill. The last argument now
  // asks for a re-apply, which character 1 needs because it has no skill set yet.
  sceneMode = 4;
  EXPECT_TRUE(dbCharaSetEquip(&c, 3, 0, true));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(dbCharaGetHp(&c), 1000) << "refilled outside a dungeon";
  EXPECT_FALSE(dbCharaHasStatus(&c, 2));

  // The set's mere presence matters, not its content: 340 zero bytes are enough to make the next
  // change re-apply it although the last argument is false.
  skillSets[1] = std::vector<uint8_t>(340, 0);
  EXPECT_TRUE(dbCharaSetEquip(&c, 0, kSword, false));
  EXPECT_EQ(applied, 2) << "a player with a skill set always re-applies it";
  // Slot 11 is out of range: the change is refused, the slot reads as 0, and the sword in slot 0
  // stays.
  EXPECT_FALSE(dbCharaSetEquip(&c, 11, kSword, false));
  EXPECT_EQ(dbCharaGetEquipId(&c, 11), 0u);
  EXPECT_EQ(dbCharaGetEquipId(&c, 0), static_cast<uint32_t>(kSword));
  equip(c, 4, 999);
  EXPECT_EQ(dbItemGetId(dbCharaGetEquipItem(&c, 4)), 0) << "an id without a record reads as the empty item";
  EXPECT_TRUE(dbItemIsEmpty(dbCharaGetEquipItem(&c, 4)));
}

TEST_F(CharaRecord, HpStatesPinchRanksAndRecovery) {
  struct Case {
    int32_t hp;
    int32_t state;
    int32_t pinch;
  };
  // With a maximum of 1000 the state is 0 down to half, 1 down to a quarter, 2 below that and 3 at
  // zero. The rows sit on both sides of those limits: 500 and 499, 250 and 249. The pinch rank is
  // non-zero only in state 2 and falls with HP, from 3 at 249 to 1 at 49.
  const Case cases[] = {{1000, 0, 0}, {500, 0, 0}, {499, 1, 0}, {250, 1, 0}, {249, 2, 3},
                        {149, 2, 2}, {49, 2, 1}, {1, 2, 1},  {0, 3, 0}};
  stChara c = player(1, 1000, 7);
  // The last row leaves HP at 0, which the death check after the loop relies on.
  for (const Case& k : cases) {
    dbCharaSetHp(&c, k.hp);
    EXPECT_EQ(dbCharaGetHpState(&c), k.state) << k.hp;
    EXPECT_EQ(dbCharaGetPinchRank(&c), k.pinch) << k.hp;
  }
  EXPECT_TRUE(dbCharaIsDead(&c));
  // The setter returns the value it stored, not the one it was given; both ends are clamped, so
  // 5000 becomes 1000 and -4 becomes 0.
  EXPECT_EQ(dbCharaSetHp(&c, 5000), 1000);
  EXPECT_EQ(dbCharaGetHp(&c), 1000);
  dbCharaSetHp(&c, -4);
  EXPECT_EQ(dbCharaGetHp(&c), 0);
  dbCharaSetStatusCount(&c, 7, 20);
  // Starts from 0 HP, so this kind of recovery also brings back a dead character. SP gets a
  // quarter by integer division: 7 / 4 = 1.
  dbCharaRecover(&c, 2);
  EXPECT_EQ(dbCharaGetHp(&c), 1000);
  EXPECT_EQ(dbCharaGetSp(&c), 1) << "maximum SP 7 / 4";
  EXPECT_FALSE(dbCharaHasStatus(&c, 7));
  // Mode 0 fills SP to the maximum whatever the value, here 0. The later call with 99 must not
  // push it past 7.
  dbCharaSetSpMode(&c, 0, 0);
  EXPECT_EQ(dbCharaGetSp(&c), 7);
  dbCharaSetSpMode(&c, 5, 99);
  EXPECT_EQ(dbCharaGetSp(&c), 7);
  EXPECT_EQ(dbCharaSetGauge(&c, 150), 100);
  EXPECT_EQ(dbCharaGetGauge(&c), 100);
  stChara m = monster(40);
  // Monsters have no gauge, so the setter reports 0 instead of the capped 100.
  EXPECT_EQ(dbCharaSetGauge(&m, 150), 0);
  EXPECT_EQ(dbCharaGetGauge(&m), 0);
}

TEST_F(CharaRecord, StatusSlotsIconsAndEndRolls) {
  stChara c = player(1);
  // The sign of the count tells harmful from helpful: clearing harmful statuses later removes slot
  // 1 with -5 and keeps slot 9 with 5.
  dbCharaSetStatusCount(&c, 1, -5);
  dbCharaSetStatusCount(&c, 9, 5);
  // Slot 22 does not exist; the write is dropped and the slot reads as having no status.
  dbCharaSetStatusCount(&c, 22, 5);
  dbCharaSetStatusValue(&c, 9, 2);
  DbStatusPair pair;
  dbCharaGetStatus(&c, 9, &pair);
  EXPECT_EQ(pair.count, 5);
  EXPECT_EQ(pair.turns, 2);
  EXPECT_FALSE(dbCharaHasStatus(&c, 22));
  EXPECT_TRUE(dbCharaClearHarmfulStatus(&c));
  EXPECT_FALSE(dbCharaHasStatus(&c, 1));
  EXPECT_TRUE(dbCharaHasStatus(&c, 9));

  struct Icon {
    int32_t slot, count, icon;
  };
  // The sign of the count chooses the icon. Slots 5 and 18 have one for each sign, as 122 for -1
  // and 108 for 1 in slot 5; slots 2, 3 and 21 have one sign only and give 0 for the other. A zero
  // count or slot 22 gives 0 as well.
  const Icon icons[] = {{0, -1, 103}, {2, -1, 105}, {2, 1, 0},     {3, 1, 106},   {3, -1, 0},  {4, -1, 107},
                        {5, -1, 122}, {5, 1, 108},  {18, -1, 135}, {18, 1, 121},  {19, 1, 136}, {21, 1, 138},
                        {21, -1, 0},  {7, 0, 0},    {22, 1, 0}};
  for (const Icon& k : icons) {
    DbStatusPair p{k.count, 0};
    EXPECT_EQ(dbStatusGetIcon(k.slot, &p), k.icon) << k.slot << " " << k.count;
  }

  // The values are drawn in this order, so the rolls below must stay in sequence.
  qvtest::FakeRandom random({9, 10, 99});
  DbStatusPair poison{-1, 1};
  EXPECT_TRUE(dbStatusRollEnd(2, &poison)) << "9 % 100 < 10";
  EXPECT_FALSE(dbStatusRollEnd(2, &poison)) << "10 % 100 is not below 10";
  // The value left is 99, which passes only a chance of 100 in 100, so this holds whether or not a
  // number is drawn.
  poison.turns = 8;
  EXPECT_TRUE(dbStatusRollEnd(2, &poison)) << "certain from turn 8";
  // Taken after the last poison roll, so it measures only the fixed-length statuses: slot 19 ends
  // from turn 3 and slot 8 from turn 8.
  const size_t drawnBefore = random.drawn();
  DbStatusPair haste{3, 3};
  EXPECT_TRUE(dbStatusRollEnd(19, &haste));
  haste.turns = 2;
  EXPECT_FALSE(dbStatusRollEnd(19, &haste));
  DbStatusPair guard{3, 7};
  EXPECT_FALSE(dbStatusRollEnd(8, &guard));
  guard.turns = 8;
  EXPECT_TRUE(dbStatusRollEnd(8, &guard));
  EXPECT_EQ(random.drawn(), drawnBefore) << "fixed-length statuses draw nothing";
  // A zero count means there is no status, so nothing ends even though 50 turns is far past the
  // limit of 3.
  DbStatusPair none{0, 50};
  EXPECT_FALSE(dbStatusRollEnd(19, &none));
}

TEST_F(CharaRecord, FlagSettersFollowTheirOwnRules) {
  stChara c = player(2);
  // True says only that the record accepts writes; the flag itself stays clear while the partner
  // word is 0.
  EXPECT_TRUE(dbCharaSetCoupleSwapped(&c, true));
  EXPECT_FALSE(dbCharaIsCoupleSwapped(&c)) << "no partner";
  setU16(c, dbchara::kPartner, 3);
  dbCharaSetCoupleSwapped(&c, true);
  EXPECT_TRUE(dbCharaIsCoupleSwapped(&c));
  dbCharaSetMonsterOnly(&c, true);
  EXPECT_FALSE(dbCharaIsMonsterOnly(&c)) << "cleared on players";
  stChara m = monster(40);
  dbCharaSetMonsterOnly(&m, true);
  EXPECT_TRUE(dbCharaIsMonsterOnly(&m));
  EXPECT_EQ(dbCharaGetPartnerId(&m), 0);
  // On a monster the partner word holds the queued monster's id, which is why the partner id above
  // reads 0.
  setU16(m, dbchara::kPartner, 41);
  EXPECT_EQ(dbCharaGetQueuedMonsterId(&m), 41);
  dbCharaSetEnemyOption(&m, 2, true);
  EXPECT_TRUE(dbCharaGetEnemyOption(&m, 2));
  EXPECT_EQ(dbCharaGetFlags(&m) & (1u << 13), 1u << 13);
  // Option 3 is not accepted, so its getter stays false after the write.
  dbCharaSetEnemyOption(&m, 3, true);
  EXPECT_FALSE(dbCharaGetEnemyOption(&m, 3));
  EXPECT_TRUE(dbCharaCanTransform(&c));
  dbCharaSetTransformBlocked(&c, true);
  EXPECT_FALSE(dbCharaCanTransform(&c));
  // Written around the setter, which refuses values such as 10, to show that an out-of-range
  // category falls back to icon 30; category 3 gives 33.
  setU16(c, dbchara::kCategory, 12);
  EXPECT_EQ(dbCharaGetCategoryIcon(&c), 30);
  EXPECT_FALSE(dbCharaSetCategory(&c, 10));
  EXPECT_TRUE(dbCharaSetCategory(&c, 3));
  EXPECT_EQ(dbCharaGetCategoryIcon(&c), 33);
  EXPECT_EQ(dbItemGetId(dbCharaGetCategoryAbility(&c)), 3);
  classLevel = 4;
  EXPECT_EQ(dbCharaGetPaidBoostPercent(&c), 116);
  EXPECT_EQ(dbCharaGetPaidBoostPrice(&c), 4000);
}

TEST_F(CharaRecord, ModelsFollowEquipmentLinkAndTransformation) {
  stChara hero = player(1);
  setU16(hero, dbchara::kModelId, 11);
  setU16(hero, dbchara::kTextureId, 12);
  EXPECT_EQ(dbCharaGetModelId(&hero), 11);
  equip(hero, 3, kHelmet);
  EXPECT_EQ(dbCharaGetModelId(&hero), 55);
  EXPECT_EQ(dbCharaGetTextureId(&hero), 66);
  equip(hero, 5, kTransGear);
  EXPECT_EQ(dbCharaGetTransModelId(&hero), 901) << "character 1 reads entry 0";
  EXPECT_EQ(dbCharaGetTransTextureId(&hero), 902);
  // The link wins over the equipped gear: 101 and 2 replace the gear's 901 and 902.
  setU32(hero, dbchara::kLink, 1);
  EXPECT_EQ(dbCharaGetTransModelId(&hero), 101);
  EXPECT_EQ(dbCharaGetTransTextureId(&hero), 2);
  // Until the transformed flag is set, the current model is the helmet's; afterwards it is the
  // transformation model.
  EXPECT_EQ(dbCharaGetCurModelId(&hero), 55);
  dbCharaSetTransformed(&hero, true);
  EXPECT_EQ(dbCharaGetCurModelId(&hero), 101);

  stChara six = player(6);
  setU16(six, dbchara::kModelId, 61);
  setU32(six, dbchara::kLink, 8);
  EXPECT_EQ(dbCharaGetTransModelId(&six), 81) << "the linked player's model";
  EXPECT_EQ(dbCharaGetTransTextureId(&six), 82);
  setU32(six, dbchara::kLink, 30);
  EXPECT_EQ(dbCharaGetTransModelId(&six), 61) << "a link without a record keeps the own model";

  stChara m = monster(40);
  // The borrowed id 3 selects the gear's entry; the monster's own id 40 is outside the ids the
  // gear serves.
  setU32(m, dbchara::kExp, 3);
  equip(m, 5, kTransGear);
  EXPECT_EQ(dbCharaGetTransModelId(&m), 903) << "a monster uses its borrowed id";
  int32_t model = 0, texture = 0;
  dbCharaGetItemModel(&m, dbSearchItem(kTransGear), &model, &texture);
  EXPECT_EQ(model, 903);
  EXPECT_EQ(texture, 0);

  stChara p = player(2, 1000, 50);
  setU16(p, dbchara::kModelId, 21);
  // Partial HP and a running status give the preview something to disturb, since an equipment
  // change can alter both. The byte comparison then covers the whole record.
  dbCharaSetHp(&p, 700);
  dbCharaSetStatusCount(&p, 3, 2);
  sceneMode = 7;
  const stChara before = p;
  EXPECT_EQ(dbCharaPreviewModelId(&p, 3, dbSearchItem(kHelmet)), 55);
  EXPECT_EQ(std::memcmp(before.raw, p.raw, sizeof(p.raw)), 0) << "the preview puts everything back";
}

TEST_F(CharaRecord, PairAbilitiesFormationPartnersAndFaces) {
  stChara a = player(2), b = player(3);
  setU16(a, dbchara::kPartner, 3);
  // The offset of 2 bytes selects the second 16-bit word, index 1. It is set on b while the
  // questions are put to a, so the ability is looked up through the partner.
  setU16(b, dbchara::kPairAbility + 2, 90);  // pair ability 1: Bond rank 3
  EXPECT_FALSE(dbCharaIsPairAbilityOpen(&a, 1)) << "the partner is not in the party";
  party[3] = &b;
  bondValue = 299;
  EXPECT_FALSE(dbCharaIsPairAbilityOpen(&a, 1));
  // A rank takes 100 points, so 299 is still rank 2 and 300 reaches the required 3. The rank stops
  // at 10, as 5000 shows.
  bondValue = 300;
  EXPECT_TRUE(dbCharaIsPairAbilityOpen(&a, 1));
  EXPECT_EQ(dbBondRank(5000), 10);

  qvtools::DbRecordDraft f = qvtools::dbDraft(kDbFormation);
  // The last argument is the index of the pair, giving the position pairs 1-2, 2-4 and 3-9.
  f.set("id", 1).set("slotA", 1, 0).set("slotB", 2, 0).set("slotA", 2, 1).set("slotB", 4, 1).set("slotA", 3, 2)
      .set("slotB", 9, 2);
  const std::vector<uint8_t>& raw = f.bytes();
  // Static because the hook below is a lambda without captures, which can reach only objects of
  // static duration; it also keeps the bytes alive while the hook points at them.
  static std::vector<uint8_t> formationBytes;
  formationBytes = raw;
  // Starts from the hooks already installed so that replacing one leaves the others in place.
  DbCharaHooks hooks = dbCharaHooks();
  hooks.currentFormation = [] { return reinterpret_cast<const stFormation*>(formationBytes.data()); };
  dbSetCharaHooks(hooks);
  // Positions in the pairs count from 1, the array from 0. Character 2 stands at position 2, which
  // pairs with position 1 (character 5) and position 4 (character 7). Pair 3-9 does not involve
  // it.
  formation[0] = 5;
  formation[1] = 2;
  formation[3] = 7;
  int32_t out[8] = {};
  EXPECT_EQ(dbCharaListFormationPartners(&a, out), 2);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 7);
  EXPECT_EQ(dbCharaListFormationPartners(&b, out), 0) << "not placed";

  float x = 0, y = 0, w = 0, h = 0;
  setU16(a, dbchara::kFaceId, 17);
  EXPECT_NE(dbCharaGetFaceMini2(&a, &x, &y, &w, &h), nullptr);
  EXPECT_EQ(x, 17.0f);
  stChara m = monster(40);
  EXPECT_EQ(dbCharaGetFaceMini2(&m, &x, &y, &w, &h), nullptr);
  EXPECT_NE(dbCharaGetFaceMenu(&a, &x, &y, &w, &h), nullptr);
  dbCharaSetTransformed(&a, true);
  EXPECT_EQ(dbCharaGetFaceMenu(&a, &x, &y, &w, &h), nullptr) << "the transformed bust has no fake";
  EXPECT_EQ(dbCharaGetFaceMiniAlt(&a, &x, &y, &w, &h), nullptr);
}

TEST_F(CharaRecord, TheLibraryIdIsTheMonsterWordThatPlayersUseForPairAbilities) {
  stChara m = monster(40);
  stChara p = player(2);
  setU16(m, dbchara::kPairAbility, 7);
  // Both records get the same word, so only their kind can make the two answers differ.
  setU16(p, dbchara::kPairAbility, 7);
  EXPECT_EQ(dbCharaGetLibraryId(&m), 7);
  EXPECT_EQ(dbCharaGetLibraryId(&p), 0);
  EXPECT_EQ(dbCharaGetLibraryId(nullptr), 0);
}

}  // namespace
