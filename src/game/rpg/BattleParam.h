#pragma once
// Readers and writers of the 108-byte encounter record (the database's BattleParam): which monsters
// appear and how many, the battle music, the battle flags and, for an enemy that walks in a dungeon,
// how it behaves before it is touched. Fields are little-endian at fixed offsets; every reader takes
// a null record and answers 0.

#include <cstdint>

#include "database/tables/DbRecords.h"

// BattleFlags.
constexpr uint16_t kBattleFlagRespawnable = 0x1;
constexpr uint16_t kBattleFlagEscapeRestricted = 0x2;
constexpr uint16_t kBattleFlagScenario = 0x8;
constexpr uint16_t kBattleFlagPartyFirst = 0x10;
constexpr uint16_t kBattleFlagEnemyFirst = 0x20;
constexpr uint16_t kBattleFlagDefeatSafe = 0x40;
constexpr uint16_t kBattleFlagAltModels = 0x80;
constexpr uint16_t kBattleFlagFullSp = 0x200;
constexpr uint16_t kBattleFlagHitCheckOff = 0x400;
constexpr uint16_t kBattleFlagNoDamage = 0x800;
constexpr uint16_t kBattleFlag12 = 0x1000;
constexpr uint16_t kBattleFlagNoBanner = 0x2000;
constexpr uint16_t kBattleFlagUncounted = 0x4000;
constexpr uint16_t kBattleFlagEscapeExit = 0x8000;

constexpr int32_t kBattleParamSize = 108;
constexpr int32_t kBattleSlotCount = 6;
constexpr int32_t kBattleEnemyMax = 6;

struct BattleSlot {
  uint16_t slotFlags;
  uint16_t monster;
  uint16_t minCount;
  uint16_t maxCount;
};

uint16_t bpGetFlags(const BattleParam* p);
void bpSetFlags(BattleParam* p, uint16_t flags);
uint16_t bpGetBgm(const BattleParam* p);
float bpGetSightRange(const BattleParam* p);
float bpGetSightAngle(const BattleParam* p);
int32_t bpGetIdleTime(const BattleParam* p, int32_t i);  // i 0 minimum, 1 maximum
int32_t bpGetWalkTime(const BattleParam* p, int32_t i);
float bpGetTurnAngle(const BattleParam* p, int32_t i);
int32_t bpGetPauseTime(const BattleParam* p, int32_t i);
int32_t bpGetChaseTime(const BattleParam* p, int32_t i);
float bpGetChaseTurn(const BattleParam* p);
uint16_t bpGetRespawnTime(const BattleParam* p);
uint16_t bpGetMinSlots(const BattleParam* p);
void bpSetMinSlots(BattleParam* p, uint16_t value);
// Slot i (0..5); an empty slot for i out of range.
BattleSlot bpGetSlot(const BattleParam* p, int32_t i);
void bpSetSlot(BattleParam* p, int32_t i, const BattleSlot& slot);
uint16_t bpGetLeadMonster(const BattleParam* p);

// One enemy a formation makes: the slot's monster and its option bits (slot flags 0..2).
struct BattleFormationEnemy {
  int32_t monster;
  uint32_t optionBits;
  int32_t slot;  // the record's slot it was drawn from
};

// Draws the battle's enemies from the slots: usable slots are those naming an existing monster
// (`exists`); minSlots is lowered to their number in the record (0 means all); then up to six enemies
// slot by slot. Returns the number written to `out` (room for kBattleEnemyMax).
int32_t bpBuildFormation(BattleParam* p, bool (*exists)(int32_t monster), BattleFormationEnemy* out);
