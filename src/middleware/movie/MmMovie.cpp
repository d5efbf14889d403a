// The movie playback manager: requests, the start once the header is ready, frame uploads, fades,
// stops and queued restarts of the two movie players.

#include "middleware/movie/MmMovie.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/CriMana.h"
#include "middleware/sound/MmInternal.h"
#include "runtime/system/SysAccessors.h"

namespace {

// Null until mmMovieSetTextureOps is called. Without a create function allocWork gets no texture,
// so a movie cannot start.
const MmMovieTextureOps* gTextureOps = nullptr;

constexpr uint32_t kDefaultBufferFrames = 8;
constexpr uint32_t kMaxBufferFrames = 60;
// Counts failed starts, not frames: after each failure the movie is opened again and has to wait
// for its header before the next try.
constexpr uint8_t kMaxStartFailures = 60;

MmMoviePlayer* players() { return mmCoreGetMoviePlayers(); }

// Finds the movie player behind a generic handle by comparing addresses with the player table.
// Null, or a handle of some other kind, gives null, so the handle operations below can be called
// with either.
MmMoviePlayer* asMovie(mmPlayHandle* h) {
  MmMoviePlayer* p = players();
  if (p == nullptr || h == nullptr) return nullptr;
  for (int32_t i = 0; i < kMmMoviePlayers; ++i)
    if (h == &p[i]) return &p[i];
  return nullptr;
}

CriManaPlayerHn mw(const MmMoviePlayer& p) { return static_cast<CriManaPlayerHn>(p.movie); }

// A range test: it covers the states from 6 to 9, both ends included.
bool stopping(const MmMoviePlayer& p) { return p.state >= kMmMovieStopRequested && p.state <= kMmMovieStopping; }

// Starts the stop sequence that updatePlayer finishes: state 6, then 9, then release. A player
// already in that sequence is left alone, so a repeated request cannot push state 9 back to 6.
void requestStop(MmMoviePlayer& p) {
  if (stopping(p)) return;
  criManaPlayer_Stop(mw(p));
  p.state = kMmMovieStopRequested;
}

// Clearing the pointer makes a second call harmless, and clearing frameReady makes mmMovieGetFrame
// answer null until a new frame has been copied.
void releaseTexture(MmMoviePlayer& p) {
  if (p.texture != nullptr && gTextureOps != nullptr && gTextureOps->release != nullptr) gTextureOps->release(p.texture);
  p.texture = nullptr;
  p.frameReady = 0;
}

// The movie side of mmHandleRelease: the middleware player stopped, the work and the texture freed;
// the queued restart stays for the caller to use.
void releasePlayer(MmMoviePlayer& p) {
  // The stop comes before the work block is freed, and the middleware is told to drop the block
  // before mmFree takes it.
  if (p.movie != nullptr && manaPlayerGetStatus(mw(p)) != kManaStatusStopped) criManaPlayer_Stop(mw(p));
  if (p.work != nullptr) {
    criManaPlayer_FreePlaybackWork(mw(p));
    mmFree(p.work);
    p.work = nullptr;
  }
  releaseTexture(p);
  p.volume = 0.0f;
  p.target = 0.0f;
  // Together with active 0 this value means released, not fading; mmMovieUpdate skips inactive
  // players, so no fade runs from it.
  p.state = kMmFadingOut;
  p.keep = 0;
  p.active = 0;
  p.stopBeforeStart = 0;
  p.headerReady = 0;
  p.infoValid = 0;
}

// Gives the middleware the file, asks for its header and sets up the player for state 4; playback
// itself begins later, in updatePlayer. A player that is active or still holds a work block is
// refused before anything changes, so it must go through releasePlayer first. errorRestarts and
// startFailures are deliberately not reset here: they have to survive the reopening of the same
// movie to reach their limits.
bool openPlayer(MmMoviePlayer& p, int32_t volumeId, const char* path, int32_t pathKind, float volume, float target,
                int32_t loop, uint8_t keep) {
  if (p.active != 0 || p.work != nullptr || p.state == 3 || p.movie == nullptr) return false;
  // A restart passes the player's own buffer as the path; the pointer comparison avoids copying
  // the buffer onto itself.
  if (p.moviePath != path) mmCopyPath(p.moviePath, kMmPathMax, path);
  // Path kind 0 is looked up in the volume's binder; another kind passes a null binder, which
  // makes the path that of a plain file.
  criManaPlayer_SetFile(mw(p), pathKind == 0 ? fsoGetVolumeBinder(volumeId) : nullptr, p.moviePath);
  criManaPlayer_DecodeHeader(mw(p));
  p.volume = volume;
  p.target = target;
  p.pathKind = pathKind;
  p.keep = keep;
  p.archive = volumeId;
  p.loop = loop;
  p.sourceKind = 1;
  p.state = kMmMovieOpened;
  p.active = 1;
  p.bufferFrames = kDefaultBufferFrames;
  p.restartPending = 0;
  p.stopBeforeStart = 0;
  p.headerReady = 0;
  // A failed start re-opens with the restart values; until a restart is queued they are this open's.
  p.restartVolumeId = volumeId;
  p.restartVolume = volume;
  p.restartTarget = target;
  return true;
}

// Picks the override volume when one is set and holds the file, else the requested one. With
// override 5 and a request for volume 3, the result is 5 if the file has a size there and 3 if
// not. An override of 0 or less counts as none.
int32_t overrideVolumeFor(int32_t volumeId, const char* path) {
  const int32_t overrideVolume = sysGetOverrideVolume();
  if (overrideVolume > 0 && fsoGetFileSizeInVolume(overrideVolume, path) != 0) return overrideVolume;
  return volumeId;
}

// Stores what restart will open once the running stop has finished. There is one slot per player,
// so a later request replaces an earlier one. The path goes straight into moviePath, while volume
// id and volumes wait in the restart fields.
void queueRestart(MmMoviePlayer& p, int32_t volumeId, const char* path, float volume, float target, int32_t pathKind,
                  int32_t loop) {
  p.restartPending = 1;
  p.restartVolumeId = pathKind == 0 ? overrideVolumeFor(volumeId, path) : volumeId;
  if (p.moviePath != path) mmCopyPath(p.moviePath, kMmPathMax, path);
  p.restartVolume = volume;
  p.restartTarget = target;
  p.pathKind = pathKind;
  p.loop = loop;
}

void restart(MmMoviePlayer& p) {
  if (!openPlayer(p, p.restartVolumeId, p.moviePath, p.pathKind, p.restartVolume, p.restartTarget, p.loop, 0))
    releasePlayer(p);
}

// A work block marks a player whose movie has been started. A player still waiting for its header
// has none and does not hold the other one back.
bool otherHasWork(const MmMoviePlayer& self) {
  for (int32_t i = 0; i < kMmMoviePlayers; ++i) {
    const MmMoviePlayer& q = players()[i];
    if (&q != &self && q.active != 0 && q.work != nullptr) return true;
  }
  return false;
}

// The start from state 4: the work block, the frame texture, the middleware started silent.
bool allocWork(MmMoviePlayer& p) {
  if (p.active == 0) return false;
  CriManaMovieInfo info;
  if (criManaPlayer_GetMovieInfo(mw(p), &info) == 0 || info.valid == 0) return false;
  p.infoValid = info.valid;
  p.infoWidth = info.width;
  p.infoHeight = info.height;
  // A buffer count of 0 or above 60 falls back to 1. The loop then shrinks the count while memory
  // is short: 8 is tried first, then 2, then 1, and a failure at 1 ends the start.
  uint32_t frames = p.bufferFrames == 0 || p.bufferFrames > kMaxBufferFrames ? 1 : p.bufferFrames;
  void* work = nullptr;
  for (;;) {
    criManaPlayer_SetBufferingTime(mw(p), static_cast<float>(frames));
    criManaPlayer_GetPlaybackWorkParam(mw(p), nullptr);
    const int32_t size = criManaPlayer_CalculatePlaybackWorkSize(mw(p), nullptr);
    // At least one byte is requested, so a size of 0 or below cannot turn into an empty or huge
    // allocation when cast to size_t.
    work = mmAllocResource(static_cast<size_t>(std::max(size, 1)), "mmMoviePlayWork");
    if (work != nullptr) break;
    if (frames <= 1) return false;
    // A quarter of the frames, never fewer than one (2 and 3 would give 0 and never end).
    frames = std::max<uint32_t>(1, frames / 4);
  }
  criManaPlayer_SetPlaybackWork(mw(p), work, 1);
  // Recorded before the texture is made, so that releasePlayer frees the block if the texture
  // fails.
  p.work = work;
  p.width = info.width;
  p.height = info.height;
  if (gTextureOps != nullptr && gTextureOps->create != nullptr)
    p.texture = gTextureOps->create("movie", p.width, p.height);
  if (p.texture == nullptr) {
    QV_LOG_WARN("movie: no %d x %d texture for \"%s\"", p.width, p.height, p.moviePath);
    return false;
  }
  p.frameReady = 0;
  criManaPlayer_Start(mw(p));
  criManaPlayer_Loop(mw(p), p.loop != 0 ? 1 : 0);
  // Silent until updatePlayer sets the real volume right after a successful start.
  manaPlayerSetVolume(mw(p), 0.0f);
  return true;
}

// Copies a new frame into the texture, as much of it as both hold.
void uploadFrame(MmMoviePlayer& p) {
  if (manaPlayerGetStatus(mw(p)) != kManaStatusPlaying) {
    p.frameReady = 0;
    return;
  }
  CriManaFrameInfo info;
  if (manaPlayerTakeNewFrame(mw(p), &info) == 0) return;
  // Needed after manaPlayerTakeNewFrame, which clears the frame-valid field; this call fills in
  // the info tested below.
  manaPlayerGetFrameInfo(mw(p), &info);
  if (info.frameValid == 0 || p.texture == nullptr || gTextureOps == nullptr) return;
  // Held until the copy is done, because the frame pointer refers to the renderer's newest frame
  // and not to a copy.
  manaLockFrames();
  int32_t frameWidth = 0, frameHeight = 0;
  const uint8_t* frame = manaGetNewestFrame(&frameWidth, &frameHeight);
  int32_t textureWidth = 0, textureHeight = 0;
  uint8_t* pixels = frame != nullptr ? gTextureOps->lock(p.texture, &textureWidth, &textureHeight) : nullptr;
  if (pixels != nullptr) {
    const int32_t width = std::min(frameWidth, textureWidth);
    const int32_t height = std::min(frameHeight, textureHeight);
    // Source and target advance by their own row sizes. A 1280 x 720 frame in a 1024 x 512 texture
    // copies 4096 bytes for each of 512 rows, stepping 5120 bytes in the frame and 4096 in the
    // texture.
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(pixels + static_cast<size_t>(y) * textureWidth * 4, frame + static_cast<size_t>(y) * frameWidth * 4,
                  static_cast<size_t>(width) * 4);
    gTextureOps->unlock(p.texture);
    p.frameReady = 1;
  }
  manaUnlockFrames();
}

// Moves the volume towards the target by an equal share per frame and clamps it there, so it
// cannot overshoot. A fade time of 0.5 at 60 fps gives a step of 1/30, so going from 1 to 0 takes
// about 30 updates. A time or frame rate of 0 or less gives a step of 1, which covers the whole
// 0..1 range at once.
void fadeStep(MmMoviePlayer& p, float fps) {
  const float time = mmGetFadeTime();
  const float step = time > 0.0f && fps > 0.0f ? 1.0f / (time * fps) : 1.0f;
  if (p.volume < p.target)
    p.volume = std::min(p.target, p.volume + step);
  else if (p.volume > p.target)
    p.volume = std::max(p.target, p.volume - step);
}

void playingStep(MmMoviePlayer& p, float fps, float classVolume) {
  uploadFrame(p);
  const int32_t status = manaPlayerGetStatus(mw(p));
  // The movie ended by itself. Volume 0 with the fading state makes the next update request the
  // stop, so this ending goes through the same release path as a caller's stop.
  if (status == kManaStatusStopped || status == kManaStatusEnded) {
    p.volume = 0.0f;
    p.state = kMmMovieFading;
    releaseTexture(p);
  } else if (status == kManaStatusPlaying) {
    fadeStep(p, fps);
    manaPlayerSetVolume(mw(p), p.volume * classVolume);
  }
}

// One step of the player's state machine. The usual path is 4 (opened), 1 (playing), 2 (fading), 6
// (stop requested), 9 (stopping), then release or restart. The middleware status is read once
// here; a middleware error is handled before the state is looked at.
void updatePlayer(MmMoviePlayer& p, float fps, float classVolume) {
  const int32_t status = manaPlayerGetStatus(mw(p));
  if (status == kManaStatusError) {
    // A player already stopping keeps its state, so the sequence in progress is not started over.
    if (p.state < kMmMovieStopRequested) {
      criManaPlayer_Stop(mw(p));
      p.state = kMmMovieStopRequested;
    }
    // The same movie is tried once more; a second failure in a row ends it, so a damaged file does
    // not keep the player busy for ever.
    if (p.errorRestarts == 0) {
      ++p.errorRestarts;
      queueRestart(p, p.archive, p.moviePath, p.volume, p.target, p.pathKind, p.loop);
    } else {
      QV_LOG_WARN("movie: \"%s\" is given up", p.moviePath);
      p.restartPending = 0;
    }
    return;
  }
  switch (p.state) {
    case kMmMoviePlaying: playingStep(p, fps, classVolume); break;
    case kMmMovieFading:
      // A movie that ended by itself stops whatever volume its caller set since: a caller that sets
      // the volume every frame would otherwise keep it fading for ever.
      if (p.volume <= 0.0f || status == kManaStatusEnded || status == kManaStatusStopped)
        requestStop(p);
      else
        playingStep(p, fps, classVolume);
      break;
    case kMmMovieOpened: {
      // The middleware says "header ready" for one of its steps only; the player remembers it, so a
      // movie still waiting for the other one then starts later.
      if (status == kManaStatusHeaderReady || status == kManaStatusHeaderSeen) p.headerReady = 1;
      if (p.headerReady == 0) break;
      // mmMovieStop set this while the header was still awaited; the stop it asked for is carried
      // out here instead of a start.
      if (p.stopBeforeStart != 0) {
        requestStop(p);
        break;
      }
      // The player stays in state 4 and asks again next update, until the other player has
      // released its work block.
      if (otherHasWork(p)) break;
      if (allocWork(p)) {
        manaPlayerSetVolume(mw(p), p.volume * classVolume);
        // Movies may have been paused while this one was waiting; it then starts paused.
        if ((mmGetPauseFlags() & kMmPauseMovie) != 0) criManaPlayer_Pause(mw(p), 1);
        p.state = kMmMoviePlaying;
        p.startFailures = 0;
      } else {
        // Needed before the reopening below, since openPlayer refuses a player that is active or
        // has a work block.
        releasePlayer(p);
        // A start that keeps failing (a picture larger than any texture) would hold the player for
        // ever; after a while the movie is given up.
        if (++p.startFailures >= kMaxStartFailures) {
          QV_LOG_WARN("movie: \"%s\" could not be started %d times; it is given up", p.moviePath, kMaxStartFailures);
          p.startFailures = 0;
          break;
        }
        if (!openPlayer(p, p.restartVolumeId, p.moviePath, p.pathKind, p.restartVolume, p.restartTarget, p.loop, 0))
          releasePlayer(p);
      }
      break;
    }
    // Silences the movie for one update before the wait for the middleware begins, so a release
    // comes at the earliest in the update after this one.
    case kMmMovieStopRequested:
      manaPlayerSetVolume(mw(p), 0.0f);
      p.state = kMmMovieStopping;
      break;
    case kMmMovieStopping:
      // The work block must stay until the middleware reports stopped. A queued restart is opened
      // only after the release, for the reason that openPlayer needs an idle player.
      if (status == kManaStatusStopped) {
        manaPlayerSetVolume(mw(p), 0.0f);
        const bool again = p.restartPending != 0;
        releasePlayer(p);
        if (again) restart(p);
      }
      break;
    default: break;
  }
}

// Handle operations ----------------------------------------------------------------------------------------

void handleStop(mmPlayHandle* h) {
  if (MmMoviePlayer* p = asMovie(h); p != nullptr && p->active != 0) requestStop(*p);
}

void handlePause(mmPlayHandle* h, int32_t flag) {
  if (MmMoviePlayer* p = asMovie(h); p != nullptr && p->movie != nullptr) criManaPlayer_Pause(mw(*p), flag != 0 ? 1 : 0);
}

// True from the opening to the release, so also while the header is awaited and while a stop is
// running.
bool handleIsPlaying(mmPlayHandle* h) {
  const MmMoviePlayer* p = asMovie(h);
  return p != nullptr && p->active != 0;
}

// Asks the middleware, not the player state. A handle that is no movie, or a player without a
// middleware record, counts as stopped, so a caller waiting for the stop does not wait on it.
bool handleIsStopped(mmPlayHandle* h) {
  const MmMoviePlayer* p = asMovie(h);
  return p == nullptr || p->movie == nullptr || manaPlayerGetStatus(mw(*p)) == kManaStatusStopped;
}

void handleRelease(mmPlayHandle* h) {
  if (MmMoviePlayer* p = asMovie(h); p != nullptr) releasePlayer(*p);
}

void stopAllForCore() { mmMovieStopAll(1); }

// With the multimedia core: the movie engine and a middleware player for each movie player.
bool layerStart() {
  MmMoviePlayer* all = players();
  if (all == nullptr || !manaLayerCreate()) return false;
  for (int32_t i = 0; i < kMmMoviePlayers; ++i) {
    all[i].movie = criManaPlayer_Create(nullptr, nullptr, criManaPlayer_CalculateHanldeWorkSize());
    if (all[i].movie == nullptr) return false;
    manaPlayerConfigure(mw(all[i]), 3);
  }
  QV_LOG_INFO("movie: layer ready with %d players", kMmMoviePlayers);
  return true;
}

// Players go before the engine they use. Those without a middleware record are skipped, which also
// covers a layerStart that failed halfway and a second call.
void layerStop() {
  MmMoviePlayer* all = players();
  if (all != nullptr) {
    for (int32_t i = 0; i < kMmMoviePlayers; ++i) {
      if (all[i].movie == nullptr) continue;
      releasePlayer(all[i]);
      manaPlayerRelease(mw(all[i]));
      all[i].movie = nullptr;
    }
  }
  criMana_Finalize_VITA();
}

}  // namespace

