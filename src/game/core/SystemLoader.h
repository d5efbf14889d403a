#pragma once
// "systemLoader": between the archive binding and the title, in the DrawScreen phase. It brings up
// the achievement service, checks whether any save file exists (the title places its cursor by the
// answer) and plays the start-up logos: four movies from /LOGO of the movie archive, then the notice
// picture. A newly pressed decide, cancel, start or mouse button fades the current logo out and skips
// every one after it. The task's end sets the boot step to 3.

#include <cstdint>

class PruvTaskManager;
struct PruvTask;

constexpr const char* kSystemLoaderName = "systemLoader";
constexpr int32_t kSystemLoaderLogoCount = 5;
constexpr float kSystemLoaderMovieVolume = 0.8f;
constexpr float kSystemLoaderPictureSeconds = 5.0f;
constexpr float kSystemLoaderPictureFade = 1.0f;
constexpr float kSystemLoaderSkipFade = 0.3f;
// Longest wait for the add-on listing or the achievement service before the logos go on without them.
constexpr float kSystemLoaderWaitSeconds = 10.0f;
// Pad bit of the start button, which skips as well.
constexpr uint32_t kSystemLoaderStartButton = 0x8;

// How logos are shown; the defaults play through the movie layer and the texture pool. Tests replace
// them to watch the order without decoding movies.
struct SystemLoaderLogoOps {
  // Starts logo n (its volume and path from the path table); false when it cannot show.
  bool (*start)(int32_t n, int32_t volume, const char* path, bool isMovie) = nullptr;
  // Whether the current logo still shows (a movie still plays, a picture's time has not run out).
  bool (*showing)() = nullptr;
  // Fades the current logo out over `seconds`.
  void (*fadeOut)(float seconds) = nullptr;
  // Advances by dt seconds and draws the current logo over the whole screen.
  void (*update)(float dt) = nullptr;
  // Stops and lets go of whatever shows.
  void (*stop)() = nullptr;
};
// Null restores the defaults.
void systemLoaderSetLogoOps(const SystemLoaderLogoOps* ops);

// Creates the task in the DrawScreen phase (key 0, priority 0, with its create and destroy calls); 0.
int32_t systemLoaderStart();
// True while the task runs.
bool systemLoaderIsRunning();
// Bit 1 of the result word: a save file exists. The second getter (bit 0) is never set.
bool systemLoaderHasSave();
bool systemLoaderHasDamagedStore();
// The logo that plays next (0 to 5; 5 once they are done or skipped) and the state index (10 when
// the states are done); -1 without the task.
int32_t systemLoaderGetLogoIndex();
int32_t systemLoaderGetState();

int systemLoaderTask(PruvTaskManager* manager, int type, PruvTask* task);

// Fills the boot's hooks for the start-up logos.
void systemLoaderRegister();
