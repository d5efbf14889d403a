/*
 * Points the platform's microsecond clock at this object for its lifetime and clears the override
 * when it goes.
 */
#include "FakeClock.h"

#include "platform/os/Clock.h"

namespace qvtest {

FakeClock::FakeClock(uint64_t startMicros) : micros_(startMicros) {
  platform::os::setMicroClockOverride(
      [](void* self) { return static_cast<FakeClock*>(self)->now(); }, this);
}

FakeClock::~FakeClock() { platform::os::setMicroClockOverride(nullptr, nullptr); }

}  // namespace qvtest
