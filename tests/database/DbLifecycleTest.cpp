// New game, carry-over after the ending, repair after a table change, full-load hooks, the event
// video unlock, and the leader and location of a stored image; the party, inventory, progress and
// skill steps are fakes that record what they were asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "DbCharaFixture.h"
#include "FakeDbFiles.h"
#include "database/core/DbClearData.h"
#include "database/core/DbCore.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbState.h"
#include "runtime/memory/MlMemory.h"

namespace {

using namespace qvtest;

class Lifecycle;
// The fakes installed in SetUp are lambdas that capture nothing, so they reach the running fixture
// through this pointer. It is set before the first fake is installed and cleared as the last step
// of TearDown, so a fake called while the world is taken down still has a fixture to log to.
Lifecycle* gLife = nullptr;

// Runs the real lifecycle code on a real save image while the steps it delegates are replaced by
// fakes. Each fake adds a line of text and a number to calls, and a few also change the roster or
// formation just enough for the code under test to go on. Tests therefore check two things: the
// bytes left in the image and the requests that were made.
class Lifecycle : public DbCharaWorld {
 public:
  void SetUp() override {
    // The real state hooks first, so the world's fakes replace the party members of the character hooks.
    dbStateRegisterHooks();
    DbCharaWorld::SetUp();
    // The memory heaps have to exist before dbCoreCreate runs, and TearDown releases them only
    // after dbCoreDestroy.
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    ASSERT_TRUE(dbCoreCreate());
    dbTablesBind(&set_);
    image_ = dbGetSaveImage();
    gLife = this;
    // Starts from a copy of the hooks the base world installed, so only the two members replaced
    // below change and the others keep working.
    DbCharaHooks hooks = dbCharaHooks();
    // A member counts as present when a roster record has the id, is not away, and the id has a
    // table record. Id 0 is refused because unused roster records carry it.
    hooks.searchPartyMember = [](int32_t id) -> stChara* {
      for (int32_t i = 0; i < 32; ++i) {
        stChara* c = dbGetRosterRecord(i);
        if (id != 0 && dbCharaGetId(c) == id && !dbCharaIsAway(c) && dbSearchCharaPlayer(id) != nullptr) return c;
      }
      return nullptr;
    };
    hooks.applySkillSet = [](stChara* c, uint8_t*) { gLife->log("apply", dbCharaGetId(c)); };
    dbSetCharaHooks(hooks);
    DbStateOps ops;
    // The scan stops at the id itself or at the first unused record, whichever comes first. A new
    // member is copied from the table and recovered, and takes the lead only when nobody has it.
    // With all 32 records taken by others the result is false.
    ops.addPartyMember = [](int32_t id) {
      gLife->log("join", id);
      for (int32_t i = 0; i < 32; ++i) {
        stChara* c = dbGetRosterRecord(i);
        if (dbCharaGetId(c) == id) return true;
        if (dbCharaGetId(c) == 0) {
          dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
          dbCharaRecover(c, 1);
          if (dbGetLeaderId() == 0) dbSetLeaderId(static_cast<uint32_t>(id));
          return true;
        }
      }
      return false;
    };
    ops.removePartyMember = [](int32_t id) { gLife->log("leave", id); };
    // The requested slot is only logged; the id goes into the first empty one of the four slots.
    // The log packs both numbers, so id 1 asked into slot 4 reads "place 14".
    ops.setFormationSlot = [](int32_t id, int32_t slot) {
      gLife->log("place", id * 10 + slot);
      for (int32_t s = 0; s < 4; ++s) {
        if (dbGetFormationSlotId(s) == 0) {
          dbSetFormationSlotId(s, static_cast<uint16_t>(id));
          return true;
        }
      }
      return false;
    };
    // n counts present members, not roster records: it is lowered only after the search has
    // returned this very record. Comparing the pointer also skips a second record with the same
    // id, since the search stops at the first.
    ops.getPartyMember = [](int32_t n) -> stChara* {
      for (int32_t i = 0; i < 32; ++i) {
        stChara* c = dbGetRosterRecord(i);
        if (dbCharaHooks().searchPartyMember(dbCharaGetId(c)) == c && n-- == 0) return c;
      }
      return nullptr;
    };
    // Uses the same presence test as getPartyMember, so both fakes agree on who is in the party
    // and in what order.
    ops.listPartyMembers = [](stChara** out, int32_t n) {
      int32_t k = 0;
      for (int32_t i = 0; i < 32 && k < n; ++i) {
        stChara* c = dbGetRosterRecord(i);
        if (dbCharaHooks().searchPartyMember(dbCharaGetId(c)) == c) out[k++] = c;
      }
      return k;
    };
    // Nothing is put into the image's inventory. The log tells whether the caller asked for a
    // validity check, while the amount is kept only in items, where a negative amount means items
    // taken away.
    ops.addItem = [](int32_t id, int32_t amount, bool valid) {
      gLife->items.push_back({id, amount});
      gLife->log(valid ? "item valid" : "item", id);
      return true;
    };
    ops.setFormationChoice = [](int32_t id) { gLife->log("choice", id); };
    ops.setShopItem = [](int32_t id, bool add) { gLife->log(add ? "shop" : "unshop", id); };
    // The same entry answers for any class and level. It is null unless a test sets levelEntry.
    ops.classLevelEntry = [](int32_t, int32_t) -> const DbClassParamEntry* { return gLife->levelEntry; };
    // Grants skill 5 and ability 80 to everyone; the repair test relies on this to tell granted
    // choices from ones that must go.
    ops.classGrants = [](const stChara*, uint32_t* skills, int32_t* ns, uint32_t* abilities, int32_t* na) {
      skills[0] = 5;
      *ns = 1;
      abilities[0] = 80;
      *na = 1;
    };
    ops.learnLevelSkills = [](stChara* c, bool) { gLife->log("learn", dbCharaGetId(c)); };
    // Writes only the class id and leaves the skill set alone, so changes to a set seen by the
    // tests come from the lifecycle code itself.
    ops.changeClass = [](stChara* c, uint8_t*, int32_t classId) {
      gLife->log("class", classId);
      dbPutU16(c, dbchara::kClassId, static_cast<uint16_t>(classId));
    };
    ops.clearCoupleLinks = [](stChara* c) { gLife->log("uncouple", dbCharaGetId(c)); };
    ops.setVideoUnlocked = [](const stVideo* v, bool) { gLife->log("video", dbVideoGetId(v)); };
    dbSetStateOps(ops);
  }
  // Undoes SetUp roughly backwards: ops and tables are detached before the core goes, open file
  // requests are completed after it, and the heaps are released once the core no longer needs
  // them.
  void TearDown() override {
    dbSetStateOps({});
    dbSetFullLoadHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_db_.completeAll();
    dbSetStateHooks({});
    mlMemory::Release();
    DbCharaWorld::TearDown();
    gLife = nullptr;
  }

