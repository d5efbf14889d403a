#pragma once
// A small game world for character-record tests: item, ability, player, monster, plan and boss
// power-up tables written by the table writer and bound; fakes for the party, progress, skill-set
// and face hooks; and writable records drafted field by field.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "DbTableWriter.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace qvtest {

// Item ids of the world.
enum : int32_t {
  kSword = 10,        // weapon, category 3, attack +100
  kBigSword = 11,     // weapon, category 33 (no bit in a 32-bit mask)
  kRingOfTwo = 12,    // slot kind 1, character mask: character 2 only
  kTransGear = 20,    // slot kind 5, attack +10, character models for ids 1..3
  kCharmA = 30,       // slot kind 1, effect 5 +80
  kCharmB = 31,       // slot kind 2, effect 5 +60
  kHelmet = 40,       // slot kind 3, model 55, texture 66, max HP +500
  kCapacityRing = 41, // slot kind 4, parameter 1 +50
};

class DbCharaWorld : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // A writable player (flag bit 2) or monster record, drafted from the character layout.
  static stChara player(int32_t id, int32_t baseHp = 1000, int32_t baseSp = 100);
  static stChara monster(int32_t id, int32_t baseHp = 1000);
  static void setParam(stChara& c, int32_t k, int32_t value) { dbPutU32(&c, dbchara::kBaseParams + 4u * k, static_cast<uint32_t>(value)); }
  static void setU16(stChara& c, uint32_t offset, uint16_t v) { dbPutU16(&c, offset, v); }
  static void setU32(stChara& c, uint32_t offset, uint32_t v) { dbPutU32(&c, offset, v); }
  static void equip(stChara& c, int32_t slot, uint32_t id) { dbPutU32(&c, dbchara::kEquip + 4u * slot, id); }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records);
  // Class record of class 5 (its 22 parameter bonuses).
  void setClassBonus(int32_t k, int32_t value) { dbPutU32(classRecord_.data(), 16 + 4u * k, static_cast<uint32_t>(value)); }

  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
  std::vector<uint8_t> classRecord_ = std::vector<uint8_t>(892, 0);

 public:
  // What the fakes answer.
  std::set<int32_t> plansDone;
  std::map<int32_t, stChara*> party;
  std::map<int32_t, std::vector<uint8_t>> skillSets;
  int32_t bondValue = 0;
  int32_t formation[4] = {};
  int32_t applied = 0;
  int32_t sceneMode = 0;
  int32_t bossPowerUps = 0;
  int32_t classLevel = 0;
};

}  // namespace qvtest
