#pragma once
// The ending and the chapter end: one full-screen window asks whether to save, runs the save front
// end on yes, asks again when the save did not go through, and ends on a save or on no. The ending
// first turns the game state into clear data and then returns to the title; the chapter end lets the
// decision rules keyed by game variable 500 choose where the story goes on.
//
// Each is a task ("gameEnding", "gameChapSave") owning one window; the window reports through
// command 0 (1 when the prompt is over), which the task polls each frame.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct AdvMoviePlayer;
struct SaveJob;
class PruvTaskManager;
struct PruvTask;

enum class GamePromptKind : int32_t { Ending, ChapterSave };

struct GamePromptData;
using GamePromptStep = void (*)(WndObject* win, GamePromptData* data);

struct GamePromptData {
  GamePromptKind kind;
  SaveJob* job;
  WndObject* dialog;   // the question's belt
  WndObject* choices;  // its selection list
  WndTextLine rows[2];
  int32_t finished;
  GamePromptStep inputStep;
  GamePromptStep drawStep;
  AdvMoviePlayer* movie;  // the ending's movie record; null for the chapter end
};

// Choice values of the question's rows.
constexpr int32_t kGamePromptYes = 1;
constexpr int32_t kGamePromptNo = 2;

// The task's work (its window), null when the task could not be made.
WndObject* gameEndingStart();
WndObject* gameChapSaveStart();

// The prompt window without a task; command 0 answers `finished`.
WndObject* gamePromptOpen(GamePromptKind kind);
int32_t gamePromptCommand0(WndObject* win);
void gamePromptSetAskStep(WndObject* win);
void gamePromptSetWaitStep(WndObject* win);
GamePromptData* gamePromptGetData(WndObject* win);
// The ending's movie steps (nothing in the game's flow starts them): the ending movie plays at full
// volume, a decide, cancel or 0x8 press fades it out over 0.3 s, and its end brings the question.
// False when the window has no movie record or the movie cannot play; the question stays.
bool gamePromptStartMovie(WndObject* win);

// The running prompt's window (null when none).
WndObject* gamePromptGetWindow();

// Fills the scene flow's ending and chapter-end starts.
void gameEndingRegister();
