/*
 * Splits an ASF stream into one output pin per selected stream. Connecting the input opens the
 * reader and creates the outputs; pausing from the stopped state starts it. The reader then calls
 * back: allocateForStream supplies a pin's buffer, onStreamSample stamps it and passes it to the
 * pin's queue, and onTime asks for the next stretch of time. Open, stop and close finish through
 * onStatus, which wakes the caller waiting on operationDone_. seekLock_ guards positions, rate and
 * loop state, operationLock_ the pending operation and the end-of-stream flag; where both are
 * held, operationLock_ is taken first.
 */
#include "platform/movie/WmfDemuxFilter.h"

#include <algorithm>
#include <climits>

#include "base/Log.h"

namespace platform::movie {

// The reader's buffer: one sample of a pin's allocator, with its length set to the whole buffer,
// handed back whole once the reader has written it.
class EncapsulateSample : public AsfBuffer {
 public:
  // The sample must not be null. Its length starts at full size, so getLength reports the whole
  // buffer until the reader sets the real length.
  explicit EncapsulateSample(SampleRef sample) : sample_(std::move(sample)) {
    sample_->setActualLength(sample_->size());
  }
  MovieResult getLength(uint32_t& out) override {
    // Once takeSample has emptied the wrapper, this and the other calls refuse and don't touch a
    // sample that now belongs to the pin.
    if (!sample_) return kMovieNoInterface;
    out = sample_->actualLength();
    return kMovieOk;
  }
  MovieResult setLength(uint32_t length) override {
    if (!sample_) return kMovieNoInterface;
    return sample_->setActualLength(length) ? kMovieOk : kMovieInvalidArg;
  }
  MovieResult getMaxLength(uint32_t& out) override {
    if (!sample_) return kMovieNoInterface;
    out = sample_->size();
    return kMovieOk;
  }
  MovieResult getBuffer(uint8_t*& out) override {
    if (!sample_) return kMovieNoInterface;
    out = sample_->data();
    return kMovieOk;
  }
  // The sample, leaving the wrapper empty.
  SampleRef takeSample() { return std::move(sample_); }

 private:
  SampleRef sample_;
};

class WmfDemuxFilter::StreamInput : public InputPin {
 public:
  explicit StreamInput(WmfDemuxFilter* owner) : InputPin(owner, "Input"), owner_(owner) {}
  MovieResult checkMediaType(const MediaType& type) override {
    return type.major == MajorType::Stream && type.sub == SubType::Asf ? kMovieOk : kMovieTypeNotAccepted;
  }
  MovieResult getMediaType(int32_t position, MediaType& out) override {
    if (position < 0) return kMovieInvalidArg;
    if (position > 0) return kMovieNoMoreItems;
    out = asfStreamType();
    return kMovieOk;
  }
  // Opens the reader as part of connecting and blocks until the header is in, so the output pins
  // already exist when the connection succeeds. A peer without a random-access reader cannot be
  // used.
  MovieResult completeConnect(Pin* peer) override {
    const MovieResult r = InputPin::completeConnect(peer);
    if (movieFailed(r)) return r;
    AsyncReaderInterface* source = peer != nullptr ? peer->asyncReader() : nullptr;
    if (source == nullptr) return kMovieNoInterface;
    return owner_->openReader(source);
  }
  MovieResult breakConnect() override {
    // The reader goes first, because its stream reads through the peer's interface, which is held
    // as a plain pointer.
    owner_->closeReader();
    return InputPin::breakConnect();
  }
  // The data is pulled through the random-access reader, so nothing is accepted as pushed samples
  // and there is nothing to flush on this pin.
  MovieResult receive(MediaSample*) override { return kMovieNotImpl; }
  MovieResult beginFlush() override { return kMovieOk; }
  MovieResult endFlush() override { return kMovieOk; }

 private:
  WmfDemuxFilter* owner_;
};

class WmfDemuxFilter::StreamOutput : public OutputPin, public MediaSeeking {
 public:
  StreamOutput(WmfDemuxFilter* owner, std::string name, uint16_t stream)
      : OutputPin(owner, std::move(name)), owner_(owner), stream_(stream) {}
  ~StreamOutput() override { queue_.reset(); }

