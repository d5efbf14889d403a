#pragma once
// The Bond (affinity) view the equipment screen opens over itself: for one member, every other roster
// member as a card with its name and the level (1..5) of the pair's Bond, highest Bond first, three
// cards a row.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kBondMaxPartners = 32;

// Level 1..5 of a Bond value: min((value - (value > 1)) / 100, 4) + 1.
int32_t bondLevel(uint32_t value);
// The rows' vertical offset: 8, plus 116 for up to three partners, plus 58 for four to six.
float bondRowOffset(int32_t partners);
// The Bond view is offered with system flag 0x40 and more than two party members.
bool bondIsAvailable();

// Null when the block or the window cannot be made.
WndObject* BondMainWindow(const stChara* unit);
WndObject* BondMainWindowClose(WndObject* window);  // fades out, then closes itself; always null
// Scrolls the rows with up and down when there are more than three; true when up or down was pressed.
bool BondMainWindowInput(WndObject* window);
int32_t bondPartnerCount(const WndObject* window);
int32_t bondRowCount(const WndObject* window);
// The card's markup: the partner's name and the level of its Bond with `owner`.
void bondCardCompose(const stChara* partner, int32_t owner, char* out, uint32_t size);

// The partner's face (global texture 67 + id, its middle band) on a card at (x, y).
void bondCardDrawFace(const stChara* partner, float x, float y, float alpha);

int32_t bondMainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t bondCardProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
