#pragma once
// The reader the demultiplexer drives: it opens an ASF movie over a plain stream, describes its
// streams, and on a thread of its own delivers every selected stream's compressed media objects in
// file order, each written into a buffer the callback allocates, up to a delivery time the callback
// moves on (a clock the user provides). Open, start, stop and close complete asynchronously with a
// status callback. A damaged packet is passed over (logged once) and marks the objects it broke as
// lost; a file cut short ends as if the data ended there.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/movie/Asf.h"
#include "platform/movie/Source.h"

namespace platform::movie {

enum class AsfReaderStatus : int32_t {
  Error = 0,
  Opened = 1,
  EndOfFile = 4,
  EndOfStreaming = 6,
  Started = 11,
  Stopped = 12,
  Closed = 13,
  // A looping reader reached the end of the data and goes on from its loop time; every object
  // delivered after this belongs to the next pass.
  Looped = 40,
};

// Flags of a delivered sample.
constexpr uint32_t kAsfSampleCleanPoint = 1;
constexpr uint32_t kAsfSampleDiscontinuity = 2;
constexpr uint32_t kAsfSampleDataLoss = 4;
// Before the loop time in a repeated pass: decoded for the frames after it, never shown.
constexpr uint32_t kAsfSamplePreroll = 8;

// A buffer the reader writes one sample into.
class AsfBuffer {
 public:
  virtual ~AsfBuffer() = default;
  virtual MovieResult getLength(uint32_t& out) = 0;
  virtual MovieResult setLength(uint32_t length) = 0;
  virtual MovieResult getMaxLength(uint32_t& out) = 0;
  virtual MovieResult getBuffer(uint8_t*& out) = 0;
};

// Called on the reader's thread.
class AsfReaderCallback {
 public:
  virtual ~AsfReaderCallback() = default;
  virtual MovieResult onStatus(AsfReaderStatus status, MovieResult result) = 0;
  // Decoded samples: the demultiplexer takes compressed ones only.
  virtual MovieResult onSample(uint32_t output, int64_t time, int64_t duration, uint32_t flags, AsfBuffer* buffer) = 0;
  virtual MovieResult onStreamSample(uint16_t stream, int64_t time, int64_t duration, uint32_t flags,
                                     AsfBuffer* buffer) = 0;
  // Everything up to `currentTime` has been delivered.
  virtual MovieResult onTime(int64_t currentTime) = 0;
  virtual MovieResult onStreamSelection() = 0;
  virtual MovieResult onOutputPropsChanged() = 0;
  virtual MovieResult allocateForStream(uint16_t stream, uint32_t size, std::unique_ptr<AsfBuffer>& out) = 0;
  virtual MovieResult allocateForOutput(uint32_t output, uint32_t size, std::unique_ptr<AsfBuffer>& out) = 0;
};

class AsfReader {
 public:
  AsfReader() = default;
  ~AsfReader();
  AsfReader(const AsfReader&) = delete;
  AsfReader& operator=(const AsfReader&) = delete;

  // Starts the reader's thread, which reads the header and reports Opened with the result.
  MovieResult openStream(std::unique_ptr<StreamOnAsyncReader> stream, AsfReaderCallback* callback);
  // Reports Closed; the thread ends.
  MovieResult close();
  // Delivers from `start` (100-ns units of media time); reports Started. `duration` and `rate` are
  // kept for the caller's sake: delivery follows the delivery time only.
  MovieResult start(int64_t start, int64_t duration, float rate);
  // Reports Stopped. A delivery that waits for a buffer gives up.
  MovieResult stop();
  MovieResult deliverTime(int64_t time);
  MovieResult setUserProvidedClock(bool on);
  // With looping on, the end of the data starts another pass at the packet for `from` (100-ns units
  // of media time) instead of ending, without a stop or a flush, so what the streams deliver runs on
  // without a break. Sound objects before `from` are left out of a repeated pass; picture objects
  // before it are marked preroll. A pass that delivered nothing ends the data.
  void setLoop(bool on, int64_t from);
  MovieResult setReceiveStreamSamples(uint16_t stream, bool on);
  MovieResult setAllocateForStream(uint16_t stream, bool on);

  // After Opened.
  const AsfHeader& header() const { return header_; }
  MovieResult streamCount(uint32_t& out) const;
  MovieResult streamSelected(uint16_t stream, bool& selected) const;
  MovieResult maxStreamSampleSize(uint16_t stream, uint32_t& out) const;
  // The "Duration" attribute of stream 0: 8 bytes, the playing time in 100-ns units. False when the
  // file does not know it (a broadcast).
  bool durationAttribute(uint64_t& out) const;
  bool hasIndex() const { return !index_.packets.empty(); }

  // True from stop() or close() until the reader has done it.
  bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

 private:
  enum class Command : uint8_t { None, Start, Stop, Close };
  struct Pending {
    uint16_t stream = 0;
    uint32_t flags = 0;
    int64_t time = 0;
    std::vector<uint8_t> bytes;
  };

  void threadMain();
  MovieResult openNow();
  bool readPacket(uint64_t index, std::vector<uint8_t>& out);
  uint64_t packetForTime(int64_t time);
  bool fillPending();
  void rewind(int64_t from);
  void deliverFront();
  int64_t durationOf(const Pending& p) const;

  std::unique_ptr<StreamOnAsyncReader> stream_;
  AsfReaderCallback* callback_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  Command command_ = Command::None;
  std::atomic<bool> stopRequested_{false};
  int64_t startAt_ = 0;
  int64_t deliverTime_ = 0;
  bool timeReported_ = true;
  bool userClock_ = false;
  bool running_ = false;
  bool loop_ = false;
  int64_t loopFrom_ = 0;

  // Reader thread only (and read-only for the profile calls after Opened).
  AsfHeader header_;
  AsfDataObject data_;
  AsfSimpleIndex index_;
  uint64_t packets_ = 0;
  uint64_t total_ = 0;
  std::atomic<bool> receive_[128] = {};
  std::atomic<bool> allocate_[128] = {};
  bool discontinuity_[128] = {};
  uint64_t nextPacket_ = 0;
  bool endOfData_ = false;
  std::deque<Pending> pending_;
  std::vector<Pending> spare_;
  AsfObjectAssembler assembler_;
  std::vector<uint8_t> packet_;
  AsfPacket parsed_;
  bool reportedDamage_ = false;
  int64_t passFloor_ = INT64_MIN;  // objects before it are left out or preroll (repeated passes)
  bool passDelivered_ = false;
};

}  // namespace platform::movie
