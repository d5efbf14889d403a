#pragma once
// The movie graph's sound renderer: 16-bit PCM samples go to a plain PCM stream on the default audio
// device a quarter of a second before their time, follow the graph's pause, and are dropped by a
// flush or stop. Without an audio device it renders into nothing and the movie plays silent.

#include <atomic>

#include "platform/audio/Audio.h"
#include "platform/movie/Renderer.h"

namespace platform::movie {

constexpr int64_t kAudioLead = kMovieUnitsPerSecond / 4;

class AudioRenderer : public RendererBase {
 public:
  AudioRenderer();
  ~AudioRenderer() override;
  void applyVolume(int32_t hundredthsDb) override;
  bool hasOutput() const { return stream_.isOpen(); }
  // Linear gain of a volume in hundredths of a decibel (-10000 and below: silence).
  static float gainOf(int32_t hundredthsDb);

 protected:
  MovieResult checkMediaType(const MediaType& type) override;
  MovieResult setMediaType(const MediaType& type) override;
  MovieResult doRenderSample(MediaSample* sample) override;
  int64_t lead() const override { return kAudioLead; }
  bool drained() override;
  void onFlush() override;
  void onStateChange(FilterState state) override;

 private:
  platform::audio::PcmStream stream_;
  std::atomic<float> gain_{1.0f};
  uint32_t channels_ = 0;
};

}  // namespace platform::movie
