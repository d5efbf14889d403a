// Class records with their level caps, plans and linked plans, the shop item list and the formation
// choice, on a live save image over small tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

enum : int32_t {
  kHero = 1,
  kLockedClass = 3,  // levels 1..3 in its file, 4..6 in part 00; level 5 is locked
  kPlanClass = 4,    // created by plan 22
  kEmptyClass = 9,   // a header without level entries
  kManyClass = 10,   // 100 levels, each granting a skill and an ability
  kPriced = 5,
  kUnpriced = 6,
  kKey = 7,          // the item plans 30 and 31 require
  kCapPlan = 100,    // kind 6 for the hero
};

std::vector<stChara*> gReapplied;

class Progress : public ::testing::Test {
 protected:
  // The order matters: memory is set up before the core, the save image is fetched after the core
  // exists, and the table set is filled and finished before it is bound. A fatal failure in here
  // makes googletest skip the test body.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);

    auto item = [](int32_t id, int32_t price) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbItem);
      d.set("id", id).set("stackMax", 99).set("price", price);
      return d;
    };
    load(kDbItem, {item(0, 0), item(kPriced, 10), item(kUnpriced, 0), item(kKey, 5), item(8, 20), item(9, 30)});
    auto ability = [](int32_t id, int32_t effect, int32_t value) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbAbility);
      d.set("id", id).set("effectId", effect, 0).set("effectValue", value, 0);
      return d;
    };
    load(kDbAbility, {ability(0, 0, 0), ability(40, 12, 7), ability(41, 12, 3)});
    std::vector<qvtools::DbRecordDraft> skills;
    for (int32_t id : {0, 11, 12}) skills.push_back(qvtools::dbDraft(kDbSkill).set("id", id));
    load(kDbSkill, skills);

    std::vector<qvtools::DbRecordDraft> headers;
    for (int32_t c : {kLockedClass, kPlanClass, kEmptyClass, kManyClass}) {
      headers.push_back(qvtools::dbDraft(kDbClassHeader).set("id", c).set("charaKey", c == kManyClass ? 2 : kHero));
    }
    load(kDbClassHeader, headers);
    std::vector<qvtools::DbRecordDraft> exp;
    // A flat 100 per level keeps gains easy to follow: 150 experience is one level with 50 left
    // over.
    for (int32_t level = 1; level <= 120; ++level) exp.push_back(qvtools::dbDraft(kDbClassExp).set("level", level).set("exp", 100));
    load(kDbClassExp, exp);

    // Class 3: each level adds 10 to parameter 0; level 1 grants skill 11, level 2 skill 12 and
    // level 3 ability 40; level 5 is locked.
    auto entry = [](int32_t level) {
      qvtools::DbRecordDraft e = qvtools::dbClassParamDraft();
      // Slot 21 holds the level's own number, so its sum tells which levels were counted: levels 1
      // to 4 give 10. Slot 0 grows by 10 per level and tells only how many.
      e.set("param", 10, 0).set("param", level, 21);
      if (level == 1) e.set("skillId", 11);
      if (level == 2) e.set("skillId", 12);
      if (level == 3) e.set("abilityKey", 40);
      if (level == 5) e.set("locked", 1);
      return e;
    };
    classParam(kLockedClass, -1, {entry(1), entry(2), entry(3)});
    classParam(kLockedClass, 0, {entry(4), entry(5), entry(6)});
    std::vector<qvtools::DbRecordDraft> many;
    for (int32_t level = 1; level <= 100; ++level) {
      many.push_back(qvtools::dbClassParamDraft().set("skillId", 11).set("abilityKey", 40).set("param", 1, 0));
    }
    classParam(kManyClass, -1, many);

    auto plan = [](int32_t id, int32_t kind, int32_t target) {
      qvtools::DbRecordDraft p = qvtools::dbDraft(kDbPlan);
      p.set("id", id).set("kind", kind).set("target", target, 0);
      return p;
    };
    // Plans 20 and 21 name each other, one in link slot 0 and the other in slot 1. Plans 30 and 31
    // share a required item but target an unpriced and a priced one, and openAction is set for 31
    // alone.
    load(kDbPlan, {
                      plan(20, 0, 0).set("linked", 21, 0),
                      plan(21, 0, 0).set("linked", 20, 1),
                      plan(22, 5, kPlanClass),
                      plan(23, 7, kHero),
                      plan(30, 45, kUnpriced).set("requiredItem", kKey),
                      plan(31, 41, kPriced).set("requiredItem", kKey).set("openAction", 1).set("linked", 20, 0),
                      plan(kCapPlan, 6, kHero),
                  });
    auto formation = [](int32_t id, int32_t ability) {
      qvtools::DbRecordDraft f = qvtools::dbDraft(kDbFormation);
      f.set("id", id).set("ability", ability).set("rangeA", 5, 1).set("rangeB", 2, 1);
      return f;
    };
    load(kDbFormation, {formation(1, 0), formation(2, 40), formation(3, 77)});
    load(kDbCharaPlayer, {qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", kHero)});
    set_.finish();
    dbTablesBind(&set_);
    gReapplied.clear();
  }
  // Unbinds the tables before the core goes and releases memory last, the reverse of SetUp. The
  // hook structs are program-wide, so they are set back to empty ones: a lambda left behind could
  // still be called in the next test.
  void TearDown() override {
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    dbSetCharaHooks({});
    dbSetPlanItemOpener(nullptr);
    mlMemory::Release();
  }

  // The written bytes go into blobs_ first and the set gets a pointer to them. When blobs_ grows
  // it moves the inner vectors, which keeps their heap buffers in place, so pointers handed over
  // earlier stay valid.
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    blobs_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, blobs_.back().data(), blobs_.back().size()));
  }
  // The class parameter file (part -1) or part 0..2 of the class's set.
  void classParam(int32_t classId, int32_t part, const std::vector<qvtools::DbRecordDraft>& entries) {
    blobs_.push_back(qvtools::writeDbTable(dbClassParamLayout(), entries));
    auto& b = blobs_.back();
    if (part < 0) {
      ASSERT_TRUE(set_.addClassParam(classId, b.data(), b.size()));
    } else {
      ASSERT_TRUE(set_.addClassParamPart(classId, static_cast<uint32_t>(part), b.data(), b.size()));
    }
  }
  int32_t bonus(int32_t classId, int32_t k) { return dbI32(dbGetClassRecord(classId), static_cast<uint32_t>(dbclass::kBonuses + 4 * k)); }
  uint32_t field(int32_t classId, size_t offset) { return dbU32(dbGetClassRecord(classId), static_cast<uint32_t>(offset)); }
  // Dereferences the state byte directly, so the id has to be one for which a byte exists. Bit 1
  // is the carried-out mark: a plan that is done and not open reads 2.
  uint8_t planState(int32_t id) { return *dbGetPlanStateByte(id); }

  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> blobs_;
  // Declared after blobs_, so it is destroyed first, while the table bytes it was given still
  // exist.
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

