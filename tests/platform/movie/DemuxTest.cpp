// The demultiplexer filter between a source over a writer-made movie and recording pins: its pins and
// types, the samples it delivers with their times and flags, and its seeking (capabilities, stop
// position, rate, positions) on the output pins.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "ByteWriter.h"
#include "MovieFixture.h"
#include "platform/movie/Graph.h"
#include "platform/movie/Source.h"
#include "platform/movie/WmfDemuxFilter.h"

namespace {

using namespace platform::movie;

// Values taken out of a sample while receive() holds it, so a test can look at them once delivery
// has moved on.
struct Got {
  int64_t start, end;
  bool preroll, sync, discontinuity;
  uint32_t length;
};

// A filter with one input per demultiplexer pin that takes any type and records what arrives.
class Recorder : public Filter {
 public:
  // Calls arrive while the test body runs, so samples and segments are written under the owner's
  // lock. The two counters are atomic instead, which lets waitFor() poll them without taking it.
  class In : public InputPin {
   public:
    explicit In(Recorder* owner) : InputPin(owner, "In"), owner_(owner) {}
    MovieResult checkMediaType(const MediaType&) override { return kMovieOk; }
    MovieResult receive(MediaSample* s) override {
      std::lock_guard<std::mutex> lock(owner_->lock);
      samples.push_back({s->start(), s->end(), s->preroll, s->syncPoint, s->discontinuity, s->actualLength()});
      return kMovieOk;
    }
    MovieResult endOfStream() override {
      ++endings;
      return kMovieOk;
    }
    MovieResult newSegment(int64_t start, int64_t stop, double rate) override {
      std::lock_guard<std::mutex> lock(owner_->lock);
      segments.push_back({start, stop, rate});
      return kMovieOk;
    }
    // Only the samples are dropped here. Endings and segments go on counting across a flush, so a
    // test that seeks after the first ending has to wait for a second one.
    MovieResult beginFlush() override {
      std::lock_guard<std::mutex> lock(owner_->lock);
      samples.clear();
      ++flushes;
      return kMovieOk;
    }
    std::vector<Got> samples;
    struct Segment {
      int64_t start, stop;
      double rate;
    };
    std::vector<Segment> segments;
    std::atomic<int> endings{0};
    std::atomic<int> flushes{0};

