/*
 * Keeps the sound core in one heap block: its heaps, player tables, listener, mix settings and
 * banks. mmCoreInit publishes the block through a global pointer before it starts the middleware,
 * because the allocation helpers and setters work through that pointer, and mmCoreTerm clears it
 * after the teardown. Bank files arrive through the file loader: the slot keeps the request, and a
 * completion fills the slot or drops the data. Cue banks go through a temporary buffer and are
 * then opened by the middleware, while other files are read straight into the slot's block.
 * mmCoreStopAll brings the players to rest by running the updates itself.
 */
#include "middleware/sound/MmCore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/MmInternal.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/SoundMiddleware.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"

namespace {

constexpr uint32_t kBlockFlags = kKeltFixed | kKeltHigh | kKeltZeroFill;  // 0x1a
constexpr int kStopAllPassLimit = 100;  // 10 s of 100 ms passes

MmCoreBlock* gMmCoreCore = nullptr;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Installed as the middleware's error callback; it drops the messages.
void errorCallback(const char*, uint32_t, uint32_t, uint32_t*) {}

}  // namespace

MmCoreBlock* mmCore() { return gMmCoreCore; }

// Falls back to the resource heap when no interface heap was given; mmCoreInit makes sure that at
// least one of them exists. The memory comes zero-filled. mmAllocResource is the mirror image,
// with the resource heap first.
void* mmAllocInterface(size_t bytes, const char* name) {
  if (gMmCoreCore == nullptr) return nullptr;
  CLibKelt* heap = gMmCoreCore->interfaceHeap != nullptr ? gMmCoreCore->interfaceHeap : gMmCoreCore->resourceHeap;
  return heap->AllocNamed(kBlockFlags, bytes, name);
}

void* mmAllocResource(size_t bytes, const char* name) {
  if (gMmCoreCore == nullptr) return nullptr;
  CLibKelt* heap = gMmCoreCore->resourceHeap != nullptr ? gMmCoreCore->resourceHeap : gMmCoreCore->interfaceHeap;
  return heap->AllocNamed(kBlockFlags, bytes, name);
}

// Because either allocator may have fallen back to the other heap, the caller cannot tell which
// one owns a block, so both are asked. Null is accepted, which lets the teardown free members that
// were never set.
void mmFree(void* block) {
  if (block == nullptr || gMmCoreCore == nullptr) return;
  // Ask before freeing: a free on the wrong heap would log a double free.
  for (CLibKelt* heap : {gMmCoreCore->interfaceHeap, gMmCoreCore->resourceHeap})
    if (heap != nullptr && heap->IsAllocated(block) != 0 && heap->Free(block) == 0) return;
  QV_LOG_WARN("sound: a block to free belongs to neither heap");
}

// Core ------------------------------------------------------------------------------------------------

bool mmCoreExists() { return gMmCoreCore != nullptr; }