// Class 3 has six levels with level 5 locked, so the cap is 4 until plan 100, of kind 6 for the
// class's character, is done. The test walks up to the cap, lifts it, and takes it away again.
TEST_F(Progress, ALockedLevelCapsTheClassUntilItsLevelCapPlanIsCarriedOut) {
  dbCreateClassRecord(kLockedClass);
  ASSERT_TRUE(dbIsClassRecordValid(kLockedClass));
  EXPECT_EQ(dbGetClassLevelCount(kLockedClass), 6);
  EXPECT_EQ(dbGetClassLevelCap(kLockedClass), 4);
  EXPECT_EQ(dbGetClassLevel(kLockedClass), 1);
  EXPECT_EQ(bonus(kLockedClass, 0), 10) << "level 1's increments are in from the start";
  EXPECT_EQ(field(kLockedClass, dbclass::kSkillCount), 1u);

  // Level 1 costs 100, so 150 buys one level and leaves 50 of the 100 needed next; the return
  // value is the number of levels gained, not the experience.
  EXPECT_EQ(dbAddClassExp(kLockedClass, 150), 1);
  EXPECT_EQ(dbGetClassExp(kLockedClass), 50);
  EXPECT_EQ(dbGetClassNextExp(kLockedClass), 100);
  EXPECT_EQ(dbGetClassExpToNext(kLockedClass), 50);
  EXPECT_FLOAT_EQ(dbGetClassExpRate(kLockedClass), 0.5f);

  // From level 2 with 50 in hand, 1050 would be enough for ten levels, but levels 3 and 4 take 200
  // and the cap discards the remaining 850.
  EXPECT_EQ(dbAddClassExp(kLockedClass, 1000), 2) << "reaching the cap mid-gain stops there";
  EXPECT_EQ(dbGetClassLevel(kLockedClass), 4);
  EXPECT_EQ(dbGetClassExp(kLockedClass), 0) << "experience is dropped at the cap";
  EXPECT_TRUE(dbIsClassMaxed(kLockedClass));
  EXPECT_EQ(dbAddClassExp(kLockedClass, 500), 0) << "experience at the cap does nothing";
  EXPECT_EQ(dbGetClassExp(kLockedClass), 0);
  EXPECT_EQ(bonus(kLockedClass, 0), 40);
  EXPECT_EQ(bonus(kLockedClass, 21), 1 + 2 + 3 + 4);
  EXPECT_EQ(field(kLockedClass, dbclass::kSkillCount), 2u);
  EXPECT_EQ(field(kLockedClass, dbclass::kSkills + 8), 12u);
  EXPECT_EQ(field(kLockedClass, dbclass::kAbilityCount), 1u);
  EXPECT_EQ(field(kLockedClass, dbclass::kAbilities), 40u);

  dbSetPlanDone(kCapPlan, 1);
  EXPECT_EQ(dbGetClassLevelCap(kLockedClass), 6);
  EXPECT_FALSE(dbIsClassMaxed(kLockedClass));
  EXPECT_EQ(dbAddClassLevels(kLockedClass, 5), 2);
  EXPECT_EQ(dbGetClassLevel(kLockedClass), 6);
  EXPECT_EQ(bonus(kLockedClass, 0), 60);
  EXPECT_EQ(dbGetClassNextExp(kLockedClass), 0) << "the last level has no next";
  EXPECT_FLOAT_EQ(dbGetClassExpRate(kLockedClass), 1.0f);

  // Withdrawing the plan brings the cap of 4 back without touching the record, which still holds
  // level 6 and the sums of six levels. The recompute then rebuilds the sums from levels 1 to 4,
  // giving 40 instead of 60.
  dbSetPlanDone(kCapPlan, 0);
  EXPECT_EQ(dbGetClassLevel(kLockedClass), 4) << "a stored level above the cap reads as the cap";
  EXPECT_EQ(bonus(kLockedClass, 0), 60) << "the stored sums stay until the next recompute";
  dbRecomputeClassRecord(kLockedClass);
  EXPECT_EQ(bonus(kLockedClass, 0), 40);
}

