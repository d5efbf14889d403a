// The unlock lists of the save image (gallery, help, monster library, videos, seen avatar messages)
// and the area and avatar states with their news tests, on a live image over small tables. The rule
// walks of the news tests are simple fakes over the loaded rule tables (one record a rule).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

// Monster ids: a library monster without drops, one with three drops, one outside the library.
enum : int32_t { kPlainMonster = 10, kDropMonster = 11, kHiddenMonster = 12 };
// The index in each name matches the drop slot of kDropMonster, whose rates are 10, 0 and 20. The
// zero rate sits in the middle slot so that a drop that cannot happen is told apart from its
// neighbours.
enum : int32_t { kDropItem0 = 50, kDropItem1 = 51, kDropItem2 = 52 };
// Avatars: 1 an ordinary one (value 7), 2 and 3 message avatars (type 12, value 9).
enum : int32_t { kPlainAvatar = 1, kUnlocksMessageAvatar = 2, kSecondMessageAvatar = 3 };
// kBaseArea has a table row but no rule in either rule table, so its news can come from nothing
// but a pending value or a dungeon. kNoRecordArea gets no row at all and stands for a stored state
// whose area is unknown to the loaded data.
enum : int32_t { kArea1 = 1, kArea2 = 2, kArea3 = 3, kBaseArea = 5, kNoRecordArea = 40 };

// The first rule after `after` (null: from the start) whose single record answers (kind, key).
const stDecision* const* walk(const stDecision* const* begin, const stDecision* const* end, int32_t kind,
                              int32_t key, const stDecision* const* after) {
  // Rules are named by their place in the pointer array, so resuming is plain pointer arithmetic:
  // `after` must lie in the range from begin to end. When it is the last rule, after + 1 equals
  // end and the walk gives null.
  for (const stDecision* const* p = after != nullptr ? after + 1 : begin; p < end; ++p) {
    // The kind compared here is the rule's trigger word, not its result kind. A search for (2,
    // kArea1) therefore stops at the first decision rule of area 1, whatever that rule results in.
    if (dbI32(*p, 0) == kind && dbI32(*p, 4) == key) return p;
  }
  return nullptr;
}

// The fake hooks capture nothing, so what they answer and what they record lives in these
// file-scope variables. SetUp puts all four back to their neutral values, since they would
// otherwise carry over from one test to the next.
const void* gTarget = nullptr;
int32_t gTargetKind = -1;
std::vector<const stDungeon*> gNewsDungeons;
int32_t gDungeonArea = -1;

DbUnlockHooks fakeHooks() {
  DbUnlockHooks h;
  h.runDecision = [](int32_t kind, int32_t key, int32_t) {
    return walk(dbGetDecisionBegin(), dbGetDecisionEnd(), kind, key, nullptr);
  };
  h.runDecisionFrom = [](int32_t kind, int32_t key, int32_t, const stDecision* const* after) {
    return walk(dbGetDecisionBegin(), dbGetDecisionEnd(), kind, key, after);
  };
  h.runAvtDec = [](int32_t kind, int32_t key, int32_t) {
    return walk(dbGetAvtDecBegin(), dbGetAvtDecEnd(), kind, key, nullptr);
  };
  // Handing stAvtDec pointers to walk compiles because both record names denote one type; if they
  // became distinct types, the avatar rules would need a walk of their own.
  h.runAvtDecFrom = [](int32_t kind, int32_t key, int32_t, const stAvtDec* const* after) {
    return walk(dbGetAvtDecBegin(), dbGetAvtDecEnd(), kind, key, after);
  };
  // Notes which area was asked for, then copies at most n pointers and returns how many were
  // copied, not how many there are. An unchanged gDungeonArea of -1 means the dungeons were never
  // consulted.
  h.listOpenDungeons = [](int32_t area, const stDungeon** out, int32_t n) {
    gDungeonArea = area;
    int32_t k = 0;
    for (const stDungeon* d : gNewsDungeons) {
      if (k < n) out[k++] = d;
    }
    return k;
  };
  // The table is sorted by id, so the first dungeon is id 1: dungeon 1 has news and dungeon 2 has
  // none.
  h.dungeonHasNews = [](const stDungeon* d) { return d == dbGetDungeonFirst(); };
  // The rule itself is ignored: every rule leads to the one target the test has set. The neutral
  // kind -1 matches none of the target kinds the tests use.
  h.ruleTarget = [](const stDecision* const*, const void** target) {
    *target = gTarget;
    return gTargetKind;
  };
  // The address of gTargetKind serves as a unique non-null marker for a target with news; its
  // contents play no part.
  h.baseTargetHasNews = [](const void* target) { return target == &gTargetKind; };
  return h;
}

