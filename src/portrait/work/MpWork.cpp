// The portrait work wrapper: process set-up, the portrait clock, file requests and their completions,
// face set-up, the motion table, lip sync and expressions, and tear-down. Drawing is in MpWorkDraw.cpp.

#include "portrait/work/MpWork.h"

#include <cstring>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/MmPlay.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/motion/MpMotion.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/memory/UserHeap.h"
#include "sources/kernel/Kernel.h"

namespace mp_work {

// Files are loaded asynchronously: a request carries a pointer to its owner record, the completion
// fills that record, and later per-frame calls find the result there. A face becomes usable once
// mpWorkSetupFace finds both the parsed face and a ready texture. From then on mpWorkUpdate steps
// the motion table and advances the face, with starts and updates timed by the one millisecond
// clock kept in g_mp. Tear-down runs against the flow of ownership: requests are detached before
// their blocks are freed, and readers stop before the data they read goes.
constexpr const char* kAllocTag = "FacePortraitMalloc";
constexpr const char* kTableTag = "WORK_MP_ANIME_MANAGE";

// State shared by the whole process rather than by one MpWork. The hooks and the surface are plain
// pointers set from outside; mpWorkSystemTerm leaves them as they are.
struct Process {
  bool open = false;
  bool hosted = false;
  MpHostContext host{};
  MpWorkClockFn clock = nullptr;
  // A separate flag, because 0 is a possible clock reading and so cannot mean "no origin yet".
  bool haveOrigin = false;
  uint64_t originUs = 0;
  MpWorkVoiceClockFn voiceClock = nullptr;
  TextureRecord* portraitSurface = nullptr;
  MpWorkTaskStarter startTask = nullptr;
  MpWorkTaskKiller killTask = nullptr;
};

Process g_mp;

using Completion = int32_t (*)(void* buffer, FileLoadRequest* request);

// Asks for the file's size, makes a buffer of it and queues the load with `owner` as user word 0.
bool requestFile(FileLoadRequest** slot, int32_t archive, const char* path, Completion done, void* owner,
                 int32_t priority) {
  if (path == nullptr) return false;
  // The size is needed before the load, since the buffer is allocated here and its capacity is
  // passed along. An empty file is treated like a missing one.
  const uint64_t size = fsoGetFileSize(archive, path);
  if (size == 0 || size > UINT32_MAX) {
    QV_LOG_WARN("portrait: \"%s\" is missing or empty", path);
    return false;
  }
  void* buffer = userMalloc(static_cast<size_t>(size));
  if (buffer == nullptr) return false;
  FileLoadParams params;
  // This word is the completion's only way back to the record it must fill, so the owner has to
  // stay at the same address until the load ends or cancelRequest detaches it.
  params.user[0] = reinterpret_cast<intptr_t>(owner);
  params.capacity = size;
  params.callback = done;
  // Once the load is queued the buffer belongs to the completion, which frees it. Only a refused
  // load leaves it to be freed here.
  if (!fsoLoad(slot, archive, path, buffer, &params, priority)) {
    userFree(buffer);
    return false;
  }
  return true;
}

// A named block of the resource heap holding the loaded file, named "/" + its path (at most 128
// bytes); null when it cannot be had.
void* copyToBlock(const void* buffer, FileLoadRequest* request, uint32_t* size) {
  *size = 0;
  // The block is sized by what was really loaded. On every failure the caller gets null with a
  // size of 0, and it still owns the source buffer in both cases.
  const uint64_t loaded = fsoGetLoadedSize(request);
  if (loaded == 0 || loaded > UINT32_MAX) return nullptr;
  char name[kMpWorkBlockNameMax];
  fsoGetPath(request, name, sizeof name);
  void* block = mlMemory::IsSetUp() ? mlMemory::AllocResource(static_cast<size_t>(loaded), name) : nullptr;
  if (block == nullptr) {
    QV_LOG_WARN("portrait: no block for %s (%llu bytes)", name, static_cast<unsigned long long>(loaded));
    return nullptr;
  }
  std::memcpy(block, buffer, static_cast<size_t>(loaded));
  *size = static_cast<uint32_t>(loaded);
  return block;
}

// Takes the pointer by reference and clears it, so releasing the same slot twice does nothing the
// second time. Once the heap has been taken down the pointer is simply dropped.
void freeBlock(void*& block) {
  if (block != nullptr && mlMemory::IsSetUp()) mlMemory::FreeResource(block);
  block = nullptr;
}

// Returns null after cancelRequest has zeroed the user words. Completions test for that and then
// only free their buffer.
template <typename T>
T* ownerOf(FileLoadRequest* request) {
  return reinterpret_cast<T*>(fsoGetUserData(request, 0));
}

// Every completion ends the same way: a null buffer frees what the request still holds.
int32_t endWithoutData(FileLoadRequest* request) {
  userFree(fsoGetData(request));
  return 1;
}

int32_t motionLoaded(void* buffer, FileLoadRequest* request) {
  if (buffer == nullptr) return endWithoutData(request);
  if (auto* entry = ownerOf<MpWorkMotionEntry>(request); entry != nullptr) {
    entry->data = copyToBlock(buffer, request, &entry->dataSize);
    // Cleared even when no block could be had, so that mpWorkRunMotionEntry stops waiting. The
    // entry then starts with a null motion and runs through to its end.
    entry->loading = 0;
  }
  userFree(buffer);
  return 1;
}

int32_t faceLoaded(void* buffer, FileLoadRequest* request) {
  if (buffer == nullptr) return endWithoutData(request);
  if (auto* work = ownerOf<MpWork>(request); work != nullptr) {
    // The face is built straight from the load buffer, with no named block in between, and the
    // buffer is freed below whether or not the face was accepted.
    work->face = mpCreateFace(buffer, static_cast<uint32_t>(fsoGetLoadedSize(request)));
    if (work->face == nullptr) {
      char path[kMpWorkBlockNameMax];
      fsoGetPath(request, path, sizeof path);
      QV_LOG_WARN("portrait: face %s refused: %s", path, mpGetErrorReason());
      mpGetError();
    }
  }
  userFree(buffer);
  return 1;
}

int32_t lipSyncLoaded(void* buffer, FileLoadRequest* request) {
  if (buffer == nullptr) return endWithoutData(request);
  if (auto* lip = ownerOf<MpVoiceLip>(request); lip != nullptr) {
    lip->text = copyToBlock(buffer, request, &lip->textSize);
    // The clip is made from the block's text, not from the load buffer, which is freed a few lines
    // on. Text and clip are therefore kept together in the record and released together.
    if (lip->text != nullptr) lip->data = mmClipCreate(static_cast<const char*>(lip->text), lip->textSize);
  }
  userFree(buffer);
  return 1;
}

int32_t blockLoaded(void* buffer, FileLoadRequest* request) {
  if (buffer == nullptr) return endWithoutData(request);
  if (auto* slot = ownerOf<MpWorkBlockSlot>(request); slot != nullptr)
    slot->block = copyToBlock(buffer, request, &slot->size);
  userFree(buffer);
  return 1;
}

// Detaches a request from its owner and drops it with its data.
void cancelRequest(FileLoadRequest*& request) {
  if (request == nullptr) return;
  // The user words are zeroed before the release, so a completion that still runs finds no owner
  // and cannot write into a record that may already be gone.
  for (int32_t i = 0; i < 4; ++i) fsoSetUserData(request, i, 0);
  fsoRelease(request, false);
  request = nullptr;
}

// An installed voice clock replaces the sound library completely and is asked even when the voice
// is null. Without one, a false result leaves the time untouched.
bool voicePlaying(mmPlayHandle* voice, int64_t* ms) {
  if (g_mp.voiceClock != nullptr) return g_mp.voiceClock(voice, ms);
  if (voice == nullptr || !mmHandleIsPlaying(voice)) return false;
  *ms = mmVoiceGetTime(voice);
  return true;
}

// Each byte is widened to 32 bits before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit. The bytes 00 00 1F 40 give 0x1F40, which is 8000.
uint32_t readBig32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace mp_work

using namespace mp_work;

// ---- Process --------------------------------------------------------------------------------------------

bool mpWorkSystemInit() {
  // A repeated call succeeds without opening anything again. There is no count of users, so a
  // single mpWorkSystemTerm closes the runtime for all of them.
  if (g_mp.open) return true;
  // Set before mpOpen so that whatever the runtime allocates while opening already comes from
  // mpWorkAlloc. The failure path below puts the default allocator and the host back.
  mpSetAllocator(mpWorkAlloc, mpWorkFree);
  std::memset(&g_mp.host, 0, sizeof g_mp.host);
  // Without a device (tools, tests) faces are built and deformed but not drawn.
  g_mp.hosted = grGetContext() != nullptr || libWinGetContext() != nullptr;
  if (g_mp.hosted) mpHostInit(&g_mp.host);
  const MpOpenConfig config{20, 20, 0};
  if (mpOpen(g_mp.hosted ? &g_mp.host : nullptr, &config) == 0) {
    QV_LOG_ERROR("portrait: the runtime did not open (error %d)", mpGetError());
    if (g_mp.hosted) mpHostTerm(&g_mp.host);
    mpSetAllocator(nullptr, nullptr);
    return false;
  }
  g_mp.open = true;
  QV_LOG_INFO("portrait: runtime opened (grid %d x %d)", mpGridColumns(), mpGridRows());
  return true;
}

void mpWorkSystemTerm() {
  if (!g_mp.open) return;
  if (g_mp.hosted) mpHostTerm(&g_mp.host);
  mpClose();
  // The allocator is reset only after mpClose, so that blocks the runtime gives back while closing
  // still reach mpWorkFree, the partner of the function they came from.
  mpSetAllocator(nullptr, nullptr);
  g_mp.open = false;
  QV_LOG_INFO("portrait: runtime closed");
}

bool mpWorkSystemIsOpen() { return g_mp.open; }

void* mpWorkAlloc(int32_t size) {
  // The size is signed, and a negative one cast to size_t would become a huge request, so it is
  // refused first.
  if (size < 0 || !mlMemory::IsSetUp()) return nullptr;
  return mlMemory::AllocResourceHigh(static_cast<size_t>(size), kAllocTag);
}

void mpWorkFree(void* block) {
  if (block != nullptr && mlMemory::IsSetUp()) mlMemory::FreeResource(block);
}

// The first reading becomes the origin, and 1 is added so that time starts at 1 rather than 0. A
// reading 2,500 microseconds after the origin gives 2 + 1 = 3. The 32-bit result wraps after about
// 49.7 days.
uint32_t mpWorkGetTimeMs() {
  const uint64_t us = g_mp.clock != nullptr ? g_mp.clock() : kernelGetTimeMicro();
  if (!g_mp.haveOrigin) {
    g_mp.haveOrigin = true;
    g_mp.originUs = us;
  }
  return static_cast<uint32_t>((us - g_mp.originUs) / 1000u) + 1u;
}

void mpWorkSetClock(MpWorkClockFn clock) {
  g_mp.clock = clock;
  // The new clock may count from a different base, so the next reading sets a fresh origin and
  // time starts again at 1. Motions started under the old clock keep their old start times, so
  // change clocks before anything plays.
  g_mp.haveOrigin = false;
}

void mpWorkSetVoiceClock(MpWorkVoiceClockFn clock) { g_mp.voiceClock = clock; }

void mpWorkSetPortraitSurface(TextureRecord* surface) { g_mp.portraitSurface = surface; }

TextureRecord* mpWorkGetPortraitSurface() { return g_mp.portraitSurface; }

void mpWorkSetTaskHooks(MpWorkTaskStarter start, MpWorkTaskKiller kill) {
  g_mp.startTask = start;
  g_mp.killTask = kill;
}

// ---- Records ---------------------------------------------------------------------------------------------

void mpWorkInit(MpWork* work) {
  if (work == nullptr) return;
  // Everything is overwritten without being released, so this is for a fresh record or one that
  // has been through mpWorkRelease.
  std::memset(work, 0, sizeof *work);
  work->colorR = work->colorG = work->colorB = 1.0f;
  work->alpha = 0.0f;
  sprDrawParamInit(&work->surfaceSprite, 0.0f, 0.0f);
  work->surfaceSprite.pivotX = work->surfaceSprite.pivotY = 0.0f;
  work->surfaceSprite.texture = nullptr;
  work->surfaceSprite.blend = 1;
  MpVoiceLip& v = work->lip.voice;
  v.mouthSlot1 = 5;
  v.mouthSlot2 = 6;
  v.mouthSlot3 = 7;
  // No shape has been applied yet. With -1 here, a first shape of 0 still counts as a change.
  v.lastShape = -1;
}

bool mpWorkAllocMotionTable(MpWork* work, int32_t count) {
  // A second table is refused rather than swapped in, because the first one's entries may own
  // requests, motions and blocks.
  if (work == nullptr || count < 1 || work->motionTable != nullptr) return false;
  auto* table = static_cast<MpWorkMotionEntry*>(
      mpWorkAllocInterface(static_cast<uint32_t>(count) * sizeof(MpWorkMotionEntry), kTableTag));
  if (table == nullptr) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::memset(&table[i], 0, sizeof table[i]);
    // Marks the entry as unused; a zeroed id would look like motion 0. mpWorkResetMotionEntry
    // returns entries to the same mark.
    table[i].id = -1;
  }
  work->motionTable = table;
  work->motionCount = count;
  return true;
}

