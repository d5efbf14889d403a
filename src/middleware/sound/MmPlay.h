#pragma once
// The game's sound interface: sound effects, voices and music on the fixed players of the multimedia
// core. Each request chooses a player (taking one from a lower-priority effect when all are busy),
// every player starts paused and silent and is let sound by mmUpdate once the middleware reports it
// playing; volumes fade, music cross-fades, and voices lower the music while they speak. Callers get
// a handle to query, pause, fade and stop what they started.

#include <cstdint>

#include "middleware/sound/MmCore.h"

// Sound effects -----------------------------------------------------------------------------------------
mmPlayHandle* mmSePlay(int32_t slot, int32_t cue, int32_t priority, int32_t restartFirst, float startVolume,
                       float targetVolume, int32_t repeat, int32_t held, int32_t word, int32_t flag3d);
mmPlayHandle* mmSePlaySimple(int32_t slot, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority);
// Restarts the cue when it sounds (and returns none), else plays it once at priority 0.
mmPlayHandle* mmSePlayUnique(int32_t slot, int32_t cue);
mmPlayHandle* mmSePlayAcb(mmAcbRecord* record, int32_t cue, int32_t priority, int32_t spare, float startVolume,
                          float targetVolume, int32_t repeat, int32_t held, int32_t word, int32_t flag3d);
mmPlayHandle* mmSePlayAcbSimple(mmAcbRecord* record, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority);
mmPlayHandle* mmSePlayAcbHeld(mmAcbRecord* record, int32_t cue, int32_t flag3d, int32_t repeat, int32_t priority);
mmPlayHandle* mmSePlayFile(int32_t archive, const char* path, int32_t priority, int32_t spare, float startVolume,
                           float targetVolume, int32_t repeat, int32_t held, int32_t word);
mmPlayHandle* mmSePlayBank(int32_t slot, int32_t held);
mmPlayHandle* mmSePlayBankUnique(int32_t slot, int32_t word);
void mmSeStopAll(int32_t alsoKept);
// Stops the non-kept cue players of the slot (and cue, unless -1); a negative slot stops all.
void mmSeStop(int32_t slot, int32_t cue);
int32_t mmSeCountPlaying(int32_t slot, int32_t cue);

// Voices (index 0..3, or -1 for the first free) ----------------------------------------------------------
mmPlayHandle* mmVoicePlay(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word);
mmPlayHandle* mmVoicePlayHeld(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word);
// The looping voice of a speaking character: held silent until mmHandleEndLoop lets it sound once.
mmPlayHandle* mmVoicePlayLoop(int32_t archive, const char* path, int32_t index, int32_t kind, int32_t word);
mmPlayHandle* mmVoicePlayBank(int32_t slot, int32_t flag3d, int32_t index, int32_t kind, int32_t word);
void mmVoiceStopAll(int32_t alsoKept);
// Fades out (or stops) that player, or every non-kept one for index -1.
void mmVoiceStop(int32_t fade, int32_t index);
// 0..3: that player has data; above 3: false; negative: the number of players with data.
int32_t mmVoiceIsPlaying(int32_t index);
int64_t mmVoiceGetTime(const mmPlayHandle* handle);

// Music --------------------------------------------------------------------------------------------------
mmPlayHandle* mmBgmPlay(int32_t archive, const char* path, int32_t bgmType, int32_t word);
mmPlayHandle* mmBgmPlayFile(int32_t archive, const char* path, int32_t bgmType, float startVolume,
                            float targetVolume, int32_t spare, int32_t held, int32_t word);
mmPlayHandle* mmBgmPlayBank(int32_t slot, int32_t bgmType, float startVolume, float targetVolume, int32_t spare,
                            int32_t held, int32_t word, int32_t flag3d);
mmPlayHandle* mmBgmPlayBankSimple(int32_t slot, int32_t flag3d, int32_t bgmType, int32_t word);
void mmBgmStopAll(int32_t alsoKept);
// Fades out or stops the non-kept players whose type is non-zero (flag set) or zero (flag clear).
void mmBgmStop(int32_t fade, int32_t typeFlag);
// Non-kept players with data, type 0 and not fading out.
int32_t mmBgmCountPlaying();
// Requests of type 0 waiting for a player that is being cut (they start once it has stopped).
int32_t mmBgmCountQueued();
bool mmBgmIsNormalPlaying();
void mmBgmSetVolume(float volume, int32_t fade, int32_t typeFlag);
void mmBgmPause(int32_t flag, int32_t typeFlag);

