#pragma once
// Hooks the screen effects, the fade, the time-leap effect, the weapon ribbons and the game speed into
// the engine: once the task framework is up, the stand-in draw phases (unless a game core registered
// its own), the screen-effect system, the fade task, the time-leap effect and the game speed task are
// made, and the screen fades in from black; they are released before the task framework goes. The
// program calls it once before the start-up runs.

void effectRegisterSteps();
