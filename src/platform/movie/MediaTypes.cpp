/*
 * Lends out reusable media samples from a fixed pool and takes them back when their last holder
 * lets go. setProperties must come before commit, which makes the buffers; getBuffer then lends
 * one, and release passes it through giveBack to the free list, where a waiting getBuffer can take
 * it. One mutex guards the free list, the count of samples out and the flags that end a wait. A
 * name table for subtypes stands beside it.
 */
#include "platform/movie/MediaTypes.h"

#include <algorithm>

namespace platform::movie {

const char* subTypeName(SubType sub) {
  switch (sub) {
    case SubType::None: return "none";
    case SubType::Asf: return "ASF";
    case SubType::Wmv1: return "WMV1";
    case SubType::Wmv2: return "WMV2";
    case SubType::Wmv3: return "WMV3";
    case SubType::Wvc1: return "WVC1";
    case SubType::Msmpeg4: return "MPEG-4 v3";
    case SubType::Rgb32: return "RGB32";
    case SubType::Rgb24: return "RGB24";
    case SubType::Wma1: return "WMA1";
    case SubType::Wma2: return "WMA2";
    case SubType::WmaPro: return "WMA Pro";
    case SubType::WmaLossless: return "WMA Lossless";
    case SubType::Pcm: return "PCM";
    case SubType::Other: return "other";
  }
  return "other";
}

bool MediaSample::setActualLength(uint32_t length) {
  if (length > buffer_.size()) return false;
  actual_ = length;
  return true;
}

void MediaSample::reset() {
  actual_ = 0;
  start_ = end_ = 0;
  hasTime_ = false;
  syncPoint = preroll = discontinuity = false;
}

void MediaSample::release() {
  // fetch_sub returns the count before the drop: 2 means another holder remains, 1 means this was
  // the last.
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (owner_ != nullptr)
    owner_->giveBack(this);
  else
    delete this;
}

// The pool is destroyed only after every thread that could hold one of its samples has ended; a
// sample still out then frees itself when its holder lets it go.
Allocator::~Allocator() {
  std::lock_guard<std::mutex> lock(lock_);
  dying_ = true;
  for (MediaSample* s : all_) {
    if (std::find(free_.begin(), free_.end(), s) != free_.end())
      delete s;
    else
      s->owner_ = nullptr;
  }
  all_.clear();
  free_.clear();
}

MovieResult Allocator::setProperties(int32_t count, uint32_t size, int32_t& grantedCount, uint32_t& grantedSize) {
  std::lock_guard<std::mutex> lock(lock_);
  // Decommitting does not call samples back, so the pool can be uncommitted while some are still
  // out; both must be settled before the properties change.
  if (committed_ || out_ > 0) return kMovieWrongState;
  if (count <= 0 || count > 256) return kMovieInvalidArg;
  count_ = count;
  size_ = std::min(size, limit_);
  grantedCount = count_;
  grantedSize = size_;
  return kMovieOk;
}

MovieResult Allocator::commit() {
  std::lock_guard<std::mutex> lock(lock_);
  if (committed_) return kMovieOk;
  if (count_ <= 0) return kMovieWrongState;
  // Buffers of an earlier commit that are back are reused; missing ones are made.
  while (static_cast<int32_t>(all_.size()) < count_) {
    auto* s = new MediaSample(this);
    s->buffer_.resize(size_);
    all_.push_back(s);
    free_.push_back(s);
  }
  committed_ = true;
  interrupted_ = false;
  return kMovieOk;
}

void Allocator::decommit() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    committed_ = false;
  }
  freed_.notify_all();
}

bool Allocator::committed() const {
  std::lock_guard<std::mutex> lock(lock_);
  return committed_;
}

// Unlike decommit, this leaves the pool committed, so resume alone lets getBuffer work again.
void Allocator::interrupt() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    interrupted_ = true;
  }
  freed_.notify_all();
}

void Allocator::resume() {
  std::lock_guard<std::mutex> lock(lock_);
  interrupted_ = false;
}

MovieResult Allocator::getBuffer(SampleRef& out, uint32_t minimumSize, bool wait) {
  // Done before locking: a last reference dropped here can lead to giveBack, which takes the same
  // mutex.
  out.reset();
  MediaSample* s = nullptr;
  {
    std::unique_lock<std::mutex> lock(lock_);
    if (minimumSize > limit_) return kMovieFail;
    for (;;) {
      // Checked again after each wake, so decommit or interrupt ends a wait even if a buffer is
      // free.
      if (!committed_ || interrupted_) return kMovieWrongState;
      if (!free_.empty()) break;
      if (!wait) return kMovieFalse;
      freed_.wait(lock);
    }
    s = free_.back();
    free_.pop_back();
    ++out_;
  }
  // Read without the lock: the sample just counted in out_ keeps setProperties from changing the
  // size.
  const uint32_t want = std::max(minimumSize, size_);
  if (s->buffer_.size() < want) s->buffer_.resize(want);
  s->reset();
  out = SampleRef(s);
  return kMovieOk;
}

int32_t Allocator::freeCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return static_cast<int32_t>(free_.size());
}

void Allocator::giveBack(MediaSample* sample) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (out_ > 0) --out_;
    free_.push_back(sample);
  }
  // One returned buffer can serve only one waiter.
  freed_.notify_one();
}

}  // namespace platform::movie
