/*
 * Connects filters into a playing chain and drives it. Pins agree on a type and then pass samples
 * by direct calls, while an OutputQueue moves such calls to a thread of its own. FilterGraph finds
 * filters for open output pins, switches all filters between states, and keeps the clock, the
 * position and the events. control_ guards state changes and seeks; clock, loops and events have
 * small locks of their own, so they can be used while a longer call holds control_. The position
 * is not stored while playing but derived from positionBase_, stream time, rate and loops.
 */
#include "platform/movie/Graph.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/Log.h"
#include "platform/os/Clock.h"
#include "platform/os/Thread.h"

namespace platform::movie {

// Pins ---------------------------------------------------------------------------------------------------

Pin::Pin(Filter* filter, std::string name, PinDirection direction)
    : filter_(filter), name_(std::move(name)), direction_(direction) {}

// By default a pin offers no types of its own, which ends the search loops in OutputPin::connect
// at once.
MovieResult Pin::getMediaType(int32_t, MediaType&) { return kMovieNoMoreItems; }

MovieResult Pin::setMediaType(const MediaType& type) {
  type_ = type;
  return kMovieOk;
}

MovieResult Pin::completeConnect(Pin*) { return kMovieOk; }
MovieResult Pin::breakConnect() { return kMovieOk; }

// Works from either end. Both breakConnect hooks run while the two pins are still linked, so an
// override can still reach its peer; the links are cut last. An unconnected pin answers
// kMovieFalse.
MovieResult Pin::disconnect() {
  Pin* peer = peer_;
  if (peer == nullptr) return kMovieFalse;
  breakConnect();
  peer->breakConnect();
  peer->peer_ = nullptr;
  peer_ = nullptr;
  return kMovieOk;
}

MovieResult InputPin::newSegment(int64_t, int64_t, double) { return kMovieOk; }

// Tries this pin's types first and the peer's after them. A type that either side refuses leads to
// the next one, but once both have accepted a type, a failure in the steps that follow ends the
// search and is returned.
MovieResult OutputPin::connect(InputPin* peer) {
  if (peer == nullptr) return kMovieInvalidArg;
  if (peer_ != nullptr || peer->isConnected()) return kMovieWrongState;
  MovieResult hard = kMovieOk;
  auto attempt = [&](const MediaType& type) {
    if (checkMediaType(type) != kMovieOk || peer->checkMediaType(type) != kMovieOk) return false;
    // Linked before the calls below, because those may already look at the peer.
    peer_ = peer;
    peer->peer_ = this;
    setMediaType(type);
    peer->setMediaType(type);
    // The input pin goes first, then the buffers are sized, and the output pin finishes. Each step
    // runs only if the one before it succeeded.
    MovieResult r = peer->completeConnect(this);
    if (movieSucceeded(r)) r = decideBufferSize(allocator_);
    if (movieSucceeded(r)) r = completeConnect(peer);
    if (movieSucceeded(r)) return true;
    // Undoes the attempt in the order disconnect() uses: hooks first, links afterwards, so that
    // both pins are free for another try.
    peer->breakConnect();
    breakConnect();
    peer->peer_ = nullptr;
    peer_ = nullptr;
    hard = r;
    return false;
  };
  MediaType type;
  for (int32_t i = 0; getMediaType(i, type) == kMovieOk; ++i) {
    if (attempt(type)) return kMovieOk;
    if (movieFailed(hard)) return hard;
  }
  for (int32_t i = 0; peer->getMediaType(i, type) == kMovieOk; ++i) {
    if (attempt(type)) return kMovieOk;
    if (movieFailed(hard)) return hard;
  }
  return kMovieTypeNotAccepted;
}

// A minimal default of one buffer of one byte. A pin that sends larger samples overrides it or
// passes a minimumSize to getDeliveryBuffer.
MovieResult OutputPin::decideBufferSize(Allocator& allocator) {
  int32_t count = 0;
  uint32_t size = 0;
  return allocator.setProperties(1, 1, count, size);
}

MovieResult OutputPin::getDeliveryBuffer(SampleRef& out, uint32_t minimumSize, bool wait) {
  return allocator_.getBuffer(out, minimumSize, wait);
}

// The cast holds because connect() links an output pin to an InputPin only. The peer's receive
// runs on the caller's thread, so a chain of filters is one nested call until a queue takes the
// sample over.
MovieResult OutputPin::deliver(MediaSample* sample) {
  auto* peer = static_cast<InputPin*>(peer_);
  return peer != nullptr ? peer->receive(sample) : kMovieNotConnected;
}

MovieResult OutputPin::deliverEndOfStream() {
  auto* peer = static_cast<InputPin*>(peer_);
  return peer != nullptr ? peer->endOfStream() : kMovieNotConnected;
}

MovieResult OutputPin::deliverBeginFlush() {
  auto* peer = static_cast<InputPin*>(peer_);
  return peer != nullptr ? peer->beginFlush() : kMovieNotConnected;
}

MovieResult OutputPin::deliverEndFlush() {
  auto* peer = static_cast<InputPin*>(peer_);
  return peer != nullptr ? peer->endFlush() : kMovieNotConnected;
}

MovieResult OutputPin::deliverNewSegment(int64_t start, int64_t stop, double rate) {
  auto* peer = static_cast<InputPin*>(peer_);
  return peer != nullptr ? peer->newSegment(start, stop, rate) : kMovieNotConnected;
}

MovieResult OutputPin::active() { return isConnected() ? allocator_.commit() : kMovieOk; }

MovieResult OutputPin::inactive() {
  allocator_.decommit();
  return kMovieOk;
}

// Filters ------------------------------------------------------------------------------------------------

MovieResult Filter::stop() {
  // One pin's failure does not keep the others from being stopped; the first failure is what the
  // caller gets. The state becomes Stopped in either case.
  std::lock_guard<std::recursive_mutex> lock(lock_);
  MovieResult result = kMovieOk;
  for (int32_t i = 0; i < pinCount(); ++i) {
    Pin* p = pin(i);
    if (p == nullptr || !p->isConnected()) continue;
    const MovieResult r = p->inactive();
    if (movieFailed(r) && movieSucceeded(result)) result = r;
  }
  setState(FilterState::Stopped);
  return result;
}

// Pins are activated only on the way out of Stopped. From Running only the state changes, and the
// buffers stay committed.
MovieResult Filter::pause() {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  MovieResult result = kMovieOk;
  if (state() == FilterState::Stopped) {
    for (int32_t i = 0; i < pinCount(); ++i) {
      Pin* p = pin(i);
      if (p == nullptr || !p->isConnected()) continue;
      const MovieResult r = p->active();
      if (movieFailed(r) && movieSucceeded(result)) result = r;
    }
  }
  setState(FilterState::Paused);
  return result;
}

MovieResult Filter::run(int64_t) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  MovieResult result = kMovieOk;
  // Goes through the virtual pause(), so a filter started directly from Stopped still gets the
  // preparation its override does, such as the decoders' codec reset.
  if (state() == FilterState::Stopped) result = pause();
  setState(FilterState::Running);
  return result;
}

