#pragma once
// "MenuItemIsm": one item's 3D model (a weapon, a head piece, a body item or a bone-attached part) in a
// 512 x 512 picture that the right stick orbits, cross-fading from the previous item. Built on the
// unit preview's body, gear and view; no camp screen opens it.
//
// Every operation accepts a null window, block or item and does nothing.

#include <cstdint>

#include "game/core/GameCore.h"
#include "game/menu/EquipUnit.h"

struct WndObject;
struct stItem;

struct MenuItemIsmData {
  EquipUnitBody body;
  EquipUnitGear gear;  // its transformed flag marks the weapon-like items
  EquipUnitModel spare;
  EquipUnitView view;
  uint8_t hidden;
  PruvTask* drawTask;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  uint8_t state;
};

// Item window states.
enum : uint8_t { kMenuItemIsmShow = 1, kMenuItemIsmLoading = 2, kMenuItemIsmOrbit = 3, kMenuItemIsmNewItem = 4 };

WndObject* menuItemIsmCreate(int32_t frameType);
WndObject* menuItemIsmCreateDefault();
WndObject* menuItemIsmClose(WndObject* win);
void menuItemIsmSetItem(WndObject* win, const stItem* item);
void menuItemIsmClear(WndObject* win);
MenuItemIsmData* menuItemIsmGetData(const WndObject* win);
// One tick of the window (what message 25 runs).
void menuItemIsmTick(MenuItemIsmData* data);
