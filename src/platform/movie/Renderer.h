#pragma once
// The common part of the movie graph's renderers: one input pin; each sample is held until the
// graph's clock reaches its start (less the renderer's lead), then rendered; samples marked preroll
// are dropped; pause holds, a flush or stop lets go at once. At the end of the stream the renderer
// waits until the last sample's time has passed (and its own output has drained) before it tells the
// graph it is done. On a frame-driven game clock the stream ends by its time alone: what the sound
// device still plays out is not waited for.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/movie/Graph.h"

namespace platform::movie {

class RendererBase : public Filter {
 public:
  explicit RendererBase(const char* className);
  ~RendererBase() override;

  int32_t pinCount() override { return 1; }
  Pin* pin(int32_t n) override;
  InputPin* input();
  bool isRenderer() const override { return true; }
  MovieResult stop() override;
  MovieResult pause() override;
  MovieResult run(int64_t startTime) override;
  bool caughtUp(int64_t streamTime) override;

 protected:
  virtual MovieResult checkMediaType(const MediaType& type) = 0;
  virtual MovieResult setMediaType(const MediaType& type) { (void)type; return kMovieOk; }
  virtual MovieResult doRenderSample(MediaSample* sample) = 0;
  // How long before its start a sample is rendered (100-ns units).
  virtual int64_t lead() const { return 0; }
  // True once everything rendered has been played out.
  virtual bool drained() { return true; }
  virtual void onFlush() {}
  virtual void onStateChange(FilterState state) { (void)state; }

  // Waits until the clock reaches `streamTime`; false when a flush, a stop or a new segment ended the wait.
  bool waitUntil(int64_t streamTime);

 private:
  class Input;
  friend class Input;
  MovieResult receive(MediaSample* sample);
  MovieResult endOfStream();
  void beginFlush();
  void endFlush();
  void wake();

  std::unique_ptr<Input> input_;
  std::mutex waitLock_;
  std::condition_variable waitWake_;
  bool flushing_ = false;
  bool haveEnd_ = false;
  int64_t lastEnd_ = 0;
  bool waiting_ = false;     // inside waitUntil, for waitingFor_
  int64_t waitingFor_ = 0;
  bool ended_ = false;       // the end of the stream was rendered
};

}  // namespace platform::movie
