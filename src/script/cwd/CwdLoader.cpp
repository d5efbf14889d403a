/*
 * Takes CL3 containers, read from file or given in memory, through a pool of slots and starts the
 * scenes inside them. Both loadDone and cwlLoadFromMemory go through unpack, which fills the
 * slot's upload and sets its ready flag; cwlStartNamed then spawns works from it. The slot's group
 * number ties the parts together: it keys the unpack, owns the works and sounds, and selects what
 * is killed. cwlStop ends the works but keeps the upload for another start, while finish drops
 * everything and returns the slot to the free list. cwlInit must come first, because gPool is null
 * until then.
 */
#include "script/cwd/CwdLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdCl3.h"
#include "script/cwd/CwdPlayer.h"
#include "script/host/ScriptHost.h"
#include "script/loader/LoaderPool.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsSystem.h"
#include "script/work/JsTransform.h"
#include "script/work/JsWork.h"

namespace {

// Room for 63 characters and the terminator; cwlPathToName cuts longer stems, so two long paths
// can yield the same slot name.
constexpr size_t kNameSize = 64;

}  // namespace

// The core lists hold these as plain LoaderSlot pointers and slotOf casts them back unchecked.
// That holds because cwlInit fills the table with CwdLoaderSlot objects only.
struct CwdLoaderSlot : LoaderSlot {
  char name[kNameSize] = {};
  // Set by a successful unpack. unloadSlot releases it only while kCwdSlotAutoRelease is set.
  Cl3Upload* upload = nullptr;
};

namespace {

// Group ids have a base of their own, apart from the script loader's.
const LoaderPoolTraits kTraits = {"cwd loader", "cwlLoadBuf_", 0x43570000, kCwdSlotFailed, kCwdSlotReady,
                                  kCwdSlotCallerMemory};

struct Pool {
  LoaderPool core;
  CwdLoaderSlot* slots = nullptr;
  CwdLoaderCallback start = nullptr;
};

Pool* gPool = nullptr;
// Lives outside the pool, so it can be set before cwlInit and survives cwlTerm. It stays non-null
// because cwlSetFiles puts the defaults back when given null.
const Stcm2LoaderFiles* gFiles = loaderDefaultFiles();

CwdLoaderSlot* slotOf(LoaderSlot* s) { return static_cast<CwdLoaderSlot*>(s); }

bool failed(const CwdLoaderSlot* s) { return (s->flags & kCwdSlotFailed) != 0; }
bool ready(const CwdLoaderSlot* s) { return gPool != nullptr && loaderIsReady(&gPool->core, s); }
void freeBuffer(CwdLoaderSlot* s) { loaderFreeBuffer(&gPool->core, s); }

bool unpack(CwdLoaderSlot* s, const void* data, uint64_t size) {
  if ((s->flags & kCwdSlotSetUp) != 0) return true;
  bool ok = false;
  if (!cl3IsCl3(data, static_cast<size_t>(size))) {
    QV_LOG_WARN("cwd loader: data of group %d is not a CL3 container", s->group);
  } else {
    Cl3Upload* upload = nullptr;
    if (cl3UnpackFile(data, static_cast<size_t>(size), static_cast<uint32_t>(s->group), nullptr, &upload) == 1) {
      s->upload = upload;
      ok = true;
    } else {
      QV_LOG_WARN("cwd loader: the container of group %d could not be unpacked", s->group);
    }
  }
  // Done on success and failure alike. The data may be the slot's own buffer, so it must not be
  // read after this.
  freeBuffer(s);
  if (!ok) return false;
  s->flags |= kCwdSlotSetUp | kCwdSlotReady;
  return true;
}

void loadDone(void* data, uint64_t size, const intptr_t user[3]) {
  CwdLoaderSlot* s = slotOf(loaderClaimRead(gPool != nullptr ? &gPool->core : nullptr, data, user));
  if (s == nullptr) return;
  // The smaller size bounds the unpack: if the read reports 1000 bytes and the slot holds 800,
  // only 800 are passed on.
  if (!unpack(s, s->buffer, size < s->size ? size : s->size)) s->flags |= kCwdSlotFailed;
}

void unloadSlot(LoaderSlot* base) {
  CwdLoaderSlot* s = slotOf(base);
  // Works go first, because the keyframe works keep pointers to the file work that came with the
  // upload.
  JS_WorkKillByOwner(s->group);
  // Without this flag only the works end and the data stays. cwlStop relies on this by masking the
  // flag for one call.
  if ((s->flags & kCwdSlotAutoRelease) == 0) return;
  cl3UploadRelease(s->upload);
  s->upload = nullptr;
  // A negative group must not reach the registry: cast to unsigned, -1 would become the key
  // 4294967295.
  if (mlMemory::IsSetUp() && s->group >= 0) {
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->UnregisterByKey(static_cast<uint32_t>(s->group));
  }
  freeBuffer(s);
}

bool stopMachine(CwdLoaderSlot* s) { return loaderStopMachine(s, kCwdSlotKill, unloadSlot); }

void clearBody(CwdLoaderSlot* s) {
  loaderClearCore(s);
  s->name[0] = '\0';
  s->upload = nullptr;
}

// Unloads fully however the slot was loaded, by forcing the auto-release flag that unloadSlot
// tests. The slot is unlinked first and appended last, so the free list receives it only once it
// is cleared.
void finish(LoaderSlot* base) {
  CwdLoaderSlot* s = slotOf(base);
  qv::slotUnlink(base);
  s->flags |= kCwdSlotAutoRelease | kCwdSlotKill;
  s->runState = 3;
  s->stopPhase = 0;
  stopMachine(s);
  clearBody(s);
  qv::slotAppend(&gPool->core.freeList, base);
}

}  // namespace

