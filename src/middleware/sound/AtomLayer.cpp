/*
 * Maps the console calls onto the sound core and onto file voices. A player is taken from the
 * fixed table, given a cue or a file, then started; start, stop, pause and status go to the file
 * voice if one owns the player and otherwise to the core. A bank handle ties a digest to the index
 * of its first cue name. atomLayerStart has to create the core before cues can play, and
 * atomExecuteMain moves the core, the voices and the movie layer forward.
 */
#include "middleware/sound/AtomLayer.h"

#include <mutex>
#include <new>

#include "base/Log.h"
#include "middleware/cri/CriTrace.h"
#include "middleware/sound/Atom3d.h"
#include "middleware/sound/CueTables.h"
#include "middleware/sound/FileVoice.h"
#include "platform/os/Clock.h"
#include "platform/os/Md5.h"
#include "sources/kernel/Kernel.h"

namespace {

// Records keep their address for the whole run, which matters because file voices are keyed by it
// and 3D objects link back to it.
std::array<AtomPlayer, kAtomPlayerCount>& atomLayerPlayers() {
  static std::array<AtomPlayer, kAtomPlayerCount> table;
  return table;
}

// Guards the core's lifetime against the loader thread's existence checks.
std::mutex gCoreLock;
XactCore* gCore = nullptr;
AtomMovieStepFn gMovieStep = nullptr;
AtomMoviePauseFn gMoviePause = nullptr;

XactCore* core() { return XactCore::Instance(); }
uint64_t nowMs() { return kernelGetTimeMicro() / 1000; }

// Prints sixteen bytes as 32 hex digits. The argument is expanded sixteen times, so pass a plain
// variable.
#define QV_DIGEST_FORMAT "%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X%02X"
#define QV_DIGEST_ARGS(d) \
  d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]

// Handed out as a callback, so it tests gCore under the lock: atomLayerStop deletes the core under
// the same lock, and a lookup finds either a live core or null.
bool cueExists(const char* path) {
  std::lock_guard<std::mutex> lock(gCoreLock);
  return gCore != nullptr && gCore->CueExists(path);
}

// A selection replaces whatever the player had; a cue it still holds is ended rather than left
// sounding with nothing able to stop it.
void clearSelection(AtomPlayer* p) {
  fileVoiceForget(p);
  // Stop comes while the record still holds the cue; once the pointer is cleared below, nothing
  // here could end it.
  if (p->xact.cue != nullptr && core() != nullptr) core()->Stop(&p->xact, true);
  p->xact.status = 0;
  p->cleared = 0;
  p->xact.cueIndex = kXactNoCue;
  p->xact.cue = nullptr;
  p->xact.bank = kXactBankNone;
  p->handle = nullptr;
}

}  // namespace

int32_t criAtomEx_CalculateWorkSizeForRegisterAcfData(const void*, int32_t) {
  criTrace("criAtomEx_CalculateWorkSizeForRegisterAcfData");
  return 1;
}
int32_t criAtomExAcb_CalculateWorkSizeForLoadAcbData(const void*, int32_t, CriFsBinderHn, const char*) {
  criTrace("criAtomExAcb_CalculateWorkSizeForLoadAcbData");
  return 1;
}
int32_t criAtomExPlayer_CalculateWorkSize(const void*) {
  criTrace("criAtomExPlayer_CalculateWorkSize");
  return 1;
}
int32_t criAtomEx3dListener_CalculateWorkSize(const void*) {
  criTrace("criAtomEx3dListener_CalculateWorkSize");
  return 1;
}
void criAtomEx_RegisterAcfData(const void*, int32_t, void*, int32_t) { criTrace("criAtomEx_RegisterAcfData"); }
void criAtomEx_UnregisterAcf() { criTrace("criAtomEx_UnregisterAcf"); }
int32_t atomVoicePoolWorkSize(const void*) { return 1; }
// The caller's config doubles as the pool handle, so nothing is allocated and the destroy has
// nothing to free.
const void* atomVoicePoolCreate(const void* config, void*, int32_t) { return config; }
void atomVoicePoolDestroy(const void*) {}

