#pragma once
// The console movie middleware's entry points over the program's one movie engine: a table of 30
// player records with a status each, the path of the movie they were given, and the engine that owns
// the movie renderer and its graph. A record's header is read on the per-frame step after it was
// asked for, which is when the movie's real picture size becomes known; starting a record builds the
// graph for its movie and plays it. Only one graph exists at a time: it belongs to the record that
// started it, and only that record's stop, pause, loop and volume reach it.
//
// Status codes: 0 stopped, 1 header requested, 2 header ready, 3 header seen, 5 playing, 6 ended,
// 7 the movie cannot be played (its file is missing or damaged).

#include <cstdint>

#include "middleware/cri/CriFs.h"

namespace platform::movie {
class MoviePlayer;
}

struct ManaPlayerRecord;
using CriManaPlayerHn = ManaPlayerRecord*;

constexpr int32_t kManaPlayerCount = 30;
constexpr int32_t kManaStatusStopped = 0;
constexpr int32_t kManaStatusHeaderRequested = 1;
constexpr int32_t kManaStatusHeaderReady = 2;
constexpr int32_t kManaStatusHeaderSeen = 3;
constexpr int32_t kManaStatusPlaying = 5;
constexpr int32_t kManaStatusEnded = 6;
constexpr int32_t kManaStatusError = 7;

// Pause bits of the engine.
constexpr int32_t kManaPauseByPlayer = 1;
constexpr int32_t kManaPauseByWindow = 2;

struct CriManaMovieInfo {
  int32_t valid = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct CriManaFrameInfo {
  int32_t frameValid = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The layer -----------------------------------------------------------------------------------------------
// Creates the engine once (true when it exists afterwards).
bool manaLayerCreate();
bool manaLayerExists();
// Destroys the engine: tears the graph down and destroys the renderer.
void criMana_Finalize_VITA();
// The per-frame step: the engine's update, then header requests become ready and ready headers seen.
void manaExecuteMain();
// The engine's pause with the window bit (the window was deactivated or minimised); 0 without engine.
int32_t manaEngineSetActive(int32_t paused);
// The movie state query: whether the engine has a graph.
bool manaIsActive();

// Players ----------------------------------------------------------------------------------------------
int32_t criManaPlayer_CalculateHanldeWorkSize();
// The first free record, or null when all 30 are in use.
CriManaPlayerHn criManaPlayer_Create(const void* config, void* work, int32_t workSize);
void manaPlayerRelease(CriManaPlayerHn player);
void manaPlayerConfigure(CriManaPlayerHn player, int32_t value);
// The movie: a path of the binder's pack, or without binder a console path of a plain file.
void criManaPlayer_SetFile(CriManaPlayerHn player, CriFsBinderHn binder, const char* path);
void criManaPlayer_DecodeHeader(CriManaPlayerHn player);
// 1 with the picture size once the header is ready (status 2 and later); 0 and not valid before.
int32_t criManaPlayer_GetMovieInfo(CriManaPlayerHn player, CriManaMovieInfo* info);
void criManaPlayer_GetPlaybackWorkParam(CriManaPlayerHn player, void* param);
void criManaPlayer_SetPlaybackWork(CriManaPlayerHn player, void* work, int32_t size);
void criManaPlayer_FreePlaybackWork(CriManaPlayerHn player);
void criManaPlayer_SetBufferingTime(CriManaPlayerHn player, float frames);
int32_t criManaPlayer_CalculatePlaybackWorkSize(CriManaPlayerHn player, const void* param);
void criManaPlayer_Start(CriManaPlayerHn player);
void criManaPlayer_Stop(CriManaPlayerHn player);
void criManaPlayer_Pause(CriManaPlayerHn player, int32_t on);
int32_t manaPlayerIsPaused(CriManaPlayerHn player);
void criManaPlayer_Loop(CriManaPlayerHn player, int32_t mode);
// Linear volume 0..1.
void manaPlayerSetVolume(CriManaPlayerHn player, float volume);
int32_t manaPlayerGetStatus(CriManaPlayerHn player);
// 1 when the renderer delivered a frame since the last call; the info's frame-valid field is cleared.
int32_t manaPlayerTakeNewFrame(CriManaPlayerHn player, CriManaFrameInfo* info);
int32_t manaPlayerSyncFrame(CriManaPlayerHn player);
// The size of the frames the renderer holds.
int32_t manaPlayerGetFrameInfo(CriManaPlayerHn player, CriManaFrameInfo* info);
int32_t manaPlayerPendingFrames(CriManaPlayerHn player);
void manaPlayerDiscardFrame(CriManaPlayerHn player);
void manaPlayerSetChannel(CriManaPlayerHn player, int32_t channel);

// Frame access for the movie manager: hold the lock around the use of the newest frame.
void manaLockFrames();
void manaUnlockFrames();
// The newest frame (rows of width x 4 bytes, RGBA, top-down) with its size; null when none.
const uint8_t* manaGetNewestFrame(int32_t* width, int32_t* height);

// The engine's state, for tests and diagnostics.
int32_t manaGetPauseBits();
// Hundredths of a decibel: 0 full, -10000 silent.
int32_t manaGetVolume();
platform::movie::MoviePlayer* manaGetRenderer();
// The hundredths of a decibel of a linear volume: 0 for 0 and below is -10000, else 2000 log10(v).
int32_t manaVolumeToHundredths(float volume);