bool mpWorkLoadTexture(MpWork* work, int32_t archive, const char* path, int32_t priority) {
  if (work == nullptr) return false;
  work->texture = mpWorkLoadTid(archive, path, priority);
  return work->texture != nullptr;
}

TextureRecord* mpWorkLoadTid(int32_t archive, const char* path, int32_t priority) {
  if (path == nullptr) return nullptr;
  TextureRecord* record = gptLoadTid(archive, path, nullptr, priority, false, true, false);
  if (record == nullptr) QV_LOG_WARN("portrait: texture \"%s\" cannot be loaded", path);
  return record;
}

// Gives -1 for a null or failed texture, 1 when it can be used and 0 while it is still on its way.
// A render surface counts as usable without looking at its pool state.
int32_t mpWorkGetTextureState(const TextureRecord* texture) {
  if (texture == nullptr || gptIsLoadFailed(texture)) return -1;
  return gptIsRenderSurface(texture) || texPoolGetState(texture) == 2 ? 1 : 0;
}

bool mpWorkLoadFace(MpWork* work, int32_t archive, const char* path, int32_t priority) {
  return work != nullptr && requestFile(&work->faceRequest, archive, path, faceLoaded, work, priority);
}

bool mpWorkFreeFaceData(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return false;
  freeBlock(work->faceData);
  return true;
}

