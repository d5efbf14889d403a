#include "script/cwd/CwdLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "base/SlotList.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdCl3.h"
#include "script/cwd/CwdPlayer.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsSystem.h"
#include "script/work/JsTransform.h"
#include "script/work/JsWork.h"

namespace {

// Group ids: a base of their own plus the slot index, apart from the script loader's.
constexpr int32_t kGroupBase = 0x43570000;
constexpr size_t kNameSize = 64;

using SlotList = qv::SlotList<CwdLoaderSlot>;

}  // namespace

struct CwdLoaderSlot {
  CwdLoaderSlot* prev = nullptr;
  CwdLoaderSlot* next = nullptr;
  SlotList* list = nullptr;
  uint32_t flags = 0;
  int32_t runState = 0;
  int32_t stopPhase = 0;
  int32_t group = -1;
  char name[kNameSize] = {};
  uint64_t size = 0;
  void* buffer = nullptr;
  Cl3Upload* upload = nullptr;
  void* request = nullptr;
  uint64_t ticket = 0;
  bool awaiting = false;
  uint8_t hide = 0;
  uint8_t freeze = 0;
  int32_t index = 0;
};

namespace {

struct Pool {
  SlotList freeList, readyList, loadingList, releaseList;
  CwdLoaderSlot* slots = nullptr;
  int32_t count = 0;
  CwdLoaderCallback start = nullptr;
};

Pool* gPool = nullptr;
uint64_t gTickets = 0;

uint64_t fsoSize(int32_t volume, const char* path) { return fsoGetFileSize(volume, path); }

int32_t fsoDone(void* buffer, FileLoadRequest* request) {
  const auto done = reinterpret_cast<Stcm2LoadDoneFn>(fsoGetUserData(request, 3));
  const intptr_t user[3] = {fsoGetUserData(request, 0), fsoGetUserData(request, 1), fsoGetUserData(request, 2)};
  if (done != nullptr) done(buffer, buffer != nullptr ? fsoGetLoadedSize(request) : 0, user);
  return 1;
}

void* fsoRead(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t priority, Stcm2LoadDoneFn done,
              const intptr_t user[3]) {
  FileLoadParams params;
  params.params[0] = capacity > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(capacity);
  params.user[0] = user[0];
  params.user[1] = user[1];
  params.user[2] = user[2];
  params.user[3] = reinterpret_cast<intptr_t>(done);
  params.callback = fsoDone;
  return fsoCreateRequest(volume, path, buffer, &params, priority);
}

void fsoCancel(void* request) { fsoRelease(static_cast<FileLoadRequest*>(request), false); }

void* heapAlloc(uint64_t size, const char* name) {
  if (mlMemory::IsSetUp()) return mlMemory::AllocResource(static_cast<size_t>(size), name);
  return std::calloc(1, static_cast<size_t>(size));
}

void heapFree(void* buffer) {
  if (mlMemory::IsSetUp())
    mlMemory::FreeResource(buffer);
  else
    std::free(buffer);
}

const Stcm2LoaderFiles kDefaultFiles = {fsoSize, fsoRead, fsoCancel, heapAlloc, heapFree};
const Stcm2LoaderFiles* gFiles = &kDefaultFiles;

void unlink(CwdLoaderSlot* s) { qv::slotUnlink(s); }
void append(SlotList* list, CwdLoaderSlot* s) { qv::slotAppend(list, s); }
CwdLoaderSlot* nth(const SlotList& list, int32_t n) { return qv::slotNth(list, n); }

bool failed(const CwdLoaderSlot* s) { return (s->flags & kCwdSlotFailed) != 0; }
bool ready(const CwdLoaderSlot* s) { return gPool != nullptr && s->list == &gPool->readyList; }

void freeBuffer(CwdLoaderSlot* s) {
  if (s->awaiting) return;
  if (s->buffer != nullptr && (s->flags & kCwdSlotCallerMemory) == 0) gFiles->freeBuffer(s->buffer);
  s->buffer = nullptr;
}

CwdLoaderSlot* takeSlot(bool autoRelease) {
  CwdLoaderSlot* s = gPool->freeList.head;
  if (s == nullptr) return nullptr;
  unlink(s);
  s->flags = autoRelease ? kCwdSlotAutoRelease : 0;
  s->runState = 0;
  s->stopPhase = 0;
  s->group = kGroupBase + s->index;
  return s;
}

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
  freeBuffer(s);
  if (!ok) return false;
  s->flags |= kCwdSlotSetUp | kCwdSlotReady;
  return true;
}