// Fixture that gives each test a live save image and a small bound table set. Tests change the
// image through the unlock functions or write its bytes directly, then check both the functions'
// answers and the stored layout. The set refers to the file bytes in tables_, and image_ is
// borrowed from the core block, so neither may be used once its owner is gone.
class Unlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heaps are set up before the core block is created and released after it is destroyed;
    // TearDown mirrors this order.
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);

    auto gallery = [](int32_t id) { return dbDraft(kDbGallery).set("id", id); };
    // Id 2 is there to be the first record, which the numbered listing leaves out, and 30 lies
    // beyond the twelve numbers listed. Id 4 is absent on purpose and serves as a key without a
    // record.
    load(kDbGallery, {gallery(2), gallery(3), gallery(7), gallery(10), gallery(30)});
    auto help = [](int32_t key, int32_t category) { return dbDraft(kDbHelp).set("key", key).set("category", category); };
    // Key 20 is alone in category 3, so closing that one page must close the whole category. Key
    // 300 is 256 + 44, which makes it collide with the loaded key 44 if it is ever cut to a byte.
    load(kDbHelp, {help(5, 1), help(44, 2), help(9, 1), help(300, 2), help(20, 3)});

    auto monster = [](int32_t id, bool library) {
      return dbDraft(kDbCharaMonster).set("charaId", id).set("flags", library ? int64_t{kCharaLibrary} : 0);
    };
    DbRecordDraft drops = monster(kDropMonster, true);
    drops.set("dropChance", 40);
    const int32_t rates[3] = {10, 0, 20};
    const int32_t items[3] = {kDropItem0, kDropItem1, kDropItem2};
    for (uint32_t j = 0; j < 3; ++j) drops.set("dropRate", rates[j], j).set("dropItem", items[j], j);
    load(kDbCharaMonster, {monster(kPlainMonster, true), drops, monster(kHiddenMonster, false)});
    auto item = [](int32_t id) { return dbDraft(kDbItem).set("id", id); };
    // Item 0 has to be loaded because the monster rows point at it wherever a drop cannot happen.
    load(kDbItem, {item(0), item(kDropItem0), item(kDropItem1), item(kDropItem2)});

    auto video = [](int32_t id, int32_t order, int32_t event) {
      return dbDraft(kDbVideo).set("id", id).set("order", order).set("eventId", event);
    };
    // Videos 3 and 4 share order 20 so that the sort has a tie to keep, and each video has its own
    // event so that an event flag picks out exactly one.
    load(kDbVideo, {video(1, 30, 900), video(2, 10, 901), video(3, 20, 902), video(4, 20, 903)});
    auto message = [](int32_t id) { return dbDraft(kDbAvtMsg).set("id", id); };
    load(kDbAvtMsg, {message(1), message(2), message(5999)});

    auto area = [](int32_t id) { return dbDraft(kDbArea).set("id", id); };
    load(kDbArea, {area(kArea1), area(kArea2), area(kArea3), area(kBaseArea)});
    auto avatar = [](int32_t id, int32_t type, int32_t value) {
      return dbDraft(kDbAvatar).set("id", id).set("symbolKind", type).set("value2", value);
    };
    load(kDbAvatar, {avatar(kPlainAvatar, 0, 7), avatar(kUnlocksMessageAvatar, 12, 9), avatar(kSecondMessageAvatar, 12, 9)});
    load(kDbDungeon, {dbDraft(kDbDungeon).set("id", 1), dbDraft(kDbDungeon).set("id", 2)});

    // Avatar rules of area 2: a message avatar with an event still to give (no message, event 700).
    // Of area 3: a message avatar with a message and no event. Decision rules: area 1 has a news
    // result; avatar 1 leads somewhere (its first rule has result 2, its second result 6).
    auto rule = [](int32_t trigger, int32_t key, int32_t kind, std::vector<int32_t> args) {
      // Drafts use the decision layout for both rule tables, so the avatar rules loaded below
      // depend on the two tables laying out these fields alike.
      DbRecordDraft d = dbDraft(kDbDecision);
      d.set("trigger", trigger).set("key", key).set("resultKind", kind);
      for (uint32_t i = 0; i < args.size(); ++i) d.set("result", args[i], i);
      return d;
    };
    // For these rules result 0 is the avatar, result 1 the message and result 3 the event. Area 2
    // names the ordinary avatar first and the message avatar second: a test that reads the first
    // rule finds nothing, while one that walks on finds event 700. Rule tables stay in file order,
    // so the order given here is the order walked.
    load(kDbAvtDec, {rule(2, kArea2, 10, {kPlainAvatar, 0, 0, 700}), rule(2, kArea2, 10, {kUnlocksMessageAvatar, 0, 0, 700}),
                     rule(2, kArea3, 10, {kSecondMessageAvatar, 1, 0, 0})});
    // Result kind 5 is the news result. Avatar 1 has none, only kinds 2 and 6, so its news depends
    // on where its rules lead; avatar 2 has one as its first rule.
    load(kDbDecision, {rule(2, kArea1, 5, {}), rule(3, kPlainAvatar, 2, {kArea1}), rule(3, kPlainAvatar, 6, {1}),
                       rule(3, kUnlocksMessageAvatar, 5, {})});
    // Finishing sorts the tables and builds the search indexes, so it must follow the last load
    // and come before anything searches the bound set.
    set_.finish();
    dbTablesBind(&set_);
    dbSetUnlockHooks(fakeHooks());
    gNewsDungeons.clear();
    gDungeonArea = -1;
    gTarget = nullptr;
    gTargetKind = -1;
  }

  // Hooks and the table binding are global and outlive the fixture, so they are cleared here;
  // otherwise the binding would point at a destroyed set. The heaps go last, after the core block
  // and the pending file requests are done with.
  void TearDown() override {
    dbSetUnlockHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // Adds one table as its part 0. A failed assertion here leaves load but not SetUp, so SetUp goes
  // on with that table missing and the test is still reported as failed.
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    // Growing the outer vector moves the inner ones without moving their heap buffers, so pointers
    // already given to the set stay valid as more tables are added.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }

  // The keys of a list as stored, in list order.
  std::vector<uint32_t> keys(size_t countAt, size_t entriesAt, size_t entrySize, bool byteKey = false,
                             size_t keyAt = 0) const {
    // The count is a 32-bit word, while a key is 16 bits, or one byte for help. keyAt is the key's
    // offset inside an entry: 0 for gallery, monsters and videos, 1 for help.
    std::vector<uint32_t> out;
    const uint32_t n = dbImageGetU32(image_, countAt);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t at = entriesAt + entrySize * i + keyAt;
      out.push_back(byteKey ? image_[at] : dbImageGetU16(image_, at));
    }
    return out;
  }
  // Fills a list to its capacity with the ids first, first + 1, ... (entries otherwise zero).
  void fill(size_t countAt, size_t entriesAt, size_t entrySize, uint32_t capacity, uint16_t first, size_t keyAt = 0) {
    // Writes just the count and the keys. Flags and values keep what the image held before, so on
    // a list already in use the first entries retain their old marks.
    dbImageSetU32(image_, countAt, capacity);
    for (uint32_t i = 0; i < capacity; ++i) {
      dbImageSetU16(image_, entriesAt + entrySize * i + keyAt, static_cast<uint16_t>(first + i));
    }
  }

  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> tables_;
  // Declared after tables_, so it is destroyed first, while the bytes it refers to still exist.
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