void mpWorkReleaseFaceData(MpWork* work) {
  if (work == nullptr) return;
  cancelRequest(work->faceRequest);
  freeBlock(work->faceData);
}

// Can be called again each frame until it succeeds: false also covers a face or texture that has
// not arrived yet. Only a refusal by mpPrepareFace is logged.
bool mpWorkSetupFace(MpWork* work) {
  if (work == nullptr || work->face == nullptr || work->texture == nullptr) return false;
  const GpuTexture* gpu = texPoolGetReadyTexture(work->texture);
  if (gpu == nullptr) return false;
  // The binding is stored in the work, not on the stack, because the face is handed its address.
  // The work should therefore stay where it is while the face exists.
  work->texBind.binding.gpu = *gpu;
  work->texBind.record = work->texture;
  mpSetFaceTexture(work->face, &work->texBind.binding);
  if (mpPrepareFace(work->face) == 0) {
    QV_LOG_WARN("portrait: the face could not be prepared (error %d) %s", mpGetError(), mpGetErrorReason());
    return false;
  }
  // Read before the mpSetPartsValue call below, so the table records the parts as mpPrepareFace
  // left them.
  mpWorkReadParamDefaults(work);
  work->exprCount = mpGetCount(work->face, 1);
  mpSetPartsValue(work->face, 0);
  return true;
}

