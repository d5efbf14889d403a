#pragma once
// The front (0) and back (1) touch panels: this frame's touch, its press and release edges, how long
// it has been held and where the press began, plus six gesture slots. With the emulated services the
// middle mouse button is the finger, on both panels at once, and no gesture is ever recognised.
// Main thread only.

#include <cstdint>

constexpr int kTouchPanelCount = 2;
constexpr int kTouchGestureSlots = 6;  // single tap, double tap, tap-and-hold, drag, pinch, rotation
constexpr int32_t kTouchHeldLimit = 1000000;

struct TouchGestureSlot {
  uint8_t valid = 0;
  uint32_t eventId = 0;
  uint32_t kind = 0;
  float x = 0.0f;  // positions scaled to 0 .. 1 across the panel
  float y = 0.0f;
  float deltaX = 0.0f;
  float deltaY = 0.0f;
};

struct TouchPanelRecord {
  uint8_t touching = 0;
  float id = 0.0f;
  float force = 0.0f;  // force / 255
  float x = 0.0f;      // 0 .. 1 across the panel
  float y = 0.0f;
  int32_t touchingNow = 0;
  int32_t touchingBefore = 0;
  int32_t pressed = 0;
  int32_t released = 0;
  int32_t heldFrames = 0;
  uint8_t pressActive = 0;
  float pressStartX = 0.0f;
  float pressStartY = 0.0f;
  TouchGestureSlot gestures[kTouchGestureSlots];
};

bool touchInit();
bool touchTerm();
// Reads both panels; true when at least one was read.
bool touchUpdate();
// Copies each recogniser's last event into its slot.
bool touchUpdateGestures();
TouchPanelRecord* touchGetPanel(int32_t panel);
TouchPanelRecord* touchGetPanelRecord(int32_t panel);
// Slot accessors; null for a panel outside 0..1.
const TouchGestureSlot* touchGetSingleTap(int32_t panel);
const TouchGestureSlot* touchGetDoubleTap(int32_t panel);
const TouchGestureSlot* touchGetHold(int32_t panel);
const TouchGestureSlot* touchGetDrag(int32_t panel);
const TouchGestureSlot* touchGetPinch(int32_t panel);
const TouchGestureSlot* touchGetRotation(int32_t panel);
// (force - minimum force, at least 0) / force range of a panel.
float touchPressure(uint8_t force, int32_t panel);
