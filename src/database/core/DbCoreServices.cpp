// The default file and texture services of the core: the file load manager and the texture pool.

#include "database/core/DbCoreServices.h"

#include <atomic>

#include "graphics/device/GrFunctions.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

namespace {

// Files: the file load manager. The completion carries the core's done function in user word 3.
int32_t fileDone(void* buffer, FileLoadRequest* request) {
  // The function pointer travels through the request as an integer in user word 3; words 0 to 2
  // are the core's own and are handed on unchanged.
  const auto done = reinterpret_cast<DbLoadDoneFn>(fsoGetUserData(request, 3));
  const intptr_t user[3] = {fsoGetUserData(request, 0), fsoGetUserData(request, 1), fsoGetUserData(request, 2)};
  // A null buffer is reported with size 0 and still reaches done, so the core hears of that
  // request too.
  if (done != nullptr) done(buffer, buffer != nullptr ? fsoGetLoadedSize(request) : 0, user);
  return 1;
}

bool fileLoad(FileLoadRequest** handleSlot, int32_t volume, const char* path, void* buffer, uint64_t capacity,
              int32_t priority, DbLoadDoneFn done, const intptr_t user[3]) {
  // The caller's three words are copied into the parameters, so its user array need not outlive
  // this call.
  FileLoadParams params;
  for (int i = 0; i < 3; ++i) params.user[i] = user[i];
  params.user[3] = reinterpret_cast<intptr_t>(done);
  params.capacity = capacity;
  params.callback = fileDone;
  return fsoLoad(handleSlot, volume, path, buffer, &params, priority);
}

void fileCancel(FileLoadRequest* request) { fsoRelease(request, false); }

void* fileAlloc(uint64_t size, const char* name) {
  // Refuses an empty file, a size above 32 bits, and heaps that are not set up. The caller gets
  // null in each case.
  if (size == 0 || size > 0xFFFFFFFFull || !mlMemory::IsSetUp()) return nullptr;
  return mlMemory::AllocResourceHigh(static_cast<size_t>(size), name);
}

void fileFree(void* buffer) {
  if (buffer != nullptr) mlMemory::FreeResource(buffer);
}

const DbCoreFiles kDefaultFiles = {fsoGetFileSize, fileLoad, fileCancel, fileAlloc, fileFree};
// Holds a pointer, not a copy. It is atomic so that a thread reading the services sees either the
// old record or the new one.
std::atomic<const DbCoreFiles*> gFiles{&kDefaultFiles};

// Textures: the texture pool.
TextureRecord* texLoad(int32_t volume, const char* path) {
  return gptLoad(volume, path, path, kFsoDefaultPriority, false, false);
}
void texRelease(TextureRecord* t) { gptRelease(t); }
bool texReady(const TextureRecord* t) { return texPoolGetState(t) == 2; }
bool texFailed(const TextureRecord* t) { return gptIsLoadFailed(t); }
void texClamp(TextureRecord* t) {
  if (t != nullptr) grTextureSetWrap(&t->texture, 2, 2);
}
TextureRecord* texSurface(const char* name, int32_t width, int32_t height) {
  // The clear colour is global state: it is transparent black while the surface is made, and the
  // caller's colour is put back afterwards.
  float saved[4] = {0, 0, 0, 0};
  grGetClearColor(saved);
  grSetClearColor(0, 0, 0, 0);
  TextureRecord* surface = gptCreateRenderTarget(name, 1, 1, 1, 0, width, height, 1);
  grSetClearColor(saved[0], saved[1], saved[2], saved[3]);
  return surface;
}

// Filled by position. texReady and texFailed have the same signature, so swapping them would still
// compile.
const DbCoreTextures kDefaultTextures = {texLoad, texRelease, texReady, texFailed, gptGetWidth, gptGetHeight,
                                         texClamp, texSurface};
std::atomic<const DbCoreTextures*> gTextures{&kDefaultTextures};

}  // namespace

// Null brings the default back. A record passed in must stay alive while it is installed, since
// only its address is kept.
void dbSetCoreFiles(const DbCoreFiles* files) { gFiles.store(files != nullptr ? files : &kDefaultFiles); }
const DbCoreFiles& dbCoreFiles() { return *gFiles.load(); }
void dbSetCoreTextures(const DbCoreTextures* textures) {
  gTextures.store(textures != nullptr ? textures : &kDefaultTextures);
}
const DbCoreTextures& dbCoreTextures() { return *gTextures.load(); }
