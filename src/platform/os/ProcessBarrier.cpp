#include "platform/os/ProcessBarrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "base/Log.h"

namespace platform::os {

namespace {

long membarrier(int command) { return ::syscall(__NR_membarrier, command, 0, 0); }

bool registerOnce() {
  const long supported = membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || !(supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) ||
      membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0) {
    QV_LOG_DEBUG("os: no process-wide memory barrier; locks take the plain path");
    return false;
  }
  return true;
}

}  // namespace

bool processBarrierAvailable() {
  static const bool available = registerOnce();
  return available;
}

void processBarrier() {
  if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
    // Registration succeeded, so this cannot fail short of a broken kernel; without the barrier the
    // pairing lock would be unsafe, so stop rather than go on.
    QV_LOG_ERROR("os: the process-wide memory barrier failed");
    std::abort();
  }
}

}  // namespace platform::os
