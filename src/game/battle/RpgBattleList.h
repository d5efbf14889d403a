#pragma once
// The battle list, battle flags and fever state the arithmetic reads. In the game they are the RPG
// core's and the game state's (rbCalcRegister sets that source); a tool that runs the calculation on
// units of its own, without the core or a loaded game, sets its own.

#include <cstdint>

#include "game/rpg/RpgUnit.h"
#include "game/rpg/RpgWorld.h"
#include "runtime/util/NodeList.h"

struct RpgBattleSource {
  NodeList* (*battleList)() = nullptr;
  uint16_t (*battleFlags)() = nullptr;
  bool (*feverActive)() = nullptr;  // empty: the game state's fever
};
void rpgBattleSetSource(const RpgBattleSource& source);
RpgBattleSource rpgBattleGetSource();

NodeList* rpgBattleList();
uint16_t rpgBattleFlags();
bool rpgBattleFlag(uint16_t bit);
bool rpgBattleFeverActive();

// Calls f(unit) for every unit of the battle list in list order.
template <typename F>
void rpgBattleListForEach(F&& f) {
  NodeList* list = rpgBattleList();
  for (ListNode* n = list != nullptr ? list->GetHead() : nullptr; n != nullptr; n = n->next) f(rpgUnitOf(n));
}

// A unit as a 32-bit handle (pool index + 1; 0 for none) and back through the battle list.
uint32_t rpgBattleUnitHandle(const RpgUnit* unit);
RpgUnit* rpgBattleUnitFromHandle(uint32_t handle);
