// The field checks of a loaded table set: a sound set of every table they read passes without a word;
// each damaged record (written by the table writer) is named with its table, record and field; a table
// whose every record is damaged is listed three times and counted once.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "LogCapture.h"
#include "database/core/DbTableCheck.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTableDefs.h"

namespace {

using qvtools::dbDraft;
using qvtools::DbRecordDraft;

using Tables = std::map<int32_t, std::vector<DbRecordDraft>>;

// Writes each word with its lowest byte first, whatever the byte order of the machine. The cast to
// unsigned keeps the shifts well defined for negative words: -1 becomes four 0xFF bytes.
std::vector<uint8_t> le32(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out;
  for (int32_t w : words)
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * k)));
  return out;
}

// One record of every table the checks read, each naming only records that exist.
Tables soundTables() {
  Tables t;
  // This record takes position 0, so item 12 is record 1 in the expected messages, and an item
  // added by a case is record 2.
  t[kDbItem].push_back(dbDraft(kDbItem).set("id", 0));
  // Skill 5, ability 40 and item 12 are the shared targets that the other records refer to.
  // Changing one of these ids breaks references all over the set.
  t[kDbItem].push_back(dbDraft(kDbItem).set("id", 12).set("skillId", 5).set("abilityKey", 40));
  t[kDbAbility].push_back(dbDraft(kDbAbility).set("id", 40));
  t[kDbSkill].push_back(dbDraft(kDbSkill).set("id", 5).set("scope", 3));
  t[kDbSkill].push_back(dbDraft(kDbSkill).set("id", 6).set("scope", 0x8064));  // a circle, no record
  // 0x7FFF sets bits 0 to 14, the full width a scope row may mark. Bit 15 would be column 15,
  // which one of the cases uses as its damage.
  t[kDbSkillScope].push_back(dbDraft(kDbSkillScope).set("id", 3).set("row", 0x7FFF, 7));
  DbRecordDraft box = dbDraft(kDbTreasure);
  box.set("key", 900).set("dropItem", 12).set("dropChance", 100).set("dropMin", 1).set("dropMax", 3);
  t[kDbTreasure].push_back(box);
  t[kDbDungeon].push_back(dbDraft(kDbDungeon).set("id", 1).set("treasureObject", 900, 2));
  DbRecordDraft ai = dbDraft(kDbBattleAI);
  ai.set("key", 30);
  // The loop counts values from 1 as the messages do, while the field index counts from 0. Value 5
  // is therefore index 4, and it gets 7, the highest value allowed there.
  for (uint32_t n = 2; n <= 8; ++n) ai.set("value", n == 5 ? 7 : (n >= 7 ? 2 : 101), n - 1);
  t[kDbBattleAI].push_back(ai);
  // HP states 0 and 2 name the AI record above. State 1 is left unset and is damaged later.
  t[kDbCharaMonster].push_back(dbDraft(kDbCharaMonster).set("charaId", 500).set("aiKey", 30).set("aiKey", 30, 2));
  t[kDbDungeonObject].push_back(dbDraft(kDbDungeonObject).set("id", 4).set("effectKey", 8));
  DbRecordDraft effect = dbDraft(kDbDungeonObjectEffect);
  // One word per burst, starting at byte 8. Burst 1 names emitter 20, which exists; the kinds 101,
  // 0, -1 and 104 must pass without an emitter record. Burst 3 is the word at byte 8 + 12.
  effect.set("id", 8).setBytes(8, le32({101, 20, 0, -1, 104, 0}));
  t[kDbDungeonObjectEffect].push_back(effect);
  DbRecordDraft emit = dbDraft(kDbDungeonObjectEmit);
  // The two words are the lowest and highest particle count. 64 is the top of the allowed range,
  // so the case that writes 65 at byte 16 is just past it.
  emit.set("id", 20).setBytes(12, le32({16, 64}));
  t[kDbDungeonObjectEmit].push_back(emit);
  // An entry is 36 bytes after the 4-byte key: one leading word, four skill words, then four
  // ability words. A leading word of 0 ends the list. The case that fills entry 1 must therefore
  // also set entry 2's leading word to 0, or the unknown id 777 there would be read and give a
  // second finding.
  DbRecordDraft trans = dbDraft(kDbVornakTransSkill);
  // Entry 0 grants skill 5 and ability 40; entry 1 ends the list, so entry 2's ids are never read.
  trans.set("key", 2).setBytes(4, le32({1, 5, 0, 0, 0, 40})).setBytes(4 + 72, le32({9, 777}));
  t[kDbVornakTransSkill].push_back(trans);
  t[kDbClassHeader].push_back(dbDraft(kDbClassHeader).set("id", 1));
  DbRecordDraft hero = dbDraft(kDbCharaPlayer);
  // Level table 24 is the highest accepted; 127 is reported as past it. The equipment and the
  // learnable ability point at item 12 and ability 40.
  hero.set("charaId", 1).set("classId", 1).set("levelTable", 24).set("equipment", 12, 0).set("learnAbility", 40, 4);
  t[kDbCharaPlayer].push_back(hero);
  // The links form a chain, 6 to 7 to 1. Player 7 is added before player 6, so the order of the
  // drafts is not the order of the ids, and the link case names its record by id alone.
  t[kDbCharaPlayer].push_back(dbDraft(kDbCharaPlayer).set("charaId", 7).set("link", 1));
  t[kDbCharaPlayer].push_back(dbDraft(kDbCharaPlayer).set("charaId", 6).set("link", 7));
  // 128 is the last effect id in the range. This changes the ability draft made earlier, so that
  // draft must already exist.
  t[kDbAbility][0].set("effectId", 128, 4);
  DbRecordDraft rule = dbDraft(kDbDecision);
  // The condition and result kinds here are ones the check accepts. The cases swap in others, such
  // as condition kind 11, to be refused.
  rule.set("trigger", 2).set("condKind", 15, 0).set("condKind", 13, 1).set("resultKind", 20);
  t[kDbDecision].push_back(rule);
  t[kDbAvtDec].push_back(dbDraft(kDbAvtDec).set("trigger", 3).set("condKind", 14).set("resultKind", 10));
  // Kind 3 here and help key 255 below are the upper ends of their ranges; the cases use 4 and
  // 256.
  t[kDbGallery].push_back(dbDraft(kDbGallery).set("id", 1).set("kind", 3));
  t[kDbHelp].push_back(dbDraft(kDbHelp).set("key", 255));
  t[kDbBossPowerUp].push_back(dbDraft(kDbBossPowerUp).set("threshold", 10).set("abilityKey", 40));
  // Entry 7 is filled rather than entry 0, so the check has to accept an item that stands later in
  // the record.
  t[kDbRandomItem].push_back(dbDraft(kDbRandomItem).set("key", 1).set("itemId", 12, 7).set("weight", 5, 7));
  return t;
}

