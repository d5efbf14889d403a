#pragma once
// The sound-layer calls behind the game core's music, jingles and system sounds; tests put recorders
// in their place.

#include <cstdint>

struct mmPlayHandle;

struct GameSoundOps {
  mmPlayHandle* (*bgmPlay)(int32_t archive, const char* path, int32_t kind) = nullptr;
  int32_t (*bgmCountPlaying)() = nullptr;
  // Music players of kind 0; fade non-zero moves there over the player's fade time.
  void (*bgmSetVolume)(float volume, int32_t fade) = nullptr;
  bool (*handleIsPlaying)(mmPlayHandle* handle) = nullptr;
  void (*handleStop)(mmPlayHandle* handle) = nullptr;
  void (*handlePause)(mmPlayHandle* handle, int32_t pause) = nullptr;
  bool (*playSystemCue)(uint32_t cue) = nullptr;
  int32_t (*findArchive)(const char* path) = nullptr;
  uint64_t (*fileSize)(int32_t archive, const char* path) = nullptr;
  // Music requests waiting for a player being cut; null counts none.
  int32_t (*bgmCountQueued)() = nullptr;
};

// Null puts the sound layer back.
void gameCoreSetSoundOps(const GameSoundOps* ops);
