#pragma once
// One unit's status pages: the base page (name, gauges, parameters and resistances with their icons,
// equipment), the ability page (abilities and the couple partner's pair abilities) and the "Main" set
// of four pages with the equipment list, which the party arrangement shows for a chosen member.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

// The base page and its children fade in together. Null when the page cannot be made.
WndObject* MenuStatusBaseWindow(const stChara* unit, float x, float y, int32_t mode);
WndObject* MenuStatusAbilityWindow(const stChara* unit, float x, float y, const void* record);
WndObject* menuStatusMainCreate(const stChara* unit, float x, float y);
// The markup a page composes now (for the windows above and their children).
void menuStatusComposeIcons(const stChara* unit, char* markup, int32_t size);
void menuStatusComposeAbilities(const stChara* unit, char* markup, int32_t size);
// The Main set's pages: 1 "Status01" (name, HP, SP, experience), 2 "Status02" (parameters), 3 "Status03"
// (resistances), 4 "Ability".
void menuStatusComposeMainPage(int32_t page, const stChara* unit, char* markup, int32_t size);

int32_t menuStatusBaseProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuStatusAbilityProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuStatusMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
