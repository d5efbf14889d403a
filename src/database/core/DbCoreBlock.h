#pragma once
// Inside the database core: the block itself and what its loader, readiness and shared-resource
// parts share. Only the database library includes this.

#include <atomic>
#include <cstdint>

#include "database/core/DbCore.h"
#include "database/core/DbShared.h"
#include "database/core/DbTableSet.h"

class CTimeStopWatch;
class SsaPlayer;

// One looping UI animation: its file request, player and texture.
struct DbSharedAnim {
  FileLoadRequest* request = nullptr;
  SsaPlayer* player = nullptr;
  TextureRecord* texture = nullptr;
};

// Stages of shared resources the loader hands to the main thread (texture and script loads are
// main-thread work), in this order.
constexpr uint32_t kDbStageFaces = 1u << 0;
constexpr uint32_t kDbStageCommon = 1u << 1;  // dummies, menu circle, cursor, FOS pictures
constexpr uint32_t kDbStageRest = 1u << 2;    // the other textures, battle parts, global scripts

struct DataBaseCore {
  uint8_t save[kDbSaveImageSize];

  CTimeStopWatch* playClock = nullptr;
  CTimeStopWatch* runClock = nullptr;
  TextureRecord* uiSurface = nullptr;
  int32_t uiSurfaceDraws = 0;  // begun draws into the surface not yet ended
  bool uiSurfaceGateWasClosed = false;  // the frame gate as the outermost begun draw found it
  uint32_t pauseCount = 0;

  int32_t loaderThread = -1;
  std::atomic<int32_t> loaderState{0};
  std::atomic<int32_t> pending{0};
  std::atomic<uint32_t> levelPending{0};
  std::atomic<uint32_t> classPending[8] = {};
  std::atomic<uint32_t> stringPending{0};
  std::atomic<uint32_t> stagesPosted{0};
  uint32_t stagesRun = 0;
  uint32_t generation = 0;  // tells completions of this block from those of an earlier one

  DbTableSet tables;

  TextureRecord* globalTextures[kDbGlobalTextureCount] = {};
  UiSpriteSlot uiSprites[kDbUiSpriteCount] = {};
  Stcm2LoaderSlot* globalScripts[kDbGlobalScriptCount] = {};
  DbSharedAnim menuCircle;
  DbSharedAnim cursor;
  DbBattleParts battleParts;

  int32_t animsLoaded = 0;  // menu circle and cursor banks that parsed

  uint32_t flags = 0;
  PruvTask* execTask = nullptr;
  DbNoticeState notice;
  bool ready = false;
};

DataBaseCore* dbCore();

// Shared resources (DbShared.cpp): creation of the players, the three loading stages, readiness,
// binding after load and release.
bool dbSharedCreatePlayers(DataBaseCore* db);
void dbSharedRunStage(DataBaseCore* db, uint32_t stage);
bool dbSharedIsReady(DataBaseCore* db);
void dbSharedBind(DataBaseCore* db);
void dbSharedAfterReady(DataBaseCore* db);
void dbSharedRelease(DataBaseCore* db);
void dbSharedReleaseTextures(DataBaseCore* db);
// Queues an ssa file into bank `bank` of a player (file kind kDbLoadSsa, `which` 0 menu circle, 1
// cursor); false when the file is missing or cannot be queued.
bool dbSsaRequest(DataBaseCore* db, FileLoadRequest** slot, int32_t volume, const char* path, int32_t bank,
                  int32_t which);

// Kinds of file requests; packed with two indices into the first user word of a request.
enum DbLoadKind : int32_t {
  kDbLoadTablePart = 1,
  kDbLoadLevelUp,
  kDbLoadLevelCap,
  kDbLoadClassParam,
  kDbLoadClassParamPart,
  kDbLoadStrings,
  kDbLoadSsa,
};

// The loader (DbLoader.cpp): starts the thread (false, loader state 0, when it cannot be made), the
// completion of every file request, and the cancelling of what is still in flight at destruction.
bool dbLoaderStart(DataBaseCore* db);
void dbCoreLoadDone(void* data, uint64_t size, const intptr_t user[3]);
void dbLoaderCancelAll(DataBaseCore* db);
// Runs the shared-resource stages the loader has posted, in order, on the main thread.
void dbCorePump(DataBaseCore* db);