namespace {

// Undoes whatever a partial start made.
void teardown(MmCoreBlock* c) {
  // The global pointer must still be set here, since mmFree and mmBankRelease do nothing without
  // it. Each pointer is exchanged for null as it is freed, so a start that broke off anywhere can
  // be undone by this one path.
  const SoundMiddleware& mw = soundMiddleware();
  mmMovieLayerStop();
  for (MmMoviePlayer& m : c->movie) m = MmMoviePlayer{};
  for (void*& w : c->movieWork) mmFree(std::exchange(w, nullptr));
  mmFree(std::exchange(c->movieSystemWork, nullptr));
  // Banks go while the players still exist, because releasing a bank also releases the players
  // that use its data. The players' work areas follow only after mmPlayersTerm.
  for (int32_t i = 0; i < kMmBankSlots; ++i) mmBankRelease(i);
  mmPlayersTerm();
  for (void*& w : c->playerWork) mmFree(std::exchange(w, nullptr));
  if (c->listener.object != nullptr) mw.listenerDestroy(c->listener.object);
  c->listener.object = nullptr;
  mmFree(std::exchange(c->listener.work, nullptr));
  mmFree(std::exchange(c->dbasWork, nullptr));
  mmFree(std::exchange(c->voicePoolMemory, nullptr));
  mmFree(std::exchange(c->voicePoolStream, nullptr));
  mmReleaseGlobalSettings();
  mw.layerStop();
  // The file layer is shut down only if this core started it; one that was already running is left
  // to its owner.
  if (c->startedLayer) criLayerFinal();
  c->startedLayer = false;
  mmFree(std::exchange(c->systemWork, nullptr));
}

// Returns false at the first failure and cleans up nothing itself. Everything made is stored in
// the block at once, so mmCoreInit can hand the partial state to teardown.
bool startMiddleware(MmCoreBlock* c) {
  const SoundMiddleware& mw = soundMiddleware();
  criErr_SetCallback(errorCallback);
  c->systemWork = mmAllocInterface(static_cast<size_t>(criAtomEx_CalculateWorkSizeForRegisterAcfData(nullptr, 0)),
                                   "mmAdx2SoundSystemWork");
  if (c->systemWork == nullptr) return false;
  // If the layer already runs, startedLayer stays false and the teardown leaves it alone.
  if (!criLayerIsRunning()) {
    if (!criLayerInit()) return false;
    c->startedLayer = true;
  }
  if (!mw.layerStart()) return false;

  c->dbasWork = mmAllocInterface(1, "mmAdx2DbasWork");
  if (c->dbasWork == nullptr) return false;
  c->dbasId = 0;

  c->voicePoolMemory = mmAllocInterface(static_cast<size_t>(atomVoicePoolWorkSize(&c->config)), "mmAdx2VoicePoolMem");
  c->voicePoolStream =
      mmAllocInterface(static_cast<size_t>(atomVoicePoolWorkSize(&c->config)), "mmAdx2VoicePoolStreamAt9");
  if (c->voicePoolMemory == nullptr || c->voicePoolStream == nullptr) return false;

  c->listener = mm3dListener{};
  c->listener.work = mmAllocInterface(static_cast<size_t>(criAtomEx3dListener_CalculateWorkSize(nullptr)),
                                      "mm3dListenerHandleWork");
  c->listener.object = mw.listenerCreate();
  if (c->listener.work == nullptr || c->listener.object == nullptr) return false;
  mw.listenerUpdate(c->listener.object);

  // One index runs on through the sound-effect, music and voice players, so playerWork needs room
  // for the sum of the three tables.
  int w = 0;
  auto makePlayer = [&](mmPlayHandle& h) {
    c->playerWork[w] = mmAllocInterface(static_cast<size_t>(criAtomExPlayer_CalculateWorkSize(nullptr)),
                                        "mmAdx2SoundHandle");
    if (c->playerWork[w++] == nullptr) return false;
    h.player = mw.playerCreate();
    // A fresh player rests in the fading-out state, which mmPauseClasses passes over.
    h.state = kMmFadingOut;
    return h.player != nullptr;
  };
  for (MmSePlayer& p : c->se)
    if (!makePlayer(p)) return false;
  for (MmBgmPlayer& p : c->bgm)
    if (!makePlayer(p)) return false;
  for (MmVoicePlayer& p : c->voice)
    if (!makePlayer(p)) return false;

  c->movieSystemWork = mmAllocInterface(1, "mmAdx2MovieSystemWork");
  if (c->movieSystemWork == nullptr) return false;
  for (int i = 0; i < kMmMoviePlayers; ++i) {
    c->movieWork[i] = mmAllocInterface(1, "mmAdx2MovieHandle");
    if (c->movieWork[i] == nullptr) return false;
    c->movie[i].playerClass = 1;
    c->movie[i].state = kMmFadingOut;
  }
  return mmMovieLayerStart();
}

}  // namespace

// Needs at least one heap and refuses a second start while a core exists. On failure everything is
// undone and the global pointer is null again, so the call may be repeated.
bool mmCoreInit(CLibKelt* interfaceHeap, CLibKelt* resourceHeap, const MmCoreConfig* config) {
  if (gMmCoreCore != nullptr) return false;
  if (interfaceHeap == nullptr && resourceHeap == nullptr) return false;
  // mmCoreTerm makes the same choice again to free the block, so the two must stay alike.
  CLibKelt* heap = interfaceHeap != nullptr ? interfaceHeap : resourceHeap;
  void* block = heap->AllocNamed(kBlockFlags, sizeof(MmCoreBlock), "mm_core_con");
  if (block == nullptr) {
    QV_LOG_WARN("sound: the multimedia core's block cannot be allocated");
    return false;
  }
  // Published before the middleware starts, because the allocation helpers return null without it.
  gMmCoreCore = new (block) MmCoreBlock();
  gMmCoreCore->interfaceHeap = interfaceHeap;
  gMmCoreCore->resourceHeap = resourceHeap;
  // Copied before the start, since the voice pool sizes are computed from it.
  if (config != nullptr) gMmCoreCore->config = *config;
  if (!startMiddleware(gMmCoreCore)) {
    QV_LOG_WARN("sound: the sound middleware did not start");
    teardown(gMmCoreCore);
    gMmCoreCore->~MmCoreBlock();
    heap->Free(block);
    gMmCoreCore = nullptr;
    return false;
  }
  // The setters ignore calls without a core, so the defaults can only be applied now. The duck
  // amount of 0.5 below is stored as a level of 1 - 0.5 = 0.5.
  mmSetBgmVolume(1.0f);
  mmSetVoiceVolume(1.0f);
  mmSetSeVolume(1.0f);
  mmSetMovieVolume(1.0f);
  gMmCoreCore->fadeTime = 0.8f;
  gMmCoreCore->duckFactor = 1.0f;
  mmSetDuckAmount(0.5f);
  gMmCoreCore->outputMode = 1;
  gMmCoreCore->pauseFlags = 0;
  gMmCoreCore->queueAllowed = 1;
  return true;
}

