#pragma once
// Play-time clock: counts from a preset time on the kernel's microsecond clock, can pause, and stops
// showing more than its limit (just under it).

#include <cstdint>

struct TimeInstant {
  uint64_t seconds = 0;
  uint64_t nanoseconds = 0;  // below 1,000,000,000
};

class CTimeStopWatch {
 public:
  static constexpr uint64_t kDefaultLimitSeconds = 36000000;  // 10,000 hours

  CTimeStopWatch() = default;
  virtual ~CTimeStopWatch() = default;

  // Starts a stopped watch from zero, resumes a paused one; a running watch goes on. True.
  bool Run();
  // Returns the paused flag.
  bool Pause();
  // The time reads 0 from now on. True.
  bool Stop();
  bool IsRunning() const { return running_; }
  bool IsPaused() const { return paused_; }

  // Any output may be null. All 0 while not running. True.
  bool GetTime(uint32_t* hours, uint32_t* minutes, uint32_t* seconds, uint32_t* milliseconds,
               uint32_t* microseconds, uint32_t* nanoseconds) const;
  // Each part is clamped to its unit (59 minutes, 999 ms ...). A stopped watch comes back running and
  // paused at the time set; a paused one stays paused there; a running one counts on from it. True.
  bool SetTime(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t milliseconds,
               uint32_t microseconds, uint32_t nanoseconds);

  void SetLimitHours(uint32_t hours);
  void SetLimitMinutes(uint32_t minutes);
  void SetLimitSeconds(uint32_t seconds);
  void SetLimit(uint32_t hours, uint32_t minutes, uint32_t seconds);
  uint64_t GetLimitSeconds() const { return limit_; }

  // Time arithmetic on instants.
  static TimeInstant Now();
  // a - b, or zero when b is later.
  static TimeInstant Difference(const TimeInstant& a, const TimeInstant& b);
  static TimeInstant Sum(const TimeInstant& a, const TimeInstant& b);
  static void SplitSeconds(uint64_t seconds, uint64_t* hours, uint32_t* minutes, uint32_t* secs);
  static void SplitNanoseconds(uint64_t nanoseconds, uint32_t* millis, uint32_t* micros, uint32_t* nanos);

 private:
  TimeInstant base_;
  TimeInstant pauseInstant_;
  TimeInstant preset_;
  uint64_t limit_ = kDefaultLimitSeconds;
  bool running_ = false;
  bool paused_ = false;
};
