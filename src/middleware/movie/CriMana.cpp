// The movie middleware layer: player records, the engine with its renderer and graph, and the
// per-frame step.

#include "middleware/movie/CriMana.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "middleware/cri/CriTrace.h"
#include "middleware/movie/MovieStream.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/movie/Asf.h"
#include "platform/movie/MoviePlayer.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/KernelFile.h"

using platform::movie::MoviePlayer;

// One player's state. It lives in the fixed array gRecords, and its address is the handle callers
// hold. Settings such as paused and loop are kept here even while the player has no movie running,
// and buildAndPlay applies them at the start.
struct ManaPlayerRecord {
  uint8_t inUse = 0;
  int32_t status = kManaStatusStopped;
  int32_t paused = 0;
  int32_t loop = 0;
  char filePath[260] = {};   // the translated path: inside the pack, or of a plain file
  std::string consolePath;   // as given, for a plain file's place on disk
  PackFileSystem* pack = nullptr;
  int32_t width = 0;  // the picture size, from the header
  int32_t height = 0;
};

namespace {

// The single playback engine that all records share, so one movie plays at a time. Whenever
// gEngine is set its renderer is set too, which is why the functions below test only gEngine.
struct DShowEngine {
  // One bit for each source that asks for a pause; the graph may run only when all are clear.
  int32_t pauseBits = 0;
  int32_t volume = 0;  // hundredths of a decibel
  ManaPlayerRecord* owner = nullptr;  // the record whose movie the graph plays
  std::unique_ptr<MoviePlayer> renderer;
};

// Guards the records and the engine. It is recursive because manaLockFrames keeps it held while
// the same thread calls other functions that lock it again.
std::recursive_mutex gCriManaLock;
std::array<ManaPlayerRecord, kManaPlayerCount> gRecords;
DShowEngine* gEngine = nullptr;

// Accepts only addresses inside gRecords, so null and foreign pointers are turned away before
// anything is read through them.
bool isRecord(CriManaPlayerHn p) { return p != nullptr && p >= gRecords.data() && p < gRecords.data() + gRecords.size(); }

bool hasGraph() { return gEngine != nullptr && gEngine->renderer->hasGraph(); }

// 2 while the graph runs or a request paused it, else 0 (also without graph).
int32_t engineStatus() {
  if (!hasGraph()) return 0;
  return gEngine->renderer->isPlaying() ? 2 : 0;
}

// Clearing the owner is also how a player learns that its movie is over: manaPlayerGetStatus
// reports a playing record that is not the owner as ended.
void engineTearDown() {
  if (gEngine == nullptr) return;
  gEngine->renderer->tearDownGraph();
  gEngine->owner = nullptr;
  // A pause a player asked for belongs to the movie that is gone; the window's stays.
  gEngine->pauseBits &= ~kManaPauseByPlayer;
}

// Pauses when the first bit is set and resumes when the last one is cleared. If both window and
// player asked for a pause and the window becomes active again, the player's bit remains and the
// movie stays paused. The pausedByRequest tests keep the graph from being paused or resumed twice.
void enginePause(bool on, int32_t bit) {
  if (gEngine == nullptr) return;
  if (on)
    gEngine->pauseBits |= bit;
  else
    gEngine->pauseBits &= ~bit;
  MoviePlayer& r = *gEngine->renderer;
  if (gEngine->pauseBits != 0 && r.isPlaying() && !r.pausedByRequest())
    r.pauseGraph();
  else if (gEngine->pauseBits == 0 && r.pausedByRequest())
    r.resumeGraph();
}

void engineSetVolume(float volume) {
  if (gEngine == nullptr) return;
  gEngine->volume = manaVolumeToHundredths(volume);
  gEngine->renderer->setVolume(static_cast<float>(gEngine->volume));
}

// Reads the movie's header for its picture size. False with the reason.
bool readHeader(ManaPlayerRecord& r, std::string& why) {
  // The stream comes from the pack when the record has one, else from the disk. It serves the
  // header alone; buildAndPlay opens the file anew for playing.
  std::unique_ptr<platform::movie::AsyncStream> stream;
  if (r.pack != nullptr) {
    int32_t handle = -1;
    if (!r.pack->Open(r.filePath, handle)) {
      why = "it is not in its archive";
      return false;
    }
    stream = std::make_unique<CMemStream>(r.pack, handle, kMemStreamUnlimited);
  } else {
    std::string host;
    auto disk = std::make_unique<platform::movie::DiskStream>();
    if (!kernelHostPath(r.consolePath.c_str(), host) || !disk->open(host)) {
      why = "the file cannot be opened";
      return false;
    }
    stream = std::move(disk);
  }
  const int64_t size = stream->size(nullptr);
  uint8_t start[platform::movie::kAsfObjectHeaderSize] = {};
  uint32_t got = 0;
  uint64_t headerSize = 0;
  // The header is read in two passes: first its fixed-size start, which tells how long the whole
  // header is, then all of it from position 0 again. A read that brings fewer bytes than asked for
  // counts as a failure in both.
  if (stream->setPointer(0) != platform::movie::kMovieOk || stream->read(start, sizeof start, true, &got) != 0 ||
      got != sizeof start) {
    why = "the file is too short to be a movie";
    return false;
  }
  // The stream's size goes in along with the start, and a refusal here ends the work before any
  // memory is taken for the header.
  if (!platform::movie::asfHeaderObjectSize(start, sizeof start, static_cast<uint64_t>(size), headerSize, why))
    return false;
  std::vector<uint8_t> header(static_cast<size_t>(headerSize));
  if (stream->setPointer(0) != platform::movie::kMovieOk ||
      stream->read(header.data(), static_cast<uint32_t>(header.size()), true, &got) != 0 || got != header.size()) {
    why = "the file ends inside its header";
    return false;
  }
  platform::movie::AsfHeader parsed;
  if (!platform::movie::asfParseHeader(header.data(), header.size(), parsed, why)) return false;
  // The first video stream gives the picture size; a file that holds only sound is refused.
  const platform::movie::AsfStreamInfo* video = parsed.firstOfKind(platform::movie::AsfStreamKind::Video);
  if (video == nullptr) {
    why = "it has no picture";
    return false;
  }
  r.width = static_cast<int32_t>(video->width);
  r.height = static_cast<int32_t>(video->height);
  return true;
}

// Needs gEngine set, the lock held and no graph running; criManaPlayer_Start checks this. Failures
// are not returned: a record that gets no running graph is reported as ended by the next
// manaPlayerGetStatus, since it is either not the owner or the engine is not playing.
void buildAndPlay(ManaPlayerRecord& r) {
  MoviePlayer& renderer = *gEngine->renderer;
  platform::movie::MovieResult built = platform::movie::kMovieFail;
  if (r.pack != nullptr) {
    int32_t handle = -1;
    if (!r.pack->Open(r.filePath, handle)) {
      QV_LOG_WARN("movie: \"%s\" is not in its archive", r.filePath);
      return;
    }
    built = renderer.buildGraph(std::make_unique<CMemStream>(r.pack, handle, kMemStreamUnlimited), r.filePath);
  } else {
    std::string host;
    if (!kernelHostPath(r.consolePath.c_str(), host)) {
      QV_LOG_WARN("movie: \"%s\" has no place on disk", r.consolePath.c_str());
      return;
    }
    built = renderer.buildGraphForFile(host);
  }
  // Set even when the build failed, so that engineTearDown or a stop by this player clears up what
  // is left.
  gEngine->owner = &r;
  if (built != platform::movie::kMovieOk) return;  // a graph that does not run ends at the next step
  // Only loop mode 1 repeats the movie. Playing comes before the pause below, so a movie held from
  // the start is a started one that can be resumed later.
  renderer.play(r.loop == 1);
  // A pause asked for before the start, or the window being inactive, holds the new movie too.
  if (r.paused != 0) gEngine->pauseBits |= kManaPauseByPlayer;
  if (gEngine->pauseBits != 0) renderer.pauseGraph();
}

}  // namespace