TEST_F(Progress, ClassIdsOutsideTheTableAndClassesWithoutEntriesAreRefused) {
  std::vector<uint8_t> before(image_, image_ + kDbSaveImageSize);
  for (int32_t id : {-1, 0, 256, 1000}) {
    dbCreateClassRecord(id);
    EXPECT_FALSE(dbIsClassRecordValid(id)) << id;
    EXPECT_EQ(dbAddClassExp(id, 100), 0) << id;
    EXPECT_EQ(dbGetClassLevelEntry(id, 1), nullptr) << id;
  }
  EXPECT_EQ(dbGetClassRecord(256), nullptr);
  EXPECT_EQ(dbGetClassRecord(-1), nullptr);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), image_)) << "nothing is written for a refused id";

  EXPECT_EQ(dbGetClassLevelEntry(kEmptyClass, 1), nullptr);
  EXPECT_EQ(dbGetClassLevelCap(kEmptyClass), 0);
  EXPECT_EQ(dbGetClassLevelEntry(7, 1), nullptr) << "no header";
  // A requested level is clamped into 1..6 here, so 0 and 99 yield the end entries. Null is left
  // for refused ids and for classes without a header or entries.
  EXPECT_EQ(dbGetClassLevelEntry(kLockedClass, 0), dbGetClassLevelEntry(kLockedClass, 1)) << "raised to 1";
  EXPECT_EQ(dbGetClassLevelEntry(kLockedClass, 99), dbGetClassLevelEntry(kLockedClass, 6)) << "lowered to the count";
  // The params start 8 bytes into an entry. Slot 21 holds the level number, so reading 4 there
  // shows that the three levels of the first file were counted before the part was entered.
  EXPECT_EQ(dbU32(dbGetClassLevelEntry(kLockedClass, 4), 8 + 4 * 21), 4u) << "level 4 is part 00's first entry";

  // A created record stays as it is when created again.
  dbCreateClassRecord(kLockedClass);
  // One level is gained between the two calls: a second creation that started over would give 1
  // instead of 2.
  dbAddClassExp(kLockedClass, 100);
  dbCreateClassRecord(kLockedClass);
  EXPECT_EQ(dbGetClassLevel(kLockedClass), 2);
}