void Filter::notifyEvent(int32_t code, intptr_t p1, intptr_t p2) {
  if (graph_ != nullptr) graph_->postEvent(code, p1, p2);
}

// Output queue -------------------------------------------------------------------------------------------

OutputQueue::OutputQueue(InputPin* downstream) : downstream_(downstream) {
  // Started in the body, when all members that the thread uses have been constructed.
  thread_ = std::thread([this] { threadMain(); });
}

// Items still waiting are dropped undelivered. The join lasts until a delivery under way returns,
// so a downstream pin that blocks has to be released before this.
OutputQueue::~OutputQueue() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    quit_ = true;
    items_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// kMovieOk means queued, not rendered: the downstream pin's own answer does not come back. The
// item keeps a SampleRef until the thread has delivered it.
MovieResult OutputQueue::receive(MediaSample* sample) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (flushing_ || quit_) return kMovieFalse;
    Item item;
    item.kind = Item::Kind::Sample;
    item.sample = SampleRef(sample);
    items_.push_back(std::move(item));
  }
  wake_.notify_one();
  return kMovieOk;
}

// Takes its place among the samples, so downstream learns of the segment after the samples before
// it and ahead of those that follow.
void OutputQueue::newSegment(int64_t start, int64_t stop, double rate) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    Item item;
    item.kind = Item::Kind::Segment;
    item.start = start;
    item.stop = stop;
    item.rate = rate;
    items_.push_back(std::move(item));
  }
  wake_.notify_one();
}

// Queued behind the samples, so the end cannot overtake the last of them. During a flush it is
// dropped like they are.
void OutputQueue::endOfStream() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (flushing_) return;
    Item item;
    item.kind = Item::Kind::EndOfStream;
    items_.push_back(std::move(item));
  }
  wake_.notify_one();
}

