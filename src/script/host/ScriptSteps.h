#pragma once
// Hooks the script host into the engine: created during system initialisation (1600 threads, 2000
// priorities, memory from the resource heap), run once per frame by the task "MgsCoreStart" under
// gtfWork (catch-up passes for dropped logic frames, then the scheduler pass), released at shutdown.
// The program calls it once before the start-up runs.

#include <cstdint>

void scriptRegisterSteps();

// The frame's work for the task: n - 1 catch-up passes with the catch-up flag set, then one pass,
// for the n logic frames due (none when n is 0).
// Kept apart from the start-up steps so that tools can run the host without the engine's frame loop.
void scriptHostFrame(int logicSteps);
int64_t scriptHostPasses();  // scheduler passes since the host was last created
void scriptHostResetPasses();
