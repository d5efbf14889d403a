// The event sound port, the script handle table and the event voice player.

#include "game/event/AdvSound.h"

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvVoice.h"
#include "middleware/movie/MmMovie.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/MmPlay.h"

namespace {

// Passed by the plain voice, the looped voice and the lip clip alike, so all three start voices of
// the same kind.
constexpr int32_t kSndVoiceKind = 1;

// Builds the default port afresh on each call. The lambdas fix the arguments that events do not
// vary, and they must stay without captures, because only then do they convert to the plain
// function pointers of the record.
AdvSoundPort sndDefaults() {
  AdvSoundPort p{};
  p.bankLoad = [](int32_t slot, const void* data, uint32_t size) {
    return mmBankLoadAcbData(slot, data, size, nullptr, "");
  };
  p.bankIsLoaded = mmBankIsLoaded;
  p.bankRelease = mmBankRelease;
  p.cuePlay = [](int32_t slot, int32_t cue) { return mmSePlay(slot, cue, 0, 1, 1.0f, 1.0f, 0, 1, 0, 0); };
  p.isPlaying = mmHandleIsPlaying;
  p.setVolume = [](mmPlayHandle* h, float v, int32_t fade) { mmHandleSetVolume(h, v, fade); };
  p.pause = mmHandlePause;
  p.release = mmHandleRelease;
  p.seStopAll = [] { mmSeStopAll(0); };
  p.bgmPlay = gameCorePlayBgm;
  p.bgmStop = [](int32_t fade) { mmBgmStop(fade, 0); };
  p.bgmCountPlaying = mmBgmCountPlaying;
  p.bgmSetVolume = [](float v, int32_t fade) { mmBgmSetVolume(v, fade, 0); };
  p.voicePlay = [](int32_t archive, const char* path, int32_t slot) {
    return mmVoicePlay(archive, path, slot, kSndVoiceKind, 0);
  };
  p.voiceStopAll = [] { mmVoiceStopAll(0); };
  p.voiceStop = mmVoiceStop;
  // Any negative slot becomes -1, the value that asks about all slots, and the count that comes
  // back is reduced to a yes or no. Slot -5 with two voices sounding gives 2, hence true.
  p.voiceIsPlaying = [](int32_t slot) { return mmVoiceIsPlaying(slot < 0 ? -1 : slot) > 0; };
  p.voicePlayLoop = [](int32_t archive, const char* path, int32_t slot) {
    return mmVoicePlayLoop(archive, path, slot, kSndVoiceKind, 0);
  };
  p.loopPlaying = mmHandleIsLoopPlaying;
  p.endLoop = [](mmPlayHandle* h, int32_t keep) { mmHandleEndLoop(h, keep); };
  p.clearLoop = mmHandleClearLoop;
  p.voiceTime = [](mmPlayHandle* h) { return mmVoiceGetTime(h); };
  p.clipPlay = [](int32_t va, const char* vp, int32_t la, const char* lp, int32_t slot) {
    return mmClipPlayStart(va, vp, la, lp, slot, kSndVoiceKind, 0);
  };
  p.moviePlay = [](int32_t archive, const char* path) { return mmMoviePlay(archive, path, -1, 0); };
  p.movieStop = [] { mmMovieStop(0, -1); };
  // The frame call needs somewhere to write the width and height; both are dropped, as the record
  // hands back the texture alone.
  p.movieFrame = [](mmPlayHandle* h) {
    int32_t w = 0, hh = 0;
    return mmMovieGetFrame(h, &w, &hh);
  };
  // Looks the services record up at the time of the call. A replaced fileSize there therefore
  // reaches the sound port too, and building this port at startup does not depend on the other
  // source file's globals being ready.
  p.fileSize = [](int32_t archive, const char* path) { return advServices().fileSize(archive, path); };
  return p;
}

AdvSoundPort g_sndPort = sndDefaults();

template <typename F>
void sndTake(F& into, F given, F fallback) {
  into = given != nullptr ? given : fallback;
}

// The id given to scripts is the index plus one, which leaves 0 free to mean no player. The table
// only notes the pointers: clearing an entry neither stops nor releases the player.
mmPlayHandle* g_sndHandles[kAdvSoundHandleSlots] = {};

}  // namespace

const AdvSoundPort& advSound() { return g_sndPort; }