// Handles ------------------------------------------------------------------------------------------------
void mmHandleRelease(mmPlayHandle* handle);
void mmHandleStop(mmPlayHandle* handle);
void mmHandlePause(mmPlayHandle* handle, int32_t flag);
bool mmHandleIsPlaying(mmPlayHandle* handle);
// -1 for none or inactive; 1 when the middleware reports it stopped, else 0.
int32_t mmHandleIsStopped(mmPlayHandle* handle);
// -1 unless active and held; 1 when the held sound is playing (ready to be heard), 0 while it prepares.
int32_t mmHandleIsHeldReady(mmPlayHandle* handle);
bool mmHandleStartHeld(mmPlayHandle* handle, int32_t keep);
void mmHandleClearKeep(mmPlayHandle* handle);
// The looping players' names for the held calls: 1 ready and held, 0 preparing, -1 none (or no longer
// held); ending the loop lets the sound play its pass (0, or -1 for a null handle).
int32_t mmHandleIsLoopPlaying(mmPlayHandle* handle);
int32_t mmHandleEndLoop(mmPlayHandle* handle, int32_t flag);
void mmHandleClearLoop(mmPlayHandle* handle);
// 1, or -1 for none.
int32_t mmHandleSetVolume(mmPlayHandle* handle, float volume, int32_t fade);
// 0 for none; 2.0 for an inactive handle.
float mmHandleGetVolume(const mmPlayHandle* handle);
AcbHandle* mmHandleGetAcb(const mmPlayHandle* handle);
int32_t mmHandleGetCueId(const mmPlayHandle* handle);
int32_t mmHandleGetState(const mmPlayHandle* handle);
uint16_t mmHandleGetSourceKind(const mmPlayHandle* handle);
const char* mmHandleGetPath(const mmPlayHandle* handle);
bool mmHandleIsActive(const mmPlayHandle* handle);
int32_t mmHandleGetArchive(const mmPlayHandle* handle);
int32_t mmHandleGetClass(const mmPlayHandle* handle);
bool mmHandleHas3d(const mmPlayHandle* handle);
// Copies at most size - 1 characters and terminates.
void mmCopyPath(char* out, int32_t size, const char* path);

// The per-frame update with the measured frame rate: listener, voices (and ducking), music, effects.
void mmUpdate(float fps);

// The movie side registers how its handles stop, pause and report; until then movie handles are idle.
struct MmMovieHandleOps {
  void (*stop)(mmPlayHandle* handle);
  void (*pause)(mmPlayHandle* handle, int32_t flag);
  bool (*isPlaying)(mmPlayHandle* handle);
  bool (*isStopped)(mmPlayHandle* handle);
  void (*release)(mmPlayHandle* handle);
  bool (*isIdle)();       // the movie layer has nothing playing
  void (*stopAll)();
  void (*update)(float fps);
  // The movie system's start with the core (its players made) and its end; null: nothing to do.
  bool (*layerStart)();
  void (*layerStop)();
};
void mmSetMovieHandleOps(const MmMovieHandleOps* ops);

// 3D ------------------------------------------------------------------------------------------------------
void mm3dListenerSetPosition(float x, float y, float z, int32_t index);
void mm3dListenerSetVelocity(float x, float y, float z, int32_t index);
void mm3dListenerSetFront(float x, float y, float z, int32_t index);
void mm3dListenerSetTop(float x, float y, float z, int32_t index);
void mm3dListenerSetFactor(float value, int32_t index);
bool mm3dListenerGetPosition(float* x, float* y, float* z, int32_t index);
// 0, or -1 when the player already has a source or its work cannot be allocated.
int32_t mm3dAttachSource(mmPlayHandle* handle);
void mm3dSourceSetPosition(mmPlayHandle* handle, float x, float y, float z);
void mm3dSourceSetVelocity(mmPlayHandle* handle, float x, float y, float z);
void mm3dSourceSetConeOrientation(mmPlayHandle* handle, float x, float y, float z);
void mm3dSourceSetCone(mmPlayHandle* handle, float inner, float outer, float outsideVolume);
void mm3dSourceSetDistances(mmPlayHandle* handle, float minimum, float maximum);
void mm3dSourceSetValue5(mmPlayHandle* handle, float value);
void mm3dSourceSetValue6(mmPlayHandle* handle, float value);
// Flushes listener 0 when anything changed (the first step of every mmUpdate).
void mm3dFlushListener();
// Flushes a player's source when anything changed.
void mm3dFlushSource(mmPlayHandle* handle);