  uint16_t stream() const { return stream_; }
  bool isAudio() const { return type_.major == MajorType::Audio; }
  void setStreamType(const MediaType& type) { streamType_ = type; }
  void setBufferSize(uint32_t size) { bufferSize_ = size; }

  MovieResult checkMediaType(const MediaType& type) override {
    return type.major == streamType_.major && type.sub == streamType_.sub && type.fourcc == streamType_.fourcc
               ? kMovieOk
               : kMovieTypeNotAccepted;
  }
  MovieResult getMediaType(int32_t position, MediaType& out) override {
    if (position < 0) return kMovieInvalidArg;
    if (position > 0) return kMovieNoMoreItems;
    out = streamType_;
    return kMovieOk;
  }
  MovieResult decideBufferSize(Allocator& allocator) override {
    if (!isConnected()) return kMovieUnexpected;
    int32_t count = 0;
    uint32_t size = 0;
    const MovieResult r = allocator.setProperties(kDemuxBuffersPerPin, bufferSize_, count, size);
    if (movieFailed(r)) return r;
    // The allocator may settle on other numbers than those asked for. More or larger buffers are
    // fine; fewer or smaller ones fail the connection, as allocateForStream relies on the size.
    return count < kDemuxBuffersPerPin || size < bufferSize_ ? kMovieFail : kMovieOk;
  }
  // Sets up a fresh run: the next sample opens a new segment and counts as the first. An
  // unconnected pin gets no queue, and deliverSample then turns its samples down with kMovieFalse.
  MovieResult active() override {
    const MovieResult r = OutputPin::active();
    if (movieFailed(r)) return r;
    newSegment_ = true;
    firstSample_ = true;
    if (isConnected()) queue_ = std::make_unique<OutputQueue>(static_cast<InputPin*>(connectedTo()));
    return kMovieOk;
  }
  MovieResult inactive() override {
    allocator().decommit();
    queue_.reset();
    return OutputPin::inactive();
  }
  void queueEndOfStream() {
    if (queue_) queue_->endOfStream();
  }
  void queueBeginFlush() {
    if (queue_) queue_->beginFlush();
  }
  void queueEndFlush() {
    if (queue_) queue_->endFlush();
    // The segment announced before the flush no longer holds, so the next sample must announce a
    // new one. firstSample_ is left alone: it concerns activation, not seeking.
    newSegment_ = true;
  }

  // Stamps are made by the filter; this is the hand-over to the queue.
  MovieResult deliverSample(MediaSample* sample, int64_t start, int64_t stop, double rate) {
    if (!queue_) return kMovieFalse;
    // The segment has to reach the queue before its first sample. That sample is marked
    // discontinuous even where onStreamSample has just cleared the mark for sound. A negative stop
    // means no stop and is passed on as the largest time.
    if (newSegment_) {
      sample->discontinuity = true;
      newSegment_ = false;
      queue_->newSegment(start, stop >= 0 ? stop : INT64_MAX, rate);
    }
    const MovieResult r = queue_->receive(sample);
    queue_->sendAnyway();
    return r;
  }
  bool takeFirstSample() {
    const bool first = firstSample_;
    firstSample_ = false;
    return first;
  }

