#pragma once
// Scripted monotonic clock: while one exists, platform::os::monotonicMicros() (and everything built
// on it, such as kernelGetTimeMicro) reads this value instead of the real clock.

#include <atomic>
#include <cstdint>

namespace qvtest {

class FakeClock {
 public:
  explicit FakeClock(uint64_t startMicros = 1000000);
  ~FakeClock();
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  uint64_t now() const { return micros_.load(); }
  void set(uint64_t micros) { micros_.store(micros); }
  void advanceMicros(uint64_t micros) { micros_.fetch_add(micros); }
  void advanceMillis(uint64_t millis) { advanceMicros(millis * 1000); }
  // One frame at the given rate (1,000,000 / fps microseconds, rounded down).
  void advanceFrame(double fps) { advanceMicros(static_cast<uint64_t>(1000000.0 / fps)); }

 private:
  std::atomic<uint64_t> micros_;
};

}  // namespace qvtest