void mmMovieSetTextureOps(const MmMovieTextureOps* ops) { gTextureOps = ops; }

mmPlayHandle* mmMoviePlay(int32_t volumeId, const char* path, int32_t playerIndex, int32_t loop) {
  return mmMoviePlayEx(volumeId, path, 1.0f, 1.0f, loop, 0, playerIndex);
}

mmPlayHandle* mmMoviePlayEx(int32_t volumeId, const char* path, float volume, float targetVolume, int32_t loop,
                            int32_t, int32_t playerIndex) {
  MmMoviePlayer* all = players();
  if (all == nullptr || path == nullptr || playerIndex >= kMmMoviePlayers) return nullptr;
  MmMoviePlayer* p = nullptr;
  if (playerIndex < 0) {
    for (int32_t i = 0; i < kMmMoviePlayers && p == nullptr; ++i) {
      MmMoviePlayer& q = all[i];
      // The work and stopping tests go beyond the active flag: a player is picked only when
      // nothing of its previous movie is left.
      if (q.active == 0 && q.keep == 0 && q.work == nullptr && !stopping(q)) p = &q;
    }
    if (p == nullptr) return nullptr;
  } else {
    p = &all[playerIndex];
    // A busy player is returned at once, before its new movie is open. If queueing is not allowed,
    // the request just stops the current movie.
    if (handleIsPlaying(p)) {
      requestStop(*p);
      if (mmGetQueueAllowed() != 0) {
        // A new request gets fresh retry counts, so failures of the previous movie do not count
        // against it.
        p->errorRestarts = 0;
        p->startFailures = 0;
        queueRestart(*p, volumeId, path, volume, targetVolume, 0, loop);
      }
      return p;
    }
  }
  // A size of 0 is treated as a missing file, so an empty file is refused as well.
  if (fsoGetFileSize(volumeId, path) == 0) {
    QV_LOG_WARN("movie: \"%s\" is not in volume %d", path, volumeId);
    releasePlayer(*p);
    return nullptr;
  }
  volumeId = overrideVolumeFor(volumeId, path);
  mmCopyPath(p->moviePath, kMmPathMax, path);
  p->errorRestarts = 0;
  p->startFailures = 0;
  if (!openPlayer(*p, volumeId, p->moviePath, 0, 1.0f, 1.0f, loop, 0)) {
    releasePlayer(*p);
    return nullptr;
  }
  return p;
}

