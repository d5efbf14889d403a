#pragma once
// What the event runtime asks of the layers below it, as one record of calls. The default record
// calls the script loader pool, the game data, the achievement service, the game core and the file
// manager; a test puts its own record in to run events on fakes (a script slot that settles after a
// given number of frames, a scripted rule walk, recorded flags and achievements).

#include <cstddef>
#include <cstdint>

struct AdvEventCursor;
struct FileLoadParams;
struct FileLoadRequest;
struct GameCamera;
struct GameLightBlock;
struct Stcm2LoaderSlot;
struct TextureRecord;

struct AdvServices {
  // The script loader pool.
  Stcm2LoaderSlot* (*scriptLoad)(int32_t volume, const char* path, int32_t priority, uint32_t flags);
  bool (*scriptIsSettled)(Stcm2LoaderSlot* slot);  // null, failed or ready
  bool (*scriptIsFailed)(Stcm2LoaderSlot* slot);   // true for null
  bool (*scriptHasEntry)(Stcm2LoaderSlot* slot, const char* label);
  bool (*scriptIsFinished)(Stcm2LoaderSlot* slot);
  int32_t (*scriptStartThread)(Stcm2LoaderSlot* slot, const char* label, int32_t priority);
  void (*scriptRelease)(Stcm2LoaderSlot* slot);
  void (*scriptSetRunFlags)(Stcm2LoaderSlot* slot, bool hide, bool freeze);
  void (*scriptPauseSounds)(Stcm2LoaderSlot* slot, bool pause, uint32_t kinds);
  void (*scriptStopSounds)(Stcm2LoaderSlot* slot);
  // The decision rules: the result block of the first applying rule of (kind, key), then of the rule
  // after `*cursor` (which the walk keeps); null at the end, with `*cursor` null too.
  const uint8_t* (*ruleWalk)(int32_t kind, int32_t key, const void** cursor);
  void (*missionGoals)();
  void (*setEventFlag)(int32_t eventId, int32_t on);
  bool (*unlockAchievement)(int32_t id);
  // The game core.
  int32_t (*getSceneMode)();
  int32_t (*setSceneMode)(int32_t mode);
  bool (*saveCamera)(GameCamera* out);
  bool (*restoreCamera)(const GameCamera* camera);
  bool (*saveLights)(GameLightBlock* out);
  bool (*restoreLights)(const GameLightBlock* lights);
  // Files and heaps.
  uint64_t (*fileSize)(int32_t archive, const char* path);
  bool (*fileLoad)(FileLoadRequest** slot, int32_t archive, const char* path, void* buffer,
                   const FileLoadParams* params, int32_t priority);
  bool (*fileIsLoading)(int32_t priority);
  // Gives a read up; its completion may still come, with or without its data.
  void (*fileCancel)(FileLoadRequest* request);
  void* (*heapAlloc)(size_t bytes);
  void (*heapFree)(void* block);
  void* (*resourceAllocHigh)(size_t bytes, const char* name);
  int (*resourceFree)(void* block);
  // The resource root's shared loads: font slots, textures, the message cursor.
  bool (*fontLoad)(int32_t slot, int32_t width, int32_t height, int32_t pages, int32_t archive, const char* path);
  bool (*fontIsLoading)(int32_t slot);
  int32_t (*fontPages)(int32_t slot);  // 0 while the slot is empty
  TextureRecord* (*fontAtlas)(int32_t slot, int32_t k);
  bool (*fontFromSystem)(int32_t slot);  // the system font's file installed into the slot
  bool (*fontUnload)(int32_t slot);
  TextureRecord* (*textureLoad)(int32_t archive, const char* path, int32_t priority);
  int32_t (*textureReady)(const TextureRecord* record);  // advTexReadyCode
  bool (*textureRelease)(TextureRecord* record);
  bool (*textureSize)(const TextureRecord* record, int32_t* width, int32_t* height);  // false while not drawable
  bool (*cursorInit)(AdvEventCursor* cursor);
  bool (*cursorIsReady)(const AdvEventCursor* cursor);
  bool (*cursorRelease)(AdvEventCursor* cursor);
};

// The record in use. advSetServices copies one in (members left null take the default's); null puts
// the defaults back.
const AdvServices& advServices();
void advSetServices(const AdvServices* services);
const AdvServices& advDefaultServices();
