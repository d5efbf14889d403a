/*
 * Runs a body function on a std::thread behind a gate, so that a thread can be created suspended
 * and released or cancelled later. The Thread object and the running thread share one State
 * through shared_ptr, so either may go away first. Changes to the gate, the OS id and the end flag
 * are made under the state's mutex and announced on one condition variable, which start, wait,
 * osThreadId and the destructor build on. A thread-local pointer lets exitCurrentThread find the
 * state of the thread it runs on.
 */
#include "platform/os/Thread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/Log.h"
#include "platform/os/CrashSignals.h"

namespace platform::os {

struct Thread::State {
  // A gate leaves Closed once, for Open or Cancelled, and never changes again.
  enum class Gate { Closed, Open, Cancelled };

  ThreadBodyFn body = nullptr;
  void* context = nullptr;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Gate gate = Gate::Closed;
  int32_t exitCode = 0;  // written by the thread itself, read once `ended` is seen
  uint32_t osThreadId = 0;

  std::atomic<bool> ended{false};  // set under the mutex, so waiters on `changed` never miss it
  std::atomic<ThreadPriority> priority{ThreadPriority::Normal};

  // The running thread object that owns the members above.
  std::thread thread;
};

namespace {

thread_local Thread::State* tCurrent = nullptr;

void nameThread(pthread_t thread, const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  char kept[16] = {};  // the kernel keeps 15 characters and refuses longer names outright
  // The array starts zeroed and its last byte is never written, so a cut name stays terminated:
  // "renderWorkerThread" becomes "renderWorkerThr".
  std::strncpy(kept, name, sizeof kept - 1);
  pthread_setname_np(thread, kept);
}

// Publishes the end of the body even when the thread leaves through exitCurrentThread, whose stack
// unwinding runs this destructor.
struct EndNotice {
  Thread::State* state;
  ~EndNotice() {
    tCurrent = nullptr;
    std::lock_guard<std::mutex> lock(state->mutex);
    state->ended.store(true, std::memory_order_release);
    state->changed.notify_all();
  }
};

// Takes the pointer by value: this copy keeps the state alive after the Thread object has been
// destroyed and the thread detached.
void runThread(std::shared_ptr<Thread::State> state) {
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    // Published before the gate is checked, so osThreadId() also answers for a thread that is
    // still suspended.
    state->osThreadId = currentThreadId();
    state->changed.notify_all();
    state->changed.wait(lock, [&] { return state->gate != Thread::State::Gate::Closed; });
    // Leaves before the end notice exists, so a cancelled thread never runs its body and never
    // reports an end.
    if (state->gate == Thread::State::Gate::Cancelled) return;
  }
  CrashThreadStack crashStack;
  // Declared after crashStack and therefore destroyed first: the end is announced while crashStack
  // still exists.
  EndNotice notice{state.get()};
  tCurrent = state.get();
  state->exitCode = state->body(state->context);
}

}  // namespace

std::unique_ptr<Thread> Thread::create(ThreadBodyFn body, void* context, bool startSuspended) {
  if (body == nullptr) {
    QV_LOG_ERROR("thread: no body given");
    return nullptr;
  }
  auto state = std::make_shared<State>();
  state->body = body;
  state->context = context;
  // No lock is needed yet, because the new thread does not exist until the next step.
  if (!startSuspended) state->gate = State::Gate::Open;
  // std::thread reports an OS refusal (no more threads) by exception; keep it inside this layer.
  try {
    state->thread = std::thread(runThread, state);
  } catch (const std::system_error& error) {
    QV_LOG_ERROR("thread: the OS refused a new thread (%s)", error.what());
    return nullptr;
  }
  return std::unique_ptr<Thread>(new Thread(std::move(state)));
}

Thread::Thread(std::shared_ptr<State> state) : state_(std::move(state)) {}

Thread::~Thread() {
  bool finished;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A thread that was never started would wait at the gate forever, so it is told to leave,
    // which also keeps the join below short.
    if (state_->gate == State::Gate::Closed) {
      state_->gate = State::Gate::Cancelled;
      state_->changed.notify_all();
    }
    finished = state_->gate == State::Gate::Cancelled || state_->ended.load();
  }
  if (!state_->thread.joinable()) return;
  // Joins only when the thread is done or about to return. A running body is detached instead of
  // blocking the destructor, and so is a thread that destroys its own Thread object, since joining
  // itself would deadlock.
  if (finished && state_->thread.get_id() != std::this_thread::get_id()) {
    state_->thread.join();
  } else {
    state_->thread.detach();
  }
}

bool Thread::start() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Also false on a second call, or when the thread was created without being suspended.
  if (state_->gate != State::Gate::Closed) return false;
  state_->gate = State::Gate::Open;
  state_->changed.notify_all();
  return true;
}

bool Thread::hasStarted() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->gate == State::Gate::Open;
}

bool Thread::hasEnded() const { return state_->ended.load(std::memory_order_acquire); }

int32_t Thread::exitCode() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Gives 0 until the body has ended, so a 0 alone does not tell success from still running;
  // hasEnded() does.
  return state_->ended.load() ? state_->exitCode : 0;
}

bool Thread::wait(int64_t timeoutMicros) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (timeoutMicros < 0) {
    // On a thread that is still suspended this blocks until another thread calls start() and the
    // body ends.
    state_->changed.wait(lock, [&] { return state_->ended.load(); });
    return true;
  }
  return state_->changed.wait_for(lock, std::chrono::microseconds(timeoutMicros),
                                  [&] { return state_->ended.load(); });
}

uint32_t Thread::osThreadId() const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return state_->osThreadId != 0; });
  return state_->osThreadId;
}

void Thread::setName(const char* name) {
  // Only the destructor joins or detaches, so the handle stays valid here even after the body has
  // ended.
  if (state_->thread.joinable()) nameThread(state_->thread.native_handle(), name);
}

// Only stores the value for priority() to read back; it makes no call to the scheduler.
void Thread::setPriority(ThreadPriority priority) { state_->priority.store(priority); }

ThreadPriority Thread::priority() const { return state_->priority.load(); }

void exitCurrentThread(int32_t exitCode) {
  // On a thread that create() did not start the pointer is null, and the exit code is dropped.
  if (tCurrent != nullptr) tCurrent->exitCode = exitCode;
  // pthread_exit unwinds the stack, so the end notice and every destructor on the way still run.
  pthread_exit(nullptr);
}

void setCurrentThreadName(const char* name) { nameThread(pthread_self(), name); }

uint32_t currentThreadId() { return static_cast<uint32_t>(gettid()); }

}  // namespace platform::os
