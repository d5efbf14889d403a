#pragma once
// The party submenu's two screens. The formation screen lists the unlocked formations; the party board
// previews the one under the cursor and deciding makes it current. The arrangement screen makes the
// board active for moving members between the formation and the bench, with the member under the
// cursor in the status pane and the four formation slots in a small list; it cannot be left unless
// character 1 or 6 stands in the formation. Both are polled like the other camp screens.

#include <cstddef>
#include <cstdint>

#include "game/menu/MenuScreens.h"
#include "ui/core/WndTypes.h"

// Eleven rows: the list stands at y 80, and a twelfth would end under the key guide's band.
constexpr int32_t kMenuFormationVisibleRows = 11;
constexpr int32_t kMenuFormationEntries = 64;

WndObject* menuFormationOpen(const MenuFrameSet& frames, WndObject* partyGrid);
bool menuFormationIsOpen(WndObject* screen);  // a null screen is finished
WndObject* menuFormationClose(WndObject* screen);

WndObject* menuPartyArrangeOpen(const MenuFrameSet& frames, WndObject* partyGrid);
bool menuPartyArrangeIsOpen(WndObject* screen);  // a null screen is finished
WndObject* menuPartyArrangeClose(WndObject* screen);

// The formation list: null, with nothing left open, when a window cannot be made.
WndObject* menuFormationListCreate();
// Ids 1..63 with a record whose state byte has bit 0, in id order; at most `n`.
int32_t menuFormationListCollect(int32_t* ids, int32_t n);
bool menuFormationListInput(WndObject* list);
// The formation under the cursor (first or last entry when the index is out of range), 0 without entries.
int32_t menuFormationListGetCurrent(const WndObject* list);
int32_t menuFormationListCount(const WndObject* list);
// Makes an unlocked formation (id up to 63) current; others are ignored.
bool menuFormationSelect(int32_t id);

// Character 1 or 6 stands in formation slot 0..3.
bool menuPartyHasMainCharacter();
// strMenu text of the refusal: 133 with characters 1 and 6 both in the party, 131 with 1 only, 132
// without 1.
int32_t menuPartyRefusalText();
// When the leader is not in the formation, the first slot holding character 1 or 6 leads.
void menuPartyFixLeader();

int32_t menuFormationWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuFormationListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuPartyArrangeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// Puts both screens behind the party submenu's commands.
void menuPartyRegister();
