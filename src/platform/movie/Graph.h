#pragma once
// The movie graph: filters with input and output pins that agree on a media type when they connect,
// push samples downstream on their streaming threads, and stop, pause and run together. The graph
// owns its filters, connects a pin to whatever can take its samples (adding decoders and the sound
// renderer it knows how to make), runs the clock the renderers time their samples by, passes seeks to
// the demultiplexer, and queues the events the owner reads (complete, error).
//
// Lock order: the graph's control lock, then a filter's lock, then a pin's or a queue's own lock.
// Streaming threads never take the graph's control lock.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/MediaTypes.h"
#include "platform/movie/MovieResult.h"

namespace platform::movie {

class Filter;
class FilterGraph;
class InputPin;
class OutputPin;
class AsyncReaderInterface;

enum class FilterState : uint8_t { Stopped, Paused, Running };
enum class PinDirection : uint8_t { Input, Output };

// Event codes the graph queues for its owner.
constexpr int32_t kEventComplete = 0x01;
constexpr int32_t kEventUserAbort = 0x02;
constexpr int32_t kEventErrorAbort = 0x03;

// Seeking: capabilities, time formats and position flags.
constexpr uint32_t kSeekCanSeekAbsolute = 0x1;
constexpr uint32_t kSeekCanSeekForwards = 0x2;
constexpr uint32_t kSeekCanSeekBackwards = 0x4;
constexpr uint32_t kSeekCanGetCurrentPos = 0x8;
constexpr uint32_t kSeekCanGetStopPos = 0x10;
constexpr uint32_t kSeekCanGetDuration = 0x20;
constexpr uint32_t kPositionNoChange = 0;
constexpr uint32_t kPositionAbsolute = 1;
constexpr uint32_t kPositionRelative = 2;
constexpr uint32_t kPositionIncremental = 3;
enum class TimeFormat : uint8_t { None, MediaTime, Frame, Byte, Sample, Field };

class MediaSeeking {
 public:
  virtual ~MediaSeeking() = default;
  virtual MovieResult getCapabilities(uint32_t& out) = 0;
  virtual MovieResult checkCapabilities(uint32_t& capabilities) = 0;
  virtual MovieResult isFormatSupported(TimeFormat format) = 0;
  virtual MovieResult queryPreferredFormat(TimeFormat& out) = 0;
  virtual MovieResult getTimeFormat(TimeFormat& out) = 0;
  virtual MovieResult isUsingTimeFormat(TimeFormat format) = 0;
  virtual MovieResult setTimeFormat(TimeFormat format) = 0;
  virtual MovieResult getDuration(int64_t& out) = 0;
  virtual MovieResult getStopPosition(int64_t& out) = 0;
  virtual MovieResult getCurrentPosition(int64_t& out) = 0;
  virtual MovieResult convertTimeFormat(int64_t& target, TimeFormat targetFormat, int64_t source,
                                        TimeFormat sourceFormat) = 0;
  virtual MovieResult setPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) = 0;
  virtual MovieResult getPositions(int64_t& current, int64_t& stop) = 0;
  virtual MovieResult getAvailable(int64_t& earliest, int64_t& latest) = 0;
  virtual MovieResult setRate(double rate) = 0;
  virtual MovieResult getRate(double& rate) = 0;
  virtual MovieResult getPreroll(int64_t& out) = 0;
};

class Pin {
 public:
  Pin(Filter* filter, std::string name, PinDirection direction);
  virtual ~Pin() = default;
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  const std::string& name() const { return name_; }
  PinDirection direction() const { return direction_; }
  Filter* filter() const { return filter_; }
  Pin* connectedTo() const { return peer_; }
  bool isConnected() const { return peer_ != nullptr; }
  const MediaType& mediaType() const { return type_; }

  virtual MovieResult checkMediaType(const MediaType& type) = 0;
  // The pin's preferred types by position; kMovieNoMoreItems past the last.
  virtual MovieResult getMediaType(int32_t position, MediaType& out);
  virtual MovieResult setMediaType(const MediaType& type);
  virtual MovieResult completeConnect(Pin* peer);
  virtual MovieResult breakConnect();
  // What the pin offers besides samples: a source's random-access reader, a seeking interface.
  virtual AsyncReaderInterface* asyncReader() { return nullptr; }
  virtual MediaSeeking* seeking() { return nullptr; }
  // The owning filter leaves the stopped state (active) or enters it (inactive).
  virtual MovieResult active() { return kMovieOk; }
  virtual MovieResult inactive() { return kMovieOk; }
  // Breaks the connection on both sides.
  MovieResult disconnect();

