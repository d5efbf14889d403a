#pragma once
// Hooks the script engine into the engine: the script loader pool in the start-up, the user-level
// thread runtime, and, right after the task framework, the work system (script host included) with its
// frame tasks: "MgsCoreStart" (the work frame: time scale, catch-up steps, scheduler pass),
// "ScriptLoader" (the loader's collection), "MgsCoreEnd" and "MgsCoreSound" under gtfWork, and the
// row tasks "MgsExecBG", "MgsExecBegin3D", "MgsExec3D" and "MgsExec2D" in the draw phases. At
// shutdown the loader releases its slots and the work system stops. The program calls it once before
// the start-up runs.

#include <cstdint>

class PruvTaskManager;
struct PruvTask;

void scriptRegisterSteps();

// The frame tasks' callbacks, for whoever owns the frame skeleton: the work frame's start, the loader's
// collection, the frame's end, the sound list, and one draw row (the row number is the task's work).
int scriptFrameStartTask(PruvTaskManager* manager, int type, PruvTask* task);
int scriptLoaderTask(PruvTaskManager* manager, int type, PruvTask* task);
int scriptFrameEndTask(PruvTaskManager* manager, int type, PruvTask* task);
int scriptSoundTask(PruvTaskManager* manager, int type, PruvTask* task);
int scriptRowTask(PruvTaskManager* manager, int type, PruvTask* task);

// Creates the frame tasks under the given parents: the update root and the background, effect and
// screen draw phases (gtfRender for all three until the game core makes its phases).
void scriptCreateFrameTasks(PruvTask* workRoot, PruvTask* drawBG, PruvTask* drawEffect, PruvTask* drawScreen);

// The script host alone, for tools that run scripts without the engine's frame loop: n - 1 catch-up
// passes with the catch-up flag set, then one pass, for the n logic frames due (none when n is 0).
// The program's frame runs the whole work frame instead (JS_FrameBegin).
void scriptHostFrame(int logicSteps);
int64_t scriptHostPasses();  // scheduler passes since the host was last created
void scriptHostResetPasses();