  void log(const char* what, int32_t v) { calls.push_back(std::string(what) + " " + std::to_string(v)); }
  // Compares whole entries, so "item 10" does not match "item valid 10".
  bool called(const std::string& entry) const {
    for (const std::string& c : calls) {
      if (c == entry) return true;
    }
    return false;
  }
  stChara* roster(int32_t i) { return dbGetRosterRecord(i); }
  // An entry takes four bytes: the 16-bit id, then a byte holding its position from 1. That byte
  // marks where an entry came from, so a test can see which one moved. Bytes past the given ids
  // are not cleared.
  void putInventory(std::vector<uint16_t> ids) {
    dbImageSetU16(image_, dbimg::kInventoryCount, static_cast<uint16_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
      dbImageSetU16(image_, dbimg::kInventory + 4 * i, ids[i]);
      image_[dbimg::kInventory + 4 * i + 2] = static_cast<uint8_t>(i + 1);
    }
  }

  FakeDbFiles files_db_;
  uint8_t* image_ = nullptr;
  std::vector<std::string> calls;
  std::vector<std::pair<int32_t, int32_t>> items;
  // Borrowed; the test that sets it must keep the buffer alive while the code under test can ask
  // for it.
  const DbClassParamEntry* levelEntry = nullptr;
};

TEST_F(Lifecycle, ANewGameKeepsTheSettingsAndStartsWithTheHeroAsLeader) {
  // A different value per byte, so settings that were shifted or partly overwritten would show up
  // in the comparison.
  for (size_t i = 0; i < dbimg::kSettingsSize; ++i) image_[dbimg::kSettings + i] = static_cast<uint8_t>(0xA0 + i);
  std::vector<uint8_t> settings(image_ + dbimg::kSettings, image_ + dbimg::kSettings + dbimg::kSettingsSize);
  // Dirties the image from byte 28 up to the settings, so that anything a new game fails to reset
  // is caught by the zero count at the end.
  std::memset(image_ + 28, 0x5C, dbimg::kSettings - 28);
  dbNewGame();
  EXPECT_EQ(std::memcmp(image_ + dbimg::kSettings, settings.data(), settings.size()), 0);
  EXPECT_STREQ(dbGetSaveTitle(), "Prologue");
  EXPECT_EQ(dbGetFormationSlotId(0), 1);
  EXPECT_EQ(dbGetLeaderId(), 1u);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kFormationFlags + 4), 1u);
  EXPECT_TRUE(called("choice 1"));
  EXPECT_EQ(dbGetMuseumFlag(1), 1);
  // Apart from what the steps above write, the image is zero.
  std::vector<uint8_t> rest(image_, image_ + kDbSaveImageSize);
  // Blanks expected non-zero ranges in the copy only. A range left out here makes the final count
  // fall short of the image size.
  auto clear = [&](size_t at, size_t n) { std::memset(rest.data() + at, 0, n); };
  clear(dbimg::kSettings, dbimg::kSettingsSize);
  clear(dbimg::kSaveTitle, dbimg::kSaveTitleSize);
  clear(dbimg::kRoster, dbimg::kCharaSize);
  clear(dbimg::kLeader, 12);
  clear(dbimg::kFormationFlags + 4, 4);
  clear(dbimg::kMuseumFlags, 4);
  clear(dbimg::kPlayTime, 24);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), static_cast<std::ptrdiff_t>(rest.size()));
}

