#pragma once
// OS threads that can be created suspended: the body runs only after start(), and a thread destroyed
// before it was ever started ends without running its body. A thread keeps its exit code after it
// ended; waits take a timeout in microseconds.

#include <cstdint>
#include <memory>

namespace platform::os {

// Pass as a timeout to wait without limit.
constexpr int64_t kWaitForever = -1;

enum class ThreadPriority { AboveNormal, Normal, BelowNormal };

using ThreadBodyFn = int32_t (*)(void* context);

class Thread {
 public:
  // Creates the OS thread; the body runs at once unless startSuspended. Null when the OS refused.
  static std::unique_ptr<Thread> create(ThreadBodyFn body, void* context, bool startSuspended);

  // Not yet started: the thread ends without running its body. Still running: the thread goes on
  // alone (it owns what it needs) and its result is dropped.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Lets a suspended thread run. False when it was started already.
  bool start();
  bool hasStarted() const;
  bool hasEnded() const;
  // The body's result, or the code given to exitCurrentThread; 0 while running.
  int32_t exitCode() const;
  // True when the thread ended within the timeout (kWaitForever: no limit).
  bool wait(int64_t timeoutMicros = kWaitForever) const;

  // The OS id of the thread (as currentThreadId() reports it on that thread).
  uint32_t osThreadId() const;

  // Names the thread for the OS (ps, top, /proc, debuggers), cut to the 15 characters it keeps.
  void setName(const char* name);

  // Recorded as a scheduling hint; nothing here needs privileges.
  void setPriority(ThreadPriority priority);
  ThreadPriority priority() const;

  struct State;

 private:
  explicit Thread(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// Ends the calling thread with the exit code; objects on its stack are destroyed on the way out.
[[noreturn]] void exitCurrentThread(int32_t exitCode);

// Names the calling thread for the OS, as Thread::setName does.
void setCurrentThreadName(const char* name);

// The OS id of the calling thread.
uint32_t currentThreadId();

}  // namespace platform::os
