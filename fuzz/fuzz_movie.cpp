// Feeds arbitrary bytes to the movie demultiplexer: the whole-file walk (header objects, every data
// packet and its payloads, object assembly, the index), then the threaded reader over the same bytes
// as a source, started at a time taken from the input, delivering every sample to a callback that
// writes them into buffers as the demultiplexer's pins would. The reader reads the same header and
// packets as the walk, and a thread made and ended costs more than everything else the target does,
// so the reader runs only on files the walk accepts, one in 32 of them by a hash of the whole input
// (a mark the fuzzer could keep, such as a byte, would soon make most inputs run it again); the last
// byte picks its start.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/Log.h"
#include "platform/movie/Asf.h"
#include "platform/movie/AsfReader.h"

namespace {

using namespace platform::movie;

void quiet(qv::LogLevel, const char*, void*) {}

class MemoryReader : public AsyncReaderInterface {
 public:
  MemoryReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  MovieResult length(int64_t* total, int64_t* available) override {
    *total = static_cast<int64_t>(size_);
    if (available != nullptr) *available = *total;
    return kMovieOk;
  }
  MovieResult syncRead(int64_t position, uint32_t length, uint8_t* buffer) override {
    if (position < 0 || static_cast<uint64_t>(position) > size_) return kMovieFalse;
    const size_t n = std::min<size_t>(length, size_ - static_cast<size_t>(position));
    if (n > 0) std::memcpy(buffer, data_ + position, n);
    return n == length ? kMovieOk : kMovieFalse;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

class Buffer : public AsfBuffer {
 public:
  explicit Buffer(uint32_t size) : bytes_(size), length_(size) {}
  MovieResult getLength(uint32_t& out) override {
    out = length_;
    return kMovieOk;
  }
  MovieResult setLength(uint32_t length) override {
    if (length > bytes_.size()) return kMovieInvalidArg;
    length_ = length;
    return kMovieOk;
  }
  MovieResult getMaxLength(uint32_t& out) override {
    out = static_cast<uint32_t>(bytes_.size());
    return kMovieOk;
  }
  MovieResult getBuffer(uint8_t*& out) override {
    out = bytes_.data();
    return kMovieOk;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t length_;
};

class Sink : public AsfReaderCallback {
 public:
  AsfReader* reader = nullptr;
  MovieResult onStatus(AsfReaderStatus status, MovieResult result) override {
    std::lock_guard<std::mutex> lock(lock_);
    if (status == AsfReaderStatus::Opened) opened_ = true, openResult_ = result;
    if (status == AsfReaderStatus::Started) reader->deliverTime(clock_ = kMovieUnitsPerSecond);
    if (status == AsfReaderStatus::EndOfFile || status == AsfReaderStatus::Error) ended_ = true;
    if (status == AsfReaderStatus::Closed) closed_ = true;
    wake_.notify_all();
    return kMovieOk;
  }
  MovieResult onSample(uint32_t, int64_t, int64_t, uint32_t, AsfBuffer*) override { return kMovieFalse; }
  MovieResult onStreamSample(uint16_t, int64_t time, int64_t duration, uint32_t flags, AsfBuffer* buffer) override {
    uint8_t* p = nullptr;
    uint32_t n = 0;
    buffer->getBuffer(p);
    buffer->getLength(n);
    volatile uint64_t sum = 0;
    if (n > 0) sum = sum + p[0] + p[n - 1] + static_cast<uint64_t>(time + duration) + flags;
    ++samples_;
    return kMovieOk;
  }
  MovieResult onTime(int64_t) override {
    clock_ += kMovieUnitsPerSecond;
    reader->deliverTime(clock_);
    return kMovieOk;
  }
  MovieResult onStreamSelection() override { return kMovieOk; }
  MovieResult onOutputPropsChanged() override { return kMovieOk; }
  MovieResult allocateForStream(uint16_t, uint32_t size, std::unique_ptr<AsfBuffer>& out) override {
    if (size > (4u << 20)) return kMovieFail;
    out = std::make_unique<Buffer>(size);
    return kMovieOk;
  }
  MovieResult allocateForOutput(uint32_t, uint32_t, std::unique_ptr<AsfBuffer>&) override { return kMovieNotImpl; }

  template <typename F>
  bool wait(F done) {
    std::unique_lock<std::mutex> lock(lock_);
    return wake_.wait_for(lock, std::chrono::seconds(5), [&] { return done(); });
  }
  bool opened_ = false;
  MovieResult openResult_ = kMovieFail;
  bool ended_ = false;
  bool closed_ = false;
  uint64_t samples_ = 0;

 private:
  std::mutex lock_;
  std::condition_variable wake_;
  int64_t clock_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  AsfFileInfo info;
  std::string why;
  volatile double rate = 0;
  const bool whole = asfInspect(data, size, info, why);
  if (whole) rate = info.frameRate();
  AsfHeader header;
  if (asfParseHeader(data, size, header, why)) rate = rate + static_cast<double>(header.duration());
  if (!whole || std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(data), size)) % 32 != 0)
    return 0;

  MemoryReader source(data, size);
  AsfReader reader;
  Sink sink;
  sink.reader = &reader;
  reader.openStream(std::make_unique<StreamOnAsyncReader>(&source, 0), &sink);
  sink.wait([&] { return sink.opened_; });
  if (sink.openResult_ == kMovieOk) {
    for (const AsfStreamInfo& s : reader.header().streams) {
      reader.setReceiveStreamSamples(s.number, true);
      reader.setAllocateForStream(s.number, true);
      uint32_t max = 0;
      reader.maxStreamSampleSize(s.number, max);
    }
    reader.setUserProvidedClock(true);
    // Start somewhere from the beginning to a few seconds in, as a seek would.
    const int64_t start = size > 0 ? static_cast<int64_t>(data[size - 1] % 8) * kMovieUnitsPerSecond / 2 : 0;
    reader.start(start, 0, 1.0f);
    sink.wait([&] { return sink.ended_; });
  }
  reader.close();
  sink.wait([&] { return sink.closed_; });
  return 0;
}
