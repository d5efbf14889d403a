#pragma once
// Hooks the movies into the engine: the movie handle operations and the movie system's start with
// the multimedia core, the movie middleware's per-frame step and window pause through the sound
// layer's hooks, and the "Multimedia" task under gtfWork (created with the task framework when no one
// else made it) that runs the sound and movie updates every frame; at shutdown the movie layer stops
// before the file layer ends. The program calls it once before start-up; the graphics side registers
// the movie texture (gptRegisterMovieTexture).

void movieRegisterSteps();
