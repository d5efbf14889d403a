#pragma once
// Decoding of compressed voice files into PCM the sound layer can queue on a PcmStream. ".at9" files
// are decoded by FFmpeg's libavcodec; the null backend (no decoder, headless runs, tests) checks the
// file just as strictly and gives silence of the file's length, so a voice still lasts as long as it
// would have been heard.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/At9File.h"

namespace platform::audio {

// Decoded sound above this many samples (all channels) is refused: ten minutes of 48 kHz stereo.
constexpr uint64_t kMaxDecodedSamples = 48000ull * 2 * 600;

struct DecodedPcm {
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  std::vector<int16_t> samples;  // interleaved
  uint32_t frames() const { return channels != 0 ? static_cast<uint32_t>(samples.size() / channels) : 0; }
};

enum class DecoderBackend : uint8_t { Ffmpeg, Null };

class VoiceDecoder {
 public:
  virtual ~VoiceDecoder() = default;
  virtual const char* backendName() const = 0;
  // Decodes a whole ".at9" image. False with the reason in `why` (damaged or truncated container, a
  // configuration the codec refuses, a superframe it cannot decode); `out` is then empty.
  virtual bool decodeAt9(const uint8_t* data, size_t size, DecodedPcm& out, std::string& why) = 0;
  // Whether the codec accepts the file's configuration, without decoding anything.
  virtual bool acceptsAt9(const At9Info& info, std::string& why) = 0;
};

std::unique_ptr<VoiceDecoder> createVoiceDecoder(DecoderBackend backend);
// The backend the game's voices use: the codec, or with QV_VOICE_DECODER=null silence of each file's
// stated length (headless runs on stand-in voices that carry no coded sound, whose timing still counts).
DecoderBackend gameVoiceDecoderBackend();

// Floating-point samples to 16-bit, clamped.
int16_t pcmFromFloat(float v);

}  // namespace platform::audio
