#include "runtime/system/TimeFps.h"

#include <cmath>
#include <limits>

#include "sources/kernel/Kernel.h"

namespace {

constexpr double kMicrosPerSecond = 1000000.0;
constexpr uint32_t kSlowestPeriod = 100000;  // 10 frames per second
constexpr uint32_t kFastestPeriod = 16666;   // 60 frames per second, truncated
constexpr float kSlowestMeasuredRate = 3.0f;
constexpr float kWholeStepTolerance = 0.001f;

}  // namespace

void CTimeFPS::Reset() {
  lastFrameTime_ = 0;
  markTime_ = 0;
  measuredRate_ = 0.0f;
  fixedPeriod_ = 0;
  targetPeriod_ = 0;
  targetRate_ = 0.0f;
  stepAccumulator_ = 0.0f;
}

void CTimeFPS::SetFrameRate(float rate) {
  if (rate > 0.0f) {
    const double period = kMicrosPerSecond / rate;
    targetPeriod_ = period >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(period);
    targetRate_ = rate;
  } else {
    targetPeriod_ = 0;
    targetRate_ = 0.0f;
  }
  if (targetPeriod_ > kSlowestPeriod) {
    targetPeriod_ = kSlowestPeriod;
    targetRate_ = 10.0f;
  }
  if (targetPeriod_ < kFastestPeriod) {
    targetPeriod_ = kFastestPeriod;
    targetRate_ = 60.0f;
  }
}

void CTimeFPS::SetFixedRate(float rate) {
  if (rate > 0.0f) {
    const double period = kMicrosPerSecond / rate;
    fixedPeriod_ = period >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(period);
  } else {
    fixedPeriod_ = 0;
  }
}

float CTimeFPS::GetFixedRate() const {
  return fixedPeriod_ != 0 ? static_cast<float>(kMicrosPerSecond / fixedPeriod_) : 0.0f;
}

void CTimeFPS::Tick() {
  const uint64_t now = kernelGetTimeMicro();
  if (fixedPeriod_ != 0) {
    measuredRate_ = static_cast<float>(kMicrosPerSecond / fixedPeriod_);
  } else {
    // Two ticks on the same microsecond measure an infinite rate; the step of that frame is then 0.
    const uint64_t elapsed = now - lastFrameTime_;
    measuredRate_ = elapsed == 0 ? std::numeric_limits<float>::infinity()
                                 : static_cast<float>(kMicrosPerSecond / static_cast<double>(elapsed));
    if (measuredRate_ < kSlowestMeasuredRate) measuredRate_ = kSlowestMeasuredRate;
  }
  lastFrameTime_ = now;
  if (targetPeriod_ != 0) {
    const float carried = stepAccumulator_ - static_cast<float>(static_cast<int64_t>(stepAccumulator_));
    stepAccumulator_ = carried + targetRate_ / measuredRate_;
    // A steady rate whose period is not a whole number of microseconds lands a hair below or above
    // whole steps (60 / 60.0024 = 0.99996); such a value counts as the whole number, or a steady 60
    // frames per second would now and then give a frame of 0 steps.
    const float whole = std::round(stepAccumulator_);
    if (std::fabs(stepAccumulator_ - whole) < kWholeStepTolerance) stepAccumulator_ = whole;
  } else {
    stepAccumulator_ = 1.0f;
  }
}

void CTimeFPS::MarkTime() { markTime_ = kernelGetTimeMicro(); }

uint64_t CTimeFPS::AddSinceMark() {
  const uint64_t elapsed = kernelGetTimeMicro() - markTime_;
  lastFrameTime_ += elapsed;
  return elapsed;
}