TEST_F(Lifecycle, TheHeroIsNotMadeLeaderWhenDown) {
  std::memset(image_ + dbimg::kSettings, 0, dbimg::kSettingsSize);
  DbStateOps ops = dbStateOps();
  // Unlike the fixture's fake, this one neither recovers the member nor sets a leader, so the
  // leader seen afterwards is the choice of dbNewGame alone.
  ops.addPartyMember = [](int32_t id) {
    dbCharaCopyRecord(dbGetRosterRecord(0), dbSearchCharaPlayer(id));  // joins with HP 0
    return true;
  };
  dbSetStateOps(ops);
  dbNewGame();
  EXPECT_EQ(dbGetFormationSlotId(0), 1);
  EXPECT_EQ(dbGetLeaderId(), 0u);
}

TEST_F(Lifecycle, TheClearDataCarriesOverOnlyWhatTheNextCycleKeeps) {
  dbNewGame();
  calls.clear();
  // Each variable holds its own number, so a survivor is easy to recognise. The pairs 200/201 and
  // 230/231 straddle the two ends of the kept range.
  for (int32_t v : {5, 200, 201, 230, 231}) dbSetGameVar(v, v);
  dbSetGameFlag(3, 1);
  dbSetEventFlag(4000, 1);
  dbSetSystemFlag(9, 1);
  dbAddStat(DbStat::CycleCount, 2);
  dbAddStatDefeats(7);
  dbSetCurrentAreaId(2);
  dbImageSetU32(image_, dbimg::kDungeonCount, 1);
  uint8_t* state = image_ + dbimg::kDungeonStates;
  // Filling the whole state with 0x77 shows byte by byte what is kept. The flag word becomes
  // 0x7777, which has bit 9 set among others, so the expected 0x200 proves the rest were masked
  // off.
  std::memset(state, 0x77, dbimg::kDungeonStateSize);
  dbImageSetU16(state, 2, 3);
  dbImageSetU32(image_, dbimg::kShopCount, 4);
  // The first add-on has value 4, which is bit 2, and the second has value 1, which lacks it, so
  // one record must stay and the other must be wiped, text included.
  dbImageSetU16(image_, dbimg::kAddOns, 4);
  dbImageSetU16(image_, dbimg::kAddOns + dbimg::kAddOnSize, 1);
  image_[dbimg::kAddOns + dbimg::kAddOnSize + 8] = 'x';
  dbImageSetI32(image_, dbimg::kActiveMission, 12);
  // The four entries are marked 1 to 4. Id 999 names no item and the charm is not carried over, so
  // the swords marked 1 and 4 are the ones to remain.
  putInventory({kSword, 999, kCharmA, kSword});
  image_[dbimg::kPlanStates + 3] = 1;  // open: its sword goes back to the shop
  image_[dbimg::kPlanStates + 4] = 1;  // open, but its charm has no price
  image_[dbimg::kPlanStates + 5] = 2;  // carried out but not open
  // Member 2 is written straight into the roster, bypassing the join fake, so that it has
  // equipment and a partner to lose.
  stChara* two = roster(1);
  *two = player(2);
  equip(*two, 0, kSword);
  equip(*two, 4, kCharmA);
  setU16(*two, dbchara::kPartner, 3);
  stChara* hero = roster(0);
  equip(*hero, 3, kHelmet);
  std::vector<uint8_t> heroSet(340, 0);
  // Offset 4 is the first word of the first chosen pair; the 77 must be gone after the reset.
  dbPutU32(heroSet.data(), 4, 77);
  skillSets[1] = heroSet;

  dbPrepareClearData();

  EXPECT_EQ(dbGetGameVar(5), 0);
  EXPECT_EQ(dbGetGameVar(200), 0);
  EXPECT_EQ(dbGetGameVar(201), 201);
  EXPECT_EQ(dbGetGameVar(230), 230);
  EXPECT_EQ(dbGetGameVar(231), 0);
  EXPECT_EQ(dbGetGameFlag(3), 0);
  EXPECT_EQ(dbGetEventFlag(4000), 0);
  EXPECT_EQ(dbGetSystemFlag(9), 0);
  EXPECT_EQ(dbGetMuseumFlag(1), 1) << "museum flags carry over";
  EXPECT_EQ(dbGetMuseumFlag(2), 1);
  EXPECT_EQ(dbGetStat(DbStat::CycleCount), 3u);
  EXPECT_EQ(dbGetStat(DbStat::DefeatThisCycle), 0u);
  EXPECT_EQ(dbGetStat(DbStat::DefeatTotal), 7u);
  EXPECT_EQ(dbGetCurrentAreaId(), 0);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kDungeonCount), 1u);
  EXPECT_EQ(dbImageGetU16(state, 0), 1u << 9) << "only flag bit 9 stays";
  EXPECT_EQ(dbImageGetU16(state, 2), 3u);
  EXPECT_EQ(dbImageGetU16(state, 4), 0x7777u);
  EXPECT_EQ(state[20], 0);
  // Bytes 8308 and 8343 are the two ends of a kept block of 36 bytes; byte 8344 right behind it is
  // cleared.
  EXPECT_EQ(state[8308], 0x77);
  EXPECT_EQ(state[8343], 0x77);
  EXPECT_EQ(state[8344], 0);
  EXPECT_EQ(dbImageGetI32(image_, dbimg::kActiveMission), 0);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAddOns), 4u) << "an add-on with bit 2 stays";
  EXPECT_EQ(image_[dbimg::kAddOns + dbimg::kAddOnSize + 8], 0);

  // Equipment went back (as valid items), then only carried-over items stayed.
  EXPECT_TRUE(called("item valid 10"));
  EXPECT_TRUE(called("item valid 30"));
  EXPECT_TRUE(called("item valid 40"));
  EXPECT_EQ(dbCharaGetEquipId(two, 0), 0u);
  EXPECT_EQ(dbCharaGetPartnerId(two), 0);
  EXPECT_TRUE(called("learn 2"));
  EXPECT_TRUE(called("class 5")) << "the hero has a skill set and takes its table class";
  EXPECT_FALSE(called("class 0"));
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 4), 0u) << "chosen pairs cleared";
  // The addItem fake stores nothing, so the equipment handed back does not raise this count.
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kInventoryCount), 2u);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kInventory), static_cast<uint16_t>(kSword));
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kInventory + 4), static_cast<uint16_t>(kSword));
  EXPECT_EQ(image_[dbimg::kInventory + 6], 4) << "the last entry moved into the hole";
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kInventory + 8), 0u);

  EXPECT_EQ(dbGetLeaderId(), 1u);
  EXPECT_EQ(dbGetFormationSlotId(0), 1);
  EXPECT_EQ(dbGetFormationSlotId(1), 0);
  EXPECT_TRUE(called("leave 2"));
  // No roster record has id 31, so leaving is requested for ids that are not in the party too.
  EXPECT_TRUE(called("leave 31"));
  EXPECT_TRUE(called("shop 10"));
  EXPECT_FALSE(called("shop 30"));
  EXPECT_FALSE(called("shop 40"));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kShopCount), 0u);
  EXPECT_EQ(dbImageGetI32(image_, dbimg::kFormationChoice), 1);
  EXPECT_TRUE(called("apply 1")) << "present members re-apply their skill sets";
  EXPECT_TRUE(dbIsMissionNoticeHeld());
}

