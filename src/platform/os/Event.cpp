/*
 * Builds a waitable flag from a mutex, a condition variable and a bool: set() raises the flag and
 * wakes waiters, and wait() sleeps until it is up, lowering it again in auto mode.
 */
#include "platform/os/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::os {

struct Event::Impl {
  std::mutex mutex;
  std::condition_variable changed;
  EventReset mode;
  bool signalled;
};

Event::Event(EventReset mode, bool initiallySet) : impl_(std::make_unique<Impl>()) {
  impl_->mode = mode;
  impl_->signalled = initiallySet;
}

Event::~Event() = default;

void Event::set() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->signalled = true;
  if (impl_->mode == EventReset::Auto) {
    impl_->changed.notify_one();
  } else {
    impl_->changed.notify_all();
  }
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->signalled = false;
}

bool Event::wait(int64_t timeoutMicros) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // Checked before sleeping and after each wake-up, so an event that is already set returns at
  // once and a spurious wake-up goes back to sleep. A timeout of 0 just polls.
  const auto isSet = [&] { return impl_->signalled; };
  if (timeoutMicros < 0) {
    impl_->changed.wait(lock, isSet);
  } else if (!impl_->changed.wait_for(lock, std::chrono::microseconds(timeoutMicros), isSet)) {
    return false;
  }
  // The waiter that wakes takes an auto-reset signal with it, so one set() releases one waiter.
  if (impl_->mode == EventReset::Auto) impl_->signalled = false;
  return true;
}

}  // namespace platform::os
