// Music, jingles and system sounds of the game core block.

#include "game/core/GameSound.h"

#include <cstdio>
#include <set>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameCoreInternal.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"

namespace {

constexpr uint32_t kLastSystemCue = 38;
constexpr int32_t kSystemSoundBank = 1;
constexpr int32_t kCancelCue = 11;
constexpr float kDuckedVolume = 0.1f;

mmPlayHandle* layerBgmPlay(int32_t archive, const char* path, int32_t kind) {
  return mmBgmPlay(archive, path, kind, 0);
}
void layerBgmSetVolume(float volume, int32_t fade) { mmBgmSetVolume(volume, fade, 0); }
bool layerPlayCue(uint32_t cue) {
  return mmSePlaySimple(kSystemSoundBank, static_cast<int32_t>(cue), 0, 0, 0) != nullptr;
}

// The initialisers are positional, so they must stay in the field order of GameSoundOps. Passing
// null to gameCoreSetSoundOps copies this record back into g_ops.
const GameSoundOps kLayer{layerBgmPlay,  mmBgmCountPlaying, layerBgmSetVolume, mmHandleIsPlaying, mmHandleStop,
                          mmHandlePause, layerPlayCue,      pathFindArchive,   fsoGetFileSize,
                          mmBgmCountQueued};
GameSoundOps g_ops = kLayer;

mmPlayHandle* jingleHandle() {
  GameCore* core = gameCoreBlock();
  return core != nullptr ? static_cast<mmPlayHandle*>(core->jingle) : nullptr;
}

// Drops the jingle handle and raises the music again. The non-zero fade brings the volume back
// gradually, while the ducking in tryJingle passes 0 and takes effect without a fade.
void restoreMusic() {
  if (GameCore* core = gameCoreBlock()) core->jingle = nullptr;
  g_ops.bgmSetVolume(1.0f, 1);
}

// Builds the path from the format, so id 7 with the .at9 format gives "/JINGLE/00007.at9". A file
// of size 0 counts as absent and fails before the stored handle is touched. The music is ducked to
// a tenth only after a player has been obtained, so a failed start leaves its volume alone.
bool tryJingle(const char* format, int32_t id) {
  GameCore* core = gameCoreBlock();
  char path[64];
  const int n = std::snprintf(path, sizeof path, format, static_cast<unsigned>(id));
  if (core == nullptr || n <= 0 || n >= static_cast<int>(sizeof path)) return false;
  const int32_t archive = g_ops.findArchive(path);
  if (g_ops.fileSize(archive, path) == 0) return false;
  core->jingle = g_ops.bgmPlay(archive, path, 1);
  if (core->jingle == nullptr) return false;
  g_ops.bgmSetVolume(kDuckedVolume, 0);
  return true;
}

}  // namespace

void gameCoreSetSoundOps(const GameSoundOps* ops) { g_ops = ops != nullptr ? *ops : kLayer; }

void gameCoreForgetSound() {
  if (GameCore* core = gameCoreBlock()) core->jingle = nullptr;
}

// Asking for the track that is already current while music plays succeeds without restarting it,
// so scenes may repeat the request. Id 1 gives "/BGM/001.at9".
bool gameCorePlayBgm(int32_t id) {
  GameCore* core = gameCoreBlock();
  if (core == nullptr) return false;
  if (g_ops.bgmCountPlaying() > 0 && id == core->bgmId) return true;
  char path[32];
  const int n = std::snprintf(path, sizeof path, "/BGM/%03u.at9", static_cast<unsigned>(id));
  if (n <= 0 || n >= static_cast<int>(sizeof path)) return false;
  if (g_ops.bgmPlay(g_ops.findArchive(path), path, 0) == nullptr) {
    // Every player busy: the request waits for the one being cut and starts once it has stopped.
    if (g_ops.bgmCountQueued != nullptr && g_ops.bgmCountQueued() > 0) {
      QV_LOG_INFO("game core: music \"%s\" starts once a fading track has stopped", path);
    } else {
      // Once a run for each track: a scene that asks again each time it starts says nothing new.
      static std::set<int32_t> warned;
      if (warned.insert(id).second) QV_LOG_WARN("game core: music \"%s\" cannot be played", path);
      return false;
    }
  }
  // Reached when the track plays or is queued. A refused request returns earlier, so the previous
  // id stays and the bgmHeard hook is not told.
  core->bgmId = id;
  if (auto heard = gameCoreGetSceneHooks().bgmHeard) heard(id);
  return true;
}

bool gameCoreIsBgmPlaying() { return g_ops.bgmCountPlaying() > 0; }
int32_t gameCoreGetBgmId() { return gameCoreBlock() != nullptr ? gameCoreBlock()->bgmId : 0; }

// Cues 0 to 38 are passed on and 39 upwards are refused; the result reports that range check, not
// whether a sound started.
bool gameCorePlaySystemSe(uint32_t cue) {
  if (cue > kLastSystemCue) return false;
  g_ops.playSystemCue(cue);
  return true;
}

bool gameCorePlayCancelSe() { return gameCorePlaySystemSe(kCancelCue); }

// Tries the .at9 file first and then the .hca file with the same five-digit number.
bool gameCorePlayJingle(int32_t id) {
  if (tryJingle("/JINGLE/%05u.at9", id)) return true;
  tryJingle("/JINGLE/%05u.hca", id);
  return jingleHandle() != nullptr;
}

bool gameCorePauseJingle(bool pause) {
  mmPlayHandle* h = jingleHandle();
  if (h == nullptr || !g_ops.handleIsPlaying(h)) return false;
  g_ops.handlePause(h, pause ? 1 : 0);
  return true;
}

// Checks for the end first, so a jingle that has just run out reads as not playing and the music
// volume is restored by the same call.
bool gameCoreIsJinglePlaying() {
  gameCoreCheckJingleEnd();
  return jingleHandle() != nullptr;
}

bool gameCoreStopJingle() {
  if (mmPlayHandle* h = jingleHandle()) {
    g_ops.handleStop(h);
    restoreMusic();
  }
  return false;
}

// A jingle's end is noticed by polling: while nothing calls this after the jingle stops, the music
// stays ducked.
void gameCoreCheckJingleEnd() {
  mmPlayHandle* h = jingleHandle();
  if (h != nullptr && !g_ops.handleIsPlaying(h)) restoreMusic();
}
