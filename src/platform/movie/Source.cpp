/*
 * Gives random access to a movie's bytes and turns that back into sequential reading. A
 * StreamOnAsyncReader keeps its own position and asks the reader for the length and for absolute
 * reads; AsyncReader turns each read into a seek and a read on the AsyncStream it owns, and
 * DiskStream serves those from a file. The seek and the read share one stream position, so they
 * must stay under the stream's lock as a pair.
 */
#include "platform/movie/Source.h"

#include <algorithm>

#include "base/Log.h"

namespace platform::movie {

MediaType asfStreamType() {
  MediaType t;
  t.major = MajorType::Stream;
  t.sub = SubType::Asf;
  return t;
}

// The source's output pin offers its own type only, and the reader to whoever connects.
class AsyncReader::Output : public OutputPin {
 public:
  explicit Output(AsyncReader* owner) : OutputPin(owner, "Output"), owner_(owner) {}
  MovieResult checkMediaType(const MediaType& type) override {
    // Just the major and sub type are compared; other fields of the offered type don't matter.
    return type.major == owner_->type_.major && type.sub == owner_->type_.sub ? kMovieOk : kMovieTypeNotAccepted;
  }
  MovieResult getMediaType(int32_t position, MediaType& out) override {
    if (position < 0) return kMovieInvalidArg;
    if (position > 0) return kMovieNoMoreItems;
    out = owner_->type_;
    return kMovieOk;
  }
  AsyncReaderInterface* asyncReader() override { return owner_; }
  // Samples are not pushed from a source; the reader is pulled.
  MovieResult active() override { return kMovieOk; }
  MovieResult inactive() override { return kMovieOk; }

 private:
  AsyncReader* owner_;
};

AsyncReader::AsyncReader(std::unique_ptr<AsyncStream> stream, const MediaType& type)
    : Filter("AsyncReader"), stream_(std::move(stream)), type_(type), output_(std::make_unique<Output>(this)) {}

AsyncReader::~AsyncReader() = default;

Pin* AsyncReader::pin(int32_t n) { return n == 0 ? output_.get() : nullptr; }
OutputPin* AsyncReader::output() { return output_.get(); }

MovieResult AsyncReader::length(int64_t* total, int64_t* available) {
  if (total == nullptr) return kMovieInvalidArg;
  int64_t now = 0;
  *total = stream_->size(&now);
  if (available != nullptr) *available = now;
  return kMovieOk;
}

MovieResult AsyncReader::syncRead(int64_t position, uint32_t length, uint8_t* buffer) {
  if (buffer == nullptr && length > 0) return kMovieInvalidArg;
  // Held over both calls, so that another reader cannot move the pointer between them. DiskStream
  // takes the same lock again inside setPointer and read, which is why its mutex is recursive.
  stream_->lock();
  MovieResult r = stream_->setPointer(position);
  uint32_t got = 0;
  // A position outside the stream gives kMovieFalse, which skips the read and is passed on below.
  if (r == kMovieOk) r = stream_->read(buffer, length, true, &got);
  stream_->unlock();
  if (movieFailed(r)) return r;
  if (r == kMovieFalse) return kMovieFalse;
  return got == length ? kMovieOk : kMovieFalse;
}

// Clips the request to what is left: at position 900 of 1000, a request for 300 reads 100 and
// moves to 1000, and the next read gives 0 bytes with success.
MovieResult StreamOnAsyncReader::read(void* buffer, uint32_t count, uint32_t* read) {
  int64_t total = 0, available = 0;
  const MovieResult r = reader_->length(&total, &available);
  if (movieFailed(r)) return r;
  if (position_ >= total) {
    if (read != nullptr) *read = 0;
    return kMovieOk;
  }
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count, total - position_));
  const MovieResult got = reader_->syncRead(position_, n, static_cast<uint8_t*>(buffer));
  // The count was already clipped to the length, so a short read here is an error and not the end
  // of the stream; kMovieFalse becomes kMovieFail and the position stays where it was.
  if (got != kMovieOk) {
    if (read != nullptr) *read = 0;
    return movieFailed(got) ? got : kMovieFail;
  }
  position_ += n;
  if (read != nullptr) *read = n;
  return kMovieOk;
}

// The new position isn't checked against the length. One past the end shows up later as a read of
// 0 bytes.
MovieResult StreamOnAsyncReader::seek(int64_t offset, int32_t origin, int64_t* newPosition) {
  switch (origin) {
    case 0: position_ = offset; break;
    case 1: position_ += offset; break;
    case 2: {
      int64_t total = 0, available = 0;
      const MovieResult r = reader_->length(&total, &available);
      if (movieFailed(r)) return r;
      position_ = total + offset;
      break;
    }
    default: return kMovieInvalidArg;
  }
  if (newPosition != nullptr) *newPosition = position_;
  return kMovieOk;
}

MovieResult StreamOnAsyncReader::stat(int64_t* size, int32_t* type) {
  int64_t total = 0, available = 0;
  const MovieResult r = reader_->length(&total, &available);
  if (movieFailed(r)) return r;
  if (size != nullptr) *size = total;
  if (type != nullptr) *type = 2;
  return kMovieOk;
}

// The clone shares the reader, which neither of them owns, and moves on its own from here. The
// reader must outlive both.
std::unique_ptr<StreamOnAsyncReader> StreamOnAsyncReader::clone() const {
  return std::make_unique<StreamOnAsyncReader>(reader_, position_);
}

bool DiskStream::open(const std::string& path) {
  platform::os::FileOpenFlags flags;
  flags.regularOnly = true;
  if (!file_.open(path, flags)) {
    QV_LOG_WARN("movie: cannot open \"%s\"", path.c_str());
    return false;
  }
  // The size is taken once; later seeks and reads are limited by this value.
  size_ = file_.size();
  position_ = 0;
  return size_ >= 0;
}

MovieResult DiskStream::setPointer(int64_t position) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The position just past the last byte is allowed; a read there succeeds with 0 bytes.
  if (position < 0 || position > size_) return kMovieFalse;
  position_ = position;
  return kMovieOk;
}

MovieResult DiskStream::read(uint8_t* buffer, uint32_t count, bool, uint32_t* bytesRead) {
  std::lock_guard<std::recursive_mutex> lock(lock_);
  // The lower limit of 0 keeps a negative remainder from turning into a huge unsigned count.
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count, std::max<int64_t>(0, size_ - position_)));
  const int64_t got = n > 0 ? file_.readAt(static_cast<uint64_t>(position_), buffer, n) : 0;
  if (got < 0) {
    if (bytesRead != nullptr) *bytesRead = 0;
    return kMovieFail;
  }
  // Moves by what was really read, so after a short read the next one goes on at the first missing
  // byte.
  position_ += got;
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(got);
  return kMovieOk;
}

int64_t DiskStream::size(int64_t* available) {
  if (available != nullptr) *available = size_;
  return size_;
}

}  // namespace platform::movie
