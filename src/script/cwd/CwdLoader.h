#pragma once
// The CWD loader pool: does for CWD scenes what the script loader does for scripts. A caller asks for
// a CL3 container holding a CWD file; the pool reads it through the file manager, has the CL3 upload
// unpack it (the CWD member becomes a file work) and then, on request, spawns the file's start-up
// entries as works under the slot's group id, which is the owner key of every work the scene brings
// to life. The pool tracks when those works have ended, stops them (keeping the data, so the scene
// can start again) and releases the slot. The per-frame collection step runs in the task
// "ChronoWaveLoader". Main thread only.

#include <cstddef>
#include <cstdint>

#include "script/loader/Stcm2Loader.h"

struct CwdLoaderSlot;
struct CwFileWork;
struct JsWorkRoot;

constexpr int32_t kCwdLoaderDefaultSlots = 256;

// Slot flags.
constexpr uint32_t kCwdSlotAutoRelease = 0x01;
constexpr uint32_t kCwdSlotKill = 0x02;
constexpr uint32_t kCwdSlotSetUp = 0x04;
constexpr uint32_t kCwdSlotReady = 0x08;
constexpr uint32_t kCwdSlotCallerMemory = 0x10;
constexpr uint32_t kCwdSlotFailed = 0x40000000u;

// What a start passes to the spawn: an optional root and position.
struct CwdSpawnArgs {
  JsWorkRoot* root = nullptr;
  const float* position = nullptr;  // 3 floats, or null
  int32_t mode = 0;                 // bit 0: refuse when a work of the group lives
};

// The same file interface as the script loader's (null: the file manager and the resource heap).
void cwlSetFiles(const Stcm2LoaderFiles* files);

using CwdLoaderCallback = void (*)(CwdLoaderSlot* slot);

bool cwlInit(int32_t count);
void cwlTerm();
bool cwlExists();
void cwlSetStartCallback(CwdLoaderCallback fn);
void cwlCollect();
int32_t cwlGetActiveCount();
int32_t cwlGetLoadingCount();
int32_t cwlGetFreeCount();
CwdLoaderSlot* cwlGetActiveAt(int32_t n);
CwdLoaderSlot* cwlGetLoadingAt(int32_t n);

CwdLoaderSlot* cwlLoad(int32_t volume, const char* path, int32_t priority, bool autoRelease);
CwdLoaderSlot* cwlLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, bool autoRelease);

// The slot's CWD file work: the container's CWD member, else the one registered under `name` (or the
// slot's name + ".CWD") with the group key; null when neither exists.
CwFileWork* cwlFindCwd(CwdLoaderSlot* slot, const char* name);
// 0 started; -1 for a null, failed or unready slot or one without a findable file work.
int32_t cwlStart(CwdLoaderSlot* slot, const CwdSpawnArgs* args);
int32_t cwlStartNamed(CwdLoaderSlot* slot, const char* name, const CwdSpawnArgs* args);

bool cwlIsSettled(CwdLoaderSlot* slot);
int32_t cwlGetState(CwdLoaderSlot* slot);  // 2 null or failed, 1 ready, 0 otherwise
bool cwlIsScriptDone(CwdLoaderSlot* slot);
bool cwlIsFinished(CwdLoaderSlot* slot);
int32_t cwlGetWork(const CwdLoaderSlot* slot);  // the group id; -1 for null
uint32_t cwlGetFlags(const CwdLoaderSlot* slot);
int32_t cwlGetRunState(const CwdLoaderSlot* slot);
const char* cwlGetName(const CwdLoaderSlot* slot);

void cwlSetRunFlags(CwdLoaderSlot* slot, bool hide, bool freeze);
void cwlStop(CwdLoaderSlot* slot, bool stopSounds);
void cwlStopSounds(CwdLoaderSlot* slot);
void cwlPauseSounds(CwdLoaderSlot* slot, bool pause, uint32_t kinds);
void cwlRelease(CwdLoaderSlot* slot);

int32_t cwlSetUserValue(JsWorkRoot* root, int32_t n, int32_t value);  // -1 for n above 3
int32_t cwlGetUserValue(const JsWorkRoot* root, int32_t n);           // 0 for n above 3
int32_t cwlSetTreeVar(JsWorkRoot* root, int32_t n, int32_t value);
bool cwlSetEventHandler(CwdLoaderSlot* slot, int32_t n, void* handler);
void* cwlGetEventHandler(CwdLoaderSlot* slot, int32_t n);
// Last path component without its extension, at most size - 1 characters.
void cwlPathToName(const char* path, char* out, size_t size);

// Root transforms of the actor, dungeon and event modules.
void JS_WorkResetTransform(JsWorkRoot* node);
void JS_WorkApplyTransform(JsWorkRoot* node, const float* parent);
