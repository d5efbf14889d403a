// The decoder factory and the null backend.

#include "platform/audio/VoiceDecoder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::audio {

// Defined beside the libavcodec code and declared here, so this file needs none of the FFmpeg
// headers.
std::unique_ptr<VoiceDecoder> makeFfmpegVoiceDecoder();

namespace {

class NullVoiceDecoder final : public VoiceDecoder {
 public:
  const char* backendName() const override { return "null"; }
  bool decodeAt9(const uint8_t* data, size_t size, DecodedPcm& out, std::string& why) override {
    out = DecodedPcm{};
    At9Info info;
    if (!parseAt9(data, size, info, why)) return false;
    // Nothing is decoded here, so the fact chunk is the one source for the length of the silence.
    if (!info.hasFact) {
      why = "no length without a fact chunk";
      return false;
    }
    // Held in 64 bits so the product with the channel count cannot wrap before it is compared with
    // the limit.
    const uint64_t frames = info.totalSamples;
    if (frames * info.channels > kMaxDecodedSamples) {
      why = "sound is too long";
      return false;
    }
    out.sampleRate = info.sampleRate;
    out.channels = info.channels;
    out.samples.assign(static_cast<size_t>(frames * info.channels), 0);
    return true;
  }
  bool acceptsAt9(const At9Info&, std::string& why) override {
    why.clear();
    return true;
  }
};

}  // namespace

std::unique_ptr<VoiceDecoder> createVoiceDecoder(DecoderBackend backend) {
  if (backend == DecoderBackend::Ffmpeg) return makeFfmpegVoiceDecoder();
  return std::make_unique<NullVoiceDecoder>();
}

DecoderBackend gameVoiceDecoderBackend() {
  const char* choice = std::getenv("QV_VOICE_DECODER");
  // An unset variable or any value other than exactly "null" selects the codec.
  return choice != nullptr && std::strcmp(choice, "null") == 0 ? DecoderBackend::Null : DecoderBackend::Ffmpeg;
}

int16_t pcmFromFloat(float v) {
  // NaN fails both range tests below and would reach lround, whose result is then unspecified.
  if (!(v == v)) return 0;  // NaN
  const float scaled = v * 32767.0f;
  // Clamping comes before the narrowing cast, which would otherwise wrap loud samples. 1.0 gives
  // 32767, -1.0 gives -32767, and 0.5 gives 16383.5, rounded to 16384.
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return static_cast<int16_t>(std::lround(scaled));
}

}  // namespace platform::audio
