/*
 * Builds a small database in memory for character tests and answers the hooks that the character
 * code calls. SetUp writes each table from drafted records, adds it to one table set, completes
 * and binds that set, then installs hooks that read the running test's fields through a global
 * pointer. A test can therefore change a field such as plansDone or party at any time, and the
 * next hook call sees it. TearDown takes the hooks and the tables away before it clears that
 * pointer. The player and monster helpers draft records apart from the tables, so a test can
 * change them freely.
 */
#include "DbCharaFixture.h"

#include <string>
#include <utility>

#include "GstWriter.h"

namespace qvtest {

namespace {

// The hook lambdas capture nothing and reach the test through this pointer without checking it. It
// must be set while the hooks are installed, and there can be one world at a time.
DbCharaWorld* gWorld = nullptr;
int gTextureTag = 0;
// Just an address to compare with. An int lies behind it, not a TextureRecord, so nothing may read
// through it.
TextureRecord* const kFaceTexture = reinterpret_cast<TextureRecord*>(&gTextureTag);

qvtools::DbRecordDraft item(int32_t id, int32_t slotKind) {
  qvtools::DbRecordDraft d = qvtools::dbDraft(kDbItem);
  d.set("id", id).set("slotKind", slotKind);
  return d;
}

// Returns the requested face number as x, so a caller's result shows which face was asked for. It
// stands in for the face and both bust hooks alike and writes through all four pointers, so none
// may be null.
TextureRecord* faceFake(int32_t face, float* x, float* y, float* w, float* h) {
  *x = static_cast<float>(face);
  *y = 0;
  *w = 48;
  *h = 48;
  return kFaceTexture;
}

}  // namespace

// The table set gets a pointer into the bytes, so files_ must keep them for as long as the set is
// used. Adding more files may move the inner vectors, but a moved vector keeps its buffer and the
// earlier pointers stay valid.
void DbCharaWorld::load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
  files_.push_back(qvtools::writeDbTable(table, records));
  ASSERT_TRUE(set_.addTablePart(table, 0, files_.back().data(), files_.back().size()));
}

