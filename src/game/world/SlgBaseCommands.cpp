// The world-map script commands: music, battles, the in-event camp menu and the world cursor's
// position. Arguments are read through the VM's bounded accessors; arrays only within their extent.

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/BattleParam.h"
#include "game/rpg/RpgCore.h"
#include "game/world/SlgBaseInternal.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Vm.h"
#include "ui/core/Wnd.h"

namespace {

// Indexed by mask bit, so the order of the entries is the mapping and must not be sorted: bit 11
// gives 0x8000, bit 12 gives 0x4000 and bit 13 gives 0x4.
constexpr uint32_t kSlgBattleFlagTable[] = {0x2,   0x10,  0x20,  0x40,   0x80,   0x100,  0x200,
                                            0x400, 0x800, 0x1000, 0x2000, 0x8000, 0x4000, 0x4};
// Game variables that cmdSetWorldPosition writes, always as a pair.
constexpr int32_t kSlgWorldVarX = 501;
constexpr int32_t kSlgWorldVarY = 502;

// Set from cmdOpenMenu until the task's destroy call. It keeps a second menu from being created
// and is what cmdWaitMenu waits on.
PruvTask* g_slgAdvMenuTask = nullptr;
WndObject* g_slgAdvMenuWindow = nullptr;

// Element i of an integer array argument; 0 past its extent.
int32_t slgArgAt(Stcm2Vm* vm, int n, uint32_t i) {
  const auto* base = static_cast<const uint8_t*>(stcm2GetArgInt(vm, n));
  // The extent is in bytes, so element i needs (i + 1) * 4 of them: with an extent of 12, i = 2 is
  // read and i = 3 gives 0.
  if (base == nullptr || (i + 1) * 4 > stcm2GetArgExtent(vm, n)) return 0;
  int32_t v = 0;
  // Copying the bytes avoids relying on the argument's alignment.
  std::memcpy(&v, base + 4 * i, 4);
  return v;
}

int cmdPlayBgm(Stcm2Vm* vm) {
  gameCorePlayBgm(stcm2ArgInt(vm, 0));
  return kStcm2ResultAdvance;
}

int cmdStopBgm(Stcm2Vm* vm) {
  mmBgmStop(stcm2ArgInt(vm, 0) != 0 ? 1 : 0, 0);
  return kStcm2ResultAdvance;
}

int cmdStartBattle(Stcm2Vm* vm) {
  int32_t dungeonId = stcm2ArgInt(vm, 0);
  const int32_t value = stcm2ArgInt(vm, 1);
  const uint32_t flags = slgBaseBattleFlags(static_cast<uint32_t>(stcm2ArgInt(vm, 2)));
  const int32_t recordValue = stcm2ArgInt(vm, 3);
  // An id below 1 means the dungeon that is open now; the next test still catches the case where
  // none is.
  if (dungeonId < 1) dungeonId = rpgCoreGetOpenDungeonId();
  if (dungeonId < 1 || dbSearchDungeon(dungeonId) == nullptr) {
    QV_LOG_WARN("world map: battle command without a dungeon (%d); no battle", dungeonId);
    return kStcm2ResultAdvance;
  }
  BattleParam param;
  // Clears the whole record first, so the bytes and slots not filled below stay zero.
  std::memset(&param, 0, sizeof param);
  // The low 16 bits go in low byte first: 0x1234 puts 0x34 in raw[2] and 0x12 in raw[3]. Higher
  // bits are dropped.
  param.raw[2] = static_cast<uint8_t>(recordValue & 0xFF);
  param.raw[3] = static_cast<uint8_t>((recordValue >> 8) & 0xFF);
  // Up to six enemies, as far as both arrays reach; the first id of 0 ends the list.
  const uint32_t enemies = std::min<uint32_t>(kBattleSlotCount, stcm2GetArgExtent(vm, 4) / 4);
  for (uint32_t j = 0; j < enemies; ++j) {
    const int32_t id = slgArgAt(vm, 4, j);
    if (id <= 0) break;
    BattleSlot slot{};
    slot.slotFlags = static_cast<uint16_t>(slgArgAt(vm, 5, j) & 7);
    // Clamped before narrowing, because 65536 would otherwise wrap to 0.
    slot.monster = static_cast<uint16_t>(std::min(id, 0xFFFF));
    slot.minCount = 1;
    slot.maxCount = 1;
    bpSetSlot(&param, static_cast<int32_t>(j), slot);
  }
  QV_LOG_INFO("world map: battle in dungeon %d at marker %d", dungeonId, value);
  const SlgBaseHooks& h = slgBaseGetHooks();
  // The hook replaces the RPG core's start. Either way the result is not checked and the script
  // advances at once.
  if (h.startBattle != nullptr) {
    h.startBattle(dungeonId, value, &param, static_cast<int32_t>(flags));
  } else {
    rpgCoreStartBattle(dungeonId, value, &param, static_cast<int32_t>(flags), false);
  }
  return kStcm2ResultAdvance;
}

int cmdBattleResult(Stcm2Vm* vm) {
  const uint32_t code = rpgCoreGetBattleResult();
  // Codes outside 1 to 3 reach the script as 0.
  const int32_t result = code >= 1 && code <= 3 ? static_cast<int32_t>(code) : 0;
  stcm2SetArgInt(vm, 0, result);
  QV_LOG_INFO("world map: the script reads battle result %d", result);
  return kStcm2ResultAdvance;
}

int cmdBattleActive(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rpgCoreIsBattleActive() ? 1 : 0);
  return kStcm2ResultAdvance;
}

