// The save summary that a slot record carries, read from the image alone: no game-data block and no
// live game state, so that qvtool writes the same summary beside an image as the game's save does.

#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "game/core/SaveJob.h"

namespace {

void putU32(uint8_t* p, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
void putU16(uint8_t* p, size_t offset, uint16_t v) {
  p[offset] = static_cast<uint8_t>(v);
  p[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// The roster record that leads: the first one with the leader's id that is not away. Ids are 16-bit,
// so a leader word above that names nobody.
const uint8_t* leaderRecord(const uint8_t* image) {
  const uint32_t leader = dbImageGetU32(image, dbimg::kLeader);
  if (leader == 0 || leader > 0xFFFF) return nullptr;
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const uint8_t* c = image + dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(i);
    if (dbImageGetU16(c, dbchara::kId) == leader && (dbImageGetU32(c, dbchara::kFlags) & kCharaAway) == 0) return c;
  }
  return nullptr;
}

}  // namespace

void saveDataMakeSummary(const uint8_t* image, uint8_t* summary) {
  if (summary == nullptr) return;
  std::memset(summary, 0, kSaveSummarySize);
  if (image == nullptr) return;
  const int32_t kind = dbImageGetI32(image, dbimg::kSceneMode);
  putU32(summary, 4, dbImageGetU16(image, dbimg::kLastSlot));
  // The bases and the dungeon (scene modes 3 to 7) are the field.
  summary[8] = kind >= 3 && kind <= 7 ? 0 : 1;
  if (const uint8_t* leader = leaderRecord(image); leader != nullptr) {
    summary[9] = 1;
    putU32(summary, 12, dbImageGetU16(leader, dbchara::kId));
    putU32(summary, 16, dbImageGetU16(leader, dbchara::kLevel));
  }
  putU32(summary, 20, static_cast<uint32_t>(kind));
  switch (kind) {
    case 4: putU16(summary, 24, dbImageGetU16(image, dbimg::kCurrentArea)); break;
    case 5: putU16(summary, 26, dbImageGetU16(image, dbimg::kCurrentTown)); break;
    case 6: putU16(summary, 28, dbImageGetU16(image, dbimg::kCurrentAvatar)); break;
    case 7: putU16(summary, 30, dbImageGetU16(image, dbimg::kDungeonEntry + 2)); break;
    default: break;
  }
  // The play statistics open with the count of cleared games.
  putU32(summary, 32, dbImageGetU32(image, dbimg::kStats));
  putU32(summary, 36, dbImageGetU32(image, dbimg::kPlayTime));
  putU32(summary, 40, dbImageGetU32(image, dbimg::kPlayTime + 4));
  putU32(summary, 44, dbImageGetU32(image, dbimg::kPlayTime + 8));
}