AcbHandle* criAtomExAcb_LoadAcbData(const void* data, int32_t size, CriFsBinderHn, const char*, void*, int32_t) {
  criTrace("criAtomExAcb_LoadAcbData");
  auto* handle = new (std::nothrow) AcbHandle();
  if (handle == nullptr) return nullptr;
  // Null data or a size of zero or less is hashed as zero bytes, so the handle still gets a
  // digest.
  const platform::os::Md5Digest d =
      platform::os::md5(data, data != nullptr && size > 0 ? static_cast<size_t>(size) : 0);
  handle->digest = d;
  const CueTables& tables = soundCueTables();
  // The first two digest bytes, high byte first: 0x12 and 0x34 give 0x1234. The test serves the
  // trace alone, as find makes it again and returns -1.
  const size_t prefix = static_cast<size_t>(d[0]) << 8 | d[1];
  if (prefix >= tables.hashIndex.size()) xactTrace("Not Found SeHashList\r\n");
  handle->firstName = tables.find(d.data());
  if (handle->firstName >= 0)
    xactTrace("Found! Acb Hash :" QV_DIGEST_FORMAT "\r\n", QV_DIGEST_ARGS(d));
  else
    xactTrace("Not Found Acb Hash :" QV_DIGEST_FORMAT "\r\n", QV_DIGEST_ARGS(d));
  return handle;
}

void criAtomExAcb_Release(AcbHandle* handle) {
  criTrace("criAtomExAcb_Release");
  if (handle == nullptr) return;
  for (AtomPlayer& p : atomLayerPlayers()) {
    // The handle is set by criAtomExPlayer_SetCueId alone, so players with a file or no selection
    // are passed over.
    if (p.inUse == 0 || p.handle != handle) continue;
    if (core() != nullptr) core()->Stop(&p.xact, true);
    p.handle = nullptr;
    p.started = 0;
  }
  delete handle;
}

AtomPlayer* criAtomExPlayer_Create(const void*, void*, int32_t) {
  criTrace("criAtomExPlayer_Create");
  for (AtomPlayer& p : atomLayerPlayers()) {
    if (p.inUse != 0) continue;
    // The whole record is reset, so no volume, link or time of the slot's former user carries
    // over.
    p = AtomPlayer{};
    p.inUse = 1;
    return &p;
  }
  QV_LOG_WARN("sound: all %d sound players are in use", kAtomPlayerCount);
  return nullptr;
}

void criAtomExPlayer_Destroy(AtomPlayer* player) {
  criTrace("criAtomExPlayer_Destroy");
  if (player == nullptr) return;
  // The core and the file voices are both told to drop the player before inUse frees the slot for
  // the next create.
  if (core() != nullptr) core()->Forget(&player->xact);
  fileVoiceForget(player);
  player->inUse = 0;
  player->xact = XactCueRecord{};
  player->handle = nullptr;
  player->listener = nullptr;
  player->source = nullptr;
  player->started = 0;
  player->pausedNow = 0;
}

void criAtomExPlayer_SetCueId(AtomPlayer* player, const AcbHandle* handle, int32_t cueId) {
  criTrace("criAtomExPlayer_SetCueId");
  if (player == nullptr) return;
  // The old selection goes before any check, so a bad id or bank also ends the cue that was
  // playing.
  clearSelection(player);
  static const uint8_t kNoDigest[16] = {};
  const uint8_t* d = handle != nullptr ? handle->digest.data() : kNoDigest;
  if (handle == nullptr || handle->firstName < 0 || cueId < 0) {
    xactTrace("SOUND: ERROR!! (ID:%d) (HASH:" QV_DIGEST_FORMAT ")\r\n", cueId, QV_DIGEST_ARGS(d));
    return;
  }
  // A first name of 40 and a cue id of 3 ask for name 43. The sum is made in 64 bits, so two large
  // values cannot overflow; past the end of the names the player stays without a cue.
  const char* name = soundCueTables().name(static_cast<int64_t>(handle->firstName) + cueId);
  if (name == nullptr) return;
  xactTrace("SOUND: %s(ID:%d) (HASH:" QV_DIGEST_FORMAT ")\r\n", name, cueId, QV_DIGEST_ARGS(d));
  if (core() != nullptr) core()->SetCueByName(&player->xact, name);
  // Lets criAtomExAcb_Release find and stop this player.
  player->handle = handle;
}

