#pragma once
// The multimedia core: the one block that holds every sound and movie player of the game, the 256
// sound-bank slots, the 3D listener and the mix settings (class volumes, fade time, voice ducking,
// pause flags). System start-up creates it on the game's two heaps and system end destroys it.

#include <cstddef>
#include <cstdint>

#include "middleware/cri/CriFs.h"

class CLibKelt;
struct AtomPlayer;
struct AcbHandle;
struct Atom3dListener;
struct Atom3dSource;
struct FileLoadRequest;

constexpr int32_t kMmBgmPlayers = 2;
constexpr int32_t kMmVoicePlayers = 4;
constexpr int32_t kMmSePlayers = 30;
constexpr int32_t kMmMoviePlayers = 2;
constexpr int32_t kMmBankSlots = 256;
constexpr int32_t kMmPathMax = 256;

// Pause flag bits: a set bit holds the start of new players of that class.
constexpr uint32_t kMmPauseBgm = 0x1;
constexpr uint32_t kMmPauseVoice = 0x2;
constexpr uint32_t kMmPauseSe = 0x4;
constexpr uint32_t kMmPauseMovie = 0x8;

// Data type codes of a bank, from the file name's extension.
enum MmDataType : int32_t {
  kMmTypeAcbDefault = 0,  // plays as a cue bank
  kMmTypeAcb = 1,
  kMmTypeAwb = 2,
  kMmTypeAdx = 3,
  kMmTypeHca = 4,
  kMmTypeHcaMx = 5,
  kMmTypeUsm = 6,
  kMmTypeAt9 = 7,
  kMmTypeOther = 8,
};

// Player states.
enum MmState : int32_t { kMmStarting = 0, kMmPlaying = 1, kMmFadingOut = 2, kMmHeld = 3 };

// 3D source parameters held in a player, with dirty bits (31: changed; 0 position, 1 velocity, 2 cone
// orientation, 3 cone, 4 distances, 5 and 6 one value each).
struct Mm3dSourceParams {
  uint32_t dirty = 0;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float coneOrientation[3] = {0, 0, -1};
  float cone[3] = {360.0f, 360.0f, 0};  // inner angle, outer angle, outside volume
  float distances[2] = {0, 0};          // minimum, maximum
  float value5 = 0;
  float value6 = 1.0f;
};

// The common record of every player.
struct mmPlayHandle {
  AtomPlayer* player = nullptr;
  void* movie = nullptr;  // the movie player, for movie records
  Atom3dSource* source3d = nullptr;
  void* sourceWork = nullptr;
  Mm3dSourceParams source;
  uint8_t active = 0;
  char* pathWork = nullptr;   // "mmHandleSoundPlayWork": the path of a file player
  const void* data = nullptr;  // the bank's data block, or pathWork for file players; null when idle
  int32_t archive = -1;
  float volume = 0;
  float target = 0;
  int32_t state = kMmFadingOut;
  uint8_t keep = 0;
  uint16_t sourceKind = 0;  // 0 cue, 1 file
  int32_t pathKind = 2;     // 0 archive path, 1 direct path, 2 cue
  int32_t typeCode = 0;
  int32_t word = 0;  // middleware word, passed through
  int32_t cueId = -1;
  AcbHandle* acb = nullptr;
  uint8_t playerClass = 0;  // 0 sound, 1 movie
};

struct MmPending {
  uint8_t used = 0;
  uint8_t isBank = 0;
  int32_t slot = -1;
  int32_t archive = -1;
  char path[kMmPathMax] = {};
  float startVolume = 0;
  float targetVolume = 0;
  int32_t spare = 0;
  uint8_t held = 0;
  int32_t bgmType = 0;
  int32_t word = 0;
  int32_t index = -1;
  int32_t voiceKind = 0;
  int32_t pathKind = 0;
};

struct MmSePlayer : mmPlayHandle {
  int32_t slot = -1;  // -1 for a sound-bank record
  int32_t seCue = -1;
  int32_t priority = 0;
  int32_t repeat = 0;  // -1 endless
};

struct MmBgmPlayer : mmPlayHandle {
  int32_t bgmType = 0;  // 0 normal music; non-zero neither ducked nor counted (jingles)
  MmPending pending;
};

struct MmVoicePlayer : mmPlayHandle {
  int32_t voiceKind = 0;  // non-zero: a priority voice that ducks the others
  MmPending pending;
};

struct TextureRecord;

// A movie player: the common record, then the movie manager's own fields (MmMovie.h). `movie` holds
// the movie middleware's player.
struct MmMoviePlayer : mmPlayHandle {
  int32_t infoValid = 0;  // the movie information of the middleware
  int32_t infoWidth = 0;
  int32_t infoHeight = 0;
  int32_t width = 0;  // the frame size taken from it
  int32_t height = 0;
  int32_t loop = 0;
  char moviePath[kMmPathMax] = {};  // as opened, and the path of a queued restart
  uint8_t restartPending = 0;
  int32_t restartVolumeId = 0;
  float restartVolume = 0;
  float restartTarget = 0;
  uint8_t stopBeforeStart = 0;  // a stop came while the header was awaited
  uint32_t bufferFrames = 0;
  void* work = nullptr;  // "mmMoviePlayWork" while the movie plays
  TextureRecord* texture = nullptr;  // "movie"
  uint8_t frameReady = 0;
  uint8_t headerReady = 0;    // the header was seen ready since the open
  uint8_t errorRestarts = 0;  // restarts after an error since the last request
  uint8_t startFailures = 0;  // starts that failed in a row since the last request
};

