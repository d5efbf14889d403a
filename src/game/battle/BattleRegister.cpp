// The battle's seams: BattleMain and its work for the RPG core's battle start, and the script commands
// that start a battle and ask whether one runs.

#include <cstring>

#include "base/Log.h"
#include "game/battle/BattleMain.h"
#include "game/rpg/RpgCore.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int32_t kRbrFlagBits = 14;
// Battle flags named by the bits of a script's flag mask, bit 0 first.
constexpr uint16_t kRbrFlagTable[kRbrFlagBits] = {0x2,   0x10,  0x20,   0x40,   0x80,   0x100,  0x200,
                                                   0x400, 0x800, 0x1000, 0x2000, 0x8000, 0x4000, 0x4};

void* rbrWorkAlloc() {
  void* w = mlMemory::AllocInterface(sizeof(BattleWork), "memBattle");
  if (w != nullptr) std::memset(w, 0, sizeof(BattleWork));
  return w;
}

void rbrWorkFree(void* w) {
  if (w != nullptr) mlMemory::FreeInterface(w);
}

// Element i of an integer array argument; 0 past its end.
int32_t rbrArrayInt(Stcm2Vm* vm, int n, uint32_t i) {
  const auto* base = static_cast<const uint8_t*>(stcm2GetArgInt(vm, n));
  if (base == nullptr || (i + 1) * 4u > stcm2GetArgExtent(vm, n)) return 0;
  int32_t v = 0;
  std::memcpy(&v, base + i * 4u, sizeof v);
  return v;
}

int rbrStartBattle(Stcm2Vm* vm) {
  int32_t dungeon = stcm2ArgInt(vm, 0);
  const int32_t value = stcm2ArgInt(vm, 1);
  const uint32_t mask = static_cast<uint32_t>(stcm2ArgInt(vm, 2));
  uint16_t flags = 0;
  for (int32_t b = 0; b < kRbrFlagBits; ++b) {
    if ((mask & (1u << b)) != 0) flags |= kRbrFlagTable[b];
  }
  if (dungeon < 1) dungeon = rpgCoreGetOpenDungeonId();
  if (dungeon < 1 || !rpgCoreCheckDungeon(dungeon)) {
    QV_LOG_WARN("script command 1706: no dungeon %d; no battle", dungeon);
    return kStcm2ResultAdvance;
  }
  BattleParam p;
  std::memset(&p, 0, sizeof p);
  for (int32_t j = 0; j < kBattleSlotCount; ++j) {
    const int32_t id = rbrArrayInt(vm, 4, static_cast<uint32_t>(j));
    if (id <= 0) break;
    if (id > 0xffff) {
      QV_LOG_WARN("script command 1706: enemy id %d is out of range; the list ends there", id);
      break;
    }
    BattleSlot s;
    s.slotFlags = static_cast<uint16_t>(rbrArrayInt(vm, 5, static_cast<uint32_t>(j)) & 7);
    s.monster = static_cast<uint16_t>(id);
    s.minCount = 1;
    s.maxCount = 1;
    bpSetSlot(&p, j, s);
  }
  QV_LOG_INFO("script command 1706: battle in dungeon %d at marker %d", dungeon, value);
  rpgCoreStartBattle(dungeon, value, &p, flags, false);
  return kStcm2ResultAdvance;
}

int rbrBattleRuns(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rpgCoreIsBattleActive() ? 1 : 0);
  return kStcm2ResultAdvance;
}

void rbrRegisterCommands() {
  Stcm2Vm* vm = stcm2HostGetVm(stcm2HostGet());
  if (vm == nullptr) return;
  stcm2RegisterCommand(vm, 1706, rbrStartBattle);
  stcm2RegisterCommand(vm, 1708, rbrBattleRuns);
}

}  // namespace

void battleRegister() {
  RpgCoreHooks h = rpgCoreGetHooks();
  h.battleMainCreate = rbMainCreate;
  h.battleWorkAlloc = rbrWorkAlloc;
  h.battleWorkFree = rbrWorkFree;
  h.registerBattleCommands = rbrRegisterCommands;
  rpgCoreSetHooks(h);
}
