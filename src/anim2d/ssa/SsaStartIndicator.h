#pragma once
// The loading indicator shown from the start of the game: the SYSTEM archive's
// "/global/loading/loading.ssa" with its texture "/global/loading/tex01.tid", looping in the lower
// right corner of the logical screen, drawn by a task under the render root. It stands in until the
// game's own boot sequence and loading window take the screen over; without those files nothing is
// drawn. Main thread only.

// Binds the SYSTEM archive when no one has, starts both loads and creates the task; false (logged)
// when the task cannot be made. Needs the runtime (ssaGameInit) and the task framework.
bool ssaStartIndicatorCreate();
// Kills the task and releases the player and the texture; safe to repeat.
void ssaStartIndicatorDestroy();

// For tests: true once the animation and its texture are in and it is being drawn.
bool ssaStartIndicatorIsShowing();