void cwlSetFiles(const Stcm2LoaderFiles* files) { gFiles = files != nullptr ? files : loaderDefaultFiles(); }

bool cwlInit(int32_t count) {
  if (gPool != nullptr || count <= 0) return false;
  auto* pool = new (std::nothrow) Pool();
  if (pool == nullptr) return false;
  pool->slots = new (std::nothrow) CwdLoaderSlot[static_cast<size_t>(count)];
  auto** table = new (std::nothrow) LoaderSlot*[static_cast<size_t>(count)];
  if (pool->slots == nullptr || table == nullptr) {
    // Either allocation may have failed. Deleting a null pointer does nothing, so one path cleans
    // up both cases.
    delete[] table;
    delete[] pool->slots;
    delete pool;
    QV_LOG_ERROR("cwd loader: no memory for %d slots", count);
    return false;
  }
  for (int32_t i = 0; i < count; ++i) table[i] = &pool->slots[i];
  loaderPoolInit(&pool->core, table, count, &kTraits, &gFiles);
  gPool = pool;
  return true;
}

void cwlTerm() {
  if (gPool == nullptr) return;
  // The drain has to run while gPool is still set, since finish and freeBuffer reach the core
  // through it.
  loaderPoolDrain(&gPool->core, finish);
  Pool* pool = gPool;
  gPool = nullptr;
  loaderPoolFree(&pool->core);
  delete[] pool->slots;
  delete pool;
}

bool cwlExists() { return gPool != nullptr; }

// The first callback stays for the life of the pool; later calls change nothing.
void cwlSetStartCallback(CwdLoaderCallback fn) {
  if (gPool != nullptr && gPool->start == nullptr) gPool->start = fn;
}

void cwlCollect() {
  if (gPool != nullptr) loaderCollect(&gPool->core, finish);
}

int32_t cwlGetActiveCount() { return gPool != nullptr ? gPool->core.readyList.count : 0; }
int32_t cwlGetLoadingCount() { return gPool != nullptr ? gPool->core.loadingList.count : 0; }
int32_t cwlGetFreeCount() { return gPool != nullptr ? gPool->core.freeList.count : 0; }
CwdLoaderSlot* cwlGetActiveAt(int32_t n) {
  return gPool != nullptr ? slotOf(qv::slotNth(gPool->core.readyList, n)) : nullptr;
}
CwdLoaderSlot* cwlGetLoadingAt(int32_t n) {
  return gPool != nullptr ? slotOf(qv::slotNth(gPool->core.loadingList, n)) : nullptr;
}

// The contents arrive through loadDone, so a returned slot is not yet known to be usable. Callers
// poll cwlIsSettled or cwlGetState before starting it.
CwdLoaderSlot* cwlLoad(int32_t volume, const char* path, int32_t priority, bool autoRelease) {
  if (gPool == nullptr || path == nullptr) return nullptr;
  CwdLoaderSlot* s =
      slotOf(loaderStartRead(&gPool->core, volume, path, priority, autoRelease ? kCwdSlotAutoRelease : 0, loadDone));
  if (s != nullptr) cwlPathToName(path, s->name, sizeof s->name);
  return s;
}

