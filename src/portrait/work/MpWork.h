#pragma once
// The portrait work wrapper: the side of the portrait runtime that knows files, heaps, clocks, tasks
// and screens. Once per process it gives the runtime its allocator and host context and opens it
// (mpWorkSystemInit / mpWorkSystemTerm, run by the game core). Per portrait, an MpWork record owned
// by its caller loads a face, its texture, motions and lip-sync text through the file manager, sets
// the face up, runs a table of motion entries, moves the mouth with the playing voice and draws the
// face into a rectangle of the 1280 x 720 layout, mapped onto the 960 x 544 screen and the back
// buffer's resolution.
//
// Loading never blocks: completions arrive in the file manager's per-frame dispatch on the main thread
// and callers poll the request slots, `loading` flags and the texture state. Operations answer false,
// null or -1 on failure and leave the record as it was. Main thread only.

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"
#include "portrait/control/MpControlTypes.h"
#include "portrait/host/MpHost.h"

struct FileLoadRequest;
struct LipSyncData;
struct MpFace;
struct MpMotion;
struct PruvTask;
class PruvTaskManager;
struct TextureRecord;
struct mmPlayHandle;

constexpr int32_t kMpWorkMotionEntries = 32;  // the event scenes' table size
constexpr int32_t kMpWorkExprSlots = 32;      // expression numbers 1..31
constexpr int32_t kMpWorkParamKeys = 132;
constexpr int32_t kMpWorkLipLevelMax = 1200;
constexpr int32_t kMpWorkExprDurationMs = 100;
constexpr int32_t kMpWorkLayoutW = 1280, kMpWorkLayoutH = 720;
constexpr int32_t kMpWorkScreenW = 960, kMpWorkScreenH = 544;
constexpr int32_t kMpWorkBlockNameMax = 128;

// Motion entry states.
constexpr int8_t kMpEntryIdle = 0, kMpEntryDone = 1, kMpEntryRequested = 2, kMpEntryStart = 3,
                 kMpEntryPlaying = 4, kMpEntryEnded = 5;

// The texture handed to the runtime: what the host binds, one spare word and the pool record.
struct MpWorkTexBind {
  MpTextureBinding binding;
  uint32_t word;
  TextureRecord* record;
};

struct MpWorkMotionEntry {
  int32_t id;  // -1 free
  MpMotion* motion;
  FileLoadRequest* request;
  void* data;  // named block holding the motion file
  uint32_t dataSize;
  int32_t loading;
  int32_t blend;
  int32_t loop;
  int32_t counter;
  int8_t state;
};

// The voice-driven lip track.
struct MpVoiceLip {
  mmPlayHandle* voice;
  FileLoadRequest* request;
  void* text;  // named block holding the lip-sync text
  uint32_t textSize;
  LipSyncData* data;
  int32_t mouthSlot1, mouthSlot2, mouthSlot3;  // 5, 6, 7 after init
  int32_t prevLevel, level;
  int32_t lastShape;  // -1 after init
  uint32_t repeat;
  int32_t state;  // the event scenes' own
};

// A request slot and the named block its completion fills.
struct MpWorkBlockSlot {
  FileLoadRequest* request;
  void* block;
  uint32_t size;
};

// The clip-driven lip track: clip data whose samples drive the face's expression clip (`clip` of the
// lip block points into the data) while the voice plays.
struct MpClipLip {
  mmPlayHandle* voice;
  MpWorkBlockSlot data;
  int32_t started;  // the face's clip runs on `data`
  int32_t state;    // the event scenes' own
};

// The event scenes' lip block: mode 0 voice-driven, 1 clip-driven.
constexpr int32_t kMpWorkLipVoice = 0, kMpWorkLipClip = 1;
struct MpWorkLip {
  int32_t mode;
  MpVoiceLip voice;
  MpClip clip;
  MpClipLip clipLip;
  int32_t spare;
};

struct MpWork {
  FileLoadRequest* faceRequest;
  void* faceData;
  MpFace* face;
  TextureRecord* texture;
  MpWorkTexBind texBind;
  int32_t paramCount;
  uint8_t paramDefault[kMpWorkParamKeys];
  int32_t exprCount;
  int32_t layoutW, layoutH;
  float offsetX, offsetY;
  float colorR, colorG, colorB;
  float alpha;  // below 1 the face goes through the portrait surface when there is one
  float poseX, poseY, poseScale;
  MpWorkLip lip;
  MpWorkMotionEntry* motionTable;  // "WORK_MP_ANIME_MANAGE" block from the interface heap
  int32_t motionCount;
  float posX, posY, scale;
  TextureRecord* surface;
  PruvTask* drawTask;
  SpriteDrawParam surfaceSprite;
};

