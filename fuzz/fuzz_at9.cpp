// Feeds arbitrary bytes to the ".at9" reader and both voice decoders.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Log.h"
#include "platform/audio/At9File.h"
#include "platform/audio/VoiceDecoder.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qv::logSetSink(quiet, nullptr);
    return true;
  }();
  (void)ready;
  static auto ffmpeg = platform::audio::createVoiceDecoder(platform::audio::DecoderBackend::Ffmpeg);
  static auto null = platform::audio::createVoiceDecoder(platform::audio::DecoderBackend::Null);
  platform::audio::At9Info info;
  std::string why;
  if (!platform::audio::parseAt9(data, size, info, why)) return 0;
  // Past the reader the stated length alone decides the silence; keep the fuzzer's memory bounded.
  platform::audio::DecodedPcm pcm;
  if (info.totalSamples <= (1u << 20)) null->decodeAt9(data, size, pcm, why);
  ffmpeg->decodeAt9(data, size, pcm, why);
  return 0;
}
