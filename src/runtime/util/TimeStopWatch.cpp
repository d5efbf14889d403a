/*
 * Measures elapsed time as preset_ plus the distance from base_ to now, or to pauseInstant_ while
 * paused. Resuming moves base_ forward by the length of the pause, which keeps paused time out of
 * the reading. The limit is applied only when GetTime reads, so the stored instants are not
 * changed by it and a higher limit shows the full time again.
 */
#include "runtime/util/TimeStopWatch.h"

#include <algorithm>

#include "sources/kernel/Kernel.h"

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kMaxLimitHours = 10000000;
// One hour below the limit's cap, so the largest preset, 9,999,999:59:59, still fits under a limit
// of 10,000,000 hours.
constexpr uint64_t kMaxPresetHours = 9999999;

}  // namespace

TimeInstant CTimeStopWatch::Now() {
  const uint64_t micros = kernelGetTimeMicro();
  // 2,345,678 microseconds become 2 s and 345,678,000 ns.
  return {micros / 1000000, (micros % 1000000) * 1000};
}

// Excess nanoseconds are carried into seconds before comparing. When a's fraction is the smaller,
// one second is borrowed: 5.2 s - 3.7 s gives 5 - 3 - 1 = 1 s and 500,000,000 ns.
TimeInstant CTimeStopWatch::Difference(const TimeInstant& a, const TimeInstant& b) {
  const uint64_t an = a.nanoseconds % kNanosPerSecond, bn = b.nanoseconds % kNanosPerSecond;
  const uint64_t as = a.seconds + a.nanoseconds / kNanosPerSecond;
  const uint64_t bs = b.seconds + b.nanoseconds / kNanosPerSecond;
  if (as < bs || (as == bs && an < bn)) return {};
  if (an >= bn) return {as - bs, an - bn};
  return {as - bs - 1, an + kNanosPerSecond - bn};
}

// The fractions are added first and their carry goes to the seconds: 1.7 s + 2.6 s gives 4 s and
// 300,000,000 ns.
TimeInstant CTimeStopWatch::Sum(const TimeInstant& a, const TimeInstant& b) {
  const uint64_t nanos = a.nanoseconds % kNanosPerSecond + b.nanoseconds % kNanosPerSecond;
  return {a.seconds + b.seconds + a.nanoseconds / kNanosPerSecond + b.nanoseconds / kNanosPerSecond +
              nanos / kNanosPerSecond,
          nanos % kNanosPerSecond};
}

// Hours are not wrapped into days. 3725 seconds split into 1, 2 and 5.
void CTimeStopWatch::SplitSeconds(uint64_t seconds, uint64_t* hours, uint32_t* minutes, uint32_t* secs) {
  if (hours) *hours = seconds / 3600;
  if (minutes) *minutes = static_cast<uint32_t>(seconds / 60 % 60);
  if (secs) *secs = static_cast<uint32_t>(seconds % 60);
}

void CTimeStopWatch::SplitNanoseconds(uint64_t nanoseconds, uint32_t* millis, uint32_t* micros,
                                      uint32_t* nanos) {
  if (millis) *millis = static_cast<uint32_t>(nanoseconds / 1000000 % 1000);
  if (micros) *micros = static_cast<uint32_t>(nanoseconds / 1000 % 1000);
  if (nanos) *nanos = static_cast<uint32_t>(nanoseconds % 1000);
}

// A fresh start drops the preset. After SetTime on a stopped watch the watch counts as paused, so
// Run resumes from the set time instead.
bool CTimeStopWatch::Run() {
  if (!running_) {
    base_ = Now();
    pauseInstant_ = {};
    preset_ = {};
    running_ = true;
    paused_ = false;
  } else if (paused_) {
    // With base_ at 10 s, a pause at 15 s and a resume at 21 s, base_ becomes 16 s and the reading
    // goes on from 5 s.
    base_ = Sum(base_, Difference(Now(), pauseInstant_));
    paused_ = false;
  }
  return true;
}

// A second call keeps the first pause instant, so the reading stays frozen where it was.
bool CTimeStopWatch::Pause() {
  if (!paused_) {
    pauseInstant_ = Now();
    paused_ = true;
  }
  return paused_;
}

bool CTimeStopWatch::Stop() {
  running_ = false;
  return true;
}

bool CTimeStopWatch::GetTime(uint32_t* hours, uint32_t* minutes, uint32_t* seconds, uint32_t* milliseconds,
                             uint32_t* microseconds, uint32_t* nanoseconds) const {
  TimeInstant t;
  // A zero limit leaves nothing below it to show; read zero rather than wrap round.
  if (running_ && limit_ != 0) {
    t = Sum(Difference(paused_ ? pauseInstant_ : Now(), base_), preset_);
    // With a limit of 60 s the reading holds at 59 s and 999,999,999 ns.
    if (t.seconds >= limit_) t = {limit_ - 1, kNanosPerSecond - 1};
  }
  uint64_t h;
  SplitSeconds(t.seconds, &h, minutes, seconds);
  if (hours) *hours = static_cast<uint32_t>(h);
  SplitNanoseconds(t.nanoseconds, milliseconds, microseconds, nanoseconds);
  return true;
}

bool CTimeStopWatch::SetTime(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t milliseconds,
                             uint32_t microseconds, uint32_t nanoseconds) {
  base_ = Now();
  preset_.seconds = std::min<uint64_t>(hours, kMaxPresetHours) * 3600 + std::min(minutes, 59u) * 60 +
                    std::min(seconds, 59u);
  preset_.nanoseconds = (std::min(milliseconds, 999u) * 1000ull + std::min(microseconds, 999u)) * 1000 +
                        std::min(nanoseconds, 999u);
  // While paused, pauseInstant_ must equal the new base_, so that their difference is zero and the
  // reading is exactly the preset.
  if (!running_) {
    running_ = true;
    paused_ = true;
    pauseInstant_ = base_;
  } else if (paused_) {
    pauseInstant_ = base_;
  }
  return true;
}

void CTimeStopWatch::SetLimitHours(uint32_t hours) {
  limit_ = std::min<uint64_t>(hours, kMaxLimitHours) * 3600;
}

void CTimeStopWatch::SetLimitMinutes(uint32_t minutes) { limit_ = std::min(minutes, 60u) * 60ull; }

// The lower bound of 1 keeps this setter from making a zero limit, at which GetTime reads 0.
void CTimeStopWatch::SetLimitSeconds(uint32_t seconds) { limit_ = std::clamp(seconds, 1u, 60u); }

void CTimeStopWatch::SetLimit(uint32_t hours, uint32_t minutes, uint32_t seconds) {
  limit_ =
      std::min<uint64_t>(hours, kMaxLimitHours) * 3600 + std::min(minutes, 59u) * 60 + std::min(seconds, 59u);
}
