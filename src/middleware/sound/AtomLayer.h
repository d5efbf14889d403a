#pragma once
// The console sound middleware's interface over the sound core: sound banks known by the MD5 digest
// of their bytes, whose cue n plays the core's cue named by the cue tables (first name of the bank + n),
// and a fixed table of 64 players that play a bank's cue or a sound file by path. Playing time comes
// from the system millisecond clock and leaves paused intervals out. Configuration calls of the
// console middleware are accepted and do nothing.

#include <array>
#include <cstdint>

#include "middleware/cri/CriFs.h"
#include "middleware/sound/XactCore.h"

struct Atom3dListener;
struct Atom3dSource;

struct AcbHandle {
  int32_t firstName = -1;  // -1: the bank is not in the cue tables
  std::array<uint8_t, 16> digest{};
};

struct AtomPlayer {
  XactCueRecord xact;
  uint8_t inUse = 0;
  uint32_t cleared = 0;  // reset by every cue selection
  uint64_t startMs = 0;
  uint64_t pauseStartMs = 0;
  uint64_t pausedTotalMs = 0;
  uint8_t pausedNow = 0;
  uint8_t started = 0;
  Atom3dListener* listener = nullptr;
  Atom3dSource* source = nullptr;
  const AcbHandle* handle = nullptr;
};

constexpr int kAtomPlayerCount = 64;
constexpr int32_t kAtomStatusStopped = 0;
constexpr int32_t kAtomStatusPreparing = 1;
constexpr int32_t kAtomStatusPlaying = 2;
constexpr int32_t kAtomStatusError = 4;

// Work sizes and registrations of the console middleware: a work block of 1 byte suffices.
int32_t criAtomEx_CalculateWorkSizeForRegisterAcfData(const void* data, int32_t size);
int32_t criAtomExAcb_CalculateWorkSizeForLoadAcbData(const void* data, int32_t size, CriFsBinderHn binder,
                                                     const char* streamPath);
int32_t criAtomExPlayer_CalculateWorkSize(const void* config);
int32_t criAtomEx3dListener_CalculateWorkSize(const void* config);
void criAtomEx_RegisterAcfData(const void* data, int32_t size, void* work, int32_t workSize);
void criAtomEx_UnregisterAcf();
int32_t atomVoicePoolWorkSize(const void* config);
const void* atomVoicePoolCreate(const void* config, void* work, int32_t workSize);
void atomVoicePoolDestroy(const void* pool);

// Sound banks: never fails; a bank the tables do not know gives a handle whose cues stay silent.
AcbHandle* criAtomExAcb_LoadAcbData(const void* data, int32_t size, CriFsBinderHn binder, const char* streamPath,
                                    void* work, int32_t workSize);
// Stops (at once) every player that sounds a cue of the bank, then frees the handle.
void criAtomExAcb_Release(AcbHandle* handle);

// Players.
AtomPlayer* criAtomExPlayer_Create(const void* config, void* work, int32_t workSize);
// Frees the record without stopping what it plays; callers stop first.
void criAtomExPlayer_Destroy(AtomPlayer* player);
// Selects cue (first name + cueId) of the bank; a negative cue id or an unknown bank leaves the player
// without a cue (a later start plays nothing).
void criAtomExPlayer_SetCueId(AtomPlayer* player, const AcbHandle* handle, int32_t cueId);
// Selects the core's cue named by the path (the binder is not used).
void criAtomExPlayer_SetFile(AtomPlayer* player, CriFsBinderHn binder, const char* path);
// Raw wave data is not played on this platform.
void criAtomExPlayer_SetData(AtomPlayer* player, void* data, int32_t size);
int32_t criAtomExPlayer_Start(AtomPlayer* player);
void atomPlayerStop(AtomPlayer* player);
void atomPlayerStopNoRelease(AtomPlayer* player);
void atomPlayerPause(AtomPlayer* player, int32_t flag);
int32_t atomPlayerGetStatus(AtomPlayer* player);
// Milliseconds played: 0 before a start; paused intervals left out.
int64_t atomPlayerGetTime(AtomPlayer* player);
void atomPlayerSetWord32(AtomPlayer* player, float volume);
// Hands the player's volume and its 3D position to its cue.
void atomPlayerUpdateVolume(AtomPlayer* player);
void atomPlayerClear3dLinks(AtomPlayer* player);

// The core's global mute with the flag's low byte.
void atomSetActive(int32_t flag);
// The movie layer's pause (0 while there is no movie layer).
int32_t manaSetActive(int32_t flag);
using AtomMovieStepFn = void (*)();
using AtomMoviePauseFn = int32_t (*)(int32_t flag);
// The movie layer registers its per-frame step and its pause.
void atomSetMovieHooks(AtomMovieStepFn step, AtomMoviePauseFn pause);
// The per-frame steps: the core's work, then the movie layer's step.
void atomExecuteMain();

// The sound core and cue tables of the emulation layer's start-up, and their end.
bool atomLayerStart();
void atomLayerStop();
// The player record table, for tests and the 3D code.
AtomPlayer* atomPlayerAt(int32_t index);
