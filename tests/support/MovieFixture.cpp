/*
 * Produces movie bytes, decodes their sound and measures it. decodedMovieSound wraps the bytes in
 * a MemoryStream and runs them through reader, demultiplexer and audio decoder into PcmSink, then
 * mixes the collected samples down to mono. The sink fills while the caller polls it, so its
 * samples are locked and its end flag is atomic. The mono result can go to soundLevels and
 * strongestNote, and two level curves to levelCorrelation, with writtenSampleMovieSound as the
 * reference in the same mono form.
 */
#include "MovieFixture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <tuple>

#include "SampleMovieSound.h"
#include "platform/movie/Decoders.h"
#include "platform/movie/Graph.h"
#include "platform/movie/Source.h"
#include "platform/movie/WmfDemuxFilter.h"

namespace qvtest {

namespace {

// Cache key for movieBytes. A field that changes the written movie must be part of it, or two
// different documents would share one entry. The sound and painter pointers count by address.
auto keyOf(const qvtools::MovieDocument& d) {
  return std::make_tuple(d.width, d.height, d.frames, d.fps, d.keyInterval, d.quality, d.video,
                         static_cast<int>(d.videoCodec), d.audio, static_cast<int>(d.audioCodec), d.sampleRate,
                         d.channels, d.toneHz, d.amplitude, reinterpret_cast<uintptr_t>(d.sound), d.audioBitrate, d.title,
                         reinterpret_cast<uintptr_t>(d.painter), d.painterVariant);
}

using namespace platform::movie;

// Takes the decoder's 16-bit samples as they come.
class PcmSink : public Filter {
 public:
  PcmSink() : Filter("PcmSink"), in_(this) {}
  int32_t pinCount() override { return 1; }
  Pin* pin(int32_t n) override { return n == 0 ? &in_ : nullptr; }
  InputPin* input() { return &in_; }
  bool ended() const { return in_.ended.load(); }
  std::vector<int16_t> samples() {
    std::lock_guard<std::recursive_mutex> l(lock_);
    return in_.samples;
  }
  uint32_t channels() const { return in_.mediaType().audio.channels; }
  uint32_t rate() const { return in_.mediaType().audio.samplesPerSec; }

 private:
  class In : public InputPin {
   public:
    explicit In(PcmSink* owner) : InputPin(owner, "In"), owner_(owner) {}
    MovieResult checkMediaType(const MediaType& type) override {
      return type.major == MajorType::Audio && type.sub == SubType::Pcm ? kMovieOk : kMovieTypeNotAccepted;
    }
    MovieResult receive(MediaSample* s) override {
      std::lock_guard<std::recursive_mutex> l(owner_->lock_);
      // The length is in bytes, two to a sample; an odd last byte is dropped.
      const size_t n = s->actualLength() / 2;
      const size_t at = samples.size();
      samples.resize(at + n);
      std::memcpy(samples.data() + at, s->data(), n * 2);
      return kMovieOk;
    }
    MovieResult endOfStream() override {
      ended.store(true);
      return kMovieOk;
    }
    std::vector<int16_t> samples;
    std::atomic<bool> ended{false};