void mpWorkReadParamDefaults(MpWork* work) {
  if (work == nullptr) return;
  work->paramCount = 0;
  std::memset(work->paramDefault, 0, sizeof work->paramDefault);
  const MpFace* face = work->face;
  if (face == nullptr) return;
  // The part records themselves, not keys 0..n-1: keys may be sparse and go up to 130.
  for (int32_t i = 0; i < face->partNum && i < kMpWorkParamKeys; ++i) {
    const int32_t key = face->part[i].key;
    int32_t enabled = 0;
    // The key indexes paramDefault, so keys outside the table are skipped here. Such a part is
    // still added to paramCount, which counts the parts visited and not the enabled ones.
    if (key >= 0 && key < kMpWorkParamKeys && mpGetParam(face, key, 0, &enabled) == 1 && enabled != 0)
      work->paramDefault[key] = 1;
    ++work->paramCount;
  }
}

MpFace* mpWorkCreateFace(const void* data, uint32_t size) {
  return data != nullptr ? mpCreateFace(data, size) : nullptr;
}

void mpWorkDestroyFace(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return;
  // Starting a null motion detaches the face from whatever it was playing. The motion itself
  // belongs to its table entry and is freed there.
  mpWorkStartMotion(work->face, nullptr, 1, 0);
  mpDestroyFace(work->face);
  work->face = nullptr;
}

void mpWorkReleaseTexture(MpWork* work) {
  if (work == nullptr || work->texture == nullptr) return;
  gptRelease(work->texture);
  work->texture = nullptr;
}

void mpWorkFreeFace(MpWork* work) {
  mpWorkReleaseFaceData(work);
  mpWorkDestroyFace(work);
  mpWorkReleaseTexture(work);
}

// ---- Motions --------------------------------------------------------------------------------------------

bool mpWorkLoadMotion(MpWorkMotionEntry* entry, int32_t archive, const char* path, int32_t priority) {
  if (entry == nullptr || !requestFile(&entry->request, archive, path, motionLoaded, entry, priority)) return false;
  // Set only when the load was really queued. It holds the entry in its requested state until
  // motionLoaded clears it.
  entry->loading = 1;
  return true;
}