// Turns a linear volume into hundredths of a decibel, 2000 times its base-10 logarithm, cut toward
// zero: 0.5 gives -602. The ends are handled first because the logarithm of 0 is not finite and
// anything from 1 up means no damping.
int32_t manaVolumeToHundredths(float volume) {
  if (volume <= 0.0f) return -10000;
  if (volume >= 1.0f) return 0;
  return static_cast<int32_t>(2000.0 * std::log10(static_cast<double>(volume)));
}

// May be called again while the engine exists; the engine then stays as it is, with its movie,
// volume and pause bits.
bool manaLayerCreate() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (gEngine != nullptr) return true;
  gEngine = new (std::nothrow) DShowEngine();
  if (gEngine == nullptr) return false;
  gEngine->renderer = std::make_unique<MoviePlayer>();
  return true;
}

bool manaLayerExists() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return gEngine != nullptr;
}

// Ends the movie and frees the engine, but leaves the records alone: they stay in use, and a later
// manaLayerCreate can serve them again.
void criMana_Finalize_VITA() {
  criTrace("criMana_Finalize_VITA");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (gEngine == nullptr) return;
  engineTearDown();
  delete gEngine;
  gEngine = nullptr;
}

// The per-frame step. It drives the running graph or clears away one that has ended, then moves
// each used record's header request on by one stage. Header files are read right here with the
// lock held, so other calls into the layer wait meanwhile.
void manaExecuteMain() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (gEngine != nullptr && hasGraph()) {
    if (engineStatus() == 2) {
      // The stored volume is handed over on every step, as buildAndPlay itself passes none.
      gEngine->renderer->setVolume(static_cast<float>(gEngine->volume));
      gEngine->renderer->handleGraphEvents();
    } else {
      // The record keeps its playing status here; it changes to ended when manaPlayerGetStatus
      // next looks and finds another owner or none.
      engineTearDown();
    }
  }
  for (ManaPlayerRecord& r : gRecords) {
    if (r.inUse == 0) continue;
    if (r.status == kManaStatusHeaderRequested) {
      std::string why;
      if (readHeader(r, why)) {
        r.status = kManaStatusHeaderReady;
      } else {
        QV_LOG_WARN("movie: \"%s\" cannot be played: %s",
                    r.pack != nullptr ? r.filePath : r.consolePath.c_str(), why.c_str());
        r.status = kManaStatusError;
      }
    } else if (r.status == kManaStatusHeaderReady) {
      r.status = kManaStatusHeaderSeen;
    }
  }
}

