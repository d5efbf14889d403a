#pragma once
// The game speed: one task, "speedWork", under gtfWork holds the factor everything that moves is
// scaled by (1 normal, below 1 slower, 0 stopped). A change asked for takes effect on the task's next
// frame, so every consumer sees it at the same point of the frame; a timed change returns to normal
// speed by itself. Whenever the factor changes it is pushed to the consumers that later subsystems
// register (model animation, the work system's time scale, the weapon ribbons). Main thread only.

#include <cstdint>

// The task's work block, from "memInterface" at its high end.
struct SpeedWork {
  float factor;    // current factor
  float target;    // factor asked for the next frame
  float previous;  // last non-zero factor before the latest change
  float timer;     // time left of a timed change in 1/60 s; 0 when none runs
  uint32_t flags;  // SpeedWorkFlag
  float maximum;   // largest factor allowed
};

enum SpeedWorkFlag : uint32_t {
  kSpeedTargetPending = 0x01,
  kSpeedChanged = 0x02,   // the factor changed in this frame
  kSpeedStopped = 0x04,   // the new factor is 0
  kSpeedWasStopped = 0x08,  // the factor was 0 before this change
};

// Who hears of a new factor. Each consumer's owner registers its own function; null removes it.
enum class SpeedConsumer : int32_t { AnimSpeedScale = 0, WorkTimeScale = 1, TrailSpeed = 2, Count = 3 };
using SpeedConsumerFn = void (*)(float factor);
void speedWorkSetConsumer(SpeedConsumer consumer, SpeedConsumerFn fn);

// Creates the task once (needs gtfWork and the "memInterface" heap) and stores the maximum; a second
// call only stores the maximum. False when the task cannot be made.
bool speedWorkCreate(float maximum);
// Kills the task; its destruction frees the work.
void speedWorkDestroy();
bool speedWorkExists();

// 1.0 without the task.
float speedWorkGetFactor();
// Target = factor clamped to 0..maximum, from the next frame on; cancels a timed change.
void speedWorkSetTarget(float factor);
// A timed change of `time` sixtieths of a second, after which the factor returns to normal. Ignored
// while another timed change runs or the factor is below maximum - 0.01.
void speedWorkRamp(float factor, float time);

// Queries (1.0, false or null without the task).
float speedWorkGetPrevious();
bool speedWorkIsChanged();
bool speedWorkIsStopped();
bool speedWorkWasStopped();
SpeedWork* speedWorkGetWork();
