#pragma once
// Lock object that the engine's shared services wrap around a kernel mutex. The mutex is re-entrant
// for the thread that holds it; every Lock needs its own Unlock.

#include <cstdint>

class mtSafeObject {
 public:
  mtSafeObject() = default;
  mtSafeObject(const mtSafeObject&) = delete;
  mtSafeObject& operator=(const mtSafeObject&) = delete;

  // Creates the kernel mutex; false when the kernel refused it.
  bool Init();
  // Deletes the mutex; false when there was none or the kernel refused.
  bool Term();

  bool Lock();
  bool Unlock();
  // The same with a debug log line naming the mutex (and the caller, when given) before the call.
  bool TraceLock(const char* caller = nullptr);
  bool TraceUnlock(const char* caller = nullptr);

  int32_t mutexId() const { return mutexId_; }
  int32_t lastResult() const { return lastResult_; }

 private:
  int32_t mutexId_ = -1;
  uint8_t options_[8] = {};
  int32_t lastResult_ = 0;
};

// Holds an mtSafeObject locked for one scope.
class mtSafeObjectGuard {
 public:
  explicit mtSafeObjectGuard(mtSafeObject& object) : object_(object) { object_.Lock(); }
  ~mtSafeObjectGuard() { object_.Unlock(); }
  mtSafeObjectGuard(const mtSafeObjectGuard&) = delete;
  mtSafeObjectGuard& operator=(const mtSafeObjectGuard&) = delete;

 private:
  mtSafeObject& object_;
};
