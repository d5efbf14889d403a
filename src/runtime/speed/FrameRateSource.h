#pragma once
// The frame rate that time-scaled work (game speed, fades, weapon ribbons) advances by each frame:
// the system frame clock, unless a test installs a source of its own to run the same frames at
// another rate.

using FrameRateSourceFn = float (*)();

// Null puts the system frame clock back.
void frameRateSetSource(FrameRateSourceFn source);
// Measured frames per second; 60 outside the system object's life.
float frameRateGet();
// Whole 1/60-s steps of this frame: the system frame clock's, or with a test source 60 / its rate,
// rounded, at least 1.
int frameStepsGet();
