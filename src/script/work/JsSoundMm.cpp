// The work sound list on the game's sound layer: list handles are its player handles.

#include "middleware/sound/MmPlay.h"
#include "script/work/JsSoundList.h"

namespace {

// The list stores untyped pointers, so while this record is in use its handles must be
// mmPlayHandle pointers.
mmPlayHandle* player(void* handle) { return static_cast<mmPlayHandle*>(handle); }

bool isPlaying(void* handle) { return mmHandleIsPlaying(player(handle)); }
void pause(void* handle, bool on) { mmHandlePause(player(handle), on ? 1 : 0); }
void stop(void* handle) { mmHandleStop(player(handle)); }
void setVolume(void* handle, float volume, int32_t fade) { mmHandleSetVolume(player(handle), volume, fade); }
void setPosition(void* handle, float x, float y, float z) { mm3dSourceSetPosition(player(handle), x, y, z); }
const void* getAcb(void* handle) { return mmHandleGetAcb(player(handle)); }
int32_t getCueId(void* handle) { return mmHandleGetCueId(player(handle)); }

// Entries are positional and must keep the field order of JsSoundOps.
const JsSoundOps kSoundLayer = {isPlaying, pause, stop, setVolume, setPosition, getAcb, getCueId};

}  // namespace

// The record has static storage, so the list may hold this pointer for the whole run.
const JsSoundOps* JS_SoundLayerOps() { return &kSoundLayer; }
