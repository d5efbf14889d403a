/*
 * Forwards every read of the battle list, the flags and the fever state to one file-local set of
 * callbacks. An empty callback gives no list, no flags or the game state's own fever, so the
 * queries also work before a source is set.
 */
#include "game/battle/RpgBattleList.h"

#include "database/state/DbInventory.h"

namespace {
RpgBattleSource g_rblSource;
}  // namespace

void rpgBattleSetSource(const RpgBattleSource& source) { g_rblSource = source; }
RpgBattleSource rpgBattleGetSource() { return g_rblSource; }

NodeList* rpgBattleList() { return g_rblSource.battleList != nullptr ? g_rblSource.battleList() : nullptr; }
uint16_t rpgBattleFlags() { return g_rblSource.battleFlags != nullptr ? g_rblSource.battleFlags() : 0; }
bool rpgBattleFlag(uint16_t bit) { return (rpgBattleFlags() & bit) != 0; }
bool rpgBattleFeverActive() { return g_rblSource.feverActive != nullptr ? g_rblSource.feverActive() : dbIsFeverActive(); }

// Handle 0 is reserved for no unit, so pool index 0 becomes handle 1; a negative index gives 0
// too.
uint32_t rpgBattleUnitHandle(const RpgUnit* unit) {
  return unit != nullptr && unit->poolIndex >= 0 ? static_cast<uint32_t>(unit->poolIndex) + 1u : 0u;
}

RpgUnit* rpgBattleUnitFromHandle(uint32_t handle) {
  if (handle == 0) return nullptr;
  RpgUnit* found = nullptr;
  rpgBattleListForEach([&](RpgUnit* u) {
    if (found == nullptr && static_cast<uint32_t>(u->poolIndex) + 1u == handle) found = u;
  });
  return found;
}