// ---- Process ----------------------------------------------------------------------------------------
bool mpWorkSystemInit();
void mpWorkSystemTerm();
bool mpWorkSystemIsOpen();
void* mpWorkAlloc(int32_t size);
void mpWorkFree(void* block);
// Milliseconds since the first reading, starting at 1 (the runtime reads 0 as "no time yet"); it wraps
// after 49.7 days, which the runtime's wrap-safe differences absorb.
uint32_t mpWorkGetTimeMs();
// Microsecond clocks for tests (null: the kernel clock); the origin is taken again at the next reading.
using MpWorkClockFn = uint64_t (*)();
void mpWorkSetClock(MpWorkClockFn clock);
// Whether a voice plays and its time in ms (null: the sound middleware's voice players).
using MpWorkVoiceClockFn = bool (*)(mmPlayHandle* voice, int64_t* ms);
void mpWorkSetVoiceClock(MpWorkVoiceClockFn clock);
// The event scenes' portrait surface (a render target with two colour buffers), null when none.
void mpWorkSetPortraitSurface(TextureRecord* surface);
TextureRecord* mpWorkGetPortraitSurface();
// Makes a child task of the game's screen draw phase (registered by the game core).
using MpWorkTaskFn = int (*)(PruvTaskManager* manager, int type, PruvTask* task);
using MpWorkTaskStarter = PruvTask* (*)(const char* name, int32_t priority, MpWorkTaskFn callback, void* work);
using MpWorkTaskKiller = void (*)(PruvTask* task);
void mpWorkSetTaskHooks(MpWorkTaskStarter start, MpWorkTaskKiller kill);

// ---- One portrait --------------------------------------------------------------------------------------
void mpWorkInit(MpWork* work);
// The motion table: `count` free entries in a named block of the interface heap; false when it cannot
// be had (a table already there is kept).
bool mpWorkAllocMotionTable(MpWork* work, int32_t count);
bool mpWorkLoadTexture(MpWork* work, int32_t archive, const char* path, int32_t priority);
// -1 null record or a load that failed (it will never be ready), 1 drawable, 0 still loading.
int32_t mpWorkGetTextureState(const TextureRecord* texture);
bool mpWorkLoadFace(MpWork* work, int32_t archive, const char* path, int32_t priority);
bool mpWorkFreeFaceData(MpWork* work);
bool mpWorkSetupFace(MpWork* work);
// The set-up's record of which part parameters are enabled (paramDefault, paramCount).
void mpWorkReadParamDefaults(MpWork* work);
bool mpWorkLoadMotion(MpWorkMotionEntry* entry, int32_t archive, const char* path, int32_t priority);
void mpWorkReleaseMotion(MpWorkMotionEntry* entry);
int32_t mpWorkStartMotion(MpFace* face, MpMotion* motion, int32_t blend, int32_t loop);
int32_t mpWorkUpdate(MpWork* work);
bool mpWorkLoadLipSync(MpVoiceLip* lip, int32_t archive, const char* path, int32_t priority);
bool mpWorkUpdateLipSync(MpVoiceLip* lip, MpFace* face);
// Cancels or frees the lip-sync text and its track; the voice player is its caller's.
void mpWorkReleaseLipSync(MpVoiceLip* lip);
// The event scenes' shape step: the mouth expression of a lip shape at a level.
void mpWorkApplyLipShape(const MpVoiceLip* lip, MpFace* face, int32_t shape, int32_t level);
float mpLipValueToWeight(int32_t level);
void mpWorkSetExpression(MpFace* face, int32_t number, float weight);
// Clip data: big-endian, the rate at byte 28, the sample count at byte 40, samples from byte 44.
bool mpLipTrackInit(MpClip* clip, const void* data, uint32_t size, float weight);
void mpWorkStartClip(MpFace* face, MpClip* clip, int32_t a, int32_t b);
bool mpWorkIsClipActive(const MpFace* face);
// Stops the face's clip and frees the clip data with its request; the voice player is its caller's.
void mpWorkReleaseClipLip(MpClipLip* lip, MpFace* face);
void mpWorkDraw(MpWork* work, bool scaled);
void mpWorkRelease(MpWork* work);