// The items are swapped out under the lock but released after it, so that giving samples back does
// not hold up the thread. The flush then goes downstream on the caller's thread and so overtakes a
// delivery that the queue's thread may be stuck in.
void OutputQueue::beginFlush() {
  std::deque<Item> dropped;
  {
    std::lock_guard<std::mutex> lock(lock_);
    flushing_ = true;
    dropped.swap(items_);
  }
  dropped.clear();
  downstream_->beginFlush();
}

// Waits until the delivery under way has returned before samples are let in again. Downstream can
// therefore reset itself in endFlush, as the decoders do with their codec, without this queue
// calling into it at the same time.
void OutputQueue::endFlush() {
  {
    std::unique_lock<std::mutex> lock(lock_);
    idle_.wait(lock, [this] { return !busy_; });
    flushing_ = false;
  }
  downstream_->endFlush();
}

// The item being delivered has already left the list and is not counted.
int32_t OutputQueue::waiting() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int32_t>(items_.size());
}

void OutputQueue::threadMain() {
  platform::os::setCurrentThreadName("movieOutQueue");
  std::unique_lock<std::mutex> lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !items_.empty(); });
    if (quit_) break;
    Item item = std::move(items_.front());
    items_.pop_front();
    busy_ = true;
    // Delivering without the lock lets receive() and beginFlush() go on while downstream blocks;
    // busy_ tells endFlush that an item is still out.
    lock.unlock();
    switch (item.kind) {
      case Item::Kind::Sample: downstream_->receive(item.sample.get()); break;
      case Item::Kind::Segment: downstream_->newSegment(item.start, item.stop, item.rate); break;
      case Item::Kind::EndOfStream: downstream_->endOfStream(); break;
    }
    // Released before busy_ drops, so that when endFlush goes on, the queue no longer holds the
    // sample.
    item.sample.reset();
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
  busy_ = false;
  idle_.notify_all();
}

// Graph --------------------------------------------------------------------------------------------------

FilterGraph::FilterGraph(std::vector<FilterMaker> makers) : makers_(std::move(makers)) {}

// Filters are stopped first, so that none is playing while its pins are disconnected, and released
// only when no connected pin is left pointing at another filter.
FilterGraph::~FilterGraph() {
  stop();
  std::lock_guard<std::recursive_mutex> lock(control_);
  for (const std::shared_ptr<Filter>& f : filters_)
    for (int32_t i = 0; i < f->pinCount(); ++i)
      if (Pin* p = f->pin(i); p != nullptr && p->isConnected()) p->disconnect();
  // Output pins a filter made while connected may be gone now; release the filters last to first.
  while (!filters_.empty()) filters_.pop_back();
}

// The graph shares ownership of the filter. Names are not checked for duplicates; findFilter
// returns the one added first.
MovieResult FilterGraph::addFilter(const std::shared_ptr<Filter>& filter, const char* name) {
  if (filter == nullptr) return kMovieInvalidArg;
  std::lock_guard<std::recursive_mutex> lock(control_);
  filters_.push_back(filter);
  filter->joinGraph(this, name != nullptr ? name : filter->className());
  return kMovieOk;
}

Filter* FilterGraph::findFilter(const char* name) const {
  std::lock_guard<std::recursive_mutex> lock(control_);
  for (const std::shared_ptr<Filter>& f : filters_)
    if (f->name() == name) return f.get();
  return nullptr;
}

int32_t FilterGraph::filterCount() const {
  std::lock_guard<std::recursive_mutex> lock(control_);
  return static_cast<int32_t>(filters_.size());
}

// Answers kMovieTypeNotAccepted if no free input pin takes any type, or the last other failure, so
// that the caller can tell a plain mismatch from a connection that broke.
MovieResult FilterGraph::tryConnect(OutputPin* out, Filter* filter) {
  MovieResult hard = kMovieTypeNotAccepted;
  for (int32_t i = 0; i < filter->pinCount(); ++i) {
    Pin* p = filter->pin(i);
    if (p == nullptr || p->direction() != PinDirection::Input || p->isConnected()) continue;
    const MovieResult r = out->connect(static_cast<InputPin*>(p));
    if (r == kMovieOk) return kMovieOk;
    if (r != kMovieTypeNotAccepted) hard = r;
  }
  return hard;
}

