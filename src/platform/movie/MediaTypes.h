#pragma once
// What travels between the filters of a movie graph: media types (major type, subtype and format
// block) and media samples, which come from a fixed pool of an allocator and go back to it when the
// last reference is dropped.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/movie/MovieResult.h"

namespace platform::movie {

enum class MajorType : uint8_t { None, Stream, Video, Audio, Other };
enum class SubType : uint8_t {
  None,
  Asf,       // a whole ASF file (the source's output)
  Wmv1,
  Wmv2,
  Wmv3,
  Wvc1,
  Msmpeg4,
  Rgb32,     // bottom-up rows of B, G, R, X bytes for a positive bitmap height
  Rgb24,
  Wma1,
  Wma2,
  WmaPro,
  WmaLossless,
  Pcm,       // interleaved signed 16-bit samples
  Other,
};
enum class FormatType : uint8_t { None, VideoInfo, VideoInfo2, WaveFormat };

const char* subTypeName(SubType sub);

struct MovieRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct BitmapHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = 0;  // four-character code, 0 for uncompressed RGB
  uint32_t sizeImage = 0;
};

// Both video-info layouts: the first has no interlace, aspect or control fields.
struct VideoInfoHeader {
  MovieRect source;
  MovieRect target;
  uint32_t bitRate = 0;
  uint32_t bitErrorRate = 0;
  int64_t avgTimePerFrame = 0;  // 100-ns units
  uint32_t interlaceFlags = 0;
  uint32_t copyProtectFlags = 0;
  uint32_t aspectX = 0;
  uint32_t aspectY = 0;
  uint32_t controlFlags = 0;
  BitmapHeader bitmap;
};

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
};

struct MediaType {
  MajorType major = MajorType::None;
  SubType sub = SubType::None;
  FormatType formatType = FormatType::None;
  uint32_t fourcc = 0;  // the stream's own code (video compression, or the audio format tag)
  VideoInfoHeader video;
  WaveFormat audio;
  std::vector<uint8_t> codecData;  // decoder set-up bytes that follow the format in the file
};

class Allocator;

// One buffer of an allocator with its times and flags. Reference counted; the last release gives it
// back to its allocator (or frees it when it has none).
class MediaSample {
 public:
  explicit MediaSample(Allocator* owner) : owner_(owner) {}
  MediaSample(const MediaSample&) = delete;
  MediaSample& operator=(const MediaSample&) = delete;

  uint8_t* data() { return buffer_.data(); }
  const uint8_t* data() const { return buffer_.data(); }
  uint32_t size() const { return static_cast<uint32_t>(buffer_.size()); }
  uint32_t actualLength() const { return actual_; }
  // False for a length beyond the buffer.
  bool setActualLength(uint32_t length);

  bool hasTime() const { return hasTime_; }
  int64_t start() const { return start_; }
  int64_t end() const { return end_; }
  void setTime(int64_t start, int64_t end) {
    start_ = start;
    end_ = end;
    hasTime_ = true;
  }
  void clearTime() { hasTime_ = false; }

  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;

  void addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release();

 private:
  friend class Allocator;
  void reset();

  Allocator* owner_;
  std::vector<uint8_t> buffer_;
  uint32_t actual_ = 0;
  int64_t start_ = 0;
  int64_t end_ = 0;
  bool hasTime_ = false;
  std::atomic<int32_t> refs_{0};
};

// An owning reference to a sample.
class SampleRef {
 public:
  SampleRef() = default;
  explicit SampleRef(MediaSample* sample) : sample_(sample) {
    if (sample_ != nullptr) sample_->addRef();
  }
  SampleRef(const SampleRef& other) : SampleRef(other.sample_) {}
  SampleRef(SampleRef&& other) noexcept : sample_(other.sample_) { other.sample_ = nullptr; }
  SampleRef& operator=(SampleRef other) noexcept {
    std::swap(sample_, other.sample_);
    return *this;
  }
  ~SampleRef() {
    if (sample_ != nullptr) sample_->release();
  }
  MediaSample* get() const { return sample_; }
  MediaSample* operator->() const { return sample_; }
  explicit operator bool() const { return sample_ != nullptr; }
  void reset() { *this = SampleRef(); }

 private:
  MediaSample* sample_ = nullptr;
};

// A fixed pool of samples. Buffers are made when the pool is committed; a request for more bytes
// than a free buffer holds makes that buffer larger (up to the pool's limit), so a stream whose
// largest sample is not known in advance needs no worst-case buffers.
class Allocator {
 public:
  Allocator() = default;
  ~Allocator();
  Allocator(const Allocator&) = delete;
  Allocator& operator=(const Allocator&) = delete;

  // Asks for `count` buffers of `size` bytes; the granted values are written back. Only while
  // decommitted.
  MovieResult setProperties(int32_t count, uint32_t size, int32_t& grantedCount, uint32_t& grantedSize);
  int32_t count() const { return count_; }
  uint32_t bufferSize() const { return size_; }
  // The largest buffer a request may grow one to.
  void setLimit(uint32_t bytes) { limit_ = bytes; }

  MovieResult commit();
  // Waiters return without a sample; samples still out come back and are dropped later.
  void decommit();
  bool committed() const;
  // Wakes every waiter without a sample until resume(); for a stop that must not wait on the pool.
  void interrupt();
  void resume();

  // A free sample with at least `minimumSize` bytes (0: the buffer size), times and flags cleared.
  // Waits for one when `wait` is set. kMovieWrongState when decommitted or interrupted,
  // kMovieFalse when none is free and `wait` is clear, kMovieFail for a size beyond the limit.
  MovieResult getBuffer(SampleRef& out, uint32_t minimumSize, bool wait);
  int32_t freeCount() const;

 private:
  friend class MediaSample;
  void giveBack(MediaSample* sample);

  mutable std::mutex lock_;
  std::condition_variable freed_;
  std::vector<MediaSample*> all_;
  std::vector<MediaSample*> free_;
  int32_t count_ = 0;
  uint32_t size_ = 0;
  uint32_t limit_ = 64u << 20;
  bool committed_ = false;
  bool interrupted_ = false;
  int32_t out_ = 0;  // samples handed out and not yet back
  bool dying_ = false;
};

}  // namespace platform::movie