void mmMovieStop(int32_t fade, int32_t playerIndex) {
  MmMoviePlayer* all = players();
  if (all == nullptr || playerIndex >= kMmMoviePlayers) return;
  // A started movie fades or stops; one still waiting for its header is marked instead, and
  // updatePlayer stops it when the header is ready. Since the texture is released in either case,
  // a fading movie is heard but no longer drawn.
  auto stopOne = [&](MmMoviePlayer& p, bool every) {
    if (p.work != nullptr && p.active != 0) {
      if (fade != 0) {
        p.state = kMmMovieFading;
        p.target = 0.0f;
      } else {
        requestStop(p);
        if (every) manaPlayerSetVolume(mw(p), 0.0f);
      }
    } else if (p.active != 0) {
      p.stopBeforeStart = 1;
    }
    releaseTexture(p);
  };
  if (playerIndex >= 0) {
    stopOne(all[playerIndex], false);
    return;
  }
  for (int32_t i = 0; i < kMmMoviePlayers; ++i)
    if (all[i].active != 0 && all[i].keep == 0) stopOne(all[i], true);
}

void mmMovieStopAll(int32_t anyKeep) {
  MmMoviePlayer* all = players();
  if (all == nullptr) return;
  for (int32_t i = 0; i < kMmMoviePlayers; ++i) {
    MmMoviePlayer& p = all[i];
    if (p.active == 0 || (anyKeep == 0 && p.keep != 0)) continue;
    requestStop(p);
    // Silences the movie now instead of at the next update, where state 6 would do it.
    manaPlayerSetVolume(mw(p), 0.0f);
  }
}

