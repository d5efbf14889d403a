/*
 * Holds a flock() on an open file for as long as fd_ is valid; the lock, not the file's existence,
 * marks the instance, so release() leaves the file in place.
 */
#include "platform/os/InstanceLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "base/Log.h"

namespace platform::os {

InstanceLock::InstanceLock(std::string path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::tryAcquire() {
  // A second flock() through a new descriptor would conflict with our own lock, so a repeated call
  // stops here.
  if (fd_ >= 0) return true;
  // O_NOFOLLOW: the lock may sit in a shared folder, where a planted link must not redirect it.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    QV_LOG_ERROR("instance lock: cannot open \"%s\": %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // EWOULDBLOCK just means another holder has it, so it is not logged.
    if (error != EWOULDBLOCK) {
      QV_LOG_ERROR("instance lock: cannot lock \"%s\": %s", path_.c_str(), std::strerror(error));
    }
    return false;
  }
  fd_ = fd;
  return true;
}

void InstanceLock::release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

}  // namespace platform::os