TEST_F(Lifecycle, RepairAfterATableChange) {
  dbNewGame();
  stChara* hero = roster(0);
  stChara* ghost = roster(1);
  *ghost = player(9);  // no table record
  equip(*ghost, 2, kCharmB);
  // The ghost holds both the first slot and the lead, while the hero stands second with no HP.
  // Repair thus has to drop the ghost, recover the hero and then pass the lead on.
  dbSetFormationSlotId(0, 9);
  dbSetFormationSlotId(1, 1);
  dbSetLeaderId(9);
  dbPutU32(hero, dbchara::kHp, 0);
  equip(*hero, 0, 999);   // names no item: takes the table's sword
  equip(*hero, 1, 0);     // empty, and the table's slot 1 is empty too
  setU16(*hero, dbchara::kClassId, 300);
  std::vector<uint8_t> set(340, 0);
  // Pairs start at offset 4 and hold a skill word, then an ability word: 4 and 8 are pair 0, and
  // 12 is the skill of pair 1. Only skill 5 and ability 80 are granted by the fake.
  dbPutU32(set.data(), 4, 5);    // granted skill stays
  dbPutU32(set.data(), 8, 81);   // ability not granted
  dbPutU32(set.data(), 12, 6);   // skill not granted
  skillSets[1] = set;
  dbImageSetI32(image_, dbimg::kFormationChoice, 70);
  dbImageSetI32(image_, dbimg::kSceneMode, 7);
  calls.clear();

  dbRepairGameState();

  EXPECT_TRUE(called("uncouple 9"));
  // The emptied slot is not closed up; the hero stays in slot 1.
  EXPECT_EQ(dbGetFormationSlotId(0), 0);
  EXPECT_TRUE(called("item 31")) << "the ghost's charm went back without a validity check";
  EXPECT_EQ(dbCharaGetEquipId(ghost, 2), 0u);
  EXPECT_EQ(dbCharaGetId(ghost), 9) << "the record stays in the roster";
  EXPECT_EQ(dbGetLeaderId(), 1u) << "the first non-empty slot takes the lead";
  EXPECT_GT(dbCharaGetHp(hero), 0) << "recovered before leading";
  EXPECT_EQ(dbCharaGetEquipId(hero, 0), static_cast<uint32_t>(kSword));
  EXPECT_TRUE(called("item 999"));
  // One sword is taken from the inventory, amount -1, to pay for the one now worn. Only items
  // shows this, because the log drops the amount.
  EXPECT_NE(std::find(items.begin(), items.end(), std::make_pair(int32_t{kSword}, -1)), items.end());
  EXPECT_EQ(dbCharaGetEquipId(hero, 1), 0u);
  EXPECT_TRUE(called("class 5"));
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 4), 5u);
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 8), 0u);
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 12), 0u);
  EXPECT_TRUE(called("apply 1"));
  EXPECT_TRUE(called("choice 1"));
}

