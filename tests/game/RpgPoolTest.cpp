// The unit pool and its lists, and the battle line-up drawn from an encounter record: reuse order,
// the 68-unit bound, and the formation rules (empty records, the slot bound, the six-enemy ceiling,
// the slot that does not fit, the option bits an enemy inherits).

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "game/rpg/RpgWorld.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtest::FakeModel;
using qvtest::FakeModelLayer;
using qvtest::FakeModelSpec;
using qvtest::FakeNode;
using qvtest::makeEncounter;

class RpgPool : public qvtest::RpgTestWorld {};

TEST_F(RpgPool, ReleasedUnitsAreTakenAgainInTheOrderTheyWereReleased) {
  bindDb();
  RpgWorld* w = rpgCoreGetWorld();
  std::vector<RpgUnit*> taken;
  for (int32_t i = 0; i < kRpgUnitPoolSize; ++i) {
    taken.push_back(rpgWorldTakeUnit(w, &w->extraList, nullptr, 0, nullptr, 3));
    ASSERT_NE(taken.back(), nullptr);
    EXPECT_EQ(rpgWorldTotalUnits(w), 68u);
  }
  EXPECT_EQ(taken.front()->poolIndex, 0);
  EXPECT_EQ(rpgWorldTakeUnit(w, &w->extraList, nullptr, 0, nullptr, 3), nullptr) << "a full pool refuses";
  std::vector<RpgUnit*> order = taken;
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  for (RpgUnit* u : order) {
    ASSERT_TRUE(rpgCoreReleaseUnit(u));
    EXPECT_EQ(rpgWorldTotalUnits(w), 68u);
  }
  EXPECT_EQ(w->freeList.GetCount(), 68u);
  for (RpgUnit* expected : order) {
    RpgUnit* u = rpgWorldTakeUnit(w, &w->partyList, nullptr, 0, nullptr, 3);
    EXPECT_EQ(u, expected);
    EXPECT_EQ(rpgWorldTotalUnits(w), 68u);
  }
  EXPECT_FALSE(rpgCoreReleaseUnit(nullptr));
}

TEST_F(RpgPool, ANewPoolKeepsNothingOfTheLastOne) {
  bindDb();
  RpgWorld* w = rpgCoreGetWorld();
  RpgUnit* const units = w->units;
  RpgUnitMotionSlot* const banks = units[0].motions[0];
  // What a played scene leaves in free units and their motion banks (only plain values: the core's
  // release must not follow them).
  for (int32_t i = 0; i < kRpgUnitPoolSize; ++i) {
    RpgUnit& u = units[i];
    u.charId = 77;
    u.waitCounter = 9;
    u.homeRadius = 2.5f;
    u.battleByte = 0xA5;
    for (int32_t m = 0; m < 2 * kRpgUnitMotionCount; ++m) {
      u.motions[0][m].motionSize = 0xA5A5A5A5u;
      u.motions[0][m].scopeSize = 1;
    }
  }
  ASSERT_TRUE(rpgCoreDestroy());
  ASSERT_TRUE(rpgCoreCreate());
  w = rpgCoreGetWorld();
  ASSERT_EQ(w->units, units) << "the new pool takes the freed block, so stale data would show";
  ASSERT_EQ(w->units[0].motions[0], banks);
  for (int32_t i = 0; i < kRpgUnitPoolSize; ++i) {
    const RpgUnit& u = w->units[i];
    EXPECT_EQ(u.poolIndex, i);
    EXPECT_EQ(u.kindNumber, -1);
    EXPECT_EQ(u.charId, 0) << i;
    EXPECT_EQ(u.waitCounter, 0) << i;
    EXPECT_EQ(u.homeRadius, 0.0f) << i;
    EXPECT_EQ(u.battleByte, 0) << i;
    EXPECT_EQ(u.record, nullptr) << i;
    int32_t stale = 0;
    for (int32_t m = 0; m < 2 * kRpgUnitMotionCount; ++m)
      stale += u.motions[0][m].motionSize != 0 || u.motions[0][m].scopeSize != 0 || u.motions[0][m].state != 0;
    EXPECT_EQ(stale, 0) << "unit " << i << "'s motion banks";
  }
}

struct FormationCase {
  const char* name;
  BattleParam param;
  std::vector<int32_t> monsters;  // of the enemies made, in order
  uint16_t minSlotsAfter;
};

bool knownMonster(int32_t id) { return id == 101 || id == 102 || id == 103; }