// Creation opens the menu window, and each later update polls it until it closes, then kills the
// task. If no window opened, the first update ends the task, so a script in cmdWaitMenu is not
// held up.
int slgAdvMenuProc(PruvTaskManager*, int type, PruvTask*) {
  const SlgBaseHooks& h = slgBaseGetHooks();
  if (type == kPruvTaskCreate) {
    advClearPlayModesForMenu();
    advResetManagerCursor(advGetResourceWork());
    g_slgAdvMenuWindow = h.mainMenuOpen != nullptr ? h.mainMenuOpen(1) : nullptr;
    if (g_slgAdvMenuWindow == nullptr) QV_LOG_WARN("world map: no camp menu for the event yet");
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    g_slgAdvMenuTask = nullptr;
    return kPruvRunChildren;
  }
  // Without an isOpen hook the window counts as closed, and the update goes straight on to closing
  // it.
  if (g_slgAdvMenuWindow != nullptr && h.mainMenu.isOpen != nullptr && h.mainMenu.isOpen(g_slgAdvMenuWindow))
    return kPruvRunChildren;
  if (g_slgAdvMenuWindow != nullptr && h.mainMenu.close != nullptr) h.mainMenu.close(g_slgAdvMenuWindow);
  g_slgAdvMenuWindow = nullptr;
  return kPruvKill;
}

int cmdOpenMenu(Stcm2Vm*) {
  PruvTaskManager* manager = gtfGetManager();
  // The menu task hangs under the dungeon task when there is one, otherwise under the framework's
  // own.
  PruvTask* parent = rpgCoreGetDungeonTask() != nullptr ? rpgCoreGetDungeonTask() : gtfWork();
  if (g_slgAdvMenuTask == nullptr && manager != nullptr && parent != nullptr)
    g_slgAdvMenuTask = manager->CreateTask(parent, 0, "AdvMenu", 0x7fffffff, 0x7fffffff, slgAdvMenuProc, nullptr);
  return kStcm2ResultAdvance;
}

// Opening does not block the script; this command does, by yielding until the menu task's destroy
// call clears the pointer.
int cmdWaitMenu(Stcm2Vm*) { return g_slgAdvMenuTask != nullptr ? kStcm2ResultYield : kStcm2ResultAdvance; }

int cmdSetWorldPosition(Stcm2Vm* vm) {
  const int32_t kind = stcm2ArgInt(vm, 0);
  const int32_t id = stcm2ArgInt(vm, 1);
  if (kind == 1) {
    const SlgMapSymbol at = slgSymbolFromPlaceBlock(dbDungeonGetInfo(dbSearchDungeon(id)));
    // Both stored values must stay above zero: a map y of 40 is refused, while 41 stores 1. An
    // unknown dungeon leaves both variables as they were.
    if (dbSearchDungeon(id) != nullptr && at.mapX > 0 && at.mapY - 40 > 0) {
      dbSetGameVar(kSlgWorldVarX, at.mapX);
      // Stored 40 above the dungeon's own point, so a map y of 300 becomes 260.
      dbSetGameVar(kSlgWorldVarY, at.mapY - 40);
    }
  } else if (kind == 0) {
    const DbTownRecord* town = dbSearchTown(id);  // no town in this game's data
    (void)town;
  }
  return kStcm2ResultAdvance;
}

}  // namespace

// Each set bit adds its table entry: mask 0x2003 has bits 0, 1 and 13, giving 0x2 | 0x10 | 0x4 =
// 0x16. Bits from 14 up are ignored.
uint32_t slgBaseBattleFlags(uint32_t mask) {
  uint32_t flags = 0;
  // The limit must equal the length of kSlgBattleFlagTable.
  for (uint32_t bit = 0; bit < 14; ++bit)
    if ((mask & (1u << bit)) != 0) flags |= kSlgBattleFlagTable[bit];
  return flags;
}

// Returns how many commands the VM accepted, a result of 0 from stcm2RegisterCommand counting as
// success; a null VM gives 0.
int32_t slgBaseRegisterCommands(Stcm2Vm* vm) {
  if (vm == nullptr) return 0;
  struct Entry {
    uint32_t opcode;
    Stcm2Command handler;
  };
  static const Entry kCommands[] = {{1701, cmdPlayBgm},      {1702, cmdStopBgm},     {1706, cmdStartBattle},
                                    {1707, cmdBattleResult}, {1708, cmdBattleActive}, {1710, cmdOpenMenu},
                                    {1711, cmdWaitMenu},     {1712, cmdSetWorldPosition}};
  int32_t added = 0;
  for (const Entry& e : kCommands) added += stcm2RegisterCommand(vm, e.opcode, e.handler) == 0 ? 1 : 0;
  return added;
}

void slgBaseRegisterCommandsOnHost() {
  ScriptHost* host = stcm2HostGet();
  // Without a script host nothing is registered and the log shows 0.
  const int32_t added = host != nullptr ? slgBaseRegisterCommands(stcm2HostGetVm(host)) : 0;
  QV_LOG_INFO("world map: %d script commands registered", added);
}
