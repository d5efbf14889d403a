// The table loader over parts written by the table writer: parts that join, parts that are dropped
// and why, the id index, the table sort with equal keys, the search indexes against the walk, an item
// table without its id-0 record, texts resolved through the part that holds a record, and release.

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "ByteWriter.h"
#include "DbTableWriter.h"
#include "LogCapture.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

using qvtools::dbDraft;
using qvtools::DbRecordDraft;
using qvtools::writeDbTable;

// Keeps the files a set was given alive, as the core's buffers would be.
struct Files {
  std::vector<std::vector<uint8_t>> kept;
  bool add(DbTableSet& set, int32_t table, uint32_t part, std::vector<uint8_t> bytes) {
    kept.push_back(std::move(bytes));
    return set.addTablePart(table, part, kept.back().data(), kept.back().size());
  }
};

DbRecordDraft withId(int32_t table, const char* field, int64_t id, int32_t tag = 0) {
  DbRecordDraft r = dbDraft(table);
  r.set(field, id);
  if (tag != 0) r.set(table == kDbAvatar ? "value2" : table == kDbDungeon ? "bgm" : "key2", tag);
  return r;
}

std::vector<int32_t> column(const DbTable& t, uint32_t offset, bool u16) {
  std::vector<int32_t> out;
  for (const uint8_t* r : t.records) out.push_back(u16 ? dbU16(r, offset) : dbI32(r, offset));
  return out;
}

TEST(DbTableSet, ExtraPartsAreOptionalAndEachPartCountsOnItsOwn) {
  DbTableSet set;
  Files files;
  ASSERT_TRUE(files.add(set, kDbSkill, 0, writeDbTable(kDbSkill, {withId(kDbSkill, "id", 3), withId(kDbSkill, "id", 1)})));
  EXPECT_EQ(set.tables[kDbSkill].records.size(), 2u) << "a table whose extra parts are missing loads from its first file";
  EXPECT_EQ(set.tables[kDbSkill].partCount, 65u);

  // A later part whose records are 4 bytes longer is dropped; the next part still joins.
  qvtest::LogCapture log;
  qvtools::DbTableImageOptions wide;
  wide.recordSize = 276;
  EXPECT_FALSE(files.add(set, kDbSkill, 1, writeDbTable(kDbSkill, {withId(kDbSkill, "id", 9)}, wide)));
  EXPECT_TRUE(log.contains("276-byte records where 272 are expected"));
  EXPECT_TRUE(files.add(set, kDbSkill, 2, writeDbTable(kDbSkill, {withId(kDbSkill, "id", 2)})));
  EXPECT_EQ(set.tables[kDbSkill].parts[1].data, nullptr);
  EXPECT_EQ(column(set.tables[kDbSkill], 0, true), (std::vector<int32_t>{3, 1, 2})) << "load order until sorted";
  set.finish();
  EXPECT_EQ(column(set.tables[kDbSkill], 0, true), (std::vector<int32_t>{1, 2, 3}));

  // A table with none of its files stays empty.
  EXPECT_TRUE(set.tables[kDbGallery].records.empty());
}

TEST(DbTableSet, DamagedPartsAreDroppedWithAReason) {
  const std::vector<uint8_t> good = writeDbTable(kDbAvatar, {withId(kDbAvatar, "id", 1), withId(kDbAvatar, "id", 2)});
  // The record count (footer word 24) is raised so the records would run into the footer: the file
  // still holds the bytes, but they are the footer's.
  std::vector<uint8_t> intoFooter = good;
  qvtools::patchU32(intoFooter, intoFooter.size() - 64 + 24, 3);
  std::vector<uint8_t> pastEnd = good;
  qvtools::patchU32(pastEnd, pastEnd.size() - 64 + 24, 0x40000000);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"records into the footer", intoFooter, "run into the footer"},
      {"count past the end", pastEnd, "not a sound GBN table"},
      {"too short", std::vector<uint8_t>(40, 0), "cannot hold a GBN table"},
      {"no GBN block", std::vector<uint8_t>(200, 7), "not a sound GBN table"},
  };
  for (const auto& c : cases) {
    DbTableSet set;
    Files files;
    qvtest::LogCapture log;
    EXPECT_FALSE(files.add(set, kDbAvatar, 0, c.bytes)) << c.name;
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << c.name;
    EXPECT_TRUE(set.tables[kDbAvatar].records.empty()) << c.name;
    EXPECT_EQ(set.tables[kDbAvatar].parts[0].data, nullptr) << c.name;
  }
}