// Despite the name, a nonzero argument pauses and 0 lets the movie run again. Only the window's
// bit changes, so a pause asked for by the player outlasts it. Returns 0 when there is no engine.
int32_t manaEngineSetActive(int32_t paused) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (gEngine == nullptr) return 0;
  criTrace("DShow::Pause");
  enginePause(paused != 0, kManaPauseByWindow);
  return 1;
}

bool manaIsActive() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return hasGraph();
}

// The work memory handed to criManaPlayer_Create is ignored, so the size is just a small nonzero
// number.
int32_t criManaPlayer_CalculateHanldeWorkSize() {
  criTrace("criManaPlayer_CalculateHanldeWorkSize");
  return 1;
}

// Hands out the first free record, or null when all kManaPlayerCount are taken. The record is
// reset here and not on release, so the old contents stay until it is given out again.
CriManaPlayerHn criManaPlayer_Create(const void*, void*, int32_t) {
  criTrace("criManaPlayer_Create");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  for (ManaPlayerRecord& r : gRecords) {
    if (r.inUse != 0) continue;
    r = ManaPlayerRecord{};
    r.inUse = 1;
    return &r;
  }
  kernelLogPrint("FUNC:%s\r\n", "criManaPlayer_Create");
  return nullptr;
}

void manaPlayerRelease(CriManaPlayerHn player) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return;
  // Must happen before the record is free, or the next player created in this place would own the
  // old movie.
  if (gEngine != nullptr && gEngine->owner == player) engineTearDown();
  player->inUse = 0;
}

void manaPlayerConfigure(CriManaPlayerHn, int32_t) {}

// Takes effect at the next header request or start; a movie already running goes on. A null path
// changes nothing.
void criManaPlayer_SetFile(CriManaPlayerHn player, CriFsBinderHn binder, const char* path) {
  criTrace("criManaPlayer_SetFile");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player) || path == nullptr) return;
  std::string translated;
  // A path that cannot be translated leaves filePath empty, while consolePath keeps it as given. A
  // translated path of 260 characters or more is cut to 259.
  if (!kernelTranslatePath(path, &translated)) translated.clear();
  std::snprintf(player->filePath, sizeof player->filePath, "%s", translated.c_str());
  player->consolePath = path;
  // Without a binder the pack is null, which makes readHeader and buildAndPlay look for a plain
  // file on disk.
  player->pack = binder != nullptr ? binderGetPack(binder) : nullptr;
  player->width = player->height = 0;
}

