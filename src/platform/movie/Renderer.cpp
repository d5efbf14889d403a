/*
 * Paces a stream against the graph's clock. The streaming thread comes in through the input pin's
 * receive or endOfStream, which hand over to the owner, and it blocks there in waitUntil until the
 * sample is due. Calls that change state or flush set their flags and then signal waitWake_, so
 * the blocked thread looks at the conditions again. The flags and times shared between them are
 * guarded by waitLock_, which is not held while derived classes render, drain or flush.
 */
#include "platform/movie/Renderer.h"

#include <algorithm>
#include <chrono>

#include "platform/os/Clock.h"

namespace platform::movie {

class RendererBase::Input : public InputPin {
 public:
  explicit Input(RendererBase* owner) : InputPin(owner, "In"), owner_(owner) {}
  MovieResult checkMediaType(const MediaType& type) override { return owner_->checkMediaType(type); }
  // The pin stores the type first; the answer that counts is the owner's, so a derived renderer
  // can still refuse it.
  MovieResult setMediaType(const MediaType& type) override {
    InputPin::setMediaType(type);
    return owner_->setMediaType(type);
  }
  MovieResult receive(MediaSample* sample) override { return owner_->receive(sample); }
  MovieResult endOfStream() override { return owner_->endOfStream(); }
  MovieResult beginFlush() override {
    owner_->beginFlush();
    return kMovieOk;
  }
  MovieResult endFlush() override {
    owner_->endFlush();
    return kMovieOk;
  }

 private:
  RendererBase* owner_;
};

RendererBase::RendererBase(const char* className) : Filter(className), input_(std::make_unique<Input>(this)) {}
RendererBase::~RendererBase() = default;

Pin* RendererBase::pin(int32_t n) { return n == 0 ? input_.get() : nullptr; }
InputPin* RendererBase::input() { return input_.get(); }

void RendererBase::wake() {
  std::lock_guard<std::mutex> lock(waitLock_);
  waitWake_.notify_all();
}

MovieResult RendererBase::stop() {
  // The base class goes first, so that a waiter woken below finds the new state; woken earlier, it
  // would go back to sleep for up to 50 ms.
  const MovieResult r = Filter::stop();
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    haveEnd_ = false;
    ended_ = false;
  }
  wake();
  onStateChange(FilterState::Stopped);
  return r;
}

MovieResult RendererBase::pause() {
  const MovieResult r = Filter::pause();
  wake();
  onStateChange(FilterState::Paused);
  return r;
}

MovieResult RendererBase::run(int64_t startTime) {
  const MovieResult r = Filter::run(startTime);
  wake();
  onStateChange(FilterState::Running);
  return r;
}

// Tells whether the clock may stand at streamTime without leaving this renderer behind. With a
// last sample ending at 400000, time 300000 gives true; at 400000, with no later wait pending, it
// gives false and wakes the waiter to take the next step.
bool RendererBase::caughtUp(int64_t streamTime) {
  std::lock_guard<std::mutex> lock(waitLock_);
  if (flushing_ || state() != FilterState::Running || !input_->isConnected() || ended_) return true;
  if ((waiting_ && waitingFor_ > streamTime) || (haveEnd_ && lastEnd_ > streamTime)) return true;
  waitWake_.notify_all();
  return false;
}

bool RendererBase::waitUntil(int64_t streamTime) {
  std::unique_lock<std::mutex> lock(waitLock_);
  waiting_ = true;
  waitingFor_ = streamTime;
  for (;;) {
    if (flushing_ || state() == FilterState::Stopped) break;
    // While paused or without a graph there is no due time to work out, so the loop looks again
    // every 50 ms unless woken. When running, 100-ns units divided by 10 give microseconds: 300000
    // units ahead is a 30000 microsecond wait, or 2000 on a frame-driven clock. The lower limit of
    // 1 keeps a tiny remainder from becoming a zero wait.
    int64_t waitMicros = 50000;
    if (state() == FilterState::Running && graph() != nullptr) {
      const int64_t now = graph()->streamTime();
      if (now >= streamTime) {
        waiting_ = false;
        return true;
      }
      // A frame-driven clock jumps at each frame's end; catchUp wakes a renderer it finds behind.
      waitMicros = std::clamp<int64_t>((streamTime - now) / 10, 1, platform::os::frameDrivenClock() ? 2000 : 50000);
    }
    waitWake_.wait_for(lock, std::chrono::microseconds(waitMicros));
  }
  waiting_ = false;
  return false;
}

MovieResult RendererBase::receive(MediaSample* sample) {
  if (sample == nullptr) return kMovieInvalidArg;
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    if (flushing_) return kMovieFalse;
  }
  if (state() == FilterState::Stopped) return kMovieWrongState;
  if (sample->preroll) return kMovieOk;
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    // A sample after an end of stream makes caughtUp judge this renderer by its times again.
    ended_ = false;
  }
  // A sample starting at 1000000 with a lead of 200000 is due at 800000. If the wait is cut short,
  // the sample is dropped unrendered. Samples without a time are rendered at once.
  if (sample->hasTime() && !waitUntil(sample->start() - lead())) return kMovieFalse;
  const MovieResult r = doRenderSample(sample);
  if (sample->hasTime()) {
    std::lock_guard<std::mutex> lock(waitLock_);
    // An end earlier than the start counts as the start, so endOfStream doesn't stop waiting
    // before the sample was due.
    lastEnd_ = std::max(sample->end(), sample->start());
    haveEnd_ = true;
  }
  return r;
}

MovieResult RendererBase::endOfStream() {
  int64_t end = 0;
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    if (flushing_) return kMovieOk;
    // With nothing timed rendered since the last flush or stop, the wait is for time 0.
    end = haveEnd_ ? lastEnd_ : 0;
  }
  if (state() == FilterState::Stopped) return kMovieOk;
  if (!waitUntil(end)) return kMovieOk;
  // Whatever the renderer still plays out (queued sound) ends before the stream counts as done, but
  // for a frame-driven clock, which moves on without regard to the sound device.
  while (!platform::os::frameDrivenClock() && !drained()) {
    // drained() is asked without the lock; the lock covers just the check of the flags and the 10
    // ms sleep, which a flush or stop cuts short.
    std::unique_lock<std::mutex> lock(waitLock_);
    if (flushing_ || state() == FilterState::Stopped) return kMovieOk;
    waitWake_.wait_for(lock, std::chrono::milliseconds(10));
  }
  if (graph() != nullptr) graph()->rendererDone(this);
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    ended_ = true;
  }
  return kMovieOk;
}

void RendererBase::beginFlush() {
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    // Set before onFlush, so that receive already turns new samples away while the derived class
    // discards its output.
    flushing_ = true;
    waitWake_.notify_all();
  }
  onFlush();
}

void RendererBase::endFlush() {
  std::lock_guard<std::mutex> lock(waitLock_);
  flushing_ = false;
  haveEnd_ = false;
  lastEnd_ = 0;
  ended_ = false;
}

}  // namespace platform::movie
