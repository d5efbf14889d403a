#pragma once
// List operations over letter nodes, and the window system's letter pool (3072 nodes on a free list).

#include <cstdint>

#include "ui/core/WndTypes.h"

void wndLetterListClear(WndLetterList* list);
void wndLetterClearLinks(WndLetter* node);
// Appends the node and every node chained after it.
void wndLetterListAppend(WndLetterList* list, WndLetter* chain);
void wndLetterListRemove(WndLetterList* list, WndLetter* node);
WndLetter* wndLetterListTakeFirst(WndLetterList* list);
int32_t wndLetterListCount(const WndLetterList* list);
WndLetter* wndLetterListFirst(const WndLetterList* list);

// A cleared node from the pool, or null when all 3072 are in use.
WndLetter* wndLetterTake();
// Returns every letter of the window to the pool.
void wndReleaseLetters(WndObject* win);
int32_t wndLetterFreeCount();