// 100 levels grant 100 skills and 100 abilities, so 10 skills and 95 abilities are dropped once
// the lists in the record are full. The same ids are granted each time and repeats are kept, not
// merged.
TEST_F(Progress, GrantedListsStopAtNinetySkillsAndFiveAbilities) {
  dbCreateClassRecord(kManyClass);
  ASSERT_EQ(dbGetClassLevelCap(kManyClass), 100);
  // dbGetClassRecord also gives the place of a class that was not created, here class 11, the one
  // behind the record under test. Grants or sums running out of their record would change these
  // bytes.
  uint8_t* next = dbGetClassRecord(kManyClass + 1);
  std::vector<uint8_t> neighbour(next, next + dbimg::kClassRecordSize);

  EXPECT_EQ(dbAddClassLevels(kManyClass, 500), 99);
  EXPECT_EQ(dbGetClassLevel(kManyClass), 100);
  EXPECT_EQ(field(kManyClass, dbclass::kSkillCount), 90u);
  EXPECT_EQ(field(kManyClass, dbclass::kAbilityCount), 5u);
  EXPECT_EQ(field(kManyClass, dbclass::kSkills + 8 * 89), 11u);
  EXPECT_EQ(bonus(kManyClass, 0), 100) << "bonuses still count every level";
  EXPECT_TRUE(std::equal(neighbour.begin(), neighbour.end(), next)) << "the next record is untouched";

  // The character's grants: only what the table knows, within the caller's capacity.
  uint32_t skills[4] = {}, abilities[4] = {};
  int32_t ns = -1, na = -1;
  dbListCharaClassGrants(2, skills, &ns, 4, abilities, &na, 2);
  EXPECT_EQ(ns, 4);
  EXPECT_EQ(na, 2);
  EXPECT_EQ(skills[3], 11u);
  dbListCharaClassGrants(kHero, skills, &ns, 4, abilities, &na, 4);
  EXPECT_EQ(ns, 0) << "the hero has no created class";
}

