#pragma once
// The demultiplexer: splits an ASF movie into its compressed streams. Its input pin connects to the
// source filter and opens an AsfReader over the source's reader; one output pin per selected stream,
// named after the stream, offers that stream's compressed type. The reader writes each sample
// straight into a buffer of the pin's allocator; the filter stamps it relative to the start position
// and the rate and hands it to the pin's output queue. The output pins answer seeking: the first one
// that asks owns the seeking state (start, stop, rate), and a seek while playing flushes every pin and
// restarts the reader. Delivery runs one second ahead at a time, held back by the queues and the 30
// buffers of each pin. A looping filter does not end its streams: the reader starts another pass at
// the loop time and the stamps run on from where the last pass's sound ended, so the renderers see
// one unbroken stream.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/movie/AsfReader.h"
#include "platform/movie/Graph.h"
#include "platform/movie/Source.h"

namespace platform::movie {

constexpr int32_t kDemuxBuffersPerPin = 30;
constexpr int64_t kDemuxDeliveryStep = kMovieUnitsPerSecond;  // the reader runs this far ahead

class WmfDemuxFilter : public Filter, public AsfReaderCallback {
 public:
  // A new filter, or null (with kMovieOutOfMemory in *result) when it cannot be made.
  static std::shared_ptr<WmfDemuxFilter> createInstance(MovieResult* result);
  WmfDemuxFilter();
  ~WmfDemuxFilter() override;

  // The input pin first, then the output pins in stream-number order.
  int32_t pinCount() override;
  Pin* pin(int32_t n) override;
  InputPin* input();
  OutputPin* outputForStream(uint16_t stream);
  MovieResult stop() override;
  MovieResult pause() override;

  // Reader callbacks.
  MovieResult onStatus(AsfReaderStatus status, MovieResult result) override;
  MovieResult onSample(uint32_t output, int64_t time, int64_t duration, uint32_t flags, AsfBuffer* buffer) override;
  MovieResult onStreamSample(uint16_t stream, int64_t time, int64_t duration, uint32_t flags,
                             AsfBuffer* buffer) override;
  MovieResult onTime(int64_t currentTime) override;
  MovieResult onStreamSelection() override { return kMovieOk; }
  MovieResult onOutputPropsChanged() override { return kMovieOk; }
  MovieResult allocateForStream(uint16_t stream, uint32_t size, std::unique_ptr<AsfBuffer>& out) override;
  MovieResult allocateForOutput(uint32_t, uint32_t, std::unique_ptr<AsfBuffer>&) override { return kMovieNotImpl; }

  // Looping: `from` is the media time a repeated pass starts at (100-ns units; where the first frame
  // showed). Until it is given, the time of the first picture delivered, else the first start.
  void setLoop(bool on);
  void setLoopStart(int64_t from);

  // For the owner and for tests.
  int64_t duration() const;
  int64_t startPosition() const;
  int64_t stopPosition() const;  // -1: none
  double rate() const;
  AsfReader* reader() { return reader_.get(); }
  bool endOfStreamSent() const;
  // The rate the reader is started at for a stored rate: 1 from 0 up to 10, 10 at 10 and above,
  // -1 between -1 and 0, -10 below -10, unchanged from -10 to -1.
  static float readerRate(double rate);

 private:
  class StreamInput;
  class StreamOutput;
  friend class StreamInput;
  friend class StreamOutput;

  MovieResult openReader(AsyncReaderInterface* source);
  void closeReader();
  void deliverEndOfStreamToAll();
  MovieResult startReader();
  MovieResult stopReader();
  void interruptAllocators(bool on);
  MovieResult seek(int64_t start, int64_t stop, bool stopChanged);
  int64_t loopStart() const;  // under the seek lock

  std::unique_ptr<StreamInput> input_;
  std::unique_ptr<AsfReader> reader_;
  std::map<uint16_t, std::unique_ptr<StreamOutput>> outputs_;
  int32_t outputCount_ = 0;

  mutable std::mutex operationLock_;
  std::condition_variable operationDone_;
  bool operationSignalled_ = true;
  MovieResult operationResult_ = kMovieOk;
  int32_t pending_ = 0;  // 0 none, 1 opening, 2 stopping, 3 closing
  bool endOfStreamSent_ = false;
  int64_t deliveryClock_ = 0;

  mutable std::mutex seekLock_;
  int64_t duration_ = 0;
  int64_t start_ = 0;
  int64_t stop_ = -1;
  double rate_ = 1.0;
  StreamOutput* seekingPin_ = nullptr;
  // Stamps of the current pass: media time `passOrigin_` lies at stream time `passBase_`. The ends
  // are the latest stamps delivered in the pass, of the sound and of any stream.
  bool loop_ = false;
  int64_t loopFrom_ = -1;    // -1 until the first picture is delivered
  int64_t firstStart_ = -1;  // the start position of the first pass
  int64_t passOrigin_ = 0;
  int64_t passBase_ = 0;
  int64_t passSoundEnd_ = INT64_MIN;
  int64_t passEnd_ = INT64_MIN;
};

}  // namespace platform::movie
