// The table access API over a bound set: the search fallbacks and their messages, character and
// dungeon lookups, the link walk, level tables, strings and the percent text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "GstWriter.h"
#include "LogCapture.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

using qvtools::dbDraft;
using qvtools::DbRecordDraft;
using qvtools::writeDbTable;

// Builds a table set in memory and binds it to the access functions. A test adds its tables and
// strings first, then calls bind, then searches.
class DbTableAccess : public ::testing::Test {
 protected:
  // Unbinds the set before the fixture member is destroyed and clears the hooks, so that neither
  // reaches the next test.
  void TearDown() override {
    dbTablesBind(nullptr);
    dbSetStateHooks({});
  }
  void add(int32_t table, const std::vector<DbRecordDraft>& records, uint32_t part = 0) {
    files_.push_back(writeDbTable(table, records));
    // The set receives a pointer to the bytes held in files_. Growing files_ moves the inner
    // vectors but not their buffers, so pointers handed out earlier stay good.
    ASSERT_TRUE(set_.addTablePart(table, part, files_.back().data(), files_.back().size()));
  }
  // Takes the adding method as a member pointer, for file kinds that are numbered by both a table
  // and a part.
  void addFile(bool (DbTableSet::*add)(int32_t, uint32_t, uint8_t*, uint64_t), int32_t n, uint32_t part,
               std::vector<uint8_t> bytes) {
    files_.push_back(std::move(bytes));
    ASSERT_TRUE((set_.*add)(n, part, files_.back().data(), files_.back().size()));
  }
  void strings(int32_t file, std::vector<qvtools::GstWriterEntry> entries) {
    qvtools::GstDocument doc;
    doc.entries = std::move(entries);
    files_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, files_.back().data(), files_.back().size()));
  }
  // Must come after the last add: finish closes the set, and only then is it bound.
  void bind() {
    set_.finish();
    dbTablesBind(&set_);
  }
  // Makes a draft with one field set; the other fields keep what dbDraft gives them.
  static DbRecordDraft rec(int32_t table, const char* field, int64_t value) {
    DbRecordDraft r = dbDraft(table);
    r.set(field, value);
    return r;
  }

  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
};

TEST_F(DbTableAccess, IndexSearchesFallBackOrGiveNullAtTheirBounds) {
  add(kDbItem, {rec(kDbItem, "id", 0), rec(kDbItem, "id", 5), rec(kDbItem, "id", 5999)});
  add(kDbAvatar, {rec(kDbAvatar, "id", 3)});
  add(kDbAvtMsg, {rec(kDbAvtMsg, "id", 7)});
  bind();
  // The threshold is lowered so that the search messages reach the capture, and set back to Warn
  // before the test ends.
  qv::logSetThreshold(qv::LogLevel::Debug);
  qvtest::LogCapture log;
  // An item id past the index gives the first record, while avatars and avatar messages give null
  // for theirs. An id inside the range but without a record, such as 6, gives null and a log line.
  EXPECT_EQ(dbItemGetId(dbSearchItem(6000)), 0) << "the first, empty record";
  EXPECT_EQ(dbSearchItem(6000), dbGetItemFirst());
  EXPECT_EQ(dbItemGetId(dbSearchItem(5999)), 5999);
  EXPECT_EQ(dbSearchAvatar(512), nullptr);
  EXPECT_EQ(dbSearchAvtMsg(6000), nullptr);
  EXPECT_FALSE(log.contains("NULL!")) << "out-of-range ids are not reported";
  EXPECT_EQ(dbSearchItem(6), nullptr);
  EXPECT_EQ(dbSearchAvatar(4), nullptr);
  EXPECT_EQ(dbSearchAvtMsg(8), nullptr);
  EXPECT_TRUE(log.contains("dbSearchItem(6) : NULL!"));
  EXPECT_TRUE(log.contains("dbSearchAvatar(4) : NULL!"));
  EXPECT_TRUE(log.contains("dbSearchAvtMsg(8) : NULL!"));
  log.clear();
  // The raw search gives the same null for a missing id but logs nothing. The log was cleared just
  // before, so the earlier lines cannot hide a new one.
  EXPECT_EQ(dbSearchItemRaw(6), nullptr);
  EXPECT_FALSE(log.contains("NULL!"));
  qv::logSetThreshold(qv::LogLevel::Warn);
  EXPECT_EQ(dbAvatarGetId(dbSearchAvatar(3)), 3u);
  EXPECT_EQ(dbAvtMsgGetId(dbSearchAvtMsg(7)), 7u);
}