// Gallery ----------------------------------------------------------------------------------------------

TEST_F(Unlocks, GalleryKeepsDescendingIdsAndRefusesRepeatsAndMissingKeys) {
  for (int32_t id : {3, 10, 7}) EXPECT_TRUE(dbSetGalleryOpen(id, true));
  EXPECT_EQ(keys(dbimg::kGalleryCount, dbimg::kGalleryEntries, 4), (std::vector<uint32_t>{10, 7, 3}));
  EXPECT_TRUE(dbIsGalleryOpen(7));
  EXPECT_TRUE(dbIsGalleryNew(7));
  EXPECT_TRUE(dbClearGalleryNewMark(7));
  EXPECT_FALSE(dbIsGalleryNew(7));
  EXPECT_TRUE(dbIsGalleryNew(3));

  EXPECT_FALSE(dbSetGalleryOpen(7, true)) << "already open";
  EXPECT_FALSE(dbSetGalleryOpen(2, false)) << "not open";
  EXPECT_TRUE(dbSetGalleryOpen(10, false));
  EXPECT_EQ(keys(dbimg::kGalleryCount, dbimg::kGalleryEntries, 4), (std::vector<uint32_t>{7, 3}));
  EXPECT_FALSE(dbIsGalleryOpen(10));

  // Each value fails for its own reason: 0 and -1 are no ids, 4 has no record, and 65539 has 3 as
  // its low 16 bits. Id 3 is still open at this point, so a truncated comparison would wrongly
  // report 65539 as open.
  for (int32_t bad : {0, -1, 4, 65536 + 3}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dbSetGalleryOpen(bad, true));
    EXPECT_FALSE(dbIsGalleryOpen(bad));
    EXPECT_FALSE(dbClearGalleryNewMark(bad));
  }
  EXPECT_FALSE(dbIsGalleryOpen(3 + 65536)) << "no key is taken by its low 16 bits";
}

TEST_F(Unlocks, AFullGalleryRefusesOnlyNewKeys) {
  fill(dbimg::kGalleryCount, dbimg::kGalleryEntries, 4, dbimg::kGalleryCapacity, 1000);
  // The filler ids from 1000 up have no records, so one slot is given a real id. Closing 3 then
  // frees exactly one place, which 7 can take.
  dbImageSetU16(image_, dbimg::kGalleryEntries, 3);
  EXPECT_FALSE(dbSetGalleryOpen(7, true));
  EXPECT_TRUE(dbSetGalleryOpen(3, false));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kGalleryCount), dbimg::kGalleryCapacity - 1);
  EXPECT_TRUE(dbSetGalleryOpen(7, true));
}

TEST_F(Unlocks, GalleryPagesAndNumbersSkipTheFirstRecord) {
  int32_t highest = -1, pages = -1;
  EXPECT_TRUE(dbGetGalleryPageInfo(&highest, &pages));
  EXPECT_EQ(highest, 30);
  EXPECT_EQ(pages, 3);

  const stGallery* out[12];
  // The slots start out non-null, so a null found afterwards proves that the listing wrote it. The
  // return value is the number of slots handled, 12, and not the three pictures found.
  for (auto& p : out) p = dbGetGalleryFirst();
  EXPECT_EQ(dbListGalleryByNumber(out, 12), 12);
  for (int32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const int32_t number = i + 1;
    const bool listed = number == 3 || number == 7 || number == 10;  // 2 is the first record, 30 is beyond
    EXPECT_EQ(out[i], listed ? dbSearchGallery(number) : nullptr);
  }
}