bool mmCoreTerm() {
  if (gMmCoreCore == nullptr) return false;
  MmCoreBlock* c = gMmCoreCore;
  teardown(c);
  // The heap is looked up before the destructor runs, because the pointers to it are inside the
  // block being destroyed.
  CLibKelt* heap = c->interfaceHeap != nullptr ? c->interfaceHeap : c->resourceHeap;
  c->~MmCoreBlock();
  gMmCoreCore = nullptr;
  heap->Free(c);
  return true;
}

// Blocks the calling thread until the players and the movie layer are idle or the pass limit is
// reached, and returns 0 in either case. The idle test comes first, so a silent core returns
// without sleeping.
int32_t mmCoreStopAll() {
  MmCoreBlock* c = gMmCoreCore;
  if (c == nullptr) return 0;
  // Stays at 0 after the return; mmSetQueueAllowed or a new start of the core sets it again.
  c->queueAllowed = 0;
  auto anyPlaying = [c] {
    for (const MmSePlayer& p : c->se)
      if (p.active != 0) return true;
    for (const MmVoicePlayer& p : c->voice)
      if (p.active != 0) return true;
    for (const MmBgmPlayer& p : c->bgm)
      if (p.active != 0) return true;
    return false;
  };
  for (int pass = 0;; ++pass) {
    if (!anyPlaying() && mmMovieLayerIdle()) break;
    // Passes 0 to 99 each end in a 100 ms sleep, so the forced release comes after 100 x 0.1 s =
    // 10 s plus the time the updates took.
    if (pass == kStopAllPassLimit) {
      // A player the middleware never reports stopped would keep shutdown waiting for ever.
      QV_LOG_WARN("sound: players did not stop within %d s; releasing them", kStopAllPassLimit / 10);
      for (MmSePlayer& p : c->se) mmHandleRelease(&p);
      for (MmVoicePlayer& p : c->voice) mmHandleRelease(&p);
      for (MmBgmPlayer& p : c->bgm) mmHandleRelease(&p);
      break;
    }
    mmBgmStopAll(1);
    mmVoiceStopAll(1);
    mmSeStopAll(1);
    // Players of sound-bank records hold no data, so the calls above pass them by.
    for (MmSePlayer& p : c->se)
      if (p.active != 0 && p.data == nullptr) mmHandleStop(&p);
    mmMovieStopAll();
    // The loop holds the calling thread, so it drives the player updates and the middleware itself
    // before it looks at the active flags again.
    mmUpdate(60.0f);
    mmMovieUpdateStep(60.0f);
    mmExecuteMiddleware();
    platform::os::sleepMicros(100000);
  }
  return 0;
}

MmBgmPlayer* mmCoreGetBgmPlayers() { return gMmCoreCore != nullptr ? gMmCoreCore->bgm : nullptr; }
MmVoicePlayer* mmCoreGetVoicePlayers() { return gMmCoreCore != nullptr ? gMmCoreCore->voice : nullptr; }
MmSePlayer* mmCoreGetSePlayers() { return gMmCoreCore != nullptr ? gMmCoreCore->se : nullptr; }
MmMoviePlayer* mmCoreGetMoviePlayers() { return gMmCoreCore != nullptr ? gMmCoreCore->movie : nullptr; }
mmBankSlot* mmCoreGetBanks() { return gMmCoreCore != nullptr ? gMmCoreCore->banks : nullptr; }
mm3dListener* mmCoreGetListener(int32_t index) {
  (void)index;  // only listener 0 exists
  return gMmCoreCore != nullptr ? &gMmCoreCore->listener : nullptr;
}
CLibKelt* mmCoreGetInterfaceHeap() { return gMmCoreCore != nullptr ? gMmCoreCore->interfaceHeap : nullptr; }
CLibKelt* mmCoreGetResourceHeap() { return gMmCoreCore != nullptr ? gMmCoreCore->resourceHeap : nullptr; }