TEST_F(DbTableAccess, SearchFallbacksAndKeyWidths) {
  // Records are added out of key order on purpose. After binding they are in ascending order, so
  // player 2 is first and monster 101 has index 1.
  add(kDbCharaPlayer, {rec(kDbCharaPlayer, "charaId", 4), rec(kDbCharaPlayer, "charaId", 2)});
  add(kDbCharaMonster, {rec(kDbCharaMonster, "charaId", 101), rec(kDbCharaMonster, "charaId", 0)});
  add(kDbAbility, {rec(kDbAbility, "id", 20), rec(kDbAbility, "id", 10)});
  add(kDbTreasure, {rec(kDbTreasure, "key", 8), rec(kDbTreasure, "key", -3)});
  add(kDbSkill, {rec(kDbSkill, "id", 1)});
  bind();
  EXPECT_EQ(dbCharaRecordGetId(dbSearchCharaPlayer(0)), 2u) << "key 0: the first record (sorted)";
  EXPECT_EQ(dbCharaRecordGetId(dbSearchCharaPlayer(4)), 4u);
  // Unlike the player search, key 0 is no shortcut here. Monster 0 exists and sorts first, so the
  // search finds it at index 0.
  EXPECT_EQ(dbSearchCharaMonster(0), dbGetCharaMonster(0)) << "monster 0 is searched for";
  EXPECT_EQ(dbGetCharaMonsterIndex(dbSearchCharaMonster(101)), 1u);
  EXPECT_EQ(dbItemGetId(dbSearchAbility(99)), 10) << "no match: the first record";
  EXPECT_EQ(dbItemGetId(dbSearchAbility(20)), 20);
  // Treasure keys are signed: -3 sorts before 8, so it is the first record and the answer for the
  // unknown key 99.
  EXPECT_EQ(dbTreasureGetKey(dbSearchTreasure(99)), -3);
  EXPECT_EQ(dbTreasureGetKey(dbSearchTreasure(8)), 8);
  // Both 65537 and -65535 have 1 in their low 16 bits. Cutting the key down before comparing would
  // wrongly find skill 1.
  EXPECT_EQ(dbSearchSkill(1 + 65536), nullptr) << "a 16-bit key never matches an id above 65535";
  EXPECT_EQ(dbSearchSkill(-65535), nullptr);
  EXPECT_EQ(dbAbilityGetIcon(dbSearchAbility(10)), 82);
  // No town table was added, so its count is 0 and its lookups give null.
  EXPECT_EQ(dbGetTownNum(), 0u);
  EXPECT_EQ(dbGetTown(0), nullptr);
  EXPECT_EQ(dbSearchTown(1), nullptr);
  EXPECT_EQ(dbGetTownFirst(), nullptr);
  // With two players loaded, index 2 is the first one past the end. The largest unsigned index
  // must be refused too, not wrapped round.
  EXPECT_EQ(dbGetCharaPlayer(2), nullptr);
  EXPECT_EQ(dbGetCharaPlayer(0xffffffffu), nullptr);
}

