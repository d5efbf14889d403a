#pragma once
// The console SDK's file entry points over the pack file system: a binder stands for one mounted
// pack, a loader for one asynchronous read served by the loader thread. Calls return 0 or -1; all of
// them may come from any thread.

#include <cstdint>

class PackFileSystem;
struct CriFsBinderRecord;
struct LkLoaderRequest;

using CriFsBinderHn = CriFsBinderRecord*;
using CriFsLoaderHn = LkLoaderRequest*;

constexpr int32_t kCriBinderCount = 32;
constexpr int32_t kCriBinderStatusComplete = 2;
constexpr int32_t kCriBinderStatusError = 6;
constexpr uint64_t kCriDefaultReadUnit = 3145728;  // 3 MiB

struct CriFsBinderFileInfo {
  uint32_t size;  // unpacked bytes
  uint32_t damaged;  // nonzero: the index lists the file but its data cannot be reached
};

// Binders -------------------------------------------------------------------------------------------
int32_t binderCreate(CriFsBinderHn* out);
int32_t binderDestroy(CriFsBinderHn binder);
int32_t binderGetWorkSize(CriFsBinderHn binder, const char* path, int32_t* size);
int32_t binderGetContentSize(CriFsBinderHn binder, const char* path, void* buffer, int32_t bufferSize,
                             int32_t* size);
// Binds the archive of a console path that ends in ".CPK" (the pack "<path without .CPK>.cpk"). The
// bind is synchronous; binderGetStatus then tells whether the pack could be mounted.
int32_t criFsBinder_BindCpk(CriFsBinderHn binder, CriFsBinderHn source, const char* path, void* work,
                            int32_t workSize, uint32_t* bindId);
// 2 (complete) when the pack of the bind id is mounted, 6 (error) when the bind failed or the pack
// could not be mounted.
int32_t binderGetStatus(uint32_t bindId, int32_t* status);
int32_t binderUnbind(uint32_t bindId);
// Looks `path` up in the binder's pack; the SOUND archive's cues are answered by the registered cue
// lookup (size 1), its ".lip" files and every other binder by the pack.
int32_t binderFindFile(CriFsBinderHn binder, const char* path, CriFsBinderFileInfo* info, bool* found);
// The pack behind a binder (null for a bad handle); used by the loader thread.
PackFileSystem* binderGetPack(CriFsBinderHn binder);

// The sound core answers whether a cue of that path exists.
using CriCueLookupFn = bool (*)(const char* path);
void criSetCueLookup(CriCueLookupFn lookup);

// Loaders -------------------------------------------------------------------------------------------
int32_t criFsLoader_Create(CriFsLoaderHn* out);
// Only stopped loaders are destroyed.
int32_t criFsLoader_Destroy(CriFsLoaderHn loader);
// Reads `size` bytes from `offset` of `path` in the binder's pack into buffer; a file part larger than
// bufferSize ends the load with status 3 (error) before anything is written.
int32_t criFsLoader_Load(CriFsLoaderHn loader, CriFsBinderHn binder, const char* path, uint64_t offset,
                         uint64_t size, void* buffer, uint64_t bufferSize);
int32_t criFsLoader_Stop(CriFsLoaderHn loader);
// 0 stopped, 1 loading, 2 complete, 3 error.
int32_t loaderGetStatus(CriFsLoaderHn loader, int32_t* status);
int32_t loaderGetProgress(CriFsLoaderHn loader, void* record);
int32_t criFsLoader_SetPriority(CriFsLoaderHn loader, int32_t priority);
int32_t criFsLoader_SetReadUnitSize(CriFsLoaderHn loader, uint64_t size);

// Layer ---------------------------------------------------------------------------------------------
using CriErrCallback = void (*)(const char* errorId, uint32_t p1, uint32_t p2, uint32_t* parray);
void criErr_SetCallback(CriErrCallback callback);
void criFs_DetachLogOutput();
// The file layer's per-frame turn; nothing to do.
int32_t fsLayerExecute();
// Starts the loader thread. The multimedia core calls it at start-up; the file load manager starts the
// layer itself when nobody did.
bool criLayerInit();
// Stops the loader thread.
void criLayerFinal();
bool criLayerIsRunning();