// Mix settings ----------------------------------------------------------------------------------------

void mmSetBgmVolume(float v) {
  // The four class volumes are limited to 0..1 as they are stored, so 1.5 becomes 1. Without a
  // core the call is ignored.
  if (gMmCoreCore != nullptr) gMmCoreCore->bgmVolume = clamp01(v);
}
void mmSetVoiceVolume(float v) {
  if (gMmCoreCore != nullptr) gMmCoreCore->voiceVolume = clamp01(v);
}
void mmSetSeVolume(float v) {
  if (gMmCoreCore != nullptr) gMmCoreCore->seVolume = clamp01(v);
}
void mmSetMovieVolume(float v) {
  if (gMmCoreCore != nullptr) gMmCoreCore->movieVolume = clamp01(v);
}
float mmGetBgmVolume() { return gMmCoreCore != nullptr ? gMmCoreCore->bgmVolume : 0.0f; }
float mmGetVoiceVolume() { return gMmCoreCore != nullptr ? gMmCoreCore->voiceVolume : 0.0f; }
float mmGetSeVolume() { return gMmCoreCore != nullptr ? gMmCoreCore->seVolume : 0.0f; }
float mmGetMovieVolume() { return gMmCoreCore != nullptr ? gMmCoreCore->movieVolume : 0.0f; }
void mmSetOutputMode(int32_t mode) {
  if (gMmCoreCore != nullptr) gMmCoreCore->outputMode = mode;
}
int32_t mmGetOutputMode() { return gMmCoreCore != nullptr ? gMmCoreCore->outputMode : 0; }
float mmGetFadeTime() { return gMmCoreCore != nullptr ? gMmCoreCore->fadeTime : 0.8f; }
void mmSetFadeTime(float seconds) {
  if (gMmCoreCore != nullptr) gMmCoreCore->fadeTime = seconds;
}
void mmSetDuckAmount(float x) {
  if (gMmCoreCore == nullptr) return;
  // Stores the level that remains, not the amount taken away: 0.3 becomes 0.7. An amount below 0
  // counts as 0 and one above 1 as 1, so the level stays within 0..1. mmGetDuckAmount turns it
  // back.
  gMmCoreCore->duckLevel = x < 0.0f ? 1.0f : x > 1.0f ? 0.0f : 1.0f - x;
}
float mmGetDuckLevel() { return gMmCoreCore != nullptr ? gMmCoreCore->duckLevel : 1.0f; }
float mmGetDuckAmount() { return gMmCoreCore != nullptr ? 1.0f - gMmCoreCore->duckLevel : 0.0f; }
float mmGetBgmDuckFactor() { return gMmCoreCore != nullptr ? gMmCoreCore->duckFactor : 1.0f; }
void mmSetBgmDuckFactor(float factor) {
  // Stored as given, without the limits the volumes have.
  if (gMmCoreCore != nullptr) gMmCoreCore->duckFactor = factor;
}
uint32_t mmGetPauseFlags() { return gMmCoreCore != nullptr ? gMmCoreCore->pauseFlags : 0; }

void mmPauseClasses(int32_t flag, uint32_t mask) {
  if (gMmCoreCore == nullptr) return;
  // An empty mask stands for all four classes.
  if (mask == 0) mask = kMmPauseBgm | kMmPauseVoice | kMmPauseSe | kMmPauseMovie;
  // Only the low byte of the flag counts, so 0x100 resumes while 0x101 pauses.
  const int32_t pause = (flag & 0xFF) != 0 ? 1 : 0;
  auto each = [&](mmPlayHandle& h) {
    // Idle players and those fading out are left alone, so a pause cannot hold up a fade that is
    // about to end a sound.
    if (h.active != 0 && h.state != kMmFadingOut) mmHandlePause(&h, pause);
  };
  if ((mask & kMmPauseBgm) != 0)
    for (MmBgmPlayer& p : gMmCoreCore->bgm) each(p);
  if ((mask & kMmPauseVoice) != 0)
    for (MmVoicePlayer& p : gMmCoreCore->voice) each(p);
  if ((mask & kMmPauseSe) != 0)
    for (MmSePlayer& p : gMmCoreCore->se) each(p);
  if ((mask & kMmPauseMovie) != 0)
    for (MmMoviePlayer& p : gMmCoreCore->movie) each(p);
}