void criAtomExPlayer_SetFile(AtomPlayer* player, CriFsBinderHn binder, const char* path) {
  criTrace("criAtomExPlayer_SetFile");
  if (player == nullptr) return;
  clearSelection(player);
  const uint16_t cue = core() != nullptr ? core()->SetFile(&player->xact, path) : kXactNoCue;
  // A file the banks do not hold as a cue may still be a sound file of its own.
  if (cue == kXactNoCue && fileVoiceSelect(player, binder, path)) {
    player->xact.bank = kXactBankNone;
    player->xact.cueIndex = kXactNoCue;
  }
}

void criAtomExPlayer_SetData(AtomPlayer*, void*, int32_t) { criTrace("criAtomExPlayer_SetData"); }

int32_t criAtomExPlayer_Start(AtomPlayer* player) {
  criTrace("criAtomExPlayer_Start");
  if (player == nullptr) return 0;
  if (fileVoiceOwns(player)) {
    fileVoiceStart(player);
  } else {
    // Without a ready core nothing starts and the playing time below is left alone; the result is
    // 0 either way.
    if (core() == nullptr || !core()->IsInitialised()) return 0;
    core()->PlayCue(&player->xact);
  }
  player->startMs = nowMs();
  // A restart must drop the old pause total: with 500 ms kept, the new time would begin at -500.
  player->pausedTotalMs = 0;
  player->pausedNow = 0;
  player->started = 1;
  return 0;
}

void atomPlayerStop(AtomPlayer* player) {
  criTrace("criAtomExPlayer_Stop");
  // fileVoiceSelect refuses a null player, so null owns no voice and falls through to the check
  // below.
  if (fileVoiceOwns(player)) {
    fileVoiceStop(player);
    // With started at 0, atomPlayerGetTime reads 0 again.
    player->started = 0;
    return;
  }
  if (player == nullptr || core() == nullptr || !core()->IsInitialised()) return;
  core()->Stop(&player->xact, false);
  player->started = 0;
}

// Differs from atomPlayerStop in the flag given to the core; a file voice ends the same way in
// both.
void atomPlayerStopNoRelease(AtomPlayer* player) {
  criTrace("criAtomExPlayer_StopWithoutReleaseTime");
  if (fileVoiceOwns(player)) {
    fileVoiceStop(player);
    player->started = 0;
    return;
  }
  if (player == nullptr || core() == nullptr || !core()->IsInitialised()) return;
  core()->Stop(&player->xact, true);
  player->started = 0;
}

void atomPlayerPause(AtomPlayer* player, int32_t flag) {
  criTrace("criAtomExPlayer_Pause");
  if (player == nullptr) return;
  // Stored even when nothing plays, because fileVoiceSelect reads it to begin a voice paused. A
  // flag of 1 pauses and other values resume.
  player->xact.paused = flag == 1 ? 1 : 0;
  const bool file = fileVoiceOwns(player);
  if (file) {
    fileVoicePause(player, flag == 1);
  } else {
    if (core() == nullptr || !core()->IsInitialised()) return;
    core()->Pause(&player->xact, flag);
  }
  if (player->started == 0) return;
  if (flag == 1) {
    // A repeated pause keeps the first start. Paused at 100 and again at 150, then resumed at 200,
    // the player must leave out 100 ms, not 50.
    if (player->pausedNow == 0) {
      player->pauseStartMs = nowMs();
      player->pausedNow = 1;
    }
  } else if (player->pausedNow != 0) {
    player->pausedTotalMs += nowMs() - player->pauseStartMs;
    player->pausedNow = 0;
  }
}