  // Seeking, in media time only.
  MovieResult getCapabilities(uint32_t& out) override {
    out = kCapabilities;
    return kMovieOk;
  }
  MovieResult checkCapabilities(uint32_t& capabilities) override {
    const uint32_t asked = capabilities;
    // Leaves the caller with the part of its request that is supported; kMovieFalse says that
    // something was struck out.
    capabilities &= kCapabilities;
    return (asked & ~kCapabilities) != 0 ? kMovieFalse : kMovieOk;
  }
  MovieResult isFormatSupported(TimeFormat format) override {
    return format == TimeFormat::MediaTime ? kMovieOk : kMovieFalse;
  }
  MovieResult queryPreferredFormat(TimeFormat& out) override {
    out = TimeFormat::MediaTime;
    return kMovieOk;
  }
  MovieResult getTimeFormat(TimeFormat& out) override {
    out = TimeFormat::MediaTime;
    return kMovieOk;
  }
  MovieResult isUsingTimeFormat(TimeFormat format) override {
    return format == TimeFormat::MediaTime ? kMovieOk : kMovieFalse;
  }
  // The outputs share one reader, so only one pin may steer it. The first to ask for media time
  // takes the role and keeps it until it sets the format to None or the reader is closed; the
  // others get kMovieNotImpl.
  MovieResult setTimeFormat(TimeFormat format) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    if (format == TimeFormat::MediaTime) {
      if (owner_->seekingPin_ == nullptr) owner_->seekingPin_ = this;
      return owner_->seekingPin_ == this ? kMovieOk : kMovieNotImpl;
    }
    if (format == TimeFormat::None) {
      if (owner_->seekingPin_ == this) owner_->seekingPin_ = nullptr;
      return kMovieOk;
    }
    return kMovieNotImpl;
  }
  MovieResult getDuration(int64_t& out) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    out = owner_->duration_;
    return kMovieOk;
  }
  MovieResult getStopPosition(int64_t& out) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    // A negative stop_ means play to the end, so the duration is reported.
    out = owner_->stop_ >= 0 ? owner_->stop_ : owner_->duration_;
    return kMovieOk;
  }
  MovieResult getCurrentPosition(int64_t&) override { return kMovieNotImpl; }
  MovieResult convertTimeFormat(int64_t& target, TimeFormat targetFormat, int64_t source,
                                TimeFormat sourceFormat) override {
    if (targetFormat != TimeFormat::MediaTime || sourceFormat != TimeFormat::MediaTime) return kMovieInvalidArg;
    target = source;
    return kMovieOk;
  }
  MovieResult setPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) override;
  MovieResult getPositions(int64_t& current, int64_t& stop) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    current = owner_->start_;
    stop = owner_->stop_ >= 0 ? owner_->stop_ : owner_->duration_;
    return kMovieOk;
  }
  MovieResult getAvailable(int64_t& earliest, int64_t& latest) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    earliest = 0;
    latest = owner_->duration_;
    return kMovieOk;
  }
  MovieResult setRate(double rate) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    if (owner_->seekingPin_ == nullptr) owner_->seekingPin_ = this;
    // Other pins succeed without effect, so a rate sent to every output in turn is applied once.
    if (owner_->seekingPin_ != this) return kMovieOk;
    // onStreamSample divides by the rate, so zero must not be stored.
    if (rate == 0.0) return kMovieInvalidArg;
    owner_->rate_ = rate;
    return kMovieOk;
  }
  MovieResult getRate(double& rate) override {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    rate = owner_->rate_;
    return kMovieOk;
  }
  MovieResult getPreroll(int64_t& out) override {
    out = 0;
    return kMovieOk;
  }
  MediaSeeking* seeking() override { return this; }

 private:
  static constexpr uint32_t kCapabilities = kSeekCanSeekAbsolute | kSeekCanSeekForwards | kSeekCanSeekBackwards |
                                            kSeekCanGetStopPos | kSeekCanGetDuration;  // 55
  WmfDemuxFilter* owner_;
  uint16_t stream_;
  MediaType streamType_;
  uint32_t bufferSize_ = 0;
  std::unique_ptr<OutputQueue> queue_;
  bool newSegment_ = false;
  bool firstSample_ = false;
};