void mmSetPauseFlags(int32_t flag, uint32_t mask) {
  if (gMmCoreCore == nullptr) return;
  // The new mask replaces the stored one, and a resume clears it. mmPauseClasses by itself leaves
  // the stored flags as they are.
  gMmCoreCore->pauseFlags = (flag & 0xFF) != 0 ? mask : 0;
  mmPauseClasses(flag, mask);
}

int32_t mmGetQueueAllowed() { return gMmCoreCore != nullptr ? gMmCoreCore->queueAllowed : 0; }
void mmSetQueueAllowed(int32_t allowed) {
  if (gMmCoreCore != nullptr) gMmCoreCore->queueAllowed = allowed;
}
bool mmIsMuted() { return false; }

bool mmLoadGlobalSettings(const void* data, uint32_t size) {
  if (gMmCoreCore == nullptr || data == nullptr || size == 0) return false;
  // One set of settings is held at a time; a second is refused until mmReleaseGlobalSettings has
  // run.
  if (gMmCoreCore->acfData != nullptr) return false;
  gMmCoreCore->acfData = mmAllocResource(size, "mmAdx2AcfData");
  if (gMmCoreCore->acfData == nullptr) return false;
  std::memcpy(gMmCoreCore->acfData, data, size);
  gMmCoreCore->acfSize = size;
  const auto workSize = criAtomEx_CalculateWorkSizeForRegisterAcfData(data, static_cast<int32_t>(size));
  gMmCoreCore->acfWork = mmAllocResource(static_cast<size_t>(workSize), "mmAdx2AcfWork");
  // The middleware gets the core's own copy, so the caller's buffer may go after the return. The
  // copy and its work area have to stay until the settings are unregistered.
  criAtomEx_RegisterAcfData(gMmCoreCore->acfData, static_cast<int32_t>(size), gMmCoreCore->acfWork, workSize);
  return true;
}

void mmReleaseGlobalSettings() {
  if (gMmCoreCore == nullptr) return;
  // Unregistering comes before the frees because the middleware still refers to both blocks until
  // then.
  if (gMmCoreCore->acfData != nullptr) criAtomEx_UnregisterAcf();
  mmFree(std::exchange(gMmCoreCore->acfData, nullptr));
  mmFree(std::exchange(gMmCoreCore->acfWork, nullptr));
  gMmCoreCore->acfSize = 0;
}

void mmExecuteMiddleware() { soundMiddleware().execute(); }

int32_t mmVolumeToHundredths(float v) {
  // Linear from 1, which gives 0, down through 0.5, which gives -180. The bottom is a jump: a
  // volume of 0 would give -360 and becomes -960 instead.
  const auto h = static_cast<int32_t>(360.0f * v - 360.0f);
  return h <= -360 ? -960 : h;
}
// Truncates and does not limit its input: 0.5 gives 7 here, from 7.5, and 63 in mmVolumeTo127,
// from 63.5.
int32_t mmVolumeTo15(float v) { return static_cast<int32_t>(v * 15.0f); }
int32_t mmVolumeTo127(float v) { return static_cast<int32_t>(v * 127.0f); }

// Banks -----------------------------------------------------------------------------------------------