// Results are ignored on purpose of the loop: an output that finds no taker stays open and does
// not undo the connection before it.
void FilterGraph::renderOutputs(Filter* filter, int depth) {
  for (int32_t i = 0; i < filter->pinCount(); ++i) {
    Pin* p = filter->pin(i);
    if (p != nullptr && p->direction() == PinDirection::Output && !p->isConnected())
      renderAt(static_cast<OutputPin*>(p), depth);
  }
}

// Tries the filters already in the graph before making new ones, then renders the outputs of the
// one that fits. From a demultiplexer pin the decoder is connected at depth 0 and its renderer at
// depth 1. The depth limit allows seven connections in a row and ends a chain of filters that
// would otherwise go on feeding each other.
MovieResult FilterGraph::renderAt(OutputPin* pin, int depth) {
  if (pin->isConnected()) return kMovieOk;
  if (depth > 6) return kMovieFail;
  MovieResult hard = kMovieFail;
  // A copy, because the nested renderOutputs can add to filters_ during the loop.
  const std::vector<std::shared_ptr<Filter>> present = filters_;
  for (const std::shared_ptr<Filter>& f : present) {
    if (f.get() == pin->filter()) continue;
    const MovieResult r = tryConnect(pin, f.get());
    if (r == kMovieOk) {
      renderOutputs(f.get(), depth + 1);
      return kMovieOk;
    }
    if (r != kMovieTypeNotAccepted) hard = r;
  }
  for (FilterMaker make : makers_) {
    std::shared_ptr<Filter> f = make();
    if (f == nullptr) continue;
    // The filter joins before it is tried, so it can already post events while connecting. If it
    // refuses, it is still the last entry, as tryConnect adds none, and pop_back removes the right
    // one.
    filters_.push_back(f);
    f->joinGraph(this, f->className());
    if (tryConnect(pin, f.get()) == kMovieOk) {
      renderOutputs(f.get(), depth + 1);
      return kMovieOk;
    }
    filters_.pop_back();
  }
  return hard;
}

MovieResult FilterGraph::render(OutputPin* pin) {
  if (pin == nullptr) return kMovieInvalidArg;
  std::lock_guard<std::recursive_mutex> lock(control_);
  return renderAt(pin, 0);
}

int32_t FilterGraph::connectedRenderers() const {
  std::lock_guard<std::recursive_mutex> lock(control_);
  int32_t count = 0;
  for (const std::shared_ptr<Filter>& f : filters_) {
    if (!f->isRenderer()) continue;
    for (int32_t i = 0; i < f->pinCount(); ++i) {
      if (Pin* p = f->pin(i); p != nullptr && p->direction() == PinDirection::Input && p->isConnected()) {
        ++count;
        // A renderer counts once, however many of its inputs are connected.
        break;
      }
    }
  }
  return count;
}

// Filters change state in this order so that receivers are ready before their senders start. Each
// pass carries the depths at least one filter further up, so as many passes as filters are enough.
// A demultiplexer, decoder and renderer get 2, 1 and 0 and come out as renderer, decoder,
// demultiplexer; equal depths keep the order of adding.
std::vector<Filter*> FilterGraph::downstreamFirst() const {
  // Depth: how many filters lie downstream of a filter along its longest path.
  std::map<Filter*, int> depth;
  for (const std::shared_ptr<Filter>& f : filters_) depth[f.get()] = 0;
  for (size_t pass = 0; pass < filters_.size(); ++pass) {
    for (const std::shared_ptr<Filter>& f : filters_) {
      for (int32_t i = 0; i < f->pinCount(); ++i) {
        Pin* p = f->pin(i);
        if (p == nullptr || p->direction() != PinDirection::Output || !p->isConnected()) continue;
        Filter* down = p->connectedTo()->filter();
        if (depth.count(down) != 0) depth[f.get()] = std::max(depth[f.get()], depth[down] + 1);
      }
    }
  }
  std::vector<Filter*> out;
  for (const std::shared_ptr<Filter>& f : filters_) out.push_back(f.get());
  std::stable_sort(out.begin(), out.end(), [&](Filter* a, Filter* b) { return depth[a] < depth[b]; });
  return out;
}

