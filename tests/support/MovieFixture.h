#pragma once
// Movies for tests, made by the project's movie writer and kept for the process (encoding costs a few
// milliseconds each): the test pattern carries each frame's number, the sound is a tone. Also a source
// stream over bytes in memory, a movie's sound as its decoder gives it back, and measures of sound:
// levels and the strongest note.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MovieWriter.h"
#include "platform/movie/Source.h"

namespace qvtest {

// The writer's movie for the document (encoded once per distinct document in a process).
const std::vector<uint8_t>& movieBytes(const qvtools::MovieDocument& doc);
// 160 x 96, 30 frames at 30 fps, key frame every 10, WMV2 with a 22050 Hz stereo WMA2 tone.
qvtools::MovieDocument smallMovie();

// A source stream over bytes in memory (copied).
class MemoryStream : public platform::movie::AsyncStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  platform::movie::MovieResult setPointer(int64_t position) override;
  platform::movie::MovieResult read(uint8_t* buffer, uint32_t count, bool align, uint32_t* bytesRead) override;
  int64_t size(int64_t* available) override;
  uint32_t alignment() override { return 1; }
  void lock() override { lock_.lock(); }
  void unlock() override { lock_.unlock(); }

 private:
  std::recursive_mutex lock_;
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

// RMS of interleaved 16-bit samples per window of `window` frames, all channels together (0..1).
std::vector<float> soundLevels(const std::vector<uint8_t>& raw, uint32_t channels, uint32_t window);

// The movie's sound through the demultiplexer and the sound decoder alone (no clock, no output), as
// one channel (the mean of its channels, -1..1) at `rate`; empty when the movie has no sound.
std::vector<float> decodedMovieSound(const std::vector<uint8_t>& movie, uint32_t& rate);

// The sample movie sound the writer put into scene `scene`'s track of `length` seconds, as one channel
// (the mean of its two) at `rate`, `count` samples long.
std::vector<float> writtenSampleMovieSound(double length, int32_t scene, uint32_t rate, size_t count);

// RMS of samples per window of `window`.
std::vector<float> soundLevels(const std::vector<float>& mono, size_t window);
// The MIDI note (45 .. 93, A2 to A6) whose pitch is strongest in the samples, or -1 when they are
// quieter than `floor` RMS.
int32_t strongestNote(const float* mono, size_t count, double rate, float floor = 0.01f);
// The correlation (-1 .. 1) of two level curves, the second shifted by up to `maxShift` windows either
// way, at its best shift where at least three quarters of the shorter one overlap the other.
double levelCorrelation(const std::vector<float>& a, const std::vector<float>& b, int32_t maxShift);

}  // namespace qvtest