// Writes the drafts as table files and loads them into a finished set. The bytes are kept beside
// the set because the set is given pointers to them.
struct Loaded {
  DbTableSet set;
  std::vector<std::vector<uint8_t>> files;
  // `more` adds the files that are not table parts before the set is finished.
  explicit Loaded(const Tables& tables, const std::function<void(DbTableSet&)>& more = {}) {
    for (const auto& [table, drafts] : tables) {
      // A failed load is reported with EXPECT because a constructor cannot use ASSERT, which
      // returns from the function. The table number is printed with it.
      files.push_back(qvtools::writeDbTable(table, drafts));
      EXPECT_TRUE(set.addTablePart(table, 0, files.back().data(), files.back().size())) << table;
    }
    // Extra files have to be added before finish, so the callback runs here and not after
    // construction.
    if (more) more(set);
    set.finish();
  }
};

TEST(DbTableCheck, ASoundSetPassesQuietly) {
  Loaded loaded(soundTables());
  // The capture starts after loading, so only what the check itself writes is counted.
  qvtest::LogCapture log;
  EXPECT_EQ(dbCheckTableRecords(loaded.set), 0);
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);
}

// Each case takes the sound set and damages one thing, so exactly one finding is expected. Where a
// single change would cause two findings, the case repairs the other: the drop chance case also
// names an existing item. The large values are repeated 0x7F bytes: 0x7F7F7F7F prints as
// 2139062143, 0x7F7F as 32639 and 0x7F as 127.
TEST(DbTableCheck, EachDamagedFieldIsNamedWithItsTableAndRecord) {
  const struct {
    const char* name;
    std::function<void(Tables&)> damage;
    const char* expected;
  } cases[] = {
      {"object id past the index", [](Tables& t) { t[kDbDungeonObject].push_back(dbDraft(kDbDungeonObject).set("id", 256)); },
       "stDungeonObject record 1: id 256 is outside 0..255"},
      {"emitter id past the index",
       [](Tables& t) { t[kDbDungeonObjectEmit].push_back(dbDraft(kDbDungeonObjectEmit).set("id", 0x7F7F7F7F)); },
       "stDungeonObjectEmit record 1: id 2139062143 is outside 0..255"},
      {"item id past the index", [](Tables& t) { t[kDbItem].push_back(dbDraft(kDbItem).set("id", 6000)); },
       "stItem record 2: id 6000 is outside 0..5999"},
      {"break effect without record", [](Tables& t) { t[kDbDungeonObject][0].set("effectKey", 9); },
       "stDungeonObject record 0: (id 4) break effect 9 has no stDungeonObjectEffect record"},
      {"burst kind without emitter", [](Tables& t) { t[kDbDungeonObjectEffect][0].setBytes(8 + 12, le32({21})); },
       "stDungeonObjectEffect record 0: (id 8) burst 3 names particle kind 21, which has no stDungeonObjectEmit"},
      {"burst kind past the emitters", [](Tables& t) { t[kDbDungeonObjectEffect][0].setBytes(8, le32({0x7F7F7F7F})); },
       "burst 0 names particle kind 2139062143"},
      {"particle count above the emitter", [](Tables& t) { t[kDbDungeonObjectEmit][0].setBytes(16, le32({65})); },
       "stDungeonObjectEmit record 0: (id 20) particle count 16 to 65 is outside 0..64"},
      {"drop chance", [](Tables& t) { t[kDbTreasure][0].set("dropChance", 0x7F7F7F7F, 1).set("dropItem", 12, 1); },
       "stTreasure record 0: drop 1 has a 2139062143% chance, outside 0..100"},
      {"drop counts", [](Tables& t) { t[kDbTreasure][0].set("dropMin", 5).set("dropMax", 2); },
       "stTreasure record 0: drop 0 counts 5 to 2 are not a range of counts"},
      {"drop item without record", [](Tables& t) { t[kDbTreasure][0].set("dropItem", 13, 2).set("dropChance", 5, 2); },
       "stTreasure record 0: drop 2 names item 13, which has no stItem record"},
      {"box without treasure", [](Tables& t) { t[kDbDungeon][0].set("treasureObject", 901, 9); },
       "stDungeon record 0: (id 1) box 9 names treasure 901, which has no stTreasure record"},
      {"scope without record", [](Tables& t) { t[kDbSkill][0].set("scope", 0x7F7F); },
       "stSkill record 0: (id 5) scope 32639 has no stSkillScope record"},
      {"scope row past column 14", [](Tables& t) { t[kDbSkillScope][0].set("row", 0x8000, 14); },
       "stSkillScope record 0: (id 3) row 14 marks column 15"},
      {"battle-AI value", [](Tables& t) { t[kDbBattleAI][0].set("value", 8, 4); },
       "stBattleAI record 0: (key 30) value 5 is 8, outside 0..7"},
      {"monster AI without record", [](Tables& t) { t[kDbCharaMonster][0].set("aiKey", 31, 1); },
       "stCharaMonster record 0: (id 500) battle AI 31 of HP state 1 has no stBattleAI record"},
      {"transformation skill",
       [](Tables& t) { t[kDbVornakTransSkill][0].setBytes(4 + 36, le32({5, 0, 0, 88})).setBytes(4 + 72, le32({0})); },
       "stVornakTransSkill record 0: (key 2) entry 1 names skill 88, which has no stSkill record"},
      {"transformation ability", [](Tables& t) { t[kDbVornakTransSkill][0].setBytes(4 + 20 + 12, le32({41})); },
       "stVornakTransSkill record 0: (key 2) entry 0 names ability 41, which has no stAbility record"},
      {"item skill", [](Tables& t) { t[kDbItem][1].set("skillId", 7); },
       "stItem record 1: (id 12) skill 7 has no stSkill record"},
      {"item ability", [](Tables& t) { t[kDbItem][1].set("abilityKey", 0x7F7F); },
       "stItem record 1: (id 12) ability 32639 has no stAbility record"},
      {"player class", [](Tables& t) { t[kDbCharaPlayer][0].set("classId", 9); },
       "stCharaPlayer record 0: (id 1) class 9 has no stClassHeader record"},
      {"player level table", [](Tables& t) { t[kDbCharaPlayer][0].set("levelTable", 0x7F); },
       "stCharaPlayer record 0: (id 1) level table 127 is past the 24 loaded"},
      {"player equipment", [](Tables& t) { t[kDbCharaPlayer][0].set("equipment", 0x7F7F7F7F, 10); },
       "stCharaPlayer record 0: (id 1) equipment slot 10 holds item 2139062143, which has no stItem record"},
      {"player link", [](Tables& t) { t[kDbCharaPlayer][2].set("link", 8); },
       "(id 6) link value 8 names no stCharaPlayer record"},
      {"monster learnable ability", [](Tables& t) { t[kDbCharaMonster][0].set("learnAbility", 41, 2); },
       "stCharaMonster record 0: (id 500) learnable ability 2 names ability 41, which has no stAbility record"},
      {"ability effect id", [](Tables& t) { t[kDbAbility][0].set("effectId", 0x7F7F, 1); },
       "stAbility record 0: (id 40) effect 1 has id 32639, outside 0..128"},
      {"decision condition kind", [](Tables& t) { t[kDbDecision][0].set("condKind", 11, 3); },
       "stDecision record 0: (trigger 2) condition 3 has kind 11, which no check knows"},
      {"avatar rule condition kind", [](Tables& t) { t[kDbAvtDec][0].set("condKind", 0x7F7F7F7F, 0); },
       "stAvtDec record 0: (trigger 3) condition 0 has kind 2139062143"},
      {"avatar rule result kind", [](Tables& t) { t[kDbAvtDec][0].set("resultKind", 21); },
       "stAvtDec record 0: (trigger 3) result kind 21 is none the rule walk knows"},
      {"gallery kind", [](Tables& t) { t[kDbGallery][0].set("kind", 4); },
       "stGallery record 0: (id 1) kind 4 is none of 0..3"},
      {"help key", [](Tables& t) { t[kDbHelp][0].set("key", 256); },
       "stHelp record 0: key 256 is outside 0..255"},
      {"boss power-up ability", [](Tables& t) { t[kDbBossPowerUp][0].set("abilityKey", 0x7F7F7F7F); },
       "stBossPowerUp record 0: (threshold 10) ability 2139062143 has no stAbility record"},
      {"random item", [](Tables& t) { t[kDbRandomItem][0].set("itemId", 13, 5); },
       "stRandomItem record 0: (key 1) entry 5 names item 13, which has no stItem record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tables are built anew for every case, so damage does not carry over to the next one.
    Tables tables = soundTables();
    c.damage(tables);
    Loaded loaded(tables);
    qvtest::LogCapture log;
    // The result is the number of findings. Demanding exactly 1 also catches damage that sets off
    // a second check.
    EXPECT_EQ(dbCheckTableRecords(loaded.set), 1);
    // On a mismatch the first captured line is printed. The empty test is needed because front on
    // an empty vector is undefined.
    EXPECT_TRUE(log.contains(c.expected, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().front());
  }
}

// The level and class parameter files: thresholds are running totals, one level moves a parameter no
// further than its cap, and a class level grants records that exist and a slot count the set holds.
TEST(DbTableCheck, GrowthFilesAreCheckedEntryByEntry) {
  using Entries = std::vector<DbRecordDraft>;
  // Holds the drafts of the four growth files, so that a case can damage one entry before they are
  // written.
  struct Growth {
    Entries levelUp, levelCap, classParam, classPart;
  };
  const auto sound = [] {
    Growth g;
    // The threshold 30 appears twice because equal neighbours are allowed and only a fall is a
    // finding. The case that sets the last one to 20 falls below the 30 before it.
    for (uint32_t exp : {10u, 30u, 30u}) g.levelUp.push_back(qvtools::dbLevelDraft(exp).set("param", 9999, 2).set("param", -100, 21));
    // Both steps are exactly at their caps: 99999 for parameter 0 and 10 for parameter 11. One
    // more on parameter 11 is reported.
    g.levelCap.push_back(qvtools::dbLevelDraft(40).set("param", 99999, 0).set("param", 10, 11));
    // Skill 5 and ability 40 exist in the sound tables that are loaded along with these files, so
    // the references hold.
    g.classParam.push_back(qvtools::dbClassParamDraft().set("skillSlots", 3).set("skillId", 5).set("abilityKey", 40));
    // Five skill slots is the most the set holds. Steps may be negative, but their size is limited
    // as well: -100000 on parameter 0 is reported against the cap of 99999.
    g.classParam.push_back(qvtools::dbClassParamDraft().set("skillSlots", 5).set("param", -9999, 4));
    g.classPart.push_back(qvtools::dbClassParamDraft().set("locked", 1));
    return g;
  };
  // A null expected text marks the undamaged case, which must give no findings. The class ability
  // case also clears the skill, so the ability is the only reference left to report.
  const struct {
    const char* name;
    std::function<void(Growth&)> damage;
    const char* expected;
  } cases[] = {
      {"sound", [](Growth&) {}, nullptr},
      {"falling threshold", [](Growth& g) { g.levelUp[2].set("exp", 20); },
       "stCharaLevelUp01 record 2: threshold 20 is below the 30 before it"},
      {"level step past a cap", [](Growth& g) { g.levelCap[0].set("param", 11, 11); },
       "stLvCap0102 record 0: parameter 11 grows by 11 in one level, past its cap of 10"},
      {"class step past a cap", [](Growth& g) { g.classParam[1].set("param", -100000, 0); },
       "stClassParameter001 record 1: parameter 0 grows by -100000 in one class level, past its cap of 99999"},
      {"slot count", [](Growth& g) { g.classParam[0].set("skillSlots", 6); },
       "stClassParameter001 record 0: skill-slot count 6 is outside 0..5"},
      {"class skill", [](Growth& g) { g.classPart[0].set("skillId", 88); },
       "stClassParameter00100 record 0: skill 88 has no stSkill record"},
      {"class ability", [](Growth& g) { g.classParam[0].set("skillId", 0).set("abilityKey", 0x7F7F7F7F); },
       "stClassParameter001 record 0: ability 2139062143 has no stAbility record"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Growth g = sound();
    c.damage(g);
    // Written after the damage is applied, and declared before the loaded set, so the bytes
    // outlive the set that points to them.
    std::vector<uint8_t> files[] = {
        qvtools::writeDbTable(dbLevelEntryLayout(), g.levelUp), qvtools::writeDbTable(dbLevelEntryLayout(), g.levelCap),
        qvtools::writeDbTable(dbClassParamLayout(), g.classParam), qvtools::writeDbTable(dbClassParamLayout(), g.classPart)};
    // Level files are numbered from 0 here but from 1 in the messages: table 0 is
    // stCharaLevelUp01, and its part 1 is stLvCap0102. Class numbers appear unchanged, so class 1
    // with part 0 is stClassParameter00100.
    Loaded loaded(soundTables(), [&](DbTableSet& set) {
      // ASSERT inside the lambda leaves only the lambda. The set is still finished and the check
      // below still runs.
      ASSERT_TRUE(set.addLevelUp(0, files[0].data(), files[0].size()));
      ASSERT_TRUE(set.addLevelCapPart(0, 1, files[1].data(), files[1].size()));
      ASSERT_TRUE(set.addClassParam(1, files[2].data(), files[2].size()));
      ASSERT_TRUE(set.addClassParamPart(1, 0, files[3].data(), files[3].size()));
    });
    qvtest::LogCapture log;
    EXPECT_EQ(dbCheckTableRecords(loaded.set), c.expected != nullptr ? 1 : 0);
    if (c.expected != nullptr) {
      EXPECT_TRUE(log.contains(c.expected, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().front());
    }
  }
}

TEST(DbTableCheck, AWhollyDamagedTableIsListedThreeTimesAndCounted) {
  Tables tables = soundTables();
  // The sound object is removed so that all 40 records are bad and their numbering starts at 0.
  tables[kDbDungeonObject].clear();
  for (int32_t i = 0; i < 40; ++i) tables[kDbDungeonObject].push_back(dbDraft(kDbDungeonObject).set("id", 0x7F7F7F7F));
  Loaded loaded(tables);
  qvtest::LogCapture log;
  // Records 0 to 2 get a line each and one more line sums up the rest, which makes 4. The result
  // counts reported findings, not damaged records.
  EXPECT_EQ(dbCheckTableRecords(loaded.set), 4);
  EXPECT_TRUE(log.contains("stDungeonObject record 2: id 2139062143"));
  EXPECT_FALSE(log.contains("stDungeonObject record 3:"));
  // 40 records less the three already listed leaves 37.
  EXPECT_TRUE(log.contains("stDungeonObject: 37 more records where the id is outside the id index"));
}

}  // namespace