TEST(BattleFormation, SlotsBecomeEnemiesByTheRules) {
  // Every draw gives the lowest value it may, so counts are the slots' minimums.
  qvtest::FakeRandom random({0});
  const std::vector<FormationCase> cases = {
      {"all slots empty", makeEncounter({}), {}, 0},
      {"unknown monsters count as empty", makeEncounter({{{900, 1, 1, 0}}}), {}, 0},
      {"minSlots 0 means every usable slot", makeEncounter({{{101, 1, 1, 0}}, {{102, 1, 1, 0}}}), {101, 102}, 2},
      {"minSlots above the usable slots is lowered",
       makeEncounter({{{101, 1, 1, 0}}, {{0, 1, 1, 0}}, {{102, 2, 2, 0}}}, 0, 5), {101, 102, 102}, 2},
      {"a slot that does not fit stops the rest",
       makeEncounter({{{101, 5, 5, 0}}, {{102, 2, 2, 0}}, {{103, 1, 1, 0}}}), {101, 101, 101, 101, 101}, 3},
      {"counts given high to low", makeEncounter({{{103, 3, 2, 0}}}), {103, 103}, 1},
  };
  for (FormationCase c : cases) {
    BattleFormationEnemy out[kBattleEnemyMax];
    const int32_t n = bpBuildFormation(&c.param, knownMonster, out);
    std::vector<int32_t> got;
    for (int32_t i = 0; i < n; ++i) got.push_back(out[i].monster);
    EXPECT_EQ(got, c.monsters) << c.name;
    EXPECT_EQ(bpGetMinSlots(&c.param), c.minSlotsAfter) << c.name;
  }
}

TEST(BattleFormation, SixEnemiesAreTheCeilingWhateverTheCountsSay) {
  // Draws of 4: the second slot asks for 1 + 4 % 5 = 5 enemies where two fit.
  qvtest::FakeRandom random({4});
  BattleParam p = makeEncounter({{{101, 4, 4, 0}}, {{102, 1, 5, 0}}});
  BattleFormationEnemy out[kBattleEnemyMax];
  ASSERT_EQ(bpBuildFormation(&p, knownMonster, out), 6);
  EXPECT_EQ(out[5].monster, 102);
}

TEST(BattleFormation, OnlyTheLowThreeSlotFlagBitsReachTheEnemy) {
  qvtest::FakeRandom random({0});
  BattleParam p = makeEncounter({{{101, 1, 1, 0xFFFD}}});
  BattleFormationEnemy out[kBattleEnemyMax];
  ASSERT_EQ(bpBuildFormation(&p, knownMonster, out), 1);
  EXPECT_EQ(out[0].optionBits, 5u);
}

class RpgArena : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    db->player(1);
    db->monster(101);
    db->monster(102);
    bindDb();
    db->addMember(1, 0);
    ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
};

TEST_F(RpgArena, ARecordWithoutEnemiesSetsNoArenaUp) {
  qvtest::FakeRandom random({0});
  BattleParam p = makeEncounter({});
  EXPECT_FALSE(rpgWorldSetupBattleArena(1, &p));
  EXPECT_EQ(rpgCoreGetBattleUnitCount(), 0);
  EXPECT_EQ(rpgWorldTotalUnits(rpgCoreGetWorld()), 68u);
}

TEST_F(RpgArena, EnemiesLineUpAfterThePartyWithTheMarkerOnTheFirstAndTheirOptionBits) {
  qvtest::FakeRandom random({0});
  BattleParam p = makeEncounter({{{101, 2, 2, 0x0E}}, {{102, 1, 1, 0x01}}});
  ASSERT_TRUE(rpgWorldSetupBattleArena(1, &p));
  ASSERT_EQ(rpgCoreGetBattleUnitCount(), 4);
  EXPECT_EQ(rpgCoreGetBattleUnit(0)->kind, kRpgUnitParty);
  const RpgUnit* first = rpgCoreGetBattleUnit(1);
  EXPECT_EQ(first->charId, 101);
  EXPECT_EQ(first->fieldIndex, 1) << "the first enemy carries the marker number";
  EXPECT_EQ(rpgCoreGetBattleUnit(2)->fieldIndex, 0);
  EXPECT_EQ(rpgCoreGetUnitStatusBits(rpgCoreGetBattleUnit(1)), 6u);
  EXPECT_EQ(rpgCoreGetUnitStatusBits(rpgCoreGetBattleUnit(3)), 1u);
  EXPECT_NE(rpgCoreGetBattleUnit(1)->recordCopy, nullptr) << "enemies fight on their own record copy";
  EXPECT_EQ(rpgWorldTotalUnits(rpgCoreGetWorld()), 68u);
  // The marker's position becomes the arena's origin.
  float x = 0, y = 0, z = 0, r = 0;
  EXPECT_TRUE(rpgWorldGetBattleMarker(1, &x, &y, &z, &r));
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_FLOAT_EQ(z, 2.0f);
  EXPECT_FLOAT_EQ(r, 3.0f);
  EXPECT_FALSE(rpgWorldGetBattleMarker(2, &x, &y, &z, &r));
}

