/*
 * Holds the constant descriptions of the 32 tables and the eight string files and answers
 * range-checked lookups into them. Rows stand in the order of the DbTableId numbers, so a table
 * number is used directly as the row position. The keys in a row only describe a field; dbKeyRead
 * turns such a description into the value that a given record holds there.
 */
#include "database/tables/DbTableDefs.h"

#include <cstring>

#include "database/tables/DbField.h"

namespace {

// Marks a key the table does not have; dbKeyRead gives 0 for it.
constexpr DbKey kNone{};
constexpr DbKey u16At(uint16_t offset) { return {DbKeyKind::U16, offset}; }
constexpr DbKey i32At(uint16_t offset) { return {DbKeyKind::I32, offset}; }

// Tables 15 and 28 to 31 have no search of their own; their key is still what qvtool looks up.
constexpr DbTableDef kTables[kDbTableCount] = {
    {"stCharaPlayer", 32, 20, 1528, 0, kNone, u16At(8), u16At(8)},
    {"stCharaMonster", 1024, 64, 1528, 0, kNone, u16At(8), u16At(8)},
    {"stDungeon", 60, 32, 6676, 0, kNone, u16At(0), u16At(0)},
    {"stItem", 3000, 128, 296, 6000, i32At(4), i32At(4), i32At(4)},
    {"stAbility", 0, 32, 296, 0, kNone, i32At(4), i32At(4)},
    {"stTreasure", 0, 32, 52, 0, kNone, i32At(0), i32At(0)},
    {"stDecision", 0, 200, 112, 0, kNone, kNone, kNone},
    {"stAvatar", 256, 64, 20, 512, u16At(0), u16At(0), u16At(0)},
    {"stSkill", 2048, 64, 272, 0, kNone, u16At(0), u16At(0)},
    {"stSkillScope", 0, 64, 32, 0, kNone, u16At(0), u16At(0)},
    {"stBattleAI", 0, 64, 36, 0, kNone, i32At(0), i32At(0)},
    {"stGallery", 256, 32, 56, 0, kNone, u16At(4), u16At(4)},
    {"stAvtDec", 0, 64, 112, 0, kNone, kNone, kNone},
    {"stAvtMsg", 2048, 64, 72, 6000, u16At(0), u16At(0), u16At(0)},
    {"stHelp", 128, 0, 72, 0, kNone, u16At(4), u16At(4)},
    {"stHistory", 512, 64, 24, 0, kNone, u16At(0), u16At(0)},
    {"stVideo", 512, 8, 20, 0, kNone, kNone, u16At(0)},
    {"stArea", 16, 8, 52, 0, kNone, u16At(2), u16At(2)},
    {"stFacePortrait", 0, 32, 36, 0, kNone, kNone, u16At(6)},
    {"stMuseum", 0, 8, 8, 0, kNone, kNone, kNone},
    {"stDungeonObject", 256, 64, 28, 256, i32At(0), kNone, i32At(0)},
    {"stDungeonObjectEffect", 256, 64, 32, 256, i32At(0), kNone, i32At(0)},
    {"stDungeonObjectEmit", 256, 64, 124, 256, i32At(0), kNone, i32At(0)},
    {"stFormation", 64, 8, 196, 64, i32At(0), kNone, i32At(0)},
    {"stClassHeader", 256, 8, 32, 256, i32At(0), kNone, i32At(0)},
    {"stClassExp", 256, 8, 8, 256, i32At(0), kNone, i32At(0)},
    {"stPlan", 3072, 32, 72, 3072, u16At(6), kNone, u16At(6)},
    {"stMission", 1024, 32, 100, 1024, i32At(12), kNone, i32At(12)},
    {"stScenarioTitle", 1024, 32, 12, 0, kNone, kNone, i32At(0)},
    {"stBossPowerUp", 1024, 4, 8, 0, kNone, kNone, i32At(0)},
    {"stRandomItem", 128, 4, 100, 0, kNone, kNone, i32At(0)},
    {"stVornakTransSkill", 16, 4, 4612, 0, kNone, kNone, i32At(0)},
};

// The order must follow DbStringFile, since that number is the position in this array.
constexpr const char* kStringFiles[kDbStringFileCount] = {
    "strSystem.gstr", "strMenu.gstr", "strShop.gstr", "strBattle.gstr",
    "strDungeon.gstr", "strTown.gstr", "strEvent.gstr", "strSystemHelp.gstr",
};

}  // namespace

// The row has static storage, so the pointer stays valid for the whole run.
const DbTableDef* dbTableDef(int32_t table) {
  return table >= 0 && table < kDbTableCount ? &kTables[table] : nullptr;
}

// Compares the names one by one; a null name gives -1, as an unknown one does.
int32_t dbTableByName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t t = 0; t < kDbTableCount; ++t)
    if (std::strcmp(kTables[t].name, name) == 0) return t;
  return -1;
}

// The kind decides how many bytes are read: with ff ff at the offset, a U16 key gives 65535 and
// not -1.
int32_t dbKeyRead(const uint8_t* record, DbKey key) {
  switch (key.kind) {
    case DbKeyKind::U16: return static_cast<int32_t>(dbU16(record, key.offset));
    case DbKeyKind::I32: return dbI32(record, key.offset);
    case DbKeyKind::None: break;
  }
  // A real key can be 0 as well, so a caller that must tell the two apart checks the kind first.
  return 0;
}

const char* dbStringFileName(int32_t file) {
  return file >= 0 && file < kDbStringFileCount ? kStringFiles[file] : nullptr;
}