TEST_F(Progress, CarryingOutAPlanWithdrawsItsLinkedPlansAndHasItsKindsEffectOnce) {
  dbSetPlanDone(21, 1);
  dbSetPlanDone(20, 1);
  EXPECT_TRUE(dbIsPlanDone(20));
  EXPECT_FALSE(dbIsPlanDone(21)) << "linked plans exclude each other";
  dbSetPlanDone(20, 1);
  EXPECT_EQ(planState(20), 2) << "carrying out again keeps bit 1 and nothing else";

  dbSetPlanDone(22, 1);
  EXPECT_TRUE(dbIsClassRecordValid(kPlanClass)) << "kind 5 creates its class";
  // A marker that a freshly built record would not carry. Finding 77 again after plan 22 was
  // withdrawn and carried out once more proves that creation was skipped.
  dbPutU32(dbGetClassRecord(kPlanClass), dbclass::kExp, 77);
  dbSetPlanDone(22, 2);
  dbSetPlanDone(22, 0);
  dbSetPlanDone(22, 1);
  EXPECT_EQ(dbGetClassExp(kPlanClass), 77) << "a created class is never made again";

  // Kind 7 re-applies the target's skill set when the character is present.
  DbCharaHooks chara = dbCharaHooks();
  static stChara hero{};
  chara.searchPartyMember = [](int32_t id) { return id == kHero ? &hero : nullptr; };
  chara.applySkillSet = [](stChara* c, uint8_t*) { gReapplied.push_back(c); };
  dbSetCharaHooks(chara);
  // Two identical calls must record the hero once: the kind's effect belongs to the change from
  // not done to done. Linked plans, by contrast, are withdrawn again on a repeat, as the item test
  // shows with plan 31.
  dbSetPlanDone(23, 1);
  dbSetPlanDone(23, 1);
  EXPECT_EQ(gReapplied, std::vector<stChara*>{&hero});

  dbSetPlanDone(20, 0);
  EXPECT_FALSE(dbIsPlanDone(20));
  for (int32_t id : {-1, 3072, 24}) {
    dbSetPlanOpen(id, 1);
    dbSetPlanDone(id, 1);
    EXPECT_FALSE(dbIsPlanOpen(id)) << id;
    EXPECT_FALSE(dbIsPlanDone(id)) << id;
  }
  EXPECT_EQ(planState(24), 0) << "a plan without record is never written";
}

TEST_F(Progress, AddingAnItemOpensItsPlansEveryTimeAndFillsTheShopList) {
  EXPECT_EQ(dbSearchPlanByItem(kKey), dbSearchPlan(31)) << "the highest id requiring the item";
  // One added key opens plans 30 and 31, whose requiredItem is 7. Plan 30 points at the item with
  // price 0 and adds nothing to the shop; plan 31 points at the item priced 10, lists it as new,
  // and is carried out at once through its openAction of 1.
  ASSERT_TRUE(dbAddItem(kKey, 1, true));
  EXPECT_TRUE(dbIsPlanOpen(30));
  EXPECT_TRUE(dbIsPlanOpen(31));
  EXPECT_TRUE(dbIsPlanDone(31)) << "its carry-out byte carries it out on opening";
  EXPECT_FALSE(dbIsShopItem(kUnpriced)) << "an item without a price stays out of the shop";
  EXPECT_TRUE(dbIsShopItem(kPriced));
  EXPECT_TRUE(dbIsShopItemNew(kPriced));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kPlanItemCounter), 2u) << "both item plans count";

  // Every later copy of the key opens both plans again: they count again, and plan 31, carried out
  // on opening, withdraws its linked plan 20 again.
  dbSetPlanDone(20, 1);
  ASSERT_TRUE(dbAddItem(kKey, 1, true));
  EXPECT_FALSE(dbIsPlanDone(20));
  EXPECT_TRUE(dbIsPlanDone(31));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kPlanItemCounter), 4u);
  EXPECT_EQ(dbGetShopItemCount(), 1) << "the shop list holds the item once";
  dbSetPlanDone(20, 1);

  dbImageSetU32(image_, dbimg::kPlanItemCounter, 100);
  dbSetPlanOpen(30, 0);
  dbSetPlanOpen(30, 1);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kPlanItemCounter), 100u) << "capped at 100";

  dbSetPlanOpen(31, 0);
  EXPECT_FALSE(dbIsShopItem(kPriced)) << "closing the plan takes its item out of the shop";
  EXPECT_TRUE(dbIsPlanDone(20)) << "closing is not carrying out: the linked plan stays";
}

