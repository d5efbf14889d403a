#pragma once
// The time-leap effect: the transition the world map shows when the party leaps between eras. The
// picture is captured, resampled over and over with a slight zoom towards a focus point so that it
// streaks outward, and laid back over the screen through a mask whose scale is animated. On stop the
// new picture is captured too and the level fades the streaked picture out. The caller draws it once
// per frame with the scene as source (effTimeLeapDraw). One object; main thread only.

#include <cstdint>

class CSurface;
struct TextureRecord;

struct TimeLeapParams {
  float fadeFrames;       // fade-in duration in frames (10)
  float focusX, focusY;   // logical-screen pixels from the screen centre, y down (0, 0)
  int32_t iterations;     // pass blocks per frame (6)
  float streakLength;     // (32)
  float blendWeight;      // (0.1)
  TextureRecord* mask;    // none: the whole picture
  TextureRecord* second;  // not read by the effect
};

struct TimeLeapStopParams {
  float fadeFrames;  // fade-out duration in frames (60)
  float focusX, focusY;
};

// A value moving linearly to a target over a number of frames.
struct TimeLeapTween {
  float current = 0.0f;
  float target = 0.0f;
  float rate = 0.0f;
  float remaining = 0.0f;

  // At once when the duration is not above 0 or the value is there already.
  void SetTarget(float value, float frames);
  // current += rate x frames; the target once nothing remains.
  void Step(float frames);
  bool IsRunning() const { return remaining > 0.0f; }
  void Reset(float value);
};

// Programs, the four 961 x 545 surfaces and the buffers; true (a part that cannot be made is logged
// and that part draws nothing).
bool effTimeLeapInit();
// Releases the surfaces, the programs and the buffers; true.
bool effTimeLeapTerm();
void effTimeLeapDefaultParams(TimeLeapParams* params);
// Starts the effect: the picture is captured on the next draw; plays the start sound. True.
bool effTimeLeapStart(const TimeLeapParams* params);
// Starts the fade-out; false (nothing changes, no sound) when the effect does not run.
bool effTimeLeapStop(const TimeLeapStopParams* stop);
bool effTimeLeapIsFading();
bool effTimeLeapIsBusy();
// One frame of the effect from the source's picture into the target, or the back buffer for null;
// `frames` is the frame step (60 / measured frame rate). Nothing while idle. True.
bool effTimeLeapDraw(CSurface* source, CSurface* target, float frames);

// Who hears the effect's sounds in place of the sound manager (mmSePlayUnique); null puts the sound
// manager back. The effect plays cue 42 of bank slot 1 on start and 43 on stop.
using TimeLeapSoundFn = void (*)(int32_t bankSlot, int32_t cue);
void effTimeLeapSetSound(TimeLeapSoundFn play);

// For tests and tools.
float effTimeLeapGetLevel();
float effTimeLeapGetMaskScale();
bool effTimeLeapIsCaptured();
CSurface* effTimeLeapGetSurface(int32_t n);
