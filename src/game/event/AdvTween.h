#pragma once
// AdvTween: one value moving in a straight line toward a target, with its speed kept in units per
// 1/60 s and each frame's step scaled by the frame rate, so a move lasts as long at 30 fps as at 60.
// Event scenes and many menu screens animate positions, alphas and timers with it. It is a plain
// record of four floats stepped in place: nothing is allocated.
//
// Every wait on a tween must end: a start with a non-finite or negative time jumps, a non-finite
// target is refused, and a step that would leave the value non-finite ends the move at the target.

struct AdvTween {
  float current;
  float target;
  float step;   // per 1/60 s; 0 at rest
  float start;  // value the running move began at
};

// current = target = value, at rest; the start word stays. A non-finite value is refused.
void advTweenInit(AdvTween* t, float value);
// Moves from the current value to `target` over `seconds`; no time (or a target equal to the
// current value) jumps at once. False when the target is not finite (nothing changes).
bool advTweenStart(AdvTween* t, float target, float seconds);
bool advTweenStartFrom(AdvTween* t, float from, float to, float seconds);
bool advTweenStartBy(AdvTween* t, float delta, float seconds);
// Target and step only; current and start stay. False (nothing changes) for a non-finite value.
bool advTweenSetTargetStep(AdvTween* t, float target, float step);
// One frame: current += step x 60 / frame rate, ending exactly at the target once it is reached or
// passed.
void advTweenStep(AdvTween* t);
// The same with the step multiplied by `factor` (skip mode runs the event wait at 2).
void advTweenStepScaled(AdvTween* t, float factor);
// True while current differs from target (also when either is not a number).
bool advTweenIsMoving(const AdvTween* t);
