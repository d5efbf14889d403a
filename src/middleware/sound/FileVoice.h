#pragma once
// Sound files that no bank of the sound core holds as a cue: ".at9" voices in an add-on, the patch or
// the sound archive itself. A player whose file has no cue is handed here; on its start the file is
// read whole from the player's binder, decoded by the platform's voice decoder and fed, a little ahead
// of the device each frame, to a PCM stream of its own, so volume changes and pauses take effect
// within a fraction of a second. A file that cannot be read or decoded reports the error status, and
// the players above stop it.

#include <cstdint>
#include <memory>

#include "middleware/cri/CriFs.h"
#include "platform/audio/VoiceDecoder.h"

struct AtomPlayer;

// True when the path names a file this route plays (an ".at9" file the binder's pack holds); the player
// is then remembered with it until forgotten or given another selection.
bool fileVoiceSelect(AtomPlayer* player, CriFsBinderHn binder, const char* path);
bool fileVoiceOwns(const AtomPlayer* player);
void fileVoiceForget(AtomPlayer* player);
void fileVoiceForgetAll();

void fileVoiceStart(AtomPlayer* player);
void fileVoiceStop(AtomPlayer* player);
void fileVoicePause(AtomPlayer* player, bool paused);
// 0 stopped (or never started), 2 playing (also while paused), 4 error.
int32_t fileVoiceStatus(const AtomPlayer* player);
// Milliseconds of sound handed to the device so far, -1 when the player is not one of these.
int64_t fileVoicePlayedMs(const AtomPlayer* player);
// Once per frame: keeps every playing stream fed and applies the players' volumes.
void fileVoiceExecute();

// The decoder used from the next start on (null: FFmpeg's).
using FileVoiceDecoderFactory = std::unique_ptr<platform::audio::VoiceDecoder> (*)();
void fileVoiceSetDecoder(FileVoiceDecoderFactory factory);