// The arena's marker is asked for several times a battle frame: it is looked up in the ground model
// once, and again only for another marker or once the part's ground model is another.
TEST_F(RpgArena, TheBattleMarkerIsLookedUpOnceForEachGroundModel) {
  RpgWorld* w = rpgCoreGetWorld();
  FakeModel* ground = FakeModelLayer::model(rpgWorldGetPartScene(w, 0));
  ASSERT_NE(ground, nullptr);
  float x = 0, y = 0, z = 0, r = 0;
  const int32_t before = ground->nodeLookups;
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(rpgWorldGetBattleMarker(1, &x, &y, &z, &r));
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(r, 3.0f);
  }
  EXPECT_EQ(ground->nodeLookups - before, 1);
  EXPECT_FALSE(rpgWorldGetBattleMarker(2, &x, &y, &z, &r));
  EXPECT_FALSE(rpgWorldGetBattleMarker(2, &x, &y, &z, &r));
  EXPECT_TRUE(rpgWorldGetBattleMarker(1, &x, &y, &z, &r));
  EXPECT_FLOAT_EQ(z, 2.0f);

  // The part is loaded again, its ground model's marker standing elsewhere.
  FakeModelSpec moved;
  moved.nodes["enemy001"] = FakeNode{{5, 0, 6}, {0, 4, 0}};
  models->addModel(kGroundPath, moved);
  ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));
  models->completeAll();
  ASSERT_NE(FakeModelLayer::model(rpgWorldGetPartScene(w, 0)), ground);
  EXPECT_TRUE(rpgWorldGetBattleMarker(1, &x, &y, &z, &r));
  EXPECT_FLOAT_EQ(x, 5.0f);
  EXPECT_FLOAT_EQ(z, 6.0f);
  EXPECT_FLOAT_EQ(r, 4.0f);
}

TEST_F(RpgArena, APartyMemberInTheBattleIsFoundThereNotMadeTwice) {
  qvtest::FakeRandom random({0});
  BattleParam p = makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgWorldSetupBattleArena(1, &p));
  RpgWorld* w = rpgCoreGetWorld();
  RpgUnit* fighter = rpgCoreGetBattleUnit(0);
  ASSERT_EQ(fighter->kind, kRpgUnitParty);
  const uint32_t freeBefore = w->freeList.GetCount();
  EXPECT_EQ(rpgWorldFindOrCreateUnit(dbSearchPartyMember(1), 2, 3), fighter);
  EXPECT_EQ(rpgWorldFindBattleUnit(dbSearchPartyMember(1)), fighter);
  EXPECT_EQ(w->freeList.GetCount(), freeBefore);
  EXPECT_EQ(w->partyList.GetCount(), 0u) << "the member stays in the battle";
}

TEST_F(RpgArena, AfterTheBattleTheFallenGetOneHpPlusTheirAbilityHealAndTheEnemiesAreFreed) {
  qvtest::FakeRandom random({0});
  RpgWorld* w = rpgCoreGetWorld();
  const uint32_t fieldBefore = w->fieldList.GetCount();
  BattleParam p = makeEncounter({{{101, 2, 2, 0}}});
  ASSERT_TRUE(rpgWorldSetupBattleArena(1, &p));
  ASSERT_EQ(rpgCoreGetBattleUnitCount(), 3);
  stChara* hero = dbSearchPartyMember(1);
  db->setAbility(1, 41, 50);  // half the maximum HP back after every battle
  dbCharaSetHp(hero, 0);
  EXPECT_TRUE(rpgWorldResetUnitsAfterBattle(false));
  EXPECT_EQ(dbCharaGetHp(hero), 51) << "1 HP for the fallen, then the ability's 50";
  EXPECT_EQ(w->battleList.GetCount(), 0u);
  EXPECT_EQ(w->partyList.GetCount(), 1u) << "the member is back on the field";
  EXPECT_EQ(w->fieldList.GetCount(), fieldBefore) << "the line-up's enemies went back to the pool";
  EXPECT_EQ(rpgWorldTotalUnits(w), 68u);
}

// Characters 1 and 6 have a special form: showing their alternate set in battle takes the form on the
// record itself (character 6 borrowing the linked hero's values, kept in a backup), and the end of the
// battle gives the record back its own values.
class RpgArenaForms : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    db->player(1);
    db->player(6);
    db->player(7, 300);  // the hero character 6's link value 7 names
    db->monster(101);
    bindDb();
    db->addMember(1, 0);
    db->addMember(6, 1);
    ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
};