   private:
    Recorder* owner_;
  };
  Recorder() : Filter("Recorder"), video(this), audio(this) {}
  int32_t pinCount() override { return 2; }
  Pin* pin(int32_t n) override { return n == 0 ? &video : n == 1 ? &audio : nullptr; }
  // Returns a copy made under the lock, so a test can walk it even if more samples arrive.
  std::vector<Got> videoSamples() {
    std::lock_guard<std::mutex> l(lock);
    return video.samples;
  }
  // Declared before the pins that use it, so it is built before them and destroyed after them.
  std::mutex lock;
  In video, audio;
};

// Looks about once a millisecond, so the limit is roughly `millis` milliseconds and can run longer
// on a busy machine. The last call to done() counts a condition that came true during the final
// sleep. The condition is called many times and must have no side effects.
bool waitFor(const std::function<bool()>& done, int millis = 5000) {
  for (int i = 0; i < millis && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class Demux : public ::testing::Test {
 protected:
  // Connecting the source is what makes the demultiplexer read the movie's header: its output pins
  // and duration can be used only after this. A failed ASSERT leaves just this helper, and the
  // calling test goes on.
  void open(const std::vector<uint8_t>& movie) {
    source_ = std::make_shared<AsyncReader>(std::make_unique<qvtest::MemoryStream>(movie), asfStreamType());
    demux_ = WmfDemuxFilter::createInstance(nullptr);
    ASSERT_EQ(source_->output()->connect(demux_->input()), kMovieOk);
  }
  // Needs open() first, since pins 1 (video) and 2 (audio) come from the connected movie; pin 0 is
  // the input.
  void connectRecorder() {
    ASSERT_EQ(demux_->pinCount(), 3);
    ASSERT_EQ(static_cast<OutputPin*>(demux_->pin(1))->connect(&recorder_.video), kMovieOk);
    ASSERT_EQ(static_cast<OutputPin*>(demux_->pin(2))->connect(&recorder_.audio), kMovieOk);
  }
  MediaSeeking* seeking(int pin) { return demux_->pin(pin)->seeking(); }
  // Delivery stops before any pin is let go. The pins are then disconnected from the last to the
  // first, outputs before the input. This has to happen here: recorder_ is declared last and so
  // destroyed first, and a demultiplexer still connected would be left pointing at pins that are
  // gone.
  void TearDown() override {
    if (demux_ != nullptr) {
      demux_->stop();
      for (int i = demux_->pinCount() - 1; i >= 0; --i)
        if (demux_->pin(i) != nullptr && demux_->pin(i)->isConnected()) demux_->pin(i)->disconnect();
    }
  }
  std::shared_ptr<AsyncReader> source_;
  std::shared_ptr<WmfDemuxFilter> demux_;
  Recorder recorder_;
};

// The small movie has 30 frames lasting a second, so 90 frames make three seconds, enough room to
// stop early or seek far in.
qvtools::MovieDocument threeSeconds() {
  qvtools::MovieDocument doc = qvtest::smallMovie();
  doc.frames = 90;
  return doc;
}

TEST_F(Demux, OneOutputPinPerStreamNamedAfterItOfferingItsCompressedType) {
  open(qvtest::movieBytes(qvtest::smallMovie()));
  ASSERT_EQ(demux_->pinCount(), 3);
  EXPECT_EQ(demux_->pin(0)->name(), "Input");
  EXPECT_EQ(demux_->pin(1)->name(), "Video Output");
  EXPECT_EQ(demux_->pin(2)->name(), "Audio Output");
  EXPECT_EQ(demux_->pin(3), nullptr);
  MediaType type;
  ASSERT_EQ(demux_->pin(1)->getMediaType(0, type), kMovieOk);
  EXPECT_EQ(type.sub, SubType::Wmv2);
  EXPECT_EQ(demux_->pin(1)->getMediaType(1, type), kMovieNoMoreItems);
  ASSERT_EQ(demux_->pin(2)->getMediaType(0, type), kMovieOk);
  EXPECT_EQ(type.sub, SubType::Wma2);
  EXPECT_EQ(demux_->pin(2)->checkMediaType(type), kMovieOk);
  // Same audio type with another subtype: the pin takes only what its own stream holds, not audio
  // in general.
  type.sub = SubType::Wma1;
  EXPECT_EQ(demux_->pin(2)->checkMediaType(type), kMovieTypeNotAccepted);
  EXPECT_EQ(demux_->pin(0)->checkMediaType(type), kMovieTypeNotAccepted);
  EXPECT_EQ(demux_->pin(0)->getMediaType(1, type), kMovieNoMoreItems);
  EXPECT_NEAR(static_cast<double>(demux_->duration()) / kMovieUnitsPerSecond, 1.0, 0.1);
}

TEST_F(Demux, ASourceWithoutAReaderOrADamagedFileDoesNotConnect) {
  // An output pin of the right type that offers no random-access reader.
  class Bare : public Filter {
   public:
    // Accepts and offers the right type, so the connection gets past the type check and fails for
    // want of a reader alone.
    class Out : public OutputPin {
     public:
      explicit Out(Filter* f) : OutputPin(f, "Output") {}
      MovieResult checkMediaType(const MediaType&) override { return kMovieOk; }
      MovieResult getMediaType(int32_t n, MediaType& out) override {
        if (n > 0) return kMovieNoMoreItems;
        out = asfStreamType();
        return kMovieOk;
      }
    };
    Bare() : Filter("Bare"), out(this) {}
    int32_t pinCount() override { return 1; }
    Pin* pin(int32_t n) override { return n == 0 ? &out : nullptr; }
    Out out;
  } bare;
  auto demux = WmfDemuxFilter::createInstance(nullptr);
  EXPECT_EQ(bare.out.connect(demux->input()), kMovieNoInterface);
  // The failed attempt must leave the input free, because the same filter is connected again
  // below.
  EXPECT_FALSE(demux->input()->isConnected());

  std::vector<uint8_t> damaged = qvtest::movieBytes(qvtest::smallMovie());
  // The first byte belongs to the GUID that opens an ASF file, so the header is no longer
  // recognised although the stream type still matches.
  damaged[0] ^= 0xFF;
  AsyncReader source(std::make_unique<qvtest::MemoryStream>(damaged), asfStreamType());
  EXPECT_EQ(source.output()->connect(demux->input()), kMovieFail);
  EXPECT_EQ(demux->pinCount(), 1);
}

TEST_F(Demux, SamplesArriveStampedInOrderWithTheirFlagsAndTheStreamEndsOnce) {
  open(qvtest::movieBytes(qvtest::smallMovie()));
  connectRecorder();
  EXPECT_EQ(static_cast<OutputPin*>(demux_->pin(1))->allocator().count(), kDemuxBuffersPerPin);
  // Pausing is enough to start delivery. The recorder never blocks in receive(), so the whole
  // movie runs through without the graph being run.
  ASSERT_EQ(demux_->pause(), kMovieOk);
  // Waits for both streams, so the recorded lists can be read below without the lock.
  ASSERT_TRUE(waitFor([&] { return recorder_.video.endings == 1 && recorder_.audio.endings == 1; }));
  const std::vector<Got> video = recorder_.videoSamples();
  ASSERT_EQ(video.size(), 30u);
  int keys = 0;
  for (size_t i = 0; i < video.size(); ++i) {
    EXPECT_FALSE(video[i].preroll);
    if (i > 0) {
      EXPECT_GT(video[i].start, video[i - 1].start);
    }
    keys += video[i].sync ? 1 : 0;
  }
  EXPECT_EQ(keys, 3);
  EXPECT_TRUE(video[0].sync);
  EXPECT_TRUE(video[0].discontinuity) << "the first sample of a segment";
  // Thirty frames have 29 gaps of a thirtieth of a second between them, about 0.967 s from first
  // start to last.
  EXPECT_NEAR(static_cast<double>(video[29].start - video[0].start) / kMovieUnitsPerSecond, 29.0 / 30, 0.002);
  ASSERT_EQ(recorder_.video.segments.size(), 1u);
  EXPECT_EQ(recorder_.video.segments[0].start, 0);
  EXPECT_EQ(recorder_.video.segments[0].rate, 1.0);
  EXPECT_FALSE(recorder_.audio.samples.empty());
  EXPECT_TRUE(demux_->endOfStreamSent());
}

TEST_F(Demux, SeekingCapabilitiesFormatsAndPositions) {
  open(qvtest::movieBytes(qvtest::smallMovie()));
  connectRecorder();
  MediaSeeking* s = seeking(1);
  ASSERT_NE(s, nullptr);
  uint32_t caps = 0;
  ASSERT_EQ(s->getCapabilities(caps), kMovieOk);
  // A set of bits, 32 + 16 + 4 + 2 + 1. The next check shows that reading the current position is
  // not among them.
  EXPECT_EQ(caps, 55u);
  // The argument goes both ways: it comes back cut down to what is supported, and kMovieFalse says
  // that something was taken out.
  uint32_t asked = kSeekCanSeekAbsolute | kSeekCanGetCurrentPos;
  EXPECT_EQ(s->checkCapabilities(asked), kMovieFalse);
  EXPECT_EQ(asked, kSeekCanSeekAbsolute);
  EXPECT_EQ(s->setTimeFormat(TimeFormat::Frame), kMovieNotImpl);
  EXPECT_EQ(s->setTimeFormat(TimeFormat::MediaTime), kMovieOk);
  // The order matters: pin 1 has taken the format just before, so the same request on pin 2 is
  // refused. The position calls further down rely on pin 1 being the one that acts.
  EXPECT_EQ(seeking(2)->setTimeFormat(TimeFormat::MediaTime), kMovieNotImpl) << "pin 1 holds the seeking state";
  int64_t converted = 0;
  EXPECT_EQ(s->convertTimeFormat(converted, TimeFormat::Frame, 5, TimeFormat::MediaTime), kMovieInvalidArg);
  int64_t current = 0;
  EXPECT_EQ(s->getCurrentPosition(current), kMovieNotImpl);
  EXPECT_EQ(s->setPositions(nullptr, kPositionNoChange, nullptr, kPositionNoChange), kMovieFalse);
  int64_t duration = 0, stop = 0;
  s->getDuration(duration);
  s->getStopPosition(stop);
  EXPECT_EQ(stop, duration) << "no stop set: the duration";
  int64_t t = kMovieUnitsPerSecond / 2;
  // The other pin answers kMovieOk yet changes nothing, so a caller that seeks on each pin in turn
  // moves the filter once.
  EXPECT_EQ(seeking(2)->setPositions(&t, kPositionAbsolute, nullptr, kPositionNoChange), kMovieOk);
  EXPECT_EQ(demux_->startPosition(), 0) << "only the seeking pin acts";
  EXPECT_EQ(s->setPositions(&t, kPositionAbsolute, nullptr, kPositionNoChange), kMovieOk);
  EXPECT_EQ(demux_->startPosition(), t);
  int64_t d = kMovieUnitsPerSecond / 4;
  // The start moves from 0.5 s by 0.25 s to 0.75 s. The incremental stop is then counted from that
  // new start and lands on 1.0 s.
  EXPECT_EQ(s->setPositions(&d, kPositionRelative, &d, kPositionIncremental), kMovieOk);
  EXPECT_EQ(demux_->startPosition(), t + d);
  EXPECT_EQ(demux_->stopPosition(), t + 2 * d) << "a stop relative to the new start";
  int64_t back = -d;
  // A relative stop counts from the previous stop, not from the start: 1.0 s less 0.25 s gives
  // 0.75 s.
  EXPECT_EQ(s->setPositions(nullptr, kPositionNoChange, &back, kPositionRelative), kMovieOk);
  EXPECT_EQ(demux_->stopPosition(), t + d);
}

TEST_F(Demux, AFileWithoutADurationReportsNone) {
  std::vector<uint8_t> movie = qvtest::movieBytes(qvtest::smallMovie());
  const uint8_t props[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  size_t at = 0;
  while (std::memcmp(movie.data() + at, props, 16) != 0) ++at;
  // Skips the object's 24-byte header (GUID and size), a 16-byte file id and six 8-byte fields, 88
  // bytes in all, to reach the low byte of the little-endian flags.
  movie[at + 24 + 16 + 8 * 6] |= 1;  // a broadcast: no duration is known
  open(movie);
  // Starting from -1 shows that the zeros below were written by the calls.
  int64_t duration = -1, stop = -1;
  seeking(1)->getDuration(duration);
  seeking(1)->getStopPosition(stop);
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(stop, 0);
}

TEST_F(Demux, AStopPositionEndsTheStreamOnEveryPinOnce) {
  open(qvtest::movieBytes(threeSeconds()));
  connectRecorder();
  int64_t stop = kMovieUnitsPerSecond / 2;
  ASSERT_EQ(seeking(1)->setPositions(nullptr, kPositionNoChange, &stop, kPositionAbsolute), kMovieOk);
  ASSERT_EQ(demux_->pause(), kMovieOk);
  ASSERT_TRUE(waitFor([&] { return recorder_.video.endings >= 1 && recorder_.audio.endings >= 1; }));
  // Leaves time for a second ending to turn up. The wait above accepts one or more, so a duplicate
  // fails the checks below rather than timing out.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(recorder_.video.endings, 1);
  EXPECT_EQ(recorder_.audio.endings, 1);
  const std::vector<Got> video = recorder_.videoSamples();
  ASSERT_FALSE(video.empty());
  // Delivery runs a second ahead at a time: nothing past the first second went out.
  EXPECT_LT(video.back().start, kMovieUnitsPerSecond + kMovieUnitsPerSecond / 10);
  // At 30 frames a second, 1.1 s is 33 frames; 40 leaves some slack and is still well short of the
  // movie's 90.
  EXPECT_LT(video.size(), 40u);
}

TEST_F(Demux, ARateDividesTheTimesButTheReaderRunsAtOne) {
  // The directions differ. Backwards, the size of the rate is held between 1 and 10, so -4 passes
  // unchanged; forwards, 2 is read at plain speed while 10 is kept.
  EXPECT_EQ(WmfDemuxFilter::readerRate(2.0), 1.0f);
  EXPECT_EQ(WmfDemuxFilter::readerRate(10.0), 10.0f);
  EXPECT_EQ(WmfDemuxFilter::readerRate(-0.5), -1.0f);
  EXPECT_EQ(WmfDemuxFilter::readerRate(-20.0), -10.0f);
  EXPECT_EQ(WmfDemuxFilter::readerRate(-4.0), -4.0f);
  open(qvtest::movieBytes(qvtest::smallMovie()));
  connectRecorder();
  ASSERT_EQ(seeking(1)->setRate(2.0), kMovieOk);
  ASSERT_EQ(demux_->pause(), kMovieOk);
  ASSERT_TRUE(waitFor([&] { return recorder_.video.endings == 1; }));
  const std::vector<Got> video = recorder_.videoSamples();
  ASSERT_EQ(video.size(), 30u);
  // All 30 frames still arrive; only their times shrink, so the 29/30 s between first and last
  // becomes 29/60 s.
  EXPECT_NEAR(static_cast<double>(video[29].start - video[0].start) / kMovieUnitsPerSecond, 29.0 / 60, 0.002);
  EXPECT_EQ(recorder_.video.segments.at(0).rate, 2.0);
}

TEST_F(Demux, ASeekWhilePlayingFlushesAndDeliversFromTheKeyFrameBeforeAsPreroll) {
  open(qvtest::movieBytes(threeSeconds()));
  connectRecorder();
  ASSERT_EQ(demux_->pause(), kMovieOk);
  // The first pass has already ended here, so the seek must also start delivery again, which the
  // second ending proves.
  ASSERT_TRUE(waitFor([&] { return recorder_.video.endings == 1; }));
  int64_t t = 2 * kMovieUnitsPerSecond;
  ASSERT_EQ(seeking(1)->setPositions(&t, kPositionAbsolute, nullptr, kPositionNoChange), kMovieOk);
  // Checked without waiting: the flush happens inside setPositions(). It also emptied the
  // recorder, so what is read below comes from after the seek.
  EXPECT_EQ(recorder_.video.flushes, 1);
  ASSERT_TRUE(waitFor([&] { return recorder_.video.endings == 2; }));
  const std::vector<Got> video = recorder_.videoSamples();
  ASSERT_FALSE(video.empty());
  EXPECT_TRUE(video.front().sync) << "the key frame before the seek point";
  EXPECT_TRUE(video.front().preroll);
  size_t shown = 0;
  for (const Got& g : video) {
    // Sample times count from the seek point. A frame 0.1 s before it starts at -0.1 s and is
    // preroll, needed for decoding but not for showing.
    EXPECT_EQ(g.preroll, g.start < 0);
    shown += g.preroll ? 0 : 1;
  }
  EXPECT_NEAR(static_cast<double>(shown), 30.0, 2.0) << "the last second of the movie";
  // The segment carries the seek point in movie time, 2 s, which is what the sample times are
  // relative to.
  EXPECT_EQ(recorder_.video.segments.back().start, t);
}

}  // namespace
