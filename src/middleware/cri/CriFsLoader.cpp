// Loaders: one asynchronous read each, served by the loader thread.

#include <algorithm>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "middleware/cri/CriFs.h"
#include "middleware/cri/CriTrace.h"
#include "middleware/loader/LkFileSystem.h"

namespace {

// Gives callers a handle for one asynchronous read at a time and passes the work to the loader
// thread's queue. criFsLoader_Load fills the request and queues it, loaderGetStatus is polled
// until it ends, and the same handle can then load again or be destroyed. This lock keeps callers
// from changing one request at the same moment; the request's status itself is read through
// lkFsGetStatus.
std::mutex gLoaderLock;

}  // namespace

int32_t criFsLoader_Create(CriFsLoaderHn* out) {
  criTrace("criFsLoader_Create");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  if (out == nullptr) return -1;
  *out = new LkLoaderRequest();
  return 0;
}

int32_t criFsLoader_Destroy(CriFsLoaderHn loader) {
  criTrace("criFsLoader_Destroy");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  int32_t status = CRIFSLOADER_STATUS_STOP;
  // A null loader skips the query and reaches the delete, which does nothing, so destroying null
  // returns 0.
  if (loader != nullptr && lkFsGetStatus(loader, &status) && status == CRIFSLOADER_STATUS_LOADING) {
    // The loader thread still holds it: leaking it is safer than freeing it under the thread.
    QV_LOG_ERROR("cri: a loader was destroyed while loading");
    return -1;
  }
  delete loader;
  return 0;
}

int32_t criFsLoader_Load(CriFsLoaderHn loader, CriFsBinderHn binder, const char* path, uint64_t offset,
                         uint64_t size, void* buffer, uint64_t bufferSize) {
  criTrace("criFsLoader_Load");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  if (loader == nullptr || path == nullptr) return -1;
  int32_t status = CRIFSLOADER_STATUS_STOP;
  // When the query fails, the status keeps its initial stopped value and the load goes ahead.
  lkFsGetStatus(loader, &status);
  if (status == CRIFSLOADER_STATUS_LOADING) {
    QV_LOG_ERROR("cri: load of \"%s\" on a loader that is still loading", path);
    return -1;
  }
  // The fields are filled before lkFsQueue makes the request visible to the loader thread. The
  // check above matters here: rewriting them during a load would change the buffer and range under
  // that thread.
  loader->binder = binder;
  loader->offset = offset;
  loader->size = size;
  loader->buffer = buffer;
  loader->bufferSize = bufferSize;
  // Paths longer than 1024 characters are cut.
  loader->path.assign(path, std::min<size_t>(std::char_traits<char>::length(path), 1024));
  loader->progress = 0;
  loader->packHandle = -1;
  // Cleared so that nothing from the previous load on this handle carries over.
  loader->stopRequest = false;
  loader->pBack = loader->next = nullptr;
  return lkFsQueue(loader) ? 0 : -1;
}

int32_t criFsLoader_Stop(CriFsLoaderHn loader) {
  criTrace("criFsLoader_Stop");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  return lkFsStop(loader) ? 0 : -1;
}

int32_t loaderGetStatus(CriFsLoaderHn loader, int32_t* status) {
  criTrace("criFsLoader_GetStatus");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  return lkFsGetStatus(loader, status) ? 0 : -1;
}

int32_t loaderGetProgress(CriFsLoaderHn loader, void* record) {
  (void)loader;
  (void)record;
  criTrace("criFsLoader_GetProgress");
  return 0;
}

int32_t criFsLoader_SetPriority(CriFsLoaderHn loader, int32_t priority) {
  criTrace("criFsLoader_SetPriority");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  if (loader == nullptr) return -1;
  loader->priority = priority;
  return 0;
}

// Like the priority, this stays with the loader: criFsLoader_Load does not reset it, so it holds
// for later loads too.
int32_t criFsLoader_SetReadUnitSize(CriFsLoaderHn loader, uint64_t size) {
  criTrace("criFsLoader_SetReadUnitSize");
  std::lock_guard<std::mutex> lock(gLoaderLock);
  if (loader == nullptr) return -1;
  loader->readUnit = size;
  return 0;
}
