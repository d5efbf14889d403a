#pragma once
// "UnderExpWindow": the full-width explanation strip above the key guide. It explains what is under
// the cursor: a free text, or the description of an item or a skill. Equipment has two more pages,
// its parameter bonuses and its ability, flipped with the page button. The bar owns one page window
// at a time ("UnderExpWindowMessage" for the text, "UnderExpWindowStatus" for parameters and ability),
// made on the bar's first frame and rebuilt when the subject or the page changes.

#include <cstdint>

#include "ui/core/WndTypes.h"

// Bar flags.
constexpr uint32_t kUnderExpLocked = 0x1;       // the page never changes
constexpr uint32_t kUnderExpDescription = 0x2;  // show the subject's description instead of the text
constexpr uint32_t kUnderExpFrame8 = 0x4;       // frame type 8 for the bar (else 7)
constexpr uint32_t kUnderExpPriority = 0x8;     // priority-ordered windows, draw priority 8

constexpr uint32_t kUnderExpItemMode = 0;
constexpr uint32_t kUnderExpSkillMode = 2;

constexpr int32_t kUnderExpPageText = 0;
constexpr int32_t kUnderExpPageParams = 1;
constexpr int32_t kUnderExpPageAbility = 2;

constexpr uint32_t kUnderExpPageButton = 0x8000;
constexpr int32_t kUnderExpPageSound = 4;
constexpr int32_t kUnderExpTextSize = 256;

// Block state bit: the page windows have been made.
constexpr uint32_t kUnderExpChildrenMade = 0x2;

struct UnderExpResource {
  WndObject* messageWindow;
  WndObject* paramWindow;
  WndObject* abilityWindow;
  const void* subject;  // stItem in item mode, stSkill in skill mode
  const char* text;     // kept alive by the owner
  uint32_t flags;
  int32_t page;
  uint32_t mode;
  uint32_t state;
};

// Centred on (x, y), 960 x 64. Null when the block or the window cannot be had.
WndObject* uiUnderExpCreate(const char* text, const void* item, uint32_t flags, float x, float y);
WndObject* uiUnderExpCreateAlt(const char* text, const void* skill, uint32_t flags, float x, float y);
WndObject* uiUnderExpCreateEx(const char* text, const void* subject, uint32_t mode, uint32_t flags, float x, float y);
// Always null; the bar closes its page windows and frees its block.
WndObject* uiUnderExpClose(WndObject* bar);
// Ignored until the bar's first frame. The page number is kept; a subject without that page shows
// the nearest one it has. The block; null for a null bar, or when a page window could not be made
// and the bar closed.
UnderExpResource* uiUnderExpSetSubject(WndObject* bar, const char* text, const void* item);
UnderExpResource* uiUnderExpSetSubjectAlt(WndObject* bar, const char* text, const void* skill);
UnderExpResource* uiUnderExpSetSubjectEx(WndObject* bar, const char* text, const void* subject, uint32_t mode);
void uiUnderExpNextPage(WndObject* bar);
bool uiUnderExpHasPages(const WndObject* bar);
// Once per frame: true when the page button changed the page.
bool uiUnderExpInput(WndObject* bar);
WndObject* uiUnderExpGetMessageWindow(const WndObject* bar);
int32_t uiUnderExpGetPage(const WndObject* bar);  // -1 for a null bar

int32_t uiUnderExpProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiUnderExpMessageProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiUnderExpParamProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiUnderExpAbilityProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
