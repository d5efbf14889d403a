#pragma once
// Monotonic microsecond clock, the game clock and wall-clock time. Tests replace the monotonic clock
// with a fake (tests/support/FakeClock.h) so frame steps and timers run on a scripted timeline.

#include <cstdint>

namespace platform::os {

// Microseconds since an arbitrary start; never goes backwards.
uint64_t monotonicMicros();

using MicroClockFn = uint64_t (*)(void* context);
// Replaces the monotonic clock for this process; nullptr restores the real one.
void setMicroClockOverride(MicroClockFn clock, void* context);

// The game clock: what the frame clock, the game's timers, movie playback and sound players measure
// time by. Normally it is the monotonic clock. Frame-driven, it stands still during a frame and moves
// on by exactly one frame's time when the frame loop ends a frame, so a run does the same thing
// however fast the machine is (headless test runs). Waits for real work (I/O, threads, shutdown
// guards) keep to the monotonic clock.
uint64_t gameMicros();
// Frame-driven from now on, starting at the monotonic clock's current value; false goes back to
// real time.
void setFrameDrivenClock(bool on);
bool frameDrivenClock();
// Ends a frame of 1/framesPerSecond seconds on a frame-driven clock (a rate outside 1..1000 counts as
// 60); does nothing in real time.
void advanceFrameDrivenClock(float framesPerSecond);

struct LocalTime {
  int year;    // e.g. 2026
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..60
  int millisecond;
  int weekday;  // 0 = Sunday
};

// The local date and time now.
LocalTime localTimeNow();
// The local date and time of a moment given as microseconds since 1970-01-01 UTC.
LocalTime localTimeFromUnixMicros(int64_t unixMicros);
// Microseconds since 1970-01-01 UTC now.
int64_t unixMicrosNow();

using LocalTimeFn = LocalTime (*)(void* context);
// Replaces localTimeNow for this process; nullptr restores the real one.
void setLocalTimeOverride(LocalTimeFn clock, void* context);

// Sleeps the calling thread for at least the given time.
void sleepMicros(uint64_t micros);

}  // namespace platform::os
