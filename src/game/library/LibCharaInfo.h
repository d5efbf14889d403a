#pragma once
// The character information screen of the library: the roster's characters in party order; for the
// one under the cursor its picture (cross-faded on a change) and its description. Characters with a
// second form switch pictures with one button; the switch acts on the screen's own copies, and
// leaving returns every party member to its normal form.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kCharaInfoMax = 32;
constexpr uint32_t kCharaInfoFormButton = 0x8000;

WndObject* MenuCharacterInfoMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide);
bool MenuCharacterInfoMainWindowIsOpen(WndObject* screen);
WndObject* MenuCharacterInfoMainWindowClose(WndObject* screen);  // always null

// For tests and the log: the list window, its row count and row text, the record under the cursor
// (the screen's copy; null for the placeholder row), and the picture and description windows (null
// until a character is chosen).
WndObject* charaInfoGetList(const WndObject* screen);
int32_t charaInfoRowCount(const WndObject* list);
const char* charaInfoRowText(const WndObject* list, int32_t row);
// The text box that draws a row while it is in view (null otherwise).
WndObject* charaInfoRowBox(const WndObject* list, int32_t row);
const stChara* charaInfoGetCurrent(const WndObject* screen);
WndObject* charaInfoGetPicture(const WndObject* screen);
WndObject* charaInfoGetDescription(const WndObject* screen);
// The four background animations' window, and whether it is still setting them up or loading them.
WndObject* charaInfoGetAnimation(const WndObject* screen);
bool charaInfoAnimationBusy(const WndObject* animation);