void loadDone(void* data, uint64_t size, const intptr_t user[3]) {
  auto* buffer = reinterpret_cast<void*>(user[2]);
  const intptr_t index = user[0];
  const auto ticket = static_cast<uint64_t>(user[1]);
  CwdLoaderSlot* s = gPool != nullptr && index >= 0 && index < gPool->count ? &gPool->slots[index] : nullptr;
  if (s == nullptr || s->ticket != ticket || !s->awaiting || s->buffer != buffer || s->list != &gPool->loadingList) {
    // Released meanwhile: this completion is the buffer's last owner.
    if (buffer != nullptr) gFiles->freeBuffer(buffer);
    return;
  }
  s->awaiting = false;
  s->request = nullptr;
  if (data == nullptr) {
    QV_LOG_WARN("cwd loader: the read for group %d failed", s->group);
    freeBuffer(s);
    s->flags |= kCwdSlotFailed;
    return;
  }
  if (!unpack(s, buffer, size < s->size ? size : s->size)) s->flags |= kCwdSlotFailed;
}

void unloadSlot(CwdLoaderSlot* s) {
  JS_WorkKillByOwner(s->group);
  if ((s->flags & kCwdSlotAutoRelease) == 0) return;
  cl3UploadRelease(s->upload);
  s->upload = nullptr;
  if (mlMemory::IsSetUp() && s->group >= 0) {
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->UnregisterByKey(static_cast<uint32_t>(s->group));
  }
  freeBuffer(s);
}

bool stopMachine(CwdLoaderSlot* s) {
  if (s->stopPhase == 0) {
    ScriptHost* host = stcm2HostGet();
    if ((s->flags & kCwdSlotKill) != 0)
      stcm2HostKillGroup(host, s->group);
    else if (!stcm2HostFindGroup(host, s->group))
      return false;
    s->stopPhase = 1;
  }
  if (s->stopPhase == 1) {
    unloadSlot(s);
    s->stopPhase = 2;
  }
  return true;
}

void clearBody(CwdLoaderSlot* s) {
  s->flags = 0;
  s->runState = 0;
  s->stopPhase = 0;
  s->group = -1;
  s->name[0] = '\0';
  s->size = 0;
  s->buffer = nullptr;
  s->upload = nullptr;
  s->request = nullptr;
  s->awaiting = false;
  s->hide = s->freeze = 0;
}

void finish(CwdLoaderSlot* s) {
  unlink(s);
  s->flags |= kCwdSlotAutoRelease | kCwdSlotKill;
  s->runState = 3;
  s->stopPhase = 0;
  stopMachine(s);
  clearBody(s);
  append(&gPool->freeList, s);
}

}  // namespace

void cwlSetFiles(const Stcm2LoaderFiles* files) { gFiles = files != nullptr ? files : &kDefaultFiles; }

bool cwlInit(int32_t count) {
  if (gPool != nullptr || count <= 0) return false;
  auto* pool = new (std::nothrow) Pool();
  if (pool == nullptr) return false;
  pool->slots = new (std::nothrow) CwdLoaderSlot[static_cast<size_t>(count)];
  if (pool->slots == nullptr) {
    delete pool;
    QV_LOG_ERROR("cwd loader: no memory for %d slots", count);
    return false;
  }
  pool->count = count;
  gPool = pool;
  for (int32_t i = 0; i < count; ++i) {
    pool->slots[i].index = i;
    append(&pool->freeList, &pool->slots[i]);
  }
  return true;
}

void cwlTerm() {
  if (gPool == nullptr) return;
  while (gPool->loadingList.head != nullptr) cwlRelease(gPool->loadingList.head);
  while (gPool->readyList.head != nullptr) cwlRelease(gPool->readyList.head);
  while (gPool->releaseList.head != nullptr) finish(gPool->releaseList.head);
  Pool* pool = gPool;
  gPool = nullptr;
  delete[] pool->slots;
  delete pool;
}

bool cwlExists() { return gPool != nullptr; }

void cwlSetStartCallback(CwdLoaderCallback fn) {
  if (gPool != nullptr && gPool->start == nullptr) gPool->start = fn;
}

void cwlCollect() {
  if (gPool == nullptr) return;
  for (CwdLoaderSlot* s = gPool->loadingList.head; s != nullptr;) {
    CwdLoaderSlot* next = s->next;
    if (failed(s) || (s->flags & kCwdSlotReady) != 0) append(&gPool->readyList, s);
    s = next;
  }
  while (gPool->releaseList.head != nullptr) finish(gPool->releaseList.head);
}