// Works out absolute positions from the flags, then seeks or just stores a new stop. Calls on pins
// other than the seeking pin succeed and do nothing, so one seek sent through several outputs
// restarts the reader once.
MovieResult WmfDemuxFilter::StreamOutput::setPositions(int64_t* current, uint32_t currentFlags, int64_t* stop,
                                                       uint32_t stopFlags) {
  int64_t start = 0, end = 0, duration = 0;
  {
    // The values are copied and the lock released, because seek takes seekLock_ itself and the
    // mutex isn't recursive.
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    if (owner_->seekingPin_ == nullptr) owner_->seekingPin_ = this;
    if (owner_->seekingPin_ != this) return kMovieOk;
    start = owner_->start_;
    end = owner_->stop_;
    duration = owner_->duration_;
  }
  int64_t newStart = start;
  bool startChanged = false;
  // The low two bits choose the mode. An incremental start isn't handled and leaves the position
  // as it is.
  switch (currentFlags & 3) {
    case kPositionAbsolute:
      if (current == nullptr) return kMovieInvalidArg;
      newStart = *current;
      startChanged = true;
      break;
    case kPositionRelative:
      if (current == nullptr) return kMovieInvalidArg;
      newStart = start + *current;
      startChanged = true;
      break;
    default: break;
  }
  int64_t newStop = end;
  bool stopChanged = false;
  switch (stopFlags & 3) {
    case kPositionAbsolute:
      if (stop == nullptr) return kMovieInvalidArg;
      newStop = *stop;
      stopChanged = true;
      break;
    case kPositionIncremental:
      if (stop == nullptr) return kMovieInvalidArg;
      // Counts from the new start: a start of 50000000 with an increment of 20000000 stops at
      // 70000000.
      newStop = newStart + *stop;
      stopChanged = true;
      break;
    case kPositionRelative:
      if (stop == nullptr) return kMovieInvalidArg;
      // Without a stop of its own the movie ends at its duration, so the offset counts from there.
      newStop = (end >= 0 ? end : duration) + *stop;
      stopChanged = true;
      break;
    default: break;
  }
  if (startChanged) return owner_->seek(newStart, newStop, stopChanged);
  if (stopChanged) {
    std::lock_guard<std::mutex> lock(owner_->seekLock_);
    // A new stop alone needs no restart; onTime reads it at its next call.
    owner_->stop_ = newStop;
    return kMovieOk;
  }
  return kMovieFalse;
}

// The filter ---------------------------------------------------------------------------------------------

std::shared_ptr<WmfDemuxFilter> WmfDemuxFilter::createInstance(MovieResult* result) {
  std::shared_ptr<WmfDemuxFilter> filter(new (std::nothrow) WmfDemuxFilter());
  if (result != nullptr) *result = filter != nullptr ? kMovieOk : kMovieOutOfMemory;
  return filter;
}

WmfDemuxFilter::WmfDemuxFilter() : Filter("WMFDemuxFilter"), input_(std::make_unique<StreamInput>(this)) {}

WmfDemuxFilter::~WmfDemuxFilter() {
  stop();
  closeReader();
}

int32_t WmfDemuxFilter::pinCount() { return outputCount_ + 1; }

// Pin 0 is the input; outputs follow from 1 in the order of outputs_, so n may go up to
// outputCount_.
Pin* WmfDemuxFilter::pin(int32_t n) {
  if (n == 0) return input_.get();
  if (n < 1 || n > outputCount_) return nullptr;
  auto it = outputs_.begin();
  std::advance(it, n - 1);
  return it->second.get();
}

InputPin* WmfDemuxFilter::input() { return input_.get(); }

OutputPin* WmfDemuxFilter::outputForStream(uint16_t stream) {
  auto it = outputs_.find(stream);
  return it != outputs_.end() ? it->second.get() : nullptr;
}

int64_t WmfDemuxFilter::duration() const {
  std::lock_guard<std::mutex> lock(seekLock_);
  return duration_;
}
int64_t WmfDemuxFilter::startPosition() const {
  std::lock_guard<std::mutex> lock(seekLock_);
  return start_;
}
int64_t WmfDemuxFilter::stopPosition() const {
  std::lock_guard<std::mutex> lock(seekLock_);
  return stop_;
}
double WmfDemuxFilter::rate() const {
  std::lock_guard<std::mutex> lock(seekLock_);
  return rate_;
}
bool WmfDemuxFilter::endOfStreamSent() const {
  std::lock_guard<std::mutex> lock(operationLock_);
  return endOfStreamSent_;
}

