#include "MovieFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>

namespace qvtest {

namespace {

auto keyOf(const qvtools::MovieDocument& d) {
  return std::make_tuple(d.width, d.height, d.frames, d.fps, d.keyInterval, d.quality, d.video,
                         static_cast<int>(d.videoCodec), d.audio, static_cast<int>(d.audioCodec), d.sampleRate,
                         d.channels, d.toneHz, d.amplitude, d.audioBitrate, d.title,
                         reinterpret_cast<uintptr_t>(d.painter), d.painterVariant);
}

}  // namespace

const std::vector<uint8_t>& movieBytes(const qvtools::MovieDocument& doc) {
  static std::mutex lock;
  static std::map<decltype(keyOf(doc)), std::vector<uint8_t>> cache;
  std::lock_guard<std::mutex> guard(lock);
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
  if (position < 0 || position > static_cast<int64_t>(bytes_.size())) return platform::movie::kMovieFalse;
  position_ = position;
  return platform::movie::kMovieOk;
}

platform::movie::MovieResult MemoryStream::read(uint8_t* buffer, uint32_t count, bool, uint32_t* bytesRead) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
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
    for (size_t i = start * channels; i < (start + window) * channels; ++i) {
      int16_t s = 0;
      std::memcpy(&s, raw.data() + i * 2, 2);
      sum += (s / 32768.0) * (s / 32768.0);
    }
    out.push_back(static_cast<float>(std::sqrt(sum / (window * channels))));
  }
  return out;
}

}  // namespace qvtest
