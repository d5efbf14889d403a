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

// A character's battle voices 1..15 that are unlocked and have a file with something in it, one row
// each (a row with the new mark carries its icon); the character screen opens it for the character
// under the cursor with kCharaInfoVoiceButton and cancel closes it. Deciding a row cuts every voice and
// plays that one, and takes its new mark off.
constexpr uint32_t kCharaInfoVoiceButton = 0x1000;
constexpr int32_t kCharaVoiceMax = 15;
WndObject* charaInfoVoiceListCreate(const stChara* chara, float x = 35.0f, float y = 124.0f);
bool charaInfoVoiceListInput(WndObject* list);  // true when a voice started
WndObject* charaInfoGetVoiceList(const WndObject* screen);
// A row's id (the voice number in the voice list; 0 for the placeholder) and the rows in view.
int32_t charaInfoRowId(const WndObject* list, int32_t row);
int32_t charaInfoVisibleRows(const WndObject* list);
WndObject* charaInfoGetInnerList(const WndObject* list);  // the list window that takes the input
// What the voice list asks of the files and the voice players; null entries fall back to
// fsoGetFileSize, mmVoiceStopAll and mmVoicePlay on the first free player.
struct CharaVoiceHost {
  uint64_t (*fileSize)(int32_t archive, const char* path);
  void (*stopAll)(int32_t alsoKept);
  bool (*play)(int32_t archive, const char* path);
};
void charaInfoSetVoiceHost(const CharaVoiceHost* host);  // null: the game's own
