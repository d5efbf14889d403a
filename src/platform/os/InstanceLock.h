#pragma once
// Single-instance guard: an exclusive lock on a per-user lock file. The OS drops the lock when the
// process ends however it ends, so a crash never leaves a stale guard behind.

#include <string>

namespace platform::os {

class InstanceLock {
 public:
  // The lock file is created (mode 0600) at `path` on the first tryAcquire.
  explicit InstanceLock(std::string path);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this holder now has the lock, i.e. no other instance holds it. Never blocks.
  bool tryAcquire();
  void release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace platform::os
