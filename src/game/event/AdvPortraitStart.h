#pragma once
// The start option `--portrait N`: at game start a portrait of "/EVENT/MP/%04u/" is loaded and shown
// the way the event scenes drive one (texture, then face, set-up, motion 1 looping, full opacity) in
// the right half of the 1280 x 720 layout, until the program ends. A portrait whose files are missing
// or broken is logged and nothing is shown; play goes on.

#include <cstdint>

// Nothing happens for 0.
void advPortraitStartRegister(uint32_t portraitId);