void DbCharaWorld::SetUp() {
  gWorld = this;
  // Per-character entries count from 0 while character ids count from 1: mask bit 1 means
  // character 2, and charaModel entry 2, which is 903, belongs to character 3. Value index 3 of
  // param is attack and index 0 is max HP.
  load(kDbItem, {
                    item(0, 0),
                    item(kSword, 0).set("category", 3).set("param", 100, 3).set("flags", 0x80000000u).set("price", 100),
                    item(kBigSword, 0).set("category", 33),
                    item(kRingOfTwo, 1).set("charaMask", 1u << 1),
                    item(kTransGear, 5).set("param", 10, 3).set("charaModel", 901, 0).set("charaTexture", 902, 0)
                        .set("charaModel", 903, 2),
                    item(kCharmA, 1).set("effectId", 5, 0).set("effectValue", 80, 0),
                    item(kCharmB, 2).set("effectId", 5, 0).set("effectValue", 60, 0),
                    item(kHelmet, 3).set("price", 40).set("modelId", 55).set("textureId", 66).set("param", 500, 0),
                    item(kCapacityRing, 4).set("param", 50, 1),
                });
  auto ability = [](int32_t id, int32_t effect, int32_t value) {
    qvtools::DbRecordDraft d = qvtools::dbDraft(kDbAbility);
    d.set("id", id).set("effectId", effect, 0).set("effectValue", value, 0);
    return d;
  };
  load(kDbAbility, {ability(0, 0, 0), ability(3, 7, 4), ability(50, 112, 50), ability(51, 112, -50),
                    ability(60, 111, 50), ability(70, 9, 11), ability(71, 9, 22), ability(80, 2, 3),
                    ability(90, 7, 1).set("bondRank", 3).set("flags", 8)});
  qvtools::DbRecordDraft hero = qvtools::dbDraft(kDbCharaPlayer);
  hero.set("flags", 4).set("charaId", 1).set("classId", 5).set("baseParam", 500, 0).set("equipment", kSword, 0).set("modelId", 11).set("textureSet", 12).setText("description", "first");
  qvtools::DbRecordDraft six = qvtools::dbDraft(kDbCharaPlayer);
  six.set("flags", 4).set("charaId", 6).set("modelId", 61).set("textureSet", 62).setText("description", "sixth");
  qvtools::DbRecordDraft linked = qvtools::dbDraft(kDbCharaPlayer);
  linked.set("flags", 4).set("charaId", 8).set("modelId", 81).set("textureSet", 82);
  load(kDbCharaPlayer, {hero, six, linked});
  qvtools::DbRecordDraft slime = qvtools::dbDraft(kDbCharaMonster);
  slime.set("charaId", 40).setText("description", "a slime");
  load(kDbCharaMonster, {slime});
  auto plan = [](int32_t id, int32_t percent) {
    qvtools::DbRecordDraft d = qvtools::dbDraft(kDbPlan);
    d.set("id", id);
    // All four values get the same percentage, so a test's outcome doesn't depend on which of them
    // is read.
    for (uint32_t i = 0; i < 4; ++i) d.set("value", percent, i);
    return d;
  };
  // Plans 3..5 put items back on the shop list after the ending (kinds 41..50).
  auto shopPlan = [&](int32_t id, int32_t kind, int32_t itemId) {
    qvtools::DbRecordDraft d = plan(id, 0);
    d.set("kind", kind).set("target", itemId, 0);
    return d;
  };
  // Kinds 41 and 50 are the two ends of the range, and plan 6 with kind 40 lies just below it. It
  // names the helmet as plan 5 does, so a wrong lower limit shows when plan 6 alone is done.
  load(kDbPlan, {plan(1, 50), plan(2, 50), shopPlan(3, 41, kSword), shopPlan(4, 42, kCharmA),
                 shopPlan(5, 50, kHelmet), shopPlan(6, 40, kHelmet)});
  qvtools::DbRecordDraft formation = qvtools::dbDraft(kDbFormation);
  load(kDbFormation, {formation.set("id", 1)});
  qvtools::DbRecordDraft classHeader = qvtools::dbDraft(kDbClassHeader);
  load(kDbClassHeader, {classHeader.set("id", 5)});
  qvtools::DbRecordDraft area = qvtools::dbDraft(kDbArea);
  load(kDbArea, {area.set("id", 2).setText("name", "Harbour")});
  qvtools::DbRecordDraft dungeon = qvtools::dbDraft(kDbDungeon);
  load(kDbDungeon, {dungeon.set("id", 3).setText("name", "Old Mine")});
  qvtools::DbRecordDraft video = qvtools::dbDraft(kDbVideo);
  load(kDbVideo, {video.set("id", 7).set("eventId", 500)});
  qvtools::GstDocument strings;
  for (const auto& [id, text] : std::vector<std::pair<int32_t, std::string>>{
           {28, "World map"}, {30, "Area: %s"}, {31, "Base: %s"}, {32, "Town %s"}, {33, "%s %d%%"},
           {34, "Somewhere"}, {35, "unknown"}, {42, "Prologue"}, {441, "Chapter %s"}}) {
    strings.entries.push_back({"s" + std::to_string(id), id, text});
  }
  files_.push_back(qvtools::writeGst(strings));
  ASSERT_TRUE(set_.addStrings(kDbStrSystem, files_.back().data(), files_.back().size()));
  // The keys name abilities 70 and 71, which both give effect 9, by 11 and 22. One power-up
  // therefore sums to 11 and both to 33.
  qvtools::DbRecordDraft p1 = qvtools::dbDraft(kDbBossPowerUp), p2 = qvtools::dbDraft(kDbBossPowerUp);
  load(kDbBossPowerUp, {p1.set("threshold", 10).set("abilityKey", 70), p2.set("threshold", 20).set("abilityKey", 71)});
  // Skills 5 (slot cost 5, transformed variant 6) and 6 (cost 6); the first record costs 1.
  std::vector<qvtools::DbRecordDraft> skills;
  for (int32_t id : {0, 5, 6}) {
    qvtools::DbRecordDraft d = qvtools::dbDraft(kDbSkill);
    d.set("id", id).set("slotCost", id == 0 ? 1 : id);
    if (id == 5) d.set("transVariant", 6);
    skills.push_back(d);
  }
  load(kDbSkill, skills);
  set_.finish();
  dbTablesBind(&set_);

  // These two words lie before the 22 bonuses, which start at byte 16, so tests can rewrite the
  // bonuses without touching them.
  dbPutU32(classRecord_.data(), 0, 1);
  dbPutU32(classRecord_.data(), 4, 5);
  DbCharaHooks hooks;
  // Looks up with find, since indexing the map would insert an entry for an unknown id. An id the
  // test has not added gives null, which stands for a character outside the party.
  hooks.searchPartyMember = [](int32_t id) -> stChara* {
    auto it = gWorld->party.find(id);
    return it != gWorld->party.end() ? it->second : nullptr;
  };
  hooks.skillSet = [](int32_t id) -> uint8_t* {
    auto it = gWorld->skillSets.find(id);
    return it != gWorld->skillSets.end() ? it->second.data() : nullptr;
  };
  hooks.bond = [](int32_t, int32_t) { return gWorld->bondValue; };
  // Slots outside 0..3 answer 0, the same as an empty slot, so the array is never read past its
  // end.
  hooks.formationMember = [](int32_t slot) { return slot >= 0 && slot < 4 ? gWorld->formation[slot] : 0; };
  hooks.classRecord = [](int32_t id) -> const uint8_t* { return id == 5 ? gWorld->classRecord_.data() : nullptr; };
  hooks.classLevel = [](int32_t) { return gWorld->classLevel; };
  hooks.planDone = [](int32_t id) { return gWorld->plansDone.count(id) != 0; };
  hooks.bossPowerUpCount = [] { return gWorld->bossPowerUps; };
  // Counts the calls and leaves the character and the skill set as they are.
  hooks.applySkillSet = [](stChara*, uint8_t*) { ++gWorld->applied; };
  hooks.faceIcon = faceFake;
  hooks.bust = faceFake;
  hooks.bust2 = faceFake;
  dbSetCharaHooks(hooks);
  dbSetSceneModeSource([] { return gWorld->sceneMode; });
}

