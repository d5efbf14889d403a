#pragma once
// Writes ".at9" files: the RIFF "WAVE" container with the extensible ATRAC9 format, the codec's
// configuration word, a "fact" chunk and the superframes given. No encoder exists here, so the
// superframes are whatever bytes the caller supplies (silence for the null decoder, damage for tests).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvtools {

struct At9Draft {
  uint16_t channels = 1;
  uint32_t sampleRate = 48000;
  uint32_t sampleRateIndex = 7;  // 48 kHz
  uint32_t channelConfig = 0;    // mono
  uint32_t frameBytes = 128;
  uint32_t superframeIndex = 2;  // four frames per superframe
  uint16_t samplesPerBlock = 1024;
  uint32_t version = 1;
  bool writeFact = true;
  uint32_t totalSamples = 0;
  uint32_t delaySamples = 0;
  uint32_t blocks = 0;     // superframes of filler; 0: enough for the length and delay (at least one)
  uint8_t filler = 0;
  // Used instead of the filler blocks when not empty.
  std::vector<uint8_t> data;
};

uint32_t at9BlockBytes(const At9Draft& draft);
std::vector<uint8_t> writeAt9(const At9Draft& draft);
// Offsets into a written file, for tests that damage one field.
constexpr size_t kAt9RiffSizeOffset = 4;
constexpr size_t kAt9FmtOffset = 12;            // the "fmt " chunk header
constexpr size_t kAt9ConfigOffset = 12 + 8 + 44;  // the configuration word's magic byte

}  // namespace qvtools
