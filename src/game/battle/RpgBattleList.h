#pragma once
// The battle list and battle flags the arithmetic reads. In the game they are the RPG core's
// (rbCalcRegister sets that source); a tool that runs the calculation on its own units sets its own,
// so the arithmetic does not bring the whole scene layer with it.

#include <cstdint>

#include "game/rpg/RpgUnit.h"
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

// The unit of a list node (the node is the unit's first member).
inline RpgUnit* rpgBattleUnitOf(ListNode* node) { return reinterpret_cast<RpgUnit*>(node); }

// Calls f(unit) for every unit of the battle list in list order.
template <typename F>
void rpgBattleListForEach(F&& f) {
  NodeList* list = rpgBattleList();
  for (ListNode* n = list != nullptr ? list->GetHead() : nullptr; n != nullptr; n = n->next) f(rpgBattleUnitOf(n));
}

// A unit as a 32-bit handle (pool index + 1; 0 for none) and back through the battle list.
uint32_t rpgBattleUnitHandle(const RpgUnit* unit);
RpgUnit* rpgBattleUnitFromHandle(uint32_t handle);