// Only marks the request; the reading and any failure happen in the next manaExecuteMain, so the
// caller has to poll for the result.
void criManaPlayer_DecodeHeader(CriManaPlayerHn player) {
  criTrace("criManaPlayer_DecodeHeader");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (isRecord(player)) player->status = kManaStatusHeaderRequested;
}

int32_t criManaPlayer_GetMovieInfo(CriManaPlayerHn player, CriManaMovieInfo* info) {
  criTrace("criManaPlayer_GetMovieInfo");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (info == nullptr) return 0;
  // Relies on the order of the status values: those below the ready status have no size yet. The
  // error status is tested on its own. Width and height in info stay untouched when valid is 0.
  if (!isRecord(player) || player->status < kManaStatusHeaderReady || player->status == kManaStatusError) {
    info->valid = 0;
    return 0;
  }
  info->valid = 1;
  info->width = player->width;
  info->height = player->height;
  return 1;
}

void criManaPlayer_GetPlaybackWorkParam(CriManaPlayerHn, void*) { criTrace("criManaPlayer_GetPlaybackWorkParam"); }
void criManaPlayer_SetPlaybackWork(CriManaPlayerHn, void*, int32_t) { criTrace("criManaPlayer_SetPlaybackWork"); }
void criManaPlayer_FreePlaybackWork(CriManaPlayerHn) { criTrace("criManaPlayer_FreePlaybackWork"); }
void criManaPlayer_SetBufferingTime(CriManaPlayerHn, float) { criTrace("criManaPlayer_SetBufferingTime"); }

int32_t criManaPlayer_CalculatePlaybackWorkSize(CriManaPlayerHn, const void*) {
  criTrace("criManaPlayer_CalculatePlaybackWorkSize");
  return 1;
}

// While another movie's graph exists none is built for this player, and its next status query
// reports it as ended. The header need not have been decoded first.
void criManaPlayer_Start(CriManaPlayerHn player) {
  criTrace("criManaPlayer_Start");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return;
  player->status = kManaStatusPlaying;
  if (gEngine != nullptr && !hasGraph()) buildAndPlay(*player);
}

void criManaPlayer_Stop(CriManaPlayerHn player) {
  criTrace("criManaPlayer_Stop");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return;
  // Forgets the player's pause, so a later start is not held by it.
  player->paused = 0;
  player->status = kManaStatusStopped;
  // Another record's movie plays on.
  if (gEngine != nullptr && (gEngine->owner == player || gEngine->owner == nullptr)) engineTearDown();
}

void criManaPlayer_Pause(CriManaPlayerHn player, int32_t on) {
  criTrace("criManaPlayer_Pause");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return;
  // Kept on the record even when another player owns the engine; buildAndPlay then applies it once
  // this movie starts.
  player->paused = on;
  if (gEngine != nullptr && gEngine->owner == player) enginePause(on != 0, kManaPauseByPlayer);
}

int32_t manaPlayerIsPaused(CriManaPlayerHn player) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return isRecord(player) ? player->paused : 0;
}

void criManaPlayer_Loop(CriManaPlayerHn player, int32_t mode) {
  criTrace("criManaPlayer_Loop");
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return;
  // The owner's running movie follows at once; for other players the mode waits for their start.
  player->loop = mode;
  if (gEngine != nullptr && gEngine->owner == player) gEngine->renderer->setLoop(mode == 1);
}

void manaPlayerSetVolume(CriManaPlayerHn player, float volume) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player) || gEngine == nullptr) return;
  // The volume belongs to the engine and not to the record. A player cannot change it while
  // another one's movie plays, and a value set while nobody owns the engine carries over to the
  // next movie.
  if (gEngine->owner == player || gEngine->owner == nullptr) engineSetVolume(volume);
}

