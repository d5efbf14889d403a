// Backend choice, SDL's audio subsystem with its device watch, and the plain PCM stream.

#include "platform/audio/Audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "platform/audio/AudioInternal.h"

namespace platform::audio {
namespace {

// Atomic because SDL may run the device watch on a thread of its own, while engine owners poll the
// number from theirs.
std::atomic<uint32_t> gGeneration{0};
std::mutex gSdlLock;
// Successful acquires not yet released; gSdlLock guards this and gWatching.
int gSdlUsers = 0;
bool gWatching = false;

// Ignores capture devices, and takes no lock since it only bumps the atomic counter. SDL
// disregards the return value of an event watch.
int watchDevices(void*, SDL_Event* event) {
  if (event != nullptr && event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0) {
    QV_LOG_INFO("audio: an output device went away");
    noteOutputChanged();
  }
  return 0;
}

}  // namespace

std::unique_ptr<SoundEngine> createSoundEngine(Backend backend) {
  return backend == Backend::Null ? makeNullEngine() : makeFactEngine();
}

uint32_t outputGeneration() { return gGeneration.load(std::memory_order_acquire); }
void noteOutputChanged() { gGeneration.fetch_add(1, std::memory_order_acq_rel); }

bool sdlAudioAcquire() {
  std::lock_guard<std::mutex> lock(gSdlLock);
  // Only the first user starts the subsystem. A failed start leaves the count at zero, so the next
  // caller tries again and must not release anything.
  if (gSdlUsers == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return false;
  ++gSdlUsers;
  if (!gWatching) {
    SDL_AddEventWatch(watchDevices, nullptr);
    gWatching = true;
  }
  return true;
}

void sdlAudioRelease() {
  std::lock_guard<std::mutex> lock(gSdlLock);
  if (gSdlUsers == 0) return;
  if (--gSdlUsers == 0) {
    // The watch goes before the subsystem it depends on is shut down.
    SDL_DelEventWatch(watchDevices, nullptr);
    gWatching = false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_EVENTS);
  }
}

// PcmStream --------------------------------------------------------------------------------------------

PcmStream::~PcmStream() { close(); }

// Closes the current stream first, so a failed open leaves the object closed even if it was
// playing before.
bool PcmStream::open(uint32_t sampleRate, uint32_t channels) {
  close();
  if (sampleRate < 1000 || sampleRate > 192000 || channels == 0 || channels > 8) {
    QV_LOG_WARN("audio: a PCM stream of %u channels at %u Hz is not supported", channels, sampleRate);
    return false;
  }
  // Through the engine's output when it runs: drivers that offer one device (disk, dummy) would
  // refuse a second open, and the player hears one mix either way.
  voice_ = pcmVoiceOpen(sampleRate, channels);
  if (voice_ != nullptr) {
    sampleRate_ = sampleRate;
    channels_ = channels;
    return true;
  }
  if (!sdlAudioAcquire()) {
    QV_LOG_WARN("audio: no audio output for a PCM stream (%s)", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = static_cast<int>(sampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = 1024;
  SDL_AudioSpec have;
  // With no format changes allowed, SDL converts to the device's format itself and queued samples
  // can stay in the requested one. The spec has no callback, which is what permits SDL_QueueAudio.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    QV_LOG_WARN("audio: cannot open a PCM stream (%s)", SDL_GetError());
    // Gives back the count taken above, since close releases it only when device_ is set.
    sdlAudioRelease();
    return false;
  }
  device_ = id;
  sampleRate_ = sampleRate;
  channels_ = channels;
  // SDL opens devices paused.
  SDL_PauseAudioDevice(id, 0);
  return true;
}

void PcmStream::close() {
  if (voice_ != nullptr) {
    pcmVoiceClose(voice_);
    voice_ = nullptr;
  }
  // Only the device path holds a count on SDL's audio; a voice does not.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  sdlAudioRelease();
}

bool PcmStream::queue(const int16_t* samples, uint32_t frames) {
  if ((device_ == 0 && voice_ == nullptr) || samples == nullptr) return false;
  if (frames == 0) return true;
  const size_t count = static_cast<size_t>(frames) * channels_;
  // Works on a copy so the caller's samples stay as they are. At volume 0.5 a sample of -1001
  // becomes -500, as the cast cuts toward zero; a volume of at most 1 cannot overflow 16 bits.
  std::vector<int16_t> scaled(samples, samples + count);
  if (volume_ < 1.0f) {
    for (int16_t& s : scaled) s = static_cast<int16_t>(static_cast<float>(s) * volume_);
  }
  if (voice_ != nullptr) return pcmVoiceQueue(voice_, scaled.data(), frames);
  return SDL_QueueAudio(device_, scaled.data(), static_cast<Uint32>(count * sizeof(int16_t))) == 0;
}

uint32_t PcmStream::queuedFrames() const {
  if (voice_ != nullptr) return pcmVoiceQueuedFrames(voice_);
  if (device_ == 0) return 0;
  // SDL counts bytes: 3200 queued bytes of stereo are 800 frames.
  return SDL_GetQueuedAudioSize(device_) / static_cast<uint32_t>(channels_ * sizeof(int16_t));
}

void PcmStream::clear() {
  if (voice_ != nullptr) pcmVoiceClear(voice_);
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
}

void PcmStream::pause(bool paused) {
  if (voice_ != nullptr) pcmVoicePause(voice_, paused);
  if (device_ != 0) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void PcmStream::setVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

}  // namespace platform::audio
