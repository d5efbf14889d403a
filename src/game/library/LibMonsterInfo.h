#pragma once
// The bestiary of the library: the monsters the player has met, grouped on nine category tabs; for the
// one under the cursor its model in the library unit viewer and, unless hidden with one button, a
// detail group with its drops, the first known dungeon that lists it and how often it was defeated.
// The dungeon information screen opens it focused on one monster and feeds its input itself.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct stChara;
struct stDungeon;

constexpr uint32_t kMonsterInfoDetailButton = 0x8000;
constexpr int32_t kMonsterInfoCategories = 9;

WndObject* MenuMonsterInfoMainWindow(WndObject* frame, WndObject* underExp, WndObject* keyGuide);
// With an existing window only focuses it; otherwise opens one, which is destroyed again (null) when
// the monster is not among the player's records.
WndObject* menuMonsterInfoOpenAt(WndObject* existing, WndObject* frame, WndObject* underExp, WndObject* keyGuide,
                                 int32_t monsterId);
bool MenuMonsterInfoMainWindowIsOpen(WndObject* screen);
WndObject* MenuMonsterInfoMainWindowClose(WndObject* screen);  // always null
// Open and not finished; runs no step (the caller gives the input).
bool menuMonsterInfoIsOpenQuiet(const WndObject* screen);

// For tests and the log: the category shown, the list's rows, the monster under the cursor (0 for
// none), the unit viewer, and the detail group with its drop rows, area text and value, and count.
int32_t monsterInfoGetCategory(const WndObject* screen);
int32_t monsterInfoRowCount(const WndObject* screen);
const char* monsterInfoRowText(const WndObject* screen, int32_t row);
WndObject* monsterInfoRowBox(const WndObject* screen, int32_t row);  // null for a row out of view
int32_t monsterInfoGetCurrent(const WndObject* screen);
WndObject* monsterInfoGetViewer(const WndObject* screen);
WndObject* monsterInfoGetDetail(const WndObject* screen);
const char* monsterInfoDropText(const WndObject* screen, int32_t slot);
const char* monsterInfoAreaText(const WndObject* screen);
int32_t monsterInfoAreaValue(const WndObject* screen);
const char* monsterInfoKillText(const WndObject* screen);

// The first dungeon in table order that is known and lists the monster (itself or an enemy grouped
// with it under its library id) among its current enemies; null when none.
const stDungeon* monsterInfoFindDungeon(const stChara* monster);
