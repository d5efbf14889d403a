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
std::unique_ptr<SoundEngine> makeNullEngine();

}  // namespace platform::audio