TEST_F(DbTableAccess, FacePortraitsMatchTheEventGroup) {
  std::vector<DbRecordDraft> faces;
  // The four records share keys and groups so that neither alone picks the right one: records 0
  // and 2 both have key 1, and 123 stands in a different group slot in records 1, 2 and 3.
  for (const auto& [groups, key] : std::vector<std::pair<std::vector<int>, int>>{
           {{0, 0, 0}, 1}, {{5, 123, 0}, 2}, {{0, 0, 123}, 1}, {{123, 0, 0}, 3}}) {
    DbRecordDraft f = dbDraft(kDbFacePortrait);
    for (uint32_t i = 0; i < 3; ++i) f.set("group", groups[i], i);
    faces.push_back(f.set("key", key));
  }
  add(kDbFacePortrait, faces);
  bind();
  EXPECT_EQ(dbFacePortraitGetKey(dbSearchFacePortrait(1234, 1)), 1u);
  // The event number is divided by 10 before the comparison, so 1230, 1234 and 1239 all look for
  // group 123. Record 0 also has key 1 but no such group, so record 2 is found.
  EXPECT_EQ(dbSearchFacePortrait(1234, 1), dbGetFacePortrait(2)) << "event 1234 compares against 123";
  // 0x10003 keeps only 3 after the cut to 16 bits, the key of record 3.
  EXPECT_EQ(dbSearchFacePortrait(1234, 0x10003), dbGetFacePortrait(3)) << "the key's low 16 bits";
  // Event 5 divides down to 0, and an unused group slot also holds 0. Without this rule, record 0
  // would match.
  EXPECT_EQ(dbSearchFacePortrait(5, 1), nullptr) << "group 0 never matches";
  EXPECT_EQ(dbCountFacePortraitKeys(1239), 3);
  const stFacePortrait* out[2] = {};
  // Three records match, but the list stops at the two places given. It is filled in record order,
  // so records 1 and 2 are in it.
  EXPECT_EQ(dbListFacePortraits(1230, out, 2), 2);
  EXPECT_EQ(out[0], dbGetFacePortrait(1));
  EXPECT_EQ(dbFindFacePortraitByKey(out, 2, 1), dbGetFacePortrait(2));
}

TEST_F(DbTableAccess, LinkedDungeonsAreCountedOnceAndPositionZeroNeverCounts) {
  auto dungeon = [](int32_t id, std::vector<int32_t> links) {
    DbRecordDraft d = dbDraft(kDbDungeon);
    d.set("id", id);
    for (uint32_t i = 0; i < links.size(); ++i) d.set("link", links[i], i);
    return d;
  };
  // 1 (position 0) <- 2 -> 3 -> 4 -> 2 (a cycle), 3 -> 99 (unknown), 5 alone.
  add(kDbDungeon, {dungeon(4, {2}), dungeon(2, {3, 1}), dungeon(1, {2}), dungeon(3, {4, 99}), dungeon(5, {})});
  bind();
  // The walk follows 2 to 3 to 4 and stops when it meets 2 again. Dungeon 1 sits at position 0 and
  // is not counted, and link 99 has no record to follow.
  EXPECT_EQ(dbCountLinkedDungeons(dbSearchDungeon(2)), 3) << "2, 3 and 4, each once";
  EXPECT_EQ(dbCountLinkedDungeons(dbSearchDungeon(5)), 1);
  EXPECT_EQ(dbCountLinkedDungeons(dbSearchDungeon(1)), 0) << "the dungeon at position 0 ends the walk";
  EXPECT_EQ(dbCountLinkedDungeons(nullptr), 0);
  const stDungeon* out[8] = {};
  // The walk starts at 4, yet the list comes out in table order: 2, 3, 4.
  ASSERT_EQ(dbListLinkedDungeons(dbSearchDungeon(4), out, 8), 3);
  EXPECT_EQ(dbDungeonGetId(out[0]), 2u);
  EXPECT_EQ(dbDungeonGetId(out[2]), 4u);
  // This variant puts the starting dungeon first and the others after it, so with room for two it
  // gives 4 and then 2.
  ASSERT_EQ(dbListLinkedDungeonsFirst(dbSearchDungeon(4), out, 2), 2);
  EXPECT_EQ(dbDungeonGetId(out[0]), 4u);
  EXPECT_EQ(dbDungeonGetId(out[1]), 2u);
  EXPECT_EQ(dbSearchDungeonByGroup(0, 0), dbGetDungeon(0));
}

