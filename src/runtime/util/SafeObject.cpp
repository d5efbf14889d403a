#include "runtime/util/SafeObject.h"

#include <cstring>

#include "base/Log.h"
#include "sources/kernel/Kernel.h"

namespace {
constexpr uint32_t kMutexAttributes = 2;  // re-entrant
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
  lastResult_ = kernelLockMutex(mutexId_, 1, nullptr);
  return lastResult_ >= 0;
}

bool mtSafeObject::Unlock() {
  lastResult_ = kernelUnlockMutex(mutexId_, 1);
  return lastResult_ >= 0;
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