int32_t mmDataTypeOfPath(const char* path) {
  // The type comes from the text after the last dot, in either case of letters. A null path, a
  // missing dot or an unknown extension gives kMmTypeOther.
  if (path == nullptr) return kMmTypeOther;
  const char* dot = std::strrchr(path, '.');
  if (dot == nullptr) return kMmTypeOther;
  char ext[8] = {};
  size_t n = 0;
  for (const char* p = dot + 1; *p != '\0' && n < sizeof ext - 1; ++p)
    ext[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (dot[1] != '\0' && std::strlen(dot + 1) > sizeof ext - 1) return kMmTypeOther;
  if (std::strcmp(ext, "ACB") == 0) return kMmTypeAcb;
  if (std::strcmp(ext, "AWB") == 0) return kMmTypeAwb;
  if (std::strcmp(ext, "ADX") == 0) return kMmTypeAdx;
  if (std::strcmp(ext, "HCA") == 0) {
    // The two characters before the dot decide between the kinds: "theme_mx.hca" is kMmTypeHcaMx,
    // "theme.hca" is kMmTypeHca. The distance is tested first so that a name as short as "x.hca"
    // is not read before its start.
    const bool mx = dot - path >= 2 && std::toupper(static_cast<unsigned char>(dot[-2])) == 'M' &&
                    std::toupper(static_cast<unsigned char>(dot[-1])) == 'X';
    return mx ? kMmTypeHcaMx : kMmTypeHca;
  }
  if (std::strcmp(ext, "USM") == 0) return kMmTypeUsm;
  if (std::strcmp(ext, "AT9") == 0) return kMmTypeAt9;
  return kMmTypeOther;
}

bool mmDataTypeIsCueBank(int32_t type) { return type == kMmTypeAcbDefault || type == kMmTypeAcb; }
bool mmDataTypeIsPlayable(int32_t type) {
  return mmDataTypeIsCueBank(type) || type == kMmTypeAdx || type == kMmTypeHca || type == kMmTypeHcaMx ||
         type == kMmTypeAt9;
}

namespace {

// Also tests that the core exists, so code behind this check may use the global pointer and index
// the bank table freely.
bool slotOk(int32_t slot) { return gMmCoreCore != nullptr && slot >= 0 && slot < kMmBankSlots; }

// Completion for a cue bank. The request carries the slot in user value 0, the archive in 1 and
// the temporary buffer in 2, as mmBankLoadFile set them.
int32_t acbLoaded(void* buffer, FileLoadRequest* request) {
  const auto slot = static_cast<int32_t>(fsoGetUserData(request, 0));
  // The plain buffer the bank was read into goes whatever happened to the load.
  std::unique_ptr<uint8_t[]> owned(reinterpret_cast<uint8_t*>(fsoGetUserData(request, 2)));
  if (!slotOk(slot)) return 1;
  mmBankSlot& s = gMmCoreCore->banks[slot];
  // Taken off the slot before the bank is opened: mmBankLoadAcbData releases the slot first and
  // would otherwise let go of the very request being completed. The comparison keeps a newer
  // request in place.
  if (s.request == request) s.request = nullptr;
  if (buffer == nullptr) return 1;
  char path[kMmPathMax + 1];
  fsoGetPath(request, path, sizeof path);
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  // The extension is cut only if the dot lies in the file name and not in a folder name.
  // "snd/voice.acb" thus leads to "snd/voice_streamfiles.awb".
  if (dot != nullptr && (slash == nullptr || dot > slash)) path[dot - path] = '\0';
  char streamPath[kMmPathMax + 32];
  std::snprintf(streamPath, sizeof streamPath, "%s_streamfiles.awb", path);
  const auto archive = static_cast<int32_t>(fsoGetUserData(request, 1));
  mmBankLoadAcbData(slot, buffer, static_cast<uint32_t>(fsoGetLoadedSize(request)), fsoGetVolumeBinder(archive),
                    streamPath);
  return 1;
}

// Completion for files that are not cue banks. The block was allocated from the core's heaps and
// filled directly, so the slot takes it over without a copy, and each path that does not store it
// frees it.
int32_t dataLoaded(void* buffer, FileLoadRequest* request) {
  const auto slot = static_cast<int32_t>(fsoGetUserData(request, 0));
  void* block = reinterpret_cast<void*>(fsoGetUserData(request, 2));
  if (!slotOk(slot)) {
    mmFree(block);
    return 1;
  }
  mmBankSlot& s = gMmCoreCore->banks[slot];
  if (s.request == request) s.request = nullptr;
  // If the slot was filled by other means while the load ran, the data already there wins.
  if (buffer == nullptr || s.data != nullptr) {
    mmFree(block);
    return 1;
  }
  s.data = block;
  s.size = static_cast<uint32_t>(fsoGetLoadedSize(request));
  // The type was worked out from the path when the load was requested and travels with it.
  s.type = static_cast<int32_t>(fsoGetUserData(request, 3));
  return 1;
}

// Asks for at least one byte, so an empty file is not special, and returns null instead of
// throwing.
void* heapBuffer(uint32_t size) { return new (std::nothrow) uint8_t[size == 0 ? 1 : size]; }

// The loads of a slot are made without a handle slot: the manager would clear one after the
// completion, when the slot (or the whole core) may be gone. The request is kept in the bank slot and
// taken off it by the completion.
void heapFree(void* buffer) { delete[] static_cast<uint8_t*>(buffer); }

}  // namespace

// Success means that the load was requested. The slot counts as loaded only when the completion
// has stored the data, so callers watch mmBankIsLoaded.
bool mmBankLoadFile(int32_t slot, int32_t archive, const char* path, int32_t priority) {
  if (!slotOk(slot) || path == nullptr) return false;
  mmBankSlot& s = gMmCoreCore->banks[slot];
  if (s.data != nullptr) mmBankRelease(slot);
  const uint64_t size = fsoGetFileSize(archive, path);
  // The size is handed to the loader as a 32-bit signed value, which sets the upper limit.
  if (size == 0 || size > 0x7FFFFFFF) return false;
  const int32_t type = mmDataTypeOfPath(path);
  FileLoadParams params;
  params.params[0] = static_cast<int32_t>(size);
  params.user[0] = slot;
  params.user[1] = archive;
  FileLoadRequest* request = nullptr;
  // A cue bank is read into a temporary buffer because mmBankLoadAcbData makes its own copy on the
  // sound heap. Other types need no opening and are read into their final block.
  if (type == kMmTypeAcb) {
    auto* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (buffer == nullptr) return false;
    params.user[2] = reinterpret_cast<intptr_t>(buffer);
    params.callback = acbLoaded;
    request = fsoCreateRequest(archive, path, buffer, &params, priority);
    // No request was made, so the buffer still belongs to this function.
    if (request == nullptr) delete[] buffer;
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "mmInstFile%02d", slot);
    void* block = mmAllocResource(static_cast<size_t>(size), name);
    if (block == nullptr) return false;
    params.user[2] = reinterpret_cast<intptr_t>(block);
    params.user[3] = type;
    params.callback = dataLoaded;
    request = fsoCreateRequest(archive, path, block, &params, priority);
    if (request == nullptr) mmFree(block);
  }
  if (request == nullptr) {
    mmBankRelease(slot);
    return false;
  }
  s.request = request;
  return true;
}