TEST_F(DbTableAccess, LevelEntriesContinueIntoTheHighestLevelCapPart) {
  auto entries = [](std::vector<uint32_t> exps) {
    std::vector<DbRecordDraft> out;
    for (uint32_t e : exps) out.push_back(qvtools::dbLevelDraft(e));
    return writeDbTable(dbLevelEntryLayout(), out);
  };
  // Table 2 gets three level-up entries and two level-cap parts. Part 0 holds 500 and part 1 holds
  // 1000 and 2000, so the values show which part was read.
  files_.push_back(entries({0, 10, 30}));
  ASSERT_TRUE(set_.addLevelUp(2, files_.back().data(), files_.back().size()));
  addFile(&DbTableSet::addLevelCapPart, 2, 0, entries({500}));
  addFile(&DbTableSet::addLevelCapPart, 2, 1, entries({1000, 2000}));
  bind();
  EXPECT_EQ(dbGetLevelTableNum(2), 2u * 300 + 3);
  EXPECT_EQ(dbLevelEntryGetExp(dbGetLevelEntry(2, 2)), 30u);
  // Index 3 minus the three level-up entries is offset 0 in part 1, the highest part. The 500 in
  // part 0 is passed over.
  EXPECT_EQ(dbLevelEntryGetExp(dbGetLevelEntry(2, 3)), 1000u) << "at the level-up count: the first level-cap entry";
  EXPECT_EQ(dbLevelEntryGetExp(dbGetLevelEntry(2, 4)), 2000u);
  // Offset 2 is past the two entries of that part. A table that was not loaded and a negative
  // table number also give null.
  EXPECT_EQ(dbGetLevelEntry(2, 5), nullptr);
  EXPECT_EQ(dbGetLevelEntry(3, 0), nullptr);
  EXPECT_EQ(dbGetLevelEntry(-1, 0), nullptr);
  EXPECT_EQ(dbGetLevelCapCount(2), 2u);
}

TEST_F(DbTableAccess, StringsAndThePercentText) {
  // Id 83 is in both files, to show which of them answers when no file is named.
  strings(kDbStrSystem, {{"A", 14, "%d%%"}, {"B", 83, "first"}, {"C", 92, "last"}, {"D", 306, "???"}});
  strings(kDbStrTown, {{"E", 7, "visits"}, {"F", 83, "town"}});
  bind();
  EXPECT_STREQ(dbGetStrTown(7), "visits");
  EXPECT_STREQ(dbGetStr(7), "visits");
  EXPECT_STREQ(dbGetStr(83), "first") << "the file inserted first answers";
  EXPECT_EQ(dbGetStrMenu(7), nullptr);
  EXPECT_STREQ(dbGetStrSystem83(0), "first");
  // The index is added to 83, so 9 reads id 92.
  EXPECT_STREQ(dbGetStrSystem83(9), "last");
  EXPECT_EQ(dbGetStrSystem83(10), nullptr);
  char out[32];
  // The value is limited to 0..100 before it goes into the loaded pattern. A fraction is
  // multiplied by 100 and cut, not rounded: 0.457 gives 45.
  EXPECT_TRUE(dbFormatPercent(250, out, sizeof out));
  EXPECT_STREQ(out, "100%");
  EXPECT_TRUE(dbFormatPercentFloat(0.457f, out, sizeof out));
  EXPECT_STREQ(out, "45%");
  EXPECT_TRUE(dbFormatPercentFloat(-2.0f, out, sizeof out));
  EXPECT_STREQ(out, "0%");
}