 protected:
  friend class OutputPin;
  Filter* filter_;
  std::string name_;
  PinDirection direction_;
  Pin* peer_ = nullptr;
  MediaType type_;
};

class InputPin : public Pin {
 public:
  InputPin(Filter* filter, std::string name) : Pin(filter, std::move(name), PinDirection::Input) {}
  // Called on the upstream filter's streaming thread; the sample stays the caller's.
  virtual MovieResult receive(MediaSample* sample) = 0;
  virtual MovieResult endOfStream() { return kMovieOk; }
  virtual MovieResult beginFlush() { return kMovieOk; }
  virtual MovieResult endFlush() { return kMovieOk; }
  virtual MovieResult newSegment(int64_t start, int64_t stop, double rate);
};

class OutputPin : public Pin {
 public:
  OutputPin(Filter* filter, std::string name) : Pin(filter, std::move(name), PinDirection::Output) {}
  // Agrees on a type (this pin's preferred types first, then the peer's) and sets up the allocator.
  MovieResult connect(InputPin* peer);
  virtual MovieResult decideBufferSize(Allocator& allocator);
  Allocator& allocator() { return allocator_; }
  MovieResult getDeliveryBuffer(SampleRef& out, uint32_t minimumSize, bool wait);
  MovieResult deliver(MediaSample* sample);
  MovieResult deliverEndOfStream();
  MovieResult deliverBeginFlush();
  MovieResult deliverEndFlush();
  MovieResult deliverNewSegment(int64_t start, int64_t stop, double rate);
  MovieResult active() override;
  MovieResult inactive() override;

 private:
  Allocator allocator_;
};

class Filter {
 public:
  explicit Filter(const char* className) : className_(className) {}
  virtual ~Filter() = default;
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  virtual int32_t pinCount() = 0;
  virtual Pin* pin(int32_t n) = 0;
  // The base steps: pins inactive and the state stopped; pins active on leaving the stopped state.
  virtual MovieResult stop();
  virtual MovieResult pause();
  virtual MovieResult run(int64_t startTime);
  // Renderers end a stream: the graph's complete event waits for all of them.
  virtual bool isRenderer() const { return false; }
  // Sound renderers take the graph's volume (hundredths of a decibel, 0 = full).
  virtual void applyVolume(int32_t hundredthsDb) { (void)hundredthsDb; }
  // Whether a renderer has rendered everything due by `streamTime` (it waits for a later sample, or
  // its stream ended); one that has not is woken to look at the clock again.
  virtual bool caughtUp(int64_t streamTime) { (void)streamTime; return true; }

  FilterState state() const { return state_.load(std::memory_order_acquire); }
  FilterGraph* graph() const { return graph_; }
  const std::string& name() const { return name_; }
  const char* className() const { return className_; }
  void joinGraph(FilterGraph* graph, const std::string& name) {
    graph_ = graph;
    name_ = name;
  }
  std::recursive_mutex& filterLock() { return lock_; }

 protected:
  void notifyEvent(int32_t code, intptr_t p1, intptr_t p2);
  void setState(FilterState s) { state_.store(s, std::memory_order_release); }

  mutable std::recursive_mutex lock_;

 private:
  const char* className_;
  std::atomic<FilterState> state_{FilterState::Stopped};
  FilterGraph* graph_ = nullptr;
  std::string name_;
};

// Hands samples and stream notices to a downstream pin on a thread of its own, in order. Begin flush
// discards what waits and tells the pin at once; end flush waits for the sample being handed over.
class OutputQueue {
 public:
  explicit OutputQueue(InputPin* downstream);
  ~OutputQueue();
  OutputQueue(const OutputQueue&) = delete;
  OutputQueue& operator=(const OutputQueue&) = delete;

  // kMovieFalse while flushing (the sample is dropped).
  MovieResult receive(MediaSample* sample);
  void newSegment(int64_t start, int64_t stop, double rate);
  void endOfStream();
  void beginFlush();
  void endFlush();
  // Everything queued goes out as it comes; kept for the callers' protocol.
  void sendAnyway() {}
  int32_t waiting() const;

 private:
  struct Item {
    enum class Kind : uint8_t { Sample, Segment, EndOfStream } kind = Kind::Sample;
    SampleRef sample;
    int64_t start = 0;
    int64_t stop = 0;
    double rate = 1.0;
  };
  void threadMain();