// Unpacks before returning, so failure shows up as null with the slot given back, not as a slot
// carrying the failed flag.
CwdLoaderSlot* cwlLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, bool autoRelease) {
  if (gPool == nullptr || data == nullptr) return nullptr;
  CwdLoaderSlot* s =
      slotOf(loaderTakeMemorySlot(&gPool->core, data, sizeLow, sizeHigh, autoRelease ? kCwdSlotAutoRelease : 0));
  if (s == nullptr) return nullptr;
  if (!unpack(s, data, s->size)) {
    loaderRelease(&gPool->core, s);
    return nullptr;
  }
  return s;
}

CwFileWork* cwlFindCwd(CwdLoaderSlot* s, const char* name) {
  if (s == nullptr) return nullptr;
  if (CwFileWork* fw = cwdUploadFileWork(s->upload)) return fw;
  // 63 name characters, the four of ".CWD" and a terminator make 68, which fits the 72 bytes.
  char registered[kNameSize + 8];
  if (name == nullptr) {
    std::snprintf(registered, sizeof registered, "%s%s", s->name, ".CWD");
    name = registered;
  }
  return cwpFindFileWork(name, s->group);
}

int32_t cwlStart(CwdLoaderSlot* s, const CwdSpawnArgs* args) { return cwlStartNamed(s, nullptr, args); }

int32_t cwlStartNamed(CwdLoaderSlot* s, const char* name, const CwdSpawnArgs* args) {
  if (s == nullptr || failed(s) || !ready(s)) return -1;
  // The name plays no part in finding the file. It goes to cwpSpawn, where null picks the start-up
  // entries and any other name picks the entries that bear it.
  CwFileWork* fw = cwlFindCwd(s, nullptr);
  if (fw == nullptr) return -1;
  const CwdSpawnArgs none;
  const CwdSpawnArgs& a = args != nullptr ? *args : none;
  Vector3 position{};
  if (a.position != nullptr) position = {a.position[0], a.position[1], a.position[2]};
  cwpSpawn(a.mode, fw, s->group, name, a.root, a.position != nullptr ? &position : nullptr, -1);
  // cwlSetRunFlags keeps both settings in the slot, so choices made before the start also reach
  // the works spawned here.
  if (s->hide != 0 || s->freeze != 0) JS_WorkSetOwnerRunFlags(s->group, s->hide != 0, s->freeze != 0, false);
  // Run state 2 makes cwlIsFinished watch for the end of the works, and stop phase 2 tells cwlStop
  // that there is a started scene.
  s->runState = 2;
  s->stopPhase = 2;
  if (gPool->start != nullptr) gPool->start(s);
  return 0;
}

bool cwlIsSettled(CwdLoaderSlot* s) { return s == nullptr || failed(s) || ready(s); }

int32_t cwlGetState(CwdLoaderSlot* s) {
  if (s == nullptr || failed(s)) return 2;
  return ready(s) ? 1 : 0;
}

bool cwlIsScriptDone(CwdLoaderSlot* s) {
  if (s == nullptr) return true;
  if (!stcm2HostFindGroup(stcm2HostGet(), s->group)) return false;
  for (int32_t n = 0; n < JS_GetWorkCount(); ++n)
    if (JS_WorkIsLive(n) && JS_WorkGetOwnerKey(n) == s->group) return false;
  return true;
}

// This query can change the slot: the call that finds a started scene done also passes an
// auto-release slot to cwlRelease. Callers should not count on such a slot after true.
bool cwlIsFinished(CwdLoaderSlot* s) {
  if (s == nullptr || !ready(s) || failed(s)) return true;
  switch (s->runState) {
    case 4:
      return true;
    case 2:
      if (!cwlIsScriptDone(s)) return false;
      if ((s->flags & kCwdSlotAutoRelease) != 0) cwlRelease(s);
      return true;
    default:
      return false;
  }
}

