/*
 * Reads and writes the encounter record as raw bytes at fixed offsets and rolls an enemy formation
 * from it. The accessors add little more than an offset to a few byte helpers, which also absorb a
 * null record. The formation builder sits on top: it filters the slots, settles the minimum slot
 * count, possibly writing it back to the record, then draws enemies slot by slot.
 */
#include "game/rpg/BattleParam.h"

#include <algorithm>
#include <cstring>

#include "runtime/util/Random.h"

namespace {

const uint8_t* bpRaw(const BattleParam* p) { return p != nullptr ? p->raw : nullptr; }

uint16_t bpU16(const BattleParam* p, int32_t at) {
  const uint8_t* r = bpRaw(p);
  // Joining bytes low first makes host byte order and alignment irrelevant: 0x34, 0x12 give
  // 0x1234.
  return r != nullptr ? static_cast<uint16_t>(r[at] | (r[at + 1] << 8)) : 0;
}
uint32_t bpU32(const BattleParam* p, int32_t at) {
  const uint8_t* r = bpRaw(p);
  if (r == nullptr) return 0;
  return static_cast<uint32_t>(r[at]) | (static_cast<uint32_t>(r[at + 1]) << 8) |
         (static_cast<uint32_t>(r[at + 2]) << 16) | (static_cast<uint32_t>(r[at + 3]) << 24);
}
float bpF32(const BattleParam* p, int32_t at) {
  const uint32_t bits = bpU32(p, at);
  float v;
  // Copies the bit pattern; a cast would convert the integer's value instead.
  std::memcpy(&v, &bits, 4);
  return v;
}
void bpPut16(BattleParam* p, int32_t at, uint16_t v) {
  if (p == nullptr) return;
  p->raw[at] = static_cast<uint8_t>(v);
  p->raw[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Any index but 1 reads the first of the pair, so a stray i cannot reach a neighbouring field.
int32_t bpPairIndex(int32_t i) { return i == 1 ? 1 : 0; }

}  // namespace

uint16_t bpGetFlags(const BattleParam* p) { return bpU16(p, 0); }
void bpSetFlags(BattleParam* p, uint16_t flags) { bpPut16(p, 0, flags); }
uint16_t bpGetBgm(const BattleParam* p) { return bpU16(p, 2); }
float bpGetSightRange(const BattleParam* p) { return bpF32(p, 4); }
float bpGetSightAngle(const BattleParam* p) { return bpF32(p, 8); }
int32_t bpGetIdleTime(const BattleParam* p, int32_t i) {
  return static_cast<int32_t>(bpU32(p, 12 + 4 * bpPairIndex(i)));
}
int32_t bpGetWalkTime(const BattleParam* p, int32_t i) {
  return static_cast<int32_t>(bpU32(p, 20 + 4 * bpPairIndex(i)));
}
float bpGetTurnAngle(const BattleParam* p, int32_t i) { return bpF32(p, 28 + 4 * bpPairIndex(i)); }
int32_t bpGetPauseTime(const BattleParam* p, int32_t i) {
  return static_cast<int32_t>(bpU32(p, 36 + 4 * bpPairIndex(i)));
}
int32_t bpGetChaseTime(const BattleParam* p, int32_t i) {
  return static_cast<int32_t>(bpU32(p, 44 + 4 * bpPairIndex(i)));
}
float bpGetChaseTurn(const BattleParam* p) { return bpF32(p, 52); }
uint16_t bpGetRespawnTime(const BattleParam* p) { return bpU16(p, 56); }
uint16_t bpGetMinSlots(const BattleParam* p) { return bpU16(p, 58); }
void bpSetMinSlots(BattleParam* p, uint16_t value) { bpPut16(p, 58, value); }

BattleSlot bpGetSlot(const BattleParam* p, int32_t i) {
  if (p == nullptr || i < 0 || i >= kBattleSlotCount) return BattleSlot{};
  // Slot 2 starts at byte 76 with its monster at 78; slot 5 ends at 108, the record's size.
  const int32_t at = 60 + 8 * i;
  return BattleSlot{bpU16(p, at), bpU16(p, at + 2), bpU16(p, at + 4), bpU16(p, at + 6)};
}

void bpSetSlot(BattleParam* p, int32_t i, const BattleSlot& s) {
  if (p == nullptr || i < 0 || i >= kBattleSlotCount) return;
  const int32_t at = 60 + 8 * i;
  bpPut16(p, at, s.slotFlags);
  bpPut16(p, at + 2, s.monster);
  bpPut16(p, at + 4, s.minCount);
  bpPut16(p, at + 6, s.maxCount);
}

// Byte 62 is slot 0's monster, read without an existence test, so it can be 0 or differ from the
// first enemy made.
uint16_t bpGetLeadMonster(const BattleParam* p) { return bpU16(p, 62); }

int32_t bpBuildFormation(BattleParam* p, bool (*exists)(int32_t), BattleFormationEnemy* out) {
  if (p == nullptr || out == nullptr) return 0;
  BattleSlot usable[kBattleSlotCount];
  // Needed because usable is packed: with only slots 0 and 3 usable, usable[1] came from slot 3.
  int32_t usableSlot[kBattleSlotCount];
  int32_t usableCount = 0;
  for (int32_t i = 0; i < kBattleSlotCount; ++i) {
    const BattleSlot s = bpGetSlot(p, i);
    if (s.monster != 0 && (exists == nullptr || exists(s.monster))) {
      usableSlot[usableCount] = i;
      usable[usableCount++] = s;
    }
  }
  if (usableCount == 0) return 0;
  uint16_t minSlots = bpGetMinSlots(p);
  // The corrected value stays in the record for later calls: 0 or 5 with three usable slots
  // becomes 3.
  if (minSlots == 0 || minSlots > usableCount) {
    minSlots = static_cast<uint16_t>(usableCount);
    bpSetMinSlots(p, minSlots);
  }
  int32_t slotsLeft = randGetRange(minSlots, usableCount);
  int32_t room = kBattleEnemyMax;
  int32_t made = 0;
  for (int32_t i = 0; i < usableCount && slotsLeft > 0 && room > 0; ++i, --slotsLeft) {
    const BattleSlot& s = usable[i];
    // A minimum that no longer fits ends the formation, and later slots are not tried: after four
    // enemies room is 2, so a slot needing 3 stops it at four.
    if (room < s.minCount) break;
    // Ordering the bounds lets a slot with minimum 3 and maximum 1 draw between 1 and 3.
    int32_t count = randGetRange(std::min(s.minCount, s.maxCount), std::max(s.minCount, s.maxCount));
    count = std::min(count, room);
    for (int32_t k = 0; k < count; ++k) out[made++] = BattleFormationEnemy{s.monster, s.slotFlags & 7u, usableSlot[i]};
    room -= count;
  }
  return made;
}