TEST_F(Unlocks, CompletionRateIsAWholePercentAndIgnoresAnEmptyTotal) {
  // The order of the cases matters: 5 of 0 expects the 100 left by 3 of 3 before it. 2 of 3 gives
  // 66 because the fraction is cut off, and 30000000 times 100 is 3000000000, more than a signed
  // 32-bit product can hold.
  struct Case {
    int32_t done, total;
    uint32_t rate;
  } cases[] = {{1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {5, 0, 100}, {30000000, 30000000, 100}, {0, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
    dbSetCompletionRate(c.done, c.total);
    EXPECT_EQ(dbGetCompletionRate(), c.rate);
  }
}

// Help -------------------------------------------------------------------------------------------------

TEST_F(Unlocks, HelpKeepsAscendingKeysAndListsByCategory) {
  for (int32_t key : {44, 5, 20, 9}) EXPECT_TRUE(dbSetHelpOpen(key, true));
  EXPECT_EQ(keys(dbimg::kHelpCount, dbimg::kHelpEntries, 2, true, 1), (std::vector<uint32_t>{5, 9, 20, 44}));
  EXPECT_TRUE(dbIsHelpNew(9));
  EXPECT_TRUE(dbClearHelpNewMark(9));
  EXPECT_FALSE(dbIsHelpNew(9));
  int32_t count = 0;
  EXPECT_TRUE(dbGetHelpOpenCount(&count));
  EXPECT_EQ(count, 4);

  const stHelp* out[3];
  EXPECT_EQ(dbListOpenHelp(out, 3), 3);
  EXPECT_EQ(dbHelpGetKey(out[0]), 5);
  EXPECT_EQ(dbHelpGetKey(out[2]), 20);
  const stHelp* ofCategory[4] = {};
  EXPECT_EQ(dbListOpenHelpOfCategory(1, ofCategory, 4), 2);
  EXPECT_EQ(dbHelpGetKey(ofCategory[0]), 5);
  EXPECT_EQ(dbHelpGetKey(ofCategory[1]), 9);
  EXPECT_EQ(ofCategory[2], nullptr);
  EXPECT_TRUE(dbIsHelpCategoryOpen(3));
  EXPECT_FALSE(dbIsHelpCategoryOpen(4));

  EXPECT_TRUE(dbSetHelpOpen(20, false));
  EXPECT_FALSE(dbIsHelpCategoryOpen(3));
}

TEST_F(Unlocks, AHelpKeyAboveAByteIsRefusedInsteadOfOpeningAnotherPage) {
  qvtest::LogCapture log;
  EXPECT_FALSE(dbSetHelpOpen(300, true));
  EXPECT_TRUE(log.contains("help key 300"));
  EXPECT_FALSE(dbIsHelpOpen(44)) << "300 keeps 44 in its low byte";
  // Now the collision is tried from the other side: with 44 open, 300 must still read as closed
  // and must not be removable.
  ASSERT_TRUE(dbSetHelpOpen(44, true));
  EXPECT_FALSE(dbIsHelpOpen(300));
  EXPECT_FALSE(dbSetHelpOpen(300, false)) << "removing 300 must not remove 44";
  EXPECT_TRUE(dbIsHelpOpen(44));
  EXPECT_FALSE(dbSetHelpOpen(0, true));
  EXPECT_FALSE(dbSetHelpOpen(6, true)) << "no record";
}

// Monster library ----------------------------------------------------------------------------------------

TEST_F(Unlocks, ASecondSightingCountsTwiceAndJoinsTheDropBits) {
  EXPECT_TRUE(dbAddMonsterSeen(kDropMonster, kMonsterDrop0Seen | 0x3u));
  EXPECT_TRUE(dbAddMonsterSeen(kPlainMonster, 0));
  ASSERT_TRUE(dbClearMonsterNewMark(kDropMonster));
  EXPECT_TRUE(dbAddMonsterSeen(kDropMonster, kMonsterDrop0Seen << 2));

  // A library entry is 8 bytes: the id at 0, the flags at 2 and the sighting count at 4. The list
  // is kept by ascending id, so monster 10 comes before 11 although 11 was seen first.
  const uint8_t* e = dbSearchMonsterEntry(kDropMonster);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(dbU16(e, 2), kMonsterDrop0Seen | (kMonsterDrop0Seen << 2)) << "bits 0 and 1 of the caller are dropped; "
                                                                           "the new mark is not set again";
  EXPECT_EQ(dbU32(e, 4), 2u);
  EXPECT_EQ(keys(dbimg::kMonsterCount, dbimg::kMonsterLibrary, 8),
            (std::vector<uint32_t>{kPlainMonster, kDropMonster}));
  EXPECT_EQ(dbU16(dbSearchMonsterEntry(kPlainMonster), 2), kMonsterNew);

  EXPECT_TRUE(dbAddMonsterSeen(kHiddenMonster, 0)) << "not in the library: accepted, not recorded";
  EXPECT_EQ(dbSearchMonsterEntry(kHiddenMonster), nullptr);
  EXPECT_FALSE(dbAddMonsterSeen(99, 0));
  EXPECT_FALSE(dbAddMonsterSeen(0, 0));
  EXPECT_FALSE(dbClearMonsterNewMark(99));
  int32_t count = 0;
  EXPECT_TRUE(dbGetMonsterSeenCount(&count));
  EXPECT_EQ(count, 2);

  dbPutU32(dbSearchMonsterEntry(kPlainMonster), 4, UINT32_MAX);
  EXPECT_TRUE(dbAddMonsterSeen(kPlainMonster, 0));
  EXPECT_EQ(dbU32(dbSearchMonsterEntry(kPlainMonster), 4), UINT32_MAX) << "the count saturates";
}

TEST_F(Unlocks, AFullLibraryStillCountsKnownMonsters) {
  fill(dbimg::kMonsterCount, dbimg::kMonsterLibrary, 8, dbimg::kMonsterLibraryCapacity, 2000);
  // Slot 5 now holds id 10 between ids above 2000, out of the usual ascending order, and must
  // still be found. The known monster has to be looked up before the capacity is checked, or this
  // sighting would be refused too.
  dbImageSetU16(image_, dbimg::kMonsterLibrary + 8 * 5, kPlainMonster);
  EXPECT_FALSE(dbAddMonsterSeen(kDropMonster, 0));
  EXPECT_TRUE(dbAddMonsterSeen(kPlainMonster, 0));
  EXPECT_EQ(dbU32(dbSearchMonsterEntry(kPlainMonster), 4), 1u);
}

TEST_F(Unlocks, MonsterRowsShowSeenDropsOnlyAndNeverADropOfChanceZero) {
  dbImageSetU32(image_, dbimg::kMonsterCount, 1);
  dbImageSetU16(image_, dbimg::kMonsterLibrary, 99);  // no record: skipped
  ASSERT_TRUE(dbAddMonsterSeen(kPlainMonster, 0));
  // Drop 0 (rate 10) and drop 1 (rate 0) seen, drop 2 (rate 20) not yet.
  ASSERT_TRUE(dbAddMonsterSeen(kDropMonster, kMonsterDrop0Seen | (kMonsterDrop0Seen << 1)));
  ASSERT_TRUE(dbAddMonsterSeen(kDropMonster, 0));

  DbMonsterRow rows[4];
  rows[3].defeats = 77;
  // The result is the number of rows cleared and not the two monsters listed. Entry 99 sorts last
  // and leaves no row behind.
  EXPECT_EQ(dbListMonsterEntries(rows, 4), 4);
  // The rows tell two cases apart: item 0 means that the drop cannot happen, null means that it
  // can but has not been seen.
  const stItem* placeholder = dbSearchItem(0);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(rows[0].monster, dbSearchCharaMonster(kPlainMonster));
  for (const stItem* drop : rows[0].drops) EXPECT_EQ(drop, placeholder) << "a monster without drops";
  EXPECT_EQ(rows[1].monster, dbSearchCharaMonster(kDropMonster));
  EXPECT_EQ(rows[1].defeats, 2u);
  EXPECT_EQ(rows[1].drops[0], dbSearchItem(kDropItem0));
  EXPECT_EQ(rows[1].drops[1], placeholder) << "chance 0: never dropped, whatever the bit";
  EXPECT_EQ(rows[1].drops[2], nullptr) << "a drop not yet seen";
  EXPECT_EQ(rows[2].monster, nullptr) << "the entry without record is skipped";
  EXPECT_EQ(rows[3].defeats, 0u) << "rows are cleared first";
}

// Videos -------------------------------------------------------------------------------------------------

TEST_F(Unlocks, VideosSortByOrderKeepingEqualOrdersAsAdded) {
  for (int32_t id : {4, 1, 3, 2}) EXPECT_TRUE(dbSetVideoUnlocked(dbSearchVideo(id), true));
  // Orders: 1 -> 30, 2 -> 10, 3 and 4 -> 20; 4 was added before 3.
  EXPECT_EQ(keys(dbimg::kVideoCount, dbimg::kVideoEntries, 8), (std::vector<uint32_t>{2, 4, 3, 1}));
  EXPECT_EQ(dbGetLastUnlockedVideo(), 2u);
  EXPECT_TRUE(dbSetVideoUnlocked(dbSearchVideo(4), true));
  EXPECT_EQ(dbGetLastUnlockedVideo(), 2u) << "only the first unlock is remembered";
  EXPECT_EQ(keys(dbimg::kVideoCount, dbimg::kVideoEntries, 8), (std::vector<uint32_t>{2, 4, 3, 1}));

  EXPECT_TRUE(dbIsVideoNew(dbSearchVideo(3)));
  EXPECT_TRUE(dbClearVideoNewMark(dbSearchVideo(3)));
  EXPECT_TRUE(dbSetVideoUnlocked(dbSearchVideo(3), false));
  EXPECT_FALSE(dbIsVideoNew(dbSearchVideo(3)));
  // The list is 2, 4, 3, 1, so slot 2 is video 3 and its flags are at offset 2. Locking keeps the
  // entry in the list, which is why the unlocked count falls to 3 while the slot remains.
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kVideoEntries + 8 * 2 + 2), kVideoMark1) << "locking clears only bit 0";
  EXPECT_EQ(dbCountUnlockedVideos(), 3);
  const stVideo* out[2] = {};
  EXPECT_EQ(dbListUnlockedVideos(out, 2), 2);
  EXPECT_EQ(out[0], dbSearchVideo(2));
  EXPECT_EQ(out[1], dbSearchVideo(4));

  EXPECT_TRUE(dbSetVideoUnlocked(dbSearchVideo(3), true));
  EXPECT_EQ(dbGetLastUnlockedVideo(), 3u) << "unlocked again after a lock";
  EXPECT_FALSE(dbSetVideoUnlocked(nullptr, true));
}

