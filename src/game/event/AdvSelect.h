#pragma once
// The choice list and the yes/no question that the resource root keeps for the script's choice and
// ask commands. Opening and input come with the event windows; here are the records and their
// release.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kAdvSelectChoices = 5;
constexpr int32_t kAdvSelectPromptSize = 2048;
constexpr int32_t kAdvSelectTextSize = 256;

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

struct AdvAsk {
  WndObject* dialog;
  float x, y;
  WndObject* keyGuide;
  int32_t state;
  int32_t answer;
};

// No windows, empty texts, state -1, chosen value 0.
void advSelectInit(AdvSelect* select);
// Destroys every window of the block at once and empties every choice.
void advSelectReset(AdvSelect* select);
// Destroys the key-guide bar, closes the dialog; the answer state becomes -1.
void advAskRelease(AdvAsk* ask);