// Forward rates below 10 are read at normal speed, since onStreamSample makes the speed by
// dividing the stamps. So 0.5 and 2 give 1, 12 gives 10, -0.5 gives -1, -4 stays and -20 gives
// -10.
float WmfDemuxFilter::readerRate(double rate) {
  if (rate >= 0.0 && rate < 10.0) return 1.0f;
  if (rate >= 10.0) return 10.0f;
  if (rate > -1.0 && rate < 0.0) return -1.0f;
  if (rate < -10.0) return -10.0f;
  return static_cast<float>(rate);
}

MovieResult WmfDemuxFilter::openReader(AsyncReaderInterface* source) {
  auto stream = std::make_unique<StreamOnAsyncReader>(source, 0);
  closeReader();
  reader_ = std::make_unique<AsfReader>();
  {
    std::lock_guard<std::mutex> lock(operationLock_);
    // Set before the call, since the Opened status may arrive before openStream returns. Reset
    // afterwards, the signal would be lost and the wait below would not end.
    pending_ = 1;
    operationSignalled_ = false;
  }
  MovieResult r = reader_->openStream(std::move(stream), this);
  if (r == kMovieOk) {
    std::unique_lock<std::mutex> lock(operationLock_);
    // The predicate also covers a signal given before the wait began.
    operationDone_.wait(lock, [this] { return operationSignalled_; });
    r = operationResult_;
  }
  if (movieFailed(r)) {
    reader_.reset();
    return r;
  }
  uint32_t count = 0;
  if (movieFailed(reader_->streamCount(count))) return kMovieInvalidArg;
  outputCount_ = 0;
  for (const AsfStreamInfo& s : reader_->header().streams) {
    bool selected = false;
    // Streams the reader hasn't selected get no pin and don't count.
    if (movieFailed(reader_->streamSelected(s.number, selected)) || !selected) continue;
    ++outputCount_;
    // Asks for the stream's own samples in buffers from allocateForStream; onStreamSample depends
    // on both, as it accepts no other kind of buffer.
    reader_->setReceiveStreamSamples(s.number, true);
    reader_->setAllocateForStream(s.number, true);
    // Unnamed streams are named by their kind; a second of a kind gets its stream number too.
    std::string name = s.name;
    if (name.empty()) {
      name = s.kind == AsfStreamKind::Video ? "Video Output" : s.kind == AsfStreamKind::Audio ? "Audio Output" : "Output";
      for (const auto& [number, pin] : outputs_)
        if (pin->name() == name) name += " " + std::to_string(s.number);
    }
    auto pin = std::make_unique<StreamOutput>(this, name, s.number);
    if (s.type.major == MajorType::None) return kMovieNoInterface;
    pin->setStreamType(s.type);
    uint32_t size = 0;
    reader_->maxStreamSampleSize(s.number, size);
    pin->setBufferSize(size);
    outputs_[s.number] = std::move(pin);
  }
  // The reader is driven by deliverTime: onStatus gives the first time when it has started, and
  // onTime each further one.
  reader_->setUserProvidedClock(true);
  uint64_t duration = 0;
  std::lock_guard<std::mutex> lock(seekLock_);
  duration_ = reader_->durationAttribute(duration) ? static_cast<int64_t>(duration) : 0;
  return kMovieOk;
}

// The reader is closed and its Closed status awaited before the pins go, because its callbacks
// look pins up in outputs_. Also works with no reader open, and frees the seeking role, which
// points at one of the pins destroyed here.
void WmfDemuxFilter::closeReader() {
  if (reader_ != nullptr) {
    {
      std::lock_guard<std::mutex> lock(operationLock_);
      pending_ = 3;
      operationSignalled_ = false;
    }
    if (reader_->close() == kMovieOk) {
      std::unique_lock<std::mutex> lock(operationLock_);
      operationDone_.wait(lock, [this] { return operationSignalled_; });
    }
    reader_.reset();
  }
  for (auto& [number, pin] : outputs_) {
    if (pin->isConnected()) pin->disconnect();
  }
  outputCount_ = 0;
  outputs_.clear();
  std::lock_guard<std::mutex> lock(seekLock_);
  seekingPin_ = nullptr;
}