TEST_F(Unlocks, ManyEqualOrdersKeepTheirListOrderThroughASort) {
  // 60 stored entries in three order groups, each group in id order; a sort of a list this long
  // partitions, so an unstable sort would mix the groups' ids.
  constexpr uint32_t kStored = 60;
  dbImageSetU32(image_, dbimg::kVideoCount, kStored);
  for (uint32_t i = 0; i < kStored; ++i) {
    dbImageSetU16(image_, dbimg::kVideoEntries + 8 * i, static_cast<uint16_t>(1000 + i));
    // The orders run 30, 20, 10 as i goes through 0, 1, 2, so the group of remainder 2 sorts
    // first. These ids have no video record, which means the sort has to work from the order
    // stored in the entry.
    dbImageSetU32(image_, dbimg::kVideoEntries + 8 * i + 4, 30 - 10 * (i % 3));
  }
  ASSERT_TRUE(dbSetVideoUnlocked(dbSearchVideo(3), true));  // order 20
  const std::vector<uint32_t> ids = keys(dbimg::kVideoCount, dbimg::kVideoEntries, 8);
  ASSERT_EQ(ids.size(), kStored + 1);
  std::vector<uint32_t> expected;
  for (uint32_t group : {2u, 1u, 0u}) {
    for (uint32_t i = group; i < kStored; i += 3) expected.push_back(1000 + i);
    if (group == 1) expected.push_back(3);  // appended last among order 20
  }
  EXPECT_EQ(ids, expected);
}

