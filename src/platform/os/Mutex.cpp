/*
 * Builds a re-entrant lock from an owner and a depth, both guarded by an inner std::mutex that is
 * held only while they are read or changed. Waiters sleep on a condition variable until the depth
 * is back at zero.
 */
#include "platform/os/Mutex.h"

#include <chrono>
#include <condition_variable>
#include <thread>

namespace platform::os {

struct OwnedMutex::Impl {
  mutable std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  uint32_t depth = 0;
};

OwnedMutex::OwnedMutex() : impl_(std::make_unique<Impl>()) {}

OwnedMutex::~OwnedMutex() = default;

bool OwnedMutex::lock(int64_t timeoutMicros) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(impl_->mutex);
  if (impl_->depth > 0 && impl_->owner == self) {
    ++impl_->depth;
    return true;
  }
  const auto free = [&] { return impl_->depth == 0; };
  // A negative timeout waits without limit; zero tests the condition without sleeping, which
  // tryLock relies on.
  if (timeoutMicros < 0) {
    impl_->released.wait(lock, free);
  } else if (!impl_->released.wait_for(lock, std::chrono::microseconds(timeoutMicros), free)) {
    return false;
  }
  impl_->owner = self;
  impl_->depth = 1;
  return true;
}

bool OwnedMutex::unlock() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->depth == 0 || impl_->owner != std::this_thread::get_id()) return false;
  // After two locks by one thread the depth goes 2, 1, 0, and only the last step wakes a waiter.
  if (--impl_->depth == 0) {
    impl_->owner = std::thread::id();
    impl_->released.notify_one();
  }
  return true;
}

bool OwnedMutex::ownedByCaller() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->depth > 0 && impl_->owner == std::this_thread::get_id();
}

}  // namespace platform::os