void WmfDemuxFilter::interruptAllocators(bool on) {
  for (auto& [number, pin] : outputs_) {
    if (on)
      pin->allocator().interrupt();
    else
      pin->allocator().resume();
  }
}

MovieResult WmfDemuxFilter::startReader() {
  int64_t start = 0;
  double rate = 1.0;
  {
    std::lock_guard<std::mutex> lock(seekLock_);
    start = start_;
    rate = rate_;
    passOrigin_ = start;
    passBase_ = 0;
    // INT64_MIN marks a pass in which nothing has been delivered yet; Looped tests for it.
    passSoundEnd_ = passEnd_ = INT64_MIN;
    // Kept from the first start on, so a later seek doesn't move the point that loops fall back
    // to.
    if (firstStart_ < 0) firstStart_ = start;
    if (reader_ != nullptr) reader_->setLoop(loop_, loopStart());
  }
  // Called after seekLock_ is released, because the Started status takes that lock. The rate is
  // the reader's own, not the one used for stamps.
  return reader_ != nullptr ? reader_->start(start, 0, readerRate(rate)) : kMovieUnexpected;
}

// The caller must hold seekLock_. A loop start that was set, or taken from the first picture, wins
// over the first start position; with neither, loops begin at 0.
int64_t WmfDemuxFilter::loopStart() const {
  if (loopFrom_ >= 0) return loopFrom_;
  return std::max<int64_t>(firstStart_, 0);
}

void WmfDemuxFilter::setLoop(bool on) {
  std::lock_guard<std::mutex> lock(seekLock_);
  loop_ = on;
  if (reader_ != nullptr) reader_->setLoop(loop_, loopStart());
}

void WmfDemuxFilter::setLoopStart(int64_t from) {
  std::lock_guard<std::mutex> lock(seekLock_);
  // A value of 0 or more also keeps onStreamSample from putting the first picture's time here.
  loopFrom_ = std::max<int64_t>(from, 0);
  if (reader_ != nullptr) reader_->setLoop(loop_, loopFrom_);
}

MovieResult WmfDemuxFilter::stopReader() {
  if (reader_ == nullptr) return kMovieOk;
  {
    std::lock_guard<std::mutex> lock(operationLock_);
    pending_ = 2;
    operationSignalled_ = false;
  }
  // A delivery waiting for a buffer must give up, or the stop would wait on it.
  interruptAllocators(true);
  MovieResult r = reader_->stop();
  if (r == kMovieOk) {
    std::unique_lock<std::mutex> lock(operationLock_);
    operationDone_.wait(lock, [this] { return operationSignalled_; });
    r = operationResult_;
  }
  // Must follow the wait: the same allocators serve the next start, and a seek restarts the reader
  // without activating the pins again.
  interruptAllocators(false);
  return r;
}

MovieResult WmfDemuxFilter::pause() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // Coming from running, the reader is already going and is left alone; just the step out of
  // stopped starts it.
  if (state() != FilterState::Stopped) return Filter::pause();
  {
    std::lock_guard<std::mutex> op(operationLock_);
    endOfStreamSent_ = false;
  }
  const MovieResult r = Filter::pause();
  // Started after the base class has succeeded, so the reader doesn't deliver into a filter that
  // failed to pause.
  if (movieSucceeded(r)) startReader();
  return r;
}

MovieResult WmfDemuxFilter::stop() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The reader ends before the base class stops the filter, so no callback is still delivering to
  // pins as they shut down.
  if (state() != FilterState::Stopped) stopReader();
  return Filter::stop();
}

// While playing, the order matters: the flush frees a delivery held up downstream, such as a
// renderer waiting for a sample's time; only then can the reader stop. Flushing ends before the
// restart, or the new samples would be turned away. While stopped, the positions are just stored
// for the next start.
MovieResult WmfDemuxFilter::seek(int64_t start, int64_t stop, bool stopChanged) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  const bool playing = state() != FilterState::Stopped;
  if (playing) {
    for (auto& [number, pin] : outputs_) pin->queueBeginFlush();
    stopReader();
    {
      std::lock_guard<std::mutex> op(operationLock_);
      // Without this, a seek after the end would play on with onTime returning early and no second
      // end of stream.
      endOfStreamSent_ = false;
    }
    for (auto& [number, pin] : outputs_) pin->queueEndFlush();
  }
  {
    std::lock_guard<std::mutex> seekLock(seekLock_);
    start_ = start;
    if (stopChanged) stop_ = stop;
  }
  if (playing) startReader();
  return kMovieOk;
}