  InputPin* downstream_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Item> items_;
  bool flushing_ = false;
  bool busy_ = false;
  bool quit_ = false;
  std::thread thread_;
};

// Makes a filter the graph may insert to render a pin (decoders, the sound renderer).
using FilterMaker = std::shared_ptr<Filter> (*)();

class FilterGraph {
 public:
  explicit FilterGraph(std::vector<FilterMaker> makers = {});
  // Stops, disconnects every pin and lets go of the filters.
  ~FilterGraph();
  FilterGraph(const FilterGraph&) = delete;
  FilterGraph& operator=(const FilterGraph&) = delete;

  MovieResult addFilter(const std::shared_ptr<Filter>& filter, const char* name);
  Filter* findFilter(const char* name) const;
  int32_t filterCount() const;
  // Connects the pin to a filter of the graph that takes its type, or through a filter the makers
  // make; then renders that filter's output pins in turn. kMovieFail when nothing takes the pin.
  MovieResult render(OutputPin* pin);
  // Whether some renderer of the graph has a connected input, and how many do.
  bool hasConnectedRenderer() const { return connectedRenderers() > 0; }
  int32_t connectedRenderers() const;

  // Control.
  MovieResult run();
  MovieResult pause();
  MovieResult stop();
  MovieResult getState(int32_t timeoutMs, FilterState& out);

  // Position in seconds of media time (the media-position view) and the seeking view in 100-ns units.
  // currentPosition may be asked from a streaming thread.
  MovieResult currentPosition(double& seconds);
  MovieResult setCurrentPosition(double seconds);
  MovieResult setPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags);
  MovieResult duration(int64_t& out);
  MovieResult setRate(double rate);
  // A looping source went back to `mediaTime` at stream time `streamTime` (both 100-ns units):
  // positions from that stream time on count from there.
  void noteLoop(int64_t streamTime, int64_t mediaTime);
  // The media position (100-ns units) at a stream time of the running stream.
  int64_t positionAt(int64_t streamTime) const;

  // Events, oldest first; false when none waits.
  bool getEvent(int32_t& code, intptr_t& p1, intptr_t& p2);
  void postEvent(int32_t code, intptr_t p1, intptr_t p2);

  // Sound volume in hundredths of a decibel (-10000 .. 0).
  MovieResult setVolume(int32_t hundredthsDb);
  int32_t volume() const { return volume_.load(); }

  // The clock renderers time their samples by: 100-ns units since the stream started, frozen while
  // paused, 0 while stopped.
  int64_t streamTime() const;
  // A renderer has shown everything up to its end of stream.
  void rendererDone(Filter* renderer);
  // Waits (at most `limitMicros` of real time) until every renderer of a running graph has rendered
  // what is due by the stream time: on a frame-driven game clock the stream's time stands still
  // within a frame, so what a frame shows does not depend on how fast the decoders are. False when
  // the limit ran out first.
  bool catchUp(uint64_t limitMicros);

 private:
  MovieResult seekLocked(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags);
  std::vector<Filter*> downstreamFirst() const;
  std::vector<MediaSeeking*> seekingPins() const;
  MovieResult tryConnect(OutputPin* out, Filter* filter);
  void renderOutputs(Filter* filter, int depth);
  MovieResult renderAt(OutputPin* pin, int depth);
  void startClock();
  void freezeClock();
  void forgetLoops();

  std::vector<FilterMaker> makers_;
  std::vector<std::shared_ptr<Filter>> filters_;
  mutable std::recursive_mutex control_;
  FilterState state_ = FilterState::Stopped;

  mutable std::mutex clockLock_;
  uint64_t runStartMicros_ = 0;
  int64_t frozenStreamTime_ = 0;
  bool clockRunning_ = false;
  // Read by streaming threads without the control lock.
  std::atomic<int64_t> positionBase_{0};  // media time where stream time 0 lies
  std::atomic<FilterState> publicState_{FilterState::Stopped};
  std::atomic<double> rate_{1.0};
  bool resumeAtStop_ = false;  // a stopped graph goes on from where it stopped
  mutable std::mutex loopLock_;
  std::vector<std::pair<int64_t, int64_t>> loops_;  // (stream time, media time), oldest first

  std::mutex eventLock_;
  std::deque<std::array<intptr_t, 3>> events_;
  std::vector<Filter*> finished_;
  bool completeSent_ = false;
  std::atomic<int32_t> renderers_{0};  // connected renderers when the graph last left the stopped state

  std::atomic<int32_t> volume_{0};
};

}  // namespace platform::movie