int32_t cwlGetActiveCount() { return gPool != nullptr ? gPool->readyList.count : 0; }
int32_t cwlGetLoadingCount() { return gPool != nullptr ? gPool->loadingList.count : 0; }
int32_t cwlGetFreeCount() { return gPool != nullptr ? gPool->freeList.count : 0; }
CwdLoaderSlot* cwlGetActiveAt(int32_t n) { return gPool != nullptr ? nth(gPool->readyList, n) : nullptr; }
CwdLoaderSlot* cwlGetLoadingAt(int32_t n) { return gPool != nullptr ? nth(gPool->loadingList, n) : nullptr; }

CwdLoaderSlot* cwlLoad(int32_t volume, const char* path, int32_t priority, bool autoRelease) {
  if (gPool == nullptr || path == nullptr) return nullptr;
  const uint64_t size = gFiles->fileSize(volume, path);
  if (size == 0) {
    QV_LOG_WARN("cwd loader: \"%s\" (volume %d) does not exist", path, volume);
    return nullptr;
  }
  if (size > 0xffffffffu) {
    QV_LOG_WARN("cwd loader: \"%s\" is larger than a container can be", path);
    return nullptr;
  }
  CwdLoaderSlot* s = takeSlot(autoRelease);
  if (s == nullptr) {
    QV_LOG_WARN("cwd loader: all %d slots are in use; \"%s\" is not loaded", gPool->count, path);
    return nullptr;
  }
  char bufferName[32];
  std::snprintf(bufferName, sizeof bufferName, "cwlLoadBuf_%d", s->index);
  cwlPathToName(path, s->name, sizeof s->name);
  s->size = size;
  s->buffer = gFiles->allocBuffer(size, bufferName);
  if (s->buffer == nullptr) {
    QV_LOG_WARN("cwd loader: no memory to read \"%s\"", path);
    append(&gPool->releaseList, s);
    return nullptr;
  }
  append(&gPool->loadingList, s);
  s->ticket = ++gTickets;
  s->awaiting = true;
  const intptr_t user[3] = {s->index, static_cast<intptr_t>(s->ticket), reinterpret_cast<intptr_t>(s->buffer)};
  void* request = gFiles->load(volume, path, s->buffer, size, priority, loadDone, user);
  if (request == nullptr) {
    if (s->awaiting) {
      s->awaiting = false;
      freeBuffer(s);
    }
    QV_LOG_WARN("cwd loader: the read of \"%s\" could not be queued", path);
    append(&gPool->releaseList, s);
    return nullptr;
  }
  if (s->awaiting) s->request = request;
  return s;
}

CwdLoaderSlot* cwlLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, bool autoRelease) {
  if (gPool == nullptr || data == nullptr) return nullptr;
  CwdLoaderSlot* s = takeSlot(autoRelease);
  if (s == nullptr) return nullptr;
  s->flags |= kCwdSlotCallerMemory;
  s->buffer = data;
  s->size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  append(&gPool->loadingList, s);
  if (!unpack(s, data, s->size)) {
    append(&gPool->releaseList, s);
    return nullptr;
  }
  return s;
}

CwFileWork* cwlFindCwd(CwdLoaderSlot* s, const char* name) {
  if (s == nullptr) return nullptr;
  if (CwFileWork* fw = cwdUploadFileWork(s->upload)) return fw;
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
  CwFileWork* fw = cwlFindCwd(s, nullptr);
  if (fw == nullptr) return -1;
  const CwdSpawnArgs none;
  const CwdSpawnArgs& a = args != nullptr ? *args : none;
  Vector3 position{};
  if (a.position != nullptr) position = {a.position[0], a.position[1], a.position[2]};
  cwpSpawn(a.mode, fw, s->group, name, a.root, a.position != nullptr ? &position : nullptr, -1);
  if (s->hide != 0 || s->freeze != 0) JS_WorkSetOwnerRunFlags(s->group, s->hide != 0, s->freeze != 0, false);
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

void cwlRelease(CwdLoaderSlot* s) {
  if (s == nullptr || gPool == nullptr || s->list == &gPool->releaseList || s->list == &gPool->freeList) return;
  void* request = s->request;
  if (s->awaiting) {
    s->awaiting = false;
    s->request = nullptr;
    s->buffer = nullptr;
    ++s->ticket;
  }
  append(&gPool->releaseList, s);
  if (request != nullptr) gFiles->cancel(request);
}

int32_t cwlSetUserValue(JsWorkRoot* root, int32_t n, int32_t value) {
  if (n > 3) return -1;
  return cwpRootSetValue(root, n, value);
}

int32_t cwlGetUserValue(const JsWorkRoot* root, int32_t n) {
  if (n > 3 || n < 0 || root == nullptr) return 0;
  return cwpRootGetValue(root, n);
}

int32_t cwlSetTreeVar(JsWorkRoot* root, int32_t n, int32_t value) { return cwpTreeSetVar(root, n, value); }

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