int32_t atomPlayerGetStatus(AtomPlayer* player) {
  if (player == nullptr) return kAtomStatusStopped;
  if (fileVoiceOwns(player)) return fileVoiceStatus(player);
  if (core() == nullptr) return player->xact.status;
  const int32_t status = core()->Status(&player->xact);
  // With the frame-driven clock a cue that ends by itself ends when its length of game time has passed,
  // as a voice file does, so what waits for it sees all of it however fast the device plays.
  uint32_t lengthMs = 0;
  // Stopped is included because the device may finish early: a 900 ms cue that the core reports
  // stopped at 600 ms still counts as playing until 900. An explicit stop clears started, so it
  // shows at once, and preparing or error pass through unchanged.
  if (platform::os::frameDrivenClock() && player->started != 0 && (status == kAtomStatusPlaying || status == kAtomStatusStopped) &&
      core()->CueLengthMs(&player->xact, lengthMs))
    return atomPlayerGetTime(player) < static_cast<int64_t>(lengthMs) ? kAtomStatusPlaying : kAtomStatusStopped;
  return status;
}

// While paused, the clock stands at the pause start. Started at 1000 and paused from 1500 to 1800,
// it reads 500 at 1600, and 2000 - 1000 - 300 = 700 at 2000.
int64_t atomPlayerGetTime(AtomPlayer* player) {
  if (player == nullptr || player->started == 0) return 0;
  const uint64_t end = player->pausedNow != 0 ? player->pauseStartMs : nowMs();
  return static_cast<int64_t>(end - player->startMs) - static_cast<int64_t>(player->pausedTotalMs);
}

// Just stores the value: a file voice picks it up when it is next fed, and atomPlayerUpdateVolume
// hands it to the core.
void atomPlayerSetWord32(AtomPlayer* player, float volume) {
  if (player != nullptr) player->xact.volume = volume;
}

void atomPlayerUpdateVolume(AtomPlayer* player) {
  if (player != nullptr && core() != nullptr) core()->SetCueVolume(&player->xact);
}

void atomPlayerClear3dLinks(AtomPlayer* player) { atomPlayerSet3d(player, nullptr, nullptr); }

void atomSetActive(int32_t flag) {
  if (core() != nullptr) core()->GlobalMute(flag & 0xFF);
}

int32_t manaSetActive(int32_t flag) { return gMoviePause != nullptr ? gMoviePause(flag) : 0; }

void atomSetMovieHooks(AtomMovieStepFn step, AtomMoviePauseFn pause) {
  gMovieStep = step;
  gMoviePause = pause;
}

void atomExecuteMain() {
  if (core() != nullptr) core()->Update();
  fileVoiceExecute();
  if (gMovieStep != nullptr) gMovieStep();
}

bool atomLayerStart() {
  {
    std::lock_guard<std::mutex> lock(gCoreLock);
    // A second start finds the core in place and changes nothing.
    if (gCore != nullptr) return true;
    gCore = new (std::nothrow) XactCore();
    if (gCore == nullptr) return false;
    // A core that cannot start stays silent; the game runs on.
    gCore->Init();
  }
  criSetCueLookup(cueExists);
  // The result is not used: missing tables leave bank cues without names but do not fail the
  // start.
  soundLoadCueTables();
  return true;
}

void atomLayerStop() {
  // The lookup is withdrawn before the core it asks is deleted.
  criSetCueLookup(nullptr);
  {
    std::lock_guard<std::mutex> lock(gCoreLock);
    delete gCore;
    gCore = nullptr;
  }
  fileVoiceForgetAll();
  for (AtomPlayer& p : atomLayerPlayers()) p = AtomPlayer{};
  soundFreeCueTables();
}

// Valid from 0 to 63, the range atom3dListenerDestroy walks without testing for null.
AtomPlayer* atomPlayerAt(int32_t index) {
  if (index < 0 || index >= kAtomPlayerCount) return nullptr;
  return &atomLayerPlayers()[static_cast<size_t>(index)];
}