void WmfDemuxFilter::deliverEndOfStreamToAll() {
  for (auto& [number, pin] : outputs_) pin->queueEndOfStream();
}

MovieResult WmfDemuxFilter::onStatus(AsfReaderStatus status, MovieResult result) {
  std::lock_guard<std::mutex> lock(operationLock_);
  // Wakes the waiter only if the status belongs to the operation in progress: 1 is open, 2 stop, 3
  // close. Other statuses leave the wait as it is.
  auto complete = [&](int32_t operation) {
    if (pending_ != operation) return;
    pending_ = 0;
    operationResult_ = result;
    operationSignalled_ = true;
    operationDone_.notify_all();
  };
  switch (status) {
    case AsfReaderStatus::Error:
      QV_LOG_WARN("movie: the demultiplexer's reader failed (0x%08X)", static_cast<uint32_t>(result));
      notifyEvent(kEventErrorAbort, result, 0);
      break;
    case AsfReaderStatus::Opened: complete(1); break;
    case AsfReaderStatus::EndOfFile:
    case AsfReaderStatus::EndOfStreaming:
      // The end may come from the file or from the stop position in onTime; the flag lets only the
      // first through.
      if (!endOfStreamSent_) {
        endOfStreamSent_ = true;
        deliverEndOfStreamToAll();
      }
      break;
    case AsfReaderStatus::Started: {
      int64_t start = 0;
      {
        std::lock_guard<std::mutex> seekLock(seekLock_);
        start = start_;
      }
      // The first stretch ends one step after the start position; onTime extends it step by step.
      deliveryClock_ = start + kDemuxDeliveryStep;
      if (reader_ != nullptr) reader_->deliverTime(deliveryClock_);
      break;
    }
    case AsfReaderStatus::Stopped: complete(2); break;
    case AsfReaderStatus::Closed: complete(3); break;
    case AsfReaderStatus::Looped: {
      // The next pass follows the sound of this one (the picture when there is none), so the sound
      // renderer's queue runs on without a gap.
      int64_t base = 0, origin = 0;
      {
        std::lock_guard<std::mutex> seekLock(seekLock_);
        const int64_t end = passSoundEnd_ != INT64_MIN ? passSoundEnd_ : passEnd_;
        // If the sound ended at 100000000 and the loop starts at 5000000, a sample at 5400000 in
        // the next pass is stamped 100400000 at rate 1. A pass that delivered nothing keeps the
        // old base.
        passBase_ = end != INT64_MIN ? end : passBase_;
        passOrigin_ = loopStart();
        passSoundEnd_ = passEnd_ = INT64_MIN;
        base = passBase_;
        origin = passOrigin_;
      }
      if (graph() != nullptr) graph()->noteLoop(base, origin);
      break;
    }
  }
  return kMovieOk;
}

// Not used for delivery: openReader asks for stream samples, which come through onStreamSample.
MovieResult WmfDemuxFilter::onSample(uint32_t, int64_t, int64_t, uint32_t, AsfBuffer*) { return kMovieFalse; }

// The reader has reached the time it was given, so it gets one more step at once, without looking
// at the graph's clock. What holds it back is allocateForStream, where a delivery can wait for a
// free buffer.
MovieResult WmfDemuxFilter::onTime(int64_t currentTime) {
  std::lock_guard<std::mutex> lock(operationLock_);
  if (endOfStreamSent_) return kMovieOk;
  int64_t stop = -1;
  {
    std::lock_guard<std::mutex> seekLock(seekLock_);
    stop = stop_;
  }
  // From here no further time is handed out, so the reader isn't driven past the stop position.
  if (stop >= 0 && currentTime >= stop) {
    endOfStreamSent_ = true;
    deliverEndOfStreamToAll();
    return kMovieOk;
  }
  deliveryClock_ += kDemuxDeliveryStep;
  if (reader_ != nullptr) reader_->deliverTime(deliveryClock_);
  return kMovieOk;
}

