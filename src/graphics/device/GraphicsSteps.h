#pragma once
// Hooks the graphics back end into the engine: the GPU program runtime and the window values the GPU
// layer reads; the matrix stacks, graphics memory and the device in the start-up; the frame start,
// scene end, frame end and deferred frees in the frame; the device's termination. The program calls
// it once before the start-up runs.

void graphicsRegisterSteps();
