#pragma once
// "AnswerCheckWindow", the yes/no dialog: a framed message over a list of up to ten choices. The
// children are built on the dialog's first tick, so choices and the starting cursor given right after
// creation are in place before it reports ready. It never decides by itself and never reports cancel:
// owners poll uiAnswerCheckWindowGetResult each frame and test cancel on the pad themselves.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kAnswerCheckTextSize = 512;
constexpr uint32_t kAnswerCheckMaxChoices = 10;

// Option bits.
constexpr uint32_t kAnswerCheckCursorPending = 0x1;
constexpr uint32_t kAnswerCheckLeftAligned = 0x10;  // message lines not centred
// State bits.
constexpr uint32_t kAnswerCheckBuilt = 0x1;
constexpr uint32_t kAnswerCheckLaidOut = 0x2;
constexpr uint32_t kAnswerCheckFadingIn = 0x4;
// Choice flags.
constexpr uint32_t kAnswerChoiceUnlisted = 0x1;
constexpr uint32_t kAnswerChoiceDrawn = 0x2;

struct AnswerCheckChoice {
  WndObject* box;      // its text box while the row is visible
  uint32_t flags;
  const char* text;    // the caller's text, kept alive by the caller while the dialog exists
  int32_t value;
  WndTextLine row;     // the row standing for the choice in the select list
};

struct AnswerCheckData {
  char text[kAnswerCheckTextSize];
  WndObject* messageWindow;
  WndObject* selectWindow;
  WndObject* measureBox;  // never seen: measures the longest choice text
  uint32_t options;
  uint32_t state;
  float x, y;
  float messageW, messageH;
  float textX, textY;
  uint32_t choiceCount;
  int32_t initialCursor;
  float alpha;
  float frameStep;
  AnswerCheckChoice choices[kAnswerCheckMaxChoices];
};

// x, y: the dialog's centre (-9999 = the screen centre); messageW, messageH: the message area
// (-9999 or less fits the text); textX, textY: the message inside it. Null when it cannot be made.
WndObject* uiAnswerCheckWindowCreate(const char* text, float x, float y, float messageW, float messageH, float textX,
                                     float textY);
// Ignored for a null dialog and past the tenth choice. The text is not copied.
void uiAnswerCheckWindowAddChoice(WndObject* dialog, const char* text, int32_t value);
// The 0-based choice the cursor starts on, applied on the next tick (clamped by the list).
void uiAnswerCheckWindowSetCursor(WndObject* dialog, int32_t index);
bool uiAnswerCheckWindowIsReady(const WndObject* dialog);
// Runs this frame's input; true when a choice was decided, with its value (-1 without choices).
// A decide in the frame the cursor moves is not a result.
bool uiAnswerCheckWindowGetResult(WndObject* dialog, int32_t* out);
bool uiAnswerCheckWindowCursorMoved(WndObject* dialog);
// The value under the cursor, -1 when there is none.
int32_t uiAnswerCheckWindowGetCurrent(const WndObject* dialog);
void uiAnswerCheckWindowToFront(WndObject* dialog);
// Always null.
WndObject* uiAnswerCheckWindowClose(WndObject* dialog);

// The dialog's input word: cancel, and up or down on their first press only (with wrap).
uint32_t uiAnswerCheckInput(WndObject* win);
