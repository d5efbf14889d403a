#include "middleware/movie/MovieStream.h"

#include <algorithm>

#include "middleware/pack/PackFileSystem.h"
#include "platform/os/Clock.h"

using platform::movie::kMovieFail;
using platform::movie::kMovieFalse;
using platform::movie::kMovieOk;
using platform::movie::MovieResult;

uint32_t CMemStream::nowMs() { return static_cast<uint32_t>(platform::os::monotonicMicros() / 1000); }

CMemStream::CMemStream(PackFileSystem* pack, int32_t handle, uint32_t rate)
    : pack_(pack), handle_(handle), rate_(rate), startMs_(nowMs()) {
  if (pack_ != nullptr && !pack_->GetSize(handle_, size_)) size_ = 0;
}

CMemStream::~CMemStream() {
  if (pack_ != nullptr && handle_ >= 0) pack_->Close(handle_);
}

MovieResult CMemStream::setPointer(int64_t position) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (position < 0 || position > static_cast<int64_t>(size_)) return kMovieFalse;
  return pack_ != nullptr && pack_->Seek(handle_, static_cast<uint32_t>(position)) ? kMovieOk : kMovieFail;
}

MovieResult CMemStream::read(uint8_t* buffer, uint32_t count, bool, uint32_t* bytesRead) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  if (bytesRead != nullptr) *bytesRead = 0;
  uint32_t position = 0;
  if (pack_ == nullptr || !pack_->Tell(handle_, position)) return kMovieFail;
  const uint32_t now = nowMs();
  uint32_t n = count;
  if (static_cast<uint64_t>(position) + count > size_) n = position < size_ ? size_ - position : 0;
  // A finite rate lets the file arrive no faster than rate bytes per millisecond since the start; a
  // rate of 0 would divide by zero and counts as unlimited.
  if (rate_ != 0 && rate_ != kMemStreamUnlimited) {
    const uint32_t due = static_cast<uint32_t>((static_cast<uint64_t>(position) + n) / rate_);
    if (now - startMs_ < due) platform::os::sleepMicros(static_cast<uint64_t>(startMs_ + due - now) * 1000);
  }
  uint32_t got = 0;
  if (n > 0 && !pack_->Read(handle_, buffer, n, got)) return kMovieFail;
  if (bytesRead != nullptr) *bytesRead = got;
  return kMovieOk;
}

int64_t CMemStream::size(int64_t* available) {
  if (available != nullptr) {
    // An unlimited rate has everything at once, also in the first millisecond.
    const uint64_t elapsed = rate_ == 0 || rate_ == kMemStreamUnlimited ? UINT64_MAX : nowMs() - startMs_;
    const uint64_t rate = rate_ == 0 ? kMemStreamUnlimited : rate_;
    // Saturating: elapsed times the largest rate does not fit 64 bits after about 49 days.
    const uint64_t bytes = elapsed > UINT64_MAX / rate ? UINT64_MAX : elapsed * rate;
    *available = static_cast<int64_t>(std::min<uint64_t>(bytes, size_));
  }
  return size_;
}