// The byte-order mark is never acted on: a part marked 'B' (its words little-endian, as in every
// file) joins its table like any other.
TEST(DbTableSet, APartMarkedBigEndianJoinsItsTable) {
  DbTableSet set;
  Files files;
  qvtools::DbTableImageOptions marked;
  marked.byteOrder = 'B';
  ASSERT_TRUE(files.add(set, kDbAvatar, 0, writeDbTable(kDbAvatar, {withId(kDbAvatar, "id", 1)})));
  ASSERT_TRUE(files.add(set, kDbAvatar, 1,
                        writeDbTable(kDbAvatar, {withId(kDbAvatar, "id", 2), withId(kDbAvatar, "id", 3)}, marked)));
  EXPECT_EQ(set.tables[kDbAvatar].parts[1].recordCount, 2u);
  set.finish();
  const DbTableSet* previous = dbTablesBind(&set);
  EXPECT_EQ(dbGetAvatarNum(), 3u);
  EXPECT_EQ(dbAvatarGetId(dbSearchAvatar(3)), 3u);
  dbTablesBind(previous);
}

TEST(DbTableSet, TheIndexTakesTheLaterRecordAndLeavesOutKeysBeyondIt) {
  DbTableSet set;
  Files files;
  ASSERT_TRUE(files.add(set, kDbAvatar, 0, writeDbTable(kDbAvatar, {withId(kDbAvatar, "id", 5, 1), withId(kDbAvatar, "id", 700)})));
  ASSERT_TRUE(files.add(set, kDbAvatar, 3, writeDbTable(kDbAvatar, {withId(kDbAvatar, "id", 5, 2)})));
  set.finish();
  const DbTableSet* previous = dbTablesBind(&set);
  const stAvatar* a = dbSearchAvatar(5);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(dbU16(a, 2), 2u);
  EXPECT_EQ(dbAvatarGetId(a), 5u);
  EXPECT_EQ(a->raw, set.tables[kDbAvatar].parts[3].records) << "the record loaded later is the one the index gives";
  // Id 700 lies beyond the 512-entry index: reachable by position and by the linear search only.
  EXPECT_EQ(dbSearchAvatar(700), nullptr);
  EXPECT_NE(dbTableSearch(kDbAvatar, 700), nullptr);
  EXPECT_EQ(dbAvatarGetId(dbGetAvatar(2)), 700u);
  dbTablesBind(previous);
}

TEST(DbTableSet, TheSortOrdersEqualKeysItsOwnWayAndLeavesTheRuleTablesInFileOrder) {
  DbTableSet set;
  Files files;
  // Three records with key 5 (told apart by their BGM word 1, 2, 3). The sort's pivot is the key at
  // (last - first) / 2 + 1: [A B C] swaps the ends (C B A), then sorts B A from index 1 (C A B).
  ASSERT_TRUE(files.add(set, kDbDungeon, 0,
                        writeDbTable(kDbDungeon, {withId(kDbDungeon, "id", 5, 1), withId(kDbDungeon, "id", 5, 2),
                                                  withId(kDbDungeon, "id", 5, 3)})));
  // Rule tables are never sorted, whatever their first words hold.
  for (int32_t table : {kDbDecision, kDbAvtDec}) {
    std::vector<DbRecordDraft> rules;
    for (int32_t n : {4, 1, 3, 1, 2}) rules.push_back(withId(table, "trigger", n, 10 + static_cast<int32_t>(rules.size())));
    ASSERT_TRUE(files.add(set, table, 0, writeDbTable(table, rules)));
  }
  std::vector<DbRecordDraft> items;
  for (int32_t id : {9, 0, 4, 7, 4, 2, 8, 1}) items.push_back(withId(kDbItem, "id", id));
  ASSERT_TRUE(files.add(set, kDbItem, 0, writeDbTable(kDbItem, items)));
  set.finish();

  EXPECT_EQ(column(set.tables[kDbDungeon], 2, true), (std::vector<int32_t>{3, 1, 2}));
  const DbTableSet* previous = dbTablesBind(&set);
  EXPECT_EQ(dbDungeonGetBgm(dbSearchDungeon(5)), 3u) << "the first match after the sort";
  dbTablesBind(previous);
  for (int32_t table : {kDbDecision, kDbAvtDec}) {
    EXPECT_EQ(column(set.tables[table], 0, false), (std::vector<int32_t>{4, 1, 3, 1, 2})) << table;
    EXPECT_EQ(column(set.tables[table], 8, false), (std::vector<int32_t>{10, 11, 12, 13, 14})) << table;
  }
  EXPECT_EQ(column(set.tables[kDbItem], 4, false), (std::vector<int32_t>{0, 1, 2, 4, 4, 7, 8, 9}));
}

