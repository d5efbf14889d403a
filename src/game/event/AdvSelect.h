#pragma once
// The choice list and the yes/no question that the resource root keeps for the script's choice and
// ask commands. The list ("AdvWndSelect", with an optional prompt above it) holds up to five choices
// and waits for a first up or down key before it takes the player's choice; the question is the
// common yes/no dialog at the middle of the screen. The event input runs both every frame before the
// message advance, and the commands read the answer once their window is gone.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kAdvSelectChoices = 5;
constexpr int32_t kAdvSelectPromptSize = 2048;
constexpr int32_t kAdvSelectTextSize = 256;  // 255 characters and the terminator

struct AdvSelectChoice {
  WndObject* content;
  WndTextLine line;
  char text[kAdvSelectTextSize];
  int32_t value;
  int32_t laidOut;
};

struct AdvSelect {
  WndObject* choiceWindow;
  WndObject* keyGuide;
  WndObject* promptWindow;
  char prompt[kAdvSelectPromptSize];
  AdvSelectChoice choices[kAdvSelectChoices];
  int32_t state;  // -1 waiting for the first key, 0 choosing, above 0 the chosen row
  int32_t chosen;
};

constexpr int32_t kAdvAskChoices = 10;
constexpr int32_t kAdvAskTextSize = 128;

struct AdvAsk {
  WndObject* dialog;
  float x, y;
  WndObject* keyGuide;
  int32_t state;
  int32_t answer;
  // The dialog keeps pointers to its choice texts: script texts are copied here first.
  int32_t choiceCount;
  char choiceTexts[kAdvAskChoices][kAdvAskTextSize];
};

// No windows, empty texts, state -1, chosen value 0.
void advSelectInit(AdvSelect* select);
// Destroys every window of the block at once and empties every choice.
void advSelectReset(AdvSelect* select);
// Destroys the key-guide bar, closes the dialog; the answer state becomes -1.
void advAskRelease(AdvAsk* ask);

// ---- Filling (the choice command) ----
// Every text empty and every value its own slot.
void advSelectClear(AdvSelect* select);
// Slot 0..4 takes the text (cut at a character boundary to 255 bytes) and the value; a negative slot
// takes the empty slot with the largest draw of 1..1000 (the first on a tie), none when all five
// hold text; slot 5 and above are ignored. The slot taken, or -1.
int32_t advSelectSet(AdvSelect* select, int32_t slot, const char* text, int32_t value);
// The prompt, cut to the record's buffer at a character boundary.
void advSelectSetPrompt(AdvSelect* select, const char* text);

// ---- The list ----
void advSelectOpen(AdvSelect* select);
// -1 without a live list; 0 while waiting or choosing; 1 on the frame a choice is decided (the state
// holds its row and the chosen value is stored).
int32_t advSelectInput(AdvSelect* select);
// Closes the key guide, the prompt and the list with their transitions.
void advSelectCloseAll(AdvSelect* select);
bool advSelectIsOpen(const AdvSelect* select);

// ---- The yes/no question ----
// The dialog with the message at (480, 272).
bool advAskOpen(AdvAsk* ask, const char* text);
// At most ten choices; the text must outlive the dialog.
void advAskAddChoice(AdvAsk* ask, const char* text, int32_t value);
// -1 without a dialog; 0 while waiting; 1 once answered, with the answer written to `out`.
int32_t advAskInput(AdvAsk* ask, int32_t* out);
// True when there is no dialog or it was answered this frame (the answer stored, the dialog closed).
bool advAskPoll(AdvAsk* ask);
