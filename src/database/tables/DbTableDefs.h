#pragma once
// The 32 game tables the database loads: their file names, designed capacities, part counts,
// record sizes and the keys they are indexed, sorted and searched by. Part 0 of a table is
// "/database/<name>.gbin", part i (1 .. extraParts) "/database/<name><ii>.gbin".

#include <cstdint>

enum DbTableId : int32_t {
  kDbCharaPlayer = 0,
  kDbCharaMonster = 1,
  kDbDungeon = 2,
  kDbItem = 3,
  kDbAbility = 4,
  kDbTreasure = 5,
  kDbDecision = 6,
  kDbAvatar = 7,
  kDbSkill = 8,
  kDbSkillScope = 9,
  kDbBattleAI = 10,
  kDbGallery = 11,
  kDbAvtDec = 12,
  kDbAvtMsg = 13,
  kDbHelp = 14,
  kDbHistory = 15,
  kDbVideo = 16,
  kDbArea = 17,
  kDbFacePortrait = 18,
  kDbMuseum = 19,
  kDbDungeonObject = 20,
  kDbDungeonObjectEffect = 21,
  kDbDungeonObjectEmit = 22,
  kDbFormation = 23,
  kDbClassHeader = 24,
  kDbClassExp = 25,
  kDbPlan = 26,
  kDbMission = 27,
  kDbScenarioTitle = 28,
  kDbBossPowerUp = 29,
  kDbRandomItem = 30,
  kDbVornakTransSkill = 31,
};

constexpr int32_t kDbTableCount = 32;

// A key field: none, a little-endian u16 (zero-extended) or i32 at an offset of the record.
enum class DbKeyKind : uint8_t { None, U16, I32 };
struct DbKey {
  DbKeyKind kind = DbKeyKind::None;
  uint16_t offset = 0;
};

struct DbTableDef {
  const char* name;
  uint32_t maxRecords;  // the designed capacity; 0 when none is given (never enforced)
  uint32_t extraParts;  // parts beyond the first file
  uint32_t recordSize;
  uint32_t indexSize;   // entries of the id index; 0 for tables without one
  DbKey indexKey;       // the key the id index is built on
  DbKey sortKey;        // the key the records are sorted by after loading; None keeps file order
  DbKey searchKey;      // the key the table's search looks for (the index key for indexed tables)
};

// stVideo is also searched by the event that unlocks a video.
constexpr DbKey kDbVideoEventKey{DbKeyKind::I32, 16};

// Null for a number outside 0..31.
const DbTableDef* dbTableDef(int32_t table);
// The table of that name (exact, case-sensitive), or -1.
int32_t dbTableByName(const char* name);

// Reads a key of a record as the sort and the searches see it (u16 zero-extended); 0 for None.
int32_t dbKeyRead(const uint8_t* record, DbKey key);

// Level tables: 24 are loaded, each a level-up file and up to three level-cap parts, 92-byte entries.
constexpr int32_t kDbLevelTableSlots = 32;
constexpr int32_t kDbLevelTablesLoaded = 24;
constexpr uint32_t kDbLevelEntrySize = 92;
// Class parameter files by class id 1..255 (id 0 has none), each with three parts, 108-byte entries.
constexpr int32_t kDbClassSlots = 256;
constexpr uint32_t kDbClassParamEntrySize = 108;
constexpr int32_t kDbLevelCapParts = 3;

// The eight string files, in their order.
enum DbStringFile : int32_t {
  kDbStrSystem = 0,
  kDbStrMenu,
  kDbStrShop,
  kDbStrBattle,
  kDbStrDungeon,
  kDbStrTown,
  kDbStrEvent,
  kDbStrSystemHelp,
};
constexpr int32_t kDbStringFileCount = 8;
// "strSystem.gstr" ... ; null outside 0..7.
const char* dbStringFileName(int32_t file);