TEST(DbTableSet, ALargeTableOfInterleavedKeysSorts) {
  std::vector<std::vector<uint8_t>> bytes(200000, std::vector<uint8_t>(4));
  std::vector<const uint8_t*> records;
  for (size_t i = 0; i < bytes.size(); ++i) {
    dbPutU32(bytes[i].data(), 0, static_cast<uint32_t>(i % 2 == 0 ? i : bytes.size() - i));
    records.push_back(bytes[i].data());
  }
  dbTableSort(records, DbKey{DbKeyKind::I32, 0});
  for (size_t i = 1; i < records.size(); ++i) ASSERT_LE(dbI32(records[i - 1], 0), dbI32(records[i], 0));
}

TEST(DbTableSet, AnItemTableWithoutAnIdZeroRecordIsReadAndItsFirstRecordStandsInPastTheIndex) {
  DbTableSet set;
  Files files;
  qvtest::LogCapture log;
  ASSERT_TRUE(files.add(set, kDbItem, 0, writeDbTable(kDbItem, {withId(kDbItem, "id", 3), withId(kDbItem, "id", 1)})));
  set.finish();
  EXPECT_EQ(set.tables[kDbItem].records.size(), 2u);
  EXPECT_TRUE(log.contains("stItem has no id-0 record; item ids past the index find its lowest id, 1"));
  const DbTableSet* previous = dbTablesBind(&set);
  ASSERT_NE(dbSearchItem(3), nullptr);
  EXPECT_EQ(dbItemGetId(dbSearchItem(3)), 3);
  EXPECT_EQ(dbSearchItem(6000), dbGetItemFirst());
  EXPECT_EQ(dbItemGetId(dbSearchItem(6000)), 1);
  EXPECT_EQ(dbSearchItem(-1), dbGetItemFirst()) << "a negative id is past the index too";
  EXPECT_EQ(dbSearchItem(2), nullptr) << "an id inside the index that no record carries";
  dbTablesBind(previous);
}

// Searches by key answer through an index once the set is finished; every answer is the walk's: the
// first record of equal keys in the table's final order (sorted or file order), null for a miss, for
// ids past the table and for ids a 16-bit key cannot hold.
TEST(DbTableSet, IndexedSearchesGiveWhatTheWalkGives) {
  struct Case {
    int32_t table;
    const char* field;
    std::vector<int64_t> part0;
    std::vector<int64_t> part1;
  };
  const Case cases[] = {
      {kDbSkill, "id", {7, 3, 7, 0, 65535}, {3, 9}},
      {kDbCharaMonster, "charaId", {2, 2, 1}, {2}},
      {kDbAbility, "id", {5, -2, 5}, {40, 5}},        // a miss gives the first record
      {kDbMission, "id", {4, 4, 900, 1100}, {4}},      // has an id index, but is searched in file order
      {kDbScenarioTitle, "key", {3, -1, 3}, {3}},      // never sorted
      {kDbVideo, "id", {1, 1, 2}, {1}},
  };
  DbTableSet set;
  Files files;
  for (const Case& c : cases) {
    for (uint32_t part : {0u, 1u}) {
      std::vector<DbRecordDraft> records;
      for (int64_t key : part == 0 ? c.part0 : c.part1) {
        DbRecordDraft r = dbDraft(c.table);
        r.set(c.field, key);
        if (c.table == kDbVideo) r.set("eventId", 10 + static_cast<int64_t>(records.size()) % 2);
        records.push_back(r);
      }
      ASSERT_TRUE(files.add(set, c.table, part, writeDbTable(c.table, records))) << c.table;
    }
  }
  set.finish();
  const DbTableSet* previous = dbTablesBind(&set);
  for (const Case& c : cases) {
    SCOPED_TRACE(dbTableDef(c.table)->name);
    std::vector<int64_t> keys = {0, -1, 65535, 65536, INT32_MIN, INT32_MAX};
    for (const auto* part : {&c.part0, &c.part1})
      for (int64_t k : *part) keys.insert(keys.end(), {k - 1, k, k + 1});
    for (int64_t k : keys) {
      const auto key = static_cast<int32_t>(k);
      EXPECT_EQ(dbTableSearch(c.table, key), dbTableSearchWalk(c.table, key)) << k;
    }
    for (int64_t k : c.part0) EXPECT_NE(dbTableSearch(c.table, static_cast<int32_t>(k)), nullptr) << k;
  }
  EXPECT_EQ(dbTableSearch(kDbMission, 4), set.tables[kDbMission].parts[0].records) << "the first in file order";
  EXPECT_EQ(dbTableIndex(kDbMission, 4), set.tables[kDbMission].parts[1].records) << "the id index keeps the last";
  EXPECT_EQ(dbTableSearch(kDbMission, 1100), set.tables[kDbMission].parts[0].records + 3 * 100)
      << "an id past the id index is still found by the search";
  EXPECT_EQ(dbSearchAbility(41), dbGetAbilityFirst());
  // Videos are also searched by their event: the first video (in file order) of the event.
  for (int32_t event : {9, 10, 11, 12}) {
    const stVideo* walked = nullptr;
    for (uint32_t i = 0; i < dbGetVideoNum() && walked == nullptr; ++i)
      if (dbI32(dbGetVideo(i), 16) == event) walked = dbGetVideo(i);
    EXPECT_EQ(dbSearchVideoByEvent(event), walked) << event;
  }
  EXPECT_NE(dbSearchVideoByEvent(11), nullptr);
  dbTablesBind(previous);
}

