#pragma once
// The base's shop: a command wheel (buy, sell, buy and equip, equip) over the menu backdrop. Buying and
// selling run in the common item list with a quantity window; the two equipment commands open the
// equipment screen in its shop modes. The base opens it, polls ShopMainWindowIsOpen once per frame
// until it answers false, then closes it.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/core/GameCore.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kShopCmdBuy = 19;
constexpr int32_t kShopCmdSell = 20;
constexpr int32_t kShopCmdBuyEquip = 21;
constexpr int32_t kShopCmdEquip = 22;

struct ShopData;
using ShopStepFn = int32_t (*)(ShopData* d);

struct ShopData {
  int32_t mainStep;  // 0 first opening, 1 back from a command, 2 running, 3 leaving
  int32_t subStep;
  int32_t command;  // the last decided command
  const stItem* item;
  WndObject* frame;
  WndObject* keyGuide;
  WndObject* menuFrame;
  WndObject* helpBar;
  WndObject* wheel;
  WndObject* detail;
  WndObject* itemList;
  WndObject* equip;
  WndObject* picture;
  WndObject* quantity;
  WndObject* fade;
  WndObject* background;  // menu background 1 (UiBgWindow)
  ShopStepFn step;
  bool listReadyLogged;
  GameCamera savedCamera;
  GameLightBlock savedLights;
};

WndObject* ShopMainWindow();
bool ShopMainWindowIsOpen(WndObject* frame);  // a null frame is finished
int32_t ShopMainWindowClose(WndObject* frame);

// The largest quantity of `item` that can be bought now: 1 when the party owns the stack limit
// (carried and equipped), else the smaller of the room left and what the money pays for (at least 1).
int32_t shopBuyMax(const stItem* item);
// The inventory count (1 without an item).
int32_t shopSellMax(const stItem* item);
// Sells `n` held copies: the money grows by n x sell price, never above the money limit; one sale is
// counted. False, nothing changed, when fewer than n are held or n is below 1.
bool shopSell(const stItem* item, int32_t n);

// The quantity window ("ShopUiBuyWindow" or "ShopUiSoldWindow").
WndObject* shopQuantityCreate(const stItem* item, bool buying);
// Applies this frame's input: up and down step, left gives 1, right the maximum. True when it changed.
bool shopQuantityInput(WndObject* window, uint32_t repeat, uint32_t trigger);
int32_t shopQuantityGet(const WndObject* window);
WndObject* shopQuantityClose(WndObject* window);

// The money window ("ShopUiMoneyWindow", 280 x 38 at x, y) and its line: the money between system
// texts 46 and 10.
WndObject* shopMoneyWindowCreate(float x, float y);
WndObject* shopMoneyWindowClose(WndObject* window);
void shopMoneyCompose(char* out, size_t size);

// The shop's command list ("ShopMenuWindow"): strShop texts 1..4 (values 0..3) and 5 (value 4) as
// sliding name plates over a background, built on its first tick. The owner reads the value under
// the cursor (-1 before the list is there).
WndObject* ShopMenuWindow(float x, float y);
WndObject* ShopMenuWindowClose(WndObject* window);
int32_t ShopMenuWindowGetValue(const WndObject* window);

int32_t shopMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t shopMoneyProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t shopMenuProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// Puts the shop behind the base's shop facility.
void shopRegister();