TextureRecord* mmMovieGetFrame(mmPlayHandle* player, int32_t* outWidth, int32_t* outHeight) {
  MmMoviePlayer* p = asMovie(player);
  // State 1 is required, so the picture disappears as soon as a fade or a stop begins, even if the
  // middleware is still playing.
  if (p == nullptr || p->state != kMmMoviePlaying || p->work == nullptr || p->active == 0) return nullptr;
  if (manaPlayerGetStatus(mw(*p)) != kManaStatusPlaying || p->frameReady == 0 || p->texture == nullptr) return nullptr;
  if (outWidth != nullptr) *outWidth = p->width;
  if (outHeight != nullptr) *outHeight = p->height;
  return p->texture;
}

void mmMovieSetBufferFrames(mmPlayHandle* player, uint32_t frames) {
  MmMoviePlayer* p = asMovie(player);
  if (p == nullptr || p->active == 0) return;
  // Read by allocWork at the start, so a change after that has no effect on the running movie.
  // openPlayer sets the count back to 8, so it has to be set again for each movie opened.
  p->bufferFrames = frames == 0 ? 1 : std::min(frames, kMaxBufferFrames);
}

// Counts started movies: a player waiting for its header is active but has no work block and adds
// nothing.
int32_t mmMovieCountPlaying(int32_t playerIndex) {
  MmMoviePlayer* all = players();
  if (all == nullptr) return 0;
  if (playerIndex == -1) {
    int32_t n = 0;
    for (int32_t i = 0; i < kMmMoviePlayers; ++i) n += all[i].active != 0 && all[i].work != nullptr ? 1 : 0;
    return n;
  }
  if (playerIndex < 0 || playerIndex >= kMmMoviePlayers) return 0;
  return all[playerIndex].active != 0 && all[playerIndex].work != nullptr ? 1 : 0;
}