struct mmBankSlot {
  void* data = nullptr;
  uint32_t size = 0;
  void* work = nullptr;
  AcbHandle* acb = nullptr;
  int32_t type = 0;
  FileLoadRequest* request = nullptr;
};

// A bank made outside the slots (containers, unit sound banks).
struct mmAcbRecord {
  void* data = nullptr;
  void* work = nullptr;
  AcbHandle* acb = nullptr;
  int32_t type = 0;
};

struct mm3dListener {
  Atom3dListener* object = nullptr;
  void* work = nullptr;
  uint32_t dirty = 0;  // 31 changed; 0 position, 1 velocity, 2 front and top, 3 factor
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float front[3] = {0, 0, 1};
  float top[3] = {0, 1, 0};
  float factor = 1.0f;
};

// The start-up settings of the console middleware (voice pools, DBAS, movie frame); accepted and kept
// for nothing on this platform.
struct MmCoreConfig {
  int32_t standardVoices = 30;
  int32_t streamVoices = 7;
  int32_t maxSampleRate = 192000;
  int32_t movieWidth = 960;
  int32_t movieHeight = 544;
};

// Core ------------------------------------------------------------------------------------------------
// Either allocator stands in for a missing other. False when the core exists, no allocator is given,
// the block cannot be allocated or the middleware does not start.
bool mmCoreInit(CLibKelt* interfaceHeap, CLibKelt* resourceHeap, const MmCoreConfig* config);
bool mmCoreTerm();
bool mmCoreExists();
// Stops every player, kept ones too, and waits until all are idle; queued music never starts meanwhile.
int32_t mmCoreStopAll();

MmBgmPlayer* mmCoreGetBgmPlayers();
MmVoicePlayer* mmCoreGetVoicePlayers();
MmSePlayer* mmCoreGetSePlayers();
MmMoviePlayer* mmCoreGetMoviePlayers();
mmBankSlot* mmCoreGetBanks();
mm3dListener* mmCoreGetListener(int32_t index);
CLibKelt* mmCoreGetInterfaceHeap();
CLibKelt* mmCoreGetResourceHeap();

// Mix settings: volumes are clamped to 0..1.
void mmSetBgmVolume(float v);
void mmSetVoiceVolume(float v);
void mmSetSeVolume(float v);
void mmSetMovieVolume(float v);
float mmGetBgmVolume();
float mmGetVoiceVolume();
float mmGetSeVolume();
float mmGetMovieVolume();
void mmSetOutputMode(int32_t mode);
int32_t mmGetOutputMode();
float mmGetFadeTime();
void mmSetFadeTime(float seconds);
// Duck level = 1 - x for 0 <= x <= 1, 1 below 0, 0 above 1.
void mmSetDuckAmount(float x);
float mmGetDuckLevel();
float mmGetDuckAmount();
float mmGetBgmDuckFactor();
void mmSetBgmDuckFactor(float factor);
uint32_t mmGetPauseFlags();
// Stores the class mask when the flag's low byte is set (0 otherwise) and pauses or resumes every
// active, not-stopping player of those classes (mask 0: all four).
void mmSetPauseFlags(int32_t flag, uint32_t mask);
// The same without storing.
void mmPauseClasses(int32_t flag, uint32_t mask);
int32_t mmGetQueueAllowed();
void mmSetQueueAllowed(int32_t allowed);
bool mmIsMuted();
// The global settings file: copied once (a second load is refused), registered with the middleware.
bool mmLoadGlobalSettings(const void* data, uint32_t size);
void mmReleaseGlobalSettings();
void mmExecuteMiddleware();
// Conversions nothing in the game calls.
int32_t mmVolumeToHundredths(float v);
int32_t mmVolumeTo15(float v);
int32_t mmVolumeTo127(float v);

// Banks ----------------------------------------------------------------------------------------------
int32_t mmDataTypeOfPath(const char* path);
bool mmDataTypeIsCueBank(int32_t type);
bool mmDataTypeIsPlayable(int32_t type);
bool mmBankLoadFile(int32_t slot, int32_t archive, const char* path, int32_t priority);
bool mmBankLoadAcbData(int32_t slot, const void* data, uint32_t size, CriFsBinderHn binder,
                       const char* streamPath);
bool mmBankRelease(int32_t slot);
bool mmBankIsLoaded(int32_t slot);
void mmBankReleaseAll();
bool mmBankLoadMemory(int32_t slot, const void* data, uint32_t size, int32_t type);
int32_t mmBankCountLoaded();
int32_t mmBankNthLoaded(int32_t n);
// Loads the middleware's global settings file.
bool mmPreloadFile(int32_t archive, const char* path);
bool mmAcbCreate(mmAcbRecord* record, const void* data, uint32_t size);
void mmAcbRelease(mmAcbRecord* record);