// Asks the output pin that feeds each renderer, and the decoders pass the question upstream. An
// object reached through several renderers is listed once, so a seek moves it once. Callers take
// the first entry for position and duration.
std::vector<MediaSeeking*> FilterGraph::seekingPins() const {
  std::vector<MediaSeeking*> out;
  for (const std::shared_ptr<Filter>& f : filters_) {
    if (!f->isRenderer()) continue;
    for (int32_t i = 0; i < f->pinCount(); ++i) {
      Pin* p = f->pin(i);
      if (p == nullptr || p->direction() != PinDirection::Input || !p->isConnected()) continue;
      MediaSeeking* s = p->connectedTo()->seeking();
      if (s != nullptr && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
  }
  return out;
}

// Stream time counts in tenths of a microsecond, hence the factor 10. The start is set back by the
// time already played: frozen at 20,000,000 (2 s) with the clock at 5,000,000 microseconds it
// becomes 3,000,000, and streamTime() goes on from 20,000,000. Should the subtraction wrap below
// zero, the unsigned difference taken later cancels it.
void FilterGraph::startClock() {
  std::lock_guard<std::mutex> lock(clockLock_);
  runStartMicros_ = platform::os::gameMicros() - static_cast<uint64_t>(frozenStreamTime_ / 10);
  clockRunning_ = true;
}

// Without a running clock the held time stays, so a second call changes nothing.
void FilterGraph::freezeClock() {
  std::lock_guard<std::mutex> lock(clockLock_);
  if (clockRunning_)
    frozenStreamTime_ = static_cast<int64_t>(platform::os::gameMicros() - runStartMicros_) * 10;
  clockRunning_ = false;
}

int64_t FilterGraph::streamTime() const {
  std::lock_guard<std::mutex> lock(clockLock_);
  if (!clockRunning_) return frozenStreamTime_;
  return static_cast<int64_t>(platform::os::gameMicros() - runStartMicros_) * 10;
}

// Polls until the renderers have caught up with the present stream time, which is read anew in
// each round. False means the limit ran out; a graph that is not running has nothing to wait for.
// The limit is measured on monotonicMicros, not on the clock behind streamTime().
bool FilterGraph::catchUp(uint64_t limitMicros) {
  const uint64_t start = platform::os::monotonicMicros();
  for (;;) {
    if (publicState_.load() != FilterState::Running) return true;
    const int64_t now = streamTime();
    bool all = true;
    for (const std::shared_ptr<Filter>& f : filters_)
      if (f->isRenderer() && !f->caughtUp(now)) all = false;
    if (all) return true;
    if (platform::os::monotonicMicros() - start > limitMicros) return false;
    platform::os::sleepMicros(100);
  }
}

MovieResult FilterGraph::run() {
  std::lock_guard<std::recursive_mutex> lock(control_);
  if (state_ == FilterState::Running) return kMovieOk;
  MovieResult result = kMovieOk;
  if (state_ == FilterState::Stopped) {
    // Passing through pause() activates the pins and counts the renderers; if it fails, the clock
    // is not started.
    result = pause();
    if (movieFailed(result)) return result;
  }
  // The clock starts before the filters run, so the first time they ask for is already a moving
  // one.
  startClock();
  for (Filter* f : downstreamFirst()) {
    const MovieResult r = f->run(0);
    if (movieFailed(r) && movieSucceeded(result)) result = r;
  }
  state_ = FilterState::Running;
  publicState_.store(state_);
  return result;
}

MovieResult FilterGraph::pause() {
  std::lock_guard<std::recursive_mutex> lock(control_);
  if (state_ == FilterState::Paused) return kMovieOk;
  if (state_ == FilterState::Stopped) {
    // rendererDone compares with this count. Without a connected renderer the graph could not
    // complete, so it stays stopped.
    renderers_.store(connectedRenderers());
    if (renderers_.load() == 0) return kMovieFail;
    // A graph that was stopped goes on from where it stopped.
    if (resumeAtStop_) {
      int64_t at = positionBase_;
      seekLocked(&at, kPositionAbsolute, nullptr, kPositionNoChange);
    }
    {
      std::lock_guard<std::mutex> events(eventLock_);
      // Cleared before the filters are paused, because their threads may report from then on.
      finished_.clear();
      completeSent_ = false;
    }
    {
      std::lock_guard<std::mutex> clock(clockLock_);
      frozenStreamTime_ = 0;
      clockRunning_ = false;
    }
  } else {
    freezeClock();
  }
  MovieResult result = kMovieOk;
  for (Filter* f : downstreamFirst()) {
    const MovieResult r = f->pause();
    if (movieFailed(r) && movieSucceeded(result)) result = r;
  }
  state_ = FilterState::Paused;
  // An atomic copy of state_, which lets currentPosition and catchUp read the state without
  // waiting for control_.
  publicState_.store(state_);
  return result;
}

MovieResult FilterGraph::stop() {
  std::lock_guard<std::recursive_mutex> lock(control_);
  if (state_ == FilterState::Stopped) return kMovieOk;
  double seconds = 0;
  // Read while the state is not yet Stopped and the clock still holds its time; afterwards
  // currentPosition would return the old positionBase_.
  currentPosition(seconds);
  MovieResult result = kMovieOk;
  for (Filter* f : downstreamFirst()) {
    const MovieResult r = f->stop();
    if (movieFailed(r) && movieSucceeded(result)) result = r;
  }
  {
    std::lock_guard<std::mutex> clock(clockLock_);
    frozenStreamTime_ = 0;
    clockRunning_ = false;
  }
  positionBase_ = static_cast<int64_t>(seconds * kMovieUnitsPerSecond);
  forgetLoops();
  // Makes the next pause() seek back to positionBase_.
  resumeAtStop_ = true;
  state_ = FilterState::Stopped;
  publicState_.store(state_);
  return result;
}

MovieResult FilterGraph::getState(int32_t, FilterState& out) {
  std::lock_guard<std::recursive_mutex> lock(control_);
  out = state_;
  return kMovieOk;
}

MovieResult FilterGraph::currentPosition(double& seconds) {
  const int64_t t = publicState_.load() == FilterState::Stopped ? positionBase_.load() : positionAt(streamTime());
  seconds = static_cast<double>(t) / kMovieUnitsPerSecond;
  return kMovieOk;
}

// Each loop entry pairs the stream time at which a repeat begins with the media time it begins at,
// and the last one not later than streamTime counts. With a loop to 0 at 10 s, stream time 12 s is
// position 2 s, or 4 s at double rate, while 9 s is still measured from positionBase_.
int64_t FilterGraph::positionAt(int64_t streamTime) const {
  int64_t from = 0;
  int64_t media = positionBase_.load();
  {
    std::lock_guard<std::mutex> lock(loopLock_);
    for (const auto& [at, position] : loops_) {
      if (at > streamTime) break;
      from = at;
      media = position;
    }
  }
  return media + static_cast<int64_t>(static_cast<double>(streamTime - from) * rate_.load());
}

// A loop can be noted before the clock reaches it, so the entry now in force stays until its
// successor's time has come. The clock is read before loopLock_ is taken, so the two locks are not
// nested.
void FilterGraph::noteLoop(int64_t streamTime, int64_t mediaTime) {
  const int64_t now = this->streamTime();
  std::lock_guard<std::mutex> lock(loopLock_);
  // Loops that a later one already passed are of no more use.
  while (loops_.size() >= 2 && loops_[1].first <= now) loops_.erase(loops_.begin());
  loops_.emplace_back(streamTime, mediaTime);
}

void FilterGraph::forgetLoops() {
  std::lock_guard<std::mutex> lock(loopLock_);
  loops_.clear();
}

MovieResult FilterGraph::setCurrentPosition(double seconds) {
  int64_t t = static_cast<int64_t>(seconds * kMovieUnitsPerSecond);
  return setPositions(&t, kPositionAbsolute, nullptr, kPositionNoChange);
}

// The caller holds control_. The first failure ends the seek at once; kMovieFalse means that no
// pin answered kMovieOk.
MovieResult FilterGraph::seekLocked(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) {
  std::vector<MediaSeeking*> pins = seekingPins();
  if (pins.empty()) return kMovieNotImpl;
  MovieResult result = kMovieFalse;
  for (MediaSeeking* s : pins) {
    const MovieResult r = s->setPositions(current, currentFlags, stop, stopFlags);
    if (r == kMovieOk) result = kMovieOk;
    else if (movieFailed(r)) return r;
  }
  // The low two bits hold the positioning mode. The new base is read back from the pin instead of
  // taken from the request, so it is where the pin says it stands. Older loops refer to the
  // previous run and are dropped.
  if ((currentFlags & 3) != kPositionNoChange) {
    int64_t now = 0, end = 0;
    if (pins.front()->getPositions(now, end) == kMovieOk) positionBase_ = now;
    forgetLoops();
  }
  return result;
}

// Seeks in any state. While running, the clock is frozen and set to 0 for the seek and started
// again after it, whether the seek worked or not.
MovieResult FilterGraph::setPositions(int64_t* current, uint32_t currentFlags, int64_t* stop, uint32_t stopFlags) {
  std::lock_guard<std::recursive_mutex> lock(control_);
  const bool moves = (currentFlags & 3) != kPositionNoChange;
  const bool running = state_ == FilterState::Running;
  int64_t heldAt = 0;
  if (running && moves) {
    freezeClock();
    // The reader restarts inside the seek; its first samples are timed from 0, so the clock must
    // already stand there, or they would all be shown at once.
    std::lock_guard<std::mutex> clock(clockLock_);
    heldAt = std::exchange(frozenStreamTime_, 0);
  }
  const MovieResult r = seekLocked(current, currentFlags, stop, stopFlags);
  if (moves && movieSucceeded(r)) {
    {
      std::lock_guard<std::mutex> events(eventLock_);
      // Ends reported before the seek no longer count, so the movie can complete again.
      finished_.clear();
      completeSent_ = false;
    }
    std::lock_guard<std::mutex> clock(clockLock_);
    frozenStreamTime_ = 0;
    // A seek while stopped is repeated by the next pause(), which starts the filters from there.
    resumeAtStop_ = state_ == FilterState::Stopped;
  } else if (running && moves) {
    std::lock_guard<std::mutex> clock(clockLock_);
    // After a failed seek the movie goes on from the time it had reached.
    frozenStreamTime_ = heldAt;
  }
  if (running && moves) startClock();
  return r;
}

MovieResult FilterGraph::duration(int64_t& out) {
  std::lock_guard<std::recursive_mutex> lock(control_);
  std::vector<MediaSeeking*> pins = seekingPins();
  if (pins.empty()) return kMovieNotImpl;
  return pins.front()->getDuration(out);
}

MovieResult FilterGraph::setRate(double rate) {
  std::lock_guard<std::recursive_mutex> lock(control_);
  std::vector<MediaSeeking*> pins = seekingPins();
  if (pins.empty()) return kMovieNotImpl;
  MovieResult result = kMovieOk;
  for (MediaSeeking* s : pins) {
    const MovieResult r = s->setRate(rate);
    if (movieFailed(r)) result = r;
  }
  // positionAt multiplies by this rate, so it changes only when no pin has refused it.
  if (movieSucceeded(result)) rate_.store(rate);
  return result;
}

// Does not wait: with no event it returns false and leaves the arguments untouched.
bool FilterGraph::getEvent(int32_t& code, intptr_t& p1, intptr_t& p2) {
  std::lock_guard<std::mutex> lock(eventLock_);
  if (events_.empty()) return false;
  const std::array<intptr_t, 3> e = events_.front();
  events_.pop_front();
  code = static_cast<int32_t>(e[0]);
  p1 = e[1];
  p2 = e[2];
  return true;
}

// Takes only eventLock_, so a filter's thread can post while another call holds control_.
void FilterGraph::postEvent(int32_t code, intptr_t p1, intptr_t p2) {
  std::lock_guard<std::mutex> lock(eventLock_);
  events_.push_back({code, p1, p2});
}

MovieResult FilterGraph::setVolume(int32_t hundredthsDb) {
  if (hundredthsDb > 0 || hundredthsDb < -10000) return kMovieInvalidArg;
  volume_.store(hundredthsDb);
  std::lock_guard<std::recursive_mutex> lock(control_);
  for (const std::shared_ptr<Filter>& f : filters_) f->applyVolume(hundredthsDb);
  return kMovieOk;
}

// Completes the movie when the last renderer is done. With sound and picture renderers_ is 2: the
// first report leaves one missing, the second posts the event. A repeated report from one renderer
// is not counted twice, and completeSent_ holds back further events until a restart or a seek
// clears it.
void FilterGraph::rendererDone(Filter* renderer) {
  std::lock_guard<std::mutex> lock(eventLock_);
  if (completeSent_) return;
  if (std::find(finished_.begin(), finished_.end(), renderer) == finished_.end()) finished_.push_back(renderer);
  // The renderers that take part were counted when the graph left the stopped state.
  if (static_cast<int32_t>(finished_.size()) < renderers_.load()) return;
  completeSent_ = true;
  events_.push_back({kEventComplete, 0, 0});
}

}  // namespace platform::movie