// ---- Further operations ---------------------------------------------------------------------------------
bool mpWorkCreateSurface(MpWork* work, int32_t width, int32_t height);
void mpWorkFreeSurface(MpWork* work);
void mpWorkStartDrawTask(MpWork* work);
void mpWorkStopDrawTask(MpWork* work);
int mpWorkDrawTaskProc(PruvTaskManager* manager, int type, PruvTask* task);
void mpWorkDrawScaled(MpWork* work);
void mpWorkDrawAtPos(MpWork* work, float x, float y, float scale, bool scaled);
void mpWorkDrawAt(MpWork* work, float x, float y, float scale, bool scaled);
// The layout rectangle (top-left, y down) mapped to the screen: x, y (the lower edge measured upward
// from the bottom, negated), width, height; what mpWorkDrawAt hands to mpWorkDrawRect.
void mpWorkMapRect(const MpWork* work, float x, float y, float scale, bool scaled, int32_t out[4]);
// A screen rectangle in the back buffer's pixels (the render scale: 2 in the game's own resolution).
void mpWorkRenderRect(const int32_t screen[4], float renderScale, int32_t out[4]);
void mpWorkDrawRect(MpWork* work, int32_t x, int32_t y, int32_t w, int32_t h);
void mpWorkRunMotions(MpWorkMotionEntry* table, int32_t count, MpFace* face);
void mpWorkRunMotionEntry(MpWorkMotionEntry* entry, MpFace* face);
bool mpWorkEntryEnsureMotion(MpWorkMotionEntry* entry);
int32_t mpWorkEntryStart(MpWorkMotionEntry* entry, MpFace* face);
int32_t mpWorkEntryStart(MpWorkMotionEntry* entry, MpFace* face, int32_t blend, int32_t loop);
void mpWorkEntryStep(MpWorkMotionEntry* entry);
int32_t mpWorkEntryFrameInfo(const MpWorkMotionEntry* entry, int32_t kind = 0);
void mpWorkResetMotionEntry(MpWorkMotionEntry* entry);
void mpWorkFreeMotionTable(MpWork* work);
bool mpWorkMotionFinished(const MpFace* face);
int32_t mpWorkGetMotionState(const MpFace* face);
int32_t mpWorkStopMotion(MpWork* work);
int32_t mpWorkStopMotion(MpFace* face, int32_t blend);
int32_t mpWorkPlayMotion(MpWork* work, MpMotion* motion, int32_t blend, int32_t loop);
int32_t mpWorkAdvanceFace(MpWork* work);
void mpWorkFreeFace(MpWork* work);
void mpWorkDestroyFace(MpWork* work);
void mpWorkReleaseTexture(MpWork* work);
void mpWorkReleaseFaceData(MpWork* work);
MpFace* mpWorkCreateFace(const void* data, uint32_t size);
TextureRecord* mpWorkLoadTid(int32_t archive, const char* path, int32_t priority);
bool mpWorkLoadBlock(MpWorkBlockSlot* slot, int32_t archive, const char* path, int32_t priority);
bool mpWorkAllocBlock(MpWorkBlockSlot* slot, uint32_t size, const char* name);
int32_t mpWorkParamCount(const MpWork* work);
int32_t mpWorkParamGet(const MpWork* work, int32_t key, int32_t mode);
bool mpWorkParamEnabled(const MpWork* work, int32_t key);
bool mpWorkIsClipPaused(const MpFace* face);
void mpWorkSetExpressionEx(MpFace* face, int32_t number, int32_t durationMs, float weight);
float mpClampExprWeight(float weight);
int32_t mpClampLipLevel(int32_t level);
float mpWorkGetPosX(const MpWork* work);
float mpWorkGetPosY(const MpWork* work);
float mpWorkGetScale(const MpWork* work);
float mpWorkGetOffsetX(const MpWork* work);
float mpWorkGetOffsetY(const MpWork* work);
int32_t mpWorkGetLayoutW(const MpWork* work);
int32_t mpWorkGetLayoutH(const MpWork* work);
uint32_t mpWorkSwap32(uint32_t value);
void* mpWorkPassThrough(void* value);
void* mpWorkAllocInterface(uint32_t size, const char* name);
void* mpWorkAllocResource(uint32_t size, const char* name);
void* mpWorkUserAlloc(uint32_t size);
void mpWorkUserFree(void* block);
void mpWorkKillTask(PruvTask* task);