TEST_F(Unlocks, AFullVideoListStillLocksAndUnlocksItsEntries) {
  fill(dbimg::kVideoCount, dbimg::kVideoEntries, 8, dbimg::kVideoCapacity, 1000);
  // The filled entries have no unlocked bit, so the count is 1 after video 1 is unlocked in its
  // existing slot. Video 2 would need a new slot and is refused.
  dbImageSetU16(image_, dbimg::kVideoEntries, 1);
  EXPECT_FALSE(dbSetVideoUnlocked(dbSearchVideo(2), true));
  EXPECT_TRUE(dbSetVideoUnlocked(dbSearchVideo(1), true));
  EXPECT_EQ(dbCountUnlockedVideos(), 1);
  EXPECT_EQ(dbGetLastUnlockedVideo(), 1u);
}

TEST_F(Unlocks, SettingAnEventFlagUnlocksItsVideo) {
  // Event 902 belongs to video 3. The test never touches the video list itself, so the unlock has
  // to come from setting the flag.
  dbSetEventFlag(902, 1);
  EXPECT_EQ(dbCountUnlockedVideos(), 1);
  EXPECT_EQ(dbGetLastUnlockedVideo(), 3u);
}

// Seen avatar messages --------------------------------------------------------------------------------------

TEST_F(Unlocks, SeenMessagesNeedARecordInsideTheIndex) {
  EXPECT_FALSE(dbIsAvtMsgSeen(2));
  EXPECT_TRUE(dbSetAvtMsgSeen(2));
  EXPECT_TRUE(dbSetAvtMsgSeen(2)) << "already seen";
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kSeenMessageCount), 1u);
  EXPECT_TRUE(dbIsAvtMsgSeen(2));
  EXPECT_TRUE(dbSetAvtMsgSeen(5999));

  qvtest::LogCapture log;
  // Id 3 is within range but has no record, and 65538 has the already seen id 2 as its low 16
  // bits.
  for (int32_t bad : {0, -2, 3, 6000, 65536 + 2}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dbSetAvtMsgSeen(bad));
    EXPECT_FALSE(dbIsAvtMsgSeen(bad));
  }
  EXPECT_TRUE(log.contains("dbSearchAvtMsg(3) : NULL!"));

  fill(dbimg::kSeenMessageCount, dbimg::kSeenMessages, 2, dbimg::kSeenMessageCapacity, 3000);
  // With id 2 in slot 7 of the full list, marking it again succeeds because nothing is added,
  // while id 1 needs a free slot.
  dbImageSetU16(image_, dbimg::kSeenMessages + 2 * 7, 2);
  EXPECT_TRUE(dbSetAvtMsgSeen(2));
  EXPECT_FALSE(dbSetAvtMsgSeen(1)) << "full";
}

// Areas and avatars ---------------------------------------------------------------------------------------