void mpWorkReleaseMotion(MpWorkMotionEntry* entry) {
  if (entry == nullptr) return;
  cancelRequest(entry->request);
  // The motion goes before the block it was made from. A face still playing it is not told, so
  // stop or destroy the face first, as mpWorkRelease does.
  mpFreeMotion(entry->motion);
  entry->motion = nullptr;
  freeBlock(entry->data);
  entry->dataSize = 0;
}

int32_t mpWorkStartMotion(MpFace* face, MpMotion* motion, int32_t blend, int32_t loop) {
  return mpStartMotion(face, motion, mpWorkGetTimeMs(), blend, loop);
}

// The motion is made from the loaded block on first need, not in the completion. A refused block
// leaves the motion null, so another call tries it again.
bool mpWorkEntryEnsureMotion(MpWorkMotionEntry* entry) {
  if (entry == nullptr) return false;
  if (entry->motion == nullptr && entry->data != nullptr) {
    entry->motion = mpLoadMotion(entry->data, entry->dataSize);
    if (entry->motion == nullptr) {
      QV_LOG_WARN("portrait: motion %d refused: %s", entry->id, mpGetErrorReason());
      mpGetError();
    }
  }
  return entry->motion != nullptr;
}

int32_t mpWorkEntryStart(MpWorkMotionEntry* entry, MpFace* face) {
  return entry != nullptr ? mpWorkEntryStart(entry, face, entry->blend, entry->loop) : -1;
}

int32_t mpWorkEntryStart(MpWorkMotionEntry* entry, MpFace* face, int32_t blend, int32_t loop) {
  return entry != nullptr ? mpWorkStartMotion(face, entry->motion, blend, loop) : -1;
}

void mpWorkEntryStep(MpWorkMotionEntry* entry) {
  if (entry != nullptr) ++entry->state;
}

int32_t mpWorkEntryFrameInfo(const MpWorkMotionEntry* entry, int32_t kind) {
  return entry != nullptr && entry->motion != nullptr ? mpGetMotionInfo(entry->motion, kind) : 0;
}

// Moves one entry a step per call: wait for the file, start, play, end, done. A finished load
// starts in the same call through the fallthrough. For a motion without looping whose info 0 is
// 30, the counter is 30 at the start and 27 after three playing calls. When the face leaves the
// running states the counter drops once more, and the next call sets it to 0 and the state to
// done.
void mpWorkRunMotionEntry(MpWorkMotionEntry* e, MpFace* face) {
  if (e == nullptr) return;
  switch (e->state) {
    case kMpEntryRequested:
      if (e->loading == 1) return;
      mpWorkStartMotion(face, nullptr, 1, 0);
      e->state = kMpEntryStart;
      [[fallthrough]];
    case kMpEntryStart:
      mpWorkEntryEnsureMotion(e);
      mpWorkStartMotion(face, e->motion, e->blend, e->loop);
      // Logged so that a run can time its pictures by the motion's own frames.
      if (e->motion != nullptr) QV_LOG_DEBUG("portrait: motion %d starts%s", e->id, e->loop != 0 ? " (looping)" : "");
      e->counter = e->motion != nullptr ? mpGetMotionInfo(e->motion, 0) : 0;
      e->state = kMpEntryPlaying;
      return;
    case kMpEntryPlaying: {
      const int32_t s = face != nullptr ? mpGetMotionState(face) : kMpMotionNone;
      // A state outside this range means the face no longer plays anything, whether the motion ran
      // out or was stopped elsewhere.
      if (s < kMpMotionBeforeLoop || s > kMpMotionFinished) {
        e->state = kMpEntryEnded;
        --e->counter;
      } else if (e->loop == 0) {
        --e->counter;
      } else if (e->counter <= 0) {
        e->state = kMpEntryEnded;
        --e->counter;
      }
      return;
    }
    case kMpEntryEnded:
      e->counter = 0;
      e->state = kMpEntryDone;
      return;
    default:
      return;
  }
}

void mpWorkRunMotions(MpWorkMotionEntry* table, int32_t count, MpFace* face) {
  if (table == nullptr || face == nullptr) return;
  for (int32_t i = 0; i < count; ++i) mpWorkRunMotionEntry(&table[i], face);
}

void mpWorkResetMotionEntry(MpWorkMotionEntry* entry) {
  if (entry == nullptr) return;
  // Release comes before the memset, which would otherwise wipe the only pointers to the request,
  // motion and block.
  mpWorkReleaseMotion(entry);
  std::memset(entry, 0, sizeof *entry);
  entry->id = -1;
}