   private:
    PcmSink* owner_;
  };
  In in_;
};

}  // namespace

std::vector<float> writtenSampleMovieSound(double length, int32_t scene, uint32_t rate, size_t count) {
  std::vector<float> written(count);
  for (size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    written[i] = 0.5f * (qvtools::sampleMovieSound(t, length, 0, scene) + qvtools::sampleMovieSound(t, length, 1, scene));
  }
  return written;
}

std::vector<float> decodedMovieSound(const std::vector<uint8_t>& movie, uint32_t& rate) {
  // Stays 0 unless the sound is decoded to its end.
  rate = 0;
  auto source = std::make_shared<AsyncReader>(std::make_unique<MemoryStream>(movie), asfStreamType());
  std::shared_ptr<WmfDemuxFilter> demux = WmfDemuxFilter::createInstance(nullptr);
  std::shared_ptr<Filter> decoder = makeAudioDecoder();
  PcmSink sink;
  if (demux == nullptr || source->output()->connect(demux->input()) != kMovieOk) return {};
  OutputPin* sound = nullptr;
  // Pins from 1 on are treated as outputs; if several offer audio, the last one is used.
  for (int32_t i = 1; i < demux->pinCount(); ++i) {
    MediaType t;
    auto* out = static_cast<OutputPin*>(demux->pin(i));
    if (out->getMediaType(0, t) == kMovieOk && t.major == MajorType::Audio) sound = out;
  }
  std::vector<float> mono;
  if (sound != nullptr && sound->connect(static_cast<InputPin*>(decoder->pin(0))) == kMovieOk &&
      static_cast<OutputPin*>(decoder->pin(1))->connect(sink.input()) == kMovieOk) {
    // Started from the sink back to the demultiplexer, so that each receiver is ready before data
    // can reach it.
    sink.pause();
    decoder->pause();
    demux->pause();
    // Gives up after 10000 sleeps of at least 1 ms each, so a stalled graph yields an empty result
    // instead of a hang.
    for (int i = 0; i < 10000 && !sink.ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    demux->stop();
    decoder->stop();
    sink.stop();
    const uint32_t channels = sink.channels();
    const std::vector<int16_t> samples = sink.samples();
    if (sink.ended() && channels > 0) {
      rate = sink.rate();
      // An incomplete last frame is left out. A stereo frame of 16384 and 0 becomes (0.5 + 0) / 2
      // = 0.25.
      for (size_t i = 0; i + channels <= samples.size(); i += channels) {
        float sum = 0.0f;
        for (uint32_t c = 0; c < channels; ++c) sum += static_cast<float>(samples[i + c]) / 32768.0f;
        mono.push_back(sum / static_cast<float>(channels));
      }
    }
  }
  // Also reached when only some of the connections were made, hence the check on each pin. The
  // links are undone before the local filters are destroyed.
  for (Filter* f : {static_cast<Filter*>(demux.get()), decoder.get(), static_cast<Filter*>(&sink)})
    for (int32_t i = f->pinCount() - 1; i >= 0; --i)
      if (f->pin(i) != nullptr && f->pin(i)->isConnected()) f->pin(i)->disconnect();
  return mono;
}

std::vector<float> soundLevels(const std::vector<float>& mono, size_t window) {
  std::vector<float> out;
  // Only full windows count: 10 samples with a window of 4 give 2 levels, and the last 2 samples
  // are ignored. A window of 0 gives none.
  for (size_t start = 0; window > 0 && start + window <= mono.size(); start += window) {
    double sum = 0;
    for (size_t i = start; i < start + window; ++i) sum += double(mono[i]) * mono[i];
    out.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(window))));
  }
  return out;
}

int32_t strongestNote(const float* mono, size_t count, double rate, float floor) {
  double energy = 0;
  for (size_t i = 0; i < count; ++i) energy += double(mono[i]) * mono[i];
  // Testing the count first keeps the mean from dividing by zero.
  if (count == 0 || std::sqrt(energy / static_cast<double>(count)) < floor) return -1;
  // Goertzel at each note's pitch, over a Hann window so neighbouring notes stay apart.
  int32_t best = -1;
  double bestPower = 0;
  for (int32_t note = 45; note <= 93; ++note) {
    // Radians per sample for the note: 69 is 440 Hz, and 12 notes less halve it, so 57 is 220 Hz.
    // At a rate of 22050, note 69 gives about 0.125.
    const double w = 2.0 * M_PI * 440.0 * std::pow(2.0, (note - 69) / 12.0) / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count));
      const double s0 = mono[i] * hann + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    // Squared magnitude at this pitch, independent of the tone's phase. The comparison is strict,
    // so a tie keeps the lower note, and zero power everywhere leaves -1.
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = note;
    }
  }
  return best;
}