void DbCharaWorld::TearDown() {
  // The hooks go first because they use gWorld, and the tables are unbound while the set they
  // point to still exists, as it dies with the fixture.
  dbSetCharaHooks({});
  dbSetSceneModeSource(nullptr);
  dbTablesBind(nullptr);
  dbHookMissingReset();
  gWorld = nullptr;
}

// Starts from a zeroed record and sets current HP and SP equal to the base maximum, parameters 0
// and 2. Level, class, equipment and effects stay 0 until a test sets them.
stChara DbCharaWorld::player(int32_t id, int32_t baseHp, int32_t baseSp) {
  stChara c{};
  dbPutU32(&c, dbchara::kFlags, kCharaPlayer);
  dbPutU16(&c, dbchara::kId, static_cast<uint16_t>(id));
  setParam(c, 0, baseHp);
  setParam(c, 2, baseSp);
  dbPutU32(&c, dbchara::kHp, static_cast<uint32_t>(baseHp));
  dbPutU32(&c, dbchara::kSp, static_cast<uint32_t>(baseSp));
  return c;
}

// The flag word stays 0, and the missing player bit is what makes this a monster. Base and current
// SP stay 0 too.
stChara DbCharaWorld::monster(int32_t id, int32_t baseHp) {
  stChara c{};
  dbPutU16(&c, dbchara::kId, static_cast<uint16_t>(id));
  setParam(c, 0, baseHp);
  dbPutU32(&c, dbchara::kHp, static_cast<uint32_t>(baseHp));
  return c;
}

}  // namespace qvtest