TEST_F(Progress, TheShopListStaysSortedAndRefusesDuplicatesMissingEntriesAndOverflow) {
  for (int32_t id : std::initializer_list<int32_t>{9, kPriced, 8, kKey}) EXPECT_TRUE(dbSetShopItem(id, true)) << id;
  auto ids = [] {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < dbGetShopItemCount(); ++i) v.push_back(dbGetShopItemIdAt(i));
    return v;
  };
  EXPECT_EQ(ids(), (std::vector<int32_t>{kPriced, kKey, 8, 9}));
  EXPECT_FALSE(dbSetShopItem(8, true)) << "duplicate";
  EXPECT_FALSE(dbSetShopItem(kUnpriced, true)) << "no price";
  EXPECT_FALSE(dbSetShopItem(0, true));
  // An entry packs the id into its low 16 bits with the flags above it, as the damaged list
  // further down shows, so 65536 has no place there.
  EXPECT_FALSE(dbSetShopItem(65536, true));
  EXPECT_FALSE(dbSetShopItem(50, true)) << "no record";

  EXPECT_TRUE(dbClearShopItemNewMark(kKey));
  EXPECT_FALSE(dbIsShopItemNew(kKey));
  EXPECT_TRUE(dbIsShopItemNew(8));
  // Removing the first of four entries puts the last one, 9, into its place and then sorts, so the
  // order comes out as 7, 8, 9. The count is now 3 and the fourth word, at offset 12, is cleared.
  EXPECT_TRUE(dbSetShopItem(kPriced, false));
  EXPECT_FALSE(dbSetShopItem(kPriced, false)) << "not listed";
  EXPECT_EQ(ids(), (std::vector<int32_t>{kKey, 8, 9})) << "the moved last entry is sorted back";
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kShopEntries + 12), 0u) << "the freed place is zeroed";
  EXPECT_FALSE(dbIsShopItemNew(kKey)) << "flags move with their entry";

  // The filter of the decision rules chooses what is listed.
  EXPECT_EQ(dbListShopItems(nullptr, 0, 0), 0) << "no filter: nothing";
  DbProgressHooks hooks;
  hooks.itemFilter = [](const stItem* item, int32_t filter) { return dbItemGetId(item) != filter; };
  dbSetProgressHooks(hooks);
  const stItem* listed[3] = {};
  // The lambda drops the item whose id equals the filter number: 8 leaves 7 and 9, and 0 drops
  // nothing. A null output with room 0 returns the full number, while an output with room 1
  // returns just the 1 that fits.
  EXPECT_EQ(dbListShopItems(listed, 3, 8), 2);
  EXPECT_EQ(dbItemGetId(listed[1]), 9);
  EXPECT_EQ(dbListShopItems(nullptr, 0, 0), 3);
  EXPECT_EQ(dbListShopItems(listed, 1, 0), 1);
  // TearDown does not reset the progress hooks, so the test has to take its filter out itself.
  dbSetProgressHooks({});

  // A damaged list with one id twice: the sort keeps the two in their order (told apart by flags).
  const uint32_t damaged[3] = {9u, 8u | (1u << 16), 8u};
  // Written straight into the image, since dbSetShopItem refuses a duplicate. The two 8s differ
  // only in bit 16, so after adding 7 has caused a sort, a stable one leaves the flagged 8 in
  // front.
  for (int32_t i = 0; i < 3; ++i) dbImageSetU32(image_, dbimg::kShopEntries + 4u * i, damaged[i]);
  dbImageSetU32(image_, dbimg::kShopCount, 3);
  ASSERT_TRUE(dbSetShopItem(kKey, true));
  EXPECT_EQ(ids(), (std::vector<int32_t>{kKey, 8, 8, 9}));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kShopEntries + 4), 8u | (1u << 16));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kShopEntries + 8), 8u);

  dbImageSetU32(image_, dbimg::kShopCount, dbimg::kShopCapacity);
  EXPECT_FALSE(dbSetShopItem(kPriced, true)) << "the 3,001st item";
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kShopCount), 3000u);
}

