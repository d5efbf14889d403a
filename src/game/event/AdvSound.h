#pragma once
// Sound and movies in events: the calls the event sound commands, the sound-effect tree and the movie
// player make of the sound and movie layer, as one record a test can replace; the table of player
// handles the sound commands hand to scripts as small ids; and the event voice player that the
// message lines, captions and character voices share.

#include <cstdint>

struct mmPlayHandle;
struct PruvTask;
struct TextureRecord;

struct AdvSoundPort {
  // Sound-effect banks in the sound layer's slots; the load copies the image.
  bool (*bankLoad)(int32_t slot, const void* data, uint32_t size);
  bool (*bankIsLoaded)(int32_t slot);
  bool (*bankRelease)(int32_t slot);
  // Held silent until its loop is ended (see endLoop).
  mmPlayHandle* (*cuePlay)(int32_t slot, int32_t cue);
  // Any player.
  bool (*isPlaying)(mmPlayHandle* handle);
  void (*setVolume)(mmPlayHandle* handle, float volume, int32_t fade);
  void (*pause)(mmPlayHandle* handle, int32_t flag);
  void (*release)(mmPlayHandle* handle);
  void (*seStopAll)();
  // Music.
  bool (*bgmPlay)(int32_t id);
  void (*bgmStop)(int32_t fade);
  int32_t (*bgmCountPlaying)();
  void (*bgmSetVolume)(float volume, int32_t fade);
  // Voices: slot 0..3 or -1 for the first free one.
  mmPlayHandle* (*voicePlay)(int32_t archive, const char* path, int32_t slot);
  void (*voiceStopAll)();
  void (*voiceStop)(int32_t fade, int32_t slot);
  bool (*voiceIsPlaying)(int32_t slot);  // negative: any slot
  // A speaker's voice: held until its loop is ended, then one pass. loopPlaying is 1 once it is ready to
  // sound, 0 while it prepares, -1 for none (or no longer held).
  mmPlayHandle* (*voicePlayLoop)(int32_t archive, const char* path, int32_t slot);
  int32_t (*loopPlaying)(mmPlayHandle* handle);
  void (*endLoop)(mmPlayHandle* handle, int32_t keep);  // keep: StopAll leaves it alone
  void (*clearLoop)(mmPlayHandle* handle);
  int64_t (*voiceTime)(mmPlayHandle* handle);  // ms played
  // A voice whose lip file drives a model's mouth: the clip task, or null.
  PruvTask* (*clipPlay)(int32_t voiceArchive, const char* voicePath, int32_t lipArchive, const char* lipPath,
                        int32_t slot);
  // Movies.
  mmPlayHandle* (*moviePlay)(int32_t archive, const char* path);
  void (*movieStop)();
  TextureRecord* (*movieFrame)(mmPlayHandle* handle);
  uint64_t (*fileSize)(int32_t archive, const char* path);
};

// The record in use; members left null in a replacement take the default's. Null puts the defaults back.
const AdvSoundPort& advSound();
void advSetSoundPort(const AdvSoundPort* port);

// ---- Script handle ids ----
// Players handed to scripts get ids 1.. from this table; an id is checked on every use, so a stale,
// unknown or forged id finds nothing.
constexpr int32_t kAdvSoundHandleSlots = 64;
int32_t advSoundHandleAdd(mmPlayHandle* handle);  // 0 when the table is full or the handle null
mmPlayHandle* advSoundHandleGet(int32_t id);       // null for an unknown id
void advSoundHandleRemove(int32_t id);
void advSoundHandlesClear();

// ---- Event voices ----
// The path of event voice `id` in the voice language's folder; false when it does not fit.
bool advEventVoicePath(int32_t id, int32_t* archive, char* path, int32_t size);
// Plays event voice `id` on slot 0..3 (or the first free one for a negative slot, any other slot plays
// nothing); the player, null when nothing plays. Logged as "events: voice N".
mmPlayHandle* advEventVoicePlay(int32_t id, int32_t slot);