TEST_F(Lifecycle, AnEmptyFormationTakesTheFirstMemberOrTheHero) {
  dbNewGame();
  dbSetFormationSlotId(0, 0);
  calls.clear();
  dbRepairGameState();
  EXPECT_EQ(dbGetFormationSlotId(0), 1);
  // Id 1 asked into slot 4 gives 1 * 10 + 4. The fake then uses the first empty slot, which is why
  // slot 0 is filled.
  EXPECT_TRUE(called("place 14"));
  EXPECT_FALSE(called("join 1"));
  // Wiping the only record leaves no present member, which forces the second fallback.
  std::memset(roster(0)->raw, 0, dbimg::kCharaSize);
  dbSetFormationSlotId(0, 0);
  calls.clear();
  dbRepairGameState();
  EXPECT_TRUE(called("join 1")) << "nobody is present: the hero joins";
}

TEST_F(Lifecycle, ResetCharaAndPlanItemsEdgeCases) {
  stChara blank{};
  equip(blank, 0, kSword);
  dbClearDataResetChara(&blank);
  EXPECT_EQ(dbCharaGetEquipId(&blank, 0), static_cast<uint32_t>(kSword)) << "id 0 is left alone";
  stChara ghost = player(9, 100, 8);
  setU16(ghost, dbchara::kClassId, 44);
  setU16(ghost, dbchara::kPartner, 2);
  skillSets[9] = std::vector<uint8_t>(340, 0);
  dbClearDataResetChara(&ghost);
  EXPECT_EQ(dbCharaGetClassId(&ghost), 44) << "without a table record the class stays";
  EXPECT_EQ(dbCharaGetPartnerId(&ghost), 0);
  EXPECT_EQ(dbCharaGetSp(&ghost), 2);
  EXPECT_TRUE(called("learn 9"));

  std::vector<uint8_t> entry(108, 0);
  // The word at offset 104 of the level entry is the ability given at that level. The skill stays
  // zero, so only the ability half of pair 0 should be filled.
  dbPutU32(entry.data(), 104, 80);
  levelEntry = reinterpret_cast<const DbClassParamEntry*>(entry.data());
  stChara hero = player(1);
  // The 0xEE filler separates words that were cleared from words never touched: eight pairs of 8
  // bytes from offset 4 end at 68, so the word at 64 is zero and the one at 68 keeps the filler.
  skillSets[1] = std::vector<uint8_t>(340, 0xEE);
  dbClearDataResetChara(&hero);
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 4), 0u);
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 8), 80u) << "no level-1 skill: its ability takes pair 0";
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 64), 0u);
  EXPECT_EQ(dbImageGetU32(skillSets[1].data(), 68), 0xEEEEEEEEu) << "only the eight pairs are cleared";
}

