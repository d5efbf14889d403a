#pragma once
// Waits (up to five seconds, generous for a loaded machine) for a counter another thread raises.

#include <atomic>
#include <chrono>
#include <thread>

namespace qvtest {

// True when `value` reached `expected`; false when it stayed below or went past it.
inline bool eventually(const std::atomic<int>& value, int expected) {
  for (int i = 0; i < 5000 && value.load() < expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value.load() == expected;
}

}  // namespace qvtest
