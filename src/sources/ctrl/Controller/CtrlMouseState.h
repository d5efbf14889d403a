#pragma once
// The per-frame update of the process-wide MouseState from the system mouse, and the key-guide hit
// list whose icons a click turns into pad buttons.

#include <cstdint>

#include "sources/ctrl/PadSample.h"

constexpr int32_t kKeyGuideHelpCount = 90;

struct KeyGuideButton {
  float width;  // the icon's width plus its label's
  int32_t kind;
};

struct KeyGuideHelp {
  int32_t kind;
  float iconWidth;
};

// The kind and icon width of a help id; false outside 0 .. 89.
bool keyGuideHelp(int32_t helpId, KeyGuideHelp& out);
// Appends {label width + icon width, kind}; ignored for ids outside the table.
void ctrlKeyGuidePush(float labelWidth, int32_t helpId);
void ctrlKeyGuideClear();
int32_t ctrlKeyGuideCount();
const KeyGuideButton* ctrlKeyGuideAt(int32_t index);

// What a click at a logical point does to the key-guide bar: the buttons it gives, a stick pair it
// pushes (bytes, both 128 when none), and whether any icon was hit.
struct KeyGuideHit {
  bool hit = false;
  uint32_t buttons = 0;
  bool rightStick = false;  // the stick pair belongs to the right stick (else the left)
  uint8_t stickX = 128;
  uint8_t stickY = 128;
};
KeyGuideHit ctrlKeyGuideHitTest(float x, float y, bool english);

// Maps a client-pixel cursor onto the logical 960 x 544 screen through the shown picture; false
// (pointer -1, -1) when there is no picture or the point lies outside it.
bool ctrlCursorToLogical(float cursorX, float cursorY, float& x, float& y);

// The MouseState update of one frame (inside ctrlReadPad); adds cancel and key-guide buttons and
// stick pushes to the sample.
void ctrlUpdateMouseState(PadSample& sample);
