#pragma once
// Shared between the audio backends: SDL's audio side, brought up once per user.

#include <memory>

#include "platform/audio/Audio.h"

namespace platform::audio {

// Counted start of SDL's audio subsystem; the first start also begins watching for output devices
// that go away. False (SDL's reason in SDL_GetError) when SDL has no audio driver that works.
bool sdlAudioAcquire();
void sdlAudioRelease();

std::unique_ptr<SoundEngine> makeFactEngine();

// A PCM voice on the running engine's output (the same device as the game's sound). Null when no
// engine output is up or the voice is refused. The engine's shut-down silences every voice first
// (they then take and drop samples without sound) and the last close frees it.
PcmVoice* pcmVoiceOpen(uint32_t sampleRate, uint32_t channels);
void pcmVoiceClose(PcmVoice* voice);
bool pcmVoiceQueue(PcmVoice* voice, const int16_t* samples, uint32_t frames);
uint32_t pcmVoiceQueuedFrames(PcmVoice* voice);
void pcmVoiceClear(PcmVoice* voice);
void pcmVoicePause(PcmVoice* voice, bool paused);
std::unique_ptr<SoundEngine> makeNullEngine();

}  // namespace platform::audio
