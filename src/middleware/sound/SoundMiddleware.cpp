/*
 * Routes sound calls to the Atom layer through a table that can be swapped at run time; the
 * installed table is kept by pointer, not copied, so it must outlive its use.
 */
#include "middleware/sound/SoundMiddleware.h"

#include "middleware/sound/Atom3d.h"
#include "middleware/sound/AtomLayer.h"

namespace {

AtomPlayer* create() { return criAtomExPlayer_Create(nullptr, nullptr, 0); }
void start(AtomPlayer* p) { criAtomExPlayer_Start(p); }
AcbHandle* acbLoad(const void* data, int32_t size, CriFsBinderHn binder, const char* streamPath) {
  return criAtomExAcb_LoadAcbData(data, size, binder, streamPath, nullptr, 0);
}

// Entries match the struct's fields by position alone, so two neighbours of the same type, such as
// stop and stopNow, could be swapped without a compile error.
const SoundMiddleware kLayer = {
    create,
    criAtomExPlayer_Destroy,
    criAtomExPlayer_SetCueId,
    criAtomExPlayer_SetFile,
    criAtomExPlayer_SetData,
    start,
    atomPlayerStop,
    atomPlayerStopNoRelease,
    atomPlayerPause,
    atomPlayerGetStatus,
    atomPlayerGetTime,
    atomPlayerSetWord32,
    atomPlayerUpdateVolume,
    atomPlayerClear3dLinks,
    acbLoad,
    criAtomExAcb_Release,
    atom3dListenerCreate,
    atom3dListenerDestroy,
    atom3dListenerUpdate,
    atom3dSourceCreate,
    atom3dSourceDestroy,
    atom3dSourceUpdate,
    atomPlayerSet3d,
    atomExecuteMain,
    atomLayerStart,
    atomLayerStop,
};

const SoundMiddleware* gCurrent = &kLayer;

}  // namespace

const SoundMiddleware& soundMiddleware() { return *gCurrent; }
void soundSetMiddleware(const SoundMiddleware* middleware) { gCurrent = middleware != nullptr ? middleware : &kLayer; }
// Gives the same table even while another one is installed.
const SoundMiddleware& soundMiddlewareLayer() { return kLayer; }
