#pragma once
// The game-over screen: a lost battle that may end the game closes every scene, silences the game,
// waits for the music to stop, plays the game-over music, fades in a picture with four layered 2D
// animations, waits for a button, fades to black and returns to the title.
//
// One task ("GameOver") owns the window "PartGameOver"; the window's tick runs the state machine and
// marks the window finished at its end, which the task polls. At most one game over runs.

#include <cstdint>

#include "anim2d/ssa/SsaPlayer.h"
#include "game/event/AdvTween.h"

class PruvTaskManager;
struct PruvTask;
struct TextureRecord;

constexpr int32_t kGameOverPlayerCount = 4;
constexpr int32_t kGameOverBgm = 2;
constexpr int32_t kGameOverMusicWaitFrames = 1800;
// A music track that never starts, or files that never settle, are waited for this long; the screen
// then goes on without them so a button still leads to the title.
constexpr int32_t kGameOverMusicTries = 300;
constexpr int32_t kGameOverLoadWaitFrames = 600;

struct GameOverData {
  int32_t state;
  AdvTween shade;   // brightness of the picture
  AdvTween fadeIn;  // alpha of the picture
  AdvTween tail;    // never started: the last state waits on it
  int32_t waitFrames;
  uint8_t secondDone;
  TextureRecord* background;
  SsaPlayer anim[kGameOverPlayerCount];
  TextureRecord* tex[2];
  int32_t tries;  // frames spent in state 1 or 2
};

// Replaces the file requests of state 1 and the readiness of state 2 (tests put their own banks in
// the players). Empty fields use the files.
struct GameOverHooks {
  void (*loadAssets)(GameOverData* data) = nullptr;
  bool (*assetsReady)(const GameOverData* data) = nullptr;
};
void gameOverSetHooks(const GameOverHooks& hooks);

// True when a game over already runs or was created now.
bool gameOverStart();
// The same task under a given name, key and priority.
bool gameOverStartAs(const char* name, int32_t key, int32_t priority);
bool gameOverIsActive();
// A task that starts a game over and ends once it has ended.
PruvTask* gameOverStartTestTask();

// The running screen's data and window (null when none).
GameOverData* gameOverGetData();
struct WndObject;
WndObject* gameOverGetWindow();

// Fills the RPG core's game-over hook and the scene flow's game-over query.
void gameOverRegister();
