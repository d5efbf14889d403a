#pragma once
// The game's movie interface: the two movie players of the multimedia core. A request opens a movie
// file of a volume on a player; the player starts once the movie's header is ready and no other movie
// plays, copies each new frame into a texture named "movie" that the caller draws, fades and applies
// the movie volume, and stops at once or with a fade-out. A request on a busy player stops what it
// plays and starts after it (queued restart). Runs once per frame from the multimedia task, before
// the movie middleware's own step. Main thread only.
//
// Player states: 1 playing; 2 fading out (active) or released (inactive); 4 opened, waiting for the
// header and for the other player; 6 stop requested; 9 stopping.

#include <cstdint>

#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"

struct TextureRecord;

constexpr int32_t kMmMoviePlaying = 1;
constexpr int32_t kMmMovieFading = 2;
constexpr int32_t kMmMovieOpened = 4;
constexpr int32_t kMmMovieStopRequested = 6;
constexpr int32_t kMmMovieStopping = 9;

// The frame texture comes from the texture pool, which lives above this layer: the graphics side
// registers how a movie texture is made, written and let go.
struct MmMovieTextureOps {
  // An RGBA texture of that size with linear filtering; null when none can be made.
  TextureRecord* (*create)(const char* name, int32_t width, int32_t height);
  // Its pixels for writing (width x height x 4 bytes, rows top-down, the texture's own size given
  // back); null when the texture cannot be written now. Unlock uploads them.
  uint8_t* (*lock)(TextureRecord* texture, int32_t* width, int32_t* height);
  void (*unlock)(TextureRecord* texture);
  void (*release)(TextureRecord* texture);
};
void mmMovieSetTextureOps(const MmMovieTextureOps* ops);

// Plays `path` of volume `volumeId` on player 0 or 1, or on a free one for a negative index; full
// volume. The player, or null (no free player, no such file, the open refused, an index of 2 or more).
mmPlayHandle* mmMoviePlay(int32_t volumeId, const char* path, int32_t playerIndex, int32_t loop);
// The volumes are used for a queued restart only.
mmPlayHandle* mmMoviePlayEx(int32_t volumeId, const char* path, float volume, float targetVolume, int32_t loop,
                            int32_t reserved, int32_t playerIndex);
// Stops player 0 or 1, or every player without the keep flag for a negative index; with `fade` the
// movie fades out over the fade time first. The frame texture goes at once.
void mmMovieStop(int32_t fade, int32_t playerIndex);
// Asks every active player (without the keep flag unless anyKeep) to stop, silenced.
void mmMovieStopAll(int32_t anyKeep);
// The frame texture while the movie plays and a frame has been copied, with its size; else null.
TextureRecord* mmMovieGetFrame(mmPlayHandle* player, int32_t* outWidth, int32_t* outHeight);
// Decode buffering of an active player: 0 -> 1, 1 .. 60 kept, above 60 -> 60.
void mmMovieSetBufferFrames(mmPlayHandle* player, uint32_t frames);
// -1: players that are active with a work block (0 .. 2); 0 or 1: whether that one is; else 0.
int32_t mmMovieCountPlaying(int32_t playerIndex);
// No player's middleware reports anything but stopped (0) or ended (6).
bool mmMovieAllIdle();
// The per-frame step with the measured frame rate.
void mmMovieUpdate(float fps);

// The movie handle operations the generic player calls reach (mmHandleStop, mmHandlePause ...).
const MmMovieHandleOps& mmMovieHandleOps();
