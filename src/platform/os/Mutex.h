#pragma once
// Locks for code that may re-enter them on the same thread: a plain re-entrant lock (a critical
// section), and a re-entrant mutex that knows its owner, so an unlock from another thread is refused
// instead of corrupting the lock.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/os/Thread.h"

namespace platform::os {

class RecursiveMutex {
 public:
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  bool tryLock() { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

class OwnedMutex {
 public:
  OwnedMutex();
  ~OwnedMutex();
  OwnedMutex(const OwnedMutex&) = delete;
  OwnedMutex& operator=(const OwnedMutex&) = delete;

  // Every successful lock needs its own unlock. False when the timeout passed first.
  bool lock(int64_t timeoutMicros = kWaitForever);
  bool tryLock() { return lock(0); }
  // False (and nothing changes) when the calling thread does not own the mutex.
  bool unlock();
  bool ownedByCaller() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::os