TEST(DbTableSet, TextsResolveThroughTheirPartAndCopiesAreNotTableRecords) {
  DbTableSet set;
  Files files;
  DbRecordDraft hero = dbDraft(kDbCharaPlayer);
  hero.set("charaId", 1).setText("description", "Leads the party.");
  DbRecordDraft other = dbDraft(kDbCharaPlayer);
  other.set("charaId", 2).setText("description", "Follows.");
  ASSERT_TRUE(files.add(set, kDbCharaPlayer, 0, writeDbTable(kDbCharaPlayer, {hero})));
  ASSERT_TRUE(files.add(set, kDbCharaPlayer, 7, writeDbTable(kDbCharaPlayer, {other})));
  set.finish();
  const DbTableSet* previous = dbTablesBind(&set);
  const stChara* second = dbSearchCharaPlayer(2);
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(dbRecordText(second, 1524), "Follows.");
  EXPECT_STREQ(dbRecordText(dbSearchCharaPlayer(1), 1524), "Leads the party.");
  EXPECT_EQ(dbRecordText(second, 1520), nullptr) << "not a text field";
  EXPECT_TRUE(dbIsTableChara(second));
  const stChara copy = *second;
  EXPECT_FALSE(dbIsTableChara(&copy));
  EXPECT_EQ(dbRecordText(&copy, 1524), nullptr);
  EXPECT_FALSE(dbIsTableChara(second->raw + 4)) << "inside a record is not a record";
  EXPECT_EQ(dbSearchCharaPlayerFile(2), nullptr) << "only the first part file is searched";
  EXPECT_EQ(dbSearchCharaPlayerFile(1), dbSearchCharaPlayer(1));
  dbTablesBind(previous);
}

TEST(DbTableSet, ReleaseHandsEveryKeptFileBack) {
  DbTableSet set;
  Files files;
  static std::vector<void*> freed;
  freed.clear();
  ASSERT_TRUE(files.add(set, kDbSkill, 0, writeDbTable(kDbSkill, {withId(kDbSkill, "id", 1)})));
  ASSERT_FALSE(files.add(set, kDbSkill, 1, std::vector<uint8_t>(80, 1)));
  std::vector<uint8_t> level = writeDbTable(dbLevelEntryLayout(), {qvtools::dbLevelDraft(10)});
  ASSERT_TRUE(set.addLevelUp(0, level.data(), level.size()));
  set.finish();
  set.release([](void* data) { freed.push_back(data); });
  ASSERT_EQ(freed.size(), 2u) << "the kept part and the level file, not the dropped part";
  EXPECT_EQ(freed[0], files.kept[0].data());
  EXPECT_EQ(freed[1], level.data());
  EXPECT_TRUE(set.tables[kDbSkill].records.empty());
}

}  // namespace
