#pragma once
// The process-wide mouse record: filled by the mouse device each frame, read by the window system's
// hit tests and by the touch emulation (the middle button stands in for a finger).

#include <cstdint>

constexpr int kMouseButtons = 8;
constexpr int kMouseButtonLeft = 0;
constexpr int kMouseButtonRight = 1;
constexpr int kMouseButtonMiddle = 2;

struct MouseState {
  float x = -1.0f;  // pointer in logical 960 x 544 coordinates; -1 when there is no pointer
  float y = -1.0f;
  float previousX = -1.0f;
  float previousY = -1.0f;
  float rawMotionX = 128.0f;  // raw motion of the last read
  float rawMotionY = 128.0f;
  uint8_t rawLeftDown = 0;
  uint8_t rawRightDown = 0;
  int32_t wheelSteps = 0;             // this frame
  uint8_t down[kMouseButtons] = {};   // held
  uint8_t up[kMouseButtons] = {};     // not held
  uint8_t click[kMouseButtons] = {};  // first frame of a press
  uint8_t listClick = 0;  // a click on a list row that counts as decide; cleared by the pad update
  uint8_t moved = 0;
  // Owned by the window system's sliders and scroll bars.
  uint8_t dragActive = 0;  // cleared while the left button is up
  float dragStartX = 0.0f;
  int32_t lastDragStep = 0;
  int32_t warmUp = 0;  // 0 .. 1000
};

// The one global record.
inline MouseState& mouseState() {
  static MouseState state;
  return state;
}
