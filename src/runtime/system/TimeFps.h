#pragma once
// The frame clock: measures each frame on the kernel's microsecond clock and turns it into the
// number of target-rate frames the frame spanned, carrying the fraction over, so that everything that
// advances per frame counts in sixtieths of a second whatever the real rate is.

#include <cstdint>

class CTimeFPS {
 public:
  virtual ~CTimeFPS() = default;

  // Every field 0.
  void Reset();
  // The target rate clamped to 10..60 frames per second; 0 or less gives 60.
  void SetFrameRate(float rate);
  // Pretends every frame lasts 1/rate seconds; 0 or less measures real time again.
  void SetFixedRate(float rate);
  // Ends a frame: measures it (at least 3 frames per second, no upper bound) and moves the step
  // accumulator on.
  void Tick();
  // A stopwatch whose time does not count as frame time.
  void MarkTime();
  uint64_t AddSinceMark();

  float GetRate() const { return measuredRate_; }
  // The step accumulator cut towards zero.
  int32_t GetSteps() const { return static_cast<int32_t>(stepAccumulator_); }
  float GetStepAccumulator() const { return stepAccumulator_; }
  float GetFixedRate() const;
  bool IsFixedPeriod() const { return fixedPeriod_ != 0; }
  uint32_t GetTargetPeriod() const { return targetPeriod_; }
  float GetTargetRate() const { return targetRate_; }
  uint64_t GetLastFrameTime() const { return lastFrameTime_; }

 private:
  uint64_t lastFrameTime_ = 0;
  uint64_t markTime_ = 0;
  float measuredRate_ = 0.0f;
  uint32_t fixedPeriod_ = 0;  // microseconds; 0 measures real time
  uint32_t targetPeriod_ = 0;  // microseconds; 0 means no target
  float targetRate_ = 0.0f;
  float stepAccumulator_ = 0.0f;
};