TEST_F(RpgArenaForms, ASpecialFormIsTakenWithItsSetAndGivenBackAfterTheBattle) {
  qvtest::FakeRandom random({0});
  for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/006/002.ism2", "/MODEL/CHARA/101/002.ism2",
                           "/MODEL/CHARA/007/002.ism2"})
    models->addModel(body, qvtest::FakeModelSpec{});
  struct Case {
    int32_t chara;
    uint32_t link;
  };
  for (const Case c : {Case{1, 1}, Case{6, 7}}) {
    SCOPED_TRACE(testing::Message() << "character " << c.chara);
    stChara* hero = dbSearchPartyMember(c.chara);
    ASSERT_NE(hero, nullptr);
    const int32_t ownMaxHp = dbCharaGetMaxHp(hero);
    BattleParam p = makeEncounter({{{101, 1, 1, 0}}});
    ASSERT_TRUE(rpgWorldSetupBattleArena(1, &p));
    RpgUnit* unit = rpgWorldFindBattleUnit(hero);
    ASSERT_NE(unit, nullptr);
    for (int32_t i = 0; i < 20 && !rpgUnitAttachEquipment(unit); ++i) models->completeAll();
    ASSERT_EQ(unit->currentSet, 0u);
    EXPECT_FALSE(dbCharaIsTransformed(hero));

    // The form command names the form; the sequence loads and shows the alternate set.
    ASSERT_TRUE(dbCharaSetLinkValue(hero, c.link));
    rpgUnitLoadAlternateModel(unit, 3);
    ASSERT_EQ(unit->loadingSet, 1u);
    bool attached = false;
    for (int32_t i = 0; i < 20 && !attached; ++i) {
      models->completeAll();
      attached = rpgUnitAttachEquipment(unit);
    }
    ASSERT_TRUE(attached);
    EXPECT_EQ(unit->currentSet, 1u);
    EXPECT_TRUE(dbCharaIsSpecialTrans(hero));
    EXPECT_TRUE(dbCharaIsTransformed(hero));
    EXPECT_EQ(unit->backupRecord != nullptr, c.chara == 6) << "only character 6 keeps a copy of itself";
    if (c.chara == 6) {
      EXPECT_EQ(dbCharaGetMaxHp(hero), dbCharaGetMaxHp(dbSearchCharaPlayer(7))) << "the linked hero's values";
    }

    EXPECT_TRUE(rpgWorldResetUnitsAfterBattle(false));
    EXPECT_FALSE(dbCharaIsSpecialTrans(hero));
    EXPECT_FALSE(dbCharaIsTransformed(hero));
    EXPECT_EQ(dbCharaGetLinkValue(hero), 0u);
    EXPECT_EQ(dbCharaGetMaxHp(hero), ownMaxHp) << "its own values again";
    EXPECT_EQ(unit->backupRecord, nullptr);
  }
}

// An enemy whose record copy cannot be made ends its slot: the slot's further enemies are not tried,
// and the next slot's are.
TEST_F(RpgArena, AFailedRecordCopyEndsItsSlot) {
  qvtest::FakeRandom random({0});
  qvtest::LogCapture log;
  BattleParam p = makeEncounter({{{101, 3, 3, 0}}, {{102, 2, 2, 0}}});
  // The interface heap, which the copies come from, is filled up.
  std::vector<void*> held;
  for (size_t size = size_t{1} << 20; size >= 16; size /= 2) {
    while (void* b = mlMemory::AllocInterface(size, "test filler")) held.push_back(b);
  }
  EXPECT_FALSE(rpgWorldSetupBattleArena(1, &p)) << "no enemy could be made";
  for (void* b : held) mlMemory::FreeInterface(b);
  int32_t tried = 0;
  for (const std::string& l : log.lines()) tried += l.find("no record copy for monster") != std::string::npos ? 1 : 0;
  EXPECT_EQ(tried, 2) << "one try for each slot";
  EXPECT_EQ(rpgWorldTotalUnits(rpgCoreGetWorld()), 68u) << "every unit taken for a try went back";
}

TEST_F(RpgArena, AMissingMarkerOrAnUnplacedPartSetsNoArenaUp) {
  qvtest::FakeRandom random({0});
  BattleParam p = makeEncounter({{{101, 1, 1, 0}}});
  EXPECT_FALSE(rpgWorldSetupBattleArena(7, &p));
  rpgCoreGetWorld()->state &= ~kRpgWorldPlaced;
  EXPECT_FALSE(rpgWorldSetupBattleArena(1, &p));
  EXPECT_EQ(rpgCoreGetBattleUnitCount(), 0);
}

}  // namespace