TEST_F(Unlocks, OpeningAnAreaMarksItNewOnceAndClosingClearsOnlyOpen) {
  const stArea* a = dbSearchArea(kArea1);
  EXPECT_FALSE(dbIsAreaOpen(a));
  EXPECT_FALSE(dbClearAreaNew(a)) << "no state yet";
  ASSERT_TRUE(dbSetAreaOpen(a, true));
  // The first opening sets four bits at once: open, new, mark 2 and mark 3. Once the next calls
  // clear new and mark 2 and the area is closed, mark 3 alone is left.
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAreaStates), 0xf);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAreaStates + 2), kArea1);
  EXPECT_TRUE(dbClearAreaNew(a));
  EXPECT_TRUE(dbClearAreaMark2(a));
  EXPECT_TRUE(dbSetAreaOpen(a, true));
  EXPECT_FALSE(dbIsAreaNew(a)) << "an open area is not marked new again";
  EXPECT_FALSE(dbIsAreaMark2(a));
  EXPECT_TRUE(dbSetAreaOpen(a, false));
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAreaStates), kPlaceMark3);
  EXPECT_FALSE(dbIsAreaVisible(a));
  EXPECT_TRUE(dbSetAreaMark8(a, true));
  EXPECT_TRUE(dbIsAreaVisible(a));
  EXPECT_FALSE(dbIsAreaOpen(a));
  EXPECT_TRUE(dbSetAreaMark8(a, false));
  EXPECT_FALSE(dbIsAreaVisible(a));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kAreaCount), 1u);

  EXPECT_TRUE(dbSetAreaPending(a, 321));
  // Taking the value also resets it, so a second take gives 0.
  EXPECT_EQ(dbTakeAreaPending(a), 321);
  EXPECT_EQ(dbTakeAreaPending(a), 0);
  EXPECT_FALSE(dbSetAreaPending(dbSearchArea(kArea2), 1)) << "no state";
  EXPECT_FALSE(dbSetAreaOpen(nullptr, true));
}

TEST_F(Unlocks, WithSixteenAreaStatesOnlyANewStateIsRefused) {
  fill(dbimg::kAreaCount, dbimg::kAreaStates, dbimg::kAreaStateSize, dbimg::kAreaCapacity, 100, 2);
  dbImageSetU16(image_, dbimg::kAreaStates + dbimg::kAreaStateSize * 9 + 2, kArea1);
  EXPECT_TRUE(dbSetAreaOpen(dbSearchArea(kArea1), true));
  EXPECT_TRUE(dbIsAreaOpen(dbSearchArea(kArea1)));
  EXPECT_TRUE(dbSetAreaMark8(dbSearchArea(kArea1), true));
  EXPECT_FALSE(dbSetAreaOpen(dbSearchArea(kArea2), true));
  EXPECT_FALSE(dbSetAreaMark8(dbSearchArea(kArea2), true));
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kAreaCount), dbimg::kAreaCapacity);
}

TEST_F(Unlocks, OpenAreasLeaveOutTheBaseAreaAndStatesWithoutRecord) {
  for (int32_t id : {kArea3, kBaseArea, kArea1, kArea2}) ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(id), true));
  ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(kArea2), false));
  // A state whose area has no record (a save from other data).
  dbImageSetU32(image_, dbimg::kAreaCount, 5);
  dbImageSetU16(image_, dbimg::kAreaStates + dbimg::kAreaStateSize * 4, kPlaceOpen);
  dbImageSetU16(image_, dbimg::kAreaStates + dbimg::kAreaStateSize * 4 + 2, kNoRecordArea);
  EXPECT_EQ(dbCountOpenAreas(), 3);
  const stArea* out[4] = {};
  EXPECT_EQ(dbListOpenAreas(out, 4), 2);
  EXPECT_EQ(out[0], dbSearchArea(kArea3));
  EXPECT_EQ(out[1], dbSearchArea(kArea1));
  EXPECT_EQ(dbListOpenAreas(out, 1), 1);
}

TEST_F(Unlocks, AvatarsStoreTheirValueAndCountByIt) {
  const stAvatar* plain = dbSearchAvatar(kPlainAvatar);
  ASSERT_TRUE(dbSetAvatarOpen(plain, true));
  ASSERT_TRUE(dbSetAvatarOpen(dbSearchAvatar(kUnlocksMessageAvatar), true));
  ASSERT_TRUE(dbSetAvatarOpen(dbSearchAvatar(kSecondMessageAvatar), false));
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAvatarStates + 4), 7);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kAvatarStates + 8 * 2 + 4), 9) << "the value is stored on a close too";
  // A value of 0 counts every open avatar. Value 9 is stored for two avatars, but one of them is
  // closed, so it counts 1.
  EXPECT_EQ(dbCountOpenAvatars(0), 2);
  EXPECT_EQ(dbCountOpenAvatars(9), 1);
  EXPECT_EQ(dbCountOpenAvatars(8), 0);
  EXPECT_TRUE(dbIsAvatarOpen(plain));
  EXPECT_TRUE(dbIsAvatarMark2(plain));
  EXPECT_TRUE(dbClearAvatarMark2(plain));
  EXPECT_FALSE(dbIsAvatarMark2(plain));
  EXPECT_TRUE(dbClearAvatarNew(plain));
  EXPECT_FALSE(dbIsAvatarNew(plain));
  EXPECT_TRUE(dbSetAvatarPending(plain, 12));
  EXPECT_EQ(dbTakeAvatarPending(plain), 12);
  EXPECT_EQ(dbTakeAvatarPending(plain), 0);

  fill(dbimg::kAvatarCount, dbimg::kAvatarStates, dbimg::kAvatarStateSize, dbimg::kAvatarCapacity, 100, 2);
  dbImageSetU16(image_, dbimg::kAvatarStates + 2, kPlainAvatar);
  EXPECT_TRUE(dbSetAvatarOpen(plain, false)) << "a full list still changes an existing state";
  EXPECT_FALSE(dbSetAvatarOpen(dbSearchAvatar(kUnlocksMessageAvatar), true));
}