double levelCorrelation(const std::vector<float>& a, const std::vector<float>& b, int32_t maxShift) {
  double best = -1.0;
  for (int32_t shift = -maxShift; shift <= maxShift; ++shift) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      // A positive shift compares a[i] with a later window of b; windows without a partner are
      // skipped.
      const int64_t j = static_cast<int64_t>(i) + shift;
      if (j < 0 || j >= static_cast<int64_t>(b.size())) continue;
      const double x = a[i], y = b[static_cast<size_t>(j)];
      sa += x;
      sb += y;
      saa += x * x;
      sbb += y * y;
      sab += x * y;
      ++n;
    }
    // With curves of 100 and 80 windows, a shift needs at least 60 pairs. Without this, a few
    // pairs at the edge could match by chance and win.
    if (n < 2 || 4 * n < 3 * std::min(a.size(), b.size())) continue;
    // Sums of squared deviations from the mean, over the overlapping part only: 1, 2, 3 gives 14 -
    // 36 / 3 = 2.
    const double va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    // A flat curve has no correlation and would divide by zero. If no shift qualifies, the result
    // stays -1.
    if (va <= 0 || vb <= 0) continue;
    best = std::max(best, (sab - sa * sb / n) / std::sqrt(va * vb));
  }
  return best;
}

const std::vector<uint8_t>& movieBytes(const qvtools::MovieDocument& doc) {
  static std::mutex lock;
  static std::map<decltype(keyOf(doc)), std::vector<uint8_t>> cache;
  std::lock_guard<std::mutex> guard(lock);
  // Map entries stay in place when others are added, so the returned reference remains valid after
  // the lock is released. The lock is held while encoding, so two threads asking for the same
  // document don't both write it.
  auto& bytes = cache[keyOf(doc)];
  if (bytes.empty()) bytes = qvtools::writeMovie(doc);
  return bytes;
}

qvtools::MovieDocument smallMovie() {
  qvtools::MovieDocument doc;
  doc.width = 160;
  doc.height = 96;
  doc.frames = 30;
  doc.fps = 30;
  doc.keyInterval = 10;
  doc.quality = 3;
  doc.sampleRate = 22050;
  doc.channels = 2;
  return doc;
}

platform::movie::MovieResult MemoryStream::setPointer(int64_t position) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The end itself is a valid position, where a read gives 0 bytes. A refused position leaves the
  // old one in force.
  if (position < 0 || position > static_cast<int64_t>(bytes_.size())) return platform::movie::kMovieFalse;
  position_ = position;
  return platform::movie::kMovieOk;
}

platform::movie::MovieResult MemoryStream::read(uint8_t* buffer, uint32_t count, bool, uint32_t* bytesRead) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Cannot wrap, because the position never passes the end. With 100 bytes, position 90 and a
  // count of 20, 10 bytes are copied and the result is still kMovieOk, so a short read shows only
  // in bytesRead.
  const size_t n = std::min<size_t>(count, bytes_.size() - static_cast<size_t>(position_));
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += static_cast<int64_t>(n);
  if (bytesRead != nullptr) *bytesRead = static_cast<uint32_t>(n);
  return platform::movie::kMovieOk;
}

int64_t MemoryStream::size(int64_t* available) {
  if (available != nullptr) *available = static_cast<int64_t>(bytes_.size());
  return static_cast<int64_t>(bytes_.size());
}

std::vector<float> soundLevels(const std::vector<uint8_t>& raw, uint32_t channels, uint32_t window) {
  std::vector<float> out;
  const size_t frames = raw.size() / (2 * channels);
  for (size_t start = 0; start + window <= frames; start += window) {
    double sum = 0;
    // Walks the window's interleaved samples: with 2 channels and a window of 2, the second window
    // covers samples 4 to 7.
    for (size_t i = start * channels; i < (start + window) * channels; ++i) {
      int16_t s = 0;
      // Copied out because the byte buffer need not be aligned for 16-bit access.
      std::memcpy(&s, raw.data() + i * 2, 2);
      sum += (s / 32768.0) * (s / 32768.0);
    }
    out.push_back(static_cast<float>(std::sqrt(sum / (window * channels))));
  }
  return out;
}

}  // namespace qvtest