// Goes by the middleware status alone. A header request (1) or an error (7) therefore counts as
// not idle, while an ended movie counts as idle even before its player is released.
bool mmMovieAllIdle() {
  MmMoviePlayer* all = players();
  if (all == nullptr) return true;
  for (int32_t i = 0; i < kMmMoviePlayers; ++i) {
    if (all[i].movie == nullptr) continue;
    const int32_t status = manaPlayerGetStatus(mw(all[i]));
    if (status != kManaStatusStopped && status != kManaStatusEnded) return false;
  }
  return true;
}

void mmMovieUpdate(float fps) {
  MmMoviePlayer* all = players();
  if (all == nullptr) return;
  // Muting scales the output to 0 but leaves each player's own volume and fade running, so the
  // sound returns at the right level. A player volume of 0.5 with a movie volume of 0.8 plays at
  // 0.4.
  const float classVolume = mmIsMuted() ? 0.0f : mmGetMovieVolume();
  for (int32_t i = 0; i < kMmMoviePlayers; ++i)
    if (all[i].active != 0 && all[i].movie != nullptr) updatePlayer(all[i], fps, classVolume);
}

const MmMovieHandleOps& mmMovieHandleOps() {
  // Initialised by position, so the order here must match the fields of MmMovieHandleOps. Being
  // static, the table stays valid after the call, and callers may keep its address.
  static const MmMovieHandleOps ops = {handleStop,      handlePause,     handleIsPlaying, handleIsStopped,
                                       handleRelease,   mmMovieAllIdle,  stopAllForCore,  mmMovieUpdate,
                                       layerStart,      layerStop};
  return ops;
}