MovieResult WmfDemuxFilter::allocateForStream(uint16_t stream, uint32_t size, std::unique_ptr<AsfBuffer>& out) {
  out.reset();
  auto it = outputs_.find(stream);
  if (it == outputs_.end()) return kMovieInvalidArg;
  SampleRef sample;
  const MovieResult r = it->second->getDeliveryBuffer(sample, size, true);
  // A success code other than kMovieOk brings no usable buffer either and is turned into a
  // failure.
  if (r != kMovieOk || !sample) return movieFailed(r) ? r : kMovieFail;
  if (sample->size() < size) return kMovieFail;
  out = std::make_unique<EncapsulateSample>(std::move(sample));
  return kMovieOk;
}

// Turns a filled buffer into a stamped sample and delivers it. Stamps run on through loops, and
// the pass ends recorded here give Looped the base of the next pass.
MovieResult WmfDemuxFilter::onStreamSample(uint16_t stream, int64_t time, int64_t duration, uint32_t flags,
                                           AsfBuffer* buffer) {
  auto it = outputs_.find(stream);
  if (it == outputs_.end()) return kMovieInvalidArg;
  StreamOutput* pin = it->second.get();
  // Only wrappers made by allocateForStream hold a pin's sample; other buffers are refused.
  auto* access = dynamic_cast<EncapsulateSample*>(buffer);
  if (access == nullptr) return kMovieNoInterface;
  SampleRef sample = access->takeSample();
  if (!sample) return kMovieInvalidArg;
  int64_t startPosition = 0, stopPosition = -1;
  double rate = 1.0;
  int64_t start = 0, end = 0, base = 0;
  {
    std::lock_guard<std::mutex> lock(seekLock_);
    startPosition = start_;
    stopPosition = stop_;
    rate = rate_;
    // Relative to the pass: the start position in the first, the loop time in later ones.
    base = passBase_;
    // With the origin at 20000000, a sample at 24000000 played at rate 2 in the first pass starts
    // at 2000000.
    start = static_cast<int64_t>(static_cast<double>(time - passOrigin_) / rate) + base;
    end = static_cast<int64_t>(static_cast<double>(time + duration - passOrigin_) / rate) + base;
    // Samples from before the origin, read only to lead up to it, must not count towards the
    // pass's end or its first picture.
    if (start >= base) {
      passEnd_ = std::max(passEnd_, end);
      if (pin->isAudio()) passSoundEnd_ = std::max(passSoundEnd_, end);
      // The first picture shown is where later passes start. A short movie can reach its end before
      // the renderer has shown it, so it is taken here, as it is delivered.
      if (loopFrom_ < 0 && !pin->isAudio() && (flags & kAsfSamplePreroll) == 0) {
        loopFrom_ = time;
        if (reader_ != nullptr) reader_->setLoop(loop_, loopFrom_);
      }
    }
  }
  sample->setTime(start, end);
  // Marked preroll, the sample still goes downstream, but RendererBase drops it without waiting.
  if (start < base || (flags & kAsfSamplePreroll) != 0) sample->preroll = true;
  if ((flags & kAsfSampleCleanPoint) != 0) sample->syncPoint = true;
  if (pin->takeFirstSample()) {
    // The first sample after the pin became active keeps what the reader said.
  } else if (pin->isAudio()) {
    // Later sound samples lose the reader's discontinuity flag, though reported data loss still
    // marks them below.
    flags &= ~kAsfSampleDiscontinuity;
  }
  sample->discontinuity = (flags & (kAsfSampleDiscontinuity | kAsfSampleDataLoss)) != 0;
  // Delivered without seekLock_, so seeking calls aren't held up while the queue takes the sample.
  return pin->deliverSample(sample.get(), startPosition, stopPosition, rate);
}

}  // namespace platform::movie
