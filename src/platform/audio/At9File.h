#pragma once
// The ".at9" voice and music file: a RIFF "WAVE" file whose "fmt " chunk is an extensible wave format
// naming the ATRAC9 codec, followed by the codec's version and configuration word; an optional "fact"
// chunk gives the length in samples and the encoder's leading delay, and the "data" chunk holds whole
// superframes of blockAlign bytes each. The reader checks every chunk against the bytes it has and
// hands out the codec set-up the decoder needs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::audio {

constexpr size_t kAt9CodecSetupSize = 12;
constexpr uint8_t kAt9ConfigMagic = 0xFE;

struct At9Info {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;  // bytes of one superframe
  uint16_t samplesPerBlock = 0;
  uint32_t channelMask = 0;
  uint32_t version = 0;
  uint8_t config[4] = {};  // magic 0xFE, then the codec's packed configuration
  bool hasFact = false;
  uint32_t totalSamples = 0;  // per channel; valid with hasFact
  uint32_t delaySamples = 0;  // decoded samples to drop at the start
  size_t dataOffset = 0;
  size_t blockCount = 0;  // whole superframes in the data chunk
};

// The fields packed into the configuration word.
struct At9Config {
  uint32_t sampleRateIndex = 0;   // 4 bits
  uint32_t channelConfig = 0;     // 3 bits
  uint32_t frameBytes = 0;        // 11 bits, stored minus one
  uint32_t superframeIndex = 0;   // 2 bits: 1 << index frames per superframe
};
void at9PackConfig(const At9Config& config, uint8_t out[4]);
At9Config at9UnpackConfig(const uint8_t config[4]);

// False with the reason in `why` for anything that is not a complete, consistent file.
bool parseAt9(const uint8_t* data, size_t size, At9Info& out, std::string& why);
// The decoder's set-up bytes: version (little-endian), the configuration word, four reserved bytes.
void at9CodecSetup(const At9Info& info, uint8_t out[kAt9CodecSetupSize]);

}  // namespace platform::audio