void mpWorkFreeMotionTable(MpWork* work) {
  if (work == nullptr) return;
  if (work->motionTable != nullptr) {
    for (int32_t i = 0; i < work->motionCount; ++i) mpWorkResetMotionEntry(&work->motionTable[i]);
    if (mlMemory::IsSetUp()) mlMemory::FreeInterface(work->motionTable);
    work->motionTable = nullptr;
  }
  work->motionCount = 0;
}

// Uses the same range as the playing step of mpWorkRunMotionEntry, so a state equal to
// kMpMotionFinished still counts as running. With no face there is nothing to wait for, hence
// true.
bool mpWorkMotionFinished(const MpFace* face) {
  if (face == nullptr) return true;
  const int32_t s = mpGetMotionState(face);
  return s < kMpMotionBeforeLoop || s > kMpMotionFinished;
}

int32_t mpWorkGetMotionState(const MpFace* face) { return face != nullptr ? mpGetMotionState(face) : -1; }

int32_t mpWorkStopMotion(MpWork* work) { return work != nullptr ? mpWorkStopMotion(work->face, 1) : -1; }

int32_t mpWorkStopMotion(MpFace* face, int32_t blend) {
  return mpWorkStartMotion(face, nullptr, blend > 1 ? blend : 1, 0);
}

int32_t mpWorkPlayMotion(MpWork* work, MpMotion* motion, int32_t blend, int32_t loop) {
  return work != nullptr ? mpWorkStartMotion(work->face, motion, blend, loop) : -1;
}

int32_t mpWorkAdvanceFace(MpWork* work) {
  if (work == nullptr || work->face == nullptr) return 0;
  const uint32_t t = mpWorkGetTimeMs();
  // Without a motion the face gets a plain update, and the work keeps the pose of the last motion
  // frame.
  if (mpGetMotionState(work->face) < 0) return mpUpdateFace(work->face, t);
  const MpMotion* playing = work->face->motion.cur;
  // Taken before the update so that a new pass shows as a rise in loopCount. Going from 0 to 1 is
  // logged as pass 2. The update may also change the current motion, so the pointer is compared
  // again before the count is trusted.
  const int32_t passes = playing != nullptr ? playing->loopCount : 0;
  float o[5] = {};
  const int32_t r = mpUpdateFaceMotion(work->face, t, &o[0], &o[1], &o[2], &o[3], &o[4]);
  // Each new pass of a looping motion is logged (by its entry's id), as its start is.
  if (playing != nullptr && work->face->motion.cur == playing && playing->loopCount > passes) {
    for (int32_t i = 0; work->motionTable != nullptr && i < work->motionCount; ++i)
      if (work->motionTable[i].motion == playing)
        QV_LOG_DEBUG("portrait: motion %d loops (pass %d)", work->motionTable[i].id, playing->loopCount + 1);
  }
  work->poseX = o[0];
  work->poseY = o[1];
  work->poseScale = o[2];
  return r;
}

int32_t mpWorkUpdate(MpWork* work) {
  if (work == nullptr) return 0;
  // Entries run before the face advances, so a motion started in this call also gets its first
  // update in it.
  mpWorkRunMotions(work->motionTable, work->motionCount, work->face);
  return mpWorkAdvanceFace(work);
}

// ---- Lip sync and expressions --------------------------------------------------------------------------------

bool mpWorkLoadLipSync(MpVoiceLip* lip, int32_t archive, const char* path, int32_t priority) {
  return lip != nullptr && requestFile(&lip->request, archive, path, lipSyncLoaded, lip, priority);
}

float mpLipValueToWeight(int32_t level) {
  return mpClampExprWeight(static_cast<float>(level) / static_cast<float>(kMpWorkLipLevelMax));
}

// Zero, negative and NaN weights pass through unchanged, so an expression can still be switched
// off. Positive ones are held between 0.4 and 1: 0.1 becomes 0.4, 0.7 stays, and 1.5 becomes 1.
float mpClampExprWeight(float weight) {
  if (!(weight > 0.0f)) return weight;
  if (weight > 1.0f) return 1.0f;
  return weight < 0.4f ? 0.4f : weight;
}

int32_t mpClampLipLevel(int32_t level) {
  return level < 0 ? 0 : (level > kMpWorkLipLevelMax ? kMpWorkLipLevelMax : level);
}

void mpWorkSetExpressionEx(MpFace* face, int32_t number, int32_t durationMs, float weight) {
  if (face == nullptr) return;
  // As many weights as the face has expressions, so the face never reads past them.
  const int32_t n = mpGetCount(face, 1);
  if (n <= 0) return;
  float fixed[kMpWorkExprSlots] = {};
  float* weights = n <= kMpWorkExprSlots ? fixed : static_cast<float*>(mpAllocZero(n, 4));
  if (weights == nullptr) return;
  // Only one expression gets a weight and the rest stay 0, so the new one replaces the old. Number
  // 0, or one out of range, leaves all weights at 0 and so fades every expression out.
  if (number >= 1 && number < kMpWorkExprSlots && number < n) weights[number] = mpClampExprWeight(weight);
  mpSetExpression(face, durationMs, weights, 1.0f);
  if (weights != fixed) mpFree(weights);
}

