#include "runtime/util/SafeObject.h"

#include <atomic>
#include <cstring>

#include "base/Log.h"
#include "sources/kernel/Kernel.h"

namespace {
constexpr uint32_t kMutexAttributes = 2;  // re-entrant

// Lock and Unlock run on every thread that shares the object, and Unlock's result comes after the
// mutex is released, so the result word is stored atomically.
int32_t storeSafeObjectResult(int32_t& word, int32_t result) {
  std::atomic_ref<int32_t>(word).store(result, std::memory_order_relaxed);
  return result;
}
}  // namespace

bool mtSafeObject::Init() {
  std::memset(options_, 0, sizeof(options_));
  mutexId_ = kernelCreateMutex("mtSafeObject", kMutexAttributes, 0, nullptr);
  lastResult_ = mutexId_;
  return mutexId_ >= 0;
}

bool mtSafeObject::Term() {
  if (mutexId_ < 0) return false;
  lastResult_ = kernelDeleteMutex(mutexId_);
  mutexId_ = -1;
  return lastResult_ >= 0;
}

bool mtSafeObject::Lock() {
  return storeSafeObjectResult(lastResult_, kernelLockMutex(mutexId_, 1, nullptr)) >= 0;
}

bool mtSafeObject::Unlock() {
  return storeSafeObjectResult(lastResult_, kernelUnlockMutex(mutexId_, 1)) >= 0;
}

bool mtSafeObject::TraceLock(const char* caller) {
  if (caller)
    QV_LOG_DEBUG("lock  (%08X) : %s", static_cast<uint32_t>(mutexId_), caller);
  else
    QV_LOG_DEBUG("lock  (%08X)", static_cast<uint32_t>(mutexId_));
  return Lock();
}

bool mtSafeObject::TraceUnlock(const char* caller) {
  if (caller)
    QV_LOG_DEBUG("unlock(%08X) : %s", static_cast<uint32_t>(mutexId_), caller);
  else
    QV_LOG_DEBUG("unlock(%08X)", static_cast<uint32_t>(mutexId_));
  return Unlock();
}