TEST_F(Lifecycle, FullLoadEndsTheLayersInOrderAndEventFlagsUnlockTheirVideos) {
  DbFullLoadHooks hooks;
  hooks.endAreaBase = [] { gLife->log("end area base", 0); };
  hooks.endWorldBase = [] { gLife->log("end world base", 0); };
  hooks.leaveDungeon = [] { gLife->log("leave dungeon", 0); };
  hooks.stopEvent = [] { gLife->log("stop event", 0); };
  dbSetFullLoadHooks(hooks);
  std::vector<uint8_t> copy(kDbSaveImageSize);
  ASSERT_TRUE(dbCopySaveImageForSave(copy.data(), copy.size()));
  // With the last argument false the image is applied as well, but none of the layers is ended.
  EXPECT_TRUE(dbApplySaveImage(copy.data(), copy.size(), false));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(dbApplySaveImage(copy.data(), copy.size() - 1, true));
  EXPECT_TRUE(calls.empty()) << "a refused image ends nothing";
  EXPECT_TRUE(dbApplySaveImage(copy.data(), copy.size(), true));
  EXPECT_EQ(calls, (std::vector<std::string>{"end area base 0", "end world base 0", "leave dungeon 0", "stop event 0"}));

  calls.clear();
  // Flag 499 has no video, and writing 0 to flag 500 must not unlock one. Only setting flag 500
  // asks for video 7.
  dbSetEventFlag(499, 1);
  dbSetEventFlag(500, 0);
  EXPECT_TRUE(calls.empty());
  dbSetEventFlag(500, 1);
  EXPECT_EQ(calls, std::vector<std::string>{"video 7"});
}

