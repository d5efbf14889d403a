#pragma once
// Hooks sound into the engine: the multimedia core (with the sound core and the cue tables) in the
// start-up, stopping every player and the core's end in the shutdown, and the window's pause and
// resume of the sound. The program calls it once before the start-up runs.
//
// The per-frame sound work runs in the game's "Multimedia" task: the game core creates it with
// mmMultimediaTaskCreate, and each frame it runs the players' update, the movie update and the
// middleware's per-frame steps.

struct PruvTask;

void soundRegisterSteps();

// The "Multimedia" task under the given parent (gtfWork when null). On creation it loads the sound
// middleware's global settings "/sound/game.acf" and the system sound-effect bank
// "/sound/se/SystemSE.acb" (slot 1), both from the SYSTEM archive.
PruvTask* mmMultimediaTaskCreate(PruvTask* parent);
// One frame of it: mmUpdate with the measured rate, the movie update, the middleware's steps.
void mmMultimediaFrame(float fps);
