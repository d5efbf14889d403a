#pragma once
// The work sound list: ties the sounds that works start to those works, so a sound can sit at (and
// follow) its work's position, pause and stop with its owner or tree, and so duplicates of one cue
// started in one frame share their loudness. Sounds play through a small interface that the sound
// layer fills (JsSoundOps); handles are the sound layer's player handles.

#include <cstdint>

struct JsWorkRoot;

// Kind bits of an item (and kind masks).
constexpr uint32_t kJsSoundSe = 0x1;
constexpr uint32_t kJsSoundVoice = 0x2;
constexpr uint32_t kJsSoundMusic = 0x4;
constexpr uint32_t kJsSoundAllKinds = 0x7;
constexpr uint32_t kJsSoundPositioned = 0x8;
constexpr uint32_t kJsSoundFollows = 0x10;
constexpr uint32_t kJsSoundPausedAll = 0x40000000u;
constexpr uint32_t kJsSoundPausedOwner = 0x80000000u;

constexpr int32_t kJsSoundGroupMax = 37;  // duplicate groups (and nodes) of one frame

// The sound layer as the list uses it. A null entry is skipped (a null isPlaying counts as stopped).
struct JsSoundOps {
  bool (*isPlaying)(void* handle);
  void (*pause)(void* handle, bool pause);
  void (*stop)(void* handle);
  void (*setVolume)(void* handle, float volume, int32_t fade);
  void (*setPosition)(void* handle, float x, float y, float z);
  const void* (*getAcb)(void* handle);  // null when none
  int32_t (*getCueId)(void* handle);    // -1 when none
};
// The record must outlive its registration; null puts the game's sound layer back.
void JS_SetSoundOps(const JsSoundOps* ops);
const JsSoundOps* JS_SoundLayerOps();
const JsSoundOps* JS_GetSoundOps();

struct JsSoundItem {
  uint32_t flags;
  uint32_t serial;  // of the work when the sound started
  int32_t work;
  int32_t ownerKey;
  void* handle;
};

// 0, or -1 when the table cannot be made.
int32_t JS_SoundListCreate(uint32_t capacity);
void JS_SoundListDestroy();

// 0 added; 1 the handle is listed already; -1 full (table, groups or nodes) or a bad handle.
int32_t JS_SoundListAdd(uint32_t kind, int32_t work, int32_t ownerKey, void* handle);
void JS_SoundListSetPositioned(void* handle, int32_t work, bool follow);
void JS_SoundListPauseAll(bool pause, uint32_t kindMask);
void JS_SoundListPauseOwner(int32_t ownerKey, bool pause, uint32_t kindMask);
void JS_SoundListPauseRoot(const JsWorkRoot* root, bool pause, uint32_t kindMask);
void JS_SoundListStopOwner(int32_t ownerKey, uint32_t kindMask);
void JS_SoundListStopRoot(const JsWorkRoot* root, uint32_t kindMask);
void JS_SoundListStopSerial(uint32_t serial, uint32_t kindMask);
void JS_SoundListSetVolumeSerial(uint32_t serial, float volume, int32_t fade, uint32_t kindMask);
void JS_SoundListSetWorkVolume(int32_t work, float volume, int32_t fade, uint32_t kindMask);
void JS_SoundListSetVolume(void* handle, float volume, int32_t fade);

// Work-tree forms of the above. A work's own sounds (those started by it, not by an earlier work at
// its index) pause or resume with the owner pause bit.
void JS_WorkPauseSounds(int32_t work, bool pause, uint32_t kindMask);
// Every sound of a tree's works stops; with ...AndKill the tree's works die after their sounds
// (afterwards no sound could be told to belong to the tree any more).
void JS_WorkTreeStopSounds(JsWorkRoot* root);
void JS_WorkTreeStopSoundsAndKill(JsWorkRoot* root);
// Once per work frame: duplicate loudness, positions of following sounds, removal of ended sounds.
void JS_SoundListUpdate();

int32_t JS_SoundListSlotCount();
int32_t JS_SoundListItemCount();
bool JS_SoundListSlotUsed(int32_t slot);
JsSoundItem* JS_SoundListItemAt(int32_t slot);
void JS_SoundListRemoveAt(int32_t slot);
JsSoundItem* JS_SoundListFind(void* handle);
JsSoundItem* JS_SoundListNth(int32_t n);
// Duplicate groups opened in the current frame.
int32_t JS_SoundListGroupCount();