// Empties the slot, copies the data and opens the copy as a cue bank. The caller keeps its own
// memory and may free it after the return, which acbLoaded relies on.
bool mmBankLoadAcbData(int32_t slot, const void* data, uint32_t size, CriFsBinderHn binder,
                       const char* streamPath) {
  if (!slotOk(slot) || data == nullptr || size == 0) return false;
  mmBankRelease(slot);
  mmBankSlot& s = gMmCoreCore->banks[slot];
  char name[40];
  std::snprintf(name, sizeof name, "mmInstMemoryAcbData_%02d", slot);
  s.data = mmAllocResource(size, name);
  if (s.data == nullptr) return false;
  std::memcpy(s.data, data, size);
  s.size = size;
  std::snprintf(name, sizeof name, "mmInstMemoryAcbWork_%02d", slot);
  const int32_t work =
      criAtomExAcb_CalculateWorkSizeForLoadAcbData(data, static_cast<int32_t>(size), binder, streamPath);
  s.work = mmAllocResource(static_cast<size_t>(work), name);
  s.acb = soundMiddleware().acbLoad(s.data, static_cast<int32_t>(size), binder, streamPath);
  s.type = kMmTypeAcb;
  if (s.acb == nullptr) {
    // The slot already holds its data pointer, so the ordinary release frees the copy and the work
    // area.
    mmBankRelease(slot);
    return false;
  }
  return true;
}

// Releasing an empty slot succeeds; false means a slot out of range or no core.
bool mmBankRelease(int32_t slot) {
  if (!slotOk(slot)) return false;
  mmBankSlot& s = gMmCoreCore->banks[slot];
  if (s.request != nullptr) {
    fsoRelease(s.request, true);
    s.request = nullptr;
    s.data = nullptr;
    return true;
  }
  if (s.data == nullptr) return true;
  // Players are matched by the address of the data they play and must go before that data is
  // freed.
  auto releaseUsers = [&](mmPlayHandle& h) {
    if (h.data == s.data) mmHandleRelease(&h);
  };
  for (MmBgmPlayer& p : gMmCoreCore->bgm) releaseUsers(p);
  for (MmVoicePlayer& p : gMmCoreCore->voice) releaseUsers(p);
  for (MmSePlayer& p : gMmCoreCore->se) releaseUsers(p);
  mmFree(s.data);
  if (s.acb != nullptr) soundMiddleware().acbRelease(s.acb);
  mmFree(s.work);
  // Resetting the whole slot makes it count as unloaded and turns a second release into a no-op.
  s = mmBankSlot{};
  return true;
}