void mpWorkSetExpression(MpFace* face, int32_t number, float weight) {
  mpWorkSetExpressionEx(face, number, kMpWorkExprDurationMs, weight);
}

// With the slots from mpWorkInit, shape 0 picks expression 7, shapes 1 and 3 pick 5, and shapes 2
// and 4 pick 6. Any other shape gives number 0, which clears the expressions whatever the level.
void mpWorkApplyLipShape(const MpVoiceLip* lip, MpFace* face, int32_t shape, int32_t level) {
  if (lip == nullptr) return;
  int32_t number = 0;
  if (shape == 0)
    number = lip->mouthSlot3;
  else if (shape == 1 || shape == 3)
    number = lip->mouthSlot1;
  else if (shape == 2 || shape == 4)
    number = lip->mouthSlot2;
  mpWorkSetExpression(face, number, mpLipValueToWeight(level));
}

bool mpWorkUpdateLipSync(MpVoiceLip* lip, MpFace* face) {
  int64_t t = 0;
  // False means the voice is not playing. The face is left untouched then, so the last mouth shape
  // stays until the caller changes it.
  if (lip == nullptr || !voicePlaying(lip->voice, &t)) return false;
  const int32_t shape = mmClipGetShapeAtTime(lip->data, t);
  const int32_t level = mpClampLipLevel(mmClipGetLevelAtTime(lip->data, t));
  // An unchanged shape is applied again only every fifth frame, so its blend is not restarted each frame.
  if (shape == lip->lastShape && lip->repeat % 5 != 0) {
    ++lip->repeat;
    return true;
  }
  lip->prevLevel = lip->level;
  lip->level = level;
  if (shape != lip->lastShape) QV_LOG_DEBUG("portrait: mouth shape %d (level %d)", shape, level);
  mpWorkApplyLipShape(lip, face, shape, level);
  lip->lastShape = shape;
  // Counting restarts at 1 after each application. If the shape holds, the next four calls are
  // skipped and the fifth applies it again with the current level, so calls 1, 6 and 11 reach the
  // face.
  lip->repeat = 1;
  return true;
}

bool mpLipTrackInit(MpClip* clip, const void* data, uint32_t size, float weight) {
  // This check must come first: the data has a 44-byte header, and the unsigned size - 44 below
  // would wrap for anything shorter.
  if (clip == nullptr || data == nullptr || size < 44) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  const uint32_t rate = readBig32(p + 28), count = readBig32(p + 40);
  // Each sample takes one byte, so 144 bytes of data allow a count of up to 100.
  if (rate == 0 || rate > INT32_MAX || count == 0 || count > size - 44) return false;
  clip->gain = weight;
  clip->rate = static_cast<int32_t>(rate);
  clip->startProgress = 0.0f;
  clip->count = static_cast<int32_t>(count);
  // Points into the caller's data instead of copying it, so that data must outlive the clip.
  // mpWorkReleaseClipLip relies on this order.
  clip->samples = p + 44;
  return true;
}

void mpWorkStartClip(MpFace* face, MpClip* clip, int32_t a, int32_t b) {
  if (face != nullptr) mpStartClip(face, clip, a > 1 ? a : 1, b > 1 ? b : 1);
}

bool mpWorkIsClipActive(const MpFace* face) {
  if (face == nullptr) return false;
  const int32_t s = mpGetClipState(face);
  return s >= kMpClipPaused && s <= kMpClipFadingOut;
}

bool mpWorkIsClipPaused(const MpFace* face) { return face != nullptr && mpGetClipState(face) == kMpClipPaused; }

// ---- Blocks and parameters ----------------------------------------------------------------------------------

bool mpWorkLoadBlock(MpWorkBlockSlot* slot, int32_t archive, const char* path, int32_t priority) {
  return slot != nullptr && requestFile(&slot->request, archive, path, blockLoaded, slot, priority);
}

bool mpWorkAllocBlock(MpWorkBlockSlot* slot, uint32_t size, const char* name) {
  if (slot == nullptr) return false;
  // The slot's old pointer is overwritten, so the slot must not own a block when this is called.
  slot->block = mpWorkAllocResource(size, name);
  slot->size = slot->block != nullptr ? size : 0;
  return slot->block != nullptr;
}