// The first number directive is replaced, with its width and flags kept, and %% becomes one
// percent sign. Other directives, and a second number directive, are copied as plain text, so no
// pattern can ask for an argument that was not passed.
TEST(DbFormatNumberPattern, OnlyTheNumberDirectiveIsReplaced) {
  const struct {
    const char* pattern;
    uint32_t value;
    const char* expected;
  } cases[] = {
      {"%d%%", 45, "45%"},
      {"Rate: %3u %%", 7, "Rate:   7 %"},
      {"%03d", 7, "007"},
      {"%-4d|", 7, "7   |"},
      {"%s %n %x %d", 9, "%s %n %x 9"},  // text from the data is never a format of its own
      {"%d and %d", 5, "5 and %d"},
      {"no number", 5, "no number"},
      {"trailing %", 5, "trailing %"},
      {"%lu", 12, "12"},
  };
  for (const auto& c : cases) {
    char out[64];
    dbFormatNumberPattern(c.pattern, c.value, out, sizeof out);
    EXPECT_STREQ(out, c.expected) << c.pattern;
  }
  // The full text "100%" needs five bytes with its terminator. Four leave room for "100".
  char small[4];
  dbFormatNumberPattern("%d%%", 100, small, sizeof small);
  EXPECT_STREQ(small, "100") << "cut to the buffer, terminated";
  char empty[8] = "x";
  // A null pattern must still write a terminator, so the old "x" disappears.
  dbFormatNumberPattern(nullptr, 1, empty, sizeof empty);
  EXPECT_STREQ(empty, "");
}

TEST_F(DbTableAccess, MuseumListAndHooksThatAreNotThere) {
  DbRecordDraft m1 = dbDraft(kDbMuseum);
  m1.set("flag", 4).setText("text", "Coin");
  DbRecordDraft m2 = dbDraft(kDbMuseum);
  m2.set("flag", 9).setText("text", "Vase");
  add(kDbMuseum, {m1, m2});
  strings(kDbStrSystem, {{"X", 306, "???"}});
  bind();
  // A missing hook is logged once per process, so the record of it is reset in case an earlier
  // test already used it up.
  dbHookMissingReset();
  {
    qvtest::LogCapture log;
    DbMuseumEntry out[2];
    EXPECT_EQ(dbListMuseum(out, 2), 2);
    EXPECT_STREQ(out[0].text, "???");
    // The list is asked for a second time to show that the missing hook is not logged again.
    EXPECT_EQ(dbListMuseum(out, 2), 2);
    EXPECT_FALSE(dbEquipPhotoOptionOpen());
    size_t mentions = 0;
    for (const std::string& line : log.lines()) mentions += line.find("museum flags") != std::string::npos;
    EXPECT_EQ(mentions, 1u) << "a missing hook is logged once";
  }
  DbStateHooks hooks;
  // Flag 9 is the one for the vase, so the coin keeps the placeholder text with bit 0 and the vase
  // shows its own text with bit 9.
  hooks.museumFlag = [](int32_t flag) { return flag == 9; };
  hooks.systemFlag = [](int32_t flag) { return flag == 6; };
  hooks.partyCount = [] { return 3; };
  dbSetStateHooks(hooks);
  DbMuseumEntry out[3];
  EXPECT_EQ(dbListMuseum(out, 3), 2);
  EXPECT_EQ(out[0].bit, 0);
  EXPECT_STREQ(out[1].text, "Vase");
  EXPECT_EQ(out[1].bit, 9);
  EXPECT_TRUE(dbEquipPhotoOptionOpen());
}

TEST(DbTableAccessUnbound, EveryCallIsSafeWithoutASet) {
  dbTablesBind(nullptr);
  EXPECT_EQ(dbGetItemNum(), 0u);
  // An id past the index normally gives the first item. With no set there is none, so the result
  // is null.
  EXPECT_EQ(dbSearchItem(6000), nullptr);
  EXPECT_EQ(dbSearchItem(3), nullptr);
  EXPECT_EQ(dbGetLevelEntry(0, 0), nullptr);
  EXPECT_EQ(dbGetStr(1), nullptr);
  EXPECT_FALSE(dbIsTableChara(&kDbTableCount));
  EXPECT_EQ(dbCountLinkedDungeons(nullptr), 0);
  // Begin and end are equal without a set, so a loop over the decision records runs zero times.
  EXPECT_EQ(dbGetDecisionBegin(), dbGetDecisionEnd());
}

}  // namespace