// A query that can change the record: a playing record whose movie is over becomes ended here and
// stays so until another call sets its status. Without an engine the stored status is returned as
// it is.
int32_t manaPlayerGetStatus(CriManaPlayerHn player) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (!isRecord(player)) return kManaStatusStopped;
  if (player->status == kManaStatusPlaying && gEngine != nullptr) {
    if (gEngine->owner != player || engineStatus() != 2) {
      player->status = kManaStatusEnded;
      return kManaStatusEnded;
    }
    return kManaStatusPlaying;
  }
  return player->status;
}

int32_t manaPlayerTakeNewFrame(CriManaPlayerHn player, CriManaFrameInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  // The flag is cleared even when a new frame is taken; manaPlayerGetFrameInfo is what fills in
  // the size and sets it.
  if (info != nullptr) info->frameValid = 0;
  if (!isRecord(player) || gEngine == nullptr || gEngine->owner != player) return 0;
  return gEngine->renderer->takeNewFrame() ? 1 : 0;
}

int32_t manaPlayerSyncFrame(CriManaPlayerHn) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  engineStatus();
  return 1;
}

// Returns 1 for any non-null info, even when the player owns no movie. The caller has to look at
// frameValid, which needs both sides above 0.
int32_t manaPlayerGetFrameInfo(CriManaPlayerHn player, CriManaFrameInfo* info) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (info == nullptr) return 0;
  // The size of the frames the renderer really holds, not a fixed one.
  const bool own = isRecord(player) && gEngine != nullptr && gEngine->owner == player;
  info->width = own ? gEngine->renderer->frameWidth() : 0;
  info->height = own ? gEngine->renderer->frameHeight() : 0;
  info->frameValid = info->width > 0 && info->height > 0 ? 1 : 0;
  return 1;
}

int32_t manaPlayerPendingFrames(CriManaPlayerHn) { return 0; }
void manaPlayerDiscardFrame(CriManaPlayerHn) {}
void manaPlayerSetChannel(CriManaPlayerHn, int32_t) {}

// The layer's lock stays held from manaLockFrames to manaUnlockFrames, so it is always taken before
// the renderer's frame lock: the calls made in between (manaGetNewestFrame) take it again, and taking
// it only then, under the frame lock, would be the opposite order (a deadlock with a graph being
// built, which takes the frame lock under the layer's). The renderer whose frames were locked is
// kept, so the unlock reaches the same one.
namespace {
MoviePlayer* gFramesLockedOn = nullptr;
int32_t gFramesLockDepth = 0;
}  // namespace

void manaLockFrames() {
  gCriManaLock.lock();
  // The renderer is picked by the outermost call alone; nested calls lock the same one again, and
  // each needs its own manaUnlockFrames.
  if (gFramesLockDepth++ == 0) gFramesLockedOn = gEngine != nullptr ? gEngine->renderer.get() : nullptr;
  if (gFramesLockedOn != nullptr) gFramesLockedOn->lockFrames();
}

void manaUnlockFrames() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  if (gFramesLockDepth == 0) return;  // no lock of ours is held
  if (gFramesLockedOn != nullptr) gFramesLockedOn->unlockFrames();
  if (--gFramesLockDepth == 0) gFramesLockedOn = nullptr;
  // Gives back the level that manaLockFrames took; the guard above holds one of its own and
  // returns it at the end. While the depth is above 0 only the locking thread gets past that
  // guard, so another thread's call waits and then finds 0.
  gCriManaLock.unlock();
}

// The lock taken here ends with the call, so the caller should hold manaLockFrames for as long as
// it reads the pixels. With no frame the result is null and both sizes are 0; either size pointer
// may be null.
const uint8_t* manaGetNewestFrame(int32_t* width, int32_t* height) {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  const uint8_t* frame = gEngine != nullptr ? gEngine->renderer->newestFrame() : nullptr;
  if (width != nullptr) *width = frame != nullptr ? gEngine->renderer->frameWidth() : 0;
  if (height != nullptr) *height = frame != nullptr ? gEngine->renderer->frameHeight() : 0;
  return frame;
}

int32_t manaGetPauseBits() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return gEngine != nullptr ? gEngine->pauseBits : 0;
}

int32_t manaGetVolume() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return gEngine != nullptr ? gEngine->volume : 0;
}

MoviePlayer* manaGetRenderer() {
  std::lock_guard<std::recursive_mutex> lock(gCriManaLock);
  return gEngine != nullptr ? gEngine->renderer.get() : nullptr;
}
