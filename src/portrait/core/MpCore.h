#pragma once
// The portrait runtime's base: opening and closing, the one allocation routine every block of the
// runtime goes through, the process-wide error code, the sine eases every controller uses, the part
// parameters a face keeps under numeric keys, and the read-only queries of a face and of its draw log.
//
// The runtime is a library of plain functions over records: results are 1 for success and 0, -1 or
// null for failure, with the reason kept in one error code (MP_ERR_*) until mpGetError reads it.
// Nothing here stops the program: a failed consistency check of data is an error return. Main thread
// only.

#include <cstddef>
#include <cstdint>

struct MpFace;
struct MpHostContext;
struct MpMeshRecord;
struct MpTextureBinding;

// What a texture word of the runtime designates (the host layer binds it); null is no texture.
using MpTexture = const MpTextureBinding*;

constexpr int32_t MP_ERR_NONE = 0;
constexpr int32_t MP_ERR_ARGUMENT = 1;  // bad argument
constexpr int32_t MP_ERR_DATA = 2;      // bad or unsupported data
constexpr int32_t MP_ERR_MEMORY = 3;    // allocation failed or refused

constexpr int32_t kMpGridMin = 10;
constexpr int32_t kMpGridMax = 80;
constexpr int32_t kMpGridDefault = 48;
// Part keys are 0..130; key 131 is the mouth-interior layer that every face has.
constexpr int32_t kMpPartKeys = 131;
constexpr int32_t kMpMouthLayerKey = 131;
constexpr int32_t kMpLayerKeys = 132;
constexpr int32_t kMpBlinkCurveLength = 1024;
constexpr int32_t kMpBlinkKinds = 3;
// Draw slots 0..176 of the draw log.
constexpr int32_t kMpDrawSlots = 177;

struct MpOpenConfig {
  int32_t gridColumns;  // 10..80
  int32_t gridRows;     // 10..80
  int32_t blinkLayers;  // non-zero: the eyelids are drawn at the four blink samples
};

using MpAllocFn = void* (*)(int32_t size);
using MpFreeFn = void (*)(void* block);
// Told every memory figure the runtime takes (positive) or gives back (negative); -1 refuses.
using MpMemoryFn = int32_t (*)(int32_t delta);

// Either may be null (the C library's allocator). Install before mpOpen, keep until after mpClose.
void mpSetAllocator(MpAllocFn alloc, MpFreeFn free);
void mpSetMemoryCallback(MpMemoryFn callback);
// Clears the error code, keeps the host context, takes the configuration (null: 48, 48, 1; columns and
// rows outside 10..80: error 1) and builds the grid position tables and the blink curves. 1 or 0.
int32_t mpOpen(MpHostContext* host, const MpOpenConfig* config);
// Frees the tables; the memory callback's answer to the final report (0 without one).
int32_t mpClose();
// The error code, which is then cleared.
int32_t mpGetError();
// Why the last bad data was refused ("section 11: part 2 key 131 above 130"); empty when none was.
const char* mpGetErrorReason();

// Kind 0 the face's mode, 1 its expression count; other kinds error 1 and -1.
int32_t mpGetCount(const MpFace* face, int32_t kind);
// Mode 2: the number of part records (always found); mode 0: the enabled value of the part with the
// key; other modes write 0. 1 found, 0 not.
int32_t mpGetParam(const MpFace* face, int32_t key, int32_t mode, int32_t* out);
int32_t mpSetParamEnable(MpFace* face, int32_t key, int32_t mode, int32_t value);
int32_t mpGetParamWeight(const MpFace* face, int32_t key, int32_t mode, float* out);
int32_t mpSetParamWeight(MpFace* face, int32_t key, int32_t mode, float weight);
// Which 0 the key's fade-in, 1 its fade-out (length and delay limited to 0..1). Keys outside 0..130
// are refused (error 1).
int32_t mpSetParamFade(MpFace* face, int32_t key, int32_t which, float length, float delay);
// The texture size the face data gives (1); 0, 0 and 0 when it gives none; 512, 512 and 0 for null.
int32_t mpGetTextureSize(const MpFace* face, int32_t* width, int32_t* height);
// The current mesh of each of the ten part kinds when the face has part variants, else null.
void* const* mpGetPartTable(const MpFace* face);

// Draw-list queries for a host that draws the recorded list itself. Slots outside 0..176 and faces
// whose draw log is not made give null or 0.
int32_t mpGetDrawCount(const MpFace* face);
const int32_t* mpGetDrawList(const MpFace* face);
MpMeshRecord* mpGetElementMesh(const MpFace* face, int32_t slot);
MpTexture mpGetElementTexture(const MpFace* face, int32_t slot);
const float* mpGetSlotMatrix(const MpFace* face, int32_t slot);
float mpGetSlotDepth(const MpFace* face, int32_t slot);
int32_t mpGetSlotParam(const MpFace* face, int32_t slot);
int32_t mpGetSlotMaskMode(const MpFace* face, int32_t slot);
int32_t mpGetSlotBlend(const MpFace* face, int32_t slot);
int32_t mpGetSlotViewport(const MpFace* face, int32_t slot, int32_t* x, int32_t* y, int32_t* width,
                          int32_t* height);
uint8_t mpGetSlotDrawn(const MpFace* face, int32_t slot);

// ---- Shared by the runtime's own parts ------------------------------------------------------------

// The allocation routine: the size rounded up to a multiple of 4 goes to the alloc callback (or
// malloc). Sizes outside 0..INT32_MAX - 3 are refused. No error code is set here.
void* mpAlloc(int64_t size);
// count x size bytes, rounded the same way and zero-filled; an overflowing product is refused.
void* mpAllocZero(int64_t count, int64_t size);
void mpFree(void* block);
// Reports a memory figure to the callback; its answer (0 without one).
int32_t mpReportMemory(int32_t delta);
void mpSetError(int32_t code);
void mpClearErrorReason();
// Error 2 with its reason (printf format), also logged at warning level unless refusals are quiet.
void mpRefuseData(const char* format, ...) __attribute__((format(printf, 1, 2)));
// How many refusals there have been; quiet refusals keep their error and reason but are not logged.
uint32_t mpRefusalCount();
void mpSetRefusalsQuiet(bool quiet);

MpHostContext* mpHost();
int32_t mpGridColumns();
int32_t mpGridRows();
int32_t mpBlinkLayers();
// Columns + 1 positions 0..1 and rows + 1 positions 1..0 of the default grid; null while closed.
const float* mpColumnPositions();
const float* mpRowPositions();
// The eyelid curve of a blink kind 0..2, one level per millisecond (1024 entries).
const float* mpBlinkCurve(int32_t kind);

// 0 at or below 0, 1 at or above 1, else 0.5 + 0.5 sin((180 x - 90) degrees).
float mpEase(float x);
float mpEase2(float x);