// Null members take the defaults and not the functions of the previous replacement, so successive
// calls do not add up. A new member of the port needs a line here and in sndDefaults.
void advSetSoundPort(const AdvSoundPort* port) {
  const AdvSoundPort d = sndDefaults();
  if (port == nullptr) {
    g_sndPort = d;
    return;
  }
  AdvSoundPort& s = g_sndPort;
  sndTake(s.bankLoad, port->bankLoad, d.bankLoad);
  sndTake(s.bankIsLoaded, port->bankIsLoaded, d.bankIsLoaded);
  sndTake(s.bankRelease, port->bankRelease, d.bankRelease);
  sndTake(s.cuePlay, port->cuePlay, d.cuePlay);
  sndTake(s.isPlaying, port->isPlaying, d.isPlaying);
  sndTake(s.setVolume, port->setVolume, d.setVolume);
  sndTake(s.pause, port->pause, d.pause);
  sndTake(s.release, port->release, d.release);
  sndTake(s.seStopAll, port->seStopAll, d.seStopAll);
  sndTake(s.bgmPlay, port->bgmPlay, d.bgmPlay);
  sndTake(s.bgmStop, port->bgmStop, d.bgmStop);
  sndTake(s.bgmCountPlaying, port->bgmCountPlaying, d.bgmCountPlaying);
  sndTake(s.bgmSetVolume, port->bgmSetVolume, d.bgmSetVolume);
  sndTake(s.voicePlay, port->voicePlay, d.voicePlay);
  sndTake(s.voiceStopAll, port->voiceStopAll, d.voiceStopAll);
  sndTake(s.voiceStop, port->voiceStop, d.voiceStop);
  sndTake(s.voiceIsPlaying, port->voiceIsPlaying, d.voiceIsPlaying);
  sndTake(s.voicePlayLoop, port->voicePlayLoop, d.voicePlayLoop);
  sndTake(s.loopPlaying, port->loopPlaying, d.loopPlaying);
  sndTake(s.endLoop, port->endLoop, d.endLoop);
  sndTake(s.clearLoop, port->clearLoop, d.clearLoop);
  sndTake(s.voiceTime, port->voiceTime, d.voiceTime);
  sndTake(s.clipPlay, port->clipPlay, d.clipPlay);
  sndTake(s.moviePlay, port->moviePlay, d.moviePlay);
  sndTake(s.movieStop, port->movieStop, d.movieStop);
  sndTake(s.movieFrame, port->movieFrame, d.movieFrame);
  sndTake(s.fileSize, port->fileSize, d.fileSize);
}

int32_t advSoundHandleAdd(mmPlayHandle* handle) {
  if (handle == nullptr) return 0;
  // The whole table is searched for the handle before a free slot is taken. With the handle at
  // index 2 and index 0 empty, a single pass would store it again as id 1, and removing one id
  // would leave the other behind.
  for (int32_t i = 0; i < kAdvSoundHandleSlots; ++i) {
    if (g_sndHandles[i] == handle) return i + 1;
  }
  // The lowest empty slot is used, so a removed id is given out again.
  for (int32_t i = 0; i < kAdvSoundHandleSlots; ++i) {
    if (g_sndHandles[i] == nullptr) {
      g_sndHandles[i] = handle;
      return i + 1;
    }
  }
  // A full table costs the script its id, but the player itself is not touched and goes on as it
  // was.
  QV_LOG_WARN("events: no script id left for a sound player");
  return 0;
}

mmPlayHandle* advSoundHandleGet(int32_t id) {
  // Ids run from 1 to the slot count, so with 64 slots id 64 reads index 63, while 0 and 65 are
  // turned away before the table is read.
  if (id < 1 || id > kAdvSoundHandleSlots) return nullptr;
  return g_sndHandles[id - 1];
}

// Forgets the entry only; whoever wants the player silenced must release it through the port. Ids
// outside the range are ignored.
void advSoundHandleRemove(int32_t id) {
  if (id >= 1 && id <= kAdvSoundHandleSlots) g_sndHandles[id - 1] = nullptr;
}

void advSoundHandlesClear() {
  for (mmPlayHandle*& h : g_sndHandles) h = nullptr;
}

bool advEventVoicePath(int32_t id, int32_t* archive, char* path, int32_t size) {
  // Tested before the cast, which would turn -1 into 4294967295 and ask for a voice of that
  // number.
  if (id < 0) return false;
  return pathVoiceEventAt9(static_cast<uint32_t>(id), archive, path, size);
}

// Gives null for a slot past the last, for an id without a usable path and for a refused play;
// only the last of these is logged here. The player is not entered in the id table, so a caller
// serving a script has to pass it to advSoundHandleAdd.
mmPlayHandle* advEventVoicePlay(int32_t id, int32_t slot) {
  if (slot >= kAdvVoiceSlots) return nullptr;
  int32_t archive = 0;
  char path[128];
  if (!advEventVoicePath(id, &archive, path, sizeof path)) return nullptr;
  // Goes through the port in use, so a replacement record receives event voices too. Every
  // negative slot is passed on as -1, the port's value for the first free one.
  mmPlayHandle* h = advSound().voicePlay(archive, path, slot < 0 ? -1 : slot);
  if (h != nullptr) {
    QV_LOG_INFO("events: voice %d", id);
  } else {
    QV_LOG_WARN("events: voice %d (%s) does not play", id, path);
  }
  return h;
}
