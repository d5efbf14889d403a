/*
 * Serves elapsed time, game time and calendar time, each from a real clock or a replacement.
 * gameMicros forwards to monotonicMicros until the frame-driven flag is set, then adds a frame
 * counter to a stored base. localTimeNow goes through unixMicrosNow and localTimeFromUnixMicros
 * unless it is overridden. The shared state is held in atomics, so reading a clock takes no lock
 * here.
 */
#include "platform/os/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::os {
namespace {

// Function and context sit in one record behind one pointer, so a reader can never pair a new
// function with an old context.
struct MicroOverride {
  MicroClockFn fn;
  void* context;
};
struct LocalOverride {
  LocalTimeFn fn;
  void* context;
};

std::atomic<const MicroOverride*> gMicroOverride{nullptr};

// The frame-driven game clock counts nanoseconds, so 60 frames make a second exactly enough.
std::atomic<bool> gFrameDriven{false};
std::atomic<uint64_t> gFrameClockBaseMicros{0};
std::atomic<uint64_t> gFrameClockNanos{0};
std::atomic<const LocalOverride*> gLocalOverride{nullptr};
// Overrides are installed rarely (tests); each install keeps one tiny record for the life of the
// process so readers on other threads never see a freed one.
template <typename Record>
const Record* keep(const Record& record) {
  static std::mutex mutex;
  static auto* kept = new std::vector<const Record*>();  // reachable, so leak checkers stay quiet
  const Record* copy = new Record(record);
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(copy);
  return copy;
}

// tm counts years from 1900 and months from 0: tm_year 126 with tm_mon 0 becomes 2026 and 1.
LocalTime fromTm(const tm& t, int millisecond) {
  return LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,   t.tm_hour,
                   t.tm_min,         t.tm_sec,     millisecond, t.tm_wday};
}

}  // namespace

uint64_t monotonicMicros() {
  const MicroOverride* o = gMicroOverride.load(std::memory_order_acquire);
  // An override reaches gameMicros too, both in real time and as the base taken when the
  // frame-driven clock starts.
  if (o != nullptr) return o->fn(o->context);
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

void setMicroClockOverride(MicroClockFn clock, void* context) {
  gMicroOverride.store(clock != nullptr ? keep(MicroOverride{clock, context}) : nullptr,
                       std::memory_order_release);
}

uint64_t gameMicros() {
  if (!gFrameDriven.load(std::memory_order_acquire)) return monotonicMicros();
  // Dividing the sum, not each frame, keeps the fractions: three frames at 60 per second are
  // 50000001 ns, so 50000 microseconds, where three truncated steps of 16666 would give 49998.
  return gFrameClockBaseMicros.load(std::memory_order_relaxed) +
         gFrameClockNanos.load(std::memory_order_acquire) / 1000;
}

void setFrameDrivenClock(bool on) {
  // Counter and base are stored before the flag's release store, so a thread that sees the flag on
  // also sees both. Calling this again while on restarts the count from the current monotonic
  // time.
  if (on) {
    gFrameClockNanos.store(0, std::memory_order_relaxed);
    gFrameClockBaseMicros.store(monotonicMicros(), std::memory_order_relaxed);
  }
  gFrameDriven.store(on, std::memory_order_release);
}

bool frameDrivenClock() { return gFrameDriven.load(std::memory_order_acquire); }

void advanceFrameDrivenClock(float framesPerSecond) {
  if (!gFrameDriven.load(std::memory_order_acquire)) return;
  // NaN fails both comparisons and also becomes 60, so the division below never meets zero or NaN.
  const float rate = framesPerSecond >= 1.0f && framesPerSecond <= 1000.0f ? framesPerSecond : 60.0f;
  gFrameClockNanos.fetch_add(static_cast<uint64_t>(1e9 / rate + 0.5), std::memory_order_acq_rel);
}

int64_t unixMicrosNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

LocalTime localTimeFromUnixMicros(int64_t unixMicros) {
  int64_t seconds = unixMicros / 1000000;
  int64_t micros = unixMicros % 1000000;
  // Division rounds toward zero, so moments before 1970 need a borrow: -1 gives 0 seconds and -1
  // microseconds, which becomes -1 second and 999999, hence millisecond 999.
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  localtime_r(&t, &parts);
  return fromTm(parts, static_cast<int>(micros / 1000));
}

LocalTime localTimeNow() {
  const LocalOverride* o = gLocalOverride.load(std::memory_order_acquire);
  if (o != nullptr) return o->fn(o->context);
  return localTimeFromUnixMicros(unixMicrosNow());
}

void setLocalTimeOverride(LocalTimeFn clock, void* context) {
  gLocalOverride.store(clock != nullptr ? keep(LocalOverride{clock, context}) : nullptr,
                       std::memory_order_release);
}

void sleepMicros(uint64_t micros) { std::this_thread::sleep_for(std::chrono::microseconds(micros)); }

}  // namespace platform::os
