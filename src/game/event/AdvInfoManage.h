#pragma once
// Info lines: the AdvInfo record of a small framed text window in the middle of the screen that tells
// what an event changed (money, items, members, equipment, Bond, skills), the money window with its
// currency label, the info manager "AdvInfoManage" whose children are the numbered info tasks of the
// info command, and the record the resource root keeps for the game-data command.
//
// Line texts come from the event and system string files and the tables; a name or id missing there
// leaves its part of the line empty. The string files' own patterns (event texts 83, 91, 92, 93) take
// names through advInfoFormatNames, never as printf formats.

#include <cstdint>

struct PruvTask;
struct WndObject;
struct stChara;
struct stSkill;

constexpr int32_t kAdvInfoTextSize = 512;

// Info flags.
constexpr uint32_t kAdvInfoOpened = 0x1;
constexpr uint32_t kAdvInfoSuspended = 0x2;

struct AdvInfo {
  int32_t id;  // -1 none
  WndObject* window;
  char text[kAdvInfoTextSize];
  float x, y;
  uint32_t flags;
};

PruvTask* advInfoManageCreate(PruvTask* parent);
// Id -1, no window, empty text, position (0, 0), flags 0. The window is not touched.
void advInfoRecordReset(AdvInfo* record);
// Destroys the record's window, then resets it.
void advInfoRecordRelease(AdvInfo* record);

// The info command's numbered task under the manager: its work is an AdvInfo, reset; the task ends
// itself once its window is gone.
PruvTask* advInfoTaskCreate(PruvTask* parent, const char* name);
AdvInfo* advInfoTaskRecord(PruvTask* task);

// Event and system texts the lines are made of.
constexpr int32_t kAdvInfoTextHead = 73;        // before a name
constexpr int32_t kAdvInfoTextHeadEnd = 74;     // after it
constexpr int32_t kAdvInfoTextJoined = 75;      // 76 guest, 77 joined again, 78 left
constexpr int32_t kAdvInfoTextGained = 79;      // 80 lost
constexpr int32_t kAdvInfoTextSkill = 83;       // pattern: member, skill; 84 follows
constexpr int32_t kAdvInfoTextMoneyGained = 85;
constexpr int32_t kAdvInfoTextMoneyLost = 87;
constexpr int32_t kAdvInfoTextEquip = 91;       // pattern: member, item
constexpr int32_t kAdvInfoTextBondUp = 92;      // pattern: both members; 93 down
constexpr int32_t kAdvInfoSystemCurrency = 10;  // the currency label
constexpr int32_t kAdvInfoHeadSize = 256;

// Join kinds.
constexpr int32_t kAdvJoined = 1;
constexpr int32_t kAdvJoinedGuest = 2;
constexpr int32_t kAdvJoinedAgain = 3;
constexpr int32_t kAdvLeft = -1;

// Fills `out` from a string-file pattern: each plain "%s" takes the next of the `count` names (a null
// name reads as empty); "%%" is one "%"; any other directive, and a "%s" past the names, stays as
// written. Cut at a character boundary; always terminated.
void advInfoFormatNames(char* out, int32_t size, const char* pattern, const char* const* names, int32_t count);

// The line texts (false, text untouched, where the line shows nothing).
bool advInfoTextMoney(char* out, int32_t size, int64_t amount, int32_t sign);
bool advInfoTextItem(char* out, int32_t size, int32_t itemId, int32_t sign);
bool advInfoTextJoin(char* out, int32_t size, int32_t charaId, int32_t kind);
bool advInfoTextEquip(char* out, int32_t size, int32_t charaId, int32_t itemId);
bool advInfoTextBond(char* out, int32_t size, int32_t charaA, int32_t charaB, int32_t change);
bool advInfoTextSkill(char* out, int32_t size, const stChara* member, const stSkill* skill);

// Line openers: each writes its text into the record, opens the line window with it and marks the
// record as waiting for decide (0x1); false when the line shows nothing or no window could be made.
bool advInfoShowMoney(AdvInfo* record, int64_t amount, int32_t sign);
bool advInfoShowMoneyDelta(AdvInfo* record, int64_t delta);
bool advInfoShowItem(AdvInfo* record, int32_t itemId, int32_t sign);
bool advInfoShowJoin(AdvInfo* record, int32_t charaId, int32_t kind);
bool advInfoShowEquip(AdvInfo* record, int32_t charaId, int32_t itemId);
bool advInfoShowBond(AdvInfo* record, int32_t charaA, int32_t charaB, int32_t change);
bool advInfoShowSkill(AdvInfo* record, const stChara* member, const stSkill* skill);
// A free text window in the middle of the screen; a width or height of 0 or less follows the text.
WndObject* advInfoShowText(const char* text, float width, float height);
// The money window at the record's position, kept as the record's window.
bool advInfoShowMoneyWindow(AdvInfo* record);
// The money shown: the current money, never more than 2,147,483,647 and never below 0.
uint32_t advInfoMoneyShown();

// Decide newly pressed (or a left click); system sound 0 when asked.
bool advInfoDecide(bool playSound);
// -1 without a live window; 0 while suspended or without decide; 1 once decide closed the line.
int32_t advInfoPollClose(AdvInfo* record, bool playSound);
bool advInfoIsClosed(const AdvInfo* record);