int32_t mpWorkParamCount(const MpWork* work) { return mpWorkParamGet(work, 0, 2); }

int32_t mpWorkParamGet(const MpWork* work, int32_t key, int32_t mode) {
  // Stays 0 if mpGetParam writes nothing, so an unknown key reads as disabled in
  // mpWorkParamEnabled.
  int32_t value = 0;
  if (work == nullptr || work->face == nullptr) return 0;
  mpGetParam(work->face, key, mode, &value);
  return value;
}

bool mpWorkParamEnabled(const MpWork* work, int32_t key) { return mpWorkParamGet(work, key, 0) != 0; }

// ---- Tear-down -------------------------------------------------------------------------------------------------

void mpWorkReleaseLipSync(MpVoiceLip* lip) {
  if (lip == nullptr) return;
  cancelRequest(lip->request);
  if (lip->data != nullptr) {
    // The clip is destroyed before the text it was created from is freed.
    mmClipDestroy(lip->data);
    lip->data = nullptr;
  }
  freeBlock(lip->text);
  lip->textSize = 0;
}

void mpWorkReleaseClipLip(MpClipLip* lip, MpFace* face) {
  if (lip == nullptr) return;
  // The face's clip reads the samples inside the block: it stops before the block goes.
  if (lip->started != 0 && face != nullptr) mpStopClip(face);
  lip->started = 0;
  cancelRequest(lip->data.request);
  freeBlock(lip->data.block);
  lip->data.size = 0;
}

void mpWorkRelease(MpWork* work) {
  if (work == nullptr) return;
  // The order matters. The draw task works on this record, so it stops first. The clip lip needs
  // the face to stop its clip, so it goes before the face. The face goes before the texture it is
  // bound to and before the table that owns its motions.
  mpWorkStopDrawTask(work);
  mpWorkFreeSurface(work);
  mpWorkReleaseLipSync(&work->lip.voice);
  mpWorkReleaseClipLip(&work->lip.clipLip, work->face);
  mpWorkReleaseFaceData(work);
  mpWorkDestroyFace(work);
  mpWorkReleaseTexture(work);
  mpWorkFreeMotionTable(work);
}

// ---- Small helpers of the interface -------------------------------------------------------------------------------

float mpWorkGetPosX(const MpWork* work) { return work != nullptr ? work->posX : 0.0f; }
float mpWorkGetPosY(const MpWork* work) { return work != nullptr ? work->posY : 0.0f; }
float mpWorkGetScale(const MpWork* work) { return work != nullptr ? work->scale : 0.0f; }
float mpWorkGetOffsetX(const MpWork* work) { return work != nullptr ? work->offsetX : 0.0f; }
float mpWorkGetOffsetY(const MpWork* work) { return work != nullptr ? work->offsetY : 0.0f; }
int32_t mpWorkGetLayoutW(const MpWork* work) { return work != nullptr ? work->layoutW : 0; }
int32_t mpWorkGetLayoutH(const MpWork* work) { return work != nullptr ? work->layoutH : 0; }

// Reverses the byte order: 0x11223344 becomes 0x44332211, and a second call restores the value.
uint32_t mpWorkSwap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

void* mpWorkPassThrough(void* value) { return value; }

void* mpWorkAllocInterface(uint32_t size, const char* name) {
  return mlMemory::IsSetUp() ? mlMemory::AllocInterfaceHigh(size, name) : nullptr;
}

void* mpWorkAllocResource(uint32_t size, const char* name) {
  return mlMemory::IsSetUp() ? mlMemory::AllocResourceHigh(size, name) : nullptr;
}

void* mpWorkUserAlloc(uint32_t size) { return userMalloc(size); }

void mpWorkUserFree(void* block) {
  if (block != nullptr) userFree(block);
}

void mpWorkKillTask(PruvTask* task) {
  if (task != nullptr && g_mp.killTask != nullptr) g_mp.killTask(task);
}

void mpWorkStartDrawTask(MpWork* work) {
  // A work has at most one draw task, so a repeated call does nothing. Without a start hook no
  // task is made and drawTask stays null.
  if (work == nullptr || work->drawTask != nullptr || g_mp.startTask == nullptr) return;
  work->drawTask = g_mp.startTask("MpWorkDraw", 0, mpWorkDrawTaskProc, work);
}

void mpWorkStopDrawTask(MpWork* work) {
  if (work == nullptr || work->drawTask == nullptr) return;
  mpWorkKillTask(work->drawTask);
  // Cleared even when no kill hook is installed, so that mpWorkStartDrawTask can start a task
  // again.
  work->drawTask = nullptr;
}
