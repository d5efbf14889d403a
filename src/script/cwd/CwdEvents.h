#pragma once
// The work events of CWD files (the handlers the keyframe player calls at event keys) and the global
// sway record that event 13 drives and the camera and view entries read.

#include <cstdint>

#include "script/cwd/CwdPlayer.h"

struct JsSway {
  float remaining;  // steps left in the current transition
  int32_t length;
  int32_t flags;  // bit 0 active, bit 1 settle when the transition ends, bit 3 stop then, bit 4 random factors
  float speeds[3];
  float amplitudes[3];  // 0 the 3D camera, 1 the 2D view, 2 a third use
  float startSpeeds[3], startAmplitudes[3];
  float endSpeeds[3], endAmplitudes[3];
  float phases[3];
  float factorRange[2];
  float factors[3];
  int32_t work;  // -1 none
  uint32_t serial;
};

constexpr int32_t kJsSwayActive = 0x1;
constexpr int32_t kJsSwaySettle = 0x2;
constexpr int32_t kJsSwayStop = 0x8;
constexpr int32_t kJsSwayRandom = 0x10;

JsSway* jsSway();
void swaySet(JsSway* sway, int32_t flags, int32_t frames, const float speeds[3], const float amplitudes[3],
             float factorLow, float factorHigh, int32_t work);
void swayStep(JsSway* sway);
void swayClear(JsSway* sway);
// The sway offset for one use (0 camera, 1 view); false (zero) while the sway is off.
bool swayOffset(int32_t index, Vector3* out);

// Fills the 64-slot handler table with events 1 to 3 and 5 to 14.
void cwpRegisterEventHandlers(void** table, int32_t count);

// Random numbers of the work system: a float between a and b, and an integer between a and b
// inclusive in either order (in 64 bits, so the whole int range works).
float jsRandomFloat(float a, float b);
int32_t jsRandomInt(int32_t a, int32_t b);
