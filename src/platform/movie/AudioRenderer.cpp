/*
 * Maps the graph's volume and state onto one PCM stream: setMediaType opens it paused,
 * doRenderSample queues into it, and onStateChange lets it sound only while the graph runs. A
 * volume change just stores an atomic gain, which the next sample carries to the stream.
 */
#include "platform/movie/AudioRenderer.h"

#include <cmath>

#include "base/Log.h"

namespace platform::movie {

AudioRenderer::AudioRenderer() : RendererBase("Audio Renderer") {}
AudioRenderer::~AudioRenderer() { stream_.close(); }

// Amplitude is 10^(dB/20) and the input is in hundredths of a decibel, hence the 2000: -2000 (-20
// dB) gives 0.1.
float AudioRenderer::gainOf(int32_t hundredthsDb) {
  if (hundredthsDb <= -10000) return 0.0f;
  if (hundredthsDb >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

void AudioRenderer::applyVolume(int32_t hundredthsDb) { gain_.store(gainOf(hundredthsDb)); }

MovieResult AudioRenderer::checkMediaType(const MediaType& type) {
  if (type.major != MajorType::Audio || type.sub != SubType::Pcm || type.audio.bitsPerSample != 16)
    return kMovieTypeNotAccepted;
  return type.audio.channels >= 1 && type.audio.channels <= 8 ? kMovieOk : kMovieTypeNotAccepted;
}

MovieResult AudioRenderer::setMediaType(const MediaType& type) {
  channels_ = type.audio.channels;
  if (!stream_.open(type.audio.samplesPerSec, type.audio.channels))
    QV_LOG_INFO("movie: no sound output; the movie plays silent");
  stream_.pause(true);
  return kMovieOk;
}

MovieResult AudioRenderer::doRenderSample(MediaSample* sample) {
  if (!stream_.isOpen() || channels_ == 0) return kMovieOk;
  // Two bytes a sample: 4096 bytes of stereo are 1024 frames.
  const uint32_t frames = sample->actualLength() / (channels_ * 2);
  stream_.setVolume(gain_.load());
  stream_.queue(reinterpret_cast<const int16_t*>(sample->data()), frames);
  return kMovieOk;
}

// A stream that is not open counts as drained, since nothing would ever empty it.
bool AudioRenderer::drained() { return !stream_.isOpen() || stream_.queuedFrames() == 0; }

void AudioRenderer::onFlush() { stream_.clear(); }

void AudioRenderer::onStateChange(FilterState state) {
  if (!stream_.isOpen()) return;
  if (state == FilterState::Stopped) stream_.clear();
  stream_.pause(state != FilterState::Running);
}

}  // namespace platform::movie
