// Record accessors whose results are not plain field reads, battle parameter records, and the
// layouts the writers and qvtool use (every field inside its record, as the accessors read it).

#include <gtest/gtest.h>

#include <vector>

#include "DbTableWriter.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTables.h"

namespace {

using qvtools::dbDraft;
using qvtools::DbRecordDraft;

// Records built by the writer, read back from a loaded set.
class DbRecords : public ::testing::Test {
 protected:
  // Runs while the fixture's members still exist, so the global binding to set_ is dropped before
  // set_ and files_ are destroyed. Empty hooks replace those a test installed, so the next test
  // starts without them.
  void TearDown() override {
    dbTablesBind(nullptr);
    dbSetStateHooks({});
  }
  // Writes the drafts to a table file in memory and adds it to set_ as part 0. files_ owns the
  // bytes as long as the fixture lives; when it grows, the inner vectors are moved, so data()
  // pointers taken earlier stay valid.
  const uint8_t* load(int32_t table, const std::vector<DbRecordDraft>& records) {
    files_.push_back(qvtools::writeDbTable(table, records));
    EXPECT_TRUE(set_.addTablePart(table, 0, files_.back().data(), files_.back().size()));
    return set_.tables[table].records.empty() ? nullptr : set_.tables[table].records.back();
  }
  // Call it after the last load() and before the first search: it finishes the set, then makes it
  // the one the global search functions read.
  void bind() {
    set_.finish();
    dbTablesBind(&set_);
  }
  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
};

TEST_F(DbRecords, ItemFieldsAndTheirGuards) {
  DbRecordDraft d = dbDraft(kDbItem);
  d.set("id", 0);
  DbRecordDraft sword = dbDraft(kDbItem);
  // The optional last argument of set() is the element index, so 77 goes to charaModel[31]. The
  // flags 0x18 are bits 3 and 4, the two that the skill and Bond rank checks below depend on.
  sword.set("id", 4).set("flags", 0x18).set("skillId", 2).set("bondRank", 3).set("charaModel", 77, 31);
  // Effect ids and values pair up by index: id 12 stands at 0 and 3 with 5 and -2, which sum to 3,
  // while id 200 stands at 4 with 9.
  sword.set("effectId", 12, 0).set("effectValue", 5, 0).set("effectId", 12, 3).set("effectValue", -2, 3);
  sword.set("effectId", 200, 4).set("effectValue", 9, 4).set("param", -6, 21).setText("name", "Sword");
  sword.setFloat("trail", 0.5f, 2);
  load(kDbItem, {d, sword});
  // Skill 2 really exists, so the null skill expected below comes from the item's flag and not
  // from a failed search.
  DbRecordDraft s = dbDraft(kDbSkill);
  load(kDbSkill, {s.set("id", 2)});
  bind();
  const stItem* item = dbSearchItem(4);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(dbItemGetName(item), "Sword");
  EXPECT_EQ(dbItemGetName(nullptr), nullptr);
  EXPECT_EQ(dbItemGetId(nullptr), 0);
  EXPECT_EQ(dbItemGetCharaModelId(item, 31), 77u);
  EXPECT_EQ(dbItemGetCharaModelId(item, 32), 0u);
  EXPECT_EQ(dbItemGetEffect(item, 12), 3) << "the values of one id are summed";
  EXPECT_EQ(dbItemGetEffect(item, 200), 0) << "ids above 128 are never summed";
  EXPECT_EQ(dbItemGetParam21(item), -6);
  EXPECT_EQ(dbItemGetSkillId(item), 0u) << "flag bit 4 disables the item's skill";
  EXPECT_EQ(dbItemGetSkill(item), nullptr);
  EXPECT_EQ(dbItemGetBondRank(item), 3u) << "flag bit 3 gates it by Bond rank";
  // Starting a at 1 proves that the 0 of the unset first element is written. The middle output is
  // null to show that a caller may leave one out.
  float a = 1, c = 0;
  dbItemGetTrailValues(item, &a, nullptr, &c);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(c, 0.5f);
  EXPECT_FALSE(dbItemHasPrice(item));
  // A failed search's null reads as an empty record instead of crashing the caller.
  EXPECT_EQ(dbItemGetPrice(nullptr), 0u);
  EXPECT_EQ(dbItemGetEffect(nullptr, 12), 0);
  EXPECT_EQ(dbItemGetParams(nullptr), nullptr);
  EXPECT_EQ(dbDungeonGetInfo(nullptr), nullptr);
  EXPECT_EQ(dbSkillGetCost(nullptr), 0u);
}

TEST_F(DbRecords, SkillFieldsWithRules) {
  DbRecordDraft plain = dbDraft(kDbSkill);
  // transVariant names another skill by id, here the special one. The range is stored in tenths,
  // so 25 reads as 2.5.
  plain.set("id", 1).set("transVariant", 3).set("cost", 40).set("targetType", 6).set("range", 25);
  // The top bit of hpAmount marks a rate and is masked off the amount, so 0x801E reads as a rate
  // of 30. Slot 2 has a count of -5 but no turns, slot 3 has both.
  plain.set("hpAmount", 0x8000 | 30).set("statusCount", -5, 2).set("statusTurns", 0, 2);
  plain.set("statusCount", 4, 3).set("statusTurns", 2, 3).setText("name", "Strike").setText("displayName", "");
  // 0x21 sets bits 0 and 5 of word 1, so bit 5 tests true and bit 4 false.
  plain.set("bitSet", 0x21, 1).set("comboWord", 1, 0);
  DbRecordDraft special = dbDraft(kDbSkill);
  // Cost and target type equal those of the plain skill, so the different results below can only
  // come from the attack kind.
  special.set("id", 3).set("attackKind", 9).set("cost", 40).set("targetType", 6);
  special.setText("name", "Burst").setText("displayName", "Big Burst");
  DbRecordDraft other = dbDraft(kDbSkill);
  other.set("id", 4).set("attackKind", 10).set("targetType", 6);
  load(kDbSkill, {plain, special, other});
  bind();
  const stSkill* s = dbSearchSkill(1);
  const stSkill* burst = dbSearchSkill(3);
  EXPECT_EQ(dbSkillGetCost(s), 40u);
  EXPECT_EQ(dbSkillGetCost(burst), 200u) << "attack kind 9 always costs 200";
  EXPECT_EQ(dbSkillGetTargetType(s), 6u);
  EXPECT_EQ(dbSkillGetTargetType(burst), 1u);
  EXPECT_EQ(dbSkillGetTargetType(dbSearchSkill(4)), 1u) << "so does attack kind 10";
  EXPECT_FLOAT_EQ(dbSkillGetRange(s), 2.5f);
  EXPECT_TRUE(dbSkillIsHpRate(s));
  EXPECT_EQ(dbSkillGetHpAmount(s), 30u);
  EXPECT_EQ(dbSkillGetStatusCount(s, 2), 0) << "a count without turns reads 0";
  EXPECT_EQ(dbSkillGetStatusCount(s, 3), 4);
  EXPECT_EQ(dbSkillGetStatusTurns(s, 3), 2);
  EXPECT_EQ(dbSkillGetStatusCount(s, 22), 0);
  EXPECT_STREQ(dbSkillGetDisplayName(s), "Strike") << "an empty display name gives the name";
  EXPECT_STREQ(dbSkillGetDisplayName(burst), "Big Burst");
  EXPECT_EQ(dbSkillGetTransVariant(s), burst);
  // A skill with no variant set gives itself, not null.
  EXPECT_EQ(dbSkillGetTransVariant(burst), burst);
  EXPECT_TRUE(dbSkillTestBit(s, 1, 5));
  EXPECT_FALSE(dbSkillTestBit(s, 1, 4));
  EXPECT_FALSE(dbSkillTestBit(s, 4, 0));
  EXPECT_TRUE(dbSkillHasComboFormula(s));
  EXPECT_FALSE(dbSkillHasComboFormula(burst));
  EXPECT_EQ(dbSkillGetStatusIcon(s, 3), 0) << "without the status icon table";
  DbStateHooks hooks;
  // The icon depends on both arguments: slot 3 with count 4 gives 1000 + 30 + 4 = 1034.
  hooks.statusIcon = [](int32_t slot, int32_t count) { return 1000 + slot * 10 + count; };
  dbSetStateHooks(hooks);
  EXPECT_EQ(dbSkillGetStatusIcon(s, 3), 1034);
  // The formula would give 1220 for slot 22 with count 0, so the 0 shows that the hook's answer
  // isn't used for that slot.
  EXPECT_EQ(dbSkillGetStatusIcon(s, 22), 0);
}

TEST_F(DbRecords, HelpGalleryAndDungeonVariants) {
  DbRecordDraft h = dbDraft(kDbHelp);
  h.set("key", 1).set("pagePicture", 1, 0).setText("pageText", "One", 0);
  // Page 1 has text but no picture, which makes it a gap: the count ends there, yet page 2 can
  // still be fetched by its index.
  h.set("pagePicture", 0, 1).setText("pageText", "hidden", 1).set("pagePicture", 3, 2).setText("pageText", "Three", 2);
  load(kDbHelp, {h});
  DbRecordDraft pictures = dbDraft(kDbGallery);
  pictures.set("id", 1).set("kind", 3).set("valueA", 7).set("valueB", 8);
  DbRecordDraft event = dbDraft(kDbGallery);
  event.set("id", 2).set("kind", 2).set("maNumber", 0x00080007);
  load(kDbGallery, {pictures, event});
  DbRecordDraft d = dbDraft(kDbDungeon);
  // Each variant holds 15 entries in a row, so entry 4 is element 4 in variant 0 and element 19 in
  // variant 1.
  d.set("id", 1).set("enc0Monster", 11, 4).set("enc0Monster", 22, 15 + 4);
  load(kDbDungeon, {d});
  bind();
  const stHelp* help = dbSearchHelp(1);
  EXPECT_EQ(dbHelpCountPages(help), 1) << "counting stops at the first page without a picture";
  EXPECT_NE(dbHelpGetPage(help, 2), nullptr);
  EXPECT_STREQ(dbHelpPageGetText(dbHelpGetPage(help, 2)), "Three");
  EXPECT_EQ(dbHelpGetPage(help, 1), nullptr);
  EXPECT_EQ(dbHelpPageGetText(nullptr), nullptr);
  EXPECT_EQ(dbGalleryGetValueA(dbSearchGallery(1)), 7u);
  EXPECT_EQ(dbGalleryGetValueA(dbSearchGallery(2)), 0u) << "kind 2 has no values";
  EXPECT_EQ(dbGalleryGetMaNumber(dbSearchGallery(2)), 0x00080007u);

  const stDungeon* dungeon = dbSearchDungeon(1);
  EXPECT_EQ(dbDungeonGetEnemyId(dungeon, 4, 0), 11u);
  EXPECT_EQ(dbDungeonGetEnemyId(dungeon, 4, 1), 22u);
  EXPECT_EQ(dbDungeonGetEnemyId(dungeon, 15, 0), 0u);
  // Entry 15 must be refused, since 15 plus a variant's start would run into the next variant's
  // entries.
  EXPECT_EQ(dbDungeonGetEncounter(dungeon, 15, 0), nullptr);
  EXPECT_EQ(dbDungeonGetEntry5216(dungeon, 30, 0), nullptr);
  // Entries are 16 bytes and a variant holds 30 of them, or 480 bytes: variant 2 starts at 960,
  // and entry 29 lies 464 further on.
  EXPECT_EQ(dbDungeonGetEntry5216(dungeon, 29, 2) - dungeon->raw, 5216 + 960 + 464);
  // Variant 3 is no stored block but asks for the current one, which the dungeonPlanDone hook
  // decides.
  EXPECT_EQ(dbDungeonGetEnemyId(dungeon, 4, 3), 11u) << "without the plan test the current variant is 0";
  DbStateHooks hooks;
  hooks.dungeonPlanDone = [](const stDungeon*, int32_t kind) { return kind == 32; };
  dbSetStateHooks(hooks);
  EXPECT_EQ(dbDungeonGetEnemyId(dungeon, 4, 3), 22u) << "a carried-out kind-32 plan selects variant 1";
  // The same hook leaves these entries at variant 0, so a kind-32 plan switches the encounters but
  // not this block.
  EXPECT_EQ(dbDungeonGetEntry5216(dungeon, 0, 3) - dungeon->raw, 5216);
}

TEST(DbBattleParam, SlotsAndClear) {
  BattleParam p;
  // Filling with a non-zero byte first lets the loop below catch any byte the clear leaves out.
  std::fill(std::begin(p.raw), std::end(p.raw), 0xee);
  dbBattleParamClear(&p);
  for (uint8_t b : p.raw) ASSERT_EQ(b, 0);
  dbBattleParamSetValue2(&p, 0x1234);
  dbBattleParamSetSlot(&p, 1, 55, 3);
  dbBattleParamSetSlot(&p, 2, 0, 9);
  dbBattleParamSetSlot(&p, 6, 1, 1);  // outside the six slots: nothing
  EXPECT_EQ(dbU16(&p, 2), 0x1234u);
  // Slots are 8 bytes apart, with slot 1 at 68 and slot 2 at 76. Each holds the last argument, the
  // monster id and two counts, which are 1 when there is a monster.
  EXPECT_EQ(dbU16(&p, 68), 3u);
  EXPECT_EQ(dbU16(&p, 70), 55u);
  EXPECT_EQ(dbU16(&p, 72), 1u);
  EXPECT_EQ(dbU16(&p, 74), 1u);
  EXPECT_EQ(dbU16(&p, 76), 9u);
  EXPECT_EQ(dbU16(&p, 80), 0u) << "no monster: counts 0 and 0";
  EXPECT_EQ(dbU16(&p, 82), 0u);
  EXPECT_EQ(dbBattleParamGetSlotMonster(&p, 1), 55u);
  // This is the second count of slot 5, the last slot, just before the place where slot 6 would
  // begin at 108.
  EXPECT_EQ(dbU16(&p, 106), 0u);
}

TEST(DbLayouts, EveryFieldLiesInsideItsRecord) {
  // These two layouts belong to no table number, so the loop over the tables wouldn't reach them.
  std::vector<const DbLayout*> layouts{&dbLevelEntryLayout(), &dbClassParamLayout()};
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    ASSERT_NE(dbTableLayout(t), nullptr);
    EXPECT_EQ(dbTableLayout(t)->recordSize, dbTableDef(t)->recordSize) << t;
    layouts.push_back(dbTableLayout(t));
  }
  for (const DbLayout* layout : layouts) {
    for (size_t i = 0; i < layout->fieldCount; ++i) {
      const DbFieldDef& f = layout->fields[i];
      // For Chars and Bytes the count is a length in bytes, so the end is the offset plus the
      // count. For other types it is a number of elements, and the end is the last element's
      // offset plus its width.
      const bool whole = f.type == DbFieldType::Chars || f.type == DbFieldType::Bytes;
      const uint32_t last = whole ? 0 : f.count - 1u;
      EXPECT_LE(dbFieldElementOffset(f, last) + (whole ? f.count : dbFieldWidth(f)), layout->recordSize)
          << layout->name << "." << f.name;
      // Looking the name up must lead back to this very definition; if two fields shared a name,
      // one of them would get the other's address.
      EXPECT_EQ(dbLayoutField(*layout, f.name), &f) << layout->name << "." << f.name << " is named once";
    }
  }
  // The key fields the loader sorts and searches by are fields of the layout at the same place.
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    const DbKey key = dbTableDef(t)->searchKey;
    if (key.kind == DbKeyKind::None) continue;
    bool found = false;
    const DbLayout& l = *dbTableLayout(t);
    // Only the offset is compared, so a key whose width differs from its field's would still pass.
    for (size_t i = 0; i < l.fieldCount; ++i) found = found || l.fields[i].offset == key.offset;
    EXPECT_TRUE(found) << l.name;
  }
}

}  // namespace