int32_t cwlGetWork(const CwdLoaderSlot* s) { return s != nullptr ? s->group : -1; }
uint32_t cwlGetFlags(const CwdLoaderSlot* s) { return s != nullptr ? s->flags : 0; }
int32_t cwlGetRunState(const CwdLoaderSlot* s) { return s != nullptr ? s->runState : 0; }
const char* cwlGetName(const CwdLoaderSlot* s) { return s != nullptr ? s->name : ""; }

void cwlSetRunFlags(CwdLoaderSlot* s, bool hide, bool freeze) {
  if (s == nullptr) return;
  s->hide = hide ? 1 : 0;
  s->freeze = freeze ? 1 : 0;
  JS_WorkSetOwnerRunFlags(s->group, hide, freeze, false);
}

void cwlStop(CwdLoaderSlot* s, bool stopSounds) {
  if (s == nullptr || failed(s) || !ready(s)) return;
  if (stopSounds) JS_SoundListStopOwner(s->group, kJsSoundAllKinds);
  // With auto-release set, unloadSlot would drop the upload too. The flag is masked during the
  // stop and the saved flags come back afterwards, so the scene can be started again.
  const uint32_t saved = s->flags;
  s->flags = (s->flags & ~kCwdSlotAutoRelease) | kCwdSlotKill;
  if (s->stopPhase == 2) {
    s->runState = 3;
    s->stopPhase = 0;
  }
  stopMachine(s);
  s->flags = saved;
  s->hide = 0;
}

void cwlStopSounds(CwdLoaderSlot* s) {
  if (s != nullptr) JS_SoundListStopOwner(s->group, kJsSoundAllKinds);
}

void cwlPauseSounds(CwdLoaderSlot* s, bool pause, uint32_t kinds) {
  if (s != nullptr) JS_SoundListPauseOwner(s->group, pause, kinds);
}

void cwlRelease(CwdLoaderSlot* s) { loaderRelease(gPool != nullptr ? &gPool->core : nullptr, s); }

int32_t cwlSetUserValue(JsWorkRoot* root, int32_t n, int32_t value) {
  if (n > 3) return -1;
  return cwpRootSetValue(root, n, value);
}

// Filters bad input itself, because cwpRootGetValue answers -1 for it and callers here get 0.
int32_t cwlGetUserValue(const JsWorkRoot* root, int32_t n) {
  if (n > 3 || n < 0 || root == nullptr) return 0;
  return cwpRootGetValue(root, n);
}

int32_t cwlSetTreeVar(JsWorkRoot* root, int32_t n, int32_t value) { return cwpTreeSetVar(root, n, value); }

// The handler table belongs to the file work, so a handler set here serves all players of that
// file, not one work.
bool cwlSetEventHandler(CwdLoaderSlot* s, int32_t n, void* handler) {
  CwFileWork* fw = cwlFindCwd(s, nullptr);
  if (fw == nullptr || fw->handlers == nullptr || n < 0 || n >= kCwdEventCount) return false;
  fw->handlers[n] = handler;
  return true;
}

void* cwlGetEventHandler(CwdLoaderSlot* s, int32_t n) {
  CwFileWork* fw = cwlFindCwd(s, nullptr);
  if (fw == nullptr || fw->handlers == nullptr || n < 0 || n >= kCwdEventCount) return nullptr;
  return fw->handlers[n];
}

void cwlPathToName(const char* path, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  cwpPathStem(path, out, static_cast<int32_t>(size > 0x7fffffff ? 0x7fffffff : size));
}

void JS_WorkResetTransform(JsWorkRoot* node) {
  if (node == nullptr) return;
  JS_WorkRootInit(node);
  node->position = {0.0f, 0.0f, 0.0f};
  node->rotation = {0.0f, 0.0f, 0.0f};
  node->scale = {1.0f, 1.0f, 1.0f};
}

// Without a parent the node's own position, rotation and scale become the root matrix directly. A
// parent must point to a full matrix of floats, since sizeof(Matrix44) bytes are copied from it.
void JS_WorkApplyTransform(JsWorkRoot* node, const float* parent) {
  if (node == nullptr) return;
  if (parent == nullptr) {
    JS_WorkRootCompose(node, node->position, node->rotation, node->scale);
    return;
  }
  Matrix44 m, p, out;
  jsComposeTRS(&m, node->position, node->rotation, node->scale);
  std::memcpy(&p, parent, sizeof p);
  p.Multiply(&out, m);  // the node's own transform, then the parent's
  JS_WorkRootSetMatrix(node, out);
}
