#pragma once
// The dungeon information screen of the library: the dungeons the player knows (by area, then id), the
// area's minimap with a marker at the dungeon under the cursor, and the enemies met there. Stepping
// into the enemy list and deciding a monster opens the bestiary on it, or a notice when the player has
// not met that monster yet.

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"
#include "ui/core/WndTypes.h"

struct stDungeon;

constexpr int32_t kDungeonInfoMax = 60;
constexpr int32_t kDungeonInfoEnemyRows = 20;
constexpr uint32_t kDungeonInfoEnemyButton = 0x1000;

WndObject* MenuDungeonInfoMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide);
bool MenuDungeonInfoMainWindowIsOpen(WndObject* screen);
WndObject* MenuDungeonInfoMainWindowClose(WndObject* screen);  // always null

// The known dungeons with a place block in list order (area 5 sorting as 0, then id); the count.
int32_t dungeonInfoListDungeons(const stDungeon** out, int32_t n);

// For tests and the log: the step (0 list, 1 enemies, 2 monster screen, 3 notice), the dungeon list's
// rows and visible rows, the enemy rows, the dungeon under the cursor, the enemy list's window, the
// area map, the notice and the monster screen opened from here.
int32_t dungeonInfoGetStep(const WndObject* screen);
int32_t dungeonInfoRowCount(const WndObject* screen);
int32_t dungeonInfoVisibleRows(const WndObject* screen);
const char* dungeonInfoRowText(const WndObject* screen, int32_t row);
int32_t dungeonInfoEnemyCount(const WndObject* screen);
const char* dungeonInfoEnemyText(const WndObject* screen, int32_t row);
const stDungeon* dungeonInfoGetCurrent(const WndObject* screen);
WndObject* dungeonInfoGetEnemyWindow(const WndObject* screen);
WndObject* dungeonInfoGetAreaMap(const WndObject* screen);
// The area map's picture as it is drawn at the window's position: its top-left there, half its texels.
void dungeonInfoAreaSprite(TextureRecord* image, float alpha, SpriteDrawParam* sprite);
WndObject* dungeonInfoGetNotice(const WndObject* screen);
WndObject* dungeonInfoGetMonsterScreen(const WndObject* screen);