// A slot whose load is still running has no data yet and so counts as not loaded.
bool mmBankIsLoaded(int32_t slot) { return slotOk(slot) && gMmCoreCore->banks[slot].data != nullptr; }

// Goes over loaded slots only and leaves pending loads running. The teardown calls mmBankRelease
// on each slot instead, which covers those too.
void mmBankReleaseAll() {
  for (int32_t i = 0; i < kMmBankSlots; ++i)
    if (mmBankIsLoaded(i)) mmBankRelease(i);
}

// Stores a copy under the type the caller names and opens nothing; a cue bank that is to be played
// by cue needs mmBankLoadAcbData.
bool mmBankLoadMemory(int32_t slot, const void* data, uint32_t size, int32_t type) {
  if (!slotOk(slot) || data == nullptr || size == 0) return false;
  mmBankRelease(slot);
  char name[32];
  std::snprintf(name, sizeof name, "mmInstMemory%02d", slot);
  mmBankSlot& s = gMmCoreCore->banks[slot];
  s.data = mmAllocResource(size, name);
  if (s.data == nullptr) return false;
  std::memcpy(s.data, data, size);
  s.size = size;
  s.type = type;
  return true;
}

int32_t mmBankCountLoaded() {
  int32_t n = 0;
  for (int32_t i = 0; i < kMmBankSlots; ++i) n += mmBankIsLoaded(i) ? 1 : 0;
  return n;
}

int32_t mmBankNthLoaded(int32_t n) {
  // The index counts loaded slots only, starting at 0: with slots 2, 5 and 9 loaded, 1 gives slot
  // 5 and 3 gives -1. It is decremented only when a slot is loaded, through the short-circuit, and
  // a negative index finds nothing.
  for (int32_t i = 0; i < kMmBankSlots; ++i)
    if (mmBankIsLoaded(i) && n-- == 0) return i;
  return -1;
}

namespace {

// A file that arrives while settings are already held is dropped, since mmLoadGlobalSettings
// refuses it and the result is not looked at.
int32_t settingsLoaded(void* buffer, FileLoadRequest* request) {
  if (buffer != nullptr) mmLoadGlobalSettings(buffer, static_cast<uint32_t>(fsoGetLoadedSize(request)));
  return 1;
}

}  // namespace

// Whatever file is named here is taken as global settings, without a look at its extension.
bool mmPreloadFile(int32_t archive, const char* path) {
  if (gMmCoreCore == nullptr || path == nullptr) return false;
  const uint64_t size = fsoGetFileSize(archive, path);
  if (size == 0 || size > 0x7FFFFFFF) return false;
  FileLoadParams params;
  params.params[0] = static_cast<int32_t>(size);
  params.callback = settingsLoaded;
  // The file goes through a plain buffer from heapBuffer; only the copy made by
  // mmLoadGlobalSettings takes room in the sound heaps.
  return fsoLoadWithAllocator(nullptr, archive, path, heapBuffer, heapFree, &params, kFsoDefaultPriority);
}

// Opens a cue bank outside the slot table, in a record the caller provides. The record is
// overwritten without being released, so it must not hold a bank. The bank gets no binder and no
// stream path, unlike one loaded from a file into a slot.
bool mmAcbCreate(mmAcbRecord* record, const void* data, uint32_t size) {
  if (gMmCoreCore == nullptr || record == nullptr || data == nullptr || size == 0) return false;
  *record = mmAcbRecord{};
  record->data = mmAllocResource(size, nullptr);
  if (record->data == nullptr) return false;
  std::memcpy(record->data, data, size);
  const int32_t work =
      criAtomExAcb_CalculateWorkSizeForLoadAcbData(data, static_cast<int32_t>(size), nullptr, nullptr);
  record->work = mmAllocResource(static_cast<size_t>(work), nullptr);
  record->acb = soundMiddleware().acbLoad(record->data, static_cast<int32_t>(size), nullptr, nullptr);
  record->type = kMmTypeAcb;
  if (record->acb == nullptr) {
    // The release accepts a record without an opened bank, so it also serves to free the copy and
    // the work area here.
    mmAcbRelease(record);
    return false;
  }
  return true;
}

void mmAcbRelease(mmAcbRecord* record) {
  if (record == nullptr) return;
  // The bank is closed before the data it was opened from is freed. The record is then cleared, so
  // a second release finds nothing to do.
  if (record->acb != nullptr) soundMiddleware().acbRelease(record->acb);
  mmFree(record->work);
  mmFree(record->data);
  *record = mmAcbRecord{};
}
