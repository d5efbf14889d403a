#pragma once
// The game's "Window" task: when it starts it installs the window system's input and sound hooks and
// the game's text and frame colours, and creates the three tasks that run the window passes every
// frame: "WindowExecMsg" (the tick, early in the update), "WindowExec" (the update, after the scripts
// and loaders) and, under itself, "WindowRender" (the draw, after every draw phase). When it ends it
// unloads font slot 0 and takes the two update tasks with it.

#include <cstdint>

class PruvTaskManager;
struct PruvTask;

constexpr int32_t kGameWindowTaskKey = 80000;
constexpr int32_t kGameWindowTaskPriority = -100000;
constexpr int32_t kGameWindowExecMsgPriority = -1;
constexpr int32_t kGameWindowExecPriority = -900;

// The window system's input and sound hooks and the game's text and frame colours, as the task's start
// installs them.
void gameWindowInstallLooks();
// The task callback of "Window".
int gameCoreWindowTask(PruvTaskManager* manager, int type, PruvTask* task);
// Creates "Window" under `drawParent` (the parent of the draw phases) with the two update tasks under
// `updateParent`; null when the task manager is not running or the task exists already.
PruvTask* gameCoreStartWindowTask(PruvTask* updateParent, PruvTask* drawParent);
// Kills "Window" (and so the update tasks); nothing when it is not running.
void gameCoreStopWindowTask();
PruvTask* gameCoreGetWindowTask();

// The game's start-up creates the window tasks (draw under the render root, where the draw phases
// stand) and its shutdown removes them.
void gameWindowRegisterSteps();