// News ------------------------------------------------------------------------------------------------------

TEST_F(Unlocks, AreaNewsComesFromMessageAvatarsPendingValuesRulesAndDungeons) {
  for (int32_t id : {kArea1, kArea2, kArea3, kBaseArea}) ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(id), true));
  EXPECT_TRUE(dbAreaHasNews(dbSearchArea(kArea2))) << "the second avatar rule of area 2 carries an event";
  EXPECT_FALSE(dbAreaHasNews(dbSearchArea(kArea3))) << "its rule has a message and no event";
  EXPECT_TRUE(dbAreaHasAvatarNews(dbSearchArea(kArea3)));
  EXPECT_FALSE(dbAreaHasAvatarNews(dbSearchArea(kArea2))) << "only the first avatar rule counts";
  EXPECT_TRUE(dbAreaHasNews(dbSearchArea(kArea1))) << "its first decision rule has the news result";

  const stArea* base = dbSearchArea(kBaseArea);
  EXPECT_FALSE(dbAreaHasNews(base));
  // The recorded id shows that the search got as far as asking for the base area's dungeons, and
  // that it asked for the right area.
  EXPECT_EQ(gDungeonArea, kBaseArea);
  ASSERT_TRUE(dbSetAreaPending(base, 4));
  EXPECT_TRUE(dbAreaHasNews(base));
  dbTakeAreaPending(base);
  // The dungeon without news comes first, so the search has to look past the first entry to find
  // dungeon 1.
  gNewsDungeons = {dbSearchDungeon(2), dbSearchDungeon(1)};
  EXPECT_TRUE(dbAreaHasNews(base)) << "the dungeon with news";
  gNewsDungeons = {dbSearchDungeon(2)};
  EXPECT_FALSE(dbAreaHasNews(base));

  EXPECT_FALSE(dbAreaHasNews(nullptr));
  dbClearSaveData();
  EXPECT_FALSE(dbAreaHasNews(dbSearchArea(kArea1))) << "no state";
}

TEST_F(Unlocks, AvatarNewsFollowsThePlacesItsRulesLeadTo) {
  const stAvatar* plain = dbSearchAvatar(kPlainAvatar);
  EXPECT_FALSE(dbAvatarHasNews(plain)) << "no state";
  ASSERT_TRUE(dbSetAvatarOpen(plain, true));
  ASSERT_TRUE(dbSetAvatarOpen(dbSearchAvatar(kUnlocksMessageAvatar), true));
  EXPECT_TRUE(dbAvatarHasNews(dbSearchAvatar(kUnlocksMessageAvatar))) << "its first rule has the news result";

  EXPECT_FALSE(dbAvatarHasNews(plain));
  ASSERT_TRUE(dbSetAvatarPending(plain, 1));
  EXPECT_TRUE(dbAvatarHasNews(plain));
  dbTakeAvatarPending(plain);

  // The kind decides how the target is read: 0 as an area, 3 as a dungeon, 4 as a base target.
  // Area 1 has a news rule all along, but that does not count until the area has a state.
  gTargetKind = 0;  // an area: area 1 has news once it has a state
  gTarget = dbSearchArea(kArea1);
  EXPECT_FALSE(dbAvatarHasNews(plain));
  ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(kArea1), true));
  EXPECT_TRUE(dbAvatarHasNews(plain));
  gTargetKind = 3;
  gTarget = dbSearchDungeon(1);
  EXPECT_TRUE(dbAvatarHasNews(plain));
  gTarget = dbSearchDungeon(2);
  EXPECT_FALSE(dbAvatarHasNews(plain));
  gTargetKind = 4;
  gTarget = &gTargetKind;
  EXPECT_TRUE(dbAvatarHasNews(plain));
  // The target is still the one the base hook accepts, so the false result comes from the kind
  // alone.
  gTargetKind = 7;
  EXPECT_FALSE(dbAvatarHasNews(plain));
}

TEST_F(Unlocks, NewsWithoutTheRuleLayersIsLoggedOnceAndFalse) {
  ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(kArea1), true));
  ASSERT_TRUE(dbSetAvatarOpen(dbSearchAvatar(kUnlocksMessageAvatar), true));
  dbSetUnlockHooks({});
  qvtest::LogCapture log;
  EXPECT_FALSE(dbAreaHasNews(dbSearchArea(kArea1)));
  EXPECT_FALSE(dbAreaHasNews(dbSearchArea(kArea1)));
  EXPECT_FALSE(dbAvatarHasNews(dbSearchAvatar(kUnlocksMessageAvatar)));
  EXPECT_FALSE(dbAreaHasAvatarNews(dbSearchArea(kArea1)));
  // The two area calls and the avatar call all want the decision rules, yet a single line may name
  // them; counting the lines catches a repeat that a plain contains check would miss.
  size_t decisions = 0;
  for (const std::string& line : log.lines()) decisions += line.find("the decision rules") != std::string::npos;
  EXPECT_EQ(decisions, 1u);
  EXPECT_TRUE(log.contains("the avatar rules"));
  EXPECT_TRUE(log.contains("the dungeon states"));
}

}  // namespace
