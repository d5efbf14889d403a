#pragma once
// Events a thread can wait on. An auto-reset event releases one waiter per set() and clears itself
// as that waiter wakes; a manual-reset event stays set, releasing every waiter, until reset().

#include <cstdint>
#include <memory>

#include "platform/os/Thread.h"

namespace platform::os {

enum class EventReset { Auto, Manual };

class Event {
 public:
  explicit Event(EventReset mode, bool initiallySet = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // True when the event was set within the timeout (kWaitForever: no limit).
  bool wait(int64_t timeoutMicros = kWaitForever);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::os
