#pragma once
// Hooks the script engine into the engine: the script loader pool in the start-up, the user-level
// thread runtime, and, right after the task framework, the work system (script host included) with its
// frame tasks: "MgsCoreStart" (the work frame: time scale, catch-up steps, scheduler pass),
// "ScriptLoader" (the loader's collection), "MgsCoreEnd" and "MgsCoreSound" under gtfWork, and the
// row tasks "MgsExecBG", "MgsExecBegin3D", "MgsExec3D" and "MgsExec2D" in the draw phases. At
// shutdown the loader releases its slots and the work system stops. The program calls it once before
// the start-up runs.

struct PruvTask;

void scriptRegisterSteps();

// Creates the frame tasks under the given parents: the update root and the background, effect and
// screen draw phases (gtfRender for all three until the game core makes its phases).
void scriptCreateFrameTasks(PruvTask* workRoot, PruvTask* drawBG, PruvTask* drawEffect, PruvTask* drawScreen);

// The frame's work for n logic frames due: n - 1 catch-up steps, then the scheduler pass.
void scriptHostFrame(int logicSteps);