TEST_F(Progress, TheFormationChoiceReappliesThePartysSkillSetsAndGivesRangeAndAbility) {
  static stChara a{}, b{};
  DbStateOps ops = dbStateOps();
  // Replaces one member in a copy of the present ops, so the other registered functions keep
  // working. The lambda writes its two pointers only if the caller has room for both.
  ops.listPartyMembers = [](stChara** out, int32_t n) {
    if (n < 2) return 0;
    out[0] = &a;
    out[1] = &b;
    return 2;
  };
  dbSetStateOps(ops);
  DbCharaHooks chara = dbCharaHooks();
  chara.applySkillSet = [](stChara* c, uint8_t*) { gReapplied.push_back(c); };
  dbSetCharaHooks(chara);

  dbInitFormationChoice();
  EXPECT_EQ(dbGetFormationChoice(), 1);
  EXPECT_EQ(dbU32(dbGetFormationChoiceFlags(), 0), 1u);
  EXPECT_EQ(gReapplied, (std::vector<stChara*>{&a, &b}));
  EXPECT_EQ(dbGetFormationAbilityValue(12), 0) << "formation 1 has no ability";

  dbSetFormationChoice(2);
  EXPECT_EQ(dbGetFormationChoice(), 2);
  EXPECT_EQ(dbU32(dbGetFormationChoiceFlags(), 0), 0u) << "availability is not consulted";
  EXPECT_EQ(dbGetFormationAbilityValue(12), 7);
  EXPECT_EQ(dbCharaHooks().currentFormation(), dbSearchFormation(2));
  float lo = 0, hi = 0;
  dbGetFormationRange(1, &lo, &hi);
  // Index 1 was written with rangeA 5 and rangeB 2; the expected bounds are 2.4 and 3.6, that is 2
  // and 3 times 1.2.
  EXPECT_FLOAT_EQ(lo, 2.0f * 1.2f);
  EXPECT_FLOAT_EQ(hi, 3.0f * 1.2f);
  dbGetFormationRange(4, &lo, &hi);
  EXPECT_FLOAT_EQ(lo, 0.0f);

  dbSetFormationChoice(3);
  EXPECT_EQ(dbGetFormationAbilityValue(12), 0) << "an ability key without record";
  for (int32_t id : {0, 5, 64, -1}) {
    dbSetFormationChoice(id);
    EXPECT_EQ(dbGetFormationChoice(), 3) << id;
  }
  dbUnlockFormation(5);
  EXPECT_EQ(dbU32(dbGetFormationFlags(5), 0), 0u) << "no record, no unlock";
  EXPECT_EQ(dbGetFormationFlags(64), nullptr);
}

TEST_F(Progress, TheRegisteredHooksReachTheProgressRecords) {
  const DbCharaHooks& chara = dbCharaHooks();
  // The hook answers null for a class that was not created, unlike dbGetClassRecord, which gives
  // the record's place either way.
  EXPECT_EQ(chara.classRecord(kLockedClass), nullptr) << "not created yet";
  dbCreateClassRecord(kLockedClass);
  EXPECT_EQ(chara.classRecord(kLockedClass), dbGetClassRecord(kLockedClass));
  EXPECT_EQ(chara.classRecord(300), nullptr);
  EXPECT_EQ(chara.classLevel(kLockedClass), 1);
  dbSetPlanDone(kCapPlan, 1);
  EXPECT_TRUE(chara.planDone(kCapPlan));

  const DbStateOps& ops = dbStateOps();
  EXPECT_EQ(ops.classLevelEntry(kLockedClass, 2), dbGetClassLevelEntry(kLockedClass, 2));
  ops.setShopItem(kPriced, true);
  EXPECT_TRUE(dbIsShopItem(kPriced));
  stChara hero{};
  // The character is zeroed memory with just its id written, and that is enough for classGrants to
  // find the hero's class. Class 3 at level 1 contributes skill 11 and no ability.
  dbPutU16(&hero, dbchara::kId, kHero);
  uint32_t skills[64] = {}, abilities[64] = {};
  int32_t ns = 0, na = 0;
  ops.classGrants(&hero, skills, &ns, abilities, &na);
  EXPECT_EQ(ns, 1);
  EXPECT_EQ(skills[0], 11u);
  EXPECT_EQ(na, 0);

  // Menu word 0 is the same storage as the mission sort mode in the image. Index 32 is refused
  // both ways: the read gives 0 and the title is unchanged.
  dbSetMenuMemory(0, 4);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kMissionSortMode), 4u);
  EXPECT_EQ(dbGetMenuMemory(0), 4u);
  const uint32_t title = dbImageGetU32(image_, dbimg::kSaveTitle);
  dbSetMenuMemory(32, 9);
  EXPECT_EQ(dbGetMenuMemory(32), 0u);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kSaveTitle), title) << "the words end before the save title";
}

}  // namespace