TEST_F(Lifecycle, LeaderAndLocationOfAStoredImage) {
  dbNewGame();
  std::vector<uint8_t> copy(kDbSaveImageSize);
  ASSERT_TRUE(dbCopySaveImageForSave(copy.data(), copy.size()));
  const stChara* leader = dbImageGetLeader(copy.data());
  ASSERT_NE(leader, nullptr);
  EXPECT_EQ(dbCharaGetId(leader), 1);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(leader), copy.data() + dbimg::kRoster);
  // An away record is not the leader; a later present record with the same id is.
  uint8_t* first = copy.data() + dbimg::kRoster;
  // Roster record 5, with unused records in between, so the search has to go on past both the away
  // record and the gaps.
  uint8_t* later = first + 5 * dbimg::kCharaSize;
  dbImageSetU32(first, dbchara::kFlags, dbImageGetU32(first, dbchara::kFlags) | kCharaAway);
  EXPECT_EQ(dbImageGetLeader(copy.data()), nullptr);
  std::memcpy(later, first, dbimg::kCharaSize);
  dbImageSetU32(later, dbchara::kFlags, dbImageGetU32(later, dbchara::kFlags) & ~kCharaAway);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(dbImageGetLeader(copy.data())), later);
  dbImageSetU32(copy.data(), dbimg::kLeader, 17);
  EXPECT_EQ(dbImageGetLeader(copy.data()), nullptr);
  // Cut to 16 bits, 0x10001 would be 1 and would match the present record; the null result shows
  // that the upper half is not dropped.
  dbImageSetU32(copy.data(), dbimg::kLeader, 0x10001);
  EXPECT_EQ(dbImageGetLeader(copy.data()), nullptr) << "ids are 16-bit";

  struct Case {
    int32_t mode;
    uint16_t area;
    uint16_t dungeon;
    const char* label;
  };
  // Covers known and unknown names per scene mode, with mode 2 giving the fallback text.
  // Placeholders such as %d% and %s are expected unchanged in the label.
  const Case cases[] = {
      {3, 0, 0, "World map"},     {4, 2, 0, "Area: Harbour"},       {4, 9, 0, "Area: unknown"},
      {5, 0, 0, "Base: unknown"}, {6, 0, 0, "Town unknown"},        {7, 0, 3, "Old Mine %d%"},
      {7, 0, 4, "unknown %d%"},   {11, 0, 0, "Chapter %s"},         {2, 0, 0, "Somewhere"},
  };
  for (const Case& k : cases) {
    dbImageSetI32(copy.data(), dbimg::kSceneMode, k.mode);
    dbImageSetU16(copy.data(), dbimg::kCurrentArea, k.area);
    dbImageSetU16(copy.data(), dbimg::kDungeonEntry + 2, k.dungeon);
    char label[64];
    EXPECT_TRUE(dbImageFormatLocation(copy.data(), label, sizeof(label)));
    EXPECT_STREQ(label, k.label) << k.mode;
  }
  dbImageSetI32(copy.data(), dbimg::kSceneMode, 4);
  dbImageSetU16(copy.data(), dbimg::kCurrentArea, 2);
  // Nine bytes hold eight characters and the terminator, so "Area: Harbour" is cut to "Area: Ha"
  // and the call still returns true.
  char small[9];
  EXPECT_TRUE(dbImageFormatLocation(copy.data(), small, sizeof(small)));
  EXPECT_STREQ(small, "Area: Ha");
}

}  // namespace
